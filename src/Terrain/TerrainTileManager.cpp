/*
 * Turns coordinates into terrain heights from elevation tiles held in memory. A query is first
 * tried against the loaded tiles; if its tile is missing, a download starts, unless one is already
 * running, and the query waits in a list. When a tile arrives it is stored under its hash and the
 * waiting queries are tried again, newest first, which may start the next download. A failed
 * download fails the whole waiting list. The tile table and the request lists each have a mutex,
 * and answers are sent with neither held, so a receiver may ask again at once.
 */
#include "TerrainTileManager.h"

#include "FactEnvironment.h"
#include "Utility/LoopPass.h"
#include "OrvMapEngine.h"
#include "QGeoTiledMapReplyOrv.h"
#include "SettingsManager.h"
#include "TerrainSettings.h"
#include "TerrainTile.h"

#include <QtCore/QMetaEnum>

#include <cmath>

ORV_LOGGING_CATEGORY(TerrainTileManagerLog, "TerrainTileManagerLog")

namespace {

TerrainTileManager* kTerrainTileManager = nullptr;

// Gives null when there is no settings manager; the callers below test for that before they use
// the result.
TerrainSettings* terrainSettings()
{
    SettingsManager* settings = FactEnvironment::instance()->settingsManager();
    return settings ? settings->terrainSettings() : nullptr;
}

} // namespace

TerrainTileManager* TerrainTileManager::instance()
{
    if (!kTerrainTileManager) {
        kTerrainTileManager = new TerrainTileManager();
    }
    return kTerrainTileManager;
}

// Deleting a null pointer does nothing, so a second call is harmless. The pointer is reset so that
// the next instance() builds a new manager instead of returning a deleted one.
void TerrainTileManager::destroyInstance()
{
    delete kTerrainTileManager;
    kTerrainTileManager = nullptr;
}

TerrainTileManager::TerrainTileManager()
{
    qRegisterMetaType<QNetworkReply::NetworkError>("QNetworkReply::NetworkError");
    _loadedTiles.reserve(kTileCountBeforeClear);
    _clearTimer.setSingleShot(true);
    connect(&_clearTimer, &QTimer::timeout, this, &TerrainTileManager::_clearAllTiles);
    _failureTimer.setSingleShot(true);
    // With a zero interval the timer fires once the event loop is free again, so other events get
    // their turn between two shares of failure answers.
    _failureTimer.setInterval(0);
    connect(&_failureTimer, &QTimer::timeout, this, &TerrainTileManager::_answerFailures);
    if (TerrainSettings* settings = terrainSettings()) {
        if (settings->offlineTileSet()) {
            connect(settings->offlineTileSet(), &OfflineTileSetSeam::tileSetChanged, this,
                    &TerrainTileManager::_tileSetChangedSlot);
        }
        connect(settings->primaryProvider(), &Fact::valueChanged, this, &TerrainTileManager::_providerChanged);
    }
    // tileSetChanged reports later changes, so a set that is already there has to be read once
    // here.
    _readOfflineTileSet();
}

TerrainTileManager::~TerrainTileManager()
{
    // The table holds raw pointers, so the hash would not free the tiles by itself.
    _clearAllTiles();
}

// The cast gives null for an object that is not an OfflineTileSet. _readOfflineTileSet then leaves
// the tile set info empty, which sends lookups for an offline provider to the fallback provider.
OfflineTileSet* TerrainTileManager::_offlineTileSet() const
{
    TerrainSettings* settings = terrainSettings();
    return settings ? qobject_cast<OfflineTileSet*>(settings->offlineTileSet()) : nullptr;
}

// Adds the hashes of the current set but does not remove old ones, so _offlineTileHashes has to be
// emptied before a second call, as _tileSetChangedSlot does.
void TerrainTileManager::_readOfflineTileSet()
{
    _offlineTileSetInfo.reset();
    OfflineTileSet* tileSet = _offlineTileSet();
    if (!tileSet) {
        return;
    }
    _offlineTileSetInfo = tileSet->tileSetInfo();
    if (tileSet->tileInfoList()) {
        qCDebug(TerrainTileManagerLog) << "_getOfflineTileHashes" << tileSet->tileInfoList()->count();
        for (const OfflineTileSet::TileInfo_t& tile : *tileSet->tileInfoList()) {
            _offlineTileHashes.insert(tile.hash);
        }
    }
}

