/*
 * Builds file URLs for map tiles that lie in a local folder. Both sources differ only in the
 * setting that names the folder; each passes it to the shared tileUrl(), whose result getTileURL()
 * of the base class turns into a request.
 */
#include "OfflineImageryProvider.h"

#include "AppSettings.h"
#include "FactEnvironment.h"
#include "FlightMapSettings.h"
#include "SettingsManager.h"

#include <QtCore/QUrl>

ORV_LOGGING_CATEGORY(ImageryProviderLog, "ImageryProviderLog")

LocalImageryProvider::LocalImageryProvider(const QString& imageFormat, QObject* parent)
    : MapProvider(QStringLiteral("Offline"), imageFormat, 13652, QGeoMapType::CustomMap, parent)
{
}

QString LocalImageryProvider::tileUrl(const QString& root, int x, int y, int zoom)
{
    // Without a folder there is no tile: a path from the file-system root would be read.
    if (root.isEmpty()) {
        return QString();
    }
    return QUrl::fromLocalFile(root + QStringLiteral("/%1/%2/%3").arg(zoom).arg(x).arg(y) + QStringLiteral(".png")).toString();
}

QString OfflineImageryProvider::_getURL(int x, int y, int zoom, QNetworkAccessManager*)
{
    // Read at every request, so a changed folder is used at once.
    SettingsManager* settings = FactEnvironment::instance()->settingsManager();
    const QString root = settings && settings->flightMapSettings()
                             ? settings->flightMapSettings()->offlineTilePath()->rawValue().toString()
                             : QString();
    const QString url = tileUrl(root, x, y, zoom);
    qCDebug(ImageryProviderLog) << "offline imagery url:" << url;
    return url;
}

QString GeoPdfImageryProvider::_getURL(int x, int y, int zoom, QNetworkAccessManager*)
{
    SettingsManager* settings = FactEnvironment::instance()->settingsManager();
    // Missing settings give an empty root, for which tileUrl() returns an empty URL.
    const QString root = settings && settings->appSettings() ? settings->appSettings()->geoPdfTilesSavePath() : QString();
    const QString url = tileUrl(root, x, y, zoom);
    qCDebug(ImageryProviderLog) << "GeoPdf imagery url:" << url;
    return url;
}
