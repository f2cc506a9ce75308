// The speed and camera sections of plan items: what they append for each kind of
// vehicle, what they offer, how they report edits, and how they read their items
// back from a plan's list.

#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <memory>

#include "CameraSection.h"
#include "CustomFirmwarePlugin.h"
#include "FactMetaData.h"
#include "FirmwarePluginManager.h"
#include "MissionCommandTree.h"
#include "MissionItem.h"
#include "PlanMasterController.h"
#include "QmlObjectListModel.h"
#include "SimpleMissionItem.h"
#include "SpeedSection.h"
#include "Vehicle.h"
#include "VehicleTestSupport.h"

// Each test builds a plan for an offline vehicle through one helper, makes a section on that plan,
// and checks it through its facts, its signals and the mission items it appends. The host,
// settings facts and plugin manager are built once and shared, while vehicles and plans pile up
// until the end because plans hold plain pointers to vehicles. Scan tests run the other way:
// recorded parameters become a visual item list, the section takes what it recognises from it, and
// the camera test then appends again to compare. Appended items land in a shared list that is
// emptied after each row, so a test whose items have a parent must clear it first.
Q_DECLARE_METATYPE(QList<double>)

// One MAVLink item of a downloaded list: its command and seven parameters.
struct RecordedItem {
    // A plain number, so that a table can be written with command ids; _downloadedList() casts it
    // to MAV_CMD.
    int command;
    // Must hold exactly seven values: _downloadedList() indexes p[0] to p[6] without checking the
    // length.
    QList<double> params;
};
// QTest::addColumn and QFETCH carry values in a QVariant, which needs the type declared; the
// declaration has to follow the complete struct.
Q_DECLARE_METATYPE(QList<RecordedItem>)

namespace {

// Seven parameters; NaN compares equal to NaN here.
bool sameParams(const MissionItem* item, const QList<double>& expected)
{
    // The comparison is exact, with no tolerance, so a value that passed through single precision
    // fails against its double literal. The expected list must have seven entries.
    const double actual[] = { item->param1(), item->param2(), item->param3(), item->param4(),
                              item->param5(), item->param6(), item->param7() };
    for (int i = 0; i < 7; ++i) {
        // With a NaN expected, only a NaN passes. With a number expected, an actual NaN fails too,
        // because NaN differs from every number; so 0 and NaN are never taken for each other,
        // which matters for parameters where the sections tell them apart.
        if (std::isnan(expected[i]) ? !std::isnan(actual[i]) : actual[i] != expected[i]) {
            // Printed from 1 to match the parameter names, since the caller's QVERIFY reports only
            // that something differed. The first mismatch ends the comparison.
            qWarning() << "param" << i + 1 << "is" << actual[i] << "expected" << expected[i];
            return false;
        }
    }
    return true;
}

// Stands in the tables for a parameter that carries no value, as distinct from one that is 0.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

// Test object for both sections. Qt Test runs the private slots in the order they are declared and
// takes rows from the slot of the same name ending in _data. Anything a test changes in the shared
// settings facts must be put back, since later vehicles and sections read them.
class SectionsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void speedAppended_data();
    void speedAppended();
    void speedAvailability_data();
    void speedAvailability();
    void speedLimitsStayWithTheirVehicle();
    void speedEditsAndSignals();

    void cameraAppended_data();
    void cameraAppended();
    void cameraStopDistanceKeepsItsShape();
    void cameraAvailabilityAndModeSupport_data();
    void cameraAvailabilityAndModeSupport();
    void cameraEditsAndSignals();
    void cameraSignalOrder_data();
    void cameraSignalOrder();

    void scanRefusals();
    void cameraRecognised_data();
    void cameraRecognised();
    void speedRecognised_data();
    void speedRecognised();

private:
    // The plan's list as a download leaves it: a waypoint, then one simple item per record.
    void _downloadedList(PlanMasterController* plan, QmlObjectListModel& visualItems, const QList<RecordedItem>& records);

    // An offline vehicle of that firmware and type, and a plan edited for it.
    PlanMasterController* _plan(MAV_AUTOPILOT firmware, MAV_TYPE type);

    // Raw pointers, because cleanupTestCase() has to delete these in a fixed order that member
    // destruction would not give.
    VehicleTestEnvironment* _env = nullptr;
    RecordingVehicleHost* _host = nullptr;
    FirmwarePluginManager* _plugins = nullptr;
    // Shared with the host, which is given the pointer only; the test owns both speed facts.
    Fact* _cruiseSpeed = nullptr;
    Fact* _hoverSpeed = nullptr;
    // Owned through unique_ptr so that growth of the vector never moves a vehicle that a plan
    // points to.
    std::vector<std::unique_ptr<Vehicle>> _vehicles;
    // Each plan was constructed on a vehicle in _vehicles, so this list is emptied before that
    // one.
    std::vector<std::unique_ptr<PlanMasterController>> _plans;
    // Receives what appendSectionItems() makes. cleanup() deletes whatever is still listed, so
    // items that were given a parent have to be taken off the list before the parent goes.
    QList<MissionItem*> _items;
    std::unique_ptr<MissionCommandTree> _tree;
};

// Builds the shared fixtures from the bottom up: environment, host, settings, plugin manager,
// command tree. The settings must be in the host before the first _plan() call, because the
// vehicles take their default speeds from there.
void SectionsTest::initTestCase()
{
    // Constructed before the plugin manager and used only by existing; static keeps it alive after
    // this function returns, as long as plugins and vehicles are in use.
    static CustomFirmwarePluginFactory factory;
    Q_UNUSED(factory)
    _env = new VehicleTestEnvironment();
    _host = new RecordingVehicleHost();
    // The vehicles take their default speeds from the offline-editing settings.
    _cruiseSpeed = new Fact(0, QStringLiteral("offlineEditingCruiseSpeed"), FactMetaData::Double);
    // Differs from the hover speed of 5, so that a test can tell which of the two a section took:
    // a boat's section starts at 16 and a multi-rotor's at 5.
    _cruiseSpeed->setRawValue(16.0);
    _hoverSpeed = new Fact(0, QStringLiteral("offlineEditingHoverSpeed"), FactMetaData::Double);
    _hoverSpeed->setRawValue(5.0);
    // A multi-rotor's section takes this as its upper limit. It lies below the 30 m/s a boat's
    // section keeps, so that 25 is valid for the one and refused for the other.
    _hoverSpeed->setMax(10.0);
    _host->settings[VehicleHost::OfflineEditingCruiseSpeed] = _cruiseSpeed;
    _host->settings[VehicleHost::OfflineEditingHoverSpeed] = _hoverSpeed;
    _plugins = new FirmwarePluginManager(nullptr, nullptr);
    _tree = std::make_unique<MissionCommandTree>(_plugins);
}

