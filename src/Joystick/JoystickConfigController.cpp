/*
 * Guides a user through joystick calibration, one stick movement at a time, and stores the result
 * on the active joystick. Raw axis values arrive in _axisValueChanged, which records them and
 * passes them to the input handler of the current step. Steps come from fixed tables indexed by
 * _stepIndex, where -1 means that no calibration is running. The detect and centre handlers move
 * on by themselves once a stick has settled, while the first and last steps wait for the Next
 * button. Captured values stay in _axisCal and _functionAxis until _writeCalibration copies them
 * to the joystick; stopping earlier reloads the joystick's own values over them.
 */
#include "JoystickConfigController.h"

#include <cmath>
#include <cstdlib>

#include "JoystickManager.h"
#include "OrvAppServices.h"
#include "VehicleHost.h"

#include "OrvLoggingCategory.h"

ORV_LOGGING_CATEGORY(JoystickConfigControllerLog, "JoystickConfigControllerLog")

namespace {

const char* const kEndText = QT_TRANSLATE_NOOP("JoystickConfigController",
                                               "All settings have been captured.\nClick Next to enable the joystick.");
const char* const kCenterText = "Allow all sticks to center as shown in diagram.\nClick Next to continue";

// Lies one past the last real function, because loops over functions run while f < maxFunction. It
// marks an unassigned axis or a step without a function and must not index _functionAxis; the
// steps that carry it use handlers that ignore their function.
constexpr Joystick::AxisFunction_t kNoFunction = Joystick::maxFunction;

} // namespace

// Maps a step index to its table row. In normal mode 0 to 9 are the flight sticks, 10 to 13 the
// gimbal rows (index 12 gives gimbal[2]) and 14 or more the end step. In gimbal-only mode 0 to 6
// are rows and 7 onwards is the end step. A negative index gives null. The literal bounds must
// match the table lengths, so adding a row means changing them too.
const JoystickConfigController::CalibrationStep* JoystickConfigController::_getStateMachineEntry(int index) const
{
    // Each function's maximum row must come before its minimum row: the maximum step finds the
    // axis and its direction, and the minimum step listens to that axis alone. The last number in
    // a row is compared with the axis count in _advanceState to decide whether the row is used.
    static const CalibrationStep normal[] = {
        { kNoFunction, kCenterText, Centered, { 0.5, 0.5, 0.5, 0.3 }, CenterWaitBegin, SaveAllTrims, 0 },
        { Joystick::throttleFunction, "Move the Throttle stick all the way up and hold it there...", ThrottleUp, { 0.5, 0.5, 0.5, 0.3 }, StickDetectMax, NoNext, 0 },
        { Joystick::throttleFunction, "Move the Throttle stick all the way down and hold it there...", ThrottleDown, { 0.5, 0.5, 0.5, 0.3 }, StickDetectMin, NoNext, 0 },
        { Joystick::yawFunction, "Move the Yaw stick all the way to the right and hold it there...", YawRight, { 0.5, 0.5, 0.5, 0.3 }, StickDetectMax, NoNext, 1 },
        { Joystick::yawFunction, "Move the Yaw stick all the way to the left and hold it there...", YawLeft, { 0.5, 0.5, 0.5, 0.3 }, StickDetectMin, NoNext, 1 },
        { Joystick::rollFunction, "Move the Roll stick all the way to the right and hold it there...", RollRight, { 0.5, 0.5, 0.5, 0.3 }, StickDetectMax, NoNext, 2 },
        { Joystick::rollFunction, "Move the Roll stick all the way to the left and hold it there...", RollLeft, { 0.5, 0.5, 0.5, 0.3 }, StickDetectMin, NoNext, 2 },
        { Joystick::pitchFunction, "Move the Pitch stick all the way up and hold it there...", PitchUp, { 0.5, 0.5, 0.5, 0.3 }, StickDetectMax, NoNext, 3 },
        { Joystick::pitchFunction, "Move the Pitch stick all the way down and hold it there...", PitchDown, { 0.5, 0.5, 0.5, 0.3 }, StickDetectMin, NoNext, 3 },
        { Joystick::pitchFunction, "Allow the Pitch stick to move back to center...", Centered, { 0.5, 0.5, 0.5, 0.3 }, CenterWait, NoNext, 3 },
    };
    static const CalibrationStep gimbal[] = {
        { Joystick::gimbalPitchFunction, "Move the Gimbal Pitch control all the way up and hold it there...", Centered, { 0.5, 0.4, 0.5, 0.3 }, StickDetectMax, NoNext, 4 },
        { Joystick::gimbalPitchFunction, "Move the Gimbal Pitch control all the way down and hold it there...", Centered, { 0.5, 0.6, 0.5, 0.3 }, StickDetectMin, NoNext, 4 },
        { Joystick::gimbalYawFunction, "Move the Gimbal Yaw control all the way to the right and hold it there...", Centered, { 0.5, 0.5, 0.6, 0.3 }, StickDetectMax, NoNext, 5 },
        { Joystick::gimbalYawFunction, "Move the Gimbal Yaw control all the way to the left and hold it there...", Centered, { 0.5, 0.5, 0.4, 0.3 }, StickDetectMin, NoNext, 5 },
    };
    // Here the last numbers are not in ascending order. With two axes the zoom rows (1) and pitch
    // rows (0) run, and the yaw rows (2) are passed over.
    static const CalibrationStep gimbalOnly[] = {
        { kNoFunction, kCenterText, Centered, { 0.5, 0.5, 0.5, 0.3 }, CenterWaitBegin, SaveAllTrims, 0 },
        { Joystick::cameraZoomFunction, "Move the Gimbal Zoom control all the way to zoom in and hold it there...", Centered, { 0.5, 0.5, 0.4, 0.3 }, StickDetectMax, NoNext, 1 },
        { Joystick::cameraZoomFunction, "Move the Gimbal Zoom control all the way to zoom out and hold it there...", Centered, { 0.5, 0.5, 0.4, 0.3 }, StickDetectMin, NoNext, 1 },
        { Joystick::gimbalPitchFunction, "Move the Gimbal Pitch control all the way up and hold it there...", Centered, { 0.5, 0.4, 0.5, 0.3 }, StickDetectMax, NoNext, 0 },
        { Joystick::gimbalPitchFunction, "Move the Gimbal Pitch control all the way down and hold it there...", Centered, { 0.5, 0.6, 0.5, 0.3 }, StickDetectMin, NoNext, 0 },
        { Joystick::gimbalYawFunction, "Move the Gimbal Yaw control all the way to the right and hold it there...", Centered, { 0.5, 0.5, 0.6, 0.3 }, StickDetectMax, NoNext, 2 },
        { Joystick::gimbalYawFunction, "Move the Gimbal Yaw control all the way to the left and hold it there...", Centered, { 0.5, 0.5, 0.4, 0.3 }, StickDetectMin, NoNext, 2 },
    };
    // The -1 is below any axis count, so this row is never passed over and the search loop in
    // _advanceState ends here at the latest.
    static const CalibrationStep end = { kNoFunction, kEndText, Centered, { 0.5, 0.5, 0.5, 0.3 }, None, WriteCalibration, -1 };

    if (index < 0) {
        return nullptr;
    }
    if (_gimbalOnly) {
        return index < 7 ? &gimbalOnly[index] : &end;
    }
    if (index < 10) {
        return &normal[index];
    }
    if (index < 14) {
        return &gimbal[index - 10];
    }
    return &end;
}

