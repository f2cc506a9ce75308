/*
 * Keeps the state of one MAVLink camera and offers it to QML as properties. Decoded messages enter
 * through the handler methods, which are the way the camera's reports reach the members; commands
 * go out as payloads and their results come back to a slot. A definition file, fetched by FTP or
 * HTTP or taken from a cache, brings the settings and the option rules that hide or limit them.
 * Many properties share one notify signal, so every member behind a signal has to be up to date
 * before it is emitted. Timers drive the repeated requests, the recording clock and the delayed
 * write of the photo log.
 */
#pragma once

#include <chrono>

#include <QElapsedTimer>
#include <QGeoCoordinate>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QPoint>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QSharedPointer>
#include <QSize>
#include <QSizeF>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVariantList>

#include <memory>
#include <optional>

#include "MAVLinkLib.h"
#include "MAVLinkProtocol.h"
#include "OrvCameraStorageInfo.h"
#include "OrvLoggingCategory.h"
#include "OrvVideoStreamInfo.h"
#include "ParameterExt.h"
#include "QmlObjectListModel.h"
#include "Utility/OrvTemporaryFolder.h"

// Two categories let the verbose output be switched on its own, without touching the normal camera
// log.
ORV_DECLARE_LOGGING_CATEGORY(CameraControlLog)
ORV_DECLARE_LOGGING_CATEGORY(CameraControlVerboseLog)

class Fact;
class FactMetaData;
class Laser;
class LaserUiAdapter;
class OrvCameraControl;
class OrvCameraManager;
// The XML types are only forward declared even though some methods below take them by value. A
// declaration may do that with an incomplete type, but a source file that defines or calls such a
// method has to include the Qt XML header first.
class QDomNode;
class QDomNodeList;
class QNetworkReply;
class Vehicle;

/// One detection of the camera's object detector (TRACKER_DETECTION_2D). Never changes.
class OrvTrackerDetection2D : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int      object_id           READ object_id          NOTIFY trackerDetectionsChanged)
    Q_PROPERTY(int      class_id            READ class_id           NOTIFY trackerDetectionsChanged)
    Q_PROPERTY(int      tracking_status     READ tracking_status    NOTIFY trackerDetectionsChanged)
    Q_PROPERTY(int      confidence          READ confidence         NOTIFY trackerDetectionsChanged)
    Q_PROPERTY(int      bbox_top_left_x     READ bbox_top_left_x    NOTIFY trackerDetectionsChanged)
    Q_PROPERTY(int      bbox_top_left_y     READ bbox_top_left_y    NOTIFY trackerDetectionsChanged)
    Q_PROPERTY(int      bbox_bot_right_x    READ bbox_bot_right_x   NOTIFY trackerDetectionsChanged)
    Q_PROPERTY(int      bbox_bot_right_y    READ bbox_bot_right_y   NOTIFY trackerDetectionsChanged)
    Q_PROPERTY(QGeoCoordinate geoCoordinate READ geoCoordinate      NOTIFY trackerDetectionsChanged)
    Q_PROPERTY(int      lat                 READ lat                NOTIFY trackerDetectionsChanged)
    Q_PROPERTY(int      lon                 READ lon                NOTIFY trackerDetectionsChanged)
    Q_PROPERTY(float    alt                 READ alt                NOTIFY trackerDetectionsChanged)
    Q_PROPERTY(float    vel_n               READ vel_n              NOTIFY trackerDetectionsChanged)
    Q_PROPERTY(float    vel_e               READ vel_e              NOTIFY trackerDetectionsChanged)
    Q_PROPERTY(float    vel_up              READ vel_up             NOTIFY trackerDetectionsChanged)

public:
    // The parent takes ownership in the usual QObject way, so a detection goes away with its
    // parent unless it is deleted earlier. The message is kept by value in _d, so the getters do
    // not depend on the caller's buffer.
    OrvTrackerDetection2D(QObject* parent, const mavlink_tracker_detection_2d_t* detection);

    // The cast brings the id to the plain int that the property declares, as QML has no use for
    // the exact width of the message field.
    int     object_id() const           { return static_cast<int>(_d.object_id); }
    int     class_id() const            { return static_cast<int>(_d.class_id); }
    int     tracking_status() const     { return _d.tracking_status; }
    int     confidence() const          { return _d.confidence; }
    int     bbox_top_left_x() const     { return _d.bbox_top_left_x; }
    int     bbox_top_left_y() const     { return _d.bbox_top_left_y; }
    int     bbox_bot_right_x() const    { return _d.bbox_bot_right_x; }
    int     bbox_bot_right_y() const    { return _d.bbox_bot_right_y; }
    QGeoCoordinate geoCoordinate() const;
    // Latitude and longitude are handed out as the raw integers of the message, with no scaling
    // here. Code that wants a position should take geoCoordinate() instead of mixing these
    // integers with degrees.
    int     lat() const                 { return _d.lat; }
    int     lon() const                 { return _d.lon; }
    float   alt() const                 { return _d.alt; }
    float   vel_n() const               { return _d.vel_n; }
    float   vel_e() const               { return _d.vel_e; }
    float   vel_up() const              { return _d.vel_up; }

    // This is neither a property nor invokable, so only C++ can read it. It keeps the full 64
    // bits, which a JavaScript number could not hold exactly above 2 to the power of 53.
    uint64_t imageTimestamp() const     { return _d.img_ts; }

signals:
    // One signal serves all the properties above, so a single emission makes QML read each bound
    // value of this detection again.
    void trackerDetectionsChanged();

private:
    // A whole copy of the message rather than single fields: a getter for another field needs no
    // change to the constructor.
    mavlink_tracker_detection_2d_t _d;
};

/// An option of a definition parameter that hides other parameters while it is selected.
class OrvCameraOptionExclusion : public QObject
{
public:
    // There is no Q_OBJECT macro, so this type is a plain record that uses QObject just for
    // ownership by its parent. It cannot declare signals, and qobject_cast to it does not compile.
    OrvCameraOptionExclusion(QObject* parent, const QString& param_, const QString& value_, const QStringList& exclusions_)
        : QObject(parent), param(param_), value(value_), exclusions(exclusions_) {}
    // param and value together name the option this rule belongs to: the rule counts while the
    // parameter param has the value value. The value is text, so compare it with the text form of
    // a fact and not with its typed value.
    QString     param;
    QString     value;
    // Names of the parameters to hide, not of options. An empty list makes the rule hide nothing.
    QStringList exclusions;
};

/// An option of a definition parameter that limits the choices of another parameter.
class OrvCameraOptionRange : public QObject
{
public:
    // Six values are set here, but optVariants is not among them and starts empty. Whoever creates
    // a range has to fill it before anything uses the typed values.
    OrvCameraOptionRange(QObject* parent, const QString& param_, const QString& value_, const QString& targetParam_,
                         const QString& condition_, const QStringList& optNames_, const QStringList& optValues_)
        : QObject(parent), param(param_), value(value_), targetParam(targetParam_), condition(condition_)
        , optNames(optNames_), optValues(optValues_) {}
    QString         param;
    QString         value;
    // The parameter whose choices shrink, as opposed to param, whose selected option triggers the
    // rule. Mixing up the two would limit the wrong setting.
    QString         targetParam;
    QString         condition;
    // Names and values describe the same options position by position: entry 0 of one belongs to
    // entry 0 of the other. Adding or removing an option means changing both lists, and
    // optVariants with them.
    QStringList     optNames;
    QStringList     optValues;
    // The typed counterparts of optValues, for use where the fact's real type is needed and text
    // will not do.
    QVariantList    optVariants;
};

