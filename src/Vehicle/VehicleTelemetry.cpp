// The vehicle's telemetry handlers: messages of its own system turned into facts,
// properties and signals.

#include "Vehicle.h"

#include "MissionItem.h"
#include "MissionManager.h"
#include "GPS/OrvPositionManager.h"
#include "OrvAppServices.h"
#include "OrvToolbox.h"

#include <QtMath>
#include <QMetaObject>

#include <cmath>
#include <cstring>
#include <limits>

#include "FirmwarePlugin.h"
#include "MultiVehicleManager.h"
#include "MAVLinkProtocol.h"
#include "Orv.h"
#include "Math/OrvGeo.h"
#include "VehicleHost.h"
#include "TerrainQuery.h"
#include "VehicleSensors.h"
#include "VehicleRadio.h"
#include "QmlObjectListModel.h"

namespace {

// The mark for "not available" in these facts. Arithmetic carries it along, so a value derived
// from a missing input is missing too without a check of its own.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kRadToDeg = 57.29577951308232;
constexpr float kRadToDegF = 57.29578f;

// A height sent in millimetres as a 32-bit integer, in metres. The integer's ends stand for
// "unknown": the extreme the protocol reserves for it, and the other one, which a sender's
// NaN becomes when it is converted to an integer. Neither is a height (they lie 2147 km
// from the ground).
double millimetresToMetres(int32_t millimetres)
{
    // Tested before the division, which would turn the marker into a believable number. An
    // ordinary value such as 125500 gives 125.5 m.
    if (millimetres == std::numeric_limits<int32_t>::max() || millimetres == std::numeric_limits<int32_t>::min()) {
        return kNaN;
    }
    return millimetres / 1000.0;
}

// Angles in radians; the callers convert them to degrees when they write the facts.
struct EulerAngles {
    float roll;
    float pitch;
    float yaw;
};

// Builds the rotation matrix terms of the quaternion (w first) and reads the angles from them. It
// does not normalise, so the caller has to pass a quaternion of length 1.
EulerAngles eulerFromQuaternion(double w, double x, double y, double z)
{
    const double r11 = w * w + x * x - y * y - z * z;
    const double r12 = 2.0 * (x * y - w * z);
    const double r13 = 2.0 * (w * y + x * z);
    const double r21 = 2.0 * (x * y + w * z);
    const double r22 = w * w - x * x + y * y - z * z;
    const double r23 = 2.0 * (y * z - w * x);
    const double r31 = 2.0 * (x * z - w * y);
    const double r32 = 2.0 * (y * z + w * x);
    const double r33 = w * w - x * x - y * y + z * z;

    EulerAngles angles;
    angles.pitch = std::asin(static_cast<float>(-r31));
    const float halfPi = 1.5707964f;
    // Within 0.001 rad, about 0.06 degrees, of straight up or down, roll and yaw turn about the
    // same axis and cannot be told apart. Roll is then set to 0 and yaw takes the whole turn; the
    // ordinary formulas would feed atan2 with values close to 0 and make both angles jump.
    if (std::fabs(angles.pitch - halfPi) < 0.001f || std::fabs(angles.pitch + halfPi) < 0.001f) {
        angles.roll = 0.0f;
        angles.yaw = std::atan2(static_cast<float>(r23 - r12), static_cast<float>(r13 + r22));
    } else {
        angles.roll = std::atan2(static_cast<float>(r32), static_cast<float>(r33));
        angles.yaw = std::atan2(static_cast<float>(r21), static_cast<float>(r11));
    }
    return angles;
}

struct Quaternion {
    double w, x, y, z;
};

// The Hamilton product. The order of the arguments matters: the result applied to a vector turns
// it by b first and then by a.
Quaternion multiply(const Quaternion& a, const Quaternion& b)
{
    return {
        a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z,
        a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
        a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
        a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
    };
}

} // namespace

// Announces only a real change, so _handleGpsRaw can call it for every message.
void Vehicle::setActiveGps(VehicleGPSFactGroup* gps)
{
    if (gps != _activeGps) {
        _activeGps = gps;
        emit activeGpsChanged();
    }
}

// Sends a message to its handler by id. True says only that the id belongs here, as several
// handlers drop messages after looking at the sender or at their own state; false tells the caller
// that nothing was done with it.
bool Vehicle::_dispatchTelemetry(const mavlink_message_t& message)
{
    switch (message.msgid) {
    case MAVLINK_MSG_ID_SYS_STATUS:             _handleSysStatus(message); break;
    // Both receivers share one handler; the flag picks the message layout and the fact group.
    case MAVLINK_MSG_ID_GPS_RAW_INT:            _handleGpsRaw(message, false); break;
    case MAVLINK_MSG_ID_GPS2_RAW:               _handleGpsRaw(message, true); break;
    case MAVLINK_MSG_ID_SCALED_PRESSURE:        _handleScaledPressure(message, 1); break;
    case MAVLINK_MSG_ID_SCALED_PRESSURE2:       _handleScaledPressure(message, 2); break;
    case MAVLINK_MSG_ID_SCALED_PRESSURE3:       _handleScaledPressure(message, 3); break;
    case MAVLINK_MSG_ID_ATTITUDE:               _handleAttitude(message); break;
    case MAVLINK_MSG_ID_ATTITUDE_QUATERNION:    _handleAttitudeQuaternion(message); break;
    case MAVLINK_MSG_ID_ATTITUDE_TARGET:        _handleAttitudeTarget(message); break;
    case MAVLINK_MSG_ID_GLOBAL_POSITION_INT:    _handleGlobalPositionInt(message); break;
    case MAVLINK_MSG_ID_ALTITUDE:               _handleAltitude(message); break;
    case MAVLINK_MSG_ID_HOME_POSITION:          _handleHomePosition(message); break;
    case MAVLINK_MSG_ID_GLOBAL_POSITION:        _handleAgpRawInt(message); break;
    case MAVLINK_MSG_ID_ESTIMATOR_STATUS:       _handleEstimatorStatus(message); break;
    case MAVLINK_MSG_ID_VFR_HUD:                _handleVfrHud(message); break;
    case MAVLINK_MSG_ID_NAV_CONTROLLER_OUTPUT:  _handleNavControllerOutput(message); break;
    case MAVLINK_MSG_ID_BATTERY_STATUS:         _handleBatteryStatus(message); break;
    case MAVLINK_MSG_ID_BATTERY_INFO:           _handleBatteryInfo(message); break;
    case MAVLINK_MSG_ID_RC_CHANNELS:            _handleRCChannels(message); break;
    case MAVLINK_MSG_ID_RC_CHANNELS_RAW:        _handleRCChannelsRaw(message); break;
    case MAVLINK_MSG_ID_VIBRATION:              _handleVibration(message); break;
    case MAVLINK_MSG_ID_WIND_COV:               _handleWindCov(message); break;
    case MAVLINK_MSG_ID_DISTANCE_SENSOR:        _handleDistanceSensor(message); break;
    case MAVLINK_MSG_ID_CELLULAR_STATUS:        _handleCellularStatus(message); break;
    case MAVLINK_MSG_ID_TIME_ESTIMATE_TO_TARGET: _handleTimeEstimateToTarget(message); break;
    case MAVLINK_MSG_ID_EXTENDED_SYS_STATE:     _handleExtendedSysState(message); break;
    case MAVLINK_MSG_ID_FLIGHT_INFORMATION:     _handleFlightInformation(message); break;
    case MAVLINK_MSG_ID_RAW_RPM:                _handleRawRpm(message); break;
    case MAVLINK_MSG_ID_RADIO_STATUS:           _handleRadioStatus(message); break;
    case MAVLINK_MSG_ID_MESSAGE_INTERVAL:       _handleMessageInterval(message); break;
    default:
        return false;
    }
    return true;
}

// ---- attitude ----

void Vehicle::_handleAttitude(const mavlink_message_t& message)
{
    // ATTITUDE and ATTITUDE_QUATERNION lead to the same facts. While the quaternion flag is set
    // this one steps aside, so the two sources do not alternate. Other components' attitudes, such
    // as a gimbal's, are not the vehicle's.
    if (_receivingAttitudeQuaternion || message.compid != MAV_COMP_ID_AUTOPILOT1) {
        return;
    }
    mavlink_attitude_t attitude;
    mavlink_msg_attitude_decode(&message, &attitude);

    if (MultiVehicleManager* manager = vehicleManagerInstance()) {
        // An integer division, so 30999 ms is stored as 30 s. _isGracePeriodOver compares this
        // value with its own limit.
        const double bootSeconds = attitude.time_boot_ms / 1000;
        // A clock that went backwards, for example from 120 s stored to 3 s now, marks a reset.
        // The comparison has to come before the new time is stored, or the two would be equal.
        if (manager->storedBootTime() > bootSeconds) {
            manager->setBootTimeResetStatus(true);
        }
        manager->setStoredBootTime(bootSeconds);
    }

    _handleAttitudeAngles(attitude.roll, attitude.pitch, attitude.yaw);
}

// Common end of both attitude messages: takes radians and writes degrees, at most about ten times
// a second.
void Vehicle::_handleAttitudeAngles(float roll, float pitch, float yaw)
{
    // Angles that arrive within 100 ms of the last accepted ones are dropped, not kept for later.
    // The timer is not valid before its first start, so the first angles pass.
    if (_attitudeThrottle.isValid() && _attitudeThrottle.elapsed() < 100) {
        return;
    }
    _attitudeThrottle.start();

    roll = Orv::limitAngleToPMPIf(roll);
    pitch = Orv::limitAngleToPMPIf(pitch);
    yaw = Orv::limitAngleToPMPIf(yaw);

    _rollFact.setRawValue(static_cast<double>(roll) * kRadToDeg);
    _pitchFact.setRawValue(static_cast<double>(pitch) * kRadToDeg);
    double heading = static_cast<double>(yaw) * kRadToDeg;
    // Turns the signed yaw into a compass heading: -90 becomes 270. The fraction is then cut off
    // rather than rounded, so 359.7 reads 359 and not 360.
    if (heading < 0) {
        heading += 360;
    }
    _headingFact.setRawValue(std::trunc(heading));
}

