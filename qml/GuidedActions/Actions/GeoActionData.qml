import QtQuick 2.15
import QtLocation 5.15
import QtPositioning 5.15

import Orvane.Palette 1.0
import GuidedActions 1.0

// Base of the guided actions' map views: a label at the view's coordinate, clickable
// while a new action may be started from the map item.
MapItemGroup {
    id: view

    // The vehicle the view belongs to, and the fly view's state the views read.
    property var vehicle: null
    property var activeVehicle: null
    property bool mapIsMainView: true
    // The map the view is drawn on (for clicks that need a map point).
    property var flightMap: null
    property real mapBearing: 0
    // The record adapter drawn (a data view) or the action adapter (an editing view).
    property var adapter: null
    property string text: "GeoAction"
    property var coordinate: adapter && adapter.coordinate !== undefined && adapter.coordinate.isValid !== undefined
                             ? adapter.coordinate : QtPositioning.coordinate()
    property real labelScale: 1.0
    property bool labelVisible: true
    property bool editing: false
    // Whether the view's parts react to clicks: from the record, or set by an editing view.
    property bool interactive: adapter !== null && adapter !== undefined && adapter.interactive === true
    property color color: editing ? _palette.mapEditingLabel : _palette.mapVehicleTelemetry

    // The guided actions of the view's vehicle and of the active vehicle.
    property var guidedActions: vehicle ? vehicle.guidedActions : null
    property var activeGuidedActions: activeVehicle ? activeVehicle.guidedActions : null
    readonly property var _activeGuided: activeGuidedActions
    readonly property var _activeController: _activeGuided ? _activeGuided.controller : null
    readonly property int _activeFollowState: _activeGuided && _activeGuided.copilot && _activeGuided.copilot.followController
                                              ? _activeGuided.copilot.followController.state : 0
    readonly property bool labelClickable: mapIsMainView && _activeController !== null && _activeController.initFromMapItemEnabled
                                           && _activeFollowState !== FollowController.Enabled
                                           && interactive

    signal clicked()

    visible: adapter !== null && adapter !== undefined

    OrvPalette { id: _palette }

    MapQuickItem {
        id: _label
        objectName: "actionLabel"
        coordinate: view.coordinate
        visible: view.labelVisible && view.coordinate && view.coordinate.isValid
        anchorPoint.x: sourceItem.width / 2
        anchorPoint.y: sourceItem.height / 2
        z: 26
        sourceItem: Rectangle {
            width: Math.max(26, _labelText.implicitWidth + 10) * view.labelScale
            height: 26 * view.labelScale
            radius: height / 2
            color: view.color
            border.color: "black"
            border.width: 1
            Text {
                id: _labelText
                anchors.centerIn: parent
                text: view.text
                font.bold: true
                font.pixelSize: 13 * view.labelScale
                color: "black"
            }
            MouseArea {
                objectName: "actionLabelArea"
                anchors.fill: parent
                enabled: view.labelClickable
                visible: enabled
                onClicked: view.clicked()
            }
        }
    }
}
