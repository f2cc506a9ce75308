/*
 * Answers the questions of the fact, settings and log layers by looking up the live application,
 * its toolbox and the managers behind it. A lookup happens at the moment of the call and nothing
 * is kept, so an answer can change while the program starts or ends. Each step of the chain may be
 * null; then the fact side falls back to the base class or does nothing, and the log side answers
 * false, null or an empty path. The tile and GeoPDF calls go straight to MapEnvironment and need
 * no toolbox.
 */
#include "OrvAppEnvironment.h"

#include "MapEnvironment.h"

#include "AppSettings.h"
#include "OnlineServiceTool.h"
#include "OrvAppServices.h"
#include "OrvApplication.h"
#include "OrvCorePlugin.h"
#include "OrvLoggingCategory.h"
#include "OrvPalette.h"
#include "OrvToolbox.h"
#include "SettingsManager.h"
#include "VideoManager.h"

ORV_LOGGING_CATEGORY(OrvFactEnvironmentLog, "OrvFactEnvironmentLog")

using OrvAppServices::appSettings;
using OrvAppServices::toolbox;

bool OrvFactEnvironment::applicationExists() const
{
    return orvApp() != nullptr;
}

// Without an application object the base class takes the message, so the call is valid before the
// start and after the end of OrvApplication.
void OrvFactEnvironment::showAppMessage(const QString& message, const QString& title)
{
    if (orvApp()) {
        orvApp()->showAppMessage(message, title);
    } else {
        FactEnvironment::showAppMessage(message, title);
    }
}

// With no application there is no message list to take from, so the call does nothing.
void OrvFactEnvironment::withdrawAppMessage(const QString& message)
{
    if (orvApp()) {
        orvApp()->withdrawAppMessage(message);
    }
}

// Read from a static of QCoreApplication, so no null check is needed here.
QString OrvFactEnvironment::applicationName() const
{
    return QCoreApplication::applicationName();
}

void OrvFactEnvironment::setLanguage()
{
    if (orvApp()) {
        orvApp()->setLanguage();
    }
}

// The core plugin has the say over a setting's metadata once it exists; until then the base class
// decides. The plugin may change metaData in place, as it is passed by reference.
bool OrvFactEnvironment::adjustSettingMetaData(const QString& settingsGroup, FactMetaData& metaData)
{
    OrvToolbox* tb = toolbox();
    OrvCorePlugin* corePlugin = tb ? tb->corePlugin() : nullptr;
    return corePlugin ? corePlugin->adjustSettingMetaData(settingsGroup, metaData)
                      : FactEnvironment::adjustSettingMetaData(settingsGroup, metaData);
}

bool OrvFactEnvironment::overrideSettingsGroupVisibility(const QString& name)
{
    OrvToolbox* tb = toolbox();
    OrvCorePlugin* corePlugin = tb ? tb->corePlugin() : nullptr;
    return corePlugin ? corePlugin->overrideSettingsGroupVisibility(name) : FactEnvironment::overrideSettingsGroupVisibility(name);
}

// The base class answers until the toolbox has made its manager, so callers must not keep an early
// result.
SettingsManager* OrvFactEnvironment::settingsManager() const
{
    OrvToolbox* tb = toolbox();
    return tb && tb->settingsManager() ? tb->settingsManager() : FactEnvironment::settingsManager();
}

// Any value other than Light becomes Dark, so a number outside the enum cannot reach the palette.
void OrvFactEnvironment::setGlobalTheme(int theme)
{
    const OrvPalette::Theme paletteTheme = theme == OrvPalette::Light ? OrvPalette::Light : OrvPalette::Dark;
    qCDebug(OrvFactEnvironmentLog) << "Colour theme" << (paletteTheme == OrvPalette::Light ? "Light" : "Dark");
    OrvPalette::setGlobalTheme(paletteTheme);
}

bool OrvLogEnvironment::applicationExists() const
{
    return orvApp() != nullptr;
}

bool OrvLogEnvironment::logToFile() const
{
    return orvApp() && orvApp()->logToFileEnabled();
}

bool OrvLogEnvironment::toolboxExists() const
{
    return toolbox() != nullptr;
}

// Handed out as a plain QObject, which spares the log layer the service's own type.
QObject* OrvLogEnvironment::onlineService() const
{
    OrvToolbox* tb = toolbox();
    return tb ? tb->onlineService() : nullptr;
}

bool OrvLogEnvironment::internetConnection() const
{
    OrvToolbox* tb = toolbox();
    return tb && tb->onlineService() && tb->onlineService()->internetConnection();
}

QObject* OrvLogEnvironment::cloudLogUploader() const
{
    OrvToolbox* tb = toolbox();
    return tb && tb->onlineService() ? tb->onlineService()->cloudLogUploader() : nullptr;
}

bool OrvLogEnvironment::uploaderHasVehicleInfo() const
{
    OrvToolbox* tb = toolbox();
    return tb && tb->onlineService() && tb->onlineService()->uploaderHasVehicleInfo();
}

// Without an online service the file is not offered to anyone and the answer is false.
bool OrvLogEnvironment::offerSideLog(const QString& path)
{
    OrvToolbox* tb = toolbox();
    return tb && tb->onlineService() && tb->onlineService()->offerSideLog(path);
}

bool OrvLogEnvironment::appSettingsAvailable() const
{
    return appSettings() != nullptr;
}

// An empty path tells the caller that the settings do not exist yet, so test for it before
// building a file name.
QString OrvLogEnvironment::logSavePath() const
{
    AppSettings* settings = appSettings();
    return settings ? settings->logSavePath() : QString();
}

QString OrvLogEnvironment::resourcesSavePath() const
{
    AppSettings* settings = appSettings();
    return settings ? settings->resourcesSavePath() : QString();
}

bool OrvLogEnvironment::multiVehicleManagerExists() const
{
    OrvToolbox* tb = toolbox();
    return tb && tb->multiVehicleManager();
}

// The video settings count a stream the vehicle's camera announces as configured.
bool OrvFactEnvironment::videoAutoStreamConfigured() const
{
    // The video manager can be missing while the toolbox already exists, hence the second check.
    OrvToolbox* tb = toolbox();
    VideoManager* video = tb ? tb->videoManager() : nullptr;
    return video ? video->autoStreamConfigured() : FactEnvironment::videoAutoStreamConfigured();
}

bool OrvFactEnvironment::isElevationProvider(const QString& tileSource) const
{
    return MapEnvironment::isElevationProvider(tileSource);
}

bool OrvFactEnvironment::isOfflineProvider(const QString& tileSource) const
{
    return MapEnvironment::isOfflineProvider(tileSource);
}

QStringList OrvFactEnvironment::onlineElevationProviderList() const
{
    return MapEnvironment::onlineElevationProviderList();
}

OfflineTileSetSeam* OrvFactEnvironment::createOfflineTileSet(int datasetType, QObject* parent)
{
    return MapEnvironment::createOfflineTileSet(datasetType, parent);
}

// The callback is moved on, not copied, so it must not be used here after the call.
QObject* OrvFactEnvironment::startGeoPdfImport(const QString& inputFile, const QString& outputFolder, int minZoom, int maxZoom,
                                               std::function<void(double)> progress)
{
    return MapEnvironment::startGeoPdfImport(inputFile, outputFolder, minZoom, maxZoom, std::move(progress));
}
