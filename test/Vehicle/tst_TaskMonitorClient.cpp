/*
 * Runs the client's polling against scripted answers and checks what comes out: signals,
 * properties and the vehicle's list of progress entries. The fake server's handler reads the reply
 * fields of the test object at each request, so a test steers the exchange by changing a field and
 * waiting for a later poll to show the effect. init() builds a fresh server and an active vehicle
 * for each run, and the tests mostly start their own client on that vehicle's manager through
 * makeClient(). Client and server both depend on the event loop, so results appear only while a
 * test waits in QTRY_* or qWait().
 */
#include "TaskMonitorClient.h"
#include "Utility/ProgressStatusMetadata.h"
#include "VehicleTestSupport.h"

#include "../Utility/GzipBody.h"
#include "../Utility/LoopbackHttpServer.h"
#include "../Utility/PeakResidentMemory.h"

// The task monitor client against a loopback fake of the vehicle computer on
// 127.0.0.1:80 (the vehicle's address is its link's host; the test runs in a
// network namespace of its own). The vehicle is a live one from a station link.
class TaskMonitorClientTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void releaseCompatibility_data();
    void releaseCompatibility();
    void unreadableDeviceInformationChangesNothing_data();
    void unreadableDeviceInformationChangesNothing();
    void twoIncompatibleResultsWarnTwice();
    void errorMessageWritesOnlyChanges();
    void tasksBecomeProgressEntries();
    void progressCountsNeedThreeElements_data();
    void progressCountsNeedThreeElements();
    void processingFailedFollowsChangesOfAnEntry();
    void receiversMayReadTheListAgain();
    void requestCarriesPollingFlagAndToken_data();
    void requestCarriesPollingFlagAndToken();
    void failedPollCleansAllButTheVehicleEntry();
    void failedPollSaysWhichRequestAndWhy_data();
    void failedPollSaysWhichRequestAndWhy();
    void pendingRequestSkipsPolls();
    void managerStartsAndStopsItsClient();

private:
    QStringList entryIds() const;
    ProgressStatusMetadata* entry(const QString& id) const;
    // Takes effect at the next status request. A request that was already answered keeps the old
    // text, so callers wait for the result with QTRY_*.
    void answerTasks(const QByteArray& json) { _tasks = json; }
    std::unique_ptr<TaskMonitorClient> makeClient(int pollMs = 150);

    // Declared before _sink, so that even without cleanup() the vehicle is destroyed first and the
    // server last.
    std::unique_ptr<LoopbackHttpServer> _server;
    std::unique_ptr<SinkVehicle>        _sink;
    // The reply fields below are read by the server's handler at request time. init() sets them
    // back to these same values, because Qt Test runs all test functions on one object.
    QByteArray _device = R"({"device": "vc", "release": "2.4.0"})";
    // A positive value is sent as the HTTP status together with _device. Two values select special
    // answers that ignore _device: 0 streams a body that does not end, -2 sends the gzip bomb.
    int        _deviceStatus = 200;
    QByteArray _tasks = "[]";
    int        _taskStatus = 200;
    // Overrides _taskStatus: while set, the handler hands the server status -1 for task requests,
    // which leaves them open without an answer.
    bool       _tasksNeverAnswer = false;
};

