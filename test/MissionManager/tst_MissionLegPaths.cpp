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

bool samePlace(const QGeoCoordinate& a, const QGeoCoordinate& b)
{
    return a.isValid() && b.isValid() && a.distanceTo(b) < 0.01;
}

// The lines the map is given, a run each: the pieces of a run joined, each piece after the
// first beginning where the one before it ended. A piece out of that order, or longer than
// a piece may be, is told in fault.
struct Drawn {
    QVector<QList<QGeoCoordinate>> runs;
    QString fault;
};

Drawn drawnLines(const QAbstractItemModel& model)
{
    Drawn drawn;
    for (int row = 0; row < model.rowCount() && drawn.fault.isEmpty(); row++) {
        const QModelIndex at = model.index(row, 0);
        const QList<QGeoCoordinate> points = model.data(at, MissionLegPaths::PathRole).value<QGeoPath>().path();
        const int run = model.data(at, MissionLegPaths::RunRole).toInt();
        if (points.count() < 2 || points.count() > MissionLegPaths::kPiecePoints) {
            drawn.fault = QStringLiteral("piece %1 of %2 points").arg(row).arg(points.count());
        } else if (run == drawn.runs.count() - 1) {
            if (!(drawn.runs.last().last() == points.first())) {
                drawn.fault = QStringLiteral("piece %1 does not begin where the one before ends").arg(row);
            }
            drawn.runs.last().append(points.mid(1));
        } else if (run == drawn.runs.count()) {
            drawn.runs.append(points);
        } else {
            drawn.fault = QStringLiteral("piece %1 of run %2 after run %3").arg(row).arg(run).arg(drawn.runs.count() - 1);
        }
    }
    return drawn;
}

int runCount(const MissionLegPaths& legs)
{
    return drawnLines(legs).runs.count();
}

QList<QGeoCoordinate> pathAt(const MissionLegPaths& legs, int run)
{
    return drawnLines(legs).runs.value(run);
}

// Whether the map is given one line through the points, in their order.
bool drawsOneLine(const MissionLegPaths& legs, const QVector<QGeoCoordinate>& points, QString* fault = nullptr)
{
    const Drawn drawn = drawnLines(legs);
    QString why = drawn.fault;
    if (why.isEmpty() && drawn.runs.count() != 1) {
        why = QStringLiteral("%1 lines").arg(drawn.runs.count());
    }
    if (why.isEmpty() && drawn.runs.first().count() != points.count()) {
        why = QStringLiteral("%1 points, not %2").arg(drawn.runs.first().count()).arg(points.count());
    }
    for (int i = 0; why.isEmpty() && i < points.count(); i++) {
        if (!samePlace(drawn.runs.first().at(i), points.at(i))) {
            why = QStringLiteral("point %1 is %2").arg(i).arg(drawn.runs.first().at(i).toString());
        }
    }
    if (fault) {
        *fault = why;
    }
    return why.isEmpty();
}

// A chain of legs through the grid's waypoints 1 to legs + 1, moved north by shift
// degrees: the legs' segments, owned by owner, and the points they go through.
QList<QObject*> chain(int legs, QObject* owner, QVector<QGeoCoordinate>* points, double shift = 0)
{
    const auto at = [shift](int i) {
        const QGeoCoordinate waypoint = gridWaypoint(i);
        return QGeoCoordinate(waypoint.latitude() + shift, waypoint.longitude());
    };
    QList<QObject*> segments;
    segments.reserve(legs);
    points->clear();
    points->reserve(legs + 1);
    points->append(at(1));
    for (int i = 0; i < legs; i++) {
        // Fly-view legs: no terrain is asked for.
        segments.append(new FlightPathSegment(at(i + 1), 30, at(i + 2), 30, true, true, owner));
        points->append(at(i + 2));
    }
    return segments;
}

