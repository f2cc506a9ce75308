// The hosts and environments the running program installs for its lower layers
// (vehicles, links, facts and settings, the log): each is reached the way those
// layers reach it and must act on the program's own settings and services.

#include "InProcessTests.h"
#include "Support/FakeVehicleLink.h"
#include "AutoPilotPlugins/Common/JoystickComponent.h"
#include "MultiGCSManager.h"
#include "VehicleSetup/FirmwareUpgradeHost.h"

#include "AppMessages.h"
#include "AppSettings.h"
#include "AutoConnectSettings.h"
#include "FactEnvironment.h"
#include "LinkHost.h"
#include "OfflineTileSet.h"
#include "TerrainSettings.h"
#include "LinkManager.h"
#include "LinkSettings.h"
#include "MediaManager.h"
#include "OrvAppServices.h"
#include "OrvApplication.h"
#include "OrvLinkHosts.h"
#include "OrvCorePlugin.h"
#include "OrvOptions.h"
#include "OrvPalette.h"
#include "OrvToolbox.h"
#include "PlanViewSettings.h"
#include "SettingsFact.h"
#include "SettingsManager.h"
#include "UnitsSettings.h"
#include "VehicleHost.h"
#include "VideoManager.h"
#include "VideoSettings.h"
#include "GPS/FakeUbloxBase.h"
#include "GPS/OrvPositionManager.h"
#include "VehicleFactGroups.h"
#include "FakeParameterServer.h"
#include "FakeVehicle.h"
#include "ParameterManager.h"
#include "MultiVehicleManager.h"
#include "RemoteIDManager.h"
#include "UDPLink.h"
#include "Vehicle.h"

#include <QTimer>
#include <QUdpSocket>
#include <cmath>

#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QApplication>
#include <QtTest>

#include <functional>

namespace {

SettingsManager* settings()
{
    return orvApp()->toolbox()->settingsManager();
}

/// Puts a fact back to the value it had when the test started.
class FactRestorer
{
public:
    explicit FactRestorer(Fact* fact) : _fact(fact), _value(fact->rawValue()) {}
    ~FactRestorer() { _fact->setRawValue(_value); }

private:
    Fact* _fact;
    QVariant _value;
};

/// The colour of a named item of the main window, or of the window itself.
QColor colorOf(const char* objectName)
{
    QQuickWindow* window = orvApp()->mainRootWindow();
    QObject* item = window && objectName ? window->findChild<QObject*>(QString::fromLatin1(objectName)) : window;
    return item ? item->property("color").value<QColor>() : QColor();
}

} // namespace

class ProgramHostsTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void colorSchemeSwitchesLive_data();
    void colorSchemeSwitchesLive();
    void colorSchemeAtStart_data();
    void colorSchemeAtStart();

    void vehicleHostWritesSettings_data();
    void vehicleHostWritesSettings();
    void vehicleHostReadsSettings_data();
    void vehicleHostReadsSettings();
    void vehicleHostServices();
    void vehicleHostAnswersTheSignedInOperator_data();
    void vehicleHostAnswersTheSignedInOperator();
    void remoteIdThroughTheProgram();
    void disarmTurnsTheVideoOff_data();
    void disarmTurnsTheVideoOff();
    void newVehicleSetUpForItsType_data();
    void newVehicleSetUpForItsType();
    void joystickPageFollowsTheHandover();
    void firmwareParameterMetaDataIsStored();
    void vehicleHostTakesStationPhotos();
    void vehicleHostPlaysCaptureSounds();
    void vehicleHostRecordsOnTheStation();

    void linkHostReadsSettings_data();
    void linkHostReadsSettings();
    void linkHostServices();
    void mavlinkHostNamesCommands_data();
    void mavlinkHostNamesCommands();
    void nmeaUdpPortFeedsTheStationPosition();
    void rtkBaseThroughTheLinkHost();

    void factEnvironmentServices();
    void logEnvironmentServices();
};

void ProgramHostsTest::initTestCase()
{
    QVERIFY(orvApp());
    QVERIFY(orvApp()->mainRootWindow());
    QVERIFY(OrvAppServices::appSettings());
}

void ProgramHostsTest::colorSchemeSwitchesLive_data()
{
    QTest::addColumn<int>("scheme");            // the setting's value: 1 Indoor, 0 Outdoor
    QTest::addColumn<int>("theme");
    QTest::newRow("Outdoor")       << 0 << int(OrvPalette::Light);
    QTest::newRow("Indoor")        << 1 << int(OrvPalette::Dark);
    QTest::newRow("Outdoor again") << 0 << int(OrvPalette::Light);
}

// The user's choice on the General page reaches every palette of the running
// windows at once: the fly view and the main window draw in the theme's colours
// (the core plugin's, where it replaces the base ones).
void ProgramHostsTest::colorSchemeSwitchesLive()
{
    QFETCH(int, scheme);
    QFETCH(int, theme);
    Fact* fact = OrvAppServices::appSettings()->indoorPalette();
    fact->setRawValue(scheme == 1 ? 0 : 1);
    const QColor otherFlyView = colorOf("flyView");
    fact->setRawValue(scheme);
    QCOMPARE(int(OrvPalette::globalTheme()), theme);
    OrvPalette pal;
    QTRY_COMPARE(colorOf("flyView"), pal.windowShadeDark());
    // The main window takes the window colour whole (its transparency is for panels).
    QCOMPARE(colorOf(nullptr), pal.changeAlpha(pal.window(), 1.0));
    QVERIFY(colorOf("flyView") != otherFlyView);
    // So do the widget windows (the desktop's file dialogs).
    QCOMPARE(QApplication::palette().color(QPalette::Window), pal.changeAlpha(pal.window(), 1.0));
    QCOMPARE(QApplication::palette().color(QPalette::WindowText), pal.text());
    QCOMPARE(QSettings().value(QStringLiteral("indoorPalette")).toInt(), scheme);
}

