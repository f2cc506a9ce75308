// The plan's geofence: shapes added for the visible map area, the one inclusion fence,
// the dirty rules, the breach return point and its altitude, the plan file section and
// the sections it refuses (which leave the fence as it was), polygons imported from a
// KML sample file and from a shapefile made by GDAL's ogr2ogr, and the transfers against
// the fake vehicle's mission peer and against the PX4 autopilot kit.

#include "PlanItemTestSupport.h"
#include "PlanKitSupport.h"

#include "FakeParameterServer.h"
#include "GeoFenceController.h"
#include "GeoFenceManager.h"
#include "OrvFenceCircle.h"
#include "OrvFencePolygon.h"
#include "ParameterManager.h"
#include "Px4Kit.h"
#include "RallyPoint.h"
#include "RallyPointController.h"
#include "VehicleTestSupport.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

#include <functional>
#include <memory>

namespace {

// Distance checks are made against this point with a slack of 5 m, because shapes are built by
// walking from it over the globe and do not close up to the last centimetre.
const QGeoCoordinate kViewCenter(47.3977, 8.5456);

// The corners of a map view width by height metres around the centre.
QPair<QGeoCoordinate, QGeoCoordinate> viewOf(double width, double height, const QGeoCoordinate& center = kViewCenter)
{
    // Two legs, half the height north and then half the width west. A view of 1000 by 2000 m goes
    // 1000 m north and 500 m west; the bottom right corner mirrors that. The second leg starts at
    // the shifted latitude, so the top and bottom sides differ slightly in degrees.
    const QGeoCoordinate topLeft = center.atDistanceAndAzimuth(height / 2, 0).atDistanceAndAzimuth(width / 2, 270);
    const QGeoCoordinate bottomRight = center.atDistanceAndAzimuth(height / 2, 180).atDistanceAndAzimuth(width / 2, 90);
    return { topLeft, bottomRight };
}

OrvFencePolygon* polygonAt(GeoFenceController* fence, int index)
{
    // Callers dereference the result without a check, so the index must be one that the case has
    // already filled.
    return fence->polygons()->value<OrvFencePolygon*>(index);
}

OrvFenceCircle* circleAt(GeoFenceController* fence, int index)
{
    return fence->circles()->value<OrvFenceCircle*>(index);
}

// What the fence holds, in a form two fences can be compared by.
QJsonObject sectionOf(GeoFenceController* fence)
{
    // Comparing sections covers the version, shapes, inclusion roles, radii and return point. The
    // dirty state is no part of it, so cases that care about it check it separately.
    QJsonObject json;
    fence->save(json);
    return json;
}

// The first polygon of libkml's sample file ("Building 40" of the Google Campus):
// 22 tuples, the last one closing the ring.
constexpr const char* kKmlSamples = "/usr/share/doc/libkml-dev/examples/kml/kmlsamples.kml";
// QGeoCoordinate takes latitude first, while KML tuples write longitude first, so these numbers
// stand in the reverse order of the sample file.
const QGeoCoordinate kBuilding40First(37.42257124044786, -122.0848938459612);
const QGeoCoordinate kBuilding40Eighth(37.42209006957106, -122.0835076656616);

} // namespace

// Cases build their own plan and let it go at the end, over either the test bed's offline vehicle
// or a station with a fake vehicle. What outlives a case is held in the members, and init() puts
// back the parts of it that cases change.
class GeoFenceControllerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void newControllerIsClean();
    void addPolygonSize_data();
    void addPolygonSize();
    void addCircleRadius_data();
    void addCircleRadius();
    void oneInclusionFence();
    void deleteAndRanges();
    void editsMarkDirty_data();
    void editsMarkDirty();
    void cleaningCleansShapes();
    void breachReturnAltitudeFollowsFact();
    void sectionRoundTrip();
    void badSectionsLeaveFenceWhole_data();
    void badSectionsLeaveFenceWhole();
    void importedPolygon_data();
    void importedPolygon();
    void offlineTransfersRefused();
    void transfersWithFakeVehicle();
    void refusedUploadStaysDirty();
    void editDuringUploadStaysDirty();
    void unrequestedDownload_data();
    void unrequestedDownload();
    void circularFenceParameter();
    void supportNeedsFenceCapability();
    void vehicleGoneKeepsFence();
    void transfersWithKit();

private:
    // The caller owns the plan. Its fence controller is already started, but its rally point
    // controller is not: a case that needs that one has to start it.
    std::unique_ptr<PlanMasterController> _plan(Vehicle* vehicle);
    // A plan made on this vehicle reports offline() and refuses transfers, so it serves the cases
    // that only edit, save and load.
    Vehicle* _offlineVehicle() { return _bed.vehicle(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR); }
    // A fence of an inclusion polygon, an exclusion circle and a breach return point 30 m up.
    void _fillFence(GeoFenceController* fence);
    // Zero capabilities means the station's own default set, not a vehicle without capabilities.
    // The result is null when the station did not start, so callers check it before use.
    std::unique_ptr<PlanStation> _station(uint64_t capabilities = 0, bool circularFenceParameter = false);
    // The fake vehicle most cases share (its connect takes seconds): no faults, this
    // station in control, at the start of each case.
    PlanStation* _sharedStation();

    // Members are destroyed in reverse order of declaration, so the shared station goes before the
    // bed, and the kit goes before the directory it was given.
    PlanItemTestBed _bed;
    // Empty until the first case asks through _sharedStation(), so a run of offline cases alone
    // never pays for the connect.
    std::unique_ptr<PlanStation> _shared;
    // Working directory of the kit, removed from disk when the test object goes; it has to stay
    // declared ahead of _kit.
    QTemporaryDir _work;
    // Kept as a member rather than a local, so that a check failing halfway through
    // transfersWithKit(), which returns at once, still leaves the kit to be destroyed with the
    // test object.
    std::unique_ptr<Px4Kit> _kit;
};

void GeoFenceControllerTest::initTestCase()
{
    _bed.start();
}

void GeoFenceControllerTest::cleanupTestCase()
{
    // The station's vehicle was made while the bed was running, so it is taken down before the bed
    // stops.
    _shared.reset();
    _bed.stop();
}

void GeoFenceControllerTest::init()
{
    // Qt Test calls this before each test function and before each row of a data-driven one, so a
    // fault or a control change made in one row does not leak into the next.
    _bed.reset();
    // No station is made here; before the first use there is nothing to put back.
    if (_shared) {
        // Undoes a denied final result even when the case that set it stopped at a failed check.
        // The fence items the peer holds are not touched by these lines, so a case that depends on
        // them sets them itself.
        _shared->peer.setFaults(FakeMissionPeer::Faults());
        // unrequestedDownload() hands control to another station in some rows; later uploads start
        // with control back here.
        _shared->fence()->setIsController(true);
    }
}

PlanStation* GeoFenceControllerTest::_sharedStation()
{
    // A failed start leaves the pointer empty, so the next case tries again instead of getting a
    // dead station.
    if (!_shared) {
        _shared = _station();
    }
    return _shared.get();
}

std::unique_ptr<PlanMasterController> GeoFenceControllerTest::_plan(Vehicle* vehicle)
{
    auto plan = std::make_unique<PlanMasterController>(vehicle);
    // Done in one place so that no case works with a controller that was never started.
    plan->geoFenceController()->start(false);
    return plan;
}

void GeoFenceControllerTest::_fillFence(GeoFenceController* fence)
{
    // The order of the two adds gives the roles: the first shape becomes the inclusion fence, and
    // the circle, finding one present, becomes an exclusion. Cases rely on polygon 0 being the
    // inclusion and circle 0 the exclusion.
    const auto view = viewOf(1000, 1000);
    fence->addPolygon(view.first, view.second);
    fence->addCircle(view.first, view.second);
    // Replaces the 375 m that a 1000 m view gives, so a radius of 120 found after a load or a
    // download can only come from this fence.
    circleAt(fence, 0)->setRadius(120);
    // 30 differs from the default of 50, which lets a case tell an altitude that was kept from one
    // that was reset.
    fence->breachReturnAltitude()->setRawValue(30.0);
    fence->setBreachReturnPoint(kViewCenter.atDistanceAndAzimuth(100, 45));
}

