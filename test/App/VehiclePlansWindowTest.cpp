// The missions two connected vehicles hold, drawn on the maps an operator meets: on the
// fly view's map the active vehicle's mission is drawn whole and the other vehicle's as
// its flight path; on the offline maps page (main tool bar, Settings, Offline Maps, New
// Set) the flight paths of both, not editable. Drawing the other vehicle's mission leaves
// offline editing with the active vehicle's kind. A fake PX4 quadrotor and a fake PX4
// plane talk to the program's own UDP port 14550, each holding a mission of its own.
//
// run-window-test.sh starts it as the test user on an X server of its own, in a network
// namespace of its own. Pictures go to SKYLOOM_PICTURES_DIR.

#include "FakeMissionPeer.h"
#include "FakeParameterServer.h"
#include "FakeVehicle.h"
#include "AppSettings.h"
#include "Fact.h"
#include "MultiVehicleManager.h"
#include "OrvApplication.h"
#include "OrvMapEngine.h"
#include "OrvToolbox.h"
#include "QGeoServiceProviderPluginOrv.h"
#include "SettingsManager.h"
#include "Vehicle.h"
#include "Support/InsideApplication.h"
#include "Support/QuickItems.h"

#include <QDir>
#include <QGeoCoordinate>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// PX4's position mode: main mode in byte 2.
constexpr uint32_t kPosition = 3u << 16;
constexpr double kGround = 488.0;

} // namespace

class VehiclePlansWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void otherVehiclesMissionOnTheFlyMap_data();
    void otherVehiclesMissionOnTheFlyMap();
    void missionsOnTheOfflineMapsPage();

private:
    struct Fake {
        std::unique_ptr<FakeVehicle>         vehicle;
        std::unique_ptr<FakeParameterServer> params;
        std::unique_ptr<FakeMissionPeer>     missions;
        QGeoCoordinate                       at;
        // The mission's waypoints, in the vehicle's order.
        QList<QGeoCoordinate>                waypoints;
    };
    void _addFake(Fake& fake, uint8_t systemId, MAV_TYPE type, int autostart, const QGeoCoordinate& at);
    void _sendTelemetry(Fake& fake);
    Fake& _fake(int systemId) { return systemId == 1 ? _first : _second; }
    Vehicle* _vehicleOf(const Fake& fake) const;

    QQuickItem* _item(const QString& name) const;
    void _closeMessages();
    void _click(const QString& name);
    void _picture(const QString& name);
    // The flight path a map's vehicle paths draw for the vehicle, null when there is none.
    static QQuickItem* _pathOf(QObject* map, int vehicleId);
    // Whether the path runs through the mission's waypoints, in their order, at its end
    // (it starts at the vehicle's home).
    static bool _runsThrough(QQuickItem* path, const QList<QGeoCoordinate>& waypoints, QString* why);

    QQuickWindow* _window = nullptr;
    Fake          _first;
    Fake          _second;
    QTimer        _telemetry;
};

void VehiclePlansWindowTest::_addFake(Fake& fake, uint8_t systemId, MAV_TYPE type, int autostart, const QGeoCoordinate& at)
{
    fake.at = at;
    fake.vehicle = std::make_unique<FakeVehicle>(systemId, 1);
    fake.vehicle->setVehicleType(type, MAV_AUTOPILOT_PX4);
    fake.vehicle->setHeartbeatMode(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED, kPosition);
    fake.params = std::make_unique<FakeParameterServer>(fake.vehicle.get());
    fake.params->addParameter(1, QStringLiteral("SYS_AUTOSTART"), MAV_PARAM_TYPE_INT32, autostart);
    fake.params->addParameter(1, QStringLiteral("MIS_TAKEOFF_ALT"), MAV_PARAM_TYPE_REAL32, 10.0f);
    fake.params->addParameter(1, QStringLiteral("RTL_RETURN_ALT"), MAV_PARAM_TYPE_REAL32, 60.0f);
    fake.params->addParameter(1, QStringLiteral("RTL_DESCEND_ALT"), MAV_PARAM_TYPE_REAL32, 30.0f);
    fake.params->addParameter(1, QStringLiteral("GF_MAX_VER_DIST"), MAV_PARAM_TYPE_REAL32, 0.0f);
    fake.missions = std::make_unique<FakeMissionPeer>(fake.vehicle.get());
    // Three waypoints leading away from the vehicle, each vehicle in a direction of its own.
    const double azimuth = systemId == 1 ? 45.0 : 135.0;
    QList<FakeMissionPeer::Item> items;
    for (int i = 1; i <= 3; ++i) {
        const QGeoCoordinate point = at.atDistanceAndAzimuth(200.0 * i, azimuth + 10.0 * i);
        fake.waypoints << point;
        FakeMissionPeer::Item item;
        item.command = MAV_CMD_NAV_WAYPOINT;
        item.frame = MAV_FRAME_GLOBAL_RELATIVE_ALT;
        item.x = point.latitude();
        item.y = point.longitude();
        item.z = 30.0f;
        items << item;
    }
    fake.missions->setItems(MAV_MISSION_TYPE_MISSION, items);
    QVERIFY(fake.vehicle->addUdpTransport(14550) >= 0);
    fake.vehicle->startHeartbeats(100);
}

