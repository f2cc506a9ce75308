// The airspace service in the running program, reached from the main tool bar's Fly
// button: with airspace management on, a fake vehicle on the program's UDP port 14550
// makes the program fetch the zones around it from a loopback restriction service;
// they show on the fly-view map, a click on the map where two zones overlap opens the
// airspace popup with both, an entry opens to its details on a click, and the vehicle
// flying towards and into a zone brings the warnings to the message area, which leave it
// once the vehicle is on the ground again. Where the
// popup lies over the fly view's instrument panel, nothing of the panel shows through.
// The fly view's widget column holds the airspace panel of the Orvane.Airmap module,
// bound to the program's airspace manager but hidden: this build does not support that
// airspace service; the module's views are made in the program's own engine. The plan
// view's map shows the same zones, and a click there without a tool opens the popup too.
//
// run-window-test.sh starts the program as the test user on an X server of its own, in
// a network namespace of its own; SKYLOOM_PICTURES_DIR is the folder for the pictures.

#include "AirspaceManager.h"
#include "AirspaceRestrictionProvider.h"
#include "AppSettings.h"
#include "FakeVehicle.h"
#include "LoopbackHttpServer.h"
#include "MultiVehicleManager.h"
#include "OrvApplication.h"
#include "OrvMapEngine.h"
#include "OrvToolbox.h"
#include "QGeoServiceProviderPluginOrv.h"
#include "SettingsManager.h"
#include "TarvexonAirspaceSettings.h"
#include "Vehicle.h"
#include "Support/InsideApplication.h"
#include "Support/QuickItems.h"
#include "Support/WindowPictures.h"

#include <QDir>
#include <QGeoCoordinate>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <QtTest>

#include <memory>

namespace {
constexpr int kSystemId = 1;
const QGeoCoordinate kCentre(47.4000, 8.5500);
// Where Z and C overlap.
const QGeoCoordinate kOverlap(47.4019, 8.5518);

const char* kZones = R"({"type":"FeatureCollection","features":[
  {"id":"Z","properties":{"detailedCategory":"type:p","name":"Zone Z","fillColor":"#ff0000","fillOpacity":"0.3",
     "strokeColor":"#ff0000","strokeOpacity":"1","strokeWidth":"2",
     "display":{"title":"x","detailedCategory":"Prohibited","sections":[{"displayTitle":"Reason","text":"Power plant"}]}},
   "geometry":{"type":"Polygon","coordinates":[
     [[8.548,47.398],[8.552,47.398],[8.552,47.402],[8.548,47.402],[8.548,47.398]]]}},
  {"id":"C","properties":{"detailedCategory":"class:c","radius":"200","name":"Circle C","fillColor":"#0000ff",
     "fillOpacity":"0.3","strokeColor":"#0000ff","strokeOpacity":"1","strokeWidth":"2",
     "display":{"title":"x","detailedCategory":"Class C","sections":[{"displayTitle":"Authority","text":"Tower"}]}},
   "geometry":{"type":"Point","coordinates":[8.5530,47.4030]}}
]})";

} // namespace

class AirspaceWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void zonesOnTheFlyViewMap();
    void popupByMapClick();
    void warningsAsTheVehicleFliesIn();
    void warningsGoWhenTheVehicleLands();
    void airspacePanelInTheFlyView();
    void popupInThePlanView();

private:
    QQuickItem* _item(const QString& name) const;
    QObject* _popup(const QString& name) const;
    static QQuickItem* _content(QObject* popup) { return popup->property("contentItem").value<QQuickItem*>(); }
    void _click(const QString& name);
    void _acceptMessages();
    void _picture(const QString& name, QQuickItem* item);
    void _fly(double lat, double lon, double groundSpeed, bool inAir);
    QStringList _areaMessages();
    void _popupCoversThePanel(QObject* popup, QQuickItem* lastEntry);

    QQuickWindow*                       _window = nullptr;
    AirspaceManager*                    _airspace = nullptr;
    std::unique_ptr<LoopbackHttpServer> _service;
    std::unique_ptr<FakeVehicle>        _fake;
};