void ProgramHostsTest::colorSchemeAtStart_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("theme");
    QTest::newRow("Outdoor stored") << 0 << int(OrvPalette::Light);
    QTest::newRow("Indoor stored")  << 1 << int(OrvPalette::Dark);
}

// At start the settings are made from what the last run stored: the palette
// follows the stored choice, not the built-in default.
void ProgramHostsTest::colorSchemeAtStart()
{
    QFETCH(int, stored);
    QFETCH(int, theme);
    FactRestorer restore(OrvAppServices::appSettings()->indoorPalette());
    OrvAppServices::appSettings()->indoorPalette()->setRawValue(stored);
    OrvPalette::setGlobalTheme(theme == OrvPalette::Light ? OrvPalette::Dark : OrvPalette::Light);
    AppSettings fresh(nullptr);
    QCOMPARE(int(OrvPalette::globalTheme()), theme);
}

void ProgramHostsTest::vehicleHostWritesSettings_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<int>("value");
    QTest::newRow("defaultFirmwareType ArduPilot") << "setDefaultFirmwareType" << 3;
    QTest::newRow("defaultFirmwareType PX4")       << "setDefaultFirmwareType" << 12;
    QTest::newRow("defaultFirmwareType generic")   << "setDefaultFirmwareType" << 0;
    QTest::newRow("rtspTimeout 60")                << "setVideoRtspTimeout" << 60;
    QTest::newRow("rtspTimeout 1")                 << "setVideoRtspTimeout" << 1;
    QTest::newRow("offlineEditingVehicleType")     << "setOfflineEditingVehicleType" << 1;
    QTest::newRow("vavCustomAction on")            << "setVavCustomAction" << 1;
    QTest::newRow("vavCustomAction off")           << "setVavCustomAction" << 0;
}

// What the vehicles write lands in the program's settings, and so in the
// settings file the next run reads.
void ProgramHostsTest::vehicleHostWritesSettings()
{
    QFETCH(QString, method);
    QFETCH(int, value);
    VehicleHost* host = vehicleHost();
    const QMap<QString, std::pair<Fact*, std::function<void(int)>>> methods = {
        { "setDefaultFirmwareType",
          { OrvAppServices::appSettings()->defaultFirmwareType(), [host](int v) { host->setDefaultFirmwareType(v); } } },
        { "setVideoRtspTimeout",
          { settings()->videoSettings()->rtspTimeout(), [host](int v) { host->setVideoRtspTimeout(v); } } },
        { "setOfflineEditingVehicleType",
          { OrvAppServices::appSettings()->offlineEditingVehicleType(), [host](int v) { host->setOfflineEditingVehicleType(v); } } },
        { "setVavCustomAction",
          { settings()->planViewSettings()->vavCustomAction(), [host](int v) { host->setVavCustomAction(v != 0); } } },
    };
    QVERIFY(methods.contains(method));
    Fact* fact = methods[method].first;
    FactRestorer restore(fact);
    fact->setRawValue(value == 1 ? 2 : 1);
    methods[method].second(value);
    QCOMPARE(fact->rawValue().toInt(), value);
    auto* settingsFact = qobject_cast<SettingsFact*>(fact);
    QVERIFY(settingsFact);
    QSettings file;
    file.beginGroup(settingsFact->settingsGroup());
    QCOMPARE(file.value(fact->name()).toInt(), value);
}

void ProgramHostsTest::vehicleHostReadsSettings_data()
{
    QTest::addColumn<int>("coordinateUnits");
    QTest::newRow("geodetic") << 0;
    QTest::newRow("MGRS")     << 1;
}

void ProgramHostsTest::vehicleHostReadsSettings()
{
    QFETCH(int, coordinateUnits);
    Fact* units = settings()->unitsSettings()->coordinateUnits();
    FactRestorer restore(units);
    units->setRawValue(coordinateUnits);
    QCOMPARE(vehicleHost()->coordinateUnits(), coordinateUnits);

    AppSettings* app = OrvAppServices::appSettings();
    QCOMPARE(vehicleHost()->offlineEditingHoverSpeedSetting(), app->offlineEditingHoverSpeed());
    QCOMPARE(vehicleHost()->lowBandwidthGlobalSetting(), settings()->linkSettings()->isLowBandwidthGlobal());
    QCOMPARE(vehicleHost()->savePath(), app->savePath()->rawValue().toString());
    QCOMPARE(vehicleHost()->userParamCachePath(), app->paramCachePath());
    QVERIFY(!vehicleHost()->userParamCachePath().isEmpty());
    // Radio pairing follows the Kestrum radio setting, off by default.
    Fact* kestrum = settings()->autoConnectSettings()->autoConnectKestrum();
    QCOMPARE(vehicleHost()->settingFact(VehicleHost::AutoConnectKestrum), kestrum);
    QCOMPARE(vehicleHost()->settingValue(VehicleHost::AutoConnectKestrum).toBool(), kestrum->rawValue().toBool());
    QVERIFY(!kestrum->rawValue().toBool());
}

