/*
 * Runs the station's vehicle objects in process against scripted fake MAVLink vehicles and
 * compares what both ends saw. A typical test builds a VehicleFixture, fills a fake parameter
 * server, brings the vehicle up with _connect() and then downloads its parameters with _load(),
 * because the fakes are set up so that the vehicle's own connect sequence stalls before it gets
 * there. Checks then go both ways: station state through properties, signals and host messages,
 * and the traffic the fake counted. The firmware plugin is one shared object whose answers tests
 * change, so init() puts it back and gives every test and data row a fresh parameter cache.
 */
#include "VehicleTestSupport.h"

#include <QFile>
#include <QQmlContext>
#include <QRandomGenerator>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QTextStream>

#include <cmath>
#include <limits>
#include <memory>

#include <unistd.h>

#include "FakeParameterExtServer.h"
#include "FakeParameterServer.h"
#include "FirmwarePlugin.h"
#include "ParameterCache.h"
#include "ParameterExt.h"
#include "ParameterVehicle.h"
#include "VehicleSensors.h"
#include "comm/LossyUdpProxy.h"

// The vehicle's own parameters: its managers, the load through them from a fake
// vehicle, writes, what the vehicle and the multi-vehicle manager do when parameters
// are ready, the radii and heights read from parameters, and the offline-editing
// vehicle's parameter file.

// A PX4 plugin whose answers the tests choose.
class ParamTestPlugin : public FirmwarePlugin
{
public:
    // Read by the offline-editing test only: the path has to be set before that Vehicle is
    // constructed, since the vehicle is expected to have its parameters as soon as its constructor
    // returns.
    QString offlineEditingParamFile(Vehicle*) override { return offlineFile; }
    bool    multicopterSpeedLimitsAvailable(Vehicle*) override { return mcSpeedLimits; }

    QString offlineFile;
    // Drives haveMCSpeedLimits in parameterReadyFollowsTheActiveVehicle(), which expects the
    // vehicle to show it only once its parameters are ready, even though the plugin answers true
    // from the start.
    bool    mcSpeedLimits = false;
};

// Hands out the same plugin object whatever autopilot or vehicle type is asked for, so a change to
// that plugin is seen by all vehicles it serves in a test. The plugin is a member, so the returned
// pointer is good only while the factory lives, and the caller must not delete it.
class ParamTestFactory : public FirmwarePluginFactory
{
public:
    FirmwarePlugin* firmwarePluginForAutopilot(MAV_AUTOPILOT, MAV_TYPE) override { return &plugin; }
    QList<MAV_AUTOPILOT> supportedFirmwareTypes() const override { return { MAV_AUTOPILOT_PX4 }; }
    QList<OrvMAVLink::FirmwareClass_t> supportedFirmwareClasses() const override { return { OrvMAVLink::FirmwareClassPX4 }; }

    ParamTestPlugin plugin;
};

// An extended-parameter client of one component (as a camera's would be).
class ExtContainer : public ParameterExtContainer
{
public:
    ExtContainer(ParameterVehicle* vehicle, ParameterExtManager* manager, uint8_t compID)
        : ParameterExtContainer(nullptr, vehicle, manager, compID) {}

    // Component ids in the order their downloads finished. A list rather than a flag lets a test
    // check which component reported.
    QList<uint8_t> done;

protected:
    void _parametersDone(uint8_t compID) override { done.append(compID); }
};

// A fake PX4 vehicle with a parameter server.
struct ParamVehicle
{
    // The autopilot component is 1 for every fake built here, which is why the tests add their
    // parameters under component 1. The type is set before any heartbeat goes out; a test that
    // wants another autopilot must override it before calling _connect().
    explicit ParamVehicle(int systemId, MAV_TYPE type = MAV_TYPE_QUADROTOR)
        : fake(systemId, 1)
        , server(&fake)
    {
        fake.setVehicleType(type, MAV_AUTOPILOT_PX4);
        // It accepts the connect sequence's first request (AUTOPILOT_VERSION) and
        // never sends the message: the sequence waits there, and the tests start the
        // parameter load themselves.
        fake.setMessageRequestRule(MAVLINK_MSG_ID_AUTOPILOT_VERSION, FakeVehicle::MessageRequestRule{ false, MAV_RESULT_ACCEPTED });
    }

    // The order of these two members matters: the server is given the address of the fake, so the
    // fake has to be constructed first and destroyed last.
    FakeVehicle         fake;
    FakeParameterServer server;
};

// Qt Test calls the private slots in the order they are declared, with init() before each test and
// again before each data row. A slot ending in _data is not a test of its own; it supplies the
// rows for the slot of the same name, and its column names must match the QFETCH names there.
class VehicleParametersTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void loadsWritesAndReadsBackThroughItsOwnManager();
    void parameterReadyFollowsTheActiveVehicle();
    void readinessReactionsRunOnceInOrder();
    void hoverSpeedFromMultiRotorParameters_data();
    void hoverSpeedFromMultiRotorParameters();
    void returnHeightBoundsOfTheDudaro_data();
    void returnHeightBoundsOfTheDudaro();
    void timeOutsFollowTheLinkBandwidth();
    void parameterFloodLeavesTheStationResponsive_data();
    void parameterFloodLeavesTheStationResponsive();
    void extendedParametersThroughTheVehicle();
    void parameterMappedToRcChannels();
    void gpsControlReadAgainWhenCommunicationReturns();
    void guidanceConfigFollowsItsParameters();
    void armedStateOfAVehicleWithoutArming_data();
    void armedStateOfAVehicleWithoutArming();
    void writeLostInABlackOutIsReported_data();
    void writeLostInABlackOutIsReported();
    void flightLimitsFromParameters_data();
    void flightLimitsFromParameters();
    void offlineEditingParameters_data();
    void offlineEditingParameters();

private:
    Vehicle* _connect(VehicleFixture& f, ParamVehicle& vehicle, const QString& linkName);
    // True once the parameters are ready, false if the wait ran out. It must not be called before
    // _connect() has returned a vehicle, because it dereferences the pointer unchecked.
    bool     _load(Vehicle* vehicle);

    // Lives for the whole run, unlike everything the single tests build, so whatever a test sets
    // on its plugin would leak into the next test without the reset in init().
    ParamTestFactory*               _factory = nullptr;
    // Declared before the cache that stores its files here, so that on destruction the cache
    // object goes first and the directory is deleted after it.
    std::unique_ptr<QTemporaryDir>  _cacheDir;
    std::unique_ptr<ParameterCache> _cache;
};

void VehicleParametersTest::initTestCase()
{
    // Registered once for the whole run; every PX4 vehicle gets its plugin.
    _factory = new ParamTestFactory();
}

void VehicleParametersTest::init()
{
    // The plugin outlives each test, so both answers go back to their defaults here. Otherwise the
    // path or the speed limits chosen by one test would still apply in the following ones, and
    // results would depend on the order of running.
    _factory->plugin.offlineFile.clear();
    _factory->plugin.mcSpeedLimits = false;
    // Each test downloads its sets afresh.
    _cache.reset();
    // Replacing the QTemporaryDir deletes the previous directory with its files. The old cache
    // object, which worked in that directory, has already been dropped by the reset above.
    _cacheDir = std::make_unique<QTemporaryDir>();
    _cache = std::make_unique<ParameterCache>(QDir(_cacheDir->path()), 200);
}

// Links the fake to the station, starts its heartbeats and waits for the vehicle they bring up.
// Failure comes back as null instead of a failed check, because QVERIFY returns without a value
// and so cannot be used in a function that returns a pointer; callers verify the result before
// they touch it.
Vehicle* VehicleParametersTest::_connect(VehicleFixture& f, ParamVehicle& vehicle, const QString& linkName)
{
    if (!f.connectVehicle(vehicle.fake, linkName)) {
        return nullptr;
    }
    vehicle.fake.startHeartbeats(100);
    return f.waitForVehicle(vehicle.fake.systemId());
}

// Starts the load the way the connect sequence does and waits for it.
bool VehicleParametersTest::_load(Vehicle* vehicle)
{
    ParameterManager* manager = vehicle->parameterManager();
    // The cache has to be in place before checkParamCache() starts the load. As init() makes it
    // empty for each test, a parameter set downloaded earlier can never stand in for the traffic a
    // test wants to count.
    manager->setParameterCache(_cache.get());
    manager->checkParamCache(0);
    // WAIT_UNTIL only waits, for 20 seconds at most, and does not fail the test by itself; that is
    // why the state is read once more and returned. Reactions to the ready signal may still be on
    // their way when this returns, so tests that look at them use QTRY or wait for paramReady.
    WAIT_UNTIL(manager->parametersReady(), 20000);
    return manager->parametersReady();
}

