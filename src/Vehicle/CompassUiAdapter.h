/*
 * Keeps display copies of a vehicle's attitude, heading, wind, speed, altitude and distance
 * readings and offers them to QML as read-only properties. Readings enter through the setters, and
 * the inline getters hand back the stored members, so such a read from QML does not go to the
 * vehicle. Changes are tracked by group: one flag in _dirty stands for several related values, and
 * the properties of a group share a NOTIFY signal. Values, flags and timer are members of the
 * adapter and go with it.
 */
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariant>

class Vehicle;

// Feeds the fly view's compass instrument: rounds each telemetry value for display,
// remembers which groups of values changed and tells QML about them in one batch every
// 150 ms.
class CompassUiAdapter : public QObject
{
    Q_OBJECT

    Q_PROPERTY(double  gimbalYaw               READ gimbalYaw               NOTIFY gimbalYawChanged)
    Q_PROPERTY(double  roll                    READ roll                    NOTIFY rollChanged)
    Q_PROPERTY(double  pitch                   READ pitch                   NOTIFY pitchChanged)
    Q_PROPERTY(double  heading                 READ heading                 NOTIFY headingChanged)
    Q_PROPERTY(double  headingToHome           READ headingToHome           NOTIFY headingChanged)
    Q_PROPERTY(double  windSpeed               READ windSpeed               NOTIFY windChanged)
    Q_PROPERTY(double  windDirection           READ windDirection           NOTIFY windChanged)
    Q_PROPERTY(double  groundSpeed             READ groundSpeed             NOTIFY speedChanged)
    Q_PROPERTY(double  airSpeed                READ airSpeed                NOTIFY speedChanged)
    Q_PROPERTY(double  climbRate               READ climbRate               NOTIFY speedChanged)
    Q_PROPERTY(double  altitudeRelative        READ altitudeRelative        NOTIFY altitudeChanged)
    Q_PROPERTY(double  altitudeAMSL            READ altitudeAMSL            NOTIFY altitudeChanged)
    Q_PROPERTY(double  altitudeAGL             READ altitudeAGL             NOTIFY altitudeChanged)
    Q_PROPERTY(double  distanceToHome          READ distanceToHome          NOTIFY distanceToHomeChanged)
    Q_PROPERTY(QString currDistanceSensor      READ currDistanceSensor      NOTIFY currDistanceSensorChanged)
    Q_PROPERTY(bool    showDistanceSensorMeter READ showDistanceSensorMeter NOTIFY showDistanceSensorMeterChanged FINAL)
    Q_PROPERTY(int     fovDirection            READ fovDirection            NOTIFY fovDirectionChanged)

public:
    static constexpr int kUpdateIntervalMsecs = 150;

    explicit CompassUiAdapter(QObject* parent);

    void setVehicle(Vehicle* vehicle);

    double  gimbalYaw() const           { return _gimbalYaw; }
    double  roll() const                { return _roll; }
    double  pitch() const               { return _pitch; }
    double  heading() const             { return _heading; }
    double  headingToHome() const       { return _headingToHome; }
    double  windSpeed() const           { return _windSpeed; }
    double  windDirection() const       { return _windDirection; }
    double  groundSpeed() const         { return _groundSpeed; }
    double  airSpeed() const            { return _airSpeed; }
    double  climbRate() const           { return _climbRate; }
    double  altitudeRelative() const    { return _altitudeRelative; }
    double  altitudeAMSL() const        { return _altitudeAMSL; }
    double  altitudeAGL() const         { return _altitudeAGL; }
    double  distanceToHome() const      { return _distanceToHome; }
    QString currDistanceSensor() const;
    bool    showDistanceSensorMeter() const { return _metric; }
    int     fovDirection() const        { return _fovDirection; }
    unsigned maxDistanceSensor() const;
    bool    distanceSensorValid() const { return _distanceSensorValid; }

    // Overloaded on the argument type: a plain int converts equally well to double and to
    // unsigned, so such a call does not compile until the caller casts it.
    double   convertDistanceSensorValue(double value) const;
    unsigned convertDistanceSensorValue(unsigned value) const;

    void setGimbalYaw(double gimbalYaw);

public slots:
    // Passing QVariant lets signals that carry a QVariant connect to these slots directly,
    // whatever number type is inside.
    void setRoll(QVariant value);
    void setPitch(QVariant value);
    void setHeading(QVariant value);
    void setHeadingToHome(QVariant value);
    void setWindSpeed(QVariant value);
    void setWindDirection(QVariant value);
    void setGroundSpeed(QVariant value);
    void setAirSpeed(QVariant value);
    void setClimbRate(QVariant value);
    void setAltitudeRelative(QVariant value);
    void setAltitudeAMSL(QVariant value);
    void setAltitudeAGL(QVariant value);
    void setDistanceToHome(QVariant value);
    void setCurrDistanceSensor(QVariant value);
    void setDistanceSensorQualitySignal(QVariant value);
    void setMaxDistanceSensor(QVariant value);

signals:
    void gimbalYawChanged();
    void rollChanged();
    void pitchChanged();
    // Serves both heading and headingToHome, so a change of one makes QML read the other again as
    // well; wind, speed and altitude share their signals in the same way.
    void headingChanged();
    void windChanged();
    void speedChanged();
    void altitudeChanged();
    void distanceToHomeChanged();
    void currDistanceSensorChanged();
    void fovDirectionChanged();
    // Neither this signal nor maxDistanceSensorChanged is the NOTIFY of a property: their values
    // are reached through C++ getters, so a QML binding cannot follow them.
    void distanceSensorValidChanged();
    void maxDistanceSensorChanged();
    void showDistanceSensorMeterChanged();

private slots:
    void updateUI();

private:
    // Indexes _dirty. Enumerators count from 0, so GroupCount is 9 and sizes the array; a new
    // group has to go before it, or its index would fall outside.
    enum Group { GimbalYaw, Roll, Pitch, Heading, Wind, Speed, Altitude, DistanceToHome, DistanceSensor, GroupCount };

    void initConnections();
    // The field comes by reference, so one function can serve the double members. The group must
    // be the one whose signal notifies the field's property: _headingToHome goes with Heading,
    // _climbRate with Speed.
    void _store(double& field, double value, Group group);
    static double _tenths(double value);

    double   _gimbalYaw = 0;
    double   _roll = 0;
    double   _pitch = 0;
    double   _heading = 0;
    double   _headingToHome = 0;
    double   _windSpeed = 0;
    double   _windDirection = 0;
    double   _groundSpeed = 0;
    double   _airSpeed = 0;
    double   _climbRate = 0;
    double   _altitudeRelative = 0;
    double   _altitudeAMSL = 0;
    double   _altitudeAGL = 0;
    double   _distanceToHome = 0;
    double   _currDistanceSensor = 0;
    // Starts all false: no group counts as changed before a value has come in.
    bool     _dirty[GroupCount] = {};
    bool     _metric = false;
    bool     _distanceSensorValid = true;
    uint8_t  _distanceSensorQuality = 100;
    int      _maxDistanceSensor = 0;
    int      _fovDirection = 0;
    QTimer   _updateTimer;
    // Null until a vehicle is set. A plain pointer, which neither owns the vehicle nor notices
    // when it is destroyed.
    Vehicle* _vehicle = nullptr;
    bool     _connected = false;
};
