import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Controllers 1.0
import Orvane.FactControls 1.0
import Orvane.Palette 1.0

// The UAVCAN bus: whether it is on, and the assignment of motor indices and
// directions, which the vehicle walks the user through in its texts. A vehicle without
// the bus is told so, with nothing to set.
Rectangle {
    id: page
    objectName: "uavCanPage"

    property var vehicleComponent: null
    readonly property alias controller: controller
    property bool assigning: false
    property string status: ""

    color: pal.window
    implicitWidth: 800
    implicitHeight: 400

    OrvPalette { id: pal }
    PowerComponentController {
        id: controller
        onCalibrationFailed: {
            page.assigning = false
            page.status = qsTr("Assignment failed: %1").arg(errorMessage)
            page._show(qsTr("ESC Calibration failed"), errorMessage)
        }
        onCalibrationSuccess: {
            page.assigning = false
            page.status = warningMessages.length ? qsTr("Assignment complete, with warnings: %1").arg(warningMessages.join("; "))
                                                 : qsTr("Assignment complete")
            page._show(qsTr("ESC Calibration"), qsTr("Calibration complete. You can disconnect your battery now if you like."))
        }
        onConnectBattery: page._show(qsTr("ESC Calibration"),
                                     "<font color=\"" + pal.warningText + "\">" + page._escaped(qsTr("WARNING: Props must be removed from vehicle prior to performing ESC calibration.")) + "</font>"
                                     + page._escaped(qsTr(" Connect the battery now and calibration will begin.")), true)
        onBatteryConnected: page._show(qsTr("ESC Calibration"), qsTr("Performing calibration. This will take a few seconds.."))
        onDisconnectBattery: page._show(qsTr("ESC Calibration failed"), qsTr("You must disconnect the battery prior to performing ESC Calibration. Disconnect your battery and try again."))
        onOldFirmware: page._show(qsTr("ESC Calibration"), qsTr("%1 cannot perform ESC Calibration with this version of firmware. You will need to upgrade to a newer firmware.").arg(Qt.application.name))
        onNewerFirmware: page._show(qsTr("ESC Calibration"), qsTr("%1 cannot perform ESC Calibration with this version of firmware. You will need to upgrade %1.").arg(Qt.application.name))
    }

    property string dialogTitle: ""
    property string dialogText: ""
    property bool dialogStyled: false
    function _escaped(text) { return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;") }
    // A styled text is ours; every other one (the vehicle's failure reason among them) is
    // shown as it stands.
    function _show(title, text, styled) {
        dialogTitle = title
        dialogText = text
        dialogStyled = styled === true
        uavCanDialog.open()
    }

    Dialog {
        id: uavCanDialog
        objectName: "uavCanDialog"
        anchors.centerIn: parent
        modal: true
        title: page.dialogTitle
        standardButtons: Dialog.Ok
        width: 460
        contentItem: Label {
            objectName: "uavCanDialogText"
            text: page.dialogText
            textFormat: page.dialogStyled ? Text.StyledText : Text.PlainText
            wrapMode: Text.WordWrap
        }
    }

    readonly property bool hasBus: _fact("UAVCAN_ENABLE") !== null

    function _fact(name) { return controller.parameterExists(-1, name) ? controller.getParameterFact(-1, name, false) : null }

    ColumnLayout {
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.margins: 16
        spacing: 10

        Label { text: qsTr("UAVCAN"); color: pal.text; font.bold: true; font.pointSize: Qt.application.font.pointSize * 1.3 }
        // A vehicle whose firmware carries no UAVCAN driver has no bus to set up.
        Label {
            objectName: "uavCanAbsent"
            visible: !page.hasBus
            Layout.preferredWidth: 560
            wrapMode: Text.WordWrap
            text: qsTr("This vehicle has no UAVCAN bus: its firmware has no UAVCAN_ENABLE parameter.")
            color: pal.text
        }
        RowLayout {
            objectName: "uavCanBusRow"
            visible: page.hasBus
            Label { text: qsTr("Bus"); color: pal.text; Layout.preferredWidth: 120 }
            ActuatorFactControl { fact: page._fact("UAVCAN_ENABLE") }
        }
        Label {
            visible: page.hasBus
            Layout.preferredWidth: 560
            wrapMode: Text.WordWrap
            text: qsTr("Motor index and direction assignment: start it, then turn each motor by hand in the direction it should spin, in the order of the motors.")
            color: pal.text
        }
        RowLayout {
            visible: page.hasBus
            Button {
                objectName: "startAssignmentButton"
                text: qsTr("Start Assignment")
                enabled: !page.assigning
                onClicked: { page.assigning = true; page.status = ""; controller.busConfigureActuators() }
            }
            Button {
                objectName: "stopAssignmentButton"
                text: qsTr("Stop Assignment")
                enabled: page.assigning
                onClicked: { page.assigning = false; controller.stopBusConfigureActuators() }
            }
        }
        Label { objectName: "assignmentStatus"; text: page.status; color: pal.text }
    }
}
