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
    // Kept open while nobody is signed in, except in development mode or a debug build.
    readonly property var _plugin: Orvane.corePlugin
    readonly property bool forceKeepingOpen: !!((typeof onlineService !== "undefined" && onlineService) && onlineService.user && onlineService.user.loggedOut)
                                             && !(_plugin && (_plugin.developmentMode || _plugin.isDebugBuild))
    /// Kept open in its compact form: "Close", Escape or a press outside while it is kept
    /// open fold it into a strip below the tool bar, which takes its own room in the
    /// window (no view lies under it) and still offers the login. Opening the panel again
    /// unfolds it; a login releases it.
    property bool docked: false
    readonly property bool keptOpen: visible || docked

    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    background: Rectangle { color: ShellStyle.windowColor; border.color: ShellStyle.dimTextColor; radius: 4 }

    /// Closes the panel, or folds it into its strip while it is kept open.
    function requestClose() {
        docked = forceKeepingOpen
        close()
    }

    onAboutToShow: docked = false
    // Escape and a press outside close the pop-up itself.
    onClosed: if (forceKeepingOpen) docked = true
    onForceKeepingOpenChanged: if (!forceKeepingOpen) docked = false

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
            onCloseRequested: panel.requestClose()
        }
    }
}
