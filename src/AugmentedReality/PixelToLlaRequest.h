#pragma once

#include "MAVLinkLib.h"
#include "OrvLoggingCategory.h"
#include "Utility/Result.h"

#include <QDebug>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <cstdint>
#include <memory>

ORV_DECLARE_LOGGING_CATEGORY(PixelToLlaRequestLog)

class Vehicle;

/// One outstanding request to the vehicle for the ground position of a picture point,
/// with its own single-shot time-out that starts at construction.
class PixelToLlaRequest : public QObject
{
    Q_OBJECT

public:
    PixelToLlaRequest(uint64_t uid, uint64_t imageTimestamp, float relativeX, float relativeY, uint8_t cameraId,
                      int timeoutMsecs);

    uint64_t uid() const { return _uid; }
    uint64_t imageTimestamp() const { return _imageTimestamp; }
    float relativeX() const { return _relativeX; }
    float relativeY() const { return _relativeY; }
    uint8_t cameraId() const { return _cameraId; }

    void restartTimer(int intervalMsecs);
    int timerInterval() const { return _timer.interval(); }
    bool timerActive() const { return _timer.isActive(); }

signals:
    void timeout();

private:
    const uint64_t _uid;
    const uint64_t _imageTimestamp;
    const float _relativeX;
    const float _relativeY;
    const uint8_t _cameraId;
    QTimer _timer;
};

QDebug operator<<(QDebug debug, const PixelToLlaRequest& request);

/// The requests outstanding with one vehicle: sends each as PIXEL_TO_LLA_REQUEST, follows
/// its acknowledgement and result, and reports every outcome (result, rejection,
/// time-out) once through pixelToLlaResultAvailable. Main thread only.
class PixelToLlaRequestHandler : public QObject
{
    Q_OBJECT

public:
    static constexpr uint8_t kSenderComponentId = 190;
    static constexpr int kResultTimeoutMsecs = 10000;

    explicit PixelToLlaRequestHandler(Vehicle* vehicle, QObject* parent = nullptr);
    ~PixelToLlaRequestHandler() override;

    /// Drops every outstanding request silently and serves the new vehicle.
    void setVehicle(Vehicle* vehicle);
    Vehicle* vehicle() const;

    Result<void> addRequest(const std::shared_ptr<PixelToLlaRequest>& request);
    /// How long an accepted request waits for its result (10 s).
    void setResultTimeoutMsecs(int msecs) { _resultTimeoutMsecs = msecs; }
    int outstandingCount() const { return _requests.count(); }

signals:
    void pixelToLlaResultAvailable(mavlink_pixel_to_lla_result_t result);

private slots:
    void _onRequestTimeout();
    void _handleMavlinkMessage(const mavlink_message_t& message);

private:
    QPointer<Vehicle> _vehicle;
    QMetaObject::Connection _vehicleConnection;
    QMap<uint64_t, std::shared_ptr<PixelToLlaRequest>> _requests;
    int _resultTimeoutMsecs = kResultTimeoutMsecs;
};

Q_DECLARE_METATYPE(mavlink_pixel_to_lla_result_t)
