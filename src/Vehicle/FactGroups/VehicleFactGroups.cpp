/*
 * Builds the groups of telemetry facts that describe a vehicle: GPS, battery, wind, terrain,
 * vibration, temperature, clock, setpoints, distance sensors, cellular link, RTK and time
 * estimates. The constructors follow one pattern: create the facts, register them with the
 * FactGroup base by name, then in most groups set the values shown before any data arrives. Three
 * macros keep the name, the member and the registration of a fact in step. The GPS group adds a
 * timeout that clears stale values, the battery group derives two properties from its facts, and
 * the clock group fills itself from the local time.
 */
#include "VehicleFactGroups.h"

#include <QDateTime>
#include <QLocale>

#include "Math/OrvGeo.h"

#include <cmath>
#include <limits>

// Kept as a plain function outside any namespace, as Q_INIT_RESOURCE requires. Resources linked in
// from a static library may not be registered without this call.
static void initVehicleFactGroupResources()
{
    Q_INIT_RESOURCE(VehicleFactGroups);
}

// The resource path of a group's metadata; makes sure the resources are registered
// before the first group reads them.
static QString metaDataFile(const char* name)
{
    // The static local runs the registration once, at the first call, whichever group is built
    // first. The comma expression is there only to give the void call a value that can be stored.
    static const bool initialized = (initVehicleFactGroupResources(), true);
    Q_UNUSED(initialized)
    return QStringLiteral(":/json/Vehicle/") + QString::fromLatin1(name);
}

// Goes through the same helper as the groups, so the resources are registered even if this is
// called before any group exists.
QString vehicleFactMetaDataFile()
{
    return metaDataFile("VehicleFact.json");
}

// Stands for "no value yet" in floating-point facts. NaN compares false with everything, so a test
// such as "> 0" treats an unknown value as not there.
static const double kNaN = std::numeric_limits<double>::quiet_NaN();

// FACT_NAME(VehicleGPSFactGroup, hdop) defines VehicleGPSFactGroup::_hdopFactName as "hdop". The
// class has to declare that member, and the spelling given here becomes the public name of the
// fact.
#define FACT_NAME(cls, name) const char* cls::_##name##FactName = #name;
// For the initializer list: FACT_INIT(hdop, Double) constructs the member _hdopFact with the name
// from _hdopFactName and the type FactMetaData::Double.
#define FACT_INIT(name, type) _##name##Fact(0, QString::fromLatin1(_##name##FactName), FactMetaData::type)
// For the constructor body. A new fact needs all three macros; one that is created but not added
// here is unknown to the FactGroup base.
#define FACT_ADD(name) _addFact(&_##name##Fact, QString::fromLatin1(_##name##FactName))

// ---- GPS ----

FACT_NAME(VehicleGPSFactGroup, mgrs)
FACT_NAME(VehicleGPSFactGroup, hdop)
FACT_NAME(VehicleGPSFactGroup, vdop)
FACT_NAME(VehicleGPSFactGroup, courseOverGround)
FACT_NAME(VehicleGPSFactGroup, count)
FACT_NAME(VehicleGPSFactGroup, lock)
FACT_NAME(VehicleGPSFactGroup, hacc)
FACT_NAME(VehicleGPSFactGroup, vacc)

