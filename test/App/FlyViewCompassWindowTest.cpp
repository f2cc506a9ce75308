// The fly view's compass in the main window while a PX4 quadrotor on the auto-connect
// port tells where it is, where its home is, the wind and its distance sensor's reading:
// the dial marks home on its bearing from the vehicle, the way the wind blows with its
// speed, the sensor's reading, and the time its mission still takes while it flies it. The
// vehicle's state line above the instruments, in its colour. On the map beside it, the
// vehicle's raw GPS and auxiliary positions while the operator asks for them, and the
// station where its own receiver puts it. And what the fly view says when the vehicle falls
// silent: an armed vehicle keeps its links and the operator is warned until it is heard
// again; a disarmed one is let go without that warning.
//
// run-window-test.sh starts this program as the test user on an X server of its own, in
// a network namespace of its own (the vehicle is a fake one on the auto-connect port
// 14550).

#include "GPS/NmeaTestSupport.h"
#include "FakeMissionPeer.h"
#include "FakeParameterServer.h"
#include "FakeVehicle.h"
#include "Fact.h"
#include "FactGroup.h"
#include "FirmwarePlugin.h"
#include "FlyViewSettings.h"
#include "MultiVehicleManager.h"
#include "OrvPositionManager.h"
#include "UdpIODevice.h"
#include "OrvApplication.h"
#include "OrvMapEngine.h"
#include "OrvToolbox.h"
#include "ParameterManager.h"
#include "QGeoServiceProviderPluginOrv.h"
#include "SettingsManager.h"
#include "UnitsSettings.h"
#include "Vehicle.h"
#include "Support/InsideApplication.h"
#include "Support/QuickItems.h"

#include <QGeoCoordinate>
#include <QJSValue>
#include <QUdpSocket>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

constexpr uint8_t kSystemId = 1;
constexpr uint32_t kPosition = 3u << 16;
const QGeoCoordinate kVehicle(47.3977, 8.5456, 488.0);

// The mission the vehicle holds: a take-off where it stands, two waypoints 400 m apart
// and a landing.
FakeMissionPeer::Item missionItem(uint16_t command, const QGeoCoordinate& at, float altitude)
{
    FakeMissionPeer::Item item;
    item.command = command;
    item.frame = MAV_FRAME_GLOBAL_RELATIVE_ALT_INT;
    item.x = at.latitude();
    item.y = at.longitude();
    item.z = altitude;
    return item;
}

// The remaining time as the dial writes it: whole seconds, a part second counted as a
// whole one, "m:ss" below an hour and "h:mm:ss" from an hour on.
QString clockText(double seconds)
{
    const qint64 total = seconds > 0 ? qint64(std::ceil(seconds)) : 0;
    const qint64 hours = total / 3600;
    const qint64 minutes = (total % 3600) / 60;
    const QString secondsText = QStringLiteral("%1").arg(total % 60, 2, 10, QLatin1Char('0'));
    return hours > 0 ? QStringLiteral("%1:%2:%3").arg(hours).arg(minutes, 2, 10, QLatin1Char('0')).arg(secondsText)
                     : QStringLiteral("%1:%2").arg(minutes).arg(secondsText);
}

// The difference of two bearings, in degrees from -180 to 180.
double bearingDifference(double a, double b)
{
    return std::remainder(a - b, 360.0);
}

} // namespace

class FlyViewCompassWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void homeOnItsBearing_data();
    void homeOnItsBearing();
    void windOnTheDial_data();
    void windOnTheDial();
    void distanceSensorReading_data();
    void distanceSensorReading();
    void stateLine_data();
    void stateLine();
    void missionTimeOnTheDial();
    void rawPositionsOnTheMap_data();
    void rawPositionsOnTheMap();
    void stationOnTheMap();
    void silentVehicle_data();
    void silentVehicle();

private:
    Vehicle* _active() const { return orvApp()->toolbox()->multiVehicleManager()->activeVehicle(); }
    QQuickItem* _item(const QString& name) const { return qobject_cast<QQuickItem*>(findInWindow(_window, name)); }
    void _sendPosition(const QGeoCoordinate& home);
    QStringList _messages() const;

    QQuickWindow* _window = nullptr;
    std::unique_ptr<FakeVehicle> _vehicle;
    std::unique_ptr<FakeParameterServer> _parameters;
    std::unique_ptr<FakeMissionPeer> _missions;
    int _bootMs = 0;
};

