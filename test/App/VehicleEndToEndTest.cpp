// Whole-program test with a vehicle: the real program, freshly started, finds the
// fake vehicle that sends to the default UDP port by itself, creates one vehicle,
// answers with the station heartbeat, survives the vehicle going quiet and coming
// back, and leaves a telemetry log that is read back record by record.

#include "ProgramProcess.h"

#include "FakeVehicle.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtEndian>
#include <QtTest>

#include <csignal>
#include <cstring>
#include <memory>
#include <vector>

using ProgramProcess::Program;

namespace {

// The program's default UDP link listens here; the only fixed port of the test.
constexpr quint16 kStationPort = 14550;
constexpr int kVehicleId = 42;
constexpr int kStationSystemId = 255;
constexpr int kStationComponentId = 190;

const QString kVehicleAdded = QStringLiteral("Adding new vehicle");
const QString kVehicleRemoved = QStringLiteral("_deleteVehiclePhase2");
const QString kCommLost = QStringLiteral("Communication lost");
const QString kCommRegained = QStringLiteral("Communication regained");

struct LogRecord {
    quint64 usecs = 0;
    mavlink_message_t message;
};

/// Reads a telemetry log: records of an 8-byte big-endian time stamp in
/// microseconds and one MAVLink frame. Returns an empty text, or what is wrong.
QString readTelemetryLog(const QString& path, QList<LogRecord>& records)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QStringLiteral("cannot open %1").arg(path);
    }
    const QByteArray data = file.readAll();
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.constData());
    const int size = data.size();
    int pos = 0;
    while (pos < size) {
        if (size - pos < 8 + 3) {
            return QStringLiteral("truncated record at offset %1").arg(pos);
        }
        LogRecord record;
        record.usecs = qFromBigEndian<quint64>(bytes + pos);
        pos += 8;
        int length = 0;
        if (bytes[pos] == MAVLINK_STX) {
            length = MAVLINK_NUM_NON_PAYLOAD_BYTES + bytes[pos + 1] + ((bytes[pos + 2] & MAVLINK_IFLAG_SIGNED) ? MAVLINK_SIGNATURE_BLOCK_LEN : 0);
        } else if (bytes[pos] == MAVLINK_STX_MAVLINK1) {
            length = 8 + bytes[pos + 1];
        } else {
            return QStringLiteral("no frame after the time stamp at offset %1").arg(pos);
        }
        if (pos + length > size) {
            return QStringLiteral("truncated frame at offset %1").arg(pos);
        }
        // A parser of its own for every frame: each record holds one whole frame.
        mavlink_channel_state_t parser;
        memset(&parser, 0, sizeof(parser));
        memset(&record.message, 0, sizeof(record.message));
        uint8_t result = MAVLINK_FRAMING_INCOMPLETE;
        for (int i = 0; i < length; i++) {
            result = _mav_frame_step(&parser, bytes[pos + i], &record.message, nullptr);
            if (result != MAVLINK_FRAMING_INCOMPLETE && i != length - 1) {
                return QStringLiteral("frame at offset %1 ends early").arg(pos);
            }
        }
        if (result != MAVLINK_FRAMING_OK) {
            return QStringLiteral("frame at offset %1 does not parse (%2)").arg(pos).arg(result);
        }
        pos += length;
        records.append(record);
    }
    return QString();
}

bool isStationHeartbeat(const mavlink_message_t& message)
{
    if (message.msgid != MAVLINK_MSG_ID_HEARTBEAT || message.sysid != kStationSystemId || message.compid != kStationComponentId) {
        return false;
    }
    return mavlink_msg_heartbeat_get_type(&message) == MAV_TYPE_GCS;
}

/// Heartbeats of the test vehicle in a log's records, counted by armed state.
int vehicleHeartbeats(const QList<LogRecord>& records, bool armed)
{
    int count = 0;
    for (const LogRecord& record : records) {
        if (record.message.sysid == kVehicleId && record.message.msgid == MAVLINK_MSG_ID_HEARTBEAT) {
            const bool recordArmed = (mavlink_msg_heartbeat_get_base_mode(&record.message) & MAV_MODE_FLAG_SAFETY_ARMED) != 0;
            count += recordArmed == armed ? 1 : 0;
        }
    }
    return count;
}

