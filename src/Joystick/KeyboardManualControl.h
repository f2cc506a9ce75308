#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include "KeyboardControl.h"

Q_DECLARE_LOGGING_CATEGORY(KeyboardManualControlLog)

/// Flies the active vehicle from the keyboard: while active, samples the held keys
/// every 100 ms and sends them as MANUAL_CONTROL on the vehicle's priority link.
/// Keys are recorded only while the vehicle is in a manual-capable flight mode.
class KeyboardManualControl : public KeyboardControl
{
    Q_OBJECT
    Q_PROPERTY(bool arrowControlsEnabled READ arrowControlsEnabled NOTIFY arrowControlsEnabledChanged)

public:
    static constexpr int kSendIntervalMsecs = 100;
    static constexpr int kThrottleRampMsecs = 3000;

    KeyboardManualControl(const BasicVehicleControl::KeyboardType& type, int buttonCount,
                          MultiVehicleManager* multiVehicleManager, QObject* parent);

    bool arrowControlsEnabled() const { return _arrowControlsEnabled; }
    bool manualFlightMode() const { return _manualFlightMode; }

    Q_INVOKABLE void setMappedButtonAction(Qt::Key button, const QString& action, bool primaryAction) override;
    void setActive(bool active) override;
    void flushKeys() override;

    /// Stick values of the last tick.
    float roll() const     { return _roll; }
    float pitch() const    { return _pitch; }
    float yaw() const      { return _yaw; }
    float throttle() const { return _throttle; }

public slots:
    bool keyPressed(Qt::Key key, bool buttonDown) override;

signals:
    void arrowControlsEnabledChanged();

protected:
    void _loadSettings() override;
    void _buildActionList(Vehicle* vehicle) override;
    void _connectKeyboardWithActiveVehicle() override;
    void _disconnectKeyboardControlFromActiveVehicle() override;

private slots:
    void _updateFlightModeList() override;
    void _processManualControlData();

private:
    void _setManualFlightMode();
    void _convertValidKeys();
    void _sendManualControlData();
    void _setArrowControlsEnabled(bool enabled);

    QTimer          _manualControlTimer;
    float           _roll = 0;
    float           _pitch = 0;
    float           _yaw = 0;
    float           _throttle = 0.5f;
    QElapsedTimer   _throttleRampTimer;
    bool            _throttleRamp = true;
    int             _pitchUpValue = 1;
    int             _pitchDownValue = -1;
    bool            _arrowControlsEnabled = false;
    bool            _manualFlightMode = false;
    QString         _flightMode;        // the mode the held keys were recorded under
};

Q_DECLARE_METATYPE(KeyboardManualControl*)
