// The plan item of one mission command: a new item and command changes, the
// parameter fields the editor shows, friendly and raw editing, sections, expansion,
// the plan file and the text file, and the altitude: modes to frames and param7, the
// terrain height under the item from a loopback terrain service, limits and clamping.

#include "PlanItemTestSupport.h"

#include "CameraSection.h"
#include "MissionCommandTree.h"
#include "SimpleMissionItem.h"
#include "SpeedSection.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QTextStream>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// Gives the names in the model's own order, so a comparison with a literal list checks which
// fields are offered and also their order. An empty model gives an empty list. The entries must be
// Facts, because the result of the cast is used directly.
QStringList factNames(QmlObjectListModel* facts)
{
    QStringList names;
    for (int i = 0; i < facts->count(); ++i) {
        names << qobject_cast<Fact*>(facts->get(i))->name();
    }
    return names;
}

// Builds an item as it would come from a vehicle: params 2 to 4 are zero, the position is fixed at
// 47.3705, 8.5505, auto-continue is on and the item is not the current one. The frame decides what
// param7 means, so the same 35 can be a height above home, above sea level or above the terrain.
MissionItem record(MAV_CMD command, MAV_FRAME frame, double param1, double param7, int sequence = 1)
{
    return MissionItem(sequence, command, frame, param1, 0, 0, 0, 47.3705, 8.5505, param7, true, false);
}

} // namespace

// QtTest runs initTestCase() once, then init() before each test function and again before each row
// that a matching _data slot supplies. The bed, the command tree and the quad vehicle are shared
// by the whole run, while plans and items are made afresh inside the tests. A setting changed by
// one test therefore has to be put back by init().
class SimpleMissionItemTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void newItemIsACleanWaypoint_data();
    void newItemIsACleanWaypoint();
    void commandChangePlacesTheItem_data();
    void commandChangePlacesTheItem();
    void altitudeCarriesOverBetweenPositions_data();
    void altitudeCarriesOverBetweenPositions();
    void friendlyFields();
    void rawEditShowsEveryParameter();
    void limitsBelongToTheCommand();
    void roiClassification_data();
    void roiClassification();
    void modeFromTheRecordsFrame_data();
    void modeFromTheRecordsFrame();
    void saveWithSections();
    void sequenceNumbersAndExpansion();
    void downloadedSpeedFoldsIntoTheWaypoint();
    void jsonLoad_data();
    void jsonLoad();
    void jsonRoundTrip();
    void loadedItemAnswersEdits_data();
    void loadedItemAnswersEdits();
    void gpxPointBecomesAWaypoint();

    void altitudeModes_data();
    void altitudeModes();
    void terrainFrameEditReachesParam7();
    void aboveTerrainFollowsTheTerrain();
    void boatsHaveNoAltitude();
    void clamping();
    void loiterRadiusKeepsItsDirection_data();
    void loiterRadiusKeepsItsDirection();
    void failedTerrainQuery_data();
    void failedTerrainQuery();
    void applyNewAltitude();

private:
    // The returned item has the plan as its QObject parent, so the plan deletes it and the caller
    // must not.
    SimpleMissionItem* _newItem(PlanMasterController* plan);

    PlanItemTestBed _bed;
    std::unique_ptr<MissionCommandTree> _tree;
    // Borrowed from the bed in initTestCase() and not deleted here. Most tests build their plan on
    // it; those that need a boat or a fixed wing ask the bed for another vehicle.
    Vehicle* _quad = nullptr;
};

