// The plans an autopilot of the PX4 kit holds as other parties see them: the plan
// identities it reports for what this station uploaded. Each function runs itself again
// in a network namespace of its own and skips without the kit.

#include "PlanKitSupport.h"

#include <memory>
#include <vector>

#include "CustomFirmwarePlugin.h"
#include "OrvFencePolygon.h"
#include "Px4Kit.h"
#include "QmlObjectListModel.h"

namespace {

// What the vehicle's MISSION_CURRENT messages said.
struct VehiclePlanReports {
    explicit VehiclePlanReports(Vehicle* vehicle)
    {
        QObject::connect(vehicle, &Vehicle::mavlinkMessageReceived, vehicle, [this](const mavlink_message_t& message) {
            if (message.msgid == MAVLINK_MSG_ID_MISSION_CURRENT) {
                mavlink_msg_mission_current_decode(&message, &current);
                currents++;
            }
        });
    }
    mavlink_mission_current_t current {};
    int currents = 0;
};

} // namespace

class PlanSharingPX4SitlTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void planIdentitiesFollowOurUploads();

private:
    // Starts the autopilot and waits for its vehicle, its connect sequence and its home.
    Vehicle* _startVehicle(KitPlanStation& station, const QString& model, QString* error);

    QTemporaryDir _work;
    std::unique_ptr<Px4Kit> _kit;
};

void PlanSharingPX4SitlTest::initTestCase()
{
    static CustomFirmwarePluginFactory factory;
    Q_UNUSED(factory)
    _kit = std::make_unique<Px4Kit>(_work.path());
}

Vehicle* PlanSharingPX4SitlTest::_startVehicle(KitPlanStation& station, const QString& model, QString* error)
{
    if (!station.link) {
        *error = QStringLiteral("no UDP link on 14550");
        return nullptr;
    }
    if (!_kit->start(error, model)) {
        return nullptr;
    }
    Vehicle* vehicle = station.f.waitForVehicle(_kit->systemId(), 15000);
    if (!vehicle) {
        *error = QStringLiteral("no vehicle");
        return nullptr;
    }
    WAIT_UNTIL(vehicle->initialPlanRequestComplete(), 90000);
    WAIT_UNTIL(vehicle->homePosition().isValid(), 60000);
    if (!vehicle->initialPlanRequestComplete() || !vehicle->homePosition().isValid()) {
        *error = QStringLiteral("the connect sequence did not end or no home position came");
        return nullptr;
    }
    return vehicle;
}

// Each upload's acknowledgement gives the plan an identity; the vehicle's MISSION_CURRENT
// then reports the same three identities, and none of them reads as a change made by
// someone else.
void PlanSharingPX4SitlTest::planIdentitiesFollowOurUploads()
{
    PX4KIT_IN_OWN_NAMESPACE(240000);

    KitPlanStation station;
    QString error;
    Vehicle* vehicle = _startVehicle(station, QStringLiteral("sihsim_quadx"), &error);
    QVERIFY2(vehicle, qPrintable(error));
    const QGeoCoordinate home = vehicle->homePosition();
    PlanManager* mission = vehicle->missionManager();
    PlanManager* fence = vehicle->geoFenceManager()->planManager();
    PlanManager* rally = vehicle->rallyPointManager()->planManager();
    QSignalSpy missionIdChanged(mission, &PlanManager::opaqueIdChanged);
    QSignalSpy fenceIdChanged(vehicle->geoFenceManager(), &GeoFenceManager::fenceIdChanged);
    QSignalSpy rallyIdChanged(vehicle->rallyPointManager(), &RallyPointManager::rallyPointsIdChanged);
    VehiclePlanReports reports(vehicle);

    QList<MissionItem*> items;
    items << waypoint(0, home.latitude(), home.longitude(), 0);
    for (int i = 1; i <= 3; i++) {
        items << waypoint(i, home.latitude() + 0.0002 * i, home.longitude(), 15);
    }
    MissionItem* plannedHome = items[0];
    QSignalSpy missionSent(mission, &PlanManager::sendComplete);
    mission->writeMissionItems(items);
    QTRY_COMPARE_WITH_TIMEOUT(missionSent.count(), 1, 30000);
    QCOMPARE(missionSent[0][0].toBool(), false);
    delete plannedHome;

    QmlObjectListModel polygons;
    QmlObjectListModel circles;
    auto* polygon = new OrvFencePolygon(true, &polygons);
    const double d = 0.003;
    polygon->appendVertices({ QGeoCoordinate(home.latitude() - d, home.longitude() - d), QGeoCoordinate(home.latitude() + d, home.longitude() - d),
                              QGeoCoordinate(home.latitude() + d, home.longitude() + d), QGeoCoordinate(home.latitude() - d, home.longitude() + d) });
    polygons.append(polygon);
    QSignalSpy fenceSent(vehicle->geoFenceManager(), &GeoFenceManager::sendComplete);
    vehicle->geoFenceManager()->sendToVehicle(QGeoCoordinate(), polygons, circles);
    QTRY_COMPARE_WITH_TIMEOUT(fenceSent.count(), 1, 30000);
    QCOMPARE(fenceSent[0][0].toBool(), false);

    QSignalSpy rallySent(vehicle->rallyPointManager(), &RallyPointManager::sendComplete);
    vehicle->rallyPointManager()->sendToVehicle({ QGeoCoordinate(home.latitude() + 0.001, home.longitude(), 20) });
    QTRY_COMPARE_WITH_TIMEOUT(rallySent.count(), 1, 30000);
    QCOMPARE(rallySent[0][0].toBool(), false);

    const uint32_t missionId = mission->opaqueId();
    const uint32_t fenceId = fence->opaqueId();
    const uint32_t rallyId = rally->opaqueId();
    qInfo() << "acknowledged identities: mission" << missionId << "fence" << fenceId << "rally" << rallyId;
    QVERIFY(missionId != 0);
    QVERIFY(fenceId != 0);
    QVERIFY(rallyId != 0);

    // The vehicle reports what it now stores (a report made before the last upload
    // ended may still lag behind, so wait for one that has caught up).
    const int before = reports.currents;
    auto matches = [&]() {
        return reports.currents > before && reports.current.mission_id == missionId && reports.current.fence_id == fenceId
               && reports.current.rally_points_id == rallyId;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(matches(), qPrintable(QStringLiteral("MISSION_CURRENT: mission %1 fence %2 rally %3")
                                                    .arg(reports.current.mission_id).arg(reports.current.fence_id).arg(reports.current.rally_points_id)),
                              20000);
    // ... and keeps reporting it; our own uploads are no plan change from elsewhere.
    const int seen = reports.currents;
    QTRY_VERIFY_WITH_TIMEOUT(reports.currents >= seen + 3, 20000);
    QVERIFY(matches());
    QCOMPARE(missionIdChanged.count(), 0);
    QCOMPARE(fenceIdChanged.count(), 0);
    QCOMPARE(rallyIdChanged.count(), 0);
    QCOMPARE(mission->opaqueId(), missionId);
    QCOMPARE(fence->opaqueId(), fenceId);
    QCOMPARE(rally->opaqueId(), rallyId);
    QVERIFY2(station.f.host.appMessages.isEmpty(), qPrintable(station.f.host.appMessages.join(QLatin1Char('|'))));
    _kit->stop();
}

QTEST_GUILESS_MAIN(PlanSharingPX4SitlTest)
#include "tst_PlanSharingPX4Sitl.moc"