// The pieces the map has now, as they are.
QVector<QGeoPath> piecesOf(const MissionLegPaths& legs)
{
    QVector<QGeoPath> pieces;
    for (int row = 0; row < legs.rowCount(); row++) {
        pieces << legs.data(legs.index(row), MissionLegPaths::PathRole).value<QGeoPath>();
    }
    return pieces;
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
    void largeListJoinedOverSeveralTurns_data();
    void largeListJoinedOverSeveralTurns();
    void oldLinesStayUntilTheNewAreWhole();
    void changeWhileJoinedEndsWithThePlanAsItIs_data();
    void changeWhileJoinedEndsWithThePlanAsItIs();
    void letGoWhileJoined_data();
    void letGoWhileJoined();
    void movedWaypointRedrawsOnlyItsPieces_data();
    void movedWaypointRedrawsOnlyItsPieces();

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
    // Highlighted legs (those a region of interest governs) are a line of their own.
    QTest::newRow("highlight in the middle") << QVector<MissionLegPaths::Leg> { { a, b }, { b, c, true }, { c, d, true }, { d, e } }
                                             << QVector<int> { 2, 3, 2 };
    QTest::newRow("highlight to the end") << QVector<MissionLegPaths::Leg> { { a, b }, { b, c }, { c, d, true } } << QVector<int> { 3, 2 };
    QTest::newRow("all highlighted") << QVector<MissionLegPaths::Leg> { { a, b, true }, { b, c, true } } << QVector<int> { 3 };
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
    QTRY_COMPARE(runCount(legs), 1);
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
    QTRY_COMPARE(runCount(legs), 1);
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
    QTRY_COMPARE(runCount(legs), 2);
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
    QTRY_COMPARE(runCount(legs), 1);
    plan.reset();
    QTRY_COMPARE(legs.rowCount(), 0);
    QVERIFY(!legs.segments());
}

// A list of a hundred thousand legs in a chain: an end moved before its leg is joined,
// and moved again once it is followed, reaches the line.
void MissionLegPathsTest::endMovedBeforeItIsFollowedIsDrawn()
{
    constexpr int kLegs = 100000;
    QObject owner;
    QmlObjectListModel list;
    QVector<QGeoCoordinate> points;
    const QList<QObject*> segments = chain(kLegs, &owner, &points);
    list.swapObjectList(segments);

    MissionLegPaths legs;
    legs.setSegments(&list);
    // The last legs of the list are joined last.
    const QGeoCoordinate moved(47.41, 8.56, 30);
    static_cast<FlightPathSegment*>(segments.last())->setCoordinate2(moved);
    QTRY_VERIFY_WITH_TIMEOUT(samePlace(pathAt(legs, 0).value(kLegs), moved), 30000);
    QCOMPARE(pathAt(legs, 0).count(), kLegs + 1);
    QVERIFY(samePlace(pathAt(legs, 0).value(kLegs - 1), gridWaypoint(kLegs)));

    // Once followed, a move of the same end is drawn too.
    const QGeoCoordinate movedAgain(47.42, 8.57, 30);
    static_cast<FlightPathSegment*>(segments.last())->setCoordinate2(movedAgain);
    QTRY_VERIFY_WITH_TIMEOUT(samePlace(pathAt(legs, 0).value(kLegs), movedAgain), 30000);
}

void MissionLegPathsTest::largeListJoinedOverSeveralTurns_data()
{
    QTest::addColumn<int>("legCount");
    QTest::addColumn<bool>("withinTheCall");
    QTest::newRow("a thousand legs") << 1000 << true;
    QTest::newRow("a hundred thousand legs") << 100000 << false;
}

// Up to a thousand legs are joined within the call, as the map is given a list; more are
// joined over several turns of the event loop and reach the map in one change.
void MissionLegPathsTest::largeListJoinedOverSeveralTurns()
{
    QFETCH(int, legCount);
    QFETCH(bool, withinTheCall);
    QObject owner;
    QmlObjectListModel list;
    QVector<QGeoCoordinate> points;
    list.swapObjectList(chain(legCount, &owner, &points));

    MissionLegPaths legs;
    QSignalSpy changed(&legs, &MissionLegPaths::pathsChanged);
    legs.setSegments(&list);
    QString fault;
    if (withinTheCall) {
        QVERIFY2(drawsOneLine(legs, points, &fault), qPrintable(fault));
        QCOMPARE(changed.count(), 1);
        return;
    }
    QCOMPARE(legs.rowCount(), 0);
    int turns = 0;
    while (changed.isEmpty()) {
        QCoreApplication::processEvents();
        QVERIFY(++turns < 10000000);
    }
    QVERIFY2(turns >= 2, qPrintable(QString::number(turns)));
    QVERIFY2(drawsOneLine(legs, points, &fault), qPrintable(fault));
    QVERIFY(legs.rowCount() > 1);
    QCOMPARE(changed.count(), 1);
}

