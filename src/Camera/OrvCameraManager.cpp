/*
 * Keeps the list of cameras of one vehicle and routes operator input and MAVLink messages to them.
 * A camera component's first heartbeat creates a record and a request for its information; the
 * answer creates the camera control, and a repeating timer drops cameras whose heartbeats stop.
 * Joystick and keyboard signals pass an active-vehicle test and then act on the current camera,
 * which is an index into the list, not a pointer. Messages about one camera go to the control with
 * the sender's component ID. Video recording may run on board the camera, at the ground station,
 * or both.
 */
#include "OrvCameraManager.h"

#include <QPointer>

#include <cmath>
#include <QQmlEngine>

#include "Fact.h"
#include "FactEnvironment.h"
#include "FirmwarePlugin.h"
#include "Joystick/Joystick.h"
#include "Joystick/JoystickManager.h"
#include "Joystick/KeyboardControl.h"
#include "MultiVehicleManager.h"
#include "OrvCameraControl.h"
#include "RegistryUiAdapter.h"
#include "SettingsManager.h"
#include "Vehicle.h"
#include "VehicleHost.h"
#include "VideoSettings.h"
#include "AppSettings.h"

ORV_LOGGING_CATEGORY(CameraManagerLog, "CameraManagerLog")

int OrvCameraManager::_timeDivisor = 1;

namespace {

// Compares pointers, not contents, and returns -1 when the object is not in the list, so the
// result needs a check wherever membership is not certain.
int indexIn(QmlObjectListModel& list, QObject* object)
{
    for (int i = 0; i < list.count(); i++) {
        if (list[i] == object) {
            return i;
        }
    }
    return -1;
}

// Looked up anew on each call. Null means that there is no settings manager yet or any more, and
// the callers then go on without the setting.
VideoSettings* videoSettings()
{
    SettingsManager* manager = FactEnvironment::instance()->settingsManager();
    return manager ? manager->videoSettings() : nullptr;
}

// Priorities compare as unsigned numbers: a camera without one (-1) ranks last.
bool higherPriority(int a, int b)
{
    // The cast turns -1 into 4294967295, so 0 beats 1 and any set priority beats -1. Equal
    // priorities give false, which leaves the camera already chosen in place.
    return static_cast<unsigned>(a) < static_cast<unsigned>(b);
}

} // namespace

// The object has no QObject parent, so whoever creates it must also delete it. The connections
// made here need no undoing, as Qt drops them when either end is destroyed.
OrvCameraManager::OrvCameraManager(Vehicle* vehicle)
    : QObject(nullptr)
    , _vehicle(vehicle)
    , _velocityLimits(vehicle, NAN, NAN, 45.0f, 24.0f, 1.0f)
{
    // Queued connections can carry these container types only once they are registered under the
    // names used in the signal signatures.
    qRegisterMetaType<QSet<QString>>("QSet<QString>");
    qRegisterMetaType<QList<QUrl>>("QList<QUrl>");
    // Both clocks run from construction, so zoom steps in the first 40 ms and camera or stream
    // steps in the first second are dropped like any that follow too closely.
    _lastZoomChange.start();
    _lastCameraChange.start();
    // Without this the QML engine could take a parentless object handed to it for its own and
    // garbage collect it.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    if (MultiVehicleManager* manager = vehicleManagerInstance()) {
        connect(manager, &MultiVehicleManager::parameterReadyVehicleAvailableChanged, this, &OrvCameraManager::_vehicleReady);
    }
    connect(vehicle, &Vehicle::mavlinkMessageReceived, this, &OrvCameraManager::_mavlinkMessageReceived);
    connect(vehicle, &Vehicle::registryLoadedChanged, this, &OrvCameraManager::_onRegistryLoadedChanged);
    connect(&_cameraTimer, &QTimer::timeout, this, &OrvCameraManager::_cameraTimeout);
    // The timer must repeat, because each timeout removes one silent camera at most and leaves the
    // others to later ones.
    _cameraTimer.setSingleShot(false);
    _cameraTimer.start(_ms(500));
}

OrvCameraManager::~OrvCameraManager()
{
    qCDebug(CameraManagerLog) << "~OrvCameraManager";
}

void OrvCameraManager::setTimeScaleForTesting(int divisor)
{
    // The lower bound of 1 keeps _ms from dividing by zero. The divisor is static, so it applies
    // to the managers of every vehicle, but a timer already started keeps its interval.
    _timeDivisor = qMax(1, divisor);
}

int OrvCameraManager::_ms(int msecs) const
{
    // Integer division may reach 0, which is raised to 1 ms: with a divisor of 200, 500 becomes 2
    // and 100 becomes 1.
    return qMax(1, msecs / _timeDivisor);
}

// The signal comes from the shared vehicle manager, so the camera managers of the other vehicles
// get it too. The active-vehicle test lets just one of them go on.
void OrvCameraManager::_vehicleReady(bool ready)
{
    if (!ready || !isActiveVehicle()) {
        return;
    }
    if (JoystickManager* joysticks = _vehicle->joystickManager()) {
        // The signal connected next reports later changes only, so the joystick already in use is
        // taken over by hand. A repeated call does no harm, since the old connections are cut
        // before new ones are made.
        _activeJoystickChanged(joysticks->activeJoystick());
        // Once: the vehicle may become ready while active many times.
        connect(joysticks, &JoystickManager::activeJoystickChanged, this, &OrvCameraManager::_activeJoystickChanged,
                Qt::UniqueConnection);
    }
}