void ProgramHostsTest::vehicleHostServices()
{
    VehicleHost* host = vehicleHost();
    QCOMPARE(host->applicationName(), QCoreApplication::applicationName());
    QCOMPARE(host->multiVehicleEnabled(), orvApp()->toolbox()->corePlugin()->options()->multiVehicleEnabled());
    QCOMPARE(host->showAdvancedUI(), orvApp()->toolbox()->corePlugin()->showAdvancedUI());
    QCOMPARE(host->isHerelink(), orvApp()->toolbox()->corePlugin()->property("isHerelink").toBool());
}

void ProgramHostsTest::vehicleHostAnswersTheSignedInOperator_data()
{
    QTest::addColumn<QVariant>("user");         // the stored user's id; invalid: none stored
    QTest::addColumn<QVariant>("operatorId");   // invalid: none stored
    QTest::addColumn<QString>("answer");
    QTest::newRow("a stored user with an operator id") << QVariant("pilot-7") << QVariant("FIN87astrdge12k8") << "FIN87astrdge12k8";
    QTest::newRow("a stored user without one")         << QVariant("pilot-7") << QVariant() << "";
    QTest::newRow("an operator id without a user")     << QVariant() << QVariant("FIN87astrdge12k8") << "";
    QTest::newRow("nothing stored")                    << QVariant() << QVariant() << "";
}

// The Remote ID operator id is the signed-in user's, as the online service keeps the user
// in the program's settings file; the vehicle computer's address is a setting too.
void ProgramHostsTest::vehicleHostAnswersTheSignedInOperator()
{
    QFETCH(QVariant, user);
    QFETCH(QVariant, operatorId);
    QFETCH(QString, answer);
    QSettings settings;
    settings.remove(QStringLiteral("OnlineService"));
    if (user.isValid()) {
        settings.setValue(QStringLiteral("OnlineService/currentUser"), user);
    }
    if (operatorId.isValid()) {
        settings.setValue(QStringLiteral("OnlineService/operatorId"), operatorId);
    }
    bool available = false;
    QCOMPARE(vehicleHost()->operatorId(&available), answer);
    QVERIFY(available);
    settings.remove(QStringLiteral("OnlineService"));

    QCOMPARE(vehicleHost()->vehicleComputerAddress(), QStringLiteral("192.168.168.2"));
    settings.setValue(QStringLiteral("Kestrum/vehicleComputerAddress"), QStringLiteral("10.41.0.2:80"));
    QCOMPARE(vehicleHost()->vehicleComputerAddress(), QStringLiteral("10.41.0.2:80"));
    settings.remove(QStringLiteral("Kestrum/vehicleComputerAddress"));
}

// A vehicle's Remote ID component through the running program: while it is operative the
// program sends it the signed-in user's operator id; when it fails with its Wi-Fi module
// the fly view of the main window raises "RemoteID Error" and the vehicle's state says
// "Check Remote ID" (the vehicle has been up for a minute, so it is past "Initializing").
void ProgramHostsTest::remoteIdThroughTheProgram()
{
    OrvToolbox* toolbox = orvApp()->toolbox();
    QSettings settings;
    settings.setValue(QStringLiteral("OnlineService/currentUser"), QStringLiteral("pilot-7"));
    settings.setValue(QStringLiteral("OnlineService/operatorId"), QStringLiteral("FIN87astrdge12k8"));

    FakeVehicle fake(56, 1);
    fake.setVehicleType(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4);
    LinkManager* links = toolbox->linkManager();
    LinkInterface* link = linkToFakeVehicle(links, fake, QStringLiteral("remote id"));
    QVERIFY(link);
    fake.startHeartbeats(200);
    MultiVehicleManager* vehicles = toolbox->multiVehicleManager();
    QTRY_VERIFY_WITH_TIMEOUT(vehicles->activeVehicle() && vehicles->activeVehicle()->id() == 56, 10000);
    Vehicle* vehicle = vehicles->activeVehicle();
    QVERIFY(vehicle->remoteIDManager());

    auto remoteIdHeartbeat = [&fake](uint8_t systemStatus, uint32_t flags) {
        mavlink_message_t m;
        mavlink_msg_heartbeat_pack_chan(56, MAV_COMP_ID_ODID_TXRX_1, MAVLINK_COMM_0, &m, MAV_TYPE_ODID, MAV_AUTOPILOT_INVALID, 0, flags,
                                        systemStatus);
        fake.finalize(m);
        fake.sendMessage(m);
    };
    auto operatorIds = [&fake]() {
        QStringList ids;
        for (const mavlink_message_t& m : fake.receivedMessages()) {
            if (m.msgid == MAVLINK_MSG_ID_OPEN_DRONE_ID_OPERATOR_ID) {
                mavlink_open_drone_id_operator_id_t message;
                mavlink_msg_open_drone_id_operator_id_decode(&m, &message);
                ids << QString::fromUtf8(reinterpret_cast<const char*>(message.operator_id),
                                         int(qstrnlen(reinterpret_cast<const char*>(message.operator_id), sizeof(message.operator_id))));
            }
        }
        return ids;
    };
    // The component's heartbeat goes out every 500 ms in the state of the moment (without
    // them its state times out after 3 s).
    uint8_t systemStatus = MAV_STATE_ACTIVE;
    uint32_t flags = 0;
    QTimer beat;
    connect(&beat, &QTimer::timeout, &fake, [&]() { remoteIdHeartbeat(systemStatus, flags); });
    beat.start(500);
    // Operative: the operator id goes out (every 3 s).
    remoteIdHeartbeat(systemStatus, flags);
    QTRY_COMPARE_WITH_TIMEOUT(int(vehicle->remoteIDManager()->status()), int(RemoteIDManager::Success), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!operatorIds().isEmpty(), 10000);
    QCOMPARE(operatorIds().first(), QStringLiteral("FIN87astrdge12k8"));

    QObject* dialog = rootWindowObject()->findChild<QObject*>(QStringLiteral("remoteIdErrorDialog"));
    QVERIFY(dialog);
    QVERIFY(!dialog->property("opened").toBool());
    mavlink_message_t attitude;
    mavlink_msg_attitude_pack_chan(56, MAV_COMP_ID_AUTOPILOT1, MAVLINK_COMM_0, &attitude, 60000, 0, 0, 0, 0, 0, 0);
    fake.finalize(attitude);
    fake.sendMessage(attitude);
    QTRY_VERIFY(vehicles->storedBootTime() > 30);
    systemStatus = MAV_STATE_CRITICAL;
    flags = 32;
    remoteIdHeartbeat(systemStatus, flags);
    QTRY_VERIFY_WITH_TIMEOUT(dialog->property("opened").toBool(), 5000);
    QCOMPARE(dialog->property("title").toString(), QStringLiteral("RemoteID Error"));
    QObject* text = rootWindowObject()->findChild<QObject*>(QStringLiteral("remoteIdErrorText"));
    QVERIFY(text);
    QCOMPARE(text->property("text").toString(),
             QStringLiteral("The Wi-Fi module is not responding. Power cycle the vehicle to fix the problem."));
    QCOMPARE(int(vehicle->remoteIDManager()->status()), int(RemoteIDManager::Failure));
    QCOMPARE(vehicle->stateText(), QStringLiteral("Check Remote ID"));
    QMetaObject::invokeMethod(dialog, "close");
    beat.stop();

    settings.remove(QStringLiteral("OnlineService"));
    fake.stopHeartbeats();
    links->disconnectLink(link);
    QTRY_VERIFY_WITH_TIMEOUT(!vehicles->getVehicleById(56), 10000);
}

