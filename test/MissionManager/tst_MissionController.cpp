// The mission controller's structure: item numbering and child items, the altitude a new
// item takes from the items before it, the distance check of new waypoints, the altitude
// floor of winged vehicles, the planned home that follows a landed vehicle, the upload
// pre-check against a fake vehicle over UDP loopback, and the refused vehicle operations
// of an offline plan.

#include "PlanItemTestSupport.h"
#include "PlanTransferSupport.h"

#include "MissionCommandTree.h"
#include "MissionController.h"
#include "MissionSettingsItem.h"
#include "PlanQmlTypes.h"
#include "SettingsFact.h"
#include "SimpleMissionItem.h"
#include "TakeoffMissionItem.h"
#include "UnitsSettings.h"

#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtTest/QSignalSpy>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <cmath>
#include <memory>

namespace {

const QGeoCoordinate kOrigin(47.3977, 8.5456);

// A pattern that expands to a fixed number of mission items.
class CountedPattern : public StubComplexItem
{
public:
    CountedPattern(PlanMasterController* plan, QObject* parent, int itemCount)
        : StubComplexItem(plan, parent)
        , _itemCount(itemCount)
    {
    }

    QString patternName() const override { return QStringLiteral("Counted"); }
    QString commandName() const override { return QStringLiteral("Counted"); }
    int sequenceNumber() const override { return _sequenceNumber; }
    void setSequenceNumber(int sequenceNumber) override
    {
        _sequenceNumber = sequenceNumber;
        emit sequenceNumberChanged(sequenceNumber);
    }
    int lastSequenceNumber() const override { return _sequenceNumber + _itemCount - 1; }

private:
    int _itemCount;
    int _sequenceNumber = 0;
};

// A pattern that can be saved but not uploaded: its vehicle's global position is not
// known.
class UnplacedPattern : public StubComplexItem
{
public:
    using StubComplexItem::StubComplexItem;

    QString patternName() const override { return QStringLiteral("Unplaced"); }
    ReadyForUploadState readyForUploadState() const override { return NotReadyForUploadGlobalPositionInvalid; }
};

QList<int> sequenceNumbers(QmlObjectListModel* items)
{
    QList<int> numbers;
    for (int i = 0; i < items->count(); ++i) {
        numbers << items->value<VisualMissionItem*>(i)->sequenceNumber();
    }
    return numbers;
}

} // namespace

class MissionControllerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void startedPlanHoldsTheSettingsItem();
    void readinessBeforeStart();
    void readinessFollowsTheItems();
    void readinessInOneWalk_data();
    void readinessInOneWalk();
    void creatableFromQml();
    void numbering_data();
    void numbering();
    void patternAdvancesTheNumbering();
    void commandsBecomeChildItems();
    void previousAltitude_data();
    void previousAltitude();
    void plannedHomeNorthOfTheFirstItem();
    void waypointDistanceCheck_data();
    void waypointDistanceCheck();
    void waypointDistanceAfterTheItemsGo_data();
    void waypointDistanceAfterTheItemsGo();
    void wingedAltitudeFloor_data();
    void wingedAltitudeFloor();
    void newPlanTakesItsVehiclesDefaults_data();
    void newPlanTakesItsVehiclesDefaults();
    void removableItems();
    void uploadWarning();
    void unreachableLandingWarning_data();
    void unreachableLandingWarning();
    void offlinePlanRefusesVehicleOperations();
    void loadAndClearOnTheVehicle();
    void resumeIndexInTheFlyView_data();
    void resumeIndexInTheFlyView();
    void plannedHomeFollowsTheLandedVehicle();
    void followingTheLandedVehicleIsNoEdit_data();
    void followingTheLandedVehicleIsNoEdit();
    void sendToVehiclePreCheck_data();
    void sendToVehiclePreCheck();

private:
    // A plan edited for the vehicle, started for the plan view.
    std::unique_ptr<PlanMasterController> _plan(Vehicle* vehicle);
    // A plan edited offline for a PX4 multi-rotor and bound to a live vehicle.
    std::unique_ptr<PlanMasterController> _livePlan(Vehicle* vehicle);
    // Runs a script of edits, one per entry: "wp" appends a waypoint, "wp@k" inserts one
    // at position k; likewise "loiter", "poi" (region of interest), "cancel" (its end),
    // "land"; "takeoff"; "rm@k" removes the item at position k.
    void _edit(MissionController* mission, const QStringList& script);
    PlanStation* _station();

    PlanItemTestBed _bed;
    std::unique_ptr<MissionCommandTree> _tree;
    Vehicle* _quad = nullptr;
    std::unique_ptr<PlanStation> _live;   // shared by the cases that need a vehicle
    int _nextPoint = 0;
};

