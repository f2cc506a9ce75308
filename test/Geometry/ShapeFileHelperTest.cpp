/*
 * Checks how shapefiles are recognised and their polygons loaded, comparing the returned type, the
 * vertices and the error and note texts with expected values. Input is made on disk: small writers
 * build a .shp with shapelib and put a .prj text beside it, while two tests let ogr2ogr convert
 * GeoJSON, so that files from another producer are covered too. Most calls go through
 * ShapeFileHelper; some go straight to SHPFileHelper. The tests share one member, a temporary
 * directory that init() replaces before each data row, so no row sees files of another.
 */
#include <vector>

#include <GeographicLib/UTMUPS.hpp>
#include <shapefil.h>

#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include "KMLHelper.h"
#include "SHPFileHelper.h"
#include "ShapeFileHelper.h"

using CoordList = QList<QGeoCoordinate>;
using Part = std::vector<std::pair<double, double>>; // x, y

namespace {

// Projection text for tests whose .shp holds degrees, with x as longitude and y as latitude.
const QString kWgs84Prj = QStringLiteral(
    "GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,298.257223563]],"
    "PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]");

// `zone` carries the hemisphere letter too, as in "32N". It is inserted unchecked, so that rows
// can ask for malformed names such as "61N" or "33".
QString utmPrj(const QString& zone)
{
    // The text has no PARAMETER entries such as a central meridian, so the name in PROJCS is the
    // one place that tells the zone.
    return QStringLiteral("PROJCS[\"WGS_1984_UTM_Zone_%1\",GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\","
                          "SPHEROID[\"WGS_1984\",6378137.0,298.257223563]],PRIMEM[\"Greenwich\",0.0],"
                          "UNIT[\"Degree\",0.0174532925199433]],PROJECTION[\"Transverse_Mercator\"]]")
        .arg(zone);
}

// Writes a shapefile of the given type, one entity per element of `entities`,
// each entity made of its parts.
bool writeShapefile(const QString& path, int type, const std::vector<std::vector<Part>>& entities)
{
    // SHPCreate makes the .shx index along with the .shp. The .prj is not part of this; tests
    // write it with writeText() under the same base name.
    SHPHandle handle = SHPCreate(path.toUtf8().constData(), type);
    if (!handle) {
        return false;
    }
    // An empty `entities` leaves a file with a header and no records, which the "no shapes" row of
    // entityChecks() needs.
    for (const auto& parts : entities) {
        std::vector<double> x;
        std::vector<double> y;
        // Index of the first vertex of each part within the flat x and y arrays. Two rings of five
        // vertices give 0 and 5.
        std::vector<int> starts;
        for (const Part& part : parts) {
            starts.push_back(static_cast<int>(x.size()));
            for (const auto& v : part) {
                x.push_back(v.first);
                y.push_back(v.second);
            }
        }
        // Null part types make shapelib treat the parts as plain rings, and null z and m leave
        // those values zero. The object holds its own copy of the vertices.
        SHPObject* object = SHPCreateObject(type, -1, static_cast<int>(parts.size()), starts.data(), nullptr,
                                            static_cast<int>(x.size()), x.data(), y.data(), nullptr, nullptr);
        // Index -1 appends a new record, so records stand in the file in the order of `entities`.
        SHPWriteObject(handle, -1, object);
        SHPDestroyObject(object);
    }
    // Closing brings the file headers up to date with the records written, so it has to happen
    // before a test opens, pads or cuts the file.
    SHPClose(handle);
    return true;
}

// An existing file is truncated, and an empty text still leaves an empty file behind. The QFile
// destructor closes the file on return, so the text is on disk before the loader reads it.
bool writeText(const QString& path, const QString& text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    file.write(text.toUtf8());
    return true;
}

// Text for failure messages. Seven decimals resolve about 1 cm of latitude, matching the 0.01 m
// tolerance of the checks that print it.
QString describe(const CoordList& list)
{
    QStringList parts;
    for (const QGeoCoordinate& c : list) {
        parts << QStringLiteral("(%1,%2)").arg(c.latitude(), 0, 'f', 7).arg(c.longitude(), 0, 'f', 7);
    }
    return parts.join(QLatin1Char(' '));
}

// A closed clockwise ring around (lat, lon), about 1 km across.
Part geographicSquare(double lat, double lon)
{
    // Half the side: 0.01 degrees in all is about 1.1 km north to south, and about 0.76 km east to
    // west at latitude 47.
    const double d = 0.005;
    // Starts in the south-west corner, goes north first and ends with a repeat of the start, so
    // five vertices are written and four are expected back. For (47, 8) the first is longitude
    // 7.995, latitude 46.995.
    return {{lon - d, lat - d}, {lon - d, lat + d}, {lon + d, lat + d}, {lon + d, lat - d}, {lon - d, lat - d}};
}

// The same ring in UTM metres of the given zone.
Part toUtm(const Part& geographic, int zone, bool south)
{
    Part result;
    for (const auto& v : geographic) {
        int z = 0;
        bool northp = true;
        double x = 0.0;
        double y = 0.0;
        try {
            // Forward takes latitude before longitude, hence the swapped pair. The last argument
            // forces the zone instead of the standard one for that longitude, so a point at 11.5
            // degrees, in zone 32, can be expressed in zone 33. The hemisphere follows from the
            // latitude and is returned in northp.
            GeographicLib::UTMUPS::Forward(v.second, v.first, z, northp, x, y, zone);
        } catch (const GeographicLib::GeographicErr&) {
            // An empty part stands for a failed conversion; loadProjections() checks for it before
            // writing the file.
            return {};
        }
        Q_UNUSED(south)
        result.push_back({x, y});
    }
    return result;
}

} // namespace

