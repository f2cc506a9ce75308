import QtQuick 2.15

// Multirotor tuning: the rate, attitude and position controllers' gains.
ParameterSetupPage {
    objectName: "tuningPage"
    heading: qsTr("Tuning")
    description: qsTr("Tuning Setup is used to tune the flight controllers.") + " "
                 + qsTr("Change the gains in small steps and fly between changes.")
    sections: [
        { title: qsTr("Rate controller"), names: [ "MC_ROLLRATE_P", "MC_ROLLRATE_I", "MC_ROLLRATE_D",
                                                   "MC_PITCHRATE_P", "MC_PITCHRATE_I", "MC_PITCHRATE_D",
                                                   "MC_YAWRATE_P", "MC_YAWRATE_I" ] },
        { title: qsTr("Attitude controller"), names: [ "MC_ROLL_P", "MC_PITCH_P", "MC_YAW_P" ] },
        { title: qsTr("Velocity and position controller"), names: [ "MPC_XY_VEL_P_ACC", "MPC_XY_VEL_I_ACC", "MPC_XY_P",
                                                                    "MPC_Z_VEL_P_ACC", "MPC_Z_VEL_I_ACC", "MPC_Z_P" ] }
    ]
}
