import QtQuick 2.15
import QtQuick.Controls 2.15

import Orvane.FactControls 1.0
import Orvane.Palette 1.0

// The control of one actuator parameter: its choices, a check box, a read-only value
// or a text field, by what the parameter is.
Item {
    id: control
    property var fact: null

    implicitWidth: loader.item ? loader.item.implicitWidth : 0
    implicitHeight: loader.item ? loader.item.implicitHeight : 0

    OrvPalette { id: pal }

    Loader {
        id: loader
        sourceComponent: !control.fact ? missing
                       : control.fact.enumStrings.length > 0 ? combo
                       : control.fact.readOnly ? readOnlyLabel
                       : control.fact.typeIsBool ? check : field
    }

    Component { id: missing; Label { text: qsTr("(Param not available)"); color: pal.text; opacity: 0.6 } }
    Component { id: combo; FactComboBox { fact: control.fact } }
    Component { id: readOnlyLabel; Label { text: control.fact.valueString; color: pal.text } }
    Component { id: check; FactCheckBox { fact: control.fact } }
    Component {
        id: field
        FactTextField {
            fact: control.fact
            showUnits: false
            FontMetrics { id: fontMetrics }
            fieldWidth: fontMetrics.averageCharacterWidth * 8 + 16
        }
    }
}