QQuickItem* AirspaceWindowTest::_item(const QString& name) const
{
    QObject* found = findNamed(_window, name);
    if (!found) {
        found = findNamed(_window->contentItem(), name);
    }
    return qobject_cast<QQuickItem*>(found);
}

QObject* AirspaceWindowTest::_popup(const QString& name) const
{
    return findInWindow(_window, name);
}

void AirspaceWindowTest::_acceptMessages()
{
    QObject* dialog = _window->findChild<QObject*>(QStringLiteral("messageDialog"));
    for (int i = 0; dialog && i < 20 && _window->property("messageDialogOpen").toBool(); i++) {
        qInfo() << "Closing the program's message:" << _window->property("messageDialogText").toString();
        QMetaObject::invokeMethod(dialog, "accept");
        QTest::qWait(100);
    }
}

void AirspaceWindowTest::_click(const QString& name)
{
    _acceptMessages();
    QTRY_VERIFY2_WITH_TIMEOUT(_item(name) && _item(name)->isVisible() && _item(name)->isEnabled(), qPrintable(name), 15000);
    clickItem(_window, _item(name));
}

void AirspaceWindowTest::_picture(const QString& name, QQuickItem* item)
{
    QTest::qWait(300);
    // The whole window as shown, popups of its overlay included.
    const QImage picture = _window->grabWindow();
    QVERIFY(!picture.isNull());
    const QString dir = qEnvironmentVariable("SKYLOOM_PICTURES_DIR");
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        picture.save(QDir(dir).filePath(QStringLiteral("airspace_%1.png").arg(name)));
    }
    QVERIFY2(coloursOver(picture, _window, item) > 4, qPrintable(name));
}

void AirspaceWindowTest::_fly(double lat, double lon, double groundSpeed, bool inAir)
{
    mavlink_message_t message;
    mavlink_extended_sys_state_t state{};
    state.landed_state = inAir ? MAV_LANDED_STATE_IN_AIR : MAV_LANDED_STATE_ON_GROUND;
    mavlink_msg_extended_sys_state_encode(kSystemId, 1, &message, &state);
    _fake->sendMessage(message);
    mavlink_vfr_hud_t hud{};
    hud.groundspeed = float(groundSpeed);
    mavlink_msg_vfr_hud_encode(kSystemId, 1, &message, &hud);
    _fake->sendMessage(message);
    mavlink_gps_raw_int_t gps{};
    gps.fix_type = GPS_FIX_TYPE_3D_FIX;
    gps.lat = int32_t(lat * 1e7);
    gps.lon = int32_t(lon * 1e7);
    gps.satellites_visible = 12;
    mavlink_msg_gps_raw_int_encode(kSystemId, 1, &message, &gps);
    _fake->sendMessage(message);
    mavlink_global_position_int_t position{};
    position.lat = int32_t(lat * 1e7);
    position.lon = int32_t(lon * 1e7);
    position.alt = 440000;
    position.relative_alt = 40000;
    mavlink_msg_global_position_int_encode(kSystemId, 1, &message, &position);
    _fake->sendMessage(message);
    Vehicle* vehicle = orvApp()->toolbox()->multiVehicleManager()->getVehicleById(kSystemId);
    QVERIFY(vehicle);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->flying() == inAir && std::fabs(vehicle->coordinate().latitude() - lat) < 1e-6
                                 && std::fabs(vehicle->groundSpeed()->rawValue().toDouble() - groundSpeed) < 0.01,
                             5000);
}

QStringList AirspaceWindowTest::_areaMessages()
{
    QObject* area = _window->findChild<QObject*>(QStringLiteral("messageArea"));
    QStringList texts;
    for (int i = 0; area && i < 20 && area->property("count").toInt() > 0; i++) {
        texts << area->property("shownText").toString();
        QMetaObject::invokeMethod(area, "dismiss");
    }
    return texts;
}