VehicleGPSFactGroup::VehicleGPSFactGroup(QObject* parent)
    : FactGroup(1000, metaDataFile("GPSFact.json"), parent)
    , FACT_INIT(mgrs, String)
    , FACT_INIT(hdop, Double)
    , FACT_INIT(vdop, Double)
    , FACT_INIT(courseOverGround, Double)
    , FACT_INIT(count, Int32)
    , FACT_INIT(lock, Int32)
    , FACT_INIT(hacc, Double)
    , FACT_INIT(vacc, Double)
{
    // The names used for registration are the same constants the facts were built with, so the two
    // cannot drift apart.
    FACT_ADD(mgrs);
    FACT_ADD(hdop);
    FACT_ADD(vdop);
    FACT_ADD(courseOverGround);
    FACT_ADD(lock);
    FACT_ADD(count);
    FACT_ADD(hacc);
    FACT_ADD(vacc);

    // The measured values start out as unknown, the grid reference as an empty text. The satellite
    // count and the lock are not set here and keep what their construction gave them.
    _mgrsFact.setRawValue(QString());
    _hdopFact.setRawValue(kNaN);
    _vdopFact.setRawValue(kNaN);
    _courseOverGroundFact.setRawValue(kNaN);
    _haccFact.setRawValue(kNaN);
    _vaccFact.setRawValue(kNaN);

    // Only configured here, not started. The first updateTimer() starts it, so a vehicle that
    // never delivers GPS data does not run into the timeout.
    _timeoutTimer.setSingleShot(true);
    _timeoutTimer.setInterval(kTimeoutMsecs);
    connect(&_timeoutTimer, &QTimer::timeout, this, &VehicleGPSFactGroup::_timeout);
}

void VehicleGPSFactGroup::setGpsRawCoordinate(const QGeoCoordinate& coordinate)
{
    if (coordinate == _rawGpsCoord) {
        return;
    }
    // Taken before the member is overwritten, because the second signal depends on the change of
    // validity. Going from no position to a valid one emits both signals, moving between two valid
    // positions only the first.
    const bool wasValid = _rawGpsCoord.isValid();
    _rawGpsCoord = coordinate;
    emit rawGpsCoordChanged(coordinate);
    if (wasValid != coordinate.isValid()) {
        emit rawGpsCoordValidChanged();
    }
}

void VehicleGPSFactGroup::setTimestamp(quint64 timestamp)
{
    if (timestamp != _timestamp) {
        _timestamp = timestamp;
        emit timestampChanged();
    }
}

void VehicleGPSFactGroup::setInUse(bool inUse)
{
    if (inUse != _inUse) {
        _inUse = inUse;
        emit inUseChanged();
    }
}

void VehicleGPSFactGroup::setTimedOut(bool timedOut)
{
    if (timedOut != _timedOut) {
        _timedOut = timedOut;
        emit timedOutChanged();
    }
}

// Each call restarts the full kTimeoutMsecs, so the timeout strikes only when the calls stop. It
// also takes back an earlier timeout, which makes the group current again.
void VehicleGPSFactGroup::updateTimer()
{
    _timeoutTimer.start();
    setTimedOut(false);
}

// Clears the position and the facts of this group. The timestamp, the in-use mark and the
// timed-out mark are left as they are.
void VehicleGPSFactGroup::reset()
{
    setGpsRawCoordinate(QGeoCoordinate());
    _mgrsFact.setRawValue(convertGeoToMGRS(QGeoCoordinate()));
    _countFact.setRawValue(0);
    _hdopFact.setRawValue(kNaN);
    _vdopFact.setRawValue(kNaN);
    _courseOverGroundFact.setRawValue(kNaN);
    _lockFact.setRawValue(0);
    _haccFact.setRawValue(0);
    _vaccFact.setRawValue(0);
}

void VehicleGPSFactGroup::_timeout()
{
    qInfo() << "GPS timeout";
    // The values are cleared before the mark is set, so whoever reacts to timedOutChanged already
    // finds the old position gone. The timer is single-shot, so this happens once until
    // updateTimer() starts it again.
    reset();
    setTimedOut(true);
}

// ---- battery ----

FACT_NAME(VehicleBatteryFactGroup, voltage)
FACT_NAME(VehicleBatteryFactGroup, percentRemaining)
FACT_NAME(VehicleBatteryFactGroup, mahConsumed)
FACT_NAME(VehicleBatteryFactGroup, current)
FACT_NAME(VehicleBatteryFactGroup, temperature)
FACT_NAME(VehicleBatteryFactGroup, instantPower)
FACT_NAME(VehicleBatteryFactGroup, timeRemaining)
FACT_NAME(VehicleBatteryFactGroup, chargeState)
FACT_NAME(VehicleBatteryFactGroup, mode)
FACT_NAME(VehicleBatteryFactGroup, fault)
FACT_NAME(VehicleBatteryFactGroup, cycleCount)

