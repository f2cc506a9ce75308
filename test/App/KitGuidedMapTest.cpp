// Guided actions on the fly view's map of a fresh program against the PX4 autopilot kit:
// take-off and arming through the vehicle's guided actions (as the action bar starts
// them), then a go-to whose target is a tap on the fly view's map, flown to and shown as
// the target the vehicle reports, then an orbit whose centre is another tap, flown round
// and drawn as the orbit the vehicle reports, and a figure eight set up round a third tap
// and let go. Then, from the action bar's positioning panel, a new home where the
// operator taps the map, away from the take-off: the
// vehicle's own home moves there, and the bar's Return brings the vehicle to it, where
// it lands.
//
// KitGuidedMapDriver.cpp starts the kit, loopback map services and then this program as
// the test user, in one network namespace, on an X server of its own (map views need
// OpenGL). SKYLOOM_KIT_SYSTEM_ID names the vehicle; SKYLOOM_KIT_GUIDED_MAP_DIR is the
// folder for the pictures; SKYLOOM_KIT_TERRAIN_HEIGHT the height of the loopback
// terrain service's flat ground.

#include "InProcessTests.h"

#include "GuidedActions/Actions/GeoAction.h"
#include "GuidedActions/Actions/Orbit.h"
#include "GuidedActions/ActionsControllerUiAdapter.h"
#include "GuidedActions/Cascade.h"
#include "GuidedActions/Controls/Confirmations.h"
#include "GuidedActions/Controls/Control.h"
#include "GuidedActions/Controls/Slider.h"
#include "GuidedActions/GuidedActionsUiAdapter.h"
#include "GuidedActions/Ports/TelemetryUiAdapter.h"
#include "Fact.h"
#include "FlyViewSettings.h"
#include "MultiVehicleManager.h"
#include "OrvApplication.h"
#include "OrvToolbox.h"
#include "ParameterManager.h"
#include "SettingsManager.h"
#include "Vehicle.h"
#include "../Support/QuickItems.h"

#include <QDir>
#include <QGeoCoordinate>
#include <QQuickWindow>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <utility>

using guided_actions::Action;
using guided_actions::Cascade;

class KitGuidedMapTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void takeOffGoToTappedPointAndOrbit();
    void setHomeOnTheMapAndReturnThere();

private:
    QQuickItem* _map() const { return qobject_cast<QQuickItem*>(findNamed(_window->contentItem(), QStringLiteral("flyViewMap"))); }
    QQuickItem* _visibleNamed(const QString& name) const;
    // Taps the fly view's map at a point; the point the map gives for that pixel.
    QGeoCoordinate _tapMapAt(const QGeoCoordinate& point);
    // Confirms what the confirmation panel shows, once it can be confirmed.
    bool _confirmPanel();
    // Any item of the window by name, also inside pop-ups (they live in the overlay).
    QQuickItem* _named(const QString& name) const { return qobject_cast<QQuickItem*>(findNamed(_window, name)); }
    // Clicks a named item once it is shown and enabled.
    void _click(const QString& name);
    // Holds the confirmation panel's button down until it reports its hold complete, as the operator does.
    void _holdToConfirm();
    void _save(const QString& name);

    QQuickWindow* _window = nullptr;
    Vehicle* _vehicle = nullptr;
    guided_actions::GuidedActionsUiAdapter* _guided = nullptr;
    QDir _out;
};

void KitGuidedMapTest::initTestCase()
{
    _out = QDir(qEnvironmentVariable("SKYLOOM_KIT_GUIDED_MAP_DIR"));
    QVERIFY(_out.exists());
    QVERIFY(orvApp()->initForNormalAppBoot());
    _window = orvApp()->mainRootWindow();
    QVERIFY(_window);
    _window->resize(1600, 900);
    QVERIFY(QTest::qWaitForWindowExposed(_window));
}

QQuickItem* KitGuidedMapTest::_visibleNamed(const QString& name) const
{
    QList<QQuickItem*> pending { _window->contentItem() };
    while (!pending.isEmpty()) {
        QQuickItem* item = pending.takeFirst();
        if (item->objectName() == name && item->isVisible()) {
            return item;
        }
        pending << item->childItems();
    }
    return nullptr;
}

