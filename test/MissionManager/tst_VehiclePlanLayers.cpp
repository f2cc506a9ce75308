// What the fly view's map draws of a vehicle's plan, against the fake vehicle's mission
// peer over UDP loopback: the mission path through the positional items as the vehicle
// holds them, the item marked as current, the geofence shapes apart by kind, the rally
// points; and how the layers follow uploads and clears.

#include "PlanTransferSupport.h"
#include "MissionCommandTree.h"
#include "VisualMissionItem.h"
#include "PlanMasterController.h"
#include "MissionController.h"
#include "OrvFenceCircle.h"
#include "OrvFencePolygon.h"
#include "QmlObjectListModel.h"
#include "MissionVerdict.h"
#include "VehiclePlanLayers.h"

#include <memory>

namespace {

const QGeoCoordinate kA(47.3977, 8.5456, 20);
const QGeoCoordinate kB = kA.atDistanceAndAzimuth(150, 90, 0);
const QGeoCoordinate kRoi = kA.atDistanceAndAzimuth(80, 45, 0);
const QGeoCoordinate kLand = kB.atDistanceAndAzimuth(100, 180, -20);

// Take-off where the vehicle stands (no position), a waypoint, a speed change, a
// waypoint, a region of interest, a landing: the vehicle's items 0 to 5.
void holdMission(FakeMissionPeer& peer)
{
    peer.setItems(MAV_MISSION_TYPE_MISSION, {
        peerItem(MAV_CMD_NAV_TAKEOFF, MAV_FRAME_GLOBAL_RELATIVE_ALT_INT, 0, 0, 20),
        peerItem(MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT_INT, kA.latitude(), kA.longitude(), 20),
        peerItem(MAV_CMD_DO_CHANGE_SPEED, MAV_FRAME_MISSION, 0, 0, 0, 1),
        peerItem(MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT_INT, kB.latitude(), kB.longitude(), 20),
        peerItem(MAV_CMD_DO_SET_ROI_LOCATION, MAV_FRAME_GLOBAL_RELATIVE_ALT_INT, kRoi.latitude(), kRoi.longitude(), 0),
        peerItem(MAV_CMD_NAV_LAND, MAV_FRAME_GLOBAL_RELATIVE_ALT_INT, kLand.latitude(), kLand.longitude(), 0),
    });
}

// An inclusion circle round A, a rally point at B.
void holdFenceAndRally(FakeMissionPeer& peer)
{
    peer.setItems(MAV_MISSION_TYPE_FENCE, {
        peerItem(MAV_CMD_NAV_FENCE_CIRCLE_INCLUSION, MAV_FRAME_GLOBAL, kA.latitude(), kA.longitude(), 0, 400),
    });
    peer.setItems(MAV_MISSION_TYPE_RALLY, {
        peerItem(MAV_CMD_NAV_RALLY_POINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, kB.latitude(), kB.longitude(), 30, 1),
    });
}

bool near(const QVariant& value, const QGeoCoordinate& expected)
{
    const QGeoCoordinate c = value.value<QGeoCoordinate>();
    return c.isValid() && c.distanceTo(expected) < 0.05;
}

} // namespace

class VehiclePlanLayersTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        PlanManager::setAckTimeoutScale(0.1);
        _tree = new MissionCommandTree();
    }
    void cleanupTestCase()
    {
        PlanManager::setAckTimeoutScale(1.0);
        delete _tree;
    }

    void missionFenceAndRallyAsTheVehicleHoldsThem();
    void numberedAsThePlanViewNumbersThem();
    void landingPatternNumberedOnce_data();
    void landingPatternNumberedOnce();
    void currentItemMark_data();
    void currentItemMark();
    void layersFollowUploadsAndClears();
    void missionTheVehicleRefusedNotDrawn_data();
    void missionTheVehicleRefusedNotDrawn();
    void noVehicleNoLayers();

private:
    MissionCommandTree* _tree = nullptr;
};

