import QtQuick 2.15
import QtLocation 5.15
import QtPositioning 5.15

import Orvane.Controls 1.0

// A corridor scan on the plan's map: the corridor's outline, the path over its passes
// with the entry and exit marked, and, while it is the selected item, its centre line
// with a handle on every vertex to drag it by.
MissionItemMapVisual {
    id: visual

    mapItems: [ area, path, centreLine, entryMarker, exitMarker ]

    readonly property var _polygon: hasItem ? missionItem.surveyAreaPolygon : null
    readonly property var _polyline: hasItem ? missionItem.corridorPolyline : null

    MapPolygon {
        id: area
        objectName: "corridorArea"
        path: visual._polygon ? visual._polygon.path : []
        color: Qt.rgba(0.2, 0.8, 0.4, visual.editable ? 0.3 : 0.15)
        border.color: visual._polygon && visual._polygon.showAltColor ? "red" : "#33cc66"
        border.width: 2
        z: 10
    }
    MapPolyline {
        id: path
        objectName: "corridorTransects"
        path: visual.hasItem ? visual.missionItem.visualTransectPoints : []
        line.color: "white"
        line.width: 2
        z: 11
    }
    MapPolyline {
        id: centreLine
        objectName: "corridorCentreLine"
        visible: visual.editable
        path: visual._polyline ? visual._polyline.path : []
        line.color: "#be781c"
        line.width: 3
        z: 12
    }
    MissionItemMapMarker {
        clickThrough: visual.toolActive
        id: entryMarker
        objectName: "corridorEntryMarker"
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
        objectName: "corridorExitMarker"
        map: visual.map
        visible: visual.hasItem && visual.missionItem.exitCoordinate.isValid
        coordinate: visual.hasItem ? visual.missionItem.exitCoordinate : QtPositioning.coordinate()
        label: ""
        current: visual.hasItem && visual.missionItem.isCurrentItem
        z: 20
        onClicked: visual.clicked(visual.missionItem.sequenceNumber)
    }

    Instantiator {
        model: visual.editable && visual._polyline ? visual._polyline.pathModel : null
        delegate: MissionItemMapMarker {
            clickThrough: visual.toolActive
            objectName: "corridorVertex_" + index
            map: visual.map
            coordinate: object ? object.coordinate : QtPositioning.coordinate()
            label: ""
            draggable: true
            current: true
            z: 21
            onDragged: visual._polyline.adjustVertex(index, coordinate)
            onClicked: visual.vertexClicked(visual._polyline, index)
        }
        onObjectAdded: if (visual.map) visual.map.addMapItem(object)
        onObjectRemoved: if (visual.map) visual.map.removeMapItem(object)
    }
}
