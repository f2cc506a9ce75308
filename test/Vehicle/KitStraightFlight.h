#pragma once

// A short straight flight of the PX4 kit flown as a mission the station uploads: take
// off where the kit stands, fly to a point at the given height above home, land there.
// PX4 disarms by itself once it has landed.

#include <QGeoCoordinate>
#include <QSignalSpy>
#include <QString>
#include <QtTest>

#include <cmath>

#include "HealthAndArmingCheckReport.h"
#include "MissionItem.h"
#include "MissionManager.h"
#include "StandardModes.h"
#include "Vehicle.h"
#include "VehicleTestSupport.h"

// Uploads the mission; false with the reason in `error` when the autopilot refuses it.
inline bool uploadStraightFlight(Vehicle* vehicle, const QGeoCoordinate& to, double altitude, QString* error)
{
    const QGeoCoordinate from = vehicle->coordinate();
    QList<MissionItem*> items;
    // Item 0 stands for home and is the caller's to delete.
    auto* home = new MissionItem(0, MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, 0, 0, 0, qQNaN(),
                                 from.latitude(), from.longitude(), 0, true, false);
    items << home;
    items << new MissionItem(1, MAV_CMD_NAV_TAKEOFF, MAV_FRAME_GLOBAL_RELATIVE_ALT, 0, 0, 0, qQNaN(), from.latitude(),
                             from.longitude(), altitude, true, false);
    items << new MissionItem(2, MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, 0, 0, 0, qQNaN(), to.latitude(),
                             to.longitude(), altitude, true, false);
    items << new MissionItem(3, MAV_CMD_NAV_LAND, MAV_FRAME_GLOBAL_RELATIVE_ALT, 0, 0, 0, qQNaN(), to.latitude(),
                             to.longitude(), 0, true, false);
    QSignalSpy sent(vehicle->missionManager(), &PlanManager::sendComplete);
    vehicle->missionManager()->writeMissionItems(items);
    WAIT_UNTIL(sent.count() >= 1, 30000);
    delete home;
    if (sent.isEmpty() || sent.first().first().toBool()) {
        *error = sent.isEmpty() ? QStringLiteral("the mission upload did not finish") : QStringLiteral("the mission upload failed");
        return false;
    }
    return true;
}

// Arms the kit once the autopilot lets it and starts the uploaded mission.
inline bool startStraightFlight(Vehicle* vehicle, QString* error)
{
    HealthAndArmingCheckReport* report = vehicle->healthAndArmingCheckReport();
    WAIT_UNTIL(report->supported() && vehicle->canArm() && vehicle->standardModes()->hasModes()
                   && !std::isnan(vehicle->altitudeAMSL()->rawValue().toDouble()),
               60000);
    // PX4 may still turn down the first arming right after a disarm: ask again.
    for (int attempt = 0; attempt < 3 && !vehicle->armed(); attempt++) {
        vehicle->setArmed(true);
        WAIT_UNTIL(vehicle->armed(), 10000);
    }
    if (!vehicle->armed()) {
        *error = QStringLiteral("the kit did not arm: ") + vehicle->armingProhibitedText();
        return false;
    }
    vehicle->setFlightMode(vehicle->missionFlightMode());
    WAIT_UNTIL(vehicle->flightMode() == vehicle->missionFlightMode(), 10000);
    if (vehicle->flightMode() != vehicle->missionFlightMode()) {
        *error = QStringLiteral("the kit stayed in ") + vehicle->flightMode();
        return false;
    }
    return true;
}
