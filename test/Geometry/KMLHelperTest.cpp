/*
 * Writes KML documents into a temporary folder and checks what KMLHelper reads from them: the kind
 * of shape, the vertices, the error text and the note on what was left out. Helpers in the
 * anonymous namespace build the text, write() puts it on disk, and the loaders get the path.
 * Single-shape loaders return a bool and fill their arguments; multi-shape loaders return a result
 * with the shapes in first, the error in second and remarks in note. KML text has longitude first,
 * the expected lists latitude first: 8,47 in a body is {47, 8} in a row.
 */
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include "KMLHelper.h"

using CoordList = QList<QGeoCoordinate>;

namespace {

// Wraps placemark content into a KML document.
QByteArray kml(const QString& body)
{
    // The declaration ends the first line and everything else follows from the second on. The body
    // is inserted as it stands, so a test can put malformed content into it.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document><name>t</name>%1"
                          "</Document></kml>\n")
        .arg(body)
        .toUtf8();
}

// One Placemark with one Polygon. The coordinate text goes in unchecked, so a row can pass an
// unclosed ring, garbage or nothing. Without an inner text no innerBoundaryIs element is written,
// which keeps the rows about holes apart from the others.
QString polygon(const QString& outer, const QString& inner = QString())
{
    QString text = QStringLiteral("<Placemark><Polygon><outerBoundaryIs><LinearRing><coordinates>%1"
                                  "</coordinates></LinearRing></outerBoundaryIs>")
                       .arg(outer);
    if (!inner.isEmpty()) {
        text += QStringLiteral("<innerBoundaryIs><LinearRing><coordinates>%1</coordinates></LinearRing>"
                               "</innerBoundaryIs>")
                    .arg(inner);
    }
    return text + QStringLiteral("</Polygon></Placemark>");
}

// One Placemark with one LineString. An empty argument still writes the coordinates element, which
// is a different case from a LineString with no such child.
QString lineString(const QString& coords)
{
    return QStringLiteral("<Placemark><LineString><coordinates>%1</coordinates></LineString></Placemark>").arg(coords);
}

QString point(const QString& coords)
{
    return QStringLiteral("<Placemark><Point><coordinates>%1</coordinates></Point></Placemark>").arg(coords);
}

// "lat,lon" pairs for readable expectations.
CoordList latLon(std::initializer_list<std::pair<double, double>> pairs)
{
    // The two-argument QGeoCoordinate has no altitude (NaN). Comparison takes altitude into
    // account, so an expected list built here also demands that the loader dropped the altitudes
    // of the file.
    CoordList list;
    for (const auto& p : pairs) {
        list.append(QGeoCoordinate(p.first, p.second));
    }
    return list;
}

// Prints latitude, longitude and altitude of each vertex for failure messages, where QVERIFY2 on a
// list comparison would show no values of its own.
QString describe(const CoordList& list)
{
    QStringList parts;
    for (const QGeoCoordinate& c : list) {
        parts << QStringLiteral("(%1,%2,%3)").arg(c.latitude()).arg(c.longitude()).arg(c.altitude());
    }
    return parts.join(QLatin1Char(' '));
}

} // namespace

// Qt Test uses one object for all rows and calls init() before each, so fields carry over unless
// init() replaces them. _dir is new every time, and replacing it removes the previous folder with
// its files; _counter runs on.
class KMLHelperTest : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void shapeType_data();
    void shapeType();
    void missingFile();
    void unopenableFile();
    void shapeTypeFromUrl();

    void loadPolygon_data();
    void loadPolygon();
    void loadPolyline_data();
    void loadPolyline();
    void entityAsCoordinates();
    void nestingDepth_data();
    void nestingDepth();

    void multiPolygon();
    void multiPolygonSkipsShapesThatDoNotRead();
    void multiPolygonNoteCountsShapes_data();
    void multiPolygonNoteCountsShapes();
    void multiPolyline();
    void severalShapesSayWhatWasKept_data();
    void severalShapesSayWhatWasKept();
    void multiCircle_data();
    void multiCircle();
    void limits_data();
    void limits();

private:
    QString write(const QByteArray& content);

    std::unique_ptr<QTemporaryDir> _dir;
    // Makes the file names distinct, so that a test can write several files without overwriting
    // one it still uses.
    int _counter = 0;
};

void KMLHelperTest::init()
{
    _dir = std::make_unique<QTemporaryDir>();
    QVERIFY(_dir->isValid());
}

// Returns the path, or a null string when the file cannot be opened. The local QFile is closed on
// return, so the content is flushed to disk before a loader opens the path.
QString KMLHelperTest::write(const QByteArray& content)
{
    const QString path = _dir->filePath(QStringLiteral("shape%1.kml").arg(++_counter));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return QString();
    }
    file.write(content);
    return path;
}

