#include "ScreensTestSupport.h"

#include "ControlTestSupport.h"

#include "GuidedActions/ActionsControllerUiAdapter.h"
#include "GuidedActions/Actions/ActionRecords.h"
#include "GuidedActions/Actions/GeoAction.h"
#include "GuidedActions/Actions/HomePosition.h"
#include "GuidedActions/Actions/LandApproaches/ApproachSectors.h"
#include "GuidedActions/Actions/Orbit.h"
#include "GuidedActions/Cascade.h"
#include "GuidedActions/Copilot/Copilot.h"
#include "GuidedActions/GuidedActions.h"
#include "GuidedActions/GuidedActionsUiAdapter.h"
#include "GuidedActions/Terrain/PatternCollisionModel.h"
#include "GuidedActions/Terrain/TerrainCollisionInterface.h"
#include "GuidedActions/Ports/TelemetryUiAdapter.h"
#include "LoopbackHttpServer.h"
#include "OrvMapEngine.h"
#include "TerrainTileManager.h"
#include "FlightMapSettings.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QUrlQuery>
#include <QtQuick/QQuickWindow>
#include <QtTest/QSignalSpy>

#include <cmath>
#include <functional>
#include <memory>

using namespace guided_actions;
using namespace guided_actions_test;

// The guided actions on the fly view's map, over a vehicle that talks to the fake
// autopilot on UDP loopback: a tap gives the action being set up its point, the handles
// keep to their limits, the reported flight task is drawn and starts a new action, and
// the pattern shows its terrain check. Terrain comes from a loopback service; the map
// needs OpenGL, so the test draws on an X server of its own. Pictures go to the build tree.
class GuidedActionMapViewsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    // First: the terrain the program fetched stays in its tile cache for the whole run,
    // and this case needs ground that no case before it has asked for at its 430 m.
    void orbitColourFollowsTheTerrainCheck();
    void handleConstraints_data();
    void handleConstraints();
    void tapGivesTheActionItsPoint_data();
    void tapGivesTheActionItsPoint();
    void goToHandleMovesTheTarget();
    void orbitRadiusHandleKeepsItsMinimum();
    void reportedGoToStartsAnActionOnlyWhenAllowed();
    void homeHandleKeepsTheHomeAltitude();
    void figureEightTrackOnlyOnceItHasItsPoint();
    void sectorUnderAClick_data();
    void sectorUnderAClick();
    void clickInTheRingTogglesItsSector();
    void hiddenApproachesShowTheirIcon();

private:
    void _buildFacade(bool terrainChecks);
    QPointF _pixelOf(const QGeoCoordinate& coordinate) const;
    QGeoCoordinate _coordinateAt(const QPointF& pixel) const;
    QObject* _named(const QString& name) const { return findNamed(_map, name); }
    void _tap(const QPointF& pixel) { QTest::mouseClick(_window.get(), Qt::LeftButton, Qt::NoModifier, pixel.toPoint()); }
    void _drag(QQuickItem* handle, const QPointF& to);

    ScreensEnvironment* _env = nullptr;
    std::unique_ptr<LoopbackHttpServer> _terrain;
    // The ground height (metres above sea level) the terrain service gives at a point.
    std::function<double(double, double)> _groundAt;
    FakeVehicleBench _bench;
    std::unique_ptr<TestPorts> _ports;
    QSharedPointer<GuidedActions> _facade;
    std::unique_ptr<GuidedActionsUiAdapter> _adapter;
    std::unique_ptr<RecordingEngine> _engine;
    std::unique_ptr<QQuickWindow> _window;
    QObject* _map = nullptr;
};

