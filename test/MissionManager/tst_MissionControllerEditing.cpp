// Editing a mission: the inserts of each kind, removals, the current item of the plan
// view with the flags that say which inserts it allows, and the check of the commands a
// vehicle model accepts before an upload to a fake vehicle over UDP loopback.

#include "PlanItemTestSupport.h"
#include "PlanTransferSupport.h"

#include "MissionCommandTree.h"
#include "LandingComplexItem.h"
#include "MissionController.h"
#include "CameraSection.h"
#include "CorridorScanComplexItem.h"
#include "MissionSettingsItem.h"
#include "SimpleMissionItem.h"
#include "StructureScanComplexItem.h"
#include "SurveyComplexItem.h"
#include "TakeoffMissionItem.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <cmath>

#include <memory>

namespace {

// Positions in these tests are measured from this point by distance and azimuth, so the expected
// distances hold without any further fixed coordinates. The points the edit script places lie due
// east of it.
const QGeoCoordinate kOrigin(47.3977, 8.5456);

// The expected answers of the controller for one selected item. The data rows fill this by
// position, so { false, true, false, true } reads as: other items allowed too, takeoff allowed,
// landing refused, fly-through allowed. Reordering the fields would change the meaning of each row
// and still compile, as they are all bool.
struct Flags {
    bool onlyInsertTakeoff;
    bool insertTakeoff;
    bool insertLand;
    bool flyThrough;
};

} // namespace

// Lets Flags be a column type for addColumn and QFETCH. The macro specialises a Qt template, so it
// has to stand at global scope, outside the unnamed namespace that holds the struct.
Q_DECLARE_METATYPE(Flags)

class MissionControllerEditingTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls these four by name: the first two once around the whole run, init and cleanup
    // around each data row. State that must not leak from one row into the next is therefore reset
    // in the latter pair.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    // A slot whose name ends in _data fills the table for the slot of the same name without the
    // ending, which then runs once per row. Renaming one of the pair without the other leaves the
    // test without its rows.
    void insertionFlags_data();
    void insertionFlags();
    void takeoffNotRequiredSettingRecomputesTheFlags();
    void regionOfInterestState_data();
    void regionOfInterestState();
    void currentItemSignalsInOrder();
    void newItemMadeCurrent();
    void loiterInsertIsNumberedAndWired();
    void takeoffInsert_data();
    void takeoffInsert();
    void secondTakeoffIsRefused();
    void landInsertWithoutPattern_data();
    void landInsertWithoutPattern();
    void patternNamesInsertNothing_data();
    void patternNamesInsertNothing();
    void landPatternEndActions_data();
    void landPatternEndActions();
    void regionOfInterestInserts_data();
    void regionOfInterestInserts();
    void everyInsertMarksThePlanChanged_data();
    void everyInsertMarksThePlanChanged();
    void removalWithBadIndex_data();
    void removalWithBadIndex();
    void removalMakesTheNextItemCurrent_data();
    void removalMakesTheNextItemCurrent();
    void removalBySequenceNumber();
    void removingTheTakeoff();
    void scanInsertTakesThePreviousAltitude_data();
    void scanInsertTakesThePreviousAltitude();
    void newItemsTakeMissionStartsAltitudeAndFrame_data();
    void newItemsTakeMissionStartsAltitudeAndFrame();
    void lastScanRemovalUndoesTheCameraSetUp_data();
    void lastScanRemovalUndoesTheCameraSetUp();
    void unsupportedCommandStopsTheUpload();

private:
    // Returns a started plan that the caller owns. The tests take raw pointers to its mission
    // controller and items, and use them while the returned pointer is still in scope.
    std::unique_ptr<PlanMasterController> _plan(Vehicle* vehicle);
    // A plan edited offline for a PX4 multi-rotor and bound to a live vehicle.
    std::unique_ptr<PlanMasterController> _livePlan(Vehicle* vehicle);
    // "wp", "loiter", "poi", "cancel", "land", "takeoff"; "@k" inserts at position k.
    void _edit(MissionController* mission, const QStringList& script);
    // Maps the vehicle names of the data tables to an autopilot and an airframe type. The vehicle
    // comes from the test bed, and callers do not delete it.
    Vehicle* _vehicle(const QString& kind);

    // Shared by all tests of the class. It is declared before the command tree, which is built on
    // the bed's plugins, so that the tree is also destroyed first if cleanupTestCase did not run.
    PlanItemTestBed _bed;
    std::unique_ptr<MissionCommandTree> _tree;
    // Number of script steps played so far in the current row. It spaces out the points that _edit
    // makes, and init sets it back to 0, so that a script gives the same positions in whichever
    // order the tests run.
    int _nextPoint = 0;
};

void MissionControllerEditingTest::initTestCase()
{
    // The bed comes up before the command tree, because the tree is constructed with the bed's
    // plugin object.
    _bed.start();
    _tree = std::make_unique<MissionCommandTree>(_bed.plugins.get());
}

void MissionControllerEditingTest::cleanupTestCase()
{
    // Reverse order of the set-up: the tree was given the bed's plugins, so it goes while they are
    // still there.
    _tree.reset();
    _bed.stop();
}

void MissionControllerEditingTest::init()
{
    // Brings the bed back to its editing state before each row. The takeoff setting is then
    // written explicitly, because two tests turn it on and the other expectations are stated for a
    // plan that needs a takeoff.
    _bed.resetForEditing();
    _bed.planView()->takeoffItemNotRequired()->setRawValue(false);
    _nextPoint = 0;
}

void MissionControllerEditingTest::cleanup()
{
    // Messages to the user pile up in a list that outlives the plan. Some tests compare the whole
    // list or expect it to be empty, so a message left over from an earlier row would fail them.
    _bed.settings->env.messages.clear();
}

std::unique_ptr<PlanMasterController> MissionControllerEditingTest::_plan(Vehicle* vehicle)
{
    auto plan = std::make_unique<PlanMasterController>(vehicle);
    // The mission controller is started before it is handed out, so a test can insert items at
    // once. The plan then holds just its settings item, at index 0, and inserted items count from
    // 1.
    plan->missionController()->start(false);
    return plan;
}

std::unique_ptr<PlanMasterController> MissionControllerEditingTest::_livePlan(Vehicle* vehicle)
{
    auto plan = _plan(_vehicle("quad"));
    plan->setManagerVehicle(vehicle);
    return plan;
}

Vehicle* MissionControllerEditingTest::_vehicle(const QString& kind)
{
    // The names are compared exactly, including case. Whatever matches none of the three, "quad"
    // among them, falls through to the PX4 quadrotor at the end.
    if (kind == QLatin1String("fixed wing")) {
        return _bed.vehicle(MAV_AUTOPILOT_PX4, MAV_TYPE_FIXED_WING);
    }
    if (kind == QLatin1String("VTOL")) {
        return _bed.vehicle(MAV_AUTOPILOT_PX4, MAV_TYPE_VTOL_TAILSITTER_QUADROTOR);
    }
    // Still a quadrotor, but with an autopilot whose firmware does not list the newer region of
    // interest commands, which the row "generic firmware" depends on.
    if (kind == QLatin1String("generic")) {
        return _bed.vehicle(MAV_AUTOPILOT_GENERIC, MAV_TYPE_QUADROTOR);
    }
    return _bed.vehicle(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
}

// Plays a short script of inserts, one word per step, through the same controller methods the
// tests examine. The QVERIFY and QFAIL macros return from this helper alone: the test is marked as
// failed, but the calling function runs on with the items inserted up to then.
void MissionControllerEditingTest::_edit(MissionController* mission, const QStringList& script)
{
    for (const QString& step : script) {
        // "wp@1" splits into "wp" and "1" and inserts at index 1, while "wp" alone keeps index -1,
        // which appends. Index 0 belongs to the settings item, so useful positions start at 1.
        const QStringList parts = step.split(QLatin1Char('@'));
        const QString what = parts[0];
        const int index = parts.count() > 1 ? parts[1].toInt() : -1;
        // The counter goes up for each step, also for those that take no position. The script {
        // "wp", "poi", "wp" } thus uses points 200, 400 and 600 m east, and since it is raised
        // before use, no step lands on kOrigin itself.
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
        } else if (what == QLatin1String("orbit landing")) {
            // The pattern type is the fourth argument, so the third has to be written out here.
            // The plain "land" step leaves the type off and gets a return to launch instead of a
            // pattern.
            QVERIFY(mission->insertLandItem(point, index, false, MissionSegmentModel::OrbitLand));
        } else if (what == QLatin1String("straight landing")) {
            QVERIFY(mission->insertLandItem(point, index, false, MissionSegmentModel::VtolStraightLand));
        } else if (what == QLatin1String("takeoff")) {
            // No index is passed on: the controller picks the place of a takeoff itself, so an
            // "@k" after this word would have no effect.
            QVERIFY(mission->insertTakeoffItem(point));
        } else {
            // A misspelt step fails the row here, where skipping it would leave a shorter plan and
            // a puzzling failure later on.
            QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
        }
    }
}