void VehiclePlanLayersTest::missionFenceAndRallyAsTheVehicleHoldsThem()
{
    PlanStation s;
    holdMission(s.peer);
    const QGeoCoordinate corner = kA.atDistanceAndAzimuth(300, 225);
    const QList<QGeoCoordinate> square { corner, corner.atDistanceAndAzimuth(500, 0), corner.atDistanceAndAzimuth(500, 0).atDistanceAndAzimuth(500, 90),
                                         corner.atDistanceAndAzimuth(500, 90) };
    QList<FakeMissionPeer::Item> fence;
    for (const QGeoCoordinate& vertex : square) {
        fence << peerItem(MAV_CMD_NAV_FENCE_POLYGON_VERTEX_INCLUSION, MAV_FRAME_GLOBAL, vertex.latitude(), vertex.longitude(), 0, 4);
    }
    fence << peerItem(MAV_CMD_NAV_FENCE_CIRCLE_EXCLUSION, MAV_FRAME_GLOBAL, kRoi.latitude(), kRoi.longitude(), 0, 30);
    fence << peerItem(MAV_CMD_NAV_FENCE_RETURN_POINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, kA.latitude(), kA.longitude(), 25);
    // And the other two kinds: an exclusion triangle round the landing, an inclusion circle.
    const QList<QGeoCoordinate> triangle { kLand.atDistanceAndAzimuth(20, 0), kLand.atDistanceAndAzimuth(20, 120), kLand.atDistanceAndAzimuth(20, 240) };
    for (const QGeoCoordinate& vertex : triangle) {
        fence << peerItem(MAV_CMD_NAV_FENCE_POLYGON_VERTEX_EXCLUSION, MAV_FRAME_GLOBAL, vertex.latitude(), vertex.longitude(), 0, 3);
    }
    fence << peerItem(MAV_CMD_NAV_FENCE_CIRCLE_INCLUSION, MAV_FRAME_GLOBAL, kA.latitude(), kA.longitude(), 0, 900);
    s.peer.setItems(MAV_MISSION_TYPE_FENCE, fence);
    const QGeoCoordinate rally1 = kA.atDistanceAndAzimuth(120, 0);
    const QGeoCoordinate rally2 = kB.atDistanceAndAzimuth(60, 0);
    s.peer.setItems(MAV_MISSION_TYPE_RALLY, {
        peerItem(MAV_CMD_NAV_RALLY_POINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, rally1.latitude(), rally1.longitude(), 30, 1),
        peerItem(MAV_CMD_NAV_RALLY_POINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, rally2.latitude(), rally2.longitude(), 30, 1),
    });
    QVERIFY(s.start());

    VehiclePlanLayers layers;
    layers.setVehicle(s.vehicle);

    // The path runs through the waypoints and the landing only: the take-off has no
    // position, the speed change none at all, the region of interest is not flown to.
    const QVariantList path = layers.missionPath();
    QCOMPARE(path.count(), 3);
    QVERIFY(near(path[0], kA));
    QVERIFY(near(path[1], kB));
    QVERIFY(near(path[2], kLand));
    const QVariantList items = layers.missionItems();
    QCOMPARE(items.count(), 3);
    QList<int> sequences;
    QStringList labels;
    for (const QVariant& item : items) {
        sequences << item.toMap().value("sequence").toInt();
        labels << item.toMap().value("label").toString();
    }
    QCOMPARE(sequences, (QList<int> { 1, 3, 5 }));
    // Numbered as in the plan, which starts with the planned home that PX4 leaves out and
    // numbers the take-off and the items with a place but the point of interest: the
    // speed change and the region of interest add no number.
    QCOMPARE(labels, (QStringList { "2", "3", "4" }));
    QCOMPARE(items[2].toMap().value("command").toInt(), int(MAV_CMD_NAV_LAND));
    QCOMPARE(layers.currentIndex(), -1);
    QCOMPARE(layers.currentSequence(), -1);
    QVERIFY(!layers.currentCoordinate().isValid());

    QCOMPARE(layers.fencePolygons().count(), 2);
    const QVariantMap polygon = layers.fencePolygons()[0].toMap();
    QVERIFY(polygon.value("inclusion").toBool());
    const QVariantList vertices = polygon.value("path").toList();
    QCOMPARE(vertices.count(), 4);
    for (int i = 0; i < 4; i++) {
        QVERIFY2(near(vertices[i], square[i]), qPrintable(QString::number(i)));
    }
    const QVariantMap exclusion = layers.fencePolygons()[1].toMap();
    QVERIFY(!exclusion.value("inclusion").toBool());
    QCOMPARE(exclusion.value("path").toList().count(), 3);
    QVERIFY(near(exclusion.value("path").toList()[1], triangle[1]));
    QCOMPARE(layers.fenceCircles().count(), 2);
    const QVariantMap circle = layers.fenceCircles()[0].toMap();
    QVERIFY(!circle.value("inclusion").toBool());
    QCOMPARE(circle.value("radius").toDouble(), 30.0);
    QVERIFY(near(circle.value("center"), kRoi));
    const QVariantMap inclusionCircle = layers.fenceCircles()[1].toMap();
    QVERIFY(inclusionCircle.value("inclusion").toBool());
    QCOMPARE(inclusionCircle.value("radius").toDouble(), 900.0);
    QVERIFY(near(inclusionCircle.value("center"), kA));
    QVERIFY(layers.breachReturnPoint().distanceTo(kA) < 0.05);
    QCOMPARE(layers.breachReturnPoint().altitude(), 25.0);

    QCOMPARE(layers.rallyPoints().count(), 2);
    QVERIFY(near(layers.rallyPoints()[0], rally1));
    QVERIFY(near(layers.rallyPoints()[1], rally2));
}

