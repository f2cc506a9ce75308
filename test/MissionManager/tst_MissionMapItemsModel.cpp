// The items the plan's map makes visuals for: a plan of up to the model's bound shows its
// list as it stands, in its order, at once after every change; a larger one shows those
// in the map's region (a spread share where more lie there), its first item, its
// take-off, its patterns and the selected item, chosen over several turns and its rows coming while a
// share of each turn lasts; a list replaced or let go lets go of its rows at once. Plans of an offline PX4 quadrotor, loaded from waypoint lists
// in a private folder.

#include "PlanItemTestSupport.h"

#include "MissionCommandTree.h"
#include "MissionController.h"
#include "MissionMapItemsModel.h"
#include "PlanMasterController.h"
#include "QmlObjectListModel.h"
#include "VisualMissionItem.h"

#include <QtCore/QTemporaryDir>
#include <QtPositioning/QGeoRectangle>
#include <QtTest/QtTest>

#include <algorithm>
#include <memory>

namespace {

QVector<QObject*> rowsOf(const MissionMapItemsModel& model)
{
    QVector<QObject*> rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        rows << model.data(model.index(row), MissionMapItemsModel::ObjectRole).value<QObject*>();
    }
    return rows;
}

QVector<QObject*> listOf(QmlObjectListModel* list)
{
    QVector<QObject*> objects;
    for (int i = 0; i < list->count(); ++i) {
        objects << list->get(i);
    }
    return objects;
}

// The rows a list of more than the bound comes to: its first item, the selected one, its
// take-off and its patterns, and of its other items inside the region every stride-th, the stride the
// least that leaves no more of them than the bound has room for; in the list's order.
QVector<QObject*> expectedRows(QmlObjectListModel* list, const QGeoRectangle& region, QObject* selected, int bound)
{
    QVector<int> always;
    QVector<int> inside;
    for (int i = 0; i < list->count(); ++i) {
        auto* item = list->value<VisualMissionItem*>(i);
        if (i == 0 || item == selected || !item->isSimpleItem() || item->isTakeoffItem()) {
            always << i;
        } else if (region.isValid() && region.contains(item->coordinate())) {
            inside << i;
        }
    }
    const int room = bound - always.count();
    int stride = 1;
    while (room > 0 && (inside.count() + stride - 1) / stride > room) {
        ++stride;
    }
    QSet<int> shown(always.cbegin(), always.cend());
    for (int k = 0; room > 0 && k < inside.count(); k += stride) {
        shown << inside.at(k);
    }
    QVector<QObject*> rows;
    for (int i = 0; i < list->count(); ++i) {
        if (shown.contains(i)) {
            rows << list->get(i);
        }
    }
    return rows;
}

// What the map's visual of a marker costs the GUI thread in software, for a model whose
// rows the test makes costly.
void makeVisualsCostly(MissionMapItemsModel& model)
{
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, &model, [](const QModelIndex&, int first, int last) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 3 * (last - first + 1)) {
        }
    });
}

// Counts the turns of the event loop while it lives.
class TurnCounter : public QObject
{
public:
    TurnCounter()
    {
        connect(&_timer, &QTimer::timeout, this, [this]() { ++turns; });
        _timer.start(0);
    }
    int turns = 0;

private:
    QTimer _timer;
};

} // namespace

class MissionMapItemsModelTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void smallPlanShowsItsListAsItStands();
    void largePlanShowsABoundedShareOfTheRegion_data();
    void largePlanShowsABoundedShareOfTheRegion();
    void largePlanWithoutARegionShowsThoseAlwaysShown();
    void replacedListLetsGoAtOnce();
    void changeWhileFillingIsFollowed_data();
    void changeWhileFillingIsFollowed();
    void largePlanIsChosenOverSeveralTurns_data();
    void largePlanIsChosenOverSeveralTurns();
    void listLetGoWhileChoosingLeavesNothingRunning_data();
    void listLetGoWhileChoosingLeavesNothingRunning();
    void listDestroyedWhileShownLetsGoOfItsRows_data();
    void listDestroyedWhileShownLetsGoOfItsRows();

