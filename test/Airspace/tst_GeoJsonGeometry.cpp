// Zone shapes read from GeoJSON: positions, lines, circles, rings, polygons with holes
// and multipolygons; their simplified outlines against a plain recursive reference of
// the same simplification; and their containment against GEOS on authored shapes, with
// edges as the map draws them (straight on its Mercator plane), across the date line too,
// and on generated zones near the poles, beyond the latitudes the map shows, for the zone
// files' polygons and the airspace service's records alike.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QtTest>

#include <geos_c.h>

#include <cmath>
#include <memory>

#include "AirspaceRestriction.h"
#include "GeoJsonGeometry.h"

namespace {

QJsonObject object(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// The simplification written the plain recursive way, as the reference.
QList<QGeoCoordinate> referenceRdp(const QList<QGeoCoordinate>& points, double tolerance)
{
    if (points.size() < 3) {
        return points;
    }
    double largest = 0.0;
    int index = -1;
    for (int i = 0; i <= points.size() - 2; ++i) {
        const double d = GeoJsonRing::perpendicularDistance(points.at(i), points.first(), points.last());
        if (d > largest) {
            largest = d;
            index = i;
        }
    }
    if (index >= 0 && largest > tolerance) {
        QList<QGeoCoordinate> first = referenceRdp(points.mid(0, index + 1), tolerance);
        const QList<QGeoCoordinate> second = referenceRdp(points.mid(index), tolerance);
        first.removeLast();
        return first + second;
    }
    return { points.first(), points.last() };
}

// A closed ring of n vertices around a centre, radius in metres with some noise.
QJsonArray noisyRing(const QGeoCoordinate& centre, double radius, int n, double noise, quint32 seed)
{
    QRandomGenerator random(seed);
    QJsonArray ring;
    for (int i = 0; i < n; ++i) {
        const double r = radius + (random.generateDouble() - 0.5) * 2.0 * noise;
        const QGeoCoordinate c = centre.atDistanceAndAzimuth(r, 360.0 * i / n);
        ring.append(QJsonArray{ c.longitude(), c.latitude() });
    }
    ring.append(ring.first());
    return ring;
}

// The map's web Mercator plane, in degrees: longitude as it is, latitude as Mercator
// northing. Map polygons are drawn with straight edges on this plane.
double mercatorNorthing(double latitude)
{
    return std::log(std::tan(M_PI / 4.0 + latitude * M_PI / 360.0)) * 180.0 / M_PI;
}

// A ring as WKT on the Mercator plane; longitudes are continued past 180 degrees where
// an edge crosses the date line, so that GEOS sees one unbroken outline.
QString wktRing(const QJsonArray& ring)
{
    QStringList points;
    double previous = ring.first().toArray().at(0).toDouble();
    QString firstPoint;
    for (const QJsonValue& p : ring) {
        double lon = p.toArray().at(0).toDouble();
        while (lon - previous > 180.0) {
            lon -= 360.0;
        }
        while (lon - previous < -180.0) {
            lon += 360.0;
        }
        previous = lon;
        points << QStringLiteral("%1 %2").arg(lon, 0, 'f', 9).arg(mercatorNorthing(p.toArray().at(1).toDouble()), 0, 'f', 9);
        if (firstPoint.isEmpty()) {
            firstPoint = points.last();
        }
    }
    if (ring.first() != ring.last()) {
        points << firstPoint;
    }
    return QLatin1Char('(') + points.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QString wktPolygonBody(const QJsonArray& rings)
{
    QStringList parts;
    for (const QJsonValue& ring : rings) {
        parts << wktRing(ring.toArray());
    }
    return QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// GEOS as the reference for containment, on the Mercator plane (wktRing).
class Geos
{
public:
    Geos() : _context(GEOS_init_r()) {}
    ~Geos()
    {
        for (GEOSGeometry* g : _owned) {
            GEOSGeom_destroy_r(_context, g);
        }
        GEOS_finish_r(_context);
    }
    GEOSGeometry* read(const QString& wkt)
    {
        GEOSWKTReader* reader = GEOSWKTReader_create_r(_context);
        GEOSGeometry* g = GEOSWKTReader_read_r(_context, reader, wkt.toUtf8().constData());
        GEOSWKTReader_destroy_r(_context, reader);
        if (g) {
            _owned << g;
        }
        return g;
    }
    bool valid(const GEOSGeometry* shape) const { return GEOSisValid_r(_context, shape) == 1; }
    // 1: inside, 0: outside, -1: too close to an edge to tell (the shapes differ in
    // how they draw an edge between two corners).
    int classify(GEOSGeometry* shape, double lon, double lat, double margin)
    {
        GEOSGeometry* point = GEOSGeom_createPointFromXY_r(_context, lon, mercatorNorthing(lat));
        GEOSGeometry* boundary = GEOSBoundary_r(_context, shape);
        double distance = 0.0;
        GEOSDistance_r(_context, boundary, point, &distance);
        const char inside = GEOSContains_r(_context, shape, point);
        GEOSGeom_destroy_r(_context, boundary);
        GEOSGeom_destroy_r(_context, point);
        if (distance < margin) {
            return -1;
        }
        return inside == 1 ? 1 : 0;
    }

private:
    GEOSContextHandle_t  _context;
    QList<GEOSGeometry*> _owned;
};

} // namespace

class GeoJsonGeometryTest : public QObject
{
    Q_OBJECT

private slots:
    void positions_data();
    void positions();
    void parseResults_data();
    void parseResults();
    void ringIsClosedOnce();
    void simplifiedOutlines_data();
    void simplifiedOutlines();
    void toleranceCapsAtFifteenMetres();
    void deepSimplification();
    void containmentAgreesWithGeos_data();
    void containmentAgreesWithGeos();
    void zonesNearThePolesAgreeWithGeos_data();
    void zonesNearThePolesAgreeWithGeos();
    void circleContainment();
    void pointAndLineContainment();
    void multiPolygonLists();
    void unknownResolutionIsFullDetail();
};

void GeoJsonGeometryTest::positions_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("latitude");
    QTest::addColumn<double>("longitude");
    QTest::newRow("altitude dropped") << QByteArray(R"({"coordinates":[8.5, 47.3, 420]})") << true << 47.3 << 8.5;
    QTest::newRow("plain") << QByteArray(R"({"coordinates":[-122.25, 37.5]})") << true << 37.5 << -122.25;
    QTest::newRow("numbers as strings") << QByteArray(R"({"coordinates":["8.5", "47.3"]})") << false << 0.0 << 0.0;
    QTest::newRow("one number") << QByteArray(R"({"coordinates":[8.5]})") << false << 0.0 << 0.0;
    QTest::newRow("latitude out of range") << QByteArray(R"({"coordinates":[8.5, 91]})") << false << 0.0 << 0.0;
    QTest::newRow("no coordinates") << QByteArray(R"({"type":"Point"})") << false << 0.0 << 0.0;
    QTest::newRow("object") << QByteArray(R"({"coordinates":{"lon":1,"lat":2}})") << false << 0.0 << 0.0;
}

void GeoJsonGeometryTest::positions()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, valid);
    QFETCH(double, latitude);
    QFETCH(double, longitude);
    GeoJsonPoint point;
    QCOMPARE(point.parse(QJsonDocument::fromJson(json).object()), valid);
    if (valid) {
        QCOMPARE(point.getCoordinate().latitude(), latitude);
        QCOMPARE(point.getCoordinate().longitude(), longitude);
        QVERIFY(std::isnan(point.getCoordinate().altitude()));
        QCOMPARE(point.getBoundingBox().topLeft(), point.getCoordinate());
        QCOMPARE(point.toVariantList().size(), 1);
    }
}

