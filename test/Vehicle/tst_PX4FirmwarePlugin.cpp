/*
 * Tests the PX4 plugin in two ways: directly on a plugin object that the test owns, and through
 * vehicles whose plugin is the custom one picked by the firmware plugin manager. For most live
 * cases a Station starts a vehicle of a given type, hand-packed MAVLink messages are delivered to
 * it, and the result is read from the vehicle, the plugin or the host's recorded messages.
 * Planning vehicles are built without a link and take their parameters from the plugin. The
 * factory has to exist before the first vehicle asks for its plugin, so it is made once ahead of
 * all tests.
 */
#include "VehicleTestSupport.h"

#include "CustomFirmwarePlugin.h"
#include "PX4FirmwarePlugin.h"
#include "ParameterManager.h"

#include <QImageReader>

// The PX4 plugin and this build's custom plugin: PX4's mode encoding, the mode lists
// per vehicle class (the shared mode table is never rewritten by a listing), the
// capabilities, the firmware version check and the limits' fallbacks.
class PX4FirmwarePluginTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void decodeMode_data();
    void decodeMode();
    void encodeMode_data();
    void encodeMode();
    void highLatencyMode();
    void modeLists_data();
    void modeLists();
    void vtolListsFollowForwardFlight();
    void listingOneVehicleLeavesAnothersList();
    void customPluginModes();
    void customJoystickModes();
    void factoryServesOnePlugin();
    void missionCommandsFollowTheVehicleAsked();
    void capabilities();
    void versionCheck_data();
    void versionCheck();
    void limitsWithoutParameters();
    void missionCommandOverrides();
    void brandImage();
    void guidedCommandsWithoutPosition();
    void offlineVehicleParameters_data();
    void offlineVehicleParameters();
    void setMissingParameterIsLogged();

private:
    using Station = SinkLinkStation;

    // Shared by all tests and rows, so anything a call changed in it would show up in later ones.
    // Vehicles made by a Station do not use this object; they get the custom plugin from the
    // manager.
    PX4FirmwarePlugin _px4;
};

void PX4FirmwarePluginTest::initTestCase()
{
    // The program's toolbox makes the factory; here the test does, once for the process.
    static CustomFirmwarePluginFactory factory;
    // Constructing the factory is all that is needed. As a static it lives until the process ends,
    // so the managers of all later tests can still use it.
    Q_UNUSED(factory)
}

void PX4FirmwarePluginTest::decodeMode_data()
{
    QTest::addColumn<int>("baseMode");
    QTest::addColumn<uint>("customMode");
    QTest::addColumn<QString>("name");
    // The custom mode holds the sub mode in its top byte and the main mode in the next one:
    // 0x04040000 is main mode 4, sub mode 4. Base mode 0x81 is the armed bit 0x80 plus the custom
    // mode flag 1.
    QTest::newRow("mission, armed")             << 0x81 << 0x04040000u << "Mission";
    QTest::newRow("lower bits ignored")         << 0x81 << 0x04040001u << "Mission";
    // Without flag 1 in the base mode the custom mode has no meaning, so a value that is Mission
    // above gives plain Unknown here.
    QTest::newRow("no custom mode flag")        << 0    << 0x04040000u << "Unknown";
    // Main mode 0x63 is not in the table. The name then shows base mode and custom mode in
    // decimal: 0x00630000 is 99 * 65536 = 6488064.
    QTest::newRow("unknown main mode")          << 1    << 0x00630000u << "Unknown 1:6488064";
    QTest::newRow("hold")                       << 1    << 0x03040000u << "Hold";
    // The main mode byte is 3 and the sub mode byte 2. Swapping the two bytes would give
    // 0x03020000, a different mode.
    QTest::newRow("position slow")              << 1    << 0x02030000u << "Position Slow";
    QTest::newRow("not settable, still named")  << 1    << 0x000A0000u << "Pending";
    QTest::newRow("vtol takeoff")               << 1    << 0x0A040000u << "VTOL Takeoff";
}