void GuidedActionMapViewsTest::initTestCase()
{
    _env = new ScreensEnvironment(QStringLiteral("GuidedActionMapViewsTest"));
    _groundAt = [](double, double) { return 430.0; };
    _terrain = std::make_unique<LoopbackHttpServer>([this](const LoopbackHttpServer::Request& request) {
        LoopbackHttpServer::Response response;
        if (!request.path.startsWith("/api/v1/carpet")) {
            response.status = 404;
            return response;
        }
        const QStringList p = QUrlQuery(QUrl(QString::fromUtf8(request.path)).query())
                                  .queryItemValue(QStringLiteral("points")).split(QLatin1Char(','));
        const double south = p.value(0).toDouble(), west = p.value(1).toDouble();
        const double north = p.value(2).toDouble(), east = p.value(3).toDouble();
        QJsonArray rows;
        double lowest = 1e9, highest = -1e9;
        for (int r = 0; r <= 10; ++r) {
            QJsonArray row;
            for (int c = 0; c <= 10; ++c) {
                const double h = _groundAt(south + r * (north - south) / 10, west + c * (east - west) / 10);
                lowest = qMin(lowest, h);
                highest = qMax(highest, h);
                row.append(h);
            }
            rows.append(row);
        }
        const QJsonObject data { { "bounds", QJsonObject { { "sw", QJsonArray { south, west } }, { "ne", QJsonArray { north, east } } } },
                                 { "stats", QJsonObject { { "min", lowest }, { "max", highest }, { "avg", (lowest + highest) / 2 } } },
                                 { "carpet", rows } };
        response.body = QJsonDocument(QJsonObject { { "status", "success" }, { "data", data } }).toJson();
        return response;
    });
    qputenv("SKYLOOM_MAP_SERVICES_URL", QStringLiteral("http://127.0.0.1:%1").arg(_terrain->port()).toUtf8());
    ScreensGlobal::settings = makeSettingsManager();
    ScreensGlobal::settings->flightMapSettings()->mapProvider()->setRawValue(QStringLiteral("OpenSeaMap"));
    ScreensGlobal::settings->flightMapSettings()->mapType()->setRawValue(QStringLiteral("Street"));
    getOrvMapEngine()->init();
    QVERIFY(_bench.start());
    ScreensGlobal::links = &_bench.fixture->linkManager;
    ScreensGlobal::vehicles = &_bench.fixture->manager;
    ScreensGlobal::protocol = &_bench.fixture->protocol;
}

void GuidedActionMapViewsTest::cleanupTestCase()
{
    ScreensGlobal::links = nullptr;
    ScreensGlobal::vehicles = nullptr;
    ScreensGlobal::protocol = nullptr;
    _bench.stop();
    TerrainTileManager::destroyInstance();
    destroyMapEngine();
    _terrain.reset();
    delete ScreensGlobal::settings;
    ScreensGlobal::settings = nullptr;
    // The test's home folder goes with the environment.
    delete _env;
    _env = nullptr;
}

// The vehicle's guided actions over test ports (the program's settings need its
// toolbox): a pilot station, terrain checks as the test asks.
void GuidedActionMapViewsTest::_buildFacade(bool terrainChecks)
{
    _ports = std::make_unique<TestPorts>(_bench.vehicle);
    _ports->appSettings->terrainChecks = terrainChecks;
    _ports->appSettings->maxDistanceValue = 5000.0;
    _ports->vehicleData->_setStaticVehicleType(VehicleData::StaticVehicleType::MultiRotor);
    _ports->vehicleData->_setDynamicVehicleType(VehicleData::DynamicVehicleType::MultiRotor);
    QVERIFY(_ports->telemetry->_setHomePosition(kHome));
    QVERIFY(_ports->telemetry->_setPosition(kPosition));
    auto controller = makeController(*_ports, Milliseconds(1000));
    QVERIFY(controller);
    auto cascades = CascadeController::createShared(controller, _ports->vehicleData);
    QVERIFY(cascades);
    auto copilot = Copilot::createShared(_ports->vehicleData, _ports->appSettings, controller);
    QVERIFY(copilot);
    _facade.reset(new GuidedActions(QSharedPointer<VehicleData>(_ports->vehicleData),
                                    QSharedPointer<AppSettingsData>(_ports->appSettings), std::move(controller),
                                    std::move(*copilot), std::move(*cascades)));
    QVERIFY(_facade->enabled());
    _adapter = std::make_unique<GuidedActionsUiAdapter>(_facade, Milliseconds(100));
    _map->setProperty("guidedActions", QVariant::fromValue(static_cast<QObject*>(_adapter.get())));
}

void GuidedActionMapViewsTest::init()
{
    _groundAt = [](double, double) { return 430.0; };
    TerrainTileManager::destroyInstance();
    _engine = std::make_unique<RecordingEngine>();
    QString error;
    _map = _engine->create(QUrl(QStringLiteral("qrc:/qml/FlyView/FlyViewMap.qml")), &error);
    QVERIFY2(_map, qPrintable(error));
    _window = std::make_unique<QQuickWindow>();
    _window->resize(800, 600);
    auto* item = qobject_cast<QQuickItem*>(_map);
    item->setParentItem(_window->contentItem());
    item->setSize(QSizeF(800, 600));
    _map->setProperty("vehicle", QVariant::fromValue(static_cast<QObject*>(_bench.vehicle)));
    _window->show();
    QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
    // Zoomed in round the vehicle: about 150 m across the window's height.
    _map->setProperty("followVehicle", false);
    _map->setProperty("zoomLevel", 18.0);
    _map->setProperty("center", QVariant::fromValue(kPosition));
}

void GuidedActionMapViewsTest::cleanup()
{
    const QStringList messages = _engine ? _engine->messages : QStringList();
    if (auto* item = qobject_cast<QQuickItem*>(_map)) {
        item->setParentItem(nullptr);
    }
    _window.reset();
    delete _map;
    _map = nullptr;
    _engine.reset();
    _adapter.reset();
    _facade.reset();
    _ports.reset();
    QCOMPARE(messages, QStringList());
}

