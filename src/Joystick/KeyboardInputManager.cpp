/*
 * Takes key events from the registered windows and offers them to three keyboard controls, while
 * tracking which of those may be active. init creates the event filter and the controls, and has
 * to run before setupEventFilter can register a window. Changes of vehicle, joystick, settings or
 * registry data lead to _updateManualControlActive and _updateTrakcerControlActive, which work out
 * the state afresh from all their conditions. Whenever releases could be missed, as on loss of
 * focus, held keys are flushed so that none stays pressed.
 */
#include "KeyboardInputManager.h"

#include <QKeyEvent>
#include <QQmlEngine>
#include <QQuickWindow>

#include "AppSettings.h"
#include "Fact.h"
#include "Joystick.h"
#include "JoystickManager.h"
#include "KeyboardButtonListControl.h"
#include "KeyboardManualControl.h"
#include "KeyboardPIPControl.h"
#include "MultiVehicleManager.h"
#include "RegistryUiAdapter.h"
#include "SettingsManager.h"
#include "Vehicle.h"
#include "VehicleApp.h"
#include "VehicleApps.h"

#include "OrvLoggingCategory.h"

ORV_LOGGING_CATEGORY(KeyboardInputManagerLog, "KeyboardInputManagerLog")

namespace {
// Finding this app on the vehicle is enough to offer the tracker control, even when the registry
// reports no keyboard controls.
const vehicle_apps::AppIdentity kTrackingService { QStringLiteral("duv.tarvexon"), QStringLiteral("tracking-service") };
}

// Forwards events to the manager's private _filterKey. It is a child of the manager, which
// therefore deletes it.
class KeyboardInputManager::KIMEventFilter : public QObject
{
public:
    explicit KIMEventFilter(KeyboardInputManager* manager) : QObject(manager), _manager(manager) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Returning true ends the event here: the window does not get the key.
        return _manager->_filterKey(watched, event) || QObject::eventFilter(watched, event);
    }

private:
    KeyboardInputManager* _manager;
};

KeyboardInputManager::KeyboardInputManager(OrvApplication* app, OrvToolbox* toolbox)
    : OrvTool(app, toolbox)
{
}

KeyboardInputManager::~KeyboardInputManager()
{
    // Children are deleted after this body has run, so _eventFilter is still valid. If init never
    // ran, the set is empty, because setupEventFilter refuses windows without a filter.
    for (QQuickWindow* window : qAsConst(_windows)) {
        window->removeEventFilter(_eventFilter);
    }
}

void KeyboardInputManager::registerQmlTypes()
{
    // QML can use these two types by name, for their properties and methods, but cannot create
    // objects of them.
    qmlRegisterUncreatableType<KeyboardInputManager>("Orvane.KeyboardInputManager", 1, 0, "KeyboardInputManager", QString());
    qmlRegisterUncreatableType<KeyboardControl>("Orvane.KeyboardControl", 1, 0, "KeyboardControl", QString());
    qRegisterMetaType<KeyboardInputManager*>("KeyboardInputManager *");
    qRegisterMetaType<KeyboardControl*>("KeyboardControl *");
    qRegisterMetaType<KeyboardManualControl*>("KeyboardManualControl *");
    qRegisterMetaType<KeyboardPIPControl*>("KeyboardPIPControl *");
    qRegisterMetaType<KeyboardButtonListControl*>("KeyboardButtonListControl *");
}

