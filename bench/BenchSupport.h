#pragma once

// Pieces shared by the benchmarks that run the station's receive path.

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QSharedPointer>
#include <QTemporaryDir>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QUdpSocket>

#include <pthread.h>
#include <time.h>

#include "LinkManager.h"
#include "MAVLinkProtocol.h"
#include "OrvLoggingCategory.h"
#include "UDPLink.h"

namespace BenchSupport {

enum class ConfigHome { User, Temporary };

// The program's own logging rules (debug output of most categories off): without them
// Qt writes every debug line, which the program never does, and the figures measure it.
inline void useProgramLogging()
{
    static bool done = false;
    if (!done) {
        done = true;
        OrvLoggingCategoryRegister::instance()->setFilterRulesFromSettings(QString());
    }
}

// The program's logging rules as a fresh settings file gives them, every debug category
// off: no figure includes writing debug lines. It writes the rules to the run's
// settings, so the settings must be the run's own (ConfigHome::Temporary).
inline void quietProgramLogging()
{
    OrvLoggingCategoryRegister* logging = OrvLoggingCategoryRegister::instance();
    for (const QString& category : logging->registeredCategories()) {
        logging->setCategoryLoggingOn(category, false);
    }
    logging->setFilterRulesFromSettings(QString());
}

// The run's application, made on the first call. TMPDIR points at a folder of the run's
// own, so the telemetry log that heartbeats open goes there; with ConfigHome::Temporary
// the settings go there too.
inline QCoreApplication* application(const char* name, ConfigHome configHome)
{
    static QTemporaryDir tempDir;
    qputenv("TMPDIR", QFile::encodeName(tempDir.path()));
    if (configHome == ConfigHome::Temporary) {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(tempDir.path()));
    }
    static int argc = 1;
    static QByteArray programName(name);
    static char* argv[] = { programName.data(), nullptr };
    static QCoreApplication* instance = new QCoreApplication(argc, argv);
    useProgramLogging();
    return instance;
}

// A dynamic UDP link on a free local port, made and connected by linkManager.
inline LinkInterface* connectUdpLink(LinkManager& linkManager)
{
    auto* config = new UDPConfiguration(QStringLiteral("bench"));
    config->setLocalPort(0);
    config->setDynamic(true);
    QSharedPointer<LinkConfiguration> shared = linkManager.addConfiguration(config);
    return linkManager.createConnectedLink(shared);
}

// The station's receive path on a dynamic UDP link at a free port of 127.0.0.1, with the
// protocol and link manager wired to each other, and the CPU clocks of the link's thread
// and of the main thread, for figures that add the two.
struct UdpStationLink {
    MAVLinkProtocol protocol { nullptr, nullptr };
    LinkManager linkManager { nullptr, nullptr };
    LinkInterface* link = nullptr;
    quint16 port = 0;
    clockid_t linkClock {};
    clockid_t mainClock {};

    // False when the link does not connect within 5 s. forwardMessages: the link manager
    // sees every message, as in the program.
    bool open(const QString& name, bool forwardMessages)
    {
        protocol.setLinkManager(&linkManager);
        linkManager.setMavlinkProtocol(&protocol);
        if (forwardMessages) {
            QObject::connect(&protocol, &MAVLinkProtocol::messageReceived, &linkManager, &LinkManager::mavlinkMessageReceived);
        }
        {
            QUdpSocket probe;
            probe.bind(QHostAddress(QHostAddress::LocalHost), 0);
            port = probe.localPort();
        }
        auto* config = new UDPConfiguration(name);
        config->setLocalPort(port);
        config->setDynamic(true);
        QSharedPointer<LinkConfiguration> shared = linkManager.addConfiguration(config);
        link = linkManager.createConnectedLink(shared);
        QElapsedTimer wait;
        wait.start();
        while (link && !link->isConnected() && wait.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        if (!link || !link->isConnected()) {
            return false;
        }
        clockid_t clock;
        QMetaObject::invokeMethod(link, [&clock]() { pthread_getcpuclockid(pthread_self(), &clock); }, Qt::BlockingQueuedConnection);
        linkClock = clock;
        pthread_getcpuclockid(pthread_self(), &mainClock);
        return true;
    }
};

} // namespace BenchSupport
