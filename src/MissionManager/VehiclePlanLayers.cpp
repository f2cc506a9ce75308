/*
 * Copies what a vehicle's mission, geofence and rally point managers hold into plain value lists
 * and signals each group after rebuilding it. setVehicle() moves the connections to the new
 * vehicle and rebuilds everything; after that each manager signal rebuilds only its own part. The
 * mission rebuild ends by choosing the current item again, because that choice reads the lists
 * just filled. The labels come from the plan by way of PlanNumbers when the plan matches the
 * vehicle's mission, and otherwise from a running count.
 */
#include "VehiclePlanLayers.h"

#include <QtMath>
#include <QVariantMap>

#include "FirmwarePlugin.h"
#include "GeoFenceManager.h"
#include "MissionCommandTree.h"
#include "MissionCommandUIInfo.h"
#include "MissionItem.h"
#include "MissionController.h"
#include "MissionManager.h"
#include "PlanMasterController.h"
#include "QmlObjectListModel.h"
#include "VisualMissionItem.h"
#include "MissionVerdict.h"
#include "RallyPointManager.h"
#include "DataTypes/TimeData.h"
#include "Vehicle.h"

VehiclePlanLayers::VehiclePlanLayers(QObject* parent)
    : QObject(parent)
{
}

VehiclePlanLayers::~VehiclePlanLayers()
{
    // Cut here, while the lists the slots write to still exist; the QObject destructor would do it
    // only after the members are gone.
    disconnect(_missionControllerConnection);
    _disconnectVehicle();
}

void VehiclePlanLayers::setMissionController(MissionController* missionController)
{
    if (_missionController == missionController) {
        return;
    }
    // Without a controller so far this is an empty connection, and disconnecting one does nothing.
    disconnect(_missionControllerConnection);
    _missionController = missionController;
    if (missionController) {
        // Its list replaced (the vehicle's mission come into the plan, numbered): the labels
        // are the plan's again.
        _missionControllerConnection = connect(missionController, &MissionController::visualItemsChanged, this,
                                               &VehiclePlanLayers::_updateMission);
    }
    // Rebuilt before the signal, so that whoever hears missionControllerChanged already reads
    // labels from the new plan. A null controller also passes here and brings back the running
    // count.
    _updateMission();
    emit missionControllerChanged();
}

// The plan's items in order, each over the sequence numbers of the mission items it
// stands for, asked for the items of the vehicle's mission in the vehicle's order.
class VehiclePlanLayers::PlanNumbers
{
public:
    PlanNumbers(MissionController* controller, Vehicle* vehicle, const QList<MissionItem*>& items, int planOffset)
        : _offset(planOffset)
    {
        // Each check that fails leaves _items null, and numberAt() then answers -1 for every
        // sequence. The plan has to belong to the same vehicle, since another vehicle's plan could
        // happen to have the same length.
        QmlObjectListModel* visualItems = controller ? controller->visualItems() : nullptr;
        PlanMasterController* master = controller ? controller->masterController() : nullptr;
        if (!visualItems || visualItems->count() < 2 || !master || master->managerVehicle() != vehicle || items.isEmpty()) {
            return;
        }
        // The plan holds the vehicle's mission when its items end where the vehicle's do.
        auto* last = visualItems->value<VisualMissionItem*>(visualItems->count() - 1);
        // With an offset of 1, a vehicle mission ending at sequence 11 matches only a plan whose
        // last item ends at 12. The last item's end is compared, not its start, because a pattern
        // covers several mission items.
        if (!last || last->lastSequenceNumber() != items.last()->sequenceNumber() + _offset) {
            return;
        }
        _items = visualItems;
    }

    // The search goes on from where the last one stopped, so sequences must be asked for in
    // ascending order; one pass over the plan then serves the whole mission. On a match _next
    // stays on the item: with offset 0, a pattern covering 4 to 7 and displayed as 3 answers 3 for
    // each of those four sequences.
    int numberAt(int sequence)
    {
        if (!_items) {
            return -1;
        }
        const int planSequence = sequence + _offset;
        for (; _next < _items->count(); ++_next) {
            auto* item = _items->value<VisualMissionItem*>(_next);
            if (item && item->sequenceNumber() <= planSequence && planSequence <= item->lastSequenceNumber()) {
                return item->displayedSequenceNumber();
            }
            // This item starts beyond the sequence asked for, so no plan item covers it. _next
            // stays here, because a later sequence may still belong to this item.
            if (item && item->sequenceNumber() > planSequence) {
                break;
            }
        }
        return -1;
    }

private:
    QmlObjectListModel* _items = nullptr;
    int _offset = 0;
    int _next = 0;
};

void VehiclePlanLayers::setVehicle(Vehicle* vehicle)
{
    if (_vehicle == vehicle) {
        return;
    }
    // The old connections go before the new ones are made: both share _connections, and clearing
    // the list afterwards would lose the new ones.
    _disconnectVehicle();
    _vehicle = vehicle;
    _connectVehicle();
    _updateMission();
    _updateFence();
    _updateRallyPoints();
    // The timer state and remaining time are read from the vehicle when asked for, so there is
    // nothing to rebuild, only a signal to read them again.
    emit missionTimeChanged();
    emit vehicleChanged();
}

