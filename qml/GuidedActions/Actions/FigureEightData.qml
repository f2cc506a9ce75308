import QtQuick 2.15
import QtLocation 5.15
import QtPositioning 5.15

import GuidedActions 1.0

// A figure eight: its track with an arrow on each loop. Without an adapter given, the
// one the vehicle reports; a click starts a new figure eight.
GeoActionData {
    id: view
    objectName: "figureEightData"
    text: "8"
    adapter: guidedActions && guidedActions.telemetry ? guidedActions.telemetry.figureEight : null

    property var centre: coordinate
    property real majorRadius: adapter && adapter.majorRadius !== undefined && typeof adapter.majorRadius === "number"
                               ? adapter.majorRadius : 0
    property real ratio: adapter && typeof adapter.majorOverMinorRatio === "number" ? adapter.majorOverMinorRatio : 2.5
    property real azimuth: adapter && typeof adapter.azimuth === "number" ? adapter.azimuth : 0
    property bool clockwise: adapter ? adapter.clockwise === true : true
    property color patternColor: color
    property var path: []
    readonly property real minorRadius: ratio > 0 ? majorRadius / ratio : 0

    signal indicatorClicked()

    readonly property bool _drawn: centre && centre.isValid && majorRadius > 0 && path.length > 1
    readonly property var _indicator: _drawn
                                      ? centre.atDistanceAndAzimuth(majorRadius - minorRadius, azimuth)
                                              .atDistanceAndAzimuth(minorRadius, azimuth + 90)
                                      : QtPositioning.coordinate()
    readonly property var _mirror: _drawn ? centre.atDistanceAndAzimuth(centre.distanceTo(_indicator), centre.azimuthTo(_indicator) + 180)
                                          : QtPositioning.coordinate()

    // The record's track, taken again whenever the record changes.
    function resample() {
        if (adapter && adapter.samplePath && centre && centre.isValid && majorRadius > 0) {
            path = adapter.samplePath(centre, majorRadius, ratio, azimuth)
        } else {
            path = []
        }
    }
    onAdapterChanged: if (!editing) resample()
    Component.onCompleted: if (!editing) resample()

    onClicked: guidedActions.initializeAction(GuidedAction.FigureEight)

    MapPolyline {
        objectName: "figureEightPath"
        visible: view._drawn
        path: view.path
        line.width: 3
        line.color: view.patternColor
        z: 20
    }

    RotationIndicator {
        objectName: "figureEightIndicator"
        visible: view._drawn
        coordinate: view._indicator
        bearing: view.clockwise ? view.azimuth + 180 : view.azimuth
        color: view.patternColor
        mapBearing: view.mapBearing
        clickable: view.interactive
        onClicked: view.indicatorClicked()
    }

    RotationIndicator {
        objectName: "figureEightIndicatorMirror"
        visible: view._drawn
        coordinate: view._mirror
        bearing: view.clockwise ? view.azimuth + 180 : view.azimuth
        color: view.patternColor
        mapBearing: view.mapBearing
        clickable: view.interactive
        onClicked: view.indicatorClicked()
    }
}
