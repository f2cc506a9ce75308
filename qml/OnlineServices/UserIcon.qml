import QtQuick 2.15

import "qrc:/qml/Shell"

// The user's picture drawn in a circle, or the default user figure without one.
Item {
    id: root
    property string source: ""
    readonly property bool pictureShown: source !== "" && canvas.isImageLoaded(source)
    implicitWidth: 72
    implicitHeight: 72

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: ShellStyle.panelColor
        border.color: ShellStyle.dimTextColor
    }

    // The default figure: a head and shoulders.
    Item {
        objectName: "defaultUserIcon"
        anchors.fill: parent
        visible: !root.pictureShown
        Rectangle {
            width: parent.width * 0.36; height: width; radius: width / 2
            anchors.horizontalCenter: parent.horizontalCenter
            y: parent.height * 0.16
            color: ShellStyle.dimTextColor
        }
        Rectangle {
            width: parent.width * 0.6; height: parent.height * 0.3; radius: height / 2
            anchors.horizontalCenter: parent.horizontalCenter
            y: parent.height * 0.58
            color: ShellStyle.dimTextColor
        }
    }

    Canvas {
        id: canvas
        objectName: "userPicture"
        anchors.fill: parent
        visible: root.pictureShown
        onImageLoaded: { root.sourceChanged(); requestPaint() }
        Component.onCompleted: if (root.source !== "") loadImage(root.source)
        Connections {
            target: root
            function onSourceChanged() {
                if (root.source !== "" && !canvas.isImageLoaded(root.source) && !canvas.isImageLoading(root.source)) {
                    canvas.loadImage(root.source)
                }
                canvas.requestPaint()
            }
        }
        onPaint: {
            var ctx = getContext("2d")
            ctx.reset()
            if (root.source === "" || !isImageLoaded(root.source)) {
                return
            }
            ctx.save()
            ctx.beginPath()
            ctx.arc(width / 2, height / 2, Math.min(width, height) / 2, 0, 2 * Math.PI)
            ctx.closePath()
            ctx.clip()
            ctx.drawImage(root.source, 0, 0, width, height)
            ctx.restore()
        }
    }
}
