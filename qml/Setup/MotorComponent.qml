import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Palette 1.0

// The plain motor test: one slider per motor (eight when the count is unknown) and
// one for all of them, live only while the safety switch is on. A released slider
// spins its motor for three seconds.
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
                    Slider {
                        id: slider
                        objectName: "motorSlider_" + (index + 1)
                        orientation: Qt.Vertical
                        height: 160
                        from: 0
                        to: 100
                        stepSize: 1
                        live: false
                        value: 0
                        onMoved: {
                            page.vehicle.motorTest(index + 1, value, value === 0 ? 0 : 3)
                            if (value !== 0) {
                                resetTimer.restart()
                            }
                        }
                        Timer {
                            id: resetTimer
                            interval: 3000
                            onTriggered: {
                                slider.value = 0
                                allSlider.value = 0
                            }
                        }
                    }
                    Label { anchors.horizontalCenter: parent.horizontalCenter; text: index + 1; color: pal.text }
                }
            }
            Column {
                spacing: 4
                Slider {
                    id: allSlider
                    objectName: "allMotorSlider"
                    orientation: Qt.Vertical
                    height: 160
                    from: 0
                    to: 100
                    stepSize: 1
                    live: false
                    onMoved: {
                        for (var i = 0; i < motorSliders.count; i++) {
                            motorSliders.itemAt(i).slider.value = value
                            motorSliders.itemAt(i).slider.moved()
                        }
                    }
                }
                Label { anchors.horizontalCenter: parent.horizontalCenter; text: qsTr("All"); color: pal.text }
            }
        }

        Switch {
            id: safetySwitch
            objectName: "safetySwitch"
            text: checked ? qsTr("Careful: Motor sliders are enabled") : qsTr("Propellers are removed - Enable motor sliders")
            onCheckedChanged: {
                if (!checked) {
                    for (var i = 0; i < motorSliders.count; i++) {
                        motorSliders.itemAt(i).slider.value = 0
                    }
                    allSlider.value = 0
                }
            }
        }
        Label {
            text: qsTr("Moving the sliders will causes the motors to spin. Make sure you remove all props.")
            color: pal.text
        }
    }
}