void KeyboardInputManager::setToolbox(OrvToolbox* toolbox)
{
    OrvTool::setToolbox(toolbox);
    // Without this, the QML engine could take ownership of an object without a parent that is
    // handed to it from an invokable call, and garbage collect it.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}

void KeyboardInputManager::init()
{
    // The filter doubles as the mark that init has run; a second call would add the controls and
    // connections again.
    if (_eventFilter) {
        return;
    }
    _eventFilter = new KIMEventFilter(this);
    MultiVehicleManager* vehicles = _toolbox ? _toolbox->multiVehicleManager() : nullptr;
    // The order of these three lines matters: the keyboard types are used as indexes into
    // _controls, and _filterKey goes by position too. The 95 buttons are the key codes 0x20 to
    // 0x7E: 126 - 32 + 1 = 95.
    _controls << new KeyboardButtonListControl(BasicVehicleControl::BUTTON_MAPPING_LIST_KB, 95, vehicles, this);
    _controls << new KeyboardManualControl(BasicVehicleControl::MANUAL_CONTROL_KB, 9, vehicles, this);
    _controls << new KeyboardPIPControl(BasicVehicleControl::PIP_CONTROL_KB, 5, vehicles, this);
    if (vehicles) {
        connect(vehicles, &MultiVehicleManager::activeVehicleChanged, this, &KeyboardInputManager::_activeVehicleChanged);
    }
    AppSettings* appSettings = _toolbox && _toolbox->settingsManager() ? _toolbox->settingsManager()->appSettings() : nullptr;
    if (appSettings) {
        connect(appSettings->enableKBFlightControl(), &Fact::rawValueChanged, this,
                &KeyboardInputManager::_updateManualControlActive);
    }
    // The signal reports later changes only, so the starting state is worked out by hand. The
    // tracker control and the joystick below get the same treatment.
    _updateManualControlActive();
    if (appSettings) {
        connect(appSettings->enablePIPControl(), &Fact::rawValueChanged, this,
                &KeyboardInputManager::_updateTrakcerControlActive);
    }
    _updateTrakcerControlActive();
    if (JoystickManager* joysticks = _toolbox ? _toolbox->joystickManager() : nullptr) {
        connect(joysticks, &JoystickManager::activeJoystickChanged, this,
                &KeyboardInputManager::_connectActiveJoystickWithKeyboard, Qt::UniqueConnection);
        _connectActiveJoystickWithKeyboard(joysticks->activeJoystick());
    }
    // A vehicle that became active before init sent its signal unheard, so the handler is called
    // directly.
    if (vehicles && vehicles->activeVehicle()) {
        _activeVehicleChanged(vehicles->activeVehicle());
    }
}

// Returns true when a control consumed the key. Focus events return false even after a flush,
// since the window needs them as well.
bool KeyboardInputManager::_filterKey(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::FocusOut || type == QEvent::WindowDeactivate || type == QEvent::Hide) {
        // The window no longer gets the keys: their releases would never come.
        if (_windows.contains(qobject_cast<QQuickWindow*>(watched))) {
            qCDebug(KeyboardInputManagerLog) << "window lost the keyboard, flushing keys";
            flushAllKeys();
        }
        return false;
    }
    // While a text field has the focus, keys pass through untouched, so typing does not trigger
    // actions.
    if ((type != QEvent::KeyPress && type != QEvent::KeyRelease) || _textFieldInFocus) {
        return false;
    }
    auto* keyEvent = static_cast<QKeyEvent*>(event);
    const auto key = static_cast<Qt::Key>(keyEvent->key());
    const bool buttonDown = type == QEvent::KeyPress;
    // Goes from the last control to the first, so with three controls the order is 2, 1, 0. The
    // first active control that takes the key ends the search: a key used by both the tracker
    // control and the button list goes to the tracker control.
    for (int index = _controls.count() - 1; index >= 0; --index) {
        KeyboardControl* control = _controls.at(index);
        if (control->active()) {
            if (control->keyEvent(key, buttonDown, keyEvent->isAutoRepeat())) {
                if (buttonDown) {
                    qCDebug(KeyboardInputManagerLog) << BasicVehicleControl::keyboardTypeName(control->keyboardType())
                                                     << "consumed key" << key;
                }
                return true;
            }
        } else {
            // The base setActive changes only the flag. A control switched off with a key down
            // forgets that key here, at the next key event that gets this far.
            control->flushKeys();
            if (index == 0) {
                qCDebug(KeyboardInputManagerLog) << BasicVehicleControl::keyboardTypeName(control->keyboardType()) << "INACTIVE";
            }
        }
    }
    return false;
}

void KeyboardInputManager::flushAllKeys()
{
    for (KeyboardControl* control : qAsConst(_controls)) {
        control->flushKeys();
    }
}

// Returns null for an index outside 0 to 2, and for every index before init, when the list is
// still empty. Callers have to check.
KeyboardControl* KeyboardInputManager::getKeyboardControlByIndex(int index) const
{
    if (index < 0 || index > 2 || index >= _controls.count()) {
        qCDebug(KeyboardInputManagerLog) << "Warning, returning null keyboard";
        return nullptr;
    }
    KeyboardControl* control = _controls.at(index);
    if (!control) {
        qCDebug(KeyboardInputManagerLog) << "KeyboardControl cast failed";
    }
    return control;
}

void KeyboardInputManager::_setActiveKeyboardControl(int index, bool active)
{
    KeyboardControl* control = getKeyboardControlByIndex(index);
    if (!control) {
        qCWarning(KeyboardInputManagerLog) << "No valid keyboard at index=" << index;
        return;
    }
    if (control->active() != active) {
        qCDebug(KeyboardInputManagerLog) << "Set active:" << BasicVehicleControl::keyboardTypeName(control->keyboardType())
                                         << active;
        control->setActive(active);
    }
}

