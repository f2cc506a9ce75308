// Flight-log streaming and upload: the ULog rebuild from streamed blocks on real
// files, the manager against the fake vehicle over UDP loopback (start, acknowledged
// blocks, stop, a refused start) and the upload to a loopback HTTP server.

#include "VehicleTestSupport.h"

#include "CredentialStore.h"
#include "CustomFirmwarePlugin.h"
#include "FactEnvironment.h"
#include "MAVLinkLogManager.h"
#include "../Utility/LoopbackHttpServer.h"

namespace {
// The protected store of the tests: secrets in memory.
class LogTestEnvironment : public FactEnvironment
{
public:
    CredentialStore* credentialStore() override { return &store; }
    MemoryCredentialStore store;
};
} // namespace

namespace {
// A station and the log manager serving it, its log folder of its own. The automatic
// upload and start are the manager's defaults unless turned off here.
struct LogStation {
    enum Option { NoAutoUpload = 1, NoAutoStart = 2 };
    explicit LogStation(int options = 0)
    {
        if (options & NoAutoUpload) {
            manager.setEnableAutoUpload(false);
        }
        if (options & NoAutoStart) {
            manager.setEnableAutoStart(false);
        }
        manager.setServices(logs.path(), false, &f.manager, &f.protocol);
    }
    VehicleFixture    f;
    QTemporaryDir     logs;
    MAVLinkLogManager manager{ nullptr, nullptr };
};
} // namespace

class MAVLinkLogManagerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void rebuild_data();
    void rebuild();
    void corruptHeader();
    void streamFromVehicle();
    void refusedStart();
    void upload_data();
    void upload();
    void uploadRefusals_data();
    void uploadRefusals();
    void queueAndDelete();
    void existingFilesListed();
    void markerBesideTheLogInADottedFolder();
    void armingStartsAndStops();
    void otherAutopilotNotFollowed();
    void otherVehiclesAnswersLeaveTheLog();
    void restartHandsTheRunningLogOver();
    void writeFailureEndsTheWriting();

private:
    struct Block {
        int         sequence;
        int         firstMessage;
        QByteArray  data;
    };
    static QByteArray header() { return QByteArray("ULog\x01\x12\x35\x01\x00\x00\x00\x00\x00\x00\x00\x00", 16); }
    static QByteArray message(char type, const QByteArray& body)
    {
        QByteArray m;
        m.append(char(body.size() & 0xFF)).append(char(body.size() >> 8)).append(type).append(body);
        return m;
    }
    static QByteArray dropout(int msecs) { return QByteArray("\x02\x00O", 3) + QByteArray(1, char(msecs & 0xFF)) + QByteArray(1, char(msecs >> 8)); }
    static QString writeLog(const QTemporaryDir& dir, const QString& name)
    {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly)) {
            return QString();
        }
        file.write(header() + message('A', "flight"));
        return file.fileName();
    }
    static void sendArmed(FakeVehicle& fake, bool armed)
    {
        fake.setArmed(armed);     // its next heartbeat says so
    }
    // One block of the vehicle's log stream, as its logger sends it.
    static void sendBlock(FakeVehicle& fake, uint16_t sequence, uint8_t firstMessage, const QByteArray& data)
    {
        mavlink_logging_data_acked_t block;
        memset(&block, 0, sizeof(block));
        block.sequence = sequence;
        block.length = static_cast<uint8_t>(data.size());
        block.first_message_offset = firstMessage;
        memcpy(block.data, data.constData(), static_cast<size_t>(data.size()));
        mavlink_message_t m;
        mavlink_msg_logging_data_acked_encode_chan(static_cast<uint8_t>(fake.systemId()), Vehicle::kMavlinkLogComponentId,
                                                   MAVLINK_COMM_0, &m, &block);
        fake.finalize(m);
        fake.sendMessage(m);
    }
    static QByteArray readFile(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QTemporaryDir _home;
    LogTestEnvironment _environment;
};

Q_DECLARE_METATYPE(QList<QList<QVariant>>)