void SimpleMissionItemTest::initTestCase()
{
    // The order matters: the tree is built on the plugins pointer that the bed holds, and the
    // vehicle comes from the bed as well, so the bed has to be started before either.
    _bed.start();
    _tree = std::make_unique<MissionCommandTree>(_bed.plugins.get());
    _quad = _bed.vehicle(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
}

void SimpleMissionItemTest::cleanupTestCase()
{
    // Taken down in the reverse order of the set-up, so that the tree, which was given the bed's
    // plugins, is gone before the bed stops.
    _tree.reset();
    _bed.stop();
}

void SimpleMissionItemTest::init()
{
    _bed.reset();
    // clamping() raises this minimum to 20, so it is put back to 0 before each test. The 50 set
    // next is the altitude that later tests expect of a new item, for instance the 50.0 in
    // newItemIsACleanWaypoint() and saveWithSections(); changing it here means changing those
    // numbers too.
    _bed.planView()->defaultMissionItemAltitudeMin()->setRawValue(0.0);
    _bed.planView()->defaultMissionItemAltitude()->setRawValue(50.0);
}

SimpleMissionItem* SimpleMissionItemTest::_newItem(PlanMasterController* plan)
{
    // The second flag is false for an item that is complete as constructed. Tests that go on to
    // call load() pass true there and use a local item without a parent.
    return new SimpleMissionItem(plan, false, false, plan);
}

void SimpleMissionItemTest::newItemIsACleanWaypoint_data()
{
    QTest::addColumn<int>("globalMode");
    QTest::addColumn<int>("frame");
    QTest::addColumn<int>("mode");
    QTest::newRow("relative plan") << int(OrvaneQmlGlobal::AltitudeModeRelative) << int(MAV_FRAME_GLOBAL_RELATIVE_ALT)
                                   << int(OrvaneQmlGlobal::AltitudeModeRelative);
    QTest::newRow("absolute plan") << int(OrvaneQmlGlobal::AltitudeModeAbsolute) << int(MAV_FRAME_GLOBAL)
                                   << int(OrvaneQmlGlobal::AltitudeModeAbsolute);
    // A plan that sets no mode still has to give its items a usable frame, and the expected
    // fallback is relative, the same result as in the first row.
    QTest::newRow("plan without a mode") << int(OrvaneQmlGlobal::AltitudeModeNone) << int(MAV_FRAME_GLOBAL_RELATIVE_ALT)
                                         << int(OrvaneQmlGlobal::AltitudeModeRelative);
}

void SimpleMissionItemTest::newItemIsACleanWaypoint()
{
    QFETCH(int, globalMode);
    QFETCH(int, frame);
    QFETCH(int, mode);
    PlanMasterController plan(_quad);
    // Has to come before the item is made: nothing afterwards hands the mode over, so the item
    // must pick it up from the plan while it is being constructed.
    plan.missionController()->setGlobalAltitudeMode(static_cast<OrvaneQmlGlobal::AltitudeMode>(globalMode));
    SimpleMissionItem* item = _newItem(&plan);

    QCOMPARE(item->command(), int(MAV_CMD_NAV_WAYPOINT));
    QCOMPARE(int(item->missionItem().frame()), frame);
    QCOMPARE(int(item->altitudeMode()), mode);
    QVERIFY(item->missionItem().autoContinue());
    QCOMPARE(item->missionItem().param2(), 0.0);
    QCOMPARE(item->altitude()->rawValue().toDouble(), 50.0);
    // The altitude field and param7 are two places for one value. In relative and absolute mode
    // they hold the same number, so the default of 50 has to show up in both, and filling it in
    // must not count as an edit, as the dirty check below demands.
    QCOMPARE(item->missionItem().param7(), 50.0);
    QVERIFY(!item->dirty());
    QVERIFY(item->speedSection());
    QVERIFY(item->cameraSection());
    QVERIFY(item->speedSection()->available());      // a multi-rotor commands its speed
    QCOMPARE(item->editorQml(), QStringLiteral("qrc:/qml/SimpleItemEditor.qml"));
    QCOMPARE(item->mapVisualQML(), QStringLiteral("SimpleItemMapVisual.qml"));
    QCOMPARE(item->commandName(), QStringLiteral("Waypoint"));
    QVERIFY(item->isSimpleItem());
    QVERIFY(!item->rawEdit());

    // Any edit makes it dirty.
    item->missionItem().setParam1(5);
    QVERIFY(item->dirty());
}

void SimpleMissionItemTest::commandChangePlacesTheItem_data()
{
    QTest::addColumn<bool>("hint");
    QTest::addColumn<int>("command");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("latitude");       // NaN: not checked
    QTest::newRow("to an orbit, at the hint") << true << int(MAV_CMD_NAV_LOITER_UNLIM) << true << 47.5;
    QTest::newRow("to an orbit, no hint") << false << int(MAV_CMD_NAV_LOITER_UNLIM) << false << qQNaN();
    // The delay has no place on the map, yet its coordinate is expected to be valid: its latitude
    // and longitude are both 0, and QGeoCoordinate accepts 0, 0 as a valid position. Validity
    // alone therefore does not show that an item has been placed.
    QTest::newRow("to a delay: no position") << true << int(MAV_CMD_CONDITION_DELAY) << true << 0.0;
}

void SimpleMissionItemTest::commandChangePlacesTheItem()
{
    QFETCH(bool, hint);
    QFETCH(int, command);
    QFETCH(bool, valid);
    QFETCH(double, latitude);
    PlanMasterController plan(_quad);
    SimpleMissionItem* item = _newItem(&plan);
    if (hint) {
        item->setMapCenterHintForCommandChange(QGeoCoordinate(47.5, 8.6));
    }
    // Placed nowhere until it is given a place.
    QVERIFY(!item->coordinate().isValid());
    // Zeros turn the unplaced item into one at 0, 0, which counts as a valid position. The row
    // without a hint expects an invalid coordinate afterwards, so it cannot pass just because the
    // item was still unplaced from construction.
    item->missionItem().setParam5(0);
    item->missionItem().setParam6(0);
    QSignalSpy commandChanged(item, &SimpleMissionItem::commandChanged);
    item->setCommand(command);
    // The count is left open on purpose of the check: listeners need at least one signal for the
    // change, and more than one does no harm here.
    QVERIFY(commandChanged.count() > 0);
    QCOMPARE(item->coordinate().isValid(), valid);
    if (!std::isnan(latitude)) {
        QCOMPARE(item->missionItem().param5(), latitude);
    }
    if (command == MAV_CMD_CONDITION_DELAY) {
        QCOMPARE(item->missionItem().param6(), 0.0);
        // A command without a position belongs in the mission frame, where no altitude or
        // coordinate is interpreted. The speed section goes away with it, although the same
        // multi-rotor offers one on a waypoint.
        QCOMPARE(int(item->missionItem().frame()), int(MAV_FRAME_MISSION));
        QVERIFY(!item->speedSection()->available());
    }
}

void SimpleMissionItemTest::altitudeCarriesOverBetweenPositions_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    QTest::addColumn<double>("altitude");
    // The delay has no altitude, so the 75 written while it was the command must not leak into the
    // waypoint. The item starts over from the default of 50 that init() set. Between two commands
    // that both have an altitude, as in the next row, the 75 survives.
    QTest::newRow("delay to waypoint: the default") << int(MAV_CMD_CONDITION_DELAY) << int(MAV_CMD_NAV_WAYPOINT) << 50.0;
    QTest::newRow("waypoint to orbit: kept") << int(MAV_CMD_NAV_WAYPOINT) << int(MAV_CMD_NAV_LOITER_UNLIM) << 75.0;
    QTest::newRow("waypoint to delay: none") << int(MAV_CMD_NAV_WAYPOINT) << int(MAV_CMD_CONDITION_DELAY) << 0.0;
}

void SimpleMissionItemTest::altitudeCarriesOverBetweenPositions()
{
    QFETCH(int, first);
    QFETCH(int, second);
    QFETCH(double, altitude);
    PlanMasterController plan(_quad);
    SimpleMissionItem* item = _newItem(&plan);
    item->setMapCenterHintForCommandChange(QGeoCoordinate(47.5, 8.6));
    item->setCommand(first);
    // Written between the two command changes, so that 75 is the value at stake in the second one.
    // It differs from the default of 50, which lets the rows tell "kept" (75) from "reset" (50)
    // and "cleared" (0).
    item->altitude()->setRawValue(75.0);
    item->setCommand(second);
    QCOMPARE(item->altitude()->rawValue().toDouble(), altitude);
    QCOMPARE(item->missionItem().param7(), altitude);
}

void SimpleMissionItemTest::friendlyFields()
{
    PlanMasterController plan(_quad);
    SimpleMissionItem* item = _newItem(&plan);
    // A PX4 multi-rotor waypoint: hold time as a field, the yaw as "leave unchanged".
    QCOMPARE(factNames(item->textFieldFacts()), QStringList({ "Hold" }));
    QCOMPARE(factNames(item->nanFacts()), QStringList({ "Yaw" }));
    QVERIFY(item->comboboxFacts()->count() == 0);
    QCOMPARE(item->missionItem().param1Fact()->metaData()->rawUnits(), QStringLiteral("secs"));

    item->setCommand(31000);
    // The line break is part of the field's name, so it has to match exactly.
    QCOMPARE(factNames(item->textFieldFacts()), QStringList({ "Action #", "Max execution\ntime / Timeout" }));
    QCOMPARE(factNames(item->comboboxFacts()), QStringList({ "Failure action" }));
    // The strings are trimmed in a copy, so spaces around a choice do not matter to the comparison
    // and the metadata itself stays as it is.
    QStringList choices = item->missionItem().param4Fact()->metaData()->enumStrings();
    for (QString& choice : choices) {
        choice = choice.trimmed();
    }
    QCOMPARE(choices, QStringList({ "Ignore continue", "Loiter at position", "Return to launch" }));
    QCOMPARE(item->category(), QStringLiteral("Advanced"));
    QVERIFY(!item->specifiesAltitude());
}

