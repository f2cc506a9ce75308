/*
 * Declares the state that links the QML page, the receiver samples and the step table. Two arrays
 * describe the same assignment from both sides: _rgFunctionChannelMapping gives the channel of a
 * function, and the channel record gives the function of a channel, so code that changes one has
 * to change the other. The page's mapped, reversed and value properties are computed from these
 * arrays on each read and rely on the signals to be read again. The input and button functions
 * have common signatures so that a table entry can hold them as member pointers.
 */
#pragma once

#include <QElapsedTimer>
#include <QQuickItem>

#include "FactPanelController.h"
#include "Vehicle.h"

ORV_DECLARE_LOGGING_CATEGORY(RadioComponentControllerLog)
ORV_DECLARE_LOGGING_CATEGORY(RadioComponentControllerVerboseLog)

// The radio page: live receiver channels, and the twelve-step stick calibration that
// finds the channel and direction of roll, pitch, yaw and throttle, collects every
// channel's range and trim, and writes them to the vehicle's RC parameters.
class RadioComponentController : public FactPanelController
{
    Q_OBJECT
    Q_PROPERTY(int         minChannelCount         READ minChannelCount   CONSTANT)
    Q_PROPERTY(int         channelCount            READ channelCount      NOTIFY channelCountChanged)
    Q_PROPERTY(QQuickItem* statusText              READ statusText        WRITE setStatusText   NOTIFY statusTextChanged)
    Q_PROPERTY(QQuickItem* cancelButton            READ cancelButton      WRITE setCancelButton NOTIFY cancelButtonChanged)
    Q_PROPERTY(QQuickItem* nextButton              READ nextButton        WRITE setNextButton   NOTIFY nextButtonChanged)
    Q_PROPERTY(QQuickItem* skipButton              READ skipButton        WRITE setSkipButton   NOTIFY skipButtonChanged)
    Q_PROPERTY(bool        rollChannelMapped       READ rollChannelMapped     NOTIFY rollChannelMappedChanged)
    Q_PROPERTY(bool        pitchChannelMapped      READ pitchChannelMapped    NOTIFY pitchChannelMappedChanged)
    Q_PROPERTY(bool        yawChannelMapped        READ yawChannelMapped      NOTIFY yawChannelMappedChanged)
    Q_PROPERTY(bool        throttleChannelMapped   READ throttleChannelMapped NOTIFY throttleChannelMappedChanged)
    Q_PROPERTY(int         rollChannelRCValue      READ rollChannelRCValue     NOTIFY rollChannelRCValueChanged)
    Q_PROPERTY(int         pitchChannelRCValue     READ pitchChannelRCValue    NOTIFY pitchChannelRCValueChanged)
    Q_PROPERTY(int         yawChannelRCValue       READ yawChannelRCValue      NOTIFY yawChannelRCValueChanged)
    Q_PROPERTY(int         throttleChannelRCValue  READ throttleChannelRCValue NOTIFY throttleChannelRCValueChanged)
    Q_PROPERTY(int         rollChannelReversed     READ rollChannelReversed     NOTIFY rollChannelReversedChanged)
    Q_PROPERTY(int         pitchChannelReversed    READ pitchChannelReversed    NOTIFY pitchChannelReversedChanged)
    Q_PROPERTY(int         yawChannelReversed      READ yawChannelReversed      NOTIFY yawChannelReversedChanged)
    Q_PROPERTY(int         throttleChannelReversed READ throttleChannelReversed NOTIFY throttleChannelReversedChanged)
    Q_PROPERTY(int         transmitterMode         READ transmitterMode   WRITE setTransmitterMode NOTIFY transmitterModeChanged)
    Q_PROPERTY(QString     imageHelp               MEMBER _imageHelp      NOTIFY imageHelpChanged)

public:
    // Q_ENUM makes these names known to Qt's meta-object system. spektrumBindMode() takes a plain
    // int and hands it on as it is.
    enum BindModes { DSM2 = 0, DSMX7 = 1, DSMX8 = 2 };
    Q_ENUM(BindModes)

    enum rcCalFunctions { RollFunction = 0, PitchFunction, YawFunction, ThrottleFunction, NoFunction };

    RadioComponentController();
    ~RadioComponentController() override;

    Q_INVOKABLE void spektrumBindMode(int mode);
    Q_INVOKABLE void cancelButtonClicked();
    Q_INVOKABLE void skipButtonClicked();
    // Starts the calibration while idle, otherwise confirms the current step.
    Q_INVOKABLE void nextButtonClicked();
    // Loads the stored calibration for display; the calibration itself starts with
    // nextButtonClicked().
    Q_INVOKABLE void start();
    Q_INVOKABLE void stop();
    Q_INVOKABLE void copyTrims();

