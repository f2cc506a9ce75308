import QtQuick 2.15
import QtLocation 5.15
import QtPositioning 5.15

import Orvane.Controls 1.0

// A survey on the plan's map: its area, the path over its transects with the entry and
// exit marked, and, while it is the selected item, a handle on every corner of the area
// to drag it by.
MissionItemMapVisual {
    id: visual

    mapItems: [ area, path, entryMarker, exitMarker ]

    readonly property var _polygon: hasItem ? missionItem.surveyAreaPolygon : null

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
    MissionItemMapMarker {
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

    Instantiator {
        model: visual.editable && visual._polygon ? visual._polygon.pathModel : null
        delegate: MissionItemMapMarker {
            objectName: "surveyVertex_" + index
            map: visual.map
            coordinate: object ? object.coordinate : QtPositioning.coordinate()
            label: ""
            draggable: true
            current: true
            z: 21
            onDragged: visual._polygon.adjustVertex(index, coordinate)
            onClicked: visual.vertexClicked(visual._polygon, index)
        }
        onObjectAdded: if (visual.map) visual.map.addMapItem(object)
        onObjectRemoved: if (visual.map) visual.map.removeMapItem(object)
    }
}
