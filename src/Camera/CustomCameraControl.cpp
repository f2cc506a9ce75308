/*
 * Extends the base camera control with system modes, gimbal parameters and capture sounds. Two
 * indexes point into one mode list: the mode the camera reports through SYS_MODE and the mode the
 * user picked. They may differ, because tracking and POI wait for a tap on the screen, and the
 * status text tells the user what is still to be done. Reports enter through
 * _onCameraSystemModeChanged(), which may pull the user mode along; choices enter through
 * setUserSystemModeIndex() and cancelUserMode(), which send commands to the camera or gimbal. The
 * capture methods wrap the base class and choose a sound by the outcome.
 */
#include "CustomCameraControl.h"

#include "Fact.h"
#include "GimbalManager.h"
#include "ParameterExtManager.h"
#include "Vehicle.h"
#include "VehicleHost.h"

ORV_LOGGING_CATEGORY(CustomCameraLog, "CustomCameraLog")
ORV_LOGGING_CATEGORY(CustomCameraVerboseLog, "CustomCameraVerboseLog")

namespace {

const char* kCAM_NEUTRAL        = "CAM_NEUTRAL";
const char* kSYS_MODE           = "SYS_MODE";
const char* kCAM_IRPALETTE      = "CAM_IRPALETTE";
const char* kCAM_CUSTOM_ACTION_1 = "CAM_CUSTOM_ACTION_1";
const char* kCAM_CUSTOM_ACTION_2 = "CAM_CUSTOM_ACTION_2";
const char* kCAM_CUSTOM_ACTION_3 = "CAM_CUSTOM_ACTION_3";
const char* kCAM_SENSOR         = "CAM_SENSOR";
// Part of the action's identity: cameraAction() compares whole strings, prefix included.
const QString kActionPrefix     = QStringLiteral("Gimbal ");

} // namespace

// ---------------------------------------------------------------------------------------
// SystemMode

SystemMode SystemMode::fromName(const QString& name)
{
    SystemMode mode;
    mode.name = name;
    // The first keyword found anywhere in the name, in any letter case, decides.
    static const struct { const char* keyword; Type type; } kRules[] = {
        { "Unknown", Unknown }, { "Other", Other }, { "BIT", Initializing }, { "Track", Track }, { "POI", Poi },
    };
    // A name without a keyword counts as neutral, so "Stow" becomes a mode the user may pick. The
    // order of the rules matters when a name holds two keywords: "Other tracking" is Other, not
    // Track.
    mode.type = Neutral;
    for (const auto& rule : kRules) {
        if (name.contains(QLatin1String(rule.keyword), Qt::CaseInsensitive)) {
            mode.type = rule.type;
            break;
        }
    }
    // Initializing, Other and Unknown can be reported by the camera but not chosen;
    // setUserSystemModeIndex() turns them down.
    mode.userMode = mode.type == Track || mode.type == Poi || mode.type == Neutral;
    return mode;
}

QString SystemMode::typeName(Type type)
{
    switch (type) {
    case Track:         return QStringLiteral("Track");
    case Poi:           return QStringLiteral("Poi");
    case Neutral:       return QStringLiteral("Neutral");
    case Initializing:  return QStringLiteral("Initializing");
    case Other:         return QStringLiteral("Other");
    case Unknown:       break;
    }
    return QStringLiteral("Unknown");
}

// ---------------------------------------------------------------------------------------
// Construction

CustomCameraControl::CustomCameraControl(const mavlink_camera_information_t* info, Vehicle* vehicle, int compID, QObject* parent)
    : OrvCameraControl(info, vehicle, compID, parent)
{
    qRegisterMetaType<SystemMode>("SystemMode");
    _zoomMode = _vendor.contains(QLatin1String("Trillium")) ? ZOOM_MODE_DISCRETE : ZOOM_MODE_UNKNOWN;
    if (_manager) {
        connect(_manager, &ParameterExtManager::parametersReady, this, &CustomCameraControl::_initSystemModes);
    }
    // Covers parameters that were loaded before the connection above was made. If they are not
    // there yet, this call ends early and the signal brings the next attempt.
    _initSystemModes(static_cast<uint8_t>(compID));
}

