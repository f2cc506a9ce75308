#pragma once

// The station side of the benchmarks against the PX4 autopilot kit: the protocol
// service, link manager, firmware plugins and multi-vehicle manager wired as the
// toolbox wires them, a UDP link on 14550 and the autopilot itself, with the vehicle
// it announces. Run in a network namespace of its own (the autopilot talks on 14550).

#include "CustomFirmwarePlugin.h"
#include "FirmwarePluginManager.h"
#include "LinkManager.h"
#include "MAVLinkProtocol.h"
#include "MultiVehicleManager.h"
#include "Px4Kit.h"
#include "UDPLink.h"
#include "Vehicle.h"

#include "BenchSupport.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdlib>
#include <memory>
#include <string>

namespace KitBench {

inline void waitMs(int msecs)
{
    QEventLoop loop;
    QTimer::singleShot(msecs, &loop, &QEventLoop::quit);
    loop.exec();
}

template <typename F>
bool waitFor(F condition, int msecs)
{
    QElapsedTimer t;
    t.start();
    while (!condition() && t.elapsed() < msecs) {
        waitMs(10);
    }
    return condition();
}

struct KitStation {
    KitStation()
        : protocol(nullptr, nullptr)
        , linkManager(nullptr, nullptr)
        , firmwarePluginManager(nullptr, nullptr)
        , manager(nullptr, nullptr)
    {
    }
    ~KitStation()
    {
        linkManager.disconnectAll();
        if (kit) {
            kit->stop();
        }
    }

    // The link, the autopilot and its vehicle; false with the reason in error.
    bool start()
    {
        static CustomFirmwarePluginFactory factory;
        Q_UNUSED(factory)
        if (Px4Kit::location().isEmpty()) {
            error = "the PX4 autopilot kit (../shared/px4-sitl) is not here";
            return false;
        }
        protocol.setLinkManager(&linkManager);
        linkManager.setMavlinkProtocol(&protocol);
        QObject::connect(&protocol, &MAVLinkProtocol::messageReceived, &linkManager, &LinkManager::mavlinkMessageReceived);
        manager.setServices(&firmwarePluginManager, nullptr, &protocol, &linkManager);
        auto* config = new UDPConfiguration(QStringLiteral("px4"));
        config->setLocalPort(14550);
        config->setDynamic(true);
        QSharedPointer<LinkConfiguration> shared = linkManager.addConfiguration(config);
        if (!linkManager.createConnectedLink(shared)) {
            error = "UDP 14550 is taken: run the benchmark in a network namespace of its own";
            return false;
        }
        kit = std::make_unique<Px4Kit>(work.path());
        QString kitError;
        if (!kit->start(&kitError)) {
            error = "the autopilot did not start: " + kitError.toStdString();
            return false;
        }
        if (!waitFor([this] { return manager.activeVehicle() != nullptr; }, 20000)) {
            error = "no vehicle from the autopilot";
            return false;
        }
        vehicle = manager.activeVehicle();
        return true;
    }

    // A log the autopilot writes and closes: armed by its own commander for armedMs once
    // it has a position, then disarmed. Its path and bytes; false with the reason in error.
    bool writeClosedLog(int armedMs, QString* path, QByteArray* bytes)
    {
        waitFor([this] { return vehicle->coordinate().isValid(); }, 60000);
        kit->command(QStringLiteral("commander"), { QStringLiteral("arm"), QStringLiteral("-f") });
        waitMs(armedMs);
        kit->command(QStringLiteral("commander"), { QStringLiteral("disarm"), QStringLiteral("-f") });
        waitMs(2000);
        QStringList logs;
        QDirIterator it(kit->rootfs() + QStringLiteral("/log"), { QStringLiteral("*.ulg") }, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            logs << it.next();
        }
        logs.sort();
        QFile file(logs.isEmpty() ? QString() : logs.last());
        if (!file.open(QIODevice::ReadOnly)) {
            error = "the autopilot wrote no log";
            return false;
        }
        *path = file.fileName();
        *bytes = file.readAll();
        return true;
    }

    QTemporaryDir work;
    MAVLinkProtocol protocol;
    LinkManager linkManager;
    FirmwarePluginManager firmwarePluginManager;
    MultiVehicleManager manager;
    std::unique_ptr<Px4Kit> kit;
    Vehicle* vehicle = nullptr;
    std::string error;
};

// The run's one Run (a KitStation), made on the first call with the run's application;
// its autopilot is stopped when the program ends.
template <typename Run>
Run& sharedRun(const char* name)
{
    BenchSupport::application(name, BenchSupport::ConfigHome::Temporary);
    BenchSupport::quietProgramLogging();
    static Run* run = new Run;
    static bool stopAtExit = false;
    if (!stopAtExit) {
        stopAtExit = true;
        // The autopilot must not outlive the run.
        std::atexit([] { if (run->kit) run->kit->stop(); });
    }
    return *run;
}

} // namespace KitBench
