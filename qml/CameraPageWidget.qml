import QtQuick 2.15

import Orvane 1.0
import "qrc:/qml/FlyView"

// Instrument page "Camera": the active vehicle's cameras, as the fly view's camera panel
// shows them.
FlyViewCameraPanel {
    objectName: "cameraPage"
    vehicle: Orvane.multiVehicleManager ? Orvane.multiVehicleManager.activeVehicle : null
    // The page stays in its list when the vehicle has no camera manager yet.
    visible: true
    radius: 0
    border.width: 0
}
