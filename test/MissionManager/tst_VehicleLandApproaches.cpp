// A VTOL vehicle's home land approaches: read from the rally items it stores, and
// following the disarmed vehicle while it stores none. The vehicle is the fake
// vehicle's mission peer over UDP loopback.

#include "PlanTransferSupport.h"

#include "SafePointLandApproaches.h"

class VehicleLandApproachesTest : public QObject
{
    Q_OBJECT

private slots:
    void multiRotorHasNone();
    void storedApproachesAreFixed();
    void approachesFollowTheDisarmedVehicle();
    void safeAreaGoesToTheVehicle();

private:
    static void sendPosition(FakeVehicle& fake, double lat, double lon, double alt);
    static void sendHome(FakeVehicle& fake, double lat, double lon, double alt);
};

void VehicleLandApproachesTest::sendPosition(FakeVehicle& fake, double lat, double lon, double alt)
{
    mavlink_message_t message;
    mavlink_msg_global_position_int_pack_chan(static_cast<uint8_t>(fake.systemId()), 1, MAVLINK_COMM_0, &message, 1000,
                                              static_cast<int32_t>(lrint(lat * 1e7)), static_cast<int32_t>(lrint(lon * 1e7)),
                                              static_cast<int32_t>(alt * 1000), 0, 0, 0, 0, 0);
    fake.sendMessage(message);
}

void VehicleLandApproachesTest::sendHome(FakeVehicle& fake, double lat, double lon, double alt)
{
    mavlink_message_t message;
    const float q[4] = { 1, 0, 0, 0 };
    mavlink_msg_home_position_pack_chan(static_cast<uint8_t>(fake.systemId()), 1, MAVLINK_COMM_0, &message,
                                        static_cast<int32_t>(lrint(lat * 1e7)), static_cast<int32_t>(lrint(lon * 1e7)),
                                        static_cast<int32_t>(alt * 1000), 0, 0, 0, q, 0, 0, 0, 0);
    fake.sendMessage(message);
}

void VehicleLandApproachesTest::multiRotorHasNone()
{
    PlanStation s;
    QVERIFY(s.start());
    QVERIFY(!s.vehicle->vtol());
    QVERIFY(!s.vehicle->homeLandApproaches());
    QVERIFY(!s.vehicle->hasHomeLandApproaches());
    s.vehicle->setupInitialVtolHomeLandApproaches();    // nothing to act on
    QVERIFY(!s.vehicle->homeLandApproaches());
}

void VehicleLandApproachesTest::storedApproachesAreFixed()
{
    PlanStation s;
    s.fake.setVehicleType(MAV_TYPE_VTOL_FIXEDROTOR, MAV_AUTOPILOT_PX4);
    const QGeoCoordinate land(47.0, 8.0, 480);
    s.peer.setItems(MAV_MISSION_TYPE_RALLY, {
        peerItem(MAV_CMD_NAV_RALLY_POINT, MAV_FRAME_GLOBAL, land.latitude(), land.longitude(), 480, 0),
        peerItem(MAV_CMD_NAV_LOITER_TO_ALT, MAV_FRAME_GLOBAL, 47.0027, 8.0, 510, 1),     // north: sector 0
        peerItem(MAV_CMD_NAV_LOITER_TO_ALT, MAV_FRAME_GLOBAL, 47.0, 7.996, 510, 1),      // west
    });
    QVERIFY(s.start());
    QVERIFY(s.vehicle->vtol());
    SafePointLandApproaches* model = s.vehicle->homeLandApproaches();
    QVERIFY(model);
    QTRY_VERIFY(s.rally()->hasHomeLandApproaches());
    QTRY_COMPARE(model->getNumClearSectors(), 2);
    QVERIFY(s.vehicle->hasHomeLandApproaches());
    QCOMPARE(model->centerCoordinate(), land);
    QCOMPARE(model->clearSectors().front(), 0u);
    QVERIFY(qAbs(model->descendHeight() - 30) < 1e-3);

    // The stored set does not follow the vehicle.
    QSignalSpy moved(s.vehicle, &Vehicle::homeLandApproachesChanged);
    sendPosition(s.fake, 47.01, 8.01, 500);
    QTRY_VERIFY(s.vehicle->coordinate().isValid());
    QTest::qWait(200);
    QCOMPARE(model->centerCoordinate(), land);
    QCOMPARE(moved.count(), 0);

    // Removing the mission rally points keeps the home group (and it stays fixed).
    QSignalSpy removed(s.rally(), &RallyPointManager::removeAllComplete);
    QSignalSpy sent(s.rally(), &RallyPointManager::sendComplete);
    s.rally()->removeAll();
    QTRY_COMPARE_WITH_TIMEOUT(removed.count() + sent.count(), 1, 10000);
    QVERIFY(s.rally()->hasHomeLandApproaches());
    QCOMPARE(model->getNumClearSectors(), 2);

    // Once the vehicle stores no approaches (disarmed), they sit on its home and follow
    // the vehicle again.
    sendHome(s.fake, 47.015, 8.015, 480);
    QTRY_VERIFY(s.vehicle->homePosition().isValid());
    s.peer.setItems(MAV_MISSION_TYPE_RALLY, {});
    QSignalSpy loaded(s.rally(), &RallyPointManager::loadComplete);
    s.rally()->loadFromVehicle();
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 10000);
    QVERIFY(!s.rally()->hasHomeLandApproaches());
    QCOMPARE(model->getNumClearSectors(), 0);
    QCOMPARE(model->centerCoordinate().latitude(), 47.015);
    sendPosition(s.fake, 47.02, 8.02, 500);
    QTRY_COMPARE(model->centerCoordinate().latitude(), 47.02);
}