void VehiclePlansWindowTest::_sendTelemetry(Fake& fake)
{
    FakeVehicle* vehicle = fake.vehicle.get();
    if (!vehicle) {
        return;
    }
    const uint8_t id = uint8_t(vehicle->systemId());
    mavlink_message_t message;
    mavlink_msg_global_position_int_pack_chan(id, 1, MAVLINK_COMM_0, &message, 0, int32_t(qRound64(fake.at.latitude() * 1e7)),
                                              int32_t(qRound64(fake.at.longitude() * 1e7)), int32_t(kGround * 1000), 0, 0, 0, 0, 0);
    vehicle->finalize(message);
    vehicle->sendMessage(message);
    const float q[4] = { 1, 0, 0, 0 };
    mavlink_msg_home_position_pack_chan(id, 1, MAVLINK_COMM_0, &message, int32_t(qRound64(fake.at.latitude() * 1e7)),
                                        int32_t(qRound64(fake.at.longitude() * 1e7)), int32_t(kGround * 1000), 0, 0, 0, q, 0, 0, 0, 0);
    vehicle->finalize(message);
    vehicle->sendMessage(message);
    mavlink_msg_extended_sys_state_pack_chan(id, 1, MAVLINK_COMM_0, &message, MAV_VTOL_STATE_UNDEFINED, MAV_LANDED_STATE_ON_GROUND);
    vehicle->finalize(message);
    vehicle->sendMessage(message);
}

Vehicle* VehiclePlansWindowTest::_vehicleOf(const Fake& fake) const
{
    return fake.vehicle ? orvApp()->toolbox()->multiVehicleManager()->getVehicleById(fake.vehicle->systemId()) : nullptr;
}

QQuickItem* VehiclePlansWindowTest::_item(const QString& name) const
{
    return qobject_cast<QQuickItem*>(findInWindow(_window, name));
}

void VehiclePlansWindowTest::_closeMessages()
{
    QObject* dialog = _window->findChild<QObject*>(QStringLiteral("messageDialog"));
    for (int i = 0; dialog && i < 20 && dialog->property("visible").toBool(); i++) {
        QMetaObject::invokeMethod(dialog, "accept");
        QTest::qWait(50);
    }
}

void VehiclePlansWindowTest::_click(const QString& name)
{
    _closeMessages();
    QTRY_VERIFY2_WITH_TIMEOUT(_item(name), qPrintable(name), 10000);
    QQuickItem* item = _item(name);
    QTRY_VERIFY2_WITH_TIMEOUT(item->isVisible() && item->isEnabled(), qPrintable(name), 10000);
    QVERIFY(waitUntilPlaced(item));
    clickItem(_window, item);
}

void VehiclePlansWindowTest::_picture(const QString& name)
{
    QTest::qWait(300);
    const QString dir = qEnvironmentVariable("SKYLOOM_PICTURES_DIR");
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        _window->grabWindow().save(QDir(dir).filePath(QStringLiteral("vehiclePlans-%1.png").arg(name)));
    }
}