// QtTest pairs each slot with the _data() slot of the same name and runs it once per row. In the
// rows an empty error text means that the call has to succeed; otherwise the text is the message
// expected from the helper.
class ShapeFileHelperTest : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void extensionChoice_data();
    void extensionChoice();
    void dialogFilters();
    void qmlDetermineShapeTypeOnKml();

    void projectionFile_data();
    void projectionFile();

    void loadProjections_data();
    void loadProjections();
    void failedUtmConversionIsAnError();
    void geographicOutOfRangeIsAnError();

    void vertexFilters_data();
    void vertexFilters();

    void entityChecks_data();
    void entityChecks();
    void limits_data();
    void limits();

    void ogr2ogrFiles_data();
    void ogr2ogrFiles();
    void ogr2ogrFileOfSeveralShapes_data();
    void ogr2ogrFileOfSeveralShapes();
    void cutShortShapefile_data();
    void cutShortShapefile();
    void missingCompanionFiles_data();
    void missingCompanionFiles();

private:
    // The base name matters: the loader looks for the projection file under the name of the .shp,
    // so "area" needs area.shp and area.prj in the same directory.
    QString shpPath(const QString& base) const { return _dir->filePath(base + QStringLiteral(".shp")); }

    // Owns the directory of the current row; destroying it deletes the files inside. It is null
    // until the first init(), and _data() slots run before the init() of their rows, so they must
    // not use it.
    std::unique_ptr<QTemporaryDir> _dir;
};

void ShapeFileHelperTest::init()
{
    // The assignment destroys the previous directory with its files, so a leftover .prj or .shx
    // cannot help or disturb the next row.
    _dir = std::make_unique<QTemporaryDir>();
    QVERIFY(_dir->isValid());
}

void ShapeFileHelperTest::extensionChoice_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("error");

    // None of the files named in this table exist. That these rows still get the "unsupported"
    // text shows that the suffix is judged before the file is looked for.
    const QString unsupported =
        QStringLiteral("Shape file load failed. Unsupported file type. Only .kml and .shp are supported.");
    // The suffix match is case sensitive.
    QTest::newRow("capital KML") << "area.KML" << unsupported;
    // The dot is part of the suffix: a name that just ends in the letters is refused.
    QTest::newRow("kml without dot") << "areakml" << unsupported;
    QTest::newRow("shp without dot") << "areashp" << unsupported;
    QTest::newRow("other") << "area.geojson" << unsupported;
    // %1 and %2 are placeholders that the test fills in, because the temporary path differs from
    // row to row and is not known here.
    QTest::newRow("missing kml") << "missing.kml" << "KML file load failed. File not found: %1";
    // Both the .shp and the .prj are missing, and the message names the .prj: the projection is
    // checked before the shapes are opened.
    QTest::newRow("missing shp prj") << "missing.shp" << "SHP file load failed. File not found: %2";
}

void ShapeFileHelperTest::extensionChoice()
{
    QFETCH(QString, name);
    QFETCH(QString, error);

    const QString path = _dir->filePath(name);
    // Turns "File not found: %1" into the full path of the row's file, and %2 into that of
    // missing.prj. Texts without a percent sign are used as they are.
    const QString expected = error.contains(QLatin1String("%"))
                                 ? QString(error).replace(QLatin1String("%1"), path)
                                       .replace(QLatin1String("%2"), _dir->filePath(QStringLiteral("missing.prj")))
                                 : error;
    QString errorString;
    QCOMPARE(ShapeFileHelper::determineShapeType(path, errorString), ShapeFileHelper::Error);
    QCOMPARE(errorString, expected);

    // The list starts with one vertex so that the last check proves that a failed load empties it,
    // rather than leaving the caller with old data.
    CoordList vertices{QGeoCoordinate(1, 1)};
    QVERIFY(!ShapeFileHelper::loadPolygonFromFile(path, vertices, errorString));
    QCOMPARE(errorString, expected);
    QVERIFY(vertices.isEmpty());
}

void ShapeFileHelperTest::dialogFilters()
{
    ShapeFileHelper helper;
    QCOMPARE(helper.fileDialogKMLFilters(), QStringList{QStringLiteral("KML Files (*.kml)")});
    QCOMPARE(helper.fileDialogKMLOrSHPFilters(), QStringList{QStringLiteral("KML/SHP Files (*.kml *.shp)")});
    // Reading through the meta-object checks that the filters are exposed as a Qt property under
    // this name, which is how QML reaches them.
    QCOMPARE(helper.property("fileDialogKMLOrSHPFilters").toStringList(), helper.fileDialogKMLOrSHPFilters());
}

