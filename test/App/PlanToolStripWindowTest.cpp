// The plan view's tool strips in the running program at 1280x800, reached with the main
// tool bar's Plan button: a tool that cannot be used now is drawn faded, and a click on
// it, between the tools or on a map button that cannot be used, stays with the strip
// instead of reaching the map under it (where the chosen tool would put an item); in
// take-off mode a click on the planned home's marker puts the take-off there. A tool is put
// down when the plan is cleared, opened or made anew, and when an editor takes the map's
// clicks (a survey's outline traced, a plane's landing point placed), the fence's tools
// with it. The item list's Items tab steps through the plan with its arrows.
//
// run-window-test.sh starts it as the test user on an X server of its own, in a network
// namespace of its own; SKYLOOM_PICTURES_DIR is the folder for the pictures.

#include "AppSettings.h"
#include "OrvApplication.h"
#include "OrvToolbox.h"
#include "OrvMapEngine.h"
#include "QGeoServiceProviderPluginOrv.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "Support/InsideApplication.h"
#include "Support/QuickItems.h"
#include "Support/WindowPictures.h"
#include "Support/WindowTestItems.h"

#include <QGeoCoordinate>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

class PlanToolStripWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void clicksOnTheStripsStayThere_data();
    void clicksOnTheStripsStayThere();
    void takeoffOnTheHomeMarker();
    void toolPutDownForTheEditorOrAnotherPlan_data();
    void toolPutDownForTheEditorOrAnotherPlan();
    void itemArrowsStepThroughThePlan_data();
    void itemArrowsStepThroughThePlan();
    void statusLinesStayInTheToolBar();

private:
    QObject* _object(const QString& name) const { return findInWindow(_window, name); }
    QQuickItem* _item(const QString& name) const { return qobject_cast<QQuickItem*>(_object(name)); }
    QObject* _plan() const { return _object(QStringLiteral("planMasterController")); }
    QObject* _mission() const { return _plan()->property("missionController").value<QObject*>(); }
    QmlObjectListModel* _items() const
    {
        return qobject_cast<QmlObjectListModel*>(_mission()->property("visualItems").value<QObject*>());
    }
    void _waitShown(const QString& name)
    {
        QTRY_VERIFY2_WITH_TIMEOUT(_item(name) && _item(name)->isVisible(), qPrintable(name), 15000);
    }
    bool _shown(const QString& name) const { return _item(name) && _item(name)->isVisible(); }
    // A click on the named control once it shows and can be used, brought into view first.
    void _click(const QString& name)
    {
        _waitShown(name);
        QTRY_VERIFY2_WITH_TIMEOUT(_item(name)->isEnabled(), qPrintable(name), 15000);
        clickItemInView(_window, _item(name));
    }
    // Answers the named dialog with its Yes once it is open.
    void _answerYes(const QString& name)
    {
        QObject* dialog = _object(name);
        QVERIFY2(dialog, qPrintable(name));
        QTRY_VERIFY2_WITH_TIMEOUT(dialog->property("opened").toBool(), qPrintable(name), 10000);
        QQuickItem* yes = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((yes = buttonWithText(dialog->property("footer").value<QQuickItem*>(), QStringLiteral("Yes"))), 10000);
        clickItem(_window, yes);
        QTRY_VERIFY2_WITH_TIMEOUT(!dialog->property("visible").toBool(), qPrintable(name), 10000);
    }
    // A fresh empty plan with the map at street scale, nothing chosen.
    void _emptyPlan();
    // The Waypoint tool chosen and one waypoint clicked in the middle of the map: it is
    // the selected item.
    void _firstWaypoint();
    // The centre of the planned home's marker, in the window.
    QPoint _homeMarkerCentre();
    // The centre of the named marker of the visual of the item at index, in the window.
    QPoint _markerCentre(int index, const QString& marker);
    // The fence's polygons and circles.
    int _fenceShapes() const
    {
        QObject* fence = _plan()->property("geoFenceController").value<QObject*>();
        auto* polygons = qobject_cast<QmlObjectListModel*>(fence->property("polygons").value<QObject*>());
        auto* circles = qobject_cast<QmlObjectListModel*>(fence->property("circles").value<QObject*>());
        return polygons->count() + circles->count();
    }
    // The index in the plan of the selected item; -1 when none is.
    int _selectedIndex() const;

    QQuickWindow* _window = nullptr;
    QTemporaryDir _files;
};

