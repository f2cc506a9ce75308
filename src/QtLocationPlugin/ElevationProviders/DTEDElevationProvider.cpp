/*
 * Maps coordinates to one-degree terrain cells kept as local files and converts a cell's raster
 * into the TerrainTile byte layout. The tile indices are whole degrees at every zoom; the zoom
 * selects the file extension instead. The indices become a file URL through cellPath, and
 * serialize takes a cell's bytes and has GDAL decode them. The folder and the zoom limits come
 * from terrainTileSetInfo; without it the URL is empty and the zooms are 0.
 */
#include "DTEDElevationProvider.h"

#include "ElevationMapProvider.h"
#include "GdalDataset.h"
#include "OrvMapEngine.h"
#include "TerrainTile.h"
#include "Utility/OrvImageBound.h"

#include <gdal.h>

#include <QtCore/QDir>
#include <QtCore/QUrl>

#include <cmath>
#include <limits>

namespace {

// Factor by which the east-west spacing widens towards the poles, where meridians converge. Upper
// bounds are inclusive: 50 gives 1, 50.1 gives 2. NaN fails every comparison and ends at the
// warning and 0.
int lonMultiplier(double latitude)
{
    const double a = std::fabs(latitude);
    if (a <= 50) return 1;
    if (a <= 70) return 2;
    if (a <= 75) return 3;
    if (a <= 80) return 4;
    if (a <= 90) return 6;
    qCWarning(ElevationProviderLog) << "DTEDElevationProvider::_getLonMultiplier: Internal error, latitude out of bounds:" << latitude;
    return 0;
}

} // namespace

DTEDElevationProvider::DTEDElevationProvider(QObject* parent, const QString& imageFormat)
    : ElevationProvider(QStringLiteral("DTED"), imageFormat, 13652, parent)
{
}

int DTEDElevationProvider::long2tileX(double lon, int) const
{
    // Rounds down rather than towards zero, so a cell is named by its western edge: -0.5 belongs
    // to cell -1, where a bare cast would give 0.
    return static_cast<int>(std::floor(lon));
}

int DTEDElevationProvider::lat2tileY(double lat, int) const
{
    // The southern edge names the cell: 47.6 gives 47 and -12.3 gives -13.
    return static_cast<int>(std::floor(lat));
}

int DTEDElevationProvider::getMinZoom() const
{
    const auto info = terrainTileSetInfo();
    return info ? info->minZoom : 0;
}

int DTEDElevationProvider::getMaxZoom() const
{
    const auto info = terrainTileSetInfo();
    return info ? info->maxZoom : 0;
}

int DTEDElevationProvider::getDefaultZoom() const
{
    const auto info = terrainTileSetInfo();
    return info ? info->defaultZoom : 0;
}

double DTEDElevationProvider::getPixelSize(const QGeoCoordinate& coordinate, int zoom) const
{
    // Spacing in degrees: 1/120 at zoom 0, 1/1200 at zoom 1, 1/3600 at zoom 2. Zoom 0 needs its
    // own case because the power formula would give 1/400 there.
    const double spacing = zoom == 0 ? 1.0 / 120.0 : std::pow(1.0 / 3.0, zoom - 1) / 1200.0;
    const double latitude = coordinate.latitude();
    // The product is in metres, at 111120 per degree. Zoom 1 gives 92.6 at the equator, and again
    // at latitude 60, where the factor 2 cancels the cosine of 0.5.
    return spacing * lonMultiplier(latitude) * std::cos(latitude * M_PI / 180.0) * 111120.0;
}

QString DTEDElevationProvider::cellPath(const QString& root, int x, int y, int zoom)
{
    // The letter carries the sign, so the padded number is absolute. For x -5, y 47 and zoom 1 the
    // result is root/w005/n47.dt1; zero counts as east and north.
    const QString lon = QStringLiteral("%1%2").arg(x < 0 ? QLatin1Char('w') : QLatin1Char('e')).arg(std::abs(x), 3, 10, QLatin1Char('0'));
    const QString lat = QStringLiteral("%1%2").arg(y < 0 ? QLatin1Char('s') : QLatin1Char('n')).arg(std::abs(y), 2, 10, QLatin1Char('0'));
    return root + QLatin1Char('/') + lon + QLatin1Char('/') + lat + QStringLiteral(".dt%1").arg(zoom);
}

