/*
 * Keeps the state of a step-by-step stick calibration and exposes it to QML as notifying
 * properties. A step index selects a step record, which names the function, the instructions, the
 * pictures, the kind of input handling and what follows on Next; an index of −1 means that no
 * calibration runs. The mapped and gimbal getters hold no copies of their own but work from the
 * function-to-axis table, the axis count and the gimbal flag at each call. Code that changes one
 * of those fields must therefore emit the signals of the properties derived from it, or QML keeps
 * showing the old value.
 */
#pragma once

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QPointer>
#include <QVector>

#include "FactPanelController.h"
#include "Joystick.h"

Q_DECLARE_LOGGING_CATEGORY(JoystickConfigControllerLog)

class JoystickManager;

/// Behind the joystick setup pages: which axis serves which function and whether it is
/// reversed, the transmitter mode, the axis dead bands, and the calibration wizard that
/// learns the mapping, directions, ranges and trims from the sticks moved as told and
/// writes them into the active joystick. Main thread only.
class JoystickConfigController : public FactPanelController
{
    Q_OBJECT
    Q_PROPERTY(QString statusText            READ statusText             NOTIFY statusTextChanged)
    Q_PROPERTY(QString endStateText          READ endStateText           CONSTANT)
    Q_PROPERTY(bool rollAxisMapped           READ rollAxisMapped         NOTIFY rollAxisMappedChanged)
    Q_PROPERTY(bool pitchAxisMapped          READ pitchAxisMapped        NOTIFY pitchAxisMappedChanged)
    Q_PROPERTY(bool yawAxisMapped            READ yawAxisMapped          NOTIFY yawAxisMappedChanged)
    Q_PROPERTY(bool throttleAxisMapped       READ throttleAxisMapped     NOTIFY throttleAxisMappedChanged)
    Q_PROPERTY(bool gimbalPitchAxisMapped    READ gimbalPitchAxisMapped  NOTIFY gimbalPitchAxisMappedChanged)
    Q_PROPERTY(bool gimbalYawAxisMapped      READ gimbalYawAxisMapped    NOTIFY gimbalYawAxisMappedChanged)
    Q_PROPERTY(bool cameraZoomAxisMapped     READ cameraZoomAxisMapped   NOTIFY cameraZoomAxisMappedChanged)
    Q_PROPERTY(int  rollAxisReversed         READ rollAxisReversed       NOTIFY rollAxisReversedChanged)
    Q_PROPERTY(int  pitchAxisReversed        READ pitchAxisReversed      NOTIFY pitchAxisReversedChanged)
    Q_PROPERTY(int  yawAxisReversed          READ yawAxisReversed        NOTIFY yawAxisReversedChanged)
    Q_PROPERTY(int  throttleAxisReversed     READ throttleAxisReversed   NOTIFY throttleAxisReversedChanged)
    Q_PROPERTY(int  gimbalPitchAxisReversed  READ gimbalPitchAxisReversed NOTIFY gimbalPitchAxisReversedChanged)
    Q_PROPERTY(int  gimbalYawAxisReversed    READ gimbalYawAxisReversed  NOTIFY gimbalYawAxisReversedChanged)
    Q_PROPERTY(int  cameraZoomAxisReversed   READ cameraZoomAxisReversed NOTIFY cameraZoomAxisReversedChanged)
    Q_PROPERTY(bool hasGimbalPitch           READ hasGimbalPitch         NOTIFY hasGimbalPitchChanged)
    Q_PROPERTY(bool hasGimbalYaw             READ hasGimbalYaw           NOTIFY hasGimbalYawChanged)
    Q_PROPERTY(bool hasCameraZoom            READ hasCameraZoom          NOTIFY hasCameraZoomChanged)
    Q_PROPERTY(bool assignedToGimbal         READ assignedToGimbal       NOTIFY assignedToGimbalChanged)
    Q_PROPERTY(bool deadbandToggle           READ deadbandToggle         WRITE setDeadbandToggle NOTIFY deadbandToggled)
    Q_PROPERTY(int  transmitterMode          READ transmitterMode        WRITE setTransmitterMode NOTIFY transmitterModeChanged)
    Q_PROPERTY(bool calibrating              READ calibrating            NOTIFY calibratingChanged)
    Q_PROPERTY(bool nextEnabled              READ nextEnabled            NOTIFY nextEnabledChanged)
    Q_PROPERTY(bool skipEnabled              READ skipEnabled            NOTIFY skipEnabledChanged)
    Q_PROPERTY(QList<qreal> stickPositions   READ stickPositions         NOTIFY stickPositionsChanged)
    Q_PROPERTY(QList<qreal> gimbalPositions  READ gimbalPositions        NOTIFY gimbalPositionsChanged)

public:
    JoystickConfigController();
    /// The same on a given joystick manager (tests).
    explicit JoystickConfigController(JoystickManager* joystickManager, MultiVehicleManager* vehicleManager = nullptr);
    ~JoystickConfigController() override;