void MAVLinkLogManagerTest::initTestCase()
{
    static CustomFirmwarePluginFactory factory;
    Q_UNUSED(factory)
    qputenv("HOME", QFile::encodeName(_home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(_home.filePath(QStringLiteral("config"))));
    // The upload credential lives in the protected store, never in the program.
    _environment.store.writeSecret(QString::fromLatin1(MAVLinkLogManager::kUploadCredentialKey), QStringLiteral("flyer:s3cret"), nullptr,
                                   [](bool) {});
    FactEnvironment::install(&_environment);
}

void MAVLinkLogManagerTest::rebuild_data()
{
    QTest::addColumn<QList<QList<QVariant>>>("blocks");   // sequence, first message, data
    QTest::addColumn<QByteArray>("expected");

    const QByteArray a = message('A', "0123456789");
    const QByteArray b = message('B', "abc");
    const QByteArray c = message('C', QByteArray(40, 'c'));
    auto block = [](int seq, int first, const QByteArray& data) { return QList<QVariant>{ seq, first, data }; };

    // The first message of a block is counted from the block's start, header included.
    QTest::newRow("header and two messages") << QList<QList<QVariant>>{ block(5, 16, header() + a + b) } << header() + a + b;
    QTest::newRow("duplicate dropped") << QList<QList<QVariant>>{ block(5, 16, header() + a), block(6, 0, b), block(6, 0, b), block(7, 0, a) }
                                       << header() + a + b + a;
    QTest::newRow("four lost: 30 ms") << QList<QList<QVariant>>{ block(10, 16, header() + a), block(14, 0, b) } << header() + a + dropout(30) + b;
    QTest::newRow("many lost: 250 ms at most") << QList<QList<QVariant>>{ block(10, 16, header()), block(100, 0, b) } << header() + dropout(250) + b;
    QTest::newRow("wrap loses two") << QList<QList<QVariant>>{ block(65534, 16, header()), block(1, 0, b) } << header() + dropout(20) + b;
    QTest::newRow("wrap loses none") << QList<QList<QVariant>>{ block(65535, 16, header()), block(0, 0, b) } << header() + b;
    QTest::newRow("old block after a jump") << QList<QList<QVariant>>{ block(5, 16, header() + a), block(40000, 0, b) } << header() + a;
    // A message split over three blocks: the middle one starts no message.
    QTest::newRow("message across blocks") << QList<QList<QVariant>>{ block(1, 16, header() + c.left(10)), block(2, 255, c.mid(10, 20)),
                                                                     block(3, 13, c.mid(30) + b) }
                                           << header() + c + b;
    // A lost block ends the pending message; the next block's tail of a lost message goes.
    QTest::newRow("lost middle of a message") << QList<QList<QVariant>>{ block(1, 16, header() + a + c.left(10)), block(3, 30, c.mid(10, 30) + b) }
                                              << header() + a + dropout(10) + b;
}

void MAVLinkLogManagerTest::rebuild()
{
    QFETCH(QList<QList<QVariant>>, blocks);
    QFETCH(QByteArray, expected);

    QTemporaryDir dir;
    MAVLinkLogManager manager(nullptr, nullptr);
    MAVLinkLogProcessor processor;
    QVERIFY(processor.create(&manager, dir.path(), 7));
    QVERIFY(QFileInfo(processor.fileName()).fileName().startsWith(QStringLiteral("007-")));
    QVERIFY(processor.fileName().endsWith(QStringLiteral(".ulg")));
    QVERIFY(processor.record()->writing());
    for (const QList<QVariant>& b : blocks) {
        QVERIFY(processor.processStreamData(static_cast<uint16_t>(b[0].toInt()), static_cast<uint8_t>(b[1].toInt()), b[2].toByteArray()));
    }
    processor.close();
    QFile file(processor.fileName());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll().toHex(), expected.toHex());
    QCOMPARE(processor.record()->size(), uint(expected.size()));
    delete processor.record();
}

void MAVLinkLogManagerTest::corruptHeader()
{
    QTemporaryDir dir;
    MAVLinkLogManager manager(nullptr, nullptr);
    MAVLinkLogProcessor processor;
    QVERIFY(processor.create(&manager, dir.path(), 1));
    QVERIFY(!processor.processStreamData(1, 0, QByteArray(10, 'x')));
    delete processor.record();
}

