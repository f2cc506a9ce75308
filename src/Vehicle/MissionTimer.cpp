/*
 * Estimates the seconds left in a multirotor's mission and counts them down. Flight-mode and
 * mission-index signals trigger a fresh estimate, which walks the vehicle's item list leg by leg;
 * between those events a one-second timer only subtracts. The flight mode decides whether the
 * timer runs, while an index change replaces the value and leaves the timer alone. start() has to
 * be called before any of these signals has an effect.
 */
#include "MissionTimer.h"

#include <cmath>

#include "MissionItem.h"
#include "MissionManager.h"
#include "ParameterManager.h"
#include "Vehicle.h"

ORV_LOGGING_CATEGORY(MissionTimerLog, "MissionTimerLog")

MissionTimer::MissionTimer(Vehicle* vehicle, QObject* parent)
    : QObject(parent)
    , _vehicle(vehicle)
{
    _timer.setInterval(1000);
}

void MissionTimer::start()
{
    // Call once per object: a second call would connect the slots again, and each tick would then
    // take off two seconds.
    if (!_vehicle) {
        qCWarning(MissionTimerLog) << "MissionTimer: Vehicle pointer is null, but it is required for this class";
        return;
    }
    // The vehicle type is tested only here. Without the connections below, the estimate and the
    // timer stay idle for other vehicles.
    if (!_vehicle->multiRotor()) {
        qCDebug(MissionTimerLog) << "MissionTimer is not active, because vehicle is not a multirotor";
        return;
    }
    connect(_vehicle, &Vehicle::flightModeChanged, this, &MissionTimer::_vehicleFlightModeChanged);
    connect(_vehicle->missionManager(), &PlanManager::currentIndexChanged, this, &MissionTimer::_currentIndexHandler);
    connect(&_timer, &QTimer::timeout, this, &MissionTimer::_remainingMissionTimerHandler);
}

double MissionTimer::calculateFlightTime(double distance, double acceleration, double speed)
{
    // Speeding up and braking together cover speed² / acceleration. With 100 m, 2 m/s² and 10 m/s
    // that is 50 m in 10 s, and the other 50 m at full speed take 5 s, 15 s in all. Speed and
    // acceleration must be above zero.
    if (distance > speed * speed / acceleration) {
        return (distance - speed * speed / acceleration) / speed + 2 * speed / acceleration;
    }
    // Too short to reach full speed: half the way speeds up, half brakes. 8 m at 2 m/s² take
    // sqrt(32 / 2) = 4 s.
    return std::sqrt(4 * distance / acceleration);
}

double MissionTimer::estimateTimeToCoordinate(const QGeoCoordinate& from, const QGeoCoordinate& to, const FlightSpeed& speeds)
{
    double horizontal = 0;
    double climb = 0;
    if (from.isValid() && to.isValid()) {
        horizontal = from.distanceTo(to);
        climb = to.altitude() - from.altitude();
        // A coordinate without altitude has NaN there, which would spread through the whole total;
        // such a leg counts as level.
        if (std::isnan(climb)) {
            climb = 0;
        }
    }
    // Horizontal and vertical times are added, as if flown one after the other. An invalid end
    // point leaves both distances at 0.
    double time = calculateFlightTime(horizontal, speeds.horizontalAcceleration, speeds.hoverSpeed);
    if (climb > 0) {
        time += calculateFlightTime(climb, speeds.ascentAcceleration, speeds.ascentSpeed);
    } else if (climb < 0) {
        time += calculateFlightTime(-climb, speeds.descentAcceleration, speeds.descentSpeed);
    }
    return time;
}

MissionTimer::FlightSpeed MissionTimer::_defaultFlightSpeed() const
{
    FlightSpeed speeds;
    ParameterManager* parameters = _vehicle ? _vehicle->parameterManager() : nullptr;
    auto value = [this, parameters](const char* name) {
        const QString param = QString::fromLatin1(name);
        if (parameters && parameters->parameterExists(_vehicle->defaultComponentId(), param)) {
            return parameters->getParameter(_vehicle->defaultComponentId(), param)->rawValue().toDouble();
        }
        // A missing parameter falls back to 1.0, which keeps the divisions in
        // calculateFlightTime() defined.
        return 1.0;
    };
    speeds.hoverSpeed = value("MPC_XY_CRUISE");
    speeds.ascentSpeed = value("MPC_Z_VEL_MAX_UP");
    speeds.descentSpeed = value("MPC_Z_VEL_MAX_DN");
    speeds.horizontalAcceleration = value("MPC_ACC_HOR");
    speeds.ascentAcceleration = value("MPC_ACC_UP_MAX");
    speeds.descentAcceleration = value("MPC_ACC_DOWN_MAX");
    return speeds;
}

