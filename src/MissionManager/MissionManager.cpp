/*
 * Follows the vehicle's progress through its mission and builds and uploads a shortened mission
 * that resumes from a given item. Heartbeats and mission-current messages are handled at any time,
 * while other messages reach the transaction handling only during a transaction. A reported index
 * is published at once as the current one, but becomes the last current index only when a
 * heartbeat finds the vehicle in its mission flight mode. Both upload paths, plain and resume,
 * tell _verdict when an upload has started. Resuming works from _vehicleItems, so it needs a
 * mission already held there.
 */
#include "MissionManager.h"

#include <cstring>

#include "FirmwarePlugin.h"
#include "MissionCommandTree.h"
#include "MissionItem.h"
#include "Vehicle.h"
#include "VehicleHost.h"
#include "VisualMissionItem.h"

ORV_LOGGING_CATEGORY(MissionManagerLog, "MissionManagerLog")

MissionManager::MissionManager(Vehicle* vehicle)
    : PlanManager(vehicle, MAV_MISSION_TYPE_MISSION)
    , _verdict(this, vehicle)
{
}

MissionManager::~MissionManager() = default;

void MissionManager::loadFromVehicle()
{
    PlanManager::loadFromVehicle();
}

void MissionManager::writeMissionItems(const QList<MissionItem*>& missionItems)
{
    // Taken before the base call, so that only a change from idle to in progress counts as a
    // started upload; a call made during another transaction does not notify _verdict.
    const bool busy = inProgress();
    PlanManager::writeMissionItems(missionItems);
    if (!busy && inProgress()) {
        _verdict.uploadStarted();
    }
}

void MissionManager::_mavlinkMessageReceived(const mavlink_message_t& message)
{
    switch (message.msgid) {
    case MAVLINK_MSG_ID_HEARTBEAT:
        _handleHeartbeat(message);
        break;
    case MAVLINK_MSG_ID_MISSION_CURRENT:
        _handleMissionCurrent(message);
        break;
    default:
        if (inProgress()) {
            _handleTransactionInProgressMessage(message);
        }
        break;
    }
}

void MissionManager::_handleMissionCurrent(const mavlink_message_t& message)
{
    mavlink_mission_current_t missionCurrent;
    std::memset(&missionCurrent, 0, sizeof(missionCurrent));
    // MAVLink 2 drops trailing zero bytes from a payload, so the message may be shorter than the
    // struct. The zeroed struct supplies the missing bytes, and the minimum keeps a longer payload
    // from overrunning it.
    const size_t length = qMin<size_t>(message.len, MAVLINK_MSG_ID_MISSION_CURRENT_LEN);
    std::memcpy(&missionCurrent, _MAV_PAYLOAD(&message), length);

    _requestUpdateOnIdChange(missionCurrent.mission_id);

    if (missionCurrent.seq != _currentIndex) {
        qCDebug(MissionManagerLog) << "_handleMissionCurrent currentIndex:" << missionCurrent.seq;
        _currentIndex = missionCurrent.seq;
        emit currentIndexChanged(_currentIndex);
    }

    // The index waits here because this message alone does not settle whether the mission is being
    // flown. If 4 arrives in another flight mode, _currentIndex is 4 at once, while
    // _lastCurrentIndex keeps its value until _handleHeartbeat publishes the cached one.
    if (_currentIndex != _lastCurrentIndex && _currentIndex != _cachedLastCurrentIndex) {
        qCDebug(MissionManagerLog) << "_handleMissionCurrent caching _lastCurrentIndex for possible update:" << _currentIndex;
        _cachedLastCurrentIndex = _currentIndex;
    }
}

void MissionManager::_handleHeartbeat(const mavlink_message_t& message)
{
    Q_UNUSED(message)
    if (_cachedLastCurrentIndex == -1) {
        return;
    }
    if (_vehicle->flightMode() == _vehicle->missionFlightMode()) {
        qCDebug(MissionManagerLog) << "_handleHeartbeat updating lastCurrentIndex from cached value:" << _cachedLastCurrentIndex;
        _lastCurrentIndex = _cachedLastCurrentIndex;
        // -1 means nothing is waiting, so later heartbeats return early until a new index is
        // cached.
        _cachedLastCurrentIndex = -1;
        emit lastCurrentIndexChanged(_lastCurrentIndex);
    }
}

