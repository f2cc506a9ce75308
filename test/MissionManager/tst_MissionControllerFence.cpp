// The plan's warnings of items its own geofence leaves out: a waypoint outside the
// inclusion fence or inside an exclusion one, a survey that crosses either, for polygon
// and circle fences; the legs flown between the mission's positions and along a survey's
// transects that pass through an exclusion fence or leave the inclusion fence, against
// GEOS laying the same fence and flight; and the warnings asked again when the fence is
// edited or a survey is moved; waypoints beside a polygon's edges, anywhere between 88 S and
// 88 N, weighed as GEOS weighs them on latitude and longitude, which the vehicle reads the
// edges straight in. Offline plans, a loopback terrain service.

#include "PlanItemTestSupport.h"
#include "GeosFence.h"
#include "Support/GuiThreadGaps.h"

#include "CameraCalc.h"
#include "FlightPathSegment.h"
#include "GeoFenceController.h"
#include "MissionCommandTree.h"
#include "MissionController.h"
#include "MissionItem.h"
#include "MissionSettingsItem.h"
#include "OrvFenceCircle.h"
#include "OrvFencePolygon.h"
#include "PlanMasterController.h"
#include "QmlObjectListModel.h"
#include "SimpleMissionItem.h"
#include "SurveyComplexItem.h"
#include "TakeoffMissionItem.h"

#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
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

// Metres of a degree of latitude.
constexpr double kMetresPerDegree = 6371000.0 * M_PI / 180.0;

// The plane of the flight tests: latitude and longitude, in metres east (x) and north (y)
// of home at home's scale, on which the lines the vehicle takes a polygon's edges for are
// straight.
QGeoCoordinate at(const QPointF& point)
{
    return QGeoCoordinate(kHome.latitude() + point.y() / kMetresPerDegree,
                          kHome.longitude() + point.x() / (kMetresPerDegree * std::cos(qDegreesToRadians(kHome.latitude()))),
                          kHome.altitude());
}

QPointF onPlane(const QGeoCoordinate& coordinate)
{
    return QPointF((coordinate.longitude() - kHome.longitude()) * kMetresPerDegree * std::cos(qDegreesToRadians(kHome.latitude())),
                   (coordinate.latitude() - kHome.latitude()) * kMetresPerDegree);
}

// A fence shape on that plane: a circle (one point, its centre) or a polygon.
struct PlaneShape {
    bool inclusion;
    QList<QPointF> points;
    double radius;   // 0: a polygon
};

const QString kTakes = QStringLiteral(": the vehicle takes the mission and meets the fence in flight.");
const QString kRefuses = QStringLiteral(": the vehicle refuses the mission.");
// A warning that the vehicle refuses the mission for a waypoint the fence leaves out; the
// first capture is the waypoint's number.
const QString kRefusalOfWaypoint = QStringLiteral("^Waypoint (\\d+) lies (outside the inclusion|inside an exclusion) fence: "
                                                  "the vehicle refuses the mission\\.$");

// The rows of a seeded test: each kept seed alone, then seeds 1 to last.
void addSeedRows(const QList<quint32>& kept, int last)
{
    for (const quint32 seed : kept) {
        QTest::addRow("seed %u", seed) << seed << 1;
    }
    QTest::addRow("seeds 1 to %d", last) << 1u << last;
}

} // namespace

Q_DECLARE_METATYPE(QList<Shape>)
Q_DECLARE_METATYPE(QList<PlaneShape>)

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
    void legsMeetingTheFenceAreWarned_data();
    void legsMeetingTheFenceAreWarned();
    void waypointsNearEdgesWeighedAsTheVehicleDoes_data();
    void waypointsNearEdgesWeighedAsTheVehicleDoes();
    void shapesLeavingTheHomeOutIgnoredAsTheVehicleDoes_data();
    void shapesLeavingTheHomeOutIgnoredAsTheVehicleDoes();
    void fenceEditsAskAgain();
    void movedSurveyAsksAgain();
    void largePlanCheckedInShortTurns();
    void fineFenceCheckedInShortTurns();
    void returnItemFromAFileStaysWeighed();
    void laterSlicesWalkTheirShareOnly();

private:
    // The terrain of every item and leg asked for and come, then the plan's check run once:
    // no turn of it holds the GUI thread 100 ms of its time. warned: what it told.
    static void _checkedInShortTurns(MissionController* mission, int pathPoints, int timeoutMs, QStringList* warned);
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
    // Inside any one inclusion shape is inside the fence.
    QTest::newRow("in the second of two inclusion shapes")
        << QList<Shape> { inclusionSquare, Shape { "circle", true, 1500, 1600 } } << "waypoint" << 3000.0 << none;
    // The vehicle ignores a shape that leaves its home out of the fence, and weighs the
    // mission against the others.
    QTest::newRow("in a second inclusion shape that leaves home out")
        << QList<Shape> { inclusionSquare, Shape { "circle", true, 3000, 500 } } << "waypoint" << 3000.0
        << QStringList { QStringLiteral("Circle 1, an inclusion fence, does not contain the planned home: the vehicle ignores it."),
                         outside };
    QTest::newRow("in the one inclusion polygon, which leaves home out")
        << QList<Shape> { Shape { "polygon", true, 3000, 500 } } << "waypoint" << 3000.0
        << QStringList { QStringLiteral("Polygon 1, an inclusion fence, does not contain the planned home: the vehicle ignores it.") };
    QTest::newRow("outside the one inclusion circle, which leaves home out")
        << QList<Shape> { Shape { "circle", true, 3000, 500 } } << "waypoint" << 400.0
        << QStringList { QStringLiteral("Circle 1, an inclusion fence, does not contain the planned home: the vehicle ignores it.") };
    QTest::newRow("inside an exclusion circle over home")
        << QList<Shape> { Shape { "circle", false, 0, 300 } } << "waypoint" << 200.0
        << QStringList { QStringLiteral("Circle 1, an exclusion fence, contains the planned home: the vehicle ignores it.") };
    QTest::newRow("inside an exclusion away from home, another over home")
        << QList<Shape> { Shape { "polygon", false, 0, 300 }, exclusionCircle } << "waypoint" << 2250.0
        << QStringList { QStringLiteral("Polygon 1, an exclusion fence, contains the planned home: the vehicle ignores it."), inside };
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

