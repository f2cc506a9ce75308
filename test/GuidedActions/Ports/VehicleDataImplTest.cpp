/*
 * Checks VehicleDataImpl against fake PX4 vehicles: their kinds, altitude frames, battery time,
 * and the rates and altitudes taken from parameters. Each test owns a Station, which bundles the
 * link, the fake autopilot, its parameter server and the port under test; _connect fills in the
 * vehicle and the port, and _loadParameters may run only after it. Many getters return a Result
 * around an optional, so the tests tell three outcomes apart: an error, a success without a value,
 * and a success with one.
 */
#include "VehicleTestSupport.h"

#include "CustomFirmwarePlugin.h"
#include "FakeParameterServer.h"
#include "FactGroup.h"
#include "GuidedActions/Ports/Telemetry.h"
#include "GuidedActions/Ports/VehicleCapabilities.h"
#include "GuidedActions/Ports/VehicleDataImpl.h"
#include "ParameterCache.h"
#include "ParameterManager.h"

#include <QSignalSpy>
#include <QTemporaryDir>

using namespace guided_actions;
using Code = Error::Code;
using Static = VehicleData::StaticVehicleType;
using Dynamic = VehicleData::DynamicVehicleType;

namespace {

// The fake autopilot, the wait for the vehicle and the hand-packed home message share this system
// id, so the message counts as coming from the connected vehicle.
constexpr int kSys = 6;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

QString errorText(Code code)
{
    return util::Error(code).toString();
}

// Gives an empty string on success, so comparing it with errorText() also fails cleanly when the
// call unexpectedly succeeded, without reading an error that is not there.
template <typename T>
QString errorOf(const Result<T>& result)
{
    return result ? QString() : result.error().toString();
}

} // namespace

// The vehicle-data port over PX4 vehicles of several kinds talking to the fake
// autopilot on UDP loopback, some of them with a parameter server.
class VehicleDataImplTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void kindsAndFrames_data();
    void kindsAndFrames();
    void batteryTime_data();
    void batteryTime();
    void valuesFromParameters();
    void nullVehicle();

private:
    // Member order matters, since members are built in the order declared: server takes the
    // address of fake, and cache uses the path of cacheDir. The vehicle pointer is not owned here
    // and stays null until _connect finds the vehicle.
    struct Station {
        explicit Station(MAV_TYPE type) : fake(kSys, 1), server(&fake) { fake.setVehicleType(type, MAV_AUTOPILOT_PX4); }
        VehicleFixture f;
        FakeVehicle fake;
        FakeParameterServer server;
        Vehicle* vehicle = nullptr;
        QSharedPointer<VehicleDataImpl> port;
        QTemporaryDir cacheDir;
        ParameterCache cache{QDir(cacheDir.path()), 200};
    };
    bool _connect(Station& s);
    bool _loadParameters(Station& s);
};

void VehicleDataImplTest::initTestCase()
{
    static CustomFirmwarePluginFactory factory;
    Q_UNUSED(factory)
    qRegisterMetaType<Altitude::Frames>();
}

// Brings the link up, starts heartbeats, waits for the vehicle and wraps it in the port. The
// heartbeats come before the wait because they are what makes the vehicle appear. Any failed step
// returns false.
bool VehicleDataImplTest::_connect(Station& s)
{
    if (!s.f.connectVehicle(s.fake, QStringLiteral("udp"))) {
        return false;
    }
    s.fake.startHeartbeats(100);
    s.vehicle = s.f.waitForVehicle(kSys);
    if (!s.vehicle) {
        return false;
    }
    auto port = VehicleDataImpl::createShared(s.vehicle);
    if (!port) {
        return false;
    }
    s.port = *port;
    return true;
}

bool VehicleDataImplTest::_loadParameters(Station& s)
{
    ParameterManager* manager = s.vehicle->parameterManager();
    if (!manager) {
        return false;
    }
    // The cache from the temporary directory is set before loading starts, so the test uses its
    // own cache.
    manager->setParameterCache(&s.cache);
    if (!manager->parametersReady()) {
        manager->checkParamCache(0);
    }
    WAIT_UNTIL(manager->parametersReady(), 20000);
    // Readiness is read again after the wait, so the caller learns whether loading finished within
    // the limit.
    return manager->parametersReady();
}

