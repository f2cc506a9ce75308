import QtQuick 2.15
import QtQuick.Controls 2.15

import Orvane 1.0

// The Flight Config tab: the vehicle's flight behaviour parameters, as the vehicle has them.
Flickable {
    id: page
    objectName: "flightConfigMenuPage"
    contentHeight: column.implicitHeight
    clip: true

    ParameterRows {
        id: column
        width: page.width
        heading: qsTr("Flight Config")
        names: [ "MPC_XY_VEL_MAX", "MPC_Z_VEL_MAX_UP", "MPC_Z_VEL_MAX_DN", "MIS_TAKEOFF_ALT", "MPC_LAND_SPEED", "FW_AIRSPD_TRIM", "FW_AIRSPD_MAX" ]
    }
}
