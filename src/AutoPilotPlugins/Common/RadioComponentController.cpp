/*
 * Turns receiver samples into a calibration of the four stick functions and moves it to and from
 * the vehicle's RC parameters. While idle, samples only refresh the stored channel values, the
 * channel count and the page's signals. Once Next starts a calibration, each sample also goes to
 * the input function of the current step, which records limits and advances by itself when the
 * stick has settled, while the first step and the last two wait for Next. Results stay in the
 * channel records until the final step checks them and writes them out. However a run ends, the
 * records are reloaded from the parameters when there is a vehicle, so a cancelled run leaves no
 * trace in them.
 */
#include "RadioComponentController.h"

#include <QSettings>

#include "Fact.h"
#include "ParameterManager.h"
#include "VehicleHardwareConfig.h"
#include "VehicleHost.h"

ORV_LOGGING_CATEGORY(RadioComponentControllerLog, "RadioComponentControllerLog")
ORV_LOGGING_CATEGORY(RadioComponentControllerVerboseLog, "RadioComponentControllerVerboseLog")

namespace {
// Indexed by rcCalFunctions, so the order has to stay roll, pitch, yaw, throttle in both arrays.
// The parameter behind each name holds a channel number counted from 1, with 0 for no channel.
const char* const kFunctionsPX4[4] = { "RC_MAP_ROLL", "RC_MAP_PITCH", "RC_MAP_YAW", "RC_MAP_THROTTLE" };
const char* const kFunctionsAPM[4] = { "RCMAP_ROLL", "RCMAP_PITCH", "RCMAP_YAW", "RCMAP_THROTTLE" };
// Group and key under which the transmitter mode is kept between sessions; with a changed name the
// stored mode is no longer found and mode 2 is used.
const char* const kSettingsGroup = "RadioCalibration";
const char* const kSettingsKeyTransmitterMode = "TransmitterMode";
} // namespace

RadioComponentController::RadioComponentController()
{
    // The mapping array has no initializer in the class, so it is filled before anything can ask
    // _mapped(). The value _chanMax() is one past the last channel index and means "no channel".
    for (int& mapping : _rgFunctionChannelMapping) {
        mapping = _chanMax();
    }
    // Which name exists decides both the name pattern and the value type for all channels:
    // RCn_REVERSED is handled as a boolean, RCn_REV as a number where -1 means reversed.
    const bool boolReverse = parameterExists(-1, QStringLiteral("RC1_REVERSED"));
    _revParamFormat = boolReverse ? QStringLiteral("RC%1_REVERSED") : QStringLiteral("RC%1_REV");
    _revParamIsBool = boolReverse;
    if (_vehicle) {
        connect(_vehicle, &Vehicle::rcChannelsChanged, this, &RadioComponentController::_rcChannelsChanged);
    }
    QSettings settings;
    settings.beginGroup(QLatin1String(kSettingsGroup));
    _transmitterMode = settings.value(QLatin1String(kSettingsKeyTransmitterMode), 2).toInt();
    // Stored settings can hold anything, and the mode picks the image folder, so a value other
    // than 1 or 2 falls back to 2.
    if (_transmitterMode != 1 && _transmitterMode != 2) {
        _transmitterMode = 2;
    }
    // Channel numbers counted from 1, unlike the array indexes. On PX4 these channels are left out
    // of reading and writing when their RCn_MIN parameter does not exist, so no missing parameter
    // is reported for them.
    _px4OptionalChannels = { 9, 11, 12, 13, 14 };
    _resetInternalCalibrationValues();
}

// The mode is stored only here, so a change made on the page reaches the settings when the
// controller is destroyed.
RadioComponentController::~RadioComponentController()
{
    QSettings settings;
    settings.beginGroup(QLatin1String(kSettingsGroup));
    settings.setValue(QLatin1String(kSettingsKeyTransmitterMode), _transmitterMode);
}

bool RadioComponentController::_px4() const
{
    return _vehicle && _vehicle->firmwareType() == MAV_AUTOPILOT_PX4;
}

