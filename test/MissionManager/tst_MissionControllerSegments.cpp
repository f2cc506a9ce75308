// The flight-path segments of a large plan: made over several turns of the event loop, the
// segments shown until then staying whole, then all of them at once; a change of the plan
// while they are being made ends with the segments of the plan as it is then, and a plan
// let go meanwhile leaves nothing running. Plans of an offline PX4 quadrotor, loaded from
// waypoint lists in a private folder.

#include "PlanItemTestSupport.h"

#include "FlightPathSegment.h"
#include "MissionCommandTree.h"
#include "MissionController.h"
#include "PlanMasterController.h"
#include "QmlObjectListModel.h"
#include "SimpleMissionItem.h"
#include "VisualMissionItem.h"

#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// Large enough that its segments take several turns to make.
constexpr int kLargePlan = 8000;

// The planned home of the grid plans.
const QGeoCoordinate kHome(47.397742, 8.545594);

struct Leg {
    QGeoCoordinate from;
    QGeoCoordinate to;
};

bool samePlace(const QGeoCoordinate& a, const QGeoCoordinate& b)
{
    return a.isValid() && b.isValid() && a.distanceTo(b) < 0.01;
}

// The legs through the given grid waypoints, in their order.
QVector<Leg> legsThrough(const QVector<int>& waypoints)
{
    QVector<Leg> legs;
    for (int i = 1; i < waypoints.count(); i++) {
        legs.append({ gridWaypoint(waypoints.at(i - 1)), gridWaypoint(waypoints.at(i)) });
    }
    return legs;
}

QVector<int> waypointsUpTo(int n)
{
    QVector<int> waypoints;
    for (int i = 1; i <= n; i++) {
        waypoints.append(i);
    }
    return waypoints;
}

// Where the shown segments differ from the legs (empty when they are the same).
QString legsDiffer(QmlObjectListModel* segments, const QVector<Leg>& legs)
{
    if (segments->count() != legs.count()) {
        return QStringLiteral("%1 segments, %2 legs").arg(segments->count()).arg(legs.count());
    }
    for (int i = 0; i < legs.count(); i++) {
        auto* segment = segments->value<FlightPathSegment*>(i);
        if (!segment || !samePlace(segment->coordinate1(), legs.at(i).from) || !samePlace(segment->coordinate2(), legs.at(i).to)) {
            return QStringLiteral("segment %1").arg(i);
        }
    }
    return QString();
}

QList<QObject*> shown(QmlObjectListModel* segments)
{
    QList<QObject*> objects;
    for (int i = 0; i < segments->count(); i++) {
        objects.append(segments->get(i));
    }
    return objects;
}

// The controller's own segments that no list shows and that are not the leg back home: none
// once what a replaced plan or a build given up left has gone.
int segmentsNotShown(MissionController* mission)
{
    QSet<QObject*> shownSegments;
    for (QmlObjectListModel* list : { mission->simpleFlightPathSegments(), mission->directionArrows() }) {
        for (int i = 0; i < list->count(); i++) {
            shownSegments.insert(list->get(i));
        }
    }
    shownSegments.insert(mission->endToHomeSegment());
    int notShown = 0;
    for (FlightPathSegment* segment : mission->findChildren<FlightPathSegment*>(QString(), Qt::FindDirectChildrenOnly)) {
        notShown += shownSegments.contains(segment) ? 0 : 1;
    }
    return notShown;
}

QList<QPointer<QObject>> guarded(const QList<QObject*>& objects)
{
    QList<QPointer<QObject>> pointers;
    for (QObject* object : objects) {
        pointers.append(object);
    }
    return pointers;
}

bool allAlive(const QList<QPointer<QObject>>& pointers)
{
    return std::none_of(pointers.cbegin(), pointers.cend(), [](const QPointer<QObject>& object) { return object.isNull(); });
}

// Runs a check at every turn of the event loop while it lives.
class EveryTurn
{
public:
    explicit EveryTurn(std::function<void()> check)
    {
        _timer.setInterval(0);
        QObject::connect(&_timer, &QTimer::timeout, [check]() { check(); });
        _timer.start();
    }

private:
    QTimer _timer;
};

} // namespace

class MissionControllerSegmentsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void largePlanSegmentsComeWholeOverSeveralTurns();
    void changeWhileBuildingEndsWithThePlanAsItIs_data();
    void changeWhileBuildingEndsWithThePlanAsItIs();
    void buildGivenUpLetsGoOfWhatItMade_data();
    void buildGivenUpLetsGoOfWhatItMade();
    void steadyRequestsStillEndInSegments();
    void planLetGoWhileBuildingLeavesNothingRunning();

