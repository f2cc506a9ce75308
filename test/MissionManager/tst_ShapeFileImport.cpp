// Shapefiles (written with shapelib) imported into the map's polygon and polyline: a
// single-part polygon replaces the polygon's vertices; a two-part polygon, a file of lines,
// a file without shapes and a ring too small to be a polygon fail with the reader's reason
// and leave the shape as it was. The polyline takes KML only: a shapefile of lines given
// to it fails the same clean way.

#include <vector>

#include <shapefil.h>

#include <QAbstractItemModel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "OrvMapPolygon.h"
#include "OrvMapPolyline.h"
#include "ShapeFileFixtures.h"
#include "VehicleTestSupport.h"

namespace {

using Part = ShapePart;

// Takes its argument by value, so the reversal works on a copy and the caller's ring keeps its
// order.
Part reversed(Part part)
{
    std::reverse(part.begin(), part.end());
    return part;
}

// Three vertices lying outside the imported shapes. A square has four, so a load that appended
// instead of replacing would give 7 rather than 4, and a failed load that touched the shape shows
// up in the comparison.
const QList<QGeoCoordinate> kBefore = { QGeoCoordinate(46.1, 7.1), QGeoCoordinate(46.2, 7.1), QGeoCoordinate(46.2, 7.2) };

} // namespace

class ShapeFileImportTest : public QObject
{
    Q_OBJECT

private slots:
    void singlePartPolygon();
    // Qt Test pairs this with the slot of the same name without _data and runs that slot once per
    // row, so the two names must change together.
    void polygonThatDoesNotLoadStays_data();
    void polygonThatDoesNotLoadStays();
    void lineShapefileIntoThePolyline();

private:
    // Shared by the tests and removed with the test object, so each file written here needs its
    // own base name.
    QTemporaryDir _dir;
};

void ShapeFileImportTest::singlePartPolygon()
{
    RecordingVehicleHost host;
    const QString file = writeShapefile(_dir, QStringLiteral("field"), SHPT_POLYGON, { squarePart(47, 8) });
    QVERIFY(!file.isEmpty());

    OrvMapPolygon polygon;
    polygon.appendVertices(kBefore);
    QVERIFY(polygon.loadKMLOrSHPFile(file));
    QVERIFY2(host.appMessages.isEmpty(), qPrintable(host.appMessages.join('\n')));
    // The ring without its closing repeat, in the file's (clockwise) order.
    QCOMPARE(polygon.count(), 4);
    // squarePart takes latitude, then longitude. The first corner is the south-west one, 47 -
    // 0.005 and 8 - 0.005; the next lies due north of it, which makes the ring clockwise.
    QCOMPARE(polygon.vertexCoordinate(0), QGeoCoordinate(46.995, 7.995));
    QCOMPARE(polygon.vertexCoordinate(1), QGeoCoordinate(47.005, 7.995));
    QCOMPARE(polygon.pathModel().count(), 4);
}

void ShapeFileImportTest::polygonThatDoesNotLoadStays_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QVector<QVector<QPointF>>>("parts");
    QTest::addColumn<QString>("reason");

    // Converts the parts to the exact type declared for the "parts" column; the test function
    // turns them back before writing.
    auto asParts = [](const std::vector<Part>& parts) {
        QVector<QVector<QPointF>> list;
        for (const Part& part : parts) {
            list << QVector<QPointF>(part.begin(), part.end());
        }
        return list;
    };
    // At 0.002 this fits inside the outer square's 0.005. It is reversed below because a shapefile
    // marks a hole by the opposite winding to its outer ring.
    Part hole = squarePart(47, 8, 0.002);
    QTest::newRow("two parts: a hole") << int(SHPT_POLYGON) << asParts({ squarePart(47, 8), reversed(hole) })
                                       << "Only single part polygons are supported.";
    // The islands are apart: the first ends at latitude 47.005, the second is centred on 47.1.
    QTest::newRow("two parts: two islands") << int(SHPT_POLYGON) << asParts({ squarePart(47, 8), squarePart(47.1, 8) })
                                            << "Only single part polygons are supported.";
    // Raw points are x, y, so longitude comes first: { 8, 47 } is latitude 47, longitude 8, the
    // reverse of squarePart's arguments.
    QTest::newRow("lines, not a polygon") << int(SHPT_ARC) << asParts({ { { 8, 47 }, { 8.01, 47.01 }, { 8.02, 47 } } })
                                          << "File does not contain a polygon.";
    QTest::newRow("no shapes") << int(SHPT_POLYGON) << QVector<QVector<QPointF>>() << "File does not contain a shape.";
    QTest::newRow("a ring of two vertices") << int(SHPT_POLYGON) << asParts({ { { 8, 47 }, { 8.01, 47.01 } } })
                                            << "a polygon needs at least 3";
    QTest::newRow("a single vertex") << int(SHPT_POLYGON) << asParts({ { { 8, 47 } } }) << "a polygon needs at least 3";
}