// A flight laid on the plane about home, step by step: "takeoff x y" (a take-off there,
// home staying where it is), "waypoint x y", "land x y", "speed" (a command without a
// position), "rtl", "survey x y side" (a square area centred there, passes 25 m apart),
// "hold" (the end action Hold in place of the plan's Return to Launch). The fence's
// shapes on the same plane. The warnings the row expects (a pattern's count of legs as
// %n) are what GEOS says of the same flight: each position it flies to, each leg between
// two of them (from home to a first take-off, on to the next position, along a survey's
// path, back home at a return, nothing flown after it, and back home from the last
// position by the end action unless the flight returned or landed), a leg not warned of
// when one of its ends is.
void MissionControllerFenceTest::legsMeetingTheFenceAreWarned_data()
{
    QTest::addColumn<QList<PlaneShape>>("fence");
    QTest::addColumn<QStringList>("flight");
    QTest::addColumn<QStringList>("warnings");

    const auto circle = [](double x, double y, double radius, bool inclusion) {
        return PlaneShape { inclusion, { QPointF(x, y) }, radius };
    };
    const auto exclusionAt = [circle](double x, double y, double radius) { return circle(x, y, radius, false); };
    const auto inclusionAt = [circle](double x, double y, double radius) { return circle(x, y, radius, true); };
    // A U open to the north: its arms from x -300 to -100 and 100 to 300, from y + 200 to
    // y + 700, on a bar from y to y + 200.
    const auto u = [](double y, bool inclusion) {
        return PlaneShape { inclusion,
                            { QPointF(-300, y), QPointF(300, y), QPointF(300, y + 700), QPointF(100, y + 700),
                              QPointF(100, y + 200), QPointF(-100, y + 200), QPointF(-100, y + 700), QPointF(-300, y + 700) },
                            0 };
    };
    const QStringList none;
    const auto through = [](const QString& from, const QString& to) {
        return QStringLiteral("The leg from %1 to %2 passes through an exclusion fence").arg(from, to) + kTakes;
    };
    const auto out = [](const QString& from, const QString& to) {
        return QStringLiteral("The leg from %1 to %2 leaves the inclusion fence").arg(from, to) + kTakes;
    };
    const QString home = QStringLiteral("the planned home");

    QTest::newRow("a leg through an exclusion circle")
        << QList<PlaneShape> { exclusionAt(0, 300, 40) } << QStringList { "takeoff 0 0", "waypoint 0 100", "waypoint 0 500" }
        << QStringList { through("Waypoint 2", "Waypoint 3"), through("Waypoint 3", home) };
    QTest::newRow("a leg half a metre inside an exclusion circle's edge")
        << QList<PlaneShape> { exclusionAt(0, 300, 40) }
        << QStringList { "takeoff 0 0", "waypoint -39.5 100", "waypoint -39.5 500" }
        << QStringList { through("Waypoint 2", "Waypoint 3"), through("Waypoint 3", home) };
    QTest::newRow("a leg half a metre past an exclusion circle")
        << QList<PlaneShape> { exclusionAt(0, 300, 40) }
        << QStringList { "takeoff 0 0", "waypoint -40.5 100", "waypoint -40.5 500", "hold" } << none;
    QTest::newRow("a leg touching a corner of an exclusion square")
        << QList<PlaneShape> { PlaneShape { false, { QPointF(100, 200), QPointF(200, 200), QPointF(200, 300), QPointF(100, 300) }, 0 } }
        << QStringList { "takeoff 0 0", "waypoint 0 300", "waypoint 200 100" } << none;
    QTest::newRow("a leg across the notch of a concave inclusion, both ends inside")
        << QList<PlaneShape> { u(-100, true) }
        << QStringList { "takeoff 0 0", "waypoint -200 50", "waypoint -200 400", "waypoint 200 400" }
        << QStringList { out("Waypoint 3", "Waypoint 4"), out("Waypoint 4", home) };
    QTest::newRow("a leg through both arms of a concave exclusion, both ends outside")
        << QList<PlaneShape> { u(900, false) }
        << QStringList { "takeoff 0 0", "waypoint -500 0", "waypoint -500 1400", "waypoint 500 1400" }
        << QStringList { through("Waypoint 3", "Waypoint 4") };
    QTest::newRow("a leg into the notch of a concave exclusion")
        << QList<PlaneShape> { u(900, false) }
        << QStringList { "takeoff 0 0", "waypoint 500 0", "waypoint 500 1800", "waypoint 0 1800", "waypoint 0 1300", "hold" }
        << none;
    QTest::newRow("the take-off leg through an exclusion circle")
        << QList<PlaneShape> { exclusionAt(0, 100, 40) } << QStringList { "takeoff 0 200", "waypoint 200 200" }
        << QStringList { through(home, "Takeoff 1") };
    QTest::newRow("the take-off leg from home across the notch of a concave inclusion")
        << QList<PlaneShape> { u(-100, true) } << QStringList { "takeoff 200 400", "waypoint 200 500" }
        << QStringList { out(home, "Takeoff 1"), out("Waypoint 2", home) };
    // The vehicle ignores an inclusion shape that leaves its home out.
    QTest::newRow("the take-off leg from a home outside the inclusion circle")
        << QList<PlaneShape> { inclusionAt(0, 300, 200) } << QStringList { "takeoff 0 200", "waypoint 0 400" }
        << QStringList { QStringLiteral("Circle 1, an inclusion fence, does not contain the planned home: the vehicle ignores it.") };
    // Inside one inclusion shape is inside the fence, all along a leg.
    QTest::newRow("a leg across two overlapping inclusion circles")
        << QList<PlaneShape> { inclusionAt(0, 0, 300), inclusionAt(0, 250, 300) }
        << QStringList { "takeoff 0 0", "waypoint 0 100", "waypoint 0 500" } << none;
    QTest::newRow("a leg across the gap between two inclusion circles")
        << QList<PlaneShape> { inclusionAt(-150, 0, 200), inclusionAt(150, 0, 200) }
        << QStringList { "takeoff 0 0", "waypoint -150 150", "waypoint 150 150" } << QStringList { out("Waypoint 2", "Waypoint 3") };
    // The square and the circle overlap about home, but a leg from the square's corner
    // to the circle cuts outside both.
    QTest::newRow("a leg out of an inclusion square and into an inclusion circle overlapping it")
        << QList<PlaneShape> { PlaneShape { true, { QPointF(-200, -200), QPointF(200, -200), QPointF(200, 200), QPointF(-200, 200) }, 0 },
                               inclusionAt(0, 350, 360) }
        << QStringList { "takeoff 0 0", "waypoint 180 -180", "waypoint 300 300" } << QStringList { out("Waypoint 2", "Waypoint 3") };
    QTest::newRow("survey transects across a 40 m exclusion circle")
        << QList<PlaneShape> { exclusionAt(0, 400, 40) } << QStringList { "takeoff 0 0", "survey 0 400 300" }
        << QStringList { QStringLiteral("Survey 2 passes through an exclusion fence on %n of its legs") + kTakes };
    // The flight that met the fence at item 1: the take-off leg and the transects
    // across the same circle.
    QTest::newRow("the take-off leg and survey transects across one exclusion circle")
        << QList<PlaneShape> { exclusionAt(0, 150, 40) } << QStringList { "takeoff 0 300", "survey 0 150 300" }
        << QStringList { through(home, "Takeoff 1"),
                         QStringLiteral("Survey 2 passes through an exclusion fence on %n of its legs") + kTakes };
    QTest::newRow("a command without a position between the ends of a leg")
        << QList<PlaneShape> { exclusionAt(0, 300, 40) }
        << QStringList { "takeoff 0 0", "waypoint 0 100", "speed", "waypoint 0 500", "hold" }
        << QStringList { through("Waypoint 2", "Waypoint 3") };
    QTest::newRow("the way back home at a return, nothing after it")
        << QList<PlaneShape> { exclusionAt(150, 150, 40), exclusionAt(0, 300, 40) }
        << QStringList { "takeoff 0 0", "waypoint 300 0", "waypoint 300 300", "rtl", "waypoint -300 300" }
        << QStringList { through("Waypoint 3", home) };
    // The plan's end action, Return to Launch (every multicopter plan's default), flies
    // the same way back.
    QTest::newRow("the end action's way home through an exclusion circle")
        << QList<PlaneShape> { exclusionAt(150, 150, 40), exclusionAt(0, 300, 40) }
        << QStringList { "takeoff 0 0", "waypoint 300 0", "waypoint 300 300" } << QStringList { through("Waypoint 3", home) };
    // A return item ends the flight: nothing after it, and no second way home.
    QTest::newRow("a return, then a waypoint the end action would fly home from")
        << QList<PlaneShape> { u(-100, true) } << QStringList { "takeoff 0 0", "waypoint -200 50", "rtl", "waypoint 200 500" } << none;
    QTest::newRow("the end action Hold: no way home")
        << QList<PlaneShape> { exclusionAt(150, 150, 40) } << QStringList { "takeoff 0 0", "waypoint 300 0", "waypoint 300 300", "hold" }
        << none;
    QTest::newRow("a landing at the end: no way home")
        << QList<PlaneShape> { exclusionAt(150, 150, 40) } << QStringList { "takeoff 0 0", "waypoint 300 0", "land 300 300" } << none;
    QTest::newRow("a waypoint inside an exclusion circle, not its legs")
        << QList<PlaneShape> { exclusionAt(0, 300, 40) }
        << QStringList { "takeoff 0 0", "waypoint 0 100", "waypoint 0 300", "waypoint 0 500" }
        << QStringList { QStringLiteral("Waypoint 3 lies inside an exclusion fence") + kRefuses, through("Waypoint 4", home) };
    QTest::newRow("no fence") << QList<PlaneShape>() << QStringList { "takeoff 0 0", "waypoint 0 5000" } << none;
}

