/*
 * Represents one camera component of a vehicle and drives it over MAVLink. The constructor copies
 * the camera's information and prepares timers and cache; _initCameraParameters then chooses
 * between plain messages and extended parameters, and _initWhenReady connects command results,
 * saved settings and video. Actions build a command with _payload, hand it to _send and set a
 * provisional status. _mavCommandResult later confirms that status, polls the camera or retries. A
 * pending settings reset, held in _resetting, refuses capture and mode changes, and timer delays
 * pass through _ms so that one divisor scales them.
 */
#include "OrvCameraControl.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDomDocument>
#include <QFile>
#include <QQmlEngine>
#include <QSettings>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTime>

#include <cmath>

#include "AppSettings.h"
#include "Fact.h"
#include "FactEnvironment.h"
#include "GimbalManager.h"
#include "Laser.h"
#include "MultiGCSManager.h"
#include "OrvAppServices.h"
#include "OrvCameraManager.h"
#include "ParameterExtManager.h"
#include "SettingsManager.h"
#include "Vehicle.h"
#include "VehicleHost.h"
#include "VideoManager.h"

ORV_LOGGING_CATEGORY(CameraControlLog, "CameraControlLog")
ORV_LOGGING_CATEGORY(CameraControlVerboseLog, "CameraControlVerboseLog")

const char* OrvCameraControl::kCAM_APERTURE       = "CAM_APERTURE";
// These strings are the parameter names looked up for this camera's component, so they must match
// what the camera publishes, character for character.
const char* OrvCameraControl::kCAM_EV             = "CAM_EV";
const char* OrvCameraControl::kCAM_EXPMODE        = "CAM_EXPMODE";
const char* OrvCameraControl::kCAM_ISO            = "CAM_ISO";
const char* OrvCameraControl::kCAM_LASER          = "CAM_LASER";
const char* OrvCameraControl::kCAM_METERING       = "CAM_METERING";
const char* OrvCameraControl::kCAM_MODE           = "CAM_MODE";
const char* OrvCameraControl::kCAM_NEUTRAL        = "CAM_NEUTRAL";
const char* OrvCameraControl::kCAM_NUC_TYPE       = "CAM_NUCTYPE";
const char* OrvCameraControl::kCAM_SHUTTERSPD     = "CAM_SHUTTERSPD";
const char* OrvCameraControl::kCAM_SPOTPOINT      = "CAM_SPOTPOINT";
const char* OrvCameraControl::kCAM_STREAM         = "CAM_STREAM";
const char* OrvCameraControl::kCAM_WBMODE         = "CAM_WBMODE";
// The two vendor-numbered names are read by the thermal exposure and thermal units getters.
const char* OrvCameraControl::kCAM_WWP_MANUALEXPO = "CAM_VND_4";
const char* OrvCameraControl::kCAM_WWP_TEMP       = "CAM_VND_6";

static const char* kCAM_IMAGE_GROUP = "PM_IMAGE_GROUP";

// Static, so one divisor applies to every camera object in the process.
int OrvCameraControl::_timeDivisor = 1;

namespace {

// Reads a fixed-size text field from a MAVLink message. Such a field has no terminating zero when
// the text fills it, so the length is bounded by the field size.
QString infoText(const uint8_t* field, size_t size)
{
    const char* text = reinterpret_cast<const char*>(field);
    return QString::fromLatin1(text, static_cast<int>(qstrnlen(text, size)));
}

// Names an enum value for the log. valueToKey gives a null pointer for a value that has no key.
template <typename E>
const char* enumKey(E value)
{
    return QMetaEnum::fromType<E>().valueToKey(static_cast<int>(value));
}

} // namespace

// ---------------------------------------------------------------------------------------
// OrvTrackerDetection2D

OrvTrackerDetection2D::OrvTrackerDetection2D(QObject* parent, const mavlink_tracker_detection_2d_t* detection)
    : QObject(parent)
    , _d(*detection)
{
}

QGeoCoordinate OrvTrackerDetection2D::geoCoordinate() const
{
    return QGeoCoordinate(static_cast<double>(static_cast<float>(_d.lat)) / 1e7,
                          static_cast<double>(static_cast<float>(_d.lon)) / 1e7,
                          static_cast<double>(_d.alt));
}

// ---------------------------------------------------------------------------------------
// Construction and start-up

