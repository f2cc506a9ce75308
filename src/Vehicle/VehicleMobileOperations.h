#pragma once

#include <QGeoCoordinate>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QVariant>

class Fact;
class Vehicle;

// Mobile operations: while the operator's setting is on, the vehicle's home follows
// the ground station. Each station position more than 2 m from home goes to the
// vehicle as DO_SET_HOME. The station position comes from the position source's
// gcsPositionChanged(QGeoCoordinate) signal.
class VehicleMobileOperations : public QObject
{
    Q_OBJECT

public:
    VehicleMobileOperations(Vehicle* vehicle, Fact* enabledSetting, QObject* positionSource);

    bool enabled() const { return _enabled; }

    // The altitude sent with a new home: the position's own unless the terrain there is
    // higher. Never NaN: without a terrain height the position's altitude stands.
    static double homeAltitude(double positionAltitude, double terrainAltitude);

    static constexpr double minimumMoveMeters = 2.0;

private slots:
    void _mobileOperationsEnabledChanged(const QVariant& value);
    void _setMobileOperationsHome(const QGeoCoordinate& coordinate);

private:
    void _followStation(bool follow);

    Vehicle*            _vehicle;
    QPointer<Fact>      _enabledSetting;
    QPointer<QObject>   _positionSource;
    QMetaObject::Connection _positionConnection;
    bool                _enabled = false;
};
