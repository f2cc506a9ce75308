// The mission settings item: the planned home position as mission item 0 with the
// mission-wide sections, the end action appended after the mission and read back from
// it, the mission altitude offered for new items, and its dirty state; and how it
// follows the plan's vehicle when a fake vehicle (UDP loopback) takes over an offline
// plan and goes away again.

#include "PlanItemTestSupport.h"
#include "PlanTransferSupport.h"

#include "MissionCommandTree.h"
#include "MissionItem.h"
#include "MissionSettingsItem.h"
#include "SimpleMissionItem.h"

#include <QtCore/QJsonArray>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

#include <cmath>
#include <memory>

namespace {

// A mission as the plan builds it: item 0 the planned home, then one item per entry.
struct PlannedItem {
    int command;
    double latitude;
    double longitude;
};

} // namespace

Q_DECLARE_METATYPE(QList<PlannedItem>)

class MissionSettingsItemTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void endActionAppended_data();
    void endActionAppended();
    void endActionDropNotTold();
    void boatEndActionEncoding();
    void homeAndSectionItems();
    void saveWritesOnlySectionItems();
    void missionAltitude_data();
    void missionAltitude();
    void plannedHomeAltitude();
    void plannedHomeAltitudeShownAsPlaced_data();
    void plannedHomeAltitudeShownAsPlaced();
    void homeAltitudeFollowsTheGround();
    void plannedHomeIsThePlans();
    void cleanClearsTheSections();
    void scanReadsTheEndAction_data();
    void scanReadsTheEndAction();
    void scanFoldsDownloadedItems_data();
    void scanFoldsDownloadedItems();
    void followsThePlansVehicle_data();
    void followsThePlansVehicle();
    void clearedAtAVehicleOfUnknownAltitude_data();
    void clearedAtAVehicleOfUnknownAltitude();

private:
    Vehicle* _vehicle(const QString& kind);

    PlanItemTestBed _bed;
    QList<MissionItem*> _items;
    std::unique_ptr<MissionCommandTree> _tree;
};

void MissionSettingsItemTest::initTestCase()
{
    _bed.start();
    _tree = std::make_unique<MissionCommandTree>(_bed.plugins.get());
}

void MissionSettingsItemTest::cleanupTestCase()
{
    _tree.reset();
    _bed.stop();
}

void MissionSettingsItemTest::init()
{
    _bed.reset();
    // No terrain queries unless a test asks for them.
    _bed.settings->env.unitTestMode = true;
    _bed.planView()->defaultMissionItemAltitude()->setRawValue(50.0);
}

void MissionSettingsItemTest::cleanup()
{
    qDeleteAll(_items);
    _items.clear();
}

