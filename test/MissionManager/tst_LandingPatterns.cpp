// The landing patterns: where each places its points, the mission items each writes and
// reads back from a downloaded mission, its plan-file forms in every version, the
// terrain-relative altitudes when the terrain service fails, the required descent and
// sink distances from a live vehicle's parameters, and the target landing's use of the
// vehicle's landing app (a loopback HTTPS stand-in) whose replies are outside input.

#include "PlanItemTestSupport.h"
#include "PlanTransferSupport.h"
#include "Px4Kit.h"

#include "FakeFixedWingLandingApp.h"
#include "FixedWingLandingApp.h"
#include "FixedWingLandingComplexItem.h"
#include "FixedWingTargetLanding.h"
#include "MissionCommandTree.h"
#include "MissionItem.h"
#include "MissionSettingsItem.h"
#include "ParameterManager.h"
#include "SimpleMissionItem.h"
#include "StraightLandingComplexItem.h"
#include "VTOLLandingComplexItem.h"
#include "VehicleHost.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

#include <cmath>
#include <functional>
#include <memory>

namespace {

// Runs four kinds of landing pattern through shared, table-driven checks and then tests the rules
// peculiar to single kinds. A row names its kind as text; factoryFor builds that pattern and
// scanFor looks for the same kind in a list of plain items. Qt Test calls init before and cleanup
// after each row, so a row starts from a reset bed with terrain queries off. Where expected
// positions depend on heading and distance, these are set before the landing point, because
// placing it positions the other points. Tests needing vehicle parameters start a PlanStation,
// which has to outlive the plan built on its vehicle.
const QGeoCoordinate kLand(47.3705, 8.5505, 0);

using ItemFactory = std::function<LandingComplexItem*(PlanMasterController*, QObject*)>;

// Turns the kind column of a table into a constructor call, so that one test body can serve each
// pattern class. Any text that matches none of the three names yields a VTOL pattern, so a
// misspelt kind is not reported here. The caller chooses the parent; the tests pass null and hold
// the result in a unique_ptr.
ItemFactory factoryFor(const QString& kind)
{
    if (kind == QLatin1String("fixed wing")) {
        return [](PlanMasterController* plan, QObject* parent) { return new FixedWingLandingComplexItem(plan, false, parent); };
    }
    if (kind == QLatin1String("target")) {
        return [](PlanMasterController* plan, QObject* parent) { return new FixedWingTargetLanding(plan, false, parent); };
    }
    if (kind == QLatin1String("straight")) {
        return [](PlanMasterController* plan, QObject* parent) { return new StraightLandingComplexItem(plan, false, parent); };
    }
    return [](PlanMasterController* plan, QObject* parent) { return new VTOLLandingComplexItem(plan, false, parent); };
}

// Picks the static scan of the class that factoryFor would build for the same text, with the same
// fall-through to VTOL. The two chains have to stay in step: a kind added to one alone would be
// written by one class and searched for by another. True means that a pattern was found and put in
// the list.
bool scanFor(const QString& kind, QmlObjectListModel* items, PlanMasterController* plan)
{
    if (kind == QLatin1String("fixed wing")) {
        return FixedWingLandingComplexItem::scanForItem(items, false, plan);
    }
    if (kind == QLatin1String("target")) {
        return FixedWingTargetLanding::scanForItem(items, false, plan);
    }
    if (kind == QLatin1String("straight")) {
        return StraightLandingComplexItem::scanForItem(items, false, plan);
    }
    return VTOLLandingComplexItem::scanForItem(items, false, plan);
}

// Reduces the items to plain integers in their mission order, so that a whole sequence can be
// compared with a table row in one QCOMPARE and a missing, extra or swapped item shows up as a
// list difference.
QList<int> commandsOf(const QList<MissionItem*>& items)
{
    QList<int> commands;
    for (const MissionItem* item : items) {
        commands << int(item->command());
    }
    return commands;
}

// Parses an object literal for load(). Text that does not parse gives an empty object instead of
// an error, so a typing mistake in a literal surfaces as a refused load in the test that uses it.
QJsonObject objectFrom(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// Builds the settings document that the loopback server hands out. Values travel as text, numbers
// included, which is why both arguments are strings: a row can send "fast" as an airspeed and the
// document is still well-formed JSON. Just the airspeed and the pitch vary; the target's place,
// altitude and execution index start at "0", so a later "10" in the index can only have been
// written by the pattern.
QByteArray landingAppSettings(const QString& trim, const QString& pitch)
{
    const QJsonArray settings{
        QJsonObject{ { "name", "TRIM_AIRSPEED" }, { "value", trim } },
        QJsonObject{ { "name", "TERMINAL_PITCH" }, { "value", pitch } },
        QJsonObject{ { "name", "TARGET_LOCATION_X" }, { "value", "0" } },
        QJsonObject{ { "name", "TARGET_LOCATION_Y" }, { "value", "0" } },
        QJsonObject{ { "name", "TARGET_ALTITUDE" }, { "value", "0" } },
        QJsonObject{ { "name", "EXECUTION_INDEX" }, { "value", "0" } },
    };
    return QJsonDocument(QJsonObject{ { "app", "fixedwing-landing" }, { "settings", settings } }).toJson();
}

// Records what would have been shown to the user, so that a test can check the text, the severity
// and the category of a message, and also how often it was given.
class QuietHost : public VehicleHost
{
public:
    void showMessage(const QString& message, int type, int category) override
    {
        // The three lists grow together and share one index: entry i of each belongs to the same
        // message. Adding to one without the others would make shown() pair a text with the wrong
        // type or category.
        messages << message;
        types << type;
        categories << category;
    }
    // The messages of the given text, each with its type and category, as "text|type|category".
    QStringList shown(const QString& text) const
    {
        QStringList found;
        for (int i = 0; i < messages.count(); ++i) {
            // A match is by substring, so a short piece such as "parameters missing" finds the
            // full sentence, while the returned entry carries the whole text for an exact
            // comparison. No match gives an empty list; a message said twice gives two entries,
            // which is how a test proves that it was said once.
            if (messages[i].contains(text)) {
                found << QStringLiteral("%1|%2|%3").arg(messages[i]).arg(types[i]).arg(categories[i]);
            }
        }
        return found;
    }
    QStringList messages;
    QList<int> types;
    QList<int> categories;
};

// Installs a host for one test and takes it away again.
struct InstalledHost {
    // The host member is already constructed when this body runs, and it still exists while the
    // destructor's body runs, so the registered pointer is valid for the whole time that it is
    // set. Declare this before the plan in a test: locals go in reverse order, and messages given
    // while the plan is torn down then still reach a live host.
    InstalledHost() { setVehicleHost(&host); }
    ~InstalledHost() { setVehicleHost(nullptr); }
    QuietHost host;
};

} // namespace

// Holds one test bed for all tests and runs each private slot as a test. A slot whose name ends in
// _data fills the table for the slot of the same name without that ending, which then runs once
// per row; renaming one of the pair alone leaves the test without its rows.
class LandingPatternsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void geometry_data();
    void geometry();
    void fixedWingLoiterCircleAroundTheLandingPoint();
    void fixedWingDefaultDistanceWithinItsRange();
    void missionItems_data();
    void missionItems();
    void downloadedPatternReturns_data();
    void downloadedPatternReturns();
    void foreignRunsAreNotTaken_data();
    void foreignRunsAreNotTaken();
    void savesAndLoads_data();
    void savesAndLoads();
    void loadsOlderVersions_data();
    void loadsOlderVersions();
    void refusedObjects_data();
    void refusedObjects();
    void straightMissingDescentEndAmslIsNotReady();
    void failedTerrainLeavesNoOldAltitudes_data();
    void failedTerrainLeavesNoOldAltitudes();
    void straightOfflineIsUncheckedAndWarnsOnce();
    void requiredDistancesFromVehicleParameters();
    void targetLandingAppRepliesAreChecked_data();
    void targetLandingAppRepliesAreChecked();
    void targetNullPitchFromFileIsNotSent();
    void targetSinkDistanceIsPerAircraft();
    void targetSinkDistanceLastComputedInPlanViewSetting();
    void fixedWingGlideSlopeAgainstTheVehicles_data();
    void fixedWingGlideSlopeAgainstTheVehicles();
    void fixedWingNewPatternLandsAsThePlaneDoes_data();
    void fixedWingNewPatternLandsAsThePlaneDoes();

private:
    // Gives the bed's vehicle for planning offline, with PX4 as the autopilot and just the type
    // varying. The shared table tests use a VTOL quadrotor for each of the four kinds, so their
    // expectations do not depend on the aircraft matching the pattern.
    Vehicle* _vehicle(MAV_TYPE type) { return _bed.vehicle(MAV_AUTOPILOT_PX4, type); }
    // A list as a download makes it: the settings item, then one simple item per record.
    void _fillDownloaded(PlanMasterController* plan, QmlObjectListModel& list, const QList<MissionItem*>& records);
    // A live fixed-wing vehicle over loopback with these parameters.
    std::unique_ptr<PlanStation> _liveVehicle(MAV_TYPE type, const QList<QPair<QString, double>>& parameters);

    PlanItemTestBed _bed;
    std::unique_ptr<MissionCommandTree> _tree;
};

void LandingPatternsTest::initTestCase()
{
    _bed.start();
    // The command tree is built from the bed's plugins, so the bed has to be started first.
    _tree = std::make_unique<MissionCommandTree>(_bed.plugins.get());
}

void LandingPatternsTest::cleanupTestCase()
{
    // Released before the bed stops, the reverse of the set-up, because the tree was made from
    // plugins that belong to the bed.
    _tree.reset();
    _bed.stop();
}