// Qt Test calls this before each test function and again before each data row, so every row starts
// with a new server, a new vehicle and default answers.
void TaskMonitorClientTest::init()
{
    _device = R"({"device": "vc", "release": "2.4.0"})";
    _deviceStatus = 200;
    _tasks = "[]";
    _taskStatus = 200;
    _tasksNeverAnswer = false;
    // The lambda captures this and copies no reply data, which is what lets a test change an
    // answer while a client is already polling.
    _server = std::make_unique<LoopbackHttpServer>(
        [this](const LoopbackHttpServer::Request& request) {
            LoopbackHttpServer::Response response;
            // The two special values have to be tested before the general device branch further
            // down, which would otherwise pass -2 or 0 on as an HTTP status.
            if (request.path == "/api/sysinfo/v1.0/device" && _deviceStatus == -2) {
                // A few hundred kilobytes that inflate to 256 MB.
                response.raw = gzipBombAnswerBytes();
            } else if (request.path == "/api/sysinfo/v1.0/device" && _deviceStatus == 0) {
                // An answer that never ends.
                response.raw = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n{\"device\": \"";
                // Chunks of 64 KiB up to a limit of 1 GiB make 16384 chunks. That is far beyond
                // the 64 MiB of growth the memory check allows, so a client that kept reading
                // would be noticed.
                response.streamChunk = QByteArray(64 * 1024, 'v');
                response.streamMaxBytes = 1024LL * 1024 * 1024;
            } else if (request.path == "/api/sysinfo/v1.0/device") {
                response.status = _deviceStatus;
                response.body = _device;
            } else if (request.path.startsWith("/api/task-monitor/status?")) {
                // The path is matched up to and including the question mark, so a status request
                // without a query falls through to the 404 below.
                response.status = _tasksNeverAnswer ? -1 : _taskStatus;
                response.body = _tasks;
            } else {
                response.status = 404;
            }
            return response;
        },
        QHostAddress::LocalHost, 80);
    // Checked before the vehicle is created: the manager's client sends requests as soon as a
    // vehicle becomes active, and they need this server to be the one on port 80.
    if (!_server->isListening()) {
        QSKIP("Port 80 on 127.0.0.1 is not available (the test runs in a network namespace of its own)");
    }
    _sink = std::make_unique<SinkVehicle>();
    QVERIFY(_sink->start(QStringLiteral("taskmonitor"), 9));
    // The link learns its peer from the first datagram; this vehicle sends none.
    _sink->link->setTargetEndpoint(QStringLiteral("127.0.0.1:%1").arg(_sink->sink->localPort()));
    WAIT_UNTIL(_sink->fixture->manager.activeVehicle() == _sink->vehicle, 2000);
    // Decides the outcome of the wait above. The tests reach the vehicle through _sink->vehicle,
    // and the client finds it through the manager, so both must mean the same one.
    QCOMPARE(_sink->fixture->manager.activeVehicle(), _sink->vehicle);
    // The manager's own client polls every 3 s; the tests drive their own.
    _sink->fixture->manager.taskMonitorClient()->stop();
    // Drops what the manager's client has already asked for. Several tests look at the first
    // request or count requests, and those must come from their own client.
    _server->requests.clear();
}

void TaskMonitorClientTest::cleanup()
{
    // _sink is still null if init() left early, for example when port 80 was not available. The
    // vehicle side is stopped and destroyed before the server, so the server outlasts everything
    // that may talk to it.
    if (_sink) {
        _sink->stop();
        _sink.reset();
    }
    _server.reset();
}

// Returns a client that is already started. Callers can still attach a QSignalSpy afterwards
// without losing a signal, provided they do not run the event loop in between, since answers are
// only handled there. The client has no parent and belongs to the caller; as a local variable it
// is gone before cleanup() destroys the manager it points to.
std::unique_ptr<TaskMonitorClient> TaskMonitorClientTest::makeClient(int pollMs)
{
    auto client = std::make_unique<TaskMonitorClient>(nullptr, &_sink->fixture->manager, pollMs);
    client->start();
    return client;
}

// Keeps the order of the vehicle's list, so comparing the result checks the order of the entries
// as well as their presence.
QStringList TaskMonitorClientTest::entryIds() const
{
    QStringList ids;
    for (const QVariant& v : _sink->vehicle->progressStatusList()) {
        ids << v.value<ProgressStatusMetadata*>()->progressID();
    }
    return ids;
}

// Returns the first entry with this ID, or null if there is none, which lets QTRY_VERIFY wait for
// an entry to appear. The pointer is only borrowed: look it up again after a poll that may have
// removed the entry.
ProgressStatusMetadata* TaskMonitorClientTest::entry(const QString& id) const
{
    for (const QVariant& v : _sink->vehicle->progressStatusList()) {
        auto* e = v.value<ProgressStatusMetadata*>();
        if (e->progressID() == id) {
            return e;
        }
    }
    return nullptr;
}

void TaskMonitorClientTest::releaseCompatibility_data()
{
    QTest::addColumn<QString>("release");
    QTest::addColumn<bool>("compatible");
    QTest::addColumn<QString>("message");
    QTest::newRow("minimum") << "2.3.0" << true << "";
    // Needs a comparison by number: 10 is greater than 3, while a comparison as text would place
    // "2.10.1" before "2.3.0".
    QTest::newRow("newer") << "2.10.1" << true << "";
    QTest::newRow("prefix and v") << "stable:v2.3.4" << true << "";
    QTest::newRow("older") << "2.2.9" << false
                           << "The vehicle firmware v2.2.9 is older than the minimum required v2.3.0. Please check with "
                              "manufacturer for the latest vehicle firmware.";
    // The part up to the colon and the "v" are dropped before the comparison. The message repeats
    // the version with as many parts as were reported, so 1.9 does not become 1.9.0.
    QTest::newRow("older with prefix") << "beta:v1.9" << false
                                       << "The vehicle firmware v1.9 is older than the minimum required v2.3.0. Please "
                                          "check with manufacturer for the latest vehicle firmware.";
    QTest::newRow("empty") << "" << false
                           << "The vehicle did not report a release version. It is most likely running an incorrect or "
                              "unofficial software build.";
    QTest::newRow("unparsable") << "nightly" << false
                                << "The vehicle reported an unrecognized release version (\"nightly\"). It is most likely "
                                   "running an incorrect or unofficial software build.";
}

void TaskMonitorClientTest::releaseCompatibility()
{
    QFETCH(QString, release);
    QFETCH(bool, compatible);
    QFETCH(QString, message);
    QJsonObject device{ { "device", "vc" }, { "release", release } };
    _device = QJsonDocument(device).toJson(QJsonDocument::Compact);
    // A poll interval of a minute keeps timed polls out of the test, so only the device request
    // made at the start matters.
    auto client = makeClient(60000);
    QSignalSpy spy(client.get(), &TaskMonitorClient::quelvoSklVersionCompatibleChanged);
    // One signal is expected for compatible releases too, although the property is already true
    // beforehand. The signal reports each readable result, not only a change of the value.
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toBool(), compatible);
    QCOMPARE(client->quelvoSklVersionCompatible(), compatible);
    QCOMPARE(client->quelvoSklVersionErrorMessage(), message);
}