Vehicle* MissionSettingsItemTest::_vehicle(const QString& kind)
{
    if (kind == QLatin1String("multi-rotor")) {
        return _bed.vehicle(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
    }
    if (kind == QLatin1String("fixed wing")) {
        return _bed.vehicle(MAV_AUTOPILOT_PX4, MAV_TYPE_FIXED_WING);
    }
    if (kind == QLatin1String("VTOL")) {
        return _bed.vehicle(MAV_AUTOPILOT_PX4, MAV_TYPE_VTOL_QUADROTOR);
    }
    if (kind == QLatin1String("boat")) {
        return _bed.vehicle(MAV_AUTOPILOT_PX4, MAV_TYPE_SURFACE_BOAT);
    }
    return nullptr;
}

void MissionSettingsItemTest::endActionAppended_data()
{
    QTest::addColumn<QString>("vehicle");
    QTest::addColumn<bool>("managerVehicle");
    QTest::addColumn<int>("endAction");
    QTest::addColumn<QList<PlannedItem>>("mission");
    QTest::addColumn<int>("command");       // 0: nothing appended
    QTest::addColumn<int>("frame");
    QTest::addColumn<double>("latitude");
    QTest::addColumn<double>("longitude");
    QTest::addColumn<QString>("message");   // what the user is told, if anything

    const QList<PlannedItem> waypoints = { { 16, 47.1, 8.1 }, { 16, 47.2, 8.2 }, { 16, 47.3, 8.3 },
                                           { 16, 47.4, 8.4 }, { 16, 47.5, 8.5 } };
    QTest::newRow("multi-rotor, return") << "multi-rotor" << true << int(MissionSettingsItem::ReturnToLaunch) << waypoints
                                         << 20 << 2 << 0.0 << 0.0 << QString();
    QTest::newRow("multi-rotor, land at the last waypoint")
        << "multi-rotor" << true << int(MissionSettingsItem::Land)
        << QList<PlannedItem> { { 16, 47.1, 8.1 }, { 16, 47.2, 8.2 }, { 2000, 0, 0 } }
        << 21 << 3 << 47.2 << 8.2 << QString();
    QTest::newRow("multi-rotor, hold") << "multi-rotor" << true << int(MissionSettingsItem::Hold) << waypoints
                                       << 0 << 0 << 0.0 << 0.0 << QString();
    QTest::newRow("already ends in a landing") << "multi-rotor" << true << int(MissionSettingsItem::ReturnToLaunch)
                                               << QList<PlannedItem> { { 16, 47.1, 8.1 }, { 21, 47.1, 8.1 } }
                                               << 0 << 0 << 0.0 << 0.0 << QString();
    QTest::newRow("already ends in a return") << "multi-rotor" << true << int(MissionSettingsItem::Land)
                                              << QList<PlannedItem> { { 16, 47.1, 8.1 }, { 20, 0, 0 } }
                                              << 0 << 0 << 0.0 << 0.0 << QString();
    QTest::newRow("no manager vehicle, as a multi-rotor") << "multi-rotor" << false << int(MissionSettingsItem::ReturnToLaunch)
                                                          << waypoints << 20 << 2 << 0.0 << 0.0 << QString();
    QTest::newRow("boat, return") << "boat" << true << int(MissionSettingsItem::ReturnToLaunch) << waypoints
                                  << 20 << 2 << 0.0 << 0.0 << QString();
    // A land without a waypoint to land at is not placed at another command's (0, 0).
    QTest::newRow("land without a waypoint")
        << "multi-rotor" << true << int(MissionSettingsItem::Land)
        << QList<PlannedItem> { { 2000, 0, 0 }, { 178, 0, 0 } }
        << 0 << 0 << 0.0 << 0.0 << "The mission end action 'Land' needs a waypoint to land at";
    QTest::newRow("land with nothing but home") << "multi-rotor" << true << int(MissionSettingsItem::Land)
                                                << QList<PlannedItem>() << 0 << 0 << 0.0 << 0.0 << QString();
    // A fixed-wing or VTOL mission carries no end action, whatever was chosen; the
    // editor shows that, the mission's building tells nothing.
    QTest::newRow("fixed wing, return") << "fixed wing" << true << int(MissionSettingsItem::ReturnToLaunch) << waypoints
                                        << 0 << 0 << 0.0 << 0.0 << QString();
    QTest::newRow("VTOL, land") << "VTOL" << true << int(MissionSettingsItem::Land) << waypoints
                                << 0 << 0 << 0.0 << 0.0 << QString();
    QTest::newRow("fixed wing, hold") << "fixed wing" << true << int(MissionSettingsItem::Hold) << waypoints
                                      << 0 << 0 << 0.0 << 0.0 << QString();
}

void MissionSettingsItemTest::endActionAppended()
{
    QFETCH(QString, vehicle);
    QFETCH(bool, managerVehicle);
    QFETCH(int, endAction);
    QFETCH(QList<PlannedItem>, mission);
    QFETCH(int, command);
    QFETCH(int, frame);
    QFETCH(double, latitude);
    QFETCH(double, longitude);
    QFETCH(QString, message);

    PlanMasterController plan(_vehicle(vehicle));
    if (!managerVehicle) {
        plan.setManagerVehicle(nullptr);
    }
    MissionSettingsItem settings(&plan, false, nullptr);
    settings.setCoordinate(QGeoCoordinate(47, 8, 400));
    settings.setMissionEndAction(static_cast<MissionSettingsItem::MissionEndAction>(endAction));

    QObject parent;
    settings.appendMissionItems(_items, &parent, 0);
    for (const PlannedItem& planned : mission) {
        _items.append(new MissionItem(_items.count(), static_cast<MAV_CMD>(planned.command), MAV_FRAME_GLOBAL_RELATIVE_ALT,
                                      0, 0, 0, 0, planned.latitude, planned.longitude, 30, true, false, &parent));
    }
    const int count = _items.count();

    const bool appended = settings.addMissionEndAction(_items, count, &parent, 9);
    QCOMPARE(appended, command != 0);
    QCOMPARE(_items.count(), count + (appended ? 1 : 0));
    if (appended) {
        const MissionItem* item = _items.last();
        QCOMPARE(int(item->command()), command);
        QCOMPARE(int(item->frame()), frame);
        QCOMPARE(item->sequenceNumber(), count);
        QCOMPARE(item->param1(), 0.0);
        QCOMPARE(item->param2(), 0.0);
        QCOMPARE(item->param3(), 0.0);
        QCOMPARE(item->param4(), 0.0);
        QCOMPARE(item->param5(), latitude);
        QCOMPARE(item->param6(), longitude);
        QCOMPARE(item->param7(), 0.0);
        QVERIFY(item->autoContinue());
        QVERIFY(!item->isCurrentItem());
        QCOMPARE(item->groupTag(), 9);
        QCOMPARE(item->parent(), &parent);
    }
    if (message.isEmpty()) {
        QVERIFY2(_bed.settings->env.messages.isEmpty(), qPrintable(_bed.settings->env.messages.join('|')));
    } else {
        QCOMPARE(_bed.settings->env.messages.count(), 1);
        QVERIFY2(_bed.settings->env.messages.first().startsWith(message), qPrintable(_bed.settings->env.messages.first()));
    }
    if (!appended && vehicle != QLatin1String("multi-rotor")) {
        // Built again (a save, an upload) and after a new choice: still nothing told.
        QVERIFY(!settings.addMissionEndAction(_items, count, &parent, 9));
        settings.setMissionEndAction(MissionSettingsItem::Hold);
        settings.setMissionEndAction(static_cast<MissionSettingsItem::MissionEndAction>(endAction));
        QVERIFY(!settings.addMissionEndAction(_items, count, &parent, 9));
        QVERIFY2(_bed.settings->env.messages.isEmpty(), qPrintable(_bed.settings->env.messages.join('|')));
    }
    _items.clear();     // owned by parent
}

// A plane's missions carry no end action and nothing says so in a message: not the fly
// view's copy of the vehicle's plan, not the plan being edited when it is built, opened
// or downloaded anew (its settings item is new), not after a new choice.
void MissionSettingsItemTest::endActionDropNotTold()
{
    QObject parent;
    const auto build = [this, &parent](MissionSettingsItem& settings) {
        settings.setCoordinate(QGeoCoordinate(47, 8, 400));
        settings.appendMissionItems(_items, &parent, 0);
        _items.append(new MissionItem(_items.count(), MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, 0, 0, 0, 0, 47.1, 8.1, 30,
                                      true, false, &parent));
        const bool appended = settings.addMissionEndAction(_items, _items.count(), &parent, 0);
        _items.clear();     // owned by parent
        return appended;
    };
    QStringList& messages = _bed.settings->env.messages;

    PlanMasterController flyPlan(_vehicle(QStringLiteral("fixed wing")));
    MissionSettingsItem flyViewCopy(&flyPlan, true, nullptr);
    QCOMPARE(int(flyViewCopy.missionEndAction()->rawValue().toInt()), int(MissionSettingsItem::ReturnToLaunch));
    QVERIFY(!build(flyViewCopy));

    PlanMasterController plan(_vehicle(QStringLiteral("fixed wing")));
    plan.setFlyView(false);
    MissionSettingsItem edited(&plan, false, nullptr);
    QVERIFY(!build(edited));
    QVERIFY(!build(edited));
    MissionSettingsItem opened(&plan, false, nullptr);
    QVERIFY(!build(opened));
    opened.setMissionEndAction(MissionSettingsItem::Land);
    QVERIFY(!build(opened));
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join('|')));
}