private:
    std::unique_ptr<PlanMasterController> _loadedPlan(int waypoints);
    bool _load(PlanMasterController* plan, int waypoints);

    PlanItemTestBed _bed;
    std::unique_ptr<MissionCommandTree> _tree;
    std::unique_ptr<QTemporaryDir> _dir;
};

void MissionControllerSegmentsTest::initTestCase()
{
    _bed.start();
    _tree = std::make_unique<MissionCommandTree>(_bed.plugins.get());
}

void MissionControllerSegmentsTest::cleanupTestCase()
{
    _tree.reset();
    _bed.stop();
}

void MissionControllerSegmentsTest::init()
{
    _bed.resetForEditing();
    _dir = std::make_unique<QTemporaryDir>();
    QVERIFY(_dir->isValid());
}

void MissionControllerSegmentsTest::cleanup()
{
    _dir.reset();
}

bool MissionControllerSegmentsTest::_load(PlanMasterController* plan, int waypoints)
{
    const QString path = _dir->filePath(QStringLiteral("route%1.waypoints").arg(waypoints));
    return writeFile(path, gridWaypointList(waypoints)) && plan->loadFromFile(path);
}

// A plan of the given grid waypoints, its segments made.
std::unique_ptr<PlanMasterController> MissionControllerSegmentsTest::_loadedPlan(int waypoints)
{
    auto plan = loadedGridPlan(_bed, *_dir, waypoints);
    if (!plan) {
        return nullptr;
    }
    MissionController* mission = plan->missionController();
    QTest::qWaitFor([&]() {
        return mission->visualItems()->count() == waypoints + 1 && !mission->segmentBuildRunning()
               && mission->simpleFlightPathSegments()->count() == waypoints - 1;
    }, 120000);
    return plan;
}

// A large plan opened over another: the other's segments leave the map at once (a new
// plan is not shown with the old one's legs), while the new ones are made over several
// turns; then the new ones, a leg between each two waypoints, come in one step and the
// old ones are gone.
void MissionControllerSegmentsTest::largePlanSegmentsComeWholeOverSeveralTurns()
{
    auto plan = _loadedPlan(kLargePlan);
    QVERIFY(plan);
    MissionController* mission = plan->missionController();
    QmlObjectListModel* segments = mission->simpleFlightPathSegments();
    QVERIFY2(legsDiffer(segments, legsThrough(waypointsUpTo(kLargePlan))).isEmpty(),
             qPrintable(legsDiffer(segments, legsThrough(waypointsUpTo(kLargePlan)))));

    const QList<QObject*> before = shown(segments);
    const QList<QPointer<QObject>> old = guarded(before);
    int buildingTurns = 0;
    bool noneShownWhileBuilding = true;
    // Once the new list is shown, its segments stay while the old ones go.
    QList<QPointer<QObject>> shownAfter;
    bool shownStayed = true;
    EveryTurn watch([&]() {
        if (mission->segmentBuildRunning()) {
            ++buildingTurns;
            noneShownWhileBuilding = noneShownWhileBuilding && shown(segments).isEmpty();
        } else if (!shown(segments).isEmpty() && shown(segments) != before) {
            if (shownAfter.isEmpty()) {
                shownAfter = guarded(shown(segments));
            }
            shownStayed = shownStayed && allAlive(shownAfter);
        }
    });
    QSignalSpy resets(segments, &QAbstractItemModel::modelReset);

    constexpr int kOther = kLargePlan + 500;
    QVERIFY(_load(plan.get(), kOther));
    const QVector<Leg> expected = legsThrough(waypointsUpTo(kOther));
    QTRY_VERIFY_WITH_TIMEOUT(mission->visualItems()->count() == kOther + 1 && !mission->segmentBuildRunning()
                                 && legsDiffer(segments, expected).isEmpty(),
                             120000);

    QVERIFY2(buildingTurns >= 2, qPrintable(QString::number(buildingTurns)));
    QVERIFY(noneShownWhileBuilding);
    // The old list went in one step and the new one came in one.
    QCOMPARE(resets.count(), 2);
    // The replaced legs go too, a batch a turn, and nothing else of the controller's.
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(old.cbegin(), old.cend(), [](const QPointer<QObject>& segment) { return segment.isNull(); }),
                             60000);
    QTRY_COMPARE_WITH_TIMEOUT(segmentsNotShown(mission), 0, 60000);
    QVERIFY(shownStayed);
    QCOMPARE(shownAfter.count(), expected.count());
    QVERIFY(allAlive(shownAfter));
    QVERIFY2(legsDiffer(segments, expected).isEmpty(), qPrintable(legsDiffer(segments, expected)));
    // Each waypoint holds the leg that leaves it; the last holds none.
    for (int i = 1; i <= kOther; i++) {
        QCOMPARE(static_cast<QObject*>(mission->visualItems()->value<VisualMissionItem*>(i)->simpleFlightPathSegment()),
                 i < kOther ? segments->get(i - 1) : nullptr);
    }
}