// Tears down in the reverse of the order of use: plans before the vehicles they point to, vehicles
// before the plugin manager they were built with, and the host before the facts its settings refer
// to.
void SectionsTest::cleanupTestCase()
{
    _plans.clear();
    _vehicles.clear();
    _tree.reset();
    delete _plugins;
    delete _host;
    delete _cruiseSpeed;
    delete _hoverSpeed;
    delete _env;
}

// Qt Test calls this after each test function and each data row, also when the row failed, so one
// row's items never reach the next one's count.
void SectionsTest::cleanup()
{
    qDeleteAll(_items);
    _items.clear();
}

// Each call makes a new vehicle and plan, so sections in one test can belong to different
// vehicles. The returned pointer is borrowed and stays valid until cleanupTestCase().
PlanMasterController* SectionsTest::_plan(MAV_AUTOPILOT firmware, MAV_TYPE type)
{
    _vehicles.push_back(std::make_unique<Vehicle>(firmware, type, _plugins));
    _plans.push_back(std::make_unique<PlanMasterController>(_vehicles.back().get()));
    return _plans.back().get();
}

// The speed fact is set to 12 for every row, so the rows differ in the vehicle and in whether the
// speed is specified. In params the first value is the speed type and the second the speed.
void SectionsTest::speedAppended_data()
{
    QTest::addColumn<int>("firmware");
    QTest::addColumn<int>("vehicleType");
    QTest::addColumn<bool>("specify");
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<double>>("params");

    const QList<double> none;
    QTest::newRow("multi-rotor, ground speed") << int(MAV_AUTOPILOT_PX4) << int(MAV_TYPE_QUADROTOR) << true << 1
                                               << QList<double> { 1, 12, -1, 0, 0, 0, 0 };
    QTest::newRow("boat, ground speed") << int(MAV_AUTOPILOT_GENERIC) << int(MAV_TYPE_SURFACE_BOAT) << true << 1
                                        << QList<double> { 1, 12, -1, 0, 0, 0, 0 };
    // The 12 set on the fact does not reach the item here: the type becomes 0 and the speed -2.
    QTest::newRow("fixed wing, back to its default") << int(MAV_AUTOPILOT_PX4) << int(MAV_TYPE_FIXED_WING) << true << 1
                                                      << QList<double> { 0, -2, -1, 0, 0, 0, 0 };
    QTest::newRow("not specified") << int(MAV_AUTOPILOT_PX4) << int(MAV_TYPE_QUADROTOR) << false << 0 << none;
}

// The section is never made available in this test, which shows that appending depends on the
// specify flag alone: the fixed wing, for which speedAvailability() expects no offer, still
// appends one item.
void SectionsTest::speedAppended()
{
    QFETCH(int, firmware);
    QFETCH(int, vehicleType);
    QFETCH(bool, specify);
    QFETCH(int, count);
    QFETCH(QList<double>, params);

    SpeedSection section(_plan(static_cast<MAV_AUTOPILOT>(firmware), static_cast<MAV_TYPE>(vehicleType)));
    // Set in the unspecified row as well, to show that a value alone adds no item.
    section.flightSpeed()->setRawValue(12.0);
    section.setSpecifyFlightSpeed(specify);

    QObject parent;
    // Starts away from 0 and is passed by reference: one appended item takes number 7 and leaves 8
    // for whatever follows, and no item leaves 7. A plan numbers its next items from what comes
    // back here.
    int seqNum = 7;
    section.appendSectionItems(_items, &parent, seqNum);
    QCOMPARE(_items.count(), count);
    QCOMPARE(section.itemCount(), count);
    QCOMPARE(seqNum, 7 + count);
    // Without a specified speed the section answers NaN rather than the fact's 12, so that a
    // caller cannot mistake an idle value for a request.
    if (count == 0) {
        QVERIFY(std::isnan(section.specifiedFlightSpeed()));
        return;
    }
    const MissionItem* item = _items.first();
    QCOMPARE(int(item->command()), int(MAV_CMD_DO_CHANGE_SPEED));
    QCOMPARE(int(item->frame()), int(MAV_FRAME_MISSION));
    QCOMPARE(item->sequenceNumber(), 7);
    QVERIFY(item->autoContinue());
    QVERIFY(!item->isCurrentItem());
    QCOMPARE(item->parent(), &parent);
    QVERIFY(sameParams(item, params));
    // The specified speed is the fact's value whatever the item carries, so it is 12 for the fixed
    // wing too, although its item says -2.
    QCOMPARE(section.specifiedFlightSpeed(), 12.0);
    // They are children of the local parent, which deletes them as it leaves scope; pointers left
    // in the list would be deleted a second time by cleanup().
    _items.clear();     // owned by parent
}

// Only multi-rotors and boats are offered a speed. The rover row shows that travelling on a
// surface is not enough.
void SectionsTest::speedAvailability_data()
{
    QTest::addColumn<int>("firmware");
    QTest::addColumn<int>("vehicleType");
    QTest::addColumn<bool>("available");
    QTest::newRow("multi-rotor") << int(MAV_AUTOPILOT_PX4) << int(MAV_TYPE_QUADROTOR) << true;
    QTest::newRow("boat") << int(MAV_AUTOPILOT_GENERIC) << int(MAV_TYPE_SURFACE_BOAT) << true;
    QTest::newRow("fixed wing") << int(MAV_AUTOPILOT_PX4) << int(MAV_TYPE_FIXED_WING) << false;
    QTest::newRow("VTOL") << int(MAV_AUTOPILOT_PX4) << int(MAV_TYPE_VTOL_QUADROTOR) << false;
    QTest::newRow("rover") << int(MAV_AUTOPILOT_PX4) << int(MAV_TYPE_GROUND_ROVER) << false;
}

