/*
 * Checks a path against the terrain and cuts out the stretches that collide, as point lists the
 * map can draw. A PathCollisionModel takes ready points; a LineCollisionModel takes two end
 * points, asks the settings for the terrain resolution, samples the line between them with the
 * climb the vehicle would fly, and passes the samples on. _updateCollisions needs one terrain
 * height for each point and sets the segments before the state. The adapters relay the model's
 * signals to QML, and the one for lines shows just the two end points of the samples.
 */
#include "PathCollisionModel.h"

#include "GuidedActions/GuidedActionsLogging.h"
#include "GuidedActions/Ports/AppSettingsData.h"
#include "GuidedActions/Ports/Telemetry.h"
#include "GuidedActions/Ports/VehicleData.h"

#include <QMetaType>

#include <cmath>

namespace guided_actions {

namespace {

constexpr double kSamePlaceMetres = 1.0;
// 1 + this times |sin(2 azimuth)| widens the sampling distance to the diagonal of a
// terrain cell, so that one sample falls in each cell whatever the direction.
constexpr double kDiagonalWidening = 0.41421356237309515;

// Relative comparison to one part in 10^12: at 500 m a difference up to 5e-10 m passes. Zero
// equals only zero, and NaN equals nothing.
bool sameDouble(double a, double b)
{
    return std::abs(a - b) * 1e12 <= std::min(std::abs(a), std::abs(b));
}

bool hasNan(const QGeoCoordinate& coordinate)
{
    return std::isnan(coordinate.latitude()) || std::isnan(coordinate.longitude()) || std::isnan(coordinate.altitude());
}

} // namespace

// Makes the types known to Qt's meta-object system, which queued signals and QVariant need. The
// static local runs the registration once, however many models and adapters call this.
void registerGeoPathTypes()
{
    static const bool registered = [] {
        qRegisterMetaType<GeoPath>("guided_actions::GeoPath");
        qRegisterMetaType<QList<GeoPath>>("QList<guided_actions::GeoPath>");
        qRegisterMetaType<TerrainCollisionModel::State>();
        return true;
    }();
    Q_UNUSED(registered)
}

Result<QSharedPointer<PathCollisionModel>> PathCollisionModel::createShared(
    const QSharedPointer<AppSettingsData>& appSettings, const QString& name, double altitudeBuffer)
{
    if (!appSettings) {
        qCWarning(TerrainCollisionLog) << name << "createShared" << "appSettings is null";
        return fail(Error::Code::InvalidArgument);
    }
    // NaN is tested by itself, since NaN < 0.0 is false and would let it through.
    if (std::isnan(altitudeBuffer) || altitudeBuffer < 0.0) {
        qCWarning(TerrainCollisionLog) << name << "createShared" << "altitude buffer is invalid";
        return fail(Error::Code::InvalidArgument);
    }
    return QSharedPointer<PathCollisionModel>(new PathCollisionModel(appSettings, name, altitudeBuffer));
}

PathCollisionModel::PathCollisionModel(QSharedPointer<AppSettingsData> appSettings, QString name,
                                       double altitudeBuffer, QObject* parent)
    : TerrainCollisionModel(std::move(name), altitudeBuffer, parent), _appSettings(std::move(appSettings))
{
    registerGeoPathTypes();
}

// One point makes no path, so at least two are asked for before the base class checks the rest.
bool PathCollisionModel::_coordinatesAreValid(const QList<QGeoCoordinate>& coordinates) const
{
    return coordinates.size() >= 2 && TerrainCollisionModel::_coordinatesAreValid(coordinates);
}

bool PathCollisionModel::_altitudesAreValid(const QList<double>& altitudes) const
{
    return altitudes.size() >= 2 && TerrainCollisionModel::_altitudesAreValid(altitudes);
}

Result<void> PathCollisionModel::setCoordinates(const QList<QGeoCoordinate>& coordinates)
{
    // Emptied first, so that segments of the old path are not left beside the new one. They go
    // even when the base class refuses the new points.
    _setCollisionSegments({});
    return TerrainCollisionModel::setCoordinates(coordinates);
}

Result<void> PathCollisionModel::setCoordinates(QList<QGeoCoordinate>&& coordinates)
{
    _setCollisionSegments({});
    return TerrainCollisionModel::setCoordinates(std::move(coordinates));
}

void PathCollisionModel::clear()
{
    _setCollisionSegments({});
    TerrainCollisionModel::clear();
}

Result<double> PathCollisionModel::_getTerrainResolution(const QGeoCoordinate& coordinate) const
{
    if (!_appSettings) {
        qCWarning(TerrainCollisionLog) << name() << "_getTerrainResolution" << "appSettings is null";
        return fail(Error::Code::AppSettingsIsNull);
    }
    return _appSettings->terrainResolution(coordinate);
}

void PathCollisionModel::_setCollisionSegments(QList<GeoPath>&& segments)
{
    // QGeoCoordinate's equality compares positions and altitudes point by point.
    if (segments == _collisionSegments) {
        return;
    }
    qCDebug(TerrainCollisionLog) << name() << "Collision segments changed";
    _collisionSegments = std::move(segments);
    emit collisionSegmentsChanged();
}

// Walks the points once, gathering neighbours with the same verdict in run. A colliding run is
// widened by the free point on each side, so that its line starts and ends in the clear. For
// verdicts free, free, hit, hit, free at points 0 to 4: run is {1, 2} at point 2, grows by 3,
// takes in 4 and is stored as 1 to 4, and a new free run {3, 4} begins.
Result<void> PathCollisionModel::_updateCollisions()
{
    const auto& points = coordinates();
    const auto& heights = terrain();
    if (points.isEmpty()) {
        return fail(Error::Code::TerrainCollisionModelPathIsEmpty);
    }
    if (heights.size() != points.size()) {
        qCDebug(TerrainCollisionLog) << name() << "_updateCollisions" << "path and terrain have different lengths";
        _setState(TerrainError);
        return fail(Error::Code::TerrainError);
    }

    QList<GeoPath> segments;
    GeoPath run;
    bool runCollides = false;
    bool anyCollision = false;
    for (int i = 0; i < points.size(); ++i) {
        const bool collides = _collides(points[i].altitude(), heights[i]);
        anyCollision = anyCollision || collides;
        if (run.isEmpty()) {
            run.append(points[i]);
            runCollides = collides;
        } else if (collides == runCollides) {
            // A free run only needs its last point: it starts the next colliding one.
            if (!runCollides) {
                run.clear();
            }
            run.append(points[i]);
        } else if (collides) {
            run = GeoPath{points[i - 1], points[i]};
            runCollides = true;
        } else {
            run.append(points[i]);
            segments.append(std::move(run));
            run = GeoPath{points[i - 1], points[i]};
            runCollides = false;
        }
    }
    // A path that ends while colliding has no free point to close its last segment, so it is
    // stored here.
    if (runCollides && !run.isEmpty()) {
        segments.append(std::move(run));
    }

    // Set before the state, so that whoever reacts to the state change reads segments that match
    // it.
    _setCollisionSegments(std::move(segments));
    if (anyCollision) {
        qCDebug(TerrainCollisionLog) << name() << "Collision detected";
        _setState(Collision);
    } else {
        qCDebug(TerrainCollisionLog) << name() << "No collision detected";
        _setState(CollisionFree);
    }
    return {};
}

Result<QSharedPointer<LineCollisionModel>> LineCollisionModel::createShared(
    const QSharedPointer<AppSettingsData>& appSettings, const QSharedPointer<VehicleData>& vehicleData,
    double altitudeBuffer, const QString& name)
{
    if (!appSettings || !vehicleData || std::isnan(altitudeBuffer)) {
        qCWarning(TerrainCollisionLog) << name << "createShared" << "invalid arguments";
        return fail(Error::Code::InvalidArgument);
    }
    return QSharedPointer<LineCollisionModel>(new LineCollisionModel(appSettings, vehicleData, altitudeBuffer, name));
}

LineCollisionModel::LineCollisionModel(QSharedPointer<AppSettingsData> appSettings,
                                       QSharedPointer<VehicleData> vehicleData, double altitudeBuffer, QString name)
    : PathCollisionModel(std::move(appSettings), std::move(name), altitudeBuffer), _vehicleData(std::move(vehicleData))
{
}

Result<void> LineCollisionModel::setCoordinates(const QGeoCoordinate& start, const QGeoCoordinate& end)
{
    if (hasNan(start) || hasNan(end)) {
        qCWarning(TerrainCollisionLog) << name() << "setCoordinates" << "invalid arguments";
        return fail(Error::Code::InvalidArgument);
    }
    bool onlyAltitudes = false;
    // Both ends within 1 m of the last accepted ones count as unmoved; distanceTo looks at the
    // horizontal distance alone.
    if (_lastStart && _lastEnd && start.distanceTo(*_lastStart) < kSamePlaceMetres
        && end.distanceTo(*_lastEnd) < kSamePlaceMetres) {
        if (sameDouble(start.altitude(), _lastStart->altitude()) && sameDouble(end.altitude(), _lastEnd->altitude())) {
            // Nothing to do; without this exit every small jitter of the position would sample the
            // line again.
            return {};
        }
        onlyAltitudes = true;
    }

    const auto resolution = _getTerrainResolution(start);
    if (!resolution) {
        qCDebug(TerrainCollisionLog) << name() << "setCoordinates" << "failed to get terrain resolution";
        return tl::make_unexpected(resolution.error());
    }
    const double azimuth = start.azimuthTo(end) * M_PI / 180.0;
    // With a 30 m resolution, a line due north is sampled at 30 m and one at 45 degrees at about
    // 42.4 m.
    const double sampling = *resolution * (1.0 + kDiagonalWidening * std::abs(std::sin(2.0 * azimuth)));
    auto samples = _sampleLine(start, end, sampling);
    if (!samples) {
        qCDebug(TerrainCollisionLog) << name() << "setCoordinates" << "failed to sample line";
        return tl::make_unexpected(samples.error());
    }

    // New altitudes are laid on the existing points one by one, so the number of samples has to be
    // the same. It can differ even for unmoved ends, as the resolution or a shift under 1 m may
    // change the rounding.
    if (onlyAltitudes && samples->size() == coordinates().size()) {
        const auto result = setCoordinatesAltitudes(*samples);
        if (!result) {
            qCDebug(TerrainCollisionLog) << name() << "setCoordinates" << "failed to set path altitudes"
                                         << result.error();
            return result;
        }
    } else {
        const auto result = PathCollisionModel::setCoordinates(std::move(*samples));
        if (!result) {
            qCDebug(TerrainCollisionLog) << name() << "setCoordinates" << "failed to set path" << result.error();
            return result;
        }
    }
    // Remembered only on success, so that the same end points are tried again after a failure.
    _lastStart = start;
    _lastEnd = end;
    return {};
}

Result<GeoPath> LineCollisionModel::_sampleLine(const QGeoCoordinate& start, const QGeoCoordinate& end,
                                                double resolution) const
{
    // A resolution of zero would ask for endless samples.
    if (hasNan(start) || hasNan(end) || std::isnan(resolution) || resolution <= 0.0) {
        qCDebug(TerrainCollisionLog) << name() << "_sampleLine" << "Invalid arguments:" << start << end << resolution;
        return fail(Error::Code::InvalidArgument);
    }
    const auto type = _vehicleData->dynamicVehicleType();
    if (!type) {
        qCWarning(TerrainCollisionLog) << name() << "_sampleLine" << "dynamic vehicle type unavailable" << type.error();
        return tl::make_unexpected(type.error());
    }

    const double distance = start.distanceTo(end);
    const double azimuth = start.azimuthTo(end);
    // Rounded up, so no step is longer than the resolution: 100 m at 30 m gives 4 steps of 25 m
    // and 5 points. Coinciding ends give 0, raised to 1 below, and yield the two end points.
    int count = static_cast<int>(std::ceil(distance / resolution));
    double step = distance;
    if (count > 1) {
        step = distance / count;
    } else {
        count = 1;
    }
    const double lineSlope = distance > 0.0 ? (end.altitude() - start.altitude()) / distance : 0.0;

    double slope = lineSlope;
    bool vehicleSlope = false;
    switch (*type) {
    case VehicleData::DynamicVehicleType::MultiRotor:
        vehicleSlope = true;
        break;
    case VehicleData::DynamicVehicleType::FixedWing: {
        const auto telemetry = _vehicleData->telemetry();
        const auto groundSpeed = telemetry ? telemetry->groundSpeed() : std::nullopt;
        // The slope is height per metre of track: the vertical rate over the speed
        // along the ground. Without forward speed there is no track to climb along.
        if (!groundSpeed || !(*groundSpeed > 0.0)) {
            qCWarning(TerrainCollisionLog) << name() << "_sampleLine" << "vehicle ground speed unavailable";
            return fail(Error::Code::VehicleDataUnavailable);
        }
        // A level line goes to the sink branch. The clamp at the end altitude further down then
        // holds every sample at that height.
        if (lineSlope > 0.0) {
            const auto rate = _vehicleData->defaultClimbRate();
            if (!rate || !*rate) {
                qCWarning(TerrainCollisionLog) << name() << "_sampleLine" << "vehicle climb rate unavailable";
                return fail(Error::Code::VehicleDataUnavailable);
            }
            slope = **rate / *groundSpeed;
        } else {
            const auto rate = _vehicleData->defaultSinkRate();
            if (!rate || !*rate) {
                qCWarning(TerrainCollisionLog) << name() << "_sampleLine" << "vehicle sink rate unavailable";
                return fail(Error::Code::VehicleDataUnavailable);
            }
            // abs() lets the sink rate come with either sign; the slope points down in both cases.
            slope = -std::abs(**rate) / *groundSpeed;
        }
        vehicleSlope = true;
        break;
    }
    default:
        qCDebug(TerrainCollisionLog) << name() << "_sampleLine"
                                     << "vehicle slope unavailable, using linear interpolation between start and end "
                                        "coordinates";
        break;
    }
    if (vehicleSlope) {
        qCDebug(TerrainCollisionLog) << name() << "_sampleLine" << "vehicle slope:" << slope;
    }

    // A line no longer than one step needs nothing between its ends, which keep their own
    // altitudes.
    if (count < 2) {
        return GeoPath{start, end};
    }
    GeoPath samples;
    samples.reserve(count + 1);
    samples.append(start);
    for (int k = 1; k <= count; ++k) {
        QGeoCoordinate point = start.atDistanceAndAzimuth(k * step, azimuth);
        const double climbed = slope * k * step + start.altitude();
        // Climbs or sinks at slope until the end altitude and stays there. From 100 m to 150 m
        // over 500 m with a slope of 0.2, the samples reach 150 m after 250 m and run level from
        // there; with 0.05 the last one is at 125 m, short of the end altitude.
        point.setAltitude(slope >= 0.0 ? std::min(end.altitude(), climbed) : std::max(end.altitude(), climbed));
        samples.append(point);
    }
    return samples;
}

void LineCollisionModel::clear()
{
    // With the end points kept, the next call for the same line would return early and leave the
    // path empty.
    _lastStart.reset();
    _lastEnd.reset();
    PathCollisionModel::clear();
}

PathCollisionModelUiAdapter::PathCollisionModelUiAdapter(const QSharedPointer<PathCollisionModel>& model,
                                                         QObject* parent)
    : QObject(parent), _model(model)
{
    registerGeoPathTypes();
    if (!_model) {
        qCWarning(TerrainCollisionLog) << "PathCollisionModelUiAdapter" << "terrain collision model is null";
        return;
    }
    connect(_model.data(), &TerrainCollisionModel::stateChanged, this, &PathCollisionModelUiAdapter::stateChanged);
    connect(_model.data(), &TerrainCollisionModel::coordinatesChanged, this,
            &PathCollisionModelUiAdapter::_onPathChanged);
    connect(_model.data(), &PathCollisionModel::collisionSegmentsChanged, this,
            &PathCollisionModelUiAdapter::_onCollisionSegmentsChanged);
}

TerrainCollisionModel::State PathCollisionModelUiAdapter::state() const
{
    return _model ? _model->state() : TerrainCollisionModel::None;
}

GeoPath PathCollisionModelUiAdapter::path() const
{
    return _model ? _model->coordinates() : GeoPath();
}

QList<GeoPath> PathCollisionModelUiAdapter::collisionSegments() const
{
    return _model ? _model->collisionSegments() : QList<GeoPath>();
}

void PathCollisionModelUiAdapter::_onPathChanged()
{
    emit coordinatesChanged();
}

void PathCollisionModelUiAdapter::_onCollisionSegmentsChanged()
{
    emit collisionSegmentsChanged();
}

// dynamicCast gives null for a model of another class and shares ownership otherwise; the base
// adapter keeps the model it was given in either case.
LineCollisionModelUiAdapter::LineCollisionModelUiAdapter(const QSharedPointer<PathCollisionModel>& model,
                                                         QObject* parent)
    : PathCollisionModelUiAdapter(model, parent), _lineModel(model.dynamicCast<LineCollisionModel>())
{
    if (!_lineModel) {
        qCCritical(TerrainCollisionLog) << "LineCollisionModelUiAdapter" << "invalid LineCollisionModel";
    }
}

GeoPath LineCollisionModelUiAdapter::path() const
{
    return _displayPath;
}

void LineCollisionModelUiAdapter::_takeEndPoints()
{
    const auto points = _model ? _model->coordinates() : GeoPath();
    // A straight line needs just its ends on the map: five samples become two points. Fewer than
    // two points empty the display path.
    _displayPath = points.size() > 1 ? GeoPath{points.first(), points.last()} : GeoPath();
}

void LineCollisionModelUiAdapter::_onPathChanged()
{
    // path() returns the stored copy, so it has to be refreshed before the signal makes QML read
    // it.
    _takeEndPoints();
    emit coordinatesChanged();
}

} // namespace guided_actions
