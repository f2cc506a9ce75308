import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Palette 1.0

// One vehicle: its name, the radios it is connected through (unfolded on demand), and
// the actions its state allows.
ColumnLayout {
    id: row
    objectName: "connectionManagerDevice_" + (device ? device.name : "")

    property var device: null
    readonly property var connectionManager: Orvane.connectionManager ? Orvane.connectionManager : null
    readonly property string name: device ? device.name : ""
    readonly property int connectionState: device ? device.connectionState : Device.Unpaired
    readonly property bool connected: device !== null && device.isConnected
    // The radios the vehicle is connected through, by name, or "Not Connected"; read
    // again whenever its state or its radios change and whenever the device lists are
    // rebuilt or the radios' views refreshed.
    readonly property string connectionInfo: {
        if (!connectionManager || !device) {
            return ""
        }
        row.connected
        device.connectedDriverList
        connectionManager.pairedDevices
        return connectionManager.getConnectionInfo(device.name)
    }
    // Read again whenever the connected vehicles change.
    readonly property bool connecting: {
        if (!connectionManager || !device) {
            return false
        }
        connectionManager.connectedDevices
        return connectionManager.isDeviceConnecting(device.name)
    }
    readonly property bool reconfiguring: connectionManager !== null && connectionManager.connectedDevices.length > 0
                                          && connectionManager.connectionManagerStatus === QConnectionManager.StatusReconfiguring
    property bool _expanded: false

    signal pairVehicle(string name)
    signal connectVehicle(string name)
    signal disconnectVehicle(string name)
    signal unpairVehicle(string name)
    signal editSettings(string name)
    signal stopConnectingVehicle(string name)

    spacing: 4

    OrvPalette { id: pal }

    RowLayout {
        Layout.fillWidth: true
        spacing: 6

        ToolButton {
            objectName: "radioListToggle"
            visible: row.device !== null && row.device.connectedDriverList.length > 0
            text: row._expanded ? "\u25BE" : "\u25B8"
            onClicked: row._expanded = !row._expanded
        }
        // The vehicle, turning while it connects or is reconfigured.
        Label {
            id: droneIcon
            text: "\u2708"
            color: pal.text
            font.pointSize: Qt.application.font.pointSize * 1.4
            RotationAnimator on rotation {
                from: 0
                to: 360
                duration: 4000
                loops: Animation.Infinite
                running: row.connecting || row.reconfiguring
                onRunningChanged: if (!running) droneIcon.rotation = 0
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            Label {
                objectName: "deviceName"
                Layout.fillWidth: true
                text: row.name
                font.bold: true
                color: pal.text
                elide: Text.ElideRight
            }
            // The radios the vehicle is connected through, or that it is not connected.
            Label {
                objectName: "deviceConnectionInfo"
                Layout.fillWidth: true
                text: row.connectionInfo
                font.pointSize: Qt.application.font.pointSize * 0.85
                color: row.connected ? pal.colorGreen : pal.text
                elide: Text.ElideRight
            }
        }
        Button {
            objectName: "deviceMainButton"
            text: row.connecting ? qsTr("Cancel")
                : row.connectionState === Device.Unpaired ? qsTr("Pair")
                : row.connectionState === Device.Paired ? qsTr("Connect") : qsTr("Disconnect")
            enabled: !row.reconfiguring && (row.connecting || (row.device !== null && row.device.canConnect))
            onClicked: {
                if (row.connecting) {
                    row.stopConnectingVehicle(row.name)
                } else if (row.connectionState === Device.Unpaired) {
                    row.pairVehicle(row.name)
                } else if (row.connectionState === Device.Paired) {
                    row.connectVehicle(row.name)
                } else {
                    row.disconnectVehicle(row.name)
                }
            }
        }
        Button {
            objectName: "deviceUnpairButton"
            visible: row.connectionState !== Device.Unpaired
            text: qsTr("Unpair")
            enabled: !row.reconfiguring && row.connectionState === Device.Paired && !row.connecting
            onClicked: row.unpairVehicle(row.name)
        }
        ToolButton {
            objectName: "deviceVideoButton"
            visible: row.connectionState !== Device.Unpaired
            checkable: true
            checked: row.device !== null && row.device.videoEnabled
            enabled: !row.reconfiguring && row.connected
            text: checked ? "\u25B6" : "\u25A0"
            palette.buttonText: checked ? pal.colorGreen : pal.colorRed
            ToolTip.visible: hovered
            ToolTip.text: checked ? qsTr("Video on") : qsTr("Video off")
            onClicked: if (row.device) row.device.videoEnabled = !row.device.videoEnabled
        }
        ToolButton {
            objectName: "deviceSettingsButton"
            visible: row.connectionState !== Device.Unpaired
            text: "\u2699"
            enabled: !row.reconfiguring
            ToolTip.visible: hovered
            ToolTip.text: qsTr("Radio settings")
            onClicked: row.editSettings(row.name)
        }
    }

    // The radios the vehicle is connected through.
    ColumnLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 24
        Layout.preferredHeight: row._expanded ? implicitHeight : 0
        clip: true
        spacing: 4
        Behavior on Layout.preferredHeight { NumberAnimation { duration: 200 } }
        Repeater {
            model: row.device ? row.device.connectedDriverList : []
            ConnectionManagerRadioStatus {
                Layout.fillWidth: true
                driverId: modelData
                vehicleName: row.name
            }
        }
    }
}