// A section starts unavailable, and setAvailable(true) is a request that the section declines for
// a vehicle it does not support.
void SectionsTest::speedAvailability()
{
    QFETCH(int, firmware);
    QFETCH(int, vehicleType);
    QFETCH(bool, available);

    SpeedSection section(_plan(static_cast<MAV_AUTOPILOT>(firmware), static_cast<MAV_TYPE>(vehicleType)));
    QSignalSpy changed(&section, &Section::availableChanged);
    QVERIFY(!section.available());
    section.setAvailable(true);
    // The repeated call must change nothing and emit nothing, so the spy sees one signal where the
    // section is available and none where it declines.
    section.setAvailable(true);
    QCOMPARE(section.available(), available);
    // Read by name as well, the way QML reaches it, which fails if the property is not declared or
    // is bound to another getter.
    QCOMPARE(section.property("available").toBool(), available);
    QCOMPARE(changed.count(), available ? 1 : 0);
}

// Checks that the limits and defaults belong to each section's own fact. Were the metadata shared
// between sections, the one built last would set the limits of all of them.
void SectionsTest::speedLimitsStayWithTheirVehicle()
{
    // A multi-rotor's section offers its hover speed up to its hover maximum.
    SpeedSection multiRotor(_plan(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR));
    // Value and default both come from the hover speed setting of 5, and the maximum of 10 from
    // that setting's own maximum.
    QCOMPARE(multiRotor.flightSpeed()->rawValue().toDouble(), 5.0);
    QCOMPARE(multiRotor.flightSpeed()->rawDefaultValue().toDouble(), 5.0);
    QCOMPARE(multiRotor.flightSpeed()->rawMax().toDouble(), 10.0);
    QCOMPARE(multiRotor.flightSpeed()->metaData()->shortDescription(), QStringLiteral("Set the current flight speed"));
    QCOMPARE(multiRotor.flightSpeed()->rawUnits(), QStringLiteral("m/s"));

    // A boat's section made afterwards keeps the file's 30 m/s and its own cruise speed.
    SpeedSection boat(_plan(MAV_AUTOPILOT_GENERIC, MAV_TYPE_SURFACE_BOAT));
    QCOMPARE(boat.flightSpeed()->rawValue().toDouble(), 16.0);
    QCOMPARE(boat.flightSpeed()->rawDefaultValue().toDouble(), 16.0);
    QCOMPARE(boat.flightSpeed()->rawMax().toDouble(), 30.0);
    // validate() returns an error text, empty when the value is accepted. 25 lies under the boat's
    // 30 and, further down, over the multi-rotor's 10.
    QVERIFY(boat.flightSpeed()->validate(QStringLiteral("25"), false).isEmpty());

    // ...and making it changed nothing of the multi-rotor's.
    QCOMPARE(multiRotor.flightSpeed()->rawDefaultValue().toDouble(), 5.0);
    QCOMPARE(multiRotor.flightSpeed()->rawMax().toDouble(), 10.0);
    QVERIFY(!multiRotor.flightSpeed()->validate(QStringLiteral("25"), false).isEmpty());

    // A later multi-rotor section with a faster vehicle does not narrow the boat's.
    _hoverSpeed->setMax(8.0);
    // Changed only after multiRotor was built: the new section reads the maximum of 8, while the
    // existing one keeps the 10 it took when it was made.
    _hoverSpeed->setRawValue(4.0);
    SpeedSection slower(_plan(MAV_AUTOPILOT_PX4, MAV_TYPE_HEXAROTOR));
    QCOMPARE(slower.flightSpeed()->rawMax().toDouble(), 8.0);
    QCOMPARE(boat.flightSpeed()->rawMax().toDouble(), 30.0);
    QCOMPARE(multiRotor.flightSpeed()->rawMax().toDouble(), 10.0);
    // The fact is shared by the whole test object, so the values from initTestCase() are restored
    // for the tests that follow.
    _hoverSpeed->setMax(10.0);
    _hoverSpeed->setRawValue(5.0);
}

// Follows one section through its edits: a value set early stays silent until it is specified, and
// from then on each change is reported.
void SectionsTest::speedEditsAndSignals()
{
    SpeedSection section(_plan(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR));
    section.setAvailable(true);
    QVERIFY(!section.dirty());
    QSignalSpy specify(&section, &SpeedSection::specifyFlightSpeedChanged);
    QSignalSpy specified(&section, &Section::settingsSpecifiedChanged);
    QSignalSpy count(&section, &Section::itemCountChanged);
    QSignalSpy speed(&section, &SpeedSection::specifiedFlightSpeedChanged);

    // A speed edit while nothing is specified leaves the section clean.
    section.flightSpeed()->setRawValue(7.0);
    // The edit would change nothing the section appends, so the plan has not been modified by it.
    QVERIFY(!section.dirty());
    QCOMPARE(speed.count(), 0);

    // Turning the flag on reports the value entered before it: the speed signal carries the 7 set
    // above, not the default of 5.
    section.setSpecifyFlightSpeed(true);
    QVERIFY(section.dirty());
    QCOMPARE(specify.count(), 1);
    QCOMPARE(specified.count(), 1);
    QCOMPARE(specified.first().first().toBool(), true);
    QCOMPARE(count.count(), 1);
    QCOMPARE(count.first().first().toInt(), 1);
    QVERIFY(section.settingsSpecified());
    QCOMPARE(speed.last().first().toDouble(), 7.0);

    // The flag is cleared so that the next call could show itself; setting the same value again
    // must neither mark the section nor emit.
    section.setDirty(false);
    section.setSpecifyFlightSpeed(true);
    QVERIFY(!section.dirty());
    QCOMPARE(specify.count(), 1);

    section.flightSpeed()->setRawValue(9.5);
    QVERIFY(section.dirty());
    QCOMPARE(speed.last().first().toDouble(), 9.5);

    // Reported as a change to 0 items and to nothing specified, while the fact itself may keep its
    // 9.5; only the specified speed turns into NaN.
    section.setSpecifyFlightSpeed(false);
    QCOMPARE(count.last().first().toInt(), 0);
    QCOMPARE(specified.last().first().toBool(), false);
    QVERIFY(std::isnan(section.specifiedFlightSpeed()));
}

