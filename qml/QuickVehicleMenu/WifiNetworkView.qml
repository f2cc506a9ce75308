import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// One list of the vehicle's Wi-Fi networks: a row names its network and marks the one in
// use and its signal; choosing a row opens its action page.
ListView {
    id: view

    // The Wi-Fi page the list is on, and its action page.
    property var  page: null
    property var  actionPage: null
    // The stored networks rather than the networks seen.
    property bool known: false

    Layout.fillWidth: true
    Layout.preferredHeight: Math.min(contentHeight, 240)
    clip: true

    delegate: ItemDelegate {
        objectName: (view.known ? "wifiKnown_" : view.page.accessPoint ? "wifiAp_" : "wifiNetwork_") + model.ssid
        width: ListView.view.width
        text: model.ssid + (model.inUse && !view.page.accessPoint ? "  " + qsTr("(connected)") : "")
              + (view.known || view.page.accessPoint ? "" : "  " + model.signal + "%")
        enabled: view.page.controlsEnabled
        // A password known after the page opened reaches the page.
        readonly property string psk: model.psk !== undefined ? model.psk : ""
        onPskChanged: {
            if (view.actionPage.ssid === model.ssid && view.actionPage.pageType !== "") {
                view.actionPage.psk = psk
            }
        }
        onClicked: {
            const type = view.page.accessPoint ? "ap" : view.known ? "known" : model.inUse ? "connected" : "station"
            view.actionPage.open(type, model.ssid, model.security, model.psk)
        }
    }
}
