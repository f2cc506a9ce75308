import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane.Palette 1.0

// A titled block of settings of one settings group, one row per named fact.
// Names the group does not have are skipped, so the list may be longer than a
// particular build's group.
ColumnLayout {
    id: section

    property string title:      ""
    property var    group:      null
    property var    factNames:  []
    property real   labelWidth: 260
    /// Names of the list whose rows are hidden for now (they keep their places, so
    /// a control of the section is not rebuilt when they come and go).
    property var    hiddenNames: []

    readonly property var _facts: {
        var list = []
        if (group) {
            for (var i = 0; i < factNames.length; i++) {
                var f = group[factNames[i]]
                if (f) {
                    list.push(f)
                }
            }
        }
        return list
    }

    // Names the group does not have (a page naming a setting that is gone).
    readonly property var missingNames: {
        var list = []
        if (group) {
            for (var i = 0; i < factNames.length; i++) {
                if (!group[factNames[i]]) {
                    list.push(factNames[i])
                }
            }
        }
        return list
    }

    spacing: 6
    visible: group !== null && group !== undefined && _facts.length > 0 && (group.visible === undefined || group.visible)

    OrvPalette { id: pal }

    Label {
        text: section.title
        font.bold: true
        font.pointSize: Qt.application.font.pointSize * 1.15
        color: pal.text
        Layout.topMargin: 8
    }

    Rectangle {
        Layout.fillWidth: true
        // A page made before it is shown has no width yet: its rows are not measured then,
        // since rows wrapping down to nothing would loop this height.
        implicitHeight: width > section.labelWidth ? content.implicitHeight + 20 : 20
        color: pal.windowShade
        radius: 4

        // Never narrower than a label and its control: a page made before it is shown has
        // no width yet, and rows wrapping down to nothing would loop the panel's height.
        ColumnLayout {
            id: content
            x: 10
            y: 10
            width: Math.max(parent.width - 20, section.labelWidth + 200)
            spacing: 6

            Repeater {
                model: section._facts
                delegate: FactRow {
                    Layout.fillWidth: true
                    fact: modelData
                    labelWidth: section.labelWidth
                    visible: _shown && section.hiddenNames.indexOf(modelData.name) < 0
                }
            }
        }
    }
}