void KMLHelperTest::shapeType_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("error");

    const QString ring = QStringLiteral("8,47 8,48 9,48 8,47");
    // The polygon stands first in this file, yet the line decides the type: the order in the file
    // is not what counts.
    QTest::newRow("line and polygon is a polyline")
        << kml(polygon(ring) + lineString(QStringLiteral("8,47 9,48"))) << int(ShapeFileHelper::Polyline) << "";
    QTest::newRow("polygon") << kml(polygon(ring)) << int(ShapeFileHelper::Polygon) << "";
    QTest::newRow("points") << kml(point(QStringLiteral("8,47")) + point(QStringLiteral("9,48")))
                            << int(ShapeFileHelper::Point) << "";
    // The polygon sits one level deeper than usual, so the search has to go below the direct
    // children of the Placemark.
    QTest::newRow("polygon in multigeometry")
        << kml(QStringLiteral("<Placemark><MultiGeometry><Polygon><outerBoundaryIs><LinearRing><coordinates>%1"
                              "</coordinates></LinearRing></outerBoundaryIs></Polygon></MultiGeometry></Placemark>")
                   .arg(ring))
        << int(ShapeFileHelper::Polygon) << "";
    // The element's name in the text is kml:Polygon, and the lookup goes by the plain name
    // Polygon, so a prefixed file counts as one without shapes.
    QTest::newRow("namespace prefix not recognised")
        << QByteArray("<?xml version=\"1.0\"?><kml:kml xmlns:kml=\"http://www.opengis.net/kml/2.2\"><kml:Document>"
                      "<kml:Placemark><kml:Polygon/></kml:Placemark></kml:Document></kml:kml>")
        << int(ShapeFileHelper::Error) << "KML file load failed. No supported type found in KML file.";
    QTest::newRow("no geometry") << kml(QStringLiteral("<Placemark><name>x</name></Placemark>"))
                                 << int(ShapeFileHelper::Error)
                                 << "KML file load failed. No supported type found in KML file.";
    // The file name is only known once write() has run, so the row keeps a %1 that shapeType()
    // fills in. The text after the last colon is the parser's own, hence the comparison by prefix.
    QTest::newRow("not xml") << QByteArray("<kml><Document></kml>") << int(ShapeFileHelper::Error)
                             << "KML file load failed. Unable to parse KML file: %1 error: ";
}

void KMLHelperTest::shapeType()
{
    QFETCH(QByteArray, content);
    QFETCH(int, type);
    QFETCH(QString, error);

    const QString path = write(content);
    const ShapeFileHelper::ShapeInfo info = KMLHelper::shapeInfo(path);
    QCOMPARE(int(info.shapeType), type);
    if (error.isEmpty()) {
        QCOMPARE(info.errorString, QString());
    } else {
        // arg() on a text without a %1 logs a warning, hence the check first.
        const QString prefix = error.contains(QLatin1String("%1")) ? error.arg(path) : error;
        QVERIFY2(info.errorString.startsWith(prefix), qPrintable(info.errorString));
    }
    if (error.contains(QLatin1String("parse"))) {
        QVERIFY(info.errorString.contains(QLatin1String(" line: 1")));
    }

    KMLHelper helper;
    QCOMPARE(int(helper.shapeType(path)), type);
}

void KMLHelperTest::missingFile()
{
    const QString path = _dir->filePath(QStringLiteral("absent.kml"));
    QCOMPARE(KMLHelper::shapeInfo(path).errorString, QStringLiteral("KML file load failed. File not found: %1").arg(path));

    // Both start with leftovers, so the checks below prove that a failing loader empties the list
    // and replaces the text.
    CoordList vertices = latLon({{1, 1}});
    QString error = QStringLiteral("stale");
    QVERIFY(!KMLHelper::loadPolygonFromFile(path, vertices, error));
    QVERIFY(vertices.isEmpty());
    QCOMPARE(error, QStringLiteral("KML file load failed. File not found: %1").arg(path));

    const auto multi = KMLHelper::loadMultiPolylineFromFile(path);
    QVERIFY(multi.first.isEmpty());
    QVERIFY(multi.second.contains(QLatin1String("File not found")));
}

void KMLHelperTest::unopenableFile()
{
    // A folder with a KML name exists but cannot be opened as a file.
    const QString path = _dir->filePath(QStringLiteral("folder.kml"));
    // The path exists, so this takes the branch for a failed open rather than the one for a
    // missing file. The system's own error text follows the prefix and is not compared.
    QVERIFY(QDir().mkpath(path));
    const ShapeFileHelper::ShapeInfo info = KMLHelper::shapeInfo(path);
    QCOMPARE(info.shapeType, ShapeFileHelper::Error);
    QVERIFY2(info.errorString.startsWith(
                 QStringLiteral("KML file load failed. Unable to open file: %1 error: $").arg(path)),
             qPrintable(info.errorString));
}

void KMLHelperTest::shapeTypeFromUrl()
{
    const QString path = write(kml(lineString(QStringLiteral("8,47 9,48"))));
    KMLHelper helper;
    // A local file URL is turned into its path and read like any other; an http URL gives Error.
    QCOMPARE(helper.shapeTypeFromUrl(QUrl::fromLocalFile(path)), ShapeFileHelper::Polyline);
    QCOMPARE(helper.shapeTypeFromUrl(QUrl(QStringLiteral("http://127.0.0.1/x.kml"))), ShapeFileHelper::Error);
}

