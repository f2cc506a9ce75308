/*
 * Ties the key bindings of a keyboard control to the active vehicle. connectToActiveVehicle stores
 * the vehicle and, once it reports itself valid, builds the list of assignable actions, joins the
 * control's signals to the vehicle, its gimbals and its cameras, and reads the saved bindings. The
 * action list has to be built before the bindings are read, because a saved name that is not found
 * in it is skipped. disconnectFromActiveVehicle undoes the links and has to run before another
 * vehicle is connected, since both work on the one stored pointer.
 */
#include "KeyboardControl.h"

#include <QSettings>

#include "GimbalManager.h"
#include "JoystickActions.h"
#include "MultiVehicleManager.h"
#include "OrvCameraManager.h"
#include "Vehicle.h"

#include "OrvLoggingCategory.h"

ORV_LOGGING_CATEGORY(KeyboardControlLog, "KeyboardControlLog")

KeyboardControl::KeyboardControl(const BasicVehicleControl::KeyboardType& type, int buttonCount,
                                 MultiVehicleManager* multiVehicleManager, QObject* parent)
    : BasicVehicleControl(type, buttonCount, parent)
{
    // A null manager is accepted: the control then works without hearing that vehicles come and
    // go.
    if (multiVehicleManager) {
        connect(multiVehicleManager, &MultiVehicleManager::activeVehicleAvailableChanged, this,
                &KeyboardControl::_vehicleAvailabilityHandler);
    }
    // Virtual calls in a constructor stop at this class, so a _loadSettings override in a subclass
    // does not run here; it gets its turn when a vehicle connects or its flight modes change.
    BasicVehicleControl::_buildActionList(nullptr);
    KeyboardControl::_loadSettings();
}

void KeyboardControl::setMappedButtonAction(Qt::Key button, const QString& action, bool primaryAction)
{
    setButtonAction(int(button), action, primaryAction);
}

int KeyboardControl::indexOfSupportedKey(Qt::Key key) const
{
    return _supportedKeys.indexOf(key);
}

bool KeyboardControl::keyEvent(Qt::Key key, bool buttonDown, bool autoRepeat)
{
    if (!autoRepeat) {
        return keyPressed(key, buttonDown);
    }
    // A repeat changes nothing: it is consumed while the control holds the key.
    const int index = indexOfSupportedKey(key);
    // _supportedKeys and _keyHeld share their indexes. A key outside the table gives -1 and is
    // left for others; the count check keeps the read in range when _keyHeld is shorter than the
    // table.
    return index > 0 && index < _keyHeld.count() && _keyHeld[index];
}

void KeyboardControl::setActive(bool active)
{
    if (_active != active) {
        _active = active;
        emit activeChanged();
    }
}

// Drops the signal links when no vehicle is available any more. The stored pointer stays, so a
// later disconnectFromActiveVehicle still finds it.
void KeyboardControl::_vehicleAvailabilityHandler(bool available)
{
    if (!available && _activeVehicle) {
        _disconnectKeyboardControlFromActiveVehicle();
    }
}

// Flight modes are part of what can be assigned, so a binding skipped earlier because its mode was
// unknown can load now. That works only with the list rebuilt first.
void KeyboardControl::_updateFlightModeList()
{
    _buildActionList(_activeVehicle.data());
    _loadSettings();
}

// Runs once or twice for a vehicle. One that is not valid yet is only stored and watched; its
// isValidChanged leads back here through _reconnectToActiveVehicle, and the second pass does the
// real work. A null vehicle changes nothing and does not clear the stored one.
void KeyboardControl::connectToActiveVehicle(Vehicle* vehicle)
{
    if (!vehicle) {
        return;
    }
    _activeVehicle = vehicle;
    if (vehicle->isValid()) {
        qCDebug(KeyboardControlLog) << "connectToActiveVehicle" << "Vehicle ready disconnect validity signal for " << this;
        // The wait is over: without this, each later change of validity would rebuild the list and
        // reload the bindings.
        disconnect(vehicle, &Vehicle::isValidChanged, this, &KeyboardControl::_reconnectToActiveVehicle);
        _buildActionList(vehicle);
        _connectKeyboardWithActiveVehicle();
        _loadSettings();
    } else {
        qCDebug(KeyboardControlLog) << "connectToActiveVehicle" << "Vehicle not ready " << this;
        // Still invalid after a change of validity means this line runs again for the same
        // vehicle; the unique connection keeps that from stacking up calls.
        connect(vehicle, &Vehicle::isValidChanged, this, &KeyboardControl::_reconnectToActiveVehicle, Qt::UniqueConnection);
    }
}

