/*
 * Owns the open links and the known configurations, and opens links by itself as boards and
 * settings appear. createConnectedLink builds a link, _addLink gives it a MAVLink channel and
 * wires its signals, and connectLink opens it; disconnectLink takes it off the list and frees the
 * channel. A repeating timer requests a port scan, and the scan result drives one auto-connect
 * pass over the UDP, forwarding, NMEA, serial and saved links. Configurations of auto-connected
 * boards live in a list apart from the saved ones. Call setMavlinkProtocol before setToolbox,
 * which connects the protocol's messages and starts the timer.
 */
#include "LinkManager.h"
#include "BluetoothBackend.h"
#include "BluetoothLink.h"
#include "LinkApiHelpers.h"
#include "UdpApi.h"
#include "UdpListener.h"
#include "UdpIODevice.h"

#include "LinkHost.h"
#include "LogReplayLink.h"
#include "MAVLinkProtocol.h"
#include "OrvLoggingCategory.h"
#include "OrvSerialPortInfo.h"
#include "SerialLink.h"
#include "TCPLink.h"
#include "UDPLink.h"

#include <QEventLoop>
#include <QQmlEngine>
#include <QSerialPort>
#include <QSettings>
#include <QThread>

ORV_LOGGING_CATEGORY(LinkManagerLog, "LinkManagerLog")
ORV_LOGGING_CATEGORY(LinkManagerVerboseLog, "LinkManagerVerboseLog")

const char*   LinkManager::_defaultUDPLinkName          = "Default UDP Link (AutoConnect)";
// These names are also lookup keys: the auto-connect pass recognises a link it opened earlier by
// its configuration name, so two of them must not be equal.
const char*   LinkManager::_mavlinkForwardingLinkName   = "MAVLink Forwarding Link";
const char*   LinkManager::_kestrumUDPLinkName          = "Kestrum UDP Link (AutoConnect)";
// The wired Kestrum radio box on the ground side.
const char*   LinkManager::_kestrumRadioBoxAddress      = "192.168.168.1";
// Both texts are compared with the stored NMEA port setting, which is why they are not translated:
// the setting has to match in any language.
const QString LinkManager::_udpPortName                 = QStringLiteral("UDP Port");
const QString LinkManager::_disabledName                = QStringLiteral("Disabled");

namespace {
constexpr int     kKestrumLocalPort = 10000;
constexpr quint16 kKestrumTargetPort = 12345;
// The longest time the check of a silent board waits for an answer.
constexpr int     kNshProbeWaitMSecs = 100;
}

LinkManager::LinkManager(OrvApplication* app, OrvToolbox* toolbox, QObject* parent)
    : QObject(parent)
    , _app(app)
    , _toolbox(toolbox)
{
    // Uncreatable types give QML their enums and properties but no way to construct one; only the
    // replay controller may be created there.
    qmlRegisterUncreatableType<LinkManager>      ("Orvane", 1, 0, "LinkManager",       QStringLiteral("Reference only"));
    qmlRegisterUncreatableType<LinkConfiguration>("Orvane", 1, 0, "LinkConfiguration", QStringLiteral("Reference only"));
    qmlRegisterUncreatableType<LinkInterface>    ("Orvane", 1, 0, "LinkInterface",     QStringLiteral("Reference only"));
    qmlRegisterUncreatableType<LogReplayLink>    ("Orvane", 1, 0, "LogReplayLink",     QStringLiteral("Reference only"));
    qmlRegisterType<LogReplayLinkController>     ("Orvane", 1, 0, "LogReplayLinkController");
    qRegisterMetaType<LinkConfiguration*>("LinkConfiguration*");

    // Only configured here. The timer starts when a direct USB link is created and stops once no
    // link is left to check.
    _activeLinkCheckTimer.setInterval(_activeLinkCheckTimeoutMSecs);
    _activeLinkCheckTimer.setSingleShot(false);
    connect(&_activeLinkCheckTimer, &QTimer::timeout, this, &LinkManager::_activeLinkCheck);
    // The slot also has an overload without arguments, so the one that takes the scanned ports is
    // named explicitly.
    connect(&_portScanner, &SerialPortScanner::portsScanned, this,
            qOverload<const QList<QSerialPortInfo>&>(&LinkManager::_updateAutoConnectLinks));
    // Positions from a host the operator did not name are not taken: said once, with
    // where the sender is named.
    connect(&_nmeaUdpSocket, &UdpIODevice::senderRefused, this, [this](const QHostAddress& sender) {
        const QHostAddress allowed = _nmeaUdpSocket.allowedSender();
        linkHost()->showNotice(tr("NMEA positions from %1 are ignored: only %2 may send them. The sender is set in "
                                  "Settings › General › NMEA GPS › \"Allowed NMEA sender\".")
                                   .arg(sender.toString(), allowed.isNull() ? tr("this computer") : allowed.toString()));
    });

    registerLinkManager(this);
}

LinkManager::~LinkManager()
{
    // First, so that the default host stops handing out a manager that is being taken apart.
    unregisterLinkManager(this);
    delete _nmeaPort;
    _nmeaPort = nullptr;
    _activeLinkCheckList.clear();
    _autoConnectConfigurations.clear();
    _rgLinks.clear();
    // This list holds raw pointers to objects the shared pointers in _rgLinkConfigs own, so it is
    // emptied before they are released.
    _qmlConfigurations.clear();
    _rgLinkConfigs.clear();
}

void LinkManager::setMavlinkProtocol(MAVLinkProtocol* protocol)
{
    // Set this before links are created: _addLink connects a link to the protocol known at that
    // moment, and links already listed are not wired again. Null is accepted and leaves new links
    // without a parser.
    _mavlinkProtocol = protocol;
    if (_mavlinkProtocol) {
        _mavlinkProtocol->setLinkManager(this);
    }
}

void LinkManager::setToolbox(OrvToolbox* toolbox)
{
    _toolbox = toolbox;

    // Without a protocol at this point the vehicle timers are not fed, since
    // mavlinkMessageReceived is connected nowhere else in this class.
    if (_mavlinkProtocol) {
        connect(_mavlinkProtocol, &MAVLinkProtocol::messageReceived, this, &LinkManager::mavlinkMessageReceived);
    }

    connect(&_portListTimer, &QTimer::timeout, this, &LinkManager::_autoConnectTick);
    _portListTimer.start(_autoconnectUpdateTimerMSecs);
    _updateAutoConnectUDPActive();
    // The first pass runs as soon as the event loop does, after the saved links are loaded,
    // rather than on the timer's first tick: a vehicle already sending is found at start.
    QTimer::singleShot(0, this, &LinkManager::_autoConnectTick);

    _initApi();
}

// ---------------------------------------------------------------------------
// Link-control API

