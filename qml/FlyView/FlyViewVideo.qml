import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15

import Orvane 1.0
import Orvane.Palette 1.0

// The live video of the fly view: the EO picture (and the IR picture when the
// vehicle has a thermal stream), small in a corner while the map is the main
// view, or filling the view; recording (with its time shown), full screen and
// the swap of main and small view on its own buttons. The picture can be moved to a window
// of its own ("eoVideoPopup" and "irVideoPopup" then take the video).
Item {
    id: videoArea
    objectName: "flyViewVideo"

    readonly property var videoManager: Orvane.videoManager
    readonly property var corePlugin: Orvane.corePlugin
    readonly property bool hasVideo: videoManager ? videoManager.hasVideo : false
    readonly property bool decoding: videoManager ? videoManager.decoding : false
    readonly property bool recording: videoManager ? videoManager.recording : false
    readonly property bool mainIsMap: corePlugin ? corePlugin.mainIsMap : true
    readonly property bool fullScreen: videoManager ? videoManager.fullScreen : false
    readonly property bool isMain: !mainIsMap || fullScreen
    /// The room the small video takes at the bottom of the view (none while it is the main view).
    readonly property real cornerHeight: isMain ? 0 : frame.height + 12
    /// Where the small video ends at the right (the left edge while it is the main view).
    readonly property real cornerRight: isMain ? 0 : frame.x + frame.width
    readonly property real aspectRatio: videoManager && videoManager.aspectRatio > 0 ? videoManager.aspectRatio : 16 / 9
    // Under OpenGL GStreamer's item draws the picture; under the other scene graphs
    // (the software one) an item of the program's own paints the decoded frames.
    readonly property bool openGL: GraphicsInfo.api === GraphicsInfo.OpenGL
    readonly property bool canDetach: videoManager !== null && videoManager !== undefined
    property bool detached: false

    function detach() {
        if (!canDetach || detached) {
            return
        }
        detached = true
        videoWindow.show()
        videoManager.updateVideoSinkWidget(true)
    }

    // Map and video change places (the small view becomes the main one).
    function swapMainView() {
        if (corePlugin) {
            corePlugin.mainIsMap = !corePlugin.mainIsMap
        }
    }

    // The active joystick's "Toggle Map/Video" button swaps them while the swap is offered.
    Connections {
        target: typeof joystickManager !== "undefined" && joystickManager ? joystickManager.activeJoystick : null
        ignoreUnknownSignals: true
        function onToggleMapVideo() {
            if (swapButton.visible) {
                videoArea.swapMainView()
            }
        }
    }

    function attach() {
        if (!detached) {
            return
        }
        detached = false
        if (videoManager) {
            videoManager.updateVideoSinkWidget(false)
        }
        videoWindow.hide()
    }

    visible: hasVideo

    // The picture items come from the QML modules the program registers when it
    // starts the video library: GStreamer's OpenGL item, or the program's own.
    function _makeVideoItem(parentItem, name) {
        var item = openGL ? "import org.freedesktop.gstreamer.GLVideoItem 1.0; GstGLVideoItem"
                          : "import Orvane.VideoManager 1.0; OrvSoftwareVideoItem"
        return Qt.createQmlObject("import QtQuick 2.15; " + item
                                  + " { objectName: \"" + name + "\"; anchors.fill: parent }",
                                  parentItem, "FlyViewVideoItem")
    }

    property bool _videoItemsMade: false
    function _makeVideoItems() {
        if (_videoItemsMade || !videoManager || videoManager.videoLibraryReady === false) {
            return
        }
        _videoItemsMade = true
        _makeVideoItem(eoHolder, "eoVideo")
        _makeVideoItem(irHolder, "irVideo")
        _makeVideoItem(eoPopupHolder, "eoVideoPopup")
        _makeVideoItem(irPopupHolder, "irVideoPopup")
    }

    // The video library may still be starting when the view is made.
    Component.onCompleted: _makeVideoItems()

    // A station photo: the video manager announces the still it wants and the picture
    // shown (here, or in the video's own window) is grabbed into it by the media manager.
    function _grabStill() {
        var media = Orvane.mediaManager
        var holder = detached ? eoPopupHolder : eoHolder
        if (media && decoding && holder.children.length > 0) {
            media.takePhoto(holder.children[0])
        }
    }

    Connections {
        target: videoArea.videoManager ? videoArea.videoManager : null
        ignoreUnknownSignals: true
        function onImageFileChanged() { videoArea._grabStill() }
        function onVideoLibraryReadyChanged() { videoArea._makeVideoItems() }
    }

    OrvPalette { id: pal }

    Rectangle {
        id: frame
        objectName: "videoFrame"
        color: "black"
        border.color: videoArea.isMain ? "transparent" : pal.text
        border.width: videoArea.isMain ? 0 : 1
        x: videoArea.isMain ? 0 : 12
        y: videoArea.isMain ? 0 : videoArea.height - height - 12
        // Small, at least as wide as its buttons' row at the font's size.
        width: videoArea.isMain ? videoArea.width : Math.max(Math.min(360, videoArea.width / 3), cornerButtons.implicitWidth + 12)
        height: videoArea.isMain ? videoArea.height : width / videoArea.aspectRatio

        Item {
            id: eoHolder
            anchors.fill: parent
            anchors.margins: frame.border.width
            // Its last picture would stay while the video plays in its own window.
            visible: !videoArea.detached
        }
        // Beside the holder, not in it: the holder's first child is the video picture that a
        // station photo grabs.
        ArMarkerVideoOverlay { anchors.fill: eoHolder; visible: eoHolder.visible }
        // What the camera detects and tracks, and its target, tapped or dragged on the picture.
        CameraTrackingOverlay { anchors.fill: eoHolder; pictureShown: eoHolder.visible }
        CameraTargetTapArea { anchors.fill: eoHolder; videoIsMain: videoArea.isMain && eoHolder.visible }

        Item {
            id: irHolder
            visible: videoArea.videoManager ? videoArea.videoManager.hasThermal : false
            width: parent.width / 3
            height: width / (videoArea.videoManager && videoArea.videoManager.thermalAspectRatio > 0
                             ? videoArea.videoManager.thermalAspectRatio : 1)
            anchors.right: parent.right
            anchors.top: parent.top
        }

        Label {
            objectName: "noVideoNotice"
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width - 16)
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            visible: !videoArea.decoding || videoArea.detached
            readonly property string problem: videoArea.videoManager ? videoArea.videoManager.streamProblem : ""
            text: videoArea.detached ? qsTr("Video in its own window")
                                     : problem !== "" ? qsTr("No picture: %1").arg(problem)
                                     : videoArea.videoManager && videoArea.videoManager.streaming
                                       ? qsTr("Waiting for video") : qsTr("No video")
            color: "white"
        }

        // What the gimbal camera waits for ("Tap screen to track"), over the main video.
        CameraStatusText {
            objectName: "cameraStatusText"
            videoIsMain: videoArea.isMain
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: parent.top
            anchors.topMargin: 48
        }

        ThermalSpotPanel {
            anchors.top: parent.top
            anchors.right: irHolder.visible ? irHolder.left : parent.right
            anchors.margins: 8
            adapter: videoArea.videoManager ? videoArea.videoManager.customVideoReceiverUiAdapter : null
        }

        // On a dark backing: readable over a bright picture too.
        Rectangle {
            visible: videoArea.recording
            anchors.verticalCenter: recordButton.verticalCenter
            anchors.left: recordButton.right
            anchors.leftMargin: 6
            width: recordingIndicator.implicitWidth + 8
            height: recordingIndicator.implicitHeight + 4
            radius: 3
            color: "#99000000"
            Row {
                id: recordingIndicator
                objectName: "recordingIndicator"
                visible: videoArea.recording
                anchors.centerIn: parent
                spacing: 6
                Rectangle { width: 12; height: 12; radius: 6; color: "red"; anchors.verticalCenter: parent.verticalCenter }
                Label {
                    objectName: "recordingTime"
                    text: videoArea.videoManager ? videoArea.videoManager.recordTimeStr : ""
                    color: "white"
                }
            }
        }

        // Records the video (with its telemetry subtitles) into the video folder;
        // pressed again, the recording stops. At the top: the window's messages
        // show along its bottom.
        RoundButton {
            id: recordButton
            objectName: "recordButton"
            anchors.left: parent.left
            anchors.top: parent.top
            anchors.margins: 6
            width: 36
            height: 36
            enabled: videoArea.recording || (videoArea.videoManager ? videoArea.videoManager.streaming : false)
            ToolTip {
                visible: recordButton.hovered
                delay: 500
                text: videoArea.recording ? qsTr("Stop recording") : qsTr("Record")
            }
            onClicked: if (Orvane.mediaManager) Orvane.mediaManager.toggleRecordingVideo()
            contentItem: Item {
                Rectangle {
                    anchors.centerIn: parent
                    width: 14
                    height: 14
                    radius: videoArea.recording ? 2 : 7
                    color: parent.parent.enabled ? "red" : "gray"
                }
            }
        }

        Row {
            id: cornerButtons
            anchors.bottom: parent.bottom
            anchors.right: parent.right
            anchors.margins: 6
            spacing: 4

            Button {
                id: swapButton
                objectName: "swapViewButton"
                visible: !videoArea.fullScreen
                text: videoArea.isMain ? qsTr("Map") : qsTr("Video")
                onClicked: videoArea.swapMainView()
            }
            Button {
                objectName: "detachButton"
                visible: videoArea.canDetach && !videoArea.detached
                text: qsTr("Own window")
                onClicked: videoArea.detach()
            }
            Button {
                objectName: "fullScreenButton"
                text: videoArea.fullScreen ? qsTr("Exit full screen") : qsTr("Full screen")
                onClicked: if (videoArea.videoManager) videoArea.videoManager.fullScreen = !videoArea.fullScreen
            }
        }
    }

    // The detached video: its own window, which gives the picture back when closed.
    Window {
        id: videoWindow
        objectName: "videoPopupWindow"
        title: qsTr("Video")
        width: 960
        height: 540
        color: "black"
        visible: false
        onClosing: videoArea.attach()
        // Keyboard flight and the tracker keys work while this window has the focus too.
        onVisibleChanged: {
            var keyboard = Orvane.keyboardInputManager
            if (keyboard) {
                keyboard.setupEventFilter(visible, videoWindow)
            }
        }

        Item {
            id: eoPopupHolder
            anchors.fill: parent
        }
        Item {
            id: irPopupHolder
            visible: irHolder.visible
            width: parent.width / 3
            height: width / (videoArea.videoManager && videoArea.videoManager.thermalAspectRatio > 0
                             ? videoArea.videoManager.thermalAspectRatio : 1)
            anchors.right: parent.right
            anchors.top: parent.top
        }
    }
}
