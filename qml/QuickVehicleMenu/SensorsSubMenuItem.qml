import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.FactSystem 1.0
import Orvane.Palette 1.0

// Sensor calibration from the menu: which calibrations are done, and the vehicle
// setup's calibration page, shut while the vehicle is armed.
ColumnLayout {
    id: page
    objectName: "sensorsMenuPage"

    readonly property var vehicle: Orvane.multiVehicleManager ? Orvane.multiVehicleManager.activeVehicle : null
    readonly property bool ready: vehicle !== null && vehicle.parameterManager !== null && vehicle.parameterManager.parametersReady

    function calibrated(name) {
        if (!ready || !controller.parameterExists(-1, name)) {
            return false
        }
        return Number(controller.getParameterFact(-1, name, false).rawValue) !== 0
    }

    spacing: 6

    OrvPalette { id: pal }
    FactPanelController { id: controller }

    RowLayout {
        spacing: 16
        Repeater {
            model: [
                { name: "CAL_MAG0_ID", text: qsTr("Compass") },
                { name: "CAL_GYRO0_ID", text: qsTr("Gyroscope") },
                { name: "CAL_ACC0_ID", text: qsTr("Accelerometer") },
                { name: "SENS_DPRES_OFF", text: qsTr("Airspeed") }
            ]
            RowLayout {
                objectName: "sensorIndicator_" + modelData.name
                readonly property bool done: page.calibrated(modelData.name)
                visible: page.ready && controller.parameterExists(-1, modelData.name)
                Rectangle { width: 12; height: 12; radius: 6; color: parent.done ? pal.colorGreen : pal.colorRed }
                Label { text: modelData.text; color: pal.text }
            }
        }
    }

    Loader {
        objectName: "sensorsCalibration"
        Layout.fillWidth: true
        Layout.fillHeight: true
        enabled: page.vehicle !== null && !page.vehicle.armed && Orvane.isPilot !== false
        active: page.ready
        source: "qrc:/qml/SensorsComponent.qml"
    }
}
