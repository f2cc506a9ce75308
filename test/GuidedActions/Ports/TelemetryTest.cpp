/*
 * Checks the telemetry port at three depths. With a Station, a fake autopilot packs MAVLink
 * messages that travel over UDP loopback into a Vehicle, and the checks read what Telemetry made
 * of them; _connect has to succeed first, because reports given above home need the home position
 * it sends. With SettableTelemetry there is no vehicle: setters take the place of messages, so
 * return priorities and the UI adapter are checked without a link. With a bare ExpectedAction, the
 * tracking rules run on timeouts chosen by the test. Delivery over the link is asynchronous, so
 * those tests wait for a condition and then check it again.
 */
#include "VehicleTestSupport.h"

#include "CustomFirmwarePlugin.h"
#include "GuidedActions/Actions/ActionRecords.h"
#include "GuidedActions/Actions/FigureEight.h"
#include "GuidedActions/Actions/LandApproaches/ApproachSectors.h"
#include "GuidedActions/Ports/ExpectedAction.h"
#include "GuidedActions/Ports/Telemetry.h"
#include "GuidedActions/Ports/TelemetryUiAdapter.h"

#include <QElapsedTimer>
#include <QSignalSpy>

#include <functional>

using namespace guided_actions;
using Code = Error::Code;
using namespace std::chrono_literals;

namespace {

// System id of the fake autopilot. The packed messages carry the same id as their sender, so that
// they belong to the vehicle _connect waits for.
constexpr int kSys = 7;
// The two altitudes are 482.25 - 432.5 = 49.75 m apart, the figure used below wherever a report is
// given above home. These values are exact in binary floating point, so passing them through a
// float field loses nothing.
const QGeoCoordinate kHome(47.3977419, 8.5455938, 432.5);
const QGeoCoordinate kTarget(47.4012345, 8.5501234, 482.25);

// Pairs with errorOf: refusals are compared as text, so a failed QCOMPARE prints both errors in
// words.
QString errorText(Code code)
{
    return util::Error(code).toString();
}

// A success turns into a null string, so one QCOMPARE covers both that the call failed and which
// error it gave.
template <typename T>
QString errorOf(const Result<T>& result)
{
    return result ? QString() : result.error().toString();
}

// Degrees to the scaled integers MAVLink uses: 47.4012345 becomes 474012345. Rounding matters,
// since a product that lands just below the whole number would lose one unit, 1e-7 degrees, if
// merely cut off. The largest longitude, 180, gives 1.8e9 and still fits in int32_t.
int32_t e7(double degrees)
{
    return static_cast<int32_t>(std::llround(degrees * 1e7));
}

// The port with its setters reachable.
class SettableTelemetry : public Telemetry
{
public:
    // Built with a null vehicle and a null gimbal, so state changes come from the setters the
    // tests call and not from messages.
    SettableTelemetry() : Telemetry(nullptr, QSharedPointer<Gimbal>(), Milliseconds(300)) {}
    using Telemetry::_setFlightMode;
    using Telemetry::_setFlightTask;
    using Telemetry::_setHomeLandApproaches;
    using Telemetry::_setHomePosition;
    using Telemetry::_setMissionLandingCoordinate;
};

using Message = std::function<mavlink_message_t()>;

} // namespace

// Lets a Message travel in a QVariant, which a Qt Test data column needs. The macro has to stand
// at global scope, hence its place between the two namespaces' contents and the class.
Q_DECLARE_METATYPE(Message)

// The telemetry port over a vehicle whose fake autopilot sends execution reports on
// UDP loopback, and the tracker of expected flight tasks.
class TelemetryTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the tests. The factory is static so that it outlives this function and is
    // still there when later tests create vehicles.
    void initTestCase();
    void executionReports_data();
    void executionReports();
    void flightModeFromVehicle();
    void expectedGoToConfirmedThenExpires();
    void reportKeptWhileTheVehicleIsSilent();
    void expectedOrbitConfirmedByReport();
    void returnCoordinatePriority();
    void adapterShowsFlightTask();
    void landApproachesShownWhileReturning_data();
    void landApproachesShownWhileReturning();
    void trackerRefusals();
    void trackerFallsBackWithoutConfirmation();
    void trackerClearAllAnnouncesOnce();
    void trackerLogsInItsCategory();

private:
    // One connected vehicle per test. Members are destroyed in reverse order, so this reference to
    // the telemetry port goes before the fake autopilot, and both before the fixture; keep that
    // order when adding members. The vehicle pointer is not owned here.
    struct Station {
        Station() : fake(kSys, 1) {}
        VehicleFixture f;
        FakeVehicle fake;
        Vehicle* vehicle = nullptr;
        QSharedPointer<Telemetry> telemetry;
    };
    bool _connect(Station& s);
};

