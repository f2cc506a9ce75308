import QtQuick 2.15
import QtLocation 5.15
import QtPositioning 5.15

// The position estimate being set up, on a handle that moves it.
GeoActionData {
    id: view
    objectName: "vehiclePositionEditing"
    text: "Vehicle Here"
    editing: true
    interactive: true
    readonly property var controller: vehicle && vehicle === activeVehicle && guidedActions ? guidedActions.controller : null
    adapter: controller ? controller.vehiclePosition : null
    coordinate: handle.coordinate
    readonly property alias handle: handle

    MapDragHandle {
        id: handle
        objectName: "vehiclePositionEditingHandle"
        visible: view.adapter !== null && coordinate.isValid
        symbolVisible: true
        color: view.color
        getCoordinate: function() { return view.adapter ? view.adapter.coordinate.value : QtPositioning.coordinate() }
        onDragStarted: function() {
            view.adapter.coordinate.paused = true
        }
        whileDragging: function() {
            if (view.adapter) view.adapter.coordinate.value = handle.coordinate
        }
        onDragEnded: function() {
            if (view.adapter) view.adapter.coordinate.paused = false
        }
    }
}
