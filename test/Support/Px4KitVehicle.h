#pragma once

// Header-only: for the test programs that build a VehicleFixture (test/Vehicle on their
// include path) and talk to the PX4 kit.

#include "Px4Kit.h"
#include "VehicleTestSupport.h"

#include <QString>
#include <QTest>

// The usual opening of a kit test: f listens on the station's port (UDP 14550), the kit's
// autopilot starts and its vehicle appears in f's manager. Each step is a check of the
// running test; returns nullptr once one failed, and the test function should return then.
inline Vehicle* startKitVehicle(VehicleFixture& f, Px4Kit& kit)
{
    Vehicle* vehicle = nullptr;
    [&] {
        QVERIFY(f.listenForAutopilot());
        QString error;
        QVERIFY2(kit.start(&error), qPrintable(error));
        vehicle = f.waitForVehicle(kit.systemId(), 15000);
        QVERIFY(vehicle);
    }();
    return vehicle;
}
