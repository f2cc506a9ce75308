#pragma once

#include <QGeoCoordinate>
#include <QList>
#include <QMetaType>
#include <QString>

#include "DataTypes/DistanceData.h"
#include "DataTypes/TimeData.h"

// The map label of one leg of the mission: where it stands (30 % along the leg), the
// leg's flight time, the station time, the leg's length and heading, and whether the
// plan is edited offline. A value type the mission controller publishes as a list.
class WaypointLabel
{
    Q_GADGET
    Q_PROPERTY(QGeoCoordinate location    MEMBER _location)
    Q_PROPERTY(QString        time        MEMBER _timeString)
    Q_PROPERTY(QString        stationTime MEMBER _stationTimeString)
    Q_PROPERTY(QString        distance    MEMBER _distanceString)
    Q_PROPERTY(int            heading     MEMBER _heading)
    Q_PROPERTY(bool           offline     MEMBER _offline)

public:
    WaypointLabel();
    WaypointLabel(const QGeoCoordinate& from, const QGeoCoordinate& to, const TimeData& eta, const TimeData& stationTime,
                  bool offline);
    WaypointLabel(const WaypointLabel& other);
    WaypointLabel& operator=(const WaypointLabel& other);

    bool operator==(const WaypointLabel& other) const;
    bool operator!=(const WaypointLabel& other) const { return !(*this == other); }

    bool isLocationValid() const { return _location.isValid(); }

    QGeoCoordinate location() const     { return _location; }
    QGeoCoordinate endPoint() const     { return _endPoint; }
    DistanceData   distanceValue() const { return _distanceValue; }
    TimeData       eta() const          { return _eta; }
    TimeData       stationTimeValue() const { return _stationTime; }
    int            heading() const      { return _heading; }
    bool           offline() const      { return _offline; }
    QString        timeText() const     { return _timeString; }
    QString        stationTimeText() const { return _stationTimeString; }
    QString        distanceText() const { return _distanceString; }

private:
    void _copy(const WaypointLabel& other);

    QGeoCoordinate _location;
    QGeoCoordinate _endPoint;
    DistanceData   _distanceValue;
    TimeData       _eta;
    TimeData       _stationTime;
    int            _heading = 0;
    bool           _offline = false;
    QString        _timeString;
    QString        _stationTimeString;
    QString        _distanceString;
};

Q_DECLARE_METATYPE(WaypointLabel)
Q_DECLARE_METATYPE(QList<WaypointLabel>)
