// Whole-program test with a vehicle: the real program, freshly started, finds the
// fake vehicle that sends to the default UDP port by itself, creates one vehicle,
// answers with the station heartbeat, survives the vehicle going quiet and coming
// back, and leaves a telemetry log that is read back record by record; a paired radio
// whose answers are of the wrong kind leaves it answering the vehicle.

#include "ProgramProcess.h"
#include "TelemetryLogReader.h"

#include "FakeCamera.h"
#include "FakeFtpServer.h"
#include "FakeParameterServer.h"
#include "FakePingProbe.h"
#include "FakeVehicle.h"
#include "Utility/ImageHeaders.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QSettings>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QNetworkDatagram>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QWebSocket>
#include <QWebSocketServer>
#include <QtEndian>
#include <QtTest>

#include <csignal>
#include <sys/stat.h>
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

// The resident memory of a process in kB, 0 when it is gone.
qint64 residentKb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').first().toLongLong();
        }
    }
    return 0;
}

// A camera on component 100 of the vehicle, whose file server holds its definition
// "def.xml" as a file that never ends, announced with the given size. The vehicle has
// parameters and a file server where its registry would be (it has none), so that the
// connect sequence runs through and the camera's transfers may start.
struct CameraOnVehicle {
    explicit CameraOnVehicle(FakeVehicle& vehicle, uint32_t announcedSize)
        : parameters(&vehicle)
        , registry(&vehicle, 60)
        , files(&vehicle, MAV_COMP_ID_CAMERA)
        , camera(&vehicle)
    {
        parameters.addGeneratedParameters(MAV_COMP_ID_AUTOPILOT1, 5);
        // One handler per message id on the fake: each file server takes the requests
        // for its own component.
        vehicle.setMessageHandler(MAVLINK_MSG_ID_FILE_TRANSFER_PROTOCOL, [this](int transport, const mavlink_message_t& message) {
            registry.handle(transport, message);
            files.handle(transport, message);
        });
        files.addEndlessFile(QStringLiteral("def.xml"), announcedSize);
        camera.setDefinitionUri("mavlinkftp://def.xml", 1);
    }

    int definitionOpens() const
    {
        int opens = 0;
        for (const FakeFtpServer::ReceivedRequest& request : files.requests()) {
            opens += request.opcode == MavlinkFTP::kCmdOpenFileRO && request.data == "def.xml" ? 1 : 0;
        }
        return opens;
    }

    FakeParameterServer parameters;
    FakeFtpServer       registry;
    FakeFtpServer       files;
    FakeCamera          camera;
};

// An MPU5 radio's management interface: a TLS websocket on port 443 of the radio's
// address that answers every request with the same text. Binding port 443 is the test's
// (root in its own network namespace); the program only connects.
class FakeMpu5Radio : public QObject
{
public:
    static constexpr const char* kAddress = "127.0.0.40";

    explicit FakeMpu5Radio(const QByteArray& reply)
        : _reply(reply)
    {
    }

    // Empty once listening with a certificate for its address written to
    // `certificateFile`, else why not.
    QString start(const QString& certificateFile)
    {
        if (!_keys.isValid()) {
            return QStringLiteral("no temporary folder");
        }
        const QString key = _keys.filePath(QStringLiteral("radio-key.pem"));
        QProcess openssl;
        openssl.setProcessChannelMode(QProcess::MergedChannels);
        openssl.start(QStringLiteral("openssl"),
                      { "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", QStringLiteral("/CN=%1").arg(kAddress),
                        "-addext", QStringLiteral("subjectAltName=IP:%1").arg(kAddress), "-keyout", key, "-out", certificateFile });
        if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) {
            return QStringLiteral("openssl could not make the radio's certificate: ") + QString::fromLocal8Bit(openssl.readAll());
        }
        QFile certificate(certificateFile);
        QFile privateKey(key);
        if (!certificate.open(QIODevice::ReadOnly) || !privateKey.open(QIODevice::ReadOnly)) {
            return QStringLiteral("the radio's certificate does not read");
        }
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(QSslCertificate(&certificate, QSsl::Pem));
        tls.setPrivateKey(QSslKey(&privateKey, QSsl::Rsa, QSsl::Pem));
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        _server.setSslConfiguration(tls);
        if (!_server.listen(QHostAddress(QLatin1String(kAddress)), 443)) {
            return QStringLiteral("port 443 of %1 does not bind: %2").arg(kAddress, _server.errorString());
        }
        connect(&_server, &QWebSocketServer::newConnection, this, [this]() {
            while (QWebSocket* socket = _server.nextPendingConnection()) {
                ++_connections;
                connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QWebSocket::textMessageReceived, socket, [this, socket](const QString&) {
                    ++_requests;
                    socket->sendTextMessage(QString::fromUtf8(_reply));
                });
            }
        });
        return QString();
    }

    int connections() const { return _connections; }
    int requests() const { return _requests; }

