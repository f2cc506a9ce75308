// The TAK bridge client against a loopback HTTP server standing in for the service:
// status polling and its failure, the configuration read into the settings, the
// pipeline pair sent on Apply and its echo, the bearer token, and the time a request
// may take.

#include "CoTTestSupport.h"
#include "CursorOnTargetSettings.h"
#include "TAKBridgeRESTInterface.h"
#include "TAKBridgeServiceSettings.h"
#include "Utility/LoopbackHttpServer.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QTemporaryDir>
#include <QtTest>

#include <algorithm>

namespace {

// Builds the body of a pipelines info reply for the fake service. The arguments pick the variant:
// withCrypto drops the crypto member from the return pipeline only, returnTransport sets that
// pipeline's source transport, and pipelines below 2 leaves the return pipeline out.
QByteArray configuration(bool withCrypto, const QString& returnTransport, int pipelines = 2)
{
    // The forward pipeline carries a password of its own, different from the return pipeline's, so
    // a test that reads the password setting can tell which of the two it was taken from.
    QJsonObject forward{ { "source_ip_address", "239.2.3.1" }, { "source_port", 4242 }, { "source_tcpip_transport", "UDP" },
                         { "source_server", true }, { "dest_ip_address", "10.20.30.40" }, { "dest_port", 5001 },
                         { "dest_tcpip_transport", "TCP" }, { "dest_server", true },
                         { "crypto", QJsonObject{ { "password", "forward-secret" } } } };
    QJsonObject back{ { "source_ip_address", "10.20.30.41" }, { "source_port", 5002 }, { "source_tcpip_transport", returnTransport },
                      { "source_server", false }, { "dest_ip_address", "192.0.2.9" }, { "dest_port", 8090 },
                      { "dest_tcpip_transport", "UDP" }, { "dest_server", true } };
    if (withCrypto) {
        back.insert("crypto", QJsonObject{ { "password", "from-service" } });
    }
    QJsonArray list{ QJsonObject{ { "pipeline", QJsonObject{ { "id", "SKLNetwork" }, { "network", forward } } } } };
    if (pipelines > 1) {
        list.append(QJsonObject{ { "pipeline", QJsonObject{ { "id", "SKLNetworkReturn" }, { "network", back } } } });
    }
    // This entry is added in each variant and has an id but no network member. With pipelines = 1
    // the array therefore still holds two entries, so a reader that only counted entries would
    // wrongly take the pair as complete.
    list.append(QJsonObject{ { "pipeline", QJsonObject{ { "id", "Other" } } } });
    return QJsonDocument(QJsonObject{ { "pipelines", list } }).toJson();
}

// Reduces the recorded requests to their paths in order of arrival, so that tests can use
// contains() and count(). A path includes its query string, if the request had one.
QStringList paths(const QList<LoopbackHttpServer::Request>& requests)
{
    QStringList result;
    for (const LoopbackHttpServer::Request& request : requests) {
        result << QString::fromUtf8(request.path);
    }
    return result;
}

} // namespace

// Each test builds a fresh set of settings, points them at its own loopback server and then drives
// one client through settings changes, direct calls and the event loop. The QTRY macros spin that
// loop, and since server and client share the thread, nothing is exchanged while a test runs
// straight-line code.
class TAKBridgeRESTTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and again before each data row, so no setting
    // or token file carries over from one row to the next.
    void init();
    void cleanup();

    void statusPollingAndLoss();
    void disabledMakesNoRequests();
    void tokenFromFile();
    // Qt Test pairs a slot ending in _data with the slot of the same name and runs the latter once
    // per row.
    void readConfiguration_data();
    void readConfiguration();
    void applySendsPipelinePair();
    void applyRefused();
    void hungRequestTimesOut();
    void failedUpdateLogsNoPassword();
    void compareEcho_data();
    void compareEcho();
    void tokenOnlyInTheClearToThisMachine();

