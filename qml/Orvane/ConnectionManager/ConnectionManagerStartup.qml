import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Palette 1.0

// The paired vehicles, and the way to pair another.
ColumnLayout {
    id: page
    objectName: "connectionManagerStartup"

    readonly property var connectionManager: Orvane.connectionManager ? Orvane.connectionManager : null
    readonly property var devices: connectionManager ? connectionManager.pairedDevices : []

    signal connectVehicle(string name)
    signal disconnectVehicle(string name)
    signal unpairVehicle(string name)
    signal stopConnectingVehicle(string name)
    signal editSettings(string name)
    signal addVehicle()

    spacing: 8

    OrvPalette { id: pal }

    Label {
        objectName: "noVehiclePaired"
        visible: page.devices.length === 0
        Layout.alignment: Qt.AlignHCenter
        text: qsTr("No vehicle paired")
        color: pal.text
    }
    ListView {
        objectName: "pairedDeviceList"
        Layout.fillWidth: true
        Layout.fillHeight: true
        clip: true
        spacing: 4
        model: page.devices
        delegate: ConnectionManagerDevice {
            width: ListView.view.width
            device: modelData
            onConnectVehicle: page.connectVehicle(name)
            onDisconnectVehicle: page.disconnectVehicle(name)
            onUnpairVehicle: page.unpairVehicle(name)
            onStopConnectingVehicle: page.stopConnectingVehicle(name)
            onEditSettings: page.editSettings(name)
        }
    }
    Button {
        objectName: "addVehicleButton"
        Layout.alignment: Qt.AlignHCenter
        text: qsTr("Add a vehicle")
        highlighted: true
        enabled: page.connectionManager !== null && page.connectionManager.connectedDevices.length === 0
                 && !page.connectionManager.existVehicleConnecting
        onClicked: page.addVehicle()
    }
}
