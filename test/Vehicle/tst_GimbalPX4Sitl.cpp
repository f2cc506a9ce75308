#include "VehicleTestSupport.h"

#include <memory>

#include "Px4Kit.h"

#include "CustomFirmwarePlugin.h"
#include "GimbalManager.h"

// The gimbal manager against the PX4 autopilot kit (../shared/px4-sitl, SIH quadrotor).
// Without its gimbal module PX4 refuses the request for gimbal-manager information; with
// the module started (MAVLink input, AUX output) the station finds PX4's gimbal manager
// on component 1, takes primary control, points the gimbal and sees the attitude come
// back. Each case runs itself again in a network namespace of its own (UDP 14550 meets
// nothing else there); it skips without the kit or where no namespace can be made.
class GimbalPX4SitlTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void noGimbalModuleRefusesInformation();
    void takesControlAndPoints();

private:
    Vehicle* _startKit(VehicleFixture& f);

    QTemporaryDir _work;
    std::unique_ptr<Px4Kit> _kit;
};

void GimbalPX4SitlTest::initTestCase()
{
    static CustomFirmwarePluginFactory factory;
    Q_UNUSED(factory)
    _kit = std::make_unique<Px4Kit>(_work.path());
}

Vehicle* GimbalPX4SitlTest::_startKit(VehicleFixture& f)
{
    auto* config = new UDPConfiguration(QStringLiteral("px4"));
    config->setLocalPort(14550);
    config->setDynamic(true);
    QSharedPointer<LinkConfiguration> shared = f.linkManager.addConfiguration(config);
    LinkInterface* link = f.linkManager.createConnectedLink(shared);
    if (!link) {
        return nullptr;
    }
    QString error;
    if (!_kit->start(&error)) {
        qWarning() << "The kit did not start:" << error;
        return nullptr;
    }
    return f.waitForVehicle(_kit->systemId(), 15000);
}

void GimbalPX4SitlTest::noGimbalModuleRefusesInformation()
{
    PX4KIT_IN_OWN_NAMESPACE(180000);
    VehicleFixture f;
    Vehicle* vehicle = _startKit(f);
    QVERIFY(vehicle);

    // The queue takes one request for messages of a component at a time: after the
    // connect sequence's requests.
    WAIT_UNTIL(vehicle->initialPlanRequestComplete() && f.protocol.pendingCommandCount(vehicle->id()) == 0, 60000);
    QVERIFY(f.protocol.pendingCommandCount(vehicle->id()) == 0);
    // The autopilot's answer as it comes: the acknowledgement of the request.
    int result = -1;
    QObject::connect(vehicle, &Vehicle::mavlinkMessageReceived, vehicle, [&result](const mavlink_message_t& message) {
        if (message.msgid == MAVLINK_MSG_ID_COMMAND_ACK && message.compid == MAV_COMP_ID_AUTOPILOT1) {
            mavlink_command_ack_t ack;
            mavlink_msg_command_ack_decode(&message, &ack);
            if (ack.command == MAV_CMD_REQUEST_MESSAGE) {
                result = ack.result;
            }
        }
    });
    MAVLinkProtocol::CommandPayload request(vehicle->id(), MAV_COMP_ID_AUTOPILOT1, vehicle->priorityLink(), MAV_CMD_REQUEST_MESSAGE);
    request.param1 = MAVLINK_MSG_ID_GIMBAL_MANAGER_INFORMATION;
    vehicle->sendMavCommand(request);
    WAIT_UNTIL(result != -1, 10000);
    QCOMPARE(result, int(MAV_RESULT_DENIED));

    // Nothing of a gimbal shows.
    QTest::qWait(2000);
    GimbalManager* manager = vehicle->gimbalManager();
    QVERIFY(!manager->hasGimbal());
    QVERIFY(!manager->managerInformationReceived());
    QVERIFY(manager->gimbalDevices().isEmpty());
    _kit->stop();
}

void GimbalPX4SitlTest::takesControlAndPoints()
{
    PX4KIT_IN_OWN_NAMESPACE(240000);
    VehicleFixture f;
    Vehicle* vehicle = _startKit(f);
    QVERIFY(vehicle);

    int exitCode = -1;
    QString out = _kit->command(QStringLiteral("param"), { QStringLiteral("set"), QStringLiteral("MNT_MODE_IN"), QStringLiteral("4") }, 10000, &exitCode);
    QVERIFY2(exitCode == 0, qPrintable(out));
    out = _kit->command(QStringLiteral("param"), { QStringLiteral("set"), QStringLiteral("MNT_MODE_OUT"), QStringLiteral("0") }, 10000, &exitCode);
    QVERIFY2(exitCode == 0, qPrintable(out));
    out = _kit->command(QStringLiteral("gimbal"), { QStringLiteral("start") }, 10000, &exitCode);
    QVERIFY2(exitCode == 0, qPrintable(out));

    // PX4's gimbal manager is component 1: its status makes the record, its information
    // switches the station to the gimbal-manager protocol, its attitude shows the gimbal.
    GimbalManager* manager = vehicle->gimbalManager();
    WAIT_UNTIL(manager->managerInformationReceived() && manager->hasGimbal(), 30000);
    QVERIFY(manager->managerInformationReceived());
    QVERIFY(manager->hasGimbal());
    GimbalDeviceInformation* device = manager->gimbalDevices().value(MAV_COMP_ID_AUTOPILOT1);
    QVERIFY(device);
    qInfo() << "PX4's gimbal manager: capabilities" << Qt::hex << device->capFlags() << "state" << device->controlState()
            << "roi" << manager->roiSupported();

    // Nobody holds the gimbal: the first request takes control (1001), and PX4's next
    // status names this station.
    WAIT_UNTIL(device->controlState() != GimbalDeviceInformation::ControlStateUnknown, 5000);
    QCOMPARE(int(device->controlState()), int(GimbalDeviceInformation::ControlStateFree));
    manager->setPitchYaw(-30, 20);
    WAIT_UNTIL(device->controlState() == GimbalDeviceInformation::ControlStateInControl, 10000);
    QCOMPARE(int(device->controlState()), int(GimbalDeviceInformation::ControlStateInControl));

    // Pointed at pitch -30 and yaw 20, the gimbal reports that attitude.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 15000
           && !(std::fabs(manager->gimbalPitch() + 30) < 1.0 && std::fabs(manager->gimbalYaw() - 20) < 1.0)) {
        manager->setPitchYaw(-30, 20);
        QTest::qWait(500);
    }
    qInfo() << "Gimbal attitude: roll" << manager->gimbalRoll() << "pitch" << manager->gimbalPitch() << "yaw" << manager->gimbalYaw();
    QVERIFY2(std::fabs(manager->gimbalPitch() + 30) < 1.0, qPrintable(QString::number(manager->gimbalPitch())));
    QVERIFY2(std::fabs(manager->gimbalYaw() - 20) < 1.0, qPrintable(QString::number(manager->gimbalYaw())));

    // Back to the centre.
    QTest::qWait(60);
    manager->centerGimbal();
    WAIT_UNTIL(std::fabs(manager->gimbalPitch()) < 1.0 && (std::fabs(manager->gimbalYaw()) < 1.0 || std::fabs(manager->gimbalYaw() - 360) < 1.0), 10000);
    QVERIFY2(std::fabs(manager->gimbalPitch()) < 1.0, qPrintable(QString::number(manager->gimbalPitch())));
    _kit->stop();
}

QTEST_GUILESS_MAIN(GimbalPX4SitlTest)
#include "tst_GimbalPX4Sitl.moc"
