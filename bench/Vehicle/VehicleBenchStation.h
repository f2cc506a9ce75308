#pragma once

// The station side of the vehicle benchmarks: the protocol service, link manager,
// firmware plugins and multi-vehicle manager wired as the toolbox wires them, with
// one connected UDP link and no station heartbeat of its own.

#include "BenchSupport.h"
#include "FirmwarePluginManager.h"
#include "LinkManager.h"
#include "MAVLinkProtocol.h"
#include "MultiVehicleManager.h"

struct VehicleBenchStation {
    VehicleBenchStation()
        : protocol(nullptr, nullptr)
        , linkManager(nullptr, nullptr)
        , firmwarePluginManager(nullptr, nullptr)
        , manager(nullptr, nullptr)
    {
        protocol.setLinkManager(&linkManager);
        linkManager.setMavlinkProtocol(&protocol);
        QObject::connect(&protocol, &MAVLinkProtocol::messageReceived, &linkManager, &LinkManager::mavlinkMessageReceived);
        manager.setServices(&firmwarePluginManager, nullptr, &protocol, &linkManager);
        manager.setGcsHeartbeatEnabled(false);
        link = BenchSupport::connectUdpLink(linkManager);
    }
    ~VehicleBenchStation() { linkManager.disconnectAll(); }

    // The vehicle of a PX4 quad-rotor heartbeat of system sysId on the link; null when
    // the manager did not make one.
    Vehicle* heardVehicle(int sysId)
    {
        emit protocol.vehicleHeartbeatInfo(link, sysId, 1, MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
        return manager.getVehicleById(sysId);
    }

    MAVLinkProtocol         protocol;
    LinkManager             linkManager;
    FirmwarePluginManager   firmwarePluginManager;
    MultiVehicleManager     manager;
    LinkInterface*          link = nullptr;
};
