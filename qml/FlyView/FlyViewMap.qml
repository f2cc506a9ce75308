import QtQuick 2.15
import QtQuick.Controls 2.15
import QtLocation 5.15
import QtPositioning 5.15

import Orvane 1.0
import Orvane.Controls 1.0
import Orvane.FlightMap 1.0
import Orvane.Palette 1.0
import Orvane.Vehicle 1.0
import CustomQuickInterface 1.0
import Orvane.ScreenToolsController 1.0
import Orvane.ShapeFileHelper 1.0
import QtGraphicalEffects 1.15
import GuidedActions 1.0
import GuidedActions.Actions 1.0 as Actions
import GuidedActions.Terrain 1.0 as Terrain
import QtQuick.Window 2.15

import "qrc:/qml/FlightMap"
import "qrc:/qml/Specific"
import "qrc:/qml/Orvane/FlightDisplay"

// The fly view's map: tiles of the chosen provider through the program's map plugin,
// the vehicle at its position and heading, its trail while it flies, its home, and
// the vehicle's position in the user's coordinate units; its scale, zoom and
// centre-on-vehicle controls and the notice while it has no network; the gimbal's region of interest
// (picked by a click on the map), the ground the current camera sees and the centre of
// its view. Under them, what the vehicle holds of its plan: the mission's path and
// items with the one it flies now (or, while the vehicle flies a guided flight task, that
// task's point as the active item), the geofence and the rally points; and the mission
// time left while the mission timer runs. And the assets pictures are grouped under, and
// the icons other services show on the map. And the measuring tools: pins dropped by
// clicks for an area with its edge lengths, or in pairs for distances. And the guided
// actions: what each vehicle reports it flies (go-to target, orbit, figure eight, point
// of interest, land approaches), a click on which starts a new action, and the action
// being set up on the active vehicle with its handles and terrain check; a tap on the
// map gives that action its point.
Map {
    id: map
    objectName: "flyViewMap"

    property var vehicle: null
    // The fly view's plan of the vehicle's mission (its mission controller); may be null.
    property var missionController: null
    // Pictures grouped per asset: its assets are pinned on the map while its layer is shown.
    property var groupPictures: null
    // Follows the vehicle until the user moves the map; a click on the vehicle's
    // position readout brings it back.
    property bool followVehicle: true
    // While set, the next click on the map points the vehicle's gimbal there.
    property bool roiPicking: false
    // Measuring on the map: "area" or "distance" while clicks drop pins, "" otherwise;
    // the tools are made when the operator first opens them.
    property string measureMode: ""
    property var measureTools: null
    // The boat strip's latitude/longitude and bearing clicks, switched by its button.
    property bool boatMeasureClicks: false
    // Whether the map is the fly view's main view (not the small one beside the video).
    property bool mapIsMainView: true
    /// The room the small video takes at the bottom of the left edge.
    property real controlsBottomInset: 0
    /// How far down from the map's top its own notices reach when they show (the room
    /// kept for them whether they show or not).
    readonly property real topNoticeRoom: mapControls.topNoticeRoom
    /// How far up from the map's bottom its position readout reaches at the right.
    readonly property real readoutRoom: readout.visible ? readout.height + readout.anchors.bottomMargin : 0
    /// The room the view's panels take along the top at the left and at the right, which
    /// the map's notices keep clear of.
    property real noticeLeftInset: 0
    property real noticeRightInset: 0

    readonly property var _gimbal: vehicle ? vehicle.gimbalManager : null
    // The current camera's footprint, while the camera manager computes one.
    readonly property var _projection: vehicle && vehicle.dynamicCameras && vehicle.dynamicCameras.cameraProjection
                                       ? vehicle.dynamicCameras.cameraProjection : null
    readonly property var _footprint: _projection ? _projection.projectionPolygon : []
    readonly property bool _footprintShown: _footprint.length === 4

    // Mobile devices redraw the footprint less often.
    on_ProjectionChanged: {
        if (_projection && ScreenToolsController.isMobile) {
            _projection.setMinUpdateInterval(100)
        }
    }

    readonly property var _flightMapSettings: Orvane.settingsManager ? Orvane.settingsManager.flightMapSettings : null
    readonly property var _unitsSettings: Orvane.settingsManager ? Orvane.settingsManager.unitsSettings : null
    readonly property string mapTypeName: _flightMapSettings
                                          ? _flightMapSettings.mapProvider.rawValue + " " + _flightMapSettings.mapType.rawValue
                                          : ""
    readonly property bool vehicleValid: vehicle !== null && vehicle !== undefined && vehicle.coordinate.isValid
    // The fly-view setting: the map stays on the vehicle even after the user moved it.
    readonly property bool keepCenteredOnVehicle: Orvane.settingsManager && Orvane.settingsManager.flyViewSettings
                                                  && Orvane.settingsManager.flyViewSettings.keepMapCenteredOnVehicle.rawValue === true
    readonly property bool showMgrs: _unitsSettings !== null && _unitsSettings.coordinateUnits.rawValue === 1

    plugin: Plugin { name: "Orvane" }
    gesture.enabled: true
    copyrightsVisible: false

    function _chooseMapType() {
        for (var i = 0; i < supportedMapTypes.length; i++) {
            if (supportedMapTypes[i].name === mapTypeName) {
                activeMapType = supportedMapTypes[i]
                return
            }
        }
    }

    onMapTypeNameChanged: _chooseMapType()
    onSupportedMapTypesChanged: _chooseMapType()
    // Starts where the map was left; afterwards the map's own centre and zoom are kept
    // for the next start and for new offline areas.
    property bool _started: false
    Component.onCompleted: {
        zoomLevel = Orvane.flightMapZoom > 2 ? Orvane.flightMapZoom : 17
        center = Orvane.flightMapPosition
        _started = true
        // The zoom chosen here is the flight map's from now on, also where none was kept.
        Orvane.flightMapZoom = zoomLevel
        _chooseMapType()
    }

    onCenterChanged: {
        if (_started) Orvane.flightMapPosition = center
        _zoneViewChanged()
    }
    onZoomLevelChanged: {
        if (_started) Orvane.flightMapZoom = zoomLevel
        _zoneViewChanged()
        // A pixel is another distance now.
        _vehicleMoved()
    }

    Connections {
        target: map.gesture
        function onPanStarted() { map.followVehicle = false }
        function onFlickStarted() { map.followVehicle = false }
    }

    // Where the map shows the vehicle: its marker, and the centre while the map follows it.
    // A vehicle standing still reports a position that wanders by centimetres; the marker
    // and the centre move on once the position is a whole pixel away from where they show
    // it, so the map is not redrawn for moves nobody could see.
    property var shownVehicleCoordinate: QtPositioning.coordinate()

    function _recenter() {
        if ((followVehicle || keepCenteredOnVehicle) && vehicleValid) {
            center = shownVehicleCoordinate
        }
    }

    // The vehicle shown where it is now, and the map on it while it follows.
    function _showVehicle() {
        // A copy: the vehicle's own coordinate would follow every reading.
        const now = vehicleValid && vehicle ? vehicle.coordinate : null
        shownVehicleCoordinate = now ? QtPositioning.coordinate(now.latitude, now.longitude, now.altitude) : QtPositioning.coordinate()
        _recenter()
    }

    function _vehicleMoved() {
        if (!vehicleValid || !shownVehicleCoordinate.isValid) {
            _showVehicle()
            return
        }
        const now = fromCoordinate(vehicle.coordinate, false)
        const shown = fromCoordinate(shownVehicleCoordinate, false)
        // Not comparable (no size yet, say): shown as it is.
        if (!(Math.hypot(now.x - shown.x, now.y - shown.y) < 1)) {
            _showVehicle()
        }
    }

    // Back on the vehicle, and following it again.
    function centerOnVehicle() {
        followVehicle = true
        _showVehicle()
    }

    // The home land approaches the active vehicle reports (or that were just sent to it),
    // which the centre-map panel offers.
    readonly property var _landApproaches: _telemetry ? _telemetry.landApproaches : null
    readonly property var landApproachesCoordinate: _landApproaches && _landApproaches.coordinate
                                                    && _landApproaches.coordinate.isValid
                                                    ? _landApproaches.coordinate : QtPositioning.coordinate()
    // The map on a point, no longer following the vehicle. The fly-view setting that keeps
    // the map on the vehicle leaves it there: the centre-map panel offers no other point then.
    function centerOn(coordinate) {
        if (!coordinate || !coordinate.isValid || keepCenteredOnVehicle) {
            return
        }
        followVehicle = false
        center = QtPositioning.coordinate(coordinate.latitude, coordinate.longitude)
    }

    onVehicleValidChanged: _showVehicle()
    onFollowVehicleChanged: _showVehicle()
    onKeepCenteredOnVehicleChanged: _showVehicle()

    Connections {
        target: map.vehicle
        ignoreUnknownSignals: true
        function onCoordinateChanged() { map._vehicleMoved() }
    }

    // The custom imagery over the base map, while the overlay is switched on.
    CustomMapOverlay {
        baseMap: map
    }

    // The sea marks over the OpenSeaMap base map, under everything the map shows.
    SeaMarksMap {
        baseMap: map
    }

    // ---- the vehicle's plan, as the vehicle holds it
    VehiclePlanLayers {
        id: plan
        objectName: "planLayers"
        vehicle: map.vehicle ? map.vehicle : null
        // The markers carry the numbers the plan gives the items, a pattern's once.
        missionController: map.missionController
    }

    // Geofence: the areas the vehicle must stay in drawn in green, those it must keep
    // out of in red.
    readonly property color _inclusionColor: "#2e7d32"
    readonly property color _exclusionColor: "#c62828"

    MapItemView {
        objectName: "fencePolygons"
        // The view holds its delegates: its own z orders them among the map's items.
        z: 3
        model: plan.fencePolygons
        delegate: MapPolygon {
            objectName: "fencePolygon_" + index
            readonly property bool inclusion: modelData.inclusion
            path: modelData.path
            z: 3
            color: Qt.rgba(border.color.r, border.color.g, border.color.b, 0.15)
            border.color: inclusion ? map._inclusionColor : map._exclusionColor
            border.width: 3
        }
    }

    MapItemView {
        objectName: "fenceCircles"
        z: 3
        model: plan.fenceCircles
        delegate: MapCircle {
            objectName: "fenceCircle_" + index
            readonly property bool inclusion: modelData.inclusion
            center: modelData.center
            radius: modelData.radius
            z: 3
            color: Qt.rgba(border.color.r, border.color.g, border.color.b, 0.15)
            border.color: inclusion ? map._inclusionColor : map._exclusionColor
            border.width: 3
        }
    }

    MapQuickItem {
        objectName: "breachReturnMarker"
        visible: plan.breachReturnPoint.isValid
        coordinate: plan.breachReturnPoint
        anchorPoint.x: sourceItem.width / 2
        anchorPoint.y: sourceItem.height / 2
        z: 4
        sourceItem: Rectangle {
            width: 20
            height: 20
            radius: 4
            color: map._inclusionColor
            border.color: "white"
            border.width: 2
            Text {
                anchors.centerIn: parent
                text: "B"
                color: "white"
                font.bold: true
            }
        }
    }

    // Rally points: where the vehicle may go instead of home.
    MapItemView {
        objectName: "rallyPoints"
        z: 6
        model: plan.rallyPoints
        delegate: MapQuickItem {
            objectName: "rallyPointMarker_" + index
            coordinate: modelData
            anchorPoint.x: sourceItem.width / 2
            anchorPoint.y: sourceItem.height / 2
            z: 6
            sourceItem: Rectangle {
                width: 22
                height: 22
                radius: 3
                color: "#6a1b9a"
                border.color: "white"
                border.width: 2
                Text {
                    anchors.centerIn: parent
                    text: "R"
                    color: "white"
                    font.bold: true
                }
            }
        }
    }

    // Mission: the flight path through the positional items, one numbered marker per
    // item, and a ring round the item the vehicle flies to now (unless a flight task of
    // its own is the active item, below).
    MapPolyline {
        objectName: "missionPath"
        path: plan.missionPath
        line.width: 3
        line.color: "#f9a825"
        z: 5
    }

    // The missions the other vehicles hold: their flight paths only, not editable.
    VehiclePlanPaths {
        leftOut: map.vehicle
        z: 5
    }

    MapItemView {
        objectName: "missionItems"
        z: 7
        model: plan.missionItems
        delegate: MissionItemMapMarker {
            objectName: "missionItemMarker_" + modelData.sequence
            current: modelData.sequence === plan.currentSequence
            label: modelData.label
            coordinate: modelData.coordinate
            z: 7
        }
    }

    MapQuickItem {
        objectName: "currentMissionItemMarker"
        visible: plan.currentCoordinate.isValid && !map.flightTaskActive
        coordinate: plan.currentCoordinate
        anchorPoint.x: sourceItem.width / 2
        anchorPoint.y: sourceItem.height / 2
        z: 8
        sourceItem: Rectangle {
            width: 34
            height: 34
            radius: 17
            color: "transparent"
            border.color: "#f9a825"
            border.width: 3
        }
    }

    // ---- the active item while the vehicle flies a flight task of its own (a go-to, orbit,
    // figure eight or take-off, commanded by this station or reported by the vehicle): a
    // ring round the task's point, in place of the mission item's. While the task can be
    // changed (the vehicle loiters on it), a click on the ring starts a new action of its
    // kind, as a click on the task's label does.
    readonly property var _telemetry: guidedActions ? guidedActions.telemetry : null
    readonly property bool flightTaskActive: _telemetry !== null && _telemetry.isTelemetryAction === true
    // The task's typed record, which knows whether the task can be changed now.
    readonly property var _flightTask: !flightTaskActive ? null
                                       : _telemetry.goTo ? _telemetry.goTo
                                       : _telemetry.orbit ? _telemetry.orbit
                                       : _telemetry.figureEight ? _telemetry.figureEight
                                       : _telemetry.vtolTakeoff
    readonly property bool flightTaskInteractive: _flightTask !== null && _flightTask !== undefined && _flightTask.interactive === true

    function _startFromFlightTask() {
        if (!_guided || !_telemetry) {
            return
        }
        switch (_telemetry.flightTaskId) {
        case GuidedAction.GoTo:
            _guided.initializeAction(GuidedAction.GoTo)
            break
        case GuidedAction.Orbit:
        case GuidedAction.VtolTakeoff:
            _guided.initializeCascade(Cascade.OrbitAndPoi)
            break
        case GuidedAction.FigureEight:
            _guided.initializeAction(GuidedAction.FigureEight)
            break
        }
    }

    MapQuickItem {
        id: activeFlightTask
        objectName: "activeFlightTaskMarker"
        readonly property bool interactive: map.flightTaskInteractive
        readonly property bool clickable: interactive && map.mapIsMainView && map._guidedController !== null
                                          && map._guidedController.initFromMapItemEnabled && !map._following
        visible: map.flightTaskActive && coordinate.isValid
        coordinate: map.flightTaskActive ? map._telemetry.coordinate : QtPositioning.coordinate()
        anchorPoint.x: sourceItem.width / 2
        anchorPoint.y: sourceItem.height / 2
        z: 8
        sourceItem: Rectangle {
            width: 56
            height: 56
            radius: 28
            color: "transparent"
            border.color: activeFlightTaskPalette.mapVehicleTelemetry
            border.width: 3
            // Fainter while the task cannot be changed.
            opacity: activeFlightTask.interactive ? 1 : 0.6
            OrvPalette { id: activeFlightTaskPalette }
            MouseArea {
                objectName: "activeFlightTaskArea"
                anchors.fill: parent
                enabled: activeFlightTask.clickable
                visible: enabled
                onClicked: map._startFromFlightTask()
            }
        }
    }

    // ---- mission time left while the vehicle flies its mission, above the position
    Rectangle {
        objectName: "missionTimer"
        visible: plan.missionTimerActive
        anchors.right: parent.right
        anchors.bottom: readout.visible ? readout.top : parent.bottom
        anchors.margins: 8
        width: missionTimerText.implicitWidth + 16
        height: missionTimerText.implicitHeight + 8
        radius: 4
        color: "#b0000000"
        z: 20
        Text {
            id: missionTimerText
            objectName: "missionTimerText"
            anchors.centerIn: parent
            color: "white"
            text: qsTr("Mission time left %1").arg(plan.remainingMissionTimeText)
        }
    }

    // ---- MGRS grid while the user's coordinates are MGRS
    Loader {
        id: gridLoader
        active: map.showMgrs
        source: "qrc:/qml/MapGrid.qml"
        onLoaded: item.map = map
    }

    // ---- the ground the current camera sees: its four corners, and the near edge's
    // corners joined to the vehicle
    MapPolygon {
        objectName: "cameraFootprint"
        visible: map._footprintShown
        path: map._footprint
        color: Qt.rgba(1, 1, 1, 0.3)
        border.color: "white"
        border.width: 2
        z: 9
    }

    // The first and the last corner are the near edge's.
    MapPolyline {
        objectName: "cameraFootprintEdge0"
        visible: map._footprintShown
        line.width: 2
        line.color: "white"
        z: 9
        path: map._footprintShown ? [map._projection.vehicleCoordinate, map._footprint[0]] : []
    }
    MapPolyline {
        objectName: "cameraFootprintEdge3"
        visible: map._footprintShown
        line.width: 2
        line.color: "white"
        z: 9
        path: map._footprintShown ? [map._projection.vehicleCoordinate, map._footprint[3]] : []
    }

    // ---- trail: the vehicle's trajectory points, the last one moving with it
    MapPolyline {
        id: trail
        objectName: "vehicleTrail"
        line.width: 3
        line.color: "#be781c"
        z: 10
        visible: map.vehicle !== null && map.vehicle !== undefined

        function reload() {
            path = map.vehicle && map.vehicle.trajectoryPoints ? map.vehicle.trajectoryPoints.list() : []
        }
    }

    Connections {
        target: map.vehicle ? map.vehicle.trajectoryPoints : null
        function onPointAdded(coordinate) { trail.addCoordinate(coordinate) }
        function onUpdateLastPoint(coordinate) {
            if (trail.pathLength() > 0) {
                trail.replaceCoordinate(trail.pathLength() - 1, coordinate)
            } else {
                trail.addCoordinate(coordinate)
            }
        }
        function onPointsCleared() { trail.path = [] }
        function onPointsUpdated() { trail.reload() }
    }

    onVehicleChanged: {
        trail.reload()
        _showVehicle()
    }

    // ---- home: a click on it moves the vehicle's home, where the fly-view settings offer
    // that and the vehicle's position has its global origin, while the action being set
    // up (if any) leaves the map's items free to start another
    readonly property bool homeMarkerStartsHomePosition: _guidedController !== null
                                                         && _guidedController.initFromMapItemEnabled
                                                         && vehicle !== null && vehicle !== undefined
                                                         && vehicle.isGpsGlobalOriginSet
                                                         && Orvane.settingsManager !== null
                                                         && Orvane.settingsManager.flyViewSettings.vehicleHomePositionFeature.rawValue === true
    MapQuickItem {
        objectName: "homeMarker"
        visible: map.vehicle !== null && map.vehicle !== undefined && map.vehicle.homePositionValid
        coordinate: visible ? map.vehicle.homePosition : QtPositioning.coordinate()
        anchorPoint.x: sourceItem.width / 2
        anchorPoint.y: sourceItem.height / 2
        z: 11
        sourceItem: Rectangle {
            width: 22
            height: 22
            radius: 11
            color: "#2e7d32"
            border.color: "white"
            border.width: 2
            Text {
                anchors.centerIn: parent
                text: "H"
                color: "white"
                font.bold: true
            }
            MouseArea {
                objectName: "homeMarkerArea"
                anchors.fill: parent
                enabled: map.homeMarkerStartsHomePosition
                visible: enabled
                onClicked: map._guided.initializeAction(GuidedAction.HomePosition)
            }
        }
    }

    // ---- the vehicle's raw, unfused positions, while the fly-view setting asks for them:
    // its GPS receiver's own fix and the auxiliary global position it was sent, each with
    // the firmware's icon turned to the vehicle's heading
    readonly property bool showRawPositions: Orvane.settingsManager !== null && Orvane.settingsManager.flyViewSettings
                                             && Orvane.settingsManager.flyViewSettings.visualiseFusionRawPositions.rawValue === true
    readonly property var _activeGps: vehicle ? vehicle.gps : null
    // The marker knows nothing of the map: the instances bind what it shows.
    component RawPositionMarker: MapQuickItem {
        id: rawMarker
        property string icon: ""
        property real turn: 0
        anchorPoint.x: sourceItem.width / 2
        anchorPoint.y: sourceItem.height / 2
        z: 11
        sourceItem: Image {
            width: 30
            height: 30
            sourceSize.width: 30
            sourceSize.height: 30
            source: rawMarker.icon !== "" ? "qrc:" + rawMarker.icon : ""
            rotation: rawMarker.turn
        }
    }
    RawPositionMarker {
        objectName: "rawGpsMarker"
        // Bound only while shown: a map item that moves or turns asks the window for a frame
        // even while it is hidden.
        coordinate: map.showRawPositions && map._activeGps ? map._activeGps.rawGpsCoord : QtPositioning.coordinate()
        icon: map.vehicle ? map.vehicle.vehicleImageRawGPS : ""
        visible: map.showRawPositions && coordinate.isValid && icon !== ""
        turn: map.showRawPositions ? vehicleItem.heading - map.bearing : 0
    }
    RawPositionMarker {
        objectName: "rawAgpMarker"
        coordinate: map.showRawPositions && map.vehicle ? map.vehicle.rawAgpCoord : QtPositioning.coordinate()
        icon: map.vehicle ? map.vehicle.vehicleImageAGP : ""
        visible: map.showRawPositions && coordinate.isValid && icon !== ""
        turn: map.showRawPositions ? vehicleItem.heading - map.bearing : 0
    }

    // ---- the ground station: the paired radio's own fix while mobile operations are on
    // and the radio has one, else the station's own position; an arrow its way while the
    // position source tells one, a plain mark without
    readonly property var _stationPositions: Orvane.orvPositionManger !== undefined ? Orvane.orvPositionManger : null
    readonly property var _radios: Orvane.connectionManager ? Orvane.connectionManager : null
    readonly property bool _mobileOperations: Orvane.settingsManager !== null && Orvane.settingsManager.flyViewSettings
                                              && Orvane.settingsManager.flyViewSettings.mobileOperationsEnabled.rawValue === true
    readonly property var stationCoordinate: _mobileOperations && _radios && _radios.radioCoordinateValid
                                             ? _radios.radioCoordinate
                                             : _stationPositions ? _stationPositions.gcsPosition : QtPositioning.coordinate()
    readonly property real stationHeading: _stationPositions ? _stationPositions.gcsHeading : NaN
    MapQuickItem {
        objectName: "stationMarker"
        visible: map.stationCoordinate.isValid
        coordinate: map.stationCoordinate
        anchorPoint.x: sourceItem.width / 2
        anchorPoint.y: sourceItem.height / 2
        z: 11
        sourceItem: Item {
            width: 28
            height: 28
            Rectangle {
                anchors.centerIn: parent
                width: 16
                height: 16
                radius: 8
                color: "#1565c0"
                border.color: "white"
                border.width: 2
            }
            Canvas {
                objectName: "stationHeadingArrow"
                anchors.fill: parent
                visible: !isNaN(map.stationHeading)
                rotation: isNaN(map.stationHeading) ? 0 : map.stationHeading - map.bearing
                onPaint: {
                    var ctx = getContext("2d")
                    ctx.reset()
                    ctx.beginPath()
                    ctx.moveTo(width / 2, 0)
                    ctx.lineTo(width / 2 + 6, 7)
                    ctx.lineTo(width / 2 - 6, 7)
                    ctx.closePath()
                    ctx.fillStyle = "#1565c0"
                    ctx.strokeStyle = "white"
                    ctx.lineWidth = 1.5
                    ctx.fill()
                    ctx.stroke()
                }
            }
        }
    }

    // ---- the vehicle
    MapQuickItem {
        id: vehicleItem
        objectName: "vehicleMarker"
        visible: map.vehicleValid
        coordinate: map.vehicleValid ? map.shownVehicleCoordinate : QtPositioning.coordinate()
        anchorPoint.x: sourceItem.width / 2
        anchorPoint.y: sourceItem.height / 2
        z: 12
        // The heading the compass shows, from the same batch of the vehicle's compass
        // adapter: a turn moves the icon and the compass's card in one frame.
        readonly property var _compass: map.vehicle ? map.vehicle.compassUiAdapter : null
        readonly property real heading: _compass ? (isNaN(_compass.heading) ? 0 : _compass.heading)
                                                 : map.vehicle && !isNaN(map.vehicle.heading.value) ? map.vehicle.heading.value : 0
        // The map item scales its source about the top-left corner; the icon turns
        // about its own centre inside it.
        sourceItem: Item {
            width: 36
            height: 36
            Canvas {
                objectName: "vehicleIcon"
                anchors.fill: parent
                rotation: vehicleItem.heading - map.bearing
                onPaint: {
                    var ctx = getContext("2d")
                    ctx.reset()
                    ctx.beginPath()
                    ctx.moveTo(width / 2, 2)
                    ctx.lineTo(width - 6, height - 4)
                    ctx.lineTo(width / 2, height - 12)
                    ctx.lineTo(6, height - 4)
                    ctx.closePath()
                    ctx.fillStyle = "#d32f2f"
                    ctx.strokeStyle = "white"
                    ctx.lineWidth = 2
                    ctx.fill()
                    ctx.stroke()
                }
            }
        }
    }

    // ---- position readout in the user's coordinate units, with the terrain height under
    // the vehicle once known; bottom right, clear of the video frame the fly view keeps in
    // the bottom-left corner
    Rectangle {
        id: readout
        objectName: "positionReadout"
        visible: map.vehicleValid
        // Over the map's items (the guided actions' patterns and sectors among them).
        z: 20
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 8
        width: readoutColumn.implicitWidth + 16
        height: readoutColumn.implicitHeight + 8
        radius: 4
        color: "#b0000000"
        readonly property var _terrain: map.vehicle ? map.vehicle.altitudeTerrain : null
        Column {
            id: readoutColumn
            anchors.centerIn: parent
            Text {
                id: positionText
                objectName: "positionText"
                color: "white"
                text: {
                    if (!map.vehicleValid) {
                        return ""
                    }
                    if (map.showMgrs && map.vehicle.gps && map.vehicle.gps.mgrs.value !== "") {
                        return map.vehicle.gps.mgrs.value
                    }
                    // Six decimals, a tenth of a metre, as the program writes coordinates
                    // elsewhere: the centimetres a parked vehicle's fused position wanders by
                    // would rewrite the figures with each report.
                    return map.vehicle.coordinate.latitude.toFixed(6) + ", " + map.vehicle.coordinate.longitude.toFixed(6)
                }
            }
            Text {
                objectName: "terrainText"
                readonly property var fact: readout._terrain
                visible: fact !== null && !isNaN(fact.rawValue)
                color: "white"
                text: fact ? qsTr("Terrain %1 %2").arg(fact.valueString).arg(fact.units) : ""
            }
        }
        MouseArea {
            anchors.fill: parent
            onClicked: map.followVehicle = true
        }
    }

    // ---- assets: a pin with the name below, blue for the selected one; a click on a pin
    // selects its asset
    MapItemView {
        model: map.groupPictures && map.groupPictures.showGroupPicturePerAsset ? map.groupPictures.assets : []
        delegate: MapQuickItem {
            objectName: "assetPin" + index
            coordinate: modelData.coordinate
            anchorPoint.x: sourceItem.width / 2
            anchorPoint.y: 32
            z: 14
            sourceItem: Item {
                width: pinColumn.width
                height: pinColumn.height
                Column {
                    id: pinColumn
                    width: Math.max(32, nameText.implicitWidth)
                    Item {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 32
                        height: 32
                        Image {
                            id: pinShape
                            anchors.fill: parent
                            source: "/images/map-pin-solid.svg"
                            sourceSize: Qt.size(32, 32)
                            visible: false
                        }
                        ColorOverlay {
                            objectName: "assetPinShape"
                            anchors.fill: parent
                            source: pinShape
                            color: modelData.selected ? "blue" : "red"
                        }
                    }
                    Text {
                        id: nameText
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: modelData.name
                        color: "white"
                        style: Text.Outline
                        styleColor: "black"
                        font.bold: true
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: map.groupPictures.currentIndex = index
                }
            }
        }
    }

    // ---- guided actions: a tap gives the action being set up its point, unless the
    // tap belongs to another map tool or follow mode is setting up its orbit round the
    // followed point
    // The active vehicle's guided actions.
    property var guidedActions: vehicle ? vehicle.guidedActions : null
    readonly property var _guided: guidedActions
    readonly property var _guidedController: _guided ? _guided.controller : null
    readonly property var _guidedGeoAction: _guidedController ? _guidedController.geoAction : null
    readonly property bool _following: _guided !== null && _guided.copilot !== null
                                       && _guided.copilot.followController !== null
                                       && _guided.copilot.followController.state === FollowController.Enabled
    readonly property bool _followInitializing: _guided !== null && _guided.copilot !== null
                                                && _guided.copilot.followController !== null
                                                && _guided.copilot.followController.state === FollowController.Initializing
    readonly property bool guidedMapClicksEnabled: _guidedGeoAction !== null && _guidedGeoAction.mapClicksEnabled
                                                   && !_followInitializing && !roiPicking && measureMode === ""

    TapHandler {
        objectName: "guidedActionTap"
        enabled: map.guidedMapClicksEnabled
        onTapped: {
            const coordinate = map.toCoordinate(point.position, false)
            if (!coordinate.isValid || !map._guidedGeoAction) {
                return
            }
            // A tap inside the land approaches being set up selects a sector.
            for (let i = 0; i < guidedActionLayers.count; i++) {
                const layer = guidedActionLayers.objectAt(i)
                if (layer && layer.takeTap(coordinate)) {
                    return
                }
            }
            map._guidedGeoAction.coordinate.value = coordinate
        }
    }

    // One set of guided-action views per vehicle; the editing views show only for the
    // active vehicle.
    Instantiator {
        id: guidedActionLayers
        objectName: "guidedActionLayers"
        model: Orvane.multiVehicleManager ? Orvane.multiVehicleManager.vehicles : []
        delegate: MapItemGroup {
            id: layer
            objectName: "guidedActionLayer_" + index
            readonly property var layerVehicle: object
            readonly property var activeVehicle: map.vehicle
            // Whether the tap belongs to one of the layer's views.
            function takeTap(coordinate) { return landApproachesEditing.takeTap(coordinate) }
            readonly property var layerGuidedActions: layerVehicle === map.vehicle ? map.guidedActions
                                                                                   : (layerVehicle ? layerVehicle.guidedActions : null)

            Actions.GoToData { vehicle: layer.layerVehicle; activeVehicle: layer.activeVehicle; guidedActions: layer.layerGuidedActions; activeGuidedActions: map.guidedActions; flightMap: map; mapIsMainView: map.mapIsMainView; mapBearing: map.bearing }
            Actions.OrbitData { vehicle: layer.layerVehicle; activeVehicle: layer.activeVehicle; guidedActions: layer.layerGuidedActions; activeGuidedActions: map.guidedActions; flightMap: map; mapIsMainView: map.mapIsMainView; mapBearing: map.bearing }
            Actions.FigureEightData { vehicle: layer.layerVehicle; activeVehicle: layer.activeVehicle; guidedActions: layer.layerGuidedActions; activeGuidedActions: map.guidedActions; flightMap: map; mapIsMainView: map.mapIsMainView; mapBearing: map.bearing }
            Actions.VtolTakeoffData { vehicle: layer.layerVehicle; activeVehicle: layer.activeVehicle; guidedActions: layer.layerGuidedActions; activeGuidedActions: map.guidedActions; flightMap: map; mapIsMainView: map.mapIsMainView; mapBearing: map.bearing }
            Actions.PoiData { vehicle: layer.layerVehicle; activeVehicle: layer.activeVehicle; guidedActions: layer.layerGuidedActions; activeGuidedActions: map.guidedActions; flightMap: map; mapIsMainView: map.mapIsMainView; mapBearing: map.bearing }
            Actions.LandApproachesData { vehicle: layer.layerVehicle; activeVehicle: layer.activeVehicle; guidedActions: layer.layerGuidedActions; activeGuidedActions: map.guidedActions; flightMap: map; mapIsMainView: map.mapIsMainView; mapBearing: map.bearing }

            Terrain.TransitionCollisionModel { vehicle: layer.layerVehicle; activeVehicle: layer.activeVehicle; guidedActions: layer.layerGuidedActions }
            Actions.GoToEditing { vehicle: layer.layerVehicle; activeVehicle: layer.activeVehicle; guidedActions: layer.layerGuidedActions; activeGuidedActions: map.guidedActions; flightMap: map; mapIsMainView: map.mapIsMainView; mapBearing: map.bearing }
            Actions.PoiEditing { vehicle: layer.layerVehicle; activeVehicle: layer.activeVehicle; guidedActions: layer.layerGuidedActions; activeGuidedActions: map.guidedActions; flightMap: map; mapIsMainView: map.mapIsMainView; mapBearing: map.bearing }
            Actions.HomePositionEditing { vehicle: layer.layerVehicle; activeVehicle: layer.activeVehicle; guidedActions: layer.layerGuidedActions; activeGuidedActions: map.guidedActions; flightMap: map; mapIsMainView: map.mapIsMainView; mapBearing: map.bearing }
            Actions.VehiclePositionEditing { vehicle: layer.layerVehicle; activeVehicle: layer.activeVehicle; guidedActions: layer.layerGuidedActions; activeGuidedActions: map.guidedActions; flightMap: map; mapIsMainView: map.mapIsMainView; mapBearing: map.bearing }
            Actions.CfovPositionEditing { vehicle: layer.layerVehicle; activeVehicle: layer.activeVehicle; guidedActions: layer.layerGuidedActions; activeGuidedActions: map.guidedActions; flightMap: map; mapIsMainView: map.mapIsMainView; mapBearing: map.bearing }
            Actions.OrbitEditing { vehicle: layer.layerVehicle; activeVehicle: layer.activeVehicle; guidedActions: layer.layerGuidedActions; activeGuidedActions: map.guidedActions; flightMap: map; mapIsMainView: map.mapIsMainView; mapBearing: map.bearing }
            Actions.FigureEightEditing { vehicle: layer.layerVehicle; activeVehicle: layer.activeVehicle; guidedActions: layer.layerGuidedActions; activeGuidedActions: map.guidedActions; flightMap: map; mapIsMainView: map.mapIsMainView; mapBearing: map.bearing }
            Actions.VtolTakeoffEditing { vehicle: layer.layerVehicle; activeVehicle: layer.activeVehicle; guidedActions: layer.layerGuidedActions; activeGuidedActions: map.guidedActions; flightMap: map; mapIsMainView: map.mapIsMainView; mapBearing: map.bearing }
            Actions.FixedWingTakeoffEditing { vehicle: layer.layerVehicle; activeVehicle: layer.activeVehicle; guidedActions: layer.layerGuidedActions; activeGuidedActions: map.guidedActions; flightMap: map; mapIsMainView: map.mapIsMainView; mapBearing: map.bearing }
            Actions.LandApproachesEditing { id: landApproachesEditing; vehicle: layer.layerVehicle; activeVehicle: layer.activeVehicle; guidedActions: layer.layerGuidedActions; activeGuidedActions: map.guidedActions; flightMap: map; mapIsMainView: map.mapIsMainView; mapBearing: map.bearing }
        }
        onObjectAdded: map.addMapItemGroup(object)
        onObjectRemoved: map.removeMapItemGroup(object)
    }

    Instantiator {
        objectName: "landApproachesIcons"
        model: Orvane.multiVehicleManager ? Orvane.multiVehicleManager.vehicles : []
        delegate: Actions.LandApproachesIcon {
            vehicle: object
            guidedActions: object === map.vehicle ? map.guidedActions : (object ? object.guidedActions : null)
            mapIsMainView: map.mapIsMainView
        }
        onObjectAdded: map.addMapItem(object)
        onObjectRemoved: map.removeMapItem(object)
    }

    // ---- scale, zoom, back to the vehicle, and the notice while there is no network
    FlyViewMapControls {
        id: mapControls
        anchors.fill: parent
        z: 25
        map: map
        bottomInset: map.controlsBottomInset
        noticeLeftInset: map.noticeLeftInset
        noticeRightInset: map.noticeRightInset
    }

    // ---- the icons other services put on the map (the program's map icon manager): each
    // its picture at its position with its name below; the manager's list model changes
    // row by row, in bounded batches
    MapItemView {
        objectName: "mapIcons"
        model: Orvane.mapIconManager ? Orvane.mapIconManager.iconModel : []
        delegate: MapQuickItem {
            objectName: "mapIcon_" + index
            coordinate: object.location
            anchorPoint.x: sourceItem.width / 2
            anchorPoint.y: 16
            z: 13
            sourceItem: Column {
                width: Math.max(32, iconName.implicitWidth)
                Image {
                    objectName: "mapIconPicture"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 32
                    height: 32
                    sourceSize: Qt.size(32, 32)
                    source: object.icon
                    fillMode: Image.PreserveAspectFit
                }
                Text {
                    id: iconName
                    objectName: "mapIconName"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: object.name
                    color: "white"
                    style: Text.Outline
                    styleColor: "black"
                    font.bold: true
                }
            }
        }
    }

    // ---- traffic: ADS-B aircraft and AIS vessels around the vehicle
    // Traffic icons grow with the map items.
    readonly property real _mapItemScale: 1.0
    FontMetrics { id: _trafficMetrics }

    MapItemView {
        objectName: "adsbVehicles"
        z: 14
        model: Orvane.adsbVehicleManager ? Orvane.adsbVehicleManager.adsbVehicles : []
        delegate: AdsbVehicleMapItem {
            objectName: "adsbVehicle_" + object.icaoAddress
            z: 14
            coordinate: object.coordinate
            altitude: object.altitude
            callsign: object.callsign
            heading: object.heading
            alert: object.alert
            size: (object.alert ? 2.5 : 2.0) * map._mapItemScale * _trafficMetrics.height
        }
    }

    MapItemView {
        objectName: "aisVehicles"
        z: 14
        model: Orvane.aisVehicleManager ? Orvane.aisVehicleManager.aisVehicles : []
        delegate: AisVehicleMapItem {
            objectName: "aisVehicle_" + object.mmsi
            z: 14
            aisVehicle: object
            size: 2.0 * map._mapItemScale * _trafficMetrics.height
        }
    }

    // ---- restriction zones from GeoJSON files, while the map shows its overlays
    readonly property var _geoJson: typeof geoJsonManager !== "undefined" ? geoJsonManager : null
    readonly property bool _zonesShown: _geoJson !== null && _flightMapSettings !== null
                                        && _flightMapSettings.overlayPolygons.rawValue === true
    // A click on a zone opens its details, unless the click belongs to a map action.
    function _zoneClicked(display, item, mouse) {
        if (roiPicking || measureMode !== "") {
            return
        }
        const point = item.mapToItem(map, mouse.x, mouse.y)
        zonePopup.addZone(display)
        zonePopup.openAt(point.x, point.y)
    }

    MapItemView {
        objectName: "geoJsonPolygons"
        z: 5
        model: map._zonesShown ? map._geoJson.document.polygonRestrictions : []
        delegate: MapPolygon {
            objectName: "geoJsonPolygon_" + index
            geoShape: object.shape
            border.width: 2
            border.color: object.borderColor
            color: object.color
            MouseArea {
                anchors.fill: parent
                onClicked: map._zoneClicked(object, parent, mouse)
            }
        }
    }

    MapItemView {
        objectName: "geoJsonCircles"
        z: 5
        model: map._zonesShown ? map._geoJson.document.circleRestrictions : []
        delegate: MapCircle {
            objectName: "geoJsonCircle_" + index
            center: object.shape.center
            radius: object.shape.radius
            border.width: 2
            border.color: object.borderColor
            color: object.color
            MouseArea {
                anchors.fill: parent
                onClicked: map._zoneClicked(object, parent, mouse)
            }
        }
    }

    MapItemView {
        objectName: "geoJsonLines"
        z: 5
        model: map._zonesShown ? map._geoJson.document.lineRestrictions : []
        delegate: MapPolyline {
            objectName: "geoJsonLine_" + index
            path: object.shape.path
            line.width: 2
            line.color: object.borderColor
            MouseArea {
                anchors.fill: parent
                onClicked: map._zoneClicked(object, parent, mouse)
            }
        }
    }

    GeoJsonZonePopup {
        id: zonePopup
        parent: map
    }

    // ---- KML and shapefile overlays, one group per kind of shape, while the map shows
    // its overlays: polygons and lines as they are, each point as a small circle.
    property OrvMapMultiShape polygonOverlay: OrvMapMultiShape {}
    property OrvMapMultiShape polylineOverlay: OrvMapMultiShape {}
    property OrvMapMultiShape pointOverlay: OrvMapMultiShape {}
    readonly property var _shapeOverlays: [polygonOverlay, polylineOverlay, pointOverlay]
    readonly property bool hasShapeOverlay: polygonOverlay.count > 0 || polylineOverlay.count > 0 || pointOverlay.count > 0
    readonly property bool _shapeOverlaysShown: _flightMapSettings !== null && _flightMapSettings.overlayPolygons.rawValue === true
    readonly property real _pointOverlayRadius: 15
    readonly property color _shapeOverlayColor: "#ff9800"

    // Loads a KML file or a shapefile into the group of its kind of shape and shows all
    // of it; what the other groups hold stays. A file that cannot be read is said, and
    // leaves every overlay as it was. The file is read on a worker thread, its kind first
    // and then its shapes; the map moves to them once they are in place.
    property string _shapeFileReading: ""
    function loadShapeOverlay(path) {
        _shapeFileReading = path
        ShapeFileHelper.readShapeType(path)
    }

    // The kind of a file read: its shapes are read next into the group of that kind.
    function _shapeTypeRead(path, info) {
        if (path !== _shapeFileReading) {
            return
        }
        _shapeFileReading = ""
        const kind = Number(info[0])
        if (!(kind >= 0 && kind < ShapeFileHelper.ShapesCount)) {
            if (Window.window && Window.window.showMessageDialog) {
                Window.window.showMessageDialog(Qt.application.name, info[1] !== "" ? info[1]
                                                : qsTr("No shapes to show in %1").arg(path))
            }
            return
        }
        _shapeOverlays[kind].openKMLFile(path)
    }
    Connections {
        target: ShapeFileHelper
        function onShapeTypeRead(path, info) { _shapeTypeRead(path, info) }
    }
    Connections {
        target: polygonOverlay
        function onKmlFileOpened(success) { if (success) _fitToCoordinates(polygonOverlay.coordinates) }
    }
    Connections {
        target: polylineOverlay
        function onKmlFileOpened(success) { if (success) _fitToCoordinates(polylineOverlay.coordinates) }
    }
    Connections {
        target: pointOverlay
        function onKmlFileOpened(success) { if (success) _fitToCoordinates(pointOverlay.coordinates) }
    }

    function clearShapeOverlays() {
        // A file still being read is not shown when it arrives.
        _shapeFileReading = ""
        for (var i = 0; i < _shapeOverlays.length; i++) {
            _shapeOverlays[i].clear()
        }
    }

    function _fitToCoordinates(coordinates) {
        if (coordinates.length === 0) {
            return
        }
        var north = -90, south = 90, east = -180, west = 180
        for (var i = 0; i < coordinates.length; i++) {
            const c = coordinates[i]
            north = Math.max(north, c.latitude)
            south = Math.min(south, c.latitude)
            east = Math.max(east, c.longitude)
            west = Math.min(west, c.longitude)
        }
        followVehicle = false
        if (north - south < 1e-6 && east - west < 1e-6) {
            center = QtPositioning.coordinate(north, east)
            return
        }
        fitViewportToGeoShape(QtPositioning.rectangle(QtPositioning.coordinate(north, west),
                                                      QtPositioning.coordinate(south, east)), 80)
    }

    MapItemView {
        objectName: "shapeOverlayPolygons"
        z: 5
        model: map._shapeOverlaysShown ? map.polygonOverlay.model : []
        delegate: MapPolygon {
            objectName: "shapeOverlayPolygon_" + index
            path: object.path
            border.width: 2
            border.color: map._shapeOverlayColor
            color: Qt.rgba(map._shapeOverlayColor.r, map._shapeOverlayColor.g, map._shapeOverlayColor.b, 0.25)
        }
    }

    MapItemView {
        objectName: "shapeOverlayLines"
        z: 5
        model: map._shapeOverlaysShown ? map.polylineOverlay.model : []
        delegate: MapPolyline {
            objectName: "shapeOverlayLine_" + index
            path: object.path
            line.width: 2
            line.color: map._shapeOverlayColor
        }
    }

    MapItemView {
        objectName: "shapeOverlayPoints"
        z: 5
        model: map._shapeOverlaysShown ? map.pointOverlay.coordinatesModel : []
        delegate: MapCircle {
            objectName: "shapeOverlayPoint_" + index
            center: object.coordinate
            radius: map._pointOverlayRadius
            border.width: 2
            border.color: map._shapeOverlayColor
            color: Qt.rgba(map._shapeOverlayColor.r, map._shapeOverlayColor.g, map._shapeOverlayColor.b, 0.25)
        }
    }

    // The zones follow the view a second after it moved or zoomed.
    Timer {
        id: zoneViewportTimer
        interval: 1000
        repeat: false
        onTriggered: {
            if (map._geoJson) {
                map._geoJson.viewportMoved(QtPositioning.rectangle(map.toCoordinate(Qt.point(0, 0), false),
                                                                   map.toCoordinate(Qt.point(map.width, map.height), false)),
                                           map.zoomLevel)
            }
        }
    }
    function _zoneViewChanged() {
        if (!zoneViewportTimer.running) {
            zoneViewportTimer.start()
        }
        airspaceViewTimer.restart()
    }

    // ---- airspace restrictions of the airspace service, while the map shows airspaces
    readonly property var _airspace: Orvane.airspaceManager ? Orvane.airspaceManager : null
    readonly property bool _airspaceShown: _airspace !== null && _airspace.airspaceVisible && _airspace.airspaces !== null
    readonly property var _airspaceSettings: Orvane.settingsManager ? Orvane.settingsManager.tarvexonAirspaceSettings : null
    readonly property var _airspaceLevelText: ["restricted", "altitude-restricted", "restricted", "prohibited",
                                               "requires-authorization", "conditional access", "no restriction"]

    function _airspaceMessage(airspace, entered) {
        if (!airspace || !Window.window || !Window.window.showMessage) {
            return
        }
        const level = airspace.restrictionLevel >= 0 && airspace.restrictionLevel < _airspaceLevelText.length
                      ? _airspaceLevelText[airspace.restrictionLevel] : ""
        const name = airspace.airspaceName !== "" ? airspace.airspaceName : airspace.airspaceType
        const text = entered ? qsTr("Entered %1 airspace: %2").arg(level).arg(name)
                             : qsTr("On breach course with %1 airspace: %2").arg(level).arg(name)
        Window.window.showMessage(text, 2, 1)
        if (_airspaceTold.indexOf(text) < 0) {
            _airspaceTold.push(text)
        }
    }

    // The breach warnings told since the vehicle last stood on the ground: they no longer
    // hold once it lands, so they are taken from the message area then.
    property var _airspaceTold: []
    function _airspaceBreachesCleared() {
        if (_airspaceTold.length > 0 && Window.window && Window.window.withdrawMessages) {
            Window.window.withdrawMessages(_airspaceTold)
        }
        _airspaceTold = []
    }

    Connections {
        target: map._airspace
        ignoreUnknownSignals: true
        function onZoneBreachNow(airspace) { map._airspaceMessage(airspace, true) }
        function onZoneBreachFuture(airspace) { map._airspaceMessage(airspace, false) }
        function onZoneAllBreachesCleared() { map._airspaceBreachesCleared() }
    }

    MapItemView {
        objectName: "airspacePolygons"
        z: 4
        model: map._airspaceShown ? map._airspace.airspaces.dynamicPolygons : []
        delegate: MapPolygon {
            objectName: "airspacePolygon_" + index
            geoShape: object.polygon
            color: object.color
            border.color: object.lineColor
            border.width: object.lineWidth
        }
    }

    MapItemView {
        objectName: "airspaceCircles"
        z: 4
        model: map._airspaceShown ? map._airspace.airspaces.circles : []
        delegate: MapCircle {
            objectName: "airspaceCircle_" + index
            center: object.circle.center
            radius: object.circle.radius
            color: object.color
            border.color: object.lineColor
            border.width: object.lineWidth
        }
    }

    // A click on the map lists the restrictions there, unless it belongs to a map action.
    MouseArea {
        objectName: "airspaceClickArea"
        anchors.fill: parent
        z: 3
        enabled: map._airspaceShown && !map.roiPicking && map.measureMode === ""
                 && (map._airspace.airspaces.polygons.count > 0 || map._airspace.airspaces.circles.count > 0)
        propagateComposedEvents: true
        onClicked: {
            const coordinate = map.toCoordinate(Qt.point(mouse.x, mouse.y))
            if (map._airspace.getRestrictionsAt(coordinate)) {
                airspaceMarker.coordinate = coordinate
                // In the window's overlay, above the fly view's panels.
                const point = map.mapToItem(Overlay.overlay, mouse.x, mouse.y)
                airspacePopup.x = Math.max(0, Math.min(point.x, Overlay.overlay.width - airspacePopup.width))
                airspacePopup.y = Math.max(0, Math.min(point.y, Overlay.overlay.height - airspacePopup.height))
                airspacePopup.open()
            } else {
                mouse.accepted = false
            }
        }
    }

    MapQuickItem {
        id: airspaceMarker
        objectName: "airspaceClickMarker"
        visible: airspacePopup.visible
        anchorPoint.x: sourceItem.width / 2
        anchorPoint.y: sourceItem.height / 2
        z: 13
        sourceItem: Rectangle { width: 14; height: 14; radius: 7; color: "red"; border.color: "white"; border.width: 2 }
    }

    AirspacePopup {
        id: airspacePopup
        parent: Overlay.overlay
    }

    // The airspaces follow the view: its detail after a zoom, and, when asked, its region.
    Timer {
        id: airspaceViewTimer
        interval: 1000
        repeat: false
        onTriggered: {
            if (!map._airspace || map.width <= 0 || map.height <= 0) {
                return
            }
            const topLeft = map.toCoordinate(Qt.point(0, 0), false)
            const bottomRight = map.toCoordinate(Qt.point(map.width, map.height), false)
            map._airspace.refreshLoD(map.zoomLevel, QtPositioning.rectangle(topLeft, bottomRight))
            if (map._airspaceSettings && map._airspaceSettings.loadFromScreen.rawValue === true && map.zoomLevel > 12) {
                map._airspace.setROI(topLeft, bottomRight, false)
            }
        }
    }
    onWidthChanged: airspaceViewTimer.restart()
    // ---- AR markers, and their placing by a click
    ArMarkerMapItems { map: map }
    ArMarkerClickArea { map: map }

    // ---- region of interest: a click on the map while picking
    GimbalRoiTarget { id: roiTarget }

    MouseArea {
        objectName: "roiPickArea"
        anchors.fill: parent
        enabled: map.roiPicking
        visible: enabled
        cursorShape: Qt.CrossCursor
        z: 20
        onClicked: {
            roiTarget.pointAt(map.vehicle, map.toCoordinate(Qt.point(mouse.x, mouse.y)))
            map.roiPicking = false
        }
    }

    MapQuickItem {
        objectName: "roiMarker"
        visible: map._gimbal !== null && map._gimbal.roiActive && map._gimbal.roiCoordinate.isValid
        coordinate: visible ? map._gimbal.roiCoordinate : QtPositioning.coordinate()
        anchorPoint.x: sourceItem.width / 2
        anchorPoint.y: sourceItem.height / 2
        z: 13
        sourceItem: Rectangle {
            width: 24
            height: 24
            radius: 12
            color: "#c0ff9800"
            border.color: "white"
            border.width: 2
            Text {
                anchors.centerIn: parent
                text: "R"
                color: "white"
                font.bold: true
            }
        }
    }

    // ---- the focus point shared with the tactical network, while a mode is set (a placed
    // point stays until the mode is set again)
    readonly property var _focusPoint: _gimbal ? _gimbal.focusPoint : null
    MapQuickItem {
        objectName: "focusPointMarker"
        visible: map._focusPoint !== null && map._focusPoint.focusPointMode !== FocusPoint.FocusPointModeNone
                 && map._focusPoint.focusPointModeCoordinate.isValid
        coordinate: visible ? map._focusPoint.focusPointModeCoordinate : QtPositioning.coordinate()
        anchorPoint.x: sourceItem.width / 2
        anchorPoint.y: sourceItem.height / 2
        z: 14
        sourceItem: Rectangle {
            width: 28
            height: 28
            rotation: 45
            color: "transparent"
            border.color: "#00e5ff"
            border.width: 3
            Rectangle {
                anchors.centerIn: parent
                width: 6
                height: 6
                color: "#00e5ff"
            }
        }
    }

    // ---- centre of the camera's view on the ground
    MapQuickItem {
        objectName: "cfovMarker"
        visible: map._gimbal !== null && map._gimbal.cfovCoordinate.isValid
        coordinate: visible ? map._gimbal.cfovCoordinate : QtPositioning.coordinate()
        anchorPoint.x: sourceItem.width / 2
        anchorPoint.y: sourceItem.height / 2
        z: 13
        sourceItem: Item {
            width: 22
            height: 22
            Rectangle { anchors.centerIn: parent; width: 22; height: 3; color: "white"; border.color: "black"; border.width: 0.5 }
            Rectangle { anchors.centerIn: parent; width: 3; height: 22; color: "white"; border.color: "black"; border.width: 0.5 }
        }
    }

    // ---- measuring: the area's polygon (its first edge while it has two pins), the
    // distance rulers, the pins with their ids and the length of every edge and ruler
    readonly property var _measure: measureTools
    readonly property color _measureColor: "#00e5ff"

    MouseArea {
        objectName: "measureClickArea"
        anchors.fill: parent
        enabled: map.measureMode !== "" && map._measure !== null
        visible: enabled
        cursorShape: Qt.CrossCursor
        z: 20
        onClicked: {
            const coordinate = map.toCoordinate(Qt.point(mouse.x, mouse.y))
            if (map.measureMode === "area") {
                map._measure.addAreaPin(coordinate)
            } else {
                map._measure.addDistancePin(coordinate)
            }
        }
    }

    MapPolygon {
        objectName: "measureAreaPolygon"
        visible: map._measure !== null && map._measure.areaPolygon.count >= 3
        path: visible ? map._measure.areaPolygon.path : []
        color: "#3000e5ff"
        border.color: map._measureColor
        border.width: 2
        z: 14
    }

    MapPolyline {
        objectName: "measureAreaEdge"
        visible: map._measure !== null && map._measure.areaPolygon.count === 2
        path: visible ? map._measure.pins.slice(0, 2) : []
        line.color: map._measureColor
        line.width: 2
        z: 14
    }

    MapItemView {
        objectName: "measureRulers"
        model: map._measure ? map._measure.distancePolylines : []
        delegate: MapPolyline {
            objectName: "measureRuler_" + index
            path: modelData ? modelData.path : []
            line.color: "#ffd600"
            line.width: 3
            z: 14
        }
    }

    MapItemView {
        objectName: "measurePins"
        model: map._measure ? map._measure.pins : []
        delegate: MapQuickItem {
            objectName: "measurePin_" + index
            coordinate: modelData
            anchorPoint.x: sourceItem.width / 2
            anchorPoint.y: sourceItem.height / 2
            z: 15
            sourceItem: Rectangle {
                width: Math.max(22, pinId.implicitWidth + 8)
                height: 22
                radius: 11
                color: "#f0263238"
                border.color: map._measureColor
                border.width: 2
                Text {
                    id: pinId
                    objectName: "measurePinId"
                    anchors.centerIn: parent
                    text: map._measure && index >= 0 && index < map._measure.pinIds.length ? map._measure.pinIds[index] : ""
                    color: "white"
                    font.bold: true
                }
            }
        }
    }

    MapItemView {
        objectName: "measureLabels"
        model: map._measure ? map._measure.labelCoordinates : []
        delegate: MapQuickItem {
            objectName: "measureLabel_" + index
            coordinate: modelData
            anchorPoint.x: sourceItem.width / 2
            anchorPoint.y: sourceItem.height / 2
            z: 15
            sourceItem: Rectangle {
                width: labelText.implicitWidth + 10
                height: labelText.implicitHeight + 4
                radius: 3
                color: "#e0000000"
                Text {
                    id: labelText
                    objectName: "measureLabelText"
                    anchors.centerIn: parent
                    text: map._measure && index >= 0 && index < map._measure.labelValues.length ? map._measure.labelValues[index] : ""
                    color: "white"
                }
            }
        }
    }
}