std::unique_ptr<PlanStation> GeoFenceControllerTest::_station(uint64_t capabilities, bool circularFenceParameter)
{
    // The default constructor is used for zero because passing zero on would ask for a vehicle
    // with no capabilities at all.
    auto station = capabilities ? std::make_unique<PlanStation>(capabilities) : std::make_unique<PlanStation>();
    if (circularFenceParameter) {
        // Added before start(), so the vehicle already has it when it connects and its parameters
        // are read.
        station->params.addParameter(1, QStringLiteral("GF_MAX_HOR_DIST"), MAV_PARAM_TYPE_REAL32, 400.0);
    }
    // Returning null lets the case fail at its own QVERIFY instead of waiting for a vehicle that
    // will not come.
    if (!station->start()) {
        return nullptr;
    }
    return station;
}

// The starting values that the other cases build on: an empty clean fence, no return point and an
// altitude of 50 m.
void GeoFenceControllerTest::newControllerIsClean()
{
    auto plan = _plan(_offlineVehicle());
    GeoFenceController* fence = plan->geoFenceController();
    QVERIFY(!fence->dirty());
    QCOMPARE(fence->polygons()->count(), 0);
    QCOMPARE(fence->circles()->count(), 0);
    QVERIFY(!fence->breachReturnPoint().isValid());
    QVERIFY(fence->isEmpty());
    QVERIFY(!fence->containsItems());
    // The Plan View's default mission altitude, 50 m unless the user changed it.
    QCOMPARE(fence->breachReturnAltitude()->rawValue().toDouble(), 50.0);
    QCOMPARE(fence->breachReturnAltitude()->name(), QStringLiteral("Altitude"));
    QCOMPARE(fence->breachReturnAltitude()->rawUnits(), QStringLiteral("vertical m"));
    QCOMPARE(fence->breachReturnAltitude()->decimalPlaces(), 2);
    QCOMPARE(fence->breachReturnAltitude()->shortDescription(), QStringLiteral("Altitude of breach return point position (Rel)"));
    // The offline-editing vehicle has no circular fence of its own; its fence
    // capability stands for what a plan may hold.
    QCOMPARE(fence->paramCircularFence(), 0.0);
    QVERIFY(fence->supported());
}

void GeoFenceControllerTest::addPolygonSize_data()
{
    QTest::addColumn<double>("viewWidth");
    QTest::addColumn<double>("viewHeight");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    // 0.75 times 1000 is 750 and 0.75 times 2000 is 1500, both under the limit, so the proportions
    // of the view are kept.
    QTest::newRow("three quarters of the view") << 1000.0 << 2000.0 << 750.0 << 1500.0;
    // Three quarters would be 7500 by 4500; both sides are cut to 3000 and the shape becomes a
    // square.
    QTest::newRow("at most 3000 m each way") << 10000.0 << 6000.0 << 3000.0 << 3000.0;
    // Each side is limited separately: the width of 1500 stays as it is while the height of 6000
    // is cut to 3000. Scaling both by one factor would give 750 by 3000 and fail here.
    QTest::newRow("narrow and tall") << 2000.0 << 8000.0 << 1500.0 << 3000.0;
}

void GeoFenceControllerTest::addPolygonSize()
{
    QFETCH(double, viewWidth);
    QFETCH(double, viewHeight);
    QFETCH(double, width);
    QFETCH(double, height);
    auto plan = _plan(_offlineVehicle());
    GeoFenceController* fence = plan->geoFenceController();
    // Made before the shape is added, so the one change from empty to holding something is
    // counted.
    QSignalSpy containsItems(fence, &PlanElementController::containsItemsChanged);
    const auto view = viewOf(viewWidth, viewHeight);
    fence->addPolygon(view.first, view.second);

    QCOMPARE(fence->polygons()->count(), 1);
    QCOMPARE(containsItems.count(), 1);
    QCOMPARE(containsItems.last()[0].toBool(), true);
    const QList<QGeoCoordinate> v = polygonAt(fence, 0)->coordinateList();
    QCOMPARE(v.count(), 4);
    // Top left, top right, bottom right, bottom left.
    QVERIFY2(qAbs(v[0].distanceTo(v[1]) - width) < width * 0.005, qPrintable(QString::number(v[0].distanceTo(v[1]))));
    // The slack is half a percent, 7.5 m on a side of 1500 m, which takes up the difference
    // between walking the view's corners and measuring along the polygon's edges.
    QVERIFY2(qAbs(v[1].distanceTo(v[2]) - height) < height * 0.005, qPrintable(QString::number(v[1].distanceTo(v[2]))));
    // Side lengths alone would also pass for a mirrored ring. The first vertex lying north of the
    // fourth and the second lying east of the first pins down the order.
    QVERIFY(v[0].latitude() > v[3].latitude() && v[1].longitude() > v[0].longitude());
    QVERIFY(polygonAt(fence, 0)->center().distanceTo(kViewCenter) < 5);
    QVERIFY(polygonAt(fence, 0)->interactive());
    QVERIFY(fence->dirty());
}

void GeoFenceControllerTest::addCircleRadius_data()
{
    QTest::addColumn<double>("viewWidth");
    QTest::addColumn<double>("viewHeight");
    QTest::addColumn<double>("radius");
    // The smaller side decides: half of 1000 is 500, and three quarters of that is 375.
    QTest::newRow("three quarters of the smaller half") << 1000.0 << 2000.0 << 375.0;
    // Half of 4000 is 2000 and three quarters of that is exactly 1500, so this row sits right on
    // the limit.
    QTest::newRow("smaller side of 4000 m") << 5000.0 << 4000.0 << 1500.0;
    // Half of 6000 is 3000, which would give 2250; the limit brings it down to 1500.
    QTest::newRow("large view") << 10000.0 << 6000.0 << 1500.0;
}

void GeoFenceControllerTest::addCircleRadius()
{
    QFETCH(double, viewWidth);
    QFETCH(double, viewHeight);
    QFETCH(double, radius);
    auto plan = _plan(_offlineVehicle());
    GeoFenceController* fence = plan->geoFenceController();
    const auto view = viewOf(viewWidth, viewHeight);
    fence->addCircle(view.first, view.second);

    QCOMPARE(fence->circles()->count(), 1);
    OrvFenceCircle* circle = circleAt(fence, 0);
    QVERIFY2(qAbs(circle->radiusValue() - radius) < radius * 0.005, qPrintable(QString::number(circle->radiusValue())));
    QVERIFY(circle->center().distanceTo(kViewCenter) < 5);
    // It is the first shape of an empty fence, so it takes the inclusion role just as a first
    // polygon would.
    QVERIFY(circle->inclusion());
    QVERIFY(circle->interactive());
    QVERIFY(fence->dirty());
}

// At most one shape, polygon or circle, holds the inclusion role. The case moves that role around
// by adding shapes and by changing it, and after each move looks at the shapes that must have lost
// it.
void GeoFenceControllerTest::oneInclusionFence()
{
    auto plan = _plan(_offlineVehicle());
    GeoFenceController* fence = plan->geoFenceController();
    const auto view = viewOf(1000, 1000);
    // The same view is used for all three shapes, so nothing but the order of adding can decide
    // which one is the inclusion fence.
    fence->addPolygon(view.first, view.second);
    fence->addPolygon(view.first, view.second);
    fence->addCircle(view.first, view.second);
    QVERIFY(polygonAt(fence, 0)->inclusion());
    QVERIFY(!polygonAt(fence, 1)->inclusion());
    QVERIFY(!circleAt(fence, 0)->inclusion());
    // Only the shape added last is edited on the map.
    QVERIFY(!polygonAt(fence, 0)->interactive());
    QVERIFY(!polygonAt(fence, 1)->interactive());
    QVERIFY(circleAt(fence, 0)->interactive());

    // The circle made the inclusion fence: the polygon gives the role up.
    fence->changeCircleInclusion(0, true);
    QVERIFY(circleAt(fence, 0)->inclusion());
    QVERIFY(!polygonAt(fence, 0)->inclusion());
    QVERIFY(!polygonAt(fence, 1)->inclusion());

    // The role goes back from a circle to a polygon, and to a different polygon than before, so
    // both directions between the two lists are covered.
    fence->changePolygonInclusion(1, true);
    QVERIFY(polygonAt(fence, 1)->inclusion());
    QVERIFY(!circleAt(fence, 0)->inclusion());

    // With the only inclusion fence turned to exclusion, the next shape is one again.
    fence->changePolygonInclusion(1, false);
    fence->addCircle(view.first, view.second);
    QVERIFY(circleAt(fence, 1)->inclusion());

    // Out of range: nothing changes.
    fence->changePolygonInclusion(2, true);
    fence->changePolygonInclusion(-1, true);
    fence->changeCircleInclusion(2, true);
    // Two shapes of each kind exist, so index 2 is the first one past the end. Code that took the
    // role away from the present holder before checking the range would leave no inclusion fence,
    // and this check would catch it.
    QVERIFY(circleAt(fence, 1)->inclusion());
    QVERIFY(!polygonAt(fence, 0)->inclusion() && !polygonAt(fence, 1)->inclusion() && !circleAt(fence, 0)->inclusion());

    fence->clearAllInteractive();
    QVERIFY(!circleAt(fence, 1)->interactive());
}

