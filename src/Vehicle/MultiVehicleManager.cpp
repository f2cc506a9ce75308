#include "MultiVehicleManager.h"
#include "PairingManager.h"
#include "TaskMonitorClient.h"

#include <QQmlEngine>
#include <QSettings>

#include <algorithm>
#include <exception>
#include <memory>

#include "FirmwarePluginManager.h"
#include "LinkInterface.h"
#include "LinkHost.h"
#include "LinkManager.h"
#include "MAVLinkProtocol.h"
#include "OrvMAVLink.h"
#include "Vehicle.h"
#include "AutopilotSenders.h"
#include "SameIdAircraft.h"
#include "Utility/SteadyClock.h"
#include "VehicleAddress.h"
#include "Utility/HttpRequestHelper.h"
#include "VehicleHost.h"
#include "VehicleIdentity.h"
#include "Fact.h"
#include "Registry/RegistryFileLoader.h"

ORV_LOGGING_CATEGORY(MultiVehicleManagerLog, "MultiVehicleManagerLog")

const char* MultiVehicleManager::_gcsHeartbeatEnabledKey = "gcsHeartbeatEnabled";

namespace {

// One of a removed vehicle's own senders: the one it was heard from on that link, or the same
// network address now sending to another of the station's links (the same sender, as the
// vehicle itself takes it while it is there).
bool heldIdentity(const QVector<AutopilotSenders::Identity>& identities, const QString& linkName, quint64 source)
{
    for (const AutopilotSenders::Identity& identity : identities) {
        if (identity.sameSender(linkName, source)) {
            return true;
        }
    }
    return false;
}

} // namespace

MultiVehicleManager::MultiVehicleManager(OrvApplication* app, OrvToolbox* toolbox)
    : OrvTool(app, toolbox)
{
    qCDebug(MultiVehicleManagerLog) << "MultiVehicleManager";
    qRegisterMetaType<Vehicle*>("Vehicle*");
    qRegisterMetaType<LinkInterface*>("LinkInterface*");
    qRegisterMetaType<QGeoCoordinate>("QGeoCoordinate");
    qRegisterMetaType<TaskMonitorClient*>("TaskMonitorClient*");
    qRegisterMetaType<PairingManager*>("PairingManager*");

    // The HTTP clients of the vehicles' services follow the active vehicle
    // and find its address through the relay.
    ActiveVehicleRelay::setEndpointResolver([](Vehicle* vehicle) { return vehicleNetworkAddress(vehicle); });
    connect(this, &MultiVehicleManager::activeVehicleChanged, ActiveVehicleRelay::instance(),
            &ActiveVehicleRelay::activeVehicleChanged);

    QSettings settings;
    _gcsHeartbeatEnabled = settings.value(QString::fromLatin1(_gcsHeartbeatEnabledKey), true).toBool();

    _gcsHeartbeatTimer.setInterval(kGcsHeartbeatRateMSecs);
    _gcsHeartbeatTimer.setSingleShot(false);
    connect(&_gcsHeartbeatTimer, &QTimer::timeout, this, &MultiVehicleManager::_sendGCSHeartbeat);
    if (_gcsHeartbeatEnabled) {
        _gcsHeartbeatTimer.start();
    }

    _taskMonitorClient = new TaskMonitorClient(this, this, kTaskMonitorPollMSecs);
}

MultiVehicleManager::~MultiVehicleManager()
{
    qCDebug(MultiVehicleManagerLog) << "~MultiVehicleManager";
    _taskMonitorClient->stop();
    if (vehicleManagerInstance() == this) {
        registerVehicleServices(nullptr, nullptr, nullptr);
    }
    delete _offlineEditingVehicle;
    _offlineEditingVehicle = nullptr;
    // Vehicles still listed have no parent: they go with the manager.
    for (int i = 0; i < _vehicles.count(); i++) {
        delete _vehicles.value<Vehicle*>(i);
    }
    _vehicles.clear();
    qDeleteAll(_vehiclesBeingDeleted);
    _vehiclesBeingDeleted.clear();
}

// The services (setServices) come first: the offline-editing vehicle is made here with
// the firmware plugin manager.
void MultiVehicleManager::setToolbox(OrvToolbox* toolbox)
{
    OrvTool::setToolbox(toolbox);
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    qmlRegisterUncreatableType<MultiVehicleManager>("Orvane.MultiVehicleManager", 1, 0, "MultiVehicleManager", QStringLiteral("Reference only"));
    if (!_offlineEditingVehicle) {
        // Firmware and vehicle type -1: follow the offline-editing settings.
        _offlineEditingVehicle = new Vehicle(static_cast<MAV_AUTOPILOT>(-1), static_cast<MAV_TYPE>(-1), _firmwarePluginManager, this);
        _loadVehicleModelListSetting();
        connect(this, &MultiVehicleManager::knownVehicleModelsChanged, this, &MultiVehicleManager::_storeVehicleModelListSetting);
    }
    if (!_pairingManager) {
        _pairingManager = new PairingManager(this);
    }
}

void MultiVehicleManager::_loadVehicleModelListSetting()
{
    const QString stored = vehicleHost()->settingValue(VehicleHost::OfflineEditingVehicleModelList).toString();
    QStringList models;
    for (const QString& model : stored.split(QLatin1Char('|'))) {
        // A model stays known only while a registry file describes it.
        if (!model.isEmpty() && RegistryFileLoader::hasRegistryFile(model)) {
            models << model;
        }
    }
    for (VehicleIdentity::VehicleModel model : VehicleIdentity::genericVehicleModels()) {
        const QString text = QString::fromLatin1(VehicleIdentity::modelToString(model));
        if (!models.contains(text)) {
            models << text;
        }
    }
    for (const QString& model : qAsConst(models)) {
        addKnownVehicleModel(model);
    }
    _storeVehicleModelListSetting();

    int index = vehicleHost()->settingValue(VehicleHost::OfflineEditingVehicleModelIndex).toInt();
    if (index < 0 || index >= _knownVehicleModels.count()) {
        index = 0;
    }
    _knownVehicleModelsIndex = index;
    emit knownVehicleModelsIndexChanged(index);
}