void TaskMonitorClientTest::unreadableDeviceInformationChangesNothing_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("warning");
    // The body is well formed and names release 1.0, which is too old. If the client read it
    // despite the status 500, it would report an incompatible vehicle and the test would fail. The
    // row without a device member works the same way.
    QTest::newRow("server error") << 500 << QByteArray(R"({"device": "vc", "release": "1.0"})")
                                  << "onRequestDeviceInfoFinished Error reply error";
    QTest::newRow("not found") << 404 << QByteArray() << "onRequestDeviceInfoFinished Error reply error";
    QTest::newRow("malformed") << 200 << QByteArray("{\"device\": ") << "onRequestDeviceInfoFinished Error json empty, returning";
    QTest::newRow("no device member") << 200 << QByteArray(R"({"release": "1.0"})")
                                      << "onRequestDeviceInfoFinished Error json does not contain device returning";
    // Status 0: the answer never ends; it is cut, and that is a failed request.
    QTest::newRow("endless") << 0 << QByteArray() << "onRequestDeviceInfoFinished Error reply error";
    // Status -2: a gzip bomb; the answer was asked for as it stands, and is refused.
    QTest::newRow("gzip bomb") << -2 << QByteArray() << "onRequestDeviceInfoFinished Error reply error";
}

void TaskMonitorClientTest::unreadableDeviceInformationChangesNothing()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, warning);
    _deviceStatus = status;
    _device = body;
    // escape() puts a backslash before each space, and each such pair becomes ".*". "Error reply
    // error" thus matches any text with these words in this order, whatever stands between them.
    // Qt Test also fails the test if the announced message never arrives, so this line checks the
    // warning as well as hiding it.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(warning).replace("\\ ", ".*")));
    gzipBombAnswerBytes(); // made before the peak starts over
    QVERIFY(restartPeakResident());
    // The starting point for the growth measured below. The kernel reports kilobytes, hence the
    // factor 1024.
    const qint64 before = processStatusKb("VmRSS:") * 1024;
    auto client = makeClient(60000);
    QSignalSpy spy(client.get(), &TaskMonitorClient::quelvoSklVersionCompatibleChanged);
    QTRY_VERIFY(!_server->requests.isEmpty());
    // Nothing visible marks the end of an ignored answer, so the test gives it a fixed time after
    // the request has arrived and then checks that no signal came.
    QTest::qWait(300);
    QCOMPARE(spy.count(), 0);
    // True with an empty message is the state of a new client, so an unreadable answer leaves the
    // vehicle counted as compatible.
    QVERIFY(client->quelvoSklVersionCompatible());
    QVERIFY(client->quelvoSklVersionErrorMessage().isEmpty());
    // Asked for as it stands, so that Qt does not inflate it without a bound.
    QCOMPARE(_server->requests.first().headers.value("accept-encoding"), QByteArray("identity"));
