import QtQuick 2.15

import Orvane 1.0
import Orvane.Palette 1.0

// The active vehicle's battery: remaining percent, else voltage.
IndicatorLabel {
    objectName: "batteryIndicator"

    readonly property var _vehicle: Orvane.multiVehicleManager ? Orvane.multiVehicleManager.activeVehicle : null
    readonly property var _group: _vehicle && _vehicle.batterySummary ? _vehicle.batterySummary : null
    readonly property var _percent: _group && _group.factExists("percentRemaining") ? _group.getFact("percentRemaining") : null
    readonly property var _voltage: _group && _group.factExists("voltage") ? _group.getFact("voltage") : null
    readonly property bool _percentValid: _percent !== null && !isNaN(_percent.rawValue)
    readonly property bool _voltageValid: _voltage !== null && !isNaN(_voltage.rawValue)
    readonly property real _pct: _percentValid ? Number(_percent.rawValue) : -1

    caption: qsTr("Battery")
    value: _percentValid ? Math.round(_pct) + " %"
         : _voltageValid ? _voltage.valueString + " " + _voltage.units : "--"
    valueColor: !_percentValid ? (_voltageValid ? pal.text : pal.colorGrey)
              : _pct > 50 ? pal.colorGreen : _pct > 20 ? pal.colorOrange : pal.colorRed

    OrvPalette { id: pal }
}
