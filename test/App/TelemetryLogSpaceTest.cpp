// Whole-program test of a temporary folder that fills up mid-flight: the real program
// logs an armed fake vehicle streaming 4,000 messages a second into a tmpfs of the
// test's own, its temporary folder; the folder fills, then has room again. What was
// logged before survives (saved, or kept in the log held open), the operator is told
// once that logging stopped and once that it goes on, never that it "will not start",
// and the flight after the restart is logged as well.
//
// Mounting needs root in a mount namespace of its own (scripts/own-mounts.sh); the
// program runs as the test user there.

#include "ProgramProcess.h"
#include "TelemetryLogReader.h"

#include "FakeVehicle.h"

#include <QDateTime>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <limits>
#include <memory>
#include <sys/mount.h>
#include <sys/statvfs.h>

using ProgramProcess::Program;

namespace {

// The program's default UDP link listens here.
constexpr quint16 kStationPort = 14550;
constexpr int kVehicleId = 42;
constexpr int kMessagesPerSecond = 4000;
constexpr qint64 kMiB = 1024 * 1024;
// Room to start a log there (500 MiB); tmpfs takes memory only for what is written.
constexpr qint64 kFolderBytes = 600 * kMiB;

const QString kVehicleAdded = QStringLiteral("Adding new vehicle");
const QString kVehicleRemoved = QStringLiteral("_deleteVehiclePhase2");
const QString kWriteFailed = QStringLiteral("MAVLink Logging failed. Could not write to file ");
const QString kRunningLow = QStringLiteral("Disk space running low (less than 50 MiB). Logging will be disabled.");
const QString kResumed = QStringLiteral("MAVLink Logging resumed. Writing to file ");
const QString kWillNotStart = QStringLiteral("Logging will not start.");
const QString kSaveFailed = QStringLiteral("Unable to save telemetry log");

quint64 nowUsecs()
{
    return static_cast<quint64>(QDateTime::currentMSecsSinceEpoch()) * 1000;
}

// Heartbeats of the vehicle in the given armed state, stamped in [from, to).
int vehicleHeartbeats(const QList<LogRecord>& records, bool armed, quint64 from = 0,
                      quint64 to = std::numeric_limits<quint64>::max())
{
    int count = 0;
    for (const LogRecord& record : records) {
        if (record.message.sysid != kVehicleId || record.message.msgid != MAVLINK_MSG_ID_HEARTBEAT
            || record.usecs < from || record.usecs >= to) {
            continue;
        }
        const bool recordArmed = (mavlink_msg_heartbeat_get_base_mode(&record.message) & MAV_MODE_FLAG_SAFETY_ARMED) != 0;
        count += recordArmed == armed ? 1 : 0;
    }
    return count;
}

int stationHeartbeats(const FakeVehicle& vehicle)
{
    int count = 0;
    for (const mavlink_message_t& message : vehicle.receivedMessages()) {
        count += message.msgid == MAVLINK_MSG_ID_HEARTBEAT && mavlink_msg_heartbeat_get_type(&message) == MAV_TYPE_GCS ? 1 : 0;
    }
    return count;
}

} // namespace

class TelemetryLogSpaceTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void fullTempFolderLosesNoLog_data();
    void fullTempFolderLosesNoLog();

private:
    QString tempFolder() const { return _home->filePath(QStringLiteral("tmp")); }
    QString telemetryFolder() const { return _home->filePath(QStringLiteral("Saved/Telemetry")); }
    QStringList savedLogs() const { return QDir(telemetryFolder()).entryList({ QStringLiteral("*.tlog") }, QDir::Files, QDir::Name); }
    QStringList tempLogs() const { return QDir(tempFolder()).entryList({ QStringLiteral("*.mavlink") }, QDir::Files, QDir::Name); }
    // The records of the saved logs and, with `temporary`, of the logs still being
    // written (whose last record may be incomplete); `problem` tells what is wrong with
    // a saved one.
    QList<LogRecord> records(bool temporary, QString* problem = nullptr) const;
    bool remountTempFolder(qint64 sizeBytes) const;
    // Leaves `freeBytes` of room in the folder (a page more at most).
    bool fillTempFolder(qint64 freeBytes) const;
    std::unique_ptr<Program> startProgram();
    static int count(Program& program, const QString& text) { return program.output().count(text); }
    static bool waitFor(Program& program, const std::function<bool()>& condition, int timeoutMs)
    {
        // The fake vehicle lives on this thread: its event loop keeps running meanwhile.
        return QTest::qWaitFor([&]() { return condition() || !program.running(); }, timeoutMs) && condition();
    }

    std::unique_ptr<QTemporaryDir> _programDir;
    QString _executable;
    std::unique_ptr<QTemporaryDir> _home;
    bool _mounted = false;
};

