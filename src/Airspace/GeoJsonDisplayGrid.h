#pragma once

#include <QGeoCoordinate>
#include <QGeoRectangle>

#include <algorithm>
#include <cstdint>
#include <vector>

// A grid over bounding boxes (the zone map objects', the zones'), so that the boxes a map
// viewport may show, or a position may lie in, are found without testing every one.
// Boxes the grid cannot hold well (across the date line, invalid, or spanning a large part
// of the grid) are kept aside and always offered.
class GeoJsonDisplayGrid
{
public:
    void build(const std::vector<QGeoRectangle>& boxes);
    void clear();

    // The boxes (by their index in the list built from, ascending, each once) that may
    // meet viewport: every box that does is among them; the caller tests each exactly.
    std::vector<uint32_t> candidates(const QGeoRectangle& viewport) const;

    // Calls visit(index) once for each box that may hold position (every box that does is
    // among them), in no set order; nothing is allocated.
    template <typename Visit>
    void forEachAt(const QGeoCoordinate& position, Visit&& visit) const
    {
        for (uint32_t box : _aside) {
            visit(box);
        }
        if (_rows == 0 || !position.isValid()) {
            return;
        }
        const double r = (position.latitude() - _south) / _cellHeight;
        const double c = (position.longitude() - _west) / _cellWidth;
        // Outside the grid no gridded box holds the position.
        if (r < 0.0 || r > _rows || c < 0.0 || c > _columns) {
            return;
        }
        const size_t cell = static_cast<size_t>(std::min(static_cast<int>(r), _rows - 1)) * _columns
                            + static_cast<size_t>(std::min(static_cast<int>(c), _columns - 1));
        for (uint32_t e = _cellStart[cell]; e < _cellStart[cell + 1]; ++e) {
            visit(_cellBoxes[e]);
        }
    }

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
