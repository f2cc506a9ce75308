import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane.FactControls 1.0
import Orvane.Palette 1.0

// Editor of one rally point of a plan, given as rallyPoint: where the vehicle may fly
// instead of its launch point. The three fields edit the point's own facts (in the
// order the point lists them), so a typed value moves the point on the map; a value
// the fact refuses stays in its field with the reason below it and the point keeps
// its position.
Rectangle {
    id: editor

    property var  rallyPoint:     null
    property real availableWidth: 320

    readonly property var _facts: rallyPoint ? rallyPoint.textFieldFacts : []

    implicitWidth: availableWidth
    implicitHeight: column.height + 20
    color: pal.windowShade
    radius: 4

    OrvPalette { id: pal }

    function _fact(index) {
        return index < _facts.length ? _facts[index] : null
    }

    component FieldLabel: Label {
        color: pal.text
        Layout.alignment: Qt.AlignTop
        topPadding: 8
    }

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 10
        spacing: 6
        enabled: editor.rallyPoint !== null

        Label {
            text: qsTr("Rally Point")
            font.bold: true
            color: pal.text
        }

        Label {
            text: qsTr("The vehicle may return here instead of to its launch point.")
            color: pal.text
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }

        GridLayout {
            columns: 2
            columnSpacing: 8
            rowSpacing: 4
            Layout.fillWidth: true

            FieldLabel { text: qsTr("Longitude") }
            FactTextField {
                objectName: "rallyPointLongitudeField"
                fact: editor._fact(0)
                Layout.fillWidth: true
            }

            FieldLabel { text: qsTr("Latitude") }
            FactTextField {
                objectName: "rallyPointLatitudeField"
                fact: editor._fact(1)
                Layout.fillWidth: true
            }

            FieldLabel { text: qsTr("Altitude above home") }
            FactTextField {
                objectName: "rallyPointAltitudeField"
                fact: editor._fact(2)
                Layout.fillWidth: true
            }
        }
    }
}
