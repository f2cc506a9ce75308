import QtQuick 2.15
import QtQuick.Controls 2.15

import Orvane.Palette 1.0

// Choice among a fact's enumeration texts; the choice is written at once.
ComboBox {
    id: control

    property var fact: null

    model: fact ? fact.enumStrings : []
    currentIndex: fact ? fact.enumIndex : -1
    enabled: fact !== null && !fact.readOnly
    implicitWidth: Math.max(160, _widestText + leftPadding + rightPadding + (indicator ? indicator.width : 0) + 8)

    // Wide enough for the longest choice, so no choice is cut.
    readonly property real _widestText: {
        var widest = 0
        var strings = fact ? fact.enumStrings : []
        for (var i = 0; i < strings.length; i++) {
            widest = Math.max(widest, metrics.advanceWidth(strings[i]))
        }
        return widest
    }

    FontMetrics { id: metrics; font: control.font }

    onActivated: {
        if (fact) {
            fact.enumIndex = index
        }
    }
}
