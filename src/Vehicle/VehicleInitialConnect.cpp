// The vehicle's side of the initial connect sequence and of the standard modes: the
// capability bits and protocol version the sequence learns, its progress, the first
// plan loads, and the flight modes the vehicle describes itself.

#include "Vehicle.h"

#include "FirmwarePlugin.h"
#include "GeoFenceManager.h"
#include "MissionManager.h"
#include "RallyPointManager.h"
#include "InitialConnectStateMachine.h"
#include "Utility/ProgressStatusMetadata.h"
#include "StandardModes.h"
#include "VehicleHost.h"

// The known flag is kept apart from the bits, since 0 is a valid set of capabilities. Both are
// stored before the signal goes out, so a slot already sees the new state, and the protocol
// version is worked out last because it may depend on these bits.
void Vehicle::_setCapabilities(uint64_t capabilityBits)
{
    _capabilityBits = capabilityBits;
    _capabilityBitsKnown = true;
    emit capabilityBitsChanged(_capabilityBits);

    auto supports = [capabilityBits](uint64_t bit) {
        return (capabilityBits & bit) ? QStringLiteral("supports") : QStringLiteral("does not support");
    };
    qCDebug(VehicleLog) << QStringLiteral("Vehicle %1 Mavlink 2.0").arg(supports(MAV_PROTOCOL_CAPABILITY_MAVLINK2));
    qCDebug(VehicleLog) << QStringLiteral("Vehicle %1 MISSION_ITEM_INT").arg(supports(MAV_PROTOCOL_CAPABILITY_MISSION_INT));
    qCDebug(VehicleLog) << QStringLiteral("Vehicle %1 MISSION_COMMAND_INT").arg(supports(MAV_PROTOCOL_CAPABILITY_COMMAND_INT));
    qCDebug(VehicleLog) << QStringLiteral("Vehicle %1 GeoFence").arg(supports(MAV_PROTOCOL_CAPABILITY_MISSION_FENCE));
    qCDebug(VehicleLog) << QStringLiteral("Vehicle %1 RallyPoints").arg(supports(MAV_PROTOCOL_CAPABILITY_MISSION_RALLY));
    qCDebug(VehicleLog) << QStringLiteral("Vehicle %1 Terrain").arg(supports(MAV_PROTOCOL_CAPABILITY_TERRAIN));

    _setMaxProtoVersionFromBothSources();
}

// Does nothing until both the protocol version and the capability bits are known, so the two
// answers may come in either order. A version of 0 with its flag set means that the message gave
// no version; the MAVLink 2 capability bit then decides between 200 and 100.
void Vehicle::_setMaxProtoVersionFromBothSources()
{
    if (!_protocolVersionKnown || !_capabilityBitsKnown) {
        return;
    }
    if (_protocolVersionFromMessage != 0) {
        qCDebug(VehicleLog) << "_setMaxProtoVersionFromBothSources using protocol version message";
        _setMaxProtoVersion(_protocolVersionFromMessage);
    } else {
        qCDebug(VehicleLog) << "_setMaxProtoVersionFromBothSources using capability bits";
        _setMaxProtoVersion((_capabilityBits & MAV_PROTOCOL_CAPABILITY_MAVLINK2) ? 200 : 100);
    }
}

// Once set, the version can only go down; 0 stands for not yet set. From 0, a first 200 is taken,
// a later 100 lowers it, and another 200 after that is ignored. An equal version returns as well,
// so requestProtocolVersion goes out only on a change.
void Vehicle::_setMaxProtoVersion(unsigned version)
{
    if (_maxProtoVersion != 0 && version >= _maxProtoVersion) {
        return;
    }
    qCDebug(VehicleLog) << "_setMaxProtoVersion before:after" << _maxProtoVersion << version;
    _maxProtoVersion = version;
    emit requestProtocolVersion(_maxProtoVersion);
}

