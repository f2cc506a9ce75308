/*
 * Declares one provider class per online map style, each a MapProvider that supplies its image
 * format, average tile size and map style to the base constructor and its tile address through
 * _getURL. The Bing classes share a base with the address builder, and the Mapbox styles share one
 * _getURL and differ only in constructor values. The VWorld classes derive from MapProvider
 * directly and borrow the static Bing builder for tiles outside their area.
 */
#pragma once

#include "MapProvider.h"

// The online imagery services other than Google: Bing, Statkart, Eniro, Mapbox,
// VWorld (with Bing outside its area), OpenStreetMap and the OpenSeaMap sea marks.

class BingMapProvider : public MapProvider
{
    Q_OBJECT
public:
    BingMapProvider(const QString& imageFormat, quint32 averageSize, QGeoMapType::MapStyle mapStyle, QObject* parent = nullptr);
    // Holds for the road, satellite and hybrid classes alike, as none of them overrides it.
    bool limitZoom() const override { return true; }

    /// The Bing tile URL for a template of the Bing tile paths.
    static QString bingUrl(const MapProvider* provider, const QString& pathTemplate, const QString& version, int x, int y,
                           int zoom, const QString& quadKey, int server);

protected:
    // Goes into the g= part of the Bing addresses. The two VWorld classes hold their own copies
    // with the same value; change all three together.
    QString _versionBingMaps = QStringLiteral("563");
};

class BingRoadMapProvider : public BingMapProvider
{
    Q_OBJECT
public:
    // The derived Bing classes add no state; they choose the constructor values here and the path
    // template in _getURL.
    explicit BingRoadMapProvider(QObject* parent = nullptr)
        : BingMapProvider(QStringLiteral("png"), 1297, QGeoMapType::StreetMap, parent) {}
protected:
    QString _getURL(int x, int y, int zoom, QNetworkAccessManager* networkManager) override;
};

class BingSatelliteMapProvider : public BingMapProvider
{
    Q_OBJECT
public:
    explicit BingSatelliteMapProvider(QObject* parent = nullptr)
        : BingMapProvider(QStringLiteral("jpg"), 11000, QGeoMapType::SatelliteMapDay, parent) {}
protected:
    QString _getURL(int x, int y, int zoom, QNetworkAccessManager* networkManager) override;
};

class BingHybridMapProvider : public BingMapProvider
{
    Q_OBJECT
public:
    explicit BingHybridMapProvider(QObject* parent = nullptr)
        : BingMapProvider(QStringLiteral("jpg"), 19597, QGeoMapType::HybridMap, parent) {}
protected:
    QString _getURL(int x, int y, int zoom, QNetworkAccessManager* networkManager) override;
};

class StatkartMapProvider : public MapProvider
{
    Q_OBJECT
public:
    explicit StatkartMapProvider(QObject* parent = nullptr);
protected:
    QString _getURL(int x, int y, int zoom, QNetworkAccessManager* networkManager) override;
};

class EniroMapProvider : public MapProvider
{
    Q_OBJECT
public:
    explicit EniroMapProvider(QObject* parent = nullptr);
protected:
    // Passes on a mirrored row, since this service numbers its rows from the south.
    QString _getURL(int x, int y, int zoom, QNetworkAccessManager* networkManager) override;
};

class MapboxMapProvider : public MapProvider
{
    Q_OBJECT
public:
    // The image format is no parameter because the constructor sets jpg for all styles, in line
    // with the single .jpg80 path template.
    MapboxMapProvider(const QString& styleName, quint32 averageSize, QGeoMapType::MapStyle mapStyle, QObject* parent = nullptr);
protected:
    QString _getURL(int x, int y, int zoom, QNetworkAccessManager* networkManager) override;
    // Becomes the first part of the tile path after /v4/, so it has to be the style's name as the
    // service spells it.
    QString _styleName;
};

// Defines a complete class that differs from its siblings only in the values passed to the base.
// The style must be a string literal, as QStringLiteral accepts nothing else. The closing
// semicolon is part of the macro, so its uses carry none.
#define ORV_MAPBOX_PROVIDER(ClassName, style, size, mapStyle)                        \
    class ClassName : public MapboxMapProvider                                        \
    {                                                                                 \
        Q_OBJECT                                                                      \
    public:                                                                           \
        explicit ClassName(QObject* parent = nullptr)                                 \
            : MapboxMapProvider(QStringLiteral(style), size, mapStyle, parent) {}     \
    };

// A new style needs just one more line here: class name, style name, average size and map style.
ORV_MAPBOX_PROVIDER(MapboxStreetMapProvider, "mapbox.streets", 5648, QGeoMapType::StreetMap)
ORV_MAPBOX_PROVIDER(MapboxLightMapProvider, "mapbox.light", 13652, QGeoMapType::CustomMap)
ORV_MAPBOX_PROVIDER(MapboxDarkMapProvider, "mapbox.dark", 13652, QGeoMapType::CustomMap)
ORV_MAPBOX_PROVIDER(MapboxSatelliteMapProvider, "mapbox.satellite", 15739, QGeoMapType::SatelliteMapDay)
ORV_MAPBOX_PROVIDER(MapboxHybridMapProvider, "mapbox.hybrid", 15739, QGeoMapType::HybridMap)
ORV_MAPBOX_PROVIDER(MapboxStreetsBasicMapProvider, "mapbox.streets-basic", 13652, QGeoMapType::StreetMap)
ORV_MAPBOX_PROVIDER(MapboxOutdoorsMapProvider, "mapbox.outdoors", 13652, QGeoMapType::CustomMap)
ORV_MAPBOX_PROVIDER(MapboxRunBikeHikeMapProvider, "mapbox.run-bike-hike", 5648, QGeoMapType::CycleMap)
ORV_MAPBOX_PROVIDER(MapboxHighContrastMapProvider, "mapbox.high-contrast", 13652, QGeoMapType::CustomMap)

class VWorldStreetMapProvider : public MapProvider
{
    Q_OBJECT
public:
    explicit VWorldStreetMapProvider(QObject* parent = nullptr);
protected:
    QString _getURL(int x, int y, int zoom, QNetworkAccessManager* networkManager) override;
    // Needed for the tiles that Bing serves; a copy of its own because this class does not inherit
    // from BingMapProvider.
    QString _versionBingMaps = QStringLiteral("563");
};

class VWorldSatMapProvider : public MapProvider
{
    Q_OBJECT
public:
    explicit VWorldSatMapProvider(QObject* parent = nullptr);
protected:
    QString _getURL(int x, int y, int zoom, QNetworkAccessManager* networkManager) override;
    QString _versionBingMaps = QStringLiteral("563");
};

class OpenStreetMapProvider : public MapProvider
{
    Q_OBJECT
public:
    explicit OpenStreetMapProvider(QObject* parent = nullptr);
    // The one class here that supplies a licence text; the others keep what MapProvider returns.
    QString licenseString() const override;
protected:
    QString _getURL(int x, int y, int zoom, QNetworkAccessManager* networkManager) override;
};

class OpenSeaMapProvider : public MapProvider
{
    Q_OBJECT
public:
    explicit OpenSeaMapProvider(QObject* parent = nullptr);
    // Answers false, unlike the other classes here, which leave the answer to MapProvider.
    bool isSelectableByUser() const override { return false; }
protected:
    QString _getURL(int x, int y, int zoom, QNetworkAccessManager* networkManager) override;
};

/// The Mapbox access token of the application settings; empty without settings.
QString orvMapboxToken();
