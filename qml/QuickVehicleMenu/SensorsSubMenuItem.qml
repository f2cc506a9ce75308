import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtPositioning 5.15

import Orvane 1.0
import Orvane.FactSystem 1.0
import Orvane.Palette 1.0

// Sensor calibration from the menu: which calibrations are done, and the vehicle
// setup's calibration page, shut while the vehicle is armed. The compass asks first:
// the full calibration, or for large vehicles the quick one from a known position
// and heading, entered on a form that takes the calibration page's place.
ColumnLayout {
    id: page
    objectName: "sensorsMenuPage"

    readonly property var vehicle: Orvane.multiVehicleManager ? Orvane.multiVehicleManager.activeVehicle : null
    readonly property bool ready: vehicle !== null && vehicle.parameterManager !== null && vehicle.parameterManager.parametersReady
    readonly property bool canCalibrate: vehicle !== null && !vehicle.armed && Orvane.isPilot !== false
    readonly property var calibrationPage: calibration.item
    /// The quick compass calibration form shows instead of the calibration page.
    property bool quickCompassForm: false

    function calibrated(name) {
        if (!ready || !controller.parameterExists(-1, name)) {
            return false
        }
        return Number(controller.getParameterFact(-1, name, false).rawValue) !== 0
    }

    // A number typed in a field, NaN when the text is none or not in [low, high].
    function fieldNumber(field, low, high) {
        var text = field.text.trim()
        var value = text === "" ? NaN : Number(text)
        return isFinite(value) && value >= low && value <= high ? value : NaN
    }

    readonly property real formLatitude: fieldNumber(latitudeField, -90, 90)
    readonly property real formLongitude: fieldNumber(longitudeField, -180, 180)
    readonly property real formHeading: fieldNumber(headingField, 0, 360)
    readonly property bool formValid: !isNaN(formLatitude) && !isNaN(formLongitude) && !isNaN(formHeading)

    // The form starts from where the vehicle is and where it points.
    function openQuickCompassForm() {
        var c = vehicle ? vehicle.coordinate : QtPositioning.coordinate()
        if (c.isValid) {
            latitudeField.text = c.latitude.toFixed(7)
            longitudeField.text = c.longitude.toFixed(7)
        } else {
            latitudeField.text = ""
            longitudeField.text = ""
        }
        updateMgrs()
        var heading = vehicle ? Number(vehicle.heading.rawValue) : NaN
        headingField.text = isFinite(heading) ? String(heading) : ""
        quickCompassForm = true
    }

    function updateMgrs() {
        mgrsField.text = isNaN(formLatitude) || isNaN(formLongitude)
                ? "" : Orvane.positionToMGRSFormat(QtPositioning.coordinate(formLatitude, formLongitude))
    }

    // A position given as MGRS fills latitude and longitude; one that does not read
    // leaves them as they were.
    function takeMgrs() {
        var c = Orvane.mgrsToPositionFormat(mgrsField.text.trim())
        if (c.isValid) {
            latitudeField.text = c.latitude.toFixed(7)
            longitudeField.text = c.longitude.toFixed(7)
        }
        updateMgrs()
    }

    function applyQuickCompass() {
        if (!formValid || !calibrationPage) {
            return
        }
        calibrationPage.controller.sendLargeVehicleCalMessage(formHeading, formLatitude, formLongitude)
        // Back to the calibration page, whose log tells the vehicle's answer.
        quickCompassForm = false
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
        id: calibration
        objectName: "sensorsCalibration"
        Layout.fillWidth: true
        Layout.fillHeight: true
        visible: !page.quickCompassForm
        enabled: page.canCalibrate
        active: page.ready
        source: "qrc:/qml/SensorsComponent.qml"
        onLoaded: item.askBeforeCompass = true
    }

    Connections {
        target: calibration.item
        function onCompassRequested() { compassDialog.open() }
    }

    GridLayout {
        id: quickForm
        objectName: "quickCompassForm"
        visible: page.quickCompassForm
        enabled: page.canCalibrate
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.alignment: Qt.AlignTop
        columns: 2
        columnSpacing: 12
        rowSpacing: 8

        Label {
            Layout.columnSpan: 2
            text: qsTr("Quick compass calibration")
            color: pal.text
            font.bold: true
        }
        Label { text: qsTr("Latitude"); color: pal.text }
        TextField {
            id: latitudeField
            objectName: "quickCompassLatitude"
            Layout.preferredWidth: 260
            inputMethodHints: Qt.ImhFormattedNumbersOnly
            onTextEdited: page.updateMgrs()
        }
        Label { text: qsTr("Longitude"); color: pal.text }
        TextField {
            id: longitudeField
            objectName: "quickCompassLongitude"
            Layout.preferredWidth: 260
            inputMethodHints: Qt.ImhFormattedNumbersOnly
            onTextEdited: page.updateMgrs()
        }
        Label { text: qsTr("MGRS"); color: pal.text }
        TextField {
            id: mgrsField
            objectName: "quickCompassMgrs"
            Layout.preferredWidth: 260
            onEditingFinished: page.takeMgrs()
        }
        Label { text: qsTr("Heading (0 is North) "); color: pal.text }
        TextField {
            id: headingField
            objectName: "quickCompassHeading"
            Layout.preferredWidth: 260
            inputMethodHints: Qt.ImhFormattedNumbersOnly
        }
        RowLayout {
            Layout.columnSpan: 2
            spacing: 8
            Button {
                objectName: "quickCompassApply"
                text: qsTr("Apply")
                enabled: page.formValid && page.calibrationPage !== null
                onClicked: page.applyQuickCompass()
            }
            Button {
                objectName: "quickCompassCancel"
                text: qsTr("Cancel")
                onClicked: page.quickCompassForm = false
            }
        }
        Item { Layout.columnSpan: 2; Layout.fillHeight: true }
    }

    Dialog {
        id: compassDialog
        objectName: "compassCalibrationDialog"
        parent: Overlay.overlay
        x: parent ? (parent.width - width) / 2 : 0
        y: parent ? (parent.height - height) / 2 : 0
        width: 460
        modal: true
        title: qsTr("Compass")

        ColumnLayout {
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 12
            Label {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                color: pal.text
                text: qsTr("Start the calibration, then hold the vehicle still on each side the page shows and rotate it about the axis it asks for until the side is done.")
            }
            Button {
                objectName: "quickCompassCalButton"
                Layout.fillWidth: true
                text: qsTr("Use quick compass calibration\n(only for large vehicles)")
                onClicked: {
                    compassDialog.close()
                    page.openQuickCompassForm()
                }
            }
        }

        footer: DialogButtonBox {
            Button {
                objectName: "compassDialogOk"
                text: qsTr("OK")
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
            Button {
                objectName: "compassDialogCancel"
                text: qsTr("Cancel")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }
        onAccepted: {
            if (page.calibrationPage) {
                page.calibrationPage.controller.calibrateCompass()
            }
        }
    }
}
