#pragma once

#include <QGeoCoordinate>

#include <cstdint>
#include <vector>

class AirspaceRestriction;
class QmlObjectListModel;

// A grid over the boxes of the restriction records, so that a question about one
// coordinate tests only the records whose box holds it. It answers exactly as asking
// every record's contains() would: records with no plain box (across the date line, a
// circle around a pole, no shape) are asked every time. The records stay the
// provider's; the index must be rebuilt after any change of the lists or of a shape.
class AirspaceRestrictionIndex
{
public:
    // Takes in every polygon record of polygons and every circle record of circles.
    void rebuild(QmlObjectListModel* polygons, QmlObjectListModel* circles);
    void clear();

    // The records whose zone holds the coordinate, into out (emptied first): polygons
    // before circles, each list in its order.
    void recordsAt(const QGeoCoordinate& coordinate, std::vector<AirspaceRestriction*>& out) const;

private:
    struct Box {
        double south;
        double north;
        double west;
        double east;
    };

    int _column(double longitude) const;
    int _row(double latitude) const;
    bool _holds(uint32_t record, const QGeoCoordinate& coordinate) const;

    std::vector<AirspaceRestriction*> _records;     // list order, polygons first
    std::vector<bool>                 _isCircle;
    std::vector<uint32_t>             _unboxed;     // asked for every coordinate
    double   _south = 0.0;
    double   _north = 0.0;
    double   _west = 0.0;
    double   _east = 0.0;
    double   _cellHeight = 1.0;
    double   _cellWidth = 1.0;
    int      _rows = 0;
    int      _columns = 0;
    std::vector<uint32_t> _cellStart;               // _rows * _columns + 1 offsets into _cellRecords
    std::vector<uint32_t> _cellRecords;             // per cell, ascending record numbers
};
