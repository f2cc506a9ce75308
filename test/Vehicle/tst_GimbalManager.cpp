/*
 * Runs the gimbal manager against a fake vehicle and checks both directions: what it learns from
 * the gimbal's messages and what it sends back. init() builds station, fake vehicle and fake
 * gimbal anew for each test or data row, _connect() brings the vehicle up, and _discovered() waits
 * until the gimbal is known. Tests of exact signals and angles connect without the gimbal and hand
 * its messages straight to the manager; tests of commands mostly let the gimbal run and read what
 * it received. Several pauses are tied to the manager's 50 ms throttle and must stay above it.
 */
#include "VehicleTestSupport.h"

#include "FakeGimbal.h"
#include "GimbalManager.h"

#include <cmath>

// The gimbal manager against the fake vehicle and its gimbal (component 154) over UDP
// loopback: discovery, identity and firmware check, control state, orientation from
// attitude and mount reports, and the control commands with both protocols.

namespace {

constexpr int kSys = 7;

// Absolute, inclusive tolerance. A NaN on either side gives false, so an angle without a value
// does not pass.
bool near(double a, double b, double tolerance = 1e-3)
{
    return std::fabs(a - b) <= tolerance;
}

// A message as the given component of the vehicle sends it.
mavlink_message_t from(mavlink_message_t message, int componentId)
{
    // Works on the by-value copy, so the caller's message stays as it was; the sender becomes
    // system 7 with the given component.
    FakeVehicle::finalize(message, kSys, static_cast<uint8_t>(componentId), 0, false);
    return message;
}

mavlink_message_t heartbeatOfType(uint8_t type)
{
    mavlink_message_t message;
    mavlink_msg_heartbeat_pack(0, 0, &message, type, MAV_AUTOPILOT_INVALID, 0, 0, MAV_STATE_ACTIVE);
    return message;
}

} // namespace

class GimbalManagerTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void discoveryReadsIdentity();
    void heartbeatTypes_data();
    void heartbeatTypes();
    void controlState_data();
    void controlState();
    void firmwareVersionText_data();
    void firmwareVersionText();
    void firmwareCheckSignalsOnce();
    void mountOrientationOnlyWithoutManager();
    void attitudeChangesAboveThreshold();
    void yawLockIsRelativeToHeading();
    void unnormalisedQuaternionIsDropped();

    void takesControlBeforeSending();
    void manualRatesAndThrottle();
    void zeroRatesStopAfterThree();
    void anglesComeBackInTheAttitude();
    void defaultArgumentsFromQml();
    void pausedOrNoGimbalSendsNothing();
    void mountProtocol_data();
    void mountProtocol();

private:
    // With false the fake gimbal stays silent until the test starts it or passes its messages to
    // the manager itself.
    bool _connect(bool withGimbal = true);
    GimbalManager* _manager() const { return _vehicle ? _vehicle->gimbalManager() : nullptr; }
    bool _discovered();
    int _commandsTo(int command, int component) const;

    VehicleFixture* _f = nullptr;
    FakeVehicle*    _fake = nullptr;
    FakeGimbal*     _gimbal = nullptr;
    // Borrowed from the fixture: not deleted here, and set to null once the fixture is gone.
    Vehicle*        _vehicle = nullptr;
};

void GimbalManagerTest::init()
{
    _f = new VehicleFixture;
    _fake = new FakeVehicle(kSys, 1);
    // The gimbal is given the fake vehicle it belongs to, so the fake has to exist first.
    _gimbal = new FakeGimbal(_fake);
}

void GimbalManagerTest::cleanup()
{
    // Both senders stop before the station goes away, and the gimbal is deleted before the fake
    // vehicle it was given. Qt Test calls cleanup() after a failed test too, so nothing here may
    // assume that _connect() ran.
    _gimbal->stop();
    _fake->stopHeartbeats();
    delete _f;
    _f = nullptr;
    delete _gimbal;
    _gimbal = nullptr;
    delete _fake;
    _fake = nullptr;
    _vehicle = nullptr;
}

bool GimbalManagerTest::_connect(bool withGimbal)
{
    if (!_f->connectVehicle(*_fake, QStringLiteral("udp"))) {
        return false;
    }
    // The station learns of the vehicle from its heartbeats, so they must run before the wait.
    _fake->startHeartbeats(200);
    _vehicle = _f->waitForVehicle(kSys);
    if (_vehicle && withGimbal) {
        _gimbal->start(100);
    }
    return _vehicle != nullptr;
}

