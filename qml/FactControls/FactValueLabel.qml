import QtQuick 2.15
import QtQuick.Controls 2.15

import Orvane.Palette 1.0

// Read-only value of a fact in its display units ("--" without a fact).
Label {
    id: control

    property var  fact:      null
    property bool showUnits: true

    readonly property string _units: showUnits && fact && fact.units !== "" ? " " + fact.units : ""

    // A value that rounds to zero reads without a sign: a climb rate of -0.01 shows "0.0"
    // as 0.01 does, not "-0.0", so a value wandering about zero leaves the text as it is.
    function _unsignedZero(text) {
        return /^-0(\.0+)?$/.test(text) ? text.substring(1) : text
    }

    text: fact ? _unsignedZero(fact.enumOrValueString) + _units : "--"
    color: pal.text

    OrvPalette { id: pal; colorGroupEnabled: control.enabled }
}
