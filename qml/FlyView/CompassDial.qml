import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15

import Orvane.Miscellaneous 1.0
import Orvane.Palette 1.0

// Heading dial: the card turns so the vehicle's heading is at the top. On the card, by
// their bearings: the direction home, the way the wind blows, and a cone where the
// vehicle's camera looks (the heading and the gimbal's yaw) as wide as its field of view;
// in the middle the heading, with the distance sensor's reading above it and the wind
// speed below, and under that the time the mission still takes while the vehicle flies it.
Item {
    id: control

    property real heading: 0        // degrees
    property bool valid: false
    property real viewYaw: 0        // degrees right of the nose that the camera looks
    property real fieldOfView: 0    // degrees; no cone while it is 0 or less

    readonly property bool _coneShown: valid && fieldOfView > 0
    // The cone turns to a new camera direction the short way round; with the vehicle it
    // turns at once, as the card does. A hidden cone takes each direction as it comes: a
    // running animation draws the window at every refresh of the screen.
    property real _shownViewYaw: viewYaw
    Behavior on _shownViewYaw {
        enabled: control._coneShown
        RotationAnimation { duration: 250; direction: RotationAnimation.Shortest }
    }
    // The bearing from the vehicle to its home, degrees.
    property bool homeVisible: false
    property real homeBearing: 0
    // The direction the wind blows towards, degrees, and its speed as text.
    property bool windVisible: false
    property real windDirection: 0
    property string windText: ""
    // The distance sensor's reading as text, empty without a sensor.
    property string rangeText: ""
    // The mission's remaining time as text, empty while no mission is being flown.
    property string missionTimeText: ""

    // The dial grows with the interface's font. From the rim inwards: the ticks, with the home
    // disc and the wind's arrowhead among them; the letters of the four directions; inside
    // them the heading, with the lines above and below it (the distance sensor, the wind,
    // the mission time), which stay clear of the letters whatever the heading.
    FontMetrics { id: letterMetrics; font.bold: true }
    FontMetrics { id: markMetrics; font.bold: true; font.pointSize: Math.max(6, Qt.application.font.pointSize * 0.7) }
    FontMetrics { id: lineMetrics; font.pointSize: Math.max(6, Qt.application.font.pointSize * 0.8) }
    TextMetrics { id: headingMetrics; font.bold: true; font.pointSize: Qt.application.font.pointSize * 1.3; text: "888°" }
    TextMetrics { id: lineWidth; font: lineMetrics.font; text: "88.8 km/h" }
    // The home disc, the wind's arrowhead.
    readonly property real _markSize: Math.max(14, Math.ceil(markMetrics.height) + 2)
    readonly property real _ringDepth: _markSize + 2
    readonly property real _letterTop: _ringDepth + 1
    // The heading with a line above it and two below: as far from the middle as two lines
    // past the heading's half.
    readonly property real _middleWidth: Math.max(headingMetrics.width, lineWidth.width)
    readonly property real _middleHeight: headingMetrics.height + 4 * lineMetrics.height
    readonly property real _radius: Math.max(80, _letterTop + letterMetrics.height + 2
                                                 + Math.sqrt(_middleWidth * _middleWidth + _middleHeight * _middleHeight) / 2)

    implicitWidth: Math.ceil(2 * _radius)
    implicitHeight: implicitWidth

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

            // Bearings on the card are true bearings, as it turns with the heading.
            DirectionIndicatorViewCone {
                objectName: "viewCone"
                anchors.fill: parent
                visible: control._coneShown
                radius: face.width / 2 - face.border.width
                // Hidden, it takes nothing: a change would draw the window for it.
                bearing: control._coneShown ? control.heading + control._shownViewYaw : 0
                fov: control.fieldOfView > 0 ? control.fieldOfView : 5
                strokeWidth: 4 * Screen.devicePixelRatio
                color: pal.mapIndicator
            }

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
                        y: control._letterTop
                        text: index % 9 === 0 ? [ "N", "E", "S", "W" ][index / 9] : ""
                        color: index === 0 ? pal.colorRed : pal.text
                        font.bold: true
                    }
                }
            }

            // Home: a disc at the rim, on the bearing to home, outside the letters.
            Item {
                objectName: "compassHome"
                width: card.width
                height: card.height
                visible: control.homeVisible
                // Hidden, it takes no bearing: the bearing to a home a metre away swings
                // with every report and would ask for a frame each time.
                rotation: control.homeVisible ? control.homeBearing : 0
                Rectangle {
                    x: (parent.width - width) / 2
                    y: 1
                    width: control._markSize
                    height: control._markSize
                    radius: width / 2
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

            // Wind: an arrow from the rim inwards, pointing the way the wind blows; its head
            // at the rim, outside the letters.
            Item {
                objectName: "compassWind"
                width: card.width
                height: card.height
                visible: control.windVisible
                rotation: control.windDirection
                Rectangle {
                    x: (parent.width - width) / 2
                    y: control._markSize - 2
                    width: 2
                    height: 20
                    color: "#29b6f6"
                }
                Label {
                    x: (parent.width - width) / 2
                    y: 1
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
            objectName: "missionTimeText"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: windText.visible ? windText.bottom : headingLabel.bottom
            anchors.topMargin: windText.visible ? 0 : lineMetrics.height
            visible: control.missionTimeText !== ""
            text: control.missionTimeText
            color: "#f6921e"
            font.pointSize: Math.max(6, Qt.application.font.pointSize * 0.8)
        }
        Label {
            id: windText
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
