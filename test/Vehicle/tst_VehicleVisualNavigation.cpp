/*
 * Starts a vehicle against a scripted HTTP server and checks what it makes of the app list and the
 * apps' answers: its progress entry, readiness flag, state text, camera choice and distance
 * read-outs. A test sets the fields of _apps before startVehicle(), so that the first app list
 * already shows them, and may change them later while the vehicle keeps polling. Results are
 * awaited with time limits that leave room for a poll period. init() and cleanup() rebuild the
 * server, the fixture and the fake vehicle around a data row, so no request log carries over.
 */
#include "VehicleTestSupport.h"

#include "FakeVisionApps.h"
#include "RegistryUiAdapter.h"
#include "Utility/ProgressStatusMetadata.h"

using Camera = vehicle_apps::Video2RosApp::CameraDevice;

// The vehicle's supervision of the visual-navigation apps on its companion
// computer: a fake vehicle over UDP loopback whose companion computer is a
// loopback fake on 127.0.0.1:80 (the vehicle's address), so the test runs in
// a network namespace of its own.
class VehicleVisualNavigationTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void monitorAnswers_data();
    void monitorAnswers();
    void reloadedBridgeRestartsNavigation_data();
    void reloadedBridgeRestartsNavigation();
    void withoutTheBridge();
    void handrailVehicleWaitsForVisualNavigation();
    void distanceFromTheCameraSensorApp_data();
    void distanceFromTheCameraSensorApp();

private:
    Vehicle* startVehicle();
    ProgressStatusMetadata* veridonEntry(Vehicle* vehicle) const;
    int veridonEntries(Vehicle* vehicle) const;

    VehicleFixture* _f = nullptr;
    FakeVehicle* _fake = nullptr;
    FakeVisionApps* _apps = nullptr;
};

// QSKIP in initTestCase() skips the whole class, so a machine that cannot bind the port reports a
// skip and not a failure in init().
void VehicleVisualNavigationTest::initTestCase()
{
    // Asked solely whether it listens, so its handler's answer does not matter. As a local it
    // gives the port back on return, before init() binds the same one.
    LoopbackHttpServer probe([](const LoopbackHttpServer::Request&) { return LoopbackHttpServer::Response(); },
                             QHostAddress::LocalHost, 80);
    if (!probe.isListening()) {
        QSKIP("port 80 on 127.0.0.1 is not available (the test needs a network namespace of its own, as root)");
    }
}

void VehicleVisualNavigationTest::init()
{
    _f = new VehicleFixture();
    // A real network manager lets the vehicle's HTTP requests go out over loopback to _apps.
    _f->host.nam.reset(new QNetworkAccessManager());
    _apps = new FakeVisionApps(QHostAddress::LocalHost, 80);
    QVERIFY(_apps->server.isListening());
}

// Runs after a failed test too, when _fake may still be null; deleting null does nothing. The HTTP
// server goes last, so it outlives the vehicle that polls it.
void VehicleVisualNavigationTest::cleanup()
{
    delete _fake;
    _fake = nullptr;
    delete _f;
    _f = nullptr;
    delete _apps;
    _apps = nullptr;
}

// Call it after the fields of _apps are set. It returns null when the link cannot be opened, so
// callers check the result. System id 9 and component 1 reappear in the messages that later tests
// pack, which have to match for the vehicle to take them as its own.
Vehicle* VehicleVisualNavigationTest::startVehicle()
{
    _fake = new FakeVehicle(9, 1);
    if (!_f->connectVehicle(*_fake, QStringLiteral("vehicle"))) {
        return nullptr;
    }
    _fake->startHeartbeats(100);
    return _f->waitForVehicle(9);
}

// Reads the list anew on a call, so it can serve as a QTRY condition that turns true once the
// entry appears. It stops at the first match and cannot notice a duplicate; veridonEntries() is
// there for that.
ProgressStatusMetadata* VehicleVisualNavigationTest::veridonEntry(Vehicle* vehicle) const
{
    for (const QVariant& item : vehicle->progressStatusList()) {
        auto* entry = item.value<ProgressStatusMetadata*>();
        if (entry && entry->progressID() == QLatin1String("Veridon")) {
            return entry;
        }
    }
    return nullptr;
}

