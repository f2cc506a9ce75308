// The mission's files: a plan edited, saved, read back and saved again gives the same
// bytes; the older JSON mission files (versions 1 and 2) and the plain-text waypoint
// lists (ORV WPL 110 and 120) read into the right items and planned home; a file that
// fails leaves the plan, its vehicle, the offline-editing settings and the altitude mode
// as they were, while a good file puts its vehicle and settings in place; a list without
// its settings item still saves whole; the plan-wide altitude operations.

#include "PlanItemTestSupport.h"
#include "VehicleTestSupport.h"

#include "AppSettings.h"
#include "FixedWingLandingComplexItem.h"
#include "JsonHelper.h"
#include "MissionCommandTree.h"
#include "MissionController.h"
#include "MissionItem.h"
#include "MissionSettingsItem.h"
#include "SettingsFact.h"
#include "SimpleMissionItem.h"
#include "StructureScanComplexItem.h"
#include "SurveyComplexItem.h"
#include "TakeoffMissionItem.h"

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

#include <memory>

namespace {

// The tests place their items as offsets from this point. One thousandth of a degree of latitude
// is about 111 m, so neighbouring items lie far further apart than the 1e-7 degrees that the
// position checks allow.
constexpr double kHomeLat = 47.3977;
constexpr double kHomeLon = 8.5456;

// What a reader is expected to make of one item.
struct Expected {
    int command;
    int frame;
    double latitude;
    double longitude;
    double altitude;        // the altitude fact (raw)
    // Held as a plain number so that rows can mix enum names and literals; _compare() casts the
    // item's own mode to int before comparing.
    int altitudeMode;
    // For a jump this is the target after reading, a sequence number of the loaded plan, which can
    // differ from the number in the file. Rows for other commands may leave it out and then expect
    // 0.
    double param1 = 0;
    // Checked in both directions: an item marked true must be a TakeoffMissionItem, and one left
    // false must not be one.
    bool takeoff = false;
};

// Names the reader a row goes through. Section is handed to load() as a JSON object without
// touching the disk; the other three are written to a file first, and the value also picks that
// file's suffix in _load().
enum class Entry { Section, JsonFile, TextFile, GpxFile };

// Builds a version 2 item. The params array has seven places: param1 to param4, then latitude,
// longitude and altitude at indexes 4 to 6. The fourth is null, not 0. doJumpId is a label of the
// caller's choice and need not match the item's place in the array.
QJsonObject simpleItem(int command, int frame, double lat, double lon, double alt, int doJumpId, double param1 = 0)
{
    return QJsonObject {
        { "type", "SimpleItem" },
        { "command", command },
        { "frame", frame },
        { "autoContinue", true },
        { "doJumpId", doJumpId },
        { "params", QJsonArray { param1, 0, 0, QJsonValue(), lat, lon, alt } },
    };
}

// A version 2 mission section (also the body of a version 2 ".mission" file).
QJsonObject section(const QJsonArray& items, int firmware = MAV_AUTOPILOT_PX4, int vehicle = MAV_TYPE_QUADROTOR, int mode = 1)
{
    // The default firmware, vehicle and speeds are the ones init() puts into the settings, so
    // loading such a section leaves them at the values a test started with. Tests that look for a
    // change pass other values or overwrite the keys.
    return QJsonObject {
        { "version", 2 },
        { "plannedHomePosition", QJsonArray { kHomeLat, kHomeLon, 488 } },
        { "firmwareType", firmware },
        { "vehicleType", vehicle },
        { "cruiseSpeed", 15 },
        { "hoverSpeed", 5 },
        { "globalPlanAltitudeMode", mode },
        { "items", items },
    };
}

// Takes the section by value, so the caller's object stays as it was. The added fileType is what
// sets a version 2 file apart from a version 1 file, which has no such key.
QJsonObject missionFile(QJsonObject body)
{
    body["fileType"] = "Mission";
    body["groundStation"] = "Orvane";
    return body;
}

// QJsonObject keeps its keys sorted, so objects with equal content give equal bytes whatever order
// the keys were put in. The comparisons of saved missions as bytes rest on this.
QByteArray bytesOf(const QJsonObject& object)
{
    return QJsonDocument(object).toJson();
}

// One line of a plain-text waypoint list.
QByteArray wplLine(int seq, int frame, int command, double p1, double lat, double lon, double alt, int current = 0)
{
    // Twelve fields parted by tabs, with param2 to param4 fixed at 0 and a closing 1. Sequence 4,
    // MAV_FRAME_MISSION, MAV_CMD_DO_JUMP and p1 of 2 give 4, 0, 2, 177, 2, 0, 0, 0, 0.0000000,
    // 0.0000000, 0, 1. Latitude and longitude are rounded to seven decimals, about a centimetre,
    // while the altitude uses the short form, so 1e308 is written as 1e+308.
    return QStringLiteral("%1\t%2\t%3\t%4\t%5\t0\t0\t0\t%6\t%7\t%8\t1\n")
        .arg(seq).arg(current).arg(frame).arg(command).arg(p1).arg(lat, 0, 'f', 7).arg(lon, 0, 'f', 7).arg(alt)
        .toUtf8();
}

// An item object of a version 1 file: a "missionItem" with its coordinate, numbered by "id".
QJsonObject v1Item(int id, int command, int frame, double lat, double lon, double alt)
{
    // Unlike version 2, the parameters are separate keys and the altitude is the third value of
    // the coordinate. The same shape serves for the planned home, which a version 1 file also
    // holds as an item object.
    return QJsonObject { { "id", id }, { "type", "missionItem" }, { "command", command }, { "frame", frame },
                         { "param1", 0 }, { "param2", 0 }, { "param3", 0 }, { "param4", 0 },
                         { "coordinate", QJsonArray { lat, lon, alt } }, { "autoContinue", true } };
}

// A survey as version 1 files hold it (the survey's own version 2 form): a manual grid
// over a rectangle of about 110 m by 80 m north of home, told apart by its grid angle.
QJsonObject v1Survey(int id, double angle)
{
    // The survey's own version, 2, is independent of the version 1 of the file around it. The four
    // corners run round the rectangle in order: 0.001 degrees of latitude is about 111 m, and
    // 0.001 degrees of longitude at this latitude about 75 m.
    return QJsonObject {
        { "id", id }, { "type", "survey" }, { "version", 2 }, { "cameraTriggerDistance", 20 }, { "manualGrid", true },
        { "fixedValueIsAltitude", true },
        { "grid", QJsonObject { { "altitude", 50 }, { "relativeAltitude", true }, { "angle", angle }, { "spacing", 30 },
                                { "turnAroundDistance", 10 } } },
        { "polygon", QJsonArray { QJsonArray { kHomeLat + 0.002, kHomeLon }, QJsonArray { kHomeLat + 0.003, kHomeLon },
                                  QJsonArray { kHomeLat + 0.003, kHomeLon + 0.001 }, QJsonArray { kHomeLat + 0.002, kHomeLon + 0.001 } } },
    };
}

// Starts at index 1 because the settings item takes index 0. An entry that is not a simple item is
// listed as -1 instead of being skipped, so it makes a comparison fail and does not shift the
// commands after it.
QList<int> commandsOf(MissionController* mission)
{
    QList<int> commands;
    for (int i = 1; i < mission->visualItems()->count(); ++i) {
        auto* simple = mission->visualItems()->value<SimpleMissionItem*>(i);
        commands << (simple ? simple->command() : -1);
    }
    return commands;
}

} // namespace

// QtTest carries the values of a row by their metatype, so the types used as columns are declared
// here. The macro specialises a template in the global namespace, so it has to stand outside the
// unnamed namespace and after the types it names.
Q_DECLARE_METATYPE(Expected)
Q_DECLARE_METATYPE(QList<Expected>)
Q_DECLARE_METATYPE(Entry)

class MissionControllerFilesTest : public QObject
{
    Q_OBJECT

private slots:
    // QtTest finds these slots by name. initTestCase() runs once before the tests and
    // cleanupTestCase() once after them, while init() runs again before each data row. A slot
    // ending in _data fills the rows for the slot of the same name without the ending.
    void initTestCase();
    void cleanupTestCase();
    void init();

    void saveLoadSaveIsIdentical_data();
    void saveLoadSaveIsIdentical();
    void sectionKeys();
    void endActionWritten_data();
    void endActionWritten();
    void missionFiles_data();
    void missionFiles();
    void version1Surveys_data();
    void version1Surveys();
    void failingFileLeavesThePlan_data();
    void failingFileLeavesThePlan();
    void fileSettingsAppliedOnSuccess();
    void vehicleTypeFromTheSetting();
    void emptyItemsOnlySettings();
    void listWithoutSettingsItemSavesWhole();
    void planWideAltitude();
    void planKeepsItsFrameWhenNewPlansChangeTheirs_data();
    void planKeepsItsFrameWhenNewPlansChangeTheirs();
    void planFrameReachesEveryItemThatHoldsIt_data();
    void planFrameReachesEveryItemThatHoldsIt();
    void shownFrameSavedAndReopened_data();
    void shownFrameSavedAndReopened();
    void insertRefusedWhenFull_data();
    void insertRefusedWhenFull();

private:
    // A started plan-view plan on the offline-editing vehicle.
    std::unique_ptr<PlanMasterController> _plan();
    bool _load(MissionController* mission, Entry entry, const QByteArray& content, QString& error);
    QByteArray _save(MissionController* mission);
    void _compare(MissionController* mission, const QList<Expected>& expected);

    PlanItemTestBed _bed;
    // Built from the bed's plugins, so it is made after the bed has started and released before
    // the bed stops.
    std::unique_ptr<MissionCommandTree> _tree;
    std::unique_ptr<VehicleFixture> _fixture;
    // Borrowed from the fixture's manager and valid until cleanupTestCase() releases the fixture.
    // The plans of the tests share this one vehicle, so a type that one test leaves on it would
    // reach the next if init() did not set it back.
    Vehicle* _vehicle = nullptr;
    // Borrowed from the bed's settings manager. Writing these facts is how the tests steer the
    // offline-editing vehicle, which reads the same fact objects.
    AppSettings* _app = nullptr;
    // Holds the files that _load() writes; QTemporaryDir removes the directory together with the
    // test object.
    QTemporaryDir _dir;
    // Counted up before each file is named, so that two loads in one run do not share a path.
    int _fileCount = 0;
};

void MissionControllerFilesTest::initTestCase()
{
    QVERIFY(_dir.isValid());
    _bed.start();
    _tree = std::make_unique<MissionCommandTree>(_bed.plugins.get());
    _app = _bed.settings->manager->appSettings();
    _fixture = std::make_unique<VehicleFixture>();
    // The offline-editing vehicle follows the plan tests' own settings.
    _fixture->host.settings[VehicleHost::OfflineEditingFirmwareType] = _app->offlineEditingFirmwareType();
    _fixture->host.settings[VehicleHost::OfflineEditingVehicleType] = _app->offlineEditingVehicleType();
    _fixture->host.settings[VehicleHost::OfflineEditingCruiseSpeed] = _app->offlineEditingCruiseSpeed();
    _fixture->host.settings[VehicleHost::OfflineEditingHoverSpeed] = _app->offlineEditingHoverSpeed();
    // The host has the fact pointers before the manager is set up and its offline vehicle is
    // fetched. The vehicle follows the facts themselves and not a copy of their values, so a later
    // setRawValue() on a setting reaches it.
    _fixture->manager.setToolbox(nullptr);
    _vehicle = _fixture->manager.offlineEditingVehicle();
    QVERIFY(_vehicle);
}

void MissionControllerFilesTest::cleanupTestCase()
{
    // The fixture goes first, since its host holds pointers to facts that belong to the bed. The
    // bed stops last, after everything built on its settings and plugins is gone.
    _fixture.reset();
    _tree.reset();
    _bed.stop();
}

// Brings settings and vehicle back to a PX4 quadrotor at 15 and 5 before each row. These are also
// the values section() writes and failingFileLeavesThePlan() expects to find untouched, so the
// three places have to change together.
void MissionControllerFilesTest::init()
{
    _bed.resetForEditing();
    _app->offlineEditingFirmwareType()->setRawValue(int(MAV_AUTOPILOT_PX4));
    _app->offlineEditingVehicleType()->setRawValue(int(MAV_TYPE_QUADROTOR));
    _app->offlineEditingCruiseSpeed()->setRawValue(15.0);
    _app->offlineEditingHoverSpeed()->setRawValue(5.0);
    // Loading a file with items ties the vehicle to the file's type and ends its link to the
    // settings. This call makes the vehicle follow them again; without it a vehicle left as a
    // fixed wing by an earlier test would not take the quadrotor written just above.
    _vehicle->trackFirmwareVehicleTypeChanges();
    QCOMPARE(_vehicle->firmwareType(), MAV_AUTOPILOT_PX4);
    QCOMPARE(_vehicle->vehicleType(), MAV_TYPE_QUADROTOR);
}

// The returned master owns the mission controller, so a caller has to keep the pointer for as long
// as it uses missionController(). Several plans may be alive at once on the shared vehicle, as in
// the tests that save from one plan and read into another.
std::unique_ptr<PlanMasterController> MissionControllerFilesTest::_plan()
{
    auto plan = std::make_unique<PlanMasterController>(_vehicle);
    plan->missionController()->start(false);
    return plan;
}

