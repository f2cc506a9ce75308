import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import "qrc:/qml/Shell"

// The user-account panel folded while it is kept open: one line below the tool bar with
// the login state and the login, in the window's layout, so the views lie below it and
// nothing of theirs is covered. "Open" unfolds the panel again.
Rectangle {
    id: strip
    objectName: "onlineStatusStrip"

    /// The panel (OnlineStatus) this strip folds.
    property var panel: null
    readonly property bool shown: panel !== null && panel !== undefined && panel.docked && !panel.visible
    readonly property bool _loggedIn: (typeof onlineService !== "undefined" && onlineService) && onlineService.user ? !onlineService.user.loggedOut : false

    visible: shown
    implicitHeight: shown ? row.implicitHeight + ShellStyle.margin / 2 : 0
    color: ShellStyle.panelColor

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: ShellStyle.dimTextColor
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: ShellStyle.margin
        anchors.rightMargin: ShellStyle.margin
        spacing: ShellStyle.margin

        Label {
            text: qsTr("User Account")
            color: ShellStyle.textColor
            font.bold: true
        }
        Label {
            objectName: "onlineStatusStripText"
            Layout.fillWidth: true
            elide: Text.ElideRight
            text: strip._loggedIn ? qsTr("You are logged in as:") + " " + onlineService.user.name : qsTr("You are logged out.")
            color: ShellStyle.textColor
        }
        Button {
            objectName: "onlineStatusStripLogIn"
            topPadding: 4
            bottomPadding: 4
            visible: !strip._loggedIn
            text: qsTr("Log in")
            onClicked: onlineService.login()
        }
        Button {
            objectName: "onlineStatusStripOpen"
            topPadding: 4
            bottomPadding: 4
            text: qsTr("Open")
            onClicked: strip.panel.open()
        }
    }
}
