// The plan master controller against the PX4 autopilot kit (SIH quadrotor): a plan of a
// fence circle, three waypoints and a rally point goes up as geofence, mission and rally
// points, each taken by the autopilot, and a fresh plan view controller reads the same
// plan back. Behind a relay, while a second sender with the autopilot's id stands in for it
// (the relay passing nothing), an upload that started with the stand-in ends with the
// whole plan on the autopilot once its datagrams come again. The test runs itself again in
// a network namespace of its own and skips without the kit.

#include "PlanItemTestSupport.h"
#include "PlanKitSupport.h"

#include "GeoFenceController.h"
#include "MissionCommandTree.h"
#include "MissionController.h"
#include "OrvFenceCircle.h"
#include "PlanMasterController.h"
#include "Px4Kit.h"
#include "QmlObjectListModel.h"
#include "RallyPoint.h"
#include "RallyPointController.h"
#include "VisualMissionItem.h"
#include "FakeMissionPeer.h"
#include "FakeVehicle.h"
#include "UDPLink.h"
#include "comm/LossyUdpProxy.h"

#include <QRegularExpression>

#include <memory>

class PlanMasterControllerPX4SitlTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void planUpAndBack();
    void planUpWhileAStandInIsFollowed();

private:
    // A field of the autopilot's mission topic (count, mission_id, geofence_id ...), or -1.
    qint64 _missionTopic(const QString& field) const;

    QTemporaryDir _work;
    PlanItemTestBed _bed;
    std::unique_ptr<MissionCommandTree> _tree;
    std::unique_ptr<Px4Kit> _kit;
};

void PlanMasterControllerPX4SitlTest::initTestCase()
{
    _bed.start();
    _bed.reset();
    _tree = std::make_unique<MissionCommandTree>(_bed.plugins.get());
    _kit = std::make_unique<Px4Kit>(_work.path());
}

void PlanMasterControllerPX4SitlTest::cleanupTestCase()
{
    _kit.reset();
    _tree.reset();
    _bed.stop();
}