const QList<QPair<uint32_t, QString>> VehicleBatteryFactGroup::_faultInfoStrings = {
    { 1,   QStringLiteral("Deep discharged!") },
    { 2,   QStringLiteral("Voltage spikes!") },
    { 4,   QStringLiteral("One or more cells have failed!") },
    { 8,   QStringLiteral("Over-current fault!") },
    { 16,  QStringLiteral("Over-temperature fault!") },
    { 32,  QStringLiteral("Under-temperature fault!") },
    { 64,  QStringLiteral("Voltage difference!") },
    { 128, QStringLiteral("Firmware not compatible!") },
    { 256, QStringLiteral("Model not compatible!") },
};

VehicleBatteryFactGroup::VehicleBatteryFactGroup(QObject* parent)
    : FactGroup(1000, metaDataFile("BatteryFact.json"), parent)
    , FACT_INIT(voltage, Double)
    , FACT_INIT(percentRemaining, Double)
    , FACT_INIT(mahConsumed, Double)
    , FACT_INIT(current, Double)
    , FACT_INIT(temperature, Double)
    , FACT_INIT(instantPower, Double)
    , FACT_INIT(timeRemaining, Double)
    , FACT_INIT(chargeState, Uint8)
    , FACT_INIT(mode, Uint8)
    , FACT_INIT(fault, Uint32)
    , FACT_INIT(cycleCount, Uint16)
{
    FACT_ADD(voltage);
    FACT_ADD(percentRemaining);
    FACT_ADD(mahConsumed);
    FACT_ADD(current);
    FACT_ADD(temperature);
    FACT_ADD(instantPower);
    FACT_ADD(timeRemaining);
    FACT_ADD(chargeState);
    FACT_ADD(mode);
    FACT_ADD(fault);
    FACT_ADD(cycleCount);

    // Floating-point readings begin as NaN, so that "not reported" can be told from a real 0. The
    // integer facts below cannot hold NaN and begin at 0.
    for (Fact* fact : { &_voltageFact, &_percentRemainingFact, &_mahConsumedFact, &_currentFact,
                        &_temperatureFact, &_instantPowerFact, &_timeRemainingFact }) {
        fact->setRawValue(kNaN);
    }
    _chargeStateFact.setRawValue(0);
    _modeFact.setRawValue(0);
    _faultFact.setRawValue(0);
    _cycleCountFact.setRawValue(0);

    // Connected after the initial values are set, so building the group does not trigger the two
    // derived properties. Four facts feed the details flag; the fault mask feeds the list of
    // texts.
    connect(&_currentFact,       &Fact::rawValueChanged, this, &VehicleBatteryFactGroup::additionalDetailsAvailable);
    connect(&_temperatureFact,   &Fact::rawValueChanged, this, &VehicleBatteryFactGroup::additionalDetailsAvailable);
    connect(&_timeRemainingFact, &Fact::rawValueChanged, this, &VehicleBatteryFactGroup::additionalDetailsAvailable);
    connect(&_cycleCountFact,    &Fact::rawValueChanged, this, &VehicleBatteryFactGroup::additionalDetailsAvailable);
    connect(&_faultFact,         &Fact::rawValueChanged, this, &VehicleBatteryFactGroup::batteryFaultStrings);
}

VehicleBatteryFactGroup::~VehicleBatteryFactGroup() = default;

void VehicleBatteryFactGroup::additionalDetailsAvailable()
{
    // One reading above 0 is enough. A fact that is still NaN fails its comparison, so a fresh
    // group gives false, and a current of 3.2 alone turns it to true.
    const bool available = _currentFact.rawValue().toDouble() > 0
                        || _temperatureFact.rawValue().toDouble() > 0
                        || _timeRemainingFact.rawValue().toDouble() > 0
                        || _cycleCountFact.rawValue().toDouble() > 0;
    // The slot runs on each change of the four facts, but the signal goes out only when the flag
    // flips.
    if (available != _additionalDetailsAvailable) {
        _additionalDetailsAvailable = available;
        emit additionalDetailsAvailableChanged();
    }
}

