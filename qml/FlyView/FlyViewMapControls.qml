import QtQuick 2.15
import QtQuick.Controls 2.15

import Orvane 1.0
import Orvane.Controls 1.0
import Orvane.Palette 1.0

// The fly-view map's own controls, over the map: its scale; zoom in and out, one zoom
// level a click within the map's limits; the way back to the vehicle once the map was
// moved away from it; and, while the internet test finds no network, the notice that the
// map shows only tiles it has: from the tile cache and the offline tile sets. The notice
// is said once for an outage: closed, it stays away until the network has been back.
Item {
    id: controls

    property var map: null

    readonly property real _minZoom: map ? Math.max(Orvane.flightMapMinZoom, map.minimumZoomLevel) : 0
    readonly property real _maxZoom: map ? Math.min(Orvane.flightMapMaxZoom, map.maximumZoomLevel) : 0
    readonly property bool _offline: Orvane.isInternetAvailable === false
    property bool _noticeClosed: false

    on_OfflineChanged: if (!_offline) _noticeClosed = false

    OrvPalette { id: pal }

    // The map's round buttons: the palette's button colours, so they read on any tiles.
    component MapButton: RoundButton {
        width: 44
        height: 44
        icon.color: pal.buttonText
        opacity: enabled ? 1 : 0.4
        ToolTip.visible: hovered
        background: Rectangle {
            radius: width / 2
            color: parent.down ? pal.buttonHighlight : pal.button
            border.color: pal.buttonBorder
            border.width: 1
        }
    }

    function zoomBy(step) {
        if (!map) {
            return
        }
        map.zoomLevel = Math.max(_minZoom, Math.min(_maxZoom, Math.round(map.zoomLevel) + step))
    }

    // Left edge, half way down: clear of the payload panels above and the video below.
    Column {
        objectName: "mapZoomControls"
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 12
        spacing: 6

        MapButton {
            objectName: "mapZoomInButton"
            icon.source: "/toolstrip/zoom-in.svg"
            enabled: controls.map !== null && controls.map.zoomLevel < controls._maxZoom
            ToolTip.text: qsTr("Zoom in")
            onClicked: controls.zoomBy(1)
        }
        MapButton {
            objectName: "mapZoomOutButton"
            icon.source: "/toolstrip/zoom-out.svg"
            enabled: controls.map !== null && controls.map.zoomLevel > controls._minZoom
            ToolTip.text: qsTr("Zoom out")
            onClicked: controls.zoomBy(-1)
        }
        MapButton {
            objectName: "mapCenterVehicleButton"
            icon.source: "/toolstrip/center-vehicle.svg"
            // Lit while the map follows the vehicle.
            icon.color: controls.map !== null && controls.map.followVehicle && controls.map.vehicleValid
                        ? pal.buttonHighlight : pal.buttonText
            enabled: controls.map !== null && controls.map.vehicleValid
            ToolTip.text: qsTr("Centre on the vehicle")
            onClicked: controls.map.centerOnVehicle()
        }
    }

    // Bottom, in the middle: clear of the video frame and of the position readout.
    MapScale {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 12
        map: controls.map
    }

    Rectangle {
        objectName: "mapNoNetworkNotice"
        visible: controls._offline && !controls._noticeClosed
        anchors.top: parent.top
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.topMargin: 12
        width: Math.min(noticeRow.implicitWidth + 16, parent.width - 24)
        height: noticeRow.implicitHeight + 8
        radius: 4
        color: "#d0000000"
        border.color: "#f9a825"

        Row {
            id: noticeRow
            anchors.centerIn: parent
            spacing: 8
            Label {
                objectName: "mapNoNetworkText"
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("No network: the map shows tiles from the tile cache and the offline maps only.")
                color: "white"
            }
            ToolButton {
                objectName: "mapNoNetworkClose"
                anchors.verticalCenter: parent.verticalCenter
                text: "\u2715"
                onClicked: controls._noticeClosed = true
            }
        }
    }
}
