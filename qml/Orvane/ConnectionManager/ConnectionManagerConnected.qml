import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// The pairing result when the vehicle is connected.
ColumnLayout {
    id: page
    objectName: "connectionManagerConnected"
    signal close()

    spacing: 12

    Item { Layout.fillHeight: true }
    ConnectionManagerWaitingStatus {
        Layout.fillWidth: true
        kind: "success"
        text: qsTr("Vehicle connected")
    }
    Item { Layout.fillHeight: true }
    Button {
        objectName: "connectedCloseButton"
        Layout.alignment: Qt.AlignHCenter
        text: qsTr("Close")
        highlighted: true
        onClicked: page.close()
    }
}