private:
    std::unique_ptr<PlanMasterController> _plan(int waypoints);

    PlanItemTestBed _bed;
    std::unique_ptr<MissionCommandTree> _tree;
    std::unique_ptr<QTemporaryDir> _dir;
};

void MissionMapItemsModelTest::initTestCase()
{
    _bed.start();
    _tree = std::make_unique<MissionCommandTree>(_bed.plugins.get());
}

void MissionMapItemsModelTest::cleanupTestCase()
{
    _tree.reset();
    _bed.stop();
}

void MissionMapItemsModelTest::init()
{
    _bed.resetForEditing();
    _dir = std::make_unique<QTemporaryDir>();
    QVERIFY(_dir->isValid());
}

void MissionMapItemsModelTest::cleanup()
{
    _dir.reset();
}

std::unique_ptr<PlanMasterController> MissionMapItemsModelTest::_plan(int waypoints)
{
    return loadedGridPlan(_bed, *_dir, waypoints);
}

// Rows for every item, in the list's order, following inserts and removals at once (the
// names the plan view gives the visuals are their rows).
void MissionMapItemsModelTest::smallPlanShowsItsListAsItStands()
{
    auto plan = _plan(5);
    QVERIFY(plan);
    MissionController* mission = plan->missionController();
    MissionMapItemsModel model;
    model.setItems(mission->visualItems());
    QCOMPARE(rowsOf(model), listOf(mission->visualItems()));

    mission->insertSimpleMissionItem(QGeoCoordinate(47.3990, 8.5470), 3);
    QCOMPARE(rowsOf(model), listOf(mission->visualItems()));
    mission->insertComplexMissionItem(MissionController::surveyComplexItemName(), QGeoCoordinate(47.3995, 8.5480), 2, false);
    QCOMPARE(rowsOf(model), listOf(mission->visualItems()));
    mission->removeVisualItem(4);
    QCOMPARE(rowsOf(model), listOf(mission->visualItems()));
    QCOMPARE(model.rowCount(), 1 + 5 + 1);
    QVERIFY(!model.filling());
}

void MissionMapItemsModelTest::largePlanShowsABoundedShareOfTheRegion_data()
{
    QTest::addColumn<QGeoRectangle>("region");
    QTest::addColumn<int>("inRegion");
    // The plan's items lie from 47.3978 to 47.4374 north and 8.5456 to 8.5576 east.
    QTest::newRow("the whole plan") << QGeoRectangle(QGeoCoordinate(47.45, 8.54), QGeoCoordinate(47.39, 8.56)) << 3000;
    QTest::newRow("a corner of it") << QGeoRectangle(QGeoCoordinate(47.4018, 8.5450), QGeoCoordinate(47.3970, 8.5482)) << 0;
    QTest::newRow("no region yet") << QGeoRectangle() << 0;
}