void ProgramHostsTest::disarmTurnsTheVideoOff_data()
{
    QTest::addColumn<bool>("disableWhenDisarmed");
    QTest::addColumn<bool>("streamAfterDisarm");
    QTest::newRow("switch-off on")  << true  << false;
    QTest::newRow("switch-off off") << false << true;
}

// A vehicle that disarms turns the station's video stream off when the video settings
// ask for it; arming alone leaves the stream as it is.
void ProgramHostsTest::disarmTurnsTheVideoOff()
{
    QFETCH(bool, disableWhenDisarmed);
    QFETCH(bool, streamAfterDisarm);
    OrvToolbox* toolbox = orvApp()->toolbox();
    QVERIFY(toolbox->videoManager() && toolbox->videoManager()->videoReceiver());
    VideoSettings* video = settings()->videoSettings();
    FactRestorer restoreStream(video->streamEnabled());
    FactRestorer restoreSwitch(video->disableWhenDisarmed());
    video->streamEnabled()->setRawValue(true);
    video->disableWhenDisarmed()->setRawValue(disableWhenDisarmed);

    FakeVehicle fake(57, 1);
    fake.setVehicleType(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4);
    LinkManager* links = toolbox->linkManager();
    LinkInterface* link = linkToFakeVehicle(links, fake, QStringLiteral("disarm video"));
    QVERIFY(link);
    fake.startHeartbeats(100);
    MultiVehicleManager* vehicles = toolbox->multiVehicleManager();
    QTRY_VERIFY_WITH_TIMEOUT(vehicles->getVehicleById(57), 10000);
    Vehicle* vehicle = vehicles->getVehicleById(57);

    fake.setArmed(true);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->armed(), 5000);
    QVERIFY(video->streamEnabled()->rawValue().toBool());
    fake.setArmed(false);
    QTRY_VERIFY_WITH_TIMEOUT(!vehicle->armed(), 5000);
    QCOMPARE(video->streamEnabled()->rawValue().toBool(), streamAfterDisarm);

    fake.stopHeartbeats();
    links->disconnectLink(link);
    QTRY_VERIFY_WITH_TIMEOUT(!vehicles->getVehicleById(57), 10000);
}

void ProgramHostsTest::newVehicleSetUpForItsType_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("videoSource");       // the station's before the vehicle comes
    QTest::addColumn<bool>("toManual");
    QTest::addColumn<QString>("videoSourceAfter");
    QTest::addColumn<bool>("lowLatencyAfter");
    const QString off = QStringLiteral("Video Stream Disabled");
    const QString udp = QStringLiteral("UDP h.264 Video Stream");
    const QString rtsp = QStringLiteral("RTSP Video Stream");
    QTest::newRow("rover") << int(MAV_TYPE_GROUND_ROVER) << off << true << off << false;
    QTest::newRow("submarine, video off") << int(MAV_TYPE_SUBMARINE) << off << false << udp << true;
    // The operator's own choice of source stays.
    QTest::newRow("submarine, RTSP chosen") << int(MAV_TYPE_SUBMARINE) << rtsp << false << rtsp << false;
    QTest::newRow("quadrotor") << int(MAV_TYPE_QUADROTOR) << off << false << off << false;
}