void SimpleMissionItemTest::rawEditShowsEveryParameter()
{
    PlanMasterController plan(_quad);
    SimpleMissionItem* item = _newItem(&plan);
    QSignalSpy raw(item, &SimpleMissionItem::rawEditChanged);
    item->setRawEdit(true);
    QCOMPARE(raw.count(), 1);
    QCOMPARE(factNames(item->textFieldFacts()), QStringList({ "Param1", "Param2", "Param3", "Param4", "Lat/X", "Lon/Y", "Alt/Z" }));
    QCOMPARE(item->comboboxFacts()->count(), 2);
    // The entries are compared as pointers: raw edit must show the record's own facts, not copies,
    // so that a choice made there lands in the mission item directly. The command comes first and
    // the frame second.
    QCOMPARE(item->comboboxFacts()->get(0), item->missionItem().commandFact());
    QCOMPARE(item->comboboxFacts()->get(1), item->missionItem().frameFact());
    QCOMPARE(item->nanFacts()->count(), 0);
    // Seven decimals of a degree of latitude are about 1 cm on the ground (0.0000001 of roughly
    // 111 km); fewer would visibly round a position typed by hand.
    QCOMPARE(item->missionItem().param5Fact()->metaData()->decimalPlaces(), 7);
    // The frame and command offer their MAVLink names.
    QVERIFY(item->missionItem().frameFact()->metaData()->enumStrings().contains("MAV_FRAME_GLOBAL_TERRAIN_ALT"));
    // Fixes the number of frames on offer, so adding or dropping one means changing this count as
    // well.
    QCOMPARE(item->missionItem().frameFact()->metaData()->enumStrings().count(), 12);
    QVERIFY(item->missionItem().commandFact()->metaData()->enumStrings().contains("MAV_CMD_NAV_WAYPOINT"));

    // A frame the friendly editor cannot show keeps the item in raw edit.
    item->setRawEdit(false);
    // Checked before the frame is changed, to show that raw edit was really off. It is on again
    // further down without another setRawEdit() call, so rawEdit() also depends on whether
    // friendly editing is allowed and not just on the last value set.
    QVERIFY(!item->rawEdit());
    item->missionItem().setFrame(MAV_FRAME_LOCAL_NED);
    QVERIFY(!item->friendlyEditAllowed());
    QVERIFY(item->rawEdit());
}

// An earlier command's limits do not stay on a parameter whose new command gives none.
void SimpleMissionItemTest::limitsBelongToTheCommand()
{
    PlanMasterController plan(_quad);
    SimpleMissionItem* item = _newItem(&plan);
    item->setMapCenterHintForCommandChange(QGeoCoordinate(47.5, 8.6));
    item->setCommand(MAV_CMD_NAV_LOITER_TIME);
    // This pointer stays in use across the command change. The item keeps one metadata object per
    // parameter index and refills it, so limits left in place would silently carry over to the
    // next command.
    FactMetaData* time = item->missionItem().param1Fact()->metaData();
    QCOMPARE(time->rawMin().toDouble(), 60.0);     // orbit time 60 s to 7200 s
    QCOMPARE(time->rawMax().toDouble(), 7200.0);

    item->setCommand(MAV_CMD_NAV_WAYPOINT);
    FactMetaData* hold = item->missionItem().param1Fact()->metaData();
    QCOMPARE(hold, time);                           // the same per-index metadata
    QVariant typed;
    QString error;
    // A hold of 10 s lies below the 60 s minimum of the orbit time, so it would be rejected if
    // that limit were still in force.
    QVERIFY2(hold->convertAndValidateRaw(QStringLiteral("10"), false, typed, error), qPrintable(error));
    // "No limits" is compared with a freshly made Double metadata instead of fixed numbers, so the
    // test holds whatever bounds the type starts with.
    QCOMPARE(hold->rawMin(), FactMetaData(FactMetaData::Double).rawMin());
    QCOMPARE(hold->rawMax(), FactMetaData(FactMetaData::Double).rawMax());
}

void SimpleMissionItemTest::roiClassification_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<double>("param1");
    QTest::addColumn<bool>("begins");
    QTest::addColumn<bool>("cancels");
    // The commands with a meaning of their own are recognised without param1: this row and the
    // next begin an ROI with 0, a value that would cancel one under the general ROI command below.
    QTest::newRow("ROI location") << int(MAV_CMD_DO_SET_ROI_LOCATION) << 0.0 << true << false;
    QTest::newRow("ROI next waypoint offset") << int(MAV_CMD_DO_SET_ROI_WPNEXT_OFFSET) << 0.0 << true << false;
    QTest::newRow("ROI none") << int(MAV_CMD_DO_SET_ROI_NONE) << 0.0 << false << true;
    QTest::newRow("ROI mode 3") << int(MAV_CMD_DO_SET_ROI) << 3.0 << true << false;
    // The general command carries its mode as a double, and the fraction is dropped: 3.9 counts as
    // mode 3 and begins an ROI, 0.4 counts as mode 0 and cancels it. Rounding to the nearest would
    // turn 3.9 into 4.
    QTest::newRow("ROI mode 3.9 cut to 3") << int(MAV_CMD_DO_SET_ROI) << 3.9 << true << false;
    QTest::newRow("ROI mode 0.4 cut to 0") << int(MAV_CMD_DO_SET_ROI) << 0.4 << false << true;
    // NaN and infinity have no integer value, and converting them to one is undefined in C++, so
    // they must be sorted out before the cut and count as neither begin nor cancel.
    QTest::newRow("ROI mode NaN") << int(MAV_CMD_DO_SET_ROI) << qQNaN() << false << false;
    QTest::newRow("ROI mode infinite") << int(MAV_CMD_DO_SET_ROI) << qInf() << false << false;
    // Same param1 as the mode 3 row, to show that the number means nothing outside the ROI
    // command.
    QTest::newRow("waypoint") << int(MAV_CMD_NAV_WAYPOINT) << 3.0 << false << false;
}

void SimpleMissionItemTest::roiClassification()
{
    QFETCH(int, command);
    QFETCH(double, param1);
    QFETCH(bool, begins);
    QFETCH(bool, cancels);
    PlanMasterController plan(_quad);
    // A local item without a parent is destroyed before the plan it points to, because it is
    // declared after it. Keep that order when adding items here.
    SimpleMissionItem item(&plan, false, record(static_cast<MAV_CMD>(command), MAV_FRAME_GLOBAL_RELATIVE_ALT, param1, 20), nullptr);
    QCOMPARE(item.isRoiBeginItem(), begins);
    QCOMPARE(item.isRoiCancelItem(), cancels);
}

void SimpleMissionItemTest::modeFromTheRecordsFrame_data()
{
    QTest::addColumn<int>("frame");
    QTest::addColumn<int>("mode");
    QTest::newRow("terrain frame") << int(MAV_FRAME_GLOBAL_TERRAIN_ALT) << int(OrvaneQmlGlobal::AltitudeModeTerrainFrame);
    QTest::newRow("global") << int(MAV_FRAME_GLOBAL) << int(OrvaneQmlGlobal::AltitudeModeAbsolute);
    QTest::newRow("relative") << int(MAV_FRAME_GLOBAL_RELATIVE_ALT) << int(OrvaneQmlGlobal::AltitudeModeRelative);
}

