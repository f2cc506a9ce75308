#include "DubinsPathPredictorClient.h"
#include "OrvLoggingCategory.h"
#include "TaskMonitorClient.h"
#include "VehicleAddress.h"
#include "VehicleTestSupport.h"

#include "../Utility/LoopbackHttpServer.h"

#include <QRegularExpression>

// The Dubins path client against a loopback stand-in of the path app on the vehicle
// computer's port 80 (the test runs in a network namespace of its own). The vehicle is
// a fake one whose heartbeats come from 127.0.0.1 over a station UDP link.
namespace {

const QByteArray kPath = "/apps/duv.tarvexon.dubins-path/api/path";
const QString kFailureMessage = QStringLiteral("Failed to upload Mission to Dubins App. Check that the App is running.");

QByteArray pathJson()
{
    return R"({"elements":[{"a_x_degree":47.1,"a_y_degree":8.2,"a_z_asml_m":450,"b_x_degree":47.2,)"
           R"("b_y_degree":8.3,"b_z_asml_m":460,"type":"line"}],"flight_speed":3})";
}

} // namespace

class DubinsPathPredictorClientTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void pathReachesTheApp();
    void answersOtherThan200Fail_data();
    void answersOtherThan200Fail();
    void unansweredRequestTimesOutAndTheNextGoes();
    void finishedRequestMakesWayForTheNext();
    void refusedUploadsSendNothing_data();
    void refusedUploadsSendNothing();
    void linkWithoutPeerPostsToTheConfiguredComputer();
    void configuredAddressMustBeAHostOnly();
    void senderOtherThanTheVehicleIsRefused();
    void programHostShowsTheFailure();

private:
    int failureMessages() const;
    void dropFakeVehicle();
    // The POSTs a server had (the vehicle's other app clients only ask).
    static QList<LoopbackHttpServer::Request> posts(const LoopbackHttpServer& server);

    std::unique_ptr<LoopbackHttpServer> _app;
    std::unique_ptr<VehicleFixture>     _fixture;
    std::unique_ptr<FakeVehicle>        _fake;
    LinkInterface*                      _link = nullptr;
    Vehicle*                            _vehicle = nullptr;
    quint16                             _stationPort = 0;
    int                                 _status = 200;
    bool                                _neverAnswer = false;
};

void DubinsPathPredictorClientTest::initTestCase()
{
    // The client's category is one the log settings offer.
    QVERIFY(OrvLoggingCategoryRegister::instance()->registeredCategories().contains(QStringLiteral("DubinsPathPredictorClientLog")));
    QLoggingCategory::setFilterRules(QStringLiteral("DubinsPathPredictorClientLog.debug=true"));
}

