// Joystick buttons: the action catalogue, the bindings and their press state machine,
// the execution of actions and the button keys of the settings.

#include "Joystick.h"

#include <QSettings>

#include "JoystickActions.h"
#include "SharedButtonActions.h"
#include "QmlObjectListModel.h"
#include "Vehicle.h"
#include "VehicleHost.h"

// Builds the catalogue of bindable actions from the active vehicle, binds them to button indices,
// and turns button and hat levels into action signals or AUX values. _handleButtons samples the
// levels and runs a small state machine for each active binding; that machine calls _fire, which
// leads to _executeButtonAction. The setters change the bindings under _joystickMutex and then
// write them to the settings. The catalogue has to be built before bindings are loaded or given a
// repeat flag, because both look the action up in it by name.
const char* const Joystick::kActionNone = "No Action";

namespace {

// The unbound marker is compared as text, so this has to stay equal to the default of
// secondaryAction and to the "No Action" catalogue entry.
const QString kNone = QStringLiteral("No Action");

// Fixed catalogue entries: name, may repeat.
struct FixedAction {
    // UTF-8 text, decoded with fromUtf8 when the catalogue is filled, because two of the names
    // contain a degree sign.
    const char* name;
    // Limits what a binding may do: with false here, setButtonRepeat and the settings loader both
    // leave the binding's repeat off.
    bool        canRepeat;
};

// Added for every valid vehicle. The names double as keys: bindings and settings store the text
// and _executeButtonAction compares it, so a renamed entry no longer matches a saved binding.
const FixedAction kAlwaysActions[] = {
    { "Step Zoom In", true },           { "Step Zoom Out", true },           { "Gimbal Center", false },
    { "Gimbal Pitch 90°", false },      { "Gimbal Pitch 45°", false },       { "Start Recording Video", false },
    { "Stop Recording Video", false },  { "Toggle Recording Video", false }, { "Toggle Camera Mode", false },
    { "Trigger Camera", false },        { "Trigger Camera / Video", false }, { "Continuous Zoom In", true },
    { "Continuous Zoom Out", true },    { "Next Camera", false },            { "AUX 1", false },
    { "AUX 2", false },                 { "AUX 3", false },                  { "AUX 4", false },
    { "AUX 5", false },                 { "AUX 6", false },                  { "Next Custom Act Camera 1", false },
    { "Next Custom Act Camera 2", false }, { "Next Custom Act Camera 3", false }, { "Thermal Next Palette", false },
    { "Toggle Map/Video", false },      { "Arm", false },                    { "Disarm", false },
    { "Toggle Arm", false },            { "Terminate", false },              { "No Action", false },
    { "NADIR", false },                 { "FPV", false },
};

// Added only when the vehicle reports vtol(). A saved binding to one of these is not accepted on
// loading while the catalogue lacks them.
const FixedAction kVtolActions[] = { { "VTOL: Fixed Wing", false }, { "VTOL: Multi-Rotor", false } };

// Added only while the advanced UI is shown, so the set of names that can be loaded from the
// settings depends on that option too.
const FixedAction kAdvancedActions[] = {
    { "Next Video Stream", false },     { "Previous Video Stream", false },  { "Previous Camera", false },
    { "Gimbal Down", true },            { "Gimbal Up", true },               { "Gimbal Left", true },
    { "Gimbal Right", true },           { "Gimbal Pitching Up", true },      { "Gimbal Pitching Down", true },
    { "Tracker Up", true },             { "Tracker Down", true },            { "Tracker Left", true },
    { "Tracker Right", true },          { "Thermal ON/OFF", false },         { "Thermal ON", false },
    { "Thermal OFF", false },           { "Gripper Close", false },          { "Gripper Open", false },
};

// Gives the channel number 1 to 6 for an exact "AUX n" name and 0 for anything else, so callers
// can use the result directly as a condition. "AUX 3" gives 3, while "AUX 7" and "aux 3" give 0.
int auxNumber(const QString& action)
{
    for (int n = 1; n <= 6; ++n) {
        if (action == QStringLiteral("AUX %1").arg(n)) {
            return n;
        }
    }
    return 0;
}

// An empty name and "No Action" both count as unbound. Settings reads yield an empty string for an
// absent key, so the loader relies on the first test.
bool named(const QString& action) { return !action.isEmpty() && action != kNone; }

} // namespace

// Asked in the state machine for bindings without a secondary type, where other actions fire on
// the first pass after the press.
bool Joystick::requiresHold(const QString& action)
{
    return action == QLatin1String("Terminate");
}

// Besides answering, it logs a warning on a bad index, so it suits setters rather than plain
// queries. The range covers hat directions as well, since they are numbered after the real
// buttons.
bool Joystick::_validButton(int button) const
{
    if (button >= 0 && button < _totalButtonCount) {
        return true;
    }
    qCWarning(JoystickLog) << "Checking for invalid button index" << button;
    return false;
}