void LinkManager::_initApi()
{
    // No API leaves _apiApplied false, so a later call may try again. Once an API is there the
    // set-up runs a single time, even if no listener comes out of it.
    UdpApi* api = linkHost()->udpApi();
    if (!api || _apiApplied) {
        return;
    }
    _apiApplied = true;
    _apiIpApplied = linkHost()->apiIp();
    _apiPortApplied = linkHost()->apiPort();
    _apiListener = api->createListener(_apiIpApplied, int(_apiPortApplied), false);
    if (!_apiListener) {
        return;
    }
    // Stays off until _applyApiSettings has checked the address, the remote-access setting and the
    // token.
    _apiListener->setEnabled(false);
    connect(_apiListener, &UdpListener::messageReceived, this, [this](QByteArray packet) {
        // Held while the command is handled, so two packets are not worked on at the same time.
        QMutexLocker lock(&_apiMutex);
        LinkApiHelpers::Context context;
        context.linkManager = this;
        context.udpApi = linkHost()->udpApi();
        context.activeVehicle = [](int* id, QString* name) { return linkHost()->activeVehicleIdAndName(id, name); };
        // Read for each packet rather than captured here, because the token does not exist yet
        // when this handler is connected.
        context.token = _apiToken;
        context.availableSerialPorts = [] {
            QStringList names;
            for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
                // Adds the short name and the full location of each port, for example ttyACM0 and
                // /dev/ttyACM0, so both forms are in the list.
                names << info.portName() << info.systemLocation();
            }
            return names;
        };
        LinkApiHelpers::apiCmdReceived(packet, context);
    });
    _apiStatusTimer.setTimerType(Qt::CoarseTimer);
    _apiStatusTimer.setInterval(1000);
    connect(&_apiStatusTimer, &QTimer::timeout, this, [this]() {
        LinkApiHelpers::Context context;
        context.linkManager = this;
        context.udpApi = linkHost()->udpApi();
        context.activeVehicle = [](int* id, QString* name) { return linkHost()->activeVehicleIdAndName(id, name); };
        LinkApiHelpers::broadcastStatus(linkHost()->apiStatusIp(), int(linkHost()->apiStatusPort()), context);
    });
    // Matches the disabled listener, giving _applyApiSettings a true state to compare with on its
    // first run.
    _apiEnabledApplied = false;
    _applyApiSettings();
    // A change of the API settings applies at once, not on the next pass.
    linkHost()->watchApiSettings(this, [this]() { _applyApiSettings(); });
    qCDebug(LinkManagerLog) << "Comm Link API initialized. See LinkApiLog for detailed logs.";
}

// Brings the listener in line with the settings. It runs at set-up, when a setting changes and on
// each auto-connect tick, so it does nothing when all is as wanted.
void LinkManager::_applyApiSettings()
{
    if (!_apiListener) {
        return;
    }
    const QString ip = linkHost()->apiIp();
    const quint32 port = linkHost()->apiPort();
    // Address and port are passed on only when they differ from the last applied values; otherwise
    // each tick would disturb a working listener. They come before the enabling below, so the
    // listener starts at the new place.
    if (ip != _apiIpApplied) {
        _apiIpApplied = ip;
        _apiListener->setIp(ip);
    }
    if (port != _apiPortApplied) {
        _apiPortApplied = port;
        _apiListener->setPort(int(port));
    }
    bool enabled = linkHost()->apiEnabled();
    // The API has no authentication: it listens only where this computer
    // alone can reach it, unless the user allowed more.
    const QHostAddress address(ip);
    // Text that is no IP address gives a null QHostAddress, which is not loopback, so a host name
    // is refused here just like a reachable address. The flag keeps the warning to one per
    // refusal, not one per tick, and is cleared as soon as the condition no longer holds.
    if (enabled && !address.isLoopback() && !linkHost()->apiAllowRemote()) {
        if (!_apiRefusedRemote) {
            qCWarning(LinkApiLog) << "Link API not started: its address" << ip
                                  << "is reachable from other computers and remote access is not allowed";
            _apiRefusedRemote = true;
        }
        enabled = false;
    } else {
        _apiRefusedRemote = false;
    }
    // The listener's own state is compared as well as the last request: if it was asked to run but
    // is not running, the next tick tries again.
    if (enabled == _apiEnabledApplied && _apiListener->enabled() == enabled) {
        return;
    }
    // Made on the first enabling and kept while the manager lives, so switching the API off and on
    // does not change the token. If the file cannot be written, the return comes before
    // _apiEnabledApplied changes, and a later tick makes a new attempt.
    if (enabled && _apiToken.isEmpty()) {
        // Commands are taken only with this user's token: another user of the computer
        // can reach the port but not read the file.
        const QString path = LinkApiHelpers::tokenFilePath();
        QString error;
        _apiToken = LinkApiHelpers::createTokenFile(path, &error);
        if (_apiToken.isEmpty()) {
            qCWarning(LinkApiLog) << "Link API not started: its token file" << path << "cannot be written:" << error;
            return;
        }
        qCInfo(LinkApiLog) << "Link API commands need the token in" << path;
    }
    _apiEnabledApplied = enabled;
    _apiListener->setEnabled(enabled);
    // Status is broadcast only while commands are taken.
    if (enabled) {
        _apiStatusTimer.start();
    } else {
        _apiStatusTimer.stop();
    }
}

// ---------------------------------------------------------------------------
// Link lifecycle

LinkInterface* LinkManager::createConnectedLink(QSharedPointer<LinkConfiguration>& config, bool isPX4Flow)
{
    if (!config) {
        qWarning() << "LinkManager::createConnectedLink called with nullptr config";
        return nullptr;
    }

    // Stays null for an unknown type, and for a serial, replay or Bluetooth type whose object is
    // of another class; the caller then gets null.
    LinkInterface* link = nullptr;
    switch (config->type()) {
    case LinkConfiguration::TypeSerial: {
        auto* serialConfig = qobject_cast<SerialConfiguration*>(config.data());
        if (serialConfig) {
            auto* serialLink = new SerialLink(config, isPX4Flow);
            link = serialLink;
            // Boards plugged straight into USB are queued for a later look at whether a vehicle
            // showed up on them; see _activeLinkCheck.
            if (serialConfig->usbDirect()) {
                _activeLinkCheckList.append(serialLink);
                if (!_activeLinkCheckTimer.isActive()) {
                    _activeLinkCheckTimer.start();
                }
            }
        }
        break;
    }
    case LinkConfiguration::TypeUdp:
        link = new UDPLink(config);
        break;
    case LinkConfiguration::TypeTcp:
        link = new TCPLink(config);
        break;
    case LinkConfiguration::TypeLogReplay:
        if (qobject_cast<LogReplayLinkConfiguration*>(config.data())) {
            link = new LogReplayLink(config);
        }
        break;
    case LinkConfiguration::TypeBluetooth:
        if (qobject_cast<BluetoothConfiguration*>(config.data())) {
            link = new BluetoothLink(config);
        }
        break;
    default:
        break;
    }

    if (!link) {
        return nullptr;
    }
    if (!_addLink(link)) {
        // No MAVLink channel: the link is neither listed nor wired, so it is not kept.
        delete link;
        return nullptr;
    }
    connectLink(link);
    return link;
}

void LinkManager::createConnectedLink(LinkConfiguration* config)
{
    if (!config) {
        qWarning() << "Internal error";
        return;
    }
    // Looks the configuration up by name because a raw pointer cannot share ownership: the link
    // needs the shared pointer held in the list. All entries with that name are opened, whereas
    // the overload that takes a name stops at the first.
    for (int i = 0; i < _rgLinkConfigs.count(); i++) {
        QSharedPointer<LinkConfiguration>& sharedConfig = _rgLinkConfigs[i];
        if (sharedConfig->name() == config->name()) {
            createConnectedLink(sharedConfig);
        }
    }
}