private:
    void _pointAt(const LoopbackHttpServer& server);
    std::unique_ptr<TAKBridgeRESTInterface> _client();

    // Owns the settings manager that _client() passes on as a raw pointer. The clients are locals
    // of the test functions, so they are gone before cleanup() releases it.
    std::unique_ptr<CoTTestSettings> _settings;
    std::unique_ptr<QTemporaryDir>   _dir;
    QString                          _tokenPath;
};

void TAKBridgeRESTTest::init()
{
    _settings = std::make_unique<CoTTestSettings>();
    _dir = std::make_unique<QTemporaryDir>();
    _tokenPath = _dir->filePath(QStringLiteral("token"));
    QFile token(_tokenPath);
    QVERIFY(token.open(QIODevice::WriteOnly));
    // The padding and the second line are deliberate: tokenFromFile() expects only the first line,
    // trimmed, in the header.
    token.write("  s3cr3t-token \nsecond line\n");
    // Closing flushes the token to disk before a client opens the file by its path.
    token.close();
    _settings->manager->takBridgeSettings()->restTokenPath()->setRawValue(_tokenPath);
}

void TAKBridgeRESTTest::cleanup()
{
    _settings.reset();
    _dir.reset();
}

// Needs a server that is already listening, as the port is read from it. The tests call it before
// they create the client, so that the first poll goes to the right place.
void TAKBridgeRESTTest::_pointAt(const LoopbackHttpServer& server)
{
    TAKBridgeServiceSettings* tak = _settings->manager->takBridgeSettings();
    tak->restConfigurationAddress()->setRawValue(QStringLiteral("127.0.0.1"));
    tak->restConfigurationPort()->setRawValue(server.port());
}

// Polls every 50 ms so that tests see several rounds quickly. The 2000 ms transfer limit is well
// above the 400 ms delay used in applyRefused(), and hungRequestTimesOut() lowers it.
std::unique_ptr<TAKBridgeRESTInterface> TAKBridgeRESTTest::_client()
{
    auto client = std::make_unique<TAKBridgeRESTInterface>(_settings->manager.get(), nullptr);
    client->setStatusIntervalMs(50);
    client->setTransferTimeoutMs(2000);
    return client;
}

void TAKBridgeRESTTest::statusPollingAndLoss()
{
    auto server = std::make_unique<LoopbackHttpServer>([](const LoopbackHttpServer::Request& request) {
        LoopbackHttpServer::Response response;
        // The explicit length of 19 (14 characters, the NUL, then 4 more) keeps the part after the
        // NUL in the body. The status expected below ends at the NUL, so the tail must not show up
        // in it.
        response.body = request.path.startsWith("/api/v1/status") ? QByteArray("Bridge running\0tail", 19) : configuration(true, "UDP");
        return response;
    });
    // The server sits behind a pointer so that it can be destroyed in mid-test, which closes its
    // port while the client goes on polling.
    _pointAt(*server);
    TAKBridgeServiceSettings* tak = _settings->manager->takBridgeSettings();
    // Checked before the client exists: the setting starts off, so finding it on later shows that
    // the status reply switched it.
    QVERIFY(!tak->enableRESTConfiguration()->rawValue().toBool());
    _settings->manager->cursorOnTargetSettings()->enableCursorOnTarget()->setRawValue(true);
    auto client = _client();

    // The first status turns the service reachable and fetches its configuration once.
    QTRY_COMPARE(client->lastRESTStatus(), QStringLiteral("Bridge running"));
    QVERIFY(tak->enableRESTConfiguration()->rawValue().toBool());
    QTRY_VERIFY(paths(server->requests).contains("/api/v1/pipelines/info"));
    // Waiting for three polls before counting gives a repeated configuration fetch time to appear;
    // the next check would otherwise prove little.
    QTRY_VERIFY(paths(server->requests).count("/api/v1/status") >= 3);
    QCOMPARE(paths(server->requests).count("/api/v1/pipelines/info"), 1);
    // This is the forward pipeline's dest_ip_address, so the fetched body has gone all the way
    // into the settings.
    QCOMPARE(tak->remoteClientAddress()->rawValue().toString(), QStringLiteral("10.20.30.40"));

    // The service goes away: the next poll says so.
    server.reset();
    QTRY_COMPARE(client->lastRESTStatus(), QStringLiteral("Cannot communicate with service."));
    QVERIFY(!tak->enableRESTConfiguration()->rawValue().toBool());
}

