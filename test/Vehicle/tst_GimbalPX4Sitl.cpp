#include "VehicleTestSupport.h"

#include <memory>

#include "Px4Kit.h"

#include "CustomFirmwarePlugin.h"
#include "FakeGimbal.h"
#include "GimbalManager.h"

// The gimbal manager against the PX4 autopilot kit (../shared/px4-sitl, SIH quadrotor).
// Without its gimbal module PX4 refuses the request for gimbal-manager information; with
// the module started (MAVLink input, AUX output) the station finds PX4's gimbal manager
// on component 1, takes primary control, points the gimbal and sees the attitude come
// back. With the module's MAVLink gimbal output, a gimbal device (the fake one, component
// 154) stands on the kit's gimbal link (the fake binds 127.0.0.1:13280+N, where the link
// sends from 13030+N): PX4 asks it for its information and passes that on to the station,
// whose firmware-version check then judges the device. Each case runs itself again in a network namespace of its own (UDP 14550 meets
// nothing else there); it skips without the kit or where no namespace can be made.
class GimbalPX4SitlTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void noGimbalModuleRefusesInformation();
    void takesControlAndPoints();
    void deviceFirmwareChecked_data();
    void deviceFirmwareChecked();

private:
    Vehicle* _startKit(VehicleFixture& f);
    // Starts PX4's gimbal module with MAVLink input and the given output (0: its AUX
    // outputs, 2: a MAVLink gimbal device); empty, or what the failing command printed.
    QString _startGimbalModule(int output);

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
    LinkInterface* link = f.listenForAutopilot();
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

QString GimbalPX4SitlTest::_startGimbalModule(int output)
{
    const QList<QPair<QString, QStringList>> commands = {
        { QStringLiteral("param"), { QStringLiteral("set"), QStringLiteral("MNT_MODE_IN"), QStringLiteral("4") } },
        { QStringLiteral("param"), { QStringLiteral("set"), QStringLiteral("MNT_MODE_OUT"), QString::number(output) } },
        { QStringLiteral("gimbal"), { QStringLiteral("start") } },
    };
    for (const auto& command : commands) {
        int exitCode = -1;
        const QString out = _kit->command(command.first, command.second, 10000, &exitCode);
        if (exitCode != 0) {
            return command.first + QLatin1Char(' ') + command.second.join(QLatin1Char(' ')) + QStringLiteral(": ") + out;
        }
    }
    return QString();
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
    // Nothing to aim at a location either: the point-of-interest action stays hidden.
    QVERIFY(!manager->roiSupported());
    _kit->stop();
}

