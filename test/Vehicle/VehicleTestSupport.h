#pragma once

#include <optional>

#include <QImage>

// Shared set-up of the vehicle tests: the protocol service, the link manager, the
// firmware plugin manager and the multi-vehicle manager wired together without the
// application; real UDP links on the loopback interface; hosts that record what the
// vehicles tell the user and say.

#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QDir>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QNetworkAccessManager>
#include <QtTest>

#include "FakeVehicle.h"
#include "FirmwarePluginManager.h"
#include "LinkManager.h"
#include "MAVLinkProtocol.h"
#include "MultiVehicleManager.h"
#include "UDPLink.h"
#include "Vehicle.h"
#include "VehicleHost.h"
#include "comm/links/TestLinkHost.h"

#include <memory>

#define WAIT_UNTIL(expr, timeout) \
    do { QElapsedTimer _t; _t.start(); while (!(expr) && _t.elapsed() < (timeout)) QTest::qWait(10); } while (0)

// Settings of the test process go to a folder of its own.
class VehicleTestEnvironment
{
public:
    VehicleTestEnvironment()
    {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("SkyloomTest"));
        QCoreApplication::setApplicationName(QStringLiteral("VehicleTest"));
        QDir(_root.path()).mkpath(QStringLiteral("config"));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(_root.filePath(QStringLiteral("config"))));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, _root.filePath(QStringLiteral("config")));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, _root.filePath(QStringLiteral("config")));
        // Telemetry logs of the test's vehicles are written to the temporary folder;
        // keep them inside the test's own folder so they go with it.
        QDir(_root.path()).mkpath(QStringLiteral("tmp"));
        qputenv("TMPDIR", QFile::encodeName(_root.filePath(QStringLiteral("tmp"))));
    }

    QTemporaryDir _root;
};

class RecordingVehicleHost : public VehicleHost
{
public:
    RecordingVehicleHost() { setVehicleHost(this); }
    ~RecordingVehicleHost() override { setVehicleHost(nullptr); }

    struct Message {
        QString text;
        int     type;
    };

    void    showAppMessage(const QString& message) override { appMessages << message; }
    void    withdrawAppMessage(const QString& message) override { withdrawnAppMessages << message; }
    // Where the vehicle registry finds its override file (Config/Override.json);
    // the settings' save path while empty.
    QString savePath() override { return savePathValue.isEmpty() ? VehicleHost::savePath() : savePathValue; }
    QString savePathValue;
    // The vehicles' app clients reach the companion computer through this.
    QSharedPointer<QNetworkAccessManager> networkAccessManager() override { return nam; }
    QSharedPointer<QNetworkAccessManager> nam;
    void    showAppDialog(const QString& title, const QString& message, int type) override
    {
        dialogs << title + QStringLiteral(": ") + message;
        dialogTypes << type;
    }
    Fact*   settingFact(Setting setting) override { return settings.value(setting, nullptr); }
    bool    preFlightChecklistUrlValid() override { return checklistUrlValid; }
    bool    showAdvancedUI() override { return advancedUI; }
    void    connectShowAdvancedUIChanged(QObject* context, std::function<void(bool)> handler) override
    {
        advancedUIHandlers.append({ QPointer<QObject>(context), std::move(handler) });
    }
    // Switches the advanced interface as the core plugin does: the value and its signal.
    void    switchAdvancedUI(bool advanced)
    {
        advancedUI = advanced;
        const auto handlers = advancedUIHandlers;
        for (const auto& entry : handlers) {
            if (entry.first) {
                entry.second(advanced);
            }
        }
    }
    QList<QPair<QPointer<QObject>, std::function<void(bool)>>> advancedUIHandlers;
    void    showMessage(const QString& message, int messageType, int) override { messages.append({ message, messageType }); }
    using VehicleHost::say;
    void    say(const QString& text) override { spoken << text; }
    void    say(const QString& text, int alertClass, int severity, std::function<bool()> stillValid) override
    {
        speech.append({ text, alertClass, severity, stillValid });
        if (speechOutput) {
            speechOutput(text, alertClass, severity, stillValid);
        }
        VehicleHost::say(text, alertClass, severity, std::move(stillValid));
    }
    QString applicationName() override { return QStringLiteral("Skyloom"); }
    bool    multiVehicleEnabled() override { return multiVehicle; }
    bool    corePluginMavlinkMessage(Vehicle*, LinkInterface*, const mavlink_message_t& message) override
    {
        return !coreDropsMessageId.contains(static_cast<int>(message.msgid));
    }
    void    setDefaultFirmwareType(int firmwareType) override { defaultFirmwareType = firmwareType; }
    void    setVideoRtspTimeout(int seconds) override { rtspTimeout = seconds; }
    int     coordinateUnits() override { return units; }
    void    reportMissingParameter(int componentId, const QString& name) override
    {
        missingParameters << QStringLiteral("%1:%2").arg(componentId).arg(name);
    }
    Fact*   lowBandwidthGlobalSetting() override { return lowBandwidthGlobal; }
    Fact*   offlineEditingHoverSpeedSetting() override { return hoverSpeed; }
    AppSettings* appSettings() override { return appSettingsValue; }
    StationPosition* stationPosition() override { return station; }
    QString vehicleComputerAddress() override { return vehicleComputerAddressValue; }
    QString operatorId(bool* serviceAvailable) override
    {
        *serviceAvailable = operatorServiceAvailable;
        return operatorIdValue;
    }
    bool    takeStationPhoto(const QString& folder, const QString& fileName) override
    {
        stationPhotos << QStringList({ folder, fileName });
        return stationPhotoResult;
    }
    void    playCaptureSound(CaptureSound sound) override { captureSounds << sound; }
    // The program's answer unless the test says whether this station commands the vehicle.
    bool    isGroundStationController() override
    {
        return groundStationController ? *groundStationController : VehicleHost::isGroundStationController();
    }
    // The station's own recorder, when the test gives the station one: each start and
    // stop is counted, and a start records until the next stop.
    bool    hasStationRecorder() override { return stationRecorder; }
    bool    startStationRecording() override
    {
        ++stationRecordingStarts;
        stationRecordingRuns = true;
        return true;
    }
    void    stopStationRecording() override
    {
        ++stationRecordingStops;
        stationRecordingRuns = false;
    }
    bool    stationRecording() override { return stationRecordingRuns; }
    std::optional<bool> groundStationController;
    bool    stationRecorder = false;
    bool    stationRecordingRuns = false;
    int     stationRecordingStarts = 0;
    int     stationRecordingStops = 0;
    void    publishFlowImage(const QImage& image, int vehicleId) override
    {
        flowImage = image;
        flowImageVehicle = vehicleId;
        ++flowImages;
    }