// Manual control needs all of these: a vehicle, a registry adapter that reports keyboard controls,
// the setting, and no enabled joystick. The vehicle check has to stay first because the next one
// dereferences it. With a joystick connected but disabled, the keyboard may still fly.
void KeyboardInputManager::_updateManualControlActive()
{
    bool result = false;
    AppSettings* appSettings = _toolbox && _toolbox->settingsManager() ? _toolbox->settingsManager()->appSettings() : nullptr;
    if (!_activeVehicle) {
        qCDebug(KeyboardInputManagerLog) << "_updateManualControlActive" << "failed Active vehcle check.";
    } else if (!_activeVehicle->registryUiAdapter() || !_activeVehicle->registryUiAdapter()->hasKeyboardControls()) {
        qCDebug(KeyboardInputManagerLog) << "_updateManualControlActive" << "failed Vehicle Identity check.";
    } else if (!appSettings || !appSettings->enableKBFlightControl()->rawValue().toBool()) {
        qCDebug(KeyboardInputManagerLog) << "_updateManualControlActive" << "failed Setting check.";
    } else if (_activeJoystick && _activeJoystick->enabled()) {
        qCDebug(KeyboardInputManagerLog) << "_updateManualControlActive" << "failed Joystick check.";
    } else {
        qCDebug(KeyboardInputManagerLog) << "_updateManualControlActive" << "passed all checks!";
        result = true;
    }
    _setManualControlActive(result);
}

void KeyboardInputManager::_setManualControlActive(bool active)
{
    // The flag remembers the last result, so repeated updates with the same outcome do not reach
    // the control.
    if (_manualControlActive != active) {
        _manualControlActive = active;
        _setActiveKeyboardControl(BasicVehicleControl::MANUAL_CONTROL_KB, active);
    }
}

// Visible and active are separate results. The vehicle decides whether the control is offered; the
// setting then decides whether it takes keys. For example, with the tracking app found and the
// setting off, it is visible but inactive.
void KeyboardInputManager::_updateTrakcerControlActive()
{
    AppSettings* appSettings = _toolbox && _toolbox->settingsManager() ? _toolbox->settingsManager()->appSettings() : nullptr;
    if (!_activeVehicle) {
        qCDebug(KeyboardInputManagerLog) << "_updateTrakcerControlActive" << "failed Active vehcle check.";
        _setTrackerControlActive(false);
        _setTrackerControlVisible(false);
    } else if (_trackingServiceApp
               || (_activeVehicle->registryUiAdapter() && _activeVehicle->registryUiAdapter()->hasKeyboardControls())) {
        _setTrackerControlVisible(true);
        if (appSettings && appSettings->enablePIPControl()->rawValue().toBool()) {
            qCDebug(KeyboardInputManagerLog) << "_updateTrakcerControlActive" << "passed all checks!";
            _setTrackerControlActive(true);
        } else {
            qCDebug(KeyboardInputManagerLog) << "_updateTrakcerControlActive" << "failed Setting check.";
            _setTrackerControlActive(false);
        }
    } else {
        qCDebug(KeyboardInputManagerLog) << "_updateTrakcerControlActive" << "failed Vehicle Identity and Apps check.";
        _setTrackerControlActive(false);
        _setTrackerControlVisible(false);
    }
}

void KeyboardInputManager::_setTrackerControlActive(bool active)
{
    if (_trackerControlActive != active) {
        _trackerControlActive = active;
        _setActiveKeyboardControl(BasicVehicleControl::PIP_CONTROL_KB, active);
    }
}

void KeyboardInputManager::_setTrackerControlVisible(bool visible)
{
    if (_trackerControlVisible != visible) {
        _trackerControlVisible = visible;
        emit trackerControlVisibleChanged();
    }
}

// Moves everything from the old vehicle to the new one; null means there is no vehicle now.
void KeyboardInputManager::_activeVehicleChanged(Vehicle* vehicle)
{
    // The QPointer is null if the old vehicle has been destroyed, and Qt has then dropped its
    // connections already.
    if (_activeVehicle) {
        disconnect(_activeVehicle.data(), &Vehicle::registryLoadedChanged, this, &KeyboardInputManager::_updateManualControlActive);
        disconnect(_activeVehicle.data(), &Vehicle::registryLoadedChanged, this, &KeyboardInputManager::_updateTrakcerControlActive);
    }
    // The update functions read _activeVehicle, so it is set before they run. The tracking app is
    // looked up before the tracker update, which would otherwise decide on the app of the previous
    // vehicle.
    _activeVehicle = vehicle;
    _updateManualControlActive();
    _updateTrackingServiceApp();
    _updateTrakcerControlActive();
    if (vehicle) {
        qCDebug(KeyboardInputManagerLog) << "_activeVehicleChanged" << vehicle->id();
        connect(vehicle, &Vehicle::registryLoadedChanged, this, &KeyboardInputManager::_updateManualControlActive, Qt::UniqueConnection);
        connect(vehicle, &Vehicle::registryLoadedChanged, this, &KeyboardInputManager::_updateTrakcerControlActive, Qt::UniqueConnection);
        for (KeyboardControl* control : qAsConst(_controls)) {
            // Disconnecting has to come first: connecting overwrites the control's stored vehicle,
            // and the links to the old one could then no longer be found.
            control->disconnectFromActiveVehicle();
            control->connectToActiveVehicle(vehicle);
        }
        // The button list has no setting or registry check of its own; the arrival of a vehicle
        // switches it on.
        KeyboardControl* buttonList = getKeyboardControlByIndex(BasicVehicleControl::BUTTON_MAPPING_LIST_KB);
        if (buttonList && !buttonList->active()) {
            qCDebug(KeyboardInputManagerLog) << "buttonListKb" << buttonList << "active" << false;
            _setActiveKeyboardControl(BasicVehicleControl::BUTTON_MAPPING_LIST_KB, true);
        }
    } else {
        for (KeyboardControl* control : qAsConst(_controls)) {
            control->disconnectFromActiveVehicle();
        }
    }
}

