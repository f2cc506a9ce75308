/*
 * Drives a VehicleApps client over TLS and compares its signals, status and messages, and the
 * requests the server recorded, with what is expected. One certificate serves the whole run, while
 * each test starts with a new server and an empty message list. Answers arrive through the event
 * loop, so tests wait for a signal count, a status or a request count before they compare. A
 * settings write needs a usable read before it, because the client sends back the document it read
 * with the new values put in.
 */
#include "FakeFixedWingLandingApp.h"
#include "FixedWingLandingApp.h"
#include "VehicleHost.h"
#include "VehicleTestSupport.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

// The fixed-wing landing app client against a loopback HTTPS fake of the
// vehicle's app service, with a certificate made for the test by the openssl tool.
namespace {

// Keeps the text of each message so a test can compare the whole list; the two numbers that come
// with it are dropped.
class MessageHost : public VehicleHost
{
public:
    void showMessage(const QString& message, int, int) override { messages << message; }
    QStringList messages;
};

// Takes the trim as a JSON value so that a test can pass it as a string, the form the other
// settings have, or as a number. The bare 7 at index 5 is no object on purpose: the client has to
// step over it and still send it back.
QByteArray settingsDocument(const QJsonValue& trim)
{
    QJsonArray settings{
        QJsonObject{ { "name", "TRIM_AIRSPEED" }, { "value", trim }, { "unit", "m/s" } },
        QJsonObject{ { "name", "TERMINAL_PITCH" }, { "value", "-5.0" } },
        QJsonObject{ { "name", "TARGET_LOCATION_X" }, { "value", "0" } },
        QJsonObject{ { "name", "TARGET_LOCATION_Y" }, { "value", "0" } },
        QJsonObject{ { "name", "EXECUTION_INDEX" }, { "value", "0" } },
        QJsonValue(7),
    };
    return QJsonDocument(QJsonObject{ { "app", "fixedwing-landing" }, { "settings", settings } }).toJson();
}

} // namespace

class FixedWingLandingAppTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void unverifiedVehicleGetsNoRequest();
    void readWriteAndReload();
    void numericTrimReadsAsZero();
    void writeBeforeReadSendsNothing();
    void otherStatusChangesNothing();
    void emptyAddressKeepsTheVehicle();
    void statusWritesOnlyChanges();
    void followsTheActiveVehicle();

private:
    std::unique_ptr<VehicleApps> makeClient(bool pinned);

    QTemporaryDir _dir;
    QSslCertificate _certificate;
    QSslKey _key;
    std::unique_ptr<TlsAppServer> _server;
    MessageHost _host;
};

// A skip here skips every test of the class, so a machine without TLS or the openssl tool reports
// no failures. The certificate is self-signed, so it is trusted only where a test pins it, and
// -nodes leaves the key without a passphrase so that QSslKey can read it.
void FixedWingLandingAppTest::initTestCase()
{
    QVERIFY(_dir.isValid());
    if (!QSslSocket::supportsSsl()) {
        QSKIP("No TLS support in this Qt build");
    }
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  { "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=vehicle-computer",
                    "-keyout", _dir.filePath("key.pem"), "-out", _dir.filePath("cert.pem") });
    // waitForFinished() also returns false when the tool cannot be started, so a missing openssl
    // ends in the skip too.
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) {
        QSKIP("The openssl tool could not make a certificate");
    }
    QFile certFile(_dir.filePath("cert.pem"));
    QFile keyFile(_dir.filePath("key.pem"));
    QVERIFY(certFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
    _certificate = QSslCertificate(&certFile, QSsl::Pem);
    _key = QSslKey(&keyFile, QSsl::Rsa, QSsl::Pem);
    QVERIFY(!_certificate.isNull() && !_key.isNull());
    setVehicleHost(&_host);
}

// A new server for each test means an empty request record, statuses back at 200 and a trim of
// 22.5 unless the test sets another.
void FixedWingLandingAppTest::init()
{
    _server = std::make_unique<TlsAppServer>(_certificate, _key);
    QVERIFY(_server->isListening());
    _server->settings = settingsDocument(QStringLiteral("22.5"));
    _host.messages.clear();
    setVehicleHost(&_host);
}

void FixedWingLandingAppTest::cleanup()
{
    _server.reset();
}

