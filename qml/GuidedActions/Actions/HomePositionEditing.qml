import QtQuick 2.15
import QtLocation 5.15
import QtPositioning 5.15

// The new home being set up, on a handle that moves it over the ground: the home's altitude stays as it is.
GeoActionData {
    id: view
    objectName: "homePositionEditing"
    text: "Home"
    editing: true
    interactive: true
    readonly property var controller: vehicle && vehicle === activeVehicle && guidedActions ? guidedActions.controller : null
    adapter: controller ? controller.homePosition : null
    coordinate: handle.coordinate
    readonly property alias handle: handle

    MapDragHandle {
        id: handle
        objectName: "homePositionEditingHandle"
        visible: view.adapter !== null && coordinate.isValid
        symbolVisible: true
        color: view.color
        getCoordinate: function() { return view.adapter ? view.adapter.coordinate.value : QtPositioning.coordinate() }
        onDragStarted: function() {
            view.adapter.coordinate.paused = true
        }
        whileDragging: function() {
            if (view.adapter) view.adapter.coordinate.value = QtPositioning.coordinate(handle.coordinate.latitude, handle.coordinate.longitude, view.adapter.coordinate.value.altitude)
        }
        onDragEnded: function() {
            if (view.adapter) view.adapter.coordinate.paused = false
        }
    }
}
