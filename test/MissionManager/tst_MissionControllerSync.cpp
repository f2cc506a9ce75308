// The mission's side facing the vehicle: a fake vehicle (UDP loopback, its mission
// peer) holds missions that the controller takes over in the fly view and in the plan
// view under the plan view's rules, including a change made by another station; the
// plan is sent and cleared; in the fly view the vehicle's current item is followed,
// regions of interest passed go to the gimbal (across a pattern item's range too) and a
// VTOL's takeoff flown in another mode is skipped; the bounding cube and the altitude of
// a land item follow the items.

#include "PlanItemTestSupport.h"
#include "PlanTransferSupport.h"

#include "GimbalManager.h"
#include "MAVLinkProtocol.h"
#include "MissionCommandTree.h"
#include "MissionController.h"
#include "MissionItem.h"
#include "MissionSettingsItem.h"
#include "MissionVerdict.h"
#include "MissionSegmentModel.h"
#include "SimpleMissionItem.h"
#include "TakeoffMissionItem.h"

#include <QtCore/QJsonObject>
#include <QtCore/QPointer>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

#include <cmath>
#include <map>
#include <memory>

namespace {

constexpr double kLat = 47.3977;
constexpr double kLon = 8.5456;

// A pattern item covering span sequence numbers, with a box of its own.
class SpanItem : public StubComplexItem
{
public:
    SpanItem(PlanMasterController* plan, int span, const OrvGeoBoundingCube& cube, QObject* parent)
        : StubComplexItem(plan, parent)
        , _span(span)
    {
        _setBoundingCube(cube);
    }

    int sequenceNumber() const override { return _sequence; }
    int lastSequenceNumber() const override { return _sequence + _span - 1; }
    void setSequenceNumber(int sequenceNumber) override
    {
        if (sequenceNumber != _sequence) {
            _sequence = sequenceNumber;
            emit sequenceNumberChanged(_sequence);
            emit lastSequenceNumberChanged(lastSequenceNumber());
        }
    }
    QGeoCoordinate coordinate() const override { return _boundingCube.center(); }
    QString commandName() const override { return QStringLiteral("Survey"); }
    QString patternName() const override { return QStringLiteral("Survey"); }

private:
    int _sequence = 0;
    int _span;
};

QList<FakeMissionPeer::Item> flightPlan()
{
    // Vehicle items 0..4: takeoff, waypoint, region of interest, waypoint, waypoint.
    return {
        peerItem(MAV_CMD_NAV_TAKEOFF, MAV_FRAME_GLOBAL_RELATIVE_ALT, kLat, kLon, 20),
        peerItem(MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, kLat + 0.001, kLon, 30),
        peerItem(MAV_CMD_DO_SET_ROI_LOCATION, MAV_FRAME_GLOBAL_RELATIVE_ALT, kLat + 0.002, kLon + 0.002, 0),
        peerItem(MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, kLat + 0.002, kLon, 30),
        peerItem(MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, kLat + 0.003, kLon, 30),
    };
}

// What the multirotor's command profile lets go up: waypoints and regions of interest.
QList<FakeMissionPeer::Item> sendablePlan()
{
    QList<FakeMissionPeer::Item> items = flightPlan();
    items.removeFirst();
    return items;
}

QList<int> commandsOf(MissionController* controller)
{
    QList<int> commands;
    for (int i = 1; i < controller->visualItems()->count(); i++) {
        auto* simple = controller->visualItems()->value<SimpleMissionItem*>(i);
        commands << (simple ? simple->command() : -1);
    }
    return commands;
}

VisualMissionItem* itemWithSequence(MissionController* controller, int sequenceNumber)
{
    for (int i = 0; i < controller->visualItems()->count(); i++) {
        auto* item = controller->visualItems()->value<VisualMissionItem*>(i);
        if (item->sequenceNumber() == sequenceNumber) {
            return item;
        }
    }
    return nullptr;
}

} // namespace

class MissionControllerSyncTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void takeOver_data();
    void takeOver();
    void anotherStationsChange_data();
    void anotherStationsChange();
    void sendAndClear();
    void failedSendStaysDirty();
    void flyViewFollowsTheCurrentItem();
    void regionOfInterestAcrossAPattern();
    void vtolTakeoffFlownInAnotherMode();
    void planInStepThroughAFlightAndAfterTheVehicleLeaves_data();
    void planInStepThroughAFlightAndAfterTheVehicleLeaves();
    void boundingCube();
    void landAltitudeFollowsThePreviousItem();
    void refusalTexts_data();
    void refusalTexts();
    void vehicleVerdictOnAnUpload_data();
    void vehicleVerdictOnAnUpload();
    void laterVerdictAndTheNextMission();
    void refusedPlanKeptWhenTheVehicleHoldsAnother_data();
    void refusedPlanKeptWhenTheVehicleHoldsAnother();
    void otherStationSeenWithTheVehicle_data();
    void otherStationSeenWithTheVehicle();
    void downloadShowsTheMissionsAltitudeAndFrame_data();
    void downloadShowsTheMissionsAltitudeAndFrame();

private:
    // The started station of a vehicle of that type, shared by the cases: its vehicle
    // holds items (downloaded once by its mission manager), behaves, and this station
    // controls it.
    PlanStation* _station(MAV_TYPE type = MAV_TYPE_QUADROTOR, const QList<FakeMissionPeer::Item>& items = flightPlan());
    // A download the controller did not ask for.
    void _downloadUnrequested(PlanStation& station);
    // The station of the verdict cases, on a station port known to a second sender.
    PlanStation* _verdictStation();
    // A STATUSTEXT of the vehicle's system id, from the vehicle or from another sender on
    // its port.
    void _sendText(PlanStation& station, int componentId, int severity, const QByteArray& text, bool fromVehicle = true);
    // The vehicle reports a new identity of its mission until the station has heard it.
    void _changeMissionIdentity(PlanStation& station);
    // master's mission controller on vehicle, started in the fly view or the plan view,
    // showing the station's own plan; nullptr after a failed check.
    static MissionController* _startedOn(PlanMasterController& master, Vehicle* vehicle, bool flyView);

    PlanItemTestBed _bed;
    std::unique_ptr<MissionCommandTree> _tree;
    Vehicle* _offline = nullptr;
    std::map<int, std::unique_ptr<PlanStation>> _stations;     // by vehicle type
    std::unique_ptr<PlanStation> _verdicts;
    std::unique_ptr<FakeVehicle> _stranger;
};

void MissionControllerSyncTest::initTestCase()
{
    _bed.start();
    _tree = std::make_unique<MissionCommandTree>(_bed.plugins.get());
    _offline = _bed.vehicle(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
}

void MissionControllerSyncTest::cleanupTestCase()
{
    _stranger.reset();
    _verdicts.reset();
    _stations.clear();
    _tree.reset();
    _bed.stop();
}

void MissionControllerSyncTest::init()
{
    _bed.reset();
}

MissionController* MissionControllerSyncTest::_startedOn(PlanMasterController& master, Vehicle* vehicle, bool flyView)
{
    master.setManagerVehicle(vehicle);
    MissionController* controller = master.missionController();
    controller->start(flyView);
    [&] { QCOMPARE(controller->showPlanFromManagerVehicle(), false); }();
    return QTest::currentTestFailed() ? nullptr : controller;
}

PlanStation* MissionControllerSyncTest::_station(MAV_TYPE type, const QList<FakeMissionPeer::Item>& items)
{
    std::unique_ptr<PlanStation>& station = _stations[type];
    if (!station) {
        station = std::make_unique<PlanStation>();
        station->fake.setVehicleType(type, MAV_AUTOPILOT_PX4);
        if (!station->start()) {
            station.reset();
            return nullptr;
        }
    }
    station->peer.setFaults(FakeMissionPeer::Faults());
    station->peer.setItems(MAV_MISSION_TYPE_MISSION, items);
    station->mission()->setIsController(true);
    if (GimbalManager* gimbal = station->vehicle->gimbalManager()) {
        gimbal->setRoiActive(false);
    }
    QSignalSpy loaded(station->mission(), &PlanManager::newMissionItemsAvailable);
    station->mission()->loadFromVehicle();
    if (!loaded.wait(20000) && loaded.isEmpty()) {
        return nullptr;
    }
    return station.get();
}

void MissionControllerSyncTest::_downloadUnrequested(PlanStation& station)
{
    QSignalSpy loaded(station.mission(), &PlanManager::newMissionItemsAvailable);
    station.mission()->loadFromVehicle();
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 20000);
}

