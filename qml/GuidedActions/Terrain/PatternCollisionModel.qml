import QtQuick 2.15
import QtLocation 5.15
import QtPositioning 5.15

import Orvane.Palette 1.0

// The stretches of a flight pattern that run into the terrain, drawn over the pattern
// while the vehicle's terrain check is shown; stretches that clear fade out.
MapItemGroup {
    id: view

    property var vehicle: null
    property var activeVehicle: null
    property real labelScale: 1.0
    property real lineWidth: 4

    property var guidedActions: vehicle ? vehicle.guidedActions : null
    readonly property var _controller: vehicle && vehicle === activeVehicle && guidedActions ? guidedActions.controller : null
    readonly property var terrainOverlay: _controller ? _controller.terrainCollisionInterface : null
    readonly property var model: terrainOverlay ? terrainOverlay.patternTcm : null
    readonly property var segments: model && model.collisionSegments ? model.collisionSegments : []
    property var _fading: []

    visible: terrainOverlay !== null && terrainOverlay.visible

    OrvPalette { id: _palette }

    property var _shown: []
    onSegmentsChanged: {
        if (visible) {
            _fading = _shown
            _fade.restart()
        }
        _shown = segments
    }

    NumberAnimation {
        id: _fade
        target: _fadingItems
        property: "opacity"
        from: 1
        to: 0
        duration: 50
        onStopped: view._fading = []
    }

    MapItemView {
        objectName: "patternCollisionOutlines"
        model: view.visible ? view.segments : []
        delegate: MapPolyline {
            path: modelData
            line.width: view.lineWidth + 4
            line.color: "black"
            z: 22
        }
    }

    MapItemView {
        objectName: "patternCollisionSegments"
        model: view.visible ? view.segments : []
        delegate: MapPolyline {
            path: modelData
            line.width: view.lineWidth
            line.color: _palette.mapTerrainCollision
            z: 23
        }
    }

    MapItemGroup {
        id: _fadingItems
        MapItemView {
            model: view.visible ? view._fading : []
            delegate: MapPolyline {
                path: modelData
                line.width: view.lineWidth
                line.color: _palette.mapTerrainCollision
                opacity: _fadingItems.opacity
                z: 23
            }
        }
    }
}
