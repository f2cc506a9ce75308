import QtQuick 2.15
import QtLocation 5.15
import QtPositioning 5.15

import Orvane.Controls 1.0

// A structure scan on the plan's map: the structure's outline, the polygon flown around
// it with its entry vertex marked, and, while it is the selected item, a handle on every
// corner of the outline to drag it by.
MissionItemMapVisual {
    id: visual

    mapItems: [ outline, flight, entryMarker ]

    readonly property var _structure: hasItem ? missionItem.structurePolygon : null
    readonly property var _flight: hasItem ? missionItem.flightPolygon : null

    MapPolygon {
        id: outline
        objectName: "structureOutline"
        path: visual._structure ? visual._structure.path : []
        color: Qt.rgba(0.5, 0.5, 0.55, visual.editable ? 0.5 : 0.3)
        border.color: visual._structure && visual._structure.showAltColor ? "red" : "#505058"
        border.width: 2
        z: 10
    }
    MapPolyline {
        id: flight
        objectName: "structureFlightPath"
        path: {
            var ring = visual._flight ? visual._flight.path.slice() : []
            if (ring.length > 2) {
                ring.push(ring[0])
            }
            return ring
        }
        line.color: "white"
        line.width: 2
        z: 11
    }
    MissionItemMapMarker {
        clickThrough: visual.toolActive
        id: entryMarker
        objectName: "structureEntryMarker"
        map: visual.map
        visible: visual.hasItem && visual.missionItem.coordinate.isValid
        coordinate: visual.hasItem ? visual.missionItem.coordinate : QtPositioning.coordinate()
        label: visual.hasItem ? visual.missionItem.displayedSequenceNumber.toString() : ""
        caption: visual.hasItem ? visual.missionItem.abbreviation : ""
        current: visual.hasItem && visual.missionItem.isCurrentItem
        z: 20
        onClicked: visual.clicked(visual.missionItem.sequenceNumber)
    }

    Instantiator {
        model: visual.editable && visual._structure ? visual._structure.pathModel : null
        delegate: MissionItemMapMarker {
            clickThrough: visual.toolActive
            objectName: "structureVertex_" + index
            map: visual.map
            coordinate: object ? object.coordinate : QtPositioning.coordinate()
            label: ""
            draggable: true
            current: true
            z: 21
            onDragged: visual._structure.adjustVertex(index, coordinate)
            onClicked: visual.vertexClicked(visual._structure, index)
        }
        onObjectAdded: if (visual.map) visual.map.addMapItem(object)
        onObjectRemoved: if (visual.map) visual.map.removeMapItem(object)
    }
}
