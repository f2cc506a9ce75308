// The corridor scan: its passes along a real KML line against GEOS's offset curves of
// the same line, the spacing and count of passes, the turnarounds, the four starting
// ends, the camera-shot count, terrain following over a ridge, the plan-file form and
// its errors, and the plan's insertion, template, loaders and KML export.

#include "PlanItemTestSupport.h"

#include "CameraSection.h"
#include "CorridorScanComplexItem.h"
#include "CorridorScanPlanCreator.h"
#include "MissionController.h"
#include "MissionItem.h"
#include "MissionSettingsItem.h"
#include "PlanMasterController.h"
#include "QmlObjectListModel.h"
#include "TakeoffMissionItem.h"
#include "Vehicle.h"
#include "Math/OrvGeo.h"

#include <geos_c.h>

#include <QtCore/QJsonArray>
#include <QtCore/QSettings>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

#include <cmath>
#include <memory>

// QTest keeps table cells through Qt's meta-type system, and the offsets column of
// passesFollowGeosOffsets_data is a list of this type, so the type has to be known to it.
Q_DECLARE_METATYPE(QList<double>)

namespace {

// Zero point of the local plane in which most tests lay out their lines. The ridge of the terrain
// test is also placed from its longitude and latitude, so moving it moves lines and terrain
// together.
const QGeoCoordinate kOrigin(45.4671, -73.7578, 0);
const QString kMarinLines = QStringLiteral(SKYLOOM_TEST_DATA_DIR "/marin_lines.kml");

// Swaps NED order to x = east, y = north and drops the down part, so altitude plays no role in a
// comparison. With these axes a line running east has its left side at positive y, which is the
// sign the pass offsets use.
QPointF toLocal(const QGeoCoordinate& coordinate, const QGeoCoordinate& origin)
{
    double north, east, down;
    convertGeoToNed(coordinate, origin, &north, &east, &down);
    return QPointF(east, north);
}

// Inverse of toLocal at height zero. The parameters come as east, north like the x and y of a
// point, while convertNedToGeo wants north first; swapping them in a call would mirror the line
// and exchange its left and right sides.
QGeoCoordinate fromLocal(double east, double north, const QGeoCoordinate& origin = kOrigin)
{
    QGeoCoordinate coordinate;
    convertNedToGeo(north, east, 0, origin, &coordinate);
    return coordinate;
}

// GEOS's offset curve of plane points with mitred corners, positive to the left.
QList<QPointF> geosOffset(const QList<QPointF>& points, double distance)
{
    // Each call has its own GEOS context, so nothing is shared between calls. It has to be
    // finished last, after the geometries made with it are destroyed.
    GEOSContextHandle_t context = GEOS_init_r();
    GEOSCoordSequence* sequence = GEOSCoordSeq_create_r(context, points.count(), 2);
    for (int i = 0; i < points.count(); i++) {
        GEOSCoordSeq_setXY_r(context, sequence, i, points[i].x(), points[i].y());
    }
    // The line takes ownership of the sequence, which is why only the line is destroyed further
    // down; freeing the sequence as well would free it twice.
    GEOSGeometry* line = GEOSGeom_createLineString_r(context, sequence);
    // The mitre limit of 100 keeps sharp corners from being bevelled, which would add a point. The
    // caller compares point by point and needs exactly one curve point for each line vertex. The 8
    // segments per quarter circle matter only to round joins.
    GEOSGeometry* offset = GEOSOffsetCurve_r(context, line, distance, 8, GEOSBUF_JOIN_MITRE, 100.0);
    QList<QPointF> result;
    // GEOS returns null when it cannot build the curve. The result then stays empty and the
    // caller's count check stops the test before it reads a first point.
    if (offset) {
        // This sequence still belongs to the offset geometry: it is not freed here, and its points
        // are copied out before the geometry is destroyed.
        const GEOSCoordSequence* out = GEOSGeom_getCoordSeq_r(context, offset);
        unsigned int size = 0;
        GEOSCoordSeq_getSize_r(context, out, &size);
        for (unsigned int i = 0; i < size; i++) {
            double x = 0, y = 0;
            GEOSCoordSeq_getXY_r(context, out, i, &x, &y);
            result.append(QPointF(x, y));
        }
        GEOSGeom_destroy_r(context, offset);
    }
    GEOSGeom_destroy_r(context, line);
    GEOS_finish_r(context);
    return result;
}

// Reduces items to their command numbers, so two lists can be compared for kind and order of
// commands while their coordinates and other parameters are left out of the comparison.
QList<int> commands(const QList<MissionItem*>& items)
{
    QList<int> result;
    for (const MissionItem* item : items) {
        result << item->command();
    }
    return result;
}

} // namespace

// QTest runs each private slot once per row of its _data slot, with init and cleanup around every
// run. Tests build corridors through _corridor or a MissionController, and the controllers they
// hang on are collected in _plans for the whole run.
class CorridorScanComplexItemTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void passesFollowGeosOffsets_data();
    void passesFollowGeosOffsets();
    void corridorOutlineFollowsLineAndWidth();
    void turnaroundsExtendFirstAndLastLeg();
    void entryPointChoosesTheStart_data();
    void entryPointChoosesTheStart();
    void rotationCyclesAndDirties();
    void cameraShots_data();
    void cameraShots();
    void terrainFollowingOverRidge_data();
    void terrainFollowingOverRidge();
    void saveLoadRoundTrip();
    void loadErrors_data();
    void loadErrors();
    void entryPointFromFileIsValidated_data();
    void entryPointFromFileIsValidated();
    void planInsertsTracesAndReopens();
    void templateAndKmlInsert();

private:
    std::unique_ptr<CorridorScanComplexItem> _corridor(MAV_TYPE type = MAV_TYPE_QUADROTOR);
    PlanMasterController* _plan(MAV_TYPE type);

    PlanItemTestBed _bed;
    // Controllers stay here until cleanupTestCase, so they outlive the corridors that the tests
    // hold in local pointers. Declared after _bed, the vector is also destroyed before it.
    std::vector<std::unique_ptr<PlanMasterController>> _plans;
};

void CorridorScanComplexItemTest::initTestCase()
{
    _bed.start();
}