void VehicleBatteryFactGroup::batteryFaultStrings()
{
    // The faults are a bit mask, one bit for each entry of the table. A value of 18 is 16 + 2 and
    // gives "Voltage spikes!" and "Over-temperature fault!", in table order whatever the order in
    // which they arose. 0 gives an empty list, and a bit without an entry, such as 512, adds no
    // text.
    const uint32_t fault = _faultFact.rawValue().toUInt();
    QStringList texts;
    for (const auto& entry : _faultInfoStrings) {
        if (fault & entry.first) {
            texts << entry.second;
        }
    }
    // The texts are compared, not the mask, so a change that touches only bits without a text
    // signals nothing.
    if (texts != _batteryFaultStrings) {
        _batteryFaultStrings = texts;
        emit batteryFaultStringsChanged();
    }
}

// ---- wind, vibration, temperature ----

FACT_NAME(VehicleWindFactGroup, direction)
FACT_NAME(VehicleWindFactGroup, speed)
FACT_NAME(VehicleWindFactGroup, verticalSpeed)

VehicleWindFactGroup::VehicleWindFactGroup(QObject* parent)
    : FactGroup(1000, metaDataFile("WindFact.json"), parent)
    , FACT_INIT(direction, Double)
    , FACT_INIT(speed, Double)
    , FACT_INIT(verticalSpeed, Double)
{
    FACT_ADD(direction);
    FACT_ADD(speed);
    FACT_ADD(verticalSpeed);
    // Unknown until the first report, so that no wind data is not mistaken for calm air from
    // direction 0.
    _directionFact.setRawValue(kNaN);
    _speedFact.setRawValue(kNaN);
    _verticalSpeedFact.setRawValue(kNaN);
}

VehicleWindFactGroup::~VehicleWindFactGroup() = default;

// ---- terrain ----

FACT_NAME(TerrainFactGroup, blocksPending)
FACT_NAME(TerrainFactGroup, blocksLoaded)

TerrainFactGroup::TerrainFactGroup(QObject* parent)
    : FactGroup(1000, metaDataFile("TerrainFactGroup.json"), parent)
    , FACT_INIT(blocksPending, Double)
    , FACT_INIT(blocksLoaded, Double)
{
    FACT_ADD(blocksPending);
    FACT_ADD(blocksLoaded);
    // Block counts have a natural start at 0, so these floating-point facts do not begin as NaN.
    _blocksPendingFact.setRawValue(0);
    _blocksLoadedFact.setRawValue(0);
}

TerrainFactGroup::~TerrainFactGroup() = default;

FACT_NAME(VehicleVibrationFactGroup, xAxis)
FACT_NAME(VehicleVibrationFactGroup, yAxis)
FACT_NAME(VehicleVibrationFactGroup, zAxis)
FACT_NAME(VehicleVibrationFactGroup, clipCount1)
FACT_NAME(VehicleVibrationFactGroup, clipCount2)
FACT_NAME(VehicleVibrationFactGroup, clipCount3)

VehicleVibrationFactGroup::VehicleVibrationFactGroup(QObject* parent)
    : FactGroup(1000, metaDataFile("VibrationFact.json"), parent)
    , FACT_INIT(xAxis, Double)
    , FACT_INIT(yAxis, Double)
    , FACT_INIT(zAxis, Double)
    , FACT_INIT(clipCount1, Uint32)
    , FACT_INIT(clipCount2, Uint32)
    , FACT_INIT(clipCount3, Uint32)
{
    FACT_ADD(xAxis);
    FACT_ADD(yAxis);
    FACT_ADD(zAxis);
    FACT_ADD(clipCount1);
    FACT_ADD(clipCount2);
    FACT_ADD(clipCount3);
    // Only the three axis values are marked unknown. The clip counts are unsigned integers, which
    // have no NaN, and keep the value from their construction.
    _xAxisFact.setRawValue(kNaN);
    _yAxisFact.setRawValue(kNaN);
    _zAxisFact.setRawValue(kNaN);
}

VehicleVibrationFactGroup::~VehicleVibrationFactGroup() = default;