#if !defined(__SANITIZE_ADDRESS__)
    // (The address sanitizer keeps what is freed in its quarantine.)
    const qint64 growth = processStatusKb("VmHWM:") * 1024 - before;
    // VmHWM is the highest resident size since the restart, so a short peak is caught even if the
    // memory has been given back. Inflating the bomb would take 256 MB, four times the limit. The
    // server runs in the same process, so its buffers count towards the growth too.
    QVERIFY2(growth < 64LL * 1024 * 1024, qPrintable(QStringLiteral("peak grew by %1 bytes").arg(growth)));
#endif
}

void TaskMonitorClientTest::twoIncompatibleResultsWarnTwice()
{
    _device = R"({"device": "vc", "release": "2.0.0"})";
    auto client = makeClient(60000);
    QSignalSpy spy(client.get(), &TaskMonitorClient::quelvoSklVersionCompatibleChanged);
    QTRY_COMPARE(spy.count(), 1);
    client->requestDeviceInfo();
    // The value stays false from the first result to the second, yet a second signal must come. An
    // emit only on change, as is usual for a property, would stop the count at 1.
    QTRY_COMPARE(spy.count(), 2);
    QCOMPARE(spy.at(1).at(0).toBool(), false);
}

void TaskMonitorClientTest::errorMessageWritesOnlyChanges()
{
    // This client is never started: only the property is under test, written by name through Qt's
    // property system. setProperty() returns true only if the property is declared and writable.
    TaskMonitorClient client(nullptr, &_sink->fixture->manager, 3000);
    QSignalSpy spy(&client, &TaskMonitorClient::quelvoSklVersionErrorMessageChanged);
    QVERIFY(client.setProperty("quelvoSklVersionErrorMessage", QStringLiteral("text")));
    QVERIFY(client.setProperty("quelvoSklVersionErrorMessage", QStringLiteral("text")));
    QCOMPARE(spy.count(), 1);
    client.setProperty("quelvoSklVersionErrorMessage", QString());
    QCOMPARE(spy.count(), 2);
    QVERIFY(client.quelvoSklVersionErrorMessage().isEmpty());
}

// A status object gives one entry whose ID is the task name. A status array gives one entry per
// element, with the description as ID and the task name as statusName, so "survey" becomes
// "Processing images" and "Map ready". The last four elements lack a response code or a usable
// status, or are not objects, and are skipped without harming the rest.
void TaskMonitorClientTest::tasksBecomeProgressEntries()
{
    answerTasks(R"([
        {"task_name": "upload", "response_code": 200, "status": {"status": 0, "status_description": "Uploading logs"}},
        {"task_name": "survey", "response_code": 200, "status": [
            {"status": 0, "status_description": "Processing images", "progress": [10, 4, 1]},
            {"status": 1, "status_description": "Map ready", "error": ""}]},
        {"task_name": "broken", "status": {"status": 0}},
        {"task_name": "nostatus", "response_code": 200, "status": {"status_description": "x"}},
        {"task_name": "nullstatus", "response_code": 200, "status": {"status": null, "status_description": "y"}},
        17
    ])");
    auto client = makeClient();
    QTRY_COMPARE(entryIds(), (QStringList{ "upload", "Processing images", "Map ready" }));
    ProgressStatusMetadata* upload = entry(QStringLiteral("upload"));
    QCOMPARE(upload->statusName(), QStringLiteral("upload"));
    QCOMPARE(upload->statusText(), QStringLiteral("Uploading logs"));
    QCOMPARE(upload->status(), ProgressStatusMetadata::Loading);
    QVERIFY(upload->indeterminate());
    QCOMPARE(upload->progressType(), ProgressStatusMetadata::currentVsTotal);
    ProgressStatusMetadata* images = entry(QStringLiteral("Processing images"));
    QCOMPARE(images->statusName(), QStringLiteral("survey"));
    QVERIFY(!images->indeterminate());
    // The three numbers are total, completed and failed, in this order: [10, 4, 1] means 4 of 10
    // done and 1 failed.
    QCOMPARE(images->total(), 10);
    QCOMPARE(images->completed(), 4);
    QCOMPARE(images->failed(), 1);
    QCOMPARE(entry(QStringLiteral("Map ready"))->status(), ProgressStatusMetadata::Success);

    // The same answer again changes nothing and announces nothing.
    QSignalSpy listSpy(_sink->vehicle, &Vehicle::progressStatusListChanged);
    const int polls = _server->requests.size();
    // Waits for two more requests, so the unchanged answer has been delivered again, and the pause
    // below leaves time to handle the last one.
    QTRY_VERIFY(_server->requests.size() >= polls + 2);
    QTest::qWait(100);
    QCOMPARE(listSpy.count(), 0);

    // A failed task removes the entry named after it.
    answerTasks(R"([{"task_name": "upload", "response_code": 500, "status": {}}])");
    // The two "survey" entries stay although this answer does not mention their task: being absent
    // from an answer does not remove an entry.
    QTRY_COMPARE(entryIds(), (QStringList{ "Processing images", "Map ready" }));
}

