/*
 * Checks table by table how OrvMAVLink sorts autopilot and vehicle type numbers into classes, and
 * which texts it and MavlinkFTP give for classes, command results, sensors and FTP codes. A slot
 * ending in _data fills rows that Qt Test feeds one at a time to its partner slot, which makes the
 * call and compares. The rows hold plain numbers, so a changed enum value shows up as a failure
 * instead of moving the expectation with it. The slots share no state and do not depend on their
 * order.
 */
#include <QtTest>

#include "MavlinkFTP.h"
#include "OrvMAVLink.h"

// Classification and naming of MAVLink values.
class OrvMAVLinkTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs these slots by name: firmwareClass_data runs before firmwareClass and supplies
    // its rows. Renaming a test means renaming its _data slot too, or QFETCH finds no column to
    // read.
    void firmwareClass_data();
    void firmwareClass();
    void vehicleClass_data();
    void vehicleClass();
    void classNames_data();
    void classNames();
    void classLists();
    void vehicleClassPredicates_data();
    void vehicleClassPredicates();
    void mavResultNames_data();
    void mavResultNames();
    void sensorNames_data();
    void sensorNames();
    void sensorNamesRejectNoneSeveralOrUnknownBits_data();
    void sensorNamesRejectNoneSeveralOrUnknownBits();
    void ftpNames_data();
    void ftpNames();
    void batteryEnumsInMetaObject();
};

// Autopilots without a class of their own fall back to 0, the generic class, as 1, 8 and 20 do. 3
// and 12 map to themselves, so there the class number equals the autopilot number.
void OrvMAVLinkTest::firmwareClass_data()
{
    QTest::addColumn<int>("autopilot");
    QTest::addColumn<int>("expected");
    QTest::newRow("generic")    << 0  << 0;
    QTest::newRow("slugs")      << 1  << 0;
    QTest::newRow("ardupilot")  << 3  << 3;
    QTest::newRow("px4")        << 12 << 12;
    QTest::newRow("invalid")    << 8  << 0;
    QTest::newRow("above")      << 20 << 0;
}

void OrvMAVLinkTest::firmwareClass()
{
    QFETCH(int, autopilot);
    QFETCH(int, expected);
    QCOMPARE(OrvMAVLink::firmwareClass(static_cast<MAV_AUTOPILOT>(autopilot)), expected);
}

void OrvMAVLinkTest::vehicleClass_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("expected");
    // Pairs of type and expected class. Several types share a class: 2 to 4 and 13 to 15 give 2,
    // while 19 to 25 give 20. Types 18 and 26 fence that last range and must give 0.
    const QList<QPair<int, int>> table = {
        {0, 0}, {1, 1}, {2, 2}, {3, 2}, {4, 2}, {5, 0}, {6, 0}, {7, 7}, {8, 0}, {9, 0},
        {10, 10}, {11, 11}, {12, 12}, {13, 2}, {14, 2}, {15, 2}, {16, 0}, {17, 0}, {18, 0},
        {19, 20}, {20, 20}, {21, 20}, {22, 20}, {23, 20}, {24, 20}, {25, 20}, {26, 0}, {27, 0}, {40, 0},
    };
    for (const auto& row : table) {
        // The type goes into the row name, so a failure names the offending pair at once.
        QTest::newRow(qPrintable(QStringLiteral("type %1").arg(row.first))) << row.first << row.second;
    }
}

void OrvMAVLinkTest::vehicleClass()
{
    QFETCH(int, type);
    QFETCH(int, expected);
    QCOMPARE(OrvMAVLink::vehicleClass(static_cast<MAV_TYPE>(type)), expected);
}

// Names are looked up by class, not by vehicle type. Type 3 belongs to class 2, but 3 itself is no
// vehicle class and must give Unknown; 21 beside class 20 is the same case. As a firmware class 3
// does have a name, hence the firmware column.
void OrvMAVLinkTest::classNames_data()
{
    QTest::addColumn<bool>("firmware");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("name");
    QTest::newRow("fw generic")   << true << 0  << "Generic";
    QTest::newRow("fw ardupilot") << true << 3  << "ArduPilot";
    QTest::newRow("fw px4")       << true << 12 << "PX4 Pro";
    QTest::newRow("fw 1")         << true << 1  << "Unknown";
    QTest::newRow("vc generic")   << false << 0  << "Generic";
    QTest::newRow("vc fixed")     << false << 1  << "Fixed-Wing";
    QTest::newRow("vc multi")     << false << 2  << "Multi-Rotor";
    QTest::newRow("vc 3")         << false << 3  << "Unknown";
    QTest::newRow("vc airship")   << false << 7  << "Airship";
    QTest::newRow("vc rover")     << false << 10 << "Rover";
    QTest::newRow("vc boat")      << false << 11 << "Boat";
    QTest::newRow("vc sub")       << false << 12 << "Sub";
    QTest::newRow("vc vtol")      << false << 20 << "VTOL";
    QTest::newRow("vc 21")        << false << 21 << "Unknown";
}

