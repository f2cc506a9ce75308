import QtQuick 2.15
import QtLocation 5.15
import QtPositioning 5.15

// What a leg of the mission takes, on the map beside it (30 % of the way along): its
// length and heading, its flight time, and, with a vehicle, how long the vehicle could
// stay at the leg's end on what its batteries hold.
MapQuickItem {
    id: label

    // The leg's label of the plan's controller (location, distance, time, stationTime,
    // offline).
    property var leg: null

    coordinate: leg ? leg.location : QtPositioning.coordinate()
    anchorPoint.x: sourceItem.width / 2
    anchorPoint.y: sourceItem.height / 2

    sourceItem: Rectangle {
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