void GimbalPX4SitlTest::takesControlAndPoints()
{
    PX4KIT_IN_OWN_NAMESPACE(240000);
    VehicleFixture f;
    Vehicle* vehicle = _startKit(f);
    QVERIFY(vehicle);

    const QString started = _startGimbalModule(0);
    QVERIFY2(started.isEmpty(), qPrintable(started));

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

void GimbalPX4SitlTest::deviceFirmwareChecked_data()
{
    QTest::addColumn<QByteArray>("vendor");
    QTest::addColumn<QByteArray>("model");
    QTest::addColumn<uint>("firmware");         // major, minor, patch from the low byte up
    QTest::addColumn<QString>("versionText");
    QTest::addColumn<QString>("error");

    QTest::newRow("below the minimum") << QByteArray("Quillon Optics") << QByteArray("ZQM-TS4") << 0x00000002u << "2.0.0"
                                       << "Model ZQM-TS4 requires version greater than 2.0.1. Current version is 2.0.0.";
    QTest::newRow("at the minimum") << QByteArray("Quillon") << QByteArray("K5V2") << 0x00010701u << "1.7.1" << QString();
    QTest::newRow("other vendor, old firmware") << QByteArray("Fakeworks") << QByteArray("ZQM-TS4") << 0x00000001u << "1.0.0"
                                                << QString();
}

void GimbalPX4SitlTest::deviceFirmwareChecked()
{
    PX4KIT_IN_OWN_NAMESPACE(240000);
    QFETCH(QByteArray, vendor);
    QFETCH(QByteArray, model);
    QFETCH(uint, firmware);
    QFETCH(QString, versionText);
    QFETCH(QString, error);

    VehicleFixture f;
    Vehicle* vehicle = _startKit(f);
    QVERIFY(vehicle);
    GimbalManager* manager = vehicle->gimbalManager();
    QSignalSpy incompatible(manager, &GimbalManager::gimbalFirmwareCompatible);

    // The gimbal device on the kit's gimbal link: it speaks only as component 154 of the
    // autopilot's system and answers nothing but the requests for its information.
    const int instance = _kit->instance();
    FakeVehicle device(_kit->systemId(), FakeGimbal::kComponentId);
    FakeVehicle::CommandRule quiet;
    quiet.neverAnswer = true;
    device.setDefaultCommandRule(quiet);
    const int transport = device.addUdpTransport(static_cast<quint16>(13030 + instance), static_cast<quint16>(13280 + instance));
    QVERIFY2(transport >= 0, "the gimbal link's port is taken");
    // PX4 passes a link's messages on a couple at a time: the device's answer (ack, then
    // information) leaves one message every 20 ms.
    device.setUdpPacing(transport, 20);
    FakeGimbal gimbal(&device);
    gimbal.setRole(FakeGimbal::Role::Device);
    FakeGimbal::Identity identity;
    identity.vendor = vendor;
    identity.model = model;
    identity.firmwareVersion = firmware;
    gimbal.setIdentity(identity);
    gimbal.start(1000);

    const QString started = _startGimbalModule(2);
    QVERIFY2(started.isEmpty(), qPrintable(started));

    // PX4's gimbal manager (component 1) asks the device for its information, then names
    // device 154 in its own; the device's information reaches the station through it.
    WAIT_UNTIL(manager->managerInformationReceived() && manager->firmwareVersion() == versionText, 60000);
    QVERIFY(manager->managerInformationReceived());
    QCOMPARE(manager->firmwareVersion(), versionText);
    QCOMPARE(manager->vendor(), QString::fromLatin1(vendor));
    QCOMPARE(manager->gimbalModel(), QString::fromLatin1(model));
    QVERIFY(gimbal.commandCount(MAV_CMD_REQUEST_MESSAGE) >= 1);
    // One gimbal manager, the autopilot's: the device speaks to the station only through it.
    QCOMPARE(manager->gimbalDevices().keys(), QList<uint8_t>({ MAV_COMP_ID_AUTOPILOT1 }));

    QCOMPARE(manager->firmwareVersionError(), error);
    QCOMPARE(incompatible.count(), error.isEmpty() ? 0 : 1);
    if (!error.isEmpty()) {
        QCOMPARE(incompatible.first().first().toBool(), false);
    }

    // The device's information once more, passed on by the autopilot: the same version is
    // judged only once.
    int answers = 0;
    QObject::connect(vehicle, &Vehicle::mavlinkMessageReceived, vehicle, [&answers](const mavlink_message_t& message) {
        answers += message.msgid == MAVLINK_MSG_ID_GIMBAL_DEVICE_INFORMATION && message.compid == FakeGimbal::kComponentId ? 1 : 0;
    });
    mavlink_message_t again = gimbal.deviceInformation();
    device.finalize(again, static_cast<uint8_t>(_kit->systemId()), FakeGimbal::kComponentId, 200);
    device.sendMessage(again);
    WAIT_UNTIL(answers > 0, 15000);
    QVERIFY(answers > 0);
    QCOMPARE(manager->firmwareVersionError(), error);
    QCOMPARE(incompatible.count(), error.isEmpty() ? 0 : 1);
    _kit->stop();
}

QTEST_GUILESS_MAIN(GimbalPX4SitlTest)
#include "tst_GimbalPX4Sitl.moc"