// False once the sequence is no longer active, so a load that ends then is accepted by the callers
// below.
bool Vehicle::_planLoadBeforeItsStep(int step) const
{
    // A load that ends while the sequence is still at an earlier step (a plan view's)
    // is not the step's own: the step starts one itself and waits for that one.
    return _initialConnectStateMachine->active() && _initialConnectStateMachine->stateIndex() < step;
}

// The early return leaves the connection in place, so the load that the step starts itself still
// arrives here. After an accepted load the slot is disconnected, and later reloads of the mission
// no longer reach the sequence through it.
void Vehicle::_firstMissionLoadComplete()
{
    if (_planLoadBeforeItsStep(InitialConnectStateMachine::RequestMission)) {
        return;
    }
    // Only the first load belongs to the connect sequence.
    disconnect(_missionManager, &PlanManager::newMissionItemsAvailable, this, &Vehicle::_firstMissionLoadComplete);
    _initialConnectStateMachine->advanceIf(InitialConnectStateMachine::RequestMission);
}

void Vehicle::_firstGeoFenceLoadComplete()
{
    if (_planLoadBeforeItsStep(InitialConnectStateMachine::RequestGeoFence)) {
        return;
    }
    disconnect(_geoFenceManager, &GeoFenceManager::loadComplete, this, &Vehicle::_firstGeoFenceLoadComplete);
    _initialConnectStateMachine->advanceIf(InitialConnectStateMachine::RequestGeoFence);
}

void Vehicle::_firstRallyPointLoadComplete()
{
    if (_planLoadBeforeItsStep(InitialConnectStateMachine::RequestRallyPoints)) {
        return;
    }
    disconnect(_rallyPointManager, &RallyPointManager::loadComplete, this, &Vehicle::_firstRallyPointLoadComplete);
    // forceInitialPlanRequestComplete may have set the flag already; the check keeps the signal
    // from going out a second time.
    if (!_initialPlanRequestComplete) {
        _initialPlanRequestComplete = true;
        emit initialPlanRequestCompleteChanged(true);
    }
    // The sequence moves on also when a plan controller declared the plan loads over.
    _initialConnectStateMachine->advanceIf(InitialConnectStateMachine::RequestRallyPoints);
}

// Sets the flag and signals, but neither moves the sequence on nor disconnects the load slots. The
// sequence still waits for its own loads to end.
void Vehicle::forceInitialPlanRequestComplete()
{
    _initialPlanRequestComplete = true;
    emit initialPlanRequestCompleteChanged(true);
}

// A value that comes in before the state machine exists, or while it is not active, is replaced by
// 0, so the progress falls back to empty when the sequence is over.
void Vehicle::_initialConnectProgressUpdate(float value)
{
    if (!_initialConnectStateMachine || !_initialConnectStateMachine->active()) {
        value = 0;
    }
    _loadProgress = value;
    emit loadProgressChanged(value);
}

// Returns a copy taken under the lock, so the caller can walk it while the list changes. The
// entries are still pointers to the same status objects.
QVariantList Vehicle::progressStatusList() const
{
    QMutexLocker lock(&_progressStatusListMutex);
    return _progressStatusList;
}

// The vehicle becomes the parent and so deletes the object with itself. QObject accepts a parent
// only from its own thread, so the object has to live in the vehicle's thread. A null pointer is
// ignored.
void Vehicle::appendProgressStatus(ProgressStatusMetadata* progressStatus)
{
    if (!progressStatus) {
        return;
    }
    progressStatus->setParent(this);
    QVariantList copy;
    {
        QMutexLocker lock(&_progressStatusListMutex);
        _progressStatusList.append(QVariant::fromValue(progressStatus));
        copy = _progressStatusList;
    }
    // Sent after the lock is released, because a slot may call progressStatusList or
    // isOngoingProgress, which take the same mutex.
    emit progressStatusListChanged(copy);
}

