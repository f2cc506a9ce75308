// The plan's warnings of items its own geofence leaves out: a waypoint outside the
// inclusion fence or inside an exclusion one, a survey that crosses either, for polygon
// and circle fences; and the warnings asked again when the fence is edited. Offline
// plans, a loopback terrain service.

#include "PlanItemTestSupport.h"

#include "CameraCalc.h"
#include "GeoFenceController.h"
#include "MissionCommandTree.h"
#include "MissionController.h"
#include "MissionSettingsItem.h"
#include "OrvFenceCircle.h"
#include "OrvFencePolygon.h"
#include "PlanMasterController.h"
#include "QmlObjectListModel.h"
#include "SurveyComplexItem.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

#include <memory>

namespace {

const QGeoCoordinate kHome(47.3977, 8.5456, 488);

QGeoCoordinate south(double meters)
{
    return kHome.atDistanceAndAzimuth(meters, 180);
}

// A square of that half side around a point that far south of home, as map vertices.
QVariantList squareAround(double centreSouth, double halfSide)
{
    const QGeoCoordinate centre = south(centreSouth);
    QVariantList vertices;
    for (double azimuth : { 45.0, 135.0, 225.0, 315.0 }) {
        vertices << QVariant::fromValue(centre.atDistanceAndAzimuth(halfSide * std::sqrt(2.0), azimuth));
    }
    return vertices;
}

// One fence shape: "polygon" (a square) or "circle", centred that far south of home.
struct Shape {
    QString kind;
    bool inclusion;
    double centreSouth;
    double size;    // half side or radius, m
};

} // namespace

Q_DECLARE_METATYPE(QList<Shape>)

class MissionControllerFenceTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void itemsLeftOutAreWarned_data();
    void itemsLeftOutAreWarned();
    void fenceEditsAskAgain();

private:
    std::unique_ptr<PlanMasterController> _plan();
    void _addShape(GeoFenceController* fence, const Shape& shape);

    PlanItemTestBed _bed;
    std::unique_ptr<MissionCommandTree> _tree;
};

void MissionControllerFenceTest::initTestCase()
{
    _bed.start();
    _tree = std::make_unique<MissionCommandTree>(_bed.plugins.get());
}

void MissionControllerFenceTest::cleanupTestCase()
{
    _tree.reset();
    _bed.stop();
}

void MissionControllerFenceTest::init()
{
    _bed.resetForEditing();
}

void MissionControllerFenceTest::cleanup()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

std::unique_ptr<PlanMasterController> MissionControllerFenceTest::_plan()
{
    auto plan = std::make_unique<PlanMasterController>(_bed.vehicle(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR));
    plan->missionController()->start(false);
    plan->geoFenceController()->start(false);
    plan->missionController()->settingsItem()->setCoordinate(kHome);
    return plan;
}

void MissionControllerFenceTest::_addShape(GeoFenceController* fence, const Shape& shape)
{
    if (shape.kind == QLatin1String("polygon")) {
        auto* polygon = new OrvFencePolygon(shape.inclusion, fence);
        polygon->appendVertices(squareAround(shape.centreSouth, shape.size));
        fence->polygons()->append(polygon);
    } else {
        fence->circles()->append(new OrvFenceCircle(south(shape.centreSouth), shape.size, shape.inclusion, fence));
    }
}

