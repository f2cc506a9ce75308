import QtQuick 2.15

import Orvane 1.0
import Orvane.Palette 1.0

// The RC receiver's signal strength in percent, as the vehicle reports it; "--" while
// the vehicle reports none.
IndicatorLabel {
    objectName: "rcRssiIndicator"

    // 0 to 100; 255 is the vehicle's "not known".
    readonly property int _rssi: _vehicle ? _vehicle.rcRSSI : 255
    readonly property bool _known: _rssi >= 0 && _rssi <= 100

    caption: qsTr("RC RSSI")
    value: _known ? _rssi + " %" : "--"
    valueColor: !_known ? pal.colorGrey : _rssi > 50 ? pal.colorGreen : _rssi > 20 ? pal.colorOrange : pal.colorRed

    OrvPalette { id: pal }
}
