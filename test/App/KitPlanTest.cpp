// A plan made, saved, opened again in a fresh start of the program and flown against the
// PX4 autopilot kit, all from the program's own window. The driver runs the program
// twice, one test function each, with one home folder and one autopilot for both:
//
// planMadeAndSaved: the main tool bar's Plan button; a take-off, two waypoints and a
// return clicked on the plan view's map around the vehicle, an inclusion fence from the
// tool strip around them and two rally points clicked on the map; the plan saved with
// the plan tool bar's Save As into the program's mission folder; the program ends.
//
// savedPlanReopenedAndFlown: the program starts again; the plan tool bar's Open brings
// the saved plan back with its fence and rally points on the map; the upload sends the
// fence, the mission and the rally points in that order, each taken by the vehicle, and
// a download from the vehicle gives them back; then the fly view, where the vehicle is
// armed from the arming panel and its mission started from the action bar's Mission key,
// held on its confirmation panel; the vehicle's current mission item steps through the
// items and the vehicle comes back, lands and disarms.
//
// The first run's plan view opens before the vehicle is there, with a plan made offline
// for a generic autopilot; once the operator downloads the vehicle's plan in its place,
// the plan is the vehicle's own: its firmware and vehicle type, so that the commands are
// those PX4 takes and the upload is not refused as made for another vehicle, and its
// planned home at the vehicle rather than beside the first item.
//
// quadFenceRefusalNotOffered (KitPlanePlanDriver.cpp, the kit flying as a quad): a mission
// with a waypoint outside an inclusion fence round home, taken and then refused by PX4, is
// not offered for flight.
//
// planePlanRefusedByTheVehicle (KitPlanePlanDriver.cpp, the kit flying as a plane): a
// plane's plan whose landing is steeper than the plane lands, said before the upload and
// refused after it, never shown in step with the vehicle; its take-off clicked on the map
// leaves the launch at the plane. planeOffersNothingOnceTerminated, the next start beside
// the same plane: the fly view's bar offers the take-off while the plane is ready on the
// ground, and nothing that needs flight once PX4 has terminated its flight.
//
// KitPlanDriver.cpp starts the kit and then this program as the test user, in one
// network namespace, on an X server of its own (map views need OpenGL).
// SKYLOOM_KIT_PLAN_DIR is the folder for the window's pictures; the first run tells the
// driver there that its plan view is open ("planViewOpen"), the driver then starts the
// kit and names its vehicle's system id ("kitSystemId"). The first run leaves there what
// it made ("madePlan.json"), for the second to compare with what it opens.

#include "InProcessTests.h"

#include "FirmwarePlugin.h"
#include "FixedWingLandingComplexItem.h"
#include "SimpleMissionItem.h"
#include "TakeoffMissionItem.h"
#include "VTOLLandingComplexItem.h"

#include "GeoFenceController.h"
#include "GeoFenceManager.h"
#include "MAVLinkProtocol.h"
#include "MissionController.h"
#include "MissionItem.h"
#include "MissionManager.h"
#include "MissionSettingsItem.h"
#include "MissionVerdict.h"
#include "MultiVehicleManager.h"
#include "OrvApplication.h"
#include "OrvFencePolygon.h"
#include "OrvToolbox.h"
#include "AppSettings.h"
#include "ParameterManager.h"
#include "PlanMasterController.h"
#include "PlanViewSettings.h"
#include "QmlObjectListModel.h"
#include "RallyPointManager.h"
#include "SettingsManager.h"
#include "Vehicle.h"
#include "../Support/QuickItems.h"
#include "../Support/WindowTestItems.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QGeoCoordinate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPointer>
#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <QtTest>

#include <cmath>

namespace {

const QString kPlanName = QStringLiteral("kit-flight");

QString listText(const QList<int>& values)
{
    QStringList texts;
    for (int value : values) {
        texts << QString::number(value);
    }
    return texts.join(QLatin1Char(','));
}

QJsonArray coordinatesToJson(const QList<QGeoCoordinate>& coordinates)
{
    QJsonArray array;
    for (const QGeoCoordinate& coordinate : coordinates) {
        array.append(QJsonArray { coordinate.latitude(), coordinate.longitude() });
    }
    return array;
}

QList<QGeoCoordinate> coordinatesFromJson(const QJsonValue& value)
{
    QList<QGeoCoordinate> coordinates;
    for (const QJsonValue& pair : value.toArray()) {
        coordinates << QGeoCoordinate(pair.toArray().at(0).toDouble(), pair.toArray().at(1).toDouble());
    }
    return coordinates;
}

// Empty when each coordinate has one of the others within `tolerance` metres and both
// lists are as long (a vehicle may give a polygon's corners back from another one on);
// else what differs.
QString sameCoordinates(const QList<QGeoCoordinate>& actual, const QList<QGeoCoordinate>& expected, double tolerance)
{
    QStringList actualTexts;
    for (const QGeoCoordinate& coordinate : actual) {
        actualTexts << coordinate.toString(QGeoCoordinate::Degrees);
    }
    const QString problem = QStringLiteral("%1 coordinates (%2), %3 expected").arg(actual.count()).arg(actualTexts.join(QStringLiteral("; "))).arg(expected.count());
    if (actual.count() != expected.count()) {
        return problem;
    }
    for (const QGeoCoordinate& wanted : expected) {
        bool found = false;
        for (const QGeoCoordinate& coordinate : actual) {
            found = found || QGeoCoordinate(coordinate.latitude(), coordinate.longitude()).distanceTo(wanted) < tolerance;
        }
        if (!found) {
            return problem + QStringLiteral(": none at ") + wanted.toString(QGeoCoordinate::Degrees);
        }
    }
    return QString();
}

QList<QGeoCoordinate> polygonPath(QObject* polygon)
{
    QList<QGeoCoordinate> path;
    for (const QVariant& vertex : polygon->property("path").toList()) {
        path << vertex.value<QGeoCoordinate>();
    }
    return path;
}

} // namespace

// The texts a QML text item shows from its making on, and the messages the program's
// message dialog opens with.
class ShownTexts : public QObject
{
    Q_OBJECT

public:
    ShownTexts(QObject* item, const char* changed, QString property) : _item(item), _property(std::move(property))
    {
        connect(item, changed, this, SLOT(record()));
    }
    QStringList texts;

public slots:
    void record()
    {
        if (_property == QLatin1String("messageDialogOpen")) {
            if (_item->property("messageDialogOpen").toBool()) {
                texts << _item->property("messageDialogText").toString();
            }
        } else {
            texts << _item->property(qPrintable(_property)).toString();
        }
    }

private:
    QObject* _item;
    QString  _property;
};

class KitPlanTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void planMadeAndSaved();
    void savedPlanReopenedAndFlown();
    void missionOfferedAfterRestart();
    void planePlanRefusedByTheVehicle();
    void planeOffersNothingOnceTerminated();
    void planePlanWithoutLandingKept();
    void quadFenceRefusalNotOffered();
    void vtolMissionPlannedAndStarted();
    void editedPlanKeptWhenTheVehicleIsReplaced();
    void landToolLandingTaken();

private:
    QQuickItem* _item(const QString& name) const;
    void _dismissMessages();
    void _click(const QString& name);
    // Holds the item (the confirmation panel's button) down until it reports its hold complete.
    void _hold(const QString& name);
    void _clickMap(const QPointF& fraction);
    void _picture(const QString& name);
    // The vehicle the driver named, once it is the active one.
    void _waitForKitVehicle(Vehicle** vehicle);
    // As _waitForKitVehicle, and then its parameters and plans are in, it is of the kind
    // asked for (any, without one) and it knows its position and home.
    void _waitForKitVehicleAtHome(Vehicle** vehicle, bool (Vehicle::*kind)() const);
    // The plan view from the main tool bar, once its plan is the vehicle's and no sync goes
    // on; nullptr after a failed check.
    QObject* _openPlanView();
    // The plan view's map on home, at zoom 15.
    void _centerPlanMap(const QGeoCoordinate& centre, double zoom = 15);
    // A click on the map per item, after a click on its tool where one is named (none:
    // another of the tool clicked last); each waited on to add its item. The waypoint tool
    // is let go after.
    struct MapClick {
        QString tool;
        QPointF where;
    };
    void _clickItems(const QList<MapClick>& clicks);

    // The plan's parts, as the plan view holds them.
    QObject* _plan() const { return findNamed(_window, QStringLiteral("planMasterController")); }
    MissionController* _mission() const { return _plan()->property("missionController").value<MissionController*>(); }
    QmlObjectListModel* _fencePolygons() const;
    QmlObjectListModel* _rallyPoints() const;
    // The mission's commands; a return at the end is kept in a plan file as the mission's
    // end action and may come back as such: left out.
    QList<int> _missionCommands() const;
    // The clicked waypoints' positions.
    QList<QGeoCoordinate> _waypoints() const;
    QList<QGeoCoordinate> _rallyCoordinates() const;
    // The plan view's plan uploaded from its tool bar once the vehicle is ready (PX4 judges a
    // plan once its position has settled): in sync with the vehicle, which checked it and
    // refused nothing. The commands the vehicle holds then, in order.
    QStringList _uploadTakenWithoutRefusal(Vehicle* vehicle);

    QQuickWindow* _window = nullptr;
};

void KitPlanTest::initTestCase()
{
    QVERIFY(orvApp()->initForNormalAppBoot());
    _window = orvApp()->mainRootWindow();
    QVERIFY(_window);
    _window->resize(1600, 900);
    QVERIFY(QTest::qWaitForWindowExposed(_window));
}

QQuickItem* KitPlanTest::_item(const QString& name) const
{
    // Pop-ups put their contents into the window's overlay.
    QObject* found = findNamed(_window, name);
    if (!found) {
        found = findNamed(_window->contentItem(), name);
    }
    return qobject_cast<QQuickItem*>(found);
}

