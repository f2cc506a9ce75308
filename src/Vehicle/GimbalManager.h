/*
 * Declares the one object in which a vehicle's gimbal messages, gimbal commands and derived ground
 * points meet. Messages enter through handleMavlinkMessages, which hands them on by id; manager
 * information and status create the records in _devices, and attitude reports update the angles.
 * The first manager information moves the angles from the mount message to the device's attitude
 * status for good. QML reads the results as properties and steers through the invokable methods.
 * Timers and terrain results come back through private slots.
 */
#pragma once

#include <QElapsedTimer>
#include <QGeoCoordinate>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

#include "GimbalDeviceInformation.h"
#include "MAVLinkLib.h"
#include "OrvLoggingCategory.h"
#include "TerrainIntersection.h"

// Also used by GimbalDeviceInformation, which logs its destruction under this category.
ORV_DECLARE_LOGGING_CATEGORY(GimbalManagerLog)

class FocusPoint;
class LinkInterface;
class MAVLinkProtocol;
class TerrainAtCoordinateQuery;
class Vehicle;

// The vehicle's client of the MAVLink gimbal protocol. It finds the gimbal managers of
// the vehicle, reads the gimbal's identity and firmware version, turns attitude reports
// into roll, pitch and yaw for the UI and an earth-frame orientation for the camera
// geometry, steers the gimbal (rates, angles, steps, presets; the mount protocol until
// the vehicle shows a gimbal manager), points it at regions of interest, follows the
// point a tracking payload reports and computes the camera's field-of-view centre on
// the ground. One per vehicle, a child of it; main thread only.
class GimbalManager : public QObject
{
    Q_OBJECT

    Q_PROPERTY(bool             hasGimbal               READ hasGimbal              NOTIFY hasGimbalChanged)
    Q_PROPERTY(QString          firmwareVersion         READ firmwareVersion        NOTIFY firmwareVersionChanged)
    Q_PROPERTY(QString          firmwareVersionError    READ firmwareVersionError   NOTIFY firmwareVersionErrorChanged)
    Q_PROPERTY(double           gimbalRoll              READ gimbalRoll             NOTIFY gimbalRollChanged)
    Q_PROPERTY(double           gimbalPitch             READ gimbalPitch            NOTIFY gimbalPitchChanged)
    Q_PROPERTY(double           gimbalYaw               READ gimbalYaw              NOTIFY gimbalYawChanged)
    Q_PROPERTY(bool             roiSupported            READ roiSupported           NOTIFY roiSupportedChanged)
    Q_PROPERTY(bool             roiActive               READ roiActive              NOTIFY roiActiveChanged)
    Q_PROPERTY(QGeoCoordinate   roiCoordinate           READ roiCoordinate          NOTIFY roiCoordinateChanged)
    Q_PROPERTY(QGeoCoordinate   cfovCoordinate          READ cfovCoordinate         NOTIFY cfovCoordinateChanged)
    Q_PROPERTY(double           cfovAzimuth             READ cfovAzimuth            NOTIFY cfovCoordinateChanged)
    Q_PROPERTY(double           cfovDistance            READ cfovDistance           NOTIFY cfovCoordinateChanged)
    Q_PROPERTY(QGeoCoordinate   spiCoordinate           READ spiCoordinate          NOTIFY spiCoordinateChanged)
    Q_PROPERTY(bool             spiCoordinateStale      READ spiCoordinateStale     NOTIFY spiCoordinateStaleChanged)
    Q_PROPERTY(FocusPoint*      focusPoint              READ focusPoint             CONSTANT)
    Q_PROPERTY(QString          vendor                  READ vendor                 NOTIFY vendorChanged)
    Q_PROPERTY(QString          gimbalModel             READ gimbalModel            NOTIFY gimbalModelChanged)

public:
    // The component through which the payload reports its tracked point (SPI).
    static constexpr int    kSpiComponentId             = 197;
    static constexpr int    kThrottleMsecs              = 50;
    static constexpr int    kNudgeIntervalMsecs         = 200;
    // The constructor gives this to _cfovTimer as its interval, but does not start the timer
    // directly.
    static constexpr int    kCfovIntervalMsecs          = 1000;
    static constexpr int    kSpiStaleMsecs              = 5000;
    static constexpr int    kSpiExpiryMsecs             = 10000;
    // Marks MAV_CMD_DO_DIGICAM_CONTROL as a field-of-view centre report for the payload.
    static constexpr float  kCfovReportParam1           = 4269.0f;
    // A float can't hold this number exactly; the nearest value, and so the one sent, is
    // 123456792. A receiver has to compare with the rounded float.
    static constexpr float  kCfovReportParam2           = 123456789.0f;
    // Leaves out the yaw lock. In the gimbal protocol the yaw then follows the vehicle's heading,
    // while roll and pitch are held against the horizon.
    static constexpr uint32_t kCenterFlags              = GIMBAL_MANAGER_FLAGS_ROLL_LOCK | GIMBAL_MANAGER_FLAGS_PITCH_LOCK;

