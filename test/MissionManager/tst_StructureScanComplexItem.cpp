// The structure scan: its layers and their altitudes, the flight polygon around the
// outline, the mission items per layer from the entry vertex, the distance, shots and
// time between shots, the gimbal pitch with the camera, the plan-file form and its
// errors, an entry vertex that names no vertex, the flight-path segments, and the
// plan's insertion, template and loaders.

#include "PlanItemTestSupport.h"

#include "FlightPathSegment.h"
#include "MissionController.h"
#include "MissionItem.h"
#include "PlanMasterController.h"
#include "QmlObjectListModel.h"
#include "StructureScanComplexItem.h"
#include "StructureScanPlanCreator.h"
#include "TakeoffMissionItem.h"
#include "Vehicle.h"
#include "Math/OrvGeo.h"

#include <QtCore/QJsonArray>
#include <QtCore/QSettings>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

#include <cmath>
#include <memory>

namespace {

// Every test coordinate is laid out in metres from this point, so the expected distances can be
// worked out by hand as plain lengths.
const QGeoCoordinate kOrigin(45.4671, -73.7578, 0);

// Takes east before north, while convertNedToGeo wants north first, hence the swapped order in the
// call. Down is 0, so each point stays at the altitude of kOrigin.
QGeoCoordinate fromLocal(double east, double north)
{
    QGeoCoordinate coordinate;
    convertNedToGeo(north, east, 0, kOrigin, &coordinate);
    return coordinate;
}

// A clockwise square of that side, its south-west corner at the origin.
QList<QGeoCoordinate> square(double side)
{
    // Each pair is east, north, so the corners run south-west, north-west, north-east, south-east.
    // That is clockwise seen from above, and the vertex indexes 0 to 3 used by the entry vertex
    // tests follow this order.
    return { fromLocal(0, 0), fromLocal(0, side), fromLocal(side, side), fromLocal(side, 0) };
}

// Reduces items to their command numbers, so a whole mission sequence can be compared in one
// QCOMPARE against a literal list.
QList<int> commands(const QList<MissionItem*>& items)
{
    QList<int> result;
    for (const MissionItem* item : items) {
        result << item->command();
    }
    return result;
}

} // namespace

// Each test gets scans on plans of their own, so nothing set on one scan reaches another through a
// shared plan. The plans are held by the fixture rather than by the test, and outlive the scans
// built on them.
class StructureScanComplexItemTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls these four by name: the first pair once around the whole run, init and cleanup
    // around every test function and, for tests with a _data slot, around every row.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void newItemIsEmptyAndClean();
    void layers_data();
    void layers();
    void missionItemsPerLayer();
    void entryVertexAndRotation();
    void distanceShotsAndInterval();
    void gimbalPitchFollowsTheCamera();
    void flightPathSegments();
    void amslFromThePlannedHome_data();
    void amslFromThePlannedHome();
    void saveLoadRoundTrip();
    void loadErrors_data();
    void loadErrors();
    void entryVertexIsKeptOnTheOutline_data();
    void entryVertexIsKeptOnTheOutline();
    void noOutlineEmitsNoPositions();
    void planTakesTheScan();

private:
    // Returns a scan with known camera, height and altitude values but no outline yet. The caller
    // adds the outline after any change of its own.
    std::unique_ptr<StructureScanComplexItem> _scan(MAV_TYPE type = MAV_TYPE_QUADROTOR);
    // The returned pointer is borrowed. It stays valid until cleanupTestCase clears _plans, even
    // when the vector grows, because growing moves the unique_ptrs and not the controllers.
    PlanMasterController* _plan(MAV_TYPE type);

    PlanItemTestBed _bed;
    // Declared after _bed, so these are destroyed first even if cleanupTestCase did not clear
    // them.
    std::vector<std::unique_ptr<PlanMasterController>> _plans;
};

void StructureScanComplexItemTest::initTestCase()
{
    _bed.start();
}

// The plans are built on vehicles obtained from the bed, so they have to go before the bed is
// stopped.
void StructureScanComplexItemTest::cleanupTestCase()
{
    _plans.clear();
    _bed.stop();
}

void StructureScanComplexItemTest::init()
{
    _bed.reset();
    // Removing the group name removes every key below it. Without this, values one test leaves in
    // the settings could turn up as starting values in the next.
    QSettings().remove(QStringLiteral("StructureScan"));
}