void Vehicle::_handleAttitudeQuaternion(const mavlink_message_t& message)
{
    // Makes _handleAttitude leave the angles to this message. The timer is restarted with each
    // one, so it can run out only after the quaternions have stopped.
    _receivingAttitudeQuaternion = true;
    _receivingAttitudeQuaternionTimer.start();

    mavlink_attitude_quaternion_t attitude;
    mavlink_msg_attitude_quaternion_decode(&message, &attitude);

    // The message's q1 to q4 are w, x, y, z, the order the helpers above expect.
    Quaternion q { attitude.q1, attitude.q2, attitude.q3, attitude.q4 };
    double rates[3] = { attitude.rollspeed, attitude.pitchspeed, attitude.yawspeed };

    const Quaternion offset { attitude.repr_offset_q[0], attitude.repr_offset_q[1], attitude.repr_offset_q[2], attitude.repr_offset_q[3] };
    const double offsetNorm = std::sqrt(offset.w * offset.w + offset.x * offset.x + offset.y * offset.y + offset.z * offset.z);
    // A sender that uses no offset leaves it all zero, with a length of 0, while a real rotation
    // has a length near 1; 0.5 separates them. The test also keeps the divisions by the length
    // below away from 0, and an offset with NaN in it fails it too.
    if (offsetNorm >= 0.5) {
        q = multiply(q, offset);
        // v' = r v r^-1 for a unit r.
        const Quaternion inverse { offset.w / (offsetNorm * offsetNorm), -offset.x / (offsetNorm * offsetNorm),
                                   -offset.y / (offsetNorm * offsetNorm), -offset.z / (offsetNorm * offsetNorm) };
        // The rates form a vector, so they are written as a quaternion with w = 0 to be turned by
        // the same product.
        const Quaternion v { 0, rates[0], rates[1], rates[2] };
        // Angles and rates have to be turned by the same offset, or the rates would describe axes
        // other than those of the displayed attitude.
        const Quaternion rotated = multiply(multiply(offset, v), inverse);
        rates[0] = rotated.x;
        rates[1] = rotated.y;
        rates[2] = rotated.z;
    }

    const EulerAngles angles = eulerFromQuaternion(q.w, q.x, q.y, q.z);
    _handleAttitudeAngles(angles.roll, angles.pitch, angles.yaw);

    // Written for every message: the 100 ms limit sits in _handleAttitudeAngles and holds back the
    // angles alone.
    _rollRateFact.setRawValue(static_cast<float>(rates[0]) * kRadToDegF);
    _pitchRateFact.setRawValue(static_cast<float>(rates[1]) * kRadToDegF);
    _yawRateFact.setRawValue(static_cast<float>(rates[2]) * kRadToDegF);
}

// The commanded attitude goes to the setpoint group without a rate limit. Its yaw stays between
// -180 and 180 degrees and is not turned into a 0 to 360 heading as the measured one is.
void Vehicle::_handleAttitudeTarget(const mavlink_message_t& message)
{
    mavlink_attitude_target_t target;
    mavlink_msg_attitude_target_decode(&message, &target);
    const EulerAngles angles = eulerFromQuaternion(target.q[0], target.q[1], target.q[2], target.q[3]);
    auto* setpoint = &_setpointFactGroup;
    setpoint->roll()->setRawValue(angles.roll * kRadToDegF);
    setpoint->pitch()->setRawValue(angles.pitch * kRadToDegF);
    setpoint->yaw()->setRawValue(angles.yaw * kRadToDegF);
    setpoint->rollRate()->setRawValue(target.body_roll_rate * kRadToDegF);
    setpoint->pitchRate()->setRawValue(target.body_pitch_rate * kRadToDegF);
    setpoint->yawRate()->setRawValue(target.body_yaw_rate * kRadToDegF);
}

// ---- position and altitude ----

void Vehicle::_handleGlobalPositionInt(const mavlink_message_t& message)
{
    mavlink_global_position_int_t position;
    mavlink_msg_global_position_int_decode(&message, &position);

    // While ALTITUDE messages arrive, _handleAltitude owns both altitude facts; writing them here
    // as well would make them jump between two sources.
    if (!_altitudeMessageAvailable) {
        _altitudeRelativeFact.setRawValue(millimetresToMetres(position.relative_alt));
        _altitudeAMSLFact.setRawValue(millimetresToMetres(position.alt));
    }

    // Latitude and longitude both exactly 0 stand for "no position". The altitudes above are
    // already taken, as they can be good without one.
    if (position.lat == 0 && position.lon == 0) {
        return;
    }
    const QGeoCoordinate coordinate(position.lat / 1.0e7, position.lon / 1.0e7, millimetresToMetres(position.alt));
    // Once a valid position has set the flag, this block is not entered again.
    if (!_isGpsGlobalOriginSet) {
        _isGpsGlobalOriginSet = coordinate.isValid();
        emit isGpsGlobalOriginSetChanged();
    }
    _setVehicleCoordinate(coordinate);
}

// Takes the positions of GLOBAL_POSITION_INT and HIGH_LATENCY2. The new position is stored at
// once, but its signal is limited: the first after a pause goes out directly, later ones are
// merged into one signal per update period.
void Vehicle::_setVehicleCoordinate(const QGeoCoordinate& coordinate)
{
    // The comparison includes the altitude, so a pure climb is a new position. A repeated position
    // is dropped before the arrival time is touched and so does not end a quiet spell.
    if (coordinate == _coordinate) {
        return;
    }
    // Without GPS fusion the estimate drifts on the ground: while landing the last
    // position is kept.
    if (_gpsCtrlFact && !_externalSensorEstimateFused && _gpsCtrlFact->rawValue().toInt() == 0
        && (_landing || flightMode() == landFlightMode())) {
        qCDebug(VehicleLog) << "_setVehicleCoordinate" << "locking vehicle position";
        // The lock needs the _gpsCtrlFact parameter to exist and to be 0, and no external estimate
        // to be fused; in all other cases positions are taken during landing as well.
        return;
    }
    const bool wasValid = _coordinate.isValid();
    _coordinate = coordinate;
    _coordinateFromOwnSender = _positionFromOwnSender;
    // Quiet: no position for a whole period before this one.
    const qint64 now = _monotonicMsecs();
    // A negative arrival time means there was no position yet. With a period of 1000 ms, positions
    // at 0, 300 and 600 ms give one signal at once for the first, and the other two wait as one
    // pending signal. A position at 1700 ms is quiet again.
    const bool quiet = _coordinateArrivalMsecs < 0 || now - _coordinateArrivalMsecs >= updateIntervalMSecs();
    _coordinateArrivalMsecs = now;
    // A change of validity does not wait for the period, so listeners learn at once that the
    // position was gained or lost.
    if (wasValid != _coordinate.isValid() || quiet) {
        _emitCoordinateChanged();
    } else {
        // Just a flag, not a queue: when the signal goes out it carries the newest _coordinate,
        // and the ones in between are skipped.
        _coordinateSignalPending = true;
        // With the manual clock this timer takes the place of _updateAllValues. A running timer is
        // left alone, since restarting it for each position would push the signal back as long as
        // positions keep coming.
        if (SteadyClock::isManual() && !_coordinateSignalTimer.isActive()) {
            _coordinateSignalTimer.start(updateIntervalMSecs());
        }
    }
    // Sent after coordinateChanged. The terrain timer set up in _initTelemetry starts and stops on
    // this signal.
    if (wasValid != _coordinate.isValid()) {
        emit vehicleCoordinateValidChanged();
    }
}

void Vehicle::_emitCoordinateChanged()
{
    // Cleared before the signal: if a listener causes a new position to be stored, its pending
    // mark survives and that position is still announced.
    _coordinateSignalPending = false;
    emit coordinateChanged(_coordinate);
}

// Sends the merged position along with the periodic update of the facts.
void Vehicle::_updateAllValues()
{
    FactGroup::_updateAllValues();
    // While the steady clock is driven the position signal is paced on it alone.
    if (_coordinateSignalPending && !SteadyClock::isManual()) {
        _emitCoordinateChanged();
    }
}

void Vehicle::_handleAltitude(const mavlink_message_t& message)
{
    // Hands the altitude facts over from _handleGlobalPositionInt. The timer is restarted with
    // each message. The values are already floats in metres and need no conversion.
    _altitudeMessageAvailable = true;
    _altitudeMessageTimer.start();

    mavlink_altitude_t altitude;
    mavlink_msg_altitude_decode(&message, &altitude);
    _altitudeRelativeFact.setRawValue(altitude.altitude_relative);
    _altitudeAMSLFact.setRawValue(altitude.altitude_amsl);
}

void Vehicle::_handleHomePosition(const mavlink_message_t& message)
{
    mavlink_home_position_t home;
    mavlink_msg_home_position_decode(&message, &home);
    _setHomePosition(QGeoCoordinate(home.latitude / 1.0e7, home.longitude / 1.0e7, millimetresToMetres(home.altitude)));
}

