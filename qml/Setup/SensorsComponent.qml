import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Controllers 1.0
import Orvane.Palette 1.0

// Sensor calibration of a PX4 vehicle: one button per calibration, the vehicle's
// progress, the orientations still to be measured (with the one being measured and
// whether to rotate it), and the vehicle's calibration log. A calibration that has
// started can be cancelled; the vehicle says when it has ended.
Rectangle {
    id: page
    objectName: "sensorsPage"

    property var vehicleComponent: null
    readonly property var _vehicle: Orvane.multiVehicleManager ? Orvane.multiVehicleManager.activeVehicle : null
    readonly property alias controller: controller
    readonly property bool calibrating: cancelButton.enabled || controller.waitingForCancel
    // The vehicle is turned by hand while a calibration runs: the gimbal is not steered
    // from here meanwhile.
    onCalibratingChanged: controller.setSensorCalibrationActive(calibrating)

    color: pal.window
    implicitWidth: 900
    implicitHeight: 640

    OrvPalette { id: pal }

    SensorsComponentController {
        id: controller
        statusLog: statusLog
        progressBar: progressBar
        compassButton: compassButton
        gyroButton: gyroButton
        accelButton: accelButton
        airspeedButton: airspeedButton
        levelButton: levelButton
        cancelButton: cancelButton
        setOrientationsButton: orientationsButton
        orientationCalAreaHelpText: helpText
        onResetStatusTextArea: statusLog.clear()
    }

    RowLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 16

        ColumnLayout {
            Layout.alignment: Qt.AlignTop
            Layout.preferredWidth: 180
            spacing: 8

            Label {
                text: qsTr("Sensors")
                color: pal.text
                font.bold: true
                font.pointSize: Qt.application.font.pointSize * 1.5
            }
            Button { id: compassButton;  objectName: "compassButton";  Layout.fillWidth: true; text: qsTr("Compass")
                     onClicked: controller.calibrateCompass() }
            Button { id: gyroButton;     objectName: "gyroButton";     Layout.fillWidth: true; text: qsTr("Gyroscope");     onClicked: controller.calibrateGyro() }
            Button { id: accelButton;    objectName: "accelButton";    Layout.fillWidth: true; text: qsTr("Accelerometer"); onClicked: controller.calibrateAccel() }
            Button { id: levelButton;    objectName: "levelButton";    Layout.fillWidth: true; text: qsTr("Level Horizon"); onClicked: controller.calibrateLevel() }
            // Only a vehicle that flies on its airspeed (a plane or a VTOL) has a sensor to calibrate.
            Button { id: airspeedButton; objectName: "airspeedButton"; Layout.fillWidth: true; text: qsTr("Airspeed")
                     visible: page._vehicle !== null && (page._vehicle.fixedWing || page._vehicle.vtol)
                     onClicked: controller.calibrateAirspeed() }
            Button { id: orientationsButton; objectName: "orientationsButton"; visible: false }
            Item { Layout.preferredHeight: 8 }
            Button {
                id: cancelButton
                objectName: "cancelButton"
                Layout.fillWidth: true
                text: controller.waitingForCancel ? qsTr("Cancelling...") : qsTr("Cancel")
                enabled: false
                onClicked: controller.cancelCalibration()
            }
            Button {
                objectName: "factoryResetButton"
                Layout.fillWidth: true
                text: qsTr("Factory reset")
                enabled: !page.calibrating
                // It erases every calibration on the vehicle: asked first.
                onClicked: factoryResetDialog.open()
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 10

            ProgressBar {
                id: progressBar
                objectName: "calibrationProgress"
                Layout.fillWidth: true
                from: 0
                to: 1
                value: 0
            }

            Rectangle {
                objectName: "orientationArea"
                visible: controller.showOrientationCalArea
                Layout.fillWidth: true
                implicitHeight: orientationColumn.implicitHeight + 20
                color: pal.windowShade
                radius: 4

                ColumnLayout {
                    id: orientationColumn
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.margins: 10
                    spacing: 8

                    Label {
                        id: helpText
                        objectName: "orientationHelpText"
                        Layout.fillWidth: true
                        wrapMode: Text.WordWrap
                        color: pal.text
                    }

                    GridLayout {
                        columns: 3
                        columnSpacing: 8
                        rowSpacing: 8
                        Repeater {
                            model: [
                                { key: "Down",       title: qsTr("Down") },
                                { key: "UpsideDown", title: qsTr("Upside Down") },
                                { key: "Left",       title: qsTr("Left") },
                                { key: "Right",      title: qsTr("Right") },
                                { key: "NoseDown",   title: qsTr("Nose Down") },
                                { key: "TailDown",   title: qsTr("Tail Down") }
                            ]
                            delegate: Rectangle {
                                readonly property bool sideVisible: controller["orientationCal" + modelData.key + "SideVisible"]
                                readonly property bool done: controller["orientationCal" + modelData.key + "SideDone"]
                                readonly property bool inProgress: controller["orientationCal" + modelData.key + "SideInProgress"]
                                readonly property bool rotate: controller["orientationCal" + modelData.key + "SideRotate"]
                                objectName: "side_" + modelData.key
                                visible: sideVisible
                                implicitWidth: 150
                                implicitHeight: 64
                                radius: 4
                                color: inProgress ? pal.colorOrange : (done ? pal.colorGreen : pal.window)
                                border.color: pal.text
                                border.width: 1
                                Column {
                                    anchors.centerIn: parent
                                    spacing: 2
                                    Label {
                                        anchors.horizontalCenter: parent.horizontalCenter
                                        text: modelData.title
                                        color: pal.text
                                        font.bold: true
                                    }
                                    Label {
                                        objectName: "sideState"
                                        anchors.horizontalCenter: parent.horizontalCenter
                                        text: inProgress ? (rotate ? qsTr("Rotate") : qsTr("Hold Still"))
                                                         : (done ? qsTr("Completed") : qsTr("Incomplete"))
                                        color: pal.text
                                    }
                                }
                            }
                        }
                    }
                }
            }

            Label {
                text: qsTr("Calibration log")
                color: pal.text
                opacity: 0.7
            }
            ScrollView {
                Layout.fillWidth: true
                Layout.fillHeight: true
                TextArea {
                    id: statusLog
                    objectName: "statusLog"
                    readOnly: true
                    wrapMode: TextEdit.Wrap
                    color: pal.text
                    background: Rectangle { color: pal.windowShade; radius: 4 }
                }
            }
        }
    }

    Dialog {
        id: factoryResetDialog
        objectName: "factoryResetDialog"
        parent: Overlay.overlay
        x: parent ? (parent.width - width) / 2 : 0
        y: parent ? (parent.height - height) / 2 : 0
        width: 440
        modal: true
        title: qsTr("Factory reset")

        Label {
            objectName: "factoryResetQuestion"
            anchors.left: parent.left
            anchors.right: parent.right
            wrapMode: Text.WordWrap
            color: pal.text
            text: qsTr("Reset the vehicle's sensor calibrations to their factory values? The compass, gyroscope, accelerometer and airspeed calibrations are erased and have to be done again before flight.")
        }

        footer: DialogButtonBox {
            Button {
                objectName: "factoryResetConfirm"
                text: qsTr("Reset")
                DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole
                onClicked: {
                    factoryResetDialog.close()
                    controller.resetFactoryParameters()
                }
            }
            Button {
                objectName: "factoryResetCancel"
                text: qsTr("Cancel")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }
    }
}