private:
    QByteArray          _reply;
    QTemporaryDir       _keys;
    QWebSocketServer    _server{ QStringLiteral("MPU5"), QWebSocketServer::SecureMode };
    int                 _connections = 0;
    int                 _requests = 0;
};

quint16 freeUdpPort()
{
    QUdpSocket socket;
    socket.bind(QHostAddress(QHostAddress::LocalHost), 0);
    return socket.localPort();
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
    void commLostTimeoutOutsideItsRangeInTheFile_data();
    void commLostTimeoutOutsideItsRangeInTheFile();
    void secondAircraftWithTheIdOnAnotherLink_data();
    void secondAircraftWithTheIdOnAnotherLink();
    void trafficAndHeartbeatFloodsLeaveTheStationResponsive();
    void cameraDefinitionAnnouncedHugeIsNotRead();
    void cameraDefinitionUnfinishedAtExitLeavesNothing();
    void customTileFolderOfBombsAndPipesKeepsTheStationAnswering();
    void radioReplyOfTheWrongKindEndsNothing_data();
    void radioReplyOfTheWrongKindEndsNothing();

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
    // What the program holds in its temporary folder besides its telemetry log.
    QStringList tempLeftovers() const;
    void writeSettings(const QVariantMap& values);
    std::unique_ptr<Program> startProgram(const QString& logging = QStringLiteral("MultiVehicleManagerLog,VehicleLog"));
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

QStringList VehicleEndToEndTest::tempLeftovers() const
{
    QStringList found;
    QDirIterator it(tempFolder(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!path.endsWith(QLatin1String(".mavlink"))) {
            found << QDir(tempFolder()).relativeFilePath(path);
        }
    }
    return found;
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

std::unique_ptr<Program> VehicleEndToEndTest::startProgram(const QString& logging)
{
    if (!ProgramProcess::handHomeToTestUser(_home->path())) {
        return nullptr;
    }
    auto program = std::make_unique<Program>(_executable, _home->path(), _guardKey);
    program->setEnvironmentValue(QStringLiteral("TMPDIR"), tempFolder());
    program->start({ QStringLiteral("--logging:") + logging });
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

// A link time-out the settings page cannot give, written into the settings file by hand
// or by an older version: the program says in its log that it refuses it and takes the
// default, so a vehicle that speaks all the time stays connected on the default UDP link
// and each of its pings is answered, instead of the link timing out at once and being
// dropped and made again while pings and commands are lost.
void VehicleEndToEndTest::commLostTimeoutOutsideItsRangeInTheFile_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::newRow("0") << QVariant(0);
    QTest::newRow("-1") << QVariant(-1);
    QTest::newRow("below the minimum") << QVariant(999);
    QTest::newRow("no number") << QVariant(QStringLiteral("fast"));
}

void VehicleEndToEndTest::commLostTimeoutOutsideItsRangeInTheFile()
{
    QFETCH(QVariant, stored);
    FakeVehicle vehicle(kVehicleId, MAV_COMP_ID_AUTOPILOT1);
    QVERIFY(vehicle.addUdpTransport(kStationPort) >= 0);
    vehicle.startHeartbeats(250);

    writeSettings({ { QStringLiteral("Link/commLostTimeout"), stored } });
    auto app = startProgram(QStringLiteral("MultiVehicleManagerLog,VehicleLog,LinkManagerLog"));
    QVERIFY(app);
    QVERIFY2(waitForOutput(*app, kVehicleAdded), qPrintable(app->output()));

    // Ten seconds of pings, every quarter of a second: the link would have timed out and
    // been made again twice by then.
    FakePingProbe probe(&vehicle, 250);
    QVERIFY2(QTest::qWaitFor([&]() { return probe.answers() >= 40 || !app->running(); }, 60000),
             qPrintable(QStringLiteral("%1 pings answered").arg(probe.answers())));
    const QString output = app->output();
    QVERIFY2(!output.contains(kCommLost), qPrintable(output.right(4000)));
    QVERIFY2(!output.contains(kVehicleRemoved), qPrintable(output.right(4000)));
    QCOMPARE(output.count(kVehicleAdded), 1);
    QCOMPARE(output.count(QStringLiteral("New auto-connect UDP port added")), 1);
    QVERIFY2(probe.worst() < 1000, qPrintable(QStringLiteral("slowest ping answer %1 ms").arg(probe.worst())));
    // The log names the setting it refused.
    QVERIFY2(output.contains(QStringLiteral("Settings value Link/commLostTimeout refused")), qPrintable(output.right(4000)));

    app->signal(SIGTERM);
    QVERIFY(app->waitForFinished());
    QCOMPARE(app->exitCode(), 0);
    // The file holds the default now.
    ProgramProcess::takeHomeBack(_home->path());
    QCOMPARE(QSettings(ProgramProcess::settingsFile(_home->path()), QSettings::IniFormat).value(QStringLiteral("Link/commLostTimeout")).toInt(), 3500);
}

// A second aircraft with the vehicle's system id on a TCP link of the settings, while the
// vehicle is heard on the default UDP port: the operator is told once, naming both links,
// and the station keeps one vehicle whose link is the UDP one.
void VehicleEndToEndTest::secondAircraftWithTheIdOnAnotherLink_data()
{
    QTest::addColumn<int>("secondType");
    QTest::addColumn<QString>("told");
    QTest::newRow("same type, 70 km away") << int(MAV_TYPE_QUADROTOR) << "70.0 km away";
    QTest::newRow("another type") << int(MAV_TYPE_FIXED_WING) << "of another vehicle type";
}

void VehicleEndToEndTest::secondAircraftWithTheIdOnAnotherLink()
{
    QFETCH(int, secondType);
    QFETCH(QString, told);
    const QString kTold = QStringLiteral("brings another aircraft with the same system id");

    FakeVehicle second(kVehicleId, MAV_COMP_ID_AUTOPILOT1);
    second.setVehicleType(static_cast<MAV_TYPE>(secondType), MAV_AUTOPILOT_PX4);
    second.setTelemetryPosition(473977420 + static_cast<int32_t>(70.0 / 111.195 * 1e7), 85455940);
    const int server = second.listenTcp();
    QVERIFY(server >= 0);

    const QString link = QStringLiteral("LinkConfigurations/Link0/");
    writeSettings({ { QStringLiteral("LinkConfigurations/count"), 1 },
                    { link + QStringLiteral("type"), 2 },
                    { link + QStringLiteral("name"), QStringLiteral("Radio B") },
                    { link + QStringLiteral("auto"), true },
                    { link + QStringLiteral("host"), QStringLiteral("127.0.0.1") },
                    { link + QStringLiteral("port"), second.tcpServerPort(server) } });
    auto app = startProgram();
    QVERIFY(app);
    // The program connects the link of its settings by itself.
    QVERIFY2(QTest::qWaitFor([&]() { return second.tcpConnectionCount(server) > 0; }, 20000), qPrintable(app->output()));

    FakeVehicle vehicle(kVehicleId, MAV_COMP_ID_AUTOPILOT1);
    QVERIFY(vehicle.addUdpTransport(kStationPort) >= 0);
    vehicle.startTelemetry(50);
    QVERIFY2(waitForOutput(*app, kVehicleAdded), qPrintable(app->output()));
    QVERIFY(QTest::qWaitFor([&]() { return stationHeartbeats(vehicle) >= 2; }, 10000));

    second.startTelemetry(50);
    QVERIFY2(waitForOutput(*app, kTold, 1, 15000), qPrintable(app->output()));
    // Both go on: 250 more messages of the second aircraft, its heartbeats among them.
    const int sent = second.telemetrySent();
    QVERIFY(QTest::qWaitFor([&]() { return second.telemetrySent() > sent + 250; }, 20000));

    const QString output = app->output();
    QCOMPARE(output.count(kTold), 1);
    const int at = output.indexOf(kTold);
    const QString line = output.mid(output.lastIndexOf(QLatin1Char('\n'), at) + 1,
                                    output.indexOf(QLatin1Char('\n'), at) - output.lastIndexOf(QLatin1Char('\n'), at));
    QVERIFY2(line.contains(QStringLiteral("showAppMessage")), qPrintable(line));
    QVERIFY2(line.contains(QStringLiteral("Radio B")) && line.contains(told), qPrintable(line));
    // The vehicle's link, the station's UDP link, comes first.
    QVERIFY2(line.contains(QRegularExpression(QStringLiteral("Vehicle %1 on link [^:]*UDP[^:]*: link Radio B brings").arg(kVehicleId))),
             qPrintable(line));
    QCOMPARE(output.count(kVehicleAdded), 1);
    QVERIFY2(!output.contains(kCommLost), qPrintable(output));

    vehicle.stopTelemetry();
    second.stopTelemetry();
    app->signal(SIGTERM);
    QVERIFY(app->waitForFinished());
    QCOMPARE(app->exitCode(), 0);
}

// Floods of everything the station keeps a list of, from the wire, while a vehicle is
// connected: 100,000 ADS-B addresses and 100,000 AIS vessels relayed under the vehicle's
// own system id from a sender of their own, heartbeats of every other system id, an SBS-1 server sending 1,000,000
// new addresses, and 100,000 Cursor-on-Target uids over UDP. The station answers the
// vehicle's pings within a second throughout, makes only a few vehicles, stays within a
// bounded memory and ends at once on SIGTERM.
void VehicleEndToEndTest::trafficAndHeartbeatFloodsLeaveTheStationResponsive()
{
    QTcpServer sbs;
    QVERIFY(sbs.listen(QHostAddress::LocalHost, 0));
    QPointer<QTcpSocket> sbsClient;
    connect(&sbs, &QTcpServer::newConnection, &sbs, [&]() {
        while (QTcpSocket* socket = sbs.nextPendingConnection()) {
            sbsClient = socket;
        }
    });
    const quint16 cotPort = freeUdpPort();
    QUdpSocket cotSink;
    QVERIFY(cotSink.bind(QHostAddress(QHostAddress::LocalHost), 0));

    FakeVehicle vehicle(kVehicleId, MAV_COMP_ID_AUTOPILOT1);
    QVERIFY(vehicle.addUdpTransport(kStationPort) >= 0);
    vehicle.startTelemetry(20);
    writeSettings({ { QStringLiteral("ADSBVehicleManager/adsbServerConnectEnabled"), true },
                    { QStringLiteral("ADSBVehicleManager/adsbServerHostAddress"), QStringLiteral("127.0.0.1") },
                    { QStringLiteral("ADSBVehicleManager/adsbServerPort"), QString::number(sbs.serverPort()) },
                    { QStringLiteral("CursorOnTarget/enableCursorOnTarget"), true },
                    { QStringLiteral("CursorOnTarget/enableCursorOnTargetOnStartup"), true },
                    { QStringLiteral("CursorOnTarget/cursorOnTargetIncomingPort"), cotPort },
                    { QStringLiteral("CursorOnTarget/cursorOnTargetDestinationAddress"), QStringLiteral("127.0.0.1") },
                    { QStringLiteral("CursorOnTarget/cursorOnTargetDestinationPort"), cotSink.localPort() } });
    auto app = startProgram();
    QVERIFY(app);
    QVERIFY2(waitForOutput(*app, kVehicleAdded), qPrintable(app->output()));
    QVERIFY(QTest::qWaitFor([&]() { return !sbsClient.isNull(); }, 15000));
    // Cursor-on-Target runs: the station's own event comes.
    QVERIFY(QTest::qWaitFor([&]() { return cotSink.hasPendingDatagrams(); }, 15000));
    QTest::qWait(2000);
    const qint64 pid = app->processId();
    const qint64 settledKb = residentKb(pid);
    QVERIFY(settledKb > 0);

    FakePingProbe probe(&vehicle);
    // The station's own Cursor-on-Target event is built on its main thread once a
    // second: the gaps between them at the sink show a stalled main thread too, on a
    // socket the floods do not fill.
    while (cotSink.hasPendingDatagrams()) {
        cotSink.receiveDatagram();
    }
    QElapsedTimer sinceStationEvent;
    sinceStationEvent.start();
    qint64 widestGap = 0;
    const auto takeStationEvents = [&]() {
        while (cotSink.hasPendingDatagrams()) {
            if (cotSink.receiveDatagram().data().contains("a-f-G-E")) {
                widestGap = qMax(widestGap, sinceStationEvent.restart());
            }
        }
    };
    QObject::connect(&cotSink, &QUdpSocket::readyRead, &cotSink, takeStationEvents);
    // The relayed traffic comes from a sender of its own under the vehicle's system id,
    // as a proxy or another radio would send it; the vehicle's pings from its own.
    FakeVehicle relay(kVehicleId, MAV_COMP_ID_AUTOPILOT1);
    QVERIFY(relay.addUdpTransport(kStationPort) >= 0);
    QElapsedTimer flooding;
    flooding.start();
    QUdpSocket cotPeer;
    FakeVehicle others(2, MAV_COMP_ID_AUTOPILOT1);
    QVERIFY(others.addUdpTransport(kStationPort) >= 0);
    const QDateTime stale = QDateTime::currentDateTimeUtc().addSecs(600);
    const QString staleText = stale.toString(QStringLiteral("yyyy-MM-ddThh:mm:ss.zzzZ"));
    qint64 peakKb = settledKb;
    constexpr int kRounds = 1000;
    for (int round = 0; round < kRounds; round++) {
        // 100 of each a round, with a pause for the probe and the program's answers.
        for (int i = 0; i < 100; i++) {
            const uint32_t n = uint32_t(round * 100 + i);
            mavlink_message_t adsb;
            mavlink_msg_adsb_vehicle_pack_chan(kVehicleId, MAV_COMP_ID_AUTOPILOT1, MAVLINK_COMM_0, &adsb, 0x100000 + n,
                                               int32_t(520000000 + n * 10), 40000000, ADSB_ALTITUDE_TYPE_GEOMETRIC, 1000000,
                                               9000, 200, 0, "FLOOD", ADSB_EMITTER_TYPE_LIGHT, 1,
                                               ADSB_FLAGS_VALID_COORDS | ADSB_FLAGS_VALID_ALTITUDE, 1200);
            relay.finalize(adsb);
            relay.sendMessage(adsb);
            mavlink_message_t ais;
            mavlink_msg_ais_vessel_pack_chan(kVehicleId, MAV_COMP_ID_AUTOPILOT1, MAVLINK_COMM_0, &ais, 200000000 + n,
                                             int32_t(520000000 + n * 10), 40000000, 0, 0, 0, 0, 0, 30, 0, 0, 0, 0, "FLOOD", "FLOOD",
                                             1, AIS_FLAGS_VALID_CALLSIGN);
            relay.finalize(ais);
            relay.sendMessage(ais);
            const QByteArray event = QStringLiteral("<event version=\"2.0\" uid=\"U%1\" type=\"a-h-G\" start=\"%2\" stale=\"%2\">"
                                                    "<point lat=\"52.%3\" lon=\"4.0\" hae=\"1\"/></event>")
                                         .arg(n).arg(staleText).arg(n)
                                         .toUtf8();
            cotPeer.writeDatagram(event, QHostAddress::LocalHost, cotPort);
        }
        // Every other system id sends its heartbeat once a second.
        if (round % 100 == 0) {
            for (int id = 3; id <= 254; id++) {
                if (id == kVehicleId) {
                    continue;
                }
                mavlink_message_t heartbeat;
                mavlink_msg_heartbeat_pack_chan(uint8_t(id), MAV_COMP_ID_AUTOPILOT1, MAVLINK_COMM_0, &heartbeat, MAV_TYPE_QUADROTOR,
                                                MAV_AUTOPILOT_PX4, 0, 0, MAV_STATE_ACTIVE);
                others.finalize(heartbeat, uint8_t(id), MAV_COMP_ID_AUTOPILOT1, uint8_t(round));
                others.sendMessage(heartbeat);
            }
        }
        // 1,000 SBS-1 lines a round, written while the socket keeps up.
        if (sbsClient && sbsClient->bytesToWrite() < 4 * 1024 * 1024) {
            QByteArray lines;
            for (int i = 0; i < 1000; i++) {
                const int n = round * 1000 + i;
                lines += QStringLiteral("MSG,3,1,1,%1,1,2026/12/28,10:00:00.000,2026/12/28,10:00:00.000,,1000,,,51.%2,4.0,,,0,0,0,0\r\n")
                             .arg(0x800000 + n, 6, 16, QLatin1Char('0'))
                             .arg(n)
                             .toLatin1();
            }
            sbsClient->write(lines);
        }
        QTest::qWait(5);
        takeStationEvents();
        if (round % 50 == 0) {
            peakKb = qMax(peakKb, residentKb(pid));
        }
    }
    const qint64 floodMs = flooding.elapsed();
    QTest::qWait(3000);
    takeStationEvents();
    // The last event's age counts as well: a station that never sent again is stuck.
    widestGap = qMax(widestGap, sinceStationEvent.elapsed());
    peakKb = qMax(peakKb, residentKb(pid));

    qInfo() << "flood" << floodMs << "ms; slowest ping answer" << probe.worst() << "ms of" << probe.answers()
            << "; widest gap between station events" << widestGap << "ms; memory" << settledKb << "->" << peakKb << "kB";
    // One a second: a gap this wide would be a main thread held for over a second and a half.
    QVERIFY2(widestGap < 2500, qPrintable(QStringLiteral("station events %1 ms apart").arg(widestGap)));
    QVERIFY(app->running());
    QVERIFY(probe.answers() > 0);
    // Every list is full, and each says so once.
    QCOMPARE(app->output().count(QStringLiteral("ADSB traffic list full")), 1);
    QCOMPARE(app->output().count(QStringLiteral("AIS vessel list full")), 1);
    QCOMPARE(app->output().count(QStringLiteral("CoT entity table full")), 1);
    QVERIFY2(probe.worst() < 1000, qPrintable(QStringLiteral("slowest ping answer %1 ms").arg(probe.worst())));
    QVERIFY2(peakKb - settledKb < 400 * 1024, qPrintable(QStringLiteral("memory grew from %1 to %2 kB").arg(settledKb).arg(peakKb)));
    // The vehicle, and no more than the link builds on heartbeats alone.
    QVERIFY2(app->output().count(kVehicleAdded) <= 4, qPrintable(QString::number(app->output().count(kVehicleAdded))));
    QVERIFY2(!app->output().contains(kVehicleRemoved), qPrintable(app->output().right(4000)));

    QElapsedTimer ending;
    ending.start();
    app->signal(SIGTERM);
    QVERIFY(app->waitForFinished(5000));
    qInfo() << "ended" << ending.elapsed() << "ms after SIGTERM";
    QCOMPARE(app->exitCode(), 0);
}

void VehicleEndToEndTest::cameraDefinitionAnnouncedHugeIsNotRead()
{
    // The camera announces its definition as a file of 4 GiB and would serve it for ever:
    // the station reads none of it, does not ask again and keeps nothing of it.
    FakeVehicle vehicle(kVehicleId, MAV_COMP_ID_AUTOPILOT1);
    QVERIFY(vehicle.addUdpTransport(kStationPort) >= 0);
    vehicle.startHeartbeats(250);
    CameraOnVehicle camera(vehicle, 0xffffffffu);
    camera.camera.startHeartbeats(500);

    writeSettings({});
    auto app = startProgram();
    QVERIFY(app);
    QVERIFY2(waitForOutput(*app, kVehicleAdded), qPrintable(app->output()));
    QVERIFY2(QTest::qWaitFor([&]() { return camera.definitionOpens() >= 1; }, 60000), qPrintable(app->output().right(3000)));
    QVERIFY2(waitForOutput(*app, QStringLiteral("Camera definition not fetched, the camera announces it larger than")),
             qPrintable(QStringLiteral("%1 bytes read\n%2").arg(camera.files.bytesServed()).arg(app->output().right(3000))));
    QCOMPARE(camera.files.bytesServed(), qint64(0));
    QCOMPARE(camera.files.requestCount(MavlinkFTP::kCmdBurstReadFile), 0);
    QCOMPARE(camera.files.requestCount(MavlinkFTP::kCmdReadFile), 0);
    // The session the camera opened for it is ended.
    QVERIFY(QTest::qWaitFor([&]() { return camera.files.requestCount(MavlinkFTP::kCmdTerminateSession) >= 1; }, 5000));
    QCOMPARE(camera.definitionOpens(), 1);
    QCOMPARE(tempLeftovers(), QStringList());

    app->signal(SIGTERM);
    QVERIFY(app->waitForFinished());
    QCOMPARE(app->exitCode(), 0);
    QCOMPARE(tempLeftovers(), QStringList());
}

void VehicleEndToEndTest::cameraDefinitionUnfinishedAtExitLeavesNothing()
{
    // A definition within the size the station takes, whose camera stops sending part of
    // the way: the station ends while the transfer still runs, and leaves nothing of it.
    FakeVehicle vehicle(kVehicleId, MAV_COMP_ID_AUTOPILOT1);
    QVERIFY(vehicle.addUdpTransport(kStationPort) >= 0);
    vehicle.startHeartbeats(250);
    CameraOnVehicle camera(vehicle, 400000);
    camera.files.stallAfterBytes = 50000;
    camera.camera.startHeartbeats(500);

    writeSettings({});
    auto app = startProgram();
    QVERIFY(app);
    QVERIFY2(waitForOutput(*app, kVehicleAdded), qPrintable(app->output()));
    QVERIFY2(QTest::qWaitFor([&]() { return camera.files.bytesServed() >= 50000; }, 60000), qPrintable(app->output().right(3000)));
    // What came so far is on the station's disk.
    QVERIFY(QTest::qWaitFor([&]() { return tempLeftovers().join(QLatin1Char(' ')).contains(QLatin1String("def.xml")); }, 10000));

    app->signal(SIGTERM);
    QVERIFY(app->waitForFinished());
    QCOMPARE(app->exitCode(), 0);
    QCOMPARE(tempLeftovers(), QStringList());
    QCOMPARE(camera.definitionOpens(), 1);
}

void VehicleEndToEndTest::customTileFolderOfBombsAndPipesKeepsTheStationAnswering()
{
    // The custom overlay folder, kept in the settings from an earlier run: every tile of the
    // zoom levels the map starts with is either a named pipe (opened the usual way, its
    // reader waits for a writer for good) or a valid PNG of some 260 KB that declares
    // 16384 x 16384 pixels (1 GB and more once decoded).
    const QString tiles = _home->filePath(QStringLiteral("CustomTiles"));
    const QString bomb = _home->filePath(QStringLiteral("bomb.png"));
    {
        QFile file(bomb);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(image_headers::pngBomb()), qint64(image_headers::pngBomb().size()));
    }
    for (int zoom = 0; zoom <= 5; ++zoom) {
        for (int x = 0; x < (1 << zoom); ++x) {
            const QString column = QStringLiteral("%1/%2/%3").arg(tiles).arg(zoom).arg(x);
            QVERIFY(QDir().mkpath(column));
            for (int y = 0; y < (1 << zoom); ++y) {
                const QByteArray path = QFile::encodeName(QStringLiteral("%1/%2.png").arg(column).arg(y));
                const int made = (x + y) % 2 ? ::mkfifo(path.constData(), 0644)
                                             : ::link(QFile::encodeName(bomb).constData(), path.constData());
                QCOMPARE(made, 0);
            }
        }
    }
    FakeVehicle vehicle(kVehicleId, MAV_COMP_ID_AUTOPILOT1);
    QVERIFY(vehicle.addUdpTransport(kStationPort) >= 0);
    vehicle.startHeartbeats(250);
    writeSettings({ { QStringLiteral("FlightMap/offlineTilePath"), tiles },
                    { QStringLiteral("FlightMap/overlayCustomMap"), true },
                    { QStringLiteral("FlightMapPosition/Latitude"), 0.0 },
                    { QStringLiteral("FlightMapPosition/Longitude"), 0.0 },
                    { QStringLiteral("FlightMapPosition/FlightMapZoom"), 3.0 } });
    auto app = startProgram(QStringLiteral("MultiVehicleManagerLog,VehicleLog,OrvTileMapReplyLog"));
    QVERIFY(app);
    const qint64 pid = app->processId();
    FakePingProbe probe(&vehicle, 250);
    QVERIFY2(waitForOutput(*app, kVehicleAdded), qPrintable(app->output().right(3000)));
    // The map asks for the folder's tiles: both kinds are refused.
    QVERIFY2(waitForOutput(*app, QStringLiteral("Not a regular file")), qPrintable(app->output().right(3000)));
    QVERIFY2(waitForOutput(*app, QStringLiteral("16384 x 16384 pixels is larger than 4096 x 4096 pixels")),
             qPrintable(app->output().right(3000)));
    // And the station goes on answering: a few more seconds of pings.
    const int answered = probe.answers();
    QVERIFY(QTest::qWaitFor([&]() { return probe.answers() >= answered + 20; }, 30000));
    const qint64 residentAfter = residentKb(pid);
    qInfo() << "slowest ping answer" << probe.worst() << "ms of" << probe.answers() << "; resident" << residentAfter << "kB";
    QVERIFY2(probe.worst() < 1000, qPrintable(QStringLiteral("slowest ping answer %1 ms").arg(probe.worst())));
    // Not one of the declared images was decoded (each would take 1 GB).
    QVERIFY2(residentAfter < 1024 * 1024, qPrintable(QStringLiteral("resident %1 kB").arg(residentAfter)));
    QVERIFY(app->running());

    app->signal(SIGTERM);
    QVERIFY(app->waitForFinished(5000));
    QCOMPARE(app->exitCode(), 0);
}

void VehicleEndToEndTest::radioReplyOfTheWrongKindEndsNothing_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("array") << QByteArray("[]");
    QTest::newRow("number") << QByteArray("5");
    QTest::newRow("text") << QByteArray("\"x\"");
}

