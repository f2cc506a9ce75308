/*
 * Polls a joystick on its own thread and turns its sticks and buttons into manual control
 * messages, gimbal and zoom signals and button actions for the held vehicle. run() works in fixed
 * cycles: it updates the device state, then handles buttons and axes under _joystickMutex, the
 * lock under which the setters change the shared configuration. The axis path reads vehicle facts
 * from _sendTarget, a snapshot that _refreshSendTarget() renews whenever the vehicle signals a
 * change. startPolling() attaches a vehicle and starts the thread, stopPolling() detaches it and
 * lets the thread run out. Settings are kept per device name, with the function axes stored in one
 * common stick layout.
 */
#include "Joystick.h"

#include <QGuiApplication>
#include <QSettings>

#include <cmath>

#include "FirmwarePlugin.h"
#include "JoystickActions.h"
#include "QmlObjectListModel.h"
#include "GimbalManager.h"
#include "MAVLinkLib.h"
#include "MAVLinkProtocol.h"
#include "MultiVehicleManager.h"
#include "Vehicle.h"
#include "VehicleHost.h"

#include "OrvLoggingCategory.h"

ORV_LOGGING_CATEGORY(JoystickLog, "JoystickLog")
ORV_LOGGING_CATEGORY(JoystickValuesLog, "JoystickValuesLog")

namespace {

// Outer settings group. The transmitter mode sits directly in it and is shared by the devices,
// while the other values go into a subgroup named after the device.
const char* const kSettingsGroup = "Joysticks";

// Indexed by function number, as _functionAxis is. Another order would attach stored axes to the
// wrong functions.
const char* const kFunctionSettingsKey[Joystick::maxFunction] = {
    "RollAxis", "PitchAxis", "YawAxis", "ThrottleAxis", "GimbalPitchAxis", "GimbalYawAxis", "CameraZoomAxis",
};

// Transmitter modes: the function served at each of the four stick positions (left
// horizontal, left vertical, right horizontal, right vertical); the others stay.
const int kFunctionModeMap[4][Joystick::maxFunction] = {
    { Joystick::yawFunction,  Joystick::pitchFunction,    Joystick::rollFunction, Joystick::throttleFunction, 4, 5, 6 },
    { Joystick::yawFunction,  Joystick::throttleFunction, Joystick::rollFunction, Joystick::pitchFunction,    4, 5, 6 },
    { Joystick::rollFunction, Joystick::pitchFunction,    Joystick::yawFunction,  Joystick::throttleFunction, 4, 5, 6 },
    { Joystick::rollFunction, Joystick::throttleFunction, Joystick::yawFunction,  Joystick::pitchFunction,    4, 5, 6 },
};

// Relative comparison to about five digits: 25 and 25.0002 are equal (0.0002 * 100000 = 20, not
// above 25), 25 and 25.001 are not (100). Against zero only exact equality passes.
bool fuzzyEqual(float a, float b)
{
    return std::fabs(a - b) * 100000.f <= std::min(std::fabs(a), std::fabs(b));
}

// Cuts the fraction toward zero: 999.9 gives 999 and -999.9 gives -999. The cast does not clamp; a
// stick value of 1 arrives here as 1000, far inside the 16-bit range.
int16_t toInt16(float value)
{
    return static_cast<int16_t>(std::trunc(value));
}

} // namespace

// Static, so one mode holds for all joysticks. Each object therefore notes in _functionAxisMode
// which mode its own function axes are arranged for.
int     Joystick::_transmitterMode = 2;
QString Joystick::_txModeSettingsKey = QStringLiteral("TXMode_Unknown");

// The arrays get their size here from counts that are clamped at zero. A hat counts as four
// buttons, so 10 buttons and 1 hat give 14 entries in the button arrays. The thread is not started
// here.
Joystick::Joystick(const QString& name, int vendorId, int productId, int axisCount, int buttonCount, int hatCount,
                   MultiVehicleManager* multiVehicleManager)
    : _name(name)
    , _vendorId(vendorId)
    , _productId(productId)
    , _axisCount(std::max(0, axisCount))
    , _buttonCount(std::max(0, buttonCount))
    , _hatCount(std::max(0, hatCount))
    , _hatButtonCount(4 * std::max(0, hatCount))
    , _totalButtonCount(std::max(0, buttonCount) + 4 * std::max(0, hatCount))
    , _multiVehicleManager(multiVehicleManager)
{
    // Signals emitted on the polling thread reach receivers on another thread as queued calls, and
    // Qt can queue an argument only if its type is registered.
    qRegisterMetaType<Joystick::Calibration_t>();
    qRegisterMetaType<GRIPPER_ACTIONS>("GRIPPER_ACTIONS");
    qRegisterMetaType<Camera::CustomCameraAction>("Camera::CustomCameraAction");
    _assignableButtonActions = new QmlObjectListModel(this);
    _buttonPressed.fill(false, _totalButtonCount);
    _buttonActionArray.fill(nullptr, _totalButtonCount);
    _axisValues.fill(0, _axisCount);
    _axisAux.fill(0, _axisCount);
    _calibrations.fill(Calibration_t(), _axisCount);
    for (int& axis : _functionAxis) {
        axis = 0;
    }

    // Without a GUI application the cast gives null, and the joystick then does not follow the
    // application state.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, &Joystick::_applicationStateChanged);
    }
    if (_multiVehicleManager) {
        connect(_multiVehicleManager, &MultiVehicleManager::activeVehicleAvailableChanged, this,
                &Joystick::_vehicleAvailabilityHandler);
    }
    // Button bindings and axis assignments both feed the mask of used aux channels, so a change in
    // either one rebuilds it.
    connect(this, &Joystick::buttonActionsChanged, this, &Joystick::_updateAuxInfo);
    connect(this, &Joystick::axisAuxListChanged, this, &Joystick::_updateAuxInfo);
    // The advanced entries of the catalogue come and go with the advanced interface.
    vehicleHost()->connectShowAdvancedUIChanged(this, [this](bool) { _buildActionList(); });

    // Comes last: it writes into the arrays sized above, and the signals it emits must already be
    // connected to _updateAuxInfo().
    _loadSettings();
}

Joystick::~Joystick()
{
    // A QThread must not be destroyed while it runs. The loop tests this flag on each pass and
    // sleeps at most one cycle at a time.
    _exitThread = true;
    wait();
}

// ---------------------------------------------------------------------------
// Pipeline helpers

