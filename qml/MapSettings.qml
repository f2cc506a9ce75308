import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Dialogs 1.3
import QtQuick.Layouts 1.15
import QtLocation 5.15

import Orvane 1.0
import Orvane.FactControls 1.0
import Orvane.OfflineTileSet 1.0
import Orvane.Palette 1.0

import "Settings"

// The "Maps & Terrain" settings page: the flight map's provider and map type (the map
// types the program's map plugin offers), the custom imagery folder with the switch that
// lays its tiles over the map and their opacity, where terrain
// heights come from (an online service or a local folder) and the Mapbox token. Under
// the map type and the terrain source stands the licence or attribution its provider
// asks to be shown, where it has one. A GeoPDF file is imported here into map tiles, at
// the zoom levels chosen beside it.
SettingsPage {
    id: page
    objectName: "mapSettingsPage"
    title: qsTr("Maps & Terrain")

    readonly property var _settings: Orvane.settingsManager
    readonly property var _flightMap: _settings ? _settings.flightMapSettings : null
    readonly property var _terrain: _settings ? _settings.terrainSettings : null
    readonly property var _app: _settings ? _settings.appSettings : null
    readonly property var _maps: Orvane.mapEngineManager

    // The licence text of a tile source ("Provider View"); empty without one.
    function _license(source) {
        return _maps && source ? _maps.licenseString(source) : ""
    }
    readonly property string mapLicense: _flightMap
        ? _license(_flightMap.mapProvider.rawValue + " " + _flightMap.mapType.rawValue) : ""
    readonly property string terrainLicense: _terrain && !_terrain.userSelectedOfflineProvider
        ? _license(_terrain.userProvider.rawValue) : ""

    // "Provider View" names of the plugin's map types, split at the first blank.
    property var _providers: []
    property var _typesByProvider: ({})

    OrvPalette { id: pal }

    Plugin {
        id: mapPlugin
        name: "Orvane"
    }

    // An invisible map that lists what the plugin offers.
    Map {
        id: typeSource
        visible: false
        width: 1
        height: 1
        plugin: mapPlugin
        onSupportedMapTypesChanged: page._readMapTypes()
    }

    function _readMapTypes() {
        var providers = []
        var types = {}
        for (var i = 0; i < typeSource.supportedMapTypes.length; i++) {
            var name = typeSource.supportedMapTypes[i].name
            var blank = name.indexOf(" ")
            if (blank < 0) {
                continue
            }
            var provider = name.substring(0, blank)
            if (!types[provider]) {
                types[provider] = []
                providers.push(provider)
            }
            types[provider].push(name.substring(blank + 1))
        }
        _typesByProvider = types
        _providers = providers
    }

    function _status(tileSet) {
        if (!tileSet) {
            return ""
        }
        if (tileSet.busy) {
            return qsTr("Scanning the folder...")
        }
        if (tileSet.valid) {
            var format = tileSet.datasetFormat === OfflineTileSet.DTED ? qsTr("DTED")
                                                                        : qsTr("Slippy map")
            return qsTr("%1: %2 tiles found (%3 invalid entries)").arg(format).arg(tileSet.numTiles).arg(tileSet.numErrors)
        }
        return tileSet.errorMessage
    }

    SettingsHeading { text: qsTr("Flight Map") }
    SettingsPanel {
        visible: page._flightMap !== null
        GridLayout {
            columns: 2
            columnSpacing: 12
            Label { text: qsTr("Map provider"); color: pal.text }
            ComboBox {
                objectName: "mapProviderCombo"
                implicitWidth: 260
                model: page._providers
                currentIndex: page._flightMap ? page._providers.indexOf(page._flightMap.mapProvider.rawValue) : -1
                onActivated: {
                    var provider = textAt(index)
                    page._flightMap.mapProvider.rawValue = provider
                    var types = page._typesByProvider[provider] || []
                    if (types.indexOf(page._flightMap.mapType.rawValue) < 0 && types.length > 0) {
                        page._flightMap.mapType.rawValue = types[0]
                    }
                }
            }
            Label { text: qsTr("Map type"); color: pal.text }
            ComboBox {
                objectName: "mapTypeCombo"
                implicitWidth: 260
                model: page._flightMap ? (page._typesByProvider[page._flightMap.mapProvider.rawValue] || []) : []
                currentIndex: page._flightMap ? model.indexOf(page._flightMap.mapType.rawValue) : -1
                onActivated: page._flightMap.mapType.rawValue = textAt(index)
            }
        }
        Label {
            objectName: "mapLicense"
            Layout.fillWidth: true
            visible: text !== ""
            text: page.mapLicense
            color: pal.text
            opacity: 0.8
            wrapMode: Text.WordWrap
        }
    }

    SettingsHeading { text: qsTr("Custom Imagery") }
    SettingsPanel {
        visible: page._flightMap !== null
        Label {
            text: qsTr("A folder of map tiles in the zoom/x/y.png layout, shown as the map type Custom Imagery or laid over the map.")
            color: pal.text
        }
        FactTextField {
            objectName: "customImageryPathField"
            Layout.fillWidth: true
            fact: page._flightMap ? page._flightMap.offlineTilePath : null
        }
        FactCheckBox {
            objectName: "overlayCustomMapCheck"
            text: qsTr("Lay the custom tiles over the map")
            fact: page._flightMap ? page._flightMap.overlayCustomMap : null
        }
        RowLayout {
            spacing: 8
            enabled: page._flightMap !== null && page._flightMap.overlayCustomMap.rawValue === true
            Label { text: qsTr("Tile opacity"); color: pal.text }
            Slider {
                objectName: "customTileOpacitySlider"
                implicitWidth: 200
                from: 0
                to: 1
                stepSize: 0.05
                value: page._flightMap ? Number(page._flightMap.customTileOpacity.rawValue) : 0.6
                onMoved: page._flightMap.customTileOpacity.rawValue = value
            }
            Label {
                text: page._flightMap ? Math.round(Number(page._flightMap.customTileOpacity.rawValue) * 100) + " %" : ""
                color: pal.text
            }
        }
        Label {
            objectName: "customImageryStatus"
            text: page._status(page._flightMap ? page._flightMap.offlineTileSet : null)
            color: pal.text
            opacity: 0.8
        }
    }

    SettingsHeading { text: qsTr("GeoPDF") }
    SettingsPanel {
        id: geoPdfPanel
        objectName: "geoPdfSection"
        visible: page._flightMap !== null
        readonly property real status: page._flightMap ? page._flightMap.importGeoPdfStatus : 0
        // The controls wait while tiles are made.
        readonly property bool importing: status > 0 && status < 100
        Label {
            text: qsTr("A GeoPDF file is turned into map tiles between the zoom levels below.")
            color: pal.text
        }
        GridLayout {
            columns: 2
            columnSpacing: 12
            Label { text: qsTr("Minimum zoom"); color: pal.text }
            SpinBox {
                objectName: "geoPdfMinZoom"
                from: 2
                to: 18
                enabled: !geoPdfPanel.importing
                value: page._flightMap ? page._flightMap.minZoomLevel.rawValue : 12
                onValueModified: page._flightMap.minZoomLevel.rawValue = value
            }
            Label { text: qsTr("Maximum zoom"); color: pal.text }
            SpinBox {
                objectName: "geoPdfMaxZoom"
                from: 12
                to: 19
                enabled: !geoPdfPanel.importing
                value: page._flightMap ? page._flightMap.maxZoomLevel.rawValue : 18
                onValueModified: page._flightMap.maxZoomLevel.rawValue = value
            }
        }
        RowLayout {
            spacing: 8
            Button {
                objectName: "geoPdfImportButton"
                text: qsTr("Import GeoPDF...")
                enabled: !geoPdfPanel.importing
                onClicked: geoPdfDialog.open()
            }
            Button {
                objectName: "geoPdfClearButton"
                text: qsTr("Clear GeoPDF Tiles")
                enabled: !geoPdfPanel.importing
                onClicked: page._flightMap.removeGeoPdf()
            }
        }
        ProgressBar {
            objectName: "geoPdfProgress"
            Layout.fillWidth: true
            visible: geoPdfPanel.importing
            from: 0
            to: 100
            value: geoPdfPanel.status
        }
        Label {
            objectName: "geoPdfStatus"
            text: geoPdfPanel.importing ? qsTr("Importing: %1%").arg(Math.round(geoPdfPanel.status))
                : geoPdfPanel.status === 100 ? qsTr("GeoPDF import finished.")
                : geoPdfPanel.status < 0 ? qsTr("GeoPDF import failed.")
                : ""
            visible: text !== ""
            color: geoPdfPanel.status < 0 ? pal.warningText : pal.text
        }
    }

    FileDialog {
        id: geoPdfDialog
        objectName: "geoPdfDialog"
        title: qsTr("Import a GeoPDF file")
        selectExisting: true
        nameFilters: [ qsTr("GeoPDF files (*.pdf)"), qsTr("All files (*)") ]
        folder: shortcuts.home
        onAccepted: {
            var path = page._flightMap.getFilePath(fileUrl)
            if (page._flightMap.getFileSize(path) > 0) {
                page._flightMap.importGeoPdfFile(path)
            }
        }
    }

    SettingsHeading { text: qsTr("Terrain") }
    SettingsPanel {
        visible: page._terrain !== null
        GridLayout {
            columns: 2
            columnSpacing: 12
            Label { text: qsTr("Terrain heights from"); color: pal.text }
            ComboBox {
                objectName: "terrainProviderCombo"
                implicitWidth: 260
                model: page._terrain ? page._terrain.userProviderList : []
                currentIndex: page._terrain ? model.indexOf(page._terrain.userProvider.rawValue) : -1
                onActivated: page._terrain.userProvider.rawValue = textAt(index)
            }
        }
        Label {
            objectName: "terrainLicense"
            Layout.fillWidth: true
            visible: text !== ""
            text: page.terrainLicense
            color: pal.text
            opacity: 0.8
            wrapMode: Text.WordWrap
        }
        ColumnLayout {
            Layout.fillWidth: true
            visible: page._terrain !== null && page._terrain.userSelectedOfflineProvider
            Label {
                text: qsTr("A folder of elevation tiles: RGB-encoded zoom/x/y.png tiles or DTED files (e008/n47.dt2).")
                color: pal.text
            }
            FactTextField {
                objectName: "terrainPathField"
                Layout.fillWidth: true
                fact: page._terrain ? page._terrain.offlineTilePath : null
            }
            Label {
                objectName: "terrainStatus"
                text: page._status(page._terrain ? page._terrain.offlineTileSet : null)
                color: pal.text
                opacity: 0.8
            }
        }
    }

    FactSection {
        Layout.fillWidth: true
        title: qsTr("Mapbox")
        group: page._app
        factNames: [ "mapboxToken" ]
    }
}