QPointF GuidedActionMapViewsTest::_pixelOf(const QGeoCoordinate& coordinate) const
{
    QPointF pixel;
    QMetaObject::invokeMethod(_map, "fromCoordinate", Q_RETURN_ARG(QPointF, pixel), Q_ARG(QGeoCoordinate, coordinate),
                              Q_ARG(bool, false));
    return pixel;
}

QGeoCoordinate GuidedActionMapViewsTest::_coordinateAt(const QPointF& pixel) const
{
    QGeoCoordinate coordinate;
    QMetaObject::invokeMethod(_map, "toCoordinate", Q_RETURN_ARG(QGeoCoordinate, coordinate), Q_ARG(QPointF, pixel),
                              Q_ARG(bool, false));
    return coordinate;
}

// A finger on the handle's centre, moved to the pixel in steps, and lifted.
void GuidedActionMapViewsTest::_drag(QQuickItem* handle, const QPointF& to)
{
    auto* source = handle->property("sourceItem").value<QQuickItem*>();
    QVERIFY(source);
    const QPointF from = source->mapToScene(QPointF(source->width() / 2, source->height() / 2));
    QTest::mousePress(_window.get(), Qt::LeftButton, Qt::NoModifier, from.toPoint());
    // The first move starts the drag and does not move the handle.
    QTest::mouseMove(_window.get(), (from + QPointF(1, 0)).toPoint(), 10);
    for (int i = 1; i <= 10; ++i) {
        QTest::mouseMove(_window.get(), (from + (to - from) * i / 10.0).toPoint(), 10);
    }
    QTest::mouseRelease(_window.get(), Qt::LeftButton, Qt::NoModifier, to.toPoint(), 10);
}

void GuidedActionMapViewsTest::handleConstraints_data()
{
    // The handle held around a reference point; the result as distance and azimuth from it.
    QTest::addColumn<QVariantMap>("limits");
    QTest::addColumn<double>("distance");
    QTest::addColumn<double>("azimuth");
    QTest::addColumn<double>("expectedDistance");
    QTest::addColumn<double>("expectedAzimuth");
    // The orbit's radius handle: a horizontal drag east of the centre, 20 to 1000 m.
    // (dragAxis 1 is QML's Drag.XAxis.)
    const QVariantMap radius { { "minAzimuth", 90.0 }, { "maxAzimuth", 90.0 }, { "dragAxis", 1 },
                               { "positiveRadoValy", true }, { "minDistance", 20.0 }, { "maxDistance", 1000.0 } };
    QTest::newRow("radius dragged west past the centre") << radius << 50.0 << 270.0 << 20.0 << 90.0;
    QTest::newRow("radius dragged north-east") << radius << 100.0 << 60.0 << 100.0 << 90.0;
    QTest::newRow("radius beyond its maximum") << radius << 1500.0 << 95.0 << 1000.0 << 90.0;
    // The figure eight's rotation handle: any bearing, the major radius within 50 to 300 m.
    const QVariantMap rotation { { "minDistance", 50.0 }, { "maxDistance", 300.0 } };
    QTest::newRow("rotation beyond the maximum keeps its bearing") << rotation << 500.0 << 30.0 << 300.0 << 30.0;
    QTest::newRow("rotation inside the minimum") << rotation << 10.0 << 200.0 << 50.0 << 200.0;
    QTest::newRow("rotation within its range") << rotation << 120.0 << 359.0 << 120.0 << 359.0;
    // The take-off's loiter centre: 100 to 500 m out, within 60 degrees of north.
    const QVariantMap loiter { { "minDistance", 100.0 }, { "maxDistance", 500.0 }, { "referenceAzimuth", 0.0 },
                               { "minAzimuth", -60.0 }, { "maxAzimuth", 60.0 } };
    QTest::newRow("loiter just west of north") << loiter << 200.0 << 350.0 << 200.0 << 350.0;
    QTest::newRow("loiter east of the band") << loiter << 200.0 << 90.0 << 200.0 << 60.0;
    QTest::newRow("loiter west of the band") << loiter << 200.0 << 250.0 << 200.0 << 300.0;
    // Only a distance range: no azimuth constraint (both azimuths NaN), the bearing stays.
    const QVariantMap ring { { "minDistance", 80.0 }, { "maxDistance", 80.0 }, { "minAzimuth", qQNaN() } };
    QTest::newRow("ring keeps the bearing") << ring << 30.0 << 123.0 << 80.0 << 123.0;
}