// Returns the reader's own result and leaves its message in error. It also returns false if the
// temporary file cannot be written or opened, but then error stays as passed in, so a test that
// compares the message does not take a disk problem for the expected refusal.
bool MissionControllerFilesTest::_load(MissionController* mission, Entry entry, const QByteArray& content, QString& error)
{
    if (entry == Entry::Section) {
        // Content that does not parse gives a null document and so an empty object. Rows about
        // broken JSON text therefore go through Entry::JsonFile, where the reader sees the bytes
        // itself.
        QJsonDocument document = QJsonDocument::fromJson(content);
        return mission->load(document.object(), error);
    }
    // The last branch covers GpxFile, in step with the default case of the switch below. A new
    // Entry value needs its own branch in both places, or it is written and read as GPX.
    const char* suffix = entry == Entry::JsonFile ? "mission" : entry == Entry::TextFile ? "waypoints" : "gpx";
    const QString path = _dir.filePath(QStringLiteral("file%1.%2").arg(++_fileCount).arg(QLatin1String(suffix)));
    {
        // The inner scope closes the file, and so flushes it, before the path is opened again for
        // reading. It is written without the Text flag, so the bytes on disk are exactly the row's
        // content on every platform.
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly)) {
            return false;
        }
        out.write(content);
    }
    // As the plan master opens it.
    QFile file(path);
    // The Text flag turns \r\n into \n while reading. The row with Windows line ends depends on
    // it, as the reader gets its lines from this device.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return false;
    }
    switch (entry) {
    case Entry::JsonFile:
        return mission->loadJsonFile(file, error);
    case Entry::TextFile:
        return mission->loadTextFile(file, error);
    default:
        return mission->loadGPXFile(file, error);
    }
}

// Gives the settings, the items and their order as one value, so a single comparison covers
// whatever save() writes. Two calls with no change between them have to return the same bytes.
QByteArray MissionControllerFilesTest::_save(MissionController* mission)
{
    QJsonObject json;
    mission->save(json);
    return bytesOf(json);
}

// A failed check returns from this helper and not from the test that called it. The test is marked
// as failed at that point but runs on, so later messages from the same row may only follow from
// the first one.
void MissionControllerFilesTest::_compare(MissionController* mission, const QList<Expected>& expected)
{
    QmlObjectListModel* items = mission->visualItems();
    // Index 0 has to be the settings item. From there on, expected[i] belongs to list index i + 1,
    // and the count is compared before the loop so that no index runs past the list.
    QVERIFY(items->value<MissionSettingsItem*>(0));
    QCOMPARE(items->count() - 1, expected.count());
    for (int i = 0; i < expected.count(); ++i) {
        const Expected& e = expected[i];
        auto* item = items->value<SimpleMissionItem*>(i + 1);
        QVERIFY2(item, qPrintable(QStringLiteral("item %1 is not a simple item").arg(i + 1)));
        const QString where = QStringLiteral("item %1").arg(i + 1);
        // The checks carry their own text because the loop would otherwise report the same source
        // line for whichever item failed.
        QVERIFY2(item->command() == e.command, qPrintable(where + QStringLiteral(": command %1").arg(item->command())));
        QVERIFY2(int(item->missionItem().frame()) == e.frame, qPrintable(where + QStringLiteral(": frame %1").arg(item->missionItem().frame())));
        QVERIFY2(int(item->altitudeMode()) == e.altitudeMode, qPrintable(where + QStringLiteral(": mode %1").arg(item->altitudeMode())));
        // qFuzzyCompare() works with a tolerance relative to the smaller value, which shrinks to
        // nothing at 0. Adding 1 to both sides avoids that: 0 against 1e-15 is then compared as 1
        // against 1 plus 1e-15 and passes.
        QVERIFY2(qFuzzyCompare(item->missionItem().param1() + 1, e.param1 + 1),
                 qPrintable(where + QStringLiteral(": param1 %1").arg(item->missionItem().param1())));
        QCOMPARE(qobject_cast<TakeoffMissionItem*>(item) != nullptr, e.takeoff);
        // Holds because an expected item is a simple item covering one number, so numbers and list
        // positions run in step. Plans with surveys are checked in version1Surveys() instead,
        // where an item covers a range.
        QCOMPARE(item->sequenceNumber(), i + 1);
        // A jump has no place on the map; its rows fill latitude and longitude with 0 just to
        // reach the later fields, and those zeros are not meant to be compared.
        if (item->specifiesCoordinate()) {
            // 1e-7 degrees is about one centimetre. Text lists round to seven decimals, an error
            // of at most half that, so a correctly read position passes and a shifted one does
            // not.
            QVERIFY2(qAbs(item->coordinate().latitude() - e.latitude) < 1e-7
                         && qAbs(item->coordinate().longitude() - e.longitude) < 1e-7,
                     qPrintable(where + QStringLiteral(": at %1, %2").arg(item->coordinate().latitude(), 0, 'f', 9)
                                            .arg(item->coordinate().longitude(), 0, 'f', 9)));
        }
        if (item->specifiesAltitude()) {
            QVERIFY2(qFuzzyCompare(item->altitude()->rawValue().toDouble(), e.altitude),
                     qPrintable(where + QStringLiteral(": altitude %1").arg(item->altitude()->rawValue().toDouble())));
        }
    }
}

// ---- save, load, save

void MissionControllerFilesTest::saveLoadSaveIsIdentical_data()
{
    QTest::addColumn<int>("vehicleType");
    QTest::addColumn<int>("altitudeMode");
    QTest::addColumn<int>("endAction");
    QTest::addColumn<bool>("sections");     // gimbal and speed on the settings item

    // The rows vary what a section holds besides its list of items: vehicle, altitude mode, end
    // action and the settings item's own sections. A key lost in saving, or read but not put back,
    // then shows up as a difference between the two saves.
    QTest::newRow("multi-rotor, return at the end") << int(MAV_TYPE_QUADROTOR) << 1 << int(MissionSettingsItem::ReturnToLaunch) << true;
    QTest::newRow("multi-rotor, land at the end, absolute") << int(MAV_TYPE_QUADROTOR) << 2 << int(MissionSettingsItem::Land) << false;
    QTest::newRow("fixed wing") << int(MAV_TYPE_FIXED_WING) << 1 << int(MissionSettingsItem::Hold) << true;
}

void MissionControllerFilesTest::saveLoadSaveIsIdentical()
{
    QFETCH(int, vehicleType);
    QFETCH(int, altitudeMode);
    QFETCH(int, endAction);
    QFETCH(bool, sections);

    // Set before the plan is made, because the offline vehicle follows this setting and the plan
    // starts on the vehicle as it is at that moment.
    _app->offlineEditingVehicleType()->setRawValue(vehicleType);
    auto edited = _plan();
    MissionController* mission = edited->missionController();
    // Comes before the inserts so that the items are made under this mode; one waypoint is moved
    // away from it on purpose further down.
    mission->setGlobalAltitudeMode(static_cast<OrvaneQmlGlobal::AltitudeMode>(altitudeMode));
    MissionSettingsItem* settings = mission->settingsItem();
    QVERIFY(settings);
    settings->setCoordinate(QGeoCoordinate(kHomeLat, kHomeLon, 488));
    settings->plannedHomePositionAltitude()->setRawValue(488.0);
    settings->missionEndAction()->setRawValue(endAction);
    if (sections) {
        settings->cameraSection()->setSpecifyGimbal(true);
        settings->cameraSection()->gimbalPitch()->setRawValue(-45.0);
        // Vehicles that fly their own cruise speed are offered no speed section.
        if (settings->speedSection()->available()) {
            settings->speedSection()->setSpecifyFlightSpeed(true);
            settings->speedSection()->flightSpeed()->setRawValue(7.5);
        }
    }

    QVERIFY(mission->insertTakeoffItem(QGeoCoordinate(kHomeLat + 0.001, kHomeLon), false));
    QList<SimpleMissionItem*> waypoints;
    for (int i = 0; i < 3; ++i) {
        // Index -1 appends, so the list order is the order of these calls. The waypoints differ in
        // latitude and longitude, which makes swapped items visible in the saved bytes.
        auto* waypoint = qobject_cast<SimpleMissionItem*>(
            mission->insertSimpleMissionItem(QGeoCoordinate(kHomeLat + 0.002 + 0.001 * i, kHomeLon + 0.001 * i), -1));
        QVERIFY(waypoint);
        waypoints << waypoint;
    }
    // This waypoint gets a mode of its own and an altitude with a fraction. In the rows whose plan
    // is relative, a reader that forced the plan's mode onto its items would produce other bytes,
    // and rounding the altitude would do so in each row.
    waypoints[1]->setAltitudeMode(OrvaneQmlGlobal::AltitudeModeAbsolute);
    waypoints[1]->altitude()->setRawValue(560.5);
    // A jump back to the first waypoint, twice.
    auto* jump = qobject_cast<SimpleMissionItem*>(mission->insertSimpleMissionItem(QGeoCoordinate(kHomeLat, kHomeLon), -1));
    QVERIFY(jump);
    jump->setCommand(MAV_CMD_DO_JUMP);
    // The editor holds the target as a sequence number, while the file refers to items by
    // doJumpId. Saving and loading have to translate there and back, which the check on jumpBack
    // confirms. param2 is the number of repeats.
    jump->missionItem().setParam1(waypoints[0]->sequenceNumber());
    jump->missionItem().setParam2(2);
    // A waypoint after the jump keeps the jump away from the end of the list, so its target has to
    // survive with items on both sides.
    QVERIFY(mission->insertSimpleMissionItem(QGeoCoordinate(kHomeLat + 0.006, kHomeLon), -1));

    const QByteArray first = _save(mission);
    const int itemsBefore = mission->visualItems()->count();

    auto read = _plan();
    QString error;
    // The section is read from the saved text and not from the object in memory, so numbers go
    // through their written form as they would in a file.
    QVERIFY2(read->missionController()->load(QJsonDocument::fromJson(first).object(), error), qPrintable(error));
    // The end action came back into the settings item, not as an extra item.
    QCOMPARE(read->missionController()->visualItems()->count(), itemsBefore);
    if (vehicleType == MAV_TYPE_QUADROTOR) {
        // (A fixed wing's mission carries no end action.)
        QCOMPARE(read->missionController()->settingsItem()->missionEndAction()->rawValue().toInt(), endAction);
    }
    QVERIFY(read->missionController()->takeoffMissionItem());
    // The settings item, the take-off, three waypoints, the jump and a last waypoint make seven
    // entries. The jump is the one before the last, at index 7 - 2 = 5.
    auto* jumpBack = read->missionController()->visualItems()->value<SimpleMissionItem*>(itemsBefore - 2);
    QCOMPARE(jumpBack->command(), int(MAV_CMD_DO_JUMP));
    QCOMPARE(int(jumpBack->missionItem().param1()), waypoints[0]->sequenceNumber());

    const QByteArray second = _save(read->missionController());
    // Saving the loaded plan has to give the same bytes, not just an equivalent mission: a default
    // added, a key dropped or a number changed by reading breaks this even if the item checks
    // above pass.
    QCOMPARE(second, first);
}

// The end action written after the items: a landing at the last waypoint however many
// other items follow it, none after a mission that ends by returning or without a waypoint
// to land at.
void MissionControllerFilesTest::endActionWritten_data()
{
    QTest::addColumn<int>("endAction");
    QTest::addColumn<int>("waypoints");
    QTest::addColumn<int>("loitersAfter");    // timed loiters after the last waypoint
    QTest::addColumn<bool>("returnsAtEnd");   // a return to launch as the last item
    QTest::addColumn<int>("written");         // the command written last; 0: no end action

    QTest::newRow("return") << int(MissionSettingsItem::ReturnToLaunch) << 3 << 0 << false << int(MAV_CMD_NAV_RETURN_TO_LAUNCH);
    // A return needs no place of its own, so it is written even though the list holds just a
    // take-off and two loiters.
    QTest::newRow("return, no waypoint") << int(MissionSettingsItem::ReturnToLaunch) << 0 << 2 << false << int(MAV_CMD_NAV_RETURN_TO_LAUNCH);
    QTest::newRow("land") << int(MissionSettingsItem::Land) << 3 << 0 << false << int(MAV_CMD_NAV_LAND);
    QTest::newRow("land, one waypoint") << int(MissionSettingsItem::Land) << 1 << 0 << false << int(MAV_CMD_NAV_LAND);
    QTest::newRow("land, a loiter after") << int(MissionSettingsItem::Land) << 3 << 1 << false << int(MAV_CMD_NAV_LAND);
    // The take-off, two waypoints and nine loiters make 12 listed items, and the landing is the
    // 13th. Its place has to come from the second waypoint, nine items back, so looking just a few
    // items back from the end would not find it.
    QTest::newRow("land, nine loiters after") << int(MissionSettingsItem::Land) << 2 << 9 << false << int(MAV_CMD_NAV_LAND);
    // The take-off and the three loiters have places too, but none of them counts as a waypoint to
    // land at, so no landing is written.
    QTest::newRow("land, no waypoint") << int(MissionSettingsItem::Land) << 0 << 3 << false << 0;
    // The plan asks for a landing, but its list already ends in a return to launch. That item
    // decides, and nothing is added after it.
    QTest::newRow("a return last") << int(MissionSettingsItem::Land) << 3 << 2 << true << 0;
    QTest::newRow("hold") << int(MissionSettingsItem::Hold) << 3 << 0 << false << 0;
}