// The autopilot's messages pile up at the bottom of the window, over the buttons: closed
// as the operator closes them.
void KitPlanTest::_dismissMessages()
{
    acceptMessageDialog();
    QQuickItem* area = _item(QStringLiteral("messageArea"));
    for (int i = 0; area && i < 20 && area->property("count").toInt() > 0; ++i) {
        QQuickItem* close = nullptr;
        QList<QQuickItem*> pending { area };
        while (!pending.isEmpty() && !close) {
            QQuickItem* next = pending.takeFirst();
            if (next->isVisible() && next->property("text").toString() == QStringLiteral("\u2715")) {
                close = next;
            }
            pending << next->childItems();
        }
        if (!close) {
            break;
        }
        clickItem(_window, close);
    }
}

void KitPlanTest::_click(const QString& name)
{
    _dismissMessages();
    QTRY_VERIFY2_WITH_TIMEOUT(_item(name) && _item(name)->isVisible(), qPrintable(name), 15000);
    QQuickItem* item = _item(name);
    QTRY_VERIFY2_WITH_TIMEOUT(item->isEnabled(), qPrintable(name), 15000);
    clickItem(_window, item);
}

void KitPlanTest::_hold(const QString& name)
{
    _dismissMessages();
    QTRY_VERIFY2_WITH_TIMEOUT(_item(name) && _item(name)->isVisible() && _item(name)->isEnabled(), qPrintable(name), 15000);
    QQuickItem* item = _item(name);
    QVERIFY2(holdUntilAccepted(_window, item), qPrintable(QStringLiteral("%1: the hold did not complete").arg(name)));
}

void KitPlanTest::_clickMap(const QPointF& fraction)
{
    _dismissMessages();
    QQuickItem* map = _item(QStringLiteral("planMap"));
    QVERIFY(map && map->isVisible());
    const QPointF point = map->mapToScene(QPointF(map->width() * fraction.x(), map->height() * fraction.y()));
    QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier, point.toPoint());
    QTest::qWait(50);
}

void KitPlanTest::_picture(const QString& name)
{
    const QString dir = qEnvironmentVariable("SKYLOOM_KIT_PLAN_DIR");
    QTest::qWait(200);
    // The window's root item: the contents with the pop-ups above them.
    QQuickItem* root = _window->contentItem();
    while (root->parentItem()) {
        root = root->parentItem();
    }
    QSharedPointer<QQuickItemGrabResult> grab = root->grabToImage();
    QVERIFY(grab);
    QSignalSpy ready(grab.data(), &QQuickItemGrabResult::ready);
    QVERIFY(ready.wait(5000));
    QVERIFY2(!grab->image().isNull(), qPrintable(name));
    QVERIFY(grab->image().save(QDir(dir).filePath(QStringLiteral("kitPlan_%1.png").arg(name))));
}

void KitPlanTest::_waitForKitVehicle(Vehicle** vehicle)
{
    const QDir out(qEnvironmentVariable("SKYLOOM_KIT_PLAN_DIR"));
    QTRY_VERIFY_WITH_TIMEOUT(out.exists(QStringLiteral("kitSystemId")), 90000);
    QFile idFile(out.filePath(QStringLiteral("kitSystemId")));
    QVERIFY(idFile.open(QIODevice::ReadOnly));
    const int systemId = idFile.readAll().toInt();
    QVERIFY(systemId > 0);
    MultiVehicleManager* vehicles = orvApp()->toolbox()->multiVehicleManager();
    QTRY_VERIFY_WITH_TIMEOUT(vehicles->activeVehicle() && vehicles->activeVehicle()->id() == systemId, 60000);
    *vehicle = vehicles->activeVehicle();
    QVERIFY((*vehicle)->px4Firmware());
}

void KitPlanTest::_waitForKitVehicleAtHome(Vehicle** vehicle, bool (Vehicle::*kind)() const)
{
    _waitForKitVehicle(vehicle);
    if (QTest::currentTestFailed()) {
        return;
    }
    Vehicle* kit = *vehicle;
    QTRY_VERIFY_WITH_TIMEOUT(kit->parameterManager()->parametersReady(), 60000);
    QVERIFY(!kind || (kit->*kind)());
    QTRY_VERIFY_WITH_TIMEOUT(kit->initialPlanRequestComplete(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(kit->coordinate().isValid() && kit->homePosition().isValid(), 90000);
}

QObject* KitPlanTest::_openPlanView()
{
    QObject* plan = nullptr;
    [&] {
        _click(QStringLiteral("viewButton1"));
        QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("planView")) && _item(QStringLiteral("planView"))->isVisible(), 15000);
        plan = _plan();
        QVERIFY(plan);
        QTRY_VERIFY_WITH_TIMEOUT(!plan->property("offline").toBool() && !plan->property("syncInProgress").toBool(), 30000);
    }();
    return QTest::currentTestFailed() ? nullptr : plan;
}

void KitPlanTest::_centerPlanMap(const QGeoCoordinate& centre, double zoom)
{
    QQuickItem* map = _item(QStringLiteral("planMap"));
    QVERIFY(map);
    map->setProperty("center", QVariant::fromValue(centre));
    map->setProperty("zoomLevel", zoom);
    QTRY_COMPARE_WITH_TIMEOUT(map->property("zoomLevel").toDouble(), zoom, 10000);
}

void KitPlanTest::_clickItems(const QList<MapClick>& clicks)
{
    QmlObjectListModel* items = _mission()->visualItems();
    for (const MapClick& click : clicks) {
        const int before = items->count();
        if (!click.tool.isEmpty()) {
            _click(click.tool);
        }
        _clickMap(click.where);
        QTRY_COMPARE_WITH_TIMEOUT(items->count(), before + 1, 15000);
    }
    _click(QStringLiteral("planToolWaypoint"));   // done with waypoints
}

QmlObjectListModel* KitPlanTest::_fencePolygons() const
{
    QObject* fence = _plan()->property("geoFenceController").value<QObject*>();
    return fence ? qobject_cast<QmlObjectListModel*>(fence->property("polygons").value<QObject*>()) : nullptr;
}

QmlObjectListModel* KitPlanTest::_rallyPoints() const
{
    QObject* rally = _plan()->property("rallyPointController").value<QObject*>();
    return rally ? qobject_cast<QmlObjectListModel*>(rally->property("points").value<QObject*>()) : nullptr;
}

QList<int> KitPlanTest::_missionCommands() const
{
    QList<int> commands;
    QmlObjectListModel* items = _mission()->visualItems();
    for (int i = 1; i < items->count(); i++) {
        commands << items->get(i)->property("command").toInt();
    }
    if (!commands.isEmpty() && commands.last() == MAV_CMD_NAV_RETURN_TO_LAUNCH) {
        commands.removeLast();
    }
    return commands;
}

QList<QGeoCoordinate> KitPlanTest::_waypoints() const
{
    QList<QGeoCoordinate> coordinates;
    QmlObjectListModel* items = _mission()->visualItems();
    for (int i = 1; i < items->count(); i++) {
        if (items->get(i)->property("command").toInt() == MAV_CMD_NAV_WAYPOINT) {
            coordinates << items->get(i)->property("coordinate").value<QGeoCoordinate>();
        }
    }
    return coordinates;
}

QList<QGeoCoordinate> KitPlanTest::_rallyCoordinates() const
{
    QList<QGeoCoordinate> coordinates;
    QmlObjectListModel* points = _rallyPoints();
    for (int i = 0; points && i < points->count(); i++) {
        coordinates << points->get(i)->property("coordinate").value<QGeoCoordinate>();
    }
    return coordinates;
}

QStringList KitPlanTest::_uploadTakenWithoutRefusal(Vehicle* vehicle)
{
    QStringList commands;
    [&]() {
        QTRY_VERIFY_WITH_TIMEOUT(vehicle->canArm(), 90000);
        QQuickItem* state = _item(QStringLiteral("planSyncState"));
        _click(QStringLiteral("planUploadButton"));
        QTRY_COMPARE_WITH_TIMEOUT(state->property("text").toString(), QStringLiteral("In sync with vehicle"), 60000);
        MissionVerdict* verdict = vehicle->missionManager()->verdict();
        QTRY_VERIFY_WITH_TIMEOUT(!verdict->awaiting(), 30000);
        QCOMPARE(verdict->refusal(), QString());
        QCOMPARE(_item(QStringLiteral("planVehicleRefusal"))->property("text").toString(), QString());
        QCOMPARE(state->property("text").toString(), QStringLiteral("In sync with vehicle"));
        for (const MissionItem* item : vehicle->missionManager()->vehicleItems()) {
            commands << QString::number(item->command());
        }
        qInfo() << "PX4 holds" << commands.count() << "items:" << commands.join(QLatin1Char(','));
    }();
    return commands;
}