void MissionControllerTest::initTestCase()
{
    _bed.start();
    _tree = std::make_unique<MissionCommandTree>(_bed.plugins.get());
    _quad = _bed.vehicle(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
}

void MissionControllerTest::cleanupTestCase()
{
    _tree.reset();
    _live.reset();
    _bed.stop();
}

void MissionControllerTest::init()
{
    _bed.resetForEditing();
    _bed.planView()->takeoffItemNotRequired()->setRawValue(false);
    _nextPoint = 0;
}

void MissionControllerTest::cleanup()
{
    _bed.settings->env.messages.clear();
    _bed.settings->manager->unitsSettings()->horizontalDistanceUnits()->setRawValue(UnitsSettings::HorizontalDistanceUnitsMeters);
}

std::unique_ptr<PlanMasterController> MissionControllerTest::_plan(Vehicle* vehicle)
{
    auto plan = std::make_unique<PlanMasterController>(vehicle);
    plan->missionController()->start(false);
    return plan;
}

std::unique_ptr<PlanMasterController> MissionControllerTest::_livePlan(Vehicle* vehicle)
{
    auto plan = _plan(_quad);
    plan->setManagerVehicle(vehicle);
    return plan;
}

void MissionControllerTest::_edit(MissionController* mission, const QStringList& script)
{
    for (const QString& step : script) {
        const QStringList parts = step.split(QLatin1Char('@'));
        const QString what = parts[0];
        const int index = parts.count() > 1 ? parts[1].toInt() : -1;
        // Each new position 200 m east of the previous one, clear of the distance check.
        const QGeoCoordinate point = kOrigin.atDistanceAndAzimuth(200.0 * ++_nextPoint, 90);
        if (what == QLatin1String("wp")) {
            QVERIFY(mission->insertSimpleMissionItem(point, index));
        } else if (what == QLatin1String("loiter")) {
            QVERIFY(mission->insertLoiterIndefiniteItem(index));
        } else if (what == QLatin1String("poi")) {
            QVERIFY(mission->insertROIMissionItem(point, index));
        } else if (what == QLatin1String("cancel")) {
            QVERIFY(mission->insertCancelROIMissionItem(index));
        } else if (what == QLatin1String("land")) {
            QVERIFY(mission->insertLandItem(point, index));
        } else if (what == QLatin1String("takeoff")) {
            QVERIFY(mission->insertTakeoffItem(point));
        } else if (what == QLatin1String("rm")) {
            mission->removeVisualItem(index);
        } else {
            QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
        }
    }
}

PlanStation* MissionControllerTest::_station()
{
    if (!_live) {
        _live = std::make_unique<PlanStation>();
        if (!_live->start()) {
            _live.reset();
        }
    }
    return _live.get();
}

// The plan tool bar asks for the readiness texts as soon as its plan exists, before the
// mission has its list.
void MissionControllerTest::readinessBeforeStart()
{
    PlanMasterController plan(_quad);
    MissionController* mission = plan.missionController();
    QCOMPARE(mission->readyForSaveState(), int(VisualMissionItem::ReadyForSave));
    QCOMPARE(mission->readyForUploadState(), int(VisualMissionItem::ReadyForUpload));
    QVERIFY(mission->readyForSaveText().isEmpty());
    QVERIFY(mission->readyForUploadText().isEmpty());
    const QVariantMap readiness = mission->readiness();
    QCOMPARE(readiness.value(QStringLiteral("saveText")).toString(), QString());
    QCOMPARE(readiness.value(QStringLiteral("uploadText")).toString(), QString());
    QCOMPARE(readiness.value(QStringLiteral("uploadState")).toInt(), int(VisualMissionItem::ReadyForUpload));
    QCOMPARE(readiness.value(QStringLiteral("vehicleSettingsWarning")).toString(), QString());
}

// The plan's readiness is its items': an item that waits for terrain or is still being
// drawn holds the plan back, and the plan says so again when the item's state changes,
// without another edit of the plan.
void MissionControllerTest::readinessFollowsTheItems()
{
    auto plan = _plan(_quad);
    MissionController* mission = plan->missionController();
    auto* waypoint = qobject_cast<SimpleMissionItem*>(mission->insertSimpleMissionItem(kOrigin, -1));
    QVERIFY(waypoint);
    QCOMPARE(mission->readyForUploadState(), int(VisualMissionItem::ReadyForUpload));
    QSignalSpy readiness(mission, &MissionController::readinessChanged);

    // Above the terrain, with no terrain height known yet.
    waypoint->setAltitudeMode(OrvaneQmlGlobal::AltitudeModeAboveTerrain);
    QVERIFY(readiness.count() > 0);
    QCOMPARE(mission->readyForSaveState(), int(VisualMissionItem::NotReadyForSaveTerrain));
    QCOMPARE(mission->readyForSaveText(), QStringLiteral("Incomplete: Waiting on terrain data."));

    // Another frame: ready again, and said.
    readiness.clear();
    waypoint->setAltitudeMode(OrvaneQmlGlobal::AltitudeModeRelative);
    QVERIFY(readiness.count() > 0);
    QCOMPARE(mission->readyForSaveState(), int(VisualMissionItem::ReadyForSave));
    QVERIFY(mission->readyForUploadText().isEmpty());

    // An item being drawn, then done.
    readiness.clear();
    waypoint->setWizardMode(true);
    QVERIFY(readiness.count() > 0);
    QCOMPARE(mission->readyForSaveState(), int(VisualMissionItem::NotReadyForSaveData));
    readiness.clear();
    waypoint->setWizardMode(false);
    QVERIFY(readiness.count() > 0);
    QCOMPARE(mission->readyForSaveState(), int(VisualMissionItem::ReadyForSave));

    // A removed item no longer speaks for the plan.
    mission->removeVisualItem(1);
    readiness.clear();
    waypoint->setWizardMode(true);
    QCOMPARE(readiness.count(), 0);
}

// Plans of items ready or not, one kind per entry: "wp" a ready waypoint, "terrain" one
// above a terrain not known yet, "drawn" one still being drawn, "unplaced" a pattern that
// can be saved but not uploaded. The tool bar's answers, asked at once, are those of the
// first item not ready for each question.
void MissionControllerTest::readinessInOneWalk_data()
{
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("saveText");
    QTest::addColumn<QString>("uploadText");
    QTest::addColumn<int>("uploadState");

    const QString terrain = QStringLiteral("Incomplete: Waiting on terrain data.");
    const QString data = QStringLiteral("Incomplete: Item not fully specified.");
    const QString position = QStringLiteral("Incomplete: Invalid global position, please use the vehicle position reset button.");
    QTest::newRow("all ready") << QStringList({ "wp", "wp", "wp" }) << QString() << QString() << 0;
    QTest::newRow("terrain first") << QStringList({ "terrain", "wp", "wp", "wp" }) << terrain << terrain << 1;
    QTest::newRow("drawn in the middle") << QStringList({ "wp", "wp", "drawn", "wp", "wp" }) << data << data << 2;
    QTest::newRow("terrain last") << QStringList({ "wp", "wp", "wp", "terrain" }) << terrain << terrain << 1;
    QTest::newRow("drawn, then terrain") << QStringList({ "wp", "drawn", "wp", "terrain" }) << data << data << 2;
    QTest::newRow("terrain, then drawn") << QStringList({ "terrain", "wp", "drawn" }) << terrain << terrain << 1;
    QTest::newRow("unplaced first, drawn after") << QStringList({ "unplaced", "wp", "drawn", "wp" }) << data << position << 3;
    QTest::newRow("drawn first, unplaced after") << QStringList({ "drawn", "wp", "unplaced" }) << data << data << 2;
    QTest::newRow("unplaced last") << QStringList({ "wp", "wp", "unplaced" }) << QString() << position << 3;
}

void MissionControllerTest::readinessInOneWalk()
{
    QFETCH(QStringList, items);
    QFETCH(QString, saveText);
    QFETCH(QString, uploadText);
    QFETCH(int, uploadState);

    auto plan = _plan(_quad);
    MissionController* mission = plan->missionController();
    QmlObjectListModel* list = mission->visualItems();
    // All in place first: a new waypoint takes its altitude from the one before it.
    for (const QString& kind : items) {
        if (kind == QLatin1String("unplaced")) {
            list->append(new UnplacedPattern(plan.get(), list));
        } else {
            _edit(mission, { "wp" });
        }
    }
    QCOMPARE(list->count(), 1 + items.count());
    for (int i = 0; i < items.count(); ++i) {
        auto* waypoint = list->value<SimpleMissionItem*>(i + 1);
        if (items.at(i) == QLatin1String("terrain")) {
            waypoint->setAltitudeMode(OrvaneQmlGlobal::AltitudeModeAboveTerrain);
        } else if (items.at(i) == QLatin1String("drawn")) {
            waypoint->setWizardMode(true);
        }
    }

    const QVariantMap readiness = mission->readiness();
    QCOMPARE(readiness.value(QStringLiteral("saveText")).toString(), saveText);
    QCOMPARE(readiness.value(QStringLiteral("uploadText")).toString(), uploadText);
    QCOMPARE(readiness.value(QStringLiteral("uploadState")).toInt(), uploadState);
    QCOMPARE(readiness.value(QStringLiteral("vehicleSettingsWarning")).toString(), QString());
    // As each question asked alone answers it.
    QCOMPARE(mission->readyForSaveText(), saveText);
    QCOMPARE(mission->readyForUploadText(), uploadText);
    QCOMPARE(mission->readyForUploadState(), uploadState);
}

void MissionControllerTest::startedPlanHoldsTheSettingsItem()
{
    auto plan = _plan(_quad);
    MissionController* mission = plan->missionController();
    QCOMPARE(mission->visualItems()->count(), 1);
    QVERIFY(mission->settingsItem());
    QCOMPARE(mission->visualItems()->value<MissionSettingsItem*>(0), mission->settingsItem());
    QCOMPARE(mission->settingsItem()->sequenceNumber(), 0);
    QVERIFY(mission->isEmpty());
    QVERIFY(!mission->containsItems());
    QVERIFY(!mission->hasTakeoffMissionItem());

    mission->insertSimpleMissionItem(kOrigin, -1);
    QVERIFY(!mission->isEmpty());
    QVERIFY(mission->containsItems());
}

// QML makes its own controller of the plan type module; it stands without a plan.
void MissionControllerTest::creatableFromQml()
{
    registerPlanQmlTypes();
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import Orvane.Controllers 1.0\nMissionController {}\n", QUrl());
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    auto* mission = qobject_cast<MissionController*>(object.get());
    QVERIFY(mission);
    QVERIFY(mission->isEmpty());
    QCOMPARE(mission->masterController(), nullptr);
}

void MissionControllerTest::numbering_data()
{
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QList<int>>("sequence");
    QTest::addColumn<QList<int>>("displayed");   // -1: not looked at

    QTest::newRow("appended waypoints") << QStringList { "wp", "wp", "wp" } << QList<int> { 0, 1, 2, 3 }
                                        << QList<int> { 0, 1, 2, 3 };
    QTest::newRow("waypoint inserted before the others")
        << QStringList { "wp", "wp", "wp@1" } << QList<int> { 0, 1, 2, 3 } << QList<int> { 0, 1, 2, 3 };
    // A loiter put in front of the waypoints takes its place in the numbering at once.
    QTest::newRow("loiter inserted before the waypoints")
        << QStringList { "wp", "wp", "loiter@1" } << QList<int> { 0, 1, 2, 3 } << QList<int> { 0, 1, 2, 3 };
    QTest::newRow("loiter appended") << QStringList { "wp", "loiter" } << QList<int> { 0, 1, 2 } << QList<int> { 0, 1, 2 };
    // Points of interest are numbered but not counted on the map; commands without a
    // position neither.
    QTest::newRow("two points of interest")
        << QStringList { "wp", "poi", "poi", "wp" } << QList<int> { 0, 1, 2, 3, 4 } << QList<int> { 0, 1, -1, -1, 2 };
    QTest::newRow("cancel and return")
        << QStringList { "wp", "cancel", "land", "wp@2" } << QList<int> { 0, 1, 2, 3, 4 } << QList<int> { 0, 1, 2, -1, -1 };
    QTest::newRow("removed from the middle")
        << QStringList { "wp", "wp", "wp", "rm@2" } << QList<int> { 0, 1, 2 } << QList<int> { 0, 1, 2 };
    QTest::newRow("removed the first") << QStringList { "wp", "poi", "wp", "rm@1" } << QList<int> { 0, 1, 2 }
                                       << QList<int> { 0, -1, 1 };
    QTest::newRow("takeoff before the first position")
        << QStringList { "wp", "wp", "takeoff" } << QList<int> { 0, 1, 2, 3 } << QList<int> { 0, 1, 2, 3 };
}

void MissionControllerTest::numbering()
{
    QFETCH(QStringList, script);
    QFETCH(QList<int>, sequence);
    QFETCH(QList<int>, displayed);

    auto plan = _plan(_quad);
    MissionController* mission = plan->missionController();
    _edit(mission, script);
    QmlObjectListModel* items = mission->visualItems();
    QCOMPARE(sequenceNumbers(items), sequence);
    for (int i = 0; i < displayed.count(); ++i) {
        if (displayed[i] >= 0) {
            QCOMPARE(items->value<VisualMissionItem*>(i)->displayedSequenceNumber(), displayed[i]);
        }
    }
}

// A pattern of 12 mission items at sequence 5 moves the next item to 17; the numbering
// follows when the pattern's count changes.
void MissionControllerTest::patternAdvancesTheNumbering()
{
    auto plan = _plan(_quad);
    MissionController* mission = plan->missionController();
    _edit(mission, { "wp", "wp", "wp", "wp" });
    auto* pattern = new CountedPattern(plan.get(), mission->visualItems(), 12);
    mission->visualItems()->append(pattern);
    _edit(mission, { "wp" });
    QCOMPARE(pattern->sequenceNumber(), 5);
    QCOMPARE(mission->visualItems()->value<VisualMissionItem*>(6)->sequenceNumber(), 17);

    // A waypoint inserted before the pattern moves it and what follows it.
    _edit(mission, { "wp@1" });
    QCOMPARE(pattern->sequenceNumber(), 6);
    QCOMPARE(mission->visualItems()->value<VisualMissionItem*>(7)->sequenceNumber(), 18);
}

void MissionControllerTest::commandsBecomeChildItems()
{
    auto plan = _plan(_quad);
    MissionController* mission = plan->missionController();
    _edit(mission, { "cancel", "wp", "cancel", "land", "wp" });
    QmlObjectListModel* items = mission->visualItems();
    auto* settings = items->value<VisualMissionItem*>(0);
    auto* first = items->value<VisualMissionItem*>(2);
    auto* second = items->value<VisualMissionItem*>(5);

    QCOMPARE(items->value<VisualMissionItem*>(1)->parentItem(), settings);
    QCOMPARE(settings->childItems()->count(), 1);
    QCOMPARE(first->childItems()->count(), 2);
    QCOMPARE(items->value<VisualMissionItem*>(3)->parentItem(), first);
    QCOMPARE(items->value<VisualMissionItem*>(4)->parentItem(), first);
    QCOMPARE(second->parentItem(), nullptr);
    QCOMPARE(second->childItems()->count(), 0);

    // A position item changed into a command joins the item before it.
    qobject_cast<SimpleMissionItem*>(second)->setCommand(MAV_CMD_DO_CHANGE_SPEED);
    QCOMPARE(second->parentItem(), first);
    QCOMPARE(first->childItems()->count(), 3);
    // And back: it has children of its own again, none of first's.
    qobject_cast<SimpleMissionItem*>(second)->setCommand(MAV_CMD_NAV_WAYPOINT);
    QCOMPARE(second->parentItem(), nullptr);
    QCOMPARE(first->childItems()->count(), 2);
}

void MissionControllerTest::previousAltitude_data()
{
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<int>("editedIndex");      // the item whose altitude is set first, or -1
    QTest::addColumn<double>("editedAltitude");
    QTest::addColumn<int>("editedMode");
    QTest::addColumn<int>("insertAt");
    QTest::addColumn<double>("altitude");
    QTest::addColumn<int>("mode");

    const int relative = OrvaneQmlGlobal::AltitudeModeRelative;
    const int absolute = OrvaneQmlGlobal::AltitudeModeAbsolute;
    QTest::newRow("after a waypoint at 80 m") << QStringList { "wp", "wp" } << 2 << 80.0 << relative << 3 << 80.0 << relative;
    QTest::newRow("after an absolute waypoint") << QStringList { "wp", "wp" } << 2 << 300.0 << absolute << 3 << 300.0 << absolute;
    QTest::newRow("between two waypoints") << QStringList { "wp", "wp" } << 1 << 80.0 << relative << 2 << 80.0 << relative;
    // Appended, a waypoint keeps the altitude every new item starts with.
    QTest::newRow("appended") << QStringList { "wp", "wp" } << 2 << 80.0 << relative << -1 << 50.0 << relative;
    // Items without altitude of their own, points of interest and the takeoff are passed over.
    QTest::newRow("past a point of interest") << QStringList { "wp", "poi" } << 1 << 80.0 << relative << 3 << 80.0 << relative;
    QTest::newRow("past a command") << QStringList { "wp", "cancel" } << 1 << 80.0 << relative << 3 << 80.0 << relative;
    QTest::newRow("past the takeoff to the settings")
        << QStringList { "takeoff" } << 1 << 33.0 << relative << 2 << 50.0 << relative;
    QTest::newRow("first item: the settings' altitude") << QStringList { "wp" } << 1 << 80.0 << relative << 1 << 50.0 << relative;
}

void MissionControllerTest::previousAltitude()
{
    QFETCH(QStringList, script);
    QFETCH(int, editedIndex);
    QFETCH(double, editedAltitude);
    QFETCH(int, editedMode);
    QFETCH(int, insertAt);
    QFETCH(double, altitude);
    QFETCH(int, mode);

    auto plan = _plan(_quad);
    MissionController* mission = plan->missionController();
    _edit(mission, script);
    auto* edited = mission->visualItems()->value<SimpleMissionItem*>(editedIndex);
    QVERIFY(edited);
    edited->altitude()->setRawValue(editedAltitude);
    edited->setAltitudeMode(static_cast<OrvaneQmlGlobal::AltitudeMode>(editedMode));

    auto* item = qobject_cast<SimpleMissionItem*>(mission->insertSimpleMissionItem(kOrigin.atDistanceAndAzimuth(5000, 0), insertAt));
    QVERIFY(item);
    QCOMPARE(item->altitude()->rawValue().toDouble(), altitude);
    QCOMPARE(int(item->altitudeMode()), mode);
}

// Without a planned home, the first item puts it 30 m north of itself, at altitude 0.
void MissionControllerTest::plannedHomeNorthOfTheFirstItem()
{
    auto plan = _plan(_quad);
    MissionController* mission = plan->missionController();
    QVERIFY(!mission->plannedHomePosition().isValid());
    const QGeoCoordinate first = kOrigin.atDistanceAndAzimuth(1000, 45);
    mission->insertSimpleMissionItem(first, -1);
    const QGeoCoordinate home = mission->plannedHomePosition();
    QVERIFY(home.isValid());
    QCOMPARE(qRound(first.distanceTo(home) * 100), 3000);
    QCOMPARE(qRound(first.azimuthTo(home)), 0);
    QCOMPARE(home.altitude(), 0.0);

    // Once set, later items leave it alone.
    mission->insertSimpleMissionItem(kOrigin.atDistanceAndAzimuth(3000, 45), -1);
    QCOMPARE(mission->plannedHomePosition(), home);
}

void MissionControllerTest::waypointDistanceCheck_data()
{
    QTest::addColumn<bool>("feet");
    QTest::addColumn<double>("distance");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("message");

    QTest::newRow("49 m") << false << 49.0 << false << "New location is too close. Must be greater than 50 m.";
    QTest::newRow("just over 50 m") << false << 50.01 << true << "";
    QTest::newRow("49.9 km") << false << 49900.0 << true << "";
    QTest::newRow("50.1 km") << false << 50100.0 << false << "New location is too far. Must be less than 50000 m.";
    QTest::newRow("49 m, feet") << true << 49.0 << false << "New location is too close. Must be greater than 164 ft.";
    QTest::newRow("50.1 km, feet") << true << 50100.0 << false << "New location is too far. Must be less than 164042 ft.";
}

void MissionControllerTest::waypointDistanceCheck()
{
    QFETCH(bool, feet);
    QFETCH(double, distance);
    QFETCH(bool, valid);
    QFETCH(QString, message);

    if (feet) {
        _bed.settings->manager->unitsSettings()->horizontalDistanceUnits()->setRawValue(UnitsSettings::HorizontalDistanceUnitsFeet);
    }
    auto plan = _plan(_quad);
    MissionController* mission = plan->missionController();
    const QGeoCoordinate next = kOrigin.atDistanceAndAzimuth(distance, 90);
    // Nothing inserted yet: nothing to measure against.
    QVERIFY(mission->isWaypointValid(next));

    mission->insertSimpleMissionItem(kOrigin, -1);
    QCOMPARE(mission->isWaypointValid(next), valid);
    QCOMPARE(_bed.settings->env.messages, message.isEmpty() ? QStringList() : QStringList { message });
}

// Once the items are gone (cleared, the last one removed, another plan loaded), a new
// waypoint is measured from nothing of theirs.
void MissionControllerTest::waypointDistanceAfterTheItemsGo_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("cleared") << "cleared";
    QTest::newRow("last item removed") << "removed";
    QTest::newRow("another plan loaded") << "loaded";
}

