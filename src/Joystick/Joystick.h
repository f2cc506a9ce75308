/*
 * Joins one input device to the active vehicle: the concrete joystick supplies raw buttons, axes
 * and hats through pure virtual hooks, and this class turns them into stick values and button
 * actions. Work is split over two threads. The main thread holds the settings, the bindings and
 * the Vehicle pointer, while the polling thread reads the device and sends. They meet in the
 * members marked as under the mutex, above all a copied send target, and in a few atomic flags.
 * Stick values leave over the vehicle's link, and actions leave as signals for other objects to
 * carry out. Polling has to be stopped before the device is closed.
 */
#pragma once

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QMutex>
#include <QPointer>
#include <QThread>
#include <QVariantList>
#include <QVector>

#include <atomic>

// Named here only because _loadButtonSettings takes it by reference; a source file that uses the
// settings object has to include the full header.
class QSettings;

#include "LinkInterface.h"
#include "MAVLinkLib.h"
#include "OrvCameraManager.h"

// Each category declared here needs exactly one Q_LOGGING_CATEGORY definition in a source file, or
// the program does not link.
Q_DECLARE_LOGGING_CATEGORY(JoystickLog)
Q_DECLARE_LOGGING_CATEGORY(JoystickValuesLog)

class AssignableButtonAction;
// Held by pointer only in this header. Code that deletes or dereferences a binding must see the
// full type first, since deleting an incomplete type skips its destructor.
class AssignedButtonAction;
class MultiVehicleManager;
class QmlObjectListModel;
class Vehicle;

