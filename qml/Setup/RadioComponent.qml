import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Controllers 1.0
import Orvane.Palette 1.0

// Radio calibration: the four attitude channels live, the calibration's instructions
// and buttons, the transmitter mode, copy trims and receiver binding, and the channel
// monitor.
Rectangle {
    id: page
    objectName: "radioPage"

    property var vehicleComponent: null
    readonly property alias controller: controller

    color: pal.window
    implicitWidth: 1000
    implicitHeight: 640

    OrvPalette { id: pal }

    RadioComponentController {
        id: controller
        statusText: statusText
        cancelButton: cancelButton
        nextButton: nextButton
        skipButton: skipButton
        Component.onCompleted: start()
        Component.onDestruction: stop()
        // Nothing was written: the operator must fix the transmitter and calibrate again.
        onThrottleReversedCalFailure: throttleReversedDialog.open()
    }

    RowLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 24

        ColumnLayout {
            Layout.alignment: Qt.AlignTop
            Layout.preferredWidth: 520
            spacing: 8

            Label { text: qsTr("Radio"); color: pal.text; font.bold: true; font.pointSize: Qt.application.font.pointSize * 1.5 }
            Repeater {
                model: [
                    { name: qsTr("Roll"),     mapped: controller.rollChannelMapped,     value: controller.rollChannelRCValue,     reversed: controller.rollChannelReversed },
                    { name: qsTr("Pitch"),    mapped: controller.pitchChannelMapped,    value: controller.pitchChannelRCValue,    reversed: controller.pitchChannelReversed },
                    { name: qsTr("Yaw"),      mapped: controller.yawChannelMapped,      value: controller.yawChannelRCValue,      reversed: controller.yawChannelReversed },
                    { name: qsTr("Throttle"), mapped: controller.throttleChannelMapped, value: controller.throttleChannelRCValue, reversed: controller.throttleChannelReversed }
                ]
                delegate: RowLayout {
                    objectName: "attitude_" + modelData.name
                    spacing: 8
                    Label { Layout.preferredWidth: 80; text: modelData.name; color: pal.text }
                    ProgressBar {
                        Layout.preferredWidth: 260
                        from: 800
                        to: 2200
                        value: modelData.mapped ? modelData.value : 1500
                        enabled: modelData.mapped
                    }
                    Label {
                        text: !modelData.mapped ? qsTr("Not Mapped") : (modelData.reversed ? qsTr("Reversed") : "")
                        color: modelData.mapped ? pal.text : pal.colorOrange
                    }
                }
            }

            Label {
                id: statusText
                objectName: "calibrationStatus"
                Layout.fillWidth: true
                Layout.topMargin: 8
                wrapMode: Text.WordWrap
                color: pal.text
            }
            RowLayout {
                Button { id: cancelButton; objectName: "cancelButton"; text: qsTr("Cancel"); enabled: false; onClicked: controller.cancelButtonClicked() }
                Button { id: skipButton; objectName: "skipButton"; text: qsTr("Skip"); enabled: false; visible: false; onClicked: controller.skipButtonClicked() }
                Button { id: nextButton; objectName: "nextButton"; text: qsTr("Calibrate"); onClicked: controller.nextButtonClicked() }
            }
            RowLayout {
                Label { text: qsTr("Transmitter mode"); color: pal.text }
                ComboBox {
                    objectName: "transmitterMode"
                    model: [ qsTr("Mode 1"), qsTr("Mode 2") ]
                    currentIndex: controller.transmitterMode - 1
                    onActivated: controller.transmitterMode = index + 1
                }
            }
            RowLayout {
                Button { text: qsTr("Copy Trims"); onClicked: controller.copyTrims() }
                Button { text: qsTr("Spektrum Bind"); onClicked: controller.spektrumBindMode(RadioComponentController.DSMX8) }
            }
        }

        ColumnLayout {
            Layout.alignment: Qt.AlignTop
            spacing: 16

            // Where the sticks go for the current step, drawn for the chosen transmitter mode.
            Image {
                id: helpImage
                objectName: "radioHelpImage"
                Layout.preferredWidth: 240
                Layout.preferredHeight: 140
                fillMode: Image.PreserveAspectFit
                source: controller.imageHelp !== "" ? "qrc:" + controller.imageHelp : ""
            }
            RCChannelMonitor {
                Layout.alignment: Qt.AlignTop
            }
        }
    }

    Dialog {
        id: throttleReversedDialog
        objectName: "throttleReversedDialog"
        anchors.centerIn: parent
        modal: true
        title: qsTr("Radio Not Calibrated")
        standardButtons: Dialog.Ok
        width: Math.min(page.width - 40, 500)
        palette.window: pal.windowShade
        palette.windowText: pal.text
        Label {
            objectName: "throttleReversedText"
            width: parent.width
            wrapMode: Text.WordWrap
            color: pal.text
            text: qsTr("The throttle channel is reversed. This vehicle cannot fly with a reversed throttle, so nothing was written to it. Set the throttle channel to normal in your transmitter, then calibrate again.")
        }
    }
}