void PX4FirmwarePluginTest::decodeMode()
{
    QFETCH(int, baseMode);
    QFETCH(uint, customMode);
    QFETCH(QString, name);
    // The trailing space tells the row with numbers after the name from the one that expects plain
    // Unknown. The latter logs nothing, and announcing a warning that never comes would fail it.
    if (name.startsWith(QLatin1String("Unknown "))) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Unknown flight mode")));
    }
    QCOMPARE(_px4.flightMode(static_cast<uint8_t>(baseMode), customMode), name);
}

void PX4FirmwarePluginTest::encodeMode_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("known");
    QTest::addColumn<uint>("customMode");
    // Names are matched without regard to case.
    QTest::newRow("lower case")         << "position slow" << true  << 0x02030000u;
    // Orbit is absent from the expected mode lists below but can still be encoded, so being
    // offered and being settable are separate things.
    QTest::newRow("never offered")      << "Orbit"         << true  << 0x01030000u;
    QTest::newRow("mission")            << "Mission"       << true  << 0x04040000u;
    // A name that cannot be encoded is refused like an empty one.
    QTest::newRow("getter only")        << "MC Follow"     << false << 0u;
    QTest::newRow("empty")              << ""              << false << 0u;
}

void PX4FirmwarePluginTest::encodeMode()
{
    QFETCH(QString, name);
    QFETCH(bool, known);
    QFETCH(uint, customMode);
    // Both outputs start with all bits set, so the checks show that a refused name also writes
    // them, as zeros, and does not leave the caller's old values.
    uint8_t base = 0xFF;
    uint32_t custom = 0xFFFFFFFF;
    if (!known) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Unknown flight Mode")));
    }
    QCOMPARE(_px4.setFlightMode(name, &base, &custom), known);
    // The encoder sets the custom mode flag alone. The armed bit is not part of its answer.
    QCOMPARE(int(base), known ? 1 : 0);
    QCOMPARE(custom, customMode);
    if (known) {
        // What is encoded decodes to the same mode.
        QCOMPARE(_px4.flightMode(base, custom).toLower(), name.toLower());
    }
}

void PX4FirmwarePluginTest::highLatencyMode()
{
    // The high latency message has room for 16 bits of custom mode, the main and sub mode bytes.
    // Shifting them up by 16 gives the usual layout: 0x0404 becomes 0x04040000.
    QCOMPARE(_px4.highLatencyCustomModeTo32Bits(0x0404), 0x04040000u);
}

void PX4FirmwarePluginTest::modeLists_data()
{
    QTest::addColumn<int>("vehicleType");
    QTest::addColumn<bool>("advanced");
    QTest::addColumn<QStringList>("modes");
    // The order counts as well, since whole lists are compared. The boat and VTOL lists are
    // derived from this one by removal, so a change here changes their expectations too.
    const QStringList multiRotor = { "Manual", "Stabilized", "Acro", "Rattitude", "Altitude", "Offboard", "Position",
                                     "Position Slow", "Hold", "Mission", "Return", "Follow Me" };
    QStringList boat = multiRotor;
    boat.removeAll(QStringLiteral("Altitude"));
    QStringList vtolAdvanced = multiRotor;
    vtolAdvanced.removeAll(QStringLiteral("Position Slow"));
    // Without the advanced view a hovering VTOL loses Altitude and Position on top of Position
    // Slow, which leaves 9 of the 12 modes.
    QStringList vtolHovering = vtolAdvanced;
    vtolHovering.removeAll(QStringLiteral("Altitude"));
    vtolHovering.removeAll(QStringLiteral("Position"));
    QTest::newRow("multi-rotor")        << int(MAV_TYPE_QUADROTOR) << false << multiRotor;
    QTest::newRow("fixed-wing")         << int(MAV_TYPE_FIXED_WING) << false
                                        << QStringList{ "Manual", "Stabilized", "Acro", "Rattitude", "Altitude", "Position", "Hold", "Mission", "Return" };
    QTest::newRow("rover")              << int(MAV_TYPE_GROUND_ROVER) << false << QStringList{ "Manual" };
    QTest::newRow("boat")               << int(MAV_TYPE_SURFACE_BOAT) << false << boat;
    QTest::newRow("vtol hovering")      << int(MAV_TYPE_VTOL_TAILSITTER_QUADROTOR) << false << vtolHovering;
    QTest::newRow("vtol advanced")      << int(MAV_TYPE_VTOL_TAILSITTER_QUADROTOR) << true << vtolAdvanced;
}