void ShapeFileImportTest::polygonThatDoesNotLoadStays()
{
    QFETCH(int, type);
    QFETCH(QVector<QVector<QPointF>>, parts);
    QFETCH(QString, reason);

    std::vector<Part> content;
    for (const QVector<QPointF>& part : parts) {
        content.push_back(Part(part.begin(), part.end()));
    }
    // Builds a distinct, portable file name from the row's tag: "two parts: a hole" becomes
    // "bad_two_parts_a_hole".
    const QString file = writeShapefile(_dir, QStringLiteral("bad_%1").arg(QTest::currentDataTag()).replace(' ', '_').remove(':').remove(','),
                                        type, content);
    QVERIFY(!file.isEmpty());

    RecordingVehicleHost host;
    OrvMapPolygon polygon;
    polygon.appendVertices(kBefore);
    // Cleared after the vertices are set up, so that a dirty flag at the end can only come from
    // the load.
    polygon.setDirty(false);
    // The spies are created after appendVertices, so they count only what the load emits.
    QSignalSpy path(&polygon, &OrvMapPolygon::pathChanged);
    QSignalSpy reset(polygon.qmlPathModel(), &QAbstractItemModel::modelReset);

    QVERIFY(!polygon.loadKMLOrSHPFile(file));
    // The count must be checked before first() is used: QCOMPARE leaves the function on a
    // mismatch, so an empty list is never read.
    QCOMPARE(host.appMessages.count(), 1);
    QVERIFY2(host.appMessages.first().startsWith(QStringLiteral("SHP file load failed.")), qPrintable(host.appMessages.first()));
    QVERIFY2(host.appMessages.first().contains(reason), qPrintable(host.appMessages.first()));
    QCOMPARE(polygon.coordinateList(), kBefore);
    QCOMPARE(polygon.pathModel().count(), kBefore.count());
    // Equal coordinates alone would also pass if the load cleared the path and then restored it;
    // the silent signals rule that out.
    QCOMPARE(path.count(), 0);
    QCOMPARE(reset.count(), 0);
    QVERIFY(!polygon.dirty());
}

void ShapeFileImportTest::lineShapefileIntoThePolyline()
{
    const QString file = writeShapefile(_dir, QStringLiteral("track"), SHPT_ARC, { { { 8, 47 }, { 8.01, 47.01 }, { 8.02, 47 } } });
    QVERIFY(!file.isEmpty());

    RecordingVehicleHost host;
    OrvMapPolyline polyline;
    polyline.appendVertices(kBefore);
    polyline.setDirty(false);
    QSignalSpy path(&polyline, &OrvMapPolyline::pathChanged);
    // The prefix expected below is the KML one, since this loader treats whatever file it gets as
    // KML.
    QVERIFY(!polyline.loadKMLFile(file));
    QCOMPARE(host.appMessages.count(), 1);
    QVERIFY2(host.appMessages.first().startsWith(QStringLiteral("KML file load failed.")), qPrintable(host.appMessages.first()));
    QCOMPARE(polyline.coordinateList(), kBefore);
    QCOMPARE(path.count(), 0);
    QVERIFY(!polyline.dirty());
    QVERIFY(!polyline.resetDone());
}

// Runs the slots under a QCoreApplication, so no display is needed. The moc include that follows
// is required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(ShapeFileImportTest)
#include "tst_ShapeFileImport.moc"