/// One MAVLink camera (one component) of a vehicle: its identity and capabilities, its
/// definition file and the settings it brings, capture, storage, streams and tracking.
class OrvCameraControl : public ParameterExtContainer
{
    Q_OBJECT

    Q_PROPERTY(int          version             READ version            NOTIFY infoChanged)
    Q_PROPERTY(QString      modelName           READ modelName          NOTIFY infoChanged)
    Q_PROPERTY(QString      vendor              READ vendor             NOTIFY infoChanged)
    Q_PROPERTY(QString      firmwareVersion     READ firmwareVersion    NOTIFY infoChanged)
    Q_PROPERTY(qreal        focalLength         READ focalLength        WRITE setFocalLength    NOTIFY infoChanged)
    Q_PROPERTY(QSizeF       sensorSize          READ sensorSize         WRITE setSensorSize     NOTIFY infoChanged)
    Q_PROPERTY(QSize        resolution          READ resolution         WRITE setResolution     NOTIFY infoChanged)
    Q_PROPERTY(bool         capturesVideo       READ capturesVideo      NOTIFY infoChanged)
    Q_PROPERTY(bool         capturesPhotos      READ capturesPhotos     NOTIFY infoChanged)
    Q_PROPERTY(bool         hasModes            READ hasModes           NOTIFY infoChanged)
    Q_PROPERTY(bool         hasZoom             READ hasZoom            NOTIFY infoChanged)
    Q_PROPERTY(bool         hasFocus            READ hasFocus           NOTIFY infoChanged)
    Q_PROPERTY(bool         hasVideoStream      READ hasVideoStream     NOTIFY infoChanged)
    Q_PROPERTY(bool         hasTracking         READ hasTracking        NOTIFY infoChanged)
    Q_PROPERTY(bool         hasTrackingGeoStatus READ hasTrackingGeoStatus NOTIFY infoChanged)
    Q_PROPERTY(bool         photosInVideoMode   READ photosInVideoMode  NOTIFY infoChanged)
    Q_PROPERTY(bool         videoInPhotoMode    READ videoInPhotoMode   NOTIFY infoChanged)
    Q_PROPERTY(bool         isBasic             READ isBasic            NOTIFY infoChanged)
    Q_PROPERTY(int          batteryRemaining    READ batteryRemaining   NOTIFY batteryRemainingChanged)
    Q_PROPERTY(QString      batteryRemainingStr READ batteryRemainingStr NOTIFY batteryRemainingChanged)
    Q_PROPERTY(bool         paramComplete       READ paramComplete      NOTIFY parametersReady)
    Q_PROPERTY(qreal        zoomLevel           READ zoomLevel          WRITE setZoomLevel      NOTIFY zoomLevelChanged)
    Q_PROPERTY(qreal        focusLevel          READ focusLevel         WRITE setFocusLevel     NOTIFY focusLevelChanged)
    Q_PROPERTY(qreal        hfov                READ hfov               NOTIFY hfovChanged)
    Q_PROPERTY(QSizeF       currentFov          READ currentFov         NOTIFY currentFovChanged)
    Q_PROPERTY(Fact*        exposureFact        READ exposureFact       NOTIFY parametersReady)
    Q_PROPERTY(Fact*        evFact              READ evFact             NOTIFY parametersReady)
    Q_PROPERTY(Fact*        isoFact             READ isoFact            NOTIFY parametersReady)
    Q_PROPERTY(Fact*        shutterSpeedFact    READ shutterSpeedFact   NOTIFY parametersReady)
    Q_PROPERTY(Fact*        apertureFact        READ apertureFact       NOTIFY parametersReady)
    Q_PROPERTY(Fact*        wbFact              READ wbFact             NOTIFY parametersReady)
    Q_PROPERTY(Fact*        modeFact            READ modeFact           NOTIFY parametersReady)
    Q_PROPERTY(Fact*        laserFact           READ laserFact          NOTIFY parametersReady)
    Q_PROPERTY(Fact*        streamFact          READ streamFact         NOTIFY parametersReady)
    Q_PROPERTY(Fact*        nucFact             READ nucFact            NOTIFY parametersReady)
    Q_PROPERTY(Fact*        neutralFact         READ neutralFact        NOTIFY parametersReady)
    Q_PROPERTY(Fact*        WirisThermalExpo    READ WirisThermalExpo   NOTIFY parametersReady)
    Q_PROPERTY(Fact*        WirisThermalUnits   READ WirisThermalUnits  NOTIFY parametersReady)
    Q_PROPERTY(Fact*        imageGroupNameFact  READ imageGroupNameFact NOTIFY parametersReady)
    Q_PROPERTY(bool         isIsrCamera         READ isIsrCamera        NOTIFY parametersReady)
    Q_PROPERTY(bool         isNextvisionCamera  READ isNextVisionCamera NOTIFY parametersReady)
    Q_PROPERTY(bool         isUSBCamera         READ isUSBCamera        NOTIFY parametersReady)
    Q_PROPERTY(ParameterExt* streamParameterExt READ streamParameterExt NOTIFY parametersReady)
    Q_PROPERTY(MeteringMode meteringMode        READ meteringMode       WRITE setMeteringMode   NOTIFY meteringModeChanged)
    Q_PROPERTY(ExposureMode exposureMode        READ exposureMode       WRITE setExposureMode   NOTIFY exposureModeChanged)
    Q_PROPERTY(QPoint       spotPoint           READ spotPoint          WRITE setSpotPoint      NOTIFY spotPointChanged)
    Q_PROPERTY(QStringList  cameraSettings      READ cameraSettings     NOTIFY cameraSettingsChanged)
    Q_PROPERTY(QStringList  activeSettings      READ activeSettings     NOTIFY activeSettingsChanged)
    Q_PROPERTY(bool         hasStorageSelector  READ hasStorageSelector NOTIFY activeSettingsChanged)
    Q_PROPERTY(VideoStatus  videoStatus         READ videoStatus        NOTIFY videoStatusChanged)
    Q_PROPERTY(PhotoStatus  photoStatus         READ photoStatus        NOTIFY photoStatusChanged)
    Q_PROPERTY(CameraMode   cameraMode          READ cameraMode         WRITE setCameraMode     NOTIFY cameraModeChanged)
    Q_PROPERTY(qreal        photoLapse          READ photoLapse         WRITE setPhotoLapse     NOTIFY photoLapseChanged)
    Q_PROPERTY(int          photoLapseCount     READ photoLapseCount    WRITE setPhotoLapseCount NOTIFY photoLapseCountChanged)
    Q_PROPERTY(PhotoMode    photoMode           READ photoMode          WRITE setPhotoMode      NOTIFY photoModeChanged)
    Q_PROPERTY(int          currentStream       READ currentStream      WRITE setCurrentStream  NOTIFY currentStreamChanged)
    Q_PROPERTY(bool         autoStream          READ autoStream         NOTIFY autoStreamChanged)
    Q_PROPERTY(QmlObjectListModel* streams      READ streams            NOTIFY streamsChanged)
    Q_PROPERTY(OrvVideoStreamInfo* currentStreamInstance READ currentStreamInstance NOTIFY currentStreamChanged)
    Q_PROPERTY(OrvVideoStreamInfo* thermalStreamInstance READ thermalStreamInstance NOTIFY thermalStreamChanged)
    Q_PROPERTY(quint32      recordTime          READ recordTime         NOTIFY recordTimeChanged)
    Q_PROPERTY(QString      recordTimeStr       READ recordTimeStr      NOTIFY recordTimeChanged)
    Q_PROPERTY(QStringList  streamLabels        READ streamLabels       NOTIFY streamLabelsChanged)
    Q_PROPERTY(ThermalViewMode thermalMode      READ thermalMode        WRITE setThermalMode    NOTIFY thermalModeChanged)
    Q_PROPERTY(double       thermalOpacity      READ thermalOpacity     WRITE setThermalOpacity NOTIFY thermalOpacityChanged)
    Q_PROPERTY(bool         trackingEnabled     READ trackingEnabled    WRITE setTrackingEnabled NOTIFY trackingEnabledChanged)
    Q_PROPERTY(ZoomMode     zoomMode            READ zoomMode           CONSTANT)
    Q_PROPERTY(TrackingStatus trackingStatus    READ trackingStatus     CONSTANT)
    Q_PROPERTY(QGeoCoordinate trackingCoordinate READ trackingCoordinate NOTIFY trackingCoordinateChanged)
    Q_PROPERTY(double       trackingDistance    READ trackingDistance   NOTIFY trackingDistanceChanged)
    Q_PROPERTY(bool         trackingImageStatus READ trackingImageStatus NOTIFY trackingImageStatusChanged)
    Q_PROPERTY(QRectF       trackingImageRect   READ trackingImageRect  NOTIFY trackingImageStatusChanged)
    Q_PROPERTY(QmlObjectListModel* trackerDetections READ trackerDetections NOTIFY trackerDetectionsChanged)
    Q_PROPERTY(bool         GPOIEnabled         READ GPOIEnabled        WRITE setGPOIEnabled    NOTIFY GPOIEnabledChanged)
    Q_PROPERTY(bool         adaptiveGimbalRate  READ adaptiveGimbalRate CONSTANT)
    Q_PROPERTY(QmlObjectListModel* storages     READ storages           NOTIFY storagesChanged)
    Q_PROPERTY(int          usbStickIndex       READ usbStickIndex      NOTIFY storagesChanged)
    Q_PROPERTY(int          cameraIndex         READ cameraIndex        NOTIFY storagesChanged)
    Q_PROPERTY(int          storageIndex        READ storageIndex       NOTIFY storagesChanged)
    Q_PROPERTY(bool         allUsbStorageEmpty  READ allUsbStorageEmpty NOTIFY storagesChanged)
    Q_PROPERTY(bool         allNonUsbStorageEmpty READ allNonUsbStorageEmpty NOTIFY storagesChanged)
    Q_PROPERTY(bool         gcsStorageEmpty     READ gcsStorageEmpty    NOTIFY gcsStorageEmptyChanged)
    Q_PROPERTY(double       photosRequestProgressStatus MEMBER _photosRequestProgress NOTIFY photosRequestProgressStatusChanged)
    Q_PROPERTY(CameraMode   uiShutterMode       READ uiShutterMode      NOTIFY uiShutterModeChanged)
    Q_PROPERTY(LaserUiAdapter* laser            READ laserUiAdapter     NOTIFY laserChanged)

public:
    // compID is the MAVLink component of the camera, which together with the vehicle tells several
    // cameras apart. Virtual methods called while this constructor runs do not reach the overrides
    // of a subclass, so subclass behaviour has to wait until construction is over.
    OrvCameraControl(const mavlink_camera_information_t* info, Vehicle* vehicle, int compID, QObject* parent = nullptr);
    ~OrvCameraControl() override;

