import QtQuick 2.15
import QtLocation 5.15
import QtPositioning 5.15

// The direction the vehicle flies a leg of the mission: an arrowhead halfway along the
// leg, pointing from its start to its end, turned with the map.
MapQuickItem {
    id: arrow

    // The leg (a flight-path segment of the plan's controller).
    property var segment: null
    // The map's own bearing, so that the arrow keeps the leg's bearing when the map turns.
    property real mapBearing: 0
    property color color: "#f9a825"

    readonly property var _from: segment ? segment.coordinate1 : QtPositioning.coordinate()
    readonly property var _to: segment ? segment.coordinate2 : QtPositioning.coordinate()
    readonly property bool _valid: _from.isValid && _to.isValid && _from.distanceTo(_to) > 0
    // The leg's bearing at its start, degrees from north.
    readonly property real bearing: _valid ? _from.azimuthTo(_to) : 0

    visible: _valid
    coordinate: _valid ? _from.atDistanceAndAzimuth(_from.distanceTo(_to) / 2, bearing) : QtPositioning.coordinate()
    anchorPoint.x: sourceItem.width / 2
    anchorPoint.y: sourceItem.height / 2

    sourceItem: Item {
        width: 16
        height: 16
        Canvas {
            objectName: "legArrowHead"
            anchors.fill: parent
            rotation: arrow.bearing - arrow.mapBearing
            property color fill: arrow.color
            onFillChanged: requestPaint()
            onPaint: {
                var ctx = getContext("2d")
                ctx.reset()
                ctx.beginPath()
                ctx.moveTo(width / 2, 1)
                ctx.lineTo(width - 2, height - 2)
                ctx.lineTo(width / 2, height * 0.65)
                ctx.lineTo(2, height - 2)
                ctx.closePath()
                ctx.fillStyle = fill
                ctx.strokeStyle = "black"
                ctx.lineWidth = 1
                ctx.fill()
                ctx.stroke()
            }
        }
    }
}
