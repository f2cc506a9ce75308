import QtQuick 2.15

import Orvane 1.0

// The speed of a speed change being set up, in the speed unit.
Slider {
    property var vehicle: Orvane.multiVehicleManager ? Orvane.multiVehicleManager.activeVehicle : null
    readonly property var _units: Orvane.unitsConversion
    readonly property var _action: vehicle && vehicle.guidedActions && vehicle.guidedActions.controller
                                   ? vehicle.guidedActions.controller.changeSpeed : null

    objectName: "speedSlider"
    adapter: _action ? _action.speedSlider : null
    formatValue: function(value) {
        return _units ? Number(_units.metersPerSecondToAppSettingsSpeedUnits(value)).toFixed(1) + " "
                        + _units.appSettingsSpeedUnitsString
                      : Number(value).toFixed(1) + " m/s"
    }
}