float Joystick::adjustRange(int value, const Calibration_t& calibration, bool withDeadband)
{
    // Each side of the centre is scaled by its own length, so an off-centre trim still reaches
    // full deflection both ways. With min -1000, centre 200 and max 1000, a value of 600 gives 400
    // / 800 = 0.5 and a value of -400 gives 600 / 1200, so -0.5.
    float sign;
    float distance;
    float length;
    if (value > calibration.center) {
        sign = 1;
        distance = static_cast<float>(value - calibration.center);
        length = static_cast<float>(calibration.max - calibration.center);
    } else {
        sign = -1;
        distance = static_cast<float>(calibration.center - value);
        length = static_cast<float>(calibration.center - calibration.min);
    }

    float result;
    if (withDeadband) {
        // The travel left outside the dead band is stretched over the full range, so the output
        // grows from 0 at the band's edge instead of jumping. With length 1000 and dead band 200,
        // a distance of 600 gives 400 / 800 = 0.5. The test of span keeps out a division by zero
        // when the band swallows the whole side.
        const float span = length - static_cast<float>(calibration.deadband);
        if (distance > calibration.deadband && span > 0) {
            result = (distance - static_cast<float>(calibration.deadband)) / span;
        } else {
            result = 0;
        }
    } else {
        // A side without length, such as max equal to center, gives 0 instead of a division by
        // zero.
        result = length > 0 ? distance / length : 0;
    }
    result *= sign;
    if (calibration.reversed) {
        result = -result;
    }
    // A stick can travel past its calibrated end, and what lies beyond counts as full deflection.
    return std::max(-1.0f, std::min(result, 1.0f));
}

// Gives the function served at stick position i in a mode: position 1, left vertical, is throttle
// in mode 2 and pitch in mode 1. An unknown mode or position maps to itself.
int Joystick::mapFunctionMode(int mode, int i)
{
    if (mode < 1 || mode > 4 || i < 0 || i >= maxFunction) {
        return i;
    }
    return kFunctionModeMap[mode - 1][i];
}

// Keeps each physical stick position on its axis and hands that axis to the function the new mode
// puts there. From mode 2 to mode 1 positions 1 and 3 trade roles, so pitch and throttle swap axes
// while roll and yaw keep theirs.
void Joystick::_remapAxes(int fromMode, int toMode, int (&result)[maxFunction]) const
{
    // The result may be _functionAxis itself, as in setTXMode(), so the new layout is completed
    // here before anything is overwritten.
    int temp[maxFunction];
    for (int i = 0; i < maxFunction; ++i) {
        temp[mapFunctionMode(toMode, i)] = _functionAxis[mapFunctionMode(fromMode, i)];
    }
    for (int i = 0; i < maxFunction; ++i) {
        result[i] = temp[i];
    }
}

bool Joystick::_validAxis(int axis) const
{
    if (axis >= 0 && axis < _axisCount) {
        return true;
    }
    qCWarning(JoystickLog) << "Checking for invalid axis index" << axis;
    return false;
}

// Locked because the polling thread works with the same array. An index out of range reads as not
// pressed.
bool Joystick::buttonPressed(int button) const
{
    QMutexLocker lock(&_joystickMutex);
    return button >= 0 && button < _buttonPressed.size() && _buttonPressed[button];
}

// ---------------------------------------------------------------------------
// Polling

void Joystick::run()
{
    // The device is opened on the polling thread itself, before the first cycle.
    _open();
    _axisTime.start();
    {
        QMutexLocker lock(&_joystickMutex);
        for (int button = 0; button < _totalButtonCount; ++button) {
            if (_buttonActionArray[button]) {
                _initializeButtonAction(_buttonActionArray[button], button);
            }
        }
    }

    // Each cycle starts on a 20 ms tick; the thread sleeps until the next one rather
    // than spinning on the clock.
    QElapsedTimer clock;
    clock.start();
    qint64 nextTick = 0;
    while (!_exitThread.load()) {
        const qint64 now = clock.nsecsElapsed();
        if (now < nextTick) {
            // Rounded up to whole microseconds: 1500 ns left give (1500 + 999) / 1000 = 2.
            // Rounding down would turn the last fraction of a microsecond into sleeps of zero
            // length, a busy loop. The cap bounds how long the exit flag goes untested.
            const qint64 waitUsecs = (nextTick - now + 999) / 1000;
            QThread::usleep(static_cast<unsigned long>(std::min<qint64>(waitUsecs, kCycleMsecs * 1000)));
            continue;
        }
        // Runs outside the lock, so setters on other threads do not wait for the device.
        _update();
        {
            QMutexLocker lock(&_joystickMutex);
            _handleButtons();
            _handleAxis();
        }
        // Counted from the planned tick and not from now, so small delays do not add up: a cycle
        // planned for 40 ms that starts at 43 ms is still followed by one at 60 ms.
        nextTick += qint64(kCycleMsecs) * 1000000;
        if (nextTick < now) {
            // Late by more than a cycle (the machine stalled): start afresh from now.
            nextTick = now + qint64(kCycleMsecs) * 1000000;
        }
    }
    // Still on the polling thread, after the last cycle.
    _pollingEnded();
}

// On false the value is left untouched, so callers set it to 0 beforehand. The caller must hold
// the lock, because the axes and calibrations can change under the setters.
bool Joystick::_getAxisValue(AxisFunction_t function, float& value, bool withDeadband) const
{
    const int axis = _functionAxis[function];
    // A function may name an axis the device does not have (a game pad's gimbal
    // defaults on a four-axis controller): that function then has no axis.
    if (axis < 0 || axis >= _axisCount) {
        return false;
    }
    value = adjustRange(_axisValues[axis], _calibrations[axis], withDeadband);
    return true;
}

// The order of the steps matters: read, accumulate, correct the circle, bend the curve, and only
// then move throttle to its final range, since the earlier steps expect -1 to 1. False means that
// one of the four stick functions has no axis, and then no message is sent.
bool Joystick::_handleManualControl(float& roll, float& pitch, float& yaw, float& throttle)
{
    // In throttle mode 1 the stick centre is half throttle and not a resting point, so no dead
    // band is cut out of the throttle there.
    if (!_getAxisValue(rollFunction, roll, _deadband)
        || !_getAxisValue(pitchFunction, pitch, _deadband)
        || !_getAxisValue(yawFunction, yaw, _deadband)
        || !_getAxisValue(throttleFunction, throttle, _throttleMode == 1 ? false : _deadband)) {
        return false;
    }

    // The stick sets how fast the throttle moves, not where it is. Full deflection adds 0.04 per
    // step, so going from 0 to 1 takes about 25 steps: one second at 25 Hz, two and a half at 10
    // Hz.
    if (_accumulator) {
        _throttleAccumulator = std::max(-1.f, std::min(_throttleAccumulator + throttle * 0.04f, 1.f));
        throttle = _throttleAccumulator;
    }

    // tan(asin(x)) equals x / sqrt(1 - x * x), which stretches sticks with round travel so that a
    // full diagonal, about 0.707 on both axes, reaches 1 on both. An input of 0.5 gives 0.577. The
    // inner clamp keeps x away from 1, where the tangent runs off to infinity.
    if (_circleCorrection) {
        for (float* value : { &roll, &pitch, &yaw, &throttle }) {
            const float limited = std::max(-0.7853982f, std::min(*value, 0.7853982f));
            *value = std::max(-1.f, std::min(std::tan(std::asin(limited)), 1.f));
        }
    }

    // Softens the middle and keeps the ends: with e = -0.5 an input of 0.5 gives 0.25 + 0.0625 =
    // 0.3125, and 1 stays 1. Throttle is left out and stays linear.
    if (_exponential < -0.01f) {
        const float e = _exponential;
        for (float* value : { &roll, &pitch, &yaw }) {
            const float v = *value;
            *value = (1 + e) * v - e * v * v * v;
        }
    }

    // With centre-zero throttle the lower half of the stick is cut to 0 unless the vehicle
    // supports negative thrust and the user allows it. In the other case the whole travel is
    // mapped to 0 to 1, so -1 gives 0 and the centre gives 0.5.
    if (_throttleMode == 0 && _sendTarget.centerZeroThrottle) {
        if (!(_sendTarget.negativeThrustSupported && _negativeThrust)) {
            throttle = std::max(0.f, throttle);
        }
    } else {
        throttle = (1 + throttle) * 0.5f;
    }
    return true;
}