void MultiVehicleManager::_storeVehicleModelListSetting()
{
    if (Fact* setting = vehicleHost()->settingFact(VehicleHost::OfflineEditingVehicleModelList)) {
        setting->setRawValue(_knownVehicleModels.join(QLatin1Char('|')));
    }
}

void MultiVehicleManager::setServices(FirmwarePluginManager* firmwarePluginManager, JoystickManager* joystickManager,
                                      MAVLinkProtocol* mavlinkProtocol, LinkManager* linkManager)
{
    if (_linkManager) {
        _linkManager->setHeardFilter(nullptr);
    }
    if (_mavlinkProtocol) {
        _mavlinkProtocol->setReplyFilter(nullptr);
        _mavlinkProtocol->setReplyHold(nullptr);
        _mavlinkProtocol->setBeforeCommand(nullptr);
        _mavlinkProtocol->setCopyObserver(nullptr);
        disconnect(_mavlinkProtocol, &MAVLinkProtocol::vehicleHeartbeatInfo, this, &MultiVehicleManager::_vehicleHeartbeatInfo);
        disconnect(_mavlinkProtocol, &MAVLinkProtocol::messageReceived, this, &MultiVehicleManager::_candidateMessage);
    }
    _firmwarePluginManager = firmwarePluginManager;
    _joystickManager = joystickManager;
    _mavlinkProtocol = mavlinkProtocol;
    _linkManager = linkManager;
    registerVehicleServices(this, mavlinkProtocol, linkManager);
    if (_mavlinkProtocol) {
        // Replies count for a vehicle only on its links, from its own sender there.
        QPointer<MultiVehicleManager> manager(this);
        _mavlinkProtocol->setReplyFilter([manager](LinkInterface* link, int sysId, int compId) {
            Vehicle* vehicle = manager ? manager->getVehicleById(sysId) : nullptr;
            return !vehicle || vehicle->repliesFrom(link, compId);
        });
        _mavlinkProtocol->setReplyHold([manager](int sysId) {
            Vehicle* vehicle = manager ? manager->getVehicleById(sysId) : nullptr;
            return vehicle && vehicle->awaitsSenderJudgement();
        });
        _mavlinkProtocol->setBeforeCommand([manager](int sysId) {
            if (Vehicle* vehicle = manager ? manager->getVehicleById(sysId) : nullptr) {
                vehicle->leaveQuietPriorityLink();
            }
        });
        // Copies of a vehicle's frames from another sender show the vehicle's paths.
        _mavlinkProtocol->setCopyObserver([manager](const MAVLinkProtocol::FrameCopy& copy) {
            if (!manager) {
                return false;
            }
            Vehicle* vehicle = manager->getVehicleById(copy.sysId);
            if (!vehicle) {
                return manager->_ownCopyBeforeMade(copy.link, copy.source, copy.firstLink, copy.firstSource, copy.sysId, copy.compId);
            }
            return vehicle->copyHeard(copy.link, copy.source, copy.firstLink, copy.firstSource, copy.compId, copy.lag, copy.frame);
        });
        connect(_mavlinkProtocol, &MAVLinkProtocol::vehicleHeartbeatInfo, this, &MultiVehicleManager::_vehicleHeartbeatInfo);
        connect(_mavlinkProtocol, &MAVLinkProtocol::messageReceived, this, &MultiVehicleManager::_candidateMessage);
    }
    if (_linkManager) {
        // A vehicle is heard on a link only from its own sender there: another sender with
        // its system id does not keep it "connected".
        QPointer<MultiVehicleManager> manager(this);
        _linkManager->setHeardFilter([manager](LinkInterface* link, int sysId) {
            Vehicle* vehicle = manager ? manager->getVehicleById(sysId) : nullptr;
            return !vehicle || vehicle->heardFrom(link);
        });
    }
}

void MultiVehicleManager::_vehicleHeartbeatInfo(LinkInterface* link, int vehicleId, int componentId, int vehicleFirmwareType, int vehicleType)
{
    if (link && link->isPX4Flow()) {
        vehicleId = 81;
        componentId = 50;
        vehicleFirmwareType = MAV_AUTOPILOT_GENERIC;
        vehicleType = MAV_TYPE_GENERIC;
    } else if (componentId != MAV_COMP_ID_AUTOPILOT1 && !(vehicleId == 81 && componentId == 50)) {
        return;
    }

    if (_vehicles.count() > 0 && !vehicleHost()->multiVehicleEnabled()) {
        return;
    }
    if (vehicleId == 0 || getVehicleById(vehicleId)) {
        return;
    }
    switch (vehicleType) {
    case MAV_TYPE_GCS:
    case MAV_TYPE_ONBOARD_CONTROLLER:
    case MAV_TYPE_GIMBAL:
    case MAV_TYPE_ADSB:
        return;
    default:
        break;
    }
    if (vehicleFirmwareType == MAV_AUTOPILOT_INVALID || vehicleFirmwareType == 21) {
        return;
    }

    if (link) {
        const int onLink = _vehiclesOnLink(link);
        if (onLink >= kMaxVehiclesPerLink) {
            if (!_fullLinks.contains(link)) {
                _fullLinks.insert(link);
                qCWarning(MultiVehicleManagerLog) << "Link" << link->getName() << "carries" << onLink
                                                  << "vehicles, the most one link may: further systems are not added";
            }
            return;
        }
        if (onLink >= kHeartbeatVehiclesPerLink) {
            // Beyond the first few systems of a link, a heartbeat alone makes no vehicle:
            // the system must also send something else (or answer the station's request).
            _candidateHeard(link, vehicleId, componentId, vehicleFirmwareType, vehicleType);
            return;
        }
    }
    if (_holdsMadeAgain(link, vehicleId, componentId, vehicleFirmwareType, vehicleType)) {
        return;
    }
    _createVehicle(link, vehicleId, componentId, vehicleFirmwareType, vehicleType);
}

const MultiVehicleManager::KnownIdentity* MultiVehicleManager::_knownIdentity(int vehicleId) const
{
    for (const KnownIdentity& known : _senderIdentities) {
        if (known.vehicleId == vehicleId) {
            return &known;
        }
    }
    return nullptr;
}

bool MultiVehicleManager::_ownSpeaks(const KnownIdentity& known) const
{
    const qint64 lastHeard = std::max(known.ownCopyHeardMs, known.ownHeardMs);
    return lastHeard >= 0 && SteadyClock::msecs() - lastHeard < linkHost()->commLostTimeout();
}