// The vehicle's attitude (heading east), its position and its home.
void FlyViewCompassWindowTest::_sendPosition(const QGeoCoordinate& home)
{
    mavlink_message_t m;
    _bootMs += 100;
    mavlink_msg_attitude_pack_chan(kSystemId, MAV_COMP_ID_AUTOPILOT1, MAVLINK_COMM_0, &m, uint32_t(_bootMs), 0, 0,
                                   float(M_PI / 2), 0, 0, 0);
    _vehicle->sendMessage(m);
    mavlink_msg_global_position_int_pack_chan(kSystemId, MAV_COMP_ID_AUTOPILOT1, MAVLINK_COMM_0, &m, uint32_t(_bootMs),
                                              int32_t(kVehicle.latitude() * 1e7), int32_t(kVehicle.longitude() * 1e7),
                                              int32_t(kVehicle.altitude() * 1000), 0, 0, 0, 0, 9000);
    _vehicle->sendMessage(m);
    const float q[4] = { 1, 0, 0, 0 };
    mavlink_msg_home_position_pack_chan(kSystemId, MAV_COMP_ID_AUTOPILOT1, MAVLINK_COMM_0, &m, int32_t(home.latitude() * 1e7),
                                        int32_t(home.longitude() * 1e7), int32_t(home.altitude() * 1000), 0, 0, 0, q, 0, 0, 0,
                                        0);
    _vehicle->sendMessage(m);
}

// The texts of the window's messages, the one on screen and those waiting.
QStringList FlyViewCompassWindowTest::_messages() const
{
    QStringList texts;
    QObject* area = findInWindow(_window, QStringLiteral("messageArea"));
    if (!area) {
        return texts;
    }
    QVariant queue = area->property("_queue");
    if (queue.canConvert<QJSValue>()) {
        queue = queue.value<QJSValue>().toVariant();
    }
    for (const QVariant& entry : queue.toList()) {
        texts << entry.toMap().value(QStringLiteral("text")).toString();
    }
    return texts;
}

void FlyViewCompassWindowTest::initTestCase()
{
    qunsetenv("SKYLOOM_MAP_SERVICES_URL");
    QVERIFY(orvApp()->initForNormalAppBoot());
    // Distances in metres: the distance sensor's reading is shown in them.
    orvApp()->toolbox()->settingsManager()->unitsSettings()->horizontalDistanceUnits()->setRawValue(
        UnitsSettings::HorizontalDistanceUnitsMeters);
    _window = orvApp()->mainRootWindow();
    QVERIFY(_window);
    _window->resize(1280, 800);
    QVERIFY(QTest::qWaitForWindowExposed(_window));

    _vehicle = std::make_unique<FakeVehicle>(kSystemId, MAV_COMP_ID_AUTOPILOT1);
    _vehicle->setVehicleType(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4);
    _vehicle->setHeartbeatMode(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED, kPosition);
    _parameters = std::make_unique<FakeParameterServer>(_vehicle.get());
    _parameters->addParameter(1, QStringLiteral("SYS_AUTOSTART"), MAV_PARAM_TYPE_INT32, 4001);
    _missions = std::make_unique<FakeMissionPeer>(_vehicle.get());
    _missions->setItems(MAV_MISSION_TYPE_MISSION, {
        missionItem(MAV_CMD_NAV_TAKEOFF, kVehicle, 20),
        missionItem(MAV_CMD_NAV_WAYPOINT, kVehicle.atDistanceAndAzimuth(400, 0), 20),
        missionItem(MAV_CMD_NAV_WAYPOINT, kVehicle.atDistanceAndAzimuth(400, 90), 20),
        missionItem(MAV_CMD_NAV_LAND, kVehicle.atDistanceAndAzimuth(100, 180), 0),
    });
    QVERIFY(_vehicle->addUdpTransport(14550) >= 0);
    _vehicle->startHeartbeats(500);

    QTRY_VERIFY_WITH_TIMEOUT(_active(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(_active()->parameterManager()->parametersReady() && _active()->initialPlanRequestComplete(), 120000);
    QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("compassDial")) && _item(QStringLiteral("compassDial"))->isVisible(), 30000);
}

void FlyViewCompassWindowTest::cleanupTestCase()
{
    if (_vehicle) {
        _vehicle->stopHeartbeats();
    }
}

void FlyViewCompassWindowTest::homeOnItsBearing_data()
{
    QTest::addColumn<double>("bearing");
    QTest::addColumn<double>("distance");
    QTest::addColumn<bool>("shown");
    QTest::newRow("north") << 0.0 << 200.0 << true;
    QTest::newRow("east") << 90.0 << 350.0 << true;
    QTest::newRow("south-west") << 225.0 << 120.0 << true;
    // Within a metre of home there is no direction to show.
    QTest::newRow("at home") << 30.0 << 0.5 << false;
}