// Each row builds a plan by script, selects one item by sequence number and lists the four answers
// expected for it. The settings item is number 0 and the first script item number 1, unless a
// takeoff is put in front of it.
void MissionControllerEditingTest::insertionFlags_data()
{
    QTest::addColumn<QString>("vehicle");
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<bool>("takeoffNotRequired");
    QTest::addColumn<int>("current");   // sequence number selected
    QTest::addColumn<Flags>("flags");   // only takeoff, takeoff, land, fly-through

    // On an empty plan that needs a takeoff, the takeoff is the one thing offered. The next row
    // lifts that requirement: a landing and fly-through commands become possible, and a takeoff
    // stays possible as well.
    QTest::newRow("only the settings item") << "quad" << QStringList() << false << 0 << Flags { true, true, false, false };
    QTest::newRow("only the settings item, no takeoff needed")
        << "quad" << QStringList() << true << 0 << Flags { false, true, true, true };
    // Items follow the settings item, so a landing is refused here, but there is no takeoff yet
    // and one can still be put in front. The plan is no longer empty, so it is not restricted to a
    // takeoff either.
    QTest::newRow("settings current before waypoints")
        << "quad" << QStringList { "wp", "wp" } << false << 0 << Flags { false, true, false, true };
    // This row and the next differ in the selection alone: a landing is refused at waypoint 1,
    // which has another one behind it, and allowed at waypoint 2, which ends the plan.
    QTest::newRow("first of two waypoints") << "quad" << QStringList { "wp", "wp" } << false << 1 << Flags { false, false, false, true };
    QTest::newRow("last waypoint") << "quad" << QStringList { "wp", "wp" } << false << 2 << Flags { false, false, true, true };
    // The script adds the takeoff last, yet it goes in front of the waypoint. The order is then
    // settings 0, takeoff 1, waypoint 2, and between the settings item and the takeoff nothing may
    // be inserted.
    QTest::newRow("settings current before the takeoff")
        << "quad" << QStringList { "wp", "takeoff" } << false << 0 << Flags { false, false, false, false };
    // Number 2 is the waypoint, moved back by the takeoff that took number 1. As the last item it
    // allows a landing.
    QTest::newRow("waypoint after the takeoff")
        << "quad" << QStringList { "wp", "takeoff" } << false << 2 << Flags { false, false, true, true };
    // Winged vehicles: nothing lands after a landing, and nothing is flown through after it.
    QTest::newRow("fixed wing, waypoint before the return")
        << "fixed wing" << QStringList { "wp", "land" } << false << 1 << Flags { false, false, false, true };
    QTest::newRow("fixed wing, the return") << "fixed wing" << QStringList { "wp", "land" } << false << 2
                                             << Flags { false, false, false, false };
    QTest::newRow("fixed wing, last waypoint without landing")
        << "fixed wing" << QStringList { "wp", "wp" } << false << 2 << Flags { false, false, true, true };
    // A landing pattern is a landing like the others.
    QTest::newRow("fixed wing, waypoint before the landing pattern")
        << "fixed wing" << QStringList { "wp", "orbit landing" } << false << 1 << Flags { false, false, false, true };
    // A pattern is selected by its first sequence number. The orbit landing of a plane covers 2 to
    // 7 here, since it writes six mission items, and 2 stands for the whole of it.
    QTest::newRow("fixed wing, the landing pattern")
        << "fixed wing" << QStringList { "wp", "orbit landing" } << false << 2 << Flags { false, false, false, false };
    QTest::newRow("VTOL, the straight landing pattern")
        << "VTOL" << QStringList { "wp", "straight landing" } << false << 2 << Flags { false, false, false, false };
    // A multi-rotor's landing does not count.
    QTest::newRow("multi-rotor, the return") << "quad" << QStringList { "wp", "land" } << false << 2
                                              << Flags { false, false, true, true };
}

void MissionControllerEditingTest::insertionFlags()
{
    QFETCH(QString, vehicle);
    QFETCH(QStringList, script);
    QFETCH(bool, takeoffNotRequired);
    QFETCH(int, current);
    QFETCH(Flags, flags);

    // Written before the plan is made, so the controller sees the row's value from its start. The
    // change of the setting under an open plan has a test of its own.
    _bed.planView()->takeoffItemNotRequired()->setRawValue(takeoffNotRequired);
    auto plan = _plan(_vehicle(vehicle));
    MissionController* mission = plan->missionController();
    _edit(mission, script);
    // The second argument forces the update. Without it, selecting an item that is current already
    // does nothing, and the flags would be those of an earlier moment.
    mission->setCurrentPlanViewSeqNum(current, true);

    QCOMPARE(mission->currentPlanViewSeqNum(), current);
    QCOMPARE(mission->onlyInsertTakeoffValid(), flags.onlyInsertTakeoff);
    QCOMPARE(mission->isInsertTakeoffValid(), flags.insertTakeoff);
    QCOMPARE(mission->isInsertLandValid(), flags.insertLand);
    QCOMPARE(mission->flyThroughCommandsAllowed(), flags.flyThrough);
}

// The flags depend on a setting as well as on the selection. This checks that a change of the
// setting alone refreshes them, without the item being selected again.
void MissionControllerEditingTest::takeoffNotRequiredSettingRecomputesTheFlags()
{
    auto plan = _plan(_vehicle("quad"));
    MissionController* mission = plan->missionController();
    mission->setCurrentPlanViewSeqNum(0, true);
    QVERIFY(mission->onlyInsertTakeoffValid());
    QVERIFY(!mission->isInsertLandValid());
    // No selection call follows this line on purpose: the flags read next must have been
    // recomputed by the change itself, with the settings item still current.
    _bed.planView()->takeoffItemNotRequired()->setRawValue(true);
    QVERIFY(!mission->onlyInsertTakeoffValid());
    QVERIFY(mission->isInsertLandValid());
    QCOMPARE(mission->currentPlanViewSeqNum(), 0);
}

void MissionControllerEditingTest::regionOfInterestState_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<bool>("active");
    QTest::addColumn<bool>("beginIsCurrent");

    // settings 0, waypoint 1, point of interest 2, waypoint 3, its cancel 4, waypoint 5
    QTest::newRow("before the start") << 1 << false << false;
    // The region counts as active from its start item up to, but not including, the cancel: items
    // 2 and 3 report it, items 1, 4 and 5 do not. The begin flag is true for item 2 alone.
    QTest::newRow("the start") << 2 << true << true;
    QTest::newRow("between start and cancel") << 3 << true << false;
    QTest::newRow("the cancel") << 4 << false << false;
    QTest::newRow("after the cancel") << 5 << false << false;
}

