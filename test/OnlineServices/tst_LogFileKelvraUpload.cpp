/*
 * Drives the log uploader from handover to the cloud's confirmation and checks both ends: the
 * requests that the fake cloud recorded and the JSON store on disk. One fake server lives for the
 * whole run, because the process keeps the cloud address of its first upload; init() gives each
 * test a fresh folder, an empty request list, the default answer and a signed-in, online session.
 * A test builds an identity manager first and then an uploader on top of it, so the uploader is
 * destroyed first. Offline handovers show what is stored, while online ones are followed through
 * uploadSucceeded, activeUploads() and the store that remains.
 */
#include "LogFileKelvraUpload.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtTest>

#include "LogUploadCloud.h"
#include "LoopbackHttpServer.h"
#include "MAVLinkLogManager.h"
#include "VehicleInfoManager.h"

// The cloud log uploader against a loopback fake of the cloud's upload service,
// with the real vehicle identity manager reading its cached identity.
using logupload::created;
using logupload::multipartParts;
using logupload::Part;

namespace {

// How a closed flight log and a change of the active vehicle meet.
enum HandOverOrder { NoChange, ClosedThenCleared, ClearedThenClosed, ClosedAfterTheChange };

// A store that can't be opened gives one string element rather than an empty array. So comparing
// the result with QJsonArray() also proves that the store file exists, and a size of 0 never
// stands for a missing file.
QJsonArray readStore(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QJsonArray{ QStringLiteral("unreadable") };
    }
    return QJsonDocument::fromJson(file.readAll()).array();
}

} // namespace

// Uploaders are locals of the tests, never members: they hold a pointer to _session, which
// outlives them, and they are gone before cleanup() removes the folder they write to.
class LogFileKelvraUploadTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void handOverNeedsTheVehicleIdentity();
    void uploadsOneFileAsMultipart();
    void cloudReplies_data();
    void cloudReplies();
    void fiveAtATime();
    void waitsForConnectionAndSignIn();
    void restoresTheStore();
    void sameNameInTwoFolders();
    void flightLogsOfTheLogManager_data();
    void flightLogsOfTheLogManager();

private:
    // Creates the parent folders too, so a path such as "one/log.ulg" works in a fresh folder. The
    // QFile is closed when the function returns, so the caller can hand the path on at once with
    // the content on disk.
    QString writeFile(const QString& relativePath, const QByteArray& content)
    {
        const QString path = _dir->filePath(relativePath);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(content);
        return path;
    }
    // A vehicle identity manager that knows the vehicle from its cache.
    std::unique_ptr<VehicleInfoManager> identity(const QJsonObject& cached)
    {
        const QString folder = _dir->filePath(QStringLiteral("identity"));
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/VehicleInfo.json"));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(QJsonDocument(cached).toJson());
        // The JSON has to be on disk before the manager below is built, since the cache is its
        // source for the identity.
        file.close();
        // Building the manager with a null first argument logs this critical message. The
        // expectation must be set before the construction, and Qt Test fails the test if the
        // message doesn't come, so one call here matches exactly one manager.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("failed to initialize")));
        // The folder is captured by value because the manager keeps the function after this helper
        // has returned.
        return std::make_unique<VehicleInfoManager>(nullptr, [folder]() { return folder; });
    }
    std::unique_ptr<LogFileKelvraUpload> uploader(VehicleInfoManager* manager)
    {
        auto result = std::make_unique<LogFileKelvraUpload>(&_session, manager, _dir->filePath(QStringLiteral("Logs")), nullptr);
        // A short retry pause lets a test see the second attempt quickly; the 200 ms wait in
        // cloudReplies() is four of these pauses.
        result->setRetryDelayMs(50);
        return result;
    }
    QString storePath() const { return _dir->filePath(QStringLiteral("Logs/log_file_cache_kelvra.json")); }

    QTemporaryDir _settingsDir;
    std::unique_ptr<QTemporaryDir> _dir;
    std::unique_ptr<LoopbackHttpServer> _cloud;
    // Looked up again for each request, so a test can set it while the server is running. Empty
    // means that the server answers with created().
    LoopbackHttpServer::Handler _reply;
    logupload::SignedInSession _session;
    // The ids here are the ones the tests expect in the store records and in the first two parts
    // of an upload.
    const QJsonObject _vehicle{ { "uuid", "uuid-7" }, { "fcid", "FC-7" }, { "device", "bramtel-s" } };
};