void TAKBridgeRESTTest::disabledMakesNoRequests()
{
    LoopbackHttpServer server([](const LoopbackHttpServer::Request&) { return LoopbackHttpServer::Response{ 200, "up" }; });
    _pointAt(server);
    auto client = _client();
    // 300 ms is six polling intervals, enough for a client that ignored the switch to give itself
    // away.
    QTest::qWait(300);
    QVERIFY(server.requests.isEmpty());
    // While the feature is off, both calls report false instead of queueing a command for later.
    QVERIFY(!client->refreshSettingsFromService());
    QVERIFY(!client->applyButtonPressed());
    // The client already exists here, so it has to react to the change of the setting; no new
    // client or explicit start is needed.
    _settings->manager->cursorOnTargetSettings()->enableCursorOnTarget()->setRawValue(true);
    QTRY_VERIFY(!server.requests.isEmpty());
    QCOMPARE(server.requests.first().path, QByteArray("/api/v1/status"));
}

// Follows one client while its token file changes from filled to empty to removed. The file has to
// be read anew for later requests, since a token cached at start would keep the first header.
void TAKBridgeRESTTest::tokenFromFile()
{
    LoopbackHttpServer server([](const LoopbackHttpServer::Request&) { return LoopbackHttpServer::Response{ 200, "up" }; });
    _pointAt(server);
    _settings->manager->cursorOnTargetSettings()->enableCursorOnTarget()->setRawValue(true);
    auto client = _client();
    QTRY_VERIFY(!server.requests.isEmpty());
    // The test server is asked for header names in lower case.
    QCOMPARE(server.requests.first().headers.value("authorization"), QByteArray("Bearer s3cr3t-token"));

    // An empty token file gives the bare scheme (the test server drops the trailing
    // space of a header value); an unreadable one sends nothing.
    // A request that read the token before the file was emptied may still come first.
    QFile::resize(_tokenPath, 0);
    // Remembers how many requests have come so far, so the search below starts at that index and
    // skips those sent with the full token.
    const int before = server.requests.size();
    QTRY_VERIFY(std::any_of(server.requests.begin() + before, server.requests.end(), [](const LoopbackHttpServer::Request& request) {
        return request.headers.value("authorization").trimmed() == QByteArray("Bearer");
    }));
    QFile::remove(_tokenPath);
    // The first 200 ms let a request already under way arrive. The count is then taken, and
    // another 200 ms, four polling intervals, must add nothing to it.
    QTest::qWait(200);
    const int stuck = server.requests.size();
    QTest::qWait(200);
    QCOMPARE(server.requests.size(), stuck);
    // The status command that could not be sent stays queued, and the polls that follow do not
    // pile up further ones behind it.
    QCOMPARE(client->pendingCommands(), 1);
}

// The read column is the value the parser returns, while copied says whether the pipeline values
// reached the settings. They differ when a document can be read but lacks half of the pair.
void TAKBridgeRESTTest::readConfiguration_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("read");
    QTest::addColumn<bool>("copied");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("receiveUDP");
    QTest::newRow("both pipelines") << configuration(true, "UDP") << true << true << "from-service" << true;
    // The transport is compared case-sensitively: "udp" does not count as UDP, so the setting ends
    // up false, while the other values are still copied.
    QTest::newRow("lower-case transport") << configuration(true, "udp") << true << true << "from-service" << false;
    QTest::newRow("no crypto keeps the password") << configuration(false, "UDP") << true << true << "kept" << true;
    // Half a pair is not applied in part: even the forward pipeline's address stays out of the
    // settings, although the call returns true.
    QTest::newRow("one pipeline") << configuration(true, "UDP", 1) << true << false << "kept" << true;
    QTest::newRow("no pipelines member") << QByteArray("{\"other\":[]}") << false << false << "kept" << true;
    QTest::newRow("not JSON") << QByteArray("<html>") << false << false << "kept" << true;
}

