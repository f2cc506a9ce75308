import QtQuick 2.15

import Orvane 1.0
import Orvane.Palette 1.0

// The active vehicle's flight mode.
IndicatorLabel {
    objectName: "modeIndicator"

    readonly property var _vehicle: Orvane.multiVehicleManager ? Orvane.multiVehicleManager.activeVehicle : null

    caption: qsTr("Flight Mode")
    value: _vehicle && _vehicle.flightMode ? _vehicle.flightMode : "--"
    valueColor: _vehicle ? pal.text : pal.colorGrey

    OrvPalette { id: pal }
}