bool GimbalManagerTest::_discovered()
{
    // The version text comes with the device information, after the manager information, and is
    // waited for because later checks read it. The return value rests on the first two conditions
    // alone.
    WAIT_UNTIL(_manager()->hasGimbal() && _manager()->managerInformationReceived()
               && _manager()->firmwareVersion() != QLatin1String("Unknown"), 5000);
    return _manager()->hasGimbal() && _manager()->managerInformationReceived();
}

int GimbalManagerTest::_commandsTo(int command, int component) const
{
    int count = 0;
    for (const FakeVehicle::ReceivedCommand& c : _fake->receivedCommands()) {
        count += (c.command == command && c.targetComponent == component) ? 1 : 0;
    }
    return count;
}

// ---- discovery and identity ----

void GimbalManagerTest::discoveryReadsIdentity()
{
    QVERIFY(_connect(false));
    GimbalManager* manager = _manager();
    QVERIFY(manager);
    // The spies are in place before the gimbal starts; connected later, they could miss the single
    // hasGimbal and roiSupported signals counted below.
    QSignalSpy info(manager, &GimbalManager::gimbalInfoChanged);
    QSignalSpy roi(manager, &GimbalManager::roiSupportedChanged);
    QSignalSpy has(manager, &GimbalManager::hasGimbalChanged);
    _gimbal->start(100);
    QVERIFY(_discovered());

    // The heartbeat of a new gimbal asks for its manager information, the record asks
    // for the device information; the answers give identity and capabilities.
    QVERIFY(_gimbal->commandCount(MAV_CMD_REQUEST_MESSAGE) >= 2);
    QCOMPARE(manager->firmwareVersion(), QStringLiteral("1.2.3"));
    QCOMPARE(manager->vendor(), QStringLiteral("Fakeworks"));
    QCOMPARE(manager->gimbalModel(), QStringLiteral("FG-1"));
    QVERIFY(manager->firmwareVersionError().isEmpty());
    QVERIFY(manager->roiSupported());
    // Exactly one each for ROI support and presence, although the gimbal keeps sending; a repeat
    // of a known value must not signal.
    QCOMPARE(roi.count(), 1);
    QVERIFY(info.count() >= 1);
    QCOMPARE(has.count(), 1);
    QCOMPARE(manager->gimbalDevices().keys(), QList<uint8_t>({ uint8_t(FakeGimbal::kComponentId) }));
    QVERIFY(manager->absoluteOrientation().has_value());

    // Its heartbeats keep asking for device information only until the version was checked.
    const int deviceRequests = _gimbal->commandCount(MAV_CMD_REQUEST_MESSAGE);
    QTest::qWait(500);
    // One extra is allowed, since a request may have been on its way when the count was taken.
    QVERIFY(_gimbal->commandCount(MAV_CMD_REQUEST_MESSAGE) - deviceRequests <= 1);
}

void GimbalManagerTest::heartbeatTypes_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("component");
    QTest::addColumn<int>("requests");
    // The component ids are not that of the fake gimbal, which is not started either, so no answer
    // to a request comes.
    QTest::newRow("gimbal") << int(MAV_TYPE_GIMBAL) << 160 << 1;
    QTest::newRow("camera") << int(MAV_TYPE_CAMERA) << 100 << 0;
    QTest::newRow("quadrotor") << int(MAV_TYPE_QUADROTOR) << 161 << 0;
}

void GimbalManagerTest::heartbeatTypes()
{
    QFETCH(int, type);
    QFETCH(int, component);
    QFETCH(int, requests);
    QVERIFY(_connect(false));
    _fake->clearReceived();
    _fake->sendMessage(from(heartbeatOfType(static_cast<uint8_t>(type)), component));
    QTest::qWait(300);
    // A new gimbal is asked for its manager information first (the queue sends one
    // command at a time to a component, so the device request waits behind it).
    int managerRequests = 0;
    for (const FakeVehicle::ReceivedCommand& c : _fake->receivedCommands()) {
        // param1 of MAV_CMD_REQUEST_MESSAGE is the id of the message wanted. The second check
        // below counts requests of any id and so shows that no other one went out.
        managerRequests += (c.command == MAV_CMD_REQUEST_MESSAGE && c.targetComponent == component
                            && int(c.param1) == MAVLINK_MSG_ID_GIMBAL_MANAGER_INFORMATION) ? 1 : 0;
    }
    QCOMPARE(managerRequests, requests);
    QCOMPARE(_commandsTo(MAV_CMD_REQUEST_MESSAGE, component), requests);
    // A heartbeat alone does not fill the device map; without an answer there is no entry.
    QVERIFY(_manager()->gimbalDevices().isEmpty());
}