void MissionControllerFilesTest::endActionWritten()
{
    QFETCH(int, endAction);
    QFETCH(int, waypoints);
    QFETCH(int, loitersAfter);
    QFETCH(bool, returnsAtEnd);
    QFETCH(int, written);

    auto plan = _plan();
    MissionController* mission = plan->missionController();
    mission->settingsItem()->setCoordinate(QGeoCoordinate(kHomeLat, kHomeLon, 488));
    mission->settingsItem()->missionEndAction()->setRawValue(endAction);
    QVERIFY(mission->insertTakeoffItem(QGeoCoordinate(kHomeLat + 0.001, kHomeLon), false));
    // Stays invalid in rows without waypoints. It is read again just for a written landing, and
    // the rows that expect one have at least one waypoint.
    QGeoCoordinate lastWaypoint;
    for (int i = 0; i < waypoints; ++i) {
        // Latitude and longitude both grow with i, so a landing placed at an earlier waypoint
        // differs in both values.
        lastWaypoint = QGeoCoordinate(kHomeLat + 0.002 + 0.001 * i, kHomeLon + 0.0005 * i);
        QVERIFY(mission->insertSimpleMissionItem(lastWaypoint, -1));
    }
    for (int i = 0; i < loitersAfter; ++i) {
        // The loiters lie south of home and the waypoints north of it, so a landing taken from a
        // loiter cannot pass as one from a waypoint. Each is inserted as a waypoint and then given
        // its command.
        auto* loiter = qobject_cast<SimpleMissionItem*>(mission->insertSimpleMissionItem(QGeoCoordinate(kHomeLat - 0.001 * (i + 1), kHomeLon), -1));
        QVERIFY(loiter);
        loiter->setCommand(MAV_CMD_NAV_LOITER_TIME);
    }
    if (returnsAtEnd) {
        auto* home = qobject_cast<SimpleMissionItem*>(mission->insertSimpleMissionItem(QGeoCoordinate(kHomeLat, kHomeLon), -1));
        QVERIFY(home);
        home->setCommand(MAV_CMD_NAV_RETURN_TO_LAUNCH);
    }

    QJsonObject json;
    mission->save(json);
    const QJsonArray items = json["items"].toArray();
    // The take-off, the waypoints, loiters and return, then the end action if any.
    const int listed = 1 + waypoints + loitersAfter + (returnsAtEnd ? 1 : 0);
    // The count shows that an end action adds exactly one item and its absence adds none. For
    // three waypoints, two loiters and a return that is 1 + 3 + 2 + 1 = 7 items and no eighth.
    QCOMPARE(items.count(), listed + (written ? 1 : 0));
    if (!written) {
        return;
    }
    const QJsonObject last = items.last().toObject();
    QCOMPARE(last["command"].toInt(), written);
    // Items from the list are written with this key, as sectionKeys() checks. Its absence shows
    // that the last object is the added end action and not the plan's own last item.
    QVERIFY(!last.contains("MISSION_ITEM_ID"));
    if (written == MAV_CMD_NAV_LAND) {
        const QJsonArray params = last["params"].toArray();
        QCOMPARE(params.count(), 7);
        // Params 4 and 5 are latitude and longitude. They are compared without a tolerance of the
        // test's own because the object comes straight from save() and its numbers have not passed
        // through text.
        QCOMPARE(params[4].toDouble(), lastWaypoint.latitude());
        QCOMPARE(params[5].toDouble(), lastWaypoint.longitude());
    }
}

// Pins the key names and value types of a saved section. A round trip alone would not notice a key
// renamed in both the writer and the reader, although existing files would then no longer be read.
void MissionControllerFilesTest::sectionKeys()
{
    auto plan = _plan();
    MissionController* mission = plan->missionController();
    mission->settingsItem()->setCoordinate(QGeoCoordinate(kHomeLat, kHomeLon, 488));
    mission->settingsItem()->missionEndAction()->setRawValue(int(MissionSettingsItem::ReturnToLaunch));
    QVERIFY(mission->insertTakeoffItem(QGeoCoordinate(kHomeLat + 0.001, kHomeLon), false));
    QVERIFY(mission->insertSimpleMissionItem(QGeoCoordinate(kHomeLat + 0.002, kHomeLon), -1));

    QJsonObject json;
    mission->save(json);
    QCOMPARE(json["version"].toInt(), 2);
    QCOMPARE(json["firmwareType"].toInt(), int(MAV_AUTOPILOT_PX4));
    QCOMPARE(json["vehicleType"].toInt(), int(MAV_TYPE_QUADROTOR));
    QCOMPARE(json["cruiseSpeed"].toDouble(), 15.0);
    QCOMPARE(json["hoverSpeed"].toDouble(), 5.0);
    // Compared with the plan's own mode and not with a constant, since the mode a new plan starts
    // in comes from the bed's settings.
    QCOMPARE(json["globalPlanAltitudeMode"].toInt(), int(mission->globalAltitudeMode()));
    const QJsonArray home = json["plannedHomePosition"].toArray();
    QCOMPARE(home.count(), 3);
    QCOMPARE(home[0].toDouble(), kHomeLat);
    QCOMPARE(home[1].toDouble(), kHomeLon);

    // Takeoff and waypoint carry their sequence numbers as text; the end action follows
    // as a plain item without one.
    const QJsonArray items = json["items"].toArray();
    // The take-off, the waypoint and the return to launch set as end action above. The last is a
    // property of the settings item in the editor and becomes an item only in the file.
    QCOMPARE(items.count(), 3);
    // QJsonValue compares type as well as content, so the number 1 would not pass here; the key
    // has to hold the text "1".
    QCOMPARE(items[0].toObject()["MISSION_ITEM_ID"], QJsonValue("1"));
    QCOMPARE(items[0].toObject()["command"].toInt(), int(MAV_CMD_NAV_TAKEOFF));
    QCOMPARE(items[1].toObject()["MISSION_ITEM_ID"], QJsonValue("2"));
    QCOMPARE(items[2].toObject()["command"].toInt(), int(MAV_CMD_NAV_RETURN_TO_LAUNCH));
    QCOMPARE(items[2].toObject()["type"].toString(), QStringLiteral("SimpleItem"));
    QVERIFY(!items[2].toObject().contains("MISSION_ITEM_ID"));
}

// ---- the older files

void MissionControllerFilesTest::missionFiles_data()
{
    QTest::addColumn<Entry>("entry");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QGeoCoordinate>("home");       // invalid: 30 m north of the first item, at 0
    QTest::addColumn<QList<Expected>>("expected");

    const double la = kHomeLat, lo = kHomeLon;
    const int rel = OrvaneQmlGlobal::AltitudeModeRelative, abs = OrvaneQmlGlobal::AltitudeModeAbsolute;

    // Jump targets by doJumpId (11 to 14) that are not the items' sequence numbers.
    const QJsonArray v2Items {
        simpleItem(MAV_CMD_NAV_TAKEOFF, MAV_FRAME_GLOBAL_RELATIVE_ALT, la + 0.001, lo, 20, 11),
        simpleItem(MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, la + 0.002, lo, 30, 12),
        simpleItem(MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL, la + 0.003, lo, 530, 13),
        simpleItem(MAV_CMD_DO_JUMP, MAV_FRAME_MISSION, 0, 0, 0, 14, 12),
    };
    // The labels 11 to 14 belong to the items with sequence numbers 1 to 4. The jump names label
    // 12, the second item, so its param1 has to read as 2 and not as 12.
    const QList<Expected> v2Expected {
        { MAV_CMD_NAV_TAKEOFF, MAV_FRAME_GLOBAL_RELATIVE_ALT, la + 0.001, lo, 20, rel, 0, true },
        { MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, la + 0.002, lo, 30, rel },
        { MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL, la + 0.003, lo, 530, abs },
        { MAV_CMD_DO_JUMP, MAV_FRAME_MISSION, 0, 0, 0, 1, 2 },
    };
    // The same items go in twice, once as a bare section and once as a file with its type key, and
    // both have to give the same list.
    QTest::newRow("plan section") << Entry::Section << bytesOf(section(v2Items)) << QGeoCoordinate(la, lo, 488) << v2Expected;
    QTest::newRow(".mission version 2") << Entry::JsonFile << bytesOf(missionFile(section(v2Items))) << QGeoCoordinate(la, lo, 488)
                                        << v2Expected;

    // Version 1: no file type, items as "missionItem" objects with a coordinate.
    const QJsonObject v1 {
        { "groundStation", "Orvane" }, { "version", 1 }, { "MAV_AUTOPILOT", 12 }, { "complexItems", QJsonArray() },
        { "plannedHomePosition", v1Item(0, MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL, la, lo, 488) },
        { "items", QJsonArray { v1Item(1, MAV_CMD_NAV_TAKEOFF, MAV_FRAME_GLOBAL_RELATIVE_ALT, la + 0.001, lo, 25),
                                v1Item(2, MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, la + 0.002, lo, 40),
                                v1Item(3, MAV_CMD_NAV_LOITER_TIME, MAV_FRAME_GLOBAL, la + 0.003, lo, 600) } },
    };
    // The planned home is itself an item object in this format. Its coordinate becomes the home,
    // and it does not appear in the list: three items come out, with the take-off as the first.
    QTest::newRow(".mission version 1") << Entry::JsonFile << bytesOf(v1) << QGeoCoordinate(la, lo, 488)
        << QList<Expected> { { MAV_CMD_NAV_TAKEOFF, MAV_FRAME_GLOBAL_RELATIVE_ALT, la + 0.001, lo, 25, rel, 0, true },
                             { MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, la + 0.002, lo, 40, rel },
                             { MAV_CMD_NAV_LOITER_TIME, MAV_FRAME_GLOBAL, la + 0.003, lo, 600, abs } };

    // 110: the first line is the home position; a jump's target is already a sequence
    // number of this plan.
    const QByteArray wpl110 = QByteArray("ORV WPL 110\n") + wplLine(0, MAV_FRAME_GLOBAL, MAV_CMD_NAV_WAYPOINT, 0, la, lo, 488, 1)
        + wplLine(1, MAV_FRAME_GLOBAL_RELATIVE_ALT, MAV_CMD_NAV_TAKEOFF, 0, la + 0.001, lo, 20)
        + wplLine(2, MAV_FRAME_GLOBAL_RELATIVE_ALT, MAV_CMD_NAV_WAYPOINT, 0, la + 0.002, lo, 30)
        + wplLine(3, MAV_FRAME_GLOBAL, MAV_CMD_NAV_WAYPOINT, 0, la + 0.003, lo, 530)
        + wplLine(4, MAV_FRAME_MISSION, MAV_CMD_DO_JUMP, 2, 0, 0, 0);
    QTest::newRow("ORV WPL 110") << Entry::TextFile << wpl110 << QGeoCoordinate(la, lo, 488)
        << QList<Expected> { { MAV_CMD_NAV_TAKEOFF, MAV_FRAME_GLOBAL_RELATIVE_ALT, la + 0.001, lo, 20, rel, 0, true },
                             { MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, la + 0.002, lo, 30, rel },
                             { MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL, la + 0.003, lo, 530, abs },
                             { MAV_CMD_DO_JUMP, MAV_FRAME_MISSION, 0, 0, 0, rel, 2 } };

    // A takeoff as the home line is still only the home.
    const QByteArray takeoffHome = QByteArray("ORV WPL 110\n")
        + wplLine(0, MAV_FRAME_GLOBAL, MAV_CMD_NAV_TAKEOFF, 0, la, lo, 490)
        + wplLine(1, MAV_FRAME_GLOBAL_RELATIVE_ALT, MAV_CMD_NAV_WAYPOINT, 0, la + 0.002, lo, 30);
    QTest::newRow("ORV WPL 110, takeoff home line") << Entry::TextFile << takeoffHome << QGeoCoordinate(la, lo, 490)
        << QList<Expected> { { MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, la + 0.002, lo, 30, rel } };

    // 120: no home line, items counted from 0, so a jump's target moves up by one (3.7
    // counts as 3). Windows line ends.
    QByteArray wpl120 = QByteArray("ORV WPL 120\n") + wplLine(0, MAV_FRAME_GLOBAL_RELATIVE_ALT, MAV_CMD_NAV_WAYPOINT, 0, la + 0.002, lo, 30)
        + wplLine(1, MAV_FRAME_GLOBAL_RELATIVE_ALT, MAV_CMD_NAV_TAKEOFF, 0, la + 0.001, lo, 15)
        + wplLine(2, MAV_FRAME_GLOBAL, MAV_CMD_NAV_WAYPOINT, 0, la + 0.003, lo, 530)
        + wplLine(3, MAV_FRAME_MISSION, MAV_CMD_DO_JUMP, 3.7, 0, 0, 0);
    // Done once the whole text is built, so the header line gets the Windows line end too and its
    // comparison has to cope with that.
    wpl120.replace("\n", "\r\n");
    // The waypoint comes before the take-off, so this row also shows that file order is kept. The
    // jump's 3.7 is cut to 3 and then raised by one to 4, because file item 3 is plan item 4. The
    // invalid coordinate makes the test expect a home 30 m north of the first waypoint at altitude
    // 0.
    QTest::newRow("ORV WPL 120") << Entry::TextFile << wpl120 << QGeoCoordinate()
        << QList<Expected> { { MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, la + 0.002, lo, 30, rel },
                             { MAV_CMD_NAV_TAKEOFF, MAV_FRAME_GLOBAL_RELATIVE_ALT, la + 0.001, lo, 15, rel, 0, true },
                             { MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL, la + 0.003, lo, 530, abs },
                             { MAV_CMD_DO_JUMP, MAV_FRAME_MISSION, 0, 0, 0, rel, 4 } };

    // GPX elevations are heights above mean sea level; a track's is the ground it was
    // recorded on, flown at the plan's altitude (50 m) above it. A take-off comes first.
    const QByteArray gpx = QStringLiteral("<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"test\">"
                                          "<wpt lat=\"%1\" lon=\"%2\"><ele>512.5</ele></wpt>"
                                          "<trk><trkseg><trkpt lat=\"%3\" lon=\"%2\"><ele>530</ele></trkpt></trkseg></trk></gpx>\n")
                               .arg(la + 0.002, 0, 'f', 7).arg(lo, 0, 'f', 7).arg(la + 0.003, 0, 'f', 7).toUtf8();
    // The quad takes off where it is launched: the planned home, 30 m north of the first
    // point, at that point's elevation.
    const QGeoCoordinate launch = QGeoCoordinate(la + 0.002, lo).atDistanceAndAzimuth(30, 0);
    // Two points give three items. The plain waypoint keeps its elevation of 512.5 as an absolute
    // altitude, and the track point becomes 530 + 50 = 580. The added take-off stands at the
    // launch place, and its altitude is relative while the two points are absolute.
    QTest::newRow("GPX") << Entry::GpxFile << gpx << QGeoCoordinate(launch.latitude(), launch.longitude(), 512.5)
        << QList<Expected> { { MAV_CMD_NAV_TAKEOFF, MAV_FRAME_GLOBAL_RELATIVE_ALT, launch.latitude(), launch.longitude(), 3, rel, 15, true },
                             { MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL, la + 0.002, lo, 512.5, abs },
                             { MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL, la + 0.003, lo, 580, abs } };

    // A list without items is a good file, not a broken one: the load succeeds and the plan has no
    // home, as there is no first item to place it by.
    QTest::newRow("ORV WPL 120, header only") << Entry::TextFile << QByteArray("ORV WPL 120\n") << QGeoCoordinate() << QList<Expected>();
}