bool Joystick::_handleGimbalAxis(float& pitch, float& yaw)
{
    // The default layout puts the gimbal on axes 4 and 5, which a four-axis controller lacks. In
    // forward flight its throttle and yaw sticks can serve the gimbal instead.
    if (_axisCount == 4 && _fixedWingUseThrottleStick && _sendTarget.fixedWingOrForward) {
        _getAxisValue(throttleFunction, pitch, _deadband);
        _getAxisValue(yawFunction, yaw, _deadband);
        return true;
    }
    pitch = 0;
    yaw = 0;
    // Tells that a gimbal axis exists, not that it moved: a centred stick still counts as driven
    // and reports 0.
    bool driven = false;
    if (hasGimbalPitch() && _getAxisValue(gimbalPitchFunction, pitch, _deadband)) {
        driven = true;
    }
    if (hasGimbalYaw() && _getAxisValue(gimbalYawFunction, yaw, _deadband)) {
        driven = true;
    }
    return driven;
}

bool Joystick::_handleCameraZoomAxis(float& zoom)
{
    zoom = 0;
    return hasCameraZoom() && _getAxisValue(cameraZoomFunction, zoom, _deadband);
}

void Joystick::_handleAxis()
{
    // Cycles come on 20 ms ticks: a step is due at the tick nearest its period, so
    // 25 Hz is every second cycle rather than every third.
    const int periodMsecs = static_cast<int>(1000.0f / _axisFrequencyHz);
    // Half a cycle of slack absorbs timer jitter. At 10 Hz the period is 100 ms and the limit 90,
    // so the fifth tick counts even if the timer shows 99 ms. At 50 Hz the limit is 10 ms and
    // every tick counts.
    if (_axisTime.elapsed() < periodMsecs - kCycleMsecs / 2) {
        return;
    }
    _axisTime.start();

    // Raw values are read and announced before the checks below, so calibration can watch the
    // sticks while control is off.
    for (int axis = 0; axis < _axisCount; ++axis) {
        const int value = _getAxis(axis);
        _axisValues[axis] = value;
        emit rawAxisValueChanged(axis, value);
    }

    // Past this point values lead to commands, so a disabled, uncalibrated or calibrating joystick
    // stops here.
    if (!_enabled.load() || _calibrationMode.load() || !_calibrated) {
        return;
    }

    float gimbalPitch = 0;
    float gimbalYaw = 0;
    const bool gimbalDriven = _handleGimbalAxis(gimbalPitch, gimbalYaw);
    float zoom = 0;
    const bool zoomDriven = _handleCameraZoomAxis(zoom);

    float roll = 0;
    float pitch = 0;
    float yaw = 0;
    float throttle = 0;
    const bool manualValid = _handleManualControl(roll, pitch, yaw, throttle);

    // The first 16 buttons fill one bit each, button 0 being the lowest: buttons 0 and 3 held give
    // 1 + 8 = 9.
    uint16_t buttons = 0;
    for (int button = 0; button < std::min(16, _totalButtonCount); ++button) {
        if (_buttonPressed[button]) {
            buttons |= static_cast<uint16_t>(1u << button);
        }
    }

    if (manualValid) {
        for (int axis = 0; axis < _axisCount; ++axis) {
            const int aux = _axisAux[axis];
            if (_validAux(aux)) {
                int value = static_cast<int>(adjustRange(_axisValues[axis], _calibrations[axis], _deadband) * 1000);
                // Takes back the reversal adjustRange() applied, so an aux channel follows the raw
                // direction of its axis. On a reversed axis pushed halfway up in raw terms,
                // adjustRange() gives -0.5, the value is -500, and the channel gets 500.
                if (_calibrations[axis].reversed) {
                    value = -value;
                }
                _auxChannels[aux - 1] = static_cast<int16_t>(value);
            }
        }
        _sendJoystickData(roll, pitch, yaw, throttle, buttons);
    }

    // Pitch changes its sign for the listeners only; the message above carries it as it is.
    emit axisValues(roll, -pitch, yaw, throttle);

    if (gimbalDriven && _sendTarget.attached) {
        emit manualControlGimbal(gimbalPitch, gimbalYaw);
    }

    // The start signal is repeated at each step while the stick is out, but the stop signal goes
    // out once, on the step that finds the stick back in the middle. That is why the previous
    // value is kept: 0.5 then 0 stops, 0 then 0 stays silent.
    if (zoomDriven && _sendTarget.attached) {
        const float previous = _lastZoom;
        _lastZoom = zoom;
        if (std::fabs(zoom) >= 0.01f) {
            emit startContinuousZoom(zoom > 0 ? 1 : -1);
        } else if (std::fabs(previous) >= 0.01f) {
            emit stopContinuousZoom();
        }
    }
}

void Joystick::_sendJoystickData(float roll, float pitch, float yaw, float throttle, uint16_t buttons)
{
    if (!_sendTarget.attached || !_sendTarget.link) {
        return;
    }
    // On a slow link manual control is withheld while a disarmed vehicle is still loading. An
    // armed vehicle gets it in any case.
    if (_linkLimited.load() && _connecting.load() && !_armed.load()) {
        return;
    }
    mavlink_message_t message;
    // The message wants pitch, roll, throttle, yaw in that order, unlike this method's parameters.
    // The zeros around the mask are the second button word and the two extra pitch and roll axes,
    // whose mask bits 0 and 1 stay clear because the aux bits begin at 2.
    mavlink_msg_manual_control_pack_chan(_sendTarget.senderSystemId, MAVLinkProtocol::kGcsComponentId,
                                         _sendTarget.channel, &message, _sendTarget.targetSystemId,
                                         toInt16(pitch * 1000), toInt16(roll * 1000), toInt16(throttle * 1000),
                                         toInt16(yaw * 1000), buttons, 0, _auxInUseMask, 0, 0,
                                         _auxChannels[0], _auxChannels[1], _auxChannels[2],
                                         _auxChannels[3], _auxChannels[4], _auxChannels[5]);
    if (!_sendTarget.link->isConnected()) {
        return;
    }
    uint8_t buffer[MAVLINK_MAX_PACKET_LEN];
    const int length = mavlink_msg_to_send_buffer(buffer, &message);
    _sendTarget.link->writeBytesThreadSafe(reinterpret_cast<const char*>(buffer), length);
}