// Reads the setting on each call, so a change takes effect at the next lookup.
QString TerrainTileManager::_elevationProvider() const
{
    TerrainSettings* settings = terrainSettings();
    return settings ? settings->primaryProvider()->rawValueString() : QString();
}

QString TerrainTileManager::_fallbackProvider() const
{
    TerrainSettings* settings = terrainSettings();
    return settings ? settings->fallbackProvider()->rawValueString() : QString();
}

bool TerrainTileManager::_isOfflineProvider(const QString& provider) const
{
    return getOrvMapEngine()->urlFactory()->isOffline(TileSource(provider));
}

// A value outside the two enumerators falls past the switch and gives zoom 0; getAltitudesForPath
// rejects such values before it asks for a zoom.
int TerrainTileManager::_zoomFor(const QString& provider, Terrain::Resolution resolution) const
{
    const TileSource source(provider);
    switch (resolution) {
    case Terrain::DefaultZoom:
        return getOrvMapEngine()->urlFactory()->getDefaultZoom(source);
    case Terrain::MaxZoom:
        return getOrvMapEngine()->urlFactory()->getMaxZoom(source);
    }
    qCDebug(TerrainTileManagerLog) << "internal error: undefined zoom mode";
    return 0;
}

// The hash built here is the key shared by _loadedTiles, _offlineTileHashes and the download
// reply. It is made from provider, x, y and zoom, so one coordinate leads to a different tile for
// another provider or zoom, and tiles of several providers can sit in the table together.
TerrainTileManager::TileMeta_t TerrainTileManager::_getTileMeta(const QString& provider, int zoom,
                                                                const QGeoCoordinate& coordinate) const
{
    const TileSource source(provider);
    UrlFactory* urlFactory = getOrvMapEngine()->urlFactory();
    TileMeta_t meta;
    meta.zoom = zoom;
    meta.x = urlFactory->long2tileX(source, coordinate.longitude(), zoom);
    meta.y = urlFactory->lat2tileY(source, coordinate.latitude(), zoom);
    meta.hash = OrvMapEngine::getTileHash(source, meta.x, meta.y, zoom);
    return meta;
}

TerrainTileManager::TileMeta_t TerrainTileManager::_getTileMeta(const QString& provider, Terrain::Resolution resolution,
                                                                const QGeoCoordinate& coordinate) const
{
    return _getTileMeta(provider, _zoomFor(provider, resolution), coordinate);
}

// Walks down from fromZoom to the lowest zoom of the set and stops at the first tile the set
// contains, which is the most detailed one in that range. With fromZoom 12 and a lowest zoom of 8
// it tries 12, 11, 10, 9 and 8. On false, meta keeps its old value.
bool TerrainTileManager::_findOfflineZoom(const QString& provider, int fromZoom, const QGeoCoordinate& coordinate,
                                          TileMeta_t& meta) const
{
    const int lowest = _offlineTileSetInfo ? _offlineTileSetInfo->minZoom : 0;
    for (int zoom = fromZoom; zoom >= lowest; --zoom) {
        const TileMeta_t candidate = _getTileMeta(provider, zoom, coordinate);
        if (_offlineTileHashes.contains(candidate.hash)) {
            meta = candidate;
            return true;
        }
    }
    return false;
}

