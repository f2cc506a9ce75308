import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Palette 1.0
import "qrc:/toolbar"

// The emergency actions for an armed vehicle: land where it is, return to launch,
// hold position, or stop the motors at once. The chosen action goes to the vehicle
// only after its slider is pushed to the end.
Dialog {
    id: dialog
    objectName: "emergencyActionsDialog"

    property var vehicle: null
    // The chosen action: "", "land", "rtl", "hold" or "stop".
    property string pendingAction: ""

    title: qsTr("Emergency Actions")
    modal: true
    standardButtons: Dialog.Close
    width: 420
    x: parent ? (parent.width - width) / 2 : 0

    onOpened: pendingAction = ""

    function confirmText(action) {
        switch (action) {
        case "land": return qsTr("Slide to land now")
        case "rtl":  return qsTr("Slide to return to launch")
        case "hold": return qsTr("Slide to hold position")
        case "stop": return qsTr("Slide to stop the motors")
        }
        return ""
    }

    function perform(action) {
        if (!vehicle || Orvane.isPilot === false) {
            return
        }
        switch (action) {
        case "land": vehicle.flightMode = vehicle.landFlightMode; break
        case "rtl":  vehicle.flightMode = vehicle.rtlFlightMode; break
        case "hold": vehicle.flightMode = vehicle.pauseFlightMode; break
        case "stop": vehicle.emergencyStop(); break
        }
        pendingAction = ""
        close()
    }

    OrvPalette { id: pal }

    ColumnLayout {
        width: parent.width
        spacing: 8

        Label {
            visible: !dialog.vehicle
            text: qsTr("No vehicle")
            color: pal.colorGrey
        }
        Label {
            objectName: "emergencyObserverNotice"
            visible: Orvane.isPilot === false
            text: qsTr("Another station controls the vehicle: request control to command it.")
            wrapMode: Text.Wrap
            Layout.fillWidth: true
            color: pal.colorOrange
        }

        GridLayout {
            columns: 2
            columnSpacing: 6
            rowSpacing: 6
            enabled: dialog.vehicle !== null && Orvane.isPilot !== false
            Layout.fillWidth: true
            CommandButton {
                objectName: "landButton"
                text: qsTr("Land")
                enabled: dialog.vehicle && dialog.vehicle.landFlightMode !== ""
                checked: dialog.pendingAction === "land"
                Layout.fillWidth: true
                onClicked: dialog.pendingAction = "land"
            }
            CommandButton {
                objectName: "rtlButton"
                text: qsTr("Return")
                enabled: dialog.vehicle && dialog.vehicle.rtlFlightMode !== ""
                checked: dialog.pendingAction === "rtl"
                Layout.fillWidth: true
                onClicked: dialog.pendingAction = "rtl"
            }
            CommandButton {
                objectName: "holdButton"
                text: qsTr("Hold")
                enabled: dialog.vehicle && dialog.vehicle.pauseFlightMode !== ""
                checked: dialog.pendingAction === "hold"
                Layout.fillWidth: true
                onClicked: dialog.pendingAction = "hold"
            }
            CommandButton {
                objectName: "stopButton"
                text: qsTr("Emergency Stop")
                checked: dialog.pendingAction === "stop"
                Layout.fillWidth: true
                palette.buttonText: pal.colorRed
                onClicked: dialog.pendingAction = "stop"
            }
        }

        Label {
            objectName: "stopWarning"
            visible: dialog.pendingAction === "stop"
            text: qsTr("The motors stop at once: a flying vehicle falls.")
            wrapMode: Text.Wrap
            Layout.fillWidth: true
            color: pal.colorRed
            font.bold: true
        }

        ConfirmSlider {
            objectName: "emergencyConfirm"
            visible: dialog.pendingAction !== ""
            text: dialog.confirmText(dialog.pendingAction)
            Layout.fillWidth: true
            onAccepted: dialog.perform(dialog.pendingAction)
        }
    }
}