    // Needs a live vehicle, which becomes the parent and whose message signal is connected, and a
    // vehicleHost() that already exists, since settings and the controller role are read from it.
    explicit GimbalManager(Vehicle* vehicle);
    // The records in _devices are QObject children and go with the manager.
    ~GimbalManager() override;

    // Turns true with the first orientation report, not with the discovery of a gimbal manager.
    bool            hasGimbal() const               { return _hasGimbal; }
    QString         firmwareVersion() const         { return _firmwareVersion; }
    QString         firmwareVersionError() const    { return _firmwareVersionError; }
    // The three angles are in degrees and move in steps of more than 0.05, so they can lag
    // slightly behind the latest report.
    double          gimbalRoll() const              { return _roll; }
    double          gimbalPitch() const             { return _pitch; }
    double          gimbalYaw() const               { return _yaw; }
    bool            roiSupported() const            { return _roiSupported; }
    bool            roiActive() const               { return _roiActive; }
    QGeoCoordinate  roiCoordinate() const           { return _roiCoordinate; }
    QGeoCoordinate  cfovCoordinate() const          { return _cfovCoordinate; }
    // Azimuth and distance start as NaN, because 0 would be a real direction or distance. Test
    // them with std::isnan, as NaN is not even equal to itself.
    double          cfovAzimuth() const             { return _cfovAzimuth; }
    double          cfovDistance() const            { return _cfovDistance; }
    QGeoCoordinate  spiCoordinate() const           { return _spiCoordinate; }
    bool            spiCoordinateStale() const      { return _spiCoordinateStale; }
    FocusPoint*     focusPoint() const              { return _focusPoint; }
    QString         vendor() const                  { return _vendor; }
    QString         gimbalModel() const             { return _model; }

    // The earth-frame (north-east-down) orientation of the gimbal as w, x, y, z;
    // nothing until an attitude report gave one.
    struct Orientation { double w, x, y, z; };
    // An attitude report with all axes locked and a quaternion that is not of unit length empties
    // this again, so check the result at every use rather than once.
    std::optional<Orientation> absoluteOrientation() const;
    bool            managerInformationReceived() const { return _managerInformationReceived; }
    bool            trackingActive() const          { return _trackingActive; }
    bool            lastRoiLocationCurrent() const  { return _lastRoiLocationCurrent; }
    // The key is the component id of the gimbal manager, which may differ from the id of the
    // gimbal device. This is the live map: messages can add to it, and the manager keeps ownership
    // of the records.
    const QMap<uint8_t, GimbalDeviceInformation*>& gimbalDevices() const { return _devices; }

    // Minimum firmware versions by model, for gimbals whose vendor begins with "Quillon".
    static const QMap<QString, QString>& versionGimbalMap();