void KeyboardControl::_reconnectToActiveVehicle()
{
    connectToActiveVehicle(_activeVehicle.data());
}

// The links are cut while _activeVehicle is still set, because the helper reads the vehicle from
// it; clearing the pointer first would leave them in place. Calling this with no vehicle does
// nothing.
void KeyboardControl::disconnectFromActiveVehicle()
{
    if (!_activeVehicle) {
        return;
    }
    qCDebug(KeyboardControlLog) << "disconnectFromActiveVehicle" << keyboardTypeName(_type);
    disconnect(_activeVehicle.data(), &Vehicle::isValidChanged, this, &KeyboardControl::_reconnectToActiveVehicle);
    _disconnectKeyboardControlFromActiveVehicle();
    _cancelHold();
    _activeVehicle = nullptr;
}

// Every link made here has its counterpart in _disconnectKeyboardControlFromActiveVehicle; a new
// one must be added to both, or the keys keep steering a vehicle that is no longer active. Unique
// connections let this run again without one key press triggering a command twice.
void KeyboardControl::_connectKeyboardWithActiveVehicle()
{
    Vehicle* vehicle = _activeVehicle.data();
    if (!vehicle) {
        return;
    }
    qCDebug(KeyboardControlLog) << "Connect keyboard to vehicle: " << vehicle->id();
    connect(this, &BasicVehicleControl::setArmed, vehicle, &Vehicle::setArmed, Qt::UniqueConnection);
    connect(this, &BasicVehicleControl::setVtolInFwdFlight, vehicle, &Vehicle::setVtolInFwdFlight, Qt::UniqueConnection);
    connect(this, &BasicVehicleControl::setFlightMode, vehicle, &Vehicle::setFlightMode, Qt::UniqueConnection);
    connect(this, &BasicVehicleControl::emergencyStop, vehicle, &Vehicle::emergencyStop, Qt::UniqueConnection);
    connect(this, &BasicVehicleControl::gripperAction, vehicle, &Vehicle::setGripperAction, Qt::UniqueConnection);
    connect(vehicle, &Vehicle::flightModesChanged, this, &KeyboardControl::_updateFlightModeList, Qt::UniqueConnection);
    // A vehicle may have no gimbal manager or no camera manager; the other links are made all the
    // same.
    if (GimbalManager* gimbals = vehicle->gimbalManager()) {
        connect(this, &BasicVehicleControl::gimbalPitchStep, gimbals, &GimbalManager::gimbalPitchStep, Qt::UniqueConnection);
        connect(this, &BasicVehicleControl::gimbalYawStep, gimbals, &GimbalManager::gimbalYawStep, Qt::UniqueConnection);
        connect(this, &BasicVehicleControl::centerGimbal, gimbals, &GimbalManager::centerGimbal, Qt::UniqueConnection);
    }
    if (OrvCameraManager* cameras = vehicle->cameraManager()) {
        cameras->connectToKeyboardControl(this, true);
    }
}

