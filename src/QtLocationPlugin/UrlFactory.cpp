/*
 * Builds the fixed registry of map sources and forwards questions about a source to the map
 * provider registered for its name pair. A caller names the source by TileSource or by numeric map
 * id; an id is first turned into a TileSource by the provider table and then takes the same path.
 * A source that is not registered gives a fallback value, so callers have to know the fallback of
 * the method they use. The static readers at the end work without the registry and cut the id, x,
 * y and zoom out of a tile hash.
 */
#include "UrlFactory.h"

#include "ElevationProviders/DTEDElevationProvider.h"
#include "ElevationProviders/ElevationMapProvider.h"
#include "GenericMapProvider.h"
#include "GoogleMapProvider.h"
#include "OfflineImageryProvider.h"

#include <QtCore/QRegularExpression>

ORV_LOGGING_CATEGORY(OrvMapUrlEngineLog, "OrvMapUrlEngineLog")

namespace {

// Serves the providers that can be built from one null argument; those that take an image format
// are built by hand in the table of the constructor.
template<typename T>
SharedMapProvider make()
{
    return SharedMapProvider(new T(nullptr));
}

// Checks the shape only: 29 digits or minus signs, the sum of the field widths 10 + 8 + 8 + 3. A
// minus in the middle of a field passes here, which is why hashField() still looks at the result
// of the conversion.
bool validHash(const QString& hash)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9-]{29}$"));
    return pattern.match(hash).hasMatch();
}

// Cuts one field out of the hash and reads it as a number. A malformed hash, a field such as "1-2"
// and a ten-digit field too large for an int all give 0, which is also a real value, so the result
// alone does not show a failure.
int hashField(const QString& hash, int from, int count, const char* warning)
{
    if (!validHash(hash)) {
        qCWarning(OrvMapUrlEngineLog) << warning << hash;
        return 0;
    }
    bool ok = false;
    // Base 10 keeps leading zeros harmless: "015" is 15, where base 0 would read it as octal 13.
    const int value = hash.mid(from, count).toInt(&ok, 10);
    return ok ? value : 0;
}

} // namespace

// Turns the flat table into one Provider per provider name. Rows of the same provider have to
// stand next to each other: a name that came back after another one would start a second Provider
// and insert it under the same name.
UrlFactory::UrlFactory()
{
    struct Row
    {
        const char* provider;
        const char* view;
        SharedMapProvider mapProvider;
    };
    const QList<Row> rows = {
        { "Google", "Street Map", make<GoogleStreetMapProvider>() },
        { "Google", "Satellite", make<GoogleSatelliteMapProvider>() },
        { "Google", "Terrain", make<GoogleTerrainMapProvider>() },
        { "Google", "Hybrid", make<GoogleHybridMapProvider>() },
        { "Google", "Labels", make<GoogleLabelsMapProvider>() },
        { "Bing", "Road", make<BingRoadMapProvider>() },
        { "Bing", "Satellite", make<BingSatelliteMapProvider>() },
        { "Bing", "Hybrid", make<BingHybridMapProvider>() },
        { "Statkart", "Topo", make<StatkartMapProvider>() },
        { "Eniro", "Topo", make<EniroMapProvider>() },
        { "Mapbox", "Streets", make<MapboxStreetMapProvider>() },
        { "Mapbox", "Light", make<MapboxLightMapProvider>() },
        { "Mapbox", "Dark", make<MapboxDarkMapProvider>() },
        { "Mapbox", "Satellite", make<MapboxSatelliteMapProvider>() },
        { "Mapbox", "Hybrid", make<MapboxHybridMapProvider>() },
        { "Mapbox", "StreetsBasic", make<MapboxStreetsBasicMapProvider>() },
        { "Mapbox", "Outdoors", make<MapboxOutdoorsMapProvider>() },
        { "Mapbox", "RunBikeHike", make<MapboxRunBikeHikeMapProvider>() },
        { "Mapbox", "HighContrast", make<MapboxHighContrastMapProvider>() },
        { "Mapbox", "Elevation", make<MapboxElevationProvider>() },
        { "VWorld", "Street Map", make<VWorldStreetMapProvider>() },
        { "VWorld", "Satellite Map", make<VWorldSatMapProvider>() },
        { "Custom", "Imagery", SharedMapProvider(new OfflineImageryProvider(QStringLiteral("png"))) },
        { "GeoPdf", "Imagery", SharedMapProvider(new GeoPdfImageryProvider(QStringLiteral("png"))) },
        { "Copernicus", "Elevation", make<TarvexonElevationProvider>() },
        { "SlippyRGB", "Elevation", SharedMapProvider(new SlippyRGBElevationProvider(nullptr, QStringLiteral("png"))) },
        { "DTED", "Elevation", SharedMapProvider(new DTEDElevationProvider(nullptr, QStringLiteral("dt2"))) },
        { "OpenSeaMap", "Street", make<OpenStreetMapProvider>() },
        { "OpenSeaMapChart", "Nautical", make<OpenSeaMapProvider>() },
    };

    QString current;
    SharedProvider provider;
    // Stores the finished group. The first row also gets here, before any group exists, hence the
    // null test.
    const auto flush = [this, &provider]() {
        if (provider) {
            _providerTable.insert(provider->name(), provider);
        }
    };
    for (const Row& row : rows) {
        const QString name = QString::fromLatin1(row.provider);
        if (name != current) {
            flush();
            current = name;
            provider = QSharedPointer<Provider>::create(name);
        }
        provider->addViewType(QString::fromLatin1(row.view), row.mapProvider);
    }
    // The loop stores a group only when it meets the next name, so the last one,
    // "OpenSeaMapChart", would be lost without this call.
    flush();
}

