/*
 * Builds and compares the ring of approach sectors around a land point. sampleSectors() spreads
 * sectors evenly over the circle, and each ApproachSector derives its loiter centre from the land
 * point, loiter radius, bearing and transition altitude. LandApproachesData holds such a ring with
 * its selection, either passed in or built from a stored land area, and the adapter turns it into
 * plain values for the user interface. Two radii are in play: a sector keeps the loiter radius,
 * while the record keeps the longer side length of the sector.
 */
#include "ApproachSectors.h"

#include "GuidedActions/GuidedActionsLogging.h"
#include "SafePointLandApproaches.h"

#include <QtGlobal>

#include <cmath>
#include <typeinfo>

namespace guided_actions {

namespace {
// NaN counts as different from everything, itself included, because qFuzzyCompare cannot be relied
// on for it. Setting NaN twice therefore recomputes twice.
bool differs(double a, double b)
{
    return std::isnan(a) || std::isnan(b) || !qFuzzyCompare(a, b);
}

// distanceTo() ignores altitude, so the height difference is added by Pythagoras: 3 m apart on the
// ground and 4 m in height gives 5 m. If either altitude is NaN the result is NaN.
double distance3d(const QGeoCoordinate& a, const QGeoCoordinate& b)
{
    const double d = a.distanceTo(b);
    const double h = a.altitude() - b.altitude();
    return std::sqrt(d * d + h * h);
}
} // namespace

ApproachSector::ApproachSector(QGeoCoordinate landCoordinate, double radius, double azimuth, double backTransitionMsl,
                               bool selected)
    : QObject(nullptr), _landCoordinate(std::move(landCoordinate)), _radius(radius), _azimuth(azimuth),
      _backTransitionMsl(backTransitionMsl), _selected(selected)
{
    _updateLoiterCoordinate();
}

// QObject cannot be copied, so the copy starts with a fresh, parentless base. Signal connections
// of the source do not come along; whoever stores copies in a vector has to connect to the stored
// objects.
ApproachSector::ApproachSector(const ApproachSector& other)
    : QObject(nullptr), _landCoordinate(other._landCoordinate), _radius(other._radius), _azimuth(other._azimuth),
      _backTransitionMsl(other._backTransitionMsl), _selected(other._selected),
      _loiterCoordinate(other._loiterCoordinate)
{
}

// Copies the values and emits nothing, even if the selection changes. The target keeps its own
// connections.
ApproachSector& ApproachSector::operator=(const ApproachSector& other)
{
    if (this != &other) {
        _landCoordinate = other._landCoordinate;
        _radius = other._radius;
        _azimuth = other._azimuth;
        _backTransitionMsl = other._backTransitionMsl;
        _selected = other._selected;
        _loiterCoordinate = other._loiterCoordinate;
    }
    return *this;
}

// Scales linearly with the loiter radius: 100 m gives about 430.2 m. The factors are fixed and
// take no account of how many sectors the ring has.
double ApproachSector::sectorSideLength(double radius)
{
    return radius * 1.3826834323650898 / 0.3535533905932738 * 1.1;
}

// Distance from the land point to the loiter centre. For a radius of 100 m it is 430.2 * 0.9239 -
// 100, about 297.4 m.
double ApproachSector::centerToLoiterDistance(double radius)
{
    return sectorSideLength(radius) * 0.9238795325112867 - radius;
}

void ApproachSector::_updateLoiterCoordinate()
{
    _loiterCoordinate = _landCoordinate.atDistanceAndAzimuth(centerToLoiterDistance(_radius), _azimuth);
    // atDistanceAndAzimuth() carries over the altitude of the land point, so the transition
    // altitude has to be written afterwards.
    _loiterCoordinate.setAltitude(_backTransitionMsl);
}

void ApproachSector::setSelected(bool selected)
{
    if (selected != _selected) {
        _selected = selected;
        emit selectedChanged(selected);
    }
}

void ApproachSector::setLandCoordinate(const QGeoCoordinate& landCoordinate)
{
    if (landCoordinate != _landCoordinate) {
        _landCoordinate = landCoordinate;
        _updateLoiterCoordinate();
    }
}

void ApproachSector::setAzimuth(double azimuth)
{
    if (differs(azimuth, _azimuth)) {
        _azimuth = azimuth;
        _updateLoiterCoordinate();
    }
}

void ApproachSector::setBackTransitionMsl(double backTransitionMsl)
{
    if (differs(backTransitionMsl, _backTransitionMsl)) {
        _backTransitionMsl = backTransitionMsl;
        _updateLoiterCoordinate();
    }
}

// Tolerant comparison, with a limit of 1 m for positions and radius. Bearing and transition
// altitude count through the loiter coordinate they produce. A NaN altitude makes the distance
// test false, so such a sector does not even equal itself.
bool ApproachSector::operator==(const ApproachSector& other) const
{
    return distance3d(_landCoordinate, other._landCoordinate) < 1.0
           && distance3d(_loiterCoordinate, other._loiterCoordinate) < 1.0 && std::abs(_radius - other._radius) < 1.0
           && _selected == other._selected;
}

// ---- LandApproachesData ----

LandApproachesData::LandApproachesData(const QGeoCoordinate& landCoordinate, const Altitude& transitionAltitude,
                                       const std::vector<ApproachSector>& sectors, double radius, double azimuth)
    : GeoActionData(landCoordinate, Action::Id::LandApproaches, std::optional<Altitude>(transitionAltitude)),
      _sectors(sectors), _radius(radius), _azimuth(azimuth)
{
    for (const ApproachSector& sector : _sectors) {
        _numSelected += sector.selected() ? 1 : 0;
    }
}

LandApproachesData::LandApproachesData(const SafePointLandArea& area)
    : GeoActionData(area.center, Action::Id::LandApproaches)
{
    const auto transition = Altitude::createMsl(static_cast<Altitude::ValueType>(area.descendHeightMsl));
    if (!transition) {
        qCWarning(GuidedActionsLog) << "LandApproachesData" << "failed to create altitude:" << transition.error();
        // Leaving here keeps _sectors empty, which makes isValid() return false.
        return;
    }
    // The land point keeps its own altitude; the record's altitude is the transition.
    _replaceAltitude(*transition);
    _azimuth = area.firstSectorOffsetDegrees;
    // The area gives the loiter radius; the record stores the side length derived from it, while
    // the sectors below receive the loiter radius itself.
    _radius = ApproachSector::sectorSideLength(area.loiterRadius);
    auto sectors = sampleSectors(area.center, area.firstSectorOffsetDegrees, area.loiterRadius,
                                 static_cast<double>(transition->toMsl().value()), 8);
    if (!sectors) {
        qCWarning(GuidedActionsLog) << "LandApproachesData" << "failed to sample sectors:" << sectors.error();
        return;
    }
    _sectors = std::move(*sectors);
    for (const LandApproach& approach : area.approaches) {
        if (approach.sector < _sectors.size()) {
            _sectors[approach.sector].setSelected(true);
            ++_numSelected;
        } else {
            qCWarning(GuidedActionsLog) << "LandApproachesData" << "sector index out of range:" << approach.sector;
        }
    }
}

// Places sector i on the bearing i * step + offset + half, the middle of its slice. With 8 sectors
// and offset 0 the bearings are 22.5, 67.5 and so on up to 337.5. Bearings are not wrapped: offset
// 350 starts at 372.5. The land point needs an altitude too, since NaN there is refused, and a
// count of zero is refused before it becomes a divisor.
Result<std::vector<ApproachSector>> LandApproachesData::sampleSectors(const QGeoCoordinate& landCoordinate,
                                                                      double azimuthOffset, double loiterRadius,
                                                                      double backTransitionMsl, unsigned count)
{
    if (std::isnan(landCoordinate.latitude()) || std::isnan(landCoordinate.longitude())
        || std::isnan(landCoordinate.altitude()) || std::isnan(backTransitionMsl) || std::isnan(azimuthOffset)
        || std::isnan(loiterRadius) || count == 0) {
        qCWarning(GuidedActionsLog) << "sampleSectors" << "invalid arguments" << landCoordinate << azimuthOffset
                                    << loiterRadius << backTransitionMsl << count;
        return fail(Error::Code::InvalidArgument);
    }
    const double step = 360.0 / count;
    const double half = step * 0.5;
    std::vector<ApproachSector> sectors;
    sectors.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        sectors.emplace_back(landCoordinate, loiterRadius, i * step + azimuthOffset + half, backTransitionMsl, false);
    }
    return sectors;
}

