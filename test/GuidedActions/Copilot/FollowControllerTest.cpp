/*
 * Drives follow mode from set-up to its end and checks both its state and the orbit commands that
 * arrive at the fake autopilot. A test feeds in gimbal and telemetry values, calls initialize() so
 * that an orbit is set up on the shared actions controller, adjusts altitude and radius there, and
 * then calls enable() to hand that orbit over. From then on the follow controller sends orbits
 * without the operator. The fake vehicle lives for the whole test case, while ports, gimbal and
 * controllers are rebuilt for each test, so init() has to clear what an earlier test left on the
 * vehicle side.
 */
#include "ControlTestSupport.h"

#include "GuidedActions/Actions/ActionRecords.h"
#include "GuidedActions/Controls/Confirmations.h"
#include "GuidedActions/Copilot/Copilot.h"
#include "GuidedActions/Copilot/FilteredGeoCoordinate2d.h"
#include "GuidedActions/GuidedActions.h"
#include "GuidedActions/Ports/Gimbal.h"
#include "GuidedActions/Utils/GuidedActionsError.h"

#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

using namespace guided_actions;
using namespace guided_actions_test;
using Code = Error::Code;
using FollowState = FollowController::State;
using Lock = FollowController::LockState;

namespace {

// A gimbal whose state the test sets.
class TestGimbal : public Gimbal
{
public:
    // The base gets null for both of its arguments, so the gimbal's state comes from the setters
    // that the using declarations below make public.
    TestGimbal() : Gimbal(nullptr, nullptr) {}
    using Gimbal::_setCfovCoordinate;
    using Gimbal::_setOnline;
    using Gimbal::_setPoiCoordinate;
    using Gimbal::_setSystemMode;
};

// Builds a system mode from its name. Any name other than Track or POI gets the Neutral type, so
// "GRR" and "Neutral" differ by name alone, which the lock state rows rely on.
SystemMode mode(const QString& name)
{
    SystemMode m;
    m.name = name;
    m.type = name == QStringLiteral("Track")  ? SystemMode::Track
             : name == QStringLiteral("POI")  ? SystemMode::Poi
                                              : SystemMode::Neutral;
    return m;
}

} // namespace

// Follow mode against a vehicle talking to the fake autopilot, with a gimbal the test
// drives: its preconditions, the first orbit the operator confirms, the orbits it then
// issues by itself, and when it ends.
class FollowControllerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void filterSmoothsEachAxis();
    void lockState_data();
    void lockState();
    void confirmedFollowIssuesOrbitsByItself();
    void confirmationRefusedWhileLocked();
    void lostTargetEndsFollowAfterTheTimeout();
    void forbiddenFlightModeEndsFollow();
    void targetJumpAcrossNorthKeepsSmoothing();
    void terrainVerdictThatNeverComesEndsFollow();
    void followConfirmationTexts();
    void facadeFollowModeThroughThePanel();

private:
    // Gimbal online in a CFoV mode, vehicle loitering, CFoV at the target.
    void _ready(const QGeoCoordinate& target);
    // A point at the given distance in metres and azimuth in degrees from the vehicle's position.
    // The altitude is fixed at 480 m, 8 m below the bench's home altitude of 488 m, instead of
    // being taken from the vehicle.
    QGeoCoordinate _near(double distance, double azimuth) const
    {
        QGeoCoordinate c = kPosition.atDistanceAndAzimuth(distance, azimuth);
        c.setAltitude(480.0);
        return c;
    }

    // The bench is started once and shared by all tests; the pointers below belong to a single
    // test.
    FakeVehicleBench _bench;
    QSharedPointer<TestGimbal> _gimbal;
    std::unique_ptr<TestPorts> _ports;
    QSharedPointer<ActionsController> _shared;
    QSharedPointer<FollowController> _follow;
};

void FollowControllerTest::initTestCase()
{
    // The state type is registered with Qt's meta-type system before any controller exists, so
    // that it can travel in signals by name or through a queue.
    qRegisterMetaType<FollowController::State>();
    QVERIFY(_bench.start());
}

void FollowControllerTest::cleanupTestCase()
{
    _bench.stop();
}

