/*
 * Declares the elevation providers that deliver heights as TerrainTile data from the terrain
 * service, from Mapbox and from a local tile folder. Each one pairs _getURL, which finds a tile,
 * with serialize, which converts its bytes. The service has its own 0.01 degree grid and therefore
 * overrides the tile arithmetic; the two RGB providers keep the inherited one and hand their
 * decoding to the same free function.
 */
#pragma once

#include "MapProvider.h"
#include "OfflineTileSet.h"
#include "OrvLoggingCategory.h"

#include <optional>

ORV_DECLARE_LOGGING_CATEGORY(ElevationProviderLog)

/// The scanned local elevation folder of the terrain settings, absent while none was found.
std::optional<OfflineTileSet::TileSetInfo_t> terrainTileSetInfo();

/// Heights from the maker's terrain service: one JSON carpet per 0.01 degree square.
class TarvexonElevationProvider : public ElevationProvider
{
    Q_OBJECT
public:
    explicit TarvexonElevationProvider(QObject* parent = nullptr);

    int long2tileX(double lon, int zoom) const override;
    int lat2tileY(double lat, int zoom) const override;
    // The tile indices ignore the zoom, so there is just one level, and the three getters below
    // all name it as 0.
    bool hasFixedZoom() const override { return true; }
    int getMinZoom() const override { return 0; }
    int getMaxZoom() const override { return 0; }
    int getDefaultZoom() const override { return 0; }
    double getPixelSize(const QGeoCoordinate&, int) const override { return 30.0; }
    OrvTileSet getTileCount(int zoom, double topleftLon, double topleftLat, double bottomRightLon,
                            double bottomRightLat) const override;
    QString licenseString() const override { return QStringLiteral("© Airbus Defence and Space GmbH"); }
    bool serialize(const QGeoTileSpec& spec, const QByteArray& data, QByteArray& out) const override;

protected:
    QString _getURL(int x, int y, int zoom, QNetworkAccessManager* networkManager) override;

private:
    const float _noDataValue = -10000.0f;
};

/// Decodes RGB-encoded heights (h = -10000 + 0.1 x (R x 65536 + G x 256 + B)) into a Raster tile.
bool serializeRgbElevation(const MapProvider& provider, const QGeoTileSpec& spec, const QByteArray& data, QByteArray& out,
                           float noDataValue, const char* className, const char* invalidFormatText);

/// Heights from the Mapbox terrain-RGB service.
class MapboxElevationProvider : public ElevationProvider
{
    Q_OBJECT
public:
    explicit MapboxElevationProvider(QObject* parent = nullptr);

    int getMinZoom() const override { return 0; }
    // Fixed limits, unlike those of the folder provider, which depend on what the folder holds.
    int getMaxZoom() const override { return 15; }
    int getDefaultZoom() const override { return 13; }
    bool requiresToken() const override { return true; }
    QString getToken() const override;
    bool serialize(const QGeoTileSpec& spec, const QByteArray& data, QByteArray& out) const override;

protected:
    QString _getURL(int x, int y, int zoom, QNetworkAccessManager* networkManager) override;

private:
    // Equal to the height that colour 0, 0, 0 decodes to, so black and not fully opaque pixels
    // both end up as no data.
    const float _noDataValue = -10000.0f;
};

/// Heights from a local folder of RGB-encoded slippy-map tiles.
class SlippyRGBElevationProvider : public ElevationProvider
{
    Q_OBJECT
public:
    SlippyRGBElevationProvider(QObject* parent, const QString& imageFormat);

    bool isOfflineProvider() const override { return true; }
    // The zoom values are looked up at each call and can change while the program runs; do not
    // cache them.
    int getMinZoom() const override;
    int getMaxZoom() const override;
    int getDefaultZoom() const override;
    bool serialize(const QGeoTileSpec& spec, const QByteArray& data, QByteArray& out) const override;

protected:
    // Gives a file URL, or an empty string while there is no tile set.
    QString _getURL(int x, int y, int zoom, QNetworkAccessManager* networkManager) override;

private:
    const float _noDataValue = -10000.0f;
};