void VehiclePlanLayers::_connectVehicle()
{
    if (!_vehicle) {
        return;
    }
    Vehicle* vehicle = _vehicle;
    _connections << connect(vehicle, &QObject::destroyed, this, &VehiclePlanLayers::_vehicleDestroyed);
    // The command metadata that tells positional items apart follows the vehicle's type.
    _connections << connect(vehicle, &Vehicle::vehicleTypeChanged, this, &VehiclePlanLayers::_updateMission);
    _connections << connect(vehicle, &Vehicle::firmwareTypeChanged, this, &VehiclePlanLayers::_updateMission);
    _connections << connect(vehicle, &Vehicle::remainingMissionTimeChanged, this, &VehiclePlanLayers::missionTimeChanged);
    _connections << connect(vehicle, &Vehicle::missionTimerActiveChanged, this, &VehiclePlanLayers::missionTimeChanged);

    // What the managers hold changes only when a download, an upload or a clear ends.
    if (MissionManager* mission = vehicle->missionManager()) {
        _connections << connect(mission, &PlanManager::newMissionItemsAvailable, this, &VehiclePlanLayers::_updateMission);
        _connections << connect(mission, &PlanManager::sendComplete, this, &VehiclePlanLayers::_updateMission);
        _connections << connect(mission, &PlanManager::removeAllComplete, this, &VehiclePlanLayers::_updateMission);
        // Progress along the mission moves only the marker; the path and the item list stay as
        // they are.
        _connections << connect(mission, &PlanManager::currentIndexChanged, this, &VehiclePlanLayers::_updateCurrent);
        // The verdict can change while the items stay the same, and it decides whether the mission
        // is drawn at all, so it calls for a full rebuild.
        _connections << connect(mission->verdict(), &MissionVerdict::changed, this, &VehiclePlanLayers::_updateMission);
    }
    if (GeoFenceManager* fence = vehicle->geoFenceManager()) {
        _connections << connect(fence, &GeoFenceManager::loadComplete, this, &VehiclePlanLayers::_updateFence);
        _connections << connect(fence, &GeoFenceManager::sendComplete, this, &VehiclePlanLayers::_updateFence);
        _connections << connect(fence, &GeoFenceManager::removeAllComplete, this, &VehiclePlanLayers::_updateFence);
    }
    if (RallyPointManager* rally = vehicle->rallyPointManager()) {
        _connections << connect(rally, &RallyPointManager::loadComplete, this, &VehiclePlanLayers::_updateRallyPoints);
        _connections << connect(rally, &RallyPointManager::sendComplete, this, &VehiclePlanLayers::_updateRallyPoints);
        _connections << connect(rally, &RallyPointManager::removeAllComplete, this, &VehiclePlanLayers::_updateRallyPoints);
    }
}

void VehiclePlanLayers::_disconnectVehicle()
{
    // qAsConst keeps the range loop from detaching, and so copying, the shared container.
    for (const QMetaObject::Connection& connection : qAsConst(_connections)) {
        disconnect(connection);
    }
    _connections.clear();
}

void VehiclePlanLayers::_vehicleDestroyed()
{
    // Qt drops the connections of a dying sender by itself, so the handles are only forgotten.
    // With _vehicle null, each update below then publishes empty lists instead of reading from the
    // managers.
    _connections.clear();
    _vehicle = nullptr;
    _updateMission();
    _updateFence();
    _updateRallyPoints();
    emit missionTimeChanged();
    emit vehicleChanged();
}