void PlanToolStripWindowTest::initTestCase()
{
    QVERIFY(orvApp()->initForNormalAppBoot());
    _window = orvApp()->mainRootWindow();
    QVERIFY(_window);
    _window->resize(1280, 800);
    QVERIFY(QTest::qWaitForWindowExposed(_window));
    _waitShown(QStringLiteral("viewButton1"));
    clickItem(_window, _item(QStringLiteral("viewButton1")));
    _waitShown(QStringLiteral("planView"));
    _waitShown(QStringLiteral("planToolStrip"));
}

void PlanToolStripWindowTest::_emptyPlan()
{
    acceptMessageDialogs();
    QMetaObject::invokeMethod(_plan(), "removeAll");
    QTRY_COMPARE_WITH_TIMEOUT(_items()->count(), 1, 15000);
    QQuickItem* view = _item(QStringLiteral("planView"));
    view->setProperty("activeTool", QString());
    QQuickItem* map = _item(QStringLiteral("planMap"));
    map->setProperty("center", QVariant::fromValue(QGeoCoordinate(47.3977, 8.5456)));
    map->setProperty("zoomLevel", 16);
    QTRY_COMPARE_WITH_TIMEOUT(map->property("zoomLevel").toDouble(), 16.0, 10000);
}

void PlanToolStripWindowTest::_firstWaypoint()
{
    clickItem(_window, _item(QStringLiteral("planToolWaypoint")));
    QTRY_COMPARE_WITH_TIMEOUT(_item(QStringLiteral("planView"))->property("activeTool").toString(), QStringLiteral("waypoint"), 10000);
    clickMapAt(_window, _item(QStringLiteral("planMap")), QPointF(0.55, 0.5));
    QTRY_COMPARE_WITH_TIMEOUT(_items()->count(), 2, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(_items()->get(1)->property("isCurrentItem").toBool(), 15000);
}

QPoint PlanToolStripWindowTest::_homeMarkerCentre()
{
    QQuickItem* visual = nullptr;
    QTest::qWaitFor([&]() { return (visual = _item(QStringLiteral("missionItemVisual_0"))) != nullptr; }, 15000);
    QQuickItem* marker = visual ? visual->findChild<QQuickItem*>(QStringLiteral("simpleItemMarker")) : nullptr;
    if (!marker || !waitUntilPlaced(marker)) {
        return QPoint();
    }
    QQuickItem* badge = marker->findChild<QQuickItem*>(QStringLiteral("badge"));
    return badge ? badge->mapToScene(QPointF(badge->width() / 2, badge->height() / 2)).toPoint() : QPoint();
}

// The Waypoint tool chosen and a waypoint made (the selected item, so no take-off may go
// in before it); then a click on: the Takeoff tool, the strip's edge below its last tool,
// the zoom-in button with the map at its closest. The take-off tool is drawn faded; no
// waypoint lands under the click; the next click on the map adds one, where clicked.
void PlanToolStripWindowTest::clicksOnTheStripsStayThere_data()
{
    QTest::addColumn<QString>("where");
    QTest::newRow("the Takeoff tool, not usable now") << "takeoff";
    QTest::newRow("the strip's edge below its tools") << "stripEdge";
    QTest::newRow("zoom in, the map at its closest") << "zoomIn";
}

void PlanToolStripWindowTest::clicksOnTheStripsStayThere()
{
    QFETCH(QString, where);
    _emptyPlan();
    _firstWaypoint();

    QQuickItem* takeoff = _item(QStringLiteral("planToolTakeoff"));
    QTRY_VERIFY_WITH_TIMEOUT(!takeoff->isEnabled(), 10000);

    QPoint point;
    if (where == QLatin1String("takeoff")) {
        point = takeoff->mapToScene(QPointF(takeoff->width() / 2, takeoff->height() / 2)).toPoint();
    } else if (where == QLatin1String("stripEdge")) {
        QQuickItem* strip = _item(QStringLiteral("planToolStrip"));
        point = strip->mapToScene(QPointF(strip->width() / 2, strip->height() - 2)).toPoint();
    } else {
        QQuickItem* map = _item(QStringLiteral("planMap"));
        map->setProperty("zoomLevel", map->property("_maxZoom"));
        QQuickItem* zoomIn = _item(QStringLiteral("planZoomInButton"));
        QTRY_VERIFY_WITH_TIMEOUT(!zoomIn->isEnabled(), 10000);
        point = zoomIn->mapToScene(QPointF(zoomIn->width() / 2, zoomIn->height() / 2)).toPoint();
    }
    // The point lies on the map (a click there that reached it would make a waypoint).
    QQuickItem* map = _item(QStringLiteral("planMap"));
    QVERIFY(map->contains(map->mapFromScene(point)));
    QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier, point);
    // The tool chosen stays chosen: the next click on the map adds the one waypoint.
    const QGeoCoordinate clicked = clickMapAt(_window, map, QPointF(0.6, 0.7));
    QTRY_COMPARE_WITH_TIMEOUT(_items()->count(), 3, 15000);
    QVERIFY(waitForNextFrame(_window));
    QCOMPARE(_items()->count(), 3);
    const QGeoCoordinate added = _items()->get(2)->property("coordinate").value<QGeoCoordinate>();
    const double metresPerPixel = 156543.03 * std::cos(qDegreesToRadians(clicked.latitude()))
                                  / std::pow(2.0, map->property("zoomLevel").toDouble());
    QVERIFY2(added.distanceTo(clicked) < 3 * metresPerPixel + 0.5,
             qPrintable(QStringLiteral("the waypoint is %1 m from the click").arg(added.distanceTo(clicked))));
    // Shown as it is: faded beside the tools that can be used.
    QVERIFY2(takeoff->opacity() < 0.6, qPrintable(QString::number(takeoff->opacity())));
    QCOMPARE(_item(QStringLiteral("planToolWaypoint"))->opacity(), 1.0);
    takePicture(_window->contentItem(), QStringLiteral("planToolStrip_%1.png").arg(where));
}

