#pragma once

// The station's vehicle core with one fake vehicle over UDP loopback, as the analysis
// tools meet it: the vehicle is the manager's active vehicle.

#include "FakeVehicle.h"
#include "Vehicle/VehicleTestSupport.h"

#include <memory>

class AnalyzeFixture
{
public:
    // Starts a fake vehicle with the given autopilot and waits until the station has made
    // it the active vehicle.
    bool start(MAV_AUTOPILOT autopilot = MAV_AUTOPILOT_PX4)
    {
        fake.setVehicleType(MAV_TYPE_QUADROTOR, autopilot);
        link = station.connectVehicle(fake, QStringLiteral("analysis"));
        if (!link) {
            return false;
        }
        fake.startHeartbeats(200);
        vehicle = station.waitForVehicle(fake.systemId());
        WAIT_UNTIL(station.manager.activeVehicle() == vehicle && vehicle, 5000);
        return vehicle && station.manager.activeVehicle() == vehicle;
    }

    // Messages of one id the fake vehicle received from the station.
    QList<mavlink_message_t> received(uint32_t msgId) const
    {
        QList<mavlink_message_t> out;
        for (const mavlink_message_t& m : fake.receivedMessages()) {
            if (m.msgid == msgId) {
                out.append(m);
            }
        }
        return out;
    }

    VehicleFixture  station;
    FakeVehicle     fake;
    LinkInterface*  link = nullptr;
    Vehicle*        vehicle = nullptr;
};