void GimbalManagerTest::controlState_data()
{
    QTest::addColumn<int>("primarySystem");
    QTest::addColumn<int>("primaryComponent");
    QTest::addColumn<int>("state");
    QTest::newRow("nobody") << 0 << 0 << int(GimbalDeviceInformation::ControlStateFree);
    // The station identifies itself as system 255, component 190. Both have to match: 255 with 191
    // and 9 with 190 count as somebody else, and 0 with 0 as free.
    QTest::newRow("this station") << 255 << 190 << int(GimbalDeviceInformation::ControlStateInControl);
    QTest::newRow("own system, other component") << 255 << 191 << int(GimbalDeviceInformation::ControlStateOtherInControl);
    QTest::newRow("other station") << 9 << 190 << int(GimbalDeviceInformation::ControlStateOtherInControl);
}

void GimbalManagerTest::controlState()
{
    QFETCH(int, primarySystem);
    QFETCH(int, primaryComponent);
    QFETCH(int, state);
    _gimbal->setPrimaryControl(static_cast<uint8_t>(primarySystem), static_cast<uint8_t>(primaryComponent));
    QVERIFY(_connect());
    QVERIFY(_discovered());
    GimbalDeviceInformation* device = _manager()->gimbalDevices().value(FakeGimbal::kComponentId);
    QVERIFY(device);
    WAIT_UNTIL(device->controlState() == state, 3000);
    QCOMPARE(int(device->controlState()), state);
    QCOMPARE(int(device->componentId()), FakeGimbal::kComponentId);
}

void GimbalManagerTest::firmwareVersionText_data()
{
    QTest::addColumn<uint>("firmware");
    QTest::addColumn<QByteArray>("vendor");
    QTest::addColumn<QByteArray>("model");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");
    // The version is packed with its first number in the lowest byte: 0x00020103 holds 03, 01 and
    // 02 from the bottom up and reads 3.1.2. The next row sets the top byte to 09 and must read
    // the same.
    QTest::newRow("bytes 3.1.2") << 0x00020103u << QByteArray("Fakeworks") << QByteArray("ZQM-TS4") << "3.1.2" << "";
    QTest::newRow("top byte ignored") << 0x09020103u << QByteArray("Fakeworks") << QByteArray("ZQM-TS4") << "3.1.2" << "";
    // Equal to the minimum passes; the error appears just below it, at 2.0.0 in the next row.
    QTest::newRow("at the minimum") << 0x00010002u << QByteArray("Quillon Systems") << QByteArray("ZQM-TS4") << "2.0.1" << "";
    QTest::newRow("below the minimum") << 0x00000002u << QByteArray("Quillon Systems") << QByteArray("ZQM-TS4") << "2.0.0"
        << "Model ZQM-TS4 requires version greater than 2.0.1. Current version is 2.0.0.";
    QTest::newRow("above the minimum") << 0x00000102u << QByteArray("Quillon") << QByteArray("K5V2") << "2.1.0" << "";
    // The minimum depends on the model: 1.7.6 passes for this one, while 1.9.9 in the next row
    // fails against 2.0.0.
    QTest::newRow("old Dolvek") << 0x00060701u << QByteArray("Quillon") << QByteArray("Dolvek Duo") << "1.7.6" << "";
    QTest::newRow("old Tessaryn") << 0x00090901u << QByteArray("Quillon") << QByteArray("Tessaryn") << "1.9.9"
        << "Model Tessaryn requires version greater than 2.0.0. Current version is 1.9.9.";
    // 1.0.0 is under the minimum of this model, but the lower-case spelling is not recognised as
    // the vendor, so no error is raised. An unknown model from a known vendor passes the same way.
    QTest::newRow("lower-case vendor") << 0x00000001u << QByteArray("quillon") << QByteArray("ZQM-TS4") << "1.0.0" << "";
    QTest::newRow("unknown model") << 0x00000001u << QByteArray("Quillon") << QByteArray("ZQM-X") << "1.0.0" << "";
}

void GimbalManagerTest::firmwareVersionText()
{
    QFETCH(uint, firmware);
    QFETCH(QByteArray, vendor);
    QFETCH(QByteArray, model);
    QFETCH(QString, text);
    QFETCH(QString, error);
    QVERIFY(_connect(false));
    FakeGimbal::Identity identity;
    identity.vendor = vendor;
    identity.model = model;
    identity.firmwareVersion = firmware;
    _gimbal->setIdentity(identity);
    QSignalSpy incompatible(_manager(), &GimbalManager::gimbalFirmwareCompatible);
    _manager()->handleMavlinkMessages(from(_gimbal->deviceInformation(), FakeGimbal::kComponentId));
    QCOMPARE(_manager()->firmwareVersion(), text);
    QCOMPARE(_manager()->vendor(), QString::fromLatin1(vendor));
    QCOMPARE(_manager()->gimbalModel(), QString::fromLatin1(model));
    QCOMPARE(_manager()->firmwareVersionError(), error);
    // The signal reports failures; a version that passes, or is not checked, sends nothing.
    QCOMPARE(incompatible.count(), error.isEmpty() ? 0 : 1);
    if (!error.isEmpty()) {
        QCOMPARE(incompatible.first().first().toBool(), false);
    }
}

