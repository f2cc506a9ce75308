/*
 * Exercises the gimbal port at two levels. Most tests build it without a gimbal manager and call
 * its setters directly, counting signals to pin down when a value is refused, stored or announced.
 * The last one connects a full vehicle, sends a point of interest through the command port and
 * waits for it to come back through the gimbal manager. The rule throughout is that a signal means
 * the stored value changed, and that an empty optional is a value like the others.
 */
#include "VehicleTestSupport.h"

#include "CustomFirmwarePlugin.h"
#include "FakeGimbal.h"
#include "GimbalManager.h"
#include "GuidedActions/Ports/Gimbal.h"
#include "GuidedActions/Ports/Px4VehicleCommands.h"

#include <limits>

using guided_actions::Gimbal;
using Code = guided_actions::Error::Code;

namespace {

constexpr int kSys = 9;
constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();

// The port with its setters reachable, as the gimbal manager's slots use them.
class SettableGimbal : public Gimbal
{
public:
    // With null arguments there is no gimbal manager to feed the port, so its values change only
    // when a test calls a setter. The port logs the null manager as a critical message, which the
    // tests using this class must expect.
    SettableGimbal() : Gimbal(nullptr, nullptr) {}
    using Gimbal::_setCfovCoordinate;
    using Gimbal::_setGimbalPitch;
    using Gimbal::_setPoiCoordinate;
    using Gimbal::_setSystemMode;
};

// Sets the user flag separately from the name, so a test can vary the flag alone.
SystemMode mode(const QString& name, bool userMode)
{
    SystemMode m = SystemMode::fromName(name);
    m.userMode = userMode;
    return m;
}

} // namespace

// The gimbal port: its refusals and change rules, and its values over the gimbal
// manager of a vehicle whose fake autopilot has a fake gimbal, on UDP loopback.
class GimbalTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void createSharedRefusesNullVehicle();
    void coordinatesNeverHoldNan_data();
    void coordinatesNeverHoldNan();
    void anglesAnnouncedOnChange();
    void systemModeAnnouncedOnChange();
    void pointOfInterestFollowsGimbalManager();
};

void GimbalTest::initTestCase()
{
    // Static, so that the factory outlives this function and is still there when a later test
    // creates a vehicle.
    static CustomFirmwarePluginFactory factory;
    Q_UNUSED(factory)
    qRegisterMetaType<std::optional<QGeoCoordinate>>();
    // The signals carry optionals; unregistered, a spy could not record them or hand them back
    // through value().
    qRegisterMetaType<std::optional<float>>();
    qRegisterMetaType<std::optional<SystemMode>>();
}

void GimbalTest::createSharedRefusesNullVehicle()
{
    const auto gimbal = Gimbal::createShared(nullptr);
    QVERIFY(!gimbal);
    QCOMPARE(gimbal.error().toString(), util::Error(Code::VehicleIsNull).toString());
}

void GimbalTest::coordinatesNeverHoldNan_data()
{
    // Both coordinates follow the same rules, so one test body serves them and this column picks
    // the setter, getter and signal.
    QTest::addColumn<bool>("cfov");
    QTest::newRow("point of interest") << false;
    QTest::newRow("field-of-view centre") << true;
}

void GimbalTest::coordinatesNeverHoldNan()
{
    QFETCH(bool, cfov);

    // Must precede the construction of the port, since QTest only accepts messages announced
    // beforehand.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("GimbalManager is null"));
    SettableGimbal gimbal;
    QVERIFY(!gimbal.online());
    QSignalSpy spy(&gimbal, cfov ? &Gimbal::cfovCoordinateChanged : &Gimbal::poiCoordinateChanged);
    auto set = [&](const std::optional<QGeoCoordinate>& c) {
        return cfov ? gimbal._setCfovCoordinate(c) : gimbal._setPoiCoordinate(c);
    };
    auto stored = [&]() { return cfov ? gimbal.cfovCoordinate() : gimbal.poiCoordinate(); };

    // Valid for QGeoCoordinate, but without altitude: refused.
    const auto refused = set(QGeoCoordinate(0, 0));
    QVERIFY(!refused);
    QCOMPARE(refused.error().toString(), util::Error(Code::CoordinateInvalid).toString());
    // A refusal leaves the stored value as it was, here empty, and emits nothing.
    QVERIFY(!stored());
    QCOMPARE(spy.count(), 0);

    const QGeoCoordinate point(47.1, 8.2, 410.0);
    QVERIFY(set(point));
    // Setting the same point again succeeds but is not announced, so the count stays at one.
    QVERIFY(set(point));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(*stored(), point);
    // A refused update does not clear the port: the earlier point remains.
    QVERIFY(!set(QGeoCoordinate(47.2, 8.2, qQNaN())));
    QCOMPARE(*stored(), point);
    // An empty optional is accepted, clears the point and counts as a change.
    QVERIFY(set(std::nullopt));
    QCOMPARE(spy.count(), 2);
    QVERIFY(!stored());
}

