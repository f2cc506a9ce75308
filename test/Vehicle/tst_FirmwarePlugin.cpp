#include "VehicleTestSupport.h"

#include "FirmwarePlugin.h"

// The base firmware plugin (the plugin of generic autopilots) and the plugin manager.
class FirmwarePluginTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void flightModeName_data();
    void flightModeName();
    void versionCompareNumbers_data();
    void versionCompareNumbers();
    void versionCompareText_data();
    void versionCompareText();
    void vtolTypes_data();
    void vtolTypes();
    void missionCommandOverrides_data();
    void missionCommandOverrides();
    void baseAnswers();
    void guidedCommandsAreRefused();
    void indicatorListsAreKept();

    // Manager without factories, then with one (the register keeps factories for good).
    void managerWithoutFactories();
    void managerWithFactory();
    void vehicleAsksItsPlugin();
    void tiltrotor_data();
    void tiltrotor();

private:
    VehicleTestEnvironment  _environment;
    RecordingVehicleHost    _host;
};

void FirmwarePluginTest::initTestCase()
{
}

void FirmwarePluginTest::flightModeName_data()
{
    QTest::addColumn<int>("baseMode");
    QTest::addColumn<uint>("customMode");
    QTest::addColumn<QString>("name");
    QTest::newRow("preflight") << 0 << 77u << "PreFlight";
    QTest::newRow("custom 0") << 1 << 0u << "Custom:0x0";
    QTest::newRow("custom hex") << 1 << 0x30000u << "Custom:0x30000";
    QTest::newRow("custom wins over flags") << (1 | 0x5C) << 0xabcu << "Custom:0xabc";
    QTest::newRow("manual stabilize guided auto") << 0x5C << 0u << "Manual Stabilize Guided Auto";
    QTest::newRow("stabilize guided auto") << 0x1C << 0u << "Stabilize Guided Auto";
    QTest::newRow("guided auto") << 0x0C << 0u << "Guided Auto";
    QTest::newRow("test only") << 0x02 << 0u << "Test";
    QTest::newRow("armed only") << 128 << 0u << "";
    QTest::newRow("armed manual") << (128 | 64) << 0u << "Manual";
}

void FirmwarePluginTest::flightModeName()
{
    QFETCH(int, baseMode);
    QFETCH(uint, customMode);
    QFETCH(QString, name);
    FirmwarePlugin plugin;
    QCOMPARE(plugin.flightMode(static_cast<uint8_t>(baseMode), customMode), name);
}

void FirmwarePluginTest::versionCompareNumbers_data()
{
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<int>("patch");
    QTest::addColumn<int>("result");
    // The vehicle runs 4.2.3.
    QTest::newRow("equal") << 4 << 2 << 3 << 0;
    QTest::newRow("older patch") << 4 << 2 << 2 << 1;
    QTest::newRow("newer patch") << 4 << 2 << 4 << -1;
    QTest::newRow("older minor, higher patch") << 4 << 1 << 9 << 1;
    QTest::newRow("newer minor, lower patch") << 4 << 3 << 0 << -1;
    QTest::newRow("older major") << 3 << 9 << 9 << 1;
    QTest::newRow("newer major") << 5 << 0 << 0 << -1;
}

void FirmwarePluginTest::versionCompareNumbers()
{
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(int, patch);
    QFETCH(int, result);
    FirmwarePluginManager manager(nullptr, nullptr);
    Vehicle vehicle(MAV_AUTOPILOT_GENERIC, MAV_TYPE_QUADROTOR, &manager);
    vehicle.setFirmwareVersion(4, 2, 3);
    QCOMPARE(vehicle.versionCompare(major, minor, patch), result);
    QCOMPARE(vehicle.firmwarePlugin()->versionCompare(&vehicle, major, minor, patch), result);
}

void FirmwarePluginTest::versionCompareText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("warns");
    // The vehicle runs 4.1.0.
    QTest::newRow("equal") << "4.1.0" << 0 << false;
    QTest::newRow("non-number part counts as 0") << "4.1.x" << 0 << false;
    QTest::newRow("older") << "4.0.9" << 1 << false;
    QTest::newRow("two parts") << "4.1" << -1 << true;
    QTest::newRow("four parts") << "4.1.2.3" << -1 << true;
    QTest::newRow("empty") << "" << -1 << true;
}