    // Photo, video and survey have the numbers of MAVLink's CAMERA_MODE, 0 to 2, so a reported
    // mode needs no table. Undefined is -1 because 0 is already a real mode. Renumbering would
    // break the match with the messages.
    enum CameraMode {
        CAM_MODE_UNDEFINED = -1,
        CAM_MODE_PHOTO  = 0,
        CAM_MODE_VIDEO  = 1,
        CAM_MODE_SURVEY = 2,
        CAM_MODE_PHOTO_AND_VIDEO = 3,
    };
    // Stopped is 0 and running is 1, as in the video status of CAMERA_CAPTURE_STATUS. LAST, which
    // is 2, marks the end of the real values: a reported number is valid when it is below LAST.
    // Undefined is 255, well away from them.
    enum VideoStatus {
        VIDEO_CAPTURE_STATUS_STOPPED = 0,
        VIDEO_CAPTURE_STATUS_RUNNING,
        VIDEO_CAPTURE_STATUS_LAST,
        VIDEO_CAPTURE_STATUS_UNDEFINED = 255
    };
    // The order follows the image status of CAMERA_CAPTURE_STATUS: 0 idle, 1 capturing, 2 interval
    // set but idle, 3 interval set and capturing. A new state has to go before LAST, which is 4
    // now, and must keep the earlier numbers.
    enum PhotoStatus {
        PHOTO_CAPTURE_IDLE = 0,
        PHOTO_CAPTURE_IN_PROGRESS,
        PHOTO_CAPTURE_INTERVAL_IDLE,
        PHOTO_CAPTURE_INTERVAL_IN_PROGRESS,
        PHOTO_CAPTURE_LAST,
        PHOTO_CAPTURE_STATUS_UNDEFINED = 255
    };
    enum PhotoMode {
        PHOTO_CAPTURE_SINGLE = 0,
        PHOTO_CAPTURE_TIMELAPSE,
    };
    // Undefined is -1 since 0 already means average metering. The same pattern is used for the
    // exposure mode, where 0 means automatic.
    enum MeteringMode {
        METERING_UNDEFINED = -1,
        METERING_AVERAGE = 0,
        METERING_CENTER,
        METERING_SPOT,
    };
    enum ExposureMode {
        EXPOSURE_UNDEFINED = -1,
        EXPOSURE_AUTO = 0,
        EXPOSURE_MANUAL,
    };
    enum ThermalViewMode {
        THERMAL_OFF = 0,
        THERMAL_BLEND,
        THERMAL_FULL,
        THERMAL_PIP,
    };
    // These numbers are not those of MAVLink's PARAM_ACK, which _paramExtError() receives. There 1
    // means an unsupported value and 2 a failure, while here 1 is failed and 2 is unsupported. A
    // plain cast between the two would swap the errors, so translate them case by case.
    enum ParameterError {
        PARAM_NO_ERROR = 0,
        PARAM_FAILED,
        PARAM_UNSUPPORTED,
        PARAM_UNKNOWN_ERROR,
    };
    // The values are bits to be combined, not states that exclude each other. A camera that
    // supports point tracking and has it enabled is 1 | 2 | 8 = 11. Such a sum has no enumerator
    // of its own, so test single bits with & and never compare the whole value with ==.
    enum TrackingStatus {
        TRACKING_UNKNOWN    = 0,
        TRACKING_SUPPORTED  = 1,
        TRACKING_ENABLED    = 2,
        TRACKING_RECTANGLE  = 4,
        TRACKING_POINT      = 8
    };
    // Unknown is 0 here, unlike the camera mode, where 0 is a real mode and unknown is -1.
    enum ZoomMode {
        ZOOM_MODE_UNKNOWN = 0,
        ZOOM_MODE_CONTINUOUS,
        ZOOM_MODE_DISCRETE,
    };
    // Registration with the meta-object system lets QML use the enumerators by name and lets
    // properties carry these types. It has to come after the enum's declaration, and a new enum
    // needs its own line here.
    Q_ENUM(CameraMode)
    Q_ENUM(VideoStatus)
    Q_ENUM(PhotoStatus)
    Q_ENUM(PhotoMode)
    Q_ENUM(MeteringMode)
    Q_ENUM(ExposureMode)
    Q_ENUM(ThermalViewMode)
    Q_ENUM(ParameterError)
    Q_ENUM(TrackingStatus)
    Q_ENUM(ZoomMode)

