import QtQuick 2.15
import QtQuick.Controls 2.15

import Orvane.Palette 1.0

// A button that accepts only after being held down for its duration: the progress fills
// while it is held, and letting go or leaving it earlier runs the progress back and
// accepts nothing. With a duration of 0 it accepts on release.
Button {
    id: control

    property int duration: 1000
    // 0 to 1: how far the hold has come.
    property real progress: 0
    // Set once the hold reached its end, until the button is let go.
    property bool _done: false

    signal accepted()

    text: qsTr("Hold to Confirm")
    implicitWidth: Math.max(160, contentItem.implicitWidth + leftPadding + rightPadding)
    // Unavailable, it reads so as a whole, its text too: holding it does nothing.
    opacity: enabled ? 1 : 0.45

    function _start() {
        _done = false
        if (duration <= 0) {
            return
        }
        backAnimation.stop()
        holdAnimation.from = progress
        holdAnimation.duration = Math.max(1, duration * (1 - progress))
        holdAnimation.start()
    }

    function _stop() {
        holdAnimation.stop()
        if (!_done && progress > 0) {
            backAnimation.from = progress
            backAnimation.duration = Math.max(1, 200 * progress)
            backAnimation.start()
        }
    }

    onPressed: _start()
    onCanceled: _stop()
    // Leaving the button while holding it lets go of the hold.
    onPressedChanged: if (!pressed && !_done) _stop()
    onReleased: {
        if (duration <= 0 && !_done && enabled) {
            _done = true
            accepted()
            return
        }
        _stop()
    }
    onEnabledChanged: if (!enabled) { holdAnimation.stop(); progress = 0 }

    NumberAnimation {
        id: holdAnimation
        target: control
        property: "progress"
        to: 1
        onFinished: {
            if (control.progress >= 1 && control.pressed && control.enabled) {
                control._done = true
                control.progress = 0
                control.accepted()
            }
        }
    }
    NumberAnimation {
        id: backAnimation
        target: control
        property: "progress"
        to: 0
    }

    OrvPalette { id: pal }

    background: Rectangle {
        implicitHeight: 40
        radius: 4
        color: control.enabled ? pal.button : pal.windowShade
        border.color: pal.buttonText
        border.width: control.visualFocus ? 2 : 1
        Rectangle {
            objectName: "holdProgress"
            anchors.left: parent.left
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            width: parent.width * control.progress
            radius: parent.radius
            color: pal.colorGreen
            opacity: 0.6
        }
    }
}
