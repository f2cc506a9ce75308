/*
 * Loads, writes and caches the parameters of one vehicle over MAVLink and keeps them as facts by
 * component and name. PARAM_VALUE messages pass through processParamValueMsg into
 * _handleParamValue, which ticks them off the waiting maps, updates the fact and decides on
 * timers, cache and completion; sets from the disk cache take the same path. The waiting maps,
 * their running totals and one shared timer drive the resends. An edited fact comes back through
 * _factRawValueUpdated and is resent until a value for its name arrives or the retries run out.
 * Methods that hold _paramMutex call others that lock it, so it has to be recursive.
 */
#include "ParameterManager.h"
#include "Utility/FileUtils.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QEasingCurve>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSettings>
#include <QVariantAnimation>

#include <cmath>
#include <cstring>
#include <utility>

#include "LinkInterface.h"
#include "MAVLinkProtocol.h"
#include "Orv.h"
#include "ParameterCache.h"
#include "ParameterVehicle.h"

ORV_LOGGING_CATEGORY(ParameterManagerVerbose1Log, "ParameterManagerVerbose1Log")
ORV_LOGGING_CATEGORY(ParameterManagerVerbose2Log, "ParameterManagerVerbose2Log")
ORV_LOGGING_CATEGORY(ParameterManagerDebugCacheFailureLog, "ParameterManagerDebugCacheFailureLog")

namespace {
// Name under which a hash over the parameter set is exchanged; a matching hash lets the set be
// taken from a cache instead of being downloaded.
const char* kHashCheckName = "_HASH_CHECK";
constexpr int kIndexBatchQueueMax = 10;     // no index is added once the queue holds more
constexpr int kMaxBatchResends = 11;        // writes and name reads resent per time-out
constexpr int kGcsComponentId = 190;        // MAV_COMP_ID_MISSIONPLANNER

// Name bytes of param_id: UTF-8, cut at 16 bytes, zero padded.
void paramIdBytes(const QString& name, char out[16])
{
    // Exactly 16 name bytes leave no terminator; the receiving side here reads names with strnlen
    // and the same limit.
    memset(out, 0, 16);
    const QByteArray utf8 = name.toUtf8();
    memcpy(out, utf8.constData(), static_cast<size_t>(qMin(utf8.size(), 16)));
}

QString componentText(int componentId)
{
    return componentId == 0 ? QStringLiteral("MAV_COMP_ID_ALL") : QString::number(componentId);
}

// The bit pattern of a floating point value, as an unsigned integer of the same size.
template <typename Bits, typename Value>
Bits bitPattern(Value value)
{
    // Copying the bytes is the defined way to see a float as an integer; a pointer cast would
    // break the aliasing rules. The sizes must match, or memcpy would read past the value or leave
    // bits unset.
    static_assert(sizeof(Bits) == sizeof(Value), "bit pattern needs an integer of the same size");
    Bits bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}
} // namespace

// ---------------------------------------------------------------------------
// ParameterVehicle defaults

ParameterVehicle::~ParameterVehicle() = default;

QString ParameterVehicle::firmwareTypeString() const
{
    // The two named stacks are fixed text, the fallback is translated. The result goes into the
    // Stack line of saved parameter files.
    switch (firmwareType()) {
    case MAV_AUTOPILOT_PX4:
        return QStringLiteral("PX4 Pro");
    case MAV_AUTOPILOT_ARDUPILOTMEGA:
        return QStringLiteral("ArduPilot");
    default:
        return QCoreApplication::translate("Vehicle", "MAVLink Generic");
    }
}

const ParameterVehicle::RemapParamNameMajorVersionMap_t& ParameterVehicle::paramNameRemapMajorVersionMap() const
{
    // Returned by reference, so the map has to outlive the call. Being empty, it makes
    // _remapParamNameToVersion only strip the prefix.
    static const RemapParamNameMajorVersionMap_t empty;
    return empty;
}

void ParameterVehicle::showAppMessage(const QString& message)
{
    // Without an override the message ends in the log alone.
    qCInfo(ParameterManagerLog) << message;
}

void ParameterVehicle::reportMissingParameter(int componentId, const QString& name)
{
    qCWarning(ParameterManagerLog) << "Missing parameter" << QStringLiteral("%1:%2").arg(componentId).arg(name);
}

QString ParameterVehicle::applicationName() const
{
    return QCoreApplication::applicationName();
}

// ---------------------------------------------------------------------------
// Construction

ParameterManager::ParameterManager(ParameterVehicle* vehicle, QObject* parent)
    : QObject(parent)
    , _vehicle(vehicle)
    , _vehicleId(vehicle->id())
    // The offline-editing vehicle never reads or writes cached parameters; it leaves the
    // cache folder alone (made at start-up it would undo a cache reset).
    , _paramCache(vehicle->isOfflineEditingVehicle() ? nullptr : ParameterCache::defaultInstance())
{
    // Read once at construction; a vehicle without a link at this moment counts as a live one.
    LinkInterface* link = _vehicle->priorityLink();
    _logReplay = link && link->isLogReplay();

    // The timers are single shot, so every further period has to be started on purpose; a handler
    // that does not restart its timer ends the cycle.
    _initialRequestTimeoutTimer.setSingleShot(true);
    _waitingParamTimeoutTimer.setSingleShot(true);
    _appsHashCheckTimer.setSingleShot(true);
    _hashCheckRetryTimer.setSingleShot(true);
    _hashCheckRetryTimer.setInterval(6000);
    _cacheWriteTimer.setSingleShot(true);
    _cacheWriteTimer.setInterval(1000);
    connect(&_cacheWriteTimer, &QTimer::timeout, this, &ParameterManager::_writePendingParamCaches);

    // The offline vehicle gets its values from a file in one go. It returns before the request,
    // retry, hash and heartbeat handling is connected, because there is nobody to ask.
    if (_vehicle->isOfflineEditingVehicle()) {
        _loadOfflineEditingParams();
        return;
    }

    _mavlink = _vehicle->mavlinkProtocol();
    // Sets the intervals and the retry limits. It has to run before any request, since a QTimer
    // without an interval would fire at once.
    _onIsLowBandwidthLinkChanged(_vehicle->lowBandwidth());

    connect(&_initialRequestTimeoutTimer, &QTimer::timeout, this, &ParameterManager::_initialRequestTimeout);
    // The apps component is asked for its hash only once the initial load has been announced as
    // ready. If no hash comes in time, _appsHashCheckTimer falls back to its full parameter list.
    connect(this, &ParameterManager::parametersReadyChanged, this, &ParameterManager::_checkAppsParamCache);
    connect(&_appsHashCheckTimer, &QTimer::timeout, this, [this]() { refreshAllParameters(appsCompId); });
    connect(&_waitingParamTimeoutTimer, &QTimer::timeout, this, &ParameterManager::_waitingParamTimeout);
    connect(&_hashCheckRetryTimer, &QTimer::timeout, this, &ParameterManager::_hashCheckRetry);
    if (_mavlink) {
        // The vehicle's components make themselves known by their heartbeats.
        connect(_mavlink, &MAVLinkProtocol::vehicleHeartbeatInfo, this,
                [this](LinkInterface*, int vehicleId, int componentId, int, int) {
                    // The range test protects the per-id set, which has places for ids 0 to 255.
                    // What is recorded here is what _acceptsComponent later lets through.
                    if (vehicleId == _vehicleId && componentId >= 0 && componentId < 256) {
                        _componentsHeard.set(static_cast<size_t>(componentId));
                    }
                });
    }

    const QString cacheDir = QFileInfo(QSettings().fileName()).absoluteDir().absoluteFilePath(QStringLiteral("ParamCache"));
    QDir().mkpath(cacheDir);
}

ParameterManager::~ParameterManager() = default;

QString ParameterManager::_logVehiclePrefix(int componentId) const
{
    // -1 stands for the vehicle as a whole, for log lines that concern no single component.
    if (componentId == -1) {
        return QStringLiteral("V:%1").arg(_vehicleId);
    }
    return QStringLiteral("V:%1 C:%2").arg(_vehicleId).arg(componentId);
}

void ParameterManager::_applyIntervals()
{
    // A slow link gets 12 s instead of 5 s for the first answer and 5 s instead of 3 s between
    // resends. The divisor shortens all periods alike: with 100, 5000 ms become 50 ms. The value
    // is kept at 1 or above to rule out a division by zero.
    const int d = qMax(1, _timeDivisor);
    _initialRequestTimeoutTimer.setInterval((_isLowBandwidthLink ? 12000 : 5000) / d);
    _appsHashCheckTimer.setInterval((_isLowBandwidthLink ? 12000 : 5000) / d);
    _waitingParamTimeoutTimer.setInterval((_isLowBandwidthLink ? 5000 : 3000) / d);
    _hashCheckRetryTimer.setInterval(6000 / d);
}

void ParameterManager::_onIsLowBandwidthLinkChanged(bool lowBandwidth)
{
    _isLowBandwidthLink = lowBandwidth;
    qCDebug(ParameterManagerLog) << _logVehiclePrefix(-1) << "_onIsLowBandwidthLinkChanged" << "slow link" << lowBandwidth;
    // The flag has to be stored first, as _applyIntervals reads it.
    _applyIntervals();
    // Repeats after the first request. With 4 repeats and 5 s periods a silent vehicle is given up
    // at the fifth time-out, after about 25 s; on a slow link it takes nine periods of 12 s, about
    // 108 s.
    _maxRequestListRetries = lowBandwidth ? 8 : 4;
    _maxIndexRetries = lowBandwidth ? 10 : 5;
    _maxReadWriteRetries = lowBandwidth ? 10 : 5;
}

void ParameterManager::setTimeScaleForTesting(int divisor)
{
    _timeDivisor = qMax(1, divisor);
    _applyIntervals();
}

int ParameterManager::_actualComponentId(int componentId) const
{
    // -1 is the caller's way to say the default component. If the vehicle has none set, -1 is
    // passed on after the warning, and lookups with it normally find nothing.
    if (componentId != -1) {
        return componentId;
    }
    const int id = _vehicle->defaultComponentId();
    if (id == -1) {
        qCWarning(ParameterManagerLog) << _logVehiclePrefix(-1) << "Default component id not set";
    }
    return id;
}

int ParameterManager::defaultComponentId() const
{
    return _vehicle->defaultComponentId();
}

void ParameterManager::reportMissingParameter(int componentId, const QString& name)
{
    _vehicle->reportMissingParameter(componentId, name);
}

void ParameterManager::_noteComponentAsked(int componentId)
{
    // A request to every component (0) makes none of them known.
    if (componentId > 0 && componentId < 256) {
        _componentsAsked.set(static_cast<size_t>(componentId));
    }
}

bool ParameterManager::_acceptsComponent(int componentId) const
{
    if (componentId < 0 || componentId > 255) {
        return false;
    }
    const size_t bit = static_cast<size_t>(componentId);
    // An id is known by its heartbeat, by a request addressed to it, by being the default
    // component or by being booked already. One that merely answers a request to all components is
    // refused until its heartbeat arrives, because _noteComponentAsked does not record id 0.
    return _componentsHeard.test(bit) || _componentsAsked.test(bit) || componentId == _vehicle->defaultComponentId()
           || _paramCountByComponent.contains(componentId);
}

void ParameterManager::_logRefusedOnce(int componentId, const QString& reason)
{
    // One warning per component for the life of the manager, whatever the reason; a component that
    // sends hundreds of values would otherwise fill the log.
    if (componentId < 0 || componentId > 255 || _componentsRefused.test(static_cast<size_t>(componentId))) {
        return;
    }
    _componentsRefused.set(static_cast<size_t>(componentId));
    qCWarning(ParameterManagerLog) << _logVehiclePrefix(componentId) << "Ignoring the parameters of this component:" << reason;
}

bool ParameterManager::_defaultComponentHasParams() const
{
    // True from the first booked value on, not only for a complete set. Whether the set is
    // complete is judged by _waitingIndexTotal.
    return _factsByComponent.contains(_vehicle->defaultComponentId());
}

// ---------------------------------------------------------------------------
// Lookups

Fact* ParameterManager::getParameter(int componentId, const QString& paramName)
{
    QMutexLocker lock(&_paramMutex);
    componentId = _actualComponentId(componentId);
    const QString mappedName = _remapParamNameToVersion(paramName);
    auto comp = _factsByComponent.constFind(componentId);
    if (comp == _factsByComponent.constEnd() || !comp->contains(mappedName)) {
        // A missing parameter is reported and answered with the one placeholder that all missing
        // names share, so the caller gets a fact in either case. Code that must not act on the
        // placeholder asks parameterExists first.
        _vehicle->reportMissingParameter(componentId, mappedName);
        return &_placeholderFact;
    }
    return comp->value(mappedName);
}

