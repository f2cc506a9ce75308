/*
 * Fetches the vehicle's flight modes over MAVLink and answers lookups by custom mode or by name. A
 * fetch starts with index 0 and then asks for the missing indices one at a time. Each request
 * brings two events, a mode message for processAvailableModesMsg() and a result for gotMessage(),
 * and while indices are missing the later of the two sends the next request. Modes gather in
 * _nextModes and replace _modes only when the fetch succeeds, so lookups keep using the previous
 * list meanwhile.
 */
#include "StandardModes.h"

#include <cstring>

#include "Vehicle.h"

ORV_LOGGING_CATEGORY(StandardModesLog, "StandardModesLog")

StandardModes::StandardModes(QObject* parent, Vehicle* vehicle)
    : QObject(parent)
    , _vehicle(vehicle)
    , _vehicleId(vehicle ? vehicle->id() : 0)
{
    _requestResultTimeout.setInterval(kRequestResultTimeoutMsecs);
    // A request without a result is fed into gotMessage() as a failure, so silence and refusal
    // share one retry path. The zeroed message is only there to fill the parameter, which
    // gotMessage() does not read.
    connect(&_requestResultTimeout, &SteadyTimer::timeout, this, [this]() {
        qCDebug(StandardModesLog) << _logPrefix() << "No result for the flight mode request";
        mavlink_message_t empty;
        memset(&empty, 0, sizeof(empty));
        gotMessage(MAVLinkProtocol::RequestMessageCommandNotAcked, empty);
    });
}

StandardModes::~StandardModes() = default;

QString StandardModes::_logPrefix() const
{
    return QStringLiteral("V:%1").arg(_vehicleId);
}

bool StandardModes::_customVersionBelow33() const
{
    const int major = _vehicle ? _vehicle->firmwareCustomMajorVersion() : -1;
    const int minor = _vehicle ? _vehicle->firmwareCustomMinorVersion() : -1;
    // True for 2.9 and 3.2, false for 3.3. Without a vehicle both numbers are -1, which counts as
    // below.
    return major < 3 || (major == 3 && minor <= 2);
}

void StandardModes::request()
{
    qCDebug(StandardModesLog) << _logPrefix() << "Requesting all available flight modes";
    _awaitingFirstReply = true;
    _nextModes.clear();
    _missingIndices.clear();
    _requestMode(0);
}

void StandardModes::_requestMode(uint8_t index)
{
    // Reset and armed before the request goes out, so that an answer handled during the call would
    // not be wiped afterwards.
    _resultSinceRequest = false;
    _messageSinceRequest = false;
    _requestResultTimeout.start();

    MAVLinkProtocol* protocol = _vehicle ? _vehicle->mavlinkProtocol() : nullptr;
    if (!protocol) {
        // Nothing can be asked: the watchdog above ends the attempt.
        return;
    }
    auto* request = new MAVLinkProtocol::MessageRequest(_vehicle, MAVLINK_MSG_ID_AVAILABLE_MODES);
    request->compId = MAV_COMP_ID_AUTOPILOT1;
    request->param2 = index;
    protocol->requestMavlinkMessage(request, 1);
}

void StandardModes::_requestMissingMode()
{
    if (_missingIndices.isEmpty()) {
        return;
    }
    // Whichever index the container yields first will do: modes are stored by custom mode, so the
    // order of arrival does not matter.
    const uint8_t index = *_missingIndices.constBegin();
    qCDebug(StandardModesLog) << _logPrefix() << "Requesting missing flight mode index" << index;
    _requestMode(index);
}