// A known home that moves by less than 2 m along the ground and less than 0.1 m in height is kept,
// so small corrections cause no signals. A move of 1.5 m with 0.05 m of height is ignored; the
// same move with 0.3 m is taken. An unknown (NaN) altitude fails the comparison, so such a home is
// taken every time.
void Vehicle::_setHomePosition(const QGeoCoordinate& homeCoord)
{
    if (_homePosition.isValid() && homeCoord.isValid()
        && std::fabs(homeCoord.altitude() - _homePosition.altitude()) < 0.1
        && homeCoord.distanceTo(_homePosition) < 2.0) {
        return;
    }
    _homePosition = homeCoord;
    // Both fields are set before the first signal, because _updateDistanceHeadingToHome runs from
    // homePositionChanged and reads this flag.
    _homePositionValid = homeCoord.isValid();
    emit homePositionChanged(_homePosition);
    emit homePositionValidChanged(_homePositionValid);
}

void Vehicle::_handleAgpRawInt(const mavlink_message_t& message)
{
    // These raw positions serve only a display option, so without it they are not even decoded.
    if (!_visualiseFusionRawPositions) {
        return;
    }
    mavlink_global_position_t position;
    mavlink_msg_global_position_decode(&message, &position);
    const QGeoCoordinate coordinate(position.lat / 1.0e7, position.lon / 1.0e7, position.alt / 1000.0);
    if (coordinate != _rawAgpCoord) {
        _rawAgpCoord = coordinate;
        emit rawAgpCoordChanged(_rawAgpCoord);
    }
}

void Vehicle::_handleEstimatorStatus(const mavlink_message_t& message)
{
    mavlink_estimator_status_t status;
    mavlink_msg_estimator_status_decode(&message, &status);

    // NaN differs from every number, itself included, so while the accuracy is unknown each
    // message announces it.
    if (status.pos_horiz_accuracy != _horizontalAccuracy || std::isnan(status.pos_horiz_accuracy)) {
        _horizontalAccuracy = status.pos_horiz_accuracy;
        emit horizontalAccuracyChanged();
    }
    const bool velocityValid = status.flags & ESTIMATOR_VELOCITY_HORIZ;
    if (velocityValid != _horizontalVelocityValid) {
        _horizontalVelocityValid = velocityValid;
        emit horizontalVelocityValidChanged();
    }
    _absoluteHorizontalPosition = status.flags & ESTIMATOR_POS_HORIZ_ABS;
    _absoluteVerticalPosition = status.flags & ESTIMATOR_POS_VERT_ABS;
    const bool externalFused = status.flags & 512;
    if (externalFused != _externalSensorEstimateFused) {
        // _setVehicleCoordinate reads this flag: a fused external estimate keeps the position from
        // being locked during landing.
        _externalSensorEstimateFused = externalFused;
        emit externalSensorEstimateFusedChanged();
    }
}

// ---- speeds ----

void Vehicle::_handleVfrHud(const mavlink_message_t& message)
{
    mavlink_vfr_hud_t hud;
    mavlink_msg_vfr_hud_decode(&message, &hud);
    // Airspeeds up to 2 m/s either way are treated as sensor noise and read 0, as does NaN: 1.8
    // gives 0, 2.5 stays 2.5. _handleNavControllerOutput depends on this 0 to see that there is no
    // usable airspeed.
    _airSpeedFact.setRawValue(std::isnan(hud.airspeed) || std::fabs(hud.airspeed) <= 2.0f ? 0.0 : hud.airspeed);
    _groundSpeedFact.setRawValue(std::isnan(hud.groundspeed) ? 0.0 : hud.groundspeed);
    _climbRateFact.setRawValue(std::isnan(hud.climb) ? 0.0 : hud.climb);
    _throttlePctFact.setRawValue(hud.throttle);
}

void Vehicle::_handleNavControllerOutput(const mavlink_message_t& message)
{
    mavlink_nav_controller_output_t output;
    mavlink_msg_nav_controller_output_decode(&message, &output);
    double airSpeed = _airSpeedFact.rawValue().toDouble();
    // Without a usable airspeed 15 m/s is assumed as the base. An error of 2 m/s then gives a
    // setpoint of 13.
    if (std::fabs(airSpeed) <= 1e-12) {
        airSpeed = 15.0;
    }
    // The message carries only the error, so the setpoint is worked out from the last airspeed
    // that _handleVfrHud stored.
    _airSpeedSetpointFact.setRawValue(airSpeed - output.aspd_error);
}

// ---- GPS ----

void Vehicle::_handleGpsRaw(const mavlink_message_t& message, bool secondGps)
{
    VehicleGPSFactGroup* group = secondGps ? _gps2FactGroup : _gps1FactGroup;
    if (!group) {
        qCCritical(VehicleLog) << (secondGps ? "_gps2FactGroup nullptr" : "_gps1FactGroup nullptr");
        return;
    }

    // The two messages have different structs with the same fields. Copying them to locals lets
    // one body below serve both, so the conversions cannot drift apart.
    uint64_t timeUsec;
    uint8_t fixType, satellites;
    int32_t lat, lon, alt;
    uint16_t eph, epv, cog;
    uint32_t hAcc, vAcc;
    if (secondGps) {
        mavlink_gps2_raw_t gps;
        mavlink_msg_gps2_raw_decode(&message, &gps);
        timeUsec = gps.time_usec; fixType = gps.fix_type; satellites = gps.satellites_visible;
        lat = gps.lat; lon = gps.lon; alt = gps.alt; eph = gps.eph; epv = gps.epv; cog = gps.cog;
        hAcc = gps.h_acc; vAcc = gps.v_acc;
    } else {
        mavlink_gps_raw_int_t gps;
        mavlink_msg_gps_raw_int_decode(&message, &gps);
        timeUsec = gps.time_usec; fixType = gps.fix_type; satellites = gps.satellites_visible;
        lat = gps.lat; lon = gps.lon; alt = gps.alt; eph = gps.eph; epv = gps.epv; cog = gps.cog;
        hAcc = gps.h_acc; vAcc = gps.v_acc;
    }

    group->setInUse(true);
    // Below a 2D fix the receiver's numbers are no position. An empty coordinate is stored
    // instead, and the choice of the active GPS below builds on that.
    group->setGpsRawCoordinate(fixType < GPS_FIX_TYPE_2D_FIX ? QGeoCoordinate()
                                                             : QGeoCoordinate(lat / 1.0e7, lon / 1.0e7, alt / 1000.0));
    // The grid reference is computed only when that unit is selected; it reads the coordinate just
    // stored, so it has to come after it.
    if (vehicleHost()->coordinateUnits() == 1) {
        group->mgrs()->setRawValue(convertGeoToMGRS(group->rawGpsCoord()));
    }
    group->setTimestamp(timeUsec);
    // 255 is the protocol's "unknown" and is shown as 0 satellites, not as 255.
    group->count()->setRawValue(satellites == 255 ? 0 : satellites);
    // The largest 16-bit value means "unknown" for these three fields. Otherwise they are in
    // hundredths: 120 gives 1.2.
    group->hdop()->setRawValue(eph == UINT16_MAX ? kNaN : eph / 100.0);
    group->vdop()->setRawValue(epv == UINT16_MAX ? kNaN : epv / 100.0);
    group->courseOverGround()->setRawValue(cog == UINT16_MAX ? kNaN : cog / 100.0);
    group->lock()->setRawValue(fixType);
    group->hacc()->setRawValue(hAcc / 1000.0);
    group->vacc()->setRawValue(vAcc / 1000.0);
    group->updateTimer();

    // The first GPS takes over whenever its coordinate is valid; the second does so only while the
    // first one's is not. With neither valid the active GPS stays as it was.
    if (!secondGps) {
        if (_gps1FactGroup->rawGpsCoordValid()) {
            setActiveGps(_gps1FactGroup);
        }
    } else if (_gps1FactGroup && !_gps1FactGroup->rawGpsCoordValid() && _gps2FactGroup->rawGpsCoordValid()) {
        setActiveGps(_gps2FactGroup);
    }
}

// ---- batteries ----

void Vehicle::_handleSysStatus(const mavlink_message_t& message)
{
    // Companion components may send SYS_STATUS too. Their battery and sensor bits would overwrite
    // the autopilot's, so they are left out.
    if (message.compid != MAV_COMP_ID_AUTOPILOT1) {
        return;
    }
    mavlink_sys_status_t status;
    mavlink_msg_sys_status_decode(&message, &status);

    // Only the autopilot's status says whether its avoidance is healthy: a companion's
    // SYS_STATUS (which reports none) does not turn it red.
    _objectAvoidance->updateSysStatus(&status);

    const bool currentMeasured = _batteryCurrentMeasured(status.current_battery);
    _batterySummaryFactGroup.current()->setRawValue(currentMeasured ? status.current_battery / 100.0f : kNaN);
    if (status.voltage_battery == UINT16_MAX) {
        _batterySummaryFactGroup.voltage()->setRawValue(kNaN);
    } else {
        _batterySummaryFactGroup.voltage()->setRawValue(status.voltage_battery / 1000.0);
    }
    // A power only from a measured current and voltage; the last one does not stay.
    if (currentMeasured && status.voltage_battery != UINT16_MAX) {
        // Hundredths of an ampere times millivolts is 100000 times the power in watts: 1000 (10 A)
        // by 12000 (12 V) gives 12000000, which is 120 W.
        const float product = static_cast<float>(status.current_battery) * static_cast<float>(status.voltage_battery);
        _batterySummaryFactGroup.instantPower()->setRawValue(product / 100000.0f);
    } else {
        _batterySummaryFactGroup.instantPower()->setRawValue(kNaN);
    }
    _batterySummaryFactGroup.percentRemaining()->setRawValue(status.battery_remaining);
    // -1 means the charge is not known, so neither it nor 0 is announced.
    if (status.battery_remaining > 0) {
        _lowBatteryAnnounce(status.battery_remaining);
    }

    // Bit 31 says that the sender fills in the extended words. Without it they are passed as 0,
    // whatever the message holds there.
    if (status.onboard_control_sensors_present & (1u << 31)) {
        _sensors->updateSensors(status.onboard_control_sensors_present, status.onboard_control_sensors_enabled,
                                status.onboard_control_sensors_health, status.onboard_control_sensors_present_extended,
                                status.onboard_control_sensors_enabled_extended, status.onboard_control_sensors_health_extended);
    } else {
        _sensors->updateSensors(status.onboard_control_sensors_present, status.onboard_control_sensors_enabled,
                                status.onboard_control_sensors_health, 0, 0, 0);
    }

    // Only a vehicle that reports its motor outputs tells its armed state by them; the
    // heartbeat tells it otherwise (both at once would toggle it with every message).
    if (_firmwareType == MAV_AUTOPILOT_ARDUPILOTMEGA && _apmArmingNotRequired()
        && _sensors->testPresent(MAV_SYS_STATUS_SENSOR_MOTOR_OUTPUTS)) {
        // Comes after updateSensors, so the tests ask about the bits of this message and not of
        // the one before.
        _updateArmed(_sensors->testEnabled(MAV_SYS_STATUS_SENSOR_MOTOR_OUTPUTS));
    }
}