void CorridorScanComplexItemTest::cleanupTestCase()
{
    // The controllers were built on vehicles from the test bed, so they go first, while the bed is
    // still running.
    _plans.clear();
    _bed.stop();
}

void CorridorScanComplexItemTest::init()
{
    _bed.reset();
    // Removes the CorridorScan key with everything below it, so that settings stored by one row
    // cannot become the starting values of the next.
    QSettings().remove(QStringLiteral("CorridorScan"));
}

void CorridorScanComplexItemTest::cleanup()
{
    // Objects given to deleteLater during a test are deleted now, instead of whenever a later test
    // happens to process events.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The returned pointer is not the caller's to delete and stays valid until cleanupTestCase: when
// the vector grows it moves the unique_ptrs, not the controllers they point to.
PlanMasterController* CorridorScanComplexItemTest::_plan(MAV_TYPE type)
{
    _plans.push_back(std::make_unique<PlanMasterController>(_bed.vehicle(MAV_AUTOPILOT_PX4, type)));
    return _plans.back().get();
}

// Gives a corridor without a line and with known settings. The manual camera is chosen before the
// callers enter their own footprints, and the zero turnaround makes a pass consist of the line's
// vertices alone. Tests that need turnarounds or images in them switch these on afterwards.
std::unique_ptr<CorridorScanComplexItem> CorridorScanComplexItemTest::_corridor(MAV_TYPE type)
{
    auto corridor = std::make_unique<CorridorScanComplexItem>(_plan(type), false, QString());
    corridor->cameraCalc()->cameraName()->setRawValue(CameraCalc::manualCameraName());
    corridor->turnAroundDistance()->setRawValue(0);
    corridor->hoverAndCapture()->setRawValue(false);
    corridor->cameraTriggerInTurnAround()->setRawValue(false);
    return corridor;
}

void CorridorScanComplexItemTest::passesFollowGeosOffsets_data()
{
    QTest::addColumn<bool>("kmlLine");     // the libkml sample's line, or a bent line of three legs
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("footprint");
    QTest::addColumn<QList<double>>("offsets");

    // The number of passes is width over footprint, rounded up, and the passes lie one footprint
    // apart, centred on the line and listed from left to right. Here 50 / 25 = 2 passes, at half a
    // footprint to each side: 12.5 and -12.5.
    QTest::newRow("sample, two passes") << true << 50.0 << 25.0 << QList<double> { 12.5, -12.5 };
    // 24 / 10 = 2.4 rounds up to 3 passes. An odd count puts the middle pass on the line itself.
    QTest::newRow("sample, three passes") << true << 24.0 << 10.0 << QList<double> { 10.0, 0.0, -10.0 };
    QTest::newRow("sample, footprint wider than corridor") << true << 50.0 << 100.0 << QList<double> { 0.0 };
    // By plain division this would be 125 passes. A footprint this small is expected to fall back
    // to a single pass along the line, as do a zero width and a negative one.
    QTest::newRow("sample, footprint under half a metre") << true << 50.0 << 0.4 << QList<double> { 0.0 };
    QTest::newRow("sample, no width") << true << 0.0 << 25.0 << QList<double> { 0.0 };
    // 12 / 3.5 = 3.43 gives 4 passes. The outermost lies 1.5 footprints from the line, 1.5 x 3.5 =
    // 5.25, and the others follow in steps of 3.5.
    QTest::newRow("sample, narrow, four passes") << true << 12.0 << 3.5 << QList<double> { 5.25, 1.75, -1.75, -5.25 };
    QTest::newRow("bent, three passes") << false << 50.0 << 20.0 << QList<double> { 20.0, 0.0, -20.0 };
    QTest::newRow("bent, negative width") << false << -10.0 << 20.0 << QList<double> { 0.0 };
}

void CorridorScanComplexItemTest::passesFollowGeosOffsets()
{
    QFETCH(bool, kmlLine);
    QFETCH(double, width);
    QFETCH(double, footprint);
    QFETCH(QList<double>, offsets);

    auto corridor = _corridor();
    corridor->cameraCalc()->adjustedFootprintSide()->setRawValue(footprint);
    // A negative width is below the fact's minimum: the raw value is what a file can hold.
    corridor->corridorWidth()->setRawValue(width);
    OrvMapPolyline* line = corridor->corridorPolyline();
    if (kmlLine) {
        // The loaded vertex count is checked first, because a line that failed to load in full
        // would make the comparisons below meaningless.
        QVERIFY(line->loadKMLFile(kMarinLines));
        QCOMPARE(line->count(), 41);
    } else {
        line->appendVertices({ fromLocal(0, 0), fromLocal(300, 120), fromLocal(650, 60), fromLocal(900, 300) });
    }

    // Reference curves and passes have to be measured from the same point. nedPolyline is relative
    // to the line's first vertex, so toLocal gets that vertex here and not kOrigin, which has
    // nothing to do with the KML line.
    const QGeoCoordinate origin = line->vertexCoordinate(0);
    const QList<QPointF> plane = line->nedPolyline();
    const auto& transects = corridor->transects();
    QCOMPARE(transects.count(), offsets.count());
    for (int t = 0; t < offsets.count(); ++t) {
        // A pass with offset 0 is the line itself, so it is compared with the plane points
        // directly and GEOS is not asked.
        QList<QPointF> reference = offsets[t] == 0 ? plane : geosOffset(plane, offsets[t]);
        QCOMPARE(reference.count(), line->count());
        // A curve running the same way as the line begins exactly one offset away from the line's
        // first point. For -12.5 that is 12.5 m, under the limit of 18.75 m, while a reversed
        // curve begins near the far end. This only works for lines whose ends lie well apart
        // compared with the offset.
        if (offsets[t] != 0 && QLineF(reference.first(), plane.first()).length() > qAbs(offsets[t]) * 1.5) {
            // GEOS may give the right-hand curve in the other direction.
            std::reverse(reference.begin(), reference.end());
        }
        // Back and forth: every second pass is flown from the line's end.
        if (t % 2 == 1) {
            // Must come after the direction of the GEOS curve has been settled above, since it
            // assumes the reference runs from the line's start.
            std::reverse(reference.begin(), reference.end());
        }
        const auto& pass = transects[t];
        QCOMPARE(pass.count(), reference.count());
        for (int i = 0; i < pass.count(); ++i) {
            const QPointF got = toLocal(pass[i].coord, origin);
            // One centimetre leaves room for the conversion to geographic coordinates and back,
            // and is far below the smallest spacing between passes in the table, 3.5 m.
            QVERIFY2(QLineF(got, reference[i]).length() < 0.01,
                     qPrintable(QStringLiteral("pass %1 point %2 at (%3, %4), GEOS (%5, %6)")
                                    .arg(t).arg(i).arg(got.x()).arg(got.y()).arg(reference[i].x()).arg(reference[i].y())));
            // _corridor sets the turnaround to zero, so the ends of a pass are entry and exit
            // themselves, with no extension points outside them.
            const auto kind = i == 0 ? TransectStyleComplexItem::PolygonEntry
                              : i == pass.count() - 1 ? TransectStyleComplexItem::PolygonExit
                                                      : TransectStyleComplexItem::FlyThrough;
            QCOMPARE(pass[i].coordType, kind);
        }
    }
    QCOMPARE(corridor->readyForSaveState(), VisualMissionItem::ReadyForSave);
}

void CorridorScanComplexItemTest::corridorOutlineFollowsLineAndWidth()
{
    auto corridor = _corridor();
    corridor->corridorWidth()->setRawValue(40.0);
    OrvMapPolyline* line = corridor->corridorPolyline();
    line->appendVertex(fromLocal(0, 0));
    // One vertex: no outline, no passes, nothing to save yet.
    QCOMPARE(corridor->surveyAreaPolygon()->count(), 0);
    QVERIFY(corridor->transects().isEmpty());
    QVERIFY(!corridor->specifiesCoordinate());
    QCOMPARE(corridor->readyForSaveState(), VisualMissionItem::NotReadyForSaveData);

    line->appendVertex(fromLocal(200, 0));
    line->appendVertex(fromLocal(200, 150));
    QVERIFY(corridor->specifiesCoordinate());
    // The left side in order, then the right side backwards: a ring around the line.
    const QList<QGeoCoordinate> outline = corridor->surveyAreaPolygon()->coordinateList();
    // The offset is half the width, 40 / 2 = 20, positive for the left side as in geosOffset.
    const QList<QGeoCoordinate> left = line->offsetPolyline(20.0);
    QList<QGeoCoordinate> right = line->offsetPolyline(-20.0);
    std::reverse(right.begin(), right.end());
    QCOMPARE(outline, left + right);
    // Three vertices on each of two sides.
    QCOMPARE(outline.count(), 6);
    // The first leg runs due east, so its left side is north at y = 20. The ring ends with the
    // reversed right side, whose last point is therefore beside the line's start at y = -20.
    QVERIFY(qAbs(toLocal(outline.first(), kOrigin).y() - 20.0) < 0.01);
    QVERIFY(qAbs(toLocal(outline.last(), kOrigin).y() + 20.0) < 0.01);

    // A wider corridor moves the outline, and the line going back to one vertex clears it.
    corridor->corridorWidth()->setRawValue(60.0);
    QVERIFY(qAbs(toLocal(corridor->surveyAreaPolygon()->coordinateList().first(), kOrigin).y() - 30.0) < 0.01);
    // Removed from the back, so that the second index is still right after the first removal.
    line->removeVertex(2);
    line->removeVertex(1);
    QCOMPARE(corridor->surveyAreaPolygon()->count(), 0);
    QVERIFY(corridor->transects().isEmpty());
}

void CorridorScanComplexItemTest::turnaroundsExtendFirstAndLastLeg()
{
    auto corridor = _corridor();
    corridor->cameraCalc()->adjustedFootprintSide()->setRawValue(25.0);
    corridor->corridorWidth()->setRawValue(50.0);
    corridor->turnAroundDistance()->setRawValue(30.0);
    // A line of three vertices at different angles: the first and last leg have different
    // headings, so an extension laid along the wrong leg shows up in the azimuth checks.
    corridor->corridorPolyline()->appendVertices({ fromLocal(0, 0), fromLocal(150, 40), fromLocal(300, -20) });

    const auto& transects = corridor->transects();
    QCOMPARE(transects.count(), 2);
    for (const auto& pass : transects) {
        // Three line vertices plus one turnaround point at each end. The loop covers both
        // directions of flight, as the second pass runs back along the line.
        QCOMPARE(pass.count(), 5);
        QCOMPARE(pass[0].coordType, TransectStyleComplexItem::TurnaroundExtension);
        QCOMPARE(pass[1].coordType, TransectStyleComplexItem::PolygonEntry);
        QCOMPARE(pass[2].coordType, TransectStyleComplexItem::FlyThrough);
        QCOMPARE(pass[3].coordType, TransectStyleComplexItem::PolygonExit);
        QCOMPARE(pass[4].coordType, TransectStyleComplexItem::TurnaroundExtension);
        // 30 m before the entry and past the exit, in line with the first and last leg.
        QVERIFY(qAbs(pass[0].coord.distanceTo(pass[1].coord) - 30.0) < 0.01);
        QVERIFY(qAbs(pass[4].coord.distanceTo(pass[3].coord) - 30.0) < 0.01);
        // The remainder brings the difference of two headings into -180 to 180 degrees. Headings
        // of 359.99 and 0.01 then differ by 0.02 and not by 359.98, which matters for legs that
        // run close to north.
        QVERIFY(qAbs(std::remainder(pass[0].coord.azimuthTo(pass[1].coord) - pass[1].coord.azimuthTo(pass[2].coord), 360.0)) < 0.05);
        QVERIFY(qAbs(std::remainder(pass[2].coord.azimuthTo(pass[3].coord) - pass[3].coord.azimuthTo(pass[4].coord), 360.0)) < 0.05);
    }

    // Without a turnaround a pass is its entry, interior vertex and exit.
    corridor->turnAroundDistance()->setRawValue(0.0);
    // The passes are fetched again, as changing the turnaround distance rebuilds them.
    QCOMPARE(corridor->transects().first().count(), 3);
    QCOMPARE(corridor->transects().first().first().coordType, TransectStyleComplexItem::PolygonEntry);
}

void CorridorScanComplexItemTest::entryPointChoosesTheStart_data()
{
    QTest::addColumn<int>("rotations");
    QTest::addColumn<double>("firstSide");   // offset of the pass flown first
    QTest::addColumn<bool>("fromEnd");       // the first pass starts at the line's end

    // The entry point counts through two choices: odd values start on the right side, and values
    // from 2 upwards start at the line's end.
    QTest::newRow("0: left side, from the start") << 0 << 25.0 << false;
    QTest::newRow("1: right side, from the start") << 1 << -25.0 << false;
    QTest::newRow("2: left side, from the end") << 2 << 25.0 << true;
    QTest::newRow("3: right side, from the end") << 3 << -25.0 << true;
}

void CorridorScanComplexItemTest::entryPointChoosesTheStart()
{
    QFETCH(int, rotations);
    QFETCH(double, firstSide);
    QFETCH(bool, fromEnd);

    auto corridor = _corridor();
    corridor->cameraCalc()->adjustedFootprintSide()->setRawValue(50.0);
    corridor->corridorWidth()->setRawValue(100.0);
    // The line runs due east, so in local coordinates y is the offset of a pass and x the distance
    // along the line. 100 / 50 = 2 passes, at y = 25 and y = -25.
    corridor->corridorPolyline()->appendVertices({ fromLocal(0, 0), fromLocal(400, 0) });
    for (int i = 0; i < rotations; ++i) {
        corridor->rotateEntryPoint();
    }
    QCOMPARE(corridor->entryPoint(), rotations);

    const auto& transects = corridor->transects();
    QCOMPARE(transects.count(), 2);
    const QPointF start = toLocal(transects[0].first().coord, kOrigin);
    QVERIFY2(qAbs(start.y() - firstSide) < 0.01 && qAbs(start.x() - (fromEnd ? 400.0 : 0.0)) < 0.01,
             qPrintable(QStringLiteral("first pass starts at (%1, %2)").arg(start.x()).arg(start.y())));
    // The second pass is the other side, flown the other way, and the entry coordinate is
    // where the first pass starts.
    const QPointF second = toLocal(transects[1].first().coord, kOrigin);
    // For three rotations the first pass starts at (400, -25), and the second, on the other side
    // and flown the other way, at (0, 25).
    QVERIFY(qAbs(second.y() + firstSide) < 0.01 && qAbs(second.x() - (fromEnd ? 0.0 : 400.0)) < 0.01);
    QCOMPARE(corridor->coordinate(), transects[0].first().coord);
    for (const auto& pass : transects) {
        QCOMPARE(pass.first().coordType, TransectStyleComplexItem::PolygonEntry);
        QCOMPARE(pass.last().coordType, TransectStyleComplexItem::PolygonExit);
    }
}

void CorridorScanComplexItemTest::rotationCyclesAndDirties()
{
    auto corridor = _corridor();
    corridor->cameraCalc()->adjustedFootprintSide()->setRawValue(20.0);
    // The width keeps its default here. The check below needs that default to give more than one
    // pass for a 20 m footprint: with a single pass on the line itself, changing sides would leave
    // the points as they were.
    corridor->corridorPolyline()->appendVertices({ fromLocal(0, 0), fromLocal(300, 50) });
    const auto points = [&corridor]() {
        QList<QGeoCoordinate> coordinates;
        for (const QVariant& point : corridor->visualTransectPoints()) {
            coordinates << point.value<QGeoCoordinate>();
        }
        return coordinates;
    };
    const QList<QGeoCoordinate> before = points();
    // Building the line has already made the item dirty. It is reset before the spy is attached,
    // so that the spy counts only what the rotations cause.
    corridor->setDirty(false);
    QSignalSpy dirty(corridor.get(), &DirtyState::dirtyChanged);
    for (int i = 0; i < 4; ++i) {
        corridor->rotateEntryPoint();
        // The points must differ from the starting ones after rotations one to three and match
        // them again after the fourth, when i is 3.
        QCOMPARE(points() == before, i == 3);
    }
    QCOMPARE(corridor->entryPoint(), 0);
    QVERIFY(corridor->dirty());
    // Four edits, one signal: dirtyChanged reports the change from clean to dirty and is not
    // repeated while the item stays dirty.
    QCOMPARE(dirty.count(), 1);
}

void CorridorScanComplexItemTest::cameraShots_data()
{
    QTest::addColumn<double>("frontal");
    QTest::addColumn<double>("speed");
    QTest::addColumn<bool>("inTurnarounds");
    QTest::addColumn<int>("shots");
    QTest::addColumn<double>("interval");

    // 1000 m line, two passes: ceil(1000 / 15) per pass.
    QTest::newRow("two passes") << 15.0 << 5.0 << false << 134 << 3.0;
    // With no distance between images there is nothing to count, and both the shots and the
    // interval are expected to be zero.
    QTest::newRow("no trigger distance") << 0.0 << 5.0 << false << 0 << 0.0;
    // The interval is distance over speed, 15 / 5 = 3 s in the first row. At zero speed it is
    // reported as 0, while the shot count, which depends on distance alone, stays 134.
    QTest::newRow("no speed") << 15.0 << 0.0 << false << 134 << 0.0;
    // Over the whole flown distance: two passes of 1000 m, 25 m apart, 2 x 30 m turnarounds each.
    QTest::newRow("images in turnarounds") << 20.0 << 4.0 << true << int(std::ceil((2 * 1000.0 + 25.0 + 4 * 30.0) / 20.0)) << 5.0;
}

void CorridorScanComplexItemTest::cameraShots()
{
    QFETCH(double, frontal);
    QFETCH(double, speed);
    QFETCH(bool, inTurnarounds);
    QFETCH(int, shots);
    QFETCH(double, interval);

    auto corridor = _corridor();
    corridor->cameraCalc()->adjustedFootprintSide()->setRawValue(25.0);
    corridor->cameraCalc()->adjustedFootprintFrontal()->setRawValue(frontal);
    corridor->speedSection()->flightSpeed()->setRawValue(speed);
    // Set in every row, so the rows without images in turnarounds prove that the extensions are
    // left out. Counted in, they would give 2 x ceil(1060 / 15) = 142 shots and not 134.
    corridor->turnAroundDistance()->setRawValue(30.0);
    corridor->cameraTriggerInTurnAround()->setRawValue(inTurnarounds);
    corridor->corridorWidth()->setRawValue(50.0);
    // Placed by distance and azimuth on the globe and not through fromLocal, so that the check of
    // length() to a millionth of a metre can hold.
    const QGeoCoordinate end = kOrigin.atDistanceAndAzimuth(1000.0, 90.0);
    corridor->corridorPolyline()->appendVertices({ kOrigin, end });
    QVERIFY(qAbs(corridor->corridorPolyline()->length() - 1000.0) < 1e-6);
    QCOMPARE(corridor->transects().count(), 2);
    if (inTurnarounds) {
        // The whole path is 2000 + 25 + 120 = 2145 m, and 2145 / 20 = 107.25 rounds up to 108
        // shots. An error of half a metre shifts that quotient by only 0.025, too little to change
        // the rounded count.
        QVERIFY2(qAbs(corridor->complexDistance() - (2 * 1000.0 + 25.0 + 4 * 30.0)) < 0.5,
                 qPrintable(QString::number(corridor->complexDistance())));
    }
    QCOMPARE(corridor->cameraShots(), shots);
    QVERIFY(qAbs(corridor->timeBetweenShots() - interval) < 1e-9);
}

void CorridorScanComplexItemTest::terrainFollowingOverRidge_data()
{
    QTest::addColumn<double>("tolerance");
    QTest::addColumn<double>("rateLimit");

    // A rate limit of 0 stands for no limit. This row checks the height above ground at every
    // point, the other one the climb and descent between neighbouring points.
    QTest::newRow("height kept") << 2.0 << 0.0;
    // The ridge's steepest slope is about 0.17 m per metre, which at 5 m/s means climbing at 0.86
    // m/s. The limit of 0.5 m/s is below that, so it really has to reshape the path.
    QTest::newRow("climb and descent limited") << 0.0 << 0.5;
}

void CorridorScanComplexItemTest::terrainFollowingOverRidge()
{
    QFETCH(double, tolerance);
    QFETCH(double, rateLimit);

    // A ridge 40 m high running north-south, 300 m east of the line's start.
    const auto ridge = [](double, double lon) {
        // Turns longitude into metres east of kOrigin, with 111320 m to a degree at the equator
        // scaled by the cosine of the latitude. Latitude itself is ignored, which is what makes
        // the ridge run north-south.
        const double east = (lon - kOrigin.longitude()) * 111320.0 * std::cos(qDegreesToRadians(kOrigin.latitude()));
        // A bell curve over a 400 m plain: 440 m at the crest, and 400 + 40 x exp(-2.25) = 404.2 m
        // at both the line's start and its end, 300 m to either side.
        return 400.0 + 40.0 * std::exp(-std::pow((east - 300.0) / 200.0, 2));
    };
    // Has to be in place before terrain following is switched on, as the heights are asked for
    // then. The function captures no locals, so a copy kept by the bed does not refer to this
    // test's stack.
    _bed.terrainAt = ridge;
    const double above = 50.0;
    const double speed = 5.0;
    auto corridor = _corridor();
    corridor->cameraCalc()->distanceToSurface()->setRawValue(above);
    corridor->cameraCalc()->adjustedFootprintSide()->setRawValue(20.0);
    corridor->speedSection()->flightSpeed()->setRawValue(speed);
    corridor->terrainAdjustTolerance()->setRawValue(tolerance);
    corridor->terrainAdjustMaxClimbRate()->setRawValue(rateLimit);
    corridor->terrainAdjustMaxDescentRate()->setRawValue(rateLimit);
    corridor->corridorWidth()->setRawValue(40.0);
    corridor->corridorPolyline()->appendVertices({ fromLocal(0, 0), fromLocal(350, 10), fromLocal(600, 0) });
    corridor->setFollowTerrain(true);
    // Checked before any events are processed: heights arrive asynchronously, and until they do
    // the item must report that it is waiting for terrain.
    QCOMPARE(corridor->readyForSaveState(), VisualMissionItem::NotReadyForSaveTerrain);
    // Keeps processing events while it waits, which is what lets the terrain answers reach the
    // item.
    QTRY_COMPARE_WITH_TIMEOUT(corridor->readyForSaveState(), VisualMissionItem::ReadyForSave, 20000);

    // The terrain service's own sampling grid adds to the item's tolerance (without terrain
    // following the error here would reach 40 m).
    const double slack = 6.0;
    int samples = 0;
    for (const auto& pass : corridor->transects()) {
        for (int i = 0; i < pass.count(); ++i) {
            const auto& point = pass[i];
            // The altitudes of the passes are above sea level once terrain is followed, so
            // subtracting the ground height at the same place gives the height above ground.
            const double agl = point.coord.altitude() - ridge(point.coord.latitude(), point.coord.longitude());
            samples += point.coordType == TransectStyleComplexItem::TerrainSample ? 1 : 0;
            if (rateLimit == 0) {
                QVERIFY2(qAbs(agl - above) <= tolerance + slack, qPrintable(QStringLiteral("AGL %1").arg(agl)));
                continue;
            }
            // Limited rates only ever raise the path.
            QVERIFY2(agl >= above - slack, qPrintable(QStringLiteral("AGL %1").arg(agl)));
            if (i > 0) {
                // distanceTo ignores altitude, so this is the time for the horizontal distance at
                // the set speed.
                const double t = pass[i - 1].coord.distanceTo(point.coord) / speed;
                const double rate = (point.coord.altitude() - pass[i - 1].coord.altitude()) / t;
                // The margin of 0.11 puts the bound at 0.61 m/s, still clearly under the 0.86 m/s
                // that following the ridge without a limit would need.
                QVERIFY2(rate <= rateLimit + 0.11 && rate >= -rateLimit - 0.11, qPrintable(QStringLiteral("rate %1 m/s").arg(rate)));
            }
        }
    }
    QVERIFY(samples > 0);
    // The 20 m holds for both rows. Under the limit the path can change by 0.5 / 5 = 0.1 m per
    // metre, about 30 m over the 300 m between the line's start and the crest.
    QVERIFY(corridor->maxAMSLAltitude() > corridor->minAMSLAltitude() + 20.0);

    QObject holder;
    QList<MissionItem*> items;
    corridor->appendMissionItems(items, &holder, 0);
    int waypoints = 0;
    for (const MissionItem* item : items) {
        if (item->command() == MAV_CMD_NAV_WAYPOINT) {
            ++waypoints;
            // Altitudes above sea level need the global frame; with a frame relative to home the
            // same numbers would send the vehicle far too high. param7 carries the altitude, so it
            // must be a number.
            QCOMPARE(int(item->frame()), int(MAV_FRAME_GLOBAL));
            QVERIFY(!std::isnan(item->param7()));
        }
    }
    // 40 / 20 = 2 passes of three line vertices each make six waypoints, and terrain samples can
    // only add to them.
    QVERIFY(waypoints >= 6);
    // The last number must match the items really produced, because the numbering of whatever
    // follows in a plan builds on it.
    QCOMPARE(corridor->lastSequenceNumber(), corridor->sequenceNumber() + items.count() - 1);
}

void CorridorScanComplexItemTest::saveLoadRoundTrip()
{
    auto corridor = _corridor();
    corridor->cameraCalc()->adjustedFootprintSide()->setRawValue(15.0);
    corridor->cameraCalc()->adjustedFootprintFrontal()->setRawValue(10.0);
    corridor->corridorWidth()->setRawValue(35.0);
    corridor->turnAroundDistance()->setRawValue(20.0);
    corridor->corridorPolyline()->appendVertices({ fromLocal(0, 0), fromLocal(250, 80), fromLocal(500, 0) });
    corridor->rotateEntryPoint();
    corridor->rotateEntryPoint();
    // The same number is passed to load below, so the two items can be compared number for number.
    corridor->setSequenceNumber(7);
    QJsonArray array;
    corridor->save(array);
    QCOMPARE(array.count(), 1);
    const QJsonObject saved = array.first().toObject();
    QCOMPARE(saved["version"].toInt(), 2);
    QCOMPARE(saved["type"].toString(), QStringLiteral("ComplexItem"));
    QCOMPARE(saved["complexItemType"].toString(), QStringLiteral("CorridorScan"));
    // These keys and values are the plan-file format. Changing one of them breaks files that are
    // already stored, not just this test.
    QCOMPARE(saved["CorridorWidth"].toDouble(), 35.0);
    QCOMPARE(saved["EntryPoint"].toInt(), 2);
    QCOMPARE(saved["polyline"].toArray().count(), 3);
    QVERIFY(saved.contains("TransectStyleComplexItem"));

    auto loaded = std::make_unique<CorridorScanComplexItem>(_plan(MAV_TYPE_QUADROTOR), false, QString());
    QString error;
    QVERIFY2(loaded->load(saved, 7, error), qPrintable(error));
    QVERIFY(!loaded->dirty());
    QCOMPARE(loaded->sequenceNumber(), 7);
    QCOMPARE(loaded->corridorWidth()->rawValue().toDouble(), 35.0);
    QCOMPARE(loaded->entryPoint(), 2);
    QCOMPARE(loaded->corridorPolyline()->count(), 3);
    QCOMPARE(loaded->surveyAreaPolygon()->count(), 6);
    QCOMPARE(loaded->cameraShots(), corridor->cameraShots());
    QCOMPARE(loaded->lastSequenceNumber(), corridor->lastSequenceNumber());
    // The loaded item flies what was stored until its first edit.
    QVERIFY(!loaded->loadedMissionItems().isEmpty());
    QObject holder;
    QList<MissionItem*> original, reloaded;
    corridor->appendMissionItems(original, &holder, 0);
    loaded->appendMissionItems(reloaded, &holder, 0);
    QCOMPARE(commands(reloaded), commands(original));
    QJsonArray again;
    loaded->save(again);
    // A load followed by a save must give back the whole object unchanged; comparing the objects
    // also covers keys that are not checked one by one above.
    QCOMPARE(again.first().toObject(), saved);

    // Any edit makes the stored items out of date, so they are dropped and the passes computed
    // again: 36 / 15 = 2.4 gives 3 passes.
    loaded->corridorWidth()->setRawValue(36.0);
    QVERIFY(loaded->loadedMissionItems().isEmpty());
    QVERIFY(loaded->dirty());
    QCOMPARE(loaded->transects().count(), 3);
}

void CorridorScanComplexItemTest::loadErrors_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QString>("error");

    // Each row changes one key of an otherwise valid saved corridor. The error column is a
    // fragment that the message must contain, so for a missing key its name is enough.
    QTest::newRow("survey type") << "complexItemType" << QJsonValue("survey") << "does not support loading this complex mission item type: ComplexItem:survey";
    QTest::newRow("simple type") << "type" << QJsonValue("SimpleItem") << "does not support loading this complex mission item type: SimpleItem:CorridorScan";
    QTest::newRow("version 1") << "version" << QJsonValue(1) << "CorridorScan complex item version 1 not supported";
    QTest::newRow("width missing") << "CorridorWidth" << QJsonValue(QJsonValue::Undefined) << "CorridorWidth";
    QTest::newRow("entry point a string") << "EntryPoint" << QJsonValue("2") << "EntryPoint";
    QTest::newRow("polyline missing") << "polyline" << QJsonValue(QJsonValue::Undefined) << "polyline";
    QTest::newRow("polyline of bad points") << "polyline" << QJsonValue(QJsonArray { QJsonArray { 1.0 } }) << "";
    QTest::newRow("transect part missing") << "TransectStyleComplexItem" << QJsonValue(QJsonValue::Undefined) << "TransectStyleComplexItem";
}