void KMLHelperTest::loadPolygon_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<CoordList>("expected");
    QTest::addColumn<QString>("error");

    // Clockwise with north up: west -> north -> east.
    QTest::newRow("closed clockwise ring") << polygon(QStringLiteral("8,47 8,48 9,48 8,47")) << true
                                           << latLon({{47, 8}, {48, 8}, {48, 9}}) << "";
    // The text runs (47,8), (48,9), (48,8) and back to the start. Without the closing repeat and
    // in reverse that is (48,8), (48,9), (47,8): the vertices come out clockwise, whichever way
    // the file draws them.
    QTest::newRow("closed counter-clockwise ring is reversed")
        << polygon(QStringLiteral("8,47 9,48 8,48 8,47")) << true << latLon({{48, 8}, {48, 9}, {47, 8}}) << "";
    // Last and first tuple differ, so nothing is dropped; a loader that cut the last vertex
    // blindly would lose (48,9).
    QTest::newRow("unclosed ring keeps its last vertex")
        << polygon(QStringLiteral("8,47 8,48 9,48")) << true << latLon({{47, 8}, {48, 8}, {48, 9}}) << "";
    // Runs of blanks, tabs and line breaks separate tuples, also at the start and the end; the
    // third number of a tuple is not kept.
    QTest::newRow("altitudes and line breaks")
        << polygon(QStringLiteral("\n  8,47,100\n\t8,48,200   9,48,300\n8,47,100\n")) << true
        << latLon({{47, 8}, {48, 8}, {48, 9}}) << "";
    // The ring of the outer boundary is used alone; the tuples of the hole add no vertices.
    QTest::newRow("inner boundary ignored")
        << polygon(QStringLiteral("8,47 8,48 9,48 9,47 8,47"), QStringLiteral("8.2,47.2 8.2,47.8 8.8,47.8 8.2,47.2"))
        << true << latLon({{47, 8}, {48, 8}, {48, 9}, {47, 9}}) << "";
    // Too few vertices for a polygon: refused, not an empty success.
    QTest::newRow("single tuple") << polygon(QStringLiteral("8,47")) << false << CoordList()
                                  << "KML file load failed. The polygon in the KML file has 0 vertices; a polygon needs at least 3.";
    // The count is taken after the closing repeat is dropped: three tuples here give 2 vertices. A
    // lone tuple is first and last at once and gives 0.
    QTest::newRow("closed two-vertex ring")
        << polygon(QStringLiteral("8,47 9,48 8,47")) << false << CoordList()
        << "KML file load failed. The polygon in the KML file has 2 vertices; a polygon needs at least 3.";
    QTest::newRow("empty coordinates") << polygon(QStringLiteral("  ")) << false << CoordList()
                                       << "KML file load failed. The polygon in the KML file has 0 vertices; a polygon needs at least 3.";
    // Off the globe: what the shape file reader refuses too.
    QTest::newRow("latitude 95") << polygon(QStringLiteral("8,47 8,95 9,48 8,47")) << false << CoordList()
                                 << "KML file load failed. Invalid coordinate in KML: 8,95";
    QTest::newRow("longitude 400") << polygon(QStringLiteral("8,47 400,48 9,48 8,47")) << false << CoordList()
                                   << "KML file load failed. Invalid coordinate in KML: 400,48";
    // 1e308 is a valid finite double, so it is not the number format but the range that refuses
    // it; the error quotes the tuple as the file has it.
    QTest::newRow("longitude 1e308") << polygon(QStringLiteral("8,47 1e308,48 9,48 8,47")) << false << CoordList()
                                     << "KML file load failed. Invalid coordinate in KML: 1e308,48";
    QTest::newRow("edges of the globe")
        << polygon(QStringLiteral("-180,-90 180,90 180,-90 -180,-90")) << true
        << latLon({{-90, -180}, {90, 180}, {-90, 180}}) << "";
    QTest::newRow("text instead of number")
        << polygon(QStringLiteral("8,47 abc,48 9,48 8,47")) << false << CoordList()
        << "KML file load failed. Invalid coordinate in KML: abc,48";
    // Tuples are split at white space first, so the lone 8 is a tuple of one number and is not
    // joined with what follows.
    QTest::newRow("tuple without latitude") << polygon(QStringLiteral("8,47 8 9,48 8,47")) << false << CoordList()
                                            << "KML file load failed. Invalid coordinate in KML: 8";
    // For the same reason this first tuple falls apart, and its first part, 8 with the comma, is
    // the one named in the error.
    QTest::newRow("blank inside a tuple") << polygon(QStringLiteral("8, 47 8,48 9,48 8,47")) << false << CoordList()
                                          << "KML file load failed. Invalid coordinate in KML: 8,";
    // A long run of text is shown shortened, not whole.
    QTest::newRow("long garbage tuple")
        << polygon(QStringLiteral("8,47 ") + QString(5000, QLatin1Char('x')) + QStringLiteral(" 9,48 8,47")) << false
        << CoordList() << "KML file load failed. Invalid coordinate in KML: " + QString(40, QLatin1Char('x')) + "...";
    // Coordinates are expected inside a LinearRing; a coordinates element directly under
    // outerBoundaryIs is not found, and the file is refused.
    QTest::newRow("ring not in LinearRing")
        << QStringLiteral("<Placemark><Polygon><outerBoundaryIs><coordinates>8,47 8,48 9,48 8,47</coordinates>"
                          "</outerBoundaryIs></Polygon></Placemark>")
        << false << CoordList() << "KML file load failed. Internal error: Unable to find coordinates node in KML";
    QTest::newRow("no polygon") << lineString(QStringLiteral("8,47 9,48")) << false << CoordList()
                                << "KML file load failed. Unable to find Polygon node in KML";
}

void KMLHelperTest::loadPolygon()
{
    QFETCH(QString, body);
    QFETCH(bool, ok);
    QFETCH(CoordList, expected);
    QFETCH(QString, error);

    const QString path = write(kml(body));
    // As in missingFile(), stale contents show whether the loader resets both arguments:
    // errorString must become empty on success too.
    CoordList vertices = latLon({{5, 5}});
    QString errorString = QStringLiteral("stale");
    QCOMPARE(KMLHelper::loadPolygonFromFile(path, vertices, errorString), ok);
    QCOMPARE(errorString, error);
    QVERIFY2(vertices == expected, qPrintable(describe(vertices)));
    for (const QGeoCoordinate& c : vertices) {
        QVERIFY(std::isnan(c.altitude()));
    }
}