void GimbalTest::anglesAnnouncedOnChange()
{
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("GimbalManager is null"));
    SettableGimbal gimbal;
    QSignalSpy spy(&gimbal, &Gimbal::gimbalPitchChanged);
    gimbal._setGimbalPitch(10.0f);
    gimbal._setGimbalPitch(10.0f);
    QCOMPARE(spy.count(), 1);
    gimbal._setGimbalPitch(10.5f);
    QCOMPARE(spy.count(), 2);
    // A NaN never equals the stored value: announced each time.
    gimbal._setGimbalPitch(kNaNf);
    gimbal._setGimbalPitch(kNaNf);
    QCOMPARE(spy.count(), 4);
    // Two empty optionals are equal, so only the first call is announced. The full count is 10
    // (1), 10.5 (2), NaN twice (4), empty (5).
    gimbal._setGimbalPitch(std::nullopt);
    gimbal._setGimbalPitch(std::nullopt);
    QCOMPARE(spy.count(), 5);
}

void GimbalTest::systemModeAnnouncedOnChange()
{
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("GimbalManager is null"));
    SettableGimbal gimbal;
    QSignalSpy spy(&gimbal, &Gimbal::systemModeChanged);
    QVERIFY(gimbal._setSystemMode(mode(QStringLiteral("Track"), false)));
    QVERIFY(gimbal._setSystemMode(mode(QStringLiteral("Track"), false)));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(gimbal.systemMode()->type, SystemMode::Track);
    // Only the user flag differs: a change.
    QVERIFY(gimbal._setSystemMode(mode(QStringLiteral("Track"), true)));
    QCOMPARE(spy.count(), 2);
    QVERIFY(gimbal._setSystemMode(std::nullopt));
    QCOMPARE(spy.count(), 3);
    // Clearing is announced with an empty optional as the argument.
    QVERIFY(!spy.last().at(0).value<std::optional<SystemMode>>());
}

void GimbalTest::pointOfInterestFollowsGimbalManager()
{
    VehicleFixture f;
    FakeVehicle fake(kSys, 1);
    // The gimbal is given a pointer to the fake vehicle, so it is declared after it and destroyed
    // before it.
    FakeGimbal fakeGimbal(&fake);
    QVERIFY(f.connectVehicle(fake, QStringLiteral("udp")));
    fake.startHeartbeats(200);
    Vehicle* vehicle = f.waitForVehicle(kSys);
    QVERIFY(vehicle);
    fakeGimbal.start(100);
    GimbalManager* manager = vehicle->gimbalManager();
    // The manager learns of the gimbal from messages, so the event loop has to run until both
    // conditions hold.
    WAIT_UNTIL(manager->hasGimbal() && manager->managerInformationReceived(), 5000);
    QVERIFY(manager->hasGimbal());

    auto created = Gimbal::createShared(vehicle);
    QVERIFY(created);
    QSharedPointer<Gimbal> gimbal = *created;
    // A gimbal without a gimbal camera is not online.
    QVERIFY(!gimbal->online());
    QVERIFY(!gimbal->poiCoordinate());

    // The command port points the gimbal; the port sees the accepted point.
    auto commands = guided_actions::Px4VehicleCommands::createShared(vehicle);
    QVERIFY(commands);
    // The spy is attached before the command goes out, so the first announcement cannot be missed.
    QSignalSpy poi(gimbal.data(), &Gimbal::poiCoordinateChanged);
    const QGeoCoordinate target(47.3977, 8.5456, 480.0);
    QVERIFY((*commands)->poi(target));
    // Success from the command port only covers the request; the point appears later, once the
    // vehicle's answer has been processed.
    QTRY_VERIFY(gimbal->poiCoordinate().has_value());
    QCOMPARE(*gimbal->poiCoordinate(), target);
    QCOMPARE(poi.count(), 1);

    // Cleared through the manager this time, which the port must follow as well, with a second
    // signal.
    manager->setRoiNone();
    QTRY_VERIFY(!gimbal->poiCoordinate().has_value());
    QCOMPARE(poi.count(), 2);
}

QTEST_GUILESS_MAIN(GimbalTest)
#include "GimbalTest.moc"
