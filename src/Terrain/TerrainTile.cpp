/*
 * Decodes one elevation tile from bytes and answers height lookups by coordinate. The constructor
 * reads the header, checks extent, dimensions, total size and alignment, and then copies the
 * floats into row arrays; a failed check returns early and leaves _valid false and _rows null.
 * Lookups depend on _valid and turn a coordinate into row and column with the spacings computed
 * during construction. writeHeader is the counterpart of the header reading and uses the same
 * offsets.
 */
#include "TerrainTile.h"

#include <QtCore/QtEndian>
#include <QtCore/QtMath>

#include <cmath>
#include <cstring>
#include <limits>

ORV_LOGGING_CATEGORY(TerrainTileLog, "TerrainTileLog")

namespace {

template<typename T>
T readLE(const char* data)
{
    // Works on the raw bytes without casting the pointer, so the data need not be aligned for T
    // and the host's byte order does not matter.
    return qFromLittleEndian<T>(data);
}

template<typename T>
void writeLE(char* data, T value)
{
    qToLittleEndian<T>(value, data);
}

} // namespace

TerrainTile::TerrainTile(const QByteArray& bytes)
{
    // Must come before the field reads, which reach up to byte 56.
    if (bytes.size() < kHeaderSize) {
        qCWarning(TerrainTileLog) << "Tile is shorter than its header:" << bytes.size() << "bytes";
        return;
    }
    const char* data = bytes.constData();
    _header.west = readLE<double>(data + 0);
    _header.east = readLE<double>(data + 8);
    _header.south = readLE<double>(data + 16);
    _header.north = readLE<double>(data + 24);
    _header.minElevation = readLE<float>(data + 32);
    _header.maxElevation = readLE<float>(data + 36);
    _header.avgElevation = readLE<float>(data + 40);
    _header.noDataValue = readLE<float>(data + 44);
    _header.width = readLE<qint16>(data + 48);
    _header.height = readLE<qint16>(data + 50);
    _header.alignment = readLE<qint32>(data + 52);

    qCDebug(TerrainTileLog) << "Upper left:" << _header.west << _header.north << "Lower right:" << _header.east
                            << _header.south << "Dimensions:" << _header.width << "x" << _header.height
                            << "min" << _header.minElevation << "max" << _header.maxElevation << "avg"
                            << _header.avgElevation << "no data" << _header.noDataValue;

    // A zero extent would give a spacing of 0, by which elevation() divides, and a negative one
    // would reverse the indices.
    if (_header.east - _header.west <= 0 || _header.north - _header.south <= 0) {
        qCWarning(TerrainTileLog) << "Tile extent is infeasible";
        return;
    }
    // The 16-bit sizes are signed, so a negative value is possible and must be refused before the
    // allocation.
    if (_header.width <= 0 || _header.height <= 0) {
        qCWarning(TerrainTileLog) << "Tile dimensions are invalid:" << _header.width << "x" << _header.height;
        return;
    }
    // Only an array of exactly the size its header states is read.
    if (bytes.size() != byteSize(_header.width, _header.height)) {
        qCWarning(TerrainTileLog) << "Tile size does not match its header:" << bytes.size() << "bytes, expected"
                                  << byteSize(_header.width, _header.height);
        return;
    }
    // Grid samples lie on the tile's edges, so n samples span n - 1 intervals; raster values fill
    // cells, so n values span n cells. An extent of 1 degree gives a spacing of 0.25 with 5 grid
    // columns or with 4 raster columns.
    switch (_header.alignment) {
    case Grid:
        qCDebug(TerrainTileLog) << "TerrainTile: Grid alignment";
        _latSpacing = (_header.north - _header.south) / (_header.height - 1);
        _lonSpacing = (_header.east - _header.west) / (_header.width - 1);
        break;
    case Raster:
        qCDebug(TerrainTileLog) << "TerrainTile: Raster alignment";
        _latSpacing = (_header.north - _header.south) / _header.height;
        _lonSpacing = (_header.east - _header.west) / _header.width;
        break;
    default:
        qCWarning(TerrainTileLog) << "Internal error: alignment was not defined";
        return;
    }

    _rows = new float*[_header.height];
    for (int row = 0; row < _header.height; ++row) {
        _rows[row] = new float[_header.width];
        // In a tile 3 wide and 2 high, row 1 starts at 56 + 4 * 1 * 3 = 68 and its last float ends
        // at 80, the size byteSize gives. The 64-bit factor keeps the product from overflowing
        // int.
        const char* source = data + kHeaderSize + 4LL * row * _header.width;
        for (int column = 0; column < _header.width; ++column) {
            _rows[row][column] = readLE<float>(source + 4 * column);
        }
    }
    // Set last, once the rows are filled, since isIn and elevation take it as leave to use them.
    _valid = true;
}