// Which downloads replace the plan: the fly view takes every one; the plan view one it
// asked for, or one arriving while the plan is empty, or while it is unchanged and
// another station controls the vehicle.
void MissionControllerSyncTest::takeOver_data()
{
    QTest::addColumn<bool>("flyView");
    QTest::addColumn<QString>("plan");          // "empty", "clean", "dirty"
    QTest::addColumn<bool>("otherStationControls");
    QTest::addColumn<bool>("requested");
    QTest::addColumn<bool>("takenOver");

    QTest::newRow("fly view, dirty") << true << "dirty" << false << false << true;
    QTest::newRow("plan view, empty") << false << "empty" << false << false << true;
    QTest::newRow("plan view, clean") << false << "clean" << false << false << false;
    QTest::newRow("plan view, clean, other station controls") << false << "clean" << true << false << true;
    QTest::newRow("plan view, dirty, other station controls") << false << "dirty" << true << false << false;
    QTest::newRow("plan view, dirty, asked for") << false << "dirty" << false << true << true;
}

void MissionControllerSyncTest::takeOver()
{
    QFETCH(bool, flyView);
    QFETCH(QString, plan);
    QFETCH(bool, otherStationControls);
    QFETCH(bool, requested);
    QFETCH(bool, takenOver);

    auto station = _station();
    QVERIFY(station);
    PlanMasterController master(_offline);
    master.setManagerVehicle(station->vehicle);
    MissionController* controller = master.missionController();
    controller->start(flyView);

    if (plan != QLatin1String("empty")) {
        // The vehicle's mission of five items, shown on request.
        QCOMPARE(controller->showPlanFromManagerVehicle(), false);
        QCOMPARE(controller->visualItems()->count(), 6);
    } else {
        QCOMPARE(controller->visualItems()->count(), 1);
    }
    if (plan == QLatin1String("dirty")) {
        controller->visualItems()->value<SimpleMissionItem*>(2)->altitude()->setRawValue(55.0);
        QVERIFY(controller->dirty());
    } else {
        QVERIFY(!controller->dirty());
    }
    station->mission()->setIsController(!otherStationControls);

    // The vehicle now holds two waypoints.
    station->peer.setItems(MAV_MISSION_TYPE_MISSION, { peerItem(MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, kLat, kLon + 0.01, 40),
                                                       peerItem(MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, kLat, kLon + 0.02, 40) });
    QSignalSpy newItems(controller, &MissionController::newItemsFromVehicle);
    _downloadUnrequested(*station);
    if (requested) {
        QCOMPARE(controller->showPlanFromManagerVehicle(), false);
    }

    QCOMPARE(newItems.count(), takenOver ? 1 : 0);
    if (takenOver) {
        QCOMPARE(commandsOf(controller), QList<int>({ MAV_CMD_NAV_WAYPOINT, MAV_CMD_NAV_WAYPOINT }));
        QCOMPARE(controller->missionItemCount(), 2);
        QVERIFY(!controller->dirty());
        QVERIFY(controller->settingsItem() == controller->visualItems()->get(0));
        QCOMPARE(controller->takeoffMissionItem(), nullptr);
    } else {
        QCOMPARE(controller->visualItems()->count(), 6);
        QCOMPARE(controller->dirty(), plan == QLatin1String("dirty"));
    }
}

// Another station uploads a mission: its new identity makes the vehicle's mission load
// again. A fly view and a clean plan view show it; a plan view with edits keeps them and
// tells the user.
void MissionControllerSyncTest::anotherStationsChange_data()
{
    QTest::addColumn<bool>("flyView");
    QTest::addColumn<bool>("edited");
    QTest::addColumn<bool>("reloaded");

    QTest::newRow("fly view") << true << true << true;
    QTest::newRow("plan view, clean") << false << false << true;
    QTest::newRow("plan view, edited") << false << true << false;
}

void MissionControllerSyncTest::anotherStationsChange()
{
    QFETCH(bool, flyView);
    QFETCH(bool, edited);
    QFETCH(bool, reloaded);

    auto station = _station();
    QVERIFY(station);
    PlanMasterController master(_offline);
    MissionController* controller = _startedOn(master, station->vehicle, flyView);
    QVERIFY(controller);
    QCOMPARE(controller->visualItems()->count(), 6);
    if (edited) {
        controller->visualItems()->value<SimpleMissionItem*>(2)->altitude()->setRawValue(55.0);
        QVERIFY(controller->dirty());
    }

    station->peer.setItems(MAV_MISSION_TYPE_MISSION, { peerItem(MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, kLat, kLon + 0.01, 40) });
    QSignalSpy identity(station->mission(), &PlanManager::opaqueIdChanged);
    QSignalSpy loaded(station->mission(), &PlanManager::newMissionItemsAvailable);
    _bed.settings->env.messages.clear();
    // The manager hears identities only a moment after it was made: a report before then
    // is taken as the one the vehicle had.
    uint32_t id = 100;
    QTRY_VERIFY_WITH_TIMEOUT(([&]() {
                                 if (identity.count() == 0) {
                                     station->peer.setOpaqueId(MAV_MISSION_TYPE_MISSION, ++id);
                                     station->peer.sendMissionCurrent(0);
                                 }
                                 return identity.count() > 0;
                             }()),
                             20000);
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 20000);

    if (reloaded) {
        QCOMPARE(commandsOf(controller), QList<int>({ MAV_CMD_NAV_WAYPOINT }));
        QVERIFY(!controller->dirty());
        QVERIFY(_bed.settings->env.messages.isEmpty());
    } else {
        QCOMPARE(controller->visualItems()->count(), 6);
        QVERIFY(controller->dirty());
        QCOMPARE(_bed.settings->env.messages.count(), 1);
        QVERIFY2(_bed.settings->env.messages.first().contains(QStringLiteral("kept")), qPrintable(_bed.settings->env.messages.first()));
        // The user's own download still replaces it.
        QSignalSpy newItems(controller, &MissionController::newItemsFromVehicle);
        controller->loadFromVehicle();
        QTRY_COMPARE_WITH_TIMEOUT(newItems.count(), 1, 20000);
        QCOMPARE(commandsOf(controller), QList<int>({ MAV_CMD_NAV_WAYPOINT }));
    }
}