void KMLHelperTest::loadPolyline_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<CoordList>("expected");
    QTest::addColumn<QString>("error");

    QTest::newRow("two tuples") << lineString(QStringLiteral("8,47,10 9,48,20")) << true
                                << latLon({{47, 8}, {48, 9}}) << "";
    // A line is not a ring: the repeated tuple at the end is a real third point and stays, where
    // loadPolygonFromFile would drop it.
    QTest::newRow("closed line keeps both ends") << lineString(QStringLiteral("8,47 9,48 8,47")) << true
                                                 << latLon({{47, 8}, {48, 9}, {47, 8}}) << "";
    QTest::newRow("empty") << lineString(QString()) << false << CoordList()
                           << "KML file load failed. The line in the KML file has 0 points; a line needs at least 2.";
    QTest::newRow("one point") << lineString(QStringLiteral("8,47")) << false << CoordList()
                               << "KML file load failed. The line in the KML file has 1 points; a line needs at least 2.";
    QTest::newRow("latitude -90.5") << lineString(QStringLiteral("8,47 9,-90.5")) << false << CoordList()
                                    << "KML file load failed. Invalid coordinate in KML: 9,-90.5";
    QTest::newRow("non-numeric") << lineString(QStringLiteral("8,47 9,north")) << false << CoordList()
                                 << "KML file load failed. Invalid coordinate in KML: 9,north";
    // An element without a coordinates child has an error of its own; an empty coordinates
    // element, as in the row named empty, counts as 0 points.
    QTest::newRow("no coordinates child") << QStringLiteral("<Placemark><LineString/></Placemark>") << false
                                          << CoordList()
                                          << "KML file load failed. Internal error: Unable to find coordinates node in KML";
    QTest::newRow("no line string") << polygon(QStringLiteral("8,47 8,48 9,48 8,47")) << false << CoordList()
                                    << "KML file load failed. Unable to find LineString node in KML";
}

void KMLHelperTest::loadPolyline()
{
    QFETCH(QString, body);
    QFETCH(bool, ok);
    QFETCH(CoordList, expected);
    QFETCH(QString, error);

    const QString path = write(kml(body));
    CoordList coords = latLon({{5, 5}});
    QString errorString = QStringLiteral("stale");
    QCOMPARE(KMLHelper::loadPolylineFromFile(path, coords, errorString), ok);
    QCOMPARE(errorString, error);
    QVERIFY2(coords == expected, qPrintable(describe(coords)));
}

