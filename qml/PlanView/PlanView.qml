import QtQml 2.15
import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtLocation 5.15
import QtPositioning 5.15

import Orvane 1.0
import Orvane.Controllers 1.0
import Orvane.Controls 1.0
import Orvane.Palette 1.0

import "qrc:/qml/FlightMap"
import "qrc:/qml/Shell"
import "qrc:/qml/Specific"
import "qrc:/qml/Orvane/FlightDisplay"
import ".."

// The plan view: the plan's own controller (mission, geofence, rally points) for the
// active vehicle or, without one, the offline-editing vehicle; its tool bar (files,
// transfers, where the plan stands); the map with the mission's items and path, the
// path the vehicle is predicted to fly, the fence shapes and the rally points; the tool
// strip whose active tool says what a click on the map adds; the item list with the
// editor of the selected item, fence shape or rally point; and the terrain profile of
// the mission below the map.
Item {
    id: planView
    objectName: "planView"

    // Tools of the strip; a click on the map adds what the active one makes.
    readonly property string toolSelect: ""
    readonly property string toolTakeoff: "takeoff"
    readonly property string toolWaypoint: "waypoint"
    readonly property string toolRoi: "roi"
    readonly property string toolLand: "land"
    readonly property string toolRally: "rally"
    readonly property string toolBreachReturn: "breachReturn"
    property string activeTool: toolSelect
    // An editor of the selected item takes the map's clicks (a shape traced, a point that
    // waits for its place): the strip's tools are put down and cannot be chosen meanwhile,
    // so that a click is never both the editor's and a tool's.
    readonly property bool editorTakesMapClicks: tracedShape() !== null || _itemWaitingForPosition() !== null
                                                 || _placingVisual !== null
    onEditorTakesMapClicksChanged: if (editorTakesMapClicks) activeTool = toolSelect
    // The map visual of the selected item while it waits for a click that places it.
    property var _placingVisual: null
    function _visualPlacing(visual, placing) {
        if (placing) {
            _placingVisual = visual
        } else if (_placingVisual === visual) {
            _placingVisual = null
        }
    }

    // Editing layers of the item list.
    readonly property int layerMission: 0
    readonly property int layerFence: 1
    readonly property int layerRally: 2
    property alias editingLayer: layerBar.currentIndex

    readonly property alias planMasterController: _planMasterController
    readonly property var _missionController: _planMasterController.missionController
    readonly property var _geoFenceController: _planMasterController.geoFenceController
    readonly property var _rallyPointController: _planMasterController.rallyPointController
    readonly property var _visualItems: _missionController ? _missionController.visualItems : null
    // The legs' arrows of a plan of more than the map makes visuals for are drawn in one
    // picture, as the markers of its items are.
    readonly property bool _arrowsInOnePicture: _missionController !== null && _missionController.directionArrows.count > mapItems.maxItems
    readonly property var _appSettings: Orvane.settingsManager ? Orvane.settingsManager.appSettings : null
    // The vehicle whose parameters edit the plan: its firmware names the commands.
    readonly property var _controllerVehicle: _planMasterController.controllerVehicle
    // The vehicle the plan goes to: the connected one, else the offline-editing vehicle.
    // The patterns offered are those it flies, whatever vehicle an opened plan was made for.
    readonly property var _planVehicle: _planMasterController.managerVehicle ? _planMasterController.managerVehicle
                                                                             : _controllerVehicle
    // The Land tool ends the flight with the landing the plan's vehicle takes: a plane or a
    // VTOL lands at the end of its landing pattern, where the map is clicked (neither takes
    // a mission that ends without a landing of its own); any other vehicle lands with its
    // return to launch, where it was launched, which the tool adds at once without asking
    // for a place, and says so.
    readonly property bool _landsWhereClicked: !!_planVehicle && (_planVehicle.fixedWing || _planVehicle.vtol)
    // The landing patterns of the pattern menu: fixed-wing ones for planes, VTOL ones for VTOLs.
    readonly property var _landingPatternNames: !_planVehicle ? []
                                              : _planVehicle.fixedWing ? [ "Fixed Wing Landing", "FW Target Landing" ]
                                              : _planVehicle.vtol ? [ "VTOL Landing", "Straight Landing" ] : []

    PlanMasterController {
        id: _planMasterController
        objectName: "planMasterController"
        flyView: false
        Component.onCompleted: start()
        // A file is read on a worker: the plan on show stays until the file's is ready.
        onFileOpened: if (success) planView._showWholePlan()
    }

    OrvPalette { id: pal }

    // A click on the map, as the active tool has it: a new item after the selected one
    // (the end of the mission when none is), made the selected one.
    function mapClicked(coordinate) {
        if (!coordinate.isValid) {
            return
        }
        var index = _insertionIndex()
        switch (activeTool) {
        case toolTakeoff:
            var takeoff = _missionController.insertTakeoffItem(coordinate, true)
            // A takeoff that waits for its place takes the clicked one.
            if (takeoff && !takeoff.coordinate.isValid) {
                var ground = QtPositioning.coordinate(coordinate.latitude, coordinate.longitude, takeoff.launchCoordinate.altitude)
                if (takeoff.launchTakeoffAtSameLocation) {
                    takeoff.coordinate = ground
                } else if (!_planMasterController.offline && takeoff.launchCoordinate.isValid) {
                    // The launch is where the vehicle is: the click gives the direction of
                    // the climb-out, the take-off point keeping its distance from the launch.
                    takeoff.setConstrainedTakeoff(ground)
                } else {
                    takeoff.launchCoordinate = ground
                }
            }
            activeTool = toolSelect
            editingLayer = layerMission
            break
        case toolWaypoint:
            if (_missionController.isWaypointValid(coordinate)) {
                _missionController.insertSimpleMissionItem(coordinate, index, true)
            }
            editingLayer = layerMission
            break
        case toolRoi:
            _missionController.insertROIMissionItem(coordinate, index, true)
            activeTool = toolSelect
            editingLayer = layerMission
            break
        case toolLand:
            // The plane's or the VTOL's landing pattern, which lands where the click is.
            var landing = _missionController.insertLandItem(coordinate, index, true, MissionSegmentModel.OrbitLand)
            if (landing && !landing.isSimpleItem) {
                landing.landingCoordinate = coordinate
                landing.wizardMode = false
                landing.setLandingHeadingToTakeoffHeading()
            }
            activeTool = toolSelect
            editingLayer = layerMission
            break
        case toolRally:
            _rallyPointController.addPoint(coordinate)
            editingLayer = layerRally
            break
        case toolBreachReturn:
            _geoFenceController.breachReturnPoint = coordinate
            activeTool = toolSelect
            editingLayer = layerFence
            break
        default:
            // A shape being traced (a corridor's centre line, a survey's outline) takes
            // the clicks.
            var traced = tracedShape()
            if (traced) {
                traced.appendVertex(coordinate)
                break
            }
            var waiting = _itemWaitingForPosition()
            if (waiting) {
                waiting.coordinate = QtPositioning.coordinate(coordinate.latitude, coordinate.longitude, waiting.coordinate.altitude)
                waiting.wizardMode = false
            }
            break
        }
    }

    // The selected simple item while it waits for its position (a loiter put at the end of
    // the mission), which a click on the map gives it; null otherwise.
    function _itemWaitingForPosition() {
        var waiting = _missionController ? _missionController.currentPlanViewItem : null
        return waiting && waiting.isSimpleItem && !waiting.isTakeoffItem && waiting.wizardMode && waiting.specifiesCoordinate
               ? waiting : null
    }

    // The shape of the selected mission item that is being traced, or null.
    function tracedShape() {
        var current = _missionController ? _missionController.currentPlanViewItem : null
        if (!current) {
            return null
        }
        var shapes = [ current.corridorPolyline, current.surveyAreaPolygon ]
        for (var i = 0; i < shapes.length; i++) {
            if (shapes[i] && shapes[i].traceMode) {
                return shapes[i]
            }
        }
        return null
    }

    // Where a new item goes: after the selected mission item, where items may be flown
    // through there; otherwise (nothing or the mission start selected, the selected item
    // before the takeoff, at or after the landing) at the end of the flight, ahead of
    // its landing.
    function _insertionIndex() {
        var endOfFlight = _endOfFlightIndex()
        var current = _missionController ? _missionController.currentPlanViewVIIndex : -1
        if (current <= 0 || !_visualItems || !_missionController.flyThroughCommandsAllowed
                || (endOfFlight >= 0 && current >= endOfFlight)) {
            return endOfFlight
        }
        if (current >= _visualItems.count - 1) {
            return -1
        }
        return current + 1
    }

    // The position of the mission's first landing (a land or return command, a landing
    // pattern); -1 when the flight has none.
    function _endOfFlightIndex() {
        for (var i = 1; _visualItems && i < _visualItems.count; i++) {
            var item = _visualItems.get(i)
            if (item && (item.isLandCommand || _landingCommands.indexOf(item.command) >= 0
                         || _landingPatternItemNames.indexOf(item.commandName) >= 0)) {
                return i
            }
        }
        return -1
    }
    // Return to launch, land, VTOL land, land start.
    readonly property var _landingCommands: [ 20, 21, 85, 189 ]
    readonly property var _landingPatternItemNames: [ "FW Landing Pattern", "Landing Pattern" ]

    // The title of an item's row: the number its marker shows on the map, where it has
    // one, and the command.
    function itemTitle(item) {
        if (!item) {
            return ""
        }
        if (item.isMissionSettingsItem) {
            return qsTr("Mission Start")
        }
        return isNumberedOnMap(item) ? item.displayedSequenceNumber + " " + item.commandName : item.commandName
    }

    // The items the plan numbers for the map: those with a position, points of interest
    // aside.
    function isNumberedOnMap(item) {
        return item.specifiesCoordinate && item.commandName !== "Point of Interest"
    }

    function addFencePolygon() {
        _geoFenceController.addPolygon(planMap.toCoordinate(Qt.point(0, 0), false),
                                       planMap.toCoordinate(Qt.point(planMap.width, planMap.height), false))
        activeTool = toolSelect
        editingLayer = layerFence
    }

    function addFenceCircle() {
        _geoFenceController.addCircle(planMap.toCoordinate(Qt.point(0, 0), false),
                                      planMap.toCoordinate(Qt.point(planMap.width, planMap.height), false))
        activeTool = toolSelect
        editingLayer = layerFence
    }

    // A template in place of the plan; a plan holding work that is neither saved nor on the
    // vehicle is replaced only when the operator says so.
    function createPlan(creator) {
        if (_planMasterController.unsavedWork) {
            replacePlanDialog.creator = creator
            replacePlanDialog.open()
        } else {
            _applyCreator(creator)
        }
    }

    function _applyCreator(creator) {
        activeTool = toolSelect
        creator.createPlan(planMap.center)
        editingLayer = layerMission
    }

    // The Land tool of a vehicle that lands with its return to launch.
    function addReturnLanding() {
        activeTool = toolSelect
        var added = _missionController.insertLandItem(planMap.center, _insertionIndex(), true, MissionSegmentModel.None)
        editingLayer = layerMission
        if (added) {
            showToolNotice(qsTr("Return To Launch added: the vehicle flies back to where it was launched and lands there."))
        }
    }

    // What a tool did, said over the map for a while (until a tool is chosen).
    property string toolNotice: ""
    function showToolNotice(text) {
        toolNotice = text
        toolNoticeTimer.restart()
    }
    onActiveToolChanged: if (activeTool !== toolSelect) toolNotice = ""
    Timer {
        id: toolNoticeTimer
        interval: 8000
        onTriggered: planView.toolNotice = ""
    }

    function cancelRegionOfInterest() {
        activeTool = toolSelect
        _missionController.insertCancelROIMissionItem(_insertionIndex(), true)
        editingLayer = layerMission
    }

    function selectMissionItem(sequenceNumber) {
        _missionController.setCurrentPlanViewSeqNum(sequenceNumber, false)
        editingLayer = layerMission
    }

    // ---- files
    OrvFileDialog {
        id: openDialog
        objectName: "planOpenDialog"
        folder: planView._appSettings ? planView._appSettings.missionSavePath : ""
        title: qsTr("Select Plan File")
        selectExisting: true
        // The import offers each kind of file the plan reads, GPX among them.
        nameFilters: importing ? _planMasterController.importNameFilters : _planMasterController.loadNameFilters
        fileExtension: _planMasterController.fileExtension
        property bool importing: false
        onAcceptedForLoad: planView.openChosenFile(file, importing)
    }
    OrvFileDialog {
        id: saveDialog
        objectName: "planSaveDialog"
        folder: planView._appSettings ? planView._appSettings.missionSavePath : ""
        title: qsTr("Save Plan")
        selectExisting: false
        nameFilters: _planMasterController.saveNameFilters
        fileExtension: _planMasterController.fileExtension
        onAcceptedForSave: planView.savePlan(file, true)
    }
    // Save As proposes the plan's own file, or no name when it has none.
    function requestSaveAs() {
        saveDialog.proposedFile = _planMasterController.currentPlanFile
        saveDialog.open()
    }
    OrvFileDialog {
        id: kmlDialog
        objectName: "planKmlDialog"
        folder: planView._appSettings ? planView._appSettings.missionSavePath : ""
        title: qsTr("Save Mission As KML")
        selectExisting: false
        nameFilters: [ qsTr("KML Files (*.%1)").arg(_planMasterController.kmlFileExtension), qsTr("All Files (*.*)") ]
        fileExtension: _planMasterController.kmlFileExtension
        onAcceptedForSave: planView.exportKml(file)
    }
    OrvFileDialogController { id: _fileChecks }

    // Writes the plan to a file; a file it would replace unasked (one that holds another
    // plan or is not known to hold this one) is replaced only when the operator says so.
    // The overlay hears of a plan saved under a name chosen (Save As).
    function savePlan(file, nameChosen) {
        var question = _planMasterController.replaceQuestion(file)
        if (question === "") {
            _writePlan(file, false, nameChosen)
            return
        }
        replaceFileDialog.file = file
        replaceFileDialog.nameChosen = nameChosen
        replaceFileDialog.kml = false
        replaceFileDialog.question = question
        replaceFileDialog.open()
    }

    // Writes the mission as KML; a file already there is replaced only when the operator
    // says so.
    function exportKml(file) {
        if (!_fileChecks.fileExists(file)) {
            _planMasterController.saveToKml(file)
            return
        }
        var slash = file.lastIndexOf("/")
        replaceFileDialog.file = file
        replaceFileDialog.nameChosen = false
        replaceFileDialog.kml = true
        replaceFileDialog.question = qsTr("%1 already exists in %2. Replace it with the mission's KML?")
                                         .arg(file.substring(slash + 1)).arg(slash > 0 ? file.substring(0, slash) : "/")
        replaceFileDialog.open()
    }

    function _writePlan(file, replaceAgreed, nameChosen) {
        var saved = _planMasterController.saveToFileAsked(file, replaceAgreed)
        if (nameChosen && planOverlay.item) {
            planOverlay.item.planSaved(saved)
        }
    }

    Dialog {
        id: replaceFileDialog
        objectName: "planReplaceFileDialog"
        property string file: ""
        property bool nameChosen: false
        property bool kml: false
        property alias question: replaceFileText.text
        anchors.centerIn: parent
        width: Math.min(parent.width * 0.8, 480)
        modal: true
        title: qsTr("Replace File")
        standardButtons: Dialog.Yes | Dialog.Cancel
        Label {
            id: replaceFileText
            objectName: "planReplaceFileText"
            width: replaceFileDialog.availableWidth
            wrapMode: Text.Wrap
        }
        onAccepted: kml ? _planMasterController.saveToKml(file) : planView._writePlan(file, true, nameChosen)
    }

    // Open or import a file in place of the plan: the file is chosen first, so that one
    // the plan does not read is refused before anything is asked.
    function requestOpen(importing) {
        openDialog.importing = importing
        openDialog.open()
    }

    // A file chosen in the file dialog (or the missions popup) in place of the plan: one
    // of a kind the plan does not read is refused at once; edits not saved or not sent
    // are replaced only when the operator says so.
    function openChosenFile(file, importing) {
        if (!_planMasterController.fileTypeSupported(file)) {
            return
        }
        var name = file.substring(file.lastIndexOf("/") + 1)
        askBeforeReplacing(importing ? qsTr("Import Plan") : qsTr("Open Plan"),
                           qsTr("Replace it with the plan of %1?").arg(name), function() {
            if (importing) {
                // A file URL of the path, each name escaped ("#" and "?" are names' letters).
                _planMasterController.openFileUrl("file://" + file.split("/").map(encodeURIComponent).join("/"))
            } else {
                _planMasterController.openFile(file)
            }
        })
    }

    // What makes the plan in hand the one it holds: its work not saved, not sent or
    // refused by the vehicle.
    function unsavedWorkText() {
        if (_planMasterController.offline) {
            return qsTr("The plan has unsaved changes.")
        }
        if (!_planMasterController.dirty && _missionController && _missionController.vehicleRefusal !== "") {
            return qsTr("The vehicle refused this plan: it is on no vehicle.")
        }
        return qsTr("The plan has changes that are not on the vehicle.")
    }

    // Runs replace, which puts something in place of the plan in hand, at once, or once
    // the operator agrees while the plan holds work it would lose; declined, nothing
    // happens. question is what is asked after the plan's state. The strip's tool is put
    // down first: it was chosen for the plan replaced.
    function askBeforeReplacing(title, question, replace) {
        if (!_planMasterController.unsavedWork) {
            activeTool = toolSelect
            replace()
            return
        }
        replaceEditsDialog.title = title
        replaceEditsDialog.question = unsavedWorkText() + " " + question
        // Held in an object: QML takes no function as a property's value.
        replaceEditsDialog.action = { "replace": replace }
        // Asked once what asked for it (the desktop's file dialog, a menu) has closed, so
        // that the window that asks has the operator's input.
        Qt.callLater(replaceEditsDialog.open)
    }

    Dialog {
        id: replaceEditsDialog
        objectName: "replaceEditsDialog"
        // What goes on once the operator agrees: { replace: function }.
        property var action: null
        property alias question: replaceEditsText.text
        anchors.centerIn: parent
        width: Math.min(parent.width * 0.8, 480)
        modal: true
        standardButtons: Dialog.Yes | Dialog.No
        Label {
            id: replaceEditsText
            objectName: "replaceEditsText"
            width: replaceEditsDialog.availableWidth
            wrapMode: Text.Wrap
        }
        onAccepted: {
            var action = replaceEditsDialog.action
            replaceEditsDialog.action = null
            if (action && action.replace) {
                planView.activeTool = planView.toolSelect
                action.replace()
            }
        }
        onRejected: replaceEditsDialog.action = null
    }

    // The vehicle's plan in place of this one.
    function requestDownload() {
        askBeforeReplacing(qsTr("Download Plan"), qsTr("Replace it with the vehicle's plan?"), function() { toolBar.download() })
    }

    // The plan cleared, and the vehicle's too when asked.
    function requestClear(vehicleToo) {
        askBeforeReplacing(vehicleToo ? qsTr("Clear Plan And Vehicle") : qsTr("Clear Plan"),
                           vehicleToo ? qsTr("Clear it and the vehicle's plan?") : qsTr("Clear it?"), function() {
            if (_planMasterController.syncInProgress) {
                return
            }
            _planMasterController.removeAll()
            if (vehicleToo && !_planMasterController.offline) {
                _planMasterController.removeAllFromVehicle()
            }
        })
    }

    // While a file loads: said on the map, the plan on show kept.
    Rectangle {
        objectName: "planLoadingIndicator"
        visible: _planMasterController.loadingFile
        z: 1000
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: 60
        width: loadingRow.width + 24
        height: loadingRow.height + 16
        radius: 4
        color: pal.window
        opacity: 0.9
        Row {
            id: loadingRow
            anchors.centerIn: parent
            spacing: 8
            BusyIndicator {
                running: _planMasterController.loadingFile
                width: 24
                height: 24
            }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Loading plan file...")
                color: pal.text
            }
        }
    }

    // An empty plan is begun where the vehicle is flown from, whether the map has tiles
    // to show there or not: each time the view is shown the map goes to the connected
    // vehicle's position, else to the planned home; a vehicle position that first comes
    // in while the view shows (a vehicle that connects, a fix that comes) takes the map
    // there, unless the operator has moved it meanwhile. A plan with items stays where
    // the operator left the map.
    property bool _awaitingVehicle: true
    property bool _mapMovedByOperator: false

    function _vehiclePosition() {
        var vehicle = _planMasterController.offline ? null : _planMasterController.managerVehicle
        var position = vehicle ? vehicle.coordinate : null
        return position && position.isValid && !(position.latitude === 0 && position.longitude === 0) ? position : null
    }

    function _centerOnFlownFrom() {
        if (_mapMovedByOperator || _planMasterController.containsItems) {
            return
        }
        var position = _vehiclePosition()
        if (!position) {
            var home = _missionController ? _missionController.plannedHomePosition : null
            position = home && home.isValid && !(home.latitude === 0 && home.longitude === 0) ? home : null
        }
        if (position) {
            planMap.center = QtPositioning.coordinate(position.latitude, position.longitude)
        }
    }

    function _viewShown() {
        _mapMovedByOperator = false
        _awaitingVehicle = _vehiclePosition() === null
        _centerOnFlownFrom()
    }

    function _vehiclePositionCame() {
        if (visible && _awaitingVehicle && _vehiclePosition()) {
            _awaitingVehicle = false
            _centerOnFlownFrom()
        }
    }

    onVisibleChanged: if (visible) _viewShown()
    // Made when first shown: once the map and the plan have started.
    Component.onCompleted: Qt.callLater(_viewShown)

    Connections {
        target: _planMasterController
        function onManagerVehicleChanged() {
            planView._awaitingVehicle = true
            planView._vehiclePositionCame()
        }
    }
    Connections {
        target: _planMasterController.offline ? null : _planMasterController.managerVehicle
        ignoreUnknownSignals: true
        function onCoordinateChanged() { planView._vehiclePositionCame() }
    }
    Connections {
        target: planMap.gesture
        function onPanStarted() { planView._mapMovedByOperator = true }
        function onFlickStarted() { planView._mapMovedByOperator = true }
    }

    // The map on the whole plan, its first item selected: after a plan was opened or
    // imported.
    function _showWholePlan() {
        fitMapToPlan()
        if (_visualItems && _visualItems.count > 0) {
            selectMissionItem(0)
        }
    }

    // Every position the plan holds: its items (with the areas of the patterns), the fence
    // and the rally points.
    function _planCoordinates() {
        var coordinates = []
        function add(coordinate) {
            if (coordinate && coordinate.isValid) {
                coordinates.push(coordinate)
            }
        }
        // The items' corners, from the controller (a plan of tens of thousands of items is
        // not walked here).
        var extent = _missionController ? _missionController.itemsExtent() : []
        for (var i = 0; i < extent.length; i++) {
            add(extent[i])
        }
        var fence = _geoFenceController
        for (var p = 0; fence && p < fence.polygons.count; p++) {
            var path = fence.polygons.get(p).path
            for (var v = 0; v < path.length; v++) {
                add(path[v])
            }
        }
        for (var c = 0; fence && c < fence.circles.count; c++) {
            var circle = fence.circles.get(c)
            for (var azimuth = 0; azimuth < 360; azimuth += 90) {
                add(circle.center.atDistanceAndAzimuth(circle.radius.rawValue, azimuth))
            }
        }
        if (fence) {
            add(fence.breachReturnPoint)
        }
        var rally = _rallyPointController ? _rallyPointController.points : null
        for (var r = 0; rally && r < rally.count; r++) {
            add(rally.get(r).coordinate)
        }
        return coordinates
    }

    // The map moved and zoomed so that the whole plan is in view, clear of the tool strip
    // and the map's buttons over it, within the map's zoom limits; a plan of one position
    // is centred there at the zoom the map has.
    function fitMapToPlan() {
        var coordinates = _planCoordinates()
        if (coordinates.length === 0) {
            return
        }
        var north = -90, south = 90, east = -180, west = 180
        for (var i = 0; i < coordinates.length; i++) {
            north = Math.max(north, coordinates[i].latitude)
            south = Math.min(south, coordinates[i].latitude)
            east = Math.max(east, coordinates[i].longitude)
            west = Math.min(west, coordinates[i].longitude)
        }
        var free = _freeMapArea()
        var northWest = QtPositioning.coordinate(north, west)
        var southEast = QtPositioning.coordinate(south, east)
        var single = north - south < 1e-7 && east - west < 1e-7
        // In the map's own projection: the zoom that makes the plan's extent as large as
        // the free area lets it be, then the centre that puts it in the middle of that area
        // (a second pass where the zoom limits or rounding left it off).
        for (var pass = 0; pass < 2; pass++) {
            var a = planMap.fromCoordinate(northWest, false)
            var b = planMap.fromCoordinate(southEast, false)
            if (!single) {
                var width = Math.max(1, b.x - a.x)
                var height = Math.max(1, b.y - a.y)
                var zoom = planMap.zoomLevel + Math.log(Math.min(free.width / width, free.height / height)) / Math.LN2
                planMap.zoomLevel = Math.max(planMap._minZoom, Math.min(planMap._maxZoom, zoom))
                a = planMap.fromCoordinate(northWest, false)
                b = planMap.fromCoordinate(southEast, false)
            }
            var dx = (a.x + b.x) / 2 - (free.x + free.width / 2)
            var dy = (a.y + b.y) / 2 - (free.y + free.height / 2)
            var centre = planMap.toCoordinate(Qt.point(planMap.width / 2 + dx, planMap.height / 2 + dy), false)
            if (centre.isValid) {
                planMap.center = QtPositioning.coordinate(centre.latitude, centre.longitude)
            }
        }
    }

    // The part of the map (map pixels) that nothing over it covers: right of the tool strip,
    // left of the map's buttons, with room for the markers drawn at the plan's edges.
    function _freeMapArea() {
        var room = Math.max(24, Math.min(60, Math.min(planMap.width, planMap.height) / 12))
        var left = toolStrip.x + toolStrip.width - planMap.x + room
        var right = mapControls.x - planMap.x - room
        var top = room
        var bottom = planMap.height - room
        // A map too small to leave room beside them fits the plan in the whole of it.
        if (right - left < planMap.width / 4) {
            left = room
            right = planMap.width - room
        }
        return { x: left, y: top, width: Math.max(1, right - left), height: Math.max(1, bottom - top) }
    }

    Dialog {
        id: replacePlanDialog
        objectName: "replacePlanDialog"
        property var creator: null
        anchors.centerIn: parent
        // A set width, the question wrapped in it: the dialog's size does not follow the
        // template's name.
        width: Math.min(parent.width * 0.8, 480)
        modal: true
        title: qsTr("Replace Plan")
        standardButtons: Dialog.Yes | Dialog.No
        Label {
            width: replacePlanDialog.availableWidth
            wrapMode: Text.Wrap
            text: planView.unsavedWorkText() + " " + qsTr("Replace it with a new \"%1\" plan?").arg(replacePlanDialog.creator ? replacePlanDialog.creator.name : "")
        }
        onAccepted: planView._applyCreator(creator)
    }

    EditPositionDialog {
        id: positionDialog
        objectName: "planEditPositionDialog"
        // What the dialog edits, and how a position given in it is applied to that. The
        // target lets go by itself when the object goes while the dialog is open.
        property QtObject target: null
        property var apply: null
        anchors.centerIn: parent
        onCoordinateChanged: {
            if (target && apply && coordinate.isValid) {
                apply(target, coordinate)
            }
        }
    }

    // Opens the position dialog on a position of target; apply(target, coordinate) takes
    // each position given in it.
    function editCoordinate(target, coordinate, apply) {
        positionDialog.target = null
        positionDialog.coordinate = coordinate
        positionDialog.apply = apply
        positionDialog.target = target
        positionDialog.open()
    }

    // The position of an item or a rally point; its altitude stays as it is.
    function editPosition(target) {
        editCoordinate(target, target.coordinate, function(item, coordinate) {
            item.coordinate = QtPositioning.coordinate(coordinate.latitude, coordinate.longitude, item.coordinate.altitude)
        })
    }

    // A corner of a polygon or a point of a polyline, from the menu of its handle on the map.
    Menu {
        id: vertexMenu
        objectName: "planVertexMenu"
        property QtObject shape: null
        property int vertex: -1
        MenuItem {
            objectName: "planVertexEditPosition"
            text: qsTr("Edit Position...")
            onTriggered: {
                var vertex = vertexMenu.vertex
                if (vertexMenu.shape && vertex >= 0 && vertex < vertexMenu.shape.count) {
                    planView.editCoordinate(vertexMenu.shape, vertexMenu.shape.vertexCoordinate(vertex), function(shape, coordinate) {
                        if (vertex < shape.count) {
                            vertexMenu._leaveCircle()
                            shape.adjustVertex(vertex, QtPositioning.coordinate(coordinate.latitude, coordinate.longitude,
                                                                                shape.vertexCoordinate(vertex).altitude))
                        }
                    })
                }
            }
        }
        // A polygon keeps three corners and a polyline two.
        MenuItem {
            objectName: "planVertexRemove"
            text: qsTr("Remove")
            enabled: vertexMenu.shape !== null && vertexMenu.vertex >= 0 && vertexMenu.vertex < vertexMenu.shape.count
                     && vertexMenu.shape.count > vertexMenu._fewestVertices
            onTriggered: {
                vertexMenu._leaveCircle()
                vertexMenu.shape.removeVertex(vertexMenu.vertex)
            }
        }
        readonly property int _fewestVertices: shape && shape.area !== undefined ? 3 : 2
        // A polygon drawn as a circle is one no more once a corner is edited on its own.
        function _leaveCircle() {
            if (shape && shape.circleMode === true) {
                shape.circleMode = false
            }
        }
        onClosed: if (shape && shape.area !== undefined) shape.selectedVertex = -1
    }

    function openVertexMenu(shape, vertex) {
        // A polygon's corner handle shows which corner the menu is for.
        if (shape && shape.area !== undefined) {
            shape.selectedVertex = vertex
        }
        vertexMenu.shape = shape
        vertexMenu.vertex = vertex
        vertexMenu.popup()
    }

    PlanToolBar {
        id: toolBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        planMasterController: _planMasterController
        onOpenRequested: planView.requestOpen(false)
        onImportRequested: planView.requestOpen(true)
        onDownloadRequested: planView.requestDownload()
        onClearRequested: planView.requestClear(vehicleToo)
        onSaveAsRequested: planView.requestSaveAs()
        onSaveRequested: planView.savePlan(file, false)
        onExportKmlRequested: kmlDialog.open()
        onMissionsRequested: if (planOverlay.item) planOverlay.item.openMissionFiles()
    }

    // The build's overlay of the plan view (its mission popup).
    Loader {
        id: planOverlay
        objectName: "planViewOverlay"
        anchors.fill: parent
        z: 100
        source: Orvane.corePlugin && Orvane.corePlugin.options ? Orvane.corePlugin.options.planViewOverlay : ""
        onLoaded: item.planView = planView
    }

    // ---- the item list, at the right
    Rectangle {
        id: itemPanel
        objectName: "planItemPanel"
        anchors.top: toolBar.bottom
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        width: Math.min(400, parent.width * 0.35)
        color: ShellStyle.panelColor

        TabBar {
            id: layerBar
            objectName: "planLayerBar"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            TabButton { objectName: "planLayerMission"; text: qsTr("Mission") }
            TabButton { objectName: "planLayerFence"; text: qsTr("Fence") }
            TabButton { objectName: "planLayerRally"; text: qsTr("Rally") }
        }

        StackLayout {
            anchors.top: layerBar.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 4
            currentIndex: layerBar.currentIndex

            // Mission: its start, its items and its end, then one row per item; the
            // selected one opens its editor.
            ColumnLayout {
                spacing: 4

                MissionSegmentBar {
                    objectName: "planSegments"
                    Layout.fillWidth: true
                    missionController: planView._missionController
                    landingPatternNames: planView._landingPatternNames
                    mapCenter: planMap.center
                }

            ListView {
                id: missionList
                objectName: "planMissionList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                spacing: 4
                model: planView._visualItems
                // The selected item's row and editor in view.
                readonly property int selectedIndex: planView._missionController ? planView._missionController.currentPlanViewVIIndex : -1
                onSelectedIndexChanged: if (selectedIndex >= 0) Qt.callLater(function() { missionList.positionViewAtIndex(missionList.selectedIndex, ListView.Beginning) })
                delegate: Column {
                    id: missionRow
                    objectName: "missionItemRow_" + index
                    // The list lets go of an item (a cleared plan, a removed item) before
                    // the row made for it goes: every binding below stands without it.
                    readonly property var missionItem: object
                    readonly property bool _current: missionItem ? missionItem.isCurrentItem : false
                    width: missionList.width
                    spacing: 2

                    Rectangle {
                        objectName: "missionItemHeader_" + index
                        width: parent.width
                        height: headerRow.implicitHeight + 8
                        radius: 3
                        color: missionRow._current ? pal.buttonHighlight : pal.button
                        MouseArea {
                            anchors.fill: parent
                            onClicked: if (missionRow.missionItem) planView.selectMissionItem(missionRow.missionItem.sequenceNumber)
                        }
                        RowLayout {
                            id: headerRow
                            anchors.fill: parent
                            anchors.margins: 4
                            Label {
                                objectName: "missionItemTitle"
                                Layout.fillWidth: true
                                text: planView.itemTitle(missionRow.missionItem)
                                color: missionRow._current ? pal.buttonHighlightText : pal.buttonText
                                elide: Text.ElideRight
                            }
                            Button {
                                objectName: "missionItemPosition_" + index
                                visible: missionRow._current && missionRow.missionItem.specifiesCoordinate
                                         && missionRow.missionItem.coordinate.isValid
                                text: qsTr("Position...")
                                onClicked: planView.editPosition(missionRow.missionItem)
                            }
                            // A region of interest under way at the selected item ends after it.
                            Button {
                                objectName: "missionItemRoiOff_" + index
                                visible: missionRow._current && planView._missionController.isROIActive
                                text: qsTr("ROI Off")
                                onClicked: planView.cancelRegionOfInterest()
                            }
                            Button {
                                objectName: "missionItemDelete_" + index
                                visible: index > 0 && missionRow._current
                                // The takeoff goes only when no other item follows it.
                                enabled: missionRow.missionItem && planView._visualItems && planView._visualItems.count > 0
                                         && planView._missionController.isItemRemovable(missionRow.missionItem.sequenceNumber)
                                text: qsTr("Delete")
                                onClicked: planView._missionController.removeVisualItem(index)
                            }
                        }
                    }
                    // The selected item's editor; the other rows are their headers alone.
                    // The loader is shown only while it is active: one that let its editor
                    // go keeps the editor's height, which the column would leave blank.
                    Loader {
                        objectName: "missionItemEditorLoader_" + index
                        width: parent.width
                        active: missionRow._current && missionRow.missionItem.editorQml !== ""
                        visible: active
                        source: active ? missionRow.missionItem.editorQml : ""
                        onLoaded: {
                            item.objectName = "missionItemEditor_" + index
                            item.availableWidth = Qt.binding(function() { return missionRow.width })
                            item.missionItem = missionRow.missionItem
                        }
                    }
                }
            }
            }

            // Fence: its shapes and breach return point.
            Flickable {
                objectName: "planFenceLayer"
                clip: true
                contentHeight: fenceEditor.height
                GeoFenceEditor {
                    id: fenceEditor
                    objectName: "geoFenceEditor"
                    width: parent.width
                    availableWidth: parent.width
                    geoFenceController: planView._geoFenceController
                }
            }

            // Rally points: one row per point; the selected one opens its editor.
            ListView {
                id: rallyList
                objectName: "planRallyList"
                clip: true
                spacing: 4
                model: planView._rallyPointController ? planView._rallyPointController.points : null
                header: Label {
                    width: rallyList.width
                    visible: rallyList.count === 0
                    height: visible ? implicitHeight + 8 : 0
                    text: qsTr("Choose the rally point tool and click the map where the vehicle may go instead of home.")
                    color: pal.text
                    wrapMode: Text.WordWrap
                }
                delegate: Column {
                    id: rallyRow
                    objectName: "rallyPointRow_" + index
                    readonly property var rallyPoint: object
                    readonly property bool current: planView._rallyPointController.currentRallyPoint === rallyPoint
                    width: rallyList.width
                    spacing: 2
                    Rectangle {
                        objectName: "rallyPointHeader_" + index
                        width: parent.width
                        height: rallyHeader.implicitHeight + 8
                        radius: 3
                        color: rallyRow.current ? pal.buttonHighlight : pal.button
                        MouseArea {
                            anchors.fill: parent
                            onClicked: planView._rallyPointController.currentRallyPoint = rallyRow.rallyPoint
                        }
                        RowLayout {
                            id: rallyHeader
                            anchors.fill: parent
                            anchors.margins: 4
                            Label {
                                Layout.fillWidth: true
                                text: qsTr("Rally Point %1").arg(index + 1)
                                color: rallyRow.current ? pal.buttonHighlightText : pal.buttonText
                            }
                            Button {
                                objectName: "rallyPointPosition_" + index
                                visible: rallyRow.current
                                text: qsTr("Position...")
                                onClicked: planView.editPosition(rallyRow.rallyPoint)
                            }
                            Button {
                                objectName: "rallyPointDelete_" + index
                                visible: rallyRow.current
                                text: qsTr("Delete")
                                onClicked: planView._rallyPointController.removePoint(rallyRow.rallyPoint)
                            }
                        }
                    }
                    // As in the mission list: shown only while active, or the row keeps
                    // the height of the editor it let go.
                    Loader {
                        width: parent.width
                        active: rallyRow.current
                        visible: active
                        source: active ? planView._rallyPointController.editorQml : ""
                        onLoaded: {
                            item.objectName = "rallyPointEditor_" + index
                            item.availableWidth = Qt.binding(function() { return rallyRow.width })
                            item.rallyPoint = rallyRow.rallyPoint
                        }
                    }
                }
            }
        }
    }

    // ---- the terrain profile of the mission, under the map: distance from the mission
    // start along, altitude up, both in the operator's units; a marker per mission item;
    // the altitudes under the pointer while the left button is held; the right button
    // pans, the wheel zooms; the reference button switches the altitude reference.
    Rectangle {
        id: profilePanel
        objectName: "planTerrainPanel"
        anchors.left: parent.left
        anchors.right: itemPanel.left
        anchors.bottom: parent.bottom
        height: profileButton.checked ? 200 : profileButton.height + 8
        color: ShellStyle.panelColor

        readonly property var _units: Orvane.unitsConversion ? Orvane.unitsConversion : null
        readonly property string _distanceUnits: _units ? _units.appSettingsHorizontalDistanceUnitsString : "m"
        readonly property string _heightUnits: _units ? _units.appSettingsVerticalDistanceUnitsString : "m"
        function _distance(meters) {
            return _units ? _units.metersToAppSettingsHorizontalDistanceUnits(meters) : meters
        }
        function _height(meters) {
            return _units ? _units.metersToAppSettingsVerticalDistanceUnits(meters) : meters
        }
        // Whole numbers, with one decimal below ten.
        function _number(value) {
            return Math.abs(value) < 10 ? value.toFixed(1) : Math.round(value).toString()
        }
        readonly property var _referenceNames: ({ 1: "MSL", 2: "AGL", 3: "HGT" })
        // A plan with no leg flown (none but its start) has nothing to scale: its axes
        // read nothing rather than one altitude five times.
        readonly property bool _hasFlight: !!planView._missionController && planView._missionController.missionDistance > 0

        Button {
            id: profileButton
            objectName: "planTerrainButton"
            anchors.left: parent.left
            anchors.top: parent.top
            anchors.margins: 4
            checkable: true
            text: qsTr("Terrain Profile")
        }
        Label {
            id: profileDistance
            objectName: "planMissionDistance"
            anchors.left: profileButton.right
            anchors.verticalCenter: profileButton.verticalCenter
            anchors.leftMargin: 8
            // Nothing of a plan replaced while the new one's distance is worked out.
            text: planView._missionController && planView._missionController.flightFiguresPending
                  ? qsTr("Distance \u2026")
                  : planView._missionController
                  ? qsTr("Distance %1").arg(Orvane.unitsConversion
                                            ? Orvane.unitsConversion.horizontalDistanceText(planView._missionController.missionDistance)
                                            : Math.round(planView._missionController.missionDistance).toFixed(0) + " m")
                  : ""
            color: pal.text
        }
        // The altitude reference of the vertical axis: HGT, AGL, MSL and round again.
        Button {
            id: referenceButton
            objectName: "planTerrainReference"
            anchors.left: profileDistance.right
            anchors.leftMargin: 12
            anchors.verticalCenter: profileButton.verticalCenter
            visible: profileButton.checked
            text: profilePanel._referenceNames[terrainProfile.reference] || "MSL"
            onClicked: terrainProfile.reference = terrainProfile.reference === TerrainProfile.HGT ? TerrainProfile.AGL
                                                : terrainProfile.reference === TerrainProfile.AGL ? TerrainProfile.MSL
                                                : TerrainProfile.HGT
        }
        Label {
            objectName: "planTerrainUnavailable"
            anchors.left: referenceButton.right
            anchors.leftMargin: 12
            anchors.verticalCenter: profileButton.verticalCenter
            visible: profileButton.checked && terrainProfile.terrainUnavailable
            text: qsTr("Terrain unavailable")
            color: ShellStyle.warningColor
        }

        // The vertical axis: five labels from the top of the chart to its bottom, in the
        // reference's altitudes as the chart is zoomed and panned.
        Item {
            id: heightAxis
            objectName: "planTerrainHeightAxis"
            visible: profileButton.checked
            anchors.left: parent.left
            anchors.top: terrainProfile.top
            anchors.bottom: terrainProfile.bottom
            width: 64
            Label {
                objectName: "planTerrainHeightUnits"
                anchors.left: parent.left
                anchors.leftMargin: 4
                anchors.bottom: parent.top
                text: profilePanel._heightUnits
                color: pal.text
                font.pointSize: 8
            }
            Repeater {
                model: 5
                Label {
                    objectName: "planTerrainHeightLabel_" + index
                    readonly property real fraction: index / 4
                    readonly property real _contentY: (fraction * terrainProfile.height - terrainProfile.pan.y) / terrainProfile.zoom.y
                    readonly property real meters: terrainProfile.rangeMax
                                                   - (terrainProfile.height > 0 ? _contentY / terrainProfile.height : 0)
                                                     * (terrainProfile.rangeMax - terrainProfile.rangeMin)
                    anchors.right: parent.right
                    anchors.rightMargin: 4
                    y: fraction * heightAxis.height - height / 2
                    text: profilePanel._hasFlight ? profilePanel._number(profilePanel._height(meters)) : ""
                    color: pal.text
                    font.pointSize: 8
                }
            }
        }
        // The horizontal axis: five labels from the start of the chart to its end, in
        // distance from the mission start as the chart is zoomed and panned.
        Item {
            id: distanceAxis
            objectName: "planTerrainDistanceAxis"
            visible: profileButton.checked
            anchors.left: terrainProfile.left
            anchors.right: terrainProfile.right
            anchors.top: terrainProfile.bottom
            height: 16
            Repeater {
                model: 5
                Label {
                    objectName: "planTerrainDistanceLabel_" + index
                    readonly property real fraction: index / 4
                    readonly property real _contentX: (fraction * terrainProfile.width - terrainProfile.pan.x) / terrainProfile.zoom.x
                    readonly property real meters: terrainProfile.width > 0
                                                   ? _contentX / terrainProfile.width * terrainProfile.missionDistance : 0
                    x: Math.max(0, Math.min(distanceAxis.width - width, fraction * distanceAxis.width - width / 2))
                    text: profilePanel._hasFlight ? profilePanel._number(profilePanel._distance(meters))
                                                    + (index === 4 ? " " + profilePanel._distanceUnits : "")
                                                  : ""
                    color: pal.text
                    font.pointSize: 8
                }
            }
        }

        TerrainProfile {
            id: terrainProfile
            objectName: "planTerrainProfile"
            visible: profileButton.checked
            anchors.left: heightAxis.right
            anchors.right: parent.right
            anchors.top: profileButton.bottom
            anchors.bottom: parent.bottom
            anchors.topMargin: 14
            anchors.rightMargin: 8
            anchors.bottomMargin: 20
            clip: true
            missionController: planView._missionController
            pixelsPerMeter: planView._missionController && planView._missionController.missionDistance > 0
                            ? width / planView._missionController.missionDistance : 1

            // A marker for each mission item at its distance from the start, made while
            // the profile is shown (a plan of thousands does not make thousands of
            // markers nobody sees).
            Repeater {
                model: terrainProfile.visible ? planView._visualItems : null
                Rectangle {
                    objectName: "planTerrainItemMarker_" + index
                    readonly property var missionItem: object
                    // The items the list and the map number, by the same number; commands
                    // without a position have no place along the flight.
                    visible: !missionItem.isMissionSettingsItem && planView.isNumberedOnMap(missionItem)
                    x: missionItem.distanceFromStart * terrainProfile.pixelsPerMeter * terrainProfile.zoom.x + terrainProfile.pan.x - width / 2
                    y: 0
                    width: 2
                    height: terrainProfile.height
                    color: "#80ffffff"
                    Label {
                        objectName: "planTerrainItemLabel_" + index
                        anchors.top: parent.top
                        // Right of its marker, or left of it where it would run past the
                        // chart's end (the chart clips it): the last item is labelled too.
                        x: parent.x + parent.width + 2 + width <= terrainProfile.width ? parent.width + 2 : -width - 2
                        text: missionItem.displayedSequenceNumber
                        color: pal.text
                        font.pointSize: 7
                    }
                }
            }

            MouseArea {
                id: terrainProfileMouse
                objectName: "planTerrainMouseArea"
                anchors.fill: parent
                acceptedButtons: Qt.LeftButton | Qt.RightButton
                property point _last
                onPressed: {
                    _last = Qt.point(mouse.x, mouse.y)
                    if (mouse.button === Qt.LeftButton) {
                        terrainProfile.pointerPos = Qt.point(mouse.x, mouse.y)
                    }
                }
                onPositionChanged: {
                    if (pressedButtons & Qt.LeftButton) {
                        terrainProfile.pointerPos = Qt.point(mouse.x, mouse.y)
                    } else if (pressedButtons & Qt.RightButton) {
                        terrainProfile.addPan(Qt.vector2d(mouse.x - _last.x, mouse.y - _last.y))
                    }
                    _last = Qt.point(mouse.x, mouse.y)
                }
                onWheel: terrainProfile.zoomAt(Qt.point(wheel.x, wheel.y), wheel.angleDelta.y > 0 ? 1 : -1)
            }

            // What lies under the pointer while the left button is held.
            Rectangle {
                id: probe
                objectName: "planTerrainProbe"
                readonly property bool _probing: terrainProfileMouse.pressedButtons & Qt.LeftButton
                visible: _probing
                x: Math.min(terrainProfile.width - width, Math.max(0, terrainProfile.pointerPos.x + 8))
                y: 2
                width: probeText.implicitWidth + 8
                height: probeText.implicitHeight + 4
                color: "#c0000000"
                Label {
                    id: probeText
                    objectName: "planTerrainProbeText"
                    anchors.centerIn: parent
                    color: "white"
                    font.pointSize: 8
                    text: {
                        var lines = [ qsTr("Distance %1 %2").arg(profilePanel._number(profilePanel._distance(terrainProfile.pointerPosDistance)))
                                                             .arg(profilePanel._distanceUnits) ]
                        lines.push(terrainProfile.pointerPosUavAlt > -1000
                                   ? qsTr("Flight %1 %2").arg(profilePanel._number(profilePanel._height(terrainProfile.pointerPosUavAlt)))
                                                         .arg(profilePanel._heightUnits)
                                   : qsTr("Flight -"))
                        lines.push(terrainProfile.pointerPosTerrainAlt > -1000
                                   ? qsTr("Terrain %1 %2").arg(profilePanel._number(profilePanel._height(terrainProfile.pointerPosTerrainAlt)))
                                                          .arg(profilePanel._heightUnits)
                                   : qsTr("Terrain -"))
                        return lines.join("\n")
                    }
                }
            }
        }
    }

    // ---- the map
    Map {
        id: planMap
        objectName: "planMap"
        anchors.left: parent.left
        anchors.right: itemPanel.left
        anchors.top: toolBar.bottom
        anchors.bottom: profilePanel.top
        plugin: Plugin { name: "Orvane" }
        gesture.enabled: true
        copyrightsVisible: false

        readonly property var _flightMapSettings: Orvane.settingsManager ? Orvane.settingsManager.flightMapSettings : null
        readonly property string mapTypeName: _flightMapSettings
                                              ? _flightMapSettings.mapProvider.rawValue + " " + _flightMapSettings.mapType.rawValue
                                              : ""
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

        // Qt Location lays its items out again after a change of the map's size only when
        // the camera changes too; a panel opened beside or under the map (the terrain
        // profile) changes the size alone, and the markers would stay where they stood
        // while the map, its lines and its clicks follow the new size. A change of the
        // camera too small to show lays them out where they belong.
        function _layOutItemsAgain() {
            var zoom = zoomLevel
            zoomLevel = zoom - 1e-6 > minimumZoomLevel ? zoom - 1e-6 : zoom + 1e-6
            zoomLevel = zoom
        }
        readonly property real _minZoom: Math.max(Orvane.flightMapMinZoom, minimumZoomLevel)
        readonly property real _maxZoom: Math.min(Orvane.flightMapMaxZoom, maximumZoomLevel)
        function zoomBy(step) {
            zoomLevel = Math.max(_minZoom, Math.min(_maxZoom, Math.round(zoomLevel) + step))
        }

        onWidthChanged: Qt.callLater(_layOutItemsAgain)
        onHeightChanged: Qt.callLater(_layOutItemsAgain)

        // The custom imagery over the base map, while the overlay is switched on.
        CustomMapOverlay {
            baseMap: planMap
        }

        // The sea marks over the OpenSeaMap base map, under everything the map shows.
        SeaMarksMap {
            baseMap: planMap
        }
        Component.onCompleted: {
            zoomLevel = Orvane.flightMapZoom > 2 ? Orvane.flightMapZoom : 17
            center = Orvane.flightMapPosition
            _chooseMapType()
        }

        // Clicks on the map add what the active tool makes; the map's own gestures pan
        // and zoom it. Markers above take their own clicks and drags.
        MouseArea {
            objectName: "planMapClickArea"
            anchors.fill: parent
            z: 1
            cursorShape: planView.activeTool !== planView.toolSelect ? Qt.CrossCursor : Qt.ArrowCursor
            onClicked: {
                const coordinate = planMap.toCoordinate(Qt.point(mouse.x, mouse.y), false)
                // Without a tool, and with no shape being traced, a click lists the airspace
                // restrictions there, as on the fly view's map.
                if (planView.activeTool === planView.toolSelect && !planView.tracedShape() && planMap._airspaceClickable
                        && planMap._airspace.getRestrictionsAt(coordinate)) {
                    planAirspaceMarker.coordinate = coordinate
                    const point = planMap.mapToItem(Overlay.overlay, mouse.x, mouse.y)
                    planAirspacePopup.x = Math.max(0, Math.min(point.x, Overlay.overlay.width - planAirspacePopup.width))
                    planAirspacePopup.y = Math.max(0, Math.min(point.y, Overlay.overlay.height - planAirspacePopup.height))
                    planAirspacePopup.open()
                    return
                }
                planView.mapClicked(coordinate)
            }
        }

        // The airspace service's restrictions, while the map shows airspaces.
        readonly property var _airspace: Orvane.airspaceManager ? Orvane.airspaceManager : null
        readonly property bool _airspaceShown: _airspace !== null && _airspace.airspaceVisible && _airspace.airspaces !== null
        readonly property bool _airspaceClickable: _airspaceShown
                                                   && (_airspace.airspaces.polygons.count > 0 || _airspace.airspaces.circles.count > 0)
        MapItemView {
            objectName: "planAirspacePolygons"
            z: 2
            model: planMap._airspaceShown ? planMap._airspace.airspaces.dynamicPolygons : []
            delegate: MapPolygon {
                geoShape: object.polygon
                color: object.color
                border.color: object.lineColor
                border.width: object.lineWidth
            }
        }
        MapItemView {
            objectName: "planAirspaceCircles"
            z: 2
            model: planMap._airspaceShown ? planMap._airspace.airspaces.circles : []
            delegate: MapCircle {
                center: object.circle.center
                radius: object.circle.radius
                color: object.color
                border.color: object.lineColor
                border.width: object.lineWidth
            }
        }
        MapQuickItem {
            id: planAirspaceMarker
            objectName: "planAirspaceClickMarker"
            visible: planAirspacePopup.visible
            anchorPoint.x: sourceItem.width / 2
            anchorPoint.y: sourceItem.height / 2
            z: 13
            sourceItem: Rectangle { width: 14; height: 14; radius: 7; color: "red"; border.color: "white"; border.width: 2 }
        }

        // The mission's legs, and the path the vehicle is predicted to fly (along its turns,
        // where the vehicle's path app gives one). Each leg runs from where the item before
        // it ends (a pattern's exit) to where the next begins, as the vehicle flies it; the
        // patterns draw their own passes. Legs that follow on from each other are one line.
        MissionLegPaths {
            id: legPaths
            segments: planView._missionController ? planView._missionController.simpleFlightPathSegments : null
        }
        // A line a piece of a run (the pieces of a run meet end to end): a moved waypoint
        // has only the pieces it is in laid out again.
        MapItemView {
            objectName: "planFlightLegs"
            z: 5
            model: legPaths
            delegate: MapPolyline {
                objectName: "planFlightLegRun_" + index
                line.width: 3
                // The legs a region of interest governs while it is edited stand out.
                line.color: model.special ? "#ff4081" : "#f9a825"
                readonly property bool highlighted: model.special
                z: 5
                readonly property var piece: model.piecePath
                onPieceChanged: setPath(piece)
                Component.onCompleted: if (pathLength() === 0) setPath(piece)
            }
        }
        // The direction of flight on the legs the controller marks: into and out of a
        // pattern, every sixth leg of a run of waypoints, and the last leg. A plan of more
        // of them than the map makes visuals for has them drawn in one picture, below.
        MapItemView {
            objectName: "planDirectionArrows"
            z: 5
            model: planView._missionController && !planView._arrowsInOnePicture ? planView._missionController.directionArrows : null
            delegate: MissionLegArrow {
                objectName: "planDirectionArrow_" + index
                segment: object
                mapBearing: planMap.bearing
                z: 5
            }
        }
        MissionMarkerLayer {
            objectName: "planArrowLayer"
            anchors.fill: parent
            z: 5
            map: planMap
            arrows: planView._missionController && planView._arrowsInOnePicture ? planView._missionController.directionArrows : null
            missionController: planView._missionController
        }
        // The markers of the mission items the map makes no visual for (those of a large
        // plan, but its first item, its take-off, its patterns and the selected item), all
        // of them, in one picture under the visuals. A click on one selects its item.
        MissionMarkerLayer {
            id: markerLayer
            objectName: "planMarkerLayer"
            anchors.fill: parent
            z: 19
            map: planMap
            items: planView._visualItems
            visuals: mapItems
            missionController: planView._missionController
            clickThrough: planView.activeTool !== planView.toolSelect
            onClicked: planView.selectMissionItem(sequenceNumber)
        }
        // The legs' labels the controller makes for a VTOL's plan.
        MapItemView {
            objectName: "planLegLabels"
            z: 6
            model: planView._missionController ? planView._missionController.wayPointLabels : []
            delegate: MissionLegLabel {
                objectName: "planLegLabel_" + index
                leg: modelData
                mapBearing: planMap.bearing
                z: 6
            }
        }
        MapPolyline {
            objectName: "planPredictedPath"
            path: planView._missionController ? planView._missionController.predictedWaypointPath : []
            line.width: 2
            line.color: "#29b6f6"
            z: 6
        }
        MapPolyline {
            objectName: "planDubinsPath"
            path: planView._missionController ? planView._missionController.dubinsPath : []
            line.width: 2
            line.color: "#ab47bc"
            z: 6
        }

        // Fence shapes: green for inclusion, red for exclusion; the one the fence editor
        // edits shows its handles. The shapes leave clicks to the map's tools.
        readonly property color _inclusionColor: "#2e7d32"
        readonly property color _exclusionColor: "#c62828"
        // The fence polygon whose corners are being dragged (one shape is edited at a time).
        property var _editedPolygon: null

        MapItemView {
            objectName: "planFencePolygons"
            z: 8
            model: planView._geoFenceController ? planView._geoFenceController.polygons : null
            delegate: MapPolygon {
                objectName: "planFencePolygon_" + index
                readonly property var polygon: object
                // The model lets go of its shapes before their delegates go.
                readonly property bool editing: polygon ? polygon.interactive : false
                path: polygon ? polygon.path : []
                z: 8
                color: Qt.rgba(border.color.r, border.color.g, border.color.b, editing ? 0.3 : 0.15)
                border.color: polygon && polygon.inclusion ? planMap._inclusionColor : planMap._exclusionColor
                border.width: editing ? 4 : 3
                onEditingChanged: {
                    if (editing) {
                        planMap._editedPolygon = polygon
                    } else if (planMap._editedPolygon === polygon) {
                        planMap._editedPolygon = null
                    }
                }
                Component.onDestruction: if (planMap._editedPolygon === polygon) planMap._editedPolygon = null
            }
        }

        // Corner handles of the polygon being edited.
        MapItemView {
            objectName: "planFenceVertices"
            z: 18
            model: planMap._editedPolygon ? planMap._editedPolygon.pathModel : null
            delegate: MissionItemMapMarker {
                clickThrough: planView.activeTool !== planView.toolSelect
                objectName: "planFenceVertex_" + index
                map: planMap
                coordinate: object ? object.coordinate : QtPositioning.coordinate()
                label: ""
                draggable: true
                current: true
                z: 18
                onDragged: planMap._editedPolygon.adjustVertex(index, coordinate)
                onClicked: planView.openVertexMenu(planMap._editedPolygon, index)
            }
        }

        MapItemView {
            objectName: "planFenceCircles"
            z: 8
            model: planView._geoFenceController ? planView._geoFenceController.circles : null
            delegate: MapCircle {
                objectName: "planFenceCircle_" + index
                readonly property var circle: object
                center: circle ? circle.center : QtPositioning.coordinate()
                radius: circle ? circle.radius.rawValue : 0
                z: 8
                color: Qt.rgba(border.color.r, border.color.g, border.color.b, circle && circle.interactive ? 0.3 : 0.15)
                border.color: circle && circle.inclusion ? planMap._inclusionColor : planMap._exclusionColor
                border.width: circle && circle.interactive ? 4 : 3
            }
        }

        // Centre handles of the circles, shown while the circle is edited.
        MapItemView {
            objectName: "planFenceCircleCenters"
            z: 18
            model: planView._geoFenceController ? planView._geoFenceController.circles : null
            delegate: MissionItemMapMarker {
                clickThrough: planView.activeTool !== planView.toolSelect
                objectName: "planFenceCircleCenter_" + index
                readonly property var circle: object
                map: planMap
                visible: circle ? circle.interactive : false
                coordinate: circle ? circle.center : QtPositioning.coordinate()
                label: ""
                draggable: true
                current: true
                z: 18
                onDragged: circle.center = coordinate
            }
        }

        // Rally points: draggable while selected.
        MapItemView {
            objectName: "planRallyPoints"
            z: 15
            model: planView._rallyPointController ? planView._rallyPointController.points : null
            delegate: MissionItemMapMarker {
                clickThrough: planView.activeTool !== planView.toolSelect
                objectName: "planRallyMarker_" + index
                readonly property var rallyPoint: object
                map: planMap
                coordinate: rallyPoint ? rallyPoint.coordinate : QtPositioning.coordinate()
                label: "R"
                current: planView._rallyPointController.currentRallyPoint === rallyPoint
                draggable: current
                z: 15
                onClicked: {
                    planView._rallyPointController.currentRallyPoint = rallyPoint
                    planView.editingLayer = planView.layerRally
                }
                onDragged: rallyPoint.coordinate = QtPositioning.coordinate(coordinate.latitude, coordinate.longitude,
                                                                            rallyPoint.coordinate.altitude)
            }
        }

        // The breach return point of the fence.
        MapQuickItem {
            objectName: "planBreachReturnMarker"
            visible: planView._geoFenceController ? planView._geoFenceController.breachReturnPoint.isValid : false
            coordinate: visible ? planView._geoFenceController.breachReturnPoint : QtPositioning.coordinate()
            anchorPoint.x: sourceItem.width / 2
            anchorPoint.y: sourceItem.height / 2
            z: 14
            sourceItem: Rectangle {
                width: 20
                height: 20
                radius: 4
                color: "#2e7d32"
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
    }

    // The mission items on the map, each through its own map visual: all of a plan's items
    // up to the model's bound, of a larger plan its first item, its take-off, its patterns
    // and the selected one (the marker layer on the map draws the others).
    MissionMapItemsModel {
        id: mapItems
        objectName: "planMapItems"
        items: planView._visualItems
        currentItem: planView._missionController && planView._missionController.currentPlanViewItem
                     ? planView._missionController.currentPlanViewItem : null
    }
    Repeater {
        model: mapItems
        delegate: Loader {
            id: visualLoader
            objectName: "missionItemVisualLoader_" + index
            readonly property var missionItem: object
            // The items name their visuals by file name, among the program's QML files.
            readonly property string _visual: missionItem ? missionItem.mapVisualQML : ""
            source: _visual === "" || _visual.indexOf(":") >= 0 ? _visual : "qrc:/qml/" + _visual
            onLoaded: {
                item.objectName = "missionItemVisual_" + index
                item.missionItem = missionItem
                item.map = planMap
                item.toolActive = Qt.binding(function() { return planView.activeTool !== planView.toolSelect })
            }
            readonly property bool placing: item !== null && item.placing === true
            onPlacingChanged: planView._visualPlacing(visualLoader, placing)
            Component.onDestruction: planView._visualPlacing(visualLoader, false)
            Connections {
                target: item
                ignoreUnknownSignals: true
                function onClicked(sequenceNumber) { planView.selectMissionItem(sequenceNumber) }
                function onVertexClicked(shape, vertex) { planView.openVertexMenu(shape, vertex) }
            }
        }
    }

    // ---- the tool strip, over the map's left edge
    Rectangle {
        id: toolStrip
        objectName: "planToolStrip"
        anchors.left: planMap.left
        anchors.top: planMap.top
        anchors.margins: ShellStyle.margin
        width: toolColumn.implicitWidth + 8
        height: toolColumn.implicitHeight + 8
        radius: 4
        color: ShellStyle.panelColor
        opacity: 0.95
        z: 30

        // The strip takes every click and turn of the wheel on it, on a tool that cannot
        // be used now as between the tools: none reaches the map under it.
        MouseArea {
            objectName: "planToolStripClickStop"
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            onWheel: wheel.accepted = true
        }

        // A tool of the strip: chosen by a click, put down by another. One that cannot be
        // used now is shown so, and is put down should it be the one chosen.
        component ToolButtonItem: Button {
            id: toolButton
            property string tool
            // Whether the plan takes what the tool makes now.
            property bool usable: true
            // Whether the tool waits for clicks on the map; one that does not makes its item
            // when chosen (used).
            property bool takesMapClicks: true
            signal used()
            enabled: usable && !planView.editorTakesMapClicks
            Layout.fillWidth: true
            checked: takesMapClicks && planView.activeTool === tool
            opacity: enabled ? 1 : 0.4
            ToolTip.visible: hovered && ToolTip.text !== ""
            ToolTip.delay: 500
            onClicked: {
                if (!takesMapClicks) {
                    used()
                    return
                }
                planView.activeTool = planView.activeTool === tool ? planView.toolSelect : tool
            }
            onEnabledChanged: _putDownWhenUnusable()
            onTakesMapClicksChanged: _putDownWhenUnusable()
            function _putDownWhenUnusable() {
                if ((!enabled || !takesMapClicks) && planView.activeTool === tool) {
                    planView.activeTool = planView.toolSelect
                }
            }
        }

        // In columns side by side where the map is too low for one (the terrain profile
        // open in a low window): the strip stays on the map, off the profile's controls.
        GridLayout {
            id: toolColumn
            anchors.centerIn: parent
            flow: GridLayout.TopToBottom
            rowSpacing: 2
            columnSpacing: 2
            readonly property real _rowHeight: children.length > 0 ? children[0].implicitHeight + rowSpacing : 1
            rows: Math.max(1, Math.floor((planMap.height - 2 * ShellStyle.margin - 8 + rowSpacing) / _rowHeight))

            ToolButtonItem {
                objectName: "planToolTakeoff"
                text: qsTr("Takeoff")
                tool: planView.toolTakeoff
                usable: planView._missionController ? planView._missionController.isInsertTakeoffValid : false
            }
            ToolButtonItem {
                objectName: "planToolWaypoint"
                text: qsTr("Waypoint")
                tool: planView.toolWaypoint
            }
            ToolButtonItem {
                objectName: "planToolRoi"
                text: qsTr("ROI")
                tool: planView.toolRoi
            }

            ToolButtonItem {
                objectName: "planToolLand"
                text: qsTr("Land")
                tool: planView.toolLand
                usable: planView._missionController ? planView._missionController.isInsertLandValid : false
                takesMapClicks: planView._landsWhereClicked
                ToolTip.text: planView._landsWhereClicked ? qsTr("A landing where you click the map")
                                                          : qsTr("A Return To Launch: the vehicle lands where it was launched")
                onUsed: planView.addReturnLanding()
            }
            Button {
                objectName: "planToolFencePolygon"
                Layout.fillWidth: true
                // A shape added would show the Fence tab while the editor still takes the
                // next click on the map.
                enabled: !planView.editorTakesMapClicks
                opacity: enabled ? 1 : 0.4
                text: qsTr("Fence Polygon")
                onClicked: planView.addFencePolygon()
            }
            Button {
                objectName: "planToolFenceCircle"
                Layout.fillWidth: true
                // A shape added would show the Fence tab while the editor still takes the
                // next click on the map.
                enabled: !planView.editorTakesMapClicks
                opacity: enabled ? 1 : 0.4
                text: qsTr("Fence Circle")
                onClicked: planView.addFenceCircle()
            }
            ToolButtonItem {
                objectName: "planToolBreachReturn"
                text: qsTr("Breach Return")
                tool: planView.toolBreachReturn
            }
            ToolButtonItem {
                objectName: "planToolRally"
                text: qsTr("Rally Point")
                tool: planView.toolRally
            }
            Button {
                id: patternButton
                objectName: "planToolPattern"
                Layout.fillWidth: true
                text: qsTr("Pattern")
                visible: creatorRepeater.count > 0 || planView._landingPatternNames.length > 0
                onClicked: patternMenu.open()
                Menu {
                    id: patternMenu
                    objectName: "planPatternMenu"
                    x: patternButton.width
                    // The templates, each with its picture: a new plan in place of this one.
                    MenuItem {
                        objectName: "planCreatorsHeading"
                        text: qsTr("New Plan")
                        enabled: false
                        visible: creatorRepeater.count > 0
                        height: visible ? implicitHeight : 0
                    }
                    Instantiator {
                        id: creatorRepeater
                        model: _planMasterController.planCreators
                        delegate: MenuItem {
                            objectName: "planCreator_" + index
                            text: object.name
                            icon.source: "qrc:" + object.imageResource
                            icon.color: "transparent"
                            icon.width: 40
                            icon.height: 40
                            onTriggered: planView.createPlan(object)
                        }
                        // After the heading.
                        onObjectAdded: patternMenu.insertItem(index + 1, object)
                        onObjectRemoved: patternMenu.removeItem(object)
                    }
                    MenuSeparator {
                        visible: creatorRepeater.count > 0
                        height: visible ? implicitHeight : 0
                    }
                    // The scans go where a click would put a new item (after the selected
                    // one, ahead of a landing) and are made the selected item.
                    // A survey of the area in view.
                    MenuItem {
                        objectName: "planPatternSurvey"
                        text: qsTr("Survey")
                        onTriggered: {
                            var survey = planView._missionController.insertComplexMissionItem(qsTr("Survey"), planMap.center,
                                                                                          planView._insertionIndex(), true)
                            if (survey) {
                                var nw = planMap.toCoordinate(Qt.point(planMap.width * 0.3, planMap.height * 0.3), false)
                                var se = planMap.toCoordinate(Qt.point(planMap.width * 0.7, planMap.height * 0.7), false)
                                survey.surveyAreaPolygon.appendVertices([ nw, QtPositioning.coordinate(nw.latitude, se.longitude),
                                                                          se, QtPositioning.coordinate(se.latitude, nw.longitude) ])
                            }
                        }
                    }
                    // A corridor scan: its centre line is traced next by clicks on the map.
                    MenuItem {
                        objectName: "planPatternCorridorScan"
                        text: planView._missionController ? planView._missionController.corridorScanComplexItemName : ""
                        onTriggered: {
                            planView.activeTool = planView.toolSelect
                            planView._missionController.insertComplexMissionItem(planView._missionController.corridorScanComplexItemName,
                                                                                 planMap.center, planView._insertionIndex(), true)
                            planView.editingLayer = planView.layerMission
                        }
                    }
                    // A structure scan around an outline in the middle of the view (not for
                    // fixed-wing aircraft).
                    MenuItem {
                        objectName: "planPatternStructureScan"
                        visible: !planView._planVehicle || !planView._planVehicle.fixedWing
                        height: visible ? implicitHeight : 0
                        text: planView._missionController ? planView._missionController.structureScanComplexItemName : ""
                        onTriggered: {
                            var scan = planView._missionController.insertComplexMissionItem(
                                        planView._missionController.structureScanComplexItemName, planMap.center,
                                        planView._insertionIndex(), true)
                            if (scan) {
                                var nw = planMap.toCoordinate(Qt.point(planMap.width * 0.45, planMap.height * 0.4), false)
                                var se = planMap.toCoordinate(Qt.point(planMap.width * 0.55, planMap.height * 0.5), false)
                                scan.structurePolygon.appendVertices([ nw, QtPositioning.coordinate(nw.latitude, se.longitude),
                                                                       se, QtPositioning.coordinate(se.latitude, nw.longitude) ])
                            }
                            planView.editingLayer = planView.layerMission
                        }
                    }
                    // The landing patterns the plan's vehicle flies, added at the end of
                    // the mission and made the selected item.
                    Instantiator {
                        model: planView._landingPatternNames
                        delegate: MenuItem {
                            objectName: "planLandingPattern_" + modelData.replace(/ /g, "")
                            text: modelData
                            onTriggered: {
                                planView._missionController.insertComplexMissionItem(modelData, planMap.center, -1, true)
                                planView.editingLayer = planView.layerMission
                            }
                        }
                        onObjectAdded: patternMenu.addItem(object)
                        onObjectRemoved: patternMenu.removeItem(object)
                    }
                }
            }
            // The map moved to a position typed in the position dialog.
            Button {
                objectName: "planToolGoToPosition"
                Layout.fillWidth: true
                text: qsTr("Go To...")
                onClicked: planView.editCoordinate(planMap, planMap.center, function(map, coordinate) {
                    map.center = QtPositioning.coordinate(coordinate.latitude, coordinate.longitude)
                })
            }
        }
    }

    // The active tool, said over the map.
    Rectangle {
        objectName: "planToolPrompt"
        visible: planView.activeTool !== planView.toolSelect || planView.toolNotice !== ""
        anchors.horizontalCenter: planMap.horizontalCenter
        anchors.top: planMap.top
        anchors.topMargin: ShellStyle.margin
        width: promptText.implicitWidth + 16
        height: promptText.implicitHeight + 8
        radius: 4
        color: "#b0000000"
        z: 30
        Text {
            id: promptText
            objectName: "planToolPromptText"
            anchors.centerIn: parent
            color: "white"
            text: {
                switch (planView.activeTool) {
                case planView.toolTakeoff: return qsTr("Click the map where the vehicle is launched")
                case planView.toolWaypoint: return qsTr("Click the map to add waypoints")
                case planView.toolRoi: return qsTr("Click the map where the camera is to look")
                case planView.toolLand: return qsTr("Click the map where the vehicle is to land")
                case planView.toolRally: return qsTr("Click the map to add rally points")
                case planView.toolBreachReturn: return qsTr("Click the map where the vehicle returns on a fence breach")
                default: return planView.toolNotice
                }
            }
        }
    }

    // ---- the map's own controls: zoom in and out (one zoom level a click, within the
    // map's limits), the whole plan in view, and the map's scale. A click on one that
    // cannot be used now, or between them, stays with them.
    MouseArea {
        objectName: "planMapControlsClickStop"
        anchors.fill: mapControls
        z: mapControls.z
        acceptedButtons: Qt.AllButtons
        onWheel: wheel.accepted = true
    }
    Column {
        id: mapControls
        objectName: "planMapControls"
        anchors.right: planMap.right
        anchors.verticalCenter: planMap.verticalCenter
        anchors.rightMargin: ShellStyle.margin
        spacing: 6
        z: 30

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

        MapButton {
            objectName: "planZoomInButton"
            icon.source: "/toolstrip/zoom-in.svg"
            enabled: planMap.zoomLevel < planMap._maxZoom
            ToolTip.text: qsTr("Zoom in")
            onClicked: planMap.zoomBy(1)
        }
        MapButton {
            objectName: "planZoomOutButton"
            icon.source: "/toolstrip/zoom-out.svg"
            enabled: planMap.zoomLevel > planMap._minZoom
            ToolTip.text: qsTr("Zoom out")
            onClicked: planMap.zoomBy(-1)
        }
        MapButton {
            objectName: "planFitButton"
            text: qsTr("Fit")
            enabled: _planMasterController.containsItems
            ToolTip.text: qsTr("Show the whole plan")
            onClicked: planView.fitMapToPlan()
        }
    }

    MapScale {
        objectName: "planMapScale"
        anchors.left: planMap.left
        anchors.bottom: planMap.bottom
        anchors.leftMargin: ShellStyle.margin
        anchors.bottomMargin: ShellStyle.margin
        z: 30
        map: planMap
    }

    // The restrictions under a click on the plan map, in the window's overlay.
    AirspacePopup {
        id: planAirspacePopup
        objectName: "planAirspacePopup"
        parent: Overlay.overlay
    }
}
