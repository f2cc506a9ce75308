import QtQuick 2.15

import Orvane 1.0

// The heading of a vehicle heading estimate being set up.
AngleSlider {
    property var vehicle: Orvane.multiVehicleManager ? Orvane.multiVehicleManager.activeVehicle : null
    readonly property var _action: vehicle && vehicle.guidedActions && vehicle.guidedActions.controller
                                   ? vehicle.guidedActions.controller.vehicleHeading : null

    objectName: "headingSlider"
    title: qsTr("Vehicle Heading")
    adapter: _action ? _action.headingSlider : null
}