void MissionControllerFilesTest::missionFiles()
{
    QFETCH(Entry, entry);
    QFETCH(QByteArray, content);
    QFETCH(QGeoCoordinate, home);
    QFETCH(QList<Expected>, expected);

    auto plan = _plan();
    MissionController* mission = plan->missionController();
    // Attached after the plan has started, so the signals counted are those of the load and not of
    // the start.
    QSignalSpy settingsChanged(mission, &MissionController::settingsItemChanged);
    QString error;
    QVERIFY2(_load(mission, entry, content, error), qPrintable(error));
    // Loading brings in a new settings item and whoever shows the old one has to be told. The
    // check asks for one signal or more, as how often it is sent during a load is not part of the
    // contract.
    QVERIFY(settingsChanged.count() >= 1);
    _compare(mission, expected);
    // Nothing loaded is an edit.
    QVERIFY(!mission->dirty());

    const QGeoCoordinate planned = mission->plannedHomePosition();
    // The controller's planned home and the settings item's coordinate are read by different paths
    // and have to agree after a load.
    QCOMPARE(mission->settingsItem()->coordinate(), planned);
    if (home.isValid()) {
        QVERIFY(qAbs(planned.latitude() - home.latitude()) < 1e-7);
        QVERIFY(qAbs(planned.longitude() - home.longitude()) < 1e-7);
        QCOMPARE(planned.altitude(), home.altitude());
    } else if (!expected.isEmpty()) {
        // North of the first point: an added take-off has none of its own.
        const Expected& first = expected[0].takeoff && entry == Entry::GpxFile ? expected[1] : expected[0];
        // Azimuth 0 is due north. The distance is compared in metres, with a centimetre allowed,
        // since both ends come out of a calculation on the sphere.
        const QGeoCoordinate north = QGeoCoordinate(first.latitude, first.longitude).atDistanceAndAzimuth(30, 0);
        QVERIFY2(planned.distanceTo(north) < 0.01, qPrintable(QStringLiteral("planned home %1").arg(planned.toString())));
        QCOMPARE(planned.altitude(), 0.0);
    } else {
        QVERIFY(!planned.isValid());
    }
    // A version 1 file is recognised here by the absence of the quoted fileType key in its raw
    // bytes. Sections and version 2 files are left out of this check because they carry an
    // altitude mode of their own.
    if (entry == Entry::TextFile || entry == Entry::GpxFile || (entry == Entry::JsonFile && !content.contains("\"fileType\""))) {
        // The text, GPX and version 1 readers plan without a global altitude mode.
        QCOMPARE(mission->globalAltitudeMode(), OrvaneQmlGlobal::AltitudeModeNone);
    }
    // The settings item does not count as content, so a loaded list that holds nothing else leaves
    // containsItems() false.
    QCOMPARE(mission->containsItems(), !expected.isEmpty());
}

// Version 1 files keep their surveys apart from the simple items; each survey's "id" is
// its first sequence number, and the two merge by number. Each row is the expected order
// of the mission (W a waypoint, C a survey); the surveys' ids follow from it, unless the
// row gives another (-1: its place in the order).
void MissionControllerFilesTest::version1Surveys_data()
{
    QTest::addColumn<QString>("order");
    // One entry for each C in the order string, in the order the surveys stand in the file. An
    // entry of -1 is replaced by the number the survey would have at its place.
    QTest::addColumn<QList<int>>("surveyIds");

    QTest::newRow("survey between waypoints") << "WCW" << QList<int> { -1 };
    QTest::newRow("surveys first and last") << "CWWC" << QList<int> { -1, -1 };
    QTest::newRow("two surveys in a row") << "WCCW" << QList<int> { -1, -1 };
    QTest::newRow("only a survey") << "C" << QList<int> { -1 };
    // Numbers that never come up: after the simple items, in file order.
    QTest::newRow("surveys numbered past the end") << "WWCC" << QList<int> { 900, 500 };
    // A number already passed (it overlaps the first survey's items): in at once.
    QTest::newRow("survey numbered below its place") << "WCCW" << QList<int> { -1, 2 };
}

void MissionControllerFilesTest::version1Surveys()
{
    QFETCH(QString, order);
    QFETCH(QList<int>, surveyIds);

    // How many mission items one such survey covers.
    int surveyItemCount = 0;
    {
        auto probe = _plan();
        SurveyComplexItem survey(probe.get(), false, QString());
        QString error;
        QVERIFY2(survey.load(v1Survey(1, 0), 1, error), qPrintable(error));
        // The survey is loaded with sequence number 1, so its last number is also the number of
        // items it covers. Taking the count from a real survey keeps the test right if the
        // survey's way of building its items changes.
        surveyItemCount = survey.lastSequenceNumber();
        // The merge is tested properly just when a survey takes up several numbers. If it covered
        // a single one, a merge that counted each survey as one item would pass too.
        QVERIFY(surveyItemCount > 2);
    }

    QJsonArray items;
    QJsonArray surveys;
    // The number the next item would have in the finished mission. For WCW and a survey covering N
    // items, the waypoint is 1, the survey 2 and the second waypoint 2 + N.
    int next = 1;
    int surveyIndex = 0;
    for (const QChar kind : order) {
        if (kind == QLatin1Char('W')) {
            items << v1Item(next, MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, kHomeLat + 0.001 * next, kHomeLon, 40 + next);
            next += 1;
        } else {
            // An id given by the row replaces the survey's proper number, but next still moves on
            // by the survey's full length, so the waypoints after it keep the numbers they have in
            // the expected order.
            const int id = surveyIds[surveyIndex] >= 0 ? surveyIds[surveyIndex] : next;
            // The angle marks the survey by its place in the file: 10 for the first, 20 for the
            // second. It is how the surveys are told apart after loading.
            surveys << v1Survey(id, 10.0 * (surveyIndex + 1));
            ++surveyIndex;
            next += surveyItemCount;
        }
    }
    const QJsonObject file {
        { "groundStation", "Orvane" }, { "version", 1 }, { "MAV_AUTOPILOT", 12 }, { "complexItems", surveys },
        { "plannedHomePosition", v1Item(0, MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL, kHomeLat, kHomeLon, 488) },
        { "items", items },
    };

    auto plan = _plan();
    MissionController* mission = plan->missionController();
    QString error;
    QVERIFY2(_load(mission, Entry::JsonFile, bytesOf(file), error), qPrintable(error));

    // The items in the expected order, the surveys in file order with their own grids,
    // numbered one after another behind the settings item.
    QmlObjectListModel* list = mission->visualItems();
    // One list entry for each letter plus the settings item. A survey is a single entry here,
    // however many mission items it covers.
    QCOMPARE(list->count(), order.count() + 1);
    QString kinds;
    QList<double> angles;
    int expectedSequence = 1;
    for (int i = 1; i < list->count(); ++i) {
        auto* item = list->value<VisualMissionItem*>(i);
        // Each item starts one past the last number of the item before it. This holds for the rows
        // with ids such as 900 or 2 as well, so the ids serve to order the merge and are not kept
        // as numbers.
        QCOMPARE(item->sequenceNumber(), expectedSequence);
        expectedSequence = item->lastSequenceNumber() + 1;
        if (auto* survey = qobject_cast<SurveyComplexItem*>(item)) {
            kinds += QLatin1Char('C');
            angles << survey->gridAngle()->rawValue().toDouble();
            QCOMPARE(survey->surveyAreaPolygon()->count(), 4);
            // The probe had a grid angle of 0 and these have 10 and 20. The numbers worked out for
            // the file are right only if the count does not depend on the angle, which this
            // confirms.
            QCOMPARE(survey->lastSequenceNumber() - survey->sequenceNumber() + 1, surveyItemCount);
        } else {
            QVERIFY(qobject_cast<SimpleMissionItem*>(item));
            kinds += QLatin1Char('W');
        }
    }
    QCOMPARE(kinds, order);
    // With ids 900 and 500 the angles still have to read 10, then 20: surveys whose numbers are
    // not reached come in file order, not sorted by id.
    for (int i = 0; i < angles.count(); ++i) {
        QCOMPARE(angles[i], 10.0 * (i + 1));
    }
    QCOMPARE(mission->globalAltitudeMode(), OrvaneQmlGlobal::AltitudeModeNone);
    QVERIFY(!mission->dirty());

    // Saved as a plan's section, the surveys stay in place.
    QJsonObject json;
    mission->save(json);
    const QJsonArray saved = json["items"].toArray();
    QString savedKinds;
    for (const QJsonValue& value : saved) {
        const QJsonObject object = value.toObject();
        // Only surveys and waypoints add a letter. Another command in the saved list, such as an
        // end action, is passed over and does not disturb the comparison with the order.
        if (object["type"].toString() == QStringLiteral("ComplexItem")) {
            QCOMPARE(object["complexItemType"].toString(), QStringLiteral("survey"));
            savedKinds += QLatin1Char('C');
        } else if (object["command"].toInt() == MAV_CMD_NAV_WAYPOINT) {
            savedKinds += QLatin1Char('W');
        }
    }
    QCOMPARE(savedKinds, order);
}

// ---- failures