bool MultiVehicleManager::_holdsMadeAgain(LinkInterface* link, int vehicleId, int componentId, int vehicleFirmwareType, int vehicleType)
{
    const KnownIdentity* known = link ? _knownIdentity(vehicleId) : nullptr;
    if (!known || !known->state.known || known->identities.isEmpty()) {
        return false;
    }
    const bool otherKind = known->vehicleType != vehicleType || known->firmwareType != vehicleFirmwareType;
    if (!otherKind && !known->state.position.isValid()) {
        return false;
    }
    const quint64 source = link->receiveSource();
    if (heldIdentity(known->identities, link->getName(), source)) {
        return false;
    }
    const qint64 now = SteadyClock::msecs();
    _heldSenders.erase(std::remove_if(_heldSenders.begin(), _heldSenders.end(), [](const HeldSender& held) { return !held.link; }),
                       _heldSenders.end());
    HeldSender* held = nullptr;
    for (HeldSender& entry : _heldSenders) {
        if (entry.link == link && entry.source == source && entry.vehicleId == vehicleId) {
            held = &entry;
        }
    }
    if (!held) {
        if (_heldSenders.count() >= kMaxHeldSenders) {
            _heldSenders.removeFirst();
        }
        _heldSenders.append(HeldSender{ QPointer<LinkInterface>(link), source, vehicleId });
        held = &_heldSenders.last();
        held->firstHeardMs = now;
        qCInfo(MultiVehicleManagerLog) << "Vehicle" << vehicleId << "heard from" << AutopilotSenders::senderName(source) << "on"
                                       << link->getName() << ", none of its own senders: made again once its position is where the vehicle can be";
    }
    // A refused sender quiet for the silence bound is weighed afresh.
    const qint64 lapse = linkHost()->commLostTimeout();
    if (held->refused && now - held->lastHeardMs >= lapse) {
        held->refused = false;
        // Weighed as one heard first now: a sender that reported a position has one.
        held->firstHeardMs = now;
    } else if (now - held->lastHeardMs >= lapse) {
        // One that went quiet waits the silence bound again: only a sender heard all that
        // time without a position is made the vehicle from its heartbeat.
        held->firstHeardMs = now;
    }
    held->componentId = componentId;
    held->vehicleFirmwareType = vehicleFirmwareType;
    held->vehicleType = vehicleType;
    held->lastHeardMs = now;
    if (held->otherKind) {
        return true;
    }
    if (otherKind) {
        // Another vehicle type or autopilot: another aircraft, wherever it is. Refused for as
        // long as it is held; the vehicle's own sender makes the vehicle again.
        held->otherKind = true;
        held->refused = true;
        QString kind;
        if (known->vehicleType != vehicleType) {
            const QString typeName = Vehicle::mavTypeName(vehicleType);
            kind = tr("of another vehicle type (%1)").arg(typeName.isEmpty() ? QString::number(vehicleType) : typeName);
        } else {
            kind = tr("with another autopilot (%1)")
                       .arg(OrvMAVLink::firmwareClassToString(OrvMAVLink::firmwareClass(static_cast<MAV_AUTOPILOT>(vehicleFirmwareType))));
        }
        qCWarning(MultiVehicleManagerLog) << "Vehicle" << vehicleId << "not made again from" << AutopilotSenders::senderName(source)
                                          << "on" << link->getName() << ":" << kind;
        const AutopilotSenders::Identity& own = known->identities.first();
        vehicleHost()->showSenderRefusal(
            vehicleId, link->getName(), source,
            tr("Vehicle %1 is not made again from %2 on link %3: it is an aircraft %4; vehicle %1 was heard from its own "
               "sender %5 on link %6. It is another aircraft with the same system id; nothing that %2 sends is taken as "
               "vehicle %1's.")
                .arg(vehicleId).arg(AutopilotSenders::senderName(source), link->getName(), kind,
                                    AutopilotSenders::senderName(own.source), own.linkName));
        return true;
    }
    if (!held->refused && now - held->firstHeardMs >= lapse && !_ownSpeaks(*known)) {
        // No position for the silence bound (a vehicle without a fix): made from it, told as
        // made from a sender that is none of its own; the vehicle weighs each of its reports.
        _heldSenders.erase(std::remove_if(_heldSenders.begin(), _heldSenders.end(),
                                          [link, source, vehicleId](const HeldSender& entry) {
                                              return entry.link == link && entry.source == source && entry.vehicleId == vehicleId;
                                          }),
                           _heldSenders.end());
        return false;
    }
    return true;
}

bool MultiVehicleManager::_ownCopyBeforeMade(LinkInterface* link, quint64 source, LinkInterface* firstLink, quint64 firstSource, int vehicleId,
                                             int compId)
{
    // A removed vehicle's own sender whose frames all come second, as copies of another
    // sender's (a second radio, a forwarder ahead of it): its frames are taken, so that the
    // vehicle is made again from its own sender, not from the one that got in first.
    // Either link may be gone by now: only those the link manager still holds are named.
    if (!link || !firstLink || !_linkManager || compId != MAV_COMP_ID_AUTOPILOT1 || !_linkManager->containsLink(link)) {
        return false;
    }
    const bool firstHeld = _linkManager->containsLink(firstLink);
    for (KnownIdentity& known : _senderIdentities) {
        if (known.vehicleId != vehicleId) {
            continue;
        }
        if (!heldIdentity(known.identities, link->getName(), source)
            || (firstHeld && heldIdentity(known.identities, firstLink->getName(), firstSource))) {
            return false;
        }
        known.ownCopyHeardMs = SteadyClock::msecs();
        return true;
    }
    return false;
}