void DubinsPathPredictorClientTest::init()
{
    _status = 200;
    _neverAnswer = false;
    _app = std::make_unique<LoopbackHttpServer>(
        [this](const LoopbackHttpServer::Request& request) {
            // The vehicle's other app clients ask the same computer; only the path app answers.
            LoopbackHttpServer::Response response;
            if (request.method != "POST") {
                response.status = 404;
                return response;
            }
            response.status = _neverAnswer ? -1 : _status;
            response.body = R"({"accepted": true})";
            if (_status == 0) {
                // A 200 whose answer never ends.
                response.raw = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n{\"accepted\": \"";
                response.streamChunk = QByteArray(64 * 1024, 'y');
                response.streamMaxBytes = 1024LL * 1024 * 1024;
            }
            return response;
        },
        QHostAddress::LocalHost, 80);
    if (!_app->isListening()) {
        QSKIP("Port 80 on 127.0.0.1 is not available (the test runs in a network namespace of its own)");
    }
    _fixture = std::make_unique<VehicleFixture>();
    _fake = std::make_unique<FakeVehicle>(1, 1);
    // The station link on a port of its own choosing, which a second sender can aim at.
    {
        QUdpSocket probe;
        QVERIFY(probe.bind(QHostAddress(QHostAddress::AnyIPv4), 0));
        _stationPort = probe.localPort();
    }
    const int transport = _fake->addUdpTransport(_stationPort, 0);
    QVERIFY(transport >= 0);
    _link = _fixture->addUdpLink(QStringLiteral("dubins"), _fake->udpLocalPort(transport), false, _stationPort);
    QVERIFY(_link);
    _fake->startHeartbeats(100);
    _vehicle = _fixture->waitForVehicle(1);
    QVERIFY(_vehicle);
    _fixture->manager.taskMonitorClient()->stop();
    QTRY_COMPARE(vehicleOwnAddresses(_vehicle), QStringList{ QStringLiteral("127.0.0.1") });
    QCOMPARE(vehicleNetworkAddress(_vehicle), QStringLiteral("127.0.0.1"));
    QCOMPARE(DubinsPathPredictorClient::pathAppHost(_vehicle), QStringLiteral("127.0.0.1"));
}

void DubinsPathPredictorClientTest::cleanup()
{
    dropFakeVehicle();
    _app.reset();
}

// The station of the fake vehicle goes (a test that brings a station of its own).
void DubinsPathPredictorClientTest::dropFakeVehicle()
{
    _vehicle = nullptr;
    _link = nullptr;
    _fixture.reset();
    _fake.reset();
}

QList<LoopbackHttpServer::Request> DubinsPathPredictorClientTest::posts(const LoopbackHttpServer& server)
{
    QList<LoopbackHttpServer::Request> posts;
    for (const LoopbackHttpServer::Request& request : server.requests) {
        if (request.method == "POST") {
            posts << request;
        }
    }
    return posts;
}

int DubinsPathPredictorClientTest::failureMessages() const
{
    int count = 0;
    for (const RecordingVehicleHost::Message& message : _fixture->host.messages) {
        if (message.text == kFailureMessage) {
            if (message.type == VehicleHost::MessageWarning) {
                count++;
            }
        }
    }
    return count;
}

// The JSON goes as it stands, by POST, to the app's path on the vehicle's address.
void DubinsPathPredictorClientTest::pathReachesTheApp()
{
    DubinsPathPredictorClient client;
    QVERIFY(client.sendPostRequest(_vehicle, pathJson()));
    QVERIFY(client.requestPending());
    QTRY_COMPARE_WITH_TIMEOUT(posts(*_app).size(), 1, 10000);
    const LoopbackHttpServer::Request request = posts(*_app).first();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.path, kPath);
    QCOMPARE(request.headers.value("host"), QByteArray("127.0.0.1"));
    QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
    QCOMPARE(request.body, pathJson());
    QTRY_VERIFY_WITH_TIMEOUT(!client.requestPending(), 10000);
    QCOMPARE(failureMessages(), 0);
}

void DubinsPathPredictorClientTest::answersOtherThan200Fail_data()
{
    QTest::addColumn<int>("status");
    QTest::newRow("server error") << 500;
    QTest::newRow("created") << 201;
    QTest::newRow("no content") << 204;
    QTest::newRow("not found") << 404;
    // Status 0: a 200 whose answer never ends is cut, and that is a failure.
    QTest::newRow("endless 200") << 0;
}

// Only 200 is success; every other answer is a failure the user is told of, once.
void DubinsPathPredictorClientTest::answersOtherThan200Fail()
{
    QFETCH(int, status);
    _status = status;
    DubinsPathPredictorClient client;
    QVERIFY(client.sendPostRequest(_vehicle, pathJson()));
    QTRY_VERIFY_WITH_TIMEOUT(!client.requestPending(), 10000);
    QCOMPARE(posts(*_app).size(), 1);
    QCOMPARE(failureMessages(), 1);
}

