/*
 * Declares the common interface of the tile sources and the narrower base for sources that deliver
 * heights. A concrete source must supply _getURL(), which getTileURL() calls to build the request;
 * the other virtual methods have defaults that a subclass overrides where it differs. Request data
 * and zoom limits sit in protected members, so a subclass can also set them in its constructor
 * instead of overriding a getter.
 */
#pragma once

#include "TileSource.h"

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtLocation/private/qgeomaptype_p.h>
#include <QtLocation/private/qgeotilespec_p.h>
#include <QtNetwork/QNetworkRequest>
#include <QtPositioning/QGeoCoordinate>

class QNetworkAccessManager;

/// One view type of one tile source: builds tile requests, does the Web-Mercator
/// tile arithmetic and answers the per-source questions of the registry.
class MapProvider : public QObject
{
    Q_OBJECT

public:
    MapProvider(const QString& referrer, const QString& imageFormat, quint32 averageSize,
                QGeoMapType::MapStyle mapType = QGeoMapType::CustomMap, QObject* parent = nullptr);

    virtual QNetworkRequest getTileURL(int x, int y, int zoom, QNetworkAccessManager* networkManager);

    // These four conversions belong together: a source with another tile grid must override them
    // as a set, or tile numbers and edges no longer agree. getTileCount() calls the first two
    // virtually and so follows an override.
    virtual int long2tileX(double lon, int zoom) const;
    virtual int lat2tileY(double lat, int zoom) const;
    virtual double tileX2long(int x, int zoom) const;
    virtual double tileY2lat(int y, int zoom) const;

    virtual bool isOfflineProvider() const { return false; }
    virtual bool isCustomProvider() const { return false; }
    virtual bool isImageryProvider() const { return true; }
    virtual bool isElevationProvider() const { return false; }
    virtual bool isSelectableByUser() const { return true; }
    virtual bool limitZoom() const { return false; }
    virtual bool hasFixedZoom() const { return false; }
    virtual int getMinZoom() const { return _minZoom; }
    virtual int getMaxZoom() const { return _maxZoom; }
    virtual int getDefaultZoom() const { return _defaultZoom; }
    virtual bool requiresToken() const { return false; }
    virtual QString getToken() const { return QString(); }
    // Returns the ground size of one pixel, or -1 for an invalid coordinate or a negative zoom, so
    // check the sign before dividing by it.
    virtual double getPixelSize(const QGeoCoordinate& coordinate, int zoom) const;
    virtual OrvTileSet getTileCount(int zoom, double topleftLon, double topleftLat, double bottomRightLon,
                                    double bottomRightLat) const;
    virtual QString licenseString() const { return QString(); }
    /// Turns downloaded elevation data into a terrain tile.
    virtual bool serialize(const QGeoTileSpec& spec, const QByteArray& data, QByteArray& out) const;

    QString getImageFormat(const QByteArray& image) const;
    quint32 getAverageSize() const { return _averageSize; }
    QGeoMapType::MapStyle getMapStyle() const { return _mapStyle; }
    QByteArray userAgent() const { return _userAgent; }
    QString referrer() const { return _referrer; }
    QString language() const { return _language; }

protected:
    // Return an empty string if there is no tile to fetch; getTileURL() then hands back a request
    // without a URL.
    virtual QString _getURL(int x, int y, int zoom, QNetworkAccessManager* networkManager) = 0;

    QString _tileXYToQuadKey(int tileX, int tileY, int levelOfDetail) const;
    int _getServerNum(int x, int y, int max) const;

    QString _referrer;
    QString _imageFormat;
    // Expected size of one tile, which getTileCount() multiplies by the number of tiles to
    // estimate a download.
    quint32 _averageSize;
    // Null unless a subclass sets it, and getTileURL() adds a User-Agent header only for a
    // non-null value. An empty but non-null array would still be sent.
    QByteArray _userAgent;
    QString _language;
    QGeoMapType::MapStyle _mapStyle;
    int _minZoom = 0;
    int _maxZoom = 20;
    int _defaultZoom = -1;
};

/// Base of the sources whose tiles are heights: they turn what arrives into the
/// program's terrain tile format in serialize().
class ElevationProvider : public MapProvider
{
    Q_OBJECT

public:
    ElevationProvider(const QString& referrer, const QString& imageFormat, quint32 averageSize, QObject* parent = nullptr);

    bool isImageryProvider() const override { return false; }
    bool isElevationProvider() const override { return true; }
    // Made pure again so that a concrete height source cannot inherit the base version, which only
    // logs a warning and returns false.
    bool serialize(const QGeoTileSpec& spec, const QByteArray& data, QByteArray& out) const override = 0;

protected:
    QString _getURL(int x, int y, int zoom, QNetworkAccessManager* networkManager) override = 0;
};