    QStringList     appMessages;
    QStringList     withdrawnAppMessages;
    // Traffic records the vehicles hand on, in order.
    void    adsbVehicleUpdate(const ADSBVehicle::VehicleInfo_t& info) override { adsbReports.append(info); }
    void    aisVehicleUpdate(const AISVehicle::VehicleInfo& info) override { aisReports.append(info); }
    QList<ADSBVehicle::VehicleInfo_t> adsbReports;
    QList<AISVehicle::VehicleInfo>    aisReports;
    // The airspace service's manager for each vehicle that asks (none when unset), and
    // the vehicles that asked, in order.
    AirspaceVehicleManager* airspaceVehicleManager(Vehicle& vehicle) override
    {
        airspaceAskers << &vehicle;
        return airspaceVehicleManagerFor ? airspaceVehicleManagerFor(vehicle) : nullptr;
    }
    std::function<AirspaceVehicleManager*(Vehicle&)> airspaceVehicleManagerFor;
    QList<QPointer<Vehicle>>          airspaceAskers;
    QList<CaptureSound> captureSounds;          // the capture sounds asked for, in order
    QStringList     dialogs;
    QList<int>      dialogTypes;    // the type of each of dialogs
    QHash<int, Fact*> settings;                 // by VehicleHost::Setting; absent: the default
    bool            checklistUrlValid = true;
    bool            advancedUI = false;
    QList<Message>  messages;
    QStringList     spoken;
    struct Speech {
        QString                 text;
        int                     alertClass;
        int                     severity;
        std::function<bool()>   stillValid;
    };
    QList<Speech>   speech;
    // Where spoken items go as well (a speech output under test).
    std::function<void(const QString&, int, int, std::function<bool()>)> speechOutput;
    bool            multiVehicle = true;
    QList<int>      coreDropsMessageId;
    int             defaultFirmwareType = -1;
    int             rtspTimeout = -1;
    int             units = 0;
    QStringList     missingParameters;
    Fact*           lowBandwidthGlobal = nullptr;
    Fact*           hoverSpeed = nullptr;
    AppSettings*    appSettingsValue = nullptr;
    StationPosition* station = nullptr;
    bool            operatorServiceAvailable = false;
    QString         operatorIdValue;
    QString         vehicleComputerAddressValue;        // empty: none, as without settings
    QList<QStringList> stationPhotos;           // folder, file name of each still asked for
    bool            stationPhotoResult = true;
    QImage          flowImage;
    int             flowImageVehicle = -1;
    int             flowImages = 0;
};

