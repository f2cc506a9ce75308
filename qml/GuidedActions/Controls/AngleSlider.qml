import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane.Palette 1.0

// A compass dial over a slider adapter: a drag on the dial sets the compass azimuth of
// the touch point seen from the dial's centre, in whole degrees.
Rectangle {
    id: root

    property var adapter: null
    property string title: ""
    // Added to the value where the arrow is drawn.
    property real arrowOffset: 0
    property real _angle: 0

    visible: adapter !== null && adapter !== undefined
    implicitWidth: 180
    implicitHeight: 220
    radius: 6
    color: pal.window
    opacity: 0.92

    onAdapterChanged: if (adapter) _angle = adapter.value
    Component.onCompleted: if (adapter) _angle = adapter.value

    Connections {
        target: root.adapter
        ignoreUnknownSignals: true
        function onValueChanged() { if (!dragArea.pressed) root._angle = root.adapter.value }
    }

    // The compass azimuth of (x, y) seen from the dial's centre, in [0, 360).
    function azimuthAt(x, y) {
        var dx = x - dial.width / 2
        var dy = dial.height / 2 - y
        var degrees = Math.round(Math.atan2(dx, dy) * 180 / Math.PI)
        return ((degrees % 360) + 360) % 360
    }

    OrvPalette { id: pal }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 6
        Label {
            text: root.title
            color: pal.text
            font.bold: true
            Layout.alignment: Qt.AlignHCenter
        }
        Item {
            id: dial
            objectName: "angleDial"
            Layout.preferredWidth: 140
            Layout.preferredHeight: 140
            Layout.alignment: Qt.AlignHCenter
            Rectangle {
                anchors.fill: parent
                radius: width / 2
                color: "transparent"
                border.color: pal.text
                border.width: 2
            }
            Label { text: "N"; color: pal.text; anchors.horizontalCenter: parent.horizontalCenter; y: 4 }
            Rectangle {
                objectName: "angleArrow"
                width: 4
                height: dial.height / 2 - 12
                color: pal.colorOrange
                x: dial.width / 2 - width / 2
                y: 12
                transformOrigin: Item.Bottom
                rotation: root._angle + root.arrowOffset
            }
            MouseArea {
                id: dragArea
                anchors.fill: parent
                function apply(mouse) {
                    var azimuth = root.azimuthAt(mouse.x, mouse.y)
                    root._angle = azimuth
                    if (root.adapter) {
                        root.adapter.value = azimuth
                    }
                }
                onPressed: apply(mouse)
                onPositionChanged: if (pressed) apply(mouse)
            }
        }
        Label {
            objectName: "angleValue"
            text: Math.round(root._angle) + "°"
            color: pal.text
            Layout.alignment: Qt.AlignHCenter
        }
    }
}
