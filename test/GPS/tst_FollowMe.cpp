/*
 * Drives follow-me from three sides, the setting, a scripted position source and the heartbeats of
 * fake vehicles, and checks what each vehicle receives. init() builds a new station for each test
 * with follow-me off; a test then connects its vehicles, delivers a position and chooses a mode in
 * the order it wants to examine. reporting() tells whether the report timer runs, while reports()
 * tells what really arrived. Reports come by timer and UDP, so expected ones are polled for, and
 * their absence is checked after a wait longer than the report interval.
 */
#include "VehicleTestSupport.h"

#include "AppSettings.h"
#include "CustomFirmwarePlugin.h"
#include "FirmwarePlugin.h"
#include "FollowMe.h"
#include "NmeaTestSupport.h"
#include "OrvPositionManager.h"

// Follow-me against fake PX4 vehicles on UDP loopback: what leaves for each
// vehicle is read back from the wire as FOLLOW_TARGET.
class FollowMeTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void reportOnTheWire_data();
    void reportOnTheWire();
    void intervalFollowsThePositionSource_data();
    void intervalFollowsThePositionSource();
    void modeNeverAndAlways();
    void followFlightModeStartsAndStops();
    void vehicleThatCameWhileNeverIsFollowed();
    void noPositionNoReport();
    void followerWithoutPositionIsTold();

private:
    // Hides QObject::connect inside this class; a signal connection made here has to name QObject
    // explicitly.
    Vehicle* connect(FakeVehicle& fake, const QString& name);
    void setFlightMode(FakeVehicle& fake, const QString& mode);
    static QList<mavlink_follow_target_t> reports(const FakeVehicle& fake);

    VehicleFixture* _f = nullptr;
    AppSettings* _settings = nullptr;
    OrvPositionManager* _positions = nullptr;
    ScriptedPositionSource* _source = nullptr;
    FollowMe* _followMe = nullptr;
};

// Runs before each test function and each data row, so no vehicle, position or setting object
// passes from one to the next.
void FollowMeTest::init()
{
    // The PX4 plugin knows the follow flight mode ("Follow Me").
    static CustomFirmwarePluginFactory factory;
    _f = new VehicleFixture();
    _settings = new AppSettings();
    // Off from the start: nothing may leave before the test has chosen a mode.
    _settings->followTarget()->setRawValue(FollowMe::ModeNever);
    _positions = new OrvPositionManager(nullptr, nullptr);
    // Owned by the position manager, which is why cleanup() does not delete it.
    _source = new ScriptedPositionSource(_positions);
    _source->minimumInterval = 1000;
    _positions->startSources(_source, nullptr);
    // Made last, because it is handed the setting, the vehicle manager and the position manager.
    _followMe = new FollowMe(nullptr, nullptr);
    _followMe->setServices(_settings->followTarget(), &_f->manager, _positions);
}

void FollowMeTest::cleanup()
{
    // Deleted before the three objects it was given, so it cannot reach for one that is gone.
    delete _followMe;
    delete _positions;
    delete _settings;
    delete _f;
    _f = nullptr;
}

Vehicle* FollowMeTest::connect(FakeVehicle& fake, const QString& name)
{
    // Set before the link is up: the first heartbeat already has to say PX4, whose firmware plugin
    // supplies the mode names used in these tests. A null result means the link or the vehicle did
    // not come up.
    fake.setVehicleType(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4);
    if (!_f->connectVehicle(fake, name)) {
        return nullptr;
    }
    fake.startHeartbeats(50);
    return _f->waitForVehicle(fake.systemId());
}

void FollowMeTest::setFlightMode(FakeVehicle& fake, const QString& mode)
{
    Vehicle* vehicle = _f->manager.getVehicleById(fake.systemId());
    uint8_t base = 0;
    uint32_t custom = 0;
    // The vehicle's own plugin turns the mode name into the two numbers a heartbeat carries. A
    // name it does not know fails here.
    QVERIFY(vehicle && vehicle->firmwarePlugin()->setFlightMode(mode, &base, &custom));
    fake.setHeartbeatMode(base, custom);
    // The station learns the mode only from a later heartbeat, so callers may rely on it once this
    // wait is over. A failed check leaves this helper but not the calling test.
    QTRY_COMPARE_WITH_TIMEOUT(vehicle->flightMode(), mode, 5000);
}