std::unique_ptr<VehicleApps> FixedWingLandingAppTest::makeClient(bool pinned)
{
    auto client = std::make_unique<VehicleApps>();
    client->setIpAddress(QStringLiteral("127.0.0.1:%1").arg(_server->serverPort()));
    if (pinned) {
        client->setTrustedCertificates({ _certificate });
    }
    return client;
}

// A vehicle whose certificate nothing vouches for is not talked to: the health
// check fails and the service never sees a request.
void FixedWingLandingAppTest::unverifiedVehicleGetsNoRequest()
{
    auto client = makeClient(false);
    // Expected warnings are announced before the call that causes them, and the test fails if one
    // of them never comes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Vehicle certificate not trusted")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("_handlerReloadFWLandingApp.*Error")));
    client->reloadFWLandingApp();
    // Compared before the event loop runs, so Loading must be set within the call itself; the
    // failure can only come later.
    QCOMPARE(client->fwLandingStatus(), VehicleApps::Loading);
    QTRY_COMPARE(client->fwLandingStatus(), VehicleApps::Failed);
    QVERIFY(_server->seen.isEmpty());
    QVERIFY(_host.messages.isEmpty());
}

void FixedWingLandingAppTest::readWriteAndReload()
{
    auto client = makeClient(true);
    QSignalSpy trimSpy(client.get(), &VehicleApps::fwLandingArspdTrimChanged);
    QSignalSpy pitchSpy(client.get(), &VehicleApps::fwLandingPitchAngleChanged);
    client->requestFWLandingSettings();
    QTRY_COMPARE(trimSpy.count(), 1);
    QCOMPARE(trimSpy.at(0).at(0).toDouble(), 22.5);
    // Not waited for: the pitch must have been announced by the time the trim is seen, as both
    // come from one answer.
    QCOMPARE(pitchSpy.count(), 1);
    QCOMPARE(pitchSpy.at(0).at(0).toDouble(), -5.0);
    QCOMPARE(_server->seen.first().method, QByteArray("GET"));

    QTest::ignoreMessage(QtWarningMsg, "updateFWLandingSettings App setting 5 is not a json object!");
    // One call leads to two requests, the write and then the reload, and Success is reached after
    // both. The pitch -7.26 is sent as "-7.3" and the coordinates with eight decimals. 488.12345
    // has no entry in this document, and the size check below shows that none is added for it.
    client->updateFWLandingSettings(QGeoCoordinate(47.397742, 8.545594), 488.12345, -7.26, 3);
    QTRY_COMPARE(client->fwLandingStatus(), VehicleApps::Success);
    QCOMPARE(_server->seen.size(), 3);
    const TlsAppServer::Seen post = _server->seen.at(1);
    QCOMPARE(post.method, QByteArray("POST"));
    QCOMPARE(post.contentType, QByteArray("application/json"));
    const QJsonObject sent = QJsonDocument::fromJson(post.body).object();
    QCOMPARE(sent.value("app").toString(), QStringLiteral("fixedwing-landing"));
    const QJsonArray settings = sent.value("settings").toArray();
    QCOMPARE(settings.size(), 6);                       // nothing added, the odd element kept
    QCOMPARE(settings.at(5).toInt(), 7);
    // The client has no new trim to write, so the value read goes back as it was, along with the
    // unit, a field it does not set.
    QCOMPARE(settings.at(0).toObject().value("value").toString(), QStringLiteral("22.5"));
    QCOMPARE(settings.at(0).toObject().value("unit").toString(), QStringLiteral("m/s"));
    QCOMPARE(settings.at(1).toObject().value("value").toString(), QStringLiteral("-7.3"));
    QCOMPARE(settings.at(2).toObject().value("value").toString(), QStringLiteral("47.39774200"));
    QCOMPARE(settings.at(3).toObject().value("value").toString(), QStringLiteral("8.54559400"));
    QCOMPARE(settings.at(4).toObject().value("value").toString(), QStringLiteral("3"));
    QVERIFY(post.body.contains("\n    "));                // indented
    QCOMPARE(_server->seen.at(2).path, QByteArray("/api/apps/v1.0/apps/duv.tarvexon.fixedwing-landing/reload"));
    QCOMPARE(_host.messages, QStringList{ "Upload successful: app settings applied" });
}