void TAKBridgeRESTTest::readConfiguration()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, read);
    QFETCH(bool, copied);
    QFETCH(QString, password);
    QFETCH(bool, receiveUDP);
    TAKBridgeServiceSettings* tak = _settings->manager->takBridgeSettings();
    // Values set beforehand make an untouched setting visible: "kept" survives when no password is
    // read, and true turns false only if the parser writes it.
    tak->remotePassword()->setRawValue(QStringLiteral("kept"));
    tak->remoteReceiveUDP()->setRawValue(true);
    auto client = _client();
    // Calls the parser directly with the body, so no server, polling or waiting is involved.
    QCOMPARE(client->_updateSettingsFromService(body), read);
    QCOMPARE(tak->remoteClientAddress()->rawValue().toString(), copied ? QStringLiteral("10.20.30.40") : QStringLiteral("127.0.0.1"));
    QCOMPARE(tak->remotePassword()->rawValue().toString(), password);
    QCOMPARE(tak->remoteReceiveUDP()->rawValue().toBool(), receiveUDP);
    if (copied) {
        QCOMPARE(tak->remoteTXClientPort()->rawValue().toInt(), 5001);
        // The forward pipeline's dest_tcpip_transport is TCP, hence false.
        QCOMPARE(tak->remoteSendUDP()->rawValue().toBool(), false);
        // From here on the values come from the return pipeline: its source is the remote end, and
        // its destination is the service-to-TAK end point.
        QCOMPARE(tak->remoteToServiceAddress()->rawValue().toString(), QStringLiteral("10.20.30.41"));
        QCOMPARE(tak->serviceToTAKAddress()->rawValue().toString(), QStringLiteral("192.0.2.9"));
        QCOMPARE(tak->serviceToTAKPort()->rawValue().toInt(), 8090);
        // Its destination is a server, so the return pipeline does not deliver here.
        QCOMPARE(tak->sendRemoteDataBackToGCS()->rawValue().toBool(), false);
    }
}

