/*
 * Turns height data from three sources, a JSON terrain service, the Mapbox RGB tiles and a local
 * folder of such tiles, into one binary layout: a TerrainTile header followed by little-endian
 * floats. For each provider, _getURL maps a tile position to an address, and serialize takes the
 * bytes of that tile, checks them, sizes the output and writes header and heights. Both image
 * providers share serializeRgbElevation and differ in their addresses and log texts. The folder
 * provider stores nothing about the folder itself; it asks terrainTileSetInfo whenever it needs a
 * zoom limit or a path.
 */
#include "ElevationMapProvider.h"

#include "FactEnvironment.h"
#include "GenericMapProvider.h"
#include "JsonHelper.h"
#include "MapServiceHosts.h"
#include "SettingsManager.h"
#include "TerrainSettings.h"
#include "TerrainTile.h"
#include "Utility/OrvImageBound.h"

#include <QtCore/QJsonArray>
#include <QtCore/QtEndian>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QUrl>
#include <QtCore/QUrlQuery>
#include <QtGui/QImage>

#include <cmath>
#include <limits>

ORV_LOGGING_CATEGORY(ElevationProviderLog, "ElevationProviderLog")

namespace {

// Each base is used twice, in the provider's constructor and in its _getURL, so both places follow
// a change made here.
const QString kTerrainServiceBase = QStringLiteral("https://terrain.tarvexon.com");
const QString kMapboxBase = QStringLiteral("https://api.mapbox.com");

} // namespace

std::optional<OfflineTileSet::TileSetInfo_t> terrainTileSetInfo()
{
    SettingsManager* settings = FactEnvironment::instance()->settingsManager();
    // Missing settings end as nullopt rather than a crash; the callers turn that into zoom 0 or an
    // empty URL.
    if (!settings || !settings->terrainSettings()) {
        return std::nullopt;
    }
    // qobject_cast yields null for a null pointer as well as for an object of another class, so
    // the one test below covers both cases.
    auto* tileSet = qobject_cast<OfflineTileSet*>(settings->terrainSettings()->offlineTileSet());
    if (!tileSet) {
        return std::nullopt;
    }
    return tileSet->tileSetInfo();
}

// ---- Copernicus heights from the terrain service

TarvexonElevationProvider::TarvexonElevationProvider(QObject* parent)
    : ElevationProvider(MapServiceHosts::base(kTerrainServiceBase), QStringLiteral("bin"), 2786, parent)
{
}

// Columns are 0.01 degree wide and count eastward from 180 west, whatever the zoom. Longitude
// 8.545 gives 188.545 / 0.01 = 18854.5, so column 18854. _getURL does the reverse and has to keep
// the same step and origin.
int TarvexonElevationProvider::long2tileX(double lon, int zoom) const
{
    Q_UNUSED(zoom)
    return static_cast<int>(std::floor((lon + 180.0) / 0.01));
}

// Rows count northward from the south pole, so a larger y lies further north, the opposite of
// slippy-map rows. Latitude 47.375 gives 137.375 / 0.01 = 13737.5, so row 13737.
int TarvexonElevationProvider::lat2tileY(double lat, int zoom) const
{
    Q_UNUSED(zoom)
    return static_cast<int>(std::floor((lat + 90.0) / 0.01));
}

OrvTileSet TarvexonElevationProvider::getTileCount(int zoom, double topleftLon, double topleftLat, double bottomRightLon,
                                                   double bottomRightLat) const
{
    OrvTileSet set;
    set.tileX0 = long2tileX(topleftLon, zoom);
    // The lower row index comes from the bottom latitude because rows grow northward; swapping the
    // two latitudes would turn the range around.
    set.tileY0 = lat2tileY(bottomRightLat, zoom);
    set.tileX1 = long2tileX(bottomRightLon, zoom);
    set.tileY1 = lat2tileY(topleftLat, zoom);
    // Both end tiles belong to the set, hence the + 1: columns 18854 to 18856 and rows 13737 to
    // 13738 make 3 x 2 = 6 tiles. The casts make the product a 64-bit one.
    set.tileCount = (static_cast<qint64>(set.tileX1) - set.tileX0 + 1) * (static_cast<qint64>(set.tileY1) - set.tileY0 + 1);
    set.tileSize = static_cast<quint64>(set.tileCount) * _averageSize;
    return set;
}