    static const char* kCAM_APERTURE;
    // The constants have the type const char*, the same that _activeFact() and _completeFact()
    // take, so they can be passed to them directly. getFact() takes a QString and needs a
    // conversion.
    static const char* kCAM_EV;
    static const char* kCAM_EXPMODE;
    static const char* kCAM_ISO;
    static const char* kCAM_LASER;
    static const char* kCAM_METERING;
    static const char* kCAM_MODE;
    static const char* kCAM_NEUTRAL;
    static const char* kCAM_NUC_TYPE;
    static const char* kCAM_SHUTTERSPD;
    static const char* kCAM_SPOTPOINT;
    static const char* kCAM_STREAM;
    static const char* kCAM_WBMODE;
    static const char* kCAM_WWP_MANUALEXPO;
    static const char* kCAM_WWP_TEMP;

    // Limits of what a camera's definition may cost the station.
    static constexpr qint64 kMaxDefinitionBytes     = 1024 * 1024;
    // A definition over HTTP(S) that has not arrived in this time is tried again later.
    static constexpr std::chrono::seconds kDefinitionDownloadDeadline{30};
    // Limits the tries over the life of one definition, while the deadline above limits the length
    // of a single HTTP try.
    static constexpr int    kMaxDefinitionAttempts  = 6;

    void prepareDelete() override;

    // QML's engine takes over an object returned by an invokable method when it has no parent and
    // no explicit ownership. The fact returned here must therefore have one of these, or the
    // garbage collector may delete it while the control still uses it.
    Q_INVOKABLE virtual Fact*   getFact(const QString& name);
    Q_INVOKABLE virtual void    setVideoMode();
    Q_INVOKABLE virtual void    setPhotoMode();
    Q_INVOKABLE virtual void    toggleMode();
    Q_INVOKABLE virtual void    toggleUIShutterMode();
    // Command results arrive later, in the slot _mavCommandResult(), so the returned bool cannot
    // tell that the camera has taken a picture. Watch photoStatus for that, and videoStatus for
    // the video calls below.
    Q_INVOKABLE virtual bool    takePhoto();
    Q_INVOKABLE virtual bool    stopTakePhoto();
    Q_INVOKABLE virtual bool    startVideo();
    Q_INVOKABLE virtual bool    stopVideo();
    Q_INVOKABLE virtual bool    toggleVideo();
    Q_INVOKABLE virtual void    resetSettings();
    // A default argument is chosen by the static type of the caller's pointer and is not inherited
    // by an override. A subclass that overrides this has to repeat the same default of 1, or the
    // storage formatted would depend on how the call is written.
    Q_INVOKABLE virtual void    formatCard(int id = 1);
    Q_INVOKABLE virtual void    stepZoom(int direction);
    Q_INVOKABLE virtual void    startZoom(int direction);
    Q_INVOKABLE virtual void    stopZoom();
    Q_INVOKABLE virtual void    zoomFullyOut();
    Q_INVOKABLE virtual void    stopStream();
    Q_INVOKABLE virtual void    resumeStream();
    // The two overloads differ in their number of arguments, one rectangle or a point with a
    // radius, which is what QML uses to choose. A subclass that overrides just one of them hides
    // the other for C++ calls through the subclass, unless it adds a using declaration.
    Q_INVOKABLE virtual void    startTracking(QRectF rec);
    Q_INVOKABLE virtual void    startTracking(QPointF point, double radius);
    Q_INVOKABLE virtual void    stopTracking();
    Q_INVOKABLE virtual void    startROIFromImage(QPointF point);

