import QtQuick 2.15
import QtLocation 5.15
import QtPositioning 5.15

import Orvane.Controls 1.0

// The takeoff item on the plan's map. Where the vehicle takes off where it is launched
// (a multirotor), one marker stands on both; otherwise the launch point (the planned
// home) and the takeoff point each have a marker, joined by the takeoff direction, with
// the takeoff point named by the command ("Takeoff Direction", "Transition Direction")
// where it is a direction (not for a multirotor); where the two lie too close on the map
// for two markers, the takeoff's marker alone stands, named "Launch".
// While the item is the selected one and the plan is being edited, the markers can be
// dragged: the launch point moves the launch (the item keeps a fixed-wing or VTOL
// takeoff point at its distance from it), the takeoff point is kept where the vehicle
// can take off, and a shared marker moves both. A new takeoff that has no place yet
// waits for a click on the map, which sets its launch point (and with it the takeoff
// point), or for a multirotor its one point.
MissionItemMapVisual {
    id: visual

    mapItems: [ direction, launchMarker, takeoffMarker ]

    readonly property bool _sameLocation: hasItem && missionItem.launchTakeoffAtSameLocation
    readonly property var _launch: hasItem ? missionItem.launchCoordinate : QtPositioning.coordinate()
    readonly property var _takeoff: hasItem ? missionItem.coordinate : QtPositioning.coordinate()
    readonly property bool _launchShown: map !== null && !_sameLocation && _launch.isValid
    // The take-off point is a direction for a vehicle that flies off along it (a fixed
    // wing, a VTOL to its transition); a multirotor climbs where it is launched, so its
    // take-off point away from the launch (a mission downloaded, a file made elsewhere)
    // names none.
    readonly property var _planVehicle: hasItem && missionItem.masterController ? missionItem.masterController.controllerVehicle : null
    readonly property bool _pointIsDirection: _planVehicle !== null && (_planVehicle.fixedWing || _planVehicle.vtol)
    readonly property bool _takeoffShown: map !== null && _takeoff.isValid
    // The launch and the take-off point closer on the map than a launch marker is wide (a
    // multirotor's take-off a few metres from where it stands, as a mission downloaded from
    // it has it): one marker, the take-off's, which names the launch beside its number, so
    // that neither marker lies over the other's name. Asked again as the map zooms and moves.
    readonly property bool _launchUnderTakeoff: {
        if (!_launchShown || !_takeoffShown) {
            return false
        }
        var asked = [ map.zoomLevel, map.center, map.width, map.height, map.bearing ]
        var launch = map.fromCoordinate(_launch, false)
        var takeoff = map.fromCoordinate(_takeoff, false)
        var room = launchMarker.sourceItem ? launchMarker.sourceItem.width : 60
        return asked.length > 0 && Math.abs(launch.x - takeoff.x) < room + 4 && Math.abs(launch.y - takeoff.y) < 26
    }

    // A dragged point on the ground, at the launch point's altitude (the planned home
    // keeps its altitude; the takeoff point takes latitude and longitude only).
    function _atLaunchAltitude(coordinate) {
        return QtPositioning.coordinate(coordinate.latitude, coordinate.longitude, _launch.altitude)
    }

    // Waiting for its place: the item's prompt on the map, and a click anywhere places it.
    readonly property bool _placing: editable && missionItem.wizardMode && !_takeoff.isValid
    placing: _placing

    MouseArea {
        objectName: "takeoffPlacingArea"
        parent: visual.map
        anchors.fill: parent
        enabled: visual._placing
        visible: enabled
        cursorShape: Qt.CrossCursor
        z: 30
        onClicked: {
            var point = visual.map.toCoordinate(Qt.point(mouse.x, mouse.y), false)
            if (!point.isValid) {
                return
            }
            if (visual._sameLocation) {
                visual.missionItem.coordinate = visual._atLaunchAltitude(point)
            } else {
                visual.missionItem.launchCoordinate = visual._atLaunchAltitude(point)
            }
        }

        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: parent.top
            anchors.topMargin: 8
            width: promptText.implicitWidth + 16
            height: promptText.implicitHeight + 8
            radius: 4
            color: "#b0000000"
            Text {
                id: promptText
                objectName: "takeoffPlacingPrompt"
                anchors.centerIn: parent
                color: "white"
                text: visual.hasItem ? visual.missionItem.displayTextPromptMapClick : ""
            }
        }
    }

    MapPolyline {
        id: direction
        objectName: "takeoffDirection"
        visible: visual._launchShown && visual._takeoffShown && !visual._launchUnderTakeoff
        path: visible ? [ visual._launch, visual._takeoff ] : []
        line.width: 3
        line.color: "#f9a825"
        z: 19
    }

    MissionItemMapMarker {
        id: launchMarker
        objectName: "launchMarker"
        map: visual.map
        visible: visual._launchShown && !visual._launchUnderTakeoff
        coordinate: visual._launch
        label: qsTr("Launch")
        current: visual.hasItem && visual.missionItem.isCurrentItem
        draggable: visual.editable
        clickThrough: visual.toolActive
        z: 20
        onClicked: visual.clicked(visual.missionItem.sequenceNumber)
        onDragged: visual.missionItem.launchCoordinate = visual._atLaunchAltitude(coordinate)
    }

    MissionItemMapMarker {
        id: takeoffMarker
        objectName: "takeoffMarker"
        map: visual.map
        visible: visual._takeoffShown
        coordinate: visual._takeoff
        label: visual.hasItem ? visual.missionItem.displayedSequenceNumber.toString() : ""
        caption: !visual.hasItem ? ""
                 : visual._launchUnderTakeoff ? qsTr("Launch")
                 : !visual._sameLocation && visual._pointIsDirection ? visual.missionItem.abbreviation : ""
        current: visual.hasItem && visual.missionItem.isCurrentItem
        draggable: visual.editable
        clickThrough: visual.toolActive
        z: 21
        onClicked: visual.clicked(visual.missionItem.sequenceNumber)
        onDragged: {
            if (visual._sameLocation) {
                visual.missionItem.coordinate = visual._atLaunchAltitude(coordinate)
            } else {
                visual.missionItem.setConstrainedTakeoff(coordinate)
            }
        }
    }
}