// Home is marked on the dial on its bearing from the vehicle, on the card that turns
// with the heading, so it points where home lies whatever the vehicle's heading.
void FlyViewCompassWindowTest::homeOnItsBearing()
{
    QFETCH(double, bearing);
    QFETCH(double, distance);
    QFETCH(bool, shown);
    const QGeoCoordinate home = kVehicle.atDistanceAndAzimuth(distance, bearing);
    QQuickItem* mark = _item(QStringLiteral("compassHome"));
    QVERIFY(mark);
    // The distance to home follows the vehicle's position at most four times a second.
    QTRY_VERIFY_WITH_TIMEOUT(([&]() {
                                 _sendPosition(home);
                                 const double toHome = _active()->distanceToHome()->rawValue().toDouble();
                                 return std::fabs(toHome - distance) < 0.1 && mark->isVisible() == shown
                                        && (!shown || std::fabs(bearingDifference(mark->rotation(), bearing)) < 1.0);
                             }()),
                             15000);
    if (shown) {
        QVERIFY2(std::fabs(bearingDifference(mark->rotation(), bearing)) < 1.0,
                 qPrintable(QStringLiteral("home marked at %1 degrees").arg(mark->rotation())));
    }
}

void FlyViewCompassWindowTest::windOnTheDial_data()
{
    QTest::addColumn<double>("north");
    QTest::addColumn<double>("east");
    QTest::addColumn<double>("direction");
    QTest::newRow("blowing east") << 0.0 << 4.0 << 90.0;
    QTest::newRow("blowing south-west") << -3.0 << -3.0 << 225.0;
    QTest::newRow("blowing north") << 6.5 << 0.0 << 0.0;
}

// The wind, as the vehicle estimates it, is an arrow on the dial the way it blows, with
// its speed in the user's units under the heading.
void FlyViewCompassWindowTest::windOnTheDial()
{
    QFETCH(double, north);
    QFETCH(double, east);
    QFETCH(double, direction);
    mavlink_message_t m;
    mavlink_msg_wind_cov_pack_chan(kSystemId, MAV_COMP_ID_AUTOPILOT1, MAVLINK_COMM_0, &m, 0, float(north), float(east), 0,
                                   0, 0, 0, 0, 0);
    _vehicle->sendMessage(m);
    QQuickItem* arrow = _item(QStringLiteral("compassWind"));
    QQuickItem* text = _item(QStringLiteral("windText"));
    QVERIFY(arrow && text);
    Fact* speed = _active()->windFactGroup()->getFact(QStringLiteral("speed"));
    QVERIFY(speed);
    QTRY_VERIFY_WITH_TIMEOUT(std::fabs(speed->rawValue().toDouble() - std::hypot(north, east)) < 1e-3, 10000);
    // The speed in the user's units, to a tenth, as the fact gives it.
    const QString expected = QString::number(std::floor(speed->cookedValue().toDouble() * 10) / 10, 'f', 1)
                             + QStringLiteral(" ") + speed->cookedUnits();
    QTRY_VERIFY_WITH_TIMEOUT(arrow->isVisible() && text->isVisible() && text->property("text").toString() == expected
                                 && std::fabs(bearingDifference(arrow->rotation(), direction)) < 0.5,
                             10000);
}

void FlyViewCompassWindowTest::distanceSensorReading_data()
{
    QTest::addColumn<int>("currentCm");
    QTest::addColumn<int>("maxCm");
    QTest::addColumn<int>("quality");
    QTest::addColumn<QString>("expected");
    QTest::newRow("good signal") << 1234 << 4000 << 100 << QStringLiteral("12.3 m");
    // A weak signal says no more than that the ground is beyond the sensor's range.
    QTest::newRow("weak signal") << 1234 << 4000 << 3 << QStringLiteral("39+ m");
    QTest::newRow("good again, another range") << 250 << 1500 << 80 << QStringLiteral("2.5 m");
}