    // ---- regions of interest and tracking ----
    void setRoiLocation(const QGeoCoordinate& location, bool useTerrainAltitude, bool allowAsyncTerrain);
    void setRoiLocationFromPixelCoordinates(const QPointF& relativePosition);
    void setRoiActive(bool active);
    void setRoiCoordinate(const QGeoCoordinate& coordinate);
    void nudgePoi(const QGeoCoordinate& current, double lateralDeg, double elevationDeg);
    // Emits only on a real change, so repeated calls with the same value are silent.
    void setTrackingActive(bool active);

public slots:
    void handleMavlinkMessages(const mavlink_message_t& message);
    void pauseGimbalControl(bool bEnable);
    void setPitchYaw(double pitch, double yaw = 0.0);

signals:
    void hasGimbalChanged();
    void gimbalRollChanged();
    void gimbalPitchChanged();
    void gimbalYawChanged();
    void roiSupportedChanged();
    void roiActiveChanged();
    // Sent for each manager information message, even if nothing in it changed.
    void gimbalInfoChanged();
    void roiCoordinateChanged();
    void firmwareVersionChanged();
    void firmwareVersionErrorChanged();
    void trackingActiveChanged();
    // Also announces the azimuth and the distance, so all three values must be set before it is
    // emitted.
    void cfovCoordinateChanged();
    void spiCoordinateChanged();
    void spiCoordinateStaleChanged();
    // The version check emits this with false when a gimbal is too old; passing the check sends
    // nothing.
    void gimbalFirmwareCompatible(bool result);
    void gimbalModelChanged();
    void vendorChanged();

private slots:
    void _onRoiCoordinateFromImageComputed(std::optional<QGeoCoordinate> result);
    void _onCfovCoordinateComputed(std::optional<QGeoCoordinate> result);
    void _mavCommandResult(int vehicleId, int component, MAV_CMD command, MAV_RESULT result, bool noReponseFromVehicle);
    void _removeStaleDevices();
    void _onTrackingActiveChanged();
    void _roiTerrainDataReceived(bool success, QList<double> heights);
    void _computeCfovCoordinate();

public:
    Q_INVOKABLE void gimbalControlValue(double pitch, double yaw, double pitchRate, double yawRate, bool forceSend = false, uint32_t flags = 0);
    Q_INVOKABLE void gimbalControlManual(double pitchUnitless, double yawUnitless);
    Q_INVOKABLE void gimbalPitchStep(int direction);
    Q_INVOKABLE void gimbalYawStep(int direction);
    Q_INVOKABLE void centerGimbal();
    Q_INVOKABLE void pilotView();
    Q_INVOKABLE void toNadir();
    Q_INVOKABLE void setRoiNone();

private:
    // What the gimbal needs of the vehicle's current camera.
    struct CameraView {
        bool    hasZoom             = false;
        bool    adaptiveGimbalRate  = false;
        double  zoomLevel           = 1.0;
        double  hfov                = 0.0;
        double  vfov                = 0.0;
        bool    isIsrCamera         = false;
    };
    std::optional<CameraView> _currentCamera() const;

    // receiving
    void _handleHeartbeat(const mavlink_message_t& message);
    void _handleMountOrientation(const mavlink_message_t& message);
    void _handleGimbalManagerInformation(const mavlink_message_t& message);
    void _handleGimbalManagerStatus(const mavlink_message_t& message);
    void _handleGimbalDeviceInformation(const mavlink_message_t& message);
    void _handleGimbalDeviceAttitudeStatus(const mavlink_message_t& message);
    void _handleTrackingGeoStatus(const mavlink_message_t& message);
    // Finds or creates the record, so it doesn't matter whether information or status arrives
    // first.
    GimbalDeviceInformation* _addGimbalDeviceInformation(uint8_t componentId, uint8_t gimbalDeviceId);
    // Takes an int because it is also the slot for the records' periodic signal, which carries the
    // component id as an int.
    void _requestGimbalManagerInformation(int componentId);
    void _requestGimbalDeviceInformation(int componentId);
    void _requestMessage(int componentId, int messageId);
    void _checkFirmwareVersion(const QString& vendor, const QString& model);
    // Both attitude paths end here, so the change threshold and the detection of a gimbal are the
    // same for either protocol.
    void _detectOrientationChange(double roll, double pitch, double yaw);
    void _updateRoiSupported();