void GimbalManagerTest::firmwareCheckSignalsOnce()
{
    QVERIFY(_connect(false));
    FakeGimbal::Identity identity;
    identity.vendor = "Quillon";
    identity.model = "ZQM-TS4";
    identity.firmwareVersion = 0x00000002;  // 2.0.0
    _gimbal->setIdentity(identity);
    GimbalManager* manager = _manager();
    QSignalSpy incompatible(manager, &GimbalManager::gimbalFirmwareCompatible);
    QSignalSpy versions(manager, &GimbalManager::firmwareVersionChanged);
    const mavlink_message_t information = from(_gimbal->deviceInformation(), FakeGimbal::kComponentId);
    manager->handleMavlinkMessages(information);
    manager->handleMavlinkMessages(information);
    // The second, identical message changes nothing and must not repeat the warning or the version
    // signal.
    QCOMPARE(incompatible.count(), 1);
    QCOMPARE(versions.count(), 1);

    // A passing version later leaves the earlier error text.
    identity.firmwareVersion = 0x00010002;  // 2.0.1
    _gimbal->setIdentity(identity);
    manager->handleMavlinkMessages(from(_gimbal->deviceInformation(), FakeGimbal::kComponentId));
    QCOMPARE(incompatible.count(), 1);
    QVERIFY(manager->firmwareVersionError().contains(QLatin1String("2.0.0")));
}

// ---- orientation ----

void GimbalManagerTest::mountOrientationOnlyWithoutManager()
{
    QVERIFY(_connect(false));
    GimbalManager* manager = _manager();
    const float level[4] = { 1, 0, 0, 0 };
    // Attitude before any manager information: ignored.
    manager->handleMavlinkMessages(from(_gimbal->attitudeStatus(level, 0), FakeGimbal::kComponentId));
    QVERIFY(!manager->hasGimbal());

    // The report comes from component 1, not from the gimbal. With no manager information yet it
    // is accepted as the source of the angles, so it sets the presence of a gimbal together with
    // roll 1, pitch -20 and yaw 30.
    manager->handleMavlinkMessages(from(_gimbal->mountOrientation(1, -20, 30), 1));
    QVERIFY(manager->hasGimbal());
    QVERIFY(near(manager->gimbalPitch(), -20));
    QVERIFY(near(manager->gimbalYaw(), 30));
    QVERIFY(near(manager->gimbalRoll(), 1));

    manager->handleMavlinkMessages(from(_gimbal->managerInformation(), FakeGimbal::kComponentId));
    // Manager information has arrived, so the -60 and 90 of this mount report are ignored and the
    // angles keep -20 and 30. Taking both sources would make the angles jump between them.
    manager->handleMavlinkMessages(from(_gimbal->mountOrientation(0, -60, 90), 1));
    QVERIFY(near(manager->gimbalPitch(), -20));
    QVERIFY(near(manager->gimbalYaw(), 30));
}

void GimbalManagerTest::attitudeChangesAboveThreshold()
{
    QVERIFY(_connect(false));
    GimbalManager* manager = _manager();
    manager->handleMavlinkMessages(from(_gimbal->managerInformation(), FakeGimbal::kComponentId));
    QSignalSpy has(manager, &GimbalManager::hasGimbalChanged);
    QSignalSpy pitch(manager, &GimbalManager::gimbalPitchChanged);
    QSignalSpy yaw(manager, &GimbalManager::gimbalYawChanged);

    // The first report sets hasGimbal even when every angle is 0.
    _gimbal->setAttitude(0, 0, 0);
    manager->handleMavlinkMessages(from(_gimbal->attitudeStatus(), FakeGimbal::kComponentId));
    QCOMPARE(has.count(), 1);
    QCOMPARE(pitch.count(), 0);

    // 0.04 degrees off the last signalled value lies under the threshold and stays silent, so
    // small jitter does not wake bindings; -30 lies well over it.
    _gimbal->setAttitude(0, -0.04f, 0);
    manager->handleMavlinkMessages(from(_gimbal->attitudeStatus(), FakeGimbal::kComponentId));
    QCOMPARE(pitch.count(), 0);

    _gimbal->setAttitude(0, -30, 20);
    manager->handleMavlinkMessages(from(_gimbal->attitudeStatus(), FakeGimbal::kComponentId));
    QCOMPARE(pitch.count(), 1);
    QCOMPARE(yaw.count(), 1);
    QCOMPARE(has.count(), 1);
    QVERIFY2(near(manager->gimbalPitch(), -30, 0.01), qPrintable(QString::number(manager->gimbalPitch())));
    QVERIFY2(near(manager->gimbalYaw(), 20, 0.01), qPrintable(QString::number(manager->gimbalYaw())));

    // A yaw to the left of the nose reads 0..360.
    _gimbal->setAttitude(0, -10, -15);
    manager->handleMavlinkMessages(from(_gimbal->attitudeStatus(), FakeGimbal::kComponentId));
    QVERIFY2(near(manager->gimbalYaw(), 345, 0.01), qPrintable(QString::number(manager->gimbalYaw())));
}