// Takes the manager from the application's toolbox. Without a toolbox _init receives null and
// connects nothing.
JoystickConfigController::JoystickConfigController()
{
    OrvToolbox* toolbox = OrvAppServices::toolbox();
    _init(toolbox ? toolbox->joystickManager() : nullptr);
}

JoystickConfigController::JoystickConfigController(JoystickManager* joystickManager, MultiVehicleManager* vehicleManager)
    : FactPanelController(vehicleManager)
{
    _init(joystickManager);
}

void JoystickConfigController::_init(JoystickManager* joystickManager)
{
    std::fill(std::begin(_functionAxis), std::end(_functionAxis), -1);
    _joystickManager = joystickManager;
    // The signal reports only later changes, so the joystick that is already active is handed over
    // by a direct call.
    if (_joystickManager) {
        connect(_joystickManager, &JoystickManager::activeJoystickChanged, this, &JoystickConfigController::_activeJoystickChanged);
        _activeJoystickChanged(_joystickManager->activeJoystick());
    }
    // Runs after the joystick has been read, because the pictures depend on the _txMode loaded
    // from it, and before _pictures[Centered] is used below.
    _setStickPositions();
    _resetInternalCalibrationValues();
    _stickPositions = _pictureList(_pictures[Centered]);
    _gimbalPositions = { 0.5, 0.5, 0.5, 0.3 };
}

// Destroying the controller in the middle of a calibration must not leave the joystick in
// calibration mode.
JoystickConfigController::~JoystickConfigController()
{
    if (_activeJoystick) {
        _activeJoystick->setCalibrationMode(false);
    }
}

QString JoystickConfigController::endStateText() const
{
    return QString::fromUtf8(kEndText);
}

QList<qreal> JoystickConfigController::_pictureList(const StickPicture& picture)
{
    return { picture.leftX, picture.leftY, picture.rightX, picture.rightY };
}

int JoystickConfigController::_reversed(Joystick::AxisFunction_t function) const
{
    // A function without an axis holds -1, and the range test turns that into "not reversed"
    // rather than indexing with it.
    const int axis = _functionAxis[function];
    return (axis >= 0 && axis < _axisCal.size() && _axisCal[axis].reversed) ? 1 : 0;
}

bool JoystickConfigController::_validAxis(int axis) const
{
    if (axis >= 0 && axis < _axisCount) {
        return true;
    }
    qCWarning(JoystickConfigControllerLog) << "Invalid axis axis:_axisCount" << axis << _axisCount;
    return false;
}

