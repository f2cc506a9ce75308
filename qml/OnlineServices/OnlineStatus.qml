import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0

import "qrc:/qml/Shell"

// The user-account panel.
Popup {
    id: panel
    objectName: "onlineStatusPanel"
    // While it is kept open it does not block the window behind it: the operator still
    // reaches the fly view and its controls.
    modal: !forceKeepingOpen
    focus: true
    padding: ShellStyle.margin * 2
    anchors.centerIn: Overlay.overlay
    // Kept open while nobody is signed in, except in development mode or a debug build:
    // neither Escape, a press outside nor "Close" closes it then.
    readonly property var _plugin: Orvane.corePlugin
    readonly property bool forceKeepingOpen: !!((typeof onlineService !== "undefined" && onlineService) && onlineService.user && onlineService.user.loggedOut)
                                             && !(_plugin && (_plugin.developmentMode || _plugin.isDebugBuild))
    closePolicy: forceKeepingOpen ? Popup.NoAutoClose : (Popup.CloseOnEscape | Popup.CloseOnPressOutside)
    background: Rectangle { color: ShellStyle.windowColor; border.color: ShellStyle.dimTextColor; radius: 4 }

    ColumnLayout {
        spacing: ShellStyle.margin * 2
        Label {
            text: qsTr("User Account")
            color: ShellStyle.textColor
            font.bold: true
            font.pointSize: 16
        }
        UserLoginView {
            objectName: "userLoginView"
            closeEnabled: !panel.forceKeepingOpen
            onCloseRequested: if (!panel.forceKeepingOpen) panel.close()
        }
    }
}