// Where the popup lies over the instrument panel, below its last entry, only the popup's
// own background is seen: nothing of the panel shows through.
void AirspaceWindowTest::_popupCoversThePanel(QObject* popup, QQuickItem* lastEntry)
{
    QTest::qWait(300);
    auto* background = popup->property("background").value<QQuickItem*>();
    QQuickItem* panel = _item(QStringLiteral("instrumentPanel"));
    QVERIFY(background && panel && panel->isVisible());
    const QRectF popupArea = background->mapRectToScene(QRectF(0, 0, background->width(), background->height()));
    QRectF below = popupArea;
    below.setTop(lastEntry->mapRectToScene(QRectF(0, 0, lastEntry->width(), lastEntry->height())).bottom() + 4);
    // Clear of the rounded corners.
    below.adjust(8, 0, -8, -8);
    const QRect overlap = below.intersected(panel->mapRectToScene(QRectF(0, 0, panel->width(), panel->height()))).toAlignedRect()
                              .adjusted(1, 1, -1, -1);
    QVERIFY2(overlap.width() > 20 && overlap.height() > 20,
             qPrintable(QStringLiteral("the popup does not lie over the panel: %1 x %2").arg(overlap.width()).arg(overlap.height())));

    const QImage picture = _window->grabWindow();
    const QString dir = qEnvironmentVariable("SKYLOOM_PICTURES_DIR");
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        picture.save(QDir(dir).filePath(QStringLiteral("airspace_overPanel.png")));
    }
    const qreal ratio = picture.width() / qMax(1.0, qreal(_window->width()));
    const QColor shade = background->property("color").value<QColor>();
    int differing = 0;
    QString first;
    for (int y = int(overlap.top() * ratio); y < int(overlap.bottom() * ratio); y++) {
        for (int x = int(overlap.left() * ratio); x < int(overlap.right() * ratio); x++) {
            const QColor seen = picture.pixelColor(x, y);
            if (std::abs(seen.red() - shade.red()) > 3 || std::abs(seen.green() - shade.green()) > 3
                || std::abs(seen.blue() - shade.blue()) > 3) {
                if (differing++ == 0) {
                    first = QStringLiteral("%1 at %2,%3 instead of %4").arg(seen.name()).arg(x).arg(y).arg(shade.name());
                }
            }
        }
    }
    QVERIFY2(differing == 0, qPrintable(QStringLiteral("%1 pixels differ, first %2").arg(differing).arg(first)));
    QCOMPARE(shade.alpha(), 255);
}

void AirspaceWindowTest::initTestCase()
{
    _service = std::make_unique<LoopbackHttpServer>([](const LoopbackHttpServer::Request& request) {
        LoopbackHttpServer::Response response;
        response.status = request.path.startsWith("/v2/mapdata/geojson?") ? 200 : 404;
        response.body = kZones;
        return response;
    });
    QVERIFY(_service->isListening());
    QVERIFY(orvApp()->initForNormalAppBoot());
    _window = orvApp()->mainRootWindow();
    QVERIFY(_window);
    _window->resize(1280, 800);
    QVERIFY(QTest::qWaitForWindowExposed(_window));
    _airspace = orvApp()->toolbox()->airspaceManager();
    QVERIFY(_airspace);
    SettingsManager* settings = orvApp()->toolbox()->settingsManager();
    settings->tarvexonAirspaceSettings()->serviceUrl()->setRawValue(QStringLiteral("http://%1").arg(_service->address()));
    settings->appSettings()->enableAirspaceManagement()->setRawValue(true);
}

void AirspaceWindowTest::cleanupTestCase()
{
    _fake.reset();
    if (orvApp() && orvApp()->toolbox()) {
        orvApp()->toolbox()->settingsManager()->appSettings()->enableAirspaceManagement()->setRawValue(false);
    }
}