// Does two jobs: it limits the channel loops and serves as the "no channel" marker in the function
// mapping and in _stickDetectChannel. A marker is only recognised while this returns the value it
// had when the marker was stored.
int RadioComponentController::_chanMax() const
{
    return _px4() || !_vehicle ? Vehicle::cMaxRcChannels : 14;
}

// An unmapped function reads as 1500, the centre, because its mapping entry is the marker and not
// a usable channel index.
int RadioComponentController::_rcValue(rcCalFunctions function) const
{
    return _mapped(function) ? _rcRawValue[_rgFunctionChannelMapping[function]] : 1500;
}

int RadioComponentController::_reversed(rcCalFunctions function) const
{
    return _mapped(function) ? (_rgChannelInfo[_rgFunctionChannelMapping[function]].reversed ? 1 : 0) : 0;
}

// Returns null when the parameter does not exist, so callers test the result before they read or
// write. With report set, the missing name is also passed to _reportMissingParameter().
Fact* RadioComponentController::_param(const QString& name, bool report)
{
    if (parameterExists(-1, name)) {
        return getParameterFact(-1, name, false);
    }
    if (report) {
        _reportMissingParameter(-1, name);
    }
    return nullptr;
}

// The four setters signal only on a real change, so a page binding that writes the same item back
// does not set off another round of notifications.
void RadioComponentController::setStatusText(QQuickItem* item)     { if (item != _statusText) { _statusText = item; emit statusTextChanged(); } }
void RadioComponentController::setCancelButton(QQuickItem* item)   { if (item != _cancelButton) { _cancelButton = item; emit cancelButtonChanged(); } }
void RadioComponentController::setNextButton(QQuickItem* item)     { if (item != _nextButton) { _nextButton = item; emit nextButtonChanged(); } }
void RadioComponentController::setSkipButton(QQuickItem* item)     { if (item != _skipButton) { _skipButton = item; emit skipButtonChanged(); } }

// The page's items are used only where the page has set them, also during a calibration.
void RadioComponentController::_setItemEnabled(QQuickItem* item, bool enabled)
{
    if (item) {
        item->setEnabled(enabled);
    }
}

// The text goes in by property name because QQuickItem itself has no text property; it belongs to
// the concrete QML type of the item.
void RadioComponentController::_setItemText(QQuickItem* item, const QString& text)
{
    if (item) {
        item->setProperty("text", text);
    }
}

