import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane.Palette 1.0

// What every axis of the joystick reads now, with the axis's dead band while dead bands
// are on.
ColumnLayout {
    id: section
    objectName: "joystickAxisMonitor"

    property var joystickState: null
    readonly property var joystick: joystickState ? joystickState.joystick : null
    readonly property var controller: joystickState ? joystickState.controller : null

    spacing: 8

    OrvPalette { id: pal }

    Repeater {
        model: section.joystick ? section.joystick.axisCount : 0
        delegate: RowLayout {
            objectName: "axisMonitor" + index
            spacing: 8
            Label { Layout.preferredWidth: 80; text: qsTr("Axis %1").arg(index); color: pal.text }
            ProgressBar {
                objectName: "axisValue" + index
                Layout.preferredWidth: 260
                from: -32768
                to: 32767
                value: section.joystickState && index < section.joystickState.axisValues.length
                       ? section.joystickState.axisValues[index] : 0
            }
            // The axis's dead band, while dead bands are on.
            SpinBox {
                objectName: "axisDeadband" + index
                visible: section.controller !== null && section.controller.deadbandToggle
                from: 0
                to: 32767
                stepSize: 100
                editable: true
                value: section.joystickState && index < section.joystickState.deadbands.length
                       ? section.joystickState.deadbands[index] : 0
                onValueModified: section.controller.setDeadbandValue(index, value)
            }
        }
    }
}
