import QtQuick 2.15
import QtLocation 5.15

import Orvane 1.0

// The custom imagery laid over the base map: a transparent map of its own showing the
// tiles of the folder named in the flight-map settings, made while the overlay is
// switched on. It follows the base map's camera, takes no gestures of its own and is
// drawn with the chosen tile opacity.
Loader {
    id: overlay

    // The map the custom tiles are drawn over.
    property var baseMap: null

    readonly property var _flightMapSettings: Orvane.settingsManager ? Orvane.settingsManager.flightMapSettings : null

    anchors.fill: parent
    active: baseMap !== null && _flightMapSettings !== null && _flightMapSettings.overlayCustomMap.rawValue === true

    sourceComponent: Map {
        objectName: "customMapOverlay"
        plugin: Plugin { name: "Orvane" }
        color: "transparent"
        gesture.enabled: false
        copyrightsVisible: false
        // An opacity outside 0..1 is shown at the nearer end.
        opacity: {
            var value = Number(overlay._flightMapSettings.customTileOpacity.rawValue)
            return isNaN(value) ? 0.6 : Math.max(0, Math.min(1, value))
        }
        center: overlay.baseMap.center
        zoomLevel: overlay.baseMap.zoomLevel
        bearing: overlay.baseMap.bearing
        tilt: overlay.baseMap.tilt

        function _chooseMapType() {
            for (var i = 0; i < supportedMapTypes.length; i++) {
                if (supportedMapTypes[i].name === "Custom Imagery") {
                    activeMapType = supportedMapTypes[i]
                    return
                }
            }
        }
        onSupportedMapTypesChanged: _chooseMapType()
        Component.onCompleted: _chooseMapType()
    }
}
