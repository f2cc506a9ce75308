/*
 * Turns a list of mission items into the setpoints the simulated vehicle follows and decides when
 * each item is done. setMission filters the items once; after that, each step needs
 * updateGlobalPosition and a current _now before updateCurrentSp asks isMissionItemReached about
 * the active item. On a yes, setPosSpTriplet shifts the triplet to the next item, or
 * _missionFinished is set after the last. The reached test is no pure query: it flips
 * _isRotaryWing and changes the type, altitude and position of the current setpoint, so it belongs
 * once in a step.
 */
#include "NavigateMission.h"
#include "PathGeodesy.h"
#include "PathPredictorParameters.h"

#include <cmath>
#include <limits>

using namespace PathPredictorParameter;

namespace {

constexpr float kEpsilon = 1.1920929e-7f;
const float kNaN = std::numeric_limits<float>::quiet_NaN();

bool finiteWithin(double value, double limit)
{
    return std::isfinite(value) && value >= -limit && value <= limit;
}

}

NavigateMission::NavigateMission()
{
    // NaN coordinates mark that no item is loaded; they stay when setMission keeps nothing.
    _missionItem.latitude = std::numeric_limits<double>::quiet_NaN();
    _missionItem.longitude = std::numeric_limits<double>::quiet_NaN();
    _missionItem.hold_time = 0;
    _missionItem.acceptance_radius = 20;
    _missionItem.loiter_radius = 50;
    _missionItem.yaw = kNaN;
    _missionItem.relative_altitude = true;
}

bool NavigateMission::isValidPosition(double latitude, double longitude)
{
    return finiteWithin(latitude, 90.0) && finiteWithin(longitude, 180.0);
}

// Items that fail the checks are dropped silently, so an index into _mission need not match the
// caller's list; group_tag stays with its item. The index, the recorded times and the speed
// setting are not reset here, so a navigator serves a single mission.
void NavigateMission::setMission(const QVector<mission_item_s>& items, const QGeoCoordinate& home)
{
    QVector<mission_item_s> mission;
    for (mission_item_s item : items) {
        switch (item.command) {
        case NAV_WAYPOINT:
        case NAV_LOITER_TIME:
        case NAV_LAND:
        case NAV_TAKEOFF:
        case NAV_LOITER_TO_ALT:
        case NAV_VTOL_LAND:
            if (isValidPosition(item.latitude, item.longitude)
                && std::isfinite(item.altitude) && item.altitude > -10000.0f && item.altitude < 10000.0f) {
                item.yaw = kNaN;
                item.speed = _speedSetting;
                mission.append(item);
            }
            break;
        case NAV_RETURN_TO_LAUNCH:
            // a return becomes a landing at home
            item.command = NAV_LAND;
            item.latitude = home.latitude();
            item.longitude = home.longitude();
            item.altitude = static_cast<float>(home.altitude());
            // The home altitude is already absolute. Left relative, a landing at a home of 400 m
            // would get _homeAltitude added and end up at 800 m.
            item.relative_altitude = false;
            item.yaw = kNaN;
            item.speed = -1;
            mission.append(item);
            break;
        case NAV_VTOL_TAKEOFF:
        case DO_VTOL_TRANSITION:
            item.yaw = kNaN;
            mission.append(item);
            // A speed change does not outlive a change of flight mode: with a speed of 12 set, the
            // waypoint before a transition gets 12 and the one after it gets -1.
            _speedSetting = -1;
            break;
        case DO_CHANGE_SPEED:
            _speedSetting = item.speed;
            break;
        default:
            break;
        }
    }

    _mission = mission;
    if (_mission.isEmpty()) {
        _missionFinished = true;
    } else {
        _missionItem = _mission.first();
    }
}

