/*
 * Runs a fact panel controller against a simulated vehicle that connects over a link. Before each
 * test, init builds the fixture, waits until the vehicle is active and feeds it two parameters,
 * and cleanup takes it all down again. The tests then look parameters up through the controller,
 * change the active vehicle under it, filter a fact's enum values, let a parameter arrive late and
 * create the controller from QML. Failed lookups are observed through the missingParameters list
 * of the fixture's host.
 */
#include "Vehicle/VehicleTestSupport.h"

#include <QQmlComponent>
#include <QQmlEngine>

#include "Fact.h"
#include "FactPanelController.h"
#include "FactSystem.h"
#include "ParameterManager.h"

// The fact panel controller against a real vehicle of the multi-vehicle manager, whose
// own parameter manager is fed PARAM_VALUE messages directly.
namespace {

// Hands one PARAM_VALUE from system 1, component 1 straight to the manager, without going through
// the link. The count is the total the vehicle claims to have and the index is zero based. The
// value is 0 each time, as the tests look only at whether a parameter exists.
void sendValue(ParameterManager* manager, const char* name, int count, int index)
{
    mavlink_message_t msg;
    char id[16] = {};
    // Copying at most 15 characters leaves the last zero byte in place, so the id stays
    // terminated.
    strncpy(id, name, 15);
    mavlink_msg_param_value_pack_chan(1, 1, MAVLINK_COMM_0, &msg, id, 0.0f, MAV_PARAM_TYPE_INT32, static_cast<uint16_t>(count), static_cast<uint16_t>(index));
    manager->processParamValueMsg(&msg);
}

} // namespace

class FactPanelControllerTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void lookupsAndMissingReports();
    void followsTheActiveVehicle();
    void applyFilter();
    void lateParametersSignalOnce();
    void creatableInTheFactSystemModule();

private:
    // Both are rebuilt for each test, so nothing a test does to the active vehicle or the missing
    // list reaches the next one.
    std::unique_ptr<VehicleFixture> _f;
    std::unique_ptr<FakeVehicle> _fake;
    // Plain pointers obtained through the fixture, valid only while _f lives; init sets them anew.
    Vehicle* _vehicle = nullptr;
    ParameterManager* _manager = nullptr;
};

void FactPanelControllerTest::init()
{
    _f = std::make_unique<VehicleFixture>();
    _fake = std::make_unique<FakeVehicle>(1, 1);
    _fake->setVehicleType(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_ARDUPILOTMEGA);
    LinkInterface* link = _f->connectVehicle(*_fake, QStringLiteral("panel"));
    QVERIFY(link);
    // The station speaks first so that the fake vehicle learns its port.
    mavlink_message_t hb;
    mavlink_msg_heartbeat_pack_chan(255, 190, link->mavlinkChannel(), &hb, MAV_TYPE_GCS, MAV_AUTOPILOT_INVALID, 0, 0, 0);
    _f->protocol.sendMessageOnLink(link, hb);
    QTest::qWait(50);
    _fake->startHeartbeats(100);
    _vehicle = _f->waitForVehicle(1);
    QVERIFY(_vehicle);
    WAIT_UNTIL(_f->manager.activeVehicle() == _vehicle, 5000);
    QCOMPARE(_f->manager.activeVehicle(), _vehicle);
    _manager = _vehicle->parameterManager();
    QVERIFY(_manager);
    // The two messages announce a count of 2 and fill indexes 0 and 1, which completes the set and
    // makes the parameters ready.
    sendValue(_manager, "BAT_N_CELLS", 2, 0);
    sendValue(_manager, "RTL_ALT", 2, 1);
    QVERIFY(_manager->parametersReady());
    // What the vehicle itself looked up once its parameters were ready is not the controller's.
    _f->host.missingParameters.clear();
}

void FactPanelControllerTest::cleanup()
{
    // The heartbeats stop first, then the fixture goes, and the fake vehicle is destroyed last, so
    // it outlives the station side that was connected to it.
    _fake->stopHeartbeats();
    _manager = nullptr;
    _f.reset();
    _fake.reset();
}

void FactPanelControllerTest::lookupsAndMissingReports()
{
    FactPanelController controller(&_f->manager);
    QCOMPARE(controller.vehicle(), _vehicle);
    QCOMPARE(FactPanelController::parameterManagerOf(_vehicle), _manager);

    Fact* fact = controller.getParameterFact(-1, QStringLiteral("BAT_N_CELLS"));
    QVERIFY(fact);
    QCOMPARE(fact->name(), QStringLiteral("BAT_N_CELLS"));
    // QML may garbage collect a parentless object returned from an invokable method, so the fact
    // has to be marked as owned by C++.
    QCOMPARE(QQmlEngine::objectOwnership(fact), QQmlEngine::CppOwnership);
    QVERIFY(controller.parameterExists(1, QStringLiteral("RTL_ALT")));
    QVERIFY(_f->host.missingParameters.isEmpty());

    QVERIFY(!controller.getParameterFact(-1, QStringLiteral("NOT_THERE")));
    // Component -1 means the default component; it is resolved before the report, so the entry
    // names component 1.
    QCOMPARE(_f->host.missingParameters, QStringList() << "1:NOT_THERE");
    // Passing false turns the report off, and parameterExists does not report either, so the list
    // keeps its single entry.
    QVERIFY(!controller.getParameterFact(-1, QStringLiteral("NOT_THERE_EITHER"), false));
    QVERIFY(!controller.parameterExists(-1, QStringLiteral("NOT_THERE_EITHER")));
    QCOMPARE(_f->host.missingParameters.count(), 1);
}

