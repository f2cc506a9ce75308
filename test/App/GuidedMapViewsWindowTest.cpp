// The guided actions' map views of the fly view in the running program, reached the way
// an operator reaches them: the flight-tools strip and its positioning panel, the VTOL
// and fixed-wing take-off keys, the land approaches' own button on the map and the edit
// button of the approaches a return draws. Fake PX4
// vehicles talk to the program's own UDP port 14550: a quadrotor with a gimbal that can
// point at a place, a VTOL that stores land approaches among its rally points, and a
// plane. Each view is looked at on the map (its label, handles, circle, sectors), edited
// with its handles and taps, and then confirmed (what goes to the vehicle is what the
// map showed) or cancelled (nothing goes out). The tool bar shows the quadrotor's region of
// interest, which its panel cancels, and the VTOL's flight state.
// Map tiles and terrain come from a loopback service. Pictures go to SKYLOOM_PICTURES_DIR.
//
// run-window-test.sh starts it as the test user on an X server of its own, in a network
// namespace of its own.

#include "CameraTestSupport.h"
#include "FakeCamera.h"
#include "FakeFtpServer.h"
#include "FakeGimbal.h"
#include "FakeParameterExtServer.h"
#include "FakeMissionPeer.h"
#include "FakeParameterServer.h"
#include "FakeVehicle.h"
#include "LoopbackHttpServer.h"
#include "MapServiceAnswers.h"
#include "GuidedActions/ActionsControllerUiAdapter.h"
#include "GuidedActions/Copilot/Copilot.h"
#include "GuidedActions/Copilot/FollowController.h"
#include "GuidedActions/Actions/GeoAction.h"
#include "GuidedActions/Actions/LandApproaches/ApproachSectors.h"
#include "GuidedActions/GuidedActionsUiAdapter.h"
#include "GuidedActions/Ports/TelemetryUiAdapter.h"
#include "GuidedActions/Terrain/TerrainCollisionInterface.h"
#include "GuidedActions/Terrain/TerrainCollisionModel.h"
#include "Fact.h"
#include "FlyViewSettings.h"
#include "FocusPoint.h"
#include "GimbalManager.h"
#include "MultiVehicleManager.h"
#include "OrvApplication.h"
#include "OrvMapEngine.h"
#include "OrvToolbox.h"
#include "QGeoServiceProviderPluginOrv.h"
#include "SafePointLandApproaches.h"
#include "SettingsManager.h"
#include "Support/InsideApplication.h"
#include "Support/QuickItems.h"
#include "Support/WindowPictures.h"
#include "Vehicle.h"

#include <QElapsedTimer>
#include <QLineF>
#include <QSignalSpy>
#include <QGeoCoordinate>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSet>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <cmath>
#include <memory>

namespace {

// PX4's custom modes: main mode in byte 2, sub mode in byte 3.
constexpr uint32_t kPosition = 3u << 16;
constexpr uint32_t kHold = (4u << 16) | (3u << 24);
constexpr uint32_t kMission = (4u << 16) | (4u << 24);

constexpr double kGround = 488.0;
// The three vehicles stand 2 km apart, so that each one's map items are away from the others'.
const QGeoCoordinate kQuadAt(47.3977, 8.5456, kGround);
const QGeoCoordinate kVtolAt(47.3977, 8.5756, kGround);
const QGeoCoordinate kPlaneAt(47.3977, 8.6056, kGround);

// The VTOL's and the plane's loiter radius, and the VTOL's return loiter radius, metres.
constexpr double kLoiterRadius = 40.0;
constexpr double kRtlLoiterRadius = 40.0;
constexpr double kDescendHeight = 30.0;

// MAVLink's external position estimate.
constexpr int kExternalPositionEstimate = 43003;

// The bearing from a to b brought into [0, 360).
double bearing(const QGeoCoordinate& a, const QGeoCoordinate& b)
{
    const double azimuth = std::fmod(a.azimuthTo(b), 360.0);
    return azimuth < 0 ? azimuth + 360.0 : azimuth;
}

// How far two bearings lie apart, in degrees (0 to 180).
double bearingOff(double a, double b)
{
    return std::fabs(std::remainder(a - b, 360.0));
}

// The selected sectors as a row of 1 and 0.
QString sectorText(const QVector<bool>& sectors)
{
    QString text;
    for (bool selected : sectors) {
        text += selected ? QLatin1Char('1') : QLatin1Char('0');
    }
    return text;
}

// The bearings at which the selected sectors of a ring of eight start, counted from its
// azimuth, brought into [0, 360) and sorted.
QList<double> sectorStarts(double azimuth, const QVector<bool>& sectors)
{
    QList<double> starts;
    for (int i = 0; i < sectors.size(); ++i) {
        if (sectors.at(i)) {
            const double start = std::fmod(azimuth + i * 360.0 / sectors.size(), 360.0);
            starts << (start < 0 ? start + 360.0 : start);
        }
    }
    std::sort(starts.begin(), starts.end());
    return starts;
}

QGeoCoordinate horizontal(const QGeoCoordinate& c)
{
    return QGeoCoordinate(c.latitude(), c.longitude());
}

// The point a command carries in param5 and param6 (COMMAND_INT: degrees times 1e7).
QGeoCoordinate commandPoint(const FakeVehicle::ReceivedCommand& command)
{
    return command.commandInt ? QGeoCoordinate(command.param5 / 1e7, command.param6 / 1e7)
                              : QGeoCoordinate(command.param5, command.param6);
}

} // namespace

class GuidedMapViewsWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void pointViewsFromTheFlightTools_data();
    void pointViewsFromTheFlightTools();
    void landApproachesButtonEditsThemOnTheMap();
    void vtolTakeoffAfterItsLandApproaches();
    void returnShowsTheLandApproachesToEdit();
    void flightTaskIsTheMapsActiveItem_data();
    void flightTaskIsTheMapsActiveItem();
    void centreMapPanelOffersTheLandApproaches_data();
    void centreMapPanelOffersTheLandApproaches();
    void fixedWingTakeoffFliesTheEditedCircle();
    void toolBarShowsTheRegionOfInterestAndTheVtolState();
    void vtolIndicatorChangesTheWayOfFlying_data();
    void vtolIndicatorChangesTheWayOfFlying();
    void followModeEndedFromItsField();
    void homeMarkerMovesTheHome_data();
    void homeMarkerMovesTheHome();

private:
    struct Fake {
        std::unique_ptr<FakeVehicle>         vehicle;
        std::unique_ptr<FakeParameterServer> params;
        std::unique_ptr<FakeMissionPeer>     missions;
        std::unique_ptr<FakeGimbal>          gimbal;
        QGeoCoordinate                       at;
        MAV_TYPE                             type = MAV_TYPE_QUADROTOR;
        bool                                 flying = false;    // armed, in the air, in forward flight
        bool                                 hovering = false;  // a VTOL in the air flies as a multi-rotor
        int                                  transport = -1;
    };
    Fake _addFake(uint8_t systemId, MAV_TYPE type, int autostart, const QGeoCoordinate& at);
    void _sendTelemetry(Fake& fake);
    // Makes the fake's vehicle the active one and centres the fly view's map on it.
    Vehicle* _activate(Fake& fake);
    Vehicle* _vehicleOf(const Fake& fake) const;
    Vehicle* _active() const { return orvApp()->toolbox()->multiVehicleManager()->activeVehicle(); }
    guided_actions::GuidedActionsUiAdapter* _guided() const { return _active() ? _active()->guidedActions() : nullptr; }

    QQuickItem* _item(const QString& name) const;
    bool _shown(const QString& name) const;
    void _click(const QString& name);
    void _hold(const QString& name);
    void _picture(const QString& name);
    void _closeMessages();

    QQuickItem* _map() const { return _item(QStringLiteral("flyViewMap")); }
    // The map view of that name that belongs to the active vehicle (the map has one set of
    // views per vehicle).
    QQuickItem* _view(const QString& name) const;
    // Where a coordinate lies on the window, and the coordinate of a window point.
    QPointF _pixelOf(const QGeoCoordinate& coordinate) const;
    QGeoCoordinate _coordinateAt(const QPointF& pixel) const;
    // A tap on the map at a point; the point the map gives for the pixel tapped.
    QGeoCoordinate _tapMapAt(const QGeoCoordinate& coordinate);
    // A finger on the map handle's middle, moved to the point in steps, and lifted; while
    // it is still down at the point, `whileHeld` runs.
    void _drag(QQuickItem* handle, const QGeoCoordinate& to, const std::function<void()>& whileHeld = {});
    static QGeoCoordinate _coordinateOf(const QObject* item) { return item->property("coordinate").value<QGeoCoordinate>(); }
    // The text a view's label shows, and whether the label is shown.
    static QString _labelText(QQuickItem* view);
    static bool _labelShown(QQuickItem* view);
    QGeoCoordinate _actionCoordinate() const;
    // Sector i of a land-approaches view (the map may hold the sector views it makes).
    QObject* _sector(QQuickItem* view, int i) const;
    // How opaque a sector is drawn: its fill's alpha times its opacity and that of the
    // groups it is drawn in.
    static double _drawnAlpha(QObject* sector);
    // Sectors whose drawn alpha differs from what an area opacity gives them: an unselected
    // or colliding sector at the area opacity, a selected clear one at 0.15 of it. Empty
    // when every sector matches.
    QString _shadingMisses(QQuickItem* view, double areaOpacity) const;

    QQuickWindow*                       _window = nullptr;
    std::unique_ptr<LoopbackHttpServer> _services;
    Fake                                _quad;
    Fake                                _vtol;
    Fake                                _plane;
    QTimer                              _telemetry;
};

GuidedMapViewsWindowTest::Fake GuidedMapViewsWindowTest::_addFake(uint8_t systemId, MAV_TYPE type, int autostart,
                                                                  const QGeoCoordinate& at)
{
    Fake fake;
    fake.at = at;
    fake.type = type;
    fake.vehicle = std::make_unique<FakeVehicle>(systemId, 1);
    fake.vehicle->setVehicleType(type, MAV_AUTOPILOT_PX4);
    fake.vehicle->setHeartbeatMode(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED, kPosition);
    FakeVehicle::AutopilotVersion version;
    version.capabilities = MAV_PROTOCOL_CAPABILITY_MAVLINK2 | MAV_PROTOCOL_CAPABILITY_MISSION_INT | MAV_PROTOCOL_CAPABILITY_COMMAND_INT
                           | MAV_PROTOCOL_CAPABILITY_MISSION_FENCE | MAV_PROTOCOL_CAPABILITY_MISSION_RALLY;
    // PX4 1.14.0, a release.
    version.flightSwVersion = (1u << 24) | (14u << 16) | (0u << 8) | 0xffu;
    fake.vehicle->setAutopilotVersion(version);
    fake.params = std::make_unique<FakeParameterServer>(fake.vehicle.get());
    fake.params->addParameter(1, QStringLiteral("SYS_AUTOSTART"), MAV_PARAM_TYPE_INT32, autostart);
    fake.params->addParameter(1, QStringLiteral("MIS_TAKEOFF_ALT"), MAV_PARAM_TYPE_REAL32, 10.0f);
    fake.params->addParameter(1, QStringLiteral("NAV_LOITER_RAD"), MAV_PARAM_TYPE_REAL32, float(kLoiterRadius));
    fake.params->addParameter(1, QStringLiteral("RTL_LOITER_RAD"), MAV_PARAM_TYPE_REAL32, float(kRtlLoiterRadius));
    fake.params->addParameter(1, QStringLiteral("RTL_DESCEND_ALT"), MAV_PARAM_TYPE_REAL32, float(kDescendHeight));
    fake.params->addParameter(1, QStringLiteral("RTL_RETURN_ALT"), MAV_PARAM_TYPE_REAL32, 60.0f);
    fake.params->addParameter(1, QStringLiteral("GF_MAX_VER_DIST"), MAV_PARAM_TYPE_REAL32, 0.0f);
    fake.params->addParameter(1, QStringLiteral("VTO_LOITER_ALT"), MAV_PARAM_TYPE_REAL32, 80.0f);
    fake.params->addParameter(1, QStringLiteral("FW_AIRSPD_MIN"), MAV_PARAM_TYPE_REAL32, 10.0f);
    fake.params->addParameter(1, QStringLiteral("FW_AIRSPD_MAX"), MAV_PARAM_TYPE_REAL32, 20.0f);
    fake.missions = std::make_unique<FakeMissionPeer>(fake.vehicle.get());
    fake.transport = fake.vehicle->addUdpTransport(14550);
    fake.vehicle->startHeartbeats(100);
    return fake;
}

