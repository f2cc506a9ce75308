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

    // The serial configuration's values carry no change signals, so the choices
    // are read once when a configuration comes in. A new link starts on the first
    // port found.
    function _syncFromConfig() {
        if (!editConfig) {
            return
        }
        if (editConfig.portName === "" && _ports.length > 0) {
            editConfig.portName = _ports[0]
        }
        portCombo.currentIndex = _ports.indexOf(editConfig.portName)
        baudCombo.currentIndex = baudCombo.model.indexOf(String(editConfig.baud))
        dataBitsCombo.currentIndex = dataBitsCombo.model.indexOf(String(editConfig.dataBits))
        parityCombo.currentIndex = parityCombo.values.indexOf(editConfig.parity)
        stopBitsCombo.currentIndex = stopBitsCombo.values.indexOf(editConfig.stopBits)
        flowControlCombo.currentIndex = flowControlCombo.values.indexOf(editConfig.flowControl)
    }
    onEditConfigChanged: _syncFromConfig()
    on_PortsChanged: if (editConfig) portCombo.currentIndex = _ports.indexOf(editConfig.portName)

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
            onActivated: editor.editConfig.baud = parseInt(textAt(index), 10)
        }

        Label { text: qsTr("Data Bits"); color: pal.text }
        ComboBox {
            id: dataBitsCombo
            objectName: "dataBitsCombo"
            implicitWidth: 160
            model: [ "5", "6", "7", "8" ]
            onActivated: editor.editConfig.dataBits = parseInt(textAt(index), 10)
        }

        Label { text: qsTr("Parity"); color: pal.text }
        ComboBox {
            readonly property var values: [ 0, 2, 3 ]
            id: parityCombo
            objectName: "parityCombo"
            implicitWidth: 160
            model: [ qsTr("None"), qsTr("Even"), qsTr("Odd") ]
            onActivated: editor.editConfig.parity = values[index]
        }

        Label { text: qsTr("Stop Bits"); color: pal.text }
        ComboBox {
            readonly property var values: [ 1, 2 ]
            id: stopBitsCombo
            objectName: "stopBitsCombo"
            implicitWidth: 160
            model: [ "1", "2" ]
            onActivated: editor.editConfig.stopBits = values[index]
        }

        Label { text: qsTr("Flow Control"); color: pal.text }
        ComboBox {
            readonly property var values: [ 0, 1, 2 ]
            id: flowControlCombo
            objectName: "flowControlCombo"
            implicitWidth: 160
            model: [ qsTr("None"), qsTr("RTS/CTS"), qsTr("XON/XOFF") ]
            onActivated: editor.editConfig.flowControl = values[index]
        }
    }
}