// A paired MPU5 radio whose management interface answers every request with JSON that
// is not an object: the radio's driver refuses the answer, says so and asks again on a
// new connection, while the station goes on answering its vehicle's pings at once; the
// vehicle stays connected and the station ends cleanly.
void VehicleEndToEndTest::radioReplyOfTheWrongKindEndsNothing()
{
    QFETCH(QByteArray, reply);
    FakeMpu5Radio radio(reply);
    const QString certificate = _home->filePath(QStringLiteral("radio-ca.pem"));
    const QString why = radio.start(certificate);
    if (!why.isEmpty()) {
        QSKIP(qPrintable(why + QStringLiteral(" (the test binds it as root in a network namespace of its own)")));
    }

    FakeVehicle vehicle(kVehicleId, MAV_COMP_ID_AUTOPILOT1);
    QVERIFY(vehicle.addUdpTransport(kStationPort) >= 0);
    vehicle.startHeartbeats(250);

    // The radio as the station keeps it after pairing: the connection manager on, and the
    // radio among its drivers.
    writeSettings({ { QStringLiteral("useConnectionManager"), true } });
    QJsonObject driver{ { QStringLiteral("type"), QStringLiteral("PsMpu5") },
                        { QStringLiteral("name"), QStringLiteral("PsMpu5") },
                        { QStringLiteral("ip"), QLatin1String(FakeMpu5Radio::kAddress) },
                        { QStringLiteral("tls_ca_file"), certificate } };
    QJsonObject manager{ { QStringLiteral("machine_name"), QStringLiteral("station") },
                         { QStringLiteral("link_layer"), QStringLiteral("udp") },
                         { QStringLiteral("configuration_file"), _home->filePath(QStringLiteral(".config/orvane.com/pairing.json")) },
                         { QStringLiteral("aes_encryption"), false },
                         { QStringLiteral("drivers"), QJsonArray{ driver } } };
    {
        QSettings settings(_home->filePath(QStringLiteral(".config/orvane.com/ConnectionManager/ConnectionManager.ini")), QSettings::IniFormat);
        settings.beginGroup(QStringLiteral("ConnectionManager"));
        settings.setValue(QStringLiteral("ConnectionManagerSettings"), QString::fromUtf8(QJsonDocument(manager).toJson(QJsonDocument::Compact)));
        settings.endGroup();
        settings.sync();
        QCOMPARE(settings.status(), QSettings::NoError);
    }

    auto app = startProgram(QStringLiteral("MultiVehicleManagerLog,VehicleLog,ConnectionManagerLog"));
    QVERIFY(app);
    QVERIFY2(waitForOutput(*app, kVehicleAdded), qPrintable(app->output().right(3000)));
    FakePingProbe probe(&vehicle);

    // The driver's first answer is refused; it connects again after its pause and is
    // refused again, and again: the program lives through each.
    QVERIFY2(QTest::qWaitFor([&]() { return (radio.connections() >= 3 && radio.requests() >= 3) || !app->running(); }, 60000)
                 && app->running(),
             qPrintable(QStringLiteral("%1 connections, %2 requests, the program %3\n%4")
                            .arg(radio.connections())
                            .arg(radio.requests())
                            .arg(app->running() ? QStringLiteral("running")
                                 : app->exitStatus() == QProcess::CrashExit
                                     ? QStringLiteral("ended by a signal")
                                     : QStringLiteral("ended with %1").arg(app->exitCode()))
                            .arg(app->output().right(3000))));
    QVERIFY2(waitForOutput(*app, QStringLiteral("Radio responded with invalid json: ") + QString::fromUtf8(reply)),
             qPrintable(app->output().right(3000)));
    QVERIFY2(!app->output().contains(QStringLiteral("stopped by an internal fault")), qPrintable(app->output().right(3000)));

    qInfo() << "slowest ping answer" << probe.worst() << "ms of" << probe.answers() << "; radio asked" << radio.requests()
            << "times over" << radio.connections() << "connections";
    QVERIFY(probe.answers() > 0);
    QVERIFY2(probe.worst() < 500, qPrintable(QStringLiteral("slowest ping answer %1 ms").arg(probe.worst())));
    QCOMPARE(app->output().count(kVehicleAdded), 1);
    QVERIFY2(!app->output().contains(kCommLost), qPrintable(app->output().right(3000)));
    QVERIFY2(!app->output().contains(kVehicleRemoved), qPrintable(app->output().right(3000)));

    vehicle.stopHeartbeats();
    app->signal(SIGTERM);
    QVERIFY(app->waitForFinished());
    QCOMPARE(app->exitStatus(), QProcess::NormalExit);
    QCOMPARE(app->exitCode(), 0);
}

QTEST_GUILESS_MAIN(VehicleEndToEndTest)
#include "VehicleEndToEndTest.moc"