void StructureScanComplexItemTest::cleanup()
{
    // Objects released with deleteLater are normally destroyed when control returns to the event
    // loop that was running. Sending the deferred deletes here, with a null receiver meaning all
    // objects, destroys them before the next test starts.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

PlanMasterController* StructureScanComplexItemTest::_plan(MAV_TYPE type)
{
    _plans.push_back(std::make_unique<PlanMasterController>(_bed.vehicle(MAV_AUTOPILOT_PX4, type)));
    return _plans.back().get();
}

// The values give round figures: the 50 m between the bottom at 50 and the top at 100 hold two
// layers of 25 m, centred at 87.5 and 62.5. The flight polygon lies 10 m outside the outline. The
// frontal footprint is the height of a layer, and the side footprint is the distance between
// shots. Tests further down rely on these numbers, so changing one here changes their
// expectations.
std::unique_ptr<StructureScanComplexItem> StructureScanComplexItemTest::_scan(MAV_TYPE type)
{
    auto scan = std::make_unique<StructureScanComplexItem>(_plan(type), false, QString());
    scan->cameraCalc()->cameraName()->setRawValue(CameraCalc::manualCameraName());
    scan->cameraCalc()->distanceToSurface()->setRawValue(10.0);
    scan->cameraCalc()->adjustedFootprintFrontal()->setRawValue(25.0);
    scan->cameraCalc()->adjustedFootprintSide()->setRawValue(20.0);
    scan->structureHeight()->setRawValue(100.0);
    scan->scanBottomAlt()->setRawValue(50.0);
    scan->startFromTop()->setRawValue(true);
    return scan;
}

void StructureScanComplexItemTest::newItemIsEmptyAndClean()
{
    // Built directly and not through _scan, which sets several values; here the state straight
    // after construction is what counts.
    auto scan = std::make_unique<StructureScanComplexItem>(_plan(MAV_TYPE_QUADROTOR), false, QString());
    QVERIFY(!scan->dirty());
    QCOMPARE(scan->sequenceNumber(), 0);
    QCOMPARE(scan->structurePolygon()->count(), 0);
    QCOMPARE(scan->flightPolygon()->count(), 0);
    QVERIFY(!scan->coordinate().isValid());
    QCOMPARE(scan->cameraShots(), 0);
    QCOMPARE(scan->complexDistance(), 0.0);
    QCOMPARE(scan->readyForSaveState(), VisualMissionItem::NotReadyForSaveData);
    // The entrance altitude is the one value checked here that comes from outside the scan: it
    // starts at the plan view's default item altitude.
    QCOMPARE(scan->entranceAlt()->rawValue(), _bed.planView()->defaultMissionItemAltitude()->rawValue());
    QCOMPARE(scan->patternName(), QStringLiteral("Structure Scan"));
    QCOMPARE(scan->mapVisualQML(), QStringLiteral("StructureScanMapVisual.qml"));
    QCOMPARE(scan->editorQml(), QStringLiteral("qrc:/qml/StructureScanEditor.qml"));
}

// The layer count is the scanned height divided by the footprint, rounded up, and at least 1. A
// layer is flown at the middle of its footprint, so the top one lies half a footprint below the
// structure's top: 100 - 12.5 = 87.5. The column "first" is the altitude of the layer flown first,
// which depends on the direction, while "top" and "lowest" do not.
void StructureScanComplexItemTest::layers_data()
{
    QTest::addColumn<double>("height");
    QTest::addColumn<double>("bottom");
    QTest::addColumn<double>("footprint");
    QTest::addColumn<bool>("fromTop");
    QTest::addColumn<int>("layers");
    QTest::addColumn<double>("first");
    QTest::addColumn<double>("top");
    QTest::addColumn<double>("lowest");

    QTest::newRow("two, from the top") << 100.0 << 50.0 << 25.0 << true << 2 << 87.5 << 87.5 << 62.5;
    QTest::newRow("two, from the bottom") << 100.0 << 50.0 << 25.0 << false << 2 << 62.5 << 87.5 << 62.5;
    // 60 m over 25 m is 2.4, so three layers. They are stacked down from 87.5, which puts the
    // lowest at 87.5 - 2 * 25 = 37.5, under the scan bottom of 40.
    QTest::newRow("three, partial last") << 100.0 << 40.0 << 25.0 << true << 3 << 87.5 << 87.5 << 37.5;
    // With the top at 40 and the bottom at 50 there is no height to scan. One layer remains,
    // placed half a footprint above the bottom: 50 + 12.5 = 62.5.
    QTest::newRow("structure below the bottom") << 40.0 << 50.0 << 25.0 << false << 1 << 62.5 << 62.5 << 62.5;
    // A zero footprint cannot be divided by. The scan falls back to a single layer at the full
    // structure height.
    QTest::newRow("no vertical footprint") << 100.0 << 50.0 << 0.0 << true << 1 << 100.0 << 100.0 << 100.0;
}

void StructureScanComplexItemTest::layers()
{
    QFETCH(double, height);
    QFETCH(double, bottom);
    QFETCH(double, footprint);
    QFETCH(bool, fromTop);
    QFETCH(int, layers);
    QFETCH(double, first);
    QFETCH(double, top);
    QFETCH(double, lowest);

    auto scan = _scan();
    scan->cameraCalc()->adjustedFootprintFrontal()->setRawValue(footprint);
    scan->structureHeight()->setRawValue(height);
    scan->scanBottomAlt()->setRawValue(bottom);
    scan->startFromTop()->setRawValue(fromTop);
    // The outline comes last, when all the values that shape the layers are in place.
    scan->structurePolygon()->appendVertices(square(50));
    QCOMPARE(scan->layers()->rawValue().toInt(), layers);
    QCOMPARE(scan->topFlightAlt(), top);
    QCOMPARE(scan->bottomFlightAlt(), lowest);

    // The first layer's waypoints fly at the first altitude, the last at the other end.
    QObject holder;
    QList<MissionItem*> items;
    scan->appendMissionItems(items, &holder, 0);
    // Index 0 is the entrance waypoint and index 1 the camera direction, so index 2 is the first
    // waypoint of the first layer.
    QCOMPARE(items[2]->command(), int(MAV_CMD_NAV_WAYPOINT));
    QCOMPARE(items[2]->param7(), first);
    // Counting back from the end: exit waypoint, camera direction reset, trigger stop, then the
    // closing waypoint of the last layer. This holds for any number of layers.
    QCOMPARE(items[items.count() - 4]->param7(), fromTop ? lowest : top);
    // The distance counts the climb through the layers once.
    const double perimeter = scan->complexDistance() - qMax(0.0, height - bottom);
    // A 50 m square flown 10 m outside has sides of 70 m, so each layer is 280 m long. The qMax
    // above matters for the row whose structure ends below the scan bottom, where there is no
    // climb to subtract.
    QVERIFY(qAbs(perimeter / layers - 4 * 70.0) < 0.01);
}

// For a four-sided outline a layer takes 7 items: five waypoints, since the first vertex is flown
// again to close the loop, plus trigger start and stop. With two items before and two after, two
// layers make 2 + 2 * 7 + 2 = 18, numbered 10 to 27.
void StructureScanComplexItemTest::missionItemsPerLayer()
{
    auto scan = _scan();
    scan->gimbalPitch()->setRawValue(-30.0);
    scan->entranceAlt()->setRawValue(40.0);
    scan->structurePolygon()->appendVertices(square(80));
    scan->setSequenceNumber(10);
    QCOMPARE(scan->flightPolygon()->count(), 4);
    QCOMPARE(scan->layers()->rawValue().toInt(), 2);
    QCOMPARE(scan->lastSequenceNumber(), 27);

    QObject holder;
    QList<MissionItem*> items;
    scan->appendMissionItems(items, &holder, 7);
    QCOMPARE(items.count(), 18);
    const QList<int> layer = { MAV_CMD_NAV_WAYPOINT, MAV_CMD_DO_SET_CAM_TRIGG_DIST, MAV_CMD_NAV_WAYPOINT, MAV_CMD_NAV_WAYPOINT,
                               MAV_CMD_NAV_WAYPOINT, MAV_CMD_NAV_WAYPOINT, MAV_CMD_DO_SET_CAM_TRIGG_DIST };
    QCOMPARE(commands(items), QList<int>({ MAV_CMD_NAV_WAYPOINT, MAV_CMD_DO_SET_ROI_WPNEXT_OFFSET }) + layer + layer
                                  + QList<int>({ MAV_CMD_DO_SET_ROI_NONE, MAV_CMD_NAV_WAYPOINT }));
    for (int i = 0; i < items.count(); ++i) {
        // Numbers must run without gaps from the scan's own, because the next item in the plan
        // continues from lastSequenceNumber.
        QCOMPARE(items[i]->sequenceNumber(), 10 + i);
        QCOMPARE(items[i]->groupTag(), 7);
        // The parent passed in owns the items, so they are deleted along with holder at the end of
        // the test.
        QCOMPARE(items[i]->parent(), &holder);
        // Only waypoints carry a position, with an altitude relative to home. The camera and
        // trigger commands use the mission frame, since their parameters are not coordinates.
        QCOMPARE(int(items[i]->frame()), int(items[i]->command() == MAV_CMD_NAV_WAYPOINT ? MAV_FRAME_GLOBAL_RELATIVE_ALT : MAV_FRAME_MISSION));
        QVERIFY(items[i]->autoContinue());
    }
    // Entry and exit at the entrance altitude, on the entry vertex.
    const QGeoCoordinate entry = scan->flightPolygon()->vertexCoordinate(0);
    for (MissionItem* waypoint : { items.first(), items.last() }) {
        QCOMPARE(waypoint->param7(), 40.0);
        QVERIFY(QGeoCoordinate(waypoint->param5(), waypoint->param6()).distanceTo(entry) < 0.01);
    }
    // The camera looks 90 degrees off the path at the gimbal pitch.
    QCOMPARE(items[1]->param5(), -30.0);
    // The outline runs clockwise, so a positive yaw offset of 90 degrees points to the right of
    // the path, towards the structure.
    QCOMPARE(items[1]->param7(), 90.0);
    // Triggering by distance from the first waypoint of each layer, stopped after its last.
    QCOMPARE(items[3]->param1(), 20.0);
    // Param 3 set to 1 asks for one shot at once, so the starting vertex is photographed too and
    // not only the point one trigger distance further on.
    QCOMPARE(items[3]->param3(), 1.0);
    // A trigger distance of 0 stops the camera, so no pictures are taken on the way to the next
    // layer. Index 9 is then the first waypoint of the second layer, one footprint lower: 87.5 -
    // 25 = 62.5.
    QCOMPARE(items[8]->param1(), 0.0);
    QCOMPARE(items[9]->param7(), 62.5);
    // Index 7 is the closing waypoint of the first layer, just before the trigger stop. It lies on
    // the entry vertex again.
    QVERIFY(QGeoCoordinate(items[8 - 1]->param5(), items[8 - 1]->param6()).distanceTo(entry) < 0.01);
}

void StructureScanComplexItemTest::entryVertexAndRotation()
{
    auto scan = _scan();
    scan->structurePolygon()->appendVertices(square(80));
    // Rotating changes only which vertex comes first, not the polygon, so this copy stays usable
    // as the reference for the checks below.
    const QList<QGeoCoordinate> flight = scan->flightPolygon()->coordinateList();
    scan->setDirty(false);
    scan->rotateEntryPoint();
    scan->rotateEntryPoint();
    QVERIFY(scan->dirty());
    QCOMPARE(scan->entryVertex(), 2);
    QCOMPARE(scan->coordinate(), flight[2]);
    QCOMPARE(scan->exitCoordinate(), flight[2]);

    QObject holder;
    QList<MissionItem*> items;
    scan->appendMissionItems(items, &holder, 0);
    // Each layer flies 2, 3, 0, 1, 2.
    QList<int> vertices;
    // Items 2 to 8 are the seven of the first layer. The two trigger commands among them have no
    // position and are skipped.
    for (int i = 2; i < 9; ++i) {
        if (items[i]->command() != MAV_CMD_NAV_WAYPOINT) {
            continue;
        }
        const QGeoCoordinate at(items[i]->param5(), items[i]->param6());
        for (int v = 0; v < flight.count(); ++v) {
            // The vertices are 100 m apart, so a tolerance of 1 cm absorbs rounding and can match
            // no more than one of them.
            if (at.distanceTo(flight[v]) < 0.01) {
                vertices << v;
            }
        }
    }
    QCOMPARE(vertices, QList<int>({ 2, 3, 0, 1, 2 }));
    scan->rotateEntryPoint();
    QCOMPARE(scan->entryVertex(), 3);
    // From the last vertex the entry wraps round to 0, so repeated rotation visits the vertices in
    // turn and the index stays in range.
    scan->rotateEntryPoint();
    QCOMPARE(scan->entryVertex(), 0);
}

void StructureScanComplexItemTest::distanceShotsAndInterval()
{
    auto scan = _scan();
    // An 80 m outline, 10 m out: a flight polygon of 100 m sides.
    scan->cameraCalc()->adjustedFootprintSide()->setRawValue(19.9);
    scan->structurePolygon()->appendVertices(square(80));
    QCOMPARE(scan->layers()->rawValue().toInt(), 2);
    // Two layers of 4 * 100 m plus the 50 m of scanned height give 850 m. The shots count the
    // layers alone: 800 / 19.9 is 40.2, cut to 40, where the full 850 m would give 42.
    QVERIFY2(qAbs(scan->complexDistance() - 850.0) < 0.01, qPrintable(QString::number(scan->complexDistance())));
    QCOMPARE(scan->cameraShots(), 40);

    MissionController::_MissionFlightStatus_t status;
    status.vehicleSpeed = 5.0;
    QSignalSpy interval(scan.get(), &StructureScanComplexItem::timeBetweenShotsChanged);
    scan->cameraCalc()->adjustedFootprintSide()->setRawValue(20.0);
    scan->setMissionFlightStatus(status);
    QCOMPARE(interval.count(), 1);
    // 20 m between shots at 5 m/s is 4 seconds. Passing the same status again must leave the
    // signal count at 1, since the interval has not changed.
    QCOMPARE(scan->timeBetweenShots(), 4.0);
    scan->setMissionFlightStatus(status);
    QCOMPARE(interval.count(), 1);
    // A speed of zero gives an interval of 0 instead of a division by zero.
    status.vehicleSpeed = 0;
    scan->setMissionFlightStatus(status);
    QCOMPARE(scan->timeBetweenShots(), 0.0);

    // No trigger distance: no shots.
    scan->cameraCalc()->adjustedFootprintSide()->setRawValue(0.0);
    QCOMPARE(scan->cameraShots(), 0);
}

// Choosing the custom camera sets the pitch to 0, whatever was entered before. Going back to the
// manual camera leaves the pitch as it stands, so the -20 entered in between survives.
void StructureScanComplexItemTest::gimbalPitchFollowsTheCamera()
{
    auto scan = _scan();
    scan->gimbalPitch()->setRawValue(-45.0);
    scan->cameraCalc()->cameraName()->setRawValue(CameraCalc::customCameraName());
    QCOMPARE(scan->gimbalPitch()->rawValue().toDouble(), 0.0);
    scan->gimbalPitch()->setRawValue(-20.0);
    scan->cameraCalc()->cameraName()->setRawValue(CameraCalc::manualCameraName());
    QCOMPARE(scan->gimbalPitch()->rawValue().toDouble(), -20.0);
}

void StructureScanComplexItemTest::flightPathSegments()
{
    auto scan = _scan();
    // The segments are above mean sea level: the scan's altitudes plus the planned home's.
    scan->masterController()->missionController()->setPlannedHomePosition(QGeoCoordinate(0, 0, 400));
    QCOMPARE(scan->masterController()->missionController()->plannedHomePosition().altitude(), 400.0);
    scan->entranceAlt()->setRawValue(30.0);
    scan->structurePolygon()->appendVertices(square(80));
    QCoreApplication::processEvents();
    // Up from the entrance, four sides per layer, one step between layers, back down.
    QmlObjectListModel* segments = scan->flightPathSegments();
    // The segments are not necessarily rebuilt by the time the setters return, so the check keeps
    // processing events until the count is right or the time runs out.
    QTRY_COMPARE(segments->count(), 1 + 2 * 4 + 1 + 1);
    auto* climb = segments->value<FlightPathSegment*>(0);
    QCOMPARE(climb->coord1AMSLAlt(), 430.0);
    // The first segment climbs from the entrance at 400 + 30 to the top layer at 400 + 87.5. The
    // last one ends at the entrance altitude again.
    QCOMPARE(climb->coord2AMSLAlt(), 487.5);
    QCOMPARE(segments->value<FlightPathSegment*>(segments->count() - 1)->coord2AMSLAlt(), 430.0);

    // A height change that keeps two layers moves the segments but leaves the item clean.
    scan->setDirty(false);
    QSignalSpy top(scan.get(), &StructureScanComplexItem::topFlightAltChanged);
    // 46 m over 25 m is 1.84, which still rounds up to two layers. The top layer moves to 96 -
    // 12.5 = 83.5, so the climb now ends at 483.5.
    scan->structureHeight()->setRawValue(96.0);
    QCOMPARE(scan->layers()->rawValue().toInt(), 2);
    QTRY_COMPARE(segments->value<FlightPathSegment*>(0)->coord2AMSLAlt(), 483.5);
    QVERIFY(!scan->dirty());
    QCOMPARE(top.count(), 0);
}

// The AMSL altitudes are the scan's relative ones plus the planned home's altitude; a
// planned home without an altitude gives none (NaN), never the relative figures.
void StructureScanComplexItemTest::amslFromThePlannedHome_data()
{
    QTest::addColumn<double>("homeAltitude");
    QTest::addColumn<double>("entry");      // entrance altitude 30
    QTest::addColumn<double>("minimum");    // the entrance, below the lower layer at 62.5
    QTest::addColumn<double>("maximum");    // the top layer at 87.5
    QTest::newRow("home at 400 m") << 400.0 << 430.0 << 430.0 << 487.5;
    QTest::newRow("home at sea level") << 0.0 << 30.0 << 30.0 << 87.5;
    QTest::newRow("home below sea level") << -12.0 << 18.0 << 18.0 << 75.5;
    QTest::newRow("home without altitude") << qQNaN() << qQNaN() << qQNaN() << qQNaN();
}

void StructureScanComplexItemTest::amslFromThePlannedHome()
{
    QFETCH(double, homeAltitude);
    QFETCH(double, entry);
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    auto scan = _scan();
    scan->masterController()->missionController()->setPlannedHomePosition(QGeoCoordinate(0, 0, homeAltitude));
    scan->entranceAlt()->setRawValue(30.0);
    scan->structurePolygon()->appendVertices(square(80));
    // NaN never compares equal, not even to itself, so the row without a home altitude needs its
    // own test. qFuzzyCompare is unsuitable when one value is 0, and no expected value in the rows
    // is.
    auto same = [](double a, double b) { return (std::isnan(a) && std::isnan(b)) || qFuzzyCompare(a, b); };
    QVERIFY2(same(scan->amslEntryAlt(), entry), qPrintable(QString::number(scan->amslEntryAlt())));
    QVERIFY2(same(scan->amslExitAlt(), entry), qPrintable(QString::number(scan->amslExitAlt())));
    QVERIFY2(same(scan->minAMSLAltitude(), minimum), qPrintable(QString::number(scan->minAMSLAltitude())));
    QVERIFY2(same(scan->maxAMSLAltitude(), maximum), qPrintable(QString::number(scan->maxAMSLAltitude())));
}

void StructureScanComplexItemTest::saveLoadRoundTrip()
{
    auto scan = _scan();
    scan->gimbalPitch()->setRawValue(-15.0);
    scan->entranceAlt()->setRawValue(35.0);
    scan->startFromTop()->setRawValue(false);
    scan->structurePolygon()->appendVertices(square(60));
    // Moves the entry to vertex 1, so the round trip would notice an entry that is dropped and
    // falls back to 0.
    scan->rotateEntryPoint();
    QJsonArray array;
    scan->save(array);
    const QJsonObject saved = array.first().toObject();
    QCOMPARE(saved["version"].toInt(), 3);
    QCOMPARE(saved["type"].toString(), QStringLiteral("ComplexItem"));
    QCOMPARE(saved["complexItemType"].toString(), QStringLiteral("StructureScan"));
    QCOMPARE(saved["EntryLocation"].toInt(), 1);
    QCOMPARE(saved["Layers"].toDouble(), 2.0);
    QCOMPARE(saved["polygon"].toArray().count(), 4);

    auto loaded = std::make_unique<StructureScanComplexItem>(_plan(MAV_TYPE_QUADROTOR), false, QString());
    QString error;
    QVERIFY2(loaded->load(saved, 5, error), qPrintable(error));
    QCOMPARE(loaded->sequenceNumber(), 5);
    QCOMPARE(loaded->gimbalPitch()->rawValue().toDouble(), -15.0);
    QCOMPARE(loaded->entranceAlt()->rawValue().toDouble(), 35.0);
    QCOMPARE(loaded->startFromTop()->rawValue().toBool(), false);
    QCOMPARE(loaded->entryVertex(), 1);
    QCOMPARE(loaded->cameraCalc()->adjustedFootprintFrontal()->rawValue().toDouble(), 25.0);
    QCOMPARE(loaded->structurePolygon()->count(), 4);
    QJsonArray again;
    loaded->save(again);
    // The two scans have different sequence numbers, 0 and 5, yet their saved forms are equal. The
    // number is given to load by the caller and is not part of the saved object.
    QCOMPARE(again.first().toObject(), saved);

    // A layer count that disagrees with the height, bottom and footprint is computed again.
    QJsonObject wrongLayers = saved;
    // 7 contradicts the other stored values: 50 m of height with a 25 m footprint gives 2, and
    // these values win over the stored count.
    wrongLayers["Layers"] = 7;
    auto recomputed = std::make_unique<StructureScanComplexItem>(_plan(MAV_TYPE_QUADROTOR), false, QString());
    QVERIFY2(recomputed->load(wrongLayers, 5, error), qPrintable(error));
    QCOMPARE(recomputed->layers()->rawValue().toInt(), 2);
}

// The last column tells how far a failed load got. A missing key or one of the wrong type is
// rejected before the item is touched, so its old outline stays. The other failures leave it
// without an outline.
void StructureScanComplexItemTest::loadErrors_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("polygonCleared");

    QTest::newRow("version 2") << "version" << QJsonValue(2) << "StructureScan version 2 not supported" << true;
    QTest::newRow("survey type") << "complexItemType" << QJsonValue("survey") << "does not support loading this complex mission item type: ComplexItem:survey" << true;
    QTest::newRow("entry missing") << "EntryLocation" << QJsonValue(QJsonValue::Undefined) << "EntryLocation" << false;
    QTest::newRow("start from top a number") << "StartFromTop" << QJsonValue(1) << "StartFromTop" << false;
    QTest::newRow("bad polygon") << "polygon" << QJsonValue(QJsonArray { QJsonArray { 1.0 } }) << "" << true;
}

