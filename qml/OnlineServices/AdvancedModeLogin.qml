import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane.AdvancedModeLogin 1.0 as VehicleLogin
import Orvane.Palette 1.0

// The pop-up that logs in to the vehicle's protected advanced mode (entering) or logs
// out of it (leaving). It works on the login object the build's QML interface offers.
Popup {
    id: popup
    objectName: "advancedModeLoginPopup"

    // The login object (CustomQuickInterface.advancedModeLogin).
    property var login: null
    // false: asked to enter advanced mode; true: to leave it.
    property bool advancedModeLoginEnabled: false

    // The outcome of every status change (true on success), and of a logout.
    signal operationFinished(bool result)

    readonly property int _status: login ? login.status : VehicleLogin.AdvancedModeLogin.Idle

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width * 0.8 : 480, 480)
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape

    onOpened: {
        if (login) {
            login.checkLoginRequired()
        }
        passwordField.text = login ? login.password : ""
        if (!advancedModeLoginEnabled) {
            passwordField.forceActiveFocus()
        }
    }

    Connections {
        target: popup.login
        function onStatusChanged() { popup.operationFinished(popup.login.status === VehicleLogin.AdvancedModeLogin.Success) }
        function onLogoutCompleted(result) { popup.operationFinished(result) }
    }

    OrvPalette { id: pal }

    background: Rectangle {
        color: pal.window
        border.color: pal.text
        radius: 6
    }

    contentItem: ColumnLayout {
        spacing: 12

        RowLayout {
            spacing: 10
            // A closed lock while entering, a user while leaving.
            Item {
                objectName: popup.advancedModeLoginEnabled ? "advancedModeLoginUserIcon" : "advancedModeLoginLockIcon"
                implicitWidth: 28
                implicitHeight: 28
                Rectangle {
                    visible: !popup.advancedModeLoginEnabled
                    x: 6; y: 1; width: 16; height: 16; radius: 8
                    color: "transparent"; border.color: pal.text; border.width: 3
                }
                Rectangle {
                    visible: !popup.advancedModeLoginEnabled
                    x: 2; y: 11; width: 24; height: 16; radius: 3
                    color: pal.text
                }
                Rectangle {
                    visible: popup.advancedModeLoginEnabled
                    x: 8; y: 1; width: 12; height: 12; radius: 6
                    color: pal.text
                }
                Rectangle {
                    visible: popup.advancedModeLoginEnabled
                    x: 2; y: 15; width: 24; height: 13; radius: 6
                    color: pal.text
                }
            }
            Label {
                objectName: "advancedModeLoginTitle"
                Layout.fillWidth: true
                font.bold: true
                font.pointSize: 14
                color: pal.text
                text: popup.advancedModeLoginEnabled ? qsTr("Disabling Advanced Mode") : qsTr("Authentication Required")
            }
        }

        Label {
            objectName: "advancedModeLoginText"
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            color: pal.text
            text: popup.advancedModeLoginEnabled
                  ? qsTr("You'll be logged out if you continue.")
                  : qsTr("Authentication is required to enter Advanced Mode.\nChanging advanced parameters without expert knowledge can lead to safety critical situations.")
        }

        TextField {
            id: passwordField
            objectName: "advancedModePasswordField"
            visible: !popup.advancedModeLoginEnabled
            Layout.fillWidth: true
            echoMode: TextInput.Password
            placeholderText: qsTr("Password")
            onEditingFinished: if (popup.login) popup.login.password = text
            onAccepted: loginButton.clicked()
        }

        RowLayout {
            objectName: "advancedModeLoginStatusRow"
            visible: !popup.advancedModeLoginEnabled && popup._status !== VehicleLogin.AdvancedModeLogin.Idle
            spacing: 8
            BusyIndicator {
                visible: popup._status === VehicleLogin.AdvancedModeLogin.Progress
                running: visible
                implicitWidth: 24
                implicitHeight: 24
            }
            Label {
                objectName: "advancedModeLoginFailedIcon"
                visible: popup._status === VehicleLogin.AdvancedModeLogin.Failed
                text: "\u26A0"
                color: "red"
                font.bold: true
            }
            Label {
                objectName: "advancedModeLoginSuccessIcon"
                visible: popup._status === VehicleLogin.AdvancedModeLogin.Success
                text: "\u2714"
                color: "green"
                font.bold: true
            }
            Label {
                objectName: "advancedModeLoginStatus"
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                color: pal.text
                text: popup.login ? popup.login.statusMessage : ""
            }
        }

        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 8
            Button {
                objectName: "advancedModeLoginCancel"
                text: qsTr("Cancel")
                onClicked: popup.close()
            }
            Button {
                id: loginButton
                objectName: popup.advancedModeLoginEnabled ? "advancedModeLogoutButton" : "advancedModeLoginButton"
                text: popup.advancedModeLoginEnabled ? qsTr("Logout") : qsTr("Login")
                enabled: popup.login !== null && popup._status !== VehicleLogin.AdvancedModeLogin.Progress
                onClicked: {
                    if (popup.advancedModeLoginEnabled) {
                        popup.login.logout()
                    } else {
                        popup.login.password = passwordField.text
                        popup.login.login()
                    }
                }
            }
        }
    }
}
