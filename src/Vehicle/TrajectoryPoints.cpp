/*
 * Turns the vehicle's position signals into a trail between start() and stop(). A position that
 * passes the time, sender and distance checks either extends the last segment or begins a new one,
 * judged against the azimuth stored when that segment began; signals tell listeners which
 * happened. Counters of clears and thinnings let restore() see whether a checkpoint's point count
 * still fits the list.
 */
#include "TrajectoryPoints.h"

#include "Utility/SteadyClock.h"
#include "Vehicle.h"

#include <QtNumeric>

#include <cmath>
#include <new>

ORV_LOGGING_CATEGORY(TrajectoryPointsLog, "TrajectoryPointsLog")

// The track steps on the clock the vehicle judges its senders by.
TrajectoryPoints::TrajectoryPoints(Vehicle* vehicle, QObject* parent)
    : TrajectoryPoints(vehicle, parent, &SteadyClock::msecs)
{
}

TrajectoryPoints::TrajectoryPoints(Vehicle* vehicle, QObject* parent, Clock clock)
    : QObject(parent)
    , _vehicle(vehicle)
    , _clock(std::move(clock))
    , _lastAzimuth(qQNaN())
{
    _updateDistanceTolerance();
    // Reserving only avoids later reallocation; on failure the list still grows as points are
    // added.
    try {
        _points.reserve(kReservedPoints);
    } catch (const std::bad_alloc&) {
        qCWarning(TrajectoryPointsLog) << "Failed to reserve" << kReservedPoints << "points for trajectory.";
    }
    connect(_vehicle, &Vehicle::vehicleTypeChanged, this, &TrajectoryPoints::_updateDistanceTolerance);
}

void TrajectoryPoints::_updateDistanceTolerance()
{
    _distanceTolerance = (_vehicle->vtol() || _vehicle->fixedWing()) ? 4.0 : 2.0;
}

void TrajectoryPoints::start()
{
    clear();
    // A second start() clears the trail but does not connect again, which would handle each
    // position twice.
    if (!_coordinateConnection) {
        _coordinateConnection = connect(_vehicle, &Vehicle::coordinateChanged, this, &TrajectoryPoints::_vehicleCoordinateChanged);
    }
}

// The points stay, so the trail can still be read until the next clear().
void TrajectoryPoints::stop()
{
    disconnect(_coordinateConnection);
    _coordinateConnection = QMetaObject::Connection();
}

void TrajectoryPoints::clear()
{
    _clears++;
    _points.clear();
    // With no direction known, the next step has to add a point.
    _lastAzimuth = qQNaN();
    emit pointsCleared();
}

void TrajectoryPoints::_vehicleCoordinateChanged(QGeoCoordinate coordinate)
{
    const qint64 now = _clock();
    if (_stepStartMs >= 0 && now - _stepStartMs < kMinStepMsecs) {
        return;
    }
    // A stand-in's positions, shown while the vehicle's own senders are silent, are not the
    // vehicle's flight.
    if (!coordinate.isValid() || !_vehicle->coordinateFromOwnSender()) {
        return;
    }
    if (_points.isEmpty()) {
        _points.append(QVariant::fromValue(coordinate));
        emit pointAdded(coordinate);
        return;
    }

    const QGeoCoordinate last = _points.last().value<QGeoCoordinate>();
    const double distance = last.distanceTo(coordinate);
    // Skipped movement is not lost, as distance is measured from the last stored point: at a 2 m
    // tolerance, positions 1.5 m and then 3 m away give one step of 3 m.
    if (distance < _distanceTolerance) {
        return;
    }
    _stepStartMs = now;
    _vehicle->updateFlightDistance(distance);

    const double azimuth = last.azimuthTo(coordinate);
    // The change of direction the short way round: a course across north (359.5° then
    // 0.5°) is one direction, not a turn of 359°.
    double turn = std::fabs(azimuth - _lastAzimuth);
    if (turn > 180.0) {
        turn = 360.0 - turn;
    }
    // NaN makes the comparison false, hence its own test; it keeps the first point in place as the
    // trail's start. _lastAzimuth changes only when a point is added, so a slow curve adds up:
    // from 90°, steps at 90.8° and 91.2° move the last point, 91.6° adds one.
    if (qIsNaN(_lastAzimuth) || turn > kAzimuthTolerance) {
        if (_points.count() > kReservedPoints) {
            qCDebug(TrajectoryPointsLog) << "TrajectoryPoints: down sampling trajectory.";
            thin(_points);
            _thins++;
            // Sent before the append, so a listener that reloads the list gets the new point once,
            // through pointAdded.
            emit pointsUpdated();
        }
        _points.append(QVariant::fromValue(coordinate));
        _lastAzimuth = azimuth;
        emit pointAdded(coordinate);
    } else {
        _points.last() = QVariant::fromValue(coordinate);
        emit updateLastPoint(coordinate);
    }
}

void TrajectoryPoints::thin(QVariantList& points)
{
    // The points at 1, 4, 7, ... go, as long as a later point stays after them: the
    // same points as removing position 1, 3, 5, ... of the shortening list one at a
    // time, in one pass.
    const int count = points.count();
    QVariantList kept;
    kept.reserve(count);
    int removed = 0;
    for (int i = 0; i < count; ++i) {
        // The second condition spares the last point: of points 0 to 4 only 1 goes, since at i = 4
        // the test is 3 < 3.
        const bool removable = (i % 3 == 1) && (1 + 2 * removed < count - removed - 1);
        if (removable) {
            ++removed;
        } else {
            kept.append(points.at(i));
        }
    }
    points.swap(kept);
}

TrajectoryPoints::Checkpoint TrajectoryPoints::checkpoint() const
{
    Checkpoint checkpoint;
    checkpoint.count = _points.count();
    // Kept beside the count because later steps may move this point in place.
    checkpoint.last = _points.isEmpty() ? QVariant() : _points.last();
    checkpoint.lastAzimuth = _lastAzimuth;
    checkpoint.stepStartMs = _stepStartMs;
    checkpoint.clears = _clears;
    checkpoint.thins = _thins;
    return checkpoint;
}

void TrajectoryPoints::restore(const Checkpoint& checkpoint)
{
    if (checkpoint.clears != _clears) {
        // Everything recorded since came after the checkpoint.
        clear();
        return;
    }
    // After thinning, the count no longer marks the same point; a count beyond the list would put
    // the erase below out of range.
    if (checkpoint.thins != _thins || checkpoint.count > _points.count()) {
        qCDebug(TrajectoryPointsLog) << "TrajectoryPoints: thinned since the checkpoint, kept as it is";
        return;
    }
    if (checkpoint.count == _points.count() && (checkpoint.count == 0 || _points.last().value<QGeoCoordinate>() == checkpoint.last.value<QGeoCoordinate>())) {
        return;
    }
    // If the checkpoint had 5 points and there are now 7, the last two go and the fifth returns to
    // its saved position.
    _points.erase(_points.begin() + checkpoint.count, _points.end());
    if (checkpoint.count > 0) {
        _points.last() = checkpoint.last;
    }
    // The next step is then judged against the direction and time that held at the checkpoint.
    _lastAzimuth = checkpoint.lastAzimuth;
    _stepStartMs = checkpoint.stepStartMs;
    emit pointsUpdated();
}
