// The plan master controller: the vehicle a plan follows, what happens to the plan when
// the active vehicle comes and goes, the whole-plan download and upload chains against
// the fake vehicle's mission peer over UDP loopback (with refused phases), sending a plan
// file to a vehicle, clearing, the plan templates and the QML interface.

#include "PlanItemTestSupport.h"
#include "PlanTransferSupport.h"

#include "AppSettings.h"
#include "SettingsManager.h"
#include "SimpleMissionItem.h"
#include "SurveyComplexItem.h"
#include "MissionSettingsItem.h"
#include "OrvMapPolygon.h"
#include "RallyPoint.h"
#include "VisualMissionItem.h"
#include "BlankPlanCreator.h"
#include "SurveyPlanCreator.h"
#include "CorridorScanPlanCreator.h"
#include "StructureScanPlanCreator.h"
#include "GeoFenceController.h"
#include "InitialConnectStateMachine.h"
#include "MissionCommandTree.h"
#include "MetaObjectTable.h"
#include "MissionController.h"
#include "MissionSegmentModel.h"
#include "MissionVerdict.h"
#include "MultiVehicleManager.h"
#include "PlanMasterController.h"
#include "PlanQmlTypes.h"
#include "QmlObjectListModel.h"
#include "RallyPointController.h"
#include "SameIdTestSupport.h"
#include "UDPLink.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtTest/QtTest>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr int kTransferTimeout = 30000;

const uint64_t kAllPlanTypes = MAV_PROTOCOL_CAPABILITY_MAVLINK2 | MAV_PROTOCOL_CAPABILITY_MISSION_INT
                               | MAV_PROTOCOL_CAPABILITY_MISSION_FENCE | MAV_PROTOCOL_CAPABILITY_MISSION_RALLY;
const uint64_t kNoRally = kAllPlanTypes & ~uint64_t(MAV_PROTOCOL_CAPABILITY_MISSION_RALLY);

// The items the peer holds, for failure messages.
QString describe(const QList<FakeMissionPeer::Item>& items)
{
    QStringList rows;
    for (const FakeMissionPeer::Item& item : items) {
        rows << QStringLiteral("%1/%2 %3,%4,%5").arg(item.command).arg(item.frame).arg(item.x, 0, 'f', 5).arg(item.y, 0, 'f', 5).arg(item.z);
    }
    return rows.join(QStringLiteral("; "));
}

// The peer's waypoints (without the mission end action the settings item adds).
int waypointCount(const QList<FakeMissionPeer::Item>& items)
{
    return int(std::count_if(items.begin(), items.end(), [](const FakeMissionPeer::Item& item) { return item.command == MAV_CMD_NAV_WAYPOINT; }));
}

} // namespace

class PlanMasterControllerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void newControllerIsOfflineOnTheOfflineVehicle();
    void planViewOnConnect_data();
    void planViewOnConnect();
    void vehiclesPlanJoinsNoUnsavedWork_data();
    void vehiclesPlanJoinsNoUnsavedWork();
    void unsavedWork_data();
    void unsavedWork();
    void unsavedWorkWithAVehicle_data();
    void unsavedWorkWithAVehicle();
    void editsOfAnOpenedPlan_data();
    void editsOfAnOpenedPlan();
    void fileTypesRefusedBeforeAnything_data();
    void fileTypesRefusedBeforeAnything();
    void vehicleGoesAway_data();
    void vehicleGoesAway();
    void controllerMeetingTheVehicleMidDownload_data();
    void controllerMeetingTheVehicleMidDownload();
    void sameVehicleChangesNothing();
    void vehiclePlanTakenOverIsEditedForTheVehicle_data();
    void vehiclePlanTakenOverIsEditedForTheVehicle();
    void uploadChain();
    void refusedPhase_data();
    void refusedPhase();
    void missionRefusalStandsWhenAnotherPartFails_data();
    void missionRefusalStandsWhenAnotherPartFails();
    void missionRefusedHereEndsItsPhase();
    void secondTransferRefused();
    void offlineTransfersRefused();
    void downloadChain_data();
    void downloadChain();
    void flyViewDownloadStopsAfterFence();
    void flyViewWaitsForTheConnectSequencesPlan();
    void sendPlanFile_data();
    void sendPlanFile();
    void vehicleSendsPlanFile();
    void vehicleGoesWhileSendingPlanFile();
    void uploadCutByTheVehiclesRemoval_data();
    void uploadCutByTheVehiclesRemoval();
    void uploadWhoseTargetChanges_data();
    void uploadWhoseTargetChanges();
    void downloadWhoseSourceChanges();
    void planFollowsTheVehicleBackAfterAStrangerMadeIt_data();
    void planFollowsTheVehicleBackAfterAStrangerMadeIt();
    void downloadCutByTheVehiclesRemoval_data();
    void downloadCutByTheVehiclesRemoval();
    void removeAllOnline();
    void removeAllFromVehicle();
    void transfersRefusedWhileAFileLoads_data();
    void transfersRefusedWhileAFileLoads();
    void onlineFileConventions();
    void planCreators_data();
    void planCreators();
    void templatesFollowTheConnectedVehicle_data();
    void templatesFollowTheConnectedVehicle();
    void blankTemplate_data();
    void blankTemplate();
    void patternTemplates_data();
    void patternTemplates();
    void qmlInterface();
    void qmlTypes();

private:
    // A station with the fake vehicle (not yet connected) and a started controller.
    // followSettings: the offline-editing vehicle follows the application's offline-editing
    // firmware and vehicle type, as in the program.
    void _station(uint64_t capabilities = kAllPlanTypes, bool followSettings = false);
    void _startPlan(bool flyView);
    bool _connect();
    void _fill(PlanMasterController& plan);
    // The plan view's plan, filled (_fill), on the connected vehicle, which from now on
    // denies uploads of that MAV_MISSION_TYPE; false when it did not come to that.
    bool _filledPlanOnVehicle(int deniedUploadType);
    void _peerPlan();
    void _waitIdle(PlanMasterController& plan);
    // The fake vehicle, muted by `silence` until its removal, heard again on a new link:
    // `back` is set once the plan is on it and its connect-time download is over.
    void _vehicleBack(const QMetaObject::Connection& silence, Vehicle*& back);
    quint16 _stationPort = 0;   // the station's end of the vehicle's link
    // The fake vehicle's position fix and the home it sets there.
    void _sendPositionAndHome(const QGeoCoordinate& where);
    // The station with the fake vehicle telling its position, on a UDP port that others may
    // send to (stationPort), the silence bound 1 s; the plan started with _fill's items.
    void _stationHearingOthers(quint16& stationPort);
    // The fake vehicle quiet, and another sender with its id, 150 m north, on stationPort,
    // followed as the vehicle.
    struct StandIn;
    void _standInFollowed(StandIn& standIn, quint16 stationPort);
    // One step of the operator's on the plan: "edit" (a waypoint appended, each 60 m north
    // of the last), "save" and "open" (to and from path, directly), "openFile" (opened in
    // the background), "clear", "move" and "back" (the first waypoint moved 25 m east and
    // back), "remove" (the first waypoint), "breach" (the fence's breach return point set).
    void _planStep(const QString& step, const QString& path);
    int _edits = 0;
    QGeoCoordinate _movedFrom;

    PlanItemTestBed _bed;
    std::unique_ptr<MissionCommandTree> _tree;
    std::unique_ptr<PlanStation> _st;
    std::unique_ptr<PlanMasterController> _plan;
    std::unique_ptr<QTemporaryDir> _dir;
};

void PlanMasterControllerTest::initTestCase()
{
    _bed.start();
    _tree = std::make_unique<MissionCommandTree>(_bed.plugins.get());
    registerPlanQmlTypes();
}

void PlanMasterControllerTest::cleanupTestCase()
{
    _tree.reset();
    _bed.stop();
}

void PlanMasterControllerTest::init()
{
    _bed.reset();
    _dir = std::make_unique<QTemporaryDir>();
}

void PlanMasterControllerTest::cleanup()
{
    _plan.reset();
    _st.reset();
    _dir.reset();
}

void PlanMasterControllerTest::_station(uint64_t capabilities, bool followSettings)
{
    _st = std::make_unique<PlanStation>(capabilities);
    if (followSettings) {
        AppSettings* app = _bed.settings->manager->appSettings();
        _st->fixture.host.settings[VehicleHost::OfflineEditingFirmwareType] = app->offlineEditingFirmwareType();
        _st->fixture.host.settings[VehicleHost::OfflineEditingVehicleType] = app->offlineEditingVehicleType();
    }
    // The manager's offline-editing vehicle, as the toolbox set-up makes it.
    _st->fixture.manager.setToolbox(nullptr);
    QVERIFY(_st->fixture.manager.offlineEditingVehicle());
}

void PlanMasterControllerTest::_startPlan(bool flyView)
{
    _plan = std::make_unique<PlanMasterController>();
    _plan->setFlyView(flyView);
    _plan->start();
}

bool PlanMasterControllerTest::_connect()
{
    _stationPort = same_id_test::freePort();
    if (!_st->start(_stationPort)) {
        return false;
    }
    WAIT_UNTIL(_plan->managerVehicle() == _st->vehicle, 10000);
    return _plan->managerVehicle() == _st->vehicle;
}

// Two waypoints, an inclusion circle and a rally point.
void PlanMasterControllerTest::_fill(PlanMasterController& plan)
{
    plan.missionController()->insertSimpleMissionItem(QGeoCoordinate(47.3980, 8.5460), 1);
    plan.missionController()->insertSimpleMissionItem(QGeoCoordinate(47.3990, 8.5470), 2);
    plan.geoFenceController()->addCircle(QGeoCoordinate(47.401, 8.543), QGeoCoordinate(47.395, 8.551));
    plan.rallyPointController()->addPoint(QGeoCoordinate(47.3970, 8.5450));
}

bool PlanMasterControllerTest::_filledPlanOnVehicle(int deniedUploadType)
{
    _station();
    _startPlan(false);
    _fill(*_plan);
    if (!_connect()) {
        return false;
    }
    _waitIdle(*_plan);
    _st->peer.faults().deniedUploadType = deniedUploadType;
    return !QTest::currentTestFailed();
}

// What the vehicle holds before the station connects: three waypoints, a fence circle
// and two rally points.
void PlanMasterControllerTest::_peerPlan()
{
    _st->peer.setItems(MAV_MISSION_TYPE_MISSION, { peerItem(MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, 47.3980, 8.5460, 30),
                                                  peerItem(MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, 47.3990, 8.5470, 30),
                                                  peerItem(MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, 47.4000, 8.5480, 30) });
    _st->peer.setItems(MAV_MISSION_TYPE_FENCE, { peerItem(MAV_CMD_NAV_FENCE_CIRCLE_INCLUSION, MAV_FRAME_GLOBAL, 47.398, 8.546, 0, 300) });
    _st->peer.setItems(MAV_MISSION_TYPE_RALLY, { peerItem(MAV_CMD_NAV_RALLY_POINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, 47.397, 8.545, 40),
                                                peerItem(MAV_CMD_NAV_RALLY_POINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, 47.396, 8.544, 40) });
}

void PlanMasterControllerTest::_planStep(const QString& step, const QString& path)
{
    const QGeoCoordinate first(47.3980, 8.5460);
    QmlObjectListModel* items = _plan->missionController()->visualItems();
    auto* firstWaypoint = items->count() > 1 ? items->value<VisualMissionItem*>(1) : nullptr;
    if (step == QLatin1String("edit")) {
        QVERIFY(_plan->missionController()->insertSimpleMissionItem(first.atDistanceAndAzimuth(60 * ++_edits, 0), -1));
    } else if (step == QLatin1String("save")) {
        QCOMPARE(_plan->saveToFile(path), path);
    } else if (step == QLatin1String("clear")) {
        _plan->removeAll();
    } else if (step == QLatin1String("open")) {
        QVERIFY(_plan->loadFromFile(path));
    } else if (step == QLatin1String("openFile")) {
        QSignalSpy opened(_plan.get(), &PlanMasterController::fileOpened);
        _plan->openFile(path);
        QTRY_COMPARE_WITH_TIMEOUT(opened.count(), 1, kTransferTimeout);
        QCOMPARE(opened[0][0].toBool(), true);
    } else if (step == QLatin1String("move")) {
        QVERIFY(firstWaypoint);
        _movedFrom = firstWaypoint->coordinate();
        firstWaypoint->setCoordinate(_movedFrom.atDistanceAndAzimuth(25, 90));
    } else if (step == QLatin1String("back")) {
        QVERIFY(firstWaypoint);
        firstWaypoint->setCoordinate(_movedFrom);
    } else if (step == QLatin1String("remove")) {
        _plan->missionController()->removeVisualItem(1);
    } else if (step == QLatin1String("breach")) {
        _plan->geoFenceController()->setBreachReturnPoint(first.atDistanceAndAzimuth(30, 180));
    } else {
        QFAIL(qPrintable(QStringLiteral("no step %1").arg(step)));
    }
}

void PlanMasterControllerTest::_waitIdle(PlanMasterController& plan)
{
    QTRY_VERIFY_WITH_TIMEOUT(!plan.syncInProgress(), kTransferTimeout);
}