QGeoCoordinate KitGuidedMapTest::_tapMapAt(const QGeoCoordinate& point)
{
    QQuickItem* map = _map();
    QPointF pixel;
    QMetaObject::invokeMethod(map, "fromCoordinate", Q_RETURN_ARG(QPointF, pixel), Q_ARG(QGeoCoordinate, point),
                              Q_ARG(bool, false));
    // The click lands on a whole pixel of the window: the point tapped is that pixel's,
    // not the fraction of a pixel asked for.
    const QPoint clicked = map->mapToScene(pixel).toPoint();
    QGeoCoordinate tapped;
    QMetaObject::invokeMethod(map, "toCoordinate", Q_RETURN_ARG(QGeoCoordinate, tapped),
                              Q_ARG(QPointF, map->mapFromScene(QPointF(clicked))), Q_ARG(bool, false));
    QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier, clicked);
    return tapped;
}

bool KitGuidedMapTest::_confirmPanel()
{
    if (!QTest::qWaitFor([this] { return _guided->confirm() && _guided->confirm()->executable(); }, 10000)) {
        return false;
    }
    return _guided->confirm()->confirm();
}

void KitGuidedMapTest::_click(const QString& name)
{
    QTRY_VERIFY2(_named(name), qPrintable(name));
    QQuickItem* item = _named(name);
    QTRY_VERIFY2_WITH_TIMEOUT(item->isVisible() && item->isEnabled(), qPrintable(name), 10000);
    // An item just shown may still move while its strip or pop-up lays itself out.
    QPointF at;
    QTRY_VERIFY(std::exchange(at, item->mapToScene(QPointF(0, 0))) == item->mapToScene(QPointF(0, 0)));
    clickItem(_window, item);
}

void KitGuidedMapTest::_holdToConfirm()
{
    QTRY_VERIFY(_guided->confirm() && _guided->confirm()->executable());
    QQuickItem* button = _named(QStringLiteral("holdToConfirm"));
    QVERIFY(button);
    QTRY_VERIFY(button->isVisible() && button->isEnabled());
    QVERIFY2(holdUntilAccepted(_window, button), "the hold did not complete");
}

void KitGuidedMapTest::_save(const QString& name)
{
    QTest::qWait(300);
    QVERIFY(_window->grabWindow().save(_out.filePath(name + QStringLiteral(".png"))));
}