void AirspaceWindowTest::zonesOnTheFlyViewMap()
{
    _click(QStringLiteral("viewButton0"));
    QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("flyViewMap")) && _item(QStringLiteral("flyViewMap"))->isVisible(), 15000);
    QQuickItem* map = _item(QStringLiteral("flyViewMap"));
    map->setProperty("followVehicle", false);
    map->setProperty("zoomLevel", 16.0);
    map->setProperty("center", QVariant::fromValue(kCentre));

    // The vehicle on the ground south of Z: the zones around it are fetched.
    _fake = std::make_unique<FakeVehicle>(kSystemId, 1);
    _fake->setVehicleType(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4);
    QVERIFY(_fake->addUdpTransport(14550) >= 0);
    _fake->startHeartbeats(200);
    MultiVehicleManager* vehicles = orvApp()->toolbox()->multiVehicleManager();
    QTRY_VERIFY_WITH_TIMEOUT(vehicles->activeVehicle() && vehicles->activeVehicle()->id() == kSystemId, 30000);
    _fly(47.3950, 8.5490, 0.0, false);
    map->setProperty("followVehicle", false);
    map->setProperty("center", QVariant::fromValue(kCentre));
    QTRY_VERIFY_WITH_TIMEOUT(!_service->requests.isEmpty(), 10000);
    QVERIFY(_service->requests.first().path.contains("n=47.425&e=8.579&s=47.365&w=8.519"));
    QCOMPARE(_service->requests.first().headers.value("authorization").left(12), QByteArray("X-AA-ApiKey "));
    QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("airspacePolygon_0")) && _item(QStringLiteral("airspaceCircle_0")), 10000);
    _acceptMessages();
    _picture(QStringLiteral("onTheMap"), _item(QStringLiteral("airspacePolygon_0")));
}

void AirspaceWindowTest::popupByMapClick()
{
    QQuickItem* map = _item(QStringLiteral("flyViewMap"));
    map->setProperty("center", QVariant::fromValue(kCentre));
    QTest::qWait(300);
    QPointF point;
    QVERIFY(QMetaObject::invokeMethod(map, "fromCoordinate", Q_RETURN_ARG(QPointF, point),
                                      Q_ARG(QGeoCoordinate, kOverlap), Q_ARG(bool, false)));
    const QPoint inWindow = map->mapToScene(point).toPoint();
    QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier, inWindow);
    QTRY_VERIFY_WITH_TIMEOUT(_popup(QStringLiteral("airspacePopup"))
                                 && _popup(QStringLiteral("airspacePopup"))->property("visible").toBool(), 5000);
    QObject* popupObject = _popup(QStringLiteral("airspacePopup"));
    QQuickItem* popup = _content(popupObject);
    QVERIFY(popup);
    QCOMPARE(findNamed(popup, QStringLiteral("airspacePopupTitle"))->property("text").toString(), QStringLiteral("No Fly Zone"));
    QCOMPARE(_airspace->focusedInfo()->count(), 2);
    QQuickItem* first = nullptr;
    QQuickItem* second = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((first = qobject_cast<QQuickItem*>(findNamed(popup, QStringLiteral("airspaceEntry_0"))))
                                 && (second = qobject_cast<QQuickItem*>(findNamed(popup, QStringLiteral("airspaceEntry_1")))), 5000);
    // The polygon first, then the circle.
    QCOMPARE(findNamed(first, QStringLiteral("airspaceEntryTitle"))->property("text").toString(), QStringLiteral("Zone Z : Prohibited"));
    QCOMPARE(findNamed(second, QStringLiteral("airspaceEntryTitle"))->property("text").toString(), QStringLiteral("Circle C : Class C"));
    QVERIFY(_item(QStringLiteral("airspaceClickMarker"))->isVisible());
    _popupCoversThePanel(popupObject, second);

    // A click opens the first entry's details; the second stays closed; a second click closes it.
    QObject* details = findNamed(first, QStringLiteral("airspaceEntryDetails"));
    QCOMPARE(details->property("text").toString(), QString());
    clickItem(_window, first);
    QTRY_COMPARE_WITH_TIMEOUT(details->property("text").toString(), QStringLiteral("Reason\nPower plant"), 3000);
    QVERIFY(!second->property("expanded").toBool());
    QTRY_VERIFY_WITH_TIMEOUT(first->height() > second->height(), 3000);
    _picture(QStringLiteral("popup"), popup);
    clickItem(_window, first);
    QTRY_COMPARE_WITH_TIMEOUT(details->property("text").toString(), QString(), 3000);

    // A press outside closes it.
    QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier, QPoint(200, 200));
    QTRY_VERIFY_WITH_TIMEOUT(!popupObject->property("visible").toBool(), 3000);
}

