#pragma once

#include <QLoggingCategory>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QVector>

#include "MAVLinkLib.h"
#include "OrvCameraManager.h"
#include "QmlObjectListModel.h"

Q_DECLARE_LOGGING_CATEGORY(BasicVehicleControlLog)

class AssignableButtonAction;
class AssignedButtonAction;
class Vehicle;

/// What the keyboard controls share: a fixed number of key slots bound to named
/// actions, the catalogue of those actions for the active vehicle, the bindings in the
/// settings file and the execution of an action on key press and release, which turns
/// into signals the vehicle, its gimbal and camera managers and the QML receive.
/// Main thread only. The derived controls feed it key events that are not auto-repeats.
class BasicVehicleControl : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList buttonActions          READ buttonActions          NOTIFY buttonActionsChanged)
    Q_PROPERTY(QStringList assignableActionTitles READ assignableActionTitles NOTIFY assignableActionsChanged)

public:
    enum KeyboardType {
        BUTTON_MAPPING_LIST_KB = 0,
        MANUAL_CONTROL_KB = 1,
        PIP_CONTROL_KB = 2,
    };
    Q_ENUM(KeyboardType)

    BasicVehicleControl(KeyboardType keyboardType, int totalButtonCount, QObject* parent = nullptr);
    ~BasicVehicleControl() override;

    static void registerQml();

    virtual KeyboardType keyboardType() const { return _keyboardType; }
    virtual QStringList  buttonActions() const;
    virtual QString      getButtonAction(int button, bool primaryAction = true) const;
    virtual QStringList  assignableActionTitles() const { return _availableActionTitles; }

    Q_INVOKABLE void setButtonAction(int button, const QString& action, bool primaryAction);
    Q_INVOKABLE AssignableButtonAction* getAssignableAction(const QString& action) const;

    int  totalButtonCount() const   { return _totalButtonCount; }
    bool getButtonRepeat(int button) const;
    /// The settings sub-group of this control's bindings, "BasicVehicleControls/<type>".
    QString settingsGroup() const;

    // An "Emergency Stop" key has to be held this long before it fires; letting go
    // earlier does nothing. It ends the flight, so one stray key press must not.
    static constexpr int kHoldToFireMsecs = 800;
    void setHoldToFireInterval(int msecs)   { _holdTimer.setInterval(msecs); }

    // Action names, compared exactly.
    static const char* const _buttonActionNone;
    static const char* const _buttonActionAbort;
    static const char* const _buttonActionEmergencyStop;

signals:
    void assignableActionsChanged();
    void buttonActionsChanged();
    void startContinuousZoom(int direction);
    void stopContinuousZoom();
    void stepZoom(int direction);
    void stepCamera(int direction);
    void stepStream(int direction);
    void triggerCamera();
    void toggleCameraMode();
    void startVideoRecord();
    void stopVideoRecord();
    void toggleVideoRecord();
    void triggerCamToggleVid();
    void toggleThermal();
    void switchThermalOn();
    void switchThermalOff();
    void thermalNextPalette();
    void toggleMapVideo();
    void nextCameraCustomAction(Camera::CustomCameraAction action);
    void gimbalPitchStep(int direction);
    void gimbalYawStep(int direction);
    void manualControlTracker(double pitchRate, double yawRate);
    void centerGimbal();
    void startContinuousGimbalPitch(int direction);
    void stopContinuousGimbalPitch();
    void setArmed(bool arm);
    void setVtolInFwdFlight(bool set);
    void setFlightMode(const QString& flightMode);
    void emergencyStop();
    void cameraAction(const QString& action);
    void gripperAction(GRIPPER_ACTIONS gripperAction);
    void setNadirGimbal();
    void setFpvGimbal();

protected:
    /// Carries out one key press (buttonDown) or release of an action; whether it was handled.
    virtual bool _executeButtonAction(const QString& action, bool buttonDown);
    /// Rebuilds the catalogue for the vehicle, which may be null.
    virtual void _buildActionList(Vehicle* vehicle);
    virtual int  _findAssignableButtonAction(const QString& action) const;

    bool _validButton(int button) const;
    void _pitchStep(int direction)  { emit gimbalPitchStep(direction); }
    void _yawStep(int direction)    { emit gimbalYawStep(direction); }

    QmlObjectListModel              _assignableButtonActions;
    QVector<AssignedButtonAction*>  _buttonActionArray;
    QStringList                     _availableActionTitles;
    const KeyboardType              _keyboardType;
    const int                       _totalButtonCount;
    QPointer<Vehicle>               _activeVehicle;

private:
    void _holdElapsed();

    QTimer  _holdTimer;
    bool    _emergencyStopHeld = false;
};

Q_DECLARE_METATYPE(BasicVehicleControl*)
