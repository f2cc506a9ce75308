// The custom vehicle actions of the user command 31000: the names offered for the
// active vehicle's model (a fake vehicle over UDP loopback whose airframe parameter
// names it), the code written into param1 for a choice and the choice read back from
// a code, the plan-view setting that switches the choice on.

#include "PlanItemTestSupport.h"

#include "FakeParameterServer.h"
#include "MissionCommandTree.h"
#include "ParameterCache.h"
#include "SimpleMissionItem.h"
#include "VehicleTestSupport.h"

#include <QtCore/QTextStream>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

namespace {

constexpr int kAction = 31000;

// Airframe ids of the models.
constexpr int kRudA = 1005000;
constexpr int kVavE = 1005200;
constexpr int kGeneric = 4001;
constexpr int kDudaro = 1004010;

} // namespace

class SimpleItemActionsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void loadedCodesShowTheirAction_data();
    void loadedCodesShowTheirAction();
    void newActionItem_data();
    void newActionItem();
    void choicesAndTypedCodes();
    void typedCodePastTheList();
    void dudaroOrbitDefaults();

private:
    // A fake vehicle of that airframe, connected and with its parameters loaded: the
    // station's active vehicle.
    Vehicle* _connect(int airframe);

    PlanItemTestBed _bed;
    std::unique_ptr<MissionCommandTree> _tree;
    std::unique_ptr<VehicleFixture> _fixture;
    std::unique_ptr<FakeVehicle> _fake;
    std::unique_ptr<FakeParameterServer> _server;
    QTemporaryDir _cacheDir;
    std::unique_ptr<ParameterCache> _cache;
};

void SimpleItemActionsTest::initTestCase()
{
    _bed.start();
    _tree = std::make_unique<MissionCommandTree>(_bed.plugins.get());
}

void SimpleItemActionsTest::cleanupTestCase()
{
    _tree.reset();
    _bed.stop();
}

void SimpleItemActionsTest::init()
{
    _server.reset();
    _fake.reset();
    _fixture.reset();
    _bed.reset();
    _bed.planView()->vavCustomAction()->setRawValue(true);
}

Vehicle* SimpleItemActionsTest::_connect(int airframe)
{
    _server.reset();
    _fake.reset();
    _fixture = std::make_unique<VehicleFixture>();
    _fake = std::make_unique<FakeVehicle>(7, 1);
    _server = std::make_unique<FakeParameterServer>(_fake.get());
    _server->addParameter(1, QStringLiteral("SYS_AUTOSTART"), MAV_PARAM_TYPE_INT32, airframe);
    if (!_fixture->connectVehicle(*_fake, QStringLiteral("actions"))) {
        return nullptr;
    }
    _fake->startHeartbeats(100);
    Vehicle* vehicle = _fixture->waitForVehicle(7, 15000);
    if (!vehicle) {
        return nullptr;
    }
    _cache = std::make_unique<ParameterCache>(QDir(_cacheDir.path()), 200);
    vehicle->parameterManager()->setParameterCache(_cache.get());
    vehicle->parameterManager()->checkParamCache(0);
    // The manager makes the new vehicle the active one a little after creating it.
    const auto ready = [&]() {
        return vehicle->parameterManager()->parametersReady() && _fixture->manager.activeVehicle() == vehicle;
    };
    QElapsedTimer timer;
    timer.start();
    while (!ready() && timer.elapsed() < 30000) {
        QTest::qWait(20);
    }
    return ready() ? vehicle : nullptr;
}

void SimpleItemActionsTest::loadedCodesShowTheirAction_data()
{
    QTest::addColumn<double>("code");
    QTest::addColumn<int>("action");
    QTest::newRow("open both doors") << 10.0 << int(SimpleMissionItem::PayloadDropOpenBothDoors);
    QTest::newRow("open left door") << 12.0 << int(SimpleMissionItem::PayloadDropOpenLeftDoor);
    QTest::newRow("radio on") << 110.0 << int(SimpleMissionItem::TurnRadiOn);
    QTest::newRow("radio off, 100.7 cut to 100") << 100.7 << int(SimpleMissionItem::TurnRadioOff);
    QTest::newRow("no known action") << 99.0 << SimpleMissionItem::kUnknownVavCustomAction;
    QTest::newRow("none chosen") << -1.0 << SimpleMissionItem::kUnknownVavCustomAction;
}