// Leaves _downloadState alone: the caller sets it to 1 beforehand, and _terrainDone sets it back.
// The reply carries the tile hash, by which _terrainDone knows where to store the data.
void TerrainTileManager::_queueTileDownload(const QString& provider, const TileMeta_t& meta)
{
    const TileSource source(provider);
    UrlFactory* urlFactory = getOrvMapEngine()->urlFactory();
    const int mapId = UrlFactory::getIdFromType(source);
    const QNetworkRequest request = urlFactory->getTileURL(source, meta.x, meta.y, meta.zoom, &_tileNetworkManager);
    const QGeoTileSpec spec(QString(), mapId, meta.zoom, meta.x, meta.y, -1);
    auto* reply = new QGeoTiledMapReplyOrv(&_tileNetworkManager, request, spec, this, meta.hash);
    connect(reply, &QGeoTiledMapReplyOrv::terrainDone, this, &TerrainTileManager::_terrainDone);
    // The query holds the service's access token: it stays out of the log.
    qCDebug(TerrainTileManagerLog) << "Query url:" << request.url().toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
}

// Needs _loadedTilesLock held and the hash present in the table, since the pointer is used without
// a null test. NaN tells the caller that this tile gives no height for the point.
double TerrainTileManager::_queryTile(const QString& hash, const QGeoCoordinate& coordinate)
{
    TerrainTile* tile = _loadedTiles.value(hash);
    if (tile->isIn(coordinate)) {
        return tile->elevation(coordinate);
    }
    qCDebug(TerrainTileManagerLog) << "internal error: coordinate" << coordinate << "outside of tile region";
    return qQNaN();
}

// For a valid coordinate there are three outcomes. True means altitude is set; false with error
// set means no height can be had; false with error clear means a download is running, and the
// caller has to ask again after it. Provider and zoom are settled first, then the loaded tiles are
// searched.
bool TerrainTileManager::getAltitudeForCoordinate(const QGeoCoordinate& coordinate, double& altitude, bool& error,
                                                  Terrain::Resolution resolution)
{
    if (!coordinate.isValid()) {
        qCDebug(TerrainTileManagerLog) << "invalid coordinate:" << coordinate;
        return false;
    }
    error = false;
    altitude = qQNaN();
    QString provider = _elevationProvider();
    const bool online = getOrvMapEngine()->isInternetActive();
    // An offline provider without tile set info has nothing to look up, so the fallback provider
    // takes its place before a tile is worked out.
    if (_isOfflineProvider(provider) && !_offlineTileSetInfo) {
        qCDebug(TerrainTileManagerLog) << "Using fallback provider" << _fallbackProvider();
        provider = _fallbackProvider();
    }
    TileMeta_t meta = _getTileMeta(provider, resolution, coordinate);

    // A tile absent from the offline set cannot be fetched from it. Without a connection, lower
    // zooms of the same set are tried; with one, the fallback provider is asked at the requested
    // resolution.
    if (_isOfflineProvider(provider) && !_offlineTileHashes.contains(meta.hash)) {
        if (!online) {
            qCDebug(TerrainTileManagerLog) << "Missing elevation in tile cache at zoom" << meta.zoom;
            // meta is both start and result here: its zoom is passed by value, so overwriting meta
            // does not disturb the search.
            if (_findOfflineZoom(provider, meta.zoom, coordinate, meta)) {
                qCDebug(TerrainTileManagerLog) << "Falling back to zoom level" << meta.zoom;
            } else {
                qCWarning(TerrainTileManagerLog) << "Requested coordinate" << coordinate
                                                 << "outside offline dataset and no online provider available.";
                error = true;
                return false;
            }
        } else {
            const QString fallback = _fallbackProvider();
            qCDebug(TerrainTileManagerLog) << "Missing elevation in tile cache" << provider << meta.hash
                                           << ". Using fallback provider" << fallback;
            // A fallback equal to the primary would lead back to the set that just lacked the
            // tile, so that case ends as an error.
            if (fallback != _elevationProvider()) {
                provider = fallback;
                meta = _getTileMeta(fallback, resolution, coordinate);
            } else {
                qCWarning(TerrainTileManagerLog) << "Requested coordinate outside offline dataset and no fallback option defined.";
                error = true;
                return false;
            }
        }
    }

    // Held until return, because the tile used in _queryTile must not be deleted meanwhile by one
    // of the clearing methods.
    QMutexLocker lock(&_loadedTilesLock);
    // Each pass tests one tile. A pass without a height moves to a lower offline zoom or to the
    // fallback provider. The loop ends because zooms only go down within the offline provider, and
    // nothing follows the fallback.
    while (true) {
        if (!_loadedTiles.contains(meta.hash)) {
            // State 1 means another tile is being fetched. A request that meets it waits, and its
            // retry after that tile can start its own download.
            if (_downloadState != 1) {
                qCDebug(TerrainTileManagerLog) << "Queue tile request" << provider << meta.zoom << meta.x << meta.y;
                _downloadState = 1;
                _queueTileDownload(provider, meta);
            } else {
                qCDebug(TerrainTileManagerLog) << "already busy downloading";
            }
            return false;
        }
        const double height = _queryTile(meta.hash, coordinate);
        if (!std::isnan(height)) {
            altitude = height;
            return true;
        }
        const QString fallback = _fallbackProvider();
        if (provider != fallback) {
            TileMeta_t lower;
            // The loaded tile has no height at this point, but a lower zoom may have one. With
            // minZoom 8, a tile at zoom 9 still leads to a search at zoom 8, while a tile at zoom
            // 8 goes straight to the fallback provider.
            if (_isOfflineProvider(provider) && _offlineTileSetInfo && meta.zoom - 1 >= _offlineTileSetInfo->minZoom
                && _findOfflineZoom(provider, meta.zoom - 1, coordinate, lower)) {
                qCDebug(TerrainTileManagerLog) << "Try lower zoom" << lower.zoom;
                meta = lower;
                continue;
            }
            qCDebug(TerrainTileManagerLog) << "Missing elevation in tile cache" << provider << ". Using fallback provider" << fallback;
            provider = fallback;
            meta = _getTileMeta(fallback, resolution, coordinate);
            continue;
        }
        if (_downloadState == 1) {
            qCDebug(TerrainTileManagerLog) << "Wait for download";
            return false;
        }
        error = true;
        qCDebug(TerrainTileManagerLog) << "Internal error: missing elevation in tile cache" << provider;
        return false;
    }
}

