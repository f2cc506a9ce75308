/*
 * Exercises MultiVehicleManager from the outside, through its signals and queries, with a fresh
 * VehicleFixture and a fresh socket for every test function and data row. Some tests emit the
 * protocol's signals by hand, so a heartbeat is handled before the emit returns and the order of
 * events is fixed. Others let a FakeVehicle send real MAVLink frames over loopback and wait for
 * the result. Activation and deletion of vehicles are delayed steps run by the event loop, so
 * checks made straight after a call see the first step, and QTRY checks see the end state. Removal
 * is started by telling a vehicle that its link has gone.
 */
#include "VehicleTestSupport.h"
#include "CapturedLog.h"
#include "Utility/HttpRequestHelper.h"
#include "VehicleAddress.h"

// Vehicle creation from heartbeats, the active vehicle, the station heartbeat and the
// removal of vehicles, with real UDP links on the loopback interface.
class MultiVehicleManagerTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init and cleanup around every test function, and around every row of a
    // data-driven one, so no row sees vehicles or host messages left by another.
    void init();
    void cleanup();

    // Qt Test pairs a slot with its _data slot by name; renaming one without the other leaves the
    // test without its rows.
    void heartbeatFilter_data();
    void heartbeatFilter();
    void sameSystemIdAsStationWarnsAndCreates();
    void secondVehicleOnlyWhenMultiVehicleEnabled_data();
    void secondVehicleOnlyWhenMultiVehicleEnabled();
    void firstHeartbeatOverUdpCreatesActiveVehicle();
    void stationHeartbeatOnTheWire();
    void stationHeartbeatSwitch();
    void twoVehiclesOnOneLink();
    void activeVehicleSwitchInTwoSteps();
    void removingActiveVehicleActivatesFirstRemaining();
    void removingLastVehicleLeavesNoActiveVehicle();
    void removingAnotherVehicleKeepsTheActiveOne();
    void chosenVehicleGoneDuringTheSwitchKeepsTheActiveOne();
    void vehicleMadeAndRemovedWhileAnotherGoes();
    void removedVehicleLeavesNoWaitingRequests();
    void plainQueries();
    void fiftyVehiclesComeAndGo();
    void heartbeatsOfEverySystemMakeFewVehicles();
    void furtherSystemsAreAskedAndMadeWhenTheyAnswer();
    void linkCarriesBoundedVehicles();
    void endpointHost_data();
    void endpointHost();
    void activeVehicleAddressReachesHttpClients();

private:
    LinkInterface* _quietLink();
    static int _countStationHeartbeats(const FakeVehicle& vehicle);

    // Owned by the test and replaced for each run; it holds the manager, protocol, link manager
    // and host that the tests reach into. Vehicle and link pointers taken from it must not be kept
    // past cleanup.
    VehicleFixture* _f = nullptr;
    QUdpSocket*     _sink = nullptr;
};

void MultiVehicleManagerTest::init()
{
    _f = new VehicleFixture();
    _sink = new QUdpSocket();
    // Port 0 lets the system choose a free port, so parallel runs do not collide. The tests read
    // the real number with localPort() when they add a link.
    QVERIFY(_sink->bind(QHostAddress(QHostAddress::LocalHost), 0));
}

void MultiVehicleManagerTest::cleanup()
{
    // The fixture and its links go first, while the socket they send to is still open.
    delete _f;
    _f = nullptr;
    delete _sink;
    _sink = nullptr;
}

// A station link whose peer (a plain socket) never talks back.
LinkInterface* MultiVehicleManagerTest::_quietLink()
{
    return _f->addUdpLink(QStringLiteral("quiet"), _sink->localPort());
}

int MultiVehicleManagerTest::_countStationHeartbeats(const FakeVehicle& vehicle)
{
    int count = 0;
    for (const mavlink_message_t& m : vehicle.receivedMessages()) {
        // The component id singles out the station's own heartbeats among those received. The
        // count covers what the fake has gathered since its last clearReceived().
        if (m.msgid == MAVLINK_MSG_ID_HEARTBEAT && m.compid == MAVLinkProtocol::kGcsComponentId) {
            count++;
        }
    }
    return count;
}

void MultiVehicleManagerTest::heartbeatFilter_data()
{
    QTest::addColumn<int>("sysId");
    QTest::addColumn<int>("compId");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("autopilot");
    QTest::addColumn<bool>("created");

    // The rows show two accepted pairs of ids: component 1 of a non-zero system, or component 50
    // of system 81. Type and autopilot must pass as well, so each refused row breaks one condition
    // or more.
    QTest::newRow("autopilot component")    << 5 << 1 << int(MAV_TYPE_QUADROTOR) << int(MAV_AUTOPILOT_PX4) << true;
    QTest::newRow("other component")        << 5 << 2 << int(MAV_TYPE_QUADROTOR) << int(MAV_AUTOPILOT_PX4) << false;
    QTest::newRow("camera component")       << 5 << 100 << int(MAV_TYPE_QUADROTOR) << int(MAV_AUTOPILOT_PX4) << false;
    QTest::newRow("system id 0")            << 0 << 1 << int(MAV_TYPE_QUADROTOR) << int(MAV_AUTOPILOT_PX4) << false;
    // Component 50 passes here because the system is 81. The next row, 81 with component 51, shows
    // that the system id alone does not open the filter.
    QTest::newRow("optical flow pair")      << 81 << 50 << int(MAV_TYPE_QUADROTOR) << int(MAV_AUTOPILOT_PX4) << true;
    QTest::newRow("81 other component")     << 81 << 51 << int(MAV_TYPE_QUADROTOR) << int(MAV_AUTOPILOT_PX4) << false;
    // A station is refused by its type as well as by its invalid autopilot: the second GCS row has
    // a valid autopilot and still makes no vehicle.
    QTest::newRow("gcs type")               << 5 << 1 << int(MAV_TYPE_GCS) << int(MAV_AUTOPILOT_INVALID) << false;
    QTest::newRow("gcs type, px4")          << 5 << 1 << int(MAV_TYPE_GCS) << int(MAV_AUTOPILOT_PX4) << false;
    QTest::newRow("onboard controller")     << 5 << 1 << int(MAV_TYPE_ONBOARD_CONTROLLER) << int(MAV_AUTOPILOT_PX4) << false;
    QTest::newRow("gimbal")                 << 5 << 1 << int(MAV_TYPE_GIMBAL) << int(MAV_AUTOPILOT_PX4) << false;
    QTest::newRow("adsb")                   << 5 << 1 << int(MAV_TYPE_ADSB) << int(MAV_AUTOPILOT_PX4) << false;
    QTest::newRow("invalid autopilot")      << 5 << 1 << int(MAV_TYPE_QUADROTOR) << int(MAV_AUTOPILOT_INVALID) << false;
    QTest::newRow("autopilot 21")           << 5 << 1 << int(MAV_TYPE_QUADROTOR) << 21 << false;
    QTest::newRow("ardupilot fixed wing")   << 7 << 1 << int(MAV_TYPE_FIXED_WING) << int(MAV_AUTOPILOT_ARDUPILOTMEGA) << true;
    QTest::newRow("generic rover")          << 9 << 1 << int(MAV_TYPE_GROUND_ROVER) << int(MAV_AUTOPILOT_GENERIC) << true;
}