// Commands and params run in parallel, one entry per expected item and in the order they go out.
// The test sets the same mode, angles and intervals for every row, so only the two flags and the
// action choose what appears.
void SectionsTest::cameraAppended_data()
{
    QTest::addColumn<bool>("cameraMode");
    QTest::addColumn<bool>("gimbal");
    QTest::addColumn<int>("action");
    QTest::addColumn<QList<int>>("commands");
    QTest::addColumn<QList<QList<double>>>("params");

    // Goes ahead of the pitch and yaw item wherever a gimbal is specified, so a gimbal always
    // costs two items.
    const QList<double> configure { -2, -2, -1, -1, 0, 0, 0 };
    QTest::newRow("gimbal") << false << true << int(CameraSection::CameraActionNone)
                            << QList<int> { 1001, 1000 }
                            << QList<QList<double>> { configure, { -45, 10, kNaN, kNaN, 0, 0, 0 } };
    // Fixes the order for a full section: camera mode, gimbal configure, gimbal angles, then the
    // action. A vehicle carries out the items in that order, so the camera is in video mode and
    // aimed before recording starts.
    QTest::newRow("video mode, gimbal and start video") << true << true << int(CameraSection::TakeVideo)
                            << QList<int> { 530, 1001, 1000, 2500 }
                            << QList<QList<double>> { { 0, 1, kNaN, kNaN, kNaN, kNaN, kNaN }, configure,
                                                      { -45, 10, kNaN, kNaN, 0, 0, 0 }, { 0, 0.2, kNaN, kNaN, kNaN, kNaN, kNaN } };
    // The interval of 4 goes into the second parameter, and the third is 0, where the single photo
    // below has 1.
    QTest::newRow("photos by time") << false << false << int(CameraSection::TakePhotosIntervalTime)
                            << QList<int> { 2000 } << QList<QList<double>> { { 0, 4, 0, kNaN, kNaN, kNaN, kNaN } };
    // A distance above 0 comes with a third parameter of 1. With distance 0 that parameter is 0 as
    // well, as cameraStopDistanceKeepsItsShape() checks.
    QTest::newRow("photos by distance") << false << false << int(CameraSection::TakePhotoIntervalDistance)
                            << QList<int> { 206 } << QList<QList<double>> { { 25.5, 0, 1, 0, 0, 0, 0 } };
    // One action, two items: 206 with distance 0 ends photos by distance and 2001 ends photos by
    // time, so the stop works whichever of the two was started.
    QTest::newRow("stop photos") << false << false << int(CameraSection::StopTakingPhotos)
                            << QList<int> { 206, 2001 }
                            << QList<QList<double>> { { 0, 0, 0, 0, 0, 0, 0 }, { 0, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN } };
    QTest::newRow("stop video") << false << false << int(CameraSection::StopTakingVideo)
                            << QList<int> { 2501 } << QList<QList<double>> { { 0, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN } };
    // Told from photos by time by the interval of 0, the third parameter of 1, and a fourth
    // parameter that is 0 instead of NaN. The scan tests use the same shape.
    QTest::newRow("one photo") << false << false << int(CameraSection::TakePhoto)
                            << QList<int> { 2000 } << QList<QList<double>> { { 0, 0, 1, 0, kNaN, kNaN, kNaN } };
    QTest::newRow("nothing") << false << false << int(CameraSection::CameraActionNone)
                            << QList<int>() << QList<QList<double>>();
}

// Sets every fact in every row, then compares count, numbering, frame, owner and parameters of
// what is appended. In the row named nothing, the mode, angles and intervals are all set and still
// yield no item.
void SectionsTest::cameraAppended()
{
    QFETCH(bool, cameraMode);
    QFETCH(bool, gimbal);
    QFETCH(int, action);
    QFETCH(QList<int>, commands);
    QFETCH(QList<QList<double>>, params);

    CameraSection section(_plan(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR));
    section.setAvailable(true);
    section.setSpecifyCameraMode(cameraMode);
    section.cameraMode()->setRawValue(1);       // video
    section.setSpecifyGimbal(gimbal);
    section.gimbalPitch()->setRawValue(-45.0);
    section.gimbalYaw()->setRawValue(10.0);
    section.cameraAction()->setRawValue(action);
    section.cameraPhotoIntervalTime()->setRawValue(4);
    section.cameraPhotoIntervalDistance()->setRawValue(25.5);

    QObject parent;
    int seqNum = 3;
    // Numbers run on from 3: the video row's four items get 3 to 6 and leave seqNum at 7.
    section.appendSectionItems(_items, &parent, seqNum);
    QCOMPARE(_items.count(), commands.count());
    QCOMPARE(section.itemCount(), commands.count());
    QCOMPARE(seqNum, 3 + commands.count());
    QCOMPARE(section.settingsSpecified(), !commands.isEmpty());
    for (int i = 0; i < _items.count(); ++i) {
        const MissionItem* item = _items.at(i);
        QCOMPARE(int(item->command()), commands.at(i));
        QCOMPARE(int(item->frame()), int(MAV_FRAME_MISSION));
        QCOMPARE(item->sequenceNumber(), 3 + i);
        QVERIFY(item->autoContinue());
        QVERIFY(!item->isCurrentItem());
        QCOMPARE(item->parent(), &parent);
        // The message names the item, and sameParams() has already logged the parameter and both
        // values.
        QVERIFY2(sameParams(item, params.at(i)), qPrintable(QStringLiteral("item %1").arg(i)));
    }
    _items.clear();     // owned by parent
}

