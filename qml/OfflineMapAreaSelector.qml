import QtQuick 2.15
import QtQuick.Controls 2.15
import QtLocation 5.15
import QtPositioning 5.15

// A rotatable rectangle on a map that marks the area of a new offline tile set. The
// centre handle moves it, the rotation handle turns it, a corner handle resizes it
// around the opposite corner (no side below 100 m). The corners and `changed` are
// published when a drag ends, and when the rectangle is placed.
MapItemGroup {
    id: selector
    objectName: "offlineMapAreaSelector"

    property var map: null
    property var centre: QtPositioning.coordinate()
    property real widthMeters: 1000
    property real heightMeters: 1000
    property real angle: 0 // degrees clockwise from north

    readonly property real minimumSide: 100

    // The corners as last published.
    property var topLeft: QtPositioning.coordinate()
    property var topRight: QtPositioning.coordinate()
    property var bottomLeft: QtPositioning.coordinate()
    property var bottomRight: QtPositioning.coordinate()

    signal changed()

    // The live corners, in the order top left, top right, bottom right, bottom left.
    readonly property var corners: _corners(centre, widthMeters, heightMeters, angle)

    function _corners(c, w, h, theta) {
        if (!c || !c.isValid) {
            return []
        }
        var phi = Math.atan2(w / 2, h / 2) * 180 / Math.PI
        var d = Math.sqrt(w * w / 4 + h * h / 4)
        return [ c.atDistanceAndAzimuth(d, theta - phi), c.atDistanceAndAzimuth(d, theta + phi),
                 c.atDistanceAndAzimuth(d, theta + 180 - phi), c.atDistanceAndAzimuth(d, theta + 180 + phi) ]
    }

    function publish() {
        var c = corners
        if (c.length !== 4) {
            return
        }
        topLeft = c[0]
        topRight = c[1]
        bottomRight = c[2]
        bottomLeft = c[3]
        changed()
    }

    // Places the rectangle and publishes it.
    function place(newCentre, newWidth, newHeight) {
        centre = newCentre
        widthMeters = Math.max(minimumSide, newWidth)
        heightMeters = Math.max(minimumSide, newHeight)
        angle = 0
        publish()
    }

    function moveCentre(coordinate) {
        centre = coordinate
    }

    function rotateTowards(coordinate) {
        angle = centre.azimuthTo(coordinate)
    }

    // Corner `index` (0 top left, 1 top right, 2 bottom right, 3 bottom left) dragged to
    // `coordinate`: the opposite corner stays where it is.
    function dragCorner(index, coordinate) {
        var c = corners
        var opposite = c[(index + 2) % 4]
        var distance = opposite.distanceTo(coordinate)
        var relative = (opposite.azimuthTo(coordinate) - angle) * Math.PI / 180
        var up = distance * Math.cos(relative)
        var right = distance * Math.sin(relative)
        // Seen from the opposite corner, the dragged one lies up or down, right or left.
        var upSign = (index === 0 || index === 1) ? 1 : -1
        var rightSign = (index === 1 || index === 2) ? 1 : -1
        var h = Math.max(minimumSide, upSign * up)
        var w = Math.max(minimumSide, rightSign * right)
        centre = opposite.atDistanceAndAzimuth(h / 2, angle + (upSign > 0 ? 0 : 180))
                         .atDistanceAndAzimuth(w / 2, angle + (rightSign > 0 ? 90 : 270))
        widthMeters = w
        heightMeters = h
    }

    function _sizeText() {
        var km = widthMeters > 10000 || heightMeters > 10000
        var f = function(m) { return km ? Math.round(m / 1000) + " km" : Math.round(m) + " m" }
        return f(widthMeters) + " x " + f(heightMeters)
    }

    function _coordinateAt(item, x, y) {
        var p = item.mapToItem(map, x, y)
        return map.toCoordinate(Qt.point(p.x, p.y), false)
    }

    MapPolygon {
        id: outline
        objectName: "areaOutline"
        color: Qt.rgba(1, 0, 0, 0.1)
        border.color: "red"
        border.width: 2
        path: selector.corners
    }

    MapQuickItem {
        id: sizeLabel
        coordinate: selector.corners.length === 4 ? selector.corners[1] : QtPositioning.coordinate()
        anchorPoint.x: 0
        anchorPoint.y: sourceItem.height
        sourceItem: Label {
            objectName: "areaSizeLabel"
            text: selector._sizeText()
            color: "white"
            style: Text.Outline
            styleColor: "black"
        }
    }

    component Handle: MapQuickItem {
        id: handle
        property color fill: "white"
        signal dragged(var coordinate)
        anchorPoint.x: 9
        anchorPoint.y: 9
        sourceItem: Rectangle {
            width: 18
            height: 18
            radius: 9
            color: handle.fill
            border.color: "red"
            border.width: 2
            MouseArea {
                anchors.fill: parent
                preventStealing: true
                onPositionChanged: handle.dragged(selector._coordinateAt(this, mouse.x, mouse.y))
                onReleased: selector.publish()
            }
        }
    }

    Handle {
        objectName: "centreHandle"
        coordinate: selector.centre
        onDragged: selector.moveCentre(coordinate)
    }
    Handle {
        objectName: "rotationHandle"
        fill: "yellow"
        coordinate: selector.centre.isValid ? selector.centre.atDistanceAndAzimuth(0.7 * selector.heightMeters, selector.angle)
                                            : QtPositioning.coordinate()
        onDragged: selector.rotateTowards(coordinate)
    }
    Handle {
        objectName: "cornerHandle0"
        coordinate: selector.corners.length === 4 ? selector.corners[0] : QtPositioning.coordinate()
        onDragged: selector.dragCorner(0, coordinate)
    }
    Handle {
        objectName: "cornerHandle1"
        coordinate: selector.corners.length === 4 ? selector.corners[1] : QtPositioning.coordinate()
        onDragged: selector.dragCorner(1, coordinate)
    }
    Handle {
        objectName: "cornerHandle2"
        coordinate: selector.corners.length === 4 ? selector.corners[2] : QtPositioning.coordinate()
        onDragged: selector.dragCorner(2, coordinate)
    }
    Handle {
        objectName: "cornerHandle3"
        coordinate: selector.corners.length === 4 ? selector.corners[3] : QtPositioning.coordinate()
        onDragged: selector.dragCorner(3, coordinate)
    }
}