void MAVLinkLogManagerTest::streamFromVehicle()
{
    LogStation station{LogStation::NoAutoUpload};
    auto& [f, logs, manager] = station;
    FakeVehicle fake(1, 1);
    // The manager follows the vehicle as it becomes the active one.
    QVERIFY(f.connectVehicle(fake, QStringLiteral("log")));
    fake.startHeartbeats(200);
    Vehicle* vehicle = f.waitForVehicle(1);
    QVERIFY(vehicle);
    WAIT_UNTIL(manager.canStartLog(), 5000);
    QVERIFY(manager.canStartLog());

    manager.startLogging();
    QVERIFY(manager.logRunning());
    WAIT_UNTIL(fake.commandCount(MAV_CMD_LOGGING_START) == 1, 5000);
    QCOMPARE(fake.lastCommand(MAV_CMD_LOGGING_START).targetComponent, uint8_t(Vehicle::kMavlinkLogComponentId));

    const QByteArray a = message('A', "streamed");
    const QByteArray data = header() + a;
    mavlink_logging_data_acked_t block;
    memset(&block, 0, sizeof(block));
    block.sequence = 3;
    block.length = static_cast<uint8_t>(data.size());
    block.first_message_offset = 16;
    memcpy(block.data, data.constData(), static_cast<size_t>(data.size()));
    mavlink_message_t m;
    mavlink_msg_logging_data_acked_encode_chan(1, Vehicle::kMavlinkLogComponentId, MAVLINK_COMM_0, &m, &block);
    fake.finalize(m);
    fake.sendMessage(m);
    WAIT_UNTIL(fake.messageCount(MAVLINK_MSG_ID_LOGGING_ACK) == 1, 5000);
    QCOMPARE(fake.messageCount(MAVLINK_MSG_ID_LOGGING_ACK), 1);
    for (const mavlink_message_t& received : fake.receivedMessages()) {
        if (received.msgid == MAVLINK_MSG_ID_LOGGING_ACK) {
            mavlink_logging_ack_t ack;
            mavlink_msg_logging_ack_decode(&received, &ack);
            QCOMPARE(ack.sequence, uint16_t(3));
            QCOMPARE(ack.target_component, uint8_t(Vehicle::kMavlinkLogComponentId));
        }
    }
    auto* entry = manager.logFiles()->value<MAVLinkLogFiles*>(0);
    WAIT_UNTIL(entry->size() == uint(data.size()), 5000);
    QVERIFY(entry->writing());
    // The log being written is neither deleted nor sent: the stream still writes into it.
    entry->setSelected(true);
    manager.deleteLog();
    QCOMPARE(manager.logFiles()->count(), 1);
    QCOMPARE(manager.logFiles()->value<MAVLinkLogFiles*>(0), entry);
    QVERIFY(!entry->selected());
    QVERIFY(QFile::exists(entry->filePath()));

    QSignalSpy closed(&manager, &MAVLinkLogManager::logFileClosed);
    manager.stopLogging();
    QVERIFY(!manager.logRunning());
    QVERIFY(!entry->writing());
    QCOMPARE(closed.count(), 1);
    WAIT_UNTIL(fake.commandCount(MAV_CMD_LOGGING_STOP) == 1, 5000);
    QFile file(closed.at(0).at(0).toString());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), data);

    // A second manager lists the file, with its name without the extension.
    MAVLinkLogManager again(nullptr, nullptr);
    again.setServices(logs.path(), false, nullptr, nullptr);
    QCOMPARE(again.logFiles()->count(), 1);
    QCOMPARE(again.logFiles()->value<MAVLinkLogFiles*>(0)->name(), QFileInfo(file.fileName()).completeBaseName());
}

void MAVLinkLogManagerTest::refusedStart()
{
    LogStation station;
    auto& [f, logs, manager] = station;
    FakeVehicle fake(1, 1);
    FakeVehicle::CommandRule denied;
    denied.result = MAV_RESULT_DENIED;
    denied.ackComponentId = Vehicle::kMavlinkLogComponentId;     // the logger answers for itself
    fake.setCommandRule(MAV_CMD_LOGGING_START, denied);
    // The manager follows the vehicle as it becomes the active one.
    QVERIFY(f.connectVehicle(fake, QStringLiteral("log")));
    fake.startHeartbeats(200);
    Vehicle* vehicle = f.waitForVehicle(1);
    QVERIFY(vehicle);
    WAIT_UNTIL(manager.canStartLog(), 5000);
    manager.startLogging();
    QCOMPARE(manager.logFiles()->count(), 1);
    WAIT_UNTIL(!manager.canStartLog(), 5000);
    QVERIFY(!manager.canStartLog());
    QVERIFY(!manager.logRunning());
    QCOMPARE(manager.logFiles()->count(), 0);
    QCOMPARE(QDir(logs.path()).entryList(QDir::Files).count(), 0);
}

void MAVLinkLogManagerTest::upload_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("success");
    QTest::newRow("200") << 200 << true;
    QTest::newRow("201") << 201 << true;
    QTest::newRow("500") << 500 << false;
    // Status 0: a 200 whose answer never ends; it is cut, and the upload is not taken as done.
    QTest::newRow("200, endless answer") << 0 << false;
}