// Moves this manager's input from the previous joystick to the new one. A null joystick only
// disconnects.
void OrvCameraManager::_activeJoystickChanged(Joystick* joystick)
{
    qCDebug(CameraManagerLog) << "Joystick changed";
    if (_activeJoystick) {
        // Only this manager's connections: other vehicles' managers and the views keep theirs.
        disconnect(_activeJoystick.data(), nullptr, this, nullptr);
    }
    // Stored before the null test, so that a joystick that went away is also forgotten here and
    // not disconnected again at the next change.
    _activeJoystick = joystick;
    if (!joystick) {
        return;
    }
    // Emitted on the joystick's polling thread: queued to this manager, which acts only
    // while its vehicle is the active one.
    auto active = [this](auto operation) {
        // The operation is captured by value because the connection outlives this call. The
        // vehicle is tested on each signal, not when connecting, so a change of active vehicle
        // needs no reconnecting.
        return [this, operation](auto... args) {
            if (isActiveVehicle()) {
                operation(args...);
            }
        };
    };
    // Qt cannot detect duplicate connections to lambdas, so Qt::UniqueConnection would not help
    // here; the disconnect above is what keeps an action from running twice. Passing this as
    // context makes that disconnect possible and has the lambdas run in this object's thread.
    connect(joystick, &Joystick::stepZoom, this, active([this](int d) { _stepZoom(d); }));
    connect(joystick, &Joystick::startContinuousZoom, this, active([this](int d) { _startZoom(d); }));
    connect(joystick, &Joystick::stopContinuousZoom, this, active([this]() { _stopZoom(); }));
    connect(joystick, &Joystick::stepCamera, this, active([this](int d) { _stepCamera(d); }));
    connect(joystick, &Joystick::stepStream, this, active([this](int d) { _stepStream(d); }));
    connect(joystick, &Joystick::triggerCamera, this, active([this]() { _triggerCamera(); }));
    connect(joystick, &Joystick::toggleCameraMode, this, active([this]() { _toggleCameraMode(); }));
    connect(joystick, &Joystick::startVideoRecord, this, active([this]() { startVideoRecording(); }));
    connect(joystick, &Joystick::stopVideoRecord, this, active([this]() { stopVideoRecording(); }));
    connect(joystick, &Joystick::toggleVideoRecord, this, active([this]() { _toggleVideoRecording(); }));
    connect(joystick, &Joystick::triggerCamToggleVid, this, active([this]() { _triggerCamToggleVid(); }));
    connect(joystick, &Joystick::toggleThermal, this, active([this]() { _toggleThermal(); }));
    connect(joystick, &Joystick::switchThermalOn, this, active([this]() { _switchThermalOn(); }));
    connect(joystick, &Joystick::switchThermalOff, this, active([this]() { _switchThermalOff(); }));
    connect(joystick, &Joystick::thermalNextPalette, this, active([this]() { _thermalNextPalette(); }));
    connect(joystick, &Joystick::nextCameraCustomAction, this,
            active([this](Camera::CustomCameraAction action) { _nextCameraCustomAction(action); }));
    connect(joystick, &Joystick::cameraAction, this, active([this](const QString& action) { _cameraAction(action); }));
}

void OrvCameraManager::_stepZoom(int direction)
{
    // The gap is measured from the last accepted step, not the last attempt: after a step at 0 ms,
    // one at 30 ms is dropped and one at 45 ms passes.
    if (_lastZoomChange.isValid() && _lastZoomChange.elapsed() <= 40) {
        return;
    }
    _lastZoomChange.start();
    qCDebug(CameraManagerLog) << "Step Camera Zoom" << direction;
    if (OrvCameraControl* camera = currentCameraInstance()) {
        camera->stepZoom(direction);
    }
}

void OrvCameraManager::_startZoom(int direction)
{
    qCDebug(CameraManagerLog) << "Start Camera Zoom" << direction;
    if (OrvCameraControl* camera = currentCameraInstance()) {
        camera->startZoom(direction);
    }
}

// Start and stop have no minimum gap as _stepZoom has: a stop that was dropped would leave a
// started zoom without its end.
void OrvCameraManager::_stopZoom()
{
    qCDebug(CameraManagerLog) << "Stop Camera Zoom";
    if (OrvCameraControl* camera = currentCameraInstance()) {
        camera->stopZoom();
    }
}

void OrvCameraManager::_stepCamera(int direction)
{
    // The clock is shared with _stepStream, so a camera step also blocks stream steps for a
    // second, and the reverse.
    if (_lastCameraChange.isValid() && _lastCameraChange.elapsed() <= 1000) {
        return;
    }
    _lastCameraChange.start();
    qCDebug(CameraManagerLog) << "Step Camera" << direction;
    int index = _currentCamera + direction;
    // Wraps round at both ends: with three cameras, 2 + 1 gives 0 and 0 - 1 gives 2. With an empty
    // list the result is -1 or 0, and setCurrentCamera refuses both because the call is not
    // forced.
    if (index < 0) {
        index = _cameras.count() - 1;
    } else if (index >= _cameras.count()) {
        index = 0;
    }
    setCurrentCamera(index, false);
}

void OrvCameraManager::_stepStream(int direction)
{
    if (_lastCameraChange.isValid() && _lastCameraChange.elapsed() <= 1000) {
        return;
    }
    // Set before the camera is looked up, so a step without a current camera also uses up the
    // second.
    _lastCameraChange.start();
    OrvCameraControl* camera = currentCameraInstance();
    if (!camera) {
        return;
    }
    qCDebug(CameraManagerLog) << "Step Camera Stream" << direction;
    const int count = camera->streams()->count();
    int index = camera->currentStream() + direction;
    // Same wrap as for cameras: with two streams, 1 + 1 gives 0 and 0 - 1 gives 1.
    if (index < 0) {
        index = count - 1;
    } else if (index >= count) {
        index = 0;
    }
    camera->setCurrentStream(index);
}