void KeyboardInputManager::_updateTrackingServiceApp()
{
    // Cleared first because _newAppsAvailable returns at once while an app is set, which would
    // keep the app of the previous vehicle.
    _trackingServiceApp.reset();
    if (_vehicleApps) {
        // Has to come before the reset, which gives up the pointer that disconnect needs.
        disconnect(_vehicleApps.get(), &vehicle_apps::VehicleApps::newAppsAvailable, this, &KeyboardInputManager::_newAppsAvailable);
        _vehicleApps.reset();
    }
    if (!_activeVehicle) {
        return;
    }
    _vehicleApps = _activeVehicle->vehicleApps();
    if (_vehicleApps) {
        connect(_vehicleApps.get(), &vehicle_apps::VehicleApps::newAppsAvailable, this, &KeyboardInputManager::_newAppsAvailable);
    }
    // Picks up an app that is listed already, without waiting for the signal.
    _newAppsAvailable();
}

// Once found, the app is kept, and later signals change nothing until _updateTrackingServiceApp
// clears it.
void KeyboardInputManager::_newAppsAvailable()
{
    if (_trackingServiceApp || !_vehicleApps) {
        return;
    }
    _trackingServiceApp = _vehicleApps->get(kTrackingService);
}

// Follows the enabled state of the active joystick only. Null is valid and counts as no joystick,
// which lets manual control pass that check.
void KeyboardInputManager::_connectActiveJoystickWithKeyboard(Joystick* joystick)
{
    if (_activeJoystick) {
        disconnect(_activeJoystick.data(), &Joystick::enabledChanged, this, &KeyboardInputManager::_updateManualControlActive);
    }
    _activeJoystick = joystick;
    _updateManualControlActive();
    if (joystick) {
        connect(joystick, &Joystick::enabledChanged, this, &KeyboardInputManager::_updateManualControlActive, Qt::UniqueConnection);
    }
}

void KeyboardInputManager::setTextFieldInFocus(bool newTextFieldInFocus)
{
    if (newTextFieldInFocus == _textFieldInFocus) {
        return;
    }
    // From here on _filterKey ignores releases as well, so a key held while the field gains focus
    // would stay pressed, and a stick deflected. value() gives null for a missing index, which
    // covers a call before init.
    if (!_textFieldInFocus && newTextFieldInFocus) {
        if (KeyboardControl* tracker = _controls.value(BasicVehicleControl::PIP_CONTROL_KB)) {
            tracker->flushKeys();
        }
        if (KeyboardControl* manual = _controls.value(BasicVehicleControl::MANUAL_CONTROL_KB)) {
            manual->flushKeys();
        }
    }
    _textFieldInFocus = newTextFieldInFocus;
}

// Starts or stops listening to a window. Adding a window twice or removing an unknown one does
// nothing, and before init the call is only logged.
void KeyboardInputManager::setupEventFilter(bool install, QQuickWindow* window)
{
    if (!_eventFilter) {
        qCDebug(KeyboardInputManagerLog) << "setupEventFilter" << "Warning, event filter is null.";
        return;
    }
    if (!window) {
        qCDebug(KeyboardInputManagerLog) << "setupEventFilter" << "Warning, window is null.";
        return;
    }
    if (install) {
        if (!_windows.contains(window)) {
            // The set is also what _filterKey checks on loss of focus and what the destructor
            // walks through, so it has to match the windows that carry the filter.
            _windows.insert(window);
            window->installEventFilter(_eventFilter);
            // A window that goes away takes its place in the set with it.
            connect(window, &QObject::destroyed, this, [this, window]() { _windows.remove(window); });
            qCDebug(KeyboardInputManagerLog) << "setupEventFilter" << "installed";
        }
    } else if (_windows.contains(window)) {
        window->removeEventFilter(_eventFilter);
        _windows.remove(window);
        // The keys still held are never seen released through this window.
        flushAllKeys();
        qCDebug(KeyboardInputManagerLog) << "setupEventFilter" << "removed";
    }
}
