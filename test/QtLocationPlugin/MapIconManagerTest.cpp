/*
 * Checks how MapIconManager keeps two views of the shown icons in step: iconList(), which holds
 * the callers' own MapIcon pointers, one per id, and iconModel(), whose rows are the manager's
 * copies. The tests show, hide or delete icons, then compare the list, the rows and the number of
 * appearanceChanged signals. The list follows within the call, while rows may lag behind until the
 * event loop runs, so the bulk test polls for them. The icons stay owned by the tests, which
 * declare them after the manager so that they are destroyed while it still exists.
 */
#include "MapIconManager.h"

#include "ListModelFeed.h"
#include "QmlObjectListModel.h"

#include <memory>
#include <vector>

#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

// The list of icons other services put on the map.
class MapIconManagerTest : public QObject
{
    Q_OBJECT

private slots:
    void showReplacesBySameId();
    void hideRemovesByIdAndAlwaysSignals();
    void deletedIconLeavesTheList();
    void equality();
    void qmlSeesTheList();
    void mapRowsAreCopiesThatFollowTheList();
    void manyIconsReachTheMapInBatches();
};

// The id decides what is replaced, not the object. Showing an icon again also moves it to the end:
// with b and c listed, showing b gives c, b.
void MapIconManagerTest::showReplacesBySameId()
{
    MapIconManager manager(nullptr, nullptr);
    QSignalSpy changed(&manager, &MapIconManager::appearanceChanged);
    MapIcon a("x", "A", "/a.png", QGeoCoordinate(1, 2));
    MapIcon b("x", "B", "/b.png", QGeoCoordinate(1, 2));
    MapIcon c("y", "C", "/c.png", QGeoCoordinate(3, 4));
    manager.showIcon(&a);
    manager.showIcon(&b);
    QCOMPARE(manager.iconList(), QList<MapIcon*>({ &b }));
    manager.showIcon(&b);
    QCOMPARE(manager.iconList(), QList<MapIcon*>({ &b }));
    manager.showIcon(&c);
    manager.showIcon(&b);
    QCOMPARE(manager.iconList(), QList<MapIcon*>({ &c, &b }));
    // Five showIcon() calls give five signals, including the repeated show of b that left the list
    // as it was.
    QCOMPARE(changed.count(), 5);
}

// Hiding matches by id as well, so another object with id "x" takes a off the list. An id that
// isn't listed changes nothing but still signals.
void MapIconManagerTest::hideRemovesByIdAndAlwaysSignals()
{
    MapIconManager manager(nullptr, nullptr);
    MapIcon a("x", "A", "/a.png", QGeoCoordinate(1, 2));
    MapIcon other("x", "other object", "/o.png", QGeoCoordinate());
    MapIcon unknown("z", "Z", "/z.png", QGeoCoordinate());
    manager.showIcon(&a);
    QSignalSpy changed(&manager, &MapIconManager::appearanceChanged);
    manager.hideIcon(&unknown);
    QCOMPARE(manager.iconList().count(), 1);
    QCOMPARE(changed.count(), 1);
    manager.hideIcon(&other);
    QVERIFY(manager.iconList().isEmpty());
    QCOMPARE(changed.count(), 2);
}

void MapIconManagerTest::deletedIconLeavesTheList()
{
    MapIconManager manager(nullptr, nullptr);
    auto* icon = new MapIcon("x", "A", "/a.png", QGeoCoordinate(1, 2));
    MapIcon kept("k", "K", "/k.png", QGeoCoordinate());
    manager.showIcon(icon);
    manager.showIcon(&kept);
    QSignalSpy changed(&manager, &MapIconManager::appearanceChanged);
    // The list must let go of the icon during the delete itself: the next line compares without
    // running the event loop, and a stale pointer would be left dangling.
    delete icon;
    QCOMPARE(manager.iconList(), QList<MapIcon*>({ &kept }));
    QCOMPARE(changed.count(), 1);
}

void MapIconManagerTest::equality()
{
    QVERIFY(MapIcon("x", "A", "/a.png", QGeoCoordinate(1, 2)) == MapIcon("x", "A", "/a.png", QGeoCoordinate(1, 2)));
    QVERIFY(MapIcon("x", "A", "/a.png", QGeoCoordinate(1, 2)) != MapIcon("x", "A", "/a.png", QGeoCoordinate(1, 2.1)));
    QVERIFY(MapIcon() == MapIcon());
    const MapIcon defaults;
    QCOMPARE(defaults.id(), QStringLiteral("default"));
    QCOMPARE(defaults.icon(), QStringLiteral("/images/OrvLogoFull"));
    // Declared before its two children so that they are destroyed first and detach from it. In the
    // other order the parent would delete objects that live on the stack.
    QObject parent;
    MapIcon original("x", "A", "/a.png", QGeoCoordinate(1, 2), &parent);
    MapIcon copy(original);
    QCOMPARE(copy.parent(), &parent);
    // The copy took over the parent. Without one it still equals the original, so the parent is no
    // part of the comparison.
    copy.setParent(nullptr);
    QVERIFY(copy == original);
}