void StructureScanComplexItemTest::loadErrors()
{
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);
    QFETCH(QString, error);
    QFETCH(bool, polygonCleared);

    auto scan = _scan();
    scan->structurePolygon()->appendVertices(square(60));
    QJsonArray array;
    scan->save(array);
    QJsonObject object = array.first().toObject();
    // An undefined value marks the row that tests a missing key. Any other value replaces the one
    // that was saved.
    if (value.isUndefined()) {
        object.remove(key);
    } else {
        object[key] = value;
    }

    // Loaded over an item that has an outline already.
    auto loaded = _scan();
    // The 30 m outline differs from the saved 60 m one, but both have four vertices. A count of 4
    // after the failure therefore goes with the rows that stop early, and 0 with those that clear
    // it.
    loaded->structurePolygon()->appendVertices(square(30));
    QString errorString;
    QVERIFY(!loaded->load(object, 1, errorString));
    QVERIFY(!errorString.isEmpty());
    QVERIFY2(errorString.contains(error), qPrintable(errorString));
    QCOMPARE(loaded->structurePolygon()->count(), polygonCleared ? 0 : 4);
}

// Four vertices allow indexes 0 to 3. An index of 4, the first one past the end, is as invalid as
// 9 or -1, and all of these fall back to vertex 0 without making the load fail.
void StructureScanComplexItemTest::entryVertexIsKeptOnTheOutline_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("used");

    QTest::newRow("3 kept") << 3 << 3;
    QTest::newRow("4 past the last") << 4 << 0;
    QTest::newRow("9 past the last") << 9 << 0;
    QTest::newRow("-1") << -1 << 0;
}