void VehicleParametersTest::loadsWritesAndReadsBackThroughItsOwnManager()
{
    VehicleFixture f;
    ParamVehicle pv(1);
    pv.server.addGeneratedParameters(1, 1000);
    Vehicle* vehicle = _connect(f, pv, QStringLiteral("A"));
    QVERIFY(vehicle);

    // One manager of each kind, children of the vehicle, reachable as properties.
    ParameterManager* manager = vehicle->parameterManager();
    QVERIFY(manager);
    // The parent check also settles ownership: the manager is deleted with its vehicle, so a raw
    // pointer to it must not be used after the vehicle is gone.
    QCOMPARE(manager->parent(), vehicle);
    QCOMPARE(vehicle->property("parameterManager").value<ParameterManager*>(), manager);
    QCOMPARE(vehicle->findChildren<ParameterManager*>(QString(), Qt::FindDirectChildrenOnly).count(), 1);
    QVERIFY(vehicle->parameterExtManager());
    QCOMPARE(vehicle->parameterExtManager()->parent(), vehicle);
    QCOMPARE(vehicle->property("parameterExtManager").value<ParameterExtManager*>(), vehicle->parameterExtManager());

    // The vehicle starts no load of its own: its connect sequence asks once it reaches
    // the parameters, and this vehicle never answers the sequence's first request
    // (AUTOPILOT_VERSION), so here the test asks.
    QTest::qWait(500);
    // Zero counts prove something only because of the half second before them, in which a load
    // started by the vehicle itself would have reached the fake server.
    QCOMPARE(pv.server.requestListCount(), 0);
    QCOMPARE(pv.server.readByNameCount(QStringLiteral("_HASH_CHECK")), 0);
    QVERIFY(!manager->parametersReady());
    QVERIFY(!vehicle->paramsSetUp());

    QVERIFY(_load(vehicle));
    QCOMPARE(manager->parameterNames(1).count(), 1000);
    // A loss-free link needs no index asked again.
    QCOMPARE(pv.server.totalReadByIndexCount(), 0);
    // Takes ten samples, 0, 111, 222 and so on up to 999, so both the first and the last parameter
    // are covered. The index is padded to four digits: 111 gives PARAM_0111.
    for (int i = 0; i < 1000; i += 111) {
        const QString name = QStringLiteral("PARAM_%1").arg(i, 4, 10, QLatin1Char('0'));
        QCOMPARE(manager->getParameter(1, name)->rawValue().toDouble(), pv.server.value(1, name).toDouble());
    }
    QTRY_VERIFY(f.manager.parameterReadyVehicleAvailable());
    QVERIFY(vehicle->paramsSetUp());

    // A write reaches the fake vehicle, is confirmed, and reads back unchanged.
    const QString name = QStringLiteral("PARAM_0006");
    Fact* fact = vehicle->fetchParameter(name);
    QVERIFY(fact);
    // The new value has to differ from the stored one, or the comparison after the write would
    // hold without any write having arrived. It is 42, unless the server already holds 42, in
    // which case it is 43.
    const double newValue = pv.server.value(1, name).toDouble() == 42.0 ? 43.0 : 42.0;
    vehicle->setParameter(name, newValue, false);
    QTRY_COMPARE(pv.server.value(1, name).toDouble(), newValue);
    // The server holds the new value before the station has processed the confirmation, so the
    // pending state needs a wait of its own. The count of one then shows that the write was not
    // sent a second time.
    QTRY_VERIFY(!manager->pendingWrites());
    QCOMPARE(pv.server.setCount(name), 1);

    // The spy is made only after the write is settled, so that the single update it counts belongs
    // to the refresh and not to the write.
    QSignalSpy updated(fact, &Fact::vehicleUpdated);
    manager->refreshParameter(1, name);
    // Waiting for the request at the server first and for the fact's update second tells apart a
    // refresh that was never sent from an answer that was never applied.
    QTRY_COMPARE(pv.server.readByNameCount(name), 1);
    QTRY_COMPARE(updated.count(), 1);
    QCOMPARE(fact->rawValue().toDouble(), newValue);

    // QML reaches the same through the vehicle's properties and invokables.
    QQmlEngine engine;
    engine.rootContext()->setContextProperty(QStringLiteral("vehicle"), vehicle);
    QQmlExpression ready(engine.rootContext(), nullptr,
                         QStringLiteral("vehicle.parameterManager.parametersReady && vehicle.paramsSetUp && vehicle.isValid"));
    QCOMPARE(ready.evaluate().toBool(), true);
    QQmlExpression value(engine.rootContext(), nullptr, QStringLiteral("vehicle.fetchParameter('%1').rawValue").arg(name));
    QCOMPARE(value.evaluate().toDouble(), newValue);
    // The strict comparison with null matters: an undefined result would make it false, so QML
    // code can rely on null for an unknown name.
    QQmlExpression missing(engine.rootContext(), nullptr, QStringLiteral("vehicle.fetchParameter('NO_SUCH_PARAM') === null"));
    QCOMPARE(missing.evaluate().toBool(), true);
    // An expression that throws evaluates to an invalid value, which converts to false or 0
    // without a word. Asking for errors after the evaluations separates such a failure from a
    // genuine result.
    QVERIFY(!ready.hasError() && !value.hasError() && !missing.hasError());

    // Parameter access of the vehicle: unknown names give null and write nothing.
    QVERIFY(!vehicle->fetchParameter(QStringLiteral("NO_SUCH_PARAM")));
    // The very name that fetchParameter() found above is not found here, so the two lookups do not
    // search the same set of parameters.
    QVERIFY(!vehicle->fetchAppsParameter(name));
    vehicle->setParameter(QStringLiteral("NO_SUCH_PARAM"), 1, false);
    QTest::qWait(100);
    // Counts writes of any name, not just this one. The one write is the one made above, so
    // setting the unknown parameter put nothing on the link.
    QCOMPARE(pv.server.receivedSets().count(), 1);
}

void VehicleParametersTest::parameterReadyFollowsTheActiveVehicle()
{
    // Set before any vehicle exists, so that the later checks show readiness, and not the plugin's
    // answer, deciding when haveMCSpeedLimits turns true.
    _factory->plugin.mcSpeedLimits = true;
    VehicleFixture f;
    // Only the first two servers get parameters. The third vehicle is never loaded by this test
    // and later serves as the active vehicle that is not ready.
    ParamVehicle a(1), b(2), c(3);
    a.server.addGeneratedParameters(1, 40);
    b.server.addGeneratedParameters(1, 40);
    Vehicle* va = _connect(f, a, QStringLiteral("A"));
    QVERIFY(va);
    // The first vehicle has to be active before the others connect, since the rest of the test
    // depends on which one is active.
    QTRY_COMPARE(f.manager.activeVehicle(), va);
    Vehicle* vb = _connect(f, b, QStringLiteral("B"));
    Vehicle* vc = _connect(f, c, QStringLiteral("C"));
    QVERIFY(vb && vc);

    QSignalSpy available(&f.manager, &MultiVehicleManager::parameterReadyVehicleAvailableChanged);
    QSignalSpy validA(va, &Vehicle::isValidChanged);
    QSignalSpy limitsA(va, &Vehicle::speedLimitsChanged);
    QSignalSpy hobbsA(va, &Vehicle::hobbsMeterChanged);

    // Another vehicle's parameters change nothing. On a slow machine the active vehicle's
    // own connect sequence can reach its parameters meanwhile (its first step gives up
    // after a few seconds): then it alone makes them available.
    QVERIFY(_load(vb));
    QTest::qWait(50);
    // Taken once and used for all branches below. If the active vehicle has loaded by itself in
    // the meantime, its signal is already counted and loading it again is skipped; in both cases
    // the total must come to exactly one signal.
    const bool activeLoadedByItself = va->parameterManager()->parametersReady();
    QCOMPARE(available.count(), activeLoadedByItself ? 1 : 0);
    QCOMPARE(f.manager.parameterReadyVehicleAvailable(), activeLoadedByItself);
    if (!activeLoadedByItself) {
        QVERIFY(!va->isValid());
        QVERIFY(!vb->isValid());
        QVERIFY(!va->haveMCSpeedLimits());
    }

    // The active vehicle's do, and every vehicle becomes valid with them.
    if (!activeLoadedByItself) {
        QVERIFY(_load(va));
    }
    QTRY_COMPARE(available.count(), 1);
    QCOMPARE(available[0][0].toBool(), true);
    QVERIFY(f.manager.parameterReadyVehicleAvailable());
    QVERIFY(va->isValid());
    QVERIFY(vb->isValid());
    QVERIFY(vc->isValid());
    // One signal each, although two vehicles have loaded by now: the second vehicle's load must
    // not make the active one announce its state again.
    QCOMPARE(validA.count(), 1);
    QCOMPARE(limitsA.count(), 1);
    QCOMPARE(hobbsA.count(), 1);
    QVERIFY(va->property("haveMCSpeedLimits").toBool());
    QVERIFY(!va->property("haveFWSpeedLimits").toBool());
    QVERIFY(!va->property("haveBoatSpeedLimits").toBool());

    // Switching to a vehicle that is ready: false at once, true with the second step.
    available.clear();
    f.manager.setActiveVehicle(vb);
    // Checked with no event loop in between, so the false has to be emitted inside
    // setActiveVehicle() itself. The switch and the true that follows it come later, hence the
    // QTRY checks after this.
    QCOMPARE(available.count(), 1);
    QCOMPARE(available[0][0].toBool(), false);
    QTRY_COMPARE(f.manager.activeVehicle(), vb);
    QTRY_COMPARE(available.count(), 2);
    QCOMPARE(available[1][0].toBool(), true);

    // Switching to one whose parameters have not loaded: false and nothing after it.
    available.clear();
    f.manager.setActiveVehicle(vc);
    QTRY_COMPARE(f.manager.activeVehicle(), vc);
    QTest::qWait(50);
    // The 50 ms before this give a wrong late true the time to arrive; without them a second
    // signal could slip past the count.
    QCOMPARE(available.count(), 1);
    QCOMPARE(available[0][0].toBool(), false);
    QVERIFY(!f.manager.parameterReadyVehicleAvailable());
    // Valid stays valid.
    QVERIFY(va->isValid());

    // Removing the active vehicle makes the first remaining one active, ready again.
    available.clear();
    QSignalSpy removed(&f.manager, &MultiVehicleManager::vehicleRemoved);
    // The heartbeats stop first, so that the vehicle does not go on announcing itself while and
    // after it is being removed.
    c.fake.stopHeartbeats();
    vc->disconnectInactiveVehicle();
    QTRY_COMPARE(removed.count(), 1);
    QTRY_COMPARE(f.manager.activeVehicle(), va);
    QTRY_VERIFY(f.manager.parameterReadyVehicleAvailable());
    QCOMPARE(available.last()[0].toBool(), true);
}