// Mission Start chosen (its marker clicked), the Takeoff tool chosen, then a click on the
// planned home's marker: the take-off goes in, where the vehicle is launched, and is the
// selected item; the tool is put down.
void PlanToolStripWindowTest::takeoffOnTheHomeMarker()
{
    _emptyPlan();
    _firstWaypoint();
    QObject* settings = _items()->get(0);
    const QGeoCoordinate home = settings->property("coordinate").value<QGeoCoordinate>();
    QVERIFY(home.isValid());

    // Without a tool a click on the marker chooses Mission Start.
    clickItem(_window, _item(QStringLiteral("planToolWaypoint")));
    QTRY_COMPARE_WITH_TIMEOUT(_item(QStringLiteral("planView"))->property("activeTool").toString(), QString(), 10000);
    const QPoint marker = _homeMarkerCentre();
    QVERIFY(!marker.isNull());
    QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier, marker);
    QTRY_VERIFY_WITH_TIMEOUT(settings->property("isCurrentItem").toBool(), 15000);
    QCOMPARE(_items()->count(), 2);

    QQuickItem* takeoffTool = _item(QStringLiteral("planToolTakeoff"));
    QTRY_VERIFY_WITH_TIMEOUT(takeoffTool->isEnabled(), 10000);
    QCOMPARE(takeoffTool->opacity(), 1.0);
    clickItem(_window, takeoffTool);
    QTRY_COMPARE_WITH_TIMEOUT(_item(QStringLiteral("planView"))->property("activeTool").toString(), QStringLiteral("takeoff"), 10000);
    QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier, _homeMarkerCentre());
    QTRY_COMPARE_WITH_TIMEOUT(_items()->count(), 3, 15000);
    QObject* takeoff = _items()->get(1);
    QVERIFY(takeoff->property("isTakeoffItem").toBool());
    QTRY_VERIFY_WITH_TIMEOUT(takeoff->property("isCurrentItem").toBool(), 15000);
    const QGeoCoordinate launch = takeoff->property("launchCoordinate").value<QGeoCoordinate>();
    QVERIFY2(launch.isValid() && launch.distanceTo(home) < 1, qPrintable(launch.toString()));
    QCOMPARE(_item(QStringLiteral("planView"))->property("activeTool").toString(), QString());
    takePicture(_window->contentItem(), QStringLiteral("planToolStrip_takeoffAtHome.png"));
}

