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
    // The login page's address when no browser would take it; empty otherwise.
    property string _unopenedUrl: ""
    onLoggedInChanged: if (loggedIn) _unopenedUrl = ""

    Connections {
        target: popup.visible && typeof onlineService !== "undefined" ? onlineService : null
        function onRequestOpenUrl(url) { popup._unopenedUrl = Qt.openUrlExternally(url) ? "" : url.toString() }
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

        // The log-in happens in a browser: when none could be started, the operator
        // learns it here and can take the address to one.
        BrowserNotStarted {
            objectName: "loginKelvraNoBrowser"
            visible: !popup.loggedIn && popup._unopenedUrl !== ""
            url: popup._unopenedUrl
            Layout.fillWidth: true
            Layout.preferredWidth: 420
        }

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