// Follows one Apply from the button to the posted document and its echo, then builds the document
// twice more without sending it, to check how the return destination is chosen.
void TAKBridgeRESTTest::applySendsPipelinePair()
{
    LoopbackHttpServer server([](const LoopbackHttpServer::Request& request) {
        LoopbackHttpServer::Response response;
        if (request.method == "POST") {
            // The echo, with members in another order and spaces between them.
            response.body = QJsonDocument::fromJson(request.body).toJson(QJsonDocument::Indented);
        } else {
            // Also answers a configuration request. As it is not JSON, it leaves the settings
            // alone, and the values set by this test are the ones that Apply sends.
            response.body = "up";
        }
        return response;
    });
    _pointAt(server);
    CursorOnTargetSettings* cot = _settings->manager->cursorOnTargetSettings();
    TAKBridgeServiceSettings* tak = _settings->manager->takBridgeSettings();
    cot->cursorOnTargetDestinationAddress()->setRawValue(QStringLiteral("127.0.0.1"));
    tak->remotePassword()->setRawValue(QString());
    cot->enableCursorOnTarget()->setRawValue(true);
    auto client = _client();
    QTRY_VERIFY(tak->enableRESTConfiguration()->rawValue().toBool());
    // Apply is refused while a command is pending, so the queue should be empty first. A new poll
    // can still slip in, which is why the next step retries.
    QTRY_COMPARE(client->pendingCommands(), 0);
    bool applied = false;
    // QTRY_VERIFY evaluates its expression repeatedly, and once more after it has succeeded. The
    // latch stops calling Apply after the first true; without it, a further call could be refused
    // and fail the check, or send a second update.
    QTRY_VERIFY(applied = applied || client->applyButtonPressed());

    // Returns a copy of the first POST, skipping the status polls around it. With none received
    // yet it returns a default request, whose empty path is what the wait below tests for.
    auto posted = [&server]() {
        for (const LoopbackHttpServer::Request& request : server.requests) {
            if (request.method == "POST") {
                return request;
            }
        }
        return LoopbackHttpServer::Request();
    };
    QTRY_VERIFY(!posted().path.isEmpty());
    const LoopbackHttpServer::Request post = posted();
    QCOMPARE(post.path, QByteArray("/api/v1/pipeline/update?pipeline_pair_id=SKLNetworkPair"));
    QCOMPARE(post.headers.value("content-type"), QByteArray("application/json"));
    // The body must be compact JSON. This check also relies on none of the settings used here
    // containing a space.
    QVERIFY(!post.body.contains(' '));
    const QJsonArray pipelines = QJsonDocument::fromJson(post.body).object().value("pipelines").toArray();
    QCOMPARE(pipelines.size(), 2);
    const QJsonObject forward = pipelines[0].toObject().value("pipeline").toObject();
    const QJsonObject back = pipelines[1].toObject().value("pipeline").toObject();
    QCOMPARE(forward.value("id").toString(), QStringLiteral("SKLNetwork"));
    QCOMPARE(forward.value("pair_id").toString(), QStringLiteral("SKLNetworkPair"));
    QCOMPARE(forward.value("translation").toObject().value("dest_lang").toString(), QStringLiteral("Custom"));
    QCOMPARE(forward.value("network").toObject().value("source_ip_address").toString(), QStringLiteral("127.0.0.1"));
    QCOMPARE(forward.value("network").toObject().value("source_port").toInt(), 4242);
    QVERIFY(forward.value("network").toObject().value("source_port").isDouble());
    QCOMPARE(back.value("id").toString(), QStringLiteral("SKLNetworkReturn"));
    const QJsonObject backNetwork = back.value("network").toObject();
    // Sending back to this station: its own address on the service's network.
    QVERIFY(backNetwork.value("dest_ip_address").toString().startsWith(QStringLiteral("127.0.0.")));
    // The fallback of true makes a missing dest_server fail the comparison instead of passing as
    // false.
    QCOMPARE(backNetwork.value("dest_server").toBool(true), false);
    QCOMPARE(backNetwork.value("dest_port").toInt(), cot->cursorOnTargetIncomingPort()->rawValue().toInt());
    QCOMPARE(backNetwork.value("crypto").toObject().value("password"), QJsonValue(QString()));
    // The matching echo leaves the queue free for the next Apply.
    bool again = false;
    QTRY_VERIFY(again = again || client->applyButtonPressed());

    // Sending back off: the return pipeline goes to the service-to-TAK end point.
    tak->sendRemoteDataBackToGCS()->setRawValue(false);
    tak->serviceToTAKAddress()->setRawValue(QStringLiteral("192.0.2.50"));
    // Builds the document from the current settings without queueing it. Index 1 is the return
    // pipeline, in the same order as in the posted body.
    const QJsonObject off = QJsonDocument::fromJson(client->_getFormatedUpdatePipelinePairCommand())
                                .object().value("pipelines").toArray()[1].toObject().value("pipeline").toObject()
                                .value("network").toObject();
    QCOMPARE(off.value("dest_ip_address").toString(), QStringLiteral("192.0.2.50"));
    // A multicast destination with sending back on: straight to the group.
    tak->sendRemoteDataBackToGCS()->setRawValue(true);
    cot->cursorOnTargetDestinationAddress()->setRawValue(QStringLiteral("239.2.3.1"));
    const QJsonObject group = QJsonDocument::fromJson(client->_getFormatedUpdatePipelinePairCommand())
                                  .object().value("pipelines").toArray()[1].toObject().value("pipeline").toObject()
                                  .value("network").toObject();
    QCOMPARE(group.value("dest_ip_address").toString(), QStringLiteral("239.2.3.1"));
}

