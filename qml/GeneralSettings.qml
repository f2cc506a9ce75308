import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Dialogs 1.3
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.FactControls 1.0
import Orvane.Palette 1.0

import CustomQuickInterface 1.0

import "Settings"

// The "General" settings page: units, appearance, the save folder and the other
// application settings, each row built from its fact's metadata (label, units,
// choices, range). Settings the build hides do not appear. The operator's own
// preflight checklist is imported and removed here, and the build's on-screen keyboard
// switched (from the next start on). At its top, the program's version.
SettingsPage {
    id: page
    objectName: "generalSettingsPage"
    title: qsTr("General")

    readonly property var _settings:    Orvane.settingsManager
    readonly property var _app:         _settings ? _settings.appSettings : null
    readonly property var _units:       _settings ? _settings.unitsSettings : null
    readonly property var _autoConnect: _settings ? _settings.autoConnectSettings : null
    readonly property var _flyView:     _settings ? _settings.flyViewSettings : null
    readonly property var _planView:    _settings ? _settings.planViewSettings : null
    readonly property var _video:       _settings ? _settings.videoSettings : null
    readonly property var _rtk:         _settings ? _settings.rtkSettings : null
    readonly property var _link:        _settings ? _settings.linkSettings : null
    readonly property var _positions:   Orvane.orvPositionManger !== undefined ? Orvane.orvPositionManger : null
    readonly property var _udpApi:      Orvane.udpApi !== undefined ? Orvane.udpApi : null
    readonly property var _vehicles:    Orvane.multiVehicleManager
    // The instrument panel's own settings are offered only with an instrument widget.
    readonly property var _instrumentWidget: Orvane.corePlugin && Orvane.corePlugin.options
                                             ? Orvane.corePlugin.options.instrumentWidget : null
    // The checklist of the active vehicle, else of the vehicle plans are made for; either
    // keeps its copy for every vehicle that comes later.
    readonly property var _checklistVehicle: !_vehicles ? null
                                             : _vehicles.activeVehicle ? _vehicles.activeVehicle : _vehicles.offlineEditingVehicle
    readonly property var _customChecklist: _checklistVehicle ? _checklistVehicle.customPreflightCheckList : null

    OrvPalette { id: pal }

    Label {
        visible: !page._settings
        text: qsTr("Settings are not available")
        color: pal.warningText
    }

    // Which program this is: the build's version, with its variant beside it.
    RowLayout {
        objectName: "applicationVersionRow"
        Layout.fillWidth: true
        spacing: 8
        readonly property var _plugin: Orvane.corePlugin
        Label { text: qsTr("Version"); color: pal.text; font.bold: true }
        Label {
            objectName: "applicationVersion"
            text: parent._plugin && parent._plugin.customVersion ? parent._plugin.customVersion : Qt.application.version
            color: pal.text
        }
        Label {
            objectName: "variantVersion"
            visible: text !== ""
            text: parent._plugin && parent._plugin.variantVersion ? parent._plugin.variantVersion : ""
            color: pal.text
            opacity: 0.7
        }
    }

    AdvancedModeControls {
        Layout.fillWidth: true
        visible: Orvane.corePlugin !== null && Orvane.corePlugin !== undefined
    }

    FactSection {
        objectName: "unitsSection"
        Layout.fillWidth: true
        title: qsTr("Units")
        group: page._units
        factNames: [ "horizontalDistanceUnits", "verticalDistanceUnits", "areaUnits", "speedUnits",
                     "temperatureUnits", "weightUnits", "coordinateUnits" ]
    }

    FactSection {
        objectName: "appearanceSection"
        Layout.fillWidth: true
        title: qsTr("Appearance")
        group: page._app
        factNames: [ "indoorPalette", "language", "appFontPointSize", "showLargeCompass",
                     "enableAntiAliasing", "antiAliasingSamples" ]
    }

    SettingsPanel {
        objectName: "virtualKeyboardPanel"
        CheckBox {
            objectName: "virtualKeyboardCheck"
            text: qsTr("On-screen keyboard (from the next start)")
            checked: CustomQuickInterface.showVirtualKeyboard
            onClicked: CustomQuickInterface.setShowVirtualKeyboard(checked)
        }
    }

    SettingsHeading {
        visible: page._app !== null
        text: qsTr("Application Load/Save Path")
    }
    SettingsPanel {
        visible: page._app !== null
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            FactTextField {
                objectName: "savePathField"
                Layout.fillWidth: true
                fact: page._app ? page._app.savePath : null
            }
            Button {
                objectName: "savePathBrowse"
                Layout.alignment: Qt.AlignTop
                text: qsTr("Browse")
                enabled: page._app !== null
                onClicked: {
                    folderDialog.open()
                    // The desktop's dialog is made by the first open and starts in the
                    // working folder; it takes the folder only once it exists.
                    folderDialog.folder = page._app && page._app.savePath.valueString !== ""
                            ? "file://" + page._app.savePath.valueString : folderDialog.shortcuts.home
                }
            }
        }
        ColumnLayout {
            objectName: "saveFolders"
            spacing: 2
            visible: page._app !== null && page._app.savePath.valueString !== ""
            Repeater {
                model: [
                    [ qsTr("Missions"),   "missionSavePath" ],
                    [ qsTr("Parameters"), "parameterSavePath" ],
                    [ qsTr("Telemetry"),  "telemetrySavePath" ],
                    [ qsTr("Logs"),       "logSavePath" ],
                    [ qsTr("Video"),      "videoSavePath" ],
                    [ qsTr("Photos"),     "photoSavePath" ]
                ]
                delegate: Label {
                    Layout.fillWidth: true
                    text: modelData[0] + ": " + (page._app ? page._app[modelData[1]] : "")
                    color: pal.text
                    opacity: 0.8
                    elide: Text.ElideMiddle
                }
            }
        }
    }

    FactSection {
        Layout.fillWidth: true
        title: qsTr("Audio")
        group: page._app
        factNames: [ "audioMuted", "batteryPercentRemainingAnnounce" ]
    }

    FactSection {
        Layout.fillWidth: true
        title: qsTr("AutoConnect to the following devices")
        group: page._autoConnect
        factNames: [ "autoConnectPixhawk", "autoConnectSiKRadio", "autoConnectPX4Flow", "autoConnectLibrePilot",
                     "autoConnectUDP", "autoConnectRTKGPS", "autoConnectKestrum",
                     "udpListenPort", "udpTargetHostIP", "udpTargetHostPort" ]
    }

    FactSection {
        objectName: "rtkSection"
        Layout.fillWidth: true
        title: qsTr("RTK GPS")
        group: page._rtk
        // A base receiver either surveys its own position or is given it.
        factNames: page._rtk && page._rtk.useFixedBasePosition.rawValue
                   ? [ "useFixedBasePosition", "fixedBasePositionLatitude", "fixedBasePositionLongitude",
                       "fixedBasePositionAltitude", "fixedBasePositionAccuracy" ]
                   : [ "useFixedBasePosition", "surveyInAccuracyLimit", "surveyInMinObservationDuration" ]
    }

    FactSection {
        objectName: "nmeaSection"
        Layout.fillWidth: true
        title: qsTr("NMEA GPS")
        group: page._autoConnect
        factNames: [ "autoConnectNmeaBaud", "nmeaUdpPort", "nmeaUdpSender" ]
    }

    SettingsPanel {
        objectName: "nmeaPortPanel"
        visible: page._autoConnect !== null && Orvane.linkManager !== null && page._autoConnect.autoConnectNmeaPort.visible
        RowLayout {
            spacing: 12
            Label {
                Layout.preferredWidth: 260
                text: page._autoConnect ? page._autoConnect.autoConnectNmeaPort.shortDescription : ""
                color: pal.text
                wrapMode: Text.WordWrap
            }
            ComboBox {
                objectName: "nmeaPortCombo"
                implicitWidth: 220
                model: Orvane.linkManager ? Orvane.linkManager.nmeaPorts : []
                currentIndex: page._autoConnect ? model.indexOf(page._autoConnect.autoConnectNmeaPort.valueString) : -1
                onActivated: page._autoConnect.autoConnectNmeaPort.value = textAt(index)
            }
        }
    }

    FactSection {
        Layout.fillWidth: true
        title: qsTr("Preflight")
        group: page._app
        factNames: [ "enforceChecklist", "skipDefaultPreflightChecklist", "openPreflightCheckList", "enforceGeoAwarenessData" ]
    }

    SettingsPanel {
        objectName: "customChecklistPanel"
        visible: page._customChecklist !== null && page._customChecklist !== undefined
        RowLayout {
            spacing: 8
            Label {
                objectName: "customChecklistState"
                Layout.fillWidth: true
                text: page._customChecklist && page._customChecklist.preflightCheckList.length > 0
                      ? qsTr("Custom checklist: %1 (%2 checks)").arg(page._customChecklist.mainTitle)
                                                                .arg(page._customChecklist.preflightCheckList.length)
                      : qsTr("No custom checklist")
                color: pal.text
                elide: Text.ElideRight
            }
            Button {
                objectName: "customChecklistImport"
                text: qsTr("Import Checklist")
                onClicked: checklistDialog.open()
            }
            Button {
                objectName: "customChecklistRemove"
                text: qsTr("Remove Checklist")
                enabled: page._customChecklist !== null && page._customChecklist.preflightCheckList.length > 0
                onClicked: page._customChecklist.deletePreflightCheckList()
            }
        }
    }

    FactSection {
        Layout.fillWidth: true
        title: qsTr("Fly View")
        group: page._flyView
        factNames: [ "guidedActionsAltitudeFrame", "guidedMinimumAltitude", "guidedMaximumAltitude", "guidedAbortAltitude",
                     "maxGoToLocationDistance", "keepMapCenteredOnVehicle", "lockNoseUpCompass",
                     "showAdditionalIndicatorsCompass", "alternateInstrumentPanel", "mapIndicatorTarget",
                     "showLogReplayStatusBar", "enableTerrainCollisionChecks", "displayMGRSCoordinates",
                     "displayGNSSDeniedFeatures", "windEstimateEnabled", "vehicleHomePositionFeature",
                     "mobileOperationsEnabled", "visualiseFusionRawPositions", "gimbalNudgePitchRate",
                     "gimbalNudgeYawRate", "mavlinkInspector" ]
        hiddenNames: page._instrumentWidget ? []
                                            : [ "lockNoseUpCompass", "showAdditionalIndicatorsCompass", "alternateInstrumentPanel" ]
    }

    FactSection {
        Layout.fillWidth: true
        title: qsTr("Map and Video")
        group: page._app
        factNames: [ "showBreadCrumbs", "showCameraProjection", "showMarkersInVideo", "defaultAltitudeType",
                     "showDistanceSensorApp", "enableAirspaceManagement" ]
    }

    // The airspace service's switches, under the map's airspace switch above: whether its
    // restrictions are fetched, also for the area the map shows, and which kinds are left
    // out.
    FactSection {
        objectName: "airspaceSection"
        Layout.fillWidth: true
        title: qsTr("Airspace")
        group: page._settings ? page._settings.tarvexonAirspaceSettings : null
        factNames: [ "enable", "loadFromScreen", "ignoreUpperAirspace", "ignoreGroundHazards", "ignoreComplexAirspaces" ]
    }

    // The photo gallery's hint sends the operator here by these names.
    FactSection {
        objectName: "photosViewSection"
        Layout.fillWidth: true
        title: qsTr("Photos View")
        group: page._app
        factNames: [ "downloadNewPhotosOnly" ]
    }

    FactSection {
        objectName: "videoSection"
        Layout.fillWidth: true
        title: qsTr("Video")
        group: page._video
        factNames: [ "videoSource", "udpPort", "rtspUrl", "tcpUrl", "rtspBufferSizeMs", "rtspTimeout",
                     "lowLatencyMode", "useSoftwareDecoder", "doRetransmission", "aspectRatio",
                     "enableStorageLimit", "maxVideoSize", "enableVideoProxy", "videoProxyUrl" ]
        // Only the chosen source's own settings: the UDP port for the UDP and MPEG-TS
        // streams, the address, jitter buffer and time-out for RTSP, the address for TCP.
        readonly property string _source: page._video ? page._video.videoSource.rawValue : ""
        readonly property var _sourceNames: {
            var names = {}
            if (page._video) {
                names[page._video.rtspVideoSource] = [ "rtspUrl", "rtspBufferSizeMs", "rtspTimeout" ]
                names[page._video.udp264VideoSource] = [ "udpPort" ]
                names[page._video.udp265VideoSource] = [ "udpPort" ]
                names[page._video.mpegtsVideoSource] = [ "udpPort" ]
                names[page._video.tcpVideoSource] = [ "tcpUrl" ]
            }
            return names
        }
        hiddenNames: {
            var shown = _sourceNames[_source] || []
            return [ "udpPort", "rtspUrl", "rtspBufferSizeMs", "rtspTimeout", "tcpUrl" ].filter(function(name) {
                return shown.indexOf(name) < 0
            })
        }
    }

    PayloadManagerControls {
        Layout.fillWidth: true
        visible: videoManager !== null
        videoManager: Orvane.videoManager !== undefined ? Orvane.videoManager : null
        vehicleActive: Orvane.multiVehicleManager ? Orvane.multiVehicleManager.activeVehicle !== null : false
    }

    FactSection {
        Layout.fillWidth: true
        title: qsTr("Plan View - Offline Vehicle")
        group: page._app
        factNames: [ "offlineEditingFirmwareType", "offlineEditingVehicleType", "offlineEditingCruiseSpeed",
                     "offlineEditingHoverSpeed", "offlineEditingAscentSpeed", "offlineEditingDescentSpeed" ]
    }

    FactSection {
        objectName: "stationPositionSection"
        Layout.fillWidth: true
        title: qsTr("Ground Station Position")
        group: page._app
        factNames: [ "useFixedGCSPosition", "fixedGCSPositionLatitude", "fixedGCSPositionLongitude",
                     "fixedGCSPositionAltitude" ]
    }
    SettingsPanel {
        visible: page._positions !== null
        RowLayout {
            spacing: 12
            Label {
                Layout.preferredWidth: 260
                text: qsTr("Current position")
                color: pal.text
            }
            Label {
                objectName: "stationPositionValue"
                readonly property var _position: page._positions ? page._positions.gcsPosition : null
                color: pal.text
                text: _position && _position.isValid
                      ? _position.latitude.toFixed(7) + ", " + _position.longitude.toFixed(7)
                        + (isNaN(_position.altitude) ? "" : ", " + _position.altitude.toFixed(1) + " m")
                      : qsTr("Unknown: no position source has reported yet")
            }
        }
    }

    FactSection {
        objectName: "followMeSection"
        Layout.fillWidth: true
        title: qsTr("Follow Me")
        group: page._app
        factNames: [ "followTarget" ]
    }
    Label {
        Layout.fillWidth: true
        visible: page._app !== null
        text: qsTr("The station's position is sent to the vehicles so that a vehicle in its follow mode follows it.")
        color: pal.text
        opacity: 0.75
        wrapMode: Text.WordWrap
    }

    FactSection {
        objectName: "linkApiSection"
        Layout.fillWidth: true
        title: qsTr("Link Control API")
        group: page._link
        factNames: [ "apiEnabled", "apiIp", "apiPort", "apiStatusIp", "apiStatusPort", "apiAllowRemote" ]
    }
    SettingsPanel {
        visible: page._link !== null
        Label {
            objectName: "linkApiStatus"
            // Looked up again whenever the API's listeners change.
            readonly property var _listener: page._udpApi && page._link && page._udpApi.listeners.length >= 0
                                             ? page._udpApi.getListener(page._link.apiIp.valueString,
                                                                        page._link.apiPort.rawValue) : null
            Layout.fillWidth: true
            color: pal.text
            wrapMode: Text.WordWrap
            text: !page._link.apiEnabled.rawValue ? qsTr("Off: local programs cannot manage links")
                  : _listener && _listener.enabled
                    ? qsTr("Listening on %1:%2").arg(_listener.ip).arg(_listener.port)
                    : qsTr("Starting")
        }
        Label {
            objectName: "linkApiRemoteWarning"
            visible: page._link !== null && page._link.apiAllowRemote.rawValue === true
            Layout.fillWidth: true
            text: qsTr("Other computers on the network may create, connect and remove links: the API checks no login.")
            color: pal.warningText
            wrapMode: Text.WordWrap
        }
    }

    FactSection {
        Layout.fillWidth: true
        title: qsTr("Miscellaneous")
        group: page._app
        factNames: [ "checkInternet", "enableKBFlightControl", "enablePIPControl", "enableWinchControl",
                     "enableMissionCloud", "useConnectionManager", "showDetailedBatteryInfo",
                     "apmStartMavlinkStreams", "dontOpenSoftwareUpdate", "useSKLProxyApp", "disableAllPersistence" ]
    }

    FileDialog {
        id: checklistDialog
        objectName: "customChecklistDialog"
        title: qsTr("Import a preflight checklist")
        selectExisting: true
        nameFilters: [ qsTr("Preflight checklists (*.preflightCheckList)"), qsTr("All files (*)") ]
        folder: shortcuts.home
        onAccepted: {
            if (page._customChecklist) {
                page._customChecklist.importPreflightCheckList(fileUrl)
            }
        }
    }

    FileDialog {
        id: folderDialog
        title: qsTr("Choose the save folder")
        selectFolder: true
        onAccepted: {
            var path = decodeURIComponent(folder.toString().replace(/^file:\/\//, ""))
            page._app.savePath.value = path
        }
    }
}
