import QtQuick 2.15
import QtLocation 5.15
import QtPositioning 5.15

import Orvane.Controls 1.0

// A simple mission item, or the mission's first item (the planned home), on the plan's
// map: its marker on the item's coordinate, numbered as the plan shows it (the short
// name for the planned home and a point of interest), with the command's short name
// beside it where it has one. A click on
// the marker asks for the item to be selected; while the item is the selected one and
// the plan is being edited, dragging the marker moves the item.
MissionItemMapVisual {
    id: visual

    mapItems: [ marker ]

    readonly property bool _shown: hasItem && map !== null
                                   && (missionItem.specifiesCoordinate || missionItem.isStandaloneCoordinate)
                                   && missionItem.coordinate.isValid

    // The planned home and the points of interest have no number of the plan's: their
    // short name stands in the marker.
    readonly property bool _unnumbered: hasItem && (missionItem.homePosition || missionItem.commandName === "Point of Interest")

    // The item's coordinate at the dragged point; the planned home keeps its altitude
    // (a simple item takes latitude and longitude only).
    function _moveTo(coordinate) {
        missionItem.coordinate = QtPositioning.coordinate(coordinate.latitude, coordinate.longitude,
                                                          missionItem.coordinate.altitude)
    }

    MissionItemMapMarker {
        id: marker
        objectName: "simpleItemMarker"
        map: visual.map
        visible: visual._shown
        coordinate: visual.hasItem ? visual.missionItem.coordinate : QtPositioning.coordinate()
        label: !visual.hasItem ? "" : (visual._unnumbered ? visual.missionItem.abbreviation
                                                          : visual.missionItem.displayedSequenceNumber.toString())
        caption: visual.hasItem && !visual._unnumbered ? visual.missionItem.abbreviation : ""
        current: visual.hasItem && visual.missionItem.isCurrentItem
        draggable: visual.editable
        clickThrough: visual.toolActive
        z: 20
        onClicked: visual.clicked(visual.missionItem.sequenceNumber)
        onDragged: visual._moveTo(coordinate)
    }
}