void PX4FirmwarePluginTest::modeLists()
{
    QFETCH(int, vehicleType);
    QFETCH(bool, advanced);
    QFETCH(QStringList, modes);
    Station s;
    QVERIFY(s.start(static_cast<MAV_TYPE>(vehicleType)));
    // Set after the vehicle has started and before the first listing, so the list has to follow
    // the host's current view setting.
    s.fixture.host.advancedUI = advanced;
    QCOMPARE(_px4.flightModes(s.vehicle), modes);
    // Asking twice gives the same list: listing changes nothing.
    QCOMPARE(_px4.flightModes(s.vehicle), modes);
    // The plain PX4 plugin offers the joystick the same list. The custom plugin does not, as
    // customJoystickModes shows.
    QCOMPARE(_px4.joystickFlightModes(s.vehicle), modes);
}

void PX4FirmwarePluginTest::vtolListsFollowForwardFlight()
{
    Station s;
    QVERIFY(s.start(MAV_TYPE_VTOL_TAILSITTER_QUADROTOR));
    // In the normal view, hovering hides Position. This is the state that the message below has to
    // change.
    QVERIFY(!_px4.flightModes(s.vehicle).contains(QStringLiteral("Position")));

    QSignalSpy modesChanged(s.vehicle, &Vehicle::flightModesChanged);
    mavlink_message_t m;
    // Packed as system 3, component 1, so that it counts as coming from this vehicle's autopilot.
    // It reports fixed-wing flight in the air.
    mavlink_msg_extended_sys_state_pack_chan(3, 1, MAVLINK_COMM_0, &m, MAV_VTOL_STATE_FW, MAV_LANDED_STATE_IN_AIR);
    s.deliver(m);
    QVERIFY(s.vehicle->vtolInFwdFlight());
    QVERIFY(modesChanged.count() >= 1);
    const QStringList forward = _px4.flightModes(s.vehicle);
    // Back in the table's order, and without the multi-rotor-only slow mode.
    QVERIFY(forward.indexOf(QStringLiteral("Altitude")) < forward.indexOf(QStringLiteral("Position")));
    // Needed beside the order check: indexOf gives -1 for a missing name, so a list without
    // Altitude would pass the comparison above.
    QVERIFY(forward.contains(QStringLiteral("Altitude")));
    QVERIFY(!forward.contains(QStringLiteral("Position Slow")));
}

void PX4FirmwarePluginTest::listingOneVehicleLeavesAnothersList()
{
    // One plugin serves every vehicle: listing a hovering VTOL must not take modes away
    // from a multi-rotor listed afterwards.
    Station vtol;
    // The two stations run side by side with different vehicle ids, 4 and 5.
    QVERIFY(vtol.start(MAV_TYPE_VTOL_TAILSITTER_QUADROTOR, 4));
    Station quad;
    QVERIFY(quad.start(MAV_TYPE_QUADROTOR, 5));
    const QStringList before = _px4.flightModes(quad.vehicle);
    // The result is thrown away; the call is here for any side effect it might have on the shared
    // plugin.
    _px4.flightModes(vtol.vehicle);
    QCOMPARE(_px4.flightModes(quad.vehicle), before);
    // Position and Position Slow are modes that the VTOL's listing leaves out. Had they been
    // missing from the start, the equality above would prove nothing.
    QVERIFY(before.contains(QStringLiteral("Position Slow")));
    QVERIFY(before.contains(QStringLiteral("Position")));
}

