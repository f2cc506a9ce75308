import QtQuick 2.15
import QtQuick.Controls 2.15

import Orvane.Palette 1.0

// One check box per bit a fact's metadata names; each click writes the new mask.
Flow {
    id: control

    property var fact: null

    spacing: 8
    enabled: fact !== null && !fact.readOnly

    function _bitValue(i) {
        return fact ? Number(fact.bitmaskValues[i]) : 0
    }

    OrvPalette { id: pal; colorGroupEnabled: control.enabled }

    Repeater {
        model: control.fact ? control.fact.bitmaskStrings : []
        delegate: CheckBox {
            objectName: "bitmaskBit" + index
            text: modelData
            palette.windowText: pal.text
            checked: control.fact ? (Number(control.fact.value) & control._bitValue(index)) !== 0 : false
            onClicked: {
                var bit = control._bitValue(index)
                var value = Number(control.fact.value)
                control.fact.value = checked ? (value | bit) : (value & ~bit)
                checked = Qt.binding(function() { return (Number(control.fact.value) & control._bitValue(index)) !== 0 })
            }
        }
    }
}
