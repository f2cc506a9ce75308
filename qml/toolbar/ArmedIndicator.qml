import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Controls 1.0
import Orvane.Palette 1.0

// Whether the active vehicle is armed. A click opens the arming panel: arm, take
// off (the vehicle climbs to its own take-off altitude) and disarm, each confirmed
// with a slider, and the emergency actions while the vehicle is armed. An
// observing station (another station is in control) sends nothing.
IndicatorLabel {
    id: control
    objectName: "armedIndicator"

    readonly property bool isPilot: Orvane.isPilot !== false
    readonly property bool hasVehicle: _vehicle !== null && _vehicle !== undefined
    // The action waiting for its slider: "", "arm", "takeoff" or "disarm".
    property string pendingAction: ""

    caption: qsTr("State")
    value: !hasVehicle ? "--" : _vehicle.armed ? qsTr("Armed") : qsTr("Disarmed")
    valueColor: !hasVehicle ? pal.colorGrey : _vehicle.armed ? pal.colorOrange : pal.colorGreen

    function openPanel() {
        if (hasVehicle) {
            pendingAction = ""
            armPanel.open()
        }
    }

    function confirmText(action) {
        switch (action) {
        case "arm":     return qsTr("Slide to arm")
        case "takeoff": return qsTr("Slide to take off")
        case "disarm":  return qsTr("Slide to disarm")
        }
        return ""
    }

    function perform(action) {
        var vehicle = _vehicle
        if (!vehicle || !isPilot) {
            return
        }
        if (action === "arm") {
            vehicle.armed = true
        } else if (action === "disarm") {
            vehicle.armed = false
        } else if (action === "takeoff") {
            // The take-off mode climbs to the vehicle's take-off altitude once armed.
            vehicle.flightMode = vehicle.takeoffFlightMode
            if (!vehicle.armed) {
                vehicle.armed = true
            }
        }
        pendingAction = ""
        armPanel.close()
    }

    OrvPalette { id: pal }

    TapHandler { onTapped: control.openPanel() }

    Popup {
        id: armPanel
        objectName: "armPanel"
        y: control.height + 6
        width: 320
        padding: 10
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        background: PopupBackground {
            border.color: pal.colorGrey
            radius: 4
        }

        ColumnLayout {
            width: parent.width
            spacing: 8

            Label {
                objectName: "armPanelState"
                text: !control.hasVehicle ? "" : control._vehicle.armed
                      ? (control._vehicle.flying ? qsTr("Armed, flying") : qsTr("Armed, on the ground"))
                      : qsTr("Disarmed")
                font.bold: true
                color: pal.text
            }
            Label {
                objectName: "observerNotice"
                visible: !control.isPilot
                text: qsTr("Another station controls the vehicle: request control to command it.")
                wrapMode: Text.Wrap
                Layout.fillWidth: true
                color: pal.colorOrange
            }
            Label {
                objectName: "prearmError"
                visible: control.hasVehicle && !control._vehicle.armed && control._vehicle.prearmError !== ""
                text: control.hasVehicle ? control._vehicle.prearmError : ""
                wrapMode: Text.Wrap
                Layout.fillWidth: true
                color: pal.colorRed
            }

            RowLayout {
                spacing: 6
                visible: control.isPilot
                Button {
                    objectName: "armButton"
                    text: qsTr("Arm")
                    visible: control.hasVehicle && !control._vehicle.armed
                    enabled: control._vehicle && control._vehicle.canArm
                    checked: control.pendingAction === "arm"
                    onClicked: control.pendingAction = "arm"
                }
                Button {
                    objectName: "takeoffButton"
                    text: qsTr("Take off")
                    visible: control.hasVehicle && !control._vehicle.flying
                    enabled: control._vehicle && control._vehicle.takeoffFlightMode !== ""
                             && (control._vehicle.armed || control._vehicle.canArm)
                    checked: control.pendingAction === "takeoff"
                    onClicked: control.pendingAction = "takeoff"
                }
                Button {
                    objectName: "disarmButton"
                    text: qsTr("Disarm")
                    visible: control.hasVehicle && control._vehicle.armed && !control._vehicle.flying
                    checked: control.pendingAction === "disarm"
                    onClicked: control.pendingAction = "disarm"
                }
                Button {
                    objectName: "emergencyButton"
                    text: qsTr("Emergency…")
                    visible: control.hasVehicle && control._vehicle.armed
                    onClicked: {
                        armPanel.close()
                        emergencyLoader.active = true
                        emergencyLoader.item.open()
                    }
                }
            }

            ConfirmSlider {
                objectName: "armConfirm"
                visible: control.pendingAction !== ""
                text: control.confirmText(control.pendingAction)
                Layout.fillWidth: true
                onAccepted: control.perform(control.pendingAction)
            }
        }
    }

    Loader {
        id: emergencyLoader
        objectName: "emergencyLoader"
        active: false
        source: "qrc:/maintoolbar/EmergencyActionsDialog.qml"
        onLoaded: item.vehicle = Qt.binding(function() { return control._vehicle })
    }
}