int stationHeartbeats(const FakeVehicle& vehicle)
{
    int count = 0;
    for (const mavlink_message_t& message : vehicle.receivedMessages()) {
        count += isStationHeartbeat(message) ? 1 : 0;
    }
    return count;
}

} // namespace

class VehicleEndToEndTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void vehicleIsFoundLoggedAndSurvivesSilence();
    void telemetryLogSaveRules_data();
    void telemetryLogSaveRules();
    void logOfEndedRun_data();
    void logOfEndedRun();
    void strangersOnThePortLeaveTheVehicleConnected();

private:
    QString saveFolder() const { return _home->filePath(QStringLiteral("Saved")); }
    // With a save folder it cannot use, the program saves in its private fallback folder.
    QString telemetryFolder() const
    {
        return _saveFolderUnusable ? _home->filePath(QStringLiteral(".local/share/orvane.com/Skyloom/FallbackSaveFolder/Telemetry"))
                                   : saveFolder() + QStringLiteral("/Telemetry");
    }
    QString tempFolder() const { return _home->filePath(QStringLiteral("tmp")); }
    QStringList savedLogs() const { return QDir(telemetryFolder()).entryList({ QStringLiteral("*.tlog") }, QDir::Files, QDir::Name); }
    QStringList tempLogs() const { return QDir(tempFolder()).entryList({ QStringLiteral("*.mavlink") }, QDir::Files); }
    void writeSettings(const QVariantMap& values);
    std::unique_ptr<Program> startProgram();
    static bool waitForOutput(Program& program, const QString& text, int count = 1, int timeoutMs = 30000);
    static void checkVehicleHeartbeats(const QList<LogRecord>& records, bool armedSeen, bool disarmedSeen);
    // Heartbeats of the vehicle that the running program's temporary log holds so far.
    int loggedHeartbeats(bool armed) const;

    std::unique_ptr<QTemporaryDir> _programDir;
    QString _executable;
    std::unique_ptr<QTemporaryDir> _home;
    QString _guardKey;
    bool _saveFolderUnusable = false;
};

void VehicleEndToEndTest::initTestCase()
{
    const QString program = qEnvironmentVariable("SKYLOOM_PROGRAM");
    QVERIFY2(QFile::exists(program), qPrintable(program));
    QVERIFY(QFile::exists(qEnvironmentVariable("SKYLOOM_AS_TEST_USER")));
    _programDir = std::make_unique<QTemporaryDir>();
    _executable = ProgramProcess::copyForTestUser(*_programDir, program, QStringLiteral("skyloom"));
    QVERIFY(!_executable.isEmpty());
}

void VehicleEndToEndTest::init()
{
    _home = std::make_unique<QTemporaryDir>();
    QVERIFY(_home->isValid());
    QVERIFY(ProgramProcess::prepareHome(_home->path()));
    // The program's temporary folder, where the log is written while a vehicle is
    // connected, is the test's own: logs of other runs are not picked up.
    QVERIFY(QDir().mkpath(tempFolder()));
    _guardKey = ProgramProcess::uniqueGuardKey();
    _saveFolderUnusable = false;
}

void VehicleEndToEndTest::cleanup()
{
    ProgramProcess::takeHomeBack(_home->path());
    _home.reset();
}

void VehicleEndToEndTest::writeSettings(const QVariantMap& values)
{
    QSettings settings(ProgramProcess::settingsFile(_home->path()), QSettings::IniFormat);
    settings.setValue(QStringLiteral("savePath"), saveFolder()); // the App group keeps its keys at the top
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        settings.setValue(it.key(), it.value());
    }
    settings.sync();
    QCOMPARE(settings.status(), QSettings::NoError);
}

bool VehicleEndToEndTest::waitForOutput(Program& program, const QString& text, int count, int timeoutMs)
{
    // The fake vehicle lives on this thread: keep the event loop running meanwhile.
    return QTest::qWaitFor([&]() { return program.output().count(text) >= count || !program.running(); }, timeoutMs)
           && program.output().count(text) >= count;
}

int VehicleEndToEndTest::loggedHeartbeats(bool armed) const
{
    const QStringList logs = tempLogs();
    if (logs.size() != 1) {
        return 0;
    }
    // The program writes the log as it goes: the last record may still be incomplete.
    QList<LogRecord> records;
    (void)readTelemetryLog(QDir(tempFolder()).filePath(logs.first()), records);
    return vehicleHeartbeats(records, armed);
}