void MissionControllerFilesTest::failingFileLeavesThePlan_data()
{
    // The three columns are the reader, the bytes and the exact message expected, including its
    // prefix. Comparing the whole text makes sure that a row fails for its own reason and not
    // because of some other defect in its content.
    QTest::addColumn<Entry>("entry");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("error");

    const double la = kHomeLat, lo = kHomeLon;
    // Each bad file asks for another vehicle, speeds and altitude mode, none of which may
    // stick.
    auto bad = [](QJsonObject object) {
        object["firmwareType"] = int(MAV_AUTOPILOT_ARDUPILOTMEGA);
        object["vehicleType"] = int(MAV_TYPE_FIXED_WING);
        object["cruiseSpeed"] = 33;
        object["hoverSpeed"] = 9;
        object["globalPlanAltitudeMode"] = 2;
        return object;
    };
    // A valid section that the rows start from; each breaks one thing in a copy. Its waypoint lies
    // at a latitude the test's own plan does not use, so an item that slipped in would show.
    const QJsonObject good = section({ simpleItem(MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, la + 0.004, lo, 70, 1) });
    const QJsonObject waypoint = simpleItem(MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, la + 0.004, lo, 70, 1);

    QJsonObject noItems = bad(good);
    noItems.remove("items");
    QTest::newRow("section without items") << Entry::Section << bytesOf(noItems)
                                           << "Mission: The following required keys are missing: items";
    QJsonObject noFirmware = bad(good);
    noFirmware.remove("firmwareType");
    QTest::newRow("section without firmware type") << Entry::Section << bytesOf(noFirmware)
                                                   << "Mission: The following required keys are missing: firmwareType";
    // The vehicle and each item's command and frame are held as MAVLink's numbers: one
    // that names none is refused, not kept as a vehicle or item no autopilot could have.
    const QList<std::tuple<const char*, const char*, QJsonValue, const char*>> enumNumbers = {
        { "firmware type past the last", "firmwareType", int(MAV_AUTOPILOT_ENUM_END), "Mission: Firmware type 21 is not a MAVLink autopilot" },
        { "firmware type 150351", "firmwareType", 150351, "Mission: Firmware type 150351 is not a MAVLink autopilot" },
        { "negative firmware type", "firmwareType", -3, "Mission: Firmware type -3 is not a MAVLink autopilot" },
        { "fractional firmware type", "firmwareType", 12.5, "Mission: Firmware type 12.5 is not a MAVLink autopilot" },
        { "vehicle type past the last", "vehicleType", int(MAV_TYPE_ENUM_END), "Mission: Vehicle type 44 is not a MAVLink vehicle type" },
        { "vehicle type 150351", "vehicleType", 150351, "Mission: Vehicle type 150351 is not a MAVLink vehicle type" },
    };
    // Each row puts one bad number into an otherwise complete section. The two rows at the end of
    // an enum take their value from the MAVLink headers, while their messages spell out 21 and 44,
    // so headers with more entries need those two texts changed.
    for (const auto& [name, key, value, error] : enumNumbers) {
        QJsonObject object = bad(good);
        object[QLatin1String(key)] = value;
        QTest::newRow(name) << Entry::Section << bytesOf(object) << error;
    }
    // 150351 does not fit in 16 bits; cut down, it would become 150351 - 2 * 65536 = 19279, a
    // different command. The bad item is the second one, so a good item has already been read when
    // the load fails.
    QJsonObject commandTooLarge = waypoint;
    commandTooLarge["command"] = 150351;
    QTest::newRow("item command past 16 bits") << Entry::Section << bytesOf(bad(section({ waypoint, commandTooLarge })))
                                               << "Mission: Item 2: command 150351 is not a MAVLink command number";
    QJsonObject unknownFrame = waypoint;
    unknownFrame["frame"] = 150351;
    QTest::newRow("item frame past the last") << Entry::Section << bytesOf(bad(section({ waypoint, unknownFrame })))
                                              << "Mission: Item 2: frame 150351 is not a MAVLink frame";
    QJsonObject itemsNotArray = bad(good);
    itemsNotArray["items"] = "none";
    QTest::newRow("items not an array") << Entry::Section << bytesOf(itemsNotArray)
                                        << "Mission: Incorrect value type - key:type:expected items:String:Array";
    // This message counts positions in the array from 0, so the second entry is item 1. Messages
    // about an item's content use its sequence number, where the same place is item 2.
    QTest::newRow("item not an object") << Entry::Section << bytesOf(bad(section({ waypoint, 5 })))
                                        << "Mission: Mission item 1 is not an object";
    QJsonObject untyped = waypoint;
    untyped.remove("type");
    QTest::newRow("item without type") << Entry::Section << bytesOf(bad(section({ waypoint, untyped })))
                                       << "Mission: The following required keys are missing: type";
    QJsonObject foreign = waypoint;
    foreign["type"] = "Fence";
    QTest::newRow("unknown item type") << Entry::Section << bytesOf(bad(section({ waypoint, foreign })))
                                       << "Mission: Unknown item type: Fence";
    QJsonObject shortParams = waypoint;
    shortParams["params"] = QJsonArray { 0, 0, 0 };
    QTest::newRow("bad simple item") << Entry::Section << bytesOf(bad(section({ waypoint, shortParams })))
                                     << "Mission: params key must contains 7 values";
    const QJsonObject banana { { "type", "ComplexItem" }, { "complexItemType", "banana" }, { "version", 1 } };
    QTest::newRow("unknown complex item type") << Entry::Section << bytesOf(bad(section({ waypoint, banana })))
                                               << "Mission: Unsupported complex item type: banana";
    // The type is a known one here. The refusal comes from the survey's own reader, and its
    // message has to reach the caller with the same prefix as the controller's.
    const QJsonObject survey { { "type", "ComplexItem" }, { "complexItemType", "survey" }, { "version", 9 } };
    QTest::newRow("pattern refusing its object") << Entry::Section << bytesOf(bad(section({ waypoint, survey })))
                                                 << "Mission: Survey items do not support version 9";
    const QJsonObject untypedComplex { { "type", "ComplexItem" } };
    QTest::newRow("complex item without its type") << Entry::Section << bytesOf(bad(section({ untypedComplex })))
                                                   << "Mission: The following required keys are missing: complexItemType";
    // The labels present are 1 and 2, so target 7 belongs to no item. Both items are valid by
    // themselves; the jump fails when its label is looked up.
    QTest::newRow("jump to nowhere") << Entry::Section
                                     << bytesOf(bad(section({ waypoint, simpleItem(MAV_CMD_DO_JUMP, MAV_FRAME_MISSION, 0, 0, 0, 2, 7) })))
                                     << "Mission: Could not find doJumpId: 7";

    // Places that cannot exist are refused, naming the item, rather than kept and written
    // back or sent (the file's second item is item 2; the settings item is 0).
    const auto at = [&](double lat, double lon, double alt) {
        // Puts the place under test into the second item, after a good waypoint, so that the
        // message has to name item 2.
        return bytesOf(bad(section({ waypoint, simpleItem(MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, lat, lon, alt, 2) })));
    };
    // Latitude and longitude are both out of range and the message names the latitude, so the
    // latitude is looked at first.
    QTest::newRow("waypoint at latitude 95, longitude 400") << Entry::Section << at(95, 400, 50)
        << "Mission: Item 2: latitude 95 is outside -90 to 90";
    QTest::newRow("waypoint at longitude 400") << Entry::Section << at(la, 400, 50)
        << "Mission: Item 2: longitude 400 is outside -180 to 180";
    QTest::newRow("waypoint at -1e308, 1e308") << Entry::Section << at(-1e308, 1e308, 50)
        << "Mission: Item 2: latitude -1e+308 is outside -90 to 90";
    QTest::newRow("waypoint at altitude 1e308") << Entry::Section << at(la, lo, 1e308)
        << "Mission: Item 2: altitude 1e+308 m is outside -100000 to 100000 m";
    // Not a waypoint, but still an item with a place, so the range check has to cover such
    // commands too. The longitude lies half a degree outside the range.
    QJsonObject roiFar = simpleItem(MAV_CMD_DO_SET_ROI_LOCATION, MAV_FRAME_GLOBAL, la, -180.5, 0, 2);
    QTest::newRow("region of interest at longitude -180.5") << Entry::Section << bytesOf(bad(section({ waypoint, roiFar })))
        << "Mission: Item 2: longitude -180.5 is outside -180 to 180";
    // The array is also too short. A short home with values in range is read as no home, as
    // vehicleTypeFromTheSetting() shows, so the range of the values present has to be checked
    // first for this row to fail.
    QJsonObject homeOneValue = bad(good);
    homeOneValue["plannedHomePosition"] = QJsonArray { 1e308 };
    QTest::newRow("planned home [1e308]") << Entry::Section << bytesOf(homeOneValue)
        << "Mission: Planned home position: latitude 1e+308 is outside -90 to 90";
    QJsonObject homeFar = bad(good);
    homeFar["plannedHomePosition"] = QJsonArray { la, 400, 488 };
    QTest::newRow("planned home at longitude 400") << Entry::Section << bytesOf(homeFar)
        << "Mission: Planned home position: longitude 400 is outside -180 to 180";
    // The first item of a version 1 file is item 1, the planned home being apart from the list.
    // Both its latitude and its longitude are out of range, and again the latitude is named.
    QJsonObject v1Far { { "groundStation", "Orvane" }, { "version", 1 }, { "MAV_AUTOPILOT", 12 }, { "complexItems", QJsonArray() },
                        { "plannedHomePosition", v1Item(0, MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL, la, lo, 488) },
                        { "items", QJsonArray { v1Item(1, MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, 95, 400, 30) } } };
    QTest::newRow(".mission version 1 waypoint at latitude 95") << Entry::JsonFile << bytesOf(v1Far)
        << "Mission: Item 1: latitude 95 is outside -90 to 90";

    // The content is otherwise what a version 2 reader would take, so the version number alone has
    // to stop it.
    QJsonObject v3 = missionFile(bad(good));
    v3["version"] = 3;
    QTest::newRow(".mission of a newer version") << Entry::JsonFile << bytesOf(v3)
                                                 << "Mission: File version 3 is newer than current supported version 2";
    QJsonObject planType = missionFile(bad(good));
    planType["fileType"] = "Plan";
    QTest::newRow(".mission of another file type") << Entry::JsonFile << bytesOf(planType)
                                                   << "Mission: Incorrect file type key expected:Mission actual:Plan";
    // The part after the prefix is the text of Qt's JSON parser, passed on as it is.
    QTest::newRow(".mission not JSON") << Entry::JsonFile << QByteArray("{ \"version\": 2, ") << "Mission: unterminated object";
    // The base of the version 1 rows that follow. As it stands it lacks complexItems; the others
    // add that key and break something else.
    const QJsonObject v1NoComplex { { "groundStation", "Orvane" }, { "version", 1 }, { "MAV_AUTOPILOT", 12 },
                                    { "plannedHomePosition", waypoint }, { "items", QJsonArray() } };
    QTest::newRow(".mission version 1 without complexItems") << Entry::JsonFile << bytesOf(v1NoComplex)
                                                             << "Mission: The following required keys are missing: complexItems";
    QJsonObject v1BadSurvey = v1NoComplex;
    v1BadSurvey["complexItems"] = QJsonArray { QJsonObject { { "id", 1 }, { "type", "survey" } } };
    QTest::newRow(".mission version 1 with a survey without version") << Entry::JsonFile << bytesOf(v1BadSurvey)
                                                                      << "Mission: The following required keys are missing: version";
    QJsonObject v1SurveyNoGrid = v1NoComplex;
    // A complete survey without its grid object. This tests that the survey's own reader looks for
    // its keys, one level below those of the file.
    QJsonObject noGrid = v1Survey(1, 0);
    noGrid.remove("grid");
    v1SurveyNoGrid["complexItems"] = QJsonArray { noGrid };
    QTest::newRow(".mission version 1 with a survey without grid") << Entry::JsonFile << bytesOf(v1SurveyNoGrid)
                                                                   << "Mission: The following required keys are missing: grid";
    // The first survey is good and the second entry is a number, so the load fails after one
    // survey has already been read; that one has to go as well.
    QJsonObject v1SurveyNotObject = v1NoComplex;
    v1SurveyNotObject["complexItems"] = QJsonArray { v1Survey(1, 0), 7 };
    QTest::newRow(".mission version 1 survey not an object") << Entry::JsonFile << bytesOf(v1SurveyNotObject)
                                                             << "Mission: Mission item is not an object";
    QJsonObject v1BadItem = v1NoComplex;
    v1BadItem["complexItems"] = QJsonArray();
    v1BadItem["items"] = QJsonArray { "waypoint" };
    QTest::newRow(".mission version 1 item not an object") << Entry::JsonFile << bytesOf(v1BadItem)
                                                           << "Mission: Mission item is not an object";

    // The message contains the application's name, so it is put together at run time. It is shared
    // by the rows whose file is not recognised as a mission at all.
    const QString notCompatible = QStringLiteral("Mission: The mission file is not compatible with this version of %1.")
                                      .arg(QCoreApplication::applicationName());
    // A valid line in its own right, used unchanged beside broken ones and as the source from
    // which the broken ones are made.
    const QByteArray line = wplLine(0, MAV_FRAME_GLOBAL_RELATIVE_ALT, MAV_CMD_NAV_WAYPOINT, 0, la, lo, 30);
    // The header has to match to the letter: one blank too many at the end or in the middle makes
    // it an unknown file and not a corrupted one.
    QTest::newRow("WPL header with a trailing blank") << Entry::TextFile << QByteArray("ORV WPL 110 \n") + line << notCompatible;
    QTest::newRow("WPL header with two blanks") << Entry::TextFile << QByteArray("ORV  WPL 110\n") + line << notCompatible;
    QTest::newRow("WPL of another version") << Entry::TextFile << QByteArray("ORV WPL 100\n") + line << notCompatible;
    QTest::newRow("WPL empty file") << Entry::TextFile << QByteArray() << notCompatible;
    // Cuts the closing field from the line, which leaves eleven of the twelve. The pattern
    // includes the line end, so a 1 elsewhere in the line is not touched.
    QByteArray elevenFields = line;
    elevenFields.replace("\t1\n", "\n");
    QTest::newRow("WPL line of eleven fields") << Entry::TextFile << QByteArray("ORV WPL 120\n") + line + elevenFields
                                               << "Mission: The mission file is corrupted.";
    // The latitude has to be formatted as in wplLine(), with seven decimals. Otherwise the
    // replacement finds nothing and the row would test a valid line.
    QByteArray notANumber = line;
    notANumber.replace(QByteArray::number(la, 'f', 7), "north");
    QTest::newRow("WPL latitude not a number") << Entry::TextFile << QByteArray("ORV WPL 120\n") + line + notANumber
                                               << "Mission: The mission file is corrupted.";
    // A command or frame that MAVLink has no number for is named with its line (the
    // header is line 1) and its value.
    QTest::newRow("WPL command past 16 bits") << Entry::TextFile
        << QByteArray("ORV WPL 120\n") + line + wplLine(1, MAV_FRAME_GLOBAL_RELATIVE_ALT, 150351, 0, la, lo, 30)
        << "Mission: Line 3: command 150351 is not a MAVLink command number";
    QTest::newRow("WPL frame past the last") << Entry::TextFile
        << QByteArray("ORV WPL 120\n") + line + wplLine(1, 150351, MAV_CMD_NAV_WAYPOINT, 0, la, lo, 30)
        << "Mission: Line 3: frame 150351 is not a MAVLink frame";
    QTest::newRow("WPL negative command after the home line") << Entry::TextFile
        << QByteArray("ORV WPL 110\n") + wplLine(0, MAV_FRAME_GLOBAL, MAV_CMD_NAV_WAYPOINT, 0, la, lo, 488) + line
               + wplLine(2, MAV_FRAME_GLOBAL_RELATIVE_ALT, -1, 0, la, lo, 30)
        << "Mission: Line 4: command -1 is not a MAVLink command number";
    // The four tabs enclose the current flag, the frame and the command, so only the frame
    // changes, from 0 to 2.5. The home line becomes no item, but its fields are checked like those
    // of the others.
    QByteArray fractionFrame = wplLine(0, MAV_FRAME_GLOBAL, MAV_CMD_NAV_WAYPOINT, 0, la, lo, 488);
    fractionFrame.replace(QByteArray("\t0\t0\t16\t"), QByteArray("\t0\t2.5\t16\t"));
    QTest::newRow("WPL home line of frame 2.5") << Entry::TextFile << QByteArray("ORV WPL 110\n") + fractionFrame + line
                                                << "Mission: Line 2: frame 2.5 is not a MAVLink frame";
    QTest::newRow("WPL command and frame both out of range: the command named")
        << Entry::TextFile << QByteArray("ORV WPL 120\n") + wplLine(0, 99, 70000, 0, la, lo, 30)
        << "Mission: Line 2: command 70000 is not a MAVLink command number";
    // A word where a number belongs makes the file corrupted, while a number outside the range is
    // named with its line. The two cases have different messages.
    QByteArray wordCommand = line;
    wordCommand.replace(QByteArray("\t16\t"), QByteArray("\twaypoint\t"));
    QTest::newRow("WPL command not a number") << Entry::TextFile << QByteArray("ORV WPL 120\n") + line + wordCommand
                                              << "Mission: The mission file is corrupted.";
    // The good line already ends in a line break, so the extra one adds a line with no fields. It
    // is refused like a line with too few, not skipped.
    QTest::newRow("WPL ending in an empty line") << Entry::TextFile << QByteArray("ORV WPL 120\n") + line + "\n"
                                                 << "Mission: The mission file is corrupted.";
    QTest::newRow("WPL waypoint at latitude 95") << Entry::TextFile
        << QByteArray("ORV WPL 120\n") + line + wplLine(1, MAV_FRAME_GLOBAL_RELATIVE_ALT, MAV_CMD_NAV_WAYPOINT, 0, 95, 400, 30)
        << "Mission: Item 1: latitude 95 is outside -90 to 90";
    QTest::newRow("WPL home at longitude 400") << Entry::TextFile
        << QByteArray("ORV WPL 110\n") + wplLine(0, MAV_FRAME_GLOBAL, MAV_CMD_NAV_WAYPOINT, 0, la, 400, 488) + line
        << "Mission: Planned home position: longitude 400 is outside -180 to 180";
    // Version 120 counts its items from 0 and the message uses the file's own number, so the first
    // item is item 0 here and would be item 1 in a JSON file.
    QTest::newRow("WPL altitude 1e308") << Entry::TextFile
        << QByteArray("ORV WPL 120\n") + wplLine(0, MAV_FRAME_GLOBAL_RELATIVE_ALT, MAV_CMD_NAV_WAYPOINT, 0, la, lo, 1e308)
        << "Mission: Item 0: altitude 1e+308 m is outside -100000 to 100000 m";

    // MAVLink numbers a mission's items in 16 bits: 65535 after the planned home at most.
    // A file of more is refused before its items are built; one at the bound passes that
    // check and fails on its first, broken item.
    const int most = 65535;
    const QString tooMany = QStringLiteral("Mission: The mission would hold %1 items; a mission holds at most 65535.");
    // Makes an array of count entries: the given first one and plain numbers after it. None is a
    // valid item, so the arrays are cheap to build, and a reader that got past the count check
    // stops at the first entry.
    const auto numbers = [](int count, const QJsonValue& first) {
        QJsonArray array { first };
        for (int i = 1; i < count; ++i) {
            array.append(i);
        }
        return array;
    };
    QTest::newRow("section of 65536 items") << Entry::Section << bytesOf(bad(section(numbers(most + 1, 5))))
                                            << tooMany.arg(most + 1);
    // Exactly at the bound, so the count passes and the complaint is about entry 0. Together with
    // the row before, it fixes the limit from both sides.
    QTest::newRow("section of 65535 items") << Entry::Section << bytesOf(bad(section(numbers(most, 5))))
                                            << "Mission: Mission item 0 is not an object";
    QTest::newRow(".mission of 65536 items") << Entry::JsonFile << bytesOf(missionFile(bad(section(numbers(most + 1, 5)))))
                                             << tooMany.arg(most + 1);
    // In version 1 the two lists share the limit: 65534 simple items and 2 complex ones make
    // 65536, one too many. With one complex entry less it is 65535, and the load goes on to the
    // first bad entry.
    QJsonObject v1Many = v1NoComplex;
    v1Many["items"] = numbers(most - 1, "waypoint");
    v1Many["complexItems"] = QJsonArray { 7, 8 };
    QTest::newRow(".mission version 1 of 65535 + 2 items") << Entry::JsonFile << bytesOf(v1Many) << tooMany.arg(most + 1);
    v1Many["complexItems"] = QJsonArray { 7 };
    QTest::newRow(".mission version 1 of 65535 items") << Entry::JsonFile << bytesOf(v1Many)
                                                       << "Mission: Mission item is not an object";
    // The first line after the header is the broken one and lines counts it, so the text has
    // exactly that many lines. A file within the limit then fails at once as corrupted, without
    // thousands of items being built.
    const auto wplOf = [&](const QByteArray& header, int lines) {
        QByteArray text = header + elevenFields;
        text.reserve(text.size() + lines * line.size());
        for (int i = 1; i < lines; ++i) {
            text += line;
        }
        return text;
    };
    QTest::newRow("WPL 120 of 65536 items") << Entry::TextFile << wplOf("ORV WPL 120\n", most + 1) << tooMany.arg(most + 1);
    QTest::newRow("WPL 120 of 65535 items") << Entry::TextFile << wplOf("ORV WPL 120\n", most)
                                            << "Mission: The mission file is corrupted.";
    // Version 110 starts with its home line, which is no item.
    QTest::newRow("WPL 110 of home and 65536 items") << Entry::TextFile << wplOf("ORV WPL 110\n", most + 2) << tooMany.arg(most + 1);
    // 65536 lines, of which the first is the home, leave 65535 items. The count passes, and the
    // error comes from the home line, which is the broken one here.
    QTest::newRow("WPL 110 of home and 65535 items") << Entry::TextFile << wplOf("ORV WPL 110\n", most + 1)
                                                     << "Mission: The mission file is corrupted.";
    // The multirotor's import gets a take-off first: 65534 points fit beside it. A file
    // broken at its end keeps none of its points.
    const auto gpxOf = [](int points, bool brokenEnd) {
        // The points have no elevation and all lie at one place, as just their number matters.
        // With brokenEnd the text stops inside a tag, so the XML error is met only after all the
        // points have been read.
        QByteArray text = "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\"><trk><trkseg>\n";
        const QByteArray point = "<trkpt lat=\"47.3977\" lon=\"8.5456\"/>\n";
        text.reserve(text.size() + points * point.size() + 64);
        for (int i = 0; i < points; ++i) {
            text += point;
        }
        return text + (brokenEnd ? QByteArray("<trkpt lat=") : QByteArray("</trkseg></trk></gpx>\n"));
    };
    QTest::newRow("GPX of 65535 points") << Entry::GpxFile << gpxOf(most, false)
        << "Mission: The file holds more than 65534 points; a mission holds at most 65535 items, the take-off included.";
    // The file has two faults and the message names the number of points. The limit is therefore
    // noticed while the points are read, before the reader gets to the broken end.
    QTest::newRow("GPX of 65535 points, broken at the end") << Entry::GpxFile << gpxOf(most, true)
        << "Mission: The file holds more than 65534 points; a mission holds at most 65535 items, the take-off included.";
    // 65534 points and the take-off make 65535 items, which is allowed, so the reader goes on to
    // the end of the text. The words after the colon are those of Qt's XML reader.
    QTest::newRow("GPX of 65534 points, broken at the end") << Entry::GpxFile << gpxOf(most - 1, true)
        << "Mission: Error parsing GPX file:Premature end of document.";

    // The route point has a latitude but no longitude, so it does not count as a point. A file
    // that yields none is refused, while a waypoint list with nothing but its header is accepted.
    QTest::newRow("GPX without a point") << Entry::GpxFile
                                         << QByteArray("<?xml version=\"1.0\"?>\n<gpx version=\"1.1\"><rte><rtept lat=\"47.1\"/></rte></gpx>\n")
                                         << notCompatible;
}