void Vehicle::_handleBatteryStatus(const mavlink_message_t& message)
{
    mavlink_battery_status_t battery;
    mavlink_msg_battery_status_decode(&message, &battery);

    // The ids stay sorted, and a battery's place among them picks its fact group. If id 3 is heard
    // first it uses group 0; once id 1 appears, id 1 takes group 0 and id 3 moves to group 1.
    // _handleBatteryInfo looks batteries up in the same way.
    if (!_batteryIds.contains(battery.id)) {
        _batteryIds.append(battery.id);
        std::sort(_batteryIds.begin(), _batteryIds.end());
    }
    const int index = _batteryIds.indexOf(battery.id);
    // There are more ids than fact groups. The battery's values are dropped, but its id stays in
    // the list and keeps its place in the order.
    if (index >= _batteries.count()) {
        return;
    }
    VehicleBatteryFactGroup* group = _batteries[index];

    double voltage = kNaN;
    // Sums the cells, in millivolts, up to the first unused one: four cells of 3900 give 15.6 V.
    // If even the first is unknown the sum stays NaN and does not read as 0 V. An unused extension
    // cell sent as 0 adds nothing.
    if (battery.voltages[0] != UINT16_MAX) {
        voltage = 0;
        for (int i = 0; i < 10 && battery.voltages[i] != UINT16_MAX; i++) {
            voltage += battery.voltages[i] / 1000.0;
        }
        for (int i = 0; i < 4 && battery.voltages_ext[i] != UINT16_MAX; i++) {
            voltage += battery.voltages_ext[i] / 1000.0;
        }
    }
    const double current = _batteryCurrentMeasured(battery.current_battery) ? battery.current_battery / 100.0 : kNaN;
    const double percent = battery.battery_remaining == -1 ? kNaN : static_cast<double>(battery.battery_remaining);

    group->temperature()->setRawValue(battery.temperature == INT16_MAX ? kNaN : battery.temperature / 100.0);
    group->mahConsumed()->setRawValue(battery.current_consumed == -1 ? kNaN : static_cast<double>(battery.current_consumed));
    group->chargeState()->setRawValue(battery.charge_state);
    group->timeRemaining()->setRawValue(battery.time_remaining == 0 ? kNaN : static_cast<double>(battery.time_remaining));
    group->mode()->setRawValue(battery.mode);
    group->fault()->setRawValue(battery.fault_bitmask);
    group->voltage()->setRawValue(voltage);
    group->current()->setRawValue(current);
    // If the current or the voltage is NaN the product is too, so no power is shown from a
    // half-known pair.
    group->instantPower()->setRawValue(current * voltage);
    group->percentRemaining()->setRawValue(percent);

    // _checkBatteries reads the fault, mode and charge state back from the facts, so it has to run
    // after they are written.
    _checkBatteries();

    // Only the battery with id 0 is announced from here, so several packs do not talk over each
    // other.
    if (battery.id == 0 && !std::isnan(percent)) {
        _lowBatteryAnnounce(percent);
    }
}

bool Vehicle::_batteryCurrentMeasured(int16_t centiamperes) const
{
    // -1 is MAVLink's "not measured". PX4 sends its own "not measured", -1 A, as -100 cA
    // when its battery has no current sensor: no discharge, nor a charge, of 1 A.
    if (centiamperes == -1) {
        return false;
    }
    // The exception is tied to PX4: from other firmware -100 is a real current of -1 A and is
    // kept.
    return !(centiamperes == -100 && _firmwareType == MAV_AUTOPILOT_PX4);
}

void Vehicle::_handleBatteryInfo(const mavlink_message_t& message)
{
    mavlink_battery_info_t info;
    mavlink_msg_battery_info_decode(&message, &info);
    const int index = _batteryIds.indexOf(info.id);
    // Ids are added only by _handleBatteryStatus, so information about a battery whose status has
    // not yet come is dropped.
    if (index < 0 || index >= _batteries.count()) {
        return;
    }
    _batteries[index]->cycleCount()->setRawValue(info.cycle_count);
}

// A fault always counts against the battery. Its mode counts only when armed: on the ground a pack
// may be, say, powering off without raising an alert.
bool Vehicle::_isBatteryOperative(int fault, int mode) const
{
    if (fault != 0) {
        return false;
    }
    return !_armed || mode == 0;
}

// Folds all battery groups into one verdict and the highest charge state. A fault or mode that
// cannot be read as a number counts as not OK; with no groups at all the result is OK and 0.
void Vehicle::_checkBatteries()
{
    bool allOk = true;
    int highest = 0;
    for (VehicleBatteryFactGroup* battery : qAsConst(_batteries)) {
        bool faultOk = false;
        bool modeOk = false;
        const int fault = battery->fault()->rawValue().toInt(&faultOk);
        const int mode = battery->mode()->rawValue().toInt(&modeOk);
        // Once one battery has failed the verdict stays false, but the loop goes on because the
        // highest charge state needs every battery.
        if (allOk) {
            allOk = faultOk && modeOk && _isBatteryOperative(fault, mode);
        }
        highest = qMax(highest, battery->chargeState()->rawValue().toInt());
    }
    _batterySummaryFactGroup.chargeState()->setRawValue(highest);
    // okBatteriesChanged drives the state text, so it is sent only when the verdict changes and
    // not with every message.
    if (allOk != _allBatteriesAreOK) {
        _allBatteriesAreOK = allOk;
        emit okBatteriesChanged();
    }
}

void Vehicle::_updateBatteryChargeState(QVariant chargeState)
{
    bool ok = false;
    const int value = chargeState.toInt(&ok);
    // 0, "undefined", and the states above 4 leave the last known state in place. The check also
    // keeps numbers this method does not accept out of the enum cast below.
    if (!ok || value < 1 || value > 4) {
        return;
    }
    const auto state = static_cast<BatteryChargeState>(value);
    if (state != _batteryChargeState) {
        _batteryChargeState = state;
        emit batteryChargeStateChanged();
    }
}

// ---- remote control ----

void Vehicle::_handleRCChannels(const mavlink_message_t& message)
{
    mavlink_rc_channels_t channels;
    mavlink_msg_rc_channels_decode(&message, &channels);
    const uint16_t raw[cMaxRcChannels] = {
        channels.chan1_raw, channels.chan2_raw, channels.chan3_raw, channels.chan4_raw, channels.chan5_raw, channels.chan6_raw,
        channels.chan7_raw, channels.chan8_raw, channels.chan9_raw, channels.chan10_raw, channels.chan11_raw, channels.chan12_raw,
        channels.chan13_raw, channels.chan14_raw, channels.chan15_raw, channels.chan16_raw, channels.chan17_raw, channels.chan18_raw,
    };
    int values[cMaxRcChannels];
    for (int i = 0; i < cMaxRcChannels; i++) {
        // -1 marks a channel that is beyond the reported count or unused. With a count of 8 the
        // entries 8 to 17 are -1, whatever the message holds there.
        values[i] = (i < channels.chancount && raw[i] != UINT16_MAX) ? raw[i] : -1;
    }
    emit remoteControlRSSIChanged(channels.rssi);
    // The array lives on this method's stack, so a receiver has to copy the values while the
    // signal is being delivered.
    emit rcChannelsChanged(channels.chancount, values);
}

void Vehicle::_handleRCChannelsRaw(const mavlink_message_t& message)
{
    mavlink_rc_channels_raw_t channels;
    mavlink_msg_rc_channels_raw_decode(&message, &channels);
    const uint16_t raw[8] = { channels.chan1_raw, channels.chan2_raw, channels.chan3_raw, channels.chan4_raw,
                              channels.chan5_raw, channels.chan6_raw, channels.chan7_raw, channels.chan8_raw };
    int values[cMaxRcChannels];
    for (int& value : values) {
        value = -1;
    }
    // This message has no channel count, so it is taken from the highest channel in use. With
    // channels 1 and 3 in use the count is 3 and channel 2 stays -1.
    int count = 0;
    for (int i = 0; i < 8; i++) {
        if (raw[i] != UINT16_MAX) {
            values[i] = raw[i];
            count = i + 1;
        }
    }
    emit remoteControlRSSIChanged(channels.rssi);
    emit rcChannelsChanged(count, values);
}

