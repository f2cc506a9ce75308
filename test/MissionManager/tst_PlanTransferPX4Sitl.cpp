// The plan transfers against the PX4 autopilot kit (SIH quadrotor): a 200-item
// mission, a fence and rally points go up and come back the same; the vehicle flies
// a short mission in its Mission mode with the current item following; the plans
// are cleared; a fresh station's connect sequence loads what the autopilot holds.
// The test runs itself again in a network namespace of its own and skips without
// the kit.

#include "PlanKitSupport.h"

#include <memory>

#include "CustomFirmwarePlugin.h"
#include "OrvFenceCircle.h"
#include "OrvFencePolygon.h"
#include "Px4Kit.h"
#include "QmlObjectListModel.h"
#include "StandardModes.h"

// One autopilot instance stays up while a single test function works through the plan managers,
// and its phases depend on each other in order. The home position read after the first connect is
// the origin of all coordinates sent later. The 200 items, the fence and the rally points must
// still be stored when the second station connects, so nothing is cleared before that. The fence
// and rally points are removed ahead of the flight, and the flight mission goes last because its
// upload replaces the 200 items. Transfers follow one pattern: attach a spy, start the request,
// wait for completion, then check the result.
class PlanTransferPX4SitlTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void transfersAndFlight();

private:
    // Declared ahead of _kit: members are destroyed in reverse order, so the directory outlives
    // the kit that was given its path.
    QTemporaryDir _work;
    // A failed QVERIFY or QCOMPARE returns from the test before the stop() at its end, and the kit
    // is then released with the test object.
    std::unique_ptr<Px4Kit> _kit;
};

void PlanTransferPX4SitlTest::initTestCase()
{
    // Static, so the factory stays in existence after this function returns and while the test
    // creates its vehicles.
    static CustomFirmwarePluginFactory factory;
    Q_UNUSED(factory)
    _kit = std::make_unique<Px4Kit>(_work.path());
}