// The plan goes up as the vehicle's mission; a plan of nothing but the settings item
// clears it.
void MissionControllerSyncTest::sendAndClear()
{
    auto station = _station(MAV_TYPE_QUADROTOR, sendablePlan());
    QVERIFY(station);
    PlanMasterController master(_offline);
    MissionController* controller = _startedOn(master, station->vehicle, false);
    QVERIFY(controller);
    QCOMPARE(controller->visualItems()->count(), 5);
    controller->visualItems()->value<SimpleMissionItem*>(1)->altitude()->setRawValue(55.0);
    QVERIFY(controller->dirty());

    QSignalSpy sent(station->mission(), &PlanManager::sendComplete);
    controller->sendToVehicle();
    QVERIFY(controller->syncInProgress());
    QVERIFY(!controller->dirty());
    // A second send while one runs is refused.
    QTest::ignoreMessage(QtWarningMsg, "MissionControllerLog::sendToVehicle called while syncInProgress");
    controller->sendToVehicle();
    QTRY_COMPARE_WITH_TIMEOUT(sent.count(), 1, 20000);
    QCOMPARE(sent.first().first().toBool(), false);
    const QList<FakeMissionPeer::Item>& onVehicle = station->peer.items(MAV_MISSION_TYPE_MISSION);
    QCOMPARE(onVehicle.count(), 4);
    QCOMPARE(onVehicle[0].command, uint16_t(MAV_CMD_NAV_WAYPOINT));
    QCOMPARE(onVehicle[0].z, 55.0f);
    QCOMPARE(onVehicle[1].command, uint16_t(MAV_CMD_DO_SET_ROI_LOCATION));
    QCOMPARE(onVehicle[3].command, uint16_t(MAV_CMD_NAV_WAYPOINT));
    QCOMPARE(onVehicle[3].x, kLat + 0.003);
    QVERIFY(!controller->dirty());
    QCOMPARE(station->peer.faults().finalResult, int(MAV_MISSION_ACCEPTED));

    // Clearing drops the items, also those not parented to the list (an insert's).
    QPointer<QObject> downloaded = controller->visualItems()->get(1);
    QPointer<VisualMissionItem> inserted = controller->insertSimpleMissionItem(QGeoCoordinate(kLat + 0.005, kLon), -1);
    QVERIFY(inserted);
    QVERIFY(inserted->parent() != controller->visualItems());
    controller->removeAll();
    QCOMPARE(controller->visualItems()->count(), 1);
    QVERIFY(controller->dirty());
    QCOMPARE(controller->takeoffMissionItem(), nullptr);
    // Let go of over the turns that follow.
    QTRY_VERIFY(downloaded.isNull());
    QTRY_VERIFY(inserted.isNull());
    controller->sendToVehicle();
    QTRY_COMPARE_WITH_TIMEOUT(sent.count(), 2, 20000);
    QCOMPARE(sent.last().first().toBool(), false);
    QVERIFY(station->peer.items(MAV_MISSION_TYPE_MISSION).isEmpty());
    QVERIFY(!controller->dirty());
}

// The vehicle refuses the upload, or the vehicle's command profile refuses an item: the
// plan still differs from the vehicle's and stays marked so.
void MissionControllerSyncTest::failedSendStaysDirty()
{
    auto station = _station(MAV_TYPE_QUADROTOR, sendablePlan());
    QVERIFY(station);
    PlanMasterController master(_offline);
    MissionController* controller = _startedOn(master, station->vehicle, false);
    QVERIFY(controller);
    controller->visualItems()->value<SimpleMissionItem*>(1)->altitude()->setRawValue(55.0);

    station->peer.faults().finalResult = MAV_MISSION_NO_SPACE;
    QSignalSpy sent(station->mission(), &PlanManager::sendComplete);
    controller->sendToVehicle();
    QTRY_COMPARE_WITH_TIMEOUT(sent.count(), 1, 30000);
    QCOMPARE(sent.first().first().toBool(), true);
    QVERIFY(controller->dirty());
    station->peer.faults().finalResult = MAV_MISSION_ACCEPTED;

    // A multirotor's profile has no takeoff command: nothing goes up.
    PlanMasterController other(_offline);
    other.setManagerVehicle(station->vehicle);
    station->peer.setItems(MAV_MISSION_TYPE_MISSION, flightPlan());
    QSignalSpy loaded(station->mission(), &PlanManager::newMissionItemsAvailable);
    station->mission()->loadFromVehicle();
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 20000);
    other.missionController()->start(false);
    QCOMPARE(other.missionController()->showPlanFromManagerVehicle(), false);
    other.missionController()->visualItems()->value<SimpleMissionItem*>(2)->altitude()->setRawValue(65.0);
    _bed.settings->env.messages.clear();
    QTest::ignoreMessage(QtWarningMsg, "MissionControllerLog::sendToVehicle mission contains invalid items");
    other.missionController()->sendToVehicle();
    QVERIFY(!other.missionController()->syncInProgress());
    QVERIFY(other.missionController()->dirty());
    QCOMPARE(_bed.settings->env.messages.count(), 1);
    QVERIFY2(_bed.settings->env.messages.first().contains(QStringLiteral("Item #1 is not supported")),
             qPrintable(_bed.settings->env.messages.first()));
    QCOMPARE(sent.count(), 1);
}

// MISSION_CURRENT moves the fly view's current item; the vehicle's item n is the plan's
// n + 1 (PX4 keeps no planned home item). Regions of interest passed go to the gimbal,
// the last one passed counting; going back applies nothing.
void MissionControllerSyncTest::flyViewFollowsTheCurrentItem()
{
    // Vehicle items 0..5: takeoff, waypoint, ROI at a place, ROI off, waypoint, waypoint.
    QList<FakeMissionPeer::Item> items = flightPlan();
    items.insert(3, peerItem(MAV_CMD_DO_SET_ROI_NONE, MAV_FRAME_MISSION, 0, 0, 0));
    auto station = _station(MAV_TYPE_QUADROTOR, items);
    QVERIFY(station);
    GimbalManager* gimbal = station->vehicle->gimbalManager();
    QVERIFY(gimbal);
    QCOMPARE(station->fixture.manager.activeVehicle(), station->vehicle);

    PlanMasterController master(_offline);
    MissionController* controller = _startedOn(master, station->vehicle, true);
    QVERIFY(controller);
    QCOMPARE(controller->visualItems()->count(), 7);
    QSignalSpy indexChanged(controller, &MissionController::currentMissionIndexChanged);

    auto reportCurrent = [&](int vehicleIndex) {
        indexChanged.clear();
        station->peer.sendMissionCurrent(static_cast<uint16_t>(vehicleIndex));
        return indexChanged.wait(10000) || indexChanged.count() > 0;
    };

    // The vehicle stands at the take-off point, due south of the first waypoint.
    mavlink_message_t position;
    mavlink_msg_global_position_int_pack_chan(static_cast<uint8_t>(station->fake.systemId()), 1, MAVLINK_COMM_0, &position, 0,
                                              qRound(kLat * 1e7), qRound(kLon * 1e7), 500000, 10000, 0, 0, 0, 0);
    station->fake.sendMessage(position);
    QTRY_VERIFY(station->vehicle->coordinate().isValid());

    QVERIFY(reportCurrent(1));
    QCOMPARE(controller->currentMissionIndex(), 2);
    // The heading to the next waypoint: north.
    QTRY_VERIFY(!std::isnan(station->vehicle->headingToNextWP()->rawValue().toDouble()));
    const double toNext = station->vehicle->headingToNextWP()->rawValue().toDouble();
    QVERIFY2(toNext < 0.5 || toNext > 359.5, qPrintable(QString::number(toNext)));
    QVERIFY(itemWithSequence(controller, 2)->isCurrentItem());
    QVERIFY(!itemWithSequence(controller, 1)->isCurrentItem());
    QCOMPARE(controller->currentMissionItemCoordinate().latitude(), kLat + 0.001);
    // The vehicle reads the item it flies from its mission manager.
    QCOMPARE(station->vehicle->missionManager()->currentMissionItem(), itemWithSequence(controller, 2));
    QVERIFY(!gimbal->roiActive());

    // Past the ROI at plan item 3 to the ROI off at 4: passed both, the off counts.
    gimbal->setRoiCoordinate(QGeoCoordinate(kLat, kLon));
    gimbal->setRoiActive(true);
    QVERIFY(reportCurrent(4));
    QCOMPARE(controller->currentMissionIndex(), 5);
    QVERIFY(!gimbal->roiActive());

    // Back to the ROI item: nothing applied.
    QVERIFY(reportCurrent(2));
    QVERIFY(itemWithSequence(controller, 3)->isCurrentItem());
    QVERIFY(!gimbal->roiActive());

    // On from there over the ROI off: nothing else is passed, and the off applies.
    gimbal->setRoiActive(true);
    QVERIFY(reportCurrent(3));
    QVERIFY(!gimbal->roiActive());
}