void MissionManager::generateResumeMission(int resumeIndex)
{
    if (_vehicle->isOfflineEditingVehicle()) {
        return;
    }
    if (inProgress()) {
        qCDebug(MissionManagerLog) << "generateResumeMission called while transaction in progress";
        return;
    }

    // A jump names its target by sequence number, and the renumbering below would make it point
    // elsewhere.
    for (const MissionItem* item : _vehicleItems) {
        if (item->command() == MAV_CMD_DO_JUMP) {
            vehicleHost()->showAppMessage(tr("Unable to generate resume mission due to MAV_CMD_DO_JUMP command."));
            return;
        }
    }

    const bool addHomePosition = _vehicle->firmwarePlugin() && _vehicle->firmwarePlugin()->sendHomePositionToVehicle();

    // Nothing on the vehicle (or only its home item): there is nothing to resume.
    if (_vehicleItems.isEmpty() || (addHomePosition && _vehicleItems.count() < 2)) {
        qCDebug(MissionManagerLog) << "generateResumeMission called without a mission to resume";
        vehicleHost()->showAppMessage(tr("Unable to generate resume mission: no mission has been read from the vehicle."));
        return;
    }

    // The list is not empty here, so the upper bound is at least 0. With 8 items, a request for 12
    // becomes 7 and -3 becomes 0.
    resumeIndex = qBound(0, resumeIndex, _vehicleItems.count() - 1);

    // Move back to an item that the vehicle flies through.
    while (resumeIndex > 0 && !MissionCommandTree::commandIsFlightPathPosition(_vehicle, _vehicleItems[resumeIndex]->command())) {
        resumeIndex--;
    }

    QList<MissionItem*> resumeMission;
    int prefixCount = 0;
    static const QList<MAV_CMD> carriedOver = {
        MAV_CMD_DO_CONTROL_VIDEO, MAV_CMD_DO_SET_ROI, MAV_CMD_DO_SET_ROI_LOCATION, MAV_CMD_DO_DIGICAM_CONFIGURE,
        MAV_CMD_DO_DIGICAM_CONTROL, MAV_CMD_DO_MOUNT_CONFIGURE, MAV_CMD_DO_MOUNT_CONTROL, MAV_CMD_DO_SET_CAM_TRIGG_DIST,
        MAV_CMD_DO_FENCE_ENABLE, MAV_CMD_IMAGE_START_CAPTURE, MAV_CMD_IMAGE_STOP_CAPTURE, MAV_CMD_VIDEO_START_CAPTURE,
        MAV_CMD_VIDEO_STOP_CAPTURE, MAV_CMD_DO_CHANGE_SPEED, MAV_CMD_SET_CAMERA_MODE, MAV_CMD_NAV_TAKEOFF,
    };
    // With a home item and resumeIndex 5, the list home, takeoff, waypoint, speed, waypoint,
    // waypoint, waypoint keeps items 0, 1, 3, 5 and 6. prefixCount is then 3: the items kept from
    // before the resume point, home included.
    for (int i = 0; i < _vehicleItems.count(); i++) {
        const MissionItem* oldItem = _vehicleItems[i];
        if ((i == 0 && addHomePosition) || i >= resumeIndex || carriedOver.contains(oldItem->command())) {
            if (i < resumeIndex) {
                prefixCount++;
            }
            auto* newItem = new MissionItem(*oldItem, this);
            newItem->setIsCurrentItem(false);
            resumeMission.append(newItem);
        }
    }
    prefixCount = qMin(prefixCount, resumeMission.count());

    // Of the settings carried over, only the last of each kind matters.
    bool roiSeen = false;
    bool cameraModeSeen = false;
    bool cameraStartStopSeen = false;
    // Going backwards meets the latest item of a kind first and keeps it; removing an entry shifts
    // only those already visited. Items from the resume point on are never thinned out.
    for (int i = prefixCount - 1; i >= 0; i--) {
        MissionItem* item = resumeMission[i];
        bool remove = false;
        switch (item->command()) {
        case MAV_CMD_DO_SET_ROI:
        case MAV_CMD_DO_SET_ROI_LOCATION:
            remove = roiSeen;
            roiSeen = true;
            break;
        case MAV_CMD_SET_CAMERA_MODE:
            remove = cameraModeSeen;
            cameraModeSeen = true;
            break;
        case MAV_CMD_IMAGE_START_CAPTURE:
            if (item->param3() != 0) {
                // A capture of a fixed number of photos is not repeated.
                remove = true;
                // Leaves before cameraStartStopSeen is set, so an earlier start or stop command
                // can still be the one kept.
                break;
            }
            Q_FALLTHROUGH();
        case MAV_CMD_DO_SET_CAM_TRIGG_DIST:
        case MAV_CMD_IMAGE_STOP_CAPTURE:
        case MAV_CMD_VIDEO_START_CAPTURE:
        case MAV_CMD_VIDEO_STOP_CAPTURE:
            remove = cameraStartStopSeen;
            cameraStartStopSeen = true;
            break;
        default:
            break;
        }
        if (remove) {
            delete resumeMission.takeAt(i);
        }
    }

    for (int i = 0; i < resumeMission.count(); i++) {
        resumeMission[i]->setSequenceNumber(i);
    }
    // With a home item in front, the first item to carry out is at 1.
    const int currentPosition = addHomePosition ? 1 : 0;
    if (currentPosition < resumeMission.count()) {
        resumeMission[currentPosition]->setIsCurrentItem(true);
    }

    _clearAndDeleteWriteMissionItems();
    for (const MissionItem* item : resumeMission) {
        _writeItems.append(new MissionItem(*item, this));
    }
    qDeleteAll(resumeMission);
    _resumePending = true;
    _writeMissionItemsWorker();
    // No earlier state is compared, since a running transaction was ruled out at the top.
    if (inProgress()) {
        _verdict.uploadStarted();
    }
}

VisualMissionItem* MissionManager::currentMissionItem() const
{
    return _currentMissionItem.data();
}

void MissionManager::setCurrentMissionItem(VisualMissionItem* item)
{
    _currentMissionItem = item;
}
