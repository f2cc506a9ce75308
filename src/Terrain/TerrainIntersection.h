#pragma once

#include "OrvLoggingCategory.h"
#include "Utility/Result.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtPositioning/QGeoCoordinate>

#include <Eigen/Geometry>

#include <optional>

ORV_DECLARE_LOGGING_CATEGORY(TerrainIntersectionLog)

class TerrainAtCoordinateQuery;

/// Where a line of sight from a point in the air first meets the ground. The ray is
/// given by pitch and yaw, or by a camera orientation and a point of its image; the
/// terrain below it is sampled one straight profile (34 samples 30 m apart) at a time
/// and the search moves on profile by profile, at most ten of them. Each search ends
/// with one resultChanged. Main thread only.
class TerrainIntersection : public QObject
{
    Q_OBJECT

public:
    enum class State { Idle = 0, InProgress = 1, Error = 2, Success = 3, MaxIterationsReached = 4 };
    Q_ENUM(State)

    static constexpr int kPathSize = 34;
    static constexpr double kSampleDistance = 30.0; // metres between samples
    static constexpr unsigned kMaxIterations = 9;   // a miss of the tenth profile ends the search

    explicit TerrainIntersection(QObject* parent = nullptr);
    ~TerrainIntersection() override;

    /// Starts a search from `origin` (with altitude) along the ray `pitch` degrees above
    /// the horizontal and `yaw` degrees clockwise from north. An error means the
    /// arguments were refused and nothing changed.
    Result<void> query(const QGeoCoordinate& origin, double pitch, double yaw);

    /// Starts a search along the line of sight through the image point (relativeX,
    /// relativeY), 0..1 from the image's top-left corner, of a camera whose orientation
    /// turns its frame (x forward, y right, z down) into north-east-down at `origin`.
    Result<void> query(const QGeoCoordinate& origin, const Eigen::Quaterniond& orientation, double horizontalFov,
                       double verticalFov, double relativeX, double relativeY);

    State state() const { return _state; }
    std::optional<QGeoCoordinate> result() const { return _result; }
    /// The angles of the current (or last) search, in degrees.
    double pitch() const { return _pitch; }
    double yaw() const { return _yaw; }

signals:
    void resultChanged(std::optional<QGeoCoordinate> result);

private slots:
    void _terrainDataReceived(bool success, QList<double> heights);

private:
    Result<void> _samplePath(const QGeoCoordinate& start, double azimuth);
    void _queryTerrain();
    void _abandonPendingQuery();
    void _findIntersection();
    void _setState(State state);
    void _setResult(std::optional<QGeoCoordinate> result);

    QList<QGeoCoordinate> _path;
    State _state = State::Idle;
    unsigned _iterationCount = 0;
    QPointer<TerrainAtCoordinateQuery> _pendingQuery;
    QGeoCoordinate _rayOrigin;
    double _pitch = 0;
    double _yaw = 0;
    std::optional<QGeoCoordinate> _result;
};

Q_DECLARE_METATYPE(std::optional<QGeoCoordinate>)
