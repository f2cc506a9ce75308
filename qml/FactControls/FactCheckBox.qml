import QtQuick 2.15
import QtQuick.Controls 2.15

import Orvane.Palette 1.0

// On/off for a fact. A boolean fact takes true/false; any other fact takes
// checkedValue and uncheckedValue.
CheckBox {
    id: control

    property var fact:           null
    property var checkedValue:   1
    property var uncheckedValue: 0

    readonly property bool _factChecked: fact ? (fact.typeIsBool ? fact.value === true || fact.value === 1
                                                                : fact.value == checkedValue)
                                             : false

    checked: _factChecked
    enabled: fact !== null && !fact.readOnly

    onClicked: {
        if (fact) {
            fact.value = checked ? (fact.typeIsBool ? true : checkedValue) : (fact.typeIsBool ? false : uncheckedValue)
        }
        checked = Qt.binding(function() { return control._factChecked })
    }

    OrvPalette { id: pal; colorGroupEnabled: control.enabled }

    contentItem: Label {
        leftPadding: control.indicator.width + control.spacing
        text: control.text
        color: pal.text
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.WordWrap
    }
}