void MissionSettingsItemTest::boatEndActionEncoding()
{
    PlanMasterController plan(_vehicle(QStringLiteral("boat")));
    MissionSettingsItem settings(&plan, false, nullptr);
    Fact* endAction = settings.missionEndAction();
    QCOMPARE(endAction->enumStrings(), QStringList({ "Hold", "Return to Launch" }));
    QCOMPARE(endAction->rawValue().toInt(), 0);

    settings.setMissionEndAction(MissionSettingsItem::ReturnToLaunch);
    QCOMPARE(endAction->rawValue().toInt(), 1);

    // The stored 1 is a return for a boat.
    QObject parent;
    settings.appendMissionItems(_items, &parent, 0);
    _items.append(new MissionItem(1, MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, 0, 0, 0, 0, 47.1, 8.1, 0, true, false, &parent));
    QVERIFY(settings.addMissionEndAction(_items, 2, &parent, 1));
    QCOMPARE(int(_items.last()->command()), int(MAV_CMD_NAV_RETURN_TO_LAUNCH));
    _items.clear();

    // Any other vehicle keeps the three actions, return by default.
    PlanMasterController quadPlan(_vehicle(QStringLiteral("multi-rotor")));
    MissionSettingsItem quadSettings(&quadPlan, false, nullptr);
    QCOMPARE(quadSettings.missionEndAction()->enumStrings(), QStringList({ "Hold", "Land", "Return to Launch" }));
    QCOMPARE(quadSettings.missionEndAction()->rawValue().toInt(), int(MissionSettingsItem::ReturnToLaunch));
}

void MissionSettingsItemTest::homeAndSectionItems()
{
    PlanMasterController plan(_vehicle(QStringLiteral("multi-rotor")));
    MissionSettingsItem settings(&plan, false, nullptr);
    QVERIFY(settings.homePosition());
    QVERIFY(settings.isMissionSettingsItem());
    QVERIFY(!settings.isIncomplete());
    QVERIFY(!settings.dirty());
    QCOMPARE(settings.lastSequenceNumber(), 0);

    settings.setCoordinate(QGeoCoordinate(47.25, 8.5));
    settings.plannedHomePositionAltitude()->setRawValue(412.5);
    QSignalSpy last(&settings, &VisualMissionItem::lastSequenceNumberChanged);
    settings.cameraSection()->setSpecifyCameraMode(true);
    settings.cameraSection()->cameraAction()->setRawValue(int(CameraSection::TakePhoto));
    QCOMPARE(settings.lastSequenceNumber(), 2);
    QCOMPARE(last.last().first().toInt(), 2);
    QVERIFY(settings.dirty());

    settings.setSequenceNumber(4);
    QCOMPARE(settings.lastSequenceNumber(), 6);

    QObject parent;
    settings.appendMissionItems(_items, &parent, 3);
    QCOMPARE(_items.count(), 3);
    const MissionItem* home = _items.first();
    QCOMPARE(int(home->command()), int(MAV_CMD_NAV_WAYPOINT));
    QCOMPARE(int(home->frame()), int(MAV_FRAME_GLOBAL));
    QCOMPARE(home->sequenceNumber(), 4);
    QCOMPARE(home->param1(), 0.0);
    QCOMPARE(home->param4(), 0.0);
    QCOMPARE(home->param5(), 47.25);
    QCOMPARE(home->param6(), 8.5);
    QCOMPARE(home->param7(), 412.5);
    QCOMPARE(int(_items.at(1)->command()), int(MAV_CMD_SET_CAMERA_MODE));
    QCOMPARE(_items.at(1)->sequenceNumber(), 5);
    QCOMPARE(int(_items.at(2)->command()), int(MAV_CMD_IMAGE_START_CAPTURE));
    QCOMPARE(_items.at(2)->sequenceNumber(), 6);
    for (const MissionItem* item : _items) {
        QCOMPARE(item->groupTag(), 3);
    }
    _items.clear();     // owned by parent
}

void MissionSettingsItemTest::saveWritesOnlySectionItems()
{
    PlanMasterController plan(_vehicle(QStringLiteral("multi-rotor")));
    MissionSettingsItem settings(&plan, false, nullptr);
    settings.setCoordinate(QGeoCoordinate(47.25, 8.5));
    settings.speedSection()->flightSpeed()->setRawValue(8.0);
    settings.speedSection()->setSpecifyFlightSpeed(true);
    QCOMPARE(settings.specifiedFlightSpeed(), 8.0);

    QJsonArray saved;
    settings.save(saved);
    QCOMPARE(saved.count(), 1);
    MissionItem back;
    QString error;
    QVERIFY2(back.load(saved.first().toObject(), 1, error), qPrintable(error));
    QCOMPARE(int(back.command()), int(MAV_CMD_DO_CHANGE_SPEED));
    QCOMPARE(back.param2(), 8.0);
    QCOMPARE(saved.first().toObject().value(QStringLiteral("doJumpId")).toInt(), 1);

    // Nothing specified: the home position is the plan's to keep, nothing is written.
    settings.speedSection()->setSpecifyFlightSpeed(false);
    QJsonArray empty;
    settings.save(empty);
    QVERIFY(empty.isEmpty());
}