QList<mavlink_follow_target_t> FollowMeTest::reports(const FakeVehicle& fake)
{
    QList<mavlink_follow_target_t> result;
    for (const mavlink_message_t& m : fake.receivedMessages()) {
        // The component id keeps only what the station itself sent. The list covers everything
        // since the fake vehicle was made, so it never shrinks, and tests compare sizes to see new
        // reports.
        if (m.msgid == MAVLINK_MSG_ID_FOLLOW_TARGET && m.compid == MAVLinkProtocol::kGcsComponentId) {
            mavlink_follow_target_t follow;
            mavlink_msg_follow_target_decode(&m, &follow);
            result.append(follow);
        }
    }
    return result;
}

void FollowMeTest::reportOnTheWire_data()
{
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("lon");
    QTest::addColumn<QVariantMap>("attributes");
    QTest::addColumn<int>("latInt");
    QTest::addColumn<int>("lonInt");
    QTest::addColumn<int>("capabilities");
    QTest::addColumn<double>("north");
    QTest::addColumn<double>("east");

    const QVariantMap none;
    // The wire carries ten-millionths of a degree: 0.00000019 becomes 1.9 and is cut to 1, and
    // -1.9 to -1. Rounding would give 2 and -2.
    QTest::newRow("cut towards zero") << 0.00000019 << -0.00000019 << none << 1 << -1 << 1 << 0.0 << 0.0;
    // Capabilities start at 1 for the position; a direction adds 16, giving 17, and direction with
    // speed adds 2 more, giving 19.
    QTest::newRow("direction only") << 47.3977421 << 8.5455941 << QVariantMap{ { "direction", 90.0 } }
                                    << 473977421 << 85455941 << 17 << 0.0 << 0.0;
    QTest::newRow("east at 5 m/s") << 47.3977421 << 8.5455941 << QVariantMap{ { "direction", 90.0 }, { "speed", 5.0 } }
                                   << 473977421 << 85455941 << 19 << 0.0 << 5.0;
    // North is 2 cos 225° and east 2 sin 225°, both about -1.414.
    QTest::newRow("south-west") << -33.8568 << 151.2153 << QVariantMap{ { "direction", 225.0 }, { "speed", 2.0 } }
                                << -338568000 << 1512153000 << 19 << -std::sqrt(2.0) << -std::sqrt(2.0);
    // A speed alone has no direction to be split along, so the velocity stays zero and neither
    // extra capability is set.
    QTest::newRow("speed without direction") << 10.0 << 20.0 << QVariantMap{ { "speed", 3.0 } }
                                             << 100000000 << 200000000 << 1 << 0.0 << 0.0;
}

void FollowMeTest::reportOnTheWire()
{
    QFETCH(double, lat);
    QFETCH(double, lon);
    QFETCH(QVariantMap, attributes);
    QFETCH(int, latInt);
    QFETCH(int, lonInt);
    QFETCH(int, capabilities);
    QFETCH(double, north);
    QFETCH(double, east);

    FakeVehicle fake(11, 1);
    QVERIFY(connect(fake, QStringLiteral("follow")));
    QGeoPositionInfo info = positionInfo(lat, lon, 512.5);
    if (attributes.contains("direction")) {
        info.setAttribute(QGeoPositionInfo::Direction, attributes["direction"].toDouble());
    }
    if (attributes.contains("speed")) {
        info.setAttribute(QGeoPositionInfo::GroundSpeed, attributes["speed"].toDouble());
    }
    info.setAttribute(QGeoPositionInfo::HorizontalAccuracy, 1.5);
    info.setAttribute(QGeoPositionInfo::VerticalAccuracy, 3.0);
    // Set so that the zero expected of vel[2] below says something: vertical speed is not passed
    // on.
    info.setAttribute(QGeoPositionInfo::VerticalSpeed, 0.4);
    // Delivered before the mode is switched on, so the first report to arrive already carries this
    // position.
    _source->deliver(info);

    _settings->followTarget()->setRawValue(FollowMe::ModeAlways);
    QTRY_VERIFY_WITH_TIMEOUT(!reports(fake).isEmpty(), 5000);
    const mavlink_follow_target_t follow = reports(fake).first();
    QCOMPARE(follow.lat, latInt);
    QCOMPARE(follow.lon, lonInt);
    QCOMPARE(follow.alt, 512.5f);
    QCOMPARE(int(follow.est_capabilities), capabilities);
    // Compared with a tolerance because the wire holds single precision and the cosine of 90° need
    // not come out as exactly zero, which QCOMPARE would not accept as equal to 0.
    QVERIFY2(std::fabs(follow.vel[0] - north) < 1e-4, qPrintable(QString::number(follow.vel[0])));
    QVERIFY2(std::fabs(follow.vel[1] - east) < 1e-4, qPrintable(QString::number(follow.vel[1])));
    QCOMPARE(follow.vel[2], 0.0f);
    // Horizontal accuracy goes into the first element and vertical into the third; the second
    // stays zero.
    QCOMPARE(follow.position_cov[0], 1.5f);
    QCOMPARE(follow.position_cov[1], 0.0f);
    QCOMPARE(follow.position_cov[2], 3.0f);
    QCOMPARE(follow.acc[0], 0.0f);
    QCOMPARE(follow.attitude_q[0], 0.0f);
}

