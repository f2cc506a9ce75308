import QtQuick 2.15
import QtQuick.Controls 2.15

import Orvane 1.0
import Orvane.Controls 1.0
import Orvane.Palette 1.0
import CustomQuickInterface 1.0

// The fly-view map's own controls, over the map: its scale; zoom in and out, one zoom
// level a click within the map's limits; the way back to the vehicle once the map was
// moved away from it; and, while the internet test finds no network, the notice that the
// map shows only tiles it has: from the tile cache and the offline tile sets. The notice
// is said once for an outage: closed, it stays away until the network has been back.
// The measuring tools: clicks on the map drop pins for an area or for distances. The
// map overlays: restriction zones shown or hidden, opened from a file, cleared. The
// centre-map panel: the map on the vehicle, or on the home land approaches the vehicle
// reports.
Item {
    id: controls

    property var map: null
    /// The room something else takes at the bottom of the map's left edge (the small
    /// video): the zoom controls stay above it.
    property real bottomInset: 0
    /// How far down the map's top the "No network" notice reaches, whether it shows or
    /// not: the fly view's panels at the top start below it, so they stay where they are
    /// when it comes or goes.
    readonly property real topNoticeRoom: noNetworkNotice.y + noNetworkNotice.height
    /// The room the view's own panels take along the top at the left and at the right:
    /// the notice keeps between them, its text wrapped when the room is short.
    property real noticeLeftInset: 0
    property real noticeRightInset: 0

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

    // Left edge, half way down, in a strip of their own (the payload panels lie right of
    // it): clear of the video below (raised as far as a short map asks).
    Column {
        objectName: "mapZoomControls"
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        anchors.verticalCenterOffset: Math.min(0, (controls.height - controls.bottomInset - 8) - (controls.height + height) / 2)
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
        MapButton {
            id: centerButton
            objectName: "mapCenterButton"
            icon.source: "/toolstrip/center-map.svg"
            icon.color: centerPanel.visible ? pal.buttonHighlight : pal.buttonText
            enabled: controls.map !== null
            ToolTip.text: qsTr("Centre the map")
            onClicked: centerPanel.opened ? centerPanel.close() : centerPanel.open()
        }
        MapButton {
            objectName: "mapMeasureButton"
            icon.source: "/toolstrip/measure.svg"
            icon.color: controls._measuring ? pal.buttonHighlight : pal.buttonText
            enabled: controls.map !== null
            ToolTip.text: qsTr("Measure on the map")
            onClicked: controls._measuring ? controls.closeMeasuring() : controls.openMeasuring()
        }
        MapButton {
            objectName: "mapOverlaysButton"
            icon.source: "/toolstrip/zones.svg"
            icon.color: overlayPanel.visible ? pal.buttonHighlight : pal.buttonText
            ToolTip.text: qsTr("Map overlays and restriction zones")
            onClicked: overlayPanel.visible = !overlayPanel.visible
        }
    }

    // ---- map overlays: restriction zones from GeoJSON files, shapes from KML files and shapefiles
    GeoJsonOverlayPanel {
        id: overlayPanel
        map: controls.map
        visible: false
        anchors.left: parent.left
        anchors.bottom: parent.verticalCenter
        anchors.leftMargin: 64
        anchors.bottomMargin: 60
    }

    // ---- centring the map on what it shows, beside its button and over the fly view's
    // panels; a choice closes it
    Popup {
        id: centerPanel
        objectName: "mapCenterPanel"
        parent: centerButton
        x: centerButton.width + 8
        y: 0
        padding: 8
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
        background: Rectangle {
            radius: 4
            color: "#d0000000"
            border.color: pal.buttonBorder
        }

        readonly property bool _keptOnVehicle: controls.map !== null && controls.map.keepCenteredOnVehicle

        Column {
            spacing: 6
            Label {
                text: qsTr("Centre the map on")
                color: "white"
                font.bold: true
            }
            Button {
                objectName: "mapCenterOnVehicle"
                text: qsTr("Vehicle")
                enabled: controls.map !== null && controls.map.vehicleValid
                onClicked: {
                    centerPanel.close()
                    controls.map.centerOnVehicle()
                }
            }
            Button {
                objectName: "mapCenterOnLandApproaches"
                text: qsTr("Land Approaches")
                visible: controls.map !== null && controls.map.landApproachesCoordinate.isValid
                // The fly-view setting keeps the map on the vehicle.
                enabled: !centerPanel._keptOnVehicle
                onClicked: {
                    centerPanel.close()
                    controls.map.centerOn(controls.map.landApproachesCoordinate)
                }
            }
            Label {
                objectName: "mapCenterKeptOnVehicle"
                visible: centerPanel._keptOnVehicle
                text: qsTr("The fly view's settings keep the map on the vehicle.")
                color: "white"
            }
        }
    }

    // ---- measuring
    property bool _measuring: false
    readonly property var _tools: map ? map.measureTools : null

    function openMeasuring() {
        if (!map.measureTools) {
            map.measureTools = CustomQuickInterface.createMapMeasurementTools()
        }
        _measuring = true
        map.measureMode = "area"
    }

    // Done measuring: no more pins from clicks, and the ones dropped go.
    function closeMeasuring() {
        _measuring = false
        map.measureMode = ""
        if (_tools) {
            _tools.clearAll()
        }
    }

    component ModeButton: Button {
        property string mode
        checkable: true
        checked: controls.map !== null && controls.map.measureMode === mode
        onClicked: controls.map.measureMode = mode
    }

    Rectangle {
        objectName: "mapMeasurePanel"
        visible: controls._measuring
        anchors.left: parent.left
        anchors.top: parent.verticalCenter
        anchors.leftMargin: 64
        anchors.topMargin: 60
        width: measureColumn.implicitWidth + 16
        height: measureColumn.implicitHeight + 16
        radius: 4
        color: "#d0000000"
        border.color: pal.buttonBorder

        Column {
            id: measureColumn
            anchors.centerIn: parent
            spacing: 6
            Row {
                spacing: 6
                ModeButton {
                    objectName: "mapMeasureAreaButton"
                    mode: "area"
                    text: qsTr("Area")
                }
                ModeButton {
                    objectName: "mapMeasureDistanceButton"
                    mode: "distance"
                    text: qsTr("Distance")
                }
                Button {
                    objectName: "mapMeasureClearButton"
                    text: qsTr("Clear")
                    enabled: controls._tools !== null && controls._tools.pins.length > 0
                    onClicked: controls._tools.clearAll()
                }
            }
            Label {
                objectName: "mapMeasureHint"
                text: controls.map && controls.map.measureMode === "distance"
                      ? qsTr("Click two points for each distance.")
                      : qsTr("Click the corners of the area.")
                color: "white"
            }
            Label {
                objectName: "mapMeasureAreaText"
                visible: controls._tools !== null && controls._tools.areaPolygon.count >= 3
                text: visible ? qsTr("Area: %1").arg(controls._tools.polygonArea) : ""
                color: "white"
                font.bold: true
            }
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
        id: noNetworkNotice
        objectName: "mapNoNetworkNotice"
        visible: controls._offline && !controls._noticeClosed
        readonly property real _room: Math.max(160, parent.width - controls.noticeLeftInset - controls.noticeRightInset - 24)
        anchors.top: parent.top
        anchors.topMargin: 12
        width: Math.min(noticeText.implicitWidth + noticeClose.implicitWidth + noticeRow.spacing + 16, _room)
        x: controls.noticeLeftInset + 12 + Math.max(0, (_room - width) / 2)
        height: noticeRow.implicitHeight + 8
        radius: 4
        color: "#d0000000"
        border.color: "#f9a825"

        Row {
            id: noticeRow
            anchors.centerIn: parent
            spacing: 8
            Label {
                id: noticeText
                objectName: "mapNoNetworkText"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, noNetworkNotice.width - 16 - noticeClose.implicitWidth - noticeRow.spacing)
                wrapMode: Text.WordWrap
                text: qsTr("No network: the map shows tiles from the tile cache and the offline maps only.")
                color: "white"
            }
            ToolButton {
                id: noticeClose
                objectName: "mapNoNetworkClose"
                anchors.verticalCenter: parent.verticalCenter
                text: "\u2715"
                onClicked: controls._noticeClosed = true
            }
        }
    }
}