// ---------------------------------------------------------------------------
// Attachment

void Joystick::startPolling(Vehicle* vehicle)
{
    // A null vehicle skips the attachment and just starts the thread, which is enough for
    // calibration.
    if (vehicle) {
        // The old vehicle is let go before the pointer moves on, because the disconnecting works
        // on _activeVehicle.
        if (_activeVehicle && _activeVehicle != vehicle && enabled()) {
            _disconnectJoystickFromActiveVehicle();
        }
        {
            QMutexLocker lock(&_joystickMutex);
            _activeVehicle = vehicle;
        }
        // A vehicle that is not ready ends the call before the thread starts. _retryPolling()
        // comes back here on its next isValidChanged, and dropping the earlier connection first
        // leaves one wait, for the latest vehicle.
        if (!vehicle->isValid()) {
            qCDebug(JoystickLog) << "Joystick polling deferred: vehicle not ready";
            disconnect(_retryConnection);
            _retryConnection = connect(vehicle, &Vehicle::isValidChanged, this, &Joystick::_retryPolling,
                                       Qt::UniqueConnection);
            return;
        }
        disconnect(_retryConnection);

        // A game pad may go on without calibration because it works with the default layout;
        // another joystick is switched off until it is calibrated.
        if (!_calibrated && !isGamePad()) {
            enable(false);
        }
        emit calibratedChanged(_calibrated);
        _buildActionList();
        _updateTXModeSettingsKey(vehicle);
        if (vehicle->multiRotor() && _fixedWingUseThrottleStick) {
            setFixedWingUseThrottleStick(false);
        }
        if (enabled()) {
            // A thread that calibration started now serves the vehicle, so the end of calibration
            // must no longer stop it.
            _pollingStartedForCalibration = false;
            _connectJoystickWithActiveVehicle();
            // Loaded again because the transmitter mode is stored per vehicle type, and the key
            // for this type was set just above.
            _loadSettings();
        }
    }

    qCDebug(JoystickLog) << "Start joystick polling, vehicle:" << (vehicle ? vehicle->name() : QStringLiteral("nullptr"));
    if (!isRunning()) {
        // Has to be cleared before the start, or a flag left from an earlier stop would end the
        // loop at once.
        _exitThread = false;
        start(QThread::InheritPriority);
    }
}

void Joystick::_retryPolling()
{
    startPolling(_activeVehicle.data());
}

void Joystick::stopPolling()
{
    // A start still waiting for its vehicle is called off too.
    disconnect(_retryConnection);
    if (!isRunning()) {
        return;
    }
    qCDebug(JoystickLog) << "Stop joystick polling, vehicle:"
                         << (_activeVehicle ? _activeVehicle->name() : QStringLiteral("nullptr"));
    if (_activeVehicle) {
        // Before the pointer is cleared, since the disconnecting needs the vehicle to find its
        // gimbal and camera managers.
        _disconnectJoystickFromActiveVehicle();
        QMutexLocker lock(&_joystickMutex);
        _activeVehicle = nullptr;
    }
    // This asks the thread to end and does not wait for it; the loop finishes its current cycle
    // first.
    _exitThread = true;
}

void Joystick::setCalibrationMode(bool calibrate)
{
    qCDebug(JoystickLog) << "set calibration mode:" << calibrate;
    // While this is set, _handleAxis() stops after announcing the raw values.
    _calibrationMode = calibrate;
    if (calibrate && !isRunning()) {
        _pollingStartedForCalibration = true;
        // Calibrating needs the device only: a vehicle still connecting must not hold
        // the polling back (its own start keeps waiting for it).
        Vehicle* vehicle = _multiVehicleManager ? _multiVehicleManager->activeVehicle() : nullptr;
        startPolling(vehicle && vehicle->isValid() ? vehicle : nullptr);
    } else if (!calibrate && _pollingStartedForCalibration) {
        _pollingStartedForCalibration = false;
        // Taken before stopPolling(), which drops both the pending retry and the held vehicle.
        Vehicle* waitingFor = (_activeVehicle && !_activeVehicle->isValid()) ? _activeVehicle.data() : nullptr;
        stopPolling();
        if (waitingFor) {
            // The start that waits for the vehicle stays.
            startPolling(waitingFor);
        }
    }
}

void Joystick::_vehicleAvailabilityHandler(bool available)
{
    // Losing the vehicle cuts the signals and empties the send target, but the thread keeps
    // running. The settings key falls back to that of an unknown vehicle.
    if (!available && _activeVehicle) {
        _disconnectJoystickFromActiveVehicle();
        _updateTXModeSettingsKey(nullptr);
    }
}

void Joystick::_connectJoystickWithActiveVehicle()
{
    Vehicle* vehicle = _activeVehicle.data();
    if (!vehicle) {
        return;
    }
    qCDebug(JoystickLog) << "Connect joystick to vehicle: " << vehicle->name();
    // Both startPolling() and enable() can run this for a vehicle that is already connected.
    // Unique connections keep a second pass from delivering every command twice.
    connect(this, &Joystick::setArmed,           vehicle, &Vehicle::setArmed,           Qt::UniqueConnection);
    connect(this, &Joystick::setVtolInFwdFlight, vehicle, &Vehicle::setVtolInFwdFlight, Qt::UniqueConnection);
    connect(this, &Joystick::setFlightMode,      vehicle, &Vehicle::setFlightMode,      Qt::UniqueConnection);
    connect(this, &Joystick::emergencyStop,      vehicle, &Vehicle::emergencyStop,      Qt::UniqueConnection);
    connect(this, &Joystick::gripperAction,      vehicle, &Vehicle::setGripperAction,   Qt::UniqueConnection);
    if (GimbalManager* gimbal = vehicle->gimbalManager()) {
        connect(this, &Joystick::gimbalPitchStep,     gimbal, &GimbalManager::gimbalPitchStep,     Qt::UniqueConnection);
        connect(this, &Joystick::gimbalYawStep,       gimbal, &GimbalManager::gimbalYawStep,       Qt::UniqueConnection);
        connect(this, &Joystick::centerGimbal,        gimbal, &GimbalManager::centerGimbal,        Qt::UniqueConnection);
        connect(this, &Joystick::manualControlGimbal, gimbal, &GimbalManager::gimbalControlManual, Qt::UniqueConnection);
        connect(this, &Joystick::setNadirGimbal,      gimbal, &GimbalManager::toNadir,             Qt::UniqueConnection);
        connect(this, &Joystick::setFpvGimbal,        gimbal, &GimbalManager::pilotView,           Qt::UniqueConnection);
        connect(this, &Joystick::setGimbalPitchYaw,   gimbal, &GimbalManager::setPitchYaw,         Qt::UniqueConnection);
    }
    connect(vehicle, &Vehicle::flightModesChanged,      this, &Joystick::_updateFlightModeList, Qt::UniqueConnection);
    connect(vehicle, &Vehicle::isValidChanged,          this, &Joystick::_updateFlightModeList, Qt::UniqueConnection);
    if (OrvCameraManager* cameras = vehicle->cameraManager()) {
        connect(cameras, &OrvCameraManager::camerasChanged, this, &Joystick::_updateFlightModeList, Qt::UniqueConnection);
    }
    connect(vehicle, &Vehicle::lowBandwidthChanged,     this, &Joystick::_updateAxisFrequency, Qt::UniqueConnection);
    connect(vehicle, &Vehicle::lowBandwidthChanged,     this, &Joystick::_refreshSendTarget,   Qt::UniqueConnection);
    connect(vehicle, &Vehicle::highLatencyLinkChanged,  this, &Joystick::_refreshSendTarget,   Qt::UniqueConnection);
    connect(vehicle, &Vehicle::priorityLinkNameChanged, this, &Joystick::_refreshSendTarget,   Qt::UniqueConnection);
    connect(vehicle, &Vehicle::armedChanged,            this, &Joystick::_refreshSendTarget,   Qt::UniqueConnection);
    connect(vehicle, &Vehicle::loadProgressChanged,     this, &Joystick::_refreshSendTarget,   Qt::UniqueConnection);
    connect(vehicle, &Vehicle::vtolInFwdFlightChanged,  this, &Joystick::_refreshSendTarget,   Qt::UniqueConnection);
    connect(vehicle, &Vehicle::vehicleTypeChanged,      this, &Joystick::_refreshSendTarget,   Qt::UniqueConnection);
    // The connections report later changes only, so the present state is taken over once here.
    _refreshSendTarget();
    _updateAxisFrequency(vehicle->lowBandwidth());
}

