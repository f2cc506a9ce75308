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

    // The functions and whether an axis serves each; the gimbal's and the camera zoom's
    // where the joystick has axes for them.
    Repeater {
        model: section.controller ? [
            { name: qsTr("Roll"),     mapped: section.controller.rollAxisMapped,     reversed: section.controller.rollAxisReversed, shown: true },
            { name: qsTr("Pitch"),    mapped: section.controller.pitchAxisMapped,    reversed: section.controller.pitchAxisReversed, shown: true },
            { name: qsTr("Yaw"),      mapped: section.controller.yawAxisMapped,      reversed: section.controller.yawAxisReversed, shown: true },
            { name: qsTr("Throttle"), mapped: section.controller.throttleAxisMapped, reversed: section.controller.throttleAxisReversed, shown: true },
            { name: qsTr("Gimbal Pitch"), mapped: section.controller.gimbalPitchAxisMapped,
              reversed: section.controller.gimbalPitchAxisReversed, shown: section.controller.hasGimbalPitch },
            { name: qsTr("Gimbal Yaw"), mapped: section.controller.gimbalYawAxisMapped,
              reversed: section.controller.gimbalYawAxisReversed, shown: section.controller.hasGimbalYaw },
            { name: qsTr("Camera Zoom"), mapped: section.controller.cameraZoomAxisMapped,
              reversed: section.controller.cameraZoomAxisReversed, shown: section.controller.hasCameraZoom }
        ] : []
        delegate: RowLayout {
            objectName: "function_" + modelData.name
            visible: modelData.shown
            spacing: 8
            Label { Layout.preferredWidth: 100; text: modelData.name; color: pal.text }
            Label {
                text: !modelData.mapped ? qsTr("Not Mapped") : (modelData.reversed ? qsTr("Reversed") : qsTr("Mapped"))
                color: modelData.mapped ? pal.text : pal.colorOrange
            }
        }
    }
}