void MultiVehicleManager::_ownFrameBeforeMade(LinkInterface* link, const mavlink_message_t& message)
{
    // A removed vehicle's own sender heard again: no sender that is none of its own is made
    // the vehicle meanwhile. A vehicle removed for its silence is made again from this
    // frame, of the kind it was, without waiting for its heartbeat: that may come a second
    // later, or only as a copy of another sender's (a copier or forwarder ahead of it),
    // while what it sends is the vehicle's already. (One removed while it spoke, its link
    // taken, may still bring answers to what was asked of it before: its heartbeat decides.)
    if (_senderIdentities.isEmpty() || message.compid != MAV_COMP_ID_AUTOPILOT1) {
        return;
    }
    for (KnownIdentity& known : _senderIdentities) {
        if (known.vehicleId != message.sysid) {
            continue;
        }
        if (getVehicleById(known.vehicleId)
            || !heldIdentity(known.identities, link->getName(), link->receiveSource())) {
            return;
        }
        known.ownHeardMs = SteadyClock::msecs();
        // A heartbeat went through the heartbeat filter already: one that made no vehicle
        // is refused there.
        if (message.msgid == MAVLINK_MSG_ID_HEARTBEAT || message.msgid == MAVLINK_MSG_ID_HIGH_LATENCY2 || !known.state.silent) {
            return;
        }
        if ((_vehicles.count() > 0 && !vehicleHost()->multiVehicleEnabled()) || _vehiclesOnLink(link) >= kMaxVehiclesPerLink) {
            return;
        }
        const int firmwareType = known.firmwareType;
        const int vehicleType = known.vehicleType;
        _createVehicle(link, message.sysid, message.compid, firmwareType, vehicleType);
        // Made while this frame is handed out, the vehicle has not had it.
        if (Vehicle* vehicle = getVehicleById(message.sysid)) {
            vehicle->startWithOwnMessage(link, message);
        }
        return;
    }
}

void MultiVehicleManager::_heldSenderPosition(LinkInterface* link, const mavlink_message_t& message)
{
    if (_heldSenders.isEmpty()) {
        return;
    }
    const quint64 source = link->receiveSource();
    for (int i = 0; i < _heldSenders.count(); i++) {
        HeldSender held = _heldSenders.at(i);
        // Another vehicle type or autopilot stays refused while it is held, weighed afresh
        // after a pause or not: its position makes nothing.
        if (held.link != link || held.source != source || held.vehicleId != message.sysid || held.refused || held.otherKind) {
            continue;
        }
        const QGeoCoordinate position = Vehicle::reportedPosition(message);
        const KnownIdentity* known = _knownIdentity(held.vehicleId);
        if (!position.isValid() || !known || getVehicleById(held.vehicleId)) {
            return;
        }
        const qint64 age = SteadyClock::msecs() - known->state.positionMsecs;
        const double distance = known->state.position.distanceTo(position);
        if (distance > SameIdAircraft::reachMeters(age)) {
            _heldSenders[i].refused = true;
            _keepFarSender(held.vehicleId, source, true);
            qCWarning(MultiVehicleManagerLog) << "Vehicle" << held.vehicleId << "not made again from" << AutopilotSenders::senderName(source)
                                              << "on" << link->getName() << ":" << qRound(distance) << "m from where it was last heard";
            const AutopilotSenders::Identity& own = known->identities.first();
            vehicleHost()->showSenderRefusal(
                held.vehicleId, link->getName(), source,
                tr("Vehicle %1 is not made again from %2 on link %3: it reports a position %4 km from where vehicle %1 was last "
                   "heard %5 s ago, from its own sender %6 on link %7. It is another aircraft with the same system id; nothing "
                   "that %2 sends is taken as vehicle %1's.")
                    .arg(held.vehicleId).arg(AutopilotSenders::senderName(source), link->getName())
                    .arg(distance / 1000.0, 0, 'f', 1).arg((age + 500) / 1000)
                    .arg(AutopilotSenders::senderName(own.source), own.linkName));
            return;
        }
        _keepFarSender(held.vehicleId, source, false);
        if (_ownSpeaks(*known)) {
            // Its own sender speaks: the vehicle is made from that one.
            return;
        }
        // Where the vehicle can be: it is made, from this sender as its stand-in.
        _heldSenders.removeAt(i);
        _createVehicle(link, held.vehicleId, held.componentId, held.vehicleFirmwareType, held.vehicleType);
        return;
    }
}

int MultiVehicleManager::_vehiclesOnLink(LinkInterface* link) const
{
    int count = 0;
    for (int i = 0; i < _vehicles.count(); i++) {
        Vehicle* vehicle = _vehicles.value<Vehicle*>(i);
        count += vehicle && vehicle->containsLink(link) ? 1 : 0;
    }
    return count;
}

void MultiVehicleManager::_candidateHeard(LinkInterface* link, int vehicleId, int componentId, int vehicleFirmwareType, int vehicleType)
{
    const qint64 now = SteadyClock::msecs();
    Candidate* candidate = nullptr;
    for (Candidate& known : _candidates) {
        if (known.link == link && known.vehicleId == vehicleId) {
            candidate = &known;
            break;
        }
    }
    if (!candidate) {
        // Full: the candidate heard longest ago makes room.
        _candidates.erase(std::remove_if(_candidates.begin(), _candidates.end(),
                                         [now](const Candidate& c) { return !c.link || now - c.lastHeardMs > kCandidateSilentMs; }),
                          _candidates.end());
        if (_candidates.size() >= kMaxCandidates) {
            auto oldest = std::min_element(_candidates.begin(), _candidates.end(),
                                           [](const Candidate& a, const Candidate& b) { return a.lastHeardMs < b.lastHeardMs; });
            _candidates.erase(oldest);
        }
        _candidates.append(Candidate{ QPointer<LinkInterface>(link), vehicleId, componentId, vehicleFirmwareType, vehicleType, now, -1 });
        candidate = &_candidates.last();
        qCDebug(MultiVehicleManagerLog) << "System" << vehicleId << "on" << link->getName()
                                        << "becomes a vehicle once it sends more than heartbeats";
    }
    candidate->componentId = componentId;
    candidate->vehicleFirmwareType = vehicleFirmwareType;
    candidate->vehicleType = vehicleType;
    candidate->lastHeardMs = now;

    // A system that sends only heartbeats until asked (a vehicle with its streams off)
    // answers a request for its autopilot version. The requests of all candidates
    // together are paced.
    if ((candidate->lastProbeMs < 0 || now - candidate->lastProbeMs >= kProbeIntervalMs) && _probeBudget(now)) {
        candidate->lastProbeMs = now;
        _sendProbe(link, vehicleId, componentId);
    }
}

