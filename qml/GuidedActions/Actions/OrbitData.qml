import QtQuick 2.15
import QtLocation 5.15
import QtPositioning 5.15

import GuidedActions 1.0

// An orbit: its circle with two arrows in the direction of flight. Without an adapter
// given, the orbit the vehicle reports; a click starts an orbit with the gimbal on its
// centre.
GeoActionData {
    id: view
    objectName: "orbitData"
    text: "O"
    adapter: guidedActions && guidedActions.telemetry ? guidedActions.telemetry.orbit : null

    // What is drawn: the record's, or the editing view's handles.
    property var centre: coordinate
    property real radius: adapter && adapter.radius !== undefined && !isNaN(Number(adapter.radius)) ? Number(adapter.radius) : 0
    property bool clockwise: adapter ? adapter.clockwise === true : true
    property color patternColor: color
    property alias circle: _circle

    signal indicatorClicked()

    readonly property bool _drawn: centre && centre.isValid && radius > 0

    onClicked: guidedActions.initializeCascade(Cascade.OrbitAndPoi)

    MapCircle {
        id: _circle
        objectName: "orbitCircle"
        visible: view._drawn
        center: view._drawn ? view.centre : QtPositioning.coordinate(0, 0)
        radius: view.radius
        color: "transparent"
        border.color: view.patternColor
        border.width: 3
        z: 20
    }

    RotationIndicator {
        objectName: "orbitIndicatorNorth"
        visible: view._drawn
        coordinate: view._drawn ? view.centre.atDistanceAndAzimuth(view.radius, 0) : QtPositioning.coordinate()
        bearing: view.clockwise ? 90 : -90
        color: view.patternColor
        mapBearing: view.mapBearing
        clickable: view.interactive
        onClicked: view.indicatorClicked()
    }

    RotationIndicator {
        objectName: "orbitIndicatorSouth"
        visible: view._drawn
        coordinate: view._drawn ? view.centre.atDistanceAndAzimuth(view.radius, 180) : QtPositioning.coordinate()
        bearing: view.clockwise ? -90 : 90
        color: view.patternColor
        mapBearing: view.mapBearing
        clickable: view.interactive
        onClicked: view.indicatorClicked()
    }
}