OrvCameraControl::OrvCameraControl(const mavlink_camera_information_t* info, Vehicle* vehicle, int compID, QObject* parent)
    : ParameterExtContainer(parent, vehicle->parameterVehicle(), vehicle->parameterExtManager(), static_cast<uint8_t>(compID))
    , _cameraManager(qobject_cast<OrvCameraManager*>(parent))
    , _cameraVehicle(vehicle)
{
    qCDebug(CameraControlLog) << "OrvCameraControl";
    // The status is a plain C struct without initialisers, so it is zeroed before anything reads
    // it.
    memset(&_trackingImageStatus, 0, sizeof(_trackingImageStatus));
    // A full copy is kept because info is the caller's message and the setters below change single
    // fields of it.
    _info = *info;

    connect(this, &OrvCameraControl::dataReady, this, &OrvCameraControl::_dataReady);
    connect(vehicle, &Vehicle::armedChanged, this, &OrvCameraControl::_armedChanged);
    // Passing this as the context object ends the connection when the camera is destroyed, so the
    // lambda cannot run on a dead object.
    connect(vehicle, &Vehicle::flightUUIDChanged, this, [this](uint64_t uid) { onFlightUUIDChanged(uid); });

    _vendor = infoText(_info.vendor_name, sizeof(_info.vendor_name));
    _modelName = infoText(_info.model_name, sizeof(_info.model_name));
    // A case-insensitive substring in either field is enough: a model called "Mini fpv 2" sets the
    // flag.
    _isFpv = _vendor.contains(QLatin1String("FPV"), Qt::CaseInsensitive) || _modelName.contains(QLatin1String("FPV"), Qt::CaseInsensitive);

    QString folder;
    // Without application settings the folder stays empty, and so does the cache file path below.
    if (AppSettings* settings = vehicleHost()->appSettings()) {
        folder = settings->parameterSavePath();
    }
    const QString uri = QString::fromLatin1(_info.cam_definition_uri, static_cast<int>(qstrnlen(_info.cam_definition_uri, sizeof(_info.cam_definition_uri))));
    // Without a parameter folder there is no cache (never a file in the file system's root).
    if (!folder.isEmpty()) {
        _cacheFile = definitionCacheFile(folder, uri, _info.cam_definition_version);
    }

    _storageInfoTimer.setSingleShot(true);
    // Single-shot timers fire once per start, and starting one again while it runs moves its
    // deadline.
    _storageRefreshTimer.setSingleShot(true);
    _storageRefreshTimer.setTimerType(Qt::CoarseTimer);
    connect(&_storageRefreshTimer, &QTimer::timeout, this, &OrvCameraControl::requestStorageInfo);
    _updatesTimer.setSingleShot(true);
    _updatesTimer.setTimerType(Qt::PreciseTimer);
    connect(&_updatesTimer, &QTimer::timeout, this, &OrvCameraControl::_requestParamUpdates);
    _streamStatusTimer.setSingleShot(true);
    connect(&_streamStatusTimer, &QTimer::timeout, this, &OrvCameraControl::_streamStatusTimeout);
    // This timer is not made single-shot here, so once started it repeats until it is stopped.
    connect(&_streamInfoTimer, &QTimer::timeout, this, &OrvCameraControl::_streamTimeout);

    if (!uri.isEmpty()) {
        // Runs after _cacheFile has been set, so the path is known by the time the definition is
        // handled.
        _handleDefinitionFile(uri);
    }
    _initCameraParameters();
    _initWhenReady();

    // The key joins vehicle and component ids, which keeps the logs of several cameras apart:
    // vehicle 1 with component 100 gives "photoLog_1_100".
    _photoLogKey = QStringLiteral("photoLog_%1_%2").arg(vehicle->id()).arg(compID);
    // Single-shot with a fixed delay, so restarting the timer gathers a burst of changes into one
    // write.
    _photoLogWriteTimer.setSingleShot(true);
    _photoLogWriteTimer.setInterval(_ms(kPhotoLogWriteDelayMSecs));
    connect(&_photoLogWriteTimer, &QTimer::timeout, this, &OrvCameraControl::_photoLogWriteLocked);
    if (QCoreApplication* app = QCoreApplication::instance()) {
        // Quitting can come before the delay has run out, so the same write is also tied to the
        // end of the application.
        connect(app, &QCoreApplication::aboutToQuit, this, &OrvCameraControl::_photoLogWriteLocked);
    }

    connect(&_gcsStorageTimer, &QTimer::timeout, this, &OrvCameraControl::_updateGcsStorageEmpty);
    // Checked once immediately, because the timer's first tick comes only after ten seconds.
    _updateGcsStorageEmpty();
    _gcsStorageTimer.start(_ms(10000));
}

OrvCameraControl::~OrvCameraControl()
{
    qCDebug(CameraControlLog) << "~OrvCameraControl";
    // The download is given up and the photo log written while the members are still intact.
    _abandonFtpDownload();
    _photoLogWrite();
    // The adapter shares ownership of the laser, so it goes first; the reset below can then drop
    // this object's reference with no adapter left behind it.
    delete _laserUiAdapter;
    _laserUiAdapter = nullptr;
    _laser.reset();
}

// Affects delays computed after the call; timers already running keep their interval. A divisor of
// zero or less counts as 1, which rules out a division by zero.
void OrvCameraControl::setTimeScaleForTesting(int divisor)
{
    _timeDivisor = qMax(1, divisor);
}

// Integer division with a floor of 1 ms: with a divisor of 100, 2500 becomes 25 and 50 becomes 1.
// Without the floor a repeating timer could get interval 0 and fire on every pass of the event
// loop.
int OrvCameraControl::_ms(int msecs) const
{
    return qMax(1, msecs / _timeDivisor);
}

// Calls a slot once after a scaled delay. Each call sets up its own shot, so two calls run the
// slot twice, unlike restarting a member timer. The shot is dropped if this object is destroyed
// first.
void OrvCameraControl::_later(int msecs, void (OrvCameraControl::*slot)())
{
    QTimer::singleShot(_ms(msecs), Qt::CoarseTimer, this, slot);
}

void OrvCameraControl::prepareDelete()
{
    // Cuts all connections going out from this object's signals, so that the base class's
    // preparation no longer reaches outside listeners. Signals coming in from other objects are
    // not affected.
    disconnect(this, nullptr, nullptr, nullptr);
    ParameterExtContainer::prepareDelete();
}