void OrvMAVLinkTest::classNames()
{
    QFETCH(bool, firmware);
    QFETCH(int, value);
    QFETCH(QString, name);
    QCOMPARE(firmware ? OrvMAVLink::firmwareClassToString(value) : OrvMAVLink::vehicleClassToString(value), name);
}

void OrvMAVLinkTest::classLists()
{
    // Lists compare element by element, so the order is pinned along with the content. The generic
    // class 0 closes both lists.
    QCOMPARE(OrvMAVLink::allFirmwareClasses(), QList<int>({12, 3, 0}));
    // The airship class is deliberately absent.
    QCOMPARE(OrvMAVLink::allVehicleClasses(), QList<int>({1, 10, 11, 12, 2, 20, 0}));
}

void OrvMAVLinkTest::vehicleClassPredicates_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("trueFor");   // the only predicate that holds
    QTest::newRow("fixed wing")  << 1  << "fixedwing";
    QTest::newRow("quad")        << 2  << "multirotor";
    QTest::newRow("tricopter")   << 15 << "multirotor";
    QTest::newRow("airship")     << 7  << "airship";
    QTest::newRow("rover")       << 10 << "rover";
    QTest::newRow("boat")        << 11 << "boat";
    QTest::newRow("sub")         << 12 << "sub";
    QTest::newRow("tiltrotor")   << 21 << "vtol";
    // An empty name equals none of the seven strings compared, so every predicate must be false
    // for types 0 and 6.
    QTest::newRow("generic")     << 0  << "";
    QTest::newRow("gcs")         << 6  << "";
}

void OrvMAVLinkTest::vehicleClassPredicates()
{
    QFETCH(int, type);
    QFETCH(QString, trueFor);
    const MAV_TYPE t = static_cast<MAV_TYPE>(type);
    // All seven predicates run for each row, so a type that satisfies two of them fails as well:
    // 21 must be a VTOL and not also a multi-rotor.
    QCOMPARE(OrvMAVLink::isFixedWing(t),  trueFor == "fixedwing");
    QCOMPARE(OrvMAVLink::isMultiRotor(t), trueFor == "multirotor");
    QCOMPARE(OrvMAVLink::isAirship(t),    trueFor == "airship");
    QCOMPARE(OrvMAVLink::isRover(t),      trueFor == "rover");
    QCOMPARE(OrvMAVLink::isBoat(t),       trueFor == "boat");
    QCOMPARE(OrvMAVLink::isSub(t),        trueFor == "sub");
    QCOMPARE(OrvMAVLink::isVTOL(t),       trueFor == "vtol");
}

void OrvMAVLinkTest::mavResultNames_data()
{
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("name");
    QTest::newRow("0") << 0 << "MAV_RESULT_ACCEPTED";
    QTest::newRow("1") << 1 << "MAV_RESULT_TEMPORARILY_REJECTED";
    QTest::newRow("2") << 2 << "MAV_RESULT_DENIED";
    QTest::newRow("3") << 3 << "MAV_RESULT_UNSUPPORTED";
    QTest::newRow("4") << 4 << "MAV_RESULT_FAILED";
    QTest::newRow("5") << 5 << "MAV_RESULT_IN_PROGRESS";
    // 6 is the first value past the named ones. The number has to appear in the text, so that
    // unknown results can be told apart.
    QTest::newRow("6") << 6 << "MAV_RESULT unknown 6";
    QTest::newRow("200") << 200 << "MAV_RESULT unknown 200";
}

void OrvMAVLinkTest::mavResultNames()
{
    QFETCH(int, result);
    QFETCH(QString, name);
    QCOMPARE(OrvMAVLink::mavResultToString(static_cast<MAV_RESULT>(result)), name);
}

void OrvMAVLinkTest::sensorNames_data()
{
    QTest::addColumn<int>("bit");
    QTest::addColumn<QString>("name");
    // The position in this list is the bit number, so the order matters: GPS stands at index 5 and
    // is expected for the mask 1 << 5 = 32. The 30 names cover bits 0 to 29.
    const QStringList names = {
        "Gyro", "Accelerometer", "Magnetometer", "Absolute pressure", "Differential pressure", "GPS",
        "Optical flow", "Computer vision position", "Laser based position", "External ground truth",
        "Angular rate control", "Attitude stabilization", "Yaw position", "Z/altitude control",
        "X/Y position control", "Motor outputs / control", "RC receiver", "Gyro 2", "Accelerometer 2",
        "Magnetometer 2", "GeoFence", "AHRS", "Terrain", "Motors reversed", "Logging", "Battery",
        "Proximity", "Satellite Communication", "Pre-Arm Check", "Avoidance/collision prevention",
    };
    for (int bit = 0; bit < names.count(); bit++) {
        QTest::newRow(qPrintable(QStringLiteral("bit %1").arg(bit))) << bit << names[bit];
    }
}