// Covers two values the table above cannot show: a distance of 0, and an angle that single
// precision cannot hold exactly.
void SectionsTest::cameraStopDistanceKeepsItsShape()
{
    CameraSection section(_plan(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR));
    section.setAvailable(true);
    section.cameraAction()->setRawValue(int(CameraSection::TakePhotoIntervalDistance));

    // Distance 0 is how a mission ends distance triggering: every parameter 0, no
    // immediate shot.
    section.cameraPhotoIntervalDistance()->setRawValue(0.0);
    // The items are appended with a null parent, so the test owns them and they stay in _items for
    // cleanup() or for the explicit delete below.
    int seqNum = 1;
    section.appendSectionItems(_items, nullptr, seqNum);
    QCOMPARE(_items.count(), 1);
    QCOMPARE(int(_items.first()->command()), int(MAV_CMD_DO_SET_CAM_TRIGG_DIST));
    QVERIFY(sameParams(_items.first(), { 0, 0, 0, 0, 0, 0, 0 }));

    // A narrow gimbal pitch goes out in single precision.
    section.setSpecifyGimbal(true);
    section.gimbalPitch()->setRawValue(-0.1);
    // Appending adds to the list and does not replace it, so the first item must go before the
    // next count: two gimbal items and the distance item make 3, and a leftover would make 4.
    qDeleteAll(_items);
    _items.clear();
    section.appendSectionItems(_items, nullptr, seqNum);
    QCOMPARE(_items.count(), 3);
    // Index 1 is the angle item, after the configure item at 0. The -45 and 10 used elsewhere are
    // exact in both precisions and would not reveal the rounding, whereas -0.1 becomes
    // -0.10000000149011612.
    QCOMPARE(_items.at(1)->param1(), double(-0.1f));
    QCOMPARE(_items.at(1)->param1(), -0.10000000149011612);
}

// Availability follows the vehicle type and mode support follows the firmware, independently: the
// generic multi-rotor has the first without the second, and the PX4 boat the second without the
// first.
void SectionsTest::cameraAvailabilityAndModeSupport_data()
{
    QTest::addColumn<int>("firmware");
    QTest::addColumn<int>("vehicleType");
    QTest::addColumn<bool>("available");
    QTest::addColumn<bool>("modeSupported");
    QTest::newRow("PX4 multi-rotor") << int(MAV_AUTOPILOT_PX4) << int(MAV_TYPE_QUADROTOR) << true << true;
    QTest::newRow("PX4 fixed wing") << int(MAV_AUTOPILOT_PX4) << int(MAV_TYPE_FIXED_WING) << true << true;
    // The generic plugin lists no mission commands.
    QTest::newRow("generic multi-rotor") << int(MAV_AUTOPILOT_GENERIC) << int(MAV_TYPE_QUADROTOR) << true << false;
    QTest::newRow("boat") << int(MAV_AUTOPILOT_PX4) << int(MAV_TYPE_SURFACE_BOAT) << false << true;
}

void SectionsTest::cameraAvailabilityAndModeSupport()
{
    QFETCH(int, firmware);
    QFETCH(int, vehicleType);
    QFETCH(bool, available);
    QFETCH(bool, modeSupported);

    CameraSection section(_plan(static_cast<MAV_AUTOPILOT>(firmware), static_cast<MAV_TYPE>(vehicleType)));
    QSignalSpy changed(&section, &Section::availableChanged);
    section.setAvailable(true);
    QCOMPARE(section.available(), available);
    QCOMPARE(changed.count(), available ? 1 : 0);
    // Asked before the mode is specified, since specifying it alone turns the answer to true: in
    // the generic row it is false here and true after the next call.
    QCOMPARE(section.cameraModeSupported(), modeSupported);
    // A camera mode already asked for stays offered.
    section.setSpecifyCameraMode(true);
    QVERIFY(section.cameraModeSupported());
}

// Walks one section from its defaults to gimbal, action and back to nothing, checking that item
// counts add up and that the specified signal comes only when the section goes from nothing to
// something or back.
void SectionsTest::cameraEditsAndSignals()
{
    CameraSection section(_plan(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR));
    section.setAvailable(true);
    QVERIFY(!section.dirty());
    QVERIFY(!section.settingsSpecified());
    QCOMPARE(section.cameraAction()->rawValue().toInt(), int(CameraSection::CameraActionNone));
    // Interval defaults: 10 for time and 1 for distance. They can be set or left without an effect
    // on the item count while the action is none.
    QCOMPARE(section.cameraPhotoIntervalTime()->rawValue().toInt(), 10);
    QCOMPARE(section.cameraPhotoIntervalDistance()->rawValue().toDouble(), 1.0);
    // One text for each of the seven actions the tests use, no action included.
    QCOMPARE(section.cameraAction()->enumStrings().count(), 7);

    QSignalSpy specified(&section, &Section::settingsSpecifiedChanged);
    QSignalSpy count(&section, &Section::itemCountChanged);
    QSignalSpy yaw(&section, &CameraSection::specifiedGimbalYawChanged);
    QSignalSpy pitch(&section, &CameraSection::specifiedGimbalPitchChanged);

    // Gimbal angles while the gimbal is not specified: clean, nothing reported.
    section.gimbalYaw()->setRawValue(30.0);
    QVERIFY(!section.dirty());
    QCOMPARE(yaw.count(), 0);
    QVERIFY(std::isnan(section.specifiedGimbalYaw()));

    // Reports both angles at once: the yaw of 30 entered while it was off, and the pitch of 0 that
    // nobody touched.
    section.setSpecifyGimbal(true);
    QVERIFY(section.dirty());
    QCOMPARE(count.last().first().toInt(), 2);
    QCOMPARE(specified.count(), 1);
    QCOMPARE(yaw.last().first().toDouble(), 30.0);
    QCOMPARE(pitch.last().first().toDouble(), 0.0);

    section.setDirty(false);
    section.gimbalPitch()->setRawValue(-20.0);
    QVERIFY(section.dirty());
    QCOMPARE(pitch.last().first().toDouble(), -20.0);
    QCOMPARE(section.specifiedGimbalPitch(), -20.0);

    // Stop taking photos adds two items to the gimbal's two.
    section.cameraAction()->setRawValue(int(CameraSection::StopTakingPhotos));
    QCOMPARE(count.last().first().toInt(), 4);
    // Still one signal: the gimbal had already made the section specify something, so adding an
    // action changes the count but not that answer.
    QCOMPARE(specified.count(), 1);

    // The two parts are counted separately. Dropping the gimbal turns its angles into NaN, yet the
    // section goes on specifying something because the stop action remains; only clearing the
    // action as well brings it to false.
    section.setSpecifyGimbal(false);
    QVERIFY(std::isnan(yaw.last().first().toDouble()));
    QVERIFY(section.settingsSpecified());
    section.cameraAction()->setRawValue(int(CameraSection::CameraActionNone));
    QVERIFY(!section.settingsSpecified());
    QCOMPARE(specified.last().first().toBool(), false);
    QCOMPARE(section.itemCount(), 0);

    // An interval edit marks the section dirty whatever is specified.
    section.setDirty(false);
    section.cameraPhotoIntervalTime()->setRawValue(3);
    // Unlike the gimbal angles, which stay silent while unspecified: here the action is none, so
    // no item uses the interval, and the section is still marked.
    QVERIFY(section.dirty());
}

