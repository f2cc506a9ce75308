/*
 * Finds the zones that hold a coordinate without testing all of them. rebuild() numbers the
 * records, polygons first, puts a box around each where it can and enters its number in the grid
 * cells the box touches. recordsAt() looks up one cell, merges it with the records kept outside
 * the grid and lets each candidate's own contains() decide. The index holds bare pointers, so it
 * must be cleared or rebuilt before a record is deleted.
 */
#include "AirspaceRestrictionIndex.h"

#include "AirspaceRestriction.h"
#include "QmlObjectListModel.h"

#include <algorithm>
#include <cmath>

namespace {

// The sphere QGeoCoordinate::distanceTo measures on, in metres.
constexpr double kEarthRadius = 6371007.2;
// At most this many rows and columns, and cells per record; a record past that is
// asked every time rather than filling the grid.
constexpr int kMaxSide = 512;
constexpr long kMaxCellsPerRecord = 4096;

// Degrees per radian; dividing by it turns degrees into radians.
constexpr double kDegrees = 180.0 / M_PI;

// A box in plain degrees around every coordinate the circle holds, with room to spare
// for the rounding of its distance test; false where there is no such box.
bool circleBox(const QGeoCircle& circle, double* south, double* north, double* west, double* east)
{
    const QGeoCoordinate centre = circle.center();
    const double radius = circle.radius();
    // The negated comparison also turns away a NaN radius.
    if (!centre.isValid() || !(radius >= 0.0) || !std::isfinite(radius)) {
        return false;
    }
    // One percent is added, and a tiny constant keeps the box from shrinking to a point at radius
    // 0. A radius of 1000 m gives about 0.0001585 radians, or 0.00908 degrees to the north and
    // south.
    const double angle = radius / kEarthRadius * 1.01 + 1e-9;
    if (angle >= M_PI / 4) {
        return false;
    }
    const double lat = centre.latitude();
    const double dLat = angle * kDegrees;
    // A circle that reaches a pole touches every longitude there, so it has no west or east edge.
    if (lat + dLat >= 90.0 || lat - dLat <= -90.0) {
        return false;
    }
    // Farthest east and west a point within the angle reaches on the sphere.
    const double ratio = std::sin(angle) / std::cos(lat / kDegrees);
    // Keeps asin() within its domain when rounding close to a pole brings the ratio to 1. At
    // latitude 60 the cosine is 0.5, so 0.00908 degrees of latitude become about 0.0182 of
    // longitude.
    if (!(ratio < 1.0)) {
        return false;
    }
    const double dLon = std::asin(ratio) * kDegrees;
    const double lon = centre.longitude();
    if (lon - dLon < -180.0 || lon + dLon > 180.0) {
        return false;
    }
    *south = lat - dLat;
    *north = lat + dLat;
    *west = lon - dLon;
    *east = lon + dLon;
    return true;
}

// Works on its own copy, since nth_element reorders the values. An even count yields the upper
// middle one: 1, 2, 3, 4 gives 3. The list must not be empty, which rebuild() ensures by returning
// early.
double median(std::vector<double> values)
{
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

} // namespace

void AirspaceRestrictionIndex::clear()
{
    _records.clear();
    _isCircle.clear();
    _unboxed.clear();
    // Zero rows tell recordsAt() to leave the grid alone, so the old span values need no reset.
    _rows = 0;
    _columns = 0;
    _cellStart.clear();
    _cellRecords.clear();
}

void AirspaceRestrictionIndex::rebuild(QmlObjectListModel* polygons, QmlObjectListModel* circles)
{
    clear();
    std::vector<Box> boxes;
    std::vector<uint32_t> boxed;
    // A record's number is its position in _records, and _isCircle grows in step with it. Both
    // boxed and _unboxed therefore receive ascending numbers.
    const auto take = [&](AirspaceRestriction* record, bool isCircle, bool hasBox, const Box& box) {
        const auto number = static_cast<uint32_t>(_records.size());
        _records.push_back(record);
        _isCircle.push_back(isCircle);
        if (hasBox) {
            boxed.push_back(number);
            boxes.push_back(box);
        } else {
            _unboxed.push_back(number);
        }
    };
    if (polygons) {
        for (int i = 0; i < polygons->count(); ++i) {
            // An entry of another type is skipped and takes no number, so record numbers can
            // differ from list positions.
            auto* polygon = qobject_cast<AirspacePolygonRestriction*>(polygons->get(i));
            if (polygon) {
                Box box{};
                const bool hasBox = polygon->planarBox(&box.south, &box.north, &box.west, &box.east);
                take(polygon, false, hasBox, box);
            }
        }
    }
    if (circles) {
        for (int i = 0; i < circles->count(); ++i) {
            auto* circle = qobject_cast<AirspaceCircularRestriction*>(circles->get(i));
            if (circle) {
                Box box{};
                const bool hasBox = circleBox(circle->circle(), &box.south, &box.north, &box.west, &box.east);
                take(circle, true, hasBox, box);
            }
        }
    }
    // With no grid, recordsAt() asks just the unboxed records, which are already in ascending
    // order.
    if (boxes.empty()) {
        return;
    }

    // The grid spans the boxes; a cell is about as large as a middling box.
    double south = boxes.front().south, north = boxes.front().north;
    double west = boxes.front().west, east = boxes.front().east;
    std::vector<double> heights, widths;
    heights.reserve(boxes.size());
    widths.reserve(boxes.size());
    for (const Box& box : boxes) {
        south = std::min(south, box.south);
        north = std::max(north, box.north);
        west = std::min(west, box.west);
        east = std::max(east, box.east);
        heights.push_back(box.north - box.south);
        widths.push_back(box.east - box.west);
    }
    // _row() and _column() read these corners, the counts and the cell sizes, so all of them must
    // be set before the first box is placed.
    _south = south;
    _west = west;
    const double spanY = north - south;
    const double spanX = east - west;
    // A span of 10 degrees with a median height of 0.5 gives 20 rows. A median of 0.001, or of 0,
    // is raised to 10/512, which gives 512 rows and avoids dividing by zero.
    _rows = spanY > 0.0 ? std::clamp(static_cast<int>(spanY / std::max(median(heights), spanY / kMaxSide)), 1, kMaxSide) : 1;
    _columns = spanX > 0.0 ? std::clamp(static_cast<int>(spanX / std::max(median(widths), spanX / kMaxSide)), 1, kMaxSide) : 1;
    // Rows fill the span exactly; a span of zero takes 1.0 so that _row() has a divisor.
    _cellHeight = spanY > 0.0 ? spanY / _rows : 1.0;
    _cellWidth = spanX > 0.0 ? spanX / _columns : 1.0;

    // Counted, then filled: every cell's records in ascending order.
    _cellStart.assign(static_cast<size_t>(_rows) * _columns + 1, 0);
    std::vector<bool> spread(boxes.size(), true);
    for (size_t b = 0; b < boxes.size(); ++b) {
        const Box& box = boxes[b];
        const long cells = long(_row(box.north) - _row(box.south) + 1) * (_column(box.east) - _column(box.west) + 1);
        // A box over 64 by 64 cells makes 4096 and still goes into the grid; 65 by 64 makes 4160
        // and does not.
        if (cells > kMaxCellsPerRecord) {
            spread[b] = false;
            continue;
        }
        for (int r = _row(box.south); r <= _row(box.north); ++r) {
            for (int c = _column(box.west); c <= _column(box.east); ++c) {
                // Each count is stored one place late, so that the running sum below turns it into
                // the start of its own cell.
                ++_cellStart[static_cast<size_t>(r) * _columns + c + 1];
            }
        }
    }
    // Counts 2, 0, 3 are held as 0, 2, 0, 3 and become 0, 2, 2, 5: the second cell is empty and
    // the third owns entries 2 to 4.
    for (size_t i = 1; i < _cellStart.size(); ++i) {
        _cellStart[i] += _cellStart[i - 1];
    }
    _cellRecords.resize(_cellStart.back());
    // The next free entry of each cell, in a copy because _cellStart must keep the starts for
    // lookups.
    std::vector<uint32_t> fill(_cellStart.begin(), _cellStart.end() - 1);
    for (size_t b = 0; b < boxes.size(); ++b) {
        if (!spread[b]) {
            _unboxed.push_back(boxed[b]);
            continue;
        }
        const Box& box = boxes[b];
        for (int r = _row(box.south); r <= _row(box.north); ++r) {
            for (int c = _column(box.west); c <= _column(box.east); ++c) {
                _cellRecords[fill[static_cast<size_t>(r) * _columns + c]++] = boxed[b];
            }
        }
    }
    // Oversized records were appended after the ones without a box; the merge in recordsAt() needs
    // ascending numbers.
    std::sort(_unboxed.begin(), _unboxed.end());
    _north = north;
    _east = east;
}

int AirspaceRestrictionIndex::_row(double latitude) const
{
    // A latitude on the north edge would fall one row too far: with 20 rows of 0.5 from 0,
    // latitude 10 gives 20 and is clamped to 19.
    return std::clamp(static_cast<int>(std::floor((latitude - _south) / _cellHeight)), 0, _rows - 1);
}

int AirspaceRestrictionIndex::_column(double longitude) const
{
    return std::clamp(static_cast<int>(std::floor((longitude - _west) / _cellWidth)), 0, _columns - 1);
}

bool AirspaceRestrictionIndex::_holds(uint32_t record, const QGeoCoordinate& coordinate) const
{
    // The static casts hold because rebuild() sets this flag from the type its qobject_cast
    // confirmed.
    if (_isCircle[record]) {
        return static_cast<const AirspaceCircularRestriction*>(_records[record])->contains(coordinate);
    }
    return static_cast<const AirspacePolygonRestriction*>(_records[record])->contains(coordinate);
}

void AirspaceRestrictionIndex::recordsAt(const QGeoCoordinate& coordinate, std::vector<AirspaceRestriction*>& out) const
{
    out.clear();
    const double lat = coordinate.latitude();
    const double lon = coordinate.longitude();
    const uint32_t* cell = nullptr;
    const uint32_t* cellEnd = nullptr;
    // Outside the grid's span no box holds the coordinate (NaN is outside too).
    if (_rows > 0 && lat >= _south && lat <= _north && lon >= _west && lon <= _east) {
        const size_t index = static_cast<size_t>(_row(lat)) * _columns + _column(lon);
        cell = _cellRecords.data() + _cellStart[index];
        cellEnd = _cellRecords.data() + _cellStart[index + 1];
    }
    // The cell's records and the unboxed ones, merged into list order.
    auto unboxed = _unboxed.cbegin();
    // A record is in the grid or in _unboxed, not both, so none is reported twice. Cell 1, 4 and
    // unboxed 2 come out as 1, 2, 4. Outside the span both cell pointers are null, and only the
    // unboxed ones are asked.
    while (cell != cellEnd || unboxed != _unboxed.cend()) {
        uint32_t record;
        if (unboxed == _unboxed.cend() || (cell != cellEnd && *cell < *unboxed)) {
            record = *cell++;
        } else {
            record = *unboxed++;
        }
        if (_holds(record, coordinate)) {
            out.push_back(_records[record]);
        }
    }
}
