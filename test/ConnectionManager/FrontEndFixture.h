#pragma once

// A radio connection front end over the real Vorlink library, its files in a folder of
// its own, its secrets in memory, the video and the messages recorded.

#include <QtTest>

#include <QSettings>
#include <QTemporaryDir>

#include <memory>

#include "ConnectionManager/QConnectionManager.h"
#include "CredentialStore.h"
#include "Fact.h"
#include "VehicleTestSupport.h"

class FrontEndFixture
{
public:
    FrontEndFixture()
        : useConnectionManager(0, QStringLiteral("useConnectionManager"), FactMetaData::Bool)
    {
        useConnectionManager.setRawValue(false);
    }

    // Starts the front end over the given link and vehicle managers; true once its
    // set-up ran.
    bool start(VehicleFixture* vehicles = nullptr)
    {
        manager = std::make_unique<QConnectionManager>(nullptr, nullptr);
        QConnectionManager::Services services;
        services.linkManager = vehicles ? &vehicles->linkManager : nullptr;
        services.multiVehicleManager = vehicles ? &vehicles->manager : nullptr;
        services.useConnectionManager = &useConnectionManager;
        services.credentialStore = &store;
        services.settingsFolder = dir.path();
        services.machineName = QStringLiteral("GCS-1");
        services.factoryPairingKey = factoryKey;
        services.startVideo = [this](bool) { ++videoStarts; };
        services.stopVideo = [this](bool force) { ++videoStops; forcedVideoStops += force ? 1 : 0; };
        services.restartVideo = [this]() { ++videoRestarts; };
        services.showWarning = [this](const QString& text) { warnings << text; };
        services.batteryAnnounceLevel = [this]() { return batteryAnnounce; };
        services.mobileOperationsEnabled = [this]() { return mobileOperations; };
        services.showAdvancedUI = [this]() { return advancedUI; };
        bool ready = false;
        manager->start(services, [&ready]() { ready = true; });
        QElapsedTimer timer;
        timer.start();
        while (!ready && timer.elapsed() < 5000) {
            QTest::qWait(10);
        }
        return ready;
    }

    QString settingsFile() const { return dir.filePath(QStringLiteral("ConnectionManager/ConnectionManager.ini")); }

    QString settingsFileText() const
    {
        QFile file(settingsFile());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // What an earlier run left in the front end's settings file.
    void writeStoredSettings(const QString& text, const QString& oldKey = QString())
    {
        QDir().mkpath(dir.filePath(QStringLiteral("ConnectionManager")));
        QSettings settings(settingsFile(), QSettings::IniFormat);
        settings.beginGroup(QStringLiteral("ConnectionManager"));
        settings.setValue(QStringLiteral("ConnectionManagerSettings"), text);
        if (!oldKey.isEmpty()) {
            settings.setValue(QStringLiteral("EncryptionKey"), oldKey);
        }
        settings.endGroup();
    }

    QTemporaryDir dir;
    MemoryCredentialStore store;
    Fact useConnectionManager;
    std::unique_ptr<QConnectionManager> manager;
    QStringList warnings;
    int videoStarts = 0;
    int videoStops = 0;
    int forcedVideoStops = 0;
    int videoRestarts = 0;
    QString factoryKey;  ///< empty: the built-in one
    int batteryAnnounce = 30;
    bool mobileOperations = false;
    bool advancedUI = false;
};