// Appends one value per coordinate, or nothing if the count limit is exceeded. The first failed
// lookup ends the work and the rest is filled with NaN: of 5 coordinates with the third missing,
// the list grows by 2 heights and 3 NaN.
bool TerrainTileManager::getAltitudesForCoordinates(const QList<QGeoCoordinate>& coordinates, QList<double>& altitudes,
                                                    bool& error, Terrain::Resolution resolution)
{
    error = false;
    if (coordinates.count() > kMaxCoordinates) {
        qCInfo(TerrainTileManagerLog) << "maximum coordinate count exceeded";
        error = true;
        return false;
    }
    altitudes.reserve(altitudes.count() + coordinates.count());
    // Values already in the list must not count toward the padding below.
    const int start = altitudes.count();
    for (const QGeoCoordinate& coordinate : coordinates) {
        double altitude = qQNaN();
        if (!getAltitudeForCoordinate(coordinate, altitude, error, resolution)) {
            qCDebug(TerrainTileManagerLog) << "unsuccessful. Error:" << error;
            while (altitudes.count() - start < coordinates.count()) {
                altitudes.append(qQNaN());
            }
            return false;
        }
        altitudes.append(altitude);
    }
    return true;
}

// Splits the path into equal steps of about one tile pixel and looks the samples up together.
// distanceBetween is set before the lookup, so it is known even while heights still have to be
// fetched.
bool TerrainTileManager::getAltitudesForPath(const QGeoCoordinate& fromCoord, const QGeoCoordinate& toCoord,
                                             QList<double>& altitudes, double& distanceBetween, bool& error,
                                             Terrain::Resolution resolution)
{
    qCDebug(TerrainTileManagerLog) << "getAltitudesForPath" << "from" << fromCoord << "to" << toCoord;
    error = false;
    if (!fromCoord.isValid() || !toCoord.isValid()) {
        qCDebug(TerrainTileManagerLog) << "Invalid input coordinates.";
        error = true;
        return false;
    }
    if (resolution != Terrain::DefaultZoom && resolution != Terrain::MaxZoom) {
        qCDebug(TerrainTileManagerLog) << "Invalid Terrain::Terrain::Resolution:" << resolution;
        error = true;
        return false;
    }
    const QString provider = _elevationProvider();
    const int zoom = _zoomFor(provider, resolution);
    const double pixel = getOrvMapEngine()->urlFactory()->getPixelSize(TileSource(provider), fromCoord, zoom);
    // The negated test refuses NaN along with zero and negative sizes, none of which gives a
    // usable step.
    if (!(pixel > 0)) {
        qCDebug(TerrainTileManagerLog) << "Pixel size is invalid:" << pixel;
        error = true;
        return false;
    }
    const double azimuth = fromCoord.azimuthTo(toCoord);
    // The step grows from 1 pixel along the axes to 1.41421356 pixels, the diagonal of a square
    // pixel, at 45 degrees. With a pixel of 30 m, azimuth 0 or 90 gives 30 m and azimuth 45 about
    // 42.4 m. azimuthTo returns degrees, hence the conversion to radians.
    const double step = pixel * (1.0 + 0.41421356237309515 * std::fabs(std::sin(2.0 * azimuth * M_PI / 180.0)));
    const double distance = fromCoord.distanceTo(toCoord);
    // Rounded up so that the samples do not lie further apart than the step: 100 m at a step of 30
    // m gives 4 steps of 25 m and 5 samples.
    const double stepsExact = std::ceil(distance / step);
    // More samples than a lookup allows fail below; the count is not formed past that.
    const qint64 steps = stepsExact > kMaxCoordinates + 1 ? kMaxCoordinates + 1 : static_cast<qint64>(stepsExact);

    QList<QGeoCoordinate> samples;
    // Equal end points give a distance of 0. Two samples are still needed because samples[1] is
    // read below, and the interpolation would divide by 0.
    if (steps == 0) {
        samples << fromCoord << toCoord;
    } else {
        samples.reserve(static_cast<int>(steps) + 1);
        const double latStep = (toCoord.latitude() - fromCoord.latitude()) / steps;
        for (qint64 i = 0; i <= steps; ++i) {
            samples.append(QGeoCoordinate(fromCoord.latitude() + i * latStep,
                                          fromCoord.longitude() + (toCoord.longitude() - fromCoord.longitude()) * i / steps));
        }
        // The interpolated end can differ from toCoord by rounding, so the exact point replaces
        // it.
        samples.last() = toCoord;
    }
    // Measured on the first pair and reported as the spacing of the whole path.
    distanceBetween = samples[0].distanceTo(samples[1]);
    altitudes.reserve(altitudes.count() + samples.count());
    return getAltitudesForCoordinates(samples, altitudes, error, resolution);
}