bool ParameterManager::parameterExists(int componentId, const QString& paramName)
{
    QMutexLocker lock(&_paramMutex);
    componentId = _actualComponentId(componentId);
    auto comp = _factsByComponent.constFind(componentId);
    // Applies the same name mapping as getParameter, so both agree on whether a name with the r.
    // prefix exists.
    return comp != _factsByComponent.constEnd() && comp->contains(_remapParamNameToVersion(paramName));
}

QStringList ParameterManager::parameterNames(int componentId)
{
    QMutexLocker lock(&_paramMutex);
    const int id = _actualComponentId(componentId);
    auto comp = _factsByComponent.constFind(id);
    if (comp == _factsByComponent.constEnd()) {
        qCWarning(ParameterManagerLog) << _logVehiclePrefix(-1) << "parameterNames" << "component id does not exists in map " << id;
        return QStringList();
    }
    // The keys of a QMap are sorted, so the names come out in ascending order.
    return comp->keys();
}

QList<int> ParameterManager::componentIds()
{
    QMutexLocker lock(&_paramMutex);
    // Taken from the announced counts: a component is listed from its first booked value on, while
    // most of its facts may still be on their way.
    return _paramCountByComponent.keys();
}

bool ParameterManager::pendingWrites()
{
    // Queued values count as pending although nothing has been sent for them yet.
    return _waitingWriteTotal > 0 || !_queuedWrites.isEmpty();
}

int ParameterManager::getParameterCompType(uint8_t componentId)
{
    // The kind decides the treatment in _handleParamValue: default components drive the progress
    // bar, and an unasked change of theirs updates the cache. The apps component has a hash and a
    // ready signal of its own; other components have neither.
    if (componentId == 0 || componentId == 1) {
        return DefaultComponent;
    }
    if (componentId == appsCompId) {
        return AppsComponent;
    }
    return OtherComponent;
}

QString ParameterManager::_remapParamNameToVersion(const QString& paramName) const
{
    // Only names with the r. prefix take part in the mapping; any other name is used as given.
    if (!paramName.startsWith(QStringLiteral("r."))) {
        return paramName;
    }
    const int major = _vehicle->firmwareMajorVersion();
    const int minor = _vehicle->firmwareMinorVersion();
    qCDebug(ParameterManagerLog) << _logVehiclePrefix(-1) << "_remapParamNameToVersion" << paramName << major << minor;
    QString mappedName = paramName.right(paramName.length() - 2);
    // While the firmware version is unknown the name is used as if no mapping applied.
    if (major == -1) {
        return mappedName;
    }
    const auto& majorMap = _vehicle->paramNameRemapMajorVersionMap();
    if (!majorMap.contains(major)) {
        qCDebug(ParameterManagerLog) << "_remapParamNameToVersion: no major version mapping";
        return mappedName;
    }
    const auto& minorMap = majorMap[major];
    // Walks from the highest mapped minor version down to the one just above the firmware's, and
    // each step works on the result of the one before. If table 11 maps A to B and table 10 maps B
    // to C, r.A becomes C on minor version 9, B on version 10 and stays A on version 11. Walking
    // upwards would break such chains.
    for (int i = _vehicle->remapParamNameHigestMinorVersionNumber(major); i > minor; i--) {
        if (minorMap.contains(i)) {
            const auto& table = minorMap[i];
            if (table.contains(mappedName)) {
                const QString to = table[mappedName];
                qCDebug(ParameterManagerLog) << "_remapParamNameToVersion: remapped currentMinor:from:to" << i << mappedName << to;
                mappedName = to;
            }
        }
    }
    return mappedName;
}

// ---------------------------------------------------------------------------
// Value types and the parameter union

MAV_PARAM_TYPE ParameterManager::factTypeToMavType(FactMetaData::ValueType_t factType)
{
    switch (factType) {
    case FactMetaData::Uint8:   return MAV_PARAM_TYPE_UINT8;
    case FactMetaData::Int8:    return MAV_PARAM_TYPE_INT8;
    case FactMetaData::Uint16:  return MAV_PARAM_TYPE_UINT16;
    case FactMetaData::Int16:   return MAV_PARAM_TYPE_INT16;
    case FactMetaData::Uint32:  return MAV_PARAM_TYPE_UINT32;
    case FactMetaData::Int32:   return MAV_PARAM_TYPE_INT32;
    case FactMetaData::Uint64:  return MAV_PARAM_TYPE_UINT64;
    case FactMetaData::Int64:   return MAV_PARAM_TYPE_INT64;
    case FactMetaData::Float:   return MAV_PARAM_TYPE_REAL32;
    case FactMetaData::Double:  return MAV_PARAM_TYPE_REAL64;
    // A type without a counterpart is logged and declared as INT32, the same fallback that
    // mavTypeToFactType uses in the other direction.
    default:
        qCWarning(ParameterManagerLog) << "Unsupported fact type" << factType;
        return MAV_PARAM_TYPE_INT32;
    }
}

FactMetaData::ValueType_t ParameterManager::mavTypeToFactType(MAV_PARAM_TYPE mavType)
{
    switch (mavType) {
    case MAV_PARAM_TYPE_UINT8:  return FactMetaData::Uint8;
    case MAV_PARAM_TYPE_INT8:   return FactMetaData::Int8;
    case MAV_PARAM_TYPE_UINT16: return FactMetaData::Uint16;
    case MAV_PARAM_TYPE_INT16:  return FactMetaData::Int16;
    case MAV_PARAM_TYPE_UINT32: return FactMetaData::Uint32;
    case MAV_PARAM_TYPE_INT32:  return FactMetaData::Int32;
    case MAV_PARAM_TYPE_UINT64: return FactMetaData::Uint64;
    case MAV_PARAM_TYPE_INT64:  return FactMetaData::Int64;
    case MAV_PARAM_TYPE_REAL32: return FactMetaData::Float;
    case MAV_PARAM_TYPE_REAL64: return FactMetaData::Double;
    default:
        qCWarning(ParameterManagerLog) << "Unsupported mav param type" << mavType;
        return FactMetaData::Int32;
    }
}

bool ParameterManager::fitsParamUnion(FactMetaData::ValueType_t factType)
{
    // The value field of the protocol is 4 bytes wide, so the three 8-byte types cannot pass
    // through it. _factRawValueUpdateWorker asks this before it books or sends a write.
    return factType != FactMetaData::Uint64 && factType != FactMetaData::Int64 && factType != FactMetaData::Double;
}

void ParameterManager::encodeParamValue(FactMetaData::ValueType_t factType, const QVariant& rawValue, uint8_t bytes[4])
{
    // The value goes into the leading bytes, lowest byte first, and the rest stays zero: Uint16
    // 0x1234 gives 34 12 00 00, Int8 -2 gives fe 00 00 00. The shifts make this independent of the
    // byte order of the host.
    memset(bytes, 0, 4);
    switch (factType) {
    case FactMetaData::Uint8:
        bytes[0] = static_cast<uint8_t>(rawValue.toUInt());
        break;
    case FactMetaData::Int8:
        bytes[0] = static_cast<uint8_t>(static_cast<int8_t>(rawValue.toInt()));
        break;
    case FactMetaData::Uint16: {
        const uint16_t v = static_cast<uint16_t>(rawValue.toUInt());
        bytes[0] = v & 0xff;
        bytes[1] = (v >> 8) & 0xff;
        break;
    }
    case FactMetaData::Int16: {
        const uint16_t v = static_cast<uint16_t>(static_cast<int16_t>(rawValue.toInt()));
        bytes[0] = v & 0xff;
        bytes[1] = (v >> 8) & 0xff;
        break;
    }
    case FactMetaData::Uint32: {
        const uint32_t v = rawValue.toUInt();
        for (int i = 0; i < 4; i++) bytes[i] = (v >> (8 * i)) & 0xff;
        break;
    }
    case FactMetaData::Int32: {
        const uint32_t v = static_cast<uint32_t>(rawValue.toInt());
        for (int i = 0; i < 4; i++) bytes[i] = (v >> (8 * i)) & 0xff;
        break;
    }
    case FactMetaData::Float: {
        // The float keeps its bit pattern: 1.0f is 0x3f800000 and gives the bytes 00 00 80 3f.
        const uint32_t v = bitPattern<uint32_t>(rawValue.toFloat());
        for (int i = 0; i < 4; i++) bytes[i] = (v >> (8 * i)) & 0xff;
        break;
    }
    default: {
        qCCritical(ParameterManagerLog) << "Unsupported fact falue type" << factType;
        const uint32_t v = static_cast<uint32_t>(rawValue.toInt());
        for (int i = 0; i < 4; i++) bytes[i] = (v >> (8 * i)) & 0xff;
        break;
    }
    }
}

QVariant ParameterManager::decodeParamValue(MAV_PARAM_TYPE mavType, const uint8_t b[4])
{
    // The inverse of encodeParamValue. Signed types pass through a cast of their own width so that
    // the sign is extended: the bytes ff ff give -1 as INT16 and 65535 as UINT16.
    const uint32_t u32 = uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
    switch (mavType) {
    case MAV_PARAM_TYPE_UINT8:  return QVariant(int(b[0]));
    case MAV_PARAM_TYPE_INT8:   return QVariant(int(static_cast<int8_t>(b[0])));
    case MAV_PARAM_TYPE_UINT16: return QVariant(int(static_cast<uint16_t>(u32 & 0xffff)));
    case MAV_PARAM_TYPE_INT16:  return QVariant(int(static_cast<int16_t>(u32 & 0xffff)));
    // Kept as uint, because values above 2147483647 do not fit an int; the smaller unsigned types
    // do and are returned as int.
    case MAV_PARAM_TYPE_UINT32: return QVariant(uint(u32));
    case MAV_PARAM_TYPE_INT32:  return QVariant(int(static_cast<int32_t>(u32)));
    case MAV_PARAM_TYPE_REAL32: {
        float f;
        memcpy(&f, &u32, 4);
        return QVariant(f);
    }
    // The 64-bit types end here too, since four bytes cannot hold them. The result is an invalid
    // QVariant, not a zero.
    default:
        qCCritical(ParameterManagerLog) << "ParameterManager::_handleParamValue - unsupported MAV_PARAM_TYPE" << mavType;
        return QVariant();
    }
}

// ---------------------------------------------------------------------------
// Sending

void ParameterManager::_sendMessage(const mavlink_message_t& message)
{
    // Without a protocol object or a link the message is dropped silently; nothing is kept to be
    // sent later.
    LinkInterface* link = _vehicle->priorityLink();
    if (!_mavlink || !link) {
        return;
    }
    _mavlink->sendMessageOnLink(link, message);
}

void ParameterManager::_readParameterRaw(int componentId, const QString& paramName, int paramIndex)
{
    // Asks for one parameter, either by name with index -1 or by index with an empty name. A lost
    // request goes unnoticed here: the caller has to have the name or index in a waiting map if
    // the time-out is to repeat it.
    _noteComponentAsked(componentId);
    LinkInterface* link = _vehicle->priorityLink();
    if (!_mavlink || !link) {
        return;
    }
    char id[16];
    paramIdBytes(paramName, id);
    mavlink_message_t msg;
    mavlink_msg_param_request_read_pack_chan(static_cast<uint8_t>(_mavlink->getSystemId()), kGcsComponentId, link->mavlinkChannel(), &msg,
                                             static_cast<uint8_t>(_vehicleId), static_cast<uint8_t>(componentId), id,
                                             static_cast<int16_t>(paramIndex));
    _mavlink->sendMessageOnLink(link, msg);
}