void OrvCameraControl::_initWhenReady()
{
    qCDebug(CameraControlLog) << "_initWhenReady";
    if (_mavlink) {
        connect(_mavlink, &MAVLinkProtocol::mavCommandResult, this,
                [this](int vehicleId, int component, MAV_CMD command, MAV_RESULT result, bool noResponse, int) {
                    _mavCommandResult(vehicleId, component, command, result, noResponse);
                });
    }
    // One timer serves all capture status polls. A new start replaces a pending one, so several
    // results within a second lead to a single poll.
    _captureStatusTimer.setSingleShot(true);
    connect(&_captureStatusTimer, &QTimer::timeout, this, &OrvCameraControl::_requestCaptureStatus);
    _later(2500, &OrvCameraControl::requestStorageInfo);
    // Set 250 ms behind the storage request so that the two requests do not go out together.
    _captureStatusTimer.start(_ms(2750));
    emit infoChanged();

    QSettings settings;
    // The saved keys carry no camera id, so all cameras start from the same stored values. The
    // shutter mode goes through its setter, while the values below are put straight into their
    // fields without signals.
    setUIShutterMode(static_cast<CameraMode>(settings.value(QStringLiteral("UIShutterMode"), 0).toInt()));
    _photoMode = static_cast<PhotoMode>(settings.value(QStringLiteral("PhotoMode"), 0).toInt());
    _photoLapse = settings.value(QStringLiteral("PhotoLapse"), 2.0).toDouble();
    _photoLapseCount = settings.value(QStringLiteral("PhotoLapseCount"), 0).toInt();
    _thermalOpacity = settings.value(QStringLiteral("ThermalOpacity"), 85.0).toDouble();
    _thermalMode = static_cast<ThermalViewMode>(settings.value(QStringLiteral("ThermalMode"), 1).toUInt());

    // Repeats while recording to refresh the shown time; _setVideoStatus starts and stops it.
    _recTimer.setSingleShot(false);
    _recTimer.setInterval(_ms(1000));
    connect(&_recTimer, &QTimer::timeout, this, &OrvCameraControl::_recTimerHandler);
    _missingPhotosTimer.setInterval(_ms(400));
    // The queued connection lets the timer event finish before the handler runs.
    connect(&_missingPhotosTimer, &QTimer::timeout, this, &OrvCameraControl::_requestMissingPhotos, Qt::QueuedConnection);

    if (_info.flags & CAMERA_CAP_FLAGS_HAS_TRACKING_RECTANGLE) {
        // OR-ing enum values yields an integer, hence the cast back. The rectangle and point flags
        // add up when the camera offers both.
        _trackingStatus = static_cast<TrackingStatus>(_trackingStatus | TRACKING_SUPPORTED | TRACKING_RECTANGLE);
    }
    if (_info.flags & CAMERA_CAP_FLAGS_HAS_TRACKING_POINT) {
        _trackingStatus = static_cast<TrackingStatus>(_trackingStatus | TRACKING_SUPPORTED | TRACKING_POINT);
    }
    // Both clocks must be started here, since the video handlers below read elapsed() and that is
    // undefined on a clock that was never started.
    _coordinateUpdateTimer.start();
    _distanceUpdateTimer.start();

    OrvToolbox* toolbox = OrvAppServices::toolbox();
    // Without a toolbox or video manager these connections are left out, and the camera works from
    // its own messages.
    if (VideoManager* video = toolbox ? toolbox->videoManager() : nullptr) {
        connect(video, &VideoManager::hfovChanged, this, [this]() {
            // The flag records that the latest value came from the video and not from the camera's
            // messages.
            _hfovFromCamera = false;
            emit hfovChanged();
        });
        connect(video, &VideoManager::trackingCoordinateChanged, this, [this]() {
            _coordinateFromCamera = false;
            // Limits the signal to about one a second: a change 400 ms after the last signal emits
            // nothing, while one after 1001 ms emits and restarts the clock. The threshold is a
            // plain number, not scaled by _ms.
            if (_coordinateUpdateTimer.elapsed() > 1000) {
                emit trackingCoordinateChanged();
                _coordinateUpdateTimer.restart();
            }
        });
        connect(video, &VideoManager::trackingDistanceChanged, this, [this]() {
            _distanceFromCamera = false;
            if (_distanceUpdateTimer.elapsed() > 1000) {
                emit trackingDistanceChanged();
                _distanceUpdateTimer.restart();
            }
        });
        connect(video, &VideoManager::frameTimestampChanged, this, [this](quint64 timestamp) { _frameTimestamp = timestamp; });
        connect(video, &VideoManager::frameIdChanged, this, [this](quint16 id) { _frameId = id; });
    }

    _trackingImageStatus.tracking_status = CAMERA_TRACKING_STATUS_FLAGS_IDLE;
    updateFov();
    // Read once here because armedChanged reports only later changes.
    _armed = _cameraVehicle->armed();

    // The camera is the parent, so the timer is deleted with it and needs no member.
    auto* detectionTimer = new QTimer(this);
    connect(detectionTimer, &QTimer::timeout, this, &OrvCameraControl::updateTrackerDetections);
    detectionTimer->start(_ms(500));

    connect(&_trackingImageTimer, &QTimer::timeout, this, [this]() {
        // The test for idle keeps repeated timeouts quiet: the rectangle is cleared and the signal
        // sent once per loss of tracking.
        if (_trackingImageStatus.tracking_status != CAMERA_TRACKING_STATUS_FLAGS_IDLE) {
            _trackingImageStatus.tracking_status = CAMERA_TRACKING_STATUS_FLAGS_IDLE;
            _trackingImageRect = QRectF();
            emit trackingImageStatusChanged();
        }
    });
}

// A basic camera has no parameters to wait for, so it is declared complete at once. For others the
// parameters are requested first.
void OrvCameraControl::_initCameraParameters()
{
    if (isBasic()) {
        qCDebug(CameraControlLog) << "Basic, MAVLink only messages.";
        _requestCameraSettings();
        _later(250, &OrvCameraControl::checkForVideoStreams);
        // Must be set before the signal: listeners that ask for a fact in response get null as
        // long as _paramComplete is false.
        _paramComplete = true;
        emit parametersReady();
    } else {
        _requestAllParameters();
        // The settings request waits 3.5 s, which leaves the parameter transfer time to go first.
        _later(3500, &OrvCameraControl::_requestCameraSettings);
    }
}

// ---------------------------------------------------------------------------------------
// Getters

QString OrvCameraControl::firmwareVersion() const
{
    // Reads the top byte, the next byte and the low 16 bits as three numbers: 0x01020003 gives
    // "1.2.3".
    const uint32_t v = _info.firmware_version;
    return QString::asprintf("%d.%d.%d", int(v >> 24), int((v >> 16) & 0xff), int(v & 0xffff));
}

QString OrvCameraControl::batteryRemainingStr() const
{
    // A negative level means that no battery value is known and gives an empty text, while 0 is a
    // real reading and shows as "0 %".
    if (_batteryRemaining >= 0) {
        return QStringLiteral("%1 %").arg(_batteryRemaining);
    }
    return QString();
}

QString OrvCameraControl::recordTimeStr() const
{
    // _recordTime is in milliseconds and is added to midnight: 3661000 gives "01:01:01". QTime
    // wraps at 24 hours.
    return QTime(0, 0).addMSecs(static_cast<int>(_recordTime)).toString(QStringLiteral("hh:mm:ss"));
}

bool OrvCameraControl::isIsrCamera() const
{
    // Vendors are matched by substring without regard to case, so additions before or after the
    // name do not matter.
    return _vendor.contains(QLatin1String("NextVision"), Qt::CaseInsensitive)
        || _vendor.contains(QLatin1String("Trillium"), Qt::CaseInsensitive)
        || _vendor.contains(QLatin1String("AVT"), Qt::CaseInsensitive);
}

bool OrvCameraControl::isNextVisionCamera() const
{
    return _vendor.contains(QLatin1String("NextVision"), Qt::CaseInsensitive);
}

bool OrvCameraControl::isUSBCamera() const
{
    return _vendor.contains(QLatin1String("USB Camera"), Qt::CaseInsensitive);
}

void OrvCameraControl::setFocalLength(qreal length)
{
    const float value = static_cast<float>(length);
    // NaN differs from everything, itself included, so setting NaN emits infoChanged each time,
    // even when the stored value is NaN already.
    if (value != _info.focal_length || std::isnan(value) || std::isnan(_info.focal_length)) {
        _info.focal_length = value;
        emit infoChanged();
    }
}

void OrvCameraControl::setSensorSize(QSizeF size)
{
    const float h = static_cast<float>(size.width());
    const float v = static_cast<float>(size.height());
    // One changed dimension is enough to store both and signal once.
    if (h != _info.sensor_size_h || v != _info.sensor_size_v || std::isnan(h) || std::isnan(v)) {
        _info.sensor_size_h = h;
        _info.sensor_size_v = v;
        emit infoChanged();
    }
}

