/*
 * Feeds MAVLink messages to a vehicle and checks the facts, signals, spoken texts and replies that
 * come out. init() and cleanup() give each test, and each data row, a fresh station and vehicle,
 * so no telemetry carries over from one to the next. Most tests pack a message, pass it to
 * _deliver(), which emits it as if the protocol had received it on the link, and read the result
 * at once through _value(). The UDP tests instead connect a second, simulated vehicle with system
 * id 9 and wait for its traffic. Several rules depend on real elapsed time, so some waits are part
 * of what is tested.
 */
#include "VehicleTestSupport.h"
#include "VehicleSensors.h"
#include "Math/OrvGeo.h"

#include <cmath>

#include <QQmlComponent>
#include <QQmlEngine>

// Telemetry handlers: each message turned into fact values, including MAVLink 2
// payloads cut short on the wire; the rules that span several messages; the fact
// groups themselves.
class VehicleTelemetryTest : public QObject
{
    Q_OBJECT

private slots:
    // QTest calls this before each test function and each data row, but after the _data()
    // functions. Those therefore cannot use _vehicle or _link.
    void init();
    void cleanup();

    void handlerTable_data();
    void handlerTable();
    void freshVehicleValues_data();
    void freshVehicleValues();
    void factGroupNames();
    void gpsGroupCreatableInQml();
    void quaternionTakesPrecedenceOverAttitude();
    void attitudeThrottledTo100ms();
    void altitudeMessageTakesPrecedence();
    void positionIgnoredWithoutLatLon();
    void positionBurstSignalledOncePerPeriod();
    void homePositionMovesOnlyBeyondLimits_data();
    void homePositionMovesOnlyBeyondLimits();
    void homePositionOfUnknownAltitude();
    void activeGpsRule();
    void batteriesBoundBySortedId();
    void batteryChargeStateAndHealth();
    void batteryFaultTextsAndDetails();
    void batteryCurrentNotMeasured_data();
    void batteryCurrentNotMeasured();
    void rcChannels();
    void rcRssiFilter();
    void motorRpms();
    void motorRpmUnusableReading_data();
    void motorRpmUnusableReading();
    void landedStateAndFlightInformation();
    void telemetryOverUdp();
    void sensorStates_data();
    void sensorStates();
    void sensorUpdatesSignalOnlyChanges();
    void sysStatusFeedsSensors();
    void lowBatteryFirstWarningAfterAnInterval();
    void highLatency2();
    void highLatency2SameModeIsSilent();
    void modeSpeechWantedWhileInThatMode();
    void pingAnsweredOverUdp();
    void logBlocksHandedOn_data();
    void logBlocksHandedOn();
    void mgrsOnlyWithMgrsUnits_data();
    void mgrsOnlyWithMgrsUnits();

private:
    // Emits the protocol's signal directly, so parsing and checksums are not involved. The tests
    // read facts right after this call and so rely on the handlers having run by the time it
    // returns.
    void _deliver(mavlink_message_t message) { emit _f->protocol.messageReceived(_link, message); }
    // Returns a fact's raw value as a double, or -12345 with a warning if the path names no fact.
    double _value(const QString& path);

    // These pointers are borrowed from _station. They are valid from init() to cleanup(), and a
    // test that restarts the station must fetch them again.
    VehicleFixture* _f = nullptr;
    SinkVehicle     _station;
    LinkInterface*  _link = nullptr;
    Vehicle*        _vehicle = nullptr;
};

// System id of the station's vehicle. The messages packed for it carry this id, while the
// simulated vehicles in the UDP tests use 9.
static const uint8_t kSys = 7;
// As an expected value this means "not available". NaN is unequal to everything, itself included,
// so the tests check it with std::isnan() and not with a comparison.
static const double kNaN = std::numeric_limits<double>::quiet_NaN();

void VehicleTelemetryTest::init()
{
    // A QVERIFY that fails here marks the test as failed, and QTest then skips the test body,
    // which would otherwise use null pointers.
    QVERIFY(_station.start(QStringLiteral("telemetry"), kSys));
    _f = _station.fixture.get();
    _link = _station.link;
    _vehicle = _station.vehicle;
}

void VehicleTelemetryTest::cleanup()
{
    // modeSpeechWantedWhileInThatMode() has already stopped the station when this runs, so stop()
    // has to accept a second call.
    _station.stop();
    _f = nullptr;
    _link = nullptr;
    _vehicle = nullptr;
}

// A fact of the vehicle by "fact" or "group.fact"; the setpoint group and the cellular
// rates are reached through their properties.
double VehicleTelemetryTest::_value(const QString& path)
{
    Fact* fact = nullptr;
    // These paths bypass getFact(): the setpoint group is not among the vehicle's named groups,
    // and the cellular group does not list its rates by name. factGroupNames() checks both.
    if (path.startsWith(QStringLiteral("setpoint."))) {
        auto* group = qobject_cast<FactGroup*>(_vehicle->setpointFactGroup());
        // "setpoint." has nine characters, so "setpoint.yaw" leaves "yaw" as the property name.
        fact = group->property(qPrintable(path.mid(9))).value<Fact*>();
    } else if (path == QStringLiteral("cellularStatus.uplinkRate") || path == QStringLiteral("cellularStatus.downlinkRate")) {
        // "cellularStatus." has fifteen characters, so the property name is uplinkRate or
        // downlinkRate.
        fact = _vehicle->cellularStatusFactGroup()->property(qPrintable(path.mid(15))).value<Fact*>();
    } else {
        fact = _vehicle->getFact(path);
    }
    // A mistyped path must not look like a good reading. No row expects -12345, whereas returning
    // 0 or NaN could satisfy many of them by accident.
    if (!fact) {
        qWarning() << "no fact" << path;
        return -12345.0;
    }
    return fact->rawValue().toDouble();
}

// The type needs a name of its own because the comma inside QPair<QString, double> would split the
// argument of Q_DECLARE_METATYPE. The declaration lets QTest carry the list as a data column.
typedef QList<QPair<QString, double>> Expectations;
Q_DECLARE_METATYPE(Expectations)

// A MAVLink 2 message whose payload the sender cut after `length` bytes; the bytes
// after the cut hold garbage that the receiver must not read.
static mavlink_message_t truncated(mavlink_message_t m, int length)
{
    // A handler that reads past the length gets 0xA5 bytes and a wild value in place of the 0 that
    // MAVLink 2 prescribes for cut bytes. The message is a copy, so the caller can still use the
    // full one for other rows.
    for (int i = length; i < MAVLINK_MAX_PAYLOAD_LEN; i++) {
        _MAV_PAYLOAD_NON_CONST(&m)[i] = static_cast<char>(0xA5);
    }
    // The length field holds one byte, so length must lie between 0 and 255.
    m.len = static_cast<uint8_t>(length);
    return m;
}

