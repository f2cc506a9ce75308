#pragma once

// A station with one vehicle whose far end is a fake vehicle holding a mission peer:
// real UDP on the loopback interface, the station's real vehicle and its managers.

#include "FakeMissionPeer.h"
#include "FakeParameterServer.h"
#include "GeoFenceManager.h"
#include "MissionItem.h"
#include "MissionManager.h"
#include "PlanManager.h"
#include "RallyPointManager.h"
#include "VehicleTestSupport.h"

class PlanStation
{
public:
    explicit PlanStation(uint64_t capabilities = MAV_PROTOCOL_CAPABILITY_MAVLINK2 | MAV_PROTOCOL_CAPABILITY_MISSION_INT
                                                 | MAV_PROTOCOL_CAPABILITY_MISSION_FENCE | MAV_PROTOCOL_CAPABILITY_MISSION_RALLY,
                         MAV_AUTOPILOT autopilot = MAV_AUTOPILOT_PX4, int systemId = 1)
        : fake(systemId, 1)
        , peer(&fake)
        , params(&fake)
    {
        FakeVehicle::AutopilotVersion version;
        version.capabilities = capabilities;
        fake.setAutopilotVersion(version);
        fake.setVehicleType(MAV_TYPE_QUADROTOR, autopilot);
        params.addGeneratedParameters(1, 5);
    }

    // Starts the vehicle and waits for the connect sequence's plan loads. stationPort: the
    // station link's port (0: a free one).
    bool start(quint16 stationPort = 0)
    {
        QObject::connect(&fixture.manager, &MultiVehicleManager::vehicleAdded, &fixture.manager, [](Vehicle* v) {
            v->parameterManager()->setTimeScaleForTesting(20);
        });
        if (!fixture.connectVehicle(fake, QStringLiteral("fake"), false, QString(), stationPort)) {
            return false;
        }
        fake.startHeartbeats(100);
        vehicle = fixture.waitForVehicle(fake.systemId());
        if (!vehicle) {
            return false;
        }
        WAIT_UNTIL(vehicle->initialPlanRequestComplete(), 20000);
        return vehicle->initialPlanRequestComplete();
    }

    MissionManager* mission() const       { return vehicle->missionManager(); }
    GeoFenceManager* fence() const        { return vehicle->geoFenceManager(); }
    RallyPointManager* rally() const      { return vehicle->rallyPointManager(); }

    int sent(int messageId) const { return fake.messageCount(messageId); }

    VehicleFixture      fixture;
    FakeVehicle         fake;
    FakeMissionPeer     peer;
    FakeParameterServer params;
    Vehicle*            vehicle = nullptr;
};

inline FakeMissionPeer::Item peerItem(uint16_t command, uint8_t frame, double x, double y, float z, float param1 = 0)
{
    FakeMissionPeer::Item item;
    item.command = command;
    item.frame = frame;
    item.x = x;
    item.y = y;
    item.z = z;
    item.param1 = param1;
    return item;
}

inline MissionItem* waypoint(int seq, double lat, double lon, double alt, QObject* parent = nullptr)
{
    return new MissionItem(seq, MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, 0, 0, 0, qQNaN(), lat, lon, alt, true, false, parent);
}