void OrvCameraControl::setResolution(QSize resolution)
{
    if (resolution.width() != _info.resolution_h || resolution.height() != _info.resolution_v) {
        _info.resolution_h = static_cast<uint16_t>(resolution.width());
        _info.resolution_v = static_cast<uint16_t>(resolution.height());
        emit infoChanged();
    }
}

Fact* OrvCameraControl::getFact(const QString& name)
{
    return _manager ? _manager->getFact(_compID, name) : nullptr;
}

// Gives a fact once the parameters are loaded, and null before. Callers must expect null at
// start-up.
Fact* OrvCameraControl::_completeFact(const char* name)
{
    return _paramComplete ? getFact(QString::fromLatin1(name)) : nullptr;
}

// Stricter than _completeFact: the name must also be in _activeSettings, the set of settings that
// apply at present. A getter may thus return a fact now and null after a mode change.
Fact* OrvCameraControl::_activeFact(const char* name)
{
    if (!_paramComplete || !_activeSettings.contains(QString::fromLatin1(name))) {
        return nullptr;
    }
    return getFact(QString::fromLatin1(name));
}

Fact* OrvCameraControl::exposureFact()       { return _activeFact(kCAM_EXPMODE); }
Fact* OrvCameraControl::evFact()             { return _activeFact(kCAM_EV); }
Fact* OrvCameraControl::isoFact()            { return _activeFact(kCAM_ISO); }
Fact* OrvCameraControl::shutterSpeedFact()   { return _activeFact(kCAM_SHUTTERSPD); }
Fact* OrvCameraControl::apertureFact()       { return _activeFact(kCAM_APERTURE); }
Fact* OrvCameraControl::wbFact()             { return _activeFact(kCAM_WBMODE); }
Fact* OrvCameraControl::WirisThermalExpo()   { return _activeFact(kCAM_WWP_MANUALEXPO); }
Fact* OrvCameraControl::WirisThermalUnits()  { return _activeFact(kCAM_WWP_TEMP); }
Fact* OrvCameraControl::modeFact()           { return _completeFact(kCAM_MODE); }
Fact* OrvCameraControl::laserFact()          { return _completeFact(kCAM_LASER); }
Fact* OrvCameraControl::streamFact()         { return _completeFact(kCAM_STREAM); }
Fact* OrvCameraControl::nucFact()            { return _completeFact(kCAM_NUC_TYPE); }
Fact* OrvCameraControl::neutralFact()        { return _completeFact(kCAM_NEUTRAL); }
Fact* OrvCameraControl::imageGroupNameFact() { return _completeFact(kCAM_IMAGE_GROUP); }

ParameterExt* OrvCameraControl::streamParameterExt()
{
    return (_paramComplete && _manager) ? _manager->getParamExt(_compID, QString::fromLatin1(kCAM_STREAM)) : nullptr;
}

// Tells whether a mode written through the parameter is still waiting for the camera's answer.
bool OrvCameraControl::_isModeFactInProgress() const
{
    return _paramComplete && _manager && _manager->isParamExtSetInProgress(_compID, QString::fromLatin1(kCAM_MODE));
}

OrvCameraControl::MeteringMode OrvCameraControl::meteringMode()
{
    Fact* fact = _activeFact(kCAM_METERING);
    if (!fact) {
        return METERING_UNDEFINED;
    }
    const uint value = fact->rawValue().toUInt();
    // Values above METERING_SPOT, the highest one accepted, are mapped to undefined so that no
    // unlisted number is cast into the enum.
    return value > METERING_SPOT ? METERING_UNDEFINED : static_cast<MeteringMode>(value);
}

void OrvCameraControl::setMeteringMode(MeteringMode mode)
{
    // When the setting is not active the request is dropped without an error.
    if (Fact* fact = _activeFact(kCAM_METERING)) {
        fact->setRawValue(static_cast<int>(mode));
    }
}

OrvCameraControl::ExposureMode OrvCameraControl::exposureMode()
{
    Fact* fact = _activeFact(kCAM_EXPMODE);
    if (!fact) {
        return EXPOSURE_UNDEFINED;
    }
    const uint value = fact->rawValue().toUInt();
    // The same guard as for metering, with EXPOSURE_MANUAL as the upper limit.
    return value > EXPOSURE_MANUAL ? EXPOSURE_UNDEFINED : static_cast<ExposureMode>(value);
}

void OrvCameraControl::setExposureMode(ExposureMode mode)
{
    if (Fact* fact = _activeFact(kCAM_EXPMODE)) {
        fact->setRawValue(static_cast<int>(mode));
    }
}

QPoint OrvCameraControl::spotPoint()
{
    Fact* fact = _activeFact(kCAM_SPOTPOINT);
    if (!fact) {
        return QPoint(0, 0);
    }
    const QByteArray bytes = fact->rawValue().toByteArray();
    // The value must hold two 4-byte floats; anything shorter would make the copies below read
    // past its end.
    if (bytes.size() < 8) {
        return QPoint(0, 0);
    }
    float x = 0;
    float y = 0;
    // Copying the bytes avoids reading floats through a misaligned pointer. x comes first, then y,
    // in the machine's own byte order, and fractions are cut off in the result: 12.9 becomes 12.
    memcpy(&x, bytes.constData(), 4);
    memcpy(&y, bytes.constData() + 4, 4);
    return QPoint(static_cast<int>(x), static_cast<int>(y));
}

void OrvCameraControl::setSpotPoint(QPoint point)
{
    if (Fact* fact = _completeFact(kCAM_SPOTPOINT)) {
        // Writes the layout that spotPoint reads: x, then y, as two floats in 8 bytes.
        const float xy[2] = { static_cast<float>(point.x()), static_cast<float>(point.y()) };
        fact->setRawValue(QByteArray(reinterpret_cast<const char*>(xy), sizeof(xy)));
    }
}

// ---------------------------------------------------------------------------------------
// Commands

MAVLinkProtocol::CommandPayload OrvCameraControl::_payload(MAV_CMD command) const
{
    // Addresses the command to this component over the vehicle's priority link. Errors are shown
    // by default; commands sent in quick succession, such as zoom levels, switch that off in their
    // own copy.
    MAVLinkProtocol::CommandPayload payload(_cameraVehicle->id(), _compID, _cameraVehicle->priorityLink(), command);
    payload.showError = true;
    return payload;
}

// Without a protocol object the command is dropped silently.
void OrvCameraControl::_send(MAVLinkProtocol::CommandPayload payload)
{
    if (_mavlink) {
        _mavlink->sendMavCommand(payload);
    }
}