void MissionControllerFenceTest::legsMeetingTheFenceAreWarned()
{
    QFETCH(QList<PlaneShape>, fence);
    QFETCH(QStringList, flight);
    QFETCH(QStringList, warnings);

    auto plan = _plan();
    MissionController* mission = plan->missionController();
    GeoFenceController* fenceController = plan->geoFenceController();
    GeosFence reference;
    // The vehicle ignores each shape that leaves home out of the fence (as GEOS weighs
    // home against the shape alone), and the plan says so first, polygons before circles.
    QStringList polygonsIgnored, circlesIgnored;
    for (const PlaneShape& shape : fence) {
        GeosFence alone;
        if (shape.radius > 0) {
            fenceController->circles()->append(new OrvFenceCircle(at(shape.points.first()), shape.radius, shape.inclusion, fenceController));
            alone.addCircle(shape.points.first(), shape.radius, shape.inclusion);
        } else {
            auto* polygon = new OrvFencePolygon(shape.inclusion, fenceController);
            for (const QPointF& vertex : shape.points) {
                polygon->appendVertex(at(vertex));
            }
            fenceController->polygons()->append(polygon);
            alone.addPolygon(shape.points, shape.inclusion);
        }
        const QString name = shape.radius > 0 ? QStringLiteral("Circle %1").arg(fenceController->circles()->count())
                                               : QStringLiteral("Polygon %1").arg(fenceController->polygons()->count());
        if (alone.point(QPointF(0, 0)) != GeosFence::None) {
            (shape.radius > 0 ? circlesIgnored : polygonsIgnored)
                << (shape.inclusion ? QStringLiteral("%1, an inclusion fence, does not contain the planned home: the vehicle ignores it.")
                                    : QStringLiteral("%1, an exclusion fence, contains the planned home: the vehicle ignores it."))
                       .arg(name);
        } else if (shape.radius > 0) {
            reference.addCircle(shape.points.first(), shape.radius, shape.inclusion);
        } else {
            reference.addPolygon(shape.points, shape.inclusion);
        }
    }

    // The plan as the steps lay it, and the flight's positions as the test laid them (a
    // survey's as it laid its passes).
    struct Step {
        QString kind;
        QString name;
        QList<QPointF> path;   // the positions flown, in order
    };
    QList<Step> steps;
    int number = 0;
    for (const QString& line : flight) {
        const QStringList words = line.split(' ');
        const QString& kind = words.first();
        const QPointF where = words.count() >= 3 ? QPointF(words[1].toDouble(), words[2].toDouble()) : QPointF();
        Step step { kind, QString(), {} };
        if (kind == QLatin1String("takeoff")) {
            auto* takeoff = qobject_cast<TakeoffMissionItem*>(mission->insertTakeoffItem(at(where)));
            QVERIFY(takeoff);
            takeoff->setLaunchTakeoffAtSameLocation(false);
            takeoff->setCoordinate(at(where));
            mission->settingsItem()->setCoordinate(kHome);
            step.name = QStringLiteral("Takeoff %1").arg(++number);
            step.path << where;
        } else if (kind == QLatin1String("waypoint")) {
            QVERIFY(mission->insertSimpleMissionItem(at(where), -1));
            step.name = QStringLiteral("Waypoint %1").arg(++number);
            step.path << where;
        } else if (kind == QLatin1String("land")) {
            auto* land = qobject_cast<SimpleMissionItem*>(mission->insertSimpleMissionItem(at(where), -1));
            QVERIFY(land);
            land->setCommand(MAV_CMD_NAV_LAND);
            land->setCoordinate(at(where));
            step.name = QStringLiteral("Land %1").arg(++number);
            step.path << where;
        } else if (kind == QLatin1String("hold")) {
            mission->settingsItem()->setMissionEndAction(MissionSettingsItem::Hold);
        } else if (kind == QLatin1String("speed") || kind == QLatin1String("rtl")) {
            auto* item = qobject_cast<SimpleMissionItem*>(mission->insertSimpleMissionItem(kHome, -1));
            QVERIFY(item);
            item->setCommand(kind == QLatin1String("speed") ? MAV_CMD_DO_CHANGE_SPEED : MAV_CMD_NAV_RETURN_TO_LAUNCH);
            QVERIFY(!item->specifiesCoordinate());
        } else if (kind == QLatin1String("survey")) {
            auto* survey = qobject_cast<SurveyComplexItem*>(mission->insertComplexMissionItem(SurveyComplexItem::name, at(where), -1));
            QVERIFY(survey);
            survey->cameraCalc()->cameraName()->setRawValue(CameraCalc::manualCameraName());
            survey->cameraCalc()->adjustedFootprintSide()->setRawValue(25.0);
            survey->cameraCalc()->adjustedFootprintFrontal()->setRawValue(20.0);
            survey->surveyAreaPolygon()->clear();
            const double half = words[3].toDouble() / 2;
            for (const QPointF& corner : { QPointF(-half, half), QPointF(half, half), QPointF(half, -half), QPointF(-half, -half) }) {
                survey->surveyAreaPolygon()->appendVertex(at(where + corner));
            }
            QTRY_VERIFY_WITH_TIMEOUT(survey->cameraShots() > 0, 15000);
            const QVariantList points = survey->visualTransectPoints();
            // Its path laid out for the map as well.
            QTRY_COMPARE_WITH_TIMEOUT(survey->flightPathSegments()->count(), points.count() - 1, 15000);
            for (const QVariant& point : points) {
                step.path << onPlane(point.value<QGeoCoordinate>());
            }
            QVERIFY(step.path.count() > 2);
            step.name = QStringLiteral("Survey %1").arg(++number);
        }
        steps << step;
    }
    QCOMPARE(onPlane(mission->settingsItem()->coordinate()), QPointF(0, 0));

    // What GEOS says of that flight. Home is no position of the mission: only a position
    // warned of itself keeps its legs from being warned of.
    QStringList told = polygonsIgnored + circlesIgnored;
    const auto leg = [&](const QString& fromName, const QPointF& from, const QString& toName, const QPointF& to) {
        const auto warned = [&](const QPointF& end) { return end != QPointF(0, 0) && reference.point(end) != GeosFence::None; };
        if (warned(from) || warned(to)) {
            return;
        }
        const GeosFence::Fault fault = reference.leg(from, to);
        if (fault == GeosFence::InsideExclusion) {
            told << QStringLiteral("The leg from %1 to %2 passes through an exclusion fence").arg(fromName, toName) + kTakes;
        } else if (fault == GeosFence::OutsideInclusion) {
            told << QStringLiteral("The leg from %1 to %2 leaves the inclusion fence").arg(fromName, toName) + kTakes;
        }
    };
    const QString homeName = QStringLiteral("the planned home");
    bool returned = false;
    const Step* last = nullptr;
    int legsMet = 0;
    for (const Step& step : qAsConst(steps)) {
        if (step.kind == QLatin1String("hold")) {
            continue;
        }
        if (step.kind == QLatin1String("rtl")) {
            if (last && !returned) {
                leg(last->name, last->path.last(), homeName, QPointF(0, 0));
            }
            returned = true;
            continue;
        }
        if (step.path.isEmpty()) {
            continue;
        }
        GeosFence::Fault positions = GeosFence::None;
        for (const QPointF& point : step.path) {
            if (positions == GeosFence::None) {
                positions = reference.point(point);
            }
        }
        const bool pattern = step.kind == QLatin1String("survey");
        if (positions == GeosFence::InsideExclusion) {
            told << (pattern ? QStringLiteral("%1 enters an exclusion fence") : QStringLiteral("%1 lies inside an exclusion fence"))
                        .arg(step.name)
                    + kRefuses;
        } else if (positions == GeosFence::OutsideInclusion) {
            told << (pattern ? QStringLiteral("%1 leaves the inclusion fence") : QStringLiteral("%1 lies outside the inclusion fence"))
                        .arg(step.name)
                    + kRefuses;
        }
        if (returned) {
            continue;
        }
        if (last) {
            leg(last->name, last->path.last(), step.name, step.path.first());
        } else if (step.kind == QLatin1String("takeoff")) {
            leg(homeName, QPointF(0, 0), step.name, step.path.first());
        }
        if (pattern && positions == GeosFence::None) {
            int through = 0;
            int out = 0;
            for (int i = 1; i < step.path.count(); ++i) {
                const GeosFence::Fault fault = reference.leg(step.path[i - 1], step.path[i]);
                through += fault == GeosFence::InsideExclusion ? 1 : 0;
                out += fault == GeosFence::OutsideInclusion ? 1 : 0;
            }
            if (through > 0) {
                told << QStringLiteral("%1 passes through an exclusion fence on %2 of its legs").arg(step.name).arg(through) + kTakes;
            }
            if (out > 0) {
                told << QStringLiteral("%1 leaves the inclusion fence on %2 of its legs").arg(step.name).arg(out) + kTakes;
            }
            legsMet = through + out;
        }
        last = &step;
    }
    // The end action: Return to Launch unless the row holds, after a last position that
    // is no landing.
    const bool holds = flight.contains(QStringLiteral("hold"));
    if (!returned && !holds && last && last->kind != QLatin1String("land")) {
        leg(last->name, last->path.last(), homeName, QPointF(0, 0));
    }

    // The row is the flight it says it is.
    QStringList expected;
    for (const QString& warning : qAsConst(warnings)) {
        expected << QString(warning).replace(QLatin1String("%n"), QString::number(legsMet));
    }
    QCOMPARE(told, expected);
    if (QString(QTest::currentDataTag()).contains(QLatin1String("transects"))) {
        // A circle 80 m across, passes 25 m apart.
        QVERIFY2(legsMet >= 3, qPrintable(QString::number(legsMet)));
    }
    QCOMPARE(mission->fenceWarnings(), told);
    // Among the plan's warnings, walked by the tool bar's check as well.
    for (const QString& warning : qAsConst(told)) {
        QVERIFY2(mission->implausibilityWarnings().contains(warning), qPrintable(warning));
    }
    QSignalSpy checked(mission, &MissionController::implausibilityChecked);
    mission->checkImplausibility();
    QTRY_COMPARE_WITH_TIMEOUT(checked.count(), 1, 15000);
    QCOMPARE(checked.first().first().toStringList(), mission->implausibilityWarnings());
}