void GuidedMapViewsWindowTest::_sendTelemetry(Fake& fake)
{
    FakeVehicle* vehicle = fake.vehicle.get();
    if (!vehicle) {
        return;
    }
    const uint8_t id = uint8_t(vehicle->systemId());
    // Facing north; on the ground, or 50 m up.
    const double height = fake.flying ? 50.0 : 0.0;
    mavlink_message_t message;
    mavlink_msg_global_position_int_pack_chan(id, 1, MAVLINK_COMM_0, &message, 0, int32_t(qRound64(fake.at.latitude() * 1e7)),
                                              int32_t(qRound64(fake.at.longitude() * 1e7)), int32_t((kGround + height) * 1000),
                                              int32_t(height * 1000), 0, 0, 0, 0);
    vehicle->finalize(message);
    vehicle->sendMessage(message);
    const float q[4] = { 1, 0, 0, 0 };
    mavlink_msg_home_position_pack_chan(id, 1, MAVLINK_COMM_0, &message, int32_t(qRound64(fake.at.latitude() * 1e7)),
                                        int32_t(qRound64(fake.at.longitude() * 1e7)), int32_t(kGround * 1000), 0, 0, 0, q, 0, 0, 0, 0);
    vehicle->finalize(message);
    vehicle->sendMessage(message);
    mavlink_msg_attitude_pack_chan(id, 1, MAVLINK_COMM_0, &message, 0, 0, 0, 0, 0, 0, 0);
    vehicle->finalize(message);
    vehicle->sendMessage(message);
    const uint8_t vtolState = fake.type != MAV_TYPE_VTOL_FIXEDROTOR ? MAV_VTOL_STATE_UNDEFINED
                              : fake.flying && !fake.hovering ? MAV_VTOL_STATE_FW : MAV_VTOL_STATE_MC;
    mavlink_msg_extended_sys_state_pack_chan(id, 1, MAVLINK_COMM_0, &message, vtolState,
                                             fake.flying ? MAV_LANDED_STATE_IN_AIR : MAV_LANDED_STATE_ON_GROUND);
    vehicle->finalize(message);
    vehicle->sendMessage(message);
}

Vehicle* GuidedMapViewsWindowTest::_vehicleOf(const Fake& fake) const
{
    return fake.vehicle ? orvApp()->toolbox()->multiVehicleManager()->getVehicleById(fake.vehicle->systemId()) : nullptr;
}

Vehicle* GuidedMapViewsWindowTest::_activate(Fake& fake)
{
    MultiVehicleManager* vehicles = orvApp()->toolbox()->multiVehicleManager();
    Vehicle* vehicle = nullptr;
    if (!QTest::qWaitFor([&] { return (vehicle = _vehicleOf(fake)) != nullptr; }, 30000)) {
        qWarning() << "no vehicle for system" << fake.vehicle->systemId();
        return nullptr;
    }
    vehicles->setActiveVehicle(vehicle);
    if (!QTest::qWaitFor([&] { return vehicles->activeVehicle() == vehicle; }, 5000)) {
        return nullptr;
    }
    if (!QTest::qWaitFor([&] {
            return vehicle->coordinate().isValid() && vehicle->homePosition().isValid() && vehicle->guidedActions()
                   && vehicle->guidedActions()->enabled() && vehicle->parameterManager()->parametersReady();
        }, 30000)) {
        qWarning() << "vehicle" << vehicle->id() << "not ready";
        return nullptr;
    }
    _closeMessages();
    QQuickItem* map = _map();
    map->setProperty("followVehicle", false);
    map->setProperty("zoomLevel", 17.0);
    map->setProperty("center", QVariant::fromValue(horizontal(fake.at)));
    QTest::qWait(300);
    return vehicle;
}

QQuickItem* GuidedMapViewsWindowTest::_item(const QString& name) const
{
    return qobject_cast<QQuickItem*>(findInWindow(_window, name));
}

bool GuidedMapViewsWindowTest::_shown(const QString& name) const
{
    QQuickItem* item = _item(name);
    return item && item->isVisible();
}

void GuidedMapViewsWindowTest::_click(const QString& name)
{
    _closeMessages();
    QTRY_VERIFY2(_item(name), qPrintable(name));
    QQuickItem* item = _item(name);
    QTRY_VERIFY2_WITH_TIMEOUT(item->isVisible() && item->isEnabled(), qPrintable(name), 10000);
    // An item just shown may still move while its strip or pop-up lays itself out: it is
    // clicked once it stayed in place for a while.
    QPointF at(-1, -1);
    QTRY_VERIFY(std::exchange(at, item->mapToScene(QPointF(0, 0))) == item->mapToScene(QPointF(0, 0)));
    QTest::qWait(100);
    QTRY_VERIFY(std::exchange(at, item->mapToScene(QPointF(0, 0))) == item->mapToScene(QPointF(0, 0)));
    clickItem(_window, item);
}

void GuidedMapViewsWindowTest::_hold(const QString& name)
{
    _closeMessages();
    QTRY_VERIFY2(_item(name), qPrintable(name));
    QQuickItem* item = _item(name);
    QTRY_VERIFY2_WITH_TIMEOUT(item->isVisible() && item->isEnabled(), qPrintable(name), 10000);
    QVERIFY2(holdUntilAccepted(_window, item), qPrintable(QStringLiteral("%1: the hold did not complete").arg(name)));
}

void GuidedMapViewsWindowTest::_picture(const QString& name)
{
    QTest::qWait(300);
    QQuickItem* root = _window->contentItem();
    while (root->parentItem()) {
        root = root->parentItem();
    }
    QVERIFY(!takePicture(root, QStringLiteral("guidedMapViews-%1.png").arg(name)).isNull());
}

void GuidedMapViewsWindowTest::_closeMessages()
{
    QObject* root = orvApp()->mainRootWindow();
    QObject* dialog = root ? root->findChild<QObject*>(QStringLiteral("messageDialog")) : nullptr;
    for (int i = 0; dialog && i < 20 && dialog->property("visible").toBool(); i++) {
        QMetaObject::invokeMethod(dialog, "accept");
        QTest::qWait(50);
    }
}

QQuickItem* GuidedMapViewsWindowTest::_view(const QString& name) const
{
    QQuickItem* map = _map();
    if (!map) {
        return nullptr;
    }
    QObject* active = _active();
    QList<QObject*> pending { map };
    QSet<QObject*> seen;
    while (!pending.isEmpty()) {
        QObject* next = pending.takeFirst();
        if (seen.contains(next)) {
            continue;
        }
        seen.insert(next);
        if (next->objectName() == name && next->property("vehicle").value<QObject*>() == active) {
            return qobject_cast<QQuickItem*>(next);
        }
        pending << next->children();
        if (auto* item = qobject_cast<QQuickItem*>(next)) {
            for (QQuickItem* child : item->childItems()) {
                pending << child;
            }
        }
    }
    return nullptr;
}

QPointF GuidedMapViewsWindowTest::_pixelOf(const QGeoCoordinate& coordinate) const
{
    QQuickItem* map = _map();
    QPointF pixel;
    QMetaObject::invokeMethod(map, "fromCoordinate", Q_RETURN_ARG(QPointF, pixel), Q_ARG(QGeoCoordinate, coordinate),
                              Q_ARG(bool, false));
    return map->mapToScene(pixel);
}

QGeoCoordinate GuidedMapViewsWindowTest::_coordinateAt(const QPointF& pixel) const
{
    QQuickItem* map = _map();
    QGeoCoordinate coordinate;
    QMetaObject::invokeMethod(map, "toCoordinate", Q_RETURN_ARG(QGeoCoordinate, coordinate),
                              Q_ARG(QPointF, map->mapFromScene(pixel)), Q_ARG(bool, false));
    return coordinate;
}

QGeoCoordinate GuidedMapViewsWindowTest::_tapMapAt(const QGeoCoordinate& coordinate)
{
    _closeMessages();
    const QPoint pixel = _pixelOf(coordinate).toPoint();
    const QGeoCoordinate tapped = _coordinateAt(pixel);
    QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier, pixel);
    QTest::qWait(50);
    return tapped;
}

void GuidedMapViewsWindowTest::_drag(QQuickItem* handle, const QGeoCoordinate& to, const std::function<void()>& whileHeld)
{
    _closeMessages();
    auto* source = handle->property("sourceItem").value<QQuickItem*>();
    QVERIFY(source);
    auto drawnAt = [&]() { return source->mapToScene(QPointF(source->width() / 2, source->height() / 2)); };
    // The handle is pressed where the map draws its point, once the map has placed it there.
    QTRY_VERIFY2(QLineF(drawnAt(), _pixelOf(_coordinateOf(handle))).length() < 1.5,
                 qPrintable(QStringLiteral("handle drawn at %1,%2, its point at %3,%4")
                                .arg(drawnAt().x()).arg(drawnAt().y())
                                .arg(_pixelOf(_coordinateOf(handle)).x()).arg(_pixelOf(_coordinateOf(handle)).y())));
    const QPointF from = drawnAt();
    const QPointF end = _pixelOf(to);
    QSignalSpy dragging(handle, SIGNAL(dragActiveChanged()));
    QTest::mousePress(_window, Qt::LeftButton, Qt::NoModifier, from.toPoint());
    // The first move starts the drag and does not move the handle.
    QTest::mouseMove(_window, (from + QPointF(1, 0)).toPoint(), 10);
    for (int i = 1; i <= 12; ++i) {
        QTest::mouseMove(_window, (from + (end - from) * i / 12.0).toPoint(), 10);
    }
    if (whileHeld) {
        QTRY_VERIFY(handle->property("dragActive").toBool());
        whileHeld();
    }
    QTest::mouseRelease(_window, Qt::LeftButton, Qt::NoModifier, end.toPoint(), 10);
    QVERIFY2(!dragging.isEmpty(), qPrintable(QStringLiteral("the press at %1,%2 did not drag the handle").arg(from.x()).arg(from.y())));
    QTRY_VERIFY(!handle->property("dragActive").toBool());
    // The handle binds to the model again after its drag time-out.
    QTest::qWait(250);
}

QString GuidedMapViewsWindowTest::_labelText(QQuickItem* view)
{
    QObject* label = findNamed(view, QStringLiteral("actionLabel"));
    auto* badge = label ? label->property("sourceItem").value<QQuickItem*>() : nullptr;
    if (!badge) {
        return QString();
    }
    for (QQuickItem* child : badge->childItems()) {
        const QVariant text = child->property("text");
        if (text.isValid()) {
            return text.toString();
        }
    }
    return QString();
}

bool GuidedMapViewsWindowTest::_labelShown(QQuickItem* view)
{
    auto* label = qobject_cast<QQuickItem*>(findNamed(view, QStringLiteral("actionLabel")));
    return label && label->isVisible() && view->isVisible();
}

