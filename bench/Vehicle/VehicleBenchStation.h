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

    MAVLinkProtocol         protocol;
    LinkManager             linkManager;
    FirmwarePluginManager   firmwarePluginManager;
    MultiVehicleManager     manager;
    LinkInterface*          link = nullptr;
};