void LandingPatternsTest::init()
{
    _bed.reset();
    // No terrain queries unless a test asks for them.
    _bed.settings->env.unitTestMode = true;
    // QSettings are stored outside the test's objects, so a value from an earlier test, or from an
    // earlier run of the program, would otherwise be read here. The tests of remembered sink
    // distances expect -1 from an aircraft with none, which holds just when this group starts
    // empty.
    QSettings().remove(QStringLiteral("TargetLanding"));
}

void LandingPatternsTest::cleanup()
{
    // Cleared after the test as well as before it, so that the last test to run leaves no stored
    // distance behind.
    QSettings().remove(QStringLiteral("TargetLanding"));
}

void LandingPatternsTest::_fillDownloaded(PlanMasterController* plan, QmlObjectListModel& list, const QList<MissionItem*>& records)
{
    // The settings item takes index 0, so record n of the list passed in, counted from 0, ends up
    // at index n + 1. Each new item gets the list as its parent and goes away with it.
    list.append(new MissionSettingsItem(plan, false, &list));
    for (const MissionItem* record : records) {
        list.append(new SimpleMissionItem(plan, false, *record, &list));
    }
}

std::unique_ptr<PlanStation> LandingPatternsTest::_liveVehicle(MAV_TYPE type, const QList<QPair<QString, double>>& parameters)
{
    auto station = std::make_unique<PlanStation>();
    // The type and the parameters are given to the fake vehicle before start(), so that they are
    // in place when the station connects and asks for them.
    station->fake.setVehicleType(type, MAV_AUTOPILOT_PX4);
    for (const auto& parameter : parameters) {
        // Each parameter belongs to component 1 and is sent as a 32-bit float, so a value may come
        // back rounded to single precision. Distances derived from these values are therefore
        // checked with a tolerance, and the patterns add a small margin to them.
        station->params.addParameter(1, parameter.first, MAV_PARAM_TYPE_REAL32, parameter.second);
    }
    // A station that does not start gives null. Callers check the pointer with QVERIFY before they
    // use its vehicle.
    if (!station->start()) {
        return nullptr;
    }
    // The patterns read their limits from parameters, so the vehicle is handed over after the
    // parameters have been loaded; otherwise a test could run into the "parameters missing" path
    // by timing alone.
    WAIT_UNTIL(station->vehicle->parameterManager()->parametersReady(), 20000);
    return station;
}

// Where the points go once the landing point is placed, from heading and distance.
void LandingPatternsTest::geometry_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("clockwise");
    QTest::addColumn<double>("loiterDistance");     // from the landing point
    QTest::addColumn<double>("loiterAzimuth");
    QTest::addColumn<double>("tangentDistance");     // NaN: the pattern has no tangent point
    QTest::addColumn<double>("tangentAzimuth");

    // Heading 270, distance 100, radius 100.
    QTest::newRow("VTOL clockwise") << "VTOL" << true << std::sqrt(20000.0) << 45.0 << 100.0 << 90.0;
    QTest::newRow("VTOL counter-clockwise") << "VTOL" << false << std::sqrt(20000.0) << 135.0 << 100.0 << 90.0;
    // Offline: the descent start one landing distance (140) beyond the descent end.
    QTest::newRow("straight") << "straight" << true << 280.0 << 90.0 << qQNaN() << 0.0;
    // Offline: the start point at the landing distance (140).
    QTest::newRow("target") << "target" << true << 140.0 << 90.0 << qQNaN() << 0.0;
}

void LandingPatternsTest::geometry()
{
    QFETCH(QString, kind);
    QFETCH(bool, clockwise);
    QFETCH(double, loiterDistance);
    QFETCH(double, loiterAzimuth);
    QFETCH(double, tangentDistance);
    QFETCH(double, tangentAzimuth);

    PlanMasterController plan(_vehicle(MAV_TYPE_VTOL_QUADROTOR));
    std::unique_ptr<LandingComplexItem> item(factoryFor(kind)(&plan, nullptr));
    // Heading, distance and radius come before the landing point, because they decide where the
    // other points go once it is placed.
    item->landingHeading()->setRawValue(270.0);
    if (kind == QLatin1String("VTOL")) {
        item->landingDistance()->setRawValue(100.0);
        item->loiterRadius()->setRawValue(100.0);
    } else {
        item->landingDistance()->setRawValue(140.0);
    }
    item->setLoiterClockwise(clockwise);
    // Before it has a landing point, a pattern reports that data is missing, which keeps it from
    // being saved half made.
    QCOMPARE(item->readyForSaveState(), VisualMissionItem::NotReadyForSaveData);

    // The spy is created before the point is set, so the single change from "not placed" to
    // "placed" is counted.
    QSignalSpy placed(item.get(), &LandingComplexItem::landingCoordSetChanged);
    item->setLandingCoordinate(kLand);
    QCOMPARE(placed.count(), 1);
    QVERIFY(item->landingCoordSet());

    // Positions are checked as distance and azimuth from the landing point, within a centimetre
    // and a hundredth of a degree, because the geodesic calculations do not return exact figures.
    QVERIFY(qAbs(kLand.distanceTo(item->loiterCoordinate()) - loiterDistance) < 0.01);
    QVERIFY2(qAbs(kLand.azimuthTo(item->loiterCoordinate()) - loiterAzimuth) < 0.01,
             qPrintable(QString::number(kLand.azimuthTo(item->loiterCoordinate()))));
    if (!std::isnan(tangentDistance)) {
        QVERIFY(qAbs(kLand.distanceTo(item->loiterTangentCoordinate()) - tangentDistance) < 0.01);
        QVERIFY(qAbs(kLand.azimuthTo(item->loiterTangentCoordinate()) - tangentAzimuth) < 0.01);
    }
    if (auto* straight = qobject_cast<StraightLandingComplexItem*>(item.get())) {
        // The shared checks cover the outer point alone; this one covers the descent end, which
        // exists just in this class. Without it a wrong split of the 280 m between the two legs
        // would go unseen.
        QVERIFY(qAbs(kLand.distanceTo(straight->descentEndCoordinate()) - 140.0) < 0.01);
    }

    // The same point again changes nothing.
    QSignalSpy moved(item.get(), &LandingComplexItem::landingCoordinateChanged);
    item->setLandingCoordinate(kLand);
    QCOMPARE(moved.count(), 0);
}

// A loiter point dragged so close that its circle holds the landing point: the path leaves
// from the loiter point itself.
void LandingPatternsTest::fixedWingLoiterCircleAroundTheLandingPoint()
{
    PlanMasterController plan(_vehicle(MAV_TYPE_FIXED_WING));
    FixedWingLandingComplexItem item(&plan, false, nullptr);
    item.loiterRadius()->setRawValue(75.0);
    item.setLandingCoordinate(kLand);
    const QGeoCoordinate near = kLand.atDistanceAndAzimuth(50, 90);
    // At 50 m the landing point is inside the 75 m circle, and no tangent can be drawn to a circle
    // from a point within it. The loiter point then serves as the tangent point, and the landing
    // distance becomes the plain 50 m between the two.
    item.setLoiterCoordinate(near);
    QCOMPARE(item.loiterTangentCoordinate(), item.loiterCoordinate());
    QVERIFY(qAbs(item.landingDistance()->rawValue().toDouble() - 50.0) < 0.01);

    // Out of the circle, clockwise and counter-clockwise put the centre on either side of
    // the approach track, the item's p2 signed accordingly.
    item.setLoiterCoordinate(kLand.atDistanceAndAzimuth(300, 90));
    const QGeoCoordinate clockwiseTangent = item.loiterTangentCoordinate();
    item.setLoiterClockwise(false);
    // The step to 301 m and back makes both calls real changes of position, so the final 300 m
    // point is placed with the new direction and can be compared with the clockwise case at the
    // same spot.
    item.setLoiterCoordinate(kLand.atDistanceAndAzimuth(301, 90));
    item.setLoiterCoordinate(kLand.atDistanceAndAzimuth(300, 90));
    const QGeoCoordinate counterTangent = item.loiterTangentCoordinate();
    // From 300 m away, the tangent to a 75 m circle runs asin(75 / 300), about 14.5 degrees, off
    // the line to the centre at azimuth 90. Clockwise takes the southern tangent, near 104.5
    // degrees, and counter-clockwise the northern one, near 75.5. The test asks just for the side.
    QVERIFY(kLand.azimuthTo(clockwiseTangent) > 90.0);
    QVERIFY(kLand.azimuthTo(counterTangent) < 90.0);
    QList<MissionItem*> items;
    QObject parent;
    item.appendMissionItems(items, &parent, 0);
    // The landing item is last, so the loiter item is the one before it. Its second parameter
    // carries the radius, with a minus sign for counter-clockwise: 75 m becomes -75.
    QCOMPARE(items[items.count() - 2]->param2(), -75.0);

    // Glide slope 45 with altitudes 40 and 0 gives 40 m.
    item.loiterAltitude()->setRawValue(40.0);
    item.glideSlope()->setRawValue(45.0);
    // The distance is the height difference over the tangent of the slope: (40 - 0) / tan 45° = 40
    // m. Editing the slope moves the distance without the landing point being placed again.
    QVERIFY(qAbs(item.landingDistance()->rawValue().toDouble() - 40.0) < 0.001);
}

void LandingPatternsTest::fixedWingDefaultDistanceWithinItsRange()
{
    PlanMasterController plan(_vehicle(MAV_TYPE_FIXED_WING));
    FixedWingLandingComplexItem item(&plan, false, nullptr);
    // The default and the limits come from the same metadata, and they can be edited separately. A
    // default outside its own range would give each new pattern a distance that the editor itself
    // would refuse.
    FactMetaData* meta = item.landingDistance()->metaData();
    QVERIFY(meta->rawDefaultValue().toDouble() <= meta->rawMax().toDouble());
    QVERIFY(meta->rawDefaultValue().toDouble() >= meta->rawMin().toDouble());
}