// A list that replaces another: the map keeps the old line, whole, until the new one is
// joined.
void MissionLegPathsTest::oldLinesStayUntilTheNewAreWhole()
{
    constexpr int kLegs = 100000;
    QObject owner;
    QmlObjectListModel list;
    QVector<QGeoCoordinate> oldPoints;
    QVector<QGeoCoordinate> newPoints;
    list.swapObjectList(chain(kLegs, &owner, &oldPoints));
    MissionLegPaths legs;
    legs.setSegments(&list);
    QString fault;
    QTRY_VERIFY2_WITH_TIMEOUT(drawsOneLine(legs, oldPoints, &fault), qPrintable(fault), 30000);
    const QVector<QGeoPath> oldPieces = piecesOf(legs);

    QSignalSpy changed(&legs, &MissionLegPaths::pathsChanged);
    QSignalSpy rowsChanged(&legs, &QAbstractItemModel::dataChanged);
    QSignalSpy rowsInserted(&legs, &QAbstractItemModel::rowsInserted);
    QSignalSpy rowsRemoved(&legs, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&legs, &QAbstractItemModel::modelReset);
    const auto touched = [&]() { return rowsChanged.count() + rowsInserted.count() + rowsRemoved.count() + reset.count(); };
    list.swapObjectList(chain(kLegs + 10, &owner, &newPoints, 0.05));
    int turns = 0;
    while (touched() == 0) {
        QVERIFY2(piecesOf(legs) == oldPieces, qPrintable(QString::number(turns)));
        QCoreApplication::processEvents();
        QVERIFY(++turns < 10000000);
    }
    QVERIFY2(turns >= 2, qPrintable(QString::number(turns)));
    QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 1, 30000);
    QVERIFY2(drawsOneLine(legs, newPoints, &fault), qPrintable(fault));
}

void MissionLegPathsTest::changeWhileJoinedEndsWithThePlanAsItIs_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("an end already joined moves") << QStringLiteral("first");
    QTest::newRow("an end not yet joined moves") << QStringLiteral("last");
    QTest::newRow("the list is replaced") << QStringLiteral("list");
}

// A change while a long list is joined: the first line the map gets is the plan as it is
// after the change (the join begun before it is not drawn).
void MissionLegPathsTest::changeWhileJoinedEndsWithThePlanAsItIs()
{
    QFETCH(QString, change);
    constexpr int kLegs = 100000;
    QObject owner;
    QmlObjectListModel list;
    QVector<QGeoCoordinate> points;
    const QList<QObject*> segments = chain(kLegs, &owner, &points);
    list.swapObjectList(segments);
    MissionLegPaths legs;
    QSignalSpy changed(&legs, &MissionLegPaths::pathsChanged);
    legs.setSegments(&list);
    QCOMPARE(legs.rowCount(), 0);

    const QGeoCoordinate moved(47.41, 8.56, 30);
    if (change == QLatin1String("first")) {
        static_cast<FlightPathSegment*>(segments.first())->setCoordinate1(moved);
        points.first() = moved;
    } else if (change == QLatin1String("last")) {
        static_cast<FlightPathSegment*>(segments.last())->setCoordinate2(moved);
        points.last() = moved;
    } else {
        list.swapObjectList(chain(kLegs - 10, &owner, &points, 0.05));
    }
    QTRY_VERIFY_WITH_TIMEOUT(!changed.isEmpty(), 30000);
    QString fault;
    QVERIFY2(drawsOneLine(legs, points, &fault), qPrintable(fault));
    QCOMPARE(changed.count(), 1);
}

void MissionLegPathsTest::letGoWhileJoined_data()
{
    QTest::addColumn<bool>("listGoes");
    QTest::newRow("the list and its legs go") << true;
    QTest::newRow("the lines go") << false;
}