void TelemetryTest::initTestCase()
{
    static CustomFirmwarePluginFactory factory;
    Q_UNUSED(factory)
    qRegisterMetaType<QSharedPointer<ActionData>>();
    // Signal arguments of these types can be recorded by QSignalSpy and read back only when Qt's
    // meta-type system knows them.
    qRegisterMetaType<Action::Id>();
    qRegisterMetaType<std::optional<QGeoCoordinate>>();
}

// Brings a Station up step by step: link, heartbeats, vehicle, telemetry port, home. It returns
// false at the first step that fails, leaving later members unset, so callers wrap it in QVERIFY
// before touching s.vehicle or s.telemetry.
bool TelemetryTest::_connect(Station& s)
{
    if (!s.f.connectVehicle(s.fake, QStringLiteral("udp"))) {
        return false;
    }
    // A vehicle is recognised by its heartbeats, so they have to run before the wait for it.
    s.fake.startHeartbeats(100);
    s.vehicle = s.f.waitForVehicle(kSys);
    if (!s.vehicle) {
        return false;
    }
    // The 300 ms given here is the timeout that the expiry tests measure against.
    auto telemetry = Telemetry::createShared(s.vehicle, Milliseconds(300));
    if (!telemetry) {
        return false;
    }
    s.telemetry = *telemetry;
    mavlink_message_t home;
    // The identity rotation, w first.
    const float q[4] = {1, 0, 0, 0};
    // The home message takes its altitude in millimetres: 432.5 m is sent as 432500.
    mavlink_msg_home_position_pack(kSys, 1, &home, e7(kHome.latitude()), e7(kHome.longitude()),
                                   static_cast<int32_t>(kHome.altitude() * 1000), 0, 0, 0, q, 0, 0, 0, 0);
    s.fake.sendMessage(home);
    WAIT_UNTIL(s.telemetry->homePosition().has_value(), 3000);
    // Reads the state again after the wait, so the result tells whether home arrived, not merely
    // that the wait is over.
    return s.telemetry->homePosition().has_value();
}

// Qt Test calls this to fill the table, then runs executionReports once for each row. A row holds
// a function that builds the message, followed by what the port should make of it.
void TelemetryTest::executionReports_data()
{
    QTest::addColumn<Message>("message");
    QTest::addColumn<int>("kind");        // 87, 360 or 361; 0: nothing may be taken
    QTest::addColumn<double>("altitude"); // of the reported point above mean sea level
    QTest::addColumn<float>("radius");
    QTest::addColumn<int>("direction");
    QTest::addColumn<float>("ratio");
    QTest::addColumn<float>("azimuth");

    const auto target = [](uint8_t frame, float alt) -> Message {
        // Captures by value, because the function is called after the arguments of target are
        // gone. The same holds for the two builders below.
        return [=]() {
            mavlink_message_t m;
            mavlink_msg_position_target_global_int_pack(kSys, 1, &m, 0, frame, 0, e7(kTarget.latitude()),
                                                        e7(kTarget.longitude()), alt, 0, 0, 0, 0, 0, 0, 0, 0);
            return m;
        };
    };
    // The sign of the radius carries the direction of flight; the port splits it into a positive
    // radius and a direction.
    const auto orbit = [](uint8_t frame, float radius, float z) -> Message {
        return [=]() {
            mavlink_message_t m;
            mavlink_msg_orbit_execution_status_pack(kSys, 1, &m, 0, radius, frame, e7(kTarget.latitude()),
                                                    e7(kTarget.longitude()), z);
            return m;
        };
    };
    // As with the orbit, the sign of the major radius gives the direction. The orientation is sent
    // in radians and is expected back in degrees.
    const auto eight = [](float major, float minor, float orientation) -> Message {
        return [=]() {
            mavlink_message_t m;
            mavlink_msg_figure_eight_execution_status_pack(kSys, 1, &m, 0, major, minor, orientation,
                                                           MAV_FRAME_GLOBAL, e7(kTarget.latitude()),
                                                           e7(kTarget.longitude()), 482.25f);
            return m;
        };
    };
    // Fills columns that do not apply to a row; the switch in executionReports does not read them
    // for that kind.
    const float none = 0.0f;
    QTest::newRow("target, mean sea level") << target(MAV_FRAME_GLOBAL_INT, 482.25f) << 87 << 482.25 << none << 0
                                            << none << none;
    // The port adds the home altitude: 49.75 + 432.5 = 482.25 m above mean sea level.
    QTest::newRow("target above home") << target(MAV_FRAME_GLOBAL_RELATIVE_ALT_INT, 49.75f) << 87 << 482.25 << none
                                       << 0 << none << none;
    // Neither home nor mean sea level gives the height of the terrain, so the altitude cannot be
    // converted from what the test sends and the report is dropped.
    QTest::newRow("target above terrain is not taken") << target(MAV_FRAME_GLOBAL_TERRAIN_ALT_INT, 50.0f) << 0
                                                       << 0.0 << none << 0 << none << none;
    // -50 is expected back as a radius of 50 with the counter-clockwise direction.
    QTest::newRow("orbit counter-clockwise") << orbit(MAV_FRAME_GLOBAL, -50.0f, 482.25f) << 360 << 482.25 << 50.0f
                                             << int(OrbitData::Direction::CounterClockwise) << none << none;
    // A positive radius means clockwise, and the altitude above home is converted as for a target:
    // 49.75 + 432.5 = 482.25.
    QTest::newRow("orbit clockwise above home") << orbit(MAV_FRAME_GLOBAL_RELATIVE_ALT, 120.0f, 49.75f) << 360
                                                << 482.25 << 120.0f << int(OrbitData::Direction::Clockwise) << none
                                                << none;
    // The boundary case: zero is still taken as a report and falls on the counter-clockwise side,
    // so only a radius above zero counts as clockwise.
    QTest::newRow("orbit of radius 0") << orbit(MAV_FRAME_GLOBAL, 0.0f, 482.25f) << 360 << 482.25 << 0.0f
                                       << int(OrbitData::Direction::CounterClockwise) << none << none;
    // A major radius of -200 with a minor one of 100 gives radius 200, ratio 200 / 100 = 2 and the
    // counter-clockwise main arc. One radian of orientation is 57.29578 degrees.
    QTest::newRow("figure eight") << eight(-200.0f, 100.0f, 1.0f) << 361 << 482.25 << 200.0f
                                  << int(FigureEightData::Direction::MainArcCounterClockwise) << 2.0f << 57.29578f;
    // The ratio of major to minor radius would divide by zero, so the whole report is refused.
    QTest::newRow("figure eight without minor radius") << eight(200.0f, 0.0f, 1.0f) << 0 << 0.0 << none << 0 << none
                                                       << none;
}

