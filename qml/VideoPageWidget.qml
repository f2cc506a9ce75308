import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Palette 1.0

// Instrument page "Video Stream": the state of the live video (source, streaming,
// picture size, recording time), why there is no picture when the stream cannot be
// shown or no source is set up, and its start and stop.
Rectangle {
    id: page
    objectName: "videoStreamPage"

    readonly property var videoManager: Orvane.videoManager
    readonly property var videoSettings: Orvane.settingsManager ? Orvane.settingsManager.videoSettings : null
    readonly property bool streaming: videoManager ? videoManager.streaming : false
    readonly property bool decoding: videoManager ? videoManager.decoding : false
    readonly property bool fromCamera: videoManager ? videoManager.autoStreamConfigured : false
    // What a start can open: the vehicle's camera stream, or a source the settings set up.
    readonly property bool configured: fromCamera || (videoSettings ? videoSettings.streamConfigured : false)
    readonly property bool enabledInSettings: videoSettings ? videoSettings.streamEnabled.rawValue : false

    color: pal.window
    implicitWidth: 300
    implicitHeight: _content.implicitHeight + 16

    OrvPalette { id: pal }

    // The wrapped texts stand below the grid, as wide as the page: inside the grid
    // their height would feed back into the grid's own size.
    Column {
        id: _content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 8
        spacing: 6

        GridLayout {
            id: _layout
            width: parent.width
            columns: 2
            columnSpacing: 8

            Label { text: qsTr("Source"); color: pal.text }
            Label {
                objectName: "videoSourceValue"
                Layout.fillWidth: true
                elide: Text.ElideRight
                text: page.fromCamera ? qsTr("The vehicle's camera")
                                      : page.videoSettings ? page.videoSettings.videoSource.enumStringValue : ""
                color: pal.text
            }

            Label { text: qsTr("Stream"); color: pal.text }
            Label {
                objectName: "videoStateValue"
                text: page.decoding ? qsTr("Decoding") : (page.streaming ? qsTr("Connected") : qsTr("Not connected"))
                color: pal.text
            }

            Label { text: qsTr("Picture"); color: pal.text; visible: page.decoding }
            Label {
                objectName: "videoSizeValue"
                visible: page.decoding
                text: page.videoManager ? qsTr("%1 × %2").arg(page.videoManager.videoSize.width).arg(page.videoManager.videoSize.height) : ""
                color: pal.text
            }

            Label { text: qsTr("Recording"); color: pal.text; visible: page.videoManager ? page.videoManager.recording : false }
            Label {
                objectName: "videoRecordingValue"
                visible: page.videoManager ? page.videoManager.recording : false
                text: page.videoManager ? page.videoManager.recordTimeStr : ""
                color: pal.text
            }
        }

        Label {
            objectName: "videoProblemValue"
            width: parent.width
            visible: text !== "" && !page.decoding
            wrapMode: Text.WordWrap
            text: page.videoManager ? page.videoManager.streamProblem : ""
            color: pal.warningText
        }

        // Why a start would open nothing: said here rather than a button that does nothing.
        Label {
            objectName: "videoNotSetUpNotice"
            width: parent.width
            visible: !page.streaming && (!page.configured || !page.enabledInSettings)
            wrapMode: Text.WordWrap
            text: !page.enabledInSettings ? qsTr("The video stream is switched off in the video settings.")
                                          : qsTr("No video source is set up: choose the source and its address in Settings › General › Video.")
            color: pal.warningText
        }

        Button {
            objectName: "videoStartStopButton"
            enabled: page.videoManager !== null && (page.streaming || (page.configured && page.enabledInSettings))
            text: page.streaming ? qsTr("Stop video") : qsTr("Start video")
            onClicked: page.streaming ? page.videoManager.stopVideo(true) : page.videoManager.startVideo(true)
        }
    }
}