std::unique_ptr<Program> VehicleEndToEndTest::startProgram()
{
    if (!ProgramProcess::handHomeToTestUser(_home->path())) {
        return nullptr;
    }
    auto program = std::make_unique<Program>(_executable, _home->path(), _guardKey);
    program->setEnvironmentValue(QStringLiteral("TMPDIR"), tempFolder());
    program->start({ QStringLiteral("--logging:MultiVehicleManagerLog,VehicleLog") });
    if (!waitForOutput(*program, QLatin1String(ProgramProcess::kRootWindowLine))) {
        qWarning().noquote() << program->output();
        return nullptr;
    }
    return program;
}

void VehicleEndToEndTest::checkVehicleHeartbeats(const QList<LogRecord>& records, bool armedSeen, bool disarmedSeen)
{
    const quint64 nowUsecs = static_cast<quint64>(QDateTime::currentMSecsSinceEpoch()) * 1000;
    const quint64 hourUsecs = 3600ULL * 1000 * 1000;
    quint64 previous = 0;
    quint64 previousHeartbeat = 0;
    quint64 firstHeartbeat = 0;
    int heartbeats = 0;
    int armed = 0;
    int disarmed = 0;
    int stationHeartbeatsLogged = 0;
    for (const LogRecord& record : records) {
        QVERIFY2(record.usecs >= previous, "time stamps go back");
        QVERIFY2(record.usecs <= nowUsecs && record.usecs + hourUsecs > nowUsecs, "time stamp is not the time of the run");
        previous = record.usecs;
        stationHeartbeatsLogged += isStationHeartbeat(record.message) ? 1 : 0;
        if (record.message.sysid != kVehicleId) {
            continue;
        }
        if (record.message.msgid != MAVLINK_MSG_ID_HEARTBEAT) {
            continue;
        }
        heartbeats++;
        QCOMPARE(record.message.compid, uint8_t(MAV_COMP_ID_AUTOPILOT1));
        QCOMPARE(mavlink_msg_heartbeat_get_autopilot(&record.message), uint8_t(MAV_AUTOPILOT_PX4));
        // Stamped when the station handled them, in order; on a busy machine two
        // heartbeats sent a quarter second apart may be handled in the same millisecond.
        QVERIFY2(record.usecs >= previousHeartbeat, "heartbeat stamps go back");
        if (heartbeats == 1) {
            firstHeartbeat = record.usecs;
        }
        previousHeartbeat = record.usecs;
        if (mavlink_msg_heartbeat_get_base_mode(&record.message) & MAV_MODE_FLAG_SAFETY_ARMED) {
            armed++;
        } else {
            disarmed++;
        }
    }
    QVERIFY2(heartbeats >= 2, qPrintable(QStringLiteral("%1 heartbeats of the vehicle logged").arg(heartbeats)));
    // They are stamped with the time they came, not one time for all.
    QVERIFY2(previousHeartbeat > firstHeartbeat, "every heartbeat has the same time stamp");
    QCOMPARE(armed > 0, armedSeen);
    QCOMPARE(disarmed > 0, disarmedSeen);
    // What the station sent goes into the log as well.
    QVERIFY(stationHeartbeatsLogged > 0);
}

