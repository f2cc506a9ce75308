import QtQuick 2.15

// The login status while it is shown: it opens the login page in the browser and
// reports whether a login succeeded.
LoginStatus {
    id: view
    signal loggedInStatus(bool loggedIn, bool success)

    Connections {
        target: view.visible && typeof onlineService !== "undefined" ? onlineService : null
        function onRequestOpenUrl(url) { Qt.openUrlExternally(url) }
        function onUserChanged() { view.loggedInStatus(!onlineService.user.loggedOut, true) }
        function onLoginFailed(userMessage) { view.loggedInStatus(false, false) }
    }
}
