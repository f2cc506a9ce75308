import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Palette 1.0
import Orvane.Vehicle 1.0

// The vehicle's Wi-Fi: its station (the networks it sees and those it knows) or, for the
// hotspot, the network of its own. While the vehicle's Wi-Fi service does not answer the
// page offers to ask again; while the radio is off, to start it. Choosing a network opens
// its action page.
StackLayout {
    id: list

    property var  wifi: null
    property bool accessPoint: false
    property bool armed: false
    // The vehicle's Remote ID manager, or null.
    property var  remoteId: null

    readonly property bool apiUp: wifi !== null && wifi.vehicleApiUp
    readonly property bool loading: wifi !== null
                                    && (wifi.radioLoading || (accessPoint ? wifi.apLoading : wifi.stationLoading))
    readonly property bool controlsEnabled: apiUp && !loading && !armed && Orvane.isPilot !== false
    readonly property string prefix: accessPoint ? "wifiAp" : "wifiStation"

    currentIndex: actionPage.pageType === "" ? 0 : 1

    OrvPalette { id: pal }

    ColumnLayout {
        spacing: 6

        // The service does not answer.
        RowLayout {
            visible: list.wifi !== null && !list.apiUp
            Layout.fillWidth: true
            Label {
                objectName: list.prefix + "Unreachable"
                Layout.fillWidth: true
                text: list.wifi && list.wifi.radioLoading ? qsTr("Waiting for the vehicle's Wi-Fi service...")
                                                          : qsTr("The vehicle's Wi-Fi service does not answer")
                color: pal.text
                wrapMode: Text.WordWrap
            }
            Button {
                objectName: list.prefix + "Retry"
                text: qsTr("Retry")
                enabled: !list.armed && Orvane.isPilot !== false
                onClicked: list.wifi.getStatus(WifiController.TypeRadio)
            }
        }

        // The radio is off.
        RowLayout {
            visible: list.apiUp && !list.wifi.enabled
            Layout.fillWidth: true
            Label {
                Layout.fillWidth: true
                text: qsTr("The vehicle's Wi-Fi is off")
                color: pal.text
            }
            Button {
                objectName: list.prefix + "Start"
                text: qsTr("Start")
                enabled: list.controlsEnabled
                onClicked: list.wifi.enable(WifiController.TypeRadio, true)
            }
        }

        // In flight Remote ID broadcasts through the Wi-Fi module, which then stays off.
        Label {
            objectName: list.prefix + "RemoteIdNeedsWifi"
            visible: list.armed && list.remoteId !== null && list.remoteId !== undefined && list.remoteId.showRemoteID
                     && list.wifi !== null && !list.wifi.enabled
            Layout.fillWidth: true
            text: qsTr("RemoteID requires the Wi-Fi Module while flying, Wi-Fi cannot be enabled.")
            color: pal.warningText
            wrapMode: Text.WordWrap
        }

        RowLayout {
            visible: list.apiUp && list.wifi.enabled
            Layout.fillWidth: true
            Switch {
                objectName: list.prefix + "Switch"
                text: list.accessPoint ? qsTr("Hotspot") : qsTr("Wi-Fi")
                checked: list.wifi !== null && (list.accessPoint ? list.wifi.apEnabled : list.wifi.stationEnabled)
                enabled: list.controlsEnabled
                onToggled: list.wifi.enable(list.accessPoint ? WifiController.TypeAp : WifiController.TypeStation, checked)
            }
            Item { Layout.fillWidth: true }
            BusyIndicator {
                running: list.loading
                visible: running
                implicitWidth: 24
                implicitHeight: 24
            }
            Button {
                objectName: "wifiRefresh"
                visible: !list.accessPoint
                text: qsTr("Refresh")
                enabled: list.controlsEnabled && list.wifi.stationEnabled
                onClicked: list.wifi.getAvailable()
            }
        }

        Label {
            visible: !list.accessPoint && list.apiUp && list.wifi.enabled && list.wifi.stationEnabled
            text: qsTr("Networks")
            color: pal.text
            font.bold: true
        }
        WifiNetworkView {
            objectName: list.accessPoint ? "wifiApNetworks" : "wifiStationNetworks"
            visible: list.apiUp && list.wifi.enabled && (list.accessPoint ? list.wifi.apEnabled : list.wifi.stationEnabled)
            model: list.wifi ? (list.accessPoint ? list.wifi.wifiApModel : list.wifi.wifiStationModel) : null
            known: false
            page: list
            actionPage: actionPage
        }

        Label {
            visible: !list.accessPoint && list.apiUp && list.wifi.enabled && list.wifi.stationEnabled
            text: qsTr("Known networks")
            color: pal.text
            font.bold: true
        }
        WifiNetworkView {
            objectName: "wifiKnownNetworks"
            visible: !list.accessPoint && list.apiUp && list.wifi.enabled && list.wifi.stationEnabled
            model: list.wifi && !list.accessPoint ? list.wifi.wifiKnownModel : null
            known: true
            page: list
            actionPage: actionPage
        }

        Label {
            objectName: list.prefix + "Error"
            Layout.fillWidth: true
            visible: text !== "" && list.apiUp
            text: list.wifi ? list.wifi.error : ""
            color: pal.warningText
            wrapMode: Text.WordWrap
        }

        Item { Layout.fillHeight: true }
    }

    WifiActionPage {
        id: actionPage
        objectName: list.prefix + "ActionPage"
        prefix: list.prefix
        wifi: list.wifi
        controlsEnabled: list.controlsEnabled
    }
}