// A downloaded record, the same item in a plain-text file and in a plan file written
// without the altitude keys all read the frame alike.
void SimpleMissionItemTest::modeFromTheRecordsFrame()
{
    QFETCH(int, frame);
    QFETCH(int, mode);
    PlanMasterController plan(_quad);
    const MissionItem downloaded = record(MAV_CMD_NAV_WAYPOINT, static_cast<MAV_FRAME>(frame), 0, 35);

    SimpleMissionItem fromRecord(&plan, false, downloaded, nullptr);
    QCOMPARE(int(fromRecord.altitudeMode()), mode);
    QCOMPARE(fromRecord.altitude()->rawValue().toDouble(), 35.0);
    QVERIFY(!fromRecord.dirty());

    // The tab-separated fields are sequence, current flag, frame, command (16 is the waypoint),
    // the seven parameters and auto-continue. QTextStream works on the string it is given by
    // pointer, so the line must live as long as the stream.
    QString line = QStringLiteral("1\t0\t%1\t16\t0\t0\t0\t0\t47.3705\t8.5505\t35\t1\r\n").arg(frame);
    QTextStream stream(&line);
    SimpleMissionItem fromText(&plan, false, true, nullptr);
    QVERIFY(fromText.load(stream));
    QCOMPARE(int(fromText.altitudeMode()), mode);
    QCOMPARE(fromText.altitude()->rawValue().toDouble(), 35.0);
    QCOMPARE(int(fromText.missionItem().frame()), frame);
    QVERIFY(!fromText.dirty());

    QJsonObject json;
    // Saving the bare record, not a plan item, is what leaves the altitude keys out. load() then
    // has the frame and param7 alone to work from.
    downloaded.save(json);
    SimpleMissionItem fromFile(&plan, false, true, nullptr);
    QString error;
    QVERIFY2(fromFile.load(json, 3, error), qPrintable(error));
    QCOMPARE(int(fromFile.altitudeMode()), mode);
    // The number passed to load() wins over the 1 stored in the record.
    QCOMPARE(fromFile.sequenceNumber(), 3);
    // With no saved height above sea level and no terrain known yet, the field has to read NaN; a
    // 0 would look like a real altitude.
    QVERIFY(std::isnan(fromFile.amslAltAboveTerrain()->rawValue().toDouble()));
}

// A camera section that points the gimbal adds two items behind the waypoint.
void SimpleMissionItemTest::saveWithSections()
{
    PlanMasterController plan(_quad);
    SimpleMissionItem* item = _newItem(&plan);
    item->setCoordinate(QGeoCoordinate(47.3705, 8.5505));
    QVERIFY(item->cameraSection()->available());
    item->cameraSection()->setSpecifyGimbal(true);
    QCOMPARE(item->cameraSection()->itemCount(), 2);
    QVERIFY(item->dirty());

    QJsonArray saved;
    item->save(saved);
    // One waypoint plus the two items of the camera section.
    QCOMPARE(saved.count(), 3);
    const QJsonObject first = saved[0].toObject();
    QCOMPARE(first.value("AltitudeMode").toInt(), int(OrvaneQmlGlobal::AltitudeModeRelative));
    QCOMPARE(first.value("Altitude").toDouble(), 50.0);
    // An unknown height is written as null, since JSON has no NaN. A missing key would read as
    // undefined, for which isNull() is false, so this also shows that the key is there. jsonLoad()
    // covers the way back, from null to NaN.
    QVERIFY(first.value("AMSLAltAboveTerrain").isNull());
    QCOMPARE(first.value("command").toInt(), int(MAV_CMD_NAV_WAYPOINT));
    for (int i = 1; i < 3; ++i) {
        const QJsonObject section = saved[i].toObject();
        // The altitude keys describe the waypoint alone. The section's entries are plain commands,
        // and the altitude keys go together, so a stray one would stop the entry from loading, as
        // the "only Altitude" row of jsonLoad() shows.
        QVERIFY(!section.contains("AltitudeMode"));
        QVERIFY(!section.contains("Altitude"));
        QVERIFY(!section.contains("AMSLAltAboveTerrain"));
        QCOMPARE(section.value("type").toString(), QStringLiteral("SimpleItem"));
    }
    // Saving leaves nothing behind.
    QCOMPARE(item->findChildren<MissionItem*>().count(), 0);

    item->setDirty(false);
    // Clearing the flag has to reach into the sections. Otherwise the item would be clean while
    // its section still reported a change.
    QVERIFY(!item->cameraSection()->dirty());
}

void SimpleMissionItemTest::sequenceNumbersAndExpansion()
{
    PlanMasterController plan(_quad);
    SimpleMissionItem* item = _newItem(&plan);
    QSignalSpy last(item, &VisualMissionItem::lastSequenceNumberChanged);
    item->setSequenceNumber(5);
    QCOMPARE(item->sequenceNumber(), 5);
    QCOMPARE(item->lastSequenceNumber(), 5);
    QVERIFY(last.count() > 0);
    // The section adds one command behind the waypoint, so the item now covers 5 and 6. The next
    // item in a plan would have to start at 7.
    item->speedSection()->setSpecifyFlightSpeed(true);
    QCOMPARE(item->lastSequenceNumber(), 6);
    QCOMPARE(last.last().at(0).toInt(), 6);

    // The expanded items get this object as their parent and are deleted with it, so the list must
    // not be used beyond its scope. The plan item itself keeps no hold on them.
    QObject parent;
    QList<MissionItem*> items;
    item->appendMissionItems(items, &parent, 4);
    QCOMPARE(items.count(), 2);
    QCOMPARE(items[0]->sequenceNumber(), 5);
    QCOMPARE(int(items[0]->command()), int(MAV_CMD_NAV_WAYPOINT));
    QCOMPARE(items[1]->sequenceNumber(), 6);
    QCOMPARE(int(items[1]->command()), int(MAV_CMD_DO_CHANGE_SPEED));
    for (MissionItem* expanded : items) {
        // The tag passed in goes onto the section's command as well as the waypoint, which lets a
        // reader of the flat list see that both came from one plan item.
        QCOMPARE(expanded->groupTag(), 4);
        QCOMPARE(expanded->parent(), &parent);
    }
}