// Starts a single photo or a time lapse, on the station, on the camera or both, as the camera
// manager's storage choice says. False means a check refused the request before anything was
// taken.
bool OrvCameraControl::takePhoto()
{
    qCDebug(CameraControlLog) << "takePhoto()";
    if (!capturesPhotos()) {
        qCWarning(CameraControlLog) << "Camera does not handle image capture";
        return false;
    }
    if (_cameraMode == CAM_MODE_VIDEO && !photosInVideoMode()) {
        qCWarning(CameraControlLog) << "Camera does not handle image capture while in video mode";
        return false;
    }
    if (_photoStatus != PHOTO_CAPTURE_IDLE) {
        qCWarning(CameraControlLog) << "Camera not idle";
        return false;
    }
    if (_resetting) {
        qCWarning(CameraControlLog) << "takePhoto" << "Camera resetting, returning";
        return false;
    }
    // The station's own picture comes first and does not depend on the camera's answer.
    if (_cameraManager && _cameraManager->storeOnGCS()) {
        _takePhotoGCS();
    }
    // With station storage alone no command goes out, so the photo status and the sequence number
    // stay as they are. Without a camera manager the camera is always asked.
    if (_cameraManager && !_cameraManager->storeOnBoard()) {
        return true;
    }
    MAVLinkProtocol::CommandPayload payload = _payload(MAV_CMD_IMAGE_START_CAPTURE);
    // A time lapse sends the interval in seconds and the number of pictures, where 0 means no
    // limit. With the default settings that is one picture every 2 s until stopped.
    if (_photoMode == PHOTO_CAPTURE_TIMELAPSE) {
        payload.param2 = static_cast<float>(_photoLapse);
        payload.param3 = static_cast<float>(_photoLapseCount);
        payload.param4 = 0;
    } else {
        payload.param2 = 0;
        // One picture, identified by the sequence number, which goes up with each command so that
        // the camera can tell a new request from a repeated one.
        payload.param3 = 1;
        payload.param4 = static_cast<float>(_captureSequence);
    }
    _send(payload);
    // Blocks further calls until _mavCommandResult or a status message sets the status back to
    // idle.
    _setPhotoStatus(PHOTO_CAPTURE_IN_PROGRESS);
    _captureSequence++;
    _captureRetries = 0;
    return true;
}

// Applies only to a running time lapse, between pictures or during one. A single photo in progress
// cannot be stopped, and the call returns false.
bool OrvCameraControl::stopTakePhoto()
{
    qCDebug(CameraControlLog) << "stopTakePhoto()";
    if (_resetting || !capturesPhotos()
        || (_photoStatus != PHOTO_CAPTURE_INTERVAL_IDLE && _photoStatus != PHOTO_CAPTURE_INTERVAL_IN_PROGRESS)) {
        return false;
    }
    _send(_payload(MAV_CMD_IMAGE_STOP_CAPTURE));
    _setPhotoStatus(PHOTO_CAPTURE_IDLE);
    _captureRetries = 0;
    return true;
}

// Refused during a reset, without video capability, in photo mode on cameras that cannot record
// there, and while already recording.
bool OrvCameraControl::startVideo()
{
    qCDebug(CameraControlLog) << "startVideo()";
    if (_resetting || !capturesVideo() || (_cameraMode == CAM_MODE_PHOTO && !videoInPhotoMode())
        || _videoStatus == VIDEO_CAPTURE_STATUS_RUNNING) {
        return false;
    }
    _send(_payload(MAV_CMD_VIDEO_START_CAPTURE));
    // Undefined marks the wait for the answer; RUNNING, and with it the recording clock, comes
    // when the command is accepted.
    _setVideoStatus(VIDEO_CAPTURE_STATUS_UNDEFINED);
    return true;
}

bool OrvCameraControl::stopVideo()
{
    qCDebug(CameraControlLog) << "stopVideo()";
    if (_resetting || _videoStatus != VIDEO_CAPTURE_STATUS_RUNNING) {
        return false;
    }
    _send(_payload(MAV_CMD_VIDEO_STOP_CAPTURE));
    // Leaving RUNNING stops the recording clock and sets the shown time to zero at once, before
    // the camera has answered.
    _setVideoStatus(VIDEO_CAPTURE_STATUS_UNDEFINED);
    return true;
}

bool OrvCameraControl::toggleVideo()
{
    if (_resetting) {
        return false;
    }
    // Anything but RUNNING counts as not recording, so a toggle while a start or stop is still
    // unanswered sends a start.
    return _videoStatus == VIDEO_CAPTURE_STATUS_RUNNING ? stopVideo() : startVideo();
}

void OrvCameraControl::setZoomLevel(qreal level)
{
    qCDebug(CameraControlLog) << "setZoomLevel()" << level;
    if (!hasZoom()) {
        return;
    }
    MAVLinkProtocol::CommandPayload payload = _payload(MAV_CMD_SET_CAMERA_ZOOM);
    payload.param1 = ZOOM_TYPE_RANGE;
    // The level is a percentage of the range and is limited to it: 130 is sent as 100 and -5 as 0.
    payload.param2 = static_cast<float>(qBound(0.0, level, 100.0));
    payload.showError = false;
    _send(payload);
}

void OrvCameraControl::setFocusLevel(qreal level)
{
    qCDebug(CameraControlLog) << "setFocusLevel()" << level;
    if (!hasFocus()) {
        return;
    }
    MAVLinkProtocol::CommandPayload payload = _payload(MAV_CMD_SET_CAMERA_FOCUS);
    payload.param1 = FOCUS_TYPE_RANGE;
    payload.param2 = static_cast<float>(qBound(0.0, level, 100.0));
    // Levels can arrive in quick succession, as from a slider, so a failed one is not reported to
    // the operator.
    payload.showError = false;
    _send(payload);
}

void OrvCameraControl::stepZoom(int direction)
{
    qCDebug(CameraControlLog) << "stepZoom()" << direction;
    if (!hasZoom()) {
        return;
    }
    MAVLinkProtocol::CommandPayload payload = _payload(MAV_CMD_SET_CAMERA_ZOOM);
    payload.param1 = ZOOM_TYPE_STEP;
    // The sign gives the direction; each call is one step and needs no stop.
    payload.param2 = static_cast<float>(direction);
    payload.showError = false;
    _send(payload);
}

