import QtQuick 2.15
import QtQuick.Controls 2.15

import Orvane 1.0

// Over the video, what the active vehicle's current camera tracks and detects: the objects
// its detector reports in the present frame (a box each, with its object number), and
// while the camera reports tracking, the tracked rectangle or point. Positions are parts
// of the picture's width and height, as the camera gives them.
Item {
    id: overlay
    objectName: "cameraTrackingOverlay"

    // The picture under the overlay is shown.
    property bool pictureShown: true

    readonly property var _vehicle: Orvane.multiVehicleManager ? Orvane.multiVehicleManager.activeVehicle : null
    readonly property var _camera: _vehicle && _vehicle.dynamicCameras ? _vehicle.dynamicCameras.currentCameraInstance : null
    // What the camera reports it tracks, while this station has its tracking on (a track
    // the station stopped is no longer drawn).
    readonly property bool tracking: _camera !== null && _camera.trackingEnabled === true && _camera.trackingImageStatus === true
    readonly property rect trackedRect: _camera !== null && _camera.trackingImageRect ? _camera.trackingImageRect : Qt.rect(0, 0, 0, 0)
    // A point track is reported as a rectangle without size.
    readonly property bool trackedPoint: trackedRect.width <= 0 && trackedRect.height <= 0

    visible: pictureShown && _camera !== null && _camera.hasTracking === true

    // The detector's objects; box corners in ten-thousandths of the picture.
    Repeater {
        model: overlay._camera ? overlay._camera.trackerDetections : null
        delegate: Rectangle {
            objectName: "trackerDetection" + index
            readonly property int objectId: object.object_id
            x: object.bbox_top_left_x / 10000 * overlay.width
            y: object.bbox_top_left_y / 10000 * overlay.height
            width: Math.max(0, object.bbox_bot_right_x - object.bbox_top_left_x) / 10000 * overlay.width
            height: Math.max(0, object.bbox_bot_right_y - object.bbox_top_left_y) / 10000 * overlay.height
            color: "transparent"
            border.color: "#f9a825"
            border.width: 2
            Label {
                anchors.left: parent.left
                anchors.bottom: parent.top
                text: parent.objectId
                color: "#f9a825"
                font.bold: true
            }
        }
    }

    Rectangle {
        objectName: "trackedRectangle"
        visible: overlay.tracking && !overlay.trackedPoint
        x: overlay.trackedRect.x * overlay.width
        y: overlay.trackedRect.y * overlay.height
        width: overlay.trackedRect.width * overlay.width
        height: overlay.trackedRect.height * overlay.height
        color: "transparent"
        border.color: "#00e676"
        border.width: 3
    }

    // A point track: a cross on the point.
    Item {
        objectName: "trackedPoint"
        visible: overlay.tracking && overlay.trackedPoint
        x: overlay.trackedRect.x * overlay.width - width / 2
        y: overlay.trackedRect.y * overlay.height - height / 2
        width: 28
        height: 28
        Rectangle { anchors.centerIn: parent; width: parent.width; height: 3; color: "#00e676" }
        Rectangle { anchors.centerIn: parent; width: 3; height: parent.height; color: "#00e676" }
    }
}