void GeoJsonGeometryTest::parseResults_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("count");
    QTest::newRow("line of one position") << "line" << QByteArray(R"({"coordinates":[[8,47]]})") << false << 1;
    QTest::newRow("line of two positions") << "line" << QByteArray(R"({"coordinates":[[8,47],[8.1,47]]})") << true << 1;
    QTest::newRow("line with a string position") << "line" << QByteArray(R"({"coordinates":[[8,47],["8.1",47]]})") << false << 1;
    QTest::newRow("ring of two positions") << "ring" << QByteArray(R"({"coordinates":[[8,47],[8.1,47]]})") << false << 1;
    QTest::newRow("ring of three positions") << "ring" << QByteArray(R"({"coordinates":[[8,47],[8.1,47],[8.1,47.1]]})") << true << 1;
    QTest::newRow("ring with a string position") << "ring" << QByteArray(R"({"coordinates":[[8,47],[8.1,"47"],[8.1,47.1]]})") << false << 1;
    QTest::newRow("polygon without coordinates") << "polygon" << QByteArray(R"({"type":"Polygon"})") << false << 1;
    QTest::newRow("polygon with a failing hole") << "polygon"
        << QByteArray(R"({"coordinates":[[[8,47],[8.1,47],[8.1,47.1]],[[8.01,47.01],[8.02,47.01]]]})") << false << 1;
    QTest::newRow("polygon with a hole") << "polygon"
        << QByteArray(R"({"coordinates":[[[8,47],[8.1,47],[8.1,47.1]],[[8.05,47.01],[8.06,47.01],[8.06,47.02]]]})") << true << 1;
    QTest::newRow("multipolygon with one bad polygon") << "multi"
        << QByteArray(R"({"coordinates":[[[[8,47],[8.1,47],[8.1,47.1]]],[[[9,47],[9.1,47]]],[[[10,47],[10.1,47],[10.1,47.1]]]]})")
        << false << 0;
    QTest::newRow("multipolygon without coordinates") << "multi" << QByteArray(R"({})") << false << 0;
    QTest::newRow("circle") << "circle" << QByteArray(R"({"center":[8,47],"radius":500})") << true << 1;
    QTest::newRow("circle with radius as string") << "circle" << QByteArray(R"({"center":[8,47],"radius":"500"})") << false << 1;
    QTest::newRow("circle with negative radius") << "circle" << QByteArray(R"({"center":[8,47],"radius":-1})") << false << 1;
    QTest::newRow("circle with centre as object") << "circle" << QByteArray(R"({"center":{"x":8},"radius":5})") << false << 1;
}