// The position in the list equals the channel number, with "No Action" at 0, which is also the
// value setButtonAction passes to setAxisAux to free an axis.
QStringList Joystick::auxActionStrings() const
{
    QStringList list { kNone };
    for (int n = 1; n <= kAuxChannels; ++n) {
        list << QStringLiteral("AUX %1").arg(n);
    }
    return list;
}

// The order follows the SecondaryType enum, so an index into this list is the stored type value,
// for example 2 for LONG.
QStringList Joystick::buttonSecondaryActionTypeList() const
{
    return { QStringLiteral("NONE"), QStringLiteral("DOUBLE"), QStringLiteral("LONG"), QStringLiteral("COMBO") };
}

// ---------------------------------------------------------------------------
// Catalogue

void Joystick::_buildActionList()
{
    // Both early returns come before anything is cleared, so without a ready vehicle the previous
    // catalogue and titles stay in place.
    Vehicle* vehicle = _activeVehicle.data();
    if (!vehicle) {
        qCWarning(JoystickLog) << "The active vehicle is nullptr, returning";
        return;
    }
    if (!vehicle->isValid()) {
        qCDebug(JoystickLog) << "Vehicle not ready";
        return;
    }
    qCDebug(JoystickLog) << "Building joystick actions list";
    // Deletes the old entries, so pointers obtained from getAssignableAction must not be kept
    // across a rebuild.
    _assignableButtonActions->clearAndDeleteContents();
    _availableActionTitles.clear();

    const QStringList flightModes = vehicle->joystickFlightModes();
    // A vehicle without a camera manager simply contributes no camera actions.
    const QStringList cameraActions = vehicle->cameraManager() ? vehicle->cameraManager()->assignableActions() : QStringList();
    {
        // The lists are fetched from the vehicle first and only the assignment happens under the
        // mutex. _executeButtonAction works from these stored copies instead of asking the
        // vehicle.
        QMutexLocker lock(&_joystickMutex);
        _flightModes = flightModes;
        _cameraActions = cameraActions;
    }
    qCDebug(JoystickLog) << "Joystick available flight modes:" << flightModes;
    for (const QString& mode : flightModes) {
        _assignableButtonActions->append(new AssignableButtonAction(this, mode, false));
    }
    for (const QString& action : cameraActions) {
        qCDebug(JoystickLog) << "Adding camera action:" << action;
        _assignableButtonActions->append(new AssignableButtonAction(this, action, false));
    }
    // Takes a begin and end pointer so that tables of different lengths can share one loop.
    auto add = [this](const FixedAction* begin, const FixedAction* end) {
        for (const FixedAction* entry = begin; entry != end; ++entry) {
            _assignableButtonActions->append(new AssignableButtonAction(this, QString::fromUtf8(entry->name), entry->canRepeat));
        }
    };
    add(std::begin(kAlwaysActions), std::end(kAlwaysActions));
    if (vehicle->vtol()) {
        add(std::begin(kVtolActions), std::end(kVtolActions));
    }
    if (vehicleHost()->showAdvancedUI()) {
        add(std::begin(kAdvancedActions), std::end(kAdvancedActions));
    }
    if (vehicle->rover()) {
        _assignableButtonActions->append(new AssignableButtonAction(this, QStringLiteral("Manual"), false));
    }

    // The titles are read back from the finished catalogue, so they cover the vehicle's modes and
    // camera actions as well as the fixed tables. Only the titles get sorted; the catalogue keeps
    // its build order.
    for (int i = 0; i < _assignableButtonActions->count(); ++i) {
        _availableActionTitles << qobject_cast<AssignableButtonAction*>(_assignableButtonActions->get(i))->action();
    }
    std::sort(_availableActionTitles.begin(), _availableActionTitles.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    _availableActionTitles.prepend(kNone);
    emit assignableActionsChanged();
}

// The order matters: _loadSettings leads to name checks against the catalogue, so loading first
// would judge saved bindings by the previous vehicle's actions.
void Joystick::_updateFlightModeList()
{
    _buildActionList();
    _loadSettings();
}

int Joystick::_findAssignableButtonAction(const QString& action) const
{
    return AssignableButtonAction::indexIn(*_assignableButtonActions, action);
}

// Returns null for a name the catalogue lacks. The entry stays owned by the catalogue and lives
// until the next rebuild.
AssignableButtonAction* Joystick::getAssignableAction(const QString& action) const
{
    const int index = _findAssignableButtonAction(action);
    return index < 0 ? nullptr : qobject_cast<AssignableButtonAction*>(_assignableButtonActions->get(index));
}

// ---------------------------------------------------------------------------
// Execution

void Joystick::_executeButtonAction(const QString& action, bool buttonDown)
{
    // Presses and releases are both dropped while detached or disabled. "No Action" can arrive
    // here because a binding with only a secondary action still fires its primary on a single
    // press.
    if (!_sendTarget.attached || !_enabled.load() || action == kNone) {
        return;
    }
    // AUX channels follow the button level, so they are handled before the press and release paths
    // part. Pressing "AUX 3" sets _auxChannels[2] to 1000 and letting go sets it to -1000.
    if (const int aux = auxNumber(action)) {
        _auxChannels[aux - 1] = buttonDown ? 1000 : -1000;
        return;
    }
    // Past the AUX case, a release matters only to the continuous actions, which run until told to
    // stop. For other names it ends here, so the chain below sees presses alone.
    if (!buttonDown) {
        if (action == QLatin1String("Continuous Zoom In") || action == QLatin1String("Continuous Zoom Out")) {
            emit stopContinuousZoom();
        } else if (action == QLatin1String("Gimbal Pitching Up") || action == QLatin1String("Gimbal Pitching Down")) {
            emit stopContinuousGimbalPitch();
        }
        return;
    }

    // The shared handler gets the first chance and reports whether it took the action. Only names
    // it declines reach the comparisons below.
    if (emitSharedButtonAction(this, action, _armed.load(), _flightModes, _cameraActions)) {
        // one of the actions joysticks and keys share
    } else if (action == QStringLiteral("Gimbal Pitch 90°")) {
        // (The degree sign is UTF-8 in this source, so these names are no Latin-1 text.)
        emit setGimbalPitchYaw(-90, 0);
    } else if (action == QStringLiteral("Gimbal Pitch 45°")) {
        emit setGimbalPitchYaw(-45, 0);
    } else if (action.compare(QLatin1String("Tracker Up"), Qt::CaseInsensitive) == 0) {
        // The two arguments are a vertical and a horizontal step: up and down use 1 and -1 in the
        // first, right and left use 1 and -1 in the second.
        emit manualControlGimbal(1, 0);
    } else if (action.compare(QLatin1String("Tracker Down"), Qt::CaseInsensitive) == 0) {
        emit manualControlGimbal(-1, 0);
    } else if (action.compare(QLatin1String("Tracker Left"), Qt::CaseInsensitive) == 0) {
        emit manualControlGimbal(0, -1);
    } else if (action.compare(QLatin1String("Tracker Right"), Qt::CaseInsensitive) == 0) {
        emit manualControlGimbal(0, 1);
    } else if (action == QLatin1String("Thermal ON/OFF")) {
        emit toggleThermal();
    } else if (action == QLatin1String("Thermal ON")) {
        emit switchThermalOn();
    } else if (action == QLatin1String("Thermal OFF")) {
        emit switchThermalOff();
    } else if (action == QLatin1String("Thermal Next Palette")) {
        emit thermalNextPalette();
    } else if (action == QLatin1String("Toggle Map/Video")) {
        emit toggleMapVideo();
    } else if (action == QLatin1String("Next Custom Act Camera 1")) {
        emit nextCameraCustomAction(Camera::CUSTOM_ACTION_1);
    } else if (action == QLatin1String("Next Custom Act Camera 2")) {
        emit nextCameraCustomAction(Camera::CUSTOM_ACTION_2);
    } else if (action == QLatin1String("Next Custom Act Camera 3")) {
        emit nextCameraCustomAction(Camera::CUSTOM_ACTION_3);
    } else if (action == QLatin1String("Terminate")) {
        emit emergencyStop();
    } else if (action == QLatin1String("Gripper Close")) {
        emit gripperAction(GRIPPER_ACTION_GRAB);
    } else if (action == QLatin1String("Gripper Open")) {
        emit gripperAction(GRIPPER_ACTION_RELEASE);
    } else {
        // A binding may hold a name that nothing here recognises, since setButtonAction does not
        // require a catalogue entry. Such a press is only logged.
        qCDebug(JoystickLog) << "_buttonAction unknown action:" << action;
    }
}

// ---------------------------------------------------------------------------
// Press state machine

bool Joystick::_isActive(const AssignedButtonAction* binding)
{
    // A secondary action counts only with a type that can trigger it. With the primary at "No
    // Action", a secondary of "Arm" and type NONE, the binding is inactive and its state machine
    // is not run.
    return named(binding->action)
        || (named(binding->secondaryAction) && binding->secondaryActionType != AssignedButtonAction::NONE);
}

void Joystick::_initializeButtonAction(AssignedButtonAction* binding, int button)
{
    // A button held when polling starts cannot fire until it has been let go.
    binding->state = (button < _buttonCount && _getButton(button)) ? 4 : 0;
    // With no fired action recorded, leaving state 4 sends no release for a press that never
    // fired.
    binding->firedAction.clear();
    binding->buttonTime.start();
}

void Joystick::_fire(AssignedButtonAction* binding, const QString& action, int button, const char* kind)
{
    qCDebug(JoystickLog) << kind << button;
    // Recorded before execution because state 4 sends the release to this name, which may be the
    // primary or the secondary action.
    binding->firedAction = action;
    _executeButtonAction(action, true);
}

void Joystick::_handleButtons()
{
    // All levels are refreshed before any state machine runs, so both halves of a combination are
    // judged on the same sample. Signals go out on changes only.
    for (int button = 0; button < _buttonCount; ++button) {
        const bool pressed = _getButton(button);
        if (pressed != _buttonPressed[button]) {
            _buttonPressed[button] = pressed;
            emit rawButtonPressedChanged(button, pressed);
        }
    }
    for (int hat = 0; hat < _hatCount; ++hat) {
        for (int direction = 0; direction < 4; ++direction) {
            // Hat directions follow the real buttons, four to a hat. With 12 buttons, direction 2
            // of hat 1 gets index 12 + 1 * 4 + 2 = 18.
            const int index = _buttonCount + hat * 4 + direction;
            const bool pressed = _getHat(hat, direction);
            if (pressed != _buttonPressed[index]) {
                _buttonPressed[index] = pressed;
                emit rawButtonPressedChanged(index, pressed);
            }
        }
    }
    // Runs over buttons and hat directions alike, in index order, which decides which half of a
    // combination fires.
    for (int button = 0; button < _totalButtonCount; ++button) {
        AssignedButtonAction* binding = _buttonActionArray[button];
        if (binding && _isActive(binding)) {
            _runButtonStateMachine(button, binding);
        }
    }
}

// Advances one binding by one step per polling pass. State 0 waits for a press, 1 decides what the
// press means, 2 repeats, 3 waits for the second press of a double, and 4 waits for the release.
// Actions fire through _fire, and state 4 later reports their release.
void Joystick::_runButtonStateMachine(int button, AssignedButtonAction* binding)
{
    const bool pressed = _buttonPressed[button];
    // Read once per pass, before any state restarts the timer. An invalid timer counts as 0, so no
    // time limit is taken as passed.
    const qint64 elapsed = binding->buttonTime.isValid() ? binding->buttonTime.elapsed() : 0;
    // The frequency becomes a period in whole milliseconds: 5 Hz gives 200. The actual rate also
    // depends on how often the polling pass runs.
    const int repeatMsecs = static_cast<int>(1000.0f / _buttonFrequencyHz);

    switch (binding->state) {
    case 0:
        if (pressed) {
            // The long, double and combination limits are all measured from this moment. Nothing
            // fires yet; the decision falls in state 1 on a later pass.
            binding->buttonTime.start();
            binding->firedAction.clear();
            binding->state = 1;
        }
        break;
    case 1:
        switch (binding->secondaryActionType) {
        case AssignedButtonAction::NONE:
            if (requiresHold(binding->action)) {
                // Ends the flight: only a deliberate hold fires it, a tap does nothing.
                if (!pressed) {
                    // Released before the limit: back to waiting, with nothing fired and so no
                    // release to report.
                    binding->state = 0;
                } else if (elapsed > kHoldToFireMsecs) {
                    _fire(binding, binding->action, button, "Long button triggered");
                    binding->state = 4;
                }
                break;
            }
            _fire(binding, binding->action, button, "Single button triggered");
            if (binding->repeat) {
                // The first firing has just happened, so the timer restarts to leave a full period
                // before the first repeat.
                binding->buttonTime.start();
                binding->state = 2;
            } else {
                binding->state = 4;
            }
            break;
        case AssignedButtonAction::DOUBLE:
            // Still held past the limit, so this is a single press. A release within the limit
            // moves to state 3 instead, and the primary action is held back until a second press
            // is ruled out.
            if (elapsed > kDoublePressMsecs) {
                _fire(binding, binding->action, button, "Single button triggered");
                binding->state = 4;
            } else if (!pressed) {
                binding->state = 3;
            }
            break;
        case AssignedButtonAction::LONG:
            // The secondary action fires while the button is still down, as soon as the limit
            // passes. The primary can fire only on release, because until then the press might
            // still become a long one.
            if (pressed && elapsed > kLongPressMsecs) {
                _fire(binding, binding->secondaryAction, button, "Long button triggered");
                binding->state = 4;
            } else if (!pressed) {
                _fire(binding, binding->action, button, "Single button triggered");
                binding->state = 4;
            }
            break;
        case AssignedButtonAction::COMBO: {
            // No partner joined in time, so the press counts as a single one. This also covers a
            // short tap: the state stays 1 after the button is let go, and the primary fires once
            // the limit is over.
            if (elapsed > kComboMsecs) {
                _fire(binding, binding->action, button, "Single button triggered");
                binding->state = 4;
                break;
            }
            // The partner index is unsigned, so only the upper bound needs checking before the
            // array access.
            const int partner = binding->buttonCombo;
            AssignedButtonAction* other = partner < _totalButtonCount ? _buttonActionArray[partner] : nullptr;
            if (!other) {
                qCWarning(JoystickLog) << "Combo button associated button" << partner << "is nullptr!";
            } else if (other->state == 1) {
                _fire(binding, binding->secondaryAction, button, "Combo button triggered");
                other->state = 4;
                // Only the button that fired reports the release. With the name cleared, the
                // partner returns to state 0 silently.
                other->firedAction.clear();
                binding->state = 4;
            }
            break;
        }
        default:
            // Reached for a type value outside the enum, which the settings loader could bring in.
            // The press is ignored.
            binding->state = 0;
            break;
        }
        break;
    case 2:
        if (elapsed > repeatMsecs) {
            _fire(binding, binding->action, button, "Repeat button triggered");
            binding->buttonTime.start();
        }
        // A release passes through state 4 on the next pass, so a repeated action also gets its
        // release reported.
        binding->state = pressed ? 2 : 4;
        break;
    case 3:
        // The timer was not restarted on the first release, so both presses must fall within one
        // limit counted from the first. When it runs out, the delayed primary fires, and state 4
        // then reports its release on a later pass.
        if (elapsed > kDoublePressMsecs) {
            _fire(binding, binding->action, button, "Single button triggered");
            binding->state = 4;
        } else if (pressed) {
            _fire(binding, binding->secondaryAction, button, "Double button triggered");
            binding->state = 4;
        }
        break;
    case 4:
        if (!pressed) {
            // The release goes to whatever the press fired, so a continuous zoom or
            // gimbal pitch stops whichever way it was started.
            if (!binding->firedAction.isEmpty()) {
                // Runs before the name is cleared and state 0 is entered, so the next press starts
                // with nothing left over.
                _executeButtonAction(binding->firedAction, false);
                binding->firedAction.clear();
            }
            binding->state = 0;
        }
        break;
    default:
        binding->state = 0;
        break;
    }
}

// ---------------------------------------------------------------------------
// Editing bindings (main thread; the poller reads them under the mutex)

int Joystick::_buttonSecondaryType(int button) const
{
    QMutexLocker lock(&_joystickMutex);
    const AssignedButtonAction* binding = (button >= 0 && button < _totalButtonCount) ? _buttonActionArray[button] : nullptr;
    // The result is -1 for a bad index or an unbound button, which equals no SecondaryType value,
    // so callers can compare it without checking the index first.
    return binding ? binding->secondaryActionType : -1;
}

// Bad indices, unbound buttons and empty names all read as "No Action", so callers need no null or
// range checks.
QString Joystick::getButtonAction(int button, bool primaryAction) const
{
    QMutexLocker lock(&_joystickMutex);
    if (button < 0 || button >= _totalButtonCount || !_buttonActionArray[button]) {
        return kNone;
    }
    const AssignedButtonAction* binding = _buttonActionArray[button];
    const QString& name = primaryAction ? binding->action : binding->secondaryAction;
    return name.isEmpty() ? kNone : name;
}

// Takes the mutex separately for each button through getButtonAction, so the list is not one
// atomic snapshot of all bindings.
QStringList Joystick::buttonActions() const
{
    QStringList list;
    for (int button = 0; button < _totalButtonCount; ++button) {
        list << getButtonAction(button, true);
    }
    return list;
}

QStringList Joystick::buttonSecondaryActions() const
{
    QStringList list;
    for (int button = 0; button < _totalButtonCount; ++button) {
        list << getButtonAction(button, false);
    }
    return list;
}

// Mirrors one binding into the group Joysticks/<name>, with the button index at the end of each
// key, such as ButtonActionName3. It locks the mutex itself, so the setters call it after their
// own locked block. The index must already be checked, and an unbound button leaves the settings
// untouched.
void Joystick::_writeButtonKeys(int button)
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("Joysticks"));
    settings.beginGroup(_name);
    QMutexLocker lock(&_joystickMutex);
    const AssignedButtonAction* binding = _buttonActionArray[button];
    if (!binding) {
        return;
    }
    if (named(binding->action)) {
        settings.setValue(QStringLiteral("ButtonActionName%1").arg(button), binding->action);
    } else {
        settings.remove(QStringLiteral("ButtonActionName%1").arg(button));
    }
    if (named(binding->secondaryAction)) {
        settings.setValue(QStringLiteral("ButtonSecondaryActionName%1").arg(button), binding->secondaryAction);
    } else {
        settings.remove(QStringLiteral("ButtonSecondaryActionName%1").arg(button));
    }
    settings.setValue(QStringLiteral("ButtonActionRepeat%1").arg(button), binding->repeat);
    settings.setValue(QStringLiteral("ButtonSecondaryActionType%1").arg(button), binding->secondaryActionType);
    // The partner index means something only for a combination, so a leftover key is removed for
    // the other types.
    if (binding->secondaryActionType == AssignedButtonAction::COMBO) {
        settings.setValue(QStringLiteral("ButtonCombo%1").arg(button), binding->buttonCombo);
    } else {
        settings.remove(QStringLiteral("ButtonCombo%1").arg(button));
    }
}