void MissionControllerTest::waypointDistanceAfterTheItemsGo()
{
    QFETCH(QString, how);
    auto plan = _plan(_quad);
    MissionController* mission = plan->missionController();
    const QGeoCoordinate far = kOrigin.atDistanceAndAzimuth(80000, 0);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("far.plan"));
    if (how == QLatin1String("loaded")) {
        mission->insertSimpleMissionItem(far.atDistanceAndAzimuth(500, 90), -1);
        QVERIFY(!plan->saveToFile(file).isEmpty());
        mission->removeAll();
    }
    mission->insertSimpleMissionItem(kOrigin, -1);
    QVERIFY(!mission->isWaypointValid(far));
    _bed.settings->env.messages.clear();
    if (how == QLatin1String("cleared")) {
        mission->removeAll();
    } else if (how == QLatin1String("removed")) {
        mission->removeVisualItem(1);
    } else {
        QVERIFY(plan->loadFromFile(file));
    }
    QVERIFY(mission->isWaypointValid(far));
    QCOMPARE(_bed.settings->env.messages, QStringList());
}

void MissionControllerTest::wingedAltitudeFloor_data()
{
    QTest::addColumn<int>("vehicleType");
    QTest::addColumn<double>("before");
    QTest::addColumn<double>("after");

    QTest::newRow("fixed wing at 50 m") << int(MAV_TYPE_FIXED_WING) << 50.0 << 100.0;
    QTest::newRow("fixed wing at 120 m") << int(MAV_TYPE_FIXED_WING) << 120.0 << 120.0;
    QTest::newRow("VTOL at 50 m") << int(MAV_TYPE_VTOL_TAILSITTER_QUADROTOR) << 50.0 << 100.0;
    QTest::newRow("multi-rotor at 50 m") << int(MAV_TYPE_QUADROTOR) << 50.0 << 50.0;
}