void FollowMeTest::intervalFollowsThePositionSource_data()
{
    QTest::addColumn<int>("sourceInterval");
    QTest::addColumn<int>("reportInterval");
    // A slow source is reported every 250 ms all the same, while one faster than that sets the
    // pace itself, as 100 ms does in the next row.
    QTest::newRow("1000 ms source") << 1000 << 250;
    QTest::newRow("100 ms source") << 100 << 100;
    // A source that gives no interval: the usual pace, not a timer that never rests.
    QTest::newRow("source without interval") << 0 << 250;
}

void FollowMeTest::intervalFollowsThePositionSource()
{
    QFETCH(int, sourceInterval);
    QFETCH(int, reportInterval);
    _source->minimumInterval = sourceInterval;
    // init() started the source with an interval of 1000 ms, so it is chosen again after the
    // change and before reporting begins.
    _positions->setPositionSource(OrvPositionManager::InternalSource);
    _settings->followTarget()->setRawValue(FollowMe::ModeAlways);
    // No vehicle is connected here: in this mode the timer runs without one.
    QVERIFY(_followMe->reporting());
    QCOMPARE(_followMe->reportInterval(), reportInterval);
}

void FollowMeTest::modeNeverAndAlways()
{
    FakeVehicle fake(12, 1);
    QVERIFY(connect(fake, QStringLiteral("modes")));
    _source->deliver(positionInfo(47.1, 8.1, 400));
    QVERIFY(!_followMe->reporting());
    // Longer than one report interval of 250 ms, so a report sent in spite of the setting would
    // have arrived.
    QTest::qWait(400);
    QVERIFY(reports(fake).isEmpty());

    // "Always": every vehicle, in whatever flight mode.
    _settings->followTarget()->setRawValue(FollowMe::ModeAlways);
    QVERIFY(_followMe->reporting());
    // Two reports show that the timer repeats and does not fire just once.
    QTRY_VERIFY_WITH_TIMEOUT(reports(fake).size() >= 2, 5000);

    _settings->followTarget()->setRawValue(FollowMe::ModeNever);
    QVERIFY(!_followMe->reporting());
    // Gives reports already on their way time to arrive before they are counted; the 600 ms after
    // that cover two full intervals.
    QTest::qWait(100);
    const int sent = reports(fake).size();
    QTest::qWait(600);
    QCOMPARE(reports(fake).size(), sent);
}

void FollowMeTest::followFlightModeStartsAndStops()
{
    // The ids must differ, since vehicles are looked up by system id.
    FakeVehicle follower(13, 1);
    FakeVehicle other(14, 1);
    QVERIFY(connect(follower, QStringLiteral("follower")));
    QVERIFY(connect(other, QStringLiteral("other")));
    // Both are put in a mode other than follow, so that reporting can begin only through the
    // change made below.
    setFlightMode(follower, QStringLiteral("Position"));
    setFlightMode(other, QStringLiteral("Position"));
    _source->deliver(positionInfo(47.1, 8.1, 400));

    _settings->followTarget()->setRawValue(FollowMe::ModeFollowFlightMode);
    // With no vehicle in its follow mode the timer does not even run.
    QVERIFY(!_followMe->reporting());

    setFlightMode(follower, QStringLiteral("Follow Me"));
    QVERIFY(_followMe->reporting());
    QTRY_VERIFY_WITH_TIMEOUT(reports(follower).size() >= 2, 5000);
    // Only the vehicle in its follow flight mode is sent the reports.
    QVERIFY(reports(other).isEmpty());

    setFlightMode(follower, QStringLiteral("Position"));
    QVERIFY(!_followMe->reporting());
}

