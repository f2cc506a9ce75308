#include "QGeoTiledMappingManagerEngineOrv.h"

#include "OrvMapEngine.h"
#include "QGeoTiledMapReplyOrv.h"

#include <QtCore/QDir>
#include <QtLocation/private/qgeocameracapabilities_p.h>
#include <QtLocation/private/qgeofiletilecache_p.h>
#include <QtLocation/private/qgeomaptype_p.h>
#include <QtNetwork/QNetworkAccessManager>

QGeoTileFetcherOrv::QGeoTileFetcherOrv(QGeoTiledMappingManagerEngine* parent)
    : QGeoTileFetcher(parent)
    , _networkManager(new QNetworkAccessManager(this))
{
}

QGeoTiledMapReply* QGeoTileFetcherOrv::getTileImage(const QGeoTileSpec& spec)
{
    const QNetworkRequest request =
        getOrvMapEngine()->urlFactory()->getTileURL(spec.mapId(), spec.x(), spec.y(), spec.zoom(), _networkManager);
    if (request.url().isEmpty()) {
        return nullptr;
    }
    return new QGeoTiledMapReplyOrv(_networkManager, request, spec, this);
}

QGeoTiledMapOrv::QGeoTiledMapOrv(QGeoTiledMappingManagerEngine* engine, QObject* parent)
    : QGeoTiledMap(engine, parent)
{
    setPrefetchStyle(QGeoTiledMap::PrefetchTwoNeighbourLayers);
}

QGeoTiledMappingManagerEngineOrv::QGeoTiledMappingManagerEngineOrv(const QVariantMap& parameters,
                                                                   QGeoServiceProvider::Error* error, QString* errorString)
{
    QGeoCameraCapabilities capabilities;
    capabilities.setMinimumZoomLevel(2.0);
    capabilities.setMaximumZoomLevel(23.0);
    capabilities.setSupportsBearing(true);
    setCameraCapabilities(capabilities);
    setTileSize(QSize(256, 256));

    QList<QGeoMapType> mapTypes;
    const ProviderMap providers = getOrvMapEngine()->urlFactory()->getAllProviderTable();
    for (const SharedProvider& provider : providers) {
        for (auto it = provider->viewTypes().cbegin(); it != provider->viewTypes().cend(); ++it) {
            if (!it.value() || it.value()->isElevationProvider()) {
                continue;
            }
            const QString name = provider->name() + QLatin1Char(' ') + it.key();
            mapTypes.append(QGeoMapType(it.value()->getMapStyle(), name, name, false, false,
                                        UrlFactory::getIdFromType(TileSource(provider->name(), it.key())),
                                        QByteArrayLiteral("Orvane"), capabilities));
        }
    }
    setSupportedMapTypes(mapTypes);

    if (parameters.contains(QStringLiteral("useragent"))) {
        getOrvMapEngine()->setUserAgent(QString::fromLatin1(parameters.value(QStringLiteral("useragent")).toString().toLatin1()));
    }
    _setCache(parameters);
    setTileFetcher(new QGeoTileFetcherOrv(this));

    *error = QGeoServiceProvider::NoError;
    errorString->clear();
}

QGeoMap* QGeoTiledMappingManagerEngineOrv::createMap()
{
    return new QGeoTiledMapOrv(this, nullptr);
}

quint32 QGeoTiledMappingManagerEngineOrv::memoryCacheBytes(const QVariantMap& parameters)
{
    quint64 bytes = 0;
    if (parameters.contains(QStringLiteral("mapping.cache.memory.size"))) {
        bool ok = false;
        bytes = parameters.value(QStringLiteral("mapping.cache.memory.size")).toString().toULongLong(&ok);
        if (!ok) {
            bytes = 0;
        }
    }
    if (bytes == 0) {
        bytes = static_cast<quint64>(getOrvMapEngine()->getMaxMemCache()) * 1048576;
    }
    bytes = qMin<quint64>(bytes, 1073741824);
    return static_cast<quint32>(qMax<quint64>(bytes, 1048576));
}

void QGeoTiledMappingManagerEngineOrv::_setCache(const QVariantMap& parameters)
{
    QString cacheDir;
    if (parameters.contains(QStringLiteral("mapping.cache.directory"))) {
        cacheDir = parameters.value(QStringLiteral("mapping.cache.directory")).toString();
    } else {
        cacheDir = getOrvMapEngine()->cachePath();
        if (cacheDir.isEmpty() || !QDir::root().mkpath(cacheDir)) {
            qWarning() << "Could not create mapping disk cache directory: " << cacheDir;
            cacheDir = QDir::homePath() + QStringLiteral("/.orvmapscache/");
        }
    }
    if (!QDir::root().mkpath(cacheDir)) {
        qWarning() << "Could not create mapping disk cache directory: " << cacheDir;
        cacheDir.clear();
    }
    auto* cache = new QGeoFileTileCache(cacheDir);
    setTileCache(cache);
    cache->setMaxDiskUsage(102400);
    cache->setMaxMemoryUsage(static_cast<int>(memoryCacheBytes(parameters)));
}