// The result points into a static table and is never null; a step outside 0 to 11 is logged and
// answered with step 0. Callers index by _currentStep, so they must rule out -1 first.
const RadioComponentController::StateMachineEntry_t* RadioComponentController::_getStateMachineEntry(int step) const
{
    static const char* const px4Home = "Lower the Throttle stick all the way down as shown in diagram.\n\nIt is recommended to disconnect all motors for additional safety, however, the system is designed to not arm during the calibration.\n\nClick Next to continue";
    static const char* const apmHome = "Lower the Throttle stick all the way down as shown in diagram.\nReset all transmitter trims to center.\n\nPlease ensure all motor power is disconnected AND all props are removed from the vehicle.\n\nClick Next to continue";
// One list builds both tables, which differ only in the first instruction. The order matters: for
// each stick the _inputStickDetect step comes before the _inputStickMin step, because the second
// needs the channel and direction found by the first. A null next function means the step advances
// through its input function and the Next button is disabled.
#define STEPS(home) { \
        { NoFunction, home, "radioHome.png", &RadioComponentController::_inputCenterWaitBegin, &RadioComponentController::_saveAllTrims, nullptr }, \
        { ThrottleFunction, "Move the Throttle stick all the way up and hold it there...", "radioThrottleUp.png", &RadioComponentController::_inputStickDetect, nullptr, nullptr }, \
        { ThrottleFunction, "Move the Throttle stick all the way down and leave it there...", "radioThrottleDown.png", &RadioComponentController::_inputStickMin, nullptr, nullptr }, \
        { YawFunction, "Move the Yaw stick all the way to the right and hold it there...", "radioYawRight.png", &RadioComponentController::_inputStickDetect, nullptr, nullptr }, \
        { YawFunction, "Move the Yaw stick all the way to the left and hold it there...", "radioYawLeft.png", &RadioComponentController::_inputStickMin, nullptr, nullptr }, \
        { RollFunction, "Move the Roll stick all the way to the right and hold it there...", "radioRollRight.png", &RadioComponentController::_inputStickDetect, nullptr, nullptr }, \
        { RollFunction, "Move the Roll stick all the way to the left and hold it there...", "radioRollLeft.png", &RadioComponentController::_inputStickMin, nullptr, nullptr }, \
        { PitchFunction, "Move the Pitch stick all the way up and hold it there...", "radioPitchUp.png", &RadioComponentController::_inputStickDetect, nullptr, nullptr }, \
        { PitchFunction, "Move the Pitch stick all the way down and hold it there...", "radioPitchDown.png", &RadioComponentController::_inputStickMin, nullptr, nullptr }, \
        { PitchFunction, "Allow the Pitch stick to move back to center...", "radioHome.png", &RadioComponentController::_inputCenterWait, nullptr, nullptr }, \
        { NoFunction, "Move all the transmitter switches and/or dials back and forth to their extreme positions.", "radioSwitchMinMax.png", &RadioComponentController::_inputSwitchMinMax, &RadioComponentController::_advanceState, nullptr }, \
        { NoFunction, "All settings have been captured. Click Next to write the new parameters to your board.", "radioThrottleDown.png", nullptr, &RadioComponentController::_writeCalibration, nullptr }, \
    }
    static const StateMachineEntry_t px4Steps[12] = STEPS(px4Home);
    static const StateMachineEntry_t apmSteps[12] = STEPS(apmHome);
#undef STEPS
    if (step < 0 || step >= 12) {
        qWarning() << "Bad step value" << step;
        step = 0;
    }
    return _px4() ? &px4Steps[step] : &apmSteps[step];
}

void RadioComponentController::_rcChannelsChanged(int channelCount, int pwmValues[Vehicle::cMaxRcChannels])
{
    // Channels beyond _chanMax() are dropped, which keeps the index within _rcRawValue and
    // _rgChannelInfo even if more are reported.
    const int limit = qMin(channelCount, _chanMax());
    for (int channel = 0; channel < limit; channel++) {
        const int value = pwmValues[channel];
        // -1 marks a channel without a value in this sample; its last good value is kept.
        if (value == -1) {
            continue;
        }
        // Stored before the step's input function runs, because that function may advance the
        // step, and the new step takes its starting positions from _rcRawValue.
        _rcRawValue[channel] = value;
        emit channelRCValueChanged(channel, value);
        switch (_rgChannelInfo[channel].function) {
        case RollFunction:      emit rollChannelRCValueChanged(value); break;
        case PitchFunction:     emit pitchChannelRCValueChanged(value); break;
        case YawFunction:       emit yawChannelRCValueChanged(value); break;
        case ThrottleFunction:  emit throttleChannelRCValueChanged(value); break;
        default: break;
        }
        // The count is taken over only while idle. During a calibration it stays fixed, so
        // _saveAllTrims(), _validateCalibration() and the written RC_CHAN_CNT all work with the
        // same number of channels.
        if (_currentStep == -1) {
            if (_chanCount != channelCount) {
                _chanCount = channelCount;
                emit channelCountChanged(_chanCount);
            }
        } else {
            // Looked up again for each channel, since handling one channel can advance the step;
            // the remaining channels of the sample then go to the new step.
            const StateMachineEntry_t* entry = _getStateMachineEntry(_currentStep);
            if (entry && entry->rcInputFn) {
                (this->*entry->rcInputFn)(entry->function, channel, value);
            }
        }
    }
}

