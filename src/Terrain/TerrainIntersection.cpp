/*
 * Finds the ground point a ray hits by walking along it in terrain profiles. A query checks its
 * arguments, drops a lookup still running and samples points from the origin along the yaw; the
 * lookup's answer fills in their heights, and the profile is then intersected with the ray in a
 * vertical plane. A miss starts the next profile at the end of the previous one, so control
 * circles through _samplePath, _queryTerrain, _terrainDataReceived and _findIntersection until a
 * hit, an error or the iteration limit. These steps share _path, and _pendingQuery marks the
 * lookup whose answer still counts.
 */
#include "TerrainIntersection.h"

#include "Math/geo_transforms.h"
#include "Math/linalg.h"
#include "TerrainQuery.h"

#include <QtCore/QtMath>

#include <cmath>

ORV_LOGGING_CATEGORY(TerrainIntersectionLog, "TerrainIntersectionLog")

namespace {

constexpr double kRadToDeg = 57.29577951308232;

Eigen::Vector3d toRadians(const QGeoCoordinate& coordinate)
{
    // The altitude stays in metres; the order latitude, longitude, altitude is the one handed to
    // lla2ned.
    return { qDegreesToRadians(coordinate.latitude()), qDegreesToRadians(coordinate.longitude()), coordinate.altitude() };
}

bool validOrigin(const QGeoCoordinate& origin)
{
    // QGeoCoordinate counts a position without altitude as valid, yet the ray needs a start
    // height, so a NaN altitude is refused separately.
    return origin.isValid() && !std::isnan(origin.altitude());
}

} // namespace

TerrainIntersection::TerrainIntersection(QObject* parent)
    : QObject(parent)
{
    // The static initializer runs the registrations once per process, which lets the signal's
    // optional argument travel through queued connections.
    static const int registered = [] {
        qRegisterMetaType<std::optional<QGeoCoordinate>>();
        return qRegisterMetaType<TerrainIntersection::State>();
    }();
    Q_UNUSED(registered)
    _path.reserve(kPathSize);
    // _samplePath assigns by index and relies on these kPathSize slots being there.
    for (int i = 0; i < kPathSize; ++i) {
        _path.append(QGeoCoordinate());
    }
}

// A query still in flight deletes itself when it finishes; its connection ends with
// this object.
TerrainIntersection::~TerrainIntersection() = default;

Result<void> TerrainIntersection::query(const QGeoCoordinate& origin, double pitch, double yaw)
{
    if (!validOrigin(origin)) {
        return tl::make_unexpected(util::Error("Invalid ray origin"));
    }
    if (std::isnan(pitch)) {
        return tl::make_unexpected(util::Error("Invalid pitch angle"));
    }
    if (std::isnan(yaw)) {
        return tl::make_unexpected(util::Error("Invalid yaw angle"));
    }
    qCDebug(TerrainIntersectionLog) << "query" << "ray origin:" << origin << "pitch:" << pitch << "yaw:" << yaw;

    // Dropping the old lookup comes after the checks, so a refused call leaves a running search
    // untouched, and before the members change, so a late answer cannot mix with the new ray.
    _abandonPendingQuery();
    _setState(State::InProgress);
    _rayOrigin = origin;
    _pitch = pitch;
    _yaw = yaw;
    _iterationCount = 0;

    // The origin and the yaw were checked above, so the first profile always samples.
    Result<void> sampled = _samplePath(origin, yaw);
    if (!sampled) {
        return sampled;
    }
    _queryTerrain();
    return {};
}

