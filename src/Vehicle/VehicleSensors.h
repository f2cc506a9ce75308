#pragma once

#include <QObject>
#include <QStringList>

#include <cstdint>

class Vehicle;

// The onboard sensor bit words of SYS_STATUS (present, enabled, health and their
// extended counterparts) and the sensor states derived from them.
class VehicleSensors : public QObject
{
    Q_OBJECT

public:
    enum MavlinkSysStatus {
        SysStatusSensor3dGyro = 1,
        SysStatusSensor3dAccel = 2,
        SysStatusSensor3dMag = 4,
        SysStatusSensorAbsolutePressure = 8,
        SysStatusSensorDifferentialPressure = 16,
        SysStatusSensorGPS = 32,
        SysStatusSensorOpticalFlow = 64,
        SysStatusSensorVisionPosition = 128,
        SysStatusSensorLaserPosition = 256,
        SysStatusSensorExternalGroundTruth = 512,
        SysStatusSensorAngularRateControl = 1024,
        SysStatusSensorAttitudeStabilization = 2048,
        SysStatusSensorYawPosition = 4096,
        SysStatusSensorZAltitudeControl = 8192,
        SysStatusSensorXYPositionControl = 16384,
        SysStatusSensorMotorOutputs = 32768,
        SysStatusSensorRCReceiver = 65536,
        SysStatusSensor3dGyro2 = 131072,
        SysStatusSensor3dAccel2 = 262144,
        SysStatusSensor3dMag2 = 524288,
        SysStatusSensorGeoFence = 1048576,
        SysStatusSensorAHRS = 2097152,
        SysStatusSensorTerrain = 4194304,
        SysStatusSensorReverseMotor = 8388608,
        SysStatusSensorLogging = 16777216,
        SysStatusSensorBattery = 33554432,
        SysStatusSensorProximity = 67108864,
        SysStatusSensorSatDuv = 134217728,
        SysStatusSensorPreamCheck = 268435456,
        SysStatusSensorObstacleAvoidance = 536870912,
    };
    Q_ENUM(MavlinkSysStatus)
    enum MavlinkSysStatusExtended {
        SysStatusSensorRecoverySystem = 1,
    };
    Q_ENUM(MavlinkSysStatusExtended)

    Q_PROPERTY(int sensorsPresentBits           READ sensorsPresentBits             NOTIFY sensorsPresentBitsChanged)
    Q_PROPERTY(int sensorsEnabledBits           READ sensorsEnabledBits             NOTIFY sensorsEnabledBitsChanged)
    Q_PROPERTY(int sensorsHealthBits            READ sensorsHealthBits              NOTIFY sensorsHealthBitsChanged)
    Q_PROPERTY(int sensorsUnhealthyBits         READ sensorsUnhealthyBits           NOTIFY sensorsUnhealthyBitsChanged)
    Q_PROPERTY(int sensorsPresentBitsExtended   READ sensorsPresentBitsExtended     NOTIFY sensorsPresentBitsChanged)
    Q_PROPERTY(int sensorsEnabledBitsExtended   READ sensorsEnabledBitsExtended     NOTIFY sensorsEnabledBitsChanged)
    Q_PROPERTY(int sensorsHealthBitsExtended    READ sensorsHealthBitsExtended      NOTIFY sensorsHealthBitsChanged)
    Q_PROPERTY(int sensorsUnhealthyBitsExtended READ sensorsUnhealthyBitsExtended   NOTIFY sensorsUnhealthyBitsChanged)
    Q_PROPERTY(QStringList unhealthySensors     READ unhealthySensors               NOTIFY unhealthySensorsChanged)
    Q_PROPERTY(bool setupState                  READ setupState                     NOTIFY unhealthySensorsChanged)
    Q_PROPERTY(bool warningState                READ warningState                   NOTIFY unhealthySensorsChanged)
    Q_PROPERTY(bool errorState                  READ errorState                     NOTIFY unhealthySensorsChanged)
    Q_PROPERTY(bool readyToFly                  READ readyToFly                     NOTIFY unhealthySensorsChanged)

    explicit VehicleSensors(Vehicle* vehicle);

    Q_INVOKABLE bool testPresent(uint32_t t) const          { return _present & t; }
    Q_INVOKABLE bool testEnabled(uint32_t t) const          { return _enabled & t; }
    Q_INVOKABLE bool testPresentExtended(uint32_t t) const  { return _presentExtended & t; }
    Q_INVOKABLE bool testEnabledExtended(uint32_t t) const  { return _enabledExtended & t; }

public:
    virtual QStringList unhealthySensors() const;
    virtual int sensorsPresentBits() const              { return static_cast<int>(_present); }
    virtual int sensorsEnabledBits() const              { return static_cast<int>(_enabled); }
    virtual int sensorsHealthBits() const               { return static_cast<int>(_health); }
    virtual int sensorsUnhealthyBits() const            { return static_cast<int>(_unhealthy); }
    virtual int sensorsPresentBitsExtended() const      { return static_cast<int>(_presentExtended); }
    virtual int sensorsEnabledBitsExtended() const      { return static_cast<int>(_enabledExtended); }
    virtual int sensorsHealthBitsExtended() const       { return static_cast<int>(_healthExtended); }
    virtual int sensorsUnhealthyBitsExtended() const    { return static_cast<int>(_unhealthyExtended); }
    virtual bool setupState();
    virtual bool warningState();
    virtual bool errorState();
    virtual bool readyToFly();
    virtual void updateSensors(uint32_t present, uint32_t enabled, uint32_t health,
                               uint32_t presentExtended, uint32_t enabledExtended, uint32_t healthExtended);

signals:
    void sensorsPresentBitsChanged(int sensorsPresentBits, int sensorsPresentBitsExtended);
    void sensorsEnabledBitsChanged(int sensorsEnabledBits, int sensorsEnabledBitsExtended);
    void sensorsHealthBitsChanged(int sensorsHealthBits, int sensorsHealthBitsExtended);
    void sensorsUnhealthyBitsChanged(int sensorsUnhealthyBits, int sensorsUnhealthyBitsExtended);
    void unhealthySensorsChanged();

private:
    uint32_t _present = 0;
    uint32_t _presentExtended = 0;
    uint32_t _enabled = 0;
    uint32_t _enabledExtended = 0;
    uint32_t _health = 0;
    uint32_t _healthExtended = 0;
    uint32_t _unhealthy = 0;
    uint32_t _unhealthyExtended = 0;
    Vehicle* _vehicle;
};
