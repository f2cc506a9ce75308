/*
 * Turns arrow keys into tracker nudges, handed out at a steady pace through a queue. Each accepted
 * key event updates _keyHeld and at once appends the resulting pitch and yaw, if not both zero, to
 * _rates, while a timer takes out one pair per tick and emits it as manualControlTracker. The
 * timer runs only while control is active. The vehicle's camera manager is told to connect to this
 * object or let go of it as the active vehicle changes.
 */
#include "KeyboardPIPControl.h"

#include "JoystickActions.h"
#include "OrvCameraManager.h"
#include "QmlObjectListModel.h"
#include "Vehicle.h"

#include "OrvLoggingCategory.h"

ORV_LOGGING_CATEGORY(KeyboardPIPControlLog, "KeyboardPIPControlLog")

namespace {
const char* const kActions[] = { "Tracker Up", "Tracker Down", "Tracker Left", "Tracker Right" };
}

KeyboardPIPControl::KeyboardPIPControl(const BasicVehicleControl::KeyboardType& type, int buttonCount,
                                       MultiVehicleManager* multiVehicleManager, QObject* parent)
    : KeyboardControl(type, buttonCount, multiVehicleManager, parent)
{
    // Five flags for the five keys of _supportedKeys; Space at index 0 only fills its place, since
    // keyPressed refuses index 0.
    for (int i = 0; i < 5; ++i) {
        _keyHeld.append(false);
    }
    _timer.setInterval(kTickMsecs);
    _timer.setSingleShot(true);
    QObject::connect(&_timer, &QTimer::timeout, this, [this]() { _tick(); });
    _supportedKeys = { Qt::Key_Space, Qt::Key_Up, Qt::Key_Left, Qt::Key_Down, Qt::Key_Right };
}

bool KeyboardPIPControl::keyPressed(Qt::Key key, bool buttonDown)
{
    const int index = indexOfSupportedKey(key);
    if (index <= 0 || index >= _keyHeld.count()) {
        return false;
    }
    _keyHeld[index] = buttonDown;
    _convertValidKeys();
    return true;
}

bool KeyboardPIPControl::keyEvent(Qt::Key key, bool buttonDown, bool)
{
    return keyPressed(key, buttonDown);
}

void KeyboardPIPControl::_convertValidKeys()
{
    bool up = false, down = false, left = false, right = false;
    for (int i = 0; i < _keyHeld.count() && i < _buttonActionArray.count(); ++i) {
        const AssignedButtonAction* binding = _buttonActionArray[i];
        if (!_keyHeld[i] || !binding) {
            continue;
        }
        const QString& action = binding->action;
        if (action.compare(QLatin1String("Tracker Up"), Qt::CaseInsensitive) == 0) {
            up = true;
        } else if (action.compare(QLatin1String("Tracker Down"), Qt::CaseInsensitive) == 0) {
            down = true;
        } else if (action.compare(QLatin1String("Tracker Left"), Qt::CaseInsensitive) == 0) {
            left = true;
        } else if (action.compare(QLatin1String("Tracker Right"), Qt::CaseInsensitive) == 0) {
            right = true;
        } else {
            qCDebug(KeyboardPIPControlLog) << "no matching action=" << action;
        }
    }
    // Opposite arrows cancel out: Up with Down gives pitch 0, while Up with Left gives (1, -1).
    // Releasing the last arrow gives (0, 0), which is not queued.
    const float pitch = up == down ? 0.f : (up ? 1.f : -1.f);
    const float yaw = left == right ? 0.f : (right ? 1.f : -1.f);
    if (pitch != 0 || yaw != 0) {
        _appendPIPControlData(pitch, yaw);
    }
}

void KeyboardPIPControl::_appendPIPControlData(float pitch, float yaw)
{
    // Values come in pairs, so the count is even and grows to 10 at most. A sixth pair empties the
    // queue and is itself dropped, which limits the lag behind the keys to five ticks, 850 ms at
    // 170 ms each.
    if (_rates.count() <= kQueueCapacity - 1) {
        _rates << pitch << yaw;
    } else {
        _rates.clear();
    }
}

void KeyboardPIPControl::_tick()
{
    // The timer is single-shot, so each tick has to start it again. Doing so before the emit means
    // that a receiver calling setActive(false) during the signal really stops it; started
    // afterwards, the timer would run on.
    _timer.start();
    if (_activeVehicle && _rates.count() >= 2) {
        const float pitch = _rates.takeFirst();
        const float yaw = _rates.takeFirst();
        emit manualControlTracker(pitch, yaw);
    }
}

void KeyboardPIPControl::setActive(bool active)
{
    flushKeys();
    KeyboardControl::setActive(active);
    if (active && !_timer.isActive()) {
        _timer.start();
    } else if (!active && _timer.isActive()) {
        _timer.stop();
    }
}

void KeyboardPIPControl::flushKeys()
{
    for (bool& held : _keyHeld) {
        held = false;
    }
}

void KeyboardPIPControl::setMappedButtonAction(Qt::Key button, const QString& action, bool primaryAction)
{
    const int index = indexOfSupportedKey(button);
    if (index <= 0) {
        return;
    }
    setButtonAction(index, action, primaryAction);
}

void KeyboardPIPControl::_buildActionList(Vehicle* vehicle)
{
    Q_UNUSED(vehicle)
    _clearAssignableActions();
    for (const char* name : kActions) {
        _assignableButtonActions->append(new AssignableButtonAction(this, QString::fromLatin1(name), true));
    }
    _setActionTitles();
}

void KeyboardPIPControl::_loadSettings()
{
    KeyboardControl::_loadSettings();
    const struct { Qt::Key key; const char* action; } defaults[] = {
        { Qt::Key_Up, "Tracker Up" }, { Qt::Key_Left, "Tracker Left" },
        { Qt::Key_Down, "Tracker Down" }, { Qt::Key_Right, "Tracker Right" },
    };
    // Comes after the base class has loaded its settings, so an arrow that already has an action
    // keeps it.
    for (const auto& entry : defaults) {
        if (!_hasKeyboardButtonAction(entry.key)) {
            setMappedButtonAction(entry.key, QString::fromLatin1(entry.action), true);
        }
    }
}

void KeyboardPIPControl::_connectKeyboardWithActiveVehicle()
{
    if (Vehicle* vehicle = _activeVehicle.data()) {
        if (OrvCameraManager* cameras = vehicle->cameraManager()) {
            cameras->connectToKeyboardControl(this, true);
        }
    }
}

// Has to run while _activeVehicle is still the vehicle being left, so that its camera manager is
// the one let go. The keys are flushed even when there is no vehicle.
void KeyboardPIPControl::_disconnectKeyboardControlFromActiveVehicle()
{
    if (Vehicle* vehicle = _activeVehicle.data()) {
        if (OrvCameraManager* cameras = vehicle->cameraManager()) {
            cameras->connectToKeyboardControl(this, false);
        }
    }
    flushKeys();
}