void KitGuidedMapTest::takeOffGoToTappedPointAndOrbit()
{
    const int systemId = qEnvironmentVariableIntValue("SKYLOOM_KIT_SYSTEM_ID");
    QVERIFY(systemId > 0);
    MultiVehicleManager* vehicles = orvApp()->toolbox()->multiVehicleManager();
    QTRY_VERIFY_WITH_TIMEOUT(vehicles->activeVehicle() && vehicles->activeVehicle()->id() == systemId, 30000);
    _vehicle = vehicles->activeVehicle();
    _guided = _vehicle->guidedActions();
    QVERIFY(_guided);
    QTRY_VERIFY_WITH_TIMEOUT(_vehicle->canArm() && _vehicle->coordinate().isValid() && _vehicle->homePosition().isValid(), 60000);
    QVERIFY(_guided->enabled());
    // The fly view is the first view of a fresh program.
    QVERIFY(_map());

    // Take-off and arming, on one confirmation.
    QVERIFY(_guided->initializeCascade(Cascade::Id::MultiRotorTakeoffAndArm));
    // Ten metres up, on the altitude slider.
    QVERIFY(_guided->controller()->altitudeSlider());
    QVERIFY(_guided->controller()->altitudeSlider()->setProperty("value", 10.0f));
    QTest::qWait(300);
    QVERIFY(_confirmPanel());
    QTRY_VERIFY_WITH_TIMEOUT(_vehicle->armed() && _vehicle->altitudeRelative()->rawValue().toDouble() > 5.0, 30000);
    // PX4 flies orbits: the flight tools offer Orbit.
    QTRY_VERIFY_WITH_TIMEOUT(_visibleNamed(QStringLiteral("guidedOrbit")), 10000);

    // Go to: the tap on the map is the target, the vehicle flies there, and the map
    // shows the target it reports.
    QVERIFY(_guided->initializeAction(Action::Id::GoTo));
    QTRY_VERIFY(_guided->controller()->geoAction());
    // The target being set up is drawn on the map, for the operator to drag.
    QTRY_VERIFY(_visibleNamed(QStringLiteral("goToEditing")));
    const QGeoCoordinate goTo = _tapMapAt(_vehicle->coordinate().atDistanceAndAzimuth(40, 45));
    QVERIFY(goTo.isValid());
    QTRY_VERIFY(_guided->controller()->geoAction()->coordinate()->uiCoordinate().isValid());
    QVERIFY(_guided->controller()->geoAction()->coordinate()->uiCoordinate().distanceTo(goTo) < 0.5);
    QVERIFY(_confirmPanel());
    QTRY_VERIFY_WITH_TIMEOUT(_guided->telemetry()->flightTaskId() == Action::Id::GoTo, 10000);
    QQuickItem* goToData = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((goToData = _visibleNamed(QStringLiteral("goToData"))), 5000);
    QVERIFY2(goToData->property("coordinate").value<QGeoCoordinate>().distanceTo(goTo) < 1.0,
             qPrintable(goToData->property("coordinate").value<QGeoCoordinate>().toString()));
    QTRY_VERIFY2_WITH_TIMEOUT(_vehicle->coordinate().distanceTo(goTo) < 5.0, qPrintable(QStringLiteral("%1 m away").arg(_vehicle->coordinate().distanceTo(goTo))), 30000);
    // The go-to is the map's active item: its ring stands on the target.
    QQuickItem* activeItem = nullptr;
    const auto activeAt = [&activeItem]() { return activeItem->property("coordinate").value<QGeoCoordinate>(); };
    QTRY_VERIFY_WITH_TIMEOUT((activeItem = _visibleNamed(QStringLiteral("activeFlightTaskMarker"))), 5000);
    QTRY_VERIFY2(activeAt().distanceTo(goTo) < 1.0, qPrintable(activeAt().toString()));
    _save(QStringLiteral("kitGuidedMap_goTo"));

    // Orbit round a tapped centre: the autopilot reports the orbit, the map draws it and
    // the vehicle flies round it.
    QVERIFY(_guided->initializeAction(Action::Id::Orbit));
    QTRY_VERIFY(_guided->controller()->orbit());
    // A small circle through where the vehicle is, so that it goes round it soon.
    QObject* radiusControl = _guided->controller()->orbit()->property("radius").value<QObject*>();
    QVERIFY(radiusControl);
    const double wanted = std::max(30.0, radiusControl->property("min").toDouble());
    QVERIFY(radiusControl->setProperty("value", wanted));
    const QGeoCoordinate centre = _tapMapAt(_vehicle->coordinate().atDistanceAndAzimuth(wanted, 270));
    QTRY_VERIFY(_guided->controller()->geoAction()->coordinate()->uiCoordinate().distanceTo(centre) < 0.5);
    // The orbit being set up is drawn round the tapped centre.
    QQuickItem* orbitEditing = nullptr;
    QTRY_VERIFY((orbitEditing = _visibleNamed(QStringLiteral("orbitEditing"))));
    QTRY_VERIFY(orbitEditing->property("centre").value<QGeoCoordinate>().distanceTo(centre) < 0.5);
    _save(QStringLiteral("kitGuidedMap_orbitSetUp"));
    QVERIFY(_confirmPanel());
    QTRY_VERIFY_WITH_TIMEOUT(_guided->telemetry()->flightTaskId() == Action::Id::Orbit, 10000);
    QQuickItem* orbitData = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((orbitData = _visibleNamed(QStringLiteral("orbitData"))), 5000);
    QVERIFY(orbitData->property("centre").value<QGeoCoordinate>().distanceTo(centre) < 1.0);
    const double radius = orbitData->property("radius").toDouble();
    QVERIFY2(std::fabs(radius - wanted) < 1.0, qPrintable(QString::number(radius)));
    // On the circle, and going round it clockwise (the orbit's default direction),
    // slowly as PX4 orbits by default.
    QTRY_VERIFY_WITH_TIMEOUT(std::fabs(_vehicle->coordinate().distanceTo(centre) - radius) < 10.0, 30000);
    const double startBearing = centre.azimuthTo(_vehicle->coordinate());
    QTRY_VERIFY_WITH_TIMEOUT(std::remainder(centre.azimuthTo(_vehicle->coordinate()) - startBearing, 360.0) > 20.0
                                 && std::fabs(_vehicle->coordinate().distanceTo(centre) - radius) < 10.0,
                             30000);
    // The orbit the autopilot reports is the active item now; in PX4's orbit mode the
    // vehicle loiters on it, so a click on the ring would start a new orbit.
    QTRY_VERIFY_WITH_TIMEOUT((activeItem = _visibleNamed(QStringLiteral("activeFlightTaskMarker"))), 5000);
    QTRY_VERIFY2(activeAt().distanceTo(centre) < 1.0, qPrintable(activeAt().toString()));
    QTRY_VERIFY_WITH_TIMEOUT(activeItem->property("interactive").toBool(), 5000);
    _save(QStringLiteral("kitGuidedMap_orbit"));

    // A figure eight set up round a tapped centre is drawn on the map with its track;
    // the operator lets it go again, and the vehicle keeps orbiting.
    QVERIFY(_guided->initializeAction(Action::Id::FigureEight));
    QTRY_VERIFY(_guided->controller()->geoAction());
    const QGeoCoordinate eight = _tapMapAt(_vehicle->coordinate().atDistanceAndAzimuth(50, 90));
    QTRY_VERIFY(_guided->controller()->geoAction()->coordinate()->uiCoordinate().distanceTo(eight) < 0.5);
    QQuickItem* eightEditing = nullptr;
    QTRY_VERIFY((eightEditing = _visibleNamed(QStringLiteral("figureEightEditing"))));
    QTRY_COMPARE(eightEditing->property("path").toList().size(), 44);
    _save(QStringLiteral("kitGuidedMap_figureEightSetUp"));
    _guided->discardAction();
    QTRY_VERIFY(!_visibleNamed(QStringLiteral("figureEightEditing")));
    QCOMPARE(_guided->telemetry()->flightTaskId(), Action::Id::Orbit);
}