void SectionsTest::cameraSignalOrder_data()
{
    // What an edit of a clean section tells a listener, in order. The section's own
    // slots on its specify signals run before any listener: the item count, the
    // dirty flag and the settings-specified change come first, the gimbal angles last.
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QStringList>("signalsInOrder");
    // Yaw comes before pitch, and both are reported even though neither angle was edited. The
    // count is 2 for the configure and angle items.
    QTest::newRow("specify gimbal") << "specifyGimbal" << QStringList {
        "itemCount 2", "dirty true", "settingsSpecified true", "specifyGimbal true", "yaw 0", "pitch 0" };
    QTest::newRow("specify camera mode") << "specifyCameraMode" << QStringList {
        "itemCount 1", "dirty true", "settingsSpecified true", "specifyCameraMode true" };
    // The action is a plain fact without a specify signal, so the list ends with the
    // settings-specified change.
    QTest::newRow("camera action") << "takePhoto" << QStringList { "itemCount 1", "dirty true", "settingsSpecified true" };
    // The gimbal is already specified here, so count and specified state stay as they are and only
    // the dirty flag and the angle are reported.
    QTest::newRow("pitch of a specified gimbal") << "pitch" << QStringList { "dirty true", "pitch -20" };
    QTest::newRow("photo interval") << "interval" << QStringList { "dirty true" };
}

// Prepares the section, clears its dirty flag, and only then connects, so that the recorded list
// holds the edit's signals and none from the preparation.
void SectionsTest::cameraSignalOrder()
{
    QFETCH(QString, edit);
    QFETCH(QStringList, signalsInOrder);

    CameraSection section(_plan(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR));
    section.setAvailable(true);
    // Angles are reported only for a specified gimbal. This has to come before setDirty(false), or
    // the pitch edit would find the section already dirty and emit no dirty change.
    if (edit == QLatin1String("pitch")) {
        section.setSpecifyGimbal(true);
    }
    section.setDirty(false);

    QStringList seen;
    // Returns a slot for any one-argument signal. The name is captured by value because the
    // argument is gone once record() returns. The value goes through QVariant to text, so an
    // integer 2, a true and a double of -20 become "2", "true" and "-20", as in the table.
    auto record = [&seen](const QString& name) { return [&seen, name](auto value) { seen << name + QLatin1Char(' ') + QVariant(value).toString(); }; };
    // With this as context object, all recording connections can be dropped in one call below.
    // Their order does not matter, since each listens to a different signal.
    connect(&section, &CameraSection::specifyGimbalChanged, this, record(QStringLiteral("specifyGimbal")));
    connect(&section, &CameraSection::specifyCameraModeChanged, this, record(QStringLiteral("specifyCameraMode")));
    connect(&section, &Section::itemCountChanged, this, record(QStringLiteral("itemCount")));
    connect(&section, &DirtyState::dirtyChanged, this, record(QStringLiteral("dirty")));
    connect(&section, &Section::settingsSpecifiedChanged, this, record(QStringLiteral("settingsSpecified")));
    connect(&section, &CameraSection::specifiedGimbalYawChanged, this, record(QStringLiteral("yaw")));
    connect(&section, &CameraSection::specifiedGimbalPitchChanged, this, record(QStringLiteral("pitch")));

    if (edit == QLatin1String("specifyGimbal")) {
        section.setSpecifyGimbal(true);
    } else if (edit == QLatin1String("specifyCameraMode")) {
        section.setSpecifyCameraMode(true);
    } else if (edit == QLatin1String("takePhoto")) {
        section.cameraAction()->setRawValue(int(CameraSection::TakePhoto));
    } else if (edit == QLatin1String("pitch")) {
        section.gimbalPitch()->setRawValue(-20.0);
    } else {
        section.cameraPhotoIntervalTime()->setRawValue(3);
    }
    // The slots write into seen, which is destroyed before section because it was declared later;
    // cutting the connections keeps any late signal from reaching a list that is gone.
    section.disconnect(this);
    QCOMPARE(seen, signalsInOrder);
}

