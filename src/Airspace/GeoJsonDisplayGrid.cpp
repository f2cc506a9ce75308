/*
 * Sorts bounding boxes into the cells of a uniform grid and answers which of them may meet a
 * viewport. build fits the grid to the boxes, enters each box it can hold in every cell the box
 * covers, and stores the cells one after another in a single array. candidates gathers the cells
 * under the viewport through _collect and adds the boxes kept aside. _seen and _query keep a box
 * from being taken twice, and they are written although candidates is const, so calls on one grid
 * must not overlap.
 */
#include "GeoJsonDisplayGrid.h"

#include <algorithm>
#include <cmath>

namespace {

// Edges in degrees. South below north and west below east can be relied on only after plainBox has
// returned true.
struct Box {
    double south, north, west, east;
};

// The box as plain degrees; false for one the grid does not hold (invalid, or across the
// date line, where its west edge lies east of its east edge).
bool plainBox(const QGeoRectangle& rectangle, Box& box)
{
    if (!rectangle.isValid()) {
        return false;
    }
    box = { rectangle.bottomRight().latitude(), rectangle.topLeft().latitude(), rectangle.topLeft().longitude(),
            rectangle.bottomRight().longitude() };
    return std::isfinite(box.south) && std::isfinite(box.north) && std::isfinite(box.west) && std::isfinite(box.east)
           && box.west <= box.east && box.south <= box.north;
}

} // namespace

void GeoJsonDisplayGrid::clear()
{
    _rows = 0;
    _columns = 0;
    _boxes = 0;
    _cellStart.clear();
    _cellBoxes.clear();
    _aside.clear();
    _seen.clear();
    _query = 0;
}

// Clamped to the grid, so a latitude outside lands in an edge row. With _south 40 and _cellHeight
// 0.5, latitude 41.2 gives floor(2.4) = row 2, and the northern edge itself falls into the last
// row. Needs _rows of at least 1, as clamp must not get an upper bound below its lower one.
int GeoJsonDisplayGrid::_row(double latitude) const
{
    const double r = std::floor((latitude - _south) / _cellHeight);
    return static_cast<int>(std::clamp(r, 0.0, static_cast<double>(_rows - 1)));
}

int GeoJsonDisplayGrid::_column(double longitude) const
{
    const double c = std::floor((longitude - _west) / _cellWidth);
    return static_cast<int>(std::clamp(c, 0.0, static_cast<double>(_columns - 1)));
}

