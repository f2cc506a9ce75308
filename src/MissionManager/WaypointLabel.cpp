#include "WaypointLabel.h"

#include "FactMetaData.h"

#include <cmath>

namespace {

// Labels of legs that were never computed carry no distance and no times.
constexpr double kNoDistance = -1.0;
constexpr qint64 kNoTime = -1;

struct WaypointLabelTypes {
    WaypointLabelTypes()
    {
        qRegisterMetaType<WaypointLabel>("WaypointLabel");
        qRegisterMetaType<QList<WaypointLabel>>("QList<WaypointLabel>");
    }
};
const WaypointLabelTypes registerTypes;

} // namespace

WaypointLabel::WaypointLabel()
    : _distanceValue(kNoDistance)
    , _eta(kNoTime)
    , _stationTime(kNoTime)
{
}

WaypointLabel::WaypointLabel(const QGeoCoordinate& from, const QGeoCoordinate& to, const TimeData& eta,
                             const TimeData& stationTime, bool offline)
    : _endPoint(to)
    , _distanceValue(kNoDistance)
    , _eta(eta)
    , _stationTime(stationTime)
    , _offline(offline)
{
    if (from.isValid() && to.isValid()) {
        const double azimuth = from.azimuthTo(to);
        const double length = from.distanceTo(to);
        _location = from.atDistanceAndAzimuth(0.3 * length, azimuth);
        _location.setAltitude(from.altitude());
        _heading = static_cast<int>(std::trunc(azimuth));
        _distanceValue = length;
    }
    _timeString = _eta.timeString(TIME_FORMAT_MM_SS);
    _stationTimeString = _stationTime.timeString(TIME_FORMAT_MM_SS);
    _distanceString = FactMetaData::getAppSettingsHorizonDistanceUnits() == 1 ? _distanceValue.getInMetersString(0)
                                                                              : _distanceValue.getInFeetString(0);
}

WaypointLabel::WaypointLabel(const WaypointLabel& other)
    : WaypointLabel()
{
    _copy(other);
}

WaypointLabel& WaypointLabel::operator=(const WaypointLabel& other)
{
    if (this != &other) {
        _location = QGeoCoordinate();
        _endPoint = QGeoCoordinate();
        _distanceValue = kNoDistance;
        _eta = kNoTime;
        _stationTime = kNoTime;
        _heading = 0;
        _offline = false;
        _timeString.clear();
        _stationTimeString.clear();
        _distanceString.clear();
        _copy(other);
    }
    return *this;
}

void WaypointLabel::_copy(const WaypointLabel& other)
{
    // A label without a place carries nothing worth showing: the copy is an empty label.
    if (!other._location.isValid()) {
        return;
    }
    _location = other._location;
    _endPoint = other._endPoint;
    _distanceValue = other._distanceValue;
    _eta = other._eta;
    _stationTime = other._stationTime;
    _heading = other._heading;
    _offline = other._offline;
    _timeString = other._timeString;
    _stationTimeString = other._stationTimeString;
    _distanceString = other._distanceString;
}

// Every value the label shows takes part, the station time and the offline flag
// included: a label whose station time moved on is a new label to publish.
bool WaypointLabel::operator==(const WaypointLabel& other) const
{
    return _location == other._location && _endPoint == other._endPoint && _distanceValue == other._distanceValue
           && _eta == other._eta && _stationTime == other._stationTime && _heading == other._heading
           && _offline == other._offline;
}