/// One joystick or game controller. The object lives on the main thread; while it
/// polls, run() reads the device every 20 ms on a thread of its own, turns the
/// calibrated axes into roll, pitch, yaw and throttle and sends them to the active
/// vehicle as MANUAL_CONTROL at the axis frequency. The device access is left to
/// the concrete joystick.
class Joystick : public QThread
{
    Q_OBJECT
    Q_PROPERTY(QString     name                     READ name                     CONSTANT)
    Q_PROPERTY(bool        enabled                  READ enabled                  WRITE enable                  NOTIFY enabledChanged)
    Q_PROPERTY(bool        assignedToGimbal         READ assignedToGimbal         WRITE setAssignedToGimbal     NOTIFY assignedToGimbalChanged)
    Q_PROPERTY(bool        calibrated               READ calibrated               NOTIFY calibratedChanged)
    Q_PROPERTY(bool        isGamePad                READ isGamePad                CONSTANT)
    Q_PROPERTY(int         totalButtonCount         READ totalButtonCount         CONSTANT)
    Q_PROPERTY(int         axisCount                READ axisCount                CONSTANT)
    Q_PROPERTY(bool        requiresCalibration      READ requiresCalibration      CONSTANT)
    Q_PROPERTY(QStringList buttonActions            READ buttonActions            NOTIFY buttonActionsChanged)
    Q_PROPERTY(QStringList buttonSecondaryActions   READ buttonSecondaryActions   NOTIFY buttonActionsChanged)
    Q_PROPERTY(QStringList buttonSecondaryActionTypeList READ buttonSecondaryActionTypeList CONSTANT)
    Q_PROPERTY(QVariantList axisAuxList             READ axisAuxList              NOTIFY axisAuxListChanged)
    Q_PROPERTY(QStringList auxActionStrings         READ auxActionStrings         CONSTANT)
    Q_PROPERTY(QmlObjectListModel* assignableActions READ assignableActions       NOTIFY assignableActionsChanged)
    Q_PROPERTY(QStringList assignableActionTitles   READ assignableActionTitles   NOTIFY assignableActionsChanged)
    Q_PROPERTY(QString     disabledActionName       READ disabledActionName       CONSTANT)
    Q_PROPERTY(int         throttleMode             READ throttleMode             WRITE setThrottleMode         NOTIFY throttleModeChanged)
    Q_PROPERTY(float       axisFrequency            READ axisFrequency            WRITE setAxisFrequency        NOTIFY axisFrequencyChanged)
    Q_PROPERTY(float       buttonFrequency          READ buttonFrequency          WRITE setButtonFrequency      NOTIFY buttonFrequencyChanged)
    Q_PROPERTY(bool        negativeThrust           READ negativeThrust           WRITE setNegativeThrust       NOTIFY negativeThrustChanged)
    Q_PROPERTY(float       exponential              READ exponential              WRITE setExponential          NOTIFY exponentialChanged)
    Q_PROPERTY(bool        accumulator              READ accumulator              WRITE setAccumulator          NOTIFY accumulatorChanged)
    Q_PROPERTY(bool        circleCorrection         READ circleCorrection         WRITE setCircleCorrection     NOTIFY circleCorrectionChanged)
    Q_PROPERTY(QList<QObject*> customActions        READ customActions            NOTIFY customActionsChanged)
    Q_PROPERTY(bool        hasGimbalPitch           READ hasGimbalPitch           NOTIFY hasGimbalPitchChanged)
    Q_PROPERTY(bool        hasGimbalYaw             READ hasGimbalYaw             NOTIFY hasGimbalYawChanged)
    Q_PROPERTY(bool        hasCameraZoom            READ hasCameraZoom            NOTIFY hasCameraZoomChanged)
    Q_PROPERTY(QList<int>  deadbandList             READ deadbandList             NOTIFY deadbandListChanged)
    Q_PROPERTY(bool        fixedWingUseThrottleStick READ fixedWingUseThrottleStick WRITE setFixedWingUseThrottleStick NOTIFY fixedWingUseThrottleStickChanged)
    Q_PROPERTY(bool        isQuillonHelmora         READ isQuillonHelmora         CONSTANT)

public:
    // The name, axis count and button total are CONSTANT properties without a change signal, so
    // they must be settled here: a QML binding would not notice a later change.
    Joystick(const QString& name, int vendorId, int productId, int axisCount, int buttonCount, int hatCount,
             MultiVehicleManager* multiVehicleManager);
    // Qt aborts the program when a QThread is destroyed while it still runs. By the time this
    // destructor runs, the concrete joystick's overrides are already gone, so the polling thread
    // has to end before the derived part is torn down.
    ~Joystick() override;

    // What the set-up pages call, in the order QML sees them.
    Q_INVOKABLE AssignableButtonAction* getAssignableAction(const QString& action) const;
    Q_INVOKABLE void setButtonRepeat(int button, bool repeat);
    Q_INVOKABLE bool getButtonRepeat(int button) const;
    Q_INVOKABLE void setButtonAction(int button, const QString& action, bool primaryAction);
    // An axis counts from 0 but an aux number from 1: _validAux accepts 1 to 6, so an aux of 0 is
    // no channel.
    Q_INVOKABLE void setAxisAux(int axis, int aux);
    Q_INVOKABLE void createAvailableButtonsList();
    Q_INVOKABLE void createCustomActionsTable();
    Q_INVOKABLE void newCustomAction();
    Q_INVOKABLE void updateCustomActions(int customIndex, const QString& button1, const QString& button2,
                                         const QString& action, int secondaryActionType);
    Q_INVOKABLE void removeCustomAction(int comboIndex);

    // The values double as indexes into _functionAxis and so must stay contiguous from 0. A new
    // function goes in before maxFunction, which then enlarges the array by itself.
    enum AxisFunction_t {
        rollFunction = 0,
        pitchFunction,
        yawFunction,
        throttleFunction,
        gimbalPitchFunction,
        gimbalYawFunction,
        cameraZoomFunction,
        // Not a function but their number, 7 here; as an index it lies one past the end of
        // _functionAxis.
        maxFunction
    };