void FollowControllerTest::init()
{
    // Commands still pending from the previous test could be sent late and counted in this one.
    // Waiting for an empty queue has to come before the received commands are cleared at the end.
    WAIT_UNTIL(_bench.fixture->protocol.pendingCommandCount(_bench.vehicle->id()) == 0, 10000);
    _gimbal = QSharedPointer<TestGimbal>::create();
    _ports = std::make_unique<TestPorts>(_bench.vehicle, _gimbal);
    // The position is set straight on the telemetry port, so every test starts from the exact
    // point that _near() measures from.
    QVERIFY(_ports->telemetry->_setPosition(kPosition));
    _shared = makeController(*_ports, Milliseconds(1000));
    QVERIFY(_shared);
    // The intervals are fractions of a second, so the waits of 2 to 3 s in the tests leave ample
    // margin. The last argument is the smoothing gain: 0.3 moves the followed point 30 percent of
    // the way to a new target.
    auto follow = FollowController::createShared(_ports->vehicleData, _ports->appSettings, _shared, Milliseconds(100),
                                                 Milliseconds(300), 0.3);
    QVERIFY(follow);
    _follow = *follow;
    // Cleared last, so that messages.last() and the command counts in a test speak of that test
    // alone.
    _bench.fixture->host.messages.clear();
    _bench.fake->clearReceived();
}

// Released in the reverse order of creation, so the follow controller lets go of the shared
// actions controller, ports and gimbal before the fixture drops its own references to them.
void FollowControllerTest::cleanup()
{
    _follow.reset();
    _shared.reset();
    _ports.reset();
    _gimbal.reset();
}

// Removes every lock reason at once: gimbal online, tracking mode, a view centre to follow and a
// vehicle in Loiter. Tests then take one condition away to see its effect.
void FollowControllerTest::_ready(const QGeoCoordinate& target)
{
    _gimbal->_setOnline(true);
    (void)_gimbal->_setSystemMode(mode(QStringLiteral("Track")));
    (void)_gimbal->_setCfovCoordinate(target);
    _ports->telemetry->_setFlightMode(Telemetry::FlightMode::Loiter);
}

// With a gain of 0.3 a step in latitude from 47.0 to 47.001 gives 47.0 + 0.3 * 0.001 = 47.0003.
// The longitude did not change and stays exactly 8.0.
void FollowControllerTest::filterSmoothsEachAxis()
{
    FilteredGeoCoordinate2d filter(0.3);
    // Before the first reset there is nothing to smooth from, so the filter offers an invalid
    // coordinate.
    QVERIFY(!filter.coordinate().isValid());
    filter.reset(QGeoCoordinate(47.0, 8.0, 500.0));
    filter.update(QGeoCoordinate(47.001, 8.0, 900.0));
    QVERIFY(std::abs(filter.coordinate().latitude() - 47.0003) < 1e-9);
    QCOMPARE(filter.coordinate().longitude(), 8.0);
    QCOMPARE(filter.coordinate().altitude(), 500.0); // the altitude of the last reset
}

// Each locked row breaks a single condition and leaves the others met, so the expected reason is
// unambiguous.
void FollowControllerTest::lockState_data()
{
    QTest::addColumn<bool>("online");
    QTest::addColumn<int>("flightMode"); // -1: none (disarmed)
    QTest::addColumn<QString>("gimbalMode"); // empty: none reported
    QTest::addColumn<bool>("poi");
    QTest::addColumn<bool>("cfov");
    QTest::addColumn<int>("lock"); // -1: not locked

    const int loiter = int(Telemetry::FlightMode::Loiter);
    QTest::newRow("gimbal offline") << false << loiter << "Track" << false << true << int(Lock::NoGimbal);
    QTest::newRow("disarmed") << true << -1 << "Track" << false << true << int(Lock::Disarmed);
    QTest::newRow("flying a mission") << true << int(Telemetry::FlightMode::Mission) << "Track" << false << true
                                      << int(Lock::ForbiddenFlightMode);
    QTest::newRow("no gimbal mode") << true << loiter << "" << false << true << int(Lock::Unknown);
    QTest::newRow("neutral gimbal mode") << true << loiter << "Neutral" << false << true
                                         << int(Lock::ForbiddenGimbalMode);
    QTest::newRow("tracking with a view centre") << true << loiter << "Track" << false << true << -1;
    // The helper gives "GRR" the Neutral type, the same as the locked row above, so the mode's
    // name must be what lets it through.
    QTest::newRow("GRR counts as tracking") << true << loiter << "GRR" << false << true << -1;
    // A view centre is present here, yet follow mode stays locked: in POI mode the view centre
    // does not stand in for a missing point of interest. The next row is the reverse, a point of
    // interest without a view centre.
    QTest::newRow("POI mode without a POI") << true << loiter << "POI" << false << true << int(Lock::NoFollowCoordinate);
    QTest::newRow("POI mode with a POI") << true << loiter << "POI" << true << false << -1;
}