void MissionControllerSegmentsTest::changeWhileBuildingEndsWithThePlanAsItIs_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QVector<int>>("waypoints");
    QTest::addColumn<bool>("returnsHome");

    constexpr int k = kLargePlan / 2;
    QVector<int> withoutK = waypointsUpTo(kLargePlan);
    withoutK.remove(k - 1);
    QTest::newRow("waypoint removed") << QStringLiteral("remove") << withoutK << false;
    // The legs end at the return, and one goes back home from the waypoint before it.
    QTest::newRow("waypoint becomes a return") << QStringLiteral("return") << waypointsUpTo(k - 1) << true;
    // Another waypoint: the walk begins again, the segments it made are taken back.
    QTest::newRow("waypoint moved") << QStringLiteral("move") << waypointsUpTo(kLargePlan) << false;
    QTest::newRow("plan cleared") << QStringLiteral("clear") << QVector<int>() << false;
}

// A change while the segments are being made ends with the segments of the plan as it is
// after the change; no list of the plan before it is shown on the way.
void MissionControllerSegmentsTest::changeWhileBuildingEndsWithThePlanAsItIs()
{
    QFETCH(QString, change);
    QFETCH(QVector<int>, waypoints);
    QFETCH(bool, returnsHome);

    auto plan = loadedGridPlan(_bed, *_dir, kLargePlan);
    QVERIFY(plan);
    MissionController* mission = plan->missionController();
    QmlObjectListModel* segments = mission->simpleFlightPathSegments();

    constexpr int k = kLargePlan / 2;
    const QGeoCoordinate moved(47.41, 8.56, 30);
    bool changed = false;
    QVector<int> countsShown;
    connect(segments, &QAbstractItemModel::modelReset, this, [&]() {
        if (changed) {
            countsShown.append(segments->count());
        }
    });
    EveryTurn watch([&]() {
        if (changed || !mission->segmentBuildRunning() || mission->visualItems()->count() != kLargePlan + 1) {
            return;
        }
        changed = true;
        if (change == QLatin1String("remove")) {
            mission->removeVisualItem(k);
        } else if (change == QLatin1String("return")) {
            qobject_cast<SimpleMissionItem*>(mission->visualItems()->get(k))->setCommand(MAV_CMD_NAV_RETURN_TO_LAUNCH);
        } else if (change == QLatin1String("move")) {
            mission->visualItems()->value<VisualMissionItem*>(k)->setCoordinate(moved);
        } else {
            mission->removeAll();
        }
    });

    QVector<Leg> expected = legsThrough(waypoints);
    if (change == QLatin1String("move")) {
        expected[k - 2].to = moved;
        expected[k - 1].from = moved;
    }
    if (returnsHome) {
        expected.append({ gridWaypoint(waypoints.last()), kHome });
    }
    QTRY_VERIFY_WITH_TIMEOUT(changed && !mission->segmentBuildRunning() && legsDiffer(segments, expected).isEmpty(), 120000);
    // Nothing more is on its way.
    QTest::qWait(0);
    QVERIFY(!mission->segmentBuildRunning());
    QVERIFY2(legsDiffer(segments, expected).isEmpty(), qPrintable(legsDiffer(segments, expected)));
    for (int count : qAsConst(countsShown)) {
        QCOMPARE(count, expected.count());
    }
    auto* endToHome = mission->endToHomeSegment();
    QCOMPARE(endToHome != nullptr, returnsHome);
    if (returnsHome) {
        QCOMPARE(static_cast<QObject*>(endToHome), segments->get(segments->count() - 1));
        QVERIFY(samePlace(endToHome->coordinate2(), kHome));
    }
    // What the walks given up made goes; what is shown stays.
    const QList<QPointer<QObject>> shownNow = guarded(shown(segments));
    QTRY_COMPARE_WITH_TIMEOUT(segmentsNotShown(mission), 0, 60000);
    QVERIFY(allAlive(shownNow));
}

void MissionControllerSegmentsTest::buildGivenUpLetsGoOfWhatItMade_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("waypoints");
    QTest::newRow("plan cleared") << QStringLiteral("clear") << 0;
    QTest::newRow("another plan opened") << QStringLiteral("open") << kLargePlan / 2;
}