void ParameterManager::_sendParamSetToVehicle(int componentId, const QString& paramName, FactMetaData::ValueType_t valueType, const QVariant& value)
{
    // Only sends. The bookkeeping for resends is done by _factRawValueUpdateWorker, so a direct
    // call, as for the hash, goes out once.
    _noteComponentAsked(componentId);
    LinkInterface* link = _vehicle->priorityLink();
    if (!_mavlink || !link) {
        return;
    }
    uint8_t bytes[4];
    encodeParamValue(valueType, value, bytes);
    // Just a carrier for the four bytes: an Int32 of 5 travels as the float whose bits are
    // 0x00000005, not as 5.0. No arithmetic may be done on it.
    float asFloat;
    memcpy(&asFloat, bytes, 4);     // the wire carries the bytes, not a converted float
    char id[16];
    paramIdBytes(paramName, id);
    mavlink_message_t msg;
    // The type goes along because the receiver cannot tell from four bytes how to read them.
    mavlink_msg_param_set_pack_chan(static_cast<uint8_t>(_mavlink->getSystemId()), kGcsComponentId, link->mavlinkChannel(), &msg,
                                    static_cast<uint8_t>(_vehicleId), static_cast<uint8_t>(componentId), id, asFloat,
                                    static_cast<uint8_t>(factTypeToMavType(valueType)));
    _mavlink->sendMessageOnLink(link, msg);
}

// ---------------------------------------------------------------------------
// Load protocol

void ParameterManager::refreshAllParameters(uint8_t componentId)
{
    // A replayed log cannot be asked for its parameters. The load is declared finished and
    // incomplete at once, and facts appear as recorded values come by.
    if (_logReplay) {
        _initialLoadComplete = true;
        _parametersReady = true;
        _missingParameters = true;
        _waitingForDefaultComponent = false;
        emit parametersReadyChanged(true);
        emit missingParametersChanged(true);
    }
    // Only the initial load is watched by this timer. For a later refresh the first value that
    // arrives starts _waitingParamTimeoutTimer, which then covers the rest.
    if (!_initialLoadComplete) {
        _initialRequestTimeoutTimer.start();
    }
    {
        QMutexLocker lock(&_paramMutex);
        for (auto it = _paramCountByComponent.constBegin(); it != _paramCountByComponent.constEnd(); ++it) {
            const int cid = it.key();
            if (componentId == 0 || componentId == cid) {
                ParameterIndexSet& awaited = _waitingReadParamIndexMap[cid];
                // Takes the old number off the total before the set is refilled and adds the new
                // one afterwards, so the total stays the sum over all sets. With 40 of 900 indices
                // still open it falls by 40 and rises by 900.
                _waitingIndexTotal -= awaited.count();
                awaited.awaitAll(it.value());
                _waitingIndexTotal += awaited.count();
            }
        }
    }

    _noteComponentAsked(componentId);
    LinkInterface* link = _vehicle->priorityLink();
    if (_mavlink && link) {
        mavlink_message_t msg;
        mavlink_msg_param_request_list_pack_chan(static_cast<uint8_t>(_mavlink->getSystemId()), kGcsComponentId, link->mavlinkChannel(), &msg,
                                                 static_cast<uint8_t>(_vehicleId), componentId);
        _mavlink->sendMessageOnLink(link, msg);
    }
    qCDebug(ParameterManagerLog) << _logVehiclePrefix(-1) << "Request to refresh all parameters for component ID:" << componentText(componentId);
    if (componentId == 0 || componentId == 1) {
        // Tells _handleHashCheck that the list is on its way, so that a hash arriving later does
        // not start a load from the cache in the middle of it.
        _fullListRequested = true;
    }
}

void ParameterManager::refreshParameter(int componentId, const QString& paramName)
{
    QMutexLocker lock(&_paramMutex);
    componentId = _actualComponentId(componentId);
    qCDebug(ParameterManagerLog) << _logVehiclePrefix(componentId) << "refreshParameter - name:" << paramName << ")";
    // A component gets its waiting maps with its first booked value. A refresh before that is
    // still sent below, but it is not booked and so not repeated.
    if (_waitingReadParamNameMap.contains(componentId)) {
        const QString mappedName = _remapParamNameToVersion(paramName);
        QMap<QString, int>& names = _waitingReadParamNameMap[componentId];
        // A name that is already awaited must not be counted twice; only its retry count starts
        // again at 0.
        if (names.contains(mappedName)) {
            names.remove(mappedName);
        } else {
            _readBatchCount++;
            _waitingNameTotal++;
        }
        names[mappedName] = 0;
        if (getParameterCompType(static_cast<uint8_t>(componentId)) == DefaultComponent) {
            _updateProgressBar();
        }
        qCDebug(ParameterManagerLog) << _logVehiclePrefix(componentId) << "restarting _waitingParamTimeout";
        _waitingParamTimeoutTimer.start();
    } else {
        qCWarning(ParameterManagerLog) << _logVehiclePrefix(componentId) << "Internal error";
    }
    _readParameterRaw(componentId, paramName, -1);
}

void ParameterManager::refreshParametersPrefix(int componentId, const QString& namePrefix)
{
    QMutexLocker lock(&_paramMutex);
    componentId = _actualComponentId(componentId);
    // The names are copied first, and an unknown component gives an empty list. Each match sends
    // its own read request at once, and refreshParameter locks the mutex a second time.
    const QStringList names = _factsByComponent.value(componentId).keys();
    for (const QString& name : names) {
        if (name.startsWith(namePrefix)) {
            refreshParameter(componentId, name);
        }
    }
}

void ParameterManager::resetAllParametersToDefaults()
{
    if (!_mavlink) {
        return;
    }
    MAVLinkProtocol::CommandPayload payload(_vehicleId, 0, _vehicle->priorityLink(), MAV_CMD_PREFLIGHT_STORAGE);
    payload.param1 = 2;
    payload.param2 = -1;
    payload.showError = true;
    // Only the command is sent. The facts keep their values until the vehicle reports new ones or
    // a refresh is requested.
    _mavlink->sendMavCommand(payload);
}

void ParameterManager::resetAllToVehicleConfiguration()
{
    // The shared placeholder is never written: a missing parameter is only reported.
    if (!parameterExists(-1, QStringLiteral("SYS_AUTOCONFIG"))) {
        _vehicle->reportMissingParameter(_actualComponentId(-1), QStringLiteral("SYS_AUTOCONFIG"));
        return;
    }
    // Setting the fact is what sends the write: its change signal leads to _factRawValueUpdated
    // and from there to a PARAM_SET with resends.
    getParameter(-1, QStringLiteral("SYS_AUTOCONFIG"))->setRawValue(1);
}

void ParameterManager::processParamValueMsg(const mavlink_message_t* message)
{
    if (message->msgid != MAVLINK_MSG_ID_PARAM_VALUE) {
        return;
    }
    // Only the vehicle's own components are booked: one it announced by a heartbeat,
    // its default one, or one the station asked. Anything else on the link could
    // otherwise make the station await any number of parameters of any component.
    if (!_acceptsComponent(message->compid)) {
        _logRefusedOnce(message->compid, QStringLiteral("the vehicle has not announced it and it was not asked"));
        return;
    }
    mavlink_param_value_t pv;
    mavlink_msg_param_value_decode(message, &pv);
    // A name of 16 bytes comes without a terminator, so the length is limited before the
    // conversion.
    const QString name = QString::fromUtf8(pv.param_id, static_cast<int>(strnlen(pv.param_id, 16)));
    uint8_t bytes[4];
    // The float field is read as raw bytes, and the type field of the message decides what they
    // mean; a numeric conversion would destroy integer values.
    memcpy(bytes, &pv.param_value, 4);
    const MAV_PARAM_TYPE type = static_cast<MAV_PARAM_TYPE>(pv.param_type);
    const QVariant value = decodeParamValue(type, bytes);
    qCDebug(ParameterManagerVerbose1Log) << _logVehiclePrefix(message->compid) << "PARAM_VALUE" << name << pv.param_index << pv.param_count << pv.param_type << value;
    _handleParamValue(message->compid, name, pv.param_count, pv.param_index, type, value);
}

void ParameterManager::_handleParamValue(int componentId, const QString& name, int parameterCount, int parameterIndex, MAV_PARAM_TYPE mavType, const QVariant& value)
{
    // Values from the link and from the cache both end here. The order matters: refuse, take out
    // the hash, book the component, note what was awaited, take it off the maps, restart the
    // timer, set the fact, save the cache and test for completion last. The signals go out with
    // the mutex held, so slots called directly on this thread lock it again.
    QMutexLocker lock(&_paramMutex);

    // 65535 is -1 in the 16-bit index field and marks a value sent outside a list. Taken before
    // the first list answer, it would stop the initial timer below, and a lost list request would
    // not be repeated by it. The hash is let through, as it is itself an answer to the first
    // request.
    if (parameterIndex == 65535 && name != QLatin1String(kHashCheckName) && _initialRequestTimeoutTimer.isActive()) {
        qCDebug(ParameterManagerVerbose1Log) << _logVehiclePrefix(componentId) << "Disregarding unrequested param prior to initial list response" << name;
        return;
    }
    // A count beyond what any component has is not believed: booking it would make the
    // station await (and keep asking for) that many parameters.
    if (!_paramCountByComponent.contains(componentId) && parameterCount > kMaxParameterCount) {
        _logRefusedOnce(componentId, QStringLiteral("it announces %1 parameters, more than %2").arg(parameterCount).arg(kMaxParameterCount));
        return;
    }

    // Any value that gets this far counts as a sign of life, so the list request is no longer
    // repeated; missing indices are then asked for one by one.
    _initialRequestTimeoutTimer.stop();
    const int kind = getParameterCompType(static_cast<uint8_t>(componentId));

    // Handled before any booking, so the hash does not become a fact and the count in its message
    // is not taken as the size of the component's set.
    if (_vehicle->firmwareType() == MAV_AUTOPILOT_PX4 && name == QLatin1String(kHashCheckName)) {
        _handleHashCheck(componentId, value);
        return;
    }

    if (!_initialLoadComplete && !_logReplay && _cacheFailureArmed.value(componentId)) {
        const CacheMapName2ParamTypeVal& cached = _cacheFailureMap[componentId];
        if (cached.contains(name)) {
            const auto entry = cached[name];
            const FactMetaData::ValueType_t t = static_cast<FactMetaData::ValueType_t>(entry.first);
            // Compared as bytes of the cached type, so an int 5 and a uint 5 are equal. This is
            // for the log only. The mark set below lets _completeInitialLoad list cached names
            // that did not come from the vehicle.
            if (_valueBytes(t, entry.second) != _valueBytes(t, value)) {
                qCDebug(ParameterManagerDebugCacheFailureLog) << "Cache/Vehicle values differ for name:cache:actual" << name << entry.second << value;
            }
            _cacheFailureSeen[componentId][name] = true;
        } else {
            qCDebug(ParameterManagerDebugCacheFailureLog) << "Parameter missing from cache" << name;
        }
    }

    _initialRequestTimeoutTimer.stop();
    // Stopped here and started again below if something is still open, so the timer measures the
    // silence since the last value.
    _waitingParamTimeoutTimer.stop();

    // The first announced count is kept. Later values that name another count change nothing,
    // which keeps the total and the index set in step.
    if (!_paramCountByComponent.contains(componentId)) {
        _paramCountByComponent[componentId] = parameterCount;
        _totalParamCount += parameterCount;
    }
    if (!_waitingReadParamIndexMap.contains(componentId)) {
        ParameterIndexSet& awaited = _waitingReadParamIndexMap[componentId];
        awaited.awaitAll(parameterCount);
        _waitingIndexTotal += awaited.count();
        // operator[] alone creates the empty entries. refreshParameter and
        // _factRawValueUpdateWorker look for them and treat a missing one as an internal error.
        _waitingReadParamNameMap[componentId];
        _waitingWriteParamNameMap[componentId];
        qCDebug(ParameterManagerLog) << _logVehiclePrefix(componentId) << "Seeing component for first time - paramcount:" << parameterCount;
    }

    bool writeCacheChanged = false;
    // All three are read before the removals below, after which they would be false for any value.
    const bool awaitedWrite = _waitingWriteParamNameMap[componentId].contains(name);
    const bool awaitedName = _waitingReadParamNameMap[componentId].contains(name);
    const bool awaitedIndex = _waitingReadParamIndexMap[componentId].contains(parameterIndex);
    if (kind == DefaultComponent) {
        // A change the station did not ask for, for example one made on the vehicle itself. It
        // alters the vehicle's set, so the stored copy has to follow. During the initial load this
        // is left out, because the complete set is written at its end.
        if (_initialLoadComplete && !awaitedWrite && !awaitedName && !awaitedIndex) {
            qCDebug(ParameterManagerVerbose1Log) << _logVehiclePrefix(componentId) << "Unrequested param update" << name;
            writeCacheChanged = true;
        }
    } else if (kind == AppsComponent) {
        // For the apps component the copy follows when one of the station's own writes is
        // confirmed.
        writeCacheChanged = awaitedWrite;
    }

    if (awaitedIndex) {
        _waitingReadParamIndexMap[componentId].remove(parameterIndex);
        _waitingIndexTotal--;
        _indexBatchQueue.removeOne(parameterIndex);
        // Asks for the next missing index in place of the one that arrived. This does nothing
        // until the first time-out has made the batch queue active; from then on the queue acts as
        // a moving window.
        _fillIndexBatchQueue(false);
    }
    // QMap::remove returns the number of entries removed, here 0 or 1, so the totals fall only if
    // the name was really awaited.
    _waitingNameTotal -= _waitingReadParamNameMap[componentId].remove(name);
    _waitingWriteTotal -= _waitingWriteParamNameMap[componentId].remove(name);
    if (awaitedWrite) {
        // The confirmation made room below the limit for awaited writes, so the next queued value
        // can go out.
        _sendQueuedWrites();
    }

    // Taken after the removals. The numbers of the previous value are kept in the _prev members,
    // which is how the end of reading is recognised below.
    const int waitingReadParamIndexCount = _waitingIndexTotal;
    const int waitingReadParamNameCount = _waitingNameTotal;
    const int waitingWriteParamNameCount = _waitingWriteTotal;
    if (waitingReadParamNameCount) {
        qCDebug(ParameterManagerVerbose1Log) << _logVehiclePrefix(componentId) << "waitingReadParamNameCount:" << waitingReadParamNameCount;
    }
    if (waitingWriteParamNameCount) {
        qCDebug(ParameterManagerVerbose1Log) << _logVehiclePrefix(componentId) << "waitingWriteParamNameCount:" << waitingWriteParamNameCount;
    }

    if (waitingReadParamIndexCount || waitingReadParamNameCount || waitingWriteParamNameCount) {
        _waitingParamTimeoutTimer.start();
    } else if (!_defaultComponentHasParams()) {
        // Nothing is open, but only other components have answered so far. Without the restart no
        // time-out would come to notice that the default component is silent.
        qCDebug(ParameterManagerLog) << _logVehiclePrefix(-1) << "Restarting _waitingParamTimeoutTimer (still waiting for default component params)";
        _waitingParamTimeoutTimer.start();
    } else {
        qCDebug(ParameterManagerVerbose1Log) << _logVehiclePrefix(-1) << "Not restarting _waitingParamTimeoutTimer (all requests satisfied)";
    }

    if (kind == DefaultComponent) {
        _updateProgressBar();
    }

    QMap<QString, Fact*>& componentFacts = _factsByComponent[componentId];
    Fact* fact = componentFacts.value(name, nullptr);
    // Only new names are refused at the limit; facts that exist still take their values. This
    // bounds the number of facts per component even if the names keep changing.
    if (!fact && componentFacts.count() >= kMaxParameterCount) {
        _logRefusedOnce(componentId, QStringLiteral("it sends more than %1 parameter names").arg(kMaxParameterCount));
    } else if (!fact) {
        // Without metadata from the vehicle the fact keeps the plain metadata of its type.
        fact = new Fact(componentId, name, mavTypeToFactType(mavType), this);
        if (FactMetaData* metaData = _vehicle->parameterMetaData(componentId, name, fact->type())) {
            fact->setMetaData(metaData, false);
        }
        // Stored before factAdded is emitted, so that a slot finds the fact in the map. The value
        // of the vehicle is set only further down, so such a slot does not see it yet.
        componentFacts[name] = fact;
        connect(fact, &Fact::_containerRawValueChanged, this, &ParameterManager::_factRawValueUpdated);
        emit factAdded(componentId, fact);
    }
    if (fact) {
        // Remembered apart from the fact as what the vehicle last reported; _restoreConfirmedValue
        // returns to it when a write is not confirmed.
        _confirmedValues[componentId][name] = value;
        fact->_containerSetRawValue(value);
    }

    if (_vehicle->firmwareType() == MAV_AUTOPILOT_PX4 && !_logReplay) {
        // Reads were open at the previous value and none are now, so this value completed the set:
        // with one index left, the sum goes from 1 to 0. The whole set is then stored at once
        // under the hash the vehicle reported.
        if ((_prevWaitingReadIndexCount + _prevWaitingReadNameCount) > 0 && waitingReadParamIndexCount == 0 && waitingReadParamNameCount == 0) {
            _writeLocalParamCache(componentId, true);
        } else if (writeCacheChanged) {
            // Rewriting the cache costs milliseconds of this thread; a vehicle that
            // sends a long run of changed values would otherwise stall the station.
            _pendingCacheWriteComponents.insert(componentId);
            // A running timer is left alone. Restarting it with each change would put off the
            // write for as long as changes keep coming; this way one is due about every second.
            if (!_cacheWriteTimer.isActive()) {
                _cacheWriteTimer.start();
            }
        }
    }

    _prevWaitingReadIndexCount = waitingReadParamIndexCount;
    _prevWaitingReadNameCount = waitingReadParamNameCount;
    _prevWaitingWriteNameCount = waitingWriteParamNameCount;

    // Done last, because completion emits signals whose slots may read the facts and totals
    // settled above.
    _checkInitialLoadComplete();
    _checkAppsLoadComplete();
}

