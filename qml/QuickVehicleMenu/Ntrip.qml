import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Palette 1.0

// RTK corrections: how the vehicle gets them (through its own connection or through
// this station's), the state of the correction stream, and the way to the vehicle
// app's own settings page.
Flickable {
    id: page
    objectName: "ntripPage"

    readonly property var manager: typeof ntripManager !== "undefined" ? ntripManager : null
    readonly property var vehicle: Orvane.multiVehicleManager ? Orvane.multiVehicleManager.activeVehicle : null
    // RtcmStatus: -1 error, 0 loading, 1 connected, 2 disabled.
    readonly property int rtcmStatus: manager ? manager.rtcmStatus : 0
    readonly property bool vehiclePositionValid: vehicle !== null && vehicle.coordinate.isValid
    readonly property string statusText: {
        switch (rtcmStatus) {
        case -1: return manager ? manager.rtcmStatusErrorStr : ""
        case 1:  return qsTr("Connected")
        case 2:  return qsTr("Disabled")
        default: return vehiclePositionValid ? qsTr("Loading") : qsTr("Waiting for vehicle position")
        }
    }

    contentHeight: column.implicitHeight
    clip: true

    OrvPalette { id: pal }

    ColumnLayout {
        id: column
        width: page.width
        spacing: 12

        Label {
            objectName: "ntripConnectivity"
            visible: page.manager !== null
            text: page.manager && page.manager.useVehicleConnectivity ? qsTr("Using vehicle connectivity")
                                                                       : qsTr("Using GCS connectivity")
            color: pal.text
            font.bold: true
        }

        RowLayout {
            spacing: 8
            BusyIndicator {
                objectName: "ntripBusy"
                visible: page.rtcmStatus === 0
                running: visible
                Layout.preferredWidth: 24
                Layout.preferredHeight: 24
            }
            Image {
                objectName: "ntripStatusIcon"
                visible: page.rtcmStatus === -1 || page.rtcmStatus === 1
                source: page.rtcmStatus === 1 ? "qrc:/images/circle-check.svg" : "qrc:/images/warning_critical.svg"
                sourceSize.width: 20
                sourceSize.height: 20
            }
            Label {
                objectName: "ntripStatusText"
                text: page.statusText
                color: page.rtcmStatus === -1 ? pal.colorRed : page.rtcmStatus === 1 ? pal.colorGreen : pal.text
            }
        }

        RowLayout {
            spacing: 8
            Button {
                objectName: "ntripRefresh"
                text: qsTr("Refresh")
                enabled: page.manager !== null
                onClicked: page.manager.refresh()
            }
            Button {
                objectName: "ntripOpenSettings"
                text: qsTr("Open Settings")
                enabled: page.manager !== null
                onClicked: {
                    var url = page.manager.ntripSettingsUrl()
                    if (url.toString() !== "") {
                        Qt.openUrlExternally(url)
                    }
                }
            }
        }
    }
}