void TaskMonitorClientTest::progressCountsNeedThreeElements_data()
{
    QTest::addColumn<QByteArray>("progress");
    QTest::addColumn<bool>("indeterminate");
    QTest::addColumn<int>("total");
    QTest::newRow("two") << QByteArray("[5, 2]") << true << 0;
    QTest::newRow("three") << QByteArray("[5, 2, 0]") << false << 5;
    // A fourth number makes the whole array unusable. The first three are not taken from it, so
    // the total stays 0.
    QTest::newRow("four") << QByteArray("[5, 2, 0, 1]") << true << 0;
}

void TaskMonitorClientTest::progressCountsNeedThreeElements()
{
    QFETCH(QByteArray, progress);
    QFETCH(bool, indeterminate);
    QFETCH(int, total);
    answerTasks(R"([{"task_name": "t", "response_code": 200, "status": {"status": 0, "status_description": "d", "progress": )"
                + progress + "}}]");
    auto client = makeClient();
    QTRY_VERIFY(entry(QStringLiteral("t")));
    QCOMPARE(entry(QStringLiteral("t"))->indeterminate(), indeterminate);
    QCOMPARE(entry(QStringLiteral("t"))->total(), total);
}

void TaskMonitorClientTest::processingFailedFollowsChangesOfAnEntry()
{
    answerTasks(R"([{"task_name": "t", "response_code": 200, "status": {"status": -1, "status_description": "d"}}])");
    auto client = makeClient();
    QTRY_VERIFY(entry(QStringLiteral("t")));
    QVERIFY(!client->processingFailed());          // a new entry never sets it

    // The entry goes back to loading first, so that the next answer turns a running entry into a
    // failed one. The spy is created after this step and counts only what follows.
    answerTasks(R"([{"task_name": "t", "response_code": 200, "status": {"status": 0, "status_description": "d"}}])");
    QTRY_COMPARE(entry(QStringLiteral("t"))->status(), ProgressStatusMetadata::Loading);
    QSignalSpy failedSpy(client.get(), &TaskMonitorClient::processingFailedChanged);
    answerTasks(R"([{"task_name": "t", "response_code": 200, "status": {"status": -3, "status_description": "d", "error": "disk full"}}])");
    // The failure is reported with -3 here and with -1 elsewhere; both lead to a failed entry. The
    // later status 1 clears the flag again, which makes the two signals counted at the end.
    QTRY_VERIFY(client->processingFailed());
    QCOMPARE(entry(QStringLiteral("t"))->errorText(), QStringLiteral("disk full"));
    answerTasks(R"([{"task_name": "t", "response_code": 200, "status": {"status": 1, "status_description": "d"}}])");
    QTRY_VERIFY(!client->processingFailed());
    QCOMPARE(failedSpy.count(), 2);
}