QString TarvexonElevationProvider::_getURL(int x, int y, int zoom, QNetworkAccessManager*)
{
    Q_UNUSED(zoom)
    const double south = y * 0.01 - 90.0;
    // Column 18854 and row 13737 give the corners 47.37, 8.54 and 47.38, 8.55; the query lists
    // south, west, north, east. Six significant digits are enough for two decimals at 179.99 and
    // drop the rounding noise of the multiplication.
    const double west = x * 0.01 - 180.0;
    const double north = (y + 1) * 0.01 - 90.0;
    const double east = (x + 1) * 0.01 - 180.0;
    return MapServiceHosts::base(kTerrainServiceBase)
           + QStringLiteral("/api/v1/carpet?points=%1,%2,%3,%4")
                 .arg(QString::number(south, 'g', 6), QString::number(west, 'g', 6), QString::number(north, 'g', 6),
                      QString::number(east, 'g', 6));
}

// Checks the reply from the outside inwards and returns false with a warning at the first
// mismatch. The tile position is not used: the edges in the header are those the service reports.
// The output is resized before the rows are checked, so its content counts only when the result is
// true.
bool TarvexonElevationProvider::serialize(const QGeoTileSpec& spec, const QByteArray& data, QByteArray& out) const
{
    Q_UNUSED(spec)
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        qCWarning(ElevationProviderLog) << "serialize" << "Terrain tile json doc parse error" << parseError.errorString();
        return false;
    }
    // A JSON array also parses without an error, so the kind of the document needs its own test.
    if (!document.isObject()) {
        qCWarning(ElevationProviderLog) << "serialize" << "Terrain tile json doc is no object";
        return false;
    }
    const QJsonObject root = document.object();
    QString error;
    if (!JsonHelper::validateKeys(root, { { "status", QJsonValue::String, true }, { "data", QJsonValue::Object, true } }, error)) {
        qCWarning(ElevationProviderLog) << "serialize" << "Error in reading json: " << error;
        return false;
    }
    if (root.value(QStringLiteral("status")).toString() != QLatin1String("success")) {
        qCWarning(ElevationProviderLog) << "serialize" << "Invalid terrain tile.";
        return false;
    }
    const QJsonObject jsonData = root.value(QStringLiteral("data")).toObject();
    if (!JsonHelper::validateKeys(jsonData,
                                  { { "bounds", QJsonValue::Object, true },
                                    { "stats", QJsonValue::Object, true },
                                    { "carpet", QJsonValue::Array, true } },
                                  error)) {
        qCWarning(ElevationProviderLog) << "serialize" << "Error in reading json: " << error;
        return false;
    }
    const QJsonObject bounds = jsonData.value(QStringLiteral("bounds")).toObject();
    if (!JsonHelper::validateKeys(bounds, { { "sw", QJsonValue::Array, true }, { "ne", QJsonValue::Array, true } }, error)) {
        qCWarning(ElevationProviderLog) << "serialize" << "Error in reading json: " << error;
        return false;
    }
    const QJsonArray sw = bounds.value(QStringLiteral("sw")).toArray();
    const QJsonArray ne = bounds.value(QStringLiteral("ne")).toArray();
    // Each corner is a pair of latitude and longitude, in that order; both entries are read by
    // index further down.
    if (sw.count() < 2 || ne.count() < 2) {
        qCWarning(ElevationProviderLog) << "serialize" << "Incomplete bounding location";
        return false;
    }
    const QJsonObject stats = jsonData.value(QStringLiteral("stats")).toObject();
    if (!JsonHelper::validateKeys(stats,
                                  { { "min", QJsonValue::Double, true },
                                    { "max", QJsonValue::Double, true },
                                    { "avg", QJsonValue::Double, true } },
                                  error)) {
        qCWarning(ElevationProviderLog) << "serialize" << "Error in reading json: " << error;
        return false;
    }
    const QJsonArray carpet = jsonData.value(QStringLiteral("carpet")).toArray();
    const int height = carpet.count();
    // The first row sets the width for the whole carpet. The height test keeps first() from being
    // called on an empty array.
    const int width = height > 0 ? carpet.first().toArray().count() : 0;
    // The header stores both sizes as qint16. Without this limit of 32767, a width of 40000 would
    // be stored as -25536.
    if (width > std::numeric_limits<qint16>::max() || height > std::numeric_limits<qint16>::max()) {
        qCWarning(ElevationProviderLog) << "serialize" << "Carpet too large:" << width << "x" << height;
        return false;
    }

    TerrainTile::Header header;
    header.south = sw[0].toDouble();
    header.west = sw[1].toDouble();
    header.north = ne[0].toDouble();
    header.east = ne[1].toDouble();
    // Heights of the whole range: a minimum of 40000 m must not wrap to a 16-bit value.
    header.minElevation = static_cast<float>(stats.value(QStringLiteral("min")).toDouble());
    header.maxElevation = static_cast<float>(stats.value(QStringLiteral("max")).toDouble());
    header.avgElevation = static_cast<float>(stats.value(QStringLiteral("avg")).toDouble());
    header.noDataValue = _noDataValue;
    header.width = static_cast<qint16>(width);
    header.height = static_cast<qint16>(height);
    header.alignment = TerrainTile::Grid;

    // Header and heights share one buffer. It gets its full size before the data pointer is taken,
    // since a later resize may move the bytes.
    out.resize(static_cast<int>(TerrainTile::byteSize(width, height)));
    TerrainTile::writeHeader(out, header);
    char* values = out.data() + TerrainTile::kHeaderSize;
    // The carpet lists its rows south first; the tile keeps them north first.
    for (int row = height - 1, outRow = 0; row >= 0; --row, ++outRow) {
        const QJsonArray values_ = carpet[row].toArray();
        // A shorter row ends the conversion, as its missing columns have no height to store; a
        // longer one is cut at the width of the first row.
        if (values_.count() < width) {
            qCWarning(ElevationProviderLog) << "serialize" << "Expected row array of " << width << "instead got "
                                            << values_.count();
            return false;
        }
        // With three rows, carpet row 2 goes to output row 0 and carpet row 0 to output row 2. At
        // width 4, output row 1 and column 2 the height lands 4 x 6 = 24 bytes after the header.
        for (int column = 0; column < width; ++column) {
            qToLittleEndian<float>(static_cast<float>(values_[column].toDouble()), values + 4LL * (outRow * width + column));
        }
    }
    return true;
}

