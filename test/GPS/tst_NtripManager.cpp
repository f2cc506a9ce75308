#include "VehicleTestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QMutex>
#include <QProcess>
#include <unistd.h>

#include "CasterFixtures.h"
#include "GPSManager.h"
#include "NtripManager.h"
#include "Utility/KelvraEndPoint.h"
#include "Utility/LoopbackHttpServer.h"

using vehicle_apps::NtripApp;

namespace {

// A vehicle's cloud identity of the two fields the corrections service reads.
VehicleInfo cloudIdentity(const QString& fcid, const QString& uuid)
{
    VehicleInfo info;
    info.fcid = fcid;
    info.uuid = uuid;
    return info;
}

// The station's cloud sign-in as a test sets it.
class TestCloudSession : public CloudSession
{
public:
    QString token;
    VehicleInfo vehicle;

    QString jwtToken() const override { return token; }
    VehicleInfo currentVehicle() const override { return vehicle; }
    void signIn(const QString& value)
    {
        token = value;
        emit jwtTokenChanged();
    }
    void identify(const VehicleInfo& info)
    {
        vehicle = info;
        emit currentVehicleChanged(info);
    }
};

// Every line the test process logs, debug lines included, to show what never
// reaches the log.
QMutex logMutex;
QStringList loggedLines;
QtMessageHandler previousHandler = nullptr;

void recordingHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    {
        QMutexLocker lock(&logMutex);
        loggedLines << message;
    }
    if (type != QtDebugMsg && previousHandler) {
        previousHandler(type, context, message);
    }
}

QString logged()
{
    QMutexLocker lock(&logMutex);
    return loggedLines.join('\n');
}

// CRC-24Q of an RTCM 3 frame's bytes before its CRC.
uint32_t ntripCrc(const std::vector<uint8_t>& bytes)
{
    uint32_t crc = 0;
    for (uint8_t byte : bytes) {
        crc ^= uint32_t(byte) << 16;
        for (int b = 0; b < 8; b++) {
            crc <<= 1;
            if (crc & 0x1000000) {
                crc ^= 0x1864CFB;
            }
        }
    }
    return crc & 0xFFFFFF;
}

const char* kCredentialsPath = "/cloud/vehicles/services/ntrip_rtk_corrections_subscription";

} // namespace

// The NTRIP manager with real parts: the vehicle's NTRIP app is a loopback
// HTTP server on 127.0.0.1:80 (the vehicle's address is where its MAVLink
// comes from), the caster is RTKLIB's str2str or a scripted one, and a fake
// vehicle receives the GPS_RTCM_DATA.
class NtripManagerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void correctionsFromCasterReachTheVehicle();
    void notEnabledOrVehicleConnectivityRunsNoStream_data();
    void notEnabledOrVehicleConnectivityRunsNoStream();
    void cloudServiceWithoutLoginIsReported();
    void refusedCredentialsAreNotRetried();
    void failingCasterIsRetriedWithGrowingPauses();
    void streamWithoutValidRtcmIsAnError();
    void correctionsToTheVehicleAreRateBound();
    void shutdownWhileStreaming();
    void baseReceiverConnectingOpensTheStreamAgain();
    void settingsPageAddress();
    void cloudCredentialsStartTheStream();
    void badCloudRepliesChangeNothing_data();
    void badCloudRepliesChangeNothing();
    void noCloudRequestWithout_data();
    void noCloudRequestWithout();
    void cloudCredentialsUnusedWithoutTheCloudService();

private:
    void startCloud(const std::function<LoopbackHttpServer::Response(const LoopbackHttpServer::Request&)>& answer);
    QList<LoopbackHttpServer::Request> cloudRequests() const;
    static QJsonObject cloudConfiguration(int port);
    static LoopbackHttpServer::Response credentialsReply(const QJsonObject& credentials);

    void startVehicle();
    void serveConfiguration(const QJsonObject& settings);
    QByteArray rtcmReceived() const;
    static QJsonObject configuration(const QString& host, int port, bool enable = true, bool vehicleConnectivity = false,
                                     bool kelvra = false);

    VehicleFixture* _f = nullptr;
    FakeVehicle* _fake = nullptr;
    LoopbackHttpServer* _app = nullptr;
    LoopbackHttpServer* _cloud = nullptr;
    QJsonObject _settings;
    QByteArray _status = R"({"status":1})";
};

