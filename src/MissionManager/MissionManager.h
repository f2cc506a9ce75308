#pragma once

#include "MissionVerdict.h"
#include "PlanManager.h"

#include <QPointer>

class VisualMissionItem;

ORV_DECLARE_LOGGING_CATEGORY(MissionManagerLog)

// The vehicle's plan manager for its mission: the transfers of the plan manager,
// the vehicle's current item from MISSION_CURRENT (with the last current item kept
// while the vehicle flies its mission), and the resume mission.
class MissionManager : public PlanManager
{
    Q_OBJECT

public:
    explicit MissionManager(Vehicle* vehicle);
    ~MissionManager() override;

    bool isController() const { return _isController; }
    void setIsController(bool isController) { _isController = isController; }

    // Builds a shortened mission that continues from resumeIndex (an index into the
    // items on the vehicle) and uploads it.
    void generateResumeMission(int resumeIndex);

    void loadFromVehicle() override;
    void writeMissionItems(const QList<MissionItem*>& missionItems) override;

    // What the vehicle said of the mission it took.
    MissionVerdict* verdict() { return &_verdict; }

    // The fly view's item that the vehicle flies now (null when there is none); the
    // mission controller sets it each time the vehicle's current item changes.
    VisualMissionItem* currentMissionItem() const;
    void setCurrentMissionItem(VisualMissionItem* item);

protected slots:
    void _mavlinkMessageReceived(const mavlink_message_t& message) override;
    void _handleMissionCurrent(const mavlink_message_t& message) override;

private:
    void _handleHeartbeat(const mavlink_message_t& message);

    int  _cachedLastCurrentIndex = -1;
    bool _isController = true;
    MissionVerdict _verdict;
    QPointer<VisualMissionItem> _currentMissionItem;
};