// The text is written out by hand instead of with kml(), because a DOCTYPE has to stand before the
// root element.
void KMLHelperTest::entityAsCoordinates()
{
    // The ring's text comes from an entity of the document's own type declaration. Whether
    // the parser expands it or not, the load never succeeds without the vertices.
    const QByteArray document =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE kml [<!ENTITY ring \"8,47 8,48 9,48 8,47\">]>\n"
        "<kml><Document><Placemark><Polygon><outerBoundaryIs><LinearRing><coordinates>&ring;"
        "</coordinates></LinearRing></outerBoundaryIs></Polygon></Placemark></Document></kml>\n";
    CoordList vertices;
    QString errorString;
    const bool ok = KMLHelper::loadPolygonFromFile(write(document), vertices, errorString);
    if (ok) {
        QVERIFY2(vertices == latLon({{47, 8}, {48, 8}, {48, 9}}), qPrintable(describe(vertices)));
    } else {
        // If the entity is not expanded, there is no ring to read, and the load must fail with an
        // ordinary message.
        QVERIFY(vertices.isEmpty());
        QVERIFY2(errorString.startsWith(QLatin1String("KML file load failed. ")), qPrintable(errorString));
    }
}

void KMLHelperTest::nestingDepth_data()
{
    QTest::addColumn<int>("folders");
    QTest::addColumn<bool>("ok");
    // The document, placemark and polygon elements add their own levels to the folders.
    QTest::newRow("a few folders") << 3 << true;
    // 1,000 folders and the seven elements kml, Document, Placemark, Polygon, outerBoundaryIs,
    // LinearRing and coordinates make 1,007 levels, below the bound of 1,024.
    QTest::newRow("1,000 folders") << 1000 << true;
    QTest::newRow("1,100 folders") << 1100 << false;
    // Far past the bound the answer has to be the same error, not a crash from deep recursion.
    QTest::newRow("30,000 folders") << 30000 << false;
}

void KMLHelperTest::nestingDepth()
{
    QFETCH(int, folders);
    QFETCH(bool, ok);
    QString body;
    for (int i = 0; i < folders; ++i) {
        body += QStringLiteral("<Folder>");
    }
    body += polygon(QStringLiteral("8,47 8,48 9,48 8,47"));
    for (int i = 0; i < folders; ++i) {
        body += QStringLiteral("</Folder>");
    }
    const QString path = write(kml(body));
    CoordList vertices;
    QString errorString;
    QCOMPARE(KMLHelper::loadPolygonFromFile(path, vertices, errorString), ok);
    if (ok) {
        QCOMPARE(vertices.count(), 3);
    } else {
        QVERIFY(vertices.isEmpty());
        QVERIFY2(errorString.contains(QLatin1String("nests its elements more than 1024 levels deep")), qPrintable(errorString));
        // The bound holds for the type query too, not only for loading.
        QCOMPARE(KMLHelper::shapeInfo(path).shapeType, ShapeFileHelper::Error);
    }
}

void KMLHelperTest::multiPolygon()
{
    // polygon() wraps its result in a Placemark; taking those tags off lets both polygons share
    // one MultiGeometry, so the loader must collect more than one shape from a single Placemark.
    const QString body = QStringLiteral("<Placemark><MultiGeometry>%1%2</MultiGeometry></Placemark>")
                             .arg(polygon(QStringLiteral("8,47 8,48 9,48 8,47")).remove(QRegularExpression("</?Placemark>")),
                                  polygon(QStringLiteral("1,1 2,2 1,2 1,1")).remove(QRegularExpression("</?Placemark>")));
    const auto result = KMLHelper::loadMultiPolygonFromFile(write(kml(body)));
    QCOMPARE(result.second, QString());
    QCOMPARE(result.first.size(), 2);
    QVERIFY2(result.first.at(0) == latLon({{47, 8}, {48, 8}, {48, 9}}), qPrintable(describe(result.first.at(0))));
    // The second ring runs counter-clockwise in the file, (1,1), (2,2), (2,1), and is reversed on
    // its own; the first is already clockwise and stays.
    QVERIFY2(result.first.at(1) == latLon({{2, 1}, {2, 2}, {1, 1}}), qPrintable(describe(result.first.at(1))));
}

// A polygon that does not read is passed over, not the end of the file: the good ones
// before and after it are shown, and the note says what was left out.
void KMLHelperTest::multiPolygonSkipsShapesThatDoNotRead()
{
    const QString body = polygon(QStringLiteral("8,47 8,48 9,48 8,47")) +
                         QStringLiteral("<Placemark><Polygon><outerBoundaryIs/></Polygon></Placemark>") +
                         polygon(QStringLiteral("1,1 1,2 2,2 1,1"), QStringLiteral("1.2,1.5 1.4,1.7 1.4,1.5 1.2,1.5"));
    const auto result = KMLHelper::loadMultiPolygonFromFile(write(kml(body)));
    // The error stays empty when at least one polygon reads; what was passed over goes into the
    // note.
    QCOMPARE(result.second, QString());
    QCOMPARE(result.first.size(), 2);
    // Index 1 in the result is polygon 3 of the file: the list closes up over the unread one,
    // while the note numbers polygons by their place in the file, from 1.
    QVERIFY2(result.first.at(1) == latLon({{1, 1}, {2, 1}, {2, 2}}), qPrintable(describe(result.first.at(1))));
    QCOMPARE(result.note,
             QStringLiteral("1 of the 3 polygons in the file could not be read and is not shown (polygon 2: Internal "
                            "error: Unable to find coordinates node in KML). 1 of the polygons has holes (inner "
                            "boundaries), which are not shown: only its outline is drawn."));

    // Nothing reads: the first polygon's reason is the file's.
    const auto nothing = KMLHelper::loadMultiPolygonFromFile(
        write(kml(QStringLiteral("<Placemark><Polygon/></Placemark>") + polygon(QStringLiteral("8,47 8,x 9,48 8,47")))));
    // Polygon 2 fails too, because of 8,x, but only the first reason is reported.
    QVERIFY(nothing.first.isEmpty());
    QCOMPARE(nothing.second, QStringLiteral("KML file load failed. Internal error: Unable to find coordinates node in KML"));

    // A file without polygons has its own message, distinct from one whose polygons all fail.
    const auto none = KMLHelper::loadMultiPolygonFromFile(write(kml(point(QStringLiteral("1,1")))));
    QVERIFY(none.first.isEmpty());
    QCOMPARE(none.second, QStringLiteral("KML file load failed. Unable to find Polygon node in KML"));
}

void KMLHelperTest::multiPolygonNoteCountsShapes_data()
{
    QTest::addColumn<int>("unreadable");
    QTest::addColumn<int>("withHoles");
    QTest::addColumn<QString>("note");
    // The file has three readable polygons in each row, so one unreadable makes 4 in all and two
    // make 5. The unreadable ones come first, which is why the reason given is that of polygon 1.
    const QString reason = QStringLiteral("Internal error: Unable to find coordinates node in KML");
    QTest::newRow("one with holes") << 0 << 1
                                    << "1 of the polygons has holes (inner boundaries), which are not shown: only its outline is drawn.";
    QTest::newRow("two with holes") << 0 << 2
                                    << "2 of the polygons have holes (inner boundaries), which are not shown: only their outlines are drawn.";
    QTest::newRow("one unreadable") << 1 << 0
                                    << QStringLiteral("1 of the 4 polygons in the file could not be read and is not shown (polygon 1: %1).").arg(reason);
    QTest::newRow("two unreadable") << 2 << 0
                                    << QStringLiteral("2 of the 5 polygons in the file could not be read and are not shown (polygon 1: %1).").arg(reason);
}

// The note on what an overlay leaves out says of one shape "is" and "has", of more "are"
// and "have": a file of that many unreadable polygons, then three that read, that many of
// those with a hole.
void KMLHelperTest::multiPolygonNoteCountsShapes()
{
    QFETCH(int, unreadable);
    QFETCH(int, withHoles);
    QFETCH(QString, note);
    QString body;
    for (int i = 0; i < unreadable; i++) {
        body += QStringLiteral("<Placemark><Polygon><outerBoundaryIs/></Polygon></Placemark>");
    }
    for (int i = 0; i < 3; i++) {
        // The first withHoles polygons get an inner ring, the rest none. The outer ring is the
        // same for all, so only the note tells them apart.
        body += polygon(QStringLiteral("1,1 1,2 2,2 1,1"), i < withHoles ? QStringLiteral("1.2,1.5 1.4,1.7 1.4,1.5 1.2,1.5") : QString());
    }
    const auto result = KMLHelper::loadMultiPolygonFromFile(write(kml(body)));
    QCOMPARE(result.second, QString());
    QCOMPARE(result.first.size(), 3);
    QCOMPARE(result.note, note);
}

void KMLHelperTest::multiPolyline()
{
    const QString body = lineString(QStringLiteral("8,47 9,48")) + polygon(QStringLiteral("8,47 8,48 9,48 8,47")) +
                         lineString(QStringLiteral("1,2 3,4 5,6"));
    // Only LineString elements are collected: the polygon between them leaves no gap in the list,
    // so the second line has index 1.
    const auto result = KMLHelper::loadMultiPolylineFromFile(write(kml(body)));
    QCOMPARE(result.second, QString());
    QCOMPARE(result.first.size(), 2);
    QVERIFY(result.first.at(0) == latLon({{47, 8}, {48, 9}}));
    QVERIFY(result.first.at(1) == latLon({{2, 1}, {4, 3}, {6, 5}}));

    // The overlay shows a file's lines only: the polygon beside them is told, not dropped unsaid.
    QCOMPARE(result.note, QStringLiteral("Not shown: 1 polygon of the file (a file with lines is shown as its lines only)."));

    const auto mixed = KMLHelper::loadMultiPolylineFromFile(
        write(kml(lineString(QStringLiteral("8,47 9,48")) + polygon(QStringLiteral("8,47 8,48 9,48 8,47")) +
                  polygon(QStringLiteral("1,1 1,2 2,2 1,1")) + point(QStringLiteral("1,1")) +
                  point(QStringLiteral("2,2")))));
    QCOMPARE(mixed.first.size(), 1);
    QCOMPARE(mixed.note, QStringLiteral("Not shown: 2 polygons and 2 points of the file (a file with lines is "
                                        "shown as its lines only)."));
    // The polygon loader has the same kind of note, for the points it passes over.
    const auto polygonsAndPoints = KMLHelper::loadMultiPolygonFromFile(
        write(kml(polygon(QStringLiteral("8,47 8,48 9,48 8,47")) + point(QStringLiteral("1,1")))));
    QCOMPARE(polygonsAndPoints.first.size(), 1);
    QCOMPARE(polygonsAndPoints.note, QStringLiteral("Not shown: 1 point of the file (a file with polygons is "
                                                    "shown as its polygons only)."));
    const auto linesOnly = KMLHelper::loadMultiPolylineFromFile(write(kml(lineString(QStringLiteral("8,47 9,48")))));
    QCOMPARE(linesOnly.note, QString());

    const auto broken =
        KMLHelper::loadMultiPolylineFromFile(write(kml(lineString(QStringLiteral("8,47 9,48")) +
                                                       QStringLiteral("<Placemark><LineString/></Placemark>"))));
    // One readable line is enough for success; the broken one is numbered by its place in the
    // file, 2.
    QCOMPARE(broken.second, QString());
    QCOMPARE(broken.first.size(), 1);
    QCOMPARE(broken.note, QStringLiteral("1 of the 2 lines in the file could not be read and is not shown (line 2: "
                                         "Internal error: Unable to find coordinates node in KML)."));
}

void KMLHelperTest::severalShapesSayWhatWasKept_data()
{
    QTest::addColumn<bool>("line");
    QTest::addColumn<QString>("body");
    QTest::addColumn<CoordList>("expected");
    QTest::addColumn<QString>("note");

    const QString triangle = polygon(QStringLiteral("8,47 8,48 9,48 8,47"));
    const QString second = polygon(QStringLiteral("1,1 1,2 2,2 1,1"));
    QTest::newRow("one polygon: nothing to say") << false << triangle << latLon({{47, 8}, {48, 8}, {48, 9}}) << "";
    QTest::newRow("two polygons: the first")
        << false << triangle + second << latLon({{47, 8}, {48, 8}, {48, 9}})
        << "The file holds 2 polygons; polygon 1 was used and the others were not loaded.";
    // The first polygon has no ring at all, so the second one is taken. The note names the polygon
    // used by its number in the file and gives the reason for the one before it.
    QTest::newRow("empty first placemark: the next one")
        << false << QStringLiteral("<Placemark><name>empty</name><Polygon></Polygon></Placemark>") + second
        << latLon({{1, 1}, {2, 1}, {2, 2}})
        << "The file holds 2 polygons; polygon 2 was used and the others were not loaded. Polygon 1 could not be "
           "read: Internal error: Unable to find coordinates node in KML";
    // Too few vertices rule a shape out in the same way as missing coordinates: three tuples, 2
    // vertices once the closing repeat is dropped.
    QTest::newRow("first ring too small")
        << false << polygon(QStringLiteral("8,47 9,48 8,47")) + second << latLon({{1, 1}, {2, 1}, {2, 2}})
        << "The file holds 2 polygons; polygon 2 was used and the others were not loaded. Polygon 1 could not be "
           "read: The polygon in the KML file has 2 vertices; a polygon needs at least 3.";
    // There is only one polygon, so the sentence with the count is absent and the note speaks of
    // the hole alone.
    QTest::newRow("hole left out")
        << false << polygon(QStringLiteral("8,47 8,48 9,48 9,47 8,47"), QStringLiteral("8.2,47.2 8.2,47.8 8.8,47.8 8.2,47.2"))
        << latLon({{47, 8}, {48, 8}, {48, 9}, {47, 9}})
        << "The area's holes (inner boundaries) were not kept: only its outline is used.";
    QTest::newRow("two lines: the first")
        << true << lineString(QStringLiteral("8,47 9,48")) + lineString(QStringLiteral("1,2 3,4 5,6"))
        << latLon({{47, 8}, {48, 9}}) << "The file holds 2 lines; line 1 was used and the others were not loaded.";
    QTest::newRow("empty first line: the next one")
        << true << QStringLiteral("<Placemark><LineString/></Placemark>") + lineString(QStringLiteral("1,2 3,4"))
        << latLon({{2, 1}, {4, 3}})
        << "The file holds 2 lines; line 2 was used and the others were not loaded. Line 1 could not be read: "
           "Internal error: Unable to find coordinates node in KML";
    // Alone in a file, this bad tuple is an error of the load; with a readable line after it, it
    // becomes part of the note.
    QTest::newRow("bad first line: shown, and the next one")
        << true << lineString(QStringLiteral("8,47 9,north")) + lineString(QStringLiteral("1,2 3,4"))
        << latLon({{2, 1}, {4, 3}})
        << "The file holds 2 lines; line 2 was used and the others were not loaded. Line 1 could not be read: "
           "Invalid coordinate in KML: 9,north";
}

// A file of several shapes gives one to the map shape, and the note says which and what
// was passed over on the way.
void KMLHelperTest::severalShapesSayWhatWasKept()
{
    QFETCH(bool, line);
    QFETCH(QString, body);
    QFETCH(CoordList, expected);
    QFETCH(QString, note);

    const QString path = write(kml(body));
    CoordList coords;
    QString errorString;
    // Starts stale because the note must also be cleared when there is nothing to say, as in the
    // first row. The pointer is optional: other tests call the same loaders without it.
    QString kept = QStringLiteral("stale");
    const bool ok = line ? KMLHelper::loadPolylineFromFile(path, coords, errorString, &kept)
                         : KMLHelper::loadPolygonFromFile(path, coords, errorString, &kept);
    QVERIFY2(ok, qPrintable(errorString));
    // The reason for a skipped shape belongs in the note; when the load succeeds, errorString is
    // empty.
    QCOMPARE(errorString, QString());
    QVERIFY2(coords == expected, qPrintable(describe(coords)));
    QCOMPARE(kept, note);
}

void KMLHelperTest::multiCircle_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<CoordList>("expected");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("note");

    // Blanks inside the single tuple of a point are accepted, though a ring's text is split at
    // them. The altitude 30 is dropped, and the point without coordinates leaves no gap in the
    // list.
    QTest::newRow("points, one without coordinates")
        << point(QStringLiteral("8.5,47.25,30")) + QStringLiteral("<Placemark><Point/></Placemark>") +
               point(QStringLiteral(" 9.5, 48.5 "))
        << latLon({{47.25, 8.5}, {48.5, 9.5}}) << ""
        << "1 of the 3 points in the file has no coordinates and is not shown.";
    QTest::newRow("no points") << lineString(QStringLiteral("8,47 9,48")) << CoordList()
                               << "KML file load failed. Unable to find Point nodes in KML" << "";
    QTest::newRow("points, one with empty coordinates")
        << point(QString()) + point(QStringLiteral("9.5,48.5")) << latLon({{48.5, 9.5}}) << ""
        << "1 of the 2 points in the file has no coordinates and is not shown.";
    QTest::newRow("points, two without coordinates")
        << point(QString()) + point(QStringLiteral("9.5,48.5")) + QStringLiteral("<Placemark><Point/></Placemark>")
        << latLon({{48.5, 9.5}}) << "" << "2 of the 3 points in the file have no coordinates and are not shown.";
    // With no point placed at all, the shortfall is an error instead of a note.
    QTest::newRow("every point without coordinates")
        << point(QString()) + point(QStringLiteral("  ")) + QStringLiteral("<Placemark><Point/></Placemark>")
        << CoordList() << "KML file load failed. None of the 3 points in the file has coordinates." << "";
    QTest::newRow("all points placed") << point(QStringLiteral("8,47")) << latLon({{47, 8}}) << "" << "";
    // Text that is not a number is an error naming the tuple; it is not counted as a point without
    // coordinates.
    QTest::newRow("non-numeric point") << point(QStringLiteral("east,47")) << CoordList()
                                       << "KML file load failed. Invalid coordinate in KML: east,47" << "";
}