void Joystick::_disconnectJoystickFromActiveVehicle()
{
    Vehicle* vehicle = _activeVehicle.data();
    if (!vehicle) {
        return;
    }
    // Cuts everything between the two objects, whatever was connected, including a retry still
    // waiting on this vehicle. The gimbal and camera managers are objects of their own and are
    // handled separately below.
    disconnect(this, nullptr, vehicle, nullptr);
    disconnect(vehicle, nullptr, this, nullptr);
    if (GimbalManager* gimbal = vehicle->gimbalManager()) {
        disconnect(this, nullptr, gimbal, nullptr);
    }
    if (OrvCameraManager* cameras = vehicle->cameraManager()) {
        disconnect(cameras, nullptr, this, nullptr);
    }
    QMutexLocker lock(&_joystickMutex);
    // An empty target is not attached, so from the next axis step on neither messages nor gimbal
    // and zoom signals go out.
    _sendTarget = SendTarget();
}

void Joystick::_refreshSendTarget()
{
    // The snapshot is built without the lock and then swapped in as a whole, so the polling thread
    // does not see half of an old target and half of a new one.
    Vehicle* vehicle = _activeVehicle.data();
    SendTarget target;
    if (vehicle) {
        target.attached = true;
        target.link = vehicle->priorityLinkShared();
        target.channel = target.link ? target.link->mavlinkChannel() : 0;
        target.senderSystemId = vehicle->mavlinkProtocol()
            ? static_cast<uint8_t>(vehicle->mavlinkProtocol()->getSystemId()) : 255;
        target.targetSystemId = static_cast<uint8_t>(vehicle->id());
        target.centerZeroThrottle = vehicle->supportsThrottleModeCenterZero();
        target.negativeThrustSupported = vehicle->supportsNegativeThrust();
        // A VTOL counts as a fixed wing only while it flies forward, so this changes in flight and
        // has its own signal connected to this method.
        target.fixedWingOrForward = vehicle->fixedWing() || (vehicle->vtol() && vehicle->vtolInFwdFlight());
        _linkLimited = vehicle->highLatencyLink() || vehicle->lowBandwidth();
        _connecting = vehicle->loadProgress() != 0;
        _armed = vehicle->armed();
    }
    QMutexLocker lock(&_joystickMutex);
    _sendTarget = target;
}

void Joystick::_updateAxisFrequency(bool lowBandwidth)
{
    // Goes through the setter, so the rate chosen for the link is also saved and announced.
    setAxisFrequency(lowBandwidth ? 10 : 25);
}

void Joystick::_updateAuxInfo()
{
    // Channel n has bit n + 1, as the message expects: AUX 1 on a button and AUX 3 on an axis give
    // 4 + 16 = 20.
    uint8_t mask = 0;
    {
        QMutexLocker lock(&_joystickMutex);
        for (int n = 1; n <= kAuxChannels; ++n) {
            const QString name = QStringLiteral("AUX %1").arg(n);
            for (const AssignedButtonAction* binding : qAsConst(_buttonActionArray)) {
                if (binding && binding->action == name) {
                    // Such a channel rests released until its button is pressed.
                    _executeButtonAction(name, false);
                    mask |= static_cast<uint8_t>(1u << (n + 1));
                    break;
                }
            }
        }
        for (int axis = 0; axis < _axisCount; ++axis) {
            if (_validAux(_axisAux[axis])) {
                mask |= static_cast<uint8_t>(1u << (_axisAux[axis] + 1));
            }
        }
        // A channel that lost its button or axis goes back to 0, so its last value does not linger
        // in the messages.
        for (int n = 1; n <= kAuxChannels; ++n) {
            if (!(mask & (1u << (n + 1)))) {
                _auxChannels[n - 1] = 0;
            }
        }
        _auxInUseMask = mask;
    }
}

// ---------------------------------------------------------------------------
// Settings and configuration

QString Joystick::txModeSettingsKey()
{
    return _txModeSettingsKey;
}

// The key is static and used by both loading and saving, so it must be set before either runs for
// a new vehicle. The first matching type decides.
void Joystick::_updateTXModeSettingsKey(Vehicle* vehicle)
{
    if (!vehicle) {
        _txModeSettingsKey = QStringLiteral("TXMode_Unknown");
    } else if (vehicle->fixedWing()) {
        _txModeSettingsKey = QStringLiteral("TXMode_FixedWing");
    } else if (vehicle->multiRotor()) {
        _txModeSettingsKey = QStringLiteral("TXMode_MultiRotor");
    } else if (vehicle->rover()) {
        _txModeSettingsKey = QStringLiteral("TXMode_Rover");
    } else if (vehicle->vtol()) {
        _txModeSettingsKey = QStringLiteral("TXMode_VTOL");
    } else if (vehicle->sub()) {
        _txModeSettingsKey = QStringLiteral("TXMode_Submarine");
    } else {
        _txModeSettingsKey = QStringLiteral("TXMode_Unknown");
        qCWarning(JoystickLog) << "No valid joystick TXmode settings key for selected vehicle";
    }
}

QString Joystick::_settingsGroup() const
{
    return _name;
}