void VehicleEndToEndTest::vehicleIsFoundLoggedAndSurvivesSilence()
{
    FakeVehicle vehicle(kVehicleId, MAV_COMP_ID_AUTOPILOT1);
    QVERIFY(vehicle.addUdpTransport(kStationPort) >= 0);
    vehicle.setArmed(true);
    vehicle.startTelemetry(50);

    writeSettings({});
    auto app = startProgram();
    QVERIFY(app);

    // Found by itself over the default UDP link: one vehicle, and the station
    // heartbeat comes back to the vehicle's own socket, once a second.
    QVERIFY2(waitForOutput(*app, kVehicleAdded), qPrintable(app->output()));
    QVERIFY(QTest::qWaitFor([&]() { return stationHeartbeats(vehicle) >= 3; }, 10000));
    QVERIFY(!tempLogs().isEmpty());

    // The vehicle goes quiet while armed, and comes back.
    vehicle.stopTelemetry();
    QVERIFY2(waitForOutput(*app, kCommLost, 1, 15000), qPrintable(app->output()));
    vehicle.startTelemetry(50);
    QVERIFY2(waitForOutput(*app, kCommRegained, 1, 10000), qPrintable(app->output()));

    // It lands: disarmed heartbeats, then silence for good. The station lets the
    // vehicle go and saves the log of the flight.
    vehicle.setArmed(false);
    QTest::qWait(2500);
    vehicle.stopTelemetry();
    QVERIFY2(waitForOutput(*app, kVehicleRemoved, 1, 30000), qPrintable(app->output()));
    QVERIFY(QTest::qWaitFor([&]() { return !savedLogs().isEmpty(); }, 5000));
    QVERIFY(tempLogs().isEmpty());
    QCOMPARE(app->output().count(kVehicleAdded), 1);
    QVERIFY2(app->output().contains(QStringLiteral(" %1 %2 %3 %4").arg(kVehicleId).arg(MAV_COMP_ID_AUTOPILOT1).arg(MAV_AUTOPILOT_PX4).arg(MAV_TYPE_QUADROTOR)),
             qPrintable(app->output()));

    QCOMPARE(savedLogs().count(), 1);
    QList<LogRecord> records;
    const QString problem = readTelemetryLog(telemetryFolder() + QLatin1Char('/') + savedLogs().first(), records);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    checkVehicleHeartbeats(records, true, true);
    QSet<uint32_t> ids;
    for (const LogRecord& record : records) {
        if (record.message.sysid == kVehicleId) {
            ids.insert(record.message.msgid);
        }
    }
    for (uint32_t id : { MAVLINK_MSG_ID_SYS_STATUS, MAVLINK_MSG_ID_ATTITUDE, MAVLINK_MSG_ID_GLOBAL_POSITION_INT,
                         MAVLINK_MSG_ID_GPS_RAW_INT, MAVLINK_MSG_ID_VFR_HUD }) {
        QVERIFY2(ids.contains(id), qPrintable(QStringLiteral("message %1 of the vehicle not logged").arg(id)));
    }

    app->signal(SIGTERM);
    QVERIFY(app->waitForFinished());
    QCOMPARE(app->exitCode(), 0);
}

void VehicleEndToEndTest::telemetryLogSaveRules_data()
{
    QTest::addColumn<QVariantMap>("settings");
    QTest::addColumn<bool>("armed");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<bool>("logged"); // a temporary log is written while connected
    QTest::addColumn<bool>("unusableSaveFolder"); // a file where the save folder should be

    QTest::newRow("armed flight saved") << QVariantMap() << true << true << true << false;
    QTest::newRow("never armed not saved") << QVariantMap() << false << false << true << false;
    QTest::newRow("never armed saved when asked") << QVariantMap{ { "telemetrySaveNotArmed", true } } << false << true << true << false;
    QTest::newRow("saving off") << QVariantMap{ { "telemetrySave", false } } << true << false << true << false;
    QTest::newRow("no persistence") << QVariantMap{ { "disableAllPersistence", true } } << true << false << false << false;
    QTest::newRow("unusable save folder: saved in the fallback") << QVariantMap() << true << true << true << true;
}

