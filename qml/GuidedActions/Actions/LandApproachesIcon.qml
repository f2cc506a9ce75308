import QtQuick 2.15
import QtLocation 5.15
import QtPositioning 5.15

import Orvane.Palette 1.0
import GuidedActions 1.0

// A round button at the land approaches while they are not drawn; a click starts
// setting them up.
MapQuickItem {
    id: icon
    objectName: "landApproachesIcon"

    property var vehicle: null
    property bool mapIsMainView: true

    property var guidedActions: vehicle ? vehicle.guidedActions : null
    readonly property var _guided: guidedActions
    readonly property var _record: _guided && _guided.telemetry ? _guided.telemetry.landApproaches : null
    readonly property var _controller: _guided ? _guided.controller : null
    readonly property bool _rtlHeld: _controller !== null && _controller.action !== null && _controller.action.id === GuidedAction.Rtl
    readonly property bool enabled: mapIsMainView && _controller !== null && _controller.initFromMapItemEnabled

    visible: _record !== null && !_record.visible && !_rtlHeld && !(_controller && _controller.landApproaches)
    coordinate: _record ? _record.coordinate : QtPositioning.coordinate()
    anchorPoint.x: sourceItem.width / 2
    anchorPoint.y: sourceItem.height / 2
    z: 24

    OrvPalette { id: _palette }

    // The size of the map's round buttons; this one is drawn smaller.
    readonly property real defaultButtonSize: 28

    sourceItem: Rectangle {
        width: icon.defaultButtonSize * 0.75
        height: width
        radius: width / 2
        color: _palette.mapVehicleTelemetry
        opacity: 0.75
        border.color: "black"
        Image {
            objectName: "landApproachesIconImage"
            anchors.centerIn: parent
            width: parent.width * 0.7
            height: width
            sourceSize.width: width
            sourceSize.height: height
            source: "/images/EditSafeArea.svg"
        }
        MouseArea {
            anchors.fill: parent
            enabled: icon.enabled
            onClicked: icon._guided.initializeAction(GuidedAction.LandApproaches)
        }
    }
}
