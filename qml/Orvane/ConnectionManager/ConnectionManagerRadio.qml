import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Controls 1.0
import Orvane.Palette 1.0

// One radio of this station on the setup page: its name and status, and its pairing
// settings; each change goes to the radio at once.
ColumnLayout {
    id: block
    objectName: "connectionManagerRadio_" + (instance ? instance.name : "")

    property var instance: null
    property var status: null
    readonly property var connectionManager: Orvane.connectionManager ? Orvane.connectionManager : null

    spacing: 4

    OrvPalette { id: pal }

    RowLayout {
        Layout.fillWidth: true
        Label {
            text: block.instance ? block.instance.name : ""
            font.bold: true
            font.pointSize: Qt.application.font.pointSize * 1.15
            color: pal.text
        }
        // The radio tower, coloured by how far the radio is found.
        Label {
            objectName: "radioStatusIcon"
            visible: block.status !== null && block.status.fullStatus !== ""
            text: "\u25B2"
            readonly property int connection: block.status ? block.status.connectionStatus : RadioInstanceStatus.RadioNotDetected
            color: connection === RadioInstanceStatus.RadioDetected ? pal.colorGreen
                 : connection === RadioInstanceStatus.RadioDetectedConfiguring ? pal.colorOrange : pal.colorRed
            font.bold: true
        }
        Label {
            objectName: "radioFullStatus"
            Layout.fillWidth: true
            text: block.status ? block.status.fullStatus : ""
            color: pal.text
            elide: Text.ElideRight
        }
        ToolButton {
            objectName: "removeRadioButton"
            text: "\u2715"
            ToolTip.visible: hovered
            ToolTip.text: qsTr("Remove radio")
            onClicked: if (block.instance && block.connectionManager) block.connectionManager.removeDriverInstance(block.instance.id)
        }
    }

    GridLayout {
        Layout.fillWidth: true
        columns: 2
        columnSpacing: 8
        rowSpacing: 4

        Repeater {
            model: block.instance ? block.instance.settings : []
            delegate: Label {
                readonly property var setting: modelData
                Layout.row: index
                Layout.column: 0
                visible: !!setting && setting.description !== ""
                text: setting ? qsTr("%1: ").arg(setting.description) : ""
                color: pal.text
            }
        }
        Repeater {
            model: block.instance ? block.instance.settings : []
            delegate: Loader {
                readonly property var setting: modelData
                Layout.row: index
                Layout.column: 1
                Layout.fillWidth: true
                // A list replaced under it leaves the delegate without its setting until it goes.
                sourceComponent: !setting ? null
                               : setting.type === RadioInstanceSetting.CheckBox ? checkBoxComponent
                               : setting.type === RadioInstanceSetting.ComboBox ? comboBoxComponent : textFieldComponent
            }
        }
        Label {
            visible: block.instance !== null && block.instance.name === "Generic"
            Layout.row: block.instance ? block.instance.settings.length : 0
            Layout.column: 0
            text: qsTr("Vehicle IP:")
            color: pal.text
        }
        TextField {
            objectName: "vehicleIpField"
            visible: block.instance !== null && block.instance.name === "Generic"
            Layout.row: block.instance ? block.instance.settings.length : 0
            Layout.column: 1
            Layout.fillWidth: true
            text: block.connectionManager ? block.connectionManager.vehicleConnectionInfo : ""
            onEditingFinished: if (block.connectionManager) block.connectionManager.vehicleConnectionInfo = text
        }
    }

    Component {
        id: textFieldComponent
        TextField {
            objectName: "radioSetting_" + (setting ? setting.name : "")
            readonly property var setting: parent && parent.setting ? parent.setting : null
            text: setting ? setting.value : ""
            echoMode: setting && setting.hidden ? TextInput.Password : TextInput.Normal
            validator: RegExpValidator { regExp: setting ? setting.validator : /.*/ }
            onEditingFinished: block.connectionManager.editInstancePairingSettingValue(block.instance.id, setting.name, text)
        }
    }
    Component {
        id: checkBoxComponent
        CheckBox {
            objectName: "radioSetting_" + (setting ? setting.name : "")
            readonly property var setting: parent && parent.setting ? parent.setting : null
            checked: !!setting && setting.valueBool()
            onClicked: block.connectionManager.editInstancePairingSettingValue(block.instance.id, setting.name, checked)
        }
    }
    Component {
        id: comboBoxComponent
        ComboBox {
            objectName: "radioSetting_" + (setting ? setting.name : "")
            readonly property var setting: parent && parent.setting ? parent.setting : null
            model: setting ? setting.labels : []
            currentIndex: setting ? setting.index : -1
            onActivated: block.connectionManager.editInstancePairingSettingValue(block.instance.id, setting.name, setting.values[index])
        }
    }
}