CustomCameraControl::~CustomCameraControl()
{
    qCDebug(CustomCameraLog) << "~CustomCameraControl";
}

QVariantList CustomCameraControl::systemModeVariantList() const
{
    // Keeps the order of the mode list, so a position picked in QML can be passed back as a mode
    // index.
    QVariantList list;
    list.reserve(_systemModeList.count());
    for (const SystemMode& mode : _systemModeList) {
        list.append(QVariant::fromValue(mode));
    }
    return list;
}

int CustomCameraControl::_firstOfType(SystemMode::Type type) const
{
    // Returns the first match in list order, or -1, which callers must test before using it as an
    // index.
    for (int i = 0; i < _systemModeList.count(); i++) {
        if (_systemModeList[i].type == type) {
            return i;
        }
    }
    return -1;
}

// ---------------------------------------------------------------------------------------
// System modes

void CustomCameraControl::_initSystemModes(uint8_t compID)
{
    // The signal can name another component, whose parameters do not concern this camera.
    if (compID != _compID) {
        return;
    }
    if (!_camNeutralFact || !_sysModeFact) {
        qCInfo(CustomCameraLog) << "Initializing system modes";
    }
    _camNeutralFact = _manager ? _manager->getFact(compID, QString::fromLatin1(kCAM_NEUTRAL)) : nullptr;
    _sysModeFact = _manager ? _manager->getFact(compID, QString::fromLatin1(kSYS_MODE)) : nullptr;
    // One of the two facts is enough to go on. With CAM_NEUTRAL alone the mode updates below just
    // log and return, while the camera actions still work.
    if (!_camNeutralFact && !_sysModeFact) {
        qCWarning(CustomCameraLog) << "Missing CAM_NEUTRAL or SYS_MODE controls";
        return;
    }
    if (_sysModeFact) {
        // This method can run more than once. Without a unique connection each further run would
        // add another call of the handler for the same report.
        connect(_sysModeFact, &Fact::rawValueChanged, this, &CustomCameraControl::_onCameraSystemModeChanged, Qt::UniqueConnection);
        connect(_sysModeFact, &Fact::enumsChanged, this, &CustomCameraControl::_updateSystemModeList, Qt::UniqueConnection);
    }
    // The list comes first, because the mode handler uses the fact's index to look up an entry in
    // it.
    _updateSystemModeList();
    _onCameraSystemModeChanged();
}

void CustomCameraControl::_updateSystemModeList()
{
    if (!_sysModeFact) {
        qCWarning(CustomCameraLog) << "_updateSystemModeList" << "no SYS_MODE control";
        return;
    }
    QList<SystemMode> list;
    bool hasTrack = false;
    // Entry i of the list stands for entry i of the enumeration, and enumIndex() is used on the
    // list directly. Leaving out or sorting names here would select wrong modes.
    for (const QString& name : _sysModeFact->enumStrings()) {
        list.append(SystemMode::fromName(name));
        hasTrack |= list.last().type == SystemMode::Track;
    }
    // An unchanged list sends no signal, so views bound to it are not rebuilt for nothing.
    if (list == _systemModeList) {
        return;
    }
    _systemModeList = list;
    _hasTrackSystemMode = hasTrack;
    qCInfo(CustomCameraLog) << "Camera system modes changed:";
    for (int i = 0; i < _systemModeList.count(); i++) {
        const SystemMode& mode = _systemModeList[i];
        qCInfo(CustomCameraLog) << i << mode.name << SystemMode::typeName(mode.type) << (mode.userMode ? "true" : "false");
    }
    emit systemModeListChanged();
}