// Answers at once when the heights are loaded or cannot be had; otherwise stores the request for
// _terrainDone to retry.
void TerrainTileManager::addCoordinateQuery(TerrainQueryInterface* terrainQueryInterface,
                                            const QList<QGeoCoordinate>& coordinates, Terrain::Resolution resolution)
{
    bool invalid = false;
    // Checked ahead because the lookup returns false without setting error for an invalid
    // coordinate, which would look like a running download and queue the request.
    for (const QGeoCoordinate& coordinate : coordinates) {
        if (!coordinate.isValid()) {
            qCDebug(TerrainTileManagerLog) << "internal error: invalid coordinate" << coordinate;
            invalid = true;
        }
    }
    if (invalid) {
        qCDebug(TerrainTileManagerLog) << "Signalling failure due to internal error";
        terrainQueryInterface->signalCoordinateHeights(false, QList<double>());
        return;
    }
    if (!coordinates.isEmpty()) {
        QList<double> altitudes;
        bool error = false;
        if (getAltitudesForCoordinates(coordinates, altitudes, error, resolution)) {
            terrainQueryInterface->signalCoordinateHeights(altitudes.count() == coordinates.count(), altitudes);
            return;
        }
        if (error) {
            qCDebug(TerrainTileManagerLog) << "Signalling failure due to internal error";
            terrainQueryInterface->signalCoordinateHeights(false, QList<double>());
            return;
        }
    }
    QueuedRequestInfo_t info;
    info.queryInterface = terrainQueryInterface;
    info.kind = Coordinates;
    info.resolution = resolution;
    info.distanceBetween = qQNaN();
    info.coordinates = coordinates;
    // Taken just for the append. The answers above go out without it, since a receiver may call
    // back into the manager and a QMutex is not recursive.
    QMutexLocker lock(&_pendingRequestsLock);
    _pendingRequests.append(info);
}