void CorridorScanComplexItemTest::loadErrors()
{
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);
    QFETCH(QString, error);

    auto corridor = _corridor();
    corridor->corridorPolyline()->appendVertices({ fromLocal(0, 0), fromLocal(250, 0) });
    QJsonArray array;
    corridor->save(array);
    QJsonObject object = array.first().toObject();
    // An undefined value in the table means that the key is to be absent, not present with an odd
    // value.
    if (value.isUndefined()) {
        object.remove(key);
    } else {
        object[key] = value;
    }

    auto loaded = std::make_unique<CorridorScanComplexItem>(_plan(MAV_TYPE_QUADROTOR), false, QString());
    QString errorString;
    QVERIFY(!loaded->load(object, 1, errorString));
    QVERIFY(!errorString.isEmpty());
    QVERIFY2(errorString.contains(error), qPrintable(errorString));
    // Rebuilds go on after the failed load: a drawn line still gets its passes.
    loaded->corridorPolyline()->clear();
    // The rows fail at different stages of loading, so the line is cleared first and the passes
    // checked below can only come from these two points.
    loaded->corridorPolyline()->appendVertices({ fromLocal(0, 0), fromLocal(100, 0) });
    QVERIFY(!loaded->transects().isEmpty());
}

void CorridorScanComplexItemTest::entryPointFromFileIsValidated_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("used");

    // Valid entry points run from 0 to 3. The rows take the highest valid value, the first one
    // above it, one further out and a negative one.
    QTest::newRow("3 kept") << 3 << 3;
    QTest::newRow("7 taken as 0") << 7 << 0;
    QTest::newRow("-2 taken as 0") << -2 << 0;
    QTest::newRow("4 taken as 0") << 4 << 0;
}