void MissionControllerFilesTest::failingFileLeavesThePlan()
{
    QFETCH(Entry, entry);
    QFETCH(QByteArray, content);
    QFETCH(QString, error);

    auto plan = _plan();
    MissionController* mission = plan->missionController();
    QString loadError;
    const QJsonArray items {
        simpleItem(MAV_CMD_NAV_TAKEOFF, MAV_FRAME_GLOBAL_RELATIVE_ALT, kHomeLat + 0.001, kHomeLon, 20, 1),
        simpleItem(MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, kHomeLat + 0.002, kHomeLon, 30, 2),
        simpleItem(MAV_CMD_NAV_LOITER_TIME, MAV_FRAME_GLOBAL, kHomeLat + 0.003, kHomeLon, 530, 3),
    };
    QVERIFY2(mission->load(section(items), loadError), qPrintable(loadError));
    // An edit since: the plan is dirty.
    mission->visualItems()->value<SimpleMissionItem*>(2)->altitude()->setRawValue(35.0);
    // The plan has to be dirty before the failing load. With a clean plan the later check could
    // not tell whether the load had kept the flag.
    QVERIFY(mission->dirty());

    QmlObjectListModel* listBefore = mission->visualItems();
    // The item pointers are noted, not just their content. A reader that put equal items back
    // after a failure would still save the same bytes, but these comparisons would catch it.
    const QList<QObject*> itemsBefore = [listBefore] {
        QList<QObject*> list;
        for (int i = 0; i < listBefore->count(); ++i) {
            list << listBefore->get(i);
        }
        return list;
    }();
    const QByteArray savedBefore = _save(mission);
    const QGeoCoordinate homeBefore = mission->plannedHomePosition();
    const OrvaneQmlGlobal::AltitudeMode modeBefore = mission->globalAltitudeMode();
    // The spies are made after the plan was loaded and edited, so a count of 0 speaks for the
    // failing load alone.
    QSignalSpy settingsChanged(mission, &MissionController::settingsItemChanged);
    QSignalSpy visualItemsChanged(mission, &MissionController::visualItemsChanged);
    // The final vehicle type would look right even if the load had switched the vehicle and then
    // switched it back. The signal counts show that it was not touched in between.
    QSignalSpy vehicleTypeChanged(_vehicle, &Vehicle::vehicleTypeChanged);
    QSignalSpy firmwareTypeChanged(_vehicle, &Vehicle::firmwareTypeChanged);

    QString failure;
    // failure starts empty, so the comparison after this line also fails for a reader that returns
    // false without giving a message.
    QVERIFY(!_load(mission, entry, content, failure));
    QCOMPARE(failure, error);

    // The same list and items, still dirty, nothing announced.
    QCOMPARE(mission->visualItems(), listBefore);
    QCOMPARE(listBefore->count(), itemsBefore.count());
    for (int i = 0; i < itemsBefore.count(); ++i) {
        QCOMPARE(listBefore->get(i), itemsBefore[i]);
    }
    QVERIFY(mission->dirty());
    QCOMPARE(settingsChanged.count(), 0);
    QCOMPARE(visualItemsChanged.count(), 0);
    // Covers the edited altitude of 35 as well: going back to the plan as it was loaded, at 30,
    // would not be enough.
    QCOMPARE(_save(mission), savedBefore);
    QCOMPARE(mission->plannedHomePosition(), homeBefore);
    QCOMPARE(mission->plannedHomePosition().altitude(), homeBefore.altitude());
    // Neither the vehicle nor the settings nor the altitude mode took the file's.
    QCOMPARE(mission->globalAltitudeMode(), modeBefore);
    QCOMPARE(_vehicle->firmwareType(), MAV_AUTOPILOT_PX4);
    QCOMPARE(_vehicle->vehicleType(), MAV_TYPE_QUADROTOR);
    QCOMPARE(vehicleTypeChanged.count(), 0);
    QCOMPARE(firmwareTypeChanged.count(), 0);
    // The settings are checked apart from the vehicle, since a value written to a setting would
    // outlast the plan and apply to the next one.
    QCOMPARE(_app->offlineEditingFirmwareType()->rawValue().toInt(), int(MAV_AUTOPILOT_PX4));
    QCOMPARE(_app->offlineEditingVehicleType()->rawValue().toInt(), int(MAV_TYPE_QUADROTOR));
    QCOMPARE(_app->offlineEditingCruiseSpeed()->rawValue().toDouble(), 15.0);
    QCOMPARE(_app->offlineEditingHoverSpeed()->rawValue().toDouble(), 5.0);
}

// ---- what a good file sets

