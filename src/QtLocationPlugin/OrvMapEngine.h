#pragma once

#include "OrvMapEngineData.h"
#include "OrvTileCacheWorker.h"
#include "UrlFactory.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QTimer>
#include <QtLocation/private/qgeotilespec_p.h>

/// The process-wide front of the tile cache: owns the cache worker and the tile-source
/// registry, creates the tasks of the map plugin, keeps the cache limits, prunes the
/// default tile set and knows whether the internet is reachable.
class OrvMapEngine : public QObject
{
    Q_OBJECT

public:
    OrvMapEngine();
    ~OrvMapEngine() override;

    void init();

    bool addTask(OrvMapTask* task) { return _worker.enqueueTask(task); }
    /// Has the cache worker write the tiles and states it holds without waiting for a
    /// full batch; `tilesSaved` tells each set what was committed.
    void flushTiles() { _worker.flush(); }
    bool cacheTile(const TileSource& type, const QString& hash, const QByteArray& image, const QString& format,
                   quint64 set = kDefaultTileSet);
    bool cacheTile(const TileSource& type, int x, int y, int z, const QByteArray& image, const QString& format,
                   quint64 set = kDefaultTileSet);
    /// False while the settings ask that nothing be stored (main thread).
    static bool persistenceEnabled();
    OrvFetchTileTask* createFetchTileTask(const QString& hash) { return new OrvFetchTileTask(hash); }
    OrvFetchTileTask* createFetchTileTask(const TileSource& type, int x, int y, int z)
    {
        return new OrvFetchTileTask(getTileHash(type, x, y, z));
    }

    static QString getTileHash(int mapId, int x, int y, int z);
    static QString getTileHash(const QGeoTileSpec& spec) { return getTileHash(spec.mapId(), spec.x(), spec.y(), spec.zoom()); }
    static QString getTileHash(const TileSource& type, int x, int y, int z)
    {
        return getTileHash(UrlFactory::getIdFromType(type), x, y, z);
    }
    TileSource hashToType(const QString& hash) const { return _urlFactory->getTypeFromHash(hash); }

    OrvTileSet getTileCount(int zoom, double topleftLon, double topleftLat, double bottomRightLon, double bottomRightLat,
                            const TileSource& type) const;
    double tileX2long(int x, int zoom, const TileSource& type) const;
    double tileY2lat(int y, int zoom, const TileSource& type) const;
    ProviderMap getImageryProviderList(bool online) const;
    ProviderMap getElevationProviderList(bool online) const;

    quint32 getMaxDiskCache();
    void setMaxDiskCache(quint32 size);
    quint32 getMaxMemCache();
    void setMaxMemCache(quint32 size);

    UrlFactory* urlFactory() const { return _urlFactory; }
    QString userAgent() const { return _userAgent; }
    void setUserAgent(const QString& ua) { _userAgent = ua; }
    QString cachePath() const { return _cachePath; }
    bool wasCacheReset() const { return _cacheWasReset; }
    bool isInternetActive() const { return _internetActive; }
    /// Tests the internet at once, unless a test is under way; `internetTested` answers.
    void requestInternetTest();

    static QString bigSizeToString(quint64 size);
    static QString storageFreeSizeToString(quint64 size_MB);
    static QString numberToString(quint64 number);

    /// The cache folder's version; older versions' folders are wiped at init().
    static constexpr int kCacheVersion = 309;

signals:
    void updateTotals(quint32 totaltiles, quint64 totalsize, quint32 defaulttiles, quint64 defaultsize);
    void internetUpdated();
    /// The result of every internet test, changed or not.
    void internetTested(bool active);
    /// Tiles of an offline set committed to (or lost to) the cache database.
    void tilesSaved(quint64 setID, quint32 count, quint64 bytes, quint32 lost);

private slots:
    void _updateTotals(quint32 totaltiles, quint64 totalsize, quint32 defaulttiles, quint64 defaultsize);
    void _pruned();
    void _testInternet();
    void _internetStatus(bool active);

private:
    static bool _wipeDirectory(const QString& dirPath);

    OrvCacheWorker _worker;
    QTimer _internetTimer;
    QString _cachePath;
    QString _cacheFile;
    UrlFactory* _urlFactory = nullptr;
    QString _userAgent;
    quint32 _maxDiskCache = 0;
    quint32 _maxMemCache = 0;
    bool _pruneInProgress = false;
    bool _cacheWasReset = false;
    bool _internetTestPending = false;
    // Taken as reachable until the first test says otherwise: tiles of online sources
    // are fetched from the start, and a real failure shows as a download error.
    bool _internetActive = true;
};

OrvMapEngine* getOrvMapEngine();
void destroyMapEngine();
