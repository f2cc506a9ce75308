#pragma once

#include "OrvLoggingCategory.h"

#include <QtCore/QByteArray>
#include <QtPositioning/QGeoCoordinate>

ORV_DECLARE_LOGGING_CATEGORY(TerrainTileLog)

/// One elevation tile in the program's binary form: a 56-byte little-endian header
/// (extent, minimum, maximum and average height, no-data value, width, height,
/// alignment) followed by width x height floats, row 0 north, column 0 west.
class TerrainTile
{
public:
    enum Alignment { Grid = 0, Raster = 1 };

    static constexpr int kHeaderSize = 56;

    struct Header
    {
        double west = 0;
        double east = 0;
        double south = 0;
        double north = 0;
        float minElevation = 0;
        float maxElevation = 0;
        float avgElevation = 0;
        float noDataValue = 0;
        qint16 width = 0;
        qint16 height = 0;
        qint32 alignment = Grid;
    };

    explicit TerrainTile(const QByteArray& bytes);
    ~TerrainTile();
    TerrainTile(const TerrainTile&) = delete;
    TerrainTile& operator=(const TerrainTile&) = delete;

    bool isValid() const { return _valid; }
    bool isIn(const QGeoCoordinate& coordinate) const;
    /// The height in metres, NaN where the tile has none.
    double elevation(const QGeoCoordinate& coordinate) const;

    float minElevation() const { return _header.minElevation; }
    float maxElevation() const { return _header.maxElevation; }
    float avgElevation() const { return _header.avgElevation; }
    const Header& header() const { return _header; }

    /// Writes a header at the start of a tile's bytes, which must hold at least kHeaderSize bytes.
    static void writeHeader(QByteArray& bytes, const Header& header);
    /// The byte count of a tile of this size.
    static qint64 byteSize(int width, int height) { return kHeaderSize + 4LL * width * height; }

private:
    Header _header;
    float** _rows = nullptr;
    double _latSpacing = 0;
    double _lonSpacing = 0;
    bool _valid = false;
};