bool MultiVehicleManager::_probeBudget(qint64 now)
{
    if (now - _probeWindowStartMs >= 1000) {
        _probeWindowStartMs = now;
        _probesInWindow = 0;
    }
    if (_probesInWindow >= kMaxProbesPerSecond) {
        return false;
    }
    _probesInWindow++;
    return true;
}

void MultiVehicleManager::_sendProbe(LinkInterface* link, int vehicleId, int componentId)
{
    if (!_mavlinkProtocol || !link->isConnected()) {
        return;
    }
    mavlink_message_t message;
    mavlink_msg_command_long_pack_chan(static_cast<uint8_t>(_mavlinkProtocol->getSystemId()), MAVLinkProtocol::kGcsComponentId,
                                       link->mavlinkChannel(), &message, static_cast<uint8_t>(vehicleId),
                                       static_cast<uint8_t>(componentId), MAV_CMD_REQUEST_MESSAGE, 0,
                                       MAVLINK_MSG_ID_AUTOPILOT_VERSION, 0, 0, 0, 0, 0, 0);
    uint8_t buffer[MAVLINK_MAX_PACKET_LEN];
    const int length = mavlink_msg_to_send_buffer(buffer, &message);
    link->writeBytesThreadSafe(reinterpret_cast<const char*>(buffer), length);
}

void MultiVehicleManager::_candidateMessage(LinkInterface* link, mavlink_message_t message)
{
    if (link) {
        _ownFrameBeforeMade(link, message);
        _heldSenderPosition(link, message);
    }
    if (_candidates.isEmpty() || message.msgid == MAVLINK_MSG_ID_HEARTBEAT || message.msgid == MAVLINK_MSG_ID_HIGH_LATENCY2) {
        return;
    }
    for (int i = 0; i < _candidates.size(); i++) {
        const Candidate candidate = _candidates.at(i);
        if (candidate.link != link || candidate.vehicleId != message.sysid || candidate.componentId != message.compid) {
            continue;
        }
        _candidates.removeAt(i);
        if (getVehicleById(candidate.vehicleId) || _vehiclesOnLink(link) >= kMaxVehiclesPerLink) {
            return;
        }
        // A vehicle removed for its silence is made again from a sender that is none of its
        // own only where the vehicle can be, as from a heartbeat on a link of few vehicles.
        if (_holdsMadeAgain(link, candidate.vehicleId, candidate.componentId, candidate.vehicleFirmwareType, candidate.vehicleType)) {
            return;
        }
        _createVehicle(link, candidate.vehicleId, candidate.componentId, candidate.vehicleFirmwareType, candidate.vehicleType);
        return;
    }
}

void MultiVehicleManager::_createVehicle(LinkInterface* link, int vehicleId, int componentId, int vehicleFirmwareType, int vehicleType)
{
    qCDebug(MultiVehicleManagerLog) << "Adding new vehicle link:vehicleId:componentId:vehicleFirmwareType:vehicleType "
                                    << (link ? link->getName() : QString()) << vehicleId << componentId << vehicleFirmwareType << vehicleType;

    if (_mavlinkProtocol && vehicleId == _mavlinkProtocol->getSystemId()) {
        vehicleHost()->showAppMessage(tr("Warning: A vehicle is using the same system id as %1: %2")
                                          .arg(vehicleHost()->applicationName()).arg(vehicleId));
    }

    Vehicle* vehicle = nullptr;
    try {
        // The senders a vehicle with this id was first heard from are its own still: handed
        // to it as it is made, before it sends anything and before the heartbeat that made it
        // reaches it.
        const KnownIdentity* kept = _knownIdentity(vehicleId);
        Vehicle::KnownSenders known;
        if (kept) {
            known.identities = kept->identities;
            known.copies = kept->copies;
            known.bootClock = kept->bootClock;
            known.farSenders = kept->farSenders;
            // The sender it is made from was weighed afresh as it was held.
            if (link) {
                known.farSenders.removeAll(link->receiveSource());
            }
            known.state = kept->state;
        }
        const bool madeAgain = kept != nullptr;
        vehicle = new Vehicle(link, vehicleId, componentId, static_cast<MAV_AUTOPILOT>(vehicleFirmwareType),
                              static_cast<MAV_TYPE>(vehicleType), _firmwarePluginManager, _joystickManager, &_vehicles,
                              madeAgain ? &known : nullptr);
        for (int i = 0; i < _senderIdentities.count(); i++) {
            if (_senderIdentities[i].vehicleId == vehicleId) {
                _senderIdentities.remove(i);
                break;
            }
        }
        for (int i = _heldSenders.count() - 1; i >= 0; i--) {
            if (_heldSenders[i].vehicleId == vehicleId) {
                _heldSenders.removeAt(i);
            }
        }
        // A rover starts driven by hand. One made again after it was removed for its silence
        // goes on in the mode it drives in: it may be on its way through a mission.
        if (vehicle->rover() && !madeAgain) {
            vehicle->setFlightMode(QStringLiteral("Manual"));
        }
        connect(vehicle, &Vehicle::allLinksInactive,        this, &MultiVehicleManager::_deleteVehiclePhase1);
        connect(vehicle, &Vehicle::requestProtocolVersion,  this, &MultiVehicleManager::_requestProtocolVersion);
        connect(vehicle->parameterManager(), &ParameterManager::parametersReadyChanged, this, &MultiVehicleManager::_vehicleParametersReadyChanged);
        connect(vehicle, &Vehicle::registryChanged,         this, &MultiVehicleManager::_vehicleRegistryChanged);
        connect(vehicle, &Vehicle::commLossTimeout,         this, &MultiVehicleManager::commLossTimeout);

        _vehicles.append(vehicle);
        emit vehiclesChanged();
        _tellIfMadeAgain(vehicle, link);
        // A refusal of the sender the vehicle is now made from no longer holds.
        if (link) {
            vehicleHost()->withdrawSenderRefusals(vehicleId, link->getName(), link->receiveSource());
        }

        _sendGCSHeartbeat();
        vehicleHost()->setDefaultFirmwareType(vehicleFirmwareType);
        emit vehicleAdded(vehicle);

        if (_vehicles.count() == 1) {
            setActiveVehicle(vehicle);
        }
    } catch (const std::exception& e) {
        qCWarning(MultiVehicleManagerLog) << "Failed to create vehicle: " << e.what();
        vehicleHost()->showMessage(tr("Failed to create vehicle: %1").arg(QString::fromLocal8Bit(e.what())),
                                   VehicleHost::MessageWarning, VehicleHost::MessageCategoryNone);
        if (vehicle && !_isListed(vehicle)) {
            delete vehicle;
        }
    }
}