void FirmwarePluginTest::versionCompareText()
{
    QFETCH(QString, text);
    QFETCH(int, result);
    QFETCH(bool, warns);
    FirmwarePluginManager manager(nullptr, nullptr);
    Vehicle vehicle(MAV_AUTOPILOT_GENERIC, MAV_TYPE_QUADROTOR, &manager);
    vehicle.setFirmwareVersion(4, 1, 0);
    if (warns) {
        QTest::ignoreMessage(QtWarningMsg, "Error parsing version number: wrong format");
    }
    QCOMPARE(vehicle.versionCompare(text), result);
}

void FirmwarePluginTest::vtolTypes_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("vtol");
    QTest::newRow("quadrotor") << int(MAV_TYPE_QUADROTOR) << false;
    QTest::newRow("onboard controller 18") << 18 << false;
    QTest::newRow("duorotor 19") << 19 << true;
    QTest::newRow("quad tailsitter 20") << 20 << true;
    QTest::newRow("tiltrotor 21") << 21 << true;
    QTest::newRow("reserved 25") << 25 << true;
    QTest::newRow("gimbal 26") << 26 << false;
}

void FirmwarePluginTest::vtolTypes()
{
    QFETCH(int, type);
    QFETCH(bool, vtol);
    FirmwarePluginManager manager(nullptr, nullptr);
    Vehicle vehicle(MAV_AUTOPILOT_GENERIC, static_cast<MAV_TYPE>(type), &manager);
    QCOMPARE(vehicle.firmwarePlugin()->isVtol(&vehicle), vtol);
    QCOMPARE(vehicle.vtol(), vtol);
}

void FirmwarePluginTest::missionCommandOverrides_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("resource");
    QTest::newRow("generic") << 0 << ":/json/MavCmdInfoCommon.json";
    QTest::newRow("fixed wing") << 1 << ":/json/MavCmdInfoFixedWing.json";
    QTest::newRow("quadrotor") << 2 << ":/json/MavCmdInfoMultiRotor.json";
    QTest::newRow("rover") << 10 << ":/json/MavCmdInfoRover.json";
    QTest::newRow("boat") << 11 << ":/json/MavCmdInfoBoat.json";
    QTest::newRow("sub") << 12 << ":/json/MavCmdInfoSub.json";
    QTest::newRow("vtol") << 20 << ":/json/MavCmdInfoVTOL.json";
    QTest::newRow("hexarotor is not the multi-rotor file") << 13 << "";
}

void FirmwarePluginTest::missionCommandOverrides()
{
    QFETCH(int, type);
    QFETCH(QString, resource);
    FirmwarePlugin plugin;
    if (resource.isEmpty()) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("missionCommandOverrides called with bad MAV_TYPE: 13"));
    }
    QCOMPARE(plugin.missionCommandOverrides(static_cast<MAV_TYPE>(type)), resource);
}

void FirmwarePluginTest::baseAnswers()
{
    FirmwarePlugin plugin;
    FirmwarePluginManager manager(nullptr, nullptr);
    Vehicle multiRotor(MAV_AUTOPILOT_GENERIC, MAV_TYPE_QUADROTOR, &manager);
    Vehicle plane(MAV_AUTOPILOT_GENERIC, MAV_TYPE_FIXED_WING, &manager);

    QCOMPARE(plugin.highLatencyCustomModeTo32Bits(65535), 65535u);
    QCOMPARE(plugin.highLatencyCustomModeTo32Bits(0x8000), 0x8000u);
    QVERIFY(!plugin.isCapable(&multiRotor, FirmwarePlugin::SetFlightModeCapability));
    QCOMPARE(plugin.minimumTakeoffAltitude(&multiRotor), 10.0);
    QVERIFY(std::isnan(plugin.maximumHorizontalSpeedMultirotor(&multiRotor)));
    QVERIFY(std::isnan(plugin.maximumEquivalentAirspeed(&plane)));
    QCOMPARE(plugin.maximumHorizontalSpeedBoat(&multiRotor), 10.0);
    QCOMPARE(plugin.minimumHorizontalSpeedBoat(&multiRotor), 2.5);
    QVERIFY(!plugin.vehicleYawsToNextWaypointInMission(&multiRotor));
    QVERIFY(plugin.vehicleYawsToNextWaypointInMission(&plane));
    QCOMPARE(plugin.vehicleImageOpaque(&plane), QStringLiteral("/images/vehicleArrowOpaque.svg"));
    QCOMPARE(plugin.vehicleImageRawGPSResource(), QStringLiteral("/images/vehicleArrowGray.svg"));
    QCOMPARE(plugin.defaultJoystickTXMode(), 2);
    QVERIFY(!plugin.factGroups());
    QVERIFY(&plugin.paramNameRemapMajorVersionMap() == &FirmwarePlugin().paramNameRemapMajorVersionMap());

    uint8_t baseMode = 7;
    uint32_t customMode = 9;
    QTest::ignoreMessage(QtWarningMsg, "FirmwarePlugin::setFlightMode called on base class, not supported");
    QVERIFY(!plugin.setFlightMode(QStringLiteral("Manual"), &baseMode, &customMode));
    QCOMPARE(int(baseMode), 7);
    QCOMPARE(customMode, 9u);

    int capacity = -1;
    double hover = -1, cruise = -1;
    plugin.batteryConsumptionData(&plane, capacity, hover, cruise);
    QCOMPARE(capacity, 0);
    QCOMPARE(hover, 0.0);
    QCOMPARE(cruise, 0.0);

    int major = 0, minor = 0;
    plugin._getParameterMetaDataVersionInfo(QStringLiteral("x"), major, minor);
    QCOMPARE(major, -1);
    QCOMPARE(minor, -1);

    mavlink_message_t message = vmsgs::heartbeat(1, 1);
    const mavlink_message_t before = message;
    QVERIFY(plugin.adjustIncomingMavlinkMessage(&plane, &message));
    QCOMPARE(memcmp(&before, &message, sizeof(message)), 0);
}