// Goes through the reasons a scan takes nothing: section unavailable, index past the end, and an
// entry of the wrong type. The list must come out unchanged.
void SectionsTest::scanRefusals()
{
    PlanMasterController* plan = _plan(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
    QmlObjectListModel visualItems;
    // A plain QObject in place of a mission item, owned by the model and freed with it.
    QObject* notAnItem = new QObject(&visualItems);
    visualItems.append(notAnItem);

    // Not available: the list is not looked at.
    SpeedSection speed(plan);
    CameraSection camera(plan);
    QVERIFY(!speed.scanForSection(&visualItems, 0));
    QVERIFY(!camera.scanForSection(&visualItems, 0));

    speed.setAvailable(true);
    camera.setAvailable(true);
    QSignalSpy specified(&camera, &Section::settingsSpecifiedChanged);
    // Past the end.
    QVERIFY(!speed.scanForSection(&visualItems, 1));
    QVERIFY(!camera.scanForSection(&visualItems, 1));
    // A refusal before any entry is examined emits nothing. That sets it apart from the scan at
    // index 0 below, which does look at the entry and emits once with false.
    QCOMPARE(specified.count(), 0);
    // Something that is not a simple item is never taken; a scan that finds nothing
    // still reports that the section specifies nothing.
    QVERIFY(!speed.scanForSection(&visualItems, 0));
    QVERIFY(!camera.scanForSection(&visualItems, 0));
    QCOMPARE(specified.count(), 1);
    QCOMPARE(specified.first().first().toBool(), false);
    QCOMPARE(visualItems.count(), 1);
    QCOMPARE(visualItems.get(0), notAnItem);
    // Static, so these work without a section and without its availability check; they have to
    // refuse a foreign object and a negative index by themselves.
    QVERIFY(!CameraSection::scanStopTakingPhotos(&visualItems, 0, true));
    QVERIFY(!CameraSection::scanStopTakingVideo(&visualItems, -1, true));
}

// The waypoint takes index 0 and sequence number 1 and plays the item that owns the section, so
// scans start at index 1 and the records are numbered from 2. All items are children of
// visualItems and go with it unless a scan removes them first.
void SectionsTest::_downloadedList(PlanMasterController* plan, QmlObjectListModel& visualItems, const QList<RecordedItem>& records)
{
    QObject* owner = new SimpleMissionItem(plan, false, MissionItem(1, MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT,
                                                                    0, 0, 0, kNaN, 47.37, 8.55, 30, true, false), &visualItems);
    visualItems.append(owner);
    int seq = 2;
    for (const RecordedItem& record : records) {
        // Passed on as they are, NaN included, because the scans tell an absent value from a 0.
        const QList<double>& p = record.params;
        visualItems.append(new SimpleMissionItem(plan, false, MissionItem(seq++, static_cast<MAV_CMD>(record.command), MAV_FRAME_MISSION,
                                                                          p[0], p[1], p[2], p[3], p[4], p[5], p[6], true, false),
                                                 &visualItems));
    }
}

// Up to the two-photos row the section takes at least one record; the rows after it are near
// misses that must leave the list whole. Records not taken have to be the last ones, since the
// test counts consumed from the front.
void SectionsTest::cameraRecognised_data()
{
    QTest::addColumn<QList<RecordedItem>>("records");
    QTest::addColumn<int>("consumed");          // from the front of the records
    QTest::addColumn<int>("action");
    QTest::addColumn<bool>("gimbal");
    QTest::addColumn<bool>("cameraMode");

    const RecordedItem configure { 1001, { -2, -2, -1, -1, 0, 0, 0 } };
    const RecordedItem pitchYaw { 1000, { -45, 10, kNaN, kNaN, 0, 0, 0 } };
    const RecordedItem photo { 2000, { 0, 0, 1, 0, kNaN, kNaN, kNaN } };
    const RecordedItem waypoint { 16, { 0, 0, 0, kNaN, 47.4, 8.6, 30 } };
    QTest::newRow("gimbal") << QList<RecordedItem> { configure, pitchYaw } << 2 << int(CameraSection::CameraActionNone) << true << false;
    // The photo stands before the gimbal here, while the section appends it after the gimbal, so a
    // scan that relied on the append order would stop early.
    QTest::newRow("mode, photo and gimbal in any order")
        << QList<RecordedItem> { { 530, { 0, 2, kNaN, kNaN, kNaN, kNaN, kNaN } }, photo, configure, pitchYaw }
        << 4 << int(CameraSection::TakePhoto) << true << true;
    QTest::newRow("photos by time") << QList<RecordedItem> { { 2000, { 0, 4, 0, kNaN, kNaN, kNaN, kNaN } } }
                                    << 1 << int(CameraSection::TakePhotosIntervalTime) << false << false;
    QTest::newRow("photos by distance") << QList<RecordedItem> { { 206, { 25, 0, 1, 0, 0, 0, 0 } } }
                                        << 1 << int(CameraSection::TakePhotoIntervalDistance) << false << false;
    // The same first record as in the next row: followed by 2001, the pair is read as the stop
    // action and both are taken.
    QTest::newRow("stop photos") << QList<RecordedItem> { { 206, { 0, 0, 0, 0, 0, 0, 0 } }, { 2001, { 0, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN } } }
                                 << 2 << int(CameraSection::StopTakingPhotos) << false << false;
    // Without 2001 after it, a distance of 0 is read as photos by distance with an interval of 0.
    // The waypoint stays, and appending gives back the same all-zero item.
    QTest::newRow("lone distance stop") << QList<RecordedItem> { { 206, { 0, 0, 0, 0, 0, 0, 0 } }, waypoint }
                                        << 1 << int(CameraSection::TakePhotoIntervalDistance) << false << false;
    QTest::newRow("video") << QList<RecordedItem> { { 2500, { 0, 0.2, kNaN, kNaN, kNaN, kNaN, kNaN } } }
                           << 1 << int(CameraSection::TakeVideo) << false << false;
    QTest::newRow("stop video") << QList<RecordedItem> { { 2501, { 0, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN } } }
                                << 1 << int(CameraSection::StopTakingVideo) << false << false;
    // A section holds one action, so the second photo stays in the list as an item of its own.
    QTest::newRow("two photos: the first only") << QList<RecordedItem> { photo, photo } << 1 << int(CameraSection::TakePhoto) << false << false;
    // Differs from the accepted video row only in 0.25 against 0.2. The section has no place to
    // keep another rate, so taking the item would lose it.
    QTest::newRow("video at another rate") << QList<RecordedItem> { { 2500, { 0, 0.25, kNaN, kNaN, kNaN, kNaN, kNaN } } }
                                           << 0 << int(CameraSection::CameraActionNone) << false << false;
    // A 0 where the section writes NaN is enough to leave the item alone.
    QTest::newRow("camera mode with param3 0") << QList<RecordedItem> { { 530, { 0, 1, 0, kNaN, kNaN, kNaN, kNaN } } }
                                               << 0 << int(CameraSection::CameraActionNone) << false << false;
    QTest::newRow("photos under a second apart") << QList<RecordedItem> { { 2000, { 0, 0.5, 0, kNaN, kNaN, kNaN, kNaN } } }
                                                 << 0 << int(CameraSection::CameraActionNone) << false << false;
    // Configure is taken only together with the angle item after it; half a pair stays in the
    // list.
    QTest::newRow("gimbal configure before a waypoint") << QList<RecordedItem> { configure, waypoint }
                                                        << 0 << int(CameraSection::CameraActionNone) << false << false;
}

// Scans a downloaded list, checks what the section now holds and what stayed behind, then appends
// from the section and compares with the records, so that reading and writing a plan lose nothing.
void SectionsTest::cameraRecognised()
{
    QFETCH(QList<RecordedItem>, records);
    QFETCH(int, consumed);
    QFETCH(int, action);
    QFETCH(bool, gimbal);
    QFETCH(bool, cameraMode);

    PlanMasterController* plan = _plan(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
    QmlObjectListModel visualItems;
    _downloadedList(plan, visualItems, records);
    CameraSection section(plan);
    section.setAvailable(true);
    QSignalSpy specified(&section, &Section::settingsSpecifiedChanged);

    QCOMPARE(section.scanForSection(&visualItems, 1), consumed > 0);
    // The waypoint plus the records not taken: for two photos with one consumed, 1 + 2 - 1 leaves
    // 2.
    QCOMPARE(visualItems.count(), 1 + records.count() - consumed);
    QCOMPARE(section.cameraAction()->rawValue().toInt(), action);
    QCOMPARE(section.specifyGimbal(), gimbal);
    QCOMPARE(section.specifyCameraMode(), cameraMode);
    // The scan ends by reporting what it found, found or not.
    QVERIFY(!specified.isEmpty());
    QCOMPARE(specified.last().first().toBool(), consumed > 0);
    QCOMPARE(section.settingsSpecified(), consumed > 0);
    // What is left is what was not taken, in order.
    for (int i = consumed; i < records.count(); ++i) {
        // Removal moves the rest up behind the waypoint: in the lone distance stop row, record 1
        // is found at index 1.
        QCOMPARE(visualItems.value<SimpleMissionItem*>(1 + i - consumed)->command(), records.at(i).command);
    }
    // What was taken goes back to the vehicle as it came.
    int seqNum = 2;
    // No parent is given, so cleanup() deletes these items.
    section.appendSectionItems(_items, nullptr, seqNum);
    QCOMPARE(_items.count(), consumed);
    QList<int> sent;
    QList<int> taken;
    for (int i = 0; i < consumed; ++i) {
        taken << records.at(i).command;
        sent << int(_items.at(i)->command());
    }
    // Only the set of commands has to match. In the any-order row the records come as 530, 2000,
    // 1001, 1000 and go out as 530, 1001, 1000, 2000; sorted, both lists are equal.
    std::sort(taken.begin(), taken.end());
    std::sort(sent.begin(), sent.end());
    QCOMPARE(sent, taken);
    for (const MissionItem* item : _items) {
        for (int i = 0; i < consumed; ++i) {
            // Finds an item's record by command, which works because no command occurs twice among
            // the consumed records of a row. Command 1000 is compared by its id alone.
            if (records.at(i).command == int(item->command()) && records.at(i).command != 1000) {
                QVERIFY2(sameParams(item, records.at(i).params), qPrintable(QString::number(item->command())));
            }
        }
    }
    // Deferred deletions need an event loop or this explicit call. Running them here destroys any
    // removed items while the model and the plan still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The rejected multi-rotor rows each change one parameter of the accepted one: the throttle from
// -1 to 0, the fifth parameter from 0 to NaN, or the speed type from 1 to 0.
void SectionsTest::speedRecognised_data()
{
    QTest::addColumn<int>("firmware");
    QTest::addColumn<int>("vehicleType");
    QTest::addColumn<QList<double>>("params");
    QTest::addColumn<bool>("recognised");
    QTest::newRow("multi-rotor ground speed") << int(MAV_AUTOPILOT_PX4) << int(MAV_TYPE_QUADROTOR)
                                              << QList<double> { 1, 12, -1, 0, 0, 0, 0 } << true;
    QTest::newRow("boat ground speed") << int(MAV_AUTOPILOT_GENERIC) << int(MAV_TYPE_SURFACE_BOAT)
                                       << QList<double> { 1, 3.5, -1, 0, 0, 0, 0 } << true;
    QTest::newRow("throttle 0") << int(MAV_AUTOPILOT_PX4) << int(MAV_TYPE_QUADROTOR)
                                << QList<double> { 1, 12, 0, 0, 0, 0, 0 } << false;
    QTest::newRow("param5 NaN") << int(MAV_AUTOPILOT_PX4) << int(MAV_TYPE_QUADROTOR)
                                << QList<double> { 1, 12, -1, 0, kNaN, 0, 0 } << false;
    QTest::newRow("airspeed on a multi-rotor") << int(MAV_AUTOPILOT_PX4) << int(MAV_TYPE_QUADROTOR)
                                               << QList<double> { 0, 12, -1, 0, 0, 0, 0 } << false;
    // The section is not offered there: nothing is looked at.
    QTest::newRow("fixed wing") << int(MAV_AUTOPILOT_PX4) << int(MAV_TYPE_FIXED_WING)
                                << QList<double> { 0, -2, -1, 0, 0, 0, 0 } << false;
}

// Offers two identical speed items to show that a scan stops after the first.
void SectionsTest::speedRecognised()
{
    QFETCH(int, firmware);
    QFETCH(int, vehicleType);
    QFETCH(QList<double>, params);
    QFETCH(bool, recognised);

    PlanMasterController* plan = _plan(static_cast<MAV_AUTOPILOT>(firmware), static_cast<MAV_TYPE>(vehicleType));
    QmlObjectListModel visualItems;
    // 178 is the speed change command. With the waypoint the list has three entries, so 2 remain
    // after a match and 3 after a refusal.
    _downloadedList(plan, visualItems, { { 178, params }, { 178, params } });
    SpeedSection section(plan);
    section.setAvailable(true);
    QSignalSpy specify(&section, &SpeedSection::specifyFlightSpeedChanged);
    QSignalSpy specified(&section, &Section::settingsSpecifiedChanged);
    QSignalSpy count(&section, &Section::itemCountChanged);

    QCOMPARE(section.scanForSection(&visualItems, 1), recognised);
    // At most one item is taken.
    QCOMPARE(visualItems.count(), recognised ? 2 : 3);
    QCOMPARE(section.specifyFlightSpeed(), recognised);
    if (recognised) {
        // The speed is taken from the second parameter without rounding, as the boat's 3.5 shows.
        QCOMPARE(section.flightSpeed()->rawValue().toDouble(), params.at(1));
        // Taking the item turns the flag on through the same signals as an edit, once each, so
        // listeners need no separate path for loaded plans.
        QCOMPARE(specify.count(), 1);
        QCOMPARE(specified.count(), 1);
        QCOMPARE(count.last().first().toInt(), 1);
    } else {
        QCOMPARE(specify.count(), 0);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Runs with a QCoreApplication, so no display is needed. The moc include after it is required
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(SectionsTest)
#include "tst_Sections.moc"