FACT_NAME(VehicleTemperatureFactGroup, temperature1)
FACT_NAME(VehicleTemperatureFactGroup, temperature2)
FACT_NAME(VehicleTemperatureFactGroup, temperature3)

VehicleTemperatureFactGroup::VehicleTemperatureFactGroup(QObject* parent)
    : FactGroup(1000, metaDataFile("TemperatureFact.json"), parent)
    , FACT_INIT(temperature1, Double)
    , FACT_INIT(temperature2, Double)
    , FACT_INIT(temperature3, Double)
{
    FACT_ADD(temperature1);
    FACT_ADD(temperature2);
    FACT_ADD(temperature3);
    // The three sensors are independent: one that never reports stays NaN while the others show
    // values, and 0 remains a real temperature.
    _temperature1Fact.setRawValue(kNaN);
    _temperature2Fact.setRawValue(kNaN);
    _temperature3Fact.setRawValue(kNaN);
}

VehicleTemperatureFactGroup::~VehicleTemperatureFactGroup() = default;

// ---- clock ----

FACT_NAME(VehicleClockFactGroup, currentTime)
FACT_NAME(VehicleClockFactGroup, currentDate)

VehicleClockFactGroup::VehicleClockFactGroup(QObject* parent)
    : FactGroup(1000, metaDataFile("ClockFact.json"), parent)
    , FACT_INIT(currentTime, String)
    , FACT_INIT(currentDate, String)
{
    FACT_ADD(currentTime);
    FACT_ADD(currentDate);
    _currentTimeFact.setRawValue(kNaN);
    _currentDateFact.setRawValue(kNaN);
}

VehicleClockFactGroup::~VehicleClockFactGroup() = default;

// Overrides the periodic update of the base to read the clock of the local computer; nothing here
// comes from the vehicle. The date follows the short format of the system locale, so its text
// differs from one computer to another. The base version is called last and so works with the
// fresh texts.
void VehicleClockFactGroup::_updateAllValues()
{
    _currentTimeFact.setRawValue(QTime::currentTime().toString(Qt::TextDate));
    _currentDateFact.setRawValue(QDateTime::currentDateTime().toString(QLocale::system().dateFormat(QLocale::ShortFormat)));
    FactGroup::_updateAllValues();
}

// ---- setpoint ----

FACT_NAME(VehicleSetpointFactGroup, roll)
FACT_NAME(VehicleSetpointFactGroup, pitch)
FACT_NAME(VehicleSetpointFactGroup, yaw)
FACT_NAME(VehicleSetpointFactGroup, rollRate)
FACT_NAME(VehicleSetpointFactGroup, pitchRate)
FACT_NAME(VehicleSetpointFactGroup, yawRate)

VehicleSetpointFactGroup::VehicleSetpointFactGroup(QObject* parent)
    : FactGroup(1000, metaDataFile("SetpointFact.json"), parent)
    , FACT_INIT(roll, Double)
    , FACT_INIT(pitch, Double)
    , FACT_INIT(yaw, Double)
    , FACT_INIT(rollRate, Double)
    , FACT_INIT(pitchRate, Double)
    , FACT_INIT(yawRate, Double)
{
    FACT_ADD(roll);
    FACT_ADD(pitch);
    FACT_ADD(yaw);
    FACT_ADD(rollRate);
    FACT_ADD(pitchRate);
    FACT_ADD(yawRate);
    // A setpoint of 0 is a real command, such as level roll, so a missing one has to be NaN. A
    // fact added to this group has to be entered in this list as well as in the macros.
    for (Fact* fact : { &_rollFact, &_pitchFact, &_yawFact, &_rollRateFact, &_pitchRateFact, &_yawRateFact }) {
        fact->setRawValue(kNaN);
    }
}

VehicleSetpointFactGroup::~VehicleSetpointFactGroup() = default;

// ---- distance sensor ----

