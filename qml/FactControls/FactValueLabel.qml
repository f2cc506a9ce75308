import QtQuick 2.15
import QtQuick.Controls 2.15

import Orvane.Palette 1.0

// Read-only value of a fact in its display units ("--" without a fact).
Label {
    id: control

    property var  fact:      null
    property bool showUnits: true

    readonly property string _units: showUnits && fact && fact.units !== "" ? " " + fact.units : ""

    text: fact ? fact.enumOrValueString + _units : "--"
    color: pal.text

    OrvPalette { id: pal; colorGroupEnabled: control.enabled }
}
