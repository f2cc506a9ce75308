/*
 * Turns the MAVLink traffic of a vehicle into camera controls that QML can show and that a
 * joystick or keyboard can steer. Messages come in through the slot _mavlinkMessageReceived(), for
 * which the class has a protected handler per kind of camera message, and _createCameraControl()
 * supplies the object that then stands for a camera. State goes out through properties, whose
 * notify signals keep QML bindings current. The handlers and the control factory are virtual, so a
 * derived manager can replace one step and keep the rest.
 */
#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include "MAVLinkLib.h"
#include "OrvLoggingCategory.h"
#include "QmlObjectListModel.h"
#include "VelocityLimits.h"

ORV_DECLARE_LOGGING_CATEGORY(CameraManagerLog)

class Joystick;
class KeyboardControl;
class OrvCameraControl;
class OrvVideoStreamInfo;
class Vehicle;

// The three custom camera actions a joystick button or key can cycle.
namespace Camera {
// Gives the namespace a meta-object of its own. Q_ENUM_NS below needs it, because there is no
// QObject class here to carry the names of the enum values.
Q_NAMESPACE
enum CustomCameraAction { CUSTOM_ACTION_1 = 0, CUSTOM_ACTION_2 = 1, CUSTOM_ACTION_3 = 2 };
Q_ENUM_NS(CustomCameraAction)
} // namespace Camera

// Makes the argument types of removed() and removePhotosWithURI() known to the meta-type system,
// which a QVariant or a queued connection needs in order to carry them.
Q_DECLARE_METATYPE(QSet<QString>)
Q_DECLARE_METATYPE(QList<QUrl>)

/// The MAVLink cameras of one vehicle: found from the heartbeats of components 100 to
/// 105, one camera control each, the current camera, and the routing of the camera
/// messages of the vehicle to their camera.
class OrvCameraManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QmlObjectListModel*  cameras                 READ cameras                NOTIFY camerasChanged)
    Q_PROPERTY(QStringList          cameraLabels            READ cameraLabels           NOTIFY cameraLabelsChanged)
    Q_PROPERTY(OrvCameraControl*    currentCameraInstance   READ currentCameraInstance  NOTIFY currentCameraChanged)
    Q_PROPERTY(int                  currentCamera           READ currentCamera          WRITE _setCurrentCamera NOTIFY currentCameraChanged)
    Q_PROPERTY(qlonglong            imagesToDownload        READ imagesToDownload       NOTIFY imagesToDownloadChanged)
    Q_PROPERTY(QString              downloadStatus          READ downloadStatus         NOTIFY downloadStatusChanged)
    Q_PROPERTY(bool                 storeOnBoard            READ storeOnBoard           WRITE setStoreOnBoard NOTIFY storeOnBoardChanged FINAL)

public:
    explicit OrvCameraManager(Vehicle* vehicle);
    ~OrvCameraManager() override;

    // The camera components a vehicle may have (MAV_COMP_ID_CAMERA .. MAV_COMP_ID_CAMERA6).
    static bool isCameraComponent(int compId) { return compId >= MAV_COMP_ID_CAMERA && compId <= MAV_COMP_ID_CAMERA6; }

    // Hands out the address of a member: the model belongs to the manager and ends with it, so
    // callers must neither delete it nor keep it longer.
    virtual QmlObjectListModel* cameras()               { return &_cameras; }
    virtual QStringList         cameraLabels() const    { return _cameraLabels; }
    virtual int                 currentCamera() const   { return _currentCamera; }
    virtual int                 priorityCamera();
    virtual OrvCameraControl*   currentCameraInstance();
    // The currentCamera property writes through _setCurrentCamera(), which ends here with force
    // false; only C++ callers can pass true.
    virtual void                setCurrentCamera(int index, bool force);
    virtual OrvVideoStreamInfo* currentStreamInstance();
    virtual OrvVideoStreamInfo* thermalStreamInstance();
    virtual QStringList         assignableActions();
    virtual qlonglong           imagesToDownload() const { return _imagesToDownload; }
    virtual QString             downloadStatus() const  { return _downloadStatus; }

    Q_INVOKABLE void startVideoRecording();
    Q_INVOKABLE void stopVideoRecording();
    Q_INVOKABLE bool isRecording();

    bool    storeOnGCS() const;
    bool    storeOnBoard() const                        { return _storeOnBoard; }
    bool    isActiveVehicle() const;
    Vehicle* vehicle() const                            { return _vehicle; }
    /// Attaches a keyboard control's camera signals (the key list) or its tracker
    /// rates (the tracker control) to this manager, or detaches them.
    void connectToKeyboardControl(KeyboardControl* control, bool connect);
    // Points into this object, like cameras(): valid as long as the manager, and not the caller's
    // to delete.
    VelocityLimits* velocityLimits()                    { return &_velocityLimits; }

    // Time scale for tests: the camera timeouts run this many times faster.
    static void setTimeScaleForTesting(int divisor);

signals:
    void camerasChanged();
    void cameraLabelsChanged();
    // Notifies two properties, the index and the instance. Bindings on currentCameraInstance
    // refresh through this signal alone, so it matters also when the index stays the same but
    // another camera control takes that place.
    void currentCameraChanged();
    void currentCameraDeleted();
    void streamChanged();
    void imageCaptured(QString uri, QString vehicleName);
    void imageCaptureFailure();
    void imagesToDownloadChanged();
    void downloadStatusChanged();
    void removePhotosWithURI(QList<QUrl> uris);
    void storeOnBoardChanged();

