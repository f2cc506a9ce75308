import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Palette 1.0
import GuidedActions 1.0
import "qrc:/toolbar"

// The emergency actions for an armed vehicle: land where it is, or stop the motors at
// once. The chosen action is set up on the vehicle's guided actions as an emergency
// action, which holds every other setup back, and goes to the vehicle only after its
// slider is pushed to the end. Closing the dialog drops it. Return and hold are on the
// fly view's action bar.
Dialog {
    id: dialog
    objectName: "emergencyActionsDialog"

    property var vehicle: null
    // The chosen action: "", "land" or "stop".
    property string pendingAction: ""
    readonly property var guidedActions: vehicle ? vehicle.guidedActions : null

    title: qsTr("Emergency Actions")
    modal: true
    standardButtons: Dialog.Close
    width: 420
    x: parent ? (parent.width - width) / 2 : 0

    onOpened: pendingAction = ""
    onClosed: {
        if (guidedActions && pendingAction !== "") {
            guidedActions.discardEmergencyAction()
        }
        pendingAction = ""
    }

    function confirmText(action) {
        switch (action) {
        case "land": return qsTr("Slide to land now")
        case "stop": return qsTr("Slide to stop the motors")
        }
        return ""
    }

    function choose(action) {
        if (!guidedActions || Orvane.isPilot === false) {
            return
        }
        var id = action === "land" ? GuidedAction.Land : GuidedAction.EmergencyStop
        pendingAction = guidedActions.initializeEmergencyAction(id) ? action : ""
    }

    function perform() {
        if (!guidedActions || Orvane.isPilot === false || pendingAction === "") {
            return
        }
        guidedActions.confirmEmergencyAction()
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
            enabled: dialog.guidedActions !== null && Orvane.isPilot !== false
            Layout.fillWidth: true
            CommandButton {
                objectName: "landButton"
                text: qsTr("Land")
                checked: dialog.pendingAction === "land"
                Layout.fillWidth: true
                onClicked: dialog.choose("land")
            }
            CommandButton {
                objectName: "stopButton"
                text: qsTr("Emergency Stop")
                checked: dialog.pendingAction === "stop"
                Layout.fillWidth: true
                palette.buttonText: pal.colorRed
                onClicked: dialog.choose("stop")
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
            onAccepted: dialog.perform()
        }
    }
}