int VehicleVisualNavigationTest::veridonEntries(Vehicle* vehicle) const
{
    int count = 0;
    for (const QVariant& item : vehicle->progressStatusList()) {
        auto* entry = item.value<ProgressStatusMetadata*>();
        // The && binds before +=, so the condition adds 1 for a match and 0 for another entry or a
        // null pointer.
        count += entry && entry->progressID() == QLatin1String("Veridon");
    }
    return count;
}

// The rows split three ways. A system_status object whose ready is the boolean true gives Success;
// one where ready is false, absent or of another type gives Loading; an answer without
// system_status, without JSON or with an HTTP error gives Error.
void VehicleVisualNavigationTest::monitorAnswers_data()
{
    QTest::addColumn<int>("httpStatus");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ready");

    // Compared letter for letter with the entry's text, line break included.
    const QString notReady = "Visual navigation not ready, please wait for up to 5 minutes for initialization.\n"
                             "If visual navigation is not ready after this period, please restart the vehicle.";
    const QString failed = "Network error, cannot determine Visual Navigation status";
    QTest::newRow("ready") << 200 << QByteArray(R"({"system_status":{"ready":true}})")
                           << int(ProgressStatusMetadata::Success) << "Ready" << true;
    // The list of missing topics does not change the text shown: it is the same as for a plain
    // "not ready".
    QTest::newRow("not ready, a topic missing")
        << 200 << QByteArray(R"({"system_status":{"ready":false,"unavailable":["/camera/image_raw"]}})")
        << int(ProgressStatusMetadata::Loading) << notReady << false;
    QTest::newRow("ready missing") << 200 << QByteArray(R"({"system_status":{}})")
                                   << int(ProgressStatusMetadata::Loading) << notReady << false;
    // A quoted "true" is a JSON string and not a boolean, so it must not count as ready.
    QTest::newRow("ready as text") << 200 << QByteArray(R"({"system_status":{"ready":"true"}})")
                                   << int(ProgressStatusMetadata::Loading) << notReady << false;
    QTest::newRow("no system status") << 200 << QByteArray(R"({"status":1})") << int(ProgressStatusMetadata::Error)
                                      << failed << false;
    QTest::newRow("not JSON") << 200 << QByteArray("ready") << int(ProgressStatusMetadata::Error) << failed << false;
    // The body claims ready, but the HTTP status decides first: a 500 is an error whatever it
    // carries.
    QTest::newRow("server error") << 500 << QByteArray(R"({"system_status":{"ready":true}})")
                                  << int(ProgressStatusMetadata::Error) << failed << false;
}

void VehicleVisualNavigationTest::monitorAnswers()
{
    QFETCH(int, httpStatus);
    QFETCH(QByteArray, body);
    QFETCH(int, code);
    QFETCH(QString, text);
    QFETCH(bool, ready);

    // Set before the vehicle exists, so the monitor's first answer is already the one of this row.
    _apps->monitorStatus = httpStatus;
    _apps->monitorBody = body;
    Vehicle* vehicle = startVehicle();
    QVERIFY(vehicle);
    // Found with the app list: one entry, not answered yet.
    QTRY_VERIFY_WITH_TIMEOUT(veridonEntry(vehicle), 10000);
    // The pointer is kept across the polls below. The status is expected to change in this same
    // object; replacing the entry on an update would leave the pointer stale.
    ProgressStatusMetadata* entry = veridonEntry(vehicle);
    QCOMPARE(int(entry->status()), int(ProgressStatusMetadata::Undefined));
    QCOMPARE(entry->statusName(), QStringLiteral("Visual Navigation"));
    QCOMPARE(entry->statusText(), QStringLiteral("Not Responding"));
    QVERIFY(entry->indeterminate());
    QVERIFY(vehicle->visualNavigationAppPresent());

    // The monitor is asked every five seconds.
    QSignalSpy listChanged(vehicle, &Vehicle::progressStatusListChanged);
    // Seven seconds cover one five-second period with some slack. The server logs a request on
    // arrival, before the vehicle has read the reply, so the status gets a wait of its own on the
    // next line.
    QTRY_VERIFY_WITH_TIMEOUT(!_apps->requestsTo("GET", FakeVisionApps::kMonitorStatus).isEmpty(), 7000);
    QTRY_COMPARE_WITH_TIMEOUT(int(entry->status()), code, 3000);
    QCOMPARE(entry->statusText(), text);
    QCOMPARE(vehicle->visualNavigationReady(), ready);
    // The spy was created after the entry had appeared, so a count here comes from the monitor's
    // answer and not from adding the entry.
    QVERIFY(listChanged.count() >= 1);

    // Later polls of the app list and the monitor add no second entry.
    QTRY_VERIFY_WITH_TIMEOUT(_apps->requestsTo("GET", FakeVisionApps::kMonitorStatus).size() >= 2, 7000);
    QCOMPARE(veridonEntries(vehicle), 1);

    // The monitor changes its mind.
    _apps->monitorStatus = 200;
    // In the ready row an answer without system_status has to take readiness away again. In the
    // other rows a ready answer has to grant it, and the server error row also needs the status
    // put back to 200 for that.
    _apps->monitorBody = ready ? QByteArray(R"({"status":1})") : QByteArray(R"({"system_status":{"ready":true}})");
    QTRY_COMPARE_WITH_TIMEOUT(vehicle->visualNavigationReady(), !ready, 7000);
}