void MultiVehicleManagerTest::heartbeatFilter()
{
    QFETCH(int, sysId);
    QFETCH(int, compId);
    QFETCH(int, type);
    QFETCH(int, autopilot);
    QFETCH(bool, created);

    LinkInterface* link = _quietLink();
    QVERIFY(link);
    QSignalSpy added(&_f->manager, &MultiVehicleManager::vehicleAdded);
    QSignalSpy changed(&_f->manager, &MultiVehicleManager::vehiclesChanged);

    // The arguments are autopilot before type, the reverse of the columns above. Both are plain
    // ints, so swapping them would compile and quietly test something else.
    emit _f->protocol.vehicleHeartbeatInfo(link, sysId, compId, autopilot, type);

    // No waiting here: the manager handles the signal inside the emit, so a vehicle that is going
    // to be made exists by now. That also makes the zero counts of the refused rows meaningful.
    QCOMPARE(added.count(), created ? 1 : 0);
    QCOMPARE(changed.count(), created ? 1 : 0);
    QCOMPARE(_f->manager.vehicles()->count(), created ? 1 : 0);
    if (created) {
        Vehicle* vehicle = _f->manager.getVehicleById(sysId);
        QVERIFY(vehicle);
        QCOMPARE(added[0][0].value<Vehicle*>(), vehicle);
        QCOMPARE(vehicle->defaultComponentId(), compId);
        QCOMPARE(int(vehicle->vehicleType()), type);
        QCOMPARE(int(vehicle->firmwareType()), autopilot);
        QCOMPARE(vehicle->linkList(), QList<LinkInterface*>{ link });
        QVERIFY(vehicle->firmwarePlugin());
        // Creating a vehicle hands its autopilot to the host as the default firmware type. A
        // refused heartbeat leaves the host's value at -1, which the other branch checks.
        QCOMPARE(_f->host.defaultFirmwareType, autopilot);
        // A second heartbeat of the same system creates nothing.
        emit _f->protocol.vehicleHeartbeatInfo(link, sysId, compId, autopilot, type);
        QCOMPARE(added.count(), 1);
    } else {
        QCOMPARE(_f->host.defaultFirmwareType, -1);
        QVERIFY(!_f->manager.activeVehicle());
    }
}