// Starts a continuous movement that goes on until stopZoom sends the same command with speed 0.
void OrvCameraControl::startZoom(int direction)
{
    qCDebug(CameraControlLog) << "startZoom()" << direction;
    if (!hasZoom()) {
        return;
    }
    MAVLinkProtocol::CommandPayload payload = _payload(MAV_CMD_SET_CAMERA_ZOOM);
    payload.param1 = ZOOM_TYPE_CONTINUOUS;
    payload.param2 = static_cast<float>(direction);
    _send(payload);
}

void OrvCameraControl::stopZoom()
{
    qCDebug(CameraControlLog) << "stopZoom()";
    if (!hasZoom()) {
        return;
    }
    MAVLinkProtocol::CommandPayload payload = _payload(MAV_CMD_SET_CAMERA_ZOOM);
    payload.param1 = ZOOM_TYPE_CONTINUOUS;
    payload.param2 = 0;
    _send(payload);
}

// An absolute zoom to 0 percent, so it works from any position without knowing the present one.
void OrvCameraControl::zoomFullyOut()
{
    qCDebug(CameraControlLog) << "zoomFullyOut";
    if (!hasZoom()) {
        return;
    }
    MAVLinkProtocol::CommandPayload payload = _payload(MAV_CMD_SET_CAMERA_ZOOM);
    payload.param1 = ZOOM_TYPE_RANGE;
    payload.param2 = 0;
    _send(payload);
}

void OrvCameraControl::resetSettings()
{
    qCDebug(CameraControlLog) << "resetSettings()";
    if (_resetting) {
        return;
    }
    // Stays set until the command's result arrives. Meanwhile capture, mode and format requests
    // are refused, as the camera's settings are about to change.
    _resetting = true;
    MAVLinkProtocol::CommandPayload payload = _payload(MAV_CMD_RESET_CAMERA_SETTINGS);
    payload.param1 = 1;
    _send(payload);
}

void OrvCameraControl::formatCard(int id)
{
    qCDebug(CameraControlLog) << "formatCard()";
    if (_resetting) {
        return;
    }
    MAVLinkProtocol::CommandPayload payload = _payload(MAV_CMD_STORAGE_FORMAT);
    payload.param1 = static_cast<float>(id);
    payload.param2 = 1;
    payload.param3 = 1;
    _send(payload);
    // The trigger points on the map are cleared when the command is sent, without waiting for the
    // format to succeed.
    _cameraVehicle->clearCameraTriggerPoints();
}

// Asks for the capture status once. Mostly reached through _captureStatusTimer, which merges polls
// that fall close together.
void OrvCameraControl::_requestCaptureStatus()
{
    qCDebug(CameraControlLog) << "_requestCaptureStatus()";
    MAVLinkProtocol::CommandPayload payload = _payload(MAV_CMD_REQUEST_CAMERA_CAPTURE_STATUS);
    payload.param1 = 1;
    _send(payload);
}

void OrvCameraControl::_requestCameraSettings()
{
    qCDebug(CameraControlLog) << "_requestCameraSettings()";
    MAVLinkProtocol::CommandPayload payload = _payload(MAV_CMD_REQUEST_CAMERA_SETTINGS);
    payload.param1 = 1;
    _send(payload);
}

void OrvCameraControl::_requestAllParameters()
{
    qCDebug(CameraControlVerboseLog) << "Request all parameters";
    if (_manager) {
        _manager->requestAllParametersExt(_compID);
    }
}

// ---- modes ----

void OrvCameraControl::setCameraMode(CameraMode mode)
{
    if (_resetting) {
        return;
    }
    qCDebug(CameraControlLog) << "setCameraMode(" << mode << ")";
    if (mode == CAM_MODE_VIDEO) {
        setVideoMode();
    } else if (mode == CAM_MODE_PHOTO) {
        setPhotoMode();
    } else {
        // Only video and photo can be requested here; other values, survey included, are logged
        // and ignored.
        qCDebug(CameraControlLog) << "setCameraMode() Invalid mode:" << mode;
    }
}

void OrvCameraControl::setVideoMode()
{
    _requestSetCameraMode(CAM_MODE_VIDEO);
}

void OrvCameraControl::setPhotoMode()
{
    _requestSetCameraMode(CAM_MODE_PHOTO);
}

void OrvCameraControl::toggleMode()
{
    if (_resetting) {
        return;
    }
    // Survey counts as a photo mode and switches to video. While a change is pending the mode is
    // undefined, and a toggle does nothing.
    if (_cameraMode == CAM_MODE_PHOTO || _cameraMode == CAM_MODE_SURVEY) {
        setVideoMode();
    } else if (_cameraMode == CAM_MODE_VIDEO) {
        setPhotoMode();
    }
}

// Changes the shutter shown in the interface and leaves the camera's mode alone.
void OrvCameraControl::toggleUIShutterMode()
{
    if (_uiShutterMode == CAM_MODE_PHOTO) {
        setUIShutterMode(CAM_MODE_VIDEO);
    } else if (_uiShutterMode == CAM_MODE_VIDEO) {
        setUIShutterMode(CAM_MODE_PHOTO);
    } else {
        qCDebug(CameraControlLog) << "toggleUIShutterMode has wrong _uiShutterMode";
    }
}

// Requests a mode through the camera's mode parameter when it has one, otherwise by command.
// Either way the mode is undefined until the camera reports it.
void OrvCameraControl::_requestSetCameraMode(CameraMode mode)
{
    if (_resetting || !hasModes()) {
        return;
    }
    qCDebug(CameraControlLog) << "_requestSetCameraMode" << " Mode " << enumKey(mode);
    // Already in that mode: nothing is sent, only the list of active settings is refreshed.
    if (mode == _cameraMode) {
        _updateActiveList();
        return;
    }
    // Must be saved before _setCameraMode overwrites the current mode below; a failed command goes
    // back to this value.
    _modeToRestore = _cameraMode;
    _requestedCameraMode = mode;
    if (Fact* fact = getFact(QString::fromLatin1(kCAM_MODE))) {
        fact->setRawValue(static_cast<int>(mode));
        _setCameraMode(CAM_MODE_UNDEFINED);
        // A parameter write produces no command result, so the check of the new mode is scheduled
        // here. On the command path _mavCommandResult schedules it.
        _later(1000, &OrvCameraControl::_requestCameraSettings);
    } else {
        MAVLinkProtocol::CommandPayload payload = _payload(MAV_CMD_SET_CAMERA_MODE);
        payload.param2 = static_cast<float>(mode);
        _send(payload);
        _setCameraMode(CAM_MODE_UNDEFINED);
    }
    _updateActiveList();
}

