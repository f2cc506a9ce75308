#include "VehicleScreen.h"

#include "CustomFirmwarePlugin.h"
#include "MissionCommandTree.h"
#include "MissionItem.h"
#include "MissionSettingsItem.h"
#include "PlanMasterController.h"
#include "PlanViewSettings.h"
#include "SimpleMissionItem.h"
#include "TakeoffMissionItem.h"

#include <QtCore/QLineF>
#include <QtQuick/QQuickWindow>

#include <memory>

// The plan's map visuals of simple items, of the mission's first item (the planned home)
// and of the takeoff item, over real items made for the offline-editing vehicle of a real
// multi-vehicle manager, on a Qt Location map in a window: each marker stands where the
// map puts its item's coordinate, follows the item when the item moves, and moves the
// item (through the item's own setters) when the operator drags it. Pictures go to the
// build tree.
class MissionItemMapVisualsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void simpleItemOnItsPoint_data();
    void simpleItemOnItsPoint();
    void takeoffWhereItLaunches();
    void takeoffAwayFromItsLaunch();
    void takeoffCaptionSaysWhatItsPointIs_data();
    void takeoffCaptionSaysWhatItsPointIs();
    void takeoffPlacedByAClick_data();
    void takeoffPlacedByAClick();

private:
    // The offline-editing vehicle of that model and a plan for it; the map in a window.
    void _start(const QString& model);
    // The visual the item names, on the map, showing the item.
    QQuickItem* _showVisual(VisualMissionItem* item);
    QQuickItem* _named(const QString& name) const;
    QPointF _pixelOf(const QGeoCoordinate& coordinate) const;
    QGeoCoordinate _coordinateAt(const QPointF& pixel) const;
    // Where a marker's anchor (the point that stands on its coordinate) is drawn.
    QPointF _shownAt(QQuickItem* marker) const;
    // Presses on from, moves to to in steps, lets go.
    void _drag(const QPointF& from, const QPointF& to);
    void _picture(const QString& name);

    ScreensEnvironment*                   _env = nullptr;
    std::unique_ptr<SettingsManager>      _settings;
    std::unique_ptr<MissionCommandTree>   _commands;
    VehicleScreen                         _screen;
    std::unique_ptr<QQuickWindow>         _window;
    QQuickItem*                           _map = nullptr;
    std::unique_ptr<PlanMasterController> _plan;
    std::unique_ptr<MissionSettingsItem>  _home;
    std::unique_ptr<VisualMissionItem>    _item;
    QQuickItem*                           _visual = nullptr;
};

static const QGeoCoordinate kCentre(47.3705, 8.5505);

static bool closeTo(const QPointF& a, const QPointF& b, double pixels)
{
    return QLineF(a, b).length() <= pixels;
}

static QString describe(const QPointF& p)
{
    return QStringLiteral("(%1, %2)").arg(p.x()).arg(p.y());
}

void MissionItemMapVisualsTest::initTestCase()
{
    _env = new ScreensEnvironment(QStringLiteral("MissionItemMapVisualsTest"));
    static CustomFirmwarePluginFactory factory;
    Q_UNUSED(factory)
    // The program's command metadata: the items' names, abbreviations and which commands
    // have a place.
    _commands = std::make_unique<MissionCommandTree>();
}

void MissionItemMapVisualsTest::cleanupTestCase()
{
    _commands.reset();
    delete _env;
}

void MissionItemMapVisualsTest::init()
{
    QSettings().clear();
    _settings.reset(makeSettingsManager());
    ScreensGlobal::settings = _settings.get();
    _settings->planViewSettings()->defaultMissionItemAltitude()->setRawValue(50.0);
}

void MissionItemMapVisualsTest::cleanup()
{
    delete _visual;
    _visual = nullptr;
    _item.reset();
    _home.reset();
    _plan.reset();
    const QStringList messages = _screen.closeWindow(_window);
    _map = nullptr;
    ScreensGlobal::settings = nullptr;
    _settings.reset();
    QCOMPARE(messages, QStringList());
}

