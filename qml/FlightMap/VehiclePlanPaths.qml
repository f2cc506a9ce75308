import QtQuick 2.15
import QtLocation 5.15
import QtPositioning 5.15

import Orvane 1.0
import Orvane.Controllers 1.0

// The missions the connected vehicles hold, each drawn as its flight path and not
// editable. Every vehicle drawn has a plan controller of its own, bound to it for good,
// which takes the mission the vehicle holds. Declared inside a map.
MapItemView {
    id: paths
    objectName: "vehiclePlanPaths"

    /// A vehicle whose mission the map draws in another way and is left out here (none:
    /// every vehicle's is drawn).
    property var leftOut: null

    model: Orvane.multiVehicleManager ? Orvane.multiVehicleManager.vehicles : null
    delegate: MapPolyline {
        id: pathLine
        readonly property var pathVehicle: object
        objectName: "vehiclePlanPath_" + (pathVehicle ? pathVehicle.id : "")
        property PlanMasterController plan: PlanMasterController { }
        readonly property var _mission: plan.missionController
        visible: _wanted && _started && _mission !== null && _mission.containsItems
        path: visible ? _mission.waypointPath : []
        line.width: 2
        line.color: Qt.rgba(0.98, 0.66, 0.15, 0.7)
        // Bound to its vehicle once its path is to be drawn: the vehicle left out takes
        // the plan no second time while it stays left out.
        readonly property bool _wanted: pathVehicle !== null && pathVehicle !== undefined && pathVehicle !== paths.leftOut
        property bool _started: false
        function _start() {
            if (_wanted && !_started) {
                _started = true
                plan.startStaticActiveVehicle(pathVehicle)
            }
        }
        on_WantedChanged: _start()
        // A vehicle just connected may become the active one in the same turn.
        Component.onCompleted: Qt.callLater(_start)
    }
}