void AirspaceWindowTest::warningsAsTheVehicleFliesIn()
{
    _acceptMessages();
    _areaMessages();
    // Northbound towards Z, 55 m a second: heading into it, then in it. The messages
    // are read as they come (the area shows each for a while only).
    QObject* area = _window->findChild<QObject*>(QStringLiteral("messageArea"));
    QVERIFY(area);
    QStringList shown;
    bool pictured = false;
    double lat = 47.3950;
    for (int i = 0; i < 12 && !shown.contains(QStringLiteral("Entered prohibited airspace: Zone Z")); i++) {
        _fly(lat, 8.5490, 10.0, true);
        QTest::qWait(1100);
        if (!pictured && area->property("count").toInt() > 0) {
            _picture(QStringLiteral("message"), _item(QStringLiteral("shownMessage")));
            pictured = true;
        }
        shown << _areaMessages();
        lat = std::min(47.3990, lat + 0.0005);
    }
    QVERIFY2(shown.contains(QStringLiteral("On breach course with prohibited airspace: Zone Z")), qPrintable(shown.join('|')));
    QVERIFY2(shown.contains(QStringLiteral("Entered prohibited airspace: Zone Z")), qPrintable(shown.join('|')));
    QVERIFY2(!shown.join('|').contains(QStringLiteral("Circle C")), qPrintable(shown.join('|')));
    QVERIFY(pictured);
}

// Once the vehicle is on the ground its breach warnings no longer hold: they leave the
// message area, waiting or shown, while the other messages stay.
void AirspaceWindowTest::warningsGoWhenTheVehicleLands()
{
    _acceptMessages();
    QObject* area = _window->findChild<QObject*>(QStringLiteral("messageArea"));
    QVERIFY(area);
    // Messages stay until taken away, so only the landing can take the warning away.
    const int showMsecs = area->property("showMsecs").toInt();
    QVERIFY(area->setProperty("showMsecs", 3600 * 1000));
    // The breach checks run once a second and see the vehicle as it is then: each step
    // waits for the check that has seen it.
    QSignalSpy cleared(_airspace, &AirspaceManager::zoneAllBreachesCleared);
    QSignalSpy entered(_airspace, &AirspaceManager::zoneBreachNow);
    // On the ground out of every zone: a fresh start for the checks.
    _fly(47.3950, 8.5490, 0.0, false);
    QVERIFY(cleared.count() > 0 || cleared.wait(10000));
    _fly(47.3950, 8.5490, 0.0, true);
    _areaMessages();

    // Into Z, standing in the air there.
    entered.clear();
    _fly(47.4000, 8.5490, 0.0, true);
    QVERIFY(entered.count() > 0 || entered.wait(10000));
    QTRY_COMPARE_WITH_TIMEOUT(area->property("shownText").toString(), QStringLiteral("Entered prohibited airspace: Zone Z"), 5000);
    const QString other = QStringLiteral("A message of another source");
    QMetaObject::invokeMethod(area, "add", Q_ARG(QVariant, other), Q_ARG(QVariant, 2), Q_ARG(QVariant, 0));
    QTRY_VERIFY_WITH_TIMEOUT(area->property("count").toInt() >= 2, 3000);
    QCOMPARE(area->property("shownText").toString(), QStringLiteral("Entered prohibited airspace: Zone Z"));

    // Down, out of Z.
    cleared.clear();
    _fly(47.3950, 8.5490, 0.0, false);
    QVERIFY(cleared.count() > 0 || cleared.wait(10000));
    QTRY_COMPARE_WITH_TIMEOUT(area->property("shownText").toString(), other, 5000);
    const QStringList left = _areaMessages();
    QVERIFY2(!left.join('|').contains(QStringLiteral("airspace")), qPrintable(left.join('|')));
    QVERIFY(area->setProperty("showMsecs", showMsecs));
}