void LogFileKelvraUploadTest::initTestCase()
{
    QVERIFY(_settingsDir.isValid());
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("SkyloomTest"));
    QCoreApplication::setApplicationName(QStringLiteral("LogUploadTest"));
    // The paths must be set before the first QSettings object is made, as existing objects keep
    // their old location. Both formats are redirected, so the test never touches the user's own
    // settings.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, _settingsDir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, _settingsDir.path());
    // The local cloud environment is the loopback fake, fixed for the process at
    // the first upload.
    _cloud = std::make_unique<LoopbackHttpServer>([this](const LoopbackHttpServer::Request& request) {
        return _reply ? _reply(request) : created();
    });
    QVERIFY(_cloud->isListening());
    QSettings settings;
    settings.setValue(QStringLiteral("Kelvra/KelvraEnviroment"), 2);
    settings.setValue(QStringLiteral("Kelvra/LocalApiBaseUrl"), _cloud->url(QString()));
}

void LogFileKelvraUploadTest::init()
{
    _dir = std::make_unique<QTemporaryDir>();
    QVERIFY(_dir->isValid());
    QDir(_dir->path()).mkpath(QStringLiteral("Logs"));
    // The server outlives the single test, so its recorded requests have to be dropped here; the
    // tests compare absolute counts.
    _cloud->requests.clear();
    // Replies set by a test capture that test's locals by reference. Resetting the handler keeps
    // the next test from calling into variables that are gone.
    _reply = nullptr;
    _session.token = QStringLiteral("token-1");
    _session.online = true;
}

void LogFileKelvraUploadTest::cleanup()
{
    _dir.reset();
}

void LogFileKelvraUploadTest::handOverNeedsTheVehicleIdentity()
{
    const QString log = writeFile(QStringLiteral("a.ulg"), "ulog");
    // No identity yet: refused, nothing stored.
    auto none = identity(QJsonObject());
    auto early = uploader(none.get());
    // An empty cached object counts as no identity at all, unlike the next case, where a device
    // name alone makes hasVehicleInfo() true and the handover is still refused for want of uuid
    // and fcid.
    QVERIFY(!early->hasVehicleInfo());
    QVERIFY(!early->handleNewLogFile(log, LogFileKelvraUpload::Flights));
    QVERIFY(!QFile::exists(storePath()));

    // An identity without uuid and fcid: a record that could never go.
    auto partial = identity(QJsonObject{ { "device", "bramtel-s" } });
    auto withoutIds = uploader(partial.get());
    QVERIFY(withoutIds->hasVehicleInfo());
    QVERIFY(!withoutIds->handleNewLogFile(log, LogFileKelvraUpload::Flights));

    // The same file twice under the same identity is one record; another target
    // is a second one. Offline, so both wait in the store.
    _session.online = false;
    auto known = identity(_vehicle);
    auto up = uploader(known.get());
    QVERIFY(up->hasVehicleInfo());
    QVERIFY(up->handleNewLogFile(log, LogFileKelvraUpload::Flights));
    QVERIFY(!up->handleNewLogFile(log, LogFileKelvraUpload::Flights));
    QVERIFY(up->handleNewLogFile(log, LogFileKelvraUpload::Files));
    // Records are appended in the order of the handovers, so index 0 is the flights record and
    // index 1 the files record.
    const QJsonArray store = readStore(storePath());
    QCOMPARE(store.size(), 2);
    // Whole objects are compared, so an additional or missing key in the record fails as well. The
    // order of the keys in the initializer doesn't matter.
    QCOMPARE(store.at(0).toObject(), (QJsonObject{ { "logFile", log }, { "uuid", "uuid-7" }, { "fcid", "FC-7" },
                                                    { "destination", "flights" } }));
    QCOMPARE(store.at(1).toObject().value("destination").toString(), QStringLiteral("files"));
    QVERIFY(_cloud->requests.isEmpty());
}

