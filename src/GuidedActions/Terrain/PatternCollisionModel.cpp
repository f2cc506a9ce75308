/*
 * Turns the data of an orbit or a figure eight into a list of coordinates and hands it to the
 * inherited path model for the terrain check. The action id picks the branch, and each branch
 * compares the new data with the last accepted data to find the cheapest update: nothing, a new
 * altitude for the existing path, or a fresh sampling at the terrain resolution. The remembered
 * data must describe the stored path, so it is replaced after a successful update and dropped when
 * a resampling fails or the model is cleared. The closest-point query reads the stored path and
 * has no answer until a pattern was set.
 */
#include "PatternCollisionModel.h"

#include "GuidedActions/Actions/ActionRecords.h"
#include "GuidedActions/Actions/FigureEight.h"
#include "GuidedActions/GuidedActionsLogging.h"
#include "GuidedActions/Ports/Telemetry.h"
#include "GuidedActions/Ports/VehicleData.h"

#include <cmath>

namespace guided_actions {

namespace {

// Keeps small circles round: a radius of 20 m at a resolution of 10 m needs just ceil(12.57) = 13
// points by length, and gets 37.
constexpr int kMinOrbitPoints = 37;

// Relative comparison, so the tolerance grows with the values: at latitude 47, a difference of
// 1e-11 gives 10 <= 47 and counts as equal, while 1e-10 gives 100 and does not. A zero equals
// nothing but zero, and a NaN equals nothing, not even another NaN.
bool sameDouble(double a, double b)
{
    return std::abs(a - b) * 1e12 <= std::min(std::abs(a), std::abs(b));
}

// The same relative test at single precision: radii 100 and 100.0005 give 50 <= 100 and are equal,
// 100 and 100.002 give about 200 and are not.
bool sameFloat(float a, float b)
{
    return std::abs(a - b) * 100000.0f <= std::min(std::abs(a), std::abs(b));
}

// Leaves the altitude out on purpose of the caller's logic: an altitude change alone must still
// count as the same place, or the cheap altitude update could not be chosen.
bool sameCentre(const GeoActionData& a, const GeoActionData& b)
{
    return sameDouble(a.coordinate().latitude(), b.coordinate().latitude())
           && sameDouble(a.coordinate().longitude(), b.coordinate().longitude());
}

// If one record has an altitude value and the other has none, they count as different. So do two
// coordinates whose altitude is NaN, which sends the caller on to an update rather than to a wrong
// shortcut.
bool sameAltitudeValue(const GeoActionData& a, const GeoActionData& b)
{
    if (a.altitude() && b.altitude()) {
        return sameFloat(a.altitude()->value(), b.altitude()->value());
    }
    // Records without an altitude value compare by their coordinates' altitudes.
    return !a.altitude() && !b.altitude() && sameDouble(a.coordinate().altitude(), b.coordinate().altitude());
}

} // namespace

// The constructor checks nothing, so the preconditions are enforced here: the orbit branch
// dereferences the vehicle data without a test, and a NaN buffer would make every later comparison
// with it false.
Result<QSharedPointer<PatternCollisionModel>> PatternCollisionModel::createShared(
    const QSharedPointer<AppSettingsData>& appSettings, const QSharedPointer<VehicleData>& vehicleData,
    double altitudeBuffer, const QString& name)
{
    if (!appSettings || !vehicleData || std::isnan(altitudeBuffer)) {
        qCWarning(TerrainCollisionLog) << "createShared" << "invalid arguments";
        return fail(Error::Code::InvalidArgument);
    }
    return QSharedPointer<PatternCollisionModel>(
        new PatternCollisionModel(appSettings, vehicleData, altitudeBuffer, name));
}

PatternCollisionModel::PatternCollisionModel(QSharedPointer<AppSettingsData> appSettings,
                                             QSharedPointer<VehicleData> vehicleData, double altitudeBuffer,
                                             QString name)
    : PathCollisionModel(std::move(appSettings), std::move(name), altitudeBuffer), _vehicleData(std::move(vehicleData))
{
}

// Relies on the id and the dynamic type of the data agreeing; the branches cast again and report
// CastFailed if they do not. An unsupported id leaves the current path and the remembered data as
// they were.
Result<void> PatternCollisionModel::setActionData(const QSharedPointer<GeoActionData>& data)
{
    if (!data) {
        qCWarning(TerrainCollisionLog) << "setActionData" << "action data is null";
        return fail(Error::Code::ActionIsNull);
    }
    switch (data->id()) {
    case Action::Id::Orbit:
        return _updatePathFromOrbitData(data);
    case Action::Id::FigureEight:
        return _updatePathFromFigureEightData(data);
    default:
        return fail(Error::Code::ActionNotSupported);
    }
}

// Works from the cheapest case to the dearest: equal data, same circle and altitude, same circle
// and direction, then a full resampling. Invalid data is refused before the comparison, so it
// cannot replace the record of the last good orbit.
Result<void> PatternCollisionModel::_updatePathFromOrbitData(const QSharedPointer<GeoActionData>& data)
{
    const auto orbit = data.dynamicCast<OrbitData>();
    if (!orbit) {
        qCDebug(TerrainCollisionLog) << "_updatePathFromOrbitData" << "failed to cast orbit data to OrbitData";
        return fail(Error::Code::CastFailed);
    }
    if (!orbit->isValid()) {
        qCDebug(TerrainCollisionLog) << "orbit data is invalid";
        return fail(Error::Code::InvalidData);
    }
    // These stay false when there is no earlier orbit, for example after a figure eight, which
    // leads straight to the resampling.
    bool samePlace = false;
    bool sameAltitude = false;
    bool sameDirection = false;
    if (_lastPatternData && _lastPatternData->id() == Action::Id::Orbit) {
        qCDebug(TerrainCollisionLog) << "last pattern data is orbit";
        const auto last = _lastPatternData.dynamicCast<OrbitData>();
        if (!last) {
            qCDebug(TerrainCollisionLog) << "failed to cast last pattern data to OrbitData";
            return fail(Error::Code::CastFailed);
        }
        if (*last == *orbit) {
            qCDebug(TerrainCollisionLog) << "orbit data is unchanged";
            return {};
        }
        // Altitude and direction are judged only for the same circle, since neither shortcut may
        // keep the points of another one.
        samePlace = sameCentre(*last, *orbit) && sameFloat(last->radius(), orbit->radius());
        sameAltitude = samePlace && sameAltitudeValue(*last, *orbit);
        sameDirection = samePlace && last->direction() == orbit->direction();
    }

    // The data is remembered only once its path is in place: after a failure the same
    // data must be tried again, not taken as already checked.
    if (sameAltitude) {
        qCDebug(TerrainCollisionLog) << "only direction changed, nothing to do";
        _lastPatternData = orbit;
        return {};
    }
    // Reached with a changed altitude, because an equal one has already returned. If altitude and
    // direction both changed, neither flag is set and the orbit is resampled.
    if (sameDirection) {
        qCDebug(TerrainCollisionLog) << "only altitude changed, updating pattern altidue";
        // The points keep their latitude and longitude and get one new altitude. On failure the
        // older record stays, so a repeated call with this data takes the same route again.
        const auto result = setCoordinatesAltitude(orbit->coordinate().altitude());
        if (result) {
            _lastPatternData = orbit;
        }
        return result;
    }
    qCDebug(TerrainCollisionLog) << "resampling orbit pattern";
    const auto telemetry = _vehicleData->telemetry();
    // The vehicle position decides where on the circle the samples begin; missing telemetry or a
    // missing position is acceptable here.
    auto samples = _sampleOrbit(orbit, telemetry ? telemetry->position() : std::nullopt);
    if (!samples) {
        qCWarning(TerrainCollisionLog) << "_updatePathFromOrbitData" << "failed to sample orbit";
        // Without this reset, going back to the earlier orbit would be taken as unchanged although
        // its update may no longer be in place.
        _lastPatternData.reset();
        return tl::make_unexpected(samples.error());
    }
    const auto result = setCoordinates(std::move(*samples));
    if (!result) {
        qCWarning(TerrainCollisionLog) << "failed to set reference path:" << result.error();
        _lastPatternData.reset();
        return result;
    }
    _lastPatternData = orbit;
    return {};
}

// Same sequence as for an orbit, with the azimuth as part of the shape and without the vehicle
// position, which does not influence the samples.
Result<void> PatternCollisionModel::_updatePathFromFigureEightData(const QSharedPointer<GeoActionData>& data)
{
    const auto figureEight = data.dynamicCast<FigureEightData>();
    if (!figureEight) {
        qCDebug(TerrainCollisionLog) << "_updatePathFromFigureEightData" << "failed to cast figure eight data";
        return fail(Error::Code::CastFailed);
    }
    if (!figureEight->isValid()) {
        qCDebug(TerrainCollisionLog) << "figure eight data is invalid";
        return fail(Error::Code::InvalidData);
    }
    bool samePlace = false;
    bool sameAltitude = false;
    bool sameDirection = false;
    if (_lastPatternData && _lastPatternData->id() == Action::Id::FigureEight) {
        qCDebug(TerrainCollisionLog) << "last pattern data is figure eight";
        const auto last = _lastPatternData.dynamicCast<FigureEightData>();
        if (!last) {
            qCDebug(TerrainCollisionLog) << "failed to cast last pattern data to FigureEightData";
            return fail(Error::Code::CastFailed);
        }
        if (*last == *figureEight) {
            qCDebug(TerrainCollisionLog) << "figure eight data is unchanged";
            return {};
        }
        // Rotating the figure moves its track, so the azimuth belongs to the place. The values 0
        // and 360 compare as different, which costs a resampling but gives no wrong path.
        samePlace = sameCentre(*last, *figureEight) && sameFloat(last->majorRadius(), figureEight->majorRadius())
                    && sameFloat(last->azimuth(), figureEight->azimuth());
        sameAltitude = samePlace && sameAltitudeValue(*last, *figureEight);
        sameDirection = samePlace && last->direction() == figureEight->direction();
    }

    // A reversed figure passes over the same points, so the verdict stands and just the record is
    // renewed.
    if (sameAltitude) {
        qCDebug(TerrainCollisionLog) << "only direction changed, nothing to do";
        _lastPatternData = figureEight;
        return {};
    }
    if (sameDirection) {
        qCDebug(TerrainCollisionLog) << "only altitude changed, updating pattern altidue";
        const auto result = setCoordinatesAltitude(figureEight->coordinate().altitude());
        if (result) {
            _lastPatternData = figureEight;
        }
        return result;
    }
    qCDebug(TerrainCollisionLog) << "resampling figure eight pattern";
    auto samples = _sampleFigureEight(figureEight);
    if (!samples) {
        qCWarning(TerrainCollisionLog) << "failed to sample figure eight";
        _lastPatternData.reset();
        return tl::make_unexpected(samples.error());
    }
    const auto result = PathCollisionModel::setCoordinates(std::move(*samples));
    if (!result) {
        qCWarning(TerrainCollisionLog) << "failed to set reference path:" << result.error();
        _lastPatternData.reset();
        return result;
    }
    _lastPatternData = figureEight;
    return {};
}

// Walks around the centre by azimuth and returns a level circle at the centre's altitude. The
// number of points follows from the circumference and the terrain resolution at the centre.
Result<GeoPath> PatternCollisionModel::_sampleOrbit(const QSharedPointer<OrbitData>& orbit,
                                                    const std::optional<QGeoCoordinate>& vehiclePosition) const
{
    if (!orbit) {
        qCWarning(TerrainCollisionLog) << "_sampleOrbit" << "orbit data is null";
        return fail(Error::Code::ActionIsNull);
    }
    if (!orbit->isValid()) {
        qCWarning(TerrainCollisionLog) << "_sampleOrbit" << "action data is invalid";
        return fail(Error::Code::ActionDataIsInvalid);
    }
    const QGeoCoordinate& centre = orbit->coordinate();
    const auto resolution = _getTerrainResolution(centre);
    if (!resolution) {
        qCDebug(TerrainCollisionLog) << "_sampleOrbit" << "failed to get terrain resolution";
        return tl::make_unexpected(resolution.error());
    }
    // Written as a negated comparison so that NaN is refused along with zero and negative values;
    // the resolution is a divisor below.
    if (!(*resolution > 0.0)) {
        qCWarning(TerrainCollisionLog) << "_sampleOrbit" << "terrain resolution is not positive";
        return fail(Error::Code::InvalidArgument);
    }
    const double radius = orbit->radius();
    // One point per resolution step of circumference, rounded up: a radius of 100 m at 10 m gives
    // ceil(62.8) = 63 points, above the lower bound.
    const int count = std::max(static_cast<int>(std::ceil(2.0 * M_PI * radius / *resolution)), kMinOrbitPoints);
    const double step = 360.0 / (count - 2);
    // The bearing from the centre to the vehicle puts the first sample on the side of the circle
    // facing the vehicle: a vehicle due east gives 90 degrees. Without a valid position the
    // samples begin in the north.
    const double start =
        vehiclePosition && vehiclePosition->isValid() ? centre.azimuthTo(*vehiclePosition) : 0.0;

    GeoPath samples;
    samples.reserve(count);
    for (int k = 0; k < count; ++k) {
        QGeoCoordinate point = centre.atDistanceAndAzimuth(radius, start + k * step);
        point.setAltitude(centre.altitude());
        samples.append(point);
    }
    return samples;
}

// Takes the track from FigureEight and adds points where its gaps exceed the terrain resolution.
Result<GeoPath> PatternCollisionModel::_sampleFigureEight(const QSharedPointer<FigureEightData>& figureEight) const
{
    if (!figureEight) {
        qCWarning(TerrainCollisionLog) << "_sampleFigureEight" << "action data is null";
        return fail(Error::Code::ActionIsNull);
    }
    if (!figureEight->isValid()) {
        qCWarning(TerrainCollisionLog) << "_sampleFigureEight" << "action data is invalid";
        return fail(Error::Code::ActionDataIsInvalid);
    }
    const auto resolution = _getTerrainResolution(figureEight->coordinate());
    if (!resolution) {
        qCDebug(TerrainCollisionLog) << "failed to get terrain resolution";
        return tl::make_unexpected(resolution.error());
    }
    auto samples = FigureEight::samplePath(figureEight->coordinate(), figureEight->majorRadius(),
                                           figureEight->majorOverMinorRatio(), figureEight->azimuth());
    if (!samples) {
        return fail(Error::Code::InvalidData);
    }
    // Adding points is best effort: if it fails, the original track is used. A resolution of zero
    // ends up here too, since the gaps exceed it but _subsamplePath refuses it.
    if (_needSubsampling(*samples, *resolution)) {
        auto dense = _subsamplePath(*samples, *resolution);
        if (dense) {
            return dense;
        }
    }
    return samples;
}

// One gap longer than maxDistance is enough; a gap of exactly that length is not. A path of one
// point has no gaps and needs nothing.
bool PatternCollisionModel::_needSubsampling(const GeoPath& path, double maxDistance) const
{
    if (path.isEmpty() || std::isnan(maxDistance)) {
        qCDebug(TerrainCollisionLog) << "_needSubsampling" << "invalid arguments";
        return false;
    }
    for (int i = 1; i < path.size(); ++i) {
        if (path[i - 1].distanceTo(path[i]) > maxDistance) {
            return true;
        }
    }
    return false;
}

// Keeps the original points and divides each long leg into equal parts no longer than maxDistance.
// A path of one point comes back unchanged.
Result<GeoPath> PatternCollisionModel::_subsamplePath(const GeoPath& path, double maxDistance) const
{
    if (path.isEmpty() || !(maxDistance > 0.0)) {
        qCDebug(TerrainCollisionLog) << "_subsamplePath" << "invalid arguments";
        return fail(Error::Code::InvalidArgument);
    }
    GeoPath dense;
    for (int i = 0; i + 1 < path.size(); ++i) {
        const QGeoCoordinate& p = path[i];
        const QGeoCoordinate& q = path[i + 1];
        const double distance = p.distanceTo(q);
        const double azimuth = p.azimuthTo(q);
        if (std::isnan(distance) || std::isnan(azimuth)) {
            qCDebug(TerrainCollisionLog) << "_subsamplePath" << "invalid coordinates";
            return fail(Error::Code::InvalidData);
        }
        // Appends just the start of the leg; its end is the start of the next one, so shared
        // points are not doubled.
        dense.append(p);
        if (maxDistance > distance) {
            continue;
        }
        // A leg of 25 m with a limit of 10 m gives k = 3, so two points are added, at about 8.3 m
        // and 16.7 m. A leg of exactly 10 m gives k = 1 and adds none.
        const int k = static_cast<int>(std::ceil(distance / maxDistance));
        for (int j = 1; j < k; ++j) {
            // Measured from the start of the leg each time, not from the previous added point, so
            // rounding errors do not build up along the leg.
            QGeoCoordinate point = p.atDistanceAndAzimuth(j * (1.0 / k) * distance, azimuth);
            // The added points hold the altitude of the leg's start; there is no interpolation
            // towards its end.
            point.setAltitude(p.altitude());
            dense.append(point);
        }
    }
    // The loop adds leg starts only, so the end of the path has to be added here.
    dense.append(path.last());
    qCDebug(TerrainCollisionLog) << "_subsamplePath" << "update path form" << path.size() << "samples, to"
                                 << dense.size();
    return dense;
}

// Linear search over the stored samples, so the result is a sample and not a point between two of
// them. Distances are horizontal, as QGeoCoordinate ignores altitude in distanceTo.
std::optional<QGeoCoordinate> PatternCollisionModel::closestCoordinate(const QGeoCoordinate& position) const
{
    const auto& points = coordinates();
    if (!position.isValid() || points.isEmpty()) {
        qCDebug(TerrainCollisionLog) << "closestCoordinate" << "invalid data";
        return std::nullopt;
    }
    int best = 0;
    double bestDistance = position.distanceTo(points.first());
    for (int i = 1; i < points.size(); ++i) {
        const double distance = position.distanceTo(points[i]);
        // The strict comparison keeps the earlier sample when two are equally far away.
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return points[best];
}

void PatternCollisionModel::clear()
{
    // Has to go together with the path: otherwise setting the same pattern after a clear would
    // count as unchanged and leave the path empty.
    _lastPatternData.reset();
    PathCollisionModel::clear();
}

// The base class works with the model as a path model; the cast adds the pattern view of the same
// object. A model of another type is logged and leaves that view null.
PatternCollisionModelUiAdapter::PatternCollisionModelUiAdapter(const QSharedPointer<PathCollisionModel>& model,
                                                               QObject* parent)
    : PathCollisionModelUiAdapter(model, parent), _patternModel(model.dynamicCast<PatternCollisionModel>())
{
    if (!_patternModel) {
        qCCritical(TerrainCollisionLog) << "PatternCollisionModelUiAdapter" << "invalid PatternCollisionModel";
    }
}

} // namespace guided_actions
