#pragma once

// The fake vehicle as a PX4 vehicle for the whole-program tests: the parameters the station
// reads of every PX4 vehicle, and a quadrotor on a UDP link of the running program's for
// those of the setup view.

#include "FakeParameterServer.h"
#include "FakeVehicle.h"
#include "LinkManager.h"
#include "MultiVehicleManager.h"
#include "OrvApplication.h"
#include "OrvToolbox.h"
#include "UDPLink.h"
#include "Vehicle.h"

#include <QtTest>

// What the station reads of every PX4 vehicle (its return and fence limits): without them it
// tells the operator that they are missing.
inline void addParametersReadOfEveryPx4(FakeParameterServer& params)
{
    for (const char* name : { "RTL_DESCEND_ALT", "RTL_RETURN_ALT", "GF_MAX_VER_DIST" }) {
        params.addParameter(1, QString::fromLatin1(name), MAV_PARAM_TYPE_REAL32, 30.0f);
    }
}

// The port and link each system id was connected from in this process.
inline QHash<int, QPair<quint16, QString>>& px4VehicleSenders()
{
    static QHash<int, QPair<quint16, QString>> senders;
    return senders;
}

// A PX4 vehicle (a quadrotor unless told otherwise) with the parameters the build's setup pages are chosen by: no flight
// mode switch yet, a camera trigger and a flight-behaviour parameter.
struct Px4Vehicle
{
    explicit Px4Vehicle(int systemId, MAV_TYPE type = MAV_TYPE_QUADROTOR)
        : fake(systemId, 1)
        , server(&fake)
    {
        fake.setVehicleType(type, MAV_AUTOPILOT_PX4);
        const QList<QPair<const char*, int>> params = {
            { "DUV_RC_IN_MODE", 0 }, { "RC_MAP_ROLL", 1 }, { "RC_MAP_PITCH", 2 }, { "RC_MAP_YAW", 4 }, { "RC_MAP_THROTTLE", 3 },
            { "RC_MAP_FLTMODE", 0 }, { "RC_MAP_FLTM_BTN", 0 }, { "RC_MAP_MODE_SW", 0 }, { "BAT1_SOURCE", -1 },
            { "TRIG_MODE", 0 }, { "SYS_VEHICLE_RESP", 0 }, { "SYS_AUTOSTART", 4001 } };
        for (const auto& p : params) {
            server.addParameter(1, QString::fromLatin1(p.first), MAV_PARAM_TYPE_INT32, p.second);
        }
    }

    // Connects the fake on a UDP link of the program's; the program's vehicle, or null.
    // A system id connected before in this process is the same aircraft again: it comes
    // from the port and on the link of the same name it came from then, so the program
    // knows it as its own sender (another sender with the id of a vehicle it removed a
    // moment ago is taken for another aircraft).
    Vehicle* connect(const QString& wantedLinkName)
    {
        LinkManager* links = orvApp()->toolbox()->linkManager();
        auto known = px4VehicleSenders().constFind(fake.systemId());
        const bool again = known != px4VehicleSenders().constEnd();
        const QString linkName = again ? known->second : wantedLinkName;
        const int transport = fake.addUdpTransport(0, again ? known->first : 0);
        if (transport < 0) {
            return nullptr;
        }
        px4VehicleSenders().insert(fake.systemId(), qMakePair(fake.udpLocalPort(transport), linkName));
        auto* config = new UDPConfiguration(linkName);
        config->setLocalPort(0);
        config->setDynamic(true);
        config->addHost(QStringLiteral("127.0.0.1"), fake.udpLocalPort(transport));
        QSharedPointer<LinkConfiguration> shared = links->addConfiguration(config);
        link = links->createConnectedLink(shared);
        if (!link) {
            return nullptr;
        }
        fake.startHeartbeats(200);
        MultiVehicleManager* vehicles = orvApp()->toolbox()->multiVehicleManager();
        if (!QTest::qWaitFor([&]() { return vehicles->getVehicleById(fake.systemId()) != nullptr; }, 15000)) {
            return nullptr;
        }
        return vehicles->getVehicleById(fake.systemId());
    }

    void disconnect()
    {
        fake.stopHeartbeats();
        if (link) {
            orvApp()->toolbox()->linkManager()->disconnectLink(link);
        }
        MultiVehicleManager* vehicles = orvApp()->toolbox()->multiVehicleManager();
        if (!QTest::qWaitFor([&]() { return vehicles->getVehicleById(fake.systemId()) == nullptr; }, 15000)) {
            qWarning() << "vehicle" << fake.systemId() << "still there";
        }
    }

    FakeVehicle         fake;
    FakeParameterServer server;
    LinkInterface*      link = nullptr;
};
