#pragma once

// Shared by the fact and settings tests: an environment that records what the
// fact layer asks of the rest of the program, an in-memory credential store, a
// tile-set scanner the test drives, and a private settings file per test.

#include "CredentialStore.h"
#include "FactEnvironment.h"
#include "FactMetaData.h"
#include "OfflineTileSetSeam.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>

#include <memory>

class FakeTileSet : public OfflineTileSetSeam
{
    Q_OBJECT
public:
    using OfflineTileSetSeam::OfflineTileSetSeam;

    void update(const QString& path, int defaultZoom, bool keepTileList) override
    {
        updates << path;
        lastZoom = defaultZoom;
        lastKeep = keepTileList;
    }
    bool valid() const override { return isValid; }
    int datasetFormat() const override { return isValid ? format : None; }

    /// Ends a scan with the given result.
    void finishScan(bool scanValid, int scanFormat)
    {
        isValid = scanValid;
        format = scanFormat;
        emit tileSetChanged();
    }

    QStringList updates;
    int lastZoom = -1;
    bool lastKeep = false;
    bool isValid = false;
    int format = None;
};

class TestFactEnvironment : public FactEnvironment
{
public:
    bool applicationExists() const override { return appExists; }
    bool runningUnitTests() const override { return unitTestMode; }
    void showAppMessage(const QString& message, const QString& title) override { messages << message; titles << title; }
    QString applicationName() const override { return QStringLiteral("Skyloom"); }
    void setLanguage() override { languageCalls++; }
    void setGlobalTheme(int theme) override { themes << theme; }
    bool videoAutoStreamConfigured() const override { return videoAuto; }
    CredentialStore* credentialStore() override { return &store; }
    OfflineTileSetSeam* createOfflineTileSet(int datasetType, QObject* parent) override
    {
        auto* tileSet = new FakeTileSet(parent);
        tileSet->setProperty("datasetType", datasetType);
        tileSets << tileSet;
        return tileSet;
    }
    QStringList onlineElevationProviderList() const override
    {
        return { QStringLiteral("Copernicus Elevation"), QStringLiteral("Mapbox Elevation") };
    }
    bool isElevationProvider(const QString& source) const override
    {
        return onlineElevationProviderList().contains(source) || source == QLatin1String("SlippyRGB Elevation")
               || source == QLatin1String("DTED Elevation");
    }

    bool appExists = true;
    bool unitTestMode = false;
    bool videoAuto = false;
    QStringList messages;
    QStringList titles;
    QList<int> themes;
    int languageCalls = 0;
    MemoryCredentialStore store;
    QList<FakeTileSet*> tileSets;
};

/// A private settings file (INI) and home folder for one test.
class TestSettingsFile
{
public:
    TestSettingsFile()
    {
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
    }

    QString iniPath() const
    {
        return QSettings().fileName();
    }

    /// Writes the settings file as another program would, and has this process's
    /// settings read it again.
    void writeText(const QString& content) const
    {
        const QString path = iniPath();
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            file.write(content.toUtf8());
        }
        file.close();
        QSettings().sync();
    }

    /// The settings file's text as written to disk.
    QString text() const
    {
        QSettings().sync();
        QFile file(iniPath());
        if (!file.open(QIODevice::ReadOnly)) {
            return QString();
        }
        return QString::fromUtf8(file.readAll());
    }

    QTemporaryDir dir;
};

/// Application identity and test mode shared by the test executables; call before
/// creating any settings.
inline void initFactTestApplication()
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("SkyloomTest"));
    QCoreApplication::setApplicationName(QStringLiteral("Skyloom"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
}