void VehicleParametersTest::readinessReactionsRunOnceInOrder()
{
    VehicleFixture f;
    ParamVehicle pv(1);
    // Of the heights looked at below, only RTL_DESCEND_ALT exists on this vehicle. RTL_RETURN_ALT
    // and GF_MAX_VER_DIST are left out on purpose, because the test expects each to be reported
    // missing exactly once.
    pv.server.addParameter(1, QStringLiteral("RTL_DESCEND_ALT"), MAV_PARAM_TYPE_REAL32, 30.0);
    pv.server.addParameter(1, QStringLiteral("EKF2_GPS_CTRL"), MAV_PARAM_TYPE_INT32, 7);
    pv.server.addGeneratedParameters(1, 20);
    Vehicle* vehicle = _connect(f, pv, QStringLiteral("A"));
    QVERIFY(vehicle);
    ParameterManager* manager = vehicle->parameterManager();

    // Every reaction appends its name to one shared list, which makes the order between different
    // signals visible; separate signal spies would show only how often each one came.
    QStringList order;
    connect(vehicle, &Vehicle::rcInputModeChanged, this, [&order]() { order << QStringLiteral("rcInputModeChanged"); });
    connect(vehicle, &Vehicle::ekfHeightModeChanged, this, [&order]() { order << QStringLiteral("ekfHeightModeChanged"); });
    connect(vehicle, &Vehicle::vehicleTypeChanged, this, [&order]() { order << QStringLiteral("vehicleTypeChanged"); });
    connect(vehicle, &Vehicle::paramReady, this, [&order]() { order << QStringLiteral("paramReady"); });
    connect(vehicle, &Vehicle::paramsSetUpChanged, this, [&order]() { order << QStringLiteral("paramsSetUpChanged"); });

    // A load that failed: the time goes out twice and nothing else happens.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    // The signal is emitted by hand to play a failed load. The manager itself has loaded nothing,
    // so the real load further down still has its work to do.
    emit manager->parametersReadyChanged(false);
    QTRY_COMPARE(pv.fake.messageCount(MAVLINK_MSG_ID_SYSTEM_TIME), 2);
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    QVERIFY(order.isEmpty());
    QVERIFY(!vehicle->paramsSetUp());
    for (const mavlink_message_t& message : pv.fake.receivedMessages()) {
        if (message.msgid == MAVLINK_MSG_ID_SYSTEM_TIME) {
            mavlink_system_time_t time;
            mavlink_msg_system_time_decode(&message, &time);
            QCOMPARE(time.time_boot_ms, 0u);
            // The time comes from a millisecond clock and travels in microseconds, so it must be a
            // multiple of 1000. A clock reading of 1700000000123 ms is sent as 1700000000123000,
            // and dividing by 1000 gives a number that can be compared with the two readings taken
            // around the sending.
            QCOMPARE(time.time_unix_usec % 1000, 0ull);
            QVERIFY(time.time_unix_usec / 1000 >= static_cast<quint64>(before));
            QVERIFY(time.time_unix_usec / 1000 <= static_cast<quint64>(after));
        }
    }

    // The real load, which the vehicle still follows.
    QTest::ignoreMessage(QtWarningMsg, "_parametersReady no valid agp ctrl params found");
    // The message announced just above must really appear during this load, as Qt Test fails a
    // test whose expected message never came. It belongs here because this vehicle has no
    // EKF2_AGP_CTRL parameter.
    QVERIFY(_load(vehicle));
    QTRY_COMPARE(order.count(), 5);
    QCOMPARE(order, (QStringList{ "rcInputModeChanged", "ekfHeightModeChanged", "vehicleTypeChanged",
                                  "paramReady", "paramsSetUpChanged" }));
    // Two messages from the failed load and two from this one. Counts at the fake add up over the
    // whole test, so the later check for 4 means that nothing more was sent.
    QTRY_COMPARE(pv.fake.messageCount(MAVLINK_MSG_ID_SYSTEM_TIME), 4);
    QVERIFY(vehicle->paramsSetUp());
    QVERIFY(vehicle->property("paramsSetUp").toBool());

    // Heights in the vertical unit; the ones the vehicle lacks are reported missing.
    QCOMPARE(manager->getParameter(1, QStringLiteral("RTL_DESCEND_ALT"))->rawUnits(), QStringLiteral("vertical m"));
    // filter() matches parts of strings, so this finds the name inside whatever text the report
    // has, and the count of one also rules out a repeated report.
    QCOMPARE(f.host.missingParameters.filter(QStringLiteral("GF_MAX_VER_DIST")).count(), 1);
    QCOMPARE(f.host.missingParameters.filter(QStringLiteral("RTL_RETURN_ALT")).count(), 1);
    QCOMPARE(f.host.missingParameters.filter(QStringLiteral("RTL_DESCEND_ALT")).count(), 0);

    // Once per vehicle: a later report reaches neither the reactions nor the vehicle link.
    emit manager->parametersReadyChanged(true);
    QTest::qWait(200);
    // The 200 ms wait above this lets queued reactions and messages come in before their absence
    // is checked.
    QCOMPARE(order.count(), 5);
    QCOMPARE(pv.fake.messageCount(MAVLINK_MSG_ID_SYSTEM_TIME), 4);
}

void VehicleParametersTest::hoverSpeedFromMultiRotorParameters_data()
{
    QTest::addColumn<int>("vehicleType");
    QTest::addColumn<bool>("takesVehicleSpeeds");

    QTest::newRow("multi-rotor") << int(MAV_TYPE_QUADROTOR) << true;
    QTest::newRow("fixed wing") << int(MAV_TYPE_FIXED_WING) << false;
    QTest::newRow("rover") << int(MAV_TYPE_GROUND_ROVER) << false;
}