// A downloaded waypoint followed by the speed change its section writes: the
// section takes the speed and the plain item leaves the list.
void SimpleMissionItemTest::downloadedSpeedFoldsIntoTheWaypoint()
{
    PlanMasterController plan(_quad);
    QmlObjectListModel visualItems;
    auto* waypoint = new SimpleMissionItem(&plan, false, record(MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, 0, 30, 1), &plan);
    // Speed is in param2: the 12 given here is what specifiedFlightSpeed() returns once the
    // section has taken the command over.
    auto* speed = new SimpleMissionItem(&plan, false, MissionItem(2, MAV_CMD_DO_CHANGE_SPEED, MAV_FRAME_MISSION, 1, 12, -1, 0, 0, 0, 0, true, false), &plan);
    auto* after = new SimpleMissionItem(&plan, false, record(MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, 0, 30, 3), &plan);
    visualItems.append(QList<QObject*>({ waypoint, speed, after }));
    QVERIFY(waypoint->speedSection()->available());

    // The scan starts at index 1, directly behind the waypoint. The list goes from waypoint,
    // speed, after to waypoint, after, so what follows moves up to index 1.
    QVERIFY(waypoint->scanForSections(&visualItems, 1, &plan));
    QCOMPARE(visualItems.count(), 2);
    QCOMPARE(visualItems.get(1), after);
    QVERIFY(waypoint->speedSection()->specifyFlightSpeed());
    QCOMPARE(waypoint->specifiedFlightSpeed(), 12.0);
    // The waypoint keeps number 1 but now stands for 2 as well, which still leaves 3 for the
    // waypoint after it.
    QCOMPARE(waypoint->lastSequenceNumber(), 2);
    // Nothing more to take.
    QVERIFY(!waypoint->scanForSections(&visualItems, 1, &plan));
}

void SimpleMissionItemTest::jsonLoad_data()
{
    QTest::addColumn<QString>("extra");     // keys added to a saved waypoint, as JSON text
    QTest::addColumn<bool>("loads");
    QTest::addColumn<QString>("error");     // part of the error text
    // The three altitude keys go together: a file may lack all of them, as in
    // modeFromTheRecordsFrame(), but one without the others is refused, and the error names the
    // missing key.
    QTest::newRow("only Altitude") << "{\"Altitude\": 30}" << false << "AltitudeMode";
    QTest::newRow("mode as text") << "{\"AltitudeMode\": \"1\", \"Altitude\": 30, \"AMSLAltAboveTerrain\": null}" << false << "AltitudeMode";
    QTest::newRow("altitude as text") << "{\"AltitudeMode\": 1, \"Altitude\": \"30\", \"AMSLAltAboveTerrain\": null}" << false << "Altitude";
    QTest::newRow("mode out of range") << "{\"AltitudeMode\": 9, \"Altitude\": 30, \"AMSLAltAboveTerrain\": null}" << false << "9";
    // Null is accepted for the height above sea level, where it means unknown, but not for the
    // mode, which has no such state.
    QTest::newRow("mode null") << "{\"AltitudeMode\": null, \"Altitude\": 30, \"AMSLAltAboveTerrain\": null}" << false << "null";
    QTest::newRow("AMSL null reads NaN") << "{\"AltitudeMode\": 3, \"Altitude\": 30, \"AMSLAltAboveTerrain\": null}" << true << "";
}

void SimpleMissionItemTest::jsonLoad()
{
    QFETCH(QString, extra);
    QFETCH(bool, loads);
    QFETCH(QString, error);
    QJsonObject json;
    record(MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL, 0, 30).save(json);
    const QJsonObject keys = QJsonDocument::fromJson(extra.toUtf8()).object();
    // The extra keys are laid over a bare waypoint record, so a row needs to spell out just what
    // it adds to an otherwise loadable item.
    for (auto it = keys.begin(); it != keys.end(); ++it) {
        json.insert(it.key(), it.value());
    }

    PlanMasterController plan(_quad);
    SimpleMissionItem item(&plan, false, true, nullptr);
    QString errorString;
    // Where loading is refused, the test also asks that the message contains the offending key or
    // value, because that text is what the user has to go by.
    QCOMPARE(item.load(json, 1, errorString), loads);
    if (!loads) {
        QVERIFY2(errorString.contains(error), qPrintable(errorString));
        return;
    }
    QCOMPARE(item.altitudeMode(), OrvaneQmlGlobal::AltitudeModeAboveTerrain);
    QCOMPARE(item.altitude()->rawValue().toDouble(), 30.0);
    QVERIFY(std::isnan(item.amslAltAboveTerrain()->rawValue().toDouble()));
    QCOMPARE(int(item.missionItem().frame()), int(MAV_FRAME_GLOBAL));   // taken as stored
    // With a mode above terrain, param7 would normally be terrain plus altitude. No terrain height
    // is known here, so the stored 30 must stay instead of turning into NaN, and loading must not
    // make the item dirty.
    QCOMPARE(item.missionItem().param7(), 30.0);
    QVERIFY(!item.dirty());
}

void SimpleMissionItemTest::jsonRoundTrip()
{
    PlanMasterController plan(_quad);
    SimpleMissionItem* item = _newItem(&plan);
    item->setCoordinate(QGeoCoordinate(47.3705, 8.5505));
    item->setAltitudeMode(OrvaneQmlGlobal::AltitudeModeAbsolute);
    // 512.5 has an exact binary form and differs from the default of 50, so the comparisons after
    // loading are exact and cannot pass by falling back to the default.
    item->altitude()->setRawValue(512.5);
    item->missionItem().setParam1(4);
    QJsonArray saved;
    item->save(saved);
    QCOMPARE(saved.count(), 1);

    SimpleMissionItem loaded(&plan, false, true, nullptr);
    QString error;
    QVERIFY2(loaded.load(saved[0].toObject(), 0, error), qPrintable(error));
    QCOMPARE(loaded.altitudeMode(), OrvaneQmlGlobal::AltitudeModeAbsolute);
    QCOMPARE(loaded.altitude()->rawValue().toDouble(), 512.5);
    QCOMPARE(loaded.missionItem().param7(), 512.5);
    QCOMPARE(int(loaded.missionItem().frame()), int(MAV_FRAME_GLOBAL));
    QCOMPARE(loaded.missionItem().param1(), 4.0);
    // QGeoCoordinate compares the altitude too, so equality with this two-value coordinate shows
    // that the item's coordinate carries none; the 512.5 is reached through the altitude field.
    QCOMPARE(loaded.coordinate(), QGeoCoordinate(47.3705, 8.5505));
}

// A loaded item tells of each edit what it changed: the signals its editors, the map
// and the mission controller follow, and it becomes dirty.
void SimpleMissionItemTest::loadedItemAnswersEdits_data()
{
    // The text is matched by the chain of branches in the test. A name without a branch of its own
    // ends in the last one, which changes the altitude mode.
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QStringList>("signalNames");
    // Signals are given with their full argument lists, because the lookup by name needs the exact
    // signature. A renamed signal or a changed argument type fails the row with that name.
    QTest::newRow("hold") << "param1" << QStringList({ "dirtyChanged(bool)", "additionalTimeDelayChanged()" });
    QTest::newRow("yaw") << "param4" << QStringList({ "dirtyChanged(bool)", "specifiedVehicleYawChanged()" });
    QTest::newRow("latitude") << "param5" << QStringList({ "dirtyChanged(bool)", "coordinateChanged(QGeoCoordinate)" });
    QTest::newRow("longitude") << "param6" << QStringList({ "dirtyChanged(bool)", "coordinateChanged(QGeoCoordinate)" });
    QTest::newRow("record altitude") << "param7"
        << QStringList({ "dirtyChanged(bool)", "amslEntryAltChanged(double)", "amslExitAltChanged(double)" });
    QTest::newRow("frame") << "frame" << QStringList({ "dirtyChanged(bool)", "friendlyEditAllowedChanged(bool)" });
    QTest::newRow("command") << "command"
        << QStringList({ "dirtyChanged(bool)", "friendlyEditAllowedChanged(bool)", "commandChanged(int)", "commandNameChanged()",
                         "commandDescriptionChanged()", "abbreviationChanged()", "specifiesCoordinateChanged()",
                         "specifiesAltitudeOnlyChanged()", "isStandaloneCoordinateChanged()", "isLandCommandChanged()" });
    QTest::newRow("sequence") << "sequence"
        << QStringList({ "dirtyChanged(bool)", "sequenceNumberChanged(int)", "lastSequenceNumberChanged(int)" });
    QTest::newRow("altitude mode") << "altitudeMode"
        << QStringList({ "dirtyChanged(bool)", "altitudeModeChanged()", "readyForSaveStateChanged()", "amslEntryAltChanged(double)",
                         "amslExitAltChanged(double)" });
}