// Stores the mode and updates what depends on it. Called with the undefined mode when a change is
// requested, and with a real one when it is known or restored.
void OrvCameraControl::_setCameraMode(CameraMode mode)
{
    if (mode == _cameraMode) {
        return;
    }
    qCDebug(CameraControlLog) << "Set camera mode:" << enumKey(mode);
    _cameraMode = mode;
    emit cameraModeChanged();
    // The stream may differ from mode to mode, so its status is asked for again after a second.
    _streamStatusTimer.start(_ms(1000));
    if (mode != CAM_MODE_UNDEFINED) {
        // Skipped for the undefined mode, which is only a passing state between two real ones.
        _removeUnknownEnumStrings();
    }
    setUIShutterMode(mode);
}

// ---- status machines ----

void OrvCameraControl::_setPhotoStatus(PhotoStatus status)
{
    // Status reports repeat, so only a real change signals.
    if (status == _photoStatus) {
        return;
    }
    qCDebug(CameraControlLog) << "Set Photo Status:" << enumKey(status);
    _photoStatus = status;
    emit photoStatusChanged();
}

void OrvCameraControl::_setVideoStatus(VideoStatus status)
{
    if (status == _videoStatus) {
        return;
    }
    _videoStatus = status;
    emit videoStatusChanged();
    // RUNNING starts the recording clock and the display timer together; every other status stops
    // both and shows zero, so a recording begins counting from a clean clock.
    if (status == VIDEO_CAPTURE_STATUS_RUNNING) {
        _recTime.start();
        _recTimer.start();
    } else {
        _recTime.invalidate();
        _recTimer.stop();
        _recordTime = 0;
        emit recordTimeChanged();
    }
}

void OrvCameraControl::_recTimerHandler()
{
    // Elapsed milliseconds less _recTimeOffset; an invalid clock counts as zero.
    _recordTime = _recTime.isValid() ? static_cast<quint32>(_recTime.elapsed() - _recTimeOffset) : 0;
    emit recordTimeChanged();
}

void OrvCameraControl::_takePhotoGCS()
{
    // The station's own still of the shown video, through the program's media manager:
    // in the station's photo folder, named by the local time to the millisecond.
    AppSettings* settings = vehicleHost()->appSettings();
    const QString folder = settings ? settings->gcsPhotoSavePath() : QString();
    const QString fileName = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_hh-mm-ss-zzz"));
    if (!vehicleHost()->takeStationPhoto(folder, fileName)) {
        qCWarning(CameraControlLog) << "_takePhotoGCS" << "Error taking photo on GCS, mediaManager nullptr";
    }
}

void OrvCameraControl::_armedChanged(bool armed)
{
    _armed = armed;
    // Points of the previous flight are dropped on arming, not on disarming, so they stay visible
    // after landing.
    if (armed) {
        _cameraVehicle->clearCameraTriggerPoints();
    }
}

void OrvCameraControl::_paramExtError(Fact* fact, PARAM_ACK error)
{
    // Two acknowledgement codes have their own meaning for listeners; all others are passed on as
    // an unknown error.
    ParameterError result = PARAM_UNKNOWN_ERROR;
    if (error == PARAM_ACK_FAILED) {
        result = PARAM_FAILED;
    } else if (error == PARAM_ACK_VALUE_UNSUPPORTED) {
        result = PARAM_UNSUPPORTED;
    }
    emit parameterError(fact, result);
}

void OrvCameraControl::cameraAction(QString action)
{
    qCWarning(CameraControlLog) << "Unknown camera action:" << action;
}

// ---------------------------------------------------------------------------------------
// Command results