void OrvCameraManager::_triggerCamera()
{
    OrvCameraControl* camera = currentCameraInstance();
    if (!camera) {
        return;
    }
    // An interval capture counts as running both while a picture is taken and in the wait between
    // pictures, so the trigger ends the series in either state. Any other status leads to a
    // request for a photo.
    if (camera->photoStatus() == OrvCameraControl::PHOTO_CAPTURE_INTERVAL_IDLE
        || camera->photoStatus() == OrvCameraControl::PHOTO_CAPTURE_INTERVAL_IN_PROGRESS) {
        camera->stopTakePhoto();
    } else {
        camera->takePhoto();
    }
}

void OrvCameraManager::_toggleCameraMode()
{
    if (OrvCameraControl* camera = currentCameraInstance()) {
        camera->toggleMode();
    }
}

// One button for both jobs: the camera mode decides between photo trigger and video toggle.
void OrvCameraManager::_triggerCamToggleVid()
{
    OrvCameraControl* camera = currentCameraInstance();
    if (!camera) {
        return;
    }
    switch (camera->cameraMode()) {
    case OrvCameraControl::CAM_MODE_PHOTO:
    case OrvCameraControl::CAM_MODE_SURVEY:
        _triggerCamera();
        break;
    case OrvCameraControl::CAM_MODE_VIDEO:
        camera->toggleVideo();
        break;
    case OrvCameraControl::CAM_MODE_PHOTO_AND_VIDEO:
        // In the combined mode the camera mode alone cannot decide, so the shutter mode chosen in
        // the user interface does. Any other shutter value does nothing.
        if (camera->uiShutterMode() == OrvCameraControl::CAM_MODE_VIDEO) {
            camera->toggleVideo();
        } else if (camera->uiShutterMode() == OrvCameraControl::CAM_MODE_PHOTO) {
            _triggerCamera();
        }
        break;
    default:
        break;
    }
}

// Starts up to two independent recordings. The camera's own needs control of the camera and
// _storeOnBoard; the station's needs the GCS setting and a recorder. With both settings on, a
// controlling station with a recorder starts both. Without a current camera neither starts.
void OrvCameraManager::startVideoRecording()
{
    OrvCameraControl* camera = currentCameraInstance();
    if (!camera) {
        return;
    }
    VehicleHost* host = vehicleHost();
    const bool controller = host->isGroundStationController();
    if (controller && _storeOnBoard) {
        // The result is only logged: the station's recording goes ahead even when the camera did
        // not start its own.
        const bool result = camera->startVideo();
        qCInfo(CameraManagerLog) << "Result start recording on board" << result;
    }
    if (!storeOnGCS() || !host->hasStationRecorder()) {
        return;
    }
    // Another station commands the camera: this one records the video it shows only while
    // the camera films.
    if (!controller && camera->cameraMode() != OrvCameraControl::CAM_MODE_VIDEO
        && camera->cameraMode() != OrvCameraControl::CAM_MODE_PHOTO_AND_VIDEO) {
        return;
    }
    host->startStationRecording();
}

// Unlike starting, stopping needs no current camera for the station's part, so a recording can
// still be ended after the camera is gone.
void OrvCameraManager::stopVideoRecording()
{
    OrvCameraControl* camera = currentCameraInstance();
    VehicleHost* host = vehicleHost();
    // _storeOnBoard is not consulted, because it may have been switched off since the recording
    // began.
    if (host->isGroundStationController() && camera) {
        camera->stopVideo();
    }
    // The station's own recording stops whatever the setting says now.
    if (host->hasStationRecorder()) {
        host->stopStationRecording();
    }
}

// True when either recording runs. The camera's status counts only for the controlling station:
// another station that sees the camera filming but records nothing itself gets false.
bool OrvCameraManager::isRecording()
{
    OrvCameraControl* camera = currentCameraInstance();
    if (vehicleHost()->isGroundStationController() && camera
        && camera->videoStatus() == OrvCameraControl::VIDEO_CAPTURE_STATUS_RUNNING) {
        return true;
    }
    return vehicleHost()->stationRecording();
}

void OrvCameraManager::_toggleVideoRecording()
{
    // One answer covers both recordings, so if just one of them runs, the toggle asks for a stop
    // and does not start the other.
    if (isRecording()) {
        stopVideoRecording();
    } else {
        startVideoRecording();
    }
}

void OrvCameraManager::_toggleThermal()
{
    OrvCameraControl* camera = currentCameraInstance();
    if (!camera) {
        return;
    }
    qCDebug(CameraManagerLog) << "Toggle Thermal Mode";
    // Any mode other than off goes to off, not just full. From off it goes to full, so a different
    // thermal mode used before is not restored.
    camera->setThermalMode(camera->thermalMode() != OrvCameraControl::THERMAL_OFF ? OrvCameraControl::THERMAL_OFF
                                                                                : OrvCameraControl::THERMAL_FULL);
}

void OrvCameraManager::_switchThermalOn()
{
    OrvCameraControl* camera = currentCameraInstance();
    if (!camera) {
        return;
    }
    qCDebug(CameraManagerLog) << "Toggle Thermal On";
    // The test keeps a repeated key press from setting the same mode again.
    if (camera->thermalMode() != OrvCameraControl::THERMAL_FULL) {
        camera->setThermalMode(OrvCameraControl::THERMAL_FULL);
    }
}