// Receivers of the list's and the flag's signals read the list, which takes the
// vehicle's lock: the client must not hold it while they run.
void TaskMonitorClientTest::receiversMayReadTheListAgain()
{
    int reads = 0;
    // A direct connection runs the lambda inside the client's emit. A queued one would run later,
    // after any lock was released, and would prove nothing.
    connect(_sink->vehicle, &Vehicle::progressStatusListChanged, this,
            [&]() { reads += _sink->vehicle->progressStatusList().size() > 0 ? 1 : 0; }, Qt::DirectConnection);
    answerTasks(R"([{"task_name": "t", "response_code": 200, "status": {"status": 0, "status_description": "d"}}])");
    auto client = makeClient();
    connect(client.get(), &TaskMonitorClient::processingFailedChanged, this,
            [&]() { reads += _sink->vehicle->isOngoingProgress() ? 0 : 1; }, Qt::DirectConnection);
    QTRY_COMPARE(reads, 1);
    answerTasks(R"([{"task_name": "t", "response_code": 200, "status": {"status": -1, "status_description": "d"}}])");
    // The new status adds two reads to the first: one from the list's signal, and one from the
    // flag's signal, which counts only if isOngoingProgress() is already false. The entry must
    // therefore be updated before the flag is announced.
    QTRY_COMPARE(reads, 3);
    QVERIFY(client->processingFailed());
}

void TaskMonitorClientTest::requestCarriesPollingFlagAndToken_data()
{
    QTest::addColumn<QString>("token");
    QTest::newRow("signed in") << QStringLiteral("eyJhbGciOi.payload.sig");
    // Signed out: the poll carries no Authorization header at all, not an empty one.
    QTest::newRow("signed out") << QStringLiteral("");
}

void TaskMonitorClientTest::requestCarriesPollingFlagAndToken()
{
    QFETCH(QString, token);
    // Searches from the newest request backwards and passes over the device request. Without a
    // match it returns an empty request, whose empty path the QTRY_VERIFY below takes as "not
    // yet".
    auto lastStatusRequest = [this]() {
        for (int i = _server->requests.size() - 1; i >= 0; --i) {
            if (_server->requests.at(i).path.startsWith("/api/task-monitor/status")) {
                return _server->requests.at(i);
            }
        }
        return LoopbackHttpServer::Request();
    };
    auto client = makeClient();
    // Set before the event loop runs again, so the first status poll already carries the token.
    client->onJwtChanged(token);
    QTRY_VERIFY(!lastStatusRequest().path.isEmpty());
    QCOMPARE(lastStatusRequest().path, QByteArray("/api/task-monitor/status?app-polling=0"));
    QCOMPARE(lastStatusRequest().headers.contains("authorization"), !token.isEmpty());
    // The token is sent exactly as it was given, with no scheme word such as "Bearer" in front.
    QCOMPARE(lastStatusRequest().headers.value("authorization"), token.toUtf8());
    client->setExtendedPolling(true);
    // The client is not restarted; the changed flag shows up in the query of a following poll.
    QTRY_COMPARE(lastStatusRequest().path, QByteArray("/api/task-monitor/status?app-polling=1"));
}

void TaskMonitorClientTest::failedPollCleansAllButTheVehicleEntry()
{
    // Put into the list directly and not through an answer, so it stands before the client's
    // entries and must survive the clean-up.
    _sink->vehicle->appendProgressStatus(new ProgressStatusMetadata(QStringLiteral("Veridon"), ProgressStatusMetadata::Loading));
    answerTasks(R"([{"task_name": "a", "response_code": 200, "status": {"status": 0, "status_description": "d"}},
                    {"task_name": "b", "response_code": 200, "status": {"status": 0, "status_description": "e"}}])");
    auto client = makeClient();
    QTRY_COMPARE(entryIds(), (QStringList{ "Veridon", "a", "b" }));
    QSignalSpy timedOutSpy(client.get(), &TaskMonitorClient::requestTimedOutChanged);
    _taskStatus = 503;
    QTRY_COMPARE(entryIds(), QStringList{ "Veridon" });
    // The flag covers more than timeouts: here the server did answer, with status 503. The two
    // signals counted below are one for setting it and one for clearing it, however many polls
    // failed in between.
    QVERIFY(client->requestTimedOut());
    _taskStatus = 200;
    QTRY_VERIFY(!client->requestTimedOut());
    QCOMPARE(timedOutSpy.count(), 2);
}