void NavigateMission::updateGlobalPosition(const simulation_state_s& state)
{
    // The cast rounds degrees to the float step, about 0.4 m of latitude at 47 degrees, so the
    // acceptance tests see a coarser position than the state holds.
    _globalPosition.lat = static_cast<float>(state.lat);
    _globalPosition.lon = static_cast<float>(state.lon);
    _globalPosition.alt = state.alt;
    _localVelocity[0] = state.vx;
    _localVelocity[1] = state.vy;
    _localVelocity[2] = state.vz;
}

// _currentIndex and _missionItem must be advanced before the call. The previous setpoint is filled
// first because it takes over the current one, which is then overwritten.
void NavigateMission::setPosSpTriplet()
{
    position_setpoint_s& prev = _triplet.previous;
    position_setpoint_s& cur = _triplet.current;
    position_setpoint_s& next = _triplet.next;

    // The leg starts at the current setpoint as it was left, not at the item's coordinates: a
    // tangent exit may have moved it to the edge of the loiter circle. The first item has no leg
    // behind it.
    if (isValidPosition(cur.lat, cur.lon) && _currentIndex > 0) {
        prev.lat = cur.lat;
        prev.lon = cur.lon;
        prev.alt = cur.alt;
        prev.alt_valid = true;
        // a fixed-wing takeoff leg is no leg to ramp along
        prev.valid = cur.type == position_setpoint_s::SETPOINT_TYPE_TAKEOFF ? _isRotaryWing : true;
    } else {
        prev.valid = false;
    }

    cur.valid = true;
    cur.alt = getAbsoluteAltitudeForItem(_missionItem);
    cur.lat = _missionItem.latitude;
    cur.lon = _missionItem.longitude;
    cur.loiter_radius = getLoiterRadius();
    cur.yaw = kNaN;
    cur.loiter_direction = _missionItem.loiter_radius > 0 ? 1 : -1;
    cur.cruising_speed = _missionItem.speed;
    cur.type = position_setpoint_s::SETPOINT_TYPE_POSITION;

    switch (_missionItem.command) {
    case NAV_LAND:
    case NAV_VTOL_LAND:
        if (_isRotaryWing) {
            cur.alt = _globalPosition.alt;  // approach at the present height
        }
        break;
    case NAV_LOITER_TO_ALT:
        cur.alt = _globalPosition.alt;      // the altitude changes in the loiter
        break;
    case NAV_TAKEOFF:
        cur.type = position_setpoint_s::SETPOINT_TYPE_TAKEOFF;
        break;
    case NAV_VTOL_TAKEOFF:
        cur.yaw = get_bearing_to_next_waypoint(_globalPosition.lat, _globalPosition.lon, _missionItem.latitude, _missionItem.longitude);
        cur.type = position_setpoint_s::SETPOINT_TYPE_TAKEOFF;
        break;
    default:
        break;
    }

    if (_currentIndex < _mission.count() - 1) {
        const mission_item_s& following = _mission.at(_currentIndex + 1);
        next.valid = true;
        next.alt = getAbsoluteAltitudeForItem(following);
        next.lat = following.latitude;
        next.lon = following.longitude;
        next.loiter_radius = following.loiter_radius;
    }
}

float NavigateMission::getAbsoluteAltitudeForItem(const mission_item_s& item) const
{
    return item.relative_altitude ? item.altitude + _homeAltitude : item.altitude;
}

// Drops the sign, which only gives the direction. Radii up to 0.01 m fall back to NAV_LOITER_RAD;
// operator[] of QMap inserts 0 for a missing key, which a const method could not do.
float NavigateMission::getLoiterRadius()
{
    const float radius = std::fabs(_missionItem.loiter_radius);
    return radius > 0.01f ? radius : _params[NAV_LOITER_RAD];
}

// Rotary-wing ignores the radius passed in; for fixed-wing it is a lower bound, so 20 against an
// _acceptanceRadius of 35 gives 35.
float NavigateMission::getAcceptanceRadius(float radius)
{
    if (_isRotaryWing) {
        return _params[NAV_ACC_RAD];
    }
    return math::max(_acceptanceRadius, radius);
}

float NavigateMission::getAltitudeAcceptanceRadius()
{
    return _isRotaryWing ? 1.0f : _params[NAV_FW_ALTL_RAD];
}