void OrvCameraManager::_switchThermalOff()
{
    OrvCameraControl* camera = currentCameraInstance();
    if (!camera) {
        return;
    }
    qCDebug(CameraManagerLog) << "Toggle Thermal Off";
    if (camera->thermalMode() != OrvCameraControl::THERMAL_OFF) {
        camera->setThermalMode(OrvCameraControl::THERMAL_OFF);
    }
}

void OrvCameraManager::_cameraAction(const QString& action)
{
    if (OrvCameraControl* camera = currentCameraInstance()) {
        camera->cameraAction(action);
    }
}

// Holds at most one control for camera actions and one for the tracker, chosen by keyboard type.
// Disconnecting a control that is held in neither place does nothing.
void OrvCameraManager::connectToKeyboardControl(KeyboardControl* control, bool connect)
{
    if (!control) {
        qCDebug(CameraManagerLog) << "Passed in keyboard is null, skip connecting to camera controls, returning";
        return;
    }
    if (!connect) {
        // Only this manager's connections: the views keep theirs.
        if (control == _keyboardCameraControl) {
            // A null signal cuts all connections from this control to this manager, so the list of
            // signals made below need not be repeated here.
            disconnect(control, nullptr, this, nullptr);
            _keyboardCameraControl = nullptr;
        } else if (control == _keyboardTrackerControl) {
            disconnect(control, &BasicVehicleControl::manualControlTracker, this, nullptr);
            _keyboardTrackerControl = nullptr;
        }
        return;
    }
    // Connecting a held control again would add a second set of lambdas, and each key would then
    // act twice.
    if (control == _keyboardCameraControl || control == _keyboardTrackerControl) {
        qCDebug(CameraManagerLog) << "KeyboardControl" << control->keyboardType() << "already connected to camera control";
        return;
    }
    qCDebug(CameraManagerLog) << "KeyboardControl" << control->keyboardType() << "connecting to camera control";
    auto active = [this](auto operation) {
        return [this, operation](auto... args) {
            if (isActiveVehicle()) {
                operation(args...);
            }
        };
    };
    switch (control->keyboardType()) {
    case BasicVehicleControl::BUTTON_MAPPING_LIST_KB:
        // Another control of the same kind takes the place of the one held: the old one
        // lets go first, or every key would act twice.
        if (_keyboardCameraControl) {
            disconnect(_keyboardCameraControl.data(), nullptr, this, nullptr);
        }
        // The bool parameter named connect hides the member function of that name, so the calls
        // here must be written QObject::connect.
        QObject::connect(control, &BasicVehicleControl::stepZoom, this, active([this](int d) { _stepZoom(d); }));
        QObject::connect(control, &BasicVehicleControl::startContinuousZoom, this, active([this](int d) { _startZoom(d); }));
        QObject::connect(control, &BasicVehicleControl::stopContinuousZoom, this, active([this]() { _stopZoom(); }));
        QObject::connect(control, &BasicVehicleControl::stepCamera, this, active([this](int d) { _stepCamera(d); }));
        QObject::connect(control, &BasicVehicleControl::stepStream, this, active([this](int d) { _stepStream(d); }));
        QObject::connect(control, &BasicVehicleControl::triggerCamera, this, active([this]() { _triggerCamera(); }));
        QObject::connect(control, &BasicVehicleControl::toggleCameraMode, this, active([this]() { _toggleCameraMode(); }));
        QObject::connect(control, &BasicVehicleControl::startVideoRecord, this, active([this]() { startVideoRecording(); }));
        QObject::connect(control, &BasicVehicleControl::stopVideoRecord, this, active([this]() { stopVideoRecording(); }));
        QObject::connect(control, &BasicVehicleControl::toggleVideoRecord, this, active([this]() { _toggleVideoRecording(); }));
        QObject::connect(control, &BasicVehicleControl::triggerCamToggleVid, this, active([this]() { _triggerCamToggleVid(); }));
        QObject::connect(control, &BasicVehicleControl::toggleThermal, this, active([this]() { _toggleThermal(); }));
        QObject::connect(control, &BasicVehicleControl::switchThermalOn, this, active([this]() { _switchThermalOn(); }));
        QObject::connect(control, &BasicVehicleControl::switchThermalOff, this, active([this]() { _switchThermalOff(); }));
        QObject::connect(control, &BasicVehicleControl::thermalNextPalette, this, active([this]() { _thermalNextPalette(); }));
        QObject::connect(control, &BasicVehicleControl::nextCameraCustomAction, this,
                         active([this](Camera::CustomCameraAction action) { _nextCameraCustomAction(action); }));
        QObject::connect(control, &BasicVehicleControl::cameraAction, this,
                         active([this](const QString& action) { _cameraAction(action); }));
        _keyboardCameraControl = control;
        break;
    case BasicVehicleControl::PIP_CONTROL_KB:
        if (_keyboardTrackerControl) {
            disconnect(_keyboardTrackerControl.data(), &BasicVehicleControl::manualControlTracker, this, nullptr);
        }
        // The target is a member function and not a lambda, so here Qt can recognise and refuse a
        // duplicate connection.
        QObject::connect(control, &BasicVehicleControl::manualControlTracker, this, &OrvCameraManager::_cameraTrackControl,
                         Qt::UniqueConnection);
        _keyboardTrackerControl = control;
        break;
    // Nothing is connected and the control is not held, so a later call to disconnect it has
    // nothing to undo.
    case BasicVehicleControl::MANUAL_CONTROL_KB:
        break;
    }
}

void OrvCameraManager::_cameraTrackControl(double pitchUnitless, double yawUnitless)
{
    if (OrvCameraControl* camera = currentCameraInstance()) {
        camera->trackerControlManual(pitchUnitless, yawUnitless);
    }
}