void GuidedActionMapViewsTest::handleConstraints()
{
    QFETCH(QVariantMap, limits);
    QFETCH(double, distance);
    QFETCH(double, azimuth);
    QFETCH(double, expectedDistance);
    QFETCH(double, expectedAzimuth);
    QQmlComponent component(_engine.get());
    component.setData("import GuidedActions.Actions 1.0\nMapDragHandle { limitDragArea: true }", QUrl());
    std::unique_ptr<QObject> handle(component.create());
    QVERIFY2(handle, qPrintable(component.errorString()));
    handle->setProperty("referenceCoordinate", QVariant::fromValue(kPosition));
    for (auto it = limits.cbegin(); it != limits.cend(); ++it) {
        QVERIFY(handle->setProperty(qPrintable(it.key()), it.value()));
    }
    QVERIFY(handle->property("_constraining").toBool());
    QVariant result;
    QVERIFY(QMetaObject::invokeMethod(handle.get(), "constrainedCoordinate", Q_RETURN_ARG(QVariant, result),
                                      Q_ARG(QVariant, QVariant::fromValue(kPosition.atDistanceAndAzimuth(distance, azimuth)))));
    const QGeoCoordinate held = result.value<QGeoCoordinate>();
    QVERIFY(held.isValid());
    QVERIFY2(std::fabs(kPosition.distanceTo(held) - expectedDistance) < 0.1,
             qPrintable(QStringLiteral("%1 m").arg(kPosition.distanceTo(held))));
    const double azimuthOff = std::remainder(kPosition.azimuthTo(held) - expectedAzimuth, 360.0);
    QVERIFY2(std::fabs(azimuthOff) < 0.1, qPrintable(QStringLiteral("%1 deg").arg(kPosition.azimuthTo(held))));

    // An invalid point stays invalid.
    QVERIFY(QMetaObject::invokeMethod(handle.get(), "constrainedCoordinate", Q_RETURN_ARG(QVariant, result),
                                      Q_ARG(QVariant, QVariant::fromValue(QGeoCoordinate()))));
    QVERIFY(!result.value<QGeoCoordinate>().isValid());
}

void GuidedActionMapViewsTest::tapGivesTheActionItsPoint_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<bool>("roiPicking");
    QTest::addColumn<bool>("moved");
    QTest::newRow("go to") << int(Action::Id::GoTo) << false << true;
    QTest::newRow("orbit centre") << int(Action::Id::Orbit) << false << true;
    QTest::newRow("point of interest") << int(Action::Id::Poi) << false << true;
    QTest::newRow("no action") << int(Action::Id::None) << false << false;
    QTest::newRow("a command without point") << int(Action::Id::Pause) << false << false;
    QTest::newRow("tap meant for the gimbal") << int(Action::Id::GoTo) << true << false;
}

void GuidedActionMapViewsTest::tapGivesTheActionItsPoint()
{
    QFETCH(int, action);
    QFETCH(bool, roiPicking);
    QFETCH(bool, moved);
    _buildFacade(false);
    const auto id = static_cast<Action::Id>(action);
    if (id != Action::Id::None) {
        QVERIFY(_adapter->initializeAction(id));
    }
    auto geo = _facade->actionsController()->action().objectCast<GeoAction>();
    const std::optional<QGeoCoordinate> before = geo ? geo->coordinate() : std::nullopt;
    _map->setProperty("roiPicking", roiPicking);
    QCOMPARE(_map->property("guidedMapClicksEnabled").toBool(), moved);

    const QPointF spot = _pixelOf(kPosition.atDistanceAndAzimuth(40, 45));
    const QGeoCoordinate expected = _coordinateAt(spot);
    _tap(spot);
    if (moved) {
        QVERIFY(geo);
        QTRY_VERIFY(geo->coordinate().has_value());
        QVERIFY2(geo->coordinate()->distanceTo(expected) < 0.5,
                 qPrintable(QStringLiteral("%1 m off").arg(geo->coordinate()->distanceTo(expected))));
        // The editing view's label sits on the point.
        QObject* label = _named(QStringLiteral("actionLabel"));
        QVERIFY(label);
    } else {
        QTest::qWait(300);
        QCOMPARE(_facade->actionsController()->action() ? int(_facade->actionsController()->action()->id()) : 0, action);
        if (geo) {
            QCOMPARE(geo->coordinate().has_value(), before.has_value());
        }
    }
    _map->setProperty("roiPicking", false);
}