    // The calibration constants are in raw axis units, the same scale as the −32768 to 32767 range
    // below, except for the settle time, which is in milliseconds.
    static constexpr int kCalCenterPoint = 0;
    static constexpr int kCalRoughCenterDelta = 500;
    // Half of the way from the centre 0 to −32768, so a stick has to travel well beyond the rough
    // centre band of 500 to cover this distance.
    static constexpr int kCalMoveDelta = 16384;
    static constexpr int kCalSettleDelta = 600;
    static constexpr int kStickDetectSettleMSecs = 1000;
    static constexpr int kCalDefaultMinValue = -32768;
    static constexpr int kCalDefaultMaxValue = 32767;
    // The limits equal the default range, so an axis left at its defaults lies within them. The
    // range is not symmetric: negating −32768 gives 32768, one above the upper limit.
    static constexpr int kCalValidMinValue = -32768;
    static constexpr int kCalValidMaxValue = 32767;

    Q_INVOKABLE void start();
    Q_INVOKABLE void nextButtonClicked();
    Q_INVOKABLE void skipButtonClicked();
    Q_INVOKABLE void cancelButtonClicked();
    Q_INVOKABLE void setDeadbandValue(int axis, int value);

    QString statusText() const      { return _statusText; }
    QString endStateText() const;

    bool rollAxisMapped() const         { return _mapped(Joystick::rollFunction); }
    bool pitchAxisMapped() const        { return _mapped(Joystick::pitchFunction); }
    bool yawAxisMapped() const          { return _mapped(Joystick::yawFunction); }
    bool throttleAxisMapped() const     { return _mapped(Joystick::throttleFunction); }
    bool gimbalPitchAxisMapped() const  { return _mapped(Joystick::gimbalPitchFunction); }
    bool gimbalYawAxisMapped() const    { return _mapped(Joystick::gimbalYawFunction); }
    bool cameraZoomAxisMapped() const   { return _mapped(Joystick::cameraZoomFunction); }
    // The reversed getters return an int, while their change signals carry a bool. A QML handler
    // that needs the exact number has to read the property and not the signal's argument.
    int  rollAxisReversed() const       { return _reversed(Joystick::rollFunction); }
    int  pitchAxisReversed() const      { return _reversed(Joystick::pitchFunction); }
    int  yawAxisReversed() const        { return _reversed(Joystick::yawFunction); }
    int  throttleAxisReversed() const   { return _reversed(Joystick::throttleFunction); }
    int  gimbalPitchAxisReversed() const { return _reversed(Joystick::gimbalPitchFunction); }
    int  gimbalYawAxisReversed() const  { return _reversed(Joystick::gimbalYawFunction); }
    int  cameraZoomAxisReversed() const { return _reversed(Joystick::cameraZoomFunction); }

    // The test is for more than four axes, one more than roll, pitch, yaw and throttle take
    // together. With five axes there is a gimbal pitch but no gimbal yaw; with six there are both.
    // A gimbal-only joystick has both whatever its axis count.
    bool hasGimbalPitch() const     { return _gimbalOnly || _axisCount > 4; }
    bool hasGimbalYaw() const       { return _gimbalOnly || _axisCount > 5; }
    // Camera zoom depends on the gimbal flag alone, never on the axis count. It shares that flag
    // with assignedToGimbal, so a change of the flag concerns both signals, and those of gimbal
    // pitch and yaw too.
    bool hasCameraZoom() const      { return _gimbalOnly; }
    bool assignedToGimbal() const   { return _gimbalOnly; }

    bool deadbandToggle() const;
    void setDeadbandToggle(bool value);
    int  transmitterMode() const    { return _txMode; }
    void setTransmitterMode(int mode);

    // Step 0 is a running calibration like any later step, so the test has to be against −1 and
    // not for a positive index.
    bool calibrating() const        { return _stepIndex != -1; }
    bool nextEnabled() const;
    bool skipEnabled() const;
    QList<qreal> stickPositions() const     { return _stickPositions; }
    QList<qreal> gimbalPositions() const    { return _gimbalPositions; }