void FollowMeTest::vehicleThatCameWhileNeverIsFollowed()
{
    // The vehicle arrives while follow-me is off; choosing the follow-flight-mode
    // setting afterwards must still follow its mode changes.
    FakeVehicle fake(15, 1);
    QVERIFY(connect(fake, QStringLiteral("early")));
    setFlightMode(fake, QStringLiteral("Position"));
    _source->deliver(positionInfo(47.1, 8.1, 400));
    _settings->followTarget()->setRawValue(FollowMe::ModeAlways);
    // Coming from "always", the new setting has to stop the running timer at once, as the vehicle
    // is in Position.
    _settings->followTarget()->setRawValue(FollowMe::ModeFollowFlightMode);
    QVERIFY(!_followMe->reporting());
    setFlightMode(fake, QStringLiteral("Follow Me"));
    QVERIFY(_followMe->reporting());
    QTRY_VERIFY_WITH_TIMEOUT(!reports(fake).isEmpty(), 5000);
}

void FollowMeTest::noPositionNoReport()
{
    FakeVehicle fake(16, 1);
    QVERIFY(connect(fake, QStringLiteral("nofix")));
    _settings->followTarget()->setRawValue(FollowMe::ModeAlways);
    // The timer runs although there is nothing to send; only the reports themselves are held back.
    QVERIFY(_followMe->reporting());
    QTest::qWait(600);
    QVERIFY(reports(fake).isEmpty());
    // The timer keeps running; the first fix goes out.
    _source->deliver(positionInfo(47.1, 8.1, 400));
    QTRY_VERIFY_WITH_TIMEOUT(!reports(fake).isEmpty(), 5000);
}

// A vehicle in its follow mode while the station has no position of its own: the
// operator is told once (not at each report that cannot go out), and again only after
// the vehicle left the mode and came back to it without a position.
void FollowMeTest::followerWithoutPositionIsTold()
{
    FakeVehicle fake(17, 1);
    QVERIFY(connect(fake, QStringLiteral("follower")));
    _settings->followTarget()->setRawValue(FollowMe::ModeFollowFlightMode);
    // Counts the notices by a piece of their text over the whole test, so the expected number
    // rises from 1 to 2 and is never reset.
    const auto told = [this]() {
        return _f->host.appMessages.filter(QStringLiteral("no position of its own")).size();
    };
    QCOMPARE(told(), 0);
    setFlightMode(fake, QStringLiteral("Follow Me"));
    QTRY_COMPARE_WITH_TIMEOUT(told(), 1, 5000);
    QVERIFY2(_f->host.appMessages.last().contains(QLatin1String("Follow Me")), qPrintable(_f->host.appMessages.last()));
    // Time for about four reports at 250 ms, none of which can go out; the notice must not be
    // repeated for them.
    QTest::qWait(1000);
    QCOMPARE(told(), 1);
    QVERIFY(reports(fake).isEmpty());

    setFlightMode(fake, QStringLiteral("Position"));
    // Leaving the mode has to be noticed before the return to it, or the second notice would not
    // be due.
    QTRY_VERIFY(!_followMe->reporting());
    setFlightMode(fake, QStringLiteral("Follow Me"));
    QTRY_COMPARE_WITH_TIMEOUT(told(), 2, 5000);

    // A position goes out: nothing more is said.
    _source->deliver(positionInfo(47.1, 8.1, 400));
    QTRY_VERIFY_WITH_TIMEOUT(!reports(fake).isEmpty(), 5000);
    // Two more intervals with a position known, in which the count has to stay as it is.
    QTest::qWait(600);
    QCOMPARE(told(), 2);
}

QTEST_MAIN(FollowMeTest)
#include "tst_FollowMe.moc"