void NtripManagerTest::initTestCase()
{
    // The vehicle's companion computer serves on port 80 of the vehicle's
    // address: only inside a network namespace of our own.
    LoopbackHttpServer probe([](const LoopbackHttpServer::Request&) { return LoopbackHttpServer::Response(); },
                             QHostAddress::LocalHost, 80);
    if (!probe.isListening()) {
        QSKIP("port 80 on 127.0.0.1 is not available (the test needs a network namespace of its own, as root)");
    }
    QLoggingCategory::setFilterRules(QStringLiteral("NtripLog.debug=true"));
    previousHandler = qInstallMessageHandler(recordingHandler);
}

QJsonObject NtripManagerTest::configuration(const QString& host, int port, bool enable, bool vehicleConnectivity,
                                            bool kelvra)
{
    return QJsonObject{ { "enable_ntrip", enable },         { "use_vehicle_connectivity", vehicleConnectivity },
                        { "use_kelvra", kelvra },           { "use_virtual_reference", false },
                        { "use_local_datum", true },        { "use_tls", false },
                        { "host", host },                   { "port", port },
                        { "mountpoint", "ZURICH" },         { "username", "base" },
                        { "password", "pa55" } };
}

void NtripManagerTest::init()
{
    _f = new VehicleFixture();
    _f->host.nam.reset(new QNetworkAccessManager());
    _settings = QJsonObject();
    _status = R"({"status":1})";
    _app = new LoopbackHttpServer(
        [this](const LoopbackHttpServer::Request& r) {
            LoopbackHttpServer::Response response;
            if (r.path.startsWith("/api/apps/v1.0/apps?check_status=true")) {
                const QJsonObject entry{ { "app-author", "duv.tarvexon" }, { "app-name", "rtkfeed" },
                                         { "status", "running" },      { "settings", QJsonArray() } };
                response.body = QJsonDocument(QJsonArray{ entry }).toJson();
            } else if (r.path.startsWith("/api/apps/v1.0/apps?location=external")) {
                response.body = "[]";
            } else if (r.path == "/apps/duv.tarvexon.rtkfeed/api/settings" && !_settings.isEmpty()) {
                response.body = QJsonDocument(_settings).toJson();
            } else if (r.path == "/apps/duv.tarvexon.rtkfeed/api/status") {
                response.body = _status;
            } else {
                response.status = 404;
            }
            return response;
        },
        QHostAddress::LocalHost, 80);
    QVERIFY(_app->isListening());
}

void NtripManagerTest::cleanup()
{
    delete _fake;
    _fake = nullptr;
    delete _f;
    _f = nullptr;
    delete _app;
    _app = nullptr;
    delete _cloud;
    _cloud = nullptr;
}

void NtripManagerTest::startVehicle()
{
    _fake = new FakeVehicle(7, 1);
    QVERIFY(_f->connectVehicle(*_fake, QStringLiteral("vehicle")));
    _fake->startHeartbeats(100);
    Vehicle* vehicle = _f->waitForVehicle(7);
    QVERIFY(vehicle);
    QTRY_COMPARE(_f->manager.activeVehicle(), vehicle);
    QVERIFY(vehicle->vehicleApps());

    // A 3D fix with twelve satellites near Zurich.
    mavlink_message_t gps;
    mavlink_msg_gps_raw_int_pack_chan(7, 1, 0, &gps, 0, GPS_FIX_TYPE_3D_FIX, 473977420, 85455940, 488000, 90, 120, 0, 0,
                                      12, 0, 0, 0, 0, 0, 0);
    mavlink_message_t position;
    mavlink_msg_global_position_int_pack_chan(7, 1, 0, &position, 0, 473977420, 85455940, 488000, 0, 0, 0, 0, 0);
    // As an autopilot does: the position several times a second.
    auto* feed = new QTimer(_fake);
    FakeVehicle* fake = _fake;
    connect(feed, &QTimer::timeout, fake, [fake, gps, position] {
        fake->sendMessage(gps);
        fake->sendMessage(position);
    });
    feed->start(200);
    QTRY_VERIFY(vehicle->gpsFactGroup() && vehicle->gpsFactGroup()->rawGpsCoordValid());
    QTRY_VERIFY(vehicle->coordinate().isValid());
}