void Joystick::setButtonAction(int button, const QString& action, bool primaryAction)
{
    if (!_validButton(button) || action.isEmpty()) {
        qCWarning(JoystickLog) << "set Button Action failed... INDEX ISSUE" << button;
        return;
    }
    qCDebug(JoystickLog) << "set Button Action:" << button << action;

    // Unbinding is a path of its own: it clears one half, and drops the whole binding only when
    // the other half is unbound as well.
    if (action == kNone) {
        AssignedButtonAction* gone = nullptr;
        {
            QMutexLocker lock(&_joystickMutex);
            AssignedButtonAction* binding = _buttonActionArray[button];
            if (!binding) {
                return;
            }
            if (primaryAction) {
                binding->action = kNone;
                binding->repeat = false;
            } else {
                binding->secondaryAction = kNone;
                binding->secondaryActionType = AssignedButtonAction::NONE;
            }
            if (!named(binding->action) && !named(binding->secondaryAction)) {
                // The slot is emptied under the mutex, so code that takes the lock afterwards no
                // longer finds the binding. The object itself is released further down, outside
                // the lock.
                _buttonActionArray[button] = nullptr;
                gone = binding;
            }
        }
        QSettings settings;
        settings.beginGroup(QStringLiteral("Joysticks"));
        settings.beginGroup(_name);
        // Only the half that was cleared loses its keys, unless the binding is gone, in which case
        // both groups go.
        if (primaryAction || gone) {
            settings.remove(QStringLiteral("ButtonActionName%1").arg(button));
            settings.remove(QStringLiteral("ButtonActionRepeat%1").arg(button));
        }
        if (!primaryAction || gone) {
            settings.remove(QStringLiteral("ButtonSecondaryActionName%1").arg(button));
            settings.remove(QStringLiteral("ButtonSecondaryActionType%1").arg(button));
            settings.remove(QStringLiteral("ButtonCombo%1").arg(button));
        }
        if (gone) {
            gone->deleteLater();
        }
        emit buttonActionsChanged();
        return;
    }

    if (primaryAction) {
        if (const int aux = auxNumber(action)) {
            // One AUX channel, one source.
            for (int other = 0; other < _totalButtonCount; ++other) {
                // Only primary actions are compared. The nested call passes "No Action" and so
                // takes the early branch above, which means it cannot recurse further. It runs
                // before the mutex is taken here, as it locks the mutex itself.
                if (other != button && getButtonAction(other, true) == action) {
                    setButtonAction(other, kNone, true);
                }
            }
            for (int axis = 0; axis < _axisCount; ++axis) {
                if (_axisAux[axis] == aux) {
                    setAxisAux(axis, 0);
                }
            }
        }
    }
    // Null for a name outside the catalogue. The action is bound anyway, but repeat is then
    // switched off below.
    const AssignableButtonAction* entry = getAssignableAction(action);
    {
        QMutexLocker lock(&_joystickMutex);
        AssignedButtonAction* binding = _buttonActionArray[button];
        if (!binding) {
            // A binding created for a secondary action starts with "No Action" as its primary. Its
            // type stays NONE, so the secondary cannot fire until setButtonDouble, setButtonLong
            // or setButtonCombo gives it a type.
            binding = new AssignedButtonAction(this, primaryAction ? action : kNone);
            _buttonActionArray[button] = binding;
        }
        if (primaryAction) {
            binding->action = action;
            // An existing repeat flag survives a change of action only if the new action may
            // repeat too.
            if (!entry || !entry->canRepeat()) {
                binding->repeat = false;
            }
        } else {
            binding->secondaryAction = action;
        }
    }
    _writeButtonKeys(button);
    emit buttonActionsChanged();
}

