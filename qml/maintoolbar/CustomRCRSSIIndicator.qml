import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Palette 1.0

// Link quality: a signal-strength gauge from the vehicle's RC RSSI (1..100), or else
// the managed radios' downlink quality, with the downlink RSSI and SNR beside it: the
// telemetry radio's, or the managed radios' while the connection manager carries the
// link. A click shows the radios' data below the indicator.
Item {
    id: control
    objectName: "customRcRssiIndicator"

    property var vehicle: Orvane.multiVehicleManager ? Orvane.multiVehicleManager.activeVehicle : null
    readonly property var connectionManager: Orvane.connectionManager ? Orvane.connectionManager : null
    readonly property bool managedLink: connectionManager !== null && connectionManager.usePairing
    readonly property int rcRssi: vehicle ? vehicle.rcRSSI : 0
    readonly property bool rcRssiValid: rcRssi >= 1 && rcRssi <= 100
    readonly property real percent: rcRssiValid ? rcRssi : (connectionManager ? connectionManager.downlinkLinkQualityPct : 0)
    readonly property var radio: vehicle ? vehicle.radio : null
    readonly property bool radioData: radio !== null && radio !== undefined && radio.timestamp > 0
    readonly property string managedRssi: connectionManager ? connectionManager.downlinkLinkQuality : ""
    readonly property string managedSnr: connectionManager ? connectionManager.downlinkSNR : ""
    readonly property string downlinkRssi: !managedLink && radioData && radio.localRSSI !== 255 ? radio.localRSSI + " dBm"
                                                                                                : (managedRssi !== "" ? managedRssi : "--")
    readonly property string downlinkSnr: !managedLink && radioData && radio.snr !== 255 ? radio.snr + " dB"
                                                                                        : (managedSnr !== "" ? managedSnr : "--")
    readonly property string uplinkRssi: radioData && radio.remoteRSSI !== 255 ? radio.remoteRSSI + " dBm" : ""
    // What the details show while the connection manager carries the link.
    readonly property bool managedData: rcRssiValid || uplinkRssi !== "" || managedRssi !== ""

    // Whether the indicator is shown; the tool bar leaves no room for it otherwise.
    readonly property bool shown: vehicle ? vehicle.supportsRadio !== false : true
    visible: shown
    implicitWidth: _row.implicitWidth
    implicitHeight: _row.implicitHeight
    Layout.alignment: Qt.AlignVCenter

    OrvPalette { id: pal }

    RowLayout {
    id: _row
    spacing: 4

    // Five bars, lit up to the percentage.
    Row {
        objectName: "rssiGauge"
        spacing: 2
        opacity: control.percent > 0.1 ? 1.0 : 0.5
        Repeater {
            model: 5
            Rectangle {
                anchors.bottom: parent.bottom
                width: 4
                height: 4 + index * 3
                color: control.percent > index * 20 ? pal.text : pal.colorGrey
            }
        }
    }

    ColumnLayout {
        spacing: 0
        Label {
            objectName: "downlinkRssi"
            text: control.downlinkRssi
            color: pal.text
            font.pointSize: Math.max(7, Qt.application.font.pointSize * 0.75)
        }
        Label {
            objectName: "downlinkSnr"
            text: control.downlinkSnr
            color: pal.text
            font.pointSize: Math.max(7, Qt.application.font.pointSize * 0.75)
        }
    }

    }

    MouseArea {
        anchors.fill: parent
        onClicked: details.open()
    }

    // Below the indicator, kept inside the window.
    IndicatorDetails {
        id: details
        objectName: "linkQualityDetails"
        title: qsTr("Link Quality")

        ColumnLayout {
            Label {
                objectName: "noLinkData"
                visible: control.managedLink ? !control.managedData : !control.radioData
                text: qsTr("No data available")
            }
            GridLayout {
                objectName: "managedLinkData"
                visible: control.managedLink && control.managedData
                columns: 2
                Label { visible: control.rcRssiValid; text: qsTr("RC RSSI:") }
                Label { visible: control.rcRssiValid; text: control.rcRssi + "%" }
                Label { visible: control.uplinkRssi !== ""; text: qsTr("Uplink RSSI:") }
                Label { visible: control.uplinkRssi !== ""; text: control.uplinkRssi }
                Label { visible: control.managedRssi !== ""; text: qsTr("Downlink RSSI:") }
                Label { objectName: "managedDownlinkRssi"; visible: control.managedRssi !== ""; text: control.managedRssi }
                Label { visible: control.managedSnr !== ""; text: qsTr("Downlink SNR:") }
                Label { visible: control.managedSnr !== ""; text: control.managedSnr }
            }
            RowLayout {
                visible: !control.managedLink && control.radioData
                Repeater {
                    model: control.vehicle && control.vehicle.radios ? control.vehicle.radios : null
                    GridLayout {
                        columns: 2
                        Label {
                            Layout.columnSpan: 2
                            text: (object.name !== "" ? object.name : qsTr("Radio %1").arg(index + 1))
                                  + (Orvane.corePlugin && Orvane.corePlugin.showAdvancedUI ? " (" + object.componentId + ")" : "")
                            font.bold: true
                        }
                        Label { text: qsTr("RSSI:") }
                        Label { text: (object.localRSSI === 255 ? "--" : object.localRSSI) + " dBm" }
                        Label { text: qsTr("SNR:") }
                        Label { text: (object.snr === 255 ? "--" : object.snr) + " dB" }
                    }
                }
            }
        }
    }
}
