/*
 * Turns held keys into stick positions and sends them to the active vehicle as MAVLink
 * MANUAL_CONTROL messages. Key events only set flags in _keyHeld; a repeating timer later reads
 * the flags together with the bindings in _buttonActionArray, works out four stick values and
 * packs them. Both arrays share the index order of _supportedKeys, so the three must stay in step.
 * Flags are dropped when activation, vehicle or flight mode changes, because a release that
 * arrives while keys are not recorded would leave a stick deflected.
 */
#include "KeyboardManualControl.h"

#include <cmath>

#include "JoystickActions.h"
#include "MAVLinkProtocol.h"
#include "QmlObjectListModel.h"
#include "Vehicle.h"

#include "OrvLoggingCategory.h"

ORV_LOGGING_CATEGORY(KeyboardManualControlLog, "KeyboardManualControlLog")

namespace {

// The trailing space in "Yaw Left " is part of the name: _convertValidKeys compares with the same
// spelling, and matches ignores case but not spaces, so changing one place alone would leave bound
// yaw keys without effect.
const char* const kActions[] = { "Throttle (+)", "Throttle (-)", "Yaw Left ", "Yaw Right",
                                 "Pitch Up",     "Pitch Down",   "Roll Left", "Roll Right" };

int16_t toInt16(float value)
{
    return static_cast<int16_t>(std::trunc(value));
}

bool matches(const QString& action, const char* name)
{
    return action.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

} // namespace

KeyboardManualControl::KeyboardManualControl(const BasicVehicleControl::KeyboardType& type, int buttonCount,
                                             MultiVehicleManager* multiVehicleManager, QObject* parent)
    : KeyboardControl(type, buttonCount, multiVehicleManager, parent)
{
    // One flag per entry of _supportedKeys below; keyPressed refuses an index beyond this count,
    // so a key added there needs a flag here.
    for (int i = 0; i < 9; ++i) {
        _keyHeld.append(false);
    }
    _manualControlTimer.setInterval(kSendIntervalMsecs);
    connect(&_manualControlTimer, &QTimer::timeout, this, &KeyboardManualControl::_processManualControlData,
            Qt::UniqueConnection);
    _supportedKeys = { Qt::Key_Space, Qt::Key_W, Qt::Key_A, Qt::Key_S, Qt::Key_D,
                       Qt::Key_Up, Qt::Key_Left, Qt::Key_Down, Qt::Key_Right };
}

// Returns false for a key it does not take. Index 0, the space bar, is refused along with negative
// indexes, and setMappedButtonAction has the same limit.
bool KeyboardManualControl::keyPressed(Qt::Key key, bool buttonDown)
{
    if (!_manualFlightMode) {
        return false;
    }
    const int index = indexOfSupportedKey(key);
    if (index <= 0 || index >= _keyHeld.count()) {
        return false;
    }
    _keyHeld[index] = buttonDown;
    return true;
}

void KeyboardManualControl::setMappedButtonAction(Qt::Key button, const QString& action, bool primaryAction)
{
    const int index = indexOfSupportedKey(button);
    if (index <= 0) {
        return;
    }
    setButtonAction(index, action, primaryAction);
}

void KeyboardManualControl::setActive(bool active)
{
    flushKeys();
    KeyboardControl::setActive(active);
    if (active) {
        qCDebug(KeyboardManualControlLog) << "_startManualControl" << "start" << "_manualControlTmer";
        _manualControlTimer.start();
    } else {
        qCDebug(KeyboardManualControlLog) << "_startManualControl" << "stop" << "_manualControlTmer";
        _manualControlTimer.stop();
    }
}

void KeyboardManualControl::flushKeys()
{
    for (bool& held : _keyHeld) {
        held = false;
    }
}

void KeyboardManualControl::_buildActionList(Vehicle* vehicle)
{
    Q_UNUSED(vehicle)
    _clearAssignableActions();
    for (const char* name : kActions) {
        const bool canRepeat = matches(QLatin1String(name), "Throttle (+)") || matches(QLatin1String(name), "Throttle (-)");
        _assignableButtonActions->append(new AssignableButtonAction(this, QString::fromLatin1(name), canRepeat));
    }
    _setActionTitles();
}

void KeyboardManualControl::_setArrowControlsEnabled(bool enabled)
{
    if (_arrowControlsEnabled != enabled) {
        _arrowControlsEnabled = enabled;
        emit arrowControlsEnabledChanged();
    }
}

// Runs the base class first, since the defaults below fill only keys that have no action after it.
// The vehicle type then decides the sign of pitch and whether the arrows may steer; without a
// vehicle those stay as they were.
void KeyboardManualControl::_loadSettings()
{
    KeyboardControl::_loadSettings();
    const struct { Qt::Key key; const char* action; } defaults[] = {
        { Qt::Key_W, "Pitch Up" }, { Qt::Key_A, "Roll Left" }, { Qt::Key_D, "Roll Right" }, { Qt::Key_S, "Pitch Down" },
    };
    for (const auto& entry : defaults) {
        if (!_hasKeyboardButtonAction(entry.key)) {
            _setKeyboardButtonAction(entry.key, QString::fromLatin1(entry.action));
        }
    }
    Vehicle* vehicle = _activeVehicle.data();
    if (!vehicle) {
        return;
    }
    // With these signs W, bound to Pitch Up by default, gives pitch 1 and later x = 1000 here, but
    // -1 and x = -1000 on a fixed-wing or VTOL vehicle.
    if (!vehicle->fixedWing() && !vehicle->vtol()) {
        _pitchUpValue = 1;
        _pitchDownValue = -1;
        _setArrowControlsEnabled(true);
    } else {
        _pitchUpValue = -1;
        _pitchDownValue = 1;
        _setArrowControlsEnabled(false);
        // Arrow bindings that were loaded are set back to kNoAction, as the arrows do not steer
        // here. value() gives null for an index beyond the array, so only existing bindings are
        // touched.
        for (Qt::Key key : { Qt::Key_Up, Qt::Key_Left, Qt::Key_Right, Qt::Key_Down }) {
            const int index = indexOfSupportedKey(key);
            if (_buttonActionArray.value(index)) {
                setButtonAction(index, kNoAction, true);
            }
        }
    }
}

void KeyboardManualControl::_connectKeyboardWithActiveVehicle()
{
    if (Vehicle* vehicle = _activeVehicle.data()) {
        connect(vehicle, &Vehicle::flightModeChanged, this, &KeyboardManualControl::_updateFlightModeList,
                Qt::UniqueConnection);
        _flightMode = vehicle->flightMode();
    }
    // The flag belongs to this vehicle: taken now, not left from the vehicle before.
    _setManualFlightMode();
}

void KeyboardManualControl::_disconnectKeyboardControlFromActiveVehicle()
{
    if (Vehicle* vehicle = _activeVehicle.data()) {
        disconnect(vehicle, &Vehicle::flightModeChanged, this, &KeyboardManualControl::_updateFlightModeList);
    }
    // Keys held for a vehicle that is gone must not fly the next one.
    flushKeys();
    _manualFlightMode = false;
    _flightMode.clear();
}

void KeyboardManualControl::_updateFlightModeList()
{
    Vehicle* vehicle = _activeVehicle.data();
    if (vehicle) {
        qCDebug(KeyboardManualControlLog) << "_updateFlightModeList" << vehicle->id() << "current flightMode"
                                          << vehicle->flightMode();
    }
    // Whatever the new mode, sticks recorded under the old one are let go: a key held
    // while the mode changed would otherwise never see its release recorded. The signal
    // also comes with the mode unchanged (PX4's CURRENT_MODE follows its heartbeat with the
    // mode it was asked for): then a held stick stays held.
    const QString mode = vehicle ? vehicle->flightMode() : QString();
    // Compared by name, because a switch from the altitude mode to the position mode leaves the
    // manual flag true, and _setManualFlightMode would then flush nothing.
    if (mode != _flightMode) {
        _flightMode = mode;
        flushKeys();
    }
    _setManualFlightMode();
}

void KeyboardManualControl::_setManualFlightMode()
{
    Vehicle* vehicle = _activeVehicle.data();
    bool manual = false;
    if (vehicle) {
        const QString mode = vehicle->flightMode();
        // Without the isEmpty test, a vehicle that has no mode name yet would count as manual as
        // soon as one of the four names it offers is empty too.
        manual = !mode.isEmpty()
            && (mode == vehicle->altitudeFlightMode() || mode == vehicle->positionFlightMode()
                || mode == vehicle->takeControlFlightMode() || mode == vehicle->takeoffFlightMode());
    }
    if (manual != _manualFlightMode) {
        flushKeys();
        _manualFlightMode = manual;
    }
}

// Runs on each timer tick, also when no key is held or the mode is not manual: the flags are then
// all false, and centred sticks go out.
void KeyboardManualControl::_processManualControlData()
{
    if (!_activeVehicle) {
        return;
    }
    _convertValidKeys();
    _sendManualControlData();
}

void KeyboardManualControl::_convertValidKeys()
{
    float roll = 0;
    float pitch = 0;
    float yaw = 0;
    float throttle = 0;
    // The sticks start at zero on every tick and a later index overwrites an earlier one: with the
    // default bindings, A (index 2) and D (index 4) held together give roll 1, not 0. The second
    // bound covers a binding array shorter than the flags.
    for (int i = 0; i < _keyHeld.count() && i < _buttonActionArray.count(); ++i) {
        const AssignedButtonAction* binding = _buttonActionArray[i];
        if (!_keyHeld[i] || !binding) {
            continue;
        }
        const QString& action = binding->action;
        if (matches(action, "Throttle (+)")) {
            throttle = 1;
        } else if (matches(action, "Throttle (-)")) {
            throttle = -1;
        } else if (matches(action, "Yaw Left ")) {
            yaw = -1;
        } else if (matches(action, "Yaw Right")) {
            yaw = 1;
        } else if (matches(action, "Pitch Up")) {
            pitch = float(_pitchUpValue);
        } else if (matches(action, "Pitch Down")) {
            pitch = float(_pitchDownValue);
        } else if (matches(action, "Roll Left")) {
            roll = -1;
        } else if (matches(action, "Roll Right")) {
            roll = 1;
        } else {
            qCDebug(KeyboardManualControlLog) << "no matching action=" << action;
        }
    }
    if (_throttleRamp && throttle != 0) {
        if (!_throttleRampTimer.isValid()) {
            _throttleRampTimer.start();
        }
        const qint64 elapsed = _throttleRampTimer.elapsed();
        if (elapsed < kThrottleRampMsecs) {
            throttle *= float(elapsed) / float(kThrottleRampMsecs);
        }
    }
    _roll = roll;
    _pitch = pitch;
    _yaw = yaw;
    // Moves throttle from -1..1 to 0..1: no throttle key gives 0.5, full down gives 0 and full up
    // gives 1, sent as 500, 0 and 1000.
    _throttle = (1 + throttle) * 0.5f;
}

void KeyboardManualControl::_sendManualControlData()
{
    Vehicle* vehicle = _activeVehicle.data();
    if (!vehicle) {
        return;
    }
    SharedLinkInterfacePtr link = vehicle->priorityLinkShared();
    if (!link) {
        return;
    }
    if (vehicle->lowBandwidth() && vehicle->loadProgress() != 0 && !vehicle->armed()) {
        return;
    }
    if (_roll != 0 || _pitch != 0 || _yaw != 0) {
        qCDebug(KeyboardManualControlLog) << "_sendManualControlData" << _roll << _pitch << _yaw;
    }
    MAVLinkProtocol* protocol = vehicle->mavlinkProtocol();
    if (!protocol) {
        return;
    }
    mavlink_message_t message;
    // MANUAL_CONTROL takes pitch as x, roll as y, throttle as z and yaw as r, so pitch comes
    // before roll here. The zeros after yaw leave the buttons and extension fields unset.
    mavlink_msg_manual_control_pack_chan(static_cast<uint8_t>(protocol->getSystemId()), MAVLinkProtocol::kGcsComponentId,
                                         link->mavlinkChannel(), &message, static_cast<uint8_t>(vehicle->id()),
                                         toInt16(_pitch * 1000), toInt16(_roll * 1000), toInt16(_throttle * 1000),
                                         toInt16(_yaw * 1000), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    protocol->sendMessageOnLink(link.get(), message);
}