// Sends the row's message and then a marker, and checks what the first one left behind. Waiting
// for the marker is what makes the rows that expect nothing meaningful: without it, "nothing
// changed" could just mean "not arrived yet".
void TelemetryTest::executionReports()
{
    QFETCH(Message, message);
    QFETCH(int, kind);
    QFETCH(double, altitude);
    QFETCH(float, radius);
    QFETCH(int, direction);
    QFETCH(float, ratio);
    QFETCH(float, azimuth);
    Station s;
    QVERIFY(_connect(s));
    QSignalSpy targets(s.telemetry.data(), &Telemetry::globalPositionTargetChanged);
    QSignalSpy tasks(s.telemetry.data(), &Telemetry::flightTaskChanged);
    QList<QGeoCoordinate> reportedTargets;
    // Copies each target as it is announced, because the marker has already replaced the first one
    // by the time the checks run.
    connect(s.telemetry.data(), &Telemetry::globalPositionTargetChanged, this,
            [&]() { reportedTargets << s.telemetry->globalPositionTarget()->coordinate(); });
    s.fake.sendMessage(message());
    // A plain report after it shows the first one was handled.
    mavlink_message_t marker;
    // The marker lies at home, far from kTarget, so the wait below cannot be satisfied by the
    // message under test.
    mavlink_msg_position_target_global_int_pack(kSys, 1, &marker, 0, MAV_FRAME_GLOBAL_INT, 0, e7(kHome.latitude()),
                                                e7(kHome.longitude()), 432.5f, 0, 0, 0, 0, 0, 0, 0, 0);
    s.fake.sendMessage(marker);
    WAIT_UNTIL(s.telemetry->globalPositionTarget()
                   && s.telemetry->globalPositionTarget()->coordinate().distanceTo(kHome) < 0.01,
               3000);
    QVERIFY(s.telemetry->globalPositionTarget());

    // 1e-7 degrees is one unit of the integer coordinates on the wire, and 1e-3 m allows for
    // rounding in the altitude. A QVERIFY that fails in here marks the test as failed but leaves
    // only the lambda, so the lines after the call still run.
    const auto checkPoint = [&](const QGeoCoordinate& point) {
        QVERIFY(std::abs(point.latitude() - kTarget.latitude()) < 1e-7);
        QVERIFY(std::abs(point.longitude() - kTarget.longitude()) < 1e-7);
        QVERIFY(std::abs(point.altitude() - altitude) < 1e-3);
    };
    switch (kind) {
    case 87:
        // One change for the row's target and one for the marker.
        QCOMPARE(targets.count(), 2);
        checkPoint(reportedTargets.first());
        break;
    case 360: {
        const auto reported = s.telemetry->orbitExecutionStatus();
        QVERIFY(reported);
        checkPoint(reported->coordinate());
        QCOMPARE(reported->radius(), radius);
        QCOMPARE(int(reported->direction()), direction);
        // Checked after the marker was handled: a plain position target does not displace the
        // reported orbit as the flight task.
        QCOMPARE(s.telemetry->flightTaskId(), Action::Id::Orbit);
        QVERIFY(!tasks.isEmpty());
        break;
    }
    case 361: {
        const auto reported = s.telemetry->figureEightExecutionStatus();
        QVERIFY(reported);
        checkPoint(reported->coordinate());
        QCOMPARE(reported->majorRadius(), radius);
        QCOMPARE(reported->majorOverMinorRatio(), ratio);
        // QCOMPARE compares floats with a relative tolerance, so the conversion from radians need
        // not match to the last bit.
        QCOMPARE(reported->azimuth(), azimuth);
        QCOMPARE(int(reported->direction()), direction);
        QCOMPARE(s.telemetry->flightTaskId(), Action::Id::FigureEight);
        break;
    }
    default:
        // Only the marker was taken. It also leaves the flight task at None, so a position target
        // that nobody expects does not count as a go-to.
        QCOMPARE(targets.count(), 1);
        QVERIFY(!s.telemetry->orbitExecutionStatus());
        QVERIFY(!s.telemetry->figureEightExecutionStatus());
        QCOMPARE(s.telemetry->flightTaskId(), Action::Id::None);
        break;
    }
}

