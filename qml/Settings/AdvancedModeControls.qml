import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.AdvancedModeLogin 1.0 as VehicleLogin
import Orvane.OnlineServices 1.0
import Orvane.Palette 1.0

import CustomQuickInterface 1.0

// The operator's switch of advanced mode: the setup pages beyond the sensors, the
// MAVLink and console settings, the analysis tools beyond the log download and most
// flight modes. Switching it on asks first, with the core plugin's warning; it is
// offered only while advanced mode is allowed (the vehicle's configuration may forbid
// it). Switching it off needs no confirmation and also drops the choice to start in it.
// A vehicle that protects its advanced mode asks for its administrator password first
// (the login pop-up), and switching off then logs out of the vehicle.
ColumnLayout {
    id: controls
    objectName: "advancedModeControls"

    property var corePlugin: Orvane.corePlugin ? Orvane.corePlugin : null
    readonly property bool allowed: corePlugin !== null && corePlugin.advancedViewAllowed
    readonly property bool advanced: corePlugin !== null && corePlugin.showAdvancedUI
    // The stored start choice; the plugin has no change signal for it, so it is read
    // again after every write.
    property bool startInAdvanced: _readStartChoice()
    readonly property alias confirmation: confirmDialog
    readonly property alias loginPopup: loginPopup
    // The login into the vehicle's protected advanced mode.
    property var modeLogin: CustomQuickInterface.advancedModeLogin
    readonly property bool loginRequired: modeLogin ? modeLogin.loginRequired : false
    readonly property bool loggedIn: modeLogin ? modeLogin.status === VehicleLogin.AdvancedModeLogin.Success : false

    function _readStartChoice() {
        return corePlugin ? corePlugin.shouldStartInAdvancedMode() : false
    }

    function _leave() {
        controls.corePlugin.showAdvancedUI = false
        controls._setStartChoice(false)
    }

    function _setStartChoice(start) {
        corePlugin.setStartInAdvancedMode(start)
        startInAdvanced = _readStartChoice()
    }

    Layout.fillWidth: true
    spacing: 10

    OrvPalette { id: pal }

    SettingsHeading {
        text: qsTr("Advanced Mode")
    }

    SettingsPanel {
        Switch {
            id: advancedSwitch
            objectName: "advancedModeSwitch"
            text: qsTr("Advanced mode")
            enabled: controls.allowed
            checked: controls.advanced
            palette.windowText: pal.text
            onToggled: {
                // The switch shows the plugin's state; a wish to switch on waits for the
                // operator's confirmation.
                var wanted = checked
                checked = Qt.binding(function() { return controls.advanced })
                if (wanted) {
                    if (controls.loginRequired && !controls.loggedIn) {
                        loginPopup.advancedModeLoginEnabled = false
                        loginPopup.open()
                    } else {
                        confirmDialog.open()
                    }
                } else if (controls.loginRequired && controls.loggedIn) {
                    loginPopup.advancedModeLoginEnabled = true
                    loginPopup.open()
                } else {
                    controls._leave()
                }
            }
        }
        CheckBox {
            objectName: "startInAdvancedModeCheck"
            text: qsTr("Start in advanced mode")
            enabled: controls.allowed && controls.advanced
            checked: controls.startInAdvanced
            palette.windowText: pal.text
            onToggled: {
                var wanted = checked
                checked = Qt.binding(function() { return controls.startInAdvanced })
                controls._setStartChoice(wanted)
            }
        }
        Label {
            objectName: "advancedModeNotAllowed"
            visible: !controls.allowed
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            color: pal.warningText
            text: qsTr("Advanced mode is not allowed: the vehicle's configuration does not permit it.")
        }
    }

    Dialog {
        id: confirmDialog
        objectName: "advancedModeConfirm"

        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(parent ? parent.width * 0.8 : 480, 560)
        title: qsTr("Advanced Mode")
        modal: true

        Label {
            objectName: "advancedModeWarning"
            width: confirmDialog.availableWidth
            wrapMode: Text.WordWrap
            color: pal.text
            text: controls.corePlugin ? controls.corePlugin.showAdvancedUIMessage : ""
        }

        footer: DialogButtonBox {
            Button {
                objectName: "advancedModeConfirmYes"
                text: qsTr("Yes")
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
            Button {
                objectName: "advancedModeConfirmNo"
                text: qsTr("No")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }

        onAccepted: controls.corePlugin.showAdvancedUI = true
    }

    AdvancedModeLogin {
        id: loginPopup
        login: controls.modeLogin
        onOperationFinished: {
            if (!result || !visible) {
                return
            }
            close()
            if (advancedModeLoginEnabled) {
                controls._leave()
            } else {
                confirmDialog.open()
            }
        }
    }
}