void MultiVehicleManager::_keepFarSender(int vehicleId, quint64 source, bool far)
{
    // The vehicle made again weighs the sender from this report until it reports again: what
    // is meant for the vehicle goes to none whose last report lay beyond reach.
    for (KnownIdentity& known : _senderIdentities) {
        if (known.vehicleId != vehicleId || source == 0) {
            continue;
        }
        known.farSenders.removeAll(source);
        if (far) {
            if (known.farSenders.count() >= AutopilotSenders::kMaxCandidates) {
                known.farSenders.removeFirst();
            }
            known.farSenders.append(source);
        }
    }
}

QVector<AutopilotSenders::Identity> MultiVehicleManager::senderIdentities(int vehicleId) const
{
    for (const KnownIdentity& known : _senderIdentities) {
        if (known.vehicleId == vehicleId) {
            return known.identities;
        }
    }
    return {};
}

void MultiVehicleManager::_noteDeparted(Vehicle* vehicle)
{
    // Its identity outlives it.
    for (int i = _senderIdentities.count() - 1; i >= 0; i--) {
        if (_senderIdentities[i].vehicleId == vehicle->id()) {
            _senderIdentities.remove(i);
        }
    }
    const QVector<AutopilotSenders::Identity> identities = vehicle->senderIdentities();
    if (!identities.isEmpty()) {
        if (_senderIdentities.count() >= kMaxSenderIdentities) {
            _senderIdentities.removeFirst();
        }
        KnownIdentity known;
        known.vehicleId = vehicle->id();
        known.identities = identities;
        known.state = vehicle->ownState();
        known.vehicleType = static_cast<int>(vehicle->vehicleType());
        known.firmwareType = static_cast<int>(vehicle->firmwareType());
        known.copies = vehicle->senderCopyTallies();
        known.bootClock = vehicle->senderBootClock();
        known.farSenders = vehicle->senderFarSenders();
        _senderIdentities.append(known);
    }

    const qint64 now = SteadyClock::msecs();
    _departed.erase(std::remove_if(_departed.begin(), _departed.end(),
                                   [now, vehicle](const Departed& d) {
                                       return d.vehicleId == vehicle->id() || now - d.removedMs > kDepartedMemoryMs;
                                   }),
                    _departed.end());
    if (vehicle->lastSenderLinkName().isEmpty()) {
        return;
    }
    if (_departed.count() >= kMaxDeparted) {
        _departed.removeFirst();
    }
    Departed departed;
    departed.vehicleId = vehicle->id();
    departed.linkName = vehicle->lastSenderLinkName();
    departed.sender = vehicle->lastSender();
    // Its own sender there, rather than a stand-in it was heard from at the end.
    for (const AutopilotSenders::Identity& identity : identities) {
        if (identity.linkName == departed.linkName) {
            departed.sender = identity.source;
        }
    }
    departed.position = vehicle->lastTakenPosition();
    departed.positionAgeMs = vehicle->lastTakenPositionAgeMsecs();
    departed.removedMs = now;
    _departed.append(departed);
}

// The station removes a vehicle that stays silent and makes it again on the next heartbeat
// with its id. When that heartbeat comes from another sender than the one the vehicle was
// last heard from, or its first position lies beyond where the vehicle can have flown
// since, it may be another aircraft with the same id: the operator is told.
void MultiVehicleManager::_tellIfMadeAgain(Vehicle* vehicle, LinkInterface* link)
{
    if (!link) {
        return;
    }
    const qint64 now = SteadyClock::msecs();
    int index = -1;
    for (int i = 0; i < _departed.count(); i++) {
        if (_departed[i].vehicleId == vehicle->id() && now - _departed[i].removedMs <= kDepartedMemoryMs) {
            index = i;
        }
    }
    const Departed departed = index >= 0 ? _departed.takeAt(index) : Departed();
    const quint64 sender = link->receiveSource();
    const QString senderName = AutopilotSenders::senderName(sender);
    // Made again from none of the senders it had: told however long ago it was removed.
    const QVector<AutopilotSenders::Identity> identities = vehicle->senderIdentities();
    if (!identities.isEmpty() && !heldIdentity(identities, link->getName(), sender)) {
        const AutopilotSenders::Identity& own = identities.first();
        qCWarning(MultiVehicleManagerLog) << "Vehicle" << vehicle->id() << "made again from" << senderName << "on" << link->getName()
                                          << "; its own sender is" << AutopilotSenders::senderName(own.source) << "on" << own.linkName;
        const QString text = index >= 0
            ? tr("Vehicle %1 is made again from %2 on link %3; before it was removed %4 s ago it was heard from %5 on link %6. "
                 "It may be another aircraft with the same system id.")
                  .arg(vehicle->id()).arg(senderName, link->getName()).arg((now - departed.removedMs + 500) / 1000)
                  .arg(AutopilotSenders::senderName(departed.sender), departed.linkName)
            : tr("Vehicle %1 is made again from %2 on link %3; its own sender is %4 on link %5. "
                 "It may be another aircraft with the same system id.")
                  .arg(vehicle->id()).arg(senderName, link->getName(), AutopilotSenders::senderName(own.source), own.linkName);
        // Told once the vehicle takes the sender as a stand-in, about it: withdrawn when the
        // vehicle's own sender speaks again.
        vehicle->tellWhenMadeFromAStandIn(text);
        return;
    }
    if (index < 0 || !departed.position.isValid()) {
        return;
    }
    // The same sender: its first position decides.
    auto connection = std::make_shared<QMetaObject::Connection>();
    const QString linkName = link->getName();
    *connection = connect(vehicle, &Vehicle::coordinateChanged, this,
                          [this, vehicle, departed, connection, senderName, linkName](const QGeoCoordinate& coordinate) {
                              if (!coordinate.isValid()) {
                                  return;
                              }
                              disconnect(*connection);
                              const qint64 age = departed.positionAgeMs + (SteadyClock::msecs() - departed.removedMs);
                              const double distance = departed.position.distanceTo(coordinate);
                              if (distance <= SameIdAircraft::reachMeters(age)) {
                                  return;
                              }
                              qCWarning(MultiVehicleManagerLog) << "Vehicle" << vehicle->id() << "made again" << qRound(distance)
                                                                << "m from where it was last heard";
                              vehicle->showAppMessage(
                                  tr("Vehicle %1 is made again from %2 on link %3, %4 km from where it was last heard %5 s ago. "
                                     "It may be another aircraft with the same system id.")
                                      .arg(vehicle->id()).arg(senderName, linkName).arg(distance / 1000.0, 0, 'f', 1)
                                      .arg((age + 500) / 1000));
                          });
}

