import QtQuick 2.15

import Orvane 1.0

// The altitude of the action being set up, in the vertical distance unit, with its frame.
Slider {
    property var vehicle: Orvane.multiVehicleManager ? Orvane.multiVehicleManager.activeVehicle : null
    readonly property var _units: Orvane.unitsConversion

    objectName: "altitudeSlider"
    adapter: vehicle && vehicle.guidedActions && vehicle.guidedActions.controller
             ? vehicle.guidedActions.controller.altitudeSlider : null
    modeText: adapter ? adapter.altitudeFrame : ""
    formatValue: function(value) {
        return _units ? Number(_units.metersToAppSettingsVerticalDistanceUnits(value)).toFixed(0) + " "
                        + _units.appSettingsVerticalDistanceUnitsString
                      : Number(value).toFixed(0) + " m"
    }
}
