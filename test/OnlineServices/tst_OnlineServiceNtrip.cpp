/*
 * Plays one operator session from start to end in a single slot. initTestCase skips unless port 80
 * and TLS can be used, then points the settings at local servers. The slot starts the caster, its
 * relay, the cloud API, the vehicle app and a fake vehicle before it makes the NTRIP manager,
 * because the manager has to find them listening. The manager is held at its login request until
 * service->login() succeeds; then frames put into the caster are compared byte for byte with what
 * the fake vehicle got. The slot and rtcmReceived() share _fake.
 */
#include "VehicleTestSupport.h"

#include "Browser.h"
#include "CasterFixtures.h"
#include "CredentialStore.h"
#include "FakeCloud.h"
#include "NtripManager.h"
#include "OnlineService.h"
#include "OnlineUser.h"
#include "Utility/KelvraEndPoint.h"
#include "Utility/LoopbackHttpServer.h"

#include <QJsonArray>
#include <QProcess>

using fakecloud::FakeCloud;
using vehicle_apps::NtripApp;

// The cloud correction service through the online service: before the operator
// signs in the NTRIP manager asks for a login; after the browser sign-in the
// service's token fetches the cloud's caster credentials and the corrections of
// RTKLIB's str2str (behind a TLS relay on the cloud caster's port) reach the vehicle.
// Real parts throughout: the vehicle's NTRIP app on 127.0.0.1:80, the cloud API on
// localhost:3000, the identity provider over TLS, a fake vehicle on UDP; in a
// network namespace of the test's own.
class OnlineServiceNtripTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void signedInUserStreamsCloudCorrections();
    void cleanupTestCase();

private:
    QByteArray rtcmReceived() const;

    // Made in initTestCase after the skips and kept as a member, so it goes on answering while the
    // test slot signs in.
    std::unique_ptr<FakeCloud> _identity;
    VehicleFixture* _f = nullptr;
    // Set only while the test slot runs. rtcmReceived() dereferences it, so it may be called only
    // between the creation and the delete in that slot.
    FakeVehicle* _fake = nullptr;
};

void OnlineServiceNtripTest::initTestCase()
{
    // A QSettings built without arguments finds its storage by these two names, so they are set
    // before the first one is made.
    QCoreApplication::setOrganizationName(QStringLiteral("SkyloomTest"));
    QCoreApplication::setApplicationName(QStringLiteral("OnlineServiceNtripTest"));
    QStandardPaths::setTestModeEnabled(true);
    // The probe only finds out whether the port can be bound. It goes out of scope on return,
    // before the slot binds its own server to the same address and port.
    LoopbackHttpServer probe([](const LoopbackHttpServer::Request&) { return LoopbackHttpServer::Response(); },
                             QHostAddress::LocalHost, 80);
    if (!probe.isListening()) {
        QSKIP("port 80 on 127.0.0.1 is not available (the test needs a network namespace of its own, as root)");
    }
    if (!QSslSocket::supportsSsl() || !fakecloud::credentials().ok) {
        QSKIP("No TLS, or the openssl tool could not make a certificate");
    }
    fakecloud::trust();
    _identity = std::make_unique<FakeCloud>();
    QSettings settings;
    settings.setValue(QStringLiteral("Kelvra/KelvraEnviroment"), 2);
    settings.setValue(QStringLiteral("Kelvra/LocalLoginDomain"), _identity->host());
    settings.setValue(QLatin1String(OnlineService::kConnectivityUrlKey), QStringLiteral("http://127.0.0.1:9/generate_204"));
    // The slot's API server listens on port 3000 and answers below /cloud. If the settings above
    // led to another base URL, its requests would go elsewhere and show up only as a timeout much
    // later, so this is checked here.
    QCOMPARE(KelvraEndPoint::getCurrentConfig().apiBaseUrl, QStringLiteral("http://localhost:3000/cloud"));
}

void OnlineServiceNtripTest::cleanupTestCase()
{
    // Removing a group name also removes the keys below it, so the environment and the login
    // domain go together.
    QSettings().remove(QStringLiteral("Kelvra"));
    QSettings().remove(QStringLiteral("OnlineService"));
}

QByteArray OnlineServiceNtripTest::rtcmReceived() const
{
    QByteArray data;
    // Payloads are joined in the order of arrival, without a look at the flags or sequence of the
    // messages. A lost, repeated or swapped piece therefore shows up as a difference in the joined
    // bytes.
    for (const mavlink_message_t& m : _fake->receivedMessages()) {
        if (m.msgid == MAVLINK_MSG_ID_GPS_RTCM_DATA) {
            mavlink_gps_rtcm_data_t rtcm;
            mavlink_msg_gps_rtcm_data_decode(&m, &rtcm);
            // The data field has a fixed size, so only the first len bytes belong to the stream;
            // taking the whole array would add padding.
            data.append(reinterpret_cast<const char*>(rtcm.data), rtcm.len);
        }
    }
    return data;
}