bool ParameterManager::_fillIndexBatchQueue(bool waitingParamTimeout)
{
    // Inactive until the first time-out, since asking for single indices while the list is still
    // streaming in would only add traffic. The result says whether requests are open, and the
    // time-out handler then holds back writes and name reads.
    if (!_indexBatchQueueActive) {
        return false;
    }
    if (waitingParamTimeout) {
        qCDebug(ParameterManagerLog) << _logVehiclePrefix(-1) << "Refilling index based batch queue due to timeout";
        // After a time-out the requests in the queue count as lost. Clearing it lets the loop
        // below ask for the same indices again, each with a higher retry count.
        _indexBatchQueue.clear();
    } else {
        qCDebug(ParameterManagerVerbose1Log) << _logVehiclePrefix(-1) << "Refilling index based batch queue due to received parameter";
    }

    // Once the queue is full no later index is added, so a value that fills no place
    // in it (one that was not asked again) costs nothing here, whatever is awaited.
    for (auto comp = _waitingReadParamIndexMap.begin();
         comp != _waitingReadParamIndexMap.end() && _indexBatchQueue.count() <= kIndexBatchQueueMax; ++comp) {
        const int componentId = comp.key();
        if (comp->isEmpty()) {
            continue;
        }
        qCDebug(ParameterManagerLog) << _logVehiclePrefix(componentId) << "_waitingReadParamIndexMap count" << comp->count();
        qCDebug(ParameterManagerVerbose1Log) << _logVehiclePrefix(componentId) << "_waitingReadParamIndexMap" << comp->indices();
        // next() searches from a position in the set, so taking out the current index inside the
        // loop does not disturb the walk.
        for (int paramIndex = comp->next(0); paramIndex >= 0; paramIndex = comp->next(paramIndex + 1)) {
            // Still on its way: asking again would use up a retry without a time-out having
            // passed.
            if (_indexBatchQueue.contains(paramIndex)) {
                continue;
            }
            // Tested before an index is added, so the queue reaches 11 entries at most.
            if (_indexBatchQueue.count() > kIndexBatchQueueMax) {
                break;
            }
            const int retryCount = comp->addRetry(paramIndex);
            // With a limit of 5 an index is asked for five times, and the sixth round gives it up.
            // It leaves the awaited set and the total, or the load could not end, and is kept in
            // the failed list for the final message.
            if (retryCount > _maxIndexRetries) {
                _failedReadParamIndexMap[componentId].append(paramIndex);
                comp->remove(paramIndex);
                _waitingIndexTotal--;
                qCDebug(ParameterManagerLog) << _logVehiclePrefix(componentId) << "Giving up on (paramIndex:" << paramIndex << "retryCount:" << retryCount << ")";
            } else {
                _indexBatchQueue.append(paramIndex);
                _readParameterRaw(componentId, QString(), paramIndex);
                qCDebug(ParameterManagerLog) << _logVehiclePrefix(componentId) << "Read re-request for (paramIndex:" << paramIndex << "retryCount:" << retryCount << ")";
            }
        }
    }
    // Also false if the last indices were given up in this very call, so the caller goes on to the
    // completion check.
    return !_indexBatchQueue.isEmpty();
}

void ParameterManager::_waitingParamTimeout()
{
    if (_logReplay) {
        return;
    }
    QMutexLocker lock(&_paramMutex);
    // Nothing came for a whole period. Missing indices are asked for first, then unconfirmed
    // writes, then reads by name; a later kind is handled only in a round where the earlier ones
    // had nothing to do.
    qCDebug(ParameterManagerLog) << _logVehiclePrefix(-1) << "_waitingParamTimeout";

    // From now on missing indices are requested singly, and _handleParamValue refills the queue
    // with every awaited index that arrives.
    _indexBatchQueueActive = true;
    bool paramsRequested = _fillIndexBatchQueue(true);

    // No index is being asked for, yet the default component has sent nothing. It gets one more
    // period; the flag makes the next time-out pass this point instead of waiting for ever.
    if (!paramsRequested && !_waitingForDefaultComponent && !_defaultComponentHasParams()) {
        qCDebug(ParameterManagerLog) << _logVehiclePrefix(-1) << "Restarting _waitingParamTimeoutTimer - still don't have default component params" << _vehicle->defaultComponentId();
        _waitingParamTimeoutTimer.start();
        _waitingForDefaultComponent = true;
        return;
    }
    // Read before the flag is cleared, as the test below has to know that the extra period is
    // over.
    const bool extraPeriodUsed = _waitingForDefaultComponent;
    _waitingForDefaultComponent = false;

    // The default component stayed silent through its extra period while others answered:
    // end the load with a message rather than leave it open without one.
    if (!paramsRequested && extraPeriodUsed && !_initialLoadComplete && !_defaultComponentHasParams()) {
        if (_waitingIndexTotal == 0) {
            const QString text = tr("Vehicle %1 did not send the parameters of its component %2. %3 will be unable to display its full user interface.")
                                     .arg(_vehicleId).arg(_vehicle->defaultComponentId()).arg(_vehicle->applicationName());
            qCWarning(ParameterManagerLog) << _logVehiclePrefix(-1) << text;
            _vehicle->showAppMessage(text);
            _completeInitialLoad(true);
        }
    }

    // Needed here as well as after a value: when the last open indices were just given up, no
    // further value may come to end the load.
    _checkInitialLoadComplete();

    if (!paramsRequested) {
        int resends = 0;
        bool dropped = false;
        QList<QPair<int, QString>> failedWrites;
        for (auto comp = _waitingWriteParamNameMap.begin(); comp != _waitingWriteParamNameMap.end() && resends < kMaxBatchResends; ++comp) {
            const int componentId = comp.key();
            // A copy of the keys, since names are removed from the map inside the loop.
            const QStringList names = comp->keys();
            for (const QString& name : names) {
                if (resends >= kMaxBatchResends) {
                    break;
                }
                paramsRequested = true;
                // Raised before it is compared: with a limit of 5 the first send is followed by
                // five resends, and the sixth time-out drops the write.
                const int retryCount = ++(*comp)[name];
                if (retryCount <= _maxReadWriteRetries) {
                    Fact* fact = getParameter(componentId, name);
                    // Sends the value the fact holds now, which is the latest edit and not
                    // necessarily the one that was sent first.
                    _sendParamSetToVehicle(componentId, name, fact->type(), fact->rawValue());
                    qCDebug(ParameterManagerLog) << _logVehiclePrefix(componentId) << "Write resend for (paramName:" << name << "retryCount:" << retryCount << ")";
                    resends++;
                } else {
                    comp->remove(name);
                    _waitingWriteTotal--;
                    dropped = true;
                    failedWrites.append(qMakePair(componentId, name));
                }
            }
        }
        if (!failedWrites.isEmpty()) {
            _reportWriteFailures(failedWrites, QString());
            // Done after the loop, because it can add to the map the loop walks over. The dropped
            // writes have made room for queued ones.
            _sendQueuedWrites();
        }
        // Name reads wait while there are writes to handle, so a read does not bring back the old
        // value of a parameter whose write is still being repeated.
        if (!paramsRequested) {
            for (auto comp = _waitingReadParamNameMap.begin(); comp != _waitingReadParamNameMap.end() && resends < kMaxBatchResends; ++comp) {
                const int componentId = comp.key();
                const QStringList names = comp->keys();
                for (const QString& name : names) {
                    if (resends >= kMaxBatchResends) {
                        break;
                    }
                    paramsRequested = true;
                    const int retryCount = ++(*comp)[name];
                    // Same limit as for writes. A failed read leaves the fact as it was, so there
                    // is a message but nothing to restore.
                    if (retryCount <= _maxReadWriteRetries) {
                        _readParameterRaw(componentId, name, -1);
                        qCDebug(ParameterManagerLog) << _logVehiclePrefix(componentId) << "Read re-request for (paramName:" << name << "retryCount:" << retryCount << ")";
                        resends++;
                    } else {
                        comp->remove(name);
                        _waitingNameTotal--;
                        dropped = true;
                        const QString text = tr("Parameter read failed: veh:%1 comp:%2 param:%3").arg(_vehicleId).arg(componentId).arg(name);
                        qCDebug(ParameterManagerLog) << _logVehiclePrefix(componentId) << text;
                        _vehicle->showAppMessage(text);
                    }
                }
            }
        }
        // A batch whose last name was dropped ends now, not with some later value.
        if (dropped) {
            _updateProgressBar();
        }
    }

    // Also true if this round only dropped names. One more quiet period then passes, finds nothing
    // left to do and lets the timer rest.
    if (paramsRequested) {
        qCDebug(ParameterManagerLog) << _logVehiclePrefix(-1) << "Restarting _waitingParamTimeoutTimer - re-request";
        _waitingParamTimeoutTimer.start();
    }
}