void MissionSettingsItemTest::missionAltitude_data()
{
    QTest::addColumn<int>("altitudeMode");
    QTest::addColumn<double>("flyViewHomeAltitude");    // NaN: no fly-view home
    QTest::addColumn<double>("plannedHomeAltitude");    // NaN: no planned home
    QTest::addColumn<double>("missionAltitude");
    QTest::newRow("absolute over the vehicle's home") << int(OrvaneQmlGlobal::AltitudeModeAbsolute) << 120.0 << 80.0 << 170.0;
    QTest::newRow("absolute over the planned home") << int(OrvaneQmlGlobal::AltitudeModeAbsolute) << qQNaN() << 80.0 << 130.0;
    QTest::newRow("absolute without a home altitude") << int(OrvaneQmlGlobal::AltitudeModeAbsolute) << qQNaN() << qQNaN() << 0.0;
    QTest::newRow("relative") << int(OrvaneQmlGlobal::AltitudeModeRelative) << 120.0 << 80.0 << 50.0;
}

void MissionSettingsItemTest::missionAltitude()
{
    QFETCH(int, altitudeMode);
    QFETCH(double, flyViewHomeAltitude);
    QFETCH(double, plannedHomeAltitude);
    QFETCH(double, missionAltitude);

    PlanMasterController plan(_vehicle(QStringLiteral("multi-rotor")));
    MissionSettingsItem settings(&plan, false, nullptr);
    QCOMPARE(settings.missionAltitude()->rawValue().toDouble(), 50.0);
    QCOMPARE(settings.missionAltitude()->rawUnits(), QStringLiteral("vertical m"));
    if (!std::isnan(plannedHomeAltitude)) {
        settings.setCoordinate(QGeoCoordinate(47, 8));
        settings.plannedHomePositionAltitude()->setRawValue(plannedHomeAltitude);
    }
    if (!std::isnan(flyViewHomeAltitude)) {
        settings.setFlyViewHomePosition(QGeoCoordinate(47, 8, flyViewHomeAltitude));
    }
    // The plan's altitude mode reaches the item.
    plan.missionController()->setGlobalAltitudeMode(static_cast<OrvaneQmlGlobal::AltitudeMode>(altitudeMode));
    QCOMPARE(int(settings.altitudeMode()), altitudeMode);
    QCOMPARE(settings.missionAltitude()->rawValue().toDouble(), missionAltitude);

    // Once the plan has items, the offered altitude stays as it is.
    QObject other;
    plan.missionController()->visualItems()->append(&settings);
    plan.missionController()->visualItems()->append(&other);
    _bed.planView()->defaultMissionItemAltitude()->setRawValue(70.0);
    settings.setFlyViewHomePosition(QGeoCoordinate(47, 8, 10));
    QCOMPARE(settings.missionAltitude()->rawValue().toDouble(), missionAltitude);
    // The plan asks for it again after loading a file.
    settings.recomputeDefaultMissionAltitude();
    QCOMPARE(settings.missionAltitude()->rawValue().toDouble(),
             altitudeMode == OrvaneQmlGlobal::AltitudeModeRelative ? 70.0 : 80.0);
    plan.missionController()->visualItems()->clear();
}

void MissionSettingsItemTest::plannedHomeAltitude()
{
    PlanMasterController plan(_vehicle(QStringLiteral("multi-rotor")));
    MissionSettingsItem settings(&plan, false, nullptr);
    settings.setCoordinate(QGeoCoordinate(47, 8, 12));
    QSignalSpy coordinate(&settings, &VisualMissionItem::coordinateChanged);
    QSignalSpy exit(&settings, &VisualMissionItem::exitCoordinateChanged);
    QSignalSpy entryAlt(&settings, &VisualMissionItem::amslEntryAltChanged);
    QSignalSpy maxAlt(&settings, &ComplexMissionItem::maxAMSLAltitudeChanged);

    settings.plannedHomePositionAltitude()->setRawValue(35.5);
    QCOMPARE(settings.coordinate().altitude(), 35.5);
    QCOMPARE(settings.amslEntryAlt(), 35.5);
    QCOMPARE(settings.maxAMSLAltitude(), 35.5);
    QCOMPARE(coordinate.count(), 1);
    QCOMPARE(exit.count(), 1);
    QCOMPARE(entryAlt.last().first().toDouble(), 35.5);
    QCOMPARE(maxAlt.last().first().toDouble(), 35.5);

    settings.plannedHomePositionAltitude()->setRawValue(35.5);
    QCOMPARE(coordinate.count(), 1);
    QCOMPARE(exit.count(), 1);

    // The same place again changes nothing.
    settings.setCoordinate(settings.coordinate());
    QCOMPARE(coordinate.count(), 1);
}