// Every edit of the fence asks for the plan's warnings again.
void MissionControllerFenceTest::waypointsNearEdgesWeighedAsTheVehicleDoes_data()
{
    QTest::addColumn<quint32>("firstSeed");
    QTest::addColumn<int>("seeds");
    // Scenarios once told wrong (edges read as great circles), kept as they were found.
    const QList<quint32> kept {
        18, 21, 24, 27, 41, 46, 47, 52, 59, 66, 72, 76, 77, 78, 79, 81, 100, 110, 112, 114, 117, 122, 126, 128, 131,
        133, 142, 146, 148, 151, 154, 156, 159, 160, 169, 170, 178, 182, 184, 186, 192, 193, 196, 198, 201, 202, 210,
        214, 216, 217, 220, 222, 224, 225, 230, 234, 237, 250, 252, 257, 259, 263, 264, 265, 269, 272, 275, 276, 277,
        281, 283, 284, 287, 294, 296, 299
    };
    addSeedRows(kept, 300);
}

// A fence of one polygon (an inclusion or an exclusion, of 3 to 10 corners, 200 m to 20 km
// across) anywhere between 88 S and 88 N, and 16 waypoints each 5 cm to 50 m to either
// side of one of its edges, drawn from a seed, with the planned home where the vehicle
// keeps the fence. The vehicle takes a polygon's edges as straight lines in latitude and
// longitude: GEOS, given latitude and longitude as plain plane coordinates, says which
// waypoints the fence leaves out, and the plan warns that the vehicle refuses the mission
// for those waypoints and no others.
void MissionControllerFenceTest::waypointsNearEdgesWeighedAsTheVehicleDoes()
{
    QFETCH(quint32, firstSeed);
    QFETCH(int, seeds);
    const QRegularExpression refusal(kRefusalOfWaypoint);
    QStringList failures;
    int weighed = 0;
    for (quint32 seed = firstSeed; seed < firstSeed + quint32(seeds); ++seed) {
        QRandomGenerator random(seed);
        const auto uniform = [&random](double low, double high) { return low + (high - low) * random.generateDouble(); };
        const double latitude = uniform(-88, 88);
        const double longitude = uniform(-170, 170);
        const double across = std::exp(uniform(std::log(100.0), std::log(10000.0)));
        const bool inclusion = random.bounded(2) == 0;
        const auto eastDegrees = [](double metres, double at) { return metres / (kMetresPerDegree * std::cos(qDegreesToRadians(at))); };

        // A star-shaped outline: corners at increasing bearings about the centre.
        const int corners = 3 + int(random.bounded(8));
        QList<double> bearings;
        for (int i = 0; i < corners; ++i) {
            bearings << uniform(0, 2 * M_PI);
        }
        std::sort(bearings.begin(), bearings.end());
        QList<QGeoCoordinate> outline;
        QList<QPointF> degrees;   // longitude, latitude
        for (const double bearing : qAsConst(bearings)) {
            const double reach = across * uniform(0.5, 1.0);
            const QGeoCoordinate corner(latitude + reach * std::cos(bearing) / kMetresPerDegree,
                                        longitude + eastDegrees(reach * std::sin(bearing), latitude));
            outline << corner;
            degrees << QPointF(corner.longitude(), corner.latitude());
        }
        GeosFence reference;
        reference.addPolygon(degrees, inclusion);
        // The vehicle weighs the fence only with its home inside an inclusion polygon, and
        // outside an exclusion one: the home is the polygon's centre, or where GEOS says it
        // keeps the fence where the centre does not (an outline of three corners may leave
        // its centre out).
        QGeoCoordinate home(latitude, longitude, 0);
        if (reference.point(QPointF(longitude, latitude)) != GeosFence::None) {
            const QPointF inside = reference.pointInside();
            home = inclusion ? QGeoCoordinate(inside.y(), inside.x(), 0)
                             : QGeoCoordinate(latitude - (latitude > 0 ? 3 : -3) * across / kMetresPerDegree, longitude, 0);
            QCOMPARE(int(reference.point(QPointF(home.longitude(), home.latitude()))), int(GeosFence::None));
        }

        auto plan = std::make_unique<PlanMasterController>(_bed.vehicle(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR));
        MissionController* mission = plan->missionController();
        mission->start(false);
        GeoFenceController* fence = plan->geoFenceController();
        fence->start(false);
        mission->settingsItem()->setCoordinate(home);
        auto* polygon = new OrvFencePolygon(inclusion, fence);
        for (const QGeoCoordinate& corner : qAsConst(outline)) {
            polygon->appendVertex(corner);
        }
        fence->polygons()->append(polygon);

        // Each waypoint beside the middle stretch of an edge, offset square to it.
        QSet<int> leftOut;
        QStringList placed;
        for (int number = 1; number <= 16; ++number) {
            const int edge = int(random.bounded(corners));
            const QGeoCoordinate& a = outline[edge];
            const QGeoCoordinate& b = outline[(edge + 1) % corners];
            const double along = uniform(0.15, 0.85);
            const double metres = (random.bounded(2) == 0 ? 1 : -1) * std::exp(uniform(std::log(0.05), std::log(50.0)));
            const double onLatitude = a.latitude() + along * (b.latitude() - a.latitude());
            const double onLongitude = a.longitude() + along * (b.longitude() - a.longitude());
            const QPointF edgeMetres((b.longitude() - a.longitude()) * kMetresPerDegree * std::cos(qDegreesToRadians(onLatitude)),
                                     (b.latitude() - a.latitude()) * kMetresPerDegree);
            const QPointF normal = QPointF(-edgeMetres.y(), edgeMetres.x()) / std::hypot(edgeMetres.x(), edgeMetres.y());
            const QGeoCoordinate waypoint(onLatitude + metres * normal.y() / kMetresPerDegree,
                                          onLongitude + eastDegrees(metres * normal.x(), onLatitude));
            QVERIFY(mission->insertSimpleMissionItem(waypoint, -1));
            placed << QStringLiteral("%1 m off edge %2").arg(metres, 0, 'f', 3).arg(edge);
            if (reference.point(QPointF(waypoint.longitude(), waypoint.latitude())) != GeosFence::None) {
                leftOut << number;
            }
        }
        QSet<int> warned;
        for (const QString& warning : mission->fenceWarnings()) {
            const QRegularExpressionMatch match = refusal.match(warning);
            if (match.hasMatch()) {
                warned << match.captured(1).toInt();
            }
        }
        weighed += 16;
        if (warned != leftOut) {
            QStringList wrong;
            for (int number = 1; number <= 16; ++number) {
                if (warned.contains(number) != leftOut.contains(number)) {
                    wrong << QStringLiteral("waypoint %1 (%2) %3").arg(number).arg(placed[number - 1])
                                 .arg(leftOut.contains(number) ? QStringLiteral("not warned") : QStringLiteral("warned"));
                }
            }
            qWarning().noquote() << QStringLiteral("seed %1 (%2 at %3, %4 m, %5 corners): %6")
                                        .arg(seed).arg(inclusion ? "inclusion" : "exclusion").arg(latitude, 0, 'f', 2)
                                        .arg(across, 0, 'f', 0).arg(corners).arg(wrong.join(QStringLiteral("; ")));
            failures << QString::number(seed);
        }
        plan.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QCOMPARE(weighed, 16 * seeds);
    QVERIFY2(failures.isEmpty(), qPrintable(QStringLiteral("%1 of %2 scenarios told wrong, seeds %3")
                                                .arg(failures.count()).arg(seeds).arg(failures.join(QStringLiteral(", ")))));
}

void MissionControllerFenceTest::shapesLeavingTheHomeOutIgnoredAsTheVehicleDoes_data()
{
    QTest::addColumn<quint32>("firstSeed");
    QTest::addColumn<int>("seeds");
    // Scenarios once told wrong (every shape weighed, polygons read the short way across
    // the date line), kept as they were found.
    const QList<quint32> kept {
        1, 2, 3, 5, 6, 7, 8, 9, 10, 13, 15, 16, 17, 18, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 31, 32, 33, 34, 35,
        36, 37, 38, 40, 41, 42, 43, 44, 45, 46, 47, 48, 52, 54, 55, 56, 58, 59, 61, 62, 63, 64, 65, 66, 67, 68, 69,
        71, 72, 74, 75, 76, 77, 78, 79, 80, 81, 82, 83, 84, 85, 86, 87, 88, 90, 92, 93, 94, 95, 96, 97, 98, 99, 100,
        101, 102, 103, 104, 105, 106, 107, 108, 110, 111, 112, 114, 117, 118, 119, 120, 121, 122, 124, 125, 126, 127,
        128, 129, 130, 131, 132, 133, 136, 137, 138, 139, 141, 142, 144, 145, 146, 147, 148, 149, 150, 151, 153, 154,
        156, 158, 160, 161, 162, 163, 164, 166, 167, 168, 170, 172, 174, 175, 176, 177, 178, 180, 181, 182, 183, 184,
        185, 186, 187, 188, 190, 191, 192, 193, 194, 195, 197, 198, 200, 201, 202, 203, 204, 205, 206, 207, 209, 210,
        211, 212, 213, 214, 215, 216, 217, 218, 219, 220, 222, 223, 224, 225, 226, 227, 228, 230, 231, 233, 234, 235,
        237, 238, 239, 240, 241, 245, 247, 248, 250, 251, 252, 254, 255, 257, 258, 261, 264, 265, 266, 268, 269, 270,
        271, 272, 275, 276, 277, 278, 279, 280, 281, 282, 283, 284, 286, 287, 288, 291, 292, 293, 294, 296, 297, 298,
        299, 300
    };
    addSeedRows(kept, 300);
}

// A fence of one to four shapes (polygons of 3 to 8 corners and circles, inclusions and
// exclusions, 100 m to 5 km across) about a planned home anywhere between 80 S and 80 N,
// a quarter of them on the date line, and eight waypoints about it, drawn from a seed. The
// vehicle ignores each inclusion shape its home does not lie inside and each exclusion
// shape its home lies inside (it says its fence does not contain its home), and refuses
// the mission for a waypoint the other shapes leave out; it reads a polygon's longitudes
// as they stand, so a polygon whose corners lie either side of the date line runs the long
// way round. The reference: GEOS on latitude and longitude as they stand (scaled to metres)
// for the polygons, Qt's great-circle distance for the circles. The plan names exactly the
// shapes the vehicle ignores and warns of exactly the waypoints it refuses.
void MissionControllerFenceTest::shapesLeavingTheHomeOutIgnoredAsTheVehicleDoes()
{
    QFETCH(quint32, firstSeed);
    QFETCH(int, seeds);
    const QRegularExpression refusal(kRefusalOfWaypoint);
    const QRegularExpression ignored(QStringLiteral("^((?:Polygon|Circle) \\d+), an (?:inclusion fence, does not contain|"
                                                    "exclusion fence, contains) the planned home: the vehicle ignores it\\.$"));
    QStringList failures;
    int ambiguous = 0;
    for (quint32 seed = firstSeed; seed < firstSeed + quint32(seeds); ++seed) {
        QRandomGenerator random(seed);
        const auto uniform = [&random](double low, double high) { return low + (high - low) * random.generateDouble(); };
        const auto wrapped = [](double longitude) { return longitude > 180 ? longitude - 360 : longitude < -180 ? longitude + 360 : longitude; };
        const bool onDateLine = random.bounded(4) == 0;
        const double homeLatitude = uniform(-80, 80);
        const double homeLongitude = onDateLine ? wrapped(180 + uniform(-0.03, 0.03)) : uniform(-179, 179);
        const QGeoCoordinate home(homeLatitude, homeLongitude, 0);
        const double eastMetres = kMetresPerDegree * std::cos(qDegreesToRadians(homeLatitude));
        // Latitude and longitude as they stand, scaled to metres about the home.
        const auto onPlane = [&](const QGeoCoordinate& c) { return QPointF(c.longitude() * eastMetres, c.latitude() * kMetresPerDegree); };
        const auto offset = [&](const QGeoCoordinate& from, double north, double east) {
            return QGeoCoordinate(from.latitude() + north / kMetresPerDegree,
                                  wrapped(from.longitude() + east / (kMetresPerDegree * std::cos(qDegreesToRadians(from.latitude())))), 0);
        };

        struct Drawn {
            bool inclusion = true;
            bool circle = false;
            QGeoCoordinate centre;
            double radius = 0;
            QList<QGeoCoordinate> corners;
            std::unique_ptr<GeosFence> alone;   // a polygon's
            QString name;
        };
        std::vector<Drawn> shapes(1 + random.bounded(4));
        int polygons = 0;
        int circles = 0;
        for (Drawn& shape : shapes) {
            shape.inclusion = random.bounded(2) == 0;
            shape.circle = random.bounded(2) == 0;
            const double size = std::exp(uniform(std::log(100.0), std::log(5000.0)));
            const double bearing = uniform(0, 2 * M_PI);
            const double away = uniform(0, 1.5) * size;
            shape.centre = offset(home, away * std::cos(bearing), away * std::sin(bearing));
            if (shape.circle) {
                shape.radius = size;
                shape.name = QStringLiteral("Circle %1").arg(++circles);
                continue;
            }
            const int count = 3 + int(random.bounded(6));
            QList<double> bearings;
            for (int i = 0; i < count; ++i) {
                bearings << uniform(0, 2 * M_PI);
            }
            std::sort(bearings.begin(), bearings.end());
            QList<QPointF> corners;
            for (const double at : qAsConst(bearings)) {
                const double reach = size * uniform(0.5, 1.0);
                shape.corners << offset(shape.centre, reach * std::cos(at), reach * std::sin(at));
                corners << onPlane(shape.corners.last());
            }
            shape.alone = std::make_unique<GeosFence>();
            shape.alone->addPolygon(corners, shape.inclusion);
            shape.name = QStringLiteral("Polygon %1").arg(++polygons);
        }
        // Inside the shape, and how far from its edge (m).
        const auto inside = [&](const Drawn& shape, const QGeoCoordinate& c, double* fromEdge) {
            if (shape.circle) {
                const double distance = shape.centre.distanceTo(c);
                *fromEdge = std::fabs(distance - shape.radius);
                return distance < shape.radius;
            }
            *fromEdge = shape.alone->distanceToEdge(onPlane(c));
            return shape.alone->point(onPlane(c)) == (shape.inclusion ? GeosFence::None : GeosFence::InsideExclusion);
        };

        // What the vehicle keeps, and what it refuses.
        bool clear = true;
        QStringList expectIgnored;
        std::vector<const Drawn*> kept;
        for (const bool polygonsFirst : { true, false }) {
            for (const Drawn& shape : shapes) {
                if (shape.circle == polygonsFirst) {
                    continue;
                }
                double fromEdge = 0;
                if (inside(shape, home, &fromEdge) == shape.inclusion) {
                    kept.push_back(&shape);
                } else {
                    expectIgnored << shape.name;
                }
                clear = clear && fromEdge > 0.5;
            }
        }
        QList<QGeoCoordinate> waypoints;
        QSet<int> expectRefused;
        for (int number = 1; number <= 8; ++number) {
            const Drawn& near = shapes[random.bounded(quint32(shapes.size()))];
            const double reach = (near.circle ? near.radius : 5000) * uniform(0, 2);
            const double bearing = uniform(0, 2 * M_PI);
            waypoints << offset(near.centre, reach * std::cos(bearing), reach * std::sin(bearing));
            bool anyInclusion = false, included = false, excluded = false;
            for (const Drawn* shape : kept) {
                double fromEdge = 0;
                const bool in = inside(*shape, waypoints.last(), &fromEdge);
                clear = clear && fromEdge > 0.5;
                anyInclusion |= shape->inclusion;
                included |= shape->inclusion && in;
                excluded |= !shape->inclusion && in;
            }
            if (excluded || (anyInclusion && !included)) {
                expectRefused << number;
            }
        }
        if (!clear) {
            // A home or waypoint within half a metre of an edge: the planes differ by that.
            ++ambiguous;
            continue;
        }

        auto plan = std::make_unique<PlanMasterController>(_bed.vehicle(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR));
        MissionController* mission = plan->missionController();
        mission->start(false);
        GeoFenceController* fence = plan->geoFenceController();
        fence->start(false);
        mission->settingsItem()->setCoordinate(home);
        for (const Drawn& shape : shapes) {
            if (shape.circle) {
                fence->circles()->append(new OrvFenceCircle(shape.centre, shape.radius, shape.inclusion, fence));
            } else {
                auto* polygon = new OrvFencePolygon(shape.inclusion, fence);
                for (const QGeoCoordinate& corner : shape.corners) {
                    polygon->appendVertex(corner);
                }
                fence->polygons()->append(polygon);
            }
        }
        for (const QGeoCoordinate& waypoint : qAsConst(waypoints)) {
            QVERIFY(mission->insertSimpleMissionItem(waypoint, -1));
        }
        QStringList toldIgnored;
        QSet<int> toldRefused;
        for (const QString& warning : mission->fenceWarnings()) {
            const QRegularExpressionMatch shape = ignored.match(warning);
            if (shape.hasMatch()) {
                toldIgnored << shape.captured(1);
            }
            const QRegularExpressionMatch waypoint = refusal.match(warning);
            if (waypoint.hasMatch()) {
                toldRefused << waypoint.captured(1).toInt();
            }
        }
        if (toldIgnored != expectIgnored || toldRefused != expectRefused) {
            QList<int> expected = expectRefused.values();
            QList<int> told = toldRefused.values();
            std::sort(expected.begin(), expected.end());
            std::sort(told.begin(), told.end());
            const auto numbers = [](const QList<int>& list) {
                QStringList words;
                for (int n : list) {
                    words << QString::number(n);
                }
                return words.join(QLatin1Char(' '));
            };
            qWarning().noquote() << QStringLiteral("seed %1 (home %2, %3 shapes%4): ignored %5, told %6; refused %7, told %8")
                                        .arg(seed).arg(home.toString()).arg(shapes.size()).arg(onDateLine ? ", on the date line" : "")
                                        .arg(expectIgnored.join(QStringLiteral(", ")), toldIgnored.join(QStringLiteral(", ")))
                                        .arg(numbers(expected), numbers(told));
            failures << QString::number(seed);
        }
        plan.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Few scenarios come that near an edge.
    QVERIFY2(ambiguous * 10 < seeds, qPrintable(QString::number(ambiguous)));
    QVERIFY2(failures.isEmpty(), qPrintable(QStringLiteral("%1 of %2 scenarios told wrong, seeds %3")
                                                .arg(failures.count()).arg(seeds).arg(failures.join(QStringLiteral(", ")))));
}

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

// A survey dragged by its middle over an exclusion circle: its photos stay as many, its
// path is laid out anew, and the warnings last heard by one who asks whenever the plan
// says they changed (as the tool bar does) are what the plan now holds.
void MissionControllerFenceTest::movedSurveyAsksAgain()
{
    auto plan = _plan();
    MissionController* mission = plan->missionController();
    GeoFenceController* fence = plan->geoFenceController();
    fence->circles()->append(new OrvFenceCircle(at(QPointF(0, 1500)), 40, false, fence));
    QVERIFY(mission->insertTakeoffItem(kHome));
    auto* survey = qobject_cast<SurveyComplexItem*>(mission->insertComplexMissionItem(SurveyComplexItem::name, at(QPointF(0, 400)), -1));
    QVERIFY(survey);
    survey->cameraCalc()->cameraName()->setRawValue(CameraCalc::manualCameraName());
    survey->cameraCalc()->adjustedFootprintSide()->setRawValue(30.0);
    survey->cameraCalc()->adjustedFootprintFrontal()->setRawValue(20.0);
    survey->surveyAreaPolygon()->clear();
    for (const QPointF& corner : { QPointF(-150, 550), QPointF(150, 550), QPointF(150, 250), QPointF(-150, 250) }) {
        survey->surveyAreaPolygon()->appendVertex(at(corner));
    }
    QTRY_VERIFY_WITH_TIMEOUT(survey->cameraShots() > 0 && survey->flightPathSegments()->count() > 2, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(survey->flightPathSegments()->count(), survey->visualTransectPoints().count() - 1, 15000);
    QCOMPARE(mission->fenceWarnings(), QStringList());
    const int photos = survey->cameraShots();

    QStringList heard;
    bool asked = false;
    connect(mission, &MissionController::implausibilityWarningsChanged, this, [&]() {
        asked = true;
        heard = mission->fenceWarnings();
    });
    survey->surveyAreaPolygon()->setCenter(at(QPointF(0, 1500)));
    const QString crossing = QStringLiteral("Survey 2 passes through an exclusion fence on ");
    QTRY_VERIFY_WITH_TIMEOUT(!mission->fenceWarnings().isEmpty() && mission->fenceWarnings().first().startsWith(crossing), 15000);
    QTRY_VERIFY2_WITH_TIMEOUT(asked && heard == mission->fenceWarnings(), qPrintable(heard.join('|')), 15000);
    QCOMPARE(survey->cameraShots(), photos);
}

// A plan of 65000 waypoints flown to and fro across a field of 2.5 km by 2.6 km, rows
// 10 m apart, inside an inclusion polygon of 128 corners, with three exclusion circles of
// 40 m among the rows. The tool bar's check walks it a slice a turn: no turn holds the
// GUI thread for 100 ms of its time. It tells the first kMaxFenceWarnings warnings GEOS
// finds along the same flight, and how many more there are.
void MissionControllerFenceTest::_checkedInShortTurns(MissionController* mission, int pathPoints, int timeoutMs, QStringList* warned)
{
    QmlObjectListModel* list = mission->visualItems();
    for (int i = 1; i < list->count(); ++i) {
        list->value<VisualMissionItem*>(i)->refreshTerrainAltitude();
    }
    const auto settled = [&]() {
        if (mission->waypointPath().count() != pathPoints || mission->segmentBuildRunning()
            || mission->flightStatusWalkRunning() || mission->boundingWalkRunning()) {
            return false;
        }
        for (int i = 1; i < list->count(); ++i) {
            if (std::isnan(list->value<VisualMissionItem*>(i)->terrainAltitude())) {
                return false;
            }
        }
        QmlObjectListModel* legs = mission->simpleFlightPathSegments();
        for (int i = 0; i < legs->count(); ++i) {
            const auto* segment = legs->value<FlightPathSegment*>(i);
            if (segment->amslTerrainHeights().isEmpty() && !segment->terrainUnavailable()) {
                return false;
            }
        }
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(settled(), timeoutMs);
    QSignalSpy checked(mission, &MissionController::implausibilityChecked);
    GuiThreadGaps gaps(5);
    gaps.start();
    mission->checkImplausibility();
    QTRY_COMPARE_WITH_TIMEOUT(checked.count(), 1, timeoutMs);
    gaps.stop();
    QVERIFY2(gaps.longestCpuMsecs() < 100,
             qPrintable(QStringLiteral("a turn held the GUI thread for %1 ms of its time (%2 ms on the clock)")
                            .arg(gaps.longestCpuMsecs(), 0, 'f', 1)
                            .arg(gaps.longestMsecs())));
    qInfo() << "longest turn" << gaps.longestCpuMsecs() << "ms cpu," << gaps.longestMsecs() << "ms";
    *warned = checked.first().first().toStringList();
}

void MissionControllerFenceTest::largePlanCheckedInShortTurns()
{
    constexpr int kRows = 260;
    constexpr int kColumns = 250;
    constexpr double kSpacing = 10;
    // The terrain and legs of 65000 items say much in the debug log.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    const auto rules = qScopeGuard([]() { QLoggingCategory::setFilterRules(QString()); });
    auto plan = _plan();
    MissionController* mission = plan->missionController();
    QmlObjectListModel* list = mission->visualItems();
    QList<QPointF> flight;
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            flight << QPointF(kSpacing * (row % 2 == 0 ? column : kColumns - 1 - column), kSpacing * row);
        }
    }
    // Laid into the list directly; the last one inserted as the editor inserts it, which
    // numbers them all.
    for (int i = 0; i + 1 < flight.count(); ++i) {
        const QGeoCoordinate where = at(flight[i]);
        MissionItem missionItem(i + 1, MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, 0, 0, 0, qQNaN(), where.latitude(),
                                where.longitude(), 50, true, false);
        list->append(new SimpleMissionItem(plan.get(), false, missionItem, list));
    }
    QVERIFY(mission->insertSimpleMissionItem(at(flight.last()), -1));
    QCOMPARE(list->count(), 1 + 65000);
    QCOMPARE(list->value<VisualMissionItem*>(65000)->displayedSequenceNumber(), 65000);

    GeoFenceController* fence = plan->geoFenceController();
    GeosFence reference;
    const QPointF middle(kSpacing * (kColumns - 1) / 2, kSpacing * (kRows - 1) / 2);
    QList<QPointF> corners;
    for (int i = 0; i < 128; ++i) {
        const double angle = 2 * M_PI * i / 128;
        corners << middle + QPointF(3000 * std::sin(angle), 3000 * std::cos(angle));
    }
    auto* polygon = new OrvFencePolygon(true, fence);
    for (const QPointF& corner : qAsConst(corners)) {
        polygon->appendVertex(at(corner));
    }
    fence->polygons()->append(polygon);
    reference.addPolygon(corners, true);
    // Off the waypoints' 10 m grid: none lies on a circle's edge, no row runs along one.
    for (const QPointF& centre : { QPointF(603, 407), QPointF(1255, 1295), QPointF(2000, 2203) }) {
        fence->circles()->append(new OrvFenceCircle(at(centre), 40, false, fence));
        reference.addCircle(centre, 40, false);
    }

    // What GEOS says of the flight: each waypoint inside a circle, and each leg through
    // one whose ends are not.
    QStringList told;
    int total = 0;
    QVector<bool> inside(flight.count());
    for (int i = 0; i < flight.count(); ++i) {
        inside[i] = reference.point(flight[i]) != GeosFence::None;
        if (inside[i] && total++ < MissionController::kMaxFenceWarnings) {
            told << QStringLiteral("Waypoint %1 lies inside an exclusion fence").arg(i + 1) + kRefuses;
        }
        if (i > 0 && !inside[i] && !inside[i - 1] && reference.leg(flight[i - 1], flight[i]) != GeosFence::None
            && total++ < MissionController::kMaxFenceWarnings) {
            told << QStringLiteral("The leg from Waypoint %1 to Waypoint %2 passes through an exclusion fence").arg(i).arg(i + 1) + kTakes;
        }
    }
    // The end action's way home from the last waypoint.
    if (!inside.last() && reference.leg(flight.last(), QPointF(0, 0)) != GeosFence::None
        && total++ < MissionController::kMaxFenceWarnings) {
        told << QStringLiteral("The leg from Waypoint %1 to the planned home passes through an exclusion fence").arg(flight.count()) + kTakes;
    }
    QVERIFY2(total > MissionController::kMaxFenceWarnings, qPrintable(QString::number(total)));
    told << QStringLiteral("The fence meets %1 more of the mission's items and legs.").arg(total - MissionController::kMaxFenceWarnings);

    // The plan's own jobs done first: what is measured is the check.
    // The plan's own work done first (its legs, its figures, the terrain under its items
    // and legs): what is measured is the check. The items are asked for their terrain
    // here, once: asked again later (the terrain settings tell of a tile set found), they
    // have it already.
    QStringList warned;
    _checkedInShortTurns(mission, flight.count(), 300000, &warned);
    if (QTest::currentTestFailed()) {
        return;
    }
    qInfo() << "fence warnings in all" << total;
    QCOMPARE(warned, told);
    QCOMPARE(mission->fenceWarnings(), told);
}

// A plan of fewer items than one slice walks, 999 waypoints to and fro across a field of
// 1.1 km by 0.8 km, in an inclusion polygon of 20000 corners (a fence drawn from a survey
// of a boundary) with two exclusion circles of 40 m among the rows: each item is weighed
// against every corner, and the walk of them all takes longer than a turn may. The tool
// bar's check goes on in the turns after: none holds the GUI thread for 100 ms of its
// time; it tells what GEOS finds along the same flight.
void MissionControllerFenceTest::fineFenceCheckedInShortTurns()
{
    constexpr int kRows = 27;
    constexpr int kColumns = 37;
    constexpr double kSpacing = 30;
    constexpr int kCorners = 20000;
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    const auto rules = qScopeGuard([]() { QLoggingCategory::setFilterRules(QString()); });
    auto plan = _plan();
    MissionController* mission = plan->missionController();
    QmlObjectListModel* list = mission->visualItems();
    QList<QPointF> flight;
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            flight << QPointF(kSpacing * (row % 2 == 0 ? column : kColumns - 1 - column), kSpacing * row);
        }
    }
    QVERIFY(flight.count() < MissionController::kCheckSliceItems);
    for (int i = 0; i + 1 < flight.count(); ++i) {
        const QGeoCoordinate where = at(flight[i]);
        MissionItem missionItem(i + 1, MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, 0, 0, 0, qQNaN(), where.latitude(),
                                where.longitude(), 50, true, false);
        list->append(new SimpleMissionItem(plan.get(), false, missionItem, list));
    }
    QVERIFY(mission->insertSimpleMissionItem(at(flight.last()), -1));

    GeoFenceController* fence = plan->geoFenceController();
    GeosFence reference;
    const QPointF middle(kSpacing * (kColumns - 1) / 2, kSpacing * (kRows - 1) / 2);
    QList<QPointF> corners;
    QList<QGeoCoordinate> vertices;
    for (int i = 0; i < kCorners; ++i) {
        const double angle = 2 * M_PI * i / kCorners;
        corners << middle + QPointF(1500 * std::sin(angle), 1500 * std::cos(angle));
        vertices << at(corners.last());
    }
    auto* polygon = new OrvFencePolygon(true, fence);
    polygon->appendVertices(vertices);
    fence->polygons()->append(polygon);
    reference.addPolygon(corners, true);
    for (const QPointF& centre : { QPointF(253, 197), QPointF(811, 563) }) {
        fence->circles()->append(new OrvFenceCircle(at(centre), 40, false, fence));
        reference.addCircle(centre, 40, false);
    }

    QStringList told;
    QVector<bool> inside(flight.count());
    for (int i = 0; i < flight.count(); ++i) {
        inside[i] = reference.point(flight[i]) != GeosFence::None;
        if (inside[i]) {
            told << QStringLiteral("Waypoint %1 lies inside an exclusion fence").arg(i + 1) + kRefuses;
        }
        if (i > 0 && !inside[i] && !inside[i - 1]) {
            const GeosFence::Fault fault = reference.leg(flight[i - 1], flight[i]);
            if (fault == GeosFence::InsideExclusion) {
                told << QStringLiteral("The leg from Waypoint %1 to Waypoint %2 passes through an exclusion fence").arg(i).arg(i + 1) + kTakes;
            } else if (fault == GeosFence::OutsideInclusion) {
                told << QStringLiteral("The leg from Waypoint %1 to Waypoint %2 leaves the inclusion fence").arg(i).arg(i + 1) + kTakes;
            }
        }
    }
    // The end action's way home from the last waypoint, across both circles.
    const GeosFence::Fault homeward = inside.last() ? GeosFence::None : reference.leg(flight.last(), QPointF(0, 0));
    QCOMPARE(homeward, GeosFence::InsideExclusion);
    told << QStringLiteral("The leg from Waypoint %1 to the planned home passes through an exclusion fence").arg(flight.count()) + kTakes;
    QVERIFY2(!told.isEmpty() && told.count() < MissionController::kMaxFenceWarnings, qPrintable(told.join('\n')));

    // The plan's own work done first: what is measured is the check.
    QStringList warned;
    _checkedInShortTurns(mission, flight.count(), 120000, &warned);
    if (QTest::currentTestFailed()) {
        return;
    }
    QCOMPARE(warned, told);
    QCOMPARE(mission->fenceWarnings(), told);
}

