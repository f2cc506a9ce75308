// The button-action machinery of the keyboard controls: the action catalogue, the
// bindings with their settings keys, and the execution of an action by name.

#include "BasicVehicleControl.h"
#include "SharedButtonActions.h"

#include <QQmlEngine>
#include <QSettings>

#include "GuidedActions/GuidedActionsUiAdapter.h"
#include "JoystickActions.h"
#include "QmlObjectListModel.h"
#include "Vehicle.h"
#include "VehicleHost.h"

#include "OrvLoggingCategory.h"

ORV_LOGGING_CATEGORY(BasicVehicleControlLog, "BasicVehicleControlLog")

const QString BasicVehicleControl::kNoAction = QStringLiteral("No Action");

namespace {

// One catalogue row. When canRepeat is false, binding the name as a primary action switches off
// the repeat of that binding.
struct FixedAction {
    const char* name;
    bool        canRepeat;
};

// Offered with or without a vehicle, in this order.
const FixedAction kAlwaysActions[] = {
    { "Step Zoom In", true },           { "Step Zoom Out", true },           { "Gimbal Center", false },
    { "Start Recording Video", false }, { "Stop Recording Video", false },   { "Toggle Recording Video", false },
    { "Toggle Camera Mode", false },    { "Trigger Camera", false },         { "Trigger Camera / Video", false },
    { "Continuous Zoom In", true },     { "Continuous Zoom Out", true },     { "Next Camera", false },
    { "Thermal Next Palette", false },  { "Toggle Map/Video", false },       { "Arm", false },
    { "Disarm", false },                { "Toggle Arm", false },             { "Abort", false },
    { "No Action", false },             { "NADIR", false },                  { "FPV", false },
};

// Appended only for a vehicle that reports itself as VTOL.
const FixedAction kVtolActions[] = { { "VTOL: Fixed Wing", false }, { "VTOL: Multi-Rotor", false } };

// Appended only while the host shows its advanced interface. The catalogue governs what is
// offered: _executeButtonAction() works from the name alone and does not look it up here.
const FixedAction kAdvancedActions[] = {
    { "Next Video Stream", false },     { "Previous Video Stream", false },  { "Previous Camera", false },
    { "Gimbal Down", true },            { "Gimbal Up", true },               { "Gimbal Left", true },
    { "Gimbal Right", true },           { "Gimbal Pitching Up", true },      { "Gimbal Pitching Down", true },
    { "Thermal ON/OFF", false },        { "Thermal ON", false },             { "Thermal OFF", false },
    { "Emergency Stop", false },        { "Gripper Close", false },          { "Gripper Open", false },
};

// Offered for a rover; it acts only where the rover's flight modes have it.
const FixedAction kRoverActions[] = { { "Manual", false } };

// Each keyboard type has its own group, so button 3 of two keyboards does not share a binding. For
// PIP_CONTROL_KB the group is BasicVehicleControls/PIP_CONTROL_KB, and the primary action is
// stored there under ButtonActionName3.
QString settingsGroup(BasicVehicleControl::KeyboardType type)
{
    return QStringLiteral("BasicVehicleControls/") + BasicVehicleControl::keyboardTypeName(type);
}

} // namespace

// Press and release both ask this, so a name added here gets the delayed start as well as the
// cancellation on release.
bool BasicVehicleControl::requiresHold(const QString& action)
{
    // "Terminate" is the joystick's name of the same action; a key bound to it by name
    // ends the flight as well.
    return action == QLatin1String("Emergency Stop") || action == QLatin1String("Terminate");
}

// These strings are part of the settings path, so changing one cuts a keyboard off from its saved
// bindings. A value outside the enum gives an empty name.
QString BasicVehicleControl::keyboardTypeName(KeyboardType type)
{
    switch (type) {
    case BUTTON_MAPPING_LIST_KB: return QStringLiteral("BUTTON_MAPPING_LIST_KB");
    case MANUAL_CONTROL_KB:      return QStringLiteral("MANUAL_CONTROL_KB");
    case PIP_CONTROL_KB:         return QStringLiteral("PIP_CONTROL_KB");
    }
    return QString();
}