void PlanTransferPX4SitlTest::transfersAndFlight()
{
    PX4KIT_IN_OWN_NAMESPACE(400000);

    // The station exists, with its link checked, before the autopilot starts. It is held by
    // pointer because it is destroyed and rebuilt halfway through while the kit keeps running.
    auto station = std::make_unique<KitPlanStation>();
    QVERIFY(station->link);
    QString error;
    QVERIFY2(_kit->start(&error), qPrintable(error));

    Vehicle* vehicle = station->f.waitForVehicle(_kit->systemId(), 15000);
    QVERIFY(vehicle);
    WAIT_UNTIL(vehicle->initialPlanRequestComplete(), 90000);
    QVERIFY(vehicle->initialPlanRequestComplete());
    // Starting from an empty mission means that the 200 items counted later can only come from the
    // upload below.
    QVERIFY(vehicle->missionManager()->vehicleItems().isEmpty());
    QVERIFY(vehicle->geoFenceManager()->supported());
    QVERIFY(vehicle->rallyPointManager()->supported());
    WAIT_UNTIL(vehicle->homePosition().isValid(), 60000);
    QVERIFY(vehicle->homePosition().isValid());
    const QGeoCoordinate home = vehicle->homePosition();

    // ---- a 200-item mission up and back ----
    QList<MissionItem*> items;
    // Item 0 is the planned home, not a mission item to fly: 201 entries go into the list and 200
    // are expected back.
    items << waypoint(0, home.latitude(), home.longitude(), 0);       // planned home
    for (int i = 1; i <= 200; i++) {
        // Every item gets its own grid position, so a lost, shifted or swapped item shows up. Item
        // 47 lies 7 steps north (47 % 20) and 2 steps east (47 / 20), at altitude 10 + 47 % 7 =
        // 15.
        items << waypoint(i, home.latitude() + 0.0001 * (i % 20), home.longitude() + 0.0001 * (i / 20), 10 + i % 7);
    }
    QList<QGeoCoordinate> planned;
    // Starts at 1 to leave out the home, so planned[0] is item 1 and lines up with back[0]. The
    // coordinates are copied before the items are handed to the manager.
    for (int i = 1; i < items.count(); i++) {
        planned << items[i]->coordinate();
    }
    MissionItem* plannedHome = items[0];
    // The spy is attached before the request so that the completion cannot be missed. The first
    // signal argument is the error flag, hence the comparison with false.
    QSignalSpy missionSent(vehicle->missionManager(), &PlanManager::sendComplete);
    QElapsedTimer timer;
    timer.start();
    vehicle->missionManager()->writeMissionItems(items);
    QTRY_COMPARE_WITH_TIMEOUT(missionSent.count(), 1, 60000);
    QCOMPARE(missionSent[0][0].toBool(), false);
    qInfo() << "200 items up in" << timer.elapsed() << "ms";
    // Only the home entry is freed here, and only once the upload has ended; the test leaves the
    // other items to the manager.
    delete plannedHome;
    const uint32_t uploadedId = vehicle->missionManager()->opaqueId();
    QVERIFY(uploadedId != 0);

    QSignalSpy missionLoaded(vehicle->missionManager(), &PlanManager::newMissionItemsAvailable);
    timer.restart();
    vehicle->missionManager()->loadFromVehicle();
    QTRY_COMPARE_WITH_TIMEOUT(missionLoaded.count(), 1, 60000);
    qInfo() << "200 items down in" << timer.elapsed() << "ms";
    const QList<MissionItem*>& back = vehicle->missionManager()->vehicleItems();
    QCOMPARE(back.count(), 200);
    for (int i = 0; i < 200; i++) {
        QCOMPARE(back[i]->command(), MAV_CMD_NAV_WAYPOINT);
        QCOMPARE(back[i]->frame(), MAV_FRAME_GLOBAL_RELATIVE_ALT);
        // Positions go through the helper shared with the fence and rally checks, and the message
        // shows both pairs with 8 decimals. Altitudes are whole numbers from 10 to 16, which a
        // float holds exactly, so they are compared directly.
        QVERIFY2(sameKitCoordinate(back[i]->param5(), planned[i].latitude()) && sameKitCoordinate(back[i]->param6(), planned[i].longitude()),
                 qPrintable(QStringLiteral("item %1: %2,%3 sent %4,%5").arg(i).arg(back[i]->param5(), 0, 'f', 8).arg(back[i]->param6(), 0, 'f', 8)
                            .arg(planned[i].latitude(), 0, 'f', 8).arg(planned[i].longitude(), 0, 'f', 8)));
        QCOMPARE(back[i]->param7(), planned[i].altitude());
    }
    // The autopilot reports the identity it acknowledged.
    QSignalSpy missionIdChanged(vehicle->missionManager(), &PlanManager::opaqueIdChanged);
    // qWait keeps the event loop running, so a changed identity arriving in these three seconds
    // would reach the spy.
    QTest::qWait(3000);
    QCOMPARE(missionIdChanged.count(), 0);
    QCOMPARE(vehicle->missionManager()->opaqueId(), uploadedId);

    // ---- a fence: a 4-vertex inclusion polygon and a 30 m exclusion circle ----
    QmlObjectListModel polygons;
    QmlObjectListModel circles;
    auto* polygon = new OrvFencePolygon(true, &polygons);
    const double d = 0.003;
    polygon->appendVertices(squareAround(home, d));
    polygons.append(polygon);
    // The centre is about 220 m north of home, since 0.002 degrees of latitude is 0.002 * 111 km.
    // The false makes it an exclusion circle.
    circles.append(new OrvFenceCircle(QGeoCoordinate(home.latitude() + 0.002, home.longitude() + 0.002), 30, false, &circles));
    QSignalSpy fenceSent(vehicle->geoFenceManager(), &GeoFenceManager::sendComplete);
    // A default-constructed QGeoCoordinate is invalid, so this argument carries no position.
    vehicle->geoFenceManager()->sendToVehicle(QGeoCoordinate(), polygons, circles);
    QTRY_COMPARE_WITH_TIMEOUT(fenceSent.count(), 1, 30000);
    QCOMPARE(fenceSent[0][0].toBool(), false);
    QSignalSpy fenceLoaded(vehicle->geoFenceManager(), &GeoFenceManager::loadComplete);
    vehicle->geoFenceManager()->loadFromVehicle();
    QTRY_COMPARE_WITH_TIMEOUT(fenceLoaded.count(), 1, 30000);
    QCOMPARE(vehicle->geoFenceManager()->fencePolygons().count(), 1);
    const OrvFencePolygon& fenceBack = vehicle->geoFenceManager()->fencePolygons()[0];
    QVERIFY(fenceBack.inclusion());
    QCOMPARE(fenceBack.count(), 4);
    // Vertices are compared index by index: their order must survive too, not just the set of
    // corners.
    for (int i = 0; i < 4; i++) {
        QVERIFY(sameKitCoordinate(fenceBack.coordinateList()[i].latitude(), polygon->coordinateList()[i].latitude()));
        QVERIFY(sameKitCoordinate(fenceBack.coordinateList()[i].longitude(), polygon->coordinateList()[i].longitude()));
    }
    QCOMPARE(vehicle->geoFenceManager()->fenceCircles().count(), 1);
    QVERIFY(!vehicle->geoFenceManager()->fenceCircles()[0].inclusion());
    QCOMPARE(vehicle->geoFenceManager()->fenceCircles()[0].radiusValue(), 30.0);

    // ---- rally points ----
    const QList<QGeoCoordinate> rallyPoints = { QGeoCoordinate(home.latitude() + 0.001, home.longitude(), 20),
                                                QGeoCoordinate(home.latitude(), home.longitude() + 0.001, 25) };
    QSignalSpy rallySent(vehicle->rallyPointManager(), &RallyPointManager::sendComplete);
    vehicle->rallyPointManager()->sendToVehicle(rallyPoints);
    QTRY_COMPARE_WITH_TIMEOUT(rallySent.count(), 1, 30000);
    QCOMPARE(rallySent[0][0].toBool(), false);
    QSignalSpy rallyLoaded(vehicle->rallyPointManager(), &RallyPointManager::loadComplete);
    vehicle->rallyPointManager()->loadFromVehicle();
    QTRY_COMPARE_WITH_TIMEOUT(rallyLoaded.count(), 1, 30000);
    // PX4 keeps no param1 for rally points: they come back as mission rally points all the same.
    const QList<QGeoCoordinate> rallyBack = vehicle->rallyPointManager()->rallyPoints();
    QCOMPARE(rallyBack.count(), 2);
    for (int i = 0; i < 2; i++) {
        QVERIFY(sameKitCoordinate(rallyBack[i].latitude(), rallyPoints[i].latitude()));
        QVERIFY(sameKitCoordinate(rallyBack[i].longitude(), rallyPoints[i].longitude()));
        QCOMPARE(rallyBack[i].altitude(), rallyPoints[i].altitude());
    }

    // ---- a fresh station loads what the autopilot holds ----
    station.reset();
    // The vehicle pointer of the old station must not be used from here on; it is fetched again
    // from the new one.
    QTest::qWait(500);
    station = std::make_unique<KitPlanStation>();
    QVERIFY(station->link);
    vehicle = station->f.waitForVehicle(_kit->systemId(), 15000);
    QVERIFY(vehicle);
    WAIT_UNTIL(vehicle->initialPlanRequestComplete(), 90000);
    QVERIFY(vehicle->initialPlanRequestComplete());
    // No load is requested here, so these counts come from the connect sequence alone.
    QCOMPARE(vehicle->missionManager()->vehicleItems().count(), 200);
    QCOMPARE(vehicle->geoFenceManager()->fencePolygons().count(), 1);
    QCOMPARE(vehicle->geoFenceManager()->fenceCircles().count(), 1);
    QCOMPARE(vehicle->rallyPointManager()->rallyPoints().count(), 2);

    // ---- clear the fence and the rally points ----
    QSignalSpy fenceRemoved(vehicle->geoFenceManager(), &GeoFenceManager::removeAllComplete);
    QSignalSpy rallyRemoved(vehicle->rallyPointManager(), &RallyPointManager::removeAllComplete);
    vehicle->geoFenceManager()->removeAll();
    QTRY_COMPARE_WITH_TIMEOUT(fenceRemoved.count(), 1, 15000);
    vehicle->rallyPointManager()->removeAll();
    QTRY_COMPARE_WITH_TIMEOUT(rallyRemoved.count(), 1, 15000);
    QCOMPARE(fenceRemoved[0][0].toBool(), false);
    QCOMPARE(rallyRemoved[0][0].toBool(), false);
    // Reading back after the removal checks what the autopilot still holds, not just that the
    // request was acknowledged.
    vehicle->geoFenceManager()->loadFromVehicle();
    QTRY_VERIFY_WITH_TIMEOUT(!vehicle->geoFenceManager()->inProgress(), 15000);
    QVERIFY(vehicle->geoFenceManager()->fencePolygons().isEmpty());
    QVERIFY(vehicle->geoFenceManager()->fenceCircles().isEmpty());
    vehicle->rallyPointManager()->loadFromVehicle();
    QTRY_VERIFY_WITH_TIMEOUT(!vehicle->rallyPointManager()->inProgress(), 15000);
    QVERIFY(vehicle->rallyPointManager()->rallyPoints().isEmpty());

    // ---- a short mission flown in Mission mode ----
    QList<MissionItem*> flight;
    flight << waypoint(0, home.latitude(), home.longitude(), 0);
    // NaN in param4 leaves the yaw unspecified; a 0 would ask for a heading of north.
    flight << new MissionItem(1, MAV_CMD_NAV_TAKEOFF, MAV_FRAME_GLOBAL_RELATIVE_ALT, 0, 0, 0, qQNaN(),
                              home.latitude(), home.longitude(), 5, true, false);
    flight << waypoint(2, home.latitude() + 0.0002, home.longitude(), 5);
    flight << waypoint(3, home.latitude() + 0.0002, home.longitude() + 0.0002, 5);
    // Lands at the position of item 3, so the last leg is a plain descent.
    flight << new MissionItem(4, MAV_CMD_NAV_LAND, MAV_FRAME_GLOBAL_RELATIVE_ALT, 0, 0, 0, qQNaN(),
                              home.latitude() + 0.0002, home.longitude() + 0.0002, 0, true, false);
    MissionItem* flightHome = flight[0];
    QSignalSpy flightSent(vehicle->missionManager(), &PlanManager::sendComplete);
    vehicle->missionManager()->writeMissionItems(flight);
    QTRY_COMPARE_WITH_TIMEOUT(flightSent.count(), 1, 30000);
    QCOMPARE(flightSent[0][0].toBool(), false);
    delete flightHome;

    HealthAndArmingCheckReport* report = vehicle->healthAndArmingCheckReport();
    // Arming needs more than a passed check: the mode list and a numeric altitude must have
    // arrived as well. If the wait runs out because arming is refused, the next check prints the
    // reason.
    WAIT_UNTIL(report->supported() && vehicle->canArm() && vehicle->standardModes()->hasModes()
               && !std::isnan(vehicle->altitudeAMSL()->rawValue().toDouble()), 120000);
    QVERIFY2(vehicle->canArm(), qPrintable(vehicle->armingProhibitedText()));
    QTest::qWait(2000);
    QList<int> currents;
    // Connected before arming so that the earliest item changes are recorded too.
    QObject::connect(vehicle->missionManager(), &PlanManager::currentIndexChanged, vehicle, [&currents](int i) { currents << i; });
    // A refused arm request is repeated, up to three times with 10 s each; the loop ends as soon
    // as the vehicle is armed.
    for (int attempt = 0; attempt < 3 && !vehicle->armed(); attempt++) {
        vehicle->setArmed(true);
        WAIT_UNTIL(vehicle->armed(), 10000);
    }
    QVERIFY2(vehicle->armed(), qPrintable(station->f.host.appMessages.join(QLatin1Char('|'))));
    vehicle->setFlightMode(vehicle->missionFlightMode());
    WAIT_UNTIL(vehicle->flightMode() == vehicle->missionFlightMode(), 10000);
    QCOMPARE(vehicle->flightMode(), vehicle->missionFlightMode());
    // The mission timer counts down from an estimate made with PX4's MPC_* limits.
    WAIT_UNTIL(vehicle->missionTimerActive(), 10000);
    QVERIFY(vehicle->missionTimerActive());
    // An active timer may still read zero, so a positive value is awaited before it is taken as
    // the starting point.
    WAIT_UNTIL(vehicle->remainingMissionTime() > 0, 10000);
    const double remainingAtStart = vehicle->remainingMissionTime();
    QVERIFY2(remainingAtStart > 5 && remainingAtStart < 300, qPrintable(QString::number(remainingAtStart)));
    // Only a decrease is required after the pause, not one of exactly three seconds, because the
    // figure is an estimate.
    QTest::qWait(3000);
    QVERIFY2(vehicle->remainingMissionTime() < remainingAtStart, qPrintable(QString::number(vehicle->remainingMissionTime())));
    qInfo() << "remaining mission time" << remainingAtStart << "then" << vehicle->remainingMissionTime();
    // Accepts item 3 or the landing item 4, so a quick advance past item 3 does not fail the test.
    WAIT_UNTIL(vehicle->missionManager()->currentIndex() >= 3, 120000);
    QVERIFY2(vehicle->missionManager()->currentIndex() >= 3, qPrintable(QString::number(vehicle->missionManager()->currentIndex())));
    // The test sends no disarm command: the vehicle has to disarm by itself after landing.
    WAIT_UNTIL(!vehicle->armed(), 120000);
    QVERIFY(!vehicle->armed());
    qInfo() << "current items seen:" << currents;
    // Either of the two early items is enough, as one of them may pass without being seen.
    QVERIFY(currents.contains(1) || currents.contains(2));
    // The last current item stayed with the mission.
    QVERIFY(vehicle->missionManager()->lastCurrentIndex() >= 2);

    // ---- clear the mission ----
    QSignalSpy missionRemoved(vehicle->missionManager(), &PlanManager::removeAllComplete);
    vehicle->missionManager()->removeAll();
    QTRY_COMPARE_WITH_TIMEOUT(missionRemoved.count(), 1, 15000);
    QCOMPARE(missionRemoved[0][0].toBool(), false);
    vehicle->missionManager()->loadFromVehicle();
    QTRY_VERIFY_WITH_TIMEOUT(!vehicle->missionManager()->inProgress(), 15000);
    QVERIFY(vehicle->missionManager()->vehicleItems().isEmpty());
    // Covers the second station from its connect onwards; any message shown to the user fails the
    // test and is printed.
    QVERIFY2(station->f.host.appMessages.isEmpty(), qPrintable(station->f.host.appMessages.join(QLatin1Char('|'))));

    // The station goes before the autopilot, so no vehicle is left connected when the kit stops.
    station.reset();
    _kit->stop();
}

// Runs on a QCoreApplication: signals, timers and waits work without a display.
QTEST_GUILESS_MAIN(PlanTransferPX4SitlTest)
#include "tst_PlanTransferPX4Sitl.moc"
