#include "VehicleTestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <unistd.h>

#include "CasterFixtures.h"
#include "NtripManager.h"
#include "Utility/LoopbackHttpServer.h"

using vehicle_apps::NtripApp;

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
    void shutdownWhileStreaming();
    void settingsPageAddress();

private:
    void startVehicle();
    void serveConfiguration(const QJsonObject& settings);
    QByteArray rtcmReceived() const;
    static QJsonObject configuration(const QString& host, int port, bool enable = true, bool vehicleConnectivity = false,
                                     bool kelvra = false);

    VehicleFixture* _f = nullptr;
    FakeVehicle* _fake = nullptr;
    LoopbackHttpServer* _app = nullptr;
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
    QTRY_VERIFY_WITH_TIMEOUT(manager.streamWanted(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(manager.rtcmStatus(), NtripApp::Success, 10000);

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
    QTRY_COMPARE_WITH_TIMEOUT(int(manager.rtcmStatus()), status, 10000);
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
    QTRY_COMPARE_WITH_TIMEOUT(manager.rtcmStatusErrorStr(), QStringLiteral("SKL Pilot login required"), 10000);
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
    QTRY_VERIFY_WITH_TIMEOUT(manager.rtcmStatusErrorStr().startsWith("Authorization failed"), 10000);
    QCOMPARE(manager.rtcmStatus(), NtripApp::Error);
    QTest::qWait(3000);
    QCOMPARE(caster.connections(), 1);
    QVERIFY(!manager.streamWanted());
    QVERIFY(caster.request().find("pa55") == std::string::npos);   // Basic credentials, not the text
}

void NtripManagerTest::failingCasterIsRetriedWithGrowingPauses()
{
    rtkfeed_test::ScriptedCaster caster({ { "HTTP/1.1 503 Service Unavailable\r\n\r\n" } }, true);
    serveConfiguration(configuration("127.0.0.1", caster.port()));
    startVehicle();
    NtripManager manager;
    QTRY_VERIFY_WITH_TIMEOUT(caster.connections() >= 1, 10000);
    // Pauses of 1, 2 and 4 s: three attempts within five seconds of the first,
    // where a fixed one-second pause would make five or six.
    QTest::qWait(5000);
    QVERIFY2(caster.connections() >= 2 && caster.connections() <= 4,
             qPrintable(QString::number(caster.connections())));
    QCOMPARE(manager.rtcmStatus(), NtripApp::Error);
    QVERIFY(manager.streamWanted());
}

void NtripManagerTest::shutdownWhileStreaming()
{
    rtkfeed_test::ScriptedCaster caster({ { "ICY 200 OK\r\n" } }, false);
    serveConfiguration(configuration("127.0.0.1", caster.port()));
    startVehicle();
    NtripManager manager;
    QTRY_COMPARE_WITH_TIMEOUT(manager.rtcmStatus(), NtripApp::Success, 10000);
    QElapsedTimer timer;
    timer.start();
    manager.shutdown();
    QVERIFY2(timer.elapsed() < 5000, "shutdown must end the stream");
    manager.shutdown();   // a second call returns at once
}

void NtripManagerTest::settingsPageAddress()
{
    NtripManager idle;
    QCOMPARE(idle.ntripSettingsUrl(), QUrl());
    startVehicle();
    NtripManager manager;
    QCOMPARE(manager.ntripSettingsUrl(), QUrl("http://127.0.0.1/apps/duv.tarvexon.rtkfeed"));
}

QTEST_GUILESS_MAIN(NtripManagerTest)
#include "tst_NtripManager.moc"
