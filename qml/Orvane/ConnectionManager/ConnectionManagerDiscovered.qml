import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0

// The discovery result: the vehicles offered for pairing.
ColumnLayout {
    id: page
    objectName: "connectionManagerDiscovered"

    readonly property var connectionManager: Orvane.connectionManager ? Orvane.connectionManager : null
    signal pairVehicle(string name)

    spacing: 8

    ListView {
        Layout.fillWidth: true
        Layout.fillHeight: true
        clip: true
        spacing: 4
        model: page.connectionManager ? page.connectionManager.unpairedDevices : []
        delegate: ConnectionManagerDevice {
            width: ListView.view.width
            device: modelData
            onPairVehicle: page.pairVehicle(name)
        }
    }
}
