/*
 * Keeps one vehicle's rally list in step with the station, using a PlanManager set to the rally
 * mission type. Both kinds of upload build a complete list, the new items plus copies of the other
 * kind read back from the plan manager's stored items, and hand it to _write, which either starts
 * the transfer or deletes the items and reports failure. Results arrive by signal: the completion
 * slots refresh the cached points and the approach flag first and then emit the manager's own
 * signal, so a listener reads current values.
 */
#include "RallyPointManager.h"

#include "SafePointLandApproaches.h"

#include "MissionItem.h"
#include "Vehicle.h"

ORV_LOGGING_CATEGORY(RallyPointManagerLog, "RallyPointManagerLog")

RallyPointManager::RallyPointManager(Vehicle* vehicle)
    : QObject(vehicle)
    , _vehicle(vehicle)
    , _planManager(vehicle, MAV_MISSION_TYPE_RALLY)
{
    connect(&_planManager, &PlanManager::inProgressChanged,         this, &RallyPointManager::inProgressChanged);
    // A failed transfer ends the load first, then the error goes on as the manager's own.
    connect(&_planManager, &PlanManager::error,                     this, &RallyPointManager::_planManagerLoadFailed);
    connect(&_planManager, &PlanManager::error,                     this, &RallyPointManager::error);
    connect(&_planManager, &PlanManager::newMissionItemsAvailable,  this, &RallyPointManager::_planManagerLoadComplete);
    connect(&_planManager, &PlanManager::removeAllComplete,         this, &RallyPointManager::_removeAllComplete);
    connect(&_planManager, &PlanManager::sendComplete,              this, &RallyPointManager::_sendComplete);
    connect(&_planManager, &PlanManager::opaqueIdChanged,           this, &RallyPointManager::rallyPointsIdChanged);
    if (_vehicle) {
        connect(_vehicle, &Vehicle::homePositionChanged, this, &RallyPointManager::_updateHasHomeLandApproaches);
    }
}

RallyPointManager::~RallyPointManager() = default;

bool RallyPointManager::supported() const
{
    // Rally items need the mission type field of the mission protocol, which exists only in
    // MAVLink 2, so the capability bit alone is not enough; 200 means protocol version 2.0.
    return (_vehicle->capabilityBits() & MAV_PROTOCOL_CAPABILITY_MISSION_RALLY) && _vehicle->maxProtoVersion() >= 200;
}

void RallyPointManager::loadFromVehicle()
{
    _planManager.loadFromVehicle();
}

static MissionItem* rallyPointItem(const QGeoCoordinate& point, QObject* parent)
{
    // Param1 of 1 is the mark by which the storage readers below tell a mission rally point from a
    // land point. The altitude is relative to home.
    return new MissionItem(0, MAV_CMD_NAV_RALLY_POINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, 1, 0, 0, 0,
                           point.latitude(), point.longitude(), point.altitude(), false, false, parent);
}

// Takes over the items: after this call they belong to the plan manager or are already deleted, so
// a caller must not touch them again.
void RallyPointManager::_write(const QList<MissionItem*>& items)
{
    if (_planManager.inProgress() || !_vehicle || _vehicle->isOfflineEditingVehicle()) {
        // The plan manager would refuse it: release the items and say so.
        qCDebug(RallyPointManagerLog) << "write refused: transfer in progress or no vehicle to send to";
        qDeleteAll(items);
        _rallyPointsToSend.clear();
        // This is emitted before the send call returns, so a caller has to set its own pending
        // state before asking for the upload.
        emit sendComplete(true);
        return;
    }
    _planManager.writeMissionItems(items);
}

void RallyPointManager::sendToVehicle(const QList<QGeoCoordinate>& rgPoints)
{
    _rallyPointsToSend = rgPoints;
    // An upload replaces the vehicle's whole rally list, so the stored approaches have to travel
    // with the new points or they would be lost.
    QList<MissionItem*> items = getHomeLandApproachesFromStorage();
    for (MissionItem* item : items) {
        item->setParent(this);
    }
    for (const QGeoCoordinate& point : rgPoints) {
        items.append(rallyPointItem(point, this));
    }
    _write(items);
}

