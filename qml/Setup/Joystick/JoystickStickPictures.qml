import QtQuick 2.15
import QtQuick.Layouts 1.15

import Orvane.Palette 1.0

// Where the calibration wants the sticks: two squares with a dot each, and the gimbal
// controls beside them when the joystick has them.
ColumnLayout {
    id: section
    objectName: "joystickStickPictures"

    property var joystickState: null
    readonly property var controller: joystickState ? joystickState.controller : null

    spacing: 8

    OrvPalette { id: pal }

    Item {
        objectName: "stickPicture"
        Layout.preferredWidth: 360
        Layout.preferredHeight: 180
        readonly property var positions: section.controller ? section.controller.stickPositions : []
        Repeater {
            model: 2
            Rectangle {
                x: index === 0 ? 20 : 200
                y: 20
                width: 140
                height: 140
                color: "transparent"
                border.color: pal.text
                radius: 8
            }
        }
        Repeater {
            model: 2
            Rectangle {
                readonly property var p: parent.positions
                width: 16
                height: 16
                radius: 8
                color: pal.colorGreen
                x: p.length === 4 ? p[index * 2] * parent.width - width / 2 : 0
                y: p.length === 4 ? p[index * 2 + 1] * parent.height - height / 2 : 0
            }
        }
    }
    Item {
        objectName: "gimbalPicture"
        visible: section.controller !== null && (section.controller.hasGimbalPitch || section.controller.hasGimbalYaw)
        Layout.preferredWidth: 180
        Layout.preferredHeight: 180
        readonly property var positions: section.controller ? section.controller.gimbalPositions : []
        Rectangle { x: parent.width / 2 - 1; y: 20; width: 2; height: parent.height - 40; color: pal.text }
        Rectangle { x: 20; y: parent.height * 0.3 - 1; width: parent.width - 40; height: 2; color: pal.text }
        Repeater {
            model: 2
            Rectangle {
                readonly property var p: parent.positions
                width: 14
                height: 14
                radius: 7
                color: "steelblue"
                x: p.length === 4 ? p[index * 2] * parent.width - width / 2 : 0
                y: p.length === 4 ? p[index * 2 + 1] * parent.height - height / 2 : 0
            }
        }
    }
}