void OnlineServiceNtripTest::signedInUserStreamsCloudCorrections()
{
    // The vehicle fixture takes the process's settings to a folder of its own: the
    // settings below are written after it.
    _f = new VehicleFixture();
    _f->host.nam.reset(new QNetworkAccessManager());
    QSettings().setValue(QLatin1String(OnlineService::kConnectivityUrlKey), QStringLiteral("http://127.0.0.1:9/generate_204"));

    // The cloud's caster: str2str, behind a TLS relay on the cloud caster's port.
    rtkfeed_test::Str2Str caster("cl0udUser", "s3cretPass", "POLARIS_LOCAL");
    if (!caster.ok()) {
        QSKIP("str2str (Debian package rtklib) is not installed or did not start");
    }
    QVERIFY(caster.connectInput());
    rtkfeed_test::TestCertificates certificates;
    QVERIFY(certificates.ok);
    QProcess relay;
    // The relay ends TLS and passes plain TCP on to the caster. With fork it keeps listening after
    // a connection, so a client that connects again still finds it; verify=0 means that the client
    // needs no certificate of its own.
    relay.start(QStringLiteral("socat"),
                { QStringLiteral("OPENSSL-LISTEN:%1,bind=127.0.0.1,reuseaddr,fork,cert=%2,key=%3,verify=0")
                      .arg(NtripApp::kKelvraPort)
                      .arg(QString::fromStdString(certificates.serverCert), QString::fromStdString(certificates.serverKey)),
                  QStringLiteral("TCP:127.0.0.1:%1").arg(caster.casterPort()) });
    if (!relay.waitForStarted()) {
        QSKIP("socat is not installed");
    }
    // A started process does not yet mean an open port. Without this wait a first connection could
    // be refused.
    QVERIFY(rtkfeed_test::waitForListen(NtripApp::kKelvraPort, 5000));
    // OpenSSL takes its default CA file from this variable. It is set before the manager exists
    // and unset at the end, so it does not outlast the slot.
    qputenv("SSL_CERT_FILE", QByteArray::fromStdString(certificates.ca));
    QSettings().setValue(NtripApp::kStandardHostKey, QStringLiteral("127.0.0.1"));

    // The cloud API: the caster credentials for a vehicle.
    LoopbackHttpServer cloud(
        [](const LoopbackHttpServer::Request& request) {
            LoopbackHttpServer::Response response;
            // Only the start of the path is compared, because the vehicle's ids follow in the
            // query. They are checked further down, on the recorded request.
            if (!request.path.startsWith("/cloud/vehicles/services/ntrip_rtk_corrections_subscription")) {
                response.status = 404;
                return response;
            }
            // This pair must equal the one the caster was started with. The app's settings leave
            // username and password empty, so the stream cannot get them from there.
            const QJsonObject credentials{ { "login", "cl0udUser" }, { "password", "s3cretPass" } };
            response.body = QJsonDocument(QJsonObject{ { "credentials", credentials }, { "plan", "rtk" } }).toJson();
            return response;
        },
        QHostAddress::LocalHost, 3000);
    QVERIFY(cloud.isListening());

    // The vehicle's NTRIP app, set to the cloud service.
    const QJsonObject appSettings{ { "enable_ntrip", true },       { "use_vehicle_connectivity", false },
                                   { "use_kelvra", true },         { "use_virtual_reference", false },
                                   { "use_local_datum", true },    { "use_tls", false },
                                   { "host", "127.0.0.1" },        { "port", caster.casterPort() },
                                   { "mountpoint", "ZURICH" },     { "username", "" },
                                   { "password", "" } };
    // The mountpoint in appSettings differs from the name given to the caster, and the login is
    // empty: these settings alone do not describe the stream that the test expects.
    LoopbackHttpServer app(
        [appSettings](const LoopbackHttpServer::Request& r) {
            LoopbackHttpServer::Response response;
            // The two list requests have the same path and differ only in the query, so the query
            // is part of the comparison.
            if (r.path.startsWith("/api/apps/v1.0/apps?check_status=true")) {
                // Author and name joined by a dot give the folder in the two app paths below,
                // duv.tarvexon.rtkfeed. A change here has to be made there too.
                const QJsonObject entry{ { "app-author", "duv.tarvexon" }, { "app-name", "rtkfeed" },
                                         { "status", "running" },      { "settings", QJsonArray() } };
                response.body = QJsonDocument(QJsonArray{ entry }).toJson();
            } else if (r.path.startsWith("/api/apps/v1.0/apps?location=external")) {
                response.body = "[]";
            } else if (r.path == "/apps/duv.tarvexon.rtkfeed/api/settings") {
                response.body = QJsonDocument(appSettings).toJson();
            } else if (r.path == "/apps/duv.tarvexon.rtkfeed/api/status") {
                response.body = R"({"status":1})";
            } else {
                response.status = 404;
            }
            return response;
        },
        QHostAddress::LocalHost, 80);
    QVERIFY(app.isListening());

    _fake = new FakeVehicle(7, 1);
    QVERIFY(_f->connectVehicle(*_fake, QStringLiteral("vehicle")));
    _fake->startHeartbeats(100);
    Vehicle* vehicle = _f->waitForVehicle(7);
    QVERIFY(vehicle);
    QTRY_COMPARE(_f->manager.activeVehicle(), vehicle);
    mavlink_message_t gps;
    // Positions are in 1e-7 degrees and heights in millimetres: 473977420 is 47.3977420 degrees
    // north, 85455940 is 8.5455940 degrees east, 488000 is 488 m.
    mavlink_msg_gps_raw_int_pack_chan(7, 1, 0, &gps, 0, GPS_FIX_TYPE_3D_FIX, 473977420, 85455940, 488000, 90, 120, 0, 0,
                                      12, 0, 0, 0, 0, 0, 0);
    mavlink_message_t position;
    mavlink_msg_global_position_int_pack_chan(7, 1, 0, &position, 0, 473977420, 85455940, 488000, 0, 0, 0, 0, 0);
    // The timer is a child of the fake vehicle, which is also the context of the connection, so
    // deleting the vehicle ends the feed and no message is sent through a dead pointer.
    auto* feed = new QTimer(_fake);
    FakeVehicle* fake = _fake;
    connect(feed, &QTimer::timeout, fake, [fake, gps, position] {
        fake->sendMessage(gps);
        fake->sendMessage(position);
    });
    feed->start(200);
    // The position is awaited before the manager is made, so the manager starts with a located
    // vehicle.
    QTRY_VERIFY(vehicle->coordinate().isValid());

    // The online service, its user not signed in, as the toolbox hands it to NTRIP.
    MemoryCredentialStore store;
    TestBrowser browser;
    auto service = std::make_unique<OnlineService>(nullptr, nullptr);
    service->setCredentialStore(&store);
    connect(service.get(), &OnlineService::requestOpenUrl, &browser, [&browser](const QUrl& url) { browser.open(url); });
    service->setToolbox(nullptr);
    VehicleInfo identity;
    // Both ids have to come back unchanged in the query of the credentials request.
    identity.fcid = QStringLiteral("FC-17");
    identity.uuid = QStringLiteral("5d2c9e1a-77b0");
    service->setCurrentVehicle(identity);

    // Declared after the service it points to, so on an early return too the manager is destroyed
    // first.
    auto manager = std::make_unique<NtripManager>();
    manager->setCloudSession(service.get());
    QTRY_COMPARE_WITH_TIMEOUT(manager->rtcmStatusErrorStr(), QStringLiteral("SKL Pilot login required"), 10000);
    // Has to stand before login(): no request may have reached the cloud API while nobody is
    // signed in.
    QVERIFY(cloud.requests.isEmpty());

    // The operator signs in: the credentials are fetched and the stream opens.
    QSignalSpy userChanged(service.get(), &OnlineService::userChanged);
    service->login();
    // wait() needs a signal that comes after it is called, so this relies on the sign-in finishing
    // in the event loop and not inside login().
    QVERIFY(userChanged.wait(10000));
    // The credentials are asked for the vehicle in use (other requests of the session may
    // reach the cloud before it).
    const auto credentialsRequest = [&cloud]() {
        // Gives the first matching path, or an empty array while there is none, which is what the
        // wait below polls for.
        for (const auto& request : cloud.requests) {
            if (request.path.startsWith("/cloud/vehicles/services/ntrip_rtk_corrections_subscription")) {
                return request.path;
            }
        }
        return QByteArray();
    };
    QTRY_VERIFY_WITH_TIMEOUT(!credentialsRequest().isEmpty(), 15000);
    QVERIFY2(credentialsRequest().contains("fcid=FC-17&uuid=5d2c9e1a-77b0"), credentialsRequest().constData());
    QTRY_COMPARE_WITH_TIMEOUT(manager->rtcmStatus(), NtripApp::Success, 15000);

    QByteArray sent;
    for (int i = 0; i < 6; i++) {
        // The types run 1074, 1075, 1076 and start again; the size argument grows from 40 to 340
        // in steps of 60. A GPS_RTCM_DATA message holds at most 180 bytes, so from 220 on a frame
        // has to be split and rtcmReceived() puts it together again.
        const auto frame = rtkfeed_test::makeFrame(uint16_t(1074 + i % 3), size_t(40 + 60 * i), uint8_t(i));
        sent.append(reinterpret_cast<const char*>(frame.data()), int(frame.size()));
        QVERIFY(caster.send(frame));
        QTest::qWait(30);
    }
    // The length is polled first, as the frames arrive over time; once it fits, the content is
    // compared a single time.
    QTRY_COMPARE_WITH_TIMEOUT(rtcmReceived().size(), sent.size(), 10000);
    QCOMPARE(rtcmReceived(), sent);

    // The manager goes before the service it uses, and the fake vehicle before the fixture it was
    // connected through. The relay is stopped once no client is left.
    manager->shutdown();
    manager.reset();
    service.reset();
    delete _fake;
    _fake = nullptr;
    delete _f;
    _f = nullptr;
    relay.kill();
    relay.waitForFinished();
    qunsetenv("SSL_CERT_FILE");
    QSettings().remove(NtripApp::kStandardHostKey);
}

QTEST_GUILESS_MAIN(OnlineServiceNtripTest)
#include "tst_OnlineServiceNtrip.moc"
