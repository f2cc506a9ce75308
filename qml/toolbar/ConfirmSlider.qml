import QtQuick 2.15
import QtQuick.Controls 2.15

import Orvane.Palette 1.0

// A slide-to-confirm control for vehicle commands: the command goes only when the
// handle is dragged all the way to the right and let go there. Anything short of
// the end springs back and sends nothing.
Slider {
    id: control

    property string text: qsTr("Slide to confirm")
    signal accepted()

    from: 0
    to: 1
    value: 0
    live: true
    implicitWidth: 280
    implicitHeight: 40

    onPressedChanged: {
        if (pressed) {
            return
        }
        if (value >= 0.95) {
            value = 0
            accepted()
        } else {
            value = 0
        }
    }

    OrvPalette { id: pal }

    background: Rectangle {
        x: control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        width: control.availableWidth
        height: control.availableHeight
        radius: height / 2
        color: pal.windowShade
        border.color: pal.colorOrange
        border.width: 1

        Label {
            anchors.centerIn: parent
            text: control.text
            color: pal.text
            opacity: 1 - control.value
        }
    }

    handle: Rectangle {
        objectName: "confirmHandle"
        x: control.leftPadding + control.visualPosition * (control.availableWidth - width)
        y: control.topPadding + (control.availableHeight - height) / 2
        width: control.availableHeight
        height: control.availableHeight
        radius: height / 2
        color: control.enabled ? pal.colorOrange : pal.colorGrey
        Label {
            anchors.centerIn: parent
            text: "\u00BB"
            color: pal.window
            font.bold: true
        }
    }
}
