#include "FirmwareUpgradeHost.h"

#include "Vehicle/ComponentInformation/CompInfoParam.h"

#include <QCoreApplication>

#include "Fact.h"
#include "FirmwareUpgradeSettings.h"
#include "OrvApplication.h"
#include "OrvCorePlugin.h"
#include "OrvOptions.h"
#include "OrvToolbox.h"
#include "SettingsManager.h"
#include "VehicleHost.h"

namespace {
FirmwareUpgradeHost* s_host = nullptr;

FirmwareUpgradeSettings* settings()
{
    OrvApplication* app = orvApp();
    if (app && app->toolbox() && app->toolbox()->settingsManager()) {
        return app->toolbox()->settingsManager()->firmwareUpgradeSettings();
    }
    return nullptr;
}

QString settingOr(Fact* fact, const char* fallback)
{
    const QString value = fact ? fact->rawValue().toString().trimmed() : QString();
    return value.isEmpty() ? QString::fromLatin1(fallback) : value;
}
} // namespace

FirmwareUpgradeHost::~FirmwareUpgradeHost() = default;

QString FirmwareUpgradeHost::applicationName()
{
    return QCoreApplication::applicationName();
}

QString FirmwareUpgradeHost::singleFirmwareUrl()
{
    OrvApplication* app = orvApp();
    if (app && app->toolbox() && app->toolbox()->corePlugin() && app->toolbox()->corePlugin()->options()) {
        return app->toolbox()->corePlugin()->options()->firmwareUpgradeSingleURL();
    }
    return QString();
}

QString FirmwareUpgradeHost::px4BuildServer()
{
    FirmwareUpgradeSettings* s = settings();
    return settingOr(s ? s->px4BuildServer() : nullptr, kDefaultPx4BuildServer);
}

QString FirmwareUpgradeHost::aerocoreBuildServer()
{
    FirmwareUpgradeSettings* s = settings();
    return settingOr(s ? s->aerocoreBuildServer() : nullptr, kDefaultAerocoreBuildServer);
}

QString FirmwareUpgradeHost::releaseListServer()
{
    FirmwareUpgradeSettings* s = settings();
    return settingOr(s ? s->releaseListServer() : nullptr, kDefaultReleaseListServer);
}

QString FirmwareUpgradeHost::parameterMetaDataCacheFile()
{
    OrvApplication* app = orvApp();
    return app ? app->cachedParameterMetaDataFile() : QString();
}

bool FirmwareUpgradeHost::cacheParameterMetaData(const QString& file)
{
    return CompInfoParam::_cachePX4MetaDataFile(file);
}

QString FirmwareUpgradeHost::airframeMetaDataCacheFile()
{
    OrvApplication* app = orvApp();
    return app ? app->cachedAirframeMetaDataFile() : QString();
}

LinkManager* FirmwareUpgradeHost::linkManager()
{
    return vehicleLinkManager();
}

MultiVehicleManager* FirmwareUpgradeHost::vehicleManager()
{
    return vehicleManagerInstance();
}

QSharedPointer<QNetworkAccessManager> FirmwareUpgradeHost::networkAccessManager()
{
    return nullptr;
}

FirmwareUpgradeHost* firmwareUpgradeHost()
{
    static FirmwareUpgradeHost defaultHost;
    return s_host ? s_host : &defaultHost;
}

void setFirmwareUpgradeHost(FirmwareUpgradeHost* host)
{
    s_host = host;
}