void MissionSettingsItemTest::plannedHomeAltitudeShownAsPlaced_data()
{
    // How the planned home is placed after the field read 12: "set" (a plan file, the
    // take-off's launch), "vehicle" (the plan begun, or the launch followed, at a landed
    // vehicle), "first item" (a new mission's first point, at 0 m); the altitude given.
    QTest::addColumn<QString>("how");
    QTest::addColumn<double>("altitude");
    // What the altitude field, the position and the home item sent or saved hold after.
    QTest::addColumn<double>("shown");
    QTest::newRow("set with an altitude") << "set" << 31.9 << 31.9;
    QTest::newRow("at the vehicle") << "vehicle" << 32.34 << 32.34;
    QTest::newRow("at a new mission's first point") << "first item" << 0.0 << 0.0;
    QTest::newRow("set without an altitude") << "set" << qQNaN() << 12.0;
}

// The planned home's altitude field says the altitude of the position it was placed at,
// the one the home item and the plan file hold: after a Clear or for a new plan begun at a
// vehicle, the vehicle's.
void MissionSettingsItemTest::plannedHomeAltitudeShownAsPlaced()
{
    QFETCH(QString, how);
    QFETCH(double, altitude);
    QFETCH(double, shown);
    PlanMasterController plan(_vehicle(QStringLiteral("multi-rotor")));
    MissionSettingsItem settings(&plan, false, nullptr);
    settings.setCoordinate(QGeoCoordinate(47, 8, 12));
    QCOMPARE(settings.plannedHomePositionAltitude()->rawValue().toDouble(), 12.0);

    const QGeoCoordinate place(47.3977, 8.5456, altitude);
    if (how == QLatin1String("vehicle")) {
        settings.followVehicle(place);
    } else if (how == QLatin1String("first item")) {
        settings.setInitialHomePositionFromUser(place);
    } else {
        settings.setCoordinate(place);
    }
    QCOMPARE(settings.coordinate().latitude(), 47.3977);
    QCOMPARE(settings.plannedHomePositionAltitude()->rawValue().toDouble(), shown);
    if (!std::isnan(altitude)) {
        QCOMPARE(settings.coordinate().altitude(), shown);
    }
    QObject parent;
    QList<MissionItem*> items;
    settings.appendMissionItems(items, &parent, 0);
    QVERIFY(!items.isEmpty());
    QCOMPARE(items.first()->command(), MAV_CMD_NAV_WAYPOINT);
    QCOMPARE(items.first()->param7(), shown);
}

void MissionSettingsItemTest::homeAltitudeFollowsTheGround()
{
    _bed.settings->env.unitTestMode = false;
    _bed.terrainHeight = 488.25;
    PlanMasterController plan(_vehicle(QStringLiteral("multi-rotor")));
    MissionSettingsItem settings(&plan, false, nullptr);
    settings.setInitialHomePositionFromUser(QGeoCoordinate(47.3, 8.4));
    QTRY_COMPARE_WITH_TIMEOUT(settings.plannedHomePositionAltitude()->rawValue().toDouble(), 488.25, 30000);
    QCOMPARE(settings.coordinate().altitude(), 488.25);

    // No terrain there: the altitude stays.
    _bed.failing = true;
    settings.setInitialHomePositionFromUser(QGeoCoordinate(46.9, 7.4, 488.25));
    QTRY_VERIFY_WITH_TIMEOUT(_bed.carpetRequests() >= 2, 30000);
    QTest::qWait(200);
    QCOMPARE(settings.plannedHomePositionAltitude()->rawValue().toDouble(), 488.25);
}

// The item's coordinate is the plan's planned home: moving it, or changing its altitude,
// moves the AMSL altitudes of the plan's items flown relative to home.
void MissionSettingsItemTest::plannedHomeIsThePlans()
{
    PlanMasterController plan(_vehicle(QStringLiteral("multi-rotor")));
    MissionController* mission = plan.missionController();
    MissionSettingsItem settings(&plan, false, nullptr);
    QVERIFY(!mission->plannedHomePosition().isValid());
    MissionItem record(1, MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, 0, 0, 0, qQNaN(), 47.3705, 8.5505, 50, true, false);
    SimpleMissionItem waypoint(&plan, false, record, nullptr);
    QCOMPARE(waypoint.altitudeMode(), OrvaneQmlGlobal::AltitudeModeRelative);
    QVERIFY(std::isnan(waypoint.amslEntryAlt()));

    QSignalSpy home(mission, &MissionController::plannedHomePositionChanged);
    // The plan's items hear of it (and redraw) through their coordinate.
    QSignalSpy itemChanged(&waypoint, &VisualMissionItem::coordinateChanged);
    settings.setInitialHomePositionFromUser(QGeoCoordinate(47.37, 8.55, 488));
    QCOMPARE(mission->plannedHomePosition(), QGeoCoordinate(47.37, 8.55, 488));
    QCOMPARE(home.count(), 1);
    QCOMPARE(waypoint.amslEntryAlt(), 538.0);
    QCOMPARE(waypoint.amslExitAlt(), 538.0);
    QCOMPARE(itemChanged.count(), 1);

    // The altitude alone: the planned home position's altitude and the item's follow.
    settings.plannedHomePositionAltitude()->setRawValue(501.5);
    QCOMPARE(mission->plannedHomePosition().altitude(), 501.5);
    QCOMPARE(home.count(), 2);
    QCOMPARE(waypoint.amslEntryAlt(), 551.5);
    QCOMPARE(itemChanged.count(), 2);

    // Moved elsewhere.
    settings.setCoordinate(QGeoCoordinate(46.9, 7.4, 610));
    QCOMPARE(mission->plannedHomePosition(), QGeoCoordinate(46.9, 7.4, 610));
    QCOMPARE(waypoint.amslEntryAlt(), 660.0);
    // The same place again reports nothing.
    const int changes = home.count();
    settings.setCoordinate(QGeoCoordinate(46.9, 7.4, 610));
    QCOMPARE(home.count(), changes);
}

