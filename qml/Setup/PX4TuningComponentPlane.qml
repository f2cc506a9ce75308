import QtQuick 2.15

// Fixed-wing tuning: the rate and attitude controllers' gains and the speed and
// altitude controller's time constants.
ParameterSetupPage {
    objectName: "tuningPage"
    heading: qsTr("Tuning")
    description: qsTr("Tuning Setup is used to tune the flight controllers.") + " "
                 + qsTr("Change the gains in small steps and fly between changes.")
    sections: [
        { title: qsTr("Rate controller"), names: [ "FW_RR_P", "FW_RR_I", "FW_RR_FF", "FW_PR_P", "FW_PR_I", "FW_PR_FF",
                                                   "FW_YR_P", "FW_YR_I", "FW_YR_FF" ] },
        { title: qsTr("Attitude controller"), names: [ "FW_R_TC", "FW_P_TC" ] },
        { title: qsTr("Speed and altitude controller"), names: [ "FW_T_ALT_TC", "FW_T_TAS_TC", "FW_T_SPDWEIGHT" ] }
    ]
}
