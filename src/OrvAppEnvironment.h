/*
 * Declares the two adapters through which lower layers reach the running program without depending
 * on its application class. Neither has data of its own, so one object of each is enough and every
 * answer comes from the live application. OrvApplication installs its pair early in its
 * constructor and withdraws it in its destructor.
 */
#pragma once

#include "AppMessages.h"
#include "FactEnvironment.h"

/// What the fact, settings and log layers reach of the running program: the
/// application object, its toolbox, the core plugin and the settings manager.
class OrvFactEnvironment : public FactEnvironment
{
public:
    bool applicationExists() const override;
    void showAppMessage(const QString& message, const QString& title) override;
    void withdrawAppMessage(const QString& message) override;
    QString applicationName() const override;
    void setLanguage() override;
    bool adjustSettingMetaData(const QString& settingsGroup, FactMetaData& metaData) override;
    bool overrideSettingsGroupVisibility(const QString& name) override;
    SettingsManager* settingsManager() const override;
    void setGlobalTheme(int theme) override;
    bool videoAutoStreamConfigured() const override;
    bool isElevationProvider(const QString& tileSource) const override;
    bool isOfflineProvider(const QString& tileSource) const override;
    QStringList onlineElevationProviderList() const override;
    OfflineTileSetSeam* createOfflineTileSet(int datasetType, QObject* parent) override;
    QObject* startGeoPdfImport(const QString& inputFile, const QString& outputFolder, int minZoom, int maxZoom,
                               std::function<void(double)> progress) override;
};

// The counterpart for the log model: it reports which parts of the program exist, where files go
// and whether the cloud upload can run. Missing parts give false, null or an empty path, so the
// log can ask at any stage of the start.
class OrvLogEnvironment : public AppLogEnvironment
{
public:
    bool applicationExists() const override;
    bool logToFile() const override;
    bool toolboxExists() const override;
    bool appSettingsAvailable() const override;
    QString logSavePath() const override;
    QString resourcesSavePath() const override;
    bool multiVehicleManagerExists() const override;
    QObject* onlineService() const override;
    QObject* cloudLogUploader() const override;
    bool uploaderHasVehicleInfo() const override;
    bool internetConnection() const override;
    bool offerSideLog(const QString& path) override;
};

