import QtQuick 2.15

import Orvane.Palette 1.0

// The value of a value-grid cell: the fact's value text, followed by its units when wanted.
Text {
    id: control

    property var instrumentValueData
    property real fontPointSize: Qt.application.font.pointSize

    readonly property var _fact: instrumentValueData ? instrumentValueData.fact : null

    text: _fact ? _fact.enumOrValueString + (instrumentValueData.showUnits && _fact.units !== "" ? " " + _fact.units : "") : ""
    color: instrumentValueData && instrumentValueData.isValidColor(instrumentValueData.currentColor)
           ? instrumentValueData.currentColor : _palette.text
    opacity: instrumentValueData ? instrumentValueData.currentOpacity : 1
    font.pointSize: fontPointSize

    OrvPalette { id: _palette }
}
