import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import "qrc:/qml/Shell"

// The pilot profile pop-up: the signed-in user with the certificates, or the way
// to sign in.
Popup {
    id: popup
    objectName: "loginKelvraPopup"
    modal: true
    focus: true
    padding: ShellStyle.margin * 2
    anchors.centerIn: Overlay.overlay
    readonly property bool loggedIn: (typeof onlineService !== "undefined" && onlineService) && onlineService.user ? !onlineService.user.loggedOut : false

    background: Rectangle { color: ShellStyle.windowColor; border.color: ShellStyle.dimTextColor; radius: 4 }

    onOpened: if (loggedIn) onlineService.refreshCertificates()

    Connections {
        target: popup.visible && typeof onlineService !== "undefined" ? onlineService : null
        function onRequestOpenUrl(url) { Qt.openUrlExternally(url) }
    }

    ColumnLayout {
        spacing: ShellStyle.margin * 2

        Label {
            objectName: "loginKelvraTitle"
            text: popup.loggedIn ? qsTr("Pilot Profile") : qsTr("Log into your Kelvra Profile")
            color: ShellStyle.textColor
            font.bold: true
            font.pointSize: 16
        }

        UserKelvraProfile { visible: popup.loggedIn; Layout.fillWidth: true }
        UserKelvraCertificates { visible: popup.loggedIn; Layout.fillWidth: true }
        UserKelvraLoggedOut { visible: !popup.loggedIn; Layout.fillWidth: true }

        RowLayout {
            Layout.alignment: Qt.AlignRight
            Button {
                objectName: "loginKelvraClose"
                visible: popup.loggedIn
                text: qsTr("Close")
                onClicked: popup.close()
            }
            Button {
                objectName: "loginKelvraCancel"
                visible: !popup.loggedIn
                text: qsTr("Cancel")
                onClicked: popup.close()
            }
            Button {
                objectName: "loginKelvraLogin"
                visible: !popup.loggedIn
                text: qsTr("Login")
                onClicked: onlineService.login()
            }
        }
    }
}
