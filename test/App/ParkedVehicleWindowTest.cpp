// The main window on the fly view while a PX4 quadrotor stands still on the ground and
// streams its telemetry at the rates PX4 sends it: its attitude wobbles by hundredths of
// a degree, its altitude by a centimetre and its climb rate by a centimetre a second
// about zero, which nothing on the screen shows, and the window draws no frame for them.
// The same stream with an attitude, speeds or a heading one can see changing redraws the
// window, once for each change.
//
// run-window-test.sh starts this program as the test user on an X server of its own, in
// a network namespace of its own (the vehicle is a fake one on the auto-connect port
// 14550).

#include "FakeMissionPeer.h"
#include "FakeParameterServer.h"
#include "FakeVehicle.h"
#include "MAVLinkProtocol.h"
#include "MultiVehicleManager.h"
#include "OrvApplication.h"
#include "OrvMapEngine.h"
#include "OrvToolbox.h"
#include "ParameterManager.h"
#include "QGeoServiceProviderPluginOrv.h"
#include "Vehicle.h"
#include "Support/InsideApplication.h"
#include "Support/QuickItems.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <atomic>
#include <cmath>
#include <memory>

namespace {

constexpr double kLatitude = 47.3977;
constexpr double kLongitude = 8.5456;
constexpr int kAltitudeMm = 488020;
constexpr int kTickMsecs = 50;
// Ticks of the stream a window of frames is counted over: 10 s of telemetry.
constexpr int kWindowTicks = 200;

// Messages the program's protocol has taken, on every channel.
quint64 receivedMessages()
{
    MAVLinkProtocol* protocol = orvApp()->toolbox()->mavlinkProtocol();
    quint64 total = 0;
    for (int channel = 0; channel < MAVLINK_COMM_NUM_BUFFERS; channel++) {
        total += protocol->receivedMessageCount(channel);
    }
    return total;
}

} // namespace

class ParkedVehicleWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void framesOverTheStream_data();
    void framesOverTheStream();

private:
    // One tick of the stream: ATTITUDE at 20 Hz, GLOBAL_POSITION_INT and ALTITUDE at 10 Hz,
    // GPS_RAW_INT and SYS_STATUS at 5 Hz, VFR_HUD at 4 Hz, BATTERY_STATUS at 2 Hz; the
    // attitude wobbles by wobbleDegrees around 2 degrees of roll and 1 of pitch, the
    // climb rate by speedWobble about zero and the ground speed between zero and
    // speedWobble, the altitude by a centimetre; the fused position wanders by
    // _fusedWander (1e-7 degrees) about where the vehicle stands and the GPS receiver's
    // own fix by _rawFixWander about that.
    void _sendTick(double wobbleDegrees, double speedWobble, double turnDegreesPerSecond);
    void _dismissMessages();

    QQuickWindow* _window = nullptr;
    std::unique_ptr<FakeVehicle> _vehicle;
    std::unique_ptr<FakeParameterServer> _parameters;
    std::unique_ptr<FakeMissionPeer> _missions;
    QTimer _stream;
    double _wobbleDegrees = 0.02;
    double _speedWobble = 0.01;
    double _turnDegreesPerSecond = 0;
    int _rawFixWander = 0;
    int _fusedWander = 0;
    double _yawDegrees = 90;
    int _tick = 0;
    int _messagesSent = 0;
};

