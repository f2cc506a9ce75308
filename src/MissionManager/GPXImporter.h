#pragma once

#include <QGeoCoordinate>
#include <QList>
#include <QString>

class QFile;
class QXmlStreamReader;

// Reads the points of a GPX file for one import: its waypoints (wpt), route points
// (rtept) and track points (trkpt) in file order, each with the last "ele" it holds as
// altitude. Elements are matched by local name, so a namespace prefix does not matter.
// GPX elevations are metres above mean sea level.
class GPXImporter
{
public:
    enum class Kind { Waypoint, RoutePoint, TrackPoint };

    struct Point {
        QGeoCoordinate coordinate;  // altitude: the elevation, NaN without one
        Kind kind = Kind::Waypoint;
        bool hasElevation() const { return !qIsNaN(coordinate.altitude()); }
    };

    // Opens the file when it is not open, reads it and closes it. True when the XML was
    // read to its end without an error; a file without points is no error here.
    bool loadGpxFromFile(QFile& file, QString& errorString);
    // A malformed document keeps no point at all.
    void parseGPX(QXmlStreamReader& reader, QString& errorString);

    // Reading stops, keeping no point, when the file holds more than this many points
    // (0: no bound).
    void setMaxPoints(int maxPoints) { _maxPoints = maxPoints; }
    bool tooManyPoints() const { return _tooManyPoints; }

    // The points with their kind; a point without a usable "ele" has a NaN altitude.
    QList<Point> points() const { return _points; }
    // The points' coordinates, altitude 0 where a point has no elevation.
    QList<QGeoCoordinate> waypoints() const;

private:
    QList<Point> _points;
    int _maxPoints = 0;
    bool _tooManyPoints = false;
};