void StructureScanComplexItemTest::entryVertexIsKeptOnTheOutline()
{
    QFETCH(int, stored);
    QFETCH(int, used);

    auto scan = _scan();
    scan->structurePolygon()->appendVertices(square(60));
    QJsonArray array;
    scan->save(array);
    QJsonObject object = array.first().toObject();
    object["EntryLocation"] = stored;

    auto loaded = std::make_unique<StructureScanComplexItem>(_plan(MAV_TYPE_QUADROTOR), false, QString());
    QString error;
    if (used != stored) {
        // Besides hiding the message, this makes the test fail if the warning does not appear. It
        // has to be set before load, and only for the rows that are corrected.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Entry vertex out of range")));
    }
    QVERIFY2(loaded->load(object, 1, error), qPrintable(error));
    QCOMPARE(loaded->entryVertex(), used);
    QCOMPARE(loaded->coordinate(), loaded->flightPolygon()->vertexCoordinate(used));

    // Every position the scan emits is a place; none is NaN.
    const auto checkPositions = [](StructureScanComplexItem* item) {
        QObject holder;
        QList<MissionItem*> items;
        item->appendMissionItems(items, &holder, 0);
        // The numbers a scan claims must match the items it emits, or the items after it in the
        // plan would be numbered wrongly.
        QCOMPARE(items.count(), item->lastSequenceNumber() - item->sequenceNumber() + 1);
        for (const MissionItem* missionItem : items) {
            if (missionItem->command() == MAV_CMD_NAV_WAYPOINT) {
                QVERIFY(QGeoCoordinate(missionItem->param5(), missionItem->param6()).isValid());
                QVERIFY(!std::isnan(missionItem->param7()));
            }
        }
    };
    checkPositions(loaded.get());

    // The outline losing its last vertex takes an entry there back to the first one.
    loaded->rotateEntryPoint();
    while (loaded->entryVertex() != 3) {
        loaded->rotateEntryPoint();
    }
    // With vertex 3 gone the valid indexes are 0 to 2, so an entry left at 3 would name no vertex.
    loaded->structurePolygon()->removeVertex(3);
    QCOMPARE(loaded->flightPolygon()->count(), 3);
    QCOMPARE(loaded->entryVertex(), 0);
    QVERIFY(loaded->coordinate().isValid());
    checkPositions(loaded.get());
}