// Once a distance sensor reports, its reading stands above the heading.
void FlyViewCompassWindowTest::distanceSensorReading()
{
    QFETCH(int, currentCm);
    QFETCH(int, maxCm);
    QFETCH(int, quality);
    QFETCH(QString, expected);
    QQuickItem* text = _item(QStringLiteral("rangeText"));
    QVERIFY(text);
    if (QTest::currentDataTag() == QStringLiteral("good signal")) {
        // Nothing told yet, nothing shown.
        QVERIFY(!text->isVisible());
    }
    mavlink_message_t m;
    const float quaternion[4] = { 0, 0, 0, 0 };
    mavlink_msg_distance_sensor_pack_chan(kSystemId, MAV_COMP_ID_AUTOPILOT1, MAVLINK_COMM_0, &m, 0, 10, uint16_t(maxCm),
                                          uint16_t(currentCm), MAV_DISTANCE_SENSOR_LASER, 0, MAV_SENSOR_ROTATION_PITCH_270, 0,
                                          0, 0, quaternion, uint8_t(quality));
    _vehicle->sendMessage(m);
    QTRY_VERIFY_WITH_TIMEOUT(text->isVisible() && text->property("text").toString() == expected, 10000);
}

void FlyViewCompassWindowTest::stateLine_data()
{
    QTest::addColumn<uint>("unhealthy");
    QTest::addColumn<QString>("expected");
    // Gyro, accelerometer, magnetometer, GPS, AHRS and the pre-arm check present and
    // enabled; one of them ill.
    QTest::newRow("estimator failing") << uint(MAV_SYS_STATUS_AHRS) << QStringLiteral("Navigation error");
    QTest::newRow("no position") << uint(MAV_SYS_STATUS_SENSOR_GPS) << QStringLiteral("Position not available");
    // All healthy, the checks passed, nothing to tell: ready, and nothing more.
    QTest::newRow("ready to fly") << 0u << QStringLiteral("Ready");
}