// A vehicle is set up for its kind as it is made: a rover is switched to its Manual mode
// (the mode command it receives), and a submarine turns the station's video on as a UDP
// h.264 stream with low latency while the station's video is off.
void ProgramHostsTest::newVehicleSetUpForItsType()
{
    QFETCH(int, type);
    QFETCH(QString, videoSource);
    QFETCH(bool, toManual);
    QFETCH(QString, videoSourceAfter);
    QFETCH(bool, lowLatencyAfter);
    OrvToolbox* toolbox = orvApp()->toolbox();
    VideoSettings* video = settings()->videoSettings();
    FactRestorer restoreSource(video->videoSource());
    FactRestorer restoreLatency(video->lowLatencyMode());
    video->videoSource()->setRawValue(videoSource);
    video->lowLatencyMode()->setRawValue(false);

    // An id of each kind's own: a vehicle made again with an id is set up no more.
    const int id = 60 + type;
    FakeVehicle fake(id, 1);
    fake.setVehicleType(MAV_TYPE(type), MAV_AUTOPILOT_PX4);
    FakeParameterServer parameters(&fake);
    parameters.addParameter(1, QStringLiteral("SYS_AUTOSTART"), MAV_PARAM_TYPE_INT32, 4001);
    LinkManager* links = toolbox->linkManager();
    int transport = -1;
    LinkInterface* link = linkToFakeVehicle(links, fake, QStringLiteral("vehicle kind"), &transport);
    QVERIFY(link);
    fake.startHeartbeats(100);
    MultiVehicleManager* vehicles = toolbox->multiVehicleManager();
    QTRY_VERIFY_WITH_TIMEOUT(vehicles->getVehicleById(id), 10000);
    Vehicle* vehicle = vehicles->getVehicleById(id);
    // By the time its parameters are in, a command sent as it was made has long arrived.
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->parameterManager()->parametersReady(), 60000);

    QList<FakeVehicle::ReceivedCommand> modeCommands;
    for (const FakeVehicle::ReceivedCommand& command : fake.receivedCommands()) {
        if (command.command == MAV_CMD_DO_SET_MODE) {
            modeCommands << command;
        }
    }
    QCOMPARE(modeCommands.size(), toManual ? 1 : 0);
    if (toManual) {
        // PX4's Manual: the custom-mode flag, main mode 1 (manual), no sub-mode.
        QVERIFY(int(modeCommands.first().param1) & MAV_MODE_FLAG_CUSTOM_MODE_ENABLED);
        QCOMPARE(modeCommands.first().param2, 1.0f);
        QCOMPARE(modeCommands.first().param3, 0.0f);
        QCOMPARE(int(modeCommands.first().targetSystem), id);
    }
    QCOMPARE(video->videoSource()->rawValue().toString(), videoSourceAfter);
    QCOMPARE(video->lowLatencyMode()->rawValue().toBool(), lowLatencyAfter);

    fake.stopHeartbeats();
    links->disconnectLink(link);
    QTRY_VERIFY_WITH_TIMEOUT(!vehicles->getVehicleById(id), 10000);
    if (toManual) {
        // Made again after its removal (a silence, its link closed and opened again), it goes
        // on in the mode it drives in: it may be on its way through a mission.
        link = linkToFakeTransport(links, fake, transport, QStringLiteral("vehicle kind"));
        QVERIFY(link);
        fake.startHeartbeats(100);
        QTRY_VERIFY_WITH_TIMEOUT(vehicles->getVehicleById(id), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(vehicles->getVehicleById(id)->parameterManager()->parametersReady(), 60000);
        QCOMPARE(fake.commandCount(MAV_CMD_DO_SET_MODE), 1);
        fake.stopHeartbeats();
        links->disconnectLink(link);
        QTRY_VERIFY_WITH_TIMEOUT(!vehicles->getVehicleById(id), 10000);
    }
}

// Parameter metadata that comes with a firmware reaches the program's parameter metadata
// store: kept beside the settings file under its major version, and a file of another
// major version is not kept.
void ProgramHostsTest::firmwareParameterMetaDataIsStored()
{
    QTemporaryDir dir;
    const auto metaData = [&dir](const QString& name, int major, int minor) {
        const QString path = dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            return QString();
        }
        file.write(QStringLiteral("<?xml version=\"1.0\"?><parameters><version>3</version>"
                                  "<parameter_version_major>%1</parameter_version_major>"
                                  "<parameter_version_minor>%2</parameter_version_minor></parameters>")
                       .arg(major).arg(minor).toUtf8());
        return path;
    };
    const QString stored = QFileInfo(QSettings().fileName()).dir().filePath(QStringLiteral("ParameterFactMetaData.12.1.xml"));
    QFile::remove(stored);
    FirmwareUpgradeHost host;
    const QString wrongMajor = metaData(QStringLiteral("major2.xml"), 2, 0);
    QVERIFY(!wrongMajor.isEmpty());
    QVERIFY(!host.cacheParameterMetaData(wrongMajor));
    QVERIFY(!QFile::exists(stored));
    const QString fresh = metaData(QStringLiteral("fresh.xml"), 1, 999);
    QVERIFY(host.cacheParameterMetaData(fresh));
    QFile copy(stored);
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QVERIFY(copy.readAll().contains("<parameter_version_minor>999</parameter_version_minor>"));
    copy.close();
    QFile::remove(stored);
}

