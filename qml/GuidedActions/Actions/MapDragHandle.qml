import QtQuick 2.15
import QtLocation 5.15
import QtPositioning 5.15

// A round handle the operator drags on the map. While it is not dragged it sits at
// getCoordinate(); while dragged it may be held to a distance and an azimuth range
// around a reference point, and the hooks write the point into the model.
MapQuickItem {
    id: handle

    // The model's point, and the hooks around a drag.
    property var getCoordinate: function() { return QtPositioning.coordinate() }
    property var onDragStarted: function() {}
    property var whileDragging: function() {}
    property var onDragEnded: function() {}

    // Where the handle may go while dragged.
    property bool limitDragArea: false
    property var referenceCoordinate: QtPositioning.coordinate()
    property real minDistance: 0
    property real maxDistance: NaN
    property real referenceAzimuth: NaN
    property real minAzimuth: 0
    property real maxAzimuth: 360
    property int dragAxis: Drag.XAndYAxis
    // Drags that end on the reference's far side along the drag axis count as negative
    // distances (and are then held at the minimum).
    property bool positiveRadoValy: false
    property int dragTimeoutMs: 100

    property bool symbolVisible: true
    property color color: "white"
    property real size: 22

    readonly property bool dragActive: _dragArea.drag.active

    readonly property bool _distanceValid: !isNaN(minDistance) && !isNaN(maxDistance)
    readonly property bool _azimuthValid: !isNaN(minAzimuth) && !isNaN(maxAzimuth)
    readonly property bool _constraining: limitDragArea && referenceCoordinate && referenceCoordinate.isValid
                                          && (_distanceValid || _azimuthValid)
    readonly property real _axisAzimuth: dragAxis === Drag.XAxis ? 90 : (dragAxis === Drag.YAxis ? 0 : referenceAzimuth)
    property bool _constrainingNow: false

    anchorPoint.x: sourceItem.width / 2
    anchorPoint.y: sourceItem.height / 2
    coordinate: getCoordinate()
    z: 30

    // The point p held to the constraints.
    function constrainedCoordinate(p) {
        if (!p || !p.isValid) {
            return QtPositioning.coordinate()
        }
        var a = referenceCoordinate.azimuthTo(p)
        var axis = _axisAzimuth
        var s = 1
        if (positiveRadoValy && !isNaN(axis) && Math.cos((a - axis) * Math.PI / 180) <= 0) {
            s = -1
        }
        var d = s * referenceCoordinate.distanceTo(p)
        if (_distanceValid) {
            d = Math.min(Math.max(d, minDistance), maxDistance)
        }
        if (_azimuthValid) {
            var unwrapped = a
            if (!isNaN(axis)) {
                if (Math.sin((axis - unwrapped) * Math.PI / 180) > 0) {
                    while (unwrapped > axis) {
                        unwrapped -= 360
                    }
                } else {
                    while (unwrapped < axis) {
                        unwrapped += 360
                    }
                }
            }
            if (unwrapped < minAzimuth) {
                a = minAzimuth
            } else if (unwrapped > maxAzimuth) {
                a = maxAzimuth
            }
        } else if (!isNaN(referenceAzimuth)) {
            a = referenceAzimuth
        }
        while (a > 360) {
            a -= 360
        }
        while (a < 0) {
            a += 360
        }
        return referenceCoordinate.atDistanceAndAzimuth(d, a)
    }

    onCoordinateChanged: {
        if (!dragActive || _constrainingNow) {
            return
        }
        if (_constraining) {
            _constrainingNow = true
            coordinate = constrainedCoordinate(coordinate)
            _constrainingNow = false
        }
        whileDragging()
    }

    onDragActiveChanged: {
        if (dragActive) {
            _rebind.stop()
            onDragStarted()
            coordinate = getCoordinate()
        } else {
            whileDragging()
            onDragEnded()
            _rebind.restart()
        }
    }

    Timer {
        id: _rebind
        interval: handle.dragTimeoutMs
        onTriggered: handle.coordinate = Qt.binding(function() { return handle.getCoordinate() })
    }

    sourceItem: Rectangle {
        width: handle.size
        height: handle.size
        radius: width / 2
        color: handle.symbolVisible ? handle.color : "transparent"
        border.color: handle.symbolVisible ? "black" : "transparent"
        border.width: 1
        opacity: handle.symbolVisible ? 0.9 : 1

        MouseArea {
            id: _dragArea
            objectName: "dragArea"
            anchors.fill: parent
            // Bigger than the symbol for a finger.
            anchors.margins: -8
            drag.target: handle
            drag.threshold: 0
            preventStealing: true
            cursorShape: Qt.SizeAllCursor
        }
    }
}