// Converts the working record to the joystick's own structure; axisTrim becomes center. An axis
// out of range yields a default-constructed Calibration_t.
Joystick::Calibration_t JoystickConfigController::axisCalibration(int axis) const
{
    Joystick::Calibration_t calibration;
    if (axis >= 0 && axis < _axisCal.size()) {
        const AxisCalRecord& record = _axisCal[axis];
        calibration.min = record.axisMin;
        calibration.max = record.axisMax;
        calibration.center = record.axisTrim;
        calibration.deadband = record.deadband;
        calibration.reversed = record.reversed;
    }
    return calibration;
}

// Next is enabled during a calibration only on steps that have a Next action, which are the
// opening centre step and the end step. Detect steps advance from stick input instead.
bool JoystickConfigController::nextEnabled() const
{
    const CalibrationStep* step = calibrating() ? _getStateMachineEntry(_stepIndex) : nullptr;
    return step && step->next != NoNext;
}

bool JoystickConfigController::skipEnabled() const
{
    // No step can be skipped.
    return false;
}

// ---------------------------------------------------------------------------
// The active joystick

void JoystickConfigController::_activeJoystickChanged(Joystick* joystick)
{
    if (_activeJoystick) {
        // Drops every connection from this joystick to the controller, including the lambda below,
        // which has this object as its context. Without it, announcing the same joystick twice
        // would deliver each value twice.
        disconnect(_activeJoystick, nullptr, this, nullptr);
        // Must run before _axisCal is cleared, since it signals a zero dead band for each axis
        // still in the list.
        _resetInternalCalibrationValues();
        _axisCal.clear();
        _axisValueSave.clear();
        _axisLiveValue.clear();
        _axisCount = 0;
        // Kept in a local because _activeJoystick is cleared before the signals go out, yet
        // calibration mode may still have to be ended on the old joystick.
        Joystick* previous = _activeJoystick;
        _activeJoystick = nullptr;
        emit hasGimbalPitchChanged();
        emit hasGimbalYawChanged();
        emit hasCameraZoomChanged();
        if (_stepIndex != -1) {
            // The calibration ends with the joystick that went, which leaves calibration mode.
            previous->setCalibrationMode(false);
            _stepIndex = -1;
            _statusText.clear();
            emit statusTextChanged();
            emit calibratingChanged();
            emit nextEnabledChanged();
        }
        if (!joystick) {
            return;
        }
        // Set before _stopCalibration, which returns at once without an active joystick. The axis
        // count is still 0 here, so that call loads no axis records; they are filled further down,
        // after the lists have been resized.
        _activeJoystick = joystick;
        _stopCalibration();
    } else {
        if (!joystick) {
            return;
        }
        _activeJoystick = joystick;
    }

    joystick->setCalibrationMode(false);
    _axisCount = joystick->axisCount();
    _gimbalOnly = joystick->assignedToGimbal();
    // The three lists are sized to _axisCount before the value signal is connected, because
    // _axisValueChanged checks an index against _axisCount alone and then uses it on the lists.
    _axisCal = QVector<AxisCalRecord>(_axisCount);
    _axisValueSave = QVector<int>(_axisCount, 0);
    _axisLiveValue = QVector<int>(_axisCount, 0);
    _setInternalCalibrationValuesFromSettings();

    connect(joystick, &Joystick::rawAxisValueChanged, this, &JoystickConfigController::_axisValueChanged);
    // _gimbalOnly selects the step table, so it has to follow the joystick's assignment for as
    // long as the joystick is attached.
    connect(joystick, &Joystick::assignedToGimbalChanged, this, [this](bool assigned) {
        _gimbalOnly = assigned;
        emit hasGimbalPitchChanged();
        emit hasGimbalYawChanged();
        emit assignedToGimbalChanged();
        emit hasCameraZoomChanged();
    });
    emit hasGimbalPitchChanged();
    emit hasGimbalYawChanged();
    emit hasCameraZoomChanged();
    qCDebug(JoystickConfigControllerLog) << QStringLiteral("Joystic Active: %1 axis.").arg(_axisCount);
}

// ---------------------------------------------------------------------------
// Working values

void JoystickConfigController::_resetInternalCalibrationValues()
{
    for (int i = 0; i < _axisCal.size(); ++i) {
        AxisCalRecord& record = _axisCal[i];
        record.function = kNoFunction;
        record.reversed = false;
        record.deadband = 0;
        emit axisDeadbandChanged(i, 0);
        record.axisMin = record.axisMax = record.axisTrim = 0;
    }
    std::fill(std::begin(_functionAxis), std::end(_functionAxis), -1);
    _signalAllAttitudeValueChanges();
}

