#pragma once

#include <memory>

#include "FakeParameterServer.h"
#include "FactPanelController.h"
#include "ParameterManager.h"
#include "VehicleScreen.h"

// A fake vehicle with parameters, connected over UDP loopback to the screen's
// fixture: it becomes the active vehicle and its parameter manager is loaded by
// the vehicle's own connect sequence from the fake vehicle's parameter server.
struct FakeParamVehicle
{
    std::unique_ptr<FakeVehicle>         fake;
    std::unique_ptr<FakeParameterServer> server;
    Vehicle*                             vehicle = nullptr;

    struct Param {
        int             componentId;
        const char*     name;
        MAV_PARAM_TYPE  type;
        QVariant        value;
    };

    static QList<Param> standardSet()
    {
        return {
            { 1, "BAT_CAPACITY",   MAV_PARAM_TYPE_REAL32, 5000.0f },
            { 1, "BAT_N_CELLS",    MAV_PARAM_TYPE_INT32,  4 },
            { 1, "MPC_XY_VEL_MAX", MAV_PARAM_TYPE_REAL32, 12.0f },
            { 1, "MPC_Z_VEL_MAX",  MAV_PARAM_TYPE_REAL32, 2.5f },
            { 1, "SYS_AUTOCONFIG", MAV_PARAM_TYPE_INT32,  0 },
            { 1, "SYS_BOOT_MODE",  MAV_PARAM_TYPE_INT32,  0 },
        };
    }

    // Connects the vehicle and waits until its parameters are loaded; the vehicle,
    // or null when it did not get there.
    Vehicle* connect(VehicleScreen& screen, const QList<Param>& params = standardSet(), int timeoutMsecs = 30000)
    {
        return start(screen, params) && waitForParameters(timeoutMsecs) ? vehicle : nullptr;
    }

    // Connects the vehicle and waits only until it is the active one.
    Vehicle* start(VehicleScreen& screen, const QList<Param>& params = standardSet(), int generatedParams = 0)
    {
        fake = std::make_unique<FakeVehicle>(1, 1);
        fake->setVehicleType(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_GENERIC);
        server = std::make_unique<FakeParameterServer>(fake.get());
        for (const Param& p : params) {
            server->addParameter(p.componentId, QString::fromLatin1(p.name), p.type, p.value);
        }
        if (generatedParams > 0) {
            server->addGeneratedParameters(1, generatedParams);
        }
        if (!screen.fixture->connectVehicle(*fake, QStringLiteral("Vehicle link"))) {
            return nullptr;
        }
        fake->startHeartbeats(100);
        vehicle = screen.fixture->waitForVehicle(1);
        if (!vehicle) {
            return nullptr;
        }
        WAIT_UNTIL(screen.fixture->manager.activeVehicle() == vehicle, 5000);
        return screen.fixture->manager.activeVehicle() == vehicle ? vehicle : nullptr;
    }

    bool waitForParameters(int timeoutMsecs = 30000)
    {
        ParameterManager* manager = parameters();
        WAIT_UNTIL(manager && manager->parametersReady(), timeoutMsecs);
        return manager && manager->parametersReady();
    }

    ParameterManager* parameters() const { return FactPanelController::parameterManagerOf(vehicle); }

    Fact* fact(const char* name) const
    {
        ParameterManager* manager = parameters();
        return manager && manager->parameterExists(1, QString::fromLatin1(name))
                   ? manager->getParameter(1, QString::fromLatin1(name)) : nullptr;
    }

    void stop()
    {
        if (fake) {
            fake->stopHeartbeats();
        }
    }

    // Before the screen's fixture goes: the fake's sockets and timers stop first.
    void reset()
    {
        stop();
        server.reset();
        fake.reset();
        vehicle = nullptr;
    }
};