void AirspaceWindowTest::airspacePanelInTheFlyView()
{
    _acceptMessages();
    _click(QStringLiteral("viewButton0"));
    // The main window's fly view.
    QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("flyView")) && _item(QStringLiteral("flyView"))->isVisible(), 15000);
    QQuickItem* flyView = _item(QStringLiteral("flyView"));
    QQuickItem* column = qobject_cast<QQuickItem*>(findNamed(flyView, QStringLiteral("flyViewWidgets")));
    QVERIFY(column);
    auto* panel = qobject_cast<QQuickItem*>(findNamed(column, QStringLiteral("airspaceControl")));
    QVERIFY2(panel, "no airspace panel in the fly view's widget column");
    // Bound to the program's manager, through the program's QML global, which says the
    // build does not support the service: present, not shown.
    QCOMPARE(panel->property("manager").value<QObject*>(), static_cast<QObject*>(_airspace));
    QQmlEngine* engine = qmlEngine(flyView);
    QVERIFY(engine);
    QQmlComponent global(engine);
    global.setData("import QtQml 2.15\nimport Orvane 1.0\nQtObject { property var supported: Orvane.airmapSupported }\n",
                   QUrl(QStringLiteral("qrc:/AirmapSupportedProbe.qml")));
    std::unique_ptr<QObject> probe(global.create());
    QVERIFY2(probe, qPrintable(global.errorString()));
    QCOMPARE(probe->property("supported"), QVariant(false));
    QVERIFY(!panel->isVisible());
    QCOMPARE(panel->property("connected").toBool(), _airspace->connected());
    QCOMPARE(findNamed(panel, QStringLiteral("advisoryCount"))->property("text").toString(), QStringLiteral("0 Advisories"));

    // Every view of the module, made in the program's engine against the program's manager.
    const bool wasVisible = _airspace->airspaceVisible();
    for (const QString& view : { QStringLiteral("AirspaceControl"), QStringLiteral("AirspaceWeather"),
                                 QStringLiteral("AirspaceRegulation"), QStringLiteral("RuleSelector"),
                                 QStringLiteral("FlightFeature"), QStringLiteral("ComplianceRules"),
                                 QStringLiteral("FlightBrief"), QStringLiteral("FlightDetails") }) {
        QQmlComponent component(engine);
        component.setData(QStringLiteral("import QtQuick 2.15\nimport Orvane 1.0\nimport Orvane.Airmap 1.0\n"
                                         "%1 { property var programManager: Orvane.airspaceManager }\n").arg(view).toUtf8(),
                          QUrl(QStringLiteral("qrc:/AirmapViewProbe.qml")));
        std::unique_ptr<QObject> made(component.create());
        QVERIFY2(made, qPrintable(view + QStringLiteral(": ") + component.errorString()));
        QCOMPARE(made->property("programManager").value<QObject*>(), static_cast<QObject*>(_airspace));
        if (view == QLatin1String("AirspaceControl")) {
            // Opened and closed, it shows and hides the airspace of the program's manager.
            QVERIFY(QMetaObject::invokeMethod(made.get(), "expand"));
            QVERIFY(_airspace->airspaceVisible());
            QVERIFY(QMetaObject::invokeMethod(made.get(), "collapse"));
            QVERIFY(!_airspace->airspaceVisible());
            QCOMPARE(made->property("selectedRuleSetsText").toString(), QStringLiteral("None"));
            QCOMPARE(made->property("showFlightButton").toBool(), false);
        }
    }
    _airspace->setAirspaceVisible(wasVisible);
}