void FirmwarePluginTest::guidedCommandsAreRefused()
{
    FirmwarePlugin plugin;
    FirmwarePluginManager manager(nullptr, nullptr);
    Vehicle vehicle(MAV_AUTOPILOT_GENERIC, MAV_TYPE_QUADROTOR, &manager);
    _host.appMessages.clear();
    plugin.guidedModeLand(&vehicle);
    plugin.guidedModeTakeoff(&vehicle, 10, NAN, NAN);
    plugin.pauseVehicle(&vehicle);
    plugin.startMission(&vehicle);
    QCOMPARE(_host.appMessages, QStringList(QVector<QString>(4, QStringLiteral("Guided mode not supported by Vehicle.")).toList()));
}

void FirmwarePluginTest::indicatorListsAreKept()
{
    FirmwarePlugin plugin;
    const QVariantList& tools = plugin.toolIndicators(nullptr);
    QCOMPARE(&plugin.toolIndicators(nullptr), &tools);
    QCOMPARE(tools.count(), 5);
    QCOMPARE(tools.first().toUrl(), QUrl(QStringLiteral("qrc:/toolbar/MessageIndicator.qml")));
    const QVariantList& modes = plugin.modeIndicators(nullptr);
    QCOMPARE(modes.count(), 6);
    QCOMPARE(modes.last().toUrl(), QUrl(QStringLiteral("qrc:/toolbar/LinkIndicator.qml")));
}

void FirmwarePluginTest::managerWithoutFactories()
{
    FirmwarePluginManager manager(nullptr, nullptr);
    QTest::ignoreMessage(QtWarningMsg, "Request for unknown firmware plugin factory 3");
    FirmwarePlugin* ardupilot = manager.firmwarePluginForAutopilot(MAV_AUTOPILOT_ARDUPILOTMEGA, MAV_TYPE_QUADROTOR);
    FirmwarePlugin* generic = manager.firmwarePluginForAutopilot(MAV_AUTOPILOT_GENERIC, MAV_TYPE_FIXED_WING);
    QVERIFY(ardupilot);
    QCOMPARE(generic, ardupilot);

    QCOMPARE(manager.supportedFirmwareTypes(), QList<MAV_AUTOPILOT>{ MAV_AUTOPILOT_GENERIC });

    QList<int> classes = manager.supportedVehicleClasses(OrvMAVLink::FirmwareClassGeneric);
    QList<int> expected = OrvMAVLink::allVehicleClasses();
    expected.removeOne(+OrvMAVLink::VehicleClassGeneric);
    QCOMPARE(classes, expected);
    QVERIFY(!classes.contains(+OrvMAVLink::VehicleClassGeneric));
    QTest::ignoreMessage(QtWarningMsg, "Request for unknown firmware plugin factory 3");
    QVERIFY(manager.supportedVehicleClasses(OrvMAVLink::FirmwareClassArduPilot).isEmpty());

    const QList<MAV_TYPE> baseTypes = { MAV_TYPE_FIXED_WING, MAV_TYPE_QUADROTOR, MAV_TYPE_VTOL_TAILSITTER_QUADROTOR,
                                        MAV_TYPE_GROUND_ROVER, MAV_TYPE_SURFACE_BOAT, MAV_TYPE_SUBMARINE };
    QCOMPARE(manager.supportedVehicleTypes(MAV_AUTOPILOT_GENERIC), baseTypes);
    QTest::ignoreMessage(QtWarningMsg, "Request for unknown firmware plugin factory 3");
    QVERIFY(manager.supportedVehicleTypes(MAV_AUTOPILOT_ARDUPILOTMEGA).isEmpty());
}

