import QtQuick 2.15

import Orvane 1.0

// While the active vehicle's gimbal camera is in a mode that takes its target from the
// video (tracking, point of interest), a tap on the picture gives it: in tracking the
// camera tracks the object under the tap (a detected object when the tap lies on one),
// for a point of interest the gimbal looks at the ground point the tap shows. Taps come
// only while the video is the main view and no AR marker is being placed, as the text
// that asks for the tap ("Tap screen to track") is shown.
MouseArea {
    id: area
    objectName: "cameraTargetTapArea"

    // The video is the main view.
    property bool videoIsMain: false

    // How far around the tapped point the tracker looks, as a part of the picture's width.
    readonly property real trackRadius: 0.05

    readonly property var _vehicle: Orvane.multiVehicleManager ? Orvane.multiVehicleManager.activeVehicle : null
    readonly property var _camera: _vehicle && _vehicle.dynamicCameras ? _vehicle.dynamicCameras.currentCameraInstance : null
    readonly property bool _placingMarker: typeof arMarkerController !== "undefined" && arMarkerController !== null
                                           && arMarkerController.affiliationType !== 0
    // The operator's mode takes its target from the video.
    readonly property bool _takesTarget: _camera !== null && _camera.hasSystemModes === true
                                         && _camera.userSystemModeIndex >= 0
                                         && _camera.requiresUserInput(_camera.userSystemModeIndex)

    enabled: videoIsMain && _takesTarget && !_placingMarker
    visible: enabled
    cursorShape: Qt.CrossCursor

    onClicked: {
        var point = Qt.point(mouse.x / width, mouse.y / height)
        if (_camera.trackingEnabled) {
            _camera.startTracking(point, trackRadius)
        } else if (_camera.GPOIEnabled) {
            _camera.startROIFromImage(point)
        }
    }
}