    virtual int         version() const             { return _version; }
    virtual QString     modelName() const           { return _modelName; }
    virtual QString     vendor() const              { return _vendor; }
    virtual QString     firmwareVersion() const;
    // The message stores a float, so a value set as a double comes back rounded: 4.4 reads as
    // about 4.4000001. Compare with a tolerance rather than ==. The getter reads _info directly,
    // so a setter has to change _info to have an effect.
    virtual qreal       focalLength() const         { return static_cast<qreal>(_info.focal_length); }
    // The horizontal size becomes the width and the vertical size the height, in the units of the
    // message.
    virtual QSizeF      sensorSize() const          { return QSizeF(static_cast<qreal>(_info.sensor_size_h), static_cast<qreal>(_info.sensor_size_v)); }
    virtual QSize       resolution() const          { return QSize(_info.resolution_h, _info.resolution_v); }
    // The capability getters each test one bit of _info.flags, and the conversion to bool turns
    // any non-zero result into true. With flags of 3 the camera captures video (1) and photos (2)
    // but has no modes (4). Keep the bool return type: the video stream bit is 256 and would be
    // lost in an 8-bit integer.
    virtual bool        capturesVideo() const       { return _info.flags & CAMERA_CAP_FLAGS_CAPTURE_VIDEO; }
    virtual bool        capturesPhotos() const      { return _info.flags & CAMERA_CAP_FLAGS_CAPTURE_IMAGE; }
    virtual bool        hasModes() const            { return _info.flags & CAMERA_CAP_FLAGS_HAS_MODES; }
    virtual bool        hasZoom() const             { return _info.flags & CAMERA_CAP_FLAGS_HAS_BASIC_ZOOM; }
    virtual bool        hasFocus() const            { return _info.flags & CAMERA_CAP_FLAGS_HAS_BASIC_FOCUS; }
    virtual bool        hasVideoStream() const      { return _info.flags & CAMERA_CAP_FLAGS_HAS_VIDEO_STREAM; }
    // Unlike its neighbours this does not read _info.flags. It depends on the supported bit of
    // _trackingStatus, which starts as unknown, so it is false until that bit is set. Its property
    // is announced by infoChanged, which has to follow a change of the bit.
    virtual bool        hasTracking() const         { return _trackingStatus & TRACKING_SUPPORTED; }
    virtual bool        hasTrackingGeoStatus() const { return _info.flags & CAMERA_CAP_FLAGS_HAS_TRACKING_GEO_STATUS; }
    virtual bool        photosInVideoMode() const   { return _info.flags & CAMERA_CAP_FLAGS_CAN_CAPTURE_IMAGE_IN_VIDEO_MODE; }
    virtual bool        videoInPhotoMode() const    { return _info.flags & CAMERA_CAP_FLAGS_CAN_CAPTURE_VIDEO_IN_IMAGE_MODE; }
    virtual int         compID() const              { return _compID; }
    virtual int         priority() const            { return _priority; }
    // A camera counts as basic while it has no settings, so this is true before a definition is
    // loaded and stays true if it brings none. QML learns of the change through infoChanged, not
    // through cameraSettingsChanged.
    virtual bool        isBasic() const             { return _settings.isEmpty(); }
    virtual VideoStatus videoStatus() const         { return _videoStatus; }
    virtual PhotoStatus photoStatus() const         { return _photoStatus; }
    virtual PhotoMode   photoMode() const           { return _photoMode; }
    virtual qreal       photoLapse() const          { return _photoLapse; }
    virtual int         photoLapseCount() const     { return _photoLapseCount; }
    virtual CameraMode  cameraMode() const          { return _cameraMode; }
    virtual CameraMode  uiShutterMode() const       { return _uiShutterMode; }
    virtual LaserUiAdapter* laserUiAdapter() const  { return _laserUiAdapter; }
    virtual QStringList activeSettings() const      { return _activeSettings; }
    virtual QStringList cameraSettings() const      { return _settings; }
    // The flag has no signal of its own. It is announced by activeSettingsChanged, so set it
    // before that signal goes out.
    virtual bool        hasStorageSelector() const  { return _storageSelectorAvailable; }
    virtual int         batteryRemaining() const    { return _batteryRemaining; }
    virtual QString     batteryRemainingStr() const;
    virtual bool        paramComplete() const       { return _paramComplete; }
    virtual qreal       zoomLevel() const           { return _zoomLevel; }
    virtual qreal       focusLevel() const          { return _focusLevel; }
    virtual qreal       hfov();
    virtual QSizeF      currentFov() const          { return _currentFov; }
    virtual ZoomMode    zoomMode() const            { return _zoomMode; }
    // The address of a member: the pointer stays the same for the life of the control and must not
    // be deleted by the caller. Changes of the content are seen through the model or
    // streamsChanged, not through a new pointer.
    virtual QmlObjectListModel* streams()           { return &_streams; }
    virtual OrvVideoStreamInfo* currentStreamInstance();
    virtual OrvVideoStreamInfo* thermalStreamInstance();
    virtual int         currentStream() const       { return _currentStream; }
    virtual void        setCurrentStream(int stream);
    virtual bool        autoStream() const;
    virtual quint32     recordTime() const          { return _recordTime; }
    virtual QString     recordTimeStr() const;
    // QML reads this and the other fact getters again on parametersReady alone. A binding
    // evaluated earlier keeps what it got then, so new facts stay unseen until that signal is
    // emitted.
    virtual Fact*       exposureFact();
    virtual Fact*       evFact();
    virtual Fact*       isoFact();
    virtual Fact*       shutterSpeedFact();
    virtual Fact*       apertureFact();
    virtual Fact*       wbFact();
    virtual Fact*       modeFact();
    virtual Fact*       laserFact();
    virtual Fact*       streamFact();
    virtual Fact*       nucFact();
    virtual Fact*       neutralFact();
    virtual Fact*       WirisThermalExpo();
    virtual Fact*       WirisThermalUnits();
    virtual Fact*       imageGroupNameFact();
    virtual ParameterExt* streamParameterExt();
    virtual MeteringMode meteringMode();
    virtual void        setMeteringMode(MeteringMode mode);
    virtual ExposureMode exposureMode();
    virtual void        setExposureMode(ExposureMode mode);
    virtual QPoint      spotPoint();
    virtual void        setSpotPoint(QPoint point);
    virtual QStringList streamLabels() const        { return _streamLabels; }
    virtual ThermalViewMode thermalMode() const     { return _thermalMode; }
    virtual void        setThermalMode(ThermalViewMode mode);
    virtual double      thermalOpacity() const      { return _thermalOpacity; }
    virtual void        setThermalOpacity(double val);

    virtual void        setFocalLength(qreal length);
    virtual void        setSensorSize(QSizeF size);
    // The resolution fields of the MAVLink message have 16 bits each, and resolution() reads them,
    // so a width or height above 65535 cannot come back unchanged.
    virtual void        setResolution(QSize resolution);
    virtual void        setZoomLevel(qreal level);
    virtual void        setFocusLevel(qreal level);
    virtual void        updateFov();
    virtual void        setCameraMode(CameraMode mode);
    virtual void        setPhotoMode(PhotoMode mode);
    virtual void        setPhotoLapse(qreal interval);
    virtual void        setPhotoLapseCount(int count);
    // The property uiShutterMode has no write function and this method is not invokable, so QML
    // can change the mode only through toggleUIShutterMode().
    virtual void        setUIShutterMode(CameraMode mode);

    // The handlers are virtual, so a subclass can react to a message in its own way. An override
    // that does not call the base version also skips whatever state and signals the base keeps for
    // that message.
    virtual void        handleSettings(const mavlink_camera_settings_t& settings);
    virtual void        handleCaptureStatus(const mavlink_camera_capture_status_t& capStatus);
    virtual bool        handleImageCapture(const mavlink_camera_image_captured_t& image);
    virtual void        handleStorageInfo(const mavlink_storage_information_t& st);
    virtual void        handleBatteryStatus(const mavlink_battery_status_t& bs);
    virtual void        handleTrackingGeoStatus(const mavlink_camera_tracking_geo_status_t& trackingGeoStatus);
    virtual void        handleVideoInfo(const mavlink_video_stream_information_t* vi);
    virtual void        handleVideoStatus(const mavlink_video_stream_status_t* vs);
    virtual void        handleTrackingImageStatus(const mavlink_camera_tracking_image_status_t* tis);
    // The detections of the newest detector frame; a frame keeps at most
    // kMaxTrackerDetections of them (the oldest go first).
    virtual void        handleTrackerDetection2d(const mavlink_tracker_detection_2d_t* detection);
    static constexpr int kMaxTrackerDetections = 256;
    virtual void        updateTrackerDetections();
    virtual void        requestStorageInfo();

    // Supported and enabled are separate bits: a status of 1 gives hasTracking() true and this
    // false, a status of 3 gives true for both. Clear just the enabled bit when tracking ends, or
    // the camera would look as if it could not track at all.
    virtual bool        trackingEnabled() const     { return _trackingStatus & TRACKING_ENABLED; }
    virtual void        setTrackingEnabled(bool set);
    virtual TrackingStatus trackingStatus() const   { return _trackingStatus; }
    virtual QGeoCoordinate trackingCoordinate();
    virtual double      trackingDistance();
    // A comparison and not a bit test: idle, error or any other number gives false. The rectangle
    // getter below does not check this, so look at the status before using the rectangle.
    virtual bool        trackingImageStatus() const { return _trackingImageStatus.tracking_status == CAMERA_TRACKING_STATUS_FLAGS_ACTIVE; }
    // The rectangle shares trackingImageStatusChanged with the status above. Update both members
    // first and emit afterwards, or QML would pair a new status with an old rectangle.
    virtual QRectF      trackingImageRect() const   { return _trackingImageRect; }
    virtual QmlObjectListModel* trackerDetections() { return &_trackerDetections; }
    virtual void        setRoiLocation(const QGeoCoordinate& coordinate);
    virtual void        setRoiNone();
    virtual bool        GPOIEnabled() const         { return _GPOIEnabled; }
    virtual void        setGPOIEnabled(bool enabled);
    // True for every vendor but the one named here. The match is exact and case-sensitive, so a
    // different spelling or an empty vendor also gives true. The property is declared CONSTANT, so
    // _vendor has to be set before QML first reads it.
    virtual bool        adaptiveGimbalRate() const  { return _vendor != QLatin1String("NextVision"); }