// What is let go while a long list is joined: the list (its lines go, nothing of it is
// joined further), or the lines themselves (the legs go on without them).
void MissionLegPathsTest::letGoWhileJoined()
{
    QFETCH(bool, listGoes);
    auto owner = std::make_unique<QObject>();
    auto small = std::make_unique<QmlObjectListModel>();
    auto list = std::make_unique<QmlObjectListModel>();
    QVector<QGeoCoordinate> points;
    small->swapObjectList(chain(10, owner.get(), &points));
    const QList<QObject*> segments = chain(100000, owner.get(), &points);
    list->swapObjectList(segments);

    auto legs = std::make_unique<MissionLegPaths>();
    legs->setSegments(small.get());
    QCOMPARE(runCount(*legs), 1);
    legs->setSegments(list.get());
    QCOMPARE(pathAt(*legs, 0).count(), 11);
    if (listGoes) {
        list.reset();
        small.reset();
        owner.reset();
        QTRY_COMPARE_WITH_TIMEOUT(legs->rowCount(), 0, 30000);
        QVERIFY(!legs->segments());
    } else {
        legs.reset();
        static_cast<FlightPathSegment*>(segments.first())->setCoordinate1(QGeoCoordinate(47.41, 8.56, 30));
        list->removeAt(0);
    }
    // Some turns more: whatever was left to do would run in them.
    for (int turn = 0; turn < 100; turn++) {
        QCoreApplication::processEvents();
    }
    if (legs) {
        QCOMPARE(legs->rowCount(), 0);
    }
}

void MissionLegPathsTest::movedWaypointRedrawsOnlyItsPieces_data()
{
    QTest::addColumn<int>("point");
    QTest::newRow("within a piece") << 1500;
    QTest::newRow("where two pieces meet") << MissionLegPaths::kPiecePoints - 1;
}

// A waypoint of a long plan moved (the leg into it and the leg out of it): the pieces of
// the line it is in are drawn anew, the others are left as they are.
void MissionLegPathsTest::movedWaypointRedrawsOnlyItsPieces()
{
    QFETCH(int, point);
    constexpr int kLegs = 5000;
    QObject owner;
    QmlObjectListModel list;
    QVector<QGeoCoordinate> points;
    const QList<QObject*> segments = chain(kLegs, &owner, &points);
    list.swapObjectList(segments);
    MissionLegPaths legs;
    legs.setSegments(&list);
    QString fault;
    QTRY_VERIFY2_WITH_TIMEOUT(drawsOneLine(legs, points, &fault), qPrintable(fault), 30000);

    const QVector<QGeoPath> before = piecesOf(legs);
    QSet<int> piecesThere;
    for (int row = 0; row < before.count(); row++) {
        for (const QGeoCoordinate& at : before.at(row).path()) {
            if (samePlace(at, points.at(point))) {
                piecesThere << row;
            }
        }
    }
    QVERIFY(!piecesThere.isEmpty());

    QSignalSpy changed(&legs, &MissionLegPaths::pathsChanged);
    QSignalSpy rowsChanged(&legs, &QAbstractItemModel::dataChanged);
    QSignalSpy rowsInserted(&legs, &QAbstractItemModel::rowsInserted);
    QSignalSpy rowsRemoved(&legs, &QAbstractItemModel::rowsRemoved);
    const QGeoCoordinate moved(47.41, 8.56, 30);
    static_cast<FlightPathSegment*>(segments.at(point - 1))->setCoordinate2(moved);
    static_cast<FlightPathSegment*>(segments.at(point))->setCoordinate1(moved);
    points[point] = moved;
    QTRY_VERIFY_WITH_TIMEOUT(!changed.isEmpty(), 30000);
    QVERIFY2(drawsOneLine(legs, points, &fault), qPrintable(fault));
    QCOMPARE(rowsInserted.count(), 0);
    QCOMPARE(rowsRemoved.count(), 0);
    QSet<int> redrawn;
    for (const QList<QVariant>& change : qAsConst(rowsChanged)) {
        for (int row = change.at(0).toModelIndex().row(); row <= change.at(1).toModelIndex().row(); row++) {
            redrawn << row;
        }
    }
    QCOMPARE(redrawn, piecesThere);
    const QVector<QGeoPath> after = piecesOf(legs);
    for (int row = 0; row < after.count(); row++) {
        QCOMPARE(after.at(row) == before.at(row), !piecesThere.contains(row));
    }
}

QTEST_MAIN(MissionLegPathsTest)
#include "tst_MissionLegPaths.moc"