void VehicleEndToEndTest::telemetryLogSaveRules()
{
    QFETCH(QVariantMap, settings);
    QFETCH(bool, armed);
    QFETCH(bool, saved);
    QFETCH(bool, logged);
    QFETCH(bool, unusableSaveFolder);
    _saveFolderUnusable = unusableSaveFolder;
    if (unusableSaveFolder) {
        QFile file(saveFolder());
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    FakeVehicle vehicle(kVehicleId, MAV_COMP_ID_AUTOPILOT1);
    QVERIFY(vehicle.addUdpTransport(kStationPort) >= 0);
    vehicle.setArmed(armed);
    vehicle.startHeartbeats(500);

    writeSettings(settings);
    auto app = startProgram();
    QVERIFY(app);
    QVERIFY2(waitForOutput(*app, kVehicleAdded), qPrintable(app->output()));
    QVERIFY(QTest::qWaitFor([&]() { return stationHeartbeats(vehicle) >= 2; }, 10000));
    QCOMPARE(!tempLogs().isEmpty(), logged);
    // What decides the save is what the log holds: wait until it has the
    // vehicle's heartbeat in its first state, however busy the machine is.
    if (logged) {
        QVERIFY2(QTest::qWaitFor([&]() { return loggedHeartbeats(armed) >= 1; }, 20000), "no heartbeat of the vehicle logged");
    }

    // Lands (an armed vehicle that goes quiet is kept), then goes quiet.
    vehicle.setArmed(false);
    if (logged) {
        QVERIFY2(QTest::qWaitFor([&]() { return loggedHeartbeats(false) >= 1 && loggedHeartbeats(armed) >= (armed ? 1 : 2); }, 20000),
                 "no disarmed heartbeat of the vehicle logged");
    } else {
        QTest::qWait(1200);
    }
    vehicle.stopHeartbeats();
    QVERIFY2(waitForOutput(*app, kVehicleRemoved, 1, 30000), qPrintable(app->output()));
    QTest::qWait(500);
    QVERIFY(tempLogs().isEmpty());
    QCOMPARE(savedLogs().count(), saved ? 1 : 0);
    if (saved) {
        QList<LogRecord> records;
        const QString problem = readTelemetryLog(telemetryFolder() + QLatin1Char('/') + savedLogs().first(), records);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        checkVehicleHeartbeats(records, armed, true);
    }
    // Nothing tells the operator a save failed; where it went instead, once.
    QVERIFY(!app->output().contains(QLatin1String("Unable to save telemetry log")));
    if (unusableSaveFolder) {
        QVERIFY(QFileInfo(saveFolder()).isFile());
        QVERIFY2(app->output().contains(QStringLiteral("cannot be used (it is a file, not a folder)")), qPrintable(app->output().right(3000)));
    }

    app->signal(SIGTERM);
    QVERIFY(app->waitForFinished());
    QCOMPARE(app->exitCode(), 0);
}

void VehicleEndToEndTest::logOfEndedRun_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("savedAtEnd");
    QTest::addColumn<bool>("vehicleStays"); // the vehicle flies on while the station restarts

    // A normal end lets the vehicle go and saves the log at once; after a hard end
    // the next start finds the log left behind and saves it, also while the vehicle is
    // still flying and the new run logs it anew.
    QTest::newRow("terminated") << int(SIGTERM) << true << false;
    QTest::newRow("killed") << int(SIGKILL) << false << false;
    QTest::newRow("killed mid-flight, vehicle still there") << int(SIGKILL) << false << true;
}

void VehicleEndToEndTest::logOfEndedRun()
{
    QFETCH(int, signal);
    QFETCH(bool, savedAtEnd);
    QFETCH(bool, vehicleStays);

    auto vehicle = std::make_unique<FakeVehicle>(kVehicleId, MAV_COMP_ID_AUTOPILOT1);
    QVERIFY(vehicle->addUdpTransport(kStationPort) >= 0);
    vehicle->setArmed(true);
    vehicle->startHeartbeats(250);
    vehicle->startTelemetry(200);

    writeSettings({});
    auto app = startProgram();
    QVERIFY(app);
    QVERIFY2(waitForOutput(*app, kVehicleAdded), qPrintable(app->output()));
    QVERIFY(QTest::qWaitFor([&]() { return stationHeartbeats(*vehicle) >= 2; }, 10000));
    // Long enough for most of the log to have reached the disk, not only the file's buffer.
    QTest::qWait(4000);

    // Ended while the armed vehicle is still connected. What the run had written by
    // then is what the next start must give back.
    const int armedOnDisk = loggedHeartbeats(true);
    app->signal(signal);
    QVERIFY(app->waitForFinished());
    const quint64 endedUsecs = static_cast<quint64>(QDateTime::currentMSecsSinceEpoch()) * 1000;
    if (signal == SIGTERM) {
        QCOMPARE(app->exitCode(), 0);
    }
    if (!vehicleStays) {
        vehicle.reset();
    }
    QCOMPARE(savedLogs().count(), savedAtEnd ? 1 : 0);
    QCOMPARE(tempLogs().count(), savedAtEnd ? 0 : 1);
    const QStringList leftBehind = tempLogs();

    // The next start saves what was left and nothing twice; a vehicle still there goes
    // into a log of its own.
    app = startProgram();
    QVERIFY(app);
    QVERIFY(QTest::qWaitFor([&]() { return !savedLogs().isEmpty() && !tempLogs().contains(leftBehind.value(0, QStringLiteral("-"))); }, 10000));
    if (vehicleStays) {
        QVERIFY2(waitForOutput(*app, kVehicleAdded), qPrintable(app->output()));
        QVERIFY(QTest::qWaitFor([&]() { return tempLogs().count() == 1 && loggedHeartbeats(true) >= 1; }, 20000));
    }
    QTest::qWait(500);
    QCOMPARE(savedLogs().count(), 1);
    QCOMPARE(tempLogs().count(), vehicleStays ? 1 : 0);
    QList<LogRecord> records;
    const QString problem = readTelemetryLog(telemetryFolder() + QLatin1Char('/') + savedLogs().first(), records);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    checkVehicleHeartbeats(records, true, false);
    QVERIFY2(vehicleHeartbeats(records, true) >= armedOnDisk,
             qPrintable(QStringLiteral("%1 of %2 heartbeats given back").arg(vehicleHeartbeats(records, true)).arg(armedOnDisk)));
    if (signal == SIGKILL) {
        // That run's log only: nothing of the new run went into it.
        QVERIFY(records.last().usecs <= endedUsecs);
    }

    app->signal(SIGTERM);
    QVERIFY(app->waitForFinished());
    QCOMPARE(app->exitCode(), 0);
    // The new run's log is saved as its own at the end.
    QCOMPARE(savedLogs().count(), vehicleStays ? 2 : 1);
}