// A negative hold time counts as none. For a VTOL takeoff, VT_F_TR_OL_TM keeps the item active for
// that long after the switch to fixed-wing.
float NavigateMission::getTimeInside(const mission_item_s& item) const
{
    switch (item.command) {
    case NAV_WAYPOINT:
        return _isRotaryWing ? math::max(item.hold_time, 0.0f) : 0.0f;
    case NAV_LOITER_TIME:
        return math::max(item.hold_time, 0.0f);
    case NAV_VTOL_TAKEOFF:
        return _params.value(VT_F_TR_OL_TM, 0.0f);
    default:
        return 0.0f;
    }
}

// Works in two phases: the position test, latched in _positionReached, then the hold time and the
// loiter exit. Thanks to the latch, a vehicle that drifts out of the radius while it waits does
// not restart the clock.
bool NavigateMission::isMissionItemReached()
{
    position_setpoint_s& cur = _triplet.current;
    const position_setpoint_s& next = _triplet.next;
    const int32_t command = _missionItem.command;

    if (command == DO_VTOL_TRANSITION) {
        _isRotaryWing = !_isRotaryWing;
        return true;
    }

    if (!_positionReached) {
        float dxy = -1.0f;
        float dz = -1.0f;
        // The horizontal distance is taken to the item but the height to cur.alt, which can differ
        // from the item's altitude for landings and climbing loiters.
        const float d = get_distance_to_point_global_wgs84(_missionItem.latitude, _missionItem.longitude, cur.alt,
                                                           _globalPosition.lat, _globalPosition.lon, _globalPosition.alt,
                                                           &dxy, &dz);
        const float altAcceptance = getAltitudeAcceptanceRadius();
        auto within = [&](float radius) { return dxy >= 0.0f && dxy <= radius && dz <= altAcceptance; };

        bool passed = false;
        if (_isRotaryWing) {
            switch (command) {
            case NAV_VTOL_TAKEOFF:
                // Only height counts, so the target stays pinned to the vehicle until it is within
                // 1 m of the item's altitude. Then the mode flips, and the latch keeps the
                // fixed-wing rules below from testing this item again.
                if (std::fabs(_globalPosition.alt - getAbsoluteAltitudeForItem(_missionItem)) < altAcceptance) {
                    passed = true;
                    _isRotaryWing = false;
                    cur.lat = _missionItem.latitude;
                    cur.lon = _missionItem.longitude;
                    cur.type = position_setpoint_s::SETPOINT_TYPE_POSITION;
                } else {
                    // climb in place
                    cur.lat = _globalPosition.lat;
                    cur.lon = _globalPosition.lon;
                }
                break;
            case NAV_LAND:
                // The landing takes at least two calls: the first one inside the radius starts the
                // descent, and arrival is tested from the next call on, when dz is measured
                // against the new altitude.
                if (dxy >= 0.0f && dxy <= getAcceptanceRadius(_missionItem.acceptance_radius)
                    && cur.type == position_setpoint_s::SETPOINT_TYPE_POSITION) {
                    cur.type = position_setpoint_s::SETPOINT_TYPE_LAND;
                    cur.alt = getAbsoluteAltitudeForItem(_missionItem);
                } else if (cur.type == position_setpoint_s::SETPOINT_TYPE_LAND) {
                    passed = within(getAcceptanceRadius(_missionItem.acceptance_radius));
                }
                break;
            case NAV_VTOL_LAND:
                if (dxy >= 0.0f && dxy <= getAcceptanceRadius(_missionItem.acceptance_radius)
                    && cur.type == position_setpoint_s::SETPOINT_TYPE_POSITION) {
                    cur.type = position_setpoint_s::SETPOINT_TYPE_LAND;
                    cur.alt = getAbsoluteAltitudeForItem(_missionItem);
                }
                if (cur.type == position_setpoint_s::SETPOINT_TYPE_LAND) {
                    passed = within(getAcceptanceRadius(_missionItem.acceptance_radius));
                }
                break;
            default:
                passed = within(getAcceptanceRadius(_missionItem.acceptance_radius));
                break;
            }
        } else {
            switch (command) {
            case NAV_WAYPOINT:
                // With a loiter radius of 50 and NAV_FW_ALTL_RAD of 10, a vehicle 55 m away and 25
                // m too high starts to circle, since 55 < 60 and 25 > 20. It passes within 60 m
                // once the height error is at most 10 m.
                if (d >= 0.0f && dz > 2.0f * altAcceptance && dxy < 1.2f * getLoiterRadius()
                    && cur.type == position_setpoint_s::SETPOINT_TYPE_POSITION) {
                    // circle to gain or lose the height
                    cur.type = position_setpoint_s::SETPOINT_TYPE_LOITER;
                    cur.loiter_radius = getLoiterRadius();
                    cur.loiter_direction = 1;
                }
                passed = within(cur.type == position_setpoint_s::SETPOINT_TYPE_LOITER
                                    ? math::max(1.2f * std::fabs(cur.loiter_radius), 10.0f)
                                    : getAcceptanceRadius(_missionItem.acceptance_radius));
                break;
            case NAV_TAKEOFF: {
                // keep flying straight while climbing
                const float bearing = get_bearing_to_next_waypoint(_globalPosition.lat, _globalPosition.lon, cur.lat, cur.lon);
                // Each call pushes the target 1000 m ahead again, so the vehicle cannot overfly it
                // and height alone ends the item.
                waypoint_from_heading_and_distance(_globalPosition.lat, _globalPosition.lon, bearing, 1000.0f, &cur.lat, &cur.lon);
                passed = dz <= altAcceptance;
                break;
            }
            case NAV_LOITER_TIME: {
                if (d < 0.0f) {
                    return false;
                }
                const float radius = getAcceptanceRadius(1.5f * std::fabs(_missionItem.loiter_radius));
                if (dxy <= radius) {
                    cur.type = position_setpoint_s::SETPOINT_TYPE_LOITER;
                }
                passed = d <= radius && dz <= altAcceptance;
                break;
            }
            case NAV_LOITER_TO_ALT: {
                const float radius = getAcceptanceRadius(1.2f * std::fabs(_missionItem.loiter_radius));
                const bool inside = d >= 0.0f && d <= radius && dz <= altAcceptance;
                const float targetAltitude = getAbsoluteAltitudeForItem(_missionItem);
                // Arrival at the entry height starts the circle and sets the target altitude.
                // Later calls find the two altitudes equal and pass once dz, now measured against
                // the target, is small enough.
                if (std::fabs(cur.alt - targetAltitude) >= kEpsilon) {
                    if (inside) {
                        cur.type = position_setpoint_s::SETPOINT_TYPE_LOITER;
                        cur.alt = targetAltitude;
                    }
                } else {
                    passed = inside;
                }
                break;
            }
            case NAV_VTOL_LAND: {
                const float trim = _params[FW_AIRSPD_TRIM];
                // Braking distance from trim speed plus the way flown during the delay: 15 m/s, 2
                // m/s^2 and 1 s give 225 / 4 + 15 = 71.25 m. Inside it the mode becomes
                // rotary-wing; passed stays false, so the next call goes on with the rotary-wing
                // landing rules.
                const float backTransitionDistance = trim * trim / (2.0f * _params[VT_B_DEC_MSS]) + _params[VT_B_REV_DEL] * trim;
                _isRotaryWing = std::fabs(dxy) < backTransitionDistance;
                break;
            }
            case NAV_LAND:
                passed = within(getAcceptanceRadius(_missionItem.acceptance_radius));
                break;
            default:
                passed = within(cur.type == position_setpoint_s::SETPOINT_TYPE_LOITER
                                    ? math::max(1.2f * std::fabs(cur.loiter_radius), 10.0f)
                                    : getAcceptanceRadius(_missionItem.acceptance_radius));
                break;
            }
        }

        if (!passed) {
            return false;
        }
        _positionReached = true;
        _timeReached = _now;
    }

    // hold time
    const float timeInside = getTimeInside(_missionItem);
    if (timeInside >= kEpsilon && _now - _timeReached < timeInside) {
        return false;
    }

    // a fixed-wing loiter is left only with the course towards the next item
    if (!_isRotaryWing && next.valid && cur.type == position_setpoint_s::SETPOINT_TYPE_LOITER
        && (_missionItem.heading_required || command == NAV_WAYPOINT)) {
        const float range = get_distance_to_next_waypoint(cur.lat, cur.lon, next.lat, next.lon);
        if (range > 1.2f * getLoiterRadius()) {
            const float bearing = get_bearing_to_next_waypoint(cur.lat, cur.lon, next.lat, next.lon);
            _missionItem.yaw = bearing;
            const float course = std::atan2(_localVelocity[1], _localVelocity[0]);
            // The wrap matters near south: a bearing of 3.1 and a course of -3.1 differ by 6.2,
            // which wraps to about -0.08 and is within the limit of 0.1 rad.
            if (std::fabs(matrix::wrap_pi(bearing - course)) >= 0.1f) {
                return false;
            }
        }
    }

    // leave the loiter where its tangent towards the next item leaves the circle
    if (_missionItem.exit_xtrack && next.valid && (command == NAV_LOITER_TIME || command == NAV_LOITER_TO_ALT)) {
        const float range = get_distance_to_next_waypoint(cur.lat, cur.lon, next.lat, next.lon);
        float bearing = get_bearing_to_next_waypoint(cur.lat, cur.lon, next.lat, next.lon);
        // The clamp keeps asin defined when the next item lies inside the circle. With a radius of
        // 50 and a range of 100, asin gives 30 degrees and the inner angle is 60; for a clockwise
        // loiter and a next item due east, at 90 degrees, the exit lies at 30 degrees from the
        // centre.
        const float innerAngle = math::kPi / 2.0f - std::asin(math::constrain(_missionItem.loiter_radius / range, -1.0f, 1.0f));
        bearing = cur.loiter_direction > 0 ? bearing - innerAngle : bearing + innerAngle;
        // This overwrites the centre of the circle, so it may run only once per item, as the last
        // step before the item is reported done. setPosSpTriplet then makes the exit point the
        // start of the next leg.
        waypoint_from_heading_and_distance(cur.lat, cur.lon, bearing, std::fabs(cur.loiter_radius), &cur.lat, &cur.lon);
    }

    return true;
}