// Each row is one message and the facts expected after it, starting from a fresh vehicle. Facts
// that belong to another receiver, sensor or component are listed too, with their initial value,
// to show that the message did not reach them.
void VehicleTelemetryTest::handlerTable_data()
{
    QTest::addColumn<mavlink_message_t>("message");
    QTest::addColumn<Expectations>("expected");
    mavlink_message_t m;

    // An airspeed of 1.9 reads as 0, yet the next row keeps -2.5. The cut for small values
    // therefore does not go by magnitude. NaN ground speed and climb rate become 0.
    mavlink_msg_vfr_hud_pack_chan(kSys, 1, MAVLINK_COMM_0, &m, 1.9f, 5.5f, 90, 40, 100.0f, -1.25f);
    QTest::newRow("VFR_HUD small airspeed is 0") << m << Expectations{ { "airSpeed", 0 }, { "groundSpeed", 5.5 }, { "climbRate", -1.25 }, { "throttlePct", 40 } };
    mavlink_msg_vfr_hud_pack_chan(kSys, 1, MAVLINK_COMM_0, &m, -2.5f, NAN, 0, 0, 0, NAN);
    QTest::newRow("VFR_HUD negative airspeed, NaN speeds") << m << Expectations{ { "airSpeed", -2.5 }, { "groundSpeed", 0 }, { "climbRate", 0 } };

    // A yaw of -0.5 rad is -28.65 degrees; adding 360 gives 331.35, and the heading keeps the
    // whole degrees, 331.
    mavlink_msg_attitude_pack_chan(kSys, 1, MAVLINK_COMM_0, &m, 1000, 0.1f, -0.2f, -0.5f, 0, 0, 0);
    QTest::newRow("ATTITUDE") << m << Expectations{ { "roll", 0.1f * 57.29577951308232 }, { "pitch", -0.2f * 57.29577951308232 }, { "heading", 331 } };
    // Component 2 of the same system sends this one. The vehicle's attitude comes from component
    // 1, so roll and heading keep their initial 0.
    mavlink_msg_attitude_pack_chan(kSys, 2, MAVLINK_COMM_0, &m, 1000, 0.1f, 0.2f, 0.5f, 0, 0, 0);
    QTest::newRow("ATTITUDE of another component") << m << Expectations{ { "roll", 0 }, { "heading", 0 } };
    // 7 rad is 401.07 degrees, which wraps to 41.07 and is cut to 41.
    mavlink_msg_attitude_pack_chan(kSys, 1, MAVLINK_COMM_0, &m, 1000, 0, 0, 7.0f, 0, 0, 0);
    QTest::newRow("ATTITUDE yaw wrapped") << m << Expectations{ { "heading", std::trunc(std::fmod(7.0 * 57.29577951308232, 360.0)) } };

    // Heights travel in millimetres: 12345 is 12.345 m above home and 488500 is 488.5 m above sea
    // level.
    mavlink_msg_global_position_int_pack_chan(kSys, 1, MAVLINK_COMM_0, &m, 0, 473977420, 85455940, 488500, 12345, 0, 0, 0, 0);
    QTest::newRow("GLOBAL_POSITION_INT") << m << Expectations{ { "altitudeRelative", 12.345 }, { "altitudeAMSL", 488.5 } };
    // Time, latitude, longitude, altitude and relative altitude take four bytes each, so twenty
    // bytes still hold both heights and the cut must not change them.
    QTest::newRow("GLOBAL_POSITION_INT cut after relative_alt") << truncated(m, 20) << Expectations{ { "altitudeRelative", 12.345 }, { "altitudeAMSL", 488.5 } };
    // The integer's ends are no heights: the protocol's "unknown", and a sender's NaN made an integer.
    mavlink_msg_global_position_int_pack_chan(kSys, 1, MAVLINK_COMM_0, &m, 0, 473977420, 85455940, INT32_MAX, INT32_MAX, 0, 0, 0, 0);
    QTest::newRow("GLOBAL_POSITION_INT altitudes unknown") << m << Expectations{ { "altitudeRelative", kNaN }, { "altitudeAMSL", kNaN } };
    mavlink_msg_global_position_int_pack_chan(kSys, 1, MAVLINK_COMM_0, &m, 0, 473977420, 85455940, INT32_MIN, INT32_MIN, 0, 0, 0, 0);
    QTest::newRow("GLOBAL_POSITION_INT altitudes of NaN") << m << Expectations{ { "altitudeRelative", kNaN }, { "altitudeAMSL", kNaN } };

    // UINT16_MAX as eph means unknown and gives NaN, while 255 satellites reads as 0. The other
    // values are scaled: epv 150 is 1.5, a course of 9000 is 90 degrees, and accuracies of 1500
    // and 2500 mm are 1.5 and 2.5 m.
    mavlink_msg_gps_raw_int_pack_chan(kSys, 1, MAVLINK_COMM_0, &m, 123, GPS_FIX_TYPE_3D_FIX, 473977420, 85455940, 488500,
                                      UINT16_MAX, 150, 400, 9000, 255, 0, 1500, 2500, 0, 0, 0);
    QTest::newRow("GPS_RAW_INT sentinels") << m << Expectations{ { "gps1.count", 0 }, { "gps1.hdop", kNaN }, { "gps1.vdop", 1.5 },
                                                                  { "gps1.courseOverGround", 90 }, { "gps1.lock", 3 }, { "gps1.hacc", 1.5 }, { "gps1.vacc", 2.5 } };
    mavlink_msg_gps_raw_int_pack_chan(kSys, 1, MAVLINK_COMM_0, &m, 123, GPS_FIX_TYPE_3D_FIX, 473977420, 85455940, 488500,
                                      120, 150, 400, UINT16_MAX, 14, 0, 1500, 2500, 0, 0, 0);
    // The first thirty bytes are the message without its extension fields. The accuracies lie
    // behind the cut and must read as 0, though 1500 and 2500 were packed. A course of UINT16_MAX
    // is unknown and becomes NaN.
    QTest::newRow("GPS_RAW_INT cut before the accuracies") << truncated(m, 30) << Expectations{ { "gps1.count", 14 }, { "gps1.hdop", 1.2 },
                                                                  { "gps1.courseOverGround", kNaN }, { "gps1.hacc", 0 }, { "gps1.vacc", 0 } };
    mavlink_msg_gps2_raw_pack_chan(kSys, 1, MAVLINK_COMM_0, &m, 5, GPS_FIX_TYPE_RTK_FIXED, 1, 2, 3, 80, 90, 10, 18000, 9, 0, 0, 0, 0, 0, 0, 0, 0);
    // The last entry shows that the second receiver's message leaves gps1 alone: its hdop is still
    // NaN.
    QTest::newRow("GPS2_RAW") << m << Expectations{ { "gps2.count", 9 }, { "gps2.hdop", 0.8 }, { "gps2.lock", 6 }, { "gps2.courseOverGround", 180 }, { "gps1.hdop", kNaN } };

    {
        // The sum of the cells stops at the first UINT16_MAX. Two cells of 4000 mV give 8.0 V, and
        // the seven values after the gap do not count. With 1000 cA, which is 10 A, the power is
        // 80 W.
        uint16_t cells[10] = { 4000, 4000, UINT16_MAX, 4000, 4000, 4000, 4000, 4000, 4000, 4000 };
        uint16_t ext[4] = { 0, 0, 0, 0 };
        mavlink_msg_battery_status_pack_chan(kSys, 1, MAVLINK_COMM_0, &m, 0, MAV_BATTERY_FUNCTION_ALL, MAV_BATTERY_TYPE_LIPO,
                                             INT16_MAX, cells, 1000, -1, -1, -1, 0, MAV_BATTERY_CHARGE_STATE_OK, ext, 0, 0);
        // The unknown marks differ by field: INT16_MAX for the temperature, -1 for the consumed
        // charge and the percentage, and 0 for the time remaining. All of them become NaN. The
        // charge state also appears in the summary group.
        QTest::newRow("BATTERY_STATUS sentinels") << m << Expectations{ { "battery1.voltage", 8.0 }, { "battery1.current", 10 }, { "battery1.instantPower", 80 },
                                                                         { "battery1.temperature", kNaN }, { "battery1.mahConsumed", kNaN },
                                                                         { "battery1.timeRemaining", kNaN }, { "battery1.percentRemaining", kNaN },
                                                                         { "battery1.chargeState", 1 }, { "batterySummary.chargeState", 1 } };
        // With all ten cells in use, the sum goes on into the extension array until its
        // UINT16_MAX: ten plus two cells of 3.7 V make 44.4 V.
        uint16_t all[10] = { 3700, 3700, 3700, 3700, 3700, 3700, 3700, 3700, 3700, 3700 };
        uint16_t ext2[4] = { 3700, 3700, UINT16_MAX, 0 };
        mavlink_msg_battery_status_pack_chan(kSys, 1, MAVLINK_COMM_0, &m, 0, MAV_BATTERY_FUNCTION_ALL, MAV_BATTERY_TYPE_LIPO,
                                             2512, all, -1, 1200, -1, 55, 600, MAV_BATTERY_CHARGE_STATE_LOW, ext2, 1, 0);
        QTest::newRow("BATTERY_STATUS with extension cells") << m << Expectations{ { "battery1.voltage", 12 * 3.7 }, { "battery1.current", kNaN },
                                                                                    { "battery1.temperature", 25.12 }, { "battery1.mahConsumed", 1200 },
                                                                                    { "battery1.timeRemaining", 600 }, { "battery1.percentRemaining", 55 },
                                                                                    { "battery1.mode", 1 }, { "batterySummary.chargeState", 2 } };
        // This reuses the first cell array, so the voltage is 8.0 V again, now with function, type
        // and the other readings at 0.
        mavlink_msg_battery_status_pack_chan(kSys, 1, MAVLINK_COMM_0, &m, 0, 0, 0, 0, cells, 0, 0, 0, 0, 0, 0, ext, 0, 0);
        QTest::newRow("BATTERY_STATUS no cells") << m << Expectations{ { "battery1.voltage", 8.0 } };
        // With no usable cell at all the voltage is NaN, not a sum of 0 V that would look like an
        // empty battery.
        uint16_t none[10] = { UINT16_MAX, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
        mavlink_msg_battery_status_pack_chan(kSys, 1, MAVLINK_COMM_0, &m, 0, 0, 0, 0, none, 0, 0, 0, 0, 0, 0, ext, 0, 0);
        QTest::newRow("BATTERY_STATUS first cell unknown") << m << Expectations{ { "battery1.voltage", kNaN } };
    }

    // A current of -1 is unknown. The power is a product of voltage and current, so it is unknown
    // as well, although 12.6 V was measured.
    mavlink_msg_sys_status_pack_chan(kSys, 1, MAVLINK_COMM_0, &m, 0, 0, 0, 500, 12600, -1, 55, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    QTest::newRow("SYS_STATUS unknown current") << m << Expectations{ { "batterySummary.voltage", 12.6 }, { "batterySummary.current", kNaN },
                                                                       { "batterySummary.percentRemaining", 55 }, { "batterySummary.instantPower", kNaN } };
    // The summary passes a percentage of -1 through as -1, whereas battery1 turns the same mark
    // into NaN in the rows above. An unknown voltage also makes the power NaN, though 2.5 A is
    // known.
    mavlink_msg_sys_status_pack_chan(kSys, 1, MAVLINK_COMM_0, &m, 0, 0, 0, 500, UINT16_MAX, 250, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    QTest::newRow("SYS_STATUS unknown voltage") << m << Expectations{ { "batterySummary.voltage", kNaN }, { "batterySummary.current", 2.5 },
                                                                       { "batterySummary.percentRemaining", -1 }, { "batterySummary.instantPower", kNaN } };
    // 12000 mV and 1000 cA are 12 V and 10 A, which makes 120 W.
    mavlink_msg_sys_status_pack_chan(kSys, 1, MAVLINK_COMM_0, &m, 0, 0, 0, 500, 12000, 1000, 80, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    QTest::newRow("SYS_STATUS power") << m << Expectations{ { "batterySummary.instantPower", 120 } };
    mavlink_msg_sys_status_pack_chan(kSys, 2, MAVLINK_COMM_0, &m, 0, 0, 0, 500, 12000, 1000, 80, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    QTest::newRow("SYS_STATUS of another component") << m << Expectations{ { "batterySummary.voltage", kNaN } };

    // The wind has no north part and -3 m/s to the east. That angle is -90 degrees, reported as
    // 270, and the speed is the length of the horizontal vector, 3 m/s.
    mavlink_msg_wind_cov_pack_chan(kSys, 1, MAVLINK_COMM_0, &m, 0, 0.0f, -3.0f, 1.5f, 0, 0, 0, 0, 0);
    QTest::newRow("WIND_COV") << m << Expectations{ { "wind.direction", 270 }, { "wind.speed", 3 }, { "wind.verticalSpeed", 0 } };
    mavlink_msg_vibration_pack_chan(kSys, 1, MAVLINK_COMM_0, &m, 0, 1.5f, 2.5f, 3.5f, 4, 5, 6);
    QTest::newRow("VIBRATION") << m << Expectations{ { "vibration.xAxis", 1.5 }, { "vibration.yAxis", 2.5 }, { "vibration.zAxis", 3.5 },
                                                      { "vibration.clipCount1", 4 }, { "vibration.clipCount2", 5 }, { "vibration.clipCount3", 6 } };
    // Temperatures come in hundredths of a degree and may be negative: -512 is -5.12. Each of the
    // three pressure messages fills its own temperature fact, and the others stay NaN.
    mavlink_msg_scaled_pressure_pack_chan(kSys, 1, MAVLINK_COMM_0, &m, 0, 1013.0f, 0, -512, 0);
    QTest::newRow("SCALED_PRESSURE") << m << Expectations{ { "temperature.temperature1", -5.12 }, { "temperature.temperature2", kNaN } };
    mavlink_msg_scaled_pressure2_pack_chan(kSys, 1, MAVLINK_COMM_0, &m, 0, 1013.0f, 0, 2512, 0);
    QTest::newRow("SCALED_PRESSURE2") << m << Expectations{ { "temperature.temperature2", 25.12 }, { "temperature.temperature1", kNaN } };
    mavlink_msg_scaled_pressure3_pack_chan(kSys, 1, MAVLINK_COMM_0, &m, 0, 1013.0f, 0, 100, 0);
    QTest::newRow("SCALED_PRESSURE3") << m << Expectations{ { "temperature.temperature3", 1.0 } };

    {
        uint16_t quaternion[4] = { 0, 0, 0, 0 };
        Q_UNUSED(quaternion)
        float q[4] = { 0, 0, 0, 0 };
        // The fact for the direction is in metres, while currentDistance and maxDistance keep the
        // centimetres of the message: 123 reads as 1.23 in one and as 123 in the other.
        mavlink_msg_distance_sensor_pack_chan(kSys, 1, MAVLINK_COMM_0, &m, 0, 10, 4000, 123, 0, 0, MAV_SENSOR_ROTATION_YAW_135, 0, 0, 0, q, 80);
        QTest::newRow("DISTANCE_SENSOR rear right") << m << Expectations{ { "distanceSensor.rotationYaw135", 1.23 }, { "distanceSensor.rotationNone", kNaN },
                                                                            { "distanceSensor.currentDistance", 123 }, { "distanceSensor.maxDistance", 4000 },
                                                                            { "distanceSensor.signalQuality", 80 } };
        // An orientation without a fact of its own updates only the general readings. The
        // direction facts checked here stay NaN.
        mavlink_msg_distance_sensor_pack_chan(kSys, 1, MAVLINK_COMM_0, &m, 0, 10, 4000, 321, 0, 0, 8, 0, 0, 0, q, 0);
        QTest::newRow("DISTANCE_SENSOR unlisted orientation") << m << Expectations{ { "distanceSensor.rotationYaw135", kNaN }, { "distanceSensor.rotationNone", kNaN },
                                                                                      { "distanceSensor.currentDistance", 321 } };
        mavlink_msg_distance_sensor_pack_chan(kSys, 1, MAVLINK_COMM_0, &m, 0, 10, 4000, 250, 0, 0, MAV_SENSOR_ROTATION_PITCH_270, 0, 0, 0, q, 0);
        QTest::newRow("DISTANCE_SENSOR down") << m << Expectations{ { "distanceSensor.rotationPitch270", 2.5 } };
    }

    {
        char tower[9] = { 'A', 'B', 'C', 0, 0, 0, 0, 0, 0 };
        mavlink_msg_cellular_status_pack_chan(kSys, 1, MAVLINK_COMM_0, &m, 3, 2, 4, 77, 262, 1, 4711, 20, 1800.0f, 10, -80.0f, 10.0f, 0.5f,
                                              50000, 120000, 0, 0, tower);
        QTest::newRow("CELLULAR_STATUS") << m << Expectations{ { "cellularStatus.quality", 77 }, { "cellularStatus.accessTechnology", 4 },
                                                                { "cellularStatus.status", 3 }, { "cellularStatus.failureReason", 2 },
                                                                { "cellularStatus.uplinkRate", 50000 }, { "cellularStatus.downlinkRate", 120000 } };
        // At this length the uplink rate is still complete, but the downlink rate is cut and has
        // to read as 0, not as 120000 or the filler bytes.
        QTest::newRow("CELLULAR_STATUS cut before the downlink rate") << truncated(m, 33) << Expectations{ { "cellularStatus.quality", 77 },
                                                                { "cellularStatus.uplinkRate", 50000 }, { "cellularStatus.downlinkRate", 0 } };
        QTest::newRow("CELLULAR_STATUS cut after the status bytes") << truncated(m, 10) << Expectations{ { "cellularStatus.quality", 77 },
                                                                { "cellularStatus.uplinkRate", 0 }, { "cellularStatus.downlinkRate", 0 } };
    }

    // The -1 for the next mission item arrives in the fact unchanged; this group does not turn it
    // into NaN.
    mavlink_msg_time_estimate_to_target_pack_chan(kSys, 1, MAVLINK_COMM_0, &m, 120, 60, -1, 900, 30);
    QTest::newRow("TIME_ESTIMATE_TO_TARGET") << m << Expectations{ { "timeEstimateToTarget.safeReturn", 120 }, { "timeEstimateToTarget.land", 60 },
                                                                    { "timeEstimateToTarget.missionNextItem", -1 }, { "timeEstimateToTarget.missionEnd", 900 },
                                                                    { "timeEstimateToTarget.commandedAction", 30 } };
    {
        // A yaw of 90 degrees as a quaternion.
        const float half = static_cast<float>(M_PI / 4);
        // A quaternion holds half the angle of rotation, so a turn of 90 degrees about the
        // vertical axis uses the cosine and sine of 45 degrees in its first and last place. The
        // body rates are converted from rad/s: 0.1 becomes about 5.73 degrees per second.
        float q[4] = { std::cos(half), 0, 0, std::sin(half) };
        mavlink_msg_attitude_target_pack_chan(kSys, 1, MAVLINK_COMM_0, &m, 0, 0, q, 0.1f, 0.2f, -0.3f, 0.5f);
        QTest::newRow("ATTITUDE_TARGET") << m << Expectations{ { "setpoint.roll", 0 }, { "setpoint.pitch", 0 }, { "setpoint.yaw", 90 },
                                                                { "setpoint.rollRate", 0.1f * 57.29578f }, { "setpoint.yawRate", -0.3f * 57.29578f } };
    }
    mavlink_msg_nav_controller_output_pack_chan(kSys, 1, MAVLINK_COMM_0, &m, 0, 0, 0, 0, 0, 0, 2.5f, 0);
    QTest::newRow("NAV_CONTROLLER_OUTPUT without airspeed") << m << Expectations{ { "airSpeedSetpoint", 12.5 } };
    // This message carries metres as floats, so the heights are taken without scaling.
    mavlink_msg_altitude_pack_chan(kSys, 1, MAVLINK_COMM_0, &m, 0, 0, 510.25f, 0, 20.5f, 0, 0);
    QTest::newRow("ALTITUDE") << m << Expectations{ { "altitudeAMSL", 510.25 }, { "altitudeRelative", 20.5 } };
}

// Delivers the one message of the row and then checks all listed facts, so a failure names the
// first fact that differs.
void VehicleTelemetryTest::handlerTable()
{
    QFETCH(mavlink_message_t, message);
    QFETCH(Expectations, expected);
    // Attitude angles reach the facts at most every 100 ms, counted from the vehicle's creation.
    QTest::qWait(110);
    // The wait above comes first because an ATTITUDE within 100 ms of the vehicle's creation would
    // be dropped, and the attitude rows would then still find 0.
    _deliver(message);
    for (const auto& e : expected) {
        const double actual = _value(e.first);
        // An expected NaN needs its own branch: any difference with NaN is NaN, and the tolerance
        // check below would fail even for a correct reading.
        if (std::isnan(e.second)) {
            QVERIFY2(std::isnan(actual), qPrintable(QStringLiteral("%1 = %2, expected NaN").arg(e.first).arg(actual)));
        } else {
            // The tolerance covers the rounding of values that went through 32-bit floats, such as
            // 0.1f in radians turned into degrees.
            QVERIFY2(std::fabs(actual - e.second) < 1e-4,
                     qPrintable(QStringLiteral("%1 = %2, expected %3").arg(e.first).arg(actual, 0, 'g', 10).arg(e.second, 0, 'g', 10)));
        }
    }
}

// Each row gives the autopilot, the message type and a raw current in hundredths of an ampere. NaN
// amperes go with NaN watts; otherwise watts is amperes times 16.2 V.
void VehicleTelemetryTest::batteryCurrentNotMeasured_data()
{
    QTest::addColumn<int>("autopilot");
    QTest::addColumn<bool>("sysStatus");        // SYS_STATUS (the summary), else BATTERY_STATUS (battery1)
    QTest::addColumn<int>("current");           // cA, as sent
    QTest::addColumn<double>("amperes");
    QTest::addColumn<double>("watts");          // at 16.2 V
    const int px4 = MAV_AUTOPILOT_PX4;
    const int ardupilot = MAV_AUTOPILOT_ARDUPILOTMEGA;
    // -1 is MAVLink's "not measured"; PX4 sends its own -1 A (-100 cA) when its battery has
    // no current sensor (the kit does, beside 16.2 V): no current and no power from either.
    QTest::newRow("PX4 summary, -1") << px4 << true << -1 << kNaN << kNaN;
    // For PX4 exactly -100 stands for "no sensor". Other negative currents are real charging, as
    // the -200 row shows: -2 A at 16.2 V is -32.4 W.
    QTest::newRow("PX4 summary, PX4's -1 A") << px4 << true << -100 << kNaN << kNaN;
    QTest::newRow("PX4 battery, -1") << px4 << false << -1 << kNaN << kNaN;
    QTest::newRow("PX4 battery, PX4's -1 A") << px4 << false << -100 << kNaN << kNaN;
    QTest::newRow("PX4 summary, 1 A") << px4 << true << 100 << 1.0 << 16.2;
    QTest::newRow("PX4 battery, charging at 2 A") << px4 << false << -200 << -2.0 << -32.4;
    // For another autopilot -100 cA is a measured charge of 1 A.
    QTest::newRow("ArduPilot summary, charging at 1 A") << ardupilot << true << -100 << -1.0 << -16.2;
    QTest::newRow("ArduPilot battery, charging at 1 A") << ardupilot << false << -100 << -1.0 << -16.2;
    QTest::newRow("ArduPilot summary, -1") << ardupilot << true << -1 << kNaN << kNaN;
}

// A current the vehicle does not measure reads as not available, and so does the power
// made from it, also after a power that was known.
void VehicleTelemetryTest::batteryCurrentNotMeasured()
{
    QFETCH(int, autopilot);
    QFETCH(bool, sysStatus);
    QFETCH(int, current);
    QFETCH(double, amperes);
    QFETCH(double, watts);
    // init() has already started a station, but not with the autopilot of this row. The station is
    // therefore stopped and started again, and the three pointers are fetched anew because the old
    // ones belong to the station just stopped.
    _station.stop();
    QVERIFY(_station.start(QStringLiteral("battery"), kSys, autopilot));
    _f = _station.fixture.get();
    _link = _station.link;
    _vehicle = _station.vehicle;
    const QString group = sysStatus ? QStringLiteral("batterySummary") : QStringLiteral("battery1");
    // Sends the same 16.2 V and the given current by either message. The lambda goes through
    // _deliver(), so it uses the link fetched after the restart.
    const auto send = [this, sysStatus](int16_t centiamperes) {
        mavlink_message_t m;
        if (sysStatus) {
            mavlink_msg_sys_status_pack_chan(kSys, 1, MAVLINK_COMM_0, &m, 0, 0, 0, 500, 16200, centiamperes, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        } else {
            // The first cell carries the voltage of the whole battery, and UINT16_MAX ends the sum
            // right after it.
            uint16_t cells[10] = { 16200, UINT16_MAX, UINT16_MAX, UINT16_MAX, UINT16_MAX, UINT16_MAX, UINT16_MAX, UINT16_MAX, UINT16_MAX, UINT16_MAX };
            uint16_t ext[4] = { 0, 0, 0, 0 };
            mavlink_msg_battery_status_pack_chan(kSys, 1, MAVLINK_COMM_0, &m, 0, MAV_BATTERY_FUNCTION_ALL, MAV_BATTERY_TYPE_LIPO,
                                                 INT16_MAX, cells, centiamperes, 0, -1, 100, 0, MAV_BATTERY_CHARGE_STATE_OK, ext, 0, 0);
        }
        _deliver(m);
    };
    // First a measured discharge: 10 A, 162 W.
    send(1000);
    // A known current and power have to be in place first. Otherwise a NaN at the end could simply
    // be the initial value, and a stale 162 W would go unnoticed.
    QCOMPARE(_value(group + QStringLiteral(".current")), 10.0);
    QVERIFY(std::fabs(_value(group + QStringLiteral(".instantPower")) - 162.0) < 1e-3);
    send(static_cast<int16_t>(current));
    // The voltage must survive in each row; an unmeasured current affects only the current and the
    // power.
    QVERIFY(std::fabs(_value(group + QStringLiteral(".voltage")) - 16.2) < 1e-4);
    const double a = _value(group + QStringLiteral(".current"));
    const double w = _value(group + QStringLiteral(".instantPower"));
    // Power is checked together with current in both branches, so a row cannot pass with a current
    // of NaN beside a leftover power.
    if (std::isnan(amperes)) {
        QVERIFY2(std::isnan(a), qPrintable(QString::number(a)));
        QVERIFY2(std::isnan(w), qPrintable(QString::number(w)));
    } else {
        QVERIFY2(std::fabs(a - amperes) < 1e-4, qPrintable(QString::number(a)));
        QVERIFY2(std::fabs(w - watts) < 1e-3, qPrintable(QString::number(w)));
    }
}

// Lists what a fact reads before its first message. Displays tell "not available" (NaN) from 0 by
// these values, so a changed default is a visible change.
void VehicleTelemetryTest::freshVehicleValues_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<double>("value");
    // These facts start as NaN. The path serves as the row's name and as the value to look up.
    for (const char* nan : { "battery1.voltage", "batterySummary.current", "wind.speed", "vibration.xAxis",
                             "temperature.temperature1", "distanceSensor.rotationNone", "gps1.hdop", "gps2.courseOverGround" }) {
        QTest::newRow(nan) << QString::fromLatin1(nan) << kNaN;
    }
    // The vehicle's own received facts hold no value until the first message.
    const QList<QPair<const char*, double>> zero = { { "groundSpeed", 0 }, { "roll", 0 }, { "flightDistance", 0 }, { "flightTime", 0 }, { "battery2.chargeState", 0 },
        { "battery2.mode", 0 }, { "battery2.fault", 0 }, { "battery2.cycleCount", 0 }, { "timeEstimateToTarget.land", 0 },
        { "cellularStatus.quality", 0 }, { "cellularStatus.failureReason", 0 } };
    // For these, 0 can be a real default or a fact without any value, since _value() turns both
    // into 0.
    for (const auto& z : zero) {
        QTest::newRow(z.first) << QString::fromLatin1(z.first) << z.second;
    }
}

void VehicleTelemetryTest::freshVehicleValues()
{
    QFETCH(QString, path);
    QFETCH(double, value);
    const double actual = _value(path);
    if (std::isnan(value)) {
        QVERIFY2(std::isnan(actual), qPrintable(QString::number(actual)));
    } else {
        // QCOMPARE on doubles is a relative comparison, so with an expected 0 nothing but 0
        // passes.
        QCOMPARE(actual, value);
    }
}

// Checks how the groups are registered on the vehicle: the exact set of names, the ways to reach a
// group, and the metadata behind a few facts.
void VehicleTelemetryTest::factGroupNames()
{
    QStringList expected = { "batterySummary", "battery1", "battery2", "battery3", "cellularStatus", "clock", "distanceSensor",
                             "gps1", "gps2", "temperature", "terrain", "timeEstimateToTarget", "vibration", "wind" };
    QStringList names = _vehicle->factGroupNames();
    // Both lists are sorted because the order of registration is not part of what is checked. An
    // extra or absent group still fails.
    std::sort(expected.begin(), expected.end());
    std::sort(names.begin(), names.end());
    QCOMPARE(names, expected);
    // The setpoint group exists but is reachable only through its own accessor, which is why
    // _value() treats its paths separately.
    QVERIFY(!names.contains(QStringLiteral("setpoint")));
    QVERIFY(_vehicle->setpointFactGroup());
    // The group found by name, the one from the accessor and the one behind the distanceSensorApp
    // property must be one and the same object.
    QCOMPARE(_vehicle->getFactGroup(QStringLiteral("distanceSensor")), _vehicle->distanceSensorFactGroup());
    QCOMPARE(_vehicle->property("distanceSensorApp").value<FactGroup*>(), _vehicle->distanceSensorFactGroup());
    QCOMPARE(_vehicle->getFact(QStringLiteral("hobbs"))->rawValue().toString(), QStringLiteral("0000:00:00"));
    // This has to stand before the lookup that prints the warning. It also demands the warning:
    // QTest fails the test if the announced message never appears.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Unknown Fact.*uplinkRate"));
    QVERIFY(!_vehicle->cellularStatusFactGroup()->getFact(QStringLiteral("uplinkRate")));
    // Metadata from the resources reached the facts.
    QCOMPARE(_vehicle->altitudeRelative()->metaData()->rawUnits(), QStringLiteral("vertical m"));
    // The type and the enumeration texts come from metadata, so wrong or unloaded metadata shows
    // up here even when the values are right.
    QCOMPARE(_vehicle->getFact(QStringLiteral("gps1.lock"))->metaData()->type(), FactMetaData::Uint32);
    QCOMPARE(_vehicle->getFact(QStringLiteral("battery1.chargeState"))->metaData()->enumStrings().count(), 7);
}

// Once a vehicle exists, QML can build a GPS group of its own, with the GPS facts.
void VehicleTelemetryTest::gpsGroupCreatableInQml()
{
    // The engine is declared first and so destroyed last, after the component and the created
    // object that depend on it.
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import Orvane.FactSystem 1.0\nVehicleGPSFactGroup { }", QUrl());
    QScopedPointer<QObject> created(component.create());
    // create() returns null when the type is unknown or the text does not compile; errorString()
    // then gives the reason.
    QVERIFY2(created, qPrintable(component.errorString()));
    auto* group = qobject_cast<VehicleGPSFactGroup*>(created.data());
    QVERIFY(group);
    // The QML object must be a separate group with its own facts, not a handle to the vehicle's
    // first receiver.
    QVERIFY(group != _vehicle->gps1FactGroup());
    QVERIFY(group->getFact(QStringLiteral("lock")));
    QVERIFY(group->getFact(QStringLiteral("hdop")));
    QCOMPARE(group->getFact(QStringLiteral("lock"))->metaData()->type(), FactMetaData::Uint32);
}

// Both messages carry the roll. Once a quaternion has arrived, ATTITUDE is ignored until
// quaternions have been absent for a while, so the two sources do not alternate on the display.
void VehicleTelemetryTest::quaternionTakesPrecedenceOverAttitude()
{
    mavlink_message_t quaternion;
    const float q[4] = { 1, 0, 0, 0 };
    const float offset[4] = { 0, 0, 0, 0 };
    // The identity quaternion gives a roll of 0, which is easy to tell from the 0.5 rad, or 28.65
    // degrees, of the ATTITUDE that follows.
    mavlink_msg_attitude_quaternion_pack_chan(kSys, 1, MAVLINK_COMM_0, &quaternion, 0, q[0], q[1], q[2], q[3], 0.1f, 0.2f, 0.3f, offset);
    _deliver(quaternion);
    QElapsedTimer quiet;
    quiet.start();
    QCOMPARE(_value("roll"), 0.0);
    QVERIFY(std::fabs(_value("rollRate") - 0.1f * 57.29578f) < 1e-4);

    mavlink_message_t attitude;
    mavlink_msg_attitude_pack_chan(kSys, 1, MAVLINK_COMM_0, &attitude, 0, 0.5f, 0, 0, 0, 0, 0);
    // Waiting beyond the 100 ms throttle makes sure that the ATTITUDE is refused because of the
    // quaternion and not because it came too soon.
    QTest::qWait(150);
    _deliver(attitude);
    QCOMPARE(_value("roll"), 0.0);

    // ATTITUDE is used again once quaternions have been quiet for 2 s.
    while (_value("roll") == 0.0 && quiet.elapsed() < 4000) {
        QTest::qWait(50);
        // ATTITUDE is repeated until it is accepted. The 4 s limit only keeps a failure from
        // looping forever; the check after the loop then reports it.
        _deliver(attitude);
    }
    QVERIFY(std::fabs(_value("roll") - 0.5f * 57.29577951308232) < 1e-4);
    // The lower bound shows that the change did not come early. It is a little under 2 s because
    // the timer starts only after the quaternion was handled.
    QVERIFY(quiet.elapsed() >= 1900);
}

void VehicleTelemetryTest::attitudeThrottledTo100ms()
{
    // Lets the first 100 ms after the vehicle's creation pass, so that the first ATTITUDE is
    // accepted.
    QTest::qWait(120);
    mavlink_message_t m;
    mavlink_msg_attitude_pack_chan(kSys, 1, MAVLINK_COMM_0, &m, 0, 0.1f, 0, 0, 0, 0, 0);
    _deliver(m);
    mavlink_msg_attitude_pack_chan(kSys, 1, MAVLINK_COMM_0, &m, 50, 0.2f, 0, 0, 0, 0, 0);
    QTest::qWait(50);
    // At about 50 ms after the accepted message this one is dropped, and the roll stays at 0.1
    // rad, or 5.73 degrees.
    _deliver(m);
    QVERIFY(std::fabs(_value("roll") - 0.1f * 57.29577951308232) < 1e-4);
    QTest::qWait(70);
    // The same message, with the same boot time of 50 ms, is accepted about 120 ms after the
    // first. The throttle therefore counts time at the station and not the vehicle's time stamps.
    _deliver(m);
    QVERIFY(std::fabs(_value("roll") - 0.2f * 57.29577951308232) < 1e-4);
}

// ALTITUDE and GLOBAL_POSITION_INT both carry the two heights. The different values, 500 and 20 m
// against 600 and 30 m, show which message was used.
void VehicleTelemetryTest::altitudeMessageTakesPrecedence()
{
    mavlink_message_t altitude, position;
    mavlink_msg_altitude_pack_chan(kSys, 1, MAVLINK_COMM_0, &altitude, 0, 0, 500.0f, 0, 20.0f, 0, 0);
    mavlink_msg_global_position_int_pack_chan(kSys, 1, MAVLINK_COMM_0, &position, 0, 1, 1, 600000, 30000, 0, 0, 0, 0);
    _deliver(altitude);
    _deliver(position);
    QCOMPARE(_value("altitudeAMSL"), 500.0);
    QCOMPARE(_value("altitudeRelative"), 20.0);
    // Positions keep coming; they take over the altitudes once ALTITUDE has been quiet for 2 s.
    QElapsedTimer quiet;
    // Started after ALTITUDE was delivered, so it can read slightly less than the real silence.
    // The lower bound of 1900 ms below allows for that.
    quiet.start();
    while (_value("altitudeAMSL") != 600.0 && quiet.elapsed() < 4000) {
        QTest::qWait(50);
        _deliver(position);
    }
    QCOMPARE(_value("altitudeAMSL"), 600.0);
    QCOMPARE(_value("altitudeRelative"), 30.0);
    QVERIFY(quiet.elapsed() >= 1900);
}

// A latitude and longitude of 0 mean that the vehicle has no position yet. The coordinate must
// then stay invalid, while the height in the same message is still used.
void VehicleTelemetryTest::positionIgnoredWithoutLatLon()
{
    // The spies have to exist before the first message, because the test also counts the signals
    // that must not come.
    QSignalSpy origin(_vehicle, &Vehicle::isGpsGlobalOriginSetChanged);
    QSignalSpy coordinate(_vehicle, &Vehicle::coordinateChanged);
    QSignalSpy valid(_vehicle, &Vehicle::vehicleCoordinateValidChanged);
    mavlink_message_t m;
    mavlink_msg_global_position_int_pack_chan(kSys, 1, MAVLINK_COMM_0, &m, 0, 0, 0, 100000, 5000, 0, 0, 0, 0);
    _deliver(m);
    QVERIFY(!_vehicle->vehicleCoordinateValid());
    QVERIFY(std::isnan(_vehicle->latitude()));
    // The position of zeros must not set the global origin either; that happens once, with the
    // first real position.
    QCOMPARE(origin.count(), 0);
    QCOMPARE(_value("altitudeAMSL"), 100.0);

    mavlink_msg_global_position_int_pack_chan(kSys, 1, MAVLINK_COMM_0, &m, 0, 473977420, 85455940, 100000, 5000, 0, 0, 0, 0);
    _deliver(m);
    QVERIFY(_vehicle->vehicleCoordinateValid());
    QVERIFY(_vehicle->isGpsGlobalOriginSet());
    QCOMPARE(origin.count(), 1);
    QCOMPARE(coordinate.count(), 1);
    QCOMPARE(valid.count(), 1);
    // Latitude and longitude are sent in units of 1e-7 degrees, so 473977420 is 47.397742. The
    // coordinate's height is the one above sea level, 100 m, not the relative 5 m.
    QCOMPARE(_vehicle->coordinate(), QGeoCoordinate(47.397742, 8.545594, 100.0));
    // The same position again changes nothing.
    _deliver(m);
    QCOMPARE(coordinate.count(), 1);
    QCOMPARE(origin.count(), 1);
}

// A burst of positions (a vehicle streaming them far faster than a screen shows them):
// the position is current at once, the signal goes out for the first one and then once
// with the period's fact changes, carrying the last position; a position after a quiet
// period goes out at once again.
void VehicleTelemetryTest::positionBurstSignalledOncePerPeriod()
{
    mavlink_message_t m;
    mavlink_msg_global_position_int_pack_chan(kSys, 1, MAVLINK_COMM_0, &m, 0, 473000000, 85000000, 100000, 5000, 0, 0, 0, 0);
    _deliver(m);
    // The first position has already gone out as a signal. Waiting out its period lets the burst
    // start from a quiet state.
    QTest::qWait(_vehicle->updateIntervalMSecs() + 20);

    QSignalSpy coordinate(_vehicle, &Vehicle::coordinateChanged);
    QElapsedTimer burst;
    burst.start();
    for (int i = 1; i <= 50; i++) {
        // Each step is 100 units, or 0.00001 degrees, about 1.1 m north. All fifty positions
        // differ, so none is skipped as a repeat.
        mavlink_msg_global_position_int_pack_chan(kSys, 1, MAVLINK_COMM_0, &m, 0, 473000000 + i * 100, 85000000, 100000, 5000, 0, 0, 0, 0);
        _deliver(m);
        // The getter must not lag behind: only the signal is held back, never the stored
        // coordinate.
        QCOMPARE(_vehicle->coordinate().latitude(), (473000000 + i * 100) / 1.0e7);
    }
    // On a slow machine the burst itself can outlast a period, and a second signal would then be
    // correct. The exact count is checked only when the burst was short enough.
    if (burst.elapsed() < _vehicle->updateIntervalMSecs()) {
        QCOMPARE(coordinate.count(), 1);
    }
    QTRY_VERIFY_WITH_TIMEOUT(coordinate.count() >= 2, 1000);
    QTest::qWait(_vehicle->updateIntervalMSecs() + 20);
    // Three signals are allowed because the burst may cross the end of a period: the first
    // position, one in between, and the last.
    QVERIFY(coordinate.count() <= 3);
    // The last signal must carry position fifty, latitude 47.3005. Otherwise a map that follows
    // the signal would stop short of the vehicle.
    QCOMPARE(coordinate.last().at(0).value<QGeoCoordinate>().latitude(), (473000000 + 50 * 100) / 1.0e7);

    coordinate.clear();
    mavlink_msg_global_position_int_pack_chan(kSys, 1, MAVLINK_COMM_0, &m, 0, 474000000, 85000000, 100000, 5000, 0, 0, 0, 0);
    // The wait above left a quiet period, so this position must be signalled within the call,
    // without waiting for the timer.
    _deliver(m);
    QCOMPARE(coordinate.count(), 1);
}

// Home may jitter a little without being reported. The rows put the limits between 1.5 and 2.5 m
// sideways and between 0.05 and 0.2 m in height, and exceeding one of them is enough.
void VehicleTelemetryTest::homePositionMovesOnlyBeyondLimits_data()
{
    QTest::addColumn<double>("northMetres");
    QTest::addColumn<double>("upMetres");
    QTest::addColumn<bool>("moves");
    QTest::newRow("1.5 m away, 0.05 m up") << 1.5 << 0.05 << false;
    QTest::newRow("2.5 m away") << 2.5 << 0.0 << true;
    QTest::newRow("in place, 0.2 m up") << 0.0 << 0.2 << true;
}

void VehicleTelemetryTest::homePositionMovesOnlyBeyondLimits()
{
    QFETCH(double, northMetres);
    QFETCH(double, upMetres);
    QFETCH(bool, moves);
    const QGeoCoordinate home(47.3977420, 8.5455940, 488.0);
    auto send = [this](const QGeoCoordinate& c) {
        mavlink_message_t m;
        const float q[4] = { 1, 0, 0, 0 };
        // Rounding matters here: cutting off the fraction could shift the sent position by one
        // unit of 1e-7 degrees or one millimetre.
        mavlink_msg_home_position_pack_chan(kSys, 1, MAVLINK_COMM_0, &m, static_cast<int32_t>(std::llround(c.latitude() * 1e7)),
                                            static_cast<int32_t>(std::llround(c.longitude() * 1e7)),
                                            static_cast<int32_t>(std::llround(c.altitude() * 1000)), 0, 0, 0, q, 0, 0, 0, 0);
        _deliver(m);
    };
    QSignalSpy changed(_vehicle, &Vehicle::homePositionChanged);
    QSignalSpy validChanged(_vehicle, &Vehicle::homePositionValidChanged);
    // The first home is always taken, as there is nothing to compare it with. It accounts for the
    // first of the signals counted below.
    send(home);
    QVERIFY(_vehicle->homePositionValid());
    QCOMPARE(changed.count(), 1);
    QCOMPARE(validChanged.count(), 1);

    // An azimuth of 0 points north. The height is set separately afterwards, so that each row
    // controls it exactly.
    QGeoCoordinate next = home.atDistanceAndAzimuth(northMetres, 0);
    next.setAltitude(home.altitude() + upMetres);
    send(next);
    QCOMPARE(changed.count(), moves ? 2 : 1);
    // The validity signal goes out with each accepted home, even though the home was valid before,
    // so its count matches that of the position.
    QCOMPARE(validChanged.count(), moves ? 2 : 1);
    // A refused home must leave the first one in place. distanceTo() ignores the height, so for
    // the row that moves only upwards the signal counts above are what proves the move.
    QVERIFY(_vehicle->homePosition().distanceTo(moves ? next : home) < 0.05);
}

// A home whose height the vehicle does not know is a home without an altitude, not one
// 2147 km under the ground.
void VehicleTelemetryTest::homePositionOfUnknownAltitude()
{
    // Both ends of the integer are tried because either can stand for an unknown height. In
    // millimetres they would be about 2147 km.
    for (const int32_t unknown : { INT32_MAX, INT32_MIN }) {
        mavlink_message_t m;
        const float q[4] = { 1, 0, 0, 0 };
        mavlink_msg_home_position_pack_chan(kSys, 1, MAVLINK_COMM_0, &m, 473977420, 85455940, unknown, 0, 0, 0, q, 0, 0, 0, 0);
        _deliver(m);
        QVERIFY(_vehicle->homePositionValid());
        QCOMPARE(_vehicle->homePosition().latitude(), 47.397742);
        QVERIFY2(std::isnan(_vehicle->homePosition().altitude()), qPrintable(QString::number(_vehicle->homePosition().altitude())));
        mavlink_msg_home_position_pack_chan(kSys, 1, MAVLINK_COMM_0, &m, 473977420, 85455940, 488000, 0, 0, 0, q, 0, 0, 0, 0);
        // A known height must replace the unknown one, and in the second round an unknown must
        // replace a known. Any comparison with NaN is false, so a simple check for a large enough
        // difference would miss both changes.
        _deliver(m);
        QCOMPARE(_vehicle->homePosition().altitude(), 488.0);
    }
}

// The first receiver is preferred whenever its position is valid. The second takes over only while
// the first has none, and gives way again as soon as the first recovers.
void VehicleTelemetryTest::activeGpsRule()
{
    // Sends a small non-zero position with the given fix from either receiver, so the fix type
    // alone decides whether the position counts as valid.
    auto gps = [this](bool second, uint8_t fix) {
        mavlink_message_t m;
        if (second) {
            mavlink_msg_gps2_raw_pack_chan(kSys, 1, MAVLINK_COMM_0, &m, 0, fix, 10, 20, 30, 100, 100, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0);
        } else {
            mavlink_msg_gps_raw_int_pack_chan(kSys, 1, MAVLINK_COMM_0, &m, 0, fix, 10, 20, 30, 100, 100, 0, 0, 8, 0, 0, 0, 0, 0, 0);
        }
        _deliver(m);
    };
    QSignalSpy activeChanged(_vehicle, &Vehicle::activeGpsChanged);
    QCOMPARE(_vehicle->gpsFactGroup(), _vehicle->gps1FactGroup());

    gps(false, GPS_FIX_TYPE_NO_FIX);
    QVERIFY(!_vehicle->gps1FactGroup()->rawGpsCoordValid());
    // The first receiver has reported no fix, so a 3D fix from the second makes it the active one,
    // with one signal.
    gps(true, GPS_FIX_TYPE_3D_FIX);
    QCOMPARE(_vehicle->gpsFactGroup(), _vehicle->gps2FactGroup());
    QCOMPARE(activeChanged.count(), 1);

    gps(false, GPS_FIX_TYPE_3D_FIX);
    QCOMPARE(_vehicle->gpsFactGroup(), _vehicle->gps1FactGroup());
    QCOMPARE(activeChanged.count(), 2);
    // With gps1 valid the second receiver never takes over.
    gps(true, GPS_FIX_TYPE_RTK_FIXED);
    // The second receiver has the better fix here, but quality does not decide: with gps1 valid
    // there is no switch and no further signal.
    gps(false, GPS_FIX_TYPE_3D_FIX);
    QCOMPARE(_vehicle->gpsFactGroup(), _vehicle->gps1FactGroup());
    QCOMPARE(activeChanged.count(), 2);
    QVERIFY(_vehicle->gps2FactGroup()->inUse());

    // A receiver that goes quiet times out and resets, and stays in use.
    QTRY_VERIFY_WITH_TIMEOUT(_vehicle->gps1FactGroup()->timedOut(), 3000);
    QVERIFY(!_vehicle->gps1FactGroup()->rawGpsCoordValid());
    QCOMPARE(_value("gps1.count"), 0.0);
    QVERIFY(std::isnan(_value("gps1.hdop")));
    QCOMPARE(_value("gps1.lock"), 0.0);
    // "In use" records that the receiver has been seen at some time, so a time-out resets its
    // readings but not this flag.
    QVERIFY(_vehicle->gps1FactGroup()->inUse());
    // One new message is enough to end the time-out.
    gps(false, GPS_FIX_TYPE_3D_FIX);
    QVERIFY(!_vehicle->gps1FactGroup()->timedOut());
}

// The vehicle has three battery groups, and they are assigned by ascending battery id, not by
// order of arrival. A group can therefore change to another battery when a lower id appears.
void VehicleTelemetryTest::batteriesBoundBySortedId()
{
    auto battery = [this](uint8_t id, uint16_t cell) {
        // One cell followed by UINT16_MAX makes the voltage equal to that cell, so the voltage
        // identifies the battery behind a group.
        uint16_t cells[10] = { cell, UINT16_MAX, 0, 0, 0, 0, 0, 0, 0, 0 };
        uint16_t ext[4] = { 0, 0, 0, 0 };
        mavlink_message_t m;
        mavlink_msg_battery_status_pack_chan(kSys, 1, MAVLINK_COMM_0, &m, id, 0, 0, 0, cells, 0, 0, 0, 50, 0, 0, ext, 0, 0);
        _deliver(m);
    };
    // As the only battery known, id 2 sits in the first group.
    battery(2, 2000);
    QCOMPARE(_value("battery1.voltage"), 2.0);
    battery(1, 1000);
    // Id 1 has now pushed id 2 to the second group. The new voltage of 2.2 V shows that later
    // messages follow the new assignment.
    battery(2, 2200);
    QCOMPARE(_value("battery1.voltage"), 1.0);
    QCOMPARE(_value("battery2.voltage"), 2.2);
    battery(5, 5000);
    // Id 7 is the fourth battery and finds no group left. It still appears in the list of ids, and
    // battery3 keeps showing id 5.
    battery(7, 7000);
    QCOMPARE(_value("battery3.voltage"), 5.0);
    QCOMPARE(_vehicle->batteryIds(), (QList<uint8_t>{ 1, 2, 5, 7 }));

    // BATTERY_INFO reaches only batteries already seen.
    mavlink_message_t info;
    const char empty[50] = {};
    mavlink_msg_battery_info_pack_chan(kSys, 1, MAVLINK_COMM_0, &info, 2, 0, 0, 0, 0, 123, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, empty, empty, empty);
    _deliver(info);
    QCOMPARE(_value("battery2.cycleCount"), 123.0);
    // No BATTERY_STATUS has named id 9, so its cycle count of 99 must not end up in one of the
    // groups.
    mavlink_msg_battery_info_pack_chan(kSys, 1, MAVLINK_COMM_0, &info, 9, 0, 0, 0, 0, 99, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, empty, empty, empty);
    _deliver(info);
    QCOMPARE(_value("battery1.cycleCount"), 0.0);
    QCOMPARE(_value("battery3.cycleCount"), 0.0);
}

// The summary shows the worst charge state among the batteries. The vehicle's own state follows
// the summary with its delayed change signal, while the flag for all batteries being OK is up to
// date at once.
void VehicleTelemetryTest::batteryChargeStateAndHealth()
{
    // The charge state and the fault bits are the only readings that vary; the rest stay the same
    // between calls.
    auto battery = [this](uint8_t id, uint8_t chargeState, uint32_t fault) {
        uint16_t cells[10] = { 4000, UINT16_MAX, 0, 0, 0, 0, 0, 0, 0, 0 };
        uint16_t ext[4] = { 0, 0, 0, 0 };
        mavlink_message_t m;
        mavlink_msg_battery_status_pack_chan(kSys, 1, MAVLINK_COMM_0, &m, id, 0, 0, 0, cells, 0, 0, 0, 50, 0, chargeState, ext, 0, fault);
        _deliver(m);
    };
    QSignalSpy chargeChanged(_vehicle, &Vehicle::batteryChargeStateChanged);
    QSignalSpy okChanged(_vehicle, &Vehicle::okBatteriesChanged);
    battery(0, MAV_BATTERY_CHARGE_STATE_OK, 0);
    QCOMPARE(_vehicle->batteryChargeState(), Vehicle::BatteryChargeState::Normal);
    battery(1, MAV_BATTERY_CHARGE_STATE_CRITICAL, 0);
    // Battery 0 is OK (1) and battery 1 critical (3), and the summary takes the higher number.
    QCOMPARE(_value("batterySummary.chargeState"), 3.0);
    // The summary group delivers its changes once per second.
    QTRY_COMPARE_WITH_TIMEOUT(_vehicle->batteryChargeState(), Vehicle::BatteryChargeState::Critical, 2500);
    QCOMPARE(chargeChanged.count(), 1);
    // A failed battery (5) is above the enumerated states: the state stays.
    battery(1, MAV_BATTERY_CHARGE_STATE_FAILED, 4);
    QCOMPARE(_value("batterySummary.chargeState"), 5.0);
    // Longer than the one second between the summary's deliveries. A change of state caused by the
    // value 5 would have arrived by now.
    QTest::qWait(1200);
    QCOMPARE(_vehicle->batteryChargeState(), Vehicle::BatteryChargeState::Critical);
    QVERIFY(!_vehicle->allBatteriesAreOK());
    // One change in total: the flag went from true to false once and did not repeat with later
    // reports.
    QCOMPARE(okChanged.count(), 1);
    battery(1, MAV_BATTERY_CHARGE_STATE_OK, 0);
    QVERIFY(_vehicle->allBatteriesAreOK());
    QCOMPARE(okChanged.count(), 2);
    // Recovery takes the same delayed path as the critical state did, so it is awaited as well.
    QTRY_COMPARE_WITH_TIMEOUT(_vehicle->batteryChargeState(), Vehicle::BatteryChargeState::Normal, 2500);
}

// Works on a battery group of its own, without messages, by writing the facts directly.
void VehicleTelemetryTest::batteryFaultTextsAndDetails()
{
    VehicleBatteryFactGroup battery;
    QSignalSpy faults(&battery, &VehicleBatteryFactGroup::batteryFaultStringsChanged);
    QSignalSpy details(&battery, &VehicleBatteryFactGroup::additionalDetailsAvailableChanged);
    // 5 has bits 0 and 2 set, and each set bit contributes one text in bit order.
    battery.fault()->setRawValue(5);
    QCOMPARE(battery.batteryFaultStringsValue(), (QStringList{ "Deep discharged!", "One or more cells have failed!" }));
    // 0x101 has bits 0 and 8 set. Bit 8 is the last of the nine texts, so the whole table is
    // reachable.
    battery.fault()->setRawValue(0x101);
    QCOMPARE(battery.batteryFaultStringsValue(), (QStringList{ "Deep discharged!", "Model not compatible!" }));
    battery.fault()->setRawValue(0);
    QVERIFY(battery.batteryFaultStringsValue().isEmpty());
    // One signal for each of the three writes, the last of which emptied the list.
    QCOMPARE(faults.count(), 3);
    // An equal list written through the property emits nothing.
    battery.setProperty("batteryFaultStrings", QStringList());
    QCOMPARE(faults.count(), 3);
    // One text per bit, from 0 to 8. A new fault bit needs a new entry at the matching position.
    QCOMPARE(VehicleBatteryFactGroup::_faultInfoStrings.count(), 9);

    QVERIFY(!battery.additionalDetailsAvailableValue());
    battery.cycleCount()->setRawValue(1);
    QVERIFY(battery.additionalDetailsAvailableValue());
    // Going back to 0 cycles withdraws the details, so 0 counts as "not known" for this fact.
    battery.cycleCount()->setRawValue(0);
    QVERIFY(!battery.additionalDetailsAvailableValue());
    // A current alone does not count as an additional detail, not even a negative one.
    battery.current()->setRawValue(-3.0);
    QVERIFY(!battery.additionalDetailsAvailableValue());
    battery.temperature()->setRawValue(21.0);
    QVERIFY(battery.additionalDetailsAvailableValue());
    // The flag changed on, off and on again. The write to the current changed nothing and must not
    // signal.
    QCOMPARE(details.count(), 3);
}

// The two RC messages differ in how the channel count is found: RC_CHANNELS states it, while for
// RC_CHANNELS_RAW it follows from the channels in use.
void VehicleTelemetryTest::rcChannels()
{
    QList<QPair<int, QVector<int>>> seen;
    connect(_vehicle, &Vehicle::rcChannelsChanged, this, [&seen](int count, int values[Vehicle::cMaxRcChannels]) {
        // The signal hands over a plain array, so the values are copied out during the call to be
        // examined later.
        seen.append({ count, QVector<int>(values, values + Vehicle::cMaxRcChannels) });
    });
    mavlink_message_t m;
    // Eight channels are announced, the eighth of them unused. The 1900 in the remaining ten
    // fields lies beyond the count and must not be passed on.
    mavlink_msg_rc_channels_pack_chan(kSys, 1, MAVLINK_COMM_0, &m, 0, 8, 1100, 1200, 1300, 1400, 1500, 1600, 1700, UINT16_MAX,
                                      1900, 1900, 1900, 1900, 1900, 1900, 1900, 1900, 1900, 1900, 50);
    _deliver(m);
    QCOMPARE(seen.count(), 1);
    QCOMPARE(seen[0].first, 8);
    QCOMPARE(seen[0].second.mid(0, 8), (QVector<int>{ 1100, 1200, 1300, 1400, 1500, 1600, 1700, -1 }));
    // There are eighteen slots in all. The ten after the announced eight read -1, like an unused
    // channel.
    QCOMPARE(seen[0].second.mid(8), QVector<int>(10, -1));

    mavlink_msg_rc_channels_raw_pack_chan(kSys, 1, MAVLINK_COMM_0, &m, 0, 0, 1000, 1001, 1002, 1003,
                                          UINT16_MAX, UINT16_MAX, UINT16_MAX, UINT16_MAX, 60);
    _deliver(m);
    // Four channels have values, and the first UINT16_MAX comes after them, so the count is 4.
    QCOMPARE(seen[1].first, 4);
    QCOMPARE(seen[1].second.mid(0, 5), (QVector<int>{ 1000, 1001, 1002, 1003, -1 }));
    mavlink_msg_rc_channels_raw_pack_chan(kSys, 1, MAVLINK_COMM_0, &m, 0, 0, UINT16_MAX, UINT16_MAX, UINT16_MAX, UINT16_MAX,
                                          UINT16_MAX, UINT16_MAX, 1500, UINT16_MAX, 60);
    _deliver(m);
    // Only channel 7 is in use. The count is the number of the highest used channel, not how many
    // are used, so the gaps before it are included.
    QCOMPARE(seen[2].first, 7);
}

// Follows the smoothing of the signal strength. 255 stands for unknown, and values above 100 are
// treated as unknown too.
void VehicleTelemetryTest::rcRssiFilter()
{
    QCOMPARE(_vehicle->rcRSSI(), 255);
    auto rssi = [this](uint8_t value) {
        mavlink_message_t m;
        mavlink_msg_rc_channels_raw_pack_chan(kSys, 1, MAVLINK_COMM_0, &m, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, value);
        _deliver(m);
    };
    QSignalSpy changed(_vehicle, &Vehicle::rcRSSIChanged);
    rssi(50);
    // The first known value is taken as it is, without smoothing from the initial 255.
    QCOMPARE(_vehicle->rcRSSI(), 50);
    rssi(0);
    // A new value counts for one tenth: 0.9 * 50 + 0.1 * 0 = 45.
    QCOMPARE(_vehicle->rcRSSI(), 45);
    rssi(101);
    // 101 is no percentage, so the strength becomes unknown at once and is not averaged in.
    QCOMPARE(_vehicle->rcRSSI(), 255);
    rssi(255);
    QCOMPARE(_vehicle->rcRSSI(), 255);
    // The changes were to 50, to 45 and to 255. The second unknown in a row is no change.
    QCOMPARE(changed.count(), 3);
    // The filter kept its store: the next value continues from it.
    rssi(0);
    // The store still held 45 during the unknown readings: 0.9 * 45 = 40.5, shown rounded as 41.
    QCOMPARE(_vehicle->rcRSSI(), 41);
}

// Readings are cut to whole revolutions per motor, and changes are signalled on those whole
// numbers.
void VehicleTelemetryTest::motorRpms()
{
    // With no motor reported the average is -1, which differs from motors standing still at 0.
    QCOMPARE(_vehicle->avgRpm(), -1);
    QSignalSpy changed(_vehicle, &Vehicle::motorRpmsChanged);
    mavlink_message_t m;
    mavlink_msg_raw_rpm_pack_chan(kSys, 1, MAVLINK_COMM_0, &m, 1, 1001.7f);
    _deliver(m);
    mavlink_msg_raw_rpm_pack_chan(kSys, 1, MAVLINK_COMM_0, &m, 0, 1000.2f);
    _deliver(m);
    mavlink_msg_raw_rpm_pack_chan(kSys, 1, MAVLINK_COMM_0, &m, 0, 1000.9f);
    _deliver(m);
    // Three messages but two changes: 1000.2 and 1000.9 of motor 0 both become 1000.
    QCOMPARE(changed.count(), 2);
    // The average of 1001 and 1000 is 1000.5 and is cut to 1000.
    QCOMPARE(_vehicle->avgRpm(), 1000);
    const QVariantList rpms = _vehicle->motorRpms();
    QCOMPARE(rpms.count(), 2);
    // Motor 1 reported first, yet the list is ordered by motor id.
    QCOMPARE(rpms[0].toMap()[QStringLiteral("id")].toInt(), 0);
    QCOMPARE(rpms[1].toMap()[QStringLiteral("rpm")].toInt(), 1001);
}

// Converting a float to int is undefined in C++ when the value is not finite or does not fit, so
// each of these has to be rejected before the conversion. 3e9 exceeds the largest int of about
// 2.1e9.
void VehicleTelemetryTest::motorRpmUnusableReading_data()
{
    QTest::addColumn<float>("frequency");
    QTest::newRow("not a number")   << std::numeric_limits<float>::quiet_NaN();
    QTest::newRow("infinite")       << std::numeric_limits<float>::infinity();
    QTest::newRow("minus infinite") << -std::numeric_limits<float>::infinity();
    QTest::newRow("beyond int")     << 3e9f;
    QTest::newRow("below int")      << -3e9f;
}

void VehicleTelemetryTest::motorRpmUnusableReading()
{
    QFETCH(float, frequency);
    mavlink_message_t m;
    mavlink_msg_raw_rpm_pack_chan(kSys, 1, MAVLINK_COMM_0, &m, 2, 1500.0f);
    _deliver(m);
    // Created after the good reading of 1500, so any signal counted here comes from the unusable
    // one.
    QSignalSpy changed(_vehicle, &Vehicle::motorRpmsChanged);
    mavlink_msg_raw_rpm_pack_chan(kSys, 1, MAVLINK_COMM_0, &m, 2, frequency);
    _deliver(m);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(_vehicle->avgRpm(), 1500);
    const QVariantList rpms = _vehicle->motorRpms();
    // The bad reading neither removes the motor nor replaces its last good value.
    QCOMPARE(rpms.count(), 1);
    QCOMPARE(rpms[0].toMap()[QStringLiteral("rpm")].toInt(), 1500);
}

// Covers the flying and landing flags through one flight, and then the time offset and flight id
// taken from FLIGHT_INFORMATION.
void VehicleTelemetryTest::landedStateAndFlightInformation()
{
    mavlink_message_t m;
    // A landing report while disarmed leaves the landing flag alone.
    mavlink_msg_extended_sys_state_pack_chan(kSys, 1, MAVLINK_COMM_0, &m, MAV_VTOL_STATE_UNDEFINED, MAV_LANDED_STATE_LANDING);
    _deliver(m);
    QVERIFY(!_vehicle->landing());
    mavlink_msg_extended_sys_state_pack_chan(kSys, 1, MAVLINK_COMM_0, &m, MAV_VTOL_STATE_UNDEFINED, MAV_LANDED_STATE_ON_GROUND);
    _deliver(m);
    // The landing flag needs an armed vehicle, so it is armed here before the flight starts.
    _deliver(vmsgs::heartbeat(kSys, 1, MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, MAV_MODE_FLAG_SAFETY_ARMED));
    QVERIFY(_vehicle->armed());

    QSignalSpy flying(_vehicle, &Vehicle::flyingChanged);
    QSignalSpy landing(_vehicle, &Vehicle::landingChanged);
    // A flight in order: in the air, landing, a gap with an undefined state, and on the ground. A
    // landing vehicle still counts as flying, and the undefined state must not end the flight.
    for (uint8_t state : { MAV_LANDED_STATE_IN_AIR, MAV_LANDED_STATE_LANDING, MAV_LANDED_STATE_UNDEFINED, MAV_LANDED_STATE_ON_GROUND }) {
        mavlink_msg_extended_sys_state_pack_chan(kSys, 1, MAVLINK_COMM_0, &m, MAV_VTOL_STATE_UNDEFINED, state);
        _deliver(m);
        if (state == MAV_LANDED_STATE_LANDING) {
            QVERIFY(_vehicle->flying());
            QVERIFY(_vehicle->landing());
        }
        if (state == MAV_LANDED_STATE_UNDEFINED) {
            QVERIFY(_vehicle->flying());
        }
    }
    QVERIFY(!_vehicle->flying());
    QVERIFY(!_vehicle->landing());
    // Each flag went on once and off once, so the undefined state in between caused no extra
    // change of flying.
    QCOMPARE(flying.count(), 2);
    QCOMPARE(landing.count(), 2);

    QSignalSpy uuid(_vehicle, &Vehicle::flightUUIDChanged);
    mavlink_msg_flight_information_pack_chan(kSys, 1, MAVLINK_COMM_0, &m, 600000, 1700000000000000ull, 0, 42, 0);
    _deliver(m);
    // The boot time is in milliseconds and the UTC time in microseconds: 1700000000000000 becomes
    // 1700000000000 ms and is subtracted from 600000.
    QCOMPARE(_vehicle->flightTimeOffsetMsecs(), 600000 - 1700000000000ll);
    QCOMPARE(_vehicle->flightUUID(), 42ull);
    mavlink_msg_flight_information_pack_chan(kSys, 1, MAVLINK_COMM_0, &m, 700000, 0, 0, 42, 0);
    _deliver(m);
    // Without a UTC time there is nothing to relate the boot time to, so the offset goes back to
    // 0. The flight id is still 42, and no second signal is sent.
    QCOMPARE(_vehicle->flightTimeOffsetMsecs(), 0);
    QCOMPARE(uuid.count(), 1);
}

// Takes the whole path over a UDP link with a second vehicle, so link, parser and the choice of
// vehicle by system id are included.
void VehicleTelemetryTest::telemetryOverUdp()
{
    FakeVehicle fake(9, 1);
    LinkInterface* link = _f->connectVehicle(fake, QStringLiteral("udp"));
    QVERIFY(link);
    // The station creates the vehicle from its heartbeats, so these have to run before
    // waitForVehicle().
    fake.startHeartbeats(100);
    Vehicle* vehicle = _f->waitForVehicle(9);
    QVERIFY(vehicle);

    QList<mavlink_message_t> script;
    mavlink_message_t m;
    mavlink_msg_global_position_int_pack_chan(9, 1, MAVLINK_COMM_0, &m, 0, 473977420, 85455940, 488500, 12000, 0, 0, 0, 0);
    script << m;
    mavlink_msg_vfr_hud_pack_chan(9, 1, MAVLINK_COMM_0, &m, 12.5f, 11.0f, 0, 55, 0, 1.0f);
    script << m;
    mavlink_msg_sys_status_pack_chan(9, 1, MAVLINK_COMM_0, &m, 0, 0, 0, 0, 16400, 1230, 77, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    script << m;
    for (mavlink_message_t& message : script) {
        fake.finalize(message);
    }
    // SYS_STATUS is the last message of the script. The test waits for its percentage and then
    // reads the values of the earlier messages without further waiting.
    fake.playScript(script, 10);

    QTRY_VERIFY_WITH_TIMEOUT(vehicle->vehicleCoordinateValid(), 3000);
    QTRY_COMPARE_WITH_TIMEOUT(vehicle->getFact(QStringLiteral("batterySummary.percentRemaining"))->rawValue().toDouble(), 77.0, 3000);
    QCOMPARE(vehicle->altitudeRelative()->rawValue().toDouble(), 12.0);
    QCOMPARE(vehicle->airSpeed()->rawValue().toDouble(), 12.5);
    QCOMPARE(vehicle->throttlePct()->rawValue().toInt(), 55);
    QCOMPARE(vehicle->getFact(QStringLiteral("batterySummary.voltage"))->rawValue().toDouble(), 16.4);
    // Another vehicle's telemetry never lands on this one.
    QCOMPARE(_vehicle->airSpeed()->rawValue().toDouble(), 0.0);
    QVERIFY(!_vehicle->vehicleCoordinateValid());
}

// A sensor is unhealthy when it is enabled and its health bit is 0. The four flags then depend on
// which sensor it is, whether the vehicle is armed, and the pre-arm bit.
void VehicleTelemetryTest::sensorStates_data()
{
    QTest::addColumn<uint>("enabled");
    QTest::addColumn<uint>("health");
    QTest::addColumn<bool>("armed");
    QTest::addColumn<QStringList>("unhealthy");
    QTest::addColumn<bool>("setup");
    QTest::addColumn<bool>("warning");
    QTest::addColumn<bool>("error");
    QTest::addColumn<bool>("ready");
    const uint gyro = VehicleSensors::SysStatusSensor3dGyro;
    const uint gps = VehicleSensors::SysStatusSensorGPS;
    const uint baro = VehicleSensors::SysStatusSensorAbsolutePressure;
    const uint battery = VehicleSensors::SysStatusSensorBattery;
    const uint prearm = VehicleSensors::SysStatusSensorPreamCheck;
    const uint proximity = VehicleSensors::SysStatusSensorProximity;
    QTest::newRow("nothing reported") << 0u << 0u << false << QStringList() << false << false << false << false;
    // Gyro trouble asks for setup and gives no warning.
    QTest::newRow("unhealthy gyro") << (gyro | gps) << gps << false << QStringList{ "Gyro" } << true << false << false << false;
    // The same GPS trouble is an error as well as a warning when armed, but only a warning in the
    // disarmed row below.
    QTest::newRow("unhealthy gps, armed") << gps << 0u << true << QStringList{ "GPS" } << false << true << true << false;
    QTest::newRow("unhealthy gps, disarmed") << gps << 0u << false << QStringList{ "GPS" } << false << true << false << false;
    // The baro is listed as unhealthy but raises no flag, and readiness rests on the pre-arm bit
    // being enabled and healthy.
    QTest::newRow("unhealthy baro only, pre-arm healthy") << (baro | prearm) << prearm << false << QStringList{ "Absolute pressure" } << false << false << false << true;
    QTest::newRow("unhealthy battery, armed") << battery << 0u << true << QStringList{ "Battery" } << false << true << true << false;
    // Healthy sensors alone do not make the vehicle ready; without the pre-arm bit it stays not
    // ready.
    QTest::newRow("all healthy without pre-arm bit") << (gyro | gps) << (gyro | gps) << false << QStringList() << false << false << false << false;
    QTest::newRow("unnamed bit stays out of the list") << proximity << 0u << false << QStringList() << false << false << false << false;
    // The gyro's need for setup comes before the GPS warning, which is therefore false here. The
    // names follow the bits, not the order in which the row combines them.
    QTest::newRow("names in bit order") << (gps | gyro | baro) << 0u << false << QStringList{ "Gyro", "Absolute pressure", "GPS" } << true << false << false << false;
}

void VehicleTelemetryTest::sensorStates()
{
    QFETCH(uint, enabled);
    QFETCH(uint, health);
    QFETCH(bool, armed);
    QFETCH(QStringList, unhealthy);
    QFETCH(bool, setup);
    QFETCH(bool, warning);
    QFETCH(bool, error);
    QFETCH(bool, ready);
    // The armed bit of the heartbeat arms the vehicle.
    _deliver(vmsgs::heartbeat(kSys, 1, MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, armed ? 128 : 0));
    QCOMPARE(_vehicle->armed(), armed);
    VehicleSensors* sensors = _vehicle->sensors();
    QVERIFY(sensors);
    // The enabled mask is passed as the present mask too, and the extended words are 0.
    sensors->updateSensors(enabled, enabled, health, 0, 0, 0);
    QCOMPARE(sensors->unhealthySensors(), unhealthy);
    QCOMPARE(sensors->setupState(), setup);
    QCOMPARE(sensors->warningState(), warning);
    QCOMPARE(sensors->errorState(), error);
    QCOMPARE(sensors->readyToFly(), ready);
    // For a gyro and GPS that are enabled with only the GPS healthy, the gyro's bit remains.
    QCOMPARE(sensors->sensorsUnhealthyBits(), static_cast<int>(enabled & ~health));
}

// The arguments are the present, enabled and health masks, followed by the same three for the
// extended word. Each signal carries the base word first and the extended word second.
void VehicleTelemetryTest::sensorUpdatesSignalOnlyChanges()
{
    VehicleSensors* sensors = _vehicle->sensors();
    QSignalSpy present(sensors, &VehicleSensors::sensorsPresentBitsChanged);
    QSignalSpy enabled(sensors, &VehicleSensors::sensorsEnabledBitsChanged);
    QSignalSpy health(sensors, &VehicleSensors::sensorsHealthBitsChanged);
    QSignalSpy unhealthy(sensors, &VehicleSensors::sensorsUnhealthyBitsChanged);
    QSignalSpy names(sensors, &VehicleSensors::unhealthySensorsChanged);

    // All enabled sensors are healthy, and still the unhealthy signals go out once, as the enabled
    // and health masks they derive from have changed.
    sensors->updateSensors(7, 7, 7, 1, 1, 1);
    QCOMPARE(present.count(), 1);
    QCOMPARE(enabled.count(), 1);
    QCOMPARE(health.count(), 1);
    QCOMPARE(unhealthy.count(), 1);
    QCOMPARE(names.count(), 1);
    // Identical masks emit nothing.
    sensors->updateSensors(7, 7, 7, 1, 1, 1);
    QCOMPARE(present.count() + enabled.count() + health.count() + unhealthy.count() + names.count(), 5);
    // Health alone.
    sensors->updateSensors(7, 7, 5, 1, 1, 0);
    QCOMPARE(present.count(), 1);
    QCOMPARE(enabled.count(), 1);
    QCOMPARE(health.count(), 2);
    QCOMPARE(health.last()[1].toInt(), 0);
    QCOMPARE(unhealthy.count(), 2);
    // Enabled 7 with health 5 leaves 2 in the base word, and enabled 1 with health 0 leaves 1 in
    // the extended word.
    QCOMPARE(unhealthy.last()[0].toInt(), 2);
    QCOMPARE(unhealthy.last()[1].toInt(), 1);
    QCOMPARE(names.count(), 2);
    // Present alone changes no derived state.
    sensors->updateSensors(15, 7, 5, 1, 1, 0);
    QCOMPARE(present.count(), 2);
    QCOMPARE(names.count(), 2);
    QVERIFY(sensors->testPresent(8));
    // An empty mask asks about no sensor, and the answer is false rather than trivially true.
    QVERIFY(!sensors->testPresent(0));
    QVERIFY(sensors->testPresent(5));
    QVERIFY(sensors->testPresentExtended(1));
    // Bit 8 was added to the present mask only, so it is present but not enabled.
    QVERIFY(!sensors->testEnabled(8));
}

// The masks of SYS_STATUS reach the sensors object. Bit 31 of the present mask announces the
// extended words, which are ignored without it.
void VehicleTelemetryTest::sysStatusFeedsSensors()
{
    mavlink_message_t m;
    // Without the extension flag the extended words are taken as 0.
    mavlink_msg_sys_status_pack_chan(kSys, 1, MAVLINK_COMM_0, &m, 0x21, 0x21, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0);
    _deliver(m);
    VehicleSensors* sensors = _vehicle->sensors();
    QCOMPARE(sensors->sensorsPresentBits(), 0x21);
    // Enabled 0x21 with health 0x01 leaves 0x20, the GPS.
    QCOMPARE(sensors->unhealthySensors(), QStringList{ "GPS" });
    QCOMPARE(sensors->sensorsEnabledBitsExtended(), 0);
    const uint32_t withExtension = 0x21u | (1u << 31);
    mavlink_msg_sys_status_pack_chan(kSys, 1, MAVLINK_COMM_0, &m, withExtension, 0x21, 0x21, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0);
    _deliver(m);
    QCOMPARE(sensors->sensorsEnabledBitsExtended(), 1);
    QCOMPARE(sensors->sensorsUnhealthyBitsExtended(), 1);
    // An unhealthy bit in the extended word adds no name; the list is built from the base word.
    QVERIFY(sensors->unhealthySensors().isEmpty());
}

// A vehicle that connects with a low battery is not warned about at once: the first
// warning waits one interval (30 s above half the threshold of 30 %) from the vehicle's
// start, as every later one waits from the one before.
void VehicleTelemetryTest::lowBatteryFirstWarningAfterAnInterval()
{
    // The timer starts after the vehicle was created, so it reads a little less than the vehicle's
    // own interval. The bound of 25 s below leaves room for this.
    QElapsedTimer sinceStart;
    sinceStart.start();
    mavlink_message_t m;
    // 20 percent lies below the threshold of 30 but above its half of 15, so the 30 s interval
    // applies.
    mavlink_msg_sys_status_pack_chan(kSys, 1, MAVLINK_COMM_0, &m, 0, 0, 0, 0, 11000, -1, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    auto warned = [this]() {
        for (const QString& text : qAsConst(_f->host.spoken)) {
            if (text.contains(QStringLiteral("low battery"))) {
                return true;
            }
        }
        return false;
    };
    _deliver(m);
    QCOMPARE(_vehicle->batterySummaryFactGroup()->getFact(QStringLiteral("percentRemaining"))->rawValue().toInt(), 20);
    QVERIFY(!warned());
    // The same report keeps coming; the warning is spoken once the interval has passed.
    QTRY_VERIFY_WITH_TIMEOUT((_deliver(m), warned()), 90000);
    QVERIFY(sinceStart.elapsed() >= 25000);
    const QStringList warnings = _f->host.spoken.filter(QStringLiteral("low battery"));
    // The report went on until the warning was heard, and it must have been spoken once, not once
    // per report.
    QCOMPARE(warnings.count(), 1);
    QCOMPARE(warnings.first().trimmed(), QStringLiteral("low battery: 20 percent remaining"));
}

// Packs a HIGH_LATENCY2 message with the fields the tests vary; the others are fixed. The message
// squeezes values into single bytes: headings are halved, speeds are multiplied by 5, and climb
// rate and accuracies by 10.
static mavlink_message_t highLatency2Message(uint16_t customMode, uint8_t heading, uint8_t airspeed, int8_t climb,
                                             uint8_t eph, uint16_t failureFlags)
{
    mavlink_message_t m;
    mavlink_msg_high_latency2_pack_chan(kSys, 1, MAVLINK_COMM_0, &m, 0, MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, customMode,
                                        473977420, 85455940, 490, 500, heading, 0, 0, 0, airspeed, 0,
                                        40, 45, 45, eph, 30, 21, climb, 87, 0, failureFlags, 0, 0, 0);
    return m;
}

// One such message stands in for many normal ones, so it has to fill the facts of several groups
// and also the flight mode, the position and the sensors.
void VehicleTelemetryTest::highLatency2()
{
    QSignalSpy mode(_vehicle, &Vehicle::flightModeChanged);
    QSignalSpy armed(_vehicle, &Vehicle::armedChanged);
    _deliver(highLatency2Message(0x0304, 90, 50, -15, UINT8_MAX, HL_FAILURE_FLAG_GPS | HL_FAILURE_FLAG_3D_GYRO));

    // Undoing the scaling: 90 * 2 = 180 degrees, 50 / 5 = 10 and 40 / 5 = 8 m/s, and -15 / 10 =
    // -1.5 m/s.
    QCOMPARE(_value("heading"), 180.0);
    QCOMPARE(_value("airSpeed"), 10.0);
    QCOMPARE(_value("groundSpeed"), 8.0);
    QCOMPARE(_value("climbRate"), -1.5);
    // The message has only a height above sea level, so the relative one is marked as unknown
    // instead of keeping an old value.
    QVERIFY(std::isnan(_value("altitudeRelative")));
    QCOMPARE(_value("altitudeAMSL"), 490.0);
    QCOMPARE(_value("wind.direction"), 90.0);
    QCOMPARE(_value("wind.speed"), 9.0);
    QCOMPARE(_value("batterySummary.percentRemaining"), 87.0);
    QCOMPARE(_value("temperature.temperature1"), 21.0);
    // The message carries no satellite count, and an eph of UINT8_MAX is unknown. The epv of 30
    // gives 3.0.
    QCOMPARE(_value("gps1.count"), 0.0);
    QVERIFY(std::isnan(_value("gps1.hdop")));
    QCOMPARE(_value("gps1.vdop"), 3.0);
    QCOMPARE(_vehicle->coordinate(), QGeoCoordinate(47.397742, 8.545594, 490));

    QCOMPARE(mode.count(), 1);
    QCOMPARE(mode[0][0].toString(), QStringLiteral("Custom:0x304"));
    // The message does not report arming here, so the armed state must not change with it.
    QCOMPARE(armed.count(), 0);

    VehicleSensors* sensors = _vehicle->sensors();
    // Only failures are reported. The failed sensors are entered as present and enabled with no
    // health, which makes them unhealthy.
    QCOMPARE(sensors->sensorsPresentBits(), int(MAV_SYS_STATUS_SENSOR_GPS | MAV_SYS_STATUS_SENSOR_3D_GYRO));
    QCOMPARE(sensors->sensorsEnabledBits(), sensors->sensorsPresentBits());
    QCOMPARE(sensors->sensorsHealthBits(), 0);
    QCOMPARE(sensors->unhealthySensors(), (QStringList{ "Gyro", "GPS" }));

    // A payload cut after the heading carries no speeds.
    _deliver(truncated(highLatency2Message(0x0304, 45, 50, -15, 10, 0), 27));
    QCOMPARE(_value("heading"), 90.0);
    QCOMPARE(_value("airSpeed"), 0.0);
    QCOMPARE(_value("climbRate"), 0.0);
    QCOMPARE(_value("gps1.hdop"), 0.0);
    QVERIFY(sensors->unhealthySensors().isEmpty());
}

// The mode is repeated in each message, but only a change of it may be signalled and spoken.
void VehicleTelemetryTest::highLatency2SameModeIsSilent()
{
    _deliver(highLatency2Message(7, 0, 0, 0, 0, 0));
    QCOMPARE(_f->host.spoken, QStringList{ QStringLiteral("custom:0x7 mode") });
    // Cleared so that the next checks see only what the following messages add.
    _f->host.spoken.clear();
    QSignalSpy mode(_vehicle, &Vehicle::flightModeChanged);
    _deliver(highLatency2Message(7, 10, 0, 0, 0, 0));
    QCOMPARE(mode.count(), 0);
    QVERIFY(_f->host.spoken.isEmpty());
    // A new mode is announced, once.
    _deliver(highLatency2Message(8, 10, 0, 0, 0, 0));
    QCOMPARE(mode.count(), 1);
    QCOMPARE(_f->host.spoken, QStringList{ QStringLiteral("custom:0x8 mode") });
}

// Each announcement carries a check that tells, when its turn to be spoken comes, whether it still
// holds.
void VehicleTelemetryTest::modeSpeechWantedWhileInThatMode()
{
    _deliver(highLatency2Message(7, 0, 0, 0, 0, 0));
    _deliver(highLatency2Message(8, 0, 0, 0, 0, 0));
    QCOMPARE(_f->host.speech.count(), 2);
    for (const auto& speech : qAsConst(_f->host.speech)) {
        QCOMPARE(speech.alertClass, int(VehicleHost::SpeechStateChange));
        QCOMPARE(speech.severity, -1);
        QVERIFY(speech.stillValid);
    }
    // The first announcement is stale once the vehicle has left that mode.
    QVERIFY(!_f->host.speech[0].stillValid());
    QVERIFY(_f->host.speech[1].stillValid());

    // The check outlives the vehicle: it answers false, without touching it.
    const std::function<bool()> check = _f->host.speech[1].stillValid;
    _station.stop();
    _f = nullptr;
    QVERIFY(!check());
}

// The station answers a ping by sending its number and time stamp back to the sender.
void VehicleTelemetryTest::pingAnsweredOverUdp()
{
    FakeVehicle fake(9, 1);
    LinkInterface* link = _f->connectVehicle(fake, QStringLiteral("udp"));
    QVERIFY(link);
    fake.startHeartbeats(100);
    QVERIFY(_f->waitForVehicle(9));

    // The request names another system as its target; it is answered all the same.
    mavlink_message_t ping;
    mavlink_msg_ping_pack_chan(9, 1, MAVLINK_COMM_0, &ping, 123456789ull, 7, 42, 3);
    fake.finalize(ping);
    // Emptied just before the ping, so the one ping counted afterwards is the answer.
    fake.clearReceived();
    fake.sendMessage(ping);
    QTRY_COMPARE_WITH_TIMEOUT(fake.messageCount(MAVLINK_MSG_ID_PING), 1, 3000);
    mavlink_message_t reply{};
    for (const mavlink_message_t& m : fake.receivedMessages()) {
        if (m.msgid == MAVLINK_MSG_ID_PING) {
            reply = m;
        }
    }
    mavlink_ping_t decoded;
    mavlink_msg_ping_decode(&reply, &decoded);
    // Number and time come back unchanged so that the sender can match the answer and measure the
    // delay. The target is the sender, 9 and 1, not the 42 and 3 of the request.
    QCOMPARE(decoded.seq, 7u);
    QCOMPARE(decoded.time_usec, 123456789ull);
    QCOMPARE(int(decoded.target_system), 9);
    QCOMPARE(int(decoded.target_component), 1);
    QCOMPARE(int(reply.sysid), _f->protocol.getSystemId());
    QCOMPARE(int(reply.compid), MAVLinkProtocol::kGcsComponentId);
}

// Columns: whether the block wants an acknowledgement, the length it states, its target, and how
// many bytes must be handed on. The data field holds 249 bytes, so a stated length of 255 yields
// 249.
void VehicleTelemetryTest::logBlocksHandedOn_data()
{
    QTest::addColumn<bool>("acked");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("targetSystem");
    QTest::addColumn<int>("targetComponent");
    QTest::addColumn<int>("expectedBytes");

    QTest::newRow("plain block, no acknowledgement") << false << 10 << 255 << 190 << 10;
    QTest::newRow("acked block") << true << 120 << 255 << 190 << 120;
    QTest::newRow("empty block") << true << 0 << 255 << 190 << 0;
    QTest::newRow("length beyond the data field") << false << 255 << 255 << 190 << 249;
    QTest::newRow("addressed elsewhere") << true << 5 << 42 << 3 << 5;
}

// A log block must come out of the vehicle's signal with its fields unchanged, whoever it is
// addressed to, and is acknowledged only if it asks for it.
void VehicleTelemetryTest::logBlocksHandedOn()
{
    QFETCH(bool, acked);
    QFETCH(int, length);
    QFETCH(int, targetSystem);
    QFETCH(int, targetComponent);
    QFETCH(int, expectedBytes);

    // The vehicle's default component is 1; its logger is component 63.
    FakeVehicle fake(9, 1);
    QVERIFY(_f->connectVehicle(fake, QStringLiteral("udp")));
    fake.startHeartbeats(100);
    Vehicle* vehicle = _f->waitForVehicle(9);
    QVERIFY(vehicle);
    struct Block {
        Vehicle* vehicle; int targetSystem; int targetComponent; int sequence; int firstMessage; QByteArray data; bool acked;
    };
    QList<Block> blocks;
    // Connected before the block is sent. The data is kept together with the vehicle and the
    // numbers, so one comparison per field follows later.
    connect(vehicle, &Vehicle::mavlinkLogData, this,
            [&blocks](Vehicle* v, uint8_t system, uint8_t component, uint16_t sequence, uint8_t first, QByteArray data, bool ack) {
                blocks.append({ v, system, component, sequence, first, data, ack });
            });

    QByteArray field(249, 0);
    for (int i = 0; i < field.size(); ++i) {
        // The bytes run from 1 to 249, all different and none 0, so shifted, shortened or
        // zero-filled data does not match.
        field[i] = static_cast<char>(i + 1);
    }
    const auto* data = reinterpret_cast<const uint8_t*>(field.constData());
    mavlink_message_t m;
    if (acked) {
        // Both kinds of block come from the logger's component and not from component 1, and must
        // still reach vehicle 9. The sequence 513 needs two bytes, so losing one of them would
        // show.
        mavlink_msg_logging_data_acked_pack_chan(9, Vehicle::kMavlinkLogComponentId, MAVLINK_COMM_0, &m, targetSystem,
                                                 targetComponent, 513, static_cast<uint8_t>(length), 255, data);
    } else {
        mavlink_msg_logging_data_pack_chan(9, Vehicle::kMavlinkLogComponentId, MAVLINK_COMM_0, &m, targetSystem,
                                           targetComponent, 513, static_cast<uint8_t>(length), 255, data);
    }
    fake.finalize(m);
    fake.clearReceived();
    fake.sendMessage(m);

    QTRY_COMPARE_WITH_TIMEOUT(blocks.count(), 1, 3000);
    const Block& got = blocks.first();
    QCOMPARE(got.vehicle, vehicle);
    QCOMPARE(got.targetSystem, targetSystem);
    QCOMPARE(got.targetComponent, targetComponent);
    QCOMPARE(got.sequence, 513);
    QCOMPARE(got.firstMessage, 255);
    QCOMPARE(got.data, field.left(expectedBytes));
    QCOMPARE(got.acked, acked);

    // A ping answered after the block: whatever the block made the station send has
    // arrived by then.
    mavlink_message_t ping;
    mavlink_msg_ping_pack_chan(9, 1, MAVLINK_COMM_0, &ping, 1, 1, 0, 0);
    fake.finalize(ping);
    fake.sendMessage(ping);
    QTRY_COMPARE_WITH_TIMEOUT(fake.messageCount(MAVLINK_MSG_ID_PING), 1, 3000);
    // Each acked row expects exactly one acknowledgement, including the empty block and the one
    // addressed elsewhere.
    QCOMPARE(fake.messageCount(MAVLINK_MSG_ID_LOGGING_ACK), acked ? 1 : 0);
    for (const mavlink_message_t& received : fake.receivedMessages()) {
        if (received.msgid == MAVLINK_MSG_ID_LOGGING_ACK) {
            mavlink_logging_ack_t ack;
            mavlink_msg_logging_ack_decode(&received, &ack);
            QCOMPARE(int(ack.sequence), 513);
            // The acknowledgement goes back to the logger itself, with the sequence number of the
            // block.
            QCOMPARE(int(ack.target_system), 9);
            QCOMPARE(int(ack.target_component), Vehicle::kMavlinkLogComponentId);
            QCOMPARE(int(received.compid), int(MAV_COMP_ID_MISSIONPLANNER));
        }
    }
}

// The numbers are the host's unit settings; only 1 asks for MGRS.
void VehicleTelemetryTest::mgrsOnlyWithMgrsUnits_data()
{
    QTest::addColumn<int>("units");
    QTest::newRow("decimal degrees") << 0;
    QTest::newRow("MGRS") << 1;
    QTest::newRow("degrees minutes seconds") << 2;
}

void VehicleTelemetryTest::mgrsOnlyWithMgrsUnits()
{
    QFETCH(int, units);
    // Set before the message, because the text is worked out when the position arrives.
    _f->host.units = units;
    mavlink_message_t m;
    mavlink_msg_gps_raw_int_pack_chan(kSys, 1, MAVLINK_COMM_0, &m, 0, GPS_FIX_TYPE_3D_FIX, 473977420, 85455940, 488000,
                                      100, 100, 0, 0, 10, 0, 0, 0, 0, 0, 0);
    _deliver(m);
    const QString mgrs = _vehicle->getFact(QStringLiteral("gps1.mgrs"))->rawValue().toString();
    if (units == 1) {
        QCOMPARE(mgrs, convertGeoToMGRS(QGeoCoordinate(47.397742, 8.545594, 488.0)));
        // Longitude 8.55 falls in zone 32, since (8.55 + 180) / 6 is 31.4 and zones count from 1.
        // Latitude 47.4 lies in band T.
        QVERIFY(mgrs.startsWith(QStringLiteral("32T")));
    } else {
        // With the other units the text stays empty even though a valid position was received.
        QVERIFY(mgrs.isEmpty());
    }
}

QTEST_GUILESS_MAIN(VehicleTelemetryTest)
#include "tst_VehicleTelemetry.moc"