void KitPlanTest::planMadeAndSaved()
{
    const QDir out(qEnvironmentVariable("SKYLOOM_KIT_PLAN_DIR"));
    QVERIFY(out.exists());

    // The plan view from the main tool bar, before the vehicle is there: a plan edited
    // offline for the generic autopilot the operator chose in the settings.
    AppSettings* appSettings = orvApp()->toolbox()->settingsManager()->appSettings();
    appSettings->offlineEditingFirmwareType()->setRawValue(AppSettings::offlineEditingFirmwareTypeFromFirmwareType(MAV_AUTOPILOT_GENERIC));
    _click(QStringLiteral("viewButton1"));
    QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("planView")) && _item(QStringLiteral("planView"))->isVisible(), 15000);
    QObject* plan = _plan();
    QVERIFY(plan);
    QVERIFY(plan->property("offline").toBool());
    auto* controllerVehicle = plan->property("controllerVehicle").value<Vehicle*>();
    QVERIFY(controllerVehicle);
    QCOMPARE(int(controllerVehicle->firmwareType()), int(MAV_AUTOPILOT_GENERIC));
    MissionController* mission = _mission();
    QVERIFY(mission);
    QmlObjectListModel* items = mission->visualItems();
    _click(QStringLiteral("planToolWaypoint"));
    _clickMap(QPointF(0.5, 0.5));
    QTRY_COMPARE_WITH_TIMEOUT(mission->visualItems()->count(), 2, 15000);
    // The driver starts the autopilot now.
    QFile ready(out.filePath(QStringLiteral("planViewOpen")));
    QVERIFY(ready.open(QIODevice::WriteOnly));
    ready.close();

    Vehicle* vehicle = nullptr;
    _waitForKitVehicle(&vehicle);
    QTRY_VERIFY(!plan->property("offline").toBool());
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->initialPlanRequestComplete(), 30000);
    // The offline plan is kept, made for the other autopilot.
    QCOMPARE(mission->visualItems()->count(), 2);
    QCOMPARE(mission->sendToVehiclePreCheck(), MissionController::SendToVehiclePreCheckStateFirwmareVehicleMismatch);
    // The operator takes the vehicle's plan instead (its empty mission) with the tool
    // bar's Download, agreeing to lose the offline plan: the plan is now the vehicle's,
    // edited for PX4.
    const bool asks = plan->property("unsavedWork").toBool();
    _click(QStringLiteral("planDownloadButton"));
    if (asks) {
        QObject* ask = findNamed(_window, QStringLiteral("replaceEditsDialog"));
        QVERIFY(ask);
        QTRY_VERIFY_WITH_TIMEOUT(ask->property("opened").toBool(), 10000);
        QQuickItem* yes = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((yes = buttonWithText(ask->property("footer").value<QQuickItem*>(), QStringLiteral("Yes"))), 10000);
        clickItem(_window, yes);
        QTRY_VERIFY_WITH_TIMEOUT(!ask->property("visible").toBool(), 10000);
    }
    QTRY_VERIFY_WITH_TIMEOUT(mission->visualItems()->count() == 1 && !plan->property("syncInProgress").toBool(), 30000);
    items = mission->visualItems();
    QCOMPARE(int(controllerVehicle->firmwareType()), int(MAV_AUTOPILOT_PX4));
    QCOMPARE(int(controllerVehicle->vehicleType()), int(vehicle->vehicleType()));
    // The estimator's position and the home it sets.
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->coordinate().isValid() && vehicle->homePosition().isValid(), 90000);
    const QGeoCoordinate home = vehicle->homePosition();
    qInfo() << "the vehicle's home:" << home;

    // A low mission keeps the flight short: new items fly at 10 m.
    PlanViewSettings* planSettings = orvApp()->toolbox()->settingsManager()->planViewSettings();
    planSettings->defaultMissionItemAltitude()->setRawValue(10);
    // The map opened where no vehicle was yet: the operator brings the vehicle's field
    // into view.
    _centerPlanMap(vehicle->coordinate(), 17);
    if (QTest::currentTestFailed()) {
        return;
    }

    // Take-off, two waypoints and the return, clicked around the vehicle (the map opens
    // on it): each click adds one item.
    struct Click {
        QString tool;
        QPointF where;
        int command;
    };
    const QList<Click> clicks {
        { QStringLiteral("planToolTakeoff"), QPointF(0.55, 0.45), MAV_CMD_NAV_TAKEOFF },
        { QStringLiteral("planToolWaypoint"), QPointF(0.62, 0.38), MAV_CMD_NAV_WAYPOINT },
        { QString(), QPointF(0.50, 0.34), MAV_CMD_NAV_WAYPOINT },
        // The quad's return, added at once: no place is asked for.
        { QStringLiteral("planToolLand"), QPointF(), MAV_CMD_NAV_RETURN_TO_LAUNCH },
    };
    for (const Click& click : clicks) {
        const int before = items->count();
        if (!click.tool.isEmpty()) {
            _click(click.tool);
        }
        if (!click.where.isNull()) {
            _clickMap(click.where);
        }
        QTRY_COMPARE_WITH_TIMEOUT(items->count(), before + 1, 15000);
        QCOMPARE(items->get(before)->property("command").toInt(), click.command);
    }
    const QList<QGeoCoordinate> waypoints = _waypoints();
    QCOMPARE(waypoints.count(), 2);
    for (const QGeoCoordinate& point : waypoints) {
        QVERIFY2(point.distanceTo(home) < 400, qPrintable(point.toString()));
    }
    // The planned home is where the vehicle is (its position when the plan took it, a few
    // metres from the home the estimator set), not 30 m beside the first item.
    const QGeoCoordinate plannedHome = mission->plannedHomePosition();
    QVERIFY2(plannedHome.distanceTo(home) < 10.0,
             qPrintable(QStringLiteral("%1 against %2").arg(plannedHome.toString(), home.toString())));
    QCOMPARE(controllerVehicle->firmwareType(), vehicle->firmwareType());
    QCOMPARE(mission->sendToVehiclePreCheck(), MissionController::SendToVehiclePreCheckStateOk);

    // An inclusion fence from the tool strip over the middle of the view: home and the
    // waypoints inside it.
    QmlObjectListModel* polygons = _fencePolygons();
    QVERIFY(polygons);
    _click(QStringLiteral("planToolFencePolygon"));
    QTRY_COMPARE_WITH_TIMEOUT(polygons->count(), 1, 15000);
    auto* fence = polygons->value<OrvFencePolygon*>(0);
    QVERIFY(fence);
    QVERIFY(fence->inclusion());
    QVERIFY(fence->count() >= 3);
    for (const QGeoCoordinate& point : waypoints + QList<QGeoCoordinate> { home }) {
        QVERIFY2(fence->containsCoordinate(point), qPrintable(point.toString()));
    }
    QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("fencePolygonRow_0")) && _item(QStringLiteral("fencePolygonRow_0"))->isVisible(), 15000);

    // Two rally points clicked inside the fence, farther from the last waypoint than home
    // is, so that the mission's return still lands at home.
    QmlObjectListModel* rally = _rallyPoints();
    QVERIFY(rally);
    _click(QStringLiteral("planToolRally"));
    _clickMap(QPointF(0.25, 0.8));
    QTRY_COMPARE_WITH_TIMEOUT(rally->count(), 1, 15000);
    _clickMap(QPointF(0.75, 0.8));
    QTRY_COMPARE_WITH_TIMEOUT(rally->count(), 2, 15000);
    _click(QStringLiteral("planToolRally"));   // done with rally points
    const QList<QGeoCoordinate> rallyPoints = _rallyCoordinates();
    for (const QGeoCoordinate& point : rallyPoints) {
        QVERIFY2(fence->containsCoordinate(point), qPrintable(point.toString()));
        QVERIFY2(point.distanceTo(waypoints.last()) > home.distanceTo(waypoints.last()) + 20, qPrintable(point.toString()));
    }
    QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("planRallyMarker_1")) && _item(QStringLiteral("planRallyMarker_1"))->isVisible(), 15000);
    _picture(QStringLiteral("planned"));

    // Save As from the plan tool bar: the file dialog opens in the program's mission
    // folder, where the operator names the plan.
    QVERIFY(plan->property("dirty").toBool());
    _click(QStringLiteral("planFileButton"));
    _click(QStringLiteral("planSaveAsItem"));
    chooseInFileDialog(kPlanName);
    const QString path = QDir(appSettings->missionSavePath()).filePath(kPlanName + QStringLiteral(".plan"));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(plan->property("currentPlanFile").toString(), path, 15000);
    QCOMPARE(_item(QStringLiteral("planFileName"))->property("text").toString(), kPlanName + QStringLiteral(".plan"));
    // Saved, but still not on the vehicle.
    QVERIFY(plan->property("dirty").toBool());
    QCOMPARE(_item(QStringLiteral("planSyncState"))->property("text").toString(), QStringLiteral("Not uploaded"));
    QVERIFY2(path.startsWith(QDir::homePath() + QLatin1Char('/')), qPrintable(path));
    _picture(QStringLiteral("saved"));

    // What the second start must find in the file.
    const QJsonObject made {
        { QStringLiteral("file"), path },
        { QStringLiteral("commands"), QJsonArray::fromVariantList([this]() {
              QVariantList list;
              for (int command : _missionCommands()) {
                  list << command;
              }
              return list;
          }()) },
        { QStringLiteral("waypoints"), coordinatesToJson(waypoints) },
        { QStringLiteral("fence"), coordinatesToJson(polygonPath(fence)) },
        { QStringLiteral("rally"), coordinatesToJson(rallyPoints) },
    };
    QFile madeFile(out.filePath(QStringLiteral("madePlan.json")));
    QVERIFY(madeFile.open(QIODevice::WriteOnly));
    madeFile.write(QJsonDocument(made).toJson());
    madeFile.close();
}