void TelemetryLogSpaceTest::initTestCase()
{
    if (!ProgramProcess::runningAsRoot() || qEnvironmentVariable("SKYLOOM_OWN_MOUNTS") != QLatin1String("1")) {
        QSKIP("needs root in a mount namespace of its own (scripts/own-mounts.sh) to give the program a small folder");
    }
    const QString program = qEnvironmentVariable("SKYLOOM_PROGRAM");
    QVERIFY2(QFile::exists(program), qPrintable(program));
    QVERIFY(QFile::exists(qEnvironmentVariable("SKYLOOM_AS_TEST_USER")));
    _programDir = std::make_unique<QTemporaryDir>();
    _executable = ProgramProcess::copyForTestUser(*_programDir, program, QStringLiteral("skyloom"));
    QVERIFY(!_executable.isEmpty());
}

void TelemetryLogSpaceTest::init()
{
    _home = std::make_unique<QTemporaryDir>();
    QVERIFY(_home->isValid());
    QVERIFY(ProgramProcess::prepareHome(_home->path()));
    QVERIFY(QDir().mkpath(tempFolder()));
    const QByteArray options = QStringLiteral("size=%1,mode=0700").arg(kFolderBytes).toLatin1();
    QVERIFY2(::mount("tmpfs", QFile::encodeName(tempFolder()).constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) == 0,
             std::strerror(errno));
    _mounted = true;
}

void TelemetryLogSpaceTest::cleanup()
{
    if (_mounted) {
        ::umount2(QFile::encodeName(tempFolder()).constData(), MNT_DETACH);
        _mounted = false;
    }
    ProgramProcess::takeHomeBack(_home->path());
    _home.reset();
}

bool TelemetryLogSpaceTest::remountTempFolder(qint64 sizeBytes) const
{
    const QByteArray options = QStringLiteral("size=%1").arg(sizeBytes).toLatin1();
    return ::mount("tmpfs", QFile::encodeName(tempFolder()).constData(), "tmpfs", MS_REMOUNT | MS_NOSUID | MS_NODEV,
                   options.constData())
           == 0;
}

bool TelemetryLogSpaceTest::fillTempFolder(qint64 freeBytes) const
{
    // The folder shrinks to what it holds plus the room asked for. The program writes
    // on meanwhile: a size below what it holds by then is refused, and tried again.
    for (int attempt = 0; attempt < 100; attempt++) {
        struct statvfs info;
        if (::statvfs(QFile::encodeName(tempFolder()).constData(), &info) != 0) {
            return false;
        }
        const qint64 used = static_cast<qint64>(info.f_blocks - info.f_bfree) * static_cast<qint64>(info.f_frsize);
        if (remountTempFolder(used + freeBytes)) {
            return true;
        }
    }
    return false;
}

QList<LogRecord> TelemetryLogSpaceTest::records(bool temporary, QString* problem) const
{
    QList<LogRecord> all;
    for (const QString& name : savedLogs()) {
        const QString found = readTelemetryLog(QDir(telemetryFolder()).filePath(name), all);
        if (!found.isEmpty() && problem && problem->isEmpty()) {
            *problem = name + QStringLiteral(": ") + found;
        }
    }
    if (temporary) {
        for (const QString& name : tempLogs()) {
            (void)readTelemetryLog(QDir(tempFolder()).filePath(name), all);
        }
    }
    return all;
}

std::unique_ptr<Program> TelemetryLogSpaceTest::startProgram()
{
    QSettings settings(ProgramProcess::settingsFile(_home->path()), QSettings::IniFormat);
    settings.setValue(QStringLiteral("savePath"), _home->filePath(QStringLiteral("Saved")));
    settings.sync();
    if (settings.status() != QSettings::NoError || !ProgramProcess::handHomeToTestUser(_home->path())) {
        return nullptr;
    }
    auto program = std::make_unique<Program>(_executable, _home->path(), ProgramProcess::uniqueGuardKey());
    program->setEnvironmentValue(QStringLiteral("TMPDIR"), tempFolder());
    program->start({ QStringLiteral("--logging:MultiVehicleManagerLog") });
    if (!waitFor(*program, [&]() { return program->output().contains(QLatin1String(ProgramProcess::kRootWindowLine)); }, 30000)) {
        qWarning().noquote() << program->output();
        return nullptr;
    }
    return program;
}

void TelemetryLogSpaceTest::fullTempFolderLosesNoLog_data()
{
    QTest::addColumn<qint64>("roomLeft");
    QTest::addColumn<bool>("writeMayFail");   // else the free-space check must come first

    // Full at once: the next write may fail before the program's look at the free space
    // (it reads the figures once a second) sees it, or that look comes first.
    QTest::newRow("full") << qint64(0) << true;
    QTest::newRow("below the running threshold") << 40 * kMiB << false;
}