void OrvMAVLinkTest::sensorNames()
{
    QFETCH(int, bit);
    QFETCH(QString, name);
    QCOMPARE(OrvMAVLink::mavSysStatusSensorToString(static_cast<MAV_SYS_STATUS_SENSOR>(1u << bit)), name);
}

// A name needs exactly one known bit. 3 sets bits 0 and 1, and the last row sets bits 29 and 5:
// each has a name alone, but not as a pair. Bit 30 is the first one past the names.
void OrvMAVLinkTest::sensorNamesRejectNoneSeveralOrUnknownBits_data()
{
    QTest::addColumn<quint32>("value");
    QTest::newRow("none")     << 0u;
    QTest::newRow("two bits") << 3u;
    QTest::newRow("bit 30")   << (1u << 30);
    QTest::newRow("high mix") << ((1u << 29) | (1u << 5));
}

void OrvMAVLinkTest::sensorNamesRejectNoneSeveralOrUnknownBits()
{
    QFETCH(quint32, value);
    // Has to come before the call. Qt Test fails the row when the announced warning does not
    // arrive, so this checks the warning as well as keeping it out of the output. The pattern
    // fixes only the start of the text.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^OrvMAVLink::mavSysStatusSensorToString: Unknown sensor"));
    QCOMPARE(OrvMAVLink::mavSysStatusSensorToString(static_cast<MAV_SYS_STATUS_SENSOR>(value)), QStringLiteral("Unknown sensor"));
}

void OrvMAVLinkTest::ftpNames_data()
{
    QTest::addColumn<bool>("opcode");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("name");
    // The index is the opcode, 0 to 15. The two replies sit apart at 128 and 129, and 16 and 130
    // probe the first value after each group.
    const QStringList ops = { "None", "Terminate Session", "Reset Sessions", "List Directory", "Open File RO",
                              "Read File", "Create File", "Write File", "Remove File", "Create Directory",
                              "Remove Directory", "Open File WO", "Truncate File", "Rename", "Calc File CRC32",
                              "Burst Read File" };
    for (int i = 0; i < ops.count(); i++) {
        QTest::newRow(qPrintable(QStringLiteral("op %1").arg(i))) << true << i << ops[i];
    }
    QTest::newRow("op 128") << true << 128 << "Ack";
    QTest::newRow("op 129") << true << 129 << "Nak";
    QTest::newRow("op 16")  << true << 16  << "Unknown OpCode";
    QTest::newRow("op 130") << true << 130 << "Unknown OpCode";
    // The index is the error code, 0 to 10, which makes 11 the first one without a name.
    const QStringList errors = { "None", "Fail", "Fail Errorno", "Invalid Data Size", "Invalid Session",
                                 "No Sessions Available", "EOF", "Unknown Command", "File Already Exists",
                                 "File Protected", "File Not Found" };
    for (int i = 0; i < errors.count(); i++) {
        QTest::newRow(qPrintable(QStringLiteral("error %1").arg(i))) << false << i << errors[i];
    }
    QTest::newRow("error 11") << false << 11 << "Unknown Error";
}

void OrvMAVLinkTest::ftpNames()
{
    QFETCH(bool, opcode);
    QFETCH(int, value);
    QFETCH(QString, name);
    // The number ranges overlap: 1 is Terminate Session as an opcode but Fail as an error, so the
    // flag must pick the function.
    if (opcode) {
        QCOMPARE(MavlinkFTP::opCodeToString(static_cast<MavlinkFTP::OpCode_t>(value)), name);
    } else {
        QCOMPARE(MavlinkFTP::errorCodeToString(static_cast<MavlinkFTP::ErrorCode_t>(value)), name);
    }
}

void OrvMAVLinkTest::batteryEnumsInMetaObject()
{
    const QMetaObject& mo = OrvMAVLink::staticMetaObject;
    // An unregistered name gives index -1 and with it an invalid QMetaEnum, so the isValid check
    // stops the test before any key is read.
    const QMetaEnum function = mo.enumerator(mo.indexOfEnumerator("MAV_BATTERY_FUNCTION"));
    QVERIFY(function.isValid());
    QCOMPARE(function.keyCount(), 5);
    // keyToValue returns -1 for a key it does not know, so the spelling is checked too. This key
    // says TYPE where the next one says FUNCTION.
    QCOMPARE(function.keyToValue("MAV_BATTERY_TYPE_PAYLOAD"), 4);
    QCOMPARE(function.keyToValue("MAV_BATTERY_FUNCTION_AVIONICS"), 3);
    const QMetaEnum charge = mo.enumerator(mo.indexOfEnumerator("MAV_BATTERY_CHARGE_STATE"));
    QVERIFY(charge.isValid());
    QCOMPARE(charge.keyCount(), 8);
    QCOMPARE(charge.keyToValue("MAV_BATTERY_CHARGE_STATE_CHARGING"), 7);
    QCOMPARE(charge.keyToValue("MAV_BATTERY_CHARGE_STATE_UNHEALTHY"), 6);
}

QTEST_GUILESS_MAIN(OrvMAVLinkTest)
#include "tst_OrvMAVLink.moc"