void MultiVehicleManager::_requestProtocolVersion(uint version)
{
    if (!_mavlinkProtocol) {
        return;
    }
    if (_vehicles.count() == 0) {
        _mavlinkProtocol->setVersion(version);
        return;
    }
    // The station speaks the highest version any of its vehicles has negotiated.
    unsigned maxVersion = 0;
    for (int i = 0; i < _vehicles.count(); i++) {
        Vehicle* vehicle = _vehicles.value<Vehicle*>(i);
        if (vehicle && vehicle->maxProtoVersion() > maxVersion) {
            maxVersion = vehicle->maxProtoVersion();
        }
    }
    if (_mavlinkProtocol->getCurrentVersion() != maxVersion) {
        _mavlinkProtocol->setVersion(maxVersion);
    }
}

void MultiVehicleManager::_deleteVehiclePhase1(Vehicle* vehicle)
{
    qCDebug(MultiVehicleManagerLog) << "_deleteVehiclePhase1" << vehicle;
    _noteDeparted(vehicle);

    _vehiclesBeingDeleted.append(vehicle);

    if (_vehicles.removeIfPresent(vehicle)) {
        emit vehiclesChanged();
    } else {
        qCWarning(MultiVehicleManagerLog) << "Vehicle not found in map!";
    }

    // Another vehicle going leaves the operator's choice of vehicle alone.
    if (vehicle == _activeVehicle) {
        _taskMonitorClient->stop();
        vehicle->setActive(false);
        _activeVehicleAvailable = false;
        _parameterReadyVehicleAvailable = false;
        emit activeVehicleAvailableChanged(false);
        emit parameterReadyVehicleAvailableChanged(false);
    }
    emit vehicleRemoved(vehicle);

    vehicle->prepareDelete();
    if (_mavlinkProtocol) {
        _mavlinkProtocol->forgetSystem(vehicle->id());
    }

    QTimer::singleShot(kPhaseDelayMSecs, this, &MultiVehicleManager::_deleteVehiclePhase2);
}

void MultiVehicleManager::_deleteVehiclePhase2()
{
    qCDebug(MultiVehicleManagerLog) << "_deleteVehiclePhase2";

    // The active vehicle stays so while it is still listed; only when it went does the first
    // one left take its place.
    if (_activeVehicle && _isListed(_activeVehicle)) {
        for (Vehicle* vehicle : qAsConst(_vehiclesBeingDeleted)) {
            vehicle->deleteLater();
        }
        _vehiclesBeingDeleted.clear();
        return;
    }

    Vehicle* newActiveVehicle = _vehicles.count() ? _vehicles.value<Vehicle*>(0) : nullptr;

    if (_activeVehicle) {
        disconnect(_activeVehicle, &Vehicle::registryChanged, this, &MultiVehicleManager::activeVehicleRegistryChanged);
    }
    _activeVehicle = newActiveVehicle;
    emit activeVehicleChanged(newActiveVehicle);
    if (_activeVehicle) {
        _taskMonitorClient->start();
    } else {
        _taskMonitorClient->stop();
    }

    if (_activeVehicle) {
        connect(_activeVehicle, &Vehicle::registryChanged, this, &MultiVehicleManager::activeVehicleRegistryChanged);
    }
    emit activeVehicleRegistryChanged();

    if (_activeVehicle) {
        _activeVehicle->setActive(true);
        _activeVehicleAvailable = true;
        emit activeVehicleAvailableChanged(true);
        if (_activeVehicle->parameterManager()->parametersReady()) {
            _parameterReadyVehicleAvailable = true;
            emit parameterReadyVehicleAvailableChanged(true);
        }
    }

    for (Vehicle* vehicle : qAsConst(_vehiclesBeingDeleted)) {
        vehicle->deleteLater();
    }
    _vehiclesBeingDeleted.clear();
}

void MultiVehicleManager::setActiveVehicle(Vehicle* vehicle)
{
    qCDebug(MultiVehicleManagerLog) << "setActiveVehicle" << vehicle;

    if (vehicle == _activeVehicle) {
        return;
    }
    if (_activeVehicle) {
        _activeVehicle->setActive(false);
        _activeVehicleAvailable = false;
        _parameterReadyVehicleAvailable = false;
        emit activeVehicleAvailableChanged(false);
        emit parameterReadyVehicleAvailableChanged(false);
    }
    _vehicleBeingSetActive = vehicle;
    QTimer::singleShot(kPhaseDelayMSecs, this, &MultiVehicleManager::_setActiveVehiclePhase2);
}