// One button serves two purposes: while idle it starts the calibration, and during one it runs the
// next function of the current step. With 4 channels detected it shows the message and stays idle,
// with 5 it starts.
void RadioComponentController::nextButtonClicked()
{
    if (_currentStep == -1) {
        if (_chanCount < _chanMinimum) {
            vehicleHost()->showAppMessage(QStringLiteral("Detected %1 radio channels. To operate PX4, you need at least %2 channels.")
                                              .arg(_chanCount).arg(_chanMinimum));
            return;
        }
        _startCalibration();
        return;
    }
    const StateMachineEntry_t* entry = _getStateMachineEntry(_currentStep);
    if (entry && entry->nextFn) {
        (this->*entry->nextFn)();
    } else {
        qWarning() << "Internal error: nullptr _getStateMachineEntry return";
    }
}

void RadioComponentController::skipButtonClicked()
{
    if (_currentStep == -1) {
        qWarning() << "Internal error: _currentStep == -1";
        return;
    }
    qWarning() << "Internal error: nullptr _getStateMachineEntry return";
}

// Nothing has been written before the last step, so stopping is enough to drop the captured
// values: the records are reloaded from the parameters.
void RadioComponentController::cancelButtonClicked()
{
    _stopCalibration();
}

void RadioComponentController::start()
{
    _setInternalCalibrationValuesFromParameters();
}

// Does nothing while idle, so leaving the page does not send PX4 a stop command for a calibration
// that was never started.
void RadioComponentController::stop()
{
    if (_currentStep != -1) {
        _stopCalibration();
    }
}

void RadioComponentController::copyTrims()
{
    if (_vehicle) {
        _vehicle->hardwareConfig()->startCalibration(VehicleHardwareConfig::CalibrationCopyTrims);
    }
}

void RadioComponentController::spektrumBindMode(int mode)
{
    if (_vehicle) {
        _vehicle->hardwareConfig()->pairRX(0, mode);
    }
}

void RadioComponentController::setTransmitterMode(int mode)
{
    if (mode != 1 && mode != 2) {
        return;
    }
    if (mode != _transmitterMode) {
        _transmitterMode = mode;
        emit transmitterModeChanged(mode);
    }
    // The image path contains the mode's folder, so a change in the middle of a calibration has to
    // rebuild it for the current step.
    if (_currentStep != -1) {
        _setHelpImage(_getStateMachineEntry(_currentStep)->image);
    }
}

void RadioComponentController::_setHelpImage(const char* imageFile)
{
    if (_transmitterMode != 1 && _transmitterMode != 2) {
        qWarning() << "Internal error: Bad _transmitterMode value";
        return;
    }
    // Mode 1 with "radioYawLeft.png", for example, gives
    // "/qml/calibration/mode1/radioYawLeft.png". Both folders therefore need an image under each
    // name used in the step table.
    _imageHelp = QStringLiteral("/qml/calibration/") + (_transmitterMode == 1 ? QStringLiteral("mode1/") : QStringLiteral("mode2/"))
                 + QString::fromLatin1(imageFile);
    emit imageHelpChanged(_imageHelp);
}

// Emits without comparing old and new values. It is called after the mapping or the directions
// have been changed, as the getters behind these signals compute their answer from those arrays.
void RadioComponentController::_signalAllAttitudeValueChanges()
{
    emit rollChannelMappedChanged(rollChannelMapped());
    emit pitchChannelMappedChanged(pitchChannelMapped());
    emit yawChannelMappedChanged(yawChannelMapped());
    emit throttleChannelMappedChanged(throttleChannelMapped());
    emit rollChannelReversedChanged(rollChannelReversed());
    emit pitchChannelReversedChanged(pitchChannelReversed());
    emit yawChannelReversedChanged(yawChannelReversed());
    emit throttleChannelReversedChanged(throttleChannelReversed());
}

void RadioComponentController::_resetInternalCalibrationValues()
{
    for (int i = 0; i < _chanMax(); i++) {
        ChannelRecord& info = _rgChannelInfo[i];
        info.function = NoFunction;
        info.reversed = false;
        // An empty range at the centre lets qMin and qMax widen it from the first switch movement
        // on. It also marks untouched channels: 1500 is above the valid minimum limit of 1300, so
        // _validateCalibration() gives them the default range.
        info.rcMin = info.rcMax = info.rcTrim = _rcCalPWMCenterPoint;
    }
    for (int& mapping : _rgFunctionChannelMapping) {
        mapping = _chanMax();
    }
    _signalAllAttitudeValueChanges();
}

