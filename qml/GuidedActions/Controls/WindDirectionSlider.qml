import QtQuick 2.15

import Orvane 1.0

// The direction of a wind estimate; the arrow points where the wind comes from.
AngleSlider {
    property var vehicle: Orvane.multiVehicleManager ? Orvane.multiVehicleManager.activeVehicle : null
    readonly property var _action: vehicle && vehicle.guidedActions && vehicle.guidedActions.controller
                                   ? vehicle.guidedActions.controller.changeWind : null

    objectName: "windDirectionSlider"
    title: qsTr("Wind Direction")
    arrowOffset: -180
    adapter: _action ? _action.windDirectionSlider : null
}
