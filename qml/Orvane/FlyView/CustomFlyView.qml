import QtQuick 2.15

import "qrc:/qml/OnlineServices" as OnlineServices

// Fly view overlay: the winch's status and, below it, its controls at the right edge,
// while the operator shows them and a vehicle is active.
Item {
    id: overlay

    property var vehicle: null
    readonly property var deliveryControl: (typeof onlineService !== "undefined" && onlineService)
                                           ? onlineService.deliveryControl : null

    Column {
        objectName: "winchPanels"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.rightMargin: 12
        spacing: 8
        visible: overlay.deliveryControl !== null && overlay.deliveryControl.showFlyView
                 && overlay.vehicle !== null && overlay.vehicle !== undefined

        OnlineServices.WinchStatusPanel {
            vehicle: overlay.vehicle
            width: Math.max(implicitWidth, controls.implicitWidth)
        }
        OnlineServices.WinchControlPanel {
            id: controls
            control: overlay.deliveryControl
        }
    }
}