void PX4FirmwarePluginTest::customPluginModes()
{
    Station s;
    QVERIFY(s.start(MAV_TYPE_QUADROTOR));
    QVERIFY(qobject_cast<CustomFirmwarePlugin*>(s.vehicle->firmwarePlugin()));
    // The custom plugin offers three modes where the PX4 plugin lists twelve. The named modes
    // checked below, such as Hold or Return, are still given although the list does not offer
    // them.
    QCOMPARE(s.vehicle->flightModes(), (QStringList{ "Altitude", "Position", "Position Slow" }));
    QCOMPARE(s.vehicle->numberFlightModes(), 3);
    QCOMPARE(s.vehicle->pauseFlightMode(), QStringLiteral("Hold"));
    QCOMPARE(s.vehicle->missionFlightMode(), QStringLiteral("Mission"));
    QCOMPARE(s.vehicle->rtlFlightMode(), QStringLiteral("Return"));
    QCOMPARE(s.vehicle->landFlightMode(), QStringLiteral("Land"));
    QCOMPARE(s.vehicle->takeoffFlightMode(), QStringLiteral("Takeoff"));
    QCOMPARE(s.vehicle->initFlightMode(), QStringLiteral("Pending"));
    QCOMPARE(s.vehicle->takeControlFlightMode(), QStringLiteral("Manual"));
    // Without announced standard modes the app modes are not available.
    QVERIFY(!s.vehicle->mcFollowModeAvailable());
    QVERIFY(!s.vehicle->supportsSmartRTL());
    QCOMPARE(s.vehicle->autoDisarm(), false);   // the vehicle has no DUV_DISARM_LAND
}

void PX4FirmwarePluginTest::customJoystickModes()
{
    Station s;
    QVERIFY(s.start(MAV_TYPE_QUADROTOR));
    // Without the custom core plugin's advanced view the joystick gets return and hold.
    QCOMPARE(s.vehicle->joystickFlightModes(), (QStringList{ "Return", "Hold" }));
    Station rover;
    QVERIFY(rover.start(MAV_TYPE_GROUND_ROVER, 6));
    // For a rover neither return nor hold is offered, and the joystick gets the single mode that
    // the PX4 list has for this class.
    QCOMPARE(rover.vehicle->joystickFlightModes(), QStringList{ "Manual" });
}

