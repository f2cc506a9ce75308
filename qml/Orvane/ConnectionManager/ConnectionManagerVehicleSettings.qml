import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Controls 1.0
import Orvane.Palette 1.0

// The settings of one radio a paired vehicle is connected through; changes wait for
// the editor's Accept.
ColumnLayout {
    id: block
    objectName: "connectionManagerVehicleSettings_" + (instance ? instance.name : "")

    property var instance: null
    readonly property var connectionManager: Orvane.connectionManager ? Orvane.connectionManager : null

    spacing: 4

    OrvPalette { id: pal }

    Label {
        text: block.instance ? block.instance.name : ""
        font.bold: true
        color: pal.text
    }
    GridLayout {
        Layout.fillWidth: true
        columns: 2
        columnSpacing: 8
        Repeater {
            model: block.instance ? block.instance.settings : []
            delegate: Label {
                Layout.row: index
                Layout.column: 0
                text: modelData ? modelData.description + ":" : ""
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
    }

    Component {
        id: textFieldComponent
        TextField {
            readonly property var setting: parent && parent.setting ? parent.setting : null
            text: setting ? setting.value : ""
            validator: RegExpValidator { regExp: setting ? setting.validator : /.*/ }
            onTextEdited: block.connectionManager.editReconfigureSettingValue(block.instance.id, setting.name, text)
        }
    }
    Component {
        id: checkBoxComponent
        CheckBox {
            readonly property var setting: parent && parent.setting ? parent.setting : null
            checked: !!setting && setting.valueBool()
            onClicked: block.connectionManager.editReconfigureSettingValue(block.instance.id, setting.name, checked)
        }
    }
    Component {
        id: comboBoxComponent
        ComboBox {
            readonly property var setting: parent && parent.setting ? parent.setting : null
            model: setting ? setting.labels : []
            currentIndex: setting ? setting.index : -1
            onActivated: block.connectionManager.editReconfigureSettingValue(block.instance.id, setting.name, setting.values[index])
        }
    }
}
