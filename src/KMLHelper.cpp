#include "KMLHelper.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtXml/QDomElement>
#include <QtXml/QDomNodeList>

#include "Utility/FileUtils.h"
#include "Utility/XmlDepth.h"

namespace {

// Converts one decimal number, surrounded by optional blanks. Locale-free;
// refuses anything that is not entirely a number.
bool readNumber(const char* begin, const char* end, double& value)
{
    while (begin < end && (*begin == ' ' || *begin == '\t')) {
        ++begin;
    }
    while (end > begin && (end[-1] == ' ' || end[-1] == '\t')) {
        --end;
    }
    if (begin < end && *begin == '+') {
        ++begin;
    }
    if (begin == end) {
        return false;
    }
    const std::from_chars_result result = std::from_chars(begin, end, value);
    return result.ec == std::errc() && result.ptr == end && std::isfinite(value);
}

// Reads one "longitude,latitude[,altitude...]" tuple. Altitude and further
// values are ignored; a tuple without a latitude or with text that is no
// number fails.
bool readTuple(const QStringRef& tuple, QGeoCoordinate& coord)
{
    // Numbers are ASCII; anything else makes the tuple invalid anyway.
    char buffer[128];
    const int length = tuple.size();
    if (length >= int(sizeof(buffer))) {
        return false;
    }
    const QChar* data = tuple.constData();
    for (int i = 0; i < length; ++i) {
        const ushort c = data[i].unicode();
        if (c > 0x7F) {
            return false;
        }
        buffer[i] = char(c);
    }
    const char* end = buffer + length;
    const char* firstComma = std::find(static_cast<const char*>(buffer), end, ',');
    if (firstComma == end) {
        return false;
    }
    const char* secondComma = std::find(firstComma + 1, end, ',');

    double lon = 0.0;
    double lat = 0.0;
    if (!readNumber(buffer, firstComma, lon) || !readNumber(firstComma + 1, secondComma, lat)) {
        return false;
    }
    // Longitude and latitude on the globe, as the shape file reader asks too.
    if (std::fabs(lat) > 90.0 || std::fabs(lon) > 180.0) {
        return false;
    }
    coord = QGeoCoordinate();
    coord.setLatitude(lat);
    coord.setLongitude(lon);
    return true;
}

// Reads a coordinates text of tuples separated by white space (line breaks
// included). On a bad tuple the offending text is returned in badTuple and
// the result is false.
bool readCoordinates(const QString& text, QList<QGeoCoordinate>& coords, QString& badTuple)
{
    const QChar* data = text.constData();
    const int size = text.size();
    int i = 0;
    while (i < size) {
        while (i < size && data[i].isSpace()) {
            ++i;
        }
        if (i >= size) {
            break;
        }
        const int start = i;
        while (i < size && !data[i].isSpace()) {
            ++i;
        }
        const QStringRef tuple(&text, start, i - start);
        QGeoCoordinate coord;
        if (!readTuple(tuple, coord)) {
            badTuple = tuple.toString();
            return false;
        }
        coords.append(coord);
    }
    return true;
}

bool sameVertex(const QGeoCoordinate& a, const QGeoCoordinate& b)
{
    return a.latitude() == b.latitude() && a.longitude() == b.longitude();
}

// Turns the tuples of a linear ring into the vertices of a polygon: the
// closing repeat of the first vertex is dropped, and the ring is made to run
// clockwise with north up.
void makePolygonRing(QList<QGeoCoordinate>& ring)
{
    if (!ring.isEmpty() && sameVertex(ring.first(), ring.last())) {
        ring.removeLast();
    }

    double sum = 0.0;
    for (int i = 0; i < ring.count(); ++i) {
        const QGeoCoordinate& a = ring.at(i);
        const QGeoCoordinate& b = ring.at((i + 1) % ring.count());
        sum += (b.longitude() - a.longitude()) * (b.latitude() + a.latitude());
    }
    if (sum < 0.0) {
        std::reverse(ring.begin(), ring.end());
    }
}

QDomElement polygonCoordinatesElement(const QDomElement& polygon)
{
    return polygon.firstChildElement(QStringLiteral("outerBoundaryIs"))
        .firstChildElement(QStringLiteral("LinearRing"))
        .firstChildElement(QStringLiteral("coordinates"));
}

} // namespace