    int minChannelCount() const { return _chanMinimum; }
    int channelCount() const    { return _chanCount; }
    QQuickItem* statusText() const   { return _statusText; }
    QQuickItem* cancelButton() const { return _cancelButton; }
    QQuickItem* nextButton() const   { return _nextButton; }
    QQuickItem* skipButton() const   { return _skipButton; }
    void setStatusText(QQuickItem* item);
    void setCancelButton(QQuickItem* item);
    void setNextButton(QQuickItem* item);
    void setSkipButton(QQuickItem* item);

    // These getters keep no copies, so whoever changes the mapping calls
    // _signalAllAttitudeValueChanges() to refresh the page.
    bool rollChannelMapped() const      { return _mapped(RollFunction); }
    bool pitchChannelMapped() const     { return _mapped(PitchFunction); }
    bool yawChannelMapped() const       { return _mapped(YawFunction); }
    bool throttleChannelMapped() const  { return _mapped(ThrottleFunction); }
    int  rollChannelRCValue() const     { return _rcValue(RollFunction); }
    int  pitchChannelRCValue() const    { return _rcValue(PitchFunction); }
    int  yawChannelRCValue() const      { return _rcValue(YawFunction); }
    int  throttleChannelRCValue() const { return _rcValue(ThrottleFunction); }
    // 1 for reversed, 0 for normal and also for a function without a channel.
    int  rollChannelReversed() const    { return _reversed(RollFunction); }
    int  pitchChannelReversed() const   { return _reversed(PitchFunction); }
    int  yawChannelReversed() const     { return _reversed(YawFunction); }
    int  throttleChannelReversed() const { return _reversed(ThrottleFunction); }

    int  transmitterMode() const        { return _transmitterMode; }
    void setTransmitterMode(int mode);

    // The step being run, -1 when no calibration runs.
    int  currentStep() const            { return _currentStep; }
    // What is known about one channel, in PWM values. The limits are raw readings, so rcMin is the
    // lower number on a reversed channel too, and the direction is held only in the flag.
    struct ChannelRecord {
        rcCalFunctions function = NoFunction;
        bool    reversed = false;
        int     rcMin = 1500;
        int     rcMax = 1500;
        int     rcTrim = 1500;
    };
    // The index counts from 0 and must be below Vehicle::cMaxRcChannels; it is used as given. The
    // reference shows later changes, as a calibration rewrites the same records.
    const ChannelRecord& channel(int index) const { return _rgChannelInfo[index]; }

    static constexpr int _rcCalPWMCenterPoint = 1500;
    // A captured range is accepted only if it reaches down to 1300 and up to 1700. Otherwise the
    // two defaults below replace it.
    static constexpr int _rcCalPWMValidMinValue = 1300;
    static constexpr int _rcCalPWMValidMaxValue = 1700;
    static constexpr int _rcCalPWMDefaultMinValue = 1000;
    static constexpr int _rcCalPWMDefaultMaxValue = 2000;
    // Three tolerances from loose to tight: more than 300 counts as a deliberate movement, less
    // than 50 from 1500 as roughly centred, and up to 20 as holding still. The settle distance
    // must stay well under the movement distance, or a stick still travelling could pass as
    // resting.
    static constexpr int _rcCalRoughCenterDelta = 50;
    static constexpr int _rcCalMoveDelta = 300;
    static constexpr int _rcCalSettleDelta = 20;
    // A stick has to rest longer than this before its position is taken, which keeps a short pause
    // on the way from being recorded as the end.
    static constexpr int kStickDetectSettleMSecs = 500;
    // The four sticks need one channel each, and at least one more has to be present before a
    // calibration starts.
    static constexpr int _chanMinimum = 5;

signals:
    void channelCountChanged(int channelCount);
    void channelRCValueChanged(int channel, int rcValue);
    // The mapped and reversed signals are sent as a group, even when a value is the same as
    // before.
    void rollChannelMappedChanged(bool mapped);
    void pitchChannelMappedChanged(bool mapped);
    void yawChannelMappedChanged(bool mapped);
    void throttleChannelMappedChanged(bool mapped);
    void rollChannelRCValueChanged(int rcValue);
    void pitchChannelRCValueChanged(int rcValue);
    void yawChannelRCValueChanged(int rcValue);
    void throttleChannelRCValueChanged(int rcValue);
    void rollChannelReversedChanged(bool reversed);
    void pitchChannelReversedChanged(bool reversed);
    void yawChannelReversedChanged(bool reversed);
    void throttleChannelReversedChanged(bool reversed);
    void imageHelpChanged(QString source);
    void transmitterModeChanged(int mode);
    // Sent in place of writing when the throttle channel was found reversed on a helicopter or
    // multirotor that does not run PX4.
    void throttleReversedCalFailure();
    void statusTextChanged();
    void cancelButtonChanged();
    void nextButtonChanged();
    void skipButtonChanged();
    void nextButtonMessageBoxDisplayed();
    void functionMappingChangedAPMReboot();

private slots:
    // The array parameter is really a pointer, so the length written here is not enforced; the
    // sender must supply at least as many values as channelCount says.
    void _rcChannelsChanged(int channelCount, int pwmValues[Vehicle::cMaxRcChannels]);

private:
    using InputFn = void (RadioComponentController::*)(rcCalFunctions function, int channel, int value);
    using ButtonFn = void (RadioComponentController::*)();
    // One step of the calibration. rcInputFn receives each channel value while the step runs,
    // nextFn runs on the Next button, and a null button function leaves that button disabled. The
    // texts and image names are plain pointers to string literals, so entries can be static and
    // own nothing.
    struct StateMachineEntry_t {
        rcCalFunctions  function;
        const char*     instructions;
        const char*     image;
        InputFn         rcInputFn;
        ButtonFn        nextFn;
        ButtonFn        skipFn;
    };