void VehicleDataImplTest::kindsAndFrames_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<Static>("staticType");
    QTest::addColumn<Dynamic>("dynamicType");
    QTest::newRow("quadrotor") << int(MAV_TYPE_QUADROTOR) << Static::MultiRotor << Dynamic::MultiRotor;
    QTest::newRow("fixed wing") << int(MAV_TYPE_FIXED_WING) << Static::FixedWing << Dynamic::FixedWing;
    // The one row where the two types differ: the airframe is a VTOL, but at this moment it counts
    // as a multirotor.
    QTest::newRow("VTOL") << int(MAV_TYPE_VTOL_TAILSITTER_QUADROTOR) << Static::Vtol << Dynamic::MultiRotor;
    QTest::newRow("boat") << int(MAV_TYPE_SURFACE_BOAT) << Static::Boat << Dynamic::Boat;
}

void VehicleDataImplTest::kindsAndFrames()
{
    QFETCH(int, type);
    QFETCH(Static, staticType);
    QFETCH(Dynamic, dynamicType);
    Station s(static_cast<MAV_TYPE>(type));
    QVERIFY(_connect(s));
    QCOMPARE(*s.port->staticVehicleType(), staticType);
    QCOMPARE(*s.port->dynamicVehicleType(), dynamicType);
    QCOMPARE(s.port->vehicle(), s.vehicle);
    QVERIFY(s.port->telemetry());
    QVERIFY(s.port->vehicleCapabilities());

    // An untethered vehicle flies in every frame but the relative ones, under no ceiling.
    const Altitude::Frames free{Altitude::Frame::Hgt, Altitude::Frame::Agl, Altitude::Frame::Msl};
    QCOMPARE(s.port->supportedAltitudeFrames(), free);
    // The star opens the Result and the negation tests the optional inside: the call succeeded and
    // there is no ceiling.
    QVERIFY(!*s.port->serviceCeiling());
    // framesFor is called directly with the restricted case, as no vehicle in these rows has it.
    QCOMPARE(VehicleDataImpl::framesFor(true), Altitude::Frames{Altitude::Frame::Hgt});

    QSignalSpy frames(s.port.data(), &VehicleData::supportedAltitudeFramesChanged);
    // One bad frame refuses the whole set, and the valid frame beside it is not taken over either.
    QCOMPARE(errorOf(s.port->setSupportedAltitudeFrames({Altitude::Frame::Hgt, static_cast<Altitude::Frame>(5)})),
             errorText(Code::AltitudeFrameInvalid));
    QCOMPARE(s.port->supportedAltitudeFrames(), free);
    QVERIFY(s.port->setSupportedAltitudeFrames(free));
    // The refused set and the accepted one, which equals the current set, give exactly one signal
    // between them.
    QCOMPARE(frames.count(), 1);

    // Back transitions belong to VTOLs, and need the approaches the vehicle reported.
    const auto back = s.port->defaultVtolBackTransitionAltitude();
    if (staticType == Static::Vtol) {
        QCOMPARE(errorOf(back), errorText(Code::VehicleHomeLandApproachesUnavailable));
    } else {
        // For other kinds the missing altitude is a success without a value, not an error, so
        // callers can tell "does not apply" from "not available yet".
        QVERIFY(back);
        QVERIFY(!*back);
    }
    // A boat neither climbs nor sinks, parameters or not; the others need theirs.
    const auto climb = s.port->defaultClimbRate();
    if (staticType == Static::Boat) {
        QCOMPARE(**climb, 0.0);
        QCOMPARE(**s.port->defaultSinkRate(), 0.0);
    } else if (!s.vehicle->parameterManager()->parametersReady()) {
        QCOMPARE(errorOf(climb), errorText(Code::VehicleParametersUnavailable));
    }
    // The registry gives every vehicle a take-off range.
    const auto maxTakeoff = s.port->maxTakeoffAltitude();
    if (maxTakeoff) {
        QVERIFY(*maxTakeoff);
        QCOMPARE((*maxTakeoff)->frame(), Altitude::Frame::Rtv);
    } else {
        // No position yet to refer the altitude to.
        QVERIFY(!s.port->telemetry()->position());
    }
}