void MapIconManagerTest::qmlSeesTheList()
{
    MapIconManager manager(nullptr, nullptr);
    MapIcon a("x", "Alpha", "/a.png", QGeoCoordinate(47.1, 8.2));
    manager.showIcon(&a);
    QQmlEngine engine;
    engine.rootContext()->setContextProperty("iconManager", &manager);
    QQmlComponent component(&engine);
    // Both properties are bindings on iconManager.icons, so the count can drop to 0 after
    // hideIcon() only if the manager's change signal reaches QML.
    component.setData("import QtQuick 2.15\nQtObject { property int count: iconManager.icons.length;"
                      " property string first: count > 0 ? iconManager.icons[0].name : \"\" }",
                      QUrl());
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    QCOMPARE(object->property("count").toInt(), 1);
    QCOMPARE(object->property("first").toString(), QStringLiteral("Alpha"));
    manager.hideIcon(&a);
    QCOMPARE(object->property("count").toInt(), 0);
}

// The map's rows are the manager's own copies: they follow shows, replacements and
// hides, and a caller may delete its icon right after hiding it.
void MapIconManagerTest::mapRowsAreCopiesThatFollowTheList()
{
    MapIconManager manager(nullptr, nullptr);
    QmlObjectListModel* rows = manager.iconModel();
    auto* a = new MapIcon("a", "Alpha", "/a.png", QGeoCoordinate(47.1, 8.2));
    MapIcon b("b", "Bravo", "/b.png", QGeoCoordinate(47.2, 8.3));
    manager.showIcon(a);
    manager.showIcon(&b);
    QCOMPARE(rows->count(), 2);
    auto* first = qobject_cast<MapIcon*>((*rows)[0]);
    QVERIFY(first && first != a);
    QVERIFY(*first == *a);
    QCOMPARE(manager.listedIcon("a"), a);

    // Replaced by id: the row shows the new icon, at the end.
    MapIcon a2("a", "Alpha 2", "/a.png", QGeoCoordinate(47.3, 8.4));
    // Bravo moves up to row 0 and the new Alpha becomes row 1, so the count stays at 2.
    manager.showIcon(&a2);
    QCOMPARE(rows->count(), 2);
    QCOMPARE(qobject_cast<MapIcon*>((*rows)[1])->name(), QStringLiteral("Alpha 2"));
    QCOMPARE(manager.listedIcon("a"), &a2);

    // Hidden and deleted at once by its caller: its row goes, nothing dangles.
    manager.hideIcon(&b);
    QCOMPARE(rows->count(), 1);
    QVERIFY(!manager.listedIcon("b"));
    // This icon was already replaced by a2 under the same id, so its deletion must not take a2's
    // row away.
    delete a;
    QCOMPARE(rows->count(), 1);
    QCOMPARE(qobject_cast<MapIcon*>((*rows)[0])->name(), QStringLiteral("Alpha 2"));
    manager.hideIcon(&a2);
    QCOMPARE(rows->count(), 0);
}

// Thousands of icons shown one after the other without a turn of the event loop: the
// list and the index take every one at once, the map's rows come in a few batches.
void MapIconManagerTest::manyIconsReachTheMapInBatches()
{
    MapIconManager manager(nullptr, nullptr);
    QSignalSpy inserted(manager.iconModel(), &QAbstractItemModel::rowsInserted);
    std::vector<std::unique_ptr<MapIcon>> icons;
    constexpr int kIcons = 3000;
    for (int i = 0; i < kIcons; i++) {
        // Each of the 1000 ids comes up three times and the last one shown wins: "u7" is shown for
        // i = 7, 1007 and 2007, so icons[2007] is the one listed.
        icons.push_back(std::make_unique<MapIcon>(QStringLiteral("u%1").arg(i % 1000), QStringLiteral("n%1").arg(i), "/x.png",
                                                  QGeoCoordinate(47.0 + i * 1e-4, 8.0)));
        manager.showIcon(icons.back().get());
    }
    QCOMPARE(manager.iconList().size(), 1000);
    QCOMPARE(manager.listedIcon("u7"), icons[2007].get());
    QVERIFY2(inserted.count() <= ListModelFeed::kImmediateChanges, qPrintable(QString::number(inserted.count())));
    QTRY_COMPARE_WITH_TIMEOUT(manager.iconModel()->count(), 1000, 20000);
    // One rowsInserted signal stands for one batch. The bound is the immediate changes, plus the
    // full batches that 1000 rows need, plus two for incomplete ones.
    QVERIFY2(inserted.count() <= ListModelFeed::kImmediateChanges + 1000 / ListModelFeed::kMaxInsertsPerBatch + 2,
             qPrintable(QString::number(inserted.count())));
    for (int i = 0; i < 1000; i++) {
        auto* row = qobject_cast<MapIcon*>((*manager.iconModel())[i]);
        QVERIFY(row);
        QVERIFY(*row == *manager.listedIcon(row->id()));
    }
    for (int i = 0; i < 1000; i++) {
        // Icons 2000 to 2999 are the ones still listed; the earlier 2000 were replaced.
        manager.hideIcon(icons[size_t(2000 + i)].get());
    }
    QVERIFY(manager.iconList().isEmpty());
    QTRY_COMPARE(manager.iconModel()->count(), 0);
}

QTEST_MAIN(MapIconManagerTest)
#include "MapIconManagerTest.moc"