// The same mission downloaded into a plan as the plan view edits it: each marker carries
// the number the plan gives the item at its place (the landing, which the plan holds as
// its end action, the number after its last item's).
void VehiclePlanLayersTest::numberedAsThePlanViewNumbersThem()
{
    PlanStation s;
    holdMission(s.peer);
    QVERIFY(s.start());
    VehiclePlanLayers layers;
    layers.setVehicle(s.vehicle);
    QCOMPARE(layers.missionItems().count(), 3);

    PlanMasterController plan(s.vehicle);
    plan.setFlyView(false);
    plan.start();
    plan.loadFromVehicle();
    MissionController* mission = plan.missionController();
    // Mission Start and the vehicle's items but the landing at the end, which the plan
    // holds as its end action.
    QTRY_VERIFY_WITH_TIMEOUT(!plan.syncInProgress() && mission->visualItems()->count() == 6, 15000);
    int compared = 0;
    for (const QVariant& entry : layers.missionItems()) {
        const QVariantMap marker = entry.toMap();
        const QGeoCoordinate at = marker.value("coordinate").value<QGeoCoordinate>();
        int planNumber = -1;
        for (int i = 1; i < mission->visualItems()->count(); i++) {
            auto* item = mission->visualItems()->value<VisualMissionItem*>(i);
            if (item->specifiesCoordinate() && item->coordinate().distanceTo(at) < 0.05) {
                planNumber = item->displayedSequenceNumber();
            }
        }
        if (planNumber < 0) {
            // The landing: numbered after the plan's last item.
            QCOMPARE(marker.value("command").toInt(), int(MAV_CMD_NAV_LAND));
            QCOMPARE(marker.value("label").toString(), QStringLiteral("4"));
            continue;
        }
        QCOMPARE(marker.value("label").toString(), QString::number(planNumber));
        compared++;
    }
    QCOMPARE(compared, 2);
}

void VehiclePlanLayersTest::landingPatternNumberedOnce_data()
{
    QTest::addColumn<int>("vehicleType");
    QTest::addColumn<int>("landCommand");
    QTest::newRow("plane, fixed-wing landing") << int(MAV_TYPE_FIXED_WING) << int(MAV_CMD_NAV_LAND);
    QTest::newRow("tailsitter, VTOL landing") << int(MAV_TYPE_VTOL_TAILSITTER_QUADROTOR) << int(MAV_CMD_NAV_VTOL_LAND);
}