Result<void> TerrainIntersection::query(const QGeoCoordinate& origin, const Eigen::Quaterniond& orientation,
                                        double horizontalFov, double verticalFov, double relativeX, double relativeY)
{
    if (!validOrigin(origin)) {
        return tl::make_unexpected(util::Error("Invalid ray origin"));
    }
    // The negated comparisons here and below also refuse NaN, for which the inner comparison is
    // false. A quaternion that is not of unit length would scale the ray and spoil the asin below.
    if (!(std::abs(orientation.norm() - 1.0) <= 1e-6)) {
        return tl::make_unexpected(util::Error("Invalid image orientation"));
    }
    if (!(horizontalFov > 0 && horizontalFov < 360)) {
        return tl::make_unexpected(util::Error("Invalid horizontal field of view"));
    }
    if (!(verticalFov > 0 && verticalFov < 180)) {
        return tl::make_unexpected(util::Error("Invalid vertical field of view"));
    }
    if (!(relativeX >= 0 && relativeX <= 1)) {
        return tl::make_unexpected(util::Error("Invalid relative image x-coordinate"));
    }
    if (!(relativeY >= 0 && relativeY <= 1)) {
        return tl::make_unexpected(util::Error("Invalid relative image y-coordinate"));
    }
    qCDebug(TerrainIntersectionLog) << "query" << "ray origin:" << origin << "hfov:" << horizontalFov
                                    << "vfov:" << verticalFov << "relative image coordinates:" << relativeX << relativeY;

    // Angle right of the optical axis, and polar angle from the camera's down axis.
    const double a = qDegreesToRadians(horizontalFov) * (2.0 * relativeX - 1.0) * 0.5;
    // The image's y grows downwards, so its upper half gives b above 90 degrees and a negative
    // down component. With a vertical field of 60 degrees and relativeY 0, b is 120 degrees and
    // cos(b) is -0.5; under an identity orientation the pitch becomes +30 degrees.
    const double b = M_PI_2 - qDegreesToRadians(verticalFov) * (2.0 * relativeY - 1.0) * 0.5;
    const Eigen::Vector3d camera(std::cos(a) * std::sin(b), std::sin(a) * std::sin(b), std::cos(b));
    const Eigen::Vector3d ned = orientation * camera;

    // Rounding can take |d| a hair past 1 for a ray straight up or down.
    const double pitch = -std::asin(qBound(-1.0, ned.z(), 1.0)) * kRadToDeg;
    const double yaw = std::atan2(ned.y(), ned.x()) * kRadToDeg;
    qCDebug(TerrainIntersectionLog) << "query" << "pitch:" << pitch << "yaw:" << yaw;
    return query(origin, pitch, yaw);
}

// Fills _path with start and points at multiples of kSampleDistance from it, index 33 lying at 33
// x 30 = 990 m. Distances are taken from start rather than from the preceding point, so rounding
// does not add up.
Result<void> TerrainIntersection::_samplePath(const QGeoCoordinate& start, double azimuth)
{
    if (!start.isValid() || std::isnan(azimuth)) {
        return tl::make_unexpected(util::Error("Invalid start coordinate"));
    }
    _path[0] = start;
    for (int i = 1; i < kPathSize; ++i) {
        const QGeoCoordinate next = start.atDistanceAndAzimuth(i * kSampleDistance, azimuth);
        if (!next.isValid()) {
            break;
        }
        _path[i] = next;
    }
    return {};
}

// Cuts the connection instead of deleting the query, which frees itself after its answer. The
// QPointer turns null by itself if the query is already gone.
void TerrainIntersection::_abandonPendingQuery()
{
    if (_pendingQuery) {
        disconnect(_pendingQuery, nullptr, this, nullptr);
    }
    _pendingQuery = nullptr;
}

void TerrainIntersection::_queryTerrain()
{
    _abandonPendingQuery();
    auto* terrainQuery = new TerrainAtCoordinateQuery(true /* deleteAfterResult */);
    _pendingQuery = terrainQuery;
    // The connection must stand before requestData, which may deliver the answer before it
    // returns. No step may follow that call here, since the nested answer can already have started
    // the next profile or ended the search.
    connect(terrainQuery, &TerrainAtCoordinateQuery::terrainDataReceived, this,
            &TerrainIntersection::_terrainDataReceived);
    terrainQuery->requestData(_path, Terrain::DefaultZoom);
}