void Joystick::_loadSettings()
{
    QSettings settings;
    settings.beginGroup(QString::fromLatin1(kSettingsGroup));

    // The mode belongs to a vehicle type, so it is read only with an active vehicle. It lies in
    // the outer group and must be read before the device's group is entered. A stored number
    // outside 1 to 4 leaves the current mode in place.
    Vehicle* vehicle = _multiVehicleManager ? _multiVehicleManager->activeVehicle() : nullptr;
    if (vehicle) {
        const int fallback = vehicle->firmwarePlugin() ? vehicle->firmwarePlugin()->defaultJoystickTXMode() : 2;
        const int mode = settings.value(_txModeSettingsKey, fallback).toInt();
        if (mode >= 1 && mode <= 4) {
            _transmitterMode = mode;
        }
    }

    settings.beginGroup(_settingsGroup());
    // An absent entry yields its default, which converts, so it is malformed text that trips the
    // conversion checks below.
    bool badSettings = false;
    bool converted = false;

    // Held across the whole load, so the polling thread does not work with half-loaded calibration
    // and bindings.
    QMutexLocker lock(&_joystickMutex);
    _enabled                   = settings.value(QStringLiteral("Enabled"), false).toBool();
    _assignedToGimbal          = settings.value(QStringLiteral("AssignedToGimbal"), false).toBool();
    _calibrated                = settings.value(QStringLiteral("Calibrated4"), false).toBool();
    _exponential               = settings.value(QStringLiteral("Exponential"), 0).toFloat();
    _accumulator               = settings.value(QStringLiteral("Accumulator"), false).toBool();
    _deadband                  = settings.value(QStringLiteral("Deadband"), false).toBool();
    _axisFrequencyHz           = settings.value(QStringLiteral("AxisFrequency"), 25.0f).toFloat();
    _buttonFrequencyHz         = settings.value(QStringLiteral("ButtonFrequency"), 5.0f).toFloat();
    _circleCorrection          = settings.value(QStringLiteral("Circle_Correction"), false).toBool();
    _fixedWingUseThrottleStick = settings.value(QStringLiteral("FixedWingUseThrottleStickKey"), false).toBool();
    _throttleMode              = settings.value(QStringLiteral("ThrottleMode"), 1).toInt(&converted);
    badSettings |= !converted;
    // Only a value that is no number spoils the calibration; a number the setter would
    // refuse reads as the default, down-zero throttle.
    if (_throttleMode != 0 && _throttleMode != 1) {
        _throttleMode = 1;
    }
    // A stored frequency outside what the setter allows would stop the axis step.
    _axisFrequencyHz = std::max(0.25f, std::min(_axisFrequencyHz, 50.f));

    qCDebug(JoystickLog) << "_loadSettings enabled:calibrated:txmode:throttlemode:exponential:deadband:badsettings"
                         << _enabled.load() << _calibrated << _transmitterMode << _throttleMode << _exponential
                         << _deadband << badSettings;

    // A game pad does not read its calibration or function axes from the settings; they come from
    // _setDefaultCalibration().
    if (!isGamePad()) {
        for (int axis = 0; axis < _axisCount; ++axis) {
            Calibration_t& calibration = _calibrations[axis];
            calibration.center = settings.value(QStringLiteral("Axis%1Trim").arg(axis), 0).toInt(&converted);
            badSettings |= !converted;
            calibration.min = settings.value(QStringLiteral("Axis%1Min").arg(axis), -32768).toInt(&converted);
            badSettings |= !converted;
            calibration.max = settings.value(QStringLiteral("Axis%1Max").arg(axis), 32767).toInt(&converted);
            badSettings |= !converted;
            calibration.deadband = settings.value(QStringLiteral("Axis%1Deadbnd").arg(axis), 0).toInt(&converted);
            badSettings |= !converted;
            calibration.reversed = settings.value(QStringLiteral("Axis%1Rev").arg(axis), false).toBool();
        }
        int functionsWithAxis = 0;
        for (int function = 0; function < maxFunction; ++function) {
            const int axis = settings.value(QString::fromLatin1(kFunctionSettingsKey[function]), -1).toInt(&converted);
            // An axis the device does not have marks the settings as bad, and the function keeps
            // its previous axis. Negative numbers all become -1, which means no axis.
            if (!converted || axis >= _axisCount) {
                badSettings = true;
                continue;
            }
            _functionAxis[function] = axis < -1 ? -1 : axis;
            if (axis >= 0) {
                ++functionsWithAxis;
            }
        }
        // Manual control needs an axis for each of roll, pitch, yaw and throttle, so fewer than
        // four served functions cannot be a usable calibration.
        badSettings |= functionsWithAxis < 4;
    }

    // In the file the function axes are in the mode-2 layout; a game pad keeps the
    // layout it holds, which is that of the mode it was last arranged for.
    const int heldMode = isGamePad() ? _functionAxisMode : 2;
    if (_transmitterMode != heldMode) {
        _remapAxes(heldMode, _transmitterMode, _functionAxis);
    }
    // Noted per object, because another joystick can change the shared mode while these axes keep
    // their layout.
    _functionAxisMode = _transmitterMode;

    _loadButtonSettings(settings);

    // Written back as well, so the next load also finds the device uncalibrated.
    if (badSettings && !isGamePad()) {
        _calibrated = false;
        settings.setValue(QStringLiteral("Calibrated4"), false);
    }

    for (int axis = 0; axis < _axisCount; ++axis) {
        const int aux = settings.value(QStringLiteral("Axis%1Aux").arg(axis), 0).toInt();
        _axisAux[axis] = _validAux(aux) ? static_cast<uint8_t>(aux) : 0;
    }
    // Released before the signals, because _updateAuxInfo() is connected to two of them and takes
    // the same mutex.
    lock.unlock();

    emit buttonActionsChanged();
    emit deadbandListChanged();
    emit axisAuxListChanged();
}

void Joystick::_saveSettings()
{
    QSettings settings;
    settings.beginGroup(QString::fromLatin1(kSettingsGroup));
    settings.setValue(_txModeSettingsKey, _transmitterMode);

    settings.beginGroup(_settingsGroup());
    qCDebug(JoystickLog) << "_saveSettings for" << _name;
    settings.setValue(QStringLiteral("Enabled"), _enabled.load());
    settings.setValue(QStringLiteral("AssignedToGimbal"), _assignedToGimbal);
    settings.setValue(QStringLiteral("Calibrated4"), _calibrated);
    settings.setValue(QStringLiteral("Exponential"), _exponential);
    settings.setValue(QStringLiteral("Accumulator"), _accumulator);
    settings.setValue(QStringLiteral("Deadband"), _deadband);
    settings.setValue(QStringLiteral("AxisFrequency"), _axisFrequencyHz);
    settings.setValue(QStringLiteral("ButtonFrequency"), _buttonFrequencyHz);
    settings.setValue(QStringLiteral("ThrottleMode"), _throttleMode);
    settings.setValue(QStringLiteral("Circle_Correction"), _circleCorrection);
    settings.setValue(QStringLiteral("FixedWingUseThrottleStickKey"), _fixedWingUseThrottleStick);

    for (int axis = 0; axis < _axisCount; ++axis) {
        const Calibration_t& calibration = _calibrations[axis];
        settings.setValue(QStringLiteral("Axis%1Trim").arg(axis), calibration.center);
        settings.setValue(QStringLiteral("Axis%1Min").arg(axis), calibration.min);
        settings.setValue(QStringLiteral("Axis%1Max").arg(axis), calibration.max);
        settings.setValue(QStringLiteral("Axis%1Rev").arg(axis), calibration.reversed);
        settings.setValue(QStringLiteral("Axis%1Deadbnd").arg(axis), calibration.deadband);
    }

    // The file holds the mode-2 layout whatever mode is in use, the counterpart of the remapping
    // in _loadSettings(). In mode 1 with pitch on axis 1, that axis is written under the throttle
    // key, because in mode 2 throttle has that stick position.
    int stored[maxFunction];
    if (_functionAxisMode != 2) {
        _remapAxes(_functionAxisMode, 2, stored);
    } else {
        std::copy(std::begin(_functionAxis), std::end(_functionAxis), std::begin(stored));
    }
    for (int function = 0; function < maxFunction; ++function) {
        settings.setValue(QString::fromLatin1(kFunctionSettingsKey[function]), stored[function]);
    }
    settings.endGroup();
    settings.endGroup();
    _saveButtonSettings();
    _saveAxisAuxList();
}