void MissionControllerEditingTest::regionOfInterestState()
{
    QFETCH(int, current);
    QFETCH(bool, active);
    QFETCH(bool, beginIsCurrent);

    auto plan = _plan(_vehicle("quad"));
    MissionController* mission = plan->missionController();
    // Five steps give the items 1 to 5, one sequence number each, so the numbers in the table are
    // also positions in the item list.
    _edit(mission, { "wp", "poi", "wp", "cancel", "wp" });
    // Selected from an item inside the region, then the row's item.
    mission->setCurrentPlanViewSeqNum(3, true);
    QVERIFY(mission->isROIActive());
    // Not forced, so in the row for item 3 this call leaves the selection as it is, and the flags
    // must still hold. In the other rows it moves the selection out of the state checked just
    // above.
    mission->setCurrentPlanViewSeqNum(current, false);
    QCOMPARE(mission->isROIActive(), active);
    QCOMPARE(mission->isROIBeginCurrentItem(), beginIsCurrent);
    // The item left behind must lose its current mark. The row that selects item 3 is excepted,
    // because there the old and the new item are the same.
    if (current != 3) {
        QVERIFY(!mission->visualItems()->value<VisualMissionItem*>(3)->isCurrentItem());
    }
    QVERIFY(mission->visualItems()->value<VisualMissionItem*>(current)->isCurrentItem());
}

void MissionControllerEditingTest::currentItemSignalsInOrder()
{
    auto plan = _plan(_vehicle("quad"));
    MissionController* mission = plan->missionController();
    _edit(mission, { "wp", "wp" });
    // Selected before anything is connected, so these emissions are not recorded and the forced
    // call further down really meets an item that is already current.
    mission->setCurrentPlanViewSeqNum(1, true);

    QStringList emitted;
    // Connects one signal without parameters to the common list. The name is captured by value
    // because the inner lambda outlives this call, while the list is captured by reference so that
    // all signals write to the same one. Sender and receiver share a thread, so each entry is
    // added at the moment of emission and the list shows the true order.
    const auto record = [&emitted, mission](void (MissionController::*signal)(), const char* name) {
        QObject::connect(mission, signal, mission, [&emitted, name] { emitted << QString::fromLatin1(name); });
    };
    record(&MissionController::currentPlanViewSeqNumChanged, "seqNum");
    record(&MissionController::currentPlanViewVIIndexChanged, "viIndex");
    record(&MissionController::currentPlanViewItemChanged, "item");
    record(&MissionController::splitSegmentChanged, "splitSegment");
    record(&MissionController::onlyInsertTakeoffValidChanged, "onlyTakeoff");
    record(&MissionController::isInsertTakeoffValidChanged, "takeoff");
    record(&MissionController::isInsertLandValidChanged, "land");
    record(&MissionController::isROIActiveChanged, "roiActive");
    record(&MissionController::isROIBeginCurrentItemChanged, "roiBegin");
    record(&MissionController::flyThroughCommandsAllowedChanged, "flyThrough");
    record(&MissionController::previousCoordinateChanged, "previous");
    // Compared as a whole list, so a missing signal, one sent twice and two that swapped places
    // all fail. A new signal in the controller's update needs an entry both here and in the
    // records above.
    const QStringList order { "seqNum", "viIndex", "item", "splitSegment", "onlyTakeoff", "takeoff",
                              "land", "roiActive", "roiBegin", "flyThrough", "previous" };

    // Forced, the same item again reports every flag, in this order.
    mission->setCurrentPlanViewSeqNum(1, true);
    QCOMPARE(emitted, order);
    // Not forced, the same item changes nothing.
    emitted.clear();
    mission->setCurrentPlanViewSeqNum(1, false);
    QVERIFY(emitted.isEmpty());
    // A move to another item reports each flag, whether its value changed or not. From waypoint 1
    // to 2 the landing flag goes from false to true, while the takeoff flag is false at both, and
    // both signals are still expected.
    mission->setCurrentPlanViewSeqNum(2, false);
    QCOMPARE(emitted, order);
}

void MissionControllerEditingTest::newItemMadeCurrent()
{
    auto plan = _plan(_vehicle("quad"));
    MissionController* mission = plan->missionController();
    _edit(mission, { "wp", "wp" });
    // Read before the insert, while this is the last item: the second script point, 400 m east.
    // The new item goes 3 km north, so the two positions cannot be mistaken for each other.
    const QGeoCoordinate second = mission->visualItems()->value<VisualMissionItem*>(2)->coordinate();
    VisualMissionItem* item = mission->insertSimpleMissionItem(kOrigin.atDistanceAndAzimuth(3000, 0), -1, true);
    QCOMPARE(mission->currentPlanViewItem(), item);
    // Settings 0 and two waypoints come first, so the appended item is number 3. Its list index is
    // 3 as well, because each item before it takes exactly one sequence number.
    QCOMPARE(mission->currentPlanViewSeqNum(), 3);
    QCOMPARE(mission->currentPlanViewVIIndex(), 3);
    QVERIFY(item->isCurrentItem());
    QVERIFY(!mission->visualItems()->value<VisualMissionItem*>(2)->isCurrentItem());
    // The last position before the new item.
    QCOMPARE(mission->previousCoordinate(), second);
}

// A loiter put before other items is numbered, current and wired like every other
// insert.
void MissionControllerEditingTest::loiterInsertIsNumberedAndWired()
{
    auto plan = _plan(_vehicle("quad"));
    MissionController* mission = plan->missionController();
    _edit(mission, { "wp", "wp" });
    // Inserted at 1, which pushes the two waypoints to 2 and 3. Appending would not show whether
    // the items behind are renumbered.
    auto* loiter = qobject_cast<SimpleMissionItem*>(mission->insertLoiterIndefiniteItem(1, true));
    QVERIFY(loiter);
    QCOMPARE(loiter->command(), int(MAV_CMD_NAV_LOITER_UNLIM));
    // A loiter is inserted without a position: its coordinate is invalid, and the wizard mode
    // marks it as still to be completed.
    QVERIFY(loiter->wizardMode());
    QVERIFY(!loiter->coordinate().isValid());
    QmlObjectListModel* items = mission->visualItems();
    QCOMPARE(items->value<VisualMissionItem*>(1), loiter);
    // Covers the items behind the insert as well as the loiter: settings 0, loiter 1, waypoints 2
    // and 3.
    for (int i = 0; i < items->count(); ++i) {
        QCOMPARE(items->value<VisualMissionItem*>(i)->sequenceNumber(), i);
    }
    QCOMPARE(mission->currentPlanViewItem(), loiter);
    QCOMPARE(mission->currentPlanViewSeqNum(), 1);

    // Its command changes reach the controller: as a command it joins the settings item.
    loiter->setCommand(MAV_CMD_DO_CHANGE_SPEED);
    QCOMPARE(loiter->parentItem(), items->value<VisualMissionItem*>(0));
}

// The last column is the list position at which the takeoff must end up. It is compared with the
// sequence number too, as each item in these scripts takes one number.
void MissionControllerEditingTest::takeoffInsert_data()
{
    QTest::addColumn<QString>("vehicle");
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("position");

    QTest::newRow("multi-rotor, empty mission") << "quad" << QStringList() << int(MAV_CMD_NAV_TAKEOFF) << 1;
    QTest::newRow("multi-rotor, before the first waypoint")
        << "quad" << QStringList { "wp", "wp" } << int(MAV_CMD_NAV_TAKEOFF) << 1;
    // Commands without a position stay in front of it.
    QTest::newRow("after a leading command") << "quad" << QStringList { "cancel", "wp" } << int(MAV_CMD_NAV_TAKEOFF) << 2;
    // A VTOL has a takeoff command of its own, while the plane in the next row shares the plain
    // one with the multi-rotor.
    QTest::newRow("VTOL") << "VTOL" << QStringList { "wp" } << int(MAV_CMD_NAV_VTOL_TAKEOFF) << 1;
    QTest::newRow("fixed wing") << "fixed wing" << QStringList { "wp" } << int(MAV_CMD_NAV_TAKEOFF) << 1;
}