void MissionControllerTest::wingedAltitudeFloor()
{
    QFETCH(int, vehicleType);
    QFETCH(double, before);
    QFETCH(double, after);

    Vehicle* vehicle = _bed.vehicle(MAV_AUTOPILOT_PX4, static_cast<MAV_TYPE>(vehicleType));
    auto plan = _plan(vehicle);
    _bed.planView()->defaultMissionItemAltitude()->setRawValue(before);
    // The vehicle reports its type (as it does when its parameters arrive).
    emit vehicle->vehicleTypeChanged();
    QCOMPARE(_bed.planView()->defaultMissionItemAltitude()->rawValue().toDouble(), after);
}

void MissionControllerTest::newPlanTakesItsVehiclesDefaults_data()
{
    QTest::addColumn<int>("first");             // the vehicle the plan was for
    QTest::addColumn<int>("then");              // the vehicle it is for now
    QTest::addColumn<double>("own");            // the operator's default altitude
    QTest::addColumn<bool>("withItems");        // the plan held items when the vehicle came
    QTest::addColumn<double>("altitude");       // of the new plan
    QTest::addColumn<int>("mode");

    const int plane = MAV_TYPE_FIXED_WING;
    const int quad = MAV_TYPE_QUADROTOR;
    const int hgt = OrvaneQmlGlobal::AltitudeModeRelative;
    const int agl = OrvaneQmlGlobal::AltitudeModeAboveTerrain;
    QTest::newRow("quad after the plane") << plane << quad << 50.0 << false << 50.0 << hgt;
    QTest::newRow("quad after the plane, plan cleared") << plane << quad << 50.0 << true << 50.0 << hgt;
    QTest::newRow("plane after the quad") << quad << plane << 50.0 << false << 100.0 << agl;
    QTest::newRow("plane after the quad, plan cleared") << quad << plane << 50.0 << true << 100.0 << agl;
    QTest::newRow("quad after the plane, own altitude above the floor") << plane << quad << 120.0 << false << 120.0 << hgt;
    QTest::newRow("VTOL after the quad") << quad << int(MAV_TYPE_VTOL_TAILSITTER_QUADROTOR) << 30.0 << false << 100.0 << agl;
}