void ShapeFileHelperTest::qmlDetermineShapeTypeOnKml()
{
    // KML writes longitude before latitude, so this line runs from 47 N 8 E to 48 N 9 E.
    const QString path = _dir->filePath(QStringLiteral("line.kml"));
    QVERIFY(writeText(path, QStringLiteral("<kml><Document><Placemark><LineString><coordinates>8,47 9,48"
                                           "</coordinates></LineString></Placemark></Document></kml>")));
    ShapeFileHelper helper;
    QVariantList result;
    // Calls the method by name at run time, as QML does. The call fails if no invokable overload
    // takes a QString and returns a QVariantList, even though the static overload with an error
    // reference would still compile.
    QVERIFY(QMetaObject::invokeMethod(&helper, "determineShapeType", Q_RETURN_ARG(QVariantList, result),
                                      Q_ARG(QString, path)));
    // The list holds the type first and the error text second; the text is empty on success.
    QCOMPARE(result.size(), 2);
    QCOMPARE(result.at(0).value<ShapeFileHelper::ShapeType>(), ShapeFileHelper::Polyline);
    QCOMPARE(result.at(1).toString(), QString());

    CoordList coords;
    QString error;
    QVERIFY(ShapeFileHelper::loadPolylineFromFile(path, coords, error));
    QCOMPARE(coords.size(), 2);
}

void ShapeFileHelperTest::projectionFile_data()
{
    QTest::addColumn<QString>("prj");
    QTest::addColumn<QString>("error");

    // Given for a name that looks like a UTM zone but has a number outside 1 to 60 or lacks the N
    // or S.
    const QString format = QStringLiteral(
        "SHP file load failed. UTM projection is not in supported format. Must be PROJCS[\"WGS_1984_UTM_Zone_##N/S");
    QTest::newRow("geographic") << kWgs84Prj << "";
    QTest::newRow("zone 61") << utmPrj(QStringLiteral("61N")) << format;
    QTest::newRow("zone 0") << utmPrj(QStringLiteral("0N")) << format;
    QTest::newRow("no hemisphere") << utmPrj(QStringLiteral("33")) << format;
    // This name begins with PROJCS["WGS_1984_ just as the UTM ones do, so matching that much is
    // not enough to accept a file.
    QTest::newRow("web mercator") << QStringLiteral("PROJCS[\"WGS_1984_Web_Mercator_Auxiliary_Sphere\",GEOGCS[]]")
                                  << "SHP file load failed. Only WGS84 or UTM projections are supported.";
    QTest::newRow("other datum") << QStringLiteral("GEOGCS[\"GCS_North_American_1927\",DATUM[]]")
                                 << "SHP file load failed. Only WGS84 or UTM projections are supported.";
    // The file exists but has no content, so the answer is the projection error and not "File not
    // found".
    QTest::newRow("empty") << QString() << "SHP file load failed. Only WGS84 or UTM projections are supported.";
}

void ShapeFileHelperTest::projectionFile()
{
    QFETCH(QString, prj);
    QFETCH(QString, error);

    const QString shp = shpPath(QStringLiteral("area"));
    // The .shp holds the same valid polygon in each row, so the outcome depends on the .prj text
    // alone.
    QVERIFY(writeShapefile(shp, SHPT_POLYGON, {{geographicSquare(47, 8)}}));
    QVERIFY(writeText(_dir->filePath(QStringLiteral("area.prj")), prj));

    QString errorString;
    const ShapeFileHelper::ShapeType type = ShapeFileHelper::determineShapeType(shp, errorString);
    QCOMPARE(errorString, error);
    QCOMPARE(type, error.isEmpty() ? ShapeFileHelper::Polygon : ShapeFileHelper::Error);
}

void ShapeFileHelperTest::loadProjections_data()
{
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("lon");
    QTest::addColumn<QString>("prj");
    // 0 for degrees, otherwise the UTM zone with its sign as the hemisphere: positive north,
    // negative south.
    QTest::addColumn<int>("zone");

    QTest::newRow("geographic") << 47.0 << 8.5 << kWgs84Prj << 0;
    QTest::newRow("utm 32N") << 47.0 << 8.5 << utmPrj(QStringLiteral("32N")) << 32;
    // Longitude 11.5 belongs to zone 32 (6 to 12 degrees). The loader has to convert with the zone
    // named in the .prj and not with the natural zone of the point.
    QTest::newRow("utm 33N, point in zone 32") << 47.0 << 11.5 << utmPrj(QStringLiteral("33N")) << 33;
    // Covers a one-digit zone number and the southern hemisphere, where UTM northings count from a
    // false origin.
    QTest::newRow("utm 7S") << -17.5 << -142.5 << utmPrj(QStringLiteral("7S")) << -7;
}

void ShapeFileHelperTest::loadProjections()
{
    QFETCH(double, lat);
    QFETCH(double, lon);
    QFETCH(QString, prj);
    QFETCH(int, zone);

    const Part ring = geographicSquare(lat, lon);
    const Part written = zone == 0 ? ring : toUtm(ring, std::abs(zone), zone < 0);
    QVERIFY(!written.empty());

    const QString shp = shpPath(QStringLiteral("area"));
    QVERIFY(writeShapefile(shp, SHPT_POLYGON, {{written}}));
    // The extra text shows that what follows the first line of the .prj does not spoil the
    // recognition.
    QVERIFY(writeText(_dir->filePath(QStringLiteral("area.prj")), prj + QStringLiteral("\nsecond line ignored\n")));

    CoordList vertices;
    QString error;
    QVERIFY2(ShapeFileHelper::loadPolygonFromFile(shp, vertices, error), qPrintable(error));
    QCOMPARE(error, QString());
    // The closing repeat is dropped; the order stays as written.
    QCOMPARE(vertices.size(), 4);
    // Compares with the geographic ring, not with the metres written. Index 4 of the ring is the
    // closing repeat, so the loop stops before it.
    for (int i = 0; i < 4; ++i) {
        const QGeoCoordinate expected(ring[size_t(i)].second, ring[size_t(i)].first);
        // A distance of 1 cm is allowed because UTM rows go through a projection and back, which
        // does not return the exact doubles.
        QVERIFY2(vertices.at(i).distanceTo(expected) < 0.01, qPrintable(describe(vertices)));
    }
}