void KMLHelperTest::multiCircle()
{
    QFETCH(QString, body);
    QFETCH(CoordList, expected);
    QFETCH(QString, error);
    QFETCH(QString, note);

    const auto result = KMLHelper::loadMultiCircleFromFile(write(kml(body)));
    QCOMPARE(result.second, error);
    QCOMPARE(result.note, note);
    if (error.isEmpty()) {
        // The points of a file come back as one list, not as one shape per point; hence size 1
        // even for two points.
        QCOMPARE(result.first.size(), 1);
        QVERIFY2(result.first.first() == expected, qPrintable(describe(result.first.first())));
    } else {
        QVERIFY(result.first.isEmpty());
    }
}

// A vertex count or a file size at the bound reads; one over it is refused, naming the
// bound, before a shape is handed out.
void KMLHelperTest::limits_data()
{
    QTest::addColumn<QString>("kind");      // polygon, line, polygons, three polygons, three lines, points
    QTest::addColumn<int>("vertices");      // in the file, a polygon's closing repeat not counted
    QTest::addColumn<qint64>("bytes");      // padded to this size; 0: as written
    QTest::addColumn<QString>("error");

    // One shape (a survey area, a corridor, a fence) of 10000; all shapes of a file, as an
    // overlay, of 100000 together.
    const QString tooMany = QStringLiteral("KML file load failed. The file holds more than 10000 vertices; at most 10000 are read.");
    const QString tooManyAll = QStringLiteral("KML file load failed. The file holds more than 100000 vertices; at most 100000 are read.");
    // 16 * 1024 * 1024 is 16777216, so the file with one byte more has 16777217.
    const QString tooLarge = QStringLiteral("KML file load failed. The file is 16777217 bytes; a KML file of more than 16 MiB (16777216 bytes) is not read.");
    QTest::newRow("polygon of 10000 vertices") << "polygon" << 10000 << qint64(0) << QString();
    QTest::newRow("polygon of 10001 vertices") << "polygon" << 10001 << qint64(0) << tooMany;
    QTest::newRow("line of 10000 points") << "line" << 10000 << qint64(0) << QString();
    QTest::newRow("line of 10001 points") << "line" << 10001 << qint64(0) << tooMany;
    // The bound of 10000 is for the loaders that hand out one shape; here each polygon has 50000
    // vertices, and the sum of 100000 is what counts.
    QTest::newRow("two polygons of 50000 vertices") << "polygons" << 100000 << qint64(0) << QString();
    QTest::newRow("two polygons of 50000 and 50001 vertices") << "polygons" << 100001 << qint64(0) << tooManyAll;
    // The bound reached at a shape's end: the shapes after it are past the bound, not
    // shapes too small to read.
    QTest::newRow("two polygons of 50000 vertices and one of 4") << "three polygons" << 100004 << qint64(0) << tooManyAll;
    QTest::newRow("two lines of 50000 points and one of 2") << "three lines" << 100002 << qint64(0) << tooManyAll;
    QTest::newRow("100000 points") << "points" << 100000 << qint64(0) << QString();
    QTest::newRow("100001 points") << "points" << 100001 << qint64(0) << tooManyAll;
    QTest::newRow("file of 16 MiB") << "polygon" << 4 << qint64(16 * 1024 * 1024) << QString();
    QTest::newRow("file of 16 MiB and a byte") << "polygon" << 4 << qint64(16 * 1024 * 1024 + 1) << tooLarge;
}