// Queues the two end points rather than the samples, because the retry samples the path anew and
// the provider's pixel size may differ by then. The spacing is kept so that a later failure can
// report it.
void TerrainTileManager::addPathQuery(TerrainQueryInterface* terrainQueryInterface, const QGeoCoordinate& startPoint,
                                      const QGeoCoordinate& endPoint, Terrain::Resolution resolution)
{
    if (!startPoint.isValid() || !endPoint.isValid()) {
        qCDebug(TerrainTileManagerLog) << "Signalling failure due to internal error";
        terrainQueryInterface->signalPathHeights(false, qQNaN(), QList<double>());
        return;
    }
    QList<double> altitudes;
    double distanceBetween = qQNaN();
    bool error = false;
    if (getAltitudesForPath(startPoint, endPoint, altitudes, distanceBetween, error, resolution)) {
        terrainQueryInterface->signalPathHeights(true, distanceBetween, altitudes);
        return;
    }
    if (error) {
        qCDebug(TerrainTileManagerLog) << "Signalling failure due to internal error";
        terrainQueryInterface->signalPathHeights(false, qQNaN(), QList<double>());
        return;
    }
    QueuedRequestInfo_t info;
    info.queryInterface = terrainQueryInterface;
    info.kind = Path;
    info.resolution = resolution;
    info.distanceBetween = distanceBetween;
    info.coordinates = { startPoint, endPoint };
    QMutexLocker lock(&_pendingRequestsLock);
    _pendingRequests.append(info);
}

