import QtQuick 2.15

import Orvane 1.0
import Orvane.Palette 1.0

// The telemetry radio's signal at this end (and at the vehicle's), from the radio's
// status reports; "--" until a report came.
IndicatorLabel {
    objectName: "telemetryRssiIndicator"

    readonly property var _radio: _vehicle ? _vehicle.radio : null
    readonly property bool _heard: _radio !== null && _radio !== undefined && _radio.timestamp > 0
    // 255 is the radio's "not known".
    readonly property bool _localKnown: _heard && _radio.localRSSI !== 255
    readonly property bool _remoteKnown: _heard && _radio.remoteRSSI !== 255

    caption: qsTr("Telemetry")
    value: _localKnown ? _radio.localRSSI + " dBm" : "--"
    valueColor: _localKnown ? pal.text : pal.colorGrey
    toolTip: _remoteKnown ? qsTr("Vehicle end: %1 dBm").arg(_radio.remoteRSSI) : ""

    OrvPalette { id: pal }
}
