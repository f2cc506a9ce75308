import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane.Palette 1.0

// The joystick in general: its name, whether it flies the vehicle, the transmitter mode
// and which function each stick serves.
ColumnLayout {
    id: section
    objectName: "joystickGeneralSection"

    property var joystickState: null
    readonly property var joystick: joystickState ? joystickState.joystick : null
    readonly property var controller: joystickState ? joystickState.controller : null

    spacing: 8

    OrvPalette { id: pal }

    Label {
        objectName: "joystickName"
        text: section.joystick ? section.joystick.name : ""
        color: pal.text
        font.bold: true
        font.pointSize: Qt.application.font.pointSize * 1.5
    }
    CheckBox {
        objectName: "joystickEnabled"
        text: qsTr("Enable joystick input")
        enabled: section.joystick !== null && section.joystick.calibrated
        checked: section.joystick !== null && section.joystick.enabled
        onClicked: section.joystick.enabled = checked
    }
    RowLayout {
        Label { text: qsTr("Transmitter mode"); color: pal.text }
        ComboBox {
            objectName: "transmitterMode"
            enabled: section.controller !== null && !section.controller.calibrating
            model: [ qsTr("Mode 1"), qsTr("Mode 2"), qsTr("Mode 3"), qsTr("Mode 4") ]
            currentIndex: section.controller ? section.controller.transmitterMode - 1 : 1
            onActivated: section.controller.transmitterMode = index + 1
        }
    }

    // The functions and whether an axis serves each.
    Repeater {
        model: section.controller ? [
            { name: qsTr("Roll"),     mapped: section.controller.rollAxisMapped,     reversed: section.controller.rollAxisReversed },
            { name: qsTr("Pitch"),    mapped: section.controller.pitchAxisMapped,    reversed: section.controller.pitchAxisReversed },
            { name: qsTr("Yaw"),      mapped: section.controller.yawAxisMapped,      reversed: section.controller.yawAxisReversed },
            { name: qsTr("Throttle"), mapped: section.controller.throttleAxisMapped, reversed: section.controller.throttleAxisReversed }
        ] : []
        delegate: RowLayout {
            objectName: "function_" + modelData.name
            spacing: 8
            Label { Layout.preferredWidth: 80; text: modelData.name; color: pal.text }
            Label {
                text: !modelData.mapped ? qsTr("Not Mapped") : (modelData.reversed ? qsTr("Reversed") : qsTr("Mapped"))
                color: modelData.mapped ? pal.text : pal.colorOrange
            }
        }
    }
}