    virtual QmlObjectListModel* storages()          { return &_storages; }
    // The indexes and the empty checks are worked out from the storages on each call and not kept,
    // so they cannot go stale in C++. QML still needs storagesChanged to ask again.
    virtual int         storageIndex()              { return _findStorageIndexInUse(); }
    virtual int         usbStickIndex()             { return _findStorageIndex(OrvCameraStorageInfo::STORAGE_USB_STICK); }
    // Despite the name this is the index of the storage of type SD, not the index of a camera.
    virtual int         cameraIndex()               { return _findStorageIndex(OrvCameraStorageInfo::STORAGE_SD); }
    virtual bool        allUsbStorageEmpty()        { return _isAllUsbStorageEmpty(); }
    virtual bool        allNonUsbStorageEmpty()     { return _isAllNonUsbStorageEmpty(); }
    // This one is a stored flag, unlike the two checks above, and has its own signal,
    // gcsStorageEmptyChanged.
    virtual bool        gcsStorageEmpty() const     { return _gcsStorageEmpty; }

    // The base class offers no actions. A subclass that has some returns its own list.
    virtual QStringList assignableActions()         { return QStringList(); }
    virtual void        cameraAction(QString action);
    virtual void        checkForVideoStreams();
    virtual bool        isIsrCamera() const;
    virtual bool        isNextVisionCamera() const;
    virtual bool        isUSBCamera() const;
    virtual bool        isFpv() const               { return _isFpv; }
    virtual bool        isFollowTargetAllowed()     { return true; }
    // An empty optional means that no offset is known, which differs from an offset of 0.0.
    // Callers have to test it before reading the value.
    virtual std::optional<double> pitchOffsetDeg() const { return _pitchOffsetDeg; }

    // Photo log and flight id (called by the vehicle and by the camera manager).
    void            onFlightUUIDChanged(quint64 uid);
    QList<QUrl>     remove(const QSet<QString>& ids);
    bool            isPhotoFromCurrentSession(int index) const;
    QString         cacheFile() const                   { return _cacheFile; }
    bool            definitionCached() const            { return _cached; }
    // Counts the records in the map. The map has one record for each key, so a photo reported
    // twice under the same index counts once.
    int             photoLogSize() const                { return _photoLog.count(); }
    bool            resetting() const                   { return _resetting; }
    // A reference into this control: it is valid as long as the control lives, and it shows later
    // changes. Copy the struct to keep a snapshot.
    const mavlink_camera_information_t& info() const    { return _info; }

    // Needs no control, as it works on the text alone. The optional keeps a URL without a flight
    // id apart from an id of 0, which is also the starting value of _flightUid.
    static std::optional<quint64> _flightUidFromFileUrl(const QString& url);
    // The cache file of a definition URI and version (Parameters folder path given).
    static QString  definitionCacheFile(const QString& folder, const QString& uri, int version);
    // Whether a definition URI names a transport this station fetches from.
    static bool     definitionUriAllowed(const QString& uri);

    // Time scale for tests: every timer of the control runs this many times faster.
    static void     setTimeScaleForTesting(int divisor);

signals:
    // Carries identity, capabilities, lens and sensor data and also isBasic and hasTracking. The
    // last two depend on members other than _info, so a change of those members needs this signal
    // too.
    void    infoChanged();
    void    videoStatusChanged();
    void    photoStatusChanged();
    void    photoModeChanged();
    void    photoLapseChanged();
    void    photoLapseCountChanged();
    void    cameraModeChanged();
    void    uiShutterModeChanged();
    void    activeSettingsChanged();
    void    cameraSettingsChanged();
    void    batteryRemainingChanged();
    void    dataReady(QByteArray data);
    // Tells QML to read paramComplete, the facts and the camera kind checks again. _paramComplete
    // has to be true before this is emitted, or the bindings would read the old value and not ask
    // again.
    void    parametersReady();
    void    parameterError(Fact* fact, ParameterError error);
    void    zoomLevelChanged();
    void    focusLevelChanged();
    void    hfovChanged();
    void    currentFovChanged();
    void    streamsChanged();
    void    currentStreamChanged();
    void    thermalStreamChanged();
    void    autoStreamChanged();
    void    recordTimeChanged();
    void    streamLabelsChanged();
    void    thermalModeChanged();
    void    thermalOpacityChanged();
    void    meteringModeChanged();
    void    exposureModeChanged();
    void    spotPointChanged();
    void    trackingEnabledChanged();
    // Covers the list of storages, the three indexes and the two empty checks. Emit it also when
    // just the type or state of one storage changes, as the indexes may then differ although the
    // list is as long as before.
    void    storagesChanged();
    void    gcsStorageEmptyChanged();
    void    trackingCoordinateChanged();
    void    trackingDistanceChanged();
    void    trackingImageStatusChanged();
    void    trackerDetectionsChanged();
    void    photosRequestProgressStatusChanged();
    void    GPOIEnabledChanged();
    void    cameraControlReady(OrvCameraControl* pCamera);
    void    laserChanged();

public slots:
    void    trackerControlManual(double pitchUnitless, double yawUnitless);

protected slots:
    // The slots below are mostly virtual, so a connection made with a pointer to the base method
    // still ends in a subclass override. Do not connect the override a second time, or it would
    // run twice for one signal.
    virtual void    _initWhenReady();
    virtual void    _initCameraParameters();
    virtual void    _requestCaptureStatus();
    virtual void    _requestCameraSettings();
    virtual void    _requestAllParameters();
    virtual void    _requestParamUpdates();
    virtual void    _downloadFinished();
    // The vehicle id and component tell whose answer this is, which matters when several cameras
    // get the same command. noReponseFromVehicle separates a command that nobody answered from one
    // that was answered with a result.
    virtual void    _mavCommandResult(int vehicleId, int component, MAV_CMD command, MAV_RESULT result, bool noReponseFromVehicle);
    virtual void    _dataReady(QByteArray data);
    virtual void    _armedChanged(bool armed);
    void            _parametersDone(uint8_t compID) override;
    virtual void    _streamTimeout();
    virtual void    _streamStatusTimeout();
    virtual void    _recTimerHandler();
    virtual void    _requestMissingPhotos();
    virtual void    _paramValueChanged();
    virtual void    _paramExtError(Fact* fact, PARAM_ACK error);
    // An empty hook, like _failed() below: a subclass can override it without calling the base
    // version.
    virtual void    _photoTaken() {}
    virtual void    _failed() {}
    void            _ftpCommandComplete();
    void            _ftpCommandError(QString msg);
    void            _disconnectFtpSlots();
    void            _updateGcsStorageEmpty();

protected:
    // Lets the test class reach the protected members, so a rename of one of them can break the
    // tests as well as the subclasses.
    friend class OrvCameraControlTest;