// Serves PX4: a plugin of its own for quadrotors, nothing for other types.
class TestPx4Factory : public FirmwarePluginFactory
{
public:
    FirmwarePlugin* firmwarePluginForAutopilot(MAV_AUTOPILOT, MAV_TYPE vehicleType) override
    {
        return vehicleType == MAV_TYPE_QUADROTOR ? &plugin : nullptr;
    }
    QList<MAV_AUTOPILOT> supportedFirmwareTypes() const override { return { MAV_AUTOPILOT_PX4 }; }
    QList<OrvMAVLink::FirmwareClass_t> supportedFirmwareClasses() const override { return { OrvMAVLink::FirmwareClassPX4 }; }

    FirmwarePlugin plugin;
};

void FirmwarePluginTest::managerWithFactory()
{
    static TestPx4Factory* factory = new TestPx4Factory();
    FirmwarePluginManager manager(nullptr, nullptr);

    QCOMPARE(manager.firmwarePluginForAutopilot(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR), &factory->plugin);
    // A factory that answers null gives the shared generic plugin, without a warning.
    FirmwarePlugin* fallback = manager.firmwarePluginForAutopilot(MAV_AUTOPILOT_PX4, MAV_TYPE_FIXED_WING);
    QVERIFY(fallback && fallback != &factory->plugin);
    QCOMPARE(manager.firmwarePluginForAutopilot(MAV_AUTOPILOT_GENERIC, MAV_TYPE_QUADROTOR), fallback);

    const QList<MAV_AUTOPILOT> types = { MAV_AUTOPILOT_PX4, MAV_AUTOPILOT_GENERIC };
    QCOMPARE(manager.supportedFirmwareTypes(), types);
    QCOMPARE(manager.supportedFirmwareTypes(), types);
    QCOMPARE(manager.supportedVehicleTypes(MAV_AUTOPILOT_PX4), manager.supportedVehicleTypes(MAV_AUTOPILOT_GENERIC));
    QCOMPARE(manager.supportedVehicleClasses(OrvMAVLink::FirmwareClassPX4), OrvMAVLink::allVehicleClasses());

    // Every vehicle gets a plugin: a PX4 quadrotor the factory's.
    Vehicle vehicle(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR, &manager);
    QCOMPARE(vehicle.firmwarePlugin(), &factory->plugin);
    QSignalSpy toolIndicators(&vehicle, &Vehicle::toolIndicatorsChanged);
    emit factory->plugin.toolIndicatorsChanged();
    QCOMPARE(toolIndicators.count(), 1);
}

// A plugin with answers of its own, so that the vehicle's forwards show.
class TalkativePlugin : public FirmwarePlugin
{
public:
    bool isCapable(const Vehicle*, FirmwareCapabilities capabilities) override { return capabilities == SetFlightModeCapability; }
    QStringList flightModes(Vehicle*) override { return { "Manual", "Mission", "Return" }; }
    QStringList joystickFlightModes(Vehicle*) override { return { "Manual" }; }
    QString missionFlightMode() const override { return QStringLiteral("Mission"); }
    QString rtlFlightMode() const override { return QStringLiteral("Return"); }
    QString landFlightMode() const override { return QStringLiteral("Land"); }
    bool supportsSmartRTL() const override { return true; }
    bool supportsJSButton() override { return true; }
    bool supportsRadio() override { return false; }
    bool multiRotorXConfig(Vehicle*) override { return true; }
    double minimumTakeoffAltitude(Vehicle*) override { return 2.5; }
    double maximumHorizontalSpeedMultirotor(Vehicle*) override { return 12.0; }
    QString flightMode(uint8_t, uint32_t customMode) const override { return customMode == 4 ? QStringLiteral("Mission") : QStringLiteral("Manual"); }
};