void VehicleDataImplTest::batteryTime_data()
{
    QTest::addColumn<double>("first");
    QTest::addColumn<double>("second");
    QTest::addColumn<double>("remaining");   // NaN: no time can be had
    QTest::newRow("one battery") << 600.0 << kNaN << 600.0;
    QTest::newRow("the other battery") << kNaN << 540.0 << 540.0;
    QTest::newRow("the shorter of two") << 600.0 << 540.0 << 540.0;
    QTest::newRow("none") << kNaN << kNaN << kNaN;
}

void VehicleDataImplTest::batteryTime()
{
    QFETCH(double, first);
    QFETCH(double, second);
    QFETCH(double, remaining);
    Station s(MAV_TYPE_QUADROTOR);
    QVERIFY(_connect(s));
    // The times are written straight into the facts, so no battery message has to be sent. For 600
    // and 540 the port reports 540; a NaN is passed over, so NaN and 540 also give 540.
    s.vehicle->battery1FactGroup()->getFact(QStringLiteral("timeRemaining"))->setRawValue(first);
    s.vehicle->battery2FactGroup()->getFact(QStringLiteral("timeRemaining"))->setRawValue(second);
    const auto time = s.port->batteryRemainingTime();
    // NaN equals nothing, itself included, so the error row is recognised with isnan.
    if (std::isnan(remaining)) {
        QCOMPARE(errorOf(time), errorText(Code::VehicleBatteryError));
    } else {
        QVERIFY(time);
        QCOMPARE(**time, remaining);
    }
}

void VehicleDataImplTest::valuesFromParameters()
{
    Station s(MAV_TYPE_QUADROTOR);
    // The parameters are added before connecting, so the server already has them when the
    // vehicle's parameters are loaded.
    s.server.addParameter(1, QStringLiteral("MPC_Z_VEL_MAX_UP"), MAV_PARAM_TYPE_REAL32, 3.0);
    s.server.addParameter(1, QStringLiteral("MPC_Z_VEL_MAX_DN"), MAV_PARAM_TYPE_REAL32, 1.5);
    s.server.addParameter(1, QStringLiteral("RTL_RETURN_ALT"), MAV_PARAM_TYPE_REAL32, 60.0);
    s.server.addParameter(1, QStringLiteral("MAV_STL_MODE_EN"), MAV_PARAM_TYPE_INT32, 1);
    QVERIFY(_connect(s));
    QVERIFY(_loadParameters(s));
    QCOMPARE(**s.port->defaultClimbRate(), 3.0);
    QCOMPARE(**s.port->defaultSinkRate(), 1.5);
    QCOMPARE(*s.port->secureModeEnabled(), true);
    // A quad has no VTOL climb-out parameter.
    QVERIFY(!*s.port->vtolTakeoffClimbOutAltitude());

    // The return altitude is relative to where the vehicle returns to.
    QCOMPARE(errorOf(s.port->rtlAltitude()).isEmpty(), false);
    mavlink_message_t home;
    const float q[4] = {1, 0, 0, 0};
    // The message carries degrees times 1e7 and millimetres, so 432500 is a home altitude of 432.5
    // m.
    mavlink_msg_home_position_pack(kSys, 1, &home, 473977419, 85455938, 432500, 0, 0, 0, q, 0, 0, 0, 0);
    s.fake.sendMessage(home);
    // The message travels over UDP and is handled in the event loop, so the altitude is read only
    // once the telemetry shows the return position.
    WAIT_UNTIL(s.port->telemetry()->rtlCoordinate().has_value(), 3000);
    const auto rtl = s.port->rtlAltitude();
    QVERIFY(rtl);
    QVERIFY(*rtl);
    QCOMPARE((*rtl)->frame(), Altitude::Frame::Rel);
    // The 60 m of RTL_RETURN_ALT on top of the 432.5 m home altitude makes 492.5 m.
    QCOMPARE((*rtl)->toMsl().value(), 492.5f);
}

void VehicleDataImplTest::nullVehicle()
{
    QCOMPARE(errorOf(VehicleDataImpl::createShared(nullptr)), errorText(Code::VehicleIsNull));
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("VehicleDataUiAdapter.*vehicleData is null"));
    VehicleDataUiAdapter adapter{QSharedPointer<VehicleData>()};
    QVERIFY(!adapter.vehicleCapabilities());
}

QTEST_GUILESS_MAIN(VehicleDataImplTest)
#include "VehicleDataImplTest.moc"