FACT_NAME(VehicleDistanceSensorFactGroup, rotationNone)
FACT_NAME(VehicleDistanceSensorFactGroup, rotationYaw45)
FACT_NAME(VehicleDistanceSensorFactGroup, rotationYaw90)
FACT_NAME(VehicleDistanceSensorFactGroup, rotationYaw135)
FACT_NAME(VehicleDistanceSensorFactGroup, rotationYaw180)
FACT_NAME(VehicleDistanceSensorFactGroup, rotationYaw225)
FACT_NAME(VehicleDistanceSensorFactGroup, rotationYaw270)
FACT_NAME(VehicleDistanceSensorFactGroup, rotationYaw315)
FACT_NAME(VehicleDistanceSensorFactGroup, rotationPitch90)
FACT_NAME(VehicleDistanceSensorFactGroup, rotationPitch270)
FACT_NAME(VehicleDistanceSensorFactGroup, currentDistance)
FACT_NAME(VehicleDistanceSensorFactGroup, signalQuality)
FACT_NAME(VehicleDistanceSensorFactGroup, maxDistance)

VehicleDistanceSensorFactGroup::VehicleDistanceSensorFactGroup(QObject* parent)
    : FactGroup(200, metaDataFile("DistanceSensorFact.json"), parent)
    , FACT_INIT(rotationNone, Double)
    , FACT_INIT(rotationYaw45, Double)
    , FACT_INIT(rotationYaw90, Double)
    , FACT_INIT(rotationYaw135, Double)
    , FACT_INIT(rotationYaw180, Double)
    , FACT_INIT(rotationYaw225, Double)
    , FACT_INIT(rotationYaw270, Double)
    , FACT_INIT(rotationYaw315, Double)
    , FACT_INIT(rotationPitch90, Double)
    , FACT_INIT(rotationPitch270, Double)
    , FACT_INIT(currentDistance, Int32)
    , FACT_INIT(signalQuality, Uint8)
    , FACT_INIT(maxDistance, Uint16)
{
    // The ten rotation facts hold one distance for each sensor direction; the other three are
    // single values for the whole group.
    FACT_ADD(rotationNone);
    FACT_ADD(rotationYaw45);
    FACT_ADD(rotationYaw90);
    FACT_ADD(rotationYaw135);
    FACT_ADD(rotationYaw180);
    FACT_ADD(rotationYaw225);
    FACT_ADD(rotationYaw270);
    FACT_ADD(rotationYaw315);
    FACT_ADD(rotationPitch90);
    FACT_ADD(rotationPitch270);
    FACT_ADD(currentDistance);
    FACT_ADD(signalQuality);
    FACT_ADD(maxDistance);
    // Only the ten directions are set to NaN, so a direction without a sensor differs from a
    // measured distance of 0. The remaining three facts are integers and are not touched here.
    for (Fact* fact : { &_rotationNoneFact, &_rotationYaw45Fact, &_rotationYaw90Fact, &_rotationYaw135Fact,
                        &_rotationYaw180Fact, &_rotationYaw225Fact, &_rotationYaw270Fact, &_rotationYaw315Fact,
                        &_rotationPitch90Fact, &_rotationPitch270Fact }) {
        fact->setRawValue(kNaN);
    }
}

VehicleDistanceSensorFactGroup::~VehicleDistanceSensorFactGroup() = default;

// ---- cellular ----

FACT_NAME(VehicleCellularStatusFactGroup, quality)
FACT_NAME(VehicleCellularStatusFactGroup, accessTechnology)
FACT_NAME(VehicleCellularStatusFactGroup, status)
FACT_NAME(VehicleCellularStatusFactGroup, failureReason)
const char* VehicleCellularStatusFactGroup::_uplinkFactName = "uplinkRate";
// Written out by hand because the macros need one stem for everything: the fact is
// _downlinkRateFact, but its name constant is _downlinkFactName. The uplink pair is built the same
// way, and both are therefore created in the initializer list without FACT_INIT.
const char* VehicleCellularStatusFactGroup::_downlinkFactName = "downlinkRate";

