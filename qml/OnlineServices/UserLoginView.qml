import QtQuick 2.15
import QtQuick.Layouts 1.15

// The login status while it is shown: it opens the login page in the browser and
// reports whether a login succeeded.
LoginStatus {
    id: view
    signal loggedInStatus(bool loggedIn, bool success)
    // The login page's address when no browser would take it; empty otherwise.
    property string _unopenedUrl: ""
    onLoggedInChanged: if (loggedIn) _unopenedUrl = ""

    BrowserNotStarted {
        objectName: "userLoginNoBrowser"
        visible: !view.loggedIn && view._unopenedUrl !== ""
        url: view._unopenedUrl
        Layout.fillWidth: true
        Layout.preferredWidth: 380
    }

    Connections {
        target: view.visible && typeof onlineService !== "undefined" ? onlineService : null
        function onRequestOpenUrl(url) { view._unopenedUrl = Qt.openUrlExternally(url) ? "" : url.toString() }
        function onUserChanged() { view.loggedInStatus(!onlineService.user.loggedOut, true) }
        function onLoginFailed(userMessage) { view.loggedInStatus(false, false) }
    }
}
