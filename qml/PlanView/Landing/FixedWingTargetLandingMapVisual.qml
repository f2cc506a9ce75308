import QtQuick 2.15
import QtLocation 5.15
import QtPositioning 5.15

import Orvane.Controls 1.0

// The fixed-wing target landing on the plan's map: the start point, the straight
// descent to the target, and the target. The descent is drawn wide in orange while the
// start point is closer than the required sink distance.
MissionItemMapVisual {
    id: visual

    mapItems: [ descent, startMarker, landMarker ]

    readonly property bool _shown: hasItem && map !== null && missionItem.landingCoordSet
    readonly property bool _collision: hasItem && missionItem.terrainCollision
    function _ground(coordinate, keep) {
        return QtPositioning.coordinate(coordinate.latitude, coordinate.longitude, keep.altitude)
    }

    readonly property bool _tooShort: hasItem && !missionItem.sinkDistanceValid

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
        id: descent
        objectName: "targetDescentPath"
        visible: visual._shown
        path: visible ? [ visual.missionItem.loiterCoordinate, visual.missionItem.landingCoordinate ] : []
        line.color: visual._collision ? "orangeRed" : (visual._tooShort ? "orange" : "white")
        line.width: visual._collision || visual._tooShort ? 5 : 2
    }

    MissionItemMapMarker {
        clickThrough: visual.toolActive
        id: startMarker
        objectName: "targetStartMarker"
        map: visual.map
        visible: visual._shown && true
        coordinate: visual.hasItem ? visual.missionItem.loiterCoordinate : QtPositioning.coordinate()
        label: visual.hasItem ? visual.missionItem.displayedSequenceNumber.toString() : ""
        caption: qsTr("Start")
        current: visual.hasItem && visual.missionItem.isCurrentItem
        draggable: visual.editable
        z: 20
        onClicked: visual.clicked(visual.missionItem.sequenceNumber)
        onDragged: visual.missionItem.loiterCoordinate = visual._ground(coordinate, visual.missionItem.loiterCoordinate)
    }

    MissionItemMapMarker {
        clickThrough: visual.toolActive
        id: landMarker
        objectName: "targetLandMarker"
        map: visual.map
        visible: visual._shown && true
        coordinate: visual.hasItem ? visual.missionItem.landingCoordinate : QtPositioning.coordinate()
        label: visual.hasItem ? visual.missionItem.displayedSequenceNumber.toString() : ""
        caption: qsTr("Target")
        current: visual.hasItem && visual.missionItem.isCurrentItem
        draggable: visual.editable
        z: 20
        onClicked: visual.clicked(visual.missionItem.sequenceNumber)
        onDragged: visual.missionItem.moveLandingPosition(visual._ground(coordinate, visual.missionItem.landingCoordinate))
    }
}