// A pattern item between the last current item and the new one covers several sequence
// numbers: the range is walked by the items' sequence ranges, so the ROI before the
// pattern is applied.
void MissionControllerSyncTest::regionOfInterestAcrossAPattern()
{
    auto station = _station();
    QVERIFY(station);
    GimbalManager* gimbal = station->vehicle->gimbalManager();
    PlanMasterController master(_offline);
    MissionController* controller = _startedOn(master, station->vehicle, true);
    QVERIFY(controller);

    // Plan: takeoff 1, waypoint 2, ROI 3, pattern 4..8, waypoint 9, waypoint 10.
    const OrvGeoBoundingCube box(QGeoCoordinate(kLat + 0.01, kLon, 50), QGeoCoordinate(kLat, kLon + 0.01, 60));
    auto* pattern = new SpanItem(&master, 5, box, controller->visualItems());
    controller->visualItems()->insert(4, pattern);
    QVERIFY(QMetaObject::invokeMethod(controller, "_recalcAll"));
    QCOMPARE(pattern->sequenceNumber(), 4);
    QCOMPARE(itemWithSequence(controller, 9)->isSimpleItem(), true);

    QSignalSpy indexChanged(controller, &MissionController::currentMissionIndexChanged);
    station->peer.sendMissionCurrent(1);
    QTRY_VERIFY_WITH_TIMEOUT(itemWithSequence(controller, 2)->isCurrentItem(), 10000);
    QVERIFY(!gimbal->roiActive());

    station->peer.sendMissionCurrent(8);
    QTRY_VERIFY_WITH_TIMEOUT(itemWithSequence(controller, 9)->isCurrentItem(), 10000);
    QVERIFY(gimbal->roiActive());
    QCOMPARE(gimbal->roiCoordinate().latitude(), kLat + 0.002);
    QCOMPARE(gimbal->roiCoordinate().longitude(), kLon + 0.002);
}

// A VTOL in the air that flew its takeoff in another mode than Mission: the item after
// the one reported is shown as current.
void MissionControllerSyncTest::vtolTakeoffFlownInAnotherMode()
{
    auto station = _station(MAV_TYPE_VTOL_TAILSITTER_QUADROTOR);
    QVERIFY(station);
    Vehicle* vehicle = station->vehicle;
    QVERIFY(vehicle->vtol());
    PlanMasterController master(_offline);
    MissionController* controller = _startedOn(master, vehicle, true);
    QVERIFY(controller);
    QVERIFY(controller->takeoffMissionItem());

    mavlink_message_t message;
    mavlink_msg_extended_sys_state_pack_chan(station->fake.systemId(), 1, MAVLINK_COMM_0, &message, MAV_VTOL_STATE_MC,
                                             MAV_LANDED_STATE_IN_AIR);
    station->fake.sendMessage(message);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->flying(), 10000);
    QVERIFY(vehicle->flightMode() != vehicle->missionFlightMode());

    station->peer.sendMissionCurrent(0);
    QTRY_VERIFY_WITH_TIMEOUT(itemWithSequence(controller, 2)->isCurrentItem(), 10000);
    QVERIFY(!itemWithSequence(controller, 1)->isCurrentItem());
}

void MissionControllerSyncTest::planInStepThroughAFlightAndAfterTheVehicleLeaves_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("tailsitter") << int(MAV_TYPE_VTOL_TAILSITTER_QUADROTOR);
    QTest::newRow("plane") << int(MAV_TYPE_FIXED_WING);
}

// A plan of a take-off, waypoints and a landing pattern, saved and sent to a winged
// vehicle, is the vehicle's and its file's, unedited. The vehicle arms, leaves the ground
// and comes down a few metres from where it stood (a mission start that went wrong), and
// disarms: the planned home follows it there, and the take-off kept at its distance from
// that launch point is no edit, so the plan is still the vehicle's and holds no work the
// file or the vehicle lacks. Once the vehicle has gone, the plan is its file's.
void MissionControllerSyncTest::planInStepThroughAFlightAndAfterTheVehicleLeaves()
{
    QFETCH(int, type);
    auto station = std::make_unique<PlanStation>();
    station->fake.setVehicleType(static_cast<MAV_TYPE>(type), MAV_AUTOPILOT_PX4);
    QVERIFY(station->start());
    Vehicle* vehicle = station->vehicle;
    const QGeoCoordinate here(kLat, kLon, 488);
    mavlink_message_t message;
    const auto standAt = [&](const QGeoCoordinate& c) {
        const int32_t lat = int32_t(std::lround(c.latitude() * 1e7));
        const int32_t lon = int32_t(std::lround(c.longitude() * 1e7));
        mavlink_msg_global_position_int_pack_chan(station->fake.systemId(), 1, MAVLINK_COMM_0, &message, 0, lat, lon,
                                                  int32_t(c.altitude() * 1000), 0, 0, 0, 0, 0);
        station->fake.sendMessage(message);
    };
    const auto inAir = [&](bool air) {
        const uint8_t vtolState = type == MAV_TYPE_FIXED_WING ? MAV_VTOL_STATE_UNDEFINED : MAV_VTOL_STATE_MC;
        const uint8_t landed = air ? MAV_LANDED_STATE_IN_AIR : MAV_LANDED_STATE_ON_GROUND;
        mavlink_msg_extended_sys_state_pack_chan(station->fake.systemId(), 1, MAVLINK_COMM_0, &message, vtolState, landed);
        station->fake.sendMessage(message);
    };
    standAt(here);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->coordinate().isValid() && vehicle->coordinate().distanceTo(here) < 0.05, 10000);

    Vehicle* offline = _bed.vehicle(MAV_AUTOPILOT_PX4, static_cast<MAV_TYPE>(type));
    PlanMasterController master(offline);
    master.start();
    master.setManagerVehicle(vehicle);
    MissionController* controller = master.missionController();
    QVERIFY(controller->insertTakeoffItem(here.atDistanceAndAzimuth(100, 0)));
    for (int i = 1; i <= 3; i++) {
        QVERIFY(controller->insertSimpleMissionItem(here.atDistanceAndAzimuth(400 * i, 30 * i), -1));
    }
    QVERIFY(controller->insertLandItem(here.atDistanceAndAzimuth(300, 180), -1, false, MissionSegmentModel::OrbitLand));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("winged.plan"));
    QVERIFY(!master.saveToFile(file).isEmpty());
    QSignalSpy sent(station->mission(), &PlanManager::sendComplete);
    master.sendToVehicle();
    QTRY_VERIFY_WITH_TIMEOUT(!master.syncInProgress() && sent.count() >= 1, 30000);
    QVERIFY(!master.dirty());
    QVERIFY(!master.unsavedWork());

    station->fake.setArmed(true);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->armed(), 10000);
    inAir(true);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->flying(), 10000);
    // Down again 7 m east of where it stood.
    const QGeoCoordinate down = here.atDistanceAndAzimuth(7, 90);
    standAt(down);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->coordinate().distanceTo(down) < 0.05, 10000);
    inAir(false);
    QTRY_VERIFY_WITH_TIMEOUT(!vehicle->flying(), 10000);
    station->fake.setArmed(false);
    QTRY_VERIFY_WITH_TIMEOUT(!vehicle->armed(), 10000);
    // The planned home has followed the vehicle, the take-off with it.
    QTRY_VERIFY_WITH_TIMEOUT(controller->plannedHomePosition().distanceTo(down) < 0.05, 10000);
    QVERIFY(!controller->takeoffMissionItem()->dirty());
    QVERIFY2(!master.dirty(), "the plan was marked edited");
    QVERIFY(!master.unsavedWork());

    // The vehicle is lost and the operator disconnects it: the plan is the offline one, its
    // file's.
    QPointer<Vehicle> gone(vehicle);
    station->fake.stopHeartbeats();
    vehicle->disconnectInactiveVehicle();
    QTRY_VERIFY_WITH_TIMEOUT(gone.isNull(), 30000);
    QVERIFY(master.offline());
    QVERIFY2(!master.dirty(), "the plan was marked edited when the vehicle left");
    QVERIFY(!master.unsavedWork());
    station.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The box around the waypoints, landings and takeoffs and the patterns' own boxes;