void VehicleParametersTest::hoverSpeedFromMultiRotorParameters()
{
    QFETCH(int, vehicleType);
    QFETCH(bool, takesVehicleSpeeds);

    VehicleFixture f;
    Fact hoverSpeed(0, QStringLiteral("offlineEditingHoverSpeed"), FactMetaData::Double);
    // Starts at 5, which differs from both the cruise speed of 7 and the maximum of 14 used below,
    // so each result can be traced to one source. For a fixed wing or a rover the 5 and the
    // original maximum must survive the load.
    hoverSpeed.setRawValue(5.0);
    const QVariant originalMax = hoverSpeed.metaData()->rawMax();
    f.host.hoverSpeed = &hoverSpeed;

    ParamVehicle pv(1, static_cast<MAV_TYPE>(vehicleType));
    pv.server.addParameter(1, QStringLiteral("MPC_XY_CRUISE"), MAV_PARAM_TYPE_REAL32, 7.0);
    pv.server.addParameter(1, QStringLiteral("MPC_XY_VEL_MAX"), MAV_PARAM_TYPE_REAL32, 14.0);
    Vehicle* vehicle = _connect(f, pv, QStringLiteral("A"));
    QVERIFY(vehicle);
    QSignalSpy ready(vehicle, &Vehicle::paramReady);
    QVERIFY(_load(vehicle));
    // The hover speed is taken over while the vehicle reacts to its loaded parameters, so the test
    // waits for paramReady and not merely for the end of the download.
    QTRY_COMPARE(ready.count(), 1);

    if (takesVehicleSpeeds) {
        QCOMPARE(hoverSpeed.rawValue().toDouble(), 7.0);
        QCOMPARE(hoverSpeed.metaData()->rawMax().toDouble(), 14.0);
    } else {
        QCOMPARE(hoverSpeed.rawValue().toDouble(), 5.0);
        QCOMPARE(hoverSpeed.metaData()->rawMax(), originalMax);
    }
    // The fact is a local declared after the fixture and is therefore destroyed before it. The
    // host must let go of the pointer first.
    f.host.hoverSpeed = nullptr;
}

// Both the vehicle type and the airframe number decide. The third row keeps the airframe of the
// first and changes only the type, so it fails if the airframe alone is looked at.
void VehicleParametersTest::returnHeightBoundsOfTheDudaro_data()
{
    QTest::addColumn<int>("vehicleType");
    QTest::addColumn<int>("airframe");
    QTest::addColumn<bool>("bounded");

    QTest::newRow("Dudaro") << int(MAV_TYPE_VTOL_QUADROTOR) << 1004010 << true;
    QTest::newRow("other fixed wing") << int(MAV_TYPE_FIXED_WING) << 2100 << false;
    // Multi-rotors take their speeds instead, whatever the airframe.
    QTest::newRow("multi-rotor with a Dudaro airframe") << int(MAV_TYPE_QUADROTOR) << 1004010 << false;
}

void VehicleParametersTest::returnHeightBoundsOfTheDudaro()
{
    QFETCH(int, vehicleType);
    QFETCH(int, airframe);
    QFETCH(bool, bounded);

    VehicleFixture f;
    ParamVehicle pv(1, static_cast<MAV_TYPE>(vehicleType));
    pv.server.addParameter(1, QStringLiteral("SYS_AUTOSTART"), MAV_PARAM_TYPE_INT32, airframe);
    pv.server.addParameter(1, QStringLiteral("RTL_DESCEND_ALT"), MAV_PARAM_TYPE_REAL32, 30.0);
    pv.server.addParameter(1, QStringLiteral("RTL_RETURN_ALT"), MAV_PARAM_TYPE_REAL32, 120.0);
    Vehicle* vehicle = _connect(f, pv, QStringLiteral("A"));
    QVERIFY(vehicle);
    QSignalSpy ready(vehicle, &Vehicle::paramReady);
    QVERIFY(_load(vehicle));
    QTRY_COMPARE(ready.count(), 1);

    FactMetaData* descend = vehicle->fetchParameter(QStringLiteral("RTL_DESCEND_ALT"))->metaData();
    FactMetaData* returnAltitude = vehicle->fetchParameter(QStringLiteral("RTL_RETURN_ALT"))->metaData();
    if (bounded) {
        // Every height from 10 to 50 m stays possible for the descent.
        QCOMPARE(descend->rawMin().toDouble(), 10.0);
        QCOMPARE(descend->rawMax().toDouble(), 50.0);
        // The lowest return altitude equals the highest descend altitude, 50 m, so no choice
        // within the bounds can put the return below the descent.
        QCOMPARE(returnAltitude->rawMin().toDouble(), 50.0);
        QCOMPARE(returnAltitude->rawMax().toDouble(), 500.0);
        QVERIFY(descend->rawMin().toDouble() <= 30.0 && 30.0 <= descend->rawMax().toDouble());
    } else {
        // Freshly made float metadata supplies the expected values, so an airframe without bounds
        // must have exactly the limits of a plain float parameter and the test need not spell
        // those numbers out.
        const FactMetaData plain(FactMetaData::Float);
        QCOMPARE(descend->rawMin(), plain.rawMin());
        QCOMPARE(descend->rawMax(), plain.rawMax());
        QCOMPARE(returnAltitude->rawMin(), plain.rawMin());
        QCOMPARE(returnAltitude->rawMax(), plain.rawMax());
    }
}

void VehicleParametersTest::timeOutsFollowTheLinkBandwidth()
{
    VehicleFixture f;
    ParamVehicle pv(1);
    pv.server.addGeneratedParameters(1, 5);
    Vehicle* vehicle = _connect(f, pv, QStringLiteral("A"));
    QVERIFY(vehicle);
    ParameterManager* manager = vehicle->parameterManager();
    QVERIFY(!vehicle->lowBandwidth());
    // The manager's times are asked for again after each switch instead of being remembered, and
    // the way back to normal bandwidth is tested too. On a slow link the wait for one parameter
    // grows from 3 to 5 seconds and that for the first answer from 5 to 12.
    QCOMPARE(manager->waitingParamTimeoutMsecs(), 3000);
    QCOMPARE(manager->initialRequestTimeoutMsecs(), 5000);

    vehicle->priorityLink()->linkConfiguration()->setLowBandwidth(true);
    QTRY_VERIFY(vehicle->lowBandwidth());
    QCOMPARE(manager->waitingParamTimeoutMsecs(), 5000);
    QCOMPARE(manager->initialRequestTimeoutMsecs(), 12000);

    vehicle->priorityLink()->linkConfiguration()->setLowBandwidth(false);
    QTRY_VERIFY(!vehicle->lowBandwidth());
    QCOMPARE(manager->waitingParamTimeoutMsecs(), 3000);
    QCOMPARE(manager->initialRequestTimeoutMsecs(), 5000);
}

namespace {

// The process's resident memory, from /proc.
qint64 residentBytes()
{
    // The second field of statm is the resident size in pages, so it is multiplied by the page
    // size: 2500 pages of 4096 bytes make 10240000 bytes. The result is -1 when the file cannot be
    // opened or has too few fields.
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.count() > 1 ? fields.at(1).toLongLong() * sysconf(_SC_PAGESIZE) : -1;
}

mavlink_message_t floodValue(uint8_t sysId, uint8_t compId, uint16_t count, uint16_t index)
{
    // Sixteen zeroed bytes, the full width of the message's name field, which the packing copies
    // whole. The longest name used, FLOOD_65534, has 11 characters and so leaves room for its
    // terminator.
    char id[16] = {};
    qsnprintf(id, sizeof(id), "FLOOD_%u", index);
    mavlink_message_t m;
    mavlink_msg_param_value_pack_chan(sysId, compId, MAVLINK_COMM_0, &m, id, 1.0f, MAV_PARAM_TYPE_REAL32, count, index);
    return m;
}

} // namespace

void VehicleParametersTest::parameterFloodLeavesTheStationResponsive_data()
{
    QTest::addColumn<bool>("announced");
    QTest::addColumn<int>("count");
    // Components the vehicle never announced, each claiming the most parameters
    // a PARAM_VALUE can count.
    QTest::newRow("unannounced components, 65535 each") << false << 65535;
    // Components announced by heartbeats, each claiming as many as a component may.
    QTest::newRow("announced components, the most each") << true << int(ParameterManager::kMaxParameterCount);
}

