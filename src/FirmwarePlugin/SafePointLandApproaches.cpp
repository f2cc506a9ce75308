/*
 * Computes where a VTOL vehicle loiters down around a safe landing point and recovers the same
 * layout from stored mission items. The geometry follows from the loiter radius, while the sector
 * indexes and the grid offset give the directions. getSafeArea turns this state into coordinates,
 * and setFromMissionItems does the inverse. The loiter radius is not read from the items, so it
 * has to be set separately before getSafeArea gives useful distances.
 */
#include "SafePointLandApproaches.h"

#include "MissionItem.h"

#include <algorithm>
#include <cmath>

namespace {

// Azimuth brought into [0, 360).
double normalizedAzimuth(double azimuth)
{
    // fmod keeps the sign of its argument, so -30 stays -30 here and becomes 330 below.
    double a = std::fmod(azimuth, 360.0);
    if (a < 0) {
        a += 360.0;
    }
    return a;
}

} // namespace

SafePointLandApproaches::SafePointLandApproaches(QObject* parent)
    : QObject(parent)
{
}

double SafePointLandApproaches::sectorSideLength(double loiterRadius)
{
    // (1 + sin 22.5°) / (sin 45° / 2), with 10 % margin.
    return loiterRadius * 1.3826834323650898 / 0.3535533905932738 * 1.1;
}

double SafePointLandApproaches::centerToLoiterDistance(double loiterRadius)
{
    // The factor is cos 22.5°. A loiter radius of 100 m gives a side of about 430.2 m and a
    // distance of about 297.4 m.
    return sectorSideLength(loiterRadius) * 0.9238795325112867 - loiterRadius;
}

void SafePointLandApproaches::updateSafeAreaRadiusFromParameter(double loiterRadius)
{
    _loiterRadius = loiterRadius;
    _safeAreaRadius = sectorSideLength(loiterRadius);
}

void SafePointLandApproaches::setDescendHeight(double descendHeight)
{
    // Fuzzy equality (relative 1e-12): an equal value leaves the stored one untouched.
    if (std::abs(descendHeight - _descendHeight) * 1000000000000.0 <= std::min(std::abs(descendHeight), std::abs(_descendHeight))) {
        return;
    }
    _descendHeight = descendHeight;
}

double SafePointLandApproaches::descendHeightMsl() const
{
    return _center.altitude() + _descendHeight;
}

SafePointLandArea SafePointLandApproaches::getSafeArea() const
{
    SafePointLandArea area;
    area.center = _center;
    area.descendHeightMsl = descendHeightMsl();
    area.safeAreaRadius = _safeAreaRadius;
    area.firstSectorOffsetDegrees = _firstSectorOffset;
    area.loiterRadius = _loiterRadius;
    const double distance = centerToLoiterDistance(_loiterRadius);
    for (unsigned int sector : _clearSectors) {
        LandApproach approach;
        // Points along the sector's middle line: sector 2 with an offset of 10° gives 90 + 10 +
        // 22.5 = 122.5°.
        approach.loiterCoordinate = _center.atDistanceAndAzimuth(distance, sector * 45.0 + _firstSectorOffset + 22.5);
        approach.loiterCoordinate.setAltitude(area.descendHeightMsl);
        approach.descendHeight = _descendHeight;
        approach.loiterRadius = _loiterRadius;
        approach.sector = sector;
        area.approaches.append(approach);
    }
    return area;
}

void SafePointLandApproaches::setFromMissionItems(const QList<MissionItem*>& items, const QGeoCoordinate& defaultCenter)
{
    QGeoCoordinate center = defaultCenter;
    std::vector<unsigned int> sectors;
    double offset = 0;
    bool loiterSeen = false;
    for (const MissionItem* item : items) {
        if (item->command() == MAV_CMD_NAV_RALLY_POINT) {
            center = QGeoCoordinate(item->param5(), item->param6(), item->param7());
        } else if (item->command() == MAV_CMD_NAV_LOITER_TO_ALT && center.isValid()) {
            // Needs a valid centre, so without a valid default the rally point must come before
            // the loiter items.
            const double azimuth = normalizedAzimuth(center.azimuthTo(QGeoCoordinate(item->param5(), item->param6())));
            // Set for each approach, so the last loiter item decides the height for all of them.
            setDescendHeight(item->param7() - center.altitude());
            int index;
            if (!loiterSeen) {
                // The first approach lies exactly on its sector's middle line.
                index = static_cast<int>(azimuth / 45.0);
                // An azimuth of 100° gives index 2 and offset 100 - 112.5 = -12.5°, from which
                // getSafeArea gets 100° back.
                offset = azimuth - (index * 45.0 + 22.5);
                loiterSeen = true;
            } else {
                // Taking the offset out first puts later approaches near their sector's middle:
                // 235° becomes 247.5°, which is 5.5 sectors, so index 5.
                index = static_cast<int>(normalizedAzimuth(azimuth - offset) / 45.0);
            }
            // Rounding can bring a tiny negative angle to exactly 360°, which would give index 8;
            // the clamp keeps it in sector 7.
            sectors.push_back(static_cast<unsigned int>(std::clamp(index, 0, 7)));
        }
    }
    // Replaces the old layout even when no loiter item was found: the sectors are then empty and
    // the offset 0, but the descend height stays.
    _center = center;
    _clearSectors = std::move(sectors);
    _firstSectorOffset = offset;
}

QDebug operator<<(QDebug debug, const SafePointLandArea& area)
{
    // Restores the caller's spacing setting on return, which nospace() changes below.
    QDebugStateSaver saver(debug);
    debug.nospace() << "SafePointLandArea(" << area.center << ", Msl:" << area.descendHeightMsl;
    if (area.approaches.isEmpty()) {
        debug << ", no sectors";
    }
    for (const LandApproach& approach : area.approaches) {
        debug << "sector index:" << approach.sector << ", " << approach.loiterCoordinate;
    }
    debug << ")";
    return debug;
}