// Deleting by index: out of range does nothing, in range removes the shape from the list at once
// and destroys the object later.
void GeoFenceControllerTest::deleteAndRanges()
{
    auto plan = _plan(_offlineVehicle());
    GeoFenceController* fence = plan->geoFenceController();
    const auto view = viewOf(1000, 1000);
    fence->addPolygon(view.first, view.second);
    fence->addPolygon(view.first, view.second);
    fence->addCircle(view.first, view.second);
    // Adding the shapes made the fence dirty. Without this, the check after the refused deletes
    // could not tell whether they had marked it.
    fence->setDirty(false);

    // Valid indexes are 0 and 1 for the polygons and 0 for the circles, so these try just past the
    // end and below the start.
    fence->deletePolygon(2);
    fence->deletePolygon(-1);
    fence->deleteCircle(1);
    QCOMPARE(fence->polygons()->count(), 2);
    QCOMPARE(fence->circles()->count(), 1);
    QVERIFY(!fence->dirty());

    // QPointer turns null when the object is destroyed, which lets the case watch the moment of
    // destruction. The second polygon is only compared by address, so a plain pointer is enough
    // for it.
    QPointer<QObject> first = fence->polygons()->get(0);
    QObject* second = fence->polygons()->get(1);
    fence->deletePolygon(0);
    QCOMPARE(fence->polygons()->count(), 1);
    QCOMPARE(fence->polygons()->get(0), second);
    QVERIFY(fence->dirty());
    // Deleted later, not at once: QML may still hold it in this turn.
    QVERIFY(first);
    // QTRY_VERIFY runs the event loop while it waits, and that is where a deferred delete is
    // carried out.
    QTRY_VERIFY(!first);

    // Index 0 holds the survivors of the earlier deletes. The last value sent is checked, since
    // only the end result, an empty fence, matters here.
    QSignalSpy containsItems(fence, &PlanElementController::containsItemsChanged);
    fence->deletePolygon(0);
    fence->deleteCircle(0);
    QVERIFY(!fence->containsItems());
    QCOMPARE(containsItems.last()[0].toBool(), false);
}

void GeoFenceControllerTest::editsMarkDirty_data()
{
    // The number picks a branch of the switch in editsMarkDirty(). A new row needs a branch of its
    // own; without one no edit happens and the dirty check fails.
    QTest::addColumn<int>("edit");
    QTest::newRow("polygon vertex moved") << 0;
    QTest::newRow("polygon vertex added") << 1;
    QTest::newRow("polygon inclusion changed") << 2;
    QTest::newRow("circle moved") << 3;
    QTest::newRow("circle radius changed") << 4;
    QTest::newRow("circle inclusion changed") << 5;
    QTest::newRow("breach return point set") << 6;
    QTest::newRow("breach return altitude changed") << 7;
    QTest::newRow("polygon added") << 8;
    QTest::newRow("circle deleted") << 9;
    QTest::newRow("everything removed") << 10;
    QTest::newRow("shapes removed, no breach return point") << 11;
}

// Every edit the editor can make marks the plan's fence dirty, for shapes added here
// and for shapes read from a plan file alike.
void GeoFenceControllerTest::editsMarkDirty()
{
    QFETCH(int, edit);
    auto plan = _plan(_offlineVehicle());
    GeoFenceController* fence = plan->geoFenceController();
    // The fence is filled in a second plan and brought over by load(). The fence under test is
    // then clean, and its shapes came through the reading code, which has to connect them to the
    // dirty state as adding does.
    auto source = _plan(_offlineVehicle());
    _fillFence(source->geoFenceController());
    QString error;
    QVERIFY2(fence->load(sectionOf(source->geoFenceController()), error), qPrintable(error));
    QVERIFY(!fence->dirty());
    // Made after the load, so that the signal counted below belongs to the edit.
    QSignalSpy dirty(fence, &DirtyState::dirtyChanged);

    const auto view = viewOf(1000, 1000);
    // Each value written differs from what _fillFence() left, for example 80 against a radius of
    // 120 and 45 against an altitude of 30; writing the same value again would be no edit.
    switch (edit) {
    case 0: polygonAt(fence, 0)->adjustVertex(1, kViewCenter.atDistanceAndAzimuth(600, 45)); break;
    case 1: polygonAt(fence, 0)->appendVertex(kViewCenter.atDistanceAndAzimuth(600, 0)); break;
    case 2: fence->changePolygonInclusion(0, false); break;
    case 3: circleAt(fence, 0)->setCenter(kViewCenter.atDistanceAndAzimuth(50, 90)); break;
    case 4: circleAt(fence, 0)->radius()->setRawValue(80.0); break;
    // Two shapes change in this one call, as the circle takes the role and the polygon gives it
    // up, yet the fence may report dirty just once.
    case 5: fence->changeCircleInclusion(0, true); break;
    case 6: fence->setBreachReturnPoint(kViewCenter.atDistanceAndAzimuth(200, 10)); break;
    case 7: fence->breachReturnAltitude()->setRawValue(45.0); break;
    case 8: fence->addPolygon(view.first, view.second); break;
    case 9: fence->deleteCircle(0); break;
    case 10: fence->removeAll(); break;
    case 11:
        // An invalid coordinate removes the return point. That is an edit too, so the fence is
        // cleaned and the spy emptied before the shapes are removed; what is left to see is the
        // effect of removing shapes alone.
        fence->setBreachReturnPoint(QGeoCoordinate());
        fence->setDirty(false);
        dirty.clear();
        fence->removeAll();
        QVERIFY(!fence->containsItems());
        break;
    }
    QVERIFY(fence->dirty());
    // The signal tells of a change of state, not of each edit, so even an edit that touches
    // several parts, such as removing everything, gives exactly one.
    QCOMPARE(dirty.count(), 1);
    QCOMPARE(dirty[0][0].toBool(), true);
}

// Cleaning goes down from the fence to its shapes, while dirtiness comes up from a shape to the
// fence. Both directions are checked here.
void GeoFenceControllerTest::cleaningCleansShapes()
{
    auto plan = _plan(_offlineVehicle());
    GeoFenceController* fence = plan->geoFenceController();
    _fillFence(fence);
    QVERIFY(polygonAt(fence, 0)->dirty());
    QVERIFY(circleAt(fence, 0)->dirty());
    QSignalSpy dirty(fence, &DirtyState::dirtyChanged);
    // The shapes are cleaned by the same call, but the fence still reports its own change just
    // once.
    fence->setDirty(false);
    QVERIFY(!fence->dirty());
    QVERIFY(!polygonAt(fence, 0)->dirty());
    QVERIFY(!circleAt(fence, 0)->dirty());
    QCOMPARE(dirty.count(), 1);
    // Once clean, the next edit of a shape is seen again.
    circleAt(fence, 0)->radius()->setRawValue(99.0);
    QVERIFY(fence->dirty());
}