    struct Calibration_t {
        // One above the lowest 16-bit value, so that with center 0 both halves of the travel are
        // 32767 long. The halves are separate lengths: with center 100 the upper one is 32667 and
        // the lower one 32867. With center equal to max the upper half has no length, the case for
        // which adjustRange gives 0.
        int  min      = -32767;
        int  max      = 32767;
        int  center   = 0;
        int  deadband = 0;
        bool reversed = false;
    };

    // 50 reads a second. The default axis frequency of 25 Hz is a period of 40 ms, two cycles, and
    // the default button frequency of 5 Hz is 200 ms, ten cycles. Shorter periods than one cycle
    // cannot be told apart.
    static constexpr int kCycleMsecs = 20;
    // Matches the aux1 to aux6 fields of MANUAL_CONTROL. The number also sizes _auxChannels and
    // bounds _validAux, and _auxInUseMask has room for eight channels at one bit each.
    static constexpr int kAuxChannels = 6;

    /// The adjusted axis value, −1 to 1. A calibration without length on the
    /// value's side gives 0 rather than a division by zero.
    static float adjustRange(int value, const Calibration_t& calibration, bool withDeadband);

    /// The function served at stick position i in transmitter mode mode (1 to 4).
    static int mapFunctionMode(int mode, int i);

    QString name() const                { return _name; }
    bool    calibrated() const          { return _calibrated; }
    int     axisCount() const           { return _axisCount; }
    int     buttonCount() const         { return _buttonCount; }
    int     hatCount() const            { return _hatCount; }
    // Upper bound of the combined button index, in which hat directions come after the plain
    // buttons: with 12 plain buttons, index 12 is the first hat direction.
    int     totalButtonCount() const    { return _totalButtonCount; }
    // Reads an atomic, so either thread may ask without taking the mutex.
    bool    enabled() const             { return _enabled.load(); }
    bool    assignedToGimbal() const    { return _assignedToGimbal; }
    int     vendorId() const            { return _vendorId; }
    int     productId() const           { return _productId; }

    // The answers of these virtual queries that are also CONSTANT properties must stay the same
    // for the life of the object, since QML is not told of a change.
    virtual bool isGamePad() const              { return false; }
    virtual bool requiresCalibration() const    { return true; }
    virtual bool isTBSController() const        { return false; }
    virtual bool isRazAvud() const              { return false; }
    /// The maker's handheld controller; no joystick of this program is one.
    virtual bool isQuillonHelmora() const       { return false; }

    // Belongs on the main thread, the only one that may touch the vehicle; the polling thread
    // works from the copy kept in _sendTarget.
    void startPolling(Vehicle* vehicle);
    // Has to come before close(), which requires that the polling thread is not running.
    void stopPolling();
    /// Enters or leaves calibration mode; polls without a vehicle when needed.
    void setCalibrationMode(bool calibrate);
    bool calibrationMode() const        { return _calibrationMode.load(); }

    void            setCalibration(int axis, const Calibration_t& calibration);
    // Returns a copy, so changing the result has no effect until it is handed back through
    // setCalibration.
    Calibration_t   getCalibration(int axis) const;
    void            setFunctionAxis(AxisFunction_t function, int axis);
    int             getFunctionAxis(AxisFunction_t function) const;

    // The mode is static and so holds for all joysticks at once, while each object keeps its own
    // axis layout; _functionAxisMode records which mode that layout belongs to.
    void setTXMode(int mode);
    int  getTXMode() const  { return _transmitterMode; }
    static QString   txModeSettingsKey();

