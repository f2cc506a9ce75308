import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Palette 1.0

// Editor of a Bluetooth link configuration: scan for devices offering a
// serial port, pick one by name, and see the address the link will use.
ColumnLayout {
    id: editor

    property var editConfig: null
    readonly property bool hasError: _available && editConfig !== null && editConfig.address === ""
    readonly property var _linkManager: Orvane.linkManager
    readonly property bool _available: _linkManager ? _linkManager.isBluetoothAvailable : false
    readonly property var _names: editConfig ? editConfig.nameList : []
    readonly property bool _scanning: editConfig ? editConfig.scanning : false

    // A link needs a device; the scan is stopped so it does not outlive the editor.
    function apply() {
        if (editConfig && editConfig.scanning) {
            editConfig.stopScan()
        }
        return !hasError
    }

    spacing: 8

    OrvPalette { id: pal }

    Label {
        objectName: "bluetoothNotAvailable"
        visible: !editor._available
        text: qsTr("Bluetooth Not Available")
        color: pal.warningText
        font.bold: true
    }

    GridLayout {
        columns: 2
        columnSpacing: 12
        rowSpacing: 8

        Label { text: qsTr("Device"); color: pal.text; Layout.preferredWidth: 160 }
        Label {
            objectName: "bluetoothDeviceName"
            text: editor.editConfig && editor.editConfig.devName !== "" ? editor.editConfig.devName : qsTr("None selected")
            color: pal.text
        }

        Label { text: qsTr("Address"); color: pal.text }
        Label {
            objectName: "bluetoothAddress"
            text: editor.editConfig && editor.editConfig.address !== "" ? editor.editConfig.address : "-"
            color: pal.text
            font.family: "monospace"
        }
    }

    RowLayout {
        spacing: 8
        Button {
            objectName: "bluetoothScanButton"
            text: editor._scanning ? qsTr("Stop Scan") : qsTr("Scan")
            enabled: editor._available && editor.editConfig !== null
            onClicked: editor._scanning ? editor.editConfig.stopScan() : editor.editConfig.startScan()
        }
        BusyIndicator {
            objectName: "bluetoothScanIndicator"
            running: editor._scanning
            visible: editor._scanning
            implicitWidth: 28
            implicitHeight: 28
        }
        Label {
            visible: editor._scanning
            text: qsTr("Searching for devices...")
            color: pal.text
        }
    }

    Label {
        text: qsTr("Devices found")
        color: pal.text
        visible: editor._names.length > 0
    }

    ColumnLayout {
        id: deviceList
        objectName: "bluetoothDeviceList"
        Layout.fillWidth: true
        spacing: 0
        visible: editor._names.length > 0

        Repeater {
            model: editor._names
            delegate: RadioButton {
                objectName: "bluetoothDevice" + index
                palette.windowText: pal.text
                text: modelData
                checked: editor.editConfig !== null && editor.editConfig.devName === modelData
                onClicked: editor.editConfig.devName = modelData
            }
        }
    }

    Label {
        objectName: "bluetoothNoDevices"
        visible: editor._available && !editor._scanning && editor._names.length === 0
        text: editor.editConfig && editor.editConfig.address !== ""
              ? qsTr("Scan to choose another device")
              : qsTr("No devices found yet: switch the module on and scan")
        color: pal.text
    }

    Label {
        objectName: "bluetoothNeedsDevice"
        visible: editor.hasError
        text: qsTr("Choose a device")
        color: pal.warningText
    }
}
