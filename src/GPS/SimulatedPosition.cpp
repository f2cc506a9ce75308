/*
 * Moves a stored position one step at each timer tick and emits it. Vehicles reach into the same
 * stored position: a valid home replaces its coordinate, whether or not the timer runs, and the
 * next tick walks on from there. The direction and speed attributes stay as the constructor set
 * them.
 */
#include "SimulatedPosition.h"

#include <QDateTime>

#include "MultiVehicleManager.h"
#include "Vehicle.h"

SimulatedPosition::SimulatedPosition(MultiVehicleManager* vehicles, QObject* parent)
    : QGeoPositionInfoSource(parent)
{
    _lastPosition.setTimestamp(QDateTime::currentDateTimeUtc());
    _lastPosition.setCoordinate(QGeoCoordinate(47.397742, 8.5455941, 488));
    _lastPosition.setAttribute(QGeoPositionInfo::Direction, 45);
    _lastPosition.setAttribute(QGeoPositionInfo::GroundSpeed, 0.5);
    _lastPosition.setAttribute(QGeoPositionInfo::VerticalSpeed, 0.1);

    if (vehicles) {
        connect(vehicles, &MultiVehicleManager::vehicleAdded, this, &SimulatedPosition::_vehicleAdded);
    }
    connect(&_updateTimer, &QTimer::timeout, this, &SimulatedPosition::_updatePosition);
}

QGeoPositionInfo SimulatedPosition::lastKnownPosition(bool) const
{
    return _lastPosition;
}

QGeoPositionInfoSource::PositioningMethods SimulatedPosition::supportedPositioningMethods() const
{
    return AllPositioningMethods;
}

int SimulatedPosition::minimumUpdateInterval() const
{
    return 1000;
}

QGeoPositionInfoSource::Error SimulatedPosition::error() const
{
    return NoError;
}

void SimulatedPosition::startUpdates()
{
    // updateInterval() is 0 until someone sets one, so the minimum then decides: max(1000, 0)
    // gives 1000 ms.
    _updateTimer.start(qMax(minimumUpdateInterval(), updateInterval()));
}

void SimulatedPosition::stopUpdates()
{
    _updateTimer.stop();
}

void SimulatedPosition::requestUpdate(int)
{
    // Answers at once with a timeout instead of a position, whatever the time allowed.
    emit updateTimeout();
}

void SimulatedPosition::_updatePosition()
{
    const int interval = _updateTimer.interval();
    const double factor = interval > 0 ? 1000.0 / interval : 1.0;
    QGeoCoordinate coordinate = _lastPosition.coordinate().atDistanceAndAzimuth(0.5 * factor, 45, 0.1 * factor);
    _lastPosition.setCoordinate(coordinate);
    emit positionUpdated(_lastPosition);
}

void SimulatedPosition::_vehicleAdded(Vehicle* vehicle)
{
    const QGeoCoordinate home = vehicle->homePosition();
    if (home.isValid()) {
        _lastPosition.setCoordinate(home);
    } else {
        // Without a valid home yet, the walk goes on from where it is until this vehicle reports
        // one.
        connect(vehicle, &Vehicle::homePositionChanged, this, &SimulatedPosition::_vehicleHomePositionChanged);
    }
}

void SimulatedPosition::_vehicleHomePositionChanged(QGeoCoordinate homePosition)
{
    // Returning before the disconnect keeps the connection alive for a later, valid home.
    if (!homePosition.isValid()) {
        return;
    }
    _lastPosition.setCoordinate(homePosition);
    // Dropping the connection after the first valid home keeps later home changes of that vehicle
    // from moving the walk. sender() is null when the slot is called directly, and the disconnect
    // is then skipped.
    if (Vehicle* vehicle = qobject_cast<Vehicle*>(sender())) {
        disconnect(vehicle, &Vehicle::homePositionChanged, this, &SimulatedPosition::_vehicleHomePositionChanged);
    }
}