// Defaults follow the vehicle a plan is for: a new plan for a quad after a plane starts at
// the operator's own altitude, above home; one for a plane at the plane's floor, above
// the terrain. A plan that holds items is kept as it is until it is cleared.
void MissionControllerTest::newPlanTakesItsVehiclesDefaults()
{
    QFETCH(int, first);
    QFETCH(int, then);
    QFETCH(double, own);
    QFETCH(bool, withItems);
    QFETCH(double, altitude);
    QFETCH(int, mode);

    auto* modeSetting = qobject_cast<SettingsFact*>(_bed.planView()->missionAltitudeMode());
    QVERIFY(modeSetting);
    modeSetting->setUserOverride(false);
    _bed.planView()->defaultMissionItemAltitude()->setRawValue(own);
    Vehicle* firstVehicle = _bed.vehicle(MAV_AUTOPILOT_PX4, static_cast<MAV_TYPE>(first));
    Vehicle* thenVehicle = _bed.vehicle(MAV_AUTOPILOT_PX4, static_cast<MAV_TYPE>(then));
    auto plan = _plan(_quad);
    plan->setManagerVehicle(firstVehicle);
    MissionController* mission = plan->missionController();
    const bool firstWinged = first != MAV_TYPE_QUADROTOR;
    QCOMPARE(mission->settingsItem()->missionAltitude()->rawValue().toDouble(), firstWinged ? std::max(own, 100.0) : own);
    QCOMPARE(int(mission->settingsItem()->altitudeMode()),
             int(firstWinged ? OrvaneQmlGlobal::AltitudeModeAboveTerrain : OrvaneQmlGlobal::AltitudeModeRelative));

    if (withItems) {
        _edit(mission, { "wp" });
    }
    const int modeBefore = int(mission->settingsItem()->altitudeMode());
    plan->setManagerVehicle(thenVehicle);
    if (withItems) {
        // The plan is kept, its settings too.
        QCOMPARE(mission->visualItems()->count(), 2);
        QCOMPARE(int(mission->settingsItem()->altitudeMode()), modeBefore);
        mission->removeAll();
    }
    QCOMPARE(mission->settingsItem()->missionAltitude()->rawValue().toDouble(), altitude);
    QCOMPARE(int(mission->settingsItem()->altitudeMode()), mode);
    QCOMPARE(int(mission->globalAltitudeMode()), mode);
    // A waypoint of the new plan takes them.
    _edit(mission, { "wp" });
    auto* waypoint = mission->visualItems()->value<SimpleMissionItem*>(1);
    QVERIFY(waypoint);
    QCOMPARE(waypoint->altitude()->rawValue().toDouble(), altitude);
    QCOMPARE(int(waypoint->altitudeMode()), mode);
    // The operator's own altitude is what stays stored: a new plan for a quad has it again.
    mission->removeAll();
    plan->setManagerVehicle(_quad);
    QCOMPARE(_bed.planView()->defaultMissionItemAltitude()->rawValue().toDouble(), own);
    QCOMPARE(mission->settingsItem()->missionAltitude()->rawValue().toDouble(), own);
}