void LogFileKelvraUploadTest::uploadsOneFileAsMultipart()
{
    // Since 31 is odd, i * 31 taken modulo 256 runs through all 256 byte values in each 256 bytes:
    // 0, 31, 62 and so on, with index 9 giving 279 - 256 = 23. NUL, CR and LF are thus among them,
    // and a body handled as text would not arrive unchanged.
    QByteArray content(300000, '\0');
    for (int i = 0; i < content.size(); ++i) {
        content[i] = char(i * 31);
    }
    const QString log = writeFile(QStringLiteral("flight-1.ulg"), content);
    auto known = identity(_vehicle);
    auto up = uploader(known.get());
    // The spy is connected before the handover, so no success can slip by unseen.
    QSignalSpy succeeded(up.get(), &LogFileKelvraUpload::uploadSucceeded);
    QVERIFY(up->handleNewLogFile(log, LogFileKelvraUpload::Flights));
    QTRY_COMPARE_WITH_TIMEOUT(succeeded.size(), 1, 10000);
    QCOMPARE(succeeded.at(0).at(0).toString(), log);

    QCOMPARE(_cloud->requests.size(), 1);
    const LoopbackHttpServer::Request& request = _cloud->requests.at(0);
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.path, QByteArray("/flights"));
    QCOMPARE(request.headers.value("accept"), QByteArray("application/json"));
    QCOMPARE(request.headers.value("authorization"), QByteArray("Bearer token-1"));
    QVERIFY(request.headers.value("content-type").startsWith("multipart/form-data; boundary="));
    const QList<Part> parts = multipartParts(request);
    // The order of the parts is fixed: uuid, fcid, then the file. The file part carries the bare
    // file name, not the path.
    QCOMPARE(parts.size(), 3);
    QCOMPARE(parts.at(0).disposition, QByteArray("form-data; name=\"uuid\""));
    QCOMPARE(parts.at(0).body, QByteArray("uuid-7"));
    QCOMPARE(parts.at(1).disposition, QByteArray("form-data; name=\"fcid\""));
    QCOMPARE(parts.at(1).body, QByteArray("FC-7"));
    QCOMPARE(parts.at(2).disposition, QByteArray("form-data; name=\"file\"; filename=\"flight-1.ulg\""));
    QVERIFY(parts.at(2).body == content);

    // Confirmed: out of the store, the file itself stays.
    QCOMPARE(readStore(storePath()), QJsonArray());
    QVERIFY(QFile::exists(log));
    QCOMPARE(up->activeUploads(), 0);
}

void LogFileKelvraUploadTest::cloudReplies_data()
{
    // An answer counts as success only with status 201 and an id in its JSON body; the rows vary
    // one of the two at a time or damage the body. The column names must match those that QFETCH
    // asks for.
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("success");

    QTest::newRow("created with id") << 201 << QByteArray("{\"id\": 12}") << true;
    // The server really sends the backslashes here, so the body is no valid JSON as it stands and
    // must still be read as an id of 7.
    QTest::newRow("created, quotes escaped") << 201 << QByteArray("{\\\"id\\\": 7}") << true;
    // The length is given because the constructor would otherwise stop at the first NUL. It is
    // made up of 8 bytes of JSON, the NUL, 7 bytes of "garbage" and the literal's own closing NUL:
    // 8 + 1 + 7 + 1 = 17.
    QTest::newRow("created, NUL after the JSON") << 201 << QByteArray("{\"id\":1}\0garbage", 17) << true;
    QTest::newRow("OK is not created") << 200 << QByteArray("{\"id\": 12}") << false;
    QTest::newRow("created without id") << 201 << QByteArray("{\"name\": 12}") << false;
    QTest::newRow("created, not JSON") << 201 << QByteArray("stored") << false;
    QTest::newRow("server error") << 500 << QByteArray("{\"id\": 12}") << false;
    QTest::newRow("refused") << 403 << QByteArray() << false;
}