// Other senders on the station's port: one floods it with the start of a long
// MAVLink 2 frame, one sends heartbeats of the vehicle's own system id with another
// vehicle type, and a crowd of ports send one byte each. The vehicle stays
// connected and its telemetry keeps arriving, the station answers only the vehicle
// and the heartbeat sender (which sent valid frames), and never the crowd.
void VehicleEndToEndTest::strangersOnThePortLeaveTheVehicleConnected()
{
    FakeVehicle vehicle(kVehicleId, MAV_COMP_ID_AUTOPILOT1);
    QVERIFY(vehicle.addUdpTransport(kStationPort) >= 0);
    vehicle.startTelemetry(50);

    writeSettings({});
    auto app = startProgram();
    QVERIFY(app);
    QVERIFY2(waitForOutput(*app, kVehicleAdded), qPrintable(app->output()));
    QVERIFY(QTest::qWaitFor([&]() { return stationHeartbeats(vehicle) >= 2; }, 10000));

    FakeVehicle otherType(kVehicleId, MAV_COMP_ID_AUTOPILOT1);
    otherType.setVehicleType(MAV_TYPE_FIXED_WING, MAV_AUTOPILOT_PX4);
    QVERIFY(otherType.addUdpTransport(kStationPort) >= 0);
    otherType.startHeartbeats(500);
    QUdpSocket flood;
    QVERIFY(flood.bind(QHostAddress(QHostAddress::LocalHost), 0));
    std::vector<std::unique_ptr<QUdpSocket>> crowd;
    for (int i = 0; i < 100; i++) {
        crowd.push_back(std::make_unique<QUdpSocket>());
        QVERIFY(crowd.back()->bind(QHostAddress(QHostAddress::LocalHost), 0));
        crowd.back()->writeDatagram(QByteArray(1, '\x01'), QHostAddress::LocalHost, kStationPort);
    }
    const QByteArray header = QByteArray::fromHex("FDFF00000701011E0000");
    const int heartbeatsBefore = stationHeartbeats(vehicle);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 8000) {
        flood.writeDatagram(header, QHostAddress::LocalHost, kStationPort);
        QTest::qWait(2);
    }
    otherType.stopHeartbeats();

    QVERIFY2(!app->output().contains(kCommLost), qPrintable(app->output()));
    QVERIFY2(!app->output().contains(kVehicleRemoved), qPrintable(app->output()));
    QCOMPARE(app->output().count(kVehicleAdded), 1);
    QVERIFY2(stationHeartbeats(vehicle) >= heartbeatsBefore + 6, qPrintable(QString::number(stationHeartbeats(vehicle) - heartbeatsBefore)));
    QVERIFY(stationHeartbeats(otherType) >= 1);
    for (const auto& socket : crowd) {
        QVERIFY(!socket->hasPendingDatagrams());
    }
    QVERIFY(!flood.hasPendingDatagrams());

    app->signal(SIGTERM);
    QVERIFY(app->waitForFinished());
    QCOMPARE(app->exitCode(), 0);
}

QTEST_GUILESS_MAIN(VehicleEndToEndTest)
#include "VehicleEndToEndTest.moc"