// The go-to's point follows its handle while it is dragged and stays where it was let go.
void GuidedActionMapViewsTest::goToHandleMovesTheTarget()
{
    _buildFacade(false);
    QVERIFY(_adapter->initializeAction(Action::Id::GoTo));
    auto geo = _facade->actionsController()->action().objectCast<GeoAction>();
    _tap(_pixelOf(kPosition.atDistanceAndAzimuth(30, 0)));
    QTRY_VERIFY(geo->coordinate().has_value());
    auto* handle = qobject_cast<QQuickItem*>(_named(QStringLiteral("goToEditingHandle")));
    QVERIFY(handle);
    QTRY_VERIFY(handle->isVisible());
    QTRY_VERIFY(handle->property("coordinate").value<QGeoCoordinate>().distanceTo(*geo->coordinate()) < 0.5);
    const QPointF to = _pixelOf(kPosition.atDistanceAndAzimuth(50, 135));
    _drag(handle, to);
    QTRY_VERIFY2(geo->coordinate()->distanceTo(_coordinateAt(to)) < 1.0,
                 qPrintable(QStringLiteral("%1 m off").arg(geo->coordinate()->distanceTo(_coordinateAt(to)))));
    QTRY_VERIFY(!handle->property("dragActive").toBool());
    QTest::qWait(200);
    QVERIFY(handle->property("coordinate").value<QGeoCoordinate>().distanceTo(*geo->coordinate()) < 0.5);
    QVERIFY(!savedWindowPicture(_window.get(), QStringLiteral(SKYLOOM_SCREENSHOT_DIR), QStringLiteral("guidedMap_goTo")).isNull());
}

// The orbit's radius handle dragged west across the centre leaves the radius at the
// vehicle's smallest loiter radius, east of the centre; an arrow's click turns the
// direction round.
void GuidedActionMapViewsTest::orbitRadiusHandleKeepsItsMinimum()
{
    _buildFacade(false);
    QVERIFY(_adapter->initializeAction(Action::Id::Orbit));
    auto orbit = _facade->actionsController()->action().objectCast<Orbit>();
    QVERIFY(orbit);
    const QGeoCoordinate centre = kPosition.atDistanceAndAzimuth(20, 180);
    _tap(_pixelOf(centre));
    QTRY_VERIFY(orbit->coordinate().has_value());
    QObject* editing = _named(QStringLiteral("orbitEditing"));
    QVERIFY(editing);
    QObject* circle = nullptr;
    for (QObject* o : editing->findChildren<QObject*>(QStringLiteral("orbitCircle"))) {
        circle = o;
    }
    QVERIFY(circle);
    QTRY_VERIFY(circle->property("visible").toBool());
    QCOMPARE(qRound(circle->property("radius").toDouble()), qRound(orbit->radius()));
    auto* radiusHandle = qobject_cast<QQuickItem*>(_named(QStringLiteral("orbitRadiusHandle")));
    QVERIFY(radiusHandle);
    const QGeoCoordinate start = radiusHandle->property("coordinate").value<QGeoCoordinate>();
    QVERIFY(std::fabs(orbit->coordinate()->azimuthTo(start) - 90.0) < 0.5);

    _drag(radiusHandle, _pixelOf(orbit->coordinate()->atDistanceAndAzimuth(30, 270)));
    const float minimum = orbit->radiusLimits().minimum;
    QTRY_COMPARE(orbit->radius(), minimum);
    QTRY_VERIFY(std::fabs(circle->property("radius").toDouble() - minimum) < 0.5);
    const QGeoCoordinate held = radiusHandle->property("coordinate").value<QGeoCoordinate>();
    QVERIFY(std::fabs(orbit->coordinate()->azimuthTo(held) - 90.0) < 0.5);
    QCOMPARE(qRound(orbit->coordinate()->distanceTo(held)), qRound(minimum));

    const bool clockwise = orbit->direction() == OrbitData::Direction::Clockwise;
    QQuickItem* arrow = nullptr;
    for (QObject* o : _map->findChildren<QObject*>(QStringLiteral("orbitIndicatorNorth"))) {
        if (auto* candidate = qobject_cast<QQuickItem*>(o); candidate && candidate->isVisible()
            && candidate->property("clickable").toBool()) {
            arrow = candidate;
        }
    }
    QVERIFY(arrow && arrow->property("clickable").toBool());
    auto* source = arrow->property("sourceItem").value<QQuickItem*>();
    _tap(source->mapToScene(QPointF(source->width() / 2, source->height() / 2)));
    QTRY_COMPARE(orbit->direction() == OrbitData::Direction::Clockwise, !clockwise);
    QVERIFY(!savedWindowPicture(_window.get(), QStringLiteral(SKYLOOM_SCREENSHOT_DIR), QStringLiteral("guidedMap_orbit")).isNull());
}

