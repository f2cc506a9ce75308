// The plans an autopilot of the PX4 kit holds as other parties see them: the plan
// identities it reports for what this station uploaded, a mission another station
// uploads on the kit's API link, and the rally list of its VTOL model with the home
// land-approach group. Each function runs itself again in a network namespace of its
// own and skips without the kit.

#include "PlanKitSupport.h"

#include <memory>
#include <vector>

#include "CustomFirmwarePlugin.h"
#include "OrvFencePolygon.h"
#include "Px4Kit.h"
#include "QmlObjectListModel.h"
#include "SafePointLandApproaches.h"
#include "SecondKitStation.h"

namespace {

// What the vehicle's MISSION_CURRENT messages said, and the MISSION_COUNT messages it
// sent to every station.
struct VehiclePlanReports {
    explicit VehiclePlanReports(Vehicle* vehicle)
    {
        QObject::connect(vehicle, &Vehicle::mavlinkMessageReceived, &context, [this](const mavlink_message_t& message) {
            if (message.msgid == MAVLINK_MSG_ID_MISSION_CURRENT) {
                mavlink_msg_mission_current_decode(&message, &current);
                currents++;
            } else if (message.msgid == MAVLINK_MSG_ID_MISSION_COUNT) {
                mavlink_mission_count_t count;
                mavlink_msg_mission_count_decode(&message, &count);
                if (count.target_system == 0) {
                    broadcastCounts.push_back(count);
                }
            }
        });
    }
    mavlink_mission_current_t current {};
    int currents = 0;
    std::vector<mavlink_mission_count_t> broadcastCounts;
    // Ends the connection with these reports (the vehicle outlives them).
    QObject context;
};

} // namespace

class PlanSharingPX4SitlTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void planIdentitiesFollowOurUploads();
    void missionOfAnotherStation();
    void vtolRallyPointsWithHomeApproaches();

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

    uploadThreeWaypoints(mission, home);
    if (QTest::currentTestFailed()) {
        return;
    }

    QmlObjectListModel polygons;
    QmlObjectListModel circles;
    auto* polygon = new OrvFencePolygon(true, &polygons);
    const double d = 0.003;
    polygon->appendVertices(squareAround(home, d));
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

// Another station uploads a mission on the kit's API link. This station learns that the
// mission changed (a new identity), takes nothing from the other transfer, and its next
// download gets the other station's mission.
void PlanSharingPX4SitlTest::missionOfAnotherStation()
{
    PX4KIT_IN_OWN_NAMESPACE(240000);

    KitPlanStation station;
    QString error;
    Vehicle* vehicle = _startVehicle(station, QStringLiteral("sihsim_quadx"), &error);
    QVERIFY2(vehicle, qPrintable(error));
    const QGeoCoordinate home = vehicle->homePosition();
    MissionManager* mission = vehicle->missionManager();

    uploadThreeWaypoints(mission, home);
    if (QTest::currentTestFailed()) {
        return;
    }
    const uint32_t ourId = mission->opaqueId();
    QCOMPARE(mission->vehicleItems().count(), 3);
    const QList<MissionItem*> ourItems = mission->vehicleItems();

    QSignalSpy idChanged(mission, &PlanManager::opaqueIdChanged);
    QSignalSpy newItems(mission, &PlanManager::newMissionItemsAvailable);
    QSignalSpy inProgress(mission, &PlanManager::inProgressChanged);
    QSignalSpy errors(mission, &PlanManager::error);
    VehiclePlanReports reports(vehicle);

    std::vector<QGeoCoordinate> theirs;
    for (int i = 0; i < 5; i++) {
        theirs.emplace_back(home.latitude() - 0.0003 * (i + 1), home.longitude() + 0.0001 * i, 30 + i);
    }
    SecondStation other(_kit->instance());
    QVERIFY2(other.ok(), "UDP port of the kit's API link not free");
    uint32_t theirId = 0;
    QVERIFY(other.uploadMission(theirs, &theirId));
    qInfo() << "our mission" << ourId << "theirs" << theirId;
    QVERIFY(theirId != ourId);

    // The vehicle announces the new mission; this station sees its new identity.
    QTRY_VERIFY_WITH_TIMEOUT(idChanged.count() >= 1, 20000);
    QCOMPARE(idChanged.count(), 1);
    QCOMPARE(mission->opaqueId(), theirId);
    QTRY_VERIFY_WITH_TIMEOUT(reports.current.mission_id == theirId, 20000);
    qInfo() << "MISSION_COUNT messages to every station:" << reports.broadcastCounts.size();
    // It took nothing from the other station's transfer: still our items, no transfer
    // of its own started or failed.
    QTest::qWait(2000);
    QCOMPARE(mission->vehicleItems(), ourItems);
    for (int i = 0; i < ourItems.count(); i++) {
        QVERIFY(sameKitCoordinate(ourItems[i]->param5(), home.latitude() + 0.0002 * (i + 1)));
    }
    QCOMPARE(newItems.count(), 0);
    QCOMPARE(inProgress.count(), 0);
    QCOMPARE(errors.count(), 0);
    QVERIFY2(station.f.host.appMessages.isEmpty(), qPrintable(station.f.host.appMessages.join(QLatin1Char('|'))));

    // Its own download gets the other station's mission.
    mission->loadFromVehicle();
    QTRY_COMPARE_WITH_TIMEOUT(newItems.count(), 1, 30000);
    const QList<MissionItem*>& back = mission->vehicleItems();
    QCOMPARE(back.count(), int(theirs.size()));
    for (int i = 0; i < back.count(); i++) {
        QCOMPARE(back[i]->command(), MAV_CMD_NAV_WAYPOINT);
        QVERIFY(sameKitCoordinate(back[i]->param5(), theirs[i].latitude()));
        QVERIFY(sameKitCoordinate(back[i]->param6(), theirs[i].longitude()));
        QCOMPARE(back[i]->param7(), theirs[i].altitude());
    }
    // The identity it now holds is the vehicle's: no second change is reported.
    const int seen = reports.currents;
    QTRY_VERIFY_WITH_TIMEOUT(reports.currents >= seen + 3, 20000);
    QCOMPARE(idChanged.count(), 1);
    QCOMPARE(mission->opaqueId(), theirId);
    QCOMPARE(errors.count(), 0);
    QVERIFY2(station.f.host.appMessages.isEmpty(), qPrintable(station.f.host.appMessages.join(QLatin1Char('|'))));
    _kit->stop();
}