void TerrainTileManager::_terrainDone(QByteArray responseBytes, QNetworkReply::NetworkError error)
{
    auto* reply = qobject_cast<QGeoTiledMapReplyOrv*>(sender());
    // Cleared first, because the answers and retries below can start the next download, and a
    // lookup that finds the state at 1 would just wait.
    _downloadState = 0;
    if (!reply) {
        qCDebug(TerrainTileManagerLog) << "Elevation tile fetched but invalid reply data type.";
        _clearRequestQueue();
        return;
    }
    const QString hash = reply->hash();
    // The reply is still emitting the signal that led here, so its deletion is left to the event
    // loop.
    reply->deleteLater();
    if (error != QNetworkReply::NoError) {
        qCDebug(TerrainTileManagerLog) << "Elevation tile fetching returned error ("
                                       << QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error) << ")";
        _clearRequestQueue();
        return;
    }
    if (responseBytes.isEmpty()) {
        qCDebug(TerrainTileManagerLog) << "Error in fetching elevation tile. Empty response.";
        _clearRequestQueue();
        return;
    }
    qCDebug(TerrainTileManagerLog) << "Received" << responseBytes.size() << "bytes from"
                                   << getOrvMapEngine()->urlFactory()->getTypeFromHash(hash);
    // Owned here until it goes into the table; each way out that does not store the tile deletes
    // it.
    auto* tile = new TerrainTile(responseBytes);
    if (!tile->isValid()) {
        qCDebug(TerrainTileManagerLog) << "Received invalid tile";
        delete tile;
        _clearRequestQueue();
        return;
    }
    const QString primary = _elevationProvider();
    // The bounds judge local data only: a tile of the online fallback is taken as it comes.
    const bool offlineTile = getOrvMapEngine()->urlFactory()->isOffline(getOrvMapEngine()->urlFactory()->getTypeFromHash(hash));
    // Either bound is enough: a lowest height of -600 or a highest of 9000 rejects the tile, while
    // exactly -500 and 8850 pass.
    if (_isOfflineProvider(primary) && offlineTile
        && (tile->minElevation() < kLowestPlausibleHeight || tile->maxElevation() > kHighestPlausibleHeight)) {
        qCDebug(TerrainTileManagerLog) << "Invalid terrain tile. Min and max altitudes are" << tile->minElevation() << "and"
                                       << tile->maxElevation() << "meters";
        delete tile;
        _clearRequestQueue();
        FactEnvironment::instance()->showAppMessage(
            QStringLiteral("Detected invalid terrain data in ") + primary + QStringLiteral("\nPlease select a valid dataset"),
            QString());
        // The dataset is no longer used (lookups go to the fallback provider); the
        // user's folder setting is left for the user to change.
        _clearOfflineTiles();
        _offlineTileSetInfo.reset();
    } else {
        QMutexLocker lock(&_loadedTilesLock);
        // Inserting over an existing hash would lose the old pointer and leak its tile, so the
        // loaded tile stays and the new one is deleted.
        if (!_loadedTiles.contains(hash)) {
            _loadedTiles.insert(hash, tile);
            qCDebug(TerrainTileManagerLog) << "Loaded tile" << hash << "Total loaded tiles:" << _loadedTiles.count();
        } else {
            qCDebug(TerrainTileManagerLog) << "Internal error: Tile already loaded" << hash;
            delete tile;
        }
    }

    // Runs backwards so that removing entry i does not shift the entries still to be visited.
    // Requests that receivers make meanwhile are appended behind i and are not visited in this
    // round.
    for (int i = _pendingRequests.count() - 1; i >= 0; --i) {
        QueuedRequestInfo_t entry;
        {
            QMutexLocker lock(&_pendingRequestsLock);
            // The lock is free during lookups and answers, so the list may have become shorter
            // since the last pass.
            if (i >= _pendingRequests.count()) {
                continue;
            }
            entry = _pendingRequests[i];
        }
        // Stays true for a receiver that is gone, so that its entry is removed below like an
        // answered one.
        bool answered = true;
        if (!entry.queryInterface) {
            // The query went away while it waited: nothing to answer.
        } else if (entry.kind == Coordinates) {
            QList<double> heights;
            bool lookupError = false;
            if (getAltitudesForCoordinates(entry.coordinates, heights, lookupError, entry.resolution)) {
                qCDebug(TerrainTileManagerLog) << "All altitudes taken from cached data";
                entry.queryInterface->signalCoordinateHeights(true, heights);
            } else if (lookupError) {
                qCDebug(TerrainTileManagerLog) << "Signalling failure due to internal error";
                entry.queryInterface->signalCoordinateHeights(false, QList<double>());
            } else {
                answered = false;
            }
        } else {
            QList<double> heights;
            bool lookupError = false;
            if (getAltitudesForPath(entry.coordinates[0], entry.coordinates[1], heights, entry.distanceBetween, lookupError,
                                    entry.resolution)) {
                entry.queryInterface->signalPathHeights(true, entry.distanceBetween, heights);
            } else if (lookupError) {
                entry.queryInterface->signalPathHeights(false, entry.distanceBetween, QList<double>());
            } else {
                answered = false;
            }
        }
        QMutexLocker lock(&_pendingRequestsLock);
        // The lookup wrote the spacing into the copy; putting it back lets a later failure answer
        // report it.
        if (!answered && i < _pendingRequests.count()) {
            _pendingRequests[i].distanceBetween = entry.distanceBetween;
        }
        if (answered && i < _pendingRequests.count()) {
            _pendingRequests.removeAt(i);
        }
    }

    // Armed only when nothing waits and nothing is being fetched, since retries would have to
    // download emptied tiles again. A countdown already running is not restarted by further tiles.
    if (_loadedTiles.count() >= kTileCountBeforeClear && _pendingRequests.isEmpty() && _downloadState == 0
        && !_clearTimer.isActive()) {
        _clearTimer.start(kClearDelayMsecs);
    }
    qCDebug(TerrainTileManagerLog) << "Done!";
}

