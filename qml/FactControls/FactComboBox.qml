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
    implicitWidth: Math.max(160, implicitContentWidth + leftPadding + rightPadding + 40)

    onActivated: {
        if (fact) {
            fact.enumIndex = index
        }
    }
}