QGeoCoordinate GuidedMapViewsWindowTest::_actionCoordinate() const
{
    auto* controller = _guided() ? _guided()->controller() : nullptr;
    auto* geo = controller ? controller->geoAction() : nullptr;
    return geo ? geo->coordinate()->uiCoordinate() : QGeoCoordinate();
}

QObject* GuidedMapViewsWindowTest::_sector(QQuickItem* view, int i) const
{
    const QString name = QStringLiteral("landApproachSector_%1").arg(i);
    QObject* sector = findNamed(view, name);
    return sector ? sector : findNamed(_map(), name);
}

double GuidedMapViewsWindowTest::_drawnAlpha(QObject* sector)
{
    double alpha = sector->property("color").value<QColor>().alphaF();
    for (QObject* o = sector; o; o = o->parent()) {
        if (auto* item = qobject_cast<QQuickItem*>(o)) {
            if (item->objectName() == QLatin1String("flyViewMap")) {
                break;
            }
            alpha *= item->opacity();
        }
    }
    return alpha;
}

QString GuidedMapViewsWindowTest::_shadingMisses(QQuickItem* view, double areaOpacity) const
{
    QObject* adapter = view->property("adapter").value<QObject*>();
    if (!adapter) {
        return QStringLiteral("no adapter");
    }
    const QVector<bool> selected = adapter->property("selectedSectors").value<QVector<bool>>();
    // What the terrain check says of each sector; while it runs or has failed, none collides.
    auto* overlay = _guided() && _guided()->controller() ? _guided()->controller()->terrainCollisionInterface() : nullptr;
    QObject* model = overlay ? overlay->property("landApproachesTcm").value<QObject*>() : nullptr;
    const int state = overlay ? overlay->property("state").toInt() : 0;
    const bool checked = model && state != guided_actions::TerrainCollisionModel::InProgress
                         && state != guided_actions::TerrainCollisionModel::TerrainError;
    const QVector<bool> colliding = checked ? model->property("collisionSectors").value<QVector<bool>>() : QVector<bool>();
    QStringList misses;
    for (int i = 0; i < selected.size(); ++i) {
        QObject* sector = _sector(view, i);
        if (!sector) {
            misses << QStringLiteral("sector %1 not drawn").arg(i);
            continue;
        }
        const bool collides = i < colliding.size() && colliding.at(i);
        const double expected = selected.at(i) && !collides ? 0.15 * areaOpacity : areaOpacity;
        const double drawn = _drawnAlpha(sector);
        if (std::fabs(drawn - expected) > 0.005) {
            misses << QStringLiteral("sector %1 (%2%3) at %4, not %5")
                          .arg(i)
                          .arg(selected.at(i) ? QStringLiteral("selected") : QStringLiteral("unselected"))
                          .arg(collides ? QStringLiteral(", colliding") : QString())
                          .arg(drawn)
                          .arg(expected);
        }
    }
    return misses.join(QStringLiteral("; "));
}

void GuidedMapViewsWindowTest::initTestCase()
{
    // Map tiles and flat terrain at the vehicles' ground from a loopback service.
    _services = std::make_unique<LoopbackHttpServer>([](const LoopbackHttpServer::Request& request) {
        LoopbackHttpServer::Response response;
        response.body = request.path.startsWith("/api/v1/carpet") ? MapServiceAnswers::flatCarpet(request.path, kGround)
                                                                  : MapServiceAnswers::labelledTile(request.path, QColor(0xdd, 0xe8, 0xd0));
        return response;
    });
    qputenv("SKYLOOM_MAP_SERVICES_URL", QStringLiteral("http://127.0.0.1:%1").arg(_services->port()).toUtf8());
    QVERIFY(orvApp()->initForNormalAppBoot());
    _window = orvApp()->mainRootWindow();
    QVERIFY(_window);
    _window->resize(1500, 950);
    QVERIFY(QTest::qWaitForWindowExposed(_window));
    // The fly view is the main window's first view.
    QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("guidedActionBar")) && _map(), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(_map()->property("mapReady").toBool(), 15000);

    _quad = _addFake(1, MAV_TYPE_QUADROTOR, 4001, kQuadAt);
    _quad.gimbal = std::make_unique<FakeGimbal>(_quad.vehicle.get());
    // The station (255, 190) controls the gimbal.
    _quad.gimbal->setPrimaryControl(255, 190);
    _quad.gimbal->start(100);

    // The VTOL stores its home land approaches among its rally points: the land point where
    // it stands, one approach in the first sector (north-north-east) and one in the fifth.
    _vtol = _addFake(2, MAV_TYPE_VTOL_FIXEDROTOR, 13000, kVtolAt);
    const double loiterDistance = SafePointLandApproaches::centerToLoiterDistance(kRtlLoiterRadius);
    auto item = [](uint16_t command, const QGeoCoordinate& at, float altitude, float param1) {
        FakeMissionPeer::Item i;
        i.command = command;
        i.frame = MAV_FRAME_GLOBAL;
        i.autocontinue = 0;
        i.param1 = param1;
        i.param2 = command == MAV_CMD_NAV_LOITER_TO_ALT ? float(kRtlLoiterRadius) : 0.0f;
        i.x = at.latitude();
        i.y = at.longitude();
        i.z = altitude;
        return i;
    };
    _vtol.missions->setItems(MAV_MISSION_TYPE_RALLY,
                             { item(MAV_CMD_NAV_RALLY_POINT, kVtolAt, float(kGround), 0),
                               item(MAV_CMD_NAV_LOITER_TO_ALT, kVtolAt.atDistanceAndAzimuth(loiterDistance, 22.5), float(kGround + kDescendHeight), 1),
                               item(MAV_CMD_NAV_LOITER_TO_ALT, kVtolAt.atDistanceAndAzimuth(loiterDistance, 202.5), float(kGround + kDescendHeight), 1) });

    _plane = _addFake(3, MAV_TYPE_FIXED_WING, 2100, kPlaneAt);
    for (Fake* fake : { &_quad, &_vtol, &_plane }) {
        QVERIFY(fake->transport >= 0);
    }
    connect(&_telemetry, &QTimer::timeout, this, [this]() {
        _sendTelemetry(_quad);
        _sendTelemetry(_vtol);
        _sendTelemetry(_plane);
    });
    _telemetry.start(200);
}

void GuidedMapViewsWindowTest::cleanup()
{
    if (auto* guided = _guided()) {
        guided->discard();
    }
    _closeMessages();
    QTest::keyClick(_window, Qt::Key_Escape);
    for (Fake* fake : { &_quad, &_vtol, &_plane }) {
        fake->vehicle->clearReceived();
    }
    _quad.gimbal->clearReceived();
    // The gimbal looks ahead again, as after the gimbal panel's "ROI none".
    if (Vehicle* quad = _vehicleOf(_quad); quad && quad->gimbalManager() && quad->gimbalManager()->roiActive()) {
        quad->gimbalManager()->setRoiNone();
        QTRY_VERIFY(!quad->gimbalManager()->roiActive());
    }
}

void GuidedMapViewsWindowTest::cleanupTestCase()
{
    _telemetry.stop();
    for (Fake* fake : { &_quad, &_vtol, &_plane }) {
        if (fake->gimbal) {
            fake->gimbal->stop();
        }
        if (fake->vehicle) {
            fake->vehicle->stopHeartbeats();
        }
        fake->gimbal.reset();
        fake->params.reset();
        fake->missions.reset();
        fake->vehicle.reset();
    }
}

void GuidedMapViewsWindowTest::pointViewsFromTheFlightTools_data()
{
    // How the operator starts the action: a flight-tools button, or one of the positioning
    // panel's entries.
    QTest::addColumn<bool>("fromPanel");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("view");
    QTest::addColumn<QString>("label");
    // The point starts at the vehicle (a position estimate of a vehicle on the ground), or
    // waits for the operator's tap.
    QTest::addColumn<bool>("startsAtVehicle");
    // How the operator ends it: "another" (an action that goes out by itself, with no
    // confirmation panel, stays set up until the operator starts another), "confirm" or
    // "cancel"; and the command that carries the point (0: nothing goes out).
    QTest::addColumn<QString>("end");
    QTest::addColumn<int>("command");
    // The view that then draws what the vehicle reports (none: the vehicle reports nothing).
    QTest::addColumn<QString>("dataView");

    QTest::newRow("point of interest") << false << "guidedPoi" << "" << "poiEditing" << "POI" << false << "another"
                                       << int(MAV_CMD_DO_SET_ROI_LOCATION) << "poiData";
    QTest::newRow("vehicle position") << true << "setVehiclePosition" << "Vehicle Position" << "vehiclePositionEditing"
                                      << "Vehicle Here" << true << "confirm" << kExternalPositionEstimate << "";
    // No view centre from the camera: the point waits for the operator.
    QTest::newRow("camera view centre") << true << "setCfovPosition" << "CFoV Position" << "cfovPositionEditing"
                                        << "CFoV Here" << false << "cancel" << 0 << "";
}