void MissionControllerTest::removableItems()
{
    auto plan = _plan(_quad);
    MissionController* mission = plan->missionController();
    _edit(mission, { "takeoff" });
    QVERIFY(!mission->isItemRemovable(0));
    // Only the settings item and the takeoff: the takeoff may go.
    QVERIFY(mission->isItemRemovable(1));
    _edit(mission, { "wp" });
    QVERIFY(!mission->isItemRemovable(1));
    QVERIFY(mission->isItemRemovable(2));
    // A number no item has.
    QVERIFY(mission->isItemRemovable(9));
}

void MissionControllerTest::uploadWarning()
{
    // A plan for a vehicle whose parameters are still on their way.
    PlanStation station;
    QObject::connect(&station.fixture.manager, &MultiVehicleManager::vehicleAdded, &station.fixture.manager,
                     [](Vehicle* v) { v->parameterManager()->setTimeScaleForTesting(20); });
    QVERIFY(station.fixture.connectVehicle(station.fake, QStringLiteral("fake")));
    station.fake.startHeartbeats(100);
    Vehicle* vehicle = station.fixture.waitForVehicle(station.fake.systemId());
    QVERIFY(vehicle);
    QVERIFY(!vehicle->parameterManager()->parametersReady());
    auto plan = _livePlan(vehicle);
    MissionController* mission = plan->missionController();
    QSignalSpy warningChanged(mission, &MissionController::missionNotReadyToUploadWarningChanged);
    QVERIFY(!mission->managerVehicleParamReady());
    QCOMPARE(mission->missionNotReadyToUploadWarning(), QStringLiteral("Warning: Waiting for vehicle parameters."));

    QTRY_VERIFY_WITH_TIMEOUT(mission->managerVehicleParamReady(), 20000);
    QCOMPARE(mission->missionNotReadyToUploadWarning(), QString());
    QCOMPARE(warningChanged.count(), 1);

    QVERIFY(mission->setProperty("missionHasCollision", true));
    QCOMPARE(warningChanged.count(), 2);
    QCOMPARE(mission->missionNotReadyToUploadWarning(), QStringLiteral("Warning: Mission contains terrain collisions."));
    // The same value again changes nothing.
    QVERIFY(mission->setProperty("missionHasCollision", true));
    QCOMPARE(warningChanged.count(), 2);
    QVERIFY(mission->setProperty("missionHasCollision", false));
    // A straight landing that cannot be reached; a multi-rotor has no text for it.
    mission->setValidStraightLanding(false);
    QCOMPARE(warningChanged.count(), 4);
    QCOMPARE(mission->missionNotReadyToUploadWarning(), QString());
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->initialPlanRequestComplete(), 20000);
}

void MissionControllerTest::unreachableLandingWarning_data()
{
    QTest::addColumn<int>("vehicleType");
    QTest::addColumn<QString>("warning");

    QTest::newRow("multi-rotor") << int(MAV_TYPE_QUADROTOR) << QString();
    QTest::newRow("fixed wing") << int(MAV_TYPE_FIXED_WING)
                                << QStringLiteral("Unable to reach the specified Touchdown point.\n"
                                                  "Increase the distance between Land Start and Touchdown\n"
                                                  "or decrease the altitude difference between them.");
    QTest::newRow("VTOL") << int(MAV_TYPE_VTOL_TAILSITTER_QUADROTOR)
                          << QStringLiteral("Unable to reach the specified Descent End point.\n"
                                            "Increase the distance between Descent Start and End\n"
                                            "or decrease the altitude difference between them.");
}

void MissionControllerTest::unreachableLandingWarning()
{
    QFETCH(int, vehicleType);
    QFETCH(QString, warning);

    auto plan = _plan(_bed.vehicle(MAV_AUTOPILOT_PX4, static_cast<MAV_TYPE>(vehicleType)));
    MissionController* mission = plan->missionController();
    QCOMPARE(mission->missionNotReadyToUploadWarning(), QString());
    mission->setValidStraightLanding(false);
    QCOMPARE(mission->missionNotReadyToUploadWarning(), warning);
}

void MissionControllerTest::offlinePlanRefusesVehicleOperations()
{
    auto plan = _plan(_quad);
    MissionController* mission = plan->missionController();
    _edit(mission, { "wp" });
    QTest::ignoreMessage(QtWarningMsg, "MissionControllerLog::loadFromVehicle called while offline");
    mission->loadFromVehicle();
    QTest::ignoreMessage(QtWarningMsg, "MissionControllerLog::removeAllFromVehicle called while offline");
    mission->removeAllFromVehicle();
    QCOMPARE(mission->visualItems()->count(), 2);
    QVERIFY(!mission->syncInProgress());
}

