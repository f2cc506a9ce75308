import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane.Palette 1.0

// One setting: its description as label, the control its metadata calls for.
// Booleans carry their description on the check box itself. A setting that the
// build hides (metadata not visible) takes no room.
RowLayout {
    id: control

    property var    fact:       null
    property real   labelWidth: 260
    /// A word on the setting shown beside its control (what a value means or opens).
    property string note:       ""

    readonly property bool _shown: fact !== null && fact !== undefined
                                   && (fact.visible === undefined || fact.visible)
    readonly property string _label: fact ? (fact.shortDescription !== "" ? fact.shortDescription : fact.name) : ""

    visible: _shown
    spacing: 12

    OrvPalette { id: pal; colorGroupEnabled: control.enabled }

    Label {
        visible: editor.kind !== "bool"
        Layout.preferredWidth: control.labelWidth
        Layout.alignment: Qt.AlignTop
        topPadding: 6
        text: control._label
        color: pal.text
        wrapMode: Text.WordWrap
    }

    FactEditor {
        id: editor
        objectName: "factEditor_" + (control.fact ? control.fact.name : "")
        fact: control._shown ? control.fact : null
        checkText: control._label
        Layout.alignment: Qt.AlignTop
        Layout.fillWidth: kind === "text" && control.fact !== null && control.fact.typeIsString
        Layout.preferredWidth: kind === "text" && control.fact !== null && !control.fact.typeIsString ? 180 : -1
    }

    Label {
        objectName: "factNote_" + (control.fact ? control.fact.name : "")
        visible: control.note !== ""
        Layout.fillWidth: true
        Layout.maximumWidth: 420
        Layout.alignment: Qt.AlignTop
        topPadding: 6
        text: control.note
        color: pal.text
        opacity: 0.8
        wrapMode: Text.WordWrap
    }

    Label {
        objectName: "restartNote"
        visible: control.fact !== null && control.fact.orvRebootRequired
        Layout.alignment: Qt.AlignTop
        topPadding: 6
        text: qsTr("(takes effect after restart)")
        color: pal.text
        opacity: 0.7
    }
}