void GeoJsonGeometryTest::parseResults()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, json);
    QFETCH(bool, ok);
    QFETCH(int, count);
    std::unique_ptr<GeoJsonGeometry> geometry;
    if (kind == QLatin1String("line")) {
        geometry = std::make_unique<GeoJsonLineString>();
    } else if (kind == QLatin1String("ring")) {
        geometry = std::make_unique<GeoJsonRing>();
    } else if (kind == QLatin1String("polygon")) {
        geometry = std::make_unique<GeoJsonPolygon>();
    } else if (kind == QLatin1String("multi")) {
        geometry = std::make_unique<GeoJsonMultiPolygon>();
    } else {
        geometry = std::make_unique<GeoJsonCircle>();
    }
    QCOMPARE(geometry->parse(QJsonDocument::fromJson(json).object()), ok);
    QCOMPARE(geometry->isValid(), geometry->parse(QJsonDocument::fromJson(json).object()));
    QCOMPARE(geometry->count(), count);
}

void GeoJsonGeometryTest::ringIsClosedOnce()
{
    GeoJsonRing open;
    QVERIFY(open.parse(object(R"({"coordinates":[[8,47],[8.1,47],[8.1,47.1]]})")));
    const QList<QGeoCoordinate> path = open.getRing(PolygonResolution::High).path();
    QCOMPARE(path.size(), 4);
    QCOMPARE(path.first(), path.last());
    QCOMPARE(path.at(1), QGeoCoordinate(47, 8.1));

    GeoJsonRing closed;
    QVERIFY(closed.parse(object(R"({"coordinates":[[8,47],[8.1,47],[8.1,47.1],[8,47]]})")));
    QCOMPARE(closed.getRing(PolygonResolution::High).path().size(), 4);
    // A ring answers only for its corners.
    QVERIFY(closed.contains(QGeoCoordinate(47, 8.1)));
    QVERIFY(!closed.contains(QGeoCoordinate(47.01, 8.09)));
}

void GeoJsonGeometryTest::simplifiedOutlines_data()
{
    QTest::addColumn<double>("radius");
    QTest::addColumn<double>("noise");
    QTest::addColumn<int>("vertices");
    QTest::newRow("1 km perimeter, fine noise") << 160.0 << 2.0 << 400;
    QTest::newRow("6 km perimeter, coarse noise") << 1000.0 << 20.0 << 900;
    QTest::newRow("60 km perimeter") << 10000.0 << 40.0 << 3000;
}