void FollowControllerTest::lockState()
{
    QFETCH(bool, online);
    QFETCH(int, flightMode);
    QFETCH(QString, gimbalMode);
    QFETCH(bool, poi);
    QFETCH(bool, cfov);
    QFETCH(int, lock);

    // Before any input the fresh gimbal is offline, so every row starts from the same lock.
    QCOMPARE(_follow->lockState(), std::optional<Lock>(Lock::NoGimbal));
    _gimbal->_setOnline(online);
    if (!gimbalMode.isEmpty()) {
        (void)_gimbal->_setSystemMode(mode(gimbalMode));
    }
    if (poi) {
        (void)_gimbal->_setPoiCoordinate(_near(300, 45));
    }
    if (cfov) {
        (void)_gimbal->_setCfovCoordinate(_near(300, 90));
    }
    // For -1 no flight mode is ever set, and the controller reads that as disarmed.
    if (flightMode >= 0) {
        _ports->telemetry->_setFlightMode(static_cast<Telemetry::FlightMode>(flightMode));
    }
    // Initializing succeeds even while a lock applies; the lock shows in lockState() and in the
    // orbit not being set up.
    QVERIFY(_follow->initialize());
    QCOMPARE(_follow->state(), FollowState::Initializing);
    const std::optional<Lock> expected = lock < 0 ? std::nullopt : std::optional<Lock>(static_cast<Lock>(lock));
    QCOMPARE(_follow->lockState(), expected);
    // The orbit is set up for the operator only while nothing locks follow mode.
    QCOMPARE(_shared->actionId() == Action::Id::Orbit, lock < 0);
}

void FollowControllerTest::confirmedFollowIssuesOrbitsByItself()
{
    // The target is 300 m east of the vehicle. The first coordinate is taken over unsmoothed,
    // hence the tolerance of 1 cm.
    const QGeoCoordinate target = _near(300, 90);
    _ready(target);
    QVERIFY(_follow->initialize());
    QCOMPARE(_shared->actionId(), Action::Id::Orbit);
    QVERIFY(_follow->followCoordinate());
    QVERIFY(_follow->followCoordinate()->distanceTo(target) < 0.01);
    (void)_ports->slider->setValue(40);
    QVERIFY(_shared->setActionRadius(120.0f));

    // The log tells what follow mode took over: the altitude and the orbit's radius.
    QLoggingCategory::setFilterRules(QStringLiteral("GuidedActionsLog.debug=true"));
    // The guard restores the logging rules on every way out, including the early return of a
    // failing check, so later tests do not run with debug output switched on.
    const auto filters = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
    // The expected message doubles as a check: Qt Test fails the test if it never appears. It must
    // be registered before enable(), which writes it.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^Follow altitude and distance: Altitude\\(.*\\) 120$")));
    QVERIFY(_follow->enable());
    QCOMPARE(_follow->state(), FollowState::Enabled);
    QVERIFY(!_shared->action()); // the operator's orbit is handed over
    QCOMPARE(_bench.fake->commandCount(MAV_CMD_DO_ORBIT), 0); // not at once: after the update interval
    WAIT_UNTIL(_bench.fake->commandCount(MAV_CMD_DO_ORBIT) >= 1, 3000);
    // The wait ends at one or more orbits, so the exact count is compared separately to catch a
    // duplicate.
    QCOMPARE(_bench.fake->commandCount(MAV_CMD_DO_ORBIT), 1);
    const auto orbit = _bench.fake->lastCommand(MAV_CMD_DO_ORBIT);
    // The sign of the first orbit parameter gives the turning direction, so the radius is compared
    // by its absolute value.
    QCOMPARE(qRound(std::abs(orbit.param1)), 120); // the radius the operator set

    // The target moves 200 m: the next orbit follows it.
    (void)_gimbal->_setCfovCoordinate(_near(500, 90));
    WAIT_UNTIL(_bench.fake->commandCount(MAV_CMD_DO_ORBIT) >= 2, 3000);
    QCOMPARE(_bench.fake->commandCount(MAV_CMD_DO_ORBIT), 2);
    QCOMPARE(_follow->state(), FollowState::Enabled);
    _follow->disable();
    QCOMPARE(_follow->state(), FollowState::Disabled);
}

