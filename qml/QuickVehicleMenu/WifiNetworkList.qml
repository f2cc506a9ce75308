import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Palette 1.0

// A list of Wi-Fi networks of the vehicle; choosing one asks for its password where it
// needs one and joins it (or, for the hotspot, changes the hotspot's password).
ColumnLayout {
    id: list

    property var  wifi: null
    property var  model: null
    property bool accessPoint: false
    property string chosenSsid: ""
    property bool   chosenSecured: false

    OrvPalette { id: pal }

    ListView {
        Layout.fillWidth: true
        Layout.fillHeight: true
        clip: true
        model: list.model
        delegate: ItemDelegate {
            objectName: "wifiNetwork_" + model.ssid
            width: ListView.view.width
            text: model.ssid + (model.inUse ? "  " + qsTr("(connected)") : "") + "  " + model.signal + "%"
            enabled: Orvane.isPilot !== false
            // The known password arrives after the choice.
            readonly property string psk: model.psk !== undefined ? model.psk : ""
            onPskChanged: {
                if (model.ssid === list.chosenSsid && passwordField.text === "") {
                    passwordField.text = psk
                }
            }
            onClicked: {
                list.chosenSsid = model.ssid
                list.chosenSecured = list.accessPoint || (model.security !== "" && model.security !== "--")
                passwordField.text = model.psk !== undefined ? model.psk : ""
                if (list.chosenSecured && passwordField.text === "" && !list.accessPoint) {
                    list.wifi.checkKnown(model.ssid)
                }
            }
        }
    }

    RowLayout {
        visible: list.chosenSsid !== ""
        Label { text: list.chosenSsid; color: pal.text; font.bold: true }
        TextField {
            id: passwordField
            objectName: "wifiPassword"
            visible: list.chosenSecured
            echoMode: TextInput.Password
            placeholderText: qsTr("Password")
        }
        Button {
            objectName: "wifiJoin"
            text: list.accessPoint ? qsTr("Change password") : qsTr("Connect")
            enabled: (Orvane.isPilot !== false) && (!list.chosenSecured || passwordField.text !== "")
            onClicked: {
                if (list.accessPoint) {
                    list.wifi.changeApPsk(list.chosenSsid, passwordField.text)
                } else {
                    list.wifi.connect(list.chosenSsid, passwordField.text)
                }
            }
        }
    }
}