// a plan of one pattern has the pattern's box.
void MissionControllerSyncTest::boundingCube()
{
    PlanMasterController master(_offline);
    MissionController* controller = master.missionController();
    controller->start(false);
    QSignalSpy cubeChanged(controller, &MissionController::missionBoundingCubeChanged);
    QVERIFY(!controller->travelBoundingCube()->isValid());

    const OrvGeoBoundingCube box(QGeoCoordinate(kLat + 0.01, kLon, 450), QGeoCoordinate(kLat, kLon + 0.02, 480));
    controller->visualItems()->append(new SpanItem(&master, 3, box, controller->visualItems()));
    QVERIFY(QMetaObject::invokeMethod(controller, "_recalcAll"));
    QTRY_VERIFY_WITH_TIMEOUT(cubeChanged.count() > 0, 5000);
    QCOMPARE(controller->travelBoundingCube()->pointNW, box.pointNW);
    QCOMPARE(controller->travelBoundingCube()->pointSE, box.pointSE);
    QCOMPARE(controller->travelBoundingCube()->pointNW.altitude(), 450.0);
    QCOMPARE(controller->travelBoundingCube()->pointSE.altitude(), 480.0);

    // A waypoint south-west of it widens the box.
    MissionItem record(0, MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL, 0, 0, 0, qQNaN(), kLat - 0.01, kLon - 0.01, 400, true, false);
    controller->visualItems()->append(new SimpleMissionItem(&master, false, record, controller->visualItems()));
    cubeChanged.clear();
    QVERIFY(QMetaObject::invokeMethod(controller, "_recalcAll"));
    QTRY_VERIFY_WITH_TIMEOUT(cubeChanged.count() > 0, 5000);
    QCOMPARE(controller->travelBoundingCube()->pointNW.latitude(), kLat + 0.01);
    QCOMPARE(controller->travelBoundingCube()->pointNW.longitude(), kLon - 0.01);
    QCOMPARE(controller->travelBoundingCube()->pointSE.latitude(), kLat - 0.01);
    QCOMPARE(controller->travelBoundingCube()->pointSE.longitude(), kLon + 0.02);
    QCOMPARE(controller->travelBoundingCube()->pointNW.altitude(), 400.0);
    QCOMPARE(controller->travelBoundingCube()->pointSE.altitude(), 480.0);
}

// A land item is planned at the altitude of the item before it, above the planned home:
// waypoints at 100 m and 140 m AMSL and a home at 20 m give the land 120 m.
void MissionControllerSyncTest::landAltitudeFollowsThePreviousItem()
{
    auto station = _station(MAV_TYPE_QUADROTOR,
                            { peerItem(MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL, kLat + 0.001, kLon, 100),
                              peerItem(MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL, kLat + 0.002, kLon, 140),
                              peerItem(MAV_CMD_DO_SET_ROI_NONE, MAV_FRAME_MISSION, 0, 0, 0),
                              peerItem(MAV_CMD_NAV_LAND, MAV_FRAME_GLOBAL_RELATIVE_ALT, kLat + 0.003, kLon, 0),
                              // Not the end: a final land would become the mission's end action.
                              peerItem(MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, kLat + 0.004, kLon, 30) });
    QVERIFY(station);
    PlanMasterController master(_offline);
    MissionController* controller = _startedOn(master, station->vehicle, false);
    QVERIFY(controller);
    QCOMPARE(controller->visualItems()->count(), 6);
    auto* land = controller->visualItems()->value<SimpleMissionItem*>(4);
    QVERIFY(land);
    QCOMPARE(land->command(), int(MAV_CMD_NAV_LAND));

    controller->settingsItem()->setCoordinate(QGeoCoordinate(kLat, kLon, 20));
    QCOMPARE(land->altitude()->cookedValue().toDouble(), 120.0);

    // The second waypoint moves up: the land follows.
    controller->visualItems()->value<SimpleMissionItem*>(2)->altitude()->setRawValue(160.0);
    QVERIFY(QMetaObject::invokeMethod(controller, "_recalcAll"));
    QCOMPARE(land->altitude()->cookedValue().toDouble(), 140.0);
}

PlanStation* MissionControllerSyncTest::_verdictStation()
{
    if (!_verdicts) {
        quint16 stationPort = 0;
        {
            QUdpSocket probe;
            if (!probe.bind(QHostAddress(QHostAddress::LocalHost), 0)) {
                return nullptr;
            }
            stationPort = probe.localPort();
        }
        auto station = std::make_unique<PlanStation>();
        if (!station->start(stationPort)) {
            return nullptr;
        }
        _stranger = std::make_unique<FakeVehicle>(station->fake.systemId(), 1);
        if (_stranger->addUdpTransport(stationPort) < 0) {
            return nullptr;
        }
        _verdicts = std::move(station);
    }
    _verdicts->peer.setFaults(FakeMissionPeer::Faults());
    _verdicts->mission()->setIsController(true);
    return _verdicts.get();
}

void MissionControllerSyncTest::_sendText(PlanStation& station, int componentId, int severity, const QByteArray& text, bool fromVehicle)
{
    FakeVehicle& sender = fromVehicle ? station.fake : *_stranger;
    mavlink_message_t message;
    char field[MAVLINK_MSG_STATUSTEXT_FIELD_TEXT_LEN] = {};
    qstrncpy(field, text.constData(), sizeof(field));
    mavlink_msg_statustext_pack_chan(station.fake.systemId(), static_cast<uint8_t>(componentId), MAVLINK_COMM_0, &message,
                                     static_cast<uint8_t>(severity), field, 0, 0);
    sender.finalize(message);
    sender.sendMessage(message);
}