void ShapeFileHelperTest::failedUtmConversionIsAnError()
{
    // Degrees written where the projection file promises UTM metres: the
    // eastings lie far outside any zone.
    const QString shp = shpPath(QStringLiteral("area"));
    // UTM eastings are centred on 500000 m, so -5000000 m cannot be converted back and the very
    // first vertex fails.
    QVERIFY(writeShapefile(shp, SHPT_POLYGON, {{{{-5.0e6, 10}, {-5.0e6, 20}, {-4.9e6, 20}, {-5.0e6, 10}}}}));
    QVERIFY(writeText(_dir->filePath(QStringLiteral("area.prj")), utmPrj(QStringLiteral("32N"))));

    CoordList vertices;
    QString error;
    QVERIFY(!SHPFileHelper::loadPolygonFromFile(shp, vertices, error));
    // Vertices are counted from 0 in this message. The text after the number is left open.
    QVERIFY2(error.startsWith(QLatin1String("SHP file load failed. UTM conversion failed for vertex 0")),
             qPrintable(error));
    // A conversion that fails part-way must not hand back a partial polygon.
    QVERIFY(vertices.isEmpty());
}

void ShapeFileHelperTest::geographicOutOfRangeIsAnError()
{
    // UTM metres written where the projection file promises degrees.
    const QString shp = shpPath(QStringLiteral("area"));
    // In zone 32 this square lies near easting 462000 and northing 5.2 million, far beyond 180 and
    // 90 degrees.
    QVERIFY(writeShapefile(shp, SHPT_POLYGON, {{toUtm(geographicSquare(47, 8.5), 32, false)}}));
    QVERIFY(writeText(_dir->filePath(QStringLiteral("area.prj")), kWgs84Prj));

    CoordList vertices;
    QString error;
    QVERIFY(!SHPFileHelper::loadPolygonFromFile(shp, vertices, error));
    QVERIFY2(error.contains(QLatin1String("is not a geographic coordinate")), qPrintable(error));
    QVERIFY(vertices.isEmpty());
}

void ShapeFileHelperTest::vertexFilters_data()
{
    QTest::addColumn<QVector<QPointF>>("ring"); // x = lon, y = lat
    QTest::addColumn<QVector<QPointF>>("expected");

    // 1e-5 degrees of latitude is about 1.1 m.
    const double m = 1.0 / 111195.0;
    // The three values of `ring` that differ are kept in order, and the exact repeat of the first
    // goes. In this table `m` is about one metre of latitude in degrees; 3 m counts as near and 6
    // m does not, so the threshold lies between them.
    QTest::newRow("closing repeat dropped")
        << QVector<QPointF>{{8, 47}, {8, 47.01}, {8.01, 47.01}, {8, 47}}
        << QVector<QPointF>{{8, 47}, {8, 47.01}, {8.01, 47.01}};
    // Trimming goes on from the end while vertices lie near the start: first the exact repeat,
    // then the one 3 m away. Six vertices become four.
    QTest::newRow("trailing vertices near the start dropped")
        << QVector<QPointF>{{8, 47}, {8, 47.01}, {8.01, 47.01}, {8.01, 47}, {8, 47 + 3 * m}, {8, 47}}
        << QVector<QPointF>{{8, 47}, {8, 47.01}, {8.01, 47.01}, {8.01, 47}};
    // The last vertex is just 2 m from the first, but dropping it would leave two, which is no
    // polygon.
    QTest::newRow("three vertices always stay")
        << QVector<QPointF>{{8, 47}, {8, 47.01}, {8, 47 + 2 * m}}
        << QVector<QPointF>{{8, 47}, {8, 47.01}, {8, 47 + 2 * m}};
    // Of a near pair the earlier vertex stays: 47.01 is kept and the one 3 m north of it goes.
    // With the closing repeat also gone, six become four.
    QTest::newRow("near duplicate dropped")
        << QVector<QPointF>{{8, 47}, {8, 47.01}, {8, 47.01 + 3 * m}, {8.01, 47.01}, {8.01, 47}, {8, 47}}
        << QVector<QPointF>{{8, 47}, {8, 47.01}, {8.01, 47.01}, {8.01, 47}};
    QTest::newRow("six metres apart both stay")
        << QVector<QPointF>{{8, 47}, {8, 47.01}, {8, 47.01 + 6 * m}, {8.01, 47.01}, {8, 47}}
        << QVector<QPointF>{{8, 47}, {8, 47.01}, {8, 47.01 + 6 * m}, {8.01, 47.01}};
    // The last vertex is 2 m from the one before it and over 1 km from the start, so neither the
    // neighbour check nor the trimming at the end removes it.
    QTest::newRow("last never compared with predecessor")
        << QVector<QPointF>{{8, 47}, {8, 47.01}, {8.01, 47.01}, {8.01, 47.01 + 2 * m}}
        << QVector<QPointF>{{8, 47}, {8, 47.01}, {8.01, 47.01}, {8.01, 47.01 + 2 * m}};
}

