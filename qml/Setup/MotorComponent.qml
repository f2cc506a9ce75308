import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Palette 1.0

// The plain motor test: one slider per motor (eight when the count is unknown) and
// one for all of them, live only while the safety switch is on. A slider dragged to a
// new value and let go spins its motor at that value for three seconds; a press let go
// without a drag, or a click on the track, sends nothing.
Rectangle {
    id: page
    objectName: "motorPage"

    property var vehicleComponent: null
    readonly property var vehicle: Orvane.multiVehicleManager ? Orvane.multiVehicleManager.activeVehicle : null
    readonly property int motorCount: vehicle ? vehicle.motorCount : -1
    readonly property int sliderCount: motorCount === -1 ? 8 : motorCount

    color: pal.window
    implicitWidth: 800
    implicitHeight: 420

    OrvPalette { id: pal }

    // Set while the page itself moves a slider: only the operator's changes send.
    property bool _settingSliders: false

    // How long a motor spins for a test.
    readonly property int spinMsecs: 3000

    // Spins the motor (numbered from 1) at the percentage for three seconds; 0 stops it.
    function sendMotorTest(motor, percent) {
        if (page.vehicle) {
            page.vehicle.motorTest(motor, percent, percent === 0 ? 0 : spinMsecs / 1000)
        }
    }
    function setSlider(slider, value) {
        _settingSliders = true
        slider.value = value
        _settingSliders = false
    }

    // A test the autopilot refuses spins nothing: its slider is back at rest at once.
    Connections {
        target: page.vehicle
        ignoreUnknownSignals: true
        function onMotorTestRefused(motor) {
            var row = motorSliders.itemAt(motor - 1)
            if (row) {
                row.slider.refused()
            }
            page.setSlider(allSlider, 0)
        }
    }

    ColumnLayout {
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.margins: 16
        spacing: 12

        Label {
            text: qsTr("Motors")
            color: pal.text
            font.bold: true
            font.pointSize: Qt.application.font.pointSize * 1.5
        }
        Label {
            objectName: "motorCountWarning"
            visible: page.motorCount === -1
            text: qsTr("Warning: Unable to determine motor count")
            color: pal.colorOrange
        }

        Row {
            enabled: safetySwitch.checked
            spacing: 12
            Repeater {
                id: motorSliders
                model: page.sliderCount
                delegate: Column {
                    property alias slider: slider
                    spacing: 4
                    DragSlider {
                        id: slider
                        objectName: "motorSlider_" + (index + 1)
                        height: 160
                        from: 0
                        to: 100
                        stepSize: 1
                        value: 0
                        // What the motor was last told (0 once its spin has run out).
                        property real sentValue: 0
                        // When the last spin the motor was told ends (ms since the epoch).
                        property double spinEnds: 0
                        // Sends the value the slider now stands at.
                        function send() {
                            page.sendMotorTest(index + 1, value)
                            sentValue = value
                            if (value !== 0) {
                                spinEnds = Date.now() + page.spinMsecs
                                resetTimer.interval = page.spinMsecs
                                resetTimer.restart()
                            }
                        }
                        // The operator's value: taken over when the slider is let go at a
                        // value the motor was not told yet, or when a key steps it.
                        // Back at 0; the motor is told to stop if its spin still runs.
                        function stop() {
                            resetTimer.stop()
                            if (spinEnds > Date.now() && sentValue !== 0) {
                                page.sendMotorTest(index + 1, 0)
                            }
                            spinEnds = 0
                            sentValue = 0
                            page.setSlider(slider, 0)
                        }
                        // The motor does not spin: nothing to stop, the slider rests.
                        function refused() {
                            resetTimer.stop()
                            spinEnds = 0
                            sentValue = 0
                            page.setSlider(slider, 0)
                        }
                        onValueChanged: if (!page._settingSliders && !held) send()
                        onLetGo: if (value !== sentValue) send()
                        // The slider keeps the value until the spin has run out. A timer may
                        // fire a little early (by up to a twentieth of its time): it then
                        // waits for the rest, so the page never shows rest while the motor runs.
                        Timer {
                            id: resetTimer
                            interval: page.spinMsecs
                            onTriggered: {
                                var left = slider.spinEnds - Date.now()
                                if (left > 0) {
                                    interval = left
                                    restart()
                                    return
                                }
                                slider.spinEnds = 0
                                slider.sentValue = 0
                                page.setSlider(slider, 0)
                                page.setSlider(allSlider, 0)
                            }
                        }
                    }
                    Label { anchors.horizontalCenter: parent.horizontalCenter; text: index + 1; color: pal.text }
                }
            }
            Column {
                spacing: 4
                DragSlider {
                    id: allSlider
                    objectName: "allMotorSlider"
                    height: 160
                    from: 0
                    to: 100
                    stepSize: 1
                    // Every motor at this value, shown while dragged; sent when let go
                    // at a new value (to the motors not told it yet otherwise) or stepped
                    // by a key.
                    function setAll(sendAll) {
                        for (var i = 0; i < motorSliders.count; i++) {
                            var motor = motorSliders.itemAt(i).slider
                            page.setSlider(motor, value)
                            if (sendAll || (!held && motor.value !== motor.sentValue)) {
                                motor.send()
                            }
                        }
                    }
                    onValueChanged: if (!page._settingSliders) setAll(!held)
                    onLetGo: setAll(value !== valueAtPress)
                }
                Label { anchors.horizontalCenter: parent.horizontalCenter; text: qsTr("All"); color: pal.text }
            }
        }

        Switch {
            id: safetySwitch
            objectName: "safetySwitch"
            text: checked ? qsTr("Careful: Motor sliders are enabled") : qsTr("Propellers are removed - Enable motor sliders")
            // Off: every slider back at 0, and a motor still spinning is told to stop, so
            // that no slider shows rest while its motor runs.
            onCheckedChanged: {
                if (!checked) {
                    for (var i = 0; i < motorSliders.count; i++) {
                        motorSliders.itemAt(i).slider.stop()
                    }
                    page.setSlider(allSlider, 0)
                }
            }
        }
        Label {
            text: qsTr("Moving the sliders will causes the motors to spin. Make sure you remove all props.")
            color: pal.text
        }
    }
}
