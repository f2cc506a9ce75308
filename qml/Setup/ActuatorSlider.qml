import QtQuick 2.15
import QtQuick.Controls 2.15

import Orvane.Palette 1.0

// One actuator of the actuator test: a vertical slider from the actuator's minimum
// to its maximum, resting at its rest value. An actuator without a rest value gets a
// stretch below its minimum: a slider brought there stops driving it. While the slider
// is away from rest its value is sent every 50 ms. It is worked by dragging alone and
// drives its actuator only while held: let go, it is back at rest, sending nothing more
// (letGo: the page stops the actuator).
Column {
    id: root
    property var actuator: null
    // Sends the value (NaN: stop) of this slider.
    signal actuatorValueChanged(real value, real sliderValue)
    // The pointer let go of the slider; it is back at rest.
    signal letGo()

    readonly property bool snap: actuator ? isNaN(actuator.defaultValue) : false
    readonly property real snapRange: actuator ? 0.15 * (actuator.max - actuator.min) : 0
    readonly property real restValue: !actuator ? 0 : (snap ? actuator.min - snapRange : actuator.defaultValue)
    property bool _complete: false
    property bool _resting: false

    // Back to rest, sending nothing more.
    function stop() {
        sendTimer.stop()
        _resting = true
        slider.value = restValue
        _resting = false
    }
    // Stops sending and leaves the slider where it stands (its next change sends again).
    function stopSending() { sendTimer.stop() }
    function setValue(value) { slider.value = value }

    spacing: 4
    width: 56

    OrvPalette { id: pal }

    DragSlider {
        id: slider
        objectName: "actuatorSlider"
        anchors.horizontalCenter: parent.horizontalCenter
        // No keys: nothing would let go of a value stepped by a key.
        focusPolicy: Qt.NoFocus
        height: Qt.application.font.pixelSize * 6 * 1.5
        from: root.actuator ? (root.snap ? root.actuator.min - root.snapRange : root.actuator.min) : 0
        to: root.actuator ? root.actuator.max : 1
        stepSize: root.actuator ? (root.actuator.max - root.actuator.min) / 100 : 0.01
        value: root.restValue
        onLetGo: {
            root.stop()
            root.letGo()
        }
        onValueChanged: {
            if (!root._complete || root._resting) {
                return
            }
            if (root.snap && value < root.actuator.min) {
                var snapped = value < root.actuator.min - root.snapRange / 2 ? root.actuator.min - root.snapRange : root.actuator.min
                if (snapped !== value) {
                    value = snapped
                    return
                }
            }
            // A running timer keeps its pace: the new value goes out at its next tick.
            sendTimer.start()
        }
    }
    // The label runs upwards below the slider, so long names keep the sliders close.
    Item {
        anchors.horizontalCenter: parent.horizontalCenter
        width: actuatorLabel.implicitHeight
        height: actuatorLabel.implicitWidth
        Label {
            id: actuatorLabel
            objectName: "actuatorLabel"
            anchors.centerIn: parent
            rotation: -90
            text: root.actuator ? root.actuator.label : ""
            color: pal.text
            font.pointSize: Qt.application.font.pointSize * 0.8
        }
    }

    Timer {
        id: sendTimer
        interval: 50
        repeat: true
        triggeredOnStart: true
        onTriggered: {
            var value = slider.value
            if (root.snap && value < root.actuator.min - root.snapRange / 2) {
                value = root.actuator.defaultValue
            }
            root.actuatorValueChanged(value, slider.value)
        }
    }

    Component.onCompleted: _complete = true
}