// The go-to the vehicle reports is drawn at its target; its label starts a new go-to
// only while no map action is being set up.
void GuidedActionMapViewsTest::reportedGoToStartsAnActionOnlyWhenAllowed()
{
    _buildFacade(false);
    const QGeoCoordinate target = kPosition.atDistanceAndAzimuth(45, 300);
    // Loitering there: the reported task may be edited.
    _ports->telemetry->_setFlightMode(Telemetry::FlightMode::Loiter);
    _ports->telemetry->_setFlightTask(QSharedPointer<ActionData>(new GoToData(target)));
    QObject* data = _named(QStringLiteral("goToData"));
    QVERIFY(data);
    QTRY_VERIFY(data->property("visible").toBool());
    QVERIFY(data->property("coordinate").value<QGeoCoordinate>().distanceTo(target) < 0.01);
    QObject* telemetryGoTo = _adapter->telemetry()->property("goTo").value<QObject*>();
    QVERIFY(telemetryGoTo);
    QVERIFY(telemetryGoTo->property("interactive").toBool());
    QTRY_VERIFY(data->property("labelClickable").toBool());
    // An orbit being set up takes the map: the label cannot start anything.
    QVERIFY(_adapter->initializeAction(Action::Id::Orbit));
    QTRY_VERIFY(!data->property("labelClickable").toBool());
    _adapter->discardAction();
    QTRY_VERIFY(data->property("labelClickable").toBool());
    QMetaObject::invokeMethod(data, "clicked");
    QTRY_VERIFY(_facade->actionsController()->action());
    QCOMPARE(_facade->actionsController()->action()->id(), Action::Id::GoTo);
}

// Dragging the new home moves it over the ground; its altitude stays.
void GuidedActionMapViewsTest::homeHandleKeepsTheHomeAltitude()
{
    _buildFacade(false);
    QVERIFY(_adapter->initializeAction(Action::Id::HomePosition));
    auto geo = _facade->actionsController()->action().objectCast<GeoAction>();
    QVERIFY(geo);
    auto* adapter = _adapter->controller()->homePosition();
    QVERIFY(adapter);
    QObject* coordinate = _adapter->controller()->geoAction()->coordinate();
    if (!coordinate->property("value").value<QGeoCoordinate>().isValid()) {
        _tap(_pixelOf(kPosition.atDistanceAndAzimuth(20, 0)));
    }
    // The new home sits on the ground there (the terrain service's 430 m).
    QTRY_COMPARE(coordinate->property("value").value<QGeoCoordinate>().altitude(), 430.0);
    const QGeoCoordinate before = coordinate->property("value").value<QGeoCoordinate>();
    auto* handle = qobject_cast<QQuickItem*>(_named(QStringLiteral("homePositionEditingHandle")));
    QVERIFY(handle);
    QTRY_VERIFY(handle->isVisible());
    const QPointF to = _pixelOf(before.atDistanceAndAzimuth(40, 250));
    QSignalSpy written(coordinate, SIGNAL(uiCoordinateChanged(QGeoCoordinate)));
    _drag(handle, to);
    QTRY_VERIFY(!handle->property("dragActive").toBool());
    // Every point the drag wrote kept the home's altitude.
    QVERIFY(written.count() > 1);
    for (const QList<QVariant>& point : qAsConst(written)) {
        QCOMPARE(point.at(0).value<QGeoCoordinate>().altitude(), before.altitude());
    }
    // The handle's own point has the map's altitude, not the home's.
    QVERIFY(handle->property("coordinate").value<QGeoCoordinate>().altitude() != before.altitude());
    const QGeoCoordinate after = coordinate->property("value").value<QGeoCoordinate>();
    QVERIFY2(after.distanceTo(_coordinateAt(to)) < 1.0, qPrintable(after.toString()));
    QCOMPARE(after.altitude(), before.altitude());
}

// The figure eight being set up draws no track until it has its point; then the track
// runs round its centre.
void GuidedActionMapViewsTest::figureEightTrackOnlyOnceItHasItsPoint()
{
    _buildFacade(false);
    QVERIFY(_adapter->initializeAction(Action::Id::FigureEight));
    QObject* editing = nullptr;
    QTRY_VERIFY((editing = _named(QStringLiteral("figureEightEditing"))) && editing->property("adapter").value<QObject*>());
    QCOMPARE(editing->property("path").toList().size(), 0);
    const QGeoCoordinate centre = kPosition.atDistanceAndAzimuth(30, 0);
    _tap(_pixelOf(centre));
    QTRY_VERIFY(editing->property("path").toList().size() > 10);
    const QGeoCoordinate shown = editing->property("centre").value<QGeoCoordinate>();
    QVERIFY(shown.distanceTo(_coordinateAt(_pixelOf(centre))) < 1.0);
    for (const QVariant& point : editing->property("path").toList()) {
        QVERIFY(point.value<QGeoCoordinate>().distanceTo(shown) <= editing->property("majorRadius").toDouble() + 1.0);
    }
}

void GuidedActionMapViewsTest::sectorUnderAClick_data()
{
    QTest::addColumn<double>("ringAzimuth");
    QTest::addColumn<int>("sectors");
    QTest::addColumn<double>("clickAzimuth");
    QTest::addColumn<int>("sector");
    QTest::newRow("on the first sector's start") << 30.0 << 8 << 30.0 << 0;
    QTest::newRow("just before the start") << 30.0 << 8 << 29.9 << 7;
    QTest::newRow("inside the third") << 30.0 << 8 << 120.0 << 2;
    QTest::newRow("across north") << 300.0 << 4 << 10.0 << 0;
    QTest::newRow("last before north") << 300.0 << 4 << 299.0 << 3;
}

