/*
 * Checks when a figure eight in flight is sent again with a new azimuth because the gimbal's point
 * of interest moved. Each test reports the flown figure as the flight task, which gives the
 * realign controller a private actions controller, and then sets a point on the test gimbal. The
 * controller works out the azimuth and sends the figure through the private controller, and the
 * command is read back from the fake autopilot. The flight task has to come first, since a point
 * is ignored while no figure eight is flown. The bench is shared by the tests, everything else is
 * rebuilt for each.
 */
#include "ControlTestSupport.h"

#include "GuidedActions/Actions/FigureEight.h"
#include "GuidedActions/Copilot/RealignFigureEightController.h"
#include "GuidedActions/Ports/Gimbal.h"

#include <QtMath>

#include <cmath>

using namespace guided_actions;
using namespace guided_actions_test;
using Direction = FigureEightData::Direction;

namespace {

// A gimbal fed by hand: the using declarations make the base class's setters callable from the
// tests.
class TestGimbal : public Gimbal
{
public:
    TestGimbal() : Gimbal(nullptr, nullptr) {}
    using Gimbal::_setOnline;
    using Gimbal::_setPoiCoordinate;
};

} // namespace

// A flown figure eight turned towards the gimbal's point of interest, against a vehicle
// talking to the fake autopilot: when a realigned figure is sent and with which
// azimuth, and when a pending one is dropped.
class RealignFigureEightControllerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(_bench.start()); }
    void cleanupTestCase() { _bench.stop(); }
    void init();
    void cleanup();
    void realignedTowardsThePoint_data();
    void realignedTowardsThePoint();
    void leavingLoiterDropsThePendingRealignment();
    void pointIgnoredWithoutFigureEight();

private:
    // The vehicle flies a figure eight 300 m north of it.
    void _fly(Direction direction, float azimuth);
    // Measured from the figure's centre and not from the vehicle, because the realignment depends
    // on the bearing from centre to point. It needs _centre, which init() sets.
    QGeoCoordinate _poi(double bearing) const { return _centre.atDistanceAndAzimuth(400.0, bearing, 0.0); }

    FakeVehicleBench _bench;
    QSharedPointer<TestGimbal> _gimbal;
    std::unique_ptr<TestPorts> _ports;
    QSharedPointer<RealignFigureEightController> _realign;
    QGeoCoordinate _centre;
};

void RealignFigureEightControllerTest::init()
{
    // A figure still queued by the previous test could otherwise arrive late and be counted in
    // this one.
    WAIT_UNTIL(_bench.fixture->protocol.pendingCommandCount(_bench.vehicle->id()) == 0, 10000);
    _gimbal = QSharedPointer<TestGimbal>::create();
    _gimbal->_setOnline(true);
    _ports = std::make_unique<TestPorts>(_bench.vehicle, _gimbal);
    // Loiter is set before the controller is created, so each test starts in the mode in which a
    // realignment may be sent.
    _ports->telemetry->_setFlightMode(Telemetry::FlightMode::Loiter);
    auto realign = RealignFigureEightController::createShared(_ports->vehicleData, _ports->appSettings);
    QVERIFY(realign);
    _realign = *realign;
    _centre = kPosition.atDistanceAndAzimuth(300.0, 0.0);
    // The same 528 m that _fly() reports as the figure's altitude, 40 m above the bench's home.
    _centre.setAltitude(528.0);
    _bench.fake->clearReceived();
}

void RealignFigureEightControllerTest::cleanup()
{
    _realign.reset();
    _ports.reset();
    _gimbal.reset();
}

// Reports the figure as the current flight task. The private controller must exist as soon as the
// call returns, since the tests set a point right afterwards.
void RealignFigureEightControllerTest::_fly(Direction direction, float azimuth)
{
    const auto altitude = Altitude::create(Altitude::Frame::Msl, 528.0f, std::optional<float>());
    QVERIFY(altitude);
    _ports->telemetry->_setFlightTask(
        QSharedPointer<FigureEightData>::create(_centre, 200.0f, 2.5f, azimuth, direction, *altitude));
    QVERIFY(_realign->privateActionsController());
}