// The joystick page follows the program's multi-station handover: usable in flight only
// while another station controls the vehicle.
void ProgramHostsTest::joystickPageFollowsTheHandover()
{
    MultiGCSManager* handover = orvApp()->toolbox()->multiGCSManager();
    QVERIFY(handover);
    JoystickComponent component(nullptr);
    QVERIFY(!component.enabled());
    QVERIFY(component.setupComplete());
    QCOMPARE(component.setupSource(), QUrl(QStringLiteral("qrc:/qml/JoystickConfig.qml")));
    emit handover->isControllerChanged(false);
    QVERIFY(component.allowSetupWhileFlying());
    emit handover->isControllerChanged(true);
    QVERIFY(!component.allowSetupWhileFlying());
}

// The cameras' station photos reach the program's media manager: the still is reported
// where it was written, counted, and a still that cannot be made is refused.
// The camera's capture sounds go to the media manager's own effects, one play each.
void ProgramHostsTest::vehicleHostPlaysCaptureSounds()
{
    MediaManager* media = orvApp()->toolbox()->mediaManager();
    QVERIFY(media);
    // Counted whether or not the station has an audio output to play them on.
    const QList<QPair<VehicleHost::CaptureSound, MediaManager::Sound>> rows = {
        { VehicleHost::ShutterSound, MediaManager::Sound::Shutter },
        { VehicleHost::StartRecordingSound, MediaManager::Sound::StartRecording },
        { VehicleHost::StopRecordingSound, MediaManager::Sound::StopRecording },
        { VehicleHost::FailureSound, MediaManager::Sound::Failure },
    };
    for (const auto& row : rows) {
        QList<int> before;
        for (const auto& other : rows) {
            before << media->playRequests(other.second);
        }
        vehicleHost()->playCaptureSound(row.first);
        for (int i = 0; i < rows.count(); i++) {
            QCOMPARE(media->playRequests(rows[i].second), before[i] + (rows[i].first == row.first ? 1 : 0));
        }
    }
}

// The cameras' station recording reaches the program's media manager and video manager:
// a stop is the media manager's (its stop sound plays once), and whether the station
// records is the video manager's answer.
void ProgramHostsTest::vehicleHostRecordsOnTheStation()
{
    MediaManager* media = orvApp()->toolbox()->mediaManager();
    VideoManager* video = orvApp()->toolbox()->videoManager();
    QVERIFY(media);
    QVERIFY(video);
    QVERIFY(vehicleHost()->hasStationRecorder());
    QVERIFY(!video->recording());
    QVERIFY(!vehicleHost()->stationRecording());
    const int stops = media->playRequests(MediaManager::Sound::StopRecording);
    vehicleHost()->stopStationRecording();
    QCOMPARE(media->playRequests(MediaManager::Sound::StopRecording), stops + 1);
    QVERIFY(!vehicleHost()->stationRecording());
}

void ProgramHostsTest::vehicleHostTakesStationPhotos()
{
    MediaManager* media = orvApp()->toolbox()->mediaManager();
    QVERIFY(media);
    const QString folder = OrvAppServices::appSettings()->gcsPhotoSavePath();
    QVERIFY(!folder.isEmpty());
    const QString name = QStringLiteral("station-still-%1").arg(QDateTime::currentMSecsSinceEpoch());
    const QString path = QDir(folder).filePath(name + media->defaultPhotoExtension());
    QSignalSpy taken(media, &MediaManager::photoTaken);
    const int count = media->photoCount();

    // The video does not decode here: nothing can write the still.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("VideoManager failed to take photo")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("not found!")));
    QVERIFY(!vehicleHost()->takeStationPhoto(folder, name));
    QCOMPARE(taken.count(), 0);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Path does not exist:")));
    QVERIFY(!vehicleHost()->takeStationPhoto(QDir(folder).filePath(QStringLiteral("missing")), name));

    // A still that is there when asked for is the photo.
    QFile still(path);
    QVERIFY(still.open(QIODevice::WriteOnly));
    still.write("\xff\xd8\xff\xd9");
    still.close();
    QVERIFY(vehicleHost()->takeStationPhoto(folder, name));
    QCOMPARE(taken.count(), 1);
    QCOMPARE(taken.at(0).at(0).toString(), path);
    QCOMPARE(media->photoCount(), count + 1);
    QFile::remove(path);
}

void ProgramHostsTest::linkHostReadsSettings_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QVariant>("value");
    QTest::newRow("commLostTimeout")   << "commLostTimeout" << QVariant(7000);
    QTest::newRow("autoConnectUDP")    << "autoConnectUDP" << QVariant(false);
    QTest::newRow("autoConnectPixhawk") << "autoConnectPixhawk" << QVariant(false);
    QTest::newRow("autoConnectRTKGPS") << "autoConnectRTKGPS" << QVariant(false);
    QTest::newRow("autoConnectNmeaBaud") << "autoConnectNmeaBaud" << QVariant(9600);
    QTest::newRow("udpListenPort")     << "udpListenPort" << QVariant(14551);
    QTest::newRow("udpTargetHostIP")   << "udpTargetHostIP" << QVariant(QStringLiteral("127.0.0.2"));
    QTest::newRow("udpTargetHostPort") << "udpTargetHostPort" << QVariant(14556);
    QTest::newRow("nmeaUdpSender")     << "nmeaUdpSender" << QVariant(QStringLiteral("192.168.1.20"));
    QTest::newRow("forwardMavlink")    << "forwardMavlink" << QVariant(true);
    QTest::newRow("forwardMavlinkHostName") << "forwardMavlinkHostName" << QVariant(QStringLiteral("127.0.0.1:14999"));
}