void PX4FirmwarePluginTest::factoryServesOnePlugin()
{
    VehicleFixture f;
    FirmwarePlugin* quad = f.firmwarePluginManager.firmwarePluginForAutopilot(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
    FirmwarePlugin* plane = f.firmwarePluginManager.firmwarePluginForAutopilot(MAV_AUTOPILOT_PX4, MAV_TYPE_FIXED_WING);
    QVERIFY(qobject_cast<CustomFirmwarePlugin*>(quad));
    // Compares pointers: a multi-rotor and a fixed-wing get the same object, so the plugin must
    // not keep anything that belongs to one vehicle or class.
    QCOMPARE(quad, plane);
    // This list covers the multi-rotor alone, even though the plugin is also handed out for a
    // fixed-wing above.
    QCOMPARE(f.firmwarePluginManager.supportedVehicleClasses(OrvMAVLink::FirmwareClassPX4),
             QList<OrvMAVLink::VehicleClass_t>{ OrvMAVLink::VehicleClassMultiRotor });
    QVERIFY(!qobject_cast<PX4FirmwarePlugin*>(f.firmwarePluginManager.firmwarePluginForAutopilot(MAV_AUTOPILOT_ARDUPILOTMEGA, MAV_TYPE_QUADROTOR)));
    // The custom list: 29 commands, USER_1 last; the PX4 list has 30.
    const QList<MAV_CMD> commands = static_cast<CustomFirmwarePlugin*>(quad)->supportedMissionCommands();
    // The cast is covered by the qobject_cast check above.
    QCOMPARE(commands.count(), 29);
    QCOMPARE(commands.last(), MAV_CMD_USER_1);
    QVERIFY(commands.contains(MAV_CMD_NAV_TAKEOFF));
    QCOMPARE(_px4.supportedMissionCommands().count(), 30);
}

// Planning for a vehicle that is not the active one gets that vehicle's commands: a
// VTOL's list while a multi-rotor is active, and the multi-rotor's the other way round.
void PX4FirmwarePluginTest::missionCommandsFollowTheVehicleAsked()
{
    Station s;
    QVERIFY(s.start(MAV_TYPE_QUADROTOR));
    // The vehicle becomes active some time after it is created, so this has to wait.
    QTRY_COMPARE(s.fixture.manager.activeVehicle(), s.vehicle);
    // Announces a second vehicle, id 9, on the same link by emitting the heartbeat signal
    // directly. The vehicle can be looked up right after the emit.
    emit s.fixture.protocol.vehicleHeartbeatInfo(s.link, 9, 1, MAV_AUTOPILOT_PX4, MAV_TYPE_VTOL_TAILSITTER_QUADROTOR);
    Vehicle* vtol = s.fixture.manager.getVehicleById(9);
    QVERIFY(vtol);
    // Gives a delayed change of the active vehicle time to happen. Checked at once, the next line
    // could pass too early.
    QTest::qWait(200);
    QCOMPARE(s.fixture.manager.activeVehicle(), s.vehicle);
    auto* plugin = qobject_cast<CustomFirmwarePlugin*>(vtol->firmwarePlugin());
    QVERIFY(plugin);

    // The VTOL's list has 32 commands against the multi-rotor's 29, with its own takeoff command
    // in place of the normal one. A plugin that looked at the active vehicle would answer 29 here.
    const QList<MAV_CMD> forVtol = plugin->supportedMissionCommands(vtol);
    QCOMPARE(forVtol.count(), 32);
    QVERIFY(forVtol.contains(MAV_CMD_DO_VTOL_TRANSITION));
    QVERIFY(forVtol.contains(MAV_CMD_NAV_VTOL_TAKEOFF));
    QVERIFY(!forVtol.contains(MAV_CMD_NAV_TAKEOFF));
    // The active multi-rotor's list is unchanged, asked by name or without one.
    QCOMPARE(plugin->supportedMissionCommands(s.vehicle).count(), 29);
    // Without an argument the active vehicle decides. It gives 29 now and 32 after the switch
    // below, while the multi-rotor asked for by name stays at 29.
    QCOMPARE(plugin->supportedMissionCommands().count(), 29);

    s.fixture.manager.setActiveVehicle(vtol);
    QTRY_COMPARE(s.fixture.manager.activeVehicle(), vtol);
    QCOMPARE(plugin->supportedMissionCommands(s.vehicle).count(), 29);
    QVERIFY(plugin->supportedMissionCommands(s.vehicle).contains(MAV_CMD_NAV_TAKEOFF));
    QCOMPARE(plugin->supportedMissionCommands().count(), 32);
}

void PX4FirmwarePluginTest::capabilities()
{
    Station quad;
    QVERIFY(quad.start(MAV_TYPE_QUADROTOR));
    Station rover;
    QVERIFY(rover.start(MAV_TYPE_GROUND_ROVER, 6));
    // 0x7F has the seven bits from 1 to 64 set, so one call asks for all of them together.
    const auto all = static_cast<FirmwarePlugin::FirmwareCapabilities>(0x7F);
    QVERIFY(_px4.isCapable(quad.vehicle, all));
    QVERIFY(!_px4.isCapable(rover.vehicle, FirmwarePlugin::TakeoffVehicleCapability));
    // The mask is 110 and leaves out bits 1 and 16 of the seven.
    QVERIFY(_px4.isCapable(rover.vehicle, static_cast<FirmwarePlugin::FirmwareCapabilities>(2 | 4 | 8 | 32 | 64)));
    QVERIFY(quad.vehicle->flightModeSetAvailable());

    // A tethered vehicle (its generator reports a status) cannot have its mode set.
    QSignalSpy available(quad.vehicle, &Vehicle::flightModesAvailableChanged);
    mavlink_message_t m;
    // All values except the generating flag are zero. The arrival of a status is what makes the
    // vehicle tethered.
    mavlink_msg_generator_status_pack_chan(3, 1, MAVLINK_COMM_0, &m, MAV_GENERATOR_STATUS_FLAG_GENERATING, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    quad.deliver(m);
    QVERIFY(quad.vehicle->tethered());
    QVERIFY(available.count() >= 1);
    QVERIFY(!quad.vehicle->flightModeSetAvailable());
    // The mask is 94, without bits 1 and 32. The other capabilities must survive the change to
    // tethered.
    QVERIFY(_px4.isCapable(quad.vehicle, static_cast<FirmwarePlugin::FirmwareCapabilities>(2 | 4 | 8 | 16 | 64)));
    QVERIFY(_px4.supportsNegativeThrust(rover.vehicle));
    QVERIFY(!_px4.supportsNegativeThrust(quad.vehicle));
}

void PX4FirmwarePluginTest::versionCheck_data()
{
    QTest::addColumn<uint>("version");
    QTest::addColumn<int>("component");
    QTest::addColumn<bool>("warned");
    // The version is packed one part to a byte from the top, with the release type last:
    // 0x010A0000 is 1.10.0. It lies one patch below the first version accepted, 1.10.1 in the next
    // row.
    QTest::newRow("1.10.0")         << 0x010A0000u << 1 << true;
    QTest::newRow("1.10.1")         << 0x010A0100u << 1 << false;
    // The parts compare as numbers: minor 9 is below 10 although the text 1.9.9 would sort after
    // 1.10.1.
    QTest::newRow("1.9.9")          << 0x01090900u << 1 << true;
    QTest::newRow("2.0.0")          << 0x02000000u << 1 << false;
    // An autopilot that reports 0 is treated as too old and is warned about.
    QTest::newRow("0")              << 0u          << 1 << true;
    QTest::newRow("1.15.4 release") << 0x010F04FFu << 1 << false;
    // The same 0 from component 100 brings no warning, since only the autopilot's version matters
    // for the check.
    QTest::newRow("from a camera")  << 0u          << 100 << false;
}

void PX4FirmwarePluginTest::versionCheck()
{
    QFETCH(uint, version);
    QFETCH(int, component);
    QFETCH(bool, warned);
    Station s;
    QVERIFY(s.start(MAV_TYPE_QUADROTOR));
    // Many vehicles share one plugin, so what is kept for a single vehicle hangs on the vehicle as
    // instance data.
    QVERIFY(qobject_cast<PX4FirmwarePluginInstanceData*>(s.vehicle->firmwarePluginInstanceData()));
    const uint8_t custom[8] = {};
    const uint8_t uid2[18] = {};
    mavlink_message_t m;
    mavlink_msg_autopilot_version_pack_chan(3, static_cast<uint8_t>(component), MAVLINK_COMM_0, &m, 0, version, 0, 0, 0,
                                            custom, custom, custom, 0, 0, 0x1122334455667788ull, uid2);
    s.deliver(m);
    s.deliver(m);   // the warning comes once per vehicle
    // Both deliveries together give one message for an old version and none otherwise.
    QCOMPARE(s.fixture.host.appMessages.count(), warned ? 1 : 0);
    if (warned) {
        QVERIFY(s.fixture.host.appMessages.first().contains(QStringLiteral("1.10.1")));
    }
    // The camera's message must not set the autopilot's id either, so it stays 0 in that row.
    QCOMPARE(s.vehicle->autopilotUid(), component == 1 ? 0x1122334455667788ull : 0ull);
}

void PX4FirmwarePluginTest::limitsWithoutParameters()
{
    Station s;
    QVERIFY(s.start(MAV_TYPE_QUADROTOR));
    // This vehicle has no parameters, so the fixed fallbacks apply. The planning vehicle below has
    // MIS_TAKEOFF_ALT and gives 2.5 for the same altitude.
    QCOMPARE(_px4.minimumTakeoffAltitude(s.vehicle), 10.0);
    QCOMPARE(_px4.minimumHorizontalSpeedBoat(s.vehicle), 2.5);
    QCOMPARE(_px4.maximumHorizontalSpeedBoat(s.vehicle), 10.0);
    // NaN stands for a limit that is not known. It does not equal itself, so it is tested with
    // isnan.
    QVERIFY(std::isnan(_px4.maximumEquivalentAirspeed(s.vehicle)));
    QVERIFY(!_px4.fixedWingAirSpeedLimitsAvailable(s.vehicle));
    QVERIFY(!_px4.multicopterSpeedLimitsAvailable(s.vehicle));
    // The name is given even when the vehicle lacks the parameter, so a caller still has to check
    // that it exists.
    QCOMPARE(_px4.autoDisarmParameter(s.vehicle), QStringLiteral("DUV_DISARM_LAND"));
}

void PX4FirmwarePluginTest::missionCommandOverrides()
{
    // The generic type names the file of overrides common to all vehicle classes.
    const QString common = _px4.missionCommandOverrides(MAV_TYPE_GENERIC);
    QFile file(common);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(common));
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    QCOMPARE(root.value(QStringLiteral("fileType")).toString(), QStringLiteral("MavCmdInfo"));
    QCOMPARE(root.value(QStringLiteral("mavCmdInfo")).toArray().count(), 5);
    // One type stands for each vehicle class here.
    for (MAV_TYPE type : { MAV_TYPE_FIXED_WING, MAV_TYPE_QUADROTOR, MAV_TYPE_GROUND_ROVER, MAV_TYPE_SURFACE_BOAT,
                           MAV_TYPE_SUBMARINE, MAV_TYPE_VTOL_QUADROTOR }) {
        QVERIFY(QFile::exists(_px4.missionCommandOverrides(type)));
    }
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("missionCommandOverrides called with bad MAV_TYPE: 13")));
    // A hexarotor is a multi-rotor too, but the lookup takes exact types. Callers have to pass the
    // type that stands for the class, MAV_TYPE_QUADROTOR here; anything else gives an empty name
    // and a warning.
    QCOMPARE(_px4.missionCommandOverrides(MAV_TYPE_HEXAROTOR), QString());
}