void FixedWingLandingAppTest::numericTrimReadsAsZero()
{
    // The trim is a JSON number here instead of a string. The signal still comes, but carries 0
    // and not 23.
    _server->settings = settingsDocument(23.0);
    auto client = makeClient(true);
    QSignalSpy trimSpy(client.get(), &VehicleApps::fwLandingArspdTrimChanged);
    client->requestFWLandingSettings();
    QTRY_COMPARE(trimSpy.count(), 1);
    QCOMPARE(trimSpy.at(0).at(0).toDouble(), 0.0);
}

void FixedWingLandingAppTest::writeBeforeReadSendsNothing()
{
    auto client = makeClient(true);
    client->updateFWLandingSettings(QGeoCoordinate(47.0, 8.0), 400, -5, 1);
    // There is no event to wait for when nothing should happen, so a fixed time gives a stray
    // request the chance to show up.
    QTest::qWait(300);
    QVERIFY(_server->seen.isEmpty());
    QCOMPARE(client->fwLandingStatus(), VehicleApps::None);

    // An unusable answer leaves nothing to write either.
    _server->settings = "{\"other\": 1}";
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Invalid settings")));
    client->requestFWLandingSettings();
    // The server records the request before the client has its answer, so the wait that follows
    // lets the client handle the unusable document before the write is tried.
    QTRY_COMPARE(_server->seen.size(), 1);
    QTest::qWait(100);
    client->updateFWLandingSettings(QGeoCoordinate(47.0, 8.0), 400, -5, 1);
    QTest::qWait(300);
    // Still the one GET: the second write was dropped like the first.
    QCOMPARE(_server->seen.size(), 1);
}

void FixedWingLandingAppTest::otherStatusChangesNothing()
{
    // The body is still a valid document, so only the status can keep the client from using it:
    // 202 is not taken as 200, although both mean success in HTTP.
    _server->settingsStatus = 202;
    auto client = makeClient(true);
    QSignalSpy trimSpy(client.get(), &VehicleApps::fwLandingArspdTrimChanged);
    client->requestFWLandingSettings();
    QTRY_COMPARE(_server->seen.size(), 1);
    QTest::qWait(200);
    QCOMPARE(trimSpy.count(), 0);
}

// No server is contacted; the base URL changes within the call. An address without a port gives an
// https URL without one, and an empty address is ignored instead of clearing the URL.
void FixedWingLandingAppTest::emptyAddressKeepsTheVehicle()
{
    VehicleApps client;
    QVERIFY(client.baseUrl().isEmpty());
    client.setIpAddress(QStringLiteral("127.0.0.9"));
    QCOMPARE(client.baseUrl(), QUrl(QStringLiteral("https://127.0.0.9/api/")));
    client.setIpAddress(QString());
    QCOMPARE(client.baseUrl(), QUrl(QStringLiteral("https://127.0.0.9/api/")));
}

// Goes through the property by name, as a binding would. Setting Failed twice gives one signal,
// and the change to None gives the second.
void FixedWingLandingAppTest::statusWritesOnlyChanges()
{
    VehicleApps client;
    QSignalSpy spy(&client, &VehicleApps::fwLandingStatusChanged);
    QVERIFY(client.setProperty("fwLandingStatus", int(VehicleApps::Failed)));
    QVERIFY(client.setProperty("fwLandingStatus", int(VehicleApps::Failed)));
    QCOMPARE(spy.count(), 1);
    client.setProperty("fwLandingStatus", int(VehicleApps::None));
    QCOMPARE(spy.count(), 2);
}