// The outlines are the simplification of the full ring with the tolerances taken from
// its perimeter; the stored copies match the recursive reference vertex for vertex.
void GeoJsonGeometryTest::simplifiedOutlines()
{
    QFETCH(double, radius);
    QFETCH(double, noise);
    QFETCH(int, vertices);
    const QJsonArray ring = noisyRing(QGeoCoordinate(47.3, 8.5), radius, vertices, noise, 17);
    GeoJsonPolygon polygon;
    QVERIFY(polygon.parse(QJsonObject{ { QStringLiteral("coordinates"), QJsonArray{ ring } } }));
    const QList<QGeoCoordinate> full = polygon.getPolygon(PolygonResolution::High).path();
    QCOMPARE(full.size(), vertices + 1);
    double perimeter = 0.0;
    for (int i = 1; i < full.size(); ++i) {
        perimeter += full.at(i - 1).distanceTo(full.at(i));
    }
    const QList<QGeoCoordinate> medium = polygon.getPolygon(PolygonResolution::Medium).path();
    const QList<QGeoCoordinate> low = polygon.getPolygon(PolygonResolution::Low).path();
    QList<QGeoCoordinate> expectedMedium = referenceRdp(full, std::min(perimeter * 0.0005, 15.0));
    QList<QGeoCoordinate> expectedLow = referenceRdp(full, std::min(perimeter * 0.001, 15.0));
    for (QList<QGeoCoordinate>* expected : { &expectedMedium, &expectedLow }) {
        if (expected->size() > 2 && expected->first() != expected->last()) {
            expected->append(expected->first());
        }
    }
    QCOMPARE(medium, expectedMedium);
    QCOMPARE(low, expectedLow);
    QVERIFY(low.size() <= medium.size());
    QVERIFY(medium.size() < full.size());
    // The simplified outlines are still rings, not collapsed to a line.
    QVERIFY(low.size() >= 4);
}

void GeoJsonGeometryTest::toleranceCapsAtFifteenMetres()
{
    // A square of 5 km sides with a 12 m notch: kept at medium detail (tolerance
    // 10 m at 20 km perimeter) but dropped at low detail (15 m, the cap).
    const QGeoCoordinate sw(47.0, 8.0);
    const QGeoCoordinate se = sw.atDistanceAndAzimuth(5000, 90);
    const QGeoCoordinate ne = se.atDistanceAndAzimuth(5000, 0);
    const QGeoCoordinate nw = sw.atDistanceAndAzimuth(5000, 0);
    const QGeoCoordinate notch = sw.atDistanceAndAzimuth(2500, 90).atDistanceAndAzimuth(12, 0);
    QJsonArray ring;
    for (const QGeoCoordinate& c : { sw, notch, se, ne, nw, sw }) {
        ring.append(QJsonArray{ c.longitude(), c.latitude() });
    }
    GeoJsonRing square;
    QVERIFY(square.parse(QJsonObject{ { QStringLiteral("coordinates"), ring } }));
    QCOMPARE(square.getRing(PolygonResolution::High).path().size(), 6);
    QVERIFY(square.getRing(PolygonResolution::Medium).path().contains(notch));
    QVERIFY(!square.getRing(PolygonResolution::Low).path().contains(notch));
    QCOMPARE(square.getRing(PolygonResolution::Low).path().size(), 5);
}

// A ring that makes the simplification split once per vertex: far more splits than
// a call stack holds frames for.
void GeoJsonGeometryTest::deepSimplification()
{
    QList<QGeoCoordinate> points;
    const int n = 200000;
    const QGeoCoordinate start(0.0, 0.0);
    // Points on a steep curve (x to the eighth): with no tolerance every point is kept,
    // each after a split of its own.
    for (int i = 0; i < n; ++i) {
        const double x = static_cast<double>(i) / n;
        points.append(QGeoCoordinate(0.5 * x * x * x * x * x * x * x * x, x));
    }
    const QList<QGeoCoordinate> reduced = GeoJsonRing::ramerDouglasPeucker(points, 0.0);
    QVERIFY(reduced.size() > 2);
    QCOMPARE(reduced.first(), points.first());
    QCOMPARE(reduced.last(), points.last());
}

