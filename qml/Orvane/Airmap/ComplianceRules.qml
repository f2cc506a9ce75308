import QtQuick 2.15
import QtQuick.Controls 2.15

import Orvane.Palette 1.0

// A group of rules of the flight brief, opened and closed by its title: each rule's
// short text.
Column {
    id: compliance

    property string title: ""
    property var    rules: null
    property bool   expanded: false

    readonly property int count: rules ? rules.count : 0

    spacing: 2

    OrvPalette { id: pal }

    Button {
        objectName: "complianceHeader"
        width: compliance.width
        text: compliance.title + " (" + compliance.count + ")"
        flat: true
        enabled: compliance.count > 0
        icon.source: "right-arrow.svg"
        icon.color: pal.buttonText
        onClicked: compliance.expanded = !compliance.expanded
    }

    Repeater {
        model: compliance.expanded ? compliance.rules : null
        delegate: Label {
            objectName: "complianceRule_" + index
            width: compliance.width
            leftPadding: 12
            text: object && object.shortText !== "" ? object.shortText : qsTr("Rule")
            color: pal.text
            wrapMode: Text.WordWrap
        }
    }
}
