// MissionController: what in the plan is so far out of the ordinary that it is more
// likely a slip of the operator (a typed coordinate, a loaded file, a home left where it
// was) than intended: legs and items thousands of kilometres away, surveys of hundreds
// of thousands of photos, a plan that starts far from home without a take-off, a plan
// made far from where the vehicle stands. The plan stays as it is; the plan view's tool
// bar says what looks wrong.

#include "MissionController.h"

#include "ComplexMissionItem.h"
#include "FactMetaData.h"
#include "QmlObjectListModel.h"
#include "SimpleMissionItem.h"
#include "StructureScanComplexItem.h"
#include "TransectStyleComplexItem.h"
#include "VisualItemTitle.h"
#include "Vehicle.h"
#include "VisualMissionItem.h"

#include <algorithm>
#include <cmath>

namespace {

// The item's own name in the warnings, as the list and the map name it.
QString itemName(const VisualMissionItem* item)
{
    return visualItemTitle(item);
}

// How far an item reaches from a point: the farthest of its entry and exit, and for a
// pattern the farthest point it flies.
double reachFrom(const VisualMissionItem* item, const QGeoCoordinate& point)
{
    double reach = item->coordinate().isValid() ? item->coordinate().distanceTo(point) : 0.0;
    if (item->exitCoordinate().isValid()) {
        reach = std::max(reach, item->exitCoordinate().distanceTo(point));
    }
    if (const auto* complex = qobject_cast<const ComplexMissionItem*>(item)) {
        reach = std::max(reach, complex->greatestDistanceTo(point));
    }
    return reach;
}

// Whether two points are certainly no farther apart than that, told from their latitudes
// and longitudes alone: the way along a's meridian to b's latitude and then along that
// parallel is never shorter than the great circle between them. A margin keeps the answer
// on the safe side of the rounding of the distance itself; when it says no, the distance
// is measured.
bool surelyWithin(const QGeoCoordinate& a, const QGeoCoordinate& b, double meters)
{
    constexpr double kEarthRadiusMeters = 6371007.2;
    constexpr double kRadiansPerDegree = M_PI / 180.0;
    const double around = (std::fabs(a.latitude() - b.latitude()) + std::fabs(a.longitude() - b.longitude()))
        * kRadiansPerDegree * kEarthRadiusMeters;
    return around < meters * 0.99;
}

// A position given, not the (0, 0) a receiver without a fix or a file without a home has.
bool knownPosition(const QGeoCoordinate& coordinate)
{
    return coordinate.isValid() && !(coordinate.latitude() == 0 && coordinate.longitude() == 0);
}

// The item with the first position of the flight: what the vehicle flies to first.
const VisualMissionItem* firstFlownItem(const QmlObjectListModel* items)
{
    for (int i = 1; items && i < items->count(); ++i) {
        const auto* item = items->value<const VisualMissionItem*>(i);
        if (item && item->specifiesCoordinate() && !item->isStandaloneCoordinate() && item->coordinate().isValid()) {
            return item;
        }
    }
    return nullptr;
}

int photoCount(const VisualMissionItem* item)
{
    if (const auto* transects = qobject_cast<const TransectStyleComplexItem*>(item)) {
        return transects->cameraShots();
    }
    if (const auto* structure = qobject_cast<const StructureScanComplexItem*>(item)) {
        return structure->cameraShots();
    }
    return 0;
}

} // namespace

QGeoCoordinate MissionController::_vehicleStandsAt() const
{
    // In the air the vehicle is wherever its flight took it, which says nothing of
    // where the plan starts.
    if (!_managerVehicle || _managerVehicle->isOfflineEditingVehicle() || _managerVehicle->flying()) {
        return QGeoCoordinate();
    }
    const QGeoCoordinate position = _managerVehicle->coordinate();
    return knownPosition(position) ? position : QGeoCoordinate();
}

QPair<bool, bool> MissionController::_farFromVehicle() const
{
    const QGeoCoordinate vehicle = _vehicleStandsAt();
    if (!vehicle.isValid() || !_visualItems) {
        return { false, false };
    }
    const QGeoCoordinate home = plannedHomePosition();
    const VisualMissionItem* first = firstFlownItem(_visualItems);
    return { knownPosition(home) && home.distanceTo(vehicle) > kFarFromVehicleMeters,
             first && first->coordinate().distanceTo(vehicle) > kFarFromVehicleMeters };
}

