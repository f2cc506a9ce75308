import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.FactControls 1.0
import Orvane.Palette 1.0

// Remote ID: the component's faults, the position the station broadcasts, the fixed
// station settings and the operator identity.
Flickable {
    id: page
    objectName: "remoteIdPage"

    readonly property var vehicle: Orvane.multiVehicleManager ? Orvane.multiVehicleManager.activeVehicle : null
    readonly property var manager: vehicle ? vehicle.remoteIDManager : null
    readonly property var wifi: vehicle ? vehicle.wifiController : null
    readonly property int flags: manager ? manager.statusFlags : 0
    readonly property var appSettings: Orvane.settingsManager ? Orvane.settingsManager.appSettings : null
    readonly property bool coordinateValid: manager !== null && manager.gcsCoordinate.isValid
    // The operator id the cloud keeps for the signed-in pilot.
    readonly property var _user: typeof onlineService !== "undefined" && onlineService ? onlineService.user : null
    readonly property string operatorId: _user && !_user.loggedOut ? _user.operatorId : ""

    contentHeight: column.implicitHeight
    clip: true

    OrvPalette { id: pal }

    ColumnLayout {
        id: column
        width: page.width
        spacing: 6

        Label { text: qsTr("Remote ID"); font.bold: true; font.pointSize: 14; color: pal.text }

        // The faults in this order: the link and position ones, the station's GPS,
        // then the vehicle's radio modules.
        Component {
            id: flagFault
            Label {
                objectName: "remoteIdFault"
                visible: (page.flags & modelData.bit) !== 0
                text: modelData.text
                color: pal.colorRed
            }
        }
        Repeater {
            model: [
                { bit: 1,  text: qsTr("No data from autopilot!") },
                { bit: 2,  text: qsTr("Invalid GCS position!") },
                { bit: 4,  text: qsTr("Autopilot timeout!") },
                { bit: 8,  text: qsTr("SKL heartbeat timeout!") }
            ]
            delegate: flagFault
        }
        Label {
            objectName: "remoteIdFault"
            visible: page.manager !== null && !page.manager.gcsPositionValid
            text: qsTr("GPS device not available on ground station!")
            color: pal.colorRed
        }
        Repeater {
            model: [
                { bit: 32, text: qsTr("Wi-Fi module fault!") },
                { bit: 64, text: qsTr("Bluetooth module fault!") }
            ]
            delegate: flagFault
        }
        RowLayout {
            visible: page.wifi !== null && page.wifi.enabled
            Label { objectName: "remoteIdWifiEnabled"; text: qsTr("Vehicle Wi-Fi enabled!"); color: pal.colorRed }
            Button {
                objectName: "remoteIdDisableWifi"
                text: qsTr("Disable Wi-Fi")
                enabled: Orvane.isPilot !== false
                // WifiController.TypeRadio
                onClicked: page.wifi.enable(0, false)
            }
        }

        Label {
            text: page.manager && page.manager.gcsPositionType === 2 ? qsTr("Fixed Station") : qsTr("Operator position")
            font.bold: true
            color: pal.text
        }
        Label {
            objectName: "remoteIdStatus"
            text: qsTr("Status:") + " " + (page.manager ? page.manager.statusText : qsTr("No remote id manager"))
            color: pal.text
        }
        Label {
            text: qsTr("Lat:") + " " + (page.coordinateValid ? page.manager.gcsCoordinate.latitude.toFixed(8) : "n/a") + " deg"
            color: pal.text
        }
        Label {
            text: qsTr("Lon:") + " " + (page.coordinateValid ? page.manager.gcsCoordinate.longitude.toFixed(8) : "n/a") + " deg"
            color: pal.text
        }
        Label {
            text: qsTr("Alt:") + " " + (page.coordinateValid ? page.manager.gcsCoordinate.altitude.toFixed(2) : "n/a") + " m"
            color: pal.text
        }

        ColumnLayout {
            visible: page.appSettings !== null && page.appSettings.visible !== false
                     && Orvane.corePlugin && Orvane.corePlugin.showAdvancedUI
            FactCheckBox {
                id: fixedBox
                text: qsTr("Use fixed station position")
                fact: page.appSettings ? page.appSettings.useFixedGCSPosition : null
            }
            GridLayout {
                columns: 2
                enabled: fixedBox.checked
                Label { text: qsTr("Latitude"); color: pal.text }
                FactTextField { fact: page.appSettings ? page.appSettings.fixedGCSPositionLatitude : null }
                Label { text: qsTr("Longitude"); color: pal.text }
                FactTextField { fact: page.appSettings ? page.appSettings.fixedGCSPositionLongitude : null }
                Label { text: qsTr("Altitude(WGS84)"); color: pal.text }
                FactTextField { fact: page.appSettings ? page.appSettings.fixedGCSPositionAltitude : null }
            }
        }

        Label {
            objectName: "remoteIdOperatorId"
            text: page.operatorId !== "" ? qsTr("Operator ID: ") + page.operatorId : qsTr("Log in with your vevor ivifile first.")
            color: pal.text
        }
    }
}
