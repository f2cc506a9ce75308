import QtQuick 2.15
import QtLocation 5.15
import QtPositioning 5.15

import Orvane.Controls 1.0

// The straight landing on the plan's map: the descent from the descent start to the
// descent end, the level approach to the land point, and the three points. Both lines
// turn orange-red and wide on a terrain collision; the descent is orange and extra wide
// while it is too short for the vehicle to lose its height.
MissionItemMapVisual {
    id: visual

    mapItems: [ descentLine, landingLine, startMarker, endMarker, landMarker ]

    readonly property bool _shown: hasItem && map !== null && missionItem.landingCoordSet
    readonly property bool _collision: hasItem && missionItem.terrainCollision
    function _ground(coordinate, keep) {
        return QtPositioning.coordinate(coordinate.latitude, coordinate.longitude, keep.altitude)
    }

    readonly property bool _tooShort: hasItem && !missionItem.descentDistanceValid

    // Waiting for its landing point: the item's prompt on the map, and a click places it.
    readonly property bool _placing: editable && !missionItem.landingCoordSet
    placing: _placing

    function _rounded(value) {
        return isNaN(value) ? value : Math.round(value * 1e8) / 1e8
    }

    MouseArea {
        objectName: "landingPlacingArea"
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
            visual.missionItem.landingCoordinate = QtPositioning.coordinate(visual._rounded(point.latitude),
                                                                            visual._rounded(point.longitude),
                                                                            visual._rounded(point.altitude))
            visual.missionItem.wizardMode = false
            visual.missionItem.setLandingHeadingToTakeoffHeading()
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
                objectName: "landingPlacingPrompt"
                anchors.centerIn: parent
                color: "white"
                text: visual.hasItem ? visual.missionItem.displayTextPromptMapClick : ""
            }
        }
    }

    MapPolyline {
        id: descentLine
        objectName: "straightDescentPath"
        visible: visual._shown
        path: visible ? [ visual.missionItem.loiterCoordinate, visual.missionItem.descentEndCoordinate ] : []
        line.color: visual._collision ? "orangeRed" : (visual._tooShort ? "orange" : "white")
        line.width: visual._collision ? 4 : (visual._tooShort ? 6 : 2)
    }

    MapPolyline {
        id: landingLine
        objectName: "straightLandingPath"
        visible: visual._shown
        path: visible ? [ visual.missionItem.descentEndCoordinate, visual.missionItem.landingCoordinate ] : []
        line.color: visual._collision ? "orangeRed" : "white"
        line.width: visual._collision ? 4 : 2
    }

    MissionItemMapMarker {
        clickThrough: visual.toolActive
        id: startMarker
        objectName: "straightDescentStartMarker"
        map: visual.map
        visible: visual._shown && true
        coordinate: visual.hasItem ? visual.missionItem.loiterCoordinate : QtPositioning.coordinate()
        label: visual.hasItem ? visual.missionItem.displayedSequenceNumber.toString() : ""
        caption: qsTr("Descent Start")
        current: visual.hasItem && visual.missionItem.isCurrentItem
        draggable: visual.editable
        z: 20
        onClicked: visual.clicked(visual.missionItem.sequenceNumber)
        onDragged: visual.missionItem.setDescentStartAndConstrainDescentEnd(visual._ground(coordinate, visual.missionItem.loiterCoordinate))
    }

    MissionItemMapMarker {
        clickThrough: visual.toolActive
        id: endMarker
        objectName: "straightDescentEndMarker"
        map: visual.map
        visible: visual._shown && true
        coordinate: visual.hasItem ? visual.missionItem.descentEndCoordinate : QtPositioning.coordinate()
        label: visual.hasItem ? visual.missionItem.displayedSequenceNumber.toString() : ""
        caption: qsTr("Descent End")
        current: visual.hasItem && visual.missionItem.isCurrentItem
        draggable: visual.editable
        z: 20
        onClicked: visual.clicked(visual.missionItem.sequenceNumber)
        onDragged: visual.missionItem.setConstrainedDescentEnd(visual._ground(coordinate, visual.missionItem.descentEndCoordinate))
    }

    MissionItemMapMarker {
        clickThrough: visual.toolActive
        id: landMarker
        objectName: "straightLandMarker"
        map: visual.map
        visible: visual._shown && true
        coordinate: visual.hasItem ? visual.missionItem.landingCoordinate : QtPositioning.coordinate()
        label: visual.hasItem ? visual.missionItem.displayedSequenceNumber.toString() : ""
        caption: qsTr("Land")
        current: visual.hasItem && visual.missionItem.isCurrentItem
        draggable: visual.editable
        z: 20
        onClicked: visual.clicked(visual.missionItem.sequenceNumber)
        onDragged: visual.missionItem.setLandAndConstrainDescentEnd(visual._ground(coordinate, visual.missionItem.landingCoordinate))
    }
}