void StructureScanComplexItemTest::noOutlineEmitsNoPositions()
{
    auto scan = _scan();
    scan->setSequenceNumber(4);
    QObject holder;
    QList<MissionItem*> items;
    scan->appendMissionItems(items, &holder, 0);
    QVERIFY(items.isEmpty());
    // The next item takes the scan's own number: nothing was emitted for it.
    QCOMPARE(scan->lastSequenceNumber(), 3);
    // Two vertices make a line and enclose nothing, so they are treated like no outline at all.
    scan->structurePolygon()->appendVertices({ fromLocal(0, 0), fromLocal(0, 50) });
    scan->appendMissionItems(items, &holder, 0);
    QVERIFY(items.isEmpty());
    QCOMPARE(scan->readyForSaveState(), VisualMissionItem::NotReadyForSaveData);
}

void StructureScanComplexItemTest::planTakesTheScan()
{
    PlanMasterController* plan = _plan(MAV_TYPE_QUADROTOR);
    MissionController* missions = plan->missionController();
    StructureScanPlanCreator creator(plan, nullptr);
    QCOMPARE(creator.property("name").toString(), QStringLiteral("Structure Scan"));
    // The leading colon makes the path a Qt resource path. A null image means the picture is not
    // among the built-in resources or cannot be read.
    QVERIFY(!QImage(QLatin1Char(':') + creator.imageResource()).isNull());
    creator.createPlan(kOrigin);
    QmlObjectListModel* items = missions->visualItems();
    QCOMPARE(items->count(), 4);
    QVERIFY(qobject_cast<TakeoffMissionItem*>(items->get(1)));
    auto* scan = qobject_cast<StructureScanComplexItem*>(items->get(2));
    QVERIFY(scan);
    QVERIFY(scan->wizardMode());
    // The takeoff item at index 1 is the current one after the template is created, not the scan
    // at index 2.
    QCOMPARE(missions->currentPlanViewVIIndex(), 1);

    scan->cameraCalc()->cameraName()->setRawValue(CameraCalc::manualCameraName());
    scan->structurePolygon()->appendVertices(square(40));
    // Completing the outline ends the wizard, and the scan can then be saved.
    QVERIFY(!scan->wizardMode());
    QCOMPARE(scan->readyForSaveState(), VisualMissionItem::ReadyForSave);
    // The item behind the scan was numbered before the outline existed. It has to be renumbered
    // when the scan grows from no items to its full sequence.
    QCOMPARE(items->value<VisualMissionItem*>(3)->sequenceNumber(), scan->lastSequenceNumber() + 1);
    QObject holder;
    QList<MissionItem*> expected;
    scan->appendMissionItems(expected, &holder, 0);

    QTemporaryDir dir;
    const QString file = plan->saveToFile(dir.filePath(QStringLiteral("structure")));
    QVERIFY(!file.isEmpty());
    PlanMasterController* reopened = _plan(MAV_TYPE_QUADROTOR);
    QVERIFY(reopened->loadFromFile(file));
    StructureScanComplexItem* loaded = nullptr;
    // The scan is looked up by type and not by index, so the check does not depend on where
    // loading places the other items.
    for (int i = 0; i < reopened->missionController()->visualItems()->count() && !loaded; ++i) {
        loaded = qobject_cast<StructureScanComplexItem*>(reopened->missionController()->visualItems()->get(i));
    }
    QVERIFY(loaded);
    QCOMPARE(loaded->sequenceNumber(), scan->sequenceNumber());
    QList<MissionItem*> again;
    loaded->appendMissionItems(again, &holder, 0);
    // This compares the order and kind of the commands, not their parameters. The holder owns both
    // lists and must outlive this comparison.
    QCOMPARE(commands(again), commands(expected));

    // From a file, the scan has its outline and is ready at once.
    auto* fromFile = qobject_cast<StructureScanComplexItem*>(missions->insertComplexMissionItemFromKMLOrSHP(
        MissionController::structureScanComplexItemName(), QFINDTESTDATA("data/survey-building42.kml"), -1, false));
    QVERIFY(fromFile);
    // More than four vertices shows that the outline came from the file and is not a plain
    // four-cornered shape.
    QVERIFY(fromFile->structurePolygon()->count() > 4);
    QCOMPARE(fromFile->flightPolygon()->count(), fromFile->structurePolygon()->count());
    QVERIFY(!fromFile->wizardMode());
    QCOMPARE(fromFile->readyForSaveState(), VisualMissionItem::ReadyForSave);

    // Inserted by name, the scan waits for its outline.
    auto* inserted = qobject_cast<StructureScanComplexItem*>(
        missions->insertComplexMissionItem(MissionController::structureScanComplexItemName(), kOrigin, -1, true));
    QVERIFY(inserted);
    QVERIFY(inserted->wizardMode());
    QVERIFY(inserted->isCurrentItem());
}

// Generates the main function that runs the slots. The moc output is included below because the
// Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(StructureScanComplexItemTest)
#include "tst_StructureScanComplexItem.moc"