// A take-off at home and a waypoint 100 m south, then the item checked: a waypoint, or a
// survey of a 200 m square, that far south of home; or that survey and a waypoint 2 km
// beyond it. Items are named by the number the list and the map give them: the survey's
// camera mode, held by the mission start, is a mission item of its own before the
// take-off, and the survey flies as dozens of them, yet the survey is the third position
// flown and the waypoint after it the fourth.
void MissionControllerFenceTest::itemsLeftOutAreWarned_data()
{
    QTest::addColumn<QList<Shape>>("fence");
    QTest::addColumn<QString>("item");
    QTest::addColumn<double>("itemSouth");
    QTest::addColumn<QStringList>("warnings");

    const QString refused = QStringLiteral(": the vehicle refuses the mission.");
    const QStringList none;
    const QString outside = QStringLiteral("Waypoint 3 lies outside the inclusion fence") + refused;
    const QString inside = QStringLiteral("Waypoint 3 lies inside an exclusion fence") + refused;
    const Shape inclusionSquare { "polygon", true, 0, 500 };
    const Shape inclusionCircle { "circle", true, 0, 500 };
    const Shape exclusionSquare { "polygon", false, 2000, 300 };
    const Shape exclusionCircle { "circle", false, 2000, 300 };

    QTest::newRow("inside an inclusion polygon") << QList<Shape> { inclusionSquare } << "waypoint" << 400.0 << none;
    QTest::newRow("outside an inclusion polygon") << QList<Shape> { inclusionSquare } << "waypoint" << 600.0 << QStringList { outside };
    QTest::newRow("inside an inclusion circle") << QList<Shape> { inclusionCircle } << "waypoint" << 450.0 << none;
    QTest::newRow("outside an inclusion circle") << QList<Shape> { inclusionCircle } << "waypoint" << 520.0 << QStringList { outside };
    QTest::newRow("inside an exclusion polygon") << QList<Shape> { exclusionSquare } << "waypoint" << 2000.0 << QStringList { inside };
    QTest::newRow("outside an exclusion polygon") << QList<Shape> { exclusionSquare } << "waypoint" << 1650.0 << none;
    QTest::newRow("inside an exclusion circle") << QList<Shape> { exclusionCircle } << "waypoint" << 2250.0 << QStringList { inside };
    QTest::newRow("outside an exclusion circle") << QList<Shape> { exclusionCircle } << "waypoint" << 1600.0 << none;
    // Inside any one inclusion shape is inside the fence; the leg to it crosses the gap
    // between the two.
    QTest::newRow("in the second of two inclusion shapes")
        << QList<Shape> { inclusionSquare, Shape { "circle", true, 3000, 500 } } << "waypoint" << 3000.0
        << QStringList { QStringLiteral("The leg from Waypoint 2 to Waypoint 3 leaves the inclusion fence: the vehicle "
                                        "takes the mission and meets the fence in flight.") };
    QTest::newRow("inside the inclusion, inside an exclusion within it")
        << QList<Shape> { Shape { "polygon", true, 0, 3000 }, exclusionCircle } << "waypoint" << 2000.0 << QStringList { inside };
    QTest::newRow("survey crossing out of the inclusion polygon")
        << QList<Shape> { inclusionSquare } << "survey" << 450.0
        << QStringList { QStringLiteral("Survey 3 leaves the inclusion fence") + refused };
    QTest::newRow("survey inside the inclusion circle") << QList<Shape> { Shape { "circle", true, 0, 1500 } } << "survey" << 400.0 << none;
    QTest::newRow("survey into an exclusion circle")
        << QList<Shape> { exclusionCircle } << "survey" << 1750.0
        << QStringList { QStringLiteral("Survey 3 enters an exclusion fence") + refused };
    QTest::newRow("waypoint after a survey, outside the inclusion circle")
        << QList<Shape> { Shape { "circle", true, 0, 1500 } } << "survey then waypoint" << 400.0
        << QStringList { QStringLiteral("Waypoint 4 lies outside the inclusion fence") + refused };
    QTest::newRow("no fence") << QList<Shape>() << "waypoint" << 5000.0 << none;
}