// Runs the change on the list itself while the mutex is held, so the change must not call the
// other progress methods here, which lock it too. Its return value tells whether to signal: on
// false nobody is told, and anything it did to the list stays. An object has to leave the list
// before it is deleted, since the entries are plain pointers.
bool Vehicle::editProgressStatusList(const std::function<bool(QVariantList& list)>& change)
{
    QVariantList copy;
    {
        QMutexLocker lock(&_progressStatusListMutex);
        if (!change(_progressStatusList)) {
            return false;
        }
        copy = _progressStatusList;
    }
    emit progressStatusListChanged(copy);
    return true;
}

bool Vehicle::isOngoingProgress() const
{
    QMutexLocker lock(&_progressStatusListMutex);
    for (const QVariant& item : _progressStatusList) {
        auto* progressStatus = item.value<ProgressStatusMetadata*>();
        // An entry that holds no status object gives null and is skipped. The one with this ID
        // does not count as ongoing, even while it is loading.
        if (progressStatus && progressStatus->progressID() != QLatin1String("Veridon")
            && progressStatus->status() == ProgressStatusMetadata::Loading) {
            return true;
        }
    }
    return false;
}

// ---- standard modes ----

QStringList Vehicle::flightModes() const
{
    // Modes announced by the vehicle replace the firmware plugin's list as a whole; the two are
    // not merged. Until some have arrived the plugin answers, and without a plugin the list is
    // empty.
    if (_standardModes && _standardModes->hasModes()) {
        return _standardModes->flightModes(vehicleHost()->showAdvancedUI());
    }
    return _firmwarePlugin ? _firmwarePlugin->flightModes(const_cast<Vehicle*>(this)) : QStringList();
}

// The firmware's own table counts, also while the vehicle's announced modes are listed.
int Vehicle::numberFlightModes() const
{
    return _firmwarePlugin ? _firmwarePlugin->flightModes(const_cast<Vehicle*>(this)).count() : 0;
}

QStringList Vehicle::joystickFlightModes() const
{
    if (_standardModes && _standardModes->hasModes()) {
        return _standardModes->joystickFlightModes(vehicleHost()->showAdvancedUI());
    }
    return _firmwarePlugin ? _firmwarePlugin->joystickFlightModes(const_cast<Vehicle*>(this)) : QStringList();
}

// Uses the same choice of source as flightModes, so a name picked from that list is looked up
// where it came from. With standard modes baseMode may be null, and it is written before the name
// is looked up, so its content means nothing when the result is false.
bool Vehicle::_setFlightModeCustom(const QString& name, uint8_t* baseMode, uint32_t* customMode)
{
    if (_standardModes && _standardModes->hasModes()) {
        if (baseMode) {
            *baseMode = MAV_MODE_FLAG_CUSTOM_MODE_ENABLED;
        }
        return _standardModes->setFlightMode(name, customMode);
    }
    return _firmwarePlugin ? _firmwarePlugin->setFlightMode(name, baseMode, customMode) : false;
}

void Vehicle::_handleCurrentMode(const mavlink_message_t& message)
{
    mavlink_current_mode_t currentMode;
    mavlink_msg_current_mode_decode(&message, &currentMode);

    // Set ahead of the comparison, so a first message whose intended mode equals the stored value
    // still marks it as known.
    _commandedCustomModeKnown = true;
    if (currentMode.intended_custom_mode == _commandedCustomMode) {
        return;
    }
    _commandedCustomMode = currentMode.intended_custom_mode;
    // The mode is spoken only when the actual mode differs too. The signal below also goes out
    // when just the intended mode has changed.
    if (currentMode.custom_mode != _custom_mode) {
        _custom_mode = currentMode.custom_mode;
        _textToSpeechFlightMode(flightMode());
    }
    emit flightModeChanged(flightMode());
}

void Vehicle::_handleAvailableModesMonitor(const mavlink_message_t& message)
{
    // While the sequence runs it fetches the modes itself.
    if (_initialConnectStateMachine->active()) {
        return;
    }
    // An empty payload counts as sequence number 0.
    const uint8_t seq = message.len >= 1 ? mavlink_msg_available_modes_monitor_get_seq(&message) : 0;
    _standardModes->availableModesMonitorReceived(seq);
}
