import QtQuick 2.15

// How a multirotor flies: its speed and acceleration limits, how it answers the
// sticks, and its take-off and landing speeds.
ParameterSetupPage {
    objectName: "flightBehaviorPage"
    heading: qsTr("Flight Behavior")
    description: qsTr("Flight Behavior is used to configure flight characteristics.")
    sections: [
        { title: qsTr("Speed and acceleration limits"), names: [ "MPC_XY_VEL_MAX", "MPC_Z_VEL_MAX_UP", "MPC_Z_VEL_MAX_DN",
                                                                 "MPC_ACC_HOR", "MPC_TILTMAX_AIR", "MPC_JERK_AUTO" ] },
        { title: qsTr("Stick response"), names: [ "MPC_MAN_TILT_MAX", "MPC_MAN_Y_MAX", "MPC_XY_MAN_EXPO", "MPC_Z_MAN_EXPO",
                                                  "MPC_YAW_EXPO" ] },
        { title: qsTr("Take-off and landing"), names: [ "MPC_TKO_SPEED", "MPC_LAND_SPEED", "MPC_LAND_ALT1", "MPC_LAND_ALT2" ] }
    ]
}