void Joystick::_saveAxisAuxList()
{
    QSettings settings;
    settings.beginGroup(QString::fromLatin1(kSettingsGroup));
    settings.beginGroup(_settingsGroup());
    for (int axis = 0; axis < _axisCount; ++axis) {
        // Only assigned axes are written. When an assignment is cleared, setAxisAux() removes its
        // key.
        if (_validAux(_axisAux[axis])) {
            settings.setValue(QStringLiteral("Axis%1Aux").arg(axis), _axisAux[axis]);
        }
    }
}

void Joystick::_setDefaultCalibration()
{
    QSettings settings;
    settings.beginGroup(QString::fromLatin1(kSettingsGroup));
    settings.beginGroup(_settingsGroup());
    _enabled = settings.value(QStringLiteral("Enabled"), false).toBool();
    _assignedToGimbal = settings.value(QStringLiteral("AssignedToGimbal"), false).toBool();
    _calibrated = settings.value(QStringLiteral("Calibrated4"), false).toBool();
    settings.endGroup();
    settings.endGroup();
    // A calibrated joystick keeps its own values, while a game pad gets the defaults each time.
    if (_calibrated && !isGamePad()) {
        return;
    }
    {
        QMutexLocker lock(&_joystickMutex);
        for (int axis = 0; axis < _axisCount; ++axis) {
            _calibrations[axis] = Calibration_t();
        }
        // In the mode-2 layout set below, axes 1 and 3 carry throttle and pitch. Reversing them
        // makes the lower raw values the positive direction.
        if (_axisCount > 1) {
            _calibrations[1].reversed = true;
        }
        if (_axisCount > 3) {
            _calibrations[3].reversed = true;
        }
        _functionAxis[rollFunction] = 2;
        _functionAxis[pitchFunction] = 3;
        _functionAxis[yawFunction] = 0;
        _functionAxis[throttleFunction] = 1;
        _functionAxis[gimbalPitchFunction] = 4;
        _functionAxis[gimbalYawFunction] = 5;
        // The assignments above are in mode 2 and have to be rearranged for the mode in use before
        // that mode is recorded.
        if (_transmitterMode != 2) {
            _remapAxes(2, _transmitterMode, _functionAxis);
        }
        _functionAxisMode = _transmitterMode;
        _calibrated = true;
    }
    _saveSettings();
}

// Each call marks the whole device as calibrated and saves, so going through four axes writes the
// settings four times. Saving and signalling come after the lock is released, so that file access
// does not hold up the polling thread.
void Joystick::setCalibration(int axis, const Calibration_t& calibration)
{
    if (!_validAxis(axis)) {
        return;
    }
    qCDebug(JoystickLog) << "set calibration" << axis;
    {
        QMutexLocker lock(&_joystickMutex);
        _calibrations[axis] = calibration;
        _calibrated = true;
    }
    _saveSettings();
    emit calibratedChanged(true);
}

// Returns a copy taken under the lock, or the default calibration for an axis the device lacks.
Joystick::Calibration_t Joystick::getCalibration(int axis) const
{
    if (axis < 0 || axis >= _axisCount) {
        return Calibration_t();
    }
    QMutexLocker lock(&_joystickMutex);
    return _calibrations[axis];
}

// The axis is set in the layout of the mode in use, and _saveSettings() converts it for the file.
// Since -1 is not a valid axis, a function cannot be unassigned here.
void Joystick::setFunctionAxis(AxisFunction_t function, int axis)
{
    if (function < 0 || function >= maxFunction || !_validAxis(axis)) {
        return;
    }
    {
        QMutexLocker lock(&_joystickMutex);
        _calibrated = true;
        _functionAxis[function] = axis;
    }
    _saveSettings();
    emit calibratedChanged(_calibrated);
}

int Joystick::getFunctionAxis(AxisFunction_t function) const
{
    if (function < 0 || function >= maxFunction) {
        qCWarning(JoystickLog) << "Invalid function" << function;
        return -1;
    }
    return _functionAxis[function];
}

void Joystick::setTXMode(int mode)
{
    if (mode < 1 || mode > 4) {
        qCWarning(JoystickLog) << "Invalid mode:" << mode;
        return;
    }
    if (mode == _transmitterMode) {
        return;
    }
    {
        QMutexLocker lock(&_joystickMutex);
        // Must run while the old mode is still known. From mode 2 to mode 3 the default axes roll
        // 2, pitch 3, yaw 0, throttle 1 become roll 0, pitch 1, yaw 2, throttle 3.
        _remapAxes(_transmitterMode, mode, _functionAxis);
        _transmitterMode = mode;
        _functionAxisMode = mode;
    }
    _saveSettings();
}

// Mode 0 puts zero throttle at the stick centre, mode 1 at the bottom.
void Joystick::setThrottleMode(int mode)
{
    if (mode != 0 && mode != 1) {
        qCWarning(JoystickLog) << "Invalid throttle mode" << mode;
        return;
    }
    {
        QMutexLocker lock(&_joystickMutex);
        _throttleMode = mode;
    }
    // The accumulator holds the throttle while the stick rests at zero, and in mode 1 the centre
    // is not zero throttle, so it is switched off along with the change.
    if (mode == 1) {
        setAccumulator(false);
    }
    _saveSettings();
    emit throttleModeChanged(mode);
}

// Takes effect only together with throttle mode 0 and a vehicle that supports both centre-zero
// throttle and negative thrust.
void Joystick::setNegativeThrust(bool allowNegative)
{
    if (allowNegative == _negativeThrust) {
        return;
    }
    {
        QMutexLocker lock(&_joystickMutex);
        _negativeThrust = allowNegative;
    }
    _saveSettings();
    emit negativeThrustChanged(allowNegative);
}