void KMLHelperTest::limits()
{
    QFETCH(QString, kind);
    QFETCH(int, vertices);
    QFETCH(qint64, bytes);
    QFETCH(QString, error);

    // Vertices on a circle of about 1 km, so that every polygon is a simple one.
    const auto tuples = [](int count, double centreLat, bool close) {
        QString text;
        // With close set, one more tuple is written. i % count takes it back to angle 0, so its
        // text equals the first tuple exactly; computed from the full angle it could differ in
        // rounding and would then count as a vertex.
        for (int i = 0; i < count + (close ? 1 : 0); ++i) {
            const double angle = 2 * M_PI * (i % count) / count;
            // On a ring of 50000 the neighbours lie about 0.0000013 degrees apart (2 * pi * 0.01 /
            // 50000), so seven decimals keep them distinct.
            text += QStringLiteral("%1,%2,0 ").arg(8.5 + 0.01 * std::cos(angle), 0, 'f', 7).arg(centreLat + 0.01 * std::sin(angle), 0, 'f', 7);
        }
        return text;
    };
    QString body;
    if (kind == QLatin1String("polygon")) {
        body = polygon(tuples(vertices, 47.0, true));
    } else if (kind == QLatin1String("line")) {
        body = lineString(tuples(vertices, 47.0, false));
    } else if (kind == QLatin1String("polygons")) {
        body = polygon(tuples(vertices / 2, 47.0, true)) + polygon(tuples(vertices - vertices / 2, 47.1, true));
    } else if (kind == QLatin1String("three polygons")) {
        // The first two fill the bound of 100000 exactly; the rest, 4 for a total of 100004,
        // starts past it.
        body = polygon(tuples(50000, 47.0, true)) + polygon(tuples(50000, 47.1, true))
               + polygon(tuples(vertices - 100000, 47.2, true));
    } else if (kind == QLatin1String("three lines")) {
        body = lineString(tuples(50000, 47.0, false)) + lineString(tuples(50000, 47.1, false))
               + lineString(tuples(vertices - 100000, 47.2, false));
    } else {
        for (int i = 0; i < vertices; ++i) {
            // Steps of 0.00001 degrees run from longitude 8 to about 9 for 100000 points, inside
            // the valid range.
            body += point(QStringLiteral("%1,47.0,0").arg(8.0 + i * 1e-5, 0, 'f', 7));
        }
    }
    QByteArray content = kml(body);
    if (bytes > 0) {
        // Blank lines after the document.
        QVERIFY(content.size() < bytes);
        // White space after the root element is allowed in XML, so the padding changes the size of
        // the file and not the shapes in it.
        content.append(QByteArray(int(bytes - content.size()), '\n'));
    }
    const QString path = write(content);
    // Confirms that the size rows test the length they name: a short write would otherwise go
    // unnoticed. The file is opened without text mode, so line ends are not translated.
    QCOMPARE(QFileInfo(path).size(), qint64(content.size()));

    QString errorString;
    int read = 0;
    if (kind == QLatin1String("polygon") || kind == QLatin1String("line")) {
        CoordList coords;
        const bool ok = kind == QLatin1String("polygon") ? KMLHelper::loadPolygonFromFile(path, coords, errorString)
                                                         : KMLHelper::loadPolylineFromFile(path, coords, errorString);
        QCOMPARE(ok, error.isEmpty());
        read = coords.count();
    } else {
        const KMLHelper::MultiShapeResult result = kind == QLatin1String("points")        ? KMLHelper::loadMultiCircleFromFile(path)
                                                   : kind == QLatin1String("three lines") ? KMLHelper::loadMultiPolylineFromFile(path)
                                                                                          : KMLHelper::loadMultiPolygonFromFile(path);
        errorString = result.second;
        for (const CoordList& shape : result.first) {
            read += shape.count();
        }
    }
    QCOMPARE(errorString, error);
    // A refused file hands out no vertices at all, not the ones read up to the bound.
    QCOMPARE(read, error.isEmpty() ? vertices : 0);
}

QTEST_GUILESS_MAIN(KMLHelperTest)
#include "KMLHelperTest.moc"