LinkInterface* LinkManager::createConnectedLink(const QString& name)
{
    if (name.isEmpty()) {
        qWarning() << "Internal error";
        return nullptr;
    }
    for (int i = 0; i < _rgLinkConfigs.count(); i++) {
        QSharedPointer<LinkConfiguration>& config = _rgLinkConfigs[i];
        if (config->name() == name) {
            return createConnectedLink(config);
        }
    }
    return nullptr;
}

bool LinkManager::_addLink(LinkInterface* link)
{
    // The link list and the channel mask have no lock, so they are changed on the manager's thread
    // only.
    if (QThread::currentThread() != thread()) {
        qWarning() << "_addLink called from incorrect thread";
        return false;
    }
    if (!link) {
        return false;
    }

    if (!containsLink(link)) {
        // Reserved before the link is listed, so a listed link has a channel. On a false return
        // the link has no owner yet and the caller deletes it.
        const int mavlinkChannel = _reserveMavlinkChannel();
        if (mavlinkChannel == 0) {
            qWarning() << "Ran out of mavlink channels";
            return false;
        }
        link->_setMavlinkChannel(static_cast<uint8_t>(mavlinkChannel));
        // From here on the list shares ownership of the link, and nobody may delete the raw
        // pointer.
        _rgLinks.append(SharedLinkInterfacePtr(link));
        // Receivers get a link that is listed and has its channel, but is not opened yet.
        emit newLink(link);
    }

    qCInfo(LinkManagerLog) << "Link added:" << link->getName();

    QSharedPointer<LinkConfiguration> config = link->linkConfiguration();
    if (config && config->isAutoConnect()) {
        // Without the user-disconnect mark, _updateAutoConnectCommLinks would open the failing
        // link again on a later pass. The list is searched before the link is used, because an
        // earlier error may already have removed it.
        connect(link, &LinkInterface::communicationError, this, [this, link]() {
            qCDebug(LinkManagerLog) << "Disconnect AutoConnect link, regaining connection is no longer possible";
            if (containsLink(link)) {
                setUserDisconnect(link->linkConfiguration().data(), true);
                disconnectLink(link);
            }
        });
    }
    connect(link, &LinkInterface::communicationError, this, [](const QString& title, const QString& error) {
        linkHost()->criticalMessageBox(title, error);
    });

    if (_mavlinkProtocol) {
        connect(link, &LinkInterface::bytesReceived, _mavlinkProtocol, &MAVLinkProtocol::receiveBytes);
        connect(link, &LinkInterface::bytesSent,     _mavlinkProtocol, &MAVLinkProtocol::logSentBytes);
        // A channel may have served another link before, so what the protocol keeps about it is
        // reset before new data arrives.
        _mavlinkProtocol->resetMetadataForLink(link);
        // Sets the version already in use. The call is made for the new channel, which
        // _reserveMavlinkChannel left sending MAVLink 1.
        _mavlinkProtocol->setVersion(_mavlinkProtocol->getCurrentVersion());
    }

    connect(link, &LinkInterface::connected,         this, &LinkManager::_linkConnected);
    connect(link, &LinkInterface::disconnected,      this, &LinkManager::_linkDisconnected);
    // Queued because the slot drops the list's reference, which may destroy the link: the code
    // that emits the signal has to return first.
    connect(link, &LinkInterface::connectionRemoved, this, &LinkManager::_linkConnectionRemoved, Qt::QueuedConnection);
    return true;
}

int LinkManager::_reserveMavlinkChannel()
{
    // Starts at 1, so that 0 can mean that no channel is left. The lowest free one wins: two links
    // get 1 and 2 (mask 0b110); when the first goes, the mask is 0b100 and the next link gets 1
    // again.
    for (uint8_t mavlinkChannel = 1; mavlinkChannel < MAVLINK_COMM_NUM_BUFFERS; mavlinkChannel++) {
        if (!(_mavlinkChannelsUsedBitMask & (1u << mavlinkChannel))) {
            // Drops a half-parsed frame that the channel's former link may have left behind.
            mavlink_reset_channel_status(mavlinkChannel);
            // A new link sends MAVLink 1 until the protocol service sets its version.
            mavlink_status_t* mavlinkStatus = mavlink_get_channel_status(mavlinkChannel);
            mavlinkStatus->flags |= MAVLINK_STATUS_FLAG_OUT_MAVLINK1;
            _mavlinkChannelsUsedBitMask |= (1u << mavlinkChannel);
            return mavlinkChannel;
        }
    }
    return 0;
}

void LinkManager::_freeMavlinkChannel(int channel)
{
    // Channel 0 is never reserved, and shifting a 32-bit value by 32 or more is undefined, so both
    // are kept out.
    if (channel > 0 && channel < 32) {
        _mavlinkChannelsUsedBitMask &= ~(1u << channel);
    }
}

bool LinkManager::connectLink(LinkInterface* link)
{
    if (!link) {
        qWarning() << "Internal error";
        return false;
    }
    // Checked here because createConnectedLink also comes through this method: a suspension then
    // holds for manual and automatic connections alike, and the user is told the reason.
    if (_connectionsSuspendedMsg()) {
        return false;
    }
    qCDebug(LinkManagerLog) << "Connect link interface:" << link->getName();
    return link->_connect();
}

bool LinkManager::_connectionsSuspendedMsg()
{
    if (_connectionsSuspended) {
        linkHost()->showAppMessage(tr("Connect not allowed: %1").arg(_connectionsSuspendedReason));
        return true;
    }
    return false;
}

// Stops new connections only. Open links stay as they are until someone disconnects them;
// shutdown() does that as a separate step.
void LinkManager::setConnectionsSuspended(const QString& reason)
{
    _connectionsSuspended = true;
    _connectionsSuspendedReason = reason;
    _updateAutoConnectUDPActive();
}

void LinkManager::resumeConnections()
{
    // Opens nothing by itself; the next tick of the auto-connect timer does.
    _connectionsSuspended = false;
    _updateAutoConnectUDPActive();
}

void LinkManager::_updateAutoConnectUDPActive()
{
    // The pass runs (its timer, not suspended, not in unit-test mode) and the setting asks
    // for the default UDP link.
    const bool active = _portListTimer.isActive() && !_connectionsSuspended && !linkHost()->isUnitTestMode()
                        && linkHost()->autoConnectUDP();
    if (active != _autoConnectUDPActive) {
        _autoConnectUDPActive = active;
        emit autoConnectUDPActiveChanged();
    }
}

void LinkManager::disconnectLink(LinkInterface* link)
{
    // An unlisted pointer is compared but not followed, so a second disconnect, or a
    // connectionRemoved that arrives after the link has gone, ends here.
    if (!link || !containsLink(link)) {
        return;
    }
    qCDebug(LinkManagerLog) << "Disconnect link interface:" << link->getName();

    // Runs on the thread that owns the link. A link destroyed before the call is delivered
    // releases its transport in its destructor.
    QMetaObject::invokeMethod(link, "_disconnect", Qt::QueuedConnection);

    LinkConfiguration* config = link->linkConfiguration().data();
    // Forgetting the configuration lets the same board connect again on a later pass; left in the
    // list, its port would count as taken.
    for (int i = 0; i < _autoConnectConfigurations.count(); i++) {
        if (_autoConnectConfigurations[i].data() == config) {
            qCDebug(LinkManagerLog) << "Removing disconnected autoconnect config" << config->name();
            _autoConnectConfigurations.removeAt(i);
            break;
        }
    }
    _deleteLink(link);
}

