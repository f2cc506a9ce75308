// The items the plan's map makes visuals for: a plan of up to the model's bound shows its
// list as it stands, in its order, at once after every change; a larger one shows those
// in the map's region (a spread share where more lie there), its first item, its
// patterns and the selected item, its rows coming a batch a turn; a list replaced lets
// go of its rows at once. Plans of an offline PX4 quadrotor, loaded from waypoint lists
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
    void replacedListLetsGoAtOnce();
    void changeWhileFillingIsFollowed_data();
    void changeWhileFillingIsFollowed();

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
// spread over it; no turn brings more than a batch of rows.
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
    int previous = 0;
    for (int count : qAsConst(counts)) {
        QVERIFY2(count - previous <= MissionMapItemsModel::kInsertBatch, qPrintable(QStringLiteral("%1 rows in one turn").arg(count - previous)));
        previous = count;
    }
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
    QTest::addColumn<QString>("change");
    QTest::newRow("the region panned") << QStringLiteral("region");
    QTest::newRow("another item selected") << QStringLiteral("selection");
    QTest::newRow("a wanted item removed") << QStringLiteral("removal");
    QTest::newRow("the bound lowered") << QStringLiteral("bound");
}

// A change made while a large plan's rows still come, right after the first batch: the
// rows end as the model's choice for the plan as it stands then, not as it stood when
// the filling began.
void MissionMapItemsModelTest::changeWhileFillingIsFollowed()
{
    QFETCH(QString, change);
    auto plan = _plan(3000);
    QVERIFY(plan);
    MissionController* mission = plan->missionController();
    QmlObjectListModel* list = mission->visualItems();
    const QGeoRectangle whole(QGeoCoordinate(47.45, 8.54), QGeoCoordinate(47.39, 8.56));
    const QGeoRectangle east(QGeoCoordinate(47.4374, 8.5560), QGeoCoordinate(47.3970, 8.5580));

    MissionMapItemsModel model;
    model.setMaxItems(100);
    model.setRegion(whole);
    model.setCurrentItem(list->get(1));
    QObject* removed = nullptr;
    bool changed = false;
    connect(&model, &MissionMapItemsModel::fillingChanged, &model, [&]() {
        if (changed || !model.filling()) {
            return;
        }
        changed = true;
        if (change == QLatin1String("region")) {
            model.setRegion(east);
        } else if (change == QLatin1String("selection")) {
            model.setCurrentItem(list->get(list->count() - 1));
        } else if (change == QLatin1String("bound")) {
            model.setMaxItems(50);
        } else {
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
        }
    });
    model.setItems(list);
    QTRY_VERIFY_WITH_TIMEOUT(changed && !model.filling() && rowsOf(model) == model.wantedItems(), 10000);

    const QVector<QObject*> rows = rowsOf(model);
    const QVector<QObject*> objects = listOf(list);
    for (QObject* row : rows) {
        QVERIFY(objects.contains(row));
    }
    QVERIFY(rows.contains(list->get(0)));
    QObject* selected = model.currentItem();
    QVERIFY(rows.contains(selected));
    if (change == QLatin1String("region")) {
        for (QObject* row : rows) {
            QVERIFY(row == list->get(0) || row == selected || east.contains(qobject_cast<VisualMissionItem*>(row)->coordinate()));
        }
    } else if (change == QLatin1String("bound")) {
        QVERIFY2(rows.count() <= 50, qPrintable(QString::number(rows.count())));
    } else if (change == QLatin1String("removal")) {
        QVERIFY(!rows.contains(removed));
    }
    QVERIFY(rows.count() > 2);
}

QTEST_MAIN(MissionMapItemsModelTest)
#include "tst_MissionMapItemsModel.moc"