// The breach return point carries the altitude fact's value at all times, not only in
// what is saved: the point shown and the point sent to the vehicle agree with it.
void GeoFenceControllerTest::breachReturnAltitudeFollowsFact()
{
    auto plan = _plan(_offlineVehicle());
    GeoFenceController* fence = plan->geoFenceController();
    // The signal carries the new point, so its argument as well as the count can be checked.
    QSignalSpy pointChanged(fence, &GeoFenceController::breachReturnPointChanged);

    // A point dropped on the map has no altitude of its own.
    const QGeoCoordinate dropped(47.40, 8.55);
    // A coordinate built from latitude and longitude has NaN as its altitude. The 50 read back
    // below is therefore filled in from the fact's default.
    fence->setBreachReturnPoint(dropped);
    QCOMPARE(pointChanged.count(), 1);
    QCOMPARE(fence->breachReturnPoint().altitude(), 50.0);
    QVERIFY(fence->dirty());

    // Changing the fact alone has to send the point again with the new altitude, or whoever shows
    // the point would keep the old one.
    fence->breachReturnAltitude()->setRawValue(72.5);
    QCOMPARE(fence->breachReturnPoint().altitude(), 72.5);
    QCOMPARE(pointChanged.count(), 2);
    QCOMPARE(pointChanged.last()[0].value<QGeoCoordinate>().altitude(), 72.5);

    // The same place again changes nothing.
    fence->setBreachReturnPoint(dropped);
    // The stored point now has an altitude of 72.5 while the dropped one has none, so comparing
    // whole coordinates would see a difference. The count staying at 2 shows that sameness is
    // judged by place.
    QCOMPARE(pointChanged.count(), 2);

    // No point: the fact keeps its value and no point appears.
    fence->setBreachReturnPoint(QGeoCoordinate());
    QVERIFY(!fence->breachReturnPoint().isValid());
    // Writing the fact must not bring a point into being. The key is then left out of the section
    // altogether rather than saved as an invalid position.
    fence->breachReturnAltitude()->setRawValue(60.0);
    QVERIFY(!fence->breachReturnPoint().isValid());
    QVERIFY(!sectionOf(fence).contains(QStringLiteral("breachReturn")));
    QCOMPARE(fence->breachReturnAltitude()->rawValue().toDouble(), 60.0);
}

void GeoFenceControllerTest::sectionRoundTrip()
{
    auto plan = _plan(_offlineVehicle());
    GeoFenceController* fence = plan->geoFenceController();
    _fillFence(fence);
    // The second view lies 2000 m to the east and has another shape, giving a polygon of 2250 by
    // 1500 m, so that the two polygons cannot be mistaken for each other after loading.
    const auto view = viewOf(3000, 2000, kViewCenter.atDistanceAndAzimuth(2000, 90));
    fence->addPolygon(view.first, view.second);     // an exclusion polygon
    // Set after the point was placed, so the saved altitude has to follow the fact. 35.25 has an
    // exact binary form, which allows comparing it without slack.
    fence->breachReturnAltitude()->setRawValue(35.25);

    const QJsonObject json = sectionOf(fence);
    QCOMPARE(json[QStringLiteral("version")].toInt(), 2);
    QCOMPARE(json[QStringLiteral("polygons")].toArray().count(), 2);
    QCOMPARE(json[QStringLiteral("circles")].toArray().count(), 1);
    // The array holds latitude, longitude and altitude in that order, so index 2 is the altitude.
    const QJsonArray breach = json[QStringLiteral("breachReturn")].toArray();
    QCOMPARE(breach.count(), 3);
    QCOMPARE(breach[2].toDouble(), 35.25);
    QCOMPARE(fence->breachReturnPoint().altitude(), 35.25);

    auto loadedPlan = _plan(_offlineVehicle());
    GeoFenceController* loaded = loadedPlan->geoFenceController();
    QSignalSpy pointChanged(loaded, &GeoFenceController::breachReturnPointChanged);
    QString error;
    QVERIFY2(loaded->load(json, error), qPrintable(error));
    QVERIFY(error.isEmpty());
    QVERIFY(!loaded->dirty());
    // Loading sets both the place and the altitude, but they reach listeners as one change; two
    // signals would show a point with a passing, wrong altitude.
    QCOMPARE(pointChanged.count(), 1);
    QCOMPARE(loaded->polygons()->count(), 2);
    QVERIFY(polygonAt(loaded, 0)->inclusion());
    QVERIFY(!polygonAt(loaded, 1)->inclusion());
    QCOMPARE(polygonAt(loaded, 1)->coordinateList(), polygonAt(fence, 1)->coordinateList());
    QCOMPARE(loaded->circles()->count(), 1);
    QVERIFY(!circleAt(loaded, 0)->inclusion());
    QCOMPARE(circleAt(loaded, 0)->radiusValue(), 120.0);
    QCOMPARE(loaded->breachReturnPoint(), fence->breachReturnPoint());
    QCOMPARE(loaded->breachReturnPoint().altitude(), 35.25);
    QCOMPARE(loaded->breachReturnAltitude()->rawValue().toDouble(), 35.25);
    // Saving what was loaded gives the same section again, which also covers fields that the
    // checks above do not name.
    QCOMPARE(sectionOf(loaded), json);

    // A section without a breach return point gives the fact the default altitude.
    QJsonObject noBreach = json;
    // The fence being loaded into still has 35.25 from before, so finding 50 afterwards proves a
    // reset rather than a leftover. It also shows that load() replaces a fence that is already
    // filled.
    noBreach.remove(QStringLiteral("breachReturn"));
    QVERIFY2(loaded->load(noBreach, error), qPrintable(error));
    QVERIFY(!loaded->breachReturnPoint().isValid());
    QCOMPARE(loaded->breachReturnAltitude()->rawValue().toDouble(), 50.0);
    QVERIFY(!sectionOf(loaded).contains(QStringLiteral("breachReturn")));
    QVERIFY(!loaded->dirty());
}

void GeoFenceControllerTest::badSectionsLeaveFenceWhole_data()
{
    QTest::addColumn<QByteArray>("section");
    // An empty text means that the row only asks for some error message, not for particular words.
    QTest::addColumn<QString>("error");
    // Both snippets are valid on their own. They are joined into whole sections below, so a row
    // differs from a good section in the one thing its name tells.
    const QByteArray polygon = R"({"version":1,"inclusion":true,"polygon":[[47.1,8.1],[47.2,8.1],[47.2,8.2]]})";
    const QByteArray circle = R"({"version":1,"inclusion":false,"circle":{"version":1,"center":[47.15,8.15],"radius":40}})";
    QTest::newRow("no version") << QByteArray(R"({"polygons":[)" + polygon + R"(],"circles":[]})")
                                << QStringLiteral("The following required keys are missing: version");
    QTest::newRow("version 1") << QByteArray(R"({"version":1,"polygons":[)" + polygon + R"(],"circles":[]})")
                               << QStringLiteral("GeoFence supports version 2");
    // Polygons and circles are missing here as well. The version message shows that the version is
    // judged before the other required keys, so a section of another version is not reported as
    // damaged.
    QTest::newRow("version 1, nothing else") << QByteArray(R"({"version":1})") << QStringLiteral("GeoFence supports version 2");
    QTest::newRow("version 3") << QByteArray(R"({"version":3,"polygons":[],"circles":[]})") << QStringLiteral("GeoFence supports version 2");
    // The good polygon comes first, so the reader has already taken in one shape when it meets the
    // number.
    QTest::newRow("polygon not object") << QByteArray(R"({"version":2,"polygons":[)" + polygon + R"(,12],"circles":[]})")
                                        << QStringLiteral("GeoFence polygon not stored as object");
    QTest::newRow("circle not object") << QByteArray(R"({"version":2,"polygons":[],"circles":[)" + circle + R"(,"c"]})")
                                       << QStringLiteral("GeoFence circle not stored as object");
    QTest::newRow("circles missing") << QByteArray(R"({"version":2,"polygons":[]})") << QStringLiteral("The following required keys are missing: circles");
    // Only latitude and longitude are given, without the altitude that a return point needs. Both
    // shapes are valid, so the refusal comes from the return point alone.
    QTest::newRow("bad breach return") << QByteArray(R"({"version":2,"polygons":[)" + polygon + R"(],"circles":[)" + circle
                                                     + R"(],"breachReturn":[47.3,8.3]})")
                                       << QString();
    // The polygon object has its version and role but no vertex list.
    QTest::newRow("bad polygon") << QByteArray(R"({"version":2,"polygons":[{"version":1,"inclusion":true}],"circles":[]})") << QString();
    // Shapes that cannot exist: refused, naming the shape (counted from 1).
    const auto withCircle = [&](const QByteArray& center, const QByteArray& radius) {
        // The good circle always goes first, which is why the messages speak of circle 2. Centre
        // and radius are spliced in as JSON text, so a row can write any number that JSON allows.
        return QByteArray(R"({"version":2,"polygons":[],"circles":[)" + circle + R"(,{"version":1,"inclusion":true,"circle":{"center":)"
                          + center + R"(,"radius":)" + radius + "}}]}");
    };
    // Both numbers are out of range, but the message names the latitude, which is checked first.
    QTest::newRow("circle at (95, 400)") << withCircle("[95,400]", "40")
        << QStringLiteral("GeoFence circle 2: Coordinate out of range: latitude 95 is outside -90 to 90");
    QTest::newRow("circle at longitude 400") << withCircle("[47.1,400]", "40")
        << QStringLiteral("GeoFence circle 2: Coordinate out of range: longitude 400 is outside -180 to 180");
    // A finite number, so the JSON parser accepts it and the refusal has to come from the range
    // check on the radius.
    QTest::newRow("circle radius -1e308") << withCircle("[47.1,8.1]", "-1e308")
        << QStringLiteral("GeoFence circle 2: radius -1e+308 m is outside 0 to 1000000 m");
    QTest::newRow("circle radius 1e308") << withCircle("[47.1,8.1]", "1e308")
        << QStringLiteral("GeoFence circle 2: radius 1e+308 m is outside 0 to 1000000 m");
    // Zero itself is refused too, although the message gives the range as 0 to 1000000 m.
    QTest::newRow("circle radius 0") << withCircle("[47.1,8.1]", "0")
        << QStringLiteral("GeoFence circle 2: radius 0 m is outside 0 to 1000000 m");
    // The faulty polygon follows a good one and is counted as 2. A single point encloses no area
    // that a vehicle could stay in.
    QTest::newRow("one-vertex inclusion polygon")
        << QByteArray(R"({"version":2,"polygons":[)" + polygon + R"(,{"version":1,"inclusion":true,"polygon":[[47.1,8.1]]}],"circles":[]})")
        << QStringLiteral("GeoFence polygon 2: polygon has 1 vertices, a fence area needs at least 3");
    // The second vertex is the bad one, but the message counts shapes: this is the first polygon
    // of the section.
    QTest::newRow("polygon vertex at latitude -95")
        << QByteArray(R"({"version":2,"polygons":[{"version":1,"inclusion":false,"polygon":[[47.1,8.1],[-95,8.1],[47.2,8.2]]}],"circles":[]})")
        << QStringLiteral("GeoFence polygon 1: Coordinate out of range: latitude -95 is outside -90 to 90");
    // Everything before the altitude is valid, so this is refused only after all shapes have been
    // read.
    QTest::newRow("breach return at altitude 1e308") << QByteArray(R"({"version":2,"polygons":[)" + polygon + R"(],"circles":[)" + circle
                                                                   + R"(],"breachReturn":[47.3,8.3,1e308]})")
        << QStringLiteral("GeoFence breach return point: Coordinate out of range: altitude 1e+308 m is outside -100000 to 100000 m");
    // Shapes read before the failing one do not reach the fence either.
    QTest::newRow("bad polygon after a good one")
        << QByteArray(R"({"version":2,"polygons":[)" + polygon + R"(,{"version":2,"inclusion":false,"polygon":[[47.1,8.1],[47.2,8.1],[47.2,8.2]]}],"circles":[]})")
        << QStringLiteral("GeoFence polygon 2: GeoFence Polygon only supports version 1");
    // The failure comes in the last shape of the second list, after a good polygon and a good
    // circle that must both be dropped again.
    QTest::newRow("circle without radius after a good one")
        << QByteArray(R"({"version":2,"polygons":[)" + polygon + R"(],"circles":[)" + circle
                      + R"(,{"version":1,"inclusion":true,"circle":{"version":1,"center":[47.15,8.15]}}]})")
        << QString();
}