// Above the instruments the vehicle's state in one line: without health reports of its
// own, an ill sensor the vehicle names in SYS_STATUS is the reason it is not ready, in red;
// ready to fly with nothing to add, the line says just that.
void FlyViewCompassWindowTest::stateLine()
{
    QFETCH(uint, unhealthy);
    QFETCH(QString, expected);
    const uint32_t sensors = MAV_SYS_STATUS_SENSOR_3D_GYRO | MAV_SYS_STATUS_SENSOR_3D_ACCEL | MAV_SYS_STATUS_SENSOR_3D_MAG
                             | MAV_SYS_STATUS_SENSOR_GPS | MAV_SYS_STATUS_AHRS | MAV_SYS_STATUS_PREARM_CHECK;
    mavlink_message_t m;
    mavlink_msg_sys_status_pack_chan(kSystemId, MAV_COMP_ID_AUTOPILOT1, MAVLINK_COMM_0, &m, sensors, sensors, sensors & ~unhealthy,
                                     250, 16200, -1, 87, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    _vehicle->sendMessage(m);
    QQuickItem* line = _item(QStringLiteral("vehicleStateText"));
    QVERIFY(line);
    QTRY_VERIFY2_WITH_TIMEOUT(line->isVisible() && line->property("text").toString() == expected,
                              qPrintable(line->property("text").toString()), 20000);
    const QColor colour = line->property("color").value<QColor>();
    QCOMPARE(colour, _active()->stateColor());
    if (unhealthy != 0) {
        QVERIFY2(colour.red() > 2 * colour.green() && colour.red() > 2 * colour.blue(), qPrintable(colour.name()));
    }
}

// While the vehicle flies its mission the dial tells how long the mission still takes,
// counting down with the vehicle's estimate; out of mission mode it says nothing of it.
void FlyViewCompassWindowTest::missionTimeOnTheDial()
{
    QQuickItem* text = _item(QStringLiteral("missionTimeText"));
    QVERIFY(text);
    QVERIFY(!text->isVisible());
    Vehicle* vehicle = _active();
    QVERIFY(vehicle);
    _sendPosition(kVehicle);
    _missions->sendMissionCurrent(1);
    uint8_t base = 0;
    uint32_t custom = 0;
    QVERIFY(vehicle->firmwarePlugin()->setFlightMode(vehicle->missionFlightMode(), &base, &custom));
    _vehicle->setHeartbeatMode(base, custom);
    const auto backToPosition = qScopeGuard([this]() { _vehicle->setHeartbeatMode(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED, kPosition); });
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->missionTimerActive(), 15000);
    const double first = vehicle->remainingMissionTime();
    QVERIFY2(first > 60, qPrintable(QString::number(first)));
    QTRY_VERIFY_WITH_TIMEOUT(text->isVisible() && text->property("text").toString() == clockText(vehicle->remainingMissionTime()), 5000);
    const QString before = text->property("text").toString();
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->remainingMissionTime() <= first - 2, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(text->property("text").toString(), clockText(vehicle->remainingMissionTime()), 5000);
    QVERIFY(text->property("text").toString() != before);

    _vehicle->setHeartbeatMode(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED, kPosition);
    QTRY_VERIFY_WITH_TIMEOUT(!vehicle->missionTimerActive(), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(!text->isVisible(), 5000);
}

void FlyViewCompassWindowTest::rawPositionsOnTheMap_data()
{
    QTest::addColumn<bool>("asked");
    QTest::addColumn<int>("fixType");
    QTest::addColumn<bool>("gpsShown");
    QTest::addColumn<bool>("auxiliaryShown");
    // Each row's positions that far from the vehicle, so that a marker left from an earlier
    // row is not taken for this one's.
    QTest::addColumn<double>("offset");
    QTest::newRow("not asked for") << false << int(GPS_FIX_TYPE_3D_FIX) << false << false << 5.0;
    QTest::newRow("asked for") << true << int(GPS_FIX_TYPE_3D_FIX) << true << true << 10.0;
    // A receiver without a fix has no position of its own to show.
    QTest::newRow("receiver without a fix") << true << int(GPS_FIX_TYPE_NO_FIX) << false << true << 15.0;
}

// The GPS receiver's own fix and the auxiliary global position the vehicle was sent, each
// where it puts the vehicle and with the firmware's icon for it, while the fly-view setting
// asks for the raw positions; neither without it.
void FlyViewCompassWindowTest::rawPositionsOnTheMap()
{
    QFETCH(bool, asked);
    QFETCH(int, fixType);
    QFETCH(bool, gpsShown);
    QFETCH(bool, auxiliaryShown);
    QFETCH(double, offset);
    Fact* setting = orvApp()->toolbox()->settingsManager()->flyViewSettings()->visualiseFusionRawPositions();
    setting->setRawValue(asked);
    const auto off = qScopeGuard([setting]() { setting->setRawValue(false); });
    const QGeoCoordinate gps = kVehicle.atDistanceAndAzimuth(offset, 45);
    const QGeoCoordinate auxiliary = kVehicle.atDistanceAndAzimuth(offset, 225);
    QQuickItem* gpsMarker = _item(QStringLiteral("rawGpsMarker"));
    QQuickItem* auxiliaryMarker = _item(QStringLiteral("rawAgpMarker"));
    QVERIFY(gpsMarker && auxiliaryMarker);

    auto at = [](QQuickItem* marker, const QGeoCoordinate& where) {
        return marker->property("coordinate").value<QGeoCoordinate>().distanceTo(where) < 0.05;
    };
    auto sent = [&]() {
        mavlink_message_t m;
        mavlink_msg_gps_raw_int_pack_chan(kSystemId, MAV_COMP_ID_AUTOPILOT1, MAVLINK_COMM_0, &m, 0, uint8_t(fixType),
                                          int32_t(std::lround(gps.latitude() * 1e7)), int32_t(std::lround(gps.longitude() * 1e7)),
                                          488000, 80, 120, 0, 0, 12, 0, 0, 0, 0, 0, 0);
        _vehicle->sendMessage(m);
        mavlink_msg_global_position_pack_chan(kSystemId, MAV_COMP_ID_AUTOPILOT1, MAVLINK_COMM_0, &m, 0, 0, 1, 0,
                                              int32_t(std::lround(auxiliary.latitude() * 1e7)),
                                              int32_t(std::lround(auxiliary.longitude() * 1e7)), 488.0f, 535.0f, 1.0f, 1.5f);
        _vehicle->sendMessage(m);
        return true;
    };
    // The vehicle's records are the station's account of what it was sent.
    Vehicle* vehicle = _active();
    QTRY_VERIFY_WITH_TIMEOUT(sent() && (fixType < GPS_FIX_TYPE_2D_FIX ? !vehicle->gpsFactGroup()->rawGpsCoord().isValid()
                                                                      : vehicle->gpsFactGroup()->rawGpsCoord().distanceTo(gps) < 0.05)
                                 && (!asked || vehicle->rawAgpCoord().distanceTo(auxiliary) < 0.05),
                             10000);
    QTRY_COMPARE_WITH_TIMEOUT(gpsMarker->isVisible(), gpsShown, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(auxiliaryMarker->isVisible(), auxiliaryShown, 5000);
    if (gpsShown) {
        QTRY_VERIFY_WITH_TIMEOUT(at(gpsMarker, gps), 5000);
        // The firmware's icon of the raw GPS position.
        QObject* icon = gpsMarker->property("sourceItem").value<QQuickItem*>();
        QVERIFY(icon);
        QCOMPARE(icon->property("source").toUrl(), QUrl(QStringLiteral("qrc:/images/vehicleArrowGray.svg")));
    }
    if (auxiliaryShown) {
        QTRY_VERIFY_WITH_TIMEOUT(at(auxiliaryMarker, auxiliary), 5000);
    }
    if (!asked) {
        // Not recorded while not asked for.
        QVERIFY(!vehicle->rawAgpCoord().isValid() || vehicle->rawAgpCoord().distanceTo(auxiliary) > 1);
    }
}

// The station where its own receiver puts it (here an NMEA receiver on a local port, as
// the link manager would hand it over), a mark without an arrow as the receiver gives no
// heading the station publishes; it follows the receiver's next fix.
void FlyViewCompassWindowTest::stationOnTheMap()
{
    OrvPositionManager* positions = orvApp()->toolbox()->positionManager();
    QVERIFY(positions);
    UdpIODevice device;
    QVERIFY(device.bind(QHostAddress(QHostAddress::LocalHost), 0));
    positions->setNmeaSourceDevice(&device);
    const auto release = qScopeGuard([positions]() { positions->setNmeaSourceDevice(nullptr); });
    QQuickItem* marker = _item(QStringLiteral("stationMarker"));
    QVERIFY(marker);
    QQuickItem* arrow = qobject_cast<QQuickItem*>(findNamed(marker, QStringLiteral("stationHeadingArrow")));
    QVERIFY(arrow);
    QUdpSocket receiver;
    for (const double distance : { 150.0, 260.0 }) {
        const QGeoCoordinate station = kVehicle.atDistanceAndAzimuth(distance, 300);
        // The receiver tells its course too; the station's position source is not one that
        // the station takes a heading from.
        const QByteArray fix = nmea::rmc(station.latitude(), station.longitude(), 120.0, 2.0);
        QTRY_VERIFY_WITH_TIMEOUT((receiver.writeDatagram(fix, QHostAddress::LocalHost, device.localPort()) > 0)
                                     && marker->isVisible()
                                     && marker->property("coordinate").value<QGeoCoordinate>().distanceTo(station) < 1.0,
                                 10000);
        QVERIFY(!arrow->isVisible());
    }
}

void FlyViewCompassWindowTest::silentVehicle_data()
{
    QTest::addColumn<bool>("armed");
    QTest::newRow("armed") << true;
    // Last: the vehicle is let go.
    QTest::newRow("disarmed") << false;
}

// A vehicle that falls silent is marked lost; 5 s later it is let go unless it is armed.
// An armed one keeps its links, and the fly view warns of it until it is heard again.
void FlyViewCompassWindowTest::silentVehicle()
{
    QFETCH(bool, armed);
    const QString warning = QStringLiteral("Communication lost to armed vehicle %1: its links stay open while the station waits for it.")
                                .arg(kSystemId);
    _vehicle->setHeartbeatMode(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED | (armed ? MAV_MODE_FLAG_SAFETY_ARMED : 0), kPosition);
    QTRY_VERIFY_WITH_TIMEOUT(_active() && _active()->armed() == armed && !_active()->connectionLost(), 10000);
    QPointer<Vehicle> vehicle = _active();

    _vehicle->setMuted(true);
    const auto unmute = qScopeGuard([this]() { _vehicle->setMuted(false); });
    QTRY_VERIFY_WITH_TIMEOUT(vehicle && vehicle->connectionLost(), 15000);
    if (armed) {
        QTRY_VERIFY_WITH_TIMEOUT(_messages().contains(warning), 15000);
        QVERIFY(vehicle && vehicle == _active());
        _vehicle->setMuted(false);
        QTRY_VERIFY_WITH_TIMEOUT(vehicle && !vehicle->connectionLost(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!_messages().contains(warning), 5000);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(!vehicle, 20000);
        QVERIFY2(!_messages().contains(warning), qPrintable(_messages().join(QStringLiteral(" | "))));
    }
}

int main(int argc, char** argv)
{
    qputenv("QT_QUICK_BACKEND", "software");
    registerOrvGeoServicePlugin();
    return runInsideApplication({ argv[0] }, [&]() {
        getOrvMapEngine()->init();
        FlyViewCompassWindowTest test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "FlyViewCompassWindowTest.moc"
