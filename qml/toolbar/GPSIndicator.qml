import QtQuick 2.15

import Orvane 1.0
import Orvane.Palette 1.0

// The active vehicle's GPS: satellites and lock.
IndicatorLabel {
    objectName: "gpsIndicator"

    readonly property var _vehicle: Orvane.multiVehicleManager ? Orvane.multiVehicleManager.activeVehicle : null
    readonly property var _group: _vehicle && _vehicle.gps ? _vehicle.gps : null
    readonly property var _count: _group && _group.factExists("count") ? _group.getFact("count") : null
    readonly property var _lock: _group && _group.factExists("lock") ? _group.getFact("lock") : null
    readonly property int _lockValue: _lock && !isNaN(_lock.rawValue) ? Number(_lock.rawValue) : 0

    caption: qsTr("GPS")
    value: !_group ? "--" : (_count && !isNaN(_count.rawValue) ? _count.valueString : "0") + " " + qsTr("sats")
    valueColor: !_group ? pal.colorGrey : _lockValue >= 3 ? pal.colorGreen : _lockValue === 2 ? pal.colorOrange : pal.colorRed
    toolTip: _lock ? _lock.enumStringValue : ""

    OrvPalette { id: pal }
}