QString DTEDElevationProvider::_getURL(int x, int y, int zoom, QNetworkAccessManager*)
{
    const auto info = terrainTileSetInfo();
    if (!info) {
        return QString();
    }
    return QUrl::fromLocalFile(cellPath(info->path, x, y, zoom)).toString();
}

// On false, out may already have been resized, so the caller must go by the return value and not
// by the contents.
bool DTEDElevationProvider::serialize(const QGeoTileSpec& spec, const QByteArray& data, QByteArray& out) const
{
    const QString hash = OrvMapEngine::getTileHash(spec.mapId(), spec.x(), spec.y(), spec.zoom());
    // The /vsimem/ prefix is GDAL's in-memory file system; the rest of the name comes from the
    // tile's map, indices and zoom.
    const QByteArray name = (QStringLiteral("/vsimem/") + QDir::fromNativeSeparators(hash)).toLocal8Bit();
    GdalDataset dataset(name.constData(), data.constData(), data.size());
    qCDebug(ElevationProviderLog) << "DTEDElevationProvider::serialize: Filename:" << name;
    if (dataset.isOpen()) {
        qCDebug(ElevationProviderLog) << "DTEDElevationProvider::serialize: Driver:"
                                      << GDALGetDriverShortName(GDALGetDatasetDriver(dataset.handle()));
        qCDebug(ElevationProviderLog) << "DTEDElevationProvider::serialize: Projection:" << GDALGetProjectionRef(dataset.handle());
        qCDebug(ElevationProviderLog) << "DTEDElevationProvider::serialize: No data value: " << dataset.noDataValue(0);
        qCDebug(ElevationProviderLog) << "DTEDElevationProvider::serialize: Dimensions:" << dataset.width() << dataset.height()
                                      << dataset.bandCount();
    }
    if (dataset.bandCount() >= 2) {
        qCDebug(ElevationProviderLog) << "DTEDElevationProvider::serialize: Error:" << name << "contains more than one channel.";
        return false;
    }
    const int width = dataset.width();
    const int height = dataset.height();
    // A cell's header decides the raster's size: bounded like any tile, before it is read.
    if (const Result<void> fits = image_bound::checkSize(QSize(width, height), 4, image_bound::kTile); !fits) {
        qCDebug(ElevationProviderLog) << "DTEDElevationProvider::serialize: raster refused:" << fits.error().toString();
        return false;
    }
    // The 4LL makes the whole product 64-bit. A raster of 1201 by 1201 takes 5769604 bytes.
    const qint64 valueBytes = 4LL * width * height;
    out.resize(static_cast<int>(TerrainTile::kHeaderSize + valueBytes));
    // The band is read straight into its final place behind the header. The header is filled in
    // last because it needs the statistics of these values.
    float* values = reinterpret_cast<float*>(out.data() + TerrainTile::kHeaderSize);
    if (!dataset.writeBandToBuffer(0, values, valueBytes)) {
        qCDebug(ElevationProviderLog) << "DTEDElevationProvider::serialize: Error reading data:" << name;
        return false;
    }
    const float noData = dataset.noDataValue(0);
    // Starts inverted so that the first valid value replaces both limits. If no value is valid
    // they stay as they are, and the average becomes 0 without a division by zero.
    float minimum = 9999.0f;
    float maximum = -9999.0f;
    float sum = 0.0f;
    int count = 0;
    for (qint64 i = 0; i < static_cast<qint64>(width) * height; ++i) {
        const float value = values[i];
        // No-data values are left out of the statistics but remain in the raster: 10, no data, 30
        // gives an average of 20.
        if (std::fabs(value - noData) >= std::numeric_limits<float>::epsilon()) {
            minimum = qMin(minimum, value);
            maximum = qMax(maximum, value);
            sum += value;
            count++;
        }
    }
    TerrainTile::Header header;
    header.west = dataset.west();
    header.east = dataset.east();
    header.south = dataset.south();
    header.north = dataset.north();
    header.minElevation = minimum;
    header.maxElevation = maximum;
    header.avgElevation = count > 0 ? sum / count : 0.0f;
    header.noDataValue = noData;
    header.width = static_cast<qint16>(width);
    header.height = static_cast<qint16>(height);
    header.alignment = TerrainTile::Raster;
    TerrainTile::writeHeader(out, header);
    return true;
}