void CorridorScanComplexItemTest::entryPointFromFileIsValidated()
{
    QFETCH(int, stored);
    QFETCH(int, used);

    auto corridor = _corridor();
    corridor->cameraCalc()->adjustedFootprintSide()->setRawValue(25.0);
    corridor->corridorWidth()->setRawValue(50.0);
    corridor->corridorPolyline()->appendVertices({ fromLocal(0, 0), fromLocal(300, 0) });
    QJsonArray array;
    corridor->save(array);
    QJsonObject object = array.first().toObject();
    object["EntryPoint"] = stored;

    auto loaded = std::make_unique<CorridorScanComplexItem>(_plan(MAV_TYPE_QUADROTOR), false, QString());
    QString error;
    if (used != stored) {
        // Has to be registered before the load that logs the warning. QTest also fails the test if
        // the announced message never comes, so this checks the warning too; the row with a valid
        // value must not register it.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Entry point out of range")));
    }
    QVERIFY2(loaded->load(object, 1, error), qPrintable(error));
    QCOMPARE(loaded->entryPoint(), used);
    QJsonArray again;
    loaded->save(again);
    // The corrected value is written back, so the out-of-range one does not survive a load and
    // save.
    QCOMPARE(again.first().toObject()["EntryPoint"].toInt(), used);
    // One rotation moves on from the end in use, never past the fourth.
    loaded->rotateEntryPoint();
    // From 3 this wraps to 0, and from a corrected 0 it goes to 1.
    QCOMPARE(loaded->entryPoint(), (used + 1) % 4);
}