// A mission ending in a landing pattern (its start, the loiter down to the landing's
// altitude and the touchdown), as the plan view sends one: on the fly view's map the
// loiter and the touchdown carry the one number the plan view gives the pattern, read
// from the plan view's own download of the same mission.
void VehiclePlanLayersTest::landingPatternNumberedOnce()
{
    QFETCH(int, vehicleType);
    QFETCH(int, landCommand);
    PlanStation s;
    s.fake.setVehicleType(static_cast<MAV_TYPE>(vehicleType), MAV_AUTOPILOT_PX4);
    const QGeoCoordinate loiter = kLand.atDistanceAndAzimuth(600, 0, 0);
    FakeMissionPeer::Item loiterItem = peerItem(MAV_CMD_NAV_LOITER_TO_ALT, MAV_FRAME_GLOBAL_RELATIVE_ALT_INT, loiter.latitude(),
                                                loiter.longitude(), 40, 1);
    loiterItem.param2 = 75;
    loiterItem.param4 = 1;
    s.peer.setItems(MAV_MISSION_TYPE_MISSION, {
        peerItem(MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT_INT, kA.latitude(), kA.longitude(), 40),
        peerItem(MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT_INT, kB.latitude(), kB.longitude(), 40),
        peerItem(MAV_CMD_DO_LAND_START, MAV_FRAME_MISSION, 0, 0, 0),
        loiterItem,
        peerItem(static_cast<uint16_t>(landCommand), MAV_FRAME_GLOBAL_RELATIVE_ALT_INT, kLand.latitude(), kLand.longitude(), 0),
    });
    QVERIFY(s.start());

    // The plan view's numbers: its download holds the landing as one pattern.
    PlanMasterController planView(s.vehicle);
    planView.setFlyView(false);
    planView.start();
    planView.loadFromVehicle();
    MissionController* planned = planView.missionController();
    QTRY_VERIFY_WITH_TIMEOUT(!planView.syncInProgress() && planned->visualItems()->count() == 4, 15000);
    auto* pattern = qobject_cast<VisualMissionItem*>(planned->visualItems()->get(3));
    QVERIFY(pattern && !pattern->isSimpleItem());
    const QString patternNumber = QString::number(pattern->displayedSequenceNumber());

    // The fly view's plan of the same vehicle, and its map's layers.
    PlanMasterController flyView(s.vehicle);
    flyView.setFlyView(true);
    flyView.start();
    VehiclePlanLayers layers;
    layers.setVehicle(s.vehicle);
    layers.setMissionController(flyView.missionController());
    flyView.missionController()->showPlanFromManagerVehicle();
    QTRY_VERIFY_WITH_TIMEOUT(flyView.missionController()->visualItems()->count() == 4, 15000);
    QStringList labels;
    for (const QVariant& entry : layers.missionItems()) {
        labels << entry.toMap().value("label").toString();
    }
    QCOMPARE(labels, (QStringList { "1", "2", patternNumber, patternNumber }));
    QCOMPARE(patternNumber, QStringLiteral("3"));
}

void VehiclePlanLayersTest::currentItemMark_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("marked");
    // The vehicle's item numbers of holdMission's mission.
    QTest::newRow("take-off without a position: the first waypoint") << 0 << 1;
    QTest::newRow("waypoint") << 1 << 1;
    QTest::newRow("speed change: the waypoint after it") << 2 << 3;
    QTest::newRow("region of interest: the landing") << 4 << 5;
    QTest::newRow("landing") << 5 << 5;
    QTest::newRow("past the last item") << 6 << -1;
}

void VehiclePlanLayersTest::currentItemMark()
{
    QFETCH(int, current);
    QFETCH(int, marked);
    PlanStation s;
    holdMission(s.peer);
    QVERIFY(s.start());
    VehiclePlanLayers layers;
    layers.setVehicle(s.vehicle);
    QSignalSpy changed(&layers, &VehiclePlanLayers::currentChanged);

    s.peer.sendMissionCurrent(static_cast<uint16_t>(current));
    QTRY_COMPARE_WITH_TIMEOUT(layers.currentIndex(), current, 15000);
    QVERIFY(changed.count() >= 1);
    QCOMPARE(layers.currentSequence(), marked);
    const QList<MissionItem*>& items = s.mission()->vehicleItems();
    if (marked < 0) {
        QVERIFY(!layers.currentCoordinate().isValid());
    } else {
        QVERIFY(layers.currentCoordinate().distanceTo(items[marked]->coordinate()) < 0.01);
    }
}

