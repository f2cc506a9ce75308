import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import "qrc:/qml/Shell"

// Whether and as whom the operator is signed in, with the button that changes it.
ColumnLayout {
    id: status
    objectName: "loginStatus"
    spacing: ShellStyle.margin
    readonly property bool loggedIn: (typeof onlineService !== "undefined" && onlineService) && onlineService.user ? !onlineService.user.loggedOut : false
    signal closeRequested()
    // False while the panel that holds the view must stay open.
    property bool closeEnabled: true

    Label {
        objectName: "loginStatusText"
        text: status.loggedIn ? qsTr("You are logged in as:") : qsTr("You are logged out.")
        color: ShellStyle.textColor
    }
    Label {
        objectName: "loginStatusName"
        visible: status.loggedIn
        text: (typeof onlineService !== "undefined" && onlineService) && onlineService.user ? onlineService.user.name : ""
        color: ShellStyle.textColor
        font.pointSize: 16
        font.bold: true
    }
    Label {
        Layout.fillWidth: true
        Layout.preferredWidth: 380
        wrapMode: Text.WordWrap
        color: ShellStyle.dimTextColor
        text: status.loggedIn
              ? qsTr("Upon using the \"%1\" button, a browser session will open, which will log you out from Skyloom.").arg(logoutButton.text)
              : qsTr("Upon using the \"%1\" button, a browser session will open, where you can use your Tarvexon account information to log in. After a successful log in, return to the Skyloom to proceed using your pilot account.").arg(loginButton.text)
    }
    RowLayout {
        Button {
            id: loginButton
            objectName: "accountLogIn"
            visible: !status.loggedIn
            text: qsTr("Log in")
            onClicked: onlineService.login()
        }
        Button {
            id: logoutButton
            objectName: "accountLogOut"
            visible: status.loggedIn
            text: qsTr("Log out")
            onClicked: onlineService.logout()
        }
        Button {
            objectName: "accountClose"
            text: qsTr("Close")
            enabled: status.closeEnabled
            onClicked: status.closeRequested()
        }
    }
}