// Filters by vehicle first, then by component. Handlers for single cameras find their control by
// component ID, so messages arriving before the camera's information has created one have no
// effect on a camera.
void OrvCameraManager::_mavlinkMessageReceived(const mavlink_message_t& message)
{
    if (message.sysid != _vehicle->id()) {
        return;
    }
    // Must come before the component test: a detection may be sent by a component that is no
    // camera, and it goes to the current camera whoever sent it.
    if (message.msgid == MAVLINK_MSG_ID_TRACKER_DETECTION_2D) {
        _handleTrackerDetection2d(message);
        return;
    }
    // Cameras are components 100 to 105; any other component is no camera.
    if (!isCameraComponent(message.compid)) {
        return;
    }
    switch (message.msgid) {
    case MAVLINK_MSG_ID_HEARTBEAT:                      _handleHeartbeat(message); break;
    case MAVLINK_MSG_ID_BATTERY_STATUS:                 _handleBatteryStatus(message); break;
    case MAVLINK_MSG_ID_CAMERA_INFORMATION:             _handleCameraInfo(message); break;
    case MAVLINK_MSG_ID_CAMERA_SETTINGS:                _handleCameraSettings(message); break;
    case MAVLINK_MSG_ID_STORAGE_INFORMATION:            _handleStorageInfo(message); break;
    case MAVLINK_MSG_ID_CAMERA_CAPTURE_STATUS:          _handleCaptureStatus(message); break;
    case MAVLINK_MSG_ID_CAMERA_IMAGE_CAPTURED:          _handleImageCapture(message); break;
    case MAVLINK_MSG_ID_VIDEO_STREAM_INFORMATION:       _handleVideoStreamInfo(message); break;
    case MAVLINK_MSG_ID_VIDEO_STREAM_STATUS:            _handleVideoStreamStatus(message); break;
    case MAVLINK_MSG_ID_CAMERA_TRACKING_IMAGE_STATUS:   _handleTrackingImageStatus(message); break;
    case MAVLINK_MSG_ID_CAMERA_TRACKING_GEO_STATUS:     _handleTrackingGeoStatus(message); break;
    default: break;
    }
}

// Returns null for a component that has sent heartbeats but no information yet, since its control
// does not exist. Callers treat that as a normal case.
OrvCameraControl* OrvCameraManager::_findCamera(int compID)
{
    for (int i = 0; i < _cameras.count(); i++) {
        if (!_cameras[i]) {
            continue;
        }
        auto* camera = qobject_cast<OrvCameraControl*>(_cameras[i]);
        if (!camera) {
            qCCritical(CameraManagerLog) << "Null OrvCameraControl instance";
            continue;
        }
        if (camera->compID() == compID) {
            return camera;
        }
    }
    return nullptr;
}

void OrvCameraManager::_requestCameraInfo(int compID)
{
    qCDebug(CameraManagerLog) << "_requestCameraInfo(" << compID << ")";
    if (!_vehicle || !_vehicle->mavlinkProtocol()) {
        return;
    }
    MAVLinkProtocol::CommandPayload payload(_vehicle->id(), compID, _vehicle->priorityLink(), MAV_CMD_REQUEST_CAMERA_INFORMATION);
    // The value 1 asks for the information to be sent. The answer arrives later as a
    // CAMERA_INFORMATION message and is taken up in _handleCameraInfo.
    payload.param1 = 1;
    _vehicle->mavlinkProtocol()->sendMavCommand(payload);
}

// The first heartbeat makes the record and sends the first request. Later ones either keep a known
// camera alive or, while its information is still missing, ask again.
void OrvCameraManager::_handleHeartbeat(const mavlink_message_t& message)
{
    const QString key = QString::number(message.compid);
    auto it = _cameraInfoRequest.find(key);
    if (it == _cameraInfoRequest.end()) {
        qCDebug(CameraManagerLog) << "Hearbeat from " << message.compid;
        // The map holds the record until _cameraTimeout deletes it. It must exist before the
        // answer comes, because _handleCameraInfo ignores components without a record.
        _cameraInfoRequest[key] = new CameraStruct(this, message.compid);
        _requestCameraInfo(message.compid);
        return;
    }
    CameraStruct* record = it.value();
    if (!record) {
        qCWarning(CameraManagerLog) << "_cameraInfoRequest[" << key << "] is null";
        return;
    }
    // The clock restarts only once the information is in. Until then it keeps counting from the
    // first heartbeat: one at 5 s asks nothing, one at 11 s sends a new request.
    if (record->infoReceived) {
        record->lastHeartbeat.restart();
    } else if (record->lastHeartbeat.elapsed() > _ms(10000)) {
        // Silent about its information for ten seconds since its first heartbeat: each
        // heartbeat asks again (the command queue holds one request at a time).
        _requestCameraInfo(message.compid);
    }
}

// The firmware plugin may supply its own kind of control. Its answer stands even when it is null;
// the default class is used only when there is no plugin.
OrvCameraControl* OrvCameraManager::_createCameraControl(const mavlink_camera_information_t* info, int compID)
{
    FirmwarePlugin* plugin = _vehicle->firmwarePlugin();
    if (plugin) {
        return plugin->createCameraControl(info, _vehicle, compID, this);
    }
    return new OrvCameraControl(info, _vehicle, compID, this);
}