QQuickItem* VehiclePlansWindowTest::_pathOf(QObject* map, int vehicleId)
{
    return qobject_cast<QQuickItem*>(findNamed(map, QStringLiteral("vehiclePlanPath_%1").arg(vehicleId)));
}

bool VehiclePlansWindowTest::_runsThrough(QQuickItem* path, const QList<QGeoCoordinate>& waypoints, QString* why)
{
    if (!path) {
        *why = QStringLiteral("no path");
        return false;
    }
    int length = 0;
    QMetaObject::invokeMethod(path, "pathLength", Q_RETURN_ARG(int, length));
    if (length < waypoints.count()) {
        *why = QStringLiteral("%1 points").arg(length);
        return false;
    }
    for (int i = 0; i < waypoints.count(); ++i) {
        QGeoCoordinate point;
        QMetaObject::invokeMethod(path, "coordinateAt", Q_RETURN_ARG(QGeoCoordinate, point),
                                  Q_ARG(int, length - waypoints.count() + i));
        const QGeoCoordinate flat(point.latitude(), point.longitude());
        const QGeoCoordinate expected(waypoints.at(i).latitude(), waypoints.at(i).longitude());
        if (!flat.isValid() || flat.distanceTo(expected) > 0.5) {
            *why = QStringLiteral("point %1 is %2, not %3").arg(i).arg(point.toString(), expected.toString());
            return false;
        }
    }
    return true;
}