UrlFactory::~UrlFactory() = default;

// Shared path of the id forms: resolves the id, and runs the callable only with a valid source. An
// unknown id is logged under the given name and returns the failure value. The type of that value
// fixes R, so the callable's result has to convert to it.
template<typename R, typename F>
R UrlFactory::_byId(int id, const char* name, R failure, F&& call) const
{
    const TileSource type = getTypeFromId(id);
    if (!type.isValid()) {
        qCWarning(OrvMapUrlEngineLog) << name << "unknown map id: " << id;
        return failure;
    }
    return call(type);
}

QNetworkRequest UrlFactory::getTileURL(const TileSource& type, int x, int y, int zoom, QNetworkAccessManager* networkManager) const
{
    // A default-constructed request, with an empty URL, is the sign of failure; callers have to
    // test for it before they send it.
    const SharedMapProvider provider = getProvider(type);
    if (!provider || !type.isValid()) {
        qCDebug(OrvMapUrlEngineLog) << "getTileURL" << "Map not registered :" << type;
        return QNetworkRequest();
    }
    return provider->getTileURL(x, y, zoom, networkManager);
}

QNetworkRequest UrlFactory::getTileURL(int id, int x, int y, int zoom, QNetworkAccessManager* networkManager) const
{
    // The id is not checked on its own: an unknown one ends as a missing provider, and the log
    // then names the id.
    const SharedMapProvider provider = getProvider(getTypeFromId(id));
    if (!provider) {
        qCDebug(OrvMapUrlEngineLog) << "getTileURL" << "Map not registered: " << id;
        return QNetworkRequest();
    }
    return provider->getTileURL(x, y, zoom, networkManager);
}

QString UrlFactory::getImageFormat(const TileSource& type, const QByteArray& image) const
{
    const SharedMapProvider provider = getProvider(type);
    if (!provider) {
        qCDebug(OrvMapUrlEngineLog) << "getImageFormat" << "Map not registered: " << type;
        return QString();
    }
    return provider->getImageFormat(image);
}