void MissionControllerEditingTest::takeoffInsert()
{
    QFETCH(QString, vehicle);
    QFETCH(QStringList, script);
    QFETCH(int, command);
    QFETCH(int, position);

    auto plan = _plan(_vehicle(vehicle));
    MissionController* mission = plan->missionController();
    _edit(mission, script);
    // Created after the script has run, so what it counts comes from the takeoff insert alone. The
    // check below asks for at least one emission, not for an exact number.
    QSignalSpy takeoffChanged(mission, &MissionController::takeoffMissionItemChanged);
    // An invalid coordinate is accepted: where the takeoff goes in the list is decided by the
    // items already there and does not depend on a position.
    auto* takeoff = qobject_cast<TakeoffMissionItem*>(mission->insertTakeoffItem(QGeoCoordinate(), true));
    QVERIFY(takeoff);
    QCOMPARE(takeoff->command(), command);
    QCOMPARE(mission->visualItems()->value<VisualMissionItem*>(position), takeoff);
    QCOMPARE(mission->takeoffMissionItem(), takeoff);
    QVERIFY(mission->hasTakeoffMissionItem());
    QVERIFY(takeoffChanged.count() >= 1);
    QCOMPARE(mission->currentPlanViewItem(), takeoff);
    QCOMPARE(takeoff->sequenceNumber(), position);
    QVERIFY(!mission->isInsertTakeoffValid());
}

void MissionControllerEditingTest::secondTakeoffIsRefused()
{
    auto plan = _plan(_vehicle("quad"));
    MissionController* mission = plan->missionController();
    _edit(mission, { "wp" });
    VisualMissionItem* first = mission->insertTakeoffItem(QGeoCoordinate());
    QVERIFY(_bed.settings->env.messages.isEmpty());
    // The second call returns the takeoff that exists and not null, so a caller gets a usable item
    // either way. The refusal shows in the message to the user and in the unchanged count of
    // three: settings, takeoff and waypoint.
    QCOMPARE(mission->insertTakeoffItem(QGeoCoordinate()), first);
    QCOMPARE(_bed.settings->env.messages, QStringList { "Takeoff item already exists" });
    QCOMPARE(mission->visualItems()->count(), 3);
}

void MissionControllerEditingTest::landInsertWithoutPattern_data()
{
    QTest::addColumn<QString>("vehicle");
    QTest::newRow("multi-rotor") << "quad";
    QTest::newRow("fixed wing") << "fixed wing";
    QTest::newRow("VTOL") << "VTOL";
}

// Without a pattern type every vehicle returns to launch.
void MissionControllerEditingTest::landInsertWithoutPattern()
{
    QFETCH(QString, vehicle);
    auto plan = _plan(_vehicle(vehicle));
    MissionController* mission = plan->missionController();
    _edit(mission, { "wp" });
    auto* land = qobject_cast<SimpleMissionItem*>(mission->insertLandItem(kOrigin, -1));
    QVERIFY(land);
    // The coordinate passed in does not turn this into a landing at that place: the command is a
    // return to launch for all three vehicle kinds.
    QCOMPARE(land->command(), int(MAV_CMD_NAV_RETURN_TO_LAUNCH));
    QCOMPARE(mission->visualItems()->value<VisualMissionItem*>(2), land);
    QCOMPARE(land->sequenceNumber(), 2);
}

void MissionControllerEditingTest::patternNamesInsertNothing_data()
{
    QTest::addColumn<QString>("vehicle");
    QTest::addColumn<int>("landType");    // -1: by name, through insertComplexMissionItem
    QTest::addColumn<QString>("name");

    // Pattern names are matched with their case, so this spelling is refused just like a name that
    // does not exist.
    QTest::newRow("corridor scan, other case") << "quad" << -1 << "corridor scan";
    QTest::newRow("unknown name") << "quad" << -1 << "Lawnmower";
}

// A name no pattern of this build answers to is refused, nothing is inserted (the scan
// and landing patterns insert by their exact names; their own tests cover them).
void MissionControllerEditingTest::patternNamesInsertNothing()
{
    QFETCH(QString, vehicle);
    QFETCH(int, landType);
    QFETCH(QString, name);

    auto plan = _plan(_vehicle(vehicle));
    MissionController* mission = plan->missionController();
    _edit(mission, { "wp" });
    // The expected warning must match to the letter, quotes included. Qt Test also fails a row in
    // which an announced message does not arrive, so this line checks that the refusal is logged.
    const QString warning = QStringLiteral("Internal error: Unknown complex item: \"%1\"").arg(name);
    QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
    if (landType < 0) {
        QCOMPARE(mission->insertComplexMissionItem(name, kOrigin, -1), nullptr);
        // One announcement covers one message. The second call logs the same text again, so it has
        // to be announced again.
        QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
        // The file does not exist, which does not matter here: the warning expected is the one
        // about the name.
        QCOMPARE(mission->insertComplexMissionItemFromKMLOrSHP(name, QStringLiteral("/nonexistent.kml"), -1), nullptr);
    } else {
        QCOMPARE(mission->insertLandItem(kOrigin, -1, false, static_cast<MissionSegmentModel::MissionLandType>(landType)), nullptr);
    }
    // The settings item and the one waypoint, as before the calls.
    QCOMPARE(mission->visualItems()->count(), 2);
}

// The item count is the number of mission items a pattern expands to. It decides which sequence
// numbers the pattern occupies, and so the number an item behind it would get.
void MissionControllerEditingTest::landPatternEndActions_data()
{
    QTest::addColumn<QString>("vehicle");
    QTest::addColumn<int>("landType");
    QTest::addColumn<QString>("className");
    QTest::addColumn<int>("itemCount");    // mission items the pattern writes

    QTest::newRow("fixed wing orbit landing") << "fixed wing" << int(MissionSegmentModel::OrbitLand)
                                              << "FixedWingLandingComplexItem" << 6;
    QTest::newRow("fixed wing target landing") << "fixed wing" << int(MissionSegmentModel::FixedWingTargetLand)
                                               << "FixedWingTargetLanding" << 3;
    QTest::newRow("VTOL orbit landing") << "VTOL" << int(MissionSegmentModel::OrbitLand) << "VTOLLandingComplexItem" << 6;
    QTest::newRow("VTOL straight landing") << "VTOL" << int(MissionSegmentModel::VtolStraightLand)
                                           << "StraightLandingComplexItem" << 7;
}

// The end-of-mission inserts of the plan view make each landing pattern after the last
// item; it ends the mission and is numbered after it.
void MissionControllerEditingTest::landPatternEndActions()
{
    QFETCH(QString, vehicle);
    QFETCH(int, landType);
    QFETCH(QString, className);
    QFETCH(int, itemCount);

    auto plan = _plan(_vehicle(vehicle));
    MissionController* mission = plan->missionController();
    _edit(mission, { "wp" });
    MissionSegmentModel* segments = mission->missionSegmentModel();
    QVERIFY(segments);
    // Goes through the segment model, not through insertLandItem directly. The checks below
    // therefore cover both sides: the item in the controller's list and the end item the segment
    // model reports.
    segments->insertLandPatternEndAction(static_cast<MissionSegmentModel::MissionLandType>(landType), kOrigin);
    QCOMPARE(mission->visualItems()->count(), 3);
    auto* pattern = mission->visualItems()->value<VisualMissionItem*>(2);
    // The class is compared by its meta-object name, so a single table can serve four
    // unrelated-looking pattern types without a cast to each.
    QCOMPARE(QString::fromLatin1(pattern->metaObject()->className()), className);
    QCOMPARE(segments->endMissionItem(), pattern);
    QCOMPARE(pattern->sequenceNumber(), 2);
    // The last number is the first plus the count minus one. The orbit landing runs from 2 to 2 +
    // 6 - 1 = 7, the plane's target landing from 2 to 4, the VTOL's straight landing from 2 to 8.
    QCOMPARE(pattern->lastSequenceNumber(), 2 + itemCount - 1);
    QCOMPARE(mission->currentPlanViewItem(), pattern);
}