// PX4's own words when its check of a mission fails, and words of the same moment that
// are not about the mission.
void MissionControllerSyncTest::refusalTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("refusal");

    QTest::newRow("fence") << "Geofence violation for waypoint 2" << true;
    QTest::newRow("fence without home") << "Geofence requires a valid home position" << true;
    QTest::newRow("take-off") << "Mission rejected: takeoff altitude too low! Minimum: 10.0 m" << true;
    QTest::newRow("first waypoint") << "First waypoint too far away: 1200 m (maximum: 900 m)" << true;
    QTest::newRow("event with its description")
        << "Geofence violation for waypoint 3<br/><small><small>Move the waypoint.</small></small>" << true;
    QTest::newRow("preflight") << "Preflight Fail: Yaw estimate error" << false;
    QTest::newRow("no valid mission to start") << "No valid mission available" << false;
    QTest::newRow("reposition outside the fence") << "Reposition is outside geofence" << false;
    QTest::newRow("words inside another text") << "Vehicle: Geofence violation for waypoint 2" << false;
}

void MissionControllerSyncTest::refusalTexts()
{
    QFETCH(QString, text);
    QFETCH(bool, refusal);
    QCOMPARE(MissionVerdict::isRefusalText(text), refusal);
}

// After an upload the vehicle accepted, what it says: the autopilot's own refusal, in a
// warning or worse, from its own sender, stands against the mission with its words; the
// plan never reads as checked and accepted in between. Other texts leave it accepted
// once the vehicle's time to answer is over.
void MissionControllerSyncTest::vehicleVerdictOnAnUpload_data()
{
    QTest::addColumn<int>("componentId");
    QTest::addColumn<int>("severity");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("fromVehicle");
    QTest::addColumn<bool>("duringUpload");
    QTest::addColumn<QString>("refusal");

    const int autopilot = MAV_COMP_ID_AUTOPILOT1;
    QTest::newRow("fence violation") << autopilot << int(MAV_SEVERITY_CRITICAL) << QByteArray("Geofence violation for waypoint 2")
                                     << true << false << "Geofence violation for waypoint 2";
    QTest::newRow("mission rejected") << autopilot << int(MAV_SEVERITY_CRITICAL)
                                      << QByteArray("Mission rejected: takeoff altitude too low!") << true << false
                                      << "Mission rejected: takeoff altitude too low!";
    QTest::newRow("heard before the upload ended") << autopilot << int(MAV_SEVERITY_WARNING)
                                                   << QByteArray("Geofence violation for waypoint 1") << true << true
                                                   << "Geofence violation for waypoint 1";
    QTest::newRow("sensors settling") << autopilot << int(MAV_SEVERITY_CRITICAL) << QByteArray("Preflight Fail: Yaw estimate error")
                                      << true << false << "";
    QTest::newRow("information only") << autopilot << int(MAV_SEVERITY_INFO) << QByteArray("Geofence violation for waypoint 2")
                                      << true << false << "";
    QTest::newRow("onboard computer") << int(MAV_COMP_ID_ONBOARD_COMPUTER) << int(MAV_SEVERITY_CRITICAL)
                                      << QByteArray("Geofence violation for waypoint 2") << true << false << "";
    QTest::newRow("another sender with the vehicle's id") << autopilot << int(MAV_SEVERITY_CRITICAL)
                                                          << QByteArray("Geofence violation for waypoint 2") << false << false << "";
}

void MissionControllerSyncTest::vehicleVerdictOnAnUpload()
{
    QFETCH(int, componentId);
    QFETCH(int, severity);
    QFETCH(QByteArray, text);
    QFETCH(bool, fromVehicle);
    QFETCH(bool, duringUpload);
    QFETCH(QString, refusal);

    PlanStation* station = _verdictStation();
    QVERIFY(station);
    PlanMasterController master(_offline);
    master.setManagerVehicle(station->vehicle);
    MissionController* controller = master.missionController();
    controller->start(false);
    MissionVerdict* verdict = controller->vehicleVerdict();
    QVERIFY(verdict);
    QVERIFY(verdict == station->mission()->verdict());
    controller->insertSimpleMissionItem(QGeoCoordinate(kLat + 0.001, kLon), -1);
    controller->insertSimpleMissionItem(QGeoCoordinate(kLat + 0.002, kLon), -1);

    bool said = false;
    // The connections of this case go with it.
    QObject context;
    connect(&station->fake, &FakeVehicle::messageReceived, &context, [&](int, mavlink_message_t message) {
        if (duringUpload && !said && message.msgid == MAVLINK_MSG_ID_MISSION_COUNT) {
            said = true;
            _sendText(*station, componentId, severity, text, fromVehicle);
        }
    });
    connect(&station->peer, &FakeMissionPeer::uploadComplete, &context, [&](int type) {
        if (!duringUpload && !said && type == MAV_MISSION_TYPE_MISSION) {
            said = true;
            _sendText(*station, componentId, severity, text, fromVehicle);
        }
    });
    // Each state the verdict passes through: awaiting, refusal.
    QList<QPair<bool, QString>> states;
    connect(verdict, &MissionVerdict::changed, &context, [&]() { states << qMakePair(verdict->awaiting(), verdict->refusal()); });

    QSignalSpy sent(station->mission(), &PlanManager::sendComplete);
    controller->sendToVehicle();
    QTRY_COMPARE_WITH_TIMEOUT(sent.count(), 1, 20000);
    QCOMPARE(sent.first().first().toBool(), false);
    QVERIFY(said);
    if (refusal.isEmpty()) {
        // Taken as checked once the vehicle's time to answer is over.
        QTRY_VERIFY_WITH_TIMEOUT(!verdict->awaiting(), MissionVerdict::kAwaitMsecs * 4);
        QCOMPARE(verdict->refusal(), QString());
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(verdict->refusal(), refusal, 20000);
        QVERIFY(!verdict->awaiting());
        // No moment read as accepted: awaiting until the refusal came.
        for (const auto& state : qAsConst(states)) {
            QVERIFY2(state.first || !state.second.isEmpty(), qPrintable(QStringLiteral("accepted in between")));
        }
        // It stands after the time to answer.
        QTest::qWait(MissionVerdict::kAwaitMsecs + 500);
        QCOMPARE(verdict->refusal(), refusal);
    }
}

