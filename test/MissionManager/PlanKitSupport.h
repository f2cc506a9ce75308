#pragma once

// A station for the plan transfer tests against the PX4 autopilot kit: the program's
// link manager with a UDP link on 14550, where the kit's ground-station link sends.

#include "PlanTransferSupport.h"

#include "PlanMasterController.h"
#include "UDPLink.h"

#include <memory>

struct KitPlanStation {
    KitPlanStation()
    {
        link = f.listenForAutopilot();
    }
    VehicleFixture f;
    LinkInterface* link = nullptr;
};

// A plan view's controller (not the fly view's), started once the vehicle is there: back
// when it manages that vehicle and its first sync is over. Each wait is a check of the
// running test; nullptr once one failed, and the test function should return then.
inline std::unique_ptr<PlanMasterController> startPlanController(Vehicle* vehicle)
{
    auto plan = std::make_unique<PlanMasterController>();
    plan->setFlyView(false);
    plan->start();
    [&] {
        QTRY_COMPARE_WITH_TIMEOUT(plan->managerVehicle(), vehicle, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!plan->syncInProgress(), 30000);
    }();
    if (QTest::currentTestFailed()) {
        plan.reset();
    }
    return plan;
}

// The kit keeps coordinates as degrees * 1e7 integers.
inline bool sameKitCoordinate(double a, double b)
{
    return qAbs(a - b) < 2e-7;
}

// Uploads a mission of the planned home and three waypoints 15 m up, each about 22 m
// north of the one before, and checks that the kit took it.
inline void uploadThreeWaypoints(PlanManager* mission, const QGeoCoordinate& home)
{
    QList<MissionItem*> items;
    items << waypoint(0, home.latitude(), home.longitude(), 0);
    for (int i = 1; i <= 3; i++) {
        items << waypoint(i, home.latitude() + 0.0002 * i, home.longitude(), 15);
    }
    // The upload leaves the planned home with the caller.
    std::unique_ptr<MissionItem> plannedHome(items[0]);
    QSignalSpy missionSent(mission, &PlanManager::sendComplete);
    mission->writeMissionItems(items);
    QTRY_COMPARE_WITH_TIMEOUT(missionSent.count(), 1, 30000);
    QCOMPARE(missionSent[0][0].toBool(), false);
}

// The corners of a square around centre, d degrees from it north, south, east and west.
inline QList<QGeoCoordinate> squareAround(const QGeoCoordinate& centre, double d)
{
    return { QGeoCoordinate(centre.latitude() - d, centre.longitude() - d), QGeoCoordinate(centre.latitude() + d, centre.longitude() - d),
             QGeoCoordinate(centre.latitude() + d, centre.longitude() + d), QGeoCoordinate(centre.latitude() - d, centre.longitude() + d) };
}
