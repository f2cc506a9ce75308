import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Dialogs 1.3 as Dialogs
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Palette 1.0

// Plays a telemetry log back as if the vehicle were connected: play and pause, speed,
// position and times, and the log to load.
Rectangle {
    id: statusBar
    objectName: "logReplayStatusBar"

    readonly property var _linkManager: Orvane.linkManager ? Orvane.linkManager : null
    readonly property var _activeVehicle: Orvane.multiVehicleManager ? Orvane.multiVehicleManager.activeVehicle : null
    readonly property var _settings: Orvane.settingsManager ? Orvane.settingsManager : null
    readonly property alias controller: controller
    readonly property var speedValues: [ 0.1, 0.25, 0.5, 1, 2, 5 ]
    // Moving the slider is the operator's, following the link is the controller's.
    property bool _following: false

    color: pal.window
    implicitHeight: row.implicitHeight + 8
    implicitWidth: row.implicitWidth + 8

    OrvPalette { id: pal }
    LogReplayLinkController { id: controller }

    Connections {
        target: controller
        function onPercentCompleteChanged(percent) {
            statusBar._following = true
            slider.value = percent
            statusBar._following = false
        }
    }

    function loadLog() {
        if (_activeVehicle) {
            noticeDialog.open()
            return
        }
        fileDialog.open()
        // The desktop's dialog is made by the first open and starts in the working
        // folder; it takes the folder only once it exists.
        fileDialog.folder = _logFolder()
    }

    function _logFolder() {
        return statusBar._settings && statusBar._settings.appSettings && statusBar._settings.appSettings.telemetrySavePath !== ""
                ? "file://" + statusBar._settings.appSettings.telemetrySavePath : fileDialog.shortcuts.home
    }

    Dialog {
        id: noticeDialog
        objectName: "logReplayNotice"
        title: qsTr("Log Replay")
        anchors.centerIn: parent
        modal: true
        standardButtons: Dialog.Ok
        Label { text: qsTr("You must close all connections prior to replaying a log.") }
    }

    Dialogs.FileDialog {
        id: fileDialog
        title: qsTr("Select Telemetery Log")
        selectExisting: true
        nameFilters: [ qsTr("Telemetry Logs (*.%1)").arg(statusBar._settings && statusBar._settings.appSettings
                                                       ? statusBar._settings.appSettings.telemetryFileExtension : "tlog"),
                       qsTr("All Files (*)") ]
        onAccepted: {
            if (statusBar._linkManager) {
                controller.link = statusBar._linkManager.startLogReplay(String(fileUrl).replace(/^file:\/\//, ""))
            }
        }
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 4

        Button {
            objectName: "replayPlayButton"
            text: controller.isPlaying ? qsTr("Pause") : qsTr("Play")
            enabled: controller.link !== null
            onClicked: controller.isPlaying = !controller.isPlaying
        }
        ComboBox {
            objectName: "replaySpeedCombo"
            model: [ "0.1", "0.25", "0.5", "1x", "2x", "5x" ]
            currentIndex: 3
            onActivated: controller.playbackSpeed = statusBar.speedValues[index]
        }
        Label { objectName: "replayPlayheadTime"; text: controller.playheadTime; color: pal.text }
        Slider {
            id: slider
            objectName: "replaySlider"
            Layout.fillWidth: true
            from: 0
            to: 100
            enabled: controller.link !== null
            onMoved: {
                if (!statusBar._following) {
                    controller.percentComplete = value
                }
            }
        }
        Label { objectName: "replayTotalTime"; text: controller.totalTime; color: pal.text }
        Button {
            objectName: "replayLoadButton"
            text: qsTr("Load Telemetry Log")
            visible: controller.link === null
            onClicked: statusBar.loadLog()
        }
        Button {
            objectName: "replayCloseButton"
            text: qsTr("Close")
            onClicked: {
                if (statusBar._activeVehicle) {
                    statusBar._activeVehicle.disconnectInactiveVehicle()
                }
                if (statusBar._settings && statusBar._settings.flyViewSettings) {
                    statusBar._settings.flyViewSettings.showLogReplayStatusBar.rawValue = false
                }
            }
        }
    }
}
