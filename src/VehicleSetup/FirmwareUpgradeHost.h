#pragma once

#include <QSharedPointer>
#include <QString>

class LinkManager;
class MultiVehicleManager;
class QNetworkAccessManager;

/// What the firmware upgrade page needs of the application: its settings, caches and the
/// link and vehicle managers. The default reads them from the running application; tests
/// install their own.
class FirmwareUpgradeHost
{
public:
    virtual ~FirmwareUpgradeHost();

    virtual QString applicationName();
    /// The one firmware of a single-firmware build; empty otherwise.
    virtual QString singleFirmwareUrl();
    /// Scheme and host of the PX4 build server, the AeroCore build server and the release list.
    virtual QString px4BuildServer();
    virtual QString aerocoreBuildServer();
    virtual QString releaseListServer();
    virtual QString parameterMetaDataCacheFile();
    virtual QString airframeMetaDataCacheFile();
    // Hands parameter metadata that came with a firmware to the parameter metadata store,
    // which keeps it when it is not older than the one in use.
    virtual bool    cacheParameterMetaData(const QString& file);
    virtual LinkManager* linkManager();
    virtual MultiVehicleManager* vehicleManager();
    /// Null: the application's shared manager.
    virtual QSharedPointer<QNetworkAccessManager> networkAccessManager();

    static constexpr const char* kDefaultPx4BuildServer = "https://px4-travis.s3.amazonaws.com";
    static constexpr const char* kDefaultAerocoreBuildServer = "https://gumstix-aerocore.s3.amazonaws.com";
    static constexpr const char* kDefaultReleaseListServer = "https://api.github.com";
};

FirmwareUpgradeHost* firmwareUpgradeHost();
/// Installs @p host (not owned); null restores the default.
void setFirmwareUpgradeHost(FirmwareUpgradeHost* host);
