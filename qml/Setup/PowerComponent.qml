import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Controllers 1.0
import Orvane.FactControls 1.0
import Orvane.Palette 1.0

// The first battery: cells and per-cell voltages with the resulting pack voltages,
// the voltage divider and amps-per-volt calculators where the vehicle has them, and
// the ESC calibration, whose course the vehicle reports.
Rectangle {
    id: page
    objectName: "powerPage"

    property var vehicleComponent: null
    readonly property alias controller: controller
    property string dialogTitle: ""
    property string dialogText: ""

    color: pal.window
    implicitWidth: 900
    implicitHeight: 600

    OrvPalette { id: pal }
    PowerComponentController {
        id: controller
        // The warning sentence in the warning colour; the rest as plain text.
        onConnectBattery: page._show(qsTr("ESC Calibration"),
                                     "<font color=\"" + pal.warningText + "\">" + page._escaped(qsTr("WARNING: Props must be removed from vehicle prior to performing ESC calibration.")) + "</font>"
                                     + page._escaped(qsTr(" Connect the battery now and calibration will begin.")), true)
        onBatteryConnected: page._show(qsTr("ESC Calibration"), qsTr("Performing calibration. This will take a few seconds.."))
        onCalibrationFailed: page._show(qsTr("ESC Calibration failed"), errorMessage)
        onCalibrationSuccess: page._show(qsTr("ESC Calibration"), qsTr("Calibration complete. You can disconnect your battery now if you like."))
        onDisconnectBattery: page._show(qsTr("ESC Calibration failed"), qsTr("You must disconnect the battery prior to performing ESC Calibration. Disconnect your battery and try again."))
        onOldFirmware: page._show(qsTr("ESC Calibration"), qsTr("%1 cannot perform ESC Calibration with this version of firmware. You will need to upgrade to a newer firmware.").arg(Qt.application.name))
        onNewerFirmware: page._show(qsTr("ESC Calibration"), qsTr("%1 cannot perform ESC Calibration with this version of firmware. You will need to upgrade %1.").arg(Qt.application.name))
    }

    property bool dialogStyled: false
    function _escaped(text) { return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;") }
    // A styled text is ours; every other one (the vehicle's failure reason among them) is
    // shown as it stands.
    function _show(title, text, styled) {
        dialogTitle = title
        dialogText = text
        dialogStyled = styled === true
        escDialog.open()
    }
    function _fact(name) { return controller.parameterExists(-1, name) ? controller.getParameterFact(-1, name, false) : null }
    readonly property var _battery: controller.vehicle ? controller.vehicle.battery1 : null

    // A new divider from what the operator measured against what the vehicle reports;
    // a measurement of 0 or none changes nothing, and only a positive result is stored
    // (none while the vehicle reports no voltage).
    function calculateVoltageDivider(measured) {
        var divider = _fact("BAT_V_DIV")
        if (!divider || !_battery || measured === 0 || isNaN(measured)) {
            return
        }
        var value = measured * divider.rawValue / _battery.voltage.rawValue
        if (value > 0 && isFinite(value)) {
            divider.rawValue = value
        }
    }
    // The same for the current sensor; a result of 0, or none (the vehicle reporting no
    // current), is not stored.
    function calculateAmpsPerVolt(measured) {
        var ampsPerVolt = _fact("BAT_A_PER_V")
        if (!ampsPerVolt || !_battery || measured === 0 || isNaN(measured)) {
            return
        }
        var value = measured * ampsPerVolt.rawValue / _battery.current.rawValue
        if (value !== 0 && isFinite(value)) {
            ampsPerVolt.rawValue = value
        }
    }

    readonly property var _cells: _fact("BAT1_N_CELLS")
    readonly property var _charged: _fact("BAT1_V_CHARGED")
    readonly property var _empty: _fact("BAT1_V_EMPTY")

    ColumnLayout {
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.margins: 16
        spacing: 10

        Label { text: qsTr("Battery"); color: pal.text; font.bold: true; font.pointSize: Qt.application.font.pointSize * 1.3 }
        GridLayout {
            columns: 3
            columnSpacing: 12
            rowSpacing: 6
            Label { text: qsTr("Number of Cells (in Series)"); color: pal.text }
            FactTextField { fact: page._cells; Layout.columnSpan: 2 }
            Label { text: qsTr("Full Voltage (per cell)"); color: pal.text }
            FactTextField { fact: page._charged }
            Label {
                objectName: "batteryMax"
                text: page._cells && page._charged ? qsTr("Battery Max:") + " " + (page._cells.rawValue * page._charged.rawValue).toFixed(1) + " V" : ""
                color: pal.text
            }
            Label { text: qsTr("Empty Voltage (per cell)"); color: pal.text }
            FactTextField { fact: page._empty }
            Label {
                objectName: "batteryMin"
                text: page._cells && page._empty ? qsTr("Battery Min:") + " " + (page._cells.rawValue * page._empty.rawValue).toFixed(1) + " V" : ""
                color: pal.text
            }
            Label { visible: page._fact("BAT_V_DIV") !== null; text: qsTr("Voltage Divider"); color: pal.text }
            FactTextField { visible: page._fact("BAT_V_DIV") !== null; fact: page._fact("BAT_V_DIV") }
            Button {
                objectName: "voltageDividerCalculate"
                visible: page._fact("BAT_V_DIV") !== null
                text: qsTr("Calculate")
                onClicked: voltageDividerDialog.open()
            }
            Label { visible: page._fact("BAT_A_PER_V") !== null; text: qsTr("Amps per volt"); color: pal.text }
            FactTextField { visible: page._fact("BAT_A_PER_V") !== null; fact: page._fact("BAT_A_PER_V") }
            Button {
                objectName: "ampsPerVoltCalculate"
                visible: page._fact("BAT_A_PER_V") !== null
                text: qsTr("Calculate")
                onClicked: ampsPerVoltDialog.open()
            }
        }

        Label { text: qsTr("ESC PWM Minimum and Maximum Calibration"); color: pal.text; font.bold: true; font.pointSize: Qt.application.font.pointSize * 1.3 }
        Label {
            text: qsTr("WARNING: Propellers must be removed from vehicle prior to performing ESC calibration.")
            color: pal.colorOrange
        }
        Label { text: qsTr("You must use USB connection for this operation."); color: pal.text }
        Button {
            objectName: "calibrateEscButton"
            text: qsTr("Calibrate")
            onClicked: controller.calibrateEsc()
        }
    }

    Dialog {
        id: voltageDividerDialog
        objectName: "voltageDividerDialog"
        anchors.centerIn: parent
        modal: true
        title: qsTr("Calculate Voltage Divider")
        standardButtons: Dialog.Close
        width: 460
        contentItem: ColumnLayout {
            spacing: 8
            Label {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                text: qsTr("Measure the battery voltage with an external voltmeter and enter it below, then press Calculate to set the new voltage divider.")
            }
            RowLayout {
                Label { text: qsTr("Measured voltage:") }
                TextField { id: measuredVoltage; objectName: "measuredVoltageField"; inputMethodHints: Qt.ImhFormattedNumbersOnly }
            }
            Label {
                objectName: "vehicleVoltage"
                text: qsTr("Vehicle voltage:") + " " + (page._battery ? page._battery.voltage.valueString : "")
            }
            Button {
                objectName: "voltageDividerCalculateButton"
                text: qsTr("Calculate")
                onClicked: page.calculateVoltageDivider(parseFloat(measuredVoltage.text))
            }
        }
    }

    Dialog {
        id: ampsPerVoltDialog
        objectName: "ampsPerVoltDialog"
        anchors.centerIn: parent
        modal: true
        title: qsTr("Calculate Amps per Volt")
        standardButtons: Dialog.Close
        width: 460
        contentItem: ColumnLayout {
            spacing: 8
            Label {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                text: qsTr("Measure the current drawn with an external current meter and enter it below, then press Calculate to set the new amps per volt.")
            }
            RowLayout {
                Label { text: qsTr("Measured current:") }
                TextField { id: measuredCurrent; objectName: "measuredCurrentField"; inputMethodHints: Qt.ImhFormattedNumbersOnly }
            }
            Label {
                objectName: "vehicleCurrent"
                text: qsTr("Vehicle current:") + " " + (page._battery ? page._battery.current.valueString : "")
            }
            Button {
                objectName: "ampsPerVoltCalculateButton"
                text: qsTr("Calculate")
                onClicked: page.calculateAmpsPerVolt(parseFloat(measuredCurrent.text))
            }
        }
    }

    Dialog {
        id: escDialog
        objectName: "escDialog"
        anchors.centerIn: parent
        modal: true
        title: page.dialogTitle
        standardButtons: Dialog.Ok
        width: 460
        contentItem: Label {
            objectName: "escDialogText"
            text: page.dialogText
            textFormat: page.dialogStyled ? Text.StyledText : Text.PlainText
            wrapMode: Text.WordWrap
        }
    }
}
