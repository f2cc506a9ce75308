import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane.Palette 1.0

// Sliders: an axis may drive one of the auxiliary channels AUX 1 to AUX 6. A channel
// serves one axis, or buttons only: giving it to an axis takes it from the axis and the
// buttons that had it. Each row shows what its axis reads now and the channel the
// joystick holds for it.
ScrollView {
    id: section
    objectName: "sliderSection"

    property var joystickState: null
    readonly property var joystick: joystickState ? joystickState.joystick : null

    clip: true

    ColumnLayout {
        width: section.availableWidth
        spacing: 4

        OrvPalette { id: pal }

        Label { text: qsTr("Slider Assignment"); color: pal.text; font.bold: true }
        Repeater {
            model: section.joystick ? section.joystick.axisCount : 0
            delegate: RowLayout {
                id: sliderRow
                objectName: "sliderRow" + index
                spacing: 8
                readonly property int axis: index
                // The channel number the joystick holds for this axis, 0 for none.
                function storedAux() {
                    var list = section.joystick ? section.joystick.axisAuxList : []
                    return axis < list.length ? list[axis] : 0
                }
                Label { Layout.preferredWidth: 80; text: qsTr("Axis %1").arg(sliderRow.axis); color: pal.text }
                ProgressBar {
                    Layout.preferredWidth: 200
                    from: -32768
                    to: 32767
                    value: section.joystickState && sliderRow.axis < section.joystickState.axisValues.length
                           ? section.joystickState.axisValues[sliderRow.axis] : 0
                }
                // "No Action", then AUX 1 to AUX 6: the entry's place is the channel number.
                ComboBox {
                    objectName: "axisAux" + sliderRow.axis
                    Layout.preferredWidth: 160
                    model: section.joystick ? section.joystick.auxActionStrings : []
                    currentIndex: sliderRow.storedAux()
                    onActivated: {
                        section.joystick.setAxisAux(sliderRow.axis, index)
                        // Shows what the joystick took, also when it refused.
                        currentIndex = Qt.binding(function() { return sliderRow.storedAux() })
                    }
                }
            }
        }
    }
}
