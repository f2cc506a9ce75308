import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Orvane 1.0
import Orvane.Controls 1.0
import Orvane.Palette 1.0
import Orvane.Vehicle 1.0
import Orvane.FactControls 1.0

import CustomQuickInterface 1.0

// The vehicle's cameras: the one in use (chosen here when there are several), photo or
// video, the shutter, the count of the photos kept on this station (named so: it is not the
// camera's), tracking on the video for a camera that tracks by itself, zoom (unless the camera
// settings switch its buttons off), storage, the settings the camera's definition offers in its
// present mode, and its laser behind a confirmation. Used by the fly view and by the
// "Camera" instrument page.
Rectangle {
    id: panel

    property var vehicle: null
    // The station's own recording joins a recording the camera runs, where media are kept
    // on the station: when this station becomes the pilot, and when the video decodes again
    // after it was lost. Set for one panel only (the fly view's), so that one recording starts.
    property bool addsStationRecordings: false

    readonly property var _manager: vehicle ? vehicle.dynamicCameras : null
    readonly property var _camera: _manager ? _manager.currentCameraInstance : null
    readonly property bool _videoMode: _camera !== null && _camera.cameraMode === OrvCameraControl.CAM_MODE_VIDEO
    // What the shutter takes: the camera's photo or video mode, and in any other mode the
    // last of the two (kept from one run to the next).
    readonly property bool _shutterVideo: _camera !== null && _camera.uiShutterMode === OrvCameraControl.CAM_MODE_VIDEO
    readonly property bool _recording: _camera !== null && _camera.videoStatus === OrvCameraControl.VIDEO_CAPTURE_STATUS_RUNNING
    readonly property bool _photoBusy: _camera !== null && (_camera.photoStatus === OrvCameraControl.PHOTO_CAPTURE_IN_PROGRESS
                                                            || _camera.photoStatus === OrvCameraControl.PHOTO_CAPTURE_INTERVAL_IN_PROGRESS)
    readonly property bool _timeLapseRunning: _camera !== null && (_camera.photoStatus === OrvCameraControl.PHOTO_CAPTURE_INTERVAL_IDLE
                                                                   || _camera.photoStatus === OrvCameraControl.PHOTO_CAPTURE_INTERVAL_IN_PROGRESS)
    readonly property bool _photoReady: _camera !== null && _camera.photoStatus === OrvCameraControl.PHOTO_CAPTURE_IDLE
    readonly property var _laser: _camera ? _camera.laser : null
    readonly property var _media: Orvane.mediaManager ? Orvane.mediaManager : null
    readonly property var _videoManager: Orvane.videoManager ? Orvane.videoManager : null
    readonly property var _videoSettings: Orvane.settingsManager ? Orvane.settingsManager.videoSettings : null
    readonly property bool _storeOnGcs: _videoSettings !== null && _videoSettings.storeOnGCS.rawValue === true
    readonly property int _photoCount: _media !== null ? _media.photoCount : 0
    // Five digits while photos are kept on the station, as a counter of its own.
    readonly property string _photoCountText: {
        var text = String(_photoCount)
        while (_storeOnGcs && text.length < 5) {
            text = "0" + text
        }
        return text
    }
    // The cameras in display order: the manager's stable order (priority, then model
    // name) where it keeps one, else the order in which they appeared.
    readonly property var _order: {
        if (!_manager) {
            return []
        }
        var count = _manager.cameras.count
        var stable = _manager.stableIdxList
        var order = []
        for (var i = 0; i < count; i++) {
            // While the camera list changes the stable order may still describe the
            // previous list: then the cameras keep their own order until it is sorted.
            order.push(stable !== undefined && stable.length === count ? stable[i] : i)
        }
        return order
    }
    readonly property var _orderedNames: {
        var names = []
        for (var row = 0; row < _order.length; row++) {
            var camera = _manager.cameras.get(_order[row])
            names.push(camera ? camera.modelName : "")
        }
        return names
    }

    // A storage the camera gives no name, by its kind, else by its place in the camera's list.
    function _storageKindName(type, place) {
        switch (type) {
        case OrvCameraStorageInfo.STORAGE_USB_STICK: return qsTr("USB stick")
        case OrvCameraStorageInfo.STORAGE_SD: return qsTr("SD card")
        case OrvCameraStorageInfo.STORAGE_MICROSD: return qsTr("microSD card")
        case OrvCameraStorageInfo.STORAGE_CF: return qsTr("CompactFlash card")
        case OrvCameraStorageInfo.STORAGE_CFE: return qsTr("CFexpress card")
        case OrvCameraStorageInfo.STORAGE_XQD: return qsTr("XQD card")
        case OrvCameraStorageInfo.STORAGE_HD: return qsTr("Hard disk")
        default: return qsTr("Storage %1").arg(place)
        }
    }

    function _shutterText() {
        if (_shutterVideo) {
            return _recording ? qsTr("Stop recording") : qsTr("Start recording")
        }
        return _timeLapseRunning ? qsTr("Stop time lapse") : qsTr("Take photo")
    }

    function _shutter() {
        if (_shutterVideo) {
            _camera.toggleVideo()
        } else if (_timeLapseRunning) {
            _camera.stopTakePhoto()
        } else {
            _camera.takePhoto()
        }
    }

    function _statusText() {
        if (!_camera) {
            return ""
        }
        if (_recording) {
            return qsTr("Recording %1").arg(_camera.recordTimeStr)
        }
        if (_photoBusy) {
            return qsTr("Taking photo")
        }
        if (_timeLapseRunning) {
            return qsTr("Time lapse")
        }
        return _photoReady ? qsTr("Ready") : qsTr("Waiting for the camera")
    }

    readonly property bool _tracksByItself: _camera !== null && _camera.hasTracking === true && _camera.hasTrackSystemMode !== true
    // The picture the tracking target is tapped on: decoded, and in the view as its main part.
    readonly property bool _videoShown: _videoManager !== null && _videoManager.decoding === true
    readonly property bool _videoIsMain: Orvane.corePlugin ? !Orvane.corePlugin.mainIsMap
                                                             || (_videoManager !== null && _videoManager.fullScreen === true) : false
    // Switched off, a track that runs is stopped first.
    function _setTracking(on) {
        if (!_camera) {
            return
        }
        if (!on && _camera.trackingEnabled) {
            _camera.stopTracking()
        }
        _camera.trackingEnabled = on
    }

    function _addStationRecording() {
        if (addsStationRecordings && _recording && _storeOnGcs && _media !== null && _videoManager !== null
                && _videoManager.decoding && !_videoManager.recording) {
            _media.startRecordingVideo()
        }
    }

    Connections {
        target: Orvane
        ignoreUnknownSignals: true
        function onIsPilotChanged(isPilot) {
            if (isPilot) {
                panel._addStationRecording()
            }
        }
    }

    // The video decodes again once it had decoded and was lost.
    readonly property bool _decoding: _videoManager !== null && _videoManager.decoding
    property bool _decodedBefore: false
    Component.onCompleted: _decodedBefore = _decoding
    on_DecodingChanged: {
        if (_decoding && _decodedBefore) {
            _addStationRecording()
        }
        _decodedBefore = _decodedBefore || _decoding
    }

    implicitWidth: content.implicitWidth + 24
    implicitHeight: content.implicitHeight + 24
    color: pal.window
    radius: 6
    border.color: pal.windowShade
    visible: _manager !== null

    OrvPalette { id: pal }

    ColumnLayout {
        id: content
        anchors.centerIn: parent
        spacing: 8

        RowLayout {
            Label {
                text: qsTr("Camera")
                font.bold: true
                color: pal.text
            }
            Label {
                objectName: "cameraName"
                visible: panel._camera !== null && (!panel._manager || panel._manager.cameras.count < 2)
                text: panel._camera ? panel._camera.modelName : ""
                color: pal.text
            }
            Button {
                objectName: "cameraSettings"
                text: qsTr("Settings")
                onClicked: settingsPopup.open()
            }
            ComboBox {
                objectName: "cameraChoice"
                visible: panel._manager !== null && panel._manager.cameras.count > 1
                model: panel._orderedNames
                currentIndex: panel._manager ? panel._order.indexOf(panel._manager.currentCamera) : -1
                implicitWidth: 180
                onActivated: panel._manager.currentCamera = panel._order[index]
            }
        }

        Label {
            objectName: "noCameraText"
            visible: panel._camera === null
            text: qsTr("No camera")
            color: pal.warningText
        }

        ColumnLayout {
            visible: panel._camera !== null
            spacing: 8

            RowLayout {
                visible: panel._camera !== null && panel._camera.hasModes
                ButtonGroup { id: modeGroup }
                Button {
                    objectName: "photoMode"
                    text: qsTr("Photo")
                    checkable: true
                    checked: !panel._videoMode
                    enabled: !panel._recording && !panel._timeLapseRunning
                    ButtonGroup.group: modeGroup
                    onClicked: panel._camera.setPhotoMode()
                }
                Button {
                    objectName: "videoMode"
                    text: qsTr("Video")
                    checkable: true
                    checked: panel._videoMode
                    enabled: !panel._recording && !panel._timeLapseRunning
                    ButtonGroup.group: modeGroup
                    onClicked: panel._camera.setVideoMode()
                }
            }

            RowLayout {
                Button {
                    objectName: "shutter"
                    text: panel._shutterText()
                    enabled: panel._camera !== null
                             && (panel._shutterVideo ? panel._camera.capturesVideo
                                                  : panel._camera.capturesPhotos && (panel._photoReady || panel._timeLapseRunning))
                    onClicked: panel._shutter()
                }
                Label {
                    objectName: "captureStatus"
                    text: panel._statusText()
                    color: panel._recording ? pal.warningText : pal.text
                }
            }

            // The station's own count, named as such: the camera's photos are not in it.
            RowLayout {
                objectName: "stationPhotos"
                visible: panel._media !== null
                Label {
                    objectName: "photoCountCaption"
                    text: qsTr("Photos on this station:")
                    color: pal.text
                }
                Label {
                    objectName: "photoCount"
                    text: panel._photoCountText
                    color: pal.text
                }
            }

            // The camera's own tracking, for a camera that tracks without a tracking mode (a
            // gimbal camera with one tracks through its mode buttons): switched on, the camera
            // takes its target from a tap on the video, or a rectangle dragged over it.
            RowLayout {
                objectName: "trackingControls"
                visible: panel._tracksByItself
                Button {
                    objectName: "trackingToggle"
                    text: qsTr("Track")
                    checkable: true
                    checked: panel._camera !== null && panel._camera.trackingEnabled
                    // The target is picked on the video: without a picture there is nothing
                    // to pick. A track switched on stays to be switched off.
                    enabled: panel._videoShown || checked
                    onClicked: panel._setTracking(!panel._camera.trackingEnabled)
                }
                Label {
                    objectName: "trackingState"
                    text: !panel._camera ? ""
                          : !panel._videoShown ? qsTr("Tracking needs the video: no picture is shown")
                          : !panel._camera.trackingEnabled ? ""
                          : panel._camera.trackingImageStatus ? qsTr("Tracking")
                          : !panel._videoIsMain ? qsTr("Show the video as the main view and tap the target")
                          : qsTr("Tap the target on the video")
                    color: pal.text
                }
            }

            RowLayout {
                objectName: "zoomControl"
                visible: panel._camera !== null && panel._camera.hasZoom && CustomQuickInterface.showZoomControl
                Label { text: qsTr("Zoom"); color: pal.text }
                Button {
                    objectName: "zoomOut"
                    text: "\u2212"
                    implicitWidth: 36
                    onClicked: panel._camera.stepZoom(-1)
                }
                Slider {
                    id: zoomSlider
                    objectName: "zoomSlider"
                    from: 0
                    to: 100
                    stepSize: 1
                    implicitWidth: 140
                    value: panel._camera ? panel._camera.zoomLevel : 0
                    onMoved: panel._camera.zoomLevel = value
                }
                Button {
                    objectName: "zoomIn"
                    text: "+"
                    implicitWidth: 36
                    onClicked: panel._camera.stepZoom(1)
                }
                Label {
                    objectName: "zoomValue"
                    text: panel._camera ? Math.round(panel._camera.zoomLevel) + "%" : ""
                    color: pal.text
                }
            }

            // The camera's storages with the space left on each, by the name the camera gives
            // them, or by their kind where it gives none.
            Repeater {
                model: panel._camera ? panel._camera.storages : null
                delegate: Label {
                    objectName: "storage" + index
                    readonly property string _name: object.name.trim() !== "" ? object.name : panel._storageKindName(object.type, index + 1)
                    text: object.status === OrvCameraStorageInfo.STORAGE_READY
                          ? qsTr("%1: %2 free").arg(_name).arg(object.storageFreeStr)
                          : qsTr("%1: not ready").arg(_name)
                    color: object.status === OrvCameraStorageInfo.STORAGE_READY ? pal.text : pal.warningText
                }
            }

            // The settings the definition offers in the present mode, their names in a column
            // as wide as the longest of them.
            GridLayout {
                id: settingsGrid
                objectName: "activeSettings"
                visible: panel._camera !== null && panel._camera.activeSettings.length > 0
                columns: 2
                columnSpacing: 12
                readonly property real nameWidth: {
                    var widest = 0
                    for (var i = 0; i < settingRows.count; i++) {
                        var row = settingRows.itemAt(i)
                        if (row && row.visible) {
                            widest = Math.max(widest, row.nameWidth)
                        }
                    }
                    return widest
                }
                Repeater {
                    id: settingRows
                    model: panel._camera ? panel._camera.activeSettings : []
                    delegate: RowLayout {
                        readonly property var fact: panel._camera ? panel._camera.getFact(modelData) : null
                        readonly property real nameWidth: settingName.implicitWidth
                        objectName: "setting_" + modelData
                        // A gimbal camera's neutral mode is chosen with the gimbal-mode buttons.
                        visible: !(modelData === "CAM_NEUTRAL" && panel._camera && panel._camera.cameraSystemModeFact)
                        Layout.columnSpan: 2
                        Label {
                            id: settingName
                            Layout.preferredWidth: settingsGrid.nameWidth
                            text: fact ? fact.shortDescription : modelData
                            color: pal.text
                        }
                        FactComboBox {
                            visible: fact !== null && fact.enumStrings.length > 0
                            fact: parent.fact && parent.fact.enumStrings.length > 0 ? parent.fact : null
                        }
                        Label {
                            visible: fact !== null && fact.enumStrings.length === 0
                            text: fact ? fact.valueString + (fact.units ? " " + fact.units : "") : ""
                            color: pal.text
                        }
                    }
                }
            }

            // The laser: fired only after the operator confirms the warning.
            RowLayout {
                visible: panel._laser !== null && panel._laser.visible
                Label { text: qsTr("Laser"); color: pal.text }
                // A round button: half highlight while the switch is in progress, full
                // highlight while firing. Only the pilot may use it, and only while armed.
                Button {
                    id: laserToggle
                    objectName: "laserToggle"
                    text: qsTr("Laser")
                    implicitWidth: Math.max(implicitContentWidth + leftPadding + rightPadding, implicitHeight)
                    enabled: panel._laser !== null && Orvane.isPilot !== false && panel._laser.armed
                    background: Rectangle {
                        radius: width / 2
                        color: panel._laser && panel._laser.inProgress ? Qt.rgba(pal.buttonHighlight.r, pal.buttonHighlight.g, pal.buttonHighlight.b, 0.5)
                             : panel._laser && panel._laser.firing ? pal.buttonHighlight
                             : Qt.rgba(pal.toolbarBackground.r, pal.toolbarBackground.g, pal.toolbarBackground.b, 0.7)
                        border.color: pal.buttonBorder
                    }
                    onClicked: {
                        if (!panel._laser.inProgress) {
                            panel._laser.toggle()
                        }
                    }
                }
                Label {
                    objectName: "laserState"
                    text: panel._laser ? panel._laser.stateText : ""
                    color: panel._laser && panel._laser.firing ? pal.warningText : pal.text
                }
                Label {
                    visible: panel._laser !== null && panel._laser.showLockState
                    text: panel._laser ? panel._laser.lockState : ""
                    color: pal.text
                }
                Label {
                    visible: panel._laser !== null && panel._laser.showWarnState
                    text: panel._laser ? panel._laser.warnState : ""
                    color: pal.warningText
                }
            }
        }
    }

    CameraSettingsPopup {
        id: settingsPopup
        vehicle: panel.vehicle
    }

    Popup {
        id: laserDialog
        objectName: "laserDialog"
        // In the middle of the window.
        anchors.centerIn: Overlay.overlay
        modal: true
        closePolicy: Popup.NoAutoClose
        visible: panel._laser !== null && panel._laser.showDialog
        padding: 16
        background: PopupBackground { border.color: pal.warningText; radius: 6 }

        ColumnLayout {
            spacing: 10
            Image {
                objectName: "laserWarningIcon"
                Layout.alignment: Qt.AlignHCenter
                source: "/images/laser-icon-warning.svg"
                sourceSize.width: 48
                sourceSize.height: 48
            }
            Label {
                text: panel._laser ? panel._laser.title : ""
                font.bold: true
                color: pal.warningText
            }
            Label {
                Layout.maximumWidth: 320
                wrapMode: Text.WordWrap
                text: panel._laser ? panel._laser.mainWarningText : ""
                color: pal.text
            }
            Label {
                text: panel._laser ? panel._laser.auxWarningText : ""
                color: pal.text
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                Button {
                    objectName: "laserCancel"
                    text: panel._laser ? panel._laser.cancelButtonText : ""
                    onClicked: panel._laser.cancel()
                }
                Button {
                    objectName: "laserAccept"
                    text: panel._laser ? panel._laser.acceptButtonText : ""
                    onClicked: panel._laser.confirm()
                }
            }
        }
    }
}