// A point action started from the flight tools: its label sits on its point, a tap on the
// map puts the point there, the handle moves it, and what goes out is where it was left.
void GuidedMapViewsWindowTest::pointViewsFromTheFlightTools()
{
    QFETCH(bool, fromPanel);
    QFETCH(QString, button);
    QFETCH(QString, title);
    QFETCH(QString, view);
    QFETCH(QString, label);
    QFETCH(bool, startsAtVehicle);
    QFETCH(QString, end);
    QFETCH(int, command);
    QFETCH(QString, dataView);

    Vehicle* vehicle = _activate(_quad);
    QVERIFY(vehicle);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->gimbalManager() && vehicle->gimbalManager()->roiSupported(), 15000);
    QTRY_VERIFY(_shown(QStringLiteral("multiRotorFlightTools")));
    if (fromPanel) {
        // The operator's setting that offers the positioning panel on the flight tools
        // (the program switches it off for a vehicle without GNSS-denied navigation).
        orvApp()->toolbox()->settingsManager()->flyViewSettings()->displayGNSSDeniedFeatures()->setRawValue(true);
        _click(QStringLiteral("guidedPositionReset"));
        QVERIFY(!QTest::currentTestFailed());
    }
    // An operator placing an augmented-reality marker by hand who then picks a point of
    // interest: the marker placement ends.
    QObject* arMarkers = nullptr;
    const bool pointOfInterest = command == int(MAV_CMD_DO_SET_ROI_LOCATION);
    if (pointOfInterest) {
        QQmlEngine* engine = qmlEngine(_item(QStringLiteral("multiRotorFlightTools")));
        QVERIFY(engine);
        arMarkers = engine->rootContext()->contextProperty(QStringLiteral("arMarkerController")).value<QObject*>();
        QVERIFY(arMarkers);
        QVERIFY(arMarkers->setProperty("affiliationType", 2));
        QCOMPARE(arMarkers->property("affiliationType").toInt(), 2);
    }
    _click(button);
    QVERIFY(!QTest::currentTestFailed());
    if (pointOfInterest) {
        QTRY_COMPARE(arMarkers->property("affiliationType").toInt(), 0);
    }
    if (!title.isEmpty()) {
        QTRY_VERIFY(_shown(QStringLiteral("guidedConfirmPanel")));
        QTRY_COMPARE(_item(QStringLiteral("guidedConfirmTitle"))->property("text").toString(), title);
    }

    // The view of the action being set up, with its label and its handle.
    QQuickItem* editing = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((editing = _view(view)) && editing->isVisible()
                                 && editing->property("adapter").value<QObject*>(), 5000);
    auto* handle = editing->property("handle").value<QQuickItem*>();
    QVERIFY(handle);
    QCOMPARE(_labelText(editing), label);
    const QGeoCoordinate first = kQuadAt.atDistanceAndAzimuth(40, 45);
    if (startsAtVehicle) {
        QTRY_VERIFY(_labelShown(editing));
        QVERIFY2(_coordinateOf(editing).distanceTo(kQuadAt) < 1.0, qPrintable(_coordinateOf(editing).toString()));
    } else {
        // No point yet: nothing drawn where no point is.
        QTest::qWait(300);
        QVERIFY(!_labelShown(editing));
        QVERIFY(!handle->isVisible());
    }
    const QGeoCoordinate tapped = _tapMapAt(first);
    QTRY_VERIFY2(_actionCoordinate().isValid() && _actionCoordinate().distanceTo(tapped) < 0.5,
                 qPrintable(_actionCoordinate().toString()));
    QTRY_VERIFY(_labelShown(editing) && handle->isVisible());
    QTRY_VERIFY(_coordinateOf(editing).distanceTo(tapped) < 0.5);
    QTRY_VERIFY(_coordinateOf(handle).distanceTo(tapped) < 0.5);
    if (command == int(MAV_CMD_DO_SET_ROI_LOCATION)) {
        // The gimbal is pointed at once, at the tap.
        QTRY_VERIFY_WITH_TIMEOUT(_quad.gimbal->commandCount(command) > 0, 10000);
    }

    // Dragged on: the action's point follows the handle, and the label goes with it.
    const QGeoCoordinate second = kQuadAt.atDistanceAndAzimuth(60, 200);
    _drag(handle, second);
    const QGeoCoordinate dropped = _coordinateAt(_pixelOf(second));
    QTRY_VERIFY2(horizontal(_actionCoordinate()).distanceTo(dropped) < 1.0,
                 qPrintable(QStringLiteral("%1 m off").arg(horizontal(_actionCoordinate()).distanceTo(dropped))));
    QTRY_VERIFY(horizontal(_coordinateOf(editing)).distanceTo(horizontal(_actionCoordinate())) < 0.5);
    QVERIFY(horizontal(_coordinateOf(handle)).distanceTo(horizontal(_actionCoordinate())) < 0.5);
    const QGeoCoordinate chosen = horizontal(_actionCoordinate());
    _picture(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));

    if (end == QLatin1String("another")) {
        QVERIFY(!_shown(QStringLiteral("guidedConfirmPanel")));
        // The gimbal follows the drag: the last point it was sent is where the handle was left.
        auto lastPointed = [this, command]() {
            QGeoCoordinate pointed;
            for (const FakeVehicle::ReceivedCommand& each : _quad.gimbal->commands()) {
                if (each.command == command) {
                    pointed = commandPoint(each);
                }
            }
            return pointed;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(lastPointed().isValid() && lastPointed().distanceTo(chosen) < 0.5,
                                  qPrintable(QStringLiteral("%1 m off").arg(lastPointed().distanceTo(chosen))), 10000);
        // Another setup, cancelled at once, ends it.
        _click(QStringLiteral("guidedTakeoff"));
        QTRY_COMPARE(_item(QStringLiteral("guidedConfirmTitle"))->property("text").toString(), QStringLiteral("Takeoff"));
        _click(QStringLiteral("guidedConfirmClose"));
    } else if (end == QLatin1String("confirm")) {
        _hold(QStringLiteral("holdToConfirm"));
        QTRY_COMPARE_WITH_TIMEOUT(_quad.vehicle->commandCount(command), 1, 5000);
        const FakeVehicle::ReceivedCommand sent = _quad.vehicle->lastCommand(command);
        QVERIFY2(commandPoint(sent).distanceTo(chosen) < 0.5,
                 qPrintable(QStringLiteral("%1 m off").arg(commandPoint(sent).distanceTo(chosen))));
    } else {
        _click(QStringLiteral("guidedConfirmClose"));
    }
    // Ended: the view goes from the map.
    QTRY_VERIFY(!editing->isVisible());
    QTRY_VERIFY(!_shown(QStringLiteral("guidedConfirmPanel")));
    if (command == 0) {
        QTest::qWait(500);
        QCOMPARE(_quad.vehicle->commandCount(kExternalPositionEstimate), 0);
    }
    if (dataView.isEmpty()) {
        return;
    }
    // What the vehicle now reports is drawn there with the same label; a click on the label
    // starts the action again from that point.
    QQuickItem* data = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((data = _view(dataView)) && data->isVisible() && _labelShown(data), 10000);
    QCOMPARE(_labelText(data), label);
    QVERIFY2(horizontal(_coordinateOf(data)).distanceTo(chosen) < 0.5, qPrintable(_coordinateOf(data).toString()));
    QTRY_VERIFY(data->property("labelClickable").toBool());
    QObject* dataLabel = findNamed(data, QStringLiteral("actionLabel"));
    auto* badge = dataLabel->property("sourceItem").value<QQuickItem*>();
    QVERIFY(badge);
    clickItem(_window, badge);
    QTRY_VERIFY(editing->isVisible());
    QTRY_VERIFY2(horizontal(_actionCoordinate()).distanceTo(chosen) < 0.5, qPrintable(_actionCoordinate().toString()));
    // The reported point's label gives way to the one being set up.
    QTRY_VERIFY(!_labelShown(data));
    QVERIFY(_labelShown(editing));
}

// The VTOL's stored land approaches, not drawn, leave a button at their land point; it
// opens them for editing: the ring of sectors with the stored ones selected, a centre
// handle, and a button that puts the ring back on home once it was moved. Cancelled,
// nothing goes to the vehicle.
void GuidedMapViewsWindowTest::landApproachesButtonEditsThemOnTheMap()
{
    Vehicle* vehicle = _activate(_vtol);
    QVERIFY(vehicle);
    QVERIFY(vehicle->vtol());
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->hasHomeLandApproaches(), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(_guided()->telemetry()->landApproaches(), 10000);

    QQuickItem* icon = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((icon = _view(QStringLiteral("landApproachesIcon"))) && icon->isVisible(), 10000);
    QVERIFY(horizontal(_coordinateOf(icon)).distanceTo(horizontal(kVtolAt)) < 0.5);
    const int uploadsBefore = _vtol.missions->lastUploadCount();
    auto* button = icon->property("sourceItem").value<QQuickItem*>();
    QVERIFY(button);
    QTRY_VERIFY(icon->property("enabled").toBool());
    clickItem(_window, button);
    QTRY_VERIFY(_shown(QStringLiteral("guidedConfirmPanel")));
    QTRY_COMPARE(_item(QStringLiteral("guidedConfirmTitle"))->property("text").toString(), QStringLiteral("Land Approaches"));
    QTRY_VERIFY(!icon->isVisible());

    QQuickItem* editing = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((editing = _view(QStringLiteral("landApproachesEditing"))) && editing->isVisible()
                                 && editing->property("_drawn").toBool(), 10000);
    QCOMPARE(editing->property("numSectors").toInt(), 8);
    QVERIFY(horizontal(editing->property("centre").value<QGeoCoordinate>()).distanceTo(horizontal(kVtolAt)) < 0.5);
    // The sectors stored on the vehicle are the selected ones, drawn in colour; the others grey.
    const QVector<bool> stored { true, false, false, false, true, false, false, false };
    QObject* adapter = editing->property("adapter").value<QObject*>();
    QTRY_COMPARE(adapter->property("selectedSectors").value<QVector<bool>>(), stored);
    for (int i = 0; i < 8; ++i) {
        QObject* sector = _sector(editing, i);
        QVERIFY2(sector, qPrintable(QString::number(i)));
        const QColor colour = sector->property("color").value<QColor>();
        QVERIFY2((colour == QColor(QStringLiteral("#808080"))) == !stored[i], qPrintable(QStringLiteral("%1: %2").arg(i).arg(colour.name())));
    }
    // Shaded as the vehicle's own approaches are: the ring at an area opacity of 0.8, the
    // selected sectors that clear the terrain at 0.15 of it.
    QTRY_VERIFY2_WITH_TIMEOUT(_shadingMisses(editing, 0.8).isEmpty(), qPrintable(_shadingMisses(editing, 0.8)), 10000);
    // At home: no button to put it back there.
    QQuickItem* home = qobject_cast<QQuickItem*>(findNamed(editing, QStringLiteral("landApproachesHomeButton")));
    QVERIFY(home);
    QVERIFY(!home->isVisible());

    // The centre handle moves the ring; the home button then puts it back.
    auto* centre = editing->property("centreHandle").value<QQuickItem*>();
    QVERIFY(centre && centre->isVisible());
    const QGeoCoordinate away = kVtolAt.atDistanceAndAzimuth(50, 250);
    // While the ring is dragged its area opacity is 0.5.
    _drag(centre, away, [&]() {
        QTRY_VERIFY2(_shadingMisses(editing, 0.5).isEmpty(), qPrintable(_shadingMisses(editing, 0.5)));
        _picture(QStringLiteral("landApproachesDragged"));
    });
    QVERIFY(!QTest::currentTestFailed());
    QTRY_VERIFY2_WITH_TIMEOUT(_shadingMisses(editing, 0.8).isEmpty(), qPrintable(_shadingMisses(editing, 0.8)), 10000);
    const QGeoCoordinate dropped = _coordinateAt(_pixelOf(away));
    QTRY_VERIFY2(horizontal(_actionCoordinate()).distanceTo(dropped) < 1.0, qPrintable(_actionCoordinate().toString()));
    QTRY_VERIFY(horizontal(editing->property("centre").value<QGeoCoordinate>()).distanceTo(dropped) < 1.0);
    QTRY_VERIFY(home->isVisible());
    _picture(QStringLiteral("landApproachesMoved"));
    auto* homeButton = home->property("sourceItem").value<QQuickItem*>();
    QVERIFY(homeButton);
    clickItem(_window, homeButton);
    QTRY_VERIFY2(horizontal(_actionCoordinate()).distanceTo(horizontal(kVtolAt)) < 0.5, qPrintable(_actionCoordinate().toString()));
    QTRY_VERIFY(!home->isVisible());

    // Cancelled: the editing goes, the button is back, and the vehicle was sent nothing.
    _click(QStringLiteral("guidedConfirmClose"));
    QTRY_VERIFY(!editing->isVisible());
    QTRY_VERIFY(icon->isVisible());
    QTest::qWait(500);
    QCOMPARE(_vtol.missions->lastUploadCount(), uploadsBefore);
}