TerrainTile::~TerrainTile()
{
    // A refused tile may hold a height in its header but has no rows, so the pointer decides here
    // and not the height.
    if (_rows) {
        for (int row = 0; row < _header.height; ++row) {
            delete[] _rows[row];
        }
        delete[] _rows;
    }
}

bool TerrainTile::isIn(const QGeoCoordinate& coordinate) const
{
    if (!_valid) {
        qCWarning(TerrainTileLog) << "isIn requested, but tile not valid";
        return false;
    }
    // Points on the four edges count as inside; a NaN latitude or longitude fails the comparisons
    // and yields false.
    return coordinate.latitude() >= _header.south && coordinate.latitude() <= _header.north
           && coordinate.longitude() >= _header.west && coordinate.longitude() <= _header.east;
}

double TerrainTile::elevation(const QGeoCoordinate& coordinate) const
{
    if (!_valid) {
        qCWarning(TerrainTileLog) << "Request for elevation, but tile is invalid.";
        return qQNaN();
    }
    const double columnExact = (coordinate.longitude() - _header.west) / _lonSpacing;
    // Rows are counted southwards from the northern edge, hence the reversed subtraction.
    const double rowExact = (_header.north - coordinate.latitude()) / _latSpacing;
    double columnD = -1;
    double rowD = -1;
    // Grid picks the nearest sample, raster the cell that contains the point: an exact position of
    // 1.8 gives index 2 for grid and 1 for raster.
    if (_header.alignment == Grid) {
        columnD = std::floor(columnExact + 0.5);
        rowD = std::floor(rowExact + 0.5);
    } else if (_header.alignment == Raster) {
        columnD = std::floor(columnExact);
        rowD = std::floor(rowExact);
    }
    // A width-1 grid has an infinite spacing: every longitude is column 0.
    if (std::isnan(columnD)) {
        columnD = 0;
    }
    if (std::isnan(rowD)) {
        rowD = 0;
    }
    // The range is tested on the doubles, since casting one that does not fit into int is
    // undefined. The initial -1 would be caught here too.
    if (columnD < 0 || rowD < 0 || columnD >= _header.width || rowD >= _header.height) {
        qCWarning(TerrainTileLog) << "Internal error while computing image coordinates:" << columnD << rowD;
        return qQNaN();
    }
    const int column = static_cast<int>(columnD);
    const int row = static_cast<int>(rowD);
    const float value = _rows[row][column];
    // The tolerance is tiny: floats near -9999 lie about 0.001 apart, so for such a marker this
    // amounts to an exact match.
    if (std::fabs(value - _header.noDataValue) < std::numeric_limits<float>::epsilon()) {
        qCDebug(TerrainTileLog) << "No data for coordinate. No data value:" << _header.noDataValue;
        return qQNaN();
    }
    // The header's bounds serve as a plausibility check: an outlier is logged but still returned.
    if (value < _header.minElevation) {
        qCWarning(TerrainTileLog) << "Warning: elevation read is below min elevation in tile:" << value << "<"
                                  << _header.minElevation;
    } else if (value > _header.maxElevation) {
        qCWarning(TerrainTileLog) << "Warning: elevation read is above max elevation in tile:" << value << ">"
                                  << _header.maxElevation;
    }
    return value;
}

void TerrainTile::writeHeader(QByteArray& bytes, const Header& header)
{
    // A shorter array is grown to the header size; in a longer one the bytes from 56 on keep their
    // place, because the replace below swaps equal lengths.
    if (bytes.size() < kHeaderSize) {
        bytes.resize(kHeaderSize);
    }
    // The fields fill the buffer without gaps, the last one ending at 52 + 4 = 56, so no
    // uninitialized byte reaches the output.
    char data[kHeaderSize];
    writeLE<double>(data + 0, header.west);
    writeLE<double>(data + 8, header.east);
    writeLE<double>(data + 16, header.south);
    writeLE<double>(data + 24, header.north);
    writeLE<float>(data + 32, header.minElevation);
    writeLE<float>(data + 36, header.maxElevation);
    writeLE<float>(data + 40, header.avgElevation);
    writeLE<float>(data + 44, header.noDataValue);
    writeLE<qint16>(data + 48, header.width);
    writeLE<qint16>(data + 50, header.height);
    writeLE<qint32>(data + 52, header.alignment);
    bytes.replace(0, kHeaderSize, data, kHeaderSize);
}