void CorridorScanComplexItemTest::planInsertsTracesAndReopens()
{
    PlanMasterController* plan = _plan(MAV_TYPE_QUADROTOR);
    plan->removeAll();
    MissionController* missions = plan->missionController();
    QCOMPARE(missions->complexMissionItemNames(), QStringList({ QStringLiteral("Survey"), QStringLiteral("Corridor Scan") }));
    missions->insertTakeoffItem(kOrigin, false);
    auto* corridor = qobject_cast<CorridorScanComplexItem*>(
        missions->insertComplexMissionItem(CorridorScanComplexItem::name, kOrigin, -1, true));
    QVERIFY(corridor);
    QCOMPARE(corridor->patternName(), QStringLiteral("Corridor Scan"));
    QCOMPARE(corridor->mapVisualQML(), QStringLiteral("CorridorScanMapVisual.qml"));
    QCOMPARE(corridor->editorQml(), QStringLiteral("qrc:/qml/CorridorScanEditor.qml"));
    // The last argument of the insertion asked for the new item to become the current one.
    QVERIFY(corridor->isCurrentItem());
    // A new corridor waits for its line, drawn by clicks while tracing.
    QVERIFY(corridor->wizardMode());
    QVERIFY(corridor->corridorPolyline()->traceMode());
    CameraSection* camera = qobject_cast<MissionSettingsItem*>(missions->visualItems()->get(0))->cameraSection();
    if (camera->cameraModeSupported()) {
        QVERIFY(camera->specifyCameraMode());
        QCOMPARE(camera->cameraMode()->rawValue().toInt(), 2);
    }

    // This corridor comes from the controller and not from _corridor, so it needs its manual
    // camera and footprints set here.
    corridor->cameraCalc()->cameraName()->setRawValue(CameraCalc::manualCameraName());
    corridor->cameraCalc()->adjustedFootprintSide()->setRawValue(20.0);
    corridor->cameraCalc()->adjustedFootprintFrontal()->setRawValue(10.0);
    // It has a place once its line has two points, and says so: the item list and the
    // map number it then, tracing or not, after the items before it with a place.
    QSignalSpy placed(corridor, &VisualMissionItem::specifiesCoordinateChanged);
    corridor->corridorPolyline()->appendVertex(fromLocal(0, 50));
    QVERIFY(!corridor->specifiesCoordinate());
    corridor->corridorPolyline()->appendVertex(fromLocal(300, 60));
    QVERIFY(corridor->specifiesCoordinate());
    QVERIFY(placed.count() > 0);
    int before = 0;
    // Starts at 1 to pass over the settings item and stops at the corridor. If, say, one item
    // before it has a place, the corridor must show number 2.
    for (int i = 1; i < missions->visualItems()->count() && missions->visualItems()->get(i) != corridor; ++i) {
        before += missions->visualItems()->value<VisualMissionItem*>(i)->specifiesCoordinate() ? 1 : 0;
    }
    QCOMPARE(corridor->displayedSequenceNumber(), before + 1);
    QVERIFY(corridor->wizardMode());
    // A line of two points is drawn, but while tracing goes on the corridor is not yet
    // fully specified, and the plan says so.
    const QString notSpecified = QStringLiteral("Incomplete: Item not fully specified.");
    QCOMPARE(corridor->readyForSaveState(), VisualMissionItem::NotReadyForSaveData);
    QCOMPARE(missions->readyForSaveText(), notSpecified);
    QCOMPARE(missions->readyForUploadText(), notSpecified);
    // The spies are attached just before tracing ends, so any signal they count comes from that
    // step and not from the edits above.
    QSignalSpy itemReadiness(corridor, &VisualMissionItem::readyForSaveStateChanged);
    QSignalSpy planReadiness(missions, &MissionController::readinessChanged);
    // Ending the trace also ends wizard mode. That is the whole change from not ready to ready, as
    // the line itself is not touched.
    corridor->corridorPolyline()->setTraceMode(false);
    QVERIFY(!corridor->wizardMode());
    QCOMPARE(corridor->readyForSaveState(), VisualMissionItem::ReadyForSave);
    QCOMPARE(corridor->readyForUploadState(), VisualMissionItem::ReadyForUpload);
    QVERIFY(corridor->readyForSaveText().isEmpty());
    // Said to whoever shows the plan's readiness, without another edit.
    QVERIFY(itemReadiness.count() > 0);
    QVERIFY(planReadiness.count() > 0);
    QVERIFY(missions->readyForSaveText().isEmpty());
    QCOMPARE(missions->readyForUploadState(), int(VisualMissionItem::ReadyForUpload));
    missions->insertLandItem(fromLocal(320, 60), -1, false);

    QObject holder;
    QList<MissionItem*> expected;
    corridor->appendMissionItems(expected, &holder, 0);
    QVERIFY(commands(expected).contains(MAV_CMD_DO_SET_CAM_TRIGG_DIST));

    QTemporaryDir dir;
    // The name is given without an extension, so the file is opened again under the name that
    // saveToFile returns.
    const QString file = plan->saveToFile(dir.filePath(QStringLiteral("corridor")));
    QVERIFY(!file.isEmpty());
    PlanMasterController* reopened = _plan(MAV_TYPE_QUADROTOR);
    QVERIFY(reopened->loadFromFile(file));
    QmlObjectListModel* items = reopened->missionController()->visualItems();
    CorridorScanComplexItem* loaded = nullptr;
    // The loop ends at the first corridor found; the plan was saved with just one.
    for (int i = 0; i < items->count() && !loaded; ++i) {
        loaded = qobject_cast<CorridorScanComplexItem*>(items->get(i));
    }
    QVERIFY(loaded);
    QCOMPARE(loaded->corridorPolyline()->count(), 2);
    for (int i = 0; i < 2; ++i) {
        // The file keeps the vertices without altitude.
        QVERIFY(loaded->corridorPolyline()->vertexCoordinate(i).distanceTo(corridor->corridorPolyline()->vertexCoordinate(i)) < 0.001);
    }
    QCOMPARE(loaded->corridorWidth()->rawValue(), corridor->corridorWidth()->rawValue());
    QCOMPARE(loaded->sequenceNumber(), corridor->sequenceNumber());
    QCOMPARE(loaded->lastSequenceNumber(), corridor->lastSequenceNumber());
    QVERIFY(!loaded->dirty());
    QList<MissionItem*> again;
    loaded->appendMissionItems(again, &holder, 0);
    // Only the order and kind of commands are compared, since the coordinates went through the
    // file and are checked with a tolerance above.
    QCOMPARE(commands(again), commands(expected));

    // The plan's KML holds the corridor's outline.
    const QString kml = dir.filePath(QStringLiteral("corridor.kml"));
    plan->saveToKml(kml);
    QFile kmlFile(kml);
    QVERIFY(kmlFile.open(QIODevice::ReadOnly));
    const QByteArray text = kmlFile.readAll();
    QVERIFY(text.contains("Survey Area"));
    QVERIFY(text.contains("#SurveyPolygonStyle"));
}