// The VTOL take-off key: first the land approaches on the map, where a tap in the ring
// selects a third sector and the ring's handle turns it; confirmed, the vehicle stores
// what the map showed. Then the take-off's loiter circle with its line from the vehicle,
// whose handle keeps to the loiter distances and the headings the vehicle can take off
// to. Cancelled there, the vehicle neither takes off nor arms.
void GuidedMapViewsWindowTest::vtolTakeoffAfterItsLandApproaches()
{
    Vehicle* vehicle = _activate(_vtol);
    QVERIFY(vehicle);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->hasHomeLandApproaches(), 15000);
    QTRY_VERIFY(_shown(QStringLiteral("vtolViewStrip")));
    _click(QStringLiteral("guidedVtolTakeoff"));
    QVERIFY(!QTest::currentTestFailed());
    QTRY_COMPARE(_item(QStringLiteral("guidedConfirmTitle"))->property("text").toString(), QStringLiteral("Land Approaches"));

    QQuickItem* approaches = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((approaches = _view(QStringLiteral("landApproachesEditing"))) && approaches->isVisible()
                                 && approaches->property("_drawn").toBool(), 10000);
    QObject* adapter = approaches->property("adapter").value<QObject*>();
    QVERIFY(adapter);
    const QGeoCoordinate land = horizontal(approaches->property("centre").value<QGeoCoordinate>());
    QVERIFY(land.distanceTo(horizontal(kVtolAt)) < 0.5);
    // The ring takes in the approaches the vehicle stores.
    const double ring = approaches->property("sectorsRadius").toDouble();
    QVERIFY2(ring > SafePointLandApproaches::centerToLoiterDistance(kRtlLoiterRadius), qPrintable(QString::number(ring)));
    QTRY_COMPARE(adapter->property("selectedSectors").value<QVector<bool>>(),
                 QVector<bool>({ true, false, false, false, true, false, false, false }));

    // A tap inside the third sector selects it; the ring stays where it is.
    const double azimuth = approaches->property("sectorsAzimuth").toDouble();
    _tapMapAt(kVtolAt.atDistanceAndAzimuth(ring / 2, azimuth + 2.5 * 45.0));
    QTRY_COMPARE(adapter->property("selectedSectors").value<QVector<bool>>(),
                 QVector<bool>({ true, false, true, false, true, false, false, false }));
    QVERIFY(horizontal(approaches->property("centre").value<QGeoCoordinate>()).distanceTo(land) < 0.5);
    QObject* third = _sector(approaches, 2);
    QVERIFY(third);
    QTRY_VERIFY(third->property("color").value<QColor>() != QColor(QStringLiteral("#808080")));

    // The ring's handle, on the ring at its azimuth, turns it; dragged off the ring it
    // stays on it.
    auto* turn = approaches->property("azimuthHandle").value<QQuickItem*>();
    QVERIFY(turn && turn->isVisible());
    QVERIFY(std::fabs(land.distanceTo(horizontal(_coordinateOf(turn))) - ring) < 1.0);
    QVERIFY(bearingOff(bearing(land, _coordinateOf(turn)), azimuth) < 0.5);
    const double turned = azimuth + 30.0;
    _drag(turn, kVtolAt.atDistanceAndAzimuth(ring * 0.7, turned));
    QObject* azimuthValue = adapter->property("azimuth").value<QObject*>();
    QVERIFY(azimuthValue);
    QTRY_VERIFY2(bearingOff(azimuthValue->property("value").toDouble(), turned) < 1.0,
                 qPrintable(QString::number(azimuthValue->property("value").toDouble())));
    QTRY_VERIFY(bearingOff(approaches->property("sectorsAzimuth").toDouble(), turned) < 1.0);
    QVERIFY(std::fabs(land.distanceTo(horizontal(_coordinateOf(turn))) - ring) < 1.0);
    const double shownAzimuth = azimuthValue->property("value").toDouble();
    _picture(QStringLiteral("vtolLandApproaches"));

    // Confirmed: the vehicle stores the land point and one approach per selected sector,
    // in the middle of each sector of the turned ring.
    _hold(QStringLiteral("holdToConfirm"));
    auto loiters = [this]() {
        QList<FakeMissionPeer::Item> found;
        for (const FakeMissionPeer::Item& each : _vtol.missions->items(MAV_MISSION_TYPE_RALLY)) {
            if (each.command == MAV_CMD_NAV_LOITER_TO_ALT) {
                found << each;
            }
        }
        return found;
    };
    QTRY_COMPARE_WITH_TIMEOUT(loiters().count(), 3, 10000);
    const QList<FakeMissionPeer::Item> rally = _vtol.missions->items(MAV_MISSION_TYPE_RALLY);
    QCOMPARE(rally.first().command, uint16_t(MAV_CMD_NAV_RALLY_POINT));
    QVERIFY(QGeoCoordinate(rally.first().x, rally.first().y).distanceTo(land) < 0.5);
    const QList<double> middles { shownAzimuth + 22.5, shownAzimuth + 2 * 45.0 + 22.5, shownAzimuth + 4 * 45.0 + 22.5 };
    for (int i = 0; i < 3; ++i) {
        const QGeoCoordinate loiter(loiters().at(i).x, loiters().at(i).y);
        QVERIFY2(bearingOff(bearing(land, loiter), middles.at(i)) < 1.0,
                 qPrintable(QStringLiteral("approach %1 at %2 deg, not %3").arg(i).arg(bearing(land, loiter)).arg(middles.at(i))));
    }

    // The take-off: its loiter circle ahead of the vehicle, the line to it from the vehicle.
    QTRY_COMPARE_WITH_TIMEOUT(_item(QStringLiteral("guidedConfirmTitle"))->property("text").toString(), QStringLiteral("VTOL Takeoff"), 10000);
    QQuickItem* takeoff = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((takeoff = _view(QStringLiteral("vtolTakeoffEditing"))) && takeoff->isVisible()
                                 && takeoff->property("adapter").value<QObject*>(), 10000);
    QTRY_VERIFY(!approaches->isVisible());
    QObject* circle = findNamed(takeoff, QStringLiteral("orbitCircle"));
    QVERIFY(circle);
    QTRY_VERIFY(circle->property("visible").toBool());
    QCOMPARE(qRound(circle->property("radius").toDouble()), qRound(kLoiterRadius));
    auto* centre = takeoff->property("centreHandle").value<QQuickItem*>();
    QVERIFY(centre && centre->isVisible());
    // Twice the loiter radius ahead (north) of the vehicle.
    QTRY_VERIFY2(std::fabs(horizontal(kVtolAt).distanceTo(horizontal(_actionCoordinate())) - 2 * kLoiterRadius) < 1.0,
                 qPrintable(_actionCoordinate().toString()));
    QVERIFY(bearingOff(bearing(kVtolAt, _actionCoordinate()), 0.0) < 1.0);
    QVERIFY(horizontal(circle->property("center").value<QGeoCoordinate>()).distanceTo(horizontal(_actionCoordinate())) < 0.5);
    QObject* line = findNamed(takeoff, QStringLiteral("vtolTakeoffLine"));
    QVERIFY(line);
    auto* overlay = _guided()->controller()->terrainCollisionInterface();
    const bool overlayShown = overlay && overlay->visible();
    QTRY_COMPARE(line->property("visible").toBool(), !overlayShown);
    if (!overlayShown) {
        // From the vehicle to the circle's point that faces it.
        const QVariantList path = line->property("path").toList();
        QCOMPARE(path.size(), 2);
        QVERIFY(horizontal(path.at(0).value<QGeoCoordinate>()).distanceTo(horizontal(kVtolAt)) < 0.5);
        QVERIFY(std::fabs(horizontal(kVtolAt).distanceTo(horizontal(path.at(1).value<QGeoCoordinate>())) - kLoiterRadius) < 1.0);
    }

    // Dragged too far and too far to the side: held at the farthest loiter distance and the
    // last heading the vehicle may take off to.
    QObject* takeoffAdapter = takeoff->property("adapter").value<QObject*>();
    const double maxDistance = takeoffAdapter->property("maxLoiterDistance").toDouble();
    const double maxHeading = takeoffAdapter->property("maxLoiterHeading").toDouble();
    QVERIFY2(maxDistance > 2 * kLoiterRadius && maxHeading > 0 && maxHeading < 120, qPrintable(QStringLiteral("%1 m, %2 deg").arg(maxDistance).arg(maxHeading)));
    _drag(centre, kVtolAt.atDistanceAndAzimuth(maxDistance + 150, maxHeading + 40));
    QTRY_VERIFY2(std::fabs(horizontal(kVtolAt).distanceTo(horizontal(_actionCoordinate())) - maxDistance) < 1.0
                     && bearingOff(bearing(kVtolAt, _actionCoordinate()), maxHeading) < 1.0,
                 qPrintable(QStringLiteral("%1 m at %2 deg").arg(horizontal(kVtolAt).distanceTo(horizontal(_actionCoordinate())))
                                .arg(bearing(kVtolAt, _actionCoordinate()))));
    QTRY_VERIFY(horizontal(circle->property("center").value<QGeoCoordinate>()).distanceTo(horizontal(_actionCoordinate())) < 0.5);
    _picture(QStringLiteral("vtolTakeoff"));

    _click(QStringLiteral("guidedConfirmClose"));
    QTRY_VERIFY(!takeoff->isVisible());
    QTRY_VERIFY(!_shown(QStringLiteral("guidedConfirmPanel")));
    QTest::qWait(500);
    QCOMPARE(_vtol.vehicle->commandCount(MAV_CMD_NAV_VTOL_TAKEOFF), 0);
    QCOMPARE(_vtol.vehicle->commandCount(MAV_CMD_NAV_TAKEOFF), 0);
    QCOMPARE(_vtol.vehicle->commandCount(MAV_CMD_COMPONENT_ARM_DISARM), 0);
}

// A VTOL flying forward home: the bar's Return draws the land approaches it will come
// down on, the selected sectors in colour, with an edit button on the ring; the button
// opens them for editing, which hides the drawing. Cancelled, the vehicle is sent neither
// new approaches nor a mode.
void GuidedMapViewsWindowTest::returnShowsTheLandApproachesToEdit()
{
    Vehicle* vehicle = _activate(_vtol);
    QVERIFY(vehicle);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->hasHomeLandApproaches(), 15000);
    _vtol.flying = true;
    _vtol.vehicle->setArmed(true);
    _vtol.vehicle->setHeartbeatMode(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED | MAV_MODE_FLAG_SAFETY_ARMED, kPosition);
    const auto landAgain = qScopeGuard([this]() {
        _vtol.flying = false;
        _vtol.vehicle->setArmed(false);
        _vtol.vehicle->setHeartbeatMode(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED, kPosition);
    });
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->armed() && vehicle->flying() && vehicle->vtolInFwdFlight(), 10000);
    _vtol.vehicle->clearReceived();
    const int uploadsBefore = _vtol.missions->lastUploadCount();

    // Not drawn while no return is being set up.
    QQuickItem* data = _view(QStringLiteral("landApproachesData"));
    QVERIFY(data);
    QVERIFY(!data->property("_drawn").toBool());
    _click(QStringLiteral("guidedVtolReturn"));
    QVERIFY(!QTest::currentTestFailed());
    QTRY_COMPARE(_item(QStringLiteral("guidedConfirmTitle"))->property("text").toString(), QStringLiteral("Return"));
    QTRY_VERIFY_WITH_TIMEOUT(data->property("_drawn").toBool(), 5000);
    const QGeoCoordinate land = horizontal(data->property("centre").value<QGeoCoordinate>());
    QVERIFY(land.isValid());
    QCOMPARE(data->property("numSectors").toInt(), 8);
    // What the vehicle stores (the last test case left three sectors selected there).
    const QVector<bool> selected = data->property("selectedSectors").value<QVector<bool>>();
    QCOMPARE(selected.size(), 8);
    QVERIFY(selected.contains(true));
    for (int i = 0; i < 8; ++i) {
        QObject* sector = _sector(data, i);
        QVERIFY2(sector, qPrintable(QString::number(i)));
        const QColor colour = sector->property("color").value<QColor>();
        QVERIFY2((colour == QColor(QStringLiteral("#808080"))) == !selected[i], qPrintable(QStringLiteral("%1: %2").arg(i).arg(colour.name())));
    }
    QQuickItem* edit = qobject_cast<QQuickItem*>(findNamed(data, QStringLiteral("landApproachesEditButton")));
    QVERIFY(edit);
    QTRY_VERIFY(edit->isVisible());
    QObject* record = _guided()->telemetry()->landApproaches();
    QVERIFY(record);
    QVERIFY(horizontal(_coordinateOf(edit)).distanceTo(horizontal(record->property("editButtonCoordinate").value<QGeoCoordinate>())) < 0.5);
    _picture(QStringLiteral("returnLandApproaches"));

    auto* button = edit->property("sourceItem").value<QQuickItem*>();
    QVERIFY(button);
    clickItem(_window, button);
    QTRY_COMPARE(_item(QStringLiteral("guidedConfirmTitle"))->property("text").toString(), QStringLiteral("Land Approaches"));
    QQuickItem* editing = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((editing = _view(QStringLiteral("landApproachesEditing"))) && editing->isVisible()
                                 && editing->property("_drawn").toBool(), 10000);
    QTRY_VERIFY(!data->property("_drawn").toBool());
    QVERIFY(horizontal(editing->property("centre").value<QGeoCoordinate>()).distanceTo(land) < 0.5);
    // The same sectors as drawn (each view may count them from its own azimuth).
    const QVector<bool> editedSectors = editing->property("adapter").value<QObject*>()->property("selectedSectors").value<QVector<bool>>();
    const QList<double> drawnStarts = sectorStarts(data->property("sectorsAzimuth").toDouble(), selected);
    const QList<double> editedStarts = sectorStarts(editing->property("sectorsAzimuth").toDouble(), editedSectors);
    bool same = drawnStarts.size() == editedStarts.size();
    for (int i = 0; same && i < drawnStarts.size(); ++i) {
        same = bearingOff(drawnStarts.at(i), editedStarts.at(i)) < 1.0;
    }
    QVERIFY2(same, qPrintable(QStringLiteral("%1 from %2 deg edited, %3 from %4 deg drawn")
                                  .arg(sectorText(editedSectors)).arg(editing->property("sectorsAzimuth").toDouble())
                                  .arg(sectorText(selected)).arg(data->property("sectorsAzimuth").toDouble())));

    _click(QStringLiteral("guidedConfirmClose"));
    QTRY_VERIFY(!editing->isVisible());
    QTest::qWait(500);
    QCOMPARE(_vtol.missions->lastUploadCount(), uploadsBefore);
    QCOMPARE(_vtol.vehicle->commandCount(MAV_CMD_DO_SET_MODE), 0);
}

