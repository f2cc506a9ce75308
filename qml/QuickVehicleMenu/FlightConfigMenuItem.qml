import QtQuick 2.15
import QtQuick.Controls 2.15

import Orvane 1.0

// The Flight Config tab: the vehicle's flight behaviour parameters, those of the way it
// flies and as the vehicle has them.
Flickable {
    id: page
    objectName: "flightConfigMenuPage"
    readonly property var vehicle: Orvane.multiVehicleManager ? Orvane.multiVehicleManager.activeVehicle : null
    readonly property alias shownNames: column.names
    contentHeight: column.implicitHeight
    clip: true

    ParameterRows {
        id: column
        width: page.width
        heading: qsTr("Flight Config")
        // A multicopter's speeds on a multicopter, a fixed-wing's airspeeds on a fixed-wing
        // (PX4 carries both sets whatever it flies); a VTOL flies as both.
        names: {
            var multicopter = page.vehicle !== null && (page.vehicle.multiRotor || page.vehicle.vtol)
            var fixedWing = page.vehicle !== null && (page.vehicle.fixedWing || page.vehicle.vtol)
            var list = []
            if (multicopter) {
                list = list.concat([ "MPC_XY_VEL_MAX", "MPC_Z_VEL_MAX_UP", "MPC_Z_VEL_MAX_DN" ])
            }
            list.push("MIS_TAKEOFF_ALT")
            if (multicopter) {
                list.push("MPC_LAND_SPEED")
            }
            if (fixedWing) {
                list = list.concat([ "FW_AIRSPD_TRIM", "FW_AIRSPD_MAX" ])
            }
            return list
        }
    }
}