// Start and cancel are separate commands for PX4, with param1 at 0 in both. The older command
// serves for both, so there param1 is what tells a start from a cancel.
void MissionControllerEditingTest::regionOfInterestInserts_data()
{
    QTest::addColumn<QString>("vehicle");
    QTest::addColumn<int>("startCommand");
    QTest::addColumn<int>("startParam1");
    QTest::addColumn<int>("cancelCommand");
    QTest::addColumn<int>("cancelParam1");

    QTest::newRow("PX4") << "quad" << int(MAV_CMD_DO_SET_ROI_LOCATION) << 0 << int(MAV_CMD_DO_SET_ROI_NONE) << 0;
    // A firmware that lists neither takes the older command, its mode in param1.
    QTest::newRow("generic firmware") << "generic" << int(MAV_CMD_DO_SET_ROI) << int(MAV_ROI_LOCATION) << int(MAV_CMD_DO_SET_ROI)
                                      << int(MAV_ROI_NONE);
}

void MissionControllerEditingTest::regionOfInterestInserts()
{
    QFETCH(QString, vehicle);
    QFETCH(int, startCommand);
    QFETCH(int, startParam1);
    QFETCH(int, cancelCommand);
    QFETCH(int, cancelParam1);

    auto plan = _plan(_vehicle(vehicle));
    MissionController* mission = plan->missionController();
    _edit(mission, { "wp" });
    const QGeoCoordinate target = kOrigin.atDistanceAndAzimuth(400, 180);
    auto* start = qobject_cast<SimpleMissionItem*>(mission->insertROIMissionItem(target, -1));
    QVERIFY(start);
    QCOMPARE(start->command(), startCommand);
    QCOMPARE(int(start->missionItem().param1()), startParam1);
    if (startCommand == MAV_CMD_DO_SET_ROI_LOCATION) {
        // On the ground under the point (the older command starts from its own defaults).
        QCOMPARE(int(start->altitudeMode()), int(OrvaneQmlGlobal::AltitudeModeAboveTerrain));
        QCOMPARE(start->altitude()->rawValue().toDouble(), 0.0);
    }
    // Rounded to whole metres, because a coordinate taken through distance and azimuth does not
    // compare exactly.
    QCOMPARE(qRound(start->coordinate().distanceTo(target)), 0);
    // New positions are measured from the point...
    QVERIFY(!mission->isWaypointValid(target.atDistanceAndAzimuth(10, 0)));
    // Drops whatever the refused position reported to the user, so it does not mix with what
    // follows.
    _bed.settings->env.messages.clear();

    QSignalSpy noneDeleted(mission, &MissionController::roiNoneDeletedChanged);
    auto* cancel = qobject_cast<SimpleMissionItem*>(mission->insertCancelROIMissionItem(-1));
    QVERIFY(cancel);
    QCOMPARE(cancel->command(), cancelCommand);
    QCOMPARE(int(cancel->missionItem().param1()), cancelParam1);
    // Inserting a cancel leaves the flag at false and still reports it, exactly once.
    QVERIFY(!mission->roiNoneDeleted());
    QCOMPARE(noneDeleted.count(), 1);
    // ... and after the cancel, which has no position, from nothing.
    QVERIFY(mission->isWaypointValid(target.atDistanceAndAzimuth(10, 0)));

    // The cancel removed again: the plan view offers it back.
    mission->removeVisualItem(3);
    // The flag follows the command itself. With PX4 the removed item is the ROI_NONE command and
    // the flag turns true. With the generic firmware the cancel is the older command with its mode
    // in param1, and the flag stays false.
    QCOMPARE(mission->roiNoneDeleted(), cancelCommand == MAV_CMD_DO_SET_ROI_NONE);
}

void MissionControllerEditingTest::everyInsertMarksThePlanChanged_data()
{
    QTest::addColumn<QString>("step");
    // The steps with "@1" insert in front of the waypoint that is already there, those without it
    // append. An insert in the middle has to mark the plan just like one at the end. The step also
    // serves as the row name.
    for (const char* step : { "wp", "wp@1", "loiter", "loiter@1", "poi", "cancel", "land", "takeoff" }) {
        QTest::newRow(step) << QString::fromLatin1(step);
    }
}

// An insert is an unsaved change of the plan, whatever was saved before it.
void MissionControllerEditingTest::everyInsertMarksThePlanChanged()
{
    QFETCH(QString, step);
    auto plan = _plan(_vehicle("quad"));
    MissionController* mission = plan->missionController();
    _edit(mission, { "wp" });
    // Puts the plan in the state it has after a save. The spy is created afterwards, so this
    // change to false is not among the emissions examined below.
    mission->setDirty(false);
    QSignalSpy dirtyChanged(mission, &PlanElementController::dirtyChanged);
    _edit(mission, { step });
    QVERIFY(mission->dirty());
    // The change has to reach the plan as a whole, not just its mission part.
    QVERIFY(plan->dirty());
    // Reported as changed, never as saved on the way.
    QVERIFY(dirtyChanged.count() >= 1);
    // Checks the value carried by each emission. A controller that went to false and back to true
    // during the insert would end up dirty, yet it would fail here.
    for (const QList<QVariant>& emission : dirtyChanged) {
        QVERIFY(emission.at(0).toBool());
    }
}

// With two waypoints the list has three entries, so 1 and 2 are the indexes that can be removed.
// The rows try the values just outside: 0, which is the settings item and has to stay, then -1 and
// 3.
void MissionControllerEditingTest::removalWithBadIndex_data()
{
    QTest::addColumn<int>("index");
    QTest::newRow("the settings item") << 0;
    QTest::newRow("negative") << -1;
    QTest::newRow("past the end") << 3;
}

void MissionControllerEditingTest::removalWithBadIndex()
{
    QFETCH(int, index);
    auto plan = _plan(_vehicle("quad"));
    MissionController* mission = plan->missionController();
    _edit(mission, { "wp", "wp" });
    // The text ends in the item count and the index, for instance "3 -1" in the row with the
    // negative index. The warning must arrive for the row to pass.
    QTest::ignoreMessage(QtWarningMsg,
                         qPrintable(QStringLiteral("MissionController::removeVisualItem called with bad index - count:index 3 %1").arg(index)));
    mission->removeVisualItem(index);
    QCOMPARE(mission->visualItems()->count(), 3);
}

// The second column is the sequence number of the current item after the removal. Without item 2,
// the old item 3 moves up and becomes 2. Without item 3 nothing follows, so the selection falls
// back to item 2.
void MissionControllerEditingTest::removalMakesTheNextItemCurrent_data()
{
    QTest::addColumn<int>("removed");
    QTest::addColumn<int>("current");
    QTest::newRow("the last") << 3 << 2;
    QTest::newRow("from the middle") << 2 << 2;
    QTest::newRow("the first") << 1 << 1;
}

