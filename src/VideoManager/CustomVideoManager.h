#pragma once

#include "ExtVideoReceiver.h"
#include "VideoManager.h"

/// The build's video manager: keeps the values the EO receiver decodes from the
/// stream's metadata (field of view, tracked target, frame time and id).
class CustomVideoManager : public VideoManager, public VideoMetadataTarget
{
    Q_OBJECT

public:
    CustomVideoManager(OrvApplication* app, OrvToolbox* toolbox);

    double hfov() override;
    QGeoCoordinate trackingCoordinate() override { return _trackingCoordinate; }
    double trackingDistance() override { return _trackingDistance; }
    quint64 frameTimestamp() override { return _frameTimestamp; }
    quint16 frameId() override { return _frameId; }

    // Called on the manager's thread (the receiver queues them there).
    void setHFOV(double hfov) override;
    void setTrackingCoordinate(double latitude, double longitude, double altitude) override;
    void setTrackingCoordinate(const QGeoCoordinate& coordinate);
    void setTrackingDistance(double distance) override;
    void setFrameTimestamp(unsigned long long timestamp) override;
    void setFrameId(unsigned short id) override;

private:
    double _hfov;
    QGeoCoordinate _trackingCoordinate;
    double _trackingDistance;
    quint64 _frameTimestamp = 0;
    quint16 _frameId = 0;
};