    /// The working calibration of an axis (what the wizard has learned so far).
    Joystick::Calibration_t axisCalibration(int axis) const;
    // Returns −1 when no axis serves the function. The index is not checked, so the function must
    // be below Joystick::maxFunction, which is the length of the table and not an entry in it.
    int  functionAxis(Joystick::AxisFunction_t function) const { return _functionAxis[function]; }
    int  stepIndex() const          { return _stepIndex; }

signals:
    void statusTextChanged();
    void rollAxisMappedChanged(bool mapped);
    void pitchAxisMappedChanged(bool mapped);
    void yawAxisMappedChanged(bool mapped);
    void throttleAxisMappedChanged(bool mapped);
    void gimbalPitchAxisMappedChanged(bool mapped);
    void gimbalYawAxisMappedChanged(bool mapped);
    void cameraZoomAxisMappedChanged(bool mapped);
    void rollAxisReversedChanged(bool reversed);
    void pitchAxisReversedChanged(bool reversed);
    void yawAxisReversedChanged(bool reversed);
    void throttleAxisReversedChanged(bool reversed);
    void gimbalPitchAxisReversedChanged(bool reversed);
    void gimbalYawAxisReversedChanged(bool reversed);
    void cameraZoomAxisReversedChanged(bool reversed);
    void hasGimbalPitchChanged();
    void hasGimbalYawChanged();
    void hasCameraZoomChanged();
    void assignedToGimbalChanged();
    void deadbandToggled(bool value);
    void transmitterModeChanged(int mode);
    void calibratingChanged();
    void nextEnabledChanged();
    void skipEnabledChanged();
    void stickPositionsChanged();
    void gimbalPositionsChanged();
    // These last three signals notify no property. A page that wants them has to connect a
    // handler, and the axis number in the first two tells it which axis the value belongs to.
    void axisValueChanged(int axis, int value);
    void axisDeadbandChanged(int axis, int value);
    void nextButtonMessageBoxDisplayed();

private slots:
    void _activeJoystickChanged(Joystick* joystick);
    void _axisValueChanged(int axis, int value);
    void _axisDeadbandChanged(int axis, int value);

private:
    // One axis as the calibration sees it. It leads from an axis to its function, while
    // _functionAxis leads from a function to its axis, so a change of mapping has to reach both
    // sides to keep them in agreement.
    struct AxisCalRecord {
        // maxFunction stands for "no function yet". It must be tested for before the value is used
        // as an index into _functionAxis, whose last entry is maxFunction − 1.
        Joystick::AxisFunction_t function = Joystick::maxFunction;
        bool reversed = false;
        int  axisMin = 0;
        int  axisMax = 0;
        int  axisTrim = 0;
        int  deadband = 0;
    };
    // The members have no default values, so a picture has to be filled in before it is read.
    struct StickPicture {
        qreal leftX, leftY, rightX, rightY;
    };
    enum Handler { None, CenterWaitBegin, StickDetectMax, StickDetectMin, CenterWait };
    enum NextHandler { NoNext, SaveAllTrims, WriteCalibration };
    // The nine values run from Centered = 0 to PitchDown = 8, which matches the length of
    // _pictures. A new picture needs a longer array as well.
    enum Picture { Centered, ThrottleUp, ThrottleDown, YawLeft, YawRight, RollLeft, RollRight, PitchUp, PitchDown };
    // A plain aggregate without defaults: initialisers go by position, so reordering the members
    // changes the meaning of existing rows. The instructions pointer owns nothing, and its text
    // must outlive the step.
    struct CalibrationStep {
        Joystick::AxisFunction_t function;
        const char* instructions;
        Picture     picture;
        qreal       gimbal[4];
        Handler     handler;
        NextHandler next;
        int         channel;
    };

    void _init(JoystickManager* joystickManager);
    const CalibrationStep* _getStateMachineEntry(int index) const;
    void _setupCurrentState();
    void _advanceState();
    void _startCalibration();
    void _stopCalibration();
    void _resetInternalCalibrationValues();
    void _setInternalCalibrationValuesFromSettings();
    void _signalAllAttitudeValueChanges();
    void _setStickPositions();
    void _calSaveCurrentValues();
    void _saveAllTrims();
    void _writeCalibration();
    void _validateCalibration();
    bool _validAxis(int axis) const;
    // The four input methods share one signature and correspond by name to the Handler values
    // other than None, so a new kind of handling needs both an enumerator and a method.
    void _inputCenterWaitBegin(Joystick::AxisFunction_t function, int axis, int value);
    void _inputStickDetectMax(Joystick::AxisFunction_t function, int axis, int value);
    void _inputStickDetectMin(Joystick::AxisFunction_t function, int axis, int value);
    void _inputCenterWait(Joystick::AxisFunction_t function, int axis, int value);
    bool _stickSettleComplete(int axis, int value);
    bool _mapped(Joystick::AxisFunction_t function) const { return _functionAxis[function] != -1; }
    int  _reversed(Joystick::AxisFunction_t function) const;
    static QList<qreal> _pictureList(const StickPicture& picture);

    int     _stepIndex = -1;
    int     _txMode = 2;
    StickPicture _pictures[9];
    int     _axisCount = 0;
    QVector<AxisCalRecord> _axisCal;
    QVector<int> _axisValueSave;
    QVector<int> _axisLiveValue;
    // There is no initialiser here, so the entries must be set before a getter reads them. The
    // value for "unmapped" is −1; a zero would count as mapped, to axis 0.
    int     _functionAxis[Joystick::maxFunction];
    // −1 means that no axis is being watched, since 0 is a usable axis number.
    int     _stickDetectAxis = -1;
    int     _stickDetectInitialValue = 0;
    int     _stickDetectExtremeValue = 0;
    bool    _extremeSeen = false;
    int     _stickDetectValue = 0;
    // A QElapsedTimer is invalid until it is started, and its elapsed time has no meaning before
    // that.
    QElapsedTimer _settleTimer;
    // Both pointers turn null by themselves when the object is destroyed, so they need a test
    // before each use, even if they were set earlier.
    QPointer<Joystick> _activeJoystick;
    QPointer<JoystickManager> _joystickManager;
    bool    _gimbalOnly = false;
    QString _statusText;
    QList<qreal> _stickPositions;
    QList<qreal> _gimbalPositions;
};
