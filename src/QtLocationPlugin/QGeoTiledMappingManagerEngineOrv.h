#pragma once

#include <QtLocation/private/qgeotiledmap_p.h>
#include <QtLocation/private/qgeotiledmappingmanagerengine_p.h>
#include <QtLocation/private/qgeotilefetcher_p.h>
#include <QtLocation/QGeoServiceProvider>

class QNetworkAccessManager;

/// Hands every tile Qt Location wants to a cache-first tile reply. A tile that cannot be
/// fetched for want of a network waits here until the internet test finds it again:
/// Qt Location would otherwise ask for it five times over and then warn, for every tile
/// the map shows, and leave it empty until the map moves.
class QGeoTileFetcherOrv : public QGeoTileFetcher
{
    Q_OBJECT
public:
    explicit QGeoTileFetcherOrv(QGeoTiledMappingManagerEngine* parent);

    /// Tiles held until the network is back.
    int waitingTileCount() const { return _waiting.count(); }

public slots:
    /// The engine calls this slot by name, so it takes the base's place: tiles the maps
    /// no longer want stop waiting, then the base queues and cancels as before.
    void updateTileRequests(const QSet<QGeoTileSpec>& tilesAdded, const QSet<QGeoTileSpec>& tilesRemoved);

private slots:
    void _internetTested(bool active);

private:
    QGeoTiledMapReply* getTileImage(const QGeoTileSpec& spec) override;
    void handleReply(QGeoTiledMapReply* reply, const QGeoTileSpec& spec) override;

    QNetworkAccessManager* _networkManager;
    // Failed while the internet test said the network is gone: fetched again once it is back.
    QSet<QGeoTileSpec> _waiting;
    // Failed on the way to their server while the network was thought up, with the error:
    // they wait for the internet test that this asks for, and are the map's errors if
    // the network turns out to be there.
    QHash<QGeoTileSpec, QString> _unreached;
};

class QGeoTiledMapOrv : public QGeoTiledMap
{
    Q_OBJECT
public:
    QGeoTiledMapOrv(QGeoTiledMappingManagerEngine* engine, QObject* parent = nullptr);
};

/// One map type per imagery view type of every provider; Qt Location's own disk cache
/// held to 100 KiB, the program's tile cache does the storing.
class QGeoTiledMappingManagerEngineOrv : public QGeoTiledMappingManagerEngine
{
    Q_OBJECT
public:
    QGeoTiledMappingManagerEngineOrv(const QVariantMap& parameters, QGeoServiceProvider::Error* error, QString* errorString);

    QGeoMap* createMap() override;

    /// The memory limit of Qt Location's tile cache for the plugin parameters.
    static quint32 memoryCacheBytes(const QVariantMap& parameters);

private:
    void _setCache(const QVariantMap& parameters);
};
