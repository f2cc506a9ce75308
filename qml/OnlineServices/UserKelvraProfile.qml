import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import "qrc:/qml/Shell"

// The signed-in user: picture, name, e-mail, operator id and a sign-out button.
RowLayout {
    id: profile
    objectName: "userProfile"
    spacing: ShellStyle.margin * 2
    readonly property var user: (typeof onlineService !== "undefined" && onlineService) ? onlineService.user : null

    UserIcon {
        Layout.alignment: Qt.AlignTop
        source: profile.user ? profile.user.picture : ""
    }

    ColumnLayout {
        Layout.fillWidth: true
        GridLayout {
            columns: 2
            columnSpacing: ShellStyle.margin * 2
            rowSpacing: ShellStyle.margin
            Label { text: qsTr("User"); color: ShellStyle.dimTextColor }
            Label { objectName: "profileName"; text: profile.user ? profile.user.name : ""; color: ShellStyle.textColor }
            Label { text: qsTr("Email"); color: ShellStyle.dimTextColor }
            Label { objectName: "profileEmail"; text: profile.user ? profile.user.email : ""; color: ShellStyle.textColor }
            Label { text: qsTr("Operator ID"); color: ShellStyle.dimTextColor }
            Label { objectName: "profileOperatorId"; text: profile.user ? profile.user.operatorId : ""; color: ShellStyle.textColor }
        }
        Button {
            objectName: "signOutButton"
            text: qsTr("Sign out")
            onClicked: onlineService.logout()
        }
    }
}