// Lists the exact MAVLink commands for each combination of kind and camera stops. The landing
// start marker, 189, comes first and the landing item last. Stopping photos takes two items, 206
// and 2001, and stopping video takes one, 2501; they stand between the marker and the approach, so
// they shift the sequence numbers of everything after them.
void LandingPatternsTest::missionItems_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("sequence");
    QTest::addColumn<bool>("photos");
    QTest::addColumn<bool>("video");
    QTest::addColumn<int>("altitudeMode");
    QTest::addColumn<QList<int>>("commands");
    QTest::addColumn<int>("positionFrame");

    // The altitude mode decides the frame of the position items: relative gives
    // MAV_FRAME_GLOBAL_RELATIVE_ALT and absolute gives MAV_FRAME_GLOBAL.
    const int relative = OrvaneQmlGlobal::AltitudeModeRelative;
    const int absolute = OrvaneQmlGlobal::AltitudeModeAbsolute;
    QTest::newRow("fixed wing, both stops") << "fixed wing" << 5 << true << true << relative
                                            << QList<int>{ 189, 206, 2001, 2501, 31, 21 } << int(MAV_FRAME_GLOBAL_RELATIVE_ALT);
    QTest::newRow("fixed wing, no stops") << "fixed wing" << 5 << false << false << absolute << QList<int>{ 189, 31, 21 }
                                          << int(MAV_FRAME_GLOBAL);
    QTest::newRow("straight, both stops") << "straight" << 5 << true << true << relative
                                          << QList<int>{ 189, 206, 2001, 2501, 16, 16, 85 } << int(MAV_FRAME_GLOBAL_RELATIVE_ALT);
    QTest::newRow("straight, photos only") << "straight" << 10 << true << false << absolute
                                           << QList<int>{ 189, 206, 2001, 16, 16, 85 } << int(MAV_FRAME_GLOBAL);
    QTest::newRow("VTOL, photos only") << "VTOL" << 10 << true << false << relative << QList<int>{ 189, 206, 2001, 31, 85 }
                                       << int(MAV_FRAME_GLOBAL_RELATIVE_ALT);
    QTest::newRow("target") << "target" << 10 << false << false << absolute << QList<int>{ 189, 16, 21 } << int(MAV_FRAME_GLOBAL);
}

void LandingPatternsTest::missionItems()
{
    QFETCH(QString, kind);
    QFETCH(int, sequence);
    QFETCH(bool, photos);
    QFETCH(bool, video);
    QFETCH(int, altitudeMode);
    QFETCH(QList<int>, commands);
    QFETCH(int, positionFrame);

    PlanMasterController plan(_vehicle(MAV_TYPE_VTOL_QUADROTOR));
    std::unique_ptr<LandingComplexItem> item(factoryFor(kind)(&plan, nullptr));
    // A pattern without camera stops has null here. The one check guards both facts, as the photo
    // and video facts are present or absent together.
    if (item->stopTakingPhotos()) {
        item->stopTakingPhotos()->setRawValue(photos);
        item->stopTakingVideo()->setRawValue(video);
    }
    item->setAltitudeMode(static_cast<OrvaneQmlGlobal::AltitudeMode>(altitudeMode));
    item->setSequenceNumber(sequence);
    item->setLandingCoordinate(kLand);

    QList<MissionItem*> items;
    QObject parent;
    item->appendMissionItems(items, &parent, 7);
    QCOMPARE(commandsOf(items), commands);
    // The last number has to agree with the items that are really written, because whatever
    // follows in the mission is numbered after it. For the fixed wing with both stops: 5 + 6 - 1 =
    // 10.
    QCOMPARE(item->lastSequenceNumber(), sequence + commands.count() - 1);
    for (int i = 0; i < items.count(); i++) {
        QCOMPARE(items[i]->sequenceNumber(), sequence + i);
        // The tag passed in has to reach each item, the camera stops included, not just the
        // position items.
        QCOMPARE(items[i]->groupTag(), 7);
        QVERIFY(items[i]->autoContinue());
    }
    // The marker holds no position and keeps the mission frame whatever the altitude mode, while
    // the landing item follows the mode. The scans rely on this difference, as the spoiled marker
    // frame in the table of foreign runs shows.
    QCOMPARE(int(items.first()->frame()), int(MAV_FRAME_MISSION));
    QCOMPARE(int(items.last()->frame()), positionFrame);
    QCOMPARE(items.last()->param5(), kLand.latitude());
    QCOMPARE(items.last()->param6(), kLand.longitude());
    QCOMPARE(items.last()->param7(), item->landingAltitude()->rawValue().toDouble());
}

// What a pattern writes, read back as a download gives the plain items, becomes the
// pattern again.
void LandingPatternsTest::downloadedPatternReturns_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("altitudeMode");
    QTest::addColumn<bool>("stops");

    // Each kind runs twice, and the two columns change together: relative altitudes with the
    // camera stops on, absolute altitudes with them off. Both the longer and the shorter run of
    // items are therefore read back.
    for (const QString kind : { "fixed wing", "straight", "VTOL", "target" }) {
        QTest::newRow(qPrintable(kind + QStringLiteral(" relative"))) << kind << int(OrvaneQmlGlobal::AltitudeModeRelative) << true;
        QTest::newRow(qPrintable(kind + QStringLiteral(" absolute"))) << kind << int(OrvaneQmlGlobal::AltitudeModeAbsolute) << false;
    }
}

void LandingPatternsTest::downloadedPatternReturns()
{
    QFETCH(QString, kind);
    QFETCH(int, altitudeMode);
    QFETCH(bool, stops);

    PlanMasterController plan(_vehicle(MAV_TYPE_VTOL_QUADROTOR));
    std::unique_ptr<LandingComplexItem> original(factoryFor(kind)(&plan, nullptr));
    if (original->stopTakingPhotos()) {
        original->stopTakingPhotos()->setRawValue(stops);
        original->stopTakingVideo()->setRawValue(stops);
    }
    original->setAltitudeMode(static_cast<OrvaneQmlGlobal::AltitudeMode>(altitudeMode));
    // The altitude and the turn direction are set to chosen values so that they have to be read
    // out of the items; a rebuilt pattern that fell back on its own defaults could otherwise pass.
    original->loiterAltitude()->setRawValue(60.0);
    original->setLoiterClockwise(false);
    original->setSequenceNumber(2);
    original->setLandingCoordinate(kLand);

    QObject parent;
    QList<MissionItem*> records;
    // An ordinary waypoint stands before the pattern, so the scan has to find the start of the run
    // by itself and leave the item in front alone. It has sequence number 1, and the pattern
    // follows from 2.
    records << new MissionItem(1, MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, 0, 0, 0, qQNaN(), 47.38, 8.55, 50, true, false,
                               &parent);
    original->appendMissionItems(records, &parent, 0);

    QmlObjectListModel list;
    _fillDownloaded(&plan, list, records);
    QVERIFY(scanFor(kind, &list, &plan));
    // The settings item, the waypoint and one pattern are left. For the straight landing with both
    // stops, seven plain items have been replaced by that single entry at index 2.
    QCOMPARE(list.count(), 3);
    auto* rebuilt = list.value<LandingComplexItem*>(2);
    QVERIFY(rebuilt);
    // The cast above accepts any landing pattern. Comparing the meta-objects proves that the class
    // is the same one, so a fixed-wing run cannot come back as another kind.
    QCOMPARE(rebuilt->metaObject(), original->metaObject());
    QVERIFY(rebuilt->landingCoordSet());
    QCOMPARE(int(rebuilt->altitudeMode()), altitudeMode);
    QVERIFY(rebuilt->landingCoordinate().distanceTo(kLand) < 0.01);
    // The loiter point is not stored as such for each kind, so it is compared as a position with a
    // tolerance, and so are the heading and the distance that depend on the points.
    QVERIFY(rebuilt->loiterCoordinate().distanceTo(original->loiterCoordinate()) < 0.01);
    QCOMPARE(rebuilt->loiterAltitude()->rawValue().toDouble(), 60.0);
    QVERIFY(qAbs(rebuilt->landingHeading()->rawValue().toDouble() - original->landingHeading()->rawValue().toDouble()) < 0.01);
    QVERIFY(qAbs(rebuilt->landingDistance()->rawValue().toDouble() - original->landingDistance()->rawValue().toDouble()) < 0.01);
    if (rebuilt->stopTakingPhotos()) {
        QCOMPARE(rebuilt->stopTakingPhotos()->rawValue().toBool(), stops);
        QCOMPARE(rebuilt->stopTakingVideo()->rawValue().toBool(), stops);
    }
    // Kinds that have no circle give null for the radius, and direction then has no meaning for
    // them.
    if (rebuilt->loiterRadius()) {
        QCOMPARE(rebuilt->loiterClockwise(), false);
        QCOMPARE(rebuilt->loiterRadius()->rawValue().toDouble(), original->loiterRadius()->rawValue().toDouble());
    }
    // A pattern that was just read from the vehicle matches what the vehicle has, so it must not
    // count as edited.
    QVERIFY(!rebuilt->dirty());

    // Written again, the same items.
    QList<MissionItem*> again;
    rebuilt->setSequenceNumber(2);
    rebuilt->appendMissionItems(again, &parent, 0);
    // The added waypoint is record 0 and is not part of the pattern, hence mid(1). Writing the
    // rebuilt pattern has to give the same commands in the same order, or a download followed by
    // an upload would change the mission.
    QCOMPARE(commandsOf(again), commandsOf(records.mid(1)));
}