void Vehicle::_remoteControlRSSIChanged(uint8_t rssi)
{
    // Values above 100 are no percentage and are shown as 255, "unknown". They do not enter the
    // smoothing, and the change is signalled once.
    if (rssi > 100) {
        if (_rcRSSI != 255) {
            _rcRSSI = 255;
            emit rcRSSIChanged(_rcRSSI);
        }
        return;
    }
    // 255 in the store marks that there is no reading yet. Starting from the first reading spares
    // the average a long fall from 255.
    if (_rcRSSIstore == 255.0) {
        _rcRSSIstore = rssi;
    }
    // A running average, one tenth new and nine tenths old: a stored 80 and a reading of 50 give
    // 77. A single bad reading therefore moves the display by at most ten points.
    _rcRSSIstore = (rssi * 0.1) + (_rcRSSIstore * static_cast<double>(0.9f));
    // Rounded up, but below 0.1 taken as 0. Without that limit the average, which nears 0 without
    // quite reaching it, would go on showing 1 after the signal is gone.
    const int value = _rcRSSIstore < 0.1 ? 0 : static_cast<int>(std::ceil(_rcRSSIstore));
    if (value != _rcRSSI) {
        _rcRSSI = value;
        emit rcRSSIChanged(_rcRSSI);
    }
}

// ---- other sensors ----

void Vehicle::_handleScaledPressure(const mavlink_message_t& message, int sensor)
{
    // The three messages share the layout of their first fields.
    mavlink_scaled_pressure_t pressure;
    // That shared layout lets one decoder serve all three; the sensor number then picks the fact.
    mavlink_msg_scaled_pressure_decode(&message, &pressure);
    Fact* fact = sensor == 1 ? _temperatureFactGroup.temperature1()
               : sensor == 2 ? _temperatureFactGroup.temperature2() : _temperatureFactGroup.temperature3();
    // Sent in hundredths of a degree Celsius: 2350 gives 23.5.
    fact->setRawValue(pressure.temperature / 100.0);
}

void Vehicle::_handleVibration(const mavlink_message_t& message)
{
    mavlink_vibration_t vibration;
    mavlink_msg_vibration_decode(&message, &vibration);
    _vibrationFactGroup.xAxis()->setRawValue(vibration.vibration_x);
    _vibrationFactGroup.yAxis()->setRawValue(vibration.vibration_y);
    _vibrationFactGroup.zAxis()->setRawValue(vibration.vibration_z);
    _vibrationFactGroup.clipCount1()->setRawValue(vibration.clipping_0);
    _vibrationFactGroup.clipCount2()->setRawValue(vibration.clipping_1);
    _vibrationFactGroup.clipCount3()->setRawValue(vibration.clipping_2);
}

void Vehicle::_handleWindCov(const mavlink_message_t& message)
{
    mavlink_wind_cov_t wind;
    mavlink_msg_wind_cov_decode(&message, &wind);
    // Measured from the x axis towards the y axis. atan2 gives -180 to 180, so wind along -y comes
    // out as -90 and is shown as 270.
    float direction = qRadiansToDegrees(std::atan2(wind.wind_y, wind.wind_x));
    if (direction < 0) {
        direction += 360;
    }
    _windFactGroup.direction()->setRawValue(direction);
    _windFactGroup.speed()->setRawValue(std::sqrt(wind.wind_x * wind.wind_x + wind.wind_y * wind.wind_y));
    _windFactGroup.verticalSpeed()->setRawValue(0);
}

void Vehicle::_handleDistanceSensor(const mavlink_message_t& message)
{
    mavlink_distance_sensor_t sensor;
    mavlink_msg_distance_sensor_decode(&message, &sensor);

    Fact* fact = nullptr;
    auto& group = _distanceSensorFactGroup;
    switch (sensor.orientation) {
    case MAV_SENSOR_ROTATION_NONE:          fact = group.rotationNone(); break;
    case MAV_SENSOR_ROTATION_YAW_45:        fact = group.rotationYaw45(); break;
    case MAV_SENSOR_ROTATION_YAW_90:        fact = group.rotationYaw90(); break;
    case MAV_SENSOR_ROTATION_YAW_135:       fact = group.rotationYaw135(); break;
    case MAV_SENSOR_ROTATION_YAW_180:       fact = group.rotationYaw180(); break;
    case MAV_SENSOR_ROTATION_YAW_225:       fact = group.rotationYaw225(); break;
    case MAV_SENSOR_ROTATION_YAW_270:       fact = group.rotationYaw270(); break;
    case MAV_SENSOR_ROTATION_YAW_315:       fact = group.rotationYaw315(); break;
    case MAV_SENSOR_ROTATION_PITCH_90:      fact = group.rotationPitch90(); break;
    case MAV_SENSOR_ROTATION_PITCH_270:     fact = group.rotationPitch270(); break;
    // An orientation without a fact of its own is no error: the reading can still feed the current
    // distance below.
    default: break;
    }
    if (fact) {
        // Centimetres to metres here, while the current and maximum distance below stay in
        // centimetres as sent: a reading of 250 is 2.5 in this fact and 250 in currentDistance.
        fact->setRawValue(sensor.current_distance / 100.0);
    }
    // Without a camera distance sensor app every sensor feeds the current reading; with
    // one, only the app's own sensor does.
    constexpr uint8_t kCameraDistanceSensorComponent = 90;
    constexpr uint8_t kCameraDistanceSensorId = 100;
    if (_cameraDistanceSensorApp
        && (message.compid != kCameraDistanceSensorComponent || sensor.id != kCameraDistanceSensorId)) {
        return;
    }
    group.currentDistance()->setRawValue(sensor.current_distance);
    group.signalQuality()->setRawValue(sensor.signal_quality);
    group.maxDistance()->setRawValue(sensor.max_distance);
}

void Vehicle::_handleCellularStatus(const mavlink_message_t& message)
{
    mavlink_cellular_status_t status;
    mavlink_msg_cellular_status_decode(&message, &status);
    _cellularStatusFactGroup.quality()->setRawValue(status.quality);
    _cellularStatusFactGroup.accessTechnology()->setRawValue(status.type);
    _cellularStatusFactGroup.status()->setRawValue(status.status);
    _cellularStatusFactGroup.failureReason()->setRawValue(status.failure_reason);
    _cellularStatusFactGroup.uplinkRate()->setRawValue(status.link_tx_rate);
    _cellularStatusFactGroup.downlinkRate()->setRawValue(status.link_rx_rate);
}

void Vehicle::_handleTimeEstimateToTarget(const mavlink_message_t& message)
{
    mavlink_time_estimate_to_target_t estimate;
    mavlink_msg_time_estimate_to_target_decode(&message, &estimate);
    _timeEstimateToTargetFactGroup.safeReturn()->setRawValue(estimate.safe_return);
    _timeEstimateToTargetFactGroup.land()->setRawValue(estimate.land);
    _timeEstimateToTargetFactGroup.missionNextItem()->setRawValue(estimate.mission_next_item);
    _timeEstimateToTargetFactGroup.missionEnd()->setRawValue(estimate.mission_end);
    _timeEstimateToTargetFactGroup.commandedAction()->setRawValue(estimate.commanded_action);
}

void Vehicle::_setFlying(bool flying)
{
    if (flying == _flying) {
        return;
    }
    _flying = flying;
    // A vehicle in the air has passed the default checklist.
    if (flying && vehicleHost()->settingValue(VehicleHost::EnforceChecklist).toBool()) {
        // Done before flyingChanged, so the state text recomputed by that signal already sees a
        // passed checklist.
        setCheckListState(CheckListPassed);
    }
    emit flyingChanged(flying);
}

// The flag changes only while armed. _setVehicleCoordinate uses it to decide whether the position
// is held.
void Vehicle::_setLanding(bool landing)
{
    if (_armed && landing != _landing) {
        _landing = landing;
        emit landingChanged(landing);
    }
}

void Vehicle::_handleExtendedSysState(const mavlink_message_t& message)
{
    mavlink_extended_sys_state_t state;
    mavlink_msg_extended_sys_state_decode(&message, &state);

    // A landing vehicle still counts as flying. An undefined state changes neither flag, so a gap
    // in the autopilot's knowledge does not look like a landing.
    switch (state.landed_state) {
    case MAV_LANDED_STATE_ON_GROUND:
        // Renewed with every on-ground message and stored before the flags change, so listeners of
        // flyingChanged find the present landing spot. The height comes from the altitude fact,
        // which can be fresher than the coordinate's own.
        _landedPosition = _coordinate;
        _landedPosition.setAltitude(_altitudeAMSLFact.rawValue().toDouble());
        _setFlying(false);
        _setLanding(false);
        break;
    case MAV_LANDED_STATE_TAKEOFF:
    case MAV_LANDED_STATE_IN_AIR:
        _setFlying(true);
        _setLanding(false);
        break;
    case MAV_LANDED_STATE_LANDING:
        _setFlying(true);
        _setLanding(true);
        break;
    default:
        break;
    }

    if (vtol()) {
        // Transitions count as neither forward flight nor plain hover; they have their own flag
        // below.
        const bool fwdFlight = state.vtol_state == MAV_VTOL_STATE_FW;
        if (fwdFlight != _vtolInFwdFlight) {
            _vtolInFwdFlight = fwdFlight;
            emit vtolInFwdFlightChanged(fwdFlight);
            emit flightModesChanged();
        }
        const bool transition = state.vtol_state == MAV_VTOL_STATE_TRANSITION_TO_FW || state.vtol_state == MAV_VTOL_STATE_TRANSITION_TO_MC;
        if (transition != _vtolInTransition) {
            _vtolInTransition = transition;
            emit vtolInTransitionChanged();
        }
        // False only in forward flight or an undefined state. During a transition to fixed wing
        // this is true while _vtolInFwdFlight is still false.
        _vtolHoverOrTransition = transition || state.vtol_state == MAV_VTOL_STATE_MC;
    }
}