    virtual void    _setVideoStatus(VideoStatus status);
    virtual void    _setPhotoStatus(PhotoStatus status);
    // Not to be confused with setCameraMode(), which is the write function of the cameraMode
    // property and thus what QML calls.
    virtual void    _setCameraMode(CameraMode mode);
    // MAVLink numbers video streams from 1, and an id of 0 in a request stands for all streams.
    // The id is therefore not a position in _streams, which starts at 0.
    virtual void    _requestStreamInfo(uint8_t streamID);
    virtual void    _requestStreamStatus(uint8_t streamID);
    virtual void    _requestTrackingStatus();
    // This overload looks up the MAVLink stream id and the next one a name. The result is a
    // pointer into the control's own list, so do not delete it or keep it beyond a change of the
    // streams.
    virtual OrvVideoStreamInfo* _findStream(uint8_t streamID, bool report = true);
    virtual OrvVideoStreamInfo* _findStream(const QString& name);
    virtual OrvCameraStorageInfo* _findStorage(uint8_t id);
    virtual int     _findStorageIndexInUse();
    virtual int     _findStorageIndex(OrvCameraStorageInfo::StorageType type);
    virtual int     _findStorageIndexExclude(OrvCameraStorageInfo::StorageType type);
    virtual bool    _isAllUsbStorageEmpty();
    virtual bool    _isAllNonUsbStorageEmpty();
    virtual void    _takePhotoGCS();

    void            _requestSetCameraMode(CameraMode mode);
    bool            _isModeFactInProgress() const;

    // ---- command sending ----
    MAVLinkProtocol::CommandPayload _payload(MAV_CMD command) const;
    // Takes a payload such as _payload() builds for a command: make it, fill in the parameters,
    // then hand it over. It is passed by value, so changes made by the caller afterwards have no
    // effect on what is sent.
    void            _send(MAVLinkProtocol::CommandPayload payload);
    // Delays given to timers have to go through the test time scale. A timer started with a plain
    // number would keep its normal speed while the others run faster, which changes their order in
    // tests.
    int             _ms(int msecs) const;
    // Accepts just methods of this class that take no arguments and return nothing:
    // _requestCaptureStatus fits, _requestStreamInfo with its stream id does not. A pointer to a
    // virtual method still calls the override of a subclass.
    void            _later(int msecs, void (OrvCameraControl::*slot)());

    // ---- definition file ----
    void            _handleDefinitionFile(const QString& uri);
    void            _ftpRequest(const QString& uri);
    void            _ftpDownloadComplete(const QString& file, const QString& errorMsg);
    // A download of this camera's definition that still runs is cancelled, its folder removed.
    void            _abandonFtpDownload();
    void            _httpRequest(const QString& uri);
    void            _retryDownloadCameraDefinition(const QString& uri);
    // The bytes are passed as a changeable reference, as they are to the localization methods
    // below, which can replace text in them. A caller that needs the file as it was received has
    // to keep a copy before this call.
    bool            _loadCameraDefinitionFile(QByteArray& bytes);
    // Copying a DOM list or node is cheap and does not copy the XML: the copies refer to the same
    // document. The const here therefore protects the handle, not the document behind it.
    bool            _loadConstants(const QDomNodeList nodeList);
    bool            _loadSettings(const QDomNodeList nodeList);
    bool            _handleLocalization(QByteArray& bytes);
    bool            _replaceLocaleStrings(const QDomNode node, QByteArray& bytes);
    // Gives one option in three forms through the last three parameters: its name, its value as
    // text and its typed value. Use them only after a true result.
    bool            _loadNameValue(QDomNode option, const QString& factName, FactMetaData* metaData, QString& optName, QString& optValue, QVariant& optVariant);
    QStringList     _loadExclusions(QDomNode option);
    QStringList     _loadUpdates(QDomNode option);
    bool            _loadRanges(QDomNode option, const QString& factName, const QString& paramValue);
    void            _updateActiveList();
    // The rvalue reference makes the caller give the list away with std::move or a temporary. Do
    // not read the list after the call, as its content may have been moved out.
    void            _setActiveSettings(QStringList&& list);
    void            _removeUnknownEnumStrings();
    // requestUpdates: also re-read the parameters the changed one names (value changes only).
    void            _updateRanges(Fact* pFact, bool requestUpdates = true);
    void            _initRangeLimits();
    bool            _processCondition(const QString& condition);
    bool            _processConditionTest(const QString& conditionTest);
    Fact*           _activeFact(const char* name);
    Fact*           _completeFact(const char* name);

    // The type of the variable passed as target selects the overload: an int variable reads a
    // number, a bool a flag, a QString the text. Other types such as qreal do not compile, since a
    // changeable reference allows no conversion. Changing the type of a variable thus also changes
    // how its attribute is read.
    static bool     read_attribute(QDomNode& node, const char* tagName, bool& target);
    static bool     read_attribute(QDomNode& node, const char* tagName, int& target);
    static bool     read_attribute(QDomNode& node, const char* tagName, QString& target);
    static bool     read_value(QDomNode& element, const char* tagName, QString& target);

    // ---- photo log ----
    void            _photoLogReset();
    void            _photoLogSave(int imageIndex);
    void            _photoLogLoad();
    void            _photoLogWrite();
    void            _photoLogWriteLocked();
    void            _addTriggerPoint(const mavlink_camera_image_captured_t& image, bool checkValid);