// An empty loiterCoords sends the mission rally points alone, which takes the approach group off
// the vehicle. A bad coordinate ends the call with sendComplete(true) before anything is
// transferred.
void RallyPointManager::sendHomeLandApproachesToVehicle(const QGeoCoordinate& landCoord, const std::vector<QGeoCoordinate>& loiterCoords,
                                                        double loiterRadius, double backTransitionMsl)
{
    QList<MissionItem*> items = getMissionRallyPointsFromStorage();
    for (MissionItem* item : items) {
        item->setParent(this);
    }
    qCInfo(RallyPointManagerLog) << "sendHomeLandApproachesToVehicle" << "landCoord:" << landCoord << "loiterCoords:" << loiterCoords.size()
                                 << "loiterRadius:" << loiterRadius << "backTransitionMsl:" << backTransitionMsl;

    if (!loiterCoords.empty()) {
        if (!landCoord.isValid()) {
            qCWarning(RallyPointManagerLog) << "sendHomeLandApproachesToVehicle" << "Invalid land coordinate";
            qDeleteAll(items);
            emit sendComplete(true);
            return;
        }
        // Param1 of 0 marks the land point that opens the group. The loiter items must follow it
        // directly, since getHomeLandApproachesFromStorage collects them by position.
        items.append(new MissionItem(0, MAV_CMD_NAV_RALLY_POINT, MAV_FRAME_GLOBAL, 0, 0, 0, 0,
                                     landCoord.latitude(), landCoord.longitude(), landCoord.altitude(), false, false, this));
        for (const QGeoCoordinate& loiter : loiterCoords) {
            if (!loiter.isValid()) {
                qCWarning(RallyPointManagerLog) << "sendHomeLandApproachesToVehicle" << "Invalid loiter coordinate";
                qDeleteAll(items);
                emit sendComplete(true);
                return;
            }
            // Mission parameters travel as 32-bit floats, so the radius is narrowed here to the
            // value the vehicle will really get: 80.1 becomes about 80.099998.
            items.append(new MissionItem(0, MAV_CMD_NAV_LOITER_TO_ALT, MAV_FRAME_GLOBAL, 1, static_cast<double>(static_cast<float>(loiterRadius)), 0, 0,
                                         loiter.latitude(), loiter.longitude(), backTransitionMsl, false, false, this));
        }
    }
    _write(items);
}

void RallyPointManager::removeAll()
{
    // Keeping the approaches turns the removal into an upload, so this branch finishes with
    // sendComplete and not with removeAllComplete.
    if (_hasHomeLandApproaches && _vehicle->vtol()) {
        // Only the mission rally points go; the home land approaches stay.
        _rallyPointsToSend.clear();
        QList<MissionItem*> items = getHomeLandApproachesFromStorage();
        for (MissionItem* item : items) {
            item->setParent(this);
        }
        _write(items);
    } else {
        _planManager.removeAll();
    }
}

void RallyPointManager::sendHomeLandApproachesToVehicle(const SafePointLandArea& area)
{
    qCDebug(RallyPointManagerLog) << "sendHomeLandApproachesToVehicle" << area;
    std::vector<QGeoCoordinate> loiterCoords;
    loiterCoords.reserve(static_cast<size_t>(area.approaches.count()));
    for (const LandApproach& approach : area.approaches) {
        loiterCoords.push_back(approach.loiterCoordinate);
    }
    // The area's descend height becomes the altitude of each loiter item. An area without
    // approaches reaches the other overload with an empty list and so clears the group.
    sendHomeLandApproachesToVehicle(area.center, loiterCoords, area.loiterRadius, area.descendHeightMsl);
}

QList<MissionItem*> RallyPointManager::getMissionRallyPointsFromStorage() const
{
    QList<MissionItem*> items;
    for (const MissionItem* item : _planManager.vehicleItems()) {
        if (item->command() == MAV_CMD_NAV_RALLY_POINT && item->param1() == 1.0) {
            items.append(new MissionItem(*item, nullptr));
        }
    }
    return items;
}