void MissionControllerFenceTest::itemsLeftOutAreWarned()
{
    QFETCH(QList<Shape>, fence);
    QFETCH(QString, item);
    QFETCH(double, itemSouth);
    QFETCH(QStringList, warnings);

    auto plan = _plan();
    MissionController* mission = plan->missionController();
    for (const Shape& shape : fence) {
        _addShape(plan->geoFenceController(), shape);
    }
    QVERIFY(mission->insertTakeoffItem(kHome));
    QVERIFY(mission->insertSimpleMissionItem(south(100), -1));
    if (item == QLatin1String("waypoint")) {
        QVERIFY(mission->insertSimpleMissionItem(south(itemSouth), -1));
    } else {
        auto* survey = qobject_cast<SurveyComplexItem*>(mission->insertComplexMissionItem(SurveyComplexItem::name, south(itemSouth), -1));
        QVERIFY(survey);
        survey->cameraCalc()->cameraName()->setRawValue(CameraCalc::manualCameraName());
        survey->cameraCalc()->adjustedFootprintSide()->setRawValue(40.0);
        survey->cameraCalc()->adjustedFootprintFrontal()->setRawValue(20.0);
        survey->surveyAreaPolygon()->clear();
        // A 200 m square from itemSouth southwards.
        const QGeoCoordinate nw = south(itemSouth).atDistanceAndAzimuth(100, 270);
        const QGeoCoordinate ne = nw.atDistanceAndAzimuth(200, 90);
        survey->surveyAreaPolygon()->appendVertices(
            { QVariant::fromValue(nw), QVariant::fromValue(ne), QVariant::fromValue(ne.atDistanceAndAzimuth(200, 180)),
              QVariant::fromValue(nw.atDistanceAndAzimuth(200, 180)) });
        QTRY_VERIFY_WITH_TIMEOUT(survey->cameraShots() > 0, 15000);
        // The mission's own numbering runs ahead of the list's.
        QVERIFY(survey->sequenceNumber() > 3);
        if (item == QLatin1String("survey then waypoint")) {
            QVERIFY(mission->insertSimpleMissionItem(south(itemSouth + 2000), -1));
            QVERIFY(mission->visualItems()->value<VisualMissionItem*>(mission->visualItems()->count() - 1)->sequenceNumber() > 10);
        }
    }
    QCOMPARE(mission->fenceWarnings(), warnings);
    // Among the plan's warnings.
    for (const QString& warning : warnings) {
        QVERIFY(mission->implausibilityWarnings().contains(warning));
    }
}

// Every edit of the fence asks for the plan's warnings again.
void MissionControllerFenceTest::fenceEditsAskAgain()
{
    auto plan = _plan();
    MissionController* mission = plan->missionController();
    GeoFenceController* fence = plan->geoFenceController();
    QVERIFY(mission->insertSimpleMissionItem(south(600), -1));
    QSignalSpy asked(mission, &MissionController::implausibilityWarningsChanged);

    _addShape(fence, Shape { "polygon", true, 0, 500 });
    QVERIFY(asked.count() > 0);
    QCOMPARE(mission->fenceWarnings().count(), 1);

    // The square grown over the waypoint.
    auto* polygon = fence->polygons()->value<OrvFencePolygon*>(0);
    asked.clear();
    const QVariantList larger = squareAround(0, 800);
    for (int i = 0; i < larger.count(); i++) {
        polygon->adjustVertex(i, larger[i].value<QGeoCoordinate>());
    }
    QVERIFY(asked.count() > 0);
    QCOMPARE(mission->fenceWarnings(), QStringList());

    asked.clear();
    fence->changePolygonInclusion(0, false);
    QVERIFY(asked.count() > 0);
    QCOMPARE(mission->fenceWarnings().count(), 1);

    asked.clear();
    fence->deletePolygon(0);
    QVERIFY(asked.count() > 0);
    QCOMPARE(mission->fenceWarnings(), QStringList());

    // A circle: added, then its radius and centre.
    asked.clear();
    fence->circles()->append(new OrvFenceCircle(south(600), 100, false, fence));
    QVERIFY(asked.count() > 0);
    QCOMPARE(mission->fenceWarnings().count(), 1);
    auto* circle = fence->circles()->value<OrvFenceCircle*>(0);
    asked.clear();
    circle->radius()->setRawValue(50.0);
    QVERIFY(asked.count() > 0);
    asked.clear();
    circle->setCenter(south(2000));
    QVERIFY(asked.count() > 0);
    QCOMPARE(mission->fenceWarnings(), QStringList());
    asked.clear();
    fence->changeCircleInclusion(0, true);
    QVERIFY(asked.count() > 0);
    QCOMPARE(mission->fenceWarnings().count(), 1);
}

QTEST_GUILESS_MAIN(MissionControllerFenceTest)
#include "tst_MissionControllerFence.moc"
