import QtQuick 2.15
import QtQuick.Controls 2.15

import Orvane.Palette 1.0

// A rule set of the airspace service as a check entry: checking it selects the set.
CheckBox {
    id: selector

    property var rule: null

    text: rule ? (rule.shortName !== "" ? rule.shortName : rule.name) : ""
    checked: rule !== null && rule !== undefined && rule.selected
    enabled: rule !== null && rule !== undefined
    onClicked: if (rule) rule.selected = checked

    ToolTip.visible: hovered && rule !== null && rule !== undefined && rule.description !== ""
    ToolTip.text: rule ? rule.description : ""
}