// The value is kept as given, and the curve bends only below -0.01; zero and positive values leave
// the sticks linear.
void Joystick::setExponential(float expo)
{
    {
        QMutexLocker lock(&_joystickMutex);
        _exponential = expo;
    }
    _saveSettings();
    emit exponentialChanged(expo);
}

void Joystick::setAccumulator(bool accu)
{
    {
        QMutexLocker lock(&_joystickMutex);
        _accumulator = accu;
    }
    _saveSettings();
    emit accumulatorChanged(accu);
}

void Joystick::setDeadband(bool deadband)
{
    {
        QMutexLocker lock(&_joystickMutex);
        _deadband = deadband;
    }
    _saveSettings();
}

void Joystick::setCircleCorrection(bool circleCorrection)
{
    {
        QMutexLocker lock(&_joystickMutex);
        _circleCorrection = circleCorrection;
    }
    _saveSettings();
    emit circleCorrectionChanged(circleCorrection);
}

void Joystick::setAxisFrequency(float hz)
{
    // The lower bound keeps the period in _handleAxis() finite, and the upper one, 50 Hz, is one
    // step per 20 ms cycle, the fastest the loop can go.
    hz = std::max(0.25f, std::min(hz, 50.0f));
    if (fuzzyEqual(hz, _axisFrequencyHz)) {
        return;
    }
    {
        QMutexLocker lock(&_joystickMutex);
        _axisFrequencyHz = hz;
    }
    _saveSettings();
    emit axisFrequencyChanged();
}

void Joystick::setButtonFrequency(float hz)
{
    hz = std::max(0.25f, std::min(hz, 50.0f));
    // An unchanged rate ends here, which spares a save and a signal.
    if (fuzzyEqual(hz, _buttonFrequencyHz)) {
        return;
    }
    {
        QMutexLocker lock(&_joystickMutex);
        _buttonFrequencyHz = hz;
    }
    _saveSettings();
    emit buttonFrequencyChanged();
}

void Joystick::setFixedWingUseThrottleStick(bool use)
{
    if (use == _fixedWingUseThrottleStick) {
        return;
    }
    {
        QMutexLocker lock(&_joystickMutex);
        _fixedWingUseThrottleStick = use;
    }
    // Writes its single key instead of saving everything.
    QSettings settings;
    settings.beginGroup(QString::fromLatin1(kSettingsGroup));
    settings.beginGroup(_settingsGroup());
    settings.setValue(QStringLiteral("FixedWingUseThrottleStickKey"), use);
    emit fixedWingUseThrottleStickChanged();
}

void Joystick::setAssignedToGimbal(bool assigned)
{
    if (assigned == _assignedToGimbal) {
        return;
    }
    {
        QMutexLocker lock(&_joystickMutex);
        _assignedToGimbal = assigned;
    }
    // The gimbal and zoom signals follow the assignment signal, so that bindings on them are read
    // again.
    _saveSettings();
    emit assignedToGimbalChanged(assigned);
    emit hasGimbalPitchChanged();
    emit hasGimbalYawChanged();
    emit hasCameraZoomChanged();
}

void Joystick::enable(bool enabled)
{
    if (enabled == _enabled.load()) {
        return;
    }
    _enabled = enabled;
    // Must come before _loadSettings() below, which reads the enabled flag back from the file and
    // would otherwise restore the old one.
    _saveSettings();
    if (enabled) {
        Vehicle* vehicle = _multiVehicleManager ? _multiVehicleManager->activeVehicle() : nullptr;
        // With the thread stopped nothing is attached here; startPolling() does that when it runs.
        if (vehicle && isRunning()) {
            QMutexLocker lock(&_joystickMutex);
            _activeVehicle = vehicle;
        }
        if (vehicle && isRunning()) {
            _connectJoystickWithActiveVehicle();
        }
        _loadSettings();
    }
    emit enabledChanged(enabled);
}

QList<int> Joystick::deadbandList() const
{
    QSettings settings;
    settings.beginGroup(QString::fromLatin1(kSettingsGroup));
    settings.beginGroup(_name);
    QList<int> list;
    // Reads the saved values and not the calibrations in memory, one entry per axis, with 0 where
    // nothing is stored.
    for (int axis = 0; axis < _axisCount; ++axis) {
        const int value = settings.value(QStringLiteral("Axis%1Deadbnd").arg(axis), 0).toInt();
        qCDebug(JoystickLog) << "deadbandlist: " << axis << ":" << value;
        list << value;
    }
    return list;
}

QVariantList Joystick::axisAuxList() const
{
    QMutexLocker lock(&_joystickMutex);
    QVariantList list;
    for (uint8_t aux : _axisAux) {
        list << int(aux);
    }
    return list;
}

void Joystick::setAxisAux(int axis, int aux)
{
    if (axis < 0 || axis >= _axisCount) {
        qCWarning(JoystickLog) << "set Axis Aux failed... AXIS INDEX ISSUE:" << axis;
        return;
    }
    if (aux != 0 && !_validAux(aux)) {
        qCWarning(JoystickLog) << "set Axis Aux failed... AUX INDEX ISSUE:" << aux;
        return;
    }
    if (_axisAux[axis] == aux) {
        return;
    }
    // A channel has one source at a time, so whatever button or axis held it gives it up first.
    // This happens before the lock is taken, because the clearing goes through setters that take
    // it themselves.
    if (aux != 0) {
        _unassignAux(QStringLiteral("AUX %1").arg(aux));
    }
    qCInfo(JoystickLog) << "set Axis" << axis << "to aux" << aux << (aux == 0 ? "(none)" : "");
    {
        QMutexLocker lock(&_joystickMutex);
        _axisAux[axis] = static_cast<uint8_t>(aux);
    }
    QSettings settings;
    settings.beginGroup(QString::fromLatin1(kSettingsGroup));
    settings.beginGroup(_name);
    // Zero means no channel and removes the key, since _saveAxisAuxList() skips unassigned axes
    // and would leave the old entry standing.
    if (aux == 0) {
        settings.remove(QStringLiteral("Axis%1Aux").arg(axis));
    } else {
        settings.setValue(QStringLiteral("Axis%1Aux").arg(axis), aux);
    }
    emit axisAuxListChanged();
}

// Clears a channel from the primary actions of the buttons and from the axes. A name other than
// one of the aux channels changes nothing.
void Joystick::_unassignAux(const QString& auxAction)
{
    for (int n = 1; n <= kAuxChannels; ++n) {
        if (auxAction == QStringLiteral("AUX %1").arg(n)) {
            for (int button = 0; button < _totalButtonCount; ++button) {
                if (getButtonAction(button, true) == auxAction) {
                    setButtonAction(button, QString::fromLatin1(kActionNone), true);
                }
            }
            for (int axis = 0; axis < _axisCount; ++axis) {
                if (_axisAux[axis] == n) {
                    // Calls back into setAxisAux() with 0, which skips the unassigning step, so
                    // the recursion ends there.
                    setAxisAux(axis, 0);
                }
            }
            return;
        }
    }
}