void StandardModes::processAvailableModesMsg(const mavlink_message_t& message)
{
    _receivedModeMessage = true;
    _messageSinceRequest = true;

    mavlink_available_modes_t modes;
    mavlink_msg_available_modes_decode(&message, &modes);

    uint8_t standardMode = modes.standard_mode;
    // For these versions the numbers from 6 up are shifted down by one before the names are
    // chosen: 7 becomes 6 and is named "Mission", 6 becomes 5 and is named "Return".
    if (_customVersionBelow33() && standardMode >= 6) {
        standardMode--;
    }

    if (_missingIndices.isEmpty()) {
        // With nothing missing and no first reply expected, the message belongs to no running
        // fetch and is ignored.
        if (!_awaitingFirstReply) {
            return;
        }
        // Indices run from 1 to number_modes. The counter is an int because a uint8_t could never
        // exceed a number_modes of 255, and the loop would not end.
        for (int i = 1; i <= modes.number_modes; i++) {
            _missingIndices.insert(static_cast<uint8_t>(i));
        }
    }

    QString name;
    switch (standardMode) {
    case 1: name = QStringLiteral("Position"); break;
    case 2: name = QStringLiteral("Orbit"); break;
    case 3: name = QStringLiteral("Cruise"); break;
    case 4: name = QStringLiteral("Altitude"); break;
    case 5: name = QStringLiteral("Return"); break;
    case 6: name = QStringLiteral("Mission"); break;
    case 7: name = QStringLiteral("Land"); break;
    case 8: name = QStringLiteral("Takeoff"); break;
    default:
        // strnlen() bounds the read, since a name that fills the whole field has no terminating
        // zero.
        name = QString::fromUtf8(modes.mode_name, static_cast<int>(strnlen(modes.mode_name, sizeof(modes.mode_name))));
        break;
    }

    bool advanced = (modes.properties & MAV_MODE_PROPERTY_ADVANCED) != 0;
    bool cannotBeSet = (modes.properties & MAV_MODE_PROPERTY_NOT_USER_SELECTABLE) != 0;

    // The vehicle class can override the properties the firmware reported. These tests compare the
    // final name, so they must follow the switch above.
    if (_vehicle && _vehicle->boat()) {
        if (name == QLatin1String("Acro") || name == QLatin1String("Manual") || name == QLatin1String("Position")
            || name == QLatin1String("Position Slow")) {
            advanced = false;
            cannotBeSet = false;
        }
        if (name == QLatin1String("Altitude")) {
            cannotBeSet = true;
        }
    } else if (_vehicle && _vehicle->radovaFixedWing()) {
        if (name == QLatin1String("Stabilized") || name == QLatin1String("Hold") || name == QLatin1String("Mission")) {
            advanced = false;
        }
    }
    // Comes last and applies to every vehicle class, so it overrides whatever was decided before.
    if (name == QLatin1String("Takeoff") || name == QLatin1String("VTOL Takeoff") || name == QLatin1String("Orbit")
        || name == QLatin1String("Land") || name == QLatin1String("Return")) {
        cannotBeSet = true;
    }

    // Removed before the check at the end, which would otherwise ask again for the mode that has
    // just arrived.
    _missingIndices.remove(modes.mode_index);
    qCDebug(StandardModesLog) << _logPrefix() << "Got flight mode" << name << "custom mode" << modes.custom_mode
                              << "index" << modes.mode_index << "of" << modes.number_modes;

    // Keyed by custom mode, so a mode received twice overwrites its entry instead of appearing
    // twice.
    Mode& mode = _nextModes[modes.custom_mode];
    mode.name = name;
    mode.standardMode = standardMode;
    mode.advanced = advanced;
    mode.cannotBeSet = cannotBeSet;

    // Goes on only once the current request has its result. During the first reply the vehicle may
    // still be sending further modes, so asking is left to gotMessage().
    if (!_awaitingFirstReply && !_missingIndices.isEmpty() && _resultSinceRequest) {
        qCDebug(StandardModesLog) << _logPrefix() << "Request missing flight mode from reply.";
        _requestMissingMode();
    }
}

void StandardModes::gotMessage(MAVLinkProtocol::RequestMessageResultHandlerFailureCode_t failureCode, const mavlink_message_t&)
{
    _requestResultTimeout.stop();
    _awaitingFirstReply = false;
    _resultSinceRequest = true;

    if (!_missingIndices.isEmpty()) {
        if (failureCode == MAVLinkProtocol::RequestMessageSucceeded) {
            // If the result came first, nothing is sent here; the mode message that follows finds
            // _resultSinceRequest set and sends the next request.
            if (_messageSinceRequest) {
                qCDebug(StandardModesLog) << _logPrefix() << "Request missing flight mode from ack";
                _requestMissingMode();
            }
        } else {
            _failure();
        }
        return;
    }

    // A success without a single collected mode counts as a failure too, so an empty list never
    // replaces the current one.
    if (failureCode != MAVLinkProtocol::RequestMessageSucceeded || _nextModes.isEmpty()) {
        _failure();
        return;
    }
    if (!_receivedModeMessage) {
        return;
    }

    qCDebug(StandardModesLog) << _logPrefix() << "Completed, successfully fetched" << _nextModes.count() << "flight modes";
    _modes = _nextModes;
    _nextModes.clear();
    // The names must be made unique before the signals, as listeners may read them at once.
    _ensureUniqueModeNames();
    _retryCount = 0;
    _failuresWithoutModes = 0;
    _hasModes = true;
    _receivedModeMessage = false;
    emit modesUpdated();
    emit requestCompleted();
}