// Runs that only look like a pattern stay plain items.
void LandingPatternsTest::foreignRunsAreNotTaken_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("index");        // of the written item to spoil
    QTest::addColumn<int>("param");        // 1..7, or 0 for the frame
    QTest::addColumn<double>("value");

    // Each row alters one value in an otherwise correct run, so a failing row names the single
    // condition that its scan does not check. Index 0 is the landing start marker and the highest
    // index is the landing item: 2 for the kinds with one approach point, 3 for the straight
    // landing, which has two waypoints in between.
    QTest::newRow("fixed wing land with a yaw") << "fixed wing" << 2 << 4 << 90.0;
    QTest::newRow("fixed wing loiter not leaving at the tangent") << "fixed wing" << 1 << 4 << 0.0;
    QTest::newRow("fixed wing NaN in the marker") << "fixed wing" << 0 << 1 << qQNaN();
    QTest::newRow("VTOL land with param1") << "VTOL" << 2 << 1 << 1.0;
    QTest::newRow("VTOL loiter param4 0") << "VTOL" << 1 << 4 << 0.0;
    QTest::newRow("straight descent with hold time") << "straight" << 2 << 1 << 5.0;
    QTest::newRow("straight land in the terrain frame") << "straight" << 3 << 0 << double(MAV_FRAME_GLOBAL_TERRAIN_ALT);
    // The marker is written in MAV_FRAME_MISSION. The frame number 0, MAV_FRAME_GLOBAL, is valid
    // for a position item but not for this one.
    QTest::newRow("straight marker in frame 0") << "straight" << 0 << 0 << double(MAV_FRAME_GLOBAL);
    QTest::newRow("target land with param2") << "target" << 2 << 2 << 1.0;
}

void LandingPatternsTest::foreignRunsAreNotTaken()
{
    QFETCH(QString, kind);
    QFETCH(int, index);
    QFETCH(int, param);
    QFETCH(double, value);

    PlanMasterController plan(_vehicle(MAV_TYPE_VTOL_QUADROTOR));
    std::unique_ptr<LandingComplexItem> original(factoryFor(kind)(&plan, nullptr));
    if (original->stopTakingPhotos()) {
        // The table's indexes hold just without the camera stops. With both on, three more items
        // would follow the marker, and the fixed-wing loiter item would move from index 1 to index
        // 4.
        original->stopTakingPhotos()->setRawValue(false);
        original->stopTakingVideo()->setRawValue(false);
    }
    original->setAltitudeMode(OrvaneQmlGlobal::AltitudeModeRelative);
    original->setSequenceNumber(1);
    original->setLandingCoordinate(kLand);
    QObject parent;
    QList<MissionItem*> records;
    original->appendMissionItems(records, &parent, 0);
    // The record is changed in place before the list is built from it, so the scan sees the
    // spoiled value as if it had been downloaded that way.
    MissionItem* spoiled = records[index];
    switch (param) {
    case 0: spoiled->setFrame(static_cast<MAV_FRAME>(int(value))); break;
    case 1: spoiled->setParam1(value); break;
    case 2: spoiled->setParam2(value); break;
    case 4: spoiled->setParam4(value); break;
    // A row that names a parameter with no case above ends the test here instead of running with
    // an unspoiled pattern, so a new row may need a new case.
    default: QFAIL("no such parameter in the table");
    }

    QmlObjectListModel list;
    _fillDownloaded(&plan, list, records);
    // Taken before the scan, so that the check afterwards catches a scan that removes a few items
    // and then gives up. The last item still being a simple one shows that the landing itself was
    // not replaced.
    const int count = list.count();
    QVERIFY(!scanFor(kind, &list, &plan));
    QCOMPARE(list.count(), count);
    QVERIFY(list.value<SimpleMissionItem*>(count - 1));
}

// A saved pattern loads back the same, NaN AMSL altitudes staying NaN.
void LandingPatternsTest::savesAndLoads_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("altitudeMode");
    QTest::addColumn<int>("version");
    QTest::newRow("fixed wing") << "fixed wing" << int(OrvaneQmlGlobal::AltitudeModeRelative) << 3;
    QTest::newRow("fixed wing above terrain") << "fixed wing" << int(OrvaneQmlGlobal::AltitudeModeAboveTerrain) << 3;
    QTest::newRow("target") << "target" << int(OrvaneQmlGlobal::AltitudeModeAbsolute) << 2;
    QTest::newRow("straight above terrain") << "straight" << int(OrvaneQmlGlobal::AltitudeModeAboveTerrain) << 2;
    QTest::newRow("VTOL") << "VTOL" << int(OrvaneQmlGlobal::AltitudeModeRelative) << 2;
}

void LandingPatternsTest::savesAndLoads()
{
    QFETCH(QString, kind);
    QFETCH(int, altitudeMode);
    QFETCH(int, version);

    PlanMasterController plan(_vehicle(MAV_TYPE_VTOL_QUADROTOR));
    std::unique_ptr<LandingComplexItem> original(factoryFor(kind)(&plan, nullptr));
    original->setAltitudeMode(static_cast<OrvaneQmlGlobal::AltitudeMode>(altitudeMode));
    // The altitude, the heading and the two unequal camera flags are chosen values, so a field
    // that is lost or swapped with its neighbour on the way through the file does not go
    // unnoticed.
    original->loiterAltitude()->setRawValue(45.0);
    original->landingHeading()->setRawValue(200.0);
    original->setLandingCoordinate(kLand);
    if (original->stopTakingPhotos()) {
        original->stopTakingPhotos()->setRawValue(true);
        original->stopTakingVideo()->setRawValue(false);
    }

    QJsonArray saved;
    original->save(saved);
    QCOMPARE(saved.count(), 1);
    // Written as text and read back, as a plan file is.
    const QJsonObject object = QJsonDocument::fromJson(QJsonDocument(saved).toJson()).array().first().toObject();
    QCOMPARE(object.value(QStringLiteral("version")).toInt(), version);
    QCOMPARE(object.value(QStringLiteral("AltitudeMode")).toInt(), altitudeMode);
    // For a key that is absent, value() gives "undefined", and isNull() is false for that. The
    // check therefore demands that the key is present and holds null.
    QVERIFY(object.value(QStringLiteral("LandAMSLAltAboveTerrain")).isNull());

    std::unique_ptr<LandingComplexItem> loaded(factoryFor(kind)(&plan, nullptr));
    QString error;
    // The second argument is the sequence number of the pattern's first item; it comes from the
    // place in the plan, not from the object.
    QVERIFY2(loaded->load(object, 4, error), qPrintable(error));
    QCOMPARE(loaded->sequenceNumber(), 4);
    QCOMPARE(int(loaded->altitudeMode()), altitudeMode);
    QVERIFY(loaded->landingCoordSet());
    QVERIFY(loaded->landingCoordinate().distanceTo(kLand) < 0.01);
    QVERIFY(loaded->loiterCoordinate().distanceTo(original->loiterCoordinate()) < 0.01);
    QCOMPARE(loaded->loiterAltitude()->rawValue().toDouble(), 45.0);
    QVERIFY(qAbs(loaded->landingHeading()->rawValue().toDouble() - 200.0) < 0.01);
    QVERIFY(std::isnan(loaded->landingAMSLAltitude()->rawValue().toDouble()));
    if (loaded->stopTakingPhotos()) {
        QCOMPARE(loaded->stopTakingPhotos()->rawValue().toBool(), true);
        QCOMPARE(loaded->stopTakingVideo()->rawValue().toBool(), false);
    }
    // Compares the lengths of the two runs, not their numbers, because the loaded pattern starts
    // at 4 and the original at its own number. Equal lengths mean that both would write the same
    // count of items.
    QCOMPARE(loaded->lastSequenceNumber() - 4, original->lastSequenceNumber() - original->sequenceNumber());
}

void LandingPatternsTest::loadsOlderVersions_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("altitudeMode");
    QTest::addColumn<bool>("stopsOn");
    QTest::addColumn<QString>("message");

    // Version 1 has a separate flag for each altitude, while the pattern has one mode. Here the
    // loiter flag says relative and the landing flag says absolute: the loiter's value is taken
    // for both, and the user is told. The object has no camera keys, so the stops stay off.
    QTest::newRow("fixed wing 1, flags differ")
        << "fixed wing"
        << QByteArray(R"({"version":1,"type":"ComplexItem","complexItemType":"fwLandingPattern",
            "loiterCoordinate":[47.372,8.5505,40],"landCoordinate":[47.3705,8.5505,0],"loiterRadius":75,
            "loiterClockwise":true,"loiterAltitudeRelative":true,"landAltitudeRelative":false})")
        << int(OrvaneQmlGlobal::AltitudeModeRelative) << false << "Fixed Wing Landing Pattern: Setting the loiter";
    // Video is stored under the odd key "stopVideoPhotos". It is part of the file format, and
    // renaming it would lose the setting from plans that are already saved.
    QTest::newRow("fixed wing 2, absolute")
        << "fixed wing"
        << QByteArray(R"({"version":2,"type":"ComplexItem","complexItemType":"fwLandingPattern",
            "loiterCoordinate":[47.372,8.5505,40],"landCoordinate":[47.3705,8.5505,0],"loiterRadius":75,
            "loiterClockwise":false,"altitudesAreRelative":false,"valueSetIsDistance":true,
            "stopTakingPhotos":true,"stopVideoPhotos":true})")
        << int(OrvaneQmlGlobal::AltitudeModeAbsolute) << true << "";
    QTest::newRow("target 1, relative")
        << "target"
        << QByteArray(R"({"version":1,"type":"ComplexItem","complexItemType":"fixedWingTargetLandingPattern",
            "startLandCoordinate":[47.372,8.5505,100],"landCoordinate":[47.3705,8.5505,0],"pitchAngle":-20,
            "altitudesAreRelative":true})")
        << int(OrvaneQmlGlobal::AltitudeModeRelative) << false << "";
    QTest::newRow("straight 1, absolute, no stop keys")
        << "straight"
        << QByteArray(R"({"version":1,"type":"ComplexItem","complexItemType":"straightLandingPattern",
            "descentStartCoordinate":[47.373,8.5505,100],"descentEndCoordinate":[47.372,8.5505,25],
            "landCoordinate":[47.3705,8.5505,0],"altitudesAreRelative":false})")
        << int(OrvaneQmlGlobal::AltitudeModeAbsolute) << false << "";
    // The stops column states the photo flag. This row has photos off and video on, so it expects
    // false.
    QTest::newRow("VTOL 1, relative")
        << "VTOL"
        << QByteArray(R"({"version":1,"type":"ComplexItem","complexItemType":"vtolLandingPattern",
            "loiterCoordinate":[47.372,8.5505,25],"landCoordinate":[47.3705,8.5505,0],"loiterRadius":90,
            "loiterClockwise":true,"altitudesAreRelative":true,"stopTakingPhotos":false,"stopVideoPhotos":true})")
        << int(OrvaneQmlGlobal::AltitudeModeRelative) << false << "";
}