// Being set up is no permission to start: enable() must look at the lock again, because the gimbal
// can drop out after initialize() succeeded.
void FollowControllerTest::confirmationRefusedWhileLocked()
{
    _ready(_near(300, 90));
    QVERIFY(_follow->initialize());
    QCOMPARE(_shared->actionId(), Action::Id::Orbit);
    // The gimbal goes away between the set-up and the confirmation.
    _gimbal->_setOnline(false);
    const auto refused = _follow->enable();
    QVERIFY(!refused);
    QCOMPARE(refused.error().toString(), errorText(Code::FollowControllerLocked));
    QVERIFY(_follow->state() != FollowState::Enabled);
}

// Losing the target is tolerated for a while: the lock changes at once to waiting, but follow mode
// stays enabled until the time-out runs out. This gives a brief dropout the chance to recover.
void FollowControllerTest::lostTargetEndsFollowAfterTheTimeout()
{
    _ready(_near(300, 90));
    QVERIFY(_follow->initialize());
    QVERIFY(_follow->enable());
    (void)_gimbal->_setCfovCoordinate(std::nullopt);
    QCOMPARE(_follow->lockState(), std::optional<Lock>(Lock::WaitingForFollowCoordinate));
    QCOMPARE(_follow->state(), FollowState::Enabled);
    WAIT_UNTIL(_follow->state() == FollowState::Disabled, 2000);
    QCOMPARE(_follow->state(), FollowState::Disabled);
    // The operator is told why follow mode ended, and this must be the latest message.
    QCOMPARE(_bench.fixture->host.messages.last().text, QStringLiteral("Follow mode disabled: no follow coordinate"));
}

// Unlike a lost target, a forbidden flight mode gets no grace time. The state is compared right
// after the telemetry change, without waiting, so the controller has to react within that call.
void FollowControllerTest::forbiddenFlightModeEndsFollow()
{
    _ready(_near(300, 90));
    QVERIFY(_follow->initialize());
    QVERIFY(_follow->enable());
    _ports->telemetry->_setFlightMode(Telemetry::FlightMode::Mission);
    QCOMPARE(_follow->state(), FollowState::Disabled);
    QCOMPARE(_bench.fixture->host.messages.last().text,
             QStringLiteral("Follow mode disabled: forbidden flight mode"));
}

void FollowControllerTest::targetJumpAcrossNorthKeepsSmoothing()
{
    // Seen from the vehicle the target turns from 2 degrees to 359 degrees: a small turn
    // across north, smoothed like any other small move rather than taken as a jump.
    const QGeoCoordinate first = _near(1500, 2);
    // The points are 3 degrees apart at 1500 m, a gap of about 79 m. Subtracting the azimuths
    // without wrapping would give 357 degrees and make it look like a huge jump.
    const QGeoCoordinate second = _near(1500, 359);
    // Raised so that a target 1500 m away is well within the allowed distance.
    _ports->appSettings->maxDistanceValue = 5000;
    _ready(first);
    QVERIFY(_follow->initialize());
    (void)_ports->slider->setValue(40);
    QVERIFY(_shared->setActionRadius(500.0f)); // follow targets up to 2000 m away
    QVERIFY(_follow->enable());
    WAIT_UNTIL(_bench.fake->commandCount(MAV_CMD_DO_ORBIT) >= 1, 3000);
    QCOMPARE(_bench.fake->commandCount(MAV_CMD_DO_ORBIT), 1);
    // The first target is followed exactly, so it is a known starting point for measuring the
    // smoothed step.
    QVERIFY(_follow->followCoordinate()->distanceTo(first) < 0.01);
    QTest::qWait(300); // past the update interval

    (void)_gimbal->_setCfovCoordinate(second);
    // Read directly after the gimbal update, so exactly one filter step has been applied.
    const QGeoCoordinate followed = *_follow->followCoordinate();
    const double gap = first.distanceTo(second);
    // One step covers 0.3 of the gap, about 24 m of 79 m, with 2 m of tolerance. The check below
    // adds that about 0.7 of the gap remains; had the move been taken as a jump, the followed
    // point would already be at the second target.
    QVERIFY2(std::abs(followed.distanceTo(first) - 0.3 * gap) < 2.0, "moved by the filter's gain");
    QVERIFY(followed.distanceTo(second) > 0.5 * gap);
    _follow->disable();
}