void GeoJsonGeometryTest::containmentAgreesWithGeos_data()
{
    QTest::addColumn<QByteArray>("geometry");
    QTest::newRow("polygon with a hole") << QByteArray(R"({"type":"Polygon","coordinates":[
        [[8.500,47.300],[8.540,47.300],[8.545,47.318],[8.540,47.330],[8.500,47.330],[8.500,47.300]],
        [[8.515,47.310],[8.525,47.310],[8.525,47.320],[8.515,47.320]]]})");
    QTest::newRow("concave polygon with two holes") << QByteArray(R"({"type":"Polygon","coordinates":[
        [[33.60,34.90],[33.64,34.90],[33.64,34.94],[33.62,34.91],[33.60,34.94]],
        [[33.605,34.905],[33.615,34.905],[33.61,34.915]],
        [[33.625,34.902],[33.635,34.902],[33.635,34.908],[33.625,34.908]]]})");
    QTest::newRow("multipolygon, one with a hole") << QByteArray(R"({"type":"MultiPolygon","coordinates":[
        [[[7.40,46.90],[7.46,46.90],[7.46,46.95],[7.40,46.95],[7.40,46.90]],
         [[7.42,46.915],[7.44,46.915],[7.44,46.935],[7.42,46.935]]],
        [[[7.47,46.90],[7.49,46.92],[7.47,46.94]]]]})");
    QTest::newRow("across the equator and the prime meridian") << QByteArray(R"({"type":"Polygon","coordinates":[
        [[-0.02,-0.02],[0.02,-0.02],[0.02,0.02],[-0.02,0.02]],[[-0.005,-0.005],[0.005,-0.005],[0.0,0.005]]]})");
    // Edges hundreds of kilometres long: the line the map draws between two corners lies
    // up to kilometres from the straight line between their degrees.
    QTest::newRow("large zone, long slanted edges") << QByteArray(R"({"type":"Polygon","coordinates":[
        [[5.0,45.0],[9.0,46.5],[8.0,49.0],[4.5,48.0],[5.0,45.0]],[[6.0,46.0],[7.5,47.5],[6.0,47.8],[6.0,46.0]]]})");
    // The same rule on both sides of the date line and across it.
    QTest::newRow("across the date line") << QByteArray(R"({"type":"Polygon","coordinates":[
        [[178.0,-19.0],[-178.5,-17.0],[-179.0,-14.0],[177.5,-15.5],[178.0,-19.0]],
        [[179.5,-17.0],[-179.5,-16.5],[179.8,-15.5],[179.5,-17.0]]]})");
    QTest::newRow("multipolygon on both sides of the date line") << QByteArray(R"({"type":"MultiPolygon","coordinates":[
        [[[176.0,60.0],[179.5,62.5],[176.5,64.0],[176.0,60.0]]],
        [[[-179.0,60.0],[-175.0,61.0],[-176.0,64.5],[-179.0,60.0]]]]})");
}

