// The PX4 autopilot kit (SIH quadrotor) talks to the station's UDP port; beside it a second
// sender with the autopilot's system id, type and autopilot, 75 km away, sends to the same
// port from a port of its own. A mission the station uploads and a command it sends go to
// the autopilot, which takes them (its own answers, its listener's mission topic); the
// second sender gets none of them, while the station's heartbeats still reach it.
// The test runs itself again in a network namespace of its own and skips without the kit.

#include "PlanKitSupport.h"

#include <QRegularExpression>

#include <memory>

#include "CustomFirmwarePlugin.h"
#include "Px4Kit.h"
#include "SameIdTestSupport.h"

class SameIdSenderPX4SitlTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void nothingForTheAutopilotGoesToTheOtherSender();

private:
    QTemporaryDir _work;
    std::unique_ptr<Px4Kit> _kit;
};

void SameIdSenderPX4SitlTest::initTestCase()
{
    static CustomFirmwarePluginFactory factory;
    Q_UNUSED(factory)
    _kit = std::make_unique<Px4Kit>(_work.path());
}

void SameIdSenderPX4SitlTest::nothingForTheAutopilotGoesToTheOtherSender()
{
    PX4KIT_IN_OWN_NAMESPACE(300000);

    KitPlanStation station;
    QVERIFY(station.link);
    QString error;
    QVERIFY2(_kit->start(&error), qPrintable(error));
    const int id = _kit->systemId();
    Vehicle* vehicle = station.f.waitForVehicle(id, 15000);
    QVERIFY(vehicle);
    WAIT_UNTIL(vehicle->initialPlanRequestComplete(), 90000);
    QVERIFY(vehicle->initialPlanRequestComplete());
    WAIT_UNTIL(vehicle->homePosition().isValid() && vehicle->coordinate().isValid(), 60000);
    QVERIFY(vehicle->homePosition().isValid());
    const QGeoCoordinate home = vehicle->homePosition();
    const quint16 autopilotPort = UDPLink::sourcePort(vehicle->autopilotSource(station.link));
    QVERIFY(autopilotPort != 0);

    // ---- the other sender, 75 km north of the autopilot ----
    FakeVehicle other(id, 1);
    other.setVehicleType(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4);
    other.setTelemetryPosition(static_cast<int32_t>((home.latitude() + 75.0 / 111.195) * 1e7),
                               static_cast<int32_t>(home.longitude() * 1e7));
    QVERIFY(other.addUdpTransport(14550) >= 0);
    other.startHeartbeats(200);
    other.startTelemetry(20);
    const int sent = other.telemetrySent();
    QTRY_VERIFY_WITH_TIMEOUT(other.telemetrySent() > sent + 50, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(same_id_test::stationHeartbeats(other) > 0, 5000);
    QCOMPARE(UDPLink::sourcePort(vehicle->autopilotSource(station.link)), autopilotPort);
    other.clearReceived();

    // ---- a mission and a command: the autopilot takes both ----
    uploadThreeWaypoints(vehicle->missionManager(), home);
    QTRY_VERIFY_WITH_TIMEOUT(_kit->command(QStringLiteral("listener"), { QStringLiteral("mission"), QStringLiteral("-n"), QStringLiteral("1") })
                                 .contains(QRegularExpression(QStringLiteral("^\\s*count:\\s*3\\s*$"), QRegularExpression::MultilineOption)),
                             10000);
    // Whatever the autopilot makes of it, it answers.
    QList<bool> answered;
    connect(vehicle, &Vehicle::mavCommandResult, this, [&answered](int, int, MAV_CMD command, MAV_RESULT, bool noResponse) {
        if (command == same_id_test::kServoCommand) {
            answered << !noResponse;
        }
    });
    QVERIFY(same_id_test::sendServoCommand(vehicle));
    QTRY_COMPARE_WITH_TIMEOUT(answered.count(), 1, 10000);
    QVERIFY(answered.first());

    // ---- none of it reached the other sender; the station's heartbeats did ----
    const int heartbeats = same_id_test::stationHeartbeats(other);
    QTRY_VERIFY_WITH_TIMEOUT(same_id_test::stationHeartbeats(other) >= heartbeats + 2, 5000);
    for (uint32_t messageId : { uint32_t(MAVLINK_MSG_ID_MISSION_COUNT), uint32_t(MAVLINK_MSG_ID_MISSION_ITEM_INT),
                                uint32_t(MAVLINK_MSG_ID_COMMAND_LONG) }) {
        QCOMPARE(same_id_test::addressedTo(other, messageId, id), 0);
    }
    QCOMPARE(other.commandCount(same_id_test::kServoCommand), 0);
    other.stopTelemetry();
    _kit->stop();
}

QTEST_GUILESS_MAIN(SameIdSenderPX4SitlTest)
#include "tst_SameIdSenderPX4Sitl.moc"