// Without any vehicle: the record, the plan file and the text file give the choice
// of the stored code; a code of no action is shown as no choice, never as the first.
void SimpleItemActionsTest::loadedCodesShowTheirAction()
{
    QFETCH(double, code);
    QFETCH(int, action);
    PlanMasterController plan(_bed.vehicle(MAV_AUTOPILOT_PX4, MAV_TYPE_VTOL_TAILSITTER_QUADROTOR));
    const MissionItem stored(4, static_cast<MAV_CMD>(kAction), MAV_FRAME_MISSION, code, 0, 30, 1, 0, 0, 0, true, false);

    SimpleMissionItem fromRecord(&plan, false, stored, nullptr);
    QCOMPARE(fromRecord.vavCustomAction(), action);
    QCOMPARE(fromRecord.missionItem().param1(), code);

    QJsonObject json;
    stored.save(json);
    SimpleMissionItem fromFile(&plan, false, true, nullptr);
    QString error;
    QVERIFY2(fromFile.load(json, 4, error), qPrintable(error));
    QCOMPARE(fromFile.vavCustomAction(), action);
    QCOMPARE(fromFile.missionItem().param1(), code);

    QString line = QStringLiteral("4\t0\t2\t31000\t%1\t0\t30\t1\t0\t0\t0\t1\r\n").arg(code);
    QTextStream stream(&line);
    SimpleMissionItem fromText(&plan, false, true, nullptr);
    QVERIFY(fromText.load(stream));
    QCOMPARE(fromText.vavCustomAction(), action);
    QVERIFY(fromText.vavActionModel().isEmpty());
}

void SimpleItemActionsTest::newActionItem_data()
{
    QTest::addColumn<int>("airframe");
    QTest::addColumn<bool>("setting");
    QTest::addColumn<int>("names");
    QTest::addColumn<int>("action");
    QTest::addColumn<double>("param1");
    QTest::newRow("Rud_A") << kRudA << true << 5 << 0 << 10.0;
    QTest::newRow("Vav_E") << kVavE << true << 3 << 0 << 10.0;
    QTest::newRow("Rud_A, setting off") << kRudA << false << 5 << SimpleMissionItem::kUnknownVavCustomAction << -1.0;
    QTest::newRow("not a Vav model") << kGeneric << true << 0 << SimpleMissionItem::kUnknownVavCustomAction << -1.0;
}

void SimpleItemActionsTest::newActionItem()
{
    QFETCH(int, airframe);
    QFETCH(bool, setting);
    QFETCH(int, names);
    QFETCH(int, action);
    QFETCH(double, param1);
    _bed.planView()->vavCustomAction()->setRawValue(setting);
    Vehicle* vehicle = _connect(airframe);
    QVERIFY(vehicle);
    QCOMPARE(_fixture->manager.activeVehicle(), vehicle);

    PlanMasterController plan(vehicle);
    SimpleMissionItem item(&plan, false, false, nullptr);
    item.setCommand(kAction);
    QTRY_COMPARE_WITH_TIMEOUT(item.vavActionModel().count(), names, 15000);
    QTest::qWait(50);                           // the queued list update has run
    QCOMPARE(item.vavCustomAction(), action);
    QCOMPARE(item.missionItem().param1(), param1);
    QCOMPARE(item.property("vavActionModel").toStringList().count(), names);
    if (names == 5) {
        QCOMPARE(item.vavActionModel().last(), QStringLiteral("Turn radio on"));
    }

    // Switched off, a choice is refused silently.
    _bed.planView()->vavCustomAction()->setRawValue(false);
    QSignalSpy chosen(&item, &SimpleMissionItem::vavCustomActionChanged);
    item.setVavCustomAction(1);
    QCOMPARE(chosen.count(), 0);
    QCOMPARE(item.missionItem().param1(), param1);
}

