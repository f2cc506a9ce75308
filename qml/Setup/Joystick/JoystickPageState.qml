import QtQuick 2.15

import Orvane.Controllers 1.0

// What the joystick's pages share: the active joystick, the calibration controller that
// follows it, the latest raw value and dead band of every axis for the monitors, and the
// buttons held down now. A page keeps one of these and hands it to its sections, so a
// view opened from the page shows the same calibration.
//
// Hidden (its page left for another view), it ends a calibration still running: the
// joystick does not stay in calibration mode unseen, and another page's controller does
// not work against it. Shown again, it reads the joystick's calibration anew, which
// another page may have written meanwhile.
Item {
    id: shared

    // The program's joystick manager is the root context's "joystickManager".
    readonly property var manager: typeof joystickManager !== "undefined" ? joystickManager : null
    readonly property var joystick: manager ? manager.activeJoystick : null
    readonly property alias controller: controller

    property var axisValues: []
    property var deadbands: []
    property var pressedButtons: []

    JoystickConfigController {
        id: controller
        Component.onCompleted: start()
    }

    onVisibleChanged: controller.start()

    Connections {
        target: controller
        function onAxisValueChanged(axis, value) {
            var values = shared.axisValues.slice()
            while (values.length <= axis) {
                values.push(0)
            }
            values[axis] = value
            shared.axisValues = values
        }
        function onAxisDeadbandChanged(axis, value) {
            var bands = shared.deadbands.slice()
            while (bands.length <= axis) {
                bands.push(0)
            }
            bands[axis] = value
            shared.deadbands = bands
        }
    }

    Connections {
        target: shared.joystick
        function onRawButtonPressedChanged(index, pressed) {
            var held = shared.pressedButtons.filter(function(b) { return b !== index })
            if (pressed) {
                held.push(index)
            }
            shared.pressedButtons = held
        }
    }

    Component.onCompleted: {
        if (joystick) {
            joystick.createAvailableButtonsList()
            joystick.createCustomActionsTable()
        }
    }
}
