import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane.Palette 1.0

// A waiting picture (a radio with its field of view sweeping round) and a text under it.
Item {
    id: waiting

    property string text: ""
    property bool animationRunning: false
    /// "waiting", "success" or "failure": the picture's kind.
    property string kind: "waiting"

    implicitWidth: column.implicitWidth
    implicitHeight: column.implicitHeight

    OrvPalette { id: pal }

    readonly property bool _dark: pal.globalTheme === OrvPalette.Dark
    readonly property color _accent: kind === "success" ? pal.colorGreen : kind === "failure" ? pal.colorRed
                                                                                             : (_dark ? pal.colorLightBlue : pal.colorBlue)

    Column {
        id: column
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12

        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 120
            height: 120
            // The field of view, turning round the base's top.
            Item {
                id: fieldOfView
                objectName: "waitingFieldOfView"
                width: 80
                height: 60
                x: (parent.width - width) / 2
                y: parent.height - 30 - height
                transformOrigin: Item.Bottom
                visible: waiting.kind === "waiting"
                Canvas {
                    anchors.fill: parent
                    onPaint: {
                        var ctx = getContext("2d")
                        ctx.reset()
                        ctx.fillStyle = Qt.rgba(waiting._accent.r, waiting._accent.g, waiting._accent.b, 0.35)
                        ctx.beginPath()
                        ctx.moveTo(width / 2, height)
                        ctx.lineTo(0, 0)
                        ctx.lineTo(width, 0)
                        ctx.closePath()
                        ctx.fill()
                    }
                }
                RotationAnimator on rotation {
                    from: 0
                    to: 360
                    duration: 4000
                    loops: Animation.Infinite
                    running: waiting.animationRunning
                }
            }
            // The base.
            Rectangle {
                width: 44
                height: 30
                radius: 6
                x: (parent.width - width) / 2
                y: parent.height - height
                color: waiting._dark ? "#303030" : "#d0d0d0"
                border.color: waiting._accent
                border.width: 2
                Label {
                    anchors.centerIn: parent
                    text: waiting.kind === "success" ? "\u2713" : waiting.kind === "failure" ? "\u2717" : ""
                    color: waiting._accent
                    font.bold: true
                    font.pointSize: Qt.application.font.pointSize * 1.5
                }
            }
        }

        Label {
            objectName: "waitingText"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(implicitWidth, waiting.width)
            text: waiting.text
            font.bold: true
            color: pal.text
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
        }
    }
}