void ShapeFileHelperTest::vertexFilters()
{
    QFETCH(QVector<QPointF>, ring);
    QFETCH(QVector<QPointF>, expected);

    Part part;
    for (const QPointF& p : ring) {
        part.push_back({p.x(), p.y()});
    }
    const QString shp = shpPath(QStringLiteral("area"));
    QVERIFY(writeShapefile(shp, SHPT_POLYGON, {{part}}));
    QVERIFY(writeText(_dir->filePath(QStringLiteral("area.prj")), kWgs84Prj));

    CoordList vertices;
    QString error;
    QVERIFY2(SHPFileHelper::loadPolygonFromFile(shp, vertices, error), qPrintable(error));
    QCOMPARE(vertices.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        // QCOMPARE allows doubles a relative error of about 1e-12, while one metre here is about
        // 9e-6 degrees. Keeping the wrong vertex of a near pair would therefore be noticed.
        QCOMPARE(vertices.at(i).longitude(), expected.at(i).x());
        QCOMPARE(vertices.at(i).latitude(), expected.at(i).y());
    }
}

void ShapeFileHelperTest::entityChecks_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("entities");
    QTest::addColumn<int>("parts");
    QTest::addColumn<QString>("typeError");
    QTest::addColumn<QString>("loadError");

    // A file of several polygons is a polygon file: the type check and the load agree.
    QTest::newRow("two polygons: the load takes the first")
        << int(SHPT_POLYGON) << 2 << 1 << "" << "";
    // The type check and the load word this refusal differently, hence two error columns.
    QTest::newRow("polyline file") << int(SHPT_ARC) << 1 << 1 << "SHP file load failed. No supported types found."
                                   << "SHP file load failed. File does not contain a polygon.";
    // The type check looks at the shape type and calls this a polygon file; the hole is refused
    // when the polygon is loaded.
    QTest::newRow("polygon with a hole") << int(SHPT_POLYGON) << 1 << 2 << ""
                                         << "SHP file load failed. Only single part polygons are supported.";
    QTest::newRow("no shapes") << int(SHPT_POLYGON) << 0 << 1 << "SHP file load failed. File does not contain a shape."
                               << "SHP file load failed. File does not contain a shape.";
}

void ShapeFileHelperTest::entityChecks()
{
    QFETCH(int, type);
    QFETCH(int, entities);
    QFETCH(int, parts);
    QFETCH(QString, typeError);
    QFETCH(QString, loadError);

    std::vector<std::vector<Part>> content;
    for (int e = 0; e < entities; ++e) {
        // Entities lie one degree of latitude apart, so the result tells which one was loaded.
        std::vector<Part> entity{geographicSquare(47 + e, 8)};
        if (parts == 2) {
            // Halves the distance of each corner from the centre: for e = 0, latitude 46.995
            // becomes 46.9975. The hole thus lies inside the outer ring.
            Part hole = geographicSquare(47 + e, 8);
            for (auto& v : hole) {
                v.first = 8 + (v.first - 8) / 2;
                v.second = 47 + e + (v.second - 47 - e) / 2;
            }
            // Shapefiles wind outer rings clockwise and holes the other way, so the shrunken copy
            // has to be reversed to count as a hole.
            std::reverse(hole.begin(), hole.end());
            entity.push_back(hole);
        }
        content.push_back(entity);
    }
    const QString shp = shpPath(QStringLiteral("area"));
    QVERIFY(writeShapefile(shp, type, content));
    QVERIFY(writeText(_dir->filePath(QStringLiteral("area.prj")), kWgs84Prj));

    QString error;
    const ShapeFileHelper::ShapeType shapeType = SHPFileHelper::determineShapeType(shp, error);
    QCOMPARE(error, typeError);
    QCOMPARE(shapeType, typeError.isEmpty() ? ShapeFileHelper::Polygon : ShapeFileHelper::Error);

    CoordList vertices;
    QCOMPARE(SHPFileHelper::loadPolygonFromFile(shp, vertices, error), loadError.isEmpty());
    QCOMPARE(error, loadError);
    if (loadError.isEmpty()) {
        QCOMPARE(vertices.size(), 4);
        // 46.995 is the southern edge of entity 0; the second entity would give 47.995.
        QVERIFY(std::fabs(vertices.first().latitude() - 46.995) < 1e-9);
    }

    // Polylines are refused for the .shp suffix whatever the file holds, including the row whose
    // file does contain a polyline.
    QCOMPARE(ShapeFileHelper::loadPolylineFromFile(shp, vertices, error), false);
    QCOMPARE(error, QStringLiteral("Shape file load failed. Polyline not support from SHP files."));
}

// A polygon of as many vertices as are read loads; one more, or a file past its size
// bound, is refused naming the bound.
void ShapeFileHelperTest::limits_data()
{
    QTest::addColumn<int>("vertices");      // distinct, the ring closed by a repeat of the first
    QTest::addColumn<qint64>("bytes");      // the .shp padded to this size; 0: as written
    QTest::addColumn<QString>("error");
    // The bound counts the ring without its closing repeat: this row stores 10001 points and still
    // loads.
    QTest::newRow("polygon of 10000 vertices") << 10000 << qint64(0) << QString();
    QTest::newRow("polygon of 10001 vertices") << 10001 << qint64(0)
        << "SHP file load failed. The polygon in the SHP file has 10001 vertices; at most 10000 are read.";
    // The size bound is inclusive: 16 * 1024 * 1024 = 16777216 bytes are read, and one more byte
    // is refused.
    QTest::newRow("file of 16 MiB") << 4 << qint64(16 * 1024 * 1024) << QString();
    QTest::newRow("file of 16 MiB and a byte") << 4 << qint64(16 * 1024 * 1024 + 1)
        << "SHP file load failed. The file is 16777217 bytes; a SHP file of more than 16 MiB (16777216 bytes) is not read.";
}