// PX4 checks a mission once its position has settled, which may be long after the
// upload: a refusal then still stands against the mission it holds. The next upload, a
// clear, or another station's mission, ends it.
void MissionControllerSyncTest::laterVerdictAndTheNextMission()
{
    PlanStation* station = _verdictStation();
    QVERIFY(station);
    PlanMasterController master(_offline);
    master.setManagerVehicle(station->vehicle);
    MissionController* controller = master.missionController();
    controller->start(false);
    MissionVerdict* verdict = controller->vehicleVerdict();
    QVERIFY(verdict);
    controller->insertSimpleMissionItem(QGeoCoordinate(kLat + 0.001, kLon), -1);
    QSignalSpy sent(station->mission(), &PlanManager::sendComplete);
    controller->sendToVehicle();
    QTRY_COMPARE_WITH_TIMEOUT(sent.count(), 1, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!verdict->awaiting(), MissionVerdict::kAwaitMsecs * 4);
    QCOMPARE(verdict->refusal(), QString());

    _sendText(*station, MAV_COMP_ID_AUTOPILOT1, MAV_SEVERITY_CRITICAL, "Geofence violation for waypoint 1");
    QTRY_COMPARE_WITH_TIMEOUT(verdict->refusal(), QStringLiteral("Geofence violation for waypoint 1"), 20000);
    // The first verdict stands; the vehicle repeating itself or adding to it changes nothing.
    QSignalSpy texts(station->vehicle, &Vehicle::textMessageReceived);
    _sendText(*station, MAV_COMP_ID_AUTOPILOT1, MAV_SEVERITY_CRITICAL, "Mission rejected: takeoff altitude too low!");
    QTRY_VERIFY_WITH_TIMEOUT(!texts.isEmpty(), 20000);
    QCOMPARE(verdict->refusal(), QStringLiteral("Geofence violation for waypoint 1"));

    // The next upload awaits the vehicle's word on the new mission.
    controller->insertSimpleMissionItem(QGeoCoordinate(kLat + 0.002, kLon), -1);
    controller->sendToVehicle();
    QTRY_COMPARE_WITH_TIMEOUT(sent.count(), 2, 20000);
    QVERIFY(verdict->awaiting());
    QCOMPARE(verdict->refusal(), QString());

    _sendText(*station, MAV_COMP_ID_AUTOPILOT1, MAV_SEVERITY_CRITICAL, "Geofence violation for waypoint 2");
    QTRY_COMPARE_WITH_TIMEOUT(verdict->refusal(), QStringLiteral("Geofence violation for waypoint 2"), 20000);
    // Another station's mission: the refusal was of the one before.
    QSignalSpy identity(station->mission(), &PlanManager::opaqueIdChanged);
    uint32_t id = station->peer.opaqueId(MAV_MISSION_TYPE_MISSION) + 1000;
    QTRY_VERIFY_WITH_TIMEOUT(([&]() {
                                 if (identity.count() == 0) {
                                     station->peer.setOpaqueId(MAV_MISSION_TYPE_MISSION, ++id);
                                     station->peer.sendMissionCurrent(0);
                                 }
                                 return identity.count() > 0;
                             }()),
                             20000);
    QCOMPARE(verdict->refusal(), QString());

    // A clear of the vehicle's mission ends a refusal as well.
    _sendText(*station, MAV_COMP_ID_AUTOPILOT1, MAV_SEVERITY_CRITICAL, "Geofence violation for waypoint 2");
    QTRY_COMPARE_WITH_TIMEOUT(verdict->refusal(), QStringLiteral("Geofence violation for waypoint 2"), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!station->mission()->inProgress(), 20000);
    QSignalSpy cleared(station->mission(), &PlanManager::removeAllComplete);
    station->mission()->removeAll();
    QTRY_COMPARE_WITH_TIMEOUT(cleared.count(), 1, 20000);
    QCOMPARE(verdict->refusal(), QString());
}

void MissionControllerSyncTest::_changeMissionIdentity(PlanStation& station)
{
    // The manager hears identities only a moment after it was made: a report before then
    // is taken as the one the vehicle had.
    QSignalSpy identity(station.mission(), &PlanManager::opaqueIdChanged);
    uint32_t id = station.peer.opaqueId(MAV_MISSION_TYPE_MISSION) + 1000;
    QTRY_VERIFY_WITH_TIMEOUT(([&]() {
                                 if (identity.count() == 0) {
                                     station.peer.setOpaqueId(MAV_MISSION_TYPE_MISSION, ++id);
                                     station.peer.sendMissionCurrent(0);
                                 }
                                 return identity.count() > 0;
                             }()),
                             20000);
}

// The vehicle takes the plan and then refuses it, in its own words; later it holds
// another mission (it dropped the refused one: now empty). The plan view keeps the
// refused plan with the vehicle's words, as work that is on no vehicle; a plan the
// vehicle did not refuse follows the vehicle's mission as before. The operator's own
// download replaces the refused plan.
void MissionControllerSyncTest::refusedPlanKeptWhenTheVehicleHoldsAnother_data()
{
    QTest::addColumn<QByteArray>("refusal");
    QTest::addColumn<bool>("kept");

    QTest::newRow("refused, no landing") << QByteArray("Mission rejected: Landing pattern required") << true;
    QTest::newRow("refused, a waypoint outside the fence") << QByteArray("Geofence violation for waypoint 1") << true;
    QTest::newRow("not refused") << QByteArray() << false;
}

void MissionControllerSyncTest::refusedPlanKeptWhenTheVehicleHoldsAnother()
{
    QFETCH(QByteArray, refusal);
    QFETCH(bool, kept);

    PlanStation* station = _verdictStation();
    QVERIFY(station);
    station->peer.setItems(MAV_MISSION_TYPE_MISSION, {});
    PlanMasterController master(_offline);
    master.setManagerVehicle(station->vehicle);
    MissionController* controller = master.missionController();
    controller->start(false);
    MissionVerdict* verdict = controller->vehicleVerdict();
    QVERIFY(verdict);
    controller->insertSimpleMissionItem(QGeoCoordinate(kLat + 0.001, kLon), -1);
    controller->insertSimpleMissionItem(QGeoCoordinate(kLat + 0.002, kLon), -1);
    QVERIFY(master.unsavedWork());

    QSignalSpy sent(station->mission(), &PlanManager::sendComplete);
    controller->sendToVehicle();
    QTRY_COMPARE_WITH_TIMEOUT(sent.count(), 1, 20000);
    QCOMPARE(sent.first().first().toBool(), false);
    QVERIFY(!master.unsavedWork());
    if (refusal.isEmpty()) {
        QTRY_VERIFY_WITH_TIMEOUT(!verdict->awaiting(), MissionVerdict::kAwaitMsecs * 4);
        QCOMPARE(controller->vehicleRefusal(), QString());
    } else {
        _sendText(*station, MAV_COMP_ID_AUTOPILOT1, MAV_SEVERITY_CRITICAL, refusal);
        QTRY_COMPARE_WITH_TIMEOUT(controller->vehicleRefusal(), QString::fromLatin1(refusal), 20000);
        // On no vehicle: the plan's work would be lost by what replaces it.
        QVERIFY(master.unsavedWork());
    }

    // The vehicle now holds no mission, and says it has another.
    station->peer.setItems(MAV_MISSION_TYPE_MISSION, {});
    QSignalSpy loaded(station->mission(), &PlanManager::newMissionItemsAvailable);
    QSignalSpy newItems(controller, &MissionController::newItemsFromVehicle);
    _changeMissionIdentity(*station);
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 20000);
    QCOMPARE(station->mission()->vehicleItems().count(), 0);

    if (!kept) {
        QCOMPARE(newItems.count(), 1);
        QCOMPARE(controller->visualItems()->count(), 1);
        return;
    }
    QCOMPARE(newItems.count(), 0);
    QCOMPARE(controller->visualItems()->count(), 3);
    QCOMPARE(controller->vehicleRefusal(), QString::fromLatin1(refusal));
    QVERIFY(master.unsavedWork());
    // The vehicle's words of the plan stand while it stays as it was, not of the mission
    // the vehicle holds now.
    QCOMPARE(verdict->refusal(), QString());

    // The operator's download puts the vehicle's mission in its place.
    controller->loadFromVehicle();
    QTRY_COMPARE_WITH_TIMEOUT(newItems.count(), 1, 20000);
    QCOMPARE(controller->visualItems()->count(), 1);
    QCOMPARE(controller->vehicleRefusal(), QString());
    QVERIFY(!master.unsavedWork());
}