void KitPlanTest::savedPlanReopenedAndFlown()
{
    const QDir out(qEnvironmentVariable("SKYLOOM_KIT_PLAN_DIR"));
    QFile madeFile(out.filePath(QStringLiteral("madePlan.json")));
    QVERIFY2(madeFile.open(QIODevice::ReadOnly), "the first run left no plan");
    const QJsonObject made = QJsonDocument::fromJson(madeFile.readAll()).object();
    const QString path = made.value(QStringLiteral("file")).toString();
    QList<int> commands;
    for (const QJsonValue& command : made.value(QStringLiteral("commands")).toArray()) {
        commands << command.toInt();
    }
    QCOMPARE(commands, QList<int>({ MAV_CMD_NAV_TAKEOFF, MAV_CMD_NAV_WAYPOINT, MAV_CMD_NAV_WAYPOINT }));
    const QList<QGeoCoordinate> waypoints = coordinatesFromJson(made.value(QStringLiteral("waypoints")));
    const QList<QGeoCoordinate> fencePath = coordinatesFromJson(made.value(QStringLiteral("fence")));
    const QList<QGeoCoordinate> rallyPoints = coordinatesFromJson(made.value(QStringLiteral("rally")));
    // A fresh start in the same home: the saved file is where the first run put it.
    QVERIFY2(QFile::exists(path), qPrintable(path));
    AppSettings* appSettings = orvApp()->toolbox()->settingsManager()->appSettings();
    QCOMPARE(QDir(appSettings->missionSavePath()).filePath(kPlanName + QStringLiteral(".plan")), path);

    Vehicle* vehicle = nullptr;
    _waitForKitVehicle(&vehicle);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->parameterManager()->parametersReady(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->initialPlanRequestComplete(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->coordinate().isValid() && vehicle->homePosition().isValid(), 60000);
    const QGeoCoordinate home = vehicle->homePosition();

    // The plan view, then Open from its tool bar: the operator names the plan in the
    // mission folder the dialog opens in.
    QObject* plan = _openPlanView();
    if (!plan) {
        return;
    }
    MissionController* mission = _mission();
    _click(QStringLiteral("planFileButton"));
    _click(QStringLiteral("planOpenItem"));
    chooseInFileDialog(kPlanName + QStringLiteral(".plan"));
    QTRY_COMPARE_WITH_TIMEOUT(_missionCommands(), commands, 15000);
    QCOMPARE(plan->property("currentPlanFile").toString(), path);
    QVERIFY2(sameCoordinates(_waypoints(), waypoints, 0.05).isEmpty(), qPrintable(sameCoordinates(_waypoints(), waypoints, 0.05)));
    QmlObjectListModel* polygons = _fencePolygons();
    QCOMPARE(polygons->count(), 1);
    QVERIFY(polygons->value<OrvFencePolygon*>(0)->inclusion());
    QVERIFY2(sameCoordinates(polygonPath(polygons->get(0)), fencePath, 0.05).isEmpty(),
             qPrintable(sameCoordinates(polygonPath(polygons->get(0)), fencePath, 0.05)));
    QVERIFY2(sameCoordinates(_rallyCoordinates(), rallyPoints, 0.05).isEmpty(),
             qPrintable(sameCoordinates(_rallyCoordinates(), rallyPoints, 0.05)));
    // The fence and the rally points stand on the map.
    for (const QString& name : { QStringLiteral("planFencePolygon_0"), QStringLiteral("planRallyMarker_0"), QStringLiteral("planRallyMarker_1") }) {
        QTRY_VERIFY2_WITH_TIMEOUT(_item(name) && _item(name)->isVisible(), qPrintable(name), 15000);
    }
    QQuickItem* map = _item(QStringLiteral("planMap"));
    map->setProperty("center", QVariant::fromValue(vehicle->coordinate()));
    map->setProperty("zoomLevel", 17);
    QCOMPARE(mission->sendToVehiclePreCheck(), MissionController::SendToVehiclePreCheckStateOk);
    _picture(QStringLiteral("opened"));

    // The vehicle's answers below are watched for this run's checks only.
    QObject watching;

    // Upload from the plan tool bar: the fence, the mission and the rally points in that
    // order, each taken by the vehicle.
    QStringList phases;
    const auto phase = [&phases](const QString& name) {
        return [&phases, name](bool error) { phases << name + (error ? QStringLiteral(" failed") : QString()); };
    };
    connect(vehicle->geoFenceManager(), &GeoFenceManager::sendComplete, &watching, phase(QStringLiteral("fence")));
    connect(vehicle->missionManager(), &MissionManager::sendComplete, &watching, phase(QStringLiteral("mission")));
    connect(vehicle->rallyPointManager(), &RallyPointManager::sendComplete, &watching, phase(QStringLiteral("rally")));
    _click(QStringLiteral("planUploadButton"));
    QTRY_COMPARE_WITH_TIMEOUT(phases.count(), 3, 60000);
    QCOMPARE(phases, QStringList({ QStringLiteral("fence"), QStringLiteral("mission"), QStringLiteral("rally") }));
    QTRY_VERIFY_WITH_TIMEOUT(!plan->property("syncInProgress").toBool() && !plan->property("dirty").toBool(), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(_item(QStringLiteral("planSyncState"))->property("text").toString(),
                              QStringLiteral("In sync with vehicle"), 15000);
    QCOMPARE(_item(QStringLiteral("planVehicleRefusal"))->property("text").toString(), QString());
    const int missionCount = vehicle->missionManager()->vehicleItems().count();
    qInfo() << "mission items on the vehicle:" << missionCount;
    QVERIFY(missionCount >= 4);
    QCOMPARE(int(vehicle->missionManager()->vehicleItems().last()->command()), int(MAV_CMD_NAV_RETURN_TO_LAUNCH));
    _picture(QStringLiteral("uploaded"));

    // What the vehicle holds, from a download with the tool bar: the fence and the rally
    // points as they were planned.
    QSignalSpy fenceLoaded(vehicle->geoFenceManager(), &GeoFenceManager::loadComplete);
    QSignalSpy rallyLoaded(vehicle->rallyPointManager(), &RallyPointManager::loadComplete);
    _click(QStringLiteral("planDownloadButton"));
    QTRY_VERIFY_WITH_TIMEOUT(fenceLoaded.count() >= 1 && rallyLoaded.count() >= 1, 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!plan->property("syncInProgress").toBool(), 15000);
    QCOMPARE(vehicle->geoFenceManager()->fencePolygons().count(), 1);
    QCOMPARE(vehicle->rallyPointManager()->rallyPoints().count(), rallyPoints.count());
    QCOMPARE(polygons->count(), 1);
    QVERIFY(polygons->value<OrvFencePolygon*>(0)->inclusion());
    QVERIFY2(sameCoordinates(polygonPath(polygons->get(0)), fencePath, 0.5).isEmpty(),
             qPrintable(sameCoordinates(polygonPath(polygons->get(0)), fencePath, 0.5)));
    QVERIFY2(sameCoordinates(_rallyCoordinates(), rallyPoints, 0.5).isEmpty(),
             qPrintable(sameCoordinates(_rallyCoordinates(), rallyPoints, 0.5)));
    QTRY_COMPARE_WITH_TIMEOUT(_missionCommands(), commands, 15000);
    QVERIFY2(sameCoordinates(_waypoints(), waypoints, 0.5).isEmpty(), qPrintable(sameCoordinates(_waypoints(), waypoints, 0.5)));
    QCOMPARE(_item(QStringLiteral("planSyncState"))->property("text").toString(), QStringLiteral("In sync with vehicle"));

    // The fly view: armed from the arming panel, then the mission started.
    QList<int> currents { vehicle->missionManager()->currentIndex() };
    connect(vehicle->missionManager(), &MissionManager::currentIndexChanged, &watching, [&currents](int index) {
        if (currents.isEmpty() || currents.last() != index) {
            currents << index;
        }
    });
    _click(QStringLiteral("viewButton0"));
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->canArm(), 60000);
    // The arming panel sets the arming up; the fly view's confirmation panel confirms it.
    _click(QStringLiteral("armedIndicator"));
    _click(QStringLiteral("armButton"));
    QTRY_COMPARE(_item(QStringLiteral("guidedConfirmTitle"))->property("text").toString(), QStringLiteral("Arm"));
    _hold(QStringLiteral("holdToConfirm"));
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->armed(), 10000);
    // The fly view's own plan is the vehicle's mission: the bar offers starting it.
    _click(QStringLiteral("guidedMission"));
    QTRY_VERIFY(_item(QStringLiteral("guidedConfirmPanel")) && _item(QStringLiteral("guidedConfirmPanel"))->isVisible());
    QTRY_COMPARE(_item(QStringLiteral("guidedConfirmTitle"))->property("text").toString(), QStringLiteral("Start Mission"));
    _picture(QStringLiteral("startMission"));
    _hold(QStringLiteral("holdToConfirm"));
    QTRY_COMPARE_WITH_TIMEOUT(vehicle->flightMode(), vehicle->missionFlightMode(), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->altitudeRelative()->rawValue().toDouble() > 5.0, 30000);
    _picture(QStringLiteral("flying"));

    // The current item steps through the mission to its last item, then the vehicle
    // returns, lands and disarms.
    const int last = missionCount - 1;
    QTRY_VERIFY2_WITH_TIMEOUT(!currents.isEmpty() && currents.last() >= last, qPrintable(listText(currents)), 120000);
    QTRY_VERIFY_WITH_TIMEOUT(!vehicle->armed(), 120000);
    qInfo() << "current items during the flight:" << currents;
    for (int seq = vehicle->firmwarePlugin()->sendHomePositionToVehicle() ? 1 : 0; seq <= last; seq++) {
        QVERIFY2(currents.contains(seq), qPrintable(listText(currents)));
    }
    for (int i = 1; i < currents.count(); i++) {
        QVERIFY2(currents[i] >= currents[i - 1] || currents[i] == 0, qPrintable(listText(currents)));
    }
    QVERIFY2(vehicle->coordinate().distanceTo(home) < 10.0, qPrintable(vehicle->coordinate().toString()));
    _picture(QStringLiteral("landed"));
}

// A fresh start beside the vehicle that has flown its mission, landed and disarmed, and
// still holds it: the station offers the mission's start by itself, and the panel says
// that nobody asked for it and why. Closed, it leaves the vehicle as it was.
void KitPlanTest::missionOfferedAfterRestart()
{
    Vehicle* vehicle = nullptr;
    _waitForKitVehicle(&vehicle);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->initialPlanRequestComplete(), 60000);
    QVERIFY(!vehicle->armed());
    QVERIFY(vehicle->missionManager()->vehicleItems().count() >= 4);
    QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("guidedConfirmPanel")) && _item(QStringLiteral("guidedConfirmPanel"))->isVisible()
                             && _item(QStringLiteral("guidedConfirmTitle"))->property("text").toString() == QLatin1String("Start Mission"),
                             60000);
    QQuickItem* reason = _item(QStringLiteral("guidedConfirmOfferReason"));
    QVERIFY2(reason && reason->isVisible(), "the offer does not say why it is open");
    const QString text = reason->property("text").toString();
    QVERIFY2(text.contains(QLatin1String("without being asked")) && text.contains(vehicle->name() + QLatin1String(" holds a mission")),
             qPrintable(text));
    _picture(QStringLiteral("offeredAfterRestart"));
    _click(QStringLiteral("guidedConfirmClose"));
    QTRY_VERIFY(!_item(QStringLiteral("guidedConfirmPanel"))->isVisible());
    _picture(QStringLiteral("offerClosed"));
}