void MultiVehicleManagerTest::sameSystemIdAsStationWarnsAndCreates()
{
    LinkInterface* link = _quietLink();
    QVERIFY(link);
    // Read from the protocol rather than written as a number, so the clash of ids stays real if
    // the station's id changes.
    const int stationId = _f->protocol.getSystemId();
    emit _f->protocol.vehicleHeartbeatInfo(link, stationId, 1, MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
    QVERIFY(_f->manager.getVehicleById(stationId));
    // The whole list is compared, so a second message or a different text fails too. The clash
    // warns the operator but does not stop the vehicle from being made.
    QCOMPARE(_f->host.appMessages,
             QStringList{ QStringLiteral("Warning: A vehicle is using the same system id as Skyloom: %1").arg(stationId) });
}

void MultiVehicleManagerTest::secondVehicleOnlyWhenMultiVehicleEnabled_data()
{
    QTest::addColumn<bool>("multiVehicle");
    QTest::newRow("several vehicles allowed") << true;
    QTest::newRow("one vehicle only") << false;
}

void MultiVehicleManagerTest::secondVehicleOnlyWhenMultiVehicleEnabled()
{
    QFETCH(bool, multiVehicle);
    // Set before the first heartbeat, as the manager consults the host while it handles
    // heartbeats. With the switch off, system 1 is made and system 2 is refused, giving a count of
    // 1.
    _f->host.multiVehicle = multiVehicle;
    LinkInterface* link = _quietLink();
    QVERIFY(link);
    emit _f->protocol.vehicleHeartbeatInfo(link, 1, 1, MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
    emit _f->protocol.vehicleHeartbeatInfo(link, 2, 1, MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
    QCOMPARE(_f->manager.vehicles()->count(), multiVehicle ? 2 : 1);
    QCOMPARE(_f->manager.getVehicleById(2) != nullptr, multiVehicle);
}

void MultiVehicleManagerTest::firstHeartbeatOverUdpCreatesActiveVehicle()
{
    FakeVehicle fake(5, 1);
    LinkInterface* link = _f->connectVehicle(fake, QStringLiteral("A"));
    QVERIFY(link);
    QSignalSpy activeChanged(&_f->manager, &MultiVehicleManager::activeVehicleChanged);
    QSignalSpy available(&_f->manager, &MultiVehicleManager::activeVehicleAvailableChanged);
    // What the manager holds as active when it announces the new vehicle (a busy machine
    // may run the activation step before the test looks).
    bool activeWhenAdded = true;
    // The flag starts as true, so the check further down also fails if this slot is not run at
    // all. Reading the state inside the signal catches it at the moment of the announcement,
    // whatever the event loop does before the test looks.
    connect(&_f->manager, &MultiVehicleManager::vehicleAdded, this, [&](Vehicle* added) {
        activeWhenAdded = _f->manager.activeVehicle() != nullptr || added->active();
    });
    // Heartbeats start after the spies and the slot are in place, so the creation cannot slip by
    // unseen.
    fake.startHeartbeats(100);

    Vehicle* vehicle = _f->waitForVehicle(5);
    QVERIFY(vehicle);
    QCOMPARE(vehicle->linkList(), QList<LinkInterface*>{ link });
    QCOMPARE(vehicle->priorityLink(), link);
    QCOMPARE(vehicle->priorityLinkName(), QStringLiteral("A"));
    QCOMPARE(vehicle->name(), QStringLiteral("Vehicle 5"));
    QCOMPARE(vehicle->firmwareTypeString(), QStringLiteral("PX4 Pro"));
    // linkInUse leaves out the vehicle passed as its second argument. This vehicle is the link's
    // sole user, so the answer is false.
    QVERIFY(!_f->manager.linkInUse(link, vehicle));
    QVERIFY(vehicle->multiRotor());

    // Active only after the second step.
    QVERIFY(!activeWhenAdded);
    // Activation needs the event loop, which QTRY_COMPARE keeps running while it waits.
    QTRY_COMPARE(_f->manager.activeVehicle(), vehicle);
    QVERIFY(vehicle->active());
    QVERIFY(_f->manager.activeVehicleAvailable());
    QCOMPARE(activeChanged.count(), 1);
    QCOMPARE(activeChanged[0][0].value<Vehicle*>(), vehicle);
    QCOMPARE(available.count(), 1);
    QCOMPARE(available[0][0].toBool(), true);

    // The link carries the vehicle: no loss is reported while it is heard.
    QTest::qWait(300);
    QVERIFY(!vehicle->connectionLost());
    // Nothing spoken means that neither a loss nor a regained connection was announced while
    // heartbeats kept coming.
    QVERIFY(_f->host.spoken.isEmpty());
}

void MultiVehicleManagerTest::stationHeartbeatOnTheWire()
{
    FakeVehicle fake(5, 1);
    LinkInterface* link = _f->connectVehicle(fake, QStringLiteral("A"));
    QVERIFY(link);
    fake.startHeartbeats(100);
    QVERIFY(_f->waitForVehicle(5));

    // Creation sent one heartbeat at once; the timer sends one every second.
    QTRY_VERIFY_WITH_TIMEOUT(_countStationHeartbeats(fake) >= 3, 4000);
    mavlink_message_t station{};
    // Each match overwrites the one before, so the latest station heartbeat is kept. The wait
    // above makes sure there is at least one.
    for (const mavlink_message_t& m : fake.receivedMessages()) {
        if (m.msgid == MAVLINK_MSG_ID_HEARTBEAT && m.compid == MAVLinkProtocol::kGcsComponentId) {
            station = m;
        }
    }
    QCOMPARE(int(station.sysid), _f->protocol.getSystemId());
    mavlink_heartbeat_t heartbeat;
    mavlink_msg_heartbeat_decode(&station, &heartbeat);
    QCOMPARE(int(heartbeat.type), int(MAV_TYPE_GCS));
    QCOMPARE(int(heartbeat.autopilot), int(MAV_AUTOPILOT_INVALID));
    QCOMPARE(int(heartbeat.base_mode), 192);
    QCOMPARE(int(heartbeat.custom_mode), 0);
    QCOMPARE(int(heartbeat.system_status), int(MAV_STATE_ACTIVE));
    QCOMPARE(int(heartbeat.mavlink_version), 3);
    // The fake parses the station's raw bytes, so this covers the framing of all it received, not
    // just the heartbeat decoded above.
    QCOMPARE(fake.parseErrors(), 0);
}

void MultiVehicleManagerTest::stationHeartbeatSwitch()
{
    QVERIFY(_f->manager.gcsHeartbeatEnabled());
    FakeVehicle fake(5, 1);
    LinkInterface* link = _f->connectVehicle(fake, QStringLiteral("A"));
    QVERIFY(link);

    QSignalSpy enabledChanged(&_f->manager, &MultiVehicleManager::gcsHeartBeatEnabledChanged);
    _f->manager.setGcsHeartbeatEnabled(false);
    // Setting the same value again must not emit, hence one signal for two calls.
    _f->manager.setGcsHeartbeatEnabled(false);
    QCOMPARE(enabledChanged.count(), 1);
    // The switch is written to the settings as it is set, which is what lets the second manager
    // below pick it up.
    QCOMPARE(QSettings().value(QStringLiteral("gcsHeartbeatEnabled")).toBool(), false);

    // No periodic heartbeat while disabled; a manager made now reads the stored switch.
    fake.clearReceived();
    // Longer than the one-second period, so a timer still running would have sent at least one
    // heartbeat in this time.
    QTest::qWait(1500);
    QCOMPARE(_countStationHeartbeats(fake), 0);
    // Built without its two collaborators, as it is asked for nothing but the switch it read on
    // construction.
    MultiVehicleManager second(nullptr, nullptr);
    QCOMPARE(second.gcsHeartbeatEnabled(), false);

    // Creating a vehicle still sends one heartbeat.
    emit _f->protocol.vehicleHeartbeatInfo(link, 6, 1, MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
    QTRY_COMPARE_WITH_TIMEOUT(_countStationHeartbeats(fake), 1, 2000);
    // Another wait beyond one period shows that the creation did not restart the timer: the count
    // stays at 1.
    QTest::qWait(1500);
    QCOMPARE(_countStationHeartbeats(fake), 1);

    _f->manager.setGcsHeartbeatEnabled(true);
    // One of the two is the heartbeat from the creation, so reaching 2 takes just one from the
    // restarted timer.
    QTRY_VERIFY_WITH_TIMEOUT(_countStationHeartbeats(fake) >= 2, 3000);
    QCOMPARE(QSettings().value(QStringLiteral("gcsHeartbeatEnabled")).toBool(), true);
}

void MultiVehicleManagerTest::twoVehiclesOnOneLink()
{
    FakeVehicle fake(1, 1);
    LinkInterface* link = _f->connectVehicle(fake, QStringLiteral("shared"));
    QVERIFY(link);
    fake.startHeartbeats(100);
    Vehicle* first = _f->waitForVehicle(1);
    QVERIFY(first);

    // A second system behind the same link.
    mavlink_message_t other = vmsgs::heartbeat(2, 1, MAV_TYPE_FIXED_WING);
    // The fake itself is system 1, but this frame is finalized as system 2 and leaves from the
    // same socket. To the manager it is a second system heard on the link it already knows.
    fake.finalize(other, 2, 1, 0);
    fake.sendMessage(other);
    Vehicle* second = _f->waitForVehicle(2);
    QVERIFY(second);
    QCOMPARE(second->linkList(), QList<LinkInterface*>{ link });
    QVERIFY(second->fixedWing());

    // With the first vehicle left out, the second still uses the link, and the other way round. A
    // null vehicle leaves nobody out.
    QVERIFY(_f->manager.linkInUse(link, first));
    QVERIFY(_f->manager.linkInUse(link, second));
    QVERIFY(_f->manager.linkInUse(link, nullptr));

    // The first vehicle stays active.
    QTRY_COMPARE(_f->manager.activeVehicle(), first);
    // Time for a switch that the second vehicle's creation might have started by mistake; without
    // the wait the check could pass too early.
    QTest::qWait(100);
    QCOMPARE(_f->manager.activeVehicle(), first);
    QVERIFY(!second->active());
}

void MultiVehicleManagerTest::activeVehicleSwitchInTwoSteps()
{
    LinkInterface* link = _quietLink();
    QVERIFY(link);
    emit _f->protocol.vehicleHeartbeatInfo(link, 1, 1, MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
    emit _f->protocol.vehicleHeartbeatInfo(link, 2, 1, MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
    Vehicle* v1 = _f->manager.getVehicleById(1);
    Vehicle* v2 = _f->manager.getVehicleById(2);
    // The first activation must be over before the spies are made, or its signals would be counted
    // with those of the switch.
    QTRY_COMPARE(_f->manager.activeVehicle(), v1);

    QSignalSpy activeChanged(&_f->manager, &MultiVehicleManager::activeVehicleChanged);
    QSignalSpy available(&_f->manager, &MultiVehicleManager::activeVehicleAvailableChanged);
    QSignalSpy paramReady(&_f->manager, &MultiVehicleManager::parameterReadyVehicleAvailableChanged);

    // The event loop does not run between this call and the next QTRY, so the checks in between
    // see exactly the state after the first step. In that state activeVehicle() still returns
    // vehicle 1 although its own active flag is already off.
    _f->manager.setActiveVehicle(v2);
    // First step: the old vehicle is let go, nothing is available, the switch is pending.
    QVERIFY(!v1->active());
    QVERIFY(!_f->manager.activeVehicleAvailable());
    QCOMPARE(_f->manager.activeVehicle(), v1);
    QCOMPARE(available.count(), 1);
    QCOMPARE(available[0][0].toBool(), false);
    QCOMPARE(paramReady.count(), 1);
    QCOMPARE(activeChanged.count(), 0);

    QTRY_COMPARE(_f->manager.activeVehicle(), v2);
    QVERIFY(v2->active());
    QVERIFY(!v1->active());
    QVERIFY(_f->manager.activeVehicleAvailable());
    // One signal for the whole switch, sent at the second step and carrying the new vehicle.
    // Availability, by contrast, has already gone to false at the first step.
    QCOMPARE(activeChanged.count(), 1);
    QCOMPARE(activeChanged[0][0].value<Vehicle*>(), v2);

    // Setting the active vehicle again changes and emits nothing.
    activeChanged.clear();
    available.clear();
    _f->manager.setActiveVehicle(v2);
    // The second step of a switch follows after 20 ms, so 60 ms is enough for a wrongly started
    // one to show itself.
    QTest::qWait(60);
    QCOMPARE(activeChanged.count(), 0);
    QCOMPARE(available.count(), 0);
    QVERIFY(v2->active());

    // The active vehicle's position becomes the last known location.
    QSignalSpy location(&_f->manager, &MultiVehicleManager::lastKnownLocationChanged);
    emit v2->coordinateChanged(QGeoCoordinate(47.1, 8.2));
    // Vehicle 1 was followed while it was active. If the manager still listened to it, this would
    // overwrite the location with 1, 1 and raise the count to 2.
    emit v1->coordinateChanged(QGeoCoordinate(1, 1));
    QCOMPARE(location.count(), 1);
    QCOMPARE(_f->manager.lastKnownLocation(), QGeoCoordinate(47.1, 8.2));
}

void MultiVehicleManagerTest::removingActiveVehicleActivatesFirstRemaining()
{
    LinkInterface* link = _quietLink();
    QVERIFY(link);
    for (int id : { 1, 2, 3 }) {
        emit _f->protocol.vehicleHeartbeatInfo(link, id, 1, MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
    }
    Vehicle* v1 = _f->manager.getVehicleById(1);
    Vehicle* v2 = _f->manager.getVehicleById(2);
    Vehicle* v3 = _f->manager.getVehicleById(3);
    // Called while the activation of vehicle 1 is still pending, so two switches overlap; the last
    // one asked for must win.
    _f->manager.setActiveVehicle(v3);
    QTRY_COMPARE(_f->manager.activeVehicle(), v3);
    // The switch to vehicle 1 on its creation has a second step pending too: let both finish.
    QTest::qWait(100);

    QSignalSpy removed(&_f->manager, &MultiVehicleManager::vehicleRemoved);
    QSignalSpy activeChanged(&_f->manager, &MultiVehicleManager::activeVehicleChanged);
    QPointer<Vehicle> gone(v3);
    // The active vehicle loses its only link.
    QMetaObject::invokeMethod(v3, "_linkInactiveOrDeleted", Q_ARG(LinkInterface*, link));
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed[0][0].value<Vehicle*>(), v3);
    QCOMPARE(_f->manager.vehicles()->count(), 2);
    // The pointer can still be read because deletion is a later step and no events have run since
    // the removal. After the next QTRY it must be taken as dangling; the QPointer is there for
    // that.
    QVERIFY(!v3->active());
    QVERIFY(!_f->manager.activeVehicleAvailable());

    // Vehicles 1 and 2 remain and 1 comes first in the list, so it takes over from 3.
    QTRY_COMPARE(_f->manager.activeVehicle(), v1);
    QVERIFY(v1->active());
    QVERIFY(!v2->active());
    // A single change means the manager went straight from vehicle 3 to vehicle 1, with no null
    // announced in between.
    QCOMPARE(activeChanged.count(), 1);
    QTRY_VERIFY(gone.isNull());

    // Removing a vehicle that is not active leaves the active one.
    _f->manager.setActiveVehicle(v2);
    QTRY_COMPARE(_f->manager.activeVehicle(), v2);
    QMetaObject::invokeMethod(v1, "_linkInactiveOrDeleted", Q_ARG(LinkInterface*, link));
    QTRY_COMPARE(_f->manager.activeVehicle(), v2);
    QCOMPARE(_f->manager.vehicles()->count(), 1);
    QVERIFY(v2->active());
}

void MultiVehicleManagerTest::removingLastVehicleLeavesNoActiveVehicle()
{
    LinkInterface* link = _quietLink();
    QVERIFY(link);
    emit _f->protocol.vehicleHeartbeatInfo(link, 4, 1, MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
    Vehicle* vehicle = _f->manager.getVehicleById(4);
    QTRY_COMPARE(_f->manager.activeVehicle(), vehicle);

    QSignalSpy activeChanged(&_f->manager, &MultiVehicleManager::activeVehicleChanged);
    QPointer<Vehicle> gone(vehicle);
    QMetaObject::invokeMethod(vehicle, "_linkInactiveOrDeleted", Q_ARG(LinkInterface*, link));
    // With no vehicle left the change is announced with null, unlike the removal that still finds
    // a successor.
    QTRY_COMPARE(activeChanged.count(), 1);
    // QCOMPARE wants the same type on both sides, so the null is cast to Vehicle*.
    QCOMPARE(activeChanged[0][0].value<Vehicle*>(), static_cast<Vehicle*>(nullptr));
    QVERIFY(!_f->manager.activeVehicle());
    QVERIFY(!_f->manager.activeVehicleAvailable());
    QCOMPARE(_f->manager.vehicles()->count(), 0);
    QTRY_VERIFY(gone.isNull());

    // The same system may come back as a new vehicle.
    emit _f->protocol.vehicleHeartbeatInfo(link, 4, 1, MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
    QVERIFY(_f->manager.getVehicleById(4));
}

// A vehicle the operator is not flying times out: the one chosen stays chosen, also when
// the one gone came first in the list.
void MultiVehicleManagerTest::removingAnotherVehicleKeepsTheActiveOne()
{
    LinkInterface* link = _quietLink();
    QVERIFY(link);
    // Vehicle 5 heads the list and is the first to be activated, vehicle 7 is the one chosen
    // later, and vehicle 6 is what a wrong "first remaining" rule would pick once 5 is gone.
    for (int id : { 5, 6, 7 }) {
        emit _f->protocol.vehicleHeartbeatInfo(link, id, 1, MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
    }
    Vehicle* first = _f->manager.getVehicleById(5);
    Vehicle* chosen = _f->manager.getVehicleById(7);
    _f->manager.setActiveVehicle(chosen);
    QTRY_COMPARE(_f->manager.activeVehicle(), chosen);
    // Lets the activation begun when vehicle 5 was made run out as well, so that no late step is
    // counted by the spies.
    QTest::qWait(100);

    QSignalSpy activeChanged(&_f->manager, &MultiVehicleManager::activeVehicleChanged);
    QSignalSpy availableChanged(&_f->manager, &MultiVehicleManager::activeVehicleAvailableChanged);
    QPointer<Vehicle> gone(first);
    QMetaObject::invokeMethod(first, "_linkInactiveOrDeleted", Q_ARG(LinkInterface*, link));
    QTRY_VERIFY(gone.isNull());
    QCOMPARE(_f->manager.vehicles()->count(), 2);
    QCOMPARE(_f->manager.activeVehicle(), chosen);
    QVERIFY(chosen->active());
    QVERIFY(!_f->manager.getVehicleById(6)->active());
    QVERIFY(_f->manager.activeVehicleAvailable());
    // Final state alone would miss a short drop to no vehicle and back. Zero signals on both spies
    // rule that out.
    QCOMPARE(activeChanged.count(), 0);
    QCOMPARE(availableChanged.count(), 0);
}

// The operator picks another vehicle and it goes before the switch completes: the vehicle
// active before stays active, and the station is never left without one meanwhile (a view
// told of no vehicle drops what it shows of it).
void MultiVehicleManagerTest::chosenVehicleGoneDuringTheSwitchKeepsTheActiveOne()
{
    LinkInterface* link = _quietLink();
    QVERIFY(link);
    for (int id : { 8, 9 }) {
        emit _f->protocol.vehicleHeartbeatInfo(link, id, 1, MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
    }
    Vehicle* active = _f->manager.getVehicleById(8);
    Vehicle* chosen = _f->manager.getVehicleById(9);
    QTRY_COMPARE(_f->manager.activeVehicle(), active);
    QTRY_VERIFY(active->active());

    QPointer<Vehicle> gone(chosen);
    QSignalSpy activeChanged(&_f->manager, &MultiVehicleManager::activeVehicleChanged);
    // After this call vehicle 8 has been let go and 9 is not active yet. The removal on the next
    // line falls in that gap, as no events run between the two.
    _f->manager.setActiveVehicle(chosen);
    QMetaObject::invokeMethod(chosen, "_linkInactiveOrDeleted", Q_ARG(LinkInterface*, link));
    QTRY_VERIFY(gone.isNull());
    QTRY_COMPARE(_f->manager.activeVehicle(), active);
    QTRY_VERIFY(active->active());
    QTRY_VERIFY(_f->manager.activeVehicleAvailable());
    QCOMPARE(_f->manager.vehicles()->count(), 1);
    // The number of signals is left open: the manager may announce vehicle 8 again or stay quiet.
    // A null or vehicle 9 in any signal fails.
    for (const QList<QVariant>& each : activeChanged) {
        QCOMPARE(each.at(0).value<Vehicle*>(), active);
    }
}

// A vehicle is removed; before it is deleted another is made (so it is to become the active
// one) and removed at once: the first removal's deletion takes both, and the switch to the
// second, which follows, finds it gone (with the manager's debug log on, which names it).
void MultiVehicleManagerTest::vehicleMadeAndRemovedWhileAnotherGoes()
{
    // The rule must be on before the switch happens, since the test later waits for a debug line
    // that names the second step.
    QLoggingCategory::setFilterRules(QStringLiteral("MultiVehicleManagerLog.debug=true"));
    CapturedLog log;
    LinkInterface* link = _quietLink();
    QVERIFY(link);
    emit _f->protocol.vehicleHeartbeatInfo(link, 8, 1, MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
    QPointer<Vehicle> first(_f->manager.getVehicleById(8));
    QVERIFY(first);
    QTRY_COMPARE(_f->manager.activeVehicle(), first.data());
    // Drops lines logged while vehicle 8 was activated, because the count below must come from the
    // switch to vehicle 9 alone.
    log.clear();

    QMetaObject::invokeMethod(first, "_linkInactiveOrDeleted", Q_ARG(LinkInterface*, link));
    // Half the removal's 20 ms on: the second is chosen before the first removal deletes,
    // and the switch to it comes after.
    QElapsedTimer removal;
    // Counted from the removal of 8: at about 10 ms vehicle 9 is made and removed, at 20 ms the
    // deletion takes both, and at about 30 ms the switch to 9 runs and finds nothing.
    removal.start();
    // The loop also ends when the first vehicle is gone, which a slow machine can bring about
    // before the 10 ms are seen to have passed.
    while (removal.elapsed() < 10 && first) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    emit _f->protocol.vehicleHeartbeatInfo(link, 9, 1, MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
    QPointer<Vehicle> second(_f->manager.getVehicleById(9));
    QVERIFY(second);
    QMetaObject::invokeMethod(second, "_linkInactiveOrDeleted", Q_ARG(LinkInterface*, link));
    QTRY_VERIFY(first.isNull() && second.isNull());
    // The switch to the second, 20 ms after it was chosen, is over.
    QTRY_VERIFY(log.messages(QStringLiteral("MultiVehicleManagerLog")).filter(QStringLiteral("_setActiveVehiclePhase2")).count() == 1);
    // Looked at after the switch has been logged, since a null active vehicle seen earlier would
    // say nothing about how the late switch deals with a deleted vehicle.
    QTRY_VERIFY(!_f->manager.activeVehicle());
    QVERIFY(!_f->manager.activeVehicleAvailable());
    QCOMPARE(_f->manager.vehicles()->count(), 0);
    // Filter rules hold for the whole process, so the debug rule is taken back for the tests that
    // follow.
    QLoggingCategory::setFilterRules(QString());
}

void MultiVehicleManagerTest::endpointHost_data()
{
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<QString>("host");
    // Accepted endpoints are reduced to the bare host: surrounding spaces, a port and the brackets
    // of an IPv6 address go away.
    QTest::newRow("address")         << "192.168.144.10" << "192.168.144.10";
    QTest::newRow("address:port")    << "10.0.0.5:14550" << "10.0.0.5";
    QTest::newRow("spaces")          << " 10.0.0.5 " << "10.0.0.5";
    QTest::newRow("ipv6")            << "fe80::1" << "fe80::1";
    QTest::newRow("[ipv6]:port")     << "[fe80::1]:8080" << "fe80::1";
    QTest::newRow("name:port")       << "vehicle.local:5760" << "vehicle.local";
    QTest::newRow("empty")           << "" << "";
    QTest::newRow("with a path")     << "10.0.0.5/apps" << "";
    QTest::newRow("with user")       << "me@10.0.0.5" << "";
    QTest::newRow("with a query")    << "10.0.0.5?x=1" << "";
}

void MultiVehicleManagerTest::endpointHost()
{
    QFETCH(QString, endpoint);
    QFETCH(QString, host);
    // The leading :: is needed: inside the class the plain name means this test slot, which hides
    // the free function.
    QCOMPARE(::endpointHost(endpoint), host);
}

// A client of the vehicle's HTTP services follows the active vehicle's address
// through the manager's own wiring.
void MultiVehicleManagerTest::activeVehicleAddressReachesHttpClients()
{
    // Nothing in this test connects the helper to the manager. It exists before the vehicle does,
    // so it has to learn the address from the change of active vehicle.
    HttpRequestHelper helper(QStringLiteral("tarvexon"));
    QSignalSpy changed(&helper, &HttpRequestHelper::endpointIpChanged);
    FakeVehicle fake(6, 1);
    LinkInterface* link = _f->connectVehicle(fake, QStringLiteral("A"));
    QVERIFY(link);
    fake.startHeartbeats(100);
    Vehicle* vehicle = _f->waitForVehicle(6);
    QVERIFY(vehicle);
    QTRY_COMPARE(_f->manager.activeVehicle(), vehicle);
    QCOMPARE(vehicleNetworkAddress(vehicle), QStringLiteral("127.0.0.1"));
    QTRY_COMPARE(helper.endpointIp(), QStringLiteral("127.0.0.1"));
    QCOMPARE(helper.baseAddress(), QStringLiteral("http://127.0.0.1/api/tarvexon"));
    QCOMPARE(vehicleNetworkAddress(nullptr), QString());

    // The vehicle goes: no address any more.
    fake.stopHeartbeats();
    QMetaObject::invokeMethod(vehicle, "_linkInactiveOrDeleted", Q_ARG(LinkInterface*, link));
    QTRY_COMPARE(helper.endpointIp(), QString());
}

// How often the station asked the fake vehicle for a message with MAV_CMD_REQUEST_MESSAGE.
static int requestsFor(const FakeVehicle& vehicle, int messageId)
{
    int count = 0;
    for (const mavlink_message_t& m : vehicle.receivedMessages()) {
        if (m.msgid == MAVLINK_MSG_ID_COMMAND_LONG) {
            mavlink_command_long_t command;
            mavlink_msg_command_long_decode(&m, &command);
            // param1 is a float on the wire and is cast back to compare ids. The && binds tighter
            // than the ?:, so the sum grows by 1 when both conditions hold and by 0 otherwise.
            count += command.command == MAV_CMD_REQUEST_MESSAGE && static_cast<int>(command.param1) == messageId ? 1 : 0;
        }
    }
    return count;
}

void MultiVehicleManagerTest::removedVehicleLeavesNoWaitingRequests()
{
    // A vehicle that answers nothing the station asks.
    FakeVehicle peer(4, 1);
    FakeVehicle::CommandRule silent;
    silent.neverAnswer = true;
    // As the default rule this covers all commands without a rule of their own, so the station's
    // requests stay open long enough to be seen as pending.
    peer.setDefaultCommandRule(silent);
    LinkInterface* link = _f->connectVehicle(peer, QStringLiteral("A"));
    QVERIFY(link);
    emit _f->protocol.vehicleHeartbeatInfo(link, 4, 1, MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
    Vehicle* vehicle = _f->manager.getVehicleById(4);
    QVERIFY(vehicle);
    // The new vehicle asks for its capabilities and waits.
    QTRY_VERIFY(requestsFor(peer, MAVLINK_MSG_ID_AUTOPILOT_VERSION) > 0);
    // One unanswered request shows up in two places: in the list of requested messages and in the
    // commands waiting for system 4. Both have to be emptied when the vehicle goes.
    QVERIFY(_f->protocol.pendingMessageRequestCount() > 0);
    QVERIFY(_f->protocol.pendingCommandCount(4) > 0);

    QPointer<Vehicle> gone(vehicle);
    QMetaObject::invokeMethod(vehicle, "_linkInactiveOrDeleted", Q_ARG(LinkInterface*, link));
    QTRY_VERIFY(gone.isNull());
    // Checked without waiting: the entries must be gone by the time the vehicle is destroyed, not
    // when some timeout clears them later.
    QCOMPARE(_f->protocol.pendingMessageRequestCount(), 0);
    QCOMPARE(_f->protocol.pendingCommandCount(4), 0);

    // The system comes back at once: the new vehicle's request goes out instead of
    // being refused as a duplicate of the old vehicle's unanswered one.
    const int before = requestsFor(peer, MAVLINK_MSG_ID_AUTOPILOT_VERSION);
    emit _f->protocol.vehicleHeartbeatInfo(link, 4, 1, MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
    QVERIFY(_f->manager.getVehicleById(4));
    QTRY_VERIFY_WITH_TIMEOUT(requestsFor(peer, MAVLINK_MSG_ID_AUTOPILOT_VERSION) > before, 2000);
    QVERIFY(_f->protocol.pendingMessageRequestCount() > 0);
}

void MultiVehicleManagerTest::plainQueries()
{
    QVERIFY(!_f->manager.activeVehicle());
    // The list object exists from the start, so callers can bind to it before there is any
    // vehicle. An unknown id, on the other hand, gives null.
    QVERIFY(_f->manager.vehicles());
    QCOMPARE(_f->manager.vehicles()->count(), 0);
    QVERIFY(!_f->manager.getVehicleById(42));

    QVERIFY(!_f->manager.getBootTimeResetStatus());
    _f->manager.setBootTimeResetStatus(true);
    QVERIFY(_f->manager.getBootTimeResetStatus());

    QCOMPARE(_f->manager.loadSetting(QStringLiteral("neverSaved"), QStringLiteral("fallback")), QStringLiteral("fallback"));
    _f->manager.saveSetting(QStringLiteral("someKey"), QStringLiteral("value"));
    QCOMPARE(_f->manager.loadSetting(QStringLiteral("someKey"), QStringLiteral("fallback")), QStringLiteral("value"));

    // Known models: "Generic" and duplicates are not added; an index out of range is ignored.
    QSignalSpy models(&_f->manager, &MultiVehicleManager::knownVehicleModelsChanged);
    _f->manager.addKnownVehicleModel(QStringLiteral("Generic"));
    _f->manager.addKnownVehicleModel(QStringLiteral("Multi-Rotor"));
    _f->manager.addKnownVehicleModel(QStringLiteral("Multi-Rotor"));
    _f->manager.addKnownVehicleModel(QStringLiteral("VTOL"));
    QCOMPARE(_f->manager.knownVehicleModels(), (QStringList{ QStringLiteral("Multi-Rotor"), QStringLiteral("VTOL") }));
    // Four calls but two signals: "Generic" and the repeated model change nothing and so stay
    // silent.
    QCOMPARE(models.count(), 2);
    QSignalSpy index(&_f->manager, &MultiVehicleManager::knownVehicleModelsIndexChanged);
    // With two models the valid indexes are 0 and 1. Here -1 and 2 lie just outside, and 0 brings
    // no signal because it is no change from the start.
    for (int bad : { -1, 2, 0 }) {
        _f->manager.setKnownVehicleModelsIndex(bad);
    }
    QCOMPARE(index.count(), 0);
    _f->manager.setKnownVehicleModelsIndex(1);
    QCOMPARE(index.count(), 1);
    QCOMPARE(_f->manager.knownVehicleModelsIndex(), 1);
}

void MultiVehicleManagerTest::fiftyVehiclesComeAndGo()
{
    LinkInterface* link = _quietLink();
    QVERIFY(link);
    QList<QPointer<Vehicle>> vehicles;
    for (int id = 1; id <= 50; id++) {
        emit _f->protocol.vehicleHeartbeatInfo(link, id, 1, MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
        // Beyond the first few systems of a link, a system is made once it sends more.
        emit _f->protocol.messageReceived(link, vmsgs::sysStatus(uint8_t(id), 0, 0, 0));
        // A QPointer turns null when its vehicle is deleted, which the final wait relies on. It is
        // null from the start if no vehicle was made, and the loop below catches that.
        vehicles << QPointer<Vehicle>(_f->manager.getVehicleById(id));
    }
    // This needs kMaxVehiclesPerLink to be at least 50, as all the vehicles share one link.
    QCOMPARE(_f->manager.vehicles()->count(), 50);
    QTRY_COMPARE(_f->manager.activeVehicle(), vehicles.first().data());
    for (const QPointer<Vehicle>& vehicle : vehicles) {
        QVERIFY(vehicle);
        // The link stays in use by the others until the last one drops it.
        QCOMPARE(_f->manager.linkInUse(link, vehicle), vehicle != vehicles.last());
        QMetaObject::invokeMethod(vehicle.data(), "_linkInactiveOrDeleted", Q_ARG(LinkInterface*, link));
        // Shorter than the 20 ms a removal takes, so several removals are under way at the same
        // time.
        QTest::qWait(5);
    }
    QTRY_VERIFY(std::all_of(vehicles.cbegin(), vehicles.cend(), [](const QPointer<Vehicle>& v) { return v.isNull(); }));
    QCOMPARE(_f->manager.vehicles()->count(), 0);
    QTRY_VERIFY(!_f->manager.activeVehicle());
    // The vehicles dropped the link, but it belongs to the link manager and stays in its list.
    QVERIFY(_f->linkManager.links().contains(link));
}

// Heartbeats of every system id on one link: the link's first few systems become
// vehicles, the others stay small candidate records until they send anything else.
void MultiVehicleManagerTest::heartbeatsOfEverySystemMakeFewVehicles()
{
    LinkInterface* link = _quietLink();
    QVERIFY(link);
    QSignalSpy added(&_f->manager, &MultiVehicleManager::vehicleAdded);
    // The second round shows that repeating a heartbeat is not enough to turn a candidate into a
    // vehicle.
    for (int round = 0; round < 2; round++) {
        for (int id = 2; id <= 254; id++) {
            emit _f->protocol.vehicleHeartbeatInfo(link, id, 1, MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
        }
    }
    QCOMPARE(added.count(), MultiVehicleManager::kHeartbeatVehiclesPerLink);
    QCOMPARE(_f->manager.vehicles()->count(), MultiVehicleManager::kHeartbeatVehiclesPerLink);
    for (int id = 2; id < 2 + MultiVehicleManager::kHeartbeatVehiclesPerLink; id++) {
        QVERIFY(_f->manager.getVehicleById(id));
    }
    // Ids 2 to 254 are 253 systems, more than the manager makes or remembers, so the candidate
    // records are full and older ones have made way for newer.
    QCOMPARE(_f->manager.candidateCount(), MultiVehicleManager::kMaxCandidates);

    // A candidate heard lately that sends anything else becomes a vehicle at once, with
    // the types of its heartbeat.
    emit _f->protocol.messageReceived(link, vmsgs::heartbeat(254, 1));
    QVERIFY(!_f->manager.getVehicleById(254));
    emit _f->protocol.messageReceived(link, vmsgs::sysStatus(254, 0, 0, 0));
    Vehicle* answered = _f->manager.getVehicleById(254);
    QVERIFY(answered);
    QCOMPARE(answered->linkList(), QList<LinkInterface*>{ link });
    // A system status message carries no autopilot type, so this value must come from the
    // candidate's stored heartbeat.
    QCOMPARE(int(answered->firmwareType()), int(MAV_AUTOPILOT_PX4));
    // The candidate's record is used up when its vehicle is made, which frees one place.
    QCOMPARE(_f->manager.candidateCount(), MultiVehicleManager::kMaxCandidates - 1);

    // Not an answer: the same system on another link, another component of a candidate,
    // and a system that made way for newer candidates.
    LinkInterface* other = _f->addUdpLink(QStringLiteral("other"), _sink->localPort());
    QVERIFY(other);
    emit _f->protocol.messageReceived(other, vmsgs::sysStatus(253, 0, 0, 0));
    mavlink_message_t camera;
    // Packed directly so that the sender can be the camera component of system 252. The field
    // values do not matter here, the sender ids do.
    mavlink_msg_sys_status_pack_chan(252, MAV_COMP_ID_CAMERA, MAVLINK_COMM_0, &camera, 0, 0, 0, 0, 12000, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    emit _f->protocol.messageReceived(link, camera);
    // After system 100 came 154 newer ones, 101 to 254, in the last round, so its record has been
    // pushed out. This holds while kMaxCandidates is no more than 154.
    emit _f->protocol.messageReceived(link, vmsgs::sysStatus(100, 0, 0, 0));
    QVERIFY(!_f->manager.getVehicleById(253));
    QVERIFY(!_f->manager.getVehicleById(252));
    QVERIFY(!_f->manager.getVehicleById(100));
    // The one extra vehicle is system 254; none of the three messages above added another.
    QCOMPARE(_f->manager.vehicles()->count(), MultiVehicleManager::kHeartbeatVehiclesPerLink + 1);
}

// Over the wire: systems behind a vehicle's link beyond the first few are asked for their
// autopilot version; the one that answers becomes a vehicle, the silent one does not.
void MultiVehicleManagerTest::furtherSystemsAreAskedAndMadeWhenTheyAnswer()
{
    FakeVehicle fake(1, 1);
    LinkInterface* link = _f->connectVehicle(fake, QStringLiteral("shared"));
    QVERIFY(link);
    fake.startHeartbeats(100);
    QVERIFY(_f->waitForVehicle(1));
    // System 1 already takes one place, so ids up to the limit become vehicles on their heartbeat
    // and two are left over: last - 1, which will answer, and last, which stays silent.
    const int last = MultiVehicleManager::kHeartbeatVehiclesPerLink + 2;
    for (int id = 2; id <= last; id++) {
        mavlink_message_t heartbeat = vmsgs::heartbeat(uint8_t(id), 1, MAV_TYPE_FIXED_WING);
        fake.finalize(heartbeat, uint8_t(id), 1, 0);
        fake.sendMessage(heartbeat);
    }
    // Heartbeats are sent in id order, so this is the last system that gets in without being
    // asked.
    QVERIFY(_f->waitForVehicle(MultiVehicleManager::kHeartbeatVehiclesPerLink));

    const auto asked = [&fake](int id) {
        for (const mavlink_message_t& m : fake.receivedMessages()) {
            if (m.msgid != MAVLINK_MSG_ID_COMMAND_LONG) {
                continue;
            }
            mavlink_command_long_t command;
            mavlink_msg_command_long_decode(&m, &command);
            // The request must go to the system and component the heartbeat came from, not to the
            // fake's own system 1 that shares the socket.
            if (command.target_system == id && command.target_component == 1 && command.command == MAV_CMD_REQUEST_MESSAGE
                && int(command.param1) == MAVLINK_MSG_ID_AUTOPILOT_VERSION) {
                return true;
            }
        }
        return false;
    };
    QTRY_VERIFY(asked(last - 1));
    QTRY_VERIFY(asked(last));
    // Having been asked does not make a vehicle yet; the answer does.
    QVERIFY(!_f->manager.getVehicleById(last - 1));

    mavlink_message_t ack;
    // The acknowledgement comes from system last - 1 and is aimed at the station. It is enough as
    // an answer by itself: no autopilot version message is sent.
    mavlink_msg_command_ack_pack_chan(uint8_t(last - 1), 1, MAVLINK_COMM_0, &ack, MAV_CMD_REQUEST_MESSAGE, MAV_RESULT_ACCEPTED, 0,
                                      0, uint8_t(_f->protocol.getSystemId()), MAVLinkProtocol::kGcsComponentId);
    fake.finalize(ack, uint8_t(last - 1), 1, 1);
    fake.sendMessage(ack);
    Vehicle* answered = _f->waitForVehicle(last - 1);
    QVERIFY(answered);
    // The acknowledgement holds no vehicle type, so the fixed wing comes from the heartbeat heard
    // earlier.
    QVERIFY(answered->fixedWing());
    QVERIFY(!_f->manager.getVehicleById(last));
}

// A link carries at most kMaxVehiclesPerLink vehicles, however many systems answer;
// the first refused one is logged once.
void MultiVehicleManagerTest::linkCarriesBoundedVehicles()
{
    LinkInterface* link = _quietLink();
    QVERIFY(link);
    // Both variables are static because a message handler is a plain function pointer: a lambda
    // turns into one if it captures nothing, and static locals can be used without a capture.
    static QAtomicInt fullLines;
    static QtMessageHandler previous = nullptr;
    fullLines = 0;
    previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
        // Ties the test to the wording of the manager's log line. If that text changes, the count
        // stays 0 and the check below fails.
        if (text.contains(QLatin1String("the most one link may"))) {
            // Counted atomically, as Qt calls the handler on whichever thread logs.
            fullLines.ref();
        }
        previous(type, context, text);
    });
    // Ten systems more than fit. The ids are cast to uint8_t in the loop, so the limit plus 10
    // must stay within 255 to keep them distinct.
    const int systems = MultiVehicleManager::kMaxVehiclesPerLink + 10;
    for (int id = 1; id <= systems; id++) {
        // Heartbeat, answer, heartbeat: the answer promotes a system that was only a candidate,
        // and the second heartbeat gives a refused one another chance to be made or to log again.
        emit _f->protocol.vehicleHeartbeatInfo(link, id, 1, MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
        emit _f->protocol.messageReceived(link, vmsgs::sysStatus(uint8_t(id), 0, 0, 0));
        emit _f->protocol.vehicleHeartbeatInfo(link, id, 1, MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
    }
    // Put back before the checks, since a failing check returns from the function and would leave
    // the counting handler installed.
    qInstallMessageHandler(previous);
    QCOMPARE(_f->manager.vehicles()->count(), MultiVehicleManager::kMaxVehiclesPerLink);
    QVERIFY(_f->manager.getVehicleById(MultiVehicleManager::kMaxVehiclesPerLink));
    QVERIFY(!_f->manager.getVehicleById(MultiVehicleManager::kMaxVehiclesPerLink + 1));
    // Ten systems were turned away, each with several messages, yet a single line was logged.
    QCOMPARE(int(fullLines), 1);

    // Another link makes its own vehicles.
    LinkInterface* other = _f->addUdpLink(QStringLiteral("other"), _sink->localPort());
    // This id was refused on the full link. It gets in here because the limit counts the vehicles
    // of each link separately.
    emit _f->protocol.vehicleHeartbeatInfo(other, systems, 1, MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
    QVERIFY(_f->manager.getVehicleById(systems));
}

// Runs the tests under a QCoreApplication, which gives timers and sockets their event loop without
// needing a display. The moc include after it is needed because the Q_OBJECT class is declared in
// a source file.
QTEST_GUILESS_MAIN(MultiVehicleManagerTest)
#include "tst_MultiVehicleManager.moc"
