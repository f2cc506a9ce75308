import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Dialogs 1.3 as Dialogs
import QtQuick.Layouts 1.15
import QtLocation 5.15
import QtPositioning 5.15

import Orvane 1.0
import Orvane.Controls 1.0
import Orvane.OrvMapEngineManager 1.0
import Orvane.Palette 1.0

import "qrc:/qml/FlightMap"

// The offline maps page: the list of tile sets, a new-set view where an area is drawn on
// the map and downloaded over a zoom (or altitude) range, a detail view of one set, and
// import, export, delete and the cache options.
Rectangle {
    id: page
    objectName: "offlineMapPage"

    property string title: qsTr("Offline Maps")

    // The page's own actions; they filter the list and word its notes.
    enum Action { None, Importing, Exporting, Uploading, Deleting }

    readonly property var manager: Orvane.mapEngineManager
    readonly property var _settings: Orvane.settingsManager
    readonly property var _offline: _settings ? _settings.offlineMapsSettings : null
    readonly property var _flightMap: _settings ? _settings.flightMapSettings : null
    readonly property var _units: _settings ? _settings.unitsSettings : null
    readonly property var _app: _settings ? _settings.appSettings : null
    readonly property var _plugin: Orvane.corePlugin
    readonly property bool _showImport: !_plugin || !_plugin.options || _plugin.options.showOfflineMapImport
    readonly property bool _showExport: !_plugin || !_plugin.options || _plugin.options.showOfflineMapExport
    // The vehicle side shows for a vehicle that navigates by matching map tiles.
    readonly property var _vehicles: Orvane.multiVehicleManager
    readonly property var _activeVehicle: _vehicles ? _vehicles.activeVehicle : null
    readonly property bool _vehicleUi: _activeVehicle !== null && _activeVehicle.registryUiAdapter !== null
                                       && _activeVehicle.registryUiAdapter.hasHandrailUI
    readonly property bool _appActive: manager !== null && manager.appStatus === OrvMapEngineManager.AppActive

    property var currentSelection: null
    property int currentAction: OfflineMap.Action.None
    property bool editing: false
    property string view: "list" // "list", "newSet" or "detail"
    property string mapProvider: _flightMap ? _flightMap.mapProvider.rawValue : ""
    property string mapViewType: _flightMap ? _flightMap.mapType.rawValue : ""
    property bool showZoomPreviews: true
    property string confirmText: qsTr("Confirm")
    property var _confirmAction: null
    property var _savedCentre: null
    property real _savedZoom: 0
    property string _savedProvider: ""
    property string _savedViewType: ""
    property bool _started: false

    // Zooms and altitudes of the sliders.
    readonly property int minZoom: 1
    readonly property int maxZoom: 20
    readonly property bool _feet: _units !== null && _units.verticalDistanceUnits.rawValue === 0
    readonly property int minAltitude: Math.round(_feet ? 50 * 3.28084 : 50)
    readonly property int maxAltitude: Math.round(_feet ? 3000 * 3.28084 : 3000)

    color: pal.window
    implicitWidth: 1100
    implicitHeight: 700

    OrvPalette { id: pal }

    // Altitude (in the user's unit) to the zoom whose ground sample suits a camera flown
    // there: 95 degrees across 640 pixels, against 156541.4068 m a pixel at zoom 0.
    function altToZoom(altitude) {
        if (altitude <= 0) {
            return 20
        }
        var meters = _feet ? altitude / 3.28084 : altitude
        var pixelAngle = Math.tan(95 / 2 * Math.PI / 180) / 640
        var gsd = 2 * meters * pixelAngle
        var zoom = Math.round(Math.log(156541.4068 * Math.cos(Math.PI / 4) / gsd) / Math.LN2)
        return Math.max(0, Math.min(20, zoom))
    }

    function zoomRange() {
        if (altitudeSwitch.checked) {
            return [ altToZoom(maxSlider.value), altToZoom(minSlider.value) ]
        }
        return [ minSlider.value, maxSlider.value ]
    }

    function updateTileSet() {
        if (view !== "newSet" || !manager || !areaSelector.topLeft.isValid) {
            return
        }
        var range = zoomRange()
        manager.updateForCurrentView(areaSelector.topLeft, areaSelector.topRight, areaSelector.bottomLeft,
                                     areaSelector.bottomRight, range[0], range[1], mapProvider, mapViewType)
    }

    function _chooseMapType(name) {
        for (var i = 0; i < map.supportedMapTypes.length; i++) {
            if (map.supportedMapTypes[i].name === name) {
                map.activeMapType = map.supportedMapTypes[i]
                return
            }
        }
    }

    function _setMapSource(provider, viewType) {
        mapProvider = provider
        mapViewType = viewType
        _chooseMapType(provider + " " + viewType)
        if (view === "newSet" && manager) {
            manager.saveSetting("lastMapType", provider + " " + viewType)
        }
    }

    function resetAction() {
        _confirmAction = null
        confirmText = qsTr("Confirm")
        if (manager) {
            manager.selectNone()
        }
        editing = false
        currentAction = OfflineMap.Action.None
    }

    function showList() {
        if (view === "detail") {
            _restoreMap()
        }
        view = "list"
        if (manager) {
            manager.resetAction()
        }
    }

    function placeArea() {
        var y = map.height / 2
        var left = map.toCoordinate(Qt.point(0, y), false)
        var right = map.toCoordinate(Qt.point(map.width, y), false)
        var width = left.isValid && right.isValid ? 0.33 * left.distanceTo(right) : 1000
        var height = map.width > 0 ? width * map.height / map.width : width
        areaSelector.place(map.center, width, height)
    }

    function showNewSet() {
        currentSelection = null
        view = "newSet"
        if (_flightMap) {
            mapProvider = _flightMap.mapProvider.rawValue
            mapViewType = _flightMap.mapType.rawValue
        }
        _chooseMapType(mapProvider + " " + mapViewType)
        // The zoom first: at a low zoom the map holds its centre away from the poles, so
        // a centre given before the zoom could land far south (or north) of the flight map's.
        if (Orvane.flightMapZoom > 0) {
            map.zoomLevel = Orvane.flightMapZoom
        }
        if (Orvane.flightMapPosition && Orvane.flightMapPosition.isValid) {
            map.center = Orvane.flightMapPosition
        }
        nameField.text = manager ? manager.getUniqueName() : ""
        placeArea()
        updateTileSet()
    }

    function showDetail(tileSet) {
        if (!tileSet || tileSet.deleting) {
            return
        }
        currentSelection = tileSet
        _savedCentre = map.center
        _savedZoom = map.zoomLevel
        _savedProvider = mapProvider
        _savedViewType = mapViewType
        view = "detail"
        if (tileSet.provider !== "" && tileSet.viewType !== "") {
            _chooseMapType(tileSet.provider + " " + tileSet.viewType)
        }
        if (!tileSet.defaultSet && tileSet.topLeft.isValid) {
            map.center = QtPositioning.shape && tileSet.topLeft.atDistanceAndAzimuth(
                             tileSet.topLeft.distanceTo(tileSet.bottomRight) / 2, tileSet.topLeft.azimuthTo(tileSet.bottomRight))
            map.fitViewportToGeoShape(QtPositioning.rectangle(tileSet.topLeft, tileSet.bottomRight), 20)
        }
    }

    function _restoreMap() {
        if (_savedCentre) {
            map.center = _savedCentre
            map.zoomLevel = _savedZoom
        }
        _chooseMapType(_savedProvider + " " + _savedViewType)
    }

    // Whether a set shows in the list, and why an entry cannot be used now.
    function listed(tileSet) {
        if (!tileSet || tileSet.defaultSet || tileSet.isElevation()) {
            return false
        }
        if (tileSet.deleting && currentAction === OfflineMap.Action.Deleting) {
            return false
        }
        if (!tileSet.isLocal && (currentAction === OfflineMap.Action.Uploading || currentAction === OfflineMap.Action.Exporting)) {
            return false
        }
        return true
    }

    function blockedNote(tileSet) {
        var exporting = currentAction === OfflineMap.Action.Uploading || currentAction === OfflineMap.Action.Exporting
        if (exporting && !tileSet.complete) {
            return qsTr("Action cannot be performed on incomplete tilesets")
        }
        if (exporting && tileSet.deleting) {
            return qsTr("Action cannot be performed on tilesets scheduled for deletion")
        }
        if (currentAction === OfflineMap.Action.Uploading && !tileSet.isSatellite()) {
            return qsTr("Action allows satellite tilesets only")
        }
        return ""
    }

    function startExport() {
        editing = true
        currentAction = OfflineMap.Action.Exporting
        confirmText = qsTr("Export")
        _confirmAction = function() { page._openInTiles(exportDialog) }
    }

    function startDelete() {
        editing = true
        currentAction = OfflineMap.Action.Deleting
        confirmText = qsTr("Delete")
        _confirmAction = function() {
            manager.deleteSelected()
            resetAction()
        }
    }

    function startUpload() {
        editing = true
        currentAction = OfflineMap.Action.Uploading
        confirmText = qsTr("Upload")
        _confirmAction = function() { uploadDialog.open() }
    }

    // Dotted IPv4: four numbers 0 to 255 without leading zeros.
    function isIpv4(text) {
        return /^((25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])\.){3}(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])$/.test(text)
    }

    // Seconds as "1 h 02 min", "3 min 05 s" or "42 s"; unknown below 0.
    function remainingText(seconds) {
        if (seconds < 0) {
            return qsTr("Estimating time remaining")
        }
        var h = Math.floor(seconds / 3600)
        var m = Math.floor((seconds % 3600) / 60)
        var s = seconds % 60
        var pad = function(n) { return n < 10 ? "0" + n : "" + n }
        if (h > 0) {
            return qsTr("%1 h %2 min remaining").arg(h).arg(pad(m))
        }
        if (m > 0) {
            return qsTr("%1 min %2 s remaining").arg(m).arg(pad(s))
        }
        return qsTr("%1 s remaining").arg(s)
    }

    function startImport() {
        currentAction = OfflineMap.Action.Importing
        manager.importAction = OrvMapEngineManager.ActionNone
        importPopup.open()
    }

    // The export target chosen in the save dialog: the format from its filter or suffix.
    function exportTo(fileUrl, filterName) {
        var path = String(fileUrl)
        var format = (filterName.indexOf("*.mbtiles") >= 0 || path.toLowerCase().endsWith(".mbtiles")) ? "MBTiles" : "OrvDatabase"
        var queued = manager.exportSets(fileUrl, format)
        if (queued) {
            exportPopup.open()
        }
        resetAction()
        return queued
    }

    Component.onCompleted: {
        if (manager) {
            manager.loadTileSets()
        }
        _chooseMapType(mapProvider + " " + mapViewType)
        _savedCentre = map.center
        _started = true
    }

    Connections {
        target: page.manager
        function onTileSetsChanged() { nameField.text = page.manager.getUniqueName() }
        function onErrorMessageChanged() { errorDialog.open() }
    }

    RowLayout {
        anchors.fill: parent
        anchors.margins: 8
        spacing: 8

        // ---- list, new-set dialog or details
        Item {
            Layout.preferredWidth: 460
            Layout.fillHeight: true

            ColumnLayout {
                id: listView
                objectName: "tileSetListView"
                anchors.fill: parent
                visible: page.view === "list"
                spacing: 6

                RowLayout {
                    objectName: "mapServiceStatus"
                    visible: page._vehicleUi
                    Label { text: qsTr("UAV Map Service:"); color: pal.text }
                    Label {
                        objectName: "mapServiceIcon"
                        text: page._appActive ? "\u2714" : "\u2718"
                        color: page._appActive ? "green" : "red"
                        font.bold: true
                    }
                    Label {
                        objectName: "mapServiceText"
                        text: page._appActive ? qsTr("Active") : qsTr("Not Active")
                        color: pal.text
                    }
                }

                RowLayout {
                    Layout.fillWidth: true
                    Label {
                        text: qsTr("Map Tilesets")
                        color: pal.text
                        font.pointSize: 14
                        Layout.fillWidth: true
                    }
                    Button { objectName: "refreshButton"; text: qsTr("Refresh"); onClicked: page.manager.loadTileSets() }
                    Button { objectName: "optionsButton"; text: qsTr("Options"); onClicked: optionsDialog.open() }
                }

                RowLayout {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    ListView {
                        id: tileSetList
                        objectName: "tileSetList"
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        clip: true
                        spacing: 4
                        model: page.manager ? page.manager.tileSets : null
                        delegate: Item {
                            id: entry
                            readonly property var tileSet: object
                            readonly property bool shown: page.listed(tileSet)
                            readonly property string note: shown ? page.blockedNote(tileSet) : ""
                            width: tileSetList.width
                            height: shown ? entryColumn.implicitHeight : 0
                            visible: shown
                            RowLayout {
                                id: entryRow
                                width: parent.width
                                ColumnLayout {
                                    id: entryColumn
                                    Layout.fillWidth: true
                                    RowLayout {
                                        Rectangle {
                                            objectName: "selectionCircle"
                                            visible: page.editing
                                            width: 18
                                            height: 18
                                            radius: 9
                                            border.color: pal.text
                                            color: entry.tileSet && entry.tileSet.selected ? pal.buttonHighlight : "transparent"
                                            MouseArea {
                                                anchors.fill: parent
                                                enabled: entry.note === ""
                                                onClicked: entry.tileSet.selected = !entry.tileSet.selected
                                            }
                                        }
                                        OfflineMapButton {
                                            Layout.fillWidth: true
                                            tileSet: entry.tileSet
                                            enabled: entry.note === ""
                                            onClicked: {
                                                if (page.editing) {
                                                    entry.tileSet.selected = !entry.tileSet.selected
                                                } else if (!entry.tileSet.processing && !entry.tileSet.deleting) {
                                                    page.showDetail(entry.tileSet)
                                                }
                                            }
                                        }
                                    }
                                    Label {
                                        visible: entry.note !== ""
                                        text: entry.note
                                        color: pal.warningText
                                    }
                                }
                            }
                        }
                    }
                    ColumnLayout {
                        objectName: "queueColumn"
                        visible: page.manager !== null && page.manager.queuedDownloads.length > 0
                        Layout.alignment: Qt.AlignTop
                        Label {
                            text: qsTr("Tilesets that overlap with\n in progress sets are queued")
                            color: pal.text
                        }
                        Repeater {
                            model: page.manager ? page.manager.queuedDownloads : []
                            delegate: RowLayout {
                                Label { text: modelData; color: pal.text }
                                Button {
                                    text: "\u2715"
                                    onClicked: page.manager.removeFromDownloadQueue(modelData)
                                }
                            }
                        }
                    }
                }

                Flow {
                    Layout.fillWidth: true
                    spacing: 6
                    Button {
                        objectName: "newSetButton"
                        text: qsTr("New Set")
                        visible: !page.editing
                        onClicked: page.showNewSet()
                    }
                    Button {
                        objectName: "importButton"
                        text: qsTr("Import")
                        visible: !page.editing && page._showImport
                        onClicked: page.startImport()
                    }
                    Button {
                        objectName: "exportButton"
                        text: qsTr("Export")
                        visible: !page.editing && page._showExport
                        onClicked: page.startExport()
                    }
                    Button {
                        objectName: "uploadButton"
                        text: qsTr("Upload")
                        visible: !page.editing && page._showExport && page._vehicleUi
                        enabled: page._appActive
                        onClicked: page.startUpload()
                    }
                    Button {
                        objectName: "deleteButton"
                        text: qsTr("Delete")
                        visible: !page.editing && page._showExport
                        onClicked: page.startDelete()
                    }
                    Button {
                        objectName: "cancelButton"
                        text: qsTr("Cancel")
                        visible: page.editing
                        onClicked: page.resetAction()
                    }
                    Button {
                        objectName: "confirmButton"
                        text: page.confirmText
                        visible: page.editing
                        enabled: page.manager !== null && page.manager.selectedCount > 0
                        onClicked: if (page._confirmAction) page._confirmAction()
                    }
                }
            }

            // ---- new set
            Rectangle {
                id: newSetDialog
                objectName: "addNewSetDialog"
                anchors.fill: parent
                visible: page.view === "newSet"
                color: pal.window
                onVisibleChanged: if (visible && page.manager) nameField.text = page.manager.getUniqueName()

                ColumnLayout {
                    anchors.fill: parent
                    spacing: 6
                    Label { text: qsTr("Add New Set"); color: pal.text; font.pointSize: 14 }
                    Label { text: qsTr("Name:"); color: pal.text }
                    TextField {
                        id: nameField
                        objectName: "newSetNameField"
                        Layout.fillWidth: true
                    }
                    Label {
                        objectName: "duplicateNameWarning"
                        visible: page.manager !== null && page.manager.findName(nameField.text)
                        text: qsTr("Duplicate name! Select a different name.")
                        color: pal.warningText
                    }
                    Label { text: qsTr("Map Provider:"); color: pal.text }
                    ComboBox {
                        id: providerCombo
                        objectName: "providerCombo"
                        Layout.fillWidth: true
                        model: page.manager ? page.manager.mapProviders : []
                        currentIndex: model.indexOf ? model.indexOf(page.mapProvider) : -1
                        onActivated: {
                            var provider = textAt(index)
                            var types = page.manager.viewTypes(provider)
                            page._setMapSource(provider, types.indexOf(page.mapViewType) >= 0 ? page.mapViewType : types[0])
                        }
                    }
                    Label { text: qsTr("View Type:"); color: pal.text }
                    ComboBox {
                        objectName: "viewTypeCombo"
                        Layout.fillWidth: true
                        model: page.manager ? page.manager.viewTypes(page.mapProvider) : []
                        currentIndex: model.indexOf ? model.indexOf(page.mapViewType) : -1
                        onActivated: page._setMapSource(page.mapProvider, textAt(index))
                    }
                    GroupBox {
                        Layout.fillWidth: true
                        title: altitudeSwitch.checked ? qsTr("Altitude Levels") : qsTr("Zoom Levels")
                        ColumnLayout {
                            anchors.fill: parent
                            Switch {
                                id: altitudeSwitch
                                objectName: "altitudeRangeSwitch"
                                text: qsTr("Altitude Range")
                                onCheckedChanged: {
                                    // Back to zooms: the sliders show the range the altitudes stored,
                                    // once they run over zooms again.
                                    if (!checked) {
                                        Qt.callLater(page._zoomSlidersFromSettings)
                                    }
                                    page.updateTileSet()
                                }
                            }
                            RowLayout {
                                Label { text: qsTr("Min"); color: pal.text }
                                Slider {
                                    id: minSlider
                                    objectName: "minSlider"
                                    Layout.fillWidth: true
                                    from: altitudeSwitch.checked ? page.minAltitude : page.minZoom
                                    to: altitudeSwitch.checked ? page.maxAltitude : page.maxZoom
                                    stepSize: altitudeSwitch.checked ? 50 : 1
                                    snapMode: Slider.SnapAlways
                                    // Starts from the setting, then is the operator's: a move stores
                                    // the zoom, which in altitude mode is no slider value.
                                    Component.onCompleted: value = page._offline ? page._offline.minZoomLevelDownload.rawValue : 13
                                    onMoved: page._sliderMoved(minSlider, maxSlider, true)
                                }
                                Label {
                                    text: Math.round(minSlider.value) + (altitudeSwitch.checked ? (page._feet ? " ft" : " m") : "")
                                    color: pal.text
                                }
                            }
                            RowLayout {
                                Label { text: qsTr("Max"); color: pal.text }
                                Slider {
                                    id: maxSlider
                                    objectName: "maxSlider"
                                    Layout.fillWidth: true
                                    from: minSlider.from
                                    to: minSlider.to
                                    stepSize: minSlider.stepSize
                                    snapMode: Slider.SnapAlways
                                    Component.onCompleted: value = page._offline ? page._offline.maxZoomLevelDownload.rawValue : 19
                                    onMoved: page._sliderMoved(maxSlider, minSlider, false)
                                }
                                Label {
                                    text: Math.round(maxSlider.value) + (altitudeSwitch.checked ? (page._feet ? " ft" : " m") : "")
                                    color: pal.text
                                }
                            }
                        }
                    }
                    GridLayout {
                        columns: 2
                        Label { text: qsTr("Tile Count:"); color: pal.text }
                        Label { objectName: "tileCountLabel"; text: page.manager ? page.manager.tileCountStr : ""; color: pal.text }
                        Label { text: qsTr("Est Size:"); color: pal.text }
                        Label { objectName: "tileSizeLabel"; text: page.manager ? page.manager.tileSizeStr : ""; color: pal.text }
                    }
                    Label {
                        objectName: "largeSetWarning"
                        visible: page.manager !== null && page._offline !== null
                                 && page.manager.tileCount > page._offline.maxTilesForDownload.rawValue
                        text: qsTr("Large tile set!\nMay take a long time to download.")
                        color: pal.warningText
                    }
                    RowLayout {
                        Button {
                            objectName: "downloadButton"
                            text: qsTr("Download")
                            enabled: nameField.text !== "" && !page.manager.findName(nameField.text)
                            onClicked: {
                                page.manager.startDownload(nameField.text, page.mapProvider, page.mapViewType)
                                page.showList()
                            }
                        }
                        Button { objectName: "newSetCancelButton"; text: qsTr("Cancel"); onClicked: page.showList() }
                        Button { text: qsTr("Center Rectangle"); onClicked: { page.placeArea(); page.updateTileSet() } }
                        Button {
                            text: qsTr("Show zoom previews")
                            visible: !page.showZoomPreviews
                            onClicked: page.showZoomPreviews = true
                        }
                    }
                    Item { Layout.fillHeight: true }
                }
            }

            MapTileSetInfo {
                objectName: "tileSetDetail"
                anchors.fill: parent
                visible: page.view === "detail"
                tileSet: page.currentSelection
                manager: page.manager
                onClosed: page.showList()
            }
        }

        // ---- the map of the new-set and detail views
        Map {
            id: map
            objectName: "offlineMapView"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: page.view !== "list"
            plugin: Plugin { name: "Orvane" }
            gesture.enabled: page.view === "newSet"
            copyrightsVisible: false
            onSupportedMapTypesChanged: page._chooseMapType(page.mapProvider + " " + page.mapViewType)

            Label {
                anchors.top: parent.top
                anchors.horizontalCenter: parent.horizontalCenter
                visible: page.view === "newSet"
                text: qsTr("Zoom: ") + map.zoomLevel.toFixed(1) + "x"
                color: "white"
                style: Text.Outline
            }

            MapItemView {
                model: page.manager ? page.manager.tileSets : null
                delegate: MapPolygon {
                    readonly property var tileSet: object
                    visible: tileSet && !tileSet.defaultSet && !tileSet.isElevation()
                    path: tileSet ? [ tileSet.topLeft, tileSet.topRight, tileSet.bottomRight, tileSet.bottomLeft ] : []
                    color: Qt.rgba(0, 0.4, 1, 0.08)
                    border.color: tileSet === page.currentSelection ? "blue" : Qt.rgba(0, 0.4, 1, 0.6)
                    border.width: tileSet === page.currentSelection ? 4 : 1
                }
            }
            MapItemView {
                model: page.manager ? page.manager.tileSets : null
                delegate: MapQuickItem {
                    readonly property var tileSet: object
                    visible: tileSet && !tileSet.defaultSet && !tileSet.isElevation()
                    coordinate: tileSet ? tileSet.topLeft : QtPositioning.coordinate()
                    sourceItem: Label { text: tileSet ? tileSet.name : ""; color: "white"; style: Text.Outline }
                }
            }

            // The missions the connected vehicles hold, not editable.
            VehiclePlanPaths { }

            OfflineMapAreaSelector {
                id: areaSelector
                map: map
                visible: page.view === "newSet"
                onChanged: page.updateTileSet()
            }

            // Two small maps at the two ends of the zoom range.
            Row {
                anchors.bottom: parent.bottom
                anchors.right: parent.right
                anchors.margins: 8
                spacing: 8
                visible: page.view === "newSet" && page.showZoomPreviews
                Repeater {
                    model: 2
                    delegate: Map {
                        width: map.width / 4
                        height: map.height / 4
                        plugin: map.plugin
                        activeMapType: map.activeMapType
                        gesture.enabled: false
                        copyrightsVisible: false
                        center: areaSelector.centre
                        zoomLevel: page.zoomRange()[index]
                        Label {
                            anchors.bottom: parent.bottom
                            text: altitudeSwitch.checked
                                  ? (index === 0 ? qsTr("Min alt: %1") : qsTr("Max alt: %1")).arg(index === 0 ? minSlider.value : maxSlider.value)
                                  : (index === 0 ? qsTr("Min Zoom: %1") : qsTr("Max Zoom: %1")).arg(index === 0 ? minSlider.value : maxSlider.value)
                            color: "white"
                            style: Text.Outline
                        }
                        MouseArea { anchors.fill: parent; onClicked: page.showZoomPreviews = false }
                    }
                }
            }
        }
    }

    function _zoomSlidersFromSettings() {
        if (_offline && !altitudeSwitch.checked) {
            minSlider.value = _offline.minZoomLevelDownload.rawValue
            maxSlider.value = _offline.maxZoomLevelDownload.rawValue
            updateTileSet()
        }
    }

    // Moving one slider past the other pushes the other along; each move is kept.
    function _sliderMoved(moved, other, isMin) {
        if (isMin && moved.value > other.value) {
            other.value = moved.value
        } else if (!isMin && moved.value < other.value) {
            other.value = moved.value
        }
        if (_offline) {
            var minValue = altitudeSwitch.checked ? altToZoom(maxSlider.value) : minSlider.value
            var maxValue = altitudeSwitch.checked ? altToZoom(minSlider.value) : maxSlider.value
            _offline.minZoomLevelDownload.rawValue = Math.round(minValue)
            _offline.maxZoomLevelDownload.rawValue = Math.round(maxValue)
        }
        updateTileSet()
    }

    // ---- dialogs and popups

    Dialog {
        id: errorDialog
        objectName: "errorDialog"
        title: qsTr("Error Message")
        modal: true
        anchors.centerIn: parent
        standardButtons: Dialog.Ok
        Label { text: page.manager ? page.manager.errorMessage : ""; wrapMode: Text.WordWrap }
    }

    Popup {
        id: importPopup
        objectName: "importPopup"
        modal: true
        anchors.centerIn: parent
        closePolicy: Popup.NoAutoClose
        readonly property int action: page.manager ? page.manager.importAction : 0
        ColumnLayout {
            Label {
                objectName: "importTitle"
                font.bold: true
                color: pal.text
                text: importPopup.action === OrvMapEngineManager.ActionNone ? qsTr("Tile Set Import")
                      : importPopup.action === OrvMapEngineManager.ActionImporting ? qsTr("Tile Set Import Progress")
                      : importPopup.action === OrvMapEngineManager.ActionDone ? qsTr("Tile Set Import Complete!")
                      : importPopup.action === OrvMapEngineManager.ActionError ? qsTr("Import Error")
                      : qsTr("Unknown State")
            }
            ProgressBar {
                visible: importPopup.action === OrvMapEngineManager.ActionImporting
                from: 0
                to: 100
                value: page.manager ? page.manager.actionProgress : 0
            }
            RadioButton {
                visible: importPopup.action === OrvMapEngineManager.ActionNone
                text: qsTr("Append to existing set")
                checked: page.manager && !page.manager.importReplace
                onClicked: page.manager.importReplace = false
            }
            RadioButton {
                visible: importPopup.action === OrvMapEngineManager.ActionNone && Qt.platform.os !== "android"
                text: qsTr("Replace existing set")
                checked: page.manager && page.manager.importReplace
                onClicked: page.manager.importReplace = true
            }
            RowLayout {
                Button {
                    text: qsTr("Import")
                    visible: importPopup.action === OrvMapEngineManager.ActionNone
                    onClicked: page._openInTiles(importFileDialog)
                }
                Button {
                    text: qsTr("Cancel")
                    visible: importPopup.action === OrvMapEngineManager.ActionNone
                    onClicked: { importPopup.close(); page.resetAction(); page.showList() }
                }
                Button {
                    text: qsTr("Close")
                    visible: importPopup.action === OrvMapEngineManager.ActionDone
                             || importPopup.action === OrvMapEngineManager.ActionError
                    onClicked: { importPopup.close(); page.resetAction(); page.showList() }
                }
            }
        }
    }

    Popup {
        id: exportPopup
        objectName: "exportPopup"
        modal: true
        anchors.centerIn: parent
        readonly property int action: page.manager ? page.manager.importAction : 0
        ColumnLayout {
            Label {
                objectName: "exportTitle"
                font.bold: true
                color: pal.text
                text: exportPopup.action === OrvMapEngineManager.ActionExporting ? qsTr("Tile Set Export Progress")
                      : exportPopup.action === OrvMapEngineManager.ActionDone ? qsTr("Tile Set Export Complete!")
                      : exportPopup.action === OrvMapEngineManager.ActionError ? qsTr("Export Error")
                      : qsTr("Unknown State")
            }
            ProgressBar {
                visible: exportPopup.action === OrvMapEngineManager.ActionExporting
                from: 0
                to: 100
                value: page.manager ? page.manager.actionProgress : 0
            }
            Button {
                text: qsTr("Close")
                visible: exportPopup.action !== OrvMapEngineManager.ActionExporting
                onClicked: { exportPopup.close(); page.showList() }
            }
        }
    }

    // The desktop's dialog is made by the first open and starts in the working folder; it
    // takes the folder only once it exists.
    function _openInTiles(dialog) {
        dialog.open()
        dialog.folder = page._app ? "file://" + page._app.mapTilesSavePath.rawValue : dialog.shortcuts.home
    }

    Dialogs.FileDialog {
        id: importFileDialog
        title: qsTr("Import tile set")
        selectExisting: true
        nameFilters: [ qsTr("Orv Tile Sets (*.orvtiledb)") ]
        onAccepted: {
            if (!page.manager.importSets(fileUrl)) {
                importPopup.close()
                page.showList()
            }
        }
    }

    Dialogs.FileDialog {
        id: exportDialog
        title: qsTr("Export Tileset")
        selectExisting: false
        nameFilters: [ qsTr("Orv Tile Sets (*.orvtiledb)"), qsTr("MBTiles (*.mbtiles)") ]
        defaultSuffix: "orvtiledb"
        onAccepted: page.exportTo(fileUrl, selectedNameFilter)
        onRejected: page.resetAction()
    }

    Dialog {
        id: optionsDialog
        objectName: "optionsDialog"
        // The page's colours: its labels are written in the palette's text colour.
        palette.window: pal.window
        palette.windowText: pal.text
        title: qsTr("Offline Maps Options")
        modal: true
        anchors.centerIn: parent
        standardButtons: Dialog.Save | Dialog.Cancel
        readonly property bool _addressValid: !page._vehicleUi || page.isIpv4(uploadAddressField.text)
        onAboutToShow: {
            diskField.text = page.manager ? page.manager.maxDiskCache : ""
            memoryField.text = page.manager ? page.manager.maxMemCache : ""
            uploadAddressField.text = page.manager ? page.manager.geoDataUploadIP : ""
        }
        // The dialog's buttons exist only once it is complete.
        function _enableSave() {
            const save = standardButton(Dialog.Save)
            if (save) {
                save.enabled = _addressValid
            }
        }
        on_AddressValidChanged: _enableSave()
        onOpened: _enableSave()
        onAccepted: {
            page.manager.maxDiskCache = parseInt(diskField.text)
            page.manager.maxMemCache = parseInt(memoryField.text)
            if (page._vehicleUi) {
                page.manager.setGeoDataUploadIp(uploadAddressField.text)
            }
        }
        ColumnLayout {
            Label { text: qsTr("Max Cache Disk Size (MB):"); color: pal.text }
            TextField {
                id: diskField
                objectName: "maxDiskCacheField"
                maximumLength: 6
                validator: IntValidator { bottom: 1; top: 262144 }
            }
            Label { text: qsTr("Max Cache Memory Size (MB):"); color: pal.text }
            TextField {
                id: memoryField
                objectName: "maxMemCacheField"
                maximumLength: 4
                validator: IntValidator { bottom: 1; top: 1024 }
            }
            Label { text: qsTr("Memory cache changes require a restart to take effect."); color: pal.text }
            ColumnLayout {
                visible: page._app !== null && page._app.mapboxToken.visible
                Label { text: qsTr("Mapbox Access Token"); color: pal.text }
                TextField {
                    objectName: "mapboxTokenField"
                    maximumLength: 256
                    // A secret: shown masked.
                    echoMode: TextInput.Password
                    text: page._app ? page._app.mapboxToken.rawValue : ""
                    onEditingFinished: page._app.mapboxToken.rawValue = text
                }
                Label { text: qsTr("To enable Mapbox maps, enter your access token."); color: pal.text }
            }
            ColumnLayout {
                visible: page._vehicleUi
                Label { text: qsTr("UAV Map Service IP address"); color: pal.text }
                TextField {
                    id: uploadAddressField
                    objectName: "uploadAddressField"
                    maximumLength: 15
                }
                Label {
                    objectName: "uploadAddressWarning"
                    visible: !optionsDialog._addressValid
                    text: qsTr("Must be a valid ipv4 Address")
                    color: pal.warningText
                }
            }
            Button {
                text: qsTr("Clear GCS map data")
                onClicked: clearDialog.open()
            }
            Button {
                objectName: "clearVehicleButton"
                visible: page._vehicleUi
                enabled: page._appActive
                text: qsTr("Clear Vehicle map data")
                onClicked: clearVehicleDialog.open()
            }
        }
    }

    Dialog {
        id: clearVehicleDialog
        objectName: "clearVehicleDialog"
        // The page's colours: its labels are written in the palette's text colour.
        palette.window: pal.window
        palette.windowText: pal.text
        title: qsTr("Confirm clearing Vehicle map data")
        modal: true
        anchors.centerIn: parent
        standardButtons: Dialog.Yes | Dialog.No
        Label { text: qsTr("Are you sure you want to delete all map data from the vehicle?"); wrapMode: Text.WordWrap }
        onAccepted: {
            page.manager.deleteAllVehicleTileSets()
            deletePopup.open()
        }
    }

    Popup {
        id: deletePopup
        objectName: "deletePopup"
        modal: true
        anchors.centerIn: parent
        closePolicy: Popup.NoAutoClose
        width: 400
        padding: 16
        background: PopupBackground { border.color: pal.text; radius: 4 }
        readonly property int action: page.manager ? page.manager.importAction : 0
        ColumnLayout {
            width: parent.width
            Label {
                objectName: "deleteTitle"
                font.bold: true
                color: pal.text
                text: deletePopup.action === OrvMapEngineManager.ActionDeleting ? qsTr("Deleting tiles")
                      : deletePopup.action === OrvMapEngineManager.ActionDone ? qsTr("Deleted!")
                      : deletePopup.action === OrvMapEngineManager.ActionError ? qsTr("Deletion Error")
                      : qsTr("Unknown State")
            }
            BusyIndicator { visible: deletePopup.action === OrvMapEngineManager.ActionDeleting; running: visible }
            Button {
                text: qsTr("Close")
                visible: deletePopup.action !== OrvMapEngineManager.ActionDeleting
                onClicked: { deletePopup.close(); page.manager.resetAction() }
            }
        }
    }

    Dialog {
        id: uploadDialog
        objectName: "uploadDialog"
        // The page's colours: its labels are written in the palette's text colour.
        palette.window: pal.window
        palette.windowText: pal.text
        title: qsTr("Upload Tilesets")
        modal: true
        anchors.centerIn: parent
        standardButtons: Dialog.Ok | Dialog.Cancel
        Label {
            text: qsTr("Tile sets will be uploaded individually in series") + "\n"
                  + qsTr("Ensure the GCS is directly connected to the Vehicle over USB.")
            wrapMode: Text.WordWrap
        }
        onAccepted: {
            page.manager.uploadToVehicle()
            page.resetAction()
            uploadPopup.open()
        }
        onRejected: page.resetAction()
    }

    Popup {
        id: uploadPopup
        objectName: "uploadPopup"
        modal: true
        anchors.centerIn: parent
        closePolicy: Popup.NoAutoClose
        width: 400
        padding: 16
        background: PopupBackground { border.color: pal.text; radius: 4 }
        readonly property int action: page.manager ? page.manager.importAction : 0
        readonly property bool inProgress: action === OrvMapEngineManager.ActionExporting
                                           || action === OrvMapEngineManager.ActionUploading
        // Closing a running upload stops it.
        onClosed: {
            if (inProgress) {
                page.manager.cancelUpload()
            }
        }
        ColumnLayout {
            width: parent.width
            Label {
                objectName: "uploadTitle"
                font.bold: true
                color: pal.text
                text: uploadPopup.action === OrvMapEngineManager.ActionExporting ? qsTr("Converting into upload format")
                      : uploadPopup.action === OrvMapEngineManager.ActionUploading ? qsTr("Uploading to vehicle")
                      : uploadPopup.action === OrvMapEngineManager.ActionDone ? qsTr("Uploaded!")
                      : uploadPopup.action === OrvMapEngineManager.ActionError ? qsTr("Upload Error")
                      : uploadPopup.action === OrvMapEngineManager.ActionCancelled ? qsTr("Upload Cancelled")
                      : qsTr("Unknown State")
            }
            ProgressBar {
                objectName: "uploadProgress"
                Layout.fillWidth: true
                visible: uploadPopup.inProgress
                from: 0
                to: 100
                value: page.manager ? page.manager.actionProgress : 0
            }
            Label {
                objectName: "uploadPercent"
                visible: uploadPopup.inProgress
                color: pal.text
                text: (page.manager ? page.manager.actionProgress : 0) + "%"
            }
            Label {
                objectName: "uploadRemaining"
                visible: uploadPopup.inProgress
                color: pal.text
                text: page.remainingText(page.manager ? page.manager.estimatedRemainingTime : -1)
            }
            RowLayout {
                Button {
                    objectName: "uploadCancelButton"
                    text: qsTr("Cancel")
                    visible: uploadPopup.inProgress
                    onClicked: cancelUploadDialog.open()
                }
                Button {
                    objectName: "uploadCloseButton"
                    text: qsTr("Close")
                    visible: !uploadPopup.inProgress
                    onClicked: { uploadPopup.close(); page.manager.resetAction() }
                }
            }
        }
    }

    Dialog {
        id: cancelUploadDialog
        objectName: "cancelUploadDialog"
        // The page's colours: its labels are written in the palette's text colour.
        palette.window: pal.window
        palette.windowText: pal.text
        title: qsTr("Cancel Upload")
        modal: true
        anchors.centerIn: parent
        standardButtons: Dialog.Yes | Dialog.No
        Label { text: qsTr("Are you sure you want to cancel uploading?") }
        onAccepted: page.manager.cancelUpload()
    }

    Dialog {
        id: clearDialog
        title: qsTr("Confirm clearing GCS map data")
        modal: true
        anchors.centerIn: parent
        standardButtons: Dialog.Yes | Dialog.No
        Label {
            text: qsTr("Are you sure you want to delete all map data from the ground control station? This includes self created tilesets.")
            wrapMode: Text.WordWrap
        }
        onAccepted: page.manager.deleteAllLocalTileSets()
    }
}