// A section that cannot be read leaves the fence, its breach return point and its
// dirty state as they were, and says why: the whole section is read before any of it
// replaces the fence, so a plan that fails to open keeps the operator's fence whole.
void GeoFenceControllerTest::badSectionsLeaveFenceWhole()
{
    QFETCH(QByteArray, section);
    QFETCH(QString, error);
    auto plan = _plan(_offlineVehicle());
    GeoFenceController* fence = plan->geoFenceController();
    _fillFence(fence);
    // Filling made the fence dirty; it is cleaned so that the first refused load can be seen not
    // to mark it.
    fence->setDirty(false);
    const QJsonObject before = sectionOf(fence);

    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(section, &parse);
    // Guards the rows themselves: a typing error in one would give an empty document, and load()
    // would refuse that for a reason the row does not mean.
    QVERIFY2(parse.error == QJsonParseError::NoError, qPrintable(parse.errorString()));
    // Both spies start after the filling, so any count above zero comes from the refused load.
    QSignalSpy pointChanged(fence, &GeoFenceController::breachReturnPointChanged);
    QSignalSpy containsItems(fence, &PlanElementController::containsItemsChanged);
    QString errorString;
    QVERIFY(!fence->load(document.object(), errorString));
    QVERIFY(!errorString.isEmpty());
    if (!error.isEmpty()) {
        QCOMPARE(errorString, error);
    }
    QCOMPARE(sectionOf(fence), before);
    QCOMPARE(fence->polygons()->count(), 1);
    QCOMPARE(fence->circles()->count(), 1);
    // The altitude is checked apart from the section. A reader that reset the fact to 50 before
    // failing would be caught here.
    QCOMPARE(fence->breachReturnAltitude()->rawValue().toDouble(), 30.0);
    QVERIFY(!fence->dirty());
    // Silence matters as well as content: a signal would make views redraw a fence that did not
    // change.
    QCOMPARE(pointChanged.count(), 0);
    QCOMPARE(containsItems.count(), 0);

    // Edits not yet saved stay marked as such: the refused section is no reason to
    // call the fence clean.
    circleAt(fence, 0)->setRadius(150);
    QVERIFY(fence->dirty());
    const QJsonObject edited = sectionOf(fence);
    // The same section is refused a second time, now over unsaved edits, so both a clean and a
    // dirty fence are covered.
    QVERIFY(!fence->load(document.object(), errorString));
    QCOMPARE(sectionOf(fence), edited);
    QVERIFY(fence->dirty());
}

void GeoFenceControllerTest::importedPolygon_data()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("KML sample file") << QStringLiteral("kml");
    QTest::newRow("shapefile by ogr2ogr") << QStringLiteral("shp");
}

// A polygon the fence editor fills from a file: the first polygon of libkml's samples,
// as it stands (saying it took one of nine) or converted to a shapefile by ogr2ogr. The fence turns dirty and keeps
// the imported ring in its plan file section.
void GeoFenceControllerTest::importedPolygon()
{
    QFETCH(QString, format);
    // A missing sample file or tool skips the row instead of failing it, because it says nothing
    // about the fence code.
    if (!QFile::exists(QLatin1String(kKmlSamples))) {
        QSKIP("libkml's sample files (libkml-dev) are not installed");
    }
    QString file = QLatin1String(kKmlSamples);
    QTemporaryDir dir;
    if (format == QLatin1String("shp")) {
        const QString ogr2ogr = QStandardPaths::findExecutable(QStringLiteral("ogr2ogr"));
        if (ogr2ogr.isEmpty()) {
            QSKIP("ogr2ogr (gdal-bin) is not installed");
        }
        file = dir.filePath(QStringLiteral("building40.shp"));
        QProcess process;
        // The attribute filter picks one feature out of the layer, and the XY option drops the
        // heights, so the shapefile ends up with a single flat polygon.
        process.start(ogr2ogr, { QStringLiteral("-f"), QStringLiteral("ESRI Shapefile"), QStringLiteral("-dim"), QStringLiteral("XY"), file,
                                 QLatin1String(kKmlSamples), QStringLiteral("Google Campus"), QStringLiteral("-where"),
                                 QStringLiteral("Name='Building 40'") });
        // False when the program could not start or took longer than 60 s; the exit code is looked
        // at only after this has passed.
        QVERIFY(process.waitForFinished(60000));
        QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
    }

    // Has to exist before the file is loaded, since it collects the message that the load gives
    // the operator.
    RecordingVehicleHost host;
    auto plan = _plan(_offlineVehicle());
    GeoFenceController* fence = plan->geoFenceController();
    // The view only yields a four-vertex polygon near the building, which the import then
    // overwrites.
    const auto view = viewOf(1000, 1000, QGeoCoordinate(37.4222, -122.0840));
    fence->addPolygon(view.first, view.second);
    fence->setDirty(false);

    OrvFencePolygon* polygon = polygonAt(fence, 0);
    // The import fills an existing polygon rather than adding one, so the shape keeps its
    // inclusion role and its place in the fence.
    QVERIFY(polygon->loadKMLOrSHPFile(file));
    // The sample holds nine polygons: the operator is told which one the fence took; the
    // shapefile holds the one.
    const QStringList told = format == QLatin1String("kml")
        ? QStringList { QStringLiteral("The file holds 9 polygons; polygon 1 was used and the others were not loaded.") }
        : QStringList();
    QCOMPARE(host.appMessages, told);
    QVERIFY(fence->dirty());
    QVERIFY(polygon->inclusion());
    // 22 tuples less the one closing the ring.
    QCOMPARE(polygon->count(), 21);
    // The vertices are looked for anywhere in the ring, not at a fixed index: shapefiles store
    // outer rings clockwise, so a conversion may change the order.
    for (const QGeoCoordinate& expected : { kBuilding40First, kBuilding40Eighth }) {
        bool found = false;
        for (const QGeoCoordinate& vertex : polygon->coordinateList()) {
            // 5 cm leaves room for rounding in the formats but is far less than the spacing of the
            // building's corners.
            found = found || vertex.distanceTo(expected) < 0.05;
        }
        QVERIFY2(found, qPrintable(expected.toString()));
    }

    // A second plan reads the saved section, which shows that all 21 vertices survive and not just
    // the two looked for above.
    auto loadedPlan = _plan(_offlineVehicle());
    QString error;
    QVERIFY2(loadedPlan->geoFenceController()->load(sectionOf(fence), error), qPrintable(error));
    QCOMPARE(polygonAt(loadedPlan->geoFenceController(), 0)->coordinateList(), polygon->coordinateList());
}