void Joystick::setButtonRepeat(int button, bool repeat)
{
    if (button < 0 || button >= _totalButtonCount) {
        return;
    }
    // These carry the decision out of the locked block, because setButtonCombo takes the mutex
    // itself and must run after it is released.
    bool undoCombo = false;
    bool clearedType = false;
    int partner = 0;
    {
        QMutexLocker lock(&_joystickMutex);
        AssignedButtonAction* binding = _buttonActionArray[button];
        if (!binding) {
            return;
        }
        // Only actions that may repeat do: a repeated arm toggle or termination would
        // undo or repeat what the operator asked for once.
        const AssignableButtonAction* entry = nullptr;
        for (int i = 0; i < _assignableButtonActions->count(); ++i) {
            auto* candidate = qobject_cast<AssignableButtonAction*>(_assignableButtonActions->get(i));
            if (candidate->action() == binding->action) {
                entry = candidate;
                break;
            }
        }
        // A request to repeat is silently turned into false when the primary action is not in the
        // catalogue or may not repeat.
        binding->repeat = repeat && entry && entry->canRepeat();
        if (binding->repeat) {
            // Repeat and a secondary type exclude each other, since the state machine reaches its
            // repeat state only with type NONE. A combination also involves the partner, so it is
            // undone through setButtonCombo instead of being cleared here.
            if (binding->secondaryActionType == AssignedButtonAction::COMBO) {
                undoCombo = true;
                partner = binding->buttonCombo;
            } else {
                binding->secondaryActionType = AssignedButtonAction::NONE;
                clearedType = true;
            }
            qCWarning(JoystickLog) << "set Button REPEAT!!!";
        }
    }
    if (undoCombo) {
        // The action argument is not used when undoing, so an empty string is enough. The call
        // resets both buttons to type NONE and saves both.
        setButtonCombo(button, partner, QString(), false);
        removeButtonComboTable(button, true);
    } else if (clearedType) {
        removeButtonComboTable(button, false);
    }
    _writeButtonKeys(button);
}

