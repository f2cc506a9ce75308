import QtQuick 2.15
import QtLocation 5.15
import QtPositioning 5.15

// The go-to being set up: its label on a handle that moves the target.
GeoActionData {
    id: view
    objectName: "goToEditing"
    text: "GoTo"
    editing: true
    interactive: true
    readonly property var controller: vehicle && vehicle === activeVehicle && guidedActions ? guidedActions.controller : null
    readonly property var terrainOverlay: controller ? controller.terrainCollisionInterface : null
    adapter: controller ? controller.goTo : null
    coordinate: handle.coordinate
    readonly property alias handle: handle

    MapDragHandle {
        id: handle
        objectName: "goToEditingHandle"
        visible: view.adapter !== null && coordinate.isValid
        symbolVisible: false
        color: view.color
        getCoordinate: function() { return view.adapter ? view.adapter.coordinate.value : QtPositioning.coordinate() }
        onDragStarted: function() {
            view.adapter.coordinate.paused = true
            if (view.terrainOverlay) view.terrainOverlay.visible = false
        }
        whileDragging: function() {
            if (view.adapter) view.adapter.coordinate.value = handle.coordinate
        }
        onDragEnded: function() {
            if (view.adapter) view.adapter.coordinate.paused = false
            if (view.terrainOverlay) view.terrainOverlay.visible = true
        }
    }
}