// Drives modes through the heartbeat, the way a real vehicle announces them, and follows them from
// the Vehicle into the port.
void TelemetryTest::flightModeFromVehicle()
{
    Station s;
    QVERIFY(_connect(s));
    // The firmware plugin translates the mode name into the base and custom mode numbers, the fake
    // puts them in its heartbeats, and the wait ends once the vehicle shows the name again. An
    // unknown name returns false before anything is changed.
    const auto modeOf = [&](const QString& name) {
        uint8_t base = 0;
        uint32_t custom = 0;
        if (!s.vehicle->firmwarePlugin()->setFlightMode(name, &base, &custom)) {
            return false;
        }
        s.fake.setHeartbeatMode(base, custom);
        WAIT_UNTIL(s.vehicle->flightMode() == name, 5000);
        return s.vehicle->flightMode() == name;
    };
    // Disarmed, no mode counts.
    QVERIFY(modeOf(s.vehicle->pauseFlightMode()));
    QVERIFY(!s.telemetry->flightMode());

    s.fake.setArmed(true);
    WAIT_UNTIL(s.vehicle->armed(), 5000);
    QVERIFY(s.vehicle->armed());
    using M = Telemetry::FlightMode;
    // The pause mode is the one the port calls Loiter; the other pairs match by name.
    const QList<QPair<QString, M>> modes{{s.vehicle->missionFlightMode(), M::Mission},
                                         {s.vehicle->rtlFlightMode(), M::Rtl},
                                         {s.vehicle->landFlightMode(), M::Land},
                                         {s.vehicle->takeoffFlightMode(), M::Takeoff},
                                         {s.vehicle->pauseFlightMode(), M::Loiter},
                                         {s.vehicle->positionFlightMode(), M::Position},
                                         {s.vehicle->altitudeFlightMode(), M::Altitude}};
    for (const auto& mode : modes) {
        QVERIFY2(modeOf(mode.first), qPrintable(mode.first));
        // modeOf has only waited for the vehicle, so the port gets a wait of its own.
        WAIT_UNTIL(s.telemetry->flightMode() == mode.second, 2000);
        QVERIFY2(s.telemetry->flightMode() == mode.second, qPrintable(mode.first));
    }

    // A task flown while returning ends when the return does.
    QVERIFY(modeOf(s.vehicle->rtlFlightMode()));
    // An expected task counts as the flight task at once, before a report confirms it, which is
    // why the next line needs no wait.
    QVERIFY(s.telemetry->setExpectedFlightTask(QSharedPointer<GoToData>::create(kTarget)));
    QCOMPARE(s.telemetry->flightTaskId(), Action::Id::GoTo);
    QVERIFY(modeOf(s.vehicle->pauseFlightMode()));
    QCOMPARE(s.telemetry->flightTaskId(), Action::Id::None);
}