void LinkManager::_deleteLink(LinkInterface* link)
{
    if (QThread::currentThread() != thread()) {
        qWarning() << "_deleteLink called from incorrect thread";
        return;
    }
    if (!link) {
        return;
    }
    // The number is read from the link, so this comes before the list lets go of its reference.
    _freeMavlinkChannel(link->mavlinkChannel());
    for (int i = 0; i < _rgLinks.count(); i++) {
        if (_rgLinks[i].data() == link) {
            _rgLinks.removeAt(i);
            break;
        }
    }
    emit linkDeleted(link);
}

void LinkManager::_linkConnected()
{
    // sender() is null when the link is gone by the time its queued signal arrives.
    auto* link = qobject_cast<LinkInterface*>(sender());
    if (link) {
        emit linkConnected(link);
    }
}

void LinkManager::_linkDisconnected()
{
    auto* link = qobject_cast<LinkInterface*>(sender());
    if (link) {
        emit linkDisconnected(link);
    }
}

void LinkManager::_linkConnectionRemoved(LinkInterface* link)
{
    disconnectLink(link);
}

void LinkManager::disconnectAll()
{
    qCInfo(LinkManagerLog) << "Disconnect all link interfaces.";
    while (!_rgLinks.isEmpty()) {
        // Each call takes the first link off the list, so three links need three rounds. If one is
        // refused, as on the wrong thread, the count stays the same and the loop ends instead of
        // running forever.
        const int before = _rgLinks.count();
        disconnectLink(_rgLinks.first().data());
        if (_rgLinks.count() == before) {
            break;
        }
    }
}

void LinkManager::shutdown()
{
    linkHost()->shutdownConnectionManager();
    // Suspending comes before disconnecting; otherwise an auto-connect pass could open a link
    // again that was just closed.
    setConnectionsSuspended(tr("Shutdown"));
    disconnectAll();
}

bool LinkManager::containsLink(LinkInterface* link)
{
    // Compares addresses and does not touch the object, so a null or outdated pointer simply gives
    // false.
    for (const SharedLinkInterfacePtr& sharedLink : _rgLinks) {
        if (sharedLink.data() == link) {
            return true;
        }
    }
    return false;
}

QList<LinkInterface*> LinkManager::links()
{
    // A copy, so the caller can go through it while links are added or removed. The raw pointers
    // keep nothing alive: a link may be gone once it leaves the manager's list.
    QList<LinkInterface*> rawLinks;
    rawLinks.reserve(_rgLinks.count());
    for (const SharedLinkInterfacePtr& sharedLink : _rgLinks) {
        rawLinks.append(sharedLink.data());
    }
    return rawLinks;
}

SharedLinkInterfacePtr LinkManager::sharedLinkInterfacePointerForLink(LinkInterface* link)
{
    for (const SharedLinkInterfacePtr& sharedLink : _rgLinks) {
        if (sharedLink.data() == link) {
            // The copy shares ownership, so the holder keeps the link alive even after the manager
            // has dropped it. An unlisted link gives a warning and a null pointer.
            return sharedLink;
        }
    }
    qWarning() << "LinkManager::sharedLinkInterfaceForLink returning nullptr";
    return SharedLinkInterfacePtr(nullptr);
}

void LinkManager::setUserDisconnect(LinkConfiguration* config, bool disconnect)
{
    if (config) {
        config->setUserDisconnect(disconnect);
    }
}

LogReplayLink* LinkManager::startLogReplay(const QString& logFile)
{
    auto* config = new LogReplayLinkConfiguration(tr("Log Replay"));
    config->setLogFilename(logFile);
    // The name is derived from the file, so the file name has to be set first.
    config->setName(config->logFilenameShort());
    QSharedPointer<LinkConfiguration> sharedConfig = addConfiguration(config);
    // The cast passes null through, so the caller gets null when no link could be made.
    return qobject_cast<LogReplayLink*>(createConnectedLink(sharedConfig));
}

void LinkManager::resetMetadataForLink(LinkInterface* link)
{
    if (_mavlinkProtocol) {
        _mavlinkProtocol->resetMetadataForLink(link);
    }
}

void LinkManager::mavlinkMessageReceived(LinkInterface* link, mavlink_message_t message)
{
    // Messages from the ground station's own component, and from component 0, do not make a
    // vehicle look alive. With no filter set, all other senders count. The first such message
    // starts the timer for its system id, later ones restart it.
    if (message.compid != MAVLinkProtocol::kGcsComponentId && message.compid != 0
        && (!_heardFilter || _heardFilter(link, message.sysid))) {
        link->startMavlinkMessagesTimer(message.sysid);
    }
}

// ---------------------------------------------------------------------------
// Configurations

QSharedPointer<LinkConfiguration> LinkManager::addConfiguration(LinkConfiguration* config)
{
    // Takes ownership. Pass an object once only: a second shared pointer made from the same raw
    // pointer would count on its own and delete the object twice.
    _qmlConfigurations.append(config);
    _rgLinkConfigs.append(QSharedPointer<LinkConfiguration>(config));
    return _rgLinkConfigs.last();
}

LinkConfiguration* LinkManager::createConfiguration(int type, const QString& name)
{
    // Looks up the ports now, so the editor offers the current ones. The new configuration joins
    // no list until endCreateConfiguration.
    if (static_cast<LinkConfiguration::LinkType>(type) == LinkConfiguration::TypeSerial) {
        _updateSerialPorts();
    }
    return LinkConfiguration::createSettings(type, name);
}

LinkConfiguration* LinkManager::startConfigurationEditing(LinkConfiguration* config)
{
    if (!config) {
        qWarning() << "Internal error";
        return nullptr;
    }
    if (config->type() == LinkConfiguration::TypeSerial) {
        _updateSerialPorts();
    }
    // The user edits a duplicate. The original, which an open link may be using, stays unchanged
    // until endConfigurationEditing copies the result back.
    return LinkConfiguration::duplicateSettings(config);
}

bool LinkManager::endConfigurationEditing(LinkConfiguration* config, LinkConfiguration* editedConfig)
{
    if (!config || !editedConfig) {
        qWarning() << "Internal error";
        return false;
    }
    // A generated name has to be in place before the copy, and the copy before the save, which
    // writes the original and not the edited object.
    _fixUnnamed(editedConfig);
    config->copyFrom(editedConfig);
    saveLinkConfigurationList();
    config->updateSettings();
    emit config->nameChanged(config->name());
    // The edited duplicate ends here; the caller must not use its pointer again after a true
    // return.
    delete editedConfig;
    return true;
}

bool LinkManager::endCreateConfiguration(LinkConfiguration* config)
{
    if (!config) {
        qWarning() << "Internal error";
        return false;
    }
    _fixUnnamed(config);
    addConfiguration(config);
    saveLinkConfigurationList();
    return true;
}

void LinkManager::removeConfiguration(LinkConfiguration* config)
{
    if (!config) {
        qWarning() << "Internal error";
        return;
    }
    // Disconnects while the configuration is still listed. The link holds a reference of its own,
    // so the configuration outlives whichever of the two goes first.
    LinkInterface* link = config->link();
    if (link) {
        disconnectLink(link);
    }
    _removeConfiguration(config);
    saveLinkConfigurationList();
}

void LinkManager::_removeConfiguration(LinkConfiguration* config)
{
    // The raw pointer goes first, since dropping the shared one below may delete the object. The
    // caller must not use config afterwards.
    _qmlConfigurations.removeIfPresent(config);
    for (int i = 0; i < _rgLinkConfigs.count(); i++) {
        if (_rgLinkConfigs[i].data() == config) {
            _rgLinkConfigs.removeAt(i);
            return;
        }
    }
    qWarning() << "LinkManager::_removeConfiguration called with unknown config";
}