QString UrlFactory::getImageFormat(int id, const QByteArray& image) const
{
    // Done in two steps so that the log tells an unknown id from an id whose source has no
    // provider.
    const TileSource type = getTypeFromId(id);
    if (!type.isValid()) {
        qCDebug(OrvMapUrlEngineLog) << "getImageFormat" << "Invalid map ID:" << id;
        return QString();
    }
    const SharedMapProvider provider = getProvider(type);
    if (!provider) {
        qCDebug(OrvMapUrlEngineLog) << "getImageFormat" << "No provider found for ID:" << id << "(" << type << ")";
        return QString();
    }
    return provider->getImageFormat(image);
}

quint32 UrlFactory::averageSizeForType(const TileSource& type) const
{
    const SharedMapProvider provider = getProvider(type);
    if (!provider) {
        qCDebug(OrvMapUrlEngineLog) << "averageSizeForType" << type << " Not registered";
        // An unregistered source still gets a size above zero, so the result cannot serve as a
        // test for registration.
        return 13652;
    }
    return provider->getAverageSize();
}

// Gives 0 without a log line for an unregistered source, as do the three conversions after it.
// Since 0 is also a real tile number or coordinate, ask providerExists() first where the
// difference matters.
int UrlFactory::long2tileX(const TileSource& type, double lon, int zoom) const
{
    const SharedMapProvider provider = getProvider(type);
    return provider ? provider->long2tileX(lon, zoom) : 0;
}

int UrlFactory::lat2tileY(const TileSource& type, double lat, int zoom) const
{
    const SharedMapProvider provider = getProvider(type);
    return provider ? provider->lat2tileY(lat, zoom) : 0;
}

double UrlFactory::tileX2long(const TileSource& type, int x, int zoom) const
{
    const SharedMapProvider provider = getProvider(type);
    return provider ? provider->tileX2long(x, zoom) : 0.0;
}

double UrlFactory::tileY2lat(const TileSource& type, int y, int zoom) const
{
    const SharedMapProvider provider = getProvider(type);
    return provider ? provider->tileY2lat(y, zoom) : 0.0;
}

OrvTileSet UrlFactory::getTileCount(int zoom, double topleftLon, double topleftLat, double bottomRightLon,
                                    double bottomRightLat, const TileSource& type) const
{
    const SharedMapProvider provider = getProvider(type);
    if (!provider) {
        qCWarning(OrvMapUrlEngineLog) << "getTileCount" << "type not found: " << type;
        // Count and size are 0 here, so adding this set to a sum with += changes nothing. The
        // range fields are 0 to 0, which reads like one tile: test tileCount, not the range.
        return OrvTileSet();
    }
    return provider->getTileCount(zoom, topleftLon, topleftLat, bottomRightLon, bottomRightLat);
}

// Writes the TileSource form of one query. Name is the method of this class and Call the one of
// the provider; they can differ, as with isOffline and isOfflineProvider.
#define ORV_SOURCE_QUERY(Result, Name, Call, Failure, Warning)                       \
    Result UrlFactory::Name(const TileSource& type) const                            \
    {                                                                                \
        const SharedMapProvider provider = getProvider(type);                        \
        if (!provider) {                                                             \
            qCWarning(OrvMapUrlEngineLog) << Warning << type;                        \
            return Failure;                                                          \
        }                                                                            \
        return provider->Call();                                                     \
    }