// Follows an expected go-to through its life: shown at once, confirmed by a matching report, then
// dropped when reports stop. The refusals at the end use task types the port does not track.
void TelemetryTest::expectedGoToConfirmedThenExpires()
{
    Station s;
    QVERIFY(_connect(s));
    QSignalSpy confirmed(s.telemetry.data(), &Telemetry::expectedFlightTaskConfirmed);
    QSignalSpy targets(s.telemetry.data(), &Telemetry::globalPositionTargetChanged);
    const auto expected = QSharedPointer<GoToData>::create(kTarget);
    QVERIFY(s.telemetry->setExpectedFlightTask(expected));
    QCOMPARE(s.telemetry->flightTaskId(), Action::Id::GoTo);

    mavlink_message_t m;
    // The vehicle reports the target 5 cm away, above home: the same place.
    const QGeoCoordinate near = kTarget.atDistanceAndAzimuth(0.05, 0);
    // The expectation has its altitude above mean sea level and the report has it above home. They
    // match only after conversion: 49.75 + 432.5 = 482.25.
    mavlink_msg_position_target_global_int_pack(kSys, 1, &m, 0, MAV_FRAME_GLOBAL_RELATIVE_ALT_INT, 0,
                                                e7(near.latitude()), e7(near.longitude()), 49.75f, 0, 0, 0, 0, 0, 0,
                                                0, 0);
    s.fake.sendMessage(m);
    // The same report again must be neither a second confirmation nor a second change of target.
    s.fake.sendMessage(m);
    WAIT_UNTIL(confirmed.count() == 1, 3000);
    QCOMPARE(confirmed.count(), 1);
    // Shared pointers compare by address: the signal hands back the very object that was set as
    // expected, not one built from the report.
    QCOMPARE(confirmed.first().first().value<QSharedPointer<ActionData>>(), QSharedPointer<ActionData>(expected));
    WAIT_UNTIL(targets.count() >= 1, 1000);
    // Gives the repeated message time to arrive, since the counts below would hold trivially
    // before it does.
    QTest::qWait(50);
    QCOMPARE(targets.count(), 1);
    QCOMPARE(confirmed.count(), 1);

    // No further reports: the expectation and then the report run out.
    WAIT_UNTIL(s.telemetry->flightTaskId() == Action::Id::None, 3000);
    QCOMPARE(s.telemetry->flightTaskId(), Action::Id::None);

    QCOMPARE(errorOf(s.telemetry->setExpectedFlightTask(QSharedPointer<ChangeAltitudeData>::create(kTarget))),
             errorText(Code::NotImplemented));
    // The same data is refused for different reasons: it cannot be expected at all, and it cannot
    // be cast to a type that can be confirmed. A null pointer gets a third error.
    QCOMPARE(errorOf(s.telemetry->confirmExpectedFlightTask(QSharedPointer<ChangeAltitudeData>::create(kTarget))),
             errorText(Code::CastFailed));
    QCOMPARE(errorOf(s.telemetry->setExpectedFlightTask(QSharedPointer<ActionData>())), errorText(Code::ActionIsNull));
}

// The vehicle reports the target it goes to, then nothing comes from it for a while (the
// link lost, the vehicle flying on): the reported task stays all that time. Heard again
// and no longer reporting it, the task ends once the vehicle has been heard for the
// timeout without it.
void TelemetryTest::reportKeptWhileTheVehicleIsSilent()
{
    Station s;
    QVERIFY(_connect(s));
    QVERIFY(s.telemetry->setExpectedFlightTask(QSharedPointer<GoToData>::create(kTarget)));
    mavlink_message_t m;
    mavlink_msg_position_target_global_int_pack(kSys, 1, &m, 0, MAV_FRAME_GLOBAL_INT, 0, e7(kTarget.latitude()),
                                                e7(kTarget.longitude()), float(kTarget.altitude()), 0, 0, 0, 0, 0, 0, 0, 0);
    QSignalSpy confirmed(s.telemetry.data(), &Telemetry::expectedFlightTaskConfirmed);
    s.fake.sendMessage(m);
    WAIT_UNTIL(confirmed.count() == 1, 3000);
    QCOMPARE(confirmed.count(), 1);

    // Silent for ten timeouts: still going there.
    s.fake.setMuted(true);
    QElapsedTimer silence;
    silence.start();
    // Polls every 20 ms rather than looking once at the end, so a task that ends early is caught
    // and the message gives the time it happened.
    while (silence.elapsed() < 3000) {
        QVERIFY2(s.telemetry->flightTaskId() == Action::Id::GoTo, qPrintable(QStringLiteral("ended after %1 ms").arg(silence.elapsed())));
        QTest::qWait(20);
    }
    // Heard again, without the report: it ends, not before a timeout's worth of hearing.
    QSignalSpy changed(s.telemetry.data(), &Telemetry::flightTaskChanged);
    QElapsedTimer heard;
    s.fake.setMuted(false);
    // Started after the fake is unmuted, so the time measured is never longer than the time since
    // then, and the check for at least 300 ms cannot pass on time spent in silence.
    heard.start();
    WAIT_UNTIL(s.telemetry->flightTaskId() == Action::Id::None, 3000);
    QCOMPARE(s.telemetry->flightTaskId(), Action::Id::None);
    QVERIFY2(heard.elapsed() >= 300, qPrintable(QString::number(heard.elapsed())));
    // The spy was made after the silence, so this one change is the end of the task, without a
    // step through another task on the way.
    QCOMPARE(changed.count(), 1);
}

