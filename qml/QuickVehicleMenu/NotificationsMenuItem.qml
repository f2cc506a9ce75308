import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Palette 1.0

// The Notifications row: the vehicle's messages, newest last.
ColumnLayout {
    objectName: "notificationsMenuPage"
    readonly property var vehicle: Orvane.multiVehicleManager ? Orvane.multiVehicleManager.activeVehicle : null
    readonly property var handler: vehicle ? vehicle.messageHandler : null
    spacing: 6

    OrvPalette { id: pal }

    Label {
        text: qsTr("Notifications")
        font.bold: true
        font.pointSize: 14
        color: pal.text
    }
    Label {
        visible: !handler || handler.messageCount === 0
        text: qsTr("No messages")
        color: pal.text
    }
    ListView {
        objectName: "notificationsList"
        Layout.fillWidth: true
        Layout.fillHeight: true
        clip: true
        model: handler ? handler.messages : null
        delegate: Label {
            width: ListView.view.width
            wrapMode: Text.WordWrap
            color: pal.text
            text: object.messageTime + "  " + object.message
        }
    }
}