// Switching the camera needs both apps: the bridge takes the new device and the navigation app is
// then restarted. The rows vary which one the vehicle meets first, since the pairing has to work
// in both orders.
void VehicleVisualNavigationTest::reloadedBridgeRestartsNavigation_data()
{
    QTest::addColumn<bool>("navigationAppFirst");
    QTest::addColumn<int>("restartStatus");
    QTest::addColumn<QString>("message");

    QTest::newRow("navigation app found first") << true << 200 << QString();
    QTest::newRow("bridge found first") << false << 200 << QString();
    // A refused restart does not undo the camera switch: this row still expects CAMERA_IO, and a
    // message to the operator on top.
    QTest::newRow("restart refused") << true << 500 << "Failed to restart Veridon application";
}

void VehicleVisualNavigationTest::reloadedBridgeRestartsNavigation()
{
    QFETCH(bool, navigationAppFirst);
    QFETCH(int, restartStatus);
    QFETCH(QString, message);

    _apps->restartStatus = restartStatus;
    // The first list holds exactly one of the two apps: the navigation app when navigationAppFirst
    // is true, otherwise the bridge.
    _apps->listVideo2Ros = navigationAppFirst ? false : true;
    _apps->listVeridon = navigationAppFirst ? true : false;
    Vehicle* vehicle = startVehicle();
    QVERIFY(vehicle);
    QTRY_VERIFY_WITH_TIMEOUT(_apps->requestsTo("GET", "/api/apps/v1.0/apps?check_status=true").size() >= 1, 5000);
    // The request is logged when it reaches the server; the pause lets the vehicle read that first
    // list before the second app is added.
    QTest::qWait(500);
    // The other app appears in a later list.
    _apps->listVideo2Ros = true;
    _apps->listVeridon = true;
    // If the bridge was found first this can hold at once, and then the long wait below is what
    // gives the vehicle time to find the navigation app.
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->video2RosAppPresent(), 10000);
    // The device starts as CAMERA_EO, so asking for CAMERA_IO below is a real change.
    QCOMPARE(vehicle->getVideo2RosDevice(), Camera::CAMERA_EO);
    QTest::qWait(5500);   // one more poll binds the app that came second

    QSignalSpy deviceChanged(vehicle, &Vehicle::video2RosDeviceChanged);
    // Called by name through the meta-object system, which also checks that the method is
    // invokable and that the argument's full type name matches its signature.
    QVERIFY(QMetaObject::invokeMethod(vehicle, "setVideo2RosDevice", Q_ARG(vehicle_apps::Video2RosApp::CameraDevice,
                                                                           Camera::CAMERA_IO)));
    // Exactly one restart per switch; a second POST already logged would keep this from matching.
    QTRY_COMPARE_WITH_TIMEOUT(_apps->requestsTo("POST", FakeVisionApps::kVeridonRestart).size(), 1, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(vehicle->getVideo2RosDevice(), Camera::CAMERA_IO, 5000);
    QVERIFY(deviceChanged.count() >= 1);
    if (message.isEmpty()) {
        // The absence of a message cannot be awaited, so the test gives a late one 300 ms to show
        // up.
        QTest::qWait(300);
        QVERIFY(_f->host.messages.isEmpty());
    } else {
        QTRY_COMPARE(_f->host.messages.size(), 1);
        QCOMPARE(_f->host.messages.first().text, message);
    }
}