void ParkedVehicleWindowTest::_sendTick(double wobbleDegrees, double speedWobble, double turnDegreesPerSecond)
{
    _yawDegrees = std::fmod(_yawDegrees + turnDegreesPerSecond * kTickMsecs / 1000.0, 360.0);
    const uint8_t sys = 1;
    const uint8_t comp = MAV_COMP_ID_AUTOPILOT1;
    const uint32_t bootMs = static_cast<uint32_t>(_tick * kTickMsecs);
    const double swing = std::sin(_tick * 0.7);
    mavlink_message_t m;
    const auto send = [this, &m]() {
        _vehicle->sendMessage(m);
        _messagesSent++;
    };
    mavlink_msg_attitude_pack_chan(sys, comp, MAVLINK_COMM_0, &m, bootMs, float((2.0 + wobbleDegrees * swing) * M_PI / 180),
                                   float((1.0 - wobbleDegrees * swing) * M_PI / 180), float(qDegreesToRadians(_yawDegrees)), 0, 0,
                                   float(qDegreesToRadians(turnDegreesPerSecond)));
    send();
    if (_tick % 2 == 0) {
        const int32_t altitude = kAltitudeMm + (_tick % 4 == 0 ? 10 : -10);
        const int32_t fused = _tick % 4 == 0 ? _fusedWander : -_fusedWander;
        mavlink_msg_global_position_int_pack_chan(sys, comp, MAVLINK_COMM_0, &m, bootMs, int32_t(kLatitude * 1e7) + fused,
                                                  int32_t(kLongitude * 1e7) - fused, altitude, 20, 0, 0, 0, 9000);
        send();
        mavlink_msg_altitude_pack_chan(sys, comp, MAVLINK_COMM_0, &m, uint64_t(bootMs) * 1000, altitude / 1000.0f, altitude / 1000.0f,
                                       0.01f * float(swing), 0.02f, 0, 488);
        send();
    }
    if (_tick % 4 == 0) {
        const int32_t wander = (_tick / 4) % 2 == 0 ? _rawFixWander : -_rawFixWander;
        mavlink_msg_gps_raw_int_pack_chan(sys, comp, MAVLINK_COMM_0, &m, uint64_t(bootMs) * 1000, GPS_FIX_TYPE_3D_FIX,
                                          int32_t(kLatitude * 1e7) + wander, int32_t(kLongitude * 1e7) - wander, kAltitudeMm, 90, 120, 0, UINT16_MAX, 14, 0, 0, 0, 0, 0, 0);
        send();
        mavlink_msg_sys_status_pack_chan(sys, comp, MAVLINK_COMM_0, &m, 0x3F, 0x3F, 0x3F, 250, 16200, -1, 87, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        send();
    }
    if (_tick % 5 == 0) {
        mavlink_msg_vfr_hud_pack_chan(sys, comp, MAVLINK_COMM_0, &m, 0, float(speedWobble * std::fabs(swing)), 90, 0, kAltitudeMm / 1000.0f,
                                      float(speedWobble * swing));
        send();
    }
    if (_tick % 10 == 0) {
        uint16_t voltages[10] = { 4050, 4050, 4050, 4050, UINT16_MAX, UINT16_MAX, UINT16_MAX, UINT16_MAX, UINT16_MAX, UINT16_MAX };
        uint16_t extra[4] = {};
        mavlink_msg_battery_status_pack_chan(sys, comp, MAVLINK_COMM_0, &m, 0, MAV_BATTERY_FUNCTION_ALL, MAV_BATTERY_TYPE_LIPO, 2500, voltages,
                                             -1, -1, -1, 87, 0, 0, extra, 0, 0);
        send();
    }
    _tick++;
}

// The vehicle's messages at the bottom of the window closed by their close buttons.
void ParkedVehicleWindowTest::_dismissMessages()
{
    QQuickItem* area = qobject_cast<QQuickItem*>(findInWindow(_window, QStringLiteral("messageArea")));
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

void ParkedVehicleWindowTest::initTestCase()
{
    // Nothing reaches the map services from this namespace: no tiles come in to redraw the map.
    qunsetenv("SKYLOOM_MAP_SERVICES_URL");
    QVERIFY(orvApp()->initForNormalAppBoot());
    _window = orvApp()->mainRootWindow();
    QVERIFY(_window);
    _window->resize(1280, 800);
    QVERIFY(QTest::qWaitForWindowExposed(_window));

    _vehicle = std::make_unique<FakeVehicle>(1, MAV_COMP_ID_AUTOPILOT1);
    _vehicle->setVehicleType(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4);
    _parameters = std::make_unique<FakeParameterServer>(_vehicle.get());
    _parameters->addParameter(1, QStringLiteral("SYS_AUTOSTART"), MAV_PARAM_TYPE_INT32, 4001);
    _missions = std::make_unique<FakeMissionPeer>(_vehicle.get());
    QVERIFY(_vehicle->addUdpTransport(14550) >= 0);
    _vehicle->startHeartbeats(1000);
    _stream.setTimerType(Qt::PreciseTimer);
    connect(&_stream, &QTimer::timeout, this, [this]() { _sendTick(_wobbleDegrees, _speedWobble, _turnDegreesPerSecond); });
    _stream.start(kTickMsecs);

    MultiVehicleManager* vehicles = orvApp()->toolbox()->multiVehicleManager();
    QTRY_VERIFY_WITH_TIMEOUT(vehicles->activeVehicle(), 30000);
    Vehicle* vehicle = vehicles->activeVehicle();
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->parameterManager()->parametersReady() && vehicle->initialPlanRequestComplete(), 120000);
    // The fly view shows the vehicle's position.
    QQuickItem* position = qobject_cast<QQuickItem*>(findInWindow(_window, QStringLiteral("positionText")));
    QVERIFY(position);
    QTRY_VERIFY_WITH_TIMEOUT(position->isVisible() && position->property("text").toString().startsWith(QStringLiteral("47.3977")), 30000);
    _dismissMessages();
}

void ParkedVehicleWindowTest::cleanupTestCase()
{
    _stream.stop();
    if (_vehicle) {
        _vehicle->stopHeartbeats();
    }
}

void ParkedVehicleWindowTest::framesOverTheStream_data()
{
    QTest::addColumn<double>("wobbleDegrees");
    QTest::addColumn<double>("speedWobble");
    QTest::addColumn<double>("turnDegreesPerSecond");
    QTest::addColumn<bool>("redraws");
    // The ticks of the stream between two batches of the values that change on screen.
    QTest::addColumn<int>("batchTicks");
    // How far the GPS receiver's own fix wanders about the fused position (1e-7 degrees).
    QTest::addColumn<int>("rawFixWander");
    // How far the fused position wanders about where the vehicle stands (1e-7 degrees).
    QTest::addColumn<int>("fusedWander");
    // The climb rate is -0.01 m/s in one batch and 0.01 in the next: both read 0.0.
    QTest::newRow("standing still") << 0.02 << 0.01 << 0.0 << false << 0 << 0 << 0;
    // The receiver's own fix wanders by some 30 cm while the fused position stands: the map
    // shows the raw fix only while the fly-view setting asks for it (off here).
    QTest::newRow("standing still, the receiver's own fix wandering") << 0.02 << 0.01 << 0.0 << false << 0 << 30 << 0;
    // The estimator's position wanders by 2 cm either way: the position readout shows a
    // tenth of a metre, and the vehicle's mark moves by a fraction of a pixel.
    QTest::newRow("standing still, the fused position wandering") << 0.02 << 0.01 << 0.0 << false << 0 << 0 << 2;
    // Each tick's attitude differs by up to half a degree from the last: the horizon turns
    // with each attitude the vehicle takes (one each 100 ms).
    QTest::newRow("attitude changing") << 0.5 << 0.01 << 0.0 << true << 2 << 0 << 0;
    // The climb rate swings by up to half a metre a second, the ground speed with it; its
    // text changes width as its sign and digits change.
    QTest::newRow("speeds changing") << 0.02 << 0.5 << 0.0 << true << 5 << 0 << 0;
    // The vehicle turns on the spot by two degrees a second: the compass's card and its
    // heading move on a degree every ten ticks, and with nothing else (its camera's cone,
    // hidden without a video stream, among them).
    QTest::newRow("turning slowly") << 0.02 << 0.01 << 2.0 << true << 10 << 0 << 0;
}

// The frames the window draws while the program takes a window of the stream: none for a
// vehicle standing still (a frame or two for whatever else the program shows, such as the
// closing of a message), one for most batches of the vehicle's values while its attitude or
// its speeds change visibly, and no more than one a batch.
void ParkedVehicleWindowTest::framesOverTheStream()
{
    QFETCH(double, wobbleDegrees);
    QFETCH(double, speedWobble);
    QFETCH(double, turnDegreesPerSecond);
    QFETCH(bool, redraws);
    QFETCH(int, batchTicks);
    QFETCH(int, rawFixWander);
    QFETCH(int, fusedWander);
    _wobbleDegrees = wobbleDegrees;
    _speedWobble = speedWobble;
    _turnDegreesPerSecond = turnDegreesPerSecond;
    _rawFixWander = rawFixWander;
    _fusedWander = fusedWander;
    // The stream with this wobble has reached the screen: a whole window of it is taken,
    // and what the last row's stream left is drawn.
    const quint64 settle = receivedMessages() + 100;
    QTRY_VERIFY_WITH_TIMEOUT(receivedMessages() >= settle, 30000);
    _dismissMessages();

    std::atomic<int> frames { 0 };
    const QMetaObject::Connection counting =
        connect(_window, &QQuickWindow::frameSwapped, this, [&frames]() { frames++; }, Qt::DirectConnection);
    const int ticksBefore = _tick;
    const int sentBefore = _messagesSent;
    const quint64 receivedBefore = receivedMessages();
    QTRY_VERIFY_WITH_TIMEOUT(_tick >= ticksBefore + kWindowTicks, 60000);
    // The program has taken all that was sent meanwhile.
    const quint64 sent = quint64(_messagesSent - sentBefore);
    QTRY_VERIFY_WITH_TIMEOUT(receivedMessages() - receivedBefore >= sent, 30000);
    disconnect(counting);
    qInfo("%d frames over %d ticks of the stream", frames.load(), kWindowTicks);
    // The vehicle's values come in batches of 100 ms: the window holds about 100 of them.
    if (redraws) {
        QVERIFY2(frames >= qMin(20, kWindowTicks / batchTicks / 2), qPrintable(QStringLiteral("%1 frames").arg(frames.load())));
        // One frame for a batch, none after it for the layout round the values.
        QVERIFY2(frames <= kWindowTicks / batchTicks + 3, qPrintable(QStringLiteral("%1 frames").arg(frames.load())));
    } else {
        QVERIFY2(frames <= 3, qPrintable(QStringLiteral("%1 frames").arg(frames.load())));
    }
}

int main(int argc, char** argv)
{
    // The scene graph the operator's machines without a graphics driver draw with.
    qputenv("QT_QUICK_BACKEND", "software");
    registerOrvGeoServicePlugin();
    return runInsideApplication({ argv[0] }, [&]() {
        getOrvMapEngine()->init();
        ParkedVehicleWindowTest test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "ParkedVehicleWindowTest.moc"