// Rebuilds the records from the parameters. All functions and mappings are cleared first,
// otherwise a channel that has lost its function would keep the old one. A missing trim, minimum
// or maximum leaves that field at its previous value, while a missing reverse parameter counts as
// not reversed.
void RadioComponentController::_setInternalCalibrationValuesFromParameters()
{
    for (int i = 0; i < _chanMax(); i++) {
        _rgChannelInfo[i].function = NoFunction;
    }
    for (int& mapping : _rgFunctionChannelMapping) {
        mapping = _chanMax();
    }
    for (int i = 0; i < _chanMax(); i++) {
        const int n = i + 1;
        ChannelRecord& info = _rgChannelInfo[i];
        if (_px4() && _px4OptionalChannels.contains(n) && !parameterExists(-1, QStringLiteral("RC%1_MIN").arg(n))) {
            info.rcTrim = 1500;
            info.rcMin = 1100;
            info.rcMax = 1900;
            info.reversed = false;
            continue;
        }
        if (Fact* fact = _param(QStringLiteral("RC%1_TRIM").arg(n))) {
            info.rcTrim = fact->rawValue().toInt();
        }
        if (Fact* fact = _param(QStringLiteral("RC%1_MIN").arg(n))) {
            info.rcMin = fact->rawValue().toInt();
        }
        if (Fact* fact = _param(QStringLiteral("RC%1_MAX").arg(n))) {
            info.rcMax = fact->rawValue().toInt();
        }
        Fact* reverse = _param(_revParamFormat.arg(n));
        if (!reverse) {
            info.reversed = false;
        } else if (_revParamIsBool) {
            info.reversed = reverse->rawValue().toBool();
        } else {
            bool ok = false;
            const float value = reverse->rawValue().toFloat(&ok);
            info.reversed = ok && value == -1.0f;
        }
    }
    for (int function = 0; function < NoFunction; function++) {
        Fact* fact = _param(QString::fromLatin1(_px4() ? kFunctionsPX4[function] : kFunctionsAPM[function]));
        if (fact) {
            const int value = fact->rawValue().toInt();
            // The parameter counts from 1 and the arrays from 0: a value of 3 maps the function to
            // index 2. Zero or a number above _chanMax() leaves it unmapped. If two functions name
            // the same channel, both mappings stand but the record keeps the later function, so
            // only that one gets live value signals.
            if (value > 0 && value <= _chanMax()) {
                _rgFunctionChannelMapping[function] = value - 1;
                _rgChannelInfo[value - 1].function = static_cast<rcCalFunctions>(function);
            }
        }
    }
    _signalAllAttitudeValueChanges();
}

void RadioComponentController::_startCalibration()
{
    if (_chanCount < _chanMinimum) {
        qWarning() << "Call to RadioComponentController::_startCalibration with _chanCount < _chanMinimum";
        return;
    }
    // Old results go first, since _inputStickDetect() ignores channels that already have a
    // function and would otherwise find none for the sticks.
    _resetInternalCalibrationValues();
    if (_px4() && _vehicle) {
        _vehicle->hardwareConfig()->startCalibration(VehicleHardwareConfig::CalibrationRadio);
    }
    _setItemText(_nextButton, tr("Next"));
    _setItemEnabled(_cancelButton, true);
    // The step has to be set before _setupCurrentState(), which looks up its texts, image and
    // buttons through it.
    _currentStep = 0;
    _setupCurrentState();
}

void RadioComponentController::_stopCalibration()
{
    // Set first, so that from here on samples are no longer routed to a step and the page is back
    // in its idle state. This path serves cancelling, leaving the page and the end of a write
    // alike.
    _currentStep = -1;
    if (_vehicle) {
        if (_px4()) {
            _vehicle->hardwareConfig()->stopCalibration();
        }
        _setInternalCalibrationValuesFromParameters();
    } else {
        _resetInternalCalibrationValues();
    }
    _setItemText(_statusText, QString());
    _setItemText(_nextButton, tr("Calibrate"));
    _setItemEnabled(_nextButton, true);
    _setItemEnabled(_cancelButton, false);
    _setItemEnabled(_skipButton, false);
    _setHelpImage("radioCenter.png");
}

