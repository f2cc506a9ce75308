#pragma once

#include <QList>
#include <QLoggingCategory>
#include <QPointer>
#include <QSet>

#include <memory>

#include "OrvToolbox.h"

Q_DECLARE_LOGGING_CATEGORY(KeyboardInputManagerLog)

class Joystick;
class KeyboardControl;
class QQuickWindow;
class Vehicle;
namespace vehicle_apps {
class VehicleApp;
class VehicleApps;
}

/// Flies the vehicle, steers the camera tracker and fires vehicle actions from the
/// keyboard: owns the three keyboard controls, decides which are active and filters
/// the keys of the windows where keyboard control is allowed.
class KeyboardInputManager : public OrvTool
{
    Q_OBJECT
    Q_PROPERTY(bool trackerControlVisible READ trackerControlVisible NOTIFY trackerControlVisibleChanged)

public:
    KeyboardInputManager(OrvApplication* app, OrvToolbox* toolbox);
    ~KeyboardInputManager() override;

    void setToolbox(OrvToolbox* toolbox) override;
    /// Creates the filter and the controls and wires the manager; once, at UI boot.
    void init();

    bool trackerControlVisible() const { return _trackerControlVisible; }
    bool textFieldInFocus() const { return _textFieldInFocus; }
    bool manualControlActive() const { return _manualControlActive; }
    bool trackerControlActive() const { return _trackerControlActive; }

    Q_INVOKABLE KeyboardControl* getKeyboardControlByIndex(int index) const;
    Q_INVOKABLE void setupEventFilter(bool install, QQuickWindow* window);
    Q_INVOKABLE void setTextFieldInFocus(bool newTextFieldInFocus);

    /// Every control forgets its held keys (the sticks return to neutral).
    void flushAllKeys();

    static void registerQmlTypes();

signals:
    void trackerControlVisibleChanged();

private slots:
    void _setActiveKeyboardControl(int index, bool active);
    void _activeVehicleChanged(Vehicle* vehicle);
    void _newAppsAvailable();
    void _updateManualControlActive();
    void _updateTrakcerControlActive();
    void _connectActiveJoystickWithKeyboard(Joystick* joystick);

private:
    class KIMEventFilter;

    void _setManualControlActive(bool active);
    void _setTrackerControlActive(bool active);
    void _setTrackerControlVisible(bool visible);
    void _updateTrackingServiceApp();
    bool _filterKey(QObject* watched, QEvent* event);

    KIMEventFilter*                             _eventFilter = nullptr;
    QList<KeyboardControl*>                     _controls;
    QPointer<Vehicle>                           _activeVehicle;
    QPointer<Joystick>                          _activeJoystick;
    QSet<QQuickWindow*>                         _windows;
    std::shared_ptr<vehicle_apps::VehicleApps>  _vehicleApps;
    std::shared_ptr<vehicle_apps::VehicleApp>   _trackingServiceApp;
    bool _manualControlActive = false;
    bool _trackerControlActive = false;
    bool _trackerControlVisible = false;
    bool _textFieldInFocus = false;
};

Q_DECLARE_METATYPE(KeyboardInputManager*)
