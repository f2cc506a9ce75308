#pragma once

#include <QGeoCoordinate>
#include <QList>
#include <QString>

class QFile;
class QXmlStreamReader;

// Reads the points of a GPX file for one import: its waypoints (wpt) and track points
// (trkpt) in file order, each with the last "ele" it holds as altitude (0 without one).
// Elements are matched by local name, so a namespace prefix does not matter; route
// points and everything else are passed over. GPX elevations are metres above mean sea
// level.
class GPXImporter
{
public:
    // Opens the file when it is not open, reads it and closes it. True when the XML was
    // read to its end without an error; a file without points is no error here.
    bool loadGpxFromFile(QFile& file, QString& errorString);
    // A malformed document keeps no point at all.
    void parseGPX(QXmlStreamReader& reader, QString& errorString);

    QList<QGeoCoordinate> waypoints() const { return _waypoints; }

private:
    QList<QGeoCoordinate> _waypoints;
};