void SimpleItemActionsTest::choicesAndTypedCodes()
{
    Vehicle* vehicle = _connect(kRudA);
    QVERIFY(vehicle);
    PlanMasterController plan(vehicle);
    SimpleMissionItem item(&plan, false, false, nullptr);
    item.setCommand(kAction);
    QTRY_COMPARE_WITH_TIMEOUT(item.vavActionModel().count(), 5, 15000);

    item.setProperty("vavCustomAction", int(SimpleMissionItem::TurnRadiOn));
    QCOMPARE(item.missionItem().param1(), 110.0);
    QCOMPARE(item.vavCustomAction(), int(SimpleMissionItem::TurnRadiOn));

    item.missionItem().setParam1(100);          // typed in raw edit
    QCOMPARE(item.vavCustomAction(), int(SimpleMissionItem::TurnRadioOff));
    QCOMPARE(item.missionItem().param1(), 100.0);

    // An index outside the list is refused.
    item.setVavCustomAction(5);
    item.setVavCustomAction(-1);
    QCOMPARE(item.missionItem().param1(), 100.0);

    // A code of no action stays as typed and chooses nothing: it is not turned into
    // the first action, which would open the payload doors.
    item.missionItem().setParam1(99);
    QCOMPARE(item.vavCustomAction(), SimpleMissionItem::kUnknownVavCustomAction);
    QCOMPARE(item.missionItem().param1(), 99.0);
}

// The Vav_E list has no radio entries: a typed radio code points past it and stays.
void SimpleItemActionsTest::typedCodePastTheList()
{
    Vehicle* vehicle = _connect(kVavE);
    QVERIFY(vehicle);
    PlanMasterController plan(vehicle);
    SimpleMissionItem item(&plan, false, false, nullptr);
    item.setCommand(kAction);
    QTRY_COMPARE_WITH_TIMEOUT(item.vavActionModel().count(), 3, 15000);
    QTest::qWait(50);
    QCOMPARE(item.missionItem().param1(), 10.0);

    QSignalSpy model(&item, &SimpleMissionItem::vavActionModelChanged);
    item.missionItem().setParam1(110);
    QCOMPARE(item.vavCustomAction(), int(SimpleMissionItem::TurnRadiOn));
    QCOMPARE(item.missionItem().param1(), 110.0);
    QCOMPARE(model.count(), 0);
}

// A Dudaro vehicle orbits at 100 m for a second by default, within 60 m to 1000 m.
void SimpleItemActionsTest::dudaroOrbitDefaults()
{
    {
        Vehicle* vehicle = _connect(kDudaro);
        QVERIFY(vehicle);
        QVERIFY(vehicle->vector());
        PlanMasterController plan(vehicle);
        SimpleMissionItem item(&plan, false, false, nullptr);
        item.setMapCenterHintForCommandChange(QGeoCoordinate(47.5, 8.6));
        item.setCommand(MAV_CMD_NAV_LOITER_TIME);
        QCOMPARE(item.loiterRadiusFact()->rawValue().toDouble(), 100.0);
        QCOMPARE(item.loiterTimeFact()->rawValue().toDouble(), 1.0);
        FactMetaData* radius = item.loiterRadiusFactMetaData();
        QCOMPARE(radius->rawMin().toDouble(), 60.0);
        QCOMPARE(radius->rawMax().toDouble(), 1000.0);
        QCOMPARE(radius->rawDefaultValue().toDouble(), 100.0);
        QCOMPARE(item.altitude()->rawValue().toDouble(), _bed.planView()->defaultMissionItemAltitude()->rawValue().toDouble());
    }

    // Another model keeps the command's own defaults.
    Vehicle* other = _connect(kGeneric);
    QVERIFY(other);
    PlanMasterController otherPlan(other);
    SimpleMissionItem plain(&otherPlan, false, false, nullptr);
    plain.setMapCenterHintForCommandChange(QGeoCoordinate(47.5, 8.6));
    plain.setCommand(MAV_CMD_NAV_LOITER_TIME);
    QVERIFY(plain.loiterTimeFact()->rawValue().toDouble() != 1.0);
}

QTEST_MAIN(SimpleItemActionsTest)
#include "tst_SimpleItemActions.moc"
