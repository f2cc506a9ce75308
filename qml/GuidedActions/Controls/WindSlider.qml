import QtQuick 2.15

import Orvane 1.0

// The wind speed of a wind estimate being set up, in the speed unit.
Slider {
    property var vehicle: Orvane.multiVehicleManager ? Orvane.multiVehicleManager.activeVehicle : null
    readonly property var _units: Orvane.unitsConversion
    readonly property var _action: vehicle && vehicle.guidedActions && vehicle.guidedActions.controller
                                   ? vehicle.guidedActions.controller.changeWind : null

    objectName: "windSlider"
    adapter: _action ? _action.windSlider : null
    formatValue: function(value) {
        return _units ? Number(_units.metersPerSecondToAppSettingsSpeedUnits(value)).toFixed(1) + " "
                        + _units.appSettingsSpeedUnitsString
                      : Number(value).toFixed(1) + " m/s"
    }
}