// Covers the two cases in which Apply returns false here: a command still in the queue, and the
// feature switched off.
void TAKBridgeRESTTest::applyRefused()
{
    // The service holds the status request: Apply waits its turn.
    LoopbackHttpServer server([](const LoopbackHttpServer::Request&) {
        LoopbackHttpServer::Response response;
        response.body = "up";
        response.delayMs = 400;
        return response;
    });
    _pointAt(server);
    // Set beforehand, so that the refusal below comes from the waiting status request and not from
    // a service not yet seen as reachable.
    _settings->manager->takBridgeSettings()->enableRESTConfiguration()->setRawValue(true);
    _settings->manager->cursorOnTargetSettings()->enableCursorOnTarget()->setRawValue(true);
    auto client = _client();
    QTRY_VERIFY(client->pendingCommands() > 0);
    QVERIFY(!client->applyButtonPressed());
    // Switching off drops the queue; the late answer changes nothing.
    _settings->manager->cursorOnTargetSettings()->enableCursorOnTarget()->setRawValue(false);
    // No wait comes before this check: the queue has to be emptied within the setting's change
    // notification itself.
    QCOMPARE(client->pendingCommands(), 0);
    const QString status = client->lastRESTStatus();
    // Longer than the 400 ms the server holds its answer, so a late reply would have arrived by
    // the end of the wait.
    QTest::qWait(600);
    QCOMPARE(client->lastRESTStatus(), status);
    QVERIFY(!client->applyButtonPressed());
}

void TAKBridgeRESTTest::hungRequestTimesOut()
{
    // A service that never answers a status request.
    LoopbackHttpServer server([](const LoopbackHttpServer::Request&) { return LoopbackHttpServer::Response{ -1, {} }; });
    _pointAt(server);
    // Starts as reachable so that the switch to false can be observed. Were it false already, the
    // wait below would pass before any request had timed out.
    _settings->manager->takBridgeSettings()->enableRESTConfiguration()->setRawValue(true);
    _settings->manager->cursorOnTargetSettings()->enableCursorOnTarget()->setRawValue(true);
    auto client = _client();
    client->setTransferTimeoutMs(150);
    QTRY_VERIFY(!_settings->manager->takBridgeSettings()->enableRESTConfiguration()->rawValue().toBool());
    // Compared without waiting, while statusPollingAndLoss() waits for the text and then checks
    // the setting at once. Together they require both to change before control returns to the
    // event loop.
    QCOMPARE(client->lastRESTStatus(), QStringLiteral("Cannot communicate with service."));
    // Polling goes on.
    QTRY_VERIFY(server.requests.size() >= 3);
}

namespace {
// A Qt message handler is a plain function pointer and cannot capture anything, so the lines are
// collected in this static list. It outlives a single test and has to be cleared before use.
QStringList& loggedLines()
{
    static QStringList lines;
    return lines;
}
void keepLine(QtMsgType, const QMessageLogContext&, const QString& text)
{
    loggedLines() << text;
}
} // namespace