void ShapeFileHelperTest::limits()
{
    QFETCH(int, vertices);
    QFETCH(qint64, bytes);
    QFETCH(QString, error);

    // A clockwise circle of about 40 km: its vertices lie over 5 m apart, none dropped.
    Part ring;
    // Runs one step past the last vertex; the modulo makes that step an exact copy of vertex 0,
    // which closes the ring.
    for (int i = 0; i <= vertices; ++i) {
        // The negative sign gives the clockwise order of an outer ring. With 10000 vertices a step
        // is about 0.000126 degrees, roughly 14 m going north and 9.5 m going east, so the
        // near-duplicate filter leaves them all.
        const double angle = -2 * M_PI * (i % vertices) / vertices;
        ring.push_back({8.0 + 0.2 * std::cos(angle), 47.0 + 0.2 * std::sin(angle)});
    }
    // The rows with 4 vertices test the file size, so a plain square replaces the circle.
    if (vertices < 100) {
        ring = geographicSquare(47, 8);
    }
    const QString shp = shpPath(QStringLiteral("limit"));
    QVERIFY(writeShapefile(shp, SHPT_POLYGON, {{ring}}));
    QVERIFY(writeText(_dir->filePath(QStringLiteral("limit.prj")), kWgs84Prj));
    if (bytes > 0) {
        // Bytes after the last record, which the index does not point at.
        QFile file(shp);
        QVERIFY(file.open(QIODevice::Append));
        // Guards the subtraction below: the padding length must be positive.
        QVERIFY(file.size() < bytes);
        // Leaving this block closes the file and flushes the padding, so the loader sees the full
        // size.
        QVERIFY(file.write(QByteArray(int(bytes - file.size()), '\0')) > 0);
    }

    CoordList read;
    QString errorString;
    QCOMPARE(SHPFileHelper::loadPolygonFromFile(shp, read, errorString), error.isEmpty());
    QCOMPARE(errorString, error);
    // A loaded polygon gives 4 vertices for the square or the full circle count; a refused one
    // gives none.
    QCOMPARE(read.count(), error.isEmpty() ? (vertices < 100 ? 4 : vertices) : 0);
}

void ShapeFileHelperTest::ogr2ogrFiles_data()
{
    QTest::addColumn<QString>("srs");
    QTest::addColumn<QString>("error");

    QTest::newRow("EPSG:4326") << "EPSG:4326" << "";
    QTest::newRow("EPSG:32632 (UTM 32N)") << "EPSG:32632" << "";
    QTest::newRow("EPSG:32759 (UTM 59S)") << "EPSG:32759" << "";
    // Here GDAL supplies its own Web Mercator text, where projectionFile() uses a handwritten one.
    QTest::newRow("EPSG:3857 is refused") << "EPSG:3857"
                                          << "SHP file load failed. Only WGS84 or UTM projections are supported.";
}

void ShapeFileHelperTest::ogr2ogrFiles()
{
    QFETCH(QString, srs);
    QFETCH(QString, error);

    const QString ogr2ogr = QStandardPaths::findExecutable(QStringLiteral("ogr2ogr"));
    if (ogr2ogr.isEmpty()) {
        // The tool is optional on a test machine, so its absence skips the row instead of failing
        // it.
        QSKIP("ogr2ogr (gdal-bin) is not installed");
    }

    // A real-world polygon ring written by GDAL, which puts its own .prj text
    // beside the shapefile. Southern zone test data lies near Auckland.
    const bool south = srs == QLatin1String("EPSG:32759");
    // Longitude 174.76 lies just east of zone 59 (168 to 174 degrees), so this row too has
    // coordinates beyond the edge of the zone its .prj names.
    const double lat = south ? -36.85 : 47.37;
    const double lon = south ? 174.76 : 8.54;
    const QString geojson = _dir->filePath(QStringLiteral("in.geojson"));
    // The placeholders are west, south, east and north. The ring runs counter-clockwise, as
    // GeoJSON has it, and is closed by a repeat of its first corner.
    QVERIFY(writeText(geojson, QStringLiteral("{\"type\":\"FeatureCollection\",\"features\":[{\"type\":\"Feature\","
                                              "\"properties\":{\"name\":\"area\"},\"geometry\":{\"type\":\"Polygon\","
                                              "\"coordinates\":[[[%1,%2],[%3,%2],[%3,%4],[%1,%4],[%1,%2]]]}}]}")
                                   .arg(lon, 0, 'f', 6)
                                   .arg(lat, 0, 'f', 6)
                                   .arg(lon + 0.01, 0, 'f', 6)
                                   .arg(lat + 0.01, 0, 'f', 6)));

    const QString shp = shpPath(QStringLiteral("ogr"));
    QProcess process;
    // ogr2ogr expects the destination before the source. It reprojects from the WGS84 degrees of
    // GeoJSON to `srs`.
    process.start(ogr2ogr, {QStringLiteral("-f"), QStringLiteral("ESRI Shapefile"), QStringLiteral("-t_srs"), srs,
                            shp, geojson});
    QVERIFY(process.waitForFinished(60000));
    QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());

    QString errorString;
    const ShapeFileHelper::ShapeType type = ShapeFileHelper::determineShapeType(shp, errorString);
    QCOMPARE(errorString, error);
    QCOMPARE(type, error.isEmpty() ? ShapeFileHelper::Polygon : ShapeFileHelper::Error);

    CoordList vertices;
    QCOMPARE(ShapeFileHelper::loadPolygonFromFile(shp, vertices, errorString), error.isEmpty());
    QCOMPARE(errorString, error);
    if (!error.isEmpty()) {
        // A refused file has no vertices to compare.
        return;
    }
    QCOMPARE(vertices.size(), 4);
    const CoordList corners{QGeoCoordinate(lat, lon), QGeoCoordinate(lat, lon + 0.01),
                            QGeoCoordinate(lat + 0.01, lon + 0.01), QGeoCoordinate(lat + 0.01, lon)};
    // Looks for each corner anywhere in the list, because GDAL may turn the ring round and start
    // it elsewhere to suit the shapefile winding.
    for (const QGeoCoordinate& corner : corners) {
        bool found = false;
        for (const QGeoCoordinate& v : vertices) {
            found = found || v.distanceTo(corner) < 0.01;
        }
        QVERIFY2(found, qPrintable(describe(vertices)));
    }
}