    // control
    void _processPitchAndYaw(double& pitch, double& yaw) const;
    bool _checkInControl(GimbalDeviceInformation* device);
    bool _mayControl() const;
    void _sendMountControl(double pitch, double yaw);
    void _clearLastRoiLocationCurrent(double pitch, double yaw);
    bool _sendOnPrimaryLink(const std::function<void(uint8_t systemId, uint8_t channel, mavlink_message_t* message)>& pack);

    // regions of interest, tracked point, field-of-view centre
    void _sendRoiLocation(GimbalDeviceInformation* device, const QGeoCoordinate& location);
    void _sendRoiCommand(GimbalDeviceInformation* device, MAV_CMD command, const QGeoCoordinate& location);
    void _sendCfovReport(GimbalDeviceInformation* device);
    void _spiTimeout();
    void _applyCfovSwitch(bool computeCfov);
    void _setRoiActiveValue(bool active);
    Eigen::Quaterniond _eigenOrientation() const;

    // Turns null as the vehicle's QObject part is destroyed, before its children are deleted,
    // hence the checks before each use.
    QPointer<Vehicle>           _vehicle;
    // Not owned, and may be null; this station's system id is then taken to be 255.
    MAVLinkProtocol*            _protocol = nullptr;

    bool                        _controlEnabled = true;
    bool                        _hasGimbal = false;
    // This and the vendor and model start as "Unknown", so the first real report differs from them
    // and is signalled.
    QString                     _firmwareVersion;
    QString                     _firmwareVersionError;
    QString                     _vendor;
    QString                     _model;
    // Starts true to fetch and check the first version. It is set again when the version text
    // changes, and cleared once the check has run.
    bool                        _versionCheckPending = true;

    double                      _roll = 0;
    double                      _pitch = 0;
    double                      _yaw = 0;
    // The identity rotation is only a placeholder; read it through absoluteOrientation(), which
    // looks at the flag below.
    Orientation                 _absoluteOrientation { 1, 0, 0, 0 };
    bool                        _absoluteOrientationValid = false;

    // Decides which message supplies the angles. Status messages create records without setting
    // it.
    bool                        _managerInformationReceived = false;
    QMap<uint8_t, GimbalDeviceInformation*> _devices;
    // The last combined result over all records, kept so that a signal goes out only when it
    // changes.
    bool                        _roiSupported = false;

    QElapsedTimer               _throttle;
    // The initial value is replaced in the constructor with the host's answer.
    bool                        _isController = true;
    unsigned                    _zeroRateCount = 0;

    bool                        _roiActive = false;
    // A default QGeoCoordinate is invalid, so isValid() tells whether a point has been set.
    QGeoCoordinate              _roiCoordinate;
    QGeoCoordinate              _pendingRoiLocation;
    QGeoCoordinate              _workingRoiLocation;
    bool                        _lastRoiLocationCurrent = false;
    // Turns null by itself when the query object is deleted.
    QPointer<TerrainAtCoordinateQuery> _roiTerrainQuery;
    QGeoCoordinate              _roiTerrainRequestCoordinate;
    bool                        _syncRoiFromTracking = false;
    bool                        _syncRoiFromCfov = false;
    // Milliseconds since the epoch, which need 64 bits. The constructor sets it to the current
    // time, so the first interval counts from the creation of the manager.
    qint64                      _lastNudgeMsecs = 0;

    QGeoCoordinate              _cfovCoordinate;
    double                      _cfovAzimuth;
    double                      _cfovDistance;
    QGeoCoordinate              _spiCoordinate;
    bool                        _spiCoordinateStale = false;
    bool                        _trackingActive = false;

    // Two separate calculators, each connected to its own slot, so a result for an image point
    // can't be taken for a field-of-view centre.
    TerrainIntersection         _imageTerrainIntersection;
    TerrainIntersection         _cfovTerrainIntersection;
    QTimer                      _cfovTimer;
    // Single-shot, unlike _cfovTimer: it fires once per start and must be started again for
    // another timeout.
    QTimer                      _spiTimer;
    // Holds one connection, so that it can be cut without touching others.
    QMetaObject::Connection     _cfovTimerConnection;

    // Set once in the constructor. Its property is CONSTANT and has no change signal, so the
    // pointer must not be replaced later.
    FocusPoint*                 _focusPoint = nullptr;
};