void LinkManager::_fixUnnamed(LinkConfiguration* config)
{
    if (!config) {
        qWarning() << "Internal error";
        return;
    }
    // Only the exact placeholder name is replaced; a name the user typed stays.
    if (config->name() != QLatin1String("Unnamed")) {
        return;
    }
    switch (config->type()) {
    case LinkConfiguration::TypeSerial: {
        auto* serialConfig = qobject_cast<SerialConfiguration*>(config);
        if (serialConfig) {
            QString portName = serialConfig->portName();
            // The longer prefix goes first: removing /dev/ before it would leave a stray "cu.". So
            // /dev/cu.usbmodem1 becomes usbmodem1, and /dev/ttyACM0 becomes ttyACM0.
            portName.remove(QStringLiteral("/dev/cu."));
            portName.remove(QStringLiteral("/dev/"));
            config->setName(QStringLiteral("Serial Device on %1").arg(portName));
        }
        break;
    }
    case LinkConfiguration::TypeUdp: {
        auto* udpConfig = qobject_cast<UDPConfiguration*>(config);
        if (udpConfig) {
            config->setName(QStringLiteral("UDP Link on Port %1").arg(udpConfig->localPort()));
        }
        break;
    }
    case LinkConfiguration::TypeTcp: {
        auto* tcpConfig = qobject_cast<TCPConfiguration*>(config);
        if (tcpConfig) {
            config->setName(QStringLiteral("TCP Link %1:%2").arg(tcpConfig->address().toString()).arg(tcpConfig->port()));
        }
        break;
    }
    case LinkConfiguration::TypeBluetooth: {
        auto* bluetoothConfig = qobject_cast<BluetoothConfiguration*>(config);
        if (bluetoothConfig) {
            config->setName(QStringLiteral("%1 (Bluetooth Device)").arg(bluetoothConfig->devName()));
        }
        break;
    }
    case LinkConfiguration::TypeLogReplay: {
        auto* replayConfig = qobject_cast<LogReplayLinkConfiguration*>(config);
        if (replayConfig) {
            config->setName(QStringLiteral("Log Replay %1").arg(replayConfig->logFilenameShort()));
        }
        break;
    }
    default:
        break;
    }
}

void LinkManager::saveLinkConfigurationList()
{
    QSettings settings;
    // Clears the whole group first; otherwise a shorter list would leave the entries of removed
    // links in the file.
    settings.remove(LinkConfiguration::settingsRoot());

    int trueCount = 0;
    for (int i = 0; i < _rgLinkConfigs.count(); i++) {
        QSharedPointer<LinkConfiguration> linkConfig = _rgLinkConfigs[i];
        if (!linkConfig) {
            qWarning() << "Internal error for link configuration in LinkManager";
            continue;
        }
        if (linkConfig->isDynamic()) {
            continue;
        }
        // The number moves on only for links that are written, so the keys have no gaps: a saved,
        // a dynamic and another saved link become Link0 and Link1 with a count of 2, which is the
        // range the loader reads.
        const QString root = LinkConfiguration::settingsRoot() + QStringLiteral("/Link%1").arg(trueCount++);
        settings.setValue(root + QStringLiteral("/name"), linkConfig->name());
        settings.setValue(root + QStringLiteral("/type"), static_cast<int>(linkConfig->type()));
        settings.setValue(root + QStringLiteral("/auto"), linkConfig->isAutoConnect());
        settings.setValue(root + QStringLiteral("/high_latency"), linkConfig->isHighLatency());
        settings.setValue(root + QStringLiteral("/low_bandwidth"), linkConfig->isLowBandwidth());
        linkConfig->saveSettings(settings, root);
    }
    settings.setValue(LinkConfiguration::settingsRoot() + QStringLiteral("/count"), trueCount);
    emit linkConfigurationsChanged();
}

void LinkManager::loadLinkConfigurationList()
{
    bool linksChanged = false;
    QSettings settings;

    const QString countKey = LinkConfiguration::settingsRoot() + QStringLiteral("/count");
    // Nothing was ever saved, which is no error.
    if (!settings.contains(countKey)) {
        return;
    }
    // Text that is not a number gives 0; with 0 or a negative count the loop does not run.
    int count = settings.value(countKey).toInt();
    // The count comes from a file the user may edit: a huge one must not keep
    // start-up looking for links that are not there.
    if (count > kMaxSavedLinkConfigurations) {
        qWarning() << "Link configuration count" << count << "is more than" << kMaxSavedLinkConfigurations
                   << "- only that many are loaded";
        count = kMaxSavedLinkConfigurations;
    }
    for (int i = 0; i < count; i++) {
        const QString root = LinkConfiguration::settingsRoot() + QStringLiteral("/Link%1").arg(i);
        // A damaged entry is skipped with a warning and the ones after it still load, so one bad
        // link does not cost the user the rest.
        if (!settings.contains(root + QStringLiteral("/type"))) {
            qWarning() << "Link Configuration" << root << "has no type.";
            continue;
        }
        const int type = settings.value(root + QStringLiteral("/type")).toInt();
        if (type > LinkConfiguration::TypeLogReplay) {
            qWarning() << "Link Configuration" << root << "an invalid type: "
                       << static_cast<LinkConfiguration::LinkType>(type);
            continue;
        }
        if (!settings.contains(root + QStringLiteral("/name"))) {
            qWarning() << "Link Configuration" << root << "has no name.";
            continue;
        }
        const QString name = settings.value(root + QStringLiteral("/name")).toString();
        if (name.isEmpty()) {
            qWarning() << "Link Configuration" << root << "has an empty name.";
            continue;
        }
        // A key that is absent reads as false.
        const bool autoConnect  = settings.value(root + QStringLiteral("/auto")).toBool();
        const bool highLatency  = settings.value(root + QStringLiteral("/high_latency")).toBool();
        const bool lowBandwidth = settings.value(root + QStringLiteral("/low_bandwidth")).toBool();

        LinkConfiguration* config = nullptr;
        switch (type) {
        case LinkConfiguration::TypeSerial:
            config = new SerialConfiguration(name);
            break;
        case LinkConfiguration::TypeUdp:
            config = new UDPConfiguration(name);
            break;
        case LinkConfiguration::TypeTcp:
            config = new TCPConfiguration(name);
            break;
        case LinkConfiguration::TypeLogReplay:
            config = new LogReplayLinkConfiguration(name);
            break;
        case LinkConfiguration::TypeBluetooth:
            config = new BluetoothConfiguration(name);
            break;
        default:
            break;
        }
        // Reached by a type that passes the upper bound but has no case above, such as a negative
        // number.
        if (!config) {
            continue;
        }
        config->setAutoConnect(autoConnect);
        config->setHighLatency(highLatency);
        config->setLowBandwidth(lowBandwidth);
        // The common flags are set; the type now reads its own keys under the same root, where
        // saveSettings put them.
        config->loadSettings(settings, root);
        addConfiguration(config);
        linksChanged = true;
    }

    if (linksChanged) {
        // Sent once after the whole list is loaded, not once per link.
        emit linkConfigurationsChanged();
    }
}

// ---------------------------------------------------------------------------
// Lists for the configuration editor

