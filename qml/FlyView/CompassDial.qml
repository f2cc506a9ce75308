import QtQuick 2.15
import QtQuick.Controls 2.15

import Orvane.Palette 1.0

// Heading dial: the card turns so the vehicle's heading is at the top.
Item {
    id: control

    property real heading: 0        // degrees
    property bool valid: false

    implicitWidth: 160
    implicitHeight: 160

    OrvPalette { id: pal }

    Rectangle {
        id: face
        anchors.fill: parent
        radius: width / 2
        color: pal.windowShadeDark
        border.color: pal.text
        border.width: 2

        Item {
            id: card
            anchors.fill: parent
            rotation: control.valid ? -control.heading : 0

            Repeater {
                model: 36
                delegate: Item {
                    width: card.width
                    height: card.height
                    rotation: index * 10
                    Rectangle {
                        x: (parent.width - width) / 2
                        y: 3
                        width: index % 9 === 0 ? 3 : 1
                        height: index % 3 === 0 ? 10 : 5
                        color: pal.text
                    }
                    Label {
                        visible: index % 9 === 0
                        x: (parent.width - width) / 2
                        y: 14
                        text: index % 9 === 0 ? [ "N", "E", "S", "W" ][index / 9] : ""
                        color: index === 0 ? pal.colorRed : pal.text
                        font.bold: true
                    }
                }
            }
        }

        // Lubber line.
        Rectangle { x: (face.width - width) / 2; y: 0; width: 3; height: 14; color: "#f6921e" }

        Label {
            objectName: "headingText"
            anchors.centerIn: parent
            text: control.valid ? ("00" + Math.round((control.heading % 360 + 360) % 360)).slice(-3) + "°" : "--"
            color: pal.text
            font.bold: true
            font.pointSize: Qt.application.font.pointSize * 1.3
        }
    }
}
