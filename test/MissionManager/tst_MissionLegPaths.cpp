// The mission's legs as the plan view's map draws them: legs that follow on from each
// other make one line, a leg that starts elsewhere (out of a pattern, at its exit) or one
// without both ends breaks it; the lines follow the plan's own segments as items are
// moved and patterns inserted, and a plan let go leaves none. Plans of an offline PX4
// quadrotor, loaded from waypoint lists in a private folder.

#include "PlanItemTestSupport.h"

#include "FlightPathSegment.h"

#include "MissionCommandTree.h"
#include "MissionController.h"
#include "MissionLegPaths.h"
#include "PlanMasterController.h"
#include "QmlObjectListModel.h"
#include "SurveyComplexItem.h"
#include "VisualMissionItem.h"

#include <QtCore/QTemporaryDir>
#include <QtPositioning/QGeoPath>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

#include <memory>

Q_DECLARE_METATYPE(QVector<MissionLegPaths::Leg>)

namespace {

QList<QGeoCoordinate> pathAt(const MissionLegPaths& legs, int run)
{
    return legs.paths().value(run).value<QGeoPath>().path();
}

bool samePlace(const QGeoCoordinate& a, const QGeoCoordinate& b)
{
    return a.isValid() && b.isValid() && a.distanceTo(b) < 0.01;
}

} // namespace

class MissionLegPathsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void legsJoin_data();
    void legsJoin();
    void planIsOneLineThroughItsWaypoints();
    void movedWaypointMovesTheLine();
    void patternBreaksTheLineAtItsEnds();
    void planLetGoLeavesNoLine();
    void endMovedBeforeItIsFollowedIsDrawn();

private:
    std::unique_ptr<PlanMasterController> _plan(int waypoints);

    PlanItemTestBed _bed;
    std::unique_ptr<MissionCommandTree> _tree;
    std::unique_ptr<QTemporaryDir> _dir;
};

void MissionLegPathsTest::initTestCase()
{
    _bed.start();
    _tree = std::make_unique<MissionCommandTree>(_bed.plugins.get());
}

void MissionLegPathsTest::cleanupTestCase()
{
    _tree.reset();
    _bed.stop();
}

void MissionLegPathsTest::init()
{
    _bed.resetForEditing();
    _dir = std::make_unique<QTemporaryDir>();
    QVERIFY(_dir->isValid());
}

void MissionLegPathsTest::cleanup()
{
    _dir.reset();
}

std::unique_ptr<PlanMasterController> MissionLegPathsTest::_plan(int waypoints)
{
    return loadedGridPlan(_bed, *_dir, waypoints);
}

void MissionLegPathsTest::legsJoin_data()
{
    QTest::addColumn<QVector<MissionLegPaths::Leg>>("legs");
    QTest::addColumn<QVector<int>>("runLengths");

    const QGeoCoordinate a(47.0, 8.0), b(47.001, 8.0), c(47.002, 8.0), d(47.003, 8.0), e(47.004, 8.0);
    QGeoCoordinate bHigher = b;
    bHigher.setAltitude(120);
    QTest::newRow("no legs") << QVector<MissionLegPaths::Leg> {} << QVector<int> {};
    QTest::newRow("one leg") << QVector<MissionLegPaths::Leg> { { a, b } } << QVector<int> { 2 };
    QTest::newRow("a chain") << QVector<MissionLegPaths::Leg> { { a, b }, { b, c }, { c, d } } << QVector<int> { 4 };
    // The ends meet on the map: their heights do not part them.
    QTest::newRow("heights differ") << QVector<MissionLegPaths::Leg> { { a, b }, { bHigher, c } } << QVector<int> { 3 };
    // Out of a pattern: the next leg starts at its exit, not where the last one ended.
    QTest::newRow("starts elsewhere") << QVector<MissionLegPaths::Leg> { { a, b }, { c, d }, { d, e } } << QVector<int> { 2, 3 };
    QTest::newRow("an end missing") << QVector<MissionLegPaths::Leg> { { a, b }, { b, QGeoCoordinate() }, { QGeoCoordinate(), d }, { d, e } }
                                    << QVector<int> { 2, 2 };
    QTest::newRow("only ends missing") << QVector<MissionLegPaths::Leg> { { QGeoCoordinate(), a } } << QVector<int> {};
    // Back to where it began (a closed round): still one line.
    QTest::newRow("a round") << QVector<MissionLegPaths::Leg> { { a, b }, { b, c }, { c, a } } << QVector<int> { 4 };
}

void MissionLegPathsTest::legsJoin()
{
    QFETCH(QVector<MissionLegPaths::Leg>, legs);
    QFETCH(QVector<int>, runLengths);

    const QVector<QGeoPath> runs = MissionLegPaths::joinLegs(legs);
    QVector<int> lengths;
    for (const QGeoPath& run : runs) {
        lengths << run.path().count();
    }
    QCOMPARE(lengths, runLengths);
    // Every leg with both ends is drawn: its two ends follow on in one of the lines.
    for (const MissionLegPaths::Leg& leg : legs) {
        if (!leg.from.isValid() || !leg.to.isValid()) {
            continue;
        }
        bool drawn = false;
        for (const QGeoPath& run : runs) {
            const QList<QGeoCoordinate> points = run.path();
            for (int i = 1; i < points.count() && !drawn; i++) {
                drawn = samePlace(points.at(i - 1), leg.from) && samePlace(points.at(i), leg.to);
            }
        }
        QVERIFY2(drawn, qPrintable(leg.from.toString() + " to " + leg.to.toString()));
    }
}

