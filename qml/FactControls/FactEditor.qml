import QtQuick 2.15
import QtQuick.Controls 2.15

// The control a fact's metadata calls for: a combo for enumerations, a bit list
// for bitmasks, a check box for booleans, a text field for everything else.
Loader {
    id: control

    property var    fact:      null
    property string checkText: ""

    readonly property string kind: !fact ? "none"
                                  : fact.enumStrings.length > 0 ? "enum"
                                  : fact.bitmaskStrings.length > 0 ? "bitmask"
                                  : fact.typeIsBool ? "bool" : "text"

    sourceComponent: kind === "enum" ? comboComponent
                   : kind === "bitmask" ? bitmaskComponent
                   : kind === "bool" ? checkComponent
                   : kind === "text" ? textComponent : null

    Component { id: comboComponent; FactComboBox { fact: control.fact } }
    Component { id: bitmaskComponent; FactBitmask { fact: control.fact } }
    Component { id: checkComponent; FactCheckBox { fact: control.fact; text: control.checkText } }
    Component { id: textComponent; FactTextField { fact: control.fact } }
}