void SimpleMissionItemTest::loadedItemAnswersEdits()
{
    QFETCH(QString, edit);
    QFETCH(QStringList, signalNames);
    PlanMasterController plan(_quad);
    SimpleMissionItem* made = _newItem(&plan);
    made->setCoordinate(QGeoCoordinate(47.3705, 8.5505));
    // Going through save() and load() is the point: the loaded item must have its connections set
    // up by load() just as a new one has them from construction.
    QJsonArray saved;
    made->save(saved);
    SimpleMissionItem item(&plan, false, true, nullptr);
    QString error;
    QVERIFY2(item.load(saved[0].toObject(), 1, error), qPrintable(error));
    // A clean start is needed for the rows to mean anything: if the item were already dirty, the
    // edit would not change that state and dirtyChanged could stay away.
    QVERIFY(!item.dirty());

    // The spies are held by pointer because a QSignalSpy can be neither copied nor moved into a
    // vector.
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    const QMetaObject* meta = item.metaObject();
    for (const QString& name : signalNames) {
        const int index = meta->indexOfSignal(name.toLatin1().constData());
        QVERIFY2(index >= 0, qPrintable(name));
        spies.push_back(std::make_unique<QSignalSpy>(&item, meta->method(index)));
    }
    // This reference hides the helper function record() for the rest of the test.
    MissionItem& record = item.missionItem();
    if (edit == QLatin1String("param1")) {
        record.setParam1(7);
    } else if (edit == QLatin1String("param4")) {
        record.setParam4(90);
    } else if (edit == QLatin1String("param5")) {
        // The new value must differ from the loaded one (47.3705), since writing an equal value
        // would be no change to report. The same goes for the other branches, such as 65 against
        // 50 for param7.
        record.setParam5(47.3710);
    } else if (edit == QLatin1String("param6")) {
        record.setParam6(8.5510);
    } else if (edit == QLatin1String("param7")) {
        record.setParam7(65);
    } else if (edit == QLatin1String("frame")) {
        record.setFrame(MAV_FRAME_LOCAL_NED);
    } else if (edit == QLatin1String("command")) {
        // A landing command is used because the row also waits for isLandCommandChanged, which a
        // change between two commands that do not land need not send.
        item.setCommand(MAV_CMD_NAV_LAND);
    } else if (edit == QLatin1String("sequence")) {
        item.setSequenceNumber(4);
    } else {
        item.setAltitudeMode(OrvaneQmlGlobal::AltitudeModeAbsolute);
    }
    for (size_t i = 0; i < spies.size(); ++i) {
        QVERIFY2(spies[i]->count() > 0, qPrintable(signalNames[static_cast<int>(i)]));
    }
    QVERIFY(item.dirty());
}

// A track point of an imported GPX file: a waypoint there, its altitude relative.
void SimpleMissionItemTest::gpxPointBecomesAWaypoint()
{
    PlanMasterController plan(_quad);
    SimpleMissionItem item(&plan, false, true, nullptr);
    QString error;
    // The third value of the coordinate, 42, goes to the altitude field and not into the item's
    // coordinate, which compares equal to the two-value one below.
    QVERIFY(item.load(QGeoCoordinate(47.3705, 8.5505, 42), 6, error));
    QCOMPARE(item.command(), int(MAV_CMD_NAV_WAYPOINT));
    QCOMPARE(item.sequenceNumber(), 6);
    QCOMPARE(item.coordinate(), QGeoCoordinate(47.3705, 8.5505));
    QCOMPARE(item.altitudeMode(), OrvaneQmlGlobal::AltitudeModeRelative);
    QCOMPARE(item.altitude()->rawValue().toDouble(), 42.0);
    QCOMPARE(int(item.missionItem().frame()), int(MAV_FRAME_GLOBAL_RELATIVE_ALT));
    QVERIFY(item.speedSection());
    QVERIFY(!item.dirty());
    // Loaded items are wired: an edit reaches param7.
    item.altitude()->setRawValue(55.0);
    QCOMPARE(item.missionItem().param7(), 55.0);
    QVERIFY(item.dirty());
}

void SimpleMissionItemTest::altitudeModes_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("frame");
    QTest::addColumn<double>("param7");
    QTest::addColumn<double>("amsl");
    // Same altitude of 40 in all four rows. Relative adds home: 488 + 40 = 528 above sea level,
    // while param7 stays 40.
    QTest::newRow("relative") << int(OrvaneQmlGlobal::AltitudeModeRelative) << int(MAV_FRAME_GLOBAL_RELATIVE_ALT) << 40.0 << 528.0;
    QTest::newRow("absolute") << int(OrvaneQmlGlobal::AltitudeModeAbsolute) << int(MAV_FRAME_GLOBAL) << 40.0 << 40.0;
    // The station does the sum itself here: 300 + 40 = 340 is sent in the global frame, so the
    // vehicle needs no terrain data of its own. In the next row the vehicle gets 40 and a terrain
    // frame, and 340 is merely what the station shows.
    QTest::newRow("above terrain") << int(OrvaneQmlGlobal::AltitudeModeAboveTerrain) << int(MAV_FRAME_GLOBAL) << 340.0 << 340.0;
    QTest::newRow("terrain frame") << int(OrvaneQmlGlobal::AltitudeModeTerrainFrame) << int(MAV_FRAME_GLOBAL_TERRAIN_ALT) << 40.0 << 340.0;
}

