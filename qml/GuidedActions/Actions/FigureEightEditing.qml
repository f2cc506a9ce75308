import QtQuick 2.15
import QtLocation 5.15
import QtPositioning 5.15

import Orvane 1.0
import GuidedActions 1.0
import GuidedActions.Terrain 1.0

// The figure eight being set up: a handle on its centre and one at the end of its major
// radius that sets the radius and the azimuth, the radius written along it, the track
// and the terrain check of the track. A click on an arrow turns the direction round.
FigureEightData {
    id: view
    objectName: "figureEightEditing"
    editing: true
    interactive: true
    readonly property var controller: vehicle && vehicle === activeVehicle && guidedActions ? guidedActions.controller : null
    readonly property var terrainOverlay: controller ? controller.terrainCollisionInterface : null
    adapter: controller ? controller.figureEight : null
    coordinate: centreHandle.coordinate
    centre: centreHandle.coordinate
    majorRadius: centreHandle.coordinate.isValid && rotationHandle.coordinate.isValid
                 ? centreHandle.coordinate.distanceTo(rotationHandle.coordinate) : 0
    azimuth: centreHandle.coordinate.isValid && rotationHandle.coordinate.isValid
             ? centreHandle.coordinate.azimuthTo(rotationHandle.coordinate) : 0
    ratio: adapter ? adapter.majorOverMinorRatio : 2.5
    clockwise: adapter ? adapter.clockwise : true
    patternColor: terrainOverlay && terrainOverlay.visible ? terrainOverlay.pathColor : "orange"
    onIndicatorClicked: if (adapter) adapter.clockwise = !adapter.clockwise

    readonly property alias centreHandle: centreHandle
    readonly property alias rotationHandle: rotationHandle
    readonly property int _state: adapter ? adapter.state : GuidedAction.None
    readonly property bool _dragging: centreHandle.dragActive || rotationHandle.dragActive
    on_DraggingChanged: if (terrainOverlay) terrainOverlay.visible = !_dragging

    // The track as the action would fly it; none before the action has its point.
    function resampleEditing() {
        if (!adapter || _state === GuidedAction.None || _state === GuidedAction.WaitingForUserCoordinate
                || _state === GuidedAction.Error || !centre.isValid || majorRadius <= 0) {
            path = []
            return
        }
        path = adapter.samplePath(centre, majorRadius, ratio, azimuth)
    }
    on_StateChanged: resampleEditing()
    onAdapterChanged: resampleEditing()
    Connections {
        target: view.controller
        function onActionIdChanged() { view.resampleEditing() }
    }

    MapDragHandle {
        id: centreHandle
        objectName: "figureEightCentreHandle"
        visible: view.adapter !== null && coordinate.isValid
        symbolVisible: false
        getCoordinate: function() { return view.adapter ? view.adapter.coordinate.value : QtPositioning.coordinate() }
        onDragStarted: function() { view.adapter.coordinate.paused = true }
        whileDragging: function() {
            if (view.adapter) view.adapter.coordinate.value = centreHandle.coordinate
            view.resampleEditing()
        }
        onDragEnded: function() { if (view.adapter) view.adapter.coordinate.paused = false }
    }

    MapDragHandle {
        id: rotationHandle
        objectName: "figureEightRotationHandle"
        visible: view.adapter !== null && centreHandle.coordinate.isValid
        color: view.patternColor
        limitDragArea: true
        referenceCoordinate: centreHandle.coordinate
        minDistance: view.adapter ? view.adapter.majorRadius.min : 0
        maxDistance: view.adapter ? view.adapter.majorRadius.max : NaN
        getCoordinate: function() {
            return view.adapter && centreHandle.coordinate.isValid
                    ? centreHandle.coordinate.atDistanceAndAzimuth(view.adapter.majorRadius.value, view.adapter.azimuth.value)
                    : QtPositioning.coordinate()
        }
        onDragStarted: function() {
            view.adapter.majorRadius.paused = true
            view.adapter.azimuth.paused = true
        }
        whileDragging: function() {
            if (view.adapter) {
                view.adapter.majorRadius.value = centreHandle.coordinate.distanceTo(rotationHandle.coordinate)
                view.adapter.azimuth.value = centreHandle.coordinate.azimuthTo(rotationHandle.coordinate)
            }
            view.resampleEditing()
        }
        onDragEnded: function() {
            if (view.adapter) {
                view.adapter.majorRadius.paused = false
                view.adapter.azimuth.paused = false
            }
        }
    }

    MapPolyline {
        objectName: "figureEightRadiusLine"
        visible: rotationHandle.visible
        line.width: 1
        line.color: view.patternColor
        z: 21
        path: visible && centreHandle.coordinate.isValid && rotationHandle.coordinate.isValid
              ? [centreHandle.coordinate, rotationHandle.coordinate] : []
    }

    MapQuickItem {
        objectName: "figureEightRadiusLabel"
        visible: rotationHandle.visible
        coordinate: visible ? centreHandle.coordinate.atDistanceAndAzimuth(view.majorRadius / 2, view.azimuth) : QtPositioning.coordinate()
        anchorPoint.x: sourceItem.width / 2
        anchorPoint.y: sourceItem.height + 2
        z: 26
        sourceItem: Text {
            objectName: "figureEightRadiusText"
            text: Math.round(Orvane.unitsConversion.metersToAppSettingsHorizontalDistanceUnits(view.majorRadius))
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