// A vehicle's heartbeat, then values from 61 components each announcing a huge set,
// then values of random indices: the station keeps answering pings at once, the
// vehicle stays, and the manager books no more than it may.
void VehicleParametersTest::parameterFloodLeavesTheStationResponsive()
{
    QFETCH(bool, announced);
    QFETCH(int, count);
    constexpr int kComponents = 61;
    VehicleFixture f;
    // A bare fake without a parameter server: requests for the missing values are counted but
    // never answered, so the sets stay incomplete for the whole test.
    FakeVehicle fake(1, 1);
    fake.setVehicleType(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4);
    QVERIFY(f.connectVehicle(fake, QStringLiteral("A")));
    fake.startHeartbeats(200);
    Vehicle* vehicle = f.waitForVehicle(1);
    QVERIFY(vehicle);
    ParameterManager* manager = vehicle->parameterManager();
    manager->setTimeScaleForTesting(10);
    QList<qint64> pingReplies;
    QElapsedTimer clock;
    clock.start();
    fake.setMessageHandler(MAVLINK_MSG_ID_PING, [&](int, const mavlink_message_t&) { pingReplies.append(clock.elapsed()); });
    int reRequests = 0;
    fake.setMessageHandler(MAVLINK_MSG_ID_PARAM_REQUEST_READ, [&](int, const mavlink_message_t& m) {
        // An index of -1 means the parameter is asked for by name. Only requests by index count
        // here, since those are the ones that chase the missing members of an announced set.
        reRequests += mavlink_msg_param_request_read_get_param_index(&m) >= 0 ? 1 : 0;
    });
    QTest::qWait(100);
    // The baseline is taken once the vehicle is up and has had 100 ms to settle, so that its
    // creation is not charged to the flood.
    const qint64 before = residentBytes();

    for (int comp = 1; comp <= kComponents; comp++) {
        // The autopilot (1) announces itself with the vehicle's own heartbeats.
        if (announced && comp != 1) {
            // The extra components call themselves onboard controllers without an autopilot, so
            // that they are known to the vehicle without posing as further autopilots.
            mavlink_message_t hb;
            mavlink_msg_heartbeat_pack_chan(1, static_cast<uint8_t>(comp), MAVLINK_COMM_0, &hb, MAV_TYPE_ONBOARD_CONTROLLER,
                                            MAV_AUTOPILOT_INVALID, 0, 0, MAV_STATE_ACTIVE);
            fake.finalize(hb);
            fake.sendMessage(hb);
        }
        // A single value of index 0 is enough to claim the whole set, because each PARAM_VALUE
        // carries the total count. The station has to decide from this one message how much to
        // keep track of.
        mavlink_message_t m = floodValue(1, static_cast<uint8_t>(comp), static_cast<uint16_t>(count), 0);
        fake.finalize(m);
        fake.sendMessage(m);
    }
    // The waiting time-out passes: what is awaited is asked for again (when anything is).
    WAIT_UNTIL(reRequests > 0, announced ? 20000 : 3000);
    // For unannounced components the wait above runs its full 3 seconds and must end without a
    // request. For announced ones it ends with the first request and allows up to 20 seconds.
    QCOMPARE(reRequests > 0, announced);
    // The fixed seed gives the same components and indices on every run, so a failure can be
    // repeated. bounded() excludes its argument, so the components run from 1 to 61 and the
    // indices from 0 to count - 1.
    QRandomGenerator random(25);
    for (int i = 0; i < 400; i++) {
        mavlink_message_t m = floodValue(1, static_cast<uint8_t>(1 + random.bounded(kComponents)), static_cast<uint16_t>(count),
                                         static_cast<uint16_t>(random.bounded(count)));
        fake.finalize(m);
        fake.sendMessage(m);
    }
    mavlink_message_t ping;
    mavlink_msg_ping_pack_chan(1, 1, MAVLINK_COMM_0, &ping, 1234, 7, 0, 0);
    fake.finalize(ping);
    // The ping follows directly on the 400 values, so the time to its answer includes working
    // through them. Sent at 5200 ms and answered at 5240 ms it would count as 40 ms, against a
    // limit of 1000.
    const qint64 sent = clock.elapsed();
    fake.sendMessage(ping);
    WAIT_UNTIL(!pingReplies.isEmpty(), 10000);
    QVERIFY(!pingReplies.isEmpty());
    QVERIFY2(pingReplies.first() - sent < 1000, qPrintable(QStringLiteral("ping answered after %1 ms").arg(pingReplies.first() - sent)));

    QCOMPARE(f.manager.getVehicleById(1), vehicle);
    QVERIFY(vehicle->parameterManager() == manager);
    if (announced) {
        // All 61 components count here, including those whose sets will never be complete.
        QCOMPARE(manager->componentIds().count(), kComponents);
    } else {
        // Only the vehicle's own autopilot is booked, and it announced more than any has.
        QVERIFY(manager->componentIds().isEmpty());
    }
    const qint64 grown = residentBytes() - before;
    // The sets claimed in the first row come to 61 times 65535, about 4 million parameters. Spread
    // over them, 48 MB would be less than 13 bytes each, so a manager that kept a record for every
    // claimed parameter would go over the limit.
    QVERIFY2(grown < 48 * 1024 * 1024, qPrintable(QStringLiteral("resident memory grew by %1 MB").arg(grown / (1024 * 1024))));
    fake.stopHeartbeats();
}

void VehicleParametersTest::extendedParametersThroughTheVehicle()
{
    constexpr uint8_t kCamera = MAV_COMP_ID_CAMERA;
    VehicleFixture f;
    ParamVehicle pv(1);
    FakeParameterExtServer extServer(&pv.fake);
    // Extended parameters travel as raw bytes beside a type code. These four are the little-endian
    // float that the test expects to read back as 1.0.
    extServer.setValue(kCamera, QStringLiteral("CAM_EV"), MAV_PARAM_EXT_TYPE_REAL32, QByteArray::fromHex("0000803f"));
    extServer.setValue(kCamera, QStringLiteral("CAM_EXTRA"), MAV_PARAM_EXT_TYPE_INT32, QByteArray::fromHex("07000000"));
    Vehicle* vehicle = _connect(f, pv, QStringLiteral("A"));
    QVERIFY(vehicle);
    ParameterExtManager* manager = vehicle->parameterExtManager();
    QVERIFY(vehicle->parameterVehicle());
    QCOMPARE(vehicle->parameterVehicle()->id(), 1);

    ExtContainer container(vehicle->parameterVehicle(), manager, kCamera);
    FactMetaData evMetaData(FactMetaData::Float, QStringLiteral("CAM_EV"));
    // Created before the request goes out, so that the arriving value finds its parameter.
    // CAM_EXTRA is deliberately not created: the manager has to offer it later just because the
    // vehicle sent it.
    ParameterExt* ev = manager->createParamExt(&container, kCamera, &evMetaData);
    QVERIFY(ev);

    // PARAM_EXT_VALUE reaches the manager through the vehicle's dispatch.
    manager->requestAllParametersExt(kCamera);
    QTRY_VERIFY(ev->done());
    QCOMPARE(ev->value().toFloat(), 1.0f);
    QTRY_VERIFY(manager->getParamExt(kCamera, QStringLiteral("CAM_EXTRA")));
    QTRY_VERIFY(container.done.contains(kCamera));

    // And so does the PARAM_EXT_ACK that answers a write.
    QSignalSpy errors(ev, &ParameterExt::paramExtError);
    QVERIFY(ev->setValue(1.5f));
    // Checked before the event loop runs again, while the write must still be open; only the
    // fake's acknowledgement may end it.
    QVERIFY(ev->paramSetInProgress());
    QTRY_VERIFY(!ev->paramSetInProgress());
    QCOMPARE(extServer.setCount(QStringLiteral("CAM_EV")), 1);
    QCOMPARE(extServer.receivedSets().last().targetComponent, int(kCamera));
    QCOMPARE(ev->value().toFloat(), 1.5f);
    QCOMPARE(errors.count(), 0);

    // The container is a local that is destroyed before the vehicle and its manager, so it has to
    // be prepared for its deletion while both still exist.
    container.prepareDelete();
}