void LinkManager::_updateSerialPorts()
{
    // Asks the system on the calling thread, for when the editor needs the list at once. The
    // auto-connect pass hands over the ports the scanner found instead.
    _updateSerialPorts(QSerialPortInfo::availablePorts());
}

void LinkManager::_updateSerialPorts(const QList<QSerialPortInfo>& machinePorts)
{
    _commPortDisplayList.clear();
    _commPortNameList.clear();
    _commPortList = machinePorts;
    // Both lists are filled in step: the same index means the same port, once as location and once
    // as display text.
    for (const QSerialPortInfo& info : _commPortList) {
        const QString port = info.systemLocation().trimmed();
        _commPortNameList.append(port);
        _commPortDisplayList.append(SerialConfiguration::cleanPortDisplayname(port));
    }
    emit commPortsChanged();
    emit commPortStringsChanged();
}

QStringList LinkManager::serialPortStrings()
{
    return _commPortDisplayList;
}

QStringList LinkManager::serialPorts()
{
    return _commPortNameList;
}

QStringList LinkManager::nmeaPorts()
{
    QStringList ports;
    // The two fixed choices come first and work without any port. The others are full locations,
    // the form the auto-connect pass compares the setting with.
    ports << _disabledName << _udpPortName << _commPortNameList;
    return ports;
}

QStringList LinkManager::serialBaudRates()
{
    return SerialConfiguration::supportedBaudRates();
}

QStringList LinkManager::linkTypeStrings() const
{
    // Filled on the first call and then kept, so the translations are those of the language in use
    // at that time. The size check catches a link type added without a name here, but not a wrong
    // order.
    static QStringList list;
    if (list.isEmpty()) {
        list << tr("Serial") << tr("UDP") << tr("TCP") << QStringLiteral("Bluetooth") << tr("Log Replay");
        if (list.size() != static_cast<int>(LinkConfiguration::TypeLast)) {
            qWarning() << "Internal error";
        }
    }
    return list;
}

bool LinkManager::isBluetoothAvailable()
{
    return BluetoothBackend::instance()->isAvailable();
}

// ---------------------------------------------------------------------------
// Auto-connect

bool LinkManager::isAutoconnectLink(LinkInterface* link)
{
    if (!link) {
        return false;
    }
    const LinkConfiguration* config = link->linkConfiguration().data();
    // Only links to boards found on serial ports have their configuration in this list. The
    // default UDP link, and saved links marked for auto-connect, give false.
    for (const QSharedPointer<LinkConfiguration>& autoConfig : _autoConnectConfigurations) {
        if (autoConfig.data() == config) {
            return true;
        }
    }
    return false;
}

SerialConfiguration* LinkManager::_autoconnectConfigurationsContainsPort(const QString& portName)
{
    // Trimmed before comparing, so stray blanks around the location do not make a connected port
    // look new.
    const QString searchPort = portName.trimmed();
    for (const QSharedPointer<LinkConfiguration>& config : _autoConnectConfigurations) {
        auto* serialConfig = qobject_cast<SerialConfiguration*>(config.data());
        if (!serialConfig) {
            qWarning() << "Internal error";
            continue;
        }
        if (serialConfig->portName() == searchPort) {
            return serialConfig;
        }
    }
    return nullptr;
}

void LinkManager::_autoConnectTick()
{
    // Stands before the suspension check, so the API keeps following its settings while
    // connections are suspended.
    _applyApiSettings();
    _updateAutoConnectUDPActive();
    if (_connectionsSuspended || linkHost()->isUnitTestMode()) {
        return;
    }
    // Only asks for the scan; the pass itself runs when portsScanned delivers the ports.
    _portScanner.requestScan();
}

void LinkManager::_updateAutoConnectLinks()
{
    _updateAutoConnectLinks(QSerialPortInfo::availablePorts());
}

