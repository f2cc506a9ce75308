import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Palette 1.0

import "qrc:/qml/Joystick"

// Joystick setup: the active joystick, whether it flies the vehicle, the transmitter
// mode and dead bands, the axes live with their functions, the calibration with its
// stick pictures and instructions, and the buttons. The controller view (tabs for the
// joystick, the keyboard and the radio) opens from here and works on this page's
// calibration.
Rectangle {
    id: page
    objectName: "joystickPage"

    property var vehicleComponent: null
    readonly property QtObject controller: pageState.controller
    readonly property var manager: pageState.manager
    readonly property var joystick: pageState.joystick
    readonly property bool endStep: controller.statusText === controller.endStateText
    // The latest raw value and the dead band of every axis, and the buttons held down now.
    readonly property alias axisValues: pageState.axisValues
    readonly property alias deadbands: pageState.deadbands
    readonly property alias pressedButtons: pageState.pressedButtons

    color: pal.window
    implicitWidth: 1000
    implicitHeight: 640

    OrvPalette { id: pal }

    JoystickPageState { id: pageState }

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

            JoystickGeneralSection {
                Layout.fillWidth: true
                joystickState: pageState
            }
            JoystickStickOptions {
                Layout.fillWidth: true
                joystickState: pageState
            }
            JoystickAxisMonitor {
                Layout.fillWidth: true
                joystickState: pageState
            }
            JoystickCalibrationControls {
                Layout.fillWidth: true
                Layout.topMargin: 8
                joystickState: pageState
                Button {
                    objectName: "controllerViewButton"
                    text: qsTr("Controller view")
                    onClicked: controllerPopup.open()
                }
            }
        }

        JoystickStickPictures {
            Layout.alignment: Qt.AlignTop
            joystickState: pageState
        }
    }

    JoystickButtonSection {
        visible: page.joystick !== null
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.topMargin: 260
        anchors.margins: 16
        width: 420
        joystickState: pageState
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
        // Made while open. Its joystick pages work on this page's calibration, not on one
        // of their own, so the view is given it as it is made.
        onOpened: controllerViewLoader.setSource("qrc:/QuickVehicleMenu/ControllerMenuItem.qml",
                                                 { "joystickState": pageState })
        onClosed: controllerViewLoader.source = ""
        Loader {
            id: controllerViewLoader
            objectName: "controllerViewLoader"
            anchors.fill: parent
        }
    }
}