// A path app that never answers: uploads meanwhile are refused, the time-out ends the
// request as a failure, and the next upload goes.
void DubinsPathPredictorClientTest::unansweredRequestTimesOutAndTheNextGoes()
{
    _neverAnswer = true;
    DubinsPathPredictorClient client(nullptr, 500);
    QVERIFY(client.sendPostRequest(_vehicle, pathJson()));
    QTRY_COMPARE_WITH_TIMEOUT(posts(*_app).size(), 1, 10000);

    QTest::ignoreMessage(QtWarningMsg, "Dubins path predictor request is still pending, aborting");
    QVERIFY(!client.sendPostRequest(_vehicle, pathJson()));

    QTRY_VERIFY_WITH_TIMEOUT(!client.requestPending(), 20000);
    QCOMPARE(failureMessages(), 1);

    _neverAnswer = false;
    QVERIFY(client.sendPostRequest(_vehicle, "{\"elements\":[],\"flight_speed\":3}"));
    QTRY_COMPARE_WITH_TIMEOUT(posts(*_app).size(), 2, 10000);
    QCOMPARE(posts(*_app).at(1).body, QByteArray("{\"elements\":[],\"flight_speed\":3}"));
    QTRY_VERIFY_WITH_TIMEOUT(!client.requestPending(), 10000);
    QCOMPARE(failureMessages(), 1);
}

// An answered request leaves the client free; the earlier reply is released.
void DubinsPathPredictorClientTest::finishedRequestMakesWayForTheNext()
{
    DubinsPathPredictorClient client;
    QVERIFY(client.sendPostRequest(_vehicle, pathJson()));
    QTRY_VERIFY_WITH_TIMEOUT(!client.requestPending(), 10000);
    QVERIFY(client.sendPostRequest(_vehicle, pathJson()));
    QTRY_COMPARE_WITH_TIMEOUT(posts(*_app).size(), 2, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!client.requestPending(), 10000);
    QTRY_COMPARE(client.findChildren<QNetworkReply*>().size(), 0);
    QCOMPARE(failureMessages(), 0);
}

void DubinsPathPredictorClientTest::refusedUploadsSendNothing_data()
{
    QTest::addColumn<bool>("withVehicle");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("warning");
    QTest::newRow("empty JSON") << true << QByteArray() << "jsonData is empty - aborting";
    QTest::newRow("no vehicle") << false << pathJson() << "Vehicle has not a valid IP - aborting";
}

// Refusals are warnings only: nothing is sent and the user is not told.
void DubinsPathPredictorClientTest::refusedUploadsSendNothing()
{
    QFETCH(bool, withVehicle);
    QFETCH(QByteArray, json);
    QFETCH(QString, warning);
    DubinsPathPredictorClient client;
    QTest::ignoreMessage(QtWarningMsg, warning.toLatin1().constData());
    QVERIFY(!client.sendPostRequest(withVehicle ? _vehicle : nullptr, json));
    QVERIFY(!client.requestPending());
    // The same client still posts a proper upload, and that is the only request.
    QVERIFY(client.sendPostRequest(_vehicle, pathJson()));
    QTRY_VERIFY_WITH_TIMEOUT(!client.requestPending(), 10000);
    QCOMPARE(posts(*_app).size(), 1);
    QCOMPARE(posts(*_app).first().body, pathJson());
    QCOMPARE(failureMessages(), 0);
}

// A vehicle on a link that has no peer (its vehicle computer is reached apart from its
// MAVLink link): the upload goes to the vehicle computer's address of the settings,
// and without one nothing goes.
void DubinsPathPredictorClientTest::linkWithoutPeerPostsToTheConfiguredComputer()
{
    dropFakeVehicle();
    LoopbackHttpServer computer([](const LoopbackHttpServer::Request&) { return LoopbackHttpServer::Response(); });
    QVERIFY(computer.isListening());
    SinkVehicle sink;
    QVERIFY(sink.start(QStringLiteral("dubins-serial"), 7));
    QVERIFY(vehicleNetworkAddress(sink.vehicle).isEmpty());

    DubinsPathPredictorClient client;
    sink.fixture->host.vehicleComputerAddressValue.clear();
    QTest::ignoreMessage(QtWarningMsg, "Vehicle has not a valid IP - aborting");
    QVERIFY(!client.sendPostRequest(sink.vehicle, pathJson()));

    sink.fixture->host.vehicleComputerAddressValue = computer.address();
    QVERIFY(client.sendPostRequest(sink.vehicle, pathJson()));
    QTRY_COMPARE_WITH_TIMEOUT(posts(computer).size(), 1, 10000);
    QCOMPARE(posts(computer).first().path, kPath);
    QCOMPARE(posts(computer).first().body, pathJson());
    QTRY_VERIFY_WITH_TIMEOUT(!client.requestPending(), 10000);
    sink.stop();
    QVERIFY(posts(*_app).isEmpty());
}

