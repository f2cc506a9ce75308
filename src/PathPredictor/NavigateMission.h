#pragma once

// The autopilot's mission mode as the mission simulation plays it: filters the
// mission to what it can fly, keeps the previous/current/next setpoints the
// simulated controllers follow, decides each step whether the current item is
// reached (rotary-wing and fixed-wing rules, VTOL transitions, climbing loiters,
// tangent exits), waits out hold times and records the flight time per item group.

#include "PathPredictorTypes.h"

#include <QGeoCoordinate>
#include <QMap>
#include <QString>

class NavigateMission
{
public:
    enum Command : int32_t {
        NAV_WAYPOINT        = 16,
        NAV_LOITER_TIME     = 19,
        NAV_RETURN_TO_LAUNCH = 20,
        NAV_LAND            = 21,
        NAV_TAKEOFF         = 22,
        NAV_LOITER_TO_ALT   = 31,
        NAV_VTOL_TAKEOFF    = 84,
        NAV_VTOL_LAND       = 85,
        DO_CHANGE_SPEED     = 178,
        DO_VTOL_TRANSITION  = 3000,
    };

    NavigateMission();

    void setMission(const QVector<mission_item_s>& items, const QGeoCoordinate& home);
    void updateGlobalPosition(const simulation_state_s& state);
    void setPosSpTriplet();
    void updateCurrentSp(const simulation_state_s& state);
    bool isMissionItemReached();

    float getAbsoluteAltitudeForItem(const mission_item_s& item) const;
    float getLoiterRadius();
    float getAcceptanceRadius(float radius);
    float getAltitudeAcceptanceRadius();
    float getTimeInside(const mission_item_s& item) const;

    // A position the navigator flies to: finite and within the latitude and longitude ranges.
    static bool isValidPosition(double latitude, double longitude);

    struct GlobalPosition {
        float lat = 0;
        float lon = 0;
        float alt = 0;
    };

    QVector<mission_item_s>      _mission;
    mission_item_s               _missionItem;
    int32_t                      _currentIndex = 0;
    GlobalPosition               _globalPosition;
    float                        _localVelocity[3] = {0, 0, 0};
    position_setpoint_triplet_s  _triplet;
    float                        _acceptanceRadius = 0;
    QMap<QString, float>         _params;
    bool                         _missionFinished = false;
    float                        _dt = 0;
    bool                         _positionReached = false;
    float                        _homeAltitude = 0;
    bool                         _isRotaryWing = true;
    float                        _timeReached = 0;
    float                        _now = 0;
    float                        _speedSetting = -1;
    float                        _lastSplitTime = 0;
    QVector<inter_waypoint_data_s> _interWaypointData;
    int32_t                      _lastGroupTag = 0;
};