// What shows another ground station with the vehicle: its heartbeat on the vehicle's link
// (a router forwards the stations' messages to each other), its start of a change of the
// vehicle's mission, or its control of the vehicle. Nothing else does: this station's own
// heartbeat come back, another kind of system, a station's change of another vehicle.
void MissionControllerSyncTest::otherStationSeenWithTheVehicle_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<bool>("seen");

    QTest::newRow("nothing") << "nothing" << false;
    QTest::newRow("a ground station's heartbeat") << "station heartbeat" << true;
    QTest::newRow("this station's own heartbeat come back") << "own heartbeat" << false;
    QTest::newRow("a camera's heartbeat") << "camera heartbeat" << false;
    QTest::newRow("another station's upload to the vehicle") << "upload" << true;
    QTest::newRow("another station's clear of the vehicle's mission") << "clear" << true;
    QTest::newRow("another station's upload to another vehicle") << "upload elsewhere" << false;
    QTest::newRow("another station in control of the vehicle") << "control" << true;
}

void MissionControllerSyncTest::otherStationSeenWithTheVehicle()
{
    QFETCH(QString, what);
    QFETCH(bool, seen);

    // A vehicle of its own: what was seen before stays seen a while.
    PlanStation station;
    QVERIFY(station.start());
    PlanMasterController master(_offline);
    master.setManagerVehicle(station.vehicle);
    MissionController* controller = master.missionController();
    controller->start(false);
    QVERIFY(!controller->otherStationSeen());

    const uint8_t vehicleId = station.fake.systemId();
    const auto ours = static_cast<uint8_t>(station.vehicle->mavlinkProtocol()->getSystemId());
    constexpr uint8_t kOtherStation = 254;
    mavlink_message_t message;
    bool send = true;
    if (what == QLatin1String("station heartbeat")) {
        mavlink_msg_heartbeat_pack_chan(kOtherStation, MAV_COMP_ID_MISSIONPLANNER, MAVLINK_COMM_0, &message, MAV_TYPE_GCS,
                                        MAV_AUTOPILOT_INVALID, 0, 0, MAV_STATE_ACTIVE);
    } else if (what == QLatin1String("own heartbeat")) {
        mavlink_msg_heartbeat_pack_chan(ours, MAV_COMP_ID_MISSIONPLANNER, MAVLINK_COMM_0, &message, MAV_TYPE_GCS, MAV_AUTOPILOT_INVALID,
                                        0, 0, MAV_STATE_ACTIVE);
    } else if (what == QLatin1String("camera heartbeat")) {
        mavlink_msg_heartbeat_pack_chan(kOtherStation, MAV_COMP_ID_CAMERA, MAVLINK_COMM_0, &message, MAV_TYPE_CAMERA,
                                        MAV_AUTOPILOT_INVALID, 0, 0, MAV_STATE_ACTIVE);
    } else if (what == QLatin1String("upload")) {
        mavlink_msg_mission_count_pack_chan(kOtherStation, MAV_COMP_ID_MISSIONPLANNER, MAVLINK_COMM_0, &message, vehicleId,
                                            MAV_COMP_ID_AUTOPILOT1, 3, MAV_MISSION_TYPE_MISSION, 0);
    } else if (what == QLatin1String("clear")) {
        mavlink_msg_mission_clear_all_pack_chan(kOtherStation, MAV_COMP_ID_MISSIONPLANNER, MAVLINK_COMM_0, &message, vehicleId,
                                                MAV_COMP_ID_AUTOPILOT1, MAV_MISSION_TYPE_MISSION);
    } else if (what == QLatin1String("upload elsewhere")) {
        mavlink_msg_mission_count_pack_chan(kOtherStation, MAV_COMP_ID_MISSIONPLANNER, MAVLINK_COMM_0, &message,
                                            static_cast<uint8_t>(vehicleId + 1), MAV_COMP_ID_AUTOPILOT1, 3, MAV_MISSION_TYPE_MISSION, 0);
    } else {
        send = false;
        if (what == QLatin1String("control")) {
            station.mission()->setIsController(false);
        }
    }
    if (send) {
        // From the vehicle's own address, in the sender's ids, as a router forwards it.
        station.fake.finalize(message, message.sysid, message.compid, 0);
        station.fake.sendMessage(message);
    }
    // The vehicle's next text comes after it on the link: by then it has been heard.
    QSignalSpy texts(station.vehicle, &Vehicle::textMessageReceived);
    _sendText(station, MAV_COMP_ID_AUTOPILOT1, MAV_SEVERITY_INFO, "after");
    QTRY_VERIFY_WITH_TIMEOUT(!texts.isEmpty(), 20000);

    QCOMPARE(controller->otherStationSeen(), seen);
}

QTEST_GUILESS_MAIN(MissionControllerSyncTest)

// The plan view's plan taken from the vehicle: Mission Start shows the altitude and frame
// the vehicle's mission flies at (its first waypoint's), not the defaults of a new plan for
// that kind of vehicle.
void MissionControllerSyncTest::downloadShowsTheMissionsAltitudeAndFrame_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QList<FakeMissionPeer::Item>>("items");
    QTest::addColumn<double>("altitude");
    QTest::addColumn<int>("frame");

    const int hgt = OrvaneQmlGlobal::AltitudeModeRelative;
    const int msl = OrvaneQmlGlobal::AltitudeModeAbsolute;
    // After a take-off at 20 m.
    QTest::newRow("quad, HGT 30") << int(MAV_TYPE_QUADROTOR) << flightPlan() << 30.0 << hgt;
    // New plans of planes start at 100 m above the terrain.
    const QList<FakeMissionPeer::Item> plane {
        peerItem(MAV_CMD_NAV_TAKEOFF, MAV_FRAME_GLOBAL_RELATIVE_ALT, kLat, kLon, 40, 15),
        peerItem(MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, kLat + 0.004, kLon, 60),
        peerItem(MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, kLat + 0.004, kLon + 0.004, 70),
        peerItem(MAV_CMD_NAV_LAND, MAV_FRAME_GLOBAL_RELATIVE_ALT, kLat, kLon + 0.004, 0),
    };
    QTest::newRow("plane, HGT 60") << int(MAV_TYPE_FIXED_WING) << plane << 60.0 << hgt;
    const QList<FakeMissionPeer::Item> planeMsl {
        peerItem(MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL, kLat + 0.004, kLon, 548),
        peerItem(MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, kLat + 0.004, kLon + 0.004, 70),
    };
    QTest::newRow("plane, MSL 548") << int(MAV_TYPE_FIXED_WING) << planeMsl << 548.0 << msl;
}

void MissionControllerSyncTest::downloadShowsTheMissionsAltitudeAndFrame()
{
    QFETCH(int, type);
    QFETCH(QList<FakeMissionPeer::Item>, items);
    QFETCH(double, altitude);
    QFETCH(int, frame);

    auto station = _station(MAV_TYPE(type), items);
    QVERIFY(station);
    PlanMasterController master(_offline);
    MissionController* controller = _startedOn(master, station->vehicle, false);
    QVERIFY(controller);
    QCOMPARE(controller->visualItems()->count(), items.count() + 1);
    MissionSettingsItem* start = controller->settingsItem();
    QCOMPARE(start->missionAltitude()->rawValue().toDouble(), altitude);
    QCOMPARE(int(start->altitudeMode()), frame);
    QVERIFY(!controller->dirty());
    // What is added to it flies there, and a file of it holds that frame.
    auto* added = qobject_cast<SimpleMissionItem*>(controller->insertSimpleMissionItem(QGeoCoordinate(kLat + 0.001, kLon + 0.001), 1));
    QVERIFY(added);
    QCOMPARE(added->altitude()->rawValue().toDouble(), altitude);
    QCOMPARE(int(added->altitudeMode()), frame);
    QJsonObject json;
    controller->save(json);
    QCOMPARE(json["globalPlanAltitudeMode"].toInt(), frame);
}

#include "tst_MissionControllerSync.moc"
