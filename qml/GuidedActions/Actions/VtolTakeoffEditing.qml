import QtQuick 2.15
import QtLocation 5.15
import QtPositioning 5.15

import GuidedActions 1.0
import GuidedActions.Terrain 1.0

// The take-off being set up: its loiter circle on a handle kept within the loiter
// distances and headings from the vehicle, the line from the vehicle while no terrain
// check is shown, and the terrain check of the circle. A click on an arrow turns the
// direction round.
VtolTakeoffData {
    id: view
    objectName: "vtolTakeoffEditing"
    editing: true
    interactive: true
    readonly property var controller: vehicle && vehicle === activeVehicle && guidedActions ? guidedActions.controller : null
    readonly property var terrainOverlay: controller ? controller.terrainCollisionInterface : null
    property var editedAdapter: controller ? controller.vtolTakeoff : null
    adapter: editedAdapter
    coordinate: centreHandle.coordinate
    centre: centreHandle.coordinate
    radius: adapter ? adapter.radius.value : 0
    clockwise: adapter ? adapter.clockwise : true
    vehicleCoordinate: adapter ? adapter.vehicleCoordinate : QtPositioning.coordinate()
    lineVisible: !(terrainOverlay && terrainOverlay.visible)
    patternColor: terrainOverlay && terrainOverlay.visible ? terrainOverlay.pathColor : "orange"
    onIndicatorClicked: if (adapter) adapter.clockwise = !adapter.clockwise

    readonly property alias centreHandle: centreHandle
    readonly property bool _dragging: centreHandle.dragActive
    on_DraggingChanged: if (terrainOverlay) terrainOverlay.visible = !_dragging

    MapDragHandle {
        id: centreHandle
        objectName: "takeoffCentreHandle"
        visible: view.adapter !== null && coordinate.isValid
        color: view.patternColor
        limitDragArea: true
        referenceCoordinate: view.vehicleCoordinate
        minDistance: view.adapter ? view.adapter.minLoiterDistance : 0
        maxDistance: view.adapter ? view.adapter.maxLoiterDistance : NaN
        minAzimuth: view.adapter ? view.adapter.minLoiterHeading : 0
        maxAzimuth: view.adapter ? view.adapter.maxLoiterHeading : 360
        referenceAzimuth: view.adapter ? view.adapter.loiterHeading : NaN
        getCoordinate: function() { return view.adapter ? view.adapter.coordinate.value : QtPositioning.coordinate() }
        onDragStarted: function() { view.adapter.coordinate.paused = true }
        whileDragging: function() { if (view.adapter) view.adapter.coordinate.value = centreHandle.coordinate }
        onDragEnded: function() { if (view.adapter) view.adapter.coordinate.paused = false }
    }

    PatternCollisionModel {
        guidedActions: view.guidedActions
        vehicle: view.vehicle
        activeVehicle: view.activeVehicle
        labelScale: view.labelScale
    }
}