class VehicleFixture
{
public:
    // The component of the vehicle's computer the station downloads the registry from.
    static constexpr int kRegistryComponentId = 60;

    explicit VehicleFixture(unsigned commLostTimeoutMsecs = 3500)
        : protocol(nullptr, nullptr)
        , linkManager(nullptr, nullptr)
        , firmwarePluginManager(nullptr, nullptr)
        , manager(nullptr, nullptr)
    {
        linkHost.commLostTimeoutValue = commLostTimeoutMsecs;
        linkHost.autoConnectUDPValue = false;
        protocol.setLinkManager(&linkManager);
        linkManager.setMavlinkProtocol(&protocol);
        // As the link manager's toolbox set-up does: links time the systems they hear.
        QObject::connect(&protocol, &MAVLinkProtocol::messageReceived, &linkManager, &LinkManager::mavlinkMessageReceived);
        manager.setServices(&firmwarePluginManager, nullptr, &protocol, &linkManager);
    }

    ~VehicleFixture()
    {
        linkManager.disconnectAll();
        QTest::qWait(50);
    }

    // A connected UDP link on localPort (0: a free port) that sends to 127.0.0.1:targetPort.
    LinkInterface* addUdpLink(const QString& name, quint16 targetPort, bool highLatency = false, quint16 localPort = 0,
                              const QString& targetHost = QStringLiteral("127.0.0.1"))
    {
        auto* config = new UDPConfiguration(name);
        config->setLocalPort(localPort);
        config->setDynamic(true);
        config->setHighLatency(highLatency);
        config->addHost(targetHost, targetPort);
        QSharedPointer<LinkConfiguration> shared = linkManager.addConfiguration(config);
        LinkInterface* link = linkManager.createConnectedLink(shared);
        if (link) {
            WAIT_UNTIL(link->isConnected(), 5000);
            // The station's heartbeat of the next tick, sent now: a vehicle that
            // learns the station's port from it answers at once.
            sendStationHeartbeat(link);
        }
        return link;
    }

    void sendStationHeartbeat(LinkInterface* link)
    {
        if (!link || !link->isConnected()) {
            return;
        }
        mavlink_message_t message;
        mavlink_msg_heartbeat_pack_chan(static_cast<uint8_t>(protocol.getSystemId()), MAVLinkProtocol::kGcsComponentId,
                                        link->mavlinkChannel(), &message, MAV_TYPE_GCS, MAV_AUTOPILOT_INVALID,
                                        MAV_MODE_MANUAL_ARMED, 0, MAV_STATE_ACTIVE);
        uint8_t buffer[MAVLINK_MAX_PACKET_LEN];
        const int length = mavlink_msg_to_send_buffer(buffer, &message);
        link->writeBytesThreadSafe(reinterpret_cast<const char*>(buffer), length);
    }

    // A UDP link listening on the station's port, where an autopilot (the PX4 kit)
    // sends from whatever port it has.
    LinkInterface* listenForAutopilot(quint16 port = 14550)
    {
        auto* config = new UDPConfiguration(QStringLiteral("px4"));
        config->setLocalPort(port);
        config->setDynamic(true);
        QSharedPointer<LinkConfiguration> shared = linkManager.addConfiguration(config);
        return linkManager.createConnectedLink(shared);
    }

    // A fake vehicle that sends its heartbeats on a new station link.
    // host: the vehicle's own loopback address (127.0.0.x), 127.0.0.1 when empty.
    // stationPort: the station link's own port (0: a free one), for a test that sends to
    // it from elsewhere too.
    LinkInterface* connectVehicle(FakeVehicle& vehicle, const QString& linkName, bool highLatency = false,
                                  const QString& host = QString(), quint16 stationPort = 0)
    {
        // The vehicle's computer holds no registry file (a test that serves one puts
        // its file server there, which takes over).
        vehicle.answerFilesMissing(kRegistryComponentId);
        const int transport = vehicle.addUdpTransport(0, 0, host);
        if (transport < 0) {
            return nullptr;
        }
        LinkInterface* link = addUdpLink(linkName, vehicle.udpLocalPort(transport), highLatency, stationPort,
                                         host.isEmpty() ? QStringLiteral("127.0.0.1") : host);
        // Back only once the vehicle has the station's first heartbeat (it learns the
        // station's port from it), so that what a test counts afterwards is its own.
        if (link) {
            WAIT_UNTIL(!vehicle.receivedBytes(transport).isEmpty(), 2000);
        }
        return link;
    }

    Vehicle* waitForVehicle(int id, int timeoutMsecs = 5000)
    {
        WAIT_UNTIL(manager.getVehicleById(id), timeoutMsecs);
        return manager.getVehicleById(id);
    }

