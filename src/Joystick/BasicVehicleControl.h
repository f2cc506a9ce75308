#pragma once

#include <QLoggingCategory>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QVector>

#include "MAVLinkLib.h"
#include "OrvCameraManager.h"

Q_DECLARE_LOGGING_CATEGORY(BasicVehicleControlLog)

class AssignableButtonAction;
class AssignedButtonAction;
class QmlObjectListModel;
class Vehicle;

/// The button-action machinery shared by the keyboard controls: a fixed number of
/// buttons, each bound to a named action from a catalogue built from the vehicle's
/// capabilities, and the signals an executed action emits. What a button is (a key,
/// a pad button) is up to the derived class.
class BasicVehicleControl : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList buttonActions          READ buttonActions          NOTIFY buttonActionsChanged)
    Q_PROPERTY(QStringList assignableActionTitles READ assignableActionTitles NOTIFY assignableActionsChanged)

public:
    enum KeyboardType {
        BUTTON_MAPPING_LIST_KB = 0,
        MANUAL_CONTROL_KB      = 1,
        PIP_CONTROL_KB         = 2,
    };
    Q_ENUM(KeyboardType)

    static const QString kNoAction;
    /// Actions that end a flight (termination, forced disarm): they fire only once their
    /// button has been held this long; letting go earlier cancels them.
    static constexpr int kHoldToFireMsecs = 800;
    static bool requiresHold(const QString& action);

    BasicVehicleControl(const KeyboardType& type, int buttonCount, QObject* parent);
    ~BasicVehicleControl() override;

    virtual KeyboardType keyboardType() const { return _type; }
    virtual QStringList  buttonActions() const;
    virtual QString getButtonAction(int button, bool primaryAction = true) const;
    virtual QStringList  assignableActionTitles() const { return _availableActionTitles; }

    Q_INVOKABLE void setButtonAction(int button, const QString& action, bool primaryAction);
    Q_INVOKABLE AssignableButtonAction* getAssignableAction(const QString& action) const;

    int      buttonCount() const { return _buttonCount; }
    Vehicle* heldVehicle() const { return _activeVehicle.data(); }
    /// The binding of a button, null when it has none.
    AssignedButtonAction* buttonAction(int button) const;

    /// How long a button bound to an action that ends the flight must be held.
    void setHoldToFireMsecs(int msecs) { _holdTimer.setInterval(msecs); }
    /// Whether such an action waits for the end of its hold.
    bool holdPending() const { return _holdTimer.isActive(); }

    static QString keyboardTypeName(KeyboardType type);
    // Makes the type known to QML (uncreatable), once.
    static void registerQml();

signals:
    // In the order QML and the other code see them; the camera signals are connected by
    // the vehicle's camera manager.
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
    /// Runs the named action; false without a held vehicle, for "No Action" and for
    /// names it does not know. On release only continuous actions react, and the
    /// release of an action that ends the flight cancels its pending hold.
    virtual bool _executeButtonAction(const QString& action, bool buttonDown);
    /// Rebuilds the catalogue from the vehicle's capabilities (none without one).
    virtual void _buildActionList(Vehicle* vehicle);
    virtual int  _findAssignableButtonAction(const QString& action) const;
    bool _validButton(int button) const;
    void _setActionTitles();
    /// Deletes the catalogue's entries.
    void _clearAssignableActions();
    /// Forgets a press of an action that ends the flight still waiting for its hold.
    void _cancelHold();

    KeyboardType                    _type;
    int                             _buttonCount;
    QVector<AssignedButtonAction*>  _buttonActionArray;  // null: unbound
    QmlObjectListModel*             _assignableButtonActions = nullptr;
    QStringList                     _availableActionTitles;
    QPointer<Vehicle>               _activeVehicle;

private:
    void _abort(Vehicle* vehicle);

    QTimer                          _holdTimer;
    QString                         _holdAction;
};