void MissionControllerFilesTest::fileSettingsAppliedOnSuccess()
{
    auto plan = _plan();
    MissionController* mission = plan->missionController();
    // Vehicle type, altitude mode and both speeds differ from what init() sets, so each check
    // below can pass only if the value came from the file. The firmware is the same, as a fixed
    // wing on PX4.
    QJsonObject fixedWing = section({ simpleItem(MAV_CMD_NAV_TAKEOFF, MAV_FRAME_GLOBAL_RELATIVE_ALT, kHomeLat + 0.002, kHomeLon, 40, 1),
                                      simpleItem(MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL, kHomeLat + 0.004, kHomeLon, 600, 2) },
                                    MAV_AUTOPILOT_PX4, MAV_TYPE_FIXED_WING, OrvaneQmlGlobal::AltitudeModeAbsolute);
    fixedWing["cruiseSpeed"] = 21.5;
    fixedWing["hoverSpeed"] = 4.5;

    QString error;
    QVERIFY2(mission->load(fixedWing, error), qPrintable(error));
    QCOMPARE(_vehicle->vehicleType(), MAV_TYPE_FIXED_WING);
    QCOMPARE(_vehicle->firmwareType(), MAV_AUTOPILOT_PX4);
    QCOMPARE(_app->offlineEditingVehicleType()->rawValue().toInt(), int(MAV_TYPE_FIXED_WING));
    QCOMPARE(_app->offlineEditingCruiseSpeed()->rawValue().toDouble(), 21.5);
    QCOMPARE(_app->offlineEditingHoverSpeed()->rawValue().toDouble(), 4.5);
    // The file's cruise speed has to reach the vehicle too and not stop at the setting.
    QCOMPARE(_vehicle->defaultCruiseSpeed(), 21.5);
    QCOMPARE(mission->globalAltitudeMode(), OrvaneQmlGlobal::AltitudeModeAbsolute);
    QCOMPARE(mission->settingsItem()->altitudeMode(), OrvaneQmlGlobal::AltitudeModeAbsolute);
    // Absolute: the default altitude is taken above the planned home's 488 m.
    QCOMPARE(mission->settingsItem()->missionAltitude()->rawValue().toDouble(),
             488.0 + _bed.planView()->defaultMissionItemAltitude()->rawValue().toDouble());

    // The items are made for the file's vehicle: a fixed wing's takeoff is apart from
    // its launch point.
    TakeoffMissionItem* takeoff = mission->takeoffMissionItem();
    QVERIFY(takeoff);
    QVERIFY(!takeoff->launchTakeoffAtSameLocation());
    // The take-off stays at its own place, 0.002 degrees north, and the home stays at the file's
    // home. On a vehicle that starts where it stands the two would be one point.
    QVERIFY(qAbs(takeoff->coordinate().latitude() - (kHomeLat + 0.002)) < 1e-7);
    QVERIFY(qAbs(mission->plannedHomePosition().latitude() - kHomeLat) < 1e-7);

    // The plan's vehicle no longer follows the setting.
    _app->offlineEditingVehicleType()->setRawValue(int(MAV_TYPE_QUADROTOR));
    // The loaded file has settled the plan's vehicle, so a later change of the setting does not
    // turn the plan into one for another vehicle. init() links the two again for the next test.
    QCOMPARE(_vehicle->vehicleType(), MAV_TYPE_FIXED_WING);
}

void MissionControllerFilesTest::vehicleTypeFromTheSetting()
{
    _app->offlineEditingVehicleType()->setRawValue(int(MAV_TYPE_FIXED_WING));
    QCOMPARE(_vehicle->vehicleType(), MAV_TYPE_FIXED_WING);
    auto plan = _plan();
    // section() writes a quadrotor by default, so the key has to be removed for the fixed wing
    // from the setting to count. Without the altitude mode key the plan has no global mode, and
    // without a home it is placed by the first item.
    QJsonObject noType = section({ simpleItem(MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, kHomeLat + 0.004, kHomeLon, 60, 1) });
    noType.remove("vehicleType");
    noType.remove("plannedHomePosition");
    noType.remove("globalPlanAltitudeMode");
    QString error;
    QVERIFY2(plan->missionController()->load(noType, error), qPrintable(error));
    QCOMPARE(_vehicle->vehicleType(), MAV_TYPE_FIXED_WING);
    QCOMPARE(_app->offlineEditingVehicleType()->rawValue().toInt(), int(MAV_TYPE_FIXED_WING));
    QCOMPARE(plan->missionController()->globalAltitudeMode(), OrvaneQmlGlobal::AltitudeModeNone);
    // No planned home in the file: placed 30 m north of the first item.
    const QGeoCoordinate north = QGeoCoordinate(kHomeLat + 0.004, kHomeLon).atDistanceAndAzimuth(30, 0);
    QVERIFY(plan->missionController()->plannedHomePosition().distanceTo(north) < 0.01);

    // A malformed planned home reads on as none.
    QJsonObject badHome = noType;
    badHome["plannedHomePosition"] = QJsonArray { kHomeLat, kHomeLon };
    // A fresh plan, so that the home found is the result of this load and not left over from the
    // one before. The array has just two values, both in range, and the load succeeds as if the
    // key were missing.
    auto other = _plan();
    QVERIFY2(other->missionController()->load(badHome, error), qPrintable(error));
    QVERIFY(other->missionController()->plannedHomePosition().distanceTo(north) < 0.01);
}

void MissionControllerFilesTest::emptyItemsOnlySettings()
{
    auto plan = _plan();
    MissionController* mission = plan->missionController();
    // Gives the load something to clear, so that containsItems() goes from true to false and its
    // signal has to be sent.
    QVERIFY(mission->insertSimpleMissionItem(QGeoCoordinate(kHomeLat + 0.002, kHomeLon), -1));
    QVERIFY(mission->containsItems());
    QSignalSpy containsItems(mission, &MissionController::containsItemsChanged);
    QString error;
    QVERIFY2(mission->load(section(QJsonArray()), error), qPrintable(error));
    QCOMPARE(mission->visualItems()->count(), 1);
    QVERIFY(mission->settingsItem());
    QVERIFY(!mission->containsItems());
    QVERIFY(!containsItems.isEmpty());
    // The last signal is the one that counts; the load may send others on its way to the final
    // state.
    QCOMPARE(containsItems.last()[0].toBool(), false);
    // Empty again, the plan's vehicle follows the settings once more.
    _app->offlineEditingVehicleType()->setRawValue(int(MAV_TYPE_FIXED_WING));
    // The section names a quadrotor, yet the vehicle still takes the fixed wing from the setting:
    // without items a plan does not hold on to its vehicle, unlike in
    // fileSettingsAppliedOnSuccess().
    QCOMPARE(_vehicle->vehicleType(), MAV_TYPE_FIXED_WING);
}

void MissionControllerFilesTest::listWithoutSettingsItemSavesWhole()
{
    auto plan = _plan();
    MissionController* mission = plan->missionController();
    QVERIFY(mission->insertSimpleMissionItem(QGeoCoordinate(kHomeLat + 0.002, kHomeLon), -1));
    QVERIFY(mission->insertSimpleMissionItem(QGeoCoordinate(kHomeLat + 0.003, kHomeLon), -1));
    QmlObjectListModel* items = mission->visualItems();
    // The list hands the item back, and the test looks after it until it is inserted again. In the
    // meantime index 0 holds a waypoint.
    QObject* settings = items->removeAt(0);

    QJsonObject json;
    mission->save(json);
    // Put back straight after saving and before any check that could leave the test, since the
    // other code expects to find the settings item at index 0 and the plan is torn down with it in
    // place.
    items->insert(0, settings);

    // Without a planned home to write, the rest still is.
    QVERIFY(!json.contains("plannedHomePosition"));
    QCOMPARE(json["version"].toInt(), 2);
    QCOMPARE(json["firmwareType"].toInt(), int(MAV_AUTOPILOT_PX4));
    // Both waypoints have to be there. A writer that simply skipped index 0 as the settings item
    // would lose the first one.
    QCOMPARE(json["items"].toArray().count(), 2);

    auto read = _plan();
    QString error;
    QVERIFY2(read->missionController()->load(json, error), qPrintable(error));
    // The section without a planned home can be read again, and the commands are compared in
    // order. The latitude check after it shows that the second item is the second waypoint and not
    // a copy of the first.
    QCOMPARE(commandsOf(read->missionController()), (QList<int> { MAV_CMD_NAV_WAYPOINT, MAV_CMD_NAV_WAYPOINT }));
    auto* second = read->missionController()->visualItems()->value<SimpleMissionItem*>(2);
    QVERIFY(qAbs(second->coordinate().latitude() - (kHomeLat + 0.003)) < 1e-7);
}

// ---- plan-wide altitude

// The frame new plans start in changes (another vehicle, a plane, became the plan's): an
// empty plan takes it, one holding items keeps its own, which its file then holds and which
// Mission Start shows when it is read again; cleared, the plan is a new one.
void MissionControllerFilesTest::planKeepsItsFrameWhenNewPlansChangeTheirs_data()
{
    QTest::addColumn<bool>("items");
    QTest::addColumn<int>("frame");
    // The frame column is what the plan shows after the setting has moved from relative to above
    // terrain: the empty plan follows it, and the one with waypoints stays relative.
    QTest::newRow("empty plan") << false << int(OrvaneQmlGlobal::AltitudeModeAboveTerrain);
    QTest::newRow("plan holding waypoints") << true << int(OrvaneQmlGlobal::AltitudeModeRelative);
}

void MissionControllerFilesTest::planKeepsItsFrameWhenNewPlansChangeTheirs()
{
    QFETCH(bool, items);
    QFETCH(int, frame);

    // Set before the plan is made, as a new plan takes its mode from this setting; the comparison
    // below confirms the starting point.
    _bed.planView()->missionAltitudeMode()->setRawValue(int(OrvaneQmlGlobal::AltitudeModeRelative));
    auto plan = _plan();
    MissionController* mission = plan->missionController();
    QCOMPARE(int(mission->globalAltitudeMode()), int(OrvaneQmlGlobal::AltitudeModeRelative));
    if (items) {
        QVERIFY(mission->insertSimpleMissionItem(QGeoCoordinate(kHomeLat + 0.002, kHomeLon), -1));
        QVERIFY(mission->insertSimpleMissionItem(QGeoCoordinate(kHomeLat + 0.003, kHomeLon), -1));
    }
    // The setting changes while the plan is open, so the checks that follow look at how a living
    // plan reacts and not at how a new one starts.
    _bed.planView()->missionAltitudeMode()->setRawValue(int(OrvaneQmlGlobal::AltitudeModeAboveTerrain));
    QCOMPARE(int(mission->globalAltitudeMode()), frame);
    QCOMPARE(int(mission->settingsItem()->altitudeMode()), frame);
    if (!items) {
        return;
    }
    for (int i = 1; i < mission->visualItems()->count(); i++) {
        QCOMPARE(int(mission->visualItems()->value<VisualMissionItem*>(i)->altitudeMode()), frame);
    }

    QJsonObject json;
    mission->save(json);
    QCOMPARE(json["globalPlanAltitudeMode"].toInt(), frame);
    auto read = _plan();
    QString error;
    // The setting is still above terrain at this point, so the relative mode of the plan that is
    // read can come only from the file.
    QVERIFY2(read->missionController()->load(json, error), qPrintable(error));
    QCOMPARE(int(read->missionController()->settingsItem()->altitudeMode()), frame);

    // With its items gone the plan counts as new and takes the setting's mode at once, without the
    // setting changing again.
    mission->removeAll();
    QCOMPARE(int(mission->globalAltitudeMode()), int(OrvaneQmlGlobal::AltitudeModeAboveTerrain));
    _bed.planView()->missionAltitudeMode()->setRawValue(int(OrvaneQmlGlobal::AltitudeModeRelative));
}

void MissionControllerFilesTest::planWideAltitude()
{
    _app->offlineEditingVehicleType()->setRawValue(int(MAV_TYPE_FIXED_WING));
    auto plan = _plan();
    MissionController* mission = plan->missionController();
    QString error;
    // Each item stands for one case: a fixed wing's take-off, a relative waypoint, a region of
    // interest and an absolute waypoint. Their altitudes all differ from 120, so a change cannot
    // be missed.
    const QJsonArray items {
        simpleItem(MAV_CMD_NAV_TAKEOFF, MAV_FRAME_GLOBAL_RELATIVE_ALT, kHomeLat + 0.002, kHomeLon, 40, 1),
        simpleItem(MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, kHomeLat + 0.004, kHomeLon, 60, 2),
        simpleItem(MAV_CMD_DO_SET_ROI_LOCATION, MAV_FRAME_GLOBAL_RELATIVE_ALT, kHomeLat + 0.005, kHomeLon, 5, 3),
        simpleItem(MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL, kHomeLat + 0.006, kHomeLon, 600, 4),
    };
    QVERIFY2(mission->load(section(items, MAV_AUTOPILOT_PX4, MAV_TYPE_FIXED_WING), error), qPrintable(error));
    auto item = [mission](int i) { return mission->visualItems()->value<SimpleMissionItem*>(i); };

    mission->settingsItem()->missionAltitude()->setRawValue(120.0);
    mission->changeMissionAltitude();
    QCOMPARE(item(1)->altitude()->rawValue().toDouble(), 40.0);     // a fixed wing's takeoff stays
    QCOMPARE(item(2)->altitude()->rawValue().toDouble(), 120.0);
    QCOMPARE(item(3)->altitude()->rawValue().toDouble(), 5.0);      // the region of interest stays
    // The absolute waypoint gets the same number, 120 in place of 600. The altitude is written as
    // it is, with no conversion between heights above home and above sea level.
    QCOMPARE(item(4)->altitude()->rawValue().toDouble(), 120.0);

    // Setting the mode on the settings item is one step and passing it on to the items is another;
    // changeMissionAltitudeFrame() does the second.
    mission->settingsItem()->setAltitudeMode(OrvaneQmlGlobal::AltitudeModeAbsolute);
    mission->changeMissionAltitudeFrame();
    QCOMPARE(item(1)->altitudeMode(), OrvaneQmlGlobal::AltitudeModeRelative);
    QCOMPARE(item(2)->altitudeMode(), OrvaneQmlGlobal::AltitudeModeAbsolute);
    // The MAVLink frame is what is sent, so it has to follow the mode. A changed mode with the old
    // frame would show one altitude and fly another.
    QCOMPARE(item(2)->missionItem().frame(), MAV_FRAME_GLOBAL);
    QCOMPARE(item(3)->altitudeMode(), OrvaneQmlGlobal::AltitudeModeRelative);

    // The cast gives access to userOverride(), which a plain fact does not offer. It is checked
    // first, as the last line of the test uses the pointer.
    auto* modeSetting = qobject_cast<SettingsFact*>(_bed.planView()->missionAltitudeMode());
    QVERIFY(modeSetting);
    mission->settingsItem()->setAltitudeMode(OrvaneQmlGlobal::AltitudeModeAboveTerrain);
    // Writes the mode shown on the settings item back to the setting that new plans start from,
    // and the fact then counts as set by the user.
    mission->saveMissionAltitudeFrame();
    QCOMPARE(modeSetting->rawValue().toInt(), 3);
    QVERIFY(modeSetting->userOverride());
}