// Replaces the working values with those stored on the manager's active joystick, discarding
// anything captured but not written. Without a joystick only the assignments are cleared; limits,
// trims and _txMode keep their values.
void JoystickConfigController::_setInternalCalibrationValuesFromSettings()
{
    Joystick* joystick = _joystickManager ? _joystickManager->activeJoystick() : nullptr;
    for (AxisCalRecord& record : _axisCal) {
        record.function = kNoFunction;
    }
    std::fill(std::begin(_functionAxis), std::end(_functionAxis), -1);
    if (joystick) {
        // Bounded by both counts, since _axisCal is sized from the count taken when the joystick
        // was attached and getCalibration is asked for the joystick's present axes.
        for (int i = 0; i < _axisCount && i < joystick->axisCount(); ++i) {
            const Joystick::Calibration_t calibration = joystick->getCalibration(i);
            AxisCalRecord& record = _axisCal[i];
            record.axisMin = calibration.min;
            record.axisMax = calibration.max;
            record.axisTrim = calibration.center;
            record.deadband = calibration.deadband;
            record.reversed = calibration.reversed;
            emit axisDeadbandChanged(i, record.deadband);
            qCDebug(JoystickConfigControllerLog) << "Read settings name:axis:min:max:trim:reversed" << joystick->name() << i
                                                 << record.axisMin << record.axisMax << record.axisTrim << record.reversed;
        }
        // If two functions name the same axis, both keep it in _functionAxis, but the axis record
        // holds only the later function. A function whose axis is negative or beyond the count
        // stays at -1.
        for (int f = 0; f < Joystick::maxFunction; ++f) {
            const int axis = joystick->getFunctionAxis(static_cast<Joystick::AxisFunction_t>(f));
            if (axis >= 0 && axis < _axisCount) {
                _functionAxis[f] = axis;
                _axisCal[axis].function = static_cast<Joystick::AxisFunction_t>(f);
            }
        }
        _txMode = joystick->getTXMode();
    }
    _signalAllAttitudeValueChanges();
}

// Signals every mapping, reversal and the transmitter mode, changed or not. The values are read as
// each signal is emitted, so callers must update _functionAxis and _axisCal first.
void JoystickConfigController::_signalAllAttitudeValueChanges()
{
    emit rollAxisMappedChanged(rollAxisMapped());
    emit pitchAxisMappedChanged(pitchAxisMapped());
    emit yawAxisMappedChanged(yawAxisMapped());
    emit throttleAxisMappedChanged(throttleAxisMapped());
    emit gimbalPitchAxisMappedChanged(gimbalPitchAxisMapped());
    emit gimbalYawAxisMappedChanged(gimbalYawAxisMapped());
    emit cameraZoomAxisMappedChanged(cameraZoomAxisMapped());
    emit rollAxisReversedChanged(rollAxisReversed());
    emit pitchAxisReversedChanged(pitchAxisReversed());
    emit yawAxisReversedChanged(yawAxisReversed());
    emit throttleAxisReversedChanged(throttleAxisReversed());
    emit gimbalPitchAxisReversedChanged(gimbalPitchAxisReversed());
    emit gimbalYawAxisReversedChanged(gimbalYawAxisReversed());
    emit cameraZoomAxisReversedChanged(cameraZoomAxisReversed());
    emit transmitterModeChanged(_txMode);
}