void MissionSettingsItemTest::cleanClearsTheSections()
{
    PlanMasterController plan(_vehicle(QStringLiteral("multi-rotor")));
    MissionSettingsItem settings(&plan, false, nullptr);
    QVERIFY(!settings.dirty());

    // A section's edit makes the item dirty.
    settings.cameraSection()->setSpecifyGimbal(true);
    QVERIFY(settings.cameraSection()->dirty());
    QVERIFY(settings.dirty());
    settings.speedSection()->setSpecifyFlightSpeed(true);
    QVERIFY(settings.speedSection()->dirty());

    settings.setDirty(false);
    QVERIFY(!settings.dirty());
    QVERIFY(!settings.cameraSection()->dirty());
    QVERIFY(!settings.speedSection()->dirty());

    // The end action is an edit too.
    settings.setMissionEndAction(MissionSettingsItem::Land);
    QVERIFY(settings.dirty());
}

void MissionSettingsItemTest::scanReadsTheEndAction_data()
{
    QTest::addColumn<QString>("vehicle");
    QTest::addColumn<int>("items");         // after the settings item, items that are not simple items
    QTest::addColumn<int>("endAction");
    QTest::newRow("a pattern last: hold") << "multi-rotor" << 1 << int(MissionSettingsItem::Hold);
    QTest::newRow("nothing but the settings: unchanged") << "multi-rotor" << 0 << int(MissionSettingsItem::ReturnToLaunch);
    QTest::newRow("fixed wing: unchanged") << "fixed wing" << 1 << int(MissionSettingsItem::ReturnToLaunch);
}

void MissionSettingsItemTest::scanReadsTheEndAction()
{
    QFETCH(QString, vehicle);
    QFETCH(int, items);
    QFETCH(int, endAction);

    PlanMasterController plan(_vehicle(vehicle));
    MissionSettingsItem settings(&plan, false, nullptr);
    QmlObjectListModel visualItems;
    visualItems.append(&settings);
    std::vector<std::unique_ptr<MissionSettingsItem>> patterns;
    for (int i = 0; i < items; ++i) {
        patterns.push_back(std::make_unique<MissionSettingsItem>(&plan, false, nullptr));
        visualItems.append(patterns.back().get());
    }
    QVERIFY(!settings.scanForMissionSettings(&visualItems, 1));
    QCOMPARE(settings.missionEndAction()->rawValue().toInt(), endAction);
    QCOMPARE(visualItems.count(), 1 + items);
    visualItems.clear();
}

void MissionSettingsItemTest::scanFoldsDownloadedItems_data()
{
    QTest::addColumn<QList<int>>("commands");       // after the settings item
    QTest::addColumn<int>("endAction");
    QTest::addColumn<QList<int>>("left");
    QTest::addColumn<bool>("sections");
    QTest::newRow("ends in a return") << QList<int> { 16, 16, 20 } << int(MissionSettingsItem::ReturnToLaunch) << QList<int> { 16, 16 } << false;
    QTest::newRow("ends in a landing") << QList<int> { 16, 21 } << int(MissionSettingsItem::Land) << QList<int> { 16 } << false;
    QTest::newRow("ends at a waypoint") << QList<int> { 16, 16 } << int(MissionSettingsItem::Hold) << QList<int> { 16, 16 } << false;
    QTest::newRow("camera then speed: both taken") << QList<int> { 2000, 178, 16, 20 } << int(MissionSettingsItem::ReturnToLaunch)
                                                   << QList<int> { 16 } << true;
    // The camera section looks first and finds the speed item; the speed section takes
    // it, and the camera item after it stays a plain item.
    QTest::newRow("speed then camera") << QList<int> { 178, 2000, 16 } << int(MissionSettingsItem::Hold)
                                       << QList<int> { 2000, 16 } << true;
}

