#pragma once

// A vehicle talking to the fake PX4 autopilot on UDP loopback, with the guided-actions
// ports of the tests over it, and an actions controller built on them with a short
// command time-out.

#include "ActionsTestSupport.h"
#include "GuidedActionsTestSupport.h"
#include "VehicleTestSupport.h"

#include "CustomFirmwarePlugin.h"
#include "GuidedActions/ActionsController.h"
#include "GuidedActions/Ports/Px4VehicleCommands.h"
#include "GuidedActions/Terrain/TerrainCollisionInterface.h"

#include <memory>

namespace guided_actions_test {

inline const QGeoCoordinate kPosition(47.3977419, 8.5455938, 535.0);
inline const QGeoCoordinate kHome(47.3977419, 8.5455938, 488.0);
inline const QGeoCoordinate kTarget(47.3990000, 8.5460000);

// One fake autopilot and the vehicle the station made of it, for a whole test case.
class FakeVehicleBench
{
public:
    bool start(int systemId = 7)
    {
        static CustomFirmwarePluginFactory factory;
        Q_UNUSED(factory)
        qRegisterMetaType<std::optional<QGeoCoordinate>>();
        fixture = std::make_unique<VehicleFixture>();
        fake = std::make_unique<FakeVehicle>(systemId, 1);
        useBenchCommandTimeouts();
        FakeVehicle::AutopilotVersion version;
        version.flightSwVersion = 0x010F0400;
        fake->setAutopilotVersion(version);
        if (!fixture->connectVehicle(*fake, QStringLiteral("udp"))) {
            return false;
        }
        fake->startHeartbeats(100);
        vehicle = fixture->waitForVehicle(systemId);
        if (!vehicle) {
            return false;
        }
        WAIT_UNTIL(vehicle->capabilityBitsKnown(), 5000);
        mavlink_message_t m;
        mavlink_msg_global_position_int_pack(systemId, 1, &m, 0, qRound(kPosition.latitude() * 1e7),
                                             qRound(kPosition.longitude() * 1e7), qRound(kPosition.altitude() * 1000),
                                             47000, 0, 0, 0, 9000);
        fake->sendMessage(m);
        const float q[4] = {1, 0, 0, 0};
        mavlink_msg_home_position_pack(systemId, 1, &m, qRound(kHome.latitude() * 1e7), qRound(kHome.longitude() * 1e7),
                                       qRound(kHome.altitude() * 1000), 0, 0, 0, q, 0, 0, 0, 0);
        fake->sendMessage(m);
        WAIT_UNTIL(vehicle->coordinate().isValid() && vehicle->homePosition().isValid(), 3000);
        return vehicle->capabilityBitsKnown() && vehicle->coordinate().isValid() && vehicle->homePosition().isValid();
    }

    // The queue gives up on a silent vehicle well after the controllers' own time-outs.
    void useBenchCommandTimeouts() { fixture->protocol.setCommandTimeouts(50, 1500, 3000); }

    void stop()
    {
        fake.reset();
        fixture.reset();
        vehicle = nullptr;
    }

    std::unique_ptr<VehicleFixture> fixture;
    std::unique_ptr<FakeVehicle> fake;
    Vehicle* vehicle = nullptr;
};

// An actions controller over test ports of the bench's vehicle.
inline QSharedPointer<guided_actions::ActionsController> makeController(TestPorts& ports,
                                                                         guided_actions::Milliseconds timeout)
{
    using namespace guided_actions;
    auto commands = Px4VehicleCommands::createShared(ports.vehicleData->vehicle());
    auto tci = TerrainCollisionInterface::createShared(ports.appSettings, ports.vehicleData, Milliseconds(500));
    if (!commands || !tci) {
        return {};
    }
    QSharedPointer<AltitudeSlider> slider = ports.slider;
    return QSharedPointer<ActionsController>(new ActionsController(ports.vehicleData, ports.appSettings, *commands,
                                                                   std::move(slider), std::move(*tci), timeout));
}

} // namespace guided_actions_test