// Both brand images the plugin names are the PX4 brand picture among the resources.
void PX4FirmwarePluginTest::brandImage()
{
    for (const QString& name : { _px4.brandImageIndoor(nullptr), _px4.brandImageOutdoor(nullptr) }) {
        QCOMPARE(name, QStringLiteral("/images/PX4/BrandImage"));
        // The colon turns the name into a Qt resource path, :/images/PX4/BrandImage. It has no
        // file extension, so the reader has to recognise the format from the content.
        QImageReader reader(QLatin1Char(':') + name);
        QCOMPARE(reader.format(), QByteArray("png"));
        QCOMPARE(reader.size(), QSize(1890, 909));
        // Format and size can come from the header alone. Reading the image shows that the picture
        // data decodes as well.
        QVERIFY2(!reader.read().isNull(), qPrintable(reader.errorString()));
    }
}

void PX4FirmwarePluginTest::guidedCommandsWithoutPosition()
{
    Station s;
    QVERIFY(s.start(MAV_TYPE_QUADROTOR));
    // Connecting may already have left commands pending, so the count is compared with this
    // starting value and not with zero.
    const int pending = s.fixture.protocol.pendingCommandCount(3);
    _px4.guidedModeTakeoff(s.vehicle, 5, qQNaN(), qQNaN());
    _px4.guidedModeGotoLocation(s.vehicle, QGeoCoordinate(47, 8));
    // Each refused call tells the user once, in the order of the calls, and the pending count
    // below shows that no command was queued for the vehicle.
    QCOMPARE(s.fixture.host.appMessages, (QStringList{ "Unable to takeoff, vehicle position not known.",
                                                       "Unable to go to location, vehicle position not known." }));
    QCOMPARE(s.fixture.protocol.pendingCommandCount(3), pending);
}

