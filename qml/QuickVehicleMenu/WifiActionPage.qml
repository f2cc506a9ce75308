import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Palette 1.0

// What can be done with one chosen network: the one in use can be left, another one
// joined (with its password where it needs one), a known one joined or forgotten, and
// the vehicle's own hotspot renamed or given a new password.
ColumnLayout {
    id: action

    property var    wifi: null
    // Names the page's controls apart from those of the other tab's page.
    property string prefix: "wifi"
    // "connected", "station", "known" or "ap"
    property string pageType: ""
    property string ssid: ""
    property string security: ""
    property string psk: ""
    property bool   controlsEnabled: true

    signal closed()

    readonly property bool needsPassword: pageType === "ap" || security !== ""
    readonly property bool passwordLongEnough: passwordField.text.trim().length >= 8
    readonly property bool busy: wifi !== null && (wifi.connecting || wifi.stationLoading || wifi.apLoading)

    // Opens the page for a network; where a password is needed and none is stored
    // with the network, the vehicle is asked for the one it knows.
    function open(type, networkSsid, networkSecurity, networkPsk) {
        pageType = type
        ssid = networkSsid
        security = networkSecurity !== undefined ? networkSecurity : ""
        psk = networkPsk !== undefined ? networkPsk : ""
        ssidField.text = networkSsid
        passwordField.text = psk
        if (type !== "ap" && security !== "" && psk === "" && wifi) {
            wifi.checkKnown(networkSsid)
        }
    }

    function close() {
        if (wifi) {
            wifi.error = ""
        }
        pageType = ""
        closed()
    }

    // The known password arrives after the page opened.
    onPskChanged: {
        if (passwordField.text === "") {
            passwordField.text = psk
        }
    }

    // Joined or left: back to the lists.
    Connections {
        target: action.wifi
        function onConnectedChanged() {
            if ((action.pageType === "connected" && !action.wifi.connected)
                    || ((action.pageType === "station" || action.pageType === "known") && action.wifi.connected)) {
                action.close()
            }
        }
    }

    spacing: 6

    OrvPalette { id: pal }

    RowLayout {
        Layout.fillWidth: true
        Button {
            objectName: action.prefix + "Back"
            text: qsTr("Back")
            onClicked: action.close()
        }
        Label {
            Layout.fillWidth: true
            text: action.pageType === "ap" ? qsTr("Hotspot") : action.ssid
            color: pal.text
            font.bold: true
            elide: Text.ElideRight
        }
    }

    Label {
        objectName: action.prefix + "ActionStatus"
        visible: action.pageType === "connected"
        text: qsTr("Connected")
        color: pal.text
    }

    RowLayout {
        visible: action.pageType === "ap"
        Label { text: qsTr("Network name:"); color: pal.text }
        TextField {
            id: ssidField
            objectName: action.prefix + "Ssid"
            Layout.fillWidth: true
            enabled: action.controlsEnabled && !action.busy
        }
    }

    RowLayout {
        visible: action.needsPassword && action.pageType !== "connected"
        Label { text: qsTr("Password:"); color: pal.text }
        TextField {
            id: passwordField
            objectName: action.prefix + "Password"
            Layout.fillWidth: true
            echoMode: TextInput.Password
            placeholderText: qsTr("At least 8 characters")
            enabled: action.controlsEnabled && !action.busy
        }
    }

    RowLayout {
        Button {
            objectName: action.prefix + "Connect"
            visible: action.pageType === "station" || action.pageType === "known"
            text: action.wifi && action.wifi.connecting ? qsTr("Connecting...") : qsTr("Connect")
            enabled: action.controlsEnabled && !action.busy && (!action.needsPassword || action.passwordLongEnough)
            // An open network is joined with an empty password.
            onClicked: action.wifi.connect(action.ssid, action.needsPassword ? passwordField.text : "")
        }
        Button {
            objectName: action.prefix + "Disconnect"
            visible: action.pageType === "connected"
            text: qsTr("Disconnect")
            enabled: action.controlsEnabled && !action.busy
            onClicked: action.wifi.disconnect(action.ssid)
        }
        Button {
            objectName: action.prefix + "Forget"
            visible: action.pageType === "known"
            text: qsTr("Forget")
            enabled: action.controlsEnabled && !action.busy
            onClicked: action.wifi.forget(action.ssid)
        }
        Button {
            objectName: action.prefix + "Change"
            visible: action.pageType === "ap"
            text: qsTr("Change")
            enabled: action.controlsEnabled && !action.busy && action.passwordLongEnough && ssidField.text !== ""
            onClicked: action.wifi.changeApPsk(ssidField.text, passwordField.text)
        }
    }

    Label {
        objectName: action.prefix + "ActionError"
        Layout.fillWidth: true
        visible: text !== ""
        text: action.wifi ? action.wifi.error : ""
        color: pal.warningText
        wrapMode: Text.WordWrap
    }

    Item { Layout.fillHeight: true }
}