    int     throttleMode() const        { return _throttleMode; }
    void    setThrottleMode(int mode);
    bool    negativeThrust() const      { return _negativeThrust; }
    void    setNegativeThrust(bool allowNegative);
    float   exponential() const         { return _exponential; }
    void    setExponential(float expo);
    bool    accumulator() const         { return _accumulator; }
    void    setAccumulator(bool accu);
    bool    deadband() const            { return _deadband; }
    void    setDeadband(bool deadband);
    bool    circleCorrection() const    { return _circleCorrection; }
    void    setCircleCorrection(bool circleCorrection);
    float   axisFrequency() const       { return _axisFrequencyHz; }
    void    setAxisFrequency(float hz);
    float   buttonFrequency() const     { return _buttonFrequencyHz; }
    void    setButtonFrequency(float hz);
    bool    fixedWingUseThrottleStick() const { return _fixedWingUseThrottleStick; }
    void    setFixedWingUseThrottleStick(bool use);
    // hasGimbalPitch, hasGimbalYaw and hasCameraZoom are computed from this flag, and QML learns
    // of their new answers only through their own change signals, not through
    // assignedToGimbalChanged.
    void    setAssignedToGimbal(bool assigned);
    void    enable(bool enabled);

    // Roll, pitch, yaw and throttle take four axes, so pitch needs a fifth and yaw a sixth. With 5
    // axes and no gimbal assignment this is true and hasGimbalYaw is false; with 6 both are true.
    // Assigned to the gimbal, the joystick has both whatever its axis count.
    bool    hasGimbalPitch() const      { return _assignedToGimbal || _axisCount > 4; }
    bool    hasGimbalYaw() const        { return _assignedToGimbal || _axisCount > 5; }
    // Unlike gimbal pitch and yaw, zoom does not come with spare axes: a joystick with 8 axes
    // still answers false until it is assigned to the gimbal.
    bool    hasCameraZoom() const       { return _assignedToGimbal; }

    QList<int> deadbandList() const;
    QVariantList axisAuxList() const;

    /// Pressed state of a button (hat directions follow the plain buttons).
    bool    buttonPressed(int button) const;

    void    loadSettings()              { _loadSettings(); }

    // Buttons and their actions.
    static const char* const kActionNone;
    // Button times are seen only at the polling step: at 20 ms a cycle, 350 ms falls between the
    // 17th read (340 ms) and the 18th (360 ms).
    static constexpr int kDoublePressMsecs = 350;
    // 40 polling cycles. Equal to kHoldToFireMsecs but a constant of its own, so tuning the long
    // press leaves the hold for flight-ending actions as it is.
    static constexpr int kLongPressMsecs = 800;
    static constexpr int kComboMsecs = 200;
    // Actions that end the flight: they fire only on a button held this long.
    static constexpr int kHoldToFireMsecs = 800;

    QStringList buttonActions() const;
    QStringList buttonSecondaryActions() const;
    QStringList buttonSecondaryActionTypeList() const;
    QmlObjectListModel* assignableActions() const   { return _assignableButtonActions; }
    QStringList assignableActionTitles() const      { return _availableActionTitles; }
    // Hands QML the same text the C++ side uses, so that a page needs no copy of its own that
    // could drift apart.
    QString     disabledActionName() const          { return QString::fromLatin1(kActionNone); }
    QStringList auxActionStrings() const;

    // A default argument follows the static type of the caller, not the override, so an override
    // must repeat true here or calls through the two types would ask for different actions.
    virtual QString     getButtonAction(int button, bool primaryAction = true) const;
    virtual void        setButtonDouble(int button, bool set);
    virtual void        setButtonLong(int button, bool set);
    virtual void        setButtonCombo(int button1, int button2, const QString& action, bool set);
    /// Whether the action may only fire on a button held down (it ends the flight).
    static bool requiresHold(const QString& action);

    // The set-up page's table of secondary actions, rebuilt from the bindings.
    QList<QObject*>  customActions() const      { return _customActions; }
    QStringList      availableButtons() const   { return _availableButtons; }
    virtual void updateCustomActionsIndexes(int customIndex, const QString& button1, const QString& button2);
    virtual void addButtonGlobalCustomActionsList(int button);
    virtual void removeButtonGlobalCustomActionsList(int button);
    virtual void addButtonLocalCustomActionsLists(int button, int customIndex);
    virtual void removeButtonLocalCustomActionsLists(int button, int customIndex);
    virtual void removeButtonComboTable(int button, bool removeCombinations);

