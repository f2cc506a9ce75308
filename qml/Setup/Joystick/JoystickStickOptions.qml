import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane.Palette 1.0

// How the sticks are read: dead bands on or off, the strength of the stick curve and how
// often the axes are sent.
ColumnLayout {
    id: section
    objectName: "joystickStickOptions"

    property var joystickState: null
    readonly property var joystick: joystickState ? joystickState.joystick : null
    readonly property var controller: joystickState ? joystickState.controller : null

    spacing: 8

    OrvPalette { id: pal }

    CheckBox {
        objectName: "deadbandToggle"
        text: qsTr("Dead bands")
        checked: section.controller !== null && section.controller.deadbandToggle
        onClicked: section.controller.deadbandToggle = checked
    }
    // The stick curve's strength, 0 to 0.75; the joystick keeps it negated.
    RowLayout {
        Label { text: qsTr("Exponential"); color: pal.text }
        Slider {
            id: exponentialSlider
            objectName: "exponentialSlider"
            from: 0
            to: 0.75
            stepSize: 0.05
            value: section.joystick ? -section.joystick.exponential : 0
            onMoved: section.joystick.exponential = -value
        }
        Label { text: exponentialSlider.value.toFixed(2); color: pal.text }
    }
    // Axis steps per second; the vehicle's link sets it again when it changes.
    RowLayout {
        Label { text: qsTr("Axis frequency (Hz)"); color: pal.text }
        TextField {
            id: axisFrequencyField
            objectName: "axisFrequency"
            Layout.preferredWidth: 80
            text: section.joystick ? section.joystick.axisFrequency : ""
            validator: DoubleValidator { bottom: 0.25; top: 50; decimals: 2; notation: DoubleValidator.StandardNotation }
            // Shows what the joystick holds again, also after a value it refused.
            function showStored() {
                text = Qt.binding(function() { return section.joystick ? section.joystick.axisFrequency : "" })
            }
            onEditingFinished: {
                section.joystick.axisFrequency = parseFloat(text)
                showStored()
            }
            Keys.onReturnPressed: {
                if (!acceptableInput) {
                    showStored()
                }
                event.accepted = false
            }
        }
    }
}