void MissionControllerEditingTest::removalMakesTheNextItemCurrent()
{
    QFETCH(int, removed);
    QFETCH(int, current);
    auto plan = _plan(_vehicle("quad"));
    MissionController* mission = plan->missionController();
    _edit(mission, { "wp", "wp", "wp" });
    QmlObjectListModel* items = mission->visualItems();
    // A guarded pointer, which turns null when the object is deleted. It does not keep the item
    // alive, so it can show that the removal really frees it.
    QPointer<QObject> gone = items->get(removed);
    // Taken as a pointer before the removal, because the indexes shift afterwards. It is the item
    // behind the removed one, or for the last item the one in front.
    VisualMissionItem* next = items->value<VisualMissionItem*>(removed == 3 ? 2 : removed + 1);
    mission->setDirty(false);

    mission->removeVisualItem(removed);
    QCOMPARE(items->count(), 3);
    QCOMPARE(mission->currentPlanViewItem(), next);
    QCOMPARE(mission->currentPlanViewSeqNum(), current);
    QVERIFY(next->isCurrentItem());
    QCOMPARE(next->sequenceNumber(), current);
    QVERIFY(mission->dirty());
    // Polled with the event loop running, so a deletion that is put off until control returns to
    // the loop counts as well.
    QTRY_VERIFY(gone.isNull());
}

void MissionControllerEditingTest::removalBySequenceNumber()
{
    auto plan = _plan(_vehicle("quad"));
    MissionController* mission = plan->missionController();
    _edit(mission, { "wp", "wp", "wp" });
    QmlObjectListModel* items = mission->visualItems();
    VisualMissionItem* third = items->value<VisualMissionItem*>(3);
    // No item has the number 9. The call removes nothing, and unlike a bad index it is not
    // expected to log a warning here.
    mission->removeVisualItemBySequenceNumber(9);
    QCOMPARE(items->count(), 4);
    // Sequence number 2 is also list index 2 here, as each waypoint takes one number. The old
    // third waypoint then moves up to both.
    mission->removeVisualItemBySequenceNumber(2);
    QCOMPARE(items->count(), 3);
    QCOMPARE(items->value<VisualMissionItem*>(2), third);
    QCOMPARE(third->sequenceNumber(), 2);
}

// The controller keeps a pointer to the takeoff next to the item list. Both the pointer and the
// flag have to go with the item, or a later insert would be refused as a second takeoff.
void MissionControllerEditingTest::removingTheTakeoff()
{
    auto plan = _plan(_vehicle("quad"));
    MissionController* mission = plan->missionController();
    mission->insertTakeoffItem(QGeoCoordinate());
    QVERIFY(mission->hasTakeoffMissionItem());
    mission->removeVisualItem(1);
    QVERIFY(!mission->hasTakeoffMissionItem());
    QCOMPARE(mission->takeoffMissionItem(), nullptr);
    // A plan that holds just its settings item counts as empty.
    QVERIFY(mission->isEmpty());
    // A takeoff can be inserted again.
    mission->setCurrentPlanViewSeqNum(0, true);
    QVERIFY(mission->isInsertTakeoffValid());
    QVERIFY(mission->insertTakeoffItem(QGeoCoordinate()));
    // Neither insert may have produced the message about an existing takeoff.
    QVERIFY(_bed.settings->env.messages.isEmpty());
}

// A survey or corridor inserted among the items photographs from the altitude of the item
// before it (its value only, not its altitude mode); appended, it keeps its own. The
// structure scan has no such distance of its own to take.
void MissionControllerEditingTest::scanInsertTakesThePreviousAltitude_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("expected");   // "waypoint", "settings" or "default"

    const QString survey = MissionController::surveyComplexItemName();
    const QString corridor = MissionController::corridorScanComplexItemName();
    QTest::newRow("survey after a waypoint") << survey << 2 << "waypoint";
    QTest::newRow("corridor after a waypoint") << corridor << 2 << "waypoint";
    // At index 1 the item in front is the settings item, so the mission altitude is taken. At
    // index 2, in the rows above, it is the first waypoint.
    QTest::newRow("survey behind the settings item") << survey << 1 << "settings";
    QTest::newRow("survey appended") << survey << -1 << "default";
    QTest::newRow("corridor appended") << corridor << -1 << "default";
}

void MissionControllerEditingTest::scanInsertTakesThePreviousAltitude()
{
    QFETCH(QString, pattern);
    QFETCH(int, index);
    QFETCH(QString, expected);

    auto plan = _plan(_vehicle("quad"));
    MissionController* mission = plan->missionController();
    _edit(mission, { "wp", "wp" });
    // Item 1 is the one in front when a scan goes in at index 2. Its mode is set to absolute so
    // that the last check can tell the two apart: the number 317.5 is taken over, the mode is not.
    auto* waypoint = mission->visualItems()->value<SimpleMissionItem*>(1);
    waypoint->setAltitudeMode(OrvaneQmlGlobal::AltitudeModeAbsolute);
    waypoint->altitude()->setRawValue(317.5);
    mission->settingsItem()->missionAltitude()->setRawValue(42.0);

    // The default is read from a survey made on the same plan and destroyed again before the
    // insert, so the test does not repeat a number that belongs to the scan's settings. The
    // corridor rows use this value as well.
    const double defaultDistance = [&] {
        SurveyComplexItem fresh(plan.get(), false, QString());
        return fresh.cameraCalc()->distanceToSurface()->rawValue().toDouble();
    }();
    // If the default happened to equal one of the two altitudes, the rows could not tell where a
    // distance came from.
    QVERIFY(defaultDistance != 317.5 && defaultDistance != 42.0);

    // The cast goes to the base class that surveys and corridors share, which holds the camera
    // calculation read below.
    auto* scan = qobject_cast<TransectStyleComplexItem*>(mission->insertComplexMissionItem(pattern, kOrigin, index, false));
    QVERIFY(scan);
    const double distance = scan->cameraCalc()->distanceToSurface()->rawValue().toDouble();
    const double want = expected == QLatin1String("waypoint") ? 317.5 : expected == QLatin1String("settings") ? 42.0 : defaultDistance;
    QCOMPARE(distance, want);
    // The camera's distance stays relative to home.
    QVERIFY(scan->cameraCalc()->distanceToSurfaceRelative());
}

// What Mission Start shows is what the next items get: the mission altitude and the frame
// the operator set there on an empty plan (also one the plan's default frame differs from),
// and the plan altitude a GPX import flew its points without elevation at. Appended items
// and one put right behind Mission Start alike; a plane's takeoff keeps its own altitude
// but takes the frame.
void MissionControllerEditingTest::newItemsTakeMissionStartsAltitudeAndFrame_data()
{
    QTest::addColumn<QString>("vehicle");
    QTest::addColumn<int>("planFrame");        // the plan's default frame (the setting)
    QTest::addColumn<int>("startFrame");       // the frame chosen in Mission Start, -1 none
    QTest::addColumn<double>("startAltitude"); // typed in Mission Start, NaN none
    QTest::addColumn<bool>("gpx");             // a GPX file of points without elevation first
    // The frame is chosen once the altitude is typed (else before).
    QTest::addColumn<bool>("frameLast");
    QTest::addColumn<double>("shownAltitude");
    QTest::addColumn<int>("itemFrame");

    // Short names for the table: relative to home, above the terrain, and absolute.
    const int hgt = OrvaneQmlGlobal::AltitudeModeRelative;
    const int agl = OrvaneQmlGlobal::AltitudeModeAboveTerrain;
    const int msl = OrvaneQmlGlobal::AltitudeModeAbsolute;
    // NaN stands for no altitude typed. The test has to ask std::isnan, because NaN compares
    // unequal even to itself.
    const double none = qQNaN();
    QTest::newRow("quad, empty plan, altitude 40") << "quad" << hgt << -1 << 40.0 << false << false << 40.0 << hgt;
    QTest::newRow("quad, empty plan, MSL 440") << "quad" << hgt << msl << 440.0 << false << false << 440.0 << msl;
    QTest::newRow("plane, empty AGL plan, HGT 80") << "fixed wing" << agl << hgt << 80.0 << false << false << 80.0 << hgt;
    QTest::newRow("plane, empty plan, AGL 120") << "fixed wing" << hgt << agl << 120.0 << false << false << 120.0 << agl;
    // Imported at the plan altitude of 65 m, which Mission Start then shows.
    QTest::newRow("quad, after a GPX import") << "quad" << hgt << -1 << none << true << false << 65.0 << hgt;
    QTest::newRow("quad, after a GPX import, altitude 30") << "quad" << hgt << -1 << 30.0 << true << false << 30.0 << hgt;
    // The altitude typed first stays when the frame is chosen after it: winged vehicles'
    // new items fly at 100 m at least by default, which must not come back.
    QTest::newRow("plane, empty AGL plan, 80 typed, then HGT") << "fixed wing" << agl << hgt << 80.0 << false << true << 80.0 << hgt;
    QTest::newRow("VTOL, empty AGL plan, 60 typed, then HGT") << "VTOL" << agl << hgt << 60.0 << false << true << 60.0 << hgt;
    QTest::newRow("VTOL, empty HGT plan, 150 typed, then AGL") << "VTOL" << hgt << agl << 150.0 << false << true << 150.0 << agl;
    QTest::newRow("quad, empty plan, 40 typed, then AGL") << "quad" << hgt << agl << 40.0 << false << true << 40.0 << agl;
    QTest::newRow("quad, after a GPX import, then AGL") << "quad" << hgt << agl << none << true << true << 65.0 << agl;
    // A landing pattern offers no MSL: it keeps its own frame above the terrain.
    QTest::newRow("VTOL, empty plan, MSL 560") << "VTOL" << agl << msl << 560.0 << false << false << 560.0 << msl;
}

