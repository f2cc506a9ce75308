/*
 * Sets up the tiled map engine with its map types, cache and fetcher, and keeps tiles that failed
 * for want of a network until it is back. The fetcher makes one reply per tile and sorts the
 * finished ones. A network failure is parked in _unreached while a connection test is pending, or
 * in _waiting when the internet is known to be gone. The test's result then either reports the
 * parked tiles as errors or requests them again.
 */
#include "QGeoTiledMappingManagerEngineOrv.h"

#include "OrvMapEngine.h"
#include "QGeoTiledMapReplyOrv.h"
#include "Utility/OrvNetworkAccess.h"

#include <QtCore/QDir>
#include <QtLocation/private/qgeocameracapabilities_p.h>
#include <QtLocation/private/qgeofiletilecache_p.h>
#include <QtLocation/private/qgeomaptype_p.h>
#include <QtNetwork/QNetworkAccessManager>

#include <utility>

QGeoTileFetcherOrv::QGeoTileFetcherOrv(QGeoTiledMappingManagerEngine* parent)
    : QGeoTileFetcher(parent)
    , _networkManager(new OrvNetworkAccess(this))
{
    // Queued: a test can answer at once, from inside the base's reply handling, which
    // holds the queue's lock that a new request takes again.
    connect(getOrvMapEngine(), &OrvMapEngine::internetTested, this, &QGeoTileFetcherOrv::_internetTested,
            Qt::QueuedConnection);
}

QGeoTiledMapReply* QGeoTileFetcherOrv::getTileImage(const QGeoTileSpec& spec)
{
    // A new request starts afresh: a tile that stayed parked would be requested or failed a second
    // time after the next test.
    _waiting.remove(spec);
    _unreached.remove(spec);
    const QNetworkRequest request =
        getOrvMapEngine()->urlFactory()->getTileURL(spec.mapId(), spec.x(), spec.y(), spec.zoom(), _networkManager);
    if (request.url().isEmpty()) {
        // A tile without a URL gets no reply object, so nothing is looked up or downloaded for it.
        return nullptr;
    }
    return new QGeoTiledMapReplyOrv(_networkManager, request, spec, this);
}

void QGeoTileFetcherOrv::updateTileRequests(const QSet<QGeoTileSpec>& tilesAdded, const QSet<QGeoTileSpec>& tilesRemoved)
{
    // Tiles the map no longer wants are forgotten, or they would be fetched when the network
    // returns.
    for (const QGeoTileSpec& spec : tilesRemoved) {
        _waiting.remove(spec);
        _unreached.remove(spec);
    }
    QGeoTileFetcher::updateTileRequests(tilesAdded, tilesRemoved);
}

void QGeoTileFetcherOrv::handleReply(QGeoTiledMapReply* reply, const QGeoTileSpec& spec)
{
    reply->deleteLater();
    // Gives null for a reply of another class, which is then handled as an ordinary result.
    const auto* orvReply = qobject_cast<QGeoTiledMapReplyOrv*>(reply);
    if (reply->error() != QGeoTiledMapReply::NoError && orvReply && orvReply->failedForNetwork()) {
        OrvMapEngine* engine = getOrvMapEngine();
        if (engine->isInternetActive()) {
            // The engine still believes in the internet, so either the server or the network may
            // be down. The error text is kept until the test decides which.
            _unreached.insert(spec, reply->errorString());
            engine->requestInternetTest();
        } else {
            _waiting.insert(spec);
        }
        // Neither signal is sent, so Qt Location does not spend its retries on a tile that cannot
        // arrive yet.
        return;
    }
    if (reply->error() == QGeoTiledMapReply::NoError) {
        emit tileFinished(spec, reply->mapImageData(), reply->mapImageFormat());
    } else {
        emit tileError(spec, reply->errorString());
    }
}

void QGeoTileFetcherOrv::_internetTested(bool active)
{
    if (!active) {
        // The network is gone, so these tiles now wait for it and their error texts are dropped.
        for (auto it = _unreached.cbegin(); it != _unreached.cend(); ++it) {
            _waiting.insert(it.key());
        }
        _unreached.clear();
        return;
    }
    // The network is there: a server that could not be reached is the tile's error, and
    // Qt Location's own retries take over.
    const QHash<QGeoTileSpec, QString> unreached = std::exchange(_unreached, {});
    // Walks a local copy, because a receiver of tileError may request the tile again and so change
    // _unreached.
    for (auto it = unreached.cbegin(); it != unreached.cend(); ++it) {
        emit tileError(it.key(), it.value());
    }
    if (!_waiting.isEmpty()) {
        // The member is emptied before the call, so a tile that fails again during it can be
        // parked anew without being lost.
        QGeoTileFetcher::updateTileRequests(std::exchange(_waiting, {}), {});
    }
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
            // Elevation sources serve terrain and are not offered as map types; null entries are
            // skipped too.
            if (!it.value() || it.value()->isElevationProvider()) {
                continue;
            }
            const QString name = provider->name() + QLatin1Char(' ') + it.key();
            // The id given here comes back as spec.mapId() in getTileImage and selects the tile's
            // source.
            mapTypes.append(QGeoMapType(it.value()->getMapStyle(), name, name, false, false,
                                        UrlFactory::getIdFromType(TileSource(provider->name(), it.key())),
                                        QByteArrayLiteral("Orvane"), capabilities));
        }
    }
    setSupportedMapTypes(mapTypes);

    if (parameters.contains(QStringLiteral("useragent"))) {
        // The round trip through Latin-1 loses characters outside that set.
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

// The parameter counts bytes and the engine's setting MiB. A missing, unreadable or zero parameter
// falls back to the setting, and the result is held between 1 MiB and 1 GiB. For example, "500" is
// raised to 1048576, and "abc" with a setting of 128 gives 134217728.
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
        // Widened before multiplying: a setting of 4096 gives 4294967296, which no longer fits 32
        // bits.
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
        // Only the engine's own path has the home directory as a fallback; a directory given as a
        // parameter is not replaced by it.
        if (cacheDir.isEmpty() || !QDir::root().mkpath(cacheDir)) {
            qWarning() << "Could not create mapping disk cache directory: " << cacheDir;
            cacheDir = QDir::homePath() + QStringLiteral("/.orvmapscache/");
        }
    }
    // Checks whichever directory was chosen, the fallback included; mkpath also succeeds when it
    // already exists.
    if (!QDir::root().mkpath(cacheDir)) {
        qWarning() << "Could not create mapping disk cache directory: " << cacheDir;
        cacheDir.clear();
    }
    auto* cache = new QGeoFileTileCache(cacheDir);
    setTileCache(cache);
    cache->setMaxDiskUsage(102400);
    // The cast keeps the value, since memoryCacheBytes returns at most 1073741824 and an int holds
    // up to 2147483647.
    cache->setMaxMemoryUsage(static_cast<int>(memoryCacheBytes(parameters)));
}