// Captures the client's debug output while an update fails, then checks that the logged answer
// still shows the document but not the password in it.
void TAKBridgeRESTTest::failedUpdateLogsNoPassword()
{
    // The service refuses the update and echoes the document back in its answer.
    LoopbackHttpServer server([](const LoopbackHttpServer::Request& request) {
        LoopbackHttpServer::Response response;
        response.status = request.method == "POST" ? 500 : 200;
        response.body = request.method == "POST" ? request.body : QByteArray("up");
        return response;
    });
    _pointAt(server);
    // The quote inside the password is escaped in JSON. Masking that ended at the first quote
    // character would leave the rest of the password in the log.
    _settings->manager->takBridgeSettings()->remotePassword()->setRawValue(QStringLiteral("pa\"ss-9"));
    _settings->manager->cursorOnTargetSettings()->enableCursorOnTarget()->setRawValue(true);
    auto client = _client();
    QTRY_VERIFY(_settings->manager->takBridgeSettings()->enableRESTConfiguration()->rawValue().toBool());
    // The error line is expected from this logging category, so its debug output is switched on
    // for the capture and the filter rules are cleared afterwards.
    QLoggingCategory::setFilterRules(QStringLiteral("TAKBridgeRESTInterfaceLog.debug=true"));
    loggedLines().clear();
    // While installed, this handler takes all Qt messages, so the previous one is put back as soon
    // as the expected line has been seen.
    QtMessageHandler previous = qInstallMessageHandler(keepLine);
    bool applied = false;
    QTRY_VERIFY(applied = applied || client->applyButtonPressed());
    QTRY_VERIFY(loggedLines().filter(QStringLiteral("Error response:")).size() == 1);
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    const QString line = loggedLines().filter(QStringLiteral("Error response:")).first();
    // Shows that the echoed document really was logged; without this, the password check below
    // would also pass on a line with no body at all.
    QVERIFY2(line.contains(QStringLiteral("SKLNetworkReturn")), qPrintable(line));
    // Looks for the part after the quote, because the password as a whole would never match its
    // escaped form.
    QVERIFY2(!line.contains(QStringLiteral("ss-9")), qPrintable(line));
    // A failed update leaves the status and the reachability as they were.
    QVERIFY(_settings->manager->takBridgeSettings()->enableRESTConfiguration()->rawValue().toBool());
}

// The rows set out what counts as equal: member order and white space do not matter, while array
// order, values and missing members do, at any depth used here.
void TAKBridgeRESTTest::compareEcho_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("matches");
    const QString sent = QStringLiteral("{\"a\":1,\"b\":{\"c\":[1,2,{\"d\":true}]}}");
    QTest::newRow("same") << sent << true;
    QTest::newRow("order and spaces") << QStringLiteral("{ \"b\" : { \"c\" : [1, 2, {\"d\": true}] },\n \"a\": 1 }") << true;
    QTest::newRow("value differs") << QStringLiteral("{\"a\":1,\"b\":{\"c\":[1,2,{\"d\":false}]}}") << false;
    QTest::newRow("array order") << QStringLiteral("{\"a\":1,\"b\":{\"c\":[2,1,{\"d\":true}]}}") << false;
    QTest::newRow("member missing") << QStringLiteral("{\"a\":1}") << false;
    // A reply that cannot be parsed counts as a mismatch, not as an error of its own.
    QTest::newRow("not JSON") << QStringLiteral("OK") << false;
}

void TAKBridgeRESTTest::compareEcho()
{
    QFETCH(QString, reply);
    QFETCH(bool, matches);
    auto client = _client();
    // The first argument repeats the text of `sent` in compareEcho_data(). The two must be changed
    // together, or the rows no longer describe this comparison.
    QCOMPARE(client->_compareJsonStringsAsObjects(QStringLiteral("{\"a\":1,\"b\":{\"c\":[1,2,{\"d\":true}]}}"), reply), matches);
}

void TAKBridgeRESTTest::tokenOnlyInTheClearToThisMachine()
{
    auto client = _client();
    TAKBridgeServiceSettings* tak = _settings->manager->takBridgeSettings();
    tak->restConfigurationPort()->setRawValue(34568);
    const QList<QPair<QString, QString>> cases{ { "127.0.0.1", "http://127.0.0.1:34568/api/v1/status" },
                                                { "127.0.0.9", "http://127.0.0.9:34568/api/v1/status" },
                                                { "10.1.2.3", "https://10.1.2.3:34568/api/v1/status" },
                                                { "192.168.1.20", "https://192.168.1.20:34568/api/v1/status" } };
    for (const auto& c : cases) {
        // One client serves all the cases, so the URL has to be built from the current settings on
        // each call.
        tak->restConfigurationAddress()->setRawValue(c.first);
        QCOMPARE(client->_getAPIURL(QStringLiteral("/api/v1/status")), c.second);
    }
}

// Runs the tests under a QCoreApplication, which supplies the event loop for timers and sockets
// without needing a display.
QTEST_GUILESS_MAIN(TAKBridgeRESTTest)
#include "tst_TAKBridgeREST.moc"
