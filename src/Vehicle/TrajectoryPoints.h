#pragma once

#include <QGeoCoordinate>
#include <QObject>
#include <QVariantList>

#include <functional>

class Vehicle;

// The path a vehicle flies while armed, as a trail of straight segments for the map, from
// the positions of its own senders only (Vehicle::coordinateFromOwnSender): a point is
// added where the direction of travel changes, otherwise the last point moves with the
// vehicle. Steps are at least 100 ms and a few metres apart; above
// 10000 points the trail is thinned.
class TrajectoryPoints : public QObject
{
    Q_OBJECT

public:
    static constexpr int    kReservedPoints     = 10000;
    static constexpr int    kMinStepMsecs       = 100;
    static constexpr double kAzimuthTolerance   = 1.5;

    // Milliseconds of a steady clock; the default is the process's monotonic clock.
    using Clock = std::function<qint64()>;

    TrajectoryPoints(Vehicle* vehicle, QObject* parent);
    TrajectoryPoints(Vehicle* vehicle, QObject* parent, Clock clock);

    void start();
    void stop();

    Q_INVOKABLE QVariantList list() const { return _points; }

    double distanceTolerance() const { return _distanceTolerance; }

    // Removes every third point, starting with the second, and keeps the last.
    static void thin(QVariantList& points);

    // The track as it is now, and back to it: the points recorded since are taken back
    // (all of them when the track was cleared since; none when it was thinned since).
    struct Checkpoint {
        int         count = 0;
        QVariant    last;
        double      lastAzimuth = 0;
        qint64      stepStartMs = -1;
        quint64     clears = 0;
        quint64     thins = 0;
    };
    Checkpoint checkpoint() const;
    void restore(const Checkpoint& checkpoint);

public slots:
    void clear();

signals:
    void pointAdded(QGeoCoordinate coordinate);
    void updateLastPoint(QGeoCoordinate coordinate);
    void pointsCleared();
    void pointsUpdated();

private slots:
    void _vehicleCoordinateChanged(QGeoCoordinate coordinate);

private:
    void _updateDistanceTolerance();

    Vehicle*        _vehicle;
    QVariantList    _points;
    Clock           _clock;
    qint64          _stepStartMs = -1;      // -1: no step recorded yet
    double          _lastAzimuth;
    double          _distanceTolerance = 2.0;
    QMetaObject::Connection _coordinateConnection;
    quint64         _clears = 0;
    quint64         _thins = 0;
};