// A large plan opened over another, its build given up once it has made more segments than
// go in one turn: those segments go over the turns after, with the replaced plan's, and the
// plan ends with the segments of the change.
void MissionControllerSegmentsTest::buildGivenUpLetsGoOfWhatItMade()
{
    QFETCH(QString, change);
    QFETCH(int, waypoints);

    auto plan = _loadedPlan(kLargePlan);
    QVERIFY(plan);
    MissionController* mission = plan->missionController();
    QmlObjectListModel* segments = mission->simpleFlightPathSegments();
    const QList<QPointer<QObject>> replaced = guarded(shown(segments));

    constexpr int kOther = kLargePlan + 500;
    constexpr int kMadeBeforeChange = 1500;
    bool changed = false;
    bool opened = true;
    QList<QPointer<QObject>> made;
    EveryTurn watch([&]() {
        if (changed || !mission->segmentBuildRunning() || mission->visualItems()->count() != kOther + 1) {
            return;
        }
        if (segmentsNotShown(mission) < kMadeBeforeChange) {
            return;
        }
        changed = true;
        const QList<QObject*> shownSegments = shown(segments);
        for (FlightPathSegment* segment : mission->findChildren<FlightPathSegment*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (!shownSegments.contains(segment)) {
                made.append(segment);
            }
        }
        if (change == QLatin1String("clear")) {
            mission->removeAll();
        } else {
            opened = _load(plan.get(), waypoints);
        }
    });
    QVERIFY(_load(plan.get(), kOther));

    const QVector<Leg> expected = legsThrough(waypointsUpTo(waypoints));
    QTRY_VERIFY_WITH_TIMEOUT(changed && mission->visualItems()->count() == waypoints + 1 && !mission->segmentBuildRunning()
                                 && legsDiffer(segments, expected).isEmpty(),
                             120000);
    QVERIFY(opened);
    QVERIFY(made.count() >= kMadeBeforeChange);
    const QList<QPointer<QObject>> shownNow = guarded(shown(segments));
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(made.cbegin(), made.cend(), [](const QPointer<QObject>& segment) { return segment.isNull(); }),
                             60000);
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(replaced.cbegin(), replaced.cend(), [](const QPointer<QObject>& segment) { return segment.isNull(); }),
                             60000);
    QTRY_COMPARE_WITH_TIMEOUT(segmentsNotShown(mission), 0, 60000);
    QVERIFY(allAlive(shownNow));
    QVERIFY2(legsDiffer(segments, expected).isEmpty(), qPrintable(legsDiffer(segments, expected)));
}

// A waypoint dragged on, a request every turn, while the segments are being made: they
// still arrive, and follow the waypoint to where it is left. The plan is large enough
// that a walk over it takes several turns even when it makes no segment.
void MissionControllerSegmentsTest::steadyRequestsStillEndInSegments()
{
    constexpr int kPlan = 4 * kLargePlan;
    auto plan = loadedGridPlan(_bed, *_dir, kPlan);
    QVERIFY(plan);
    MissionController* mission = plan->missionController();
    QmlObjectListModel* segments = mission->simpleFlightPathSegments();

    constexpr int k = kPlan / 2;
    int moves = 0;
    bool built = false;
    QGeoCoordinate at;
    EveryTurn drag([&]() {
        if (built || mission->visualItems()->count() != kPlan + 1) {
            return;
        }
        if (!mission->segmentBuildRunning()) {
            // The drag begins while the segments are being made, and ends once they are.
            built = moves > 0;
            return;
        }
        ++moves;
        at = QGeoCoordinate(47.41 + moves * 0.00001, 8.56, 30);
        mission->visualItems()->value<VisualMissionItem*>(k)->setCoordinate(at);
    });
    QTRY_VERIFY_WITH_TIMEOUT(built, 120000);
    QVERIFY2(moves >= 2, qPrintable(QString::number(moves)));

    QVector<Leg> expected = legsThrough(waypointsUpTo(kPlan));
    expected[k - 2].to = at;
    expected[k - 1].from = at;
    QTRY_VERIFY_WITH_TIMEOUT(legsDiffer(segments, expected).isEmpty(), 120000);
}

// A plan let go while its segments are being made takes them with it: nothing of the
// build is left to run in the turns after.
void MissionControllerSegmentsTest::planLetGoWhileBuildingLeavesNothingRunning()
{
    auto plan = loadedGridPlan(_bed, *_dir, kLargePlan);
    QVERIFY(plan);
    QPointer<MissionController> mission = plan->missionController();
    int turnsAfter = 0;
    EveryTurn watch([&]() {
        if (plan && mission->segmentBuildRunning()) {
            plan.reset();
        } else if (!plan) {
            ++turnsAfter;
        }
    });
    QTRY_VERIFY_WITH_TIMEOUT(!plan, 120000);
    QVERIFY(!mission);
    QTRY_VERIFY(turnsAfter >= 20);
}

QTEST_MAIN(MissionControllerSegmentsTest)
#include "tst_MissionControllerSegments.moc"
