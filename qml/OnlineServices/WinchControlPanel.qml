import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane.Palette 1.0

// The winch's commands: four quick actions, and any action with the length and rate of
// the line. The buttons wait while a sent command waits for its acknowledgement.
Rectangle {
    id: panel
    objectName: "winchControlPanel"

    property var control: null
    readonly property bool _free: control !== null && !control.waitingForAck

    color: Qt.rgba(pal.window.r, pal.window.g, pal.window.b, 0.85)
    radius: 6
    implicitWidth: layout.implicitWidth + 24
    implicitHeight: layout.implicitHeight + 24

    OrvPalette { id: pal }

    // Winch actions (DeliveryControl.WinchControl).
    readonly property int _deliver: 4
    readonly property int _hold: 5
    readonly property int _retract: 6
    readonly property int _loadPayload: 9

    component QuickAction: ColumnLayout {
        property alias text: button.text
        property string caption
        property int action
        property color buttonColor: pal.button
        spacing: 2
        RoundButton {
            id: button
            objectName: "winchQuick_" + text
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: 44
            implicitHeight: 44
            enabled: panel._free
            font.bold: true
            background: Rectangle {
                radius: width / 2
                color: button.enabled ? parent.parent.buttonColor : pal.windowShade
                border.color: pal.text
            }
            onClicked: panel.control.sendAction(parent.action)
        }
        Label { Layout.alignment: Qt.AlignHCenter; text: parent.caption; color: pal.text }
    }

    ColumnLayout {
        id: layout
        anchors.centerIn: parent
        spacing: 8

        RowLayout {
            spacing: 10
            QuickAction { text: "D"; caption: qsTr("Delivery"); action: panel._deliver }
            QuickAction { text: "L"; caption: qsTr("Load"); action: panel._loadPayload }
            QuickAction { text: "R"; caption: qsTr("Retract"); action: panel._retract }
            QuickAction { text: "S"; caption: qsTr("Stop"); action: panel._hold; buttonColor: "red" }
        }
        Label { text: qsTr("Winch Action"); color: pal.text }
        ComboBox {
            id: actions
            objectName: "winchActionCombo"
            Layout.fillWidth: true
            model: panel.control ? panel.control.winchActions : []
        }
        GridLayout {
            columns: 2
            Label { text: qsTr("Length of line (m)"); color: pal.text }
            TextField {
                objectName: "winchLengthField"
                text: panel.control ? panel.control.lengthLine.toFixed(2) : ""
                validator: DoubleValidator { bottom: 0; top: 5000; decimals: 2; notation: DoubleValidator.StandardNotation }
                onEditingFinished: if (panel.control) panel.control.lengthLine = parseFloat(text)
            }
            Label { text: qsTr("Rate (m/s)"); color: pal.text }
            TextField {
                objectName: "winchRateField"
                text: panel.control ? panel.control.rate.toFixed(2) : ""
                validator: DoubleValidator { bottom: 0; top: 5000; decimals: 2; notation: DoubleValidator.StandardNotation }
                onEditingFinished: if (panel.control) panel.control.rate = parseFloat(text)
            }
        }
        Button {
            objectName: "winchSendCommand"
            Layout.fillWidth: true
            text: qsTr("Send Winch Command")
            enabled: panel._free
            onClicked: panel.control.sendAction(actions.currentIndex)
        }
    }
}
