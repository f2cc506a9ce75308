import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.FactControls 1.0
import Orvane.Palette 1.0

import "Settings"

// The "MAVLink" page: the station's own MAVLink system id, the messages received from
// the active vehicle, forwarding of the vehicles' traffic to another station,
// telemetry log options, the link-loss timeout, and streaming and uploading the flight
// logs of PX4 vehicles.
SettingsPage {
    id: page
    objectName: "mavlinkSettingsPage"
    title: qsTr("MAVLink")

    readonly property var _settings: Orvane.settingsManager
    readonly property var _app:      _settings ? _settings.appSettings : null
    readonly property var _link:     _settings ? _settings.linkSettings : null
    readonly property var _logManager: Orvane.mavlinkLogManager ? Orvane.mavlinkLogManager : null
    readonly property var _vehicle:  Orvane.multiVehicleManager ? Orvane.multiVehicleManager.activeVehicle : null
    readonly property var _monitor:  _vehicle ? _vehicle.mavlinkMonitor : null
    readonly property bool _showLogOptions: !Orvane.corePlugin || !Orvane.corePlugin.options
                                            || Orvane.corePlugin.options.showMavlinkLogOptions

    OrvPalette { id: pal }

    SettingsHeading { text: qsTr("Ground Station") }
    SettingsPanel {
        objectName: "groundStationSection"
        RowLayout {
            spacing: 12
            Label {
                Layout.preferredWidth: 260
                text: qsTr("MAVLink system id")
                color: pal.text
            }
            SpinBox {
                id: systemIdField
                objectName: "mavlinkSystemIdField"
                from: 1
                to: 255
                editable: true
                // Without the protocol service there is no id to show or change.
                enabled: Orvane.mavlinkSystemID !== undefined && Orvane.mavlinkSystemID > 0
                value: enabled ? Orvane.mavlinkSystemID : from
                onValueModified: Orvane.mavlinkSystemID = value
            }
        }
    }
    Label {
        Layout.fillWidth: true
        text: qsTr("The id this station sends its messages with. Each station on the same network needs its own id; vehicles may accept commands only from the id they expect.")
        color: pal.text
        opacity: 0.8
        wrapMode: Text.WordWrap
    }

    SettingsHeading {
        visible: page._monitor !== null
        text: qsTr("Active Vehicle Traffic")
    }
    SettingsPanel {
        objectName: "linkStatusSection"
        visible: page._monitor !== null
        GridLayout {
            columns: 2
            columnSpacing: 12
            Label {
                Layout.preferredWidth: 260
                text: qsTr("Messages received, per link")
                color: pal.text
            }
            Label {
                objectName: "mavlinkSentCountLabel"
                text: page._monitor && page._monitor.mavlinkSentCount !== "" ? page._monitor.mavlinkSentCount : qsTr("Not yet counted")
                color: pal.text
            }
            Label {
                Layout.preferredWidth: 260
                text: qsTr("Duplicates dropped, per link")
                color: pal.text
            }
            Label {
                objectName: "mavlinkDuplicateCountLabel"
                text: page._monitor && page._monitor.mavlinkDuplicateCount !== "" ? page._monitor.mavlinkDuplicateCount : qsTr("Not yet counted")
                color: pal.text
            }
        }
    }

    FactSection {
        objectName: "forwardingSection"
        Layout.fillWidth: true
        title: qsTr("MAVLink Forwarding")
        group: page._app
        factNames: [ "forwardMavlink", "forwardMavlinkHostName" ]
    }
    Label {
        visible: page._app !== null
        Layout.fillWidth: true
        text: qsTr("Forwarding sends the messages received from the vehicles on to the host given as address:port.")
        color: pal.text
        opacity: 0.8
        wrapMode: Text.WordWrap
    }

    FactSection {
        objectName: "telemetryLogSection"
        visible: page._showLogOptions && _facts.length > 0
        Layout.fillWidth: true
        title: qsTr("Telemetry Logs")
        group: page._app
        factNames: [ "telemetrySave", "telemetrySaveNotArmed", "saveCsvTelemetry" ]
    }
    Label {
        visible: page._showLogOptions && page._app !== null
        Layout.fillWidth: true
        text: qsTr("Logs are saved to: %1").arg(page._app ? page._app.telemetrySavePath : "")
        color: pal.text
        opacity: 0.8
        elide: Text.ElideMiddle
    }

    FactSection {
        objectName: "linkLossSection"
        Layout.fillWidth: true
        title: qsTr("Link Loss")
        group: page._link
        factNames: [ "commLostTimeout" ]
    }

    FlightLogSection {
        visible: page._showLogOptions && page._logManager !== null
        manager: page._logManager
    }
}
