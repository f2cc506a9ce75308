/*
 * Turns the selected landing approach sectors into terrain samples and works out which sectors
 * collide. setActionData lays the samples of all selected sectors in one list and notes in
 * _sectorRanges which indexes belong to which sector; _updateCollisions walks that list beside the
 * terrain heights and uses the ranges to turn a colliding index back into a sector flag. List and
 * ranges therefore have to be built together and in the same order. When only the altitude
 * changed, both are kept and just the altitude is replaced. The adapter passes the flags on to
 * QML.
 */
#include "LandApproachesCollisionModel.h"

#include "GuidedActions/Actions/LandApproaches/ApproachSectors.h"
#include "GuidedActions/GuidedActionsLogging.h"

#include <cmath>

namespace guided_actions {

namespace {

constexpr double kSampleSpacing = 30.0;
// A sector reaches this many degrees to each side of its azimuth: one at 90 covers 67.5 to 112.5,
// and eight of these 45-degree wedges fill the circle.
constexpr double kHalfWedge = 22.5;
constexpr int kReservedPerSector = 150;
constexpr int kDefaultSectorCount = 8;
constexpr double kSamePlaceMetres = 0.1;

} // namespace

Result<QSharedPointer<LandApproachesCollisionModel>> LandApproachesCollisionModel::createShared(const QString& name,
                                                                                               double altitudeBuffer)
{
    // With a NaN buffer the clearance test in _updateCollisions would be false for every sample,
    // and so everything would collide.
    if (std::isnan(altitudeBuffer)) {
        qCWarning(TerrainCollisionLog) << "createShared" << "invalid arguments";
        return fail(Error::Code::InvalidArgument);
    }
    return QSharedPointer<LandApproachesCollisionModel>(new LandApproachesCollisionModel(name, altitudeBuffer));
}

LandApproachesCollisionModel::LandApproachesCollisionModel(QString name, double altitudeBuffer)
    : TerrainCollisionModel(std::move(name), altitudeBuffer, nullptr)
{
}

bool LandApproachesCollisionModel::_onlyAltitudeIsDifferent(const QSharedPointer<LandApproachesData>& previous,
                                                            const QSharedPointer<LandApproachesData>& next)
{
    if (!previous || !next || previous->sectors().size() != next->sectors().size()) {
        return false;
    }
    // distanceTo leaves altitude out, so a pure height change still counts as the same place.
    if (previous->coordinate().distanceTo(next->coordinate()) > kSamePlaceMetres) {
        return false;
    }
    for (std::size_t i = 0; i < next->sectors().size(); ++i) {
        const auto& a = previous->sectors()[i];
        const auto& b = next->sectors()[i];
        if (a.selected() != b.selected() || a.loiterCoordinate().distanceTo(b.loiterCoordinate()) > kSamePlaceMetres) {
            return false;
        }
    }
    return true;
}

Result<void> LandApproachesCollisionModel::setActionData(const QSharedPointer<LandApproachesData>& data)
{
    if (!data || !data->isValid()) {
        qCWarning(TerrainCollisionLog) << "setActionData" << "action data is invalid";
        return fail(Error::Code::InvalidData);
    }
    if (data->numSelectedSectors() == 0) {
        // clear() resets _actionData, so the new data is stored after it.
        clear();
        _actionData = data;
        return {};
    }
    // Compared before _actionData is overwritten, or the data would be compared with itself.
    const bool onlyAltitude = _onlyAltitudeIsDifferent(_actionData, data);
    _actionData = data;

    QGeoCoordinate centre(data->coordinate().latitude(), data->coordinate().longitude());
    centre.setAltitude(data->altitude() ? data->altitude()->toMsl().value() : data->coordinate().altitude());
    if (onlyAltitude) {
        return setCoordinatesAltitude(centre.altitude());
    }

    QList<QGeoCoordinate> samples;
    samples.reserve(kReservedPerSector * data->numSelectedSectors());
    _sectorRanges.clear();
    const auto& sectors = data->sectors();
    for (std::size_t k = 0; k < sectors.size(); ++k) {
        const auto& sector = sectors[k];
        if (!sector.selected()) {
            continue;
        }
        const double side = ApproachSector::sectorSideLength(sector.radius());
        // Rounded up, so the rays reach at least the side length: 100 m gives 4 steps, the last at
        // 120 m. A NaN or zero side gives 0 steps and is refused below.
        const auto steps = side > 0.0 ? static_cast<unsigned>(std::ceil(side / kSampleSpacing)) : 0u;
        if (steps == 0) {
            qCWarning(TerrainCollisionLog) << "setActionData" << "invalid number of steps";
            return fail(Error::Code::InvalidData);
        }
        const auto first = static_cast<std::uint64_t>(samples.size());
        // Each sector gets its own copy of the centre, which keeps the index ranges free of
        // overlap.
        samples.append(centre);
        QList<QGeoCoordinate> left;
        QList<QGeoCoordinate> right;
        for (unsigned j = 1; j <= steps; ++j) {
            QGeoCoordinate l = centre.atDistanceAndAzimuth(j * kSampleSpacing, sector.azimuth() - kHalfWedge);
            QGeoCoordinate r = centre.atDistanceAndAzimuth(j * kSampleSpacing, sector.azimuth() + kHalfWedge);
            l.setAltitude(centre.altitude());
            r.setAltitude(centre.altitude());
            left.append(l);
            right.append(r);
        }
        samples.append(left);
        samples.append(right);
        // Fills the space between the rays, ring by ring. The first ring is about 23 m wide, less
        // than one spacing, and needs nothing. With 4 steps the next rings are about 46, 69 and 92
        // m wide and get 1, 2 and 3 points, so the sector has 1 + 8 + 6 = 15 samples, indexes 0 to
        // 14 when it is the first.
        for (unsigned j = 2; j <= steps; ++j) {
            const QGeoCoordinate& l = left[int(j) - 1];
            const QGeoCoordinate& r = right[int(j) - 1];
            const double width = l.distanceTo(r);
            const int n = static_cast<int>(std::ceil(width / kSampleSpacing));
            if (n < 2) {
                continue;
            }
            const double azimuth = l.azimuthTo(r);
            for (int i = 1; i < n; ++i) {
                QGeoCoordinate point = l.atDistanceAndAzimuth(i * width / n, azimuth);
                point.setAltitude(centre.altitude());
                samples.append(point);
            }
        }
        _sectorRanges.push_back(SectorRange{k, first, static_cast<std::uint64_t>(samples.size() - 1)});
    }
    return setCoordinates(std::move(samples));
}

Result<void> LandApproachesCollisionModel::_updateCollisions()
{
    const auto& points = coordinates();
    const auto& heights = terrain();
    if (points.size() != heights.size()) {
        qCDebug(TerrainCollisionLog) << name() << "_updateCollisions" << "path and altitudes have different lengths";
        _setState(TerrainError);
        return fail(Error::Code::InvalidData);
    }
    const int sectorCount = _actionData ? static_cast<int>(_actionData->sectors().size()) : 0;
    // Holds a flag for each sector, selected or not, because sectorIndex counts them all;
    // unselected ones have no range and stay false.
    _collisionSectors = QVector<bool>(sectorCount, false);
    auto& flags = _collisionSectors;
    bool anyCollision = false;
    for (int i = 0; i < points.size(); ++i) {
        // Equality and NaN on either side count as colliding here.
        const bool clear = points[i].altitude() - altitudeBuffer() > heights[i];
        if (clear) {
            continue;
        }
        anyCollision = true;
        for (const auto& range : _sectorRanges) {
            if (range.sectorIndex >= static_cast<std::uint64_t>(flags.size())) {
                qCWarning(TerrainCollisionLog) << "_updateCollisions" << "invalid sector index";
                return fail(Error::Code::InvalidData);
            }
            const auto index = static_cast<std::uint64_t>(i);
            if (range.first <= index && index <= range.last) {
                flags[static_cast<int>(range.sectorIndex)] = true;
                // One hit settles the sector, so the rest of its samples are skipped: after a hit
                // at index 3 of range 0 to 14, the loop goes on at 15.
                i = static_cast<int>(range.last);
                break;
            }
        }
    }
    // Comes after the flags are filled, since the adapter announces the sectors on stateChanged.
    _setState(anyCollision ? Collision : CollisionFree);
    return {};
}

void LandApproachesCollisionModel::clear()
{
    _actionData.reset();
    _sectorRanges.clear();
    _collisionSectors = QVector<bool>(kDefaultSectorCount, false);
    TerrainCollisionModel::clear();
}

LandApproachesCollisionModelUiAdapter::LandApproachesCollisionModelUiAdapter(
    const QSharedPointer<LandApproachesCollisionModel>& model)
    : TerrainCollisionModelUiAdapter(model), _landApproachesModel(model)
{
    if (!model) {
        qCWarning(TerrainCollisionLog) << "LandApproachesCollisionModelUiAdapter" << "invalid arguments";
        return;
    }
    connect(model.data(), &TerrainCollisionModel::stateChanged, this,
            &LandApproachesCollisionModelUiAdapter::collisionSectorsChanged);
}

QVector<bool> LandApproachesCollisionModelUiAdapter::collisionSectors() const
{
    return _landApproachesModel ? _landApproachesModel->collisionSectors() : QVector<bool>();
}

} // namespace guided_actions