void MissionControllerEditingTest::newItemsTakeMissionStartsAltitudeAndFrame()
{
    QFETCH(QString, vehicle);
    QFETCH(int, planFrame);
    QFETCH(int, startFrame);
    QFETCH(double, startAltitude);
    QFETCH(bool, gpx);
    QFETCH(bool, frameLast);
    QFETCH(double, shownAltitude);
    QFETCH(int, itemFrame);

    // Set before the plan is made, so Mission Start begins with it. The values 65 and 50 differ
    // from the typed altitudes, so an item that fell back to the plan default would show.
    _bed.planView()->defaultMissionItemAltitude()->setRawValue(gpx ? 65.0 : 50.0);
    auto plan = _plan(_vehicle(vehicle));
    MissionController* mission = plan->missionController();
    // Changed with the plan already open. The comparison below makes sure the controller has taken
    // up the new frame before the rest of the test relies on it.
    _bed.planView()->missionAltitudeMode()->setRawValue(planFrame);
    QCOMPARE(int(mission->globalAltitudeMode()), planFrame);

    if (gpx) {
        // The directory and the file in it are deleted at the end of this block, by which time the
        // plan has been loaded.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile file(dir.filePath(QStringLiteral("points.gpx")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<?xml version=\"1.0\"?>\n"
                   "<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
                   "<wpt lat=\"47.3990\" lon=\"8.5460\"></wpt>\n"
                   "<wpt lat=\"47.4000\" lon=\"8.5480\"></wpt>\n"
                   "</gpx>\n");
        // Closed before loading, so that the buffered text is on disk when the plan opens the file
        // by name.
        file.close();
        QVERIFY(plan->loadFromFile(file.fileName()));
        // The quadrotor's takeoff, then the two points.
        QCOMPARE(mission->visualItems()->count(), 4);
        QCOMPARE(mission->visualItems()->value<SimpleMissionItem*>(3)->altitude()->rawValue().toDouble(), 65.0);
    }
    // Fetched after the import, so this is the settings item of the plan as loaded.
    MissionSettingsItem* start = mission->settingsItem();
    // The frame is applied here or after the altitude, as the row says. For the plane that gets 80
    // typed above the terrain and is then set to relative, the altitude must read 80 afterwards
    // and not be replaced by a default of the new frame.
    if (startFrame >= 0 && !frameLast) {
        start->setAltitudeMode(static_cast<OrvaneQmlGlobal::AltitudeMode>(startFrame));
    }
    if (!std::isnan(startAltitude)) {
        start->missionAltitude()->setRawValue(startAltitude);
    }
    if (startFrame >= 0 && frameLast) {
        start->setAltitudeMode(static_cast<OrvaneQmlGlobal::AltitudeMode>(startFrame));
    }
    QCOMPARE(start->missionAltitude()->rawValue().toDouble(), shownAltitude);
    if (startFrame >= 0) {
        QCOMPARE(int(start->altitudeMode()), startFrame);
    }

    // One item on an empty plan, four after the import.
    const int before = mission->visualItems()->count();
    // Three places in the list: at the end, behind an item that was itself just inserted, and
    // directly behind Mission Start. The last goes in at index 1 and moves the others back. All
    // three must agree with Mission Start, not just the first insert after the change.
    auto* appended = qobject_cast<SimpleMissionItem*>(mission->insertSimpleMissionItem(kOrigin.atDistanceAndAzimuth(300, 90), -1));
    auto* next = qobject_cast<SimpleMissionItem*>(mission->insertSimpleMissionItem(kOrigin.atDistanceAndAzimuth(600, 90), -1));
    auto* first = qobject_cast<SimpleMissionItem*>(mission->insertSimpleMissionItem(kOrigin.atDistanceAndAzimuth(150, 0), 1));
    QVERIFY(appended && next && first);
    QCOMPARE(mission->visualItems()->count(), before + 3);
    for (SimpleMissionItem* item : { appended, next, first }) {
        QCOMPARE(item->altitude()->rawValue().toDouble(), shownAltitude);
        QCOMPARE(int(item->altitudeMode()), itemFrame);
    }
    // The item that goes up carries the altitude too (above terrain, once the ground is known).
    if (itemFrame != OrvaneQmlGlobal::AltitudeModeAboveTerrain) {
        // Param7 is the altitude field of a MAVLink mission item, so this compares the value for
        // the vehicle and not just the one displayed.
        QCOMPARE(appended->missionItem().param7(), shownAltitude);
    }

    if (vehicle == QLatin1String("fixed wing")) {
        auto* takeoff = qobject_cast<TakeoffMissionItem*>(mission->insertTakeoffItem(QGeoCoordinate()));
        QVERIFY(takeoff);
        // Looks up whether this takeoff offers the frame at all. If it does, the frame must have
        // been taken over, otherwise the takeoff is expected to be relative to home.
        bool offered = false;
        for (const VisualMissionItem::AltitudeModePair& mode : takeoff->getAltitudeModes()) {
            offered = offered || mode.second == itemFrame;
        }
        QCOMPARE(int(takeoff->altitudeMode()), offered ? itemFrame : int(OrvaneQmlGlobal::AltitudeModeRelative));
    }
    // The vehicle's landing pattern, as the plan view's Land tool and pattern menu add it,
    // flies in Mission Start's frame too; MSL, which the patterns do not offer, leaves it
    // above the terrain, where it starts.
    if (vehicle != QLatin1String("quad")) {
        // Cast to the class the landing patterns share, as a plane and a VTOL get different
        // pattern classes from the same call.
        auto* landing = qobject_cast<LandingComplexItem*>(
            mission->insertLandItem(kOrigin.atDistanceAndAzimuth(900, 90), -1, false, MissionSegmentModel::OrbitLand));
        QVERIFY(landing);
        QCOMPARE(int(landing->altitudeMode()), itemFrame == OrvaneQmlGlobal::AltitudeModeAbsolute
                                                   ? int(OrvaneQmlGlobal::AltitudeModeAboveTerrain) : itemFrame);
        // A VTOL's plan above home with its landing placed waits for no terrain heights
        // (none come here); one above the terrain does. (The plane's take-off above still
        // waits for its place.)
        if (vehicle == QLatin1String("VTOL")) {
            // Places the landing and ends its wizard mode, as it would be once the user has put it
            // on the map. An unplaced pattern could hold back the upload by itself and hide the
            // effect of the terrain.
            landing->setLandingCoordinate(kOrigin.atDistanceAndAzimuth(900, 90));
            landing->setWizardMode(false);
            // An empty text means the plan is ready for upload. The row "60 typed, then HGT" gets
            // there. The MSL row does not, although its waypoints are absolute, because its
            // landing pattern stays above the terrain.
            if (itemFrame == OrvaneQmlGlobal::AltitudeModeRelative) {
                QCOMPARE(mission->readyForUploadText(), QString());
            } else {
                QVERIFY(!mission->readyForUploadText().isEmpty());
            }
        }
        // Still what Mission Start showed: the pattern took nothing from it.
        QCOMPARE(start->missionAltitude()->rawValue().toDouble(), shownAltitude);
        QCOMPARE(int(start->altitudeMode()), startFrame >= 0 ? startFrame : planFrame);
    }
}

