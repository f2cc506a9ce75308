import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Palette 1.0

// Editor of a serial link configuration: port, baud rate and the framing.
ColumnLayout {
    id: editor

    property var editConfig: null
    readonly property bool hasError: false
    readonly property var _linkManager: Orvane.linkManager
    readonly property var _ports: _linkManager ? _linkManager.serialPorts : []

    function apply() {
        return true
    }

    spacing: 8

    OrvPalette { id: pal }

    GridLayout {
        columns: 2
        columnSpacing: 12
        rowSpacing: 8

        Label { text: qsTr("Serial Port"); color: pal.text; Layout.preferredWidth: 160 }
        ColumnLayout {
            spacing: 2
            ComboBox {
                id: portCombo
                objectName: "serialPortCombo"
                implicitWidth: 260
                visible: editor._ports.length > 0
                model: editor._linkManager ? editor._linkManager.serialPortStrings : []
                currentIndex: editor.editConfig ? editor._ports.indexOf(editor.editConfig.portName) : -1
                onActivated: editor.editConfig.portName = editor._ports[index]
            }
            Label {
                objectName: "noSerialPorts"
                visible: editor._ports.length === 0
                text: qsTr("No serial ports found")
                color: pal.warningText
            }
        }

        Label { text: qsTr("Baud Rate"); color: pal.text }
        ComboBox {
            id: baudCombo
            objectName: "baudCombo"
            implicitWidth: 160
            model: editor._linkManager ? editor._linkManager.serialBaudRates : []
            currentIndex: editor.editConfig ? model.indexOf(String(editor.editConfig.baud)) : -1
            onActivated: editor.editConfig.baud = parseInt(textAt(index), 10)
        }

        Label { text: qsTr("Data Bits"); color: pal.text }
        ComboBox {
            objectName: "dataBitsCombo"
            implicitWidth: 160
            model: [ "5", "6", "7", "8" ]
            currentIndex: editor.editConfig ? model.indexOf(String(editor.editConfig.dataBits)) : -1
            onActivated: editor.editConfig.dataBits = parseInt(textAt(index), 10)
        }

        Label { text: qsTr("Parity"); color: pal.text }
        ComboBox {
            readonly property var values: [ 0, 2, 3 ]
            objectName: "parityCombo"
            implicitWidth: 160
            model: [ qsTr("None"), qsTr("Even"), qsTr("Odd") ]
            currentIndex: editor.editConfig ? values.indexOf(editor.editConfig.parity) : -1
            onActivated: editor.editConfig.parity = values[index]
        }

        Label { text: qsTr("Stop Bits"); color: pal.text }
        ComboBox {
            readonly property var values: [ 1, 2 ]
            objectName: "stopBitsCombo"
            implicitWidth: 160
            model: [ "1", "2" ]
            currentIndex: editor.editConfig ? values.indexOf(editor.editConfig.stopBits) : -1
            onActivated: editor.editConfig.stopBits = values[index]
        }

        Label { text: qsTr("Flow Control"); color: pal.text }
        ComboBox {
            readonly property var values: [ 0, 1, 2 ]
            objectName: "flowControlCombo"
            implicitWidth: 160
            model: [ qsTr("None"), qsTr("RTS/CTS"), qsTr("XON/XOFF") ]
            currentIndex: editor.editConfig ? values.indexOf(editor.editConfig.flowControl) : -1
            onActivated: editor.editConfig.flowControl = values[index]
        }
    }
}