// A plane's plan clicked on the plan view: take-off (the launch staying at the plane), two
// waypoints and a fixed-wing landing pattern, which comes gliding shallower than the
// plane's own landing slope (FW_LND_ANG 5) and is then made 6 degrees steep, which the
// plane refuses. The plan view says so before the upload, on its tool bar and in the
// pattern's editor; uploaded all the same, the plan is taken and then refused by the
// plane, and the tool bar never shows it in step with the vehicle. No dialog says that a
// plane's mission carries no end action.
void KitPlanTest::planePlanRefusedByTheVehicle()
{
    QObject* root = orvApp()->mainRootWindow();
    ShownTexts dialogs(root, SIGNAL(messageDialogOpenChanged()), QStringLiteral("messageDialogOpen"));
    Vehicle* vehicle = nullptr;
    _waitForKitVehicleAtHome(&vehicle, &Vehicle::fixedWing);
    if (QTest::currentTestFailed()) {
        return;
    }
    QCOMPARE(vehicle->parameterManager()->getParameter(-1, QStringLiteral("FW_LND_ANG"))->rawValue().toDouble(), 5.0);
    const QGeoCoordinate home = vehicle->homePosition();
    // A take-off is planned above the terrain only over ground the plane has reported
    // standing on (its landed state): PX4's land detector says so some seconds after boot.
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->landedPosition().isValid(), 90000);

    QObject* plan = _openPlanView();
    if (!plan) {
        return;
    }
    MissionController* mission = _mission();
    QmlObjectListModel* items = mission->visualItems();
    // The plane's templates: no structure scan; the plan is the plane's own.
    auto* creators = plan->property("planCreators").value<QmlObjectListModel*>();
    QVERIFY(creators);
    QCOMPARE(creators->count(), 3);
    QVERIFY(_item(QStringLiteral("planVehicleMismatch")));
    QCOMPARE(_item(QStringLiteral("planVehicleMismatch"))->property("text").toString(), QString());
    orvApp()->toolbox()->settingsManager()->planViewSettings()->defaultMissionItemAltitude()->setRawValue(60);
    _centerPlanMap(home);

    _clickItems({ { QStringLiteral("planToolTakeoff"), QPointF(0.5, 0.4) },
                  { QStringLiteral("planToolWaypoint"), QPointF(0.75, 0.2) },
                  { QString(), QPointF(0.25, 0.2) } });
    // The take-off clicked on the map: the launch stays where the plane stands.
    TakeoffMissionItem* takeoff = mission->takeoffMissionItem();
    QVERIFY(takeoff && takeoff->coordinate().isValid());
    // Within the few metres the simulated plane's reported position wanders.
    QVERIFY2(takeoff->launchCoordinate().distanceTo(vehicle->coordinate()) < 10.0,
             qPrintable(QStringLiteral("launch %1 m from the plane").arg(takeoff->launchCoordinate().distanceTo(vehicle->coordinate()))));

    // The plane's landing pattern from the pattern menu, its landing point clicked.
    const int before = items->count();
    _click(QStringLiteral("planToolPattern"));
    _click(QStringLiteral("planLandingPattern_FixedWingLanding"));
    QTRY_COMPARE_WITH_TIMEOUT(items->count(), before + 1, 15000);
    auto* landing = qobject_cast<FixedWingLandingComplexItem*>(items->get(before));
    QVERIFY(landing);
    _clickMap(QPointF(0.5, 0.7));
    QTRY_VERIFY_WITH_TIMEOUT(landing->landingCoordSet(), 15000);
    // New, it glides as the plane lands: nothing is said against it.
    QVERIFY2(landing->glideSlope()->rawValue().toDouble() < 5.0, qPrintable(landing->glideSlope()->rawValueString()));
    QCOMPARE(landing->vehicleGlideSlopeWarning(), QString());
    QVERIFY(!_item(QStringLiteral("planVehicleSettingsWarning"))
            || !_item(QStringLiteral("planVehicleSettingsWarning"))->property("text").toString().contains(QStringLiteral("FW_LND_ANG")));
    // The operator makes it steeper than the plane lands.
    landing->glideSlope()->setRawValue(6.0);

    // Said before the upload.
    QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("planVehicleSettingsWarning"))
                                 && _item(QStringLiteral("planVehicleSettingsWarning"))->property("text").toString().contains(QStringLiteral("FW_LND_ANG")),
                             15000);
    QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("glideSlopeVehicleWarning")) && _item(QStringLiteral("glideSlopeVehicleWarning"))->isVisible(), 15000);
    qInfo() << "said before the upload:" << _item(QStringLiteral("planVehicleSettingsWarning"))->property("text").toString();
    _picture(QStringLiteral("planeWarned"));

    // Offline and online alike a plane's take-off is planned above the terrain and the
    // waypoints follow it; no terrain heights come here, so the plan waits for them and
    // says so. The operator gives the whole plan the frame above home (the mission
    // settings' "Apply frame to all items"): the take-off and the landing pattern take it
    // too, and the plan is ready at once.
    QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("planReadiness"))->property("text").toString().contains(QStringLiteral("terrain")), 15000);
    QCOMPARE(takeoff->altitudeMode(), OrvaneQmlGlobal::AltitudeModeAboveTerrain);
    mission->settingsItem()->setAltitudeMode(OrvaneQmlGlobal::AltitudeModeRelative);
    mission->changeMissionAltitudeFrame();
    for (int i = 1; i < items->count(); i++) {
        auto* item = items->value<VisualMissionItem*>(i);
        auto* simple = qobject_cast<SimpleMissionItem*>(item);
        if ((simple && simple->specifiesAltitude()) || item == landing) {
            QCOMPARE(item->altitudeMode(), OrvaneQmlGlobal::AltitudeModeRelative);
        }
    }
    QTRY_COMPARE_WITH_TIMEOUT(_item(QStringLiteral("planReadiness"))->property("text").toString(), QString(), 15000);

    // PX4 judges a plan once its position has settled: the plane is given the time it
    // takes to become ready before the upload.
    QTest::qWaitFor([vehicle]() { return vehicle->canArm(); }, 20000);
    QQuickItem* state = _item(QStringLiteral("planSyncState"));
    ShownTexts states(state, SIGNAL(textChanged(QString)), QStringLiteral("text"));
    _click(QStringLiteral("planUploadButton"));
    QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("planVehicleRefusal"))->property("text").toString().contains(QStringLiteral("Mission rejected")),
                             60000);
    qInfo() << "the plane said:" << _item(QStringLiteral("planVehicleRefusal"))->property("text").toString();
    QTRY_COMPARE_WITH_TIMEOUT(state->property("text").toString(), QStringLiteral("Refused by vehicle"), 15000);
    QTest::qWait(8000);
    QCOMPARE(state->property("text").toString(), QStringLiteral("Refused by vehicle"));
    QVERIFY2(!states.texts.contains(QStringLiteral("In sync with vehicle")), qPrintable(states.texts.join('|')));
    _picture(QStringLiteral("planeRefused"));

    // The plane's missions carry no end action: the mission settings say so, no dialog does.
    const QStringList endActionNotices = dialogs.texts.filter(QStringLiteral("end action"));
    qInfo() << "message dialogs:" << dialogs.texts;
    QVERIFY2(endActionNotices.isEmpty(), qPrintable(endActionNotices.join('|')));

    // The fly view holds the plane's refusal of its mission and sets no start of it up.
    const QString refusal = vehicle->missionManager()->verdict()->refusal();
    QVERIFY2(refusal.startsWith(QLatin1String("Mission rejected")), qPrintable(refusal));
    _click(QStringLiteral("viewButton0"));
    QTRY_VERIFY_WITH_TIMEOUT(!_item(QStringLiteral("planView"))->isVisible(), 15000);
    QObject* controller = findNamed(_window, QStringLiteral("guidedActionsController"));
    QVERIFY(controller);
    QTRY_VERIFY_WITH_TIMEOUT(controller->property("showStartMission").toBool(), 15000);
    QCOMPARE(controller->property("missionRefusal").toString(), refusal);
    QVERIFY(waitForNextFrame(_window));
    QQuickItem* confirm = _item(QStringLiteral("guidedConfirmPanel"));
    QVERIFY2(!confirm->isVisible(), qPrintable(_item(QStringLiteral("guidedConfirmTitle"))->property("text").toString()));
    _picture(QStringLiteral("planeRefusedNotOffered"));
}