void PX4FirmwarePluginTest::offlineVehicleParameters_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("type");
    QTest::addColumn<double>("value");
    QTest::newRow("take-off altitude")      << "MIS_TAKEOFF_ALT" << int(FactMetaData::Float) << 2.5;
    QTest::newRow("loiter radius")          << "NAV_LOITER_RAD"  << int(FactMetaData::Float) << 80.0;
    QTest::newRow("cruise speed")           << "MPC_XY_CRUISE"   << int(FactMetaData::Float) << 5.0;
    QTest::newRow("acceptance radius")      << "NAV_ACC_RAD"     << int(FactMetaData::Float) << 10.0;
    QTest::newRow("return altitude")        << "RTL_RETURN_ALT"  << int(FactMetaData::Float) << 60.0;
    QTest::newRow("fixed-wing trim speed")  << "FW_AIRSPD_TRIM"  << int(FactMetaData::Float) << 15.0;
    QTest::newRow("camera trigger mode")    << "TRIG_MODE"       << int(FactMetaData::Int32) << 0.0;
    QTest::newRow("geofence height")        << "GF_MAX_VER_DIST" << int(FactMetaData::Float) << 0.0;
}

// The planning vehicle of a PX4 station reads the plugin's own parameter file: 301
// parameters of the autopilot (component 1), Int32 and Float only, at PX4's defaults,
// and the values the planner derives from them follow.
void PX4FirmwarePluginTest::offlineVehicleParameters()
{
    QFETCH(QString, name);
    QFETCH(int, type);
    QFETCH(double, value);

    VehicleFixture f;
    // Declared after the fixture, so it is destroyed first, while the plugin manager it was given
    // still exists.
    Vehicle offline(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR, &f.firmwarePluginManager);
    QVERIFY(offline.isOfflineEditingVehicle());
    ParameterManager* manager = offline.parameterManager();
    QVERIFY(manager);
    // There is no link to load parameters over, so they have to be ready as soon as the vehicle is
    // constructed.
    QVERIFY(manager->parametersReady());
    QCOMPARE(offline.defaultComponentId(), 1);
    const QStringList names = manager->parameterNames(1);
    QCOMPARE(names.count(), 301);
    for (const QString& each : names) {
        // The type is checked for the whole file and not just for the names in the rows, and the
        // failure text names the parameter at fault.
        const FactMetaData::ValueType_t eachType = offline.fetchParameter(each)->type();
        QVERIFY2(eachType == FactMetaData::Int32 || eachType == FactMetaData::Float, qPrintable(each));
    }

    Fact* fact = offline.fetchParameter(name);
    QVERIFY(fact);
    QCOMPARE(int(fact->type()), type);
    QCOMPARE(fact->rawValue().toDouble(), value);

    // Comes from MIS_TAKEOFF_ALT, whose value one of the rows checks. With the file unread this
    // would be the fallback of 10.
    QCOMPARE(offline.minimumTakeoffAltitude(), 2.5);
    QCOMPARE(offline.maximumHorizontalSpeedMultirotor(), 12.0);
    QCOMPARE(offline.maxLoiterRadiusMeters(), 1000.0);
}