void MissionController::_vehicleWhereaboutsChanged()
{
    const QPair<bool, bool> far = _farFromVehicle();
    if (far != _farFromVehicleTold) {
        _farFromVehicleTold = far;
        emit implausibilityWarningsChanged();
    }
}

QStringList MissionController::implausibilityWarnings() const
{
    QStringList warnings;
    if (!_visualItems) {
        return warnings;
    }
    const QGeoCoordinate home = plannedHomePosition();
    const bool homeKnown = knownPosition(home);
    const auto text = [](double meters) { return FactMetaData::appSettingsHorizontalDistanceText(meters); };

    // The plan against the vehicle it is for, where the vehicle stands.
    const QGeoCoordinate vehicle = _vehicleStandsAt();
    if (vehicle.isValid()) {
        if (homeKnown && home.distanceTo(vehicle) > kFarFromVehicleMeters) {
            warnings << tr("The planned home lies %1 from the vehicle: check the home position, or plan where the vehicle is.")
                            .arg(text(home.distanceTo(vehicle)));
        }
        const VisualMissionItem* first = firstFlownItem(_visualItems);
        if (first && first->coordinate().distanceTo(vehicle) > kFarFromVehicleMeters) {
            warnings << tr("%1, the plan's first item, lies %2 from the vehicle: check its position.")
                            .arg(itemName(first), text(first->coordinate().distanceTo(vehicle)));
        }
    }

    QGeoCoordinate previousExit;
    bool firstPositionItem = true;
    // The way back from an item found far away is no second slip.
    bool previousFar = false;
    for (int i = 1; i < _visualItems->count(); ++i) {
        const auto* item = _visualItems->value<const VisualMissionItem*>(i);
        if (!item) {
            continue;
        }
        const int photos = photoCount(item);
        if (photos > kImplausiblePhotoCount) {
            warnings << tr("%1 takes %2 photos: check its area and its camera.").arg(itemName(item)).arg(photos);
        }
        if (!item->specifiesCoordinate() || item->isStandaloneCoordinate() || !item->coordinate().isValid()) {
            continue;
        }
        // Each position read once; a distance measured only where it may be over a limit.
        const QGeoCoordinate entry = item->coordinate();
        const QGeoCoordinate exit = item->exitCoordinateSameAsEntry() ? entry : item->exitCoordinate();
        bool saidFar = false;
        if (firstPositionItem) {
            firstPositionItem = false;
            if (homeKnown && !_takeoffMissionItem && entry.distanceTo(home) > kFarStartWithoutTakeoffMeters) {
                warnings << tr("The plan has no take-off and starts %1 from the planned home: check the home position, "
                               "or add a take-off.")
                                .arg(text(entry.distanceTo(home)));
                saidFar = true;
            }
        } else if (!previousFar && previousExit.isValid() && !surelyWithin(previousExit, entry, kImplausibleLegMeters)
                   && previousExit.distanceTo(entry) > kImplausibleLegMeters) {
            warnings << tr("%1 lies %2 from the item before it: check its position.")
                            .arg(itemName(item), text(previousExit.distanceTo(entry)));
            saidFar = true;
        }
        if (!saidFar && homeKnown) {
            const bool pattern = qobject_cast<const ComplexMissionItem*>(item) != nullptr;
            const bool near = !pattern && surelyWithin(entry, home, kImplausibleDistanceFromHomeMeters)
                && (!exit.isValid() || surelyWithin(exit, home, kImplausibleDistanceFromHomeMeters));
            const double reach = near ? 0.0 : reachFrom(item, home);
            if (reach > kImplausibleDistanceFromHomeMeters) {
                warnings << tr("%1 lies %2 from the planned home: check its position and the home position.")
                                .arg(itemName(item), text(reach));
                saidFar = true;
            }
        }
        previousFar = saidFar;
        previousExit = exit.isValid() ? exit : entry;
    }
    warnings << fenceWarnings();
    return warnings;
}