void LinkManager::_updateAutoConnectLinks(const QList<QSerialPortInfo>& machinePorts)
{
    LinkHost* host = linkHost();
    // Checked again, because connections may have been suspended between the request for the scan
    // and its result.
    if (_connectionsSuspended || host->isUnitTestMode()) {
        return;
    }

    _updateAutoConnectUDP();
    _updateAutoConnectKestrum();
    _updateMavlinkForwarding();
    _updateNmeaGpsUdpPort();

    const QList<LinkHost::SerialPort> portList = host->serialPorts(machinePorts);
    // The editor gets all ports of the machine, not just the ones that look like vehicles, since a
    // user may pick any of them.
    _updateSerialPorts(machinePorts);
    QStringList currentPorts;

    for (const LinkHost::SerialPort& portInfo : portList) {
        // Noted before any of the skips below: the clean-up at the end of the pass takes a port
        // missing here as unplugged.
        currentPorts << portInfo.systemLocation;
        const QString nmeaPort = host->autoConnectNmeaPort();
        const QString location = portInfo.systemLocation.trimmed();

        // A port chosen for NMEA belongs to the position source and is not tried as a vehicle,
        // even if a known board sits on it.
        if (nmeaPort == location) {
            const uint32_t nmeaBaud = host->autoConnectNmeaBaud();
            // Same device as on the last pass: the open port is kept and at most its baud rate
            // changes, so positions are not interrupted every few seconds.
            if (location == _nmeaDeviceName) {
                if (nmeaBaud != _nmeaBaud) {
                    _nmeaBaud = nmeaBaud;
                    _nmeaPort->setBaudRate(static_cast<qint32>(_nmeaBaud));
                    qCDebug(LinkManagerLog) << "Configuring nmea baudrate" << _nmeaBaud;
                }
            } else {
                _nmeaDeviceName = location;
                qCDebug(LinkManagerLog) << "Configuring nmea port" << _nmeaDeviceName;
                auto* newPort = new QSerialPort(portInfo.systemLocation);
                _nmeaBaud = nmeaBaud;
                newPort->setBaudRate(static_cast<qint32>(_nmeaBaud));
                qCDebug(LinkManagerLog) << "Configuring nmea baudrate" << _nmeaBaud;
                // The host gets the new device before the old one is deleted, so it is not left
                // with a pointer to a destroyed port.
                host->setNmeaSourceDevice(newPort);
                delete _nmeaPort;
                _nmeaPort = newPort;
            }
            continue;
        }
        if (_nmeaPort && nmeaPort == _disabledName) {
            delete _nmeaPort;
            _nmeaPort = nullptr;
            _nmeaDeviceName.clear();
            host->setNmeaSourceDevice(nullptr);
            continue;
        }

        OrvSerialPortInfo::BoardType_t boardType;
        QString boardName;
        if (!OrvSerialPortInfo::boardInfoForIdentity(portInfo.identity, boardType, boardName)) {
            continue;
        }
        // The bootloader is only a passing state. The port is not counted as waiting yet, so the
        // delay below starts once the board shows its normal identity.
        if (OrvSerialPortInfo::isBootloaderIdentity(portInfo.identity)) {
            qCDebug(LinkManagerLog) << "Waiting for bootloader to finish" << portInfo.systemLocation;
            continue;
        }
        if (_autoconnectConfigurationsContainsPort(portInfo.systemLocation) || _autoConnectRTKPort == portInfo.systemLocation) {
            qCDebug(LinkManagerVerboseLog) << "Skipping existing autoconnect" << portInfo.systemLocation;
            continue;
        }
        // The first sighting only starts the count, which gives a freshly plugged board time to
        // start up.
        if (!_autoconnectPortWaitList.contains(portInfo.systemLocation)) {
            qCDebug(LinkManagerLog) << "Waiting for next autoconnect pass" << portInfo.systemLocation;
            _autoconnectPortWaitList[portInfo.systemLocation] = 1;
            continue;
        }
        // The count grows by one per pass and the port connects once count times interval exceeds
        // the delay. If the interval were 1000 ms and the delay 6000 ms, counts 2 to 6 would wait
        // and 7 would connect.
        if (++_autoconnectPortWaitList[portInfo.systemLocation] * _autoconnectUpdateTimerMSecs <= _autoconnectConnectDelayMSecs) {
            continue;
        }
        // Forgotten now, so a board that is unplugged and comes back waits the full delay again.
        _autoconnectPortWaitList.remove(portInfo.systemLocation);

        // Stays null when the setting for this kind of board is off. The port then starts waiting
        // again on the next pass, so switching the setting on later works without replugging.
        SerialConfiguration* pSerialConfig = nullptr;
        const QString configName = tr("%1 on %2 (AutoConnect)").arg(boardName, portInfo.portName.trimmed());
        switch (boardType) {
        case OrvSerialPortInfo::BoardTypePixhawk:
            if (host->autoConnectPixhawk()) {
                pSerialConfig = new SerialConfiguration(configName);
                // Marks the link for the check of silent boards, which createConnectedLink starts.
                pSerialConfig->setUsbDirect(true);
            }
            break;
        case OrvSerialPortInfo::BoardTypeSiKRadio:
            if (host->autoConnectSiKRadio()) {
                pSerialConfig = new SerialConfiguration(configName);
            }
            break;
        case OrvSerialPortInfo::BoardTypePX4Flow:
            if (host->autoConnectPX4Flow()) {
                pSerialConfig = new SerialConfiguration(configName);
            }
            break;
        case OrvSerialPortInfo::BoardTypeOpenPilot:
            if (host->autoConnectLibrePilot()) {
                pSerialConfig = new SerialConfiguration(configName);
            }
            break;
        case OrvSerialPortInfo::BoardTypeRTKGPS:
            // A GPS receiver gets no link: the host opens it, and only if none is running. Its
            // port is remembered so that later passes skip it and notice when it is unplugged.
            if (host->autoConnectRTKGPS() && !host->gpsConnected()) {
                qCDebug(LinkManagerLog) << "RTK GPS auto-connected" << portInfo.portName.trimmed();
                _autoConnectRTKPort = portInfo.systemLocation;
                host->connectGPS(portInfo.systemLocation, boardName);
            }
            break;
        default:
            qWarning() << "Internal error";
            continue;
        }

        if (pSerialConfig) {
            qCDebug(LinkManagerLog) << "New auto-connect port added: " << pSerialConfig->name() << portInfo.systemLocation;
            // A SiK radio has a real serial side, and 57600 is its usual default rate; the other
            // boards get 115200.
            pSerialConfig->setBaud(boardType == OrvSerialPortInfo::BoardTypeSiKRadio ? 57600 : 115200);
            pSerialConfig->setDynamic(true);
            pSerialConfig->setPortName(portInfo.systemLocation);
            // Goes into the auto-connect list only, not into _rgLinkConfigs, so the board shows up
            // neither among the saved links nor in the settings file.
            _autoConnectConfigurations.append(QSharedPointer<LinkConfiguration>(pSerialConfig));
            createConnectedLink(_autoConnectConfigurations.last(), boardType == OrvSerialPortInfo::BoardTypePX4Flow);
        }
    }

    // Auto-connected boards that have gone away, unless a vehicle is still active on them.
    QList<QSharedPointer<LinkConfiguration>> configsToRemove;
    for (const QSharedPointer<LinkConfiguration>& config : _autoConnectConfigurations) {
        auto* serialConfig = qobject_cast<SerialConfiguration*>(config.data());
        if (!serialConfig) {
            qWarning() << "Internal error";
            continue;
        }
        if (!currentPorts.contains(serialConfig->portName())) {
            LinkInterface* link = config->link();
            // A port can drop out of the scan while its link still works. The link is kept until
            // its vehicles fall silent, and a later pass then removes it.
            if (link && link->isConnected() && link->active()) {
                continue;
            }
            // Collected first and removed afterwards, because disconnectLink changes the list this
            // loop walks.
            configsToRemove.append(config);
        }
    }
    for (const QSharedPointer<LinkConfiguration>& config : configsToRemove) {
        qCDebug(LinkManagerLog) << "Removing unused autoconnect config" << config->name();
        if (config->link()) {
            disconnectLink(config->link());
        }
        // For a configuration that has no link. Where there was one, disconnectLink has usually
        // taken the entry out already and this finds nothing.
        _autoConnectConfigurations.removeOne(config);
    }

    if (!_autoConnectRTKPort.isEmpty() && !currentPorts.contains(_autoConnectRTKPort)) {
        qCDebug(LinkManagerLog) << "RTK GPS disconnected" << _autoConnectRTKPort;
        host->disconnectGPS();
        _autoConnectRTKPort.clear();
    }

    // Saved links come last, after the boards found on this pass had their chance to open.
    _updateAutoConnectCommLinks();
}

void LinkManager::_updateAutoConnectUDP()
{
    // An existing link ends the search before the setting is read, so switching the setting off
    // stops new links but does not close the open one.
    for (const SharedLinkInterfacePtr& link : _rgLinks) {
        const QSharedPointer<LinkConfiguration> config = link->linkConfiguration();
        if (config && config->type() == LinkConfiguration::TypeUdp && config->name() == QLatin1String(_defaultUDPLinkName)) {
            return;
        }
    }
    if (!linkHost()->autoConnectUDP()) {
        return;
    }
    qCDebug(LinkManagerLog) << "New auto-connect UDP port added";
    auto* udpConfig = new UDPConfiguration(QString::fromLatin1(_defaultUDPLinkName));
    // Dynamic links are left out of the saved list; the pass creates this one anew in each
    // session.
    udpConfig->setDynamic(true);
    QSharedPointer<LinkConfiguration> config = addConfiguration(udpConfig);
    createConnectedLink(config);
    emit linkConfigurationsChanged();
}

void LinkManager::_updateNmeaGpsUdpPort()
{
    LinkHost* host = linkHost();
    if (host->autoConnectNmeaPort() != _udpPortName) {
        // Any other choice releases the UDP port, on each pass; closing a closed socket does no
        // harm.
        _nmeaUdpSocket.close();
        return;
    }
    // The one host positions are taken from: the operator's choice, this computer while
    // none (or no address) is named.
    const QString senderText = host->nmeaUdpSender().trimmed();
    const QHostAddress sender(senderText);
    if (!senderText.isEmpty() && sender.isNull() && senderText != _nmeaUdpSenderWarned) {
        qCWarning(LinkManagerLog) << "NMEA over UDP: the allowed sender" << senderText
                                  << "is not an address; positions are taken from this computer only";
    }
    // Remembers the text already warned about, so a bad value is reported once and not on each
    // pass. A valid address clears it, and the same bad text would then be reported again.
    _nmeaUdpSenderWarned = sender.isNull() ? senderText : QString();
    _nmeaUdpSocket.setAllowedSender(sender);
    const quint32 port = host->nmeaUdpPort();
    // True after a changed port and also while the socket is not bound, so a bind that failed
    // because another program held the port is tried again on the next pass.
    if (_nmeaUdpSocket.localPort() != port || _nmeaUdpSocket.state() != QAbstractSocket::BoundState) {
        qCDebug(LinkManagerLog) << "Changing port for UDP NMEA stream";
        _nmeaUdpSocket.close();
        _nmeaUdpSocket.bind(QHostAddress::AnyIPv4, quint16(port));
        host->setNmeaSourceDevice(&_nmeaUdpSocket);
    }
    // A serial NMEA port from an earlier choice. The socket has taken its place at the host by
    // now, and clearing the name lets the same port be opened afresh if it is chosen again.
    if (_nmeaPort) {
        _nmeaPort->close();
        delete _nmeaPort;
        _nmeaPort = nullptr;
        _nmeaDeviceName.clear();
    }
}