// A plan given one frame: a plane's takeoff and the landing pattern take it too, where
// they offer it; a region of interest keeps its own.
void MissionControllerFilesTest::planFrameReachesEveryItemThatHoldsIt_data()
{
    QTest::addColumn<int>("vehicleType");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    // The modes after the change: takeoff, waypoint, landing pattern.
    QTest::addColumn<QList<int>>("after");

    const int plane = MAV_TYPE_FIXED_WING;
    const int hgt = OrvaneQmlGlobal::AltitudeModeRelative;
    const int agl = OrvaneQmlGlobal::AltitudeModeAboveTerrain;
    const int msl = OrvaneQmlGlobal::AltitudeModeAbsolute;
    // The one direction in which all three take the new mode; the other rows leave at least one
    // item behind.
    QTest::newRow("MSL plan to HGT") << plane << msl << hgt << QList<int> { hgt, hgt, hgt };
    // No ground reference offline: the takeoff offers no AGL and keeps HGT.
    QTest::newRow("HGT plan to AGL") << plane << hgt << agl << QList<int> { hgt, agl, agl };
    // MSL is offered to a takeoff or a landing pattern only while it is in it.
    QTest::newRow("HGT plan to MSL") << plane << hgt << msl << QList<int> { hgt, msl, hgt };
    // A multirotor's takeoff takes the plan's mode whatever it offers, as it always did.
    QTest::newRow("multirotor, HGT plan to MSL") << int(MAV_TYPE_QUADROTOR) << hgt << msl << QList<int> { msl, msl, hgt };
}

void MissionControllerFilesTest::planFrameReachesEveryItemThatHoldsIt()
{
    QFETCH(int, vehicleType);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QList<int>, after);

    _app->offlineEditingVehicleType()->setRawValue(vehicleType);
    auto plan = _plan();
    MissionController* mission = plan->missionController();
    // The items are written in the plan's starting mode: an absolute plan adds the home's 488 m,
    // so the take-off is at 528, while a relative one has it at 40. This way the altitudes make
    // sense in either mode.
    const int frame = from == OrvaneQmlGlobal::AltitudeModeAbsolute ? MAV_FRAME_GLOBAL : MAV_FRAME_GLOBAL_RELATIVE_ALT;
    const double base = from == OrvaneQmlGlobal::AltitudeModeAbsolute ? 488 : 0;
    // The landing pattern carries its own mode in the AltitudeMode key, so it is given the
    // starting mode like the simple items. It is loaded for the multirotor row too.
    const QJsonObject landing {
        { "type", "ComplexItem" }, { "complexItemType", "fwLandingPattern" }, { "version", 3 },
        { "loiterCoordinate", QJsonArray { kHomeLat + 0.004, kHomeLon + 0.004, base + 40 } },
        { "landCoordinate", QJsonArray { kHomeLat, kHomeLon + 0.004, base } },
        { "loiterRadius", 75 }, { "loiterClockwise", true }, { "stopTakingPhotos", false }, { "stopVideoPhotos", false },
        { "AltitudeMode", from }, { "LoiterAMSLAltAboveTerrain", QJsonValue() }, { "LandAMSLAltAboveTerrain", QJsonValue() },
        { "valueSetIsDistance", false },
    };
    const QJsonArray items {
        simpleItem(MAV_CMD_NAV_TAKEOFF, frame, kHomeLat + 0.001, kHomeLon, base + 40, 1),
        simpleItem(MAV_CMD_NAV_WAYPOINT, frame, kHomeLat + 0.004, kHomeLon, base + 60, 2),
        simpleItem(MAV_CMD_DO_SET_ROI_LOCATION, frame, kHomeLat + 0.005, kHomeLon, base + 5, 3),
        landing,
    };
    QString error;
    QVERIFY2(mission->load(section(items, MAV_AUTOPILOT_PX4, vehicleType, from), error), qPrintable(error));
    QmlObjectListModel* list = mission->visualItems();
    QCOMPARE(list->count(), 5);
    // The checks below go by list position: 1 the take-off, 2 the waypoint, 3 the region of
    // interest and 4 the landing pattern. These two lines make sure the first and the last are
    // what they are taken for.
    QVERIFY(list->value<VisualMissionItem*>(1)->isTakeoffItem());
    QVERIFY(qobject_cast<FixedWingLandingComplexItem*>(list->get(4)));
    for (int i = 1; i < list->count(); ++i) {
        // All four have to begin in the same mode, or an item that ignored the change could pass
        // because it had been in the new mode from the start.
        QCOMPARE(int(list->value<VisualMissionItem*>(i)->altitudeMode()), from);
    }

    mission->settingsItem()->setAltitudeMode(static_cast<OrvaneQmlGlobal::AltitudeMode>(to));
    mission->changeMissionAltitudeFrame();
    QCOMPARE(int(list->value<VisualMissionItem*>(1)->altitudeMode()), after[0]);
    QCOMPARE(int(list->value<VisualMissionItem*>(2)->altitudeMode()), after[1]);
    // The region of interest is compared with the mode it came from, so it is the one item
    // expected to stay put in each row.
    QCOMPARE(int(list->value<VisualMissionItem*>(3)->altitudeMode()), from);
    QCOMPARE(int(list->value<VisualMissionItem*>(4)->altitudeMode()), after[2]);
    // What the items hold is what they fly: the takeoff's frame follows its mode.
    auto* takeoff = list->value<SimpleMissionItem*>(1);
    QCOMPARE(int(takeoff->missionItem().frame()),
             after[0] == OrvaneQmlGlobal::AltitudeModeAbsolute ? int(MAV_FRAME_GLOBAL) : int(MAV_FRAME_GLOBAL_RELATIVE_ALT));
}

// The frame Mission Start shows when the plan is saved is the one its file holds and the
// one it shows again when reopened, whatever frame the vehicle kind starts new plans in.
void MissionControllerFilesTest::shownFrameSavedAndReopened_data()
{
    QTest::addColumn<int>("vehicleType");
    QTest::addColumn<int>("shown");

    const int hgt = OrvaneQmlGlobal::AltitudeModeRelative;
    const int agl = OrvaneQmlGlobal::AltitudeModeAboveTerrain;
    const int msl = OrvaneQmlGlobal::AltitudeModeAbsolute;
    // Planes and VTOLs start in AGL, multirotors in HGT.
    QTest::newRow("plane, HGT") << int(MAV_TYPE_FIXED_WING) << hgt;
    QTest::newRow("tailsitter, HGT") << int(MAV_TYPE_VTOL_TAILSITTER_DUOROTOR) << hgt;
    QTest::newRow("tailsitter, MSL") << int(MAV_TYPE_VTOL_TAILSITTER_DUOROTOR) << msl;
    QTest::newRow("plane, AGL as it starts") << int(MAV_TYPE_FIXED_WING) << agl;
    QTest::newRow("quad, AGL") << int(MAV_TYPE_QUADROTOR) << agl;
    QTest::newRow("quad, HGT as it starts") << int(MAV_TYPE_QUADROTOR) << hgt;
}

void MissionControllerFilesTest::shownFrameSavedAndReopened()
{
    QFETCH(int, vehicleType);
    QFETCH(int, shown);

    // The vehicle type decides which mode a new plan starts in, so it has to be set before the
    // plan is made.
    _app->offlineEditingVehicleType()->setRawValue(vehicleType);
    auto plan = _plan();
    MissionController* mission = plan->missionController();
    // One waypoint is added before the mode changes and one after. The later one is checked after
    // reopening, as it has to carry the shown mode through the file.
    QVERIFY(mission->insertSimpleMissionItem(QGeoCoordinate(kHomeLat + 0.002, kHomeLon), -1));
    mission->settingsItem()->setAltitudeMode(static_cast<OrvaneQmlGlobal::AltitudeMode>(shown));
    QVERIFY(mission->insertSimpleMissionItem(QGeoCoordinate(kHomeLat + 0.004, kHomeLon), -1));

    const QJsonObject json = QJsonDocument::fromJson(_save(mission)).object();
    QCOMPARE(json["globalPlanAltitudeMode"].toInt(), shown);

    auto reopened = _plan();
    QString error;
    QVERIFY2(reopened->missionController()->load(json, error), qPrintable(error));
    MissionController* read = reopened->missionController();
    QCOMPARE(int(read->settingsItem()->altitudeMode()), shown);
    QCOMPARE(int(read->globalAltitudeMode()), shown);
    // The waypoint added last kept its frame through the file; one added now takes it too.
    QCOMPARE(int(read->visualItems()->value<VisualMissionItem*>(read->visualItems()->count() - 1)->altitudeMode()), shown);
    // Inserted at index 1, directly behind the settings item. No waypoint stands before it whose
    // mode it could take over, so the mode has to come from the plan.
    auto* added = qobject_cast<SimpleMissionItem*>(read->insertSimpleMissionItem(QGeoCoordinate(kHomeLat + 0.006, kHomeLon), 1));
    QVERIFY(added);
    QCOMPARE(int(added->altitudeMode()), shown);
}

// Provides main(), which creates the application object and runs the test slots. The class is
// already declared above, so the two member functions defined after this line belong to the run
// like the others.
QTEST_MAIN(MissionControllerFilesTest)
// ---- a mission holds at most 65535 items

void MissionControllerFilesTest::insertRefusedWhenFull_data()
{
    // The four kinds go through different insert methods of the controller, and each of them has
    // to respect the limit by itself.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("lastNumber");    // the last item's sequence number before the insert
    QTest::addColumn<bool>("inserted");
    for (const char* kind : { "waypoint", "region of interest", "loiter", "survey" }) {
        // After number 65534 one number is left, 65535, and that is enough for each of the four
        // kinds to be inserted, the survey included.
        QTest::addRow("%s after item 65534", kind) << QString::fromLatin1(kind) << 65534 << true;
        QTest::addRow("%s after item 65535", kind) << QString::fromLatin1(kind) << 65535 << false;
    }
}

void MissionControllerFilesTest::insertRefusedWhenFull()
{
    QFETCH(QString, kind);
    QFETCH(int, lastNumber);
    QFETCH(bool, inserted);

    auto plan = _plan();
    MissionController* mission = plan->missionController();
    // A long mission made cheaply: a structure scan of a square in 9361 layers covers
    // 7 items a layer and 4 more (65531), then waypoints up to the number wanted.
    auto* scan = qobject_cast<StructureScanComplexItem*>(
        mission->insertComplexMissionItem(mission->structureScanComplexItemName(), QGeoCoordinate(kHomeLat, kHomeLon), -1));
    QVERIFY(scan);
    scan->structurePolygon()->setPath(QList<QGeoCoordinate> {
        { kHomeLat + 0.001, kHomeLon }, { kHomeLat + 0.001, kHomeLon + 0.001 },
        { kHomeLat + 0.0015, kHomeLon + 0.001 }, { kHomeLat + 0.0015, kHomeLon } });
    // 9361 layers of 7 items and 4 more make 65527 + 4 = 65531, four short of the limit. One
    // complex item stands in for tens of thousands of waypoints, which would be slow to create.
    scan->layers()->setRawValue(9361);
    scan->setWizardMode(false);
    // Checks the arithmetic the test rests on. If the scan comes to build its items differently,
    // the failure shows up here and not as a puzzling result of the insert.
    QCOMPARE(scan->lastSequenceNumber() - scan->sequenceNumber() + 1, 65531);
    // The scan ends at number 65531, so three waypoints reach 65534 and four reach 65535.
    for (int n = scan->lastSequenceNumber(); n < lastNumber; ++n) {
        // The factor moves each waypoint about 11 cm further north than the one before, so no two
        // share a place.
        QVERIFY(mission->insertSimpleMissionItem(QGeoCoordinate(kHomeLat + 0.002 + n * 1e-6, kHomeLon), -1));
    }
    const int count = mission->visualItems()->count();
    QCOMPARE(mission->visualItems()->value<VisualMissionItem*>(count - 1)->lastSequenceNumber(), lastNumber);
    // Messages from building the mission are dropped, so that the list afterwards holds just what
    // the tested insert reported.
    _bed.settings->env.messages.clear();

    const QGeoCoordinate where(kHomeLat + 0.003, kHomeLon);
    VisualMissionItem* item = kind == QLatin1String("waypoint")             ? mission->insertSimpleMissionItem(where, -1)
                            : kind == QLatin1String("region of interest") ? mission->insertROIMissionItem(where, -1)
                            : kind == QLatin1String("loiter")             ? mission->insertLoiterIndefiniteItem(-1)
                                                                          : mission->insertComplexMissionItem(
                                                                                mission->surveyComplexItemName(), where, -1);
    // A refused insert returns null and leaves the list at its old length, which the next line
    // checks; the caller learns of the refusal from both.
    QCOMPARE(item != nullptr, inserted);
    QCOMPARE(mission->visualItems()->count(), inserted ? count + 1 : count);
    if (inserted) {
        // Looks just for the message about the limit, since an accepted insert may report
        // something else.
        QVERIFY(_bed.settings->env.messages.filter(QStringLiteral("at most")).isEmpty());
    } else {
        // The whole list is compared, so the refusal has to be reported once and with nothing
        // beside it.
        QCOMPARE(_bed.settings->env.messages, QStringList { QStringLiteral("A mission holds at most 65535 items: nothing was added.") });
    }
}

#include "tst_MissionControllerFiles.moc"