    bool _px4() const;
    // Only for the four stick functions: NoFunction is the size of the array and would read past
    // its end.
    bool _mapped(rcCalFunctions function) const { return _rgFunctionChannelMapping[function] != _chanMax(); }
    int  _rcValue(rcCalFunctions function) const;
    int  _reversed(rcCalFunctions function) const;
    int  _chanMax() const;
    const StateMachineEntry_t* _getStateMachineEntry(int step) const;
    void _setupCurrentState();
    void _advanceState();
    void _startCalibration();
    void _stopCalibration();
    void _resetInternalCalibrationValues();
    void _setInternalCalibrationValuesFromParameters();
    void _validateCalibration();
    void _writeCalibration();
    void _saveAllTrims();
    void _signalAllAttitudeValueChanges();
    void _setHelpImage(const char* imageFile);
    bool _stickSettleComplete(int value);
    void _setItemEnabled(QQuickItem* item, bool enabled);
    void _setItemText(QQuickItem* item, const QString& text);
    // Null when the parameter does not exist; pass false for report where that is expected.
    Fact* _param(const QString& name, bool report = true);

    void _inputCenterWaitBegin(rcCalFunctions function, int channel, int value);
    void _inputStickDetect(rcCalFunctions function, int channel, int value);
    void _inputStickMin(rcCalFunctions function, int channel, int value);
    void _inputCenterWait(rcCalFunctions function, int channel, int value);
    void _inputSwitchMinMax(rcCalFunctions function, int channel, int value);

    // Index into the step table, and at the same time the switch between idle and calibrating:
    // code tests it against -1 before using it as an index.
    int             _currentStep = -1;
    int             _transmitterMode = 2;
    // Zero-based channel index for each stick function, or _chanMax() for none.
    int             _rgFunctionChannelMapping[NoFunction];
    int             _chanCount = 0;
    ChannelRecord   _rgChannelInfo[Vehicle::cMaxRcChannels];
    QList<int>      _px4OptionalChannels;
    // Pattern for the reverse parameter, with %1 standing for the channel number from 1;
    // _revParamIsBool says how its value is stored.
    QString         _revParamFormat;
    bool            _revParamIsBool = false;
    // Channel values at the start of the current step, while _rcRawValue follows the live samples.
    int             _rcValueSave[Vehicle::cMaxRcChannels] = {};
    int             _rcRawValue[Vehicle::cMaxRcChannels] = {};
    // Channel the current step is watching, or _chanMax() while none has moved yet.
    // _setupCurrentState() sets it anew for each step, so the starting value here does not matter.
    int             _stickDetectChannel = 0;
    int             _stickDetectValue = 0;
    bool            _stickDetectSettleStarted = false;
    // Meaningful only while _stickDetectSettleStarted is true, which is why the flag is tested
    // before the elapsed time is read.
    QElapsedTimer   _stickDetectSettleElapsed;
    // The page's items are borrowed: the controller never deletes them, and each may be null.
    QQuickItem*     _statusText = nullptr;
    QQuickItem*     _cancelButton = nullptr;
    QQuickItem*     _nextButton = nullptr;
    QQuickItem*     _skipButton = nullptr;
    QString         _imageHelp;
};