// The VTOL model's rally list holds 32 items: mission rally points behind the home
// land-approach group (its land point and loiter points). The kit stores no param1 of
// rally items, so what comes back is told apart by the loiter points that follow the
// land point.
void PlanSharingPX4SitlTest::vtolRallyPointsWithHomeApproaches()
{
    PX4KIT_IN_OWN_NAMESPACE(300000);

    KitPlanStation station;
    QString error;
    Vehicle* vehicle = _startVehicle(station, QStringLiteral("sihsim_xvert"), &error);
    QVERIFY2(vehicle, qPrintable(error));
    QVERIFY(vehicle->vtol());
    const QGeoCoordinate home = vehicle->homePosition();
    RallyPointManager* rally = vehicle->rallyPointManager();
    QSignalSpy errors(rally, &RallyPointManager::error);

    // The home group: a land point on home and loiter points north and west of it.
    const QGeoCoordinate land(home.latitude(), home.longitude(), home.altitude());
    const std::vector<QGeoCoordinate> loiters = { QGeoCoordinate(home.latitude() + 0.0027, home.longitude()),
                                                  QGeoCoordinate(home.latitude(), home.longitude() - 0.0040) };
    const double loiterRadius = 80;
    const double backTransitionMsl = home.altitude() + 30;
    QSignalSpy sent(rally, &RallyPointManager::sendComplete);
    rally->sendHomeLandApproachesToVehicle(land, loiters, loiterRadius, backTransitionMsl);
    QTRY_COMPARE_WITH_TIMEOUT(sent.count(), 1, 30000);
    QCOMPARE(sent[0][0].toBool(), false);
    QVERIFY(rally->hasHomeLandApproaches());
    const int groupItems = 1 + int(loiters.size());

    const int capacity = 32;
    auto points = [&](int n) {
        QList<QGeoCoordinate> list;
        for (int i = 0; i < n; i++) {
            list << QGeoCoordinate(home.latitude() + 0.0005 * (i % 10 + 1), home.longitude() + 0.0005 * (i / 10), 20 + i);
        }
        return list;
    };
    // One item more than the kit keeps is refused; the rally points stay what the
    // vehicle holds (none), the home group stays.
    sent.clear();
    rally->sendToVehicle(points(capacity - groupItems + 1));
    QTRY_COMPARE_WITH_TIMEOUT(sent.count(), 1, 30000);
    QCOMPARE(sent[0][0].toBool(), true);
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors[0][1].toString(), QStringLiteral("Mission item exceeds storage space."));
    QVERIFY(rally->rallyPoints().isEmpty());
    QVERIFY(rally->hasHomeLandApproaches());
    QCOMPARE(station.f.host.appMessages.count(), 1);
    QVERIFY2(station.f.host.appMessages[0].contains(QStringLiteral("Mission item exceeds storage space.")), qPrintable(station.f.host.appMessages[0]));
    station.f.host.appMessages.clear();
    errors.clear();
    // The vehicle kept its list too: the group alone.
    QSignalSpy loaded(rally, &RallyPointManager::loadComplete);
    rally->loadFromVehicle();
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 30000);
    QCOMPARE(rally->planManager()->vehicleItems().count(), groupItems);
    QVERIFY(rally->rallyPoints().isEmpty());
    QVERIFY(rally->hasHomeLandApproaches());

    // As many as it keeps go up behind the group.
    const QList<QGeoCoordinate> planned = points(capacity - groupItems);
    sent.clear();
    rally->sendToVehicle(planned);
    QTRY_COMPARE_WITH_TIMEOUT(sent.count(), 1, 30000);
    QCOMPARE(sent[0][0].toBool(), false);

    // Back from the vehicle: the raw items as the kit sends them, and how they read.
    struct RawItem { uint16_t command; uint8_t frame; float param1; };
    std::vector<RawItem> raw;
    auto rawItems = std::make_unique<QObject>();    // ends the connection before raw goes
    connect(vehicle, &Vehicle::mavlinkMessageReceived, rawItems.get(), [&raw](const mavlink_message_t& message) {
        if (message.msgid == MAVLINK_MSG_ID_MISSION_ITEM_INT) {
            mavlink_mission_item_int_t item;
            mavlink_msg_mission_item_int_decode(&message, &item);
            if (item.mission_type == MAV_MISSION_TYPE_RALLY) {
                raw.push_back({ item.command, item.frame, item.param1 });
            }
        }
    });
    loaded.clear();
    rally->loadFromVehicle();
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 30000);
    rawItems.reset();
    QCOMPARE(int(raw.size()), capacity);
    QStringList rawText;
    for (const RawItem& item : raw) {
        rawText << QStringLiteral("%1/%2/%3").arg(item.command).arg(item.frame).arg(double(item.param1));
    }
    qInfo() << "rally items as the kit sends them (command/frame/param1):" << rawText.join(QLatin1Char(' '));

    const QList<QGeoCoordinate> back = rally->rallyPoints();
    QCOMPARE(back.count(), planned.count());
    for (int i = 0; i < planned.count(); i++) {
        QVERIFY2(sameKitCoordinate(back[i].latitude(), planned[i].latitude()) && sameKitCoordinate(back[i].longitude(), planned[i].longitude()),
                 qPrintable(QStringLiteral("rally point %1").arg(i)));
        QCOMPARE(back[i].altitude(), planned[i].altitude());
    }
    QVERIFY(rally->hasHomeLandApproaches());
    QList<MissionItem*> group = rally->getHomeLandApproachesFromStorage();
    QCOMPARE(group.count(), groupItems);
    QCOMPARE(group[0]->command(), MAV_CMD_NAV_RALLY_POINT);
    QCOMPARE(group[0]->frame(), MAV_FRAME_GLOBAL);
    QCOMPARE(group[0]->param1(), 0.0);
    QVERIFY(sameKitCoordinate(group[0]->param5(), land.latitude()) && sameKitCoordinate(group[0]->param6(), land.longitude()));
    QVERIFY(qAbs(group[0]->param7() - land.altitude()) < 1e-3);
    for (int i = 1; i < groupItems; i++) {
        const MissionItem* loiter = group[i];
        QCOMPARE(loiter->command(), MAV_CMD_NAV_LOITER_TO_ALT);
        QCOMPARE(loiter->frame(), MAV_FRAME_GLOBAL);
        QCOMPARE(loiter->param2(), loiterRadius);
        QVERIFY(sameKitCoordinate(loiter->param5(), loiters[i - 1].latitude()) && sameKitCoordinate(loiter->param6(), loiters[i - 1].longitude()));
        QVERIFY(qAbs(loiter->param7() - backTransitionMsl) < 1e-3);
    }
    qDeleteAll(group);
    QList<MissionItem*> missionPoints = rally->getMissionRallyPointsFromStorage();
    QCOMPARE(missionPoints.count(), planned.count());
    qDeleteAll(missionPoints);

    // The vehicle's land approaches are the stored ones: on the land point, one clear
    // sector per loiter point.
    SafePointLandApproaches* approaches = vehicle->homeLandApproaches();
    QVERIFY(approaches);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->hasHomeLandApproaches(), 15000);
    QVERIFY(sameKitCoordinate(approaches->centerCoordinate().latitude(), land.latitude()));
    QVERIFY(sameKitCoordinate(approaches->centerCoordinate().longitude(), land.longitude()));
    QCOMPARE(approaches->getNumClearSectors(), int(loiters.size()));

    // Removing the rally points keeps the group on the vehicle.
    QSignalSpy removed(rally, &RallyPointManager::removeAllComplete);
    sent.clear();
    rally->removeAll();
    QTRY_COMPARE_WITH_TIMEOUT(sent.count() + removed.count(), 1, 30000);
    QCOMPARE(sent.count(), 1);
    QCOMPARE(sent[0][0].toBool(), false);
    loaded.clear();
    rally->loadFromVehicle();
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 30000);
    QVERIFY(rally->rallyPoints().isEmpty());
    QCOMPARE(rally->planManager()->vehicleItems().count(), groupItems);
    QVERIFY(rally->hasHomeLandApproaches());
    QCOMPARE(errors.count(), 0);
    QVERIFY2(station.f.host.appMessages.isEmpty(), qPrintable(station.f.host.appMessages.join(QLatin1Char('|'))));
    _kit->stop();
}

QTEST_GUILESS_MAIN(PlanSharingPX4SitlTest)
#include "tst_PlanSharingPX4Sitl.moc"