void MAVLinkLogManagerTest::upload()
{
    QFETCH(int, status);
    QFETCH(bool, success);

    LoopbackHttpServer http([status](const LoopbackHttpServer::Request&) {
        LoopbackHttpServer::Response response;
        response.status = status;
        response.body = "{}";
        if (status == 0) {
            response.raw = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n";
            response.streamChunk = QByteArray(64 * 1024, 'x');
            response.streamMaxBytes = 1024LL * 1024 * 1024;
        }
        return response;
    });
    QTemporaryDir logs;
    const QString logFile = logs.filePath(QStringLiteral("001-2024-05-01-14-03-09-250.ulg"));
    QFile file(logFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(header() + message('A', "flight"));
    file.close();

    MAVLinkLogManager manager(nullptr, nullptr);
    manager.setServices(logs.path(), false, nullptr, nullptr);
    manager.setEmailAddress(QStringLiteral("pilot@example.invalid"));
    manager.setFeedback(QString());
    manager.setUploadURL(http.url(QStringLiteral("/upload")));
    manager.setDeleteAfterUpload(false);
    QCOMPARE(manager.logFiles()->count(), 1);
    auto* entry = manager.logFiles()->value<MAVLinkLogFiles*>(0);
    entry->setSelected(true);
    QSignalSpy succeeded(&manager, &MAVLinkLogManager::succeed);
    QSignalSpy failed(&manager, &MAVLinkLogManager::failed);
    manager.uploadLog();
    QVERIFY(manager.uploading());
    WAIT_UNTIL(succeeded.count() + failed.count() == 1, 10000);
    QCOMPARE(succeeded.count(), success ? 1 : 0);
    QCOMPARE(failed.count(), success ? 0 : 1);
    QVERIFY(!manager.uploading());
    QCOMPARE(entry->uploaded(), success);
    QCOMPARE(QFile::exists(logs.filePath(QStringLiteral("001-2024-05-01-14-03-09-250.uploaded"))), success);

    // The form's parts in order, then the file.
    QCOMPARE(http.requests.count(), 1);
    const QByteArray body = http.requests.at(0).body;
    int at = 0;
    for (const char* part : { "name=\"email\"", "name=\"description\"", "name=\"source\"", "name=\"version\"", "name=\"type\"",
                              "name=\"windSpeed\"", "name=\"rating\"", "name=\"public\"", "name=\"feedback\"", "name=\"videoUrl\"",
                              "name=\"filearg\"; filename=\"001-2024-05-01-14-03-09-250.ulg\"" }) {
        const int next = body.indexOf(part, at);
        QVERIFY2(next > at, part);
        at = next;
    }
    QVERIFY(body.contains("None Given"));
    QVERIFY(body.contains("flight"));
    QCOMPARE(http.requests.at(0).headers.value("authorization"), QByteArray("Basic ") + QByteArray("flyer:s3cret").toBase64());
}

// Addresses the upload is never sent to: plain HTTP off this machine (the credential
// would travel in the clear), and a redirect to another origin.
void MAVLinkLogManagerTest::uploadRefusals_data()
{
    QTest::addColumn<bool>("redirect");
    QTest::newRow("plain http to another host") << false;
    QTest::newRow("redirect to another origin") << true;
}

void MAVLinkLogManagerTest::uploadRefusals()
{
    QFETCH(bool, redirect);

    LoopbackHttpServer elsewhere([](const LoopbackHttpServer::Request&) { return LoopbackHttpServer::Response(); });
    LoopbackHttpServer service([&elsewhere](const LoopbackHttpServer::Request&) {
        LoopbackHttpServer::Response response;
        response.status = 307;
        response.headers.append({ QByteArray("Location"), elsewhere.url(QStringLiteral("/upload")).toUtf8() });
        return response;
    });
    QTemporaryDir logs;
    QVERIFY(!writeLog(logs, QStringLiteral("001-2024-05-01-14-03-09-250.ulg")).isEmpty());
    MAVLinkLogManager manager(nullptr, nullptr);
    manager.setServices(logs.path(), false, nullptr, nullptr);
    manager.setEmailAddress(QStringLiteral("pilot@example.invalid"));
    // The test runs in a network namespace of its own: nothing leaves the machine.
    manager.setUploadURL(redirect ? service.url(QStringLiteral("/upload")) : QStringLiteral("http://192.0.2.7/upload"));
    auto* entry = manager.logFiles()->value<MAVLinkLogFiles*>(0);
    entry->setSelected(true);
    QSignalSpy failed(&manager, &MAVLinkLogManager::failed);
    manager.uploadLog();
    WAIT_UNTIL(failed.count() == 1, 10000);
    QCOMPARE(failed.count(), 1);
    QVERIFY(!manager.uploading());
    QVERIFY(!entry->uploading());
    QVERIFY(!entry->uploaded());
    QVERIFY(!entry->selected());
    QCOMPARE(service.requests.count(), redirect ? 1 : 0);
    QTest::qWait(200);
    QCOMPARE(elsewhere.requests.count(), 0);
}

// Selected entries go one after the other in list order; one already uploaded is
// skipped; with delete after upload the file, its marker and its entry go.
void MAVLinkLogManagerTest::queueAndDelete()
{
    QList<QByteArray> order;
    LoopbackHttpServer http([&order](const LoopbackHttpServer::Request& request) {
        const int at = request.body.indexOf("filename=\"");
        order << request.body.mid(at + 10, 31);
        LoopbackHttpServer::Response response;
        response.delayMs = 100;
        return response;
    });
    QTemporaryDir logs;
    for (const char* name : { "002-2024-05-01-10-00-00-000.ulg", "001-2024-05-01-10-00-00-000.ulg", "003-2024-05-01-10-00-00-000.ulg",
                              "004-2024-05-01-10-00-00-000.ulg" }) {
        QVERIFY(!writeLog(logs, QString::fromLatin1(name)).isEmpty());
    }
    QFile marker(logs.filePath(QStringLiteral("003-2024-05-01-10-00-00-000.uploaded")));
    QVERIFY(marker.open(QIODevice::WriteOnly));
    marker.close();

    MAVLinkLogManager manager(nullptr, nullptr);
    manager.setServices(logs.path(), false, nullptr, nullptr);
    manager.setEmailAddress(QStringLiteral("pilot@example.invalid"));
    manager.setUploadURL(http.url(QStringLiteral("/upload")));
    manager.setDeleteAfterUpload(true);
    QCOMPARE(manager.logFiles()->count(), 4);
    QCOMPARE(manager.logFiles()->value<MAVLinkLogFiles*>(0)->name(), QStringLiteral("001-2024-05-01-10-00-00-000"));
    QVERIFY(manager.logFiles()->value<MAVLinkLogFiles*>(2)->uploaded());
    for (int i = 0; i < 3; i++) {
        manager.logFiles()->value<MAVLinkLogFiles*>(i)->setSelected(true);
    }
    QSignalSpy succeeded(&manager, &MAVLinkLogManager::succeed);
    manager.uploadLog();
    WAIT_UNTIL(!manager.uploading(), 10000);
    QCOMPARE(succeeded.count(), 2);
    QCOMPARE(order, QList<QByteArray>({ "001-2024-05-01-10-00-00-000.ulg", "002-2024-05-01-10-00-00-000.ulg" }));
    // The two uploaded ones are gone; the one uploaded before stays with its marker.
    QCOMPARE(manager.logFiles()->count(), 2);
    QCOMPARE(manager.logFiles()->value<MAVLinkLogFiles*>(0)->name(), QStringLiteral("003-2024-05-01-10-00-00-000"));
    QVERIFY(!manager.logFiles()->value<MAVLinkLogFiles*>(0)->selected());
    QCOMPARE(QDir(logs.path()).entryList(QDir::Files),
             QStringList({ "003-2024-05-01-10-00-00-000.ulg", "003-2024-05-01-10-00-00-000.uploaded", "004-2024-05-01-10-00-00-000.ulg" }));

    // Deleting the selected entries removes their files and markers.
    manager.logFiles()->value<MAVLinkLogFiles*>(0)->setSelected(true);
    manager.deleteLog();
    QCOMPARE(manager.logFiles()->count(), 1);
    QCOMPARE(QDir(logs.path()).entryList(QDir::Files), QStringList({ "004-2024-05-01-10-00-00-000.ulg" }));
}

// Files found at set-up: names up to the first dot, sizes, the upload markers, and
// nothing but plain ULog files.
void MAVLinkLogManagerTest::existingFilesListed()
{
    QTemporaryDir logs;
    QVERIFY(!writeLog(logs, QStringLiteral("003-2023-12-31-23-59-59-999.ulg")).isEmpty());
    QVERIFY(!writeLog(logs, QStringLiteral("005-2024-01-01-00-00-00-000.copy.ulg")).isEmpty());
    QVERIFY(!writeLog(logs, QStringLiteral("notes.txt")).isEmpty());
    QVERIFY(QDir(logs.path()).mkdir(QStringLiteral("folder.ulg")));
    QFile marker(logs.filePath(QStringLiteral("003-2023-12-31-23-59-59-999.uploaded")));
    QVERIFY(marker.open(QIODevice::WriteOnly));
    marker.close();

    MAVLinkLogManager manager(nullptr, nullptr);
    manager.setServices(logs.path(), false, nullptr, nullptr);
    QCOMPARE(manager.logFiles()->count(), 2);
    auto* first = manager.logFiles()->value<MAVLinkLogFiles*>(0);
    auto* second = manager.logFiles()->value<MAVLinkLogFiles*>(1);
    QCOMPARE(first->name(), QStringLiteral("003-2023-12-31-23-59-59-999"));
    QVERIFY(first->uploaded());
    QCOMPARE(first->size(), uint(header().size() + message('A', "flight").size()));
    QCOMPARE(second->name(), QStringLiteral("005-2024-01-01-00-00-00-000"));
    QVERIFY(!second->uploaded());
    // The dotted name is deleted by its whole path.
    second->setSelected(true);
    manager.deleteLog();
    QVERIFY(!QFile::exists(logs.filePath(QStringLiteral("005-2024-01-01-00-00-00-000.copy.ulg"))));

    // A log folder that cannot be made: no list, and logging stays off.
    QFile blocker(logs.filePath(QStringLiteral("blocker")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    MAVLinkLogManager blocked(nullptr, nullptr);
    blocked.setServices(logs.filePath(QStringLiteral("blocker/Logs")), false, nullptr, nullptr);
    QCOMPARE(blocked.logFiles()->count(), 0);
}

// The upload marker is the log's own name with ".uploaded" for ".ulg", in the log's folder,
// also where a folder of the path has ".ulg" in its name.
void MAVLinkLogManagerTest::markerBesideTheLogInADottedFolder()
{
    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkpath(QStringLiteral("flights.ulg/Logs")));
    const QDir logs(root.filePath(QStringLiteral("flights.ulg/Logs")));
    QFile log(logs.filePath(QStringLiteral("003-2023-12-31-23-59-59-999.ulg")));
    QVERIFY(log.open(QIODevice::WriteOnly));
    log.write(header() + message('A', "flight"));
    log.close();
    QFile marker(logs.filePath(QStringLiteral("003-2023-12-31-23-59-59-999.uploaded")));
    QVERIFY(marker.open(QIODevice::WriteOnly));
    marker.close();

    MAVLinkLogManager manager(nullptr, nullptr);
    manager.setServices(logs.path(), false, nullptr, nullptr);
    QCOMPARE(manager.logFiles()->count(), 1);
    auto* entry = manager.logFiles()->value<MAVLinkLogFiles*>(0);
    QVERIFY(entry->uploaded());
    // Deleting the log takes its marker with it.
    entry->setSelected(true);
    manager.deleteLog();
    QCOMPARE(manager.logFiles()->count(), 0);
    QVERIFY(!QFile::exists(logs.filePath(QStringLiteral("003-2023-12-31-23-59-59-999.ulg"))));
    QVERIFY(!QFile::exists(marker.fileName()));
}

// With automatic start on, arming starts a log and disarming stops it and hands the
// file over; with it off, arming does nothing.
void MAVLinkLogManagerTest::armingStartsAndStops()
{
    LogStation station{LogStation::NoAutoUpload | LogStation::NoAutoStart};
    auto& [f, logs, manager] = station;
    FakeVehicle fake(1, 1);
    // The manager follows the vehicle as it becomes the active one.
    QVERIFY(f.connectVehicle(fake, QStringLiteral("log")));
    fake.startHeartbeats(200);
    Vehicle* vehicle = f.waitForVehicle(1);
    QVERIFY(vehicle);
    WAIT_UNTIL(manager.canStartLog(), 5000);
    QVERIFY(manager.canStartLog());

    sendArmed(fake, true);
    WAIT_UNTIL(vehicle->armed(), 5000);
    QVERIFY(vehicle->armed());
    QVERIFY(!manager.logRunning());
    sendArmed(fake, false);
    WAIT_UNTIL(!vehicle->armed(), 5000);

    manager.setEnableAutoStart(true);
    QSignalSpy closed(&manager, &MAVLinkLogManager::logFileClosed);
    sendArmed(fake, true);
    WAIT_UNTIL(manager.logRunning(), 5000);
    QVERIFY(manager.logRunning());
    WAIT_UNTIL(fake.commandCount(MAV_CMD_LOGGING_START) == 1, 5000);
    QCOMPARE(fake.commandCount(MAV_CMD_LOGGING_START), 1);
    sendArmed(fake, false);
    WAIT_UNTIL(!manager.logRunning(), 5000);
    QVERIFY(!manager.logRunning());
    QCOMPARE(closed.count(), 1);
    WAIT_UNTIL(fake.commandCount(MAV_CMD_LOGGING_STOP) >= 1, 5000);
    QVERIFY(fake.commandCount(MAV_CMD_LOGGING_STOP) >= 1);
    // The closed log stays listed, no longer being written.
    QCOMPARE(manager.logFiles()->count(), 1);
    QVERIFY(!manager.logFiles()->value<MAVLinkLogFiles*>(0)->writing());
}

void MAVLinkLogManagerTest::otherAutopilotNotFollowed()
{
    LogStation station;
    auto& [f, logs, manager] = station;
    FakeVehicle fake(1, 1);
    fake.setVehicleType(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_GENERIC);
    // The manager follows the vehicle as it becomes the active one.
    QVERIFY(f.connectVehicle(fake, QStringLiteral("log")));
    fake.startHeartbeats(200);
    Vehicle* vehicle = f.waitForVehicle(1);
    QVERIFY(vehicle);
    WAIT_UNTIL(f.manager.activeVehicle() == vehicle, 5000);
    QTest::qWait(100);
    QVERIFY(!manager.canStartLog());
    manager.startLogging();
    QVERIFY(!manager.logRunning());
    QCOMPARE(manager.logFiles()->count(), 0);
    QTest::qWait(300);
    QCOMPARE(fake.commandCount(MAV_CMD_LOGGING_START), 0);
}

// Command results of every vehicle reach every vehicle's signal: another vehicle's refused
// start leaves the followed vehicle's log running; its own refusal ends it.
void MAVLinkLogManagerTest::otherVehiclesAnswersLeaveTheLog()
{
    LogStation station{LogStation::NoAutoUpload};
    auto& [f, logs, manager] = station;
    FakeVehicle followed(1, 1);
    FakeVehicle other(2, 1);
    FakeVehicle::CommandRule accepted;
    accepted.ackComponentId = Vehicle::kMavlinkLogComponentId;
    FakeVehicle::CommandRule denied = accepted;
    denied.result = MAV_RESULT_DENIED;
    followed.setCommandRule(MAV_CMD_LOGGING_START, accepted);
    other.setCommandRule(MAV_CMD_LOGGING_START, denied);
    QVERIFY(f.connectVehicle(followed, QStringLiteral("followed")));
    followed.startHeartbeats(200);
    Vehicle* vehicle = f.waitForVehicle(1);
    QVERIFY(vehicle);
    WAIT_UNTIL(manager.canStartLog(), 5000);
    QVERIFY(f.connectVehicle(other, QStringLiteral("other")));
    other.startHeartbeats(200);
    Vehicle* second = f.waitForVehicle(2);
    QVERIFY(second);
    QCOMPARE(f.manager.activeVehicle(), vehicle);

    QSignalSpy results(&f.protocol, &MAVLinkProtocol::mavCommandResult);
    auto answered = [&results](int vehicleId, MAV_RESULT result) {
        return std::any_of(results.begin(), results.end(), [vehicleId, result](const QList<QVariant>& r) {
            return r[0].toInt() == vehicleId && r[2].value<MAV_CMD>() == MAV_CMD_LOGGING_START && r[3].value<MAV_RESULT>() == result;
        });
    };
    manager.startLogging();
    QTRY_VERIFY_WITH_TIMEOUT(answered(1, MAV_RESULT_ACCEPTED), 5000);
    QVERIFY(manager.logRunning());
    QCOMPARE(manager.logFiles()->count(), 1);
    const QString path = manager.logFiles()->value<MAVLinkLogFiles*>(0)->filePath();

    second->startMavlinkLog();
    QTRY_VERIFY_WITH_TIMEOUT(answered(2, MAV_RESULT_DENIED), 5000);
    QVERIFY(manager.logRunning());
    QVERIFY(manager.canStartLog());
    QCOMPARE(manager.logFiles()->count(), 1);
    QVERIFY(QFile::exists(path));

    // The followed vehicle's own refusal counts.
    followed.setCommandRule(MAV_CMD_LOGGING_START, denied);
    manager.stopLogging();
    manager.startLogging();
    QTRY_VERIFY_WITH_TIMEOUT(!manager.canStartLog(), 5000);
    QVERIFY(!manager.logRunning());
}

// A start while a log runs first closes the running log and hands it over, as a stop
// does: it is no longer marked as being written, and its bytes stay.
void MAVLinkLogManagerTest::restartHandsTheRunningLogOver()
{
    LogStation station{LogStation::NoAutoUpload};
    auto& [f, logs, manager] = station;
    FakeVehicle fake(1, 1);
    FakeVehicle::CommandRule accepted;
    accepted.ackComponentId = Vehicle::kMavlinkLogComponentId;     // the logger answers for itself
    fake.setCommandRule(MAV_CMD_LOGGING_START, accepted);
    QVERIFY(f.connectVehicle(fake, QStringLiteral("log")));
    fake.startHeartbeats(200);
    QVERIFY(f.waitForVehicle(1));
    WAIT_UNTIL(manager.canStartLog(), 5000);

    QSignalSpy results(&f.protocol, &MAVLinkProtocol::mavCommandResult);
    manager.startLogging();
    QVERIFY(manager.logRunning());
    QTRY_COMPARE_WITH_TIMEOUT(results.count(), 1, 5000);
    MAVLinkLogFiles* first = manager.logFiles()->value<MAVLinkLogFiles*>(0);
    const QByteArray data = header() + message('A', "first log");
    sendBlock(fake, 1, 16, data);
    QTRY_COMPARE_WITH_TIMEOUT(first->size(), uint(data.size()), 5000);
    const QString firstPath = first->filePath();
    // Log names carry the time in milliseconds: the next one is a new file.
    const qint64 started = QDateTime::fromString(first->name().mid(4), QStringLiteral("yyyy-MM-dd-hh-mm-ss-zzz")).toMSecsSinceEpoch();
    QTRY_VERIFY(QDateTime::currentMSecsSinceEpoch() > started);

    QSignalSpy closed(&manager, &MAVLinkLogManager::logFileClosed);
    manager.startLogging();
    QVERIFY(manager.logRunning());
    QCOMPARE(closed.count(), 1);
    QCOMPARE(closed.at(0).at(0).toString(), firstPath);
    QVERIFY(!first->writing());
    QCOMPARE(manager.logFiles()->count(), 2);
    MAVLinkLogFiles* second = manager.logFiles()->value<MAVLinkLogFiles*>(1);
    QVERIFY(second != first);
    QVERIFY(second->writing());
    QCOMPARE(readFile(firstPath), data);
    WAIT_UNTIL(fake.commandCount(MAV_CMD_LOGGING_START) == 2, 5000);
    QCOMPARE(fake.commandCount(MAV_CMD_LOGGING_START), 2);
}

// A stream whose first block cannot start a log (shorter than the file header): the log
// ends, the stop goes to the vehicle, and the file stays listed as closed and handed over.
void MAVLinkLogManagerTest::writeFailureEndsTheWriting()
{
    LogStation station{LogStation::NoAutoUpload};
    auto& [f, logs, manager] = station;
    FakeVehicle fake(1, 1);
    QVERIFY(f.connectVehicle(fake, QStringLiteral("log")));
    fake.startHeartbeats(200);
    QVERIFY(f.waitForVehicle(1));
    WAIT_UNTIL(manager.canStartLog(), 5000);

    manager.startLogging();
    MAVLinkLogFiles* entry = manager.logFiles()->value<MAVLinkLogFiles*>(0);
    QVERIFY(entry->writing());
    QSignalSpy closed(&manager, &MAVLinkLogManager::logFileClosed);
    sendBlock(fake, 1, 0, QByteArray(10, 'x'));
    QTRY_VERIFY_WITH_TIMEOUT(!manager.logRunning(), 5000);
    QVERIFY(!entry->writing());
    QCOMPARE(closed.count(), 1);
    QCOMPARE(closed.at(0).at(0).toString(), entry->filePath());
    QCOMPARE(manager.logFiles()->count(), 1);
    QVERIFY(QFile::exists(entry->filePath()));
    WAIT_UNTIL(fake.commandCount(MAV_CMD_LOGGING_STOP) == 1, 5000);
    QCOMPARE(fake.commandCount(MAV_CMD_LOGGING_STOP), 1);

    // The closed log can be deleted like any other.
    entry->setSelected(true);
    const QString path = entry->filePath();
    manager.deleteLog();
    QCOMPARE(manager.logFiles()->count(), 0);
    QVERIFY(!QFile::exists(path));
}

QTEST_GUILESS_MAIN(MAVLinkLogManagerTest)
#include "tst_MAVLinkLogManager.moc"