void FactPanelControllerTest::followsTheActiveVehicle()
{
    FactPanelController controller(&_f->manager);
    QSignalSpy changed(&controller, &FactPanelController::vehicleChanged);
    _f->manager.setActiveVehicle(nullptr);
    WAIT_UNTIL(changed.count() >= 1, 3000);
    QVERIFY(changed.count() >= 1);
    // A controller that had a vehicle drops to none when the active vehicle goes away; it does not
    // fall back to the offline one.
    QVERIFY(!controller.vehicle());
    QVERIFY(!controller.parameterExists(-1, QStringLiteral("BAT_N_CELLS")));
    QVERIFY(!controller.getParameterFact(-1, QStringLiteral("BAT_N_CELLS")));
    // Without a vehicle nobody is asked: the report stays with the application.
    QVERIFY(_f->host.missingParameters.isEmpty());

    // A controller made while no vehicle is active serves the offline-editing vehicle.
    FactPanelController offline(&_f->manager);
    QCOMPARE(offline.vehicle(), _f->manager.offlineEditingVehicle());

    _f->manager.setActiveVehicle(_vehicle);
    WAIT_UNTIL(controller.vehicle() == _vehicle, 3000);
    QCOMPARE(controller.vehicle(), _vehicle);
    QVERIFY(controller.getParameterFact(-1, QStringLiteral("BAT_N_CELLS")));
}

void FactPanelControllerTest::applyFilter()
{
    FactPanelController controller(&_f->manager);
    // A null fact is passed back as null.
    QVERIFY(!controller.applyFilter(nullptr, QVariantList() << 1));
    Fact fact(1, QStringLiteral("MODE"), FactMetaData::Int32);
    FactMetaData metaData(FactMetaData::Int32, QStringLiteral("MODE"));
    metaData.setEnumInfo(QStringList() << "zero" << "one" << "two" << "three" << "four", QVariantList() << 0 << 1 << 2 << 3 << 4);
    fact.setMetaData(&metaData);
    // The filter keeps the listed values along with their strings, and returns the same fact so
    // that it can be used in a binding.
    QCOMPARE(controller.applyFilter(&fact, QVariantList() << 1 << 3), &fact);
    QCOMPARE(fact.enumStringsFiltered(), QStringList() << "one" << "three");
    QCOMPARE(fact.enumValuesFiltered(), QVariantList() << 1 << 3);
    // A fact that is already filtered keeps its first filter: the wider list changes nothing, and
    // the full enum still has five entries.
    controller.applyFilter(&fact, QVariantList() << 0 << 1 << 2 << 3 << 4);
    QCOMPARE(fact.enumValuesFiltered(), QVariantList() << 1 << 3);
    QCOMPARE(fact.enumValues().count(), 5);
}

void FactPanelControllerTest::lateParametersSignalOnce()
{
    FactPanelController controller(&_f->manager);
    // A short interval lets the 300 ms wait below span several checks.
    controller.setMissingCheckIntervalForTesting(50);
    QSignalSpy available(&controller, &FactPanelController::missingParametersAvailable);
    // Two of the three exist already. The signal must wait for the whole list, so it stays silent
    // until FOLLOW_ME arrives.
    controller.getMissingParameters(QStringList() << "BAT_N_CELLS" << "RTL_ALT" << "FOLLOW_ME");
    QTest::qWait(300);
    QCOMPARE(available.count(), 0);
    sendValue(_manager, "FOLLOW_ME", 3, 2);
    WAIT_UNTIL(available.count() == 1, 2000);
    // Leaves time for further checks, to show that the signal is not repeated.
    QTest::qWait(200);
    QCOMPARE(available.count(), 1);
}

// Pages create the controller from the fact system's module, where the fact
// system registers it; it then serves the active vehicle.
void FactPanelControllerTest::creatableInTheFactSystemModule()
{
    // The types have to be registered before the component is compiled, or the import fails.
    FactSystem::registerQmlTypes();
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQml 2.15\nimport Orvane.FactSystem 1.0\n"
                      "QtObject { property FactPanelController controller: FactPanelController { }\n"
                      "           property var cells: controller.getParameterFact(-1, \"BAT_N_CELLS\") }\n", QUrl());
    QScopedPointer<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    auto* controller = qvariant_cast<FactPanelController*>(root->property("controller"));
    QVERIFY(controller);
    QCOMPARE(controller->vehicle(), _vehicle);
    // Compares pointers: QML must get the manager's own fact, not a copy.
    QCOMPARE(qvariant_cast<Fact*>(root->property("cells")), _manager->getParameter(1, QStringLiteral("BAT_N_CELLS")));
}

QTEST_GUILESS_MAIN(FactPanelControllerTest)
#include "FactPanelControllerTest.moc"
