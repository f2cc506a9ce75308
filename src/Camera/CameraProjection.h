#pragma once

#include <QFutureWatcher>
#include <QGeoCoordinate>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantList>
#include <QVector>

#include "OrvLoggingCategory.h"

ORV_DECLARE_LOGGING_CATEGORY(CameraProjectionLog)

class OrvCameraControl;
class OrvCameraManager;
class Vehicle;

// The ground footprint of a vehicle's current camera: the four corners where the edges
// of its field of view meet flat ground below the vehicle, for the fly-view map. The
// corners are computed on the global thread pool (one computation at a time) from a
// snapshot of the inputs taken on the main thread at each tick of a timer, and
// published on the main thread when a corner moved more than a metre.
class CameraProjection : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList     projectionPolygon   READ projectionPolygonList  NOTIFY projectionPolygonChanged)
    Q_PROPERTY(QGeoCoordinate   vehicleCoordinate   READ vehicleCoordinate      NOTIFY projectionPolygonChanged)
    Q_PROPERTY(int              polygonLength       READ polygonLength          NOTIFY polygonLengthChanged)

public:
    CameraProjection(Vehicle* vehicle, OrvCameraManager* cameraManager);
    ~CameraProjection() override;

    static constexpr int kDefaultIntervalMsecs = 33;

    Q_INVOKABLE void setMinUpdateInterval(int intervalMs);

    // The published corners (none or four, near edge first and last).
    QVector<QGeoCoordinate> projectionPolygon() const;
    QVariantList    projectionPolygonList() const;
    QGeoCoordinate  vehicleCoordinate() const;
    int             polygonLength() const;
    int             updateInterval() const { return _timer.interval(); }
    bool            updating() const { return _timer.isActive(); }

    struct Inputs {
        QGeoCoordinate  coordinate;     // altitude: height above ground
        double          hfov  = 0;      // degrees
        double          vfov  = 0;      // degrees
        double          yaw   = 0;      // degrees clockwise from north
        double          pitch = 0;      // degrees, -90 straight down
    };
    // The four corners for these inputs (no smoothing), or none when one is not valid.
    static QVector<QGeoCoordinate> footprint(const Inputs& inputs);

signals:
    void projectionPolygonChanged();
    void polygonLengthChanged();

private slots:
    void _currentCameraChanged();
    void _update();
    void _onPolygonComputed();

private:
    bool    _computePolygon();
    void    _clearPolygon();
    double  _getAltitude();

    Inputs                      _inputs;
    QPointer<OrvCameraManager>  _cameraManager;
    QPointer<Vehicle>           _vehicle;
    QTimer                      _timer;
    QFuture<bool>               _future;
    QFutureWatcher<bool>        _watcher;
    mutable QMutex              _mutex;
    QVector<QGeoCoordinate>     _polygon;
    QVector<QGeoCoordinate>     _workPolygon;
};