QList<MissionItem*> RallyPointManager::getHomeLandApproachesFromStorage() const
{
    QList<MissionItem*> items;
    // Only the first group counts. With param1 values 1, 0, loiter, loiter, 1, loiter, the result
    // is the second item and the two loiter items after it; a loiter item outside the group is
    // passed over.
    bool inGroup = false;
    for (const MissionItem* item : _planManager.vehicleItems()) {
        if (item->command() == MAV_CMD_NAV_RALLY_POINT) {
            // The next rally item of either kind closes the group.
            if (inGroup) {
                break;
            }
            if (item->param1() < 0.5) {
                inGroup = true;
                items.append(new MissionItem(*item, nullptr));
            }
        } else if (inGroup && item->command() == MAV_CMD_NAV_LOITER_TO_ALT) {
            items.append(new MissionItem(*item, nullptr));
        }
    }
    return items;
}

QList<QGeoCoordinate> RallyPointManager::_storedMissionRallyPoints() const
{
    QList<QGeoCoordinate> points;
    for (const MissionItem* item : _planManager.vehicleItems()) {
        if (item->command() == MAV_CMD_NAV_RALLY_POINT && item->param1() == 1.0) {
            // Params 5 to 7 hold latitude, longitude and altitude, the order in which
            // rallyPointItem wrote them.
            points.append(QGeoCoordinate(item->param5(), item->param6(), item->param7()));
        }
    }
    return points;
}

void RallyPointManager::_planManagerLoadComplete()
{
    qCDebug(RallyPointManagerLog) << "_planManagerLoadComplete";
    // The cache and the approach flag are brought up to date before loadComplete, because
    // listeners read them in their handlers.
    _rallyPoints = _storedMissionRallyPoints();
    _updateHasHomeLandApproaches();
    _loadFinished = true;
    emit loadComplete();
}

void RallyPointManager::_planManagerLoadFailed()
{
    qCDebug(RallyPointManagerLog) << "_planManagerLoadFailed";
    // loadFinished() tells that an attempt has ended, not that it succeeded; the points from an
    // earlier load stay in place.
    _loadFinished = true;
}

void RallyPointManager::_sendComplete(bool error)
{
    if (error) {
        // The vehicle may still hold what it had: keep the last points known to be on it.
        qCWarning(RallyPointManagerLog) << "_sendComplete" << "Error sending rally points";
    } else {
        qCInfo(RallyPointManagerLog) << "_sendComplete" << "Rally points sent";
        // What the vehicle now stores, whichever kind of upload this was.
        _rallyPoints = _storedMissionRallyPoints();
    }
    _updateHasHomeLandApproaches();
    _rallyPointsToSend.clear();
    emit sendComplete(error);
}

void RallyPointManager::_removeAllComplete(bool error)
{
    // As with an upload: the points go once the vehicle has cleared its list; after a
    // refused clear it still holds them.
    if (!error) {
        _rallyPoints.clear();
    }
    _updateHasHomeLandApproaches();
    emit removeAllComplete(error);
}

// Recomputes the flag from the stored items and signals only a real change, so repeated home
// position updates stay silent. A land point with no loiter item after it does not count as an
// approach.
void RallyPointManager::_updateHasHomeLandApproaches()
{
    const QList<MissionItem*> group = getHomeLandApproachesFromStorage();
    bool landPoint = false;
    bool loiterPoint = false;
    for (const MissionItem* item : group) {
        landPoint |= item->command() == MAV_CMD_NAV_RALLY_POINT && item->param1() < 0.5;
        loiterPoint |= item->command() == MAV_CMD_NAV_LOITER_TO_ALT;
    }
    // The getter returned copies owned by this method.
    qDeleteAll(group);
    const bool result = landPoint && loiterPoint;
    if (result != _hasHomeLandApproaches) {
        qCInfo(RallyPointManagerLog) << "_updateHasHomeLandApproaches" << "changed:" << (result ? "true" : "false");
        _hasHomeLandApproaches = result;
        emit hasHomeLandApproachesChanged(result);
    }
}