void LogFileKelvraUploadTest::cloudReplies()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, success);

    // The first answer is the row's; a retry is answered as created.
    _reply = [&](const LoopbackHttpServer::Request&) {
        // The server has already recorded the current request when it calls the handler, so the
        // size is 1 for the first attempt and 2 for the retry.
        if (_cloud->requests.size() > 1) {
            return created();
        }
        LoopbackHttpServer::Response response;
        response.status = status;
        response.body = body;
        return response;
    };
    const QString log = writeFile(QStringLiteral("side.log"), "side log");
    auto known = identity(_vehicle);
    auto up = uploader(known.get());
    QSignalSpy succeeded(up.get(), &LogFileKelvraUpload::uploadSucceeded);
    QVERIFY(up->handleNewLogFile(log, LogFileKelvraUpload::Files));
    // Waiting for the request first makes the later wait for zero active uploads mean "finished"
    // rather than "not started yet".
    QTRY_COMPARE_WITH_TIMEOUT(_cloud->requests.size(), 1, 10000);
    QCOMPARE(_cloud->requests.at(0).path, QByteArray("/files"));
    QTRY_COMPARE_WITH_TIMEOUT(up->activeUploads(), 0, 10000);
    QCOMPARE(succeeded.size(), success ? 1 : 0);
    // A failed upload leaves its record in the store, so the log would survive a restart; a
    // confirmed one leaves the store empty.
    QCOMPARE(readStore(storePath()).size(), success ? 0 : 1);

    if (success) {
        // With a retry pause of 50 ms, a wrongly repeated upload would have reached the server
        // within these 200 ms.
        QTest::qWait(200);
        QCOMPARE(_cloud->requests.size(), 1);
        return;
    }
    // A failed upload goes again after a pause, in the same run.
    QTRY_COMPARE_WITH_TIMEOUT(succeeded.size(), 1, 10000);
    QCOMPARE(_cloud->requests.size(), 2);
    QCOMPARE(readStore(storePath()), QJsonArray());
}