void OrvCameraControl::_mavCommandResult(int vehicleId, int component, MAV_CMD command, MAV_RESULT result, bool noReponseFromVehicle)
{
    // The protocol object reports results for all vehicles and components, so those meant for
    // others are dropped first.
    if (vehicleId != _cameraVehicle->id() || component != _compID) {
        return;
    }
    const bool cameraComponent = component >= MAV_COMP_ID_CAMERA && component <= MAV_COMP_ID_CAMERA6;

    // Shared by three outcomes: no answer, temporary rejection and failure. It captures by
    // reference, which is valid because it runs only within this call.
    auto retry = [&]() {
        switch (command) {
        case MAV_CMD_REQUEST_MESSAGE:
            if (cameraComponent) {
                _requestMissingPhotos();
            }
            break;
        case MAV_CMD_REQUEST_STORAGE_INFORMATION:
            // Two more attempts follow, each after 500 ms; the third failure in a row gives up.
            // The counter goes back to zero when a request is accepted.
            if (++_storageRetries <= 2) {
                _later(500, &OrvCameraControl::requestStorageInfo);
            } else {
                qCDebug(CameraControlLog) << "Giving up requesting storage status";
            }
            break;
        case MAV_CMD_REQUEST_CAMERA_CAPTURE_STATUS:
            // Shares its counter with the photo commands below, so failures of either kind add up
            // until a success or a new photo resets it.
            if (++_captureRetries <= 2) {
                _captureStatusTimer.start(_ms(500));
            } else {
                qCDebug(CameraControlLog) << "Giving up requesting capture status";
            }
            break;
        case MAV_CMD_SET_CAMERA_MODE:
            _later(1000, &OrvCameraControl::_requestCameraSettings);
            // The requested mode did not take effect, so the one saved before the request is shown
            // again, and the settings request corrects it if the camera disagrees.
            _setCameraMode(_modeToRestore);
            break;
        case MAV_CMD_IMAGE_START_CAPTURE:
        case MAV_CMD_IMAGE_STOP_CAPTURE:
            // The photo command itself is not sent again. The camera is asked for its capture
            // status instead, which tells what really happened.
            if (++_captureRetries <= 2) {
                _captureStatusTimer.start(_ms(1000));
            } else {
                qCDebug(CameraControlLog) << "Giving up start/stop image capture";
                // Without this the status would stay in progress and takePhoto would refuse every
                // later call.
                _setPhotoStatus(PHOTO_CAPTURE_IDLE);
            }
            _failed();
            break;
        case MAV_CMD_REQUEST_VIDEO_STREAM_STATUS:
            if (++_streamStatusRetries <= 2) {
                _streamStatusTimeout();
            } else {
                qCDebug(CameraControlLog) << "Giving up requesting stream status";
            }
            break;
        case MAV_CMD_RESET_CAMERA_SETTINGS:
            // A reset that did not go through must not keep every capture command refused.
            _resetting = false;
            break;
        default:
            break;
        }
    };

    if (noReponseFromVehicle) {
        qCDebug(CameraControlLog) << "No response for" << command;
        // No answer is handled as a failure; result carries no meaning in this case and is not
        // looked at.
        retry();
        return;
    }
    switch (result) {
    case MAV_RESULT_IN_PROGRESS:
        qCDebug(CameraControlLog) << "In progress response for" << command;
        // An interim answer: nothing changes, and the final result comes in a later call.
        return;
    case MAV_RESULT_ACCEPTED:
        break;
    case MAV_RESULT_TEMPORARILY_REJECTED:
        qCDebug(CameraControlLog) << "Command temporarily rejected for" << command;
        // The camera is merely busy, so the settings are asked for again after a second. This
        // repeat is not counted.
        if (command == MAV_CMD_REQUEST_CAMERA_SETTINGS) {
            _later(1000, &OrvCameraControl::_requestCameraSettings);
            return;
        }
        retry();
        return;
    case MAV_RESULT_FAILED:
        qCDebug(CameraControlLog) << "Command failed for" << command;
        retry();
        return;
    default:
        qCDebug(CameraControlLog) << "Bad response for" << command << result;
        if (command == MAV_CMD_VIDEO_START_CAPTURE) {
            // Takes the status out of undefined, and the poll then reads the camera's real state.
            _setVideoStatus(VIDEO_CAPTURE_STATUS_STOPPED);
            _captureStatusTimer.start(_ms(1000));
            if (result == MAV_RESULT_UNSUPPORTED) {
                vehicleHost()->showMessage(tr("Camera: Action not supported."), VehicleHost::MessageWarning, VehicleHost::MessageCategoryNone);
            }
        } else if (command == MAV_CMD_RESET_CAMERA_SETTINGS) {
            _resetting = false;
        }
        return;
    }

    // Accepted.
    switch (command) {
    case MAV_CMD_REQUEST_MESSAGE:
        if (cameraComponent) {
            // Starting with a value also replaces the 400 ms interval set earlier, so an answered
            // request gives the camera 3 s before the next check.
            _missingPhotosTimer.start(_ms(3000));
        }
        break;
    case MAV_CMD_REQUEST_STORAGE_INFORMATION:
        _storageRetries = 0;
        break;
    case MAV_CMD_REQUEST_CAMERA_CAPTURE_STATUS:
        _captureRetries = 0;
        break;
    case MAV_CMD_RESET_CAMERA_SETTINGS:
        _resetting = false;
        // The values held here are out of date after a reset. A basic camera has only settings to
        // reread; otherwise the parameters are requested after 0.5 s and the settings after 2.5 s,
        // in that order.
        if (isBasic()) {
            _requestCameraSettings();
        } else {
            _later(500, &OrvCameraControl::_requestAllParameters);
            _later(2500, &OrvCameraControl::_requestCameraSettings);
        }
        break;
    case MAV_CMD_SET_CAMERA_MODE:
        _later(1000, &OrvCameraControl::_requestCameraSettings);
        break;
    case MAV_CMD_IMAGE_START_CAPTURE:
        // The status becomes idle before _photoTaken runs, and the poll a second later picks up
        // the camera's own view, such as a running time lapse.
        _setPhotoStatus(PHOTO_CAPTURE_IDLE);
        _photoTaken();
        _captureStatusTimer.start(_ms(1000));
        break;
    case MAV_CMD_CAMERA_TRACK_RECTANGLE:
        _requestTrackingStatus();
        break;
    case MAV_CMD_VIDEO_START_CAPTURE:
        // Recording counts as running from the acceptance onwards, so the shown time starts here
        // and not at the button press.
        _setVideoStatus(VIDEO_CAPTURE_STATUS_RUNNING);
        _captureStatusTimer.start(_ms(1000));
        break;
    case MAV_CMD_VIDEO_STOP_CAPTURE:
        _setVideoStatus(VIDEO_CAPTURE_STATUS_STOPPED);
        _captureStatusTimer.start(_ms(1000));
        break;
    case MAV_CMD_REQUEST_VIDEO_STREAM_STATUS:
        _streamStatusRetries = 0;
        // The command result says only that the request was accepted, so the timer is restarted to
        // follow the stream's status.
        _streamStatusTimer.start(_ms(1000));
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------
// Station storage

void OrvCameraControl::_updateGcsStorageEmpty()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QStorageInfo storage(documents);
    bool empty = false;
    // An unknown or unmounted volume reports no usable size; it counts as not full, so no false
    // warning appears.
    if (storage.isValid() && storage.bytesTotal() > 0) {
        // True when less than a tenth is free: on a volume of 500 GB, 49 GB free sets the flag and
        // 50 GB does not.
        empty = storage.bytesAvailable() < static_cast<qint64>(storage.bytesTotal() * 0.1);
    }
    // Runs every ten seconds, so the signal is held back until the answer changes.
    if (empty != _gcsStorageEmpty) {
        _gcsStorageEmpty = empty;
        emit gcsStorageEmptyChanged();
    }
}

// ---------------------------------------------------------------------------------------
// Region of interest

// The vehicle's gimbal manager takes the region of interest, at the terrain's height.
void OrvCameraControl::setRoiLocation(const QGeoCoordinate& coordinate)
{
    GimbalManager* gimbal = _cameraVehicle ? _cameraVehicle->gimbalManager() : nullptr;
    if (!gimbal) {
        qCWarning(CameraControlLog) << "No vehicle or gimbal manager";
        return;
    }
    gimbal->setRoiLocation(coordinate, true, true);
}

void OrvCameraControl::setRoiNone()
{
    GimbalManager* gimbal = _cameraVehicle ? _cameraVehicle->gimbalManager() : nullptr;
    // Not every vehicle has a gimbal manager, so its absence is logged and the request dropped.
    if (!gimbal) {
        qCWarning(CameraControlLog) << "No vehicle or gimbal manager";
        return;
    }
    gimbal->setRoiNone();
}

void OrvCameraControl::startROIFromImage(QPointF point)
{
    // Takes a point in the picture and leaves the conversion into a place on the ground to the
    // gimbal manager.
    if (GimbalManager* gimbal = _cameraVehicle ? _cameraVehicle->gimbalManager() : nullptr) {
        gimbal->setRoiLocationFromPixelCoordinates(point);
    }
}

void OrvCameraControl::setGPOIEnabled(bool enabled)
{
    // Returning early on an equal value also stops a bound control from setting off a loop of
    // change signals.
    if (enabled == _GPOIEnabled) {
        return;
    }
    qCDebug(CameraControlLog) << "setGPOIEnabled:" << (enabled ? "true" : "false");
    _GPOIEnabled = enabled;
    emit GPOIEnabledChanged();
}
