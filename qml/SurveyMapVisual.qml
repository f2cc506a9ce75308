import QtQuick 2.15
import QtLocation 5.15
import QtPositioning 5.15

import Orvane.Controls 1.0

import "qrc:/qml/Orvane/Controls/PolygonCircle.js" as PolygonCircle

// A survey on the plan's map: its area, the path over its transects with the entry and
// exit marked, and, while it is the selected item, the area's editing handles: one on
// every corner to drag it by (a click offers its menu: its position, its removal), one
// halfway along every edge that adds a corner there, and one in the middle that moves
// the whole area. While the outline is traced, the corners clicked so far are joined by
// a line and only their handles show. An area drawn as a circle has, instead of corner
// and edge handles, one on its rim east of the middle that sets the radius.
MissionItemMapVisual {
    id: visual

    mapItems: [ area, path, traceLine, entryMarker, exitMarker, centreHandle, radiusHandle, radiusPreview ]

    readonly property var _polygon: hasItem ? missionItem.surveyAreaPolygon : null
    readonly property bool _tracing: _polygon ? _polygon.traceMode : false
    // Handles that reshape the area as a whole, for a finished outline only.
    readonly property bool _shaping: editable && _polygon !== null && !_tracing && _polygon.isValid
    readonly property bool _circle: _polygon ? _polygon.circleMode : false

    MapPolygon {
        id: area
        objectName: "surveyArea"
        path: visual._polygon ? visual._polygon.path : []
        // An outline that crosses itself is refused: drawn red, with no transects.
        readonly property bool refused: visual.hasItem && visual.missionItem.areaCrossesItself === true
        color: refused ? Qt.rgba(0.9, 0.2, 0.2, visual.editable ? 0.3 : 0.15) : Qt.rgba(0.2, 0.8, 0.4, visual.editable ? 0.3 : 0.15)
        border.color: refused || (visual._polygon && visual._polygon.showAltColor) ? "red" : "#33cc66"
        border.width: 2
        z: 10
    }
    MapPolyline {
        id: path
        objectName: "surveyTransects"
        path: visual.hasItem ? visual.missionItem.visualTransectPoints : []
        line.color: "white"
        line.width: 2
        z: 11
    }
    // The outline being traced, from its first corner to the last one clicked.
    MapPolyline {
        id: traceLine
        objectName: "surveyTraceLine"
        visible: visual._tracing
        path: visual._polygon ? visual._polygon.path : []
        line.color: "#33cc66"
        line.width: 2
        z: 12
    }
    MissionItemMapMarker {
        clickThrough: visual.toolActive
        id: entryMarker
        objectName: "surveyEntryMarker"
        map: visual.map
        visible: visual.hasItem && visual.missionItem.coordinate.isValid
        coordinate: visual.hasItem ? visual.missionItem.coordinate : QtPositioning.coordinate()
        label: visual.hasItem ? visual.missionItem.displayedSequenceNumber.toString() : ""
        caption: visual.hasItem ? visual.missionItem.abbreviation : ""
        current: visual.hasItem && visual.missionItem.isCurrentItem
        z: 20
        onClicked: visual.clicked(visual.missionItem.sequenceNumber)
    }
    MissionItemMapMarker {
        clickThrough: visual.toolActive
        id: exitMarker
        objectName: "surveyExitMarker"
        map: visual.map
        visible: visual.hasItem && visual.missionItem.exitCoordinate.isValid
        coordinate: visual.hasItem ? visual.missionItem.exitCoordinate : QtPositioning.coordinate()
        label: ""
        current: visual.hasItem && visual.missionItem.isCurrentItem
        z: 20
        onClicked: visual.clicked(visual.missionItem.sequenceNumber)
    }

    // Dragged, the whole area follows; the polygon announces one path for all corners.
    MissionItemMapMarker {
        clickThrough: visual.toolActive
        id: centreHandle
        objectName: "surveyCenter"
        map: visual.map
        visible: visual._shaping && visual._polygon.center.isValid
        coordinate: visual._polygon ? visual._polygon.center : QtPositioning.coordinate()
        label: "\u2725"
        draggable: true
        current: true
        z: 19
        onDraggingChanged: if (visual._polygon) visual._polygon.centerDrag = dragging
        onDragged: visual._polygon.center = coordinate
    }

    // The rim's handle: while it is dragged a circle of the radius it is dragged to shows,
    // and the area takes that radius when it is let go.
    MissionItemMapMarker {
        clickThrough: visual.toolActive
        id: radiusHandle
        objectName: "surveyCircleRadiusHandle"
        property real radius: visual._polygon ? visual._polygon.circleRadius : 0
        map: visual.map
        visible: visual._shaping && visual._circle && visual._polygon.center.isValid
        coordinate: visible ? visual._polygon.center.atDistanceAndAzimuth(radius, 90) : QtPositioning.coordinate()
        label: "\u2194"
        draggable: true
        current: true
        z: 21
        onDragged: radius = visual._polygon.center.distanceTo(coordinate)
        onDraggingChanged: {
            if (!dragging) {
                var taken = radius
                radius = Qt.binding(function() { return visual._polygon ? visual._polygon.circleRadius : 0 })
                PolygonCircle.make(visual._polygon, visual._polygon.center, taken)
            }
        }
    }
    MapCircle {
        id: radiusPreview
        objectName: "surveyCirclePreview"
        visible: radiusHandle.dragging
        center: visual._polygon ? visual._polygon.center : QtPositioning.coordinate()
        radius: radiusHandle.radius
        color: "transparent"
        border.color: "#33cc66"
        border.width: 2
        z: 12
    }

    Instantiator {
        model: visual.editable && visual._polygon && !visual._circle ? visual._polygon.pathModel : null
        delegate: MissionItemMapMarker {
            clickThrough: visual.toolActive
            objectName: "surveyVertex_" + index
            map: visual.map
            coordinate: object ? object.coordinate : QtPositioning.coordinate()
            // The corner whose menu is open.
            label: visual._polygon && visual._polygon.selectedVertex === index ? "\u25CF" : ""
            draggable: true
            current: true
            z: 21
            // A corner moved on its own: the area is no longer a circle.
            onDragged: {
                visual._polygon.circleMode = false
                visual._polygon.adjustVertex(index, coordinate)
            }
            onClicked: visual.vertexClicked(visual._polygon, index)
        }
        onObjectAdded: if (visual.map) visual.map.addMapItem(object)
        onObjectRemoved: if (visual.map) visual.map.removeMapItem(object)
    }

    // Halfway along the edge from each corner to the next, the last one's to the first.
    Instantiator {
        model: visual._shaping && !visual._circle ? visual._polygon.pathModel : null
        delegate: MissionItemMapMarker {
            clickThrough: visual.toolActive
            objectName: "surveySplit_" + index
            // The corner after this one, from the vertex model: each handle follows its own
            // two corners, not the whole path.
            readonly property var _models: visual._polygon ? visual._polygon.pathModel : null
            readonly property var _next: _models && _models.count > 1 ? _models.get((index + 1) % _models.count) : null
            map: visual.map
            coordinate: {
                if (!object || !_next) {
                    return QtPositioning.coordinate()
                }
                var from = object.coordinate
                var to = _next.coordinate
                return from.atDistanceAndAzimuth(from.distanceTo(to) / 2, from.azimuthTo(to))
            }
            label: "+"
            current: false
            z: 20
            onClicked: {
                visual._polygon.circleMode = false
                visual._polygon.splitPolygonSegment(index)
            }
        }
        onObjectAdded: if (visual.map) visual.map.addMapItem(object)
        onObjectRemoved: if (visual.map) visual.map.removeMapItem(object)
    }
}