// With neither app listed, the camera calls must do no more than warn, and no progress entry may
// appear.
void VehicleVisualNavigationTest::withoutTheBridge()
{
    _apps->listVideo2Ros = false;
    _apps->listMonitor = false;
    Vehicle* vehicle = startVehicle();
    QVERIFY(vehicle);
    QTRY_VERIFY_WITH_TIMEOUT(_apps->requestsTo("GET", "/api/apps/v1.0/apps?check_status=true").size() >= 1, 5000);
    QTest::qWait(500);
    QVERIFY(!vehicle->video2RosAppPresent());
    QVERIFY(!vehicle->visualNavigationAppPresent());
    QVERIFY(!veridonEntry(vehicle));
    // Has to stand before the call that warns. A message announced here that does not come fails
    // the test, so this also checks that the warning is given.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("setVideo2RosDevice.*no ros app connected"));
    vehicle->setVideo2RosDevice(Camera::CAMERA_IO);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("getVideo2RosDevice.*no ros app connected"));
    // CAMERA_INVALID is what the getter returns when there is no bridge to ask.
    QCOMPARE(vehicle->getVideo2RosDevice(), Camera::CAMERA_INVALID);
    // Time for an unwanted POST to arrive before the log is checked to be empty.
    QTest::qWait(300);
    QVERIFY(_apps->requestsTo("POST", FakeVisionApps::kVideo2RosApi).isEmpty());
}

// A vehicle model with the handrail UI (a registry override) that is otherwise
// ready to fly: its state text names the visual-navigation monitor until the
// monitor reports ready.
void VehicleVisualNavigationTest::handrailVehicleWaitsForVisualNavigation()
{
    QTemporaryDir save;
    QVERIFY(QDir(save.path()).mkpath(QStringLiteral("Config")));
    QFile override(save.filePath(QStringLiteral("Config/Override.json")));
    QVERIFY(override.open(QIODevice::WriteOnly));
    override.write(R"({"UI":{"HasHandrail":{"type":"Bool","value":true}}})");
    // Closing writes the buffered bytes out. The file and the save path have to be in place before
    // startVehicle(), as the override is expected to hold as soon as the vehicle is there.
    override.close();
    _f->host.savePathValue = save.path();

    // The test walks through three stages: monitor not listed, listed but not ready, and ready.
    // The state text has to follow each step.
    _apps->listMonitor = false;
    _apps->monitorBody = R"({"system_status":{"ready":false}})";
    Vehicle* vehicle = startVehicle();
    QVERIFY(vehicle);
    QVERIFY(vehicle->registryUiAdapter() && vehicle->registryUiAdapter()->hasHandrailUI());
    // Pre-arm checks pass, nothing unhealthy.
    mavlink_message_t status;
    // The three masks are the sensors present, enabled and healthy. With the pre-arm bit set in
    // all three, the check is there, switched on and passed; the two -1 values mean that battery
    // current and remaining charge are not reported.
    mavlink_msg_sys_status_pack_chan(9, 1, 0, &status, MAV_SYS_STATUS_PREARM_CHECK, MAV_SYS_STATUS_PREARM_CHECK,
                                     MAV_SYS_STATUS_PREARM_CHECK, 0, 0, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    // The timer is a child of the fake vehicle, and the lambda has that vehicle as its context, so
    // the sending ends when cleanup() deletes it. The message is captured by value because the
    // local one is gone by then.
    auto* feed = new QTimer(_fake);
    FakeVehicle* fake = _fake;
    connect(feed, &QTimer::timeout, fake, [fake, status] { fake->sendMessage(status); });
    feed->start(200);
    QTRY_COMPARE_WITH_TIMEOUT(vehicle->stateText(), QStringLiteral("Visual navigation monitoring app not detected."),
                              5000);

    _apps->listMonitor = true;
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->visualNavigationAppPresent(), 10000);
    // The text follows the monitor's first answer (asked every five seconds).
    QTRY_COMPARE_WITH_TIMEOUT(vehicle->stateText(),
                              QStringLiteral("Visual navigation app not ready, see active tasks for details"), 8000);

    _apps->monitorBody = R"({"system_status":{"ready":true}})";
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->visualNavigationReady(), 12000);
    // Only the start is compared, so whatever follows "Ready" in the text is left open.
    QTRY_VERIFY(vehicle->stateText().startsWith(QLatin1String("Ready")));
}