void CustomCameraControl::_onCameraSystemModeChanged()
{
    if (!_sysModeFact) {
        qCWarning(CustomCameraLog) << "_onCameraSystemModeChanged" << "no SYS_MODE control";
        return;
    }
    // A value outside the enumeration gets an "Unknown: value" entry from the fact, whose
    // enumsChanged rebuilds the list before the index is used.
    const int k = _sysModeFact->enumIndex();
    if (!_validIndex(k)) {
        qCWarning(CustomCameraLog) << "_onCameraSystemModeChanged" << "invalid index" << k;
        // No mode of the list: the mode is none, while the index keeps the last mode
        // reported and nothing is announced.
        _cameraSystemMode.reset();
        return;
    }
    // Index and mode are updated before the calls below, since the user mode and the status text
    // are worked out against what the camera reports now.
    _cameraSystemModeIndex = k;
    _cameraSystemMode = _systemModeList[k];
    const SystemMode mode = *_cameraSystemMode;
    qCDebug(CustomCameraLog) << "Camera system mode:" << mode.name;
    // The gimbal's flags follow the reported mode, not the user's choice, which may still be
    // waiting for a tap.
    if (GimbalManager* gimbal = _cameraVehicle ? _cameraVehicle->gimbalManager() : nullptr) {
        gimbal->setRoiActive(mode.type == SystemMode::Poi);
        gimbal->setTrackingActive(mode.type == SystemMode::Track);
    }
    // A choice of Track or POI survives reports of other modes: if the user picked Track and the
    // camera still says Neutral, Track stays and the prompt remains. Otherwise the user mode
    // follows the camera; with index -1 the test is false as well, so a cancelled choice is
    // replaced by the next valid report. A mode the user may not pick is refused and leaves the
    // user mode as it was.
    if (!requiresUserInput(_userSystemModeIndex)) {
        qCDebug(CustomCameraLog) << "sync user mode";
        setUserSystemModeIndex(k);
    }
    // The rectangle belongs to a target that is no longer tracked and must not stay on the
    // picture.
    if (mode.type != SystemMode::Track) {
        _trackingImageRect = QRectF();
        emit trackingImageStatusChanged();
    }
    emit cameraSystemModeChanged();
    _updateCameraStatusText();
}

void CustomCameraControl::setUserSystemModeIndex(int index)
{
    if (!_validIndex(index)) {
        qCWarning(CustomCameraLog) << "setUserSystemModeIndex" << "invalid index" << index;
        return;
    }
    // Picking the current mode again sends no commands.
    if (index == _userSystemModeIndex) {
        return;
    }
    const SystemMode mode = _systemModeList[index];
    if (!mode.userMode) {
        qCWarning(CustomCameraLog) << "setUserSystemModeIndex" << "invalid user mode" << mode.name;
        return;
    }
    qCDebug(CustomCameraLog) << "User system mode:" << mode.name;
    if (mode.type == SystemMode::Track) {
        setTrackingEnabled(true);
    } else {
        // Without a Track entry in the list, SYS_MODE cannot show that tracking is on, so the
        // local state decides whether to send a stop. It has to be read before tracking is
        // disabled on the line after this block.
        if (!_hasTrackSystemMode && hasTracking() && trackingEnabled()) {
            stopTracking();
        }
        setTrackingEnabled(false);
    }
    setGPOIEnabled(mode.type == SystemMode::Poi);
    const std::optional<SystemMode> camera = cameraSystemMode();
    // Neutral has to end what the camera is really doing, so the reported mode is examined and not
    // the user's previous one. From POI, for example, the region of interest is cleared first and
    // the neutral mode is written after it. With no reported mode nothing is written.
    if (mode.type == SystemMode::Neutral && camera) {
        if (camera->type == SystemMode::Track) {
            setTrackingEnabled(false);
            stopTracking();
        } else if (camera->type == SystemMode::Poi) {
            setGPOIEnabled(false);
            if (GimbalManager* gimbal = _cameraVehicle ? _cameraVehicle->gimbalManager() : nullptr) {
                gimbal->setRoiNone();
            }
        }
        // The name is passed because CAM_NEUTRAL has an enumeration of its own, in which this
        // index may mean something else.
        _setCameraNeutralMode(mode.name);
    }
    _userSystemModeIndex = index;
    emit userSystemModeChanged();
    _updateCameraStatusText();
}