// With the last survey or corridor gone, the mission's camera set-up goes back where the
// plan still holds what insertion set: the camera mode only when it reads Photo. The
// gimbal is left alone by both when the firmware reports no gimbal that pitches (PX4's
// plugin does not), so one the user set stays.
void MissionControllerEditingTest::lastScanRemovalUndoesTheCameraSetUp_data()
{
    QTest::addColumn<QStringList>("patterns");
    QTest::addColumn<int>("removed");        // position in the list
    QTest::addColumn<int>("modeBeforeRemoval");
    QTest::addColumn<bool>("modeSpecifiedAfter");

    const QString survey = MissionController::surveyComplexItemName();
    const QString corridor = MissionController::corridorScanComplexItemName();
    const QString structure = MissionController::structureScanComplexItemName();
    // The mode is still the one the insert set, and it stays specified. The next row sets Photo
    // first, and there the removal switches it off.
    QTest::newRow("survey, mode left at Survey") << QStringList { survey } << 1 << 2 << true;
    QTest::newRow("survey, mode set to Photo") << QStringList { survey } << 1 << 0 << false;
    QTest::newRow("corridor, mode set to Photo") << QStringList { corridor } << 1 << 0 << false;
    QTest::newRow("survey, mode set to Video") << QStringList { survey } << 1 << 1 << true;
    // One scan remains after the removal and still needs the camera, so the mode stays specified
    // even though it reads Photo. The row below shows that a corridor counts for this as well as a
    // survey.
    QTest::newRow("one of two surveys") << QStringList { survey, survey } << 1 << 0 << true;
    QTest::newRow("survey, a corridor left") << QStringList { survey, corridor } << 1 << 0 << true;
    // A structure scan turns the camera mode on when it is inserted, like the others, but its
    // removal does not turn it off again.
    QTest::newRow("structure scan") << QStringList { structure } << 1 << 0 << true;
    // Item 1 is the waypoint and the survey is item 2. Removing something that is no scan must
    // leave the camera alone.
    QTest::newRow("a waypoint beside a survey") << QStringList { QStringLiteral("wp"), survey } << 1 << 0 << true;
}

void MissionControllerEditingTest::lastScanRemovalUndoesTheCameraSetUp()
{
    QFETCH(QStringList, patterns);
    QFETCH(int, removed);
    QFETCH(int, modeBeforeRemoval);
    QFETCH(bool, modeSpecifiedAfter);

    auto plan = _plan(_vehicle("quad"));
    MissionController* mission = plan->missionController();
    CameraSection* camera = mission->settingsItem()->cameraSection();
    QVERIFY(camera->cameraModeSupported());
    // The user's gimbal, straight down.
    camera->setSpecifyGimbal(true);
    camera->gimbalPitch()->setRawValue(-90.0);
    camera->gimbalYaw()->setRawValue(0.0);

    for (const QString& pattern : patterns) {
        if (pattern == QLatin1String("wp")) {
            _edit(mission, { "wp" });
        } else {
            QVERIFY(mission->insertComplexMissionItem(pattern, kOrigin.atDistanceAndAzimuth(300, 0), -1, false));
        }
    }
    // Whatever the pattern, the insert must have switched the camera mode on and set it to Survey.
    // Without this check, the rows that expect the mode to stay specified would prove little.
    QVERIFY(camera->specifyCameraMode());
    QCOMPARE(camera->cameraMode()->rawValue().toInt(), 2);
    // Plays the part of a user who changes the mode by hand after the scan went in.
    camera->cameraMode()->setRawValue(modeBeforeRemoval);

    mission->removeVisualItem(removed);
    // The settings item plus the inserted patterns, less the one removed, is again the number of
    // patterns.
    QCOMPARE(mission->visualItems()->count(), patterns.count());
    QCOMPARE(camera->specifyCameraMode(), modeSpecifiedAfter);
    QVERIFY(camera->specifyGimbal());
    QCOMPARE(camera->gimbalPitch()->rawValue().toDouble(), -90.0);
}

// The vehicle model (here a multi-rotor) accepts a few commands only: the first item
// outside them is named to the user and nothing is sent.
void MissionControllerEditingTest::unsupportedCommandStopsTheUpload()
{
    // Declared before the plan, so it is destroyed after it: the plan is bound to the station's
    // vehicle and must not outlive it.
    PlanStation station;
    QVERIFY(station.start());
    auto plan = _livePlan(station.vehicle);
    MissionController* mission = plan->missionController();
    mission->insertSimpleMissionItem(kOrigin, -1);
    // The plan is waypoint 1, then two loiters as 2 and 3. Both are outside the accepted commands,
    // so the message shows that the check stops at the first. That loiter is given a place below,
    // and is named for its command all the same.
    auto* loiter = qobject_cast<SimpleMissionItem*>(mission->insertLoiterIndefiniteItem(-1));
    mission->insertLoiterIndefiniteItem(-1);
    loiter->setCoordinate(kOrigin.atDistanceAndAzimuth(500, 90));
    // Taken as a baseline, so that counts sent before this point do not matter. The refused upload
    // must leave it unchanged, and the later one must raise it.
    const int countsBefore = station.sent(MAVLINK_MSG_ID_MISSION_COUNT);

    // The refusal is expected in the log as well as in the message to the user.
    QTest::ignoreMessage(QtWarningMsg, "MissionControllerLog::sendToVehicle mission contains invalid items");
    mission->sendToVehicle();
    // The whole list is compared: one message, with the item's number and the command name as the
    // item itself gives it.
    QCOMPARE(_bed.settings->env.messages,
             QStringList { QStringLiteral("Mission upload failed. Item #2 is not supported. Command: %1").arg(loiter->commandName()) });
    QVERIFY(!mission->syncInProgress());
    QCOMPARE(station.sent(MAVLINK_MSG_ID_MISSION_COUNT), countsBefore);

    // Without them the mission goes.
    _bed.settings->env.messages.clear();
    // From the back to the front. Removing item 2 first would move the other loiter from 3 to 2,
    // and index 3 would then be past the end.
    mission->removeVisualItem(3);
    mission->removeVisualItem(2);
    QSignalSpy sent(mission, &PlanElementController::sendComplete);
    mission->sendToVehicle();
    // The upload runs over a socket and needs the event loop, so the count message is waited for
    // and not checked at once.
    QTRY_VERIFY_WITH_TIMEOUT(station.sent(MAVLINK_MSG_ID_MISSION_COUNT) > countsBefore, 10000);
    QVERIFY(_bed.settings->env.messages.isEmpty());
    // Waits for the transfer to end, so that the plan and the station are not torn down in the
    // middle of it.
    QTRY_VERIFY_WITH_TIMEOUT(!mission->syncInProgress(), 20000);
}

// Supplies main and runs the private slots of the class. The moc file is included after it because
// the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(MissionControllerEditingTest)
#include "tst_MissionControllerEditing.moc"
