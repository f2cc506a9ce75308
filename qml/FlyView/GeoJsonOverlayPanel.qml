import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15

import Orvane 1.0
import Orvane.Controls 1.0
import Orvane.Palette 1.0

// The map overlays of the fly view: shows or hides them, opens a restriction-zone file
// (GeoJSON) or a KML file or shapefile of shapes, and forgets every overlay after asking.
Rectangle {
    id: panel
    objectName: "geoJsonOverlayPanel"

    // The fly view's map, which holds the KML and shapefile overlays.
    property var map: null

    readonly property var _flightMapSettings: Orvane.settingsManager ? Orvane.settingsManager.flightMapSettings : null
    readonly property var _zones: typeof geoJsonManager !== "undefined" ? geoJsonManager : null
    readonly property bool _haveOverlay: (_zones !== null && _zones.document !== null && !_zones.document.isEmpty)
                                         || (map !== null && map.hasShapeOverlay === true)
    readonly property bool _shown: _flightMapSettings !== null && _flightMapSettings.overlayPolygons.rawValue === true

    width: buttons.implicitWidth + 16
    height: buttons.implicitHeight + 16
    radius: 4
    color: "#d0000000"
    border.color: pal.buttonBorder

    OrvPalette { id: pal }

    function _setShown(shown) {
        if (_flightMapSettings) {
            _flightMapSettings.overlayPolygons.rawValue = shown
        }
    }

    // A chosen file: restriction zones are imported, anything else is refused.
    function openFile(file) {
        _setShown(true)
        const url = file.toString()
        if (url.indexOf(".geojson") >= 0 || url.indexOf(".json") >= 0) {
            if (_zones) {
                // Read on a worker: the zones in force stay until the file's are ready.
                _zones.openFile(url.indexOf("/") === 0 ? "file://" + url : url)
            }
        } else if (url.indexOf(".kml") >= 0 || url.indexOf(".shp") >= 0) {
            if (map) {
                map.loadShapeOverlay(url.indexOf("file://") === 0 ? decodeURIComponent(url.substring(7)) : url)
            }
        } else {
            if (Window.window && Window.window.showMessage) {
                Window.window.showMessage(qsTr("Only kml, shp or geojson files are supported"), 2, 0)
            }
        }
    }

    Row {
        id: buttons
        anchors.centerIn: parent
        spacing: 6

        Button {
            objectName: "geoJsonShowHideButton"
            text: panel._shown ? qsTr("Hide") : qsTr("Show")
            enabled: panel._haveOverlay
            onClicked: panel._setShown(!panel._shown)
        }
        Button {
            objectName: "geoJsonOpenButton"
            text: qsTr("Open")
            onClicked: fileDialog.open()
        }
        Button {
            objectName: "geoJsonClearButton"
            text: qsTr("Clear")
            enabled: panel._haveOverlay
            onClicked: clearDialog.open()
        }
    }

    OrvFileDialog {
        id: fileDialog
        objectName: "geoJsonFileDialog"
        title: qsTr("Select Polygon File")
        selectExisting: true
        nameFilters: Qt.platform.os === "android" ? [ qsTr("All files (*)") ]
                                                  : [ qsTr("Overlay files (*.kml *.shp *.json *.geojson)") ]
        onAcceptedForLoad: panel.openFile(file)
    }

    Dialog {
        id: clearDialog
        objectName: "geoJsonClearDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: qsTr("Clear map overlays")
        standardButtons: Dialog.Yes | Dialog.No
        Label {
            objectName: "geoJsonClearText"
            text: qsTr("Are you sure you want to remove all the map overlays?")
        }
        onAccepted: {
            if (panel.map) {
                panel.map.clearShapeOverlays()
            }
            if (panel._zones) {
                panel._zones.unload()
            }
        }
    }
}