// Against the fake vehicle: the mission comes down, a second request during the
// transfer is refused, and the mission on the vehicle is cleared.
void MissionControllerTest::loadAndClearOnTheVehicle()
{
    PlanStation* station = _station();
    QVERIFY(station);
    station->peer.setItems(MAV_MISSION_TYPE_MISSION, { peerItem(MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, 47.40, 8.55, 40),
                                                        peerItem(MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, 47.41, 8.55, 40) });
    auto plan = _livePlan(station->vehicle);
    MissionController* mission = plan->missionController();
    QTRY_VERIFY_WITH_TIMEOUT(!mission->syncInProgress(), 20000);

    QSignalSpy syncChanged(mission, &PlanElementController::syncInProgressChanged);
    mission->loadFromVehicle();
    QVERIFY(mission->syncInProgress());
    QCOMPARE(syncChanged.count(), 1);
    QTest::ignoreMessage(QtWarningMsg, "MissionControllerLog::loadFromVehicle called while syncInProgress");
    mission->loadFromVehicle();
    QTest::ignoreMessage(QtWarningMsg, "MissionControllerLog::removeAllFromVehicle called while syncInProgress");
    mission->removeAllFromVehicle();
    QTRY_VERIFY_WITH_TIMEOUT(!mission->syncInProgress(), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(mission->visualItems()->count(), 3, 10000);
    QCOMPARE(station->sent(MAVLINK_MSG_ID_MISSION_CLEAR_ALL), 0);

    mission->removeAllFromVehicle();
    QVERIFY(mission->syncInProgress());
    QTRY_VERIFY_WITH_TIMEOUT(!mission->syncInProgress(), 20000);
    QCOMPARE(station->sent(MAVLINK_MSG_ID_MISSION_CLEAR_ALL), 1);
    QVERIFY(station->peer.items(MAV_MISSION_TYPE_MISSION).isEmpty());
}

void MissionControllerTest::resumeIndexInTheFlyView_data()
{
    QTest::addColumn<int>("vehicleIndex");   // the vehicle's current item, home not counted
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("resume");

    // Nine waypoints, 1 to 9 in the plan; PX4 holds them from 0, without the home.
    QTest::newRow("at the first waypoint") << 0 << 1 << 0;
    QTest::newRow("heading to the fourth") << 3 << 4 << 3;
    QTest::newRow("heading to the last") << 8 << 9 << 0;
}

void MissionControllerTest::resumeIndexInTheFlyView()
{
    QFETCH(int, vehicleIndex);
    QFETCH(int, current);
    QFETCH(int, resume);

    PlanStation* station = _station();
    QVERIFY(station);
    QList<FakeMissionPeer::Item> waypoints;
    for (int i = 0; i < 9; ++i) {
        waypoints << peerItem(MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, 47.40 + i * 0.01, 8.55, 40);
    }
    station->peer.setItems(MAV_MISSION_TYPE_MISSION, waypoints);
    // Flying the mission: PX4's main mode auto, sub mode mission.
    station->fake.setHeartbeatMode(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED, (4u << 16) | (4u << 24));
    Vehicle* vehicle = station->vehicle;
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->flightMode() == vehicle->missionFlightMode(), 10000);

    auto plan = std::make_unique<PlanMasterController>(_quad);
    plan->setManagerVehicle(vehicle);
    MissionController* mission = plan->missionController();
    QCOMPARE(mission->currentMissionIndex(), -1);
    QCOMPARE(mission->resumeMissionIndex(), 0);
    mission->start(true);
    QTRY_VERIFY_WITH_TIMEOUT(!mission->syncInProgress(), 20000);
    mission->loadFromVehicle();
    QTRY_COMPARE_WITH_TIMEOUT(mission->visualItems()->count(), 10, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!mission->syncInProgress(), 20000);

    QSignalSpy resumeChanged(mission, &MissionController::resumeMissionIndexChanged);
    station->peer.sendMissionCurrent(static_cast<uint16_t>(vehicleIndex));
    QTRY_COMPARE_WITH_TIMEOUT(mission->currentMissionIndex(), current, 10000);
    // The resume point follows with the next heartbeat in mission mode.
    QTRY_VERIFY_WITH_TIMEOUT(resumeChanged.count() > 0, 10000);
    QCOMPARE(mission->resumeMissionIndex(), resume);
    station->fake.setHeartbeatMode(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED, 3u << 16);
}

// A vehicle that lands with no position yet: the planned home is taken as soon as the
// vehicle reports one.
void MissionControllerTest::plannedHomeFollowsTheLandedVehicle()
{
    auto station = std::make_unique<PlanStation>();
    QVERIFY(station->start());
    Vehicle* vehicle = station->vehicle;
    QVERIFY(!vehicle->coordinate().isValid());
    auto plan = _livePlan(vehicle);
    MissionController* mission = plan->missionController();
    QVERIFY(!mission->settingsItem()->coordinate().isValid());
    QSignalSpy takeoffChanged(mission, &MissionController::takeoffMissionItemChanged);

    mavlink_message_t message;
    mavlink_msg_extended_sys_state_pack_chan(station->fake.systemId(), 1, MAVLINK_COMM_0, &message, MAV_VTOL_STATE_UNDEFINED,
                                             MAV_LANDED_STATE_IN_AIR);
    station->fake.sendMessage(message);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->flying(), 10000);
    mavlink_msg_extended_sys_state_pack_chan(station->fake.systemId(), 1, MAVLINK_COMM_0, &message, MAV_VTOL_STATE_UNDEFINED,
                                             MAV_LANDED_STATE_ON_GROUND);
    station->fake.sendMessage(message);
    QTRY_VERIFY_WITH_TIMEOUT(!vehicle->flying(), 10000);
    QVERIFY(!mission->settingsItem()->coordinate().isValid());

    const QGeoCoordinate landed(47.3712, 8.5423);
    mavlink_msg_global_position_int_pack_chan(station->fake.systemId(), 1, MAVLINK_COMM_0, &message, 0,
                                              int32_t(std::lround(landed.latitude() * 1e7)),
                                              int32_t(std::lround(landed.longitude() * 1e7)), 488000, 0, 0, 0, 0, UINT16_MAX);
    station->fake.sendMessage(message);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->coordinate().isValid(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(mission->settingsItem()->coordinate().isValid(), 10000);
    QCOMPARE(qRound(mission->settingsItem()->coordinate().distanceTo(landed)), 0);
    QVERIFY(takeoffChanged.count() >= 1);
}

// A plan that is the vehicle's mission stays so when the vehicle lands half a metre from
// where it was launched: the planned home and the takeoff on it follow the vehicle there,
// which is no edit of the operator's. An edit made before, and a planned home the operator
// moves, still make the plan one that is not on the vehicle.
void MissionControllerTest::followingTheLandedVehicleIsNoEdit_data()
{
    QTest::addColumn<QString>("operatorStep");   // "none", "altitude", "move home"
    QTest::addColumn<bool>("dirty");

    QTest::newRow("the vehicle's, unedited") << "none" << false;
    QTest::newRow("edited") << "altitude" << true;
    QTest::newRow("planned home moved by the operator") << "move home" << true;
}