void Vehicle::_handleFlightInformation(const mavlink_message_t& message)
{
    mavlink_flight_information_t info;
    mavlink_msg_flight_information_decode(&message, &info);
    if (info.flight_uuid != _flightUUID) {
        _flightUUID = info.flight_uuid;
        emit flightUUIDChanged(_flightUUID);
    }
    // An arming time of 0 means there is none, so no flight time is derived from it.
    if (info.arming_time_utc == 0) {
        _flightTimeOffsetMsecs = 0;
    } else {
        // The arming time is in microseconds and the boot time in milliseconds. A boot time of
        // 90000 and an arming time of 30000000 give 60000 ms, the time since arming. The casts
        // come first so that the subtraction can go below 0.
        _flightTimeOffsetMsecs = static_cast<qint64>(info.time_boot_ms) - static_cast<qint64>(info.arming_time_utc / 1000);
        qCDebug(VehicleLog) << "_handleFlightInformation: update flight time with offset" << _flightTimeOffsetMsecs << "ms";
    }
}

void Vehicle::_handleRawRpm(const mavlink_message_t& message)
{
    mavlink_raw_rpm_t rpm;
    mavlink_msg_raw_rpm_decode(&message, &rpm);
    // A reading that is not a number, or one no int can hold, says nothing about the
    // motor: the last good reading stays.
    const double frequency = rpm.frequency;
    // The limits lie one beyond the int range because the cast below cuts the fraction:
    // 2147483647.5 still fits. NaN fails both comparisons and is turned away as well, which
    // matters because casting such a value to int is undefined.
    if (!(frequency > static_cast<double>(std::numeric_limits<int>::min()) - 1.0
          && frequency < static_cast<double>(std::numeric_limits<int>::max()) + 1.0)) {
        return;
    }
    const int value = static_cast<int>(frequency);
    auto it = _motorRpms.find(rpm.index);
    // A motor not in the map is added even when its first reading is 0, so a standing motor shows
    // up in the list.
    if (it != _motorRpms.end() && it.value() == value) {
        return;
    }
    _motorRpms[rpm.index] = value;
    emit motorRpmsChanged();
}

QVariantList Vehicle::motorRpms() const
{
    QVariantList list;
    for (auto it = _motorRpms.cbegin(); it != _motorRpms.cend(); ++it) {
        QVariantMap entry;
        entry[QStringLiteral("id")] = it.key();
        entry[QStringLiteral("rpm")] = it.value();
        list.append(entry);
    }
    return list;
}

int Vehicle::avgRpm() const
{
    // -1 tells "no motor has reported" apart from an average of 0.
    if (_motorRpms.isEmpty()) {
        return -1;
    }
    // 64 bits, because the sum of several large int readings may not fit in an int. The division
    // cuts the fraction: 1000 and 1001 average to 1000.
    qint64 sum = 0;
    for (int value : _motorRpms) {
        sum += value;
    }
    return static_cast<int>(sum / _motorRpms.count());
}

// ---- high-latency telemetry and link replies ----

void Vehicle::_handleHighLatency2(const mavlink_message_t& message)
{
    mavlink_high_latency2_t hl;
    mavlink_msg_high_latency2_decode(&message, &hl);

    // Both mode fields at 0 mean no mode is known yet. The comparison then starts from an empty
    // name, so the first real mode is announced.
    const QString previousFlightMode = (_base_mode != 0 || _custom_mode != 0) ? flightMode() : QString();
    _base_mode = MAV_MODE_FLAG_CUSTOM_MODE_ENABLED;
    // This message carries the custom mode in 16 bits; the firmware plugin widens it to the layout
    // flightMode() works with. Without a plugin the number is used as it is.
    _custom_mode = _firmwarePlugin ? _firmwarePlugin->highLatencyCustomModeTo32Bits(hl.custom_mode) : hl.custom_mode;
    if (flightMode() != previousFlightMode) {
        emit flightModeChanged(flightMode());
        _textToSpeechFlightMode(flightMode());
    }

    _setVehicleCoordinate(QGeoCoordinate(hl.latitude / 1.0e7, hl.longitude / 1.0e7, hl.altitude));

    // The message packs its values into single bytes, so each has its own step: speeds are in
    // fifths of a metre per second (60 is 12 m/s), the climb rate in tenths, and headings in steps
    // of 2 degrees (135 is 270).
    _airSpeedFact.setRawValue(hl.airspeed / 5.0);
    _groundSpeedFact.setRawValue(hl.groundspeed / 5.0);
    _climbRateFact.setRawValue(hl.climb_rate / 10.0);
    _headingFact.setRawValue(hl.heading * 2.0);
    // No height above home comes with this message. NaN replaces the last value, which would
    // otherwise look current.
    _altitudeRelativeFact.setRawValue(kNaN);
    _altitudeAMSLFact.setRawValue(hl.altitude);

    _windFactGroup.direction()->setRawValue(hl.wind_heading * 2.0);
    _windFactGroup.speed()->setRawValue(hl.windspeed / 5.0);
    _batterySummaryFactGroup.percentRemaining()->setRawValue(hl.battery);
    _temperatureFactGroup.temperature1()->setRawValue(hl.temperature_air);

    if (vehicleHost()->coordinateUnits() == 1) {
        _gps1FactGroup->mgrs()->setRawValue(convertGeoToMGRS(QGeoCoordinate(hl.latitude * 1e-7, hl.longitude * 1e-7)));
    }
    _gps1FactGroup->count()->setRawValue(0);
    // The markers differ from those in _handleGpsRaw: here 255 is "unknown" and the steps are
    // tenths, so 12 gives 1.2.
    _gps1FactGroup->hdop()->setRawValue(hl.eph == UINT8_MAX ? kNaN : hl.eph / 10.0);
    _gps1FactGroup->vdop()->setRawValue(hl.epv == UINT8_MAX ? kNaN : hl.epv / 10.0);

    struct FailureBit {
        uint16_t failure;
        uint32_t sensor;
    };
    // Translates the message's failure flags into the bits SYS_STATUS uses, so one sensor model
    // serves both kinds of link.
    static const FailureBit failureBits[] = {
        { HL_FAILURE_FLAG_GPS,                    MAV_SYS_STATUS_SENSOR_GPS },
        { HL_FAILURE_FLAG_DIFFERENTIAL_PRESSURE,  MAV_SYS_STATUS_SENSOR_DIFFERENTIAL_PRESSURE },
        { HL_FAILURE_FLAG_ABSOLUTE_PRESSURE,      MAV_SYS_STATUS_SENSOR_ABSOLUTE_PRESSURE },
        { HL_FAILURE_FLAG_3D_ACCEL,               MAV_SYS_STATUS_SENSOR_3D_ACCEL },
        { HL_FAILURE_FLAG_3D_GYRO,                MAV_SYS_STATUS_SENSOR_3D_GYRO },
        { HL_FAILURE_FLAG_3D_MAG,                 MAV_SYS_STATUS_SENSOR_3D_MAG },
    };
    uint32_t sensors = 0;
    for (const FailureBit& bit : failureBits) {
        if (hl.failure_flags & bit.failure) {
            sensors |= bit.sensor;
        }
    }
    // A failed sensor is passed as present and enabled but not healthy. Sensors without a failure
    // flag are not mentioned at all: a GPS failure alone sets just the GPS bit in the first two
    // words.
    _sensors->updateSensors(sensors, sensors, 0, 0, 0, 0);
}

void Vehicle::_handlePing(LinkInterface* link, const mavlink_message_t& message)
{
    if (!_mavlink || !link) {
        return;
    }
    const quint64 source = link->receiveSource();
    if (source != 0 && !repliesFrom(link, message.compid)) {
        // The autopilot's ping from a sender not known as the vehicle's (another aircraft
        // with its id, a copy that got in ahead of the vehicle's own): not the vehicle's to
        // answer. A copy's own frame is answered as it comes.
        return;
    }
    mavlink_ping_t ping;
    mavlink_msg_ping_decode(&message, &ping);
    // Answered on the link it came on, to the vehicle's own senders there, when one of them
    // speaks there (the ping's own sender, or one heard there no longer ago than on the
    // priority link; the stand-in's ping beside the own senders of its link); else on the
    // priority link, never to silent senders alone while the vehicle speaks elsewhere.
    LinkInterface* answerLink = _priorityLink ? _priorityLink.data() : link;
    if (answerLink != link && _autopilotSenders.carriesOwn(link)
        && (_autopilotSenders.role(link, source) == AutopilotSenders::Role::StandIn
            || _autopilotSenders.ownHeardOn(link) >= _autopilotSenders.ownHeardOn(answerLink))) {
        answerLink = link;
    }
    mavlink_message_t reply;
    // The time and sequence number go back unchanged so the sender can match the answer and work
    // out the round trip. The frame is packed with the channel of the link it leaves on, because
    // MAVLink keeps its packet sequence and protocol state per channel; the link therefore has to
    // be chosen first.
    mavlink_msg_ping_pack_chan(static_cast<uint8_t>(_mavlink->getSystemId()), MAVLinkProtocol::kGcsComponentId,
                               answerLink->mavlinkChannel(), &reply, ping.time_usec, ping.seq, message.sysid, message.compid);
    _mavlink->sendMessageOnLink(answerLink, reply);
}

