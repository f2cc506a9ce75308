import QtQuick 2.15
import QtLocation 5.15
import QtPositioning 5.15

import Orvane 1.0
import GuidedActions 1.0
import GuidedActions.Terrain 1.0

// The orbit being set up: a handle on its centre, a handle east of it that sets the
// radius, the radius written between them, and the terrain check of the circle. A click
// on an arrow turns the direction round.
OrbitData {
    id: view
    objectName: "orbitEditing"
    editing: true
    interactive: true
    readonly property var controller: vehicle && vehicle === activeVehicle && guidedActions ? guidedActions.controller : null
    readonly property var terrainOverlay: controller ? controller.terrainCollisionInterface : null
    readonly property bool followInitializing: guidedActions && guidedActions.copilot && guidedActions.copilot.followController
                                               ? guidedActions.copilot.followController.state === FollowController.Initializing : false
    adapter: controller ? controller.orbit : null
    coordinate: centreHandle.coordinate
    centre: centreHandle.coordinate
    radius: centreHandle.coordinate.isValid && radiusHandle.coordinate.isValid
            ? centreHandle.coordinate.distanceTo(radiusHandle.coordinate) : 0
    clockwise: adapter ? adapter.clockwise : true
    patternColor: terrainOverlay && terrainOverlay.visible ? terrainOverlay.pathColor : "orange"
    onIndicatorClicked: if (adapter) adapter.clockwise = !adapter.clockwise

    readonly property alias centreHandle: centreHandle
    readonly property alias radiusHandle: radiusHandle
    readonly property bool _dragging: centreHandle.dragActive || radiusHandle.dragActive
    on_DraggingChanged: if (terrainOverlay) terrainOverlay.visible = !_dragging

    MapDragHandle {
        id: centreHandle
        objectName: "orbitCentreHandle"
        visible: view.adapter !== null && !view.followInitializing && coordinate.isValid
        symbolVisible: false
        getCoordinate: function() { return view.adapter ? view.adapter.coordinate.value : QtPositioning.coordinate() }
        onDragStarted: function() { view.adapter.coordinate.paused = true }
        whileDragging: function() { if (view.adapter) view.adapter.coordinate.value = centreHandle.coordinate }
        onDragEnded: function() { if (view.adapter) view.adapter.coordinate.paused = false }
    }

    MapDragHandle {
        id: radiusHandle
        objectName: "orbitRadiusHandle"
        visible: view.adapter !== null && centreHandle.coordinate.isValid
        color: view.patternColor
        limitDragArea: true
        referenceCoordinate: centreHandle.coordinate
        minAzimuth: 90
        maxAzimuth: 90
        dragAxis: Drag.XAxis
        positiveRadoValy: true
        minDistance: view.adapter ? view.adapter.radius.min : 0
        maxDistance: view.adapter ? view.adapter.radius.max : NaN
        getCoordinate: function() {
            return view.adapter && centreHandle.coordinate.isValid
                    ? centreHandle.coordinate.atDistanceAndAzimuth(view.adapter.radius.value, 90) : QtPositioning.coordinate()
        }
        onDragStarted: function() { view.adapter.radius.paused = true }
        whileDragging: function() {
            if (view.adapter) view.adapter.radius.value = centreHandle.coordinate.distanceTo(radiusHandle.coordinate)
        }
        onDragEnded: function() { if (view.adapter) view.adapter.radius.paused = false }
    }

    MapPolyline {
        objectName: "orbitRadiusLine"
        visible: radiusHandle.visible
        line.width: 1
        line.color: view.patternColor
        z: 21
        path: visible && centreHandle.coordinate.isValid && radiusHandle.coordinate.isValid
              ? [centreHandle.coordinate, radiusHandle.coordinate] : []
    }

    MapQuickItem {
        objectName: "orbitRadiusLabel"
        visible: radiusHandle.visible
        coordinate: visible ? centreHandle.coordinate.atDistanceAndAzimuth(view.radius / 2, 90) : QtPositioning.coordinate()
        anchorPoint.x: sourceItem.width / 2
        anchorPoint.y: sourceItem.height + 2
        z: 26
        sourceItem: Text {
            objectName: "orbitRadiusText"
            text: Math.round(Orvane.unitsConversion.metersToAppSettingsHorizontalDistanceUnits(view.radius))
                  + Orvane.unitsConversion.appSettingsHorizontalDistanceUnitsString
            color: "white"
            style: Text.Outline
            styleColor: "black"
            font.bold: true
        }
    }

    PatternCollisionModel {
        guidedActions: view.guidedActions
        vehicle: view.vehicle
        activeVehicle: view.activeVehicle
        labelScale: view.labelScale
    }
}