void MissionControllerTest::followingTheLandedVehicleIsNoEdit()
{
    QFETCH(QString, operatorStep);
    QFETCH(bool, dirty);

    auto station = std::make_unique<PlanStation>();
    QVERIFY(station->start());
    Vehicle* vehicle = station->vehicle;
    const uint8_t systemId = static_cast<uint8_t>(station->fake.systemId());
    mavlink_message_t message;
    auto reportPosition = [&](const QGeoCoordinate& position) {
        mavlink_msg_global_position_int_pack_chan(systemId, 1, MAVLINK_COMM_0, &message, 0,
                                                  int32_t(std::lround(position.latitude() * 1e7)),
                                                  int32_t(std::lround(position.longitude() * 1e7)), 488000, 0, 0, 0, 0,
                                                  UINT16_MAX);
        station->fake.sendMessage(message);
    };
    auto reportLanded = [&](uint8_t state) {
        mavlink_msg_extended_sys_state_pack_chan(systemId, 1, MAVLINK_COMM_0, &message, MAV_VTOL_STATE_UNDEFINED, state);
        station->fake.sendMessage(message);
    };
    // A launch point whose degrees read alike from the position report and the mission
    // item: the takeoff downloaded stands exactly on it.
    reportPosition(QGeoCoordinate(47.3977, 8.5456));
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->coordinate().isValid(), 10000);
    // The vehicle holds a mission taking off where it stands.
    const QGeoCoordinate launch = vehicle->coordinate();
    const QGeoCoordinate east = launch.atDistanceAndAzimuth(300, 90);
    station->peer.setItems(MAV_MISSION_TYPE_MISSION,
                           { peerItem(MAV_CMD_NAV_TAKEOFF, MAV_FRAME_GLOBAL_RELATIVE_ALT, launch.latitude(), launch.longitude(), 20),
                             peerItem(MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, east.latitude(), east.longitude(), 30) });

    auto plan = _livePlan(vehicle);
    MissionController* mission = plan->missionController();
    QTRY_VERIFY_WITH_TIMEOUT(!mission->syncInProgress(), 20000);
    mission->loadFromVehicle();
    QTRY_COMPARE_WITH_TIMEOUT(mission->visualItems()->count(), 3, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!mission->syncInProgress(), 20000);
    MissionSettingsItem* home = mission->settingsItem();
    auto* takeoff = qobject_cast<TakeoffMissionItem*>(mission->takeoffMissionItem());
    QVERIFY(takeoff);
    QVERIFY(takeoff->launchTakeoffAtSameLocation());
    QVERIFY(home->coordinate().distanceTo(launch) < 0.05);
    auto* waypoint = mission->visualItems()->value<SimpleMissionItem*>(2);
    QVERIFY(waypoint);
    QVERIFY(!mission->dirty());

    if (operatorStep == QLatin1String("altitude")) {
        waypoint->altitude()->setRawValue(waypoint->altitude()->rawValue().toDouble() + 5);
    } else if (operatorStep == QLatin1String("move home")) {
        const QGeoCoordinate moved = launch.atDistanceAndAzimuth(3, 0);
        home->setCoordinate(moved);
        QVERIFY(takeoff->coordinate().distanceTo(moved) < 0.05);
    }

    // The flight: up, and down again half a metre away.
    reportLanded(MAV_LANDED_STATE_IN_AIR);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->flying(), 10000);
    const QGeoCoordinate landed = launch.atDistanceAndAzimuth(0.5, 45);
    reportPosition(landed);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->coordinate().distanceTo(landed) < 0.05, 10000);
    reportLanded(MAV_LANDED_STATE_ON_GROUND);
    QTRY_VERIFY_WITH_TIMEOUT(!vehicle->flying(), 10000);

    QTRY_VERIFY_WITH_TIMEOUT(home->coordinate().distanceTo(landed) < 0.05, 10000);
    QVERIFY(takeoff->coordinate().distanceTo(landed) < 0.05);
    QCOMPARE(mission->dirty(), dirty);
    QCOMPARE(plan->dirty(), dirty);
}

void MissionControllerTest::sendToVehiclePreCheck_data()
{
    QTest::addColumn<QString>("manager");    // "offline", "live", "live under another plan"
    QTest::addColumn<bool>("armed");
    QTest::addColumn<bool>("missionMode");
    QTest::addColumn<int>("state");

    QTest::newRow("offline") << "offline" << false << false << int(MissionController::SendToVehiclePreCheckStateNoActiveVehicle);
    QTest::newRow("live, on the ground") << "live" << false << false << int(MissionController::SendToVehiclePreCheckStateOk);
    QTest::newRow("live, armed, another mode") << "live" << true << false << int(MissionController::SendToVehiclePreCheckStateOk);
    QTest::newRow("live, flying the mission")
        << "live" << true << true << int(MissionController::SendToVehiclePreCheckStateActiveMission);
    QTest::newRow("plan made for a fixed wing")
        << "fixed wing plan" << false << false << int(MissionController::SendToVehiclePreCheckStateFirwmareVehicleMismatch);
}

void MissionControllerTest::sendToVehiclePreCheck()
{
    QFETCH(QString, manager);
    QFETCH(bool, armed);
    QFETCH(bool, missionMode);
    QFETCH(int, state);

    std::unique_ptr<PlanMasterController> plan;
    if (manager == QLatin1String("offline")) {
        plan = _plan(_quad);
    } else {
        PlanStation* station = _station();
        QVERIFY(station);
        // PX4's mission mode: main mode auto, sub mode mission.
        constexpr uint32_t kPx4Mission = (4u << 16) | (4u << 24);
        constexpr uint32_t kPx4Position = 3u << 16;
        station->fake.setArmed(armed);
        station->fake.setHeartbeatMode(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED, missionMode ? kPx4Mission : kPx4Position);
        Vehicle* vehicle = station->vehicle;
        QTRY_VERIFY_WITH_TIMEOUT(vehicle->armed() == armed
                                     && (vehicle->flightMode() == vehicle->missionFlightMode()) == missionMode,
                                 10000);
        if (manager == QLatin1String("live")) {
            plan = _livePlan(vehicle);
        } else {
            plan = _plan(_bed.vehicle(MAV_AUTOPILOT_PX4, MAV_TYPE_FIXED_WING));
            plan->setManagerVehicle(vehicle);
        }
    }
    QCOMPARE(int(plan->missionController()->sendToVehiclePreCheck()), state);
    if (_live) {
        _live->fake.setArmed(false);
    }
}

QTEST_MAIN(MissionControllerTest)
#include "tst_MissionController.moc"