// The array gets one slot per button and keeps that size; a null slot means that the button is
// unbound. The catalogue starts empty until _buildActionList() fills it.
BasicVehicleControl::BasicVehicleControl(const KeyboardType& type, int buttonCount, QObject* parent)
    : QObject(parent)
    , _type(type)
    , _buttonCount(buttonCount)
    , _buttonActionArray(buttonCount, nullptr)
    , _assignableButtonActions(new QmlObjectListModel(this))
{
    _holdTimer.setSingleShot(true);
    _holdTimer.setInterval(kHoldToFireMsecs);
    connect(&_holdTimer, &QTimer::timeout, this, [this]() {
        // Copied because the member is cleared before the name is logged. Clearing it also means
        // that the release which follows a completed hold no longer matches and is not treated as
        // a cancellation.
        const QString action = _holdAction;
        _holdAction.clear();
        // The vehicle may have gone while the button was held.
        if (_activeVehicle) {
            qCInfo(BasicVehicleControlLog) << "held long enough:" << action;
            emit emergencyStop();
        }
    });
}

BasicVehicleControl::~BasicVehicleControl()
{
    _clearAssignableActions();
    // The loop variable is a reference to the pointer, so the null is written into the array
    // itself.
    for (AssignedButtonAction*& binding : _buttonActionArray) {
        if (binding) {
            binding->deleteLater();
            binding = nullptr;
        }
    }
}

// Position in the list equals button number. Only primary actions appear, so a button with just a
// secondary action shows as "No Action".
QStringList BasicVehicleControl::buttonActions() const
{
    QStringList list;
    list.reserve(_buttonCount);
    for (const AssignedButtonAction* binding : _buttonActionArray) {
        list << (binding ? binding->action : kNoAction);
    }
    return list;
}

// An unbound button and an index out of range both read as "No Action"; the bad index is also
// logged.
QString BasicVehicleControl::getButtonAction(int button, bool primaryAction) const
{
    if (!_validButton(button) || !_buttonActionArray[button]) {
        return kNoAction;
    }
    return primaryAction ? _buttonActionArray[button]->action : _buttonActionArray[button]->secondaryAction;
}

// Returns null without a log entry for a bad index, unlike the functions that go through
// _validButton(). The binding stays owned by this object and is deleted once both of its sides are
// cleared, so callers should not keep the pointer.
AssignedButtonAction* BasicVehicleControl::buttonAction(int button) const
{
    return button >= 0 && button < _buttonCount ? _buttonActionArray[button] : nullptr;
}

bool BasicVehicleControl::_validButton(int button) const
{
    if (button >= 0 && button < _buttonCount) {
        return true;
    }
    qCWarning(BasicVehicleControlLog) << "Checking for invalid button index" << button;
    return false;
}

// Binds one side of a button, or clears it when the action is "No Action", and writes the change
// to the settings at once. An empty name is refused and does not clear anything.
void BasicVehicleControl::setButtonAction(int button, const QString& action, bool primaryAction)
{
    if (!_validButton(button) || action.isEmpty()) {
        qCWarning(BasicVehicleControlLog) << "set Button Action failed... INDEX ISSUE" << button;
        return;
    }
    qCInfo(BasicVehicleControlLog) << "set Button Action:" << button << action;
    QSettings settings;
    settings.beginGroup(settingsGroup(_type));
    const QString nameKey = QStringLiteral("ButtonActionName%1").arg(button);
    const QString repeatKey = QStringLiteral("ButtonActionRepeat%1").arg(button);
    const QString secondaryKey = QStringLiteral("ButtonSecondaryActionName%1").arg(button);
    const QString secondaryTypeKey = QStringLiteral("ButtonSecondaryActionType%1").arg(button);
    // A reference into the array, so creating or dropping the binding below updates the button's
    // slot directly.
    AssignedButtonAction*& slot = _buttonActionArray[button];

    if (action != kNoAction) {
        if (!slot) {
            // When the secondary side is bound first, the primary side starts as "No Action",
            // which keeps the binding alive through its secondary action alone.
            slot = new AssignedButtonAction(this, primaryAction ? action : kNoAction);
            slot->buttonTime.start();
        }
        if (primaryAction) {
            slot->action = action;
            // A name that may not repeat takes the repeat away; a name outside the
            // catalogue leaves it as it was.
            const AssignableButtonAction* entry = getAssignableAction(action);
            if (entry && !entry->canRepeat()) {
                slot->repeat = false;
            }
            settings.setValue(nameKey, slot->action);
            settings.setValue(repeatKey, slot->repeat);
        } else {
            slot->secondaryAction = action;
            settings.setValue(secondaryKey, slot->secondaryAction);
            settings.setValue(secondaryTypeKey, int(slot->secondaryActionType));
            // The repeat flag belongs to the whole binding, so it is saved from this side too.
            settings.setValue(repeatKey, slot->repeat);
        }
    } else if (slot) {
        if (primaryAction) {
            slot->action = kNoAction;
            slot->repeat = false;
            settings.remove(nameKey);
            settings.remove(repeatKey);
        } else {
            // Clearing this side also removes its type and the button's combo entry; the primary
            // name and the repeat flag stay stored.
            slot->secondaryAction = kNoAction;
            slot->secondaryActionType = AssignedButtonAction::NONE;
            settings.remove(secondaryKey);
            settings.remove(secondaryTypeKey);
            settings.remove(QStringLiteral("ButtonCombo%1").arg(button));
        }
        // A binding left with nothing on either side is gone: its key is free again.
        if (slot->action == kNoAction && slot->secondaryAction == kNoAction) {
            // Deletion waits for the event loop, so code further up the call stack that still
            // holds this binding can finish with it.
            slot->deleteLater();
            slot = nullptr;
        }
    }
    // Sent after every accepted call, even one that clears a button that was already unbound.
    emit buttonActionsChanged();
}