void MissionSettingsItemTest::scanFoldsDownloadedItems()
{
    QFETCH(QList<int>, commands);
    QFETCH(int, endAction);
    QFETCH(QList<int>, left);
    QFETCH(bool, sections);

    PlanMasterController plan(_vehicle(QStringLiteral("multi-rotor")));
    MissionSettingsItem settings(&plan, false, nullptr);
    settings.setMissionEndAction(MissionSettingsItem::Land);
    QmlObjectListModel visualItems;
    visualItems.append(&settings);
    int seq = 1;
    for (int command : commands) {
        MissionItem record(seq++, static_cast<MAV_CMD>(command), MAV_FRAME_MISSION, 0, 0, 0, 0, 0, 0, 0, true, false);
        if (command == MAV_CMD_DO_CHANGE_SPEED) {
            record = MissionItem(record.sequenceNumber(), MAV_CMD_DO_CHANGE_SPEED, MAV_FRAME_MISSION, 1, 6, -1, 0, 0, 0, 0, true, false);
        } else if (command == MAV_CMD_IMAGE_START_CAPTURE) {
            record = MissionItem(record.sequenceNumber(), MAV_CMD_IMAGE_START_CAPTURE, MAV_FRAME_MISSION, 0, 0, 1, 0, qQNaN(), qQNaN(), qQNaN(), true, false);
        } else if (command == MAV_CMD_NAV_WAYPOINT || command == MAV_CMD_NAV_LAND) {
            record = MissionItem(record.sequenceNumber(), static_cast<MAV_CMD>(command), MAV_FRAME_GLOBAL_RELATIVE_ALT, 0, 0, 0, qQNaN(),
                                 47.3 + seq * 0.001, 8.5, 30, true, false);
        }
        visualItems.append(new SimpleMissionItem(&plan, false, record, &plan));
    }

    QCOMPARE(settings.scanForMissionSettings(&visualItems, 1), sections);
    QCOMPARE(settings.missionEndAction()->rawValue().toInt(), endAction);
    QCOMPARE(visualItems.count(), 1 + left.count());
    for (int i = 0; i < left.count(); ++i) {
        QCOMPARE(visualItems.value<SimpleMissionItem*>(1 + i)->command(), left.at(i));
    }
    if (sections) {
        QCOMPARE(settings.speedSection()->specifiedFlightSpeed(), 6.0);
    }
    visualItems.clear();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void MissionSettingsItemTest::followsThePlansVehicle_data()
{
    QTest::addColumn<int>("offlineType");       // PX4
    QTest::addColumn<int>("liveFirmware");      // the fake vehicle's
    QTest::addColumn<int>("liveType");
    QTest::addColumn<bool>("offlineEndAction"); // the end action is carried for the vehicle
    QTest::addColumn<bool>("liveEndAction");
    QTest::newRow("offline multi-rotor, a fixed wing connects")
        << int(MAV_TYPE_QUADROTOR) << int(MAV_AUTOPILOT_PX4) << int(MAV_TYPE_FIXED_WING) << true << false;
    QTest::newRow("offline fixed wing, an ArduPilot multi-rotor connects")
        << int(MAV_TYPE_FIXED_WING) << int(MAV_AUTOPILOT_ARDUPILOTMEGA) << int(MAV_TYPE_QUADROTOR) << false << true;
    QTest::newRow("offline VTOL, a boat connects")
        << int(MAV_TYPE_VTOL_QUADROTOR) << int(MAV_AUTOPILOT_PX4) << int(MAV_TYPE_SURFACE_BOAT) << false << true;
}

// The plan's vehicle changes under the item: a connected vehicle takes over the offline
// plan, then goes away (and is deleted), which gives the plan back to the offline
// vehicle. Each time the end action, the scan of a loaded mission and the fly-view home
// go by the vehicle the plan has now.
void MissionSettingsItemTest::followsThePlansVehicle()
{
    QFETCH(int, offlineType);
    QFETCH(int, liveFirmware);
    QFETCH(int, liveType);
    QFETCH(bool, offlineEndAction);
    QFETCH(bool, liveEndAction);

    Vehicle* offline = _bed.vehicle(MAV_AUTOPILOT_PX4, static_cast<MAV_TYPE>(offlineType));
    PlanMasterController plan(offline);
    MissionSettingsItem settings(&plan, false, nullptr);
    settings.setCoordinate(QGeoCoordinate(47.3, 8.5, 400));
    settings.setMissionEndAction(MissionSettingsItem::Land);
    QVERIFY(!settings.flyViewHomePosition().isValid());

    QObject parent;
    // Whether the end action (a landing at the last waypoint) is appended to a mission
    // of two waypoints, and whether a loaded mission ending at a waypoint sets Hold.
    auto endActionAppended = [&]() {
        QList<MissionItem*> items;
        settings.appendMissionItems(items, &parent, 0);
        items.append(waypoint(1, 47.31, 8.5, 30, &parent));
        items.append(waypoint(2, 47.32, 8.5, 30, &parent));
        const bool appended = settings.addMissionEndAction(items, 3, &parent, 4);
        if (appended && (items.count() != 4 || items.last()->command() != MAV_CMD_NAV_LAND
                         || items.last()->coordinate().latitude() != 47.32)) {
            return false;
        }
        return appended;
    };
    auto scanSetsHold = [&]() {
        settings.setMissionEndAction(MissionSettingsItem::Land);
        QmlObjectListModel visualItems;
        visualItems.append(&settings);
        visualItems.append(new SimpleMissionItem(&plan, false, *waypoint(1, 47.31, 8.5, 30, &parent), &parent));
        settings.scanForMissionSettings(&visualItems, 1);
        visualItems.clear();
        const bool hold = settings.missionEndAction()->rawValue().toInt() == MissionSettingsItem::Hold;
        settings.setMissionEndAction(MissionSettingsItem::Land);
        return hold;
    };
    QCOMPARE(endActionAppended(), offlineEndAction);
    QCOMPARE(scanSetsHold(), offlineEndAction);

    // A vehicle connects and takes the plan over.
    auto station = std::make_unique<PlanStation>();
    station->fake.setVehicleType(static_cast<MAV_TYPE>(liveType), static_cast<MAV_AUTOPILOT>(liveFirmware));
    QVERIFY(station->start());
    Vehicle* live = station->vehicle;
    QCOMPARE(int(live->vehicleType()), liveType);
    QCOMPARE(int(live->firmwareType()), liveFirmware);
    QSignalSpy managerChanged(&plan, &PlanMasterController::managerVehicleChanged);
    plan.setManagerVehicle(live);
    QVERIFY(!plan.offline());
    _bed.settings->env.messages.clear();
    QCOMPARE(endActionAppended(), liveEndAction);
    QCOMPARE(scanSetsHold(), liveEndAction);
    // A vehicle that carries no end action: no message of it (the editor shows it).
    QVERIFY2(_bed.settings->env.messages.isEmpty(), qPrintable(_bed.settings->env.messages.join('|')));

    // The fly-view home is the one the connected vehicle reports.
    const QGeoCoordinate home(47.3712, 8.5417, 412.5);
    mavlink_message_t message;
    const float q[4] = { 1, 0, 0, 0 };
    mavlink_msg_home_position_pack_chan(station->fake.systemId(), 1, MAVLINK_COMM_0, &message,
                                        int32_t(std::lround(home.latitude() * 1e7)), int32_t(std::lround(home.longitude() * 1e7)),
                                        int32_t(std::lround(home.altitude() * 1000)), 0, 0, 0, q, 0, 0, 0, 0);
    station->fake.sendMessage(message);
    QTRY_VERIFY_WITH_TIMEOUT(settings.flyViewHomePosition().isValid(), 30000);
    QVERIFY(std::fabs(settings.flyViewHomePosition().latitude() - home.latitude()) < 1e-6);
    QCOMPARE(settings.flyViewHomePosition().altitude(), home.altitude());

    // The vehicle is lost and the operator disconnects it: deleted, it leaves the plan
    // to the offline vehicle, and the item never touches it again.
    QPointer<Vehicle> gone(live);
    station->fake.stopHeartbeats();
    live->disconnectInactiveVehicle();
    QTRY_VERIFY_WITH_TIMEOUT(gone.isNull(), 30000);
    QCOMPARE(plan.managerVehicle(), offline);
    QVERIFY(plan.offline());
    QCOMPARE(managerChanged.count(), 2);
    QCOMPARE(managerChanged.last().first().value<Vehicle*>(), offline);
    QCOMPARE(endActionAppended(), offlineEndAction);
    QCOMPARE(scanSetsHold(), offlineEndAction);
    station.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QTEST_GUILESS_MAIN(MissionSettingsItemTest)
void MissionSettingsItemTest::clearedAtAVehicleOfUnknownAltitude_data()
{
    // The altitude the vehicle sends in its position (millimetres), and the planned home
    // altitude a cleared plan then starts with.
    QTest::addColumn<int>("sentMillimetres");
    QTest::addColumn<double>("homeAltitude");
    QTest::newRow("known, 412.5 m") << 412500 << 412.5;
    // The protocol's "unknown", and what a sender's NaN becomes as an integer.
    QTest::newRow("unknown, int32 maximum") << std::numeric_limits<int32_t>::max() << 0.0;
    QTest::newRow("unknown, int32 minimum") << std::numeric_limits<int32_t>::min() << 0.0;
}

// A plan cleared while the connected vehicle stands somewhere it knows but at a height it
// does not: the planned home is where the vehicle is, at the altitude the field shows
// (not 2147 km under or over the ground), and a new waypoint and the KML export are
// measured from it.
void MissionSettingsItemTest::clearedAtAVehicleOfUnknownAltitude()
{
    QFETCH(int, sentMillimetres);
    QFETCH(double, homeAltitude);

    PlanMasterController plan(_vehicle(QStringLiteral("multi-rotor")));
    plan.start();
    auto station = std::make_unique<PlanStation>();
    QVERIFY(station->start());
    Vehicle* live = station->vehicle;
    plan.setManagerVehicle(live);

    const QGeoCoordinate where(47.3977, 8.5456);
    mavlink_message_t message;
    mavlink_msg_global_position_int_pack_chan(station->fake.systemId(), 1, MAVLINK_COMM_0, &message, 1000,
                                              int32_t(std::lround(where.latitude() * 1e7)),
                                              int32_t(std::lround(where.longitude() * 1e7)), sentMillimetres,
                                              sentMillimetres == 412500 ? 0 : sentMillimetres, 0, 0, 0, 0);
    station->fake.sendMessage(message);
    QTRY_VERIFY_WITH_TIMEOUT(live->coordinate().isValid(), 30000);
    if (sentMillimetres != 412500) {
        // The vehicle holds no height for an unknown one.
        QVERIFY(std::isnan(live->coordinate().altitude()));
        QVERIFY(std::isnan(live->altitudeAMSL()->rawValue().toDouble()));
    }

    plan.removeAll();
    MissionController* mission = plan.missionController();
    MissionSettingsItem* settings = mission->visualItems()->value<MissionSettingsItem*>(0);
    QVERIFY(settings);
    QVERIFY(std::fabs(settings->coordinate().latitude() - where.latitude()) < 1e-6);
    QCOMPARE(settings->plannedHomePositionAltitude()->rawValue().toDouble(), homeAltitude);
    QCOMPARE(settings->coordinate().altitude(), homeAltitude);
    QCOMPARE(mission->plannedHomePosition().altitude(), homeAltitude);

    // A waypoint 50 m above the planned home.
    auto* waypoint = qobject_cast<SimpleMissionItem*>(mission->insertSimpleMissionItem(where.atDistanceAndAzimuth(200, 45), -1));
    QVERIFY(waypoint);
    QCOMPARE(waypoint->altitudeMode(), OrvaneQmlGlobal::AltitudeModeRelative);
    const double above = waypoint->altitude()->rawValue().toDouble();
    QCOMPARE(waypoint->amslEntryAlt(), homeAltitude + above);

    // Every coordinate of the exported KML lies within a few hundred metres of the ground.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("cleared.kml"));
    plan.saveToKml(file);
    QFile kml(file);
    QVERIFY(kml.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(kml.readAll());
    const QRegularExpression triple(QStringLiteral("(-?[0-9.]+),(-?[0-9.]+),(-?[0-9.eE+]+|nan|-nan|inf)"));
    int triples = 0;
    for (auto match = triple.globalMatch(text); match.hasNext();) {
        const QString written = match.next().captured(3);
        const double altitude = written.toDouble();
        QVERIFY2(std::isfinite(altitude) && std::fabs(altitude - homeAltitude) <= above + 1,
                 qPrintable(QStringLiteral("altitude %1 in the KML").arg(written)));
        ++triples;
    }
    QVERIFY(triples >= 2);

    plan.setManagerVehicle(_vehicle(QStringLiteral("multi-rotor")));
    station.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

#include "tst_MissionSettingsItem.moc"