void ShapeFileHelperTest::ogr2ogrFileOfSeveralShapes_data()
{
    QTest::addColumn<QString>("features");    // GeoJSON features, written as a shapefile by ogr2ogr
    QTest::addColumn<double>("firstLatitude"); // south edge of the polygon taken
    QTest::addColumn<QString>("note");

    const QString square = QStringLiteral("{\"type\":\"Feature\",\"properties\":{\"name\":\"%1\"},\"geometry\":{\"type\":"
                                          "\"Polygon\",\"coordinates\":[[[8.5,%2],[8.51,%2],[8.51,%3],[8.5,%3],[8.5,%2]]]}}");
    // Builds a square 0.01 degrees high with its southern edge at `lat`: 47.30 gives edges at
    // 47.30 and 47.31.
    const auto at = [&square](const QString& name, double lat) {
        return square.arg(name).arg(lat, 0, 'f', 2).arg(lat + 0.01, 0, 'f', 2);
    };
    // Shapes are numbered from 1 in the notes.
    QTest::newRow("three fields: the first")
        << at(QStringLiteral("a"), 47.30) + "," + at(QStringLiteral("b"), 47.40) + "," + at(QStringLiteral("c"), 47.50)
        << 47.30 << "The shapefile holds 3 shapes; shape 1 was used and the others were not loaded.";
    // A record without geometry (GDAL writes it as a null shape) is passed over.
    QTest::newRow("first record empty")
        << QStringLiteral("{\"type\":\"Feature\",\"properties\":{\"name\":\"none\"},\"geometry\":null},") + at(QStringLiteral("b"), 47.40)
        << 47.40
        << "The shapefile holds 2 shapes; shape 2 was used and the others were not loaded. Shape 1 could not be "
           "read: File does not contain a shape.";
    // With a single shape nothing was left out, so the note is empty.
    QTest::newRow("one field: nothing to say") << at(QStringLiteral("a"), 47.30) << 47.30 << "";
}

// Shapefiles of several records made outside the program: the type check calls them
// polygon files, the load takes the first polygon that reads and says so.
void ShapeFileHelperTest::ogr2ogrFileOfSeveralShapes()
{
    QFETCH(QString, features);
    QFETCH(double, firstLatitude);
    QFETCH(QString, note);

    const QString ogr2ogr = QStandardPaths::findExecutable(QStringLiteral("ogr2ogr"));
    if (ogr2ogr.isEmpty()) {
        QSKIP("ogr2ogr (gdal-bin) is not installed");
    }
    const QString geojson = _dir->filePath(QStringLiteral("several.geojson"));
    QVERIFY(writeText(geojson, QStringLiteral("{\"type\":\"FeatureCollection\",\"features\":[%1]}").arg(features)));
    const QString shp = shpPath(QStringLiteral("several"));
    QProcess process;
    // -nlt POLYGON fixes the layer type instead of leaving it to be derived from the features, one
    // of which may have no geometry.
    process.start(ogr2ogr, {QStringLiteral("-f"), QStringLiteral("ESRI Shapefile"), QStringLiteral("-nlt"),
                            QStringLiteral("POLYGON"), shp, geojson});
    QVERIFY(process.waitForFinished(60000));
    QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());

    QString errorString;
    QCOMPARE(ShapeFileHelper::determineShapeType(shp, errorString), ShapeFileHelper::Polygon);
    QCOMPARE(errorString, QString());

    CoordList vertices;
    // Old text in the note must be overwritten, even when there is nothing to say; the row with
    // one field expects an empty string.
    QString kept = QStringLiteral("stale");
    QVERIFY(ShapeFileHelper::loadPolygonFromFile(shp, vertices, errorString, &kept));
    QCOMPARE(errorString, QString());
    QCOMPARE(vertices.size(), 4);
    // Starts at the highest possible latitude and takes the minimum, which finds the southern edge
    // whatever vertex the ring starts with.
    double south = 90;
    for (const QGeoCoordinate& v : vertices) {
        south = std::min(south, v.latitude());
    }
    QVERIFY2(std::fabs(south - firstLatitude) < 1e-9, qPrintable(describe(vertices)));
    QCOMPARE(kept, note);
}