void TelemetryTest::expectedOrbitConfirmedByReport()
{
    Station s;
    QVERIFY(_connect(s));
    QSignalSpy confirmed(s.telemetry.data(), &Telemetry::expectedFlightTaskConfirmed);
    QVERIFY(s.telemetry->setExpectedFlightTask(
        QSharedPointer<OrbitData>::create(kTarget, 50.0f, OrbitData::Direction::CounterClockwise)));
    mavlink_message_t other;
    // Same centre, radius and altitude as expected, but +50 means clockwise, so this orbit does
    // not match. The next message differs only in the sign and does.
    mavlink_msg_orbit_execution_status_pack(kSys, 1, &other, 0, 50.0f, MAV_FRAME_GLOBAL, e7(kTarget.latitude()),
                                            e7(kTarget.longitude()), 482.25f);
    s.fake.sendMessage(other);
    mavlink_message_t m;
    mavlink_msg_orbit_execution_status_pack(kSys, 1, &m, 0, -50.0f, MAV_FRAME_GLOBAL, e7(kTarget.latitude()),
                                            e7(kTarget.longitude()), 482.25f);
    s.fake.sendMessage(m);
    WAIT_UNTIL(confirmed.count() == 1, 3000);
    QCOMPARE(confirmed.count(), 1);
    QCOMPARE(s.telemetry->flightTaskId(), Action::Id::Orbit);
}

// Adds and removes return destinations one at a time. Approaches with a selected sector come
// first, then the mission landing, then home; taking one away falls back to the next in that
// order.
void TelemetryTest::returnCoordinatePriority()
{
    SettableTelemetry telemetry;
    QSignalSpy changes(&telemetry, &Telemetry::rtlCoordinateChanged);
    QVERIFY(!telemetry.rtlCoordinate());
    QVERIFY(telemetry._setHomePosition(kHome));
    QCOMPARE(telemetry.rtlTarget(), Telemetry::RtlTarget::Home);
    QCOMPARE(*telemetry.rtlCoordinate(), kHome);

    const QGeoCoordinate landing(47.39, 8.54, 440.0);
    QVERIFY(telemetry._setMissionLandingCoordinate(landing));
    QCOMPARE(telemetry.rtlTarget(), Telemetry::RtlTarget::MissionLanding);

    const QGeoCoordinate land(47.38, 8.53, 445.0);
    // Two sectors on the same landing point, of which at most the first is selected, so a single
    // flag decides whether the approaches count.
    const auto approaches = [&](bool selected) {
        std::vector<ApproachSector> sectors{ApproachSector(land, 80.0, 0.0, 475.0, selected),
                                            ApproachSector(land, 80.0, 45.0, 475.0, false)};
        return QSharedPointer<LandApproachesData>::create(land, *Altitude::createMsl(475.0), sectors, 344.0, 0.0);
    };
    // Approaches without a selected sector lead nowhere.
    telemetry._setHomeLandApproaches(approaches(false));
    QCOMPARE(telemetry.rtlTarget(), Telemetry::RtlTarget::MissionLanding);
    telemetry._setHomeLandApproaches(approaches(true));
    QCOMPARE(telemetry.rtlTarget(), Telemetry::RtlTarget::LandApproaches);
    QVERIFY(telemetry.rtlCoordinate()->distanceTo(land) < 0.01);

    // Approaches that go away no longer decide where the vehicle returns to.
    telemetry._setHomeLandApproaches(QSharedPointer<LandApproachesData>());
    QCOMPARE(telemetry.rtlTarget(), Telemetry::RtlTarget::MissionLanding);
    QCOMPARE(*telemetry.rtlCoordinate(), landing);
    QVERIFY(telemetry._setMissionLandingCoordinate(std::nullopt));
    QCOMPARE(*telemetry.rtlCoordinate(), kHome);
    // Home, mission landing, selected approaches, approaches removed and landing removed make
    // five. Setting approaches without a selection moved nothing, so it announced nothing.
    QCOMPARE(changes.count(), 5);
    // A coordinate built without an altitude is refused as home, and the home held before stays in
    // place.
    QCOMPARE(errorOf(telemetry._setHomePosition(QGeoCoordinate(47.0, 8.0))), errorText(Code::CoordinateInvalid));
    QCOMPARE(*telemetry.homePosition(), kHome);
}