VehicleCellularStatusFactGroup::VehicleCellularStatusFactGroup(QObject* parent)
    : FactGroup(1000, metaDataFile("CellularStatusFact.json"), parent)
    , FACT_INIT(quality, Uint8)
    , FACT_INIT(accessTechnology, Uint8)
    , FACT_INIT(status, Uint8)
    , FACT_INIT(failureReason, Uint8)
    , _uplinkRateFact(0, QString::fromLatin1(_uplinkFactName), FactMetaData::Double)
    , _downlinkRateFact(0, QString::fromLatin1(_downlinkFactName), FactMetaData::Double)
{
    FACT_ADD(quality);
    FACT_ADD(accessTechnology);
    FACT_ADD(status);
    FACT_ADD(failureReason);
    // The two rates are reached through their properties only.
    _qualityFact.setRawValue(0);
    // These are 8-bit codes without room for NaN, so 0 is the start value. The two rates are not
    // set here.
    _accessTechnologyFact.setRawValue(0);
    _statusFact.setRawValue(0);
    _failureReasonFact.setRawValue(0);
}

VehicleCellularStatusFactGroup::~VehicleCellularStatusFactGroup() = default;

// ---- time estimates ----

FACT_NAME(GPSRTKFactGroup, connected)
FACT_NAME(GPSRTKFactGroup, currentDuration)
FACT_NAME(GPSRTKFactGroup, currentAccuracy)
FACT_NAME(GPSRTKFactGroup, currentLatitude)
FACT_NAME(GPSRTKFactGroup, currentLongitude)
FACT_NAME(GPSRTKFactGroup, currentAltitude)
FACT_NAME(GPSRTKFactGroup, valid)
FACT_NAME(GPSRTKFactGroup, active)
FACT_NAME(GPSRTKFactGroup, numSatellites)
FACT_NAME(TimeEstimateToTargetFactGroup, safeReturn)
FACT_NAME(TimeEstimateToTargetFactGroup, land)
FACT_NAME(TimeEstimateToTargetFactGroup, missionNextItem)
FACT_NAME(TimeEstimateToTargetFactGroup, missionEnd)
FACT_NAME(TimeEstimateToTargetFactGroup, commandedAction)

GPSRTKFactGroup::GPSRTKFactGroup(QObject* parent)
    : FactGroup(1000, metaDataFile("GPSRTKFact.json"), parent)
    , FACT_INIT(connected, Bool)
    , FACT_INIT(currentDuration, Double)
    , FACT_INIT(currentAccuracy, Double)
    , FACT_INIT(currentLatitude, Double)
    , FACT_INIT(currentLongitude, Double)
    , FACT_INIT(currentAltitude, Float)
    , FACT_INIT(valid, Bool)
    , FACT_INIT(active, Bool)
    , FACT_INIT(numSatellites, Int32)
{
    // All nine facts are registered, but none gets a start value here: until an RTK source writes
    // to them they hold what their construction gave them.
    FACT_ADD(connected);
    FACT_ADD(currentDuration);
    FACT_ADD(currentAccuracy);
    FACT_ADD(currentLatitude);
    FACT_ADD(currentLongitude);
    FACT_ADD(currentAltitude);
    FACT_ADD(valid);
    FACT_ADD(active);
    FACT_ADD(numSatellites);
}

GPSRTKFactGroup::~GPSRTKFactGroup() = default;

TimeEstimateToTargetFactGroup::TimeEstimateToTargetFactGroup(QObject* parent)
    : FactGroup(1000, metaDataFile("TimeEstimateToTarget.json"), parent)
    , FACT_INIT(safeReturn, Int32)
    , FACT_INIT(land, Int32)
    , FACT_INIT(missionNextItem, Int32)
    , FACT_INIT(missionEnd, Int32)
    , FACT_INIT(commandedAction, Int32)
{
    FACT_ADD(safeReturn);
    FACT_ADD(land);
    FACT_ADD(missionNextItem);
    FACT_ADD(missionEnd);
    FACT_ADD(commandedAction);
    // The estimates are integers, so 0 has to serve as the start value. A reader cannot tell it
    // from an estimate that has run down to 0.
    for (Fact* fact : { &_safeReturnFact, &_landFact, &_missionNextItemFact, &_missionEndFact, &_commandedActionFact }) {
        fact->setRawValue(0);
    }
}

TimeEstimateToTargetFactGroup::~TimeEstimateToTargetFactGroup() = default;