void ParameterManager::_initialRequestTimeout()
{
    _requestListRetryCount++;
    if (_requestListRetryCount <= _maxRequestListRetries) {
        qCDebug(ParameterManagerLog) << _logVehiclePrefix(-1) << "Retrying initial parameter request list";
        // Component 0 addresses all components, whichever one the first request was meant for.
        refreshAllParameters(0);
        _initialRequestTimeoutTimer.start();
        return;
    }
    // The retries are used up and the timer is not started again, so the initial load stays open
    // until some value arrives after all. Only the two named firmware types get a message about
    // it.
    const MAV_AUTOPILOT fw = _vehicle->firmwareType();
    if (fw == MAV_AUTOPILOT_PX4 || fw == MAV_AUTOPILOT_ARDUPILOTMEGA) {
        const QString text = tr("Vehicle %1 did not respond to request for parameters. This will cause %2 to be unable to display its full user interface.")
                                 .arg(_vehicleId).arg(_vehicle->applicationName());
        qCDebug(ParameterManagerLog) << _logVehiclePrefix(-1) << text;
        _vehicle->showAppMessage(text);
    }
}

void ParameterManager::_checkInitialLoadComplete()
{
    // Callers may hold the mutex already, _handleParamValue among them.
    QMutexLocker lock(&_paramMutex);
    if (_initialLoadComplete) {
        return;
    }
    // The load ends when no index of any component is awaited and the default component has been
    // booked. Indices that were given up have left the total and no longer hold it up.
    if (_waitingIndexTotal > 0 || !_defaultComponentHasParams()) {
        return;
    }
    _completeInitialLoad(false);
}

void ParameterManager::_completeInitialLoad(bool defaultComponentMissing)
{
    // Set first, so that a slot or vehicle call made from here and leading back to
    // _checkInitialLoadComplete does not complete the load a second time.
    _initialLoadComplete = true;

    for (auto it = _cacheFailureArmed.constBegin(); it != _cacheFailureArmed.constEnd(); ++it) {
        if (!it.value()) {
            continue;
        }
        const int componentId = it.key();
        const QStringList names = _cacheFailureMap.value(componentId).keys();
        for (const QString& name : names) {
            // The other half of the comparison in _handleParamValue: names the rejected cache set
            // holds but no value arrived for.
            if (!_cacheFailureSeen.value(componentId).value(name)) {
                qCDebug(ParameterManagerDebugCacheFailureLog) << "Parameter in cache but not on vehicle componentId:Name" << componentId << name;
            }
        }
    }
    _cacheFailureArmed.clear();
    qCDebug(ParameterManagerLog) << _logVehiclePrefix(-1) << "Initial load complete";

    QStringList indexList;
    bool initialLoadFailures = false;
    for (auto it = _failedReadParamIndexMap.constBegin(); it != _failedReadParamIndexMap.constEnd(); ++it) {
        for (int paramIndex : it.value()) {
            indexList << QStringLiteral("%1:%2").arg(it.key()).arg(paramIndex);
            initialLoadFailures = true;
            qCDebug(ParameterManagerLog) << _logVehiclePrefix(it.key()) << "Gave up on initial load after max retries (paramIndex:" << paramIndex << ")";
        }
    }

    // Both kinds of gap set the flag, but the message below is for indices that were given up. The
    // caller has already reported a default component that stayed silent.
    _missingParameters = initialLoadFailures || defaultComponentMissing;
    if (initialLoadFailures) {
        const QString appName = _vehicle->applicationName();
        const QString text = tr("%1 was unable to retrieve the full set of parameters from vehicle %2. "
                                "This will cause %1 to be unable to display its full user interface. "
                                "If you are using modified firmware, you may need to resolve any vehicle startup errors to resolve the issue. "
                                "If you are using standard firmware, you may need to upgrade to a newer version to resolve the issue.")
                                 .arg(appName).arg(_vehicleId);
        qCDebug(ParameterManagerLog) << _logVehiclePrefix(-1) << text;
        _vehicle->showAppMessage(text);
        qCWarning(ParameterManagerLog) << _logVehiclePrefix(-1) << "The following parameter indices could not be loaded after the maximum number of retries: "
                                       << indexList.join(QStringLiteral(", "));
    }

    // Ready does not mean complete: the flag is set with gaps too, and listeners learn of them
    // from missingParametersChanged. The vehicle's own checks run before the signals, so slots
    // find their result in place.
    _parametersReady = true;
    _vehicle->parametersReadyPreChecks();
    emit parametersReadyChanged(true);
    emit missingParametersChanged(_missingParameters);
}

void ParameterManager::_checkAppsLoadComplete()
{
    // The flag makes this a one-time signal; a later refresh of the apps component does not
    // announce it again.
    if (_appsParametersReady || !_factsByComponent.contains(appsCompId)) {
        return;
    }
    const auto awaited = _waitingReadParamIndexMap.constFind(appsCompId);
    // constFind does not create an entry. A set without awaited indices, including one whose last
    // ones were given up, counts as loaded.
    if (awaited != _waitingReadParamIndexMap.constEnd() && !awaited->isEmpty()) {
        return;
    }
    _appsParametersReady = true;
    emit appsParametersReadyChanged();
}

void ParameterManager::_updateProgressBar()
{
    // One bar serves three kinds of work in a fixed order: the list, writes, reads by name. When a
    // kind has finished, its branch resets the bar to 0 and ends the call, so the next kind shows
    // from the following call on.
    const int waitingReadParamIndexCount = _waitingIndexTotal;
    const int waitingReadParamNameCount = _waitingNameTotal;
    const int waitingWriteParamNameCount = _waitingWriteTotal + _queuedWrites.count();

    if (waitingReadParamIndexCount > 0) {
        _indexReadProgressActive = true;
        // With 900 parameters and 225 still awaited this is 675 / 900 = 0.75. An awaited index
        // implies a total above 0, so the division is defined.
        _setLoadProgress(static_cast<float>(_totalParamCount - waitingReadParamIndexCount) / static_cast<float>(_totalParamCount));
    } else if (_indexReadProgressActive) {
        _indexReadProgressActive = false;
        _setLoadProgress(0.0f);
    } else if (waitingWriteParamNameCount > 0) {
        _writeBatchActive = true;
        // A batch of 10 writes with 4 open shows 6 / 11, about 0.55. The lower bound of 1 makes
        // the bar visible from the start, and the + 1 keeps it short of full.
        _setLoadProgress(static_cast<float>(qMax(_writeBatchCount - waitingWriteParamNameCount, 1)) / static_cast<float>(_writeBatchCount + 1));
        emit pendingWritesChanged(true);
    } else if (_writeBatchActive) {
        _writeBatchActive = false;
        // Reset only when nothing is awaited or queued, so writes made in the meantime extend the
        // running batch.
        _writeBatchCount = 0;
        _setLoadProgress(0.0f);
        emit pendingWritesChanged(false);
    } else if (waitingReadParamNameCount > 0) {
        _nameReadBatchActive = true;
        _setLoadProgress(static_cast<float>(qMax(_readBatchCount - waitingReadParamNameCount, 1)) / static_cast<float>(_readBatchCount + 1));
    } else if (_nameReadBatchActive) {
        _nameReadBatchActive = false;
        _readBatchCount = 0;
        _setLoadProgress(0.0f);
    }
}

void ParameterManager::_setLoadProgress(float progress)
{
    // Only suppresses the signal for an unchanged value, such as 0 set twice, so an exact
    // comparison is enough.
    if (_loadProgress != progress) {
        _loadProgress = progress;
        emit loadProgressChanged(progress);
    }
}

// ---------------------------------------------------------------------------
// Writes

void ParameterManager::_factRawValueUpdated(const QVariant& rawValue)
{
    // The fact is known only through sender(), which is null when the method is called directly
    // instead of by a signal.
    Fact* fact = qobject_cast<Fact*>(sender());
    if (!fact) {
        qCWarning(ParameterManagerLog) << "Internal error";
        return;
    }
    // While _sendQueuedWrites is at work the change comes from the queue itself, which has already
    // taken out its entry.
    if (!_sendingQueuedWrite && !_queuedWrites.isEmpty()) {
        // The operator's value wins over a queued one.
        _dropQueuedWrite(fact->componentId(), fact->name());
    }
    _factRawValueUpdateWorker(fact->componentId(), fact->name(), fact->type(), rawValue);
}

void ParameterManager::_restoreConfirmedValue(int componentId, const QString& name)
{
    Fact* fact = _factsByComponent.value(componentId).value(name, nullptr);
    if (!fact) {
        return;
    }
    // A parameter without a reported value keeps what it has, as there is nothing to go back to.
    const auto comp = _confirmedValues.constFind(componentId);
    if (comp == _confirmedValues.constEnd() || !comp->contains(name)) {
        return;
    }
    // This is the setter that _handleParamValue uses for values from the vehicle; setRawValue is
    // the one by which a value is sent out.
    fact->_containerSetRawValue(comp->value(name));
}

void ParameterManager::_reportWriteFailed(int componentId, const QString& name, const QString& reason)
{
    QString text = tr("Parameter write failed: veh:%1 comp:%2 param:%3").arg(_vehicleId).arg(componentId).arg(name);
    if (!reason.isEmpty()) {
        text += QStringLiteral(" (%1)").arg(reason);
    }
    qCDebug(ParameterManagerLog) << _logVehiclePrefix(componentId) << text;
    _vehicle->showAppMessage(text);
    // The vehicle never confirmed: show what it last reported, not the unconfirmed value.
    _restoreConfirmedValue(componentId, name);
}

void ParameterManager::_reportWriteFailures(const QList<QPair<int, QString>>& failed, const QString& reason)
{
    if (failed.isEmpty()) {
        return;
    }
    // A single failure gets its own text. Several are told in one message that names the first
    // five: eight failures end with "and 3 more".
    if (failed.count() == 1) {
        _reportWriteFailed(failed.first().first, failed.first().second, reason);
        return;
    }
    constexpr int kNamesTold = 5;
    QStringList names;
    for (const auto& write : failed) {
        if (names.count() < kNamesTold) {
            names.append(QStringLiteral("comp:%1 param:%2").arg(write.first).arg(write.second));
        }
        // Every fact goes back to its confirmed value, including those the message does not name.
        _restoreConfirmedValue(write.first, write.second);
    }
    QString text = tr("Parameter write failed for %1 parameters: veh:%2 %3").arg(failed.count()).arg(_vehicleId).arg(names.join(QStringLiteral(", ")));
    if (failed.count() > kNamesTold) {
        text += tr(" and %1 more").arg(failed.count() - kNamesTold);
    }
    if (!reason.isEmpty()) {
        text += QStringLiteral(" (%1)").arg(reason);
    }
    qCDebug(ParameterManagerLog) << _logVehiclePrefix(-1) << text;
    _vehicle->showAppMessage(text);
}

void ParameterManager::queueWrites(const QList<QueuedWrite>& writes)
{
    QMutexLocker lock(&_paramMutex);
    for (const QueuedWrite& write : writes) {
        // Names the vehicle does not have are passed over without a message; value() keeps the
        // lookup from adding a component.
        if (!_factsByComponent.value(write.componentId).contains(write.name)) {
            continue;
        }
        // A newer value replaces the queued one and moves to the end of the queue. The drop lowers
        // the batch count by one and the append raises it again, so each name counts once.
        _dropQueuedWrite(write.componentId, write.name);
        _queuedWrites.append(write);
        _writeBatchCount++;
    }
    _sendQueuedWrites();
}