// The plan view (from the tool bar's Plan button) draws the held zones; a click on its
// map where two zones overlap, with no tool chosen, lists both in the airspace popup,
// and the plan gains no item from it. With the waypoint tool the click is the tool's.
void AirspaceWindowTest::popupInThePlanView()
{
    _acceptMessages();
    _click(QStringLiteral("viewButton1"));
    QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("planView")) && _item(QStringLiteral("planView"))->isVisible(), 15000);
    QQuickItem* map = _item(QStringLiteral("planMap"));
    QVERIFY(map);
    map->setProperty("zoomLevel", 16.0);
    map->setProperty("center", QVariant::fromValue(kCentre));
    QTRY_VERIFY_WITH_TIMEOUT(findNamed(map, QStringLiteral("planAirspacePolygons"))
                                 && findNamed(map, QStringLiteral("planAirspacePolygons"))->property("model").value<QObject*>(), 10000);
    QTest::qWait(300);
    QObject* mission = findNamed(_item(QStringLiteral("planView")), QStringLiteral("planMasterController"))
                           ->property("missionController").value<QObject*>();
    QVERIFY(mission);
    const int items = mission->property("visualItems").value<QObject*>()->property("count").toInt();

    QPointF point;
    QVERIFY(QMetaObject::invokeMethod(map, "fromCoordinate", Q_RETURN_ARG(QPointF, point),
                                      Q_ARG(QGeoCoordinate, kOverlap), Q_ARG(bool, false)));
    QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier, map->mapToScene(point).toPoint());
    QTRY_VERIFY_WITH_TIMEOUT(_popup(QStringLiteral("planAirspacePopup"))
                                 && _popup(QStringLiteral("planAirspacePopup"))->property("visible").toBool(), 5000);
    QObject* popupObject = _popup(QStringLiteral("planAirspacePopup"));
    QQuickItem* popup = _content(popupObject);
    QVERIFY(popup);
    QCOMPARE(findNamed(popup, QStringLiteral("airspacePopupTitle"))->property("text").toString(), QStringLiteral("No Fly Zone"));
    QQuickItem* first = nullptr;
    QQuickItem* second = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((first = qobject_cast<QQuickItem*>(findNamed(popup, QStringLiteral("airspaceEntry_0"))))
                                 && (second = qobject_cast<QQuickItem*>(findNamed(popup, QStringLiteral("airspaceEntry_1")))), 5000);
    QCOMPARE(findNamed(first, QStringLiteral("airspaceEntryTitle"))->property("text").toString(), QStringLiteral("Zone Z : Prohibited"));
    QCOMPARE(findNamed(second, QStringLiteral("airspaceEntryTitle"))->property("text").toString(), QStringLiteral("Circle C : Class C"));
    QVERIFY(_item(QStringLiteral("planAirspaceClickMarker"))->isVisible());
    QCOMPARE(mission->property("visualItems").value<QObject*>()->property("count").toInt(), items);
    _picture(QStringLiteral("planViewPopup"), popup);
    QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier, QPoint(200, 200));
    QTRY_VERIFY_WITH_TIMEOUT(!popupObject->property("visible").toBool(), 3000);

    // With the waypoint tool the same click adds a waypoint and opens nothing.
    _click(QStringLiteral("planToolWaypoint"));
    QVERIFY(QMetaObject::invokeMethod(map, "fromCoordinate", Q_RETURN_ARG(QPointF, point),
                                      Q_ARG(QGeoCoordinate, kOverlap), Q_ARG(bool, false)));
    QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier, map->mapToScene(point).toPoint());
    QTRY_VERIFY_WITH_TIMEOUT(mission->property("visualItems").value<QObject*>()->property("count").toInt() > items, 5000);
    QTest::qWait(300);
    QVERIFY(!popupObject->property("visible").toBool());
}

int main(int argc, char** argv)
{
    registerOrvGeoServicePlugin();
    return runInsideApplication({ argv[0] }, [&]() {
        getOrvMapEngine()->init();
        AirspaceWindowTest test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "AirspaceWindowTest.moc"
