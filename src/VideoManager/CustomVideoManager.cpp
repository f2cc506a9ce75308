#include "CustomVideoManager.h"

#include <cmath>
#include <limits>

CustomVideoManager::CustomVideoManager(OrvApplication* app, OrvToolbox* toolbox)
    : VideoManager(app, toolbox)
    , _hfov(std::numeric_limits<double>::quiet_NaN())
    , _trackingDistance(std::numeric_limits<double>::quiet_NaN())
{
}

double CustomVideoManager::hfov()
{
    return std::isnan(_hfov) ? VideoManager::hfov() : _hfov;
}

void CustomVideoManager::setHFOV(double hfov)
{
    // NaN never equals anything, so storing it again counts as a change.
    if (!(hfov == _hfov)) {
        _hfov = hfov;
        emit hfovChanged();
    }
}

void CustomVideoManager::setTrackingCoordinate(double latitude, double longitude, double altitude)
{
    setTrackingCoordinate(QGeoCoordinate(latitude, longitude, altitude));
}

void CustomVideoManager::setTrackingCoordinate(const QGeoCoordinate& coordinate)
{
    if (!coordinate.isValid()) {
        return;
    }
    if (_trackingCoordinate.isValid() && _trackingCoordinate.latitude() == coordinate.latitude() &&
        _trackingCoordinate.longitude() == coordinate.longitude() &&
        _trackingCoordinate.altitude() == coordinate.altitude()) {
        return;
    }
    _trackingCoordinate = coordinate;
    emit trackingCoordinateChanged();
}

void CustomVideoManager::setTrackingDistance(double distance)
{
    if (!(distance == _trackingDistance)) {
        _trackingDistance = distance;
        emit trackingDistanceChanged();
    }
}

void CustomVideoManager::setFrameTimestamp(unsigned long long timestamp)
{
    if (timestamp != _frameTimestamp) {
        _frameTimestamp = timestamp;
        emit frameTimestampChanged(timestamp);
    }
}

void CustomVideoManager::setFrameId(unsigned short id)
{
    if (id != _frameId) {
        _frameId = id;
        emit frameIdChanged(id);
    }
}