bool LandApproachesData::isValid() const
{
    return altitude().has_value() && !_sectors.empty() && !std::isnan(_azimuth) && !std::isnan(_radius)
           && GeoActionData::isValid();
}

// Looks for a partner for each sector wherever it sits in the other ring, so order does not
// matter. A ring with offset 45 equals one with offset 0 if the same bearings are selected,
// although the indices are shifted by one. The exact typeid test also turns away subclasses.
bool LandApproachesData::_equals(const ActionData& other) const
{
    if (typeid(other) != typeid(LandApproachesData)) {
        qCWarning(GuidedActionsLog) << "_equals" << "different types";
        return false;
    }
    const auto* land = dynamic_cast<const LandApproachesData*>(&other);
    if (!land) {
        qCWarning(GuidedActionsLog) << "_equals" << "failed to cast to LandApproachesData";
        return false;
    }
    if (_sectors.size() != land->_sectors.size()) {
        qCWarning(GuidedActionsLog) << "_equals" << "sector sizes not equal";
        return false;
    }
    for (const ApproachSector& sector : _sectors) {
        bool found = false;
        for (const ApproachSector& candidate : land->_sectors) {
            if (sector == candidate) {
                found = true;
                break;
            }
        }
        if (!found) {
            return false;
        }
    }
    return true;
}