// The layers show what the vehicle holds after each transfer: a new mission once the
// vehicle accepted it, nothing once the vehicle cleared it; a refused clear leaves the
// fence and the rally points drawn.
void VehiclePlanLayersTest::layersFollowUploadsAndClears()
{
    PlanStation s;
    holdMission(s.peer);
    holdFenceAndRally(s.peer);
    QVERIFY(s.start());
    VehiclePlanLayers layers;
    layers.setVehicle(s.vehicle);
    QCOMPARE(layers.missionPath().count(), 3);
    s.peer.sendMissionCurrent(3);
    QTRY_COMPARE_WITH_TIMEOUT(layers.currentSequence(), 3, 15000);

    // A new mission: the planned home (left out on the wire), then two waypoints.
    QSignalSpy missionChanged(&layers, &VehiclePlanLayers::missionChanged);
    QSignalSpy sent(s.mission(), &PlanManager::sendComplete);
    const QGeoCoordinate far1 = kA.atDistanceAndAzimuth(500, 10);
    const QGeoCoordinate far2 = kA.atDistanceAndAzimuth(700, 20);
    // The planned home stays with the caller.
    std::unique_ptr<MissionItem> plannedHome(waypoint(0, kA.latitude(), kA.longitude(), 0));
    s.mission()->writeMissionItems({ plannedHome.get(), waypoint(1, far1.latitude(), far1.longitude(), 30),
                                     waypoint(2, far2.latitude(), far2.longitude(), 30) });
    QTRY_COMPARE_WITH_TIMEOUT(sent.count(), 1, 15000);
    QCOMPARE(sent[0][0].toBool(), false);
    QVERIFY(missionChanged.count() >= 1);
    QCOMPARE(layers.missionPath().count(), 2);
    QVERIFY(near(layers.missionPath()[0], far1));
    QVERIFY(near(layers.missionPath()[1], far2));
    // The upload starts the vehicle's mission afresh: nothing is current until it says so.
    QCOMPARE(layers.currentSequence(), -1);

    // A clear the vehicle refuses keeps the fence on the map; one it accepts removes it.
    QSignalSpy fenceCleared(s.fence(), &GeoFenceManager::removeAllComplete);
    s.peer.faults().clearResult = MAV_MISSION_ERROR;
    s.fence()->removeAll();
    QTRY_COMPARE_WITH_TIMEOUT(fenceCleared.count(), 1, 15000);
    QCOMPARE(layers.fenceCircles().count(), 1);
    s.peer.faults().clearResult = MAV_MISSION_ACCEPTED;
    s.fence()->removeAll();
    QTRY_COMPARE_WITH_TIMEOUT(fenceCleared.count(), 2, 15000);
    QCOMPARE(layers.fenceCircles().count(), 0);

    QSignalSpy missionCleared(s.mission(), &PlanManager::removeAllComplete);
    s.mission()->removeAll();
    QTRY_COMPARE_WITH_TIMEOUT(missionCleared.count(), 1, 15000);
    QCOMPARE(layers.missionPath().count(), 0);
    QCOMPARE(layers.missionItems().count(), 0);

    // The rally points likewise, as the manager reports them.
    QSignalSpy rallyCleared(s.rally(), &RallyPointManager::removeAllComplete);
    s.peer.faults().clearResult = MAV_MISSION_ERROR;
    s.rally()->removeAll();
    QTRY_COMPARE_WITH_TIMEOUT(rallyCleared.count(), 1, 15000);
    QCOMPARE(s.rally()->rallyPoints().count(), 1);
    QCOMPARE(layers.rallyPoints().count(), 1);
    s.peer.faults().clearResult = MAV_MISSION_ACCEPTED;
    s.rally()->removeAll();
    QTRY_COMPARE_WITH_TIMEOUT(rallyCleared.count(), 2, 15000);
    QCOMPARE(s.rally()->rallyPoints().count(), 0);
    QCOMPARE(layers.rallyPoints().count(), 0);
}

// An upload the vehicle took, then refused to fly (its own words, from its autopilot): the
// map draws no mission and no item as flown to, while the fence and rally points stay;
// the next mission it takes is drawn again. Words that are no refusal change nothing.
void VehiclePlanLayersTest::missionTheVehicleRefusedNotDrawn_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("refused");

    QTest::newRow("fence violation") << QByteArray("Geofence violation for waypoint 1") << true;
    QTest::newRow("mission rejected") << QByteArray("Mission rejected: takeoff altitude too low!") << true;
    QTest::newRow("not about the mission") << QByteArray("Preflight Fail: Yaw estimate error") << false;
}