void ParameterManager::_dropQueuedWrite(int componentId, const QString& name)
{
    for (int i = 0; i < _queuedWrites.count(); i++) {
        if (_queuedWrites[i].componentId == componentId && _queuedWrites[i].name == name) {
            _queuedWrites.removeAt(i);
            _writeBatchCount--;
            // One entry per name is the most there can be, because queueWrites removes the old one
            // before it appends.
            return;
        }
    }
}

void ParameterManager::_sendQueuedWrites()
{
    // Setting a fact below runs its change signal, which may lead back here. The flag stops that,
    // keeps _factRawValueUpdateWorker from counting the write again and keeps _factRawValueUpdated
    // from touching the queue.
    if (_sendingQueuedWrite) {
        return;
    }
    _sendingQueuedWrite = true;
    // Sends only as long as fewer than the permitted number of writes are unconfirmed. The rest
    // follow when a confirmation or a given-up write makes room.
    while (!_queuedWrites.isEmpty() && _waitingWriteTotal < kMaxAwaitedQueuedWrites) {
        const QueuedWrite write = _queuedWrites.takeFirst();
        Fact* fact = _factsByComponent.value(write.componentId).value(write.name, nullptr);
        // Has to be read before the fact is set, which would enter the name itself.
        const bool wasAwaited = _waitingWriteParamNameMap.value(write.componentId).contains(write.name);
        if (fact) {
            // The caller tells of needed reboots once for all its values.
            fact->_setIgnoreVehicleRebootRequired(true);
            // Takes the same way as an edit by the operator. The signal has run
            // _factRawValueUpdateWorker by the time this returns, so the test below can see
            // whether a write was booked.
            fact->setRawValue(write.rawValue);
            fact->_setIgnoreVehicleRebootRequired(false);
        }
        // Counted in the batch when queued: a value that sent nothing new is not.
        if (wasAwaited || !_waitingWriteParamNameMap.value(write.componentId).contains(write.name)) {
            // Already awaited before: the earlier send is counted, and this one only replaces it.
            // Not awaited afterwards: the fact raised no change or the write was refused. Either
            // way the place counted at queueing is given back.
            _writeBatchCount--;
        }
    }
    _sendingQueuedWrite = false;
    _updateProgressBar();
}

void ParameterManager::vehicleRemoved()
{
    QMutexLocker lock(&_paramMutex);
    // No more requests or retries for a vehicle that is gone. The cache write timer keeps running,
    // so a change already noted can still reach the disk.
    _waitingParamTimeoutTimer.stop();
    _initialRequestTimeoutTimer.stop();
    _appsHashCheckTimer.stop();
    _hashCheckRetryTimer.stop();
    if (_waitingWriteTotal == 0 && _queuedWrites.isEmpty()) {
        return;
    }
    // The station drops a vehicle it has not heard for a while; a value it was still
    // resending may never have arrived, and the vehicle comes back with its old one.
    // Queued values were never sent.
    const QString reason = tr("the vehicle was lost before it confirmed the value");
    QList<QPair<int, QString>> failed;
    for (auto comp = _waitingWriteParamNameMap.begin(); comp != _waitingWriteParamNameMap.end(); ++comp) {
        const QStringList names = comp->keys();
        // Emptied before anything is reported, so that nothing counts as awaited while the facts
        // are restored and the message is shown. The names were copied out above.
        comp->clear();
        for (const QString& name : names) {
            _waitingWriteTotal--;
            failed.append(qMakePair(comp.key(), name));
        }
    }
    for (const QueuedWrite& write : qAsConst(_queuedWrites)) {
        failed.append(qMakePair(write.componentId, write.name));
    }
    // Cleared before the report as well; otherwise a call to _sendQueuedWrites could still take
    // values from it.
    _queuedWrites.clear();
    _reportWriteFailures(failed, reason);
    _updateProgressBar();
}

void ParameterManager::_factRawValueUpdateWorker(int componentId, const QString& name, FactMetaData::ValueType_t valueType, const QVariant& rawValue)
{
    if (!fitsParamUnion(valueType)) {
        // PARAM_SET carries 4 bytes: a 64-bit or double value would reach the vehicle as a
        // truncated integer. Refuse it and leave the fact at the vehicle's value.
        const QString text = tr("Parameter write refused: veh:%1 comp:%2 param:%3: a %4 value does not fit the 4-byte parameter value")
                                 .arg(_vehicleId).arg(componentId).arg(name).arg(FactMetaData::typeToString(valueType));
        qCWarning(ParameterManagerLog) << _logVehiclePrefix(componentId) << text;
        _vehicle->showAppMessage(text);
        // The fact already holds the refused value, so it is set back to the reported one.
        _restoreConfirmedValue(componentId, name);
        return;
    }

    if (_waitingWriteParamNameMap.contains(componentId)) {
        QMap<QString, int>& names = _waitingWriteParamNameMap[componentId];
        // A second edit before the confirmation replaces the first: the write stays counted once
        // and its retries start again at 0.
        if (names.contains(name)) {
            names.remove(name);
        } else {
            // Values from the queue were counted when they were queued.
            if (!_sendingQueuedWrite) {
                _writeBatchCount++;
            }
            _waitingWriteTotal++;
        }
        names[name] = 0;
        if (getParameterCompType(static_cast<uint8_t>(componentId)) == DefaultComponent) {
            _updateProgressBar();
        }
        // Started for any component, while the progress bar above follows the default one only.
        // Each new write starts the period anew.
        _waitingParamTimeoutTimer.start();
    } else {
        qCWarning(ParameterManagerLog) << "Internal error ParameterManager::_factValueUpdateWorker: component id not found" << componentId;
    }
    // Sent even when the component has no waiting map, but then without resends.
    _sendParamSetToVehicle(componentId, name, valueType, rawValue);
    qCDebug(ParameterManagerLog) << _logVehiclePrefix(componentId) << "Update parameter (_waitingParamTimeoutTimer started) - compId:name:rawValue"
                                 << componentId << name << rawValue;
}

// ---------------------------------------------------------------------------
// Cache

void ParameterManager::checkParamCache(uint8_t componentId)
{
    // Asks for the hash instead of the whole list. The answer comes as a PARAM_VALUE and reaches
    // _handleHashCheck, which loads a stored set or requests the list.
    _readParameterRaw(componentId, QLatin1String(kHashCheckName), -1);
    qCDebug(ParameterManagerLog) << _logVehiclePrefix(-1) << "Sending _HASH_CHECK request to component ID:" << componentText(componentId);
    if (!_initialLoadComplete) {
        // If no answer comes, this time-out falls back to requesting the full list.
        _initialRequestTimeoutTimer.start();
    }
    if (!_hashCheckHandled) {
        _hashCheckRetryTimer.start();
    }
}

void ParameterManager::_hashCheckRetry()
{
    // Only a slow link gets a second request. The flag is set before the call so that
    // checkParamCache does not start this timer again, which limits the repeats to one.
    if (!_hashCheckHandled && _isLowBandwidthLink) {
        qCDebug(ParameterManagerLog) << _logVehiclePrefix(-1) << "Retry _HASH_CHECK";
        _hashCheckHandled = true;
        checkParamCache(0);
    }
}

void ParameterManager::_handleHashCheck(int componentId, const QVariant& value)
{
    const int kind = getParameterCompType(static_cast<uint8_t>(componentId));
    const uint32_t hash = value.toUInt();
    // The hash is kept even if it leads to no load now: _writeLocalParamCache files the downloaded
    // set under it.
    if (kind == DefaultComponent) {
        _vehicleHash = hash;
        _vehicleHashReceived = true;
    } else if (kind == AppsComponent) {
        _appsHash = hash;
        _appsHashReceived = true;
    }

    if (!_initialLoadComplete && !_logReplay) {
        // The full list was requested already and is left to finish; taking the set from the cache
        // now would book the same indices twice.
        if (kind == DefaultComponent && _fullListRequested) {
            return;
        }
        if (_vehicleHashReceived) {
            if (!_tryExtendedCacheHashLoad(_vehicleHash, componentId)) {
                refreshAllParameters(static_cast<uint8_t>(componentId));
            }
        }
    } else if (kind == AppsComponent) {
        // Once the initial load is over, only the hash of the apps component can start a load, and
        // only while its timer runs. A late or repeated hash is stored but reloads nothing.
        if (_appsHashCheckTimer.isActive()) {
            // Otherwise the timer would request the full list although the hash has been answered.
            _appsHashCheckTimer.stop();
            if (_appsHashReceived && !_tryExtendedCacheHashLoad(_appsHash, componentId)) {
                refreshAllParameters(static_cast<uint8_t>(componentId));
            }
        }
    }
}

void ParameterManager::_checkAppsParamCache()
{
    if (_mavlink && _mavlink->appsComponentSeen()) {
        // Started before the request: if no hash comes back, its time-out asks the apps component
        // for the whole list.
        _appsHashCheckTimer.start();
        checkParamCache(appsCompId);
    }
}

QString ParameterManager::_getFileCacheTag(unsigned long hash, int componentId)
{
    // Eight hex digits of the hash and at least two digits for the component: 0x1a2b for component
    // 1 gives 00001a2b_01. unsigned long has 64 bits on some platforms, and the mask keeps the tag
    // at eight digits there.
    return QString::asprintf("%08lx_%02i", hash & 0xffffffffUL, componentId);
}

QByteArray ParameterManager::_valueBytes(FactMetaData::ValueType_t type, const QVariant& value)
{
    QByteArray bytes;
    // Appends the low bytes first, in the width of the type and independent of the host: Int16 -2
    // gives fe ff. The hash is computed over these bytes, so the width and order must not change.
    auto put = [&bytes](quint64 v, int size) {
        for (int i = 0; i < size; i++) {
            bytes.append(static_cast<char>((v >> (8 * i)) & 0xff));
        }
    };
    switch (type) {
    case FactMetaData::Uint8:
    case FactMetaData::Int8:
        put(static_cast<quint64>(value.toLongLong()), 1);
        break;
    case FactMetaData::Uint16:
    case FactMetaData::Int16:
        put(static_cast<quint64>(value.toLongLong()), 2);
        break;
    case FactMetaData::Uint32:
        put(value.toUInt(), 4);
        break;
    case FactMetaData::Int32:
        put(static_cast<quint32>(value.toInt()), 4);
        break;
    case FactMetaData::Float:
        put(bitPattern<quint32>(value.toFloat()), 4);
        break;
    case FactMetaData::Uint64:
        put(value.toULongLong(), 8);
        break;
    case FactMetaData::Int64:
        put(static_cast<quint64>(value.toLongLong()), 8);
        break;
    case FactMetaData::Double:
        put(bitPattern<quint64>(value.toDouble()), 8);
        break;
    // Other types give no bytes, so only the name of such a parameter would enter the hash.
    default:
        break;
    }
    return bytes;
}

uint32_t ParameterManager::_processParamCache(const CacheMapName2ParamTypeVal& cacheMap)
{
    // One checksum is carried on through all names and values. The sorted order of the map is part
    // of the result, which has to equal the hash the vehicle reports. An empty map gives 0.
    uint32_t crc = 0;
    for (auto it = cacheMap.constBegin(); it != cacheMap.constEnd(); ++it) {
        const QString& name = it.key();
        const FactMetaData::ValueType_t type = static_cast<FactMetaData::ValueType_t>(it.value().first);
        FactMetaData* metaData = _vehicle->parameterMetaData(1, name, type);
        // Volatile values change without anyone setting them and would give a different hash each
        // time. A parameter without metadata is counted.
        if (metaData && metaData->volatileValue()) {
            continue;
        }
        QByteArray nameBytes = name.toLocal8Bit();
        nameBytes.resize(name.length());
        // The name goes in without a terminating zero, followed by the bytes of its value.
        crc = Orv::crc32(reinterpret_cast<const unsigned char*>(nameBytes.constData()), static_cast<unsigned>(nameBytes.size()), crc);
        const QByteArray valueBytes = _valueBytes(type, it.value().second);
        crc = Orv::crc32(reinterpret_cast<const unsigned char*>(valueBytes.constData()), static_cast<unsigned>(valueBytes.size()), crc);
    }
    return crc;
}

