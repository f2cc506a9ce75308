import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Palette 1.0

import CustomQuickInterface 1.0

// The vehicle's connections: its Wi-Fi station, its hotspot and, where the vehicle has
// one, its LTE modem.
ColumnLayout {
    id: page
    objectName: "connectivityPage"

    readonly property var vehicle: Orvane.multiVehicleManager ? Orvane.multiVehicleManager.activeVehicle : null
    readonly property var wifi: vehicle ? vehicle.wifiController : null
    readonly property var lte: CustomQuickInterface.lteControl
    readonly property bool lteTab: lte !== null && lte !== undefined

    spacing: 6

    // The page goes (another row of the menu chosen) with its LTE tab open: the tab's
    // transaction ends with it, unless a commit is under way.
    Component.onDestruction: {
        if (page.lteTab && page.lte.inTransaction && !page.lte.committingTransaction) {
            page.lte.cancelTransaction()
        }
    }

    OrvPalette { id: pal }

    TabBar {
        id: tabs
        objectName: "connectivityTabs"
        Layout.fillWidth: true
        currentIndex: 0
        TabButton { objectName: "connectivityTab_Wi-Fi"; text: qsTr("Wi-Fi") }
        TabButton { objectName: "connectivityTab_Hotspot"; text: qsTr("Hotspot") }
        TabButton {
            objectName: "connectivityTab_LTE"
            text: qsTr("LTE")
            visible: page.lteTab
            width: visible ? implicitWidth : 0
            enabled: page.lteTab && page.lte.paramComplete
        }
        onCurrentIndexChanged: {
            if (!page.lteTab) {
                return
            }
            if (currentIndex === 2) {
                page.lte.startTransaction()
            } else if (page.lte.inTransaction && !page.lte.committingTransaction) {
                page.lte.cancelTransaction()
            }
        }
    }

    StackLayout {
        Layout.fillWidth: true
        Layout.fillHeight: true
        currentIndex: tabs.currentIndex

        // Wi-Fi station: the networks the vehicle sees and those it knows.
        ColumnLayout {
            Label {
                visible: page.wifi === null
                text: qsTr("This vehicle has no Wi-Fi")
                color: pal.text
            }
            WifiNetworkList {
                objectName: "wifiStationList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                visible: page.wifi !== null
                wifi: page.wifi
                armed: page.vehicle !== null && page.vehicle.armed
                remoteId: page.vehicle ? page.vehicle.remoteIDManager : null
            }
        }

        // Hotspot: the vehicle's own network.
        ColumnLayout {
            Label {
                visible: page.wifi === null
                text: qsTr("This vehicle has no Wi-Fi")
                color: pal.text
            }
            WifiNetworkList {
                objectName: "wifiHotspotList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                visible: page.wifi !== null
                wifi: page.wifi
                accessPoint: true
                armed: page.vehicle !== null && page.vehicle.armed
                remoteId: page.vehicle ? page.vehicle.remoteIDManager : null
            }
        }

        LteSettings {
            lte: page.lteTab ? page.lte : null
        }
    }
}