// Builds the stick pictures for the current _txMode. Positions are fractions with y growing
// downwards: the left stick rests at y 0.5, and up is 0.5 - 0.1916 = 0.3084. Must run again
// whenever the mode changes.
void JoystickConfigController::_setStickPositions()
{
    const StickPicture centered { 0.25, 0.5, 0.75, 0.5 };
    const StickPicture leftUp { 0.25, 0.3084, 0.75, 0.5 };
    const StickPicture leftDown { 0.25, 0.6916, 0.75, 0.5 };
    const StickPicture leftLeft { 0.1542, 0.5, 0.75, 0.5 };
    const StickPicture leftRight { 0.3458, 0.5, 0.75, 0.5 };
    const StickPicture rightUp { 0.25, 0.5, 0.75, 0.3084 };
    const StickPicture rightDown { 0.25, 0.5, 0.75, 0.6916 };
    const StickPicture rightLeft { 0.25, 0.5, 0.6542, 0.5 };
    const StickPicture rightRight { 0.25, 0.5, 0.8423, 0.5 };

    _pictures[Centered] = centered;
    // The argument order is throttle up/down, yaw left/right, roll left/right, pitch up/down. All
    // arguments have the same type, so the compiler will not notice a swapped pair.
    auto set = [this](const StickPicture& throttleUp, const StickPicture& throttleDown, const StickPicture& yawLeft,
                      const StickPicture& yawRight, const StickPicture& rollLeft, const StickPicture& rollRight,
                      const StickPicture& pitchUp, const StickPicture& pitchDown) {
        _pictures[ThrottleUp] = throttleUp;
        _pictures[ThrottleDown] = throttleDown;
        _pictures[YawLeft] = yawLeft;
        _pictures[YawRight] = yawRight;
        _pictures[RollLeft] = rollLeft;
        _pictures[RollRight] = rollRight;
        _pictures[PitchUp] = pitchUp;
        _pictures[PitchDown] = pitchDown;
    };
    // Mode 1 has yaw and pitch on the left stick, throttle and roll on the right. Mode 2 has
    // throttle and yaw left, roll and pitch right. Mode 3 has roll and pitch left, throttle and
    // yaw right. Mode 4 has throttle and roll left, yaw and pitch right.
    switch (_txMode) {
    case 1:
        set(rightUp, rightDown, leftLeft, leftRight, rightLeft, rightRight, leftUp, leftDown);
        break;
    case 2:
        set(leftUp, leftDown, leftLeft, leftRight, rightLeft, rightRight, rightUp, rightDown);
        break;
    case 3:
        set(rightUp, rightDown, rightLeft, rightRight, leftLeft, leftRight, leftUp, leftDown);
        break;
    case 4:
        set(leftUp, leftDown, rightLeft, rightRight, leftLeft, leftRight, rightUp, rightDown);
        break;
    // Any other mode updates the centred picture and leaves the rest as they were.
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// The wizard

void JoystickConfigController::start()
{
    _stopCalibration();
}

void JoystickConfigController::nextButtonClicked()
{
    if (_stepIndex == -1) {
        // The message does not block the calibration. With three axes, for example, the pitch rows
        // (channel 3) are passed over and the other sticks can still be calibrated.
        if (!_gimbalOnly && _axisCount < 4) {
            vehicleHost()->showAppMessage(
                tr("Detected %1 joystick axes. To operate PX4, you need at least %2 axes.").arg(_axisCount).arg(4));
        }
        _startCalibration();
        return;
    }
    const CalibrationStep* step = _getStateMachineEntry(_stepIndex);
    if (!step) {
        return;
    }
    switch (step->next) {
    case SaveAllTrims:
        _saveAllTrims();
        break;
    case WriteCalibration:
        _writeCalibration();
        break;
    case NoNext:
        break;
    }
}

void JoystickConfigController::skipButtonClicked()
{
    // No step has a skip action.
}

// Nothing captured so far reaches the joystick: _stopCalibration reloads the stored values over
// the working ones.
void JoystickConfigController::cancelButtonClicked()
{
    _stopCalibration();
}

void JoystickConfigController::_startCalibration()
{
    if (!_activeJoystick) {
        return;
    }
    // Calibration mode comes first, then the reset, so the first step starts without assignments.
    // _stepIndex must be set before _setupCurrentState, which looks up its row from it.
    _activeJoystick->setCalibrationMode(true);
    _resetInternalCalibrationValues();
    _stepIndex = 0;
    _setupCurrentState();
    emit calibratingChanged();
}

// Returns to idle and restores the joystick's stored values, so a caller that wants to keep
// captured values must write them first. Does nothing, and emits nothing, without an active
// joystick.
void JoystickConfigController::_stopCalibration()
{
    if (!_activeJoystick) {
        return;
    }
    // Cleared before any signal is emitted, so that slots reading the state already see an idle
    // controller.
    _stepIndex = -1;
    _activeJoystick->setCalibrationMode(false);
    _setInternalCalibrationValuesFromSettings();
    _statusText.clear();
    emit statusTextChanged();
    emit calibratingChanged();
    emit nextEnabledChanged();
    emit skipEnabledChanged();
    _stickPositions = _pictureList(_pictures[Centered]);
    emit stickPositionsChanged();
    _gimbalPositions = { 0.5, 0.5, 0.5, 0.3 };
    emit gimbalPositionsChanged();
}

// Enters the step at _stepIndex with clean detection state. The handlers also call it to restart a
// step when a stick swings to the opposite side.
void JoystickConfigController::_setupCurrentState()
{
    const CalibrationStep* step = _getStateMachineEntry(_stepIndex);
    if (!step) {
        return;
    }
    _statusText = QString::fromUtf8(step->instructions);
    emit statusTextChanged();
    _stickDetectAxis = -1;
    _settleTimer.invalidate();
    _extremeSeen = false;
    // The snapshot is the baseline that _inputStickDetectMax measures movement against and
    // compares with to decide reversal.
    _calSaveCurrentValues();
    _stickPositions = _pictureList(_pictures[step->picture]);
    _gimbalPositions = { step->gimbal[0], step->gimbal[1], step->gimbal[2], step->gimbal[3] };
    emit gimbalPositionsChanged();
    emit stickPositionsChanged();
    emit nextEnabledChanged();
    emit skipEnabledChanged();
}

// Moves to the next step this joystick has axes for. With four axes, leaving index 9 passes over
// rows 10 to 13 (channels 4 and 5) and lands on the end step at 14; with five axes the gimbal
// pitch rows run and only gimbal yaw is dropped.
void JoystickConfigController::_advanceState()
{
    _stepIndex++;
    for (const CalibrationStep* step = _getStateMachineEntry(_stepIndex); step && step->channel >= _axisCount;
         step = _getStateMachineEntry(_stepIndex)) {
        _stepIndex++;
    }
    _setupCurrentState();
}

void JoystickConfigController::_calSaveCurrentValues()
{
    qCDebug(JoystickConfigControllerLog) << "_calSaveCurrentValues";
    _axisValueSave = _axisLiveValue;
}

// Takes the resting value of every axis as its trim, which is why the opening step asks for
// centred sticks. Axes that never get a function have this trim replaced in _validateCalibration.
void JoystickConfigController::_saveAllTrims()
{
    for (int i = 0; i < _axisCount; ++i) {
        qCDebug(JoystickConfigControllerLog) << "_saveAllTrims trim" << _axisLiveValue[i];
        _axisCal[i].axisTrim = _axisLiveValue[i];
    }
    _advanceState();
}

void JoystickConfigController::_axisValueChanged(int axis, int value)
{
    if (axis < 0 || axis >= _axisCount) {
        return;
    }
    // Stored before the handler runs, because a handler may enter a step, and the baseline copied
    // there must include this value. Idle values are stored and signalled too.
    _axisLiveValue[axis] = value;
    emit axisValueChanged(axis, value);
    if (_stepIndex == -1) {
        return;
    }
    const CalibrationStep* step = _getStateMachineEntry(_stepIndex);
    if (!step) {
        return;
    }
    switch (step->handler) {
    case CenterWaitBegin:
        _inputCenterWaitBegin(step->function, axis, value);
        break;
    case StickDetectMax:
        _inputStickDetectMax(step->function, axis, value);
        break;
    case StickDetectMin:
        _inputStickDetectMin(step->function, axis, value);
        break;
    case CenterWait:
        _inputCenterWait(step->function, axis, value);
        break;
    case None:
        break;
    }
}

// Learns the dead band from jitter while the sticks rest, and only if the joystick has dead bands
// switched on. A reading of 1000 raises a dead band of 0 to 1100, ten percent above the noise; a
// later 900 gives 990 and changes nothing.
void JoystickConfigController::_inputCenterWaitBegin(Joystick::AxisFunction_t, int axis, int value)
{
    if (!_activeJoystick || !_activeJoystick->deadband() || !_validAxis(axis)) {
        return;
    }
    const float grown = static_cast<float>(std::abs(value)) * 1.1f;
    if (grown > static_cast<float>(_axisCal[axis].deadband)) {
        _axisDeadbandChanged(axis, static_cast<int>(grown));
    }
}

// Finds which axis the user is moving and records its far end. The first unassigned axis to move
// at least kCalMoveDelta from its baseline is locked in, and other axes are ignored until the step
// ends or restarts.
void JoystickConfigController::_inputStickDetectMax(Joystick::AxisFunction_t function, int axis, int value)
{
    // An axis that already serves a function is not considered, so one calibration cannot give the
    // same axis to two functions.
    if (!_validAxis(axis) || _axisCal[axis].function != kNoFunction) {
        return;
    }
    if (_stickDetectAxis == -1) {
        if (std::abs(_axisValueSave[axis] - value) < kCalMoveDelta) {
            return;
        }
        qCDebug(JoystickConfigControllerLog) << "_inputStickDetectMax" << "starting settle wait, function:axis:value" << function
                                             << axis << value;
        _stickDetectAxis = axis;
        _stickDetectInitialValue = _stickDetectExtremeValue = _stickDetectValue = value;
        _extremeSeen = true;
    } else if (axis != _stickDetectAxis) {
        return;
    }
    // Crossing zero after the lock means the stick went the other way. Restarting releases the
    // axis and takes the present values as the new baseline. A value of exactly 0 does not
    // restart.
    if ((value > 0 && _stickDetectInitialValue < 0) || (value < 0 && _stickDetectInitialValue > 0)) {
        qCDebug(JoystickConfigControllerLog) << "_inputStickDetectMax" << "sign changed, resetting current step";
        _setupCurrentState();
        return;
    }
    _stickDetectValue = value;
    if (!_extremeSeen || std::abs(value) > std::abs(_stickDetectExtremeValue)) {
        qCDebug(JoystickConfigControllerLog) << "updating extreme value, axis:_stickDetectValue:_stickDetectExtremeValue" << axis
                                             << _stickDetectValue << _stickDetectExtremeValue;
        _stickDetectExtremeValue = value;
        _extremeSeen = true;
        // Each new extreme restarts the settle period, so the stick has to stop travelling
        // outwards before its end is recorded.
        _settleTimer.invalidate();
    }
    if (_stickSettleComplete(axis, value)) {
        _functionAxis[function] = axis;
        AxisCalRecord& record = _axisCal[axis];
        record.function = function;
        // An axis that reads lower at its "maximum" is reversed. From a baseline of 0, an end
        // value of -32000 sets reversed and goes into axisMin, and the opposite end found in the
        // next step goes into axisMax. The limits thus follow the raw values, not the stick
        // direction.
        record.reversed = value < _axisValueSave[axis];
        if (record.reversed) {
            record.axisMin = value;
        } else {
            record.axisMax = value;
        }
        qCDebug(JoystickConfigControllerLog) << "saving values, function:axis:value:reversed:_axisValueSave" << function << axis
                                             << value << record.reversed << _axisValueSave[axis];
        // Emitted after the axis and its record are stored, because the getters read them.
        // _advanceState comes last, as it replaces the baseline used above.
        _signalAllAttitudeValueChanges();
        _advanceState();
    }
}

// Records the opposite end on the axis that the maximum step assigned. A function without an axis
// never matches here, so the step would not move on.
void JoystickConfigController::_inputStickDetectMin(Joystick::AxisFunction_t function, int axis, int value)
{
    if (!_validAxis(axis) || _functionAxis[function] != axis) {
        return;
    }
    AxisCalRecord& record = _axisCal[axis];
    if (_stickDetectAxis == -1) {
        // Measured from zero and not from the baseline, because the stick may still be held at its
        // maximum when this step begins. It must pass zero and go beyond kCalMoveDelta on the
        // other side; for a reversed axis that is the positive side.
        const bool moved = record.reversed ? value > kCalMoveDelta : value < -kCalMoveDelta;
        if (!moved) {
            return;
        }
        _stickDetectAxis = axis;
        _stickDetectInitialValue = _stickDetectExtremeValue = _stickDetectValue = value;
        _extremeSeen = true;
        qCDebug(JoystickConfigControllerLog) << "_inputStickDetectMin" << "detected movement _stickDetectAxis:_stickDetectInitialValue"
                                             << _stickDetectAxis << _stickDetectInitialValue;
        return;
    }
    if (axis != _stickDetectAxis) {
        return;
    }
    if ((value > 0 && _stickDetectInitialValue < 0) || (value < 0 && _stickDetectInitialValue > 0)) {
        qCDebug(JoystickConfigControllerLog) << "_inputStickDetectMin" << "sign changed, resetting current step";
        _setupCurrentState();
        return;
    }
    _stickDetectValue = value;
    if (!_extremeSeen || std::abs(value) > std::abs(_stickDetectExtremeValue)) {
        qCDebug(JoystickConfigControllerLog) << "_inputStickDetectMin" << "updating extreme value" << axis << value;
        _stickDetectExtremeValue = value;
        _extremeSeen = true;
        _settleTimer.invalidate();
    }
    if (_stickSettleComplete(axis, value)) {
        if (record.reversed) {
            record.axisMax = value;
        } else {
            record.axisMin = value;
        }
        qCDebug(JoystickConfigControllerLog) << "saving values, function:axis:value:reversed" << function << axis << value
                                             << record.reversed;
        _advanceState();
    }
}

// Waits for the stick just calibrated to return near the centre. The first reading close enough
// arms the step, and later readings on the same axis run the settle timer.
void JoystickConfigController::_inputCenterWait(Joystick::AxisFunction_t function, int axis, int value)
{
    if (!_validAxis(axis) || _functionAxis[function] != axis) {
        return;
    }
    if (_stickDetectAxis == -1) {
        int threshold = kCalRoughCenterDelta;
        // With dead bands on, a dead band wider than the rough centre range takes its place;
        // otherwise a stick that rests noisily inside its own dead band might not count as
        // centred.
        if (_activeJoystick && _activeJoystick->deadband() && _axisCal[axis].deadband > threshold) {
            threshold = _axisCal[axis].deadband;
        }
        if (std::abs(value - kCalCenterPoint) < threshold) {
            _stickDetectAxis = axis;
            _stickDetectInitialValue = _stickDetectValue = value;
            qCDebug(JoystickConfigControllerLog) << "_inputCenterWait" << "detected possible center _stickDetectAxis:_stickDetectInitialValue"
                                                 << _stickDetectAxis << _stickDetectInitialValue;
        }
        return;
    }
    if (axis == _stickDetectAxis && _stickSettleComplete(axis, value)) {
        _advanceState();
    }
}

// Reports whether the value has stayed near the recorded extreme for longer than
// kStickDetectSettleMSecs. The time is checked only when an axis value arrives; the call that
// starts the timer also tests it.
bool JoystickConfigController::_stickSettleComplete(int axis, int value)
{
    if (!_validAxis(axis)) {
        return false;
    }
    // Falling back from the extreme by more than kCalSettleDelta cancels the period, and the next
    // reading close enough starts a fresh one.
    if (_extremeSeen && std::abs(_stickDetectExtremeValue - value) > kCalSettleDelta) {
        qCDebug(JoystickConfigControllerLog) << "_stickSettleComplete" << "stick moving too much";
        _settleTimer.invalidate();
        return false;
    }
    if (!_settleTimer.isValid()) {
        qCDebug(JoystickConfigControllerLog) << "_stickSettleComplete" << "starting settle timer";
        _settleTimer.start();
    }
    if (_settleTimer.elapsed() > kStickDetectSettleMSecs) {
        qCDebug(JoystickConfigControllerLog) << "_stickSettleComplete" << "stick settled, axis:value" << axis << value;
        return true;
    }
    return false;
}

// Makes the records consistent before they are written. An axis with a limit outside the valid
// range gets the default limits and their midpoint as trim, but keeps its function, reversal and
// dead band.
void JoystickConfigController::_validateCalibration()
{
    for (int i = 0; i < _axisCal.size(); ++i) {
        AxisCalRecord& record = _axisCal[i];
        if (record.axisMin < kCalValidMinValue || record.axisMax > kCalValidMaxValue) {
            qCDebug(JoystickConfigControllerLog) << "_validateCalibration" << "resetting axis" << i;
            record.axisMin = kCalDefaultMinValue;
            record.axisMax = kCalDefaultMaxValue;
            record.axisTrim = record.axisMin + (record.axisMax - record.axisMin) / 2;
        } else if (record.function != kNoFunction) {
            // The trim was taken before the limits were known. With limits of -32000 and 31000, a
            // trim of 31500 becomes 31000.
            record.axisTrim = qBound(record.axisMin, record.axisTrim, record.axisMax);
        } else {
            // An unassigned axis gets the midpoint of its limits; -1000 and 3000 give -1000 + 4000
            // / 2 = 1000.
            record.axisTrim = record.axisMin + (record.axisMax - record.axisMin) / 2;
        }
    }
}

void JoystickConfigController::_writeCalibration()
{
    Joystick* joystick = _joystickManager ? _joystickManager->activeJoystick() : nullptr;
    if (!joystick) {
        return;
    }
    // Must come before the copy, since axisCalibration reads the records this corrects.
    _validateCalibration();
    for (int i = 0; i < _axisCal.size() && i < joystick->axisCount(); ++i) {
        joystick->setCalibration(i, axisCalibration(i));
    }
    for (int f = 0; f < Joystick::maxFunction; ++f) {
        // A function the calibration did not map keeps the axis it had.
        if (_functionAxis[f] >= 0) {
            joystick->setFunctionAxis(static_cast<Joystick::AxisFunction_t>(f), _functionAxis[f]);
        }
    }
    // Only after everything has been written, because this reloads the working values from the
    // joystick and would otherwise discard the captured ones.
    _stopCalibration();
    _setInternalCalibrationValuesFromSettings();
    joystick->enable(true);
}

// ---------------------------------------------------------------------------
// Dead bands and transmitter mode

bool JoystickConfigController::deadbandToggle() const
{
    return _activeJoystick ? _activeJoystick->deadband() : false;
}

void JoystickConfigController::setDeadbandToggle(bool value)
{
    if (!_activeJoystick) {
        return;
    }
    _activeJoystick->setDeadband(value);
    _signalAllAttitudeValueChanges();
    emit deadbandToggled(value);
}

// Changes the dead band on the joystick at once, outside the calibration steps. The calibration is
// read, altered in one field and written back, so the limits, centre and reversal stay as stored.
void JoystickConfigController::setDeadbandValue(int axis, int value)
{
    if (!_activeJoystick || axis < 0 || axis >= _axisCount || axis >= _activeJoystick->axisCount()) {
        return;
    }
    _axisDeadbandChanged(axis, value);
    // The joystick gets the dead band the page shows: a negative value from the page
    // would otherwise widen nothing and let every stick movement through the centre.
    Joystick::Calibration_t calibration = _activeJoystick->getCalibration(axis);
    calibration.deadband = _axisCal[axis].deadband;
    _activeJoystick->setCalibration(axis, calibration);
}

// Stores a dead band as a magnitude from 0 to 32767: -500 becomes 500 and 40000 becomes 32767. The
// range is tested before std::abs, which also keeps the smallest int, whose absolute value does
// not fit, away from it.
void JoystickConfigController::_axisDeadbandChanged(int axis, int value)
{
    if (axis < 0 || axis >= _axisCal.size()) {
        return;
    }
    const int deadband = (value >= -32766 && value <= 32766) ? std::abs(value) : 32767;
    _axisCal[axis].deadband = deadband;
    emit axisDeadbandChanged(axis, deadband);
    qCDebug(JoystickConfigControllerLog) << "Axis:" << axis << "Deadband:" << deadband;
}

// Accepts modes 1 to 4, and only while idle with a joystick attached, so the pictures cannot
// change under a running step.
void JoystickConfigController::setTransmitterMode(int mode)
{
    if (mode < 1 || mode > 4 || calibrating() || !_activeJoystick) {
        return;
    }
    _txMode = mode;
    _setStickPositions();
    // Must precede the reload below, which reads the mode back from the joystick into _txMode and
    // signals it; in the other order the old mode would return.
    _activeJoystick->setTXMode(mode);
    _setInternalCalibrationValuesFromSettings();
}