// The first information from a component creates its control; later ones only refresh the optical
// data of the control that exists, so repeated messages never add a second camera.
void OrvCameraManager::_handleCameraInfo(const mavlink_message_t& message)
{
    const QString key = QString::number(message.compid);
    CameraStruct* record = _cameraInfoRequest.value(key, nullptr);
    if (!record) {
        return;
    }
    mavlink_camera_information_t info;
    mavlink_msg_camera_information_decode(&message, &info);
    // MAVLink text fields carry no terminating zero when the text fills them, so the length is
    // limited to the size of the field here and below.
    qCDebug(CameraManagerLog) << "-------------- " << QString::fromLatin1(info.cam_definition_uri, static_cast<int>(qstrnlen(info.cam_definition_uri, sizeof(info.cam_definition_uri))));
    qCDebug(CameraManagerLog) << "_handleCameraInfo:"
                              << QString::fromLatin1(reinterpret_cast<const char*>(info.model_name), static_cast<int>(qstrnlen(reinterpret_cast<const char*>(info.model_name), sizeof(info.model_name))))
                              << QString::fromLatin1(reinterpret_cast<const char*>(info.vendor_name), static_cast<int>(qstrnlen(reinterpret_cast<const char*>(info.vendor_name), sizeof(info.vendor_name))))
                              << "focal length: " << info.focal_length << "Comp ID:" << message.compid;
    if (record->infoReceived) {
        if (OrvCameraControl* camera = _findCamera(message.compid)) {
            camera->setFocalLength(static_cast<qreal>(info.focal_length));
            camera->setSensorSize(QSizeF(static_cast<qreal>(info.sensor_size_h), static_cast<qreal>(info.sensor_size_v)));
            camera->setResolution(QSize(info.resolution_h, info.resolution_v));
            // Called last, after focal length, sensor size and resolution all hold their new
            // values.
            camera->updateFov();
            qCDebug(CameraManagerLog) << "Updating camera intrisic info for: " << camera->modelName() << camera->vendor();
        }
        return;
    }
    record->infoReceived = true;
    OrvCameraControl* camera = _createCameraControl(&info, message.compid);
    if (!camera) {
        // No control made: the camera's heartbeats, ten seconds after its first, ask for
        // its information again instead of leaving the camera out for good.
        record->infoReceived = false;
        return;
    }
    // The control's life ends in _cameraTimeout through deleteLater, so the QML engine must not
    // collect it earlier.
    QQmlEngine::setObjectOwnership(camera, QQmlEngine::CppOwnership);
    // Has to precede cameraControlReady, which looks the camera up in the list to make it current.
    _cameras.append(camera);
    cameraControlReady(camera);
    // Forced because _currentCamera may already be 0, in which case an ordinary call would return
    // without resuming the stream or telling the views.
    if (_cameras.count() == 1) {
        setCurrentCamera(0, true);
    }
}

// Brings a camera already in the list into use: lets it take over as current if it ranks higher,
// gives it the flight ID and announces it.
void OrvCameraManager::cameraControlReady(OrvCameraControl* pCamera)
{
    if (!pCamera || !_vehicle) {
        qCWarning(CameraManagerLog) << "cameraControlReady" << "camera of vehicle pointer null exception";
        return;
    }
    OrvCameraControl* current = currentCameraInstance();
    // The current camera is never replaced here while the vehicle is armed. Disarmed, a new camera
    // with priority 1 replaces one with 2, while one with -1 does not. The first camera may
    // already be the current one by its index, hence the comparison with pCamera.
    if (!_vehicle->armed() && current && current != pCamera && higherPriority(pCamera->priority(), current->priority())) {
        const int index = indexIn(_cameras, pCamera);
        if (index >= 0) {
            setCurrentCamera(index, false);
        }
    }
    // Done for every new camera, because one that does not become current would not get the ID
    // from setCurrentCamera.
    pCamera->onFlightUUIDChanged(_vehicle->flightUUID());
    // Labels are model names without repeats, so a second camera of the same model adds none, and
    // a label's position need not match the camera's index.
    if (!_cameraLabels.contains(pCamera->modelName())) {
        _cameraLabels.append(pCamera->modelName());
        emit cameraLabelsChanged();
    }
    emit camerasChanged();
}

// The index is checked on each call, as it can point past the end after a removal or at nothing
// while the list is empty. Callers must expect null.
OrvCameraControl* OrvCameraManager::currentCameraInstance()
{
    if (_cameras.count() == 0 || _currentCamera < 0 || _currentCamera >= _cameras.count()) {
        return nullptr;
    }
    return qobject_cast<OrvCameraControl*>(_cameras[_currentCamera]);
}

// Makes the camera at the index current, resumes its stream, announces the change and then stops
// the stream of the previous camera.
void OrvCameraManager::setCurrentCamera(int index, bool force)
{
    // Force skips the range test as well as the equality test, so a forcing caller must pass a
    // valid index. It is needed when the list has changed and the same index now means another
    // camera.
    if (!force && (index == _currentCamera || index < 0 || index >= _cameras.count())) {
        return;
    }
    // Must be read before _currentCamera changes. After the first of two cameras was removed,
    // index 0 already means the second, so previous and camera are then the same object.
    OrvCameraControl* previous = currentCameraInstance();
    _currentCamera = index;
    OrvCameraControl* camera = currentCameraInstance();
    if (camera) {
        camera->resumeStream();
        camera->onFlightUUIDChanged(_vehicle->flightUUID());
        qCDebug(CameraManagerLog) << "OrvCameraManager set current camera " << camera->modelName();
        QPointer<OrvCameraControl> guard(camera);
        // With the camera as context the timer dies with it, so a camera removed within the 100 ms
        // gets no request.
        QTimer::singleShot(_ms(100), camera, [guard]() {
            if (guard) {
                guard->requestStorageInfo();
            }
        });
    }
    // Also called with null when the index yields no camera, so that no earlier camera stays set
    // there.
    _velocityLimits.setCurrentCamera(camera);
    // Sent after the index and the limits are updated, so slots that ask for the current camera
    // get the new one.
    emit currentCameraChanged();
    emit streamChanged();
    // The stream of the camera that was current stops; when a forced call keeps the same
    // camera current, its stream keeps running.
    if (previous && previous != camera) {
        previous->stopStream();
    }
}