// Writing a parameter the vehicle does not have changes nothing, and says so.
void PX4FirmwarePluginTest::setMissingParameterIsLogged()
{
    VehicleFixture f;
    Vehicle offline(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR, &f.firmwarePluginManager);
    QTest::ignoreMessage(QtWarningMsg, "setParameter: the vehicle has no parameter \"MPC_NO_SUCH\"");
    offline.setParameter(QStringLiteral("MPC_NO_SUCH"), 3, false);
    // The failed write must not create the parameter as a side effect.
    QVERIFY(!offline.fetchParameter(QStringLiteral("MPC_NO_SUCH")));

    // A parameter it has is written without a word.
    static QStringList warnings;
    // A message handler is a plain function pointer, so the lambda cannot capture anything and can
    // reach only a static list. A static keeps its content between calls, hence the clear.
    warnings.clear();
    // The handler applies to the whole process and swallows everything but warnings, so it is
    // installed around one call alone.
    QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtWarningMsg) {
            warnings << text;
        }
    });
    offline.setParameter(QStringLiteral("MPC_XY_CRUISE"), 7.5, true);
    // Restored before the comparisons: a failing QCOMPARE returns from the function at once and
    // would leave the handler in place for the rest of the run.
    qInstallMessageHandler(previous);
    QCOMPARE(warnings, QStringList());
    QCOMPARE(offline.fetchParameter(QStringLiteral("MPC_XY_CRUISE"))->rawValue().toDouble(), 7.5);
}

// Runs with a QCoreApplication and so needs no display. Reading the brand image works without a
// GUI application, since QImageReader does not depend on one.
QTEST_GUILESS_MAIN(PX4FirmwarePluginTest)
#include "tst_PX4FirmwarePlugin.moc"