void TelemetryLogSpaceTest::fullTempFolderLosesNoLog()
{
    QFETCH(qint64, roomLeft);
    QFETCH(bool, writeMayFail);

    FakeVehicle vehicle(kVehicleId, MAV_COMP_ID_AUTOPILOT1);
    QVERIFY(vehicle.addUdpTransport(kStationPort) >= 0);
    vehicle.setArmed(true);
    vehicle.startTelemetry(kMessagesPerSecond);

    auto app = startProgram();
    QVERIFY(app);
    QVERIFY2(waitFor(*app, [&]() { return count(*app, kVehicleAdded) >= 1; }, 30000), qPrintable(app->output()));
    // Some seconds of the armed flight in the log, on disk.
    QVERIFY2(waitFor(*app, [&]() { return vehicleHeartbeats(records(true), true) >= 3; }, 30000), "no armed heartbeat logged");
    const quint64 filledUsecs = nowUsecs();
    const int armedBefore = vehicleHeartbeats(records(true), true);

    // The folder fills.
    QVERIFY(fillTempFolder(roomLeft));
    auto stops = [&]() { return count(*app, kWriteFailed) + count(*app, kRunningLow); };
    QVERIFY2(waitFor(*app, [&]() { return stops() >= 1; }, 30000), qPrintable(app->output().right(3000)));
    const bool writeFailed = count(*app, kWriteFailed) > 0;
    qInfo() << (writeFailed ? "a write failed first" : "the free-space check came first");
    QVERIFY(writeMayFail || !writeFailed);

    // What was logged is still there: saved at once after a failed write, or in the log
    // held open.
    QVERIFY2(waitFor(*app, [&]() { return vehicleHeartbeats(records(true), true, 0, filledUsecs) >= armedBefore; }, 10000),
             qPrintable(QStringLiteral("%1 of %2 armed heartbeats kept").arg(vehicleHeartbeats(records(true), true, 0, filledUsecs)).arg(armedBefore)));

    // Told once while the folder stays full, whatever the heartbeats that go on.
    const int beats = stationHeartbeats(vehicle);
    QVERIFY(waitFor(*app, [&]() { return stationHeartbeats(vehicle) >= beats + 3; }, 15000));
    QCOMPARE(stops(), 1);
    QCOMPARE(count(*app, kResumed), 0);
    QCOMPARE(count(*app, kWillNotStart), 0);

    // Room again: logging goes on by itself, and says so.
    QVERIFY(remountTempFolder(kFolderBytes));
    const quint64 roomUsecs = nowUsecs();
    QVERIFY2(waitFor(*app, [&]() { return count(*app, kResumed) >= 1; }, 30000), qPrintable(app->output().right(3000)));
    QVERIFY2(waitFor(*app, [&]() { return vehicleHeartbeats(records(true), true, roomUsecs) >= 2; }, 30000),
             "no armed heartbeat logged after the folder had room again");

    // It lands and goes quiet: the station lets it go and saves the logs of the flight.
    vehicle.setArmed(false);
    QVERIFY2(waitFor(*app, [&]() { return vehicleHeartbeats(records(true), false, roomUsecs) >= 1; }, 30000),
             "no disarmed heartbeat logged");
    vehicle.stopTelemetry();
    QVERIFY2(waitFor(*app, [&]() { return count(*app, kVehicleRemoved) >= 1; }, 30000), qPrintable(app->output().right(3000)));
    QVERIFY(waitFor(*app, [&]() { return tempLogs().isEmpty() && savedLogs().count() == (writeFailed ? 2 : 1); }, 10000));

    // The saved logs hold whole records only: the flight before the folder filled and
    // after it had room again.
    QString problem;
    const QList<LogRecord> saved = records(false, &problem);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QVERIFY2(vehicleHeartbeats(saved, true, 0, filledUsecs) >= armedBefore,
             qPrintable(QStringLiteral("%1 of %2 armed heartbeats saved").arg(vehicleHeartbeats(saved, true, 0, filledUsecs)).arg(armedBefore)));
    QVERIFY(vehicleHeartbeats(saved, true, roomUsecs) >= 2);
    QCOMPARE(stops(), 1);
    QCOMPARE(count(*app, kResumed), 1);
    QCOMPARE(count(*app, kWillNotStart), 0);
    QCOMPARE(count(*app, kSaveFailed), 0);

    app->signal(SIGTERM);
    QVERIFY(app->waitForFinished());
    QCOMPARE(app->exitCode(), 0);
}

QTEST_GUILESS_MAIN(TelemetryLogSpaceTest)
#include "TelemetryLogSpaceTest.moc"