// Returns an index, not a camera, and 0 also for an empty list, so the count must be checked
// separately. Priorities -1, 3, 1 move the best index from 0 to 1 to 2; on a tie the earlier
// camera stays.
int OrvCameraManager::priorityCamera()
{
    int best = 0;
    for (int i = 1; i < _cameras.count(); i++) {
        auto* camera = qobject_cast<OrvCameraControl*>(_cameras[i]);
        auto* bestCamera = qobject_cast<OrvCameraControl*>(_cameras[best]);
        if (camera && (!bestCamera || higherPriority(camera->priority(), bestCamera->priority()))) {
            best = i;
        }
    }
    return best;
}

OrvVideoStreamInfo* OrvCameraManager::currentStreamInstance()
{
    OrvCameraControl* camera = currentCameraInstance();
    return camera ? camera->currentStreamInstance() : nullptr;
}

OrvVideoStreamInfo* OrvCameraManager::thermalStreamInstance()
{
    OrvCameraControl* camera = currentCameraInstance();
    return camera ? camera->thermalStreamInstance() : nullptr;
}

QStringList OrvCameraManager::assignableActions()
{
    OrvCameraControl* camera = currentCameraInstance();
    return camera ? camera->assignableActions() : QStringList();
}

// False when there is no vehicle manager, which makes the joystick actions do nothing.
bool OrvCameraManager::isActiveVehicle() const
{
    MultiVehicleManager* manager = vehicleManagerInstance();
    return manager && manager->activeVehicle() == _vehicle;
}

void OrvCameraManager::_cameraTimeout()
{
    // The keys are a copy, since the loop body removes an entry from the map.
    const QStringList keys = _cameraInfoRequest.keys();
    for (const QString& key : keys) {
        CameraStruct* record = _cameraInfoRequest.value(key, nullptr);
        // Records without information have no control to remove; _handleHeartbeat deals with those
        // by asking again.
        if (!record || !record->infoReceived || record->lastHeartbeat.elapsed() <= _ms(10000)) {
            continue;
        }
        bool force = false;
        bool autoStream = false;
        if (OrvCameraControl* camera = _findCamera(record->compID)) {
            qCWarning(CameraManagerLog) << "Camera" << camera->modelName() << "stopped transmitting. Removing from list.";
            const int label = _cameraLabels.indexOf(camera->modelName());
            if (label >= 0) {
                _cameraLabels.removeAt(label);
            }
            // Taken before the removal, after which the camera could no longer be found and
            // compared with the current index.
            const int index = indexIn(_cameras, camera);
            _cameras.removeAt(index);
            if (index == _currentCamera) {
                emit currentCameraDeleted();
                // Index 0 may equal _currentCamera and yet stand for another camera now, so the
                // call below must not return early.
                force = true;
            }
            // Read before the control is torn down, because the flag is needed at the end, when
            // the control is no longer to be used.
            autoStream = camera->autoStream();
            camera->prepareDelete();
            // Deletion waits for the event loop, so code further up the call stack that still
            // holds the pointer can finish.
            camera->deleteLater();
        }
        delete record;
        // With the record gone, a later heartbeat from the same component is treated as a first
        // one, and the camera can come back as a new control.
        _cameraInfoRequest.remove(key);
        emit camerasChanged();
        emit cameraLabelsChanged();
        if (_cameras.count() > 0) {
            // Without force this returns at once if the first camera is already current.
            setCurrentCamera(0, force);
        } else {
            emit camerasChanged();
            // setCurrentCamera, which would announce the stream change, is not called when the
            // list is empty.
            if (autoStream) {
                emit streamChanged();
            }
        }
        // One removal per timeout: three cameras that fall silent together are gone after three
        // timeouts, about a second and a half.
        return;
    }
}

void OrvCameraManager::_handleVideoStreamInfo(const mavlink_message_t& message)
{
    OrvCameraControl* camera = _findCamera(message.compid);
    if (!camera) {
        return;
    }
    mavlink_video_stream_information_t info;
    mavlink_msg_video_stream_information_decode(&message, &info);
    camera->handleVideoInfo(&info);
    // Tested after handleVideoInfo, which may have changed the stream list. Only the current
    // camera is resumed; a stopped stream on another camera is left as it is.
    if (!(info.flags & VIDEO_STREAM_STATUS_FLAGS_RUNNING) && camera == currentCameraInstance() && camera->streams()->count() > 0) {
        camera->resumeStream();
    }
}

void OrvCameraManager::_handleImageCapture(const mavlink_message_t& message)
{
    mavlink_camera_image_captured_t image;
    mavlink_msg_camera_image_captured_decode(&message, &image);
    const QString uri = QString::fromUtf8(image.file_url, static_cast<int>(qstrnlen(image.file_url, sizeof(image.file_url))));
    // MAVLink reports success as 1. Any other value counts as a failure, which is announced even
    // if the sender has no control.
    if (image.capture_result != 1) {
        emit imageCaptureFailure();
        return;
    }
    OrvCameraControl* camera = _findCamera(message.compid);
    if (camera) {
        camera->handleImageCapture(image);
    }
    bool newOnly = false;
    if (AppSettings* settings = vehicleHost()->appSettings()) {
        newOnly = settings->downloadNewPhotosOnly()->rawValue().toBool();
    }
    // A photo without a file address is never announced. With newOnly set, a known camera's photo
    // must belong to the current session; with it off, older ones pass too. If the camera is
    // unknown, the session cannot be checked and the photo passes.
    if (!uri.isEmpty() && (!camera || camera->isPhotoFromCurrentSession(image.image_index) || !newOnly)) {
        emit imageCaptured(uri, _vehicle ? _vehicle->name() : QString());
    }
}