    // Members in this order: the manager and its vehicles go before the links they use.
    VehicleTestEnvironment  environment;
    TestLinkHost            linkHost;
    RecordingVehicleHost    host;
    MAVLinkProtocol         protocol;
    LinkManager             linkManager;
    FirmwarePluginManager   firmwarePluginManager;
    MultiVehicleManager     manager;
};

// A live PX4 vehicle of the given type on a link to a bare socket; messages are handed
// to the protocol service directly.
struct SinkLinkStation {
    VehicleFixture              fixture;
    std::unique_ptr<QUdpSocket> sink = std::make_unique<QUdpSocket>();
    LinkInterface*              link = nullptr;
    Vehicle*                    vehicle = nullptr;
    bool start(MAV_TYPE type, uint8_t sysId = 3)
    {
        if (!sink->bind(QHostAddress(QHostAddress::LocalHost), 0)) {
            return false;
        }
        link = fixture.addUdpLink(QStringLiteral("sink"), sink->localPort());
        if (!link) {
            return false;
        }
        emit fixture.protocol.vehicleHeartbeatInfo(link, sysId, 1, MAV_AUTOPILOT_PX4, type);
        vehicle = fixture.manager.getVehicleById(sysId);
        return vehicle != nullptr;
    }
    void deliver(mavlink_message_t message) { emit fixture.protocol.messageReceived(link, message); }
};

// A vehicle made from one heartbeat on a station link whose far end is a bare socket:
// what the station sends lands in the socket, and the test hands the vehicle's
// messages to the protocol service directly.
class SinkVehicle
{
public:
    bool start(const QString& linkName, uint8_t sysId, int autopilot = MAV_AUTOPILOT_PX4)
    {
        fixture = std::make_unique<VehicleFixture>();
        sink = std::make_unique<QUdpSocket>();
        if (!sink->bind(QHostAddress(QHostAddress::LocalHost), 0)) {
            return false;
        }
        link = fixture->addUdpLink(linkName, sink->localPort());
        if (!link) {
            return false;
        }
        emit fixture->protocol.vehicleHeartbeatInfo(link, sysId, 1, autopilot, MAV_TYPE_QUADROTOR);
        vehicle = fixture->manager.getVehicleById(sysId);
        return vehicle != nullptr;
    }

    // The station and its vehicles go first, then the socket.
    void stop()
    {
        vehicle = nullptr;
        link = nullptr;
        fixture.reset();
        sink.reset();
    }

    std::unique_ptr<VehicleFixture> fixture;
    std::unique_ptr<QUdpSocket>     sink;
    LinkInterface*                  link = nullptr;
    Vehicle*                        vehicle = nullptr;
};

// The fields of one CSV line as RFC 4180 reads it (quoted fields, doubled quotes).
inline QStringList csvFields(const QString& line)
{
    QStringList fields;
    QString field;
    bool quoted = false;
    for (int i = 0; i < line.length(); ++i) {
        const QChar c = line.at(i);
        if (quoted) {
            if (c == QLatin1Char('"') && i + 1 < line.length() && line.at(i + 1) == QLatin1Char('"')) {
                field += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            fields << field;
            field.clear();
        } else {
            field += c;
        }
    }
    fields << field;
    return fields;
}

namespace vmsgs {

inline mavlink_message_t heartbeat(uint8_t sysId, uint8_t compId, uint8_t type = MAV_TYPE_QUADROTOR,
                                   uint8_t autopilot = MAV_AUTOPILOT_PX4, uint8_t baseMode = 0,
                                   uint32_t customMode = 0, uint8_t systemStatus = MAV_STATE_ACTIVE)
{
    mavlink_message_t m;
    memset(&m, 0, sizeof(m));
    mavlink_msg_heartbeat_pack_chan(sysId, compId, MAVLINK_COMM_0, &m, type, autopilot, baseMode, customMode, systemStatus);
    return m;
}

inline mavlink_message_t sysStatus(uint8_t sysId, uint32_t present, uint32_t enabled, uint32_t health)
{
    mavlink_message_t m;
    mavlink_msg_sys_status_pack_chan(sysId, 1, MAVLINK_COMM_0, &m, present, enabled, health, 0, 12000, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    return m;
}

inline mavlink_message_t generatorStatus(uint8_t sysId, uint64_t flags)
{
    mavlink_generator_status_t g;
    memset(&g, 0, sizeof(g));
    g.status = flags;
    mavlink_message_t m;
    mavlink_msg_generator_status_encode_chan(sysId, 1, MAVLINK_COMM_0, &m, &g);
    return m;
}

} // namespace vmsgs