void StandardModes::_failure()
{
    qCDebug(StandardModesLog) << _logPrefix() << "Ack failed or timed out, retry:" << _retryCount;

    // A vehicle that has not sent one mode message in this fetch most likely has none.
    const bool giveUpEarly = !_receivedModeMessage && ++_failuresWithoutModes >= kMaxFailuresWithoutModes;

    // The count is compared before it is raised: with a kMaxRetries of 3, failures at counts 0, 1
    // and 2 try again and the one at 3 gives up. The count covers the whole fetch, not each index.
    if (_retryCount++ <= kMaxRetries - 1 && !giveUpEarly) {
        // Modes already collected are kept when some indices are known to be missing; otherwise
        // the fetch starts over.
        if (!_missingIndices.isEmpty()) {
            _requestMissingMode();
        } else {
            request();
        }
        return;
    }

    if (giveUpEarly) {
        qCDebug(StandardModesLog) << _logPrefix() << "No available modes from the vehicle after" << _failuresWithoutModes << "attempts";
    } else {
        qCDebug(StandardModesLog) << _logPrefix()
                                  << QStringLiteral("Failed to retrieve available modes, max retries exceeded (%1)").arg(kMaxRetries);
    }
    _requestResultTimeout.stop();
    _receivedModeMessage = false;
    _retryCount = 0;
    _failuresWithoutModes = 0;
    // Sent without modesUpdated: this signal means that the fetch has ended, not that it
    // succeeded, and _modes is left as it was.
    emit requestCompleted();
}

// setFlightMode() finds a mode by its name, so a duplicate could never be selected. Three modes
// named "Hold" become "Hold", "Hold (1)" and "Hold (2)", in the order of the map.
void StandardModes::_ensureUniqueModeNames()
{
    for (auto it = _modes.begin(); it != _modes.end(); ++it) {
        const QString name = it.value().name;
        int n = 1;
        for (auto later = std::next(it); later != _modes.end(); ++later) {
            if (later.value().name == name) {
                later.value().name += QStringLiteral(" (%1)").arg(n++);
            }
        }
    }
}

void StandardModes::availableModesMonitorReceived(uint8_t seq)
{
    if (static_cast<int>(seq) == _lastMonitorSeq) {
        return;
    }
    qCDebug(StandardModesLog) << _logPrefix() << "Available modes changed, re-requesting";
    _lastMonitorSeq = seq;
    // A change during a fetch restarts it from index 0, so modes from the old and the new list are
    // not mixed.
    request();
}

QString StandardModes::flightMode(uint32_t customMode) const
{
    auto it = _modes.constFind(customMode);
    if (it != _modes.constEnd()) {
        return it.value().name;
    }
    return tr("Unknown %1").arg(customMode);
}

// Only translates a name into its custom mode; nothing is sent. The comparison is exact and
// case-sensitive, and *customMode stays untouched when the name is unknown.
bool StandardModes::setFlightMode(const QString& name, uint32_t* customMode)
{
    for (auto it = _modes.constBegin(); it != _modes.constEnd(); ++it) {
        if (it.value().name == name) {
            if (customMode) {
                *customMode = it.key();
            }
            return true;
        }
    }
    return false;
}

bool StandardModes::supportedFlightMode(const QString& name) const
{
    for (const Mode& mode : _modes) {
        if (mode.name == name) {
            return true;
        }
    }
    return false;
}

QStringList StandardModes::flightModes(bool showAdvanced) const
{
    // A rover is offered this one mode whatever the fetch has brought.
    if (_vehicle && _vehicle->rover()) {
        return { QStringLiteral("Manual") };
    }
    QStringList names;
    for (const Mode& mode : _modes) {
        if (mode.cannotBeSet || (mode.advanced && !showAdvanced)) {
            continue;
        }
        if (mode.name == QLatin1String("Acro") || mode.name == QLatin1String("Offboard")) {
            continue;
        }
        names.append(mode.name);
    }
    return names;
}

// Unlike flightModes(), this does not look at cannotBeSet, so "Takeoff" or "Land" can be put on a
// button. "Return" and "Hold" are listed even when they are advanced and advanced modes are
// hidden.
QStringList StandardModes::joystickFlightModes(bool showAdvanced) const
{
    static const QStringList excluded = { QStringLiteral("Termination"), QStringLiteral("Ready"), QStringLiteral("VTOL Takeoff"),
                                          QStringLiteral("Simple"), QStringLiteral("Acro"), QStringLiteral("Offboard") };
    QStringList names;
    for (const Mode& mode : _modes) {
        if (mode.name.contains(QLatin1String("not available")) || excluded.contains(mode.name)) {
            continue;
        }
        if (!showAdvanced && mode.advanced && mode.name != QLatin1String("Return") && mode.name != QLatin1String("Hold")) {
            continue;
        }
        names.append(mode.name);
    }
    return names;
}