void LandingPatternsTest::loadsOlderVersions()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, json);
    QFETCH(int, altitudeMode);
    QFETCH(bool, stopsOn);
    QFETCH(QString, message);

    PlanMasterController plan(_vehicle(MAV_TYPE_VTOL_QUADROTOR));
    std::unique_ptr<LandingComplexItem> item(factoryFor(kind)(&plan, nullptr));
    QString error;
    QVERIFY2(item->load(QJsonDocument::fromJson(json).object(), 3, error), qPrintable(error));
    QCOMPARE(int(item->altitudeMode()), altitudeMode);
    QVERIFY(item->landingCoordSet());
    // Being ready at once matters for old files: a plan that has just been opened must be able to
    // be saved or uploaded without the user touching the pattern.
    QCOMPARE(item->readyForSaveState(), VisualMissionItem::ReadyForSave);
    QVERIFY(item->landingCoordinate().distanceTo(kLand) < 0.01);
    if (item->stopTakingPhotos()) {
        QCOMPARE(item->stopTakingPhotos()->rawValue().toBool(), stopsOn);
    }
    const QStringList messages = _bed.settings->env.messages;
    if (message.isEmpty()) {
        // A row without a message demands silence from the fixed-wing pattern, so that the notice
        // about differing flags is not given for plans where there was nothing to change.
        QVERIFY2(messages.filter(QStringLiteral("Fixed Wing Landing Pattern")).isEmpty(), qPrintable(messages.join('|')));
    } else {
        QVERIFY2(!messages.filter(message).isEmpty(), qPrintable(messages.join('|')));
    }
}

// Each object has one thing wrong with it. Version 3 is refused for the target, straight and VTOL
// kinds though the fixed wing accepts it, because each kind counts its versions separately. The
// row with the wrong type has version 2, which the VTOL pattern supports, so it can only be
// refused for its type.
void LandingPatternsTest::refusedObjects_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("error");

    QTest::newRow("fixed wing version 4")
        << "fixed wing"
        << QByteArray(R"({"version":4,"type":"ComplexItem","complexItemType":"fwLandingPattern",
            "loiterCoordinate":[47.372,8.5505,40],"landCoordinate":[47.3705,8.5505,0],"loiterRadius":75,"loiterClockwise":true})")
        << "fwLandingPattern complex item version 4 not supported";
    QTest::newRow("target version 3")
        << "target"
        << QByteArray(R"({"version":3,"type":"ComplexItem","complexItemType":"fixedWingTargetLandingPattern",
            "startLandCoordinate":[47.372,8.5505,100],"landCoordinate":[47.3705,8.5505,0],"pitchAngle":-20})")
        << "fixedWingTargetLandingPattern complex item version 3 not supported";
    QTest::newRow("straight version 3")
        << "straight"
        << QByteArray(R"({"version":3,"type":"ComplexItem","complexItemType":"straightLandingPattern",
            "descentStartCoordinate":[47.373,8.5505,100],"descentEndCoordinate":[47.372,8.5505,25],
            "landCoordinate":[47.3705,8.5505,0]})")
        << "straightLandingPattern complex item version 3 not supported";
    QTest::newRow("VTOL version 3")
        << "VTOL"
        << QByteArray(R"({"version":3,"type":"ComplexItem","complexItemType":"vtolLandingPattern",
            "loiterCoordinate":[47.372,8.5505,25],"landCoordinate":[47.3705,8.5505,0],"loiterRadius":90,"loiterClockwise":true})")
        << "vtolLandingPattern complex item version 3 not supported";
    QTest::newRow("VTOL given a fixed-wing object")
        << "VTOL"
        << QByteArray(R"({"version":2,"type":"ComplexItem","complexItemType":"fwLandingPattern",
            "loiterCoordinate":[47.372,8.5505,25],"landCoordinate":[47.3705,8.5505,0],"loiterRadius":90,"loiterClockwise":true})")
        << "does not support loading this complex mission item type: ComplexItem:fwLandingPattern";
    QTest::newRow("fixed wing without a landing point")
        << "fixed wing"
        << QByteArray(R"({"version":3,"type":"ComplexItem","complexItemType":"fwLandingPattern",
            "loiterCoordinate":[47.372,8.5505,40],"loiterRadius":75,"loiterClockwise":true})")
        << "landCoordinate";
}

void LandingPatternsTest::refusedObjects()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, json);
    QFETCH(QString, error);

    PlanMasterController plan(_vehicle(MAV_TYPE_VTOL_QUADROTOR));
    std::unique_ptr<LandingComplexItem> item(factoryFor(kind)(&plan, nullptr));
    QString errorString;
    QVERIFY(!item->load(QJsonDocument::fromJson(json).object(), 1, errorString));
    // The text is checked by substring, since the message may have more around it. For the missing
    // landing point it is enough that the key is named, which tells the user what the file lacks.
    QVERIFY2(errorString.contains(error), qPrintable(errorString));
    // After a refusal the pattern still counts as unplaced, so it cannot be taken for a usable one
    // that was loaded in part.
    QVERIFY(!item->landingCoordSet());
}

