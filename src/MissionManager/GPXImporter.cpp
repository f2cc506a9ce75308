/*
 * Walks the XML once as a stream and collects the points it meets, so that routes and tracks end
 * up flattened in one list. parseGPX first clears the result of an earlier run and then keeps all
 * usable points or none; loadGpxFromFile wraps it in opening and closing the file, and waypoints
 * derives plain coordinates from the list.
 */
#include "GPXImporter.h"

#include <QFile>
#include <QXmlStreamReader>

#include <cmath>

namespace {

// Leaves kind untouched when the name is no point element, and serves start and end tags alike.
bool pointKind(const QXmlStreamReader& reader, GPXImporter::Kind& kind)
{
    const QStringRef name = reader.name();
    if (name == QLatin1String("wpt")) {
        kind = GPXImporter::Kind::Waypoint;
    } else if (name == QLatin1String("rtept")) {
        kind = GPXImporter::Kind::RoutePoint;
    } else if (name == QLatin1String("trkpt")) {
        kind = GPXImporter::Kind::TrackPoint;
    } else {
        return false;
    }
    return true;
}

} // namespace

bool GPXImporter::loadGpxFromFile(QFile& file, QString& errorString)
{
    if (!file.isOpen() && !file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        errorString = QStringLiteral("Failed to open GPX file:") + file.fileName();
        return false;
    }

    QXmlStreamReader reader(&file);
    parseGPX(reader, errorString);
    file.close();
    // Too many points also gives false, but errorString is then left as the caller passed it;
    // tooManyPoints() tells the two cases apart.
    return !reader.hasError() && !_tooManyPoints;
}

void GPXImporter::parseGPX(QXmlStreamReader& reader, QString& errorString)
{
    _points.clear();
    _tooManyPoints = false;

    while (!reader.atEnd() && !reader.hasError()) {
        Kind kind = Kind::Waypoint;
        if (reader.readNext() != QXmlStreamReader::StartElement || !pointKind(reader, kind)) {
            continue;
        }

        bool latOk = false;
        bool lonOk = false;
        const QXmlStreamAttributes attributes = reader.attributes();
        const double latitude = attributes.value(QLatin1String("lat")).toDouble(&latOk);
        const double longitude = attributes.value(QLatin1String("lon")).toDouble(&lonOk);
        double altitude = qQNaN();

        Kind inner = kind;
        // Reads on to the point's end tag. inner only satisfies the call, so kind keeps what the
        // start tag gave.
        while (!reader.atEnd() && !reader.hasError()) {
            const QXmlStreamReader::TokenType token = reader.readNext();
            if (token == QXmlStreamReader::EndElement && pointKind(reader, inner)) {
                break;
            }
            if (token == QXmlStreamReader::StartElement && reader.name() == QLatin1String("ele")) {
                // A later "ele" replaces an earlier one; text that is no number is no
                // elevation.
                bool eleOk = false;
                const double ele = reader.readElementText().toDouble(&eleOk);
                altitude = eleOk && std::isfinite(ele) ? ele : qQNaN();
            }
        }

        // A point whose lat or lon is missing or no number is skipped, and reading goes on.
        if (latOk && lonOk) {
            Point point;
            point.coordinate = QGeoCoordinate(latitude, longitude, altitude);
            point.kind = kind;
            _points.append(point);
            // With a bound of 1000 the 1000th point is kept and the 1001st ends the import.
            if (_maxPoints > 0 && _points.count() > _maxPoints) {
                _tooManyPoints = true;
                _points.clear();
                return;
            }
        }
    }

    if (reader.hasError()) {
        errorString = QStringLiteral("Error parsing GPX file:") + reader.errorString();
        _points.clear();
    }
}

QList<QGeoCoordinate> GPXImporter::waypoints() const
{
    QList<QGeoCoordinate> coordinates;
    coordinates.reserve(_points.count());
    for (const Point& point : _points) {
        QGeoCoordinate coordinate = point.coordinate;
        if (!point.hasElevation()) {
            coordinate.setAltitude(0);
        }
        coordinates.append(coordinate);
    }
    return coordinates;
}