// ---- RGB-encoded heights

bool serializeRgbElevation(const MapProvider& provider, const QGeoTileSpec& spec, const QByteArray& data, QByteArray& out,
                           float noDataValue, const char* className, const char* invalidFormatText)
{
    // Larger than any tile, or no image: refused before it is decoded.
    const Result<QImage> decoded = image_bound::decode(data, image_bound::kTile);
    // The test for a failed decode has to come first, because the format can be asked only of an
    // image that exists. The cause is logged below just for that case; an invalid format has no
    // error text.
    if (!decoded || decoded->format() == QImage::Format_Invalid) {
        qCWarning(ElevationProviderLog).noquote() << invalidFormatText;
        if (!decoded) {
            qCWarning(ElevationProviderLog).noquote() << QLatin1String(className) + QLatin1String("::serialize:")
                                                      << decoded.error().toString();
        }
        return false;
    }
    const QImage& image = *decoded;
    if (image.isNull()) {
        qCWarning(ElevationProviderLog).noquote() << QLatin1String(className) + QLatin1String("::serialize: Error: Input image is Null");
        return false;
    }
    qCDebug(ElevationProviderLog).noquote() << QLatin1String(className) + QLatin1String("::serialize: Input format and dimensions:")
                                            << image.format() << image.width() << image.height();
    const int width = image.width();
    const int height = image.height();
    // Same qint16 limit as for the JSON carpet, tested before the sizes are cast for the header.
    if (width > std::numeric_limits<qint16>::max() || height > std::numeric_limits<qint16>::max()) {
        qCWarning(ElevationProviderLog).noquote() << QLatin1String(className) + QLatin1String("::serialize: image too large");
        return false;
    }
    out.resize(static_cast<int>(TerrainTile::byteSize(width, height)));
    char* values = out.data() + TerrainTile::kHeaderSize;
    float minimum = 9999.0f;
    float maximum = -9999.0f;
    float sum = 0.0f;
    int count = 0;
    // ARGB32 gives one QRgb per pixel whatever the source format, with colours not multiplied by
    // alpha. Images without an alpha channel become fully opaque, so all their pixels count as
    // heights.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int row = 0; row < height; ++row) {
        const QRgb* line = reinterpret_cast<const QRgb*>(argb.constScanLine(row));
        for (int column = 0; column < width; ++column) {
            const QRgb pixel = line[column];
            float value = noDataValue;
            // Only fully opaque pixels carry a height; the others keep the no-data value. Colour
            // 1, 138, 136 is 65536 + 35328 + 136 = 101000 steps of 0.1 m, less 10000 m, so 100 m.
            // One step of red is worth 6553.6 m, which is why the colours must arrive unchanged.
            if (qAlpha(pixel) == 255) {
                value = static_cast<float>(-10000.0 + 0.1 * (qRed(pixel) * 65536.0 + qGreen(pixel) * 256.0 + qBlue(pixel)));
            }
            qToLittleEndian<float>(value, values + 4LL * (row * width + column));
            // No-data points stay out of the statistics, or they would pull the minimum and the
            // average down. Opaque black decodes to -10000 and is left out too when that is the
            // no-data value, as it is for both callers.
            if (std::fabs(value - noDataValue) >= std::numeric_limits<float>::epsilon()) {
                minimum = qMin(minimum, value);
                maximum = qMax(maximum, value);
                sum += value;
                count++;
            }
        }
    }
    TerrainTile::Header header;
    // The image holds no position, so the edges come from the tile indices: the tile's own column
    // and row give west and north, the next ones east and south. Rows count southward here.
    header.west = provider.tileX2long(spec.x(), spec.zoom());
    header.east = provider.tileX2long(spec.x() + 1, spec.zoom());
    header.south = provider.tileY2lat(spec.y() + 1, spec.zoom());
    header.north = provider.tileY2lat(spec.y(), spec.zoom());
    header.minElevation = minimum;
    header.maxElevation = maximum;
    // A tile without a single valid height gets an average of 0 instead of a division by zero.
    header.avgElevation = count > 0 ? sum / count : 0.0f;
    header.noDataValue = noDataValue;
    header.width = static_cast<qint16>(width);
    header.height = static_cast<qint16>(height);
    header.alignment = TerrainTile::Raster;
    // Written last because the statistics are known only after the pixel loop; the space for it
    // was left free by starting the heights at kHeaderSize.
    TerrainTile::writeHeader(out, header);
    return true;
}