void CustomCameraControl::cancelUserMode(int systemModeIndex)
{
    if (!_validIndex(systemModeIndex)) {
        qCWarning(CustomCameraLog) << "cancelUserMode" << "invalid index" << systemModeIndex;
        return;
    }
    const SystemMode mode = _systemModeList[systemModeIndex];
    // Goes by the index, which keeps the last listed mode even after the camera reported a value
    // outside the list.
    const bool cameraValid = _validIndex(_cameraSystemModeIndex);
    const SystemMode::Type camera = cameraValid ? _systemModeList[_cameraSystemModeIndex].type : SystemMode::Unknown;
    bool sync = false;
    if (mode.type == SystemMode::Track) {
        qCDebug(CustomCameraLog) << "cancelUserMode" << mode.name;
        setTrackingEnabled(false);
        // The stop command goes out if the camera has really started tracking; if the user never
        // tapped, dropping the choice is enough.
        if (cameraValid && camera == SystemMode::Track) {
            qCDebug(CustomCameraLog) << "send stop tracking command";
            stopTracking();
        }
        // If the camera is busy with the other tap mode, the user mode joins it: cancelling Track
        // while the camera holds a POI selects POI. In the remaining cases the user mode becomes
        // none.
        sync = cameraValid && camera == SystemMode::Poi;
    } else if (mode.type == SystemMode::Poi) {
        qCDebug(CustomCameraLog) << "cancelUserMode" << mode.name;
        setGPOIEnabled(false);
        GimbalManager* gimbal = _cameraVehicle ? _cameraVehicle->gimbalManager() : nullptr;
        if (cameraValid && camera == SystemMode::Poi && gimbal) {
            qCDebug(CustomCameraLog) << "send stop POI command";
            gimbal->setRoiNone();
        }
        sync = cameraValid && camera == SystemMode::Track;
    }
    if (sync) {
        qCDebug(CustomCameraLog) << "sync user mode with camera mode";
        setUserSystemModeIndex(_cameraSystemModeIndex);
        return;
    }
    qCDebug(CustomCameraLog) << "user mode invalidated";
    // -1 fails the index check, so the next valid camera report can set the user mode again. A
    // mode other than Track or POI arrives here without any command having been sent.
    _userSystemModeIndex = -1;
    emit userSystemModeChanged();
    _updateCameraStatusText();
}

bool CustomCameraControl::requiresUserInput(int systemModeIndex)
{
    if (!_validIndex(systemModeIndex)) {
        qCWarning(CustomCameraLog) << "requiresUserInput" << "invalid index" << systemModeIndex;
        return false;
    }
    const SystemMode::Type type = _systemModeList[systemModeIndex].type;
    return type == SystemMode::Track || type == SystemMode::Poi;
}

void CustomCameraControl::_updateCameraStatusText()
{
    QString text;
    // Without a reported mode the text stays empty, even if the user has picked one.
    if (_validIndex(_cameraSystemModeIndex)) {
        const SystemMode::Type camera = _systemModeList[_cameraSystemModeIndex].type;
        if (_validIndex(_userSystemModeIndex)) {
            const SystemMode::Type user = _systemModeList[_userSystemModeIndex].type;
            if (user == SystemMode::Track && camera != SystemMode::Track) {
                text = QStringLiteral("Tap screen to track");
            } else if (user == SystemMode::Poi && camera != SystemMode::Poi) {
                text = QStringLiteral("Tap screen to place POI");
            }
        }
        // Runs after the prompts and overrides them: with Track picked while the camera is
        // initializing, the user reads that the gimbal is initializing and is not asked to tap.
        switch (camera) {
        case SystemMode::Initializing:  text = QStringLiteral("GIMBAL IS INITIALIZING"); break;
        case SystemMode::Other:         text = QStringLiteral("SET GIMBAL MODE"); break;
        case SystemMode::Unknown:       text = QStringLiteral("GIMBAL MODE UNKNOWN"); break;
        default: break;
        }
    }
    // Called after mode changes that often leave the text as it was; comparing first avoids
    // needless updates of the display.
    if (text != _cameraStatusText) {
        _cameraStatusText = text;
        emit cameraStatusTextChanged();
    }
}