// The setting names a host (and port), never a path, a query or a user: anything more
// is refused rather than posted somewhere else.
void DubinsPathPredictorClientTest::configuredAddressMustBeAHostOnly()
{
    dropFakeVehicle();
    SinkVehicle sink;
    QVERIFY(sink.start(QStringLiteral("dubins-setting"), 8));
    const QStringList refused = {
        QStringLiteral("127.0.0.1/elsewhere"),
        QStringLiteral("127.0.0.1?x=1"),
        QStringLiteral("user@127.0.0.1"),
        QStringLiteral("127.0.0.1#frag"),
    };
    DubinsPathPredictorClient client;
    for (const QString& address : refused) {
        sink.fixture->host.vehicleComputerAddressValue = address;
        QTest::ignoreMessage(QtWarningMsg, "Vehicle has not a valid IP - aborting");
        QVERIFY2(!client.sendPostRequest(sink.vehicle, pathJson()), qPrintable(address));
    }
    sink.fixture->host.vehicleComputerAddressValue = QStringLiteral("127.0.0.1");
    QVERIFY(client.sendPostRequest(sink.vehicle, pathJson()));
    QTRY_COMPARE_WITH_TIMEOUT(posts(*_app).size(), 1, 10000);
    QCOMPARE(posts(*_app).first().path, kPath);
    QTRY_VERIFY_WITH_TIMEOUT(!client.requestPending(), 10000);
    sink.stop();
}

// Another sender on the vehicle's UDP port, claiming the vehicle's id, becomes the
// link's newest peer; the path is not posted to it.
void DubinsPathPredictorClientTest::senderOtherThanTheVehicleIsRefused()
{
    LoopbackHttpServer stranger([](const LoopbackHttpServer::Request&) { return LoopbackHttpServer::Response(); },
                                QHostAddress(QStringLiteral("127.0.0.7")), 80);
    QVERIFY(stranger.isListening());

    FakeVehicle spoof(1, 1);
    const int transport = spoof.addUdpTransport(_stationPort, 0, QStringLiteral("127.0.0.7"));
    QVERIFY(transport >= 0);
    spoof.sendMessage(spoof.heartbeat());
    QTRY_COMPARE_WITH_TIMEOUT(vehicleNetworkAddress(_vehicle), QStringLiteral("127.0.0.7"), 10000);
    QCOMPARE(vehicleOwnAddresses(_vehicle), QStringList{ QStringLiteral("127.0.0.1") });

    DubinsPathPredictorClient client;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Link peer .*127\\.0\\.0\\.7.* is not an address of vehicle 1")));
    QTest::ignoreMessage(QtWarningMsg, "Vehicle has not a valid IP - aborting");
    QVERIFY(!client.sendPostRequest(_vehicle, pathJson()));
    QVERIFY(!client.requestPending());
    QVERIFY(posts(stranger).isEmpty());
    QVERIFY(posts(*_app).isEmpty());
    QCOMPARE(failureMessages(), 0);
}

// Through the program's own host (no recording host installed) the failure reaches
// the application's message path, which without an application logs it.
void DubinsPathPredictorClientTest::programHostShowsTheFailure()
{
    _status = 500;
    setVehicleHost(nullptr);
    DubinsPathPredictorClient client;
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("showMessage 2 .*Failed to upload Mission to Dubins App\\. Check that the App is running\\.")));
    QVERIFY(client.sendPostRequest(_vehicle, pathJson()));
    QTRY_VERIFY_WITH_TIMEOUT(!client.requestPending(), 10000);
    setVehicleHost(&_fixture->host);
    QCOMPARE(posts(*_app).size(), 1);
    QCOMPARE(failureMessages(), 0);
}

QTEST_GUILESS_MAIN(DubinsPathPredictorClientTest)
#include "tst_DubinsPathPredictorClient.moc"