void MissionItemMapVisualsTest::_start(const QString& model)
{
    _screen.openOfflineEditingFixture(_settings->appSettings());
    MultiVehicleManager& manager = _screen.fixture->manager;
    const int index = manager.knownVehicleModels().indexOf(model);
    QVERIFY2(index >= 0, qPrintable(model));
    manager.setKnownVehicleModelsIndex(index);
    _plan = std::make_unique<PlanMasterController>(manager.offlineEditingVehicle());
    _home = std::make_unique<MissionSettingsItem>(_plan.get(), false, nullptr);

    // A map such as the plan view's: the visuals only need its projection, so it draws
    // no tiles.
    _screen.engine = new RecordingEngine;
    QQmlComponent component(_screen.engine);
    component.setData(R"(
        import QtQuick 2.15
        import QtLocation 5.15
        import QtPositioning 5.15
        Map {
            objectName: "planMap"
            plugin: Plugin { name: "itemsoverlay" }
            color: "#e8e4d8"
            copyrightsVisible: false
            gesture.enabled: true
            // A pan stops where it is let go.
            gesture.acceptedGestures: MapGestureArea.PanGesture | MapGestureArea.PinchGesture
        })", QUrl(QStringLiteral("qrc:/qml/PlanMapUnderTest.qml")));
    _screen.item = component.create();
    QVERIFY2(_screen.item, qPrintable(component.errorString()));
    _map = qobject_cast<QQuickItem*>(_screen.item);
    _window.reset(new QQuickWindow);
    _window->resize(800, 600);
    _map->setParentItem(_window->contentItem());
    _map->setSize(QSizeF(800, 600));
    _map->setProperty("zoomLevel", 18.0);
    _map->setProperty("center", QVariant::fromValue(kCentre));
    _window->show();
    QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
}

QQuickItem* MissionItemMapVisualsTest::_showVisual(VisualMissionItem* item)
{
    QQmlComponent component(_screen.engine, QUrl(QStringLiteral("qrc:/qml/") + item->mapVisualQML()));
    QObject* object = component.beginCreate(_screen.engine->rootContext());
    if (!object) {
        qWarning() << component.errorString();
        return nullptr;
    }
    object->setProperty("map", QVariant::fromValue<QObject*>(_map));
    object->setProperty("missionItem", QVariant::fromValue<QObject*>(item));
    component.completeCreate();
    auto* visual = qobject_cast<QQuickItem*>(object);
    visual->setParentItem(_map);
    QTest::qWait(50);
    return visual;
}

QQuickItem* MissionItemMapVisualsTest::_named(const QString& name) const
{
    return qobject_cast<QQuickItem*>(findNamed(_map, name));
}

QPointF MissionItemMapVisualsTest::_pixelOf(const QGeoCoordinate& coordinate) const
{
    QPointF point;
    QMetaObject::invokeMethod(_map, "fromCoordinate", Q_RETURN_ARG(QPointF, point), Q_ARG(QGeoCoordinate, coordinate),
                              Q_ARG(bool, false));
    return point;
}

QGeoCoordinate MissionItemMapVisualsTest::_coordinateAt(const QPointF& pixel) const
{
    QGeoCoordinate coordinate;
    QMetaObject::invokeMethod(_map, "toCoordinate", Q_RETURN_ARG(QGeoCoordinate, coordinate), Q_ARG(QPointF, pixel),
                              Q_ARG(bool, false));
    return coordinate;
}

QPointF MissionItemMapVisualsTest::_shownAt(QQuickItem* marker) const
{
    return marker->mapToItem(_map, marker->property("anchorPoint").toPointF());
}

void MissionItemMapVisualsTest::_drag(const QPointF& from, const QPointF& to)
{
    const QPoint start = _map->mapToScene(from).toPoint();
    const QPoint end = _map->mapToScene(to).toPoint();
    QTest::mousePress(_window.get(), Qt::LeftButton, Qt::NoModifier, start);
    for (int step = 1; step <= 10; ++step) {
        QTest::mouseMove(_window.get(), start + (end - start) * step / 10, 10);
    }
    QTest::mouseRelease(_window.get(), Qt::LeftButton, Qt::NoModifier, end, 10);
    QTest::qWait(50);
}