void GimbalManagerTest::yawLockIsRelativeToHeading()
{
    QVERIFY(_connect(false));
    GimbalManager* manager = _manager();
    manager->handleMavlinkMessages(from(_gimbal->managerInformation(), FakeGimbal::kComponentId));
    // The heading is set by hand. With yaw lock the reported yaw of 10 counts from north, so
    // relative to the nose it is 10 - 350 = -340, wrapped to 20.
    _vehicle->heading()->setRawValue(350.0);
    _gimbal->setAttitude(0, -20, 10, GIMBAL_DEVICE_FLAGS_ROLL_LOCK | GIMBAL_DEVICE_FLAGS_PITCH_LOCK | GIMBAL_DEVICE_FLAGS_YAW_LOCK);
    manager->handleMavlinkMessages(from(_gimbal->attitudeStatus(), FakeGimbal::kComponentId));
    QVERIFY2(near(manager->gimbalYaw(), 20, 0.01), qPrintable(QString::number(manager->gimbalYaw())));

    // With all three locks the reported quaternion is the earth-frame orientation.
    const std::optional<GimbalManager::Orientation> q = manager->absoluteOrientation();
    QVERIFY(q);
    // Product of the yaw and pitch half-angle rotations with roll 0: w = 0.9848 × 0.9962 = 0.981
    // and z = 0.9848 × 0.0872 = 0.086. The heading of 350 must not enter here.
    const double halfPitch = qDegreesToRadians(-20.0) / 2, halfYaw = qDegreesToRadians(10.0) / 2;
    QVERIFY(near(q->w, std::cos(halfPitch) * std::cos(halfYaw), 1e-5));
    QVERIFY(near(q->z, std::cos(halfPitch) * std::sin(halfYaw), 1e-5));
}

void GimbalManagerTest::unnormalisedQuaternionIsDropped()
{
    QVERIFY(_connect(false));
    GimbalManager* manager = _manager();
    manager->handleMavlinkMessages(from(_gimbal->managerInformation(), FakeGimbal::kComponentId));
    const uint16_t locks = GIMBAL_DEVICE_FLAGS_ROLL_LOCK | GIMBAL_DEVICE_FLAGS_PITCH_LOCK | GIMBAL_DEVICE_FLAGS_YAW_LOCK;
    const float tooLong[4] = { 1.01f, 0, 0, 0 };
    // Has to be set before the call that logs the warning; it also makes the test fail if the
    // warning does not come.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Quaternion is not normalized:")));
    manager->handleMavlinkMessages(from(_gimbal->attitudeStatus(tooLong, locks), FakeGimbal::kComponentId));
    QVERIFY(!manager->absoluteOrientation());
    QVERIFY(!manager->hasGimbal());

    // Without all three locks the orientation is built from the angles and the heading.
    const float level[4] = { 1, 0, 0, 0 };
    manager->handleMavlinkMessages(from(_gimbal->attitudeStatus(level, GIMBAL_DEVICE_FLAGS_ROLL_LOCK), FakeGimbal::kComponentId));
    QVERIFY(manager->absoluteOrientation());
    QVERIFY(manager->hasGimbal());
}

// ---- control ----

