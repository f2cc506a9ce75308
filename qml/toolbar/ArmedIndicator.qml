import QtQuick 2.15

import Orvane 1.0
import Orvane.Palette 1.0

// Whether the active vehicle is armed.
IndicatorLabel {
    objectName: "armedIndicator"

    readonly property var _vehicle: Orvane.multiVehicleManager ? Orvane.multiVehicleManager.activeVehicle : null

    caption: qsTr("State")
    value: !_vehicle ? "--" : _vehicle.armed ? qsTr("Armed") : qsTr("Disarmed")
    valueColor: !_vehicle ? pal.colorGrey : _vehicle.armed ? pal.colorOrange : pal.colorGreen

    OrvPalette { id: pal }
}
