#pragma once

#include <QList>
#include <QLoggingCategory>

#include "BasicVehicleControl.h"

Q_DECLARE_LOGGING_CATEGORY(KeyboardControlLog)

class MultiVehicleManager;

/// Base of the keyboard controls: each button is a key; adds the active flag, the
/// table of supported keys, the saved key bindings and following the active vehicle.
class KeyboardControl : public BasicVehicleControl
{
    Q_OBJECT
    Q_PROPERTY(bool active READ active NOTIFY activeChanged)

public:
    KeyboardControl(const BasicVehicleControl::KeyboardType& type, int buttonCount,
                    MultiVehicleManager* multiVehicleManager, QObject* parent);

    Q_INVOKABLE virtual void setMappedButtonAction(Qt::Key button, const QString& action, bool primaryAction);
    Q_INVOKABLE virtual int  indexOfSupportedKey(Qt::Key key) const;

    /// Offers one key press or release; true when the control consumed it.
    virtual bool keyPressed(Qt::Key key, bool buttonDown) = 0;
    /// The same with the auto-repeat flag of the key event. A held key repeats its
    /// presses (and on some platforms its releases): by default a repeat is taken as
    /// the key still being held, and consumed when the control takes the key at all.
    virtual bool keyEvent(Qt::Key key, bool buttonDown, bool autoRepeat);
    /// Forgets every held key.
    virtual void flushKeys() {}
    virtual void setActive(bool active);
    bool active() const { return _active; }

    void connectToActiveVehicle(Vehicle* vehicle);
    void disconnectFromActiveVehicle();

signals:
    void activeChanged();

protected slots:
    void _vehicleAvailabilityHandler(bool available);
    virtual void _updateFlightModeList();

protected:
    virtual void _loadSettings();
    virtual void _connectKeyboardWithActiveVehicle();
    virtual void _disconnectKeyboardControlFromActiveVehicle();

    void _setKeyboardButtonAction(const Qt::Key& key, const QString& action);
    bool _hasKeyboardButtonAction(const Qt::Key& key) const;

    bool            _active = false;
    QList<Qt::Key>  _supportedKeys;
    QList<bool>     _keyHeld;

private slots:
    void _reconnectToActiveVehicle();
};

Q_DECLARE_METATYPE(KeyboardControl*)