// The fixed-wing take-off key: the loiter circle ahead of the plane, moved with its handle
// to a heading left of north; confirmed, the plane is sent to take off towards the point
// the map showed.
void GuidedMapViewsWindowTest::fixedWingTakeoffFliesTheEditedCircle()
{
    Vehicle* vehicle = _activate(_plane);
    QVERIFY(vehicle);
    QVERIFY(vehicle->fixedWing());
    QTRY_VERIFY(_shown(QStringLiteral("vtolViewStrip")));
    _click(QStringLiteral("guidedFwTakeoff"));
    QVERIFY(!QTest::currentTestFailed());
    QTRY_VERIFY(_shown(QStringLiteral("guidedConfirmPanel")));
    QQuickItem* takeoff = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((takeoff = _view(QStringLiteral("fixedWingTakeoffEditing"))) && takeoff->isVisible()
                                 && takeoff->property("adapter").value<QObject*>(), 10000);
    // Not the VTOL take-off's view.
    QQuickItem* vtolView = _view(QStringLiteral("vtolTakeoffEditing"));
    QVERIFY(!vtolView || !vtolView->isVisible());
    QObject* circle = findNamed(takeoff, QStringLiteral("orbitCircle"));
    QVERIFY(circle);
    QTRY_VERIFY(circle->property("visible").toBool());
    QCOMPARE(qRound(circle->property("radius").toDouble()), qRound(kLoiterRadius));
    QTRY_VERIFY(std::fabs(horizontal(kPlaneAt).distanceTo(horizontal(_actionCoordinate())) - 2 * kLoiterRadius) < 1.0);

    // To the north-north-west, within the distances: taken as dragged.
    auto* centre = takeoff->property("centreHandle").value<QQuickItem*>();
    QVERIFY(centre && centre->isVisible());
    const QGeoCoordinate target = kPlaneAt.atDistanceAndAzimuth(110, 330);
    _drag(centre, target);
    const QGeoCoordinate dropped = _coordinateAt(_pixelOf(target));
    QTRY_VERIFY2(horizontal(_actionCoordinate()).distanceTo(dropped) < 1.0,
                 qPrintable(QStringLiteral("%1 m at %2 deg").arg(horizontal(kPlaneAt).distanceTo(horizontal(_actionCoordinate())))
                                .arg(bearing(kPlaneAt, _actionCoordinate()))));
    QTRY_VERIFY(horizontal(circle->property("center").value<QGeoCoordinate>()).distanceTo(horizontal(_actionCoordinate())) < 0.5);
    const QGeoCoordinate chosen = horizontal(_actionCoordinate());
    _picture(QStringLiteral("fixedWingTakeoff"));

    _hold(QStringLiteral("holdToConfirm"));
    QTRY_COMPARE_WITH_TIMEOUT(_plane.vehicle->commandCount(MAV_CMD_NAV_TAKEOFF), 1, 5000);
    const FakeVehicle::ReceivedCommand sent = _plane.vehicle->lastCommand(MAV_CMD_NAV_TAKEOFF);
    QVERIFY2(commandPoint(sent).distanceTo(chosen) < 0.5,
             qPrintable(QStringLiteral("%1 m off").arg(commandPoint(sent).distanceTo(chosen))));
    QTRY_VERIFY(!takeoff->isVisible());
}

// The tool bar of the main window tells what the active vehicle's own mode indicators
// tell: a region of interest while the quadrotor's gimbal points at the one picked on the
// map with the flight tools, cancelled from the indicator's panel; how the VTOL flies,
// hovering on the ground and as a fixed wing in the air. The plane is no VTOL.
void GuidedMapViewsWindowTest::flightTaskIsTheMapsActiveItem_data()
{
    // The flight task the vehicle reports ("orbit" or "figure eight") and the PX4 mode it
    // flies it in; whether the task can be changed from the map then (it can while the
    // vehicle loiters on it).
    QTest::addColumn<QString>("task");
    QTest::addColumn<uint>("mode");
    QTest::addColumn<bool>("interactive");

    QTest::newRow("orbit, holding") << "orbit" << uint(kHold) << true;
    QTest::newRow("orbit, in a mission") << "orbit" << uint(kMission) << false;
    QTest::newRow("figure eight, holding") << "figure eight" << uint(kHold) << true;
}

// The flight task the vehicle reports is the fly-view map's active item: a ring round its
// point while the reports come, gone a few seconds after the last one. While the vehicle
// loiters on it, a click on the ring starts a new action of the task's kind; otherwise
// the ring takes no click.
void GuidedMapViewsWindowTest::flightTaskIsTheMapsActiveItem()
{
    QFETCH(QString, task);
    QFETCH(uint, mode);
    QFETCH(bool, interactive);

    Vehicle* vehicle = _activate(_quad);
    QVERIFY(vehicle);
    // Armed, in the row's mode (a disarmed vehicle has no flight mode for its tasks).
    _quad.vehicle->setArmed(true);
    _quad.vehicle->setHeartbeatMode(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED | MAV_MODE_FLAG_SAFETY_ARMED, mode);
    auto disarm = qScopeGuard([this, vehicle]() {
        _quad.vehicle->setArmed(false);
        _quad.vehicle->setHeartbeatMode(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED, kPosition);
        QTRY_VERIFY_WITH_TIMEOUT(!vehicle->armed() && vehicle->customMode() == kPosition, 10000);
    });
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->armed() && vehicle->customMode() == mode, 10000);

    // The task 150 m north-east of the vehicle, 50 m up, reported twice a second.
    const QGeoCoordinate centre = kQuadAt.atDistanceAndAzimuth(150, 60, 50);
    const bool orbit = task == QLatin1String("orbit");
    FakeVehicle* fake = _quad.vehicle.get();
    QTimer reports;
    connect(&reports, &QTimer::timeout, this, [fake, centre, orbit]() {
        const uint8_t id = uint8_t(fake->systemId());
        const auto lat = int32_t(qRound64(centre.latitude() * 1e7));
        const auto lon = int32_t(qRound64(centre.longitude() * 1e7));
        mavlink_message_t message;
        if (orbit) {
            mavlink_msg_orbit_execution_status_pack_chan(id, 1, MAVLINK_COMM_0, &message, 0, 80.0f, MAV_FRAME_GLOBAL, lat, lon,
                                                         float(centre.altitude()));
        } else {
            mavlink_msg_figure_eight_execution_status_pack_chan(id, 1, MAVLINK_COMM_0, &message, 0, 120.0f, 60.0f, 0.5f,
                                                                MAV_FRAME_GLOBAL, lat, lon, float(centre.altitude()));
        }
        fake->finalize(message);
        fake->sendMessage(message);
    });
    reports.start(500);
    QMetaObject::invokeMethod(&reports, "timeout");

    QQuickItem* marker = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((marker = _item(QStringLiteral("activeFlightTaskMarker"))) && marker->isVisible(), 10000);
    QVERIFY(_guided()->telemetry()->isTelemetryAction());
    auto* ring = marker->property("sourceItem").value<QQuickItem*>();
    QVERIFY(ring);
    const auto ringCentre = [ring]() { return ring->mapToScene(QPointF(ring->width() / 2, ring->height() / 2)); };
    QTRY_VERIFY2(QLineF(ringCentre(), _pixelOf(centre)).length() < 1.5,
                 qPrintable(QStringLiteral("ring at %1,%2, the task at %3,%4").arg(ringCentre().x()).arg(ringCentre().y())
                                .arg(_pixelOf(centre).x()).arg(_pixelOf(centre).y())));
    QTRY_COMPARE_WITH_TIMEOUT(marker->property("interactive").toBool(), interactive, 5000);
    auto* area = qobject_cast<QQuickItem*>(findNamed(ring, QStringLiteral("activeFlightTaskArea")));
    QVERIFY(area);
    // A mouse area's own switch (the item stays enabled).
    QCOMPARE(area->property("enabled").toBool(), interactive);
    _picture(QStringLiteral("activeItem-") + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'))
                                                 .remove(QLatin1Char(',')));

    // A click on the ring, above the task's label.
    auto* controller = _guided()->controller();
    QVERIFY(controller);
    QVERIFY(!controller->actionUiAdapter());
    _closeMessages();
    QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier, (ringCentre() - QPointF(0, ring->height() / 2 - 4)).toPoint());
    if (interactive) {
        QTRY_VERIFY_WITH_TIMEOUT(orbit ? controller->orbit() != nullptr : controller->figureEight() != nullptr, 5000);
        QTRY_VERIFY(_shown(QStringLiteral("guidedConfirmPanel")));
        _guided()->discard();
        QTRY_VERIFY(!controller->actionUiAdapter());
    } else {
        QTest::qWait(500);
        QVERIFY(!controller->actionUiAdapter());
        QVERIFY(!_shown(QStringLiteral("guidedConfirmPanel")));
    }

    // The reports end: the task is no longer the active item once it times out.
    reports.stop();
    QTRY_VERIFY_WITH_TIMEOUT(!marker->isVisible(), 10000);
    QVERIFY(!_guided()->telemetry()->isTelemetryAction());
}

void GuidedMapViewsWindowTest::centreMapPanelOffersTheLandApproaches_data()
{
    QTest::addColumn<QString>("vehicle");
    QTest::addColumn<bool>("offered");
    // The VTOL reports the land approaches it stores among its rally points; the
    // quadrotor reports none.
    QTest::newRow("VTOL with land approaches") << "vtol" << true;
    QTest::newRow("quadrotor without") << "quad" << false;
}

