import QtQuick 2.15

// VTOL tuning: the hover gains of the multirotor part and the fixed-wing rate gains.
ParameterSetupPage {
    objectName: "tuningPage"
    heading: qsTr("Tuning")
    description: qsTr("Tuning Setup is used to tune the flight controllers.") + " "
                 + qsTr("Change the gains in small steps and fly between changes.")
    sections: [
        { title: qsTr("Hover: rate controller"), names: [ "MC_ROLLRATE_P", "MC_ROLLRATE_I", "MC_ROLLRATE_D",
                                                          "MC_PITCHRATE_P", "MC_PITCHRATE_I", "MC_PITCHRATE_D",
                                                          "MC_YAWRATE_P", "MC_YAWRATE_I" ] },
        { title: qsTr("Hover: attitude controller"), names: [ "MC_ROLL_P", "MC_PITCH_P", "MC_YAW_P" ] },
        { title: qsTr("Forward flight: rate controller"), names: [ "FW_RR_P", "FW_RR_I", "FW_PR_P", "FW_PR_I", "FW_YR_P", "FW_YR_I" ] },
        { title: qsTr("Transition"), names: [ "VT_F_TRANS_DUR", "VT_B_TRANS_DUR", "VT_ARSP_TRANS" ] }
    ]
}