// The rows fit this rule: the wanted azimuth is the bearing plus 90 degrees for a
// counter-clockwise main arc, and the bearing minus 90 for a clockwise one. A point at bearing 0
// wants 90, and a clockwise figure with the point at 135 wants 45.
void RealignFigureEightControllerTest::realignedTowardsThePoint_data()
{
    QTest::addColumn<int>("direction");
    QTest::addColumn<double>("azimuth");  // flown
    QTest::addColumn<double>("bearing");  // centre to the point of interest
    QTest::addColumn<double>("expected"); // azimuth sent; NaN: nothing sent

    const double none = std::numeric_limits<double>::quiet_NaN();
    const int ccw = int(Direction::MainArcCounterClockwise);
    const int cw = int(Direction::MainArcClockwise);
    QTest::newRow("point north of a figure at 0") << ccw << 0.0 << 0.0 << 90.0;
    QTest::newRow("aligned already") << ccw << 90.0 << 0.0 << none;
    // The figure at 90 should be at 99.9, which is 9.9 degrees off and left alone. In the next row
    // it should be at 100.5, and 10.5 degrees is enough to send it. The limit lies between the
    // two.
    QTest::newRow("9.9 degrees off is aligned") << ccw << 90.0 << 9.9 << none;
    QTest::newRow("10.5 degrees off is not") << ccw << 90.0 << 10.5 << 100.5;
    QTest::newRow("clockwise, point east") << cw << 0.0 << 90.0 << none;
    QTest::newRow("clockwise, point south-east") << cw << 0.0 << 135.0 << 45.0;
    // The bearing is folded into a signed angle first: 350 becomes -10, and -10 + 90 = 80, not
    // 440.
    QTest::newRow("bearing 350 is -10") << ccw << 0.0 << 350.0 << 80.0;
}

void RealignFigureEightControllerTest::realignedTowardsThePoint()
{
    QFETCH(int, direction);
    QFETCH(double, azimuth);
    QFETCH(double, bearing);
    QFETCH(double, expected);

    _fly(static_cast<Direction>(direction), float(azimuth));
    (void)_gimbal->_setPoiCoordinate(_poi(bearing));
    if (std::isnan(expected)) {
        // Nothing signals that a command was not sent, so a wrongly sent one is given 200 ms to
        // arrive before the count is taken.
        QTest::qWait(200);
        QCOMPARE(_bench.fake->commandCount(MAV_CMD_DO_FIGURE_EIGHT), 0);
        QVERIFY(!_realign->realignAzimuth());
        return;
    }
    // The azimuth is available at once, before the command has reached the autopilot.
    QVERIFY(_realign->realignAzimuth());
    QVERIFY(std::abs(*_realign->realignAzimuth() - expected) < 0.01);
    WAIT_UNTIL(_bench.fake->commandCount(MAV_CMD_DO_FIGURE_EIGHT) >= 1, 3000);
    QCOMPARE(_bench.fake->commandCount(MAV_CMD_DO_FIGURE_EIGHT), 1);
    const auto sent = _bench.fake->lastCommand(MAV_CMD_DO_FIGURE_EIGHT);
    // Counter-clockwise (negative radii), the flown major radius, the new azimuth.
    QVERIFY(sent.param1 < 0);
    QCOMPARE(qRound(std::abs(sent.param1)), 200);
    // The command carries the azimuth in radians. The remainder folds the difference into -180 to
    // 180 degrees, so an azimuth sent as -259.5 would still match an expected 100.5.
    const double sentDegrees = qRadiansToDegrees(double(sent.param4));
    QVERIFY2(std::abs(std::remainder(sentDegrees - expected, 360.0)) < 0.1, qPrintable(QString::number(sentDegrees)));
}

void RealignFigureEightControllerTest::leavingLoiterDropsThePendingRealignment()
{
    // With terrain checks on and no verdict yet, the realignment waits.
    _ports->appSettings->terrainChecks = true;
    _fly(Direction::MainArcCounterClockwise, 0.0f);
    (void)_gimbal->_setPoiCoordinate(_poi(0.0));
    QVERIFY(_realign->realignAzimuth());
    // The figure is set up but held back, which is the state that leaving Loiter has to clear.
    QCOMPARE(_realign->privateActionsController()->actionId(), Action::Id::FigureEight);

    // Both the remembered azimuth and the prepared action must go within this call; a leftover
    // action could still be sent once a verdict arrived, while the vehicle flies a mission.
    _ports->telemetry->_setFlightMode(Telemetry::FlightMode::Mission);
    QVERIFY(!_realign->realignAzimuth());
    QCOMPARE(_realign->privateActionsController()->actionId(), Action::Id::None);
    QTest::qWait(200);
    QCOMPARE(_bench.fake->commandCount(MAV_CMD_DO_FIGURE_EIGHT), 0);
}

// A null flight task means that no figure is flown: there is no private controller, and a new
// point leaves no azimuth behind. The second half shows that the same null task also clears a
// controller that already exists.
void RealignFigureEightControllerTest::pointIgnoredWithoutFigureEight()
{
    _ports->telemetry->_setFlightTask(QSharedPointer<ActionData>());
    QVERIFY(!_realign->privateActionsController());
    (void)_gimbal->_setPoiCoordinate(_poi(0.0));
    QVERIFY(!_realign->realignAzimuth());
    // A figure eight that ends releases the private controller.
    _fly(Direction::MainArcCounterClockwise, 90.0f);
    _ports->telemetry->_setFlightTask(QSharedPointer<ActionData>());
    QVERIFY(!_realign->privateActionsController());
}

QTEST_MAIN(RealignFigureEightControllerTest)
#include "RealignFigureEightControllerTest.moc"
