#pragma once

// The vehicle parameters the path predictors read, by their PX4 names. The firmware
// plugin fills a map from these names to values; the predictors look them up with
// the same texts (a missing name reads as 0).

#include <QString>
#include <QStringList>

namespace PathPredictorParameter {

extern const QString FW_AIRSPD_MAX;     // fixed wing: maximum airspeed, m/s
extern const QString FW_AIRSPD_MIN;     // fixed wing: minimum airspeed, m/s
extern const QString FW_AIRSPD_TRIM;    // fixed wing: cruise airspeed, m/s
extern const QString FW_L1_DAMPING;     // fixed wing: L1 damping
extern const QString FW_L1_PERIOD;      // fixed wing: L1 period, s (filled from NPFG_PERIOD)
extern const QString FW_L1_R_SLEW_MAX;  // fixed wing: roll setpoint slew limit, deg/s
extern const QString FW_R_LIM;          // fixed wing: roll limit, deg
extern const QString FW_T_CLMB_R_SP;    // fixed wing: climb rate, m/s
extern const QString FW_T_SINK_R_SP;    // fixed wing: sink rate, m/s
extern const QString MPC_XY_CRUISE;     // multicopter: cruise speed, m/s
extern const QString MPC_XY_P;          // multicopter: position gain, 1/s
extern const QString MPC_ACC_HOR_MAX;   // multicopter: horizontal acceleration limit, m/s^2
extern const QString MPC_XY_VEL_P_ACC;  // multicopter: velocity gain, 1/s
extern const QString MPC_Z_VEL_MAX_DN;  // multicopter: descent speed limit, m/s
extern const QString MPC_Z_VEL_MAX_UP;  // multicopter: climb speed limit, m/s
extern const QString NAV_ACC_RAD;       // acceptance radius, m
extern const QString NAV_FW_ALTL_RAD;   // fixed wing: altitude acceptance radius, m
extern const QString NAV_LOITER_RAD;    // fixed wing: loiter radius, m (sign: direction)
extern const QString VT_B_DEC_MSS;      // VTOL: back-transition deceleration, m/s^2
extern const QString VT_B_REV_DEL;      // VTOL: back-transition throttle delay, s
extern const QString MAV_TYPE;          // MAVLink airframe type (carried, not read)
extern const QString VT_F_TR_OL_TM;     // VTOL: open-loop front transition time, s
extern const QString DUV_FLT_TIME_MAX;  // maximum flight time, s

// All 23 names, in the order above.
const QStringList& names();

}