// A file without the descent end's AMSL altitude: nothing may go up at 0 m AMSL.
void LandingPatternsTest::straightMissingDescentEndAmslIsNotReady()
{
    PlanMasterController plan(_vehicle(MAV_TYPE_VTOL_QUADROTOR));
    StraightLandingComplexItem item(&plan, false, nullptr);
    QString error;
    QVERIFY2(item.load(objectFrom(R"({"version":2,"type":"ComplexItem","complexItemType":"straightLandingPattern",
        "descentStartCoordinate":[47.373,8.5505,100],"descentEndCoordinate":[47.372,8.5505,25],
        "landCoordinate":[47.3705,8.5505,0],"AltitudeMode":3,"LoiterAMSLAltAboveTerrain":532.5,
        "LandAMSLAltAboveTerrain":432.5})"), 1, error), qPrintable(error));
    // The missing value becomes "unknown" and not zero. The altitudes in the file fit ground at
    // 432.5 m: the start at 432.5 + 100 = 532.5 and the landing at 432.5, while the descent end's
    // 457.5 is the one left out.
    QVERIFY(std::isnan(item.descentEndAMSLAltitude()->rawValue().toDouble()));
    QCOMPARE(item.readyForSaveState(), VisualMissionItem::NotReadyForSaveTerrain);

    QList<MissionItem*> items;
    QObject parent;
    item.appendMissionItems(items, &parent, 0);
    // The descent end is the item before the landing. Its altitude stays NaN in the written item
    // too, so even a caller that ignores the ready state is not given a plausible number.
    QVERIFY(std::isnan(items[items.count() - 2]->param7()));

    // The same file with the key loads it.
    StraightLandingComplexItem complete(&plan, false, nullptr);
    QVERIFY(complete.load(objectFrom(R"({"version":2,"type":"ComplexItem","complexItemType":"straightLandingPattern",
        "descentStartCoordinate":[47.373,8.5505,100],"descentEndCoordinate":[47.372,8.5505,25],
        "landCoordinate":[47.3705,8.5505,0],"AltitudeMode":3,"LoiterAMSLAltAboveTerrain":532.5,
        "descentEndAMSLAltAboveTerrain":457.5,"LandAMSLAltAboveTerrain":432.5})"), 1, error));
    // 432.5 + 25 = 457.5. Having this one key as the only difference shows that the refusal above
    // came from its absence and from nothing else in the file.
    QCOMPARE(complete.descentEndAMSLAltitude()->rawValue().toDouble(), 457.5);
    QCOMPARE(complete.readyForSaveState(), VisualMissionItem::ReadyForSave);
}

// Terrain from the loopback service gives the AMSL altitudes; a pattern moved to where
// the service fails keeps none of the old ground's.
void LandingPatternsTest::failedTerrainLeavesNoOldAltitudes_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("fixed wing") << "fixed wing";
    QTest::newRow("target") << "target";
    QTest::newRow("straight") << "straight";
    QTest::newRow("VTOL") << "VTOL";
}

void LandingPatternsTest::failedTerrainLeavesNoOldAltitudes()
{
    QFETCH(QString, kind);
    // Terrain queries are turned off for the other tests by init; here they have to reach the
    // loopback service, which answers with 400 m.
    _bed.settings->env.unitTestMode = false;
    _bed.terrainHeight = 400.0;

    PlanMasterController plan(_vehicle(MAV_TYPE_VTOL_QUADROTOR));
    std::unique_ptr<LandingComplexItem> item(factoryFor(kind)(&plan, nullptr));
    item->setWizardMode(false);
    item->setAltitudeMode(OrvaneQmlGlobal::AltitudeModeAboveTerrain);
    item->landingAltitude()->setRawValue(0.0);
    item->setLandingCoordinate(kLand);
    QTRY_VERIFY_WITH_TIMEOUT(!std::isnan(item->landingAMSLAltitude()->rawValue().toDouble()), 20000);
    // The VTOL approach is flown at its loiter altitude above the landing site.
    const double aboveGround = kind == QLatin1String("VTOL") ? item->loiterAltitude()->rawValue().toDouble() : 0.0;
    QCOMPARE(item->landingAMSLAltitude()->rawValue().toDouble(), 400.0 + aboveGround);
    // Readiness is awaited separately, because the landing altitude can arrive while another
    // height is still unknown: the straight landing, for one, also needs the AMSL altitude of its
    // descent end.
    QTRY_COMPARE_WITH_TIMEOUT(item->readyForSaveState(), VisualMissionItem::ReadyForSave, 20000);

    // The service is made to fail before the pattern is moved, so that no query for the new place
    // can still succeed.
    _bed.failing = true;
    const QGeoCoordinate elsewhere(47.45, 8.65, 0);
    item->setLandingCoordinate(elsewhere);
    // Gives the approach point a new position as well, one metre to the north of where the move
    // left it, so that both ends of the pattern need fresh ground heights.
    item->setCoordinate(item->loiterCoordinate().atDistanceAndAzimuth(1, 0));
    QTRY_VERIFY_WITH_TIMEOUT(std::isnan(item->landingAMSLAltitude()->rawValue().toDouble()), 20000);
    // The exit altitude is what the rest of the mission sees, so it has to become unknown together
    // with the landing altitude. A leftover 400 m would belong to ground more than 11 km away.
    QVERIFY(std::isnan(item->amslExitAlt()));
    QCOMPARE(item->readyForSaveState(), VisualMissionItem::NotReadyForSaveTerrain);
    // Not left waiting in silence: the pattern says the terrain data is unavailable.
    QTRY_VERIFY_WITH_TIMEOUT(item->terrainUnavailable(), 20000);
    QVERIFY2(item->readyForSaveText().startsWith(QStringLiteral("Incomplete: Terrain data unavailable, so AGL altitudes cannot be set.")),
             qPrintable(item->readyForSaveText()));
    QList<MissionItem*> items;
    QObject parent;
    item->appendMissionItems(items, &parent, 0);
    // The landing item has to carry NaN and not the earlier height, for the same reason: an
    // altitude from the old ground could be far above or below the new one.
    QVERIFY(std::isnan(items.last()->param7()));
}

void LandingPatternsTest::straightOfflineIsUncheckedAndWarnsOnce()
{
    // Declared before the plan so that it is still there when the plan and its pattern are
    // destroyed.
    InstalledHost installed;
    PlanMasterController plan(_vehicle(MAV_TYPE_VTOL_QUADROTOR));
    MissionController* mission = plan.missionController();
    {
        StraightLandingComplexItem item(&plan, false, nullptr);
        item.setLandingCoordinate(kLand);
        // No parameters: the descent cannot be checked, so it is not reported valid.
        QVERIFY(!item.descentDistanceValid());
        QVERIFY(!mission->validStraightLanding());
        // Changing the altitude and moving the loiter point both call for the descent to be worked
        // out again. The warning must not be repeated each time, or dragging a point would fill
        // the message area.
        item.loiterAltitude()->setRawValue(120.0);
        item.setLoiterCoordinate(item.loiterCoordinate().atDistanceAndAzimuth(20, 90));
        // Said once, as a warning in the message area rather than in a dialog.
        const QStringList warnings = installed.host.shown(QStringLiteral("parameters missing"));
        QCOMPARE(warnings, QStringList{ QStringLiteral("Warning: parameters missing, unable to determine required landing pattern "
                                                       "distance.|%1|%2").arg(int(VehicleHost::MessageWarning))
                                                                         .arg(int(VehicleHost::MessageCategoryNone)) });
        QVERIFY(_bed.settings->env.messages.filter(QStringLiteral("parameters missing")).isEmpty());
    }
    // Removing the pattern lifts its restriction.
    QVERIFY(mission->validStraightLanding());
}

// A live vehicle's parameters give the required distances.
void LandingPatternsTest::requiredDistancesFromVehicleParameters()
{
    // FW_T_SINK_R_SP and FW_AIRSPD_TRIM give the straight landing its descent distance;
    // FW_T_SINK_MAX is the sink rate that the target landing uses.
    auto station = _liveVehicle(MAV_TYPE_VTOL_QUADROTOR, { { "FW_T_SINK_R_SP", 2.0 }, { "FW_AIRSPD_TRIM", 15.0 },
                                                           { "FW_T_SINK_MAX", 5.0 } });
    QVERIFY(station);
    PlanMasterController plan(station->vehicle);
    QVERIFY(!plan.offline());

    StraightLandingComplexItem straight(&plan, false, nullptr);
    straight.loiterAltitude()->setRawValue(100.0);
    straight.descentEndAltitude()->setRawValue(25.0);
    straight.setLandingCoordinate(kLand);
    // 15 x 75 / 2 x 1.2 = 675 m, and the single-precision margin.
    QVERIFY(qAbs(straight.loiterCoordinate().distanceTo(straight.descentEndCoordinate()) - 675.1) < 0.01);
    QVERIFY(straight.descentDistanceValid());
    QSignalSpy validity(&straight, &StraightLandingComplexItem::descentDistanceValidChanged);
    // 300 m is well under the 675 m needed, so validity turns false and is signalled once. At 700
    // m it turns true again, and the mission controller's own flag follows in both directions.
    straight.setLoiterCoordinate(straight.descentEndCoordinate().atDistanceAndAzimuth(300, 90));
    QVERIFY(!straight.descentDistanceValid());
    QCOMPARE(validity.count(), 1);
    QVERIFY(!plan.missionController()->validStraightLanding());
    straight.setLoiterCoordinate(straight.descentEndCoordinate().atDistanceAndAzimuth(700, 90));
    QVERIFY(straight.descentDistanceValid());
    QVERIFY(plan.missionController()->validStraightLanding());

    // The target landing: (100 - 0) x 17 / 5 x 1.2 = 408 m; the start 408.1 m out and the
    // distance shown is that one.
    FixedWingTargetLanding target(&plan, false, nullptr);
    target.loiterAltitude()->setRawValue(100.0);
    target.landingAltitude()->setRawValue(0.0);
    target.setLandingCoordinate(kLand);
    // The 17 is the target pattern's own airspeed, which holds while no landing app has supplied
    // one; the vehicle's FW_AIRSPD_TRIM of 15 does not enter here. 100 / 5 = 20 s, times 17 is 340
    // m, times 1.2 is 408 m.
    QVERIFY(qAbs(kLand.distanceTo(target.loiterCoordinate()) - 408.1) < 0.01);
    QVERIFY(qAbs(target.landingDistance()->rawValue().toDouble() - 408.1) < 0.01);
    // The remembered figure is the plain 408; the 0.1 m margin is added when the point is placed
    // and is not stored.
    QCOMPARE(target.offlineSinkDistance(), 408.0);

    // A sink rate of zero gives no distance: no infinite one and no NaN points.
    station->vehicle->parameterManager()->getParameter(-1, QStringLiteral("FW_T_SINK_MAX"))->setRawValue(0.0);
    station->vehicle->parameterManager()->getParameter(-1, QStringLiteral("FW_T_SINK_R_SP"))->setRawValue(0.0);
    target.landingHeading()->setRawValue(180.0);
    QVERIFY(target.loiterCoordinate().isValid());
    QVERIFY(std::isfinite(target.loiterCoordinate().latitude()));
    // The remembered distance of this aircraft stands in.
    QVERIFY(qAbs(kLand.distanceTo(target.loiterCoordinate()) - 408.1) < 0.01);
    straight.landingHeading()->setRawValue(180.0);
    QVERIFY(std::isfinite(straight.loiterCoordinate().latitude()));
    // The straight landing has no remembered distance to fall back on. Its points stay finite, but
    // without a usable sink rate the descent cannot be confirmed, so it counts as not valid.
    QVERIFY(!straight.descentDistanceValid());
}

// The airspeed and the pitch are judged separately, so one bad value does not discard the other.
// An airspeed has to be above zero, or 17 stays in use. A pitch of -15 or -12 is taken, while -5,
// -60 and text that is not a number leave it at -30.
void LandingPatternsTest::targetLandingAppRepliesAreChecked_data()
{
    QTest::addColumn<QString>("trim");
    QTest::addColumn<QString>("pitch");
    QTest::addColumn<double>("trimUsed");
    QTest::addColumn<double>("pitchUsed");

    QTest::newRow("good reply") << "20.0" << "-15.0" << 20.0 << -15.0;
    QTest::newRow("no airspeed") << "0" << "-15.0" << 17.0 << -15.0;
    QTest::newRow("negative airspeed") << "-3" << "-12.0" << 17.0 << -12.0;
    QTest::newRow("pitch too shallow") << "18.0" << "-5.0" << 18.0 << -30.0;
    QTest::newRow("pitch too steep") << "18.0" << "-60.0" << 18.0 << -30.0;
    QTest::newRow("garbage") << "fast" << "down" << 17.0 << -30.0;
}

void LandingPatternsTest::targetLandingAppRepliesAreChecked()
{
    QFETCH(QString, trim);
    QFETCH(QString, pitch);
    QFETCH(double, trimUsed);
    QFETCH(double, pitchUsed);

    if (!QSslSocket::supportsSsl()) {
        QSKIP("No TLS support in this Qt build");
    }
    QTemporaryDir dir;
    QProcess openssl;
    // Makes a self-signed certificate for this run, so that no key has to be kept with the tests.
    // The -nodes option leaves the key without a passphrase, which is what lets QSslKey read it
    // below.
    openssl.start(QStringLiteral("openssl"), { "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                                               "/CN=vehicle-computer", "-keyout", dir.filePath("key.pem"), "-out",
                                               dir.filePath("cert.pem") });
    // waitForFinished also returns false when the program could not be started, so a machine
    // without the tool skips the test and does not fail it.
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) {
        QSKIP("The openssl tool could not make a certificate");
    }
    QFile certFile(dir.filePath("cert.pem"));
    QFile keyFile(dir.filePath("key.pem"));
    QVERIFY(certFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
    const QSslCertificate certificate(&certFile, QSsl::Pem);
    const QSslKey key(&keyFile, QSsl::Rsa, QSsl::Pem);
    QuietHost host;
    setVehicleHost(&host);

    TlsAppServer server(certificate, key);
    QVERIFY(server.isListening());
    server.settings = landingAppSettings(trim, pitch);
    VehicleApps app;
    // The server listens on a port chosen at run time, so the port is part of the address. The
    // certificate is given before the app is attached, because a self-signed one is not accepted
    // on its own.
    app.setIpAddress(QStringLiteral("127.0.0.1:%1").arg(server.serverPort()));
    app.setTrustedCertificates({ certificate });

    PlanMasterController plan(_vehicle(MAV_TYPE_FIXED_WING));
    FixedWingTargetLanding target(&plan, false, nullptr);
    // Created before the app is attached, so that the first reply cannot be missed. The signal
    // also comes for replies whose pitch is refused, and that is why it can serve as the sign that
    // the reply has been handled.
    QSignalSpy pitchReported(&app, &VehicleApps::fwLandingPitchAngleChanged);
    target.attachLandingApp(&app);
    QTRY_VERIFY_WITH_TIMEOUT(pitchReported.count() > 0, 20000);
    QCOMPARE(target.trimAirspeed(), trimUsed);
    QCOMPARE(target.pitchAngle()->rawValue().toDouble(), pitchUsed);

    // The target goes to the app with the pitch in use and the pattern's first number.
    target.setAltitudeMode(OrvaneQmlGlobal::AltitudeModeRelative);
    target.setSequenceNumber(10);
    target.setLandingCoordinate(kLand);
    // Earlier requests are dropped, so what is found afterwards was sent after this line and not
    // while the app was being attached or the landing point placed.
    server.seen.clear();
    target.updateAppSettings();
    // Looks for the first request that writes settings and mentions the pitch; reads with GET are
    // passed over. It gives an empty object as long as there is none, which lets it be polled
    // until the request has arrived.
    auto written = [&server]() {
        for (const TlsAppServer::Seen& request : server.seen) {
            if (request.method != "GET" && request.body.contains("TERMINAL_PITCH")) {
                return QJsonDocument::fromJson(request.body).object();
            }
        }
        return QJsonObject();
    };
    QTRY_VERIFY_WITH_TIMEOUT(!written().isEmpty(), 20000);
    const QJsonObject posted = written();
    QString sentPitch, sentIndex;
    for (const QJsonValue& setting : posted.value(QStringLiteral("settings")).toArray()) {
        const QJsonObject object = setting.toObject();
        if (object.value(QStringLiteral("name")).toString() == QLatin1String("TERMINAL_PITCH")) {
            sentPitch = object.value(QStringLiteral("value")).toString();
        } else if (object.value(QStringLiteral("name")).toString() == QLatin1String("EXECUTION_INDEX")) {
            sentIndex = object.value(QStringLiteral("value")).toString();
        }
    }
    // Compared as numbers, because "-15" and "-15.0" are the same pitch. The index is compared as
    // text and has to be 10, the sequence number of the pattern's first item.
    QCOMPARE(sentPitch.toDouble(), pitchUsed);
    QCOMPARE(sentIndex, QStringLiteral("10"));
    setVehicleHost(nullptr);
}

void LandingPatternsTest::targetNullPitchFromFileIsNotSent()
{
    PlanMasterController plan(_vehicle(MAV_TYPE_FIXED_WING));
    FixedWingTargetLanding target(&plan, false, nullptr);
    QString error;
    // The null altitudes are legitimate and mean "unknown". A null pitch is different: the app
    // needs a real angle, so the pattern has to keep its -30 and not take over a NaN.
    QVERIFY2(target.load(objectFrom(R"({"version":2,"type":"ComplexItem","complexItemType":"fixedWingTargetLandingPattern",
        "startLandCoordinate":[47.372,8.5505,100],"landCoordinate":[47.3705,8.5505,0],"pitchAngle":null,
        "AltitudeMode":1,"LoiterAMSLAltAboveTerrain":null,"LandAMSLAltAboveTerrain":null})"), 1, error), qPrintable(error));
    const double pitch = target.pitchAngle()->rawValue().toDouble();
    QVERIFY(std::isfinite(pitch));
    QCOMPARE(pitch, -30.0);
    QJsonArray saved;
    target.save(saved);
    // Saving writes the angle in use, so the null does not pass on into the next file.
    QCOMPARE(saved.first().toObject().value(QStringLiteral("pitchAngle")).toDouble(), -30.0);
}

// Every distance computed from a vehicle's parameters also lands in the plan-view setting,
// and a pattern with no aircraft to look a distance up by plans with that one.
void LandingPatternsTest::targetSinkDistanceLastComputedInPlanViewSetting()
{
    Fact* last = _bed.planView()->offlineTargetLandingSinkDistance();
    // -1 stands for "no distance computed yet". It is set here because the value belongs to the
    // settings and not to a pattern.
    last->setRawValue(-1.0);
    {
        // Without a plan there is no vehicle, and so no aircraft whose remembered distance could
        // be looked up; the pattern then reports the plan-view setting as it stands.
        FixedWingTargetLanding none(nullptr, false, nullptr);
        QCOMPARE(none.offlineSinkDistance(), -1.0);
    }
    auto station = _liveVehicle(MAV_TYPE_FIXED_WING, { { "FW_T_SINK_MAX", 5.0 } });
    QVERIFY(station);
    {
        PlanMasterController live(station->vehicle);
        FixedWingTargetLanding target(&live, false, nullptr);
        target.loiterAltitude()->setRawValue(100.0);
        target.setLandingCoordinate(kLand);
        // (100 - 0) x 17 / 5 x 1.2
        QCOMPARE(last->rawValue().toDouble(), 408.0);
        // Another start altitude gives another distance, which replaces it:
        // (60 - 0) x 17 / 5 x 1.2.
        FixedWingTargetLanding lower(&live, false, nullptr);
        lower.loiterAltitude()->setRawValue(60.0);
        lower.setLandingCoordinate(kLand);
        // 60 / 5 = 12 s, times 17 is 204 m, times 1.2 is 244.8 m. The point lies 0.1 m farther
        // out, and the setting holds the figure without that margin.
        QVERIFY(qAbs(kLand.distanceTo(lower.loiterCoordinate()) - 244.9) < 0.01);
        QCOMPARE(last->rawValue().toDouble(), 244.8);
    }
    FixedWingTargetLanding none(nullptr, false, nullptr);
    QCOMPARE(none.offlineSinkDistance(), 244.8);
    none.loiterAltitude()->setRawValue(60.0);
    none.setLandingCoordinate(kLand);
    QVERIFY(qAbs(kLand.distanceTo(none.loiterCoordinate()) - 244.9) < 0.01);
    // Puts the setting back to "none computed", so that the 244.8 does not serve as a distance in
    // a later test.
    last->setRawValue(-1.0);
}

// The distance remembered for planning without a vehicle belongs to one aircraft.
void LandingPatternsTest::targetSinkDistanceIsPerAircraft()
{
    auto station = _liveVehicle(MAV_TYPE_FIXED_WING, { { "FW_T_SINK_MAX", 5.0 } });
    QVERIFY(station);
    {
        // The distance is learned from a live vehicle inside this block. It must outlast the plan
        // and the pattern that computed it, since the patterns further down are new objects that
        // share nothing with these.
        PlanMasterController live(station->vehicle);
        FixedWingTargetLanding target(&live, false, nullptr);
        target.loiterAltitude()->setRawValue(100.0);
        target.setLandingCoordinate(kLand);
        QCOMPARE(target.offlineSinkDistance(), 408.0);
    }
    // Offline, the same kind of aircraft uses it ...
    PlanMasterController samePlan(_vehicle(MAV_TYPE_FIXED_WING));
    FixedWingTargetLanding same(&samePlan, false, nullptr);
    same.loiterAltitude()->setRawValue(100.0);
    same.setLandingCoordinate(kLand);
    // No parameters are available here, so the 408 m can only have come from the remembered value
    // for this kind of aircraft, with the usual 0.1 m added.
    QVERIFY(qAbs(kLand.distanceTo(same.loiterCoordinate()) - 408.1) < 0.01);
    // ... another does not: it is told the parameters are missing and uses its distance.
    InstalledHost installed;
    PlanMasterController otherPlan(_vehicle(MAV_TYPE_VTOL_TILTROTOR));
    FixedWingTargetLanding other(&otherPlan, false, nullptr);
    // A tiltrotor has no remembered distance of its own, and -1 says so. Using the plane's 408 m
    // would plan one aircraft with another's sink rate.
    QCOMPARE(other.offlineSinkDistance(), -1.0);
    other.landingDistance()->setRawValue(140.0);
    other.setLandingCoordinate(kLand);
    // With nothing remembered, the pattern's own landing distance of 140 m is used as it is,
    // without a margin.
    QVERIFY(qAbs(kLand.distanceTo(other.loiterCoordinate()) - 140.0) < 0.01);
    QCOMPARE(installed.host.shown(QStringLiteral("parameters missing")),
             QStringList{ QStringLiteral("Warning: parameters missing. Connect to drone once to calculate landing distance.|%1|%2")
                              .arg(int(VehicleHost::MessageWarning))
                              .arg(int(VehicleHost::MessageCategoryNone)) });
    QVERIFY(_bed.settings->env.messages.filter(QStringLiteral("parameters missing")).isEmpty());
}

void LandingPatternsTest::fixedWingGlideSlopeAgainstTheVehicles_data()
{
    QTest::addColumn<bool>("hasSetting");
    QTest::addColumn<double>("setting");     // the vehicle's FW_LND_ANG
    QTest::addColumn<double>("slope");       // the pattern's glide slope
    QTest::addColumn<bool>("warned");
    // The limit itself is allowed: 5.0 against a setting of 5.0 gives no warning, 6.0 does. A
    // vehicle that lacks the parameter gives nothing to compare with, so no slope is warned about.
    QTest::newRow("6 against PX4's 5") << true << 5.0 << 6.0 << true;
    QTest::newRow("within the setting") << true << 5.0 << 4.5 << false;
    QTest::newRow("at the setting") << true << 5.0 << 5.0 << false;
    QTest::newRow("steeper setting") << true << 8.0 << 6.0 << false;
    QTest::newRow("vehicle without the setting") << false << 0.0 << 6.0 << false;
}

// The fixed-wing landing's glide slope against the landing slope the plan's vehicle
// takes: said when steeper, in the pattern and in the mission it is part of.
void LandingPatternsTest::fixedWingGlideSlopeAgainstTheVehicles()
{
    QFETCH(bool, hasSetting);
    QFETCH(double, setting);
    QFETCH(double, slope);
    QFETCH(bool, warned);

    // The sink rate is always sent, so the vehicle in the last row has parameters and lacks just
    // the one in question. That separates "does not have this setting" from "no parameters
    // received".
    QList<QPair<QString, double>> parameters { { QStringLiteral("FW_T_SINK_MAX"), 5.0 } };
    if (hasSetting) {
        parameters << qMakePair(QStringLiteral("FW_LND_ANG"), setting);
    }
    auto station = _liveVehicle(MAV_TYPE_FIXED_WING, parameters);
    QVERIFY(station);
    PlanMasterController live(station->vehicle);
    MissionController* mission = live.missionController();
    mission->start(false);
    // The pattern is created through the mission controller and not on its own, because the
    // warning also has to appear in the mission's summary, which covers the items that belong to
    // it.
    auto* pattern = qobject_cast<FixedWingLandingComplexItem*>(
        mission->insertComplexMissionItem(FixedWingLandingComplexItem::name, kLand, -1, false));
    QVERIFY(pattern);
    pattern->setLandingCoordinate(kLand);
    QSignalSpy changed(pattern, &FixedWingLandingComplexItem::vehicleGlideSlopeWarningChanged);
    pattern->glideSlope()->setRawValue(slope);
    if (hasSetting) {
        QCOMPARE(pattern->vehicleMaxGlideSlope(), setting);
    } else {
        // NaN, not zero, stands for an unknown limit; a limit of zero would make each slope count
        // as too steep.
        QVERIFY(std::isnan(pattern->vehicleMaxGlideSlope()));
    }
    const QString warning = pattern->vehicleGlideSlopeWarning();
    QCOMPARE(!warning.isEmpty(), warned);
    // The pattern, the mission and the readiness map have to carry the same text, the empty one
    // included, so that the user reads the same thing wherever it is shown.
    QCOMPARE(mission->vehicleSettingsWarning(), warning);
    QCOMPARE(mission->readiness().value(QStringLiteral("vehicleSettingsWarning")).toString(), warning);
    if (warned) {
        // The text has to name the parameter and give the vehicle's value with one decimal, for
        // example "5.0", so that the user knows which setting to compare with.
        QVERIFY2(warning.contains(QStringLiteral("FW_LND_ANG")) && warning.contains(QString::number(setting, 'f', 1)), qPrintable(warning));
        // Made shallower: said no more.
        changed.clear();
        // Half a degree under the limit, 4.5 for a setting of 5, has to clear the warning in all
        // three places and signal the change, or an outdated warning would stay on the screen.
        pattern->glideSlope()->setRawValue(setting - 0.5);
        QVERIFY(changed.count() > 0);
        QCOMPARE(pattern->vehicleGlideSlopeWarning(), QString());
        QCOMPARE(mission->vehicleSettingsWarning(), QString());
        QCOMPARE(mission->readiness().value(QStringLiteral("vehicleSettingsWarning")).toString(), QString());
    }
}

void LandingPatternsTest::fixedWingNewPatternLandsAsThePlaneDoes_data()
{
    QTest::addColumn<QString>("vehicle");       // "offline", or a live plane
    QTest::addColumn<double>("setting");        // the plane's FW_LND_ANG; NaN: PX4's own default

    QTest::newRow("offline plan") << "offline" << qQNaN();
    QTest::newRow("plane at PX4's default") << "live" << qQNaN();
    QTest::newRow("plane landing at 3 degrees") << "live" << 3.0;
    QTest::newRow("plane landing at PX4's least") << "live" << 1.0;
    QTest::newRow("plane landing at 8 degrees") << "live" << 8.0;
}

// A new fixed-wing landing glides as a PX4 plane lands: offline shallower than PX4's own
// landing slope (FW_LND_ANG as the autopilot kit's parameter metadata gives it), with a
// plane shallower than the plane's (by less than a degree where it was steeper), never
// steeper than offline; the station says nothing against it.
void LandingPatternsTest::fixedWingNewPatternLandsAsThePlaneDoes()
{
    QFETCH(QString, vehicle);
    QFETCH(double, setting);

    // PX4's default and limits are read from its own metadata and not written into the test, so
    // the check follows the autopilot build in use. Without the kit there is nothing to compare
    // with, and the test is skipped.
    const QString kit = Px4Kit::location();
    if (kit.isEmpty()) {
        QSKIP("The PX4 autopilot kit (../shared/px4-sitl), whose parameter metadata gives PX4's landing slope, is not here");
    }
    QProcess xz;
    xz.start(QStringLiteral("xz"), { QStringLiteral("-dc"), kit + QStringLiteral("/etc/extras/parameters.json.xz") });
    QVERIFY(xz.waitForFinished(20000) && xz.exitCode() == 0);
    QJsonObject px4;
    for (const QJsonValue& parameter : QJsonDocument::fromJson(xz.readAllStandardOutput()).object().value("parameters").toArray()) {
        if (parameter.toObject().value("name").toString() == QLatin1String("FW_LND_ANG")) {
            px4 = parameter.toObject();
        }
    }
    QVERIFY2(px4.contains("default") && px4.contains("min") && px4.contains("max"), "FW_LND_ANG in the kit's metadata");
    const double px4Default = px4.value("default").toDouble();
    const double px4Min = px4.value("min").toDouble();
    const double px4Max = px4.value("max").toDouble();
    // A NaN row, offline included, stands for a plane left at PX4's default. The range check after
    // it keeps the table honest: a row with a slope that PX4 would not accept fails here.
    const double planeSlope = std::isnan(setting) ? px4Default : setting;
    QVERIFY(planeSlope >= px4Min && planeSlope <= px4Max);

    // The order matters: the plan is declared after the station, so it is destroyed first, while
    // the vehicle it was given still exists.
    std::unique_ptr<PlanStation> station;
    std::unique_ptr<PlanMasterController> plan;
    if (vehicle == QLatin1String("offline")) {
        plan = std::make_unique<PlanMasterController>(_vehicle(MAV_TYPE_FIXED_WING));
    } else {
        station = _liveVehicle(MAV_TYPE_FIXED_WING, { { QStringLiteral("FW_LND_ANG"), planeSlope } });
        QVERIFY(station);
        plan = std::make_unique<PlanMasterController>(station->vehicle);
    }
    MissionController* mission = plan->missionController();
    mission->start(false);
    auto* pattern = qobject_cast<FixedWingLandingComplexItem*>(
        mission->insertComplexMissionItem(FixedWingLandingComplexItem::name, kLand, -1, false));
    QVERIFY(pattern);
    pattern->setLandingCoordinate(kLand);

    const double made = pattern->glideSlope()->rawValue().toDouble();
    // The new slope has to stay under both the plane's and PX4's default. For a plane at 8 degrees
    // the default is the tighter bound, so a steeper plane does not lead to a steeper pattern.
    QVERIFY2(made < planeSlope && made < px4Default && made > 0, qPrintable(QString::number(made)));
    if (planeSlope < px4Default) {
        // For a plane shallower than the default, the slope may not drop by a full degree or more:
        // at 3 degrees it has to lie between 2 and 3. At 1 degree the lower bound is 0, so the
        // slope lies between 0 and 1.
        QVERIFY2(made > planeSlope - 1.0, qPrintable(QString::number(made)));
    }
    QCOMPARE(pattern->vehicleGlideSlopeWarning(), QString());
    QCOMPARE(mission->vehicleSettingsWarning(), QString());
    // The landing distance follows the slope from the two altitudes.
    const double height = pattern->loiterAltitude()->rawValue().toDouble() - pattern->landingAltitude()->rawValue().toDouble();
    // Uses the altitudes that the pattern chose itself, so the check holds if their defaults
    // change. As a measure of scale, a drop of 40 m at 4 degrees needs 40 / tan 4°, about 572 m.
    QVERIFY(qAbs(pattern->landingDistance()->rawValue().toDouble() - height / std::tan(made * M_PI / 180.0)) < 0.01);
}

// Supplies main() and runs the class above. The test class is declared in a source file and not in
// a header, so the moc output has to be included here, after the class, for its signals and slots
// to be built.
QTEST_MAIN(LandingPatternsTest)
#include "tst_LandingPatterns.moc"