class ArduPilotTestFactory : public FirmwarePluginFactory
{
public:
    FirmwarePlugin* firmwarePluginForAutopilot(MAV_AUTOPILOT, MAV_TYPE) override { return &plugin; }
    QList<MAV_AUTOPILOT> supportedFirmwareTypes() const override { return { MAV_AUTOPILOT_ARDUPILOTMEGA }; }
    QList<OrvMAVLink::FirmwareClass_t> supportedFirmwareClasses() const override { return { OrvMAVLink::FirmwareClassArduPilot }; }
    TalkativePlugin plugin;
};

void FirmwarePluginTest::vehicleAsksItsPlugin()
{
    static ArduPilotTestFactory* factory = new ArduPilotTestFactory();
    FirmwarePluginManager manager(nullptr, nullptr);
    Vehicle vehicle(MAV_AUTOPILOT_ARDUPILOTMEGA, MAV_TYPE_QUADROTOR, &manager);
    QCOMPARE(vehicle.firmwarePlugin(), &factory->plugin);
    QVERIFY(vehicle.apmFirmware());
    QCOMPARE(vehicle.firmwareTypeString(), QStringLiteral("ArduPilot"));

    QVERIFY(vehicle.property("flightModeSetAvailable").toBool());
    QCOMPARE(vehicle.property("flightModes").toStringList(), (QStringList{ "Manual", "Mission", "Return" }));
    QCOMPARE(vehicle.property("numberFlightModes").toInt(), 3);
    QCOMPARE(vehicle.property("joystickFlightModes").toStringList(), QStringList{ "Manual" });
    QCOMPARE(vehicle.property("missionFlightMode").toString(), QStringLiteral("Mission"));
    QCOMPARE(vehicle.property("rtlFlightMode").toString(), QStringLiteral("Return"));
    QCOMPARE(vehicle.property("landFlightMode").toString(), QStringLiteral("Land"));
    QCOMPARE(vehicle.property("pauseFlightMode").toString(), QString());
    QVERIFY(vehicle.property("supportsSmartRTL").toBool());
    QVERIFY(vehicle.property("supportsJSButton").toBool());
    QVERIFY(!vehicle.property("supportsRadio").toBool());
    QVERIFY(vehicle.property("xConfigMotors").toBool());
    QVERIFY(!vehicle.property("coaxialMotors").toBool());
    QVERIFY(vehicle.property("supportsThrottleModeCenterZero").toBool());
    QCOMPARE(vehicle.minimumTakeoffAltitude(), 2.5);
    QCOMPARE(vehicle.maximumHorizontalSpeedMultirotor(), 12.0);
    QVERIFY(std::isnan(vehicle.maximumEquivalentAirspeed()));
    QCOMPARE(vehicle.property("toolIndicators").toList().count(), 5);
    QCOMPARE(vehicle.flightMode(), QStringLiteral("Manual"));

    // The generic plugin offers no mode setting and no mode names.
    Vehicle generic(MAV_AUTOPILOT_GENERIC, MAV_TYPE_QUADROTOR, &manager);
    QVERIFY(!generic.property("flightModeSetAvailable").toBool());
    QVERIFY(generic.property("flightModes").toStringList().isEmpty());
    QVERIFY(generic.property("supportsRadio").toBool());
    QVERIFY(generic.genericFirmware());
    QCOMPARE(generic.firmwareTypeString(), QStringLiteral("MAVLink Generic"));
}

void FirmwarePluginTest::tiltrotor_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("tiltrotor");
    QTest::newRow("tiltrotor 21") << 21 << true;
    QTest::newRow("quad tailsitter 20") << 20 << false;
    QTest::newRow("tiltwing 24") << 24 << false;
    QTest::newRow("quadrotor") << 2 << false;
}

void FirmwarePluginTest::tiltrotor()
{
    QFETCH(int, type);
    QFETCH(bool, tiltrotor);
    FirmwarePluginManager manager(nullptr, nullptr);
    Vehicle vehicle(MAV_AUTOPILOT_GENERIC, static_cast<MAV_TYPE>(type), &manager);
    QCOMPARE(vehicle.isTiltrotor(), tiltrotor);
    bool invoked = false;
    QVERIFY(QMetaObject::invokeMethod(&vehicle, "isTiltrotor", Q_RETURN_ARG(bool, invoked)));
    QCOMPARE(invoked, tiltrotor);
}

QTEST_GUILESS_MAIN(FirmwarePluginTest)
#include "tst_FirmwarePlugin.moc"