void PlanToolStripWindowTest::toolPutDownForTheEditorOrAnotherPlan_data()
{
    // What the operator does with the Waypoint tool chosen.
    QTest::addColumn<QString>("step");
    // The offline-editing vehicle class of the plan (1 a plane), 0 for the one in use.
    QTest::addColumn<int>("vehicleType");
    // The editor's own prompt while it takes the map's clicks; empty when no editor does.
    QTest::addColumn<QString>("editorPrompt");
    // Clicks on the map after the step (fractions of its size).
    QTest::addColumn<QList<QPointF>>("clicks");

    const QList<QPointF> one { QPointF(0.35, 0.7) };
    QTest::newRow("Clear Plan") << "clear" << 0 << "" << one;
    QTest::newRow("Open a plan file") << "open" << 0 << "" << one;
    QTest::newRow("New Plan, Blank") << "new" << 0 << "" << one;
    QTest::newRow("survey, Trace") << "trace" << 0 << "surveyTracePrompt"
                                   << QList<QPointF> { QPointF(0.3, 0.25), QPointF(0.7, 0.25), QPointF(0.7, 0.75), QPointF(0.3, 0.75) };
    QTest::newRow("fixed-wing landing point") << "landing" << 1 << "landingPlacingPrompt" << QList<QPointF> { QPointF(0.7, 0.5) };
}

