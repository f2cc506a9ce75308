/*
 * Runs one end-to-end check: a str2str caster serves RTCM frames, NtripManager fetches them with
 * settings read from a loopback HTTP server, and PX4's own listener command shows what arrived.
 * Order matters, since the caster must be up before its port goes into the settings, and the
 * vehicle must be active with a raw GPS position before the manager is created. Stopping the
 * caster at the end checks the error path.
 */
#include "VehicleTestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "CasterFixtures.h"
#include "CustomFirmwarePlugin.h"
#include "NtripManager.h"
#include "Px4Kit.h"
#include "Utility/LoopbackHttpServer.h"

using vehicle_apps::NtripApp;

// RTK corrections from RTKLIB's str2str caster, through the NTRIP manager, to
// the PX4 autopilot: its gps_inject_data topic shows the frames. The vehicle's
// NTRIP app is a loopback server on 127.0.0.1:80, where the autopilot's MAVLink
// comes from.
class NtripPX4SitlTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void correctionsReachTheAutopilot();

private:
    // Declared before _kit, so the directory is destroyed after the kit that was given its path.
    QTemporaryDir _work;
    std::unique_ptr<Px4Kit> _kit;
};

void NtripPX4SitlTest::initTestCase()
{
    static CustomFirmwarePluginFactory factory;
    Q_UNUSED(factory)
    _kit = std::make_unique<Px4Kit>(_work.path());
}

void NtripPX4SitlTest::correctionsReachTheAutopilot()
{
    PX4KIT_IN_OWN_NAMESPACE(300000);

    rtkfeed_test::Str2Str caster("base", "pa55", "ZURICH");
    if (!caster.ok()) {
        QSKIP("str2str (Debian package rtklib) is not installed or did not start");
    }
    QVERIFY(caster.connectInput());

    // Host, port, mountpoint and login must agree with the caster above; the port is known only at
    // run time. The request handler captures this object by reference, so it has to be declared
    // ahead of the server.
    QJsonObject settings{ { "enable_ntrip", true },  { "use_vehicle_connectivity", false }, { "use_kelvra", false },
                          { "use_virtual_reference", false }, { "use_local_datum", true }, { "use_tls", false },
                          { "host", "127.0.0.1" },   { "port", caster.casterPort() },       { "mountpoint", "ZURICH" },
                          { "username", "base" },    { "password", "pa55" } };
    LoopbackHttpServer app(
        [&](const LoopbackHttpServer::Request& r) {
            LoopbackHttpServer::Response response;
            if (r.path.startsWith("/api/apps/v1.0/apps?check_status=true")) {
                // Author and name joined by a dot form the path segment that the settings branch
                // below compares against, so change them together.
                const QJsonObject entry{ { "app-author", "duv.tarvexon" }, { "app-name", "rtkfeed" },
                                         { "status", "running" },      { "settings", QJsonArray() } };
                response.body = QJsonDocument(QJsonArray{ entry }).toJson();
            } else if (r.path == "/apps/duv.tarvexon.rtkfeed/api/settings") {
                response.body = QJsonDocument(settings).toJson();
            } else {
                response.body = "[]";
            }
            return response;
        },
        QHostAddress::LocalHost, 80);
    QVERIFY(app.isListening());

    VehicleFixture f;
    f.host.nam.reset(new QNetworkAccessManager());
    // Listening starts before the autopilot does, so its first messages find an open socket.
    QVERIFY(f.listenForAutopilot());

    QString error;
    QVERIFY2(_kit->start(&error), qPrintable(error));
    Vehicle* vehicle = f.waitForVehicle(_kit->systemId(), 15000);
    QVERIFY(vehicle);
    QTRY_COMPARE_WITH_TIMEOUT(f.manager.activeVehicle(), vehicle, 10000);
    // Once the autopilot has a position the stream starts.
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->gpsFactGroup() && vehicle->gpsFactGroup()->rawGpsCoordValid(), 90000);

    NtripManager manager;
    QTRY_COMPARE_WITH_TIMEOUT(manager.rtcmStatus(), NtripApp::Success, 20000);

    // A 1005 frame (station position, 19 bytes of payload) again and again, as
    // a base sends it.
    const auto small = rtkfeed_test::makeFrame(1005, 19);
    QString topic;
    // The frame is resent before each look at the topic, for up to 60 rounds with 250 ms between
    // send and query, because one frame could pass before the link is ready to forward it.
    for (int i = 0; i < 60 && !topic.contains(QLatin1String("len: 25")); i++) {
        QVERIFY(caster.send(small));
        QTest::qWait(250);
        topic = _kit->command(QStringLiteral("listener"), { QStringLiteral("gps_inject_data") }, 5000);
    }
    QVERIFY2(topic.contains(QLatin1String("len: 25")), qPrintable(topic));   // 19 + 6 bytes of framing

    caster.stop();
    QTRY_COMPARE_WITH_TIMEOUT(manager.rtcmStatus(), NtripApp::Error, 20000);
    QCOMPARE(manager.rtcmStatusErrorStr(), QStringLiteral("Not Connected"));
    manager.shutdown();
    _kit->stop();
}

QTEST_GUILESS_MAIN(NtripPX4SitlTest)
#include "tst_NtripPX4Sitl.moc"