void CustomCameraControl::_setCameraNeutralMode(const QString& mode)
{
    if (!_paramComplete || !_camNeutralFact) {
        qCWarning(CustomCameraLog) << "_setCameraNeutralMode" << "Parameters incomplete or CAM_NEUTRAL missing";
        return;
    }
    // SYS_MODE and CAM_NEUTRAL may spell a mode in different letter case: the entry of
    // CAM_NEUTRAL is matched ignoring case and written under its own spelling.
    const QStringList names = _camNeutralFact->enumStrings();
    int index = -1;
    for (int i = 0; i < names.count() && index < 0; i++) {
        if (names[i].compare(mode, Qt::CaseInsensitive) == 0) {
            index = i;
        }
    }
    // A neutral mode listed in SYS_MODE may be absent from CAM_NEUTRAL; then nothing is written
    // and the camera stays in its mode.
    if (index < 0) {
        qCWarning(CustomCameraLog) << "_setCameraNeutralMode" << "unknown neutral mode" << mode;
        return;
    }
    qCDebug(CustomCameraLog) << "_setCameraNeutralMode" << names[index];
    _camNeutralFact->setEnumStringValue(names[index]);
}

// ---------------------------------------------------------------------------------------
// Actions and parameters

QStringList CustomCameraControl::assignableActions()
{
    if (!_camNeutralFact) {
        qCDebug(CustomCameraLog) << "assignableActions" << "no gimbal modes";
        return QStringList();
    }
    // cameraAction() finds an action by its position in this list, so this method has to run first
    // and must keep the order of the enumeration.
    _assignableActions.clear();
    for (const QString& name : _camNeutralFact->enumStrings()) {
        _assignableActions.append(kActionPrefix + name);
    }
    return _assignableActions;
}

void CustomCameraControl::cameraAction(QString action)
{
    if (!_camNeutralFact) {
        qCDebug(CustomCameraLog) << "cameraAction" << "no gimbal modes";
        return;
    }
    const int position = _assignableActions.indexOf(action);
    const QVariantList values = _camNeutralFact->enumValues();
    // The action list may be older than the enumeration, so the position is checked against the
    // present values too. With values 0, 2 and 5, the third action writes 5.
    if (position < 0 || position >= values.count()) {
        qCWarning(CustomCameraLog) << "Unknown camera action:" << action;
        return;
    }
    // The entry's value is written (not its position, which differs from the value
    // wherever the enumeration does not count 0, 1, 2 ...), even when it is held already.
    _camNeutralFact->forceSetRawValue(values[position]);
}

Fact* CustomCameraControl::_getParameter(const QString& name)
{
    // Null has three causes: parameters not complete, a setting that is not active now, or no fact
    // from the manager. Callers have to test for it.
    if (!_paramComplete) {
        qCDebug(CustomCameraLog) << "_getParameter" << "Parameters incomplete, returning";
        return nullptr;
    }
    // A setting that is not active is held back even if the manager has a fact for it.
    if (!_activeSettings.contains(name)) {
        qCDebug(CustomCameraLog) << "_getParameter" << "Settings do not contain, returning" << name;
        return nullptr;
    }
    return _manager ? _manager->getFact(static_cast<uint8_t>(_compID), name) : nullptr;
}

// The lookup is repeated on each call, so a null result can turn into a fact once the parameters
// are complete.
Fact* CustomCameraControl::irPalette()          { return _getParameter(QString::fromLatin1(kCAM_IRPALETTE)); }
Fact* CustomCameraControl::camCustomAction1()   { return _getParameter(QString::fromLatin1(kCAM_CUSTOM_ACTION_1)); }
Fact* CustomCameraControl::camCustomAction2()   { return _getParameter(QString::fromLatin1(kCAM_CUSTOM_ACTION_2)); }
Fact* CustomCameraControl::camCustomAction3()   { return _getParameter(QString::fromLatin1(kCAM_CUSTOM_ACTION_3)); }

void CustomCameraControl::setThermalMode(ThermalViewMode mode)
{
    Fact* sensor = _getParameter(QString::fromLatin1(kCAM_SENSOR));
    // Without the sensor parameter the base class is not told either, so its thermal mode stays as
    // it was.
    if (!sensor) {
        return;
    }
    // Full thermal view selects sensor 1 and off selects sensor 0. Other modes leave the sensor
    // alone and just reach the base class.
    if (mode == THERMAL_FULL) {
        sensor->setRawValue(1);
    } else if (mode == THERMAL_OFF) {
        sensor->setRawValue(0);
    }
    OrvCameraControl::setThermalMode(mode);
}