void VehicleParametersTest::parameterMappedToRcChannels()
{
    VehicleFixture f;
    ParamVehicle pv(1);
    Vehicle* vehicle = _connect(f, pv, QStringLiteral("A"));
    QVERIFY(vehicle);

    // Builds the list from everything the fake has received so far, so positions stay fixed
    // through the test: 0 and 1 are the two mappings, 2 to 4 the clearing messages.
    auto mappings = [&pv]() {
        QList<mavlink_param_map_rc_t> list;
        for (const mavlink_message_t& message : pv.fake.receivedMessages()) {
            if (message.msgid == MAVLINK_MSG_ID_PARAM_MAP_RC) {
                mavlink_param_map_rc_t map;
                mavlink_msg_param_map_rc_decode(&message, &map);
                list.append(map);
            }
        }
        return list;
    };

    // The centre travels as the value at RC centre, the scale as the scale.
    vehicle->sendParamMapRC(QStringLiteral("MC_ROLL_P"), 0.5, 6.5, 1, 3, 9);
    QTRY_COMPARE(mappings().count(), 1);
    mavlink_param_map_rc_t map = mappings().at(0);
    // The field is compared with its full length of 16: nine characters of the name and seven zero
    // bytes. Reading it as a C string would run past its end for a name that fills it, as the next
    // mapping does.
    QCOMPARE(QByteArray(map.param_id, 16), QByteArray("MC_ROLL_P\0\0\0\0\0\0\0", 16));
    // -1 tells the autopilot to find the parameter by its name; the -2 further down removes
    // whatever is mapped to the channel.
    QCOMPARE(map.param_index, int16_t(-1));
    QCOMPARE(map.parameter_rc_channel_index, uint8_t(1));
    QCOMPARE(map.param_value0, 6.5f);
    QCOMPARE(map.scale, 0.5f);
    QCOMPARE(map.param_value_min, 3.0f);
    QCOMPARE(map.param_value_max, 9.0f);
    QCOMPARE(map.target_system, uint8_t(1));
    QCOMPARE(map.target_component, uint8_t(MAV_COMP_ID_AUTOPILOT1));

    // A name of sixteen characters or more fills the field without a terminator.
    vehicle->sendParamMapRC(QStringLiteral("ABCDEFGHIJKLMNOPQRS"), 1, 0, 2, -1, 1);
    QTRY_COMPARE(mappings().count(), 2);
    // Of the 19 characters the first 16 are sent, so the name ends with P.
    QCOMPARE(QByteArray(mappings().at(1).param_id, 16), QByteArray("ABCDEFGHIJKLMNOP"));

    // Clearing removes the mapping of each of the three tuning channels.
    vehicle->clearAllParamMapRC();
    QTRY_COMPARE(mappings().count(), 5);
    for (int channel = 0; channel < 3; channel++) {
        const mavlink_param_map_rc_t clear = mappings().at(2 + channel);
        QCOMPARE(clear.parameter_rc_channel_index, uint8_t(channel));
        QCOMPARE(clear.param_index, int16_t(-2));
        QCOMPARE(QByteArray(clear.param_id, 16), QByteArray(16, '\0'));
        QCOMPARE(clear.target_component, uint8_t(MAV_COMP_ID_AUTOPILOT1));
    }
}

void VehicleParametersTest::gpsControlReadAgainWhenCommunicationReturns()
{
    VehicleFixture f(500);
    ParamVehicle pv(1);
    pv.server.addParameter(1, QStringLiteral("EKF2_GPS_CTRL"), MAV_PARAM_TYPE_INT32, 7);
    pv.server.addGeneratedParameters(1, 10);
    Vehicle* vehicle = _connect(f, pv, QStringLiteral("A"));
    QVERIFY(vehicle);
    QVERIFY(_load(vehicle));
    // The link must count as active before the heartbeats stop, so that a real change from
    // connected to lost, and back, is observed.
    QTRY_VERIFY(vehicle->priorityLink()->link_active(1));
    QCOMPARE(pv.server.readByNameCount(QStringLiteral("EKF2_GPS_CTRL")), 0);

    pv.fake.stopHeartbeats();
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->connectionLost(), 3000);
    // Still zero at this point: the loss alone asks for nothing, and the read belongs to the
    // return.
    QCOMPARE(pv.server.readByNameCount(QStringLiteral("EKF2_GPS_CTRL")), 0);

    // The vehicle may have changed its GPS use meanwhile; the value is read again.
    const int index = pv.server.indexOf(1, QStringLiteral("EKF2_GPS_CTRL"));
    // Writes the new value straight into the server's store. No message tells the station, so only
    // a read of its own can turn the 7 it knows into 0.
    FakeParameterServer::encode(MAV_PARAM_TYPE_INT32, 0, pv.server.component(1).params[index].bytes);
    pv.fake.startHeartbeats(100);
    QTRY_VERIFY_WITH_TIMEOUT(!vehicle->connectionLost(), 3000);
    QTRY_COMPARE(pv.server.readByNameCount(QStringLiteral("EKF2_GPS_CTRL")), 1);
    QTRY_COMPARE(vehicle->fetchParameter(QStringLiteral("EKF2_GPS_CTRL"))->rawValue().toInt(), 0);
}

// What the vehicle navigates by is told again when the parameters it is read from
// change, so the views that show it follow.
void VehicleParametersTest::guidanceConfigFollowsItsParameters()
{
    VehicleFixture f;
    ParamVehicle pv(1);
    pv.server.addParameter(1, QStringLiteral("EKF2_GPS_CTRL"), MAV_PARAM_TYPE_INT32, 7);
    pv.server.addParameter(1, QStringLiteral("EKF2_AGP_CTRL"), MAV_PARAM_TYPE_INT32, 0);
    pv.server.addGeneratedParameters(1, 10);
    Vehicle* vehicle = _connect(f, pv, QStringLiteral("A"));
    QVERIFY(vehicle);
    QSignalSpy changed(vehicle, &Vehicle::guidanceConfigChanged);
    QVERIFY(_load(vehicle));
    // At least one signal, not exactly one, as the load may report the change for more than one
    // parameter. GPS control is 7 and the other source 0 here, which gives GPS_ONLY.
    QVERIFY(changed.count() >= 1);
    QCOMPARE(int(vehicle->guidanceConfig()), int(Vehicle::GPS_ONLY));

    changed.clear();
    // The fact is changed locally and the signal is expected at once, with no event loop in
    // between. With both parameters at 0 only the inertial navigation is left.
    vehicle->fetchParameter(QStringLiteral("EKF2_GPS_CTRL"))->setRawValue(0);
    QVERIFY(changed.count() >= 1);
    QCOMPARE(int(vehicle->guidanceConfig()), int(Vehicle::INS_ONLY));
}

// Each row sets the heartbeat against the motor outputs or leaves one of them silent, so the
// result shows which of the two was believed. In the first row the heartbeat says disarmed and the
// enabled motors say armed; armed must win there, while the PX4 row with the same inputs stays
// disarmed.
void VehicleParametersTest::armedStateOfAVehicleWithoutArming_data()
{
    QTest::addColumn<int>("autopilot");
    QTest::addColumn<int>("armingRequire");
    QTest::addColumn<bool>("motorsPresent");
    QTest::addColumn<bool>("motorsEnabled");
    QTest::addColumn<bool>("heartbeatArmed");
    QTest::addColumn<bool>("armed");

    // An ArduPilot vehicle that needs no arming is armed while its motor outputs are.
    QTest::newRow("ardupilot, no arming, motors on") << int(MAV_AUTOPILOT_ARDUPILOTMEGA) << 0 << true << true << false << true;
    QTest::newRow("ardupilot, no arming, motors off") << int(MAV_AUTOPILOT_ARDUPILOTMEGA) << 0 << true << false << true << false;
    // Otherwise the heartbeat tells.
    QTest::newRow("ardupilot, no arming, motors not reported") << int(MAV_AUTOPILOT_ARDUPILOTMEGA) << 0 << false << false << true << true;
    QTest::newRow("ardupilot, arming needed") << int(MAV_AUTOPILOT_ARDUPILOTMEGA) << 1 << true << true << false << false;
    QTest::newRow("ardupilot, arming needed, armed") << int(MAV_AUTOPILOT_ARDUPILOTMEGA) << 1 << true << false << true << true;
    QTest::newRow("px4") << int(MAV_AUTOPILOT_PX4) << 0 << true << true << false << false;
}