void LinkManager::_updateAutoConnectKestrum()
{
    // Opened only when the operator asks for the Kestrum radio box.
    if (!linkHost()->autoConnectKestrum()) {
        return;
    }
    const QHostAddress boxAddress(QString::fromLatin1(_kestrumRadioBoxAddress));
    for (const SharedLinkInterfacePtr& link : _rgLinks) {
        const QSharedPointer<LinkConfiguration> config = link->linkConfiguration();
        auto* udpConfig = qobject_cast<UDPConfiguration*>(config.data());
        // Name, local port and target all have to fit. A link that merely has the same name but
        // leads elsewhere does not count, and the search goes on.
        if (!udpConfig || udpConfig->name() != QLatin1String(_kestrumUDPLinkName) || udpConfig->localPort() != kKestrumLocalPort) {
            continue;
        }
        for (const UDPCLient* target : udpConfig->targetHosts()) {
            if (target->address.toString() == boxAddress.toString() && target->port == kKestrumTargetPort) {
                return;
            }
        }
    }
    qCDebug(LinkManagerLog) << "New auto-connect Kestrum UDP port added";
    auto* udpConfig = new UDPConfiguration(QString::fromLatin1(_kestrumUDPLinkName));
    udpConfig->setDynamic(true);
    udpConfig->setLocalPort(kKestrumLocalPort);
    udpConfig->addHost(boxAddress.toString(), kKestrumTargetPort);
    QSharedPointer<LinkConfiguration> config = addConfiguration(udpConfig);
    createConnectedLink(config);
    emit linkConfigurationsChanged();
}

SharedLinkInterfacePtr LinkManager::mavlinkForwardingLink()
{
    // Found by type and name on each call, with no stored pointer, so a forwarding link that has
    // been closed is not returned. Null means that nothing is forwarded.
    for (const SharedLinkInterfacePtr& link : _rgLinks) {
        const QSharedPointer<LinkConfiguration> config = link->linkConfiguration();
        if (config && config->type() == LinkConfiguration::TypeUdp && config->name() == QLatin1String(_mavlinkForwardingLinkName)) {
            return link;
        }
    }
    return SharedLinkInterfacePtr(nullptr);
}

void LinkManager::_updateMavlinkForwarding()
{
    LinkHost* host = linkHost();
    // While the link exists the settings are not applied to it: a new forwarding address takes
    // effect when the next link is created.
    if (!host->forwardMavlink() || mavlinkForwardingLink()) {
        return;
    }
    qCDebug(LinkManagerLog) << "New MAVLink forwarding port added";
    auto* udpConfig = new UDPConfiguration(QString::fromLatin1(_mavlinkForwardingLinkName));
    udpConfig->setDynamic(true);
    // By socket convention port 0 leaves the choice of a free local port to the system, so
    // forwarding does not compete for the port the default UDP link listens on.
    udpConfig->setLocalPort(0);
    udpConfig->setForwarding(true);
    udpConfig->addHost(host->forwardMavlinkHostName());
    QSharedPointer<LinkConfiguration> config = addConfiguration(udpConfig);
    createConnectedLink(config);
    emit linkConfigurationsChanged();
}

void LinkManager::_updateAutoConnectCommLinks()
{
    // One connected link that has delivered data is enough: no further saved links are opened
    // while it lasts.
    for (const SharedLinkInterfacePtr& link : _rgLinks) {
        if (link->isConnected() && link->receivedData()) {
            return;
        }
    }
    for (int i = 0; i < _rgLinkConfigs.count(); i++) {
        // A copy, not a reference: creating the link emits signals, and a receiver that changes
        // the list would otherwise pull the entry away.
        QSharedPointer<LinkConfiguration> config = _rgLinkConfigs[i];
        // Skips links the user closed or that failed earlier, both marked as user-disconnected,
        // and links that are already open.
        if (config->isAutoConnect() && !config->userDisconnect() && !config->link()) {
            qCDebug(LinkManagerLog) << "Auto-connecting link" << config->name();
            // At most one link is opened per pass, which gives it time to deliver data before the
            // next one is tried. One that cannot be created is passed over in favour of the next.
            if (createConnectedLink(config)) {
                break;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Check of direct USB links that stay silent

void LinkManager::_activeLinkCheck()
{
    if (_activeLinkCheckList.isEmpty()) {
        _activeLinkCheckTimer.stop();
        return;
    }

    // Taken off the list whatever the outcome, so a link is looked at once, one link per timer
    // tick.
    SerialLink* link = _activeLinkCheckList.takeFirst().data();
    bool found = false;
    bool checkable = false;
    if (link && containsLink(link) && link->isConnected()) {
        checkable = true;
        // A link that some vehicle already uses is working and needs no probe.
        found = linkHost()->vehicleUsesLink(link);
    }

    // That was the last one. The next direct USB link starts the timer again.
    if (_activeLinkCheckList.isEmpty()) {
        _activeLinkCheckTimer.stop();
    }

    if (!checkable || found) {
        return;
    }

    // A board that shows its NuttX shell instead of MAVLink answers a bare return with a prompt.
    bool replied = false;
    bool nshPrompt = false;
    // Waits without freezing the program: other events are still handled in here, so the link may
    // be removed meanwhile. That is why link is not used after the loop.
    QEventLoop loop;
    QTimer waitTimer;
    waitTimer.setSingleShot(true);
    connect(&waitTimer, &QTimer::timeout, &loop, &QEventLoop::quit);
    // With the loop as receiver the handler runs on this thread, even for a link with its own, so
    // the local flags need no lock. Only the first data that arrives is looked at for the prompt.
    const QMetaObject::Connection replyConnection = connect(link, &LinkInterface::bytesReceived, &loop,
        [&](LinkInterface*, const QByteArray& data) {
            if (!replied) {
                replied = true;
                nshPrompt = data.contains("nsh>");
            }
            loop.quit();
        });
    link->writeBytesThreadSafe("\r", 1);
    // Ends the wait when nothing comes back; an answer ends it sooner.
    waitTimer.start(kNshProbeWaitMSecs);
    loop.exec();
    // The handler refers to local variables, so it must be gone before this method returns.
    disconnect(replyConnection);

    // A board that stops at its shell has not started the flight software, for which a missing SD
    // card is the usual cause; hence the different advice.
    if (replied && nshPrompt) {
        linkHost()->showAppMessage(tr("Please check to make sure you have an SD Card inserted in your Vehicle and try again."));
    } else {
        linkHost()->showAppMessage(tr("Your Vehicle is not responding. If this continues, shutdown %1, restart the Vehicle letting it boot completely, then start %1.")
                                       .arg(linkHost()->applicationName()));
    }
}