void VehiclePlanLayers::_updateMission()
{
    // Emptied before any check, so that a missing vehicle or a refused mission ends in empty lists
    // and a signal, not in the old path left on the map.
    _missionItems.clear();
    _missionPath.clear();
    _positionalSequences.clear();

    MissionManager* mission = _vehicle ? _vehicle->missionManager() : nullptr;
    // A mission the vehicle refused to fly is held but not the one it flies: drawn, it
    // would read as accepted, its first item as the one flown to.
    if (mission && mission->verdict()->refusal().isEmpty()) {
        // Numbered as the plan view numbers the items: the planned home 0, then every item
        // with a place but a point of interest, one after the other (a speed change or a
        // landing's start adds no number). Where the vehicle's list leaves the planned
        // home out, its first item is the plan's 1.
        const bool listHasHome = _vehicle->firmwarePlugin() && _vehicle->firmwarePlugin()->sendHomePositionToVehicle();
        MissionCommandTree* commands = MissionCommandTree::instance();
        int number = listHasHome ? 0 : 1;
        const QList<MissionItem*>& items = mission->vehicleItems();
        // The offset turns the vehicle's sequence into the plan's: without the planned home in the
        // vehicle's list, its item 0 is item 1 of the plan.
        PlanNumbers plan(_missionController, _vehicle, items, listHasHome ? 0 : 1);
        for (int i = 0; i < items.count(); i++) {
            const MissionItem* item = items[i];
            const MissionCommandUIInfo* info = commands ? commands->getUIInfo(_vehicle, item->command()) : nullptr;
            const int planNumber = plan.numberAt(item->sequenceNumber());
            // The running count is the fallback for an item the plan gives no number. It is read
            // before being raised below, so the first counted item gets the starting value.
            const int itsNumber = planNumber >= 0 ? planNumber : number;
            // Counted before the checks that skip items, because an item can have a number without
            // being drawn. If item 1 takes a place but its coordinate is 0, 0, it is left off the
            // map and the next waypoint is still labelled 2.
            if (info && info->specifiesCoordinate() && info->friendlyName() != QLatin1String("Point of Interest")) {
                number++;
            }
            if (!MissionCommandTree::commandIsFlightPathPosition(_vehicle, item->command())) {
                continue;
            }
            const QGeoCoordinate coordinate = item->coordinate();
            // A take-off or landing without a position (0, 0) happens where the vehicle is.
            if (!coordinate.isValid() || (item->param5() == 0 && item->param6() == 0)) {
                continue;
            }
            const int sequence = item->sequenceNumber();
            // The three lists grow together, after the last check that can skip an item, so one
            // index means the same item in each. _updateCurrent() relies on that.
            _positionalSequences.append(sequence);
            _missionPath.append(QVariant::fromValue(coordinate));
            _missionItems.append(QVariantMap {
                { QStringLiteral("sequence"),   sequence },
                { QStringLiteral("label"),      QString::number(itsNumber) },
                { QStringLiteral("command"),    static_cast<int>(item->command()) },
                { QStringLiteral("coordinate"), QVariant::fromValue(coordinate) },
            });
        }
    }
    emit missionChanged();
    // The marker refers to the lists just rebuilt, so it is chosen again even if the vehicle's
    // current index has not changed.
    _updateCurrent();
}

void VehiclePlanLayers::_updateCurrent()
{
    MissionManager* mission = _vehicle ? _vehicle->missionManager() : nullptr;
    _currentIndex = mission ? mission->currentIndex() : -1;
    // Reset first, so that no current item, or none with a position left to fly to, gives -1 and
    // an invalid coordinate.
    _currentSequence = -1;
    _currentCoordinate = QGeoCoordinate();
    if (_currentIndex >= 0) {
        for (int i = 0; i < _positionalSequences.count(); i++) {
            // Takes the first positional item at or after the current one, which counts on
            // ascending sequences. With positional items 1, 2 and 5, a current index of 3 marks 5,
            // and a current index of 6 marks none.
            if (_positionalSequences[i] >= _currentIndex) {
                _currentSequence = _positionalSequences[i];
                _currentCoordinate = _missionItems[i].toMap().value(QStringLiteral("coordinate")).value<QGeoCoordinate>();
                break;
            }
        }
    }
    emit currentChanged();
}

void VehiclePlanLayers::_updateFence()
{
    // Cleared, return point included, before the manager is looked up: without a vehicle the map
    // is told of an empty fence.
    _fencePolygons.clear();
    _fenceCircles.clear();
    _breachReturnPoint = QGeoCoordinate();
    if (GeoFenceManager* fence = _vehicle ? _vehicle->geoFenceManager() : nullptr) {
        for (const OrvFencePolygon& polygon : fence->fencePolygons()) {
            _fencePolygons.append(QVariantMap {
                { QStringLiteral("path"),      polygon.path() },
                { QStringLiteral("inclusion"), polygon.inclusion() },
            });
        }
        for (const OrvFenceCircle& circle : fence->fenceCircles()) {
            _fenceCircles.append(QVariantMap {
                { QStringLiteral("center"),    QVariant::fromValue(circle.center()) },
                { QStringLiteral("radius"),    circle.radiusValue() },
                { QStringLiteral("inclusion"), circle.inclusion() },
            });
        }
        _breachReturnPoint = fence->breachReturnPoint();
    }
    emit fenceChanged();
}

void VehiclePlanLayers::_updateRallyPoints()
{
    _rallyPoints.clear();
    if (RallyPointManager* rally = _vehicle ? _vehicle->rallyPointManager() : nullptr) {
        for (const QGeoCoordinate& point : rally->rallyPoints()) {
            // Wrapped as variants, since a map view reads the list through QVariantList.
            _rallyPoints.append(QVariant::fromValue(point));
        }
    }
    emit rallyPointsChanged();
}

bool VehiclePlanLayers::missionTimerActive() const
{
    return _vehicle && _vehicle->missionTimerActive();
}

QString VehiclePlanLayers::remainingMissionTimeText() const
{
    const double seconds = _vehicle ? _vehicle->remainingMissionTime() : 0;
    // NaN, infinity and negative values become 0 before the cast, as converting a value that does
    // not fit an integer is undefined. Rounding up turns 34.2 into 35 seconds, so the text shows
    // zero only when no time is left.
    return TimeData(qIsFinite(seconds) && seconds > 0 ? static_cast<qint64>(qCeil(seconds)) : 0).getInHoursMinutesSeconds();
}