void PlanMasterControllerPX4SitlTest::planUpAndBack()
{
    PX4KIT_IN_OWN_NAMESPACE(300000);

    auto station = std::make_unique<KitPlanStation>();
    QVERIFY(station->link);
    station->f.manager.setToolbox(nullptr);
    QString error;
    QVERIFY2(_kit->start(&error), qPrintable(error));

    Vehicle* vehicle = station->f.waitForVehicle(_kit->systemId(), 15000);
    QVERIFY(vehicle);
    WAIT_UNTIL(vehicle->initialPlanRequestComplete(), 90000);
    QVERIFY(vehicle->initialPlanRequestComplete());
    WAIT_UNTIL(vehicle->homePosition().isValid(), 60000);
    QVERIFY(vehicle->homePosition().isValid());
    const QGeoCoordinate home = vehicle->homePosition();

    auto plan = std::make_unique<PlanMasterController>();
    plan->setFlyView(false);
    plan->start();
    QTRY_COMPARE_WITH_TIMEOUT(plan->managerVehicle(), vehicle, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!plan->syncInProgress(), 30000);
    plan->removeAll();

    QList<QGeoCoordinate> waypoints;
    for (int i = 1; i <= 3; i++) {
        waypoints << QGeoCoordinate(home.latitude() + 0.0002 * i, home.longitude() + 0.0001 * i);
        plan->missionController()->insertSimpleMissionItem(waypoints.last(), i);
    }
    plan->geoFenceController()->addCircle(home.atDistanceAndAzimuth(400, 315), home.atDistanceAndAzimuth(400, 135));
    QCOMPARE(plan->geoFenceController()->circles()->count(), 1);
    const QGeoCoordinate rally(home.latitude() - 0.0003, home.longitude() + 0.0002);
    plan->rallyPointController()->addPoint(rally);
    QVERIFY(plan->dirty());

    // The phases in order, each acknowledged as accepted (MAV_MISSION_ACCEPTED).
    QStringList phases;
    QList<bool> errors;
    const auto follow = [&](auto* manager, const QString& name) {
        QObject::connect(manager, &std::remove_pointer_t<decltype(manager)>::sendComplete, plan.get(), [&, name](bool sendError) {
            phases << name;
            errors << sendError;
        });
    };
    follow(vehicle->geoFenceManager(), QStringLiteral("geofence"));
    follow(vehicle->missionManager(), QStringLiteral("mission"));
    follow(vehicle->rallyPointManager(), QStringLiteral("rally"));
    plan->sendToVehicle();
    QTRY_COMPARE_WITH_TIMEOUT(phases.count(), 3, 90000);
    QCOMPARE(phases, QStringList({ "geofence", "mission", "rally" }));
    QCOMPARE(errors, QList<bool>({ false, false, false }));
    QTRY_VERIFY_WITH_TIMEOUT(!plan->syncInProgress(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!plan->dirty(), 5000);
    QCOMPARE(_bed.settings->env.messages, QStringList());

    // A fresh controller reads the plan the autopilot holds.
    auto fresh = std::make_unique<PlanMasterController>();
    fresh->setFlyView(false);
    fresh->start();
    QTRY_COMPARE_WITH_TIMEOUT(fresh->managerVehicle(), vehicle, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!fresh->syncInProgress(), 30000);
    fresh->loadFromVehicle();
    QTRY_VERIFY_WITH_TIMEOUT(!fresh->syncInProgress(), 90000);
    QTRY_COMPARE_WITH_TIMEOUT(fresh->missionController()->visualItems()->count(), 1 + waypoints.count(), 30000);
    for (int i = 0; i < waypoints.count(); i++) {
        auto* item = fresh->missionController()->visualItems()->value<VisualMissionItem*>(i + 1);
        QVERIFY(sameKitCoordinate(item->coordinate().latitude(), waypoints[i].latitude()));
        QVERIFY(sameKitCoordinate(item->coordinate().longitude(), waypoints[i].longitude()));
    }
    QTRY_COMPARE_WITH_TIMEOUT(fresh->geoFenceController()->circles()->count(), 1, 30000);
    auto* sent = plan->geoFenceController()->circles()->value<OrvFenceCircle*>(0);
    auto* read = fresh->geoFenceController()->circles()->value<OrvFenceCircle*>(0);
    QVERIFY(sameKitCoordinate(read->center().latitude(), sent->center().latitude()));
    QVERIFY(sameKitCoordinate(read->center().longitude(), sent->center().longitude()));
    QVERIFY(qAbs(read->radius()->rawValue().toDouble() - sent->radius()->rawValue().toDouble()) < 0.5);
    QTRY_COMPARE_WITH_TIMEOUT(fresh->rallyPointController()->points()->count(), 1, 30000);
    auto* point = fresh->rallyPointController()->points()->value<RallyPoint*>(0);
    QVERIFY(sameKitCoordinate(point->coordinate().latitude(), rally.latitude()));
    QVERIFY(sameKitCoordinate(point->coordinate().longitude(), rally.longitude()));
    QVERIFY(!fresh->dirty());

    fresh.reset();
    plan.reset();
    station.reset();
}

qint64 PlanMasterControllerPX4SitlTest::_missionTopic(const QString& field) const
{
    const QString shown = _kit->command(QStringLiteral("listener"), { QStringLiteral("mission"), QStringLiteral("-n"), QStringLiteral("1") });
    const QRegularExpression line(QStringLiteral("^\\s*%1:\\s*(\\d+)").arg(field), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(shown);
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

// The relay passes nothing; a second sender with the autopilot's id, 150 m north, is
// followed; the operator uploads a plan of a fence, three waypoints and a rally point; the
// second sender asks for the fence's item and never acknowledges it; then the
// autopilot's datagrams come again. The autopilot holds the whole plan (its own mission
// topic and a fresh download say so), the plan is in step with the vehicle, and nothing
// blames the vehicle.
void PlanMasterControllerPX4SitlTest::planUpWhileAStandInIsFollowed()
{
    PX4KIT_IN_OWN_NAMESPACE(300000);

    auto relay = std::make_unique<LossyUdpProxy>(14550);
    QVERIFY(relay->bound());
    auto station = std::make_unique<KitPlanStation>();
    QVERIFY(station->link);
    station->f.manager.setToolbox(nullptr);
    QString error;
    QVERIFY2(_kit->start(&error, QStringLiteral("sihsim_quadx"), relay->vehiclePort()), qPrintable(error));
    Vehicle* vehicle = station->f.waitForVehicle(_kit->systemId(), 15000);
    QVERIFY(vehicle);
    WAIT_UNTIL(vehicle->initialPlanRequestComplete(), 90000);
    QVERIFY(vehicle->initialPlanRequestComplete());
    WAIT_UNTIL(vehicle->homePosition().isValid() && vehicle->coordinate().isValid(), 90000);
    QVERIFY(vehicle->homePosition().isValid() && vehicle->coordinate().isValid());
    const QGeoCoordinate home = vehicle->homePosition();
    const quint16 autopilotPort = relay->stationSidePort();
    QCOMPARE(UDPLink::sourcePort(vehicle->autopilotSource(station->link)), autopilotPort);

    auto plan = std::make_unique<PlanMasterController>();
    plan->setFlyView(false);
    plan->start();
    QTRY_COMPARE_WITH_TIMEOUT(plan->managerVehicle(), vehicle, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!plan->syncInProgress(), 30000);
    plan->removeAll();
    QList<QGeoCoordinate> waypoints;
    for (int i = 1; i <= 3; i++) {
        waypoints << QGeoCoordinate(home.latitude() + 0.0002 * i, home.longitude() + 0.0001 * i);
        plan->missionController()->insertSimpleMissionItem(waypoints.last(), i);
    }
    plan->geoFenceController()->addCircle(home.atDistanceAndAzimuth(400, 315), home.atDistanceAndAzimuth(400, 135));
    const QGeoCoordinate rally(home.latitude() - 0.0003, home.longitude() + 0.0002);
    plan->rallyPointController()->addPoint(rally);
    QVERIFY(plan->dirty());

    // ---- the relay passes nothing; a stand-in 150 m north is followed ----
    relay->setBlackout(true);
    WAIT_UNTIL(vehicle->connectionLost(), 15000);
    QVERIFY(vehicle->connectionLost());
    FakeVehicle standIn(_kit->systemId(), 1);
    FakeMissionPeer standInPeer(&standIn);
    standIn.setVehicleType(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4);
    const QGeoCoordinate away = vehicle->coordinate().atDistanceAndAzimuth(150, 0);
    standIn.setTelemetryPosition(qRound(away.latitude() * 1e7), qRound(away.longitude() * 1e7));
    const int transport = standIn.addUdpTransport(14550);
    QVERIFY(transport >= 0);
    const quint16 standInPort = standIn.udpLocalPort(transport);
    standIn.startHeartbeats(200);
    standIn.startTelemetry(20);
    WAIT_UNTIL(UDPLink::sourcePort(vehicle->autopilotSource(station->link)) == standInPort, 15000);
    QCOMPARE(UDPLink::sourcePort(vehicle->autopilotSource(station->link)), standInPort);

    // ---- the upload; the autopilot heard again once the stand-in has the fence's items ----
    // The stand-in asks for the fence's one item and acknowledges nothing from then on.
    bool fenceAsked = false;
    QObject::connect(&standIn, &FakeVehicle::messageReceived, plan.get(), [&fenceAsked, &standInPeer](int, mavlink_message_t message) {
        if (!fenceAsked && message.msgid == MAVLINK_MSG_ID_MISSION_ITEM_INT
            && mavlink_msg_mission_item_int_get_mission_type(&message) == MAV_MISSION_TYPE_FENCE) {
            fenceAsked = true;
            standInPeer.faults().stopRequestingAfter = 0;
            standInPeer.faults().ignoreCounts = 1000;
        }
    });
    _bed.settings->env.messages.clear();
    station->f.host.appMessages.clear();
    plan->sendToVehicle();
    QTRY_VERIFY_WITH_TIMEOUT(fenceAsked, 20000);
    relay->setBlackout(false);
    WAIT_UNTIL(UDPLink::sourcePort(vehicle->autopilotSource(station->link)) == autopilotPort, 15000);
    QCOMPARE(UDPLink::sourcePort(vehicle->autopilotSource(station->link)), autopilotPort);
    QTRY_VERIFY_WITH_TIMEOUT(!plan->syncInProgress(), 90000);
    QTRY_VERIFY_WITH_TIMEOUT(!plan->dirty(), 5000);

    // ---- the autopilot holds it ----
    // The three waypoints and the mission's end, a return.
    QTRY_COMPARE_WITH_TIMEOUT(_missionTopic(QStringLiteral("count")), qint64(waypoints.count() + 1), 10000);
    QCOMPARE(_missionTopic(QStringLiteral("mission_id")), qint64(vehicle->missionManager()->opaqueId()));
    QCOMPARE(_missionTopic(QStringLiteral("geofence_id")), qint64(vehicle->geoFenceManager()->planManager()->opaqueId()));
    QCOMPARE(_missionTopic(QStringLiteral("safe_points_id")), qint64(vehicle->rallyPointManager()->planManager()->opaqueId()));
    QVERIFY2(_bed.settings->env.messages.isEmpty(), qPrintable(_bed.settings->env.messages.join(QLatin1Char('|'))));
    for (const QString& message : qAsConst(station->f.host.appMessages)) {
        QVERIFY2(!message.contains(QStringLiteral("transfer failed")) && !message.contains(QStringLiteral("vehicle failed")), qPrintable(message));
    }
    standIn.stopTelemetry();
    standIn.stopHeartbeats();

    // And a fresh download from the autopilot brings the same plan.
    auto fresh = std::make_unique<PlanMasterController>();
    fresh->setFlyView(false);
    fresh->start();
    QTRY_COMPARE_WITH_TIMEOUT(fresh->managerVehicle(), vehicle, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!fresh->syncInProgress(), 30000);
    fresh->loadFromVehicle();
    QTRY_VERIFY_WITH_TIMEOUT(!fresh->syncInProgress(), 90000);
    QTRY_COMPARE_WITH_TIMEOUT(fresh->missionController()->visualItems()->count(), 1 + waypoints.count(), 30000);
    for (int i = 0; i < waypoints.count(); i++) {
        auto* item = fresh->missionController()->visualItems()->value<VisualMissionItem*>(i + 1);
        QVERIFY(sameKitCoordinate(item->coordinate().latitude(), waypoints[i].latitude()));
        QVERIFY(sameKitCoordinate(item->coordinate().longitude(), waypoints[i].longitude()));
    }
    QTRY_COMPARE_WITH_TIMEOUT(fresh->geoFenceController()->circles()->count(), 1, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(fresh->rallyPointController()->points()->count(), 1, 30000);
    auto* point = fresh->rallyPointController()->points()->value<RallyPoint*>(0);
    QVERIFY(sameKitCoordinate(point->coordinate().latitude(), rally.latitude()));

    fresh.reset();
    plan.reset();
    station.reset();
    relay.reset();
    _kit->stop();
}

QTEST_MAIN(PlanMasterControllerPX4SitlTest)
#include "tst_PlanMasterControllerPX4Sitl.moc"
