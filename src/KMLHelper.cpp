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
// the result is false. Past limit + 1 tuples the reading stops, and cutOff says
// whether tuples were left unread.
bool readCoordinates(const QString& text, QList<QGeoCoordinate>& coords, QString& badTuple, int limit,
                     bool* cutOff = nullptr)
{
    if (cutOff) {
        *cutOff = false;
    }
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
        if (coords.count() > limit) {
            // One more than the bound tells the caller enough.
            while (i < size && data[i].isSpace()) {
                ++i;
            }
            if (cutOff) {
                *cutOff = i < size;
            }
            break;
        }
    }
    return true;
}

QString tooManyVerticesText(int limit)
{
    return KMLHelper::tr(KMLHelper::_errorPrefix).arg(KMLHelper::tr("The file holds more than %1 vertices; at most %1 are read.").arg(limit));
}

// A tuple as the operator is shown it: quoted when it is blank, shortened when long.
QString describeTuple(const QString& tuple)
{
    constexpr int kShown = 40;
    if (tuple.trimmed().isEmpty()) {
        return QStringLiteral("\"%1\"").arg(tuple);
    }
    return tuple.size() > kShown ? tuple.left(kShown) + QStringLiteral("...") : tuple;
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

    if (file.size() > kMaxFileBytes) {
        errorString = tr(_errorPrefix).arg(tr("The file is %1 bytes; a KML file of more than %2 MiB (%3 bytes) is not read.")
                                               .arg(file.size()).arg(kMaxFileBytes / (1024 * 1024)).arg(kMaxFileBytes));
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

namespace {

enum class ShapeKind { Polygon, Polyline };

// What a walk over the polygons or lines of a document found: the shapes that read,
// with their numbers in the file (from 1), and the first that did not, with why.
struct ShapeScan {
    int total = 0;
    QList<QList<QGeoCoordinate>> shapes;
    QList<int> numbers;
    int holes = 0;              // shapes read whose inner boundaries were left out
    int skipped = 0;
    int firstSkipped = 0;
    QString firstReason;
    int vertices = 0;           // of the shapes read
    bool tooManyVertices = false;
};

} // namespace

// Reads every polygon (or line) of the document in file order; a shape that does not
// read is skipped with its reason kept, so one empty placemark does not cost the file
// its good ones. With firstOnly the walk ends at the first shape that reads.
static ShapeScan scanShapes(const QDomDocument& doc, ShapeKind kind, bool firstOnly, int maxVertices)
{
    ShapeScan scan;
    const QDomNodeList elements =
        doc.elementsByTagName(kind == ShapeKind::Polygon ? QStringLiteral("Polygon") : QStringLiteral("LineString"));
    scan.total = elements.count();
    for (int i = 0; i < elements.count(); ++i) {
        const QDomElement element = elements.item(i).toElement();
        const QDomElement coordinates = kind == ShapeKind::Polygon
            ? polygonCoordinatesElement(element)
            : element.firstChildElement(QStringLiteral("coordinates"));
        QString reason;
        QList<QGeoCoordinate> shape;
        QString badTuple;
        bool cutOff = false;
        if (coordinates.isNull()) {
            reason = KMLHelper::tr("Internal error: Unable to find coordinates node in KML");
        } else if (!readCoordinates(coordinates.text(), shape, badTuple, maxVertices - scan.vertices, &cutOff)) {
            reason = KMLHelper::tr("Invalid coordinate in KML: %1").arg(describeTuple(badTuple));
        } else if (cutOff) {
            // Past the bound: the shape's part that was read says nothing of the shape
            // (cut to a vertex or two it would look too small to be one).
            scan.tooManyVertices = true;
            scan.shapes.clear();
            return scan;
        } else if (kind == ShapeKind::Polygon) {
            makePolygonRing(shape);
            if (shape.count() < 3) {
                reason = KMLHelper::tr("The polygon in the KML file has %1 vertices; a polygon needs at least 3.").arg(shape.count());
            }
        } else if (shape.count() < 2) {
            reason = KMLHelper::tr("The line in the KML file has %1 points; a line needs at least 2.").arg(shape.count());
        }

        if (!reason.isEmpty()) {
            if (scan.skipped++ == 0) {
                scan.firstSkipped = i + 1;
                scan.firstReason = reason;
            }
            continue;
        }
        scan.vertices += shape.count();
        if (scan.vertices > maxVertices) {
            scan.tooManyVertices = true;
            scan.shapes.clear();
            return scan;
        }
        scan.shapes.append(shape);
        scan.numbers.append(i + 1);
        if (kind == ShapeKind::Polygon && !element.firstChildElement(QStringLiteral("innerBoundaryIs")).isNull()) {
            ++scan.holes;
        }
        if (firstOnly) {
            break;
        }
    }
    return scan;
}

// What a load of one shape kept of the file, for the operator; empty when the file
// held just that one shape, whole.
static QString singleShapeNote(const ShapeScan& scan, ShapeKind kind)
{
    QStringList parts;
    const bool polygon = kind == ShapeKind::Polygon;
    if (scan.total > 1) {
        parts << (polygon ? KMLHelper::tr("The file holds %1 polygons; polygon %2 was used and the others were not loaded.")
                          : KMLHelper::tr("The file holds %1 lines; line %2 was used and the others were not loaded."))
                     .arg(scan.total)
                     .arg(scan.numbers.first());
    }
    if (scan.skipped > 0) {
        parts << (polygon ? KMLHelper::tr("Polygon %1 could not be read: %2") : KMLHelper::tr("Line %1 could not be read: %2"))
                     .arg(scan.firstSkipped)
                     .arg(scan.firstReason);
    }
    if (scan.holes > 0) {
        parts << KMLHelper::tr("The area's holes (inner boundaries) were not kept: only its outline is used.");
    }
    return parts.join(QLatin1Char(' '));
}

// What an overlay of all shapes of the file leaves out; empty when it shows them all.
static QString multiShapeNote(const ShapeScan& scan, ShapeKind kind)
{
    QStringList parts;
    const bool polygon = kind == ShapeKind::Polygon;
    // Said of one shape as of one, of more as of more.
    if (scan.skipped == 1) {
        parts << (polygon ? KMLHelper::tr("1 of the %1 polygons in the file could not be read and is not shown (polygon %2: %3).")
                          : KMLHelper::tr("1 of the %1 lines in the file could not be read and is not shown (line %2: %3)."))
                     .arg(scan.total)
                     .arg(scan.firstSkipped)
                     .arg(scan.firstReason);
    } else if (scan.skipped > 1) {
        parts << (polygon ? KMLHelper::tr("%1 of the %2 polygons in the file could not be read and are not shown (polygon %3: %4).")
                          : KMLHelper::tr("%1 of the %2 lines in the file could not be read and are not shown (line %3: %4)."))
                     .arg(scan.skipped)
                     .arg(scan.total)
                     .arg(scan.firstSkipped)
                     .arg(scan.firstReason);
    }
    if (scan.holes == 1) {
        parts << KMLHelper::tr("1 of the polygons has holes (inner boundaries), which are not shown: only its outline is drawn.");
    } else if (scan.holes > 1) {
        parts << KMLHelper::tr("%1 of the polygons have holes (inner boundaries), which are not shown: only their outlines are drawn.")
                     .arg(scan.holes);
    }
    return parts.join(QLatin1Char(' '));
}

static bool loadSingleShape(const QString& kmlFile, ShapeKind kind, QList<QGeoCoordinate>& coords,
                            QString& errorString, QString* note)
{
    errorString.clear();
    coords.clear();
    if (note) {
        note->clear();
    }

    const QDomDocument doc = KMLHelper::_loadFile(kmlFile, errorString);
    if (!errorString.isEmpty()) {
        return false;
    }

    const ShapeScan scan = scanShapes(doc, kind, true /* firstOnly */, KMLHelper::kMaxVertices);
    if (scan.tooManyVertices) {
        errorString = tooManyVerticesText(KMLHelper::kMaxVertices);
        return false;
    }
    if (scan.total == 0) {
        errorString = KMLHelper::tr(KMLHelper::_errorPrefix)
                          .arg(kind == ShapeKind::Polygon ? KMLHelper::tr("Unable to find Polygon node in KML")
                                                          : KMLHelper::tr("Unable to find LineString node in KML"));
        return false;
    }
    if (scan.shapes.isEmpty()) {
        // Nothing in the file reads: the first shape's reason is the file's.
        errorString = KMLHelper::tr(KMLHelper::_errorPrefix).arg(scan.firstReason);
        return false;
    }

    coords = scan.shapes.first();
    if (note) {
        *note = singleShapeNote(scan, kind);
    }
    return true;
}

// The shapes of the kinds an overlay of the given kind does not show (a file with lines
// is shown as lines, one with polygons as polygons), for the operator; empty when none.
static QString otherKindsNote(const QDomDocument& doc, ShapeFileHelper::ShapeType shown)
{
    const int polygons = shown == ShapeFileHelper::Polyline ? doc.elementsByTagName(QStringLiteral("Polygon")).count() : 0;
    const int points = shown != ShapeFileHelper::Point ? doc.elementsByTagName(QStringLiteral("Point")).count() : 0;
    if (polygons == 0 && points == 0) {
        return QString();
    }
    const QString polygonText = polygons == 1 ? KMLHelper::tr("1 polygon") : KMLHelper::tr("%1 polygons").arg(polygons);
    const QString pointText = points == 1 ? KMLHelper::tr("1 point") : KMLHelper::tr("%1 points").arg(points);
    QString others;
    if (polygons > 0 && points > 0) {
        others = KMLHelper::tr("%1 and %2").arg(polygonText, pointText);
    } else {
        others = polygons > 0 ? polygonText : pointText;
    }
    return shown == ShapeFileHelper::Polyline
               ? KMLHelper::tr("Not shown: %1 of the file (a file with lines is shown as its lines only).").arg(others)
               : KMLHelper::tr("Not shown: %1 of the file (a file with polygons is shown as its polygons only).").arg(others);
}

static QString joinNotes(const QString& first, const QString& second)
{
    if (first.isEmpty() || second.isEmpty()) {
        return first + second;
    }
    return first + QLatin1Char(' ') + second;
}

static KMLHelper::MultiShapeResult loadAllShapes(const QString& kmlFile, ShapeKind kind)
{
    KMLHelper::MultiShapeResult result;
    QString& errorString = result.second;

    const QDomDocument doc = KMLHelper::_loadFile(kmlFile, errorString);
    if (!errorString.isEmpty()) {
        return result;
    }

    const ShapeScan scan = scanShapes(doc, kind, false /* firstOnly */, KMLHelper::kMaxOverlayVertices);
    if (scan.tooManyVertices) {
        errorString = tooManyVerticesText(KMLHelper::kMaxOverlayVertices);
        return result;
    }
    if (scan.total == 0) {
        errorString = KMLHelper::tr(KMLHelper::_errorPrefix)
                          .arg(kind == ShapeKind::Polygon ? KMLHelper::tr("Unable to find Polygon node in KML")
                                                          : KMLHelper::tr("Unable to find LineString node in KML"));
        return result;
    }
    if (scan.shapes.isEmpty()) {
        errorString = KMLHelper::tr(KMLHelper::_errorPrefix).arg(scan.firstReason);
        return result;
    }
    result.first = scan.shapes;
    result.note = joinNotes(multiShapeNote(scan, kind),
                            otherKindsNote(doc, kind == ShapeKind::Polygon ? ShapeFileHelper::Polygon
                                                                           : ShapeFileHelper::Polyline));
    return result;
}

bool KMLHelper::loadPolygonFromFile(const QString& kmlFile, QList<QGeoCoordinate>& vertices, QString& errorString,
                                    QString* note)
{
    return loadSingleShape(kmlFile, ShapeKind::Polygon, vertices, errorString, note);
}

bool KMLHelper::loadPolylineFromFile(const QString& kmlFile, QList<QGeoCoordinate>& coords, QString& errorString,
                                     QString* note)
{
    return loadSingleShape(kmlFile, ShapeKind::Polyline, coords, errorString, note);
}

KMLHelper::MultiShapeResult KMLHelper::loadMultiPolygonFromFile(const QString& kmlFile)
{
    return loadAllShapes(kmlFile, ShapeKind::Polygon);
}

KMLHelper::MultiShapeResult KMLHelper::loadMultiPolylineFromFile(const QString& kmlFile)
{
    return loadAllShapes(kmlFile, ShapeKind::Polyline);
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
    int unplaced = 0;
    for (int i = 0; i < points.count(); ++i) {
        const QDomElement coordinates = points.item(i).toElement().firstChildElement(QStringLiteral("coordinates"));
        if (coordinates.isNull()) {
            ++unplaced;
            continue;
        }
        const QString tuple = coordinates.text().simplified();
        if (tuple.isEmpty()) {
            // An empty coordinates element places no point, as a missing one.
            ++unplaced;
            continue;
        }
        QGeoCoordinate coord;
        if (!readTuple(QStringRef(&tuple), coord)) {
            errorString = tr(_errorPrefix).arg(tr("Invalid coordinate in KML: %1").arg(describeTuple(tuple)));
            return result;
        }
        centres.append(coord);
        if (centres.count() > kMaxOverlayVertices) {
            errorString = tooManyVerticesText(kMaxOverlayVertices);
            return result;
        }
    }
    if (centres.isEmpty()) {
        // Points that place nothing would show as an empty overlay.
        errorString = tr(_errorPrefix).arg(tr("None of the %1 points in the file has coordinates.").arg(points.count()));
        return result;
    }
    if (unplaced == 1) {
        result.note = tr("1 of the %1 points in the file has no coordinates and is not shown.").arg(points.count());
    } else if (unplaced > 1) {
        result.note = tr("%1 of the %2 points in the file have no coordinates and are not shown.")
                          .arg(unplaced)
                          .arg(points.count());
    }
    result.first.append(centres);
    return result;
}