void GeoJsonDisplayGrid::build(const std::vector<QGeoRectangle>& rectangles)
{
    clear();
    _boxes = static_cast<uint32_t>(rectangles.size());
    _seen.assign(rectangles.size(), 0);

    std::vector<Box> boxes(rectangles.size());
    std::vector<bool> gridded(rectangles.size(), false);
    // Start values are turned round so that the first box replaces them.
    double south = 90.0, north = -90.0, west = 180.0, east = -180.0;
    size_t count = 0;
    for (size_t i = 0; i < rectangles.size(); ++i) {
        if (!plainBox(rectangles[i], boxes[i])) {
            _aside.push_back(static_cast<uint32_t>(i));
            continue;
        }
        gridded[i] = true;
        ++count;
        south = std::min(south, boxes[i].south);
        north = std::max(north, boxes[i].north);
        west = std::min(west, boxes[i].west);
        east = std::max(east, boxes[i].east);
    }
    if (count == 0) {
        return;
    }

    // About as many cells as boxes: 10 boxes give 4 by 4, and 100000 would give 317 a side but
    // stop at 256.
    const int side = std::clamp(static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count)))), 1, kMaxSide);
    _rows = side;
    _columns = side;
    _south = south;
    _west = west;
    // Boxes that all lie on one latitude give no height; 1.0 avoids a division by zero in _row.
    _cellHeight = north > south ? (north - south) / _rows : 1.0;
    _cellWidth = east > west ? (east - west) / _columns : 1.0;

    // Boxes spanning many cells would fill the grid with copies of themselves.
    for (size_t i = 0; i < boxes.size(); ++i) {
        if (!gridded[i]) {
            continue;
        }
        // Rows times columns covered: 8 by 8 is 64 and stays, 9 by 8 is 72 and goes aside. This
        // uses _row and _column, so the grid's size and origin must be set by now.
        const qint64 cells = qint64(_row(boxes[i].north) - _row(boxes[i].south) + 1)
                             * qint64(_column(boxes[i].east) - _column(boxes[i].west) + 1);
        if (cells > kMaxCellsPerBox) {
            gridded[i] = false;
            _aside.push_back(static_cast<uint32_t>(i));
        }
    }
    std::sort(_aside.begin(), _aside.end());

    // Counts are kept one place to the right, so that the running sum turns them into start
    // offsets. Cells holding 2, 0 and 3 boxes give 0, 2, 0, 3 and then 0, 2, 2, 5: the last cell
    // owns entries 2 to 4.
    std::vector<uint32_t> counts(static_cast<size_t>(_rows) * _columns + 1, 0);
    const auto forEachCell = [&](size_t i, auto&& visit) {
        for (int r = _row(boxes[i].south); r <= _row(boxes[i].north); ++r) {
            for (int c = _column(boxes[i].west); c <= _column(boxes[i].east); ++c) {
                visit(static_cast<size_t>(r) * _columns + c);
            }
        }
    };
    for (size_t i = 0; i < boxes.size(); ++i) {
        if (gridded[i]) {
            forEachCell(i, [&](size_t cell) { ++counts[cell + 1]; });
        }
    }
    for (size_t c = 1; c < counts.size(); ++c) {
        counts[c] += counts[c - 1];
    }
    _cellStart = counts;
    _cellBoxes.resize(_cellStart.back());
    // Next free entry of each cell; a copy, because _cellStart has to keep the starts.
    std::vector<uint32_t> fill(_cellStart.begin(), _cellStart.end() - 1);
    for (size_t i = 0; i < boxes.size(); ++i) {
        if (gridded[i]) {
            forEachCell(i, [&](size_t cell) { _cellBoxes[fill[cell]++] = static_cast<uint32_t>(i); });
        }
    }
}

void GeoJsonDisplayGrid::_collect(double south, double north, double west, double east,
                                  std::vector<uint32_t>& out) const
{
    const double gridNorth = _south + _cellHeight * _rows;
    const double gridEast = _west + _cellWidth * _columns;
    // Outside the grid no gridded box can meet the range.
    if (north < _south || south > gridNorth || east < _west || west > gridEast) {
        return;
    }
    for (int r = _row(south); r <= _row(north); ++r) {
        for (int c = _column(west); c <= _column(east); ++c) {
            const size_t cell = static_cast<size_t>(r) * _columns + c;
            for (uint32_t e = _cellStart[cell]; e < _cellStart[cell + 1]; ++e) {
                const uint32_t box = _cellBoxes[e];
                if (_seen[box] != _query) {
                    _seen[box] = _query;
                    out.push_back(box);
                }
            }
        }
    }
}

std::vector<uint32_t> GeoJsonDisplayGrid::candidates(const QGeoRectangle& viewport) const
{
    std::vector<uint32_t> out;
    // An invalid viewport gets nothing, not even the boxes kept aside.
    if (_boxes == 0 || !viewport.isValid()) {
        return out;
    }
    if (++_query == 0) {
        // The counter went round: forget every older mark.
        std::fill(_seen.begin(), _seen.end(), 0);
        // 0 is the mark of a box that was never taken, so it cannot serve as a query number.
        _query = 1;
    }
    for (uint32_t box : _aside) {
        _seen[box] = _query;
        out.push_back(box);
    }
    if (_rows > 0) {
        const double south = viewport.bottomRight().latitude();
        const double north = viewport.topLeft().latitude();
        const double west = viewport.topLeft().longitude();
        const double east = viewport.bottomRight().longitude();
        if (west <= east) {
            _collect(south, north, west, east, out);
        } else {
            // A viewport across the date line: its two sides.
            _collect(south, north, west, 180.0, out);
            _collect(south, north, -180.0, east, out);
        }
    }
    // Cells yield boxes in grid order; the document relies on list order when it fills its models.
    std::sort(out.begin(), out.end());
    return out;
}