void FollowControllerTest::terrainVerdictThatNeverComesEndsFollow()
{
    // The terrain interface here never gives a verdict.
    _ports->appSettings->terrainChecks = true;
    // The checks are switched on before the orbit is set up, so the missing verdict already
    // applies to the operator's own orbit.
    _ready(_near(300, 90));
    QVERIFY(_follow->initialize());
    // Without a verdict the operator's orbit cannot be confirmed.
    const auto refused = _follow->enable();
    QCOMPARE(refused.error().toString(), errorText(Code::TerrainError));
    // A refused confirmation leaves the set-up in place, so enable() can be tried again below
    // without another initialize().
    QCOMPARE(_follow->state(), FollowState::Initializing);

    // Confirmed while the checks were off; switched on before the first follow orbit,
    // whose verdict then never comes: follow mode ends instead of waiting for ever.
    _ports->appSettings->terrainChecks = false;
    QVERIFY(_follow->enable());
    _ports->appSettings->terrainChecks = true;
    WAIT_UNTIL(_follow->state() == FollowState::Disabled, 3000);
    QCOMPARE(_follow->state(), FollowState::Disabled);
    // No orbit may go out without a verdict, not even in the time before follow mode ends.
    QCOMPARE(_bench.fake->commandCount(MAV_CMD_DO_ORBIT), 0);
    QCOMPARE(_bench.fixture->host.messages.last().text,
             QStringLiteral("Follow mode disabled: terrain data not available"));
}

// The confirmation panel mirrors the follow controller: it is hidden until initialize(), shows the
// lock reason as its hint while locked, and changes to the set-up hint as soon as the lock is
// gone, without a second initialize().
void FollowControllerTest::followConfirmationTexts()
{
    auto confirm = FollowConfirm::createShared(_follow);
    QVERIFY(confirm);
    QVERIFY(!(*confirm)->visible());
    QCOMPARE((*confirm)->title(), QStringLiteral("Follow"));
    QVERIFY(_follow->initialize()); // no gimbal yet
    QVERIFY((*confirm)->visible());
    QCOMPARE((*confirm)->hint(), QStringLiteral("Locked: No gimbal"));
    QVERIFY(!(*confirm)->executable());
    _ready(_near(300, 90));
    QCOMPARE((*confirm)->hint(), QStringLiteral("Set orbit radius and altitude"));
    (void)_ports->slider->setValue(40);
    QVERIFY((*confirm)->executable());
    // Discarding on the controller hides the panel too, so the panel need not be closed
    // separately.
    QVERIFY(_follow->discard());
    QVERIFY(!(*confirm)->visible());
}

// Runs the whole path as the UI does: the facade starts the set-up, hands out the panel, and
// confirming the panel must enable the follow controller underneath.
void FollowControllerTest::facadeFollowModeThroughThePanel()
{
    auto cascades = CascadeController::createShared(_shared, _ports->vehicleData);
    QVERIFY(cascades);
    // The facade gets copies of the shared pointers, so the fixture keeps its own references and
    // can still inspect the follow controller. The facade is local and is gone before cleanup()
    // runs.
    GuidedActions facade(QSharedPointer<VehicleData>(_ports->vehicleData),
                         QSharedPointer<AppSettingsData>(_ports->appSettings),
                         QSharedPointer<ActionsController>(_shared),
                         QSharedPointer<Copilot>::create(QSharedPointer<FollowController>(_follow)),
                         QSharedPointer<CascadeController>(*cascades));
    _ready(_near(300, 90));
    QSignalSpy initializing(&facade, &GuidedActions::initializingChanged);
    QVERIFY(facade.initializeFollowMode());
    QVERIFY(facade.initializing());
    const QSharedPointer<Confirm> panel = facade.confirm();
    QVERIFY(panel);
    QCOMPARE(panel->id(), Control::Id::FollowConfirm);
    QVERIFY(panel->visible());
    (void)_ports->slider->setValue(40);
    QVERIFY(panel->executable());
    // Called on the panel and not on the follow controller, so the enabled state below proves that
    // the confirmed signal is wired through.
    panel->confirm();
    QCOMPARE(_follow->state(), FollowState::Enabled);
    QVERIFY(!facade.initializing());
    QVERIFY(!panel->visible());

    // Confirming any other action ends follow mode.
    QVERIFY(facade.initializeAction(Action::Id::Land));
    QCOMPARE(_follow->state(), FollowState::Enabled); // a set-up alone does not
    QVERIFY(facade.confirmAction());
    QCOMPARE(_follow->state(), FollowState::Disabled);
}

QTEST_MAIN(FollowControllerTest)
#include "FollowControllerTest.moc"