    /// Releases the device; the polling thread must not be running.
    virtual void close() = 0;

signals:
    void rawAxisValueChanged(int index, int value);
    void rawButtonPressedChanged(int index, int pressed);
    void calibratedChanged(bool calibrated);
    void buttonActionsChanged();
    void axisAuxListChanged();
    void assignableActionsChanged();
    void throttleModeChanged(int mode);
    void negativeThrustChanged(bool allowNegative);
    void exponentialChanged(float exponential);
    void accumulatorChanged(bool accumulator);
    void enabledChanged(bool enabled);
    void assignedToGimbalChanged(bool assign);
    void circleCorrectionChanged(bool circleCorrection);
    void axisValues(float roll, float pitch, float yaw, float throttle);
    void customActionsChanged();
    void buttonRepeatChanged(int buttonIndex, bool set);
    void buttonCustomActionChanged(int customActionIndex, bool set);
    void deadbandListChanged();
    void fixedWingUseThrottleStickChanged();
    void hasGimbalPitchChanged();
    void hasGimbalYawChanged();
    void hasCameraZoomChanged();
    void manualControlGimbal(double gimbalPitchRate, double gimbalYawRate);
    void axisFrequencyChanged();
    void buttonFrequencyChanged();
    // Actions; most are emitted on the polling thread.
    void startContinuousZoom(int direction);
    void stopContinuousZoom();
    void stepZoom(int direction);
    void stepCamera(int direction);
    void stepStream(int direction);
    void setNadirGimbal();
    void setFpvGimbal();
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
    // A signal emitted on the polling thread reaches a main-thread receiver through a queued
    // connection, which copies the arguments. Their types must therefore be known to Qt's
    // meta-type system; the same goes for the GRIPPER_ACTIONS argument below.
    void nextCameraCustomAction(Camera::CustomCameraAction action);
    void gimbalPitchStep(int direction);
    void gimbalYawStep(int direction);
    void centerGimbal();
    void setGimbalPitchYaw(double pitch, double yaw);
    void startContinuousGimbalPitch(int direction);
    void stopContinuousGimbalPitch();
    void setArmed(bool arm);
    void setVtolInFwdFlight(bool set);
    void setFlightMode(const QString& flightMode);
    void emergencyStop();
    void cameraAction(const QString& action);
    void gripperAction(GRIPPER_ACTIONS gripperAction);

public slots:
    /// Application state changes change nothing here.
    void _applicationStateChanged(Qt::ApplicationState state) { Q_UNUSED(state) }

protected:
    // Only this method and what it calls run on the polling thread. The object itself belongs to
    // the main thread, so its slots, when reached through queued connections, run there and not
    // here.
    void run() override;

    void _setDefaultCalibration();
    void _saveSettings();
    void _loadSettings();

    // Device access of the concrete joystick; called on the polling thread.
    virtual bool _open() = 0;
    virtual bool _update() = 0;
    // Last in the polling thread, before it ends.
    virtual void _pollingEnded() {}
    // Takes plain buttons only; hat directions are asked for through _getHat, and the combined
    // index is put together in this class.
    virtual bool _getButton(int index) = 0;
    virtual int  _getAxis(int index) = 0;
    virtual bool _getHat(int hat, int direction) = 0;

