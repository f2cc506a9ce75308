import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.FactControls 1.0
import Orvane.Palette 1.0
import CustomQuickInterface 1.0

import "Settings"

// The "Team Awareness" page: the Cursor-on-Target exchange with team-awareness peers,
// the local TAK bridge service (its status, and the pipeline it is given with Apply),
// and the ADS-B traffic server.
SettingsPage {
    id: page
    objectName: "teamAwarenessSettingsPage"
    title: qsTr("Team Awareness")

    readonly property var _settings: Orvane.settingsManager
    readonly property var _cot:      _settings ? _settings.cursorOnTargetSettings : null
    readonly property var _tak:      _settings ? _settings.takBridgeSettings : null
    readonly property var _adsb:     _settings ? _settings.adsbVehicleManagerSettings : null
    readonly property var _client:   CustomQuickInterface ? CustomQuickInterface.takBridgeRESTClient : null
    readonly property bool _serviceReachable: _tak !== null && _tak.enableRESTConfiguration
                                              ? _tak.enableRESTConfiguration.value : false
    property string _applyResult: ""

    OrvPalette { id: pal }

    // The service's pipeline is read again each time the page is shown.
    function _refresh() {
        if (_client) {
            _client.refreshSettingsFromService()
        }
    }
    Component.onCompleted: _refresh()
    onVisibleChanged: if (visible) _refresh()

    FactSection {
        objectName: "cursorOnTargetSection"
        Layout.fillWidth: true
        title: qsTr("Cursor on Target")
        group: page._cot
        factNames: [ "enableCursorOnTarget", "enableCursorOnTargetOnStartup", "cursorOnTargetControllerCallsign",
                     "cursorOnTargetVehicleNamePrefix", "cursorOnTargetDestinationAddress", "cursorOnTargetDestinationPort",
                     "cursorOnTargetSendUDP", "cursorOnTargetIncomingAddress", "cursorOnTargetIncomingPort",
                     "cursorOnTargetReceiveUDP", "enableNextVisionMulticast", "multicastAddress", "multicastPort" ]
        notes: ({
            "cursorOnTargetIncomingAddress":
                qsTr("Where positions and markers are received. 127.0.0.1 takes them from this computer only; the address of a network interface lets every peer on that network send positions and markers to this station's map, and 0.0.0.0 opens every network.")
        })
    }

    SettingsHeading { text: qsTr("TAK Bridge Service") }
    RowLayout {
        objectName: "takBridgeStatusSection"
        Layout.fillWidth: true
        spacing: 12
        Rectangle {
            objectName: "takBridgeReachable"
            Layout.preferredWidth: 12
            Layout.preferredHeight: 12
            radius: 6
            color: page._serviceReachable ? "green" : "red"
        }
        Label {
            objectName: "takBridgeStatus"
            Layout.fillWidth: true
            // The service's last answer, also while the exchange is off and nothing is asked.
            text: page._client ? page._client.lastRESTStatus : qsTr("Cannot communicate with service.")
            color: pal.text
            elide: Text.ElideRight
        }
    }
    FactSection {
        objectName: "takBridgeSection"
        Layout.fillWidth: true
        title: qsTr("TAK Bridge Pipeline")
        group: page._tak
        factNames: [ "restConfigurationAddress", "restConfigurationPort", "restTokenPath", "remoteClientAddress",
                     "remoteToServiceAddress", "remoteRXClientPort", "remoteTXClientPort", "remoteReceiveUDP",
                     "remoteSendUDP", "remoteIncomingIsServer", "remoteOutgoingIsServer", "sendRemoteDataBackToGCS",
                     "serviceToTAKAddress", "serviceToTAKPort", "serviceToTAKSendUDP", "serviceToTAKIsServer" ]
    }
    RowLayout {
        visible: page._tak !== null && page._tak.remotePassword !== undefined
        spacing: 12
        RowLayout {
            spacing: 12
            Label {
                Layout.preferredWidth: 260
                text: qsTr("Remote password")
                color: pal.text
            }
            TextField {
                objectName: "takBridgeRemotePassword"
                Layout.preferredWidth: 240
                echoMode: TextInput.Password
                text: page._tak && page._tak.remotePassword ? page._tak.remotePassword.valueString : ""
                onEditingFinished: if (page._tak && page._tak.remotePassword) page._tak.remotePassword.value = text
            }
        }
    }
    RowLayout {
        spacing: 12
        Button {
            objectName: "takBridgeApplyButton"
            text: qsTr("Apply")
            enabled: page._client !== null && page._client !== undefined
            onClicked: page._applyResult = page._client.applyButtonPressed() ? qsTr("Sent to the service.")
                                                                             : qsTr("Failed to apply.")
        }
        Label {
            objectName: "takBridgeApplyResult"
            text: page._applyResult
            color: pal.text
        }
    }

    FactSection {
        objectName: "adsbServerSection"
        Layout.fillWidth: true
        title: qsTr("ADS-B Server")
        group: page._adsb
        factNames: [ "adsbServerConnectEnabled", "adsbServerHostAddress", "adsbServerPort" ]
    }
    Label {
        visible: page._adsb !== null
        Layout.fillWidth: true
        text: qsTr("The ADS-B server settings take effect at the next start of the program.")
        color: pal.text
        opacity: 0.8
        wrapMode: Text.WordWrap
    }
}
