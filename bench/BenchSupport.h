#pragma once

// Pieces shared by the benchmarks that run the station's receive path.

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QSharedPointer>
#include <QTemporaryDir>

#include "LinkManager.h"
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

} // namespace BenchSupport