void VehiclePlansWindowTest::initTestCase()
{
    QVERIFY(orvApp()->initForNormalAppBoot());
    _window = orvApp()->mainRootWindow();
    QVERIFY(_window);
    _window->resize(1400, 900);
    QVERIFY(QTest::qWaitForWindowExposed(_window));

    connect(&_telemetry, &QTimer::timeout, this, [this]() {
        _sendTelemetry(_first);
        _sendTelemetry(_second);
    });
    _telemetry.start(200);
    // The quadrotor first, the active vehicle once it is in; then the plane beside it.
    _addFake(_first, 1, MAV_TYPE_QUADROTOR, 4001, QGeoCoordinate(47.3977, 8.5456, kGround));
    QTRY_VERIFY_WITH_TIMEOUT(_vehicleOf(_first), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(orvApp()->toolbox()->multiVehicleManager()->activeVehicle(), _vehicleOf(_first), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(_vehicleOf(_first)->initialPlanRequestComplete(), 30000);
    _addFake(_second, 2, MAV_TYPE_FIXED_WING, 2100, QGeoCoordinate(47.3977, 8.5756, kGround));
    for (Fake* fake : { &_first, &_second }) {
        QTRY_VERIFY_WITH_TIMEOUT(_vehicleOf(*fake), 30000);
        Vehicle* vehicle = _vehicleOf(*fake);
        // Each vehicle's mission comes with its connection.
        QTRY_VERIFY_WITH_TIMEOUT(vehicle->initialPlanRequestComplete(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(vehicle->homePosition().isValid(), 15000);
    }
    QCOMPARE(orvApp()->toolbox()->multiVehicleManager()->activeVehicle(), _vehicleOf(_first));
}

void VehiclePlansWindowTest::cleanupTestCase()
{
    _telemetry.stop();
    for (Fake* fake : { &_first, &_second }) {
        if (fake->vehicle) {
            fake->vehicle->stopHeartbeats();
        }
        fake->missions.reset();
        fake->params.reset();
        fake->vehicle.reset();
    }
}

void VehiclePlansWindowTest::otherVehiclesMissionOnTheFlyMap_data()
{
    QTest::addColumn<int>("active");
    QTest::addColumn<int>("other");

    QTest::newRow("first vehicle active") << 1 << 2;
    QTest::newRow("second vehicle active") << 2 << 1;
}

// On the fly view the active vehicle's mission is the map's own; the other vehicle's is
// drawn as its flight path through its waypoints, and only that one. Offline editing
// goes on with the active vehicle's kind, not with the kind of the vehicle drawn beside it.
void VehiclePlansWindowTest::otherVehiclesMissionOnTheFlyMap()
{
    QFETCH(int, active);
    QFETCH(int, other);

    MultiVehicleManager* vehicles = orvApp()->toolbox()->multiVehicleManager();
    Vehicle* activeVehicle = _vehicleOf(_fake(active));
    QVERIFY(activeVehicle);
    vehicles->setActiveVehicle(activeVehicle);
    QTRY_COMPARE(vehicles->activeVehicle(), activeVehicle);
    QTRY_COMPARE(_window->property("currentViewIndex").toInt(), 0);
    QQuickItem* map = _item(QStringLiteral("flyViewMap"));
    QVERIFY(map);

    QString why;
    QTRY_VERIFY2_WITH_TIMEOUT(_pathOf(map, other) && _pathOf(map, other)->isVisible(), "no path for the other vehicle", 15000);
    QTRY_VERIFY2_WITH_TIMEOUT(_runsThrough(_pathOf(map, other), _fake(other).waypoints, &why), qPrintable(why), 15000);
    QTRY_VERIFY(!_pathOf(map, active) || !_pathOf(map, active)->isVisible());
    // The active vehicle's own mission, as the map draws it.
    QQuickItem* own = qobject_cast<QQuickItem*>(findNamed(map, QStringLiteral("missionPath")));
    QVERIFY(own);
    QTRY_VERIFY2_WITH_TIMEOUT(_runsThrough(own, _fake(active).waypoints, &why), qPrintable(why), 15000);
    AppSettings* app = orvApp()->toolbox()->settingsManager()->appSettings();
    QCOMPARE(app->offlineEditingVehicleType()->rawValue().toInt(),
             AppSettings::offlineEditingVehicleTypeFromVehicleType(activeVehicle->vehicleType()));
    QCOMPARE(app->offlineEditingFirmwareType()->rawValue().toInt(),
             AppSettings::offlineEditingFirmwareTypeFromFirmwareType(activeVehicle->firmwareType()));
    // Both missions in sight.
    map->setProperty("followVehicle", false);
    map->setProperty("center", QVariant::fromValue(QGeoCoordinate(47.3977, 8.5606)));
    map->setProperty("zoomLevel", 14.0);
    _picture(QStringLiteral("fly-%1").arg(active));
}

// The offline maps page's map, reached from the main tool bar, draws the flight paths of
// both vehicles while a new set is drawn.
void VehiclePlansWindowTest::missionsOnTheOfflineMapsPage()
{
    _click(QStringLiteral("viewButton3"));
    const auto entry = [this]() -> QQuickItem* {
        for (int i = 0; _item(QStringLiteral("settingsPage%1").arg(i)); ++i) {
            QQuickItem* candidate = _item(QStringLiteral("settingsPage%1").arg(i));
            if (candidate->property("text").toString() == QLatin1String("Offline Maps")) {
                return candidate;
            }
        }
        return nullptr;
    };
    QTRY_VERIFY_WITH_TIMEOUT(entry(), 30000);
    _closeMessages();
    QVERIFY(waitUntilPlaced(entry()));
    clickItem(_window, entry());
    QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("offlineMapPage")) && _item(QStringLiteral("offlineMapPage"))->isVisible(), 30000);
    _click(QStringLiteral("newSetButton"));
    QQuickItem* map = _item(QStringLiteral("offlineMapView"));
    QVERIFY(map);
    QTRY_VERIFY_WITH_TIMEOUT(map->isVisible(), 10000);

    QString why;
    for (int id : { 1, 2 }) {
        QTRY_VERIFY2_WITH_TIMEOUT(_pathOf(map, id) && _pathOf(map, id)->isVisible(), qPrintable(QString::number(id)), 15000);
        QTRY_VERIFY2_WITH_TIMEOUT(_runsThrough(_pathOf(map, id), _fake(id).waypoints, &why), qPrintable(why), 15000);
    }
    map->setProperty("center", QVariant::fromValue(QGeoCoordinate(47.3977, 8.5606)));
    map->setProperty("zoomLevel", 14.0);
    _picture(QStringLiteral("offline-maps"));
}

int main(int argc, char** argv)
{
    registerOrvGeoServicePlugin();
    return runInsideApplication({ argv[0] }, [&]() {
        getOrvMapEngine()->init();
        VehiclePlansWindowTest test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "VehiclePlansWindowTest.moc"