// A plan of a take-off at home, two waypoints and a return item, its way home through a
// 40 m exclusion circle, saved and opened again: the return item comes back as the end
// action (and leaves the list), its way home is still warned, and the plan's distance
// and time are the same before and after, the legs GEOS's plane and Qt's distances lay.
// The end action then made Hold takes the way home out of both.
void MissionControllerFenceTest::returnItemFromAFileStaysWeighed()
{
    const QList<QPointF> flight { QPointF(0, 0), QPointF(300, 0), QPointF(300, 300) };
    const QPointF centre(150, 150);
    GeosFence reference;
    reference.addCircle(centre, 40, false);
    QCOMPARE(reference.leg(flight.last(), QPointF(0, 0)), GeosFence::InsideExclusion);
    const QStringList told { QStringLiteral("The leg from Waypoint 3 to the planned home passes through an exclusion fence") + kTakes };
    double distance = 0;
    for (int i = 1; i < flight.count(); ++i) {
        distance += at(flight[i - 1]).distanceTo(at(flight[i]));
    }
    distance += at(flight.last()).distanceTo(kHome);

    auto plan = _plan();
    MissionController* mission = plan->missionController();
    plan->geoFenceController()->circles()->append(new OrvFenceCircle(at(centre), 40, false, plan->geoFenceController()));
    mission->settingsItem()->setMissionEndAction(MissionSettingsItem::Hold);
    QVERIFY(mission->insertTakeoffItem(kHome));
    QVERIFY(mission->insertSimpleMissionItem(at(flight[1]), -1));
    QVERIFY(mission->insertSimpleMissionItem(at(flight[2]), -1));
    auto* rtl = qobject_cast<SimpleMissionItem*>(mission->insertSimpleMissionItem(kHome, -1));
    QVERIFY(rtl);
    rtl->setCommand(MAV_CMD_NAV_RETURN_TO_LAUNCH);
    QCOMPARE(mission->visualItems()->count(), 5);
    QCOMPARE(mission->fenceWarnings(), told);
    QTRY_VERIFY_WITH_TIMEOUT(!mission->flightStatusWalkRunning() && std::fabs(mission->missionDistance() - distance) < 0.5, 15000);
    const double time = mission->missionTime();
    QVERIFY(time > 0);

    QTemporaryDir dir;
    const QString file = plan->saveToFile(dir.filePath(QStringLiteral("return")));
    QVERIFY(!file.isEmpty());
    auto opened = _plan();
    QVERIFY(opened->loadFromFile(file));
    MissionController* reopened = opened->missionController();
    QCOMPARE(reopened->visualItems()->count(), 4);
    QCOMPARE(reopened->settingsItem()->missionEndAction()->rawValue().toInt(), int(MissionSettingsItem::ReturnToLaunch));
    QCOMPARE(reopened->fenceWarnings(), told);
    QSignalSpy checked(reopened, &MissionController::implausibilityChecked);
    reopened->checkImplausibility();
    QTRY_COMPARE_WITH_TIMEOUT(checked.count(), 1, 15000);
    QVERIFY(checked.first().first().toStringList().contains(told.first()));
    QTRY_VERIFY_WITH_TIMEOUT(!reopened->flightStatusWalkRunning() && std::fabs(reopened->missionDistance() - distance) < 0.5, 15000);
    QCOMPARE(qRound(reopened->missionTime() * 10), qRound(time * 10));

    // The end action made Hold: the way home leaves the warnings and the figures, and the
    // warnings are asked for again.
    QSignalSpy asked(reopened, &MissionController::implausibilityWarningsChanged);
    reopened->settingsItem()->setMissionEndAction(MissionSettingsItem::Hold);
    QVERIFY(asked.count() > 0);
    QCOMPARE(reopened->fenceWarnings(), QStringList());
    const double away = distance - at(flight.last()).distanceTo(kHome);
    QTRY_VERIFY_WITH_TIMEOUT(!reopened->flightStatusWalkRunning() && std::fabs(reopened->missionDistance() - away) < 0.5, 15000);
}