void GeoFenceControllerTest::offlineTransfersRefused()
{
    auto plan = _plan(_offlineVehicle());
    GeoFenceController* fence = plan->geoFenceController();
    _fillFence(fence);
    QVERIFY(plan->offline());
    // Stays at zero to the end: a refused transfer must not even switch the progress state on and
    // off.
    QSignalSpy syncing(fence, &PlanElementController::syncInProgressChanged);
    // Must come before the call it belongs to. Qt Test also fails the case when an expected
    // message does not arrive, so these lines check the warnings as well as hide them.
    QTest::ignoreMessage(QtWarningMsg, "GeoFenceController::sendToVehicle called while offline");
    fence->sendToVehicle();
    QTest::ignoreMessage(QtWarningMsg, "GeoFenceController::loadFromVehicle called while offline");
    fence->loadFromVehicle();
    QTest::ignoreMessage(QtWarningMsg, "GeoFenceController::removeAllFromVehicle called while offline");
    fence->removeAllFromVehicle();
    QTest::ignoreMessage(QtWarningMsg, "GeoFenceController::showPlanFromManagerVehicle called while offline");
    // Offline the call returns true, and the checks below show that it left the plan's own fence
    // in place.
    QVERIFY(fence->showPlanFromManagerVehicle());
    QVERIFY(fence->dirty());
    QCOMPARE(fence->polygons()->count(), 1);
    QCOMPARE(syncing.count(), 0);
}

// Up to the fake vehicle and back: the plan is clean only once the vehicle took the
// fence, and a requested download replaces what the plan holds.
void GeoFenceControllerTest::transfersWithFakeVehicle()
{
    PlanStation* station = _sharedStation();
    QVERIFY(station);
    auto plan = _plan(station->vehicle);
    GeoFenceController* fence = plan->geoFenceController();
    QVERIFY(!plan->offline());
    QVERIFY(fence->supported());
    _fillFence(fence);
    // Typed after the point was placed, and sent without a save in between.
    fence->breachReturnAltitude()->setRawValue(42.0);

    // Watches the vehicle's fence manager, whose signal marks the end of the transfer; its
    // argument is true on failure.
    QSignalSpy sent(station->fence(), &GeoFenceManager::sendComplete);
    QSignalSpy syncing(fence, &PlanElementController::syncInProgressChanged);
    fence->sendToVehicle();
    // The call returns with the transfer still running, as nothing moves until the event loop
    // turns. The fence is still dirty here because the vehicle has not confirmed anything yet.
    QVERIFY(fence->syncInProgress());
    QVERIFY(fence->dirty());
    QTRY_COMPARE_WITH_TIMEOUT(sent.count(), 1, 20000);
    QCOMPARE(sent[0][0].toBool(), false);
    QVERIFY(!fence->dirty());
    QVERIFY(!fence->syncInProgress());
    // At least one change to running and one back to idle.
    QVERIFY(syncing.count() >= 2);
    // A 4-vertex polygon, one circle and the return point.
    QCOMPARE(station->peer.items(MAV_MISSION_TYPE_FENCE).count(), 6);
    // The return point goes last, after 4 vertices and 1 circle, which makes it the sixth item.
    QCOMPARE(station->peer.items(MAV_MISSION_TYPE_FENCE).last().command, uint16_t(MAV_CMD_NAV_FENCE_RETURN_POINT));
    QCOMPARE(station->peer.items(MAV_MISSION_TYPE_FENCE).last().z, 42.0f);

    // A second plan on the same vehicle asks for the vehicle's fence.
    auto other = _plan(station->vehicle);
    GeoFenceController* downloaded = other->geoFenceController();
    QSignalSpy loaded(downloaded, &GeoFenceController::loadComplete);
    // Asked for by this controller, so the result is taken in whoever controls the vehicle;
    // unrequestedDownload() covers the other way.
    downloaded->loadFromVehicle();
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 20000);
    QVERIFY(!downloaded->dirty());
    QCOMPARE(downloaded->polygons()->count(), 1);
    QCOMPARE(downloaded->circles()->count(), 1);
    QVERIFY(polygonAt(downloaded, 0)->inclusion());
    QVERIFY(!circleAt(downloaded, 0)->inclusion());
    // Mission items carry positions as whole numbers of 1e-7 degree, about 1 cm, so vertices come
    // back close but not identical. Radius and altitude travel as floats, and 120 and 42 fit those
    // exactly.
    for (int i = 0; i < 4; i++) {
        QVERIFY(polygonAt(downloaded, 0)->coordinateList()[i].distanceTo(polygonAt(fence, 0)->coordinateList()[i]) < 0.05);
    }
    QCOMPARE(circleAt(downloaded, 0)->radiusValue(), 120.0);
    QVERIFY(downloaded->breachReturnPoint().distanceTo(fence->breachReturnPoint()) < 0.05);
    QCOMPARE(downloaded->breachReturnAltitude()->rawValue().toDouble(), 42.0);
    QCOMPARE(downloaded->breachReturnPoint().altitude(), 42.0);

    // Cleared on the vehicle: the plan follows what the vehicle now holds.
    QSignalSpy removed(station->fence(), &GeoFenceManager::removeAllComplete);
    fence->removeAllFromVehicle();
    QTRY_COMPARE_WITH_TIMEOUT(removed.count(), 1, 20000);
    QCOMPARE(removed[0][0].toBool(), false);
    // Waited for separately, because the plan may empty a little after the manager reports the
    // removal.
    QTRY_VERIFY_WITH_TIMEOUT(fence->isEmpty(), 20000);
    QVERIFY(!fence->dirty());
    QVERIFY(station->peer.items(MAV_MISSION_TYPE_FENCE).isEmpty());
}

// The vehicle refuses the fence: the plan stays dirty, says so in the log, and still
// holds what was to be sent.
void GeoFenceControllerTest::refusedUploadStaysDirty()
{
    PlanStation* station = _sharedStation();
    QVERIFY(station);
    auto plan = _plan(station->vehicle);
    GeoFenceController* fence = plan->geoFenceController();
    _fillFence(fence);
    // Taken before the upload, to prove afterwards that a refusal changed nothing in the plan.
    const QJsonObject planned = sectionOf(fence);
    // The peer answers the upload with this result, so the whole fence is sent before the refusal
    // arrives.
    station->peer.faults().finalResult = MAV_MISSION_DENIED;

    QSignalSpy sent(station->fence(), &GeoFenceManager::sendComplete);
    QSignalSpy dirty(fence, &DirtyState::dirtyChanged);
    QTest::ignoreMessage(QtWarningMsg, "GeoFenceController: the vehicle did not take the fence, the plan keeps its changes");
    fence->sendToVehicle();
    QTRY_COMPARE_WITH_TIMEOUT(sent.count(), 1, 20000);
    QCOMPARE(sent[0][0].toBool(), true);
    QVERIFY(fence->dirty());
    // No signal at all: the fence must not turn clean for a moment and then dirty again.
    QCOMPARE(dirty.count(), 0);
    QCOMPARE(sectionOf(fence), planned);

    // Accepted on the next try.
    station->peer.faults().finalResult = MAV_MISSION_ACCEPTED;
    // Sent again without any edit in between, so the plan must still hold everything the first try
    // was to send.
    fence->sendToVehicle();
    QTRY_COMPARE_WITH_TIMEOUT(sent.count(), 2, 20000);
    QCOMPARE(sent[1][0].toBool(), false);
    QVERIFY(!fence->dirty());
}