void NtripManagerTest::serveConfiguration(const QJsonObject& settings)
{
    _settings = settings;
}

QByteArray NtripManagerTest::rtcmReceived() const
{
    QByteArray data;
    for (const mavlink_message_t& m : _fake->receivedMessages()) {
        if (m.msgid == MAVLINK_MSG_ID_GPS_RTCM_DATA) {
            mavlink_gps_rtcm_data_t rtcm;
            mavlink_msg_gps_rtcm_data_decode(&m, &rtcm);
            data.append(reinterpret_cast<const char*>(rtcm.data), rtcm.len);
        }
    }
    return data;
}

void NtripManagerTest::correctionsFromCasterReachTheVehicle()
{
    rtkfeed_test::Str2Str caster("base", "pa55", "ZURICH");
    if (!caster.ok()) {
        QSKIP("str2str (Debian package rtklib) is not installed or did not start");
    }
    QVERIFY(caster.connectInput());
    serveConfiguration(configuration("127.0.0.1", caster.casterPort()));
    startVehicle();
    NtripManager manager;
    QSignalSpy status(&manager, &NtripManager::rtcmStatusChanged);
    // The vehicle's app answers first (slow on a loaded machine under the sanitizers).
    QTRY_VERIFY_WITH_TIMEOUT(manager.streamWanted(), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(manager.rtcmStatus(), NtripApp::Success, 60000);

    QByteArray sent;
    for (int i = 0; i < 12; i++) {
        const auto frame = rtkfeed_test::makeFrame(uint16_t(1074 + i % 3), size_t(30 + 80 * i), uint8_t(i));
        sent.append(reinterpret_cast<const char*>(frame.data()), int(frame.size()));
        QVERIFY(caster.send(frame));
        QTest::qWait(30);
    }
    QTRY_COMPARE_WITH_TIMEOUT(rtcmReceived().size(), sent.size(), 5000);
    QCOMPARE(rtcmReceived(), sent);
    // Sent in the clear: the operator is told.
    bool warned = false;
    for (const QString& m : _f->host.appMessages) {
        warned |= m.contains("without TLS");
    }
    QVERIFY(warned);

    // The caster goes away: the stream is lost.
    caster.stop();
    QTRY_COMPARE_WITH_TIMEOUT(manager.rtcmStatus(), NtripApp::Error, 15000);
    QCOMPARE(manager.rtcmStatusErrorStr(), QStringLiteral("Not Connected"));
}

void NtripManagerTest::notEnabledOrVehicleConnectivityRunsNoStream_data()
{
    QTest::addColumn<bool>("enable");
    QTest::addColumn<bool>("vehicleConnectivity");
    QTest::addColumn<int>("status");
    QTest::newRow("not enabled") << false << false << int(NtripApp::Undefined);
    // The vehicle streams itself: its app's status is shown.
    QTest::newRow("vehicle connectivity") << true << true << int(NtripApp::Success);
}

void NtripManagerTest::notEnabledOrVehicleConnectivityRunsNoStream()
{
    QFETCH(bool, enable);
    QFETCH(bool, vehicleConnectivity);
    QFETCH(int, status);
    rtkfeed_test::ScriptedCaster caster({ { "ICY 200 OK\r\n" } }, false);
    serveConfiguration(configuration("127.0.0.1", caster.port(), enable, vehicleConnectivity));
    startVehicle();
    NtripManager manager;
    QTRY_COMPARE_WITH_TIMEOUT(int(manager.rtcmStatus()), status, 60000);
    QCOMPARE(manager.useVehicleConnectivity(), vehicleConnectivity);
    QTest::qWait(1500);
    QVERIFY(!manager.streamWanted());
    QCOMPARE(caster.connections(), 0);
}

void NtripManagerTest::cloudServiceWithoutLoginIsReported()
{
    QJsonObject settings = configuration("ignored", 1);
    settings["use_kelvra"] = true;
    settings["username"] = "";
    serveConfiguration(settings);
    startVehicle();
    NtripManager manager;
    QTRY_COMPARE_WITH_TIMEOUT(manager.rtcmStatusErrorStr(), QStringLiteral("SKL Pilot login required"), 60000);
    QCOMPARE(manager.rtcmStatus(), NtripApp::Error);
    QVERIFY(manager.useKelvra());
    QVERIFY(!manager.streamWanted());
}

void NtripManagerTest::refusedCredentialsAreNotRetried()
{
    rtkfeed_test::ScriptedCaster caster({ { "HTTP/1.1 401 Unauthorized\r\n\r\n" } }, true);
    serveConfiguration(configuration("127.0.0.1", caster.port()));
    startVehicle();
    NtripManager manager;
    QTRY_VERIFY_WITH_TIMEOUT(manager.rtcmStatusErrorStr().startsWith("Authorization failed"), 60000);
    QCOMPARE(manager.rtcmStatus(), NtripApp::Error);
    // The vehicle's position coming back (a GPS that timed out) offers the same
    // credentials to nobody.
    Vehicle* vehicle = _f->manager.activeVehicle();
    QVERIFY(vehicle);
    emit vehicle->vehicleCoordinateValidChanged();
    emit vehicle->activeGpsChanged();
    QTest::qWait(3000);
    QCOMPARE(caster.connections(), 1);
    QCOMPARE(manager.rtcmStatus(), NtripApp::Error);
    QVERIFY(!manager.streamWanted());
    QVERIFY(caster.request().find("pa55") == std::string::npos);   // Basic credentials, not the text
}

void NtripManagerTest::failingCasterIsRetriedWithGrowingPauses()
{
    rtkfeed_test::ScriptedCaster caster({ { "HTTP/1.1 503 Service Unavailable\r\n\r\n" } }, true);
    serveConfiguration(configuration("127.0.0.1", caster.port()));
    startVehicle();
    NtripManager manager;
    QTRY_VERIFY_WITH_TIMEOUT(caster.connections() >= 1, 60000);
    // Pauses of 1, 2 and 4 s: three attempts within five seconds of the first,
    // where a fixed one-second pause would make five or six.
    QTest::qWait(5000);
    QVERIFY2(caster.connections() >= 2 && caster.connections() <= 4,
             qPrintable(QString::number(caster.connections())));
    QCOMPARE(manager.rtcmStatus(), NtripApp::Error);
    QVERIFY(manager.streamWanted());
}

// "ICY 200 OK" and then bytes that never make a frame with a valid CRC: an error,
// nothing reaches the vehicle, and the attempts that follow count as failed ones.
void NtripManagerTest::streamWithoutValidRtcmIsAnError()
{
    std::string junk(40000, '\0');
    for (size_t i = 0; i < junk.size(); i++) {
        junk[i] = char(i % 5 == 0 ? 0xD3 : (i * 37) & 0xFF);
    }
    rtkfeed_test::ScriptedCaster caster({ { "ICY 200 OK\r\n" + junk } }, false);
    serveConfiguration(configuration("127.0.0.1", caster.port()));
    startVehicle();
    NtripManager manager;
    QTRY_COMPARE_WITH_TIMEOUT(manager.rtcmStatus(), NtripApp::Error, 60000);
    QCOMPARE(manager.rtcmStatusErrorStr(), QStringLiteral("Not Connected"));
    QVERIFY(logged().contains("No valid RTCM data"));
    // Retried after one and then two seconds, as any failed attempt.
    QTRY_VERIFY_WITH_TIMEOUT(caster.connections() >= 3, 15000);
    QVERIFY(manager.streamWanted());
    QCOMPARE(rtcmReceived(), QByteArray());
}

// A caster that sends far more than any correction stream: what reaches the vehicle
// stays within the bound, in whole frames, in the caster's order.
void NtripManagerTest::correctionsToTheVehicleAreRateBound()
{
    // 50 frames of 306 bytes every 100 ms, for ten seconds: ten times the bound.
    const int frameCount = 5000;
    std::vector<rtkfeed_test::ScriptedCaster::Step> flood{ { "ICY 200 OK\r\n" } };
    for (int i = 0; i < frameCount; i++) {
        // The frame's number in its first payload bytes after the message type.
        auto frame = rtkfeed_test::makeFrame(1077, 300, uint8_t(i));
        frame[5] = uint8_t(i >> 8);
        frame[6] = uint8_t(i);
        // makeFrame's CRC covers the bytes it made: make it again over the numbered ones.
        std::vector<uint8_t> body(frame.begin(), frame.end() - 3);
        const uint32_t crc = ntripCrc(body);
        frame[frame.size() - 3] = uint8_t(crc >> 16);
        frame[frame.size() - 2] = uint8_t(crc >> 8);
        frame[frame.size() - 1] = uint8_t(crc);
        if (i % 50 == 0) {
            flood.push_back({ std::string(), 100 });
        }
        flood.back().bytes += rtkfeed_test::asText(frame);
    }
    rtkfeed_test::ScriptedCaster caster(flood, false);
    serveConfiguration(configuration("127.0.0.1", caster.port()));
    startVehicle();
    QElapsedTimer sinceStart;
    sinceStart.start();
    NtripManager manager;
    QTRY_COMPARE_WITH_TIMEOUT(manager.rtcmStatus(), NtripApp::Success, 30000);

    // The burst and then a second's worth more.
    const int wanted = NtripManager::kRtcmBurstBytes + NtripManager::kMaxRtcmBytesPerSecond;
    QTRY_VERIFY_WITH_TIMEOUT(rtcmReceived().size() >= wanted, 20000);
    const qint64 elapsedMs = sinceStart.elapsed();
    const QByteArray received = rtcmReceived();
    const double allowed = NtripManager::kRtcmBurstBytes + NtripManager::kMaxRtcmBytesPerSecond * elapsedMs / 1000.0 + 306;
    qInfo() << "RTCM bytes at the vehicle:" << received.size() << "in" << elapsedMs << "ms, of"
            << frameCount * 306 << "sent by the caster; the bound allows" << qint64(allowed);
    QVERIFY2(received.size() <= allowed, qPrintable(QString::number(received.size())));

    // Whole frames, each one the caster sent, in its order.
    int previous = -1;
    int frames = 0;
    // The last frame's second message may still be on its way.
    int offset = 0;
    for (; received.size() - offset >= 306;) {
        QCOMPARE(uint8_t(received[offset]), uint8_t(0xD3));
        const int number = (uint8_t(received[offset + 5]) << 8) | uint8_t(received[offset + 6]);
        QVERIFY(number > previous && number < frameCount);
        previous = number;
        const std::vector<uint8_t> frame(received.begin() + offset, received.begin() + offset + 306);
        QCOMPARE(ntripCrc(std::vector<uint8_t>(frame.begin(), frame.end() - 3)),
                 (uint32_t(frame[303]) << 16) | (uint32_t(frame[304]) << 8) | frame[305]);
        offset += 306;
        frames++;
    }
    QVERIFY(offset == received.size() || uint8_t(received[offset]) == 0xD3);
    // Frames past the bound are dropped, not held back: the vehicle has the caster's
    // recent frames, and most of those before them never arrive.
    QVERIFY2(previous > 2 * frames, qPrintable(QStringLiteral("%1 of %2").arg(frames).arg(previous)));
}

void NtripManagerTest::shutdownWhileStreaming()
{
    rtkfeed_test::ScriptedCaster caster({ { "ICY 200 OK\r\n" } }, false);
    serveConfiguration(configuration("127.0.0.1", caster.port()));
    startVehicle();
    NtripManager manager;
    QTRY_COMPARE_WITH_TIMEOUT(manager.rtcmStatus(), NtripApp::Success, 30000);
    QElapsedTimer timer;
    timer.start();
    manager.shutdown();
    QVERIFY2(timer.elapsed() < 5000, "shutdown must end the stream");
    manager.shutdown();   // a second call returns at once
}

void NtripManagerTest::baseReceiverConnectingOpensTheStreamAgain()
{
    // A good stream: a frame every 200 ms for a minute, so nothing but a new
    // start decision opens a second connection.
    std::vector<rtkfeed_test::ScriptedCaster::Step> script{ { "ICY 200 OK\r\n" } };
    for (int i = 0; i < 300; i++) {
        const auto frame = rtkfeed_test::makeFrame(1074, 60, uint8_t(i));
        script.push_back({ std::string(frame.begin(), frame.end()), 200 });
    }
    rtkfeed_test::ScriptedCaster caster(script, false);
    serveConfiguration(configuration("127.0.0.1", caster.port()));
    startVehicle();
    // The manager the GPS manager makes for itself, as the program has it.
    GPSManager gps(nullptr, nullptr);
    gps.setToolbox(nullptr);
    NtripManager* manager = gps.ntripManager();
    QVERIFY(manager);
    QTRY_COMPARE_WITH_TIMEOUT(manager->rtcmStatus(), NtripApp::Success, 30000);
    QCOMPARE(caster.connections(), 1);

    // A base receiver connects: the start is decided again, and a stream that
    // may run is opened anew.
    emit gps.onConnect();
    QTRY_COMPARE_WITH_TIMEOUT(caster.connections(), 2, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(manager->rtcmStatus(), NtripApp::Success, 30000);
    gps.shutdown();
}

void NtripManagerTest::settingsPageAddress()
{
    NtripManager idle;
    QCOMPARE(idle.ntripSettingsUrl(), QUrl());
    startVehicle();
    NtripManager manager;
    QCOMPARE(manager.ntripSettingsUrl(), QUrl("http://127.0.0.1/apps/duv.tarvexon.rtkfeed"));
}

// ---- cloud credentials --------------------------------------------------------

void NtripManagerTest::startCloud(
    const std::function<LoopbackHttpServer::Response(const LoopbackHttpServer::Request&)>& answer)
{
    // The local cloud environment: an API server on this machine, port 3000.
    QSettings().setValue(QStringLiteral("Kelvra/KelvraEnviroment"), 2);
    QCOMPARE(KelvraEndPoint::getCurrentConfig().apiBaseUrl, QStringLiteral("http://localhost:3000/cloud"));
    _cloud = new LoopbackHttpServer(answer, QHostAddress::LocalHost, 3000);
    QVERIFY(_cloud->isListening());
}

QList<LoopbackHttpServer::Request> NtripManagerTest::cloudRequests() const
{
    return _cloud ? _cloud->requests : QList<LoopbackHttpServer::Request>();
}

QJsonObject NtripManagerTest::cloudConfiguration(int port)
{
    QJsonObject settings = configuration("127.0.0.1", port);
    settings["use_kelvra"] = true;
    settings["username"] = "";
    settings["password"] = "";
    return settings;
}

LoopbackHttpServer::Response NtripManagerTest::credentialsReply(const QJsonObject& credentials)
{
    LoopbackHttpServer::Response response;
    response.body = QJsonDocument(QJsonObject{ { "credentials", credentials }, { "plan", "rtk" } }).toJson();
    return response;
}

void NtripManagerTest::cloudCredentialsStartTheStream()
{
    // The cloud's caster: TLS on its fixed port, reached through a socat relay
    // to a scripted caster with a certificate for 127.0.0.1.
    rtkfeed_test::TestCertificates certificates;
    QVERIFY(certificates.ok);
    const auto frame = rtkfeed_test::makeFrame(1005, 19, 3);
    const rtkfeed_test::ScriptedCaster::Tls tls{ certificates.serverCert, certificates.serverKey };
    rtkfeed_test::ScriptedCaster caster({ { "ICY 200 OK\r\n" }, { rtkfeed_test::asText(frame), 300 } }, false, &tls);
    QProcess relay;
    relay.start(QStringLiteral("socat"),
                { QStringLiteral("TCP-LISTEN:%1,bind=127.0.0.1,reuseaddr,fork").arg(NtripApp::kKelvraPort),
                  QStringLiteral("TCP:127.0.0.1:%1").arg(caster.port()) });
    if (!relay.waitForStarted()) {
        QSKIP("socat is not installed");
    }
    qputenv("SSL_CERT_FILE", QByteArray::fromStdString(certificates.ca));
    QSettings().setValue(NtripApp::kStandardHostKey, QStringLiteral("127.0.0.1"));

    startCloud([](const LoopbackHttpServer::Request&) {
        return credentialsReply(QJsonObject{ { "login", "cl0udUser" }, { "password", "s3cretPass" } });
    });
    serveConfiguration(cloudConfiguration(1));
    startVehicle();
    NtripManager manager;
    QTRY_COMPARE_WITH_TIMEOUT(manager.rtcmStatusErrorStr(), QStringLiteral("SKL Pilot login required"), 60000);
    QVERIFY(cloudRequests().isEmpty());

    TestCloudSession session;
    session.token = QStringLiteral("eyJhbGciOi.tokenBody.sig");
    session.vehicle = cloudIdentity(QStringLiteral("FC 17&x=1"), QStringLiteral("5d2c9e1a-77b0"));
    manager.setCloudSession(&session);
    QTRY_VERIFY_WITH_TIMEOUT(!cloudRequests().isEmpty(), 5000);
    const LoopbackHttpServer::Request request = cloudRequests().first();
    QCOMPARE(request.method, QByteArray("GET"));
    // Query items in order, each value encoded so that it cannot add another.
    QCOMPARE(request.path, QByteArray(kCredentialsPath) + "?fcid=FC%2017%26x%3D1&uuid=5d2c9e1a-77b0");
    QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
    // The local API server is reached over plain HTTP: the token stays home.
    QCOMPARE(request.headers.value("authorization"), QByteArray());

    // The cloud's credentials open the stream.
    QTRY_COMPARE_WITH_TIMEOUT(manager.rtcmStatus(), NtripApp::Success, 15000);
    QCOMPARE(manager.rtcmStatusErrorStr(), QStringLiteral("Not Connected"));
    const std::string basic = QByteArray("cl0udUser:s3cretPass").toBase64().toStdString();
    QVERIFY2(caster.request().find(basic) != std::string::npos, caster.request().c_str());
    QVERIFY(caster.request().find("GET /POLARIS_LOCAL ") != std::string::npos);
    QTRY_COMPARE_WITH_TIMEOUT(rtcmReceived().size(), int(frame.size()), 5000);

    // Signing in again asks again, once per token.
    session.signIn(session.token);
    QTRY_COMPARE_WITH_TIMEOUT(cloudRequests().size(), 2, 5000);

    const QString log = logged();
    QVERIFY(log.contains("cl0udUser"));   // the caster user is logged, as the configuration's
    QVERIFY(!log.contains("s3cretPass"));
    QVERIFY(!log.contains("tokenBody"));

    manager.shutdown();
    relay.kill();
    relay.waitForFinished();
    qunsetenv("SSL_CERT_FILE");
}

void NtripManagerTest::badCloudRepliesChangeNothing_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("warning");

    QTest::newRow("server error") << 500 << QByteArray(R"({"credentials":{"login":"u","password":"s3cretPass"}})")
                                  << "Error from url";
    QTest::newRow("not found") << 404 << QByteArray() << "Error code 404";
    QTest::newRow("not JSON") << 200 << QByteArray("login=u password=s3cretPass") << "Error parsing json 27";
    QTest::newRow("empty object") << 200 << QByteArray("{}") << "Error parsing json 2";
    QTest::newRow("no credentials member") << 200 << QByteArray(R"({"login":"u","password":"s3cretPass"})")
                                           << "Missing key";
    QTest::newRow("login only") << 200 << QByteArray(R"({"credentials":{"login":"u"}})") << "Missing keys in";
    QTest::newRow("password only") << 200 << QByteArray(R"({"credentials":{"password":"s3cretPass"}})")
                                   << "Missing keys in";
    QTest::newRow("no answer within 5 s") << -1 << QByteArray() << "Error from url";
}

void NtripManagerTest::badCloudRepliesChangeNothing()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, warning);

    startCloud([status, body](const LoopbackHttpServer::Request&) {
        LoopbackHttpServer::Response response;
        response.status = status;
        response.body = body;
        return response;
    });
    serveConfiguration(cloudConfiguration(1));
    startVehicle();
    TestCloudSession session;
    session.token = QStringLiteral("eyJ.tokenBody.sig");
    session.vehicle = cloudIdentity(QStringLiteral("FC17"), QStringLiteral("uuid-1"));
    NtripManager manager;
    manager.setCloudSession(&session);
    QTRY_VERIFY_WITH_TIMEOUT(!cloudRequests().isEmpty(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(logged().contains(warning), 8000);
    QTest::qWait(1500);
    QVERIFY(!manager.streamWanted());
    QCOMPARE(manager.rtcmStatus(), NtripApp::Loading);
    QVERIFY(!logged().contains("s3cretPass"));
}

void NtripManagerTest::noCloudRequestWithout_data()
{
    QTest::addColumn<bool>("vehicleConnectivity");
    QTest::addColumn<QString>("token");
    QTest::addColumn<bool>("identified");
    QTest::addColumn<QString>("statusText");

    QTest::newRow("vehicle connectivity") << true << "eyJ.t.s" << true << "";
    QTest::newRow("nobody signed in") << false << "" << true << "SKL Pilot login required";
    QTest::newRow("vehicle not identified yet") << false << "eyJ.t.s" << false << "";
}

void NtripManagerTest::noCloudRequestWithout()
{
    QFETCH(bool, vehicleConnectivity);
    QFETCH(QString, token);
    QFETCH(bool, identified);
    QFETCH(QString, statusText);

    startCloud([](const LoopbackHttpServer::Request&) {
        return credentialsReply(QJsonObject{ { "login", "u" }, { "password", "p" } });
    });
    QJsonObject settings = cloudConfiguration(1);
    settings["use_vehicle_connectivity"] = vehicleConnectivity;
    serveConfiguration(settings);
    startVehicle();
    TestCloudSession session;
    session.token = token;
    if (identified) {
        session.vehicle = cloudIdentity(QStringLiteral("FC17"), QStringLiteral("uuid-1"));
    }
    NtripManager manager;
    manager.setCloudSession(&session);
    QTRY_COMPARE_WITH_TIMEOUT(manager.useKelvra(), true, 60000);
    session.signIn(token);
    if (!statusText.isEmpty()) {
        QTRY_COMPARE_WITH_TIMEOUT(manager.rtcmStatusErrorStr(), statusText, 5000);
    }
    QTest::qWait(1000);
    QVERIFY(cloudRequests().isEmpty());

    if (!identified) {
        // The identity arrives: the request follows.
        session.identify(cloudIdentity(QStringLiteral("FC17"), QStringLiteral("uuid-1")));
        QTRY_COMPARE_WITH_TIMEOUT(cloudRequests().size(), 1, 5000);
    }
}

void NtripManagerTest::cloudCredentialsUnusedWithoutTheCloudService()
{
    rtkfeed_test::ScriptedCaster caster({ { "ICY 200 OK\r\n" } }, false);
    startCloud([](const LoopbackHttpServer::Request&) {
        return credentialsReply(QJsonObject{ { "login", "cl0udUser" }, { "password", "s3cretPass" } });
    });
    serveConfiguration(configuration("127.0.0.1", caster.port()));
    startVehicle();
    TestCloudSession session;
    session.vehicle = cloudIdentity(QStringLiteral("FC17"), QStringLiteral("uuid-1"));
    NtripManager manager;
    manager.setCloudSession(&session);
    QTRY_COMPARE_WITH_TIMEOUT(manager.rtcmStatus(), NtripApp::Success, 30000);
    QCOMPARE(caster.connections(), 1);

    // A sign-in fetches credentials; the configuration keeps its own, and the
    // start decision runs again.
    session.signIn(QStringLiteral("eyJ.t.s"));
    QTRY_COMPARE_WITH_TIMEOUT(cloudRequests().size(), 1, 5000);
    // A stream that brought no frame is retried after a pause that grows with each try.
    QTRY_COMPARE_WITH_TIMEOUT(caster.connections(), 2, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!caster.request().empty(), 5000);
    const std::string basic = QByteArray("base:pa55").toBase64().toStdString();
    QVERIFY2(caster.request().find(basic) != std::string::npos, caster.request().c_str());
}

QTEST_GUILESS_MAIN(NtripManagerTest)
#include "tst_NtripManager.moc"