// The links read the program's settings at the moment of use.
void ProgramHostsTest::linkHostReadsSettings()
{
    QFETCH(QString, setting);
    QFETCH(QVariant, value);
    LinkHost* host = linkHost();
    AutoConnectSettings* autoConnect = settings()->autoConnectSettings();
    AppSettings* app = OrvAppServices::appSettings();
    const QMap<QString, std::pair<Fact*, std::function<QVariant()>>> readers = {
        { "commLostTimeout", { settings()->linkSettings()->commLostTimeout(), [host] { return QVariant(host->commLostTimeout()); } } },
        { "autoConnectUDP", { autoConnect->autoConnectUDP(), [host] { return QVariant(host->autoConnectUDP()); } } },
        { "autoConnectPixhawk", { autoConnect->autoConnectPixhawk(), [host] { return QVariant(host->autoConnectPixhawk()); } } },
        { "autoConnectRTKGPS", { autoConnect->autoConnectRTKGPS(), [host] { return QVariant(host->autoConnectRTKGPS()); } } },
        { "autoConnectNmeaBaud", { autoConnect->autoConnectNmeaBaud(), [host] { return QVariant(host->autoConnectNmeaBaud()); } } },
        { "udpListenPort", { autoConnect->udpListenPort(), [host] { return QVariant(host->udpListenPort()); } } },
        { "udpTargetHostIP", { autoConnect->udpTargetHostIP(), [host] { return QVariant(host->udpTargetHostIP()); } } },
        { "udpTargetHostPort", { autoConnect->udpTargetHostPort(), [host] { return QVariant(host->udpTargetHostPort()); } } },
        { "nmeaUdpSender", { autoConnect->nmeaUdpSender(), [host] { return QVariant(host->nmeaUdpSender()); } } },
        { "forwardMavlink", { app->forwardMavlink(), [host] { return QVariant(host->forwardMavlink()); } } },
        { "forwardMavlinkHostName", { app->forwardMavlinkHostName(), [host] { return QVariant(host->forwardMavlinkHostName()); } } },
    };
    QVERIFY(readers.contains(setting));
    Fact* fact = readers[setting].first;
    // Changed and put back before the event loop runs: auto-connect never acts on it.
    FactRestorer restore(fact);
    fact->setRawValue(value);
    QCOMPARE(readers[setting].second().toString(), value.toString());
}

void ProgramHostsTest::linkHostServices()
{
    LinkHost* host = linkHost();
    QCOMPARE(host->linkManager(), orvApp()->toolbox()->linkManager());
    QCOMPARE(host->applicationName(), QCoreApplication::applicationName());
    QVERIFY(!host->isUnitTestMode());
}

void ProgramHostsTest::mavlinkHostNamesCommands_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("friendlyName");
    QTest::addColumn<QString>("rawName");
    QTest::newRow("set mode") << int(MAV_CMD_DO_SET_MODE) << "Set flight mode" << "MAV_CMD_DO_SET_MODE";
    QTest::newRow("arm") << int(MAV_CMD_COMPONENT_ARM_DISARM) << "Arm/Disarm" << "MAV_CMD_COMPONENT_ARM_DISARM";
    // Without a name of its own the command is named by its MAVLink name.
    QTest::newRow("request message") << int(MAV_CMD_REQUEST_MESSAGE) << "MAV_CMD_REQUEST_MESSAGE" << "MAV_CMD_REQUEST_MESSAGE";
    QTest::newRow("unknown") << 9999 << "MAV_CMD(9999)" << "MAV_CMD(9999)";
}

// The command texts the operator reads ("Set flight mode command denied") name the
// command as the program's command metadata does; the diagnostic lines keep the
// MAVLink name.
void ProgramHostsTest::mavlinkHostNamesCommands()
{
    QFETCH(int, command);
    QFETCH(QString, friendlyName);
    QFETCH(QString, rawName);
    OrvMAVLinkProtocolHost host;
    QCOMPARE(host.commandFriendlyName(static_cast<MAV_CMD>(command)), friendlyName);
    QCOMPARE(host.commandRawName(static_cast<MAV_CMD>(command)), rawName);
}