// The Waypoint tool chosen and a waypoint made; then the plan cleared, a file opened or a
// new plan made (from the tool bar and the pattern menu), or an editor that takes the map's
// clicks started. The tool is put down: the map no longer says "Click the map to add
// waypoints", only the editor says what a click does, and no click on the map after it
// adds a waypoint. While the editor takes the clicks the tool cannot be chosen again, nor
// can the fence's tools (which would add a shape and show the Fence tab while the next click
// still went to the editor); once it is done, they can.
void PlanToolStripWindowTest::toolPutDownForTheEditorOrAnotherPlan()
{
    QFETCH(QString, step);
    QFETCH(int, vehicleType);
    QFETCH(QString, editorPrompt);
    QFETCH(QList<QPointF>, clicks);
    QVERIFY(_files.isValid());

    _emptyPlan();
    Fact* type = orvApp()->toolbox()->settingsManager()->appSettings()->offlineEditingVehicleType();
    const QVariant typeBefore = type->rawValue();
    // The next case begins with a plan for the vehicle in use.
    const auto restore = qScopeGuard([this, type, typeBefore]() {
        QMetaObject::invokeMethod(_plan(), "removeAll");
        type->setRawValue(typeBefore);
    });
    if (vehicleType != 0) {
        type->setRawValue(vehicleType);
        QObject* vehicle = _plan()->property("controllerVehicle").value<QObject*>();
        QTRY_VERIFY_WITH_TIMEOUT(vehicle->property("fixedWing").toBool(), 15000);
    }
    _firstWaypoint();
    QQuickItem* view = _item(QStringLiteral("planView"));
    QQuickItem* waypointTool = _item(QStringLiteral("planToolWaypoint"));
    QQuickItem* toolPrompt = _item(QStringLiteral("planToolPrompt"));
    QVERIFY(toolPrompt->isVisible());
    QObject* toolPromptText = _object(QStringLiteral("planToolPromptText"));
    QVERIFY(toolPromptText);
    QCOMPARE(toolPromptText->property("text").toString(), QStringLiteral("Click the map to add waypoints"));

    if (step == QLatin1String("clear")) {
        const bool asks = _plan()->property("unsavedWork").toBool();
        _click(QStringLiteral("planClearButton"));
        _click(QStringLiteral("planClearLocalItem"));
        if (asks) {
            _answerYes(QStringLiteral("replaceEditsDialog"));
        }
        QTRY_COMPARE_WITH_TIMEOUT(_items()->count(), 1, 15000);
    } else if (step == QLatin1String("open")) {
        // The plan of the one waypoint, in a file of its own.
        const QString path = _files.filePath(QStringLiteral("waypoint.plan"));
        QString saved;
        QMetaObject::invokeMethod(_plan(), "saveToFile", Q_RETURN_ARG(QString, saved), Q_ARG(QString, path), Q_ARG(bool, false));
        QCOMPARE(saved, path);
        QMetaObject::invokeMethod(_plan(), "removeAll");
        QTRY_COMPARE_WITH_TIMEOUT(_items()->count(), 1, 15000);
        _click(QStringLiteral("planFileButton"));
        _click(QStringLiteral("planOpenItem"));
        chooseInFileDialog(path);
        QTRY_COMPARE_WITH_TIMEOUT(_plan()->property("currentPlanFile").toString(), path, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(_items()->count(), 2, 15000);
    } else if (step == QLatin1String("new")) {
        _click(QStringLiteral("planToolPattern"));
        _click(QStringLiteral("planCreator_0"));
        _answerYes(QStringLiteral("replacePlanDialog"));
        QTRY_COMPARE_WITH_TIMEOUT(_items()->count(), 1, 15000);
    } else if (step == QLatin1String("trace")) {
        _click(QStringLiteral("planToolPattern"));
        _click(QStringLiteral("planPatternSurvey"));
        QTRY_COMPARE_WITH_TIMEOUT(_items()->count(), 3, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(_items()->get(2)->property("isCurrentItem").toBool(), 15000);
        _click(QStringLiteral("surveyTrace"));
        QObject* polygon = _items()->get(2)->property("surveyAreaPolygon").value<QObject*>();
        QTRY_VERIFY_WITH_TIMEOUT(polygon->property("traceMode").toBool(), 10000);
    } else {
        _click(QStringLiteral("planToolPattern"));
        _click(QStringLiteral("planLandingPattern_FixedWingLanding"));
        QTRY_COMPARE_WITH_TIMEOUT(_items()->count(), 3, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(_items()->get(2)->property("isCurrentItem").toBool(), 15000);
        QVERIFY(!_items()->get(2)->property("landingCoordSet").toBool());
    }

    // The tool is put down; the map says nothing of it.
    QTRY_COMPARE_WITH_TIMEOUT(view->property("activeTool").toString(), QString(), 10000);
    QVERIFY(!waypointTool->property("checked").toBool());
    QTRY_VERIFY_WITH_TIMEOUT(!toolPrompt->isVisible(), 10000);
    if (!editorPrompt.isEmpty()) {
        // Only the editor says what a click does, and the tool waits until it is done.
        _waitShown(editorPrompt);
        QVERIFY2(!_item(editorPrompt)->property("text").toString().isEmpty(), qPrintable(editorPrompt));
        QTRY_VERIFY_WITH_TIMEOUT(!waypointTool->isEnabled(), 10000);
        clickItem(_window, waypointTool);
        QVERIFY(waitForNextFrame(_window));
        QCOMPARE(view->property("activeTool").toString(), QString());
        QVERIFY(!toolPrompt->isVisible());
        // Nor do the fence's tools add a shape and show the Fence tab meanwhile.
        for (const QString& name : { QStringLiteral("planToolFencePolygon"), QStringLiteral("planToolFenceCircle") }) {
            QQuickItem* fenceTool = _item(name);
            QTRY_VERIFY2_WITH_TIMEOUT(!fenceTool->isEnabled(), qPrintable(name), 10000);
            QVERIFY2(fenceTool->opacity() < 0.6, qPrintable(name));
            clickItem(_window, fenceTool);
            QVERIFY(waitForNextFrame(_window));
            QCOMPARE(_fenceShapes(), 0);
            QCOMPARE(view->property("editingLayer").toInt(), 0);
        }
    }
    takePicture(_window->contentItem(), QStringLiteral("planToolStrip_putDown_%1.png").arg(step));

    // No click adds a waypoint.
    const int count = _items()->count();
    for (const QPointF& click : clicks) {
        clickMapAt(_window, _item(QStringLiteral("planMap")), click);
        QVERIFY(waitForNextFrame(_window));
        QCOMPARE(_items()->count(), count);
    }
    if (step == QLatin1String("trace")) {
        QObject* polygon = _items()->get(2)->property("surveyAreaPolygon").value<QObject*>();
        QTRY_COMPARE_WITH_TIMEOUT(polygon->property("count").toInt(), clicks.count(), 10000);
        _click(QStringLiteral("surveyTrace"));
        QTRY_VERIFY_WITH_TIMEOUT(!polygon->property("traceMode").toBool(), 10000);
    } else if (step == QLatin1String("landing")) {
        QTRY_VERIFY_WITH_TIMEOUT(_items()->get(2)->property("landingCoordSet").toBool(), 10000);
    }
    QCOMPARE(_items()->count(), count);
    QCOMPARE(_fenceShapes(), 0);
    QCOMPARE(view->property("editingLayer").toInt(), 0);
    // The editor done, the tools can be chosen again.
    QTRY_VERIFY_WITH_TIMEOUT(waypointTool->isEnabled(), 10000);
    QVERIFY(_item(QStringLiteral("planToolFencePolygon"))->isEnabled());
    QVERIFY(_item(QStringLiteral("planToolFenceCircle"))->isEnabled());
}

QPoint PlanToolStripWindowTest::_markerCentre(int index, const QString& name)
{
    // A plan this small has a visual for each item, named by its place in the plan.
    QQuickItem* marker = nullptr;
    const bool shown = QTest::qWaitFor([&]() {
        QQuickItem* visual = _item(QStringLiteral("missionItemVisual_%1").arg(index));
        marker = visual && visual->property("missionItem").value<QObject*>() == _items()->get(index)
                     ? visual->findChild<QQuickItem*>(name) : nullptr;
        return marker != nullptr && marker->isVisible();
    }, 15000);
    if (!shown || !waitUntilPlaced(marker)) {
        return QPoint();
    }
    QQuickItem* badge = marker->findChild<QQuickItem*>(QStringLiteral("badge"));
    return badge ? badge->mapToScene(QPointF(badge->width() / 2, badge->height() / 2)).toPoint() : QPoint();
}

int PlanToolStripWindowTest::_selectedIndex() const
{
    for (int i = 0; i < _items()->count(); i++) {
        if (_items()->get(i)->property("isCurrentItem").toBool()) {
            return i;
        }
    }
    return -1;
}

void PlanToolStripWindowTest::itemArrowsStepThroughThePlan_data()
{
    // The plan: a take-off, then "waypoints" (a waypoint, a survey, a waypoint: indexes 2,
    // 3, 4) or "survey" (the survey alone: index 2).
    QTest::addColumn<QString>("plan");
    // How the item shown in the Items tab is chosen: "survey" (the pattern, made the
    // selected item when added), "takeoff" or "waypoint" (its marker clicked).
    QTest::addColumn<QString>("shown");
    // How long each arrow is held down, ms.
    QTest::addColumn<int>("hold");
    // The arrows pressed in turn, and the plan's index selected after each.
    QTest::addColumn<QString>("presses");
    QTest::addColumn<QList<int>>("selected");

    // The arrows step through the take-off and the items after it, the last followed by
    // the first.
    QTest::newRow("survey shown") << "waypoints" << "survey" << 0 << ">>><<<" << QList<int> { 4, 1, 2, 1, 4, 3 };
    QTest::newRow("survey shown, slow presses") << "waypoints" << "survey" << 700 << "><" << QList<int> { 4, 3 };
    QTest::newRow("take-off shown") << "waypoints" << "takeoff" << 0 << ">>" << QList<int> { 2, 3 };
    QTest::newRow("take-off shown, back") << "waypoints" << "takeoff" << 0 << "<<" << QList<int> { 4, 3 };
    QTest::newRow("take-off shown, slow presses") << "waypoints" << "takeoff" << 700 << "><" << QList<int> { 2, 1 };
    QTest::newRow("waypoint shown, slow presses") << "waypoints" << "waypoint" << 700 << "<>" << QList<int> { 1, 2 };
    QTest::newRow("the survey alone shown") << "survey" << "survey" << 0 << "><<" << QList<int> { 1, 2, 1 };
    QTest::newRow("the survey alone, take-off shown, slow presses") << "survey" << "takeoff" << 700 << ">>" << QList<int> { 2, 1 };
}

// A plan of a take-off and a survey, with or without a waypoint on either side of it; the
// Items tab chosen, the item it shows chosen as the operator chooses it, then the tab's
// "<" and ">" pressed: each steps to the item before or after the one shown (the first
// after the last, the last before the first), the take-off among them, whatever was shown
// and however long the press is held. The tab names the item stepped to.
void PlanToolStripWindowTest::itemArrowsStepThroughThePlan()
{
    QFETCH(QString, plan);
    QFETCH(QString, shown);
    QFETCH(int, hold);
    QFETCH(QString, presses);
    QFETCH(QList<int>, selected);

    _emptyPlan();
    const auto restore = qScopeGuard([this]() { QMetaObject::invokeMethod(_plan(), "removeAll"); });
    QQuickItem* view = _item(QStringLiteral("planView"));
    QQuickItem* map = _item(QStringLiteral("planMap"));
    clickItem(_window, _item(QStringLiteral("planToolTakeoff")));
    QTRY_COMPARE_WITH_TIMEOUT(view->property("activeTool").toString(), QStringLiteral("takeoff"), 10000);
    clickMapAt(_window, map, QPointF(0.3, 0.8));
    QTRY_COMPARE_WITH_TIMEOUT(_items()->count(), 2, 15000);
    const bool waypoints = plan == QLatin1String("waypoints");
    if (waypoints) {
        clickItem(_window, _item(QStringLiteral("planToolWaypoint")));
        QTRY_COMPARE_WITH_TIMEOUT(view->property("activeTool").toString(), QStringLiteral("waypoint"), 10000);
        clickMapAt(_window, map, QPointF(0.35, 0.3));
        QTRY_COMPARE_WITH_TIMEOUT(_items()->count(), 3, 15000);
        clickMapAt(_window, map, QPointF(0.8, 0.3));
        QTRY_COMPARE_WITH_TIMEOUT(_items()->count(), 4, 15000);
        clickItem(_window, _item(QStringLiteral("planToolWaypoint")));
        QTRY_COMPARE_WITH_TIMEOUT(view->property("activeTool").toString(), QString(), 10000);
        // The survey goes after the first waypoint, chosen first.
        QMetaObject::invokeMethod(_mission(), "setCurrentPlanViewSeqNum",
                                  Q_ARG(int, _items()->get(2)->property("sequenceNumber").toInt()), Q_ARG(bool, false));
        QTRY_COMPARE_WITH_TIMEOUT(_selectedIndex(), 2, 10000);
    }
    const int survey = waypoints ? 3 : 2;
    _click(QStringLiteral("planToolPattern"));
    _click(QStringLiteral("planPatternSurvey"));
    QTRY_COMPARE_WITH_TIMEOUT(_items()->count(), waypoints ? 5 : 3, 15000);
    QCOMPARE(_items()->get(survey)->property("commandName").toString(), QStringLiteral("Survey"));
    QTRY_COMPARE_WITH_TIMEOUT(_selectedIndex(), survey, 10000);

    // The Items tab, the survey shown in it; then the item shown chosen on the map.
    _click(QStringLiteral("planSegmentMission"));
    _waitShown(QStringLiteral("planSegmentItemsRow"));
    QVERIFY(waitForNextFrame(_window));
    QCOMPARE(_selectedIndex(), survey);
    if (shown != QLatin1String("survey")) {
        const bool takeoff = shown == QLatin1String("takeoff");
        const int index = takeoff ? 1 : 2;
        const QPoint marker = _markerCentre(index, takeoff ? QStringLiteral("takeoffMarker") : QStringLiteral("simpleItemMarker"));
        QVERIFY(!marker.isNull());
        QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier, marker);
        QTRY_COMPARE_WITH_TIMEOUT(_selectedIndex(), index, 10000);
    }

    QObject* choice = _object(QStringLiteral("planSegmentItems"));
    for (int i = 0; i < presses.size(); i++) {
        QQuickItem* arrow = _item(presses.at(i) == QLatin1Char('<') ? QStringLiteral("planSegmentPrevious")
                                                                     : QStringLiteral("planSegmentNext"));
        QTRY_VERIFY_WITH_TIMEOUT(arrow->isVisible() && arrow->isEnabled(), 10000);
        const QPoint centre = arrow->mapToScene(QPointF(arrow->width() / 2, arrow->height() / 2)).toPoint();
        QTest::mousePress(_window, Qt::LeftButton, Qt::NoModifier, centre);
        if (hold > 0) {
            QTest::qWait(hold);
        }
        QTest::mouseRelease(_window, Qt::LeftButton, Qt::NoModifier, centre);
        QTRY_VERIFY2_WITH_TIMEOUT(_selectedIndex() == selected.at(i),
                                  qPrintable(QStringLiteral("press %1 (%2): item %3 selected, %4 wanted")
                                                 .arg(i + 1).arg(presses.at(i)).arg(_selectedIndex()).arg(selected.at(i))),
                                  10000);
        // The tab names the item stepped to.
        const QString name = _items()->get(selected.at(i))->property("commandName").toString();
        QTRY_VERIFY2_WITH_TIMEOUT(choice->property("displayText").toString().startsWith(name),
                                  qPrintable(choice->property("displayText").toString() + QStringLiteral(" for ") + name), 10000);
    }
    takePicture(_window->contentItem(), QStringLiteral("planToolStrip_itemArrows_%1.png")
                                            .arg(QString::fromLatin1(QTest::currentDataTag()).replace(QRegularExpression(QStringLiteral("[^A-Za-z]+")), QStringLiteral("_"))));
}

// A plane's plan with three things to say on the tool bar (its state, a landing not placed
// yet, a waypoint thousands of kilometres off): each line is shown whole inside the tool
// bar, none over another or under the map, and wide enough to be read.
void PlanToolStripWindowTest::statusLinesStayInTheToolBar()
{
    _emptyPlan();
    Fact* type = orvApp()->toolbox()->settingsManager()->appSettings()->offlineEditingVehicleType();
    const QVariant typeBefore = type->rawValue();
    const auto restore = qScopeGuard([this, type, typeBefore]() {
        QMetaObject::invokeMethod(_plan(), "removeAll");
        type->setRawValue(typeBefore);
    });
    type->setRawValue(1);
    QObject* vehicle = _plan()->property("controllerVehicle").value<QObject*>();
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->property("fixedWing").toBool(), 15000);
    _firstWaypoint();
    clickItem(_window, _item(QStringLiteral("planToolWaypoint")));
    QTRY_COMPARE_WITH_TIMEOUT(_item(QStringLiteral("planView"))->property("activeTool").toString(), QString(), 10000);
    QObject* waypoint = _items()->get(1);
    _click(QStringLiteral("planToolPattern"));
    _click(QStringLiteral("planLandingPattern_FixedWingLanding"));
    QTRY_COMPARE_WITH_TIMEOUT(_items()->count(), 3, 15000);
    // The waypoint 5,000 km south.
    waypoint->setProperty("coordinate", QVariant::fromValue(waypoint->property("coordinate").value<QGeoCoordinate>().atDistanceAndAzimuth(5000000, 180)));

    const QStringList lines { QStringLiteral("planSyncState"), QStringLiteral("planReadiness"), QStringLiteral("planImplausibilityWarning") };
    for (const QString& line : lines) {
        _waitShown(line);
        QTRY_VERIFY2_WITH_TIMEOUT(!_item(line)->property("text").toString().isEmpty(), qPrintable(line), 15000);
    }
    QVERIFY(waitForNextFrame(_window));
    QQuickItem* bar = _item(QStringLiteral("planToolBar"));
    const QRectF barArea = bar->mapRectToScene(QRectF(0, 0, bar->width(), bar->height()));
    QList<QRectF> shown;
    for (const QString& line : lines) {
        QQuickItem* label = _item(line);
        const QRectF area = label->mapRectToScene(QRectF(0, 0, label->width(), label->height()));
        QVERIFY2(barArea.contains(area), qPrintable(QStringLiteral("%1 (%2) at %3,%4 %5x%6 leaves the tool bar at %7,%8 %9x%10")
                                                          .arg(line, label->property("text").toString()).arg(area.x()).arg(area.y())
                                                          .arg(area.width()).arg(area.height()).arg(barArea.x()).arg(barArea.y())
                                                          .arg(barArea.width()).arg(barArea.height())));
        QVERIFY2(area.width() >= 120, qPrintable(QStringLiteral("%1 is %2 wide").arg(line).arg(area.width())));
        for (const QRectF& other : qAsConst(shown)) {
            QVERIFY2(!area.intersects(other), qPrintable(line + QStringLiteral(" lies over another line")));
        }
        shown << area;
    }
    takePicture(_window->contentItem(), QStringLiteral("planToolStrip_statusLines.png"));
}

int main(int argc, char* argv[])
{
    // As the program's main does before the application exists: the map views find
    // the program's map plugin.
    registerOrvGeoServicePlugin();
    return runInsideApplication({ argv[0] }, [&]() {
        getOrvMapEngine()->init();
        PlanToolStripWindowTest test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "PlanToolStripWindowTest.moc"