// A click in the land-approaches ring selects the sector under it, counted clockwise
// from the ring's azimuth.
void GuidedActionMapViewsTest::sectorUnderAClick()
{
    QFETCH(double, ringAzimuth);
    QFETCH(int, sectors);
    QFETCH(double, clickAzimuth);
    QFETCH(int, sector);
    QQmlComponent component(_engine.get());
    component.setData("import GuidedActions.Actions 1.0\nLandApproachesEditing {}", QUrl());
    std::unique_ptr<QObject> view(component.create());
    QVERIFY2(view, qPrintable(component.errorString()));
    view->setProperty("centre", QVariant::fromValue(kPosition));
    view->setProperty("sectorsAzimuth", ringAzimuth);
    view->setProperty("numSectors", sectors);
    QVariant index;
    QVERIFY(QMetaObject::invokeMethod(view.get(), "sectorAt", Q_RETURN_ARG(QVariant, index),
                                      Q_ARG(QVariant, QVariant::fromValue(kPosition.atDistanceAndAzimuth(50, clickAzimuth)))));
    QCOMPARE(index.toInt(), sector);
}

// The land approaches being set up: a click inside the ring selects the sector under it,
// a second click clears it again.
void GuidedActionMapViewsTest::clickInTheRingTogglesItsSector()
{
    _buildFacade(false);
    // The landing's back transition 30 m above the ground.
    _ports->vehicleData->backTransition = std::optional<Altitude>(*Altitude::createAgl(30, 430.0f));
    QVERIFY(_adapter->initializeAction(Action::Id::LandApproaches));
    QObject* editing = nullptr;
    QTRY_VERIFY((editing = _named(QStringLiteral("landApproachesEditing"))) && editing->property("adapter").value<QObject*>());
    QObject* adapter = editing->property("adapter").value<QObject*>();
    QTRY_VERIFY(editing->property("_drawn").toBool());
    const QGeoCoordinate centre = editing->property("centre").value<QGeoCoordinate>();
    const int sectors = editing->property("numSectors").toInt();
    QVERIFY(sectors > 2);
    const double step = 360.0 / sectors;
    const double azimuth = editing->property("sectorsAzimuth").toDouble() + 2.5 * step;
    // Near the centre, so that the point is on the window at this zoom.
    const double radius = editing->property("sectorsRadius").toDouble();
    _map->setProperty("center", QVariant::fromValue(centre));
    const QVector<bool> before = adapter->property("selectedSectors").value<QVector<bool>>();
    _tap(_pixelOf(centre.atDistanceAndAzimuth(qMin(40.0, radius / 2), azimuth)));
    QTRY_VERIFY(adapter->property("selectedSectors").value<QVector<bool>>().value(2) != before.value(2));
    // The ring stayed where it was: the click was the ring's, not a new point.
    QVERIFY(editing->property("centre").value<QGeoCoordinate>().distanceTo(centre) < 0.5);
    for (int i = 0; i < sectors; ++i) {
        if (i != 2) {
            QCOMPARE(adapter->property("selectedSectors").value<QVector<bool>>().value(i), before.value(i));
        }
    }
    QVERIFY(!savedWindowPicture(_window.get(), QStringLiteral(SKYLOOM_SCREENSHOT_DIR), QStringLiteral("guidedMap_landApproaches")).isNull());
    _tap(_pixelOf(centre.atDistanceAndAzimuth(qMin(40.0, radius / 2), azimuth)));
    QTRY_COMPARE(adapter->property("selectedSectors").value<QVector<bool>>().value(2), before.value(2));
}