void RadioComponentController::_setupCurrentState()
{
    const StateMachineEntry_t* entry = _getStateMachineEntry(_currentStep);
    QString instructions = QString::fromLatin1(entry->instructions);
    const char* image = entry->image;
    // A rover starts with the throttle centred instead of lowered, so the first step gets its own
    // image and text; the steps that follow are shared.
    if (_currentStep == 0 && _vehicle && _vehicle->rover()) {
        image = "radioCenter.png";
        instructions = QStringLiteral("Center the Throttle stick as shown in diagram.\nReset all transmitter trims to center.\n\nPlease ensure all motor power is disconnected from the vehicle.\n\nClick Next to continue");
    }
    _setItemText(_statusText, instructions);
    _setHelpImage(image);
    // Clears what the previous step left behind: no settling under way, and no channel picked yet.
    // Without this the new step would take the last step's channel as already moving.
    _stickDetectSettleStarted = false;
    _stickDetectChannel = _chanMax();
    // The positions at the start of the step are the reference from which _inputStickDetect()
    // measures movement and direction.
    for (int i = 0; i < Vehicle::cMaxRcChannels; i++) {
        _rcValueSave[i] = _rcRawValue[i];
    }
    _setItemEnabled(_nextButton, entry->nextFn != nullptr);
    _setItemEnabled(_skipButton, entry->skipFn != nullptr);
}

void RadioComponentController::_advanceState()
{
    _currentStep++;
    _setupCurrentState();
}

// Tells whether the stick has rested for more than 500 ms within 20 of the reference value. A
// larger difference makes the new value the reference and starts over: with 1900 as reference,
// 1915 counts as resting and 1925 does not. The reference does not follow small changes, so a slow
// drift also restarts the wait once it adds up to more than 20. Time is checked only when a sample
// arrives.
bool RadioComponentController::_stickSettleComplete(int value)
{
    if (qAbs(value - _stickDetectValue) > _rcCalSettleDelta) {
        _stickDetectValue = value;
        _stickDetectSettleStarted = false;
        return false;
    }
    if (_stickDetectSettleStarted) {
        return _stickDetectSettleElapsed.elapsed() > kStickDetectSettleMSecs;
    }
    _stickDetectSettleElapsed.start();
    _stickDetectSettleStarted = true;
    return false;
}

void RadioComponentController::_inputCenterWaitBegin(rcCalFunctions, int, int)
{
    _setItemEnabled(_nextButton, true);
}

void RadioComponentController::_inputStickDetect(rcCalFunctions function, int channel, int value)
{
    // Channels found in earlier steps are passed over, so a stick that is still moving back cannot
    // be taken for the next function.
    if (_rgChannelInfo[channel].function != NoFunction) {
        return;
    }
    if (_stickDetectChannel == _chanMax()) {
        // The first free channel to move more than 300 from its starting position becomes the
        // candidate, and the step then listens to that one alone. From 1500, a value of 1900
        // qualifies and 1750 does not.
        if (qAbs(value - _rcValueSave[channel]) > _rcCalMoveDelta) {
            _stickDetectChannel = channel;
            _stickDetectValue = value;
        }
    } else if (channel == _stickDetectChannel && _stickSettleComplete(value)) {
        ChannelRecord& info = _rgChannelInfo[channel];
        _rgFunctionChannelMapping[function] = channel;
        info.function = function;
        // The stick is held up or to the right here, so a value below the start means the channel
        // runs backwards. From 1500 to 1100 it is reversed and 1100 becomes rcMin; from 1500 to
        // 1900 it is not and 1900 becomes rcMax.
        info.reversed = value < _rcValueSave[channel];
        if (info.reversed) {
            info.rcMin = value;
        } else {
            info.rcMax = value;
        }
        _signalAllAttitudeValueChanges();
        _advanceState();
    }
}

