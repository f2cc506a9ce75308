import QtQuick 2.15
import QtLocation 5.15
import QtPositioning 5.15

import Orvane.Palette 1.0
import GuidedActions 1.0
import TerrainCollisionModel 1.0

// The land approaches being set up: a tap in the ring (the map hands it over) selects or
// clears the sector under it, a handle on the centre moves the ring, a handle on it turns it, and a
// button puts the ring back on home. Selected sectors show the terrain check.
LandApproachesData {
    id: view
    objectName: "landApproachesEditing"
    editing: true
    interactive: true
    readonly property var controller: vehicle && vehicle === activeVehicle && guidedActions ? guidedActions.controller : null
    readonly property var terrainOverlay: controller ? controller.terrainCollisionInterface : null
    readonly property var collisionModel: terrainOverlay ? terrainOverlay.landApproachesTcm : null
    adapter: controller ? controller.landApproaches : null
    shown: adapter !== null
    coordinate: centreHandle.coordinate
    centre: centreHandle.coordinate
    numSectors: adapter ? adapter.selectedSectors.length : 0
    sectorsAzimuth: centreHandle.coordinate.isValid && azimuthHandle.coordinate.isValid
                    ? centreHandle.coordinate.azimuthTo(azimuthHandle.coordinate) : 0
    sectorsRadius: adapter ? adapter.radius : 0
    selectedSectors: adapter ? adapter.selectedSectors : []
    baseOpacity: _dragging ? 0.5 : 0.8

    readonly property bool _checked: terrainOverlay !== null && collisionModel !== null
                                     && terrainOverlay.state !== TerrainCollisionModel.InProgress
                                     && terrainOverlay.state !== TerrainCollisionModel.TerrainError
    readonly property var _collisions: collisionModel && collisionModel.collisionSectors ? collisionModel.collisionSectors : []
    function _colliding(index) { return _checked && index < _collisions.length && _collisions[index] === true }
    selectedColor: function(index) {
        if (!view._checked) {
            return _palette.mapFlighTaskEditing
        }
        return view._colliding(index) ? _palette.mapTerrainCollision : _palette.mapCollisionFree
    }
    sectorColliding: function(index) { return view._colliding(index) }

    readonly property alias centreHandle: centreHandle
    readonly property alias azimuthHandle: azimuthHandle
    readonly property bool _dragging: centreHandle.dragActive || azimuthHandle.dragActive
    on_DraggingChanged: if (terrainOverlay) terrainOverlay.visible = !_dragging

    OrvPalette { id: _palette }

    // The sector under a map point: counted from the ring's azimuth, clockwise.
    function sectorAt(point) {
        var a = centre.azimuthTo(point) - sectorsAzimuth
        a = ((a % 360) + 360) % 360
        return Math.floor(a / (360 / numSectors))
    }

    // A tap on the map inside the ring selects or clears the sector under it; true when
    // the tap was the ring's.
    function takeTap(point) {
        if (!_drawn || !adapter || !point || !point.isValid || centre.distanceTo(point) > sectorsRadius) {
            return false
        }
        adapter.toggleSector(sectorAt(point))
        return true
    }

    MapDragHandle {
        id: centreHandle
        objectName: "landApproachesCentreHandle"
        visible: view.adapter !== null && coordinate.isValid
        color: "orange"
        getCoordinate: function() { return view.adapter ? view.adapter.coordinate.value : QtPositioning.coordinate() }
        onDragStarted: function() { view.adapter.coordinate.paused = true }
        whileDragging: function() { if (view.adapter) view.adapter.coordinate.value = centreHandle.coordinate }
        onDragEnded: function() { if (view.adapter) view.adapter.coordinate.paused = false }
    }

    MapDragHandle {
        id: azimuthHandle
        objectName: "landApproachesAzimuthHandle"
        visible: view.adapter !== null && centreHandle.coordinate.isValid
        color: "orange"
        limitDragArea: true
        referenceCoordinate: centreHandle.coordinate
        minDistance: view.sectorsRadius
        maxDistance: view.sectorsRadius
        getCoordinate: function() {
            return view.adapter && centreHandle.coordinate.isValid
                    ? centreHandle.coordinate.atDistanceAndAzimuth(view.adapter.radius, view.adapter.azimuth.value)
                    : QtPositioning.coordinate()
        }
        onDragStarted: function() { view.adapter.azimuth.paused = true }
        whileDragging: function() {
            if (view.adapter) view.adapter.azimuth.value = centreHandle.coordinate.azimuthTo(azimuthHandle.coordinate)
        }
        onDragEnded: function() { if (view.adapter) view.adapter.azimuth.paused = false }
    }

    MapQuickItem {
        id: homeButton
        objectName: "landApproachesHomeButton"
        readonly property var home: view.vehicle && view.vehicle.homePosition ? view.vehicle.homePosition : QtPositioning.coordinate()
        visible: view._drawn && home.isValid && view.centre.distanceTo(home) >= 1
        coordinate: visible ? view.centre.atDistanceAndAzimuth(view.sectorsRadius, view.sectorsAzimuth + 90) : QtPositioning.coordinate()
        anchorPoint.x: sourceItem.width / 2
        anchorPoint.y: sourceItem.height / 2
        z: 27
        sourceItem: Rectangle {
            width: 28
            height: 28
            radius: 14
            color: "orange"
            border.color: "black"
            Image {
                objectName: "landApproachesHomeButtonImage"
                anchors.centerIn: parent
                width: 18
                height: 18
                sourceSize.width: width
                sourceSize.height: height
                source: "/images/house-solid.svg"
            }
            MouseArea {
                anchors.fill: parent
                onClicked: view.adapter.coordinate.value = homeButton.home
            }
        }
    }
}
