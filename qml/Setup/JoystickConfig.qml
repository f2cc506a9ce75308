import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Controllers 1.0
import Orvane.Palette 1.0

// Joystick setup: the active joystick, whether it flies the vehicle, the transmitter
// mode and dead bands, the axes live with their functions, and the calibration with
// its stick pictures and instructions. The controller view (tabs for the joystick,
// the keyboard and the radio) opens from here.
Rectangle {
    id: page
    objectName: "joystickPage"

    property var vehicleComponent: null
    readonly property alias controller: controller
    readonly property var manager: typeof joystickManager !== "undefined" ? joystickManager : null
    readonly property var joystick: manager ? manager.activeJoystick : null
    readonly property bool endStep: controller.statusText === controller.endStateText

    color: pal.window
    implicitWidth: 1000
    implicitHeight: 640

    OrvPalette { id: pal }

    JoystickConfigController {
        id: controller
        Component.onCompleted: start()
    }

    // The latest raw value and the dead band of every axis, for the monitors.
    property var axisValues: []
    property var deadbands: []
    Connections {
        target: controller
        function onAxisValueChanged(axis, value) {
            var values = page.axisValues.slice()
            while (values.length <= axis) {
                values.push(0)
            }
            values[axis] = value
            page.axisValues = values
        }
        function onAxisDeadbandChanged(axis, value) {
            var bands = page.deadbands.slice()
            while (bands.length <= axis) {
                bands.push(0)
            }
            bands[axis] = value
            page.deadbands = bands
        }
    }

    Label {
        anchors.centerIn: parent
        visible: page.joystick === null
        text: qsTr("No joystick connected")
        color: pal.text
    }

    RowLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 24
        visible: page.joystick !== null

        ColumnLayout {
            Layout.alignment: Qt.AlignTop
            Layout.preferredWidth: 520
            spacing: 8

            Label {
                objectName: "joystickName"
                text: page.joystick ? page.joystick.name : ""
                color: pal.text
                font.bold: true
                font.pointSize: Qt.application.font.pointSize * 1.5
            }
            CheckBox {
                objectName: "joystickEnabled"
                text: qsTr("Enable joystick input")
                enabled: page.joystick !== null && page.joystick.calibrated
                checked: page.joystick !== null && page.joystick.enabled
                onClicked: page.joystick.enabled = checked
            }
            RowLayout {
                Label { text: qsTr("Transmitter mode"); color: pal.text }
                ComboBox {
                    objectName: "transmitterMode"
                    enabled: !controller.calibrating
                    model: [ qsTr("Mode 1"), qsTr("Mode 2"), qsTr("Mode 3"), qsTr("Mode 4") ]
                    currentIndex: controller.transmitterMode - 1
                    onActivated: controller.transmitterMode = index + 1
                }
            }
            CheckBox {
                objectName: "deadbandToggle"
                text: qsTr("Dead bands")
                checked: controller.deadbandToggle
                onClicked: controller.deadbandToggle = checked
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
                    value: page.joystick ? -page.joystick.exponential : 0
                    onMoved: page.joystick.exponential = -value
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
                    text: page.joystick ? page.joystick.axisFrequency : ""
                    validator: DoubleValidator { bottom: 0.25; top: 50; decimals: 2; notation: DoubleValidator.StandardNotation }
                    // Shows what the joystick holds again, also after a value it refused.
                    function showStored() {
                        text = Qt.binding(function() { return page.joystick ? page.joystick.axisFrequency : "" })
                    }
                    onEditingFinished: {
                        page.joystick.axisFrequency = parseFloat(text)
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

            // The functions and what each axis reads now.
            Repeater {
                model: [
                    { name: qsTr("Roll"),     mapped: controller.rollAxisMapped,     reversed: controller.rollAxisReversed },
                    { name: qsTr("Pitch"),    mapped: controller.pitchAxisMapped,    reversed: controller.pitchAxisReversed },
                    { name: qsTr("Yaw"),      mapped: controller.yawAxisMapped,      reversed: controller.yawAxisReversed },
                    { name: qsTr("Throttle"), mapped: controller.throttleAxisMapped, reversed: controller.throttleAxisReversed }
                ]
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
            Repeater {
                model: page.joystick ? page.joystick.axisCount : 0
                delegate: RowLayout {
                    objectName: "axisMonitor" + index
                    spacing: 8
                    Label { Layout.preferredWidth: 80; text: qsTr("Axis %1").arg(index); color: pal.text }
                    ProgressBar {
                        Layout.preferredWidth: 260
                        from: -32768
                        to: 32767
                        value: index < page.axisValues.length ? page.axisValues[index] : 0
                    }
                    // The axis's dead band, while dead bands are on.
                    SpinBox {
                        objectName: "axisDeadband" + index
                        visible: controller.deadbandToggle
                        from: 0
                        to: 32767
                        stepSize: 100
                        editable: true
                        value: index < page.deadbands.length ? page.deadbands[index] : 0
                        onValueModified: controller.setDeadbandValue(index, value)
                    }
                }
            }

            Label {
                id: statusText
                objectName: "calibrationStatus"
                Layout.fillWidth: true
                Layout.topMargin: 8
                wrapMode: Text.WordWrap
                text: controller.statusText
                color: pal.text
            }
            RowLayout {
                Button {
                    objectName: "cancelButton"
                    text: qsTr("Cancel")
                    enabled: controller.calibrating
                    onClicked: controller.cancelButtonClicked()
                }
                Button {
                    objectName: "nextButton"
                    text: !controller.calibrating ? qsTr("Start") : (page.endStep ? qsTr("Finish") : qsTr("Next"))
                    enabled: !controller.calibrating || controller.nextEnabled
                    onClicked: controller.nextButtonClicked()
                }
                Button {
                    objectName: "controllerViewButton"
                    text: qsTr("Controller view")
                    onClicked: controllerPopup.open()
                }
            }
        }

        // Where the sticks should be: two squares with a dot each, and the gimbal
        // controls beside them.
        ColumnLayout {
            Layout.alignment: Qt.AlignTop
            spacing: 8
            Item {
                objectName: "stickPicture"
                Layout.preferredWidth: 360
                Layout.preferredHeight: 180
                readonly property var positions: controller.stickPositions
                Repeater {
                    model: 2
                    Rectangle {
                        x: index === 0 ? 20 : 200
                        y: 20
                        width: 140
                        height: 140
                        color: "transparent"
                        border.color: pal.text
                        radius: 8
                    }
                }
                Repeater {
                    model: 2
                    Rectangle {
                        readonly property var p: parent.positions
                        width: 16
                        height: 16
                        radius: 8
                        color: pal.colorGreen
                        x: p.length === 4 ? p[index * 2] * parent.width - width / 2 : 0
                        y: p.length === 4 ? p[index * 2 + 1] * parent.height - height / 2 : 0
                    }
                }
            }
            Item {
                objectName: "gimbalPicture"
                visible: controller.hasGimbalPitch || controller.hasGimbalYaw
                Layout.preferredWidth: 180
                Layout.preferredHeight: 180
                readonly property var positions: controller.gimbalPositions
                Rectangle { x: parent.width / 2 - 1; y: 20; width: 2; height: parent.height - 40; color: pal.text }
                Rectangle { x: 20; y: parent.height * 0.3 - 1; width: parent.width - 40; height: 2; color: pal.text }
                Repeater {
                    model: 2
                    Rectangle {
                        readonly property var p: parent.positions
                        width: 14
                        height: 14
                        radius: 7
                        color: "steelblue"
                        x: p.length === 4 ? p[index * 2] * parent.width - width / 2 : 0
                        y: p.length === 4 ? p[index * 2 + 1] * parent.height - height / 2 : 0
                    }
                }
            }
        }
    }

    // Buttons: the action of each, its repeat, and the secondary actions (double, long
    // and two-button presses) as a table. The actions come with the vehicle.
    ScrollView {
        id: buttonSection
        objectName: "buttonSection"
        visible: page.joystick !== null
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.topMargin: 260
        anchors.margins: 16
        width: 420
        clip: true

        ColumnLayout {
            width: buttonSection.availableWidth
            spacing: 4

            Label { text: qsTr("Button Assignment"); color: pal.text; font.bold: true }
            Repeater {
                model: page.joystick ? page.joystick.totalButtonCount : 0
                delegate: RowLayout {
                    id: buttonRow
                    spacing: 6
                    readonly property int button: index
                    readonly property string action: page.joystick ? page.joystick.buttonActions[button] : ""
                    Rectangle {
                        width: 24; height: 24; radius: 4
                        color: page.pressedButtons.indexOf(buttonRow.button) >= 0 ? pal.colorGreen : "transparent"
                        border.color: pal.text
                        Label { anchors.centerIn: parent; text: buttonRow.button; color: pal.text }
                    }
                    ComboBox {
                        objectName: "buttonAction" + buttonRow.button
                        Layout.preferredWidth: 240
                        model: page.joystick ? page.joystick.assignableActionTitles : []
                        currentIndex: Math.max(0, model.indexOf(buttonRow.action))
                        onActivated: page.joystick.setButtonAction(buttonRow.button, currentText, true)
                    }
                    CheckBox {
                        objectName: "buttonRepeat" + buttonRow.button
                        text: qsTr("Repeat")
                        readonly property var entry: page.joystick ? page.joystick.getAssignableAction(buttonRow.action) : null
                        enabled: entry !== null && entry.canRepeat && page.joystick.calibrated
                        checked: page.joystick !== null && page.joystick.buttonActions.length > 0
                                 && page.joystick.getButtonRepeat(buttonRow.button)
                        onClicked: page.joystick.setButtonRepeat(buttonRow.button, checked)
                    }
                }
            }

            Label { text: qsTr("Custom Actions"); color: pal.text; font.bold: true; Layout.topMargin: 8 }
            Repeater {
                model: page.joystick ? page.joystick.customActions : []
                delegate: RowLayout {
                    id: customRow
                    objectName: "customAction" + index
                    spacing: 4
                    readonly property int position: index
                    readonly property var row: modelData
                    function send() {
                        page.joystick.updateCustomActions(position, first.currentText, second.visible ? second.currentText : "",
                                                          actionChoice.currentText, kind.currentIndex)
                    }
                    Label { text: "C" + customRow.position; color: pal.text }
                    ComboBox {
                        id: actionChoice
                        Layout.preferredWidth: 150
                        model: page.joystick ? page.joystick.assignableActionTitles : []
                        currentIndex: model.indexOf(customRow.row.action)
                        onActivated: customRow.send()
                    }
                    ComboBox {
                        id: kind
                        Layout.preferredWidth: 90
                        model: [ "", "DOUBLE", "LONG", "COMBO" ]
                        currentIndex: customRow.row.secondaryActionType
                        onActivated: customRow.send()
                    }
                    ComboBox {
                        id: first
                        Layout.preferredWidth: 60
                        model: customRow.row.buttonOptions
                        currentIndex: customRow.row.selectedButtonIndex1
                        onActivated: customRow.send()
                    }
                    ComboBox {
                        id: second
                        visible: kind.currentIndex === 3
                        Layout.preferredWidth: 60
                        model: customRow.row.buttonOptions
                        currentIndex: customRow.row.selectedButtonIndex2
                        onActivated: customRow.send()
                    }
                    Button { text: "\u2715"; onClicked: page.joystick.removeCustomAction(customRow.position) }
                }
            }
            Button {
                objectName: "addCustomAction"
                text: qsTr("Add Custom Action")
                onClicked: page.joystick.newCustomAction()
            }
        }
    }

    // The buttons held down now, for the assignment rows.
    property var pressedButtons: []
    Connections {
        target: page.joystick
        function onRawButtonPressedChanged(index, pressed) {
            var held = page.pressedButtons.filter(function(b) { return b !== index })
            if (pressed) {
                held.push(index)
            }
            page.pressedButtons = held
        }
    }
    Component.onCompleted: {
        if (page.joystick) {
            page.joystick.createAvailableButtonsList()
            page.joystick.createCustomActionsTable()
        }
    }

    Popup {
        id: controllerPopup
        objectName: "controllerViewPopup"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(page.width, 900)
        height: Math.min(page.height, 600)
        modal: true
        padding: 0
        Loader {
            objectName: "controllerViewLoader"
            anchors.fill: parent
            active: controllerPopup.opened
            source: "qrc:/QuickVehicleMenu/ControllerMenuItem.qml"
        }
    }
}