void VehicleParametersTest::armedStateOfAVehicleWithoutArming()
{
    QFETCH(int, autopilot);
    QFETCH(int, armingRequire);
    QFETCH(bool, motorsPresent);
    QFETCH(bool, motorsEnabled);
    QFETCH(bool, heartbeatArmed);
    QFETCH(bool, armed);

    VehicleFixture f;
    ParamVehicle pv(1);
    // Replaces the PX4 autopilot that ParamVehicle set, which must happen before the first
    // heartbeat goes out.
    pv.fake.setVehicleType(MAV_TYPE_QUADROTOR, static_cast<MAV_AUTOPILOT>(autopilot));
    pv.server.addParameter(1, QStringLiteral("ARMING_REQUIRE"), MAV_PARAM_TYPE_INT8, armingRequire);
    pv.server.addGeneratedParameters(1, 10);
    pv.fake.setHeartbeatMode(heartbeatArmed ? MAV_MODE_FLAG_SAFETY_ARMED : 0, 0);
    Vehicle* vehicle = _connect(f, pv, QStringLiteral("A"));
    QVERIFY(vehicle);
    QVERIFY(_load(vehicle));

    const uint32_t motors = MAV_SYS_STATUS_SENSOR_MOTOR_OUTPUTS;
    mavlink_message_t status;
    // Some other sensor is reported too, so that the report is seen to arrive.
    const uint32_t present = MAV_SYS_STATUS_SENSOR_3D_GYRO | (motorsPresent ? motors : 0);
    // The motor bit is sent as present and as enabled independently of each other, because a motor
    // output that is not reported at all must be told apart from one that is reported as off.
    // Health simply repeats the present bits.
    mavlink_msg_sys_status_pack_chan(1, 1, MAVLINK_COMM_0, &status, present, motorsEnabled ? motors : 0, present, 0, 12000,
                                     -1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    QSignalSpy armedChanges(vehicle, &Vehicle::armedChanged);
    QSignalSpy heartbeats(vehicle, &Vehicle::flightModeUpdated);
    // The status and the heartbeats alternate for a while; the armed state stays put.
    for (int i = 0; i < 3; i++) {
        pv.fake.sendMessage(status);
        // Each round waits for a heartbeat that arrives after the status was sent, so both sources
        // get their say three times over.
        const int seen = heartbeats.count();
        QTRY_VERIFY(heartbeats.count() > seen);
    }
    QVERIFY(vehicle->sensors()->testPresent(MAV_SYS_STATUS_SENSOR_3D_GYRO));
    QCOMPARE(vehicle->armed(), armed);
    // One change is fine, when the first status corrects what the heartbeat said. If the two
    // sources overruled each other in turn, the three rounds would give more than one.
    QVERIFY2(armedChanges.count() <= 1, qPrintable(QString::number(armedChanges.count())));
}

void VehicleParametersTest::writeLostInABlackOutIsReported_data()
{
    // A disarmed vehicle that stays silent is dropped (after the comm-lost time and the
    // vehicle's disconnect delay) before its write has used up its resends; an armed
    // one is kept, and the write runs out of resends.
    QTest::addColumn<bool>("armed");
    QTest::addColumn<QString>("reason");
    QTest::newRow("vehicle dropped") << false << QStringLiteral(" (the vehicle was lost before it confirmed the value)");
    QTest::newRow("resends run out") << true << QString();
}

// A write sent into a link black-out never reaches the vehicle. Whether the station
// gives up on it or on the vehicle first, the operator is told which parameter was
// not written, once; the vehicle keeps its old value.
void VehicleParametersTest::writeLostInABlackOutIsReported()
{
    QFETCH(bool, armed);
    QFETCH(QString, reason);

    VehicleFixture f(1000);
    ParamVehicle pv(1);
    pv.fake.setArmed(armed);
    pv.server.addGeneratedParameters(1, 20);
    // All traffic of this test runs through the proxy: the fake is joined to its vehicle side and
    // the station's link to the other. That is why _connect(), which links the two directly, is
    // not used here.
    LossyUdpProxy proxy;
    QVERIFY(proxy.bound());
    QVERIFY(pv.fake.addUdpTransport(proxy.vehiclePort()) >= 0);
    LinkInterface* link = f.addUdpLink(QStringLiteral("A"), proxy.stationSidePort());
    QVERIFY(link);
    pv.fake.startHeartbeats(100);
    Vehicle* vehicle = f.waitForVehicle(1, 10000);
    QVERIFY(vehicle);
    QVERIFY(_load(vehicle));
    // Turns null if the vehicle is deleted. The manager pointer taken below dies with the vehicle,
    // so it may be used after the wait only in the row where the vehicle is kept.
    QPointer<Vehicle> guard(vehicle);

    const QString name = QStringLiteral("PARAM_0006");
    const double oldValue = pv.server.value(1, name).toDouble();
    ParameterManager* manager = vehicle->parameterManager();
    // The black-out begins before the write, so not even its first sending gets through, and the
    // server must count no write at all.
    proxy.setBlackout(true);
    vehicle->setParameter(name, oldValue + 1, false);
    QVERIFY(manager->pendingWrites());

    const QString failed = QStringLiteral("Parameter write failed: veh:1 comp:1 param:%1%2").arg(name, reason);
    // contains() on a string list compares whole entries. In the row with an empty reason a
    // message that carried the suffix about the lost vehicle would therefore not match.
    QTRY_VERIFY_WITH_TIMEOUT(f.host.appMessages.contains(failed), 60000);
    if (armed) {
        // Kept through the black-out: its fact shows what the vehicle last reported.
        QVERIFY(guard);
        QVERIFY(!manager->pendingWrites());
        QCOMPARE(vehicle->fetchParameter(name)->rawValue().toDouble(), oldValue);
    } else {
        QTRY_VERIFY(!f.manager.getVehicleById(1));
    }
    QCOMPARE(f.host.appMessages.filter(QStringLiteral("Parameter write failed")).count(), 1);
    QCOMPARE(pv.server.value(1, name).toDouble(), oldValue);
    QCOMPARE(pv.server.setCount(name), 0);
    // Nothing of it follows once the link is back.
    proxy.setBlackout(false);
    // Time for a late resend to reach the server through the restored link. Both counts must stay
    // as they were.
    QTest::qWait(500);
    QCOMPARE(pv.server.setCount(name), 0);
    QCOMPARE(f.host.appMessages.filter(QStringLiteral("Parameter write failed")).count(), 1);
}

// The rows agree with one rule for the default radius: twice the minimum, but at least 15. A
// minimum of 80 gives 160, while 5 gives 10 and so becomes 15. Without RTL_LOITER_RAD the return
// radius equals this default, and an explicit 0 is kept as it is. NaN as maximum stands for a
// vehicle that names none.
void VehicleParametersTest::flightLimitsFromParameters_data()
{
    QTest::addColumn<int>("vehicleType");
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<double>("minRadius");
    QTest::addColumn<double>("defaultRadius");
    QTest::addColumn<double>("loiterRadius");
    QTest::addColumn<double>("rtlRadius");
    QTest::addColumn<double>("descendHeight");
    QTest::addColumn<double>("maxRadius");

    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("fixed wing, NAV_LOITER_RAD 80")
        << int(MAV_TYPE_FIXED_WING) << QVariantMap{ { "NAV_LOITER_RAD", 80.0 } } << 80.0 << 160.0 << 80.0 << 160.0 << 30.0 << nan;
    QTest::newRow("fixed wing without radius")
        << int(MAV_TYPE_FIXED_WING) << QVariantMap{} << 100.0 << 200.0 << 200.0 << 200.0 << 30.0 << nan;
    QTest::newRow("fixed wing, NAV_LOITER_RAD 5: default at least 15")
        << int(MAV_TYPE_FIXED_WING) << QVariantMap{ { "NAV_LOITER_RAD", 5.0 } } << 5.0 << 15.0 << 5.0 << 15.0 << 30.0 << nan;
    QTest::newRow("VTOL, RTL_LOITER_RAD 0 kept below the minimum")
        << int(MAV_TYPE_VTOL_QUADROTOR) << QVariantMap{ { "RTL_LOITER_RAD", 0.0 } } << 100.0 << 200.0 << 200.0 << 0.0 << 30.0 << nan;
    QTest::newRow("multi-rotor without parameters")
        << int(MAV_TYPE_QUADROTOR) << QVariantMap{} << 3.0 << 15.0 << 15.0 << 15.0 << 30.0 << nan;
    QTest::newRow("multi-rotor, NAV_LOITER_RAD 2 raised to the minimum")
        << int(MAV_TYPE_QUADROTOR) << QVariantMap{ { "NAV_LOITER_RAD", 2.0 } } << 3.0 << 15.0 << 3.0 << 15.0 << 30.0 << nan;
    QTest::newRow("multi-rotor with RTL radius, descend height and orbit maximum")
        << int(MAV_TYPE_QUADROTOR)
        << QVariantMap{ { "RTL_LOITER_RAD", 25.0 }, { "RTL_DESCEND_ALT", 12.0 }, { "MC_ORBIT_RAD_MAX", 50.0 } }
        << 3.0 << 15.0 << 15.0 << 25.0 << 12.0 << 50.0;
    QTest::newRow("rover")
        << int(MAV_TYPE_GROUND_ROVER) << QVariantMap{} << 5.0 << 15.0 << 15.0 << 15.0 << 30.0 << nan;
}

static bool sameValue(double actual, double expected)
{
    // NaN never equals itself, so two NaNs are accepted explicitly. qFuzzyCompare() is relative
    // and useless around zero, hence the added 1 on both sides, which the row expecting a return
    // radius of 0 relies on.
    return (std::isnan(actual) && std::isnan(expected)) || qFuzzyCompare(actual + 1.0, expected + 1.0);
}

void VehicleParametersTest::flightLimitsFromParameters()
{
    QFETCH(int, vehicleType);
    QFETCH(QVariantMap, params);
    QFETCH(double, minRadius);
    QFETCH(double, defaultRadius);
    QFETCH(double, loiterRadius);
    QFETCH(double, rtlRadius);
    QFETCH(double, descendHeight);
    QFETCH(double, maxRadius);

    VehicleFixture f;
    ParamVehicle pv(1, static_cast<MAV_TYPE>(vehicleType));
    for (auto it = params.cbegin(); it != params.cend(); ++it) {
        pv.server.addParameter(1, it.key(), MAV_PARAM_TYPE_REAL32, it.value());
    }
    // Added in every row, so the vehicle has at least one parameter to load even where the row's
    // own map is empty.
    pv.server.addParameter(1, QStringLiteral("SYS_AUTOSTART"), MAV_PARAM_TYPE_INT32, 4001);
    Vehicle* vehicle = _connect(f, pv, QStringLiteral("A"));
    QVERIFY(vehicle);
    QVERIFY(_load(vehicle));

    if (!params.contains(QStringLiteral("RTL_LOITER_RAD"))) {
        // Must be announced before the first property is read, since reading the return radius is
        // what sets off the warning. In rows with the parameter no announcement is made, because
        // one that goes unmet fails the test.
        QTest::ignoreMessage(QtWarningMsg, "RTL_LOITER_RAD parameter not found, using NAV_LOITER_RAD");
    }
    // Read as QML reads them, through the properties.
    const double rtl = vehicle->property("loiterRadiusRTLMeters").toDouble();
    const double minimum = vehicle->property("minLoiterRadiusMeters").toDouble();
    const double defaultValue = vehicle->property("defaultLoiterRadiusMeters").toDouble();
    const double loiter = vehicle->property("loiterRadiusMeters").toDouble();
    const double descend = vehicle->property("descendHeightMeters").toDouble();
    const double maximum = vehicle->maxLoiterRadiusMeters();
    QVERIFY2(sameValue(rtl, rtlRadius), qPrintable(QString::number(rtl)));
    QVERIFY2(sameValue(minimum, minRadius), qPrintable(QString::number(minimum)));
    QVERIFY2(sameValue(defaultValue, defaultRadius), qPrintable(QString::number(defaultValue)));
    QVERIFY2(sameValue(loiter, loiterRadius), qPrintable(QString::number(loiter)));
    QVERIFY2(sameValue(descend, descendHeight), qPrintable(QString::number(descend)));
    QVERIFY2(sameValue(maximum, maxRadius), qPrintable(QString::number(maximum)));

    // Take-off altitude and speed limits are the firmware plugin's (here its defaults).
    QCOMPARE(vehicle->minimumTakeoffAltitude(), 10.0);
    QVERIFY(std::isnan(vehicle->maximumHorizontalSpeedMultirotor()));
    QCOMPARE(vehicle->maximumSpeedBoat(), 10.0);
    QCOMPARE(vehicle->minimumSpeedBoat(), 2.5);
    QVERIFY(std::isnan(vehicle->maximumEquivalentAirspeed()));
    QVERIFY(std::isnan(vehicle->minimumEquivalentAirspeed()));
}

// An unreadable file and no file at all give the same empty vehicle and the fixed-wing minimum of
// 100, but they differ in readiness: the named file that cannot be opened still ends in the ready
// state, while without a name the manager stays unready.
void VehicleParametersTest::offlineEditingParameters_data()
{
    QTest::addColumn<QString>("fileKind");     // "file", "none" (the plugin names none), "unreadable"
    QTest::addColumn<bool>("ready");
    QTest::addColumn<int>("defaultComponent");
    QTest::addColumn<double>("minLoiterRadius");

    QTest::newRow("parameter file of the plugin") << "file" << true << 1 << 80.0;
    QTest::newRow("no file named") << "none" << false << 0 << 100.0;
    QTest::newRow("file that cannot be opened") << "unreadable" << true << 0 << 100.0;
}

void VehicleParametersTest::offlineEditingParameters()
{
    QFETCH(QString, fileKind);
    QFETCH(bool, ready);
    QFETCH(int, defaultComponent);
    QFETCH(double, minLoiterRadius);

    VehicleFixture f;
    QTemporaryDir dir;
    // The path is only a name until the first kind of row writes the file. For the unreadable row
    // it is given to the plugin without being created, and that makes opening it fail.
    const QString path = dir.filePath(QStringLiteral("Offline.params"));
    if (fileKind == QLatin1String("file")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Text));
        QTextStream out(&file);
        // The rows hold tab-separated fields: a vehicle id, a component id, the name, the value
        // and the type. They are chosen to cover a second component, rows out of alphabetical
        // order and one with too few fields, which must be left out without stopping the rows
        // after it.
        out << "# Offline editing parameters\n# of a test vehicle\n#\n"
            << "0\t3\tCAM_MODE\t2\t6\n"
            << "1\t1\tNAV_LOITER_RAD\t80.000000000000000000\t9\n"
            << "1\t1\tBAT_N_CELLS\t4\t6\n"
            << "1\t1\tshort line\n"
            << "1\t1\tMPC_XY_VEL_MAX\t0.200000002980232239\t9\n";
    }
    if (fileKind != QLatin1String("none")) {
        _factory->plugin.offlineFile = path;
    }
    if (fileKind == QLatin1String("unreadable")) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Unable to open offline editing params file")));
    }

    Vehicle offline(MAV_AUTOPILOT_PX4, MAV_TYPE_FIXED_WING, &f.firmwarePluginManager);
    QVERIFY(offline.isOfflineEditingVehicle());
    ParameterManager* manager = offline.parameterManager();
    QVERIFY(manager);
    QCOMPARE(manager->parent(), &offline);
    // Asked directly after the constructor with no event loop in between, so the file must have
    // been read during construction.
    QCOMPARE(manager->parametersReady(), ready);
    QCOMPARE(offline.defaultComponentId(), defaultComponent);
    QCOMPARE(offline.minLoiterRadiusMeters(), minLoiterRadius);

    if (fileKind == QLatin1String("file")) {
        // The names come back sorted, not in the order of the file, and the short row has left no
        // entry.
        QCOMPARE(manager->parameterNames(1), (QStringList{ "BAT_N_CELLS", "MPC_XY_VEL_MAX", "NAV_LOITER_RAD" }));
        QCOMPARE(manager->parameterNames(3), QStringList{ "CAM_MODE" });
        Fact* speed = offline.fetchParameter(QStringLiteral("MPC_XY_VEL_MAX"));
        QVERIFY(speed);
        QCOMPARE(speed->type(), FactMetaData::Float);
        // The file holds the decimal expansion of a 32-bit float, so the comparison is made in
        // that precision; as a double the value would not equal 0.2.
        QCOMPARE(speed->rawValue().toFloat(), 0.2f);
        QCOMPARE(offline.fetchParameter(QStringLiteral("BAT_N_CELLS"))->rawValue().toInt(), 4);
        // Edited locally: nothing to send them to.
        offline.setParameter(QStringLiteral("BAT_N_CELLS"), 6, false);
        QCOMPARE(offline.fetchParameter(QStringLiteral("BAT_N_CELLS"))->rawValue().toInt(), 6);
        QVERIFY(!manager->pendingWrites());
    } else {
        QVERIFY(manager->componentIds().isEmpty());
        QVERIFY(!offline.fetchParameter(QStringLiteral("NAV_LOITER_RAD")));
    }

    // A live vehicle's default component is its own.
    QTest::ignoreMessage(QtWarningMsg, "Call to Vehicle::setOfflineEditingDefaultComponentId on vehicle which is not offline");
    ParamVehicle pv(4);
    pv.server.addGeneratedParameters(1, 5);
    Vehicle* live = _connect(f, pv, QStringLiteral("live"));
    QVERIFY(live);
    live->setOfflineEditingDefaultComponentId(7);
    // The call with 7 is refused with the warning announced above, and the live vehicle keeps the
    // component its heartbeats come from.
    QCOMPARE(live->defaultComponentId(), 1);
}

// Creates an application object without a GUI, which is enough for the timers, sockets and QML
// expressions used here. The include after it is needed because a class with Q_OBJECT is defined
// in a source file.
QTEST_GUILESS_MAIN(VehicleParametersTest)
#include "tst_VehicleParameters.moc"
