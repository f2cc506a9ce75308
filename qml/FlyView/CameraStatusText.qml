import QtQuick 2.15
import QtQuick.Controls 2.15

import Orvane 1.0

// What the active vehicle's gimbal camera waits for ("Tap screen to track", "Tap screen to
// place POI") or what holds it ("GIMBAL IS INITIALIZING"), shown over the video while the
// video is the main view and no AR marker is being placed.
Label {
    // The video is the main view.
    property bool videoIsMain: false

    readonly property var _vehicle: Orvane.multiVehicleManager ? Orvane.multiVehicleManager.activeVehicle : null
    readonly property var _camera: _vehicle && _vehicle.dynamicCameras ? _vehicle.dynamicCameras.currentCameraInstance : null

    readonly property bool _placingMarker: typeof arMarkerController !== "undefined" && arMarkerController !== null
                                           && arMarkerController.affiliationType !== 0

    text: _camera && _camera.cameraStatusText ? _camera.cameraStatusText : ""
    visible: videoIsMain && text !== "" && !_placingMarker
    padding: 6
    font.bold: true
    color: "white"
    background: Rectangle { color: "#99000000"; radius: 3 }
}