void MultiVehicleManager::_setActiveVehiclePhase2()
{
    // The vehicle chosen may be gone already (removed, and deleted by a removal before it):
    // only a listed one is read.
    qCDebug(MultiVehicleManagerLog) << "_setActiveVehiclePhase2" << "_vehicleBeingSetActive"
                                    << (_isListed(_vehicleBeingSetActive) ? _vehicleBeingSetActive : nullptr);

    if (_activeVehicle) {
        disconnect(_activeVehicle, &Vehicle::coordinateChanged, this, &MultiVehicleManager::_coordinateChanged);
        disconnect(_activeVehicle, &Vehicle::registryChanged, this, &MultiVehicleManager::activeVehicleRegistryChanged);
    }

    // The vehicle chosen may have been removed during the 20 ms: the one active before
    // stays so while it is listed, else the first one left takes its place.
    if (_vehicleBeingSetActive && !_isListed(_vehicleBeingSetActive)) {
        _vehicleBeingSetActive = _activeVehicle && _isListed(_activeVehicle)
                                     ? _activeVehicle
                                     : (_vehicles.count() ? _vehicles.value<Vehicle*>(0) : nullptr);
    }

    if (!_vehicleBeingSetActive) {
        _activeVehicle = nullptr;
        emit activeVehicleChanged(nullptr);
        _taskMonitorClient->stop();
        return;
    }

    connect(_vehicleBeingSetActive, &Vehicle::coordinateChanged, this, &MultiVehicleManager::_coordinateChanged);
    _activeVehicle = _vehicleBeingSetActive;
    _activeVehicle->setActive(true);
    _activeVehicleAvailable = true;
    connect(_activeVehicle, &Vehicle::registryChanged, this, &MultiVehicleManager::activeVehicleRegistryChanged);
    emit activeVehicleChanged(_activeVehicle);
    _taskMonitorClient->start();
    emit activeVehicleAvailableChanged(true);
    emit activeVehicleRegistryChanged();
    if (_activeVehicle->parameterManager()->parametersReady()) {
        _parameterReadyVehicleAvailable = true;
        emit parameterReadyVehicleAvailableChanged(true);
    }
}

void MultiVehicleManager::_vehicleParametersReadyChanged(bool parametersReady)
{
    // Only the active vehicle's parameters decide.
    auto* parameterManager = qobject_cast<ParameterManager*>(sender());
    if (!parameterManager) {
        qCWarning(MultiVehicleManagerLog) << "Dynamic cast failed!";
        return;
    }
    if (_activeVehicle && parameterManager->parent() == _activeVehicle) {
        _parameterReadyVehicleAvailable = parametersReady;
        emit parameterReadyVehicleAvailableChanged(parametersReady);
    }
}

void MultiVehicleManager::_vehicleRegistryChanged(Vehicle* vehicle)
{
    // Each vehicle whose registry is (re)filled names its model for the offline-editing vehicle.
    if (!vehicle) {
        return;
    }
    addKnownVehicleModel(vehicle->registryModelName());
    setKnownVehicleModelsIndex(vehicle);
}

void MultiVehicleManager::setKnownVehicleModelsIndex(Vehicle* vehicle)
{
    if (vehicle) {
        setKnownVehicleModelsIndex(_knownVehicleModels.indexOf(vehicle->registryModelName()));
    }
}

void MultiVehicleManager::setGcsHeartbeatEnabled(bool gcsHeartBeatEnabled)
{
    if (gcsHeartBeatEnabled == _gcsHeartbeatEnabled) {
        return;
    }
    _gcsHeartbeatEnabled = gcsHeartBeatEnabled;
    emit gcsHeartBeatEnabledChanged(gcsHeartBeatEnabled);

    QSettings settings;
    settings.setValue(QString::fromLatin1(_gcsHeartbeatEnabledKey), gcsHeartBeatEnabled);

    if (gcsHeartBeatEnabled) {
        _gcsHeartbeatTimer.start();
    } else {
        _gcsHeartbeatTimer.stop();
    }
}

void MultiVehicleManager::_sendGCSHeartbeat()
{
    if (!_linkManager || !_mavlinkProtocol) {
        return;
    }
    const QList<LinkInterface*> links = _linkManager->links();
    for (LinkInterface* link : links) {
        if (!link || !link->isConnected()) {
            continue;
        }
        mavlink_message_t message;
        mavlink_msg_heartbeat_pack_chan(static_cast<uint8_t>(_mavlinkProtocol->getSystemId()),
                                        MAVLinkProtocol::kGcsComponentId,
                                        link->mavlinkChannel(),
                                        &message,
                                        MAV_TYPE_GCS,
                                        MAV_AUTOPILOT_INVALID,
                                        MAV_MODE_MANUAL_ARMED,
                                        0,
                                        MAV_STATE_ACTIVE);
        uint8_t buffer[MAVLINK_MAX_PACKET_LEN];
        const int length = mavlink_msg_to_send_buffer(buffer, &message);
        link->writeBytesThreadSafe(reinterpret_cast<const char*>(buffer), length);
    }
}

void MultiVehicleManager::_coordinateChanged(const QGeoCoordinate& coordinate)
{
    _lastKnownLocation = coordinate;
    emit lastKnownLocationChanged();
}

bool MultiVehicleManager::_isListed(Vehicle* vehicle) const
{
    for (int i = 0; i < _vehicles.count(); i++) {
        if (_vehicles.value<Vehicle*>(i) == vehicle) {
            return true;
        }
    }
    return false;
}

Vehicle* MultiVehicleManager::getVehicleById(int vehicleId)
{
    for (int i = 0; i < _vehicles.count(); i++) {
        Vehicle* vehicle = _vehicles.value<Vehicle*>(i);
        if (vehicle && vehicle->id() == vehicleId) {
            return vehicle;
        }
    }
    return nullptr;
}

bool MultiVehicleManager::linkInUse(LinkInterface* link, Vehicle* skipVehicle)
{
    for (int i = 0; i < _vehicles.count(); i++) {
        Vehicle* vehicle = _vehicles.value<Vehicle*>(i);
        if (vehicle && vehicle != skipVehicle && vehicle->containsLink(link)) {
            return true;
        }
    }
    return false;
}

void MultiVehicleManager::saveSetting(const QString& key, const QString& value)
{
    QSettings settings;
    settings.setValue(key, value);
}

QString MultiVehicleManager::loadSetting(const QString& key, const QString& defaultValue)
{
    QSettings settings;
    return settings.value(key, defaultValue).toString();
}

void MultiVehicleManager::addKnownVehicleModel(const QString& model)
{
    if (model == QStringLiteral("Generic") || _knownVehicleModels.contains(model)) {
        return;
    }
    _knownVehicleModels.append(model);
    emit knownVehicleModelsChanged();
}

void MultiVehicleManager::setKnownVehicleModelsIndex(int index)
{
    if (index < 0 || index >= _knownVehicleModels.count() || index == _knownVehicleModelsIndex) {
        return;
    }
    if (Fact* setting = vehicleHost()->settingFact(VehicleHost::OfflineEditingVehicleModelIndex)) {
        setting->setRawValue(index);
    }
    _knownVehicleModelsIndex = index;
    emit knownVehicleModelsIndexChanged(index);
}
