#pragma once

#include <QGeoRectangle>

#include <cstdint>
#include <vector>

// A grid over the bounding boxes of the zone map objects, so that the objects a map
// viewport may show are found without testing every one. Boxes the grid cannot hold
// well (across the date line, invalid, or spanning a large part of the grid) are kept
// aside and always offered.
class GeoJsonDisplayGrid
{
public:
    void build(const std::vector<QGeoRectangle>& boxes);
    void clear();

    // The boxes (by their index in the list built from, ascending, each once) that may
    // meet viewport: every box that does is among them; the caller tests each exactly.
    std::vector<uint32_t> candidates(const QGeoRectangle& viewport) const;

    // Cells a box may cover before it is kept aside.
    static constexpr int kMaxCellsPerBox = 64;
    static constexpr int kMaxSide = 256;

private:
    void _collect(double south, double north, double west, double east, std::vector<uint32_t>& out) const;
    int _row(double latitude) const;
    int _column(double longitude) const;

    double                  _south = 0.0;
    double                  _west = 0.0;
    double                  _cellHeight = 1.0;
    double                  _cellWidth = 1.0;
    int                     _rows = 0;
    int                     _columns = 0;
    uint32_t                _boxes = 0;
    std::vector<uint32_t>   _cellStart;     // _rows * _columns + 1 offsets into _cellBoxes
    std::vector<uint32_t>   _cellBoxes;
    std::vector<uint32_t>   _aside;
    mutable std::vector<uint32_t> _seen;    // per box: the query that last took it
    mutable uint32_t        _query = 0;
};