QDebug operator<<(QDebug stream, const LandApproachesData& data)
{
    // Restores the caller's spacing setting on return, which nospace() would otherwise change.
    QDebugStateSaver saver(stream);
    stream.nospace() << "LandApproachesData(landCoordinate: " << data.coordinate() << ", transition: ";
    if (data.altitude()) {
        stream << *data.altitude();
    } else {
        stream << "nullopt";
    }
    stream << ", sectors: ";
    if (data.numSelectedSectors() > 0) {
        bool first = true;
        for (const ApproachSector& sector : data.sectors()) {
            if (sector.selected()) {
                stream << (first ? " " : ", ") << sector.loiterCoordinate();
                first = false;
            }
        }
    } else {
        stream << "none";
    }
    stream << ")";
    return stream;
}

LandApproachesDataUiAdapter::LandApproachesDataUiAdapter(const QSharedPointer<ActionData>& data, QObject* parent)
    : GeoActionDataUiAdapter(data, parent), _landData(data.dynamicCast<LandApproachesData>())
{
    if (!_landData) {
        qCCritical(GuidedActionsLog) << "LandApproachesDataUiAdapter" << "action data is not LandApproachesData";
        return;
    }
    double x = _landData->azimuth();
    // Sector edges lie at the azimuth plus multiples of 45 degrees in a ring of eight, so each
    // turn moves to another edge until the one nearest north is found. 100 becomes 55, then 10;
    // 350 ends at -10.
    while (std::abs(x) > 22.5) {
        x += x > 0 ? -45.0 : 45.0;
    }
    _editButtonCoordinate = _landData->coordinate().atDistanceAndAzimuth(1.05 * _landData->radius(), x);
}

uint LandApproachesDataUiAdapter::numSectors() const
{
    return _landData ? static_cast<uint>(_landData->sectors().size()) : 0;
}

double LandApproachesDataUiAdapter::azimuth() const
{
    return _landData ? _landData->azimuth() : qQNaN();
}

// Uses the same factor 1.05 as the edit button position, so the button lies exactly at this
// distance from the land point. Without data the result is NaN.
double LandApproachesDataUiAdapter::radius() const
{
    return _landData ? 1.05 * _landData->radius() : qQNaN();
}

QVector<bool> LandApproachesDataUiAdapter::selectedSectors() const
{
    QVector<bool> flags;
    if (_landData) {
        for (const ApproachSector& sector : _landData->sectors()) {
            flags.append(sector.selected());
        }
    }
    return flags;
}

} // namespace guided_actions