QDomDocument KMLHelper::_loadFile(const QString& kmlFile, QString& errorString)
{
    errorString.clear();

    QFile file(kmlFile);
    if (!file.exists()) {
        errorString = tr(_errorPrefix).arg(tr("File not found: %1").arg(kmlFile));
        return QDomDocument();
    }

    if (!file.open(QIODevice::ReadOnly)) {
        errorString = tr(_errorPrefix).arg(tr("Unable to open file: %1 error: $%2").arg(kmlFile, file.errorString()));
        return QDomDocument();
    }

    const QByteArray bytes = file.readAll();
    QString depthError;
    if (!XmlDepth::check(bytes, depthError)) {
        errorString = tr(_errorPrefix).arg(tr("Unable to parse KML file: %1 error: %2").arg(kmlFile, depthError));
        return QDomDocument();
    }

    QDomDocument doc;
    QString errorMessage;
    int errorLine = 0;
    if (!doc.setContent(bytes, false, &errorMessage, &errorLine)) {
        errorString = tr(_errorPrefix).arg(
            tr("Unable to parse KML file: %1 error: %2 line: %3").arg(kmlFile, errorMessage).arg(errorLine));
        return QDomDocument();
    }

    return doc;
}

ShapeFileHelper::ShapeInfo KMLHelper::shapeInfo(const QString& kmlFile)
{
    ShapeFileHelper::ShapeInfo info;
    const QDomDocument doc = _loadFile(kmlFile, info.errorString);
    if (!info.errorString.isEmpty()) {
        info.shapeType = ShapeFileHelper::Error;
        return info;
    }

    if (!doc.elementsByTagName(QStringLiteral("LineString")).isEmpty()) {
        info.shapeType = ShapeFileHelper::Polyline;
    } else if (!doc.elementsByTagName(QStringLiteral("Polygon")).isEmpty()) {
        info.shapeType = ShapeFileHelper::Polygon;
    } else if (!doc.elementsByTagName(QStringLiteral("Point")).isEmpty()) {
        info.shapeType = ShapeFileHelper::Point;
    } else {
        info.shapeType = ShapeFileHelper::Error;
        info.errorString = tr(_errorPrefix).arg(tr("No supported type found in KML file."));
    }
    return info;
}

ShapeFileHelper::ShapeType KMLHelper::shapeType(const QString& kmlFile) const
{
    return shapeInfo(kmlFile).shapeType;
}

ShapeFileHelper::ShapeType KMLHelper::shapeTypeFromUrl(const QUrl& url) const
{
    return shapeType(FileUtils::toLocalFile(url));
}

bool KMLHelper::loadPolygonFromFile(const QString& kmlFile, QList<QGeoCoordinate>& vertices, QString& errorString)
{
    errorString.clear();
    vertices.clear();

    const QDomDocument doc = _loadFile(kmlFile, errorString);
    if (!errorString.isEmpty()) {
        return false;
    }

    const QDomNodeList polygons = doc.elementsByTagName(QStringLiteral("Polygon"));
    if (polygons.isEmpty()) {
        errorString = tr(_errorPrefix).arg(tr("Unable to find Polygon node in KML"));
        return false;
    }

    const QDomElement coordinates = polygonCoordinatesElement(polygons.item(0).toElement());
    if (coordinates.isNull()) {
        errorString = tr(_errorPrefix).arg(tr("Internal error: Unable to find coordinates node in KML"));
        return false;
    }

    QList<QGeoCoordinate> ring;
    QString badTuple;
    if (!readCoordinates(coordinates.text(), ring, badTuple)) {
        errorString = tr(_errorPrefix).arg(tr("Invalid coordinate in KML: %1").arg(badTuple));
        return false;
    }
    makePolygonRing(ring);
    if (ring.count() < 3) {
        errorString = tr(_errorPrefix).arg(tr("The polygon in the KML file has %1 vertices; a polygon needs at least 3.").arg(ring.count()));
        return false;
    }

    vertices = ring;
    return true;
}

bool KMLHelper::loadPolylineFromFile(const QString& kmlFile, QList<QGeoCoordinate>& coords, QString& errorString)
{
    errorString.clear();
    coords.clear();

    const QDomDocument doc = _loadFile(kmlFile, errorString);
    if (!errorString.isEmpty()) {
        return false;
    }

    const QDomNodeList lineStrings = doc.elementsByTagName(QStringLiteral("LineString"));
    if (lineStrings.isEmpty()) {
        errorString = tr(_errorPrefix).arg(tr("Unable to find LineString node in KML"));
        return false;
    }

    const QDomElement coordinates = lineStrings.item(0).toElement().firstChildElement(QStringLiteral("coordinates"));
    if (coordinates.isNull()) {
        errorString = tr(_errorPrefix).arg(tr("Internal error: Unable to find coordinates node in KML"));
        return false;
    }

    QList<QGeoCoordinate> line;
    QString badTuple;
    if (!readCoordinates(coordinates.text(), line, badTuple)) {
        errorString = tr(_errorPrefix).arg(tr("Invalid coordinate in KML: %1").arg(badTuple));
        return false;
    }

    if (line.count() < 2) {
        errorString = tr(_errorPrefix).arg(tr("The line in the KML file has %1 points; a line needs at least 2.").arg(line.count()));
        return false;
    }

    coords = line;
    return true;
}