// Captures the opposite end of a stick whose channel is already known; other channels are ignored.
void RadioComponentController::_inputStickMin(rcCalFunctions function, int channel, int value)
{
    if (_rgFunctionChannelMapping[function] != channel) {
        return;
    }
    ChannelRecord& info = _rgChannelInfo[channel];
    if (_stickDetectChannel == _chanMax()) {
        // The stick has to pass the centre by more than 300 on the side opposite to the first end:
        // below 1200 normally, above 1800 when reversed. This keeps the end captured in the step
        // before from being accepted again.
        if (info.reversed ? value > _rcCalPWMCenterPoint + _rcCalMoveDelta : value < _rcCalPWMCenterPoint - _rcCalMoveDelta) {
            _stickDetectChannel = channel;
            _stickDetectValue = value;
        }
    } else if (_stickSettleComplete(value)) {
        if (info.reversed) {
            info.rcMax = value;
        } else {
            info.rcMin = value;
        }
        // The throttle rests at its low end and not in the middle, so that position becomes its
        // trim and replaces the one saved in the first step.
        if (function == ThrottleFunction) {
            info.rcTrim = value;
        }
        _advanceState();
    }
}

// Records nothing; it only holds the sequence until the stick is less than 50 from 1500 and has
// settled there.
void RadioComponentController::_inputCenterWait(rcCalFunctions function, int channel, int value)
{
    if (_rgFunctionChannelMapping[function] != channel) {
        return;
    }
    if (_stickDetectChannel == _chanMax()) {
        if (qAbs(value - _rcCalPWMCenterPoint) < _rcCalRoughCenterDelta) {
            _stickDetectChannel = channel;
            _stickDetectValue = value;
        }
    } else if (_stickSettleComplete(value)) {
        _advanceState();
    }
}

void RadioComponentController::_inputSwitchMinMax(rcCalFunctions, int channel, int value)
{
    ChannelRecord& info = _rgChannelInfo[channel];
    // Channels of the four sticks already have their limits and are left alone. For the others
    // only values more than 300 from centre count, so 1100 lowers rcMin while 1250 is ignored.
    if (info.function != NoFunction || qAbs(value - _rcCalPWMCenterPoint) <= _rcCalMoveDelta) {
        return;
    }
    if (value < _rcCalPWMCenterPoint) {
        info.rcMin = qMin(info.rcMin, value);
    } else {
        info.rcMax = qMax(info.rcMax, value);
    }
}

// Runs when Next ends the first step, with the sticks in the positions shown to the user, so the
// current values are the trims. Only detected channels have a value worth saving.
void RadioComponentController::_saveAllTrims()
{
    for (int i = 0; i < qMin(_chanCount, _chanMax()); i++) {
        _rgChannelInfo[i].rcTrim = _rcRawValue[i];
    }
    _advanceState();
}

// Brings each record into a state that can be written. Detected channels with too small a range
// get 1000 to 2000 but keep their direction: 1400 to 1900 is replaced because 1400 is above 1300.
// Undetected channels also lose the reversed flag.
void RadioComponentController::_validateCalibration()
{
    for (int i = 0; i < _chanMax(); i++) {
        ChannelRecord& info = _rgChannelInfo[i];
        if (i >= _chanCount) {
            qCDebug(RadioComponentControllerLog) << "_validateCalibration resetting unavailable channel" << i;
            info.rcMin = _rcCalPWMDefaultMinValue;
            info.rcMax = _rcCalPWMDefaultMaxValue;
            info.rcTrim = _rcCalPWMCenterPoint;
            info.reversed = false;
        } else if (info.rcMin > _rcCalPWMValidMinValue || info.rcMax < _rcCalPWMValidMaxValue) {
            qCDebug(RadioComponentControllerLog) << "_validateCalibration resetting channel" << i;
            info.rcMin = _rcCalPWMDefaultMinValue;
            info.rcMax = _rcCalPWMDefaultMaxValue;
            info.rcTrim = _rcCalPWMCenterPoint;
        } else if (info.function == NoFunction) {
            // No stick defines a trim for these channels, so the middle of the range is used: 1100
            // and 1900 give 1500.
            info.rcTrim = info.rcMin + (info.rcMax - info.rcMin) / 2;
        } else {
            // A trim outside the range is moved to the nearer limit, for example 1950 to 1900 in a
            // range of 1100 to 1900. The test above has ensured that rcMin is below rcMax, which
            // qBound needs.
            info.rcTrim = qBound(info.rcMin, info.rcTrim, info.rcMax);
        }
    }
}