// Moves the requests to the failed list before the first answer, so that a request made in
// reaction to an answer is not failed along with the old ones. The inner scope frees the mutex,
// which _answerFailures locks again.
void TerrainTileManager::_clearRequestQueue()
{
    qCDebug(TerrainTileManagerLog) << "Deleting all pending requests";
    {
        QMutexLocker lock(&_pendingRequestsLock);
        _failedRequests.append(_pendingRequests);
        _pendingRequests.clear();
    }
    _answerFailures();
}

void TerrainTileManager::_answerFailures()
{
    // Told in the order they were asked, the first now: a request that comes meanwhile
    // waits on a new download, as after any failure.
    SliceClock clock;
    for (;;) {
        QueuedRequestInfo_t entry;
        {
            QMutexLocker lock(&_pendingRequestsLock);
            if (_failedRequests.isEmpty()) {
                return;
            }
            // Removed before it is told, so a reaction that leads back into this method meets the
            // next entry and not the same one again.
            entry = _failedRequests.takeFirst();
        }
        if (entry.queryInterface) {
            if (entry.kind == Coordinates) {
                entry.queryInterface->signalCoordinateHeights(false, QList<double>());
            } else {
                entry.queryInterface->signalPathHeights(false, entry.distanceBetween, QList<double>());
            }
        }
        if (clock.over(kFailureShareMsecs)) {
            break;
        }
    }
    // Reached when the share is used up; the timer carries on with what is left.
    QMutexLocker lock(&_pendingRequestsLock);
    if (!_failedRequests.isEmpty()) {
        _failureTimer.start();
    }
}

// qDeleteAll frees the tiles but leaves their pointers in the hash, so clear() has to follow under
// the same lock.
void TerrainTileManager::_clearAllTiles()
{
    QMutexLocker lock(&_loadedTilesLock);
    qCDebug(TerrainTileManagerLog) << "_clearAllTiles" << _loadedTiles.count();
    qDeleteAll(_loadedTiles);
    _loadedTiles.clear();
}

// Unloads the tiles of the offline set and keeps the others. take() gives null for a hash that is
// not loaded, and deleting null does nothing. With the hash set emptied, offline lookups find no
// tile until _readOfflineTileSet fills it again.
void TerrainTileManager::_clearOfflineTiles()
{
    QMutexLocker lock(&_loadedTilesLock);
    for (const QString& hash : qAsConst(_offlineTileHashes)) {
        delete _loadedTiles.take(hash);
    }
    _offlineTileHashes.clear();
    qCDebug(TerrainTileManagerLog) << "Cleared all offline tiles.";
}

// Resetting the state lets the next lookup start a download for the new provider without waiting
// for a reply asked of the old one.
void TerrainTileManager::_providerChanged()
{
    qCDebug(TerrainTileManagerLog) << "New provider" << _elevationProvider();
    _clearAllTiles();
    _downloadState = 0;
}

// The order matters: _clearOfflineTiles finds the old tiles through the old hashes and then
// empties the hash set, so running it after _readOfflineTileSet would wipe the new hashes.
void TerrainTileManager::_tileSetChangedSlot()
{
    _clearOfflineTiles();
    _readOfflineTileSet();
    qCDebug(TerrainTileManagerLog) << "Received tile set info. Tile set valid:" << _offlineTileSetInfo.has_value();
    _downloadState = 0;
}

int TerrainTileManager::loadedTileCount()
{
    QMutexLocker lock(&_loadedTilesLock);
    return _loadedTiles.count();
}

// Includes failed requests that have not been told yet, so 0 means no request is left in either
// list.
int TerrainTileManager::pendingRequestCount()
{
    QMutexLocker lock(&_pendingRequestsLock);
    return _pendingRequests.count() + _failedRequests.count();
}