void ShapeFileHelperTest::cutShortShapefile_data()
{
    QTest::addColumn<int>("kept");          // records of the .shp left whole
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("note");

    // Both notes apply here, the cut first. The count in the second sentence is that of the shapes
    // still present, 2, not the 3 of the index.
    QTest::newRow("two of three left")
        << 2 << ""
        << "The .shp file is cut short: it holds 2 of the 3 shapes its index (.shx) lists. The shapefile holds 2 "
           "shapes; shape 1 was used and the others were not loaded.";
    // One shape is left, so nothing is said about others not loaded.
    QTest::newRow("one of three left")
        << 1 << "" << "The .shp file is cut short: it holds 1 of the 3 shapes its index (.shx) lists.";
    // Without a readable shape the statement about the cut becomes the error. The note column is
    // not compared in this case.
    QTest::newRow("no record left")
        << 0
        << "SHP file load failed. The .shp file is cut short: it holds 0 of the 3 shapes its index (.shx) lists."
        << "";
}

// A .shp file cut short (a copy that stopped) beside the index of the whole file: the
// shapes it still holds are what is told, and the cut is said.
void ShapeFileHelperTest::cutShortShapefile()
{
    QFETCH(int, kept);
    QFETCH(QString, error);
    QFETCH(QString, note);

    const QString shp = shpPath(QStringLiteral("cut"));
    QVERIFY(writeShapefile(shp, SHPT_POLYGON,
                           {{geographicSquare(47, 8)}, {geographicSquare(47.1, 8)}, {geographicSquare(47.2, 8)}}));
    QVERIFY(writeText(_dir->filePath(QStringLiteral("cut.prj")), kWgs84Prj));
    // The record offsets, as the index gives them, read with a tool of its own: the
    // header of each .shx record is the offset of its .shp record in 16-bit words.
    QFile index(shp.left(shp.size() - 4) + QStringLiteral(".shx"));
    QVERIFY(index.open(QIODevice::ReadOnly));
    const QByteArray shx = index.readAll();
    // A .shx has a 100-byte header and then 8 bytes per record, so three records make 124 bytes.
    QCOMPARE(shx.size(), 100 + 3 * 8);
    const auto bigEndian = [&shx](int at) {
        // The step through quint8 stops bytes of 0x80 and above from being sign-extended and
        // spilling into the higher bits.
        return (quint32(quint8(shx[at])) << 24) | (quint32(quint8(shx[at + 1])) << 16) |
               (quint32(quint8(shx[at + 2])) << 8) | quint32(quint8(shx[at + 3]));
    };
    // Cut a few bytes into the first record that is to go.
    const qint64 cutAt = kept < 3 ? qint64(bigEndian(100 + 8 * kept)) * 2 + 12 : QFileInfo(shp).size();
    // With one ring of five vertices a record takes 136 bytes, so the records start at 100, 236
    // and 372. Keeping two cuts at 372 + 12 = 384: the third has its 8-byte header and shape type
    // left, but no geometry. The .shx is untouched and still lists three.
    QVERIFY(QFile::resize(shp, cutAt));

    CoordList vertices;
    QString errorString;
    QString told = QStringLiteral("stale");
    QCOMPARE(ShapeFileHelper::loadPolygonFromFile(shp, vertices, errorString, &told), error.isEmpty());
    QCOMPARE(errorString, error);
    if (error.isEmpty()) {
        QCOMPARE(told, note);
        QCOMPARE(vertices.size(), 4);
    }
}

void ShapeFileHelperTest::missingCompanionFiles_data()
{
    QTest::addColumn<QString>("removed");   // the file taken away
    QTest::addColumn<int>("cutTo");         // or, when not negative, the size the .shp is cut to
    QTest::addColumn<QString>("error");

    // shapelib needs the index as well as the .shp, so the lack of either gives the same message.
    QTest::newRow("no .shx") << "area.shx" << -1 << "SHP file load failed. SHPOpen failed.";
    // Unlike the "missing.shp" row of extensionChoice(), the .prj is present here, so the check
    // gets past the projection and fails on opening the shapes.
    QTest::newRow("no .shp") << "area.shp" << -1 << "SHP file load failed. SHPOpen failed.";
    // Not even the 100 bytes of its header.
    QTest::newRow(".shp cut inside its header") << "" << 60 << "SHP file load failed. SHPOpen failed.";
}

// A shapefile that shapelib cannot open, its projection file being in order.
void ShapeFileHelperTest::missingCompanionFiles()
{
    QFETCH(QString, removed);
    QFETCH(int, cutTo);
    QFETCH(QString, error);

    const QString shp = shpPath(QStringLiteral("area"));
    QVERIFY(writeShapefile(shp, SHPT_POLYGON, {{geographicSquare(47, 8)}}));
    QVERIFY(writeText(_dir->filePath(QStringLiteral("area.prj")), kWgs84Prj));
    if (!removed.isEmpty()) {
        QVERIFY(QFile::remove(_dir->filePath(removed)));
    }
    // Negative means leave the size alone; 0 would be a real size.
    if (cutTo >= 0) {
        QVERIFY(QFile::resize(shp, cutTo));
    }

    const QString expected = error;
    QString errorString;
    // Type check and load have to report the same text, since both depend on opening the file.
    QCOMPARE(ShapeFileHelper::determineShapeType(shp, errorString), ShapeFileHelper::Error);
    QCOMPARE(errorString, expected);
    CoordList vertices;
    QVERIFY(!ShapeFileHelper::loadPolygonFromFile(shp, vertices, errorString));
    QCOMPARE(errorString, expected);
    QVERIFY(vertices.isEmpty());
}

// Runs the tests under a QCoreApplication, so no display is needed. The .moc include after it is
// required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(ShapeFileHelperTest)
#include "ShapeFileHelperTest.moc"