void KitGuidedMapTest::setHomeOnTheMapAndReturnThere()
{
    QVERIFY(_vehicle && _vehicle->armed());
    bool terrainGiven = false;
    const double ground = qEnvironmentVariable("SKYLOOM_KIT_TERRAIN_HEIGHT").toDouble(&terrainGiven);
    QVERIFY(terrainGiven);
    const QGeoCoordinate takeoffHome = _vehicle->homePosition();
    // The loopback ground lies where the autopilot's own ground is: a home set on it is
    // where the vehicle will land.
    QVERIFY2(std::fabs(takeoffHome.altitude() - ground) < 2.0, qPrintable(QString::number(takeoffHome.altitude(), 'f', 2)));

    // The operator's setting that offers moving home by hand; mobile operations on, so
    // that setting home warns that it switches them off.
    FlyViewSettings* flyView = orvApp()->toolbox()->settingsManager()->flyViewSettings();
    flyView->vehicleHomePositionFeature()->setRawValue(true);
    flyView->mobileOperationsEnabled()->setRawValue(true);

    // Positioning panel, Home Position: the action starts at the current home.
    _click(QStringLiteral("guidedPositionReset"));
    QVERIFY(!QTest::currentTestFailed());
    _click(QStringLiteral("setHomePosition"));
    QVERIFY(!QTest::currentTestFailed());
    QTRY_VERIFY(_guided->controller()->geoAction());
    QTRY_COMPARE(_guided->confirm() ? _guided->confirm()->title() : QString(), QStringLiteral("Home Position"));
    QVERIFY2(_guided->confirm()->info().contains(QStringLiteral("Mobile Operations")), qPrintable(_guided->confirm()->info()));
    QTRY_VERIFY(_guided->controller()->geoAction()->coordinate()->uiCoordinate().distanceTo(takeoffHome) < 0.5);
    // The new home is drawn on the map, for the operator to drag.
    QTRY_VERIFY(_visibleNamed(QStringLiteral("homePositionEditing")));

    // A tap 40 m from the take-off is the new home, on the ground there.
    const QGeoCoordinate tapped = _tapMapAt(takeoffHome.atDistanceAndAzimuth(40, 135));
    QVERIFY(tapped.isValid());
    // The map gives the point of the pixel the tap landed on (whole pixels, a few
    // decimetres at this zoom).
    QTRY_VERIFY(_guided->controller()->geoAction()->coordinate()->uiCoordinate().distanceTo(tapped) < 0.5);
    QTRY_VERIFY_WITH_TIMEOUT(std::fabs(_guided->controller()->geoAction()->coordinate()->uiCoordinate().altitude() - ground) < 0.05, 5000);
    const QGeoCoordinate chosen = _guided->controller()->geoAction()->coordinate()->uiCoordinate();
    _save(QStringLiteral("kitGuidedMap_setHome"));
    _holdToConfirm();
    QVERIFY(!QTest::currentTestFailed());

    // The autopilot's HOME_POSITION moves there: latitude and longitude go out and come back
    // in 1e-7 degrees (about a centimetre), the altitude as a float and in millimetres.
    QTRY_VERIFY2_WITH_TIMEOUT(_vehicle->homePosition().distanceTo(chosen) < 0.05,
                              qPrintable(QStringLiteral("home %1 m from the chosen point").arg(_vehicle->homePosition().distanceTo(chosen))), 10000);
    QVERIFY2(std::fabs(_vehicle->homePosition().altitude() - ground) < 0.05, qPrintable(QString::number(_vehicle->homePosition().altitude(), 'f', 3)));
    QVERIFY(!flyView->mobileOperationsEnabled()->rawValue().toBool());
    QTRY_VERIFY(_named(QStringLiteral("homeMarker")) && _named(QStringLiteral("homeMarker"))->property("coordinate").value<QGeoCoordinate>().distanceTo(chosen) < 0.05);
    const QGeoCoordinate newHome = _vehicle->homePosition();
    qInfo() << "home moved from" << takeoffHome << "to" << newHome;

    // A low return keeps the flight short: PX4 climbs to 60 m and descends from 30 m by
    // default before it lands.
    ParameterManager* parameters = _vehicle->parameterManager();
    for (const auto& [name, metres] : { std::pair<const char*, double>("RTL_RETURN_ALT", 15.0), std::pair<const char*, double>("RTL_DESCEND_ALT", 10.0) }) {
        QVERIFY2(parameters->parameterExists(-1, QString::fromLatin1(name)), name);
        parameters->getParameter(-1, QString::fromLatin1(name))->setRawValue(metres);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!parameters->pendingWrites(), 10000);

    // Return from the bar: the vehicle flies to the new home and lands there by itself.
    _click(QStringLiteral("guidedReturn"));
    QVERIFY(!QTest::currentTestFailed());
    QTRY_COMPARE(_guided->confirm() ? _guided->confirm()->title() : QString(), QStringLiteral("Return"));
    _holdToConfirm();
    QVERIFY(!QTest::currentTestFailed());
    QTRY_COMPARE_WITH_TIMEOUT(_vehicle->flightMode(), _vehicle->rtlFlightMode(), 10000);
    auto horizontal = [](const QGeoCoordinate& a, const QGeoCoordinate& b) {
        return QGeoCoordinate(a.latitude(), a.longitude()).distanceTo(QGeoCoordinate(b.latitude(), b.longitude()));
    };
    QTRY_VERIFY2_WITH_TIMEOUT(horizontal(_vehicle->coordinate(), newHome) < 3.0,
                              qPrintable(QStringLiteral("%1 m from the new home").arg(horizontal(_vehicle->coordinate(), newHome))), 40000);
    _save(QStringLiteral("kitGuidedMap_returnedHome"));
    QTRY_VERIFY_WITH_TIMEOUT(!_vehicle->armed(), 60000);
    QVERIFY2(horizontal(_vehicle->coordinate(), newHome) < 3.0, qPrintable(QString::number(horizontal(_vehicle->coordinate(), newHome))));
    QVERIFY(horizontal(_vehicle->coordinate(), takeoffHome) > 30.0);
}

QObject* createKitGuidedMapTest()
{
    return new KitGuidedMapTest;
}

#include "KitGuidedMapTest.moc"