    CameraMode                          _uiShutterMode      = CAM_MODE_UNDEFINED;
    // Has no initial value here, so the constructor has to fill it before any getter for
    // capabilities, lens or sensor is used.
    mavlink_camera_information_t        _info;
    bool                                _armed              = false;
    int                                 _version            = 0;
    bool                                _cached             = false;
    bool                                _paramComplete      = false;
    qreal                               _zoomLevel          = 0.0;
    qreal                               _focusLevel         = 0.0;
    // A negative size makes QSizeF::isValid() false, which marks a field of view that is not known
    // yet. A size of 0 by 0 would count as valid.
    QSizeF                              _currentFov         = QSizeF(-1, -1);
    // -1 is also what MAVLink's BATTERY_STATUS sends when the remaining charge is not estimated,
    // so 0 always means an empty battery.
    int                                 _batteryRemaining   = -1;
    QString                             _modelName;
    QString                             _vendor;
    QString                             _cacheFile;
    CameraMode                          _cameraMode         = CAM_MODE_UNDEFINED;
    PhotoMode                           _photoMode          = PHOTO_CAPTURE_SINGLE;
    qreal                               _photoLapse         = 1.0;
    // In MAVLink's command for starting an image capture, a count of 0 asks for pictures until the
    // capture is stopped, not for none.
    int                                 _photoLapseCount    = 0;
    // Starts as undefined and not as stopped, so a camera that has not reported yet can be told
    // from one that reported 0. The photo status below does the same.
    VideoStatus                         _videoStatus        = VIDEO_CAPTURE_STATUS_UNDEFINED;
    PhotoStatus                         _photoStatus        = PHOTO_CAPTURE_STATUS_UNDEFINED;
    // The names of all settings of the camera, while _activeSettings has those that apply at the
    // moment. An emptied list turns the camera back into a basic one for isBasic().
    QStringList                         _settings;
    QStringList                         _activeSettings;
    bool                                _storageSelectorAvailable = false;
    // The timers are members and not pointers, so they are destroyed with the control and need no
    // delete. QTimer has to be started and stopped in the thread the control lives in.
    QTimer                              _captureStatusTimer;
    QTimer                              _storageInfoTimer;
    // The storage request that follows a capture status; the statuses of one 100 ms
    // share it instead of each making a timer of its own.
    QTimer                              _storageRefreshTimer;
    // The list does not own its entries: their QObject parent does. Clearing the list frees
    // nothing, and deleting an entry leaves a dangling pointer unless it is also taken out here.
    // The same holds for _optionRanges.
    QList<OrvCameraOptionExclusion*>    _valueExclusions;
    QList<OrvCameraOptionRange*>        _optionRanges;
    // The choices of a parameter as they were before a range limited them, under the parameter's
    // name, so that they can be put back. Names and values are in two maps whose entries match by
    // position, so write both together.
    QMap<QString, QStringList>          _originalOptNames;
    QMap<QString, QVariantList>         _originalOptValues;
    QMap<QString, FactMetaData*>        _paramMetaData;
    int                                 _storageRetries     = 0;
    int                                 _captureRetries     = 0;
    int                                 _streamStatusRetries = 0;
    bool                                _resetting          = false;
    QTimer                              _recTimer;
    // A QElapsedTimer does not follow changes of the system clock, so setting the time during a
    // recording does not disturb it. Its elapsed() has no defined result before start().
    QElapsedTimer                       _recTime;
    quint32                             _recordTime         = 0;
    // Recording time that _recTime has not measured itself, for example when the camera was
    // already recording as the station connected.
    int                                 _recTimeOffset      = 0;
    QmlObjectListModel                  _storages;
    QMap<QString, QStringList>          _requestUpdates;
    QStringList                         _updatesToRequest;
    QTimer                              _updatesTimer;
    int                                 _currentStream      = 0;
    int                                 _expectedStreamCount = 1;
    QTimer                              _streamInfoTimer;
    QTimer                              _streamStatusTimer;
    QmlObjectListModel                  _streams;
    QStringList                         _streamLabels;
    ThermalViewMode                     _thermalMode        = THERMAL_BLEND;
    // The scale is not 0 to 1, as the starting value of 85.0 shows. An opacity for QML, which goes
    // from 0 to 1, needs a conversion.
    double                              _thermalOpacity     = 85.0;
    TrackingStatus                      _trackingStatus     = TRACKING_UNKNOWN;
    ZoomMode                            _zoomMode           = ZOOM_MODE_UNKNOWN;
    // Four numbers are enough for both forms of startTracking(): a rectangle takes four, a point
    // with a radius three.
    double                              _trackingRequest[4] = { 0, 0, 0, 0 };
    QGeoCoordinate                      _trackingCoordinate;
    double                              _trackingDistance   = 0.0;
    bool                                _GPOIEnabled        = false;
    // Three separate flags, so the source of the field of view, the target coordinate and the
    // target distance can change one by one.
    bool                                _hfovFromCamera     = true;
    bool                                _coordinateFromCamera = true;
    bool                                _distanceFromCamera = true;
    // Not started here, and elapsed() is undefined until it is. Check isValid() before using
    // either of these two timers to judge the age of a value.
    QElapsedTimer                       _coordinateUpdateTimer;
    QElapsedTimer                       _distanceUpdateTimer;
    int                                 _lastImageCount     = 0;
    // -1 means that no starting count is known. 0 could not serve for that, because a camera with
    // no pictures really reports 0.
    int                                 _initialImageCount  = -1;
    // A QMap is sorted by key, so walking through it gives the photos in index order even if late
    // records came out of order. Look up with value() or contains(): the [] operator on a missing
    // index would insert a zeroed record, and photoLogSize() would count it.
    QMap<int, mavlink_camera_image_captured_t> _photoLog;
    // The photo log lives in the settings file under this key; new records wait in
    // _photoLogPending until _photoLogWriteTimer writes them: each write rewrites the
    // whole settings file, so a burst of photos costs one write, not one per photo. A
    // record lost to a crash before the write comes back through the missing-photo
    // requests, as the camera still counts it.
    static constexpr int                kPhotoLogWriteDelayMSecs = 5000;
    QString                             _photoLogKey;
    QStringList                         _photoLogPending;
    QTimer                              _photoLogWriteTimer;
    QTimer                              _missingPhotosTimer;
    // Has no initial value here, so it has to be cleared in the constructor. trackingImageStatus()
    // reads it even before the first message arrives.
    mavlink_camera_tracking_image_status_t _trackingImageStatus;
    QTimer                              _trackingImageTimer;
    QRectF                              _trackingImageRect;
    int                                 _priority           = -1;
    std::optional<double>               _pitchOffsetDeg;
    // MAVLink counts single captures from 1 so that a command sent again is not taken for a new
    // one. Each new picture needs the next number, while a repeat of the same command keeps its
    // number.
    int                                 _captureSequence    = 1;
    quint64                             _flightUid          = 0;
    // The property uses this member directly instead of a getter, so QML can also write it and the
    // signal is then emitted for it. C++ code that changes it has to emit
    // photosRequestProgressStatusChanged itself.
    double                              _photosRequestProgress = 0.0;
    bool                                _requestingMissingPhotos = false;
    QmlObjectListModel                  _trackerDetections;
    // An int rather than a CameraMode, with -1 for no request, the same number as
    // CAM_MODE_UNDEFINED.
    int                                 _requestedCameraMode = -1;
    CameraMode                          _modeToRestore      = CAM_MODE_UNDEFINED;
    quint64                             _frameTimestamp     = 0;
    quint16                             _frameId            = 0;
    // Shared ownership: the laser lives until the last holder lets go, which can be after this
    // control is gone. The adapter below is a plain pointer that is null until one is made, so QML
    // has to cope with a null laser.
    QSharedPointer<Laser>               _laser;
    LaserUiAdapter*                     _laserUiAdapter     = nullptr;
    // A QPointer turns null when the manager is destroyed, and does not keep it alive. Test it on
    // each use and not just once.
    QPointer<OrvCameraManager>          _cameraManager;
    QString                             _definitionUri;
    bool                                _retryOverHttp      = true;
    int                                 _definitionAttempts = 0;
    bool                                _definitionFailureShown = false;
    // Also turns null with its object. It is typed as QObject, so the header needs no FTP type,
    // and calling FTP methods requires a cast first.
    QPointer<QObject>                   _ftpManager;
    // The control is the sole owner: resetting this pointer or deleting the control destroys the
    // folder object. Read or move the downloaded file before that happens.
    std::unique_ptr<OrvTemporaryFolder> _ftpFolder;         // the running FTP download goes here
    bool                                _isFpv              = false;
    bool                                _gcsStorageEmpty    = false;
    QTimer                              _gcsStorageTimer;
    // QMutex is not recursive: a method that holds it and calls another that locks it blocks for
    // ever. Check this before moving a call between _photoLogWrite() and _photoLogWriteLocked().
    QMutex                              _captureMutex;
    QElapsedTimer                       _trackerControlTimer;
    Vehicle*                            _cameraVehicle      = nullptr;

    // Static, so one value applies to every control in the process, and a test that changes it has
    // to put it back. With a divisor of 100 the photo log delay of 5000 ms becomes 50 ms.
    static int                          _timeDivisor;
};