void VehiclePlanLayersTest::missionTheVehicleRefusedNotDrawn()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, refused);

    PlanStation s;
    holdFenceAndRally(s.peer);
    QVERIFY(s.start());
    VehiclePlanLayers layers;
    layers.setVehicle(s.vehicle);

    auto upload = [&](const QGeoCoordinate& first, const QGeoCoordinate& second) {
        QSignalSpy sent(s.mission(), &PlanManager::sendComplete);
        std::unique_ptr<MissionItem> plannedHome(waypoint(0, kA.latitude(), kA.longitude(), 0));
        s.mission()->writeMissionItems({ plannedHome.get(), waypoint(1, first.latitude(), first.longitude(), 30),
                                         waypoint(2, second.latitude(), second.longitude(), 30) });
        return QTest::qWaitFor([&] { return sent.count() == 1; }, 15000) && !sent[0][0].toBool();
    };
    const QGeoCoordinate far1 = kA.atDistanceAndAzimuth(500, 10);
    const QGeoCoordinate far2 = kA.atDistanceAndAzimuth(700, 20);
    QVERIFY(upload(far1, far2));
    QCOMPARE(layers.missionPath().count(), 2);

    // The vehicle's words after it took the mission; then it reports its first item current.
    mavlink_message_t message;
    char field[MAVLINK_MSG_STATUSTEXT_FIELD_TEXT_LEN] = {};
    qstrncpy(field, text.constData(), sizeof(field));
    mavlink_msg_statustext_pack_chan(s.fake.systemId(), MAV_COMP_ID_AUTOPILOT1, MAVLINK_COMM_0, &message,
                                     MAV_SEVERITY_CRITICAL, field, 0, 0);
    s.fake.finalize(message);
    s.fake.sendMessage(message);
    if (refused) {
        QTRY_VERIFY_WITH_TIMEOUT(!s.mission()->verdict()->refusal().isEmpty(), 15000);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(!s.mission()->verdict()->awaiting(), MissionVerdict::kAwaitMsecs * 4);
    }
    s.peer.sendMissionCurrent(0);
    QTRY_COMPARE_WITH_TIMEOUT(s.mission()->currentIndex(), 0, 15000);

    if (refused) {
        QCOMPARE(layers.missionPath().count(), 0);
        QCOMPARE(layers.missionItems().count(), 0);
        QCOMPARE(layers.currentSequence(), -1);
        QVERIFY(!layers.currentCoordinate().isValid());
    } else {
        QCOMPARE(layers.missionPath().count(), 2);
        QCOMPARE(layers.currentSequence(), 0);
    }
    QCOMPARE(layers.fenceCircles().count(), 1);
    QCOMPARE(layers.rallyPoints().count(), 1);

    // The next mission the vehicle takes is its mission again.
    const QGeoCoordinate next1 = kA.atDistanceAndAzimuth(200, 100);
    const QGeoCoordinate next2 = kA.atDistanceAndAzimuth(300, 120);
    QVERIFY(upload(next1, next2));
    QTRY_COMPARE_WITH_TIMEOUT(layers.missionPath().count(), 2, 15000);
    QVERIFY(near(layers.missionPath()[0], next1));
}

// Without a vehicle, or once the vehicle is gone, nothing is drawn and no time is shown.
void VehiclePlanLayersTest::noVehicleNoLayers()
{
    VehiclePlanLayers layers;
    QCOMPARE(layers.missionPath().count(), 0);
    QVERIFY(!layers.missionTimerActive());
    QCOMPARE(layers.remainingMissionTimeText(), QStringLiteral("0s"));

    PlanStation s;
    holdMission(s.peer);
    s.peer.setItems(MAV_MISSION_TYPE_RALLY, {
        peerItem(MAV_CMD_NAV_RALLY_POINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, kB.latitude(), kB.longitude(), 30, 1),
    });
    QVERIFY(s.start());
    layers.setVehicle(s.vehicle);
    QCOMPARE(layers.missionPath().count(), 3);
    QSignalSpy vehicleChanged(&layers, &VehiclePlanLayers::vehicleChanged);
    layers.setVehicle(nullptr);
    QCOMPARE(vehicleChanged.count(), 1);
    QCOMPARE(layers.missionPath().count(), 0);
    QCOMPARE(layers.rallyPoints().count(), 0);

    // The vehicle removed under the layers: its link closed, the station deletes it.
    layers.setVehicle(s.vehicle);
    QCOMPARE(layers.rallyPoints().count(), 1);
    QPointer<Vehicle> gone = s.vehicle;
    s.fake.stopHeartbeats();
    s.fixture.linkManager.disconnectAll();
    QTRY_VERIFY_WITH_TIMEOUT(gone.isNull(), 15000);
    s.vehicle = nullptr;
    QCOMPARE(layers.vehicle(), nullptr);
    QCOMPARE(layers.missionPath().count(), 0);
    QCOMPARE(layers.rallyPoints().count(), 0);
    QCOMPARE(vehicleChanged.count(), 3);
}

QTEST_GUILESS_MAIN(VehiclePlanLayersTest)
#include "tst_VehiclePlanLayers.moc"