void MissionItemMapVisualsTest::_picture(const QString& name)
{
    const QImage picture = savedWindowPicture(_window.get(), QStringLiteral(SKYLOOM_SCREENSHOT_DIR), name);
    QVERIFY2(!picture.isNull(), qPrintable(name));
}

void MissionItemMapVisualsTest::simpleItemOnItsPoint_data()
{
    QTest::addColumn<int>("command");        // -1: the mission's first item, the planned home
    QTest::addColumn<bool>("flyView");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("movable");

    QTest::newRow("waypoint") << int(MAV_CMD_NAV_WAYPOINT) << false << true << "3" << "" << true;
    QTest::newRow("land") << int(MAV_CMD_NAV_LAND) << false << true << "3" << "Land" << true;
    // The plan gives a point of interest no number of its own: its short name stands in it.
    QTest::newRow("point of interest") << int(MAV_CMD_DO_SET_ROI_LOCATION) << false << true << "POI" << "" << true;
    QTest::newRow("planned home") << -1 << false << true << "H" << "" << true;
    QTest::newRow("waypoint flown") << int(MAV_CMD_NAV_WAYPOINT) << true << true << "3" << "" << false;
    QTest::newRow("speed change") << int(MAV_CMD_DO_CHANGE_SPEED) << false << false << "3" << "" << false;
}

