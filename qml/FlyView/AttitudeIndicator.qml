import QtQuick 2.15

import Orvane.Palette 1.0

// Artificial horizon: sky and ground turned by roll and moved by pitch, with a
// fixed aircraft symbol. Without attitude data the horizon stays level and grey.
Item {
    id: control

    property real roll:  0      // degrees, right wing down positive
    property real pitch: 0      // degrees, nose up positive
    property bool valid: false
    property real pitchRange: 40    // degrees from the centre to the edge

    implicitWidth: 160
    implicitHeight: 160

    // The attitude the horizon shows. It moves on once the horizon would move by half a
    // pixel or more (at the frame's corner for roll, anywhere for pitch): the attitude of
    // a vehicle standing still wobbles by hundredths of a degree, which nobody could see,
    // and would redraw the instrument with each reading.
    readonly property real _rollStep: 0.5 / (Math.SQRT2 * Math.max(width, 1) / 2) * 180 / Math.PI
    readonly property real _pitchStep: 0.5 * pitchRange / (Math.max(height, 1) / 2)
    property real _shownRoll: 0
    property real _shownPitch: 0

    function _follow() {
        if (Math.abs(roll - _shownRoll) >= _rollStep || isNaN(_shownRoll)) {
            _shownRoll = roll
        }
        if (Math.abs(pitch - _shownPitch) >= _pitchStep || isNaN(_shownPitch)) {
            _shownPitch = pitch
        }
    }

    onRollChanged: _follow()
    onPitchChanged: _follow()
    Component.onCompleted: {
        _shownRoll = roll
        _shownPitch = pitch
    }

    OrvPalette { id: pal }

    Rectangle {
        id: frame
        anchors.fill: parent
        radius: 6
        clip: true
        color: "#3b2a1a"
        border.color: pal.text
        border.width: 2

        Item {
            id: horizon
            objectName: "horizon"
            width: frame.width * 2
            height: frame.height * 2
            anchors.centerIn: parent
            rotation: control.valid ? -control._shownRoll : 0
            transform: Translate {
                objectName: "horizonPitch"
                y: control.valid ? Math.max(-control.pitchRange, Math.min(control.pitchRange, control._shownPitch))
                                   * (frame.height / 2) / control.pitchRange : 0
            }

            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                height: parent.height / 2
                color: control.valid ? "#2e6fb5" : "#5a5f6a"
            }
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: parent.height / 2
                color: control.valid ? "#7a5230" : "#3c4048"
            }
            Rectangle {
                anchors.centerIn: parent
                width: parent.width
                height: 2
                color: "white"
            }
            Repeater {
                model: [ -20, -10, 10, 20 ]
                delegate: Rectangle {
                    x: (horizon.width - width) / 2
                    y: horizon.height / 2 - modelData * (frame.height / 2) / control.pitchRange
                    width: Math.abs(modelData) === 20 ? frame.width * 0.3 : frame.width * 0.18
                    height: 1
                    color: "white"
                    opacity: 0.8
                }
            }
        }

        // Aircraft symbol.
        Rectangle { anchors.centerIn: parent; width: frame.width * 0.36; height: 3; color: "#f6921e" }
        Rectangle { anchors.centerIn: parent; width: 8; height: 8; radius: 4; color: "#f6921e" }
    }
}
