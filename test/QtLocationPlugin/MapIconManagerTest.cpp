#include "MapIconManager.h"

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
};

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
    QCOMPARE(changed.count(), 5);
}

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
    QObject parent;
    MapIcon original("x", "A", "/a.png", QGeoCoordinate(1, 2), &parent);
    MapIcon copy(original);
    QCOMPARE(copy.parent(), &parent);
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

QTEST_MAIN(MapIconManagerTest)
#include "MapIconManagerTest.moc"
