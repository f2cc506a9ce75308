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
    /// Notes shown beside some rows, by fact name.
    property var    notes: ({})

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
        id: panel
        Layout.fillWidth: true
        // The rows' height is taken a turn later: rows that wrap follow the panel's width,
        // which the section's layout sets from this height, and taken at once the two loop
        // (a page made before it is shown, with no width yet).
        property real _rowsHeight: 0
        function _takeRowsHeight() { _rowsHeight = content.implicitHeight }
        implicitHeight: _rowsHeight + 20
        color: pal.windowShade
        radius: 4
        Component.onCompleted: _takeRowsHeight()

        ColumnLayout {
            id: content
            onImplicitHeightChanged: Qt.callLater(panel._takeRowsHeight)
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 10
            spacing: 6

            Repeater {
                model: section._facts
                delegate: FactRow {
                    Layout.fillWidth: true
                    fact: modelData
                    labelWidth: section.labelWidth
                    note: section.notes[modelData.name] !== undefined ? section.notes[modelData.name] : ""
                    visible: _shown && section.hiddenNames.indexOf(modelData.name) < 0
                }
            }
        }
    }
}
