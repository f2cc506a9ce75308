import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import "qrc:/qml/Shell"

// Nobody signed in: what signing in brings.
RowLayout {
    objectName: "userLoggedOut"
    spacing: ShellStyle.margin * 2
    UserIcon { Layout.alignment: Qt.AlignTop }
    Label {
        Layout.fillWidth: true
        Layout.preferredWidth: 380
        wrapMode: Text.WordWrap
        color: ShellStyle.textColor
        text: qsTr("To see your Pilot Information in Skyloom and leverage the Tarvexon Kelvra services like automatically associating flights to your pilot account, you need to log in first.\n Upon using the log in button, a browser session will open, where you can use your Tarvexon account information to log in.")
    }
}