// The plane ready on the ground is offered its take-off; armed and then its flight
// terminated (PX4 terminates it itself, or is asked to), it is offered nothing that needs
// flight, also once disarmed while PX4 keeps it terminated. KitPlanePlanDriver.cpp reads
// PX4's own state through its shell afterwards.
void KitPlanTest::planeOffersNothingOnceTerminated()
{
    Vehicle* vehicle = nullptr;
    _waitForKitVehicle(&vehicle);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->parameterManager()->parametersReady(), 60000);
    QVERIFY(vehicle->fixedWing());
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->homePositionValid(), 90000);
    const auto offered = [this](const QString& name) {
        QQuickItem* item = _item(name);
        return item && item->isVisible() && item->isEnabled();
    };
    QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("guidedActionBar")) && _item(QStringLiteral("guidedActionBar"))->isVisible(), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->canArm(), 90000);
    QTRY_VERIFY_WITH_TIMEOUT(offered(QStringLiteral("guidedFwTakeoff")), 30000);
    _picture(QStringLiteral("planeReadyOnTheGround"));

    MAVLinkProtocol::CommandPayload arm(vehicle, MAV_CMD_COMPONENT_ARM_DISARM);
    arm.param1 = 1;
    QVERIFY(vehicle->sendMavCommand(arm));
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->armed() || vehicle->flightTerminated(), 30000);
    if (!vehicle->flightTerminated()) {
        MAVLinkProtocol::CommandPayload terminate(vehicle, MAV_CMD_DO_FLIGHTTERMINATION);
        terminate.param1 = 1;
        QVERIFY(vehicle->sendMavCommand(terminate));
    }
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->flightTerminated(), 30000);
    qInfo() << "flight terminated: mode" << vehicle->flightMode() << "armed" << vehicle->armed() << "flying" << vehicle->flying();
    const QStringList needingFlight { "guidedFwTakeoff", "guidedVtolReturn", "guidedVtolPause", "guidedVtolMission",
                                      "guidedVtolOrbit", "guidedFigureEight", "guidedVtolChangeSpeed", "guidedVtolLand" };
    for (const QString& name : needingFlight) {
        QVERIFY2(!offered(name), qPrintable(name));
    }
    // Disarmed, PX4 either keeps the flight terminated (locked down) or, the termination
    // over with the disarm, holds on the ground again: terminated, nothing that needs
    // flight is offered; holding on the ground, nothing but the take-off, and that only
    // while PX4 says the plane can take off.
    QTRY_VERIFY_WITH_TIMEOUT(!vehicle->armed(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->flightTerminated() || vehicle->flightMode() != QStringLiteral("Termination"), 10000);
    qInfo() << "disarmed: mode" << vehicle->flightMode() << "terminated" << vehicle->flightTerminated() << "can take off"
            << vehicle->canTakeoff();
    for (const QString& name : needingFlight) {
        if (name == QStringLiteral("guidedFwTakeoff") && !vehicle->flightTerminated()) {
            QTRY_COMPARE_WITH_TIMEOUT(offered(name), vehicle->canTakeoff(), 5000);
        } else {
            QVERIFY2(!offered(name), qPrintable(name));
        }
    }
    _picture(QStringLiteral("planeTerminated"));
}

// The plane takes a plan of a take-off and three waypoints and then refuses it: a plane's
// mission needs a landing. The plan stays in the plan view as the operator made it,
// marked refused in the plane's own words; nothing says another station changed it, as
// no other station is there. A download, which would put the vehicle's plan in its place,
// asks first and, declined, leaves the plan as it is.
void KitPlanTest::planePlanWithoutLandingKept()
{
    Vehicle* vehicle = nullptr;
    _waitForKitVehicleAtHome(&vehicle, &Vehicle::fixedWing);
    if (QTest::currentTestFailed()) {
        return;
    }
    const QGeoCoordinate home = vehicle->homePosition();

    QObject* plan = _openPlanView();
    if (!plan) {
        return;
    }
    MissionController* mission = _mission();
    QmlObjectListModel* items = mission->visualItems();
    orvApp()->toolbox()->settingsManager()->planViewSettings()->defaultMissionItemAltitude()->setRawValue(60);
    _centerPlanMap(home);

    _clickItems({ { QStringLiteral("planToolTakeoff"), QPointF(0.5, 0.4) },
                  { QStringLiteral("planToolWaypoint"), QPointF(0.75, 0.2) },
                  { QString(), QPointF(0.25, 0.2) },
                  { QString(), QPointF(0.25, 0.6) } });
    // Planned above home: no terrain heights come here.
    for (int i = 1; i < items->count(); i++) {
        items->value<VisualMissionItem*>(i)->setAltitudeMode(OrvaneQmlGlobal::AltitudeModeRelative);
    }
    QTRY_COMPARE_WITH_TIMEOUT(_item(QStringLiteral("planReadiness"))->property("text").toString(), QString(), 15000);
    QList<QGeoCoordinate> planned;
    for (int i = 1; i < items->count(); i++) {
        planned << items->value<VisualMissionItem*>(i)->coordinate();
    }
    QCOMPARE(planned.count(), 4);

    // PX4 judges a plan once its position has settled.
    QTest::qWaitFor([vehicle]() { return vehicle->canArm(); }, 20000);
    QQuickItem* state = _item(QStringLiteral("planSyncState"));
    ShownTexts notices(_item(QStringLiteral("planNotice")), SIGNAL(textChanged(QString)), QStringLiteral("text"));
    QSignalSpy taken(mission, &MissionController::newItemsFromVehicle);
    _click(QStringLiteral("planUploadButton"));
    QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("planVehicleRefusal"))->property("text").toString().contains(QStringLiteral("Landing")),
                             60000);
    const QString refusal = _item(QStringLiteral("planVehicleRefusal"))->property("text").toString();
    qInfo() << "the plane said:" << refusal;
    QVERIFY2(refusal.contains(QStringLiteral("Mission rejected")), qPrintable(refusal));
    QTRY_COMPARE_WITH_TIMEOUT(state->property("text").toString(), QStringLiteral("Refused by vehicle"), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(!plan->property("syncInProgress").toBool(), 30000);
    // The operator's plan, not on the vehicle: work a replacement would lose.
    QVERIFY(plan->property("unsavedWork").toBool());
    QVERIFY(_item(QStringLiteral("planUploadButton"))->property("highlighted").toBool());
    _picture(QStringLiteral("planeWithoutLandingRefused"));

    // Download: asked first; No keeps the plan, its refusal with it.
    _click(QStringLiteral("planDownloadButton"));
    QObject* ask = findNamed(_window, QStringLiteral("replaceEditsDialog"));
    QVERIFY(ask);
    QTRY_VERIFY_WITH_TIMEOUT(ask->property("opened").toBool(), 10000);
    const QString question = _item(QStringLiteral("replaceEditsText"))->property("text").toString();
    QVERIFY2(question.contains(QStringLiteral("refused")), qPrintable(question));
    _picture(QStringLiteral("planeWithoutLandingDownloadAsks"));
    QQuickItem* no = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((no = buttonWithText(ask->property("footer").value<QQuickItem*>(), QStringLiteral("No"))), 10000);
    clickItem(_window, no);
    QTRY_VERIFY_WITH_TIMEOUT(!ask->property("visible").toBool(), 10000);
    QVERIFY(!plan->property("syncInProgress").toBool());

    QCOMPARE(items->count(), planned.count() + 1);
    for (int i = 1; i < items->count(); i++) {
        QVERIFY(items->value<VisualMissionItem*>(i)->coordinate().distanceTo(planned.at(i - 1)) < 0.01);
    }
    QCOMPARE(taken.count(), 0);
    QCOMPARE(_item(QStringLiteral("planVehicleRefusal"))->property("text").toString(), refusal);
    QCOMPARE(state->property("text").toString(), QStringLiteral("Refused by vehicle"));
    QVERIFY(plan->property("unsavedWork").toBool());
    const QStringList blamed = notices.texts.filter(QStringLiteral("another station"));
    QVERIFY2(blamed.isEmpty(), qPrintable(blamed.join('|')));
}