void LogFileKelvraUploadTest::fiveAtATime()
{
    // Slow answers, so that the first five are all running together.
    int successesAtSixth = -1;
    int successes = 0;
    _reply = [&](const LoopbackHttpServer::Request&) {
        if (_cloud->requests.size() == 6) {
            successesAtSixth = successes;
        }
        return created("{\"id\":1}", 300);
    };
    auto known = identity(_vehicle);
    // Offline while the logs are handed over, so that all seven are queued before the first pass
    // and the split into running and waiting logs is exact.
    _session.online = false;
    auto up = uploader(known.get());
    QSignalSpy succeeded(up.get(), &LogFileKelvraUpload::uploadSucceeded);
    connect(up.get(), &LogFileKelvraUpload::uploadSucceeded, this, [&]() { ++successes; });
    for (int i = 0; i < 7; ++i) {
        QVERIFY(up->handleNewLogFile(writeFile(QStringLiteral("log-%1.ulg").arg(i), "ulog"), LogFileKelvraUpload::Flights));
    }
    QCOMPARE(up->queuedLogs(), 7);
    // setOnline() tells the uploader of the change, whereas the tests assign the online member
    // directly to set a state quietly. The pass runs within this call: right after it, 5 of the 7
    // logs are active and 2 are still queued.
    _session.setOnline(true);
    QCOMPARE(up->activeUploads(), 5);
    QCOMPARE(up->queuedLogs(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(succeeded.size(), 7, 15000);
    QCOMPARE(_cloud->requests.size(), 7);
    // The next pass waited until at most one of the five was still running.
    QVERIFY2(successesAtSixth >= 4, qPrintable(QString::number(successesAtSixth)));
    QCOMPARE(readStore(storePath()), QJsonArray());
}

void LogFileKelvraUploadTest::waitsForConnectionAndSignIn()
{
    _session.online = false;
    _session.token.clear();
    auto known = identity(_vehicle);
    auto up = uploader(known.get());
    QSignalSpy succeeded(up.get(), &LogFileKelvraUpload::uploadSucceeded);
    QVERIFY(up->handleNewLogFile(writeFile(QStringLiteral("a.ulg"), "ulog"), LogFileKelvraUpload::Flights));

    // Online but nobody signed in: the log waits in the store.
    _session.setOnline(true);
    // Going online alone must not start an upload. The wait runs the event loop, so a request sent
    // by mistake would be recorded.
    QTest::qWait(200);
    QVERIFY(_cloud->requests.isEmpty());
    QCOMPARE(readStore(storePath()).size(), 1);

    // The sign-in itself starts the pass, and the token is taken at sending time: the uploader was
    // built while there was none, and the header carries the new one.
    _session.signIn(QStringLiteral("token-2"));
    QTRY_COMPARE_WITH_TIMEOUT(succeeded.size(), 1, 10000);
    QCOMPARE(_cloud->requests.at(0).headers.value("authorization"), QByteArray("Bearer token-2"));
}

void LogFileKelvraUploadTest::restoresTheStore()
{
    const QString upper = writeFile(QStringLiteral("FLIGHT.ULG"), "ulog");
    const QString text = writeFile(QStringLiteral("station.txt"), "side");
    const QString gone = _dir->filePath(QStringLiteral("gone.ulg"));
    const QString noIds = writeFile(QStringLiteral("noids.ulg"), "ulog");
    // Four records that part ways: an upper-case flight log and a text file, both without a
    // destination, a record whose file doesn't exist, and a record without ids. Two of them go up,
    // one is dropped and one is kept.
    QJsonArray store{
        QJsonObject{ { "logFile", upper }, { "uuid", "u" }, { "fcid", "f" } },
        QJsonObject{ { "logFile", text }, { "uuid", "u" }, { "fcid", "f" } },
        QJsonObject{ { "logFile", gone }, { "uuid", "u" }, { "fcid", "f" }, { "destination", "flights" } },
        QJsonObject{ { "logFile", noIds }, { "destination", "flights" } },
    };
    QFile file(storePath());
    // The store must be complete on disk before the uploader is built, as the constructor loads
    // it.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(store).toJson());
    file.close();

    // The current vehicle is unknown on purpose: restored records carry their own uuid and fcid
    // and go up without a present identity.
    auto none = identity(QJsonObject());
    auto up = uploader(none.get());
    // All four count at first, the one with the vanished file too; files are checked when a pass
    // runs, not at loading.
    QCOMPARE(up->pendingLogs(), 4);
    // Nothing goes at construction.
    QTest::qWait(100);
    QVERIFY(_cloud->requests.isEmpty());

    QSignalSpy succeeded(up.get(), &LogFileKelvraUpload::uploadSucceeded);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Removed 1 non-existent files from local store")));
    // Called directly as the trigger of a pass. The message expected above also pins the number of
    // dropped records to one.
    up->_onKelvraSettingsChanged();
    QTRY_COMPARE_WITH_TIMEOUT(succeeded.size(), 2, 10000);
    QStringList paths;
    for (const LoopbackHttpServer::Request& request : _cloud->requests) {
        paths << QString::fromLatin1(request.path);
    }
    // Both uploads run side by side, so their order of arrival is open; sorting makes the
    // comparison independent of it.
    paths.sort();
    // Without a destination, a path ending in "ulg" in any case is a flight log.
    QCOMPARE(paths, QStringList({ "/files", "/flights" }));
    // The record without ids stays; the vanished file is dropped.
    const QJsonArray left = readStore(storePath());
    QCOMPARE(left.size(), 1);
    QCOMPARE(left.at(0).toObject().value("logFile").toString(), noIds);
}

void LogFileKelvraUploadTest::sameNameInTwoFolders()
{
    // The delayed answer keeps the first upload running while the second is handed over and
    // counted.
    _reply = [](const LoopbackHttpServer::Request&) { return created("{\"id\":1}", 200); };
    auto known = identity(_vehicle);
    auto up = uploader(known.get());
    QSignalSpy succeeded(up.get(), &LogFileKelvraUpload::uploadSucceeded);
    const QString first = writeFile(QStringLiteral("one/log.ulg"), "first");
    const QString second = writeFile(QStringLiteral("two/log.ulg"), "second");
    QVERIFY(up->handleNewLogFile(first, LogFileKelvraUpload::Flights));
    QVERIFY(up->handleNewLogFile(second, LogFileKelvraUpload::Flights));
    // Both go at once: uploads are told apart by their whole path.
    QCOMPARE(up->activeUploads(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(succeeded.size(), 2, 10000);
    QByteArrayList bodies;
    for (const LoopbackHttpServer::Request& request : _cloud->requests) {
        // value(2) gives an empty part when the form is too short, so a malformed request fails
        // the comparison instead of stopping the test program.
        bodies << multipartParts(request).value(2).body;
    }
    std::sort(bodies.begin(), bodies.end());
    QCOMPARE(bodies, QByteArrayList({ "first", "second" }));
}

void LogFileKelvraUploadTest::flightLogsOfTheLogManager_data()
{
    // When the active vehicle changes, the identity manager clears the identity and
    // the log manager closes the last vehicle's log, in either order.
    QTest::addColumn<int>("order");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("same vehicle") << int(NoChange) << true;
    QTest::newRow("closed, then the identity cleared") << int(ClosedThenCleared) << true;
    QTest::newRow("identity cleared, then closed") << int(ClearedThenClosed) << true;
    QTest::newRow("closed once the change went round") << int(ClosedAfterTheChange) << false;
}

void LogFileKelvraUploadTest::flightLogsOfTheLogManager()
{
    QFETCH(int, order);
    QFETCH(bool, accepted);

    // The explicit length of 7 covers "ULog" and the three bytes after it.
    const QString log = writeFile(QStringLiteral("Logs/001-2026-12-29-10-00-00-000.ulg"), QByteArray("ULog\x01\x12\x35", 7) + "streamed");
    auto known = identity(_vehicle);
    auto up = uploader(known.get());
    MAVLinkLogManager logManager(nullptr, nullptr);
    // From here on the log manager's logFileClosed signal is the handover; the test emits it
    // instead of calling handleNewLogFile().
    up->takeFlightLogsFrom(&logManager);
    QSignalSpy succeeded(up.get(), &LogFileKelvraUpload::uploadSucceeded);

    // A default-made identity, without uuid and fcid, is what the signal carries when the vehicle
    // has changed and its successor isn't known yet.
    const VehicleInfo nextVehicle;
    switch (order) {
    case NoChange:
        emit logManager.logFileClosed(log);
        break;
    case ClosedThenCleared:
        emit logManager.logFileClosed(log);
        emit known->currentVehicleChanged(nextVehicle);
        break;
    case ClearedThenClosed:
        // The log closed next still belongs to the last vehicle. No event loop turn lies between
        // the two signals, so the uploader must still accept it under the old ids, uuid-7 and
        // FC-7.
        emit known->currentVehicleChanged(nextVehicle);
        emit logManager.logFileClosed(log);
        break;
    default:
        emit known->currentVehicleChanged(nextVehicle);
        // One turn of the event loop ends the time in which the old identity may still be used. A
        // log closed after it can't be assigned to the last vehicle and is refused.
        QCoreApplication::processEvents();
        emit logManager.logFileClosed(log);
        break;
    }
    if (!accepted) {
        // A refused log leaves no trace: no pending record, no store file and no request.
        QCOMPARE(up->pendingLogs(), 0);
        QVERIFY(!QFile::exists(storePath()));
        QTest::qWait(100);
        QVERIFY(_cloud->requests.isEmpty());
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(succeeded.size(), 1, 10000);
    QCOMPARE(succeeded.at(0).at(0).toString(), log);
    QCOMPARE(_cloud->requests.size(), 1);
    const LoopbackHttpServer::Request& request = _cloud->requests.at(0);
    QCOMPARE(request.path, QByteArray("/flights"));
    const QList<Part> parts = multipartParts(request);
    QCOMPARE(parts.size(), 3);
    QCOMPARE(parts.at(0).body, QByteArray("uuid-7"));
    QCOMPARE(parts.at(1).body, QByteArray("FC-7"));
    QCOMPARE(parts.at(2).body, QByteArray("ULog\x01\x12\x35", 7) + "streamed");

    // A later log of the next vehicle waits for that vehicle's identity.
    if (order != NoChange) {
        const QString next = writeFile(QStringLiteral("Logs/002-2026-12-29-10-05-00-000.ulg"), "next");
        emit logManager.logFileClosed(next);
        QCOMPARE(up->pendingLogs(), 0);
    }
}

QTEST_MAIN(LogFileKelvraUploadTest)
#include "tst_LogFileKelvraUpload.moc"