bool ParameterManager::writeCacheFile(const QString& fileName, const CacheMapName2ParamTypeVal& cacheMap)
{
    // Every parameter of the vehicle: readable by the user alone.
    QFile file(fileName);
    if (!FileUtils::openPrivate(file, QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    // Values in the forms the reader accepts.
    CacheMapName2ParamTypeVal normalised;
    for (auto it = cacheMap.constBegin(); it != cacheMap.constEnd(); ++it) {
        const int type = it.value().first;
        const QVariant& v = it.value().second;
        // Left out of the file: one such entry would make readCacheFile refuse the whole set.
        if (!v.isValid()) {
            continue;
        }
        QVariant stored;
        switch (type) {
        case FactMetaData::Uint8: case FactMetaData::Uint16: case FactMetaData::Uint32:
            stored = QVariant(v.toUInt());
            break;
        case FactMetaData::Int8: case FactMetaData::Int16: case FactMetaData::Int32:
            stored = QVariant(v.toInt());
            break;
        case FactMetaData::Float:
            stored = QVariant(v.toFloat());
            break;
        case FactMetaData::Uint64:
            stored = QVariant(v.toULongLong());
            break;
        case FactMetaData::Int64:
            stored = QVariant(v.toLongLong());
            break;
        case FactMetaData::Double:
            stored = QVariant(v.toDouble());
            break;
        default:
            continue;
        }
        normalised.insert(it.key(), qMakePair(type, stored));
    }
    QDataStream ds(&file);
    // The fixed version keeps files readable across Qt releases. The stream writes the number of
    // entries and then each key and value, the layout that readCacheFile takes apart field by
    // field.
    ds.setVersion(QDataStream::Qt_5_15);
    ds << normalised;
    return ds.status() == QDataStream::Ok;
}

bool ParameterManager::readCacheFile(const QString& fileName, CacheMapName2ParamTypeVal& cacheMap)
{
    // Reads the stored map by hand instead of with operator>>, so that each length and type is
    // checked before it is used. Whatever goes wrong, the caller gets false and an empty map, not
    // part of a set.
    cacheMap.clear();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    QDataStream ds(&file);
    ds.setVersion(QDataStream::Qt_5_15);
    qint32 count = 0;
    ds >> count;
    // The count comes from the file and is bounded before the loop relies on it.
    if (ds.status() != QDataStream::Ok || count < 0 || count > kMaxCacheEntries) {
        return false;
    }
    for (qint32 i = 0; i < count; i++) {
        quint32 byteLength = 0;
        ds >> byteLength;
        // A string is stored as its length in bytes followed by UTF-16 units, so an odd length
        // cannot be right; 0xffffffff marks a null string. The upper bound is tested before memory
        // is reserved for the name.
        if (ds.status() != QDataStream::Ok || byteLength == 0 || byteLength == 0xffffffffu || (byteLength % 2) != 0
            || byteLength > static_cast<quint32>(2 * kMaxCacheNameLength)) {
            cacheMap.clear();
            return false;
        }
        QByteArray raw(static_cast<int>(byteLength), Qt::Uninitialized);
        if (ds.readRawData(raw.data(), raw.size()) != raw.size()) {
            cacheMap.clear();
            return false;
        }
        QString name(static_cast<int>(byteLength / 2), Qt::Uninitialized);
        for (int c = 0; c < name.size(); c++) {
            // Each unit is stored high byte first: 00 41 gives U+0041, the letter A.
            name[c] = QChar(static_cast<ushort>((static_cast<uchar>(raw[2 * c]) << 8) | static_cast<uchar>(raw[2 * c + 1])));
        }
        qint32 type = 0;
        quint32 variantType = 0;
        quint8 isNull = 1;
        // The fact type from the pair, then the head of the QVariant: its type id and a null flag.
        // A null value is refused, as writeCacheFile does not store one.
        ds >> type >> variantType >> isNull;
        if (ds.status() != QDataStream::Ok || type < FactMetaData::Uint8 || type > FactMetaData::Double || isNull != 0) {
            cacheMap.clear();
            return false;
        }
        QVariant value;
        // Accepts the six types that writeCacheFile produces. With any other id the length of the
        // data is unknown, so reading cannot go on.
        switch (variantType) {
        case QMetaType::Int: { qint32 v; ds >> v; value = QVariant(int(v)); break; }
        case QMetaType::UInt: { quint32 v; ds >> v; value = QVariant(uint(v)); break; }
        case QMetaType::LongLong: { qint64 v; ds >> v; value = QVariant(qlonglong(v)); break; }
        case QMetaType::ULongLong: { quint64 v; ds >> v; value = QVariant(qulonglong(v)); break; }
        case QMetaType::Double: { double v; ds >> v; value = QVariant(v); break; }
        case QMetaType::Float: { float v; ds >> v; value = QVariant(v); break; }
        default:
            cacheMap.clear();
            return false;
        }
        if (ds.status() != QDataStream::Ok) {
            cacheMap.clear();
            return false;
        }
        cacheMap.insert(name, qMakePair(int(type), value));
    }
    return true;
}

uint32_t ParameterManager::_processParamCache(const QString& fileName, CacheMapName2ParamTypeVal& cacheMap)
{
    // 0 is returned for a file that is missing, cannot be opened or is refused. Callers therefore
    // need a second test before they take a hash of 0 as a match.
    if (!QFileInfo::exists(fileName)) {
        qCWarning(ParameterManagerLog) << _logVehiclePrefix(-1) << "File doesn't exist" << fileName;
        return 0;
    }
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(ParameterManagerLog) << _logVehiclePrefix(-1) << "Could not open file:" << fileName;
        return 0;
    }
    file.close();
    if (!readCacheFile(fileName, cacheMap)) {
        qCWarning(ParameterManagerLog) << _logVehiclePrefix(-1) << "Refusing unreadable parameter cache file" << fileName;
        cacheMap.clear();
        return 0;
    }
    return _processParamCache(cacheMap);
}

void ParameterManager::_armCacheFailure(int componentId, const CacheMapName2ParamTypeVal& cacheMap)
{
    // The comparison only produces log lines, so the set is not kept unless that log category is
    // on.
    if (!ParameterManagerDebugCacheFailureLog().isDebugEnabled()) {
        return;
    }
    _cacheFailureArmed[componentId] = true;
    _cacheFailureMap[componentId] = cacheMap;
    QMap<QString, bool>& seen = _cacheFailureSeen[componentId];
    seen.clear();
    for (auto it = cacheMap.constBegin(); it != cacheMap.constEnd(); ++it) {
        // Every cached name starts as not seen; _handleParamValue marks those that arrive.
        seen[it.key()] = false;
    }
}

bool ParameterManager::_tryExtendedCacheHashLoad(unsigned int vehicleHash, int componentId)
{
    // Set whatever the search finds, because the hash has been answered and _hashCheckRetry need
    // not ask again.
    _hashCheckHandled = true;

    auto searchFolder = [&](const QString& folder, const char* what, const char* hitText, CacheMapName2ParamTypeVal& found, QString& foundPath) {
        if (folder.isEmpty()) {
            return false;
        }
        const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files);
        // The file names say nothing about the contents here, so each file is read and hashed
        // until one matches.
        for (const QFileInfo& info : files) {
            CacheMapName2ParamTypeVal map;
            const uint32_t fileHash = _processParamCache(info.absoluteFilePath(), map);
            qCDebug(ParameterManagerLog) << _logVehiclePrefix(componentId) << what << vehicleHash << "stored:" << fileHash << "file:" << info.fileName();
            // An unreadable file gives hash 0 with an empty map, so the second test keeps it from
            // matching a vehicle hash of 0.
            if (fileHash == vehicleHash && !map.isEmpty()) {
                qCDebug(ParameterManagerLog) << _logVehiclePrefix(componentId) << hitText << info.absoluteFilePath();
                found = map;
                foundPath = info.absoluteFilePath();
                return true;
            }
        }
        return false;
    };

    CacheMapName2ParamTypeVal cacheMap;
    QString path;
    qCDebug(ParameterManagerLog) << _logVehiclePrefix(componentId) << "Attempting load from user-provided cache";
    // The user's own files come first, then the sets built into the program's resources, then the
    // regular cache. The first match ends the search.
    if (searchFolder(_vehicle->userParamCachePath(), "User cache hash comparison - vehicle:", "Hit cached parameters from user cache", cacheMap, path)) {
        _loadParametersFromDisk(cacheMap, vehicleHash, componentId);
        return true;
    }
    qCDebug(ParameterManagerLog) << _logVehiclePrefix(componentId) << "Attempting load from baked cache";
    if (searchFolder(QStringLiteral(":/paramsBaked"), "Baked cache hash comparison - vehicle:", "Hit cached parameters from baked cache", cacheMap, path)) {
        _loadParametersFromDisk(cacheMap, vehicleHash, componentId);
        return true;
    }

    qCDebug(ParameterManagerLog) << _logVehiclePrefix(componentId) << "Attempting load from regular cache, vehicleHash" << vehicleHash;
    // The regular cache is not searched: the tag made from hash and component leads straight to
    // the file.
    const QString tag = _getFileCacheTag(vehicleHash, componentId);
    const QString cacheFile = _paramCache ? _paramCache->access(tag) : QString();
    if (cacheFile.isEmpty()) {
        qCDebug(ParameterManagerLog) << _logVehiclePrefix(componentId) << "Parameters cache CRC mismatch, could not find a file with the appropriate tag:" << tag;
        return false;
    }
    const uint32_t storedHash = _processParamCache(cacheFile, cacheMap);
    if (storedHash != vehicleHash) {
        // A stored set whose own hash differs is not the vehicle's set, whatever its tag
        // says: it is not used and the parameters are downloaded.
        qCWarning(ParameterManagerLog) << _logVehiclePrefix(componentId) << "Parameters cache CRC match failed vehicleHash:storedHash" << vehicleHash << storedHash;
        _armCacheFailure(componentId, cacheMap);
        return false;
    }
    // A hash of 0 also stands for an unreadable file, so it is not taken as a hit even if the
    // vehicle reports 0.
    if (storedHash == 0) {
        return false;
    }
    qCDebug(ParameterManagerLog) << _logVehiclePrefix(componentId) << "Hit cached parameters from regular cache" << cacheFile;
    _loadParametersFromDisk(cacheMap, vehicleHash, componentId);
    return true;
}

void ParameterManager::_loadParametersFromDisk(const CacheMapName2ParamTypeVal& cacheMap, unsigned int hash, int componentId)
{
    {
        QMutexLocker lock(&_paramMutex);
        const int count = cacheMap.count();
        int index = 0;
        for (auto it = cacheMap.constBegin(); it != cacheMap.constEnd(); ++it) {
            const FactMetaData::ValueType_t type = static_cast<FactMetaData::ValueType_t>(it.value().first);
            // Each stored value is handled as if the vehicle had sent it, with indices 0 to count
            // - 1 given out in map order. The first one books the component and the last one
            // empties its awaited set, which can end the load. The mutex stays locked throughout,
            // so no other thread gets a value in between.
            _handleParamValue(componentId, it.key(), count, index++, factTypeToMavType(type), it.value().second);
        }
    }

    // Returns the hash to the vehicle as a PARAM_SET. It is sent directly and not booked, so it is
    // not repeated and does not count as a pending write.
    _sendParamSetToVehicle(componentId, QLatin1String(kHashCheckName), FactMetaData::Uint32, QVariant(uint(hash)));

    if (getParameterCompType(static_cast<uint8_t>(componentId)) == DefaultComponent) {
        // Only for the eye: the values are all there, but the bar still runs up to 1 in 750 ms,
        // stays for 500 ms and goes back to 0. The manager is parent and context, so nothing of
        // this outlives it.
        auto* animation = new QVariantAnimation(this);
        animation->setStartValue(0.0);
        animation->setEndValue(1.0);
        animation->setDuration(750 / qMax(1, _timeDivisor));
        animation->setEasingCurve(QEasingCurve::OutCubic);
        connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) { _setLoadProgress(value.toFloat()); });
        connect(animation, &QVariantAnimation::finished, this, [this]() {
            QTimer::singleShot(500 / qMax(1, _timeDivisor), this, [this]() { _setLoadProgress(0.0f); });
        });
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

void ParameterManager::_writePendingParamCaches()
{
    // The set is emptied before the files are written, so a component noted during the writing
    // starts a new round instead of being lost.
    const QSet<int> components = std::exchange(_pendingCacheWriteComponents, QSet<int>());
    for (int componentId : components) {
        _writeLocalParamCache(componentId, false);
    }
}