// A plan of waypoints is one line through them, in their order.
void MissionLegPathsTest::planIsOneLineThroughItsWaypoints()
{
    constexpr int kWaypoints = 450;
    auto plan = _plan(kWaypoints);
    QVERIFY(plan);
    MissionLegPaths legs;
    legs.setSegments(plan->missionController()->simpleFlightPathSegments());
    QTRY_COMPARE(legs.paths().count(), 1);
    const QList<QGeoCoordinate> points = pathAt(legs, 0);
    QCOMPARE(points.count(), kWaypoints);
    for (int i = 1; i <= kWaypoints; i++) {
        QVERIFY2(samePlace(points.at(i - 1), gridWaypoint(i)), qPrintable(QString::number(i)));
    }
}

void MissionLegPathsTest::movedWaypointMovesTheLine()
{
    auto plan = _plan(10);
    QVERIFY(plan);
    MissionController* mission = plan->missionController();
    MissionLegPaths legs;
    legs.setSegments(mission->simpleFlightPathSegments());
    QTRY_COMPARE(legs.paths().count(), 1);
    QSignalSpy changed(&legs, &MissionLegPaths::pathsChanged);

    const QGeoCoordinate moved(47.41, 8.56, 30);
    mission->visualItems()->value<VisualMissionItem*>(4)->setCoordinate(moved);
    QTRY_VERIFY(samePlace(pathAt(legs, 0).value(3), moved));
    QCOMPARE(pathAt(legs, 0).count(), 10);
    QVERIFY(samePlace(pathAt(legs, 0).value(2), gridWaypoint(3)));
    QVERIFY(samePlace(pathAt(legs, 0).value(4), gridWaypoint(5)));
    // One change of the plan, one new line (not one per leg it touched).
    QCOMPARE(changed.count(), 1);
}

// A pattern draws its own passes: the line runs into it at its entry and goes on from its
// exit.
void MissionLegPathsTest::patternBreaksTheLineAtItsEnds()
{
    auto plan = _plan(6);
    QVERIFY(plan);
    MissionController* mission = plan->missionController();
    MissionLegPaths legs;
    legs.setSegments(mission->simpleFlightPathSegments());
    const QGeoCoordinate centre(47.3995, 8.5480);
    auto* survey = qobject_cast<SurveyComplexItem*>(
        mission->insertComplexMissionItem(MissionController::surveyComplexItemName(), centre, 4, false));
    QVERIFY(survey);
    QCOMPARE(mission->visualItems()->value<VisualMissionItem*>(4), survey);
    // Its area, a square of about 130 m.
    survey->surveyAreaPolygon()->appendVertices({ QGeoCoordinate(47.3989, 8.5471), QGeoCoordinate(47.4001, 8.5471),
                                                  QGeoCoordinate(47.4001, 8.5489), QGeoCoordinate(47.3989, 8.5489) });
    QTRY_VERIFY(survey->exitCoordinate().isValid() && survey->coordinate().distanceTo(survey->exitCoordinate()) > 1);
    QTRY_COMPARE(legs.paths().count(), 2);
    QTRY_VERIFY(samePlace(pathAt(legs, 0).last(), survey->coordinate()));
    QTRY_VERIFY(samePlace(pathAt(legs, 1).first(), survey->exitCoordinate()));
    QVERIFY(samePlace(pathAt(legs, 0).first(), gridWaypoint(1)));
    QVERIFY(samePlace(pathAt(legs, 1).last(), gridWaypoint(6)));
}

void MissionLegPathsTest::planLetGoLeavesNoLine()
{
    auto plan = _plan(20);
    QVERIFY(plan);
    MissionLegPaths legs;
    legs.setSegments(plan->missionController()->simpleFlightPathSegments());
    QTRY_COMPARE(legs.paths().count(), 1);
    plan.reset();
    QTRY_VERIFY(legs.paths().isEmpty());
    QVERIFY(!legs.segments());
}

// A list of a hundred thousand legs in a chain: their ends are followed over several
// turns, and an end moved before its leg is followed still reaches the line.
void MissionLegPathsTest::endMovedBeforeItIsFollowedIsDrawn()
{
    constexpr int kLegs = 100000;
    QObject owner;
    QmlObjectListModel list;
    QList<QObject*> segments;
    segments.reserve(kLegs);
    for (int i = 0; i < kLegs; i++) {
        // Fly-view legs: no terrain is asked for.
        segments.append(new FlightPathSegment(gridWaypoint(i + 1), 30, gridWaypoint(i + 2), 30, true, true, &owner));
    }
    list.swapObjectList(segments);

    MissionLegPaths legs;
    legs.setSegments(&list);
    QCOMPARE(legs.paths().count(), 1);
    QCOMPARE(pathAt(legs, 0).count(), kLegs + 1);

    // The first legs of the list are followed last.
    const QGeoCoordinate moved(47.41, 8.56, 30);
    static_cast<FlightPathSegment*>(segments.first())->setCoordinate1(moved);
    QTRY_VERIFY_WITH_TIMEOUT(samePlace(pathAt(legs, 0).value(0), moved), 30000);
    QCOMPARE(pathAt(legs, 0).count(), kLegs + 1);
    QVERIFY(samePlace(pathAt(legs, 0).value(1), gridWaypoint(2)));

    // Once followed, a move of the same end is drawn too.
    const QGeoCoordinate movedAgain(47.42, 8.57, 30);
    static_cast<FlightPathSegment*>(segments.first())->setCoordinate1(movedAgain);
    QTRY_VERIFY_WITH_TIMEOUT(samePlace(pathAt(legs, 0).value(0), movedAgain), 30000);
}

QTEST_MAIN(MissionLegPathsTest)
#include "tst_MissionLegPaths.moc"
