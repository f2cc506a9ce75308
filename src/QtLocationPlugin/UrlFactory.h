/*
 * Offers one front for questions about tile sources, asked either by name pair or by map id. Both
 * keys meet in the provider table, which finds the shared map provider that does the work. The
 * hash readers add a third way in: they recover the id from a tile hash, and from it the source.
 */
#pragma once

#include "OrvLoggingCategory.h"
#include "Provider.h"

#include <QtCore/QObject>
#include <QtLocation/private/qgeotilespec_p.h>
#include <QtNetwork/QNetworkRequest>

ORV_DECLARE_LOGGING_CATEGORY(OrvMapUrlEngineLog)

class QNetworkAccessManager;

/// The registry of every map imagery and elevation source of the program. Filled in
/// the constructor and read-only afterwards, so every thread may read it.
class UrlFactory : public QObject
{
    Q_OBJECT

public:
    UrlFactory();
    ~UrlFactory() override;

    // Null for a source that is not registered; the methods in UrlFactory.cpp test for that before
    // each use.
    SharedMapProvider getProvider(const TileSource& type) const { return _providerTable.getProvider(type); }
    bool providerExists(const TileSource& type) const { return _providerTable.contains(type); }

    // May give an invalid source for an unknown id, so test isValid() before relying on it.
    TileSource getTypeFromId(int id) const { return _providerTable.getTypeFromId(id); }
    // Works from the two names without looking into this registry's table, so getting an id does
    // not prove that the source is registered.
    static int getIdFromType(const TileSource& type) { return ProviderTable::mapId(type.providerName, type.viewType); }

    QNetworkRequest getTileURL(const TileSource& type, int x, int y, int zoom, QNetworkAccessManager* networkManager) const;
    QNetworkRequest getTileURL(int id, int x, int y, int zoom, QNetworkAccessManager* networkManager) const;

    QString getImageFormat(const TileSource& type, const QByteArray& image) const;
    QString getImageFormat(int id, const QByteArray& image) const;
    quint32 averageSizeForType(const TileSource& type) const;

    int long2tileX(const TileSource& type, double lon, int zoom) const;
    int lat2tileY(const TileSource& type, double lat, int zoom) const;
    double tileX2long(const TileSource& type, int x, int zoom) const;
    double tileY2lat(const TileSource& type, int y, int zoom) const;
    OrvTileSet getTileCount(int zoom, double topleftLon, double topleftLat, double bottomRightLon, double bottomRightLat,
                            const TileSource& type) const;

    // For the yes-or-no queries false means either "no" or "unknown source"; providerExists()
    // tells the two apart.
    bool isOffline(const TileSource& type) const;
    bool isOffline(int id) const;
    bool isImagery(const TileSource& type) const;
    bool isImagery(int id) const;
    bool isElevation(const TileSource& type) const;
    bool isElevation(int id) const;
    bool hasFixedZoom(const TileSource& type) const;
    bool hasFixedZoom(int id) const;
    int getMinZoom(const TileSource& type) const;
    int getMinZoom(int id) const;
    int getMaxZoom(const TileSource& type) const;
    int getMaxZoom(int id) const;
    int getDefaultZoom(const TileSource& type) const;
    int getDefaultZoom(int id) const;
    bool requiresToken(const TileSource& type) const;
    QString getToken(const TileSource& type) const;
    double getPixelSize(const TileSource& type, const QGeoCoordinate& coordinate, int zoom) const;

    bool serialize(const TileSource& type, const QGeoTileSpec& spec, const QByteArray& data, QByteArray& out) const;
    bool serialize(int id, const QGeoTileSpec& spec, const QByteArray& data, QByteArray& out) const;

    ProviderMap getAllProviderTable() const { return _providerTable.getAllProviderTable(); }
    ProviderMap getImageryProviderTable() const { return _providerTable.getImageryProviderTable(); }
    ProviderMap getOnlineImageryProviderTable() const { return _providerTable.getOnlineImageryProviderTable(); }
    ProviderMap getElevationProviderTable() const { return _providerTable.getElevationProviderTable(); }
    ProviderMap getOnlineElevationProviderTable() const { return _providerTable.getOnlineElevationProviderTable(); }

    static int getZoomFromHash(const QString& hash);
    static int getXFromHash(const QString& hash);
    static int getYFromHash(const QString& hash);
    static int getIdFromHash(const QString& hash);
    // A malformed hash becomes id 0 and is then looked up like any other id.
    TileSource getTypeFromHash(const QString& hash) const { return getTypeFromId(getIdFromHash(hash)); }
    QGeoTileSpec getTileSpecFromHash(const QString& hash) const;

private:
    // Defined in UrlFactory.cpp, so only code there can instantiate it.
    template<typename R, typename F>
    R _byId(int id, const char* name, R failure, F&& call) const;

    // No lock guards the table: the constructor is its only writer, and an insert at a later time
    // would race with readers in other threads.
    ProviderTable _providerTable;
};
