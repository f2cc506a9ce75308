/*
 * Keeps a leg's ends, length, sampled terrain heights and collision flag in step. A change of an
 * end or altitude does not sample at once: it queues _requestEntry, which later runs
 * onTerrainElevationsRequested, and from there terrainElevationsNextRefinement and
 * fetchTerrainElevations call each other until the samples lie a terrain pixel apart. Each
 * finished pass replaces the heights and rechecks the collision unless checking is off.
 * _pendingSamples carries a pass between the two methods and is kept for a retry.
 */
#include "FlightPathSegment.h"

#include "FactEnvironment.h"
#include "OrvMapEngine.h"
#include "SettingsManager.h"
#include "TerrainQuery.h"
#include "TerrainSettings.h"
#include "TileSource.h"
#include "UrlFactory.h"

#include <QtMath>

#include <cmath>

ORV_LOGGING_CATEGORY(FlightPathSegmentLog, "FlightPathSegmentLog")

namespace {

// Qt's fuzzy rule (relative 1e-12); 0 equals only 0 and a NaN is always a change.
bool sameValue(double a, double b)
{
    if (std::isnan(a) || std::isnan(b)) {
        return false;
    }
    // 100.0 against 100.00000000001 differs by 1e-11, which scales to 10 and is within 100, so the
    // two are the same; a difference of 1e-9 scales to 1000 and is a change.
    return std::abs(a - b) * 1000000000000.0 <= qMin(std::abs(a), std::abs(b));
}

// The same double, a NaN the same as a NaN.
bool identical(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

bool identical(const QGeoCoordinate& a, const QGeoCoordinate& b)
{
    return identical(a.latitude(), b.latitude()) && identical(a.longitude(), b.longitude()) && identical(a.altitude(), b.altitude());
}

} // namespace

FlightPathSegment::FlightPathSegment(const QGeoCoordinate& coordinate1, double coord1AMSLAlt, const QGeoCoordinate& coordinate2,
                                     double coord2AMSLAlt, bool flyView, bool ignoreTerrainCollision, QObject* parent)
    : QObject(parent)
    , _coordinate1(coordinate1)
    , _coordinate2(coordinate2)
    , _coord1AMSLAlt(coord1AMSLAlt)
    , _coord2AMSLAlt(coord2AMSLAlt)
    , _flyView(flyView)
    , _collisionChecking(!ignoreTerrainCollision)
{
    // The length comes first because it sets _fetchEnabled; a refresh before it would find
    // fetching off and queue nothing.
    _updateTotalDistance();
    refreshTerrainAltitudes();
}

void FlightPathSegment::setCoordinate1(const QGeoCoordinate& coordinate)
{
    if (coordinate == _coordinate1) {
        return;
    }
    qCDebug(FlightPathSegmentLog) << this << "setCoordinate1" << coordinate;
    _coordinate1 = coordinate;
    emit coordinate1Changed(coordinate);
    _updateTotalDistance();
    refreshTerrainAltitudes();
}

void FlightPathSegment::setCoordinate2(const QGeoCoordinate& coordinate)
{
    if (coordinate == _coordinate2) {
        return;
    }
    qCDebug(FlightPathSegmentLog) << this << "setCoordinate2" << coordinate;
    _coordinate2 = coordinate;
    emit coordinate2Changed(coordinate);
    _updateTotalDistance();
    refreshTerrainAltitudes();
}

void FlightPathSegment::setCoord1AMSLAlt(double alt)
{
    if (sameValue(alt, _coord1AMSLAlt)) {
        return;
    }
    qCDebug(FlightPathSegmentLog) << this << "setCoord1AMSLAlt" << alt;
    _coord1AMSLAlt = alt;
    emit coord1AMSLAltChanged();
    refreshTerrainAltitudes();
}

void FlightPathSegment::setCoord2AMSLAlt(double alt)
{
    if (sameValue(alt, _coord2AMSLAlt)) {
        return;
    }
    qCDebug(FlightPathSegmentLog) << this << "setCoord2AMSLAlt" << alt;
    _coord2AMSLAlt = alt;
    emit coord2AMSLAltChanged();
    refreshTerrainAltitudes();
}

void FlightPathSegment::setEnds(const QGeoCoordinate& coordinate1, double coord1AMSLAlt, const QGeoCoordinate& coordinate2,
                                double coord2AMSLAlt)
{
    // Exact comparison, unlike the fuzzy one of the altitude setters: even a change below their
    // tolerance counts here, while a NaN altitude on both sides does not.
    const bool moved1 = !identical(coordinate1, _coordinate1);
    const bool moved2 = !identical(coordinate2, _coordinate2);
    const bool raised1 = !identical(coord1AMSLAlt, _coord1AMSLAlt);
    const bool raised2 = !identical(coord2AMSLAlt, _coord2AMSLAlt);
    if (!moved1 && !moved2 && !raised1 && !raised2) {
        return;
    }
    // All four values and the cleared sampling state are in place before the first signal, so a
    // listener that reads the leg back does not find a new end beside an old one, or heights of
    // the old place.
    _coordinate1 = coordinate1;
    _coordinate2 = coordinate2;
    _coord1AMSLAlt = coord1AMSLAlt;
    _coord2AMSLAlt = coord2AMSLAlt;

    // Nothing of the old place is waited for or kept.
    if (_retryEntry.pending()) {
        if (TerrainQueryScheduler* scheduler = TerrainQueryScheduler::shared(kRequestDelayMsecs)) {
            scheduler->cancel(_retryEntry);
        }
    }
    _pendingSamples.clear();
    _retryCount = 0;
    _passCount = 0;
    _refinementStep = 9999999.0;
    const bool hadHeights = !_amslTerrainHeights.isEmpty();
    _amslTerrainHeights.clear();
    _setTerrainUnavailable(false);

    if (moved1) {
        emit coordinate1Changed(_coordinate1);
    }
    if (moved2) {
        emit coordinate2Changed(_coordinate2);
    }
    if (raised1) {
        emit coord1AMSLAltChanged();
    }
    if (raised2) {
        emit coord2AMSLAltChanged();
    }
    _setTerrainCollision(false);
    if (hadHeights) {
        _terrainHeightsChanged();
    }
    // The length and whether heights are fetched follow as they do for a new leg.
    const double oldDistance = _totalDistance;
    // Starting from 0, _updateTotalDistance sees a change for a leg that has a length and works
    // out _fetchEnabled again. A leg of no length counts as unchanged there, so fetching stays off
    // as it does after construction, and the signal has to be sent below.
    _totalDistance = 0.0;
    _fetchEnabled = false;
    _updateTotalDistance();
    if (_totalDistance == 0.0 && oldDistance != 0.0) {
        emit totalDistanceChanged(0.0);
    }
    refreshTerrainAltitudes();
}

void FlightPathSegment::setSpecialVisual(bool specialVisual)
{
    if (specialVisual != _specialVisual) {
        _specialVisual = specialVisual;
        emit specialVisualChanged(specialVisual);
    }
}

void FlightPathSegment::_setTerrainCollision(bool terrainCollision)
{
    if (terrainCollision != _terrainCollision) {
        _terrainCollision = terrainCollision;
        emit terrainCollisionChanged(terrainCollision);
    }
}

void FlightPathSegment::_updateTotalDistance()
{
    const double distance = _coordinate1.isValid() && _coordinate2.isValid() ? _coordinate1.distanceTo(_coordinate2) : 0.0;
    if (!sameValue(distance, _totalDistance)) {
        _totalDistance = distance;
        _updateFetchElevation();
        emit totalDistanceChanged(distance);
    }
}

// New heights are checked against the leg before anyone else hears of them (a
// connection of the leg's own would cost every one of a large plan's legs its making).
void FlightPathSegment::_terrainHeightsChanged()
{
    if (!_flyView && _collisionChecking) {
        checkTerrainCollisions();
    }
    emit amslTerrainHeightsChanged();
}

void FlightPathSegment::_updateFetchElevation()
{
    // distanceTo gives metres, so a leg of 300 km or longer is not sampled; the bound itself is
    // already too long.
    _fetchEnabled = !_flyView && _totalDistance < kMaxFetchDistance;
}

void FlightPathSegment::refreshTerrainAltitudes()
{
    if (_fetchEnabled) {
        if (TerrainQueryScheduler* scheduler = TerrainQueryScheduler::shared(kRequestDelayMsecs)) {
            scheduler->schedule(_requestEntry);
        }
    } else {
        qCDebug(FlightPathSegmentLog) << this << "Elevation fetching disabled";
    }
}

void FlightPathSegment::onTerrainElevationsRequested()
{
    _refinementStep = _coordinate1.distanceTo(_coordinate2);
    _passCount = 0;
    // Each cycle may wait for its tiles again: misses of an earlier cycle do not count
    // against it, or a leg whose first cycle ran out of retries would never be sampled.
    _retryCount = 0;
    terrainElevationsNextRefinement();
}

void FlightPathSegment::terrainElevationsNextRefinement()
{
    if (!_fetchEnabled) {
        return;
    }
    SettingsManager* settings = FactEnvironment::instance() ? FactEnvironment::instance()->settingsManager() : nullptr;
    const QString provider = settings && settings->terrainSettings()
        ? settings->terrainSettings()->primaryProvider()->rawValue().toString()
        : QString();
    const TileSource source(provider);
    UrlFactory* factory = getOrvMapEngine()->urlFactory();
    const int zoom = factory->getDefaultZoom(source);
    const double pixel = factory->getPixelSize(source, _coordinate1, zoom);

    // With a pixel of 30 m, a 1000 m leg is sampled at steps of 500, 250, 125, 62.5, 31.25 and 30
    // m and then stops here. The _passCount test gives a leg shorter than one pixel its single
    // pass.
    if (_passCount > 0 && _refinementStep <= pixel) {
        return;
    }
    _passCount++;
    _refinementStep = qMax(pixel, _refinementStep / 2.0);

    const double distance = _coordinate1.distanceTo(_coordinate2);
    // Rounded up so that the last stretch is no longer than a step: 1000 m at 30 m gives 34
    // points, from 0 to 990 m, and the exact end is added after them. A step of 0 leaves the end
    // alone.
    const int count = _refinementStep > 0.0 ? static_cast<int>(std::ceil(distance / _refinementStep)) : 0;
    const double azimuth = _coordinate1.azimuthTo(_coordinate2);
    _pendingSamples.clear();
    _pendingSamples.reserve(count + 1);
    for (int i = 0; i < count; i++) {
        _pendingSamples.append(_coordinate1.atDistanceAndAzimuth(i * _refinementStep, azimuth));
    }
    _pendingSamples.append(_coordinate2);
    fetchTerrainElevations();
}

void FlightPathSegment::fetchTerrainElevations()
{
    QList<double> heights;
    bool error = false;
    // True brings the heights. False with error set is final and not retried; false without it
    // means tiles are still missing, and the same _pendingSamples are asked for again later.
    if (TerrainAtCoordinateQuery::getAltitudesForCoordinates(_pendingSamples, heights, error)) {
        _retryCount = 0;
        if (heights.count() != _pendingSamples.count()) {
            return;
        }
        _setTerrainUnavailable(false);
        for (int i = 0; i < heights.count(); i++) {
            _pendingSamples[i].setAltitude(heights[i]);
        }
        _amslTerrainHeights = _pendingSamples;
        _terrainHeightsChanged();
        // This comes last because the next pass clears _pendingSamples; the list stored above
        // shares its data but is detached by that write. While the tiles are at hand, the passes
        // run nested within this one call.
        terrainElevationsNextRefinement();
        return;
    }
    if (error) {
        _setTerrainUnavailable(true);
        return;
    }
    qCDebug(FlightPathSegmentLog) << this << "fetchTerrainElevations: failed. Try:" << _retryCount << "/" << kRetryLimit;
    // The count is tested before it is raised: failures 1 to 25 each queue another fetch, and the
    // 26th in a row gives up, after about 5 s made of 200 ms delays.
    if (_retryCount < kRetryLimit) {
        if (TerrainQueryScheduler* scheduler = TerrainQueryScheduler::shared(kRequestDelayMsecs)) {
            scheduler->schedule(_retryEntry);
        }
    } else {
        _setTerrainUnavailable(true);
    }
    _retryCount++;
}

void FlightPathSegment::_setTerrainUnavailable(bool terrainUnavailable)
{
    if (terrainUnavailable != _terrainUnavailable) {
        _terrainUnavailable = terrainUnavailable;
        emit terrainUnavailableChanged(terrainUnavailable);
    }
}

void FlightPathSegment::checkTerrainCollisions()
{
    if (!_collisionChecking) {
        return;
    }
    // From 100 m to 200 m over 1000 m the slope is 0.1, so 500 m along the path is at 150 m;
    // terrain of 150 m collides there and 149 m does not. On a leg of no length the slope is
    // infinite or NaN, which times a distance of 0 gives NaN.
    const double slope = (_coord2AMSLAlt - _coord1AMSLAlt) / _totalDistance;
    bool collision = false;
    for (const QGeoCoordinate& sample : qAsConst(_amslTerrainHeights)) {
        const double pathAltitude = _coord1AMSLAlt + slope * _coordinate1.distanceTo(sample);
        // A NaN on either side compares false: no collision.
        if (sample.altitude() >= pathAltitude) {
            collision = true;
            break;
        }
    }
    _setTerrainCollision(collision);
}