// Must not be called again once _missionFinished is set: the last item can stay reached, and its
// tail would be added twice.
void NavigateMission::updateCurrentSp(const simulation_state_s& state)
{
    if (!isMissionItemReached()) {
        return;
    }

    if (!_mission.isEmpty() && std::isfinite(_missionItem.latitude)) {
        // Time is split where the group of the reached item changes. Tags 1, 2, 2 reached at 10,
        // 25 and 40 s record 10 s for group 1 and 15 s for group 2; the tail of 15 s then raises
        // group 2 to 30 s.
        if (_missionItem.group_tag != _lastGroupTag) {
            _interWaypointData.append({_missionItem.group_tag, state.time - _lastSplitTime});
            _lastSplitTime = state.time;
            _lastGroupTag = _missionItem.group_tag;
        }
        if (_currentIndex < _mission.count() - 1) {
            _currentIndex += 1;
            _missionItem = _mission.at(_currentIndex);
            setPosSpTriplet();
            // With the latch still set, the new item would skip its position test.
            _positionReached = false;
            return;
        }
    }

    // the last item is done: the tail of the flight goes to the last group
    const float tail = state.time - _lastSplitTime;
    if (!_interWaypointData.isEmpty()) {
        _interWaypointData.last().flight_time += tail;
    } else {
        _interWaypointData.append({_missionItem.group_tag, tail});
    }
    _missionFinished = true;
}
