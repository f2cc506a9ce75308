import QtQuick 2.15

import Orvane 1.0

// While the active vehicle's camera takes its target from the video, a tap on the picture
// gives it: a gimbal camera in a mode that waits for a tap (tracking, point of interest),
// or a camera that tracks without such a mode once the operator switched its tracking on.
// In tracking the camera tracks the object under the tap (a detected object when the tap
// lies on one); a camera that tracks rectangles also takes a rectangle dragged over the
// picture. For a point of interest the gimbal looks at the ground point the tap shows.
// Taps come only while the video is the main view and no AR marker is being placed, as
// the text that asks for the tap ("Tap screen to track") is shown.
MouseArea {
    id: area
    objectName: "cameraTargetTapArea"

    // The video is the main view.
    property bool videoIsMain: false

    // How far around the tapped point the tracker looks, as a part of the picture's width.
    readonly property real trackRadius: 0.05
    // A press that moves less than this many pixels is a tap.
    readonly property real dragThreshold: 8

    readonly property var _vehicle: Orvane.multiVehicleManager ? Orvane.multiVehicleManager.activeVehicle : null
    readonly property var _camera: _vehicle && _vehicle.dynamicCameras ? _vehicle.dynamicCameras.currentCameraInstance : null
    readonly property bool _placingMarker: typeof arMarkerController !== "undefined" && arMarkerController !== null
                                           && arMarkerController.affiliationType !== 0
    // The operator's mode takes its target from the video.
    readonly property bool _modeTakesTarget: _camera !== null && _camera.hasSystemModes === true
                                             && _camera.userSystemModeIndex >= 0
                                             && _camera.requiresUserInput(_camera.userSystemModeIndex)
    // A camera that tracks without a tracking mode of its own, its tracking switched on.
    readonly property bool _tracksByItself: _camera !== null && _camera.hasTracking === true
                                            && _camera.hasTrackSystemMode !== true && _camera.trackingEnabled === true
    // Tracking rectangles: the camera's tracking status has the rectangle bit.
    readonly property bool _takesRectangles: _camera !== null && _camera.trackingEnabled === true
                                             && (_camera.trackingStatus & 4) !== 0

    // The rectangle being dragged, in pixels of the area.
    property point _pressedAt: Qt.point(0, 0)
    property rect band: Qt.rect(0, 0, 0, 0)
    property bool dragging: false

    enabled: videoIsMain && (_modeTakesTarget || _tracksByItself) && !_placingMarker
    visible: enabled
    cursorShape: Qt.CrossCursor
    onEnabledChanged: dragging = false

    function _clamp(value) { return Math.max(0, Math.min(1, value)) }

    onPressed: {
        _pressedAt = Qt.point(mouse.x, mouse.y)
        band = Qt.rect(mouse.x, mouse.y, 0, 0)
        dragging = false
    }
    onPositionChanged: {
        if (!_takesRectangles) {
            return
        }
        const x = Math.max(0, Math.min(width, mouse.x))
        const y = Math.max(0, Math.min(height, mouse.y))
        if (!dragging && Math.abs(x - _pressedAt.x) < dragThreshold && Math.abs(y - _pressedAt.y) < dragThreshold) {
            return
        }
        dragging = true
        band = Qt.rect(Math.min(x, _pressedAt.x), Math.min(y, _pressedAt.y), Math.abs(x - _pressedAt.x), Math.abs(y - _pressedAt.y))
    }
    onCanceled: dragging = false
    onReleased: {
        if (!_camera) {
            dragging = false
            return
        }
        if (dragging) {
            dragging = false
            if (band.width >= dragThreshold && band.height >= dragThreshold) {
                _camera.startTracking(Qt.rect(_clamp(band.x / width), _clamp(band.y / height),
                                              _clamp((band.x + band.width) / width) - _clamp(band.x / width),
                                              _clamp((band.y + band.height) / height) - _clamp(band.y / height)))
            }
            return
        }
        var point = Qt.point(mouse.x / width, mouse.y / height)
        if (_camera.trackingEnabled) {
            _camera.startTracking(point, trackRadius)
        } else if (_camera.GPOIEnabled) {
            _camera.startROIFromImage(point)
        }
    }

    // The rectangle being dragged.
    Rectangle {
        objectName: "cameraTrackingBand"
        visible: area.dragging
        x: area.band.x
        y: area.band.y
        width: area.band.width
        height: area.band.height
        color: "transparent"
        border.color: "white"
        border.width: 2
    }
}