void CorridorScanComplexItemTest::templateAndKmlInsert()
{
    PlanMasterController* plan = _plan(MAV_TYPE_QUADROTOR);
    MissionController* missions = plan->missionController();
    CorridorScanPlanCreator creator(plan, nullptr);
    QCOMPARE(creator.property("name").toString(), QStringLiteral("Corridor Scan"));
    // The creator gives a resource path without the leading colon that Qt needs to look inside the
    // compiled-in resources. A picture missing from them gives a null image.
    QVERIFY(!QImage(QLatin1Char(':') + creator.imageResource()).isNull());
    // Twice: the second call replaces the first plan.
    for (int round = 0; round < 2; ++round) {
        creator.createPlan(kOrigin);
        QmlObjectListModel* items = missions->visualItems();
        // Settings, takeoff, corridor and one closing simple item. Had the second round added to
        // the first plan instead of replacing it, the count would be higher.
        QCOMPARE(items->count(), 4);
        QVERIFY(qobject_cast<TakeoffMissionItem*>(items->get(1)));
        auto* corridor = qobject_cast<CorridorScanComplexItem*>(items->get(2));
        QVERIFY(corridor);
        QVERIFY(corridor->wizardMode());
        QVERIFY(corridor->corridorPolyline()->traceMode());
        QVERIFY(items->value<VisualMissionItem*>(3)->isSimpleItem());
        // The takeoff at index 1 is current, not the corridor, although the corridor is the item
        // waiting for its line.
        QCOMPARE(missions->currentPlanViewVIIndex(), 1);
    }

    // A corridor from a KML file has its line and needs no tracing.
    auto* fromFile = qobject_cast<CorridorScanComplexItem*>(
        missions->insertComplexMissionItemFromKMLOrSHP(CorridorScanComplexItem::name, kMarinLines, -1, true));
    QVERIFY(fromFile);
    // The same count as for this file in passesFollowGeosOffsets; a new sample file means changing
    // both.
    QCOMPARE(fromFile->corridorPolyline()->count(), 41);
    QVERIFY(!fromFile->corridorPolyline()->traceMode());
    QVERIFY(!fromFile->wizardMode());
    QVERIFY(!fromFile->transects().isEmpty());
}

// Supplies main with an application object, which the event processing in the terrain test depends
// on. The class with Q_OBJECT is defined in this source file, so its generated moc code has to be
// included after it.
QTEST_MAIN(CorridorScanComplexItemTest)
#include "tst_CorridorScanComplexItem.moc"