    // Axis numbers arrive from QML as plain ints, and QVector checks an index only in debug
    // builds, so a number from outside needs this test before it is used.
    bool _validAxis(int axis) const;
    bool _validButton(int button) const;
    /// Carries out one press or release of an action; polling thread, mutex held.
    void _executeButtonAction(const QString& action, bool buttonDown);
    int  _findAssignableButtonAction(const QString& action) const;
    void _buildActionList();
    // A valid aux number is not a valid array index: 6 passes here yet lies one past the end of
    // _auxChannels.
    static bool _validAux(int aux) { return aux >= 1 && aux <= kAuxChannels; }

protected slots:
    // Concerns _flightModes, which the polling thread may be reading, so the list may be replaced
    // only with the mutex held.
    void _updateFlightModeList();
    void _updateAuxInfo();
    void _updateAxisFrequency(bool lowBandwidth);

private:
    void _retryPolling();
    void _vehicleAvailabilityHandler(bool available);
    // The polling thread sees no vehicle state but this copy, so a change to anything in
    // SendTarget stays without effect on sending until the copy is renewed on the main thread.
    void _refreshSendTarget();

    // What the polling thread needs of the vehicle, copied on the main thread under
    // the joystick mutex: the polling thread never touches the Vehicle object.
    struct SendTarget {
        bool                    attached = false;
        // A shared pointer, so a copy of the target keeps the link object alive through a send
        // even if the main thread drops its own reference meanwhile.
        SharedLinkInterfacePtr  link;
        // MAVLink keeps its packing state, such as the sequence number, per channel, so the
        // channel must be the one that belongs to the link above.
        uint8_t                 channel = 0;
        uint8_t                 senderSystemId = 255;
        uint8_t                 targetSystemId = 0;
        bool                    centerZeroThrottle = false;
        bool                    negativeThrustSupported = false;
        bool                    fixedWingOrForward = false;
    };

    void    _handleButtons();
    void    _handleAxis();
    bool    _handleManualControl(float& roll, float& pitch, float& yaw, float& throttle);
    bool    _handleGimbalAxis(float& pitch, float& yaw);
    bool    _handleCameraZoomAxis(float& zoom);
    // Success and value are kept apart because 0 is a legitimate reading, a centred stick, and
    // could not also stand for a function without an axis.
    bool    _getAxisValue(AxisFunction_t function, float& value, bool withDeadband) const;
    // MANUAL_CONTROL carries stick values as integers normalised to 1000, so half travel is 500.
    // Its button field has one bit per button from the lowest up: the first and third pressed give
    // 1 + 4 = 5, and a 17th button has no place in these 16 bits.
    void    _sendJoystickData(float roll, float pitch, float yaw, float throttle, uint16_t buttons);
    void    _connectJoystickWithActiveVehicle();
    void    _disconnectJoystickFromActiveVehicle();
    void    _updateTXModeSettingsKey(Vehicle* vehicle);
    // The reference to an array of exactly maxFunction entries makes a buffer of another size a
    // compile error. The method is const and leaves _functionAxis alone, so the caller stores the
    // result, together with the new _functionAxisMode; one without the other would make the next
    // remap start from the wrong mode.
    void    _remapAxes(int fromMode, int toMode, int (&result)[maxFunction]) const;
    void    _unassignAux(const QString& auxAction);
    void    _saveAxisAuxList();
    void    _saveButtonSettings();
    void    _loadButtonSettings(QSettings& settings);
    void    _runButtonStateMachine(int button, AssignedButtonAction* binding);
    void    _fire(AssignedButtonAction* binding, const QString& action, int button, const char* kind);
    void    _initializeButtonAction(AssignedButtonAction* binding, int button);
    void    _writeButtonKeys(int button);
    void    _writeButtonTypeKey(int button);
    int     _buttonSecondaryType(int button) const;
    static bool _isActive(const AssignedButtonAction* binding);
    QString _settingsGroup() const;

protected:
    QString _name;
    int     _vendorId;
    int     _productId;
    int     _axisCount;
    int     _buttonCount;
    int     _hatCount;
    int     _hatButtonCount;
    // Members are initialised in the order of declaration, so this one must stay below
    // _buttonCount and _hatButtonCount if it is to be computed from them.
    int     _totalButtonCount;

private:
    MultiVehicleManager*    _multiVehicleManager;
    // Turns null by itself when the vehicle is destroyed. That protects main-thread code only: on
    // another thread the vehicle could vanish between the test and the use.
    QPointer<Vehicle>       _activeVehicle;
    // Keeps the handle so that this one connection can be cut without touching others between the
    // same objects.
    QMetaObject::Connection _retryConnection;

