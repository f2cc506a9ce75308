import QtQuick 2.15
import QtQuick.Controls 2.15

import Orvane.Palette 1.0

// Heading dial: the card turns so the vehicle's heading is at the top. On the card, by
// their bearings: the direction home, the way the wind blows and the camera's view;
// in the middle the heading, with the distance sensor's reading above it and the wind
// speed below.
Item {
    id: control

    property real heading: 0        // degrees
    property bool valid: false
    // The bearing from the vehicle to its home, degrees.
    property bool homeVisible: false
    property real homeBearing: 0
    // The direction the wind blows towards, degrees, and its speed as text.
    property bool windVisible: false
    property real windDirection: 0
    property string windText: ""
    // The direction the camera looks, degrees.
    property bool coneVisible: false
    property real coneBearing: 0
    // The distance sensor's reading as text, empty without a sensor.
    property string rangeText: ""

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

            // The camera's view: a beam from the middle to the rim.
            Item {
                objectName: "compassCone"
                width: card.width
                height: card.height
                visible: control.coneVisible
                rotation: control.coneBearing
                Rectangle {
                    x: (parent.width - width) / 2
                    y: 10
                    width: 8
                    height: parent.height / 2 - 10
                    color: "#8000b0ff"
                }
            }

            // Home: a disc at the rim, on the bearing to home.
            Item {
                objectName: "compassHome"
                width: card.width
                height: card.height
                visible: control.homeVisible
                rotation: control.homeBearing
                Rectangle {
                    x: (parent.width - width) / 2
                    y: 22
                    width: 14
                    height: 14
                    radius: 7
                    color: "#2e7d32"
                    border.color: "white"
                    Label {
                        anchors.centerIn: parent
                        text: qsTr("H")
                        color: "white"
                        font.bold: true
                        font.pointSize: Math.max(6, Qt.application.font.pointSize * 0.7)
                    }
                }
            }

            // Wind: an arrow inside the rim, pointing the way the wind blows.
            Item {
                objectName: "compassWind"
                width: card.width
                height: card.height
                visible: control.windVisible
                rotation: control.windDirection
                Rectangle {
                    x: (parent.width - width) / 2
                    y: 24
                    width: 2
                    height: 20
                    color: "#29b6f6"
                }
                Label {
                    x: (parent.width - width) / 2
                    y: 16
                    text: "\u25B2"
                    color: "#29b6f6"
                    font.pointSize: Math.max(6, Qt.application.font.pointSize * 0.7)
                }
            }
        }

        // Lubber line.
        Rectangle { x: (face.width - width) / 2; y: 0; width: 3; height: 14; color: "#f6921e" }

        Label {
            id: headingLabel
            objectName: "headingText"
            anchors.centerIn: parent
            text: control.valid ? ("00" + Math.round((control.heading % 360 + 360) % 360)).slice(-3) + "°" : "--"
            color: pal.text
            font.bold: true
            font.pointSize: Qt.application.font.pointSize * 1.3
        }
        Label {
            objectName: "rangeText"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: headingLabel.top
            visible: control.rangeText !== ""
            text: control.rangeText
            color: pal.text
            font.pointSize: Math.max(6, Qt.application.font.pointSize * 0.8)
        }
        Label {
            objectName: "windText"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: headingLabel.bottom
            visible: control.windVisible
            text: control.windText
            color: "#29b6f6"
            font.pointSize: Math.max(6, Qt.application.font.pointSize * 0.8)
        }
    }
}