// Home at 488 m, terrain at 300 m, altitude 40.
void SimpleMissionItemTest::altitudeModes()
{
    QFETCH(int, mode);
    QFETCH(int, frame);
    QFETCH(double, param7);
    QFETCH(double, amsl);
    _bed.terrainHeight = 300.0;
    PlanMasterController plan(_quad);
    plan.missionController()->setPlannedHomePosition(QGeoCoordinate(47.37, 8.55, 488));
    SimpleMissionItem* item = _newItem(&plan);
    item->setCoordinate(QGeoCoordinate(47.3705, 8.5505));
    // The mode may be changed only once the height has arrived from the loopback service; before
    // that the above-terrain row would give NaN instead of 340.
    QTRY_COMPARE_WITH_TIMEOUT(item->terrainAltitude(), 300.0, 15000);
    item->altitude()->setRawValue(40.0);
    QSignalSpy amslChanged(item, &VisualMissionItem::amslEntryAltChanged);
    item->setAltitudeMode(static_cast<OrvaneQmlGlobal::AltitudeMode>(mode));
    QCOMPARE(int(item->missionItem().frame()), frame);
    QCOMPARE(item->missionItem().param7(), param7);
    QCOMPARE(item->amslEntryAlt(), amsl);
    QCOMPARE(item->amslExitAlt(), amsl);
    QCOMPARE(item->readyForSaveState(), VisualMissionItem::ReadyForSave);
    // The item is already relative, so in that row setting the mode changes nothing and no signal
    // is demanded. In the others the height moves, for example from 528 to 40 for absolute.
    if (mode != OrvaneQmlGlobal::AltitudeModeRelative) {
        QVERIFY(amslChanged.count() > 0);
    }
}

// Frame 10 carries the height above the terrain: an edit of the altitude is what the
// vehicle gets.
void SimpleMissionItemTest::terrainFrameEditReachesParam7()
{
    PlanMasterController plan(_quad);
    SimpleMissionItem item(&plan, false, record(MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_TERRAIN_ALT, 0, 40), nullptr);
    QCOMPARE(item.altitudeMode(), OrvaneQmlGlobal::AltitudeModeTerrainFrame);
    item.altitude()->setRawValue(65.0);
    QCOMPARE(item.missionItem().param7(), 65.0);
    QCOMPARE(int(item.missionItem().frame()), int(MAV_FRAME_GLOBAL_TERRAIN_ALT));
    QList<MissionItem*> items;
    // The expansion is checked as well as the item, since the expanded record is what goes out.
    // Its items are parented to the plan item and go with it.
    item.appendMissionItems(items, &item, 0);
    QCOMPARE(items.first()->param7(), 65.0);
    QVERIFY(item.dirty());
}

void SimpleMissionItemTest::aboveTerrainFollowsTheTerrain()
{
    _bed.terrainHeight = 300.0;
    PlanMasterController plan(_quad);
    SimpleMissionItem* item = _newItem(&plan);
    item->altitude()->setRawValue(40.0);
    item->setAltitudeMode(OrvaneQmlGlobal::AltitudeModeAboveTerrain);
    // No coordinate, no terrain: nothing to send yet.
    QVERIFY(std::isnan(item->missionItem().param7()));
    QCOMPARE(item->readyForSaveState(), VisualMissionItem::NotReadyForSaveTerrain);
    QCOMPARE(item->readyForUploadState(), VisualMissionItem::NotReadyForUploadTerrain);

    // Made before the coordinate is set, so it catches the change from not ready to ready when the
    // terrain answer comes in.
    QSignalSpy ready(item, &VisualMissionItem::readyForSaveStateChanged);
    item->setCoordinate(QGeoCoordinate(47.3705, 8.5505));
    QTRY_COMPARE_WITH_TIMEOUT(item->missionItem().param7(), 340.0, 15000);
    QCOMPARE(item->amslAltAboveTerrain()->rawValue().toDouble(), 340.0);
    QCOMPARE(item->readyForSaveState(), VisualMissionItem::ReadyForSave);
    QVERIFY(ready.count() > 0);
    QVERIFY(item->getAltitudeModeHelpText().startsWith("Altitude above terrain\nActual AMSL altitude: 340"));

    item->altitude()->setRawValue(60.0);
    // No wait is needed here: the terrain height of 300 is already known, so the new param7
    // follows at once.
    QCOMPARE(item->missionItem().param7(), 360.0);

    // Moving the item forgets the height until the new one is in.
    item->setCoordinate(QGeoCoordinate(47.3805, 8.5605));
    // Keeping the old 360 would send the height of the previous place. The terrain is the same 300
    // everywhere in this test, so the return to 360 below comes from a new answer, not from a
    // different ground.
    QVERIFY(std::isnan(item->missionItem().param7()));
    QCOMPARE(item->readyForSaveState(), VisualMissionItem::NotReadyForSaveTerrain);
    QTRY_COMPARE_WITH_TIMEOUT(item->missionItem().param7(), 360.0, 15000);
}

void SimpleMissionItemTest::boatsHaveNoAltitude()
{
    PlanMasterController plan(_bed.vehicle(MAV_AUTOPILOT_PX4, MAV_TYPE_SURFACE_BOAT));
    SimpleMissionItem* item = _newItem(&plan);
    QVERIFY(!item->specifiesAltitude());
    QCOMPARE(item->category(), QStringLiteral("Basic"));
    for (OrvaneQmlGlobal::AltitudeMode mode : { OrvaneQmlGlobal::AltitudeModeAbsolute, OrvaneQmlGlobal::AltitudeModeAboveTerrain,
                                                 OrvaneQmlGlobal::AltitudeModeTerrainFrame, OrvaneQmlGlobal::AltitudeModeRelative }) {
        // Put back to 12 in each pass, so that the 0 checked below has to come from
        // setAltitudeMode() itself and not from the pass before.
        item->missionItem().setParam7(12);
        item->setAltitudeMode(mode);
        QCOMPARE(int(item->missionItem().frame()), int(MAV_FRAME_GLOBAL_RELATIVE_ALT));
        QCOMPARE(item->missionItem().param7(), 0.0);
    }
    // An orbit does specify an altitude on a flying vehicle, so this shows that the vehicle's
    // type, not just the command, decides.
    item->setCommand(MAV_CMD_NAV_LOITER_UNLIM);
    QVERIFY(!item->specifiesAltitude());
}

void SimpleMissionItemTest::clamping()
{
    PlanMasterController plan(_quad);
    SimpleMissionItem* item = _newItem(&plan);
    QSignalSpy clamped(item, &VisualMissionItem::waypointAltitudeClamped);

    item->altitude()->setMax(500.0);
    item->altitude()->setRawValue(600.0);
    // 600 is over the limit of 500. The corrected value has to reach param7 too, and exactly one
    // signal tells the user of it.
    item->enforceConstraints();
    QCOMPARE(item->altitude()->rawValue().toDouble(), 500.0);
    QCOMPARE(item->missionItem().param7(), 500.0);
    QCOMPARE(clamped.count(), 1);

    // Raising the plan's lowest altitude clamps the items at once.
    item->altitude()->setRawValue(10.0);
    // No enforceConstraints() call here: the item follows the setting by itself and goes from 10
    // to 20, with one more signal.
    _bed.planView()->defaultMissionItemAltitudeMin()->setRawValue(20.0);
    QCOMPARE(item->altitude()->rawValue().toDouble(), 20.0);
    QCOMPARE(clamped.count(), 2);

    // NaN stands for no altitude. It is neither below nor above a limit, so it must stay as it is
    // and raise no signal; the count remains 2.
    item->altitude()->setRawValue(qQNaN());
    item->enforceConstraints();
    QVERIFY(std::isnan(item->altitude()->rawValue().toDouble()));
    QCOMPARE(clamped.count(), 2);
}