MapboxElevationProvider::MapboxElevationProvider(QObject* parent)
    : ElevationProvider(MapServiceHosts::base(kMapboxBase), QStringLiteral("bin"), 13652, parent)
{
}

QString MapboxElevationProvider::getToken() const
{
    // Read from the settings on each call, through the same function as the Mapbox imagery, so a
    // new token is used from the next URL on.
    return orvMapboxToken();
}

QString MapboxElevationProvider::_getURL(int x, int y, int zoom, QNetworkAccessManager*)
{
    // The path order is zoom, column, row: zoom 13, x 4290, y 2868 ends in /13/4290/2868.pngraw.
    QUrl url(MapServiceHosts::base(kMapboxBase) + QStringLiteral("/v4/mapbox.terrain-rgb/%1/%2/%3.pngraw").arg(zoom).arg(x).arg(y));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("access_token"), getToken());
    url.setQuery(query);
    return url.toString();
}

bool MapboxElevationProvider::serialize(const QGeoTileSpec& spec, const QByteArray& data, QByteArray& out) const
{
    return serializeRgbElevation(*this, spec, data, out, _noDataValue, "MapboxElevationProvider",
                                 "MapboxElevationProvider::serialize: Error: Input image format invalid");
}

SlippyRGBElevationProvider::SlippyRGBElevationProvider(QObject* parent, const QString& imageFormat)
    : ElevationProvider(QStringLiteral("SlippyRGB"), imageFormat, 13652, parent)
{
}

int SlippyRGBElevationProvider::getMinZoom() const
{
    const auto info = terrainTileSetInfo();
    // Without a tile set all three zoom getters answer 0, so the range shrinks to the single level
    // 0.
    return info ? info->minZoom : 0;
}

int SlippyRGBElevationProvider::getMaxZoom() const
{
    const auto info = terrainTileSetInfo();
    return info ? info->maxZoom : 0;
}

int SlippyRGBElevationProvider::getDefaultZoom() const
{
    const auto info = terrainTileSetInfo();
    return info ? info->defaultZoom : 0;
}

QString SlippyRGBElevationProvider::_getURL(int x, int y, int zoom, QNetworkAccessManager*)
{
    const auto info = terrainTileSetInfo();
    // No folder means no address, and the empty string stands for that.
    if (!info) {
        return QString();
    }
    return QUrl::fromLocalFile(info->path + QStringLiteral("/%1/%2/%3").arg(zoom).arg(x).arg(y) + QStringLiteral(".png"))
        .toString();
}

bool SlippyRGBElevationProvider::serialize(const QGeoTileSpec& spec, const QByteArray& data, QByteArray& out) const
{
    return serializeRgbElevation(*this, spec, data, out, _noDataValue, "SlippyRGBElevationProvider",
                                 "SlippyRGBElevationProvider::serialize: Error: Input image has invalid format");
}