void VehicleLandApproachesTest::approachesFollowTheDisarmedVehicle()
{
    PlanStation s;
    s.fake.setVehicleType(MAV_TYPE_VTOL_FIXEDROTOR, MAV_AUTOPILOT_PX4);
    QVERIFY(s.start());
    SafePointLandApproaches* model = s.vehicle->homeLandApproaches();
    QVERIFY(model);
    QCOMPARE(model->getNumClearSectors(), 0);

    // The first home position (after the rally load) puts the approaches on it.
    QSignalSpy changed(s.vehicle, &Vehicle::homeLandApproachesChanged);
    sendHome(s.fake, 47.3, 8.5, 400);
    QTRY_VERIFY(model->centerCoordinate().isValid());
    QCOMPARE(model->centerCoordinate().latitude(), 47.3);

    // Disarmed: a move of 1 m or more takes the centre along, 0.9 m does not.
    const QGeoCoordinate start(47.3, 8.5);
    const QGeoCoordinate far = start.atDistanceAndAzimuth(5, 90);
    changed.clear();
    sendPosition(s.fake, far.latitude(), far.longitude(), 400);
    QTRY_COMPARE(changed.count(), 1);
    QVERIFY(qAbs(model->centerCoordinate().distanceTo(far)) < 0.05);
    const QGeoCoordinate near = far.atDistanceAndAzimuth(0.9, 0);
    sendPosition(s.fake, near.latitude(), near.longitude(), 400);
    QTRY_VERIFY(s.vehicle->coordinate().distanceTo(near) < 0.05);
    QCOMPARE(changed.count(), 1);

    // A later home change does not initialise again.
    sendHome(s.fake, 47.4, 8.6, 400);
    QTRY_COMPARE(s.vehicle->homePosition().latitude(), 47.4);
    QVERIFY(model->centerCoordinate().distanceTo(far) < 0.05);

    // Armed: the centre stays where it was.
    s.fake.setArmed(true);
    QTRY_VERIFY_WITH_TIMEOUT(s.vehicle->armed(), 5000);
    const QGeoCoordinate armedMove = far.atDistanceAndAzimuth(50, 180);
    sendPosition(s.fake, armedMove.latitude(), armedMove.longitude(), 400);
    QTRY_VERIFY(s.vehicle->coordinate().distanceTo(armedMove) < 0.05);
    QVERIFY(model->centerCoordinate().distanceTo(far) < 0.05);
}

// The area built on the vehicle's home goes up as the home land-approach group and
// comes back as the vehicle's stored, fixed approaches.
void VehicleLandApproachesTest::safeAreaGoesToTheVehicle()
{
    PlanStation s;
    s.fake.setVehicleType(MAV_TYPE_VTOL_FIXEDROTOR, MAV_AUTOPILOT_PX4);
    QVERIFY(s.start());
    SafePointLandApproaches* model = s.vehicle->homeLandApproaches();
    QVERIFY(model);
    sendHome(s.fake, 47.3, 8.5, 400);
    QTRY_VERIFY(model->centerCoordinate().isValid());

    model->updateSafeAreaRadiusFromParameter(80);
    model->setDescendHeight(40);
    model->setSectorActive({ 1, 5 });
    const SafePointLandArea area = model->getSafeArea();
    QSignalSpy sent(s.rally(), &RallyPointManager::sendComplete);
    s.rally()->sendHomeLandApproachesToVehicle(area);
    QTRY_COMPARE_WITH_TIMEOUT(sent.count(), 1, 10000);
    QCOMPARE(sent.at(0).at(0).toBool(), false);

    const QList<FakeMissionPeer::Item>& stored = s.peer.items(MAV_MISSION_TYPE_RALLY);
    QCOMPARE(stored.count(), 3);
    QCOMPARE(int(stored[0].command), int(MAV_CMD_NAV_RALLY_POINT));
    QVERIFY(qAbs(stored[0].x - 47.3) < 1e-6);
    QCOMPARE(int(stored[1].command), int(MAV_CMD_NAV_LOITER_TO_ALT));
    QVERIFY(qAbs(stored[1].z - 440.0f) < 1e-3);
    QVERIFY(qAbs(stored[1].param2 - 80.0f) < 1e-3);

    // Stored now: the model reads them back and no longer follows the vehicle.
    QTRY_VERIFY(s.rally()->hasHomeLandApproaches());
    QCOMPARE(model->getNumClearSectors(), 2);
    QCOMPARE(QList<unsigned>(model->clearSectors().begin(), model->clearSectors().end()), (QList<unsigned> { 1, 5 }));
    sendPosition(s.fake, 47.31, 8.51, 400);
    QTRY_VERIFY(s.vehicle->coordinate().isValid());
    QTest::qWait(200);
    QVERIFY(qAbs(model->centerCoordinate().latitude() - 47.3) < 1e-6);
}

QTEST_MAIN(VehicleLandApproachesTest)
#include "tst_VehicleLandApproaches.moc"