// The quad holds a mission of two waypoints it accepted and may start (an offer of its
// start closed). Then
// an inclusion fence that reaches 33 m from home each way and the mission with a third
// waypoint 100 m north of home, outside it: PX4 takes the fence and the mission and then
// refuses the mission in its own words, and holds it, on the ground. The fly view does not
// set its start up by itself at any moment, also not while PX4's arming checks still allow
// a mission start.
void KitPlanTest::quadFenceRefusalNotOffered()
{
    Vehicle* vehicle = nullptr;
    _waitForKitVehicleAtHome(&vehicle, &Vehicle::multiRotor);
    if (QTest::currentTestFailed()) {
        return;
    }
    // PX4 judges a plan once its position has settled: the quad is ready to arm first.
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->canArm(), 90000);
    const QGeoCoordinate home = vehicle->homePosition();

    QQuickItem* confirm = _item(QStringLiteral("guidedConfirmPanel"));
    QVERIFY(confirm);
    QVERIFY(!confirm->isVisible());
    MissionVerdict* verdict = vehicle->missionManager()->verdict();

    // First a mission PX4 takes and accepts, without a fence, until its arming checks allow
    // the mission's start; an offer of it is closed.
    PlanMasterController upload;
    upload.startStaticActiveVehicle(vehicle);
    MissionController* mission = upload.missionController();
    QVERIFY(mission->insertSimpleMissionItem(home.atDistanceAndAzimuth(20, 0), 1));
    QVERIFY(mission->insertSimpleMissionItem(home.atDistanceAndAzimuth(20, 90), 2));
    upload.sendToVehicle();
    QTRY_VERIFY_WITH_TIMEOUT(!upload.syncInProgress(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!verdict->awaiting() && vehicle->canStartMission(), 30000);
    QCOMPARE(verdict->refusal(), QString());
    QVERIFY(waitForNextFrame(_window));
    if (confirm->isVisible()) {
        _click(QStringLiteral("guidedConfirmClose"));
        QTRY_VERIFY(!confirm->isVisible());
    }

    QStringList shown;   // every confirmation the panel shows by itself from here on
    QObject watching;
    connect(confirm, &QQuickItem::visibleChanged, &watching, [&]() {
        if (confirm->isVisible()) {
            shown << _item(QStringLiteral("guidedConfirmTitle"))->property("text").toString();
        }
    });
    // The fence covers three quarters of the view it is given: 33 m from home each way.
    upload.geoFenceController()->addPolygon(home.atDistanceAndAzimuth(44, 0).atDistanceAndAzimuth(44, -90),
                                            home.atDistanceAndAzimuth(44, 180).atDistanceAndAzimuth(44, 90));
    QVERIFY(mission->insertSimpleMissionItem(home.atDistanceAndAzimuth(100, 0), 3));
    upload.sendToVehicle();
    QTRY_VERIFY_WITH_TIMEOUT(!upload.syncInProgress(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!verdict->awaiting(), 30000);
    const QString refusal = verdict->refusal();
    qInfo() << "the quad said:" << refusal;
    QVERIFY2(refusal.startsWith(QLatin1String("Geofence violation for waypoint")), qPrintable(refusal));
    QVERIFY(vehicle->missionManager()->vehicleItems().count() >= 3);

    // The fly view holds the quad's mission and its refusal, and has set no start up.
    QObject* controller = findNamed(_window, QStringLiteral("guidedActionsController"));
    QVERIFY(controller);
    QTRY_VERIFY_WITH_TIMEOUT(controller->property("showStartMission").toBool(), 15000);
    QVERIFY(waitForNextFrame(_window));
    QVERIFY2(shown.isEmpty() && !confirm->isVisible(), qPrintable(shown.join('|')));
    QCOMPARE(controller->property("missionRefusal").toString(), refusal);
    // Whether PX4's own arming checks allow a start by now varies with when they last
    // ran: said, not judged.
    qInfo() << "the quad may start its mission:" << vehicle->canStartMission();
    _picture(QStringLiteral("quadRefusedNotOffered"));
}

// The tailsitter's plan made as a new user makes it in the plan view: Mission Start set
// to 60 m above home (typed, then HGT chosen), the take-off, three waypoints and the Land
// tool's landing clicked on the map. The landing is the VTOL's landing pattern at the
// click, flown above home like the rest: the plan is ready, PX4 takes it and does not
// refuse it. The fly view then offers the mission's start, and the Mission key held on
// its panel starts it: PX4 arms and runs it in its mission mode. KitPlanePlanDriver.cpp
// reads PX4's own log afterwards.
void KitPlanTest::vtolMissionPlannedAndStarted()
{
    Vehicle* vehicle = nullptr;
    _waitForKitVehicleAtHome(&vehicle, &Vehicle::vtol);
    if (QTest::currentTestFailed()) {
        return;
    }
    const QGeoCoordinate home = vehicle->homePosition();

    QObject* plan = _openPlanView();
    if (!plan) {
        return;
    }
    MissionController* mission = _mission();
    QmlObjectListModel* items = mission->visualItems();
    QCOMPARE(items->count(), 1);
    _centerPlanMap(home);

    // Mission Start: 60 typed, then HGT chosen; the altitude stays.
    _click(QStringLiteral("missionItemHeader_0"));
    QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("missionAltitudeField")) && _item(QStringLiteral("missionAltitudeField"))->isVisible(), 15000);
    typeIntoField(_window, textFieldOf(_item(QStringLiteral("missionAltitudeField"))), QStringLiteral("60"));
    MissionSettingsItem* start = mission->settingsItem();
    QTRY_COMPARE_WITH_TIMEOUT(start->missionAltitude()->rawValue().toDouble(), 60.0, 10000);
    chooseInCombo(_window, _item(QStringLiteral("missionAltitudeFrameCombo")), QStringLiteral("HGT"));
    QTRY_COMPARE_WITH_TIMEOUT(start->altitudeMode(), OrvaneQmlGlobal::AltitudeModeRelative, 10000);
    QCOMPARE(start->missionAltitude()->rawValue().toDouble(), 60.0);

    _clickItems({ { QStringLiteral("planToolTakeoff"), QPointF(0.5, 0.45) },
                  { QStringLiteral("planToolWaypoint"), QPointF(0.7, 0.25) },
                  { QString(), QPointF(0.3, 0.2) },
                  { QString(), QPointF(0.25, 0.55) } });
    TakeoffMissionItem* takeoff = mission->takeoffMissionItem();
    QVERIFY(takeoff);
    QCOMPARE(int(takeoff->command()), int(MAV_CMD_NAV_VTOL_TAKEOFF));
    for (int i = 2; i < items->count(); i++) {
        auto* waypoint = items->value<SimpleMissionItem*>(i);
        QVERIFY(waypoint);
        QCOMPARE(waypoint->altitude()->rawValue().toDouble(), 60.0);
        QCOMPARE(waypoint->altitudeMode(), OrvaneQmlGlobal::AltitudeModeRelative);
    }

    // The Land tool: the VTOL's landing pattern, its landing where the click is.
    const int before = items->count();
    _click(QStringLiteral("planToolLand"));
    _clickMap(QPointF(0.6, 0.7));
    QTRY_COMPARE_WITH_TIMEOUT(items->count(), before + 1, 15000);
    auto* landing = qobject_cast<VTOLLandingComplexItem*>(items->get(before));
    QVERIFY2(landing, items->get(before)->metaObject()->className());
    QVERIFY(landing->landingCoordSet());
    QCOMPARE(landing->altitudeMode(), OrvaneQmlGlobal::AltitudeModeRelative);
    const QGeoCoordinate landingPoint = landing->landingCoordinate();
    // Ready as it stands: nothing waits for terrain heights, none come here.
    QTRY_COMPARE_WITH_TIMEOUT(_item(QStringLiteral("planReadiness"))->property("text").toString(), QString(), 15000);
    _picture(QStringLiteral("vtolPlanned"));

    _uploadTakenWithoutRefusal(vehicle);
    if (QTest::currentTestFailed()) {
        return;
    }
    // What PX4 holds: its VTOL take-off first and the VTOL landing at the click last, no
    // return to launch.
    const QList<MissionItem*>& held = vehicle->missionManager()->vehicleItems();
    QVERIFY(held.count() >= 7);
    bool returns = false;
    int takeoffs = 0;
    for (const MissionItem* item : held) {
        returns = returns || item->command() == MAV_CMD_NAV_RETURN_TO_LAUNCH;
        takeoffs += item->command() == MAV_CMD_NAV_VTOL_TAKEOFF ? 1 : 0;
    }
    QVERIFY(!returns);
    QCOMPARE(takeoffs, 1);
    const MissionItem* last = held.last();
    QCOMPARE(int(last->command()), int(MAV_CMD_NAV_VTOL_LAND));
    QVERIFY2(QGeoCoordinate(last->param5(), last->param6()).distanceTo(landingPoint) < 1.0,
             qPrintable(QStringLiteral("%1 m from the click").arg(QGeoCoordinate(last->param5(), last->param6()).distanceTo(landingPoint))));
    _picture(QStringLiteral("vtolUploaded"));

    // The fly view: the start is offered (unasked, or asked for with the Mission key once
    // the offer is closed), and held on the panel.
    _click(QStringLiteral("viewButton0"));
    QTRY_VERIFY_WITH_TIMEOUT(!_item(QStringLiteral("planView"))->isVisible(), 15000);
    QObject* controller = findNamed(_window, QStringLiteral("guidedActionsController"));
    QVERIFY(controller);
    QTRY_VERIFY_WITH_TIMEOUT(controller->property("showStartMission").toBool(), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->canStartMission(), 60000);
    QTRY_VERIFY2_WITH_TIMEOUT(_item(QStringLiteral("guidedVtolMission")) && _item(QStringLiteral("guidedVtolMission"))->isVisible()
                                  && _item(QStringLiteral("guidedVtolMission"))->isEnabled(),
                              qPrintable(_item(QStringLiteral("guidedMissionBlocked")) ? _item(QStringLiteral("guidedMissionBlocked"))->property("text").toString() : QString()),
                              30000);
    QQuickItem* confirm = _item(QStringLiteral("guidedConfirmPanel"));
    QTRY_VERIFY_WITH_TIMEOUT(confirm->isVisible()
                                 && _item(QStringLiteral("guidedConfirmTitle"))->property("text").toString() == QLatin1String("Start Mission"),
                             30000);
    _picture(QStringLiteral("vtolStartOffered"));
    _click(QStringLiteral("guidedConfirmClose"));
    QTRY_VERIFY(!confirm->isVisible());
    _click(QStringLiteral("guidedVtolMission"));
    QTRY_COMPARE(_item(QStringLiteral("guidedConfirmTitle"))->property("text").toString(), QStringLiteral("Start Mission"));
    _hold(QStringLiteral("holdToConfirm"));
    // PX4 arms for the mission and runs it (the simulated tailsitter's flight itself is not
    // judged here: it tips over on a busy machine).
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->armed() && vehicle->flightMode() == vehicle->missionFlightMode(), 30000);
    qInfo() << "the mission started: mode" << vehicle->flightMode() << "armed" << vehicle->armed();
    _picture(QStringLiteral("vtolMissionStarted"));
}

