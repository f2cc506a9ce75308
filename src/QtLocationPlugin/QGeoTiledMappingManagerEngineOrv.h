#pragma once

#include <QtLocation/private/qgeotiledmap_p.h>
#include <QtLocation/private/qgeotiledmappingmanagerengine_p.h>
#include <QtLocation/private/qgeotilefetcher_p.h>
#include <QtLocation/QGeoServiceProvider>

class QNetworkAccessManager;

/// Hands every tile Qt Location wants to a cache-first tile reply.
class QGeoTileFetcherOrv : public QGeoTileFetcher
{
    Q_OBJECT
public:
    explicit QGeoTileFetcherOrv(QGeoTiledMappingManagerEngine* parent);

private:
    QGeoTiledMapReply* getTileImage(const QGeoTileSpec& spec) override;

    QNetworkAccessManager* _networkManager;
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