public slots:
    void photoDownloadStatus(qlonglong downloadedImageCount, qlonglong imagesToDownloadCount);
    void removed(QSet<QString> ids);
    void cameraControlReady(OrvCameraControl* pCamera);
    void setStoreOnBoard(bool storeOnBoard);
    void _activeJoystickChanged(Joystick* joystick);
    void _cameraTrackControl(double pitchUnitless, double yawUnitless);

protected slots:
    // These slots are virtual, so a connection made to the base class slot still runs the override
    // of a derived manager.
    virtual void _vehicleReady(bool ready);
    virtual void _mavlinkMessageReceived(const mavlink_message_t& message);
    virtual void _cameraTimeout();
    // The next thermal palette and the next value of a custom camera action: nothing for
    // a plain camera manager; the build's manager cycles its camera's parameters.
    virtual void _thermalNextPalette() {}
    // Does nothing with the action by default; Q_UNUSED only keeps the compiler from warning about
    // the unread argument.
    virtual void _nextCameraCustomAction(Camera::CustomCameraAction action) { Q_UNUSED(action) }
    virtual void _onRegistryLoadedChanged(bool loaded);

protected:
    // Notes on one camera component, kept apart from its camera control so that they can exist
    // before the camera has sent its information. It is a QObject for the sake of parent
    // ownership; without Q_OBJECT it can have no signals or slots of its own.
    class CameraStruct : public QObject
    {
    public:
        // Starting the timer here makes elapsed() valid at once: until the first restart it counts
        // from the creation of the entry. An unstarted QElapsedTimer has no defined elapsed time.
        CameraStruct(QObject* parent, uint8_t compID_) : QObject(parent), compID(compID_) { lastHeartbeat.start(); }
        QElapsedTimer   lastHeartbeat;
        bool            infoReceived = false;
        uint8_t         compID;
    };

    // A property setter takes a single argument, so this supplies the second one. It may stay
    // protected, since the code moc generates to call it is a member of the class. It is not
    // virtual itself but calls a virtual method, so an override of setCurrentCamera() also serves
    // QML.
    void _setCurrentCamera(int index) { setCurrentCamera(index, false); }

    // Camera actions of the active joystick (and the camera controls of the views).
    virtual void _stepZoom(int direction);
    virtual void _startZoom(int direction);
    virtual void _stopZoom();
    virtual void _stepCamera(int direction);
    virtual void _stepStream(int direction);
    virtual void _triggerCamera();
    virtual void _toggleCameraMode();
    virtual void _toggleVideoRecording();
    virtual void _triggerCamToggleVid();
    virtual void _toggleThermal();
    virtual void _switchThermalOn();
    virtual void _switchThermalOff();
    virtual void _cameraAction(const QString& action);

    virtual OrvCameraControl* _findCamera(int compID);
    virtual void _requestCameraInfo(int compID);
    // The handlers take the whole message, not a decoded payload, because the component id of the
    // sender stands in the message header. _createCameraControl(), which gets only a payload,
    // needs that id as a separate argument.
    virtual void _handleHeartbeat(const mavlink_message_t& message);
    virtual void _handleCameraInfo(const mavlink_message_t& message);
    virtual void _handleStorageInfo(const mavlink_message_t& message);
    virtual void _handleCameraSettings(const mavlink_message_t& message);
    virtual void _handleCaptureStatus(const mavlink_message_t& message);
    virtual void _handleVideoStreamInfo(const mavlink_message_t& message);
    virtual void _handleVideoStreamStatus(const mavlink_message_t& message);
    virtual void _handleImageCapture(const mavlink_message_t& message);
    virtual void _handleBatteryStatus(const mavlink_message_t& message);
    virtual void _handleTrackingGeoStatus(const mavlink_message_t& message);
    virtual void _handleTrackingImageStatus(const mavlink_message_t& message);
    virtual void _handleTrackerDetection2d(const mavlink_message_t& message);

    // Makes the camera control of a camera that sent its information.
    virtual OrvCameraControl* _createCameraControl(const mavlink_camera_information_t* info, int compID);

    int _ms(int msecs) const;

    // A plain pointer: unlike the QPointer members below, it does not turn null when its object is
    // deleted.
    Vehicle*                        _vehicle;
    QmlObjectListModel              _cameras;
    QStringList                     _cameraLabels;
    // Starts at 0 while the list of cameras is still empty, so the index alone does not prove that
    // a camera is there.
    int                             _currentCamera = 0;
    // This timer and the next are invalid until start() is called on them; isValid() tells the
    // difference.
    QElapsedTimer                   _lastZoomChange;
    QElapsedTimer                   _lastCameraChange;
    QTimer                          _cameraTimer;
    // Keyed by text although compID is a number, so each lookup has to build its key in the same
    // way. The map holds plain pointers: removing an entry does not delete its CameraStruct.
    QMap<QString, CameraStruct*>    _cameraInfoRequest;
    qlonglong                       _imagesToDownload = 0;
    QString                         _downloadStatus;
    bool                            _storeOnBoard = true;
    VelocityLimits                  _velocityLimits;
    // The input devices are not owned. A QPointer turns null when its object is deleted, so it has
    // to be tested before each use.
    QPointer<Joystick>              _activeJoystick;
    QPointer<KeyboardControl>       _keyboardCameraControl;
    QPointer<KeyboardControl>       _keyboardTrackerControl;

    // One value for the whole process: a test that changes it affects the other managers too,
    // until it is set back.
    static int                      _timeDivisor;
};