// Writes one handler: find the sender's control, decode, pass on. The call argument is pasted in
// as text and refers to the local variable record, so that name is part of how the macro is used.
#define CAMERA_HANDLER(name, type, decode, call)                            \
    void OrvCameraManager::name(const mavlink_message_t& message)           \
    {                                                                       \
        if (OrvCameraControl* camera = _findCamera(message.compid)) {       \
            type record;                                                    \
            decode(&message, &record);                                      \
            camera->call;                                                   \
        }                                                                   \
    }

// Handlers given &record receive a pointer to a local variable, valid only until the call returns;
// they must copy whatever they keep.
CAMERA_HANDLER(_handleStorageInfo, mavlink_storage_information_t, mavlink_msg_storage_information_decode, handleStorageInfo(record))
CAMERA_HANDLER(_handleCameraSettings, mavlink_camera_settings_t, mavlink_msg_camera_settings_decode, handleSettings(record))
CAMERA_HANDLER(_handleCaptureStatus, mavlink_camera_capture_status_t, mavlink_msg_camera_capture_status_decode, handleCaptureStatus(record))
CAMERA_HANDLER(_handleVideoStreamStatus, mavlink_video_stream_status_t, mavlink_msg_video_stream_status_decode, handleVideoStatus(&record))
CAMERA_HANDLER(_handleBatteryStatus, mavlink_battery_status_t, mavlink_msg_battery_status_decode, handleBatteryStatus(record))
CAMERA_HANDLER(_handleTrackingGeoStatus, mavlink_camera_tracking_geo_status_t, mavlink_msg_camera_tracking_geo_status_decode, handleTrackingGeoStatus(record))
CAMERA_HANDLER(_handleTrackingImageStatus, mavlink_camera_tracking_image_status_t, mavlink_msg_camera_tracking_image_status_decode, handleTrackingImageStatus(&record))

#undef CAMERA_HANDLER

void OrvCameraManager::_handleTrackerDetection2d(const mavlink_message_t& message)
{
    // Not found by component ID like the others, since the sender need not be a camera.
    if (OrvCameraControl* camera = currentCameraInstance()) {
        mavlink_tracker_detection_2d_t detection;
        mavlink_msg_tracker_detection_2d_decode(&message, &detection);
        camera->handleTrackerDetection2d(&detection);
    }
}

// The second argument is the number still to be fetched, not the total.
void OrvCameraManager::photoDownloadStatus(qlonglong downloadedImageCount, qlonglong imagesToDownloadCount)
{
    if (imagesToDownloadCount != _imagesToDownload) {
        _imagesToDownload = imagesToDownloadCount;
        emit imagesToDownloadChanged();
    }
    const qlonglong total = downloadedImageCount + imagesToDownloadCount;
    // Three done and one left give 3 / 4, so 75%. Fractions are cut off: two done and one left
    // show 66%. With nothing done and nothing left the result is 100%, which also avoids dividing
    // by zero.
    const int percent = total == 0 ? 100 : static_cast<int>(static_cast<double>(downloadedImageCount) / static_cast<double>(total) * 100.0);
    _downloadStatus = QStringLiteral("%1%").arg(percent);
    emit downloadStatusChanged();
}

void OrvCameraManager::removed(QSet<QString> ids)
{
    // The current camera turns the IDs into what the signal carries. Without a camera nothing is
    // sent.
    if (OrvCameraControl* camera = currentCameraInstance()) {
        emit removePhotosWithURI(camera->remove(ids));
    }
}

// Read from the settings on each call, so a change takes effect at the next start of a recording.
// Without settings the answer is false and the station does not record.
bool OrvCameraManager::storeOnGCS() const
{
    VideoSettings* settings = videoSettings();
    return settings ? settings->storeOnGCS()->rawValue().toBool() : false;
}

void OrvCameraManager::setStoreOnBoard(bool storeOnBoard)
{
    // The signal is sent only for a real change, so a binding that writes the value back does not
    // loop.
    if (storeOnBoard != _storeOnBoard) {
        _storeOnBoard = storeOnBoard;
        emit storeOnBoardChanged();
    }
}

// Applies the vehicle's registry to the storage choices each time it reports being loaded.
void OrvCameraManager::_onRegistryLoadedChanged(bool loaded)
{
    if (!loaded) {
        qCWarning(CameraManagerLog) << "_onRegistryLoadedChanged" << "Registry not loaded, returning";
        return;
    }
    RegistryUiAdapter* registry = _vehicle->registryUiAdapter();
    if (!registry) {
        return;
    }
    if (registry->hasCombatControls()) {
        qCDebug(CameraManagerLog) << "Forcing store on GCS to true since hasCombatControls is true";
        if (VideoSettings* settings = videoSettings()) {
            // This writes the application's shared setting, so it holds for other vehicles too,
            // and a registry without combat controls does not switch it back.
            settings->storeOnGCS()->setRawValue(true);
        }
    }
    // Replaces whatever was set through setStoreOnBoard before the registry was loaded.
    setStoreOnBoard(registry->storeMediaOnBoard());
}