void GimbalManagerTest::takesControlBeforeSending()
{
    _gimbal->setGiveControl(false);
    QVERIFY(_connect());
    QVERIFY(_discovered());
    GimbalManager* manager = _manager();

    // Nobody controls the gimbal: each request asks for control and sends nothing else.
    for (int i = 0; i < 3; i++) {
        // Longer than the throttle; without it the later requests would be dropped and fewer than
        // three would reach the gimbal.
        QTest::qWait(60);
        manager->gimbalControlManual(1, -1);
    }
    WAIT_UNTIL(_gimbal->commandCount(MAV_CMD_DO_GIMBAL_MANAGER_CONFIGURE) >= 3, 3000);
    QCOMPARE(_gimbal->commandCount(MAV_CMD_DO_GIMBAL_MANAGER_CONFIGURE), 3);
    const FakeVehicle::ReceivedCommand configure = _gimbal->commands().last();
    QCOMPARE(configure.command, uint16_t(MAV_CMD_DO_GIMBAL_MANAGER_CONFIGURE));
    // The command names who is to take primary control, here the station's own 255 and 190.
    QCOMPARE(configure.param1, 255.0f);
    QCOMPARE(configure.param2, 190.0f);
    QCOMPARE(int(configure.targetComponent), FakeGimbal::kComponentId);
    QTest::qWait(200);
    QVERIFY(_gimbal->manualControls().isEmpty());

    // Once the status names this station, the rates go out.
    _gimbal->setGiveControl(true);
    QTest::qWait(60);
    // The station is not yet in control, so this call just asks again and its rates are lost. The
    // next one, made after the status names the station, is the single one that gets through.
    manager->gimbalControlManual(1, -1);
    GimbalDeviceInformation* device = manager->gimbalDevices().value(FakeGimbal::kComponentId);
    WAIT_UNTIL(device->controlState() == GimbalDeviceInformation::ControlStateInControl, 3000);
    QTest::qWait(60);
    manager->gimbalControlManual(1, -1);
    WAIT_UNTIL(!_gimbal->manualControls().isEmpty(), 3000);
    QCOMPARE(_gimbal->manualControls().size(), 1);
}

void GimbalManagerTest::manualRatesAndThrottle()
{
    // Names the station as controller from the start, so the first stick movement is sent instead
    // of being spent on a request for control.
    _gimbal->setPrimaryControl(255, 190);
    QVERIFY(_connect());
    QVERIFY(_discovered());
    GimbalManager* manager = _manager();
    GimbalDeviceInformation* device = manager->gimbalDevices().value(FakeGimbal::kComponentId);
    WAIT_UNTIL(device->controlState() == GimbalDeviceInformation::ControlStateInControl, 3000);

    QTest::qWait(60);
    manager->gimbalControlManual(1, -1);
    QTest::qWait(30);
    manager->gimbalControlManual(1, -1);      // inside the 50 ms: dropped
    manager->centerGimbal();                  // a forced preset passes the throttle
    WAIT_UNTIL(_gimbal->manualControls().size() >= 1 && _gimbal->setAttitudes().size() >= 1, 3000);
    // The pause lets a wrongly sent second message show up; a count of one means the call after 30
    // ms was dropped.
    QTest::qWait(200);
    QCOMPARE(_gimbal->manualControls().size(), 1);
    const mavlink_gimbal_manager_set_manual_control_t manual = _gimbal->manualControls().first();
    // Sensitivity 0.5, no zoom, no inversion: factor 0.75.
    QCOMPARE(manual.pitch_rate, 0.75f);
    QCOMPARE(manual.yaw_rate, -0.75f);
    // NaN in the angle fields tells a MAVLink gimbal manager to ignore them and follow the rates.
    QVERIFY(std::isnan(manual.pitch) && std::isnan(manual.yaw));
    QCOMPARE(manual.flags, uint32_t(GIMBAL_MANAGER_FLAGS_ROLL_LOCK | GIMBAL_MANAGER_FLAGS_PITCH_LOCK));
    QCOMPARE(int(manual.gimbal_device_id), FakeGimbal::kComponentId);
    QCOMPARE(int(manual.target_system), kSys);

    QCOMPARE(_gimbal->setAttitudes().size(), 1);
    const mavlink_gimbal_manager_set_attitude_t centre = _gimbal->setAttitudes().first();
    // 12 is the roll lock 4 plus the pitch lock 8, the same pair as in the manual control. Without
    // the yaw lock the yaw is relative to the nose of the vehicle.
    QCOMPARE(centre.flags, uint32_t(12));
    QCOMPARE(centre.q[0], 1.0f);
    QCOMPARE(centre.q[2], 0.0f);
    QVERIFY(std::isnan(centre.angular_velocity_y) && std::isnan(centre.angular_velocity_z));
    // Device 0 addresses all gimbal devices of the manager, while the manual control above names
    // its device.
    QCOMPARE(int(centre.gimbal_device_id), 0);
}