void ParameterManager::_writeLocalParamCache(int componentId, bool newVehicle)
{
    // Writes the facts to a temporary file and hands that to the cache under a tag made from a
    // hash. For a freshly read set this is the hash the vehicle reported; after a single change it
    // is computed from the facts.
    QMutexLocker lock(&_paramMutex);
    CacheMapName2ParamTypeVal cacheMap;
    const QMap<QString, Fact*> facts = _factsByComponent.value(componentId);
    for (auto it = facts.constBegin(); it != facts.constEnd(); ++it) {
        cacheMap[it.key()] = qMakePair(static_cast<int>(it.value()->type()), it.value()->rawValue());
    }

    const QString tempFile = QDir(ParameterCache::parameterCacheDir()).absoluteFilePath(QStringLiteral("temp_%1.v2").arg(componentId));
    QDir().mkpath(ParameterCache::parameterCacheDir());
    // A file that was only partly written must not reach the cache, so it is removed and the set
    // stays unsaved.
    if (!writeCacheFile(tempFile, cacheMap)) {
        qCWarning(ParameterManagerLog) << _logVehiclePrefix(componentId) << "Unable to write parameter cache file" << tempFile;
        QFile::remove(tempFile);
        return;
    }
    const int kind = getParameterCompType(static_cast<uint8_t>(componentId));

    if (newVehicle) {
        bool haveHash = false;
        uint32_t hash = 0;
        if (kind == DefaultComponent && _vehicleHashReceived) {
            haveHash = true;
            hash = _vehicleHash;
        } else if (kind == AppsComponent && _appsHashReceived) {
            haveHash = true;
            hash = _appsHash;
        }
        // A later load looks for the set by the vehicle's hash, so without one the file could not
        // be found again.
        if (!haveHash || !_paramCache) {
            QFile::remove(tempFile);
            return;
        }
        const QString tag = _getFileCacheTag(hash, componentId);
        qCDebug(ParameterManagerLog) << _logVehiclePrefix(componentId) << "Insert cache file for new vehicle with tag" << tag;
        _paramCache->insert(tag, tempFile);
        return;
    }

    const uint32_t hash = _processParamCache(cacheMap);
    // The facts still give the hash that is on record, for instance because only a volatile value
    // changed. The set is then stored already or needs no new file.
    if ((kind == DefaultComponent && _vehicleHashReceived && hash == _vehicleHash) || (kind == AppsComponent && _appsHashReceived && hash == _appsHash)) {
        QFile::remove(tempFile);
        return;
    }
    if (!_paramCache) {
        QFile::remove(tempFile);
        return;
    }
    const QString tag = _getFileCacheTag(hash, componentId);
    qCDebug(ParameterManagerLog) << _logVehiclePrefix(componentId) << "Insert cache file from manual param change" << tag;
    // An empty result is taken as a failure, and the old hash then stays. After a success the new
    // hash is the one that later changes are compared with.
    if (!_paramCache->insert(tag, tempFile).isEmpty()) {
        if (kind == AppsComponent) {
            _appsHash = hash;
            _appsHashReceived = true;
        } else {
            _vehicleHash = hash;
            _vehicleHashReceived = true;
        }
    }
}

// ---------------------------------------------------------------------------
// Parameter text files

void ParameterManager::writeParametersToStream(QTextStream& stream)
{
    QMutexLocker lock(&_paramMutex);
    stream << "# Onboard parameters for Vehicle " << _vehicleId << "\n";
    stream << "#\n";
    stream << "# Stack: " << _vehicle->firmwareTypeString() << "\n";
    stream << "# Vehicle: " << _vehicle->vehicleTypeString() << "\n";
    stream << "# Version: " << _vehicle->firmwareMajorVersion() << "." << _vehicle->firmwareMinorVersion() << "."
           << _vehicle->firmwarePatchVersion() << " " << _vehicle->firmwareVersionTypeString() << "\n";
    stream << "# Git Revision: " << _vehicle->gitHash() << "\n";
    stream << "#\n";
    // Five fields separated by tabs; checkParametersFromStream skips lines with another number and
    // those that begin with #.
    stream << "# Vehicle-Id Component-Id Name Value Type\n";

    for (auto comp = _factsByComponent.constBegin(); comp != _factsByComponent.constEnd(); ++comp) {
        for (auto it = comp->constBegin(); it != comp->constEnd(); ++it) {
            const Fact* fact = it.value();
            if (!fact) {
                qCWarning(ParameterManagerLog) << "Internal error: missing fact";
                continue;
            }
            // Written with full precision, so that a file read back is not seen as a set of
            // changed values.
            stream << _vehicleId << "\t" << comp.key() << "\t" << it.key() << "\t" << fact->rawValueStringFullPrecision() << "\t"
                   << static_cast<int>(factTypeToMavType(fact->type())) << "\n";
        }
    }
    // The stream buffers its output; without the flush the caller's device might lack the last
    // lines.
    stream.flush();
}

ParameterManager::FileCheck ParameterManager::checkParametersFromStream(QTextStream& stream)
{
    // Sorts the lines into accepted values and lists of reasons, and changes no fact.
    // readParametersFromStream uses the result to set the values.
    FileCheck check;
    while (!stream.atEnd()) {
        const QString line = stream.readLine();
        if (line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        const QStringList fields = line.split(QLatin1Char('\t'));
        // Lines that are empty or have another number of fields are passed over without a report.
        if (fields.count() != 5) {
            continue;
        }
        const int fileVehicleId = fields.at(0).toInt();
        if (fileVehicleId != _vehicleId) {
            // A single line from another vehicle refuses the whole file. What was accepted so far
            // is dropped, so a mixed file is not applied in part.
            check.accepted.clear();
            check.systemIdError = QStringLiteral("The parameters in the stream have been saved from System Id %1, but the current vehicle has the System Id %2.")
                                      .arg(fileVehicleId).arg(_vehicleId);
            return check;
        }
        FileParameter p;
        p.componentId = fields.at(1).toInt();
        p.name = fields.at(2);
        p.valueText = fields.at(3);
        const uint mavType = fields.at(4).toUInt();
        const QString entry = QStringLiteral("%1:%2 ").arg(p.componentId).arg(p.name);

        // Has to come before getParameter, which would otherwise answer with the shared
        // placeholder and let the line set that.
        if (!parameterExists(p.componentId, p.name)) {
            check.missing += entry;
            qCDebug(ParameterManagerLog) << _logVehiclePrefix(p.componentId) << QStringLiteral("Skipped due to missing: %1").arg(entry);
            continue;
        }
        Fact* fact = getParameter(p.componentId, p.name);
        // The type in the file must be the one the vehicle uses now. A parameter that changed from
        // integer to float between firmware versions is listed, not converted.
        if (fact->type() != mavTypeToFactType(static_cast<MAV_PARAM_TYPE>(mavType))) {
            check.typeMismatch += entry;
            qCDebug(ParameterManagerLog) << _logVehiclePrefix(p.componentId) << QStringLiteral("Skipped due to type mismatch: %1").arg(entry);
            continue;
        }
        if (p.valueText == QLatin1String("--.--") && (fact->type() == FactMetaData::Float || fact->type() == FactMetaData::Double)) {
            // A NaN as the file writes it: there is no value to set.
            continue;
        }
        QString errorString;
        if (!fact->metaData() || !fact->metaData()->convertAndValidateRaw(p.valueText, false /* convertOnly */, p.typedValue, errorString)) {
            check.invalidValue += QStringLiteral("%1:%2 (%3) ").arg(p.componentId).arg(p.name).arg(errorString);
            continue;
        }
        p.fact = fact;
        // Tells a caller which lines would change something. Accepted lines are kept either way,
        // and readParametersFromStream sets them all.
        p.changes = p.typedValue != fact->rawValue();
        check.accepted.append(p);
    }
    return check;
}

QString ParameterManager::readParametersFromStream(QTextStream& stream)
{
    const FileCheck check = checkParametersFromStream(stream);
    if (!check.systemIdError.isEmpty()) {
        return check.systemIdError;
    }
    // The whole stream has been checked by now, so a foreign system id on the last line still
    // prevents every write. Each changed fact then sends its own PARAM_SET.
    for (const FileParameter& p : check.accepted) {
        qCDebug(ParameterManagerLog) << _logVehiclePrefix(p.componentId) << "Updating parameter" << p.name << p.valueText;
        p.fact->setRawValue(p.typedValue);
    }
    QString errors;
    if (!check.missing.isEmpty()) {
        errors = tr("Parameters not loaded since they are not currently on the vehicle: %1\n").arg(check.missing);
    }
    if (!check.typeMismatch.isEmpty()) {
        errors += tr("Parameters not loaded due to type mismatch: %1").arg(check.typeMismatch);
    }
    if (!check.invalidValue.isEmpty()) {
        // The text for missing names ends with a line break and the one for type mismatches does
        // not, so a break is added only where it is needed.
        if (!errors.isEmpty() && !errors.endsWith(QLatin1Char('\n'))) {
            errors += QLatin1Char('\n');
        }
        errors += tr("Parameters not loaded due to invalid values: %1").arg(check.invalidValue);
    }
    return errors;
}

// ---------------------------------------------------------------------------
// Offline editing

void ParameterManager::_loadOfflineEditingParams()
{
    QMutexLocker lock(&_paramMutex);
    const QString fileName = _vehicle->offlineEditingParamFile();
    // Without a file there is nothing to edit, and the vehicle does not become ready.
    if (fileName.isEmpty()) {
        return;
    }
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(ParameterManagerLog) << _logVehiclePrefix(-1) << "Unable to open offline editing params file" << fileName;
    } else {
        QTextStream stream(&file);
        while (!stream.atEnd()) {
            const QString line = stream.readLine();
            if (line.startsWith(QLatin1Char('#'))) {
                continue;
            }
            const QStringList fields = line.split(QLatin1Char('\t'));
            // At least five fields here, so lines with additional columns are read as well.
            if (fields.count() < 5) {
                continue;
            }
            const int componentId = fields.at(1).toInt();
            // Set again for each line, so the component named last in the file ends up as the
            // default one.
            _vehicle->setOfflineEditingDefaultComponentId(componentId);
            const QString name = fields.at(2);
            const QString valueText = fields.at(3);
            const uint mavType = fields.at(4).toUInt();
            QVariant value;
            switch (mavType) {
            case MAV_PARAM_TYPE_UINT8:  value = QVariant(uint(static_cast<uint8_t>(valueText.toUInt()))); break;
            case MAV_PARAM_TYPE_INT8:   value = QVariant(int(static_cast<int8_t>(static_cast<uint8_t>(valueText.toUInt())))); break;
            case MAV_PARAM_TYPE_UINT16: value = QVariant(uint(static_cast<uint16_t>(valueText.toUInt()))); break;
            case MAV_PARAM_TYPE_INT16:  value = QVariant(int(static_cast<int16_t>(valueText.toInt()))); break;
            case MAV_PARAM_TYPE_UINT32: value = QVariant(valueText.toUInt()); break;
            case MAV_PARAM_TYPE_INT32:  value = QVariant(valueText.toInt()); break;
            case MAV_PARAM_TYPE_REAL32: value = QVariant(valueText.toFloat()); break;
            default:
                qCCritical(ParameterManagerLog) << _logVehiclePrefix(-1) << "Unknown type" << mavType;
                value = QVariant(valueText.toInt());
                break;
            }
            Fact* fact = new Fact(componentId, name, mavTypeToFactType(static_cast<MAV_PARAM_TYPE>(mavType)), this);
            if (FactMetaData* metaData = _vehicle->parameterMetaData(componentId, name, fact->type())) {
                fact->setMetaData(metaData, false);
            }
            fact->setRawValue(value);
            // No vehicle will report a value, so the one from the file serves as the confirmed
            // one. The fact is not connected to _factRawValueUpdated, so editing it books no
            // write.
            _confirmedValues[componentId][name] = fact->rawValue();
            // A name that occurs twice keeps its last line; the earlier fact is deleted once
            // control returns to the event loop.
            if (Fact* old = _factsByComponent[componentId].value(name, nullptr)) {
                old->deleteLater();
            }
            _factsByComponent[componentId][name] = fact;
        }
    }
    // The flags are set without signals, as this runs inside the constructor, before anyone can
    // have connected. They are also set when the file could not be opened, and then there are no
    // facts.
    _parametersReady = true;
    _missingParameters = false;
    _initialLoadComplete = true;
}