bool Joystick::getButtonRepeat(int button) const
{
    QMutexLocker lock(&_joystickMutex);
    return button >= 0 && button < _totalButtonCount && _buttonActionArray[button] && _buttonActionArray[button]->repeat;
}

// Switching on replaces any other type and ends repeat. Switching off touches only a DOUBLE type,
// so a call with false leaves a LONG or COMBO binding as it is.
void Joystick::setButtonDouble(int button, bool set)
{
    bool repeat = false;
    if (set && _buttonSecondaryType(button) == AssignedButtonAction::COMBO) {
        // The combination this button was part of goes, with its row.
        removeButtonComboTable(button, true);
    }
    {
        QMutexLocker lock(&_joystickMutex);
        AssignedButtonAction* binding = (button >= 0 && button < _totalButtonCount) ? _buttonActionArray[button] : nullptr;
        if (!binding) {
            qCWarning(JoystickLog) << "set Button DOUBLE failed... INDEX ISSUE" << button;
            return;
        }
        if (set) {
            binding->repeat = false;
            binding->secondaryActionType = AssignedButtonAction::DOUBLE;
            qCDebug(JoystickLog) << "set Button DOUBLE!!!";
        } else if (binding->secondaryActionType == AssignedButtonAction::DOUBLE) {
            binding->secondaryActionType = AssignedButtonAction::NONE;
            qCDebug(JoystickLog) << "unset Button DOUBLE!!!";
        }
        // Copied under the mutex so that the signal can be sent after the lock is released.
        repeat = binding->repeat;
    }
    emit buttonRepeatChanged(button, repeat);
    _writeButtonKeys(button);
}