// Writes the id form on top of the TileSource form. Inside the lambda, Name(type) picks the
// overload for a TileSource, so it does not call itself. Result(Failure) makes _byId() return the
// declared type.
#define ORV_ID_QUERY(Result, Name, Failure)                                          \
    Result UrlFactory::Name(int id) const                                            \
    {                                                                                \
        return _byId(id, #Name, Result(Failure), [this](const TileSource& type) { return Name(type); }); \
    }

// A zoom query answers -1 here for an unregistered source, while its id form below answers 0 for
// an unknown id; a caller that tests the result has to know which form it used.
ORV_SOURCE_QUERY(bool, isOffline, isOfflineProvider, false, "[UrlFactory::isOffline] Invalid type:")
ORV_SOURCE_QUERY(bool, isImagery, isImageryProvider, false, "[UrlFactory::isImagery] Invalid type:")
ORV_SOURCE_QUERY(bool, isElevation, isElevationProvider, false, "[UrlFactory::isElevationProvider] Invalid type:")
ORV_SOURCE_QUERY(bool, hasFixedZoom, hasFixedZoom, false, "[UrlFactory::hasFixedZoom] Invalid type:")
ORV_SOURCE_QUERY(int, getMinZoom, getMinZoom, -1, "[UrlFactory::getMinZoom] Invalid type:")
ORV_SOURCE_QUERY(int, getMaxZoom, getMaxZoom, -1, "[UrlFactory::getMaxZoom] Invalid type:")
ORV_SOURCE_QUERY(int, getDefaultZoom, getDefaultZoom, -1, "[UrlFactory::getDefaultZoom] Invalid type:")
ORV_SOURCE_QUERY(bool, requiresToken, requiresToken, false, "[UrlFactory::requiresToken] Invalid type:")
ORV_SOURCE_QUERY(QString, getToken, getToken, QString(), "[UrlFactory::getToken] Invalid type:")

ORV_ID_QUERY(bool, isOffline, false)
ORV_ID_QUERY(bool, isImagery, false)
ORV_ID_QUERY(bool, isElevation, false)
ORV_ID_QUERY(bool, hasFixedZoom, false)
ORV_ID_QUERY(int, getMinZoom, 0)
ORV_ID_QUERY(int, getMaxZoom, 0)
ORV_ID_QUERY(int, getDefaultZoom, 0)

double UrlFactory::getPixelSize(const TileSource& type, const QGeoCoordinate& coordinate, int zoom) const
{
    const SharedMapProvider provider = getProvider(type);
    if (!provider) {
        qCWarning(OrvMapUrlEngineLog) << "[UrlFactory::getPixelSize] Invalid type:" << type;
        return -1.0;
    }
    return provider->getPixelSize(coordinate, zoom);
}

bool UrlFactory::serialize(const TileSource& type, const QGeoTileSpec& spec, const QByteArray& data, QByteArray& out) const
{
    // Without a provider the answer is false, nothing is logged and the output array is left as it
    // was.
    const SharedMapProvider provider = getProvider(type);
    return provider ? provider->serialize(spec, data, out) : false;
}

bool UrlFactory::serialize(int id, const QGeoTileSpec& spec, const QByteArray& data, QByteArray& out) const
{
    // Capturing by reference is fine because _byId() runs the lambda before it returns and does
    // not keep it.
    return _byId(id, "serialize", false,
                 [&](const TileSource& type) { return serialize(type, spec, data, out); });
}

// The hash holds id (10 characters), x (8), y (8) and zoom (3) without separators.
// "00000000120000053100000346010" gives id 12, x 531, y 346 and, from position 26, zoom 10.
int UrlFactory::getZoomFromHash(const QString& hash)
{
    return hashField(hash, 26, 3, "getZoomFromHash: invalid hash");
}

int UrlFactory::getXFromHash(const QString& hash)
{
    return hashField(hash, 10, 8, "getXFromHash: invalid hash");
}

int UrlFactory::getYFromHash(const QString& hash)
{
    return hashField(hash, 18, 8, "getYFromHash: invalid hash");
}

int UrlFactory::getIdFromHash(const QString& hash)
{
    return hashField(hash, 0, 10, "getIdFromHash: invalid hash");
}

QGeoTileSpec UrlFactory::getTileSpecFromHash(const QString& hash) const
{
    // The spec takes zoom before x and y, unlike the hash. Each reader checks the hash again, so a
    // malformed one logs four warnings and gives a spec with id, zoom, x and y all 0.
    return QGeoTileSpec(QString(), getIdFromHash(hash), getZoomFromHash(hash), getXFromHash(hash), getYFromHash(hash), -1);
}