void GimbalManagerTest::zeroRatesStopAfterThree()
{
    _gimbal->setPrimaryControl(255, 190);
    QVERIFY(_connect());
    QVERIFY(_discovered());
    GimbalManager* manager = _manager();
    WAIT_UNTIL(manager->gimbalDevices().value(FakeGimbal::kComponentId)->controlState()
                   == GimbalDeviceInformation::ControlStateInControl, 3000);
    // Eight positions give six messages. Of the five zeros after the first movement the last two
    // are held back; the 0.2 starts the count again, so the final zero goes out.
    const QList<QPair<double, double>> stick = { { 0.5, 0 }, { 0, 0 }, { 0, 0 }, { 0, 0 }, { 0, 0 }, { 0, 0 }, { 0, 0.2 }, { 0, 0 } };
    for (const auto& position : stick) {
        QTest::qWait(60);
        manager->gimbalControlManual(position.first, position.second);
    }
    WAIT_UNTIL(_gimbal->manualControls().size() >= 6, 3000);
    QTest::qWait(200);
    // movement, three zeros, nothing, movement, one zero
    QCOMPARE(_gimbal->manualControls().size(), 6);
    // 0.5 × 0.75 = 0.375, and further down 0.2 × 0.75 = 0.15.
    QCOMPARE(_gimbal->manualControls().at(0).pitch_rate, 0.375f);
    for (int i = 1; i <= 3; i++) {
        QCOMPARE(_gimbal->manualControls().at(i).pitch_rate, 0.0f);
    }
    QCOMPARE(_gimbal->manualControls().at(4).yaw_rate, 0.15f);
    QCOMPARE(_gimbal->manualControls().at(5).yaw_rate, 0.0f);
}

void GimbalManagerTest::anglesComeBackInTheAttitude()
{
    QVERIFY(_connect());
    QVERIFY(_discovered());
    GimbalManager* manager = _manager();
    // The first request takes control; the next one moves the gimbal.
    manager->setPitchYaw(-30, 20);
    WAIT_UNTIL(manager->gimbalDevices().value(FakeGimbal::kComponentId)->controlState()
                   == GimbalDeviceInformation::ControlStateInControl, 3000);
    manager->setPitchYaw(-30, 20);
    // The full circle: the set-attitude message goes out, the fake gimbal takes the angles over,
    // and its next attitude report brings them back into the manager.
    WAIT_UNTIL(near(manager->gimbalPitch(), -30, 0.1) && near(manager->gimbalYaw(), 20, 0.1), 3000);
    QVERIFY2(near(manager->gimbalPitch(), -30, 0.1), qPrintable(QString::number(manager->gimbalPitch())));
    QVERIFY2(near(manager->gimbalYaw(), 20, 0.1), qPrintable(QString::number(manager->gimbalYaw())));

    // Steps move from there, a degree at a time.
    QTest::qWait(60);
    manager->gimbalPitchStep(1);
    WAIT_UNTIL(near(manager->gimbalPitch(), -29, 0.1), 3000);
    QVERIFY(near(manager->gimbalPitch(), -29, 0.1));
    const mavlink_gimbal_manager_set_attitude_t step = _gimbal->setAttitudes().last();
    QCOMPARE(step.flags, uint32_t(0));
    QCOMPARE(step.angular_velocity_y, 0.0f);
    // Angular velocities travel in radians: 0.75 degrees arrive as about 0.01309.
    QVERIFY(near(step.angular_velocity_z, qDegreesToRadians(0.75), 1e-6));
}

void GimbalManagerTest::defaultArgumentsFromQml()
{
    _gimbal->setPrimaryControl(255, 190);
    QVERIFY(_connect());
    QVERIFY(_discovered());
    GimbalManager* manager = _manager();
    WAIT_UNTIL(manager->gimbalDevices().value(FakeGimbal::kComponentId)->controlState()
                   == GimbalDeviceInformation::ControlStateInControl, 3000);

    // setPitchYaw with one argument: yaw 0, centre flags, forced.
    QVERIFY(QMetaObject::invokeMethod(manager, "setPitchYaw", Q_ARG(double, -40)));
    WAIT_UNTIL(_gimbal->setAttitudes().size() == 1, 3000);
    mavlink_gimbal_manager_set_attitude_t set = _gimbal->setAttitudes().last();
    QCOMPARE(set.flags, uint32_t(12));
    // With roll and yaw 0 the y part is the sine of half the pitch: sin(-20°) = -0.342.
    QVERIFY(near(set.q[2], std::sin(qDegreesToRadians(-40.0) / 2), 1e-6));
    QCOMPARE(set.q[3], 0.0f);

    // Four arguments: not forced (inside the throttle it is dropped), flags 0.
    QVERIFY(QMetaObject::invokeMethod(manager, "gimbalControlValue", Q_ARG(double, -10), Q_ARG(double, 5), Q_ARG(double, 0),
                                      Q_ARG(double, 0)));
    // Long enough to show that nothing came and to let the 50 ms run out for the same call below.
    QTest::qWait(80);
    QCOMPARE(_gimbal->setAttitudes().size(), 1);
    QVERIFY(QMetaObject::invokeMethod(manager, "gimbalControlValue", Q_ARG(double, -10), Q_ARG(double, 5), Q_ARG(double, 0),
                                      Q_ARG(double, 0)));
    WAIT_UNTIL(_gimbal->setAttitudes().size() == 2, 3000);
    QCOMPARE(_gimbal->setAttitudes().last().flags, uint32_t(0));

    // Five arguments: forced, flags 0.
    QVERIFY(QMetaObject::invokeMethod(manager, "gimbalControlValue", Q_ARG(double, -11), Q_ARG(double, 5), Q_ARG(double, 0),
                                      Q_ARG(double, 0), Q_ARG(bool, true)));
    WAIT_UNTIL(_gimbal->setAttitudes().size() == 3, 3000);
    QCOMPARE(_gimbal->setAttitudes().last().flags, uint32_t(0));
}