// ---- radios and link kind ----

VehicleRadio* Vehicle::radio() const
{
    // The main radio is the first in the list, which _handleRadioStatus keeps in order of
    // component id. Null as long as no radio has reported.
    return (_radios && _radios->count() > 0) ? _radios->value<VehicleRadio*>(0) : nullptr;
}

void Vehicle::_handleRadioStatus(const mavlink_message_t& message)
{
    const int componentId = message.compid;
    VehicleRadio* radio = _radioMap.value(componentId, nullptr);
    // The first status from a component id creates its radio; later ones find it in the map.
    if (!radio) {
        radio = new VehicleRadio(this, componentId);
        _radioMap.insert(componentId, radio);
        // Once set by one radio, the flag is not cleared by another. It has to be up to date
        // before _updateLowBandwidth below, which reads it.
        _setIsKestrum(_isKestrum || radio->isKestrum());
        int index = 0;
        // Finds the place that keeps the list ordered: with ids 51 and 68 present, a new 60 goes
        // in at index 1.
        while (index < _radios->count() && _radios->value<VehicleRadio*>(index)->componentId() <= componentId) {
            index++;
        }
        _radios->insert(index, radio);
        if (_radios->count() == 1) {
            emit mainRadioChanged();
        }
        _updateLowBandwidth();
    }
    radio->handleRadioStatus(message);
}

void Vehicle::_setIsKestrum(bool isKestrum)
{
    if (isKestrum != _isKestrum) {
        _isKestrum = isKestrum;
        emit isKestrumChanged(isKestrum);
    }
}

// One reason is enough: the global setting, a priority link configured as low bandwidth, or
// _isKestrum. A vehicle for offline editing does not look at the link.
void Vehicle::_updateLowBandwidth()
{
    bool low = false;
    if (Fact* global = vehicleHost()->lowBandwidthGlobalSetting()) {
        low = global->rawValue().toBool();
    }
    if (!_offlineEditingVehicle && _priorityLink && _priorityLink->linkConfiguration()) {
        low = low || _priorityLink->linkConfiguration()->isLowBandwidth();
    }
    if (!low) {
        low = _isKestrum;
    }
    if (low == _lowBandwidth) {
        return;
    }
    _lowBandwidth = low;
    emit lowBandwidthChanged(low);
    qCDebug(VehicleLog) << name() << "Low bandwidth mode changed to" << low;
    // The toolbox, which holds the log streaming, switches its automatic start off.
}

// ---- message intervals for PID tuning ----

void Vehicle::_handleMessageInterval(const mavlink_message_t& message)
{
    if (!_pidTuningWaitingForRates) {
        return;
    }
    mavlink_message_interval_t interval;
    mavlink_msg_message_interval_decode(&message, &interval);
    if (_pidTuningMessages.contains(interval.message_id)) {
        _pidTuningMessageRatesUsecs[interval.message_id] = interval.interval_us;
    }
    // Waits until every tuning message has reported its interval, because the old values are
    // needed to put the rates back later. A repeated answer overwrites its own entry and does not
    // count twice.
    if (_pidTuningMessageRatesUsecs.count() == _pidTuningMessages.count()) {
        _pidTuningWaitingForRates = false;
        _pidTuningAdjustRates(true);
    }
}

// Switching on first asks for the present intervals; the rates change only when all answers are
// in, from _handleMessageInterval. Switching off puts them back. A repeated call with the same
// value does nothing, so the stored rates are not replaced by the tuning rates.
void Vehicle::setPIDTuningTelemetryMode(bool pidTuning)
{
    if (pidTuning) {
        if (_pidTuningTelemetryMode) {
            return;
        }
        _pidTuningTelemetryMode = true;
        _pidTuningWaitingForRates = true;
        // Answers from an earlier session would count as received and end the wait too early.
        _pidTuningMessageRatesUsecs.clear();
        for (int messageId : qAsConst(_pidTuningMessages)) {
            _queueIntervalCommand(MAV_CMD_GET_MESSAGE_INTERVAL, messageId, 0);
        }
    } else {
        if (!_pidTuningTelemetryMode) {
            return;
        }
        _pidTuningTelemetryMode = false;
        if (_pidTuningWaitingForRates) {
            // No rate was changed yet: nothing to put back, and the remaining queries
            // are of no use any more.
            _pidTuningWaitingForRates = false;
            // A query already sent is not called back; its result finds the queue empty and leaves
            // it idle.
            _intervalCommands.clear();
        } else {
            _pidTuningAdjustRates(false);
        }
    }
}

void Vehicle::_pidTuningAdjustRates(bool setRatesForTuning)
{
    constexpr int32_t kTuningIntervalUsecs = 33333;     // 30 Hz
    for (int messageId : qAsConst(_pidTuningMessages)) {
        // Only messages slower than 30 Hz are touched: an interval of 100000 (10 Hz) becomes 33333
        // and later 100000 again, while 20000 (50 Hz) stays. Since the test uses the original
        // interval both times, exactly the messages that were sped up are put back. 0 and -1,
        // which are no real intervals, fail the test as well.
        const int32_t original = _pidTuningMessageRatesUsecs.value(messageId, 0);
        if (!_pidTuningMessageRatesUsecs.contains(messageId)) {
            _pidTuningMessageRatesUsecs.insert(messageId, 0);
        }
        if (original > kTuningIntervalUsecs) {
            _queueIntervalCommand(MAV_CMD_SET_MESSAGE_INTERVAL, messageId, setRatesForTuning ? kTuningIntervalUsecs : original);
        }
    }
    setLiveUpdates(setRatesForTuning);
    _setpointFactGroup.setLiveUpdates(setRatesForTuning);
}

// The command queue holds one command of an id per target at a time and refuses a
// second one while the first waits for its acknowledgement, so the interval commands,
// which share their id, go out one after the other.
void Vehicle::_queueIntervalCommand(int command, int messageId, int32_t intervalUsecs)
{
    _intervalCommands.append({ command, messageId, intervalUsecs });
    // 0 means idle, so the first command goes out at once. Those added while it is under way wait
    // for _intervalCommandResult to send them.
    if (_intervalCommandInFlight == 0) {
        _sendNextIntervalCommand();
    }
}

void Vehicle::_sendNextIntervalCommand()
{
    // Cleared before the checks, so each early return leaves the queue idle and the next command
    // added can start it again.
    _intervalCommandInFlight = 0;
    if (_intervalCommands.isEmpty() || !_mavlink || !_priorityLink) {
        // Without a link the waiting commands are dropped, not kept: sent after a reconnect they
        // could change rates nobody asks for any more.
        _intervalCommands.clear();
        return;
    }
    const IntervalCommand next = _intervalCommands.takeFirst();
    MAVLinkProtocol::CommandPayload payload(this, static_cast<MAV_CMD>(next.command));
    payload.showError = true;
    payload.param1 = next.messageId;
    if (next.command == MAV_CMD_SET_MESSAGE_INTERVAL) {
        // The second parameter is the wanted interval and belongs to the set command; a query
        // needs just the message id.
        payload.param2 = next.intervalUsecs;
    }
    // Noted before sending, so a result reported from within sendMavCommand is already recognised
    // as this command's.
    _intervalCommandInFlight = next.command;
    _mavlink->sendMavCommand(payload);
}

void Vehicle::_intervalCommandResult(int vehicleId, int component, MAV_CMD command, MAV_RESULT result, bool noResponse, int progress)
{
    Q_UNUSED(component) Q_UNUSED(result) Q_UNUSED(noResponse) Q_UNUSED(progress)
    if (vehicleId != _id || static_cast<int>(command) != _intervalCommandInFlight) {
        return;
    }
    // The next command goes out whatever the result says, so a refused or unanswered one does not
    // block the rest.
    _sendNextIntervalCommand();
}

// ---- derived telemetry ----

void Vehicle::_initTelemetry()
{
    // The list must exist before the first RADIO_STATUS, as _handleRadioStatus uses it without a
    // check.
    _radios = new QmlObjectListModel(this);
    _pidTuningMessages = { MAVLINK_MSG_ID_ATTITUDE, MAVLINK_MSG_ID_ATTITUDE_TARGET };
    if (_mavlink) {
        connect(_mavlink, &MAVLinkProtocol::mavCommandResult, this, &Vehicle::_intervalCommandResult);
    }

    _homeDistanceStopwatch.start();
    connect(this, &Vehicle::coordinateChanged,   this, &Vehicle::_updateDistanceHeadingToHome);
    // A new home is measured against at once: the positions that would bring the next
    // update may not come (a vehicle standing still reports none that differ), and the
    // distance would stay the one to the old home.
    connect(this, &Vehicle::homePositionChanged, this, [this]() {
        // An invalid stopwatch lets the update below pass its 249 ms limit.
        _homeDistanceStopwatch.invalidate();
        _updateDistanceHeadingToHome();
    });
    connect(this, &Vehicle::coordinateChanged,   this, &Vehicle::_updateDistanceToGCS);
    // The height above ground is the difference of these two facts, so a change of either one
    // recomputes it.
    connect(&_altitudeTerrainFact, &Fact::rawValueChanged, this, &Vehicle::_updateAltitudeAGL);
    connect(&_altitudeAMSLFact,    &Fact::rawValueChanged, this, &Vehicle::_updateAltitudeAGL);
    connect(this, &Vehicle::hobbsMeterChanged, this, &Vehicle::_updateHobbsMeter);

    // Only sets the period. The timer runs while the coordinate is valid, started and stopped by
    // the handler below, so no terrain is looked up for a missing position.
    _updateAltitudeTerrainTimer.setInterval(1000);
    connect(&_updateAltitudeTerrainTimer, &QTimer::timeout, this, &Vehicle::_updateAltitudeTerrain);
    connect(this, &Vehicle::vehicleCoordinateValidChanged, this, [this]() {
        qCDebug(VehicleLog) << "_updateAltitudeTerrain " << (vehicleCoordinateValid() ? "start" : "stop");
        if (vehicleCoordinateValid()) {
            _updateAltitudeTerrainTimer.start();
        } else {
            _updateAltitudeTerrainTimer.stop();
        }
    });

    if (Fact* global = vehicleHost()->lowBandwidthGlobalSetting()) {
        // A unique connection keeps the slot from running twice per change if this is connected
        // again.
        connect(global, &Fact::rawValueChanged, this, &Vehicle::_updateLowBandwidth, Qt::UniqueConnection);
    }
    _updateLowBandwidth();

    // Values computed from inputs the vehicle does not have yet read as not available
    // rather than 0: no terrain height (so no altitude above ground), no next
    // waypoint, no ground station position.
    _altitudeTerrainFact.setRawValue(kNaN);
    _updateHeadingToNextWP();
    _updateDistanceToGCS();
}