// Walks the adapter through a reported task, an expected one that takes its place, and no task,
// checking which typed view is filled at each step. No event loop is needed, since the setters
// take effect directly.
void TelemetryTest::adapterShowsFlightTask()
{
    auto telemetry = QSharedPointer<SettableTelemetry>::create();
    TelemetryUiAdapter adapter(telemetry);
    QSignalSpy flag(&adapter, &TelemetryUiAdapter::isTelemetryActionChanged);
    QVERIFY(!adapter.isTelemetryAction());
    QVERIFY(!adapter.coordinate().isValid());

    telemetry->_setFlightTask(QSharedPointer<GoToData>::create(kTarget));
    QCOMPARE(adapter.flightTaskId(), Action::Id::GoTo);
    QVERIFY(adapter.isTelemetryAction());
    QVERIFY(adapter.goTo());
    QVERIFY(!adapter.orbit());
    QCOMPARE(adapter.coordinate(), kTarget);
    QCOMPARE(flag.count(), 1);
    // The reported task can be edited while the vehicle loiters only.
    QVERIFY(telemetry->_setFlightMode(Telemetry::FlightMode::Loiter));
    QVERIFY(adapter.goTo()->interactive());
    QVERIFY(telemetry->_setFlightMode(Telemetry::FlightMode::Mission));
    QVERIFY(!adapter.goTo()->interactive());

    // A fixed-wing takeoff is shown by its point, not as a VTOL takeoff.
    const QGeoCoordinate loiter = kTarget.atDistanceAndAzimuth(300, 0);
    // The expected takeoff takes precedence over the go-to still held as reported, so goTo() is
    // empty afterwards.
    QVERIFY(telemetry->setExpectedFlightTask(QSharedPointer<VtolTakeoffData>::create(
        Action::Id::FixedWingTakeoff, *Altitude::createMsl(482.25), kTarget, loiter, 80.0f,
        OrbitData::Direction::Clockwise)));
    QCOMPARE(adapter.flightTaskId(), Action::Id::FixedWingTakeoff);
    QVERIFY(adapter.isTelemetryAction());
    QVERIFY(!adapter.vtolTakeoff());
    QVERIFY(!adapter.goTo());

    // Entering position control ends the task.
    QVERIFY(telemetry->_setFlightMode(Telemetry::FlightMode::Position));
    QCOMPARE(adapter.flightTaskId(), Action::Id::None);
    QVERIFY(!adapter.isTelemetryAction());
    // One change when the go-to appeared and one when the task ended. Going from go-to to takeoff
    // kept the flag true and added none.
    QCOMPARE(flag.count(), 2);
}

void TelemetryTest::landApproachesShownWhileReturning_data()
{
    // Held as an int and cast back to the enum in the test, so the enum needs no meta-type of its
    // own.
    QTest::addColumn<int>("mode");          // Telemetry::FlightMode
    QTest::addColumn<bool>("missionLanding");
    QTest::addColumn<bool>("visible");
    using M = Telemetry::FlightMode;
    QTest::newRow("returning to the approaches") << int(M::Rtl) << false << true;
    QTest::newRow("returning to a mission landing") << int(M::Rtl) << true << false;
    QTest::newRow("loitering") << int(M::Loiter) << false << false;
}

// The adapter offers the approaches in each row; what varies is whether they are visible, which
// takes both the return mode and a return that leads to them.
void TelemetryTest::landApproachesShownWhileReturning()
{
    QFETCH(int, mode);
    QFETCH(bool, missionLanding);
    QFETCH(bool, visible);
    auto telemetry = QSharedPointer<SettableTelemetry>::create();
    TelemetryUiAdapter adapter(telemetry);
    const QGeoCoordinate land(47.38, 8.53, 445.0);
    // Without a selected sector the return goes to the mission landing when there is one.
    std::vector<ApproachSector> sectors{ApproachSector(land, 80.0, 0.0, 475.0, !missionLanding)};
    if (missionLanding) {
        // Set only for the row that wants it. Together with the unselected sector, this makes the
        // mission landing the return target.
        QVERIFY(telemetry->_setMissionLandingCoordinate(QGeoCoordinate(47.39, 8.54, 440.0)));
    }
    telemetry->_setHomeLandApproaches(
        QSharedPointer<LandApproachesData>::create(land, *Altitude::createMsl(475.0), sectors, 344.0, 0.0));
    QVERIFY(adapter.landApproaches());
    QVERIFY(telemetry->_setFlightMode(static_cast<Telemetry::FlightMode>(mode)));
    QCOMPARE(adapter.landApproaches()->visible(), visible);
}

void TelemetryTest::trackerRefusals()
{
    // The first timeout is for reports and the second for expectations; zero turns a timeout off.
    ExpectedAction tracker(0ms, 0ms);
    QCOMPARE(errorOf(tracker.setTelemetry(QSharedPointer<ActionData>())), errorText(Code::ActionDataIsInvalid));
    QCOMPARE(errorOf(tracker.setTelemetry(QSharedPointer<ChangeAltitudeData>::create(kTarget))),
             errorText(Code::NotImplemented));
    // The id says orbit but the object is not an OrbitData. Id and class have to agree, or the
    // cast fails.
    QCOMPARE(errorOf(tracker.setExpected(QSharedPointer<GeoActionData>::create(kTarget, Action::Id::Orbit))),
             errorText(Code::CastFailed));
    // Right type, but the coordinate has no altitude, so the content is refused instead of the
    // type.
    QCOMPARE(errorOf(tracker.setTelemetry(QSharedPointer<GoToData>::create(QGeoCoordinate(47.0, 8.0)))),
             errorText(Code::InvalidData));
    // A task with the id None is a valid report, unlike a null pointer.
    QVERIFY(tracker.setTelemetry(QSharedPointer<ActionData>::create(Action::Id::None)));

    // A report made before the one held is refused.
    const auto older = QSharedPointer<GoToData>::create(kTarget);
    // Puts time between the two objects, as the tracker tells older from newer by when they were
    // made. Created in the same instant, they could not be told apart.
    QTest::qWait(2);
    const auto newer = QSharedPointer<GoToData>::create(kHome);
    QVERIFY(tracker.setTelemetry(newer));
    QCOMPARE(errorOf(tracker.setTelemetry(older)), errorText(Code::InvalidData));
    // The refused report leaves the newer one in place.
    QCOMPARE(tracker.telemetry(), QSharedPointer<ActionData>(newer));
    // Without a telemetry timeout the report stays.
    QTest::qWait(50);
    QCOMPARE(tracker.get(), QSharedPointer<ActionData>(newer));
}