void GimbalManagerTest::pausedOrNoGimbalSendsNothing()
{
    _gimbal->setPrimaryControl(255, 190);
    QVERIFY(_connect(false));
    GimbalManager* manager = _manager();
    // No gimbal has reported yet, so none of the three calls may fall back to the mount command.
    manager->centerGimbal();
    manager->toNadir();
    manager->gimbalYawStep(1);
    QTest::qWait(200);
    QCOMPARE(_fake->commandCount(MAV_CMD_DO_MOUNT_CONTROL), 0);

    _gimbal->start(100);
    QVERIFY(_discovered());
    WAIT_UNTIL(manager->gimbalDevices().value(FakeGimbal::kComponentId)->controlState()
                   == GimbalDeviceInformation::ControlStateInControl, 3000);
    manager->pauseGimbalControl(true);
    // Past the throttle, so that the paused state alone explains the silence.
    QTest::qWait(60);
    manager->centerGimbal();
    manager->gimbalControlManual(1, 1);
    QTest::qWait(200);
    QVERIFY(_gimbal->setAttitudes().isEmpty());
    QVERIFY(_gimbal->manualControls().isEmpty());
    manager->pauseGimbalControl(false);
    manager->centerGimbal();
    WAIT_UNTIL(_gimbal->setAttitudes().size() == 1, 3000);
    QCOMPARE(_gimbal->setAttitudes().size(), 1);
}

void GimbalManagerTest::mountProtocol_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<float>("param1");
    QTest::addColumn<float>("param3");
    // param1 is the pitch and param3 the yaw, both scaled by the factor 0.75: full stick gives
    // 0.75 × 90 = 67.5 and 0.75 × -180 = -135, nadir gives 0.75 × -90 = -67.5, and the angles -20
    // and 10 become -15 and 7.5.
    QTest::newRow("manual rates") << "manual" << 67.5f << -135.0f;
    QTest::newRow("nadir") << "nadir" << -67.5f << 0.0f;
    QTest::newRow("angles") << "angles" << -15.0f << 7.5f;
}

// A vehicle that shows no gimbal manager is steered with MAV_CMD_DO_MOUNT_CONTROL.
void GimbalManagerTest::mountProtocol()
{
    QFETCH(QString, action);
    QFETCH(float, param1);
    QFETCH(float, param3);
    QVERIFY(_connect(false));
    GimbalManager* manager = _manager();
    // A mount report from component 1 makes the gimbal known while no manager information exists;
    // that combination selects the mount command.
    _fake->sendMessage(from(_gimbal->mountOrientation(0, -10, 0), 1));
    WAIT_UNTIL(manager->hasGimbal(), 3000);
    QVERIFY(manager->hasGimbal());
    _fake->clearReceived();
    QTest::qWait(60);
    if (action == QLatin1String("manual")) {
        manager->gimbalControlManual(1, -1);
    } else if (action == QLatin1String("nadir")) {
        manager->toNadir();
    } else {
        manager->gimbalControlValue(-20, 10, 0, 0, true);
    }
    WAIT_UNTIL(_fake->commandCount(MAV_CMD_DO_MOUNT_CONTROL) == 1, 3000);
    QCOMPARE(_fake->commandCount(MAV_CMD_DO_MOUNT_CONTROL), 1);
    const FakeVehicle::ReceivedCommand mount = _fake->lastCommand(MAV_CMD_DO_MOUNT_CONTROL);
    QCOMPARE(mount.command, uint16_t(MAV_CMD_DO_MOUNT_CONTROL));
    // Sent as the long form of the command, not the int form, and addressed to component 1, where
    // the mount report came from.
    QVERIFY(!mount.commandInt);
    QCOMPARE(mount.param1, param1);
    QCOMPARE(mount.param3, param3);
    QCOMPARE(mount.param7, float(MAV_MOUNT_MODE_MAVLINK_TARGETING));
    QCOMPARE(int(mount.targetComponent), 1);
}

QTEST_GUILESS_MAIN(GimbalManagerTest)
#include "tst_GimbalManager.moc"