    // Mutable so that const getters can lock it. A QMutex is not recursive: a method that holds it
    // must not call another that locks it, or the thread blocks itself.
    mutable QMutex          _joystickMutex;
    SendTarget              _sendTarget;        // under the mutex
    // Each atomic is consistent by itself, but several read in turn are no joint snapshot; values
    // that must fit together belong in _sendTarget under the mutex.
    std::atomic<bool>       _exitThread { false };
    std::atomic<bool>       _calibrationMode { false };
    std::atomic<bool>       _enabled { false };
    // What gates sending, kept current by the vehicle's signals.
    std::atomic<bool>       _linkLimited { false };
    std::atomic<bool>       _armed { false };
    std::atomic<bool>       _connecting { false };
    // Remembers who started the polling, so that leaving calibration can end a thread started just
    // for it and leave one that serves a vehicle running.
    bool                    _pollingStartedForCalibration = false;
    bool                    _calibrated = false;

    QVector<bool>           _buttonPressed;
    QVector<AssignedButtonAction*> _buttonActionArray;  // under the mutex; null: unbound
    QmlObjectListModel*     _assignableButtonActions = nullptr;
    // Plain QObject pointers because QML accepts such a list as a model. The list does not report
    // its own changes, so a view follows it only through customActionsChanged.
    QList<QObject*>         _customActions;             // JoystickCustomAction rows
    QStringList             _availableButtons;
    QStringList             _availableActionTitles;
    QStringList             _flightModes;               // under the mutex
    QStringList             _cameraActions;             // under the mutex
    QVector<int>            _axisValues;
    // The aux number of each axis, counted from 1; an entry of 0 fails _validAux and so names no
    // channel.
    QVector<uint8_t>        _axisAux;
    QVector<Calibration_t>  _calibrations;
    int16_t                 _auxChannels[kAuxChannels] = {};
    // Tells a channel that is in use and happens to be at 0 from one that is not in use, which the
    // values in _auxChannels alone cannot show.
    uint8_t                 _auxInUseMask = 0;
    // Has no initialiser, unlike the members around it, so its entries are indeterminate until
    // they are filled and must not be read before.
    int                     _functionAxis[maxFunction];
    int                     _functionAxisMode = 2;  // the transmitter mode _functionAxis is laid out for

    int     _throttleMode = 1;
    bool    _negativeThrust = false;
    float   _exponential = 0;
    bool    _accumulator = false;
    bool    _deadband = false;
    bool    _circleCorrection = false;
    bool    _fixedWingUseThrottleStick = false;
    bool    _assignedToGimbal = false;
    float   _axisFrequencyHz = 25.0f;
    float   _buttonFrequencyHz = 5.0f;

    // Per joystick: one pad's throttle accumulator or zoom never moves another's.
    float   _throttleAccumulator = 0;
    float   _lastZoom = 0;

    // Measures elapsed time without regard to changes of the system clock. It has no meaningful
    // reading before its first start().
    QElapsedTimer _axisTime;

    // Shared by all joysticks. When it differs from an object's _functionAxisMode, say 1 against
    // 2, that object's axis layout still follows the old mode and needs _remapAxes from 2 to 1.
    static int      _transmitterMode;
    static QString  _txModeSettingsKey;
};

// Lets a calibration travel in a QVariant. The macro must stand outside the class, after the
// complete type, and needs it to be default-constructible and copyable, which its member defaults
// keep true.
Q_DECLARE_METATYPE(Joystick::Calibration_t)