KMLHelper::MultiShapeResult KMLHelper::loadMultiPolygonFromFile(const QString& kmlFile)
{
    MultiShapeResult result;
    QString& errorString = result.second;

    const QDomDocument doc = _loadFile(kmlFile, errorString);
    if (!errorString.isEmpty()) {
        return result;
    }

    const QDomNodeList polygons = doc.elementsByTagName(QStringLiteral("Polygon"));
    if (polygons.isEmpty()) {
        errorString = tr(_errorPrefix).arg(tr("Unable to find Polygon node in KML"));
        return result;
    }

    for (int i = 0; i < polygons.count(); ++i) {
        const QDomElement coordinates = polygonCoordinatesElement(polygons.item(i).toElement());
        if (coordinates.isNull()) {
            errorString = tr(_errorPrefix).arg(tr("Internal error: Unable to find coordinates node in KML"));
            return result;
        }
        QList<QGeoCoordinate> ring;
        QString badTuple;
        if (!readCoordinates(coordinates.text(), ring, badTuple)) {
            errorString = tr(_errorPrefix).arg(tr("Invalid coordinate in KML: %1").arg(badTuple));
            return result;
        }
        makePolygonRing(ring);
        if (ring.count() < 3) {
            errorString = tr(_errorPrefix).arg(tr("The polygon in the KML file has %1 vertices; a polygon needs at least 3.").arg(ring.count()));
            return result;
        }
        result.first.append(ring);
    }
    return result;
}

KMLHelper::MultiShapeResult KMLHelper::loadMultiPolylineFromFile(const QString& kmlFile)
{
    MultiShapeResult result;
    QString& errorString = result.second;

    const QDomDocument doc = _loadFile(kmlFile, errorString);
    if (!errorString.isEmpty()) {
        return result;
    }

    const QDomNodeList lineStrings = doc.elementsByTagName(QStringLiteral("LineString"));
    if (lineStrings.isEmpty()) {
        errorString = tr(_errorPrefix).arg(tr("Unable to find LineString node in KML"));
        return result;
    }

    for (int i = 0; i < lineStrings.count(); ++i) {
        const QDomElement coordinates = lineStrings.item(i).toElement().firstChildElement(QStringLiteral("coordinates"));
        if (coordinates.isNull()) {
            errorString = tr(_errorPrefix).arg(tr("Internal error: Unable to find coordinates node in KML"));
            return result;
        }
        QList<QGeoCoordinate> line;
        QString badTuple;
        if (!readCoordinates(coordinates.text(), line, badTuple)) {
            errorString = tr(_errorPrefix).arg(tr("Invalid coordinate in KML: %1").arg(badTuple));
            return result;
        }
        if (line.count() < 2) {
            errorString = tr(_errorPrefix).arg(tr("The line in the KML file has %1 points; a line needs at least 2.").arg(line.count()));
            return result;
        }
        result.first.append(line);
    }
    return result;
}

KMLHelper::MultiShapeResult KMLHelper::loadMultiCircleFromFile(const QString& kmlFile)
{
    MultiShapeResult result;
    QString& errorString = result.second;

    const QDomDocument doc = _loadFile(kmlFile, errorString);
    if (!errorString.isEmpty()) {
        return result;
    }

    const QDomNodeList points = doc.elementsByTagName(QStringLiteral("Point"));
    if (points.isEmpty()) {
        errorString = tr(_errorPrefix).arg(tr("Unable to find Point nodes in KML"));
        return result;
    }

    QList<QGeoCoordinate> centres;
    for (int i = 0; i < points.count(); ++i) {
        const QDomElement coordinates = points.item(i).toElement().firstChildElement(QStringLiteral("coordinates"));
        if (coordinates.isNull()) {
            continue;
        }
        const QString tuple = coordinates.text().simplified();
        QGeoCoordinate coord;
        if (!readTuple(QStringRef(&tuple), coord)) {
            errorString = tr(_errorPrefix).arg(tr("Invalid coordinate in KML: %1").arg(tuple));
            return result;
        }
        centres.append(coord);
    }
    result.first.append(centres);
    return result;
}
