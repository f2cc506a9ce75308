import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Palette 1.0

// Tool bar entry of the connection manager: shown while it is switched on; a click asks
// for the connection pop-up.
Item {
    id: indicator
    objectName: "connectionManagerIndicator"

    readonly property var connectionManager: Orvane.connectionManager ? Orvane.connectionManager : null
    readonly property bool shown: connectionManager !== null && connectionManager.usePairing
    readonly property bool noVehicle: !(Orvane.multiVehicleManager && Orvane.multiVehicleManager.activeVehicle)

    signal openConnectionManager()

    visible: shown
    implicitWidth: shown ? row.implicitWidth : 0
    implicitHeight: row.implicitHeight
    Layout.alignment: Qt.AlignVCenter

    OrvPalette { id: pal }

    RowLayout {
        id: row
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
        // The pairing icon: two linked rings.
        Label {
            text: "\u26AF"
            color: pal.text
            font.pointSize: Qt.application.font.pointSize * 1.4
        }
        Label {
            visible: indicator.noVehicle
            text: qsTr("Connections")
            color: pal.text
        }
    }

    MouseArea {
        anchors.fill: parent
        enabled: indicator.shown
        onClicked: indicator.openConnectionManager()
    }
}