void SimpleMissionItemTest::loiterRadiusKeepsItsDirection_data()
{
    QTest::addColumn<double>("radius");
    QTest::addColumn<double>("clamped");
    // The sign gives the direction of the orbit and the limits apply to the size alone: -1500
    // becomes -1000 and -5 becomes -60. Clamping the signed number to the range from 60 to 1000
    // would turn both into 60 and reverse the orbit.
    QTest::newRow("counter-clockwise too wide") << -1500.0 << -1000.0;
    QTest::newRow("clockwise too wide") << 1500.0 << 1000.0;
    QTest::newRow("too tight") << 5.0 << 60.0;
    QTest::newRow("counter-clockwise too tight") << -5.0 << -60.0;
    QTest::newRow("within") << -200.0 << -200.0;
}

void SimpleMissionItemTest::loiterRadiusKeepsItsDirection()
{
    QFETCH(double, radius);
    QFETCH(double, clamped);
    // A fixed wing shows the orbit's radius, limited to 1000 m by the command's record.
    PlanMasterController plan(_bed.vehicle(MAV_AUTOPILOT_PX4, MAV_TYPE_FIXED_WING));
    SimpleMissionItem* item = _newItem(&plan);
    item->setMapCenterHintForCommandChange(QGeoCoordinate(47.5, 8.6));
    item->setCommand(MAV_CMD_NAV_LOITER_TIME);
    QVERIFY(item->hasLoiterRadius());
    QVERIFY(item->hasLoiterTime());
    // Radius and time are the record's own param3 and param1, not copies, so the result can be
    // read from param3 at the end.
    QCOMPARE(item->loiterRadiusFact(), item->missionItem().param3Fact());
    QCOMPARE(item->loiterTimeFact(), item->missionItem().param1Fact());
    QCOMPARE(item->loiterRadiusFact()->metaData(), item->loiterRadiusFactMetaData());
    QCOMPARE(item->loiterRadiusFactMetaData()->rawMax().toDouble(), 1000.0);
    // The lower limit of 60 for the "too tight" rows is set by the test. It takes effect because
    // the radius fact uses this same metadata object, as checked above.
    item->loiterRadiusFactMetaData()->setRawMin(60.0);
    QSignalSpy altitudeClamped(item, &VisualMissionItem::waypointAltitudeClamped);
    item->loiterRadiusFact()->setRawValue(radius);
    item->enforceConstraints();
    QCOMPARE(item->missionItem().param3(), clamped);
    // The altitude signal must stay silent, or the user would be told of a changed altitude when
    // only the radius was cut.
    QCOMPARE(altitudeClamped.count(), 0);
}

void SimpleMissionItemTest::failedTerrainQuery_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<double>("terrain");        // NaN: none
    QTest::addColumn<int>("mode");
    // Home is at 488 m, so an ROI uses that as its ground height and switches to absolute. A
    // waypoint gets no substitute: its height stays unknown and its mode relative.
    QTest::newRow("ROI falls back to home") << int(MAV_CMD_DO_SET_ROI_LOCATION) << 488.0 << int(OrvaneQmlGlobal::AltitudeModeAbsolute);
    QTest::newRow("waypoint stays without") << int(MAV_CMD_NAV_WAYPOINT) << qQNaN() << int(OrvaneQmlGlobal::AltitudeModeRelative);
}

void SimpleMissionItemTest::failedTerrainQuery()
{
    QFETCH(int, command);
    QFETCH(double, terrain);
    QFETCH(int, mode);
    // Set before the query is started, so that the service is already failing when the request
    // reaches it.
    _bed.failing = true;
    PlanMasterController plan(_quad);
    plan.missionController()->setPlannedHomePosition(QGeoCoordinate(47.37, 8.55, 488));
    SimpleMissionItem item(&plan, false, record(static_cast<MAV_CMD>(command), MAV_FRAME_GLOBAL_RELATIVE_ALT, 0, 0), nullptr);
    QSignalSpy terrainChanged(&item, &VisualMissionItem::terrainAltitudeChanged);
    item.refreshTerrainAltitude();
    // The signal has to come even when the query fails. For the waypoint the height is NaN both
    // before and after, so the value alone could not tell when the answer was in.
    QTRY_VERIFY_WITH_TIMEOUT(terrainChanged.count() > 0, 15000);
    // Shows that the service was really asked, so the result comes from a failed query and not
    // from one that was skipped.
    QVERIFY(_bed.carpetRequests() > 0);
    if (std::isnan(terrain)) {
        QVERIFY(std::isnan(item.terrainAltitude()));
    } else {
        QCOMPARE(item.terrainAltitude(), terrain);
    }
    QCOMPARE(int(item.altitudeMode()), mode);
}

void SimpleMissionItemTest::applyNewAltitude()
{
    PlanMasterController plan(_quad);
    SimpleMissionItem* item = _newItem(&plan);
    // Has to be announced before the call. QtTest also fails the test if the warning does not
    // appear, so the text must match the code's message exactly.
    QTest::ignoreMessage(QtWarningMsg, "[SimpleMissionItem::applyNewAltitude] Rejecting NaN value.");
    item->applyNewAltitude(qQNaN());
    QCOMPARE(item->altitude()->rawValue().toDouble(), 50.0);
    item->applyNewAltitude(30);
    QCOMPARE(item->missionItem().param7(), 30.0);

    SimpleMissionItem land(&plan, false, record(MAV_CMD_NAV_LAND, MAV_FRAME_GLOBAL_RELATIVE_ALT, 0, 0), nullptr);
    land.applyNewAltitude(30);
    // A landing keeps its 0: a new altitude applied across a whole plan must not lift the
    // touchdown point to 30 m.
    QCOMPARE(land.altitude()->rawValue().toDouble(), 0.0);
    QCOMPARE(land.abbreviation(), QStringLiteral("Land"));

    SimpleMissionItem unknown(&plan, false, record(static_cast<MAV_CMD>(40123), MAV_FRAME_MISSION, 0, 7), nullptr);
    unknown.applyNewAltitude(30);
    // For a command without metadata it is not known whether param7 is an altitude at all, so the
    // 7 is left alone.
    QCOMPARE(unknown.missionItem().param7(), 7.0);
    QCOMPARE(unknown.commandName(), QStringLiteral("Unknown: 40123"));
    QVERIFY(unknown.category().isEmpty());
    QCOMPARE(unknown.textFieldFacts()->count(), 7);     // no metadata: raw edit only
}

QTEST_MAIN(SimpleMissionItemTest)
#include "tst_SimpleMissionItem.moc"
