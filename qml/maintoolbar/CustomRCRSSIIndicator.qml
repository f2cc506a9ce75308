import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Palette 1.0

// Link quality: a signal-strength gauge from the vehicle's RC RSSI (1..100), with the
// telemetry radio's downlink RSSI and SNR beside it. A click shows the radios' data.
Item {
    id: control
    objectName: "customRcRssiIndicator"

    property var vehicle: Orvane.multiVehicleManager ? Orvane.multiVehicleManager.activeVehicle : null
    readonly property int rcRssi: vehicle ? vehicle.rcRSSI : 0
    readonly property real percent: rcRssi >= 1 && rcRssi <= 100 ? rcRssi : 0
    readonly property var radio: vehicle ? vehicle.radio : null
    readonly property bool radioData: radio !== null && radio !== undefined && radio.timestamp > 0
    readonly property string downlinkRssi: radioData && radio.localRSSI !== 255 ? radio.localRSSI + " dBm" : "--"
    readonly property string downlinkSnr: radioData && radio.snr !== 255 ? radio.snr + " dB" : "--"
    readonly property string uplinkRssi: radioData && radio.remoteRSSI !== 255 ? radio.remoteRSSI + " dBm" : ""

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

    Popup {
        id: details
        objectName: "linkQualityDetails"
        parent: Overlay.overlay
        x: 8
        y: 8
        padding: 8

        ColumnLayout {
            Label {
                text: qsTr("Link Quality")
                font.bold: true
            }
            Label {
                objectName: "noLinkData"
                visible: !control.radioData
                text: qsTr("No data available")
            }
            RowLayout {
                visible: control.radioData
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