// The tool bar's check of a plan of 3000 waypoints in a fence of 10,000 corners, each
// slice after the call given no time of its own: every one of them walks the least a
// slice walks, 16 items, and no more, however long the call's own slice ran; the answer
// is the plan's warnings.
void MissionControllerFenceTest::laterSlicesWalkTheirShareOnly()
{
    constexpr int kWaypoints = 3000;
    constexpr int kCorners = 10000;
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    const auto rules = qScopeGuard([]() { QLoggingCategory::setFilterRules(QString()); });
    auto plan = _plan();
    MissionController* mission = plan->missionController();
    QmlObjectListModel* list = mission->visualItems();
    for (int i = 0; i < kWaypoints; ++i) {
        const QGeoCoordinate where = at(QPointF(10.0 * (i % 100), 20.0 * (i / 100)));
        MissionItem missionItem(i + 1, MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, 0, 0, 0, qQNaN(), where.latitude(),
                                where.longitude(), 50, true, false);
        list->append(new SimpleMissionItem(plan.get(), false, missionItem, list));
    }
    GeoFenceController* fence = plan->geoFenceController();
    QList<QGeoCoordinate> vertices;
    for (int i = 0; i < kCorners; ++i) {
        const double angle = 2 * M_PI * i / kCorners;
        vertices << at(QPointF(500, 300) + QPointF(1000 * std::sin(angle), 1000 * std::cos(angle)));
    }
    auto* polygon = new OrvFencePolygon(true, fence);
    polygon->appendVertices(vertices);
    fence->polygons()->append(polygon);
    fence->circles()->append(new OrvFenceCircle(at(QPointF(455, 203)), 40, false, fence));
    QTRY_VERIFY_WITH_TIMEOUT(!mission->segmentBuildRunning() && !mission->flightStatusWalkRunning(), 60000);

    mission->setCheckSliceMsecsForTesting(0);
    QSignalSpy checked(mission, &MissionController::implausibilityChecked);
    mission->checkImplausibility();
    QTRY_COMPARE_WITH_TIMEOUT(checked.count(), 1, 60000);
    QVERIFY(mission->implausibilityCheckLongestSliceForTesting() > 0);
    QCOMPARE(mission->implausibilityCheckLongestSliceForTesting(), 16);
    const QStringList warned = checked.first().first().toStringList();
    QVERIFY2(warned.count() > 1, qPrintable(warned.join('\n')));
    QCOMPARE(warned, mission->implausibilityWarnings());
}

QTEST_GUILESS_MAIN(MissionControllerFenceTest)
#include "tst_MissionControllerFence.moc"
