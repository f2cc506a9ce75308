#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>

#include "FakeVehicle.h"

// A MAVLink camera on one component of a FakeVehicle (100 by default): heartbeats,
// CAMERA_INFORMATION with its definition address, settings, storages, capture status,
// photos (CAMERA_IMAGE_CAPTURED), video streams, tracking statuses and detector
// reports. Commands addressed to its component are answered by the camera itself:
// accepted, or as scripted per command (any result, or no answer at all).
class FakeCamera : public QObject
{
    Q_OBJECT

public:
    struct Storage {
        uint8_t     id = 1;
        uint8_t     status = STORAGE_STATUS_READY;
        uint8_t     type = STORAGE_TYPE_SD;
        float       total = 16384;
        float       used = 1024;
        float       available = 15360;
        uint8_t     usage = STORAGE_USAGE_FLAG_SET | STORAGE_USAGE_FLAG_PHOTO;
        QByteArray  name = "SD card";
    };
    struct Stream {
        uint8_t     id = 1;
        QByteArray  name = "Main";
        QByteArray  uri = "rtsp://127.0.0.1:8554/main";
        uint16_t    flags = VIDEO_STREAM_STATUS_FLAGS_RUNNING;
        uint16_t    width = 1920;
        uint16_t    height = 1080;
        uint16_t    hfov = 60;
        uint8_t     type = VIDEO_STREAM_TYPE_RTSP;
    };
    // How one command is answered; the default is ACCEPTED at once.
    struct Answer {
        MAV_RESULT  result = MAV_RESULT_ACCEPTED;
        bool        silent = false;         // never answered
        int         ignoreFirst = 0;        // the first copies unanswered
    };

    FakeCamera(FakeVehicle* vehicle, int componentId = MAV_COMP_ID_CAMERA, QObject* parent = nullptr);
    // A camera gone before its vehicle answers no more of the vehicle's commands.
    ~FakeCamera() override;

    int componentId() const { return _componentId; }

    // ---- identity ----
    mavlink_camera_information_t& info() { return _info; }
    void setDefinitionUri(const QByteArray& uri, uint16_t version);
    void setNames(const QByteArray& vendor, const QByteArray& model);
    void setFlags(uint32_t flags) { _info.flags = flags; }

    // ---- behaviour ----
    void startHeartbeats(int intervalMsecs = 1000);
    void stopHeartbeats();
    void setAnswer(int command, const Answer& answer) { _answers[command] = answer; }
    void setStorages(const QList<Storage>& storages) { _storages = storages; }
    void setStreams(const QList<Stream>& streams) { _streams = streams; }
    void setMode(uint8_t mode) { _mode = mode; }
    void setZoom(float zoom) { _zoom = zoom; }
    // Flight id written into the photo file names ("photos/<id>_IMG_<n>.jpg").
    void setFlightUid(quint64 uid) { _flightUid = uid; }
    // Where the photos' addresses point ("photos" by default; a photo service's
    // "http://host:port/DCIM", say), for photos counted from now on.
    void setPhotoFolder(const QByteArray& folder) { _photoFolder = folder; }
    // Photos the camera already holds when the station first asks.
    void addPhotos(int count);
    void setImageStatus(uint8_t status) { _imageStatus = status; }

    // ---- unsolicited messages ----
    void sendHeartbeat();
    void sendCameraInformation();
    void sendCaptureStatus();
    void sendImageCaptured(int index, int8_t result = 1);
    void sendStorageInformation();
    void sendSettings();
    void sendTrackingImageStatus(uint8_t status, uint8_t mode, float x, float y, float x2, float y2);
    void sendTrackingGeoStatus(int32_t lat, int32_t lon, float alt, float dist);
    void sendTrackerDetection(uint64_t timestampUs, uint32_t objectId, uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, int fromComponent = -1);
    void sendBatteryStatus(int8_t remaining);

    // ---- what the station did ----
    int     imageCount() const      { return _photos.count(); }
    bool    recording() const       { return _recording; }
    uint8_t mode() const            { return _mode; }
    float   zoom() const            { return _zoom; }
    int     trackingIntervalUs() const { return _trackingIntervalUs; }
    QList<FakeVehicle::ReceivedCommand> commands(int command = -1) const;

signals:
    void commandHandled(int command);

private:
    void _command(int transport, const FakeVehicle::ReceivedCommand& command);
    void _send(mavlink_message_t& message);
    mavlink_message_t _imageCaptured(int index, int8_t result) const;

    FakeVehicle*                        _vehicle;
    QPointer<FakeVehicle>               _vehicleAlive;
    int                                 _componentId;
    mavlink_camera_information_t        _info;
    QTimer                              _heartbeatTimer;
    QTimer                              _trackingTimer;
    QHash<int, Answer>                  _answers;
    QHash<int, int>                     _seen;
    QList<Storage>                      _storages;
    QList<Stream>                       _streams;
    QList<QByteArray>                   _photos;     // file urls by image index
    QByteArray                          _photoFolder = "photos";
    QList<FakeVehicle::ReceivedCommand> _commands;
    uint8_t                             _mode = CAMERA_MODE_IMAGE;
    uint8_t                             _imageStatus = 0;
    float                               _zoom = 1;
    float                               _focus = 0;
    bool                                _recording = false;
    quint64                             _flightUid = 1234;
    int                                 _trackingIntervalUs = -1;
    uint8_t                             _seq = 0;
};