// The counterpart of setButtonDouble for long presses, with the same rules: it takes over from
// other types when set, and clears only its own type when unset.
void Joystick::setButtonLong(int button, bool set)
{
    bool repeat = false;
    if (set && _buttonSecondaryType(button) == AssignedButtonAction::COMBO) {
        // The combination this button was part of goes, with its row.
        removeButtonComboTable(button, true);
    }
    {
        QMutexLocker lock(&_joystickMutex);
        AssignedButtonAction* binding = (button >= 0 && button < _totalButtonCount) ? _buttonActionArray[button] : nullptr;
        if (!binding) {
            qCWarning(JoystickLog) << "set Button LONG failed... INDEX ISSUE" << button;
            return;
        }
        if (set) {
            binding->repeat = false;
            binding->secondaryActionType = AssignedButtonAction::LONG;
            qCDebug(JoystickLog) << "set Button LONG!!!";
        } else if (binding->secondaryActionType == AssignedButtonAction::LONG) {
            binding->secondaryActionType = AssignedButtonAction::NONE;
            qCDebug(JoystickLog) << "unset Button LONG!!!";
        }
        repeat = binding->repeat;
    }
    emit buttonRepeatChanged(button, repeat);
    _writeButtonKeys(button);
}

// Links or unlinks two buttons as a pair. Both get the same secondary action and point at each
// other, so either one can complete the combination in the state machine.
void Joystick::setButtonCombo(int button1, int button2, const QString& action, bool set)
{
    if (button1 < 0 || button1 >= _totalButtonCount || button2 < 0 || button2 >= _totalButtonCount) {
        qCWarning(JoystickLog) << "set Button COMBO failed... INDEX ISSUE" << button1;
        return;
    }
    if (button1 == button2) {
        qCDebug(JoystickLog) << "two buttons in combo cannot be the same";
        return;
    }
    if (set) {
        // Stores the action on both buttons, creating bindings where there are none. These calls
        // lock the mutex themselves, hence they come before the lock here.
        setButtonAction(button1, action, false);
        setButtonAction(button2, action, false);
        QMutexLocker lock(&_joystickMutex);
        AssignedButtonAction* first = _buttonActionArray[button1];
        AssignedButtonAction* second = _buttonActionArray[button2];
        // Either slot can be empty here, for example after passing "No Action" to a button with no
        // primary action, as that drops its binding.
        if (!first || !second) {
            return;
        }
        first->repeat = second->repeat = false;
        first->secondaryActionType = second->secondaryActionType = AssignedButtonAction::COMBO;
        // Each stores the other's index: pairing 2 and 5 puts 5 in button 2 and 2 in button 5.
        first->buttonCombo = static_cast<uint8_t>(button2);
        second->buttonCombo = static_cast<uint8_t>(button1);
        qCDebug(JoystickLog) << "set Button COMBO!!!";
    } else {
        QMutexLocker lock(&_joystickMutex);
        AssignedButtonAction* first = _buttonActionArray[button1];
        AssignedButtonAction* second = _buttonActionArray[button2];
        if (!first || !second) {
            return;
        }
        // Only the first button's type is tested, then both are reset, so neither is left waiting
        // for a partner.
        if (first->secondaryActionType == AssignedButtonAction::COMBO) {
            first->secondaryActionType = second->secondaryActionType = AssignedButtonAction::NONE;
            qCDebug(JoystickLog) << "unset Button COMBO!!!";
        }
    }
    // Sent after the locked blocks have ended, since getButtonRepeat and _writeButtonKeys take the
    // mutex themselves.
    emit buttonRepeatChanged(button1, getButtonRepeat(button1));
    emit buttonRepeatChanged(button2, getButtonRepeat(button2));
    _writeButtonKeys(button1);
    _writeButtonKeys(button2);
}

