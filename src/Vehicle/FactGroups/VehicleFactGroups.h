/*
 * Declares the objects through which telemetry values reach the property system. One macro turns a
 * name into a Fact held by value, its accessor, its name constant and a constant property, so most
 * classes are little more than a list of names and a constructor. The Fact pointers stay the same
 * for a group's whole life, so a binding takes the pointer once and follows the value through the
 * Fact itself. State that is not a Fact, such as the GPS coordinate and flags or the battery's
 * fault strings, uses ordinary properties with change signals of the group.
 */
#pragma once

#include <QGeoCoordinate>
#include <QList>
#include <QPair>
#include <QStringList>
#include <QTimer>

#include "Fact.h"
#include "FactGroup.h"

// The telemetry fact groups of a vehicle. The vehicle parses the messages and writes
// the facts; the groups batch the change notifications at their update rates.

// Metadata resource of the vehicle's own facts.
QString vehicleFactMetaDataFile();

// The name is pasted into every identifier: hdop gives the property and method hdop, the constant
// _hdopFactName and the member _hdopFact. The constant is only declared here, so a new name also
// needs its definition in a source file. The expansion ends in a private section, so whatever
// follows a use is private until the class opens another section. The Facts belong to the group,
// and callers must not delete the returned pointers.
#define ORV_GROUP_FACT(name) \
    Q_PROPERTY(Fact* name READ name CONSTANT) \
    public: Fact* name() { return &_##name##Fact; } \
    static const char* _##name##FactName; \
    private: Fact _##name##Fact;

// Next to its facts this group holds plain state, a coordinate, a time stamp and two flags, each
// with its own signal because no Fact notifies for them. The properties below the macro lines work
// although the macro leaves the access level at private, since moc reads Q_PROPERTY at any access
// level.
class VehicleGPSFactGroup : public FactGroup
{
    Q_OBJECT
    Q_PROPERTY(QGeoCoordinate rawGpsCoord READ rawGpsCoord NOTIFY rawGpsCoordChanged)
    Q_PROPERTY(bool rawGpsCoordValid READ rawGpsCoordValid NOTIFY rawGpsCoordValidChanged)
    Q_PROPERTY(qulonglong timestamp READ timestamp NOTIFY timestampChanged)
    ORV_GROUP_FACT(mgrs)
    ORV_GROUP_FACT(hdop)
    ORV_GROUP_FACT(vdop)
    ORV_GROUP_FACT(courseOverGround)
    ORV_GROUP_FACT(count)
    ORV_GROUP_FACT(lock)
    ORV_GROUP_FACT(hacc)
    ORV_GROUP_FACT(vacc)
    Q_PROPERTY(bool inUse READ inUse NOTIFY inUseChanged)
    Q_PROPERTY(bool timedOut READ timedOut NOTIFY timedOutChanged)

public:
    explicit VehicleGPSFactGroup(QObject* parent = nullptr);

    QGeoCoordinate rawGpsCoord() const  { return _rawGpsCoord; }
    // Validity is computed from the coordinate and not stored, so the two cannot disagree; it
    // still has its own signal because it is a property of its own.
    bool rawGpsCoordValid() const       { return _rawGpsCoord.isValid(); }
    qulonglong timestamp() const        { return _timestamp; }
    bool inUse() const                  { return _inUse; }
    bool timedOut() const               { return _timedOut; }

    void setGpsRawCoordinate(const QGeoCoordinate& coordinate);
    void setTimestamp(quint64 timestamp);
    void setInUse(bool inUse);
    void setTimedOut(bool timedOut);
    // Restarts the time-out and clears the timed-out flag: called for every message.
    void updateTimer();
    void reset();

    // In milliseconds: messages 1500 ms apart stay within the limit, a gap of 2500 ms exceeds it.
    static constexpr int kTimeoutMsecs = 2000;

signals:
    void rawGpsCoordChanged(const QGeoCoordinate& rawGpsCoord);
    void rawGpsCoordValidChanged();
    void timestampChanged();
    void inUseChanged();
    void timedOutChanged();

private:
    // A plain method and not a slot, so it can be connected by member pointer but not through the
    // SLOT() macro.
    void _timeout();

    QGeoCoordinate  _rawGpsCoord;
    quint64         _timestamp = 0;
    bool            _inUse = false;
    bool            _timedOut = false;
    // Held by value, so the timer ends with the group and cannot fire into a destroyed one.
    QTimer          _timeoutTimer;
};

// The two MEMBER properties have no accessor functions: moc reads and writes the fields directly,
// and a write through the property system emits the notify signal when the value differs. C++ code
// that assigns the fields gets no such signal and has to emit it itself.
class VehicleBatteryFactGroup : public FactGroup
{
    Q_OBJECT
    ORV_GROUP_FACT(voltage)
    ORV_GROUP_FACT(percentRemaining)
    ORV_GROUP_FACT(mahConsumed)
    ORV_GROUP_FACT(current)
    ORV_GROUP_FACT(temperature)
    ORV_GROUP_FACT(instantPower)
    ORV_GROUP_FACT(timeRemaining)
    ORV_GROUP_FACT(chargeState)
    ORV_GROUP_FACT(mode)
    ORV_GROUP_FACT(fault)
    ORV_GROUP_FACT(cycleCount)
    Q_PROPERTY(bool additionalDetailsAvailable MEMBER _additionalDetailsAvailable NOTIFY additionalDetailsAvailableChanged)
    Q_PROPERTY(QStringList batteryFaultStrings MEMBER _batteryFaultStrings NOTIFY batteryFaultStringsChanged)

public:
    explicit VehicleBatteryFactGroup(QObject* parent = nullptr);
    ~VehicleBatteryFactGroup() override;

    // The getters end in Value because the plain names are taken by the private slots below, which
    // return nothing.
    bool        additionalDetailsAvailableValue() const { return _additionalDetailsAvailable; }
    QStringList batteryFaultStringsValue() const        { return _batteryFaultStrings; }

    // Pairs a number with its text. Being a list and not a map, it keeps the order of its entries
    // and does not rule out duplicate numbers.
    static const QList<QPair<uint32_t, QString>> _faultInfoStrings;

signals:
    void additionalDetailsAvailableChanged();
    void batteryFaultStringsChanged();

private slots:
    void additionalDetailsAvailable();
    void batteryFaultStrings();

private:
    bool        _additionalDetailsAvailable = false;
    QStringList _batteryFaultStrings;
};

class VehicleWindFactGroup : public FactGroup
{
    Q_OBJECT
    ORV_GROUP_FACT(direction)
    ORV_GROUP_FACT(speed)
    ORV_GROUP_FACT(verticalSpeed)
public:
    explicit VehicleWindFactGroup(QObject* parent = nullptr);
    ~VehicleWindFactGroup() override;
};

// The vehicle's terrain-protocol progress from TERRAIN_REPORT.
class TerrainFactGroup : public FactGroup
{
    Q_OBJECT
    ORV_GROUP_FACT(blocksPending)
    ORV_GROUP_FACT(blocksLoaded)
public:
    explicit TerrainFactGroup(QObject* parent = nullptr);
    ~TerrainFactGroup() override;
};

// The clip counts are numbered while the vibration facts are named by axis; nothing here ties
// clipCount1 to xAxis.
class VehicleVibrationFactGroup : public FactGroup
{
    Q_OBJECT
    ORV_GROUP_FACT(xAxis)
    ORV_GROUP_FACT(yAxis)
    ORV_GROUP_FACT(zAxis)
    ORV_GROUP_FACT(clipCount1)
    ORV_GROUP_FACT(clipCount2)
    ORV_GROUP_FACT(clipCount3)
public:
    explicit VehicleVibrationFactGroup(QObject* parent = nullptr);
    ~VehicleVibrationFactGroup() override;
};

class VehicleTemperatureFactGroup : public FactGroup
{
    Q_OBJECT
    ORV_GROUP_FACT(temperature1)
    ORV_GROUP_FACT(temperature2)
    ORV_GROUP_FACT(temperature3)
public:
    explicit VehicleTemperatureFactGroup(QObject* parent = nullptr);
    ~VehicleTemperatureFactGroup() override;
};

class VehicleClockFactGroup : public FactGroup
{
    Q_OBJECT
    ORV_GROUP_FACT(currentTime)
    ORV_GROUP_FACT(currentDate)
public:
    explicit VehicleClockFactGroup(QObject* parent = nullptr);
    ~VehicleClockFactGroup() override;

private slots:
    // Overrides the base class's virtual method, so a call made through FactGroup reaches this
    // version; no other group declared here replaces it.
    void _updateAllValues() override;
};

class VehicleSetpointFactGroup : public FactGroup
{
    Q_OBJECT
    ORV_GROUP_FACT(roll)
    ORV_GROUP_FACT(pitch)
    ORV_GROUP_FACT(yaw)
    ORV_GROUP_FACT(rollRate)
    ORV_GROUP_FACT(pitchRate)
    ORV_GROUP_FACT(yawRate)
public:
    explicit VehicleSetpointFactGroup(QObject* parent = nullptr);
    ~VehicleSetpointFactGroup() override;
};

// Each orientation has its own fact, so sensors facing different ways do not overwrite one
// another. The yaw names advance in steps of 45 up to 315, while pitch has just 90 and 270. The
// current distance, signal quality and maximum distance exist once for the group, not once per
// orientation.
class VehicleDistanceSensorFactGroup : public FactGroup
{
    Q_OBJECT
    ORV_GROUP_FACT(rotationNone)
    ORV_GROUP_FACT(rotationYaw45)
    ORV_GROUP_FACT(rotationYaw90)
    ORV_GROUP_FACT(rotationYaw135)
    ORV_GROUP_FACT(rotationYaw180)
    ORV_GROUP_FACT(rotationYaw225)
    ORV_GROUP_FACT(rotationYaw270)
    ORV_GROUP_FACT(rotationYaw315)
    ORV_GROUP_FACT(rotationPitch90)
    ORV_GROUP_FACT(rotationPitch270)
    ORV_GROUP_FACT(currentDistance)
    ORV_GROUP_FACT(signalQuality)
    ORV_GROUP_FACT(maxDistance)
public:
    explicit VehicleDistanceSensorFactGroup(QObject* parent = nullptr);
    ~VehicleDistanceSensorFactGroup() override;
};

// The two rate facts are written out by hand because their constants are called _uplinkFactName
// and _downlinkFactName; the macro would have produced _uplinkRateFactName and
// _downlinkRateFactName.
class VehicleCellularStatusFactGroup : public FactGroup
{
    Q_OBJECT
    ORV_GROUP_FACT(quality)
    ORV_GROUP_FACT(accessTechnology)
    ORV_GROUP_FACT(status)
    ORV_GROUP_FACT(failureReason)
    Q_PROPERTY(Fact* uplinkRate READ uplinkRate CONSTANT)
    Q_PROPERTY(Fact* downlinkRate READ downlinkRate CONSTANT)
public:
    explicit VehicleCellularStatusFactGroup(QObject* parent = nullptr);
    ~VehicleCellularStatusFactGroup() override;

    Fact* uplinkRate()      { return &_uplinkRateFact; }
    Fact* downlinkRate()    { return &_downlinkRateFact; }

    static const char* _uplinkFactName;
    static const char* _downlinkFactName;

private:
    Fact _uplinkRateFact;
    Fact _downlinkRateFact;
};

// The RTK base station's status: the application owns the one group.
class GPSRTKFactGroup : public FactGroup
{
    Q_OBJECT
    ORV_GROUP_FACT(connected)
    ORV_GROUP_FACT(currentDuration)
    ORV_GROUP_FACT(currentAccuracy)
    ORV_GROUP_FACT(currentLatitude)
    ORV_GROUP_FACT(currentLongitude)
    ORV_GROUP_FACT(currentAltitude)
    ORV_GROUP_FACT(valid)
    ORV_GROUP_FACT(active)
    ORV_GROUP_FACT(numSatellites)
public:
    explicit GPSRTKFactGroup(QObject* parent = nullptr);
    ~GPSRTKFactGroup() override;
};

// Holds its estimates side by side, so writing one leaves the others as they were.
class TimeEstimateToTargetFactGroup : public FactGroup
{
    Q_OBJECT
    ORV_GROUP_FACT(safeReturn)
    ORV_GROUP_FACT(land)
    ORV_GROUP_FACT(missionNextItem)
    ORV_GROUP_FACT(missionEnd)
    ORV_GROUP_FACT(commandedAction)
public:
    explicit TimeEstimateToTargetFactGroup(QObject* parent = nullptr);
    ~TimeEstimateToTargetFactGroup() override;
};