// A plan of a take-off, two waypoints and the Land tool's landing, made in the plan view at
// the operator's 1280x800 for the kit's plane or quad, is taken by PX4 without a refusal. The
// plane lands where the map is clicked after the tool, at the end of its landing pattern. The
// quad lands with its return to launch, which the tool adds at once without asking for a
// place, and the view says so; a click on the map then adds nothing. KitPlanePlanDriver.cpp
// reads PX4's own verdict on the mission through its shell afterwards.
void KitPlanTest::landToolLandingTaken()
{
    Vehicle* vehicle = nullptr;
    _waitForKitVehicleAtHome(&vehicle, nullptr);
    if (QTest::currentTestFailed()) {
        return;
    }
    const bool plane = vehicle->fixedWing();
    QVERIFY2(plane || vehicle->multiRotor(), qPrintable(vehicle->vehicleTypeString()));
    const QString kind = plane ? QStringLiteral("plane") : QStringLiteral("quad");
    if (plane) {
        // A plane's take-off is planned over ground it has reported standing on.
        QTRY_VERIFY_WITH_TIMEOUT(vehicle->landedPosition().isValid(), 90000);
    }
    const QGeoCoordinate home = vehicle->homePosition();
    _window->resize(1280, 800);
    QObject* plan = _openPlanView();
    if (!plan) {
        return;
    }
    QQuickItem* view = _item(QStringLiteral("planView"));
    MissionController* mission = _mission();
    QmlObjectListModel* items = mission->visualItems();
    _centerPlanMap(home, 16);
    _clickItems({ { QStringLiteral("planToolTakeoff"), QPointF(0.5, 0.45) },
                  { QStringLiteral("planToolWaypoint"), QPointF(0.7, 0.25) },
                  { QString(), QPointF(0.3, 0.2) } });
    QTRY_COMPARE_WITH_TIMEOUT(view->property("activeTool").toString(), QString(), 10000);

    const int before = items->count();
    _click(QStringLiteral("planToolLand"));
    QObject* prompt = findNamed(_window, QStringLiteral("planToolPromptText"));
    QVERIFY(prompt);
    QGeoCoordinate clicked;
    if (plane) {
        QTRY_COMPARE_WITH_TIMEOUT(prompt->property("text").toString(), QStringLiteral("Click the map where the vehicle is to land"), 10000);
        QCOMPARE(items->count(), before);
        _dismissMessages();
        clicked = clickMapAt(_window, _item(QStringLiteral("planMap")), QPointF(0.5, 0.75));
    }
    QTRY_COMPARE_WITH_TIMEOUT(items->count(), before + 1, 15000);
    auto* landing = items->value<VisualMissionItem*>(before);
    if (plane) {
        auto* pattern = qobject_cast<FixedWingLandingComplexItem*>(landing);
        QStringList kinds;
        for (int i = 0; i < items->count(); i++) {
            kinds << QStringLiteral("%1 %2").arg(QString::fromLatin1(items->get(i)->metaObject()->className()),
                                                 items->get(i)->property("commandName").toString());
        }
        QVERIFY2(pattern, qPrintable(kinds.join(QStringLiteral(", "))));
        QVERIFY(pattern->landingCoordSet());
        QVERIFY2(pattern->landingCoordinate().distanceTo(clicked) < 2.0,
                 qPrintable(QStringLiteral("%1 m from the click").arg(pattern->landingCoordinate().distanceTo(clicked))));
    } else {
        QCOMPARE(landing->property("command").toInt(), int(MAV_CMD_NAV_RETURN_TO_LAUNCH));
        QTRY_COMPARE_WITH_TIMEOUT(prompt->property("text").toString(),
                                  QStringLiteral("Return To Launch added: the vehicle flies back to where it was launched and lands there."),
                                  10000);
        QVERIFY(_item(QStringLiteral("planToolPrompt"))->isVisible());
        QVERIFY(!_item(QStringLiteral("planToolLand"))->property("checked").toBool());
        _picture(QStringLiteral("landTool_quadSaid"));
        // Nothing waits for a place.
        _clickMap(QPointF(0.5, 0.75));
        QVERIFY(waitForNextFrame(_window));
        QCOMPARE(items->count(), before + 1);
    }
    QCOMPARE(view->property("activeTool").toString(), QString());

    // Flown above home: no terrain heights come here.
    mission->settingsItem()->setAltitudeMode(OrvaneQmlGlobal::AltitudeModeRelative);
    mission->changeMissionAltitudeFrame();
    QTRY_COMPARE_WITH_TIMEOUT(_item(QStringLiteral("planReadiness"))->property("text").toString(), QString(), 15000);
    _picture(QStringLiteral("landTool_%1Planned").arg(kind));

    const QStringList commands = _uploadTakenWithoutRefusal(vehicle);
    if (QTest::currentTestFailed()) {
        return;
    }
    // What PX4 holds: the plane's landing at the click, after the start of its landing;
    // the quad's return last.
    const QList<MissionItem*>& held = vehicle->missionManager()->vehicleItems();
    QVERIFY(!held.isEmpty());
    const MissionItem* last = held.last();
    if (plane) {
        QCOMPARE(int(last->command()), int(MAV_CMD_NAV_LAND));
        QVERIFY(commands.contains(QString::number(MAV_CMD_DO_LAND_START)));
        QVERIFY(!commands.contains(QString::number(MAV_CMD_NAV_RETURN_TO_LAUNCH)));
        QVERIFY2(QGeoCoordinate(last->param5(), last->param6()).distanceTo(clicked) < 2.0,
                 qPrintable(QStringLiteral("%1 m from the click").arg(QGeoCoordinate(last->param5(), last->param6()).distanceTo(clicked))));
    } else {
        QCOMPARE(int(last->command()), int(MAV_CMD_NAV_RETURN_TO_LAUNCH));
    }
    _picture(QStringLiteral("landTool_%1Uploaded").arg(kind));
}

// The kit's vehicle, of any kind, with a plan edited for it in the plan view at the
// operator's 1280x800: a take-off and eight waypoints, not uploaded. Then the kit is started
// again as another vehicle on the same sender (KitPlanePlanDriver.cpp, once told by the file
// "planEdited"; SKYLOOM_KIT_REPLACEMENT_KIND names its kind): the plan stays as the operator
// made it, not uploaded to the new vehicle, and the operator is told it is kept.
void KitPlanTest::editedPlanKeptWhenTheVehicleIsReplaced()
{
    const QDir out(qEnvironmentVariable("SKYLOOM_KIT_PLAN_DIR"));
    const QString replacementKind = qEnvironmentVariable("SKYLOOM_KIT_REPLACEMENT_KIND");
    const QMap<QString, bool (Vehicle::*)() const> kinds { { QStringLiteral("multiRotor"), &Vehicle::multiRotor },
                                                           { QStringLiteral("vtol"), &Vehicle::vtol },
                                                           { QStringLiteral("fixedWing"), &Vehicle::fixedWing } };
    QVERIFY2(kinds.contains(replacementKind), qPrintable(replacementKind));
    const auto isReplacement = kinds.value(replacementKind);
    _window->resize(1280, 800);
    ShownTexts dialogs(orvApp()->mainRootWindow(), SIGNAL(messageDialogOpenChanged()), QStringLiteral("messageDialogOpen"));

    Vehicle* first = nullptr;
    _waitForKitVehicleAtHome(&first, nullptr);
    if (QTest::currentTestFailed()) {
        return;
    }
    QVERIFY(!(first->*isReplacement)());
    const QGeoCoordinate home = first->homePosition();
    QObject* plan = _openPlanView();
    if (!plan) {
        return;
    }
    MissionController* mission = _mission();
    QmlObjectListModel* items = mission->visualItems();
    _centerPlanMap(home, 16);
    _clickItems({ { QStringLiteral("planToolTakeoff"), QPointF(0.5, 0.5) },
                  { QStringLiteral("planToolWaypoint"), QPointF(0.3, 0.3) }, { QString(), QPointF(0.4, 0.25) },
                  { QString(), QPointF(0.5, 0.3) }, { QString(), QPointF(0.6, 0.25) }, { QString(), QPointF(0.7, 0.3) },
                  { QString(), QPointF(0.7, 0.6) }, { QString(), QPointF(0.5, 0.7) }, { QString(), QPointF(0.3, 0.6) } });
    QCOMPARE(items->count(), 10);
    QList<QPair<int, QGeoCoordinate>> made;
    for (int i = 1; i < items->count(); i++) {
        auto* item = items->value<VisualMissionItem*>(i);
        made << qMakePair(item->property("command").toInt(), item->coordinate());
    }
    QQuickItem* state = _item(QStringLiteral("planSyncState"));
    QVERIFY(state);
    QTRY_COMPARE_WITH_TIMEOUT(state->property("text").toString(), QStringLiteral("Not uploaded"), 15000);
    QVERIFY(plan->property("unsavedWork").toBool());
    _picture(QStringLiteral("replacedEdited_%1").arg(replacementKind));

    // The driver starts the kit again as the other vehicle.
    QPointer<Vehicle> firstSeen(first);
    const int systemId = first->id();
    QFile edited(out.filePath(QStringLiteral("planEdited")));
    QVERIFY(edited.open(QIODevice::WriteOnly));
    edited.close();
    MultiVehicleManager* vehicles = orvApp()->toolbox()->multiVehicleManager();
    // The driver may wait until the program has lost the vehicle.
    QObject watching;
    const auto tellLost = [&]() {
        QFile lost(out.filePath(QStringLiteral("vehicleLost")));
        if (lost.open(QIODevice::WriteOnly)) {
            lost.close();
        }
    };
    connect(first, &Vehicle::connectionLostChanged, &watching, [&](bool lost) {
        if (lost) {
            tellLost();
        }
    });
    connect(first, &QObject::destroyed, &watching, tellLost);
    const auto replacement = [&]() -> Vehicle* {
        Vehicle* active = vehicles->activeVehicle();
        return active && active != firstSeen.data() && (active->*isReplacement)() ? active : nullptr;
    };
    QTRY_VERIFY_WITH_TIMEOUT(replacement(), 120000);
    Vehicle* next = replacement();
    QCOMPARE(next->id(), systemId);
    QTRY_VERIFY_WITH_TIMEOUT(next->parameterManager()->parametersReady(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(next->initialPlanRequestComplete(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(plan->property("managerVehicle").value<Vehicle*>() == next && !plan->property("offline").toBool()
                                 && !plan->property("syncInProgress").toBool(),
                             30000);

    // The plan as it was, and the operator told.
    _picture(QStringLiteral("replacedKept_%1").arg(replacementKind));
    items = mission->visualItems();
    qInfo() << "the plan holds" << items->count() << "items, reads" << state->property("text").toString() << "; said:" << dialogs.texts;
    QCOMPARE(items->count(), made.count() + 1);
    for (int i = 1; i < items->count(); i++) {
        auto* item = items->value<VisualMissionItem*>(i);
        QVERIFY2(item->coordinate().distanceTo(made.at(i - 1).second) < 0.01, qPrintable(QString::number(i)));
    }
    QTRY_VERIFY2_WITH_TIMEOUT(!dialogs.texts.filter(QStringLiteral("Your edited plan is kept")).isEmpty(), qPrintable(dialogs.texts.join('|')),
                              30000);
    QCOMPARE(state->property("text").toString(), QStringLiteral("Not uploaded"));
    QVERIFY(plan->property("unsavedWork").toBool());
}

QObject* createKitPlanTest()
{
    return new KitPlanTest;
}

#include "KitPlanTest.moc"
