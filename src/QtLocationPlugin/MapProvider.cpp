/*
 * Implements what the tile sources have in common: network requests, recognition of image formats,
 * and conversion between coordinates and Web Mercator tiles. A request starts in getTileURL(),
 * which gets the address from the subclass through _getURL() and adds the headers. The tile count
 * for an area builds on the two coordinate-to-tile methods. Columns count eastward from 180
 * degrees west and rows count southward from the northern edge.
 */
#include "MapProvider.h"

#include <QtCore/QLocale>
#include <QtCore/QUrl>
#include <QtCore/QtMath>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kEarthCircumference = 40075016.686;

const QByteArray pngSignature("\x89\x50\x4E\x47\x0D\x0A\x1A\x0A", 8);
const QByteArray jpegSignature("\xFF\xD8\xFF", 3);
const QByteArray gifSignature("\x47\x49\x46\x38", 4);

} // namespace

MapProvider::MapProvider(const QString& referrer, const QString& imageFormat, quint32 averageSize,
                         QGeoMapType::MapStyle mapType, QObject* parent)
    : QObject(parent)
    , _referrer(referrer)
    , _imageFormat(imageFormat)
    , _averageSize(averageSize)
    , _mapStyle(mapType)
{
    // The first entry is the user's preferred interface language; _language stays empty if the
    // system reports none.
    const QStringList languages = QLocale::system().uiLanguages();
    if (!languages.isEmpty()) {
        _language = languages.first();
    }
}

QNetworkRequest MapProvider::getTileURL(int x, int y, int zoom, QNetworkAccessManager* networkManager)
{
    QNetworkRequest request;
    const QString url = _getURL(x, y, zoom, networkManager);
    // An empty address means no tile: the caller gets a request without a URL or headers.
    if (url.isEmpty()) {
        return request;
    }
    request.setUrl(QUrl(url));
    request.setRawHeader(QByteArrayLiteral("Accept"), QByteArrayLiteral("*/*"));
    request.setRawHeader(QByteArrayLiteral("Referer"), _referrer.toUtf8());
    if (!_userAgent.isNull()) {
        request.setRawHeader(QByteArrayLiteral("User-Agent"), _userAgent);
    }
    return request;
}

// The leading bytes decide, and the format given at construction is the fallback for data that
// matches no signature. Two bytes or fewer give an empty string.
QString MapProvider::getImageFormat(const QByteArray& image) const
{
    if (image.size() <= 2) {
        return QString();
    }
    if (image.startsWith(pngSignature)) {
        return QStringLiteral("png");
    }
    if (image.startsWith(jpegSignature)) {
        return QStringLiteral("jpg");
    }
    if (image.startsWith(gifSignature)) {
        return QStringLiteral("gif");
    }
    return _imageFormat;
}

int MapProvider::long2tileX(double lon, int zoom) const
{
    // 180 degrees east is the east edge of the last column, not a column of its own.
    const int columns = static_cast<int>(std::pow(2.0, zoom));
    // At zoom 2 there are 4 columns: longitude 0 gives column 2, and 180 gives 4, which the clamp
    // turns into 3.
    const int x = static_cast<int>(std::floor((lon + 180.0) / 360.0 * columns));
    return std::clamp(x, 0, columns - 1);
}

// Row 0 is the northernmost; at zoom 1 the equator gives row 1. The latitude must lie within about
// 85.05 degrees of the equator for the row to be on the grid.
int MapProvider::lat2tileY(double lat, int zoom) const
{
    const double phi = kPi * lat / 180.0;
    return static_cast<int>(std::floor((1.0 - std::log(std::tan(phi) + 1.0 / std::cos(phi)) / kPi) * 0.5 * std::pow(2.0, zoom)));
}

double MapProvider::tileX2long(int x, int zoom) const
{
    return x / std::pow(2.0, zoom) * 360.0 - 180.0;
}

// Inverse of lat2tileY() for the northern edge of a row: row 1 at zoom 1 gives latitude 0. Pass y
// + 1 for the southern edge.
double MapProvider::tileY2lat(int y, int zoom) const
{
    return std::atan(std::sinh(kPi * (1.0 - 2.0 * y / std::pow(2.0, zoom)))) * 180.0 / kPi;
}

double MapProvider::getPixelSize(const QGeoCoordinate& coordinate, int zoom) const
{
    if (!coordinate.isValid()) {
        qWarning() << "[MapProvider::getPixelSize] Invalid coordinate:" << coordinate;
        return -1.0;
    }
    if (zoom < 0) {
        qWarning() << "[MapProvider::getPixelSize] Invalid zoomlevel:" << zoom;
        return -1.0;
    }
    // The 8 added to the zoom stands for tiles 256 pixels wide. At zoom 0 on the equator one pixel
    // covers 40075016.686 / 256, about 156543 metres, and this shrinks with the cosine of the
    // latitude.
    return std::cos(coordinate.latitude() * kPi / 180.0) * kEarthCircumference / std::pow(2.0, zoom + 8);
}

OrvTileSet MapProvider::getTileCount(int zoom, double topleftLon, double topleftLat, double bottomRightLon,
                                     double bottomRightLat) const
{
    OrvTileSet set;
    set.tileX0 = long2tileX(topleftLon, zoom);
    set.tileY0 = lat2tileY(topleftLat, zoom);
    set.tileX1 = long2tileX(bottomRightLon, zoom);
    set.tileY1 = lat2tileY(bottomRightLat, zoom);
    // Both corner tiles count, hence the + 1: columns 2 to 4 and rows 1 to 2 make 3 * 2 = 6 tiles.
    // The casts widen to 64 bits before the multiplication, which could overflow an int at high
    // zoom.
    set.tileCount = (static_cast<qint64>(set.tileX1) - set.tileX0 + 1) * (static_cast<qint64>(set.tileY1) - set.tileY0 + 1);
    set.tileSize = static_cast<quint64>(set.tileCount) * _averageSize;
    return set;
}

bool MapProvider::serialize(const QGeoTileSpec& spec, const QByteArray& data, QByteArray& out) const
{
    Q_UNUSED(spec)
    Q_UNUSED(data)
    Q_UNUSED(out)
    qWarning() << "MapProvider::serialize not implemented";
    return false;
}

// Writes one base-4 digit per zoom level, the highest bit first: x adds 1 and y adds 2. Tile x 3,
// y 5 at level 3 gives "213"; level 0 gives an empty key.
QString MapProvider::_tileXYToQuadKey(int tileX, int tileY, int levelOfDetail) const
{
    QString quadKey;
    for (int level = levelOfDetail; level > 0; --level) {
        char digit = '0';
        const int mask = 1 << (level - 1);
        if (tileX & mask) {
            digit++;
        }
        if (tileY & mask) {
            digit += 2;
        }
        quadKey.append(QLatin1Char(digit));
    }
    return quadKey;
}

int MapProvider::_getServerNum(int x, int y, int max) const
{
    // Spreads neighbouring tiles over the servers: x 3, y 5 with max 4 gives 13 % 4 = 1. max must
    // not be zero.
    return (x + 2 * y) % max;
}

ElevationProvider::ElevationProvider(const QString& referrer, const QString& imageFormat, quint32 averageSize, QObject* parent)
    : MapProvider(referrer, imageFormat, averageSize, QGeoMapType::TerrainMap, parent)
{
}
