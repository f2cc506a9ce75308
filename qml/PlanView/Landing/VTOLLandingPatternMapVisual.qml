import QtQuick 2.15
import QtLocation 5.15
import QtPositioning 5.15

import Orvane.Controls 1.0

// The VTOL landing on the plan's map: the orbit around the loiter point, the approach
// from the tangent point to the land point, and the two points. The orbit is drawn wider
// in orange-red on a terrain collision.
MissionItemMapVisual {
    id: visual

    mapItems: [ orbit, approach, orbitMarker, landMarker ]

    readonly property bool _shown: hasItem && map !== null && missionItem.landingCoordSet
    readonly property bool _collision: hasItem && missionItem.terrainCollision
    function _ground(coordinate, keep) {
        return QtPositioning.coordinate(coordinate.latitude, coordinate.longitude, keep.altitude)
    }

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

    MapCircle {
        id: orbit
        objectName: "vtolOrbitCircle"
        visible: visual._shown
        center: visual.hasItem ? visual.missionItem.loiterCoordinate : QtPositioning.coordinate()
        radius: visual.hasItem ? visual.missionItem.loiterRadius.rawValue : 0
        color: "transparent"
        border.color: visual._collision ? "orangeRed" : "#be781c"
        border.width: visual._collision ? 4 : 2
    }

    MapPolyline {
        id: approach
        objectName: "vtolApproachPath"
        visible: visual._shown
        path: visible ? [ visual.missionItem.loiterTangentCoordinate, visual.missionItem.landingCoordinate ] : []
        line.color: "#be781c"
        line.width: 2
    }

    MissionItemMapMarker {
        clickThrough: visual.toolActive
        id: orbitMarker
        objectName: "vtolOrbitMarker"
        map: visual.map
        visible: visual._shown && true
        coordinate: visual.hasItem ? visual.missionItem.loiterCoordinate : QtPositioning.coordinate()
        label: visual.hasItem ? visual.missionItem.displayedSequenceNumber.toString() : ""
        caption: qsTr("Orbit")
        current: visual.hasItem && visual.missionItem.isCurrentItem
        draggable: visual.editable
        z: 20
        onClicked: visual.clicked(visual.missionItem.sequenceNumber)
        onDragged: visual.missionItem.setLoiterCoordConstrainedToLand(visual._ground(coordinate, visual.missionItem.loiterCoordinate))
    }

    MissionItemMapMarker {
        clickThrough: visual.toolActive
        id: landMarker
        objectName: "vtolLandMarker"
        map: visual.map
        visible: visual._shown && true
        coordinate: visual.hasItem ? visual.missionItem.landingCoordinate : QtPositioning.coordinate()
        label: visual.hasItem ? visual.missionItem.displayedSequenceNumber.toString() : ""
        caption: qsTr("Land")
        current: visual.hasItem && visual.missionItem.isCurrentItem
        draggable: visual.editable
        z: 20
        onClicked: visual.clicked(visual.missionItem.sequenceNumber)
        onDragged: visual.missionItem.setLandCoordAndConstrainLoiterCoord(visual._ground(coordinate, visual.missionItem.landingCoordinate))
    }
}