// An edit made while the upload runs is not what the vehicle got: the plan stays dirty.
void GeoFenceControllerTest::editDuringUploadStaysDirty()
{
    PlanStation* station = _sharedStation();
    QVERIFY(station);
    auto plan = _plan(station->vehicle);
    GeoFenceController* fence = plan->geoFenceController();
    _fillFence(fence);

    QSignalSpy sent(station->fence(), &GeoFenceManager::sendComplete);
    fence->sendToVehicle();
    QVERIFY(fence->syncInProgress());
    // Runs before the event loop has turned, while the upload is still under way. The vehicle gets
    // the fence as it was before this move.
    polygonAt(fence, 0)->adjustVertex(0, kViewCenter.atDistanceAndAzimuth(700, 315));
    QTRY_COMPARE_WITH_TIMEOUT(sent.count(), 1, 20000);
    QCOMPARE(sent[0][0].toBool(), false);
    // The transfer itself succeeded, so success alone cannot be the reason to clean the fence; the
    // edit in between has to count.
    QVERIFY(fence->dirty());
    QVERIFY(polygonAt(fence, 0)->dirty());
}

void GeoFenceControllerTest::unrequestedDownload_data()
{
    QTest::addColumn<bool>("controlHere");
    QTest::addColumn<bool>("dirty");
    QTest::addColumn<bool>("replaced");
    QTest::newRow("clean, another station in control") << false << false << true;
    QTest::newRow("clean, this station in control") << true << false << false;
    // Control lies elsewhere, but the unsaved edits win and the download is not taken over.
    QTest::newRow("dirty, another station in control") << false << true << false;
}

// In the plan view, a download this plan did not ask for (another plan, the vehicle's
// new fence identity) replaces the plan's fence only when nothing here is unsaved and
// another station holds control of the vehicle.
void GeoFenceControllerTest::unrequestedDownload()
{
    QFETCH(bool, controlHere);
    QFETCH(bool, dirty);
    QFETCH(bool, replaced);
    PlanStation* station = _sharedStation();
    QVERIFY(station);
    // One inclusion circle of 250 m, unlike the local polygon with its 120 m exclusion circle, so
    // it is plain which of the two fences the plan holds at the end.
    station->peer.setItems(MAV_MISSION_TYPE_FENCE, {
        peerItem(MAV_CMD_NAV_FENCE_CIRCLE_INCLUSION, MAV_FRAME_GLOBAL, 47.39, 8.54, 0, 250),
    });
    auto plan = _plan(station->vehicle);
    GeoFenceController* fence = plan->geoFenceController();
    _fillFence(fence);
    // Filling left the fence dirty; this brings it to the state the row asks for before the
    // snapshot is taken.
    fence->setDirty(dirty);
    const QJsonObject local = sectionOf(fence);
    station->fence()->setIsController(controlHere);

    // The wait goes by the manager, because the controller's own signal does not come in the rows
    // where the download is passed over.
    QSignalSpy managerLoaded(station->fence(), &GeoFenceManager::loadComplete);
    QSignalSpy loaded(fence, &GeoFenceController::loadComplete);
    // Asked of the manager directly and not through the plan's controller, which is what makes it
    // a download the plan did not request.
    station->fence()->loadFromVehicle();
    QTRY_COMPARE_WITH_TIMEOUT(managerLoaded.count(), 1, 20000);
    QCOMPARE(loaded.count(), replaced ? 1 : 0);
    if (replaced) {
        QCOMPARE(fence->polygons()->count(), 0);
        QCOMPARE(fence->circles()->count(), 1);
        QCOMPARE(circleAt(fence, 0)->radiusValue(), 250.0);
        QVERIFY(!fence->breachReturnPoint().isValid());
        // The vehicle's fence has no return point, so the altitude goes from the plan's 30 back to
        // the default.
        QCOMPARE(fence->breachReturnAltitude()->rawValue().toDouble(), 50.0);
        QVERIFY(!fence->dirty());
    } else {
        QCOMPARE(sectionOf(fence), local);
        QCOMPARE(fence->dirty(), dirty);
    }
}

void GeoFenceControllerTest::circularFenceParameter()
{
    // Needs a station of its own, as the parameter has to be there before the vehicle connects and
    // the shared one goes without it.
    std::unique_ptr<PlanStation> station = _station(0, true);
    QVERIFY(station);
    WAIT_UNTIL(station->vehicle->parameterManager()->parametersReady(), 20000);
    // Repeats the condition so that a wait that ran out fails here with a clear place, not later
    // on a missing parameter.
    QVERIFY(station->vehicle->parameterManager()->parametersReady());
    auto plan = _plan(station->vehicle);
    GeoFenceController* fence = plan->geoFenceController();
    QCOMPARE(fence->paramCircularFence(), 400.0);

    // Written through the vehicle: the value follows once the vehicle confirmed it.
    QSignalSpy changed(fence, &GeoFenceController::paramCircularFenceChanged);
    // The parameter was added under component 1 and is asked for with -1, which leaves the choice
    // of component to the parameter manager.
    station->vehicle->parameterManager()->getParameter(-1, QStringLiteral("GF_MAX_HOR_DIST"))->setRawValue(650.0);
    QTRY_VERIFY_WITH_TIMEOUT(changed.count() >= 1, 20000);
    QCOMPARE(fence->paramCircularFence(), 650.0);

    // A vehicle without the parameter has no circular fence.
    PlanStation* without = _sharedStation();
    QVERIFY(without);
    WAIT_UNTIL(without->vehicle->parameterManager()->parametersReady(), 20000);
    auto otherPlan = _plan(without->vehicle);
    QCOMPARE(otherPlan->geoFenceController()->paramCircularFence(), 0.0);

    // The plan moved over to the vehicle that has one: the value comes along.
    QSignalSpy movedChanged(otherPlan->geoFenceController(), &GeoFenceController::paramCircularFenceChanged);
    // No parameter changes here, only the vehicle behind the plan. The controller has to send the
    // signal itself, or views would go on showing 0.
    otherPlan->setManagerVehicle(station->vehicle);
    QVERIFY(movedChanged.count() >= 1);
    QCOMPARE(otherPlan->geoFenceController()->paramCircularFence(), 650.0);
}

void GeoFenceControllerTest::supportNeedsFenceCapability()
{
    // Everything the station needs to connect, plus rally points, but without the fence capability
    // bit. That support for rally points does not count as fence support is the point of the row
    // of flags.
    std::unique_ptr<PlanStation> station = _station(MAV_PROTOCOL_CAPABILITY_MAVLINK2 | MAV_PROTOCOL_CAPABILITY_MISSION_INT
                                                    | MAV_PROTOCOL_CAPABILITY_MISSION_RALLY);
    QVERIFY(station);
    auto plan = _plan(station->vehicle);
    QVERIFY(!plan->geoFenceController()->supported());

    PlanStation* withFence = _sharedStation();
    QVERIFY(withFence);
    // Starts before the plan moves to the other vehicle, so the change from unsupported to
    // supported is seen.
    QSignalSpy supported(plan->geoFenceController(), &PlanElementController::supportedChanged);
    plan->setManagerVehicle(withFence->vehicle);
    QVERIFY(plan->geoFenceController()->supported());
    QVERIFY(!supported.isEmpty());
    QCOMPARE(supported.last()[0].toBool(), true);
}

// The vehicle the plan was bound to goes away (its link closed): the plan goes back to
// the vehicle it is edited for, and its fence stays as it was.
void GeoFenceControllerTest::vehicleGoneKeepsFence()
{
    // A station of its own, because it is destroyed below and the shared one has to live on for
    // other cases.
    std::unique_ptr<PlanStation> station = _station();
    QVERIFY(station);
    Vehicle* offline = _offlineVehicle();
    // Made on the offline vehicle and bound to the station's vehicle afterwards, so there is a
    // vehicle to fall back to.
    auto plan = _plan(offline);
    GeoFenceController* fence = plan->geoFenceController();
    _fillFence(fence);
    plan->setManagerVehicle(station->vehicle);
    QVERIFY(!plan->offline());
    const QJsonObject planned = sectionOf(fence);

    // Taken before the station goes. The vehicle may be destroyed some event loop turns later, and
    // the pointer turning null shows when.
    QPointer<Vehicle> gone = station->vehicle;
    station.reset();
    QTRY_VERIFY_WITH_TIMEOUT(!gone, 20000);
    QCOMPARE(plan->managerVehicle(), offline);
    QCOMPARE(sectionOf(fence), planned);
    // Losing the vehicle is no upload, so the edits remain unsaved.
    QVERIFY(fence->dirty());
    QVERIFY(!fence->syncInProgress());
    // The value belonged to the vehicle that left, unlike the shapes, which belong to the plan.
    QCOMPARE(fence->paramCircularFence(), 0.0);
    QTest::ignoreMessage(QtWarningMsg, "GeoFenceController::sendToVehicle called while offline");
    fence->sendToVehicle();
}