void CustomCameraControl::setRoiLocation(const QGeoCoordinate& coordinate)
{
    // The POI mode is picked before the location is passed on, so the user mode already matches
    // the request. A camera without a POI entry still gets the location.
    const int poi = _firstOfType(SystemMode::Poi);
    if (poi >= 0) {
        setUserSystemModeIndex(poi);
    }
    OrvCameraControl::setRoiLocation(coordinate);
}

void CustomCameraControl::setRoiNone()
{
    // The user mode is cancelled first, which may already clear the region at the gimbal; the base
    // class is called whether or not the list has a POI entry.
    const int poi = _firstOfType(SystemMode::Poi);
    if (poi >= 0) {
        cancelUserMode(poi);
    }
    OrvCameraControl::setRoiNone();
}

// ---------------------------------------------------------------------------------------
// Capture sounds

bool CustomCameraControl::takePhoto()
{
    // In video mode a photo is a single shot, so a time-lapse setting is switched off before the
    // base class reads it.
    if (cameraMode() == CAM_MODE_VIDEO && photoMode() == PHOTO_CAPTURE_TIMELAPSE) {
        setPhotoMode(PHOTO_CAPTURE_SINGLE);
    }
    const bool result = OrvCameraControl::takePhoto();
    if (result) {
        // Remembers that a series was just started, so that handleCaptureStatus() can tell the
        // report of the start from the report of a photo.
        if (photoMode() == PHOTO_CAPTURE_TIMELAPSE) {
            _timeLapseCapture = true;
        }
    } else {
        vehicleHost()->playCaptureSound(VehicleHost::FailureSound);
    }
    return result;
}

void CustomCameraControl::handleCaptureStatus(const mavlink_camera_capture_status_t& capStatus)
{
    // The base class goes first, because the test below reads the photo status it takes from this
    // message.
    OrvCameraControl::handleCaptureStatus(capStatus);
    if (photoStatus() == PHOTO_CAPTURE_INTERVAL_IDLE || photoStatus() == PHOTO_CAPTURE_INTERVAL_IN_PROGRESS) {
        // The first interval report after the start is used up in silence, and later ones play the
        // shutter: of three reports, the second and third are heard.
        if (_timeLapseCapture) {
            _timeLapseCapture = false;
        } else {
            vehicleHost()->playCaptureSound(VehicleHost::ShutterSound);
        }
    }
}

bool CustomCameraControl::stopTakePhoto()
{
    const bool result = OrvCameraControl::stopTakePhoto();
    // Plays a sound for success too, unlike stopVideo(), whose success is announced by the change
    // of video status.
    vehicleHost()->playCaptureSound(result ? VehicleHost::StopRecordingSound : VehicleHost::FailureSound);
    return result;
}

bool CustomCameraControl::startVideo()
{
    const bool result = OrvCameraControl::startVideo();
    // Success is silent here: the start sound waits until the video status changes to running, so
    // the user hears it when recording is reported and not when it is requested.
    if (!result) {
        vehicleHost()->playCaptureSound(VehicleHost::FailureSound);
    }
    return result;
}

bool CustomCameraControl::stopVideo()
{
    const bool result = OrvCameraControl::stopVideo();
    // The stop sound likewise comes from _setVideoStatus(), and playing it here as well would
    // double it.
    if (!result) {
        vehicleHost()->playCaptureSound(VehicleHost::FailureSound);
    }
    return result;
}

void CustomCameraControl::_setVideoStatus(VideoStatus status)
{
    // Dropping a repeated status gives one sound for each change: two running reports in a row
    // play the start sound once.
    if (status == videoStatus()) {
        return;
    }
    OrvCameraControl::_setVideoStatus(status);
    if (status == VIDEO_CAPTURE_STATUS_RUNNING) {
        vehicleHost()->playCaptureSound(VehicleHost::StartRecordingSound);
    } else if (status == VIDEO_CAPTURE_STATUS_STOPPED) {
        vehicleHost()->playCaptureSound(VehicleHost::StopRecordingSound);
    }
}

void CustomCameraControl::_photoTaken()
{
    // takePhoto() plays nothing on success; the shutter is heard from here or, for interval
    // capture, from handleCaptureStatus().
    vehicleHost()->playCaptureSound(VehicleHost::ShutterSound);
}

void CustomCameraControl::_failed()
{
    vehicleHost()->playCaptureSound(VehicleHost::FailureSound);
}