// Auto-connect's "UDP Port" step hands its socket to the position manager
// through the program's link host: NMEA datagrams from this machine move the
// station's position.
void ProgramHostsTest::nmeaUdpPortFeedsTheStationPosition()
{
    AutoConnectSettings* autoConnect = settings()->autoConnectSettings();
    OrvPositionManager* positions = orvApp()->toolbox()->positionManager();
    QVERIFY(positions);
    FactRestorer restorePort(autoConnect->autoConnectNmeaPort());
    FactRestorer restoreUdpPort(autoConnect->nmeaUdpPort());
    QUdpSocket probe;
    QVERIFY(probe.bind(QHostAddress(QHostAddress::LocalHost), 0));
    const quint16 port = probe.localPort();
    probe.close();
    autoConnect->nmeaUdpPort()->setRawValue(port);
    autoConnect->autoConnectNmeaPort()->setRawValue(QStringLiteral("UDP Port"));
    QTRY_VERIFY_WITH_TIMEOUT(positions->currentSourceKind() == OrvPositionManager::NmeaSource && positions->currentSource(), 10000);

    QUdpSocket sender;
    QVERIFY(sender.bind(QHostAddress(QHostAddress::LocalHost), 0));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QByteArray body = "GPRMC," + now.toString(QStringLiteral("hhmmss.zzz")).toLatin1() + ",A,4623.400000,N,00712.600000,E,,,"
                    + now.toString(QStringLiteral("ddMMyy")).toLatin1() + ",,,A";
    uint8_t sum = 0;
    for (char c : body) {
        sum ^= uint8_t(c);
    }
    const QByteArray sentence = "$" + body + "*" + QByteArray::number(sum, 16).rightJustified(2, '0').toUpper() + "\r\n";
    QTRY_VERIFY_WITH_TIMEOUT((sender.writeDatagram(sentence, QHostAddress(QHostAddress::LocalHost), port),
                              std::fabs(positions->gcsPosition().latitude() - 46.39) < 1e-6), 10000);
    QVERIFY(std::fabs(positions->gcsPosition().longitude() - 7.21) < 1e-6);
}

// The link host starts and ends the RTK base connection on the program's GPS
// manager, and the application's RTK fact group shows what the receiver reports.
void ProgramHostsTest::rtkBaseThroughTheLinkHost()
{
    FakeUbloxBase receiver;
    if (!receiver.start()) {
        QSKIP("socat or python3 is not installed");
    }
    LinkHost* host = linkHost();
    GPSRTKFactGroup* rtk = orvApp()->gpsRtkFactGroup();
    QVERIFY(rtk);
    QVERIFY(!host->gpsConnected());
    QVERIFY(!rtk->connected()->rawValue().toBool());

    host->connectGPS(receiver.stationEnd(), QStringLiteral("U-blox RTK GPS"));
    QVERIFY(host->gpsConnected());
    QVERIFY(rtk->connected()->rawValue().toBool());
    QTRY_VERIFY_WITH_TIMEOUT(rtk->numSatellites()->rawValue().toInt() == 14, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(rtk->active()->rawValue().toBool() || rtk->valid()->rawValue().toBool(), 10000);
    // Accuracy in metres, from the receiver's millimetres.
    QVERIFY(rtk->currentAccuracy()->rawValue().toDouble() > 1.0 && rtk->currentAccuracy()->rawValue().toDouble() < 7.0);
    QVERIFY(std::fabs(rtk->currentLatitude()->rawValue().toDouble() - 47.3977421) < 1e-6);

    host->disconnectGPS();
    QVERIFY(!host->gpsConnected());
    QTRY_VERIFY_WITH_TIMEOUT(!rtk->connected()->rawValue().toBool(), 5000);
}

void ProgramHostsTest::factEnvironmentServices()
{
    FactEnvironment* environment = FactEnvironment::instance();
    QVERIFY(environment->applicationExists());
    QCOMPARE(environment->settingsManager(), settings());
    QCOMPARE(environment->applicationName(), QCoreApplication::applicationName());
    QVERIFY(environment->credentialStore());

    Fact* area = settings()->unitsSettings()->areaUnits();
    FactRestorer restore(area);
    area->setRawValue(UnitsSettings::AreaUnitsHectares);
    uint value = 0;
    QVERIFY(environment->unitsSettingValue(FactMetaData::UnitArea, value));
    QCOMPARE(value, uint(UnitsSettings::AreaUnitsHectares));

    // The map calls answer from the program's tile-source registry.
    QVERIFY(environment->isElevationProvider(QStringLiteral("Copernicus Elevation")));
    QVERIFY(environment->isElevationProvider(QStringLiteral("DTED Elevation")));
    QVERIFY(!environment->isElevationProvider(QStringLiteral("Bing Road")));
    QVERIFY(environment->isOfflineProvider(QStringLiteral("SlippyRGB Elevation")));
    QVERIFY(!environment->isOfflineProvider(QStringLiteral("Copernicus Elevation")));
    QCOMPARE(environment->onlineElevationProviderList(), QStringList({ "Copernicus Elevation", "Mapbox Elevation" }));
    std::unique_ptr<OfflineTileSetSeam> scanner(environment->createOfflineTileSet(OfflineTileSetSeam::Terrain, nullptr));
    QVERIFY(qobject_cast<OfflineTileSet*>(scanner.get()));
    QVERIFY(qobject_cast<OfflineTileSet*>(settings()->terrainSettings()->offlineTileSet()));
}

void ProgramHostsTest::logEnvironmentServices()
{
    AppLogModel* model = AppMessages::getModel();
    QVERIFY(model);
    AppLogEnvironment* environment = model->environment();
    QVERIFY(environment);
    QVERIFY(environment->applicationExists());
    QVERIFY(environment->toolboxExists());
    QVERIFY(environment->appSettingsAvailable());
    QCOMPARE(environment->logSavePath(), OrvAppServices::appSettings()->logSavePath());
    QCOMPARE(environment->resourcesSavePath(), OrvAppServices::appSettings()->resourcesSavePath());
    QCOMPARE(environment->logToFile(), orvApp()->logToFileEnabled());
}

QObject* createProgramHostsTest()
{
    return new ProgramHostsTest;
}

#include "ProgramHostsTest.moc"