// A plan of 3,000 waypoints, the bound at 100: no more rows than the bound, the first item
// and the selected one among them wherever it lies, the others inside the region and
// spread over it.
void MissionMapItemsModelTest::largePlanShowsABoundedShareOfTheRegion()
{
    QFETCH(QGeoRectangle, region);
    QFETCH(int, inRegion);
    auto plan = _plan(3000);
    QVERIFY(plan);
    QmlObjectListModel* list = plan->missionController()->visualItems();
    QCOMPARE(list->count(), 3001);

    int inside = 0;
    for (int i = 1; i < list->count(); ++i) {
        inside += region.isValid() && region.contains(list->value<VisualMissionItem*>(i)->coordinate()) ? 1 : 0;
    }
    if (inRegion > 0) {
        QCOMPARE(inside, inRegion);
    }
    // Far from the region unless it holds the whole plan: the plan's last item.
    QObject* selected = list->get(list->count() - 1);

    MissionMapItemsModel model;
    model.setMaxItems(100);
    QList<int> counts;
    connect(&model, &MissionMapItemsModel::countChanged, &model, [&]() { counts << model.rowCount(); });
    model.setRegion(region);
    model.setCurrentItem(selected);
    model.setItems(list);
    QCOMPARE(model.rowCount(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!counts.isEmpty() && !model.filling(), 10000);

    const QVector<QObject*> rows = rowsOf(model);
    QVERIFY2(rows.count() <= 100, qPrintable(QString::number(rows.count())));
    QVERIFY(rows.contains(list->get(0)));
    QVERIFY(rows.contains(selected));
    QCOMPARE(rows.count(), QSet<QObject*>(rows.cbegin(), rows.cend()).count());
    double north = -90, south = 90;
    for (QObject* row : rows) {
        if (row == list->get(0) || row == selected) {
            continue;
        }
        QVERIFY(region.contains(qobject_cast<VisualMissionItem*>(row)->coordinate()));
        north = std::max(north, qobject_cast<VisualMissionItem*>(row)->coordinate().latitude());
        south = std::min(south, qobject_cast<VisualMissionItem*>(row)->coordinate().latitude());
    }
    if (inRegion > 0) {
        // As many as the bound leaves room for, from across the plan.
        QVERIFY(rows.count() >= 90);
        QVERIFY(north - south > 0.03);
    } else if (!region.isValid()) {
        QCOMPARE(rows.count(), 2);
    } else {
        QCOMPARE(rows.count(), inside + 2);
    }

    // A pan: the rows follow the new region once it has settled.
    const QGeoRectangle east(QGeoCoordinate(47.4374, 8.5560), QGeoCoordinate(47.3970, 8.5580));
    model.setRegion(east);
    const auto followsEast = [&]() {
        const QVector<QObject*> shown = rowsOf(model);
        return !model.filling() && shown.count() > 2 && std::all_of(shown.cbegin(), shown.cend(), [&](QObject* row) {
            return row == list->get(0) || row == selected || east.contains(qobject_cast<VisualMissionItem*>(row)->coordinate());
        });
    };
    QTRY_VERIFY_WITH_TIMEOUT(followsEast(), 10000);
    QVERIFY(rowsOf(model).contains(selected));
}

// A plan of 3,000 waypoints with a take-off and a survey among them, and no region (the
// plan view draws the other markers itself): its rows are its first item, its take-off,
// its survey and the selected item, in the list's order, also once another is selected.
void MissionMapItemsModelTest::largePlanWithoutARegionShowsThoseAlwaysShown()
{
    auto plan = _plan(3000);
    QVERIFY(plan);
    MissionController* mission = plan->missionController();
    QmlObjectListModel* list = mission->visualItems();
    QObject* takeoff = mission->insertTakeoffItem(list->value<VisualMissionItem*>(1)->coordinate(), false);
    QVERIFY(takeoff);
    QObject* survey = mission->insertComplexMissionItem(MissionController::surveyComplexItemName(), QGeoCoordinate(47.41, 8.55), 1500, false);
    QVERIFY(survey);
    QCOMPARE(list->count(), 3003);
    QCOMPARE(list->indexOf(takeoff), 1);
    QObject* selected = list->get(2500);

    MissionMapItemsModel model;
    model.setCurrentItem(selected);
    model.setItems(list);
    QTRY_VERIFY_WITH_TIMEOUT(model.rowCount() > 0 && !model.filling(), 10000);
    QCOMPARE(rowsOf(model), (QVector<QObject*> { list->get(0), takeoff, survey, selected }));

    QObject* other = list->get(10);
    model.setCurrentItem(other);
    QTRY_VERIFY_WITH_TIMEOUT(rowsOf(model) == (QVector<QObject*> { list->get(0), takeoff, other, survey }), 10000);
    QVERIFY(!model.filling());
}

// The plan's list replaced (a file opened): the rows of the old one go in the same turn,
// before its items are let go, and the new list's come.
void MissionMapItemsModelTest::replacedListLetsGoAtOnce()
{
    auto plan = _plan(300);
    QVERIFY(plan);
    MissionMapItemsModel model;
    model.setMaxItems(100);
    model.setRegion(QGeoRectangle(QGeoCoordinate(47.45, 8.54), QGeoCoordinate(47.39, 8.56)));
    model.setItems(plan->missionController()->visualItems());
    QTRY_VERIFY_WITH_TIMEOUT(model.rowCount() > 0 && !model.filling(), 10000);

    const QString path = _dir->filePath(QStringLiteral("other.waypoints"));
    QVERIFY(writeFile(path, gridWaypointList(20)));
    connect(plan->missionController(), &MissionController::visualItemsChanged, &model,
            [&]() { model.setItems(plan->missionController()->visualItems()); });
    QVERIFY(plan->loadFromFile(path));
    // Twenty waypoints are within the bound: all of them, at once.
    QCOMPARE(rowsOf(model), listOf(plan->missionController()->visualItems()));
    QTest::qWait(50);
    QCOMPARE(rowsOf(model), listOf(plan->missionController()->visualItems()));
}

void MissionMapItemsModelTest::changeWhileFillingIsFollowed_data()
{
    QTest::addColumn<QString>("phase");
    QTest::addColumn<QString>("change");
    for (const QString& phase : { QStringLiteral("walk"), QStringLiteral("fill") }) {
        const QByteArray when = phase == QLatin1String("walk") ? " while the rows are chosen" : " while the rows come";
        QTest::newRow("the region panned" + when) << phase << QStringLiteral("region");
        QTest::newRow("another item selected" + when) << phase << QStringLiteral("selection");
        QTest::newRow("a wanted item removed" + when) << phase << QStringLiteral("removal");
        QTest::newRow("a shown item removed" + when) << phase << QStringLiteral("shownRemoval");
        QTest::newRow("the bound lowered" + when) << phase << QStringLiteral("bound");
    }
}

// A change made while a large plan's rows are chosen anew (its old rows still shown), or
// while they still come (costly visuals, right after the first of them): the rows end as
// the choice for the plan as it stands then, not as it stood when the change came; a
// shown item removed loses its row at once.
void MissionMapItemsModelTest::changeWhileFillingIsFollowed()
{
    QFETCH(QString, phase);
    QFETCH(QString, change);
    auto plan = _plan(3000);
    QVERIFY(plan);
    MissionController* mission = plan->missionController();
    QmlObjectListModel* list = mission->visualItems();
    const QGeoRectangle whole(QGeoCoordinate(47.45, 8.54), QGeoCoordinate(47.39, 8.56));
    const QGeoRectangle east(QGeoCoordinate(47.4374, 8.5560), QGeoCoordinate(47.3970, 8.5580));
    const QGeoRectangle north(QGeoCoordinate(47.45, 8.54), QGeoCoordinate(47.42, 8.56));

    MissionMapItemsModel model;
    model.setMaxItems(100);
    model.setRegion(whole);
    model.setCurrentItem(list->get(1));
    if (phase == QLatin1String("walk")) {
        // Shown, then chosen anew for the north of the plan.
        model.setItems(list);
        QTRY_VERIFY_WITH_TIMEOUT(model.rowCount() > 0 && !model.filling(), 10000);
        QCOMPARE(rowsOf(model), expectedRows(list, whole, list->get(1), 100));
    } else {
        makeVisualsCostly(model);
    }
    const QVector<QObject*> before = rowsOf(model);

    QObject* removed = nullptr;
    bool changed = false;
    bool rowsKept = true;
    const auto makeChange = [&]() {
        changed = true;
        if (change == QLatin1String("region")) {
            model.setRegion(east);
        } else if (change == QLatin1String("selection")) {
            model.setCurrentItem(list->get(list->count() - 1));
        } else if (change == QLatin1String("bound")) {
            model.setMaxItems(50);
        } else if (change == QLatin1String("removal")) {
            // One the filling would bring next.
            const QVector<QObject*> shown = rowsOf(model);
            for (QObject* object : model.wantedItems()) {
                if (!shown.contains(object)) {
                    removed = object;
                    break;
                }
            }
            QVERIFY(removed);
            mission->removeVisualItem(listOf(list).indexOf(removed));
        } else {
            const QVector<QObject*> shown = rowsOf(model);
            for (QObject* object : shown) {
                if (object != list->get(0) && object != model.currentItem()) {
                    removed = object;
                    break;
                }
            }
            QVERIFY(removed);
            QSignalSpy told(&model, &MissionMapItemsModel::countChanged);
            const int shownBefore = model.rowCount();
            mission->removeVisualItem(listOf(list).indexOf(removed));
            QVERIFY(!rowsOf(model).contains(removed));
            QCOMPARE(model.rowCount(), shownBefore - 1);
            QVERIFY(!told.isEmpty());
        }
    };
    if (phase == QLatin1String("walk")) {
        connect(&model, &MissionMapItemsModel::fillingChanged, &model, [&]() {
            if (!changed && model.filling()) {
                rowsKept = rowsOf(model) == before;
                makeChange();
            }
        });
        model.setRegion(north);
    } else {
        // Once the rows hold one besides the first item and the selected one (a slow
        // machine can bring those two alone in the first turn).
        connect(&model, &MissionMapItemsModel::countChanged, &model, [&]() {
            if (!changed && model.filling() && model.rowCount() > 2) {
                makeChange();
            }
        });
        model.setItems(list);
    }
    QTRY_VERIFY_WITH_TIMEOUT(changed && !model.filling() && rowsOf(model) == model.wantedItems(), 10000);
    QVERIFY(rowsKept);

    const QVector<QObject*> rows = rowsOf(model);
    const QVector<QObject*> objects = listOf(list);
    for (QObject* row : rows) {
        QVERIFY(objects.contains(row));
    }
    QVERIFY(rows.contains(list->get(0)));
    QObject* selected = model.currentItem();
    QVERIFY(rows.contains(selected));
    const QGeoRectangle region = change == QLatin1String("region") ? east : phase == QLatin1String("walk") ? north : whole;
    QCOMPARE(rows, expectedRows(list, region, selected, change == QLatin1String("bound") ? 50 : 100));
    if (change == QLatin1String("region")) {
        for (QObject* row : rows) {
            QVERIFY(row == list->get(0) || row == selected || east.contains(qobject_cast<VisualMissionItem*>(row)->coordinate()));
        }
    } else if (change == QLatin1String("bound")) {
        QVERIFY2(rows.count() <= 50, qPrintable(QString::number(rows.count())));
    } else if (change.endsWith(QLatin1String("emoval"))) {
        QVERIFY(!rows.contains(removed));
    }
    QVERIFY(rows.count() > 2);
}

void MissionMapItemsModelTest::largePlanIsChosenOverSeveralTurns_data()
{
    QTest::addColumn<QGeoRectangle>("region");
    QTest::addColumn<bool>("costlyVisuals");
    const QGeoRectangle whole(QGeoCoordinate(47.45, 8.54), QGeoCoordinate(47.39, 8.56));
    const QGeoRectangle corner(QGeoCoordinate(47.4018, 8.5450), QGeoCoordinate(47.3970, 8.5482));
    QTest::newRow("the whole plan") << whole << false;
    QTest::newRow("the whole plan, costly visuals") << whole << true;
    QTest::newRow("a corner of it") << corner << false;
    QTest::newRow("a corner of it, costly visuals") << corner << true;
    QTest::newRow("no region yet") << QGeoRectangle() << false;
}

// A plan of 10,000 waypoints and a pattern, the bound at 100: its rows come to what the
// test lays for the region, the first item, the pattern and the selection, the same as
// wantedItems() gives, and only after several turns (the list walked a slice a turn), all
// in the list's order. With costly visuals the rows come over several turns, at least one
// a turn; a pan then keeps the old rows until the new ones are chosen.
void MissionMapItemsModelTest::largePlanIsChosenOverSeveralTurns()
{
    QFETCH(QGeoRectangle, region);
    QFETCH(bool, costlyVisuals);
    auto plan = _plan(10000);
    QVERIFY(plan);
    MissionController* mission = plan->missionController();
    QVERIFY(mission->insertComplexMissionItem(MissionController::surveyComplexItemName(), QGeoCoordinate(47.4100, 8.5500), 5000, false));
    QmlObjectListModel* list = mission->visualItems();
    QCOMPARE(list->count(), 10002);
    QVERIFY(list->count() > 4 * MissionMapItemsModel::kChoiceSlice);
    QObject* selected = list->get(list->count() - 1);
    const QVector<QObject*> expected = expectedRows(list, region, selected, 100);
    QVERIFY(expected.contains(list->get(5000)));

    MissionMapItemsModel model;
    model.setMaxItems(100);
    model.setRegion(region);
    model.setCurrentItem(selected);
    if (costlyVisuals) {
        makeVisualsCostly(model);
    }
    TurnCounter counter;
    int firstRowsTurn = -1;
    QList<int> counts;
    connect(&model, &MissionMapItemsModel::countChanged, &model, [&]() {
        if (firstRowsTurn < 0) {
            firstRowsTurn = counter.turns;
        }
        counts << model.rowCount();
    });
    model.setItems(list);
    QCOMPARE(model.rowCount(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!counts.isEmpty() && !model.filling(), 20000);
    QCOMPARE(rowsOf(model), expected);
    QCOMPARE(model.wantedItems(), expected);
    QVERIFY2(firstRowsTurn >= 2, qPrintable(QString::number(firstRowsTurn)));
    int previous = 0;
    for (int count : qAsConst(counts)) {
        QVERIFY2(count > previous, qPrintable(QStringLiteral("%1 rows after %2").arg(count).arg(previous)));
        previous = count;
    }
    if (costlyVisuals) {
        QVERIFY2(counts.count() > 1, qPrintable(QString::number(counts.count())));
    } else {
        return;
    }

    // A pan: the old rows stay while the walk runs, several turns, then the new ones.
    const QGeoRectangle east(QGeoCoordinate(47.4374, 8.5560), QGeoCoordinate(47.3970, 8.5580));
    const QVector<QObject*> before = rowsOf(model);
    int walkStart = -1;
    int firstChange = -1;
    connect(&model, &MissionMapItemsModel::fillingChanged, &model, [&]() {
        if (model.filling() && walkStart < 0) {
            walkStart = counter.turns;
            QCOMPARE(rowsOf(model), before);
        }
    });
    const auto rowsChange = [&]() {
        if (firstChange < 0) {
            firstChange = counter.turns;
        }
    };
    connect(&model, &QAbstractItemModel::rowsRemoved, &model, rowsChange);
    connect(&model, &QAbstractItemModel::rowsInserted, &model, rowsChange);
    connect(&model, &QAbstractItemModel::modelReset, &model, rowsChange);
    model.setRegion(east);
    const QVector<QObject*> panned = expectedRows(list, east, selected, 100);
    QTRY_VERIFY_WITH_TIMEOUT(walkStart >= 0 && !model.filling(), 20000);
    QCOMPARE(rowsOf(model), panned);
    QVERIFY2(firstChange - walkStart >= 2, qPrintable(QStringLiteral("walk from turn %1, rows changed in turn %2").arg(walkStart).arg(firstChange)));
}

void MissionMapItemsModelTest::listLetGoWhileChoosingLeavesNothingRunning_data()
{
    QTest::addColumn<bool>("destroyed");
    QTest::newRow("the list let go") << false;
    QTest::newRow("the list destroyed") << true;
}

// A large plan's list let go, or destroyed with its plan, while its rows are chosen anew:
// the rows go, the model ends not filling and makes no more changes in the turns after.
void MissionMapItemsModelTest::listLetGoWhileChoosingLeavesNothingRunning()
{
    QFETCH(bool, destroyed);
    auto plan = _plan(10000);
    QVERIFY(plan);
    QmlObjectListModel* list = plan->missionController()->visualItems();
    MissionMapItemsModel model;
    model.setMaxItems(100);
    model.setRegion(QGeoRectangle(QGeoCoordinate(47.45, 8.54), QGeoCoordinate(47.39, 8.56)));
    model.setItems(list);
    QTRY_VERIFY_WITH_TIMEOUT(model.rowCount() > 0 && !model.filling(), 20000);

    bool letGo = false;
    connect(&model, &MissionMapItemsModel::fillingChanged, &model, [&]() {
        if (letGo || !model.filling()) {
            return;
        }
        letGo = true;
        if (destroyed) {
            plan.reset();
        } else {
            model.setItems(nullptr);
        }
    });
    model.setCurrentItem(list->get(list->count() - 1));
    QTRY_VERIFY_WITH_TIMEOUT(letGo && !model.items() && !model.filling(), 20000);
    QCOMPARE(model.rowCount(), 0);

    int told = 0;
    for (const auto signal : { &MissionMapItemsModel::countChanged, &MissionMapItemsModel::fillingChanged }) {
        connect(&model, signal, &model, [&]() { ++told; });
    }
    TurnCounter counter;
    QTRY_VERIFY_WITH_TIMEOUT(counter.turns >= 10, 10000);
    QCOMPARE(told, 0);
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(!model.filling());
}

void MissionMapItemsModelTest::listDestroyedWhileShownLetsGoOfItsRows_data()
{
    QTest::addColumn<int>("maxItems");
    QTest::addColumn<bool>("plansOwnList");
    QTest::newRow("the plan's list, shown whole") << MissionMapItemsModel::kDefaultMaxItems << true;
    QTest::newRow("the plan's list, shown in part") << 10 << true;
    QTest::newRow("a list of the plan's items, shown whole") << MissionMapItemsModel::kDefaultMaxItems << false;
    QTest::newRow("a list of the plan's items, shown in part") << 10 << false;
}

// A list destroyed while its rows stand and nothing is pending (the plan closed, or a list
// that only holds others' items): the rows go with it at once, none left pointing into it.
void MissionMapItemsModelTest::listDestroyedWhileShownLetsGoOfItsRows()
{
    QFETCH(int, maxItems);
    QFETCH(bool, plansOwnList);
    auto plan = _plan(50);
    QVERIFY(plan);
    QmlObjectListModel* list = plan->missionController()->visualItems();
    std::unique_ptr<QmlObjectListModel> others;
    if (!plansOwnList) {
        others = std::make_unique<QmlObjectListModel>();
        for (int i = 0; i < list->count(); ++i) {
            others->append(list->get(i));
        }
        list = others.get();
    }
    MissionMapItemsModel model;
    model.setMaxItems(maxItems);
    model.setRegion(QGeoRectangle(QGeoCoordinate(47.45, 8.54), QGeoCoordinate(47.39, 8.56)));
    model.setItems(list);
    QTRY_VERIFY_WITH_TIMEOUT(model.rowCount() > 0 && !model.filling(), 20000);
    // Whatever was scheduled has run.
    TurnCounter counter;
    QTRY_VERIFY_WITH_TIMEOUT(counter.turns >= 3, 10000);
    QVERIFY(model.rowCount() > 0);

    if (plansOwnList) {
        plan.reset();
    } else {
        others.reset();
    }
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.items(), nullptr);
}

QTEST_MAIN(MissionMapItemsModelTest)
#include "tst_MissionMapItemsModel.moc"
