/*
 * Defines the keys under which the simulation looks up its parameters, together with a list of
 * them all. A key has to match the entry in the parameter map letter for letter, because QMap
 * compares strings case-sensitively; a mismatch is not reported, and operator[] then yields 0.
 */
#include "PathPredictorParameters.h"

namespace PathPredictorParameter {

const QString FW_AIRSPD_MAX    = QStringLiteral("FW_AIRSPD_MAX");
const QString FW_AIRSPD_MIN    = QStringLiteral("FW_AIRSPD_MIN");
const QString FW_AIRSPD_TRIM   = QStringLiteral("FW_AIRSPD_TRIM");
const QString FW_L1_DAMPING    = QStringLiteral("FW_L1_DAMPING");
const QString FW_L1_PERIOD     = QStringLiteral("FW_L1_PERIOD");
const QString FW_L1_R_SLEW_MAX = QStringLiteral("FW_L1_R_SLEW_MAX");
const QString FW_R_LIM         = QStringLiteral("FW_R_LIM");
const QString FW_T_CLMB_R_SP   = QStringLiteral("FW_T_CLMB_R_SP");
const QString FW_T_SINK_R_SP   = QStringLiteral("FW_T_SINK_R_SP");
const QString MPC_XY_CRUISE    = QStringLiteral("MPC_XY_CRUISE");
const QString MPC_XY_P         = QStringLiteral("MPC_XY_P");
const QString MPC_ACC_HOR_MAX  = QStringLiteral("MPC_ACC_HOR_MAX");
const QString MPC_XY_VEL_P_ACC = QStringLiteral("MPC_XY_VEL_P_ACC");
const QString MPC_Z_VEL_MAX_DN = QStringLiteral("MPC_Z_VEL_MAX_DN");
const QString MPC_Z_VEL_MAX_UP = QStringLiteral("MPC_Z_VEL_MAX_UP");
const QString NAV_ACC_RAD      = QStringLiteral("NAV_ACC_RAD");
const QString NAV_FW_ALTL_RAD  = QStringLiteral("NAV_FW_ALTL_RAD");
const QString NAV_LOITER_RAD   = QStringLiteral("NAV_LOITER_RAD");
const QString VT_B_DEC_MSS     = QStringLiteral("VT_B_DEC_MSS");
const QString VT_B_REV_DEL     = QStringLiteral("VT_B_REV_DEL");
const QString MAV_TYPE         = QStringLiteral("MAV_TYPE");
const QString VT_F_TR_OL_TM    = QStringLiteral("VT_F_TR_OL_TM");
const QString DUV_FLT_TIME_MAX = QStringLiteral("DUV_FLT_TIME_MAX");

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference. It repeats the constants by hand: one added above has to be entered here as well.
// Static initialisers in other files must not call this, since the constants may still be empty
// then.
const QStringList& names()
{
    static const QStringList list = {
        FW_AIRSPD_MAX, FW_AIRSPD_MIN, FW_AIRSPD_TRIM, FW_L1_DAMPING, FW_L1_PERIOD,
        FW_L1_R_SLEW_MAX, FW_R_LIM, FW_T_CLMB_R_SP, FW_T_SINK_R_SP, MPC_XY_CRUISE,
        MPC_XY_P, MPC_ACC_HOR_MAX, MPC_XY_VEL_P_ACC, MPC_Z_VEL_MAX_DN, MPC_Z_VEL_MAX_UP,
        NAV_ACC_RAD, NAV_FW_ALTL_RAD, NAV_LOITER_RAD, VT_B_DEC_MSS, VT_B_REV_DEL,
        MAV_TYPE, VT_F_TR_OL_TM, DUV_FLT_TIME_MAX,
    };
    return list;
}

}
