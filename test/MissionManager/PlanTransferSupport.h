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
                         MAV_AUTOPILOT autopilot = MAV_AUTOPILOT_PX4, int systemId = 1, unsigned commLostTimeoutMsecs = 3500)
        : fixture(commLostTimeoutMsecs)
        , fake(systemId, 1)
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
        _scaleParameterTimes();
        link = fixture.connectVehicle(fake, QStringLiteral("fake"), false, QString(), stationPort);
        if (!link) {
            return false;
        }
        return _waitForVehicle();
    }

    // As start(), for a vehicle the test has given a way of its own to the station (a
    // relay in between): the station listens on stationPort and answers whoever sends.
    bool startListening(quint16 stationPort)
    {
        _scaleParameterTimes();
        fake.answerFilesMissing(VehicleFixture::kRegistryComponentId);
        link = fixture.listenForAutopilot(stationPort);
        if (!link) {
            return false;
        }
        WAIT_UNTIL(link->isConnected(), 5000);
        return link->isConnected() && _waitForVehicle();
    }

    MissionManager* mission() const       { return vehicle->missionManager(); }
    GeoFenceManager* fence() const        { return vehicle->geoFenceManager(); }
    RallyPointManager* rally() const      { return vehicle->rallyPointManager(); }

    int sent(int messageId) const { return fake.messageCount(messageId); }

    VehicleFixture      fixture;
    FakeVehicle         fake;
    FakeMissionPeer     peer;
    FakeParameterServer params;
    LinkInterface*      link = nullptr;
    Vehicle*            vehicle = nullptr;

private:
    void _scaleParameterTimes()
    {
        QObject::connect(&fixture.manager, &MultiVehicleManager::vehicleAdded, &fixture.manager, [](Vehicle* v) {
            v->parameterManager()->setTimeScaleForTesting(20);
        });
    }

    bool _waitForVehicle()
    {
        fake.startHeartbeats(100);
        vehicle = fixture.waitForVehicle(fake.systemId());
        if (!vehicle) {
            return false;
        }
        WAIT_UNTIL(vehicle->initialPlanRequestComplete(), 20000);
        return vehicle->initialPlanRequestComplete();
    }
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