void MissionItemMapVisualsTest::simpleItemOnItsPoint()
{
    QFETCH(int, command);
    QFETCH(bool, flyView);
    QFETCH(bool, shown);
    QFETCH(QString, label);
    QFETCH(QString, caption);
    QFETCH(bool, movable);

    _start(QStringLiteral("Multi-Rotor"));
    const QGeoCoordinate place = kCentre.atDistanceAndAzimuth(40, 300);
    VisualMissionItem* item = _home.get();
    if (command >= 0) {
        auto* simple = new SimpleMissionItem(_plan.get(), flyView, false, nullptr);
        _item.reset(simple);
        simple->setCommand(command);
        simple->setSequenceNumber(3);
        simple->setDisplayedSequenceNumber(3);
        item = simple;
    }
    item->setCoordinate(QGeoCoordinate(place.latitude(), place.longitude(), 488.0));
    QCOMPARE(item->mapVisualQML(), QStringLiteral("SimpleItemMapVisual.qml"));
    _visual = _showVisual(item);
    QVERIFY(_visual);

    QQuickItem* marker = _named(QStringLiteral("simpleItemMarker"));
    QVERIFY(marker);
    QCOMPARE(marker->isVisible(), shown);
    if (!shown) {
        return;
    }
    QCOMPARE(marker->property("label").toString(), label);
    QCOMPARE(marker->property("caption").toString(), caption);
    QTRY_VERIFY2_WITH_TIMEOUT(closeTo(_shownAt(marker), _pixelOf(item->coordinate()), 1.5),
                              qPrintable(describe(_shownAt(marker)) + " for " + describe(_pixelOf(item->coordinate()))),
                              15000);

    // The item moves: its marker follows.
    const QGeoCoordinate moved = kCentre.atDistanceAndAzimuth(60, 120);
    item->setCoordinate(QGeoCoordinate(moved.latitude(), moved.longitude(), item->coordinate().altitude()));
    QTRY_VERIFY2_WITH_TIMEOUT(closeTo(_shownAt(marker), _pixelOf(moved), 1.5),
                              qPrintable(describe(_shownAt(marker)) + " for " + describe(_pixelOf(moved))), 15000);

    // A click asks for the item to be selected; not yet selected, a drag moves nothing
    // (it may pan the map).
    QSignalSpy clicks(_visual, SIGNAL(clicked(int)));
    QTest::mouseClick(_window.get(), Qt::LeftButton, Qt::NoModifier, _map->mapToScene(_shownAt(marker)).toPoint());
    QTRY_COMPARE_WITH_TIMEOUT(clicks.count(), 1, 15000);
    QCOMPARE(clicks.first().first().toInt(), item->sequenceNumber());
    const QGeoCoordinate before = item->coordinate();
    _drag(_shownAt(marker), _shownAt(marker) + QPointF(-120, 80));
    QCOMPARE(item->coordinate(), before);
    _map->setProperty("center", QVariant::fromValue(kCentre));
    QTRY_VERIFY_WITH_TIMEOUT(closeTo(_shownAt(marker), _pixelOf(moved), 1.5), 15000);
    const QPointF at = _shownAt(marker);

    // Selected, it is dragged: the item takes the point the marker is let go at, the map
    // itself stays where it was.
    item->setIsCurrentItem(true);
    QVERIFY(marker->property("current").toBool());
    const QGeoCoordinate mapCentre = _map->property("center").value<QGeoCoordinate>();
    const QPointF target = at + QPointF(-150, 90);
    _drag(at, target);
    if (!movable) {
        QCOMPARE(item->coordinate(), before);
        return;
    }
    QVERIFY2(closeTo(_pixelOf(item->coordinate()), target, 1.5),
             qPrintable(describe(_pixelOf(item->coordinate())) + " for " + describe(target)));
    // A simple item's parameters changed (the planned home reports its move to the plan
    // through its coordinate only).
    QVERIFY(item == _home.get() || item->dirty());
    QCOMPARE(_map->property("center").value<QGeoCoordinate>(), mapCentre);
    QTRY_VERIFY2_WITH_TIMEOUT(closeTo(_shownAt(marker), target, 1.5),
                              qPrintable(describe(_shownAt(marker)) + " for " + describe(target)), 15000);
    QCOMPARE(clicks.count(), 1);
    if (item == _home.get()) {
        // The planned home keeps its altitude.
        QCOMPARE(_home->coordinate().altitude(), 488.0);
    }
    _picture(QStringLiteral("plan-map-") + QString::fromUtf8(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
}

void MissionItemMapVisualsTest::takeoffWhereItLaunches()
{
    _start(QStringLiteral("Multi-Rotor"));
    const QGeoCoordinate launch(kCentre.latitude(), kCentre.longitude(), 488.0);
    _home->setCoordinate(launch);
    auto* takeoff = new TakeoffMissionItem(MAV_CMD_NAV_TAKEOFF, _plan.get(), false, _home.get(), nullptr);
    _item.reset(takeoff);
    takeoff->setSequenceNumber(1);
    takeoff->setDisplayedSequenceNumber(1);
    QVERIFY(takeoff->launchTakeoffAtSameLocation());
    QCOMPARE(takeoff->mapVisualQML(), QStringLiteral("TakeoffItemMapVisual.qml"));
    _visual = _showVisual(takeoff);
    QVERIFY(_visual);

    // One marker stands on both points.
    QQuickItem* marker = _named(QStringLiteral("takeoffMarker"));
    QVERIFY(marker && marker->isVisible());
    QVERIFY(!_named(QStringLiteral("launchMarker"))->isVisible());
    QVERIFY(!_named(QStringLiteral("takeoffDirection"))->isVisible());
    QCOMPARE(marker->property("label").toString(), QStringLiteral("1"));
    QCOMPARE(marker->property("caption").toString(), QString());
    QTRY_VERIFY2_WITH_TIMEOUT(closeTo(_shownAt(marker), _pixelOf(launch), 1.5),
                              qPrintable(describe(_shownAt(marker)) + " for " + describe(_pixelOf(launch))), 15000);

    // Dragged, it takes the launch point (the planned home, at its altitude) along.
    takeoff->setIsCurrentItem(true);
    const QPointF target = _shownAt(marker) + QPointF(140, -100);
    _drag(_shownAt(marker), target);
    QVERIFY2(closeTo(_pixelOf(takeoff->coordinate()), target, 1.5),
             qPrintable(describe(_pixelOf(takeoff->coordinate())) + " for " + describe(target)));
    QCOMPARE(_home->coordinate().latitude(), takeoff->coordinate().latitude());
    QCOMPARE(_home->coordinate().longitude(), takeoff->coordinate().longitude());
    QCOMPARE(_home->coordinate().altitude(), 488.0);
    QTRY_VERIFY2_WITH_TIMEOUT(closeTo(_shownAt(marker), target, 1.5),
                              qPrintable(describe(_shownAt(marker)) + " for " + describe(target)), 15000);
    _picture(QStringLiteral("plan-map-takeoff-multirotor"));
}

void MissionItemMapVisualsTest::takeoffAwayFromItsLaunch()
{
    _start(QStringLiteral("Fixed-Wing"));
    const QGeoCoordinate launch(kCentre.latitude(), kCentre.longitude(), 488.0);
    auto* takeoff = new TakeoffMissionItem(MAV_CMD_NAV_TAKEOFF, _plan.get(), false, _home.get(), nullptr);
    _item.reset(takeoff);
    takeoff->setSequenceNumber(1);
    takeoff->setDisplayedSequenceNumber(1);
    QVERIFY(!takeoff->launchTakeoffAtSameLocation());
    takeoff->setLaunchCoordinate(launch);
    // A fixed-wing takes off 100 m from where it is launched.
    QVERIFY(std::fabs(launch.distanceTo(takeoff->coordinate()) - 100) < 0.01);
    _visual = _showVisual(takeoff);
    QVERIFY(_visual);

    QQuickItem* launchMarker = _named(QStringLiteral("launchMarker"));
    QQuickItem* takeoffMarker = _named(QStringLiteral("takeoffMarker"));
    QQuickItem* direction = _named(QStringLiteral("takeoffDirection"));
    QVERIFY(launchMarker && takeoffMarker && direction);
    QVERIFY(launchMarker->isVisible() && takeoffMarker->isVisible() && direction->isVisible());
    QCOMPARE(launchMarker->property("label").toString(), QStringLiteral("Launch"));
    QCOMPARE(takeoffMarker->property("label").toString(), QStringLiteral("1"));
    QCOMPARE(takeoffMarker->property("caption").toString(), QStringLiteral("Takeoff Direction"));
    QTRY_VERIFY2_WITH_TIMEOUT(closeTo(_shownAt(launchMarker), _pixelOf(launch), 1.5),
                              qPrintable(describe(_shownAt(launchMarker)) + " for " + describe(_pixelOf(launch))), 15000);
    QTRY_VERIFY2_WITH_TIMEOUT(closeTo(_shownAt(takeoffMarker), _pixelOf(takeoff->coordinate()), 1.5),
                              qPrintable(describe(_shownAt(takeoffMarker)) + " for "
                                         + describe(_pixelOf(takeoff->coordinate()))), 15000);
    _picture(QStringLiteral("plan-map-takeoff-fixed-wing"));

    // The takeoff point dragged 150 m out to the north-east comes back to 100 m from the
    // launch point, on the bearing it was dragged to; its marker stands there.
    takeoff->setIsCurrentItem(true);
    const QGeoCoordinate far = launch.atDistanceAndAzimuth(150, 60);
    const QPointF target = _pixelOf(far);
    _drag(_shownAt(takeoffMarker), target);
    const double bearing = launch.azimuthTo(_coordinateAt(target));
    QVERIFY2(std::fabs(launch.distanceTo(takeoff->coordinate()) - 100) < 0.01,
             qPrintable(QString::number(launch.distanceTo(takeoff->coordinate()))));
    // (The pointer moves by whole pixels.)
    QVERIFY2(std::fabs(launch.azimuthTo(takeoff->coordinate()) - bearing) < 0.5,
             qPrintable(QString::number(launch.azimuthTo(takeoff->coordinate())) + " for " + QString::number(bearing)));
    QTRY_VERIFY2_WITH_TIMEOUT(closeTo(_shownAt(takeoffMarker), _pixelOf(takeoff->coordinate()), 1.5),
                              qPrintable(describe(_shownAt(takeoffMarker)) + " for "
                                         + describe(_pixelOf(takeoff->coordinate()))), 15000);
    // The launch point did not move.
    QCOMPARE(_home->coordinate(), launch);

    // The launch point dragged west: the planned home goes there at its altitude, and the
    // takeoff point keeps its 100 m from it.
    const QPointF launchTarget = _shownAt(launchMarker) + QPointF(-160, 40);
    _drag(_shownAt(launchMarker), launchTarget);
    const QGeoCoordinate newLaunch = _home->coordinate();
    QVERIFY2(closeTo(_pixelOf(newLaunch), launchTarget, 1.5),
             qPrintable(describe(_pixelOf(newLaunch)) + " for " + describe(launchTarget)));
    QCOMPARE(newLaunch.altitude(), 488.0);
    QCOMPARE(takeoff->launchCoordinate(), newLaunch);
    QVERIFY2(std::fabs(newLaunch.distanceTo(takeoff->coordinate()) - 100) < 0.01,
             qPrintable(QString::number(newLaunch.distanceTo(takeoff->coordinate()))));
    QTRY_VERIFY2_WITH_TIMEOUT(closeTo(_shownAt(launchMarker), launchTarget, 1.5),
                              qPrintable(describe(_shownAt(launchMarker)) + " for " + describe(launchTarget)), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(closeTo(_shownAt(takeoffMarker), _pixelOf(takeoff->coordinate()), 1.5), 15000);
    _picture(QStringLiteral("plan-map-takeoff-fixed-wing-dragged"));

    // The items move on their own (a plan loaded, the home set from the vehicle): the
    // markers follow.
    const QGeoCoordinate homeMoved(kCentre.latitude() + 0.0003, kCentre.longitude() + 0.0004, 488.0);
    _home->setCoordinate(homeMoved);
    QTRY_VERIFY2_WITH_TIMEOUT(closeTo(_shownAt(launchMarker), _pixelOf(homeMoved), 1.5),
                              qPrintable(describe(_shownAt(launchMarker)) + " for " + describe(_pixelOf(homeMoved))), 15000);
    QTRY_VERIFY2_WITH_TIMEOUT(closeTo(_shownAt(takeoffMarker), _pixelOf(takeoff->coordinate()), 1.5),
                              qPrintable(describe(_shownAt(takeoffMarker)) + " for "
                                         + describe(_pixelOf(takeoff->coordinate()))), 15000);
}

void MissionItemMapVisualsTest::takeoffPlacedByAClick_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<double>("takeoffDistance");   // from the launch point, metres

    QTest::newRow("multirotor") << "Multi-Rotor" << "Click on map to set planned Takeoff location" << 0.0;
    QTest::newRow("fixed wing") << "Fixed-Wing" << "Click on map to set planned Launch location" << 100.0;
}

void MissionItemMapVisualsTest::takeoffPlacedByAClick()
{
    QFETCH(QString, model);
    QFETCH(QString, prompt);
    QFETCH(double, takeoffDistance);

    // A takeoff inserted into a plan that has no launch point yet waits for its place.
    _start(model);
    auto* takeoff = new TakeoffMissionItem(MAV_CMD_NAV_TAKEOFF, _plan.get(), false, _home.get(), nullptr);
    _item.reset(takeoff);
    QVERIFY(takeoff->wizardMode());
    QVERIFY(!takeoff->coordinate().isValid());
    _visual = _showVisual(takeoff);
    QVERIFY(_visual);
    QQuickItem* area = _named(QStringLiteral("takeoffPlacingArea"));
    QVERIFY(area);
    QVERIFY(!_named(QStringLiteral("takeoffMarker"))->isVisible());
    QVERIFY(!_named(QStringLiteral("launchMarker"))->isVisible());
    // Only the item being edited takes the click.
    QVERIFY(!area->isVisible());
    takeoff->setIsCurrentItem(true);
    QVERIFY(area->isVisible());
    QCOMPARE(_named(QStringLiteral("takeoffPlacingPrompt"))->property("text").toString(), prompt);
    _picture(QStringLiteral("plan-map-takeoff-placing-") + model.toLower());

    const QPointF click(250, 380);
    const QGeoCoordinate clicked = _coordinateAt(click);
    QTest::mouseClick(_window.get(), Qt::LeftButton, Qt::NoModifier, _map->mapToScene(click).toPoint());
    QTRY_VERIFY_WITH_TIMEOUT(_home->coordinate().isValid(), 15000);
    QVERIFY2(_home->coordinate().distanceTo(clicked) < 0.5, qPrintable(QString::number(_home->coordinate().distanceTo(clicked))));
    QVERIFY2(std::fabs(_home->coordinate().distanceTo(takeoff->coordinate()) - takeoffDistance) < 0.01,
             qPrintable(QString::number(_home->coordinate().distanceTo(takeoff->coordinate()))));
    QVERIFY(!takeoff->wizardMode());
    QTRY_VERIFY_WITH_TIMEOUT(!area->isVisible(), 15000);
    QQuickItem* marker = _named(QStringLiteral("takeoffMarker"));
    QTRY_VERIFY_WITH_TIMEOUT(marker->isVisible(), 15000);
    QTRY_VERIFY2_WITH_TIMEOUT(closeTo(_shownAt(marker), _pixelOf(takeoff->coordinate()), 1.5),
                              qPrintable(describe(_shownAt(marker)) + " for " + describe(_pixelOf(takeoff->coordinate()))),
                              15000);
    QCOMPARE(_named(QStringLiteral("launchMarker"))->isVisible(), takeoffDistance > 0);

    // Placed, a further click on the map places nothing.
    const QGeoCoordinate placed = takeoff->coordinate();
    QTest::mouseClick(_window.get(), Qt::LeftButton, Qt::NoModifier, _map->mapToScene(QPointF(600, 500)).toPoint());
    QTest::qWait(100);
    QCOMPARE(takeoff->coordinate(), placed);
}

QTEST_MAIN(MissionItemMapVisualsTest)
void MissionItemMapVisualsTest::takeoffCaptionSaysWhatItsPointIs_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("caption");
    // A multirotor climbs where it is: a take-off point of its own away from the launch
    // (a mission downloaded, a file made elsewhere) is no direction.
    QTest::newRow("multirotor") << "Multi-Rotor" << int(MAV_CMD_NAV_TAKEOFF) << "";
    QTest::newRow("fixed wing") << "Fixed-Wing" << int(MAV_CMD_NAV_TAKEOFF) << "Takeoff Direction";
    QTest::newRow("VTOL") << "VTOL" << int(MAV_CMD_NAV_VTOL_TAKEOFF) << "Transition Direction";
}

// A take-off read from a mission (as downloaded), 60 m east of its launch point: both
// points have their markers, joined by the line; the take-off's caption names a
// direction only for the vehicles whose take-off point is one.
void MissionItemMapVisualsTest::takeoffCaptionSaysWhatItsPointIs()
{
    QFETCH(QString, model);
    QFETCH(int, command);
    QFETCH(QString, caption);
    _start(model);
    const QGeoCoordinate launch(kCentre.latitude(), kCentre.longitude(), 488.0);
    _home->setCoordinate(launch);
    const QGeoCoordinate point = launch.atDistanceAndAzimuth(60, 90);
    const MissionItem downloaded(1, MAV_CMD(command), MAV_FRAME_GLOBAL_RELATIVE_ALT, 0, 0, 0, qQNaN(), point.latitude(),
                                 point.longitude(), 30, true, false);
    auto* takeoff = new TakeoffMissionItem(downloaded, _plan.get(), false, _home.get(), nullptr);
    _item.reset(takeoff);
    takeoff->setSequenceNumber(1);
    takeoff->setDisplayedSequenceNumber(1);
    QVERIFY(!takeoff->launchTakeoffAtSameLocation());
    _visual = _showVisual(takeoff);
    QVERIFY(_visual);

    QQuickItem* launchMarker = _named(QStringLiteral("launchMarker"));
    QQuickItem* takeoffMarker = _named(QStringLiteral("takeoffMarker"));
    QQuickItem* direction = _named(QStringLiteral("takeoffDirection"));
    QVERIFY(launchMarker && takeoffMarker && direction);
    QVERIFY(launchMarker->isVisible() && takeoffMarker->isVisible() && direction->isVisible());
    QCOMPARE(takeoffMarker->property("label").toString(), QStringLiteral("1"));
    QCOMPARE(takeoffMarker->property("caption").toString(), caption);
    QTRY_VERIFY2_WITH_TIMEOUT(closeTo(_shownAt(takeoffMarker), _pixelOf(point), 1.5),
                              qPrintable(describe(_shownAt(takeoffMarker)) + " for " + describe(_pixelOf(point))), 15000);
    _picture(QStringLiteral("plan-map-takeoff-caption-") + QString::fromUtf8(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
}

#include "MissionItemMapVisualsTest.moc"