// Runs for every announced position but recomputes at most about four times a second; calls in
// between are dropped.
void Vehicle::_updateDistanceHeadingToHome()
{
    if (_homeDistanceStopwatch.isValid() && _homeDistanceStopwatch.elapsed() <= 249) {
        return;
    }
    _homeDistanceStopwatch.start();

    // With no position or no home the distance reads 0 and the heading -90, which is also the
    // heading used at home.
    if (!_coordinate.isValid() || !_homePositionValid) {
        _distanceToHomeFact.setRawValue(0.0);
        _headingToHomeFact.setRawValue(-90);
        return;
    }
    const double distance = _coordinate.distanceTo(_homePosition);
    _distanceToHomeFact.setRawValue(distance);
    // Within a metre of home the direction would swing with every small position error, so it
    // rests at -90.
    if (distance > 1.0) {
        // The stored heading is the azimuth turned back by 90 degrees: home due north gives -90,
        // due east gives 0. Changes of up to half a degree are not written, so the fact does not
        // signal jitter.
        const double heading = _coordinate.azimuthTo(_homePosition) - 90.0;
        if (std::fabs(heading - _headingToHomeFact.rawValue().toDouble()) > 0.5) {
            _headingToHomeFact.setRawValue(heading);
        }
    } else if (!qFuzzyCompare(_headingToHomeFact.rawValue().toDouble(), -90.0)) {
        _headingToHomeFact.setRawValue(-90);
    }
}

void Vehicle::_updateHeadingToNextWP()
{
    // The direction to the item the vehicle flies to, from where it is now; none for an
    // item without a position (longitude 0) or one it has as good as reached.
    if (_missionManager) {
        const int index = _missionManager->currentIndex();
        const QList<MissionItem*>& items = _missionManager->vehicleItems();
        if (index >= 0 && index < items.count() && items.at(index)) {
            const QGeoCoordinate next = items.at(index)->coordinate();
            // An invalid own position needs no test of its own: Qt gives a distance of 0 for it,
            // which is not above 5 m, so the heading ends up as not available.
            if (next.longitude() != 0.0 && _coordinate.distanceTo(next) > 5.0) {
                _headingToNextWPFact.setRawValue(_coordinate.azimuthTo(next));
                return;
            }
        }
    }
    _headingToNextWPFact.setRawValue(kNaN);
}

void Vehicle::_updateDistanceToGCS()
{
    // The ground station's own position, from its position manager when the program
    // has one.
    QGeoCoordinate gcsPosition;
    if (OrvToolbox* toolbox = OrvAppServices::toolbox()) {
        if (QObject* positions = toolbox->positionManager()) {
            // Read by property name, so the manager's type is not needed here. If there is no such
            // property, the result is an invalid coordinate and the distance is not available.
            gcsPosition = positions->property("gcsPosition").value<QGeoCoordinate>();
        }
    }
    if (_coordinate.isValid() && gcsPosition.isValid()) {
        _distanceToGCSFact.setRawValue(_coordinate.distanceTo(gcsPosition));
    } else if (!std::isnan(_distanceToGCSFact.rawValue().toDouble())) {
        // Runs for every position: an unavailable value is written once, not again.
        _distanceToGCSFact.setRawValue(kNaN);
    }
}

void Vehicle::_updateAltitudeAGL()
{
    const double agl = _altitudeAMSLFact.rawValue().toDouble() - _altitudeTerrainFact.rawValue().toDouble();
    const double current = _altitudeAGLFact.rawValue().toDouble();
    // With the altitude or the terrain height missing the difference is NaN. It is written once,
    // and the last known value below is left as it is.
    if (std::isnan(agl)) {
        if (!std::isnan(current)) {
            _altitudeAGLFact.setRawValue(kNaN);
        }
        return;
    }
    // The fact moves only for steps above 0.1 m, or when it had no value. From 50.00 m a new 50.05
    // m is not written to the fact, yet the last known height below does take it.
    if (std::isnan(current) || std::fabs(current - agl) > 0.1) {
        _altitudeAGLFact.setRawValue(agl);
    }
    if (agl != _lastKnownAltitudeAGL) {
        _lastKnownAltitudeAGL = agl;
        emit lastKnownAltitudeAGLChanged(agl);
    }
}

// Turns both ways of failing, no answer and an answer with an error, into NaN, which then makes
// the height above ground not available as well.
double Vehicle::_getAltitudeForCoordinate(const QGeoCoordinate& coordinate)
{
    double altitude = kNaN;
    bool error = false;
    if (TerrainAtCoordinateQuery::getAltitudeForCoordinate(coordinate, altitude, error, Terrain::DefaultZoom) && !error) {
        return altitude;
    }
    qCDebug(VehicleLog) << "_getAltitudeForCoordinate" << " No altitude available for coordinate" << coordinate;
    return kNaN;
}

void Vehicle::_updateAltitudeTerrain()
{
    // Writing the fact is enough: its change signal runs _updateAltitudeAGL.
    _altitudeTerrainFact.setRawValue(_getAltitudeForCoordinate(_coordinate));
}

// Takes the stretch just flown, not the total: 100 m in the fact and a distance of 5 give 105.
void Vehicle::updateFlightDistance(double distance)
{
    _flightDistanceFact.setRawValue(_flightDistanceFact.rawValue().toDouble() + distance);
}

// Reads the total flight time from two parameters and formats it as hours, minutes and seconds. If
// one of them is missing the text is all zeros.
QString Vehicle::hobbsMeter()
{
    Fact* high = fetchParameter(QStringLiteral("LND_FLIGHT_T_HI"));
    Fact* low = fetchParameter(QStringLiteral("LND_FLIGHT_T_LO"));
    if (!high || !low) {
        return QStringLiteral("0000:00:00");
    }
    // The time in microseconds is split into two 32-bit halves. The high half is widened before
    // the shift, as shifting a 32-bit value by 32 is undefined. High 1 and low 0 are 4294967296
    // microseconds, 4294 whole seconds, shown as 0001:11:34.
    const quint64 usecs = (static_cast<quint64>(high->rawValue().toUInt()) << 32) + static_cast<quint64>(low->rawValue().toUInt());
    const quint64 seconds = usecs / 1000000ull;
    const quint64 hours = usecs / 3600000000ull;
    const quint64 minutes = (seconds - hours * 3600) / 60;
    // Four digits is the least width, not a limit: 12345 hours are shown in full.
    const QString text = QString::asprintf("%04d:%02d:%02d", static_cast<int>(hours), static_cast<int>(minutes),
                                           static_cast<int>(seconds % 60));
    qCDebug(VehicleLog) << "Hobbs Meter:" << text << "(" << high->rawValue().toUInt() << low->rawValue().toUInt() << ")";
    return text;
}

void Vehicle::_updateHobbsMeter()
{
    _hobbsFact.setRawValue(hobbsMeter());
}

Vehicle::RCInputMode Vehicle::rcInputMode()
{
    if (Fact* mode = fetchParameter(QStringLiteral("DUV_RC_IN_MODE"))) {
        const uint value = mode->rawValue().toUInt();
        // Only the values 0 to 2 are cast to the enum. A higher value, like a missing parameter,
        // reads as unknown.
        if (value <= 2) {
            return static_cast<RCInputMode>(value);
        }
    }
    return RCInputModeUnknown;
}

Vehicle::EKFHeightMode Vehicle::ekfHeightMode()
{
    if (Fact* mode = fetchParameter(QStringLiteral("EKF2_HGT_MODE"))) {
        const uint value = mode->rawValue().toUInt();
        // The same guard as in rcInputMode, with 0 to 3 as the accepted range.
        if (value <= 3) {
            return static_cast<EKFHeightMode>(value);
        }
    }
    return EKFHeightModeUnknown;
}

// Carries the vehicle's own speed parameters over to the hover speed setting for offline planning.
// The two are taken independently: a missing one leaves its half of the setting unchanged.
void Vehicle::_initMCFlightSpeed()
{
    Fact* hoverSpeed = vehicleHost()->offlineEditingHoverSpeedSetting();
    if (!hoverSpeed) {
        return;
    }
    if (Fact* cruise = fetchParameter(QStringLiteral("MPC_XY_CRUISE"))) {
        hoverSpeed->setRawValue(cruise->rawValue());
    }
    if (Fact* maximum = fetchParameter(QStringLiteral("MPC_XY_VEL_MAX"))) {
        hoverSpeed->setMax(maximum->rawValue());
    }
}