void KeyboardControl::_disconnectKeyboardControlFromActiveVehicle()
{
    Vehicle* vehicle = _activeVehicle.data();
    if (!vehicle) {
        return;
    }
    disconnect(this, &BasicVehicleControl::setArmed, vehicle, &Vehicle::setArmed);
    disconnect(this, &BasicVehicleControl::setVtolInFwdFlight, vehicle, &Vehicle::setVtolInFwdFlight);
    disconnect(this, &BasicVehicleControl::setFlightMode, vehicle, &Vehicle::setFlightMode);
    disconnect(this, &BasicVehicleControl::emergencyStop, vehicle, &Vehicle::emergencyStop);
    disconnect(this, &BasicVehicleControl::gripperAction, vehicle, &Vehicle::setGripperAction);
    disconnect(vehicle, &Vehicle::flightModesChanged, this, &KeyboardControl::_updateFlightModeList);
    if (GimbalManager* gimbals = vehicle->gimbalManager()) {
        disconnect(this, &BasicVehicleControl::gimbalPitchStep, gimbals, &GimbalManager::gimbalPitchStep);
        disconnect(this, &BasicVehicleControl::gimbalYawStep, gimbals, &GimbalManager::gimbalYawStep);
        disconnect(this, &BasicVehicleControl::centerGimbal, gimbals, &GimbalManager::centerGimbal);
    }
    if (OrvCameraManager* cameras = vehicle->cameraManager()) {
        cameras->connectToKeyboardControl(this, false);
    }
}

void KeyboardControl::_setKeyboardButtonAction(const Qt::Key& key, const QString& action)
{
    const int index = indexOfSupportedKey(key);
    if (_validButton(index)) {
        setButtonAction(index, action, true);
    }
}

bool KeyboardControl::_hasKeyboardButtonAction(const Qt::Key& key) const
{
    // For these two helpers the position of the key in _supportedKeys is the button number.
    const int index = indexOfSupportedKey(key);
    if (!_validButton(index)) {
        return false;
    }
    const AssignedButtonAction* binding = _buttonActionArray[index];
    // An empty slot and a slot holding kNoAction both count as unassigned.
    return binding && binding->action != kNoAction;
}

// Reads the bindings from the group BasicVehicleControls/<keyboard type>, one set of numbered keys
// for each button: button 3 uses ButtonActionName3, ButtonSecondaryActionName3,
// ButtonActionRepeat3 and so on. A slot is replaced only when its saved primary action can be
// assigned at the moment; otherwise it keeps what it holds.
void KeyboardControl::_loadSettings()
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("BasicVehicleControls"));
    settings.beginGroup(keyboardTypeName(_type));
    for (int i = 0; i < _buttonCount; ++i) {
        const QString key = QStringLiteral("ButtonActionName%1").arg(i);
        const QString a = settings.value(key).toString();
        const QString b = settings.value(QStringLiteral("ButtonSecondaryActionName%1").arg(i)).toString();
        // A secondary action counts only next to a primary one; alone it is logged and ignored.
        if (a.isEmpty()) {
            if (!b.isEmpty()) {
                qCDebug(KeyboardControlLog) << "Button" << i << " warning B is not empty in settings, b=" << b;
            }
            continue;
        }
        qCDebug(KeyboardControlLog) << "Loading setting for button:" << i << key << a;
        if (_findAssignableButtonAction(a) < 0 || a == kNoAction) {
            continue;
        }
        if (_buttonActionArray[i]) {
            // Deletion waits for the event loop, so a caller further up the stack that still uses
            // the old binding does not lose it under its feet.
            _buttonActionArray[i]->deleteLater();
        }
        auto* binding = new AssignedButtonAction(this, a);
        binding->repeat = settings.value(QStringLiteral("ButtonActionRepeat%1").arg(i), false).toBool();
        binding->buttonTime.start();
        _buttonActionArray[i] = binding;
        // The secondary action passes the same test as the primary. If it fails, the button keeps
        // its primary action alone.
        if (!b.isEmpty() && _findAssignableButtonAction(b) >= 0 && b != kNoAction) {
            binding->secondaryAction = b;
            binding->secondaryActionType = uint8_t(settings.value(QStringLiteral("ButtonSecondaryActionType%1").arg(i), 0).toInt());
            // The combo button has a meaning for this type only, so it is not read for the others.
            if (binding->secondaryActionType == AssignedButtonAction::COMBO) {
                binding->buttonCombo = uint8_t(settings.value(QStringLiteral("ButtonCombo%1").arg(i), 0).toInt());
            }
        }
    }
    emit buttonActionsChanged();
}