// The map's centre-map panel offers the home land approaches while the active vehicle
// reports them, and puts the map on them; it always offers the vehicle.
void GuidedMapViewsWindowTest::centreMapPanelOffersTheLandApproaches()
{
    QFETCH(QString, vehicle);
    QFETCH(bool, offered);

    Fake& fake = vehicle == QLatin1String("vtol") ? _vtol : _quad;
    Vehicle* active = _activate(fake);
    QVERIFY(active);
    if (offered) {
        QTRY_VERIFY_WITH_TIMEOUT(active->hasHomeLandApproaches(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(_guided()->telemetry()->landApproaches(), 10000);
    } else {
        QVERIFY(!_guided()->telemetry()->landApproaches());
    }
    // The operator has moved the map away.
    QQuickItem* map = _map();
    map->setProperty("center", QVariant::fromValue(horizontal(fake.at.atDistanceAndAzimuth(800, 135))));
    const auto mapCentre = [map]() { return map->property("center").value<QGeoCoordinate>(); };

    _click(QStringLiteral("mapCenterButton"));
    QObject* panel = findInWindow(_window, QStringLiteral("mapCenterPanel"));
    QVERIFY(panel);
    QTRY_VERIFY(panel->property("opened").toBool());
    QTRY_VERIFY(_shown(QStringLiteral("mapCenterOnVehicle")));
    QTRY_COMPARE(_shown(QStringLiteral("mapCenterOnLandApproaches")), offered);
    _picture(QStringLiteral("centreMap-") + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
    if (offered) {
        _click(QStringLiteral("mapCenterOnLandApproaches"));
        // On the land point the vehicle stores (where it stands), no longer following it.
        QTRY_VERIFY2(mapCentre().distanceTo(horizontal(kVtolAt)) < 1.0, qPrintable(mapCentre().toString()));
        QVERIFY(!map->property("followVehicle").toBool());
    } else {
        _click(QStringLiteral("mapCenterOnVehicle"));
        QTRY_VERIFY2(mapCentre().distanceTo(horizontal(fake.at)) < 1.0, qPrintable(mapCentre().toString()));
        QVERIFY(map->property("followVehicle").toBool());
        map->setProperty("followVehicle", false);
    }
    QTRY_VERIFY(!panel->property("visible").toBool());
}

void GuidedMapViewsWindowTest::toolBarShowsTheRegionOfInterestAndTheVtolState()
{
    Vehicle* quad = _activate(_quad);
    QVERIFY(quad);
    QTRY_VERIFY_WITH_TIMEOUT(quad->gimbalManager() && quad->gimbalManager()->roiSupported(), 15000);
    QQuickItem* flick = _item(QStringLiteral("toolBarIndicatorFlick"));
    QVERIFY(flick);
    auto inBar = [this, flick](const QString& name) {
        QQuickItem* indicator = _item(name);
        if (!indicator || !indicator->isVisible() || indicator->width() <= 0) {
            return false;
        }
        const QRectF bar = flick->mapRectToScene(QRectF(0, 0, flick->width(), flick->height()));
        return bar.contains(indicator->mapRectToScene(QRectF(0, 0, indicator->width(), indicator->height())));
    };
    QTRY_VERIFY(_item(QStringLiteral("roiIndicator")));
    QVERIFY(!inBar(QStringLiteral("roiIndicator")));
    QVERIFY(!inBar(QStringLiteral("vtolModeIndicator")));

    // A point of interest picked on the map: the gimbal points there and the bar says so.
    _click(QStringLiteral("guidedPoi"));
    QVERIFY(!QTest::currentTestFailed());
    const QGeoCoordinate tapped = _tapMapAt(kQuadAt.atDistanceAndAzimuth(50, 120));
    QTRY_VERIFY_WITH_TIMEOUT(quad->gimbalManager()->roiActive(), 10000);
    QTRY_VERIFY2(horizontal(quad->gimbalManager()->roiCoordinate()).distanceTo(tapped) < 0.5,
                 qPrintable(quad->gimbalManager()->roiCoordinate().toString()));
    // Another setup, cancelled at once, ends the picking.
    _click(QStringLiteral("guidedTakeoff"));
    QTRY_COMPARE(_item(QStringLiteral("guidedConfirmTitle"))->property("text").toString(), QStringLiteral("Takeoff"));
    _click(QStringLiteral("guidedConfirmClose"));
    QTRY_VERIFY(!_shown(QStringLiteral("guidedConfirmPanel")));
    QTRY_VERIFY(inBar(QStringLiteral("roiIndicator")));
    QCOMPARE(_item(QStringLiteral("roiIndicator"))->property("value").toString(), QStringLiteral("Active"));

    _click(QStringLiteral("roiIndicator"));
    QObject* panel = findInWindow(_window, QStringLiteral("roiPanel"));
    QVERIFY(panel);
    QTRY_VERIFY(panel->property("opened").toBool());
    const QGeoCoordinate pointed = quad->gimbalManager()->roiCoordinate();
    QCOMPARE(_item(QStringLiteral("roiPosition"))->property("text").toString(),
             QStringLiteral("%1, %2").arg(pointed.latitude(), 0, 'f', 7).arg(pointed.longitude(), 0, 'f', 7));
    _picture(QStringLiteral("roi-indicator"));

    // The focus point locked from the gimbal panel: the map shows it where the gimbal
    // points, as long as it is locked.
    FocusPoint* focus = quad->gimbalManager()->focusPoint();
    QVERIFY(focus);
    QVERIFY(!_shown(QStringLiteral("focusPointMarker")));
    // The press beside the indicator's panel closes it; the panel gone, the button takes
    // the press.
    _click(QStringLiteral("focusLock"));
    QTRY_VERIFY(!panel->property("visible").toBool());
    if (focus->getFocusPointMode() != FocusPoint::FocusPointMode::FocusPointModeLockOnPoint) {
        _click(QStringLiteral("focusLock"));
    }
    QTRY_COMPARE(int(focus->getFocusPointMode()), int(FocusPoint::FocusPointMode::FocusPointModeLockOnPoint));
    QTRY_VERIFY(_shown(QStringLiteral("focusPointMarker")));
    QTRY_VERIFY2(horizontal(_item(QStringLiteral("focusPointMarker"))->property("coordinate").value<QGeoCoordinate>()).distanceTo(tapped) < 0.5,
                 qPrintable(_item(QStringLiteral("focusPointMarker"))->property("coordinate").value<QGeoCoordinate>().toString()));
    _picture(QStringLiteral("focus-point"));

    // "Cancel ROI" on the indicator's panel ends the focus point with the region of interest.
    _click(QStringLiteral("roiIndicator"));
    QTRY_VERIFY(panel->property("opened").toBool());
    _click(QStringLiteral("cancelRoi"));
    QTRY_COMPARE_WITH_TIMEOUT(_quad.gimbal->commandCount(MAV_CMD_DO_SET_ROI_NONE), 1, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!quad->gimbalManager()->roiActive(), 5000);
    QTRY_VERIFY(!_item(QStringLiteral("roiIndicator"))->isVisible());
    QTRY_VERIFY(!panel->property("visible").toBool());
    QCOMPARE(int(focus->getFocusPointMode()), int(FocusPoint::FocusPointMode::FocusPointModeNone));
    QTRY_VERIFY(!_shown(QStringLiteral("focusPointMarker")));

    // The VTOL on the ground hovers; in the air it flies as a fixed wing.
    Vehicle* vtol = _activate(_vtol);
    QVERIFY(vtol);
    QTRY_VERIFY(inBar(QStringLiteral("vtolModeIndicator")));
    QTRY_COMPARE(_item(QStringLiteral("vtolModeIndicator"))->property("value").toString(), QStringLiteral("Multi-Rotor"));
    _vtol.flying = true;
    auto landed = qScopeGuard([this] { _vtol.flying = false; });
    QTRY_COMPARE_WITH_TIMEOUT(_item(QStringLiteral("vtolModeIndicator"))->property("value").toString(), QStringLiteral("Fixed Wing"), 5000);
    QVERIFY(inBar(QStringLiteral("vtolModeIndicator")));
    _picture(QStringLiteral("vtol-indicator"));
    _vtol.flying = false;
    QTRY_COMPARE_WITH_TIMEOUT(_item(QStringLiteral("vtolModeIndicator"))->property("value").toString(), QStringLiteral("Multi-Rotor"), 5000);

    QVERIFY(_activate(_plane));
    QTRY_VERIFY(!inBar(QStringLiteral("vtolModeIndicator")));
    QVERIFY(!inBar(QStringLiteral("roiIndicator")));
}

void GuidedMapViewsWindowTest::vtolIndicatorChangesTheWayOfFlying_data()
{
    // The view shown: 0 the fly view, 1 the plan view.
    QTest::addColumn<int>("view");
    QTest::addColumn<bool>("hovering");
    // The change the indicator's panel offers.
    QTest::addColumn<QString>("offer");
    // The title of the fly view's confirmation panel, which confirms it there; empty where
    // the indicator's own slider does.
    QTest::addColumn<QString>("title");
    // The way of flying the vehicle is asked for.
    QTest::addColumn<int>("state");

    QTest::newRow("fly view, hovering") << 0 << true << "Transition to Fixed Wing" << "Transition to Aero"
                                        << int(MAV_VTOL_STATE_FW);
    QTest::newRow("fly view, forward flight") << 0 << false << "Transition to Multi-Rotor" << "Transition to Hover"
                                              << int(MAV_VTOL_STATE_MC);
    QTest::newRow("plan view, hovering") << 1 << true << "Transition to Fixed Wing" << "" << int(MAV_VTOL_STATE_FW);
}

// The tool bar's VTOL indicator sets up the change to the other way of flying while the
// VTOL is in the air, through its guided actions, confirmed in one place: the fly view's
// confirmation panel, or the indicator's own slider on a view without that panel. On the
// ground it offers none. Set up and dropped, nothing goes out; confirmed, the vehicle is
// asked for the other way of flying.
void GuidedMapViewsWindowTest::vtolIndicatorChangesTheWayOfFlying()
{
    QFETCH(int, view);
    QFETCH(bool, hovering);
    QFETCH(QString, offer);
    QFETCH(QString, title);
    QFETCH(int, state);

    Vehicle* vehicle = _activate(_vtol);
    QVERIFY(vehicle);
    const QString indicator = QStringLiteral("vtolModeIndicator");
    _click(indicator);
    QObject* panel = findInWindow(_window, QStringLiteral("vtolPanel"));
    QVERIFY(panel);
    QTRY_VERIFY(panel->property("opened").toBool());
    QVERIFY(!_shown(QStringLiteral("vtolTransitionButton")));
    QMetaObject::invokeMethod(panel, "close");
    QTRY_VERIFY(!panel->property("visible").toBool());

    _vtol.flying = true;
    _vtol.hovering = hovering;
    _vtol.vehicle->setArmed(true);
    _vtol.vehicle->setHeartbeatMode(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED | MAV_MODE_FLAG_SAFETY_ARMED, kPosition);
    const auto landAgain = qScopeGuard([this]() {
        _vtol.flying = false;
        _vtol.hovering = false;
        _vtol.vehicle->setArmed(false);
        _vtol.vehicle->setHeartbeatMode(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED, kPosition);
        if (QQuickItem* fly = _item(QStringLiteral("viewButton0"))) {
            clickItem(_window, fly);
        }
    });
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->armed() && vehicle->flying() && vehicle->vtolInFwdFlight() == !hovering, 10000);
    if (view != 0) {
        _click(QStringLiteral("viewButton%1").arg(view));
        QTRY_COMPARE(_window->property("currentViewIndex").toInt(), view);
    }
    _vtol.vehicle->clearReceived();

    const bool onFlyView = !title.isEmpty();
    auto setUp = [&]() {
        _click(indicator);
        QTRY_VERIFY(panel->property("opened").toBool());
        QTRY_VERIFY(_shown(QStringLiteral("vtolTransitionButton")));
        QCOMPARE(_item(QStringLiteral("vtolTransitionButton"))->property("text").toString(), offer);
        _click(QStringLiteral("vtolTransitionButton"));
        if (onFlyView) {
            QTRY_VERIFY(!panel->property("visible").toBool());
            QTRY_VERIFY(_shown(QStringLiteral("guidedConfirmPanel")));
            QTRY_COMPARE(_item(QStringLiteral("guidedConfirmTitle"))->property("text").toString(), title);
            QVERIFY(!_shown(QStringLiteral("vtolTransitionConfirm")));
        } else {
            QTRY_VERIFY(_shown(QStringLiteral("vtolTransitionConfirm")));
            QVERIFY(panel->property("opened").toBool());
            QVERIFY(!_shown(QStringLiteral("guidedConfirmPanel")));
        }
    };

    setUp();
    if (QTest::currentTestFailed()) {
        return;
    }
    _picture(QStringLiteral("vtol-transition-%1").arg(QString::fromLatin1(QTest::currentDataTag())
                                                          .replace(QLatin1String(", "), QLatin1String("-"))
                                                          .replace(QLatin1Char(' '), QLatin1Char('-'))));
    if (onFlyView) {
        _click(QStringLiteral("guidedConfirmClose"));
    } else {
        QMetaObject::invokeMethod(panel, "close");
        QTRY_VERIFY(!panel->property("visible").toBool());
    }
    QTRY_VERIFY(!vehicle->guidedActions()->controller()->actionUiAdapter());
    QVERIFY(!_shown(QStringLiteral("guidedConfirmPanel")));
    QCOMPARE(_vtol.vehicle->commandCount(MAV_CMD_DO_VTOL_TRANSITION), 0);

    // On the fly view the change may already wait on its confirmation panel, set up from
    // the flight tools: the indicator's panel then gives way to it as well.
    if (onFlyView) {
        _click(QStringLiteral("guidedTransition"));
        QTRY_VERIFY(_shown(QStringLiteral("guidedConfirmPanel")));
        QTRY_COMPARE(_item(QStringLiteral("guidedConfirmTitle"))->property("text").toString(), title);
    }
    setUp();
    if (QTest::currentTestFailed()) {
        return;
    }
    if (onFlyView) {
        _hold(QStringLiteral("holdToConfirm"));
    } else {
        QTRY_VERIFY(_item(QStringLiteral("vtolTransitionConfirm"))->isEnabled());
        QVERIFY(slideItem(_window, _item(QStringLiteral("vtolTransitionConfirm")), 1.0));
    }
    QTRY_COMPARE_WITH_TIMEOUT(_vtol.vehicle->commandCount(MAV_CMD_DO_VTOL_TRANSITION), 1, 5000);
    for (const FakeVehicle::ReceivedCommand& each : _vtol.vehicle->receivedCommands()) {
        if (each.command == MAV_CMD_DO_VTOL_TRANSITION) {
            QCOMPARE(int(each.param1), state);
        }
    }
    QTRY_VERIFY(!panel->property("visible").toBool());
}

// Follow mode of the plane, whose gimbal camera looks at a point of interest picked on
// the map: started from the flight tools' "Follow", confirmed on its panel, and while
// the plane follows, the same place of the strip offers "Follow" to end it, which it does.
void GuidedMapViewsWindowTest::followModeEndedFromItsField()
{
    // The plane's gimbal, and its camera (component 100) with tracking and the system
    // modes of a gimbal camera, in its point-of-interest mode.
    FakeVehicle* fake = _plane.vehicle.get();
    _plane.gimbal = std::make_unique<FakeGimbal>(fake);
    _plane.gimbal->setPrimaryControl(255, 190);
    _plane.gimbal->start(100);
    FakeCamera camera(fake);
    camera.setFlags(CAMERA_CAP_FLAGS_CAPTURE_IMAGE | CAMERA_CAP_FLAGS_HAS_MODES | CAMERA_CAP_FLAGS_HAS_TRACKING_POINT);
    FakeFtpServer files(fake, MAV_COMP_ID_CAMERA);
    FakeParameterExtServer values(fake);
    QFile definition(QStringLiteral(SKYLOOM_CAMERA_DATA_DIR "/testcam.xml"));
    QVERIFY(definition.open(QIODevice::ReadOnly));
    files.addFile(QStringLiteral("followcam.xml"), gimbalCameraDefinition(definition.readAll(), 14, 3));
    camera.setDefinitionUri("mavlinkftp://followcam.xml", 14);
    serveGimbalCameraValues(values, 3);
    camera.startHeartbeats(200);
    const auto grounded = qScopeGuard([this, &camera]() {
        camera.stopHeartbeats();
        _plane.flying = false;
        _plane.vehicle->setArmed(false);
        _plane.vehicle->setHeartbeatMode(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED, kPosition);
    });

    // In the air, armed, holding (PX4's loiter).
    constexpr uint32_t kHold = (4u << 16) | (3u << 24);
    _plane.flying = true;
    fake->setArmed(true);
    fake->setHeartbeatMode(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED | MAV_MODE_FLAG_SAFETY_ARMED, kHold);
    Vehicle* plane = _activate(_plane);
    QVERIFY(plane);
    QTRY_VERIFY_WITH_TIMEOUT(plane->flying() && plane->armed(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(plane->gimbalManager() && plane->gimbalManager()->roiSupported(), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(_shown(QStringLiteral("guidedFollow")), 30000);

    // The point the gimbal looks at, picked on the map.
    _click(QStringLiteral("guidedVtolPoi"));
    QVERIFY(!QTest::currentTestFailed());
    const QGeoCoordinate tapped = _tapMapAt(kPlaneAt.atDistanceAndAzimuth(300, 60));
    QTRY_VERIFY_WITH_TIMEOUT(plane->gimbalManager()->roiActive(), 10000);
    QTRY_VERIFY(horizontal(plane->gimbalManager()->roiCoordinate()).distanceTo(tapped) < 0.5);
    _closeMessages();

    // Follow: set up around that point, confirmed on its panel.
    auto* copilot = plane->guidedActions()->copilot();
    QVERIFY(copilot && copilot->followController());
    QObject* follow = copilot->followController();
    const auto state = [follow]() { return follow->property("state").toInt(); };
    _click(QStringLiteral("guidedFollow"));
    QTRY_COMPARE_WITH_TIMEOUT(state(), int(guided_actions::FollowController::State::Initializing), 10000);
    QTRY_COMPARE(_item(QStringLiteral("guidedConfirmTitle"))->property("text").toString(), QStringLiteral("Follow"));
    _hold(QStringLiteral("holdToConfirm"));
    QTRY_COMPARE_WITH_TIMEOUT(state(), int(guided_actions::FollowController::State::Enabled), 10000);

    // Following: the strip's place of "Follow" now ends it.
    QTRY_VERIFY(_shown(QStringLiteral("guidedFollowDisable")));
    QVERIFY(!_shown(QStringLiteral("guidedFollow")));
    QCOMPARE(_item(QStringLiteral("guidedFollowDisable"))->property("text").toString(), QStringLiteral("Follow"));
    _picture(QStringLiteral("following"));
    _click(QStringLiteral("guidedFollowDisable"));
    QTRY_COMPARE_WITH_TIMEOUT(state(), int(guided_actions::FollowController::State::Disabled), 10000);
    QTRY_VERIFY(!_shown(QStringLiteral("guidedFollowDisable")));
    QTRY_VERIFY(_shown(QStringLiteral("guidedFollow")));

    plane->gimbalManager()->setRoiNone();
    _plane.gimbal->stop();
}

// The home marker on the fly map starts moving the home where the settings offer it and
// the vehicle has its global origin, unless an action being set up takes the map's clicks.
void GuidedMapViewsWindowTest::homeMarkerMovesTheHome_data()
{
    QTest::addColumn<bool>("homeFeature");
    // The flight-tools key of an action set up first (empty: none).
    QTest::addColumn<QString>("setUpFirst");
    QTest::addColumn<bool>("starts");

    QTest::newRow("home feature on") << true << "" << true;
    QTest::newRow("home feature off") << false << "" << false;
    QTest::newRow("a point of interest being set up") << true << "guidedPoi" << false;
}

void GuidedMapViewsWindowTest::homeMarkerMovesTheHome()
{
    QFETCH(bool, homeFeature);
    QFETCH(QString, setUpFirst);
    QFETCH(bool, starts);

    Vehicle* vehicle = _activate(_quad);
    QVERIFY(vehicle);
    QTRY_VERIFY(vehicle->isGpsGlobalOriginSet() && vehicle->homePositionValid());
    // The operator's setting, switched on for the vehicle now active (a vehicle made active
    // switches it off where its registry offers no GNSS-denied navigation).
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->registryLoaded(), 20000);
    Fact* feature = orvApp()->toolbox()->settingsManager()->flyViewSettings()->vehicleHomePositionFeature();
    const QVariant before = feature->rawValue();
    const auto restore = qScopeGuard([&]() { feature->setRawValue(before); });
    feature->setRawValue(homeFeature);
    if (!setUpFirst.isEmpty()) {
        QTRY_VERIFY_WITH_TIMEOUT(vehicle->gimbalManager() && vehicle->gimbalManager()->roiSupported(), 15000);
        _click(setUpFirst);
        QTRY_VERIFY(_view(QStringLiteral("poiEditing")) && _view(QStringLiteral("poiEditing"))->isVisible());
    }

    QQuickItem* marker = _item(QStringLiteral("homeMarker"));
    QVERIFY(marker);
    auto* drawn = marker->property("sourceItem").value<QQuickItem*>();
    QVERIFY(drawn);
    QQuickItem* area = _item(QStringLiteral("homeMarkerArea"));
    QVERIFY(area);
    QTRY_COMPARE(area->isVisible() && area->isEnabled(), starts);
    // Clicked where the map draws the home, once it is drawn there.
    const QPointF home = _pixelOf(vehicle->homePosition());
    QTRY_VERIFY(QLineF(drawn->mapToScene(QPointF(drawn->width() / 2, drawn->height() / 2)), home).length() < 1.5);
    _closeMessages();
    QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier, home.toPoint());
    QQuickItem* homeEditing = nullptr;
    if (starts) {
        QTRY_VERIFY(_shown(QStringLiteral("guidedConfirmPanel")));
        QTRY_COMPARE(_item(QStringLiteral("guidedConfirmTitle"))->property("text").toString(), QStringLiteral("Home Position"));
        QTRY_VERIFY((homeEditing = _view(QStringLiteral("homePositionEditing"))) && homeEditing->isVisible());
        _picture(QStringLiteral("home-marker-clicked"));
    } else {
        // Watched for a while: what was set up (or nothing) stays.
        QElapsedTimer watched;
        watched.start();
        while (watched.elapsed() < 1000) {
            homeEditing = _view(QStringLiteral("homePositionEditing"));
            QVERIFY(!homeEditing || !homeEditing->isVisible());
            if (!setUpFirst.isEmpty()) {
                QVERIFY(_view(QStringLiteral("poiEditing"))->isVisible());
            }
            QTest::qWait(50);
        }
    }
}

int main(int argc, char* argv[])
{
    // The map plugin and tile engine, as the program's own main() sets them up.
    registerOrvGeoServicePlugin();
    return runInsideApplication({ argv[0] }, [&]() {
        getOrvMapEngine()->init();
        GuidedMapViewsWindowTest test;
        return QTest::qExec(&test, argc, argv);
    });
}
#include "GuidedMapViewsWindowTest.moc"