// Against the PX4 kit: a plan's fence of an inclusion polygon and an exclusion circle
// and its two rally points go up and come back the same, and GF_MAX_HOR_DIST written
// through the vehicle is the plan's circular fence.
void GeoFenceControllerTest::transfersWithKit()
{
    PX4KIT_IN_OWN_NAMESPACE(300000);
    // Static, so it is built once and lives until the process ends; nothing here calls it
    // directly.
    static CustomFirmwarePluginFactory factory;
    Q_UNUSED(factory)
    _kit = std::make_unique<Px4Kit>(_work.path());
    // The link is opened and checked before the kit starts, so it is already there when the
    // autopilot begins to send.
    auto station = std::make_unique<KitPlanStation>();
    QVERIFY(station->link);
    QString error;
    QVERIFY2(_kit->start(&error), qPrintable(error));
    Vehicle* vehicle = station->f.waitForVehicle(_kit->systemId(), 15000);
    QVERIFY(vehicle);
    // The vehicle downloads its plan on its own after connecting. This has to be over before the
    // case starts transfers, or the two would meet.
    WAIT_UNTIL(vehicle->initialPlanRequestComplete(), 90000);
    QVERIFY(vehicle->initialPlanRequestComplete());
    WAIT_UNTIL(vehicle->parameterManager()->parametersReady(), 90000);
    QVERIFY(vehicle->parameterManager()->parametersReady());
    // Home comes late, once the autopilot has a position, and everything below is placed around
    // it.
    WAIT_UNTIL(vehicle->homePosition().isValid(), 60000);
    QVERIFY(vehicle->homePosition().isValid());
    const QGeoCoordinate home = vehicle->homePosition();

    auto plan = _plan(vehicle);
    GeoFenceController* fence = plan->geoFenceController();
    QVERIFY(fence->supported());
    // The polygon becomes 450 m square, reaching 225 m from home. A circle of 40 m set 150 m to
    // the north-east lies about 106 m out on each axis and reaches 146 m, so the exclusion is well
    // inside the inclusion.
    const auto view = viewOf(600, 600, home);
    fence->addPolygon(view.first, view.second);
    fence->addCircle(view.first, view.second);
    circleAt(fence, 0)->setCenter(home.atDistanceAndAzimuth(150, 45));
    circleAt(fence, 0)->setRadius(40);
    QVERIFY(polygonAt(fence, 0)->inclusion());
    QVERIFY(!circleAt(fence, 0)->inclusion());

    // Two rally points of the same plan.
    RallyPointController* rally = plan->rallyPointController();
    // _plan() starts the fence controller alone, so this one is started here.
    rally->start(false);
    QVERIFY(rally->supported());
    rally->addPoint(home.atDistanceAndAzimuth(120, 0));
    QGeoCoordinate firstRally = home.atDistanceAndAzimuth(120, 0);
    firstRally.setAltitude(20);
    // The first point gets its 20 m before the second is added. The second is never given an
    // altitude here, yet both are expected back with 20.
    rally->points()->value<RallyPoint*>(0)->setCoordinate(firstRally);
    rally->addPoint(home.atDistanceAndAzimuth(120, 180));

    QSignalSpy sent(vehicle->geoFenceManager(), &GeoFenceManager::sendComplete);
    fence->sendToVehicle();
    QTRY_COMPARE_WITH_TIMEOUT(sent.count(), 1, 30000);
    QCOMPARE(sent[0][0].toBool(), false);
    QVERIFY(!fence->dirty());
    // The rally points are sent only after the fence has been confirmed, so one transfer runs at a
    // time.
    QSignalSpy rallySent(vehicle->rallyPointManager(), &RallyPointManager::sendComplete);
    rally->sendToVehicle();
    QTRY_COMPARE_WITH_TIMEOUT(rallySent.count(), 1, 30000);
    QCOMPARE(rallySent[0][0].toBool(), false);
    QVERIFY(!rally->dirty());

    // A new, empty plan: whatever it shows after the downloads came from the vehicle and not from
    // the plan that was sent.
    auto readBack = _plan(vehicle);
    RallyPointController* rallyBack = readBack->rallyPointController();
    rallyBack->start(false);
    QSignalSpy rallyLoaded(rallyBack, &RallyPointController::loadComplete);
    rallyBack->loadFromVehicle();
    QTRY_COMPARE_WITH_TIMEOUT(rallyLoaded.count(), 1, 30000);
    QCOMPARE(rallyBack->points()->count(), 2);
    for (int i = 0; i < 2; i++) {
        const QGeoCoordinate a = rallyBack->points()->value<RallyPoint*>(i)->coordinate();
        const QGeoCoordinate b = rally->points()->value<RallyPoint*>(i)->coordinate();
        // Positions are compared with a helper, not for equality, since they were converted on the
        // way to the autopilot and back.
        QVERIFY(sameKitCoordinate(a.latitude(), b.latitude()) && sameKitCoordinate(a.longitude(), b.longitude()));
        QCOMPARE(a.altitude(), 20.0);
    }
    QVERIFY(!rallyBack->dirty());

    GeoFenceController* back = readBack->geoFenceController();
    QSignalSpy loaded(back, &GeoFenceController::loadComplete);
    back->loadFromVehicle();
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 30000);
    QCOMPARE(back->polygons()->count(), 1);
    QCOMPARE(back->circles()->count(), 1);
    QVERIFY(polygonAt(back, 0)->inclusion());
    QVERIFY(!circleAt(back, 0)->inclusion());
    QCOMPARE(polygonAt(back, 0)->count(), 4);
    for (int i = 0; i < 4; i++) {
        const QGeoCoordinate a = polygonAt(back, 0)->coordinateList()[i];
        const QGeoCoordinate b = polygonAt(fence, 0)->coordinateList()[i];
        QVERIFY(sameKitCoordinate(a.latitude(), b.latitude()) && sameKitCoordinate(a.longitude(), b.longitude()));
    }
    QVERIFY(sameKitCoordinate(circleAt(back, 0)->center().latitude(), circleAt(fence, 0)->center().latitude()));
    QVERIFY(sameKitCoordinate(circleAt(back, 0)->center().longitude(), circleAt(fence, 0)->center().longitude()));
    QCOMPARE(circleAt(back, 0)->radiusValue(), 40.0);
    QVERIFY(!back->dirty());

    // The autopilot's circular fence, written through the vehicle and read on the kit.
    QVERIFY(vehicle->parameterManager()->parameterExists(-1, QStringLiteral("GF_MAX_HOR_DIST")));
    // Made before the write, so the confirmation cannot slip by unseen.
    QSignalSpy circular(fence, &GeoFenceController::paramCircularFenceChanged);
    vehicle->parameterManager()->getParameter(-1, QStringLiteral("GF_MAX_HOR_DIST"))->setRawValue(350.0);
    QTRY_VERIFY_WITH_TIMEOUT(!circular.isEmpty(), 20000);
    QCOMPARE(fence->paramCircularFence(), 350.0);
    // Asks the autopilot itself instead of the copy in the vehicle object. The command is repeated
    // until its output contains the value or 20 s are over.
    QTRY_VERIFY_WITH_TIMEOUT(_kit->command(QStringLiteral("param"), { QStringLiteral("show"), QStringLiteral("GF_MAX_HOR_DIST") })
                                 .contains(QLatin1String("350.0")),
                             20000);

    // Taken down from the outside in: first the plans bound to the vehicle, then the station that
    // owns the link, and the kit last, so nothing is left talking to a stopped autopilot.
    readBack.reset();
    plan.reset();
    station.reset();
    _kit->stop();
}

// The test class with its Q_OBJECT macro lives in this source file, so the moc output has to be
// included below it; without that the program would not link.
QTEST_MAIN(GeoFenceControllerTest)
#include "tst_GeoFenceController.moc"
