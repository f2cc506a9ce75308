import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane.Palette 1.0

// A vertical slider over a slider adapter of guided actions: its label, an optional mode
// text and the value as the typed slider writes it. While the knob is held every move
// writes the adapter's value, and letting go writes it once more.
Rectangle {
    id: root

    property var adapter: null
    property string modeText: ""
    // The typed slider's text for a value.
    property var formatValue: function(value) { return Number(value).toFixed(0) }
    readonly property string valueText: formatValue(knob.value)

    visible: adapter !== null && adapter !== undefined && adapter.visible
    implicitWidth: 96
    implicitHeight: 300
    radius: 6
    color: pal.window
    opacity: 0.92

    onAdapterChanged: if (adapter) knob.value = adapter.value
    Component.onCompleted: if (adapter) knob.value = adapter.value

    Connections {
        target: root.adapter
        ignoreUnknownSignals: true
        function onValueChanged() {
            if (!knob.pressed) {
                knob.value = root.adapter.value
            }
        }
    }

    OrvPalette { id: pal }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 6
        spacing: 4
        Label {
            objectName: "sliderMode"
            visible: root.modeText !== ""
            text: root.modeText
            color: pal.colorGrey
            Layout.alignment: Qt.AlignHCenter
        }
        Label {
            objectName: "sliderLabel"
            text: root.adapter ? root.adapter.label : ""
            horizontalAlignment: Text.AlignHCenter
            color: pal.text
            Layout.alignment: Qt.AlignHCenter
        }
        Label {
            objectName: "sliderValue"
            text: root.valueText
            font.bold: true
            color: pal.text
            Layout.alignment: Qt.AlignHCenter
        }
        Slider {
            id: knob
            objectName: "sliderKnob"
            orientation: Qt.Vertical
            from: root.adapter ? root.adapter.minimum : 0
            to: root.adapter ? root.adapter.maximum : 1
            stepSize: root.adapter ? root.adapter.stepSize : 0
            live: true
            Layout.fillHeight: true
            Layout.alignment: Qt.AlignHCenter
            onMoved: if (pressed && root.adapter) root.adapter.value = value
            onPressedChanged: if (!pressed && root.adapter) root.adapter.value = value
        }
    }
}