// A negative index means that the name is not offered; getAssignableAction() turns it into null.
// An empty catalogue is a normal state before the first build, hence only a debug message.
int BasicVehicleControl::_findAssignableButtonAction(const QString& action) const
{
    if (_assignableButtonActions->count() == 0) {
        qCDebug(BasicVehicleControlLog) << "no assignable buttons, so nothing can be assigned";
        return -1;
    }
    return AssignableButtonAction::indexIn(*_assignableButtonActions, action);
}

AssignableButtonAction* BasicVehicleControl::getAssignableAction(const QString& action) const
{
    const int index = _findAssignableButtonAction(action);
    return index < 0 ? nullptr : qobject_cast<AssignableButtonAction*>(_assignableButtonActions->get(index));
}

void BasicVehicleControl::_clearAssignableActions()
{
    _assignableButtonActions->clearAndDeleteContents();
}

void BasicVehicleControl::_setActionTitles()
{
    _availableActionTitles.clear();
    for (int i = 0; i < _assignableButtonActions->count(); ++i) {
        // The cast result is used unchecked, so the catalogue must hold nothing but
        // AssignableButtonAction objects; _buildActionList() appends no other type.
        _availableActionTitles << qobject_cast<AssignableButtonAction*>(_assignableButtonActions->get(i))->action();
    }
    // Sorting ignores case and applies to the titles only, so a position in the titles is not an
    // index into the catalogue; look an action up by its name.
    std::sort(_availableActionTitles.begin(), _availableActionTitles.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    // Added after the sort so that it stays at the top.
    _availableActionTitles.prepend(kNoAction);
    emit assignableActionsChanged();
}

// Rebuilds the whole catalogue, first the vehicle's flight modes and camera actions, then the
// fixed tables that apply. A null vehicle is allowed and leaves out everything that depends on
// one. Entries obtained from getAssignableAction() must not be kept across this call.
void BasicVehicleControl::_buildActionList(Vehicle* vehicle)
{
    _clearAssignableActions();
    auto add = [this](const QString& name, bool canRepeat) {
        _assignableButtonActions->append(new AssignableButtonAction(this, name, canRepeat));
    };
    auto addAll = [&add](const FixedAction* begin, const FixedAction* end) {
        for (const FixedAction* entry = begin; entry != end; ++entry) {
            add(QString::fromUtf8(entry->name), entry->canRepeat);
        }
    };
    if (vehicle) {
        const QStringList modes = vehicle->joystickFlightModes();
        qCDebug(BasicVehicleControlLog) << "BasicVehicleControl available flight modes: " << modes;
        for (const QString& mode : modes) {
            // Flight modes and camera actions are entered as not repeatable, so binding one as a
            // primary action clears the repeat flag.
            add(mode, false);
        }
        if (OrvCameraManager* cameras = vehicle->cameraManager()) {
            for (const QString& action : cameras->assignableActions()) {
                qCDebug(BasicVehicleControlLog) << "Adding camera action:" << action;
                add(action, false);
            }
        }
    }
    addAll(std::begin(kAlwaysActions), std::end(kAlwaysActions));
    if (vehicle && vehicle->vtol()) {
        addAll(std::begin(kVtolActions), std::end(kVtolActions));
    }
    if (vehicleHost() && vehicleHost()->showAdvancedUI()) {
        addAll(std::begin(kAdvancedActions), std::end(kAdvancedActions));
    }
    if (vehicle && vehicle->rover()) {
        addAll(std::begin(kRoverActions), std::end(kRoverActions));
    }
    // Has to come last: it derives the titles from the finished catalogue and announces the
    // change.
    _setActionTitles();
}

// Stopping the timer is what prevents the emergency stop, since the timeout handler does not check
// whether _holdAction is still set. The name is cleared so that a later release does not match an
// abandoned hold.
void BasicVehicleControl::_cancelHold()
{
    _holdTimer.stop();
    _holdAction.clear();
}

// The caller passes a vehicle that is not null. On the ground the operator gets a message, if
// there is a host to show it, and no action is started.
void BasicVehicleControl::_abort(Vehicle* vehicle)
{
    if (!vehicle->flying()) {
        if (vehicleHost()) {
            vehicleHost()->showMessage(tr("Abort action is only available during flight."), VehicleHost::MessageNormal,
                                       VehicleHost::MessageCategoryNone);
        }
        return;
    }
    // The guided abort runs its own checks and tells the operator what it does.
    guided_actions::GuidedActionsUiAdapter* guided = vehicle->guidedActions();
    if (!guided) {
        qCWarning(BasicVehicleControlLog) << "Abort: the vehicle runs without guided actions";
        return;
    }
    guided->initializeAction(guided_actions::Action::Id::Abort);
}

// Runs one press or release and returns whether the name was handled. Without an active vehicle
// nothing runs, and that includes releases.
bool BasicVehicleControl::_executeButtonAction(const QString& action, bool buttonDown)
{
    Vehicle* vehicle = _activeVehicle.data();
    if (!vehicle || action.isEmpty() || action == kNoAction) {
        return false;
    }
    // Only actions that last as long as the button is down react to its release; for the others
    // the press has done everything, and false is returned.
    if (!buttonDown) {
        if (action == QLatin1String("Continuous Zoom In") || action == QLatin1String("Continuous Zoom Out")) {
            emit stopContinuousZoom();
            return true;
        }
        if (action == QLatin1String("Gimbal Pitching Up") || action == QLatin1String("Gimbal Pitching Down")) {
            emit stopContinuousGimbalPitch();
            return true;
        }
        // The name must match the hold that is running. If "Emergency Stop" is being held and a
        // second key bound to "Terminate" is let go, the hold goes on.
        if (requiresHold(action) && _holdAction == action) {
            // Let go before the hold was complete: nothing happens.
            qCInfo(BasicVehicleControlLog) << "released before its hold:" << action;
            _cancelHold();
            return true;
        }
        return false;
    }

    // The vehicle's lists as they are now: a flight mode or camera action named like a
    // fixed action takes its place.
    OrvCameraManager* cameras = vehicle->cameraManager();
    // The helper comes first, and its true result ends the chain; the names below are reached only
    // when it did not take the action. A vehicle without a camera manager contributes an empty
    // list.
    if (emitSharedButtonAction(this, action, vehicle->armed(), vehicle->joystickFlightModes(),
                               cameras ? cameras->assignableActions() : QStringList())) {
        // one of the actions joysticks and keys share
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
    } else if (requiresHold(action)) {
        // Ends the flight only once the button has been held through the whole interval;
        // further presses while it is held change nothing.
        if (!_holdTimer.isActive()) {
            qCInfo(BasicVehicleControlLog) << "hold to fire:" << action << _holdTimer.interval() << "ms";
            _holdAction = action;
            _holdTimer.start();
        }
    } else if (action == QLatin1String("Gripper Close")) {
        emit gripperAction(GRIPPER_ACTION_GRAB);
    } else if (action == QLatin1String("Gripper Open")) {
        emit gripperAction(GRIPPER_ACTION_RELEASE);
    } else if (action == QLatin1String("Abort")) {
        // Counts as handled even when the abort is turned down, because the name itself was known.
        _abort(vehicle);
    } else {
        qCDebug(BasicVehicleControlLog) << "_buttonAction unknown action:" << action;
        return false;
    }
    return true;
}

void BasicVehicleControl::registerQml()
{
    // The flag lets several callers ask for the registration while the type is registered once.
    static bool registered = false;
    if (registered) {
        return;
    }
    registered = true;
    qRegisterMetaType<BasicVehicleControl*>("BasicVehicleControl*");
    // QML may refer to the type and its enums but cannot create an instance; objects have to come
    // from C++.
    qmlRegisterUncreatableType<BasicVehicleControl>("Orvane.BasicVehicleControl", 1, 0, "BasicVehicleControl", QString());
}
