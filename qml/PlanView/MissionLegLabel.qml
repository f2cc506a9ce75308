import QtQuick 2.15
import QtLocation 5.15
import QtPositioning 5.15

// What a leg of the mission takes, on the map beside it (30 % of the way along): its
// length and heading, its flight time, and, with a vehicle, how long the vehicle could
// stay at the leg's end on what its batteries hold.
//
// The label stands at its point of the leg, its box off the line on the leg's upper side
// (its left for a leg straight up or down the screen, where no marker's caption reaches),
// so far that the markers at the leg's ends (the widest badge, "Launch") and the captions
// to a marker's right leave it clear: on a short leg, as a VTOL's climb-out to its
// transition, the 30 % point lies by the launch's marker.
MapQuickItem {
    id: label

    // The leg's label of the plan's controller (location, distance, heading, time,
    // stationTime, offline).
    property var leg: null
    // The map's bearing, so that the box keeps to the side of the leg as drawn.
    property real mapBearing: 0

    // Between the leg's line and the box's nearest edge (pixels).
    readonly property real _gap: 28
    // The leg's direction on the screen, and the side of it the box goes to: one of the
    // leg's normals, (cos, sin) or its opposite, the upper one.
    readonly property real _angle: ((leg ? leg.heading : 0) - mapBearing) * Math.PI / 180
    readonly property real _normalX: Math.cos(_angle)
    readonly property real _normalY: Math.sin(_angle)
    readonly property bool _flip: _normalY > 1e-6 || (Math.abs(_normalY) <= 1e-6 && _normalX > 0)
    readonly property real _offsetX: _flip ? -_normalX : _normalX
    readonly property real _offsetY: _flip ? -_normalY : _normalY
    // How far the box's centre lies from the line: its reach toward the line, and the gap.
    readonly property real _reach: Math.abs(_offsetX) * sourceItem.width / 2 + Math.abs(_offsetY) * sourceItem.height / 2 + _gap

    coordinate: leg ? leg.location : QtPositioning.coordinate()
    anchorPoint.x: sourceItem.width / 2 - _offsetX * _reach
    anchorPoint.y: sourceItem.height / 2 - _offsetY * _reach

    sourceItem: Rectangle {
        objectName: "legLabelBox"
        width: lines.width + 8
        height: lines.height + 4
        radius: 3
        color: "#b0000000"
        Column {
            id: lines
            anchors.centerIn: parent
            Text {
                objectName: "legLabelDistance"
                text: label.leg ? label.leg.distance : ""
                color: "white"
                font.pointSize: 8
            }
            Text {
                objectName: "legLabelHeading"
                text: label.leg ? ("00" + label.leg.heading).slice(-3) + "\u00b0" : ""
                color: "white"
                font.pointSize: 8
            }
            Text {
                objectName: "legLabelTime"
                text: label.leg ? label.leg.time : ""
                color: "white"
                font.pointSize: 8
            }
            Text {
                objectName: "legLabelStationTime"
                visible: label.leg ? !label.leg.offline : false
                text: label.leg ? label.leg.stationTime : ""
                color: "#a5d6a7"
                font.pointSize: 8
            }
        }
    }
}