void GeoJsonGeometryTest::containmentAgreesWithGeos()
{
    QFETCH(QByteArray, geometry);
    const QJsonObject json = QJsonDocument::fromJson(geometry).object();
    QVERIFY(!json.isEmpty());
    std::unique_ptr<GeoJsonGeometry> shape;
    QString wkt;
    if (json.value(QStringLiteral("type")).toString() == QLatin1String("Polygon")) {
        shape = std::make_unique<GeoJsonPolygon>();
        wkt = QStringLiteral("POLYGON ") + wktPolygonBody(json.value(QStringLiteral("coordinates")).toArray());
    } else {
        shape = std::make_unique<GeoJsonMultiPolygon>();
        QStringList parts;
        for (const QJsonValue& polygon : json.value(QStringLiteral("coordinates")).toArray()) {
            parts << wktPolygonBody(polygon.toArray());
        }
        wkt = QStringLiteral("MULTIPOLYGON (") + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    QVERIFY(shape->parse(json));
    Geos geos;
    GEOSGeometry* reference = geos.read(wkt);
    QVERIFY2(reference, qPrintable(wkt));

    // The shape's answer at a position, GEOS's at the position continued past 180 degrees
    // of longitude where the shape lies across the date line.
    int inside = 0;
    int outside = 0;
    const auto check = [&](double lon, double lat) {
        // The same place a turn of the earth east or west: the reference's rings keep
        // the longitudes of their first corners.
        int expected = 0;
        for (const double turn : { -360.0, 0.0, 360.0 }) {
            const int answer = geos.classify(reference, lon + turn, lat, 1e-5);
            if (answer < 0) {
                return true;
            }
            expected = std::max(expected, answer);
        }
        const double wrapped = lon > 180.0 ? lon - 360.0 : lon;
        const bool contained = shape->contains(QGeoCoordinate(lat, wrapped));
        (contained ? inside : outside) += 1;
        if (contained != (expected == 1)) {
            qWarning() << "at" << QString::number(wrapped, 'f', 6) << QString::number(lat, 'f', 6) << "contained" << contained;
            return false;
        }
        return true;
    };

    // A grid over the bounding box and a margin around it.
    const QGeoRectangle box = shape->getBoundingBox();
    const double west = box.topLeft().longitude() - 0.005;
    double east = box.bottomRight().longitude() + 0.005;
    if (east < west) {
        east += 360.0;
    }
    const double south = box.bottomRight().latitude() - 0.005;
    const double north = box.topLeft().latitude() + 0.005;
    const int steps = 60;
    for (int i = 0; i <= steps; ++i) {
        for (int j = 0; j <= steps; ++j) {
            QVERIFY(check(west + (east - west) * i / steps, south + (north - south) * j / steps));
        }
    }
    // Beside the middle of every edge, a little north and south of the straight line
    // between the corners' degrees: where the rules for an edge differ.
    const QJsonArray polygons = json.value(QStringLiteral("type")).toString() == QLatin1String("Polygon")
        ? QJsonArray { json.value(QStringLiteral("coordinates")) }
        : json.value(QStringLiteral("coordinates")).toArray();
    for (const QJsonValue& polygon : polygons) {
        for (const QJsonValue& ring : polygon.toArray()) {
            const QJsonArray corners = ring.toArray();
            for (int k = 0; k + 1 < corners.size(); ++k) {
                double lon1 = corners.at(k).toArray().at(0).toDouble();
                double lon2 = corners.at(k + 1).toArray().at(0).toDouble();
                if (lon2 - lon1 > 180.0) {
                    lon2 -= 360.0;
                } else if (lon2 - lon1 < -180.0) {
                    lon2 += 360.0;
                }
                const double lat = (corners.at(k).toArray().at(1).toDouble() + corners.at(k + 1).toArray().at(1).toDouble()) / 2;
                double lon = (lon1 + lon2) / 2;
                if (lon < west) {
                    lon += 360.0;
                }
                QVERIFY(check(lon, lat + 0.002));
                QVERIFY(check(lon, lat - 0.002));
            }
        }
    }
    // The grid reached both sides of the outline and of the holes.
    QVERIFY(inside > steps);
    QVERIFY(outside > steps);
}

void GeoJsonGeometryTest::zonesNearThePolesAgreeWithGeos_data()
{
    QTest::addColumn<quint32>("firstSeed");
    QTest::addColumn<int>("seeds");
    // Scenarios once told wrong (nothing contained beyond the map's 85.05 degrees), kept
    // as they were found.
    const QList<quint32> kept {
        1, 2, 3, 4, 5, 7, 8, 13, 14, 15, 18, 19, 21, 22, 26, 27, 28, 29, 30, 31, 32, 33, 35, 36, 38, 39, 41, 42, 43,
        44, 45, 49, 50, 51, 53, 54, 55, 56, 57, 59, 61, 62, 64, 66, 68, 70, 73, 75, 76, 78, 80, 82, 84, 85, 88, 91,
        92, 94, 95, 96, 97, 99, 100, 101, 104, 105, 107, 109, 110, 111, 113, 117, 118, 121, 122, 123, 124, 127, 131,
        133, 134, 138, 139, 140, 141, 142, 143, 147, 148, 151, 152, 155, 157, 160, 166, 167, 170, 172, 175, 178, 179,
        183, 184, 187, 188, 189, 193, 194, 195, 196, 197, 200
    };
    for (const quint32 seed : kept) {
        QTest::addRow("seed %u", seed) << seed << 1;
    }
    QTest::newRow("seeds 1 to 200") << 1u << 200;
}

// Zones between 80 and 89.9 degrees north or south, drawn from a seed: a star-shaped
// outline of 3 to 12 corners, 1 km to hundreds of kilometres across, at any longitude
// (across the date line too), some with a hole. Where GEOS, on the map's Mercator plane
// carried on to the poles, tells a position inside or outside, the zone file's polygon
// and the airspace service's record of the same outline tell the same: the in-flight
// check and the map's zones agree everywhere the vehicle can be, beyond the latitudes the
// map shows as below them.
void GeoJsonGeometryTest::zonesNearThePolesAgreeWithGeos()
{
    QFETCH(quint32, firstSeed);
    QFETCH(int, seeds);
    QStringList failures;
    int beyondTheMap = 0;
    for (quint32 seed = firstSeed; seed < firstSeed + quint32(seeds); ++seed) {
        QRandomGenerator random(seed);
        const auto uniform = [&random](double low, double high) { return low + (high - low) * random.generateDouble(); };
        const double hemisphere = random.bounded(2) == 0 ? 1.0 : -1.0;
        const QGeoCoordinate centre(hemisphere * uniform(80.0, 89.5), uniform(-180.0, 180.0));
        // The outline stays short of the pole.
        const double room = (89.9 - std::fabs(centre.latitude())) * 111000.0;
        const double radius = std::exp(uniform(std::log(1000.0), std::log(std::max(1500.0, room))));
        // Corners at bearings about the centre, each within 40 % of an even share of the
        // turn from its place: with five or more, every edge passes the centre at more than
        // a fifth of the reach, clear of a hole within that.
        const auto star = [&](double reach, int corners) {
            const double share = 360.0 / corners;
            QList<double> bearings;
            for (int i = 0; i < corners; ++i) {
                bearings << i * share + uniform(-0.4, 0.4) * share;
            }
            QJsonArray ring;
            for (const double bearing : qAsConst(bearings)) {
                const QGeoCoordinate corner = centre.atDistanceAndAzimuth(reach * uniform(0.55, 1.0), bearing);
                ring.append(QJsonArray { corner.longitude(), corner.latitude() });
            }
            ring.append(ring.first());
            return ring;
        };
        const int corners = 3 + int(random.bounded(10));
        QJsonArray rings { star(radius, corners) };
        if (corners >= 5 && random.bounded(10) < 3) {
            rings.append(star(radius * 0.2, 3 + int(random.bounded(4))));
        }
        const QJsonObject json { { QStringLiteral("type"), QStringLiteral("Polygon") }, { QStringLiteral("coordinates"), rings } };
        GeoJsonPolygon zone;
        QVERIFY(zone.parse(json));
        const AirspacePolygonRestriction record(zone.getPolygon(PolygonResolution::High), QStringLiteral("Z"), Qt::red, Qt::red, 1,
                                                QString(), QStringLiteral("Z"), QString(), QString(), 0);
        Geos geos;
        GEOSGeometry* reference = geos.read(QStringLiteral("POLYGON ") + wktPolygonBody(rings));
        QVERIFY(reference);
        QVERIFY2(geos.valid(reference), qPrintable(QStringLiteral("seed %1: the reference outline is no simple polygon").arg(seed)));

        // Positions over the outline's box and around it.
        const QGeoRectangle box = zone.getBoundingBox();
        const double west = box.topLeft().longitude();
        double east = box.bottomRight().longitude();
        if (east < west) {
            east += 360.0;
        }
        const double south = box.bottomRight().latitude();
        const double north = box.topLeft().latitude();
        int wrong = 0;
        int told = 0;
        QString first;
        for (int k = 0; k < 400; ++k) {
            const double lat = std::clamp(uniform(south - 0.1 * (north - south), north + 0.1 * (north - south)), -89.99, 89.99);
            double lon = uniform(west - 0.1 * (east - west), east + 0.1 * (east - west));
            int expected = 0;
            bool unclear = false;
            for (const double turn : { -360.0, 0.0, 360.0 }) {
                const int answer = geos.classify(reference, lon + turn, lat, 1e-7);
                unclear |= answer < 0;
                expected = std::max(expected, answer);
            }
            if (unclear) {
                continue;
            }
            lon = lon > 180.0 ? lon - 360.0 : lon < -180.0 ? lon + 360.0 : lon;
            const QGeoCoordinate at(lat, lon);
            ++told;
            beyondTheMap += std::fabs(lat) > 85.06 && expected == 1 ? 1 : 0;
            if (zone.contains(at) != (expected == 1) || record.contains(at) != (expected == 1)) {
                if (wrong++ == 0) {
                    first = QStringLiteral("%1 %2: GEOS %3, zone %4, record %5")
                                .arg(lat, 0, 'f', 5).arg(lon, 0, 'f', 5).arg(expected).arg(zone.contains(at)).arg(record.contains(at));
                }
            }
        }
        QVERIFY(told > 200);
        if (wrong > 0) {
            qWarning().noquote() << QStringLiteral("seed %1 (centre %2 %3, %4 km): %5 of %6 positions told wrong, first at %7")
                                        .arg(seed).arg(centre.latitude(), 0, 'f', 3).arg(centre.longitude(), 0, 'f', 3)
                                        .arg(radius / 1000, 0, 'f', 1).arg(wrong).arg(told).arg(first);
            failures << QString::number(seed);
        }
    }
    // The sweep's scenarios held positions inside zones beyond the map's latitudes.
    QVERIFY(seeds == 1 || beyondTheMap > 0);
    QVERIFY2(failures.isEmpty(), qPrintable(QStringLiteral("%1 of %2 scenarios told wrong, seeds %3")
                                                .arg(failures.count()).arg(seeds).arg(failures.join(QStringLiteral(", ")))));
}

void GeoJsonGeometryTest::circleContainment()
{
    GeoJsonCircle circle;
    QVERIFY(circle.parse(object(R"({"center":[33.63,34.87],"radius":500})")));
    const QGeoCoordinate centre(34.87, 33.63);
    QVERIFY(circle.contains(centre));
    QVERIFY(circle.contains(centre.atDistanceAndAzimuth(499.5, 37)));
    QVERIFY(!circle.contains(centre.atDistanceAndAzimuth(500.5, 37)));
    QVERIFY(circle.getBoundingBox().contains(centre.atDistanceAndAzimuth(499, 0)));
    QCOMPARE(circle.toVariantList().first().value<QGeoCircle>().radius(), 500.0);
}

void GeoJsonGeometryTest::pointAndLineContainment()
{
    GeoJsonPoint point;
    QVERIFY(point.parse(object(R"({"coordinates":[8.5,47.3]})")));
    QVERIFY(!point.contains(QGeoCoordinate(47.3, 8.5)));

    GeoJsonLineString line;
    QVERIFY(line.parse(object(R"({"coordinates":[[8.5,47.3],[8.6,47.3]]})")));
    QGeoPath path({ QGeoCoordinate(47.3, 8.5), QGeoCoordinate(47.3, 8.6) });
    for (const QGeoCoordinate& c : { QGeoCoordinate(47.3, 8.5), QGeoCoordinate(47.3, 8.55), QGeoCoordinate(47.31, 8.55) }) {
        QCOMPARE(line.contains(c), path.contains(c));
    }
    QVERIFY(!line.contains(QGeoCoordinate(47.31, 8.55)));
}

void GeoJsonGeometryTest::multiPolygonLists()
{
    GeoJsonMultiPolygon multi;
    QVERIFY(multi.parse(object(R"({"coordinates":[
        [[[8,47],[8.1,47],[8.1,47.1]]],
        [[[9,47],[9.1,47],[9.1,47.1]]],
        [[[10,47],[10.1,47],[10.1,47.1]]]]})")));
    QCOMPARE(multi.count(), 3);
    QCOMPARE(multi.type(), GeoJsonType::Polygon);
    for (PolygonResolution r : { PolygonResolution::Low, PolygonResolution::Medium, PolygonResolution::High }) {
        QCOMPARE(multi.getPolygonVariantList(r).size(), 3);
    }
    QCOMPARE(multi.toVariantList().size(), 3);
    const QGeoRectangle box = multi.getBoundingBox();
    QCOMPARE(box.topLeft(), QGeoCoordinate(47.1, 8));
    QCOMPARE(box.bottomRight(), QGeoCoordinate(47, 10.1));
    QVERIFY(multi.contains(QGeoCoordinate(47.02, 9.08)));
    QVERIFY(!multi.contains(QGeoCoordinate(47.02, 8.5)));
}

void GeoJsonGeometryTest::unknownResolutionIsFullDetail()
{
    GeoJsonPolygon polygon;
    QVERIFY(polygon.parse(QJsonObject{ { QStringLiteral("coordinates"),
                                         QJsonArray{ noisyRing(QGeoCoordinate(47, 8), 300, 500, 5, 3) } } }));
    const QList<QVariant>& odd = polygon.getPolygonVariantList(static_cast<PolygonResolution>(7));
    QCOMPARE(&odd, &polygon.getPolygonVariantList(PolygonResolution::High));
    QCOMPARE(odd.first().value<QGeoPolygon>().path().size(), 501);
}

QTEST_GUILESS_MAIN(GeoJsonGeometryTest)
#include "tst_GeoJsonGeometry.moc"
