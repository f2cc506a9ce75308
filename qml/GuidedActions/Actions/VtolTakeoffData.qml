import QtQuick 2.15
import QtLocation 5.15
import QtPositioning 5.15

// A VTOL take-off: its loiter orbit and the line from where the vehicle starts to the
// point of the circle that faces it.
OrbitData {
    id: view
    objectName: "vtolTakeoffData"
    adapter: guidedActions && guidedActions.telemetry ? guidedActions.telemetry.vtolTakeoff : null

    property var vehicleCoordinate: adapter && adapter.vehicleCoordinate ? adapter.vehicleCoordinate : QtPositioning.coordinate()
    property bool lineVisible: true

    MapPolyline {
        objectName: "vtolTakeoffLine"
        visible: view.lineVisible && view._drawn && view.vehicleCoordinate.isValid
        line.width: 2
        line.color: view.patternColor
        z: 19
        path: visible ? [view.vehicleCoordinate,
                         view.centre.atDistanceAndAzimuth(view.radius, view.centre.azimuthTo(view.vehicleCoordinate))] : []
    }
}
