import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Palette 1.0

import "qrc:/qml/Joystick"

// Joystick setup on a Herelink controller. The controller calibrates its own sticks, so
// the page offers no calibration: it shows the sticks live with their dead bands, how
// they are read (dead bands, stick curve, send rate) and the buttons' actions. The
// controller view opens from here with the controller's own pages.
Rectangle {
    id: page
    objectName: "herelinkJoystickPage"

    property var vehicleComponent: null
    readonly property QtObject controller: pageState.controller
    readonly property var joystick: pageState.joystick
    readonly property alias axisValues: pageState.axisValues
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
            Layout.preferredWidth: 480
            spacing: 8

            Label {
                objectName: "joystickName"
                text: page.joystick ? page.joystick.name : ""
                color: pal.text
                font.bold: true
                font.pointSize: Qt.application.font.pointSize * 1.5
            }
            Label {
                objectName: "herelinkCalibrationNotice"
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: qsTr("The Herelink controller calibrates its sticks itself: no calibration is needed here.")
                color: pal.text
            }
            JoystickStickOptions {
                Layout.fillWidth: true
                joystickState: pageState
            }
            JoystickAxisMonitor {
                Layout.fillWidth: true
                joystickState: pageState
            }
            Button {
                objectName: "controllerViewButton"
                text: qsTr("Controller view")
                onClicked: controllerPopup.open()
            }
        }

        JoystickButtonSection {
            Layout.fillWidth: true
            Layout.fillHeight: true
            joystickState: pageState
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
