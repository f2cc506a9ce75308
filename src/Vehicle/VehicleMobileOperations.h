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
// gcsPositionChanged(QGeoCoordinate) signal, or, while the radio front end is in use
// and knows where its radio box is, from the radio source's
// radioCoordinateChanged(QGeoCoordinate) (with its radioCoordinateValid property and
// radioCoordinateValidChanged(bool) signal). Once the radio position has been taken it
// stays the source until mobile operations are switched off.
class VehicleMobileOperations : public QObject
{
    Q_OBJECT

public:
    VehicleMobileOperations(Vehicle* vehicle, Fact* enabledSetting, QObject* positionSource,
                            QObject* radioSource = nullptr, Fact* useRadioSetting = nullptr);

    bool enabled() const { return _enabled; }

    // The altitude sent with a new home: the position's own unless the terrain there is
    // higher. Never NaN: without a terrain height the position's altitude stands.
    static double homeAltitude(double positionAltitude, double terrainAltitude);

    static constexpr double minimumMoveMeters = 2.0;

private slots:
    void _mobileOperationsEnabledChanged(const QVariant& value);
    void _setMobileOperationsHome(const QGeoCoordinate& coordinate);
    void _setMobileOperationsSource(bool radioSource);

private:
    void _selectSource();
    void _stopFollowing();

    Vehicle*            _vehicle;
    QPointer<Fact>      _enabledSetting;
    QPointer<QObject>   _positionSource;
    QPointer<QObject>   _radioSource;
    QPointer<Fact>      _useRadioSetting;
    QMetaObject::Connection _positionConnection;
    QMetaObject::Connection _radioConnection;
    QMetaObject::Connection _radioValidConnection;
    bool                _enabled = false;
    bool                _radioSourceEnforced = false;
};
