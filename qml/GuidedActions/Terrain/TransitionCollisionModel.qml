import QtQuick 2.15
import QtLocation 5.15
import QtPositioning 5.15

import Orvane.Palette 1.0

// The flight from the vehicle to where the action begins, in the colour of the terrain
// check, with the stretches that run into the terrain over it.
MapItemGroup {
    id: view

    property var vehicle: null
    property var activeVehicle: null
    property real lineWidth: 3

    property var guidedActions: vehicle ? vehicle.guidedActions : null
    readonly property var _controller: vehicle && vehicle === activeVehicle && guidedActions ? guidedActions.controller : null
    readonly property var terrainOverlay: _controller ? _controller.terrainCollisionInterface : null
    readonly property var model: terrainOverlay ? terrainOverlay.transitionTcm : null

    visible: terrainOverlay !== null && terrainOverlay.visible

    OrvPalette { id: _palette }

    MapPolyline {
        objectName: "transitionPath"
        visible: view.visible && view.model !== null
        path: visible && view.model.path ? view.model.path : []
        line.width: view.lineWidth
        line.color: view.terrainOverlay ? view.terrainOverlay.pathColor : "orange"
        z: 21
    }

    MapItemView {
        objectName: "transitionCollisionSegments"
        model: view.visible && view.model && view.model.collisionSegments ? view.model.collisionSegments : []
        delegate: MapPolyline {
            path: modelData
            line.width: view.lineWidth
            line.color: _palette.mapTerrainCollision
            z: 22
        }
    }
}
