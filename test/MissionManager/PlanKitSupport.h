#pragma once

// A station for the plan transfer tests against the PX4 autopilot kit: the program's
// link manager with a UDP link on 14550, where the kit's ground-station link sends.

#include "PlanTransferSupport.h"

#include "UDPLink.h"

struct KitPlanStation {
    KitPlanStation()
    {
        auto* config = new UDPConfiguration(QStringLiteral("px4"));
        config->setLocalPort(14550);
        config->setDynamic(true);
        QSharedPointer<LinkConfiguration> shared = f.linkManager.addConfiguration(config);
        link = f.linkManager.createConnectedLink(shared);
    }
    VehicleFixture f;
    LinkInterface* link = nullptr;
};

// The kit keeps coordinates as degrees * 1e7 integers.
inline bool sameKitCoordinate(double a, double b)
{
    return qAbs(a - b) < 2e-7;
}