void TaskMonitorClientTest::failedPollSaysWhichRequestAndWhy_data()
{
    QTest::addColumn<int>("taskStatus");  // -1: the computer never answers
    QTest::addColumn<QString>("problem");
    // The loopback server's reason phrase is "Status" for every status.
    QTest::newRow("HTTP 503") << 503 << "GET http://127.0.0.1/api/task-monitor/status was answered with HTTP status 503 (Status)";
    QTest::newRow("HTTP 404") << 404 << "GET http://127.0.0.1/api/task-monitor/status was answered with HTTP status 404 (Status)";
    QTest::newRow("no answer") << -1 << "GET http://127.0.0.1/api/task-monitor/status got no answer within 10 s";
}

// The failed poll names its request without the query, and what came of it; the next
// good poll clears it.
void TaskMonitorClientTest::failedPollSaysWhichRequestAndWhy()
{
    QFETCH(int, taskStatus);
    QFETCH(QString, problem);
    _tasksNeverAnswer = taskStatus < 0;
    _taskStatus = taskStatus;
    auto client = makeClient(500);
    QCOMPARE(client->requestProblem(), QString());
    QSignalSpy problemSpy(client.get(), &TaskMonitorClient::requestProblemChanged);
    // The unanswered request fails only after 10 s, longer than the 5 s QTRY_VERIFY waits by
    // default, hence the 20 s.
    QTRY_VERIFY_WITH_TIMEOUT(client->requestTimedOut(), 20000);
    QCOMPARE(client->requestProblem(), problem);
    QCOMPARE(problemSpy.count(), 1);

    _tasksNeverAnswer = false;
    _taskStatus = 200;
    QTRY_VERIFY_WITH_TIMEOUT(!client->requestTimedOut(), 20000);
    QCOMPARE(client->requestProblem(), QString());
    // One signal for the text appearing and one for it being cleared.
    QCOMPARE(problemSpy.count(), 2);
}

void TaskMonitorClientTest::pendingRequestSkipsPolls()
{
    _tasksNeverAnswer = true;
    auto client = makeClient(100);
    QTRY_VERIFY(!_server->requests.isEmpty());
    // 700 ms is room for about seven polls at 100 ms, and still far below the 10 s after which the
    // open request would be given up and another could follow.
    QTest::qWait(700);
    int statusRequests = 0;
    for (const auto& r : _server->requests) {
        // Adds 1 for each status request and 0 for the others. The filter is needed because the
        // device request is in the same list.
        statusRequests += r.path.startsWith("/api/task-monitor/status");
    }
    QCOMPARE(statusRequests, 1);
}

// The vehicle manager's own client starts with the active vehicle and stops when
// it goes.
void TaskMonitorClientTest::managerStartsAndStopsItsClient()
{
    MultiVehicleManager& manager = _sink->fixture->manager;
    TaskMonitorClient* client = manager.taskMonitorClient();
    QVERIFY(client);
    QCOMPARE(manager.property("taskMonitorClient").value<TaskMonitorClient*>(), client);
    QCOMPARE(client->parent(), &manager);
    // init() left the vehicle active but the client stopped. Taking the vehicle away and setting
    // it again gives the manager a real change to react to. The change is not immediate, so each
    // step is waited for, and the log is cleared only once the vehicle is gone.
    manager.setActiveVehicle(nullptr);
    QTRY_VERIFY(!manager.activeVehicle());
    _server->requests.clear();
    manager.setActiveVehicle(_sink->vehicle);
    QTRY_COMPARE(manager.activeVehicle(), _sink->vehicle);
    QTRY_VERIFY(!_server->requests.isEmpty());
    QCOMPARE(_server->requests.first().path, QByteArray("/api/sysinfo/v1.0/device"));
    // This client polls every 3 s, so its first status request may come later than a short wait
    // allows. The device request has to come first.
    QTRY_VERIFY_WITH_TIMEOUT(_server->requests.size() >= 2, 5000);
    QVERIFY(_server->requests.at(1).path.startsWith("/api/task-monitor/status?app-polling=0"));

    manager.setActiveVehicle(nullptr);
    QTRY_VERIFY(!manager.activeVehicle());
    const int count = _server->requests.size();
    // Longer than one 3 s interval, so a timer that was still running would send at least one
    // request in this time.
    QTest::qWait(3500);
    QCOMPARE(_server->requests.size(), count);
}

// Starts a QCoreApplication, which supplies the event loop that client and server need without
// requiring a display.
QTEST_GUILESS_MAIN(TaskMonitorClientTest)
#include "tst_TaskMonitorClient.moc"