// With reports that do not expire and a 60 ms limit on expectations, an unconfirmed expectation
// hides the report for a while and then gives way to it.
void TelemetryTest::trackerFallsBackWithoutConfirmation()
{
    ExpectedAction tracker(0ms, 60ms);
    QSignalSpy changed(&tracker, &ExpectedAction::changed);
    QSignalSpy confirmed(&tracker, &ExpectedAction::confirmed);
    const auto reported = QSharedPointer<GoToData>::create(kHome);
    QVERIFY(tracker.setTelemetry(reported));
    QVERIFY(tracker.setExpected(QSharedPointer<GoToData>::create(kTarget)));
    QCOMPARE(tracker.get()->id(), Action::Id::GoTo);
    // One change for the report and one for the expectation. Both are go-tos, so the id alone does
    // not show which one get() returns.
    QCOMPARE(changed.count(), 2);
    // Keeps the event loop running while it polls, which lets the tracker's timeout fire. The
    // fallback is the third change and is not a confirmation.
    QTRY_COMPARE(tracker.get(), QSharedPointer<ActionData>(reported));
    QCOMPARE(changed.count(), 3);
    QCOMPARE(confirmed.count(), 0);
    QVERIFY(!tracker.expected());
}

void TelemetryTest::trackerClearAllAnnouncesOnce()
{
    ExpectedAction tracker(0ms, 0ms);
    QVERIFY(tracker.setTelemetry(QSharedPointer<GoToData>::create(kHome)));
    QVERIFY(tracker.setExpected(QSharedPointer<GoToData>::create(kTarget)));
    // Attached after both tasks are set, so it counts only what clearAll announces: one change for
    // two tasks removed.
    QSignalSpy changed(&tracker, &ExpectedAction::changed);
    tracker.clearAll();
    QCOMPARE(changed.count(), 1);
    QVERIFY(!tracker.get());
}

// Setting expected land approaches writes its lines, the one with the land and first
// loiter coordinates included, to the guided-actions category.
namespace {
// Globals, because a Qt message handler is a plain function pointer and cannot capture test state.
QStringList g_setExpectedCategories;
QtMessageHandler g_previousHandler = nullptr;
// Notes the category of lines that begin with setExpected and passes every message on to the
// handler that was there before, so normal output is not lost.
void recordSetExpected(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (text.startsWith(QLatin1String("setExpected"))) {
        // A message logged without a category may have a null pointer here, which is stored as an
        // empty string.
        g_setExpectedCategories << QString::fromLatin1(context.category ? context.category : "");
    }
    if (g_previousHandler) {
        g_previousHandler(type, context, text);
    }
}
} // namespace

void TelemetryTest::trackerLogsInItsCategory()
{
    // Info lines of this category have to be switched on, or they never reach the handler.
    QLoggingCategory::setFilterRules(QStringLiteral("GuidedActionsLog.info=true"));
    const QGeoCoordinate land(47.38, 8.53, 445.0);
    std::vector<ApproachSector> sectors{ApproachSector(land, 80.0, 0.0, 475.0, true)};
    const auto approaches = QSharedPointer<LandApproachesData>::create(land, *Altitude::createMsl(475.0), sectors, 344.0, 0.0);
    ExpectedAction tracker(0ms, 0ms);
    g_setExpectedCategories.clear();
    g_previousHandler = qInstallMessageHandler(recordSetExpected);
    // Kept in a variable and checked after the handler is put back: a failing QVERIFY returns at
    // once and would leave recordSetExpected installed for whatever runs next.
    const auto set = tracker.setExpected(approaches);
    qInstallMessageHandler(g_previousHandler);
    QLoggingCategory::setFilterRules(QString());
    QVERIFY(set);
    // Exactly two lines are expected. One logged through another category would show up here under
    // that category's name.
    QCOMPARE(g_setExpectedCategories, (QStringList{QStringLiteral("GuidedActionsLog"), QStringLiteral("GuidedActionsLog")}));
}

QTEST_MAIN(TelemetryTest)
#include "TelemetryTest.moc"