// The client serves whichever vehicle is active: two vehicles whose computers
// have their own loopback addresses, each serving the app on port 443.
void FixedWingLandingAppTest::followsTheActiveVehicle()
{
    // The servers stand outside the inner block so that they outlive the clients and the fixture.
    // The port must be 443 because a followed vehicle gives only an address, and the resulting
    // https URL names no port.
    TlsAppServer first(_certificate, _key, QHostAddress(QStringLiteral("127.0.0.2")), 443);
    TlsAppServer second(_certificate, _key, QHostAddress(QStringLiteral("127.0.0.3")), 443);
    if (!first.isListening() || !second.isListening()) {
        QSKIP("Port 443 on 127.0.0.2 and 127.0.0.3 is not available (the test runs in a network namespace of its own)");
    }
    first.settings = settingsDocument(QStringLiteral("21.0"));
    second.settings = settingsDocument(QStringLiteral("27.5"));
    {
        // Declared first in the block and so destroyed last, after the clients that follow its
        // manager.
        VehicleFixture fixture;
        setVehicleHost(&_host);
        // Following starts before any vehicle is there, as in the program.
        VehicleApps client;
        client.setTrustedCertificates({ _certificate });
        client.followActiveVehicle(&fixture.manager);
        QVERIFY(client.baseUrl().isEmpty());

        FakeVehicle one(31, 1);
        FakeVehicle two(32, 1);
        one.setVehicleType(MAV_TYPE_FIXED_WING, MAV_AUTOPILOT_PX4);
        two.setVehicleType(MAV_TYPE_FIXED_WING, MAV_AUTOPILOT_PX4);
        // The last argument is the address of this vehicle's computer, from which the client's
        // base URL is expected to follow.
        QVERIFY(fixture.connectVehicle(one, QStringLiteral("one"), false, QStringLiteral("127.0.0.2")));
        one.startHeartbeats(200);
        Vehicle* vehicle1 = fixture.waitForVehicle(31, 15000);
        QVERIFY(vehicle1);
        QVERIFY(fixture.connectVehicle(two, QStringLiteral("two"), false, QStringLiteral("127.0.0.3")));
        two.startHeartbeats(200);
        Vehicle* vehicle2 = fixture.waitForVehicle(32, 15000);
        QVERIFY(vehicle2);
        // Connecting the second vehicle must not take over: the first one stays active until the
        // test switches.
        QTRY_COMPARE_WITH_TIMEOUT(fixture.manager.activeVehicle(), vehicle1, 15000);
        QCOMPARE(client.baseUrl(), QUrl(QStringLiteral("https://127.0.0.2/api/")));

        QSignalSpy trim(&client, &VehicleApps::fwLandingArspdTrimChanged);
        client.requestFWLandingSettings();
        QTRY_COMPARE_WITH_TIMEOUT(trim.count(), 1, 15000);
        QCOMPARE(trim.last().at(0).toDouble(), 21.0);

        fixture.manager.setActiveVehicle(vehicle2);
        // The switch has to reach the client before the next request, or that request would go to
        // the first vehicle.
        QTRY_COMPARE_WITH_TIMEOUT(client.baseUrl(), QUrl(QStringLiteral("https://127.0.0.3/api/")), 15000);
        client.requestFWLandingSettings();
        QTRY_COMPARE_WITH_TIMEOUT(trim.count(), 2, 15000);
        QCOMPARE(trim.last().at(0).toDouble(), 27.5);
        client.reloadFWLandingApp();
        QTRY_COMPARE_WITH_TIMEOUT(client.fwLandingStatus(), VehicleApps::Success, 15000);
        // The second server saw the read and the reload, the first only its own earlier read, so
        // nothing went to the wrong vehicle after the switch.
        QCOMPARE(second.seen.size(), 2);
        QCOMPARE(second.seen.last().path, QByteArray("/api/apps/v1.0/apps/duv.tarvexon.fixedwing-landing/reload"));
        QCOMPARE(first.seen.size(), 1);

        // Back to the first vehicle; a client set up while a vehicle is active
        // serves that one at once.
        fixture.manager.setActiveVehicle(vehicle1);
        QTRY_COMPARE_WITH_TIMEOUT(client.baseUrl(), QUrl(QStringLiteral("https://127.0.0.2/api/")), 15000);
        client.reloadFWLandingApp();
        // Two requests by now: the read from the start and this reload.
        QTRY_COMPARE_WITH_TIMEOUT(first.seen.size(), 2, 15000);
        QCOMPARE(first.seen.last().path, QByteArray("/api/apps/v1.0/apps/duv.tarvexon.fixedwing-landing/reload"));
        VehicleApps late;
        late.followActiveVehicle(&fixture.manager);
        // Compared without waiting, so the address must be taken over inside followActiveVehicle()
        // and not at the next change of vehicle.
        QCOMPARE(late.baseUrl(), QUrl(QStringLiteral("https://127.0.0.2/api/")));
    }
    // Set once more now that the fixture is gone, so that the recorder is the host again whatever
    // the fixture left behind.
    setVehicleHost(&_host);
}

// Runs without a display; the core application it creates still provides the event loop that the
// sockets and waits need.
QTEST_GUILESS_MAIN(FixedWingLandingAppTest)
#include "tst_FixedWingLandingApp.moc"