double MissionTimer::calculateRemainingMissionTime(const QList<MissionItem*>& items, int currentIndex)
{
    const QGeoCoordinate home = _vehicle->homePosition();
    QGeoCoordinate start = home;
    if (_vehicle->coordinate().isValid()) {
        start = _vehicle->coordinate();
        qCDebug(MissionTimerLog) << "Vehicle position valid, using it as start position" << start;
    }

    FlightSpeed speeds = _defaultFlightSpeed();
    double total = 0;
    // Starts at item 0 and not at currentIndex, because a speed change already passed still
    // governs the legs ahead. Other passed items are skipped further down.
    for (int i = 0; i < items.count(); i++) {
        const MissionItem* item = items[i];
        const double speed = item->specifiedFlightSpeed();
        if (!std::isnan(speed)) {
            switch (static_cast<int>(item->param1())) {
            case 1: speeds.hoverSpeed = speed; break;
            case 2: speeds.ascentSpeed = speed; break;
            case 3: speeds.descentSpeed = speed; break;
            default: break;
            }
            qCDebug(MissionTimerLog) << "Flight speed changed to: hover:" << speeds.hoverSpeed << "ascent:" << speeds.ascentSpeed
                                     << "descent:" << speeds.descentSpeed;
            continue;
        }
        if (i < currentIndex) {
            continue;
        }
        switch (item->command()) {
        case MAV_CMD_CONDITION_DELAY:
            if (item->param1() > 0) {
                total += item->param1();
            }
            break;
        case MAV_CMD_NAV_WAYPOINT: {
            QGeoCoordinate target = item->coordinate();
            // Relative heights are raised to the home altitude's reference before legs are
            // compared: 30 m above a home at 488 m becomes 518 m.
            if (item->frame() == MAV_FRAME_GLOBAL_RELATIVE_ALT) {
                target.setAltitude(target.altitude() + home.altitude());
            }
            total += estimateTimeToCoordinate(start, target, speeds) + item->param1();
            start = target;
            break;
        }
        case MAV_CMD_NAV_RETURN_TO_LAUNCH:
        case MAV_CMD_NAV_LAND: {
            QGeoCoordinate target = home;
            // Landing keeps the position of the last leg and takes only home's altitude, so the
            // leg is purely vertical.
            if (item->command() == MAV_CMD_NAV_LAND) {
                target.setLatitude(start.latitude());
                target.setLongitude(start.longitude());
            }
            // Uses the parameter speeds afresh, so speed items of the mission do not affect the
            // return or landing.
            const double leg = estimateTimeToCoordinate(start, target, _defaultFlightSpeed());
            total += leg;
            qCDebug(MissionTimerLog) << "Total:" << total << "Time to land" << i << ":" << leg;
            start = target;
            break;
        }
        default:
            break;
        }
    }
    _setRemainingMissionTime(total);
    return total;
}

void MissionTimer::_setRemainingMissionTime(double value)
{
    // The comparison is relative: two zeros count as equal, while zero against any other value
    // counts as a change.
    if (!qFuzzyCompare(value, _remainingMissionTime)) {
        _remainingMissionTime = value;
        emit remainingMissionTimeChanged();
    }
}

void MissionTimer::_recompute()
{
    MissionManager* manager = _vehicle->missionManager();
    calculateRemainingMissionTime(manager->vehicleItems(), manager->currentIndex());
}

void MissionTimer::_vehicleFlightModeChanged(const QString& flightMode)
{
    // Recomputes before starting, so the first tick counts down from a fresh value.
    if (flightMode == _vehicle->missionFlightMode()) {
        _recompute();
        _timer.start(1000);
        emit missionTimerActiveChanged();
    } else if (flightMode == _vehicle->rtlFlightMode()) {
        // A return keeps the countdown as it is.
    } else if (_timer.isActive()) {
        _timer.stop();
        emit missionTimerActiveChanged();
    }
}

void MissionTimer::_currentIndexHandler(int currentIndex)
{
    qCDebug(MissionTimerLog) << "_currentIndexHandler(" << currentIndex << ")";
    _recompute();
}

void MissionTimer::_remainingMissionTimerHandler()
{
    // 2.4 goes to 1.4 and 0.4; the third tick sets 0 and stops the timer, so the value does not
    // turn negative.
    if (_remainingMissionTime >= 1) {
        _remainingMissionTime -= 1;
        emit remainingMissionTimeChanged();
    } else {
        _remainingMissionTime = 0;
        _timer.stop();
        emit missionTimerActiveChanged();
    }
}