// ---------------------------------------------------------------------------
// Settings

void Joystick::_saveButtonSettings()
{
    // Locks per button inside _writeButtonKeys, so the caller should not be holding the mutex.
    for (int button = 0; button < _totalButtonCount; ++button) {
        _writeButtonKeys(button);
    }
}

void Joystick::_loadButtonSettings(QSettings& settings)
{
    // Called with the joystick's settings group open and the mutex held.
    auto valid = [this](const QString& name) { return named(name) && _findAssignableButtonAction(name) >= 0; };
    for (int button = 0; button < _totalButtonCount; ++button) {
        const QString primary = settings.value(QStringLiteral("ButtonActionName%1").arg(button)).toString();
        const QString secondary = settings.value(QStringLiteral("ButtonSecondaryActionName%1").arg(button)).toString();
        // One usable name is enough to create the binding. An action missing from the current
        // catalogue counts as unusable, for example a VTOL action with a vehicle that is not one.
        if (!valid(primary) && !valid(secondary)) {
            continue;
        }
        if (_buttonActionArray[button]) {
            // Deletion is deferred to the object's event loop, and the slot gets its new binding
            // before the caller gives up the mutex.
            _buttonActionArray[button]->deleteLater();
        }
        auto* binding = new AssignedButtonAction(this, valid(primary) ? primary : kNone);
        if (valid(primary)) {
            const AssignableButtonAction* entry = getAssignableAction(primary);
            // The saved flag is checked against the catalogue again, so a stored true has no
            // effect on an action that may not repeat.
            binding->repeat = settings.value(QStringLiteral("ButtonActionRepeat%1").arg(button), false).toBool()
                && entry && entry->canRepeat();
        }
        if (valid(secondary)) {
            // Type and partner are read only with a usable secondary name. Otherwise the new
            // binding keeps type NONE, whatever the settings hold.
            binding->secondaryAction = secondary;
            binding->secondaryActionType =
                static_cast<uint8_t>(settings.value(QStringLiteral("ButtonSecondaryActionType%1").arg(button), 0).toInt());
            if (binding->secondaryActionType == AssignedButtonAction::COMBO) {
                binding->buttonCombo = static_cast<uint8_t>(settings.value(QStringLiteral("ButtonCombo%1").arg(button), 0).toInt());
            }
        }
        // While polling runs, the binding must take the button's current level into account, or a
        // button held during loading would fire at once. Otherwise it keeps its default state 0
        // and only needs a started timer.
        if (isRunning()) {
            _initializeButtonAction(binding, button);
        } else {
            binding->buttonTime.start();
        }
        _buttonActionArray[button] = binding;
        qCDebug(JoystickLog) << "_loadSettings button:action" << button << binding->action;
    }
}