// With the app listed, a reading counts when both its component (90) and its sensor id (100)
// match. The third and fourth rows get one of the two right and are refused, which shows that
// neither is enough alone.
void VehicleVisualNavigationTest::distanceFromTheCameraSensorApp_data()
{
    QTest::addColumn<bool>("appListed");
    QTest::addColumn<int>("component");
    QTest::addColumn<int>("sensorId");
    QTest::addColumn<bool>("taken");

    QTest::newRow("no app, autopilot's sensor") << false << 1 << 0 << true;
    QTest::newRow("app, autopilot's sensor") << true << 1 << 0 << false;
    QTest::newRow("app, its component, another sensor") << true << 90 << 1 << false;
    QTest::newRow("app, another component, its sensor id") << true << 1 << 100 << false;
    QTest::newRow("app, its own sensor") << true << 90 << 100 << true;
}

// While the companion runs its camera distance sensor, the distance read-outs come
// from that sensor alone; the rotation facts take every sensor as before.
void VehicleVisualNavigationTest::distanceFromTheCameraSensorApp()
{
    QFETCH(bool, appListed);
    QFETCH(int, component);
    QFETCH(int, sensorId);
    QFETCH(bool, taken);

    _apps->listDistanceSensor = appListed;
    Vehicle* vehicle = startVehicle();
    QVERIFY(vehicle);
    // The apps are looked up together: the monitor's entry tells the list was read.
    QTRY_VERIFY_WITH_TIMEOUT(veridonEntry(vehicle), 10000);

    mavlink_message_t m;
    // MAVLink gives these distances in centimetres: range 10 to 4000, reading 250. The 77 at the
    // end is the signal quality.
    mavlink_msg_distance_sensor_pack_chan(9, static_cast<uint8_t>(component), MAVLINK_COMM_0, &m, 0, 10, 4000, 250,
                                          MAV_DISTANCE_SENSOR_LASER, static_cast<uint8_t>(sensorId),
                                          MAV_SENSOR_ROTATION_PITCH_270, 0, 0, 0, nullptr, 77);
    // The signal is emitted directly and not sent over UDP, so the message has been handled when
    // emit returns and the checks need no waiting.
    emit _f->protocol.messageReceived(vehicle->priorityLink(), m);
    FactGroup* group = vehicle->distanceSensorFactGroup();
    // 250 cm becomes 2.5 m in this fact, in the refused rows too. The read-outs below keep
    // centimetres.
    QCOMPARE(group->getFact(QStringLiteral("rotationPitch270"))->rawValue().toDouble(), 2.5);
    if (taken) {
        QCOMPARE(group->getFact(QStringLiteral("currentDistance"))->rawValue().toInt(), 250);
        QCOMPARE(group->getFact(QStringLiteral("signalQuality"))->rawValue().toInt(), 77);
        QCOMPARE(group->getFact(QStringLiteral("maxDistance"))->rawValue().toInt(), 4000);
    } else {
        // The value before the message is not pinned down here; what matters is that this reading
        // did not get in.
        QVERIFY(group->getFact(QStringLiteral("currentDistance"))->rawValue().toInt() != 250);
        QVERIFY(group->getFact(QStringLiteral("maxDistance"))->rawValue().toInt() != 4000);
    }
}

QTEST_GUILESS_MAIN(VehicleVisualNavigationTest)
#include "tst_VehicleVisualNavigation.moc"
