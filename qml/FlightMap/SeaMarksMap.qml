import QtQuick 2.15
import QtLocation 5.15

import Orvane 1.0

// The OpenSeaMap sea marks: a transparent map of their own over the base map, made
// while the chosen provider is "OpenSeaMap" and no custom imagery overlay is shown (the
// overlay's own imagery takes their place). It follows the base map's camera and takes
// no gestures of its own.
Loader {
    id: seaMarks

    // The map the marks are drawn over.
    property var baseMap: null

    readonly property var _flightMapSettings: Orvane.settingsManager ? Orvane.settingsManager.flightMapSettings : null

    anchors.fill: parent
    active: baseMap !== null && _flightMapSettings !== null
            && _flightMapSettings.mapProvider.rawValue === "OpenSeaMap"
            && _flightMapSettings.overlayCustomMap.rawValue !== true

    sourceComponent: Map {
        objectName: "seaMarksMap"
        plugin: Plugin { name: "Orvane" }
        color: "transparent"
        gesture.enabled: false
        copyrightsVisible: false
        center: seaMarks.baseMap.center
        zoomLevel: seaMarks.baseMap.zoomLevel
        bearing: seaMarks.baseMap.bearing
        tilt: seaMarks.baseMap.tilt

        function _chooseMapType() {
            for (var i = 0; i < supportedMapTypes.length; i++) {
                if (supportedMapTypes[i].name === "OpenSeaMapChart Nautical") {
                    activeMapType = supportedMapTypes[i]
                    return
                }
            }
        }
        onSupportedMapTypesChanged: _chooseMapType()
        Component.onCompleted: _chooseMapType()
    }
}