void PlanMasterControllerTest::_vehicleBack(const QMetaObject::Connection& silence, Vehicle*& back)
{
    disconnect(silence);
    _st->fake.setMuted(false);
    // The station's link went with the vehicle: the operator opens it again on its port, and
    // the vehicle is heard from where it was heard before (its own sender there).
    QVERIFY(_st->fixture.addUdpLink(QStringLiteral("fake"), _st->fake.udpLocalPort(0), false, _stationPort));
    Vehicle* vehicle = _st->fixture.waitForVehicle(1, 15000);
    QVERIFY(vehicle);
    QTRY_VERIFY_WITH_TIMEOUT(_plan->managerVehicle() == vehicle && !_plan->offline(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->initialPlanRequestComplete(), kTransferTimeout);
    _waitIdle(*_plan);
    back = vehicle;
}

void PlanMasterControllerTest::_sendPositionAndHome(const QGeoCoordinate& where)
{
    const auto lat = static_cast<int32_t>(std::lround(where.latitude() * 1e7));
    const auto lon = static_cast<int32_t>(std::lround(where.longitude() * 1e7));
    const auto alt = static_cast<int32_t>(std::lround(where.altitude() * 1000));
    mavlink_message_t message;
    mavlink_msg_global_position_int_pack(0, 0, &message, 0, lat, lon, alt, 0, 0, 0, 0, 0);
    _st->fake.finalize(message);
    _st->fake.sendMessage(message);
    const float q[4] = { 1, 0, 0, 0 };
    mavlink_msg_home_position_pack(0, 0, &message, lat, lon, alt, 0, 0, 0, q, 0, 0, 0, 0);
    _st->fake.finalize(message);
    _st->fake.sendMessage(message);
}

void PlanMasterControllerTest::newControllerIsOfflineOnTheOfflineVehicle()
{
    _station();
    PlanMasterController plan;
    Vehicle* offlineVehicle = _st->fixture.manager.offlineEditingVehicle();
    QCOMPARE(plan.controllerVehicle(), offlineVehicle);
    QCOMPARE(plan.managerVehicle(), offlineVehicle);
    QVERIFY(plan.offline());
    QVERIFY(plan.flyView());
    QVERIFY(!plan.dirty());
    QVERIFY(!plan.containsItems());
    QCOMPARE(plan.planCreators(), nullptr);
    QCOMPARE(plan.currentPlanFile(), QString());
}

void PlanMasterControllerTest::planViewOnConnect_data()
{
    QTest::addColumn<bool>("withItems");
    QTest::newRow("plan with items is kept") << true;
    QTest::newRow("empty plan shows the vehicle's") << false;
}

void PlanMasterControllerTest::planViewOnConnect()
{
    QFETCH(bool, withItems);
    _station();
    _peerPlan();
    _startPlan(false);
    if (withItems) {
        _fill(*_plan);
        QVERIFY(_plan->dirty());
    }
    const int items = _plan->missionController()->visualItems()->count();
    QSignalSpy offlineChanged(_plan.get(), &PlanMasterController::offlineChanged);
    QSignalSpy managerChanged(_plan.get(), &PlanMasterController::managerVehicleChanged);

    QVERIFY(_connect());
    QVERIFY(!_plan->offline());
    QCOMPARE(offlineChanged.count(), 1);
    QCOMPARE(offlineChanged.first().first().toBool(), false);
    QCOMPARE(managerChanged.count(), 1);
    QCOMPARE(_plan->controllerVehicle(), _st->fixture.manager.offlineEditingVehicle());

    if (withItems) {
        // Kept as it was: not replaced, still to be sent.
        _waitIdle(*_plan);
        QCOMPARE(_plan->missionController()->visualItems()->count(), items);
        QCOMPARE(_plan->rallyPointController()->points()->count(), 1);
        QCOMPARE(_plan->geoFenceController()->circles()->count(), 1);
        QVERIFY(_plan->dirty());
    } else {
        // The vehicle's plan: the settings item and the three waypoints.
        QTRY_COMPARE_WITH_TIMEOUT(_plan->missionController()->visualItems()->count(), 4, kTransferTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(_plan->rallyPointController()->points()->count(), 2, kTransferTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(_plan->geoFenceController()->circles()->count(), 1, kTransferTimeout);
        QVERIFY(!_plan->dirty());
    }
}

// A plan held when the vehicle comes that lacks parts the vehicle's plan has: unasked,
// the vehicle's parts do not join a plan with unsaved work (a plan of one edited part
// and another taken from the vehicle would be neither); a plan saved as it is takes them
// as before. The plan meets the vehicle a moment after its first heartbeat: whether the
// vehicle's downloads are over by then (a quick vehicle, a busy station) changes nothing.
void PlanMasterControllerTest::vehiclesPlanJoinsNoUnsavedWork_data()
{
    QTest::addColumn<QString>("held");      // "fence", "mission"
    QTest::addColumn<bool>("saved");
    QTest::addColumn<bool>("downloadedFirst");  // the vehicle's downloads end before the plan meets it
    QTest::addColumn<bool>("joined");

    QTest::newRow("an edited fence, no mission or rally points") << "fence" << false << false << false;
    QTest::newRow("an edited mission, no fence or rally points") << "mission" << false << false << false;
    QTest::newRow("a saved fence, no mission or rally points") << "fence" << true << false << true;
    QTest::newRow("an edited fence, the vehicle's plan downloaded first") << "fence" << false << true << false;
    QTest::newRow("an edited mission, the vehicle's plan downloaded first") << "mission" << false << true << false;
    QTest::newRow("a saved fence, the vehicle's plan downloaded first") << "fence" << true << true << true;
}

void PlanMasterControllerTest::vehiclesPlanJoinsNoUnsavedWork()
{
    QFETCH(QString, held);
    QFETCH(bool, saved);
    QFETCH(bool, downloadedFirst);
    QFETCH(bool, joined);
    _station();
    _peerPlan();
    _startPlan(false);
    if (downloadedFirst) {
        // The vehicle is made active once it has been added: until then its whole
        // connect-time download runs.
        connect(&_st->fixture.manager, &MultiVehicleManager::vehicleAdded, this, [](Vehicle* vehicle) {
            QTRY_VERIFY_WITH_TIMEOUT(vehicle->initialPlanRequestComplete(), kTransferTimeout);
        });
    }
    bool metAfterDownloads = false;
    connect(_plan.get(), &PlanMasterController::managerVehicleChanged, this, [&metAfterDownloads](Vehicle* vehicle) {
        if (vehicle && !vehicle->isOfflineEditingVehicle()) {
            metAfterDownloads = vehicle->initialPlanRequestComplete();
        }
    });
    const auto stopHolding = qScopeGuard([this]() {
        disconnect(&_st->fixture.manager, &MultiVehicleManager::vehicleAdded, this, nullptr);
        disconnect(_plan.get(), &PlanMasterController::managerVehicleChanged, this, nullptr);
    });
    if (held == QLatin1String("fence")) {
        _plan->geoFenceController()->addCircle(QGeoCoordinate(47.401, 8.543), QGeoCoordinate(47.395, 8.551));
    } else {
        _plan->missionController()->insertSimpleMissionItem(QGeoCoordinate(47.3980, 8.5460), 1);
        _plan->missionController()->insertSimpleMissionItem(QGeoCoordinate(47.3990, 8.5470), 2);
    }
    if (saved) {
        const QString path = _dir->filePath(QStringLiteral("held.plan"));
        QCOMPARE(_plan->saveToFile(path), path);
    }
    QCOMPARE(_plan->unsavedWork(), !saved);

    QVERIFY(_connect());
    QTRY_VERIFY_WITH_TIMEOUT(_st->vehicle->initialPlanRequestComplete(), kTransferTimeout);
    _waitIdle(*_plan);
    QCoreApplication::processEvents();
    // (Without the hold a busy station may meet it after its downloads too.)
    if (downloadedFirst) {
        QVERIFY(metAfterDownloads);
    }
    const bool fence = held == QLatin1String("fence");
    // The part held stays as it was.
    // The vehicle's parts that join come in as their downloads end.
    QTRY_COMPARE_WITH_TIMEOUT(_plan->geoFenceController()->circles()->count(), fence || joined ? 1 : 0, kTransferTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(_plan->missionController()->visualItems()->count(), fence ? (joined ? 4 : 1) : 3, kTransferTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(_plan->rallyPointController()->points()->count(), joined ? 2 : 0, kTransferTimeout);
    if (!saved) {
        QVERIFY(_plan->unsavedWork());
        // Asked for, the vehicle's plan comes in whole.
        _plan->loadFromVehicle();
        QTRY_COMPARE_WITH_TIMEOUT(_plan->missionController()->visualItems()->count(), 4, kTransferTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(_plan->rallyPointController()->points()->count(), 2, kTransferTimeout);
        _waitIdle(*_plan);
        QVERIFY(!_plan->unsavedWork());
    }
}

// Work the plan holds that replacing it would lose, offline: items with edits not saved.
void PlanMasterControllerTest::unsavedWork_data()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<bool>("unsaved");

    QTest::newRow("empty") << "" << false;
    QTest::newRow("edited") << "edit" << true;
    QTest::newRow("edited, saved") << "edit save" << false;
    QTest::newRow("edited, saved, edited") << "edit save edit" << true;
    QTest::newRow("edited, cleared") << "edit clear" << false;
    QTest::newRow("opened from a file") << "edit save clear open" << false;
    QTest::newRow("opened from a file, edited") << "edit save clear open edit" << true;
}

void PlanMasterControllerTest::unsavedWork()
{
    QFETCH(QString, steps);
    QFETCH(bool, unsaved);
    _station();
    _startPlan(false);
    // What the plan told last, for the views that follow it.
    bool told = false;
    connect(_plan.get(), &PlanMasterController::unsavedWorkChanged, this, [this, &told]() { told = _plan->unsavedWork(); });
    const QString path = _dir->filePath(QStringLiteral("work.plan"));
    _edits = 0;
    for (const QString& step : steps.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        _planStep(step, path);
        QCOMPARE(told, _plan->unsavedWork());
    }
    QCOMPARE(_plan->unsavedWork(), unsaved);
    disconnect(_plan.get(), &PlanMasterController::unsavedWorkChanged, this, nullptr);
}

// With a vehicle, a plan not on it is held by its own file once saved there or opened from
// it, until it is edited again: by an item added, moved or removed, a fence change. (The
// plan stays unlike the vehicle's all along: a file does not change that.)
void PlanMasterControllerTest::unsavedWorkWithAVehicle_data()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<bool>("unsaved");

    QTest::newRow("edited") << "edit" << true;
    QTest::newRow("edited, saved") << "edit save" << false;
    QTest::newRow("edited, saved, edited") << "edit save edit" << true;
    QTest::newRow("edited, saved, an item moved") << "edit save move" << true;
    QTest::newRow("edited, saved, an item moved back") << "edit save move back" << false;
    QTest::newRow("opened from a file") << "edit save clear open" << false;
    QTest::newRow("opened from a file in the background") << "edit save clear openFile" << false;
    QTest::newRow("opened, an item moved") << "edit save clear openFile move" << true;
    QTest::newRow("opened, an item removed") << "edit edit save clear openFile remove" << true;
    QTest::newRow("opened, the breach return point set") << "edit save clear openFile breach" << true;
    QTest::newRow("opened, saved again, edited") << "edit save clear openFile save edit" << true;
}

void PlanMasterControllerTest::unsavedWorkWithAVehicle()
{
    QFETCH(QString, steps);
    QFETCH(bool, unsaved);
    _station();
    _startPlan(false);
    QVERIFY(_connect());
    QTRY_VERIFY_WITH_TIMEOUT(_st->vehicle->initialPlanRequestComplete(), kTransferTimeout);
    _waitIdle(*_plan);
    QVERIFY(!_plan->offline());
    const QString path = _dir->filePath(QStringLiteral("online.plan"));
    _edits = 0;
    for (const QString& step : steps.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        _planStep(step, path);
        if (step != QLatin1String("clear")) {
            // Never on the vehicle.
            QVERIFY(_plan->containsItems() && _plan->dirty());
        }
    }
    QCOMPARE(_plan->unsavedWork(), unsaved);
}

// Each kind of the operator's edits of a plan opened from its file makes it work that
// file does not hold; opening the file again undoes it. Offline and with a vehicle (where
// the plan stays unlike the vehicle's throughout).
void PlanMasterControllerTest::editsOfAnOpenedPlan_data()
{
    QTest::addColumn<bool>("online");
    QTest::addColumn<QString>("edit");

    const QStringList edits = { QStringLiteral("add"),          QStringLiteral("remove"),      QStringLiteral("move"),
                                QStringLiteral("altitude"),     QStringLiteral("command"),     QStringLiteral("fencePolygon"),
                                QStringLiteral("fenceVertex"),  QStringLiteral("fenceCircle"), QStringLiteral("fenceExclusion"), QStringLiteral("breach"),
                                QStringLiteral("rallyAdd"),     QStringLiteral("rallyMove"),   QStringLiteral("surveyAngle"),
                                QStringLiteral("surveyVertex"), QStringLiteral("missionAltitude") };
    for (const bool online : { false, true }) {
        for (const QString& edit : edits) {
            QTest::addRow("%s, %s", online ? "with a vehicle" : "offline", qPrintable(edit)) << online << edit;
        }
    }
}

void PlanMasterControllerTest::editsOfAnOpenedPlan()
{
    QFETCH(bool, online);
    QFETCH(QString, edit);
    _station();
    _startPlan(false);
    if (online) {
        QVERIFY(_connect());
        QTRY_VERIFY_WITH_TIMEOUT(_st->vehicle->initialPlanRequestComplete(), kTransferTimeout);
        _waitIdle(*_plan);
        QVERIFY(!_plan->offline());
    }
    MissionController* mission = _plan->missionController();
    GeoFenceController* fence = _plan->geoFenceController();
    RallyPointController* rally = _plan->rallyPointController();
    const QGeoCoordinate first(47.3980, 8.5460);
    // Two waypoints, a survey of a square, a fence polygon and circle, a rally point.
    QVERIFY(mission->insertSimpleMissionItem(first, -1));
    QVERIFY(mission->insertSimpleMissionItem(first.atDistanceAndAzimuth(80, 0), -1));
    auto* traced = qobject_cast<SurveyComplexItem*>(
        mission->insertComplexMissionItem(MissionController::surveyComplexItemName(), first.atDistanceAndAzimuth(300, 45), -1));
    QVERIFY(traced);
    const QGeoCoordinate corner = first.atDistanceAndAzimuth(250, 45);
    traced->surveyAreaPolygon()->appendVertices({ QVariant::fromValue(corner), QVariant::fromValue(corner.atDistanceAndAzimuth(120, 0)),
                                                  QVariant::fromValue(corner.atDistanceAndAzimuth(170, 45)),
                                                  QVariant::fromValue(corner.atDistanceAndAzimuth(120, 90)) });
    QCOMPARE(traced->surveyAreaPolygon()->count(), 4);
    fence->addPolygon(first.atDistanceAndAzimuth(500, 315), first.atDistanceAndAzimuth(500, 135));
    fence->addCircle(first.atDistanceAndAzimuth(200, 315), first.atDistanceAndAzimuth(200, 135));
    rally->addPoint(first.atDistanceAndAzimuth(50, 180));
    const QString path = _dir->filePath(QStringLiteral("edits.plan"));
    QCOMPARE(_plan->saveToFile(path), path);
    auto open = [this, &path]() {
        QSignalSpy opened(_plan.get(), &PlanMasterController::fileOpened);
        _plan->openFile(path);
        QTRY_COMPARE_WITH_TIMEOUT(opened.count(), 1, kTransferTimeout);
        QCOMPARE(opened[0][0].toBool(), true);
    };
    open();
    QVERIFY(!_plan->unsavedWork());

    QmlObjectListModel* items = mission->visualItems();
    QCOMPARE(items->count(), 4);
    auto* waypoint = items->value<SimpleMissionItem*>(1);
    auto* survey = items->value<SurveyComplexItem*>(3);
    QVERIFY(waypoint && survey);
    if (edit == QLatin1String("add")) {
        QVERIFY(mission->insertSimpleMissionItem(first.atDistanceAndAzimuth(160, 0), -1));
    } else if (edit == QLatin1String("remove")) {
        mission->removeVisualItem(2);
    } else if (edit == QLatin1String("move")) {
        waypoint->setCoordinate(first.atDistanceAndAzimuth(25, 90));
    } else if (edit == QLatin1String("altitude")) {
        waypoint->altitude()->setRawValue(waypoint->altitude()->rawValue().toDouble() + 7);
    } else if (edit == QLatin1String("command")) {
        waypoint->setCommand(MAV_CMD_NAV_LOITER_UNLIM);
    } else if (edit == QLatin1String("fencePolygon")) {
        fence->addPolygon(first.atDistanceAndAzimuth(100, 315), first.atDistanceAndAzimuth(100, 135));
    } else if (edit == QLatin1String("fenceVertex")) {
        auto* polygon = fence->polygons()->value<OrvMapPolygon*>(0);
        QVERIFY(polygon);
        polygon->adjustVertex(0, polygon->vertexCoordinate(0).atDistanceAndAzimuth(20, 0));
    } else if (edit == QLatin1String("fenceCircle")) {
        // The exclusion circle made the inclusion (the polygon no longer one).
        fence->changeCircleInclusion(0, true);
    } else if (edit == QLatin1String("fenceExclusion")) {
        fence->changePolygonInclusion(0, false);
    } else if (edit == QLatin1String("breach")) {
        fence->setBreachReturnPoint(first.atDistanceAndAzimuth(30, 180));
    } else if (edit == QLatin1String("rallyAdd")) {
        rally->addPoint(first.atDistanceAndAzimuth(70, 200));
    } else if (edit == QLatin1String("rallyMove")) {
        auto* point = rally->points()->value<RallyPoint*>(0);
        QVERIFY(point);
        point->setCoordinate(point->coordinate().atDistanceAndAzimuth(15, 90));
    } else if (edit == QLatin1String("surveyAngle")) {
        survey->gridAngle()->setRawValue(survey->gridAngle()->rawValue().toDouble() + 20);
    } else if (edit == QLatin1String("surveyVertex")) {
        OrvMapPolygon* area = survey->surveyAreaPolygon();
        area->adjustVertex(1, area->vertexCoordinate(1).atDistanceAndAzimuth(30, 90));
    } else if (edit == QLatin1String("missionAltitude")) {
        // Mission Start's altitude given to the items.
        Fact* altitude = mission->settingsItem()->missionAltitude();
        altitude->setRawValue(altitude->rawValue().toDouble() + 12);
        mission->changeMissionAltitude();
    }
    QVERIFY(_plan->containsItems());
    QVERIFY(_plan->unsavedWork());

    open();
    QVERIFY(!_plan->unsavedWork());
    QCOMPARE(_plan->dirty(), online);
}

// Files of kinds the plan does not read are refused by their name, with the message a
// load of them gives, before anything else is done or asked; those it reads pass. The
// import offers each kind it reads.
void PlanMasterControllerTest::fileTypesRefusedBeforeAnything_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("refusal");

    QTest::newRow("plan") << "/data/site.plan" << "";
    QTest::newRow("mission") << "/data/site.mission" << "";
    QTest::newRow("waypoints") << "/data/site.waypoints" << "";
    QTest::newRow("txt") << "/data/site.txt" << "";
    QTest::newRow("gpx") << "/data/track.gpx" << "";
    QTest::newRow("kml") << "/data/field.kml" << "Unsupported file type (kml)";
    QTest::newRow("shapefile") << "/data/field.shp" << "Unsupported file type (shp)";
    QTest::newRow("upper-case suffix") << "/data/site.PLAN" << "Unsupported file type (PLAN)";
    QTest::newRow("no suffix") << "/data.d/site" << "Unsupported file type ()";
}

void PlanMasterControllerTest::fileTypesRefusedBeforeAnything()
{
    QFETCH(QString, name);
    QFETCH(QString, refusal);
    _station();
    _startPlan(false);
    _bed.settings->env.messages.clear();
    QCOMPARE(_plan->fileTypeSupported(name), refusal.isEmpty());
    QCOMPARE(_plan->fileUrlTypeSupported(QUrl::fromLocalFile(name)), refusal.isEmpty());
    QCOMPARE(_bed.settings->env.messages, refusal.isEmpty() ? QStringList() : QStringList({ refusal, refusal }));

    const QStringList filters = _plan->importNameFilters();
    QCOMPARE(filters.first(), QStringLiteral("Supported types (*.plan *.gpx *.waypoints *.txt *.mission)"));
    QVERIFY(filters.contains(QStringLiteral("GPX Files (*.gpx)")));
    QCOMPARE(filters.last(), QStringLiteral("All Files (*.*)"));
}

void PlanMasterControllerTest::controllerMeetingTheVehicleMidDownload_data()
{
    QTest::addColumn<bool>("flyView");
    QTest::addColumn<bool>("fenceIn");
    QTest::newRow("fly view, the mission in") << true << false;
    QTest::newRow("fly view, mission and fence in") << true << true;
    QTest::newRow("empty plan view, the mission in") << false << false;
}

// The controller is made while the vehicle's connect-time download runs, after some of
// its parts came in (the next part's request goes unanswered once, so it waits for the
// retry): the parts already in are shown all the same.
void PlanMasterControllerTest::controllerMeetingTheVehicleMidDownload()
{
    QFETCH(bool, flyView);
    QFETCH(bool, fenceIn);
    _station();
    _peerPlan();
    QObject::connect(&_st->fixture.manager, &MultiVehicleManager::vehicleAdded, this, [this, flyView, fenceIn](Vehicle* vehicle) {
        const auto holdTheNextPart = [this, flyView]() {
            if (_plan) {
                return;
            }
            _st->peer.faults().ignoreRequestLists = 1;
            QTimer::singleShot(0, this, [this, flyView]() { _startPlan(flyView); });
        };
        if (fenceIn) {
            QObject::connect(vehicle->geoFenceManager(), &GeoFenceManager::loadComplete, this, holdTheNextPart);
        } else {
            QObject::connect(vehicle->missionManager(), &MissionManager::newMissionItemsAvailable, this, holdTheNextPart);
        }
    });
    QVERIFY(_st->start());
    QVERIFY(_plan);
    QVERIFY(_st->peer.requestListCount(fenceIn ? MAV_MISSION_TYPE_RALLY : MAV_MISSION_TYPE_FENCE) >= 2);
    QTRY_COMPARE_WITH_TIMEOUT(_plan->managerVehicle(), _st->vehicle, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(_plan->missionController()->visualItems()->count(), 4, kTransferTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(_plan->geoFenceController()->circles()->count(), 1, kTransferTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(_plan->rallyPointController()->points()->count(), 2, kTransferTimeout);
    _waitIdle(*_plan);
    QVERIFY(!_plan->dirty());
    QCOMPARE(_plan->missionController()->visualItems()->count(), 4);
}

void PlanMasterControllerTest::vehicleGoesAway_data()
{
    QTest::addColumn<bool>("flyView");
    QTest::newRow("fly view clears") << true;
    QTest::newRow("plan view keeps") << false;
}

void PlanMasterControllerTest::vehicleGoesAway()
{
    QFETCH(bool, flyView);
    _station();
    _peerPlan();
    _startPlan(flyView);
    QVERIFY(_connect());
    QTRY_COMPARE_WITH_TIMEOUT(_plan->missionController()->visualItems()->count(), 4, kTransferTimeout);
    _waitIdle(*_plan);
    _plan->rallyPointController()->addPoint(QGeoCoordinate(47.3950, 8.5430));
    QVERIFY(_plan->dirty());

    QSignalSpy offlineChanged(_plan.get(), &PlanMasterController::offlineChanged);
    _st->fixture.manager.setActiveVehicle(nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(_plan->offline(), 10000);
    QCOMPARE(_plan->managerVehicle(), _st->fixture.manager.offlineEditingVehicle());
    QCOMPARE(offlineChanged.count(), 1);
    if (flyView) {
        QVERIFY(!_plan->containsItems());
        QCOMPARE(_plan->missionController()->visualItems()->count(), 1);
        QVERIFY(!_plan->dirty());
    } else {
        QCOMPARE(_plan->missionController()->visualItems()->count(), 4);
        QCOMPARE(_plan->rallyPointController()->points()->count(), 3);
        QVERIFY(_plan->dirty());
    }
}

// A plan made offline for another autopilot is kept when a PX4 vehicle connects (and is
// then refused as made for another vehicle). Once the vehicle's own plan replaces it, by
// a download, the plan is the vehicle's: edited for PX4 and a quadrotor, its commands
// those PX4 takes, accepted for upload, its new waypoints not measured against the
// replaced plan's last item, and its planned home at the vehicle.
void PlanMasterControllerTest::vehiclePlanTakenOverIsEditedForTheVehicle_data()
{
    QTest::addColumn<bool>("vehicleHasMission");
    QTest::addColumn<bool>("positionBeforeDownload");
    QTest::newRow("vehicle's mission, position known") << true << true;
    QTest::newRow("vehicle without mission, position known") << false << true;
    QTest::newRow("position after the first new item") << false << false;
}

void PlanMasterControllerTest::vehiclePlanTakenOverIsEditedForTheVehicle()
{
    QFETCH(bool, vehicleHasMission);
    QFETCH(bool, positionBeforeDownload);
    // Far from the offline plan (more than a waypoint's greatest distance from its last
    // item).
    const QGeoCoordinate vehicleAt(47.9500, 8.5455, 488.0);

    Fact* firmwareSetting = _bed.settings->manager->appSettings()->offlineEditingFirmwareType();
    const QVariant firmwareBefore = firmwareSetting->rawValue();
    // Planned offline for a generic autopilot.
    firmwareSetting->setRawValue(AppSettings::offlineEditingFirmwareTypeFromFirmwareType(MAV_AUTOPILOT_GENERIC));
    _station(kAllPlanTypes, true);
    if (vehicleHasMission) {
        _peerPlan();
    }
    _startPlan(false);
    Vehicle* controller = _plan->controllerVehicle();
    QCOMPARE(int(controller->firmwareType()), int(MAV_AUTOPILOT_GENERIC));
    _fill(*_plan);

    QVERIFY(_connect());
    _waitIdle(*_plan);
    // Kept, and still made for the other autopilot.
    QCOMPARE(int(controller->firmwareType()), int(MAV_AUTOPILOT_GENERIC));
    QCOMPARE(_plan->missionController()->sendToVehiclePreCheck(), MissionController::SendToVehiclePreCheckStateFirwmareVehicleMismatch);
    if (positionBeforeDownload) {
        _sendPositionAndHome(vehicleAt);
        QTRY_VERIFY_WITH_TIMEOUT(_st->vehicle->coordinate().isValid() && _st->vehicle->homePosition().isValid(), 10000);
    }

    _plan->loadFromVehicle();
    _waitIdle(*_plan);
    MissionController* mission = _plan->missionController();
    QCOMPARE(mission->visualItems()->count(), vehicleHasMission ? 4 : 1);
    QCOMPARE(controller->firmwareType(), _st->vehicle->firmwareType());
    QCOMPARE(controller->vehicleType(), _st->vehicle->vehicleType());
    if (vehicleHasMission) {
        // PX4 keeps no home as item 0: the first waypoint is a waypoint.
        QVERIFY(mission->visualItems()->value<VisualMissionItem*>(1)->coordinate().distanceTo(QGeoCoordinate(47.3980, 8.5460)) < 0.5);
    }

    // New items are PX4's; the plan goes to the vehicle.
    const QGeoCoordinate first = vehicleAt.atDistanceAndAzimuth(150, 90);
    // Measured from nothing of the replaced plan.
    QVERIFY(mission->isWaypointValid(first));
    mission->insertSimpleMissionItem(first, -1);
    auto* roi = qobject_cast<SimpleMissionItem*>(mission->insertROIMissionItem(vehicleAt.atDistanceAndAzimuth(200, 45), -1));
    QVERIFY(roi);
    QCOMPARE(roi->command(), int(MAV_CMD_DO_SET_ROI_LOCATION));
    QCOMPARE(mission->sendToVehiclePreCheck(), MissionController::SendToVehiclePreCheckStateOk);

    // The planned home is where the vehicle is, not beside the first item.
    if (!positionBeforeDownload) {
        _sendPositionAndHome(vehicleAt);
    }
    QTRY_VERIFY2_WITH_TIMEOUT(mission->plannedHomePosition().distanceTo(vehicleAt) < 1.0,
                              qPrintable(mission->plannedHomePosition().toString()), 5000);
    QVERIFY(mission->plannedHomePosition().distanceTo(first.atDistanceAndAzimuth(30, 0)) > 100);
    firmwareSetting->setRawValue(firmwareBefore);
}

void PlanMasterControllerTest::sameVehicleChangesNothing()
{
    _station();
    QVERIFY(_st->start());
    PlanMasterController plan;
    plan.startStaticActiveVehicle(_st->vehicle);
    QCOMPARE(plan.managerVehicle(), _st->vehicle);
    QVERIFY(plan.flyView());
    _waitIdle(plan);

    QSignalSpy managerChanged(&plan, &PlanMasterController::managerVehicleChanged);
    QSignalSpy offlineChanged(&plan, &PlanMasterController::offlineChanged);
    QSignalSpy dirtyChanged(&plan, &DirtyState::dirtyChanged);
    QSignalSpy itemsChanged(&plan, &PlanMasterController::containsItemsChanged);
    QVERIFY(QMetaObject::invokeMethod(&plan, "_activeVehicleChanged", Q_ARG(Vehicle*, _st->vehicle)));
    QCOMPARE(managerChanged.count() + offlineChanged.count() + dirtyChanged.count() + itemsChanged.count(), 0);
    // A static controller does not follow the active vehicle.
    _st->fixture.manager.setActiveVehicle(nullptr);
    QTRY_COMPARE_WITH_TIMEOUT(_st->fixture.manager.activeVehicle(), nullptr, 5000);
    QCOMPARE(plan.managerVehicle(), _st->vehicle);
    QCOMPARE(managerChanged.count(), 0);
}

void PlanMasterControllerTest::uploadChain()
{
    _station();
    _startPlan(false);
    _fill(*_plan);
    QVERIFY(_connect());
    _waitIdle(*_plan);
    QVERIFY(_plan->dirty());

    QSignalSpy uploaded(&_st->peer, &FakeMissionPeer::uploadComplete);
    QSignalSpy syncChanged(_plan.get(), &PlanMasterController::syncInProgressChanged);
    _plan->sendToVehicle();
    QTRY_COMPARE_WITH_TIMEOUT(uploaded.count(), 3, kTransferTimeout);
    // One phase after the other: geofence, mission, rally points.
    QCOMPARE(uploaded[0][0].toInt(), int(MAV_MISSION_TYPE_FENCE));
    QCOMPARE(uploaded[1][0].toInt(), int(MAV_MISSION_TYPE_MISSION));
    QCOMPARE(uploaded[2][0].toInt(), int(MAV_MISSION_TYPE_RALLY));
    _waitIdle(*_plan);
    QVERIFY(syncChanged.count() > 0);
    QCOMPARE(_st->peer.items(MAV_MISSION_TYPE_FENCE).count(), 1);
    QCOMPARE(_st->peer.items(MAV_MISSION_TYPE_RALLY).count(), 1);
    // The two waypoints (the planned home is not sent to a PX4 vehicle).
    QVERIFY2(waypointCount(_st->peer.items(MAV_MISSION_TYPE_MISSION)) == 2, qPrintable(describe(_st->peer.items(MAV_MISSION_TYPE_MISSION))));
    QTRY_VERIFY_WITH_TIMEOUT(!_plan->dirty(), 5000);
    QCOMPARE(_bed.settings->env.messages, QStringList());
}

void PlanMasterControllerTest::refusedPhase_data()
{
    QTest::addColumn<int>("deniedType");
    QTest::addColumn<QString>("phase");
    QTest::newRow("geofence") << int(MAV_MISSION_TYPE_FENCE) << "geofence";
    QTest::newRow("mission") << int(MAV_MISSION_TYPE_MISSION) << "mission";
    QTest::newRow("rally points") << int(MAV_MISSION_TYPE_RALLY) << "rally points";
}

void PlanMasterControllerTest::refusedPhase()
{
    QFETCH(int, deniedType);
    QFETCH(QString, phase);

    QVERIFY(_filledPlanOnVehicle(deniedType));

    QSignalSpy uploaded(&_st->peer, &FakeMissionPeer::uploadComplete);
    _plan->sendToVehicle();
    // The phases after a refused one still run.
    QTRY_COMPARE_WITH_TIMEOUT(uploaded.count(), 2, kTransferTimeout);
    for (const QList<QVariant>& upload : qAsConst(uploaded)) {
        QVERIFY(upload.first().toInt() != deniedType);
    }
    QVERIFY(_st->peer.items(static_cast<MAV_MISSION_TYPE>(deniedType)).isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(_bed.settings->env.messages.count(), 1, kTransferTimeout);
    _waitIdle(*_plan);

    // The plan is not on the vehicle: it stays dirty, and the user is told which part failed.
    QVERIFY(_plan->dirty());
    QCOMPARE(_bed.settings->env.messages.first(),
             QStringLiteral("The plan was not completely sent to the vehicle: the %1 upload failed.").arg(phase));
    QCOMPARE(_plan->geoFenceController()->dirty(), deniedType == MAV_MISSION_TYPE_FENCE);
    QCOMPARE(_plan->missionController()->dirty(), deniedType == MAV_MISSION_TYPE_MISSION);
    QCOMPARE(_plan->rallyPointController()->dirty(), deniedType == MAV_MISSION_TYPE_RALLY);

    // Sent again once the vehicle takes it: clean.
    _st->peer.faults().deniedUploadType = -1;
    _plan->sendToVehicle();
    QTRY_COMPARE_WITH_TIMEOUT(uploaded.count(), 5, kTransferTimeout);
    _waitIdle(*_plan);
    QTRY_VERIFY_WITH_TIMEOUT(!_plan->dirty(), 5000);
    QCOMPARE(_bed.settings->env.messages.count(), 1);
}

void PlanMasterControllerTest::missionRefusalStandsWhenAnotherPartFails_data()
{
    QTest::addColumn<int>("deniedType");
    // The vehicle's words come once the whole plan's upload is over, not as the mission's
    // ends (PX4 checks its mission once its position has settled).
    QTest::addColumn<bool>("afterTheUpload");
    QTest::newRow("rally points denied, refused as the mission went") << int(MAV_MISSION_TYPE_RALLY) << false;
    QTest::newRow("rally points denied, refused after the upload") << int(MAV_MISSION_TYPE_RALLY) << true;
    QTest::newRow("geofence denied, refused as the mission went") << int(MAV_MISSION_TYPE_FENCE) << false;
    QTest::newRow("geofence denied, refused after the upload") << int(MAV_MISSION_TYPE_FENCE) << true;
}

// The whole plan sent: the vehicle takes its mission and refuses it in its own words, and
// does not take the plan's fence or rally points. The plan shows the refusal: a part the
// vehicle did not take changes neither the mission it holds nor what it said of it.
void PlanMasterControllerTest::missionRefusalStandsWhenAnotherPartFails()
{
    QFETCH(int, deniedType);
    QFETCH(bool, afterTheUpload);

    QVERIFY(_filledPlanOnVehicle(deniedType));
    const QString refusal = QStringLiteral("Geofence violation for waypoint 1");
    const auto refuse = [this, &refusal]() {
        mavlink_message_t message;
        char text[MAVLINK_MSG_STATUSTEXT_FIELD_TEXT_LEN] = {};
        qstrncpy(text, refusal.toLatin1().constData(), sizeof(text));
        mavlink_msg_statustext_pack_chan(_st->fake.systemId(), MAV_COMP_ID_AUTOPILOT1, MAVLINK_COMM_0, &message,
                                         MAV_SEVERITY_CRITICAL, text, 0, 0);
        _st->fake.finalize(message);
        _st->fake.sendMessage(message);
    };
    QObject context;
    connect(&_st->peer, &FakeMissionPeer::uploadComplete, &context, [&](int type) {
        if (!afterTheUpload && type == MAV_MISSION_TYPE_MISSION) {
            refuse();
        }
    });

    _plan->sendToVehicle();
    // The failed part is told once the upload is over.
    QTRY_COMPARE_WITH_TIMEOUT(_bed.settings->env.messages.count(), 1, kTransferTimeout);
    _waitIdle(*_plan);
    if (afterTheUpload) {
        refuse();
    }
    MissionController* mission = _plan->missionController();
    QTRY_COMPARE_WITH_TIMEOUT(mission->vehicleRefusal(), refusal, kTransferTimeout);
    QVERIFY(!mission->vehicleVerdict()->awaiting());
    // The mission went; the part that did not is still to send.
    QVERIFY(!mission->dirty());
    QVERIFY(_plan->dirty());
    QCOMPARE(_plan->geoFenceController()->dirty(), deniedType == MAV_MISSION_TYPE_FENCE);
    QCOMPARE(_plan->rallyPointController()->dirty(), deniedType == MAV_MISSION_TYPE_RALLY);
}

// A mission this station will not send (a command the vehicle does not fly) starts no
// upload: its phase ends as failed and the rally points still go.
void PlanMasterControllerTest::missionRefusedHereEndsItsPhase()
{
    _station();
    _startPlan(false);
    _fill(*_plan);
    _plan->missionController()->insertLoiterIndefiniteItem(-1);
    QVERIFY(_connect());
    _waitIdle(*_plan);

    QSignalSpy uploaded(&_st->peer, &FakeMissionPeer::uploadComplete);
    QTest::ignoreMessage(QtWarningMsg, "MissionControllerLog::sendToVehicle mission contains invalid items");
    _plan->sendToVehicle();
    QTRY_COMPARE_WITH_TIMEOUT(uploaded.count(), 2, kTransferTimeout);
    QCOMPARE(uploaded[0].first().toInt(), int(MAV_MISSION_TYPE_FENCE));
    QCOMPARE(uploaded[1].first().toInt(), int(MAV_MISSION_TYPE_RALLY));
    QTRY_VERIFY_WITH_TIMEOUT(_bed.settings->env.messages.contains(
                                 QStringLiteral("The plan was not completely sent to the vehicle: the mission upload failed.")),
                             kTransferTimeout);
    _waitIdle(*_plan);
    QVERIFY(_plan->missionController()->dirty());
    QVERIFY(!_plan->geoFenceController()->dirty());
    QVERIFY(!_plan->rallyPointController()->dirty());
}

void PlanMasterControllerTest::secondTransferRefused()
{
    _station();
    _startPlan(false);
    _fill(*_plan);
    QVERIFY(_connect());
    _waitIdle(*_plan);

    QSignalSpy uploaded(&_st->peer, &FakeMissionPeer::uploadComplete);
    const int fenceLists = _st->peer.requestListCount(MAV_MISSION_TYPE_FENCE);
    _plan->sendToVehicle();
    QVERIFY(_plan->syncInProgress());
    QTest::ignoreMessage(QtWarningMsg, "sendToVehicle called while syncInProgress");
    _plan->sendToVehicle();
    QTest::ignoreMessage(QtWarningMsg, "loadFromVehicle called while syncInProgress");
    _plan->loadFromVehicle();
    QTRY_COMPARE_WITH_TIMEOUT(uploaded.count(), 3, kTransferTimeout);
    _waitIdle(*_plan);
    // Each part went up once, and nothing was downloaded.
    QCOMPARE(uploaded.count(), 3);
    QCOMPARE(_st->peer.requestListCount(MAV_MISSION_TYPE_FENCE), fenceLists);
}

void PlanMasterControllerTest::offlineTransfersRefused()
{
    _station();
    _startPlan(false);
    _fill(*_plan);
    QVERIFY(_plan->offline());
    QTest::ignoreMessage(QtWarningMsg, "sendToVehicle called while offline");
    _plan->sendToVehicle();
    QTest::ignoreMessage(QtWarningMsg, "loadFromVehicle called while offline");
    _plan->loadFromVehicle();
    QTest::ignoreMessage(QtWarningMsg, "PlanMasterController::removeAllFromVehicle called while offline");
    _plan->removeAllFromVehicle();
    QVERIFY(!_plan->syncInProgress());
    QVERIFY(_plan->dirty());
    QVERIFY(_plan->containsItems());
}

void PlanMasterControllerTest::downloadChain_data()
{
    QTest::addColumn<bool>("rallySupported");
    QTest::newRow("all three parts") << true;
    QTest::newRow("no rally points on the vehicle") << false;
}

void PlanMasterControllerTest::downloadChain()
{
    QFETCH(bool, rallySupported);
    _station(rallySupported ? kAllPlanTypes : kNoRally);
    _startPlan(false);
    _fill(*_plan);
    QVERIFY(_connect());
    _waitIdle(*_plan);
    // The plan with items was kept; the vehicle's is fetched on request.
    _peerPlan();

    const int missionLists = _st->peer.requestListCount(MAV_MISSION_TYPE_MISSION);
    const int fenceLists = _st->peer.requestListCount(MAV_MISSION_TYPE_FENCE);
    const int rallyLists = _st->peer.requestListCount(MAV_MISSION_TYPE_RALLY);
    _plan->loadFromVehicle();
    QTRY_COMPARE_WITH_TIMEOUT(_plan->missionController()->visualItems()->count(), 4, kTransferTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(_plan->geoFenceController()->circles()->count(), 1, kTransferTimeout);
    _waitIdle(*_plan);
    QCOMPARE(_st->peer.requestListCount(MAV_MISSION_TYPE_FENCE), fenceLists + 1);
    QCOMPARE(_st->peer.requestListCount(MAV_MISSION_TYPE_MISSION), missionLists + 1);
    if (rallySupported) {
        QTRY_COMPARE_WITH_TIMEOUT(_plan->rallyPointController()->points()->count(), 2, kTransferTimeout);
        QCOMPARE(_st->peer.requestListCount(MAV_MISSION_TYPE_RALLY), rallyLists + 1);
        QVERIFY(!_plan->dirty());
    } else {
        // The plan's rally points cannot be on the vehicle: gone, and the plan differs from it.
        QCOMPARE(_plan->rallyPointController()->points()->count(), 0);
        QCOMPARE(_st->peer.requestListCount(MAV_MISSION_TYPE_RALLY), rallyLists);
        QVERIFY(_plan->dirty());
    }
}

void PlanMasterControllerTest::flyViewDownloadStopsAfterFence()
{
    _station();
    _startPlan(true);
    QVERIFY(_connect());
    _waitIdle(*_plan);

    QSignalSpy fenceLoaded(_st->fence(), &GeoFenceManager::loadComplete);
    const int missionLists = _st->peer.requestListCount(MAV_MISSION_TYPE_MISSION);
    const int fenceLists = _st->peer.requestListCount(MAV_MISSION_TYPE_FENCE);
    _plan->loadFromVehicle();
    QTRY_COMPARE_WITH_TIMEOUT(fenceLoaded.count(), 1, kTransferTimeout);
    _waitIdle(*_plan);
    // The fence was asked for (more than once when a slow answer made the station ask again),
    // the mission not.
    QVERIFY(_st->peer.requestListCount(MAV_MISSION_TYPE_FENCE) > fenceLists);
    QCOMPARE(_st->peer.requestListCount(MAV_MISSION_TYPE_MISSION), missionLists);
}

// A fly view's controller exists before any vehicle and meets the vehicle at its first
// heartbeat, long before the connect sequence asks for its plan. The plan comes from the
// sequence's own downloads, each asked for once, and the sequence goes on to its end.
void PlanMasterControllerTest::flyViewWaitsForTheConnectSequencesPlan()
{
    _station();
    _peerPlan();
    _startPlan(true);
    QVERIFY(_connect());
    QVERIFY(_st->vehicle->initialConnectStateMachine());
    QTRY_VERIFY_WITH_TIMEOUT(!_st->vehicle->initialConnectStateMachine()->active(), 10000);
    _waitIdle(*_plan);
    QTRY_COMPARE_WITH_TIMEOUT(_plan->missionController()->missionItemCount(), 3, kTransferTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(_plan->geoFenceController()->circles()->count(), 1, kTransferTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(_plan->rallyPointController()->points()->count(), 2, kTransferTimeout);
    for (MAV_MISSION_TYPE type : { MAV_MISSION_TYPE_MISSION, MAV_MISSION_TYPE_FENCE, MAV_MISSION_TYPE_RALLY }) {
        QVERIFY2(_st->peer.requestListCount(type) == 1, qPrintable(QStringLiteral("type %1 asked %2 times").arg(type).arg(_st->peer.requestListCount(type))));
    }
}

void PlanMasterControllerTest::sendPlanFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<uint64_t>("capabilities");
    QTest::newRow("plan file") << "good.plan" << true << kAllPlanTypes;
    QTest::newRow("plan file, vehicle without rally points") << "good.plan" << true << kNoRally;
    QTest::newRow("file that does not load") << "broken.plan" << false << kAllPlanTypes;
    QTest::newRow("missing file") << "missing.plan" << false << kAllPlanTypes;
}

void PlanMasterControllerTest::sendPlanFile()
{
    QFETCH(QString, file);
    QFETCH(bool, sent);
    QFETCH(uint64_t, capabilities);

    _station(capabilities);
    _peerPlan();
    {
        // The file, from an offline plan of its own.
        PlanMasterController source(_st->fixture.manager.offlineEditingVehicle());
        source.setFlyView(false);
        source.start();
        _fill(source);
        QVERIFY(!source.saveToFile(_dir->filePath(QStringLiteral("good.plan"))).isEmpty());
        QFile broken(_dir->filePath(QStringLiteral("broken.plan")));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write(readFile(_dir->filePath(QStringLiteral("good.plan"))).replace("\"version\": 1", "\"version\": 2"));
    }
    QVERIFY(_st->start());
    const int missionBefore = _st->peer.items(MAV_MISSION_TYPE_MISSION).count();
    QSignalSpy uploaded(&_st->peer, &FakeMissionPeer::uploadComplete);

    QPointer<PlanMasterController> controller = PlanMasterController::sendPlanToVehicle(_st->vehicle, _dir->filePath(file));
    QVERIFY(controller);
    // It goes by itself when it is done, or at once when there is nothing to send.
    QTRY_VERIFY_WITH_TIMEOUT(!controller, kTransferTimeout);
    if (sent) {
        QCOMPARE(uploaded.count(), capabilities == kAllPlanTypes ? 3 : 2);
        QVERIFY2(waypointCount(_st->peer.items(MAV_MISSION_TYPE_MISSION)) == 2, qPrintable(describe(_st->peer.items(MAV_MISSION_TYPE_MISSION))));
        QCOMPARE(_st->peer.items(MAV_MISSION_TYPE_FENCE).count(), 1);
        if (capabilities == kAllPlanTypes) {
            QCOMPARE(_st->peer.items(MAV_MISSION_TYPE_RALLY).count(), 1);
        }
        QCOMPARE(_bed.settings->env.messages, QStringList());
    } else {
        // Nothing reaches the vehicle: its plan is whole.
        QCOMPARE(uploaded.count(), 0);
        QCOMPARE(_st->peer.items(MAV_MISSION_TYPE_MISSION).count(), missionBefore);
        QCOMPARE(_st->peer.items(MAV_MISSION_TYPE_RALLY).count(), 2);
        QCOMPARE(_bed.settings->env.messages.count(), 1);
        QVERIFY2(_bed.settings->env.messages.first().startsWith(QStringLiteral("Error loading Plan file (%1). ").arg(_dir->filePath(file))),
                 qPrintable(_bed.settings->env.messages.first()));
    }
}

void PlanMasterControllerTest::vehicleSendsPlanFile()
{
    _station();
    {
        PlanMasterController source(_st->fixture.manager.offlineEditingVehicle());
        source.setFlyView(false);
        source.start();
        _fill(source);
        QVERIFY(!source.saveToFile(_dir->filePath(QStringLiteral("sent.plan"))).isEmpty());
    }
    QVERIFY(_st->start());
    QSignalSpy uploaded(&_st->peer, &FakeMissionPeer::uploadComplete);
    // As QML calls it on the vehicle.
    QVERIFY(QMetaObject::invokeMethod(_st->vehicle, "sendPlan", Q_ARG(QString, _dir->filePath(QStringLiteral("sent.plan")))));
    QTRY_COMPARE_WITH_TIMEOUT(uploaded.count(), 3, kTransferTimeout);
    QCOMPARE(uploaded[0][0].toInt(), int(MAV_MISSION_TYPE_FENCE));
    QCOMPARE(uploaded[1][0].toInt(), int(MAV_MISSION_TYPE_MISSION));
    QCOMPARE(uploaded[2][0].toInt(), int(MAV_MISSION_TYPE_RALLY));
    QCOMPARE(waypointCount(_st->peer.items(MAV_MISSION_TYPE_MISSION)), 2);
    QCOMPARE(_st->peer.items(MAV_MISSION_TYPE_RALLY).count(), 1);
}

// The vehicle goes while the plan file it was asked to send is still on its way: the send
// goes with it, and none of its timers touches the vehicle afterwards.
void PlanMasterControllerTest::vehicleGoesWhileSendingPlanFile()
{
    _station();
    {
        PlanMasterController source(_st->fixture.manager.offlineEditingVehicle());
        source.setFlyView(false);
        source.start();
        _fill(source);
        QVERIFY(!source.saveToFile(_dir->filePath(QStringLiteral("sent.plan"))).isEmpty());
    }
    QVERIFY(_st->start());
    QPointer<PlanMasterController> sender =
        PlanMasterController::sendPlanToVehicle(_st->vehicle, _dir->filePath(QStringLiteral("sent.plan")));
    QVERIFY(sender);
    QVERIFY(sender->syncInProgress());
    _st.reset();
    QVERIFY(sender.isNull());
    // Long enough for the path and prediction timers of a send left behind to fire.
    QTest::qWait(1500);
}

void PlanMasterControllerTest::uploadCutByTheVehiclesRemoval_data()
{
    QTest::addColumn<int>("cutType");           // the part whose upload the vehicle's silence cuts
    QTest::addColumn<QString>("notSent");
    QTest::newRow("geofence") << int(MAV_MISSION_TYPE_FENCE) << "geofence, mission, rally points";
    QTest::newRow("mission") << int(MAV_MISSION_TYPE_MISSION) << "mission, rally points";
    QTest::newRow("rally points") << int(MAV_MISSION_TYPE_RALLY) << "rally points";
}

// The disarmed vehicle falls silent while the plan goes up and is removed with its link's
// silence: the upload ends there, told, and the plan stays in the editor as the operator's
// work, also once the vehicle is back with what it held before (and can take the plan).
void PlanMasterControllerTest::uploadCutByTheVehiclesRemoval()
{
    QFETCH(int, cutType);
    QFETCH(QString, notSent);

    _station();
    _startPlan(false);
    _fill(*_plan);
    QVERIFY(_connect());
    _waitIdle(*_plan);
    _planStep(QStringLiteral("edit"), QString());
    _planStep(QStringLiteral("edit"), QString());
    QmlObjectListModel* items = _plan->missionController()->visualItems();
    QCOMPARE(items->count(), 5);
    QList<QGeoCoordinate> planned;
    for (int i = 1; i < items->count(); i++) {
        planned << items->value<VisualMissionItem*>(i)->coordinate();
    }

    // Silent from the moment the cut part's count arrives: nothing of the vehicle's answers it.
    FakeVehicle& fake = _st->fake;
    const QMetaObject::Connection silence = connect(&fake, &FakeVehicle::messageReceived, this, [&fake, cutType](int, mavlink_message_t message) {
        if (message.msgid == MAVLINK_MSG_ID_MISSION_COUNT && mavlink_msg_mission_count_get_mission_type(&message) == cutType) {
            fake.setMuted(true);
        }
    });
    QPointer<Vehicle> gone = _st->vehicle;
    _bed.settings->env.messages.clear();
    _st->fixture.host.appMessages.clear();
    _plan->sendToVehicle();
    QTRY_VERIFY_WITH_TIMEOUT(gone.isNull(), kTransferTimeout);
    QVERIFY(_plan->offline());

    // Told once: the parts that did not go up (the cut transfer says nothing of its own).
    QTRY_COMPARE_WITH_TIMEOUT(_bed.settings->env.messages.count(), 1, 5000);
    QCOMPARE(_bed.settings->env.messages.first(),
             QStringLiteral("The plan was not completely sent to the vehicle: the vehicle was removed during the upload "
                            "(%1 not sent). The plan stays in the editor.").arg(notSent));
    QCOMPARE(_st->fixture.host.appMessages, QStringList());
    QCOMPARE(items->count(), 5);
    QCOMPARE(_plan->geoFenceController()->circles()->count(), 1);
    QCOMPARE(_plan->rallyPointController()->points()->count(), 1);
    QVERIFY(_plan->unsavedWork());

    // The vehicle back, holding none of the plan's mission (unless only the rally points
    // were cut): the plan stays the operator's.
    QCOMPARE(_st->peer.items(MAV_MISSION_TYPE_MISSION).isEmpty(), cutType != MAV_MISSION_TYPE_RALLY);
    // Its link went with it: the operator opens it again.
    Vehicle* back = nullptr;
    _vehicleBack(silence, back);
    QVERIFY(back);
    items = _plan->missionController()->visualItems();
    QCOMPARE(items->count(), 5);
    for (int i = 1; i < items->count(); i++) {
        QCOMPARE(items->value<VisualMissionItem*>(i)->coordinate(), planned[i - 1]);
    }
    QVERIFY(_plan->unsavedWork());

    // And it goes up whole now.
    QSignalSpy uploaded(&_st->peer, &FakeMissionPeer::uploadComplete);
    _plan->sendToVehicle();
    QTRY_COMPARE_WITH_TIMEOUT(uploaded.count(), 3, kTransferTimeout);
    _waitIdle(*_plan);
    QCOMPARE(waypointCount(_st->peer.items(MAV_MISSION_TYPE_MISSION)), 4);
}

void PlanMasterControllerTest::uploadWhoseTargetChanges_data()
{
    QTest::addColumn<int>("cutType");           // the part under way when the vehicle is heard again
    QTest::addColumn<bool>("standInRequests");  // the stand-in asks for every item of it, and never acknowledges
    QTest::newRow("geofence, all requested by the stand-in, no final ack") << int(MAV_MISSION_TYPE_FENCE) << true;
    QTest::newRow("geofence, the stand-in silent") << int(MAV_MISSION_TYPE_FENCE) << false;
    QTest::newRow("mission, the geofence with the stand-in") << int(MAV_MISSION_TYPE_MISSION) << false;
    QTest::newRow("mission, all requested by the stand-in") << int(MAV_MISSION_TYPE_MISSION) << true;
    QTest::newRow("rally points, geofence and mission with the stand-in") << int(MAV_MISSION_TYPE_RALLY) << false;
}

// Another aircraft (or the vehicle's way through a relay) with the vehicle's id: a quad
// of the same autopilot with a mission peer of its own.
struct PlanMasterControllerTest::StandIn {
    StandIn()
        : fake(1, 1)
        , peer(&fake)
    {
        fake.setVehicleType(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4);
        fake.setTelemetryPosition(same_id_test::latNorth(0.15), same_id_test::kLonE7);
    }
    ~StandIn()
    {
        fake.stopTelemetry();
        fake.stopHeartbeats();
    }
    FakeVehicle     fake;
    FakeMissionPeer peer;
    quint16         port = 0;
};

void PlanMasterControllerTest::_stationHearingOthers(quint16& stationPort)
{
    _st = std::make_unique<PlanStation>(kAllPlanTypes, MAV_AUTOPILOT_PX4, 1, 1000);
    _st->fixture.manager.setToolbox(nullptr);
    _st->fake.setTelemetryPosition(same_id_test::kLatE7, same_id_test::kLonE7);
    _startPlan(false);
    _fill(*_plan);
    stationPort = same_id_test::freePort();
    QVERIFY(stationPort);
    QVERIFY(_st->start(stationPort));
    _st->fake.startTelemetry(20);
    QTRY_VERIFY_WITH_TIMEOUT(_plan->managerVehicle() == _st->vehicle, 10000);
    _waitIdle(*_plan);
    QTRY_VERIFY_WITH_TIMEOUT(_st->vehicle->coordinate().isValid(), 5000);
    QVERIFY(UDPLink::sourcePort(_st->vehicle->autopilotSource(_st->link)) != 0);
}

void PlanMasterControllerTest::_standInFollowed(StandIn& standIn, quint16 stationPort)
{
    Vehicle* vehicle = _st->vehicle;
    _st->fake.setMuted(true);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->connectionLost(), 5000);
    const int transport = standIn.fake.addUdpTransport(stationPort);
    QVERIFY(transport >= 0);
    standIn.port = standIn.fake.udpLocalPort(transport);
    standIn.fake.startHeartbeats(100);
    standIn.fake.startTelemetry(20);
    QTRY_COMPARE_WITH_TIMEOUT(UDPLink::sourcePort(vehicle->autopilotSource(_st->link)), standIn.port, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!vehicle->connectionLost(), 5000);
    QVERIFY(vehicle == _st->fixture.manager.getVehicleById(1));
}

// The vehicle's own sender is quiet and a stand-in nearby with its id is followed; the
// operator uploads the plan; the vehicle is heard again from its own sender while a part
// goes up. The whole plan goes to the vehicle, each part once it is heard again: what the
// stand-in took or left does not count, nor is the vehicle blamed for it; the plan is in
// step with the vehicle. The reference is what each fake's mission peer holds.
void PlanMasterControllerTest::uploadWhoseTargetChanges()
{
    QFETCH(int, cutType);
    QFETCH(bool, standInRequests);

    quint16 stationPort = 0;
    _stationHearingOthers(stationPort);
    if (QTest::currentTestFailed()) {
        return;
    }
    Vehicle* vehicle = _st->vehicle;
    LinkInterface* link = _st->link;
    FakeVehicle& own = _st->fake;
    const quint16 ownPort = UDPLink::sourcePort(vehicle->autopilotSource(link));

    // ---- the vehicle quiet, a stand-in 150 m north followed ----
    StandIn standIn;
    _standInFollowed(standIn, stationPort);
    if (QTest::currentTestFailed()) {
        return;
    }
    FakeMissionPeer& standInPeer = standIn.peer;
    // Asked for every item of the cut part, it acknowledges none (the other parts are
    // less than a thousand items).
    if (standInRequests) {
        standInPeer.faults().stopRequestingAfter = 1000;
    }

    // ---- the upload; the vehicle heard again while the cut part goes to the stand-in ----
    bool heardAgain = false;
    int announced = -1;
    connect(&standIn.fake, &FakeVehicle::messageReceived, this,
            [&](int, mavlink_message_t message) {
                if (heardAgain) {
                    return;
                }
                const bool count = message.msgid == MAVLINK_MSG_ID_MISSION_COUNT && mavlink_msg_mission_count_get_mission_type(&message) == cutType;
                if (count) {
                    announced = mavlink_msg_mission_count_get_count(&message);
                }
                const bool lastItem = message.msgid == MAVLINK_MSG_ID_MISSION_ITEM_INT
                                      && mavlink_msg_mission_item_int_get_mission_type(&message) == cutType
                                      && mavlink_msg_mission_item_int_get_seq(&message) == announced - 1;
                if ((standInRequests && lastItem) || (!standInRequests && count)) {
                    heardAgain = true;
                    // The stand-in stops answering: it has what it has.
                    standInPeer.faults().ignoreCounts = 1000;
                    standInPeer.faults().stopRequestingAfter = 0;
                    own.setMuted(false);
                }
            });
    _bed.settings->env.messages.clear();
    _st->fixture.host.appMessages.clear();
    QSignalSpy ownUploads(&_st->peer, &FakeMissionPeer::uploadComplete);
    _plan->sendToVehicle();
    QTRY_VERIFY_WITH_TIMEOUT(heardAgain, kTransferTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(UDPLink::sourcePort(vehicle->autopilotSource(link)), ownPort, 5000);
    // The transfer goes on with the vehicle (on a quick machine it may be through already).
    QTRY_VERIFY_WITH_TIMEOUT(_plan->syncInProgress() || ownUploads.count() >= 3, 5000);
    _waitIdle(*_plan);
    QVERIFY(!_plan->syncInProgress());
    // Settled: nothing more comes after the chain's end.
    QTest::qWait(200);
    QVERIFY(!_plan->syncInProgress());

    // ---- the vehicle holds the whole plan ----
    const QList<FakeMissionPeer::Item>& mission = _st->peer.items(MAV_MISSION_TYPE_MISSION);
    QVERIFY2(waypointCount(mission) == 2, qPrintable(describe(mission)));
    QVERIFY2(qAbs(mission[0].x - 47.3980) < 1e-6 && qAbs(mission[1].y - 8.5470) < 1e-6, qPrintable(describe(mission)));
    const QList<FakeMissionPeer::Item>& fence = _st->peer.items(MAV_MISSION_TYPE_FENCE);
    QVERIFY2(fence.count() == 1 && fence[0].command == MAV_CMD_NAV_FENCE_CIRCLE_INCLUSION, qPrintable(describe(fence)));
    const QList<FakeMissionPeer::Item>& rally = _st->peer.items(MAV_MISSION_TYPE_RALLY);
    QVERIFY2(rally.count() == 1 && rally[0].command == MAV_CMD_NAV_RALLY_POINT, qPrintable(describe(rally)));
    QVERIFY2(qAbs(rally[0].x - 47.3970) < 1e-6, qPrintable(describe(rally)));
    // Each part taken by the vehicle: once when the transfer starts again with it, and
    // perhaps once more, as what the station addressed to the vehicle while the stand-in
    // was followed reached its quiet sender too: at most twice.
    for (int type : { int(MAV_MISSION_TYPE_MISSION), int(MAV_MISSION_TYPE_FENCE), int(MAV_MISSION_TYPE_RALLY) }) {
        const auto taken = std::count_if(ownUploads.begin(), ownUploads.end(), [type](const QList<QVariant>& args) { return args[0].toInt() == type; });
        QVERIFY2(taken >= 1 && taken <= 2, qPrintable(QStringLiteral("type %1 taken %2 times").arg(type).arg(taken)));
    }
    // And the plan says so: in step with the vehicle, nothing said against it.
    QVERIFY(!_plan->dirty());
    QVERIFY2(_bed.settings->env.messages.isEmpty(), qPrintable(_bed.settings->env.messages.join(QLatin1Char('|'))));
    for (const QString& message : qAsConst(_st->fixture.host.appMessages)) {
        QVERIFY2(!message.contains(QStringLiteral("transfer failed")) && !message.contains(QStringLiteral("vehicle failed")), qPrintable(message));
    }
    // The change of sender itself is told, once.
    QCOMPARE(std::count_if(_st->fixture.host.appMessages.begin(), _st->fixture.host.appMessages.end(),
                           [](const QString& message) { return message.contains(QStringLiteral("is heard again")); }),
             1);
    own.stopTelemetry();
}

// The same with a download: the plan read from a stand-in while the vehicle's own sender
// was quiet is read again, whole, once the vehicle is heard again during it. The editor
// shows what the vehicle holds, the stand-in's fence not among it.
void PlanMasterControllerTest::downloadWhoseSourceChanges()
{
    quint16 stationPort = 0;
    _stationHearingOthers(stationPort);
    if (QTest::currentTestFailed()) {
        return;
    }
    Vehicle* vehicle = _st->vehicle;
    LinkInterface* link = _st->link;
    FakeVehicle& own = _st->fake;
    const quint16 ownPort = UDPLink::sourcePort(vehicle->autopilotSource(link));
    // The vehicle's plan: a polygon fence, three waypoints and two rally points.
    _peerPlan();
    _st->peer.setItems(MAV_MISSION_TYPE_FENCE, { peerItem(MAV_CMD_NAV_FENCE_POLYGON_VERTEX_INCLUSION, MAV_FRAME_GLOBAL, 47.39, 8.54, 0, 3),
                                                peerItem(MAV_CMD_NAV_FENCE_POLYGON_VERTEX_INCLUSION, MAV_FRAME_GLOBAL, 47.41, 8.54, 0, 3),
                                                peerItem(MAV_CMD_NAV_FENCE_POLYGON_VERTEX_INCLUSION, MAV_FRAME_GLOBAL, 47.41, 8.56, 0, 3) });

    StandIn standIn;
    // The stand-in's plan: a fence circle, one waypoint, no rally points.
    standIn.peer.setItems(MAV_MISSION_TYPE_FENCE, { peerItem(MAV_CMD_NAV_FENCE_CIRCLE_INCLUSION, MAV_FRAME_GLOBAL, 47.5, 8.6, 0, 500) });
    standIn.peer.setItems(MAV_MISSION_TYPE_MISSION, { peerItem(MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, 47.5, 8.6, 30) });
    _standInFollowed(standIn, stationPort);
    if (QTest::currentTestFailed()) {
        return;
    }
    // The stand-in gives its fence, then asked for its mission the vehicle is heard again.
    bool heardAgain = false;
    connect(&standIn.fake, &FakeVehicle::messageReceived, this, [&](int, mavlink_message_t message) {
        if (!heardAgain && message.msgid == MAVLINK_MSG_ID_MISSION_REQUEST_LIST
            && mavlink_msg_mission_request_list_get_mission_type(&message) == MAV_MISSION_TYPE_MISSION) {
            heardAgain = true;
            standIn.peer.faults().ignoreRequestLists = 1000;
            own.setMuted(false);
        }
    });
    _plan->loadFromVehicle();
    QTRY_VERIFY_WITH_TIMEOUT(heardAgain, kTransferTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(UDPLink::sourcePort(vehicle->autopilotSource(link)), ownPort, 5000);
    _waitIdle(*_plan);
    QTest::qWait(200);
    _waitIdle(*_plan);

    // The vehicle's plan, as its mission peer holds it.
    QCOMPARE(_plan->geoFenceController()->circles()->count(), 0);
    QCOMPARE(_plan->geoFenceController()->polygons()->count(), 1);
    QmlObjectListModel* items = _plan->missionController()->visualItems();
    QCOMPARE(items->count(), 4);
    QVERIFY(qAbs(items->value<VisualMissionItem*>(3)->coordinate().latitude() - 47.4000) < 1e-6);
    QCOMPARE(_plan->rallyPointController()->points()->count(), 2);
    QVERIFY(!_plan->dirty());
    QVERIFY2(_bed.settings->env.messages.isEmpty(), qPrintable(_bed.settings->env.messages.join(QLatin1Char('|'))));
    own.stopTelemetry();
}

void PlanMasterControllerTest::planFollowsTheVehicleBackAfterAStrangerMadeIt_data()
{
    QTest::addColumn<bool>("flyView");
    QTest::addColumn<bool>("edited");   // the operator edits the plan while the stranger is the vehicle
    QTest::newRow("plan view") << false << false;
    QTest::newRow("plan view, edited meanwhile") << false << true;
    QTest::newRow("fly view") << true << false;
}

// The vehicle holds the plan, falls silent and is removed; another sender with its id,
// 400 m north with a plan of its own, makes it again; then the vehicle's own sender speaks
// again. The plan's planned home is where the
// vehicle is, not where the stranger was; what the connect sequence could not read while
// only the stranger spoke is read from the vehicle, so the plan is the vehicle's and in
// step with it. A plan the operator edited meanwhile is kept as it is. The reference is
// what the vehicle's own mission peer holds, and its own position.
void PlanMasterControllerTest::planFollowsTheVehicleBackAfterAStrangerMadeIt()
{
    QFETCH(bool, flyView);
    QFETCH(bool, edited);

    quint16 stationPort = 0;
    _stationHearingOthers(stationPort);
    if (QTest::currentTestFailed()) {
        return;
    }
    FakeVehicle& own = _st->fake;
    const quint16 ownPort = own.udpLocalPort(0);
    const QGeoCoordinate ownAt(same_id_test::kLatE7 / 1e7, same_id_test::kLonE7 / 1e7);
    // The vehicle's plan: two waypoints, a fence circle and a rally point.
    _plan->sendToVehicle();
    QTRY_VERIFY2_WITH_TIMEOUT(waypointCount(_st->peer.items(MAV_MISSION_TYPE_MISSION)) == 2, qPrintable(_bed.settings->env.messages.join(QLatin1Char('|'))),
                              kTransferTimeout);
    _waitIdle(*_plan);
    QVERIFY(!_plan->dirty());
    const int missionItems = _st->peer.items(MAV_MISSION_TYPE_MISSION).count();
    std::unique_ptr<PlanMasterController> fly;
    if (flyView) {
        fly = std::make_unique<PlanMasterController>();
        fly->setFlyView(true);
        fly->start();
        QTRY_COMPARE_WITH_TIMEOUT(fly->missionController()->visualItems()->count(), missionItems + 1, kTransferTimeout);
    }
    PlanMasterController& plan = flyView ? *fly : *_plan;
    // The plan as it shows the vehicle's.
    const int heldItems = plan.missionController()->visualItems()->count();

    // Silent, and removed.
    own.setMuted(true);
    QTRY_COMPARE_WITH_TIMEOUT(_st->fixture.manager.vehicles()->count(), 0, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(plan.offline(), 10000);

    // The stranger, with its own plan, on the station's port as an automatic link has it.
    StandIn stranger;
    stranger.fake.setTelemetryPosition(same_id_test::latNorth(0.4), same_id_test::kLonE7);
    stranger.peer.setItems(MAV_MISSION_TYPE_MISSION, { peerItem(MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, 47.5, 8.6, 30) });
    QVERIFY(_st->fixture.addUdpLink(QStringLiteral("fake"), ownPort, false, stationPort));
    const int transport = stranger.fake.addUdpTransport(stationPort);
    QVERIFY(transport >= 0);
    stranger.fake.startHeartbeats(100);
    stranger.fake.startTelemetry(20);
    Vehicle* vehicle = _st->fixture.waitForVehicle(1, 15000);
    QVERIFY(vehicle);
    LinkInterface* link = vehicle->priorityLink();
    QVERIFY(link);
    QTRY_VERIFY_WITH_TIMEOUT(plan.managerVehicle() == vehicle && !plan.offline(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->coordinate().isValid() && vehicle->coordinate().distanceTo(ownAt) > 300, 10000);
    // What the plan holds while the stranger is the vehicle: its position as the planned home
    // of a plan with nothing of the operator's (as a vehicle met anew gives it).
    QTRY_VERIFY_WITH_TIMEOUT(plan.missionController()->plannedHomePosition().distanceTo(ownAt) > 300 || _plan->dirty(), 10000);
    if (edited) {
        _plan->missionController()->insertSimpleMissionItem(ownAt.atDistanceAndAzimuth(150, 0), -1);
        QVERIFY(_plan->dirty());
    }
    const int editedCount = _plan->missionController()->visualItems()->count();

    // The vehicle's own sender speaks again.
    QSignalSpy taken(plan.missionController(), &MissionController::newItemsFromVehicle);
    own.setMuted(false);
    QTRY_COMPARE_WITH_TIMEOUT(UDPLink::sourcePort(vehicle->autopilotSource(link)), ownPort, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->coordinate().distanceTo(ownAt) < 30, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(plan.missionController()->plannedHomePosition().distanceTo(ownAt) < 30, 10000);
    MissionController* mission = plan.missionController();
    if (edited) {
        // Nothing of the operator's work is replaced unasked.
        QTest::qWait(0);
        _waitIdle(*_plan);
        QCOMPARE(_plan->missionController()->visualItems()->count(), editedCount);
        QVERIFY(_plan->dirty());
    } else {
        // Read again from the vehicle: the plan is what the vehicle holds, and in step with it.
        QTRY_VERIFY_WITH_TIMEOUT(taken.count() > 0, kTransferTimeout);
        _waitIdle(plan);
        QCOMPARE(mission->visualItems()->count(), heldItems);
        QVERIFY(qAbs(mission->visualItems()->value<VisualMissionItem*>(1)->coordinate().latitude() - 47.3980) < 1e-6);
        QVERIFY(!plan.dirty());
        QCOMPARE(plan.geoFenceController()->circles()->count(), 1);
        QCOMPARE(plan.rallyPointController()->points()->count(), 1);
        QVERIFY(mission->plannedHomePosition().distanceTo(ownAt) < 30);
    }
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->parameterManager()->parametersReady(), kTransferTimeout);
    QVERIFY(stranger.peer.items(MAV_MISSION_TYPE_MISSION).count() == 1);
    own.stopTelemetry();
}

void PlanMasterControllerTest::downloadCutByTheVehiclesRemoval_data()
{
    QTest::addColumn<int>("cutType");           // the part whose download the vehicle's silence cuts
    QTest::addColumn<QString>("notRead");       // the parts the plan's message names
    QTest::addColumn<int>("missionItems");      // in the editor after the cut
    QTest::newRow("geofence") << int(MAV_MISSION_TYPE_FENCE) << "geofence, mission, rally points" << 3;
    QTest::newRow("mission") << int(MAV_MISSION_TYPE_MISSION) << "mission, rally points" << 3;
    QTest::newRow("rally points") << int(MAV_MISSION_TYPE_RALLY) << "rally points" << 4;
}

// The vehicle falls silent while its plan comes down and is removed: the download ends
// there, told; the parts it had not brought keep what the editor held (nothing of the
// vehicle's half-sent list, nor an empty one, takes their place). The download asked of
// the vehicle that went is no request of the one that comes back: its plan, now empty,
// does not replace the editor's either.
void PlanMasterControllerTest::downloadCutByTheVehiclesRemoval()
{
    QFETCH(int, cutType);
    QFETCH(QString, notRead);
    QFETCH(int, missionItems);

    _station();
    _peerPlan();
    _startPlan(false);
    _fill(*_plan);
    QVERIFY(_connect());
    _waitIdle(*_plan);
    QCOMPARE(_plan->missionController()->visualItems()->count(), 3);
    QCOMPARE(_plan->rallyPointController()->points()->count(), 1);

    FakeVehicle& fake = _st->fake;
    const QMetaObject::Connection silence = connect(&fake, &FakeVehicle::messageReceived, this, [&fake, cutType](int, mavlink_message_t message) {
        if (message.msgid == MAVLINK_MSG_ID_MISSION_REQUEST_LIST
            && mavlink_msg_mission_request_list_get_mission_type(&message) == cutType) {
            fake.setMuted(true);
        }
    });
    QPointer<Vehicle> gone = _st->vehicle;
    _st->fixture.host.appMessages.clear();
    _bed.settings->env.messages.clear();
    _plan->loadFromVehicle();
    QTRY_VERIFY_WITH_TIMEOUT(gone.isNull(), kTransferTimeout);
    QVERIFY(_plan->offline());
    QVERIFY(!_plan->syncInProgress());

    // Told once, by the plan: the parts not read.
    QCOMPARE(_st->fixture.host.appMessages, QStringList());
    QCOMPARE(_bed.settings->env.messages,
             QStringList{ QStringLiteral("The plan was not completely downloaded from the vehicle: the vehicle was removed during the "
                                         "download (%1 not downloaded). The editor keeps what it held of them.").arg(notRead) });
    QCOMPARE(_plan->missionController()->visualItems()->count(), missionItems);
    QCOMPARE(_plan->rallyPointController()->points()->count(), 1);
    QCOMPARE(_plan->geoFenceController()->circles()->count(), 1);

    // The vehicle back on its link opened again, its plan cleared meanwhile.
    _st->peer.setItems(MAV_MISSION_TYPE_MISSION, {});
    _st->peer.setItems(MAV_MISSION_TYPE_FENCE, {});
    _st->peer.setItems(MAV_MISSION_TYPE_RALLY, {});
    Vehicle* back = nullptr;
    _vehicleBack(silence, back);
    QVERIFY(back);
    QCOMPARE(back->missionManager()->vehicleItems().count(), 0);
    QCOMPARE(_plan->missionController()->visualItems()->count(), missionItems);
    QCOMPARE(_plan->rallyPointController()->points()->count(), 1);
    QCOMPARE(_plan->geoFenceController()->circles()->count(), 1);

    // What goes up is the editor's plan, and the editor holds it still once it is there.
    QSignalSpy uploaded(&_st->peer, &FakeMissionPeer::uploadComplete);
    _plan->sendToVehicle();
    QTRY_COMPARE_WITH_TIMEOUT(uploaded.count(), 3, kTransferTimeout);
    _waitIdle(*_plan);
    QCOMPARE(waypointCount(_st->peer.items(MAV_MISSION_TYPE_MISSION)), missionItems - 1);
    QCOMPARE(_st->peer.items(MAV_MISSION_TYPE_FENCE).count(), 1);
    QCOMPARE(_st->peer.items(MAV_MISSION_TYPE_RALLY).count(), 1);
    QCOMPARE(_plan->missionController()->visualItems()->count(), missionItems);
    QCOMPARE(_plan->rallyPointController()->points()->count(), 1);
    QCOMPARE(_plan->geoFenceController()->circles()->count(), 1);
}

void PlanMasterControllerTest::removeAllOnline()
{
    _station();
    _startPlan(false);
    _fill(*_plan);
    const QString path = _plan->saveToFile(_dir->filePath(QStringLiteral("kept")));
    QVERIFY(_connect());
    _waitIdle(*_plan);

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    file.close();

    QSignalSpy fileChanged(_plan.get(), &PlanMasterController::currentPlanFileChanged);
    _plan->removeAll();
    QVERIFY(!_plan->containsItems());
    // Online the empty plan differs from the vehicle's; it is no longer the file's plan.
    QVERIFY(_plan->dirty());
    QCOMPARE(_plan->currentPlanFile(), QString());
    QCOMPARE(fileChanged.count(), 1);
    // A save of the emptied plan has no file to go to: the saved plan stays as it was.
    _plan->saveToCurrent();
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), saved);
}

void PlanMasterControllerTest::removeAllFromVehicle()
{
    _station();
    _peerPlan();
    _startPlan(false);
    QVERIFY(_connect());
    QTRY_COMPARE_WITH_TIMEOUT(_plan->missionController()->visualItems()->count(), 4, kTransferTimeout);
    _waitIdle(*_plan);

    QSignalSpy cleared(&_st->peer, &FakeMissionPeer::cleared);
    _plan->removeAllFromVehicle();
    QTRY_COMPARE_WITH_TIMEOUT(cleared.count(), 3, kTransferTimeout);
    _waitIdle(*_plan);
    QVERIFY(_st->peer.items(MAV_MISSION_TYPE_MISSION).isEmpty());
    QVERIFY(_st->peer.items(MAV_MISSION_TYPE_FENCE).isEmpty());
    QVERIFY(_st->peer.items(MAV_MISSION_TYPE_RALLY).isEmpty());
    QVERIFY(!_plan->dirty());
}

void PlanMasterControllerTest::transfersRefusedWhileAFileLoads_data()
{
    QTest::addColumn<QString>("transfer");
    QTest::addColumn<QString>("message");
    QTest::newRow("upload") << QStringLiteral("send") << QStringLiteral("A plan file is still loading: the plan was not sent to the vehicle.");
    QTest::newRow("download") << QStringLiteral("load") << QStringLiteral("A plan file is still loading: the plan was not downloaded from the vehicle.");
    QTest::newRow("clear the vehicle's plan") << QStringLiteral("clear")
        << QStringLiteral("A plan file is still loading: the vehicle's plan was not cleared.");
}

// Asked while an opened file's items are being built: refused and said so, nothing goes
// to or comes from the vehicle, and the file's plan goes in as it would have.
void PlanMasterControllerTest::transfersRefusedWhileAFileLoads()
{
    QFETCH(QString, transfer);
    QFETCH(QString, message);
    _station();
    _peerPlan();
    _startPlan(false);
    QVERIFY(_connect());
    QTRY_COMPARE_WITH_TIMEOUT(_plan->missionController()->visualItems()->count(), 4, kTransferTimeout);
    _waitIdle(*_plan);
    _bed.settings->env.messages.clear();

    const QString path = _dir->filePath(QStringLiteral("route.waypoints"));
    QVERIFY(writeFile(path, gridWaypointList(3000)));
    QSignalSpy uploaded(&_st->peer, &FakeMissionPeer::uploadComplete);
    QSignalSpy cleared(&_st->peer, &FakeMissionPeer::cleared);
    QSignalSpy opened(_plan.get(), &PlanMasterController::fileOpened);
    _plan->openFile(path);
    QTRY_VERIFY_WITH_TIMEOUT(_plan->missionController()->loading() || !opened.isEmpty(), 30000);
    QVERIFY2(opened.isEmpty(), "the file was loaded before the transfer was asked");
    if (transfer == QLatin1String("send")) {
        _plan->sendToVehicle();
    } else if (transfer == QLatin1String("load")) {
        _plan->loadFromVehicle();
    } else {
        _plan->removeAllFromVehicle();
    }
    QVERIFY(!_plan->syncInProgress());
    QCOMPARE(_bed.settings->env.messages, QStringList { message });
    QTRY_COMPARE_WITH_TIMEOUT(opened.count(), 1, 60000);
    QVERIFY(opened[0][0].toBool());
    QCOMPARE(_plan->missionController()->visualItems()->count(), 3001);
    QTest::qWait(500);
    QCOMPARE(uploaded.count(), 0);
    QCOMPARE(cleared.count(), 0);
    QVERIFY(!_plan->syncInProgress());
    QCOMPARE(_plan->missionController()->visualItems()->count(), 3001);
}

void PlanMasterControllerTest::onlineFileConventions()
{
    _station();
    _startPlan(false);
    _fill(*_plan);
    QVERIFY(_connect());
    _waitIdle(*_plan);
    QSignalSpy uploaded(&_st->peer, &FakeMissionPeer::uploadComplete);
    _plan->sendToVehicle();
    QTRY_COMPARE_WITH_TIMEOUT(uploaded.count(), 3, kTransferTimeout);
    _waitIdle(*_plan);
    QTRY_VERIFY_WITH_TIMEOUT(!_plan->dirty(), 5000);

    // Online, dirty means "differs from the vehicle": a save leaves it, a load sets it.
    _plan->rallyPointController()->addPoint(QGeoCoordinate(47.3960, 8.5440));
    const QString path = _plan->saveToFile(_dir->filePath(QStringLiteral("online")));
    QVERIFY(!path.isEmpty());
    QVERIFY(_plan->dirty());
    _plan->sendToVehicle();
    QTRY_COMPARE_WITH_TIMEOUT(uploaded.count(), 6, kTransferTimeout);
    _waitIdle(*_plan);
    QTRY_VERIFY_WITH_TIMEOUT(!_plan->dirty(), 5000);
    QVERIFY(_plan->loadFromFile(path));
    QVERIFY(_plan->dirty());
}

void PlanMasterControllerTest::planCreators_data()
{
    QTest::addColumn<int>("vehicleType");
    QTest::addColumn<bool>("flyView");
    QTest::addColumn<int>("templates");
    QTest::addColumn<int>("connectedTemplates");
    // The blank plan, the survey and the corridor scan for every kind of vehicle, the
    // structure scan for all but fixed-wing ones: offline the plan is made for a
    // multirotor, then for the vehicle that connects.
    QTest::newRow("multirotor") << int(MAV_TYPE_QUADROTOR) << false << 4 << 4;
    QTest::newRow("fixed wing") << int(MAV_TYPE_FIXED_WING) << false << 4 << 3;
    QTest::newRow("fly view") << int(MAV_TYPE_QUADROTOR) << true << 0 << 0;
}

void PlanMasterControllerTest::planCreators()
{
    QFETCH(int, vehicleType);
    QFETCH(bool, flyView);
    QFETCH(int, templates);
    QFETCH(int, connectedTemplates);

    _station();
    _st->fake.setVehicleType(static_cast<MAV_TYPE>(vehicleType), MAV_AUTOPILOT_PX4);
    auto plan = std::make_unique<PlanMasterController>();
    QSignalSpy creatorsChanged(plan.get(), &PlanMasterController::planCreatorsChanged);
    plan->setFlyView(flyView);
    plan->start();
    if (!flyView) {
        QCOMPARE(creatorsChanged.count(), 1);
    }
    const auto check = [&]() {
        if (templates == 0) {
            QCOMPARE(plan->planCreators(), nullptr);
            return;
        }
        QmlObjectListModel* creators = plan->planCreators();
        QVERIFY(creators);
        QCOMPARE(creators->count(), templates);
        auto* blank = creators->value<PlanCreator*>(0);
        QVERIFY(qobject_cast<BlankPlanCreator*>(blank));
        QCOMPARE(blank->property("name").toString(), QStringLiteral("Blank"));
        QCOMPARE(blank->property("imageResource").toString(), QStringLiteral("/images/PlanCreator/BlankPlanCreator.png"));
        QVERIFY(!QImage(QLatin1Char(':') + blank->imageResource()).isNull());
        QCOMPARE(blank->parent(), plan.get());
        auto* survey = creators->value<PlanCreator*>(1);
        QVERIFY(qobject_cast<SurveyPlanCreator*>(survey));
        QCOMPARE(survey->property("name").toString(), QStringLiteral("Survey"));
        QVERIFY(!QImage(QLatin1Char(':') + survey->imageResource()).isNull());
        auto* corridor = creators->value<PlanCreator*>(2);
        QVERIFY(qobject_cast<CorridorScanPlanCreator*>(corridor));
        QCOMPARE(corridor->property("name").toString(), QStringLiteral("Corridor Scan"));
        QCOMPARE(corridor->property("imageResource").toString(), QStringLiteral("/images/PlanCreator/CorridorScanPlanCreator.png"));
        QVERIFY(!QImage(QLatin1Char(':') + corridor->imageResource()).isNull());
        QCOMPARE(corridor->parent(), plan.get());
        if (templates == 4) {
            auto* structure = creators->value<PlanCreator*>(3);
            QVERIFY(qobject_cast<StructureScanPlanCreator*>(structure));
            QCOMPARE(structure->property("name").toString(), QStringLiteral("Structure Scan"));
            QVERIFY(!QImage(QLatin1Char(':') + structure->imageResource()).isNull());
            QCOMPARE(structure->parent(), plan.get());
        }
    };
    check();
    // The same list for the connected vehicle, built once.
    QVERIFY(_st->start());
    QTRY_COMPARE_WITH_TIMEOUT(plan->managerVehicle(), _st->vehicle, 10000);
    QCOMPARE(bool(_st->vehicle->fixedWing()), vehicleType == MAV_TYPE_FIXED_WING);
    templates = connectedTemplates;
    QTRY_COMPARE_WITH_TIMEOUT(plan->planCreators() ? plan->planCreators()->count() : 0, templates, 10000);
    check();
    QCOMPARE(creatorsChanged.count(), flyView ? 0 : 1);
    plan.reset();
}

// The templates are the connected vehicle's, also when the plan opened while it is
// connected was made for another kind (the plan keeps its own vehicle, which the upload
// check reports); a vehicle of the plan's own class (a hexarotor for a multirotor plan)
// is no mismatch.
void PlanMasterControllerTest::templatesFollowTheConnectedVehicle_data()
{
    QTest::addColumn<int>("planVehicleType");  // the vehicle type the plan file was made for
    QTest::addColumn<int>("vehicleType");      // the connected vehicle's
    QTest::addColumn<int>("templates");
    QTest::addColumn<int>("preCheck");
    QTest::newRow("multirotor plan, plane connected")
        << int(MAV_TYPE_QUADROTOR) << int(MAV_TYPE_FIXED_WING) << 3
        << int(MissionController::SendToVehiclePreCheckStateFirwmareVehicleMismatch);
    QTest::newRow("plane plan, multirotor connected")
        << int(MAV_TYPE_FIXED_WING) << int(MAV_TYPE_QUADROTOR) << 4
        << int(MissionController::SendToVehiclePreCheckStateFirwmareVehicleMismatch);
    QTest::newRow("multirotor plan, hexarotor connected")
        << int(MAV_TYPE_QUADROTOR) << int(MAV_TYPE_HEXAROTOR) << 4 << int(MissionController::SendToVehiclePreCheckStateOk);
    QTest::newRow("plane plan, plane connected")
        << int(MAV_TYPE_FIXED_WING) << int(MAV_TYPE_FIXED_WING) << 3 << int(MissionController::SendToVehiclePreCheckStateOk);
}

void PlanMasterControllerTest::templatesFollowTheConnectedVehicle()
{
    QFETCH(int, planVehicleType);
    QFETCH(int, vehicleType);
    QFETCH(int, templates);
    QFETCH(int, preCheck);

    // A plan file made for planVehicleType.
    _station(kAllPlanTypes, true);
    _st->fake.setVehicleType(static_cast<MAV_TYPE>(vehicleType), MAV_AUTOPILOT_PX4);
    _startPlan(false);
    _fill(*_plan);
    const QString path = _dir->filePath(QStringLiteral("made-for-another.plan"));
    QVERIFY(!_plan->saveToFile(path).isEmpty());
    QJsonObject plan = QJsonDocument::fromJson(readFile(path)).object();
    QJsonObject mission = plan.value(QStringLiteral("mission")).toObject();
    mission.insert(QStringLiteral("vehicleType"), planVehicleType);
    plan.insert(QStringLiteral("mission"), mission);
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(plan).toJson());
    }
    _plan->removeAll();

    QVERIFY(_connect());
    _waitIdle(*_plan);
    QVERIFY(_plan->loadFromFile(path));
    QCOMPARE(int(_plan->controllerVehicle()->vehicleType()), planVehicleType);
    QmlObjectListModel* creators = _plan->planCreators();
    QCOMPARE(creators->count(), templates);
    QCOMPARE(bool(qobject_cast<StructureScanPlanCreator*>(creators->get(creators->count() - 1))), templates == 4);
    QCOMPARE(int(_plan->missionController()->sendToVehiclePreCheck()), preCheck);

    // Offline again, the plan's own vehicle decides.
    _st->fixture.manager.setActiveVehicle(nullptr);
    QTRY_COMPARE_WITH_TIMEOUT(_plan->managerVehicle(), _plan->controllerVehicle(), 10000);
    QCOMPARE(creators->count(), planVehicleType == MAV_TYPE_FIXED_WING ? 3 : 4);
}

void PlanMasterControllerTest::blankTemplate_data()
{
    QTest::addColumn<bool>("online");
    QTest::newRow("offline") << false;
    QTest::newRow("online") << true;
}

void PlanMasterControllerTest::blankTemplate()
{
    QFETCH(bool, online);
    _station();
    _startPlan(false);
    _fill(*_plan);
    QVERIFY(!_plan->saveToFile(_dir->filePath(QStringLiteral("before"))).isEmpty());
    _plan->rallyPointController()->addPoint(QGeoCoordinate(47.3960, 8.5440));
    if (online) {
        QVERIFY(_connect());
        _waitIdle(*_plan);
    }
    auto* blank = _plan->planCreators()->value<PlanCreator*>(0);
    // The coordinate is not used: an invalid one empties the plan too.
    QVERIFY(QMetaObject::invokeMethod(blank, "createPlan", Q_ARG(QGeoCoordinate, QGeoCoordinate())));
    QVERIFY(!_plan->containsItems());
    QCOMPARE(_plan->missionController()->visualItems()->count(), 1);
    // Online the emptied plan differs from the vehicle's; either way it is no longer the
    // saved file's, which a later save must not overwrite.
    QCOMPARE(_plan->dirty(), online);
    QCOMPARE(_plan->currentPlanFile(), QString());
}

void PlanMasterControllerTest::patternTemplates_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("pattern");
    QTest::newRow("survey") << 1 << "SurveyComplexItem";
    QTest::newRow("corridor scan") << 2 << "CorridorScanComplexItem";
    QTest::newRow("structure scan") << 3 << "StructureScanComplexItem";
}

// A pattern template replaces a plan with a mission, a fence and rally points: a takeoff,
// the pattern waiting to be drawn and a landing, the takeoff current, no fence and no
// rally points; a second call gives the same plan, not two patterns.
void PlanMasterControllerTest::patternTemplates()
{
    QFETCH(int, index);
    QFETCH(QString, pattern);
    _station();
    _startPlan(false);
    _fill(*_plan);
    auto* creator = _plan->planCreators()->value<PlanCreator*>(index);
    QVERIFY(creator);
    const QGeoCoordinate centre(47.3930, 8.5500);
    MissionController* missions = _plan->missionController();
    for (int round = 0; round < 2; ++round) {
        QVERIFY(QMetaObject::invokeMethod(creator, "createPlan", Q_ARG(QGeoCoordinate, centre)));
        QmlObjectListModel* items = missions->visualItems();
        QCOMPARE(items->count(), 4);
        QCOMPARE(QString::fromLatin1(items->get(1)->metaObject()->className()), QStringLiteral("TakeoffMissionItem"));
        auto* scan = items->value<VisualMissionItem*>(2);
        QCOMPARE(QString::fromLatin1(scan->metaObject()->className()), pattern);
        QCOMPARE(scan->property("patternName").toString(), creator->name());
        QVERIFY(scan->wizardMode());
        // A multirotor lands by returning to its launch.
        QCOMPARE(items->get(3)->property("command").toInt(), int(MAV_CMD_NAV_RETURN_TO_LAUNCH));
        QCOMPARE(missions->currentPlanViewVIIndex(), 1);
        QVERIFY(items->value<VisualMissionItem*>(1)->isCurrentItem());
        QCOMPARE(_plan->geoFenceController()->circles()->count(), 0);
        QCOMPARE(_plan->geoFenceController()->polygons()->count(), 0);
        QCOMPARE(_plan->rallyPointController()->points()->count(), 0);
    }

    // A waypoint added before the takeoff is put on the map: the path the map draws runs
    // from home to it, without a point that has no place.
    VisualMissionItem* waypoint = missions->insertSimpleMissionItem(centre.atDistanceAndAzimuth(200, 45), 2);
    QVERIFY(waypoint);
    QTRY_VERIFY_WITH_TIMEOUT(!missions->waypointPath().isEmpty(), 5000);
    const QVariantList path = missions->waypointPath();
    for (const QVariant& point : path) {
        QVERIFY(point.value<QGeoCoordinate>().isValid());
    }
    QCOMPARE(path.last().value<QGeoCoordinate>(), waypoint->coordinate());
}

void PlanMasterControllerTest::qmlInterface()
{
    using namespace metatable;
    const QMetaObject& mo = PlanMasterController::staticMetaObject;
    QCOMPARE(QString::fromLatin1(mo.superClass()->className()), QStringLiteral("DirtyState"));
    QCOMPARE(propertyRows(mo), QStringList({
        "bool flyView read/write -",
        "Vehicle* controllerVehicle constant -",
        "Vehicle* managerVehicle read-only managerVehicleChanged",
        "MissionController* missionController constant -",
        "GeoFenceController* geoFenceController constant -",
        "RallyPointController* rallyPointController constant -",
        "bool offline read-only offlineChanged",
        "bool containsItems read-only containsItemsChanged",
        "bool syncInProgress read-only syncInProgressChanged",
        "QString fileExtension constant -",
        "QString kmlFileExtension constant -",
        "QString currentPlanFile read-only currentPlanFileChanged",
        "bool loadingFile read-only loadingFileChanged",
        "QStringList loadNameFilters constant -",
        "QStringList importNameFilters constant -",
        "QStringList saveNameFilters constant -",
        "QmlObjectListModel* planCreators read/write planCreatorsChanged",
        "bool unsavedWork read-only unsavedWorkChanged",
    }));
    QStringList methods;
    for (const QString& row : methodRows(mo)) {
        if (!row.startsWith(QLatin1String("private slot"))) {
            methods << row;
        }
    }
    QStringList expected = {
        "signal void containsItemsChanged(bool containsItems)",
        "signal void syncInProgressChanged()",
        "signal void offlineChanged(bool offlineEditing)",
        "signal void currentPlanFileChanged()",
        "signal void loadingFileChanged()",
        "signal void fileOpened(bool success)",
        "signal void planCreatorsChanged(QmlObjectListModel* planCreators)",
        "signal void managerVehicleChanged(Vehicle* managerVehicle)",
        "signal void unsavedWorkChanged()",
        "method void start()",
        "method void startStaticActiveVehicle(Vehicle* vehicle, bool deleteWhenSendCompleted)",
        "method void startStaticActiveVehicle(Vehicle* vehicle)",
        "method int readyForSaveState()",
        "method QString readyForSaveText()",
        "method int readyForUploadState()",
        "method QString readyForUploadText()",
        "method void loadFromVehicle()",
        "method void sendToVehicle()",
        "method bool importFromFile(const QUrl& url)",
        "method bool loadFromFile(const QString& filename)",
        "method void openFile(const QString& filename)",
        "method void openFileUrl(const QUrl& url)",
        "method void saveToCurrent()",
        "method QString saveToFile(const QString& filename, bool justFileName)",
        "method QString saveToFile(const QString& filename)",
        "method QString replaceQuestion(const QString& filename, bool justFileName)",
        "method QString replaceQuestion(const QString& filename)",
        "method QString saveToFileAsked(const QString& filename, bool replaceAgreed, bool justFileName)",
        "method QString saveToFileAsked(const QString& filename, bool replaceAgreed)",
        "method void saveToKml(const QString& filename)",
        "method void removeAll()",
        "method void removeAllFromVehicle()",
        "method void uploadDubinsPath()",
        "method bool fileTypeSupported(const QString& filename)",
        "method bool fileUrlTypeSupported(const QUrl& url)",
    };
    for (QString& row : expected) {
        row = canonicalMethodRow(row, QStringLiteral("PlanMasterController"));
    }
    QCOMPARE(methods, expected);

    QCOMPARE(enumRows(MissionSegmentModel::staticMetaObject), QStringList({
        "enum MissionSegment Settings=0 Mission=1 End=2 Extras=3",
        "enum MissionLandType OrbitLand=0 VtolStraightLand=1 FixedWingTargetLand=2 None=3",
    }));
}

void PlanMasterControllerTest::qmlTypes()
{
    _station();
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQml 2.15\n"
                      "import Orvane.Controllers 1.0\n"
                      "QtObject {\n"
                      "    property var plan: PlanMasterController { flyView: false; Component.onCompleted: start() }\n"
                      "    property int end: MissionSegmentModel.End\n"
                      "    property int noLand: MissionSegmentModel.None\n"
                      "    property int creators: plan.planCreators ? plan.planCreators.count : -1\n"
                      "    property string saveFilter: plan.saveNameFilters[0]\n"
                      "}\n",
                      QUrl(QStringLiteral("qrc:/PlanTypes.qml")));
    std::unique_ptr<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    auto* plan = qvariant_cast<QObject*>(root->property("plan"));
    QVERIFY(qobject_cast<PlanMasterController*>(plan));
    QCOMPARE(plan->property("flyView").toBool(), false);
    QCOMPARE(plan->property("offline").toBool(), true);
    QCOMPARE(root->property("end").toInt(), 2);
    QCOMPARE(root->property("noLand").toInt(), 3);
    QCOMPARE(root->property("creators").toInt(), 4);
    QCOMPARE(root->property("saveFilter").toString(), QStringLiteral("Plan Files (*.plan)"));
    QCOMPARE(qvariant_cast<QObject*>(plan->property("geoFenceController")), static_cast<PlanMasterController*>(plan)->geoFenceController());

    // The parts are handed out, not made by QML.
    for (const char* type : { "GeoFenceController", "RallyPointController", "MissionSegmentModel" }) {
        QQmlComponent made(&engine);
        made.setData(QByteArray("import QtQml 2.15\nimport Orvane.Controllers 1.0\n") + type + " {}\n", QUrl(QStringLiteral("qrc:/Made.qml")));
        std::unique_ptr<QObject> object(made.create());
        QVERIFY(!object);
        QVERIFY2(made.errorString().contains(QLatin1String("Reference only")), qPrintable(made.errorString()));
    }
    root.reset();
}

QTEST_MAIN(PlanMasterControllerTest)
#include "tst_PlanMasterController.moc"
