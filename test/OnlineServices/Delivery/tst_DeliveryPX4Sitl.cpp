// A delivery flown with the PX4 kit: offered by an HTTPS stand-in of the cloud, accepted
// into a plan file, and reported through the flight by the autopilot's own arming and
// landed state. Arming reports "inProgress"; a disarm on the ground before take-off
// reports nothing; the landing's disarm after the flight reports "completed".

#include "VehicleTestSupport.h"
#include "CustomFirmwarePlugin.h"
#include "DeliveryManager.h"
#include "DeliveryMission.h"
#include "FirmwarePlugin.h"
#include "Px4Kit.h"
#include "Utility/KelvraEndPoint.h"
#include "LoopbackHttpServer.h"
#include "TlsCloudFront.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>

#include <cmath>

namespace {
// A session with a fixed token and an empty vehicle; the test gives the manager its vehicle
// identity through setVehicleInfo().
class TestSession : public CloudSession
{
public:
    QString jwtToken() const override { return QStringLiteral("kit-token"); }
    VehicleInfo currentVehicle() const override { return VehicleInfo(); }
};

// Binding to port 0 lets the system choose a port. The probe closes on return, which frees the
// port for the listener the test opens next.
quint16 freeUdpPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress(QHostAddress::LocalHost), 0);
    return probe.localPort();
}
} // namespace

class DeliveryPX4SitlTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void deliveryFlownWithTheKit();

private:
    // A member, so the directory outlives the kit that is local to the test function.
    QTemporaryDir _work;
};

void DeliveryPX4SitlTest::initTestCase()
{
    // Static so that the factory lives on after this function returns, for the rest of the
    // process.
    static CustomFirmwarePluginFactory factory;
    Q_UNUSED(factory)
}