void TerrainIntersection::_terrainDataReceived(bool success, QList<double> heights)
{
    // The answer may arrive inside requestData; either way this query is done.
    if (_pendingQuery) {
        disconnect(_pendingQuery, nullptr, this, nullptr);
    }
    _pendingQuery = nullptr;

    // Heights are matched to points by index, so a differing count makes the whole answer
    // unusable.
    if (!success || heights.count() != _path.count()) {
        qCWarning(TerrainIntersectionLog) << "_terrainDataReceived"
                                          << (success ? "mismatched path and terrain sizes" : "terrain query failed");
        _setState(State::Error);
        _setResult(std::nullopt);
        return;
    }
    for (int i = 0; i < _path.count(); ++i) {
        _path[i].setAltitude(heights[i]);
    }
    _findIntersection();
}

void TerrainIntersection::_findIntersection()
{
    const Eigen::Vector3d origin = toRadians(_rayOrigin);
    linalg::Path2<double>::Points profile;
    profile.reserve(static_cast<size_t>(_path.count()));
    for (const QGeoCoordinate& coordinate : qAsConst(_path)) {
        // Positions are relative to the ray's origin for later profiles too, and z points down:
        // ground 100 m below the origin has z = +100.
        const Eigen::Vector3d ned = geo_transforms::lla2ned(toRadians(coordinate), origin);
        double horizontal = std::hypot(ned.x(), ned.y());
        // The first profile starts right below the origin; the rounding of the geodetic
        // transforms must not move that point off a ray that looks straight down.
        if (horizontal < 1e-6) {
            horizontal = 0.0;
        }
        profile.emplace_back(horizontal, ned.z());
    }

    std::optional<Eigen::Vector2d> hit;
    // Points that cannot form a path leave hit empty and count as a miss.
    if (const auto path = linalg::Path2<double>::create(std::move(profile))) {
        linalg::Ray<double, 2> ray;
        // The plane's axes are horizontal distance and down, hence the minus: a pitch of -45
        // degrees gives (0.71, 0.71).
        ray.direction = Eigen::Vector2d(std::cos(qDegreesToRadians(_pitch)), -std::sin(qDegreesToRadians(_pitch)));
        hit = path->hit(ray);
    }

    if (hit) {
        const double yaw = qDegreesToRadians(_yaw);
        // The distance within the plane is turned back into north and east along the yaw.
        const Eigen::Vector3d ned(hit->x() * std::cos(yaw), hit->x() * std::sin(yaw), hit->y());
        const Eigen::Vector3d lla = geo_transforms::ned2lla(ned, origin);
        const QGeoCoordinate coordinate(qRadiansToDegrees(lla.x()), qRadiansToDegrees(lla.y()), lla.z());
        qCDebug(TerrainIntersectionLog) << "_findIntersection" << "Intersection coordinate" << coordinate;
        // The state first, so that a listener to resultChanged sees the search ended.
        _setState(State::Success);
        _setResult(coordinate);
        return;
    }

    ++_iterationCount;
    // The count was raised just before, so the tenth miss makes it 10 > 9 and stops.
    if (_iterationCount > kMaxIterations) {
        qCDebug(TerrainIntersectionLog) << "_findIntersection" << "Max iterations reached";
        _setState(State::MaxIterationsReached);
        _setResult(std::nullopt);
        return;
    }

    // The last point becomes the first of the next profile, so the two join without a gap.
    Result<void> sampled = _samplePath(_path.last(), _yaw);
    if (!sampled) {
        qCWarning(TerrainIntersectionLog) << "_findIntersection" << "failed to sample next path segment:"
                                          << sampled.error().toString();
        _setState(State::Error);
        _setResult(std::nullopt);
        return;
    }
    _queryTerrain();
}

void TerrainIntersection::_setState(State state)
{
    if (state == _state) {
        return;
    }
    qCDebug(TerrainIntersectionLog) << "State changed:" << state;
    _state = state;
}

void TerrainIntersection::_setResult(std::optional<QGeoCoordinate> result)
{
    if (result) {
        qCDebug(TerrainIntersectionLog) << "result:" << *result;
    } else {
        qCDebug(TerrainIntersectionLog) << "result:" << "nullopt";
    }
    _result = result;
    // Emitted last, with no member touched afterwards, because a directly connected listener may
    // start a new query from within the signal.
    emit resultChanged(_result);
}