void RadioComponentController::_writeCalibration()
{
    if (!_vehicle) {
        return;
    }
    // PX4 was put into radio calibration by _startCalibration(); it is taken out of it before the
    // parameters are written.
    if (_px4()) {
        _vehicle->hardwareConfig()->stopCalibration();
    }
    const bool multiRotor = _vehicle->multiRotor();
    // On these vehicles a reversed throttle refuses the whole calibration: the page is told by
    // signal, no parameter is written, and the code below still ends the run.
    if (!_px4() && (_vehicle->vehicleType() == MAV_TYPE_HELICOPTER || multiRotor)
        && _mapped(ThrottleFunction) && _rgChannelInfo[_rgFunctionChannelMapping[ThrottleFunction]].reversed) {
        emit throttleReversedCalFailure();
    } else {
        _validateCalibration();
        for (int i = 0; i < _chanMax(); i++) {
            const int n = i + 1;
            const ChannelRecord& info = _rgChannelInfo[i];
            if (_px4() && _px4OptionalChannels.contains(n) && !parameterExists(-1, QStringLiteral("RC%1_MIN").arg(n))) {
                continue;
            }
            if (Fact* fact = _param(QStringLiteral("RC%1_TRIM").arg(n))) {
                fact->setRawValue(static_cast<float>(info.rcTrim));
            }
            if (Fact* fact = _param(QStringLiteral("RC%1_MIN").arg(n))) {
                fact->setRawValue(static_cast<float>(info.rcMin));
            }
            if (Fact* fact = _param(QStringLiteral("RC%1_MAX").arg(n))) {
                fact->setRawValue(static_cast<float>(info.rcMax));
            }
            // Other vehicles keep the reverse parameters they have.
            if (_px4() || multiRotor) {
                bool reversed = info.reversed;
                // Pitch is written with the opposite sense on these vehicles: a channel whose
                // value rises with the stick up was captured as not reversed and is written as
                // reversed.
                if (!_px4() && multiRotor && info.function == PitchFunction) {
                    reversed = !reversed;
                }
                if (Fact* fact = _param(_revParamFormat.arg(n))) {
                    if (_revParamIsBool) {
                        fact->setRawValue(reversed);
                    } else {
                        fact->setRawValue(reversed ? -1.0f : 1.0f);
                    }
                }
            }
        }
        for (int function = 0; function < NoFunction; function++) {
            // Back to counting from 1: index 2 is written as 3, and an unmapped function as 0. The
            // parameter is set only when it differs.
            const int value = _mapped(static_cast<rcCalFunctions>(function)) ? _rgFunctionChannelMapping[function] + 1 : 0;
            const QString name = QString::fromLatin1(_px4() ? kFunctionsPX4[function] : kFunctionsAPM[function]);
            if (parameterExists(-1, name)) {
                Fact* fact = getParameterFact(-1, name, false);
                if (fact->rawValue().toInt() != value) {
                    fact->setRawValue(value);
                }
            }
        }
        if (_px4() && parameterExists(-1, QStringLiteral("RC_CHAN_CNT"))) {
            getParameterFact(-1, QStringLiteral("RC_CHAN_CNT"), false)->setRawValue(_chanCount);
        }
    }
    // Comes after the writing, because it reloads the records from the parameters and would
    // otherwise discard the captured values.
    _stopCalibration();
    _setInternalCalibrationValuesFromParameters();
}