void DeliveryPX4SitlTest::deliveryFlownWithTheKit()
{
    PX4KIT_REQUIRED();
    VehicleFixture f;

    // Declared before the server because its handler holds a reference to this list.
    QStringList statuses;
    LoopbackHttpServer cloud([&statuses](const LoopbackHttpServer::Request& request) {
        LoopbackHttpServer::Response response;
        // The "?" makes this match only the list request with a query; the same offer is returned
        // to each poll.
        if (request.method == "GET" && request.path.startsWith("/api/missions?")) {
            response.body = R"([{"id": "kit-1", "status": "created", "commands": [
                {"commandType": "dropOff", "lat": 47.3980, "lon": 8.5460, "alt": 10}]}])";
        } else if (request.method == "POST" && request.path == "/api/missions/kit-1/assign") {
            response.body = R"({"id": "kit-1", "missionPlan": {"fileType": "Plan", "version": 1, "groundStation": "Cloud",
                "mission": {"items": [], "plannedHomePosition": [47.3977, 8.5456, 488], "version": 2}}})";
        } else if (request.method == "PUT" && request.path == "/api/missions/kit-1/status") {
            // Keeps the reported words in order of arrival, for the comparisons below.
            statuses << QJsonDocument::fromJson(request.body).object().value(QStringLiteral("status")).toString();
            response.status = 204;
        } else {
            response.status = 404;
        }
        return response;
    });
    QVERIFY(cloud.isListening());
    TlsCloudFront tls;
    const QString problem = tls.start(cloud.port());
    if (!problem.isEmpty()) {
        QSKIP(qPrintable(QStringLiteral("No HTTPS stand-in of the cloud: ") + problem));
    }
    {
        // The block ends the QSettings object, which writes its values out, before the
        // configuration is read back.
        QSettings settings;
        settings.beginGroup(QString::fromLatin1(KelvraEndPoint::kSettingsGroup));
        settings.setValue(QString::fromLatin1(KelvraEndPoint::kSettingValueEnviroment), 2);
        settings.setValue(QString::fromLatin1(KelvraEndPoint::kSettingLocalApiBaseUrl), tls.url(QStringLiteral("/api")));
    }
    // Stops here if the settings are not taken up, before the manager sends its first request.
    QCOMPARE(KelvraEndPoint::getCurrentConfig().apiBaseUrl, tls.url(QStringLiteral("/api")));

    // The kit sends to a port of the test's own: no namespace needed.
    const quint16 gcsPort = freeUdpPort();
    // The port is open before the autopilot starts, so its first messages find a listener.
    QVERIFY(f.listenForAutopilot(gcsPort));
    Px4Kit kit(_work.path());
    QString error;
    QVERIFY2(kit.start(&error, QStringLiteral("sihsim_quadx"), gcsPort), qPrintable(error));
    Vehicle* vehicle = f.waitForVehicle(kit.systemId(), 20000);
    QVERIFY(vehicle);
    QTRY_COMPARE_WITH_TIMEOUT(f.manager.activeVehicle(), vehicle, 10000);
    // The offer's distance is measured from this position and would be zero without one, failing
    // the check further down.
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->coordinate().isValid(), 90000);

    TestSession session;
    DeliveryManager manager(&session);
    VehicleInfo identity;
    identity.fcid = QStringLiteral("px4-fc");
    identity.uuid = QStringLiteral("px4-uuid");
    manager.setVehicleInfo(identity);
    manager.setStartPolling(true);
    QTRY_COMPARE_WITH_TIMEOUT(manager.missions().size(), 1, 10000);
    manager.setStartPolling(false);
    // Measured from where the autopilot is.
    QVERIFY2(manager.missions().first()->distance() > 0, qPrintable(QString::number(manager.missions().first()->distance())));
    manager.selectMission(0);
    // Attached before accept(), so the signal cannot slip past. Its first argument is the path of
    // the plan file.
    QSignalSpy load(&manager, &DeliveryManager::loadMission);
    manager.accept();
    QVERIFY(load.wait(10000));
    QVERIFY(QFile::exists(load.first().first().toString()));
    QCOMPARE(manager.status(), DeliveryManager::WaitingMission);

    // Armed: under way.
    WAIT_UNTIL(vehicle->canArm() && !std::isnan(vehicle->altitudeAMSL()->rawValue().toDouble()), 60000);
    QVERIFY2(vehicle->canArm(), qPrintable(vehicle->armingProhibitedText()));
    vehicle->setArmed(true);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->armed(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(statuses, QStringList({ QStringLiteral("inProgress") }), 10000);

    // Disarmed again before take-off: not delivered.
    vehicle->setArmed(false);
    QTRY_VERIFY_WITH_TIMEOUT(!vehicle->armed(), 10000);
    // A report that must not come cannot be waited for; the pause gives a wrong one time to
    // arrive.
    QTest::qWait(500);
    QCOMPARE(statuses, QStringList({ QStringLiteral("inProgress") }));
    QCOMPARE(manager.status(), DeliveryManager::WaitingMission);

    // Flown: take-off, land, and PX4's own disarm after the landing completes it.
    QSignalSpy completed(&manager, &DeliveryManager::deliveryCompleted);
    WAIT_UNTIL(vehicle->canArm(), 10000);
    vehicle->setArmed(true);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->armed(), 10000);
    // The target is above mean sea level, not above ground: standing at 488 m, it asks for 490 m.
    vehicle->firmwarePlugin()->guidedModeTakeoff(vehicle, vehicle->altitudeAMSL()->rawValue().toDouble() + 2.0, qQNaN(), qQNaN());
    // The threshold lies below the 2 m asked for, so a hover slightly under the target still
    // passes.
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->flying() && vehicle->altitudeRelative()->rawValue().toDouble() > 1.5, 60000);
    // Lets the take-off command be settled before the mode change is sent.
    QTRY_COMPARE_WITH_TIMEOUT(f.protocol.pendingCommandCount(kit.systemId()), 0, 5000);
    vehicle->setFlightMode(QStringLiteral("Land"));
    QVERIFY(completed.wait(60000));
    QVERIFY(!vehicle->armed());
    // The vehicle was armed twice but "inProgress" appears once: the second arming of the same
    // delivery is not reported again.
    QTRY_COMPARE_WITH_TIMEOUT(statuses, QStringList({ QStringLiteral("inProgress"), QStringLiteral("completed") }), 60000);
    QCOMPARE(manager.status(), DeliveryManager::PollingMissions);
    QVERIFY(!manager.selectedMission());
    // The completed delivery put the manager back to polling, so it is stopped again before the
    // kit goes away.
    manager.setStartPolling(false);
    kit.stop();
}

QTEST_GUILESS_MAIN(DeliveryPX4SitlTest)
#include "tst_DeliveryPX4Sitl.moc"