// The vehicle's land approaches, while they are not drawn, leave a small round button with
// the safe-area picture at their land point; a click starts setting them up.
void GuidedActionMapViewsTest::hiddenApproachesShowTheirIcon()
{
    _buildFacade(false);
    _ports->vehicleData->backTransition = std::optional<Altitude>(*Altitude::createAgl(30, 430.0f));
    const QGeoCoordinate land = kPosition.atDistanceAndAzimuth(20, 45);
    std::vector<ApproachSector> sectors { ApproachSector(land, 80.0, 22.5, 475.0, true),
                                          ApproachSector(land, 80.0, 67.5, 475.0, false) };
    _ports->telemetry->_setHomeLandApproaches(
        QSharedPointer<LandApproachesData>::create(land, *Altitude::createMsl(475.0), sectors, 344.0, 0.0));
    auto* record = _adapter->telemetry()->landApproaches();
    QVERIFY(record);
    QObject* icon = _named(QStringLiteral("landApproachesIcon"));
    QVERIFY(icon);
    // Drawn on the map, the approaches need no button.
    record->setVisible(true);
    QTRY_VERIFY(!icon->property("visible").toBool());
    record->setVisible(false);
    QTRY_VERIFY(icon->property("visible").toBool());
    QVERIFY(icon->property("coordinate").value<QGeoCoordinate>().distanceTo(land) < 0.01);
    auto* button = icon->property("sourceItem").value<QQuickItem*>();
    QVERIFY(button);
    QCOMPARE(button->width(), 21.0);
    QCOMPARE(button->opacity(), 0.75);
    QObject* image = findNamed(button, QStringLiteral("landApproachesIconImage"));
    QVERIFY(image);
    QCOMPARE(image->property("source").toUrl(), QUrl(QStringLiteral("qrc:/images/EditSafeArea.svg")));
    // The picture is in the program's resources: it loads.
    QTRY_COMPARE(image->property("status").toInt(), 1 /* Image.Ready */);
    QVERIFY(!savedWindowPicture(_window.get(), QStringLiteral(SKYLOOM_SCREENSHOT_DIR), QStringLiteral("guidedMap_landApproachesIcon")).isNull());
    QVERIFY(icon->property("enabled").toBool());
    // The land point is in the window already: 20 m from the vehicle the map is centred on.
    const auto middle = [button] { return button->mapToScene(QPointF(button->width() / 2, button->height() / 2)); };
    QTRY_VERIFY2(QLineF(middle(), _pixelOf(land)).length() < 2.0,
                 qPrintable(QStringLiteral("%1,%2 %3,%4").arg(middle().x()).arg(middle().y()).arg(_pixelOf(land).x()).arg(_pixelOf(land).y())));
    _tap(middle());
    QTRY_VERIFY(_facade->actionsController()->action());
    QCOMPARE(_facade->actionsController()->action()->id(), Action::Id::LandApproaches);
    QTRY_VERIFY(!icon->property("visible").toBool());
}

// An orbit set up across a ridge draws in the collision colour with its colliding
// stretch; moved clear of the ridge it draws in the collision-free colour.
void GuidedActionMapViewsTest::orbitColourFollowsTheTerrainCheck()
{
    // High ground from 100 m east of the vehicle on, far above it; flat ground at 430 m west of that.
    const double cliff = kPosition.atDistanceAndAzimuth(100, 90).longitude();
    _groundAt = [=](double, double lon) { return lon > cliff ? 1100.0 : 430.0; };
    _buildFacade(true);
    QVERIFY(_adapter->initializeAction(Action::Id::Orbit));
    auto orbit = _facade->actionsController()->action().objectCast<Orbit>();
    QVERIFY(orbit);
    _tap(_pixelOf(kPosition.atDistanceAndAzimuth(60, 90)));
    QTRY_VERIFY(orbit->coordinate().has_value());
    QObject* circle = nullptr;
    for (QObject* o : _map->findChildren<QObject*>(QStringLiteral("orbitCircle"))) {
        if (o->parent() && o->parent()->objectName() == QLatin1String("orbitEditing")) {
            circle = o;
        }
    }
    QVERIFY(circle);
    auto* overlay = _adapter->controller()->terrainCollisionInterface();
    QVERIFY(overlay);
    QTRY_COMPARE_WITH_TIMEOUT(overlay->pathColor(), QColor(TerrainCollisionInterfaceUiAdapter::kCollisionColor), 10000);
    QTRY_COMPARE(circle->property("border").value<QObject*>()->property("color").value<QColor>(),
                 QColor(TerrainCollisionInterfaceUiAdapter::kCollisionColor));
    QObject* segments = _named(QStringLiteral("patternCollisionSegments"));
    QVERIFY(segments);
    QTRY_VERIFY(!overlay->patternTcm()->collisionSegments().isEmpty());
    QVERIFY(!savedWindowPicture(_window.get(), QStringLiteral(SKYLOOM_SCREENSHOT_DIR), QStringLiteral("guidedMap_orbitCollision")).isNull());

    // Clear of the high ground, to the west.
    const QGeoCoordinate west = kPosition.atDistanceAndAzimuth(120, 270);
    _tap(_pixelOf(west));
    QTRY_VERIFY(orbit->coordinate()->distanceTo(west) < 1.0);
    QTRY_COMPARE_WITH_TIMEOUT(overlay->pathColor(), QColor(TerrainCollisionInterfaceUiAdapter::kFreeColor), 10000);
    QTRY_COMPARE(circle->property("border").value<QObject*>()->property("color").value<QColor>(),
                 QColor(TerrainCollisionInterfaceUiAdapter::kFreeColor));
    QVERIFY(overlay->patternTcm()->collisionSegments().isEmpty());
}

QTEST_MAIN(GuidedActionMapViewsTest)
#include "GuidedActionMapViewsTest.moc"
