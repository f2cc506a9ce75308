/*
 * Checks how guided actions turn a map point, the altitude slider, telemetry and terrain height
 * into a target, mostly without a vehicle behind the ports. A typical test fills TestPorts,
 * creates an action, calls initialize and setCoordinate, and compares state, coordinate and slider
 * limits; telemetry changed afterwards has to reach the existing action. Terrain answers arrive
 * later from the service in _bed, so states that depend on them are awaited with waitForState.
 * Other tests cover the data records and their equality, the adapters over the actions, and the
 * geometry of paths and sectors.
 */
#include "ActionsTestSupport.h"
#include "GuidedActionsTestSupport.h"
#include "PlanItemTestSupport.h"

#include "Fact.h"
#include "GuidedActions/Actions/ActionRecords.h"
#include "GuidedActions/Actions/ChangeAltitude.h"
#include "GuidedActions/Actions/CommandActions.h"
#include "GuidedActions/Actions/GoTo.h"
#include "GuidedActions/Actions/HomePosition.h"
#include "GuidedActions/Actions/MultiRotorTakeoff.h"
#include "GuidedActions/Actions/Orbit.h"
#include "GuidedActions/Actions/SpeedAndWind.h"
#include "GuidedActions/Actions/VehicleEstimates.h"
#include "GuidedActions/Actions/VtolTakeoff.h"
#include "GuidedActions/Actions/Poi.h"
#include "GuidedActions/Actions/FigureEight.h"
#include "GuidedActions/Actions/LandApproaches/LandApproaches.h"
#include "SafePointLandApproaches.h"
#include "GuidedActions/Ports/Px4VehicleCommands.h"
#include "GuidedActions/Utils/GuidedActionsError.h"
#include "Vehicle.h"

#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <functional>

using namespace guided_actions;
using namespace guided_actions_test;
using Code = Error::Code;
using Frame = Altitude::Frame;
using State = Action::State;

// Data columns hold these types as QVariant values, which needs the declaration at global scope.
Q_DECLARE_METATYPE(guided_actions::Altitude::Frame)
Q_DECLARE_METATYPE(guided_actions::Action::State)

using MakeRecord = std::function<QSharedPointer<guided_actions::ActionData>()>;
// A row stores a function that makes the record, so each call in recordEquality yields a new
// object.
Q_DECLARE_METATYPE(MakeRecord)

// The actions on map points and the actions without one, over ports a test sets up and
// the loopback terrain service: target altitudes in every frame and their fallbacks,
// the distance limits, the records, and each action's own preparation.
class GeoActionsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void targetAltitude_data();
    void targetAltitude();
    void terrainServiceFailureFallsBackToMsl();
    void distanceLimits();
    void samePointAndClearing();
    void serviceCeilingCapsTarget();
    void newPointEndsFallback();

    void recordEquality_data();
    void recordEquality();

    void orbitRadiusAndDirection();
    void orbitRefusedRecordChangesNothing();
    void orbitStartsFromFlightTaskOrReport();
    void goToStartsFromReportedTarget();

    void takeoffFollowsVehicleAltitude();
    void takeoffLimitsRelativeToVehicle();
    void changeAltitudeOverFlightTask();

    void homeOnTerrain();
    void homeWithoutTerrainNeedsTypedAltitude();
    void typedAltitudeOutlivesTheEntrysCall_data();
    void typedAltitudeOutlivesTheEntrysCall();
    void vehiclePositionModes();
    void vehiclePositionWithoutTerrainNeedsTypedAltitude();

    void windStart_data();
    void windStart();
    void speedAndWindSliders();

    void commandActionCatalogue();

    void takeoffBands_data();
    void takeoffBands();
    void takeoffPointAcrossNorth();
    void vtolTakeoffSliderLimitsSayWhy_data();
    void vtolTakeoffSliderLimitsSayWhy();
    void poiReadiness();
    void figureEightSetup();
    void figureEightPath_data();
    void figureEightPath();
    void cfovWithoutGroundHeightIsRefused();

    void approachSectors();
    void landApproachesFromSafeArea();
    void landApproachesAction();

private:
    bool waitForState(Action& action, State state);

    // One bed serves the whole class. Tests turn on its failing switch and do not turn it off
    // again, so init has to reset it before the next one.
    PlanItemTestBed _bed;
    // Home, terrain and vehicle are at 400, 432.5 and 500 m over one horizontal point, so an
    // altitude taken from the wrong reference gives a different number.
    const QGeoCoordinate _home{47.3977419, 8.5455938, 400.0};
    const QGeoCoordinate _vehicle{47.3977419, 8.5455938, 500.0};
};

void GeoActionsTest::initTestCase()
{
    // QSignalSpy records arguments by their meta type, so the types have to be registered before a
    // spy watches signals that carry them.
    qRegisterMetaType<std::optional<QGeoCoordinate>>();
    qRegisterMetaType<State>();
    _bed.start();
}

void GeoActionsTest::cleanupTestCase()
{
    _bed.stop();
}

void GeoActionsTest::init()
{
    // Runs before each data row as well, not just once per test function.
    _bed.reset();
}

// Lets the event loop run in 10 ms steps for up to 5 seconds, so that terrain answers can arrive.
// It returns at once when the state already matches, and a state held for less than one step can
// be missed, so it suits states that last.
bool GeoActionsTest::waitForState(Action& action, State state)
{
    QElapsedTimer timer;
    timer.start();
    while (action.state() != state && timer.elapsed() < 5000) {
        QTest::qWait(10);
    }
    return action.state() == state;
}

void GeoActionsTest::targetAltitude_data()
{
    QTest::addColumn<Frame>("frame");
    QTest::addColumn<bool>("withHome");
    QTest::addColumn<double>("expectedAltitude");
    QTest::addColumn<State>("expectedState");
    QTest::addColumn<float>("sliderMin");
    QTest::addColumn<float>("sliderMax");

    // Slider at 50 (settings 2..120); home at 400 m, vehicle at 500 m, terrain 432.5 m.
    QTest::newRow("above home") << Frame::Hgt << true << 450.0 << State::Complete << 2.0f << 120.0f;
    // The slider value is the target itself, with neither home nor terrain added.
    QTest::newRow("above mean sea level") << Frame::Msl << true << 50.0 << State::Complete << 2.0f << 120.0f;
    // 432.5 + 50 = 482.5, which can be worked out only after the terrain answer has arrived.
    QTest::newRow("above terrain") << Frame::Agl << true << 482.5 << State::Complete << 2.0f << 120.0f;
    // Without home the number cannot be placed above it: the altitude the vehicle
    // holds is kept, and the slider never goes below it.
    QTest::newRow("above home, home unknown")
        << Frame::Hgt << false << 500.0 << State::CompleteWithTerrainError << 500.0f << 559.0f;
}

// Places a point with the slider at 50 and compares altitude, slider limits and record. The row
// without home takes a different path: initialize fails, yet the point is still accepted and
// completed by the fallback.
void GeoActionsTest::targetAltitude()
{
    QFETCH(Frame, frame);
    QFETCH(bool, withHome);
    QFETCH(double, expectedAltitude);
    QFETCH(State, expectedState);
    QFETCH(float, sliderMin);
    QFETCH(float, sliderMax);

    TestPorts p;
    p.appSettings->frame = frame;
    if (withHome) {
        QVERIFY(p.telemetry->_setHomePosition(_home));
    }
    QVERIFY(p.telemetry->_setPosition(_vehicle));
    auto goTo = *GoTo::createShared(p.appSettings, p.vehicleData, p.slider);
    // Without home the slider cannot be set up above it before a point exists.
    QCOMPARE(bool(goTo->initialize()), withHome);
    QVERIFY(p.slider->setValue(50));
    // The altitude 9999 must not survive: the action takes the horizontal position and works out
    // the altitude itself.
    QVERIFY(goTo->setCoordinate(QGeoCoordinate(47.40, 8.55, 9999)));
    QVERIFY(waitForState(*goTo, expectedState));
    if (frame == Frame::Hgt && !withHome) {
        // The slider was moved to the vehicle's altitude by the fallback.
        QCOMPARE(goTo->currentAltitudeFrame(), Frame::Msl);
    } else {
        // Set again so that the comparisons below start from 50, whatever placing the point has
        // done to the slider.
        QVERIFY(p.slider->setValue(50));
    }
    QVERIFY(goTo->coordinate());
    QCOMPARE(goTo->coordinate()->altitude(), expectedAltitude);
    QCOMPARE(p.slider->minimum(), sliderMin);
    QCOMPARE(p.slider->maximum(), sliderMax);
    QVERIFY(goTo->executable());

    const auto data = goTo->data().dynamicCast<GoToData>();
    QVERIFY(data);
    QVERIFY(data->isValid());
    QCOMPARE(data->coordinate().altitude(), expectedAltitude);

    // A move of the slider below the floor stays at the floor.
    QVERIFY(p.slider->setValue(sliderMin - 40));
    // A value out of range is not an error: setValue succeeds and stops at the limit, so 2 - 40 =
    // -38 gives 2 and 500 - 40 = 460 gives 500.
    QCOMPARE(p.slider->value(), sliderMin);
}

// With the terrain service failing, a height above ground cannot be resolved. The action switches
// to the sea-level frame, holds the vehicle's 500 m and makes that the slider's lower limit, so
// the fallback cannot lead to a descent.
void GeoActionsTest::terrainServiceFailureFallsBackToMsl()
{
    _bed.failing = true;
    TestPorts p;
    p.appSettings->frame = Frame::Agl;
    QVERIFY(p.telemetry->_setPosition(_vehicle));
    auto goTo = *GoTo::createShared(p.appSettings, p.vehicleData, p.slider);
    QVERIFY(goTo->initialize());
    QSignalSpy frames(goTo.data(), &GeoAction::altitudeFrameChanged);
    QVERIFY(goTo->setCoordinate(QGeoCoordinate(47.40, 8.55)));
    // No event has been processed since setCoordinate, so the pending state is still visible here.
    QCOMPARE(goTo->state(), State::WaitingForTerrain);
    QVERIFY(waitForState(*goTo, State::CompleteWithTerrainError));
    QCOMPARE(goTo->currentAltitudeFrame(), Frame::Msl);
    QVERIFY(!frames.isEmpty());
    // The last announcement counts, since others may come before the fallback is reached.
    QCOMPARE(frames.last().at(0).value<Frame>(), Frame::Msl);
    QCOMPARE(goTo->coordinate()->altitude(), 500.0);
    QCOMPARE(p.slider->minimum(), 500.0f);
}

// The distance is measured from the vehicle, and the point is judged again when the vehicle moves
// or a new limit is announced.
void GeoActionsTest::distanceLimits()
{
    TestPorts p;
    p.appSettings->maxDistanceValue = 100;
    QVERIFY(p.telemetry->_setHomePosition(_home));
    QVERIFY(p.telemetry->_setPosition(_vehicle));
    auto goTo = *GoTo::createShared(p.appSettings, p.vehicleData, p.slider);
    QVERIFY(goTo->initialize());

    // A small margin over the limit of 100 m is allowed: 100.05 m passes and 100.2 m does not.
    QVERIFY(goTo->setCoordinate(_vehicle.atDistanceAndAzimuth(100.05, 90)));
    QCOMPARE(goTo->state(), State::Complete);
    QVERIFY(goTo->setCoordinate(_vehicle.atDistanceAndAzimuth(100.2, 90)));
    QCOMPARE(goTo->state(), State::ErrorLocationTooFar);
    QVERIFY(!goTo->executable());
    // The point is still too far, yet the empty command port is what gets reported, so that check
    // comes first.
    QCOMPARE(errorOf(goTo->execute(QSharedPointer<IVehicleCommands>())), errorText(Code::VehicleIsNull));

    // The vehicle comes closer: the point is valid again without a new point.
    QSignalSpy states(goTo.data(), &Action::stateChanged);
    // Moving 50 m towards the point leaves about 50.2 m of the 100.2, well within the limit, and
    // the state changes once.
    QVERIFY(p.telemetry->_setPosition(_vehicle.atDistanceAndAzimuth(50, 90)));
    QCOMPARE(goTo->state(), State::Complete);
    QCOMPARE(states.count(), 1);

    // Without a vehicle position nothing is too far.
    p.appSettings->setMaxDistance(10);
    QCOMPARE(goTo->state(), State::ErrorLocationTooFar);
    QVERIFY(p.telemetry->_setPosition(std::nullopt));
    // Announces the unchanged limit a second time, which makes the action judge the point again,
    // now without a position to measure from.
    p.appSettings->setMaxDistance(10);
    QCOMPARE(goTo->state(), State::Complete);
}

// Repeated input has to be silent: setCoordinate and clearCoordinate announce a change, not a
// call.
void GeoActionsTest::samePointAndClearing()
{
    TestPorts p;
    QVERIFY(p.telemetry->_setHomePosition(_home));
    QVERIFY(p.telemetry->_setPosition(_vehicle));
    auto goTo = *GoTo::createShared(p.appSettings, p.vehicleData, p.slider);
    QVERIFY(goTo->initialize());
    const QGeoCoordinate point(47.40, 8.55);
    QVERIFY(goTo->setCoordinate(point));

    QSignalSpy coordinates(goTo.data(), &GeoAction::coordinateChanged);
    QSignalSpy states(goTo.data(), &Action::stateChanged);
    // Half a millimetre apart counts as the same point, so the call succeeds but neither signal is
    // sent.
    QVERIFY(goTo->setCoordinate(point.atDistanceAndAzimuth(0.0005, 0)));
    QCOMPARE(coordinates.count(), 0);
    QCOMPARE(states.count(), 0);

    goTo->clearCoordinate();
    QCOMPARE(goTo->state(), State::None);
    QCOMPARE(coordinates.count(), 1);
    // Clearing is announced with an invalid coordinate, which a listener has to test for before
    // using it.
    QVERIFY(!coordinates.first().at(0).value<QGeoCoordinate>().isValid());
    goTo->clearCoordinate();
    QCOMPARE(coordinates.count(), 1);

    QCOMPARE(errorOf(goTo->setCoordinate(QGeoCoordinate())), errorText(Code::CoordinateInvalid));
    // A go-to record without an altitude is not valid, so it is refused although its position is
    // good. The next record differs by having an altitude of 20.
    QCOMPARE(errorOf(goTo->setData(QSharedPointer<GoToData>::create(QGeoCoordinate(47.4, 8.55)))),
             errorText(Code::ActionDataIsInvalid));
    QVERIFY(goTo->setData(QSharedPointer<GoToData>::create(QGeoCoordinate(47.4, 8.55, 20))));
    // Only the horizontal point is taken; the altitude comes from the slider.
    QCOMPARE(goTo->coordinate()->altitude(), 400.0 + p.slider->value());
}

void GeoActionsTest::serviceCeilingCapsTarget()
{
    TestPorts p;
    QVERIFY(p.telemetry->_setHomePosition(_home));
    QVERIFY(p.telemetry->_setPosition(_vehicle));
    p.vehicleData->ceiling = std::optional<Altitude>(*Altitude::createHgt(50, _home.altitude()));
    auto goTo = *GoTo::createShared(p.appSettings, p.vehicleData, p.slider);
    QVERIFY(goTo->initialize());
    // The lower of the setting's 120 and the ceiling's 50 above home limits the slider.
    QCOMPARE(p.slider->maximum(), 50.0f);
    QVERIFY(goTo->setCoordinate(QGeoCoordinate(47.40, 8.55)));
    // 400 + 50 = 450: the target stops at the ceiling, below the vehicle's present 500 m.
    QCOMPARE(goTo->coordinate()->altitude(), 450.0);

    // Minimum above the ceiling: the range closes on the ceiling.
    p.appSettings->setLimits(60, 120);
    // A minimum of 60 lies above the ceiling of 50 and the ceiling wins, so the slider has no room
    // left to move.
    QCOMPARE(p.slider->minimum(), 50.0f);
    QCOMPARE(p.slider->maximum(), 50.0f);
}

// The fallback to the sea-level frame belongs to one point and must not stick to the action once
// the frame the user chose can be resolved.
void GeoActionsTest::newPointEndsFallback()
{
    TestPorts p;
    QVERIFY(p.telemetry->_setPosition(_vehicle));
    auto goTo = *GoTo::createShared(p.appSettings, p.vehicleData, p.slider);
    QVERIFY(goTo->setCoordinate(QGeoCoordinate(47.40, 8.55)));
    // The frame is above home and home is unknown, so the point is completed with the vehicle's
    // altitude.
    QCOMPARE(goTo->state(), State::CompleteWithTerrainError);
    // Home becomes known: the next point starts again from the user's frame.
    QVERIFY(p.telemetry->_setHomePosition(_home));
    // About 75 m from the first point, so it cannot be taken for the same one and ignored.
    QVERIFY(goTo->setCoordinate(QGeoCoordinate(47.40, 8.551)));
    QCOMPARE(goTo->currentAltitudeFrame(), Frame::Hgt);
    QCOMPARE(goTo->state(), State::Complete);
    // Back to the setting's 2, where the fallback uses the vehicle's 500.
    QCOMPARE(p.slider->minimum(), 2.0f);
}

void GeoActionsTest::recordEquality_data()
{
    using Make = MakeRecord;
    QTest::addColumn<Make>("a");
    QTest::addColumn<Make>("b");
    QTest::addColumn<bool>("equal");

    const QGeoCoordinate c(47.1, 8.5, 512);
    const QGeoCoordinate near = c.atDistanceAndAzimuth(0.05, 0);
    // Built from two numbers, so its altitude is NaN.
    QGeoCoordinate flat(47.1, 8.5);
    QTest::newRow("go-to 5 cm apart") << Make([=] { return QSharedPointer<GoToData>::create(c); })
                                      << Make([=] { return QSharedPointer<GoToData>::create(near); }) << true;
    // NaN is unequal to itself, so a record without altitude does not equal even an exact copy.
    QTest::newRow("go-to without altitude") << Make([=] { return QSharedPointer<GoToData>::create(flat); })
                                            << Make([=] { return QSharedPointer<GoToData>::create(flat); }) << false;
    // Both 0.0625 and the 0.125 of the next row are exact in binary floating point, so rounding
    // cannot move either row across the tolerance of 0.1.
    QTest::newRow("orbit radius within 0.1")
        << Make([=] { return QSharedPointer<OrbitData>::create(c, 80.0f, OrbitData::Direction::Clockwise); })
        << Make([=] { return QSharedPointer<OrbitData>::create(c, 80.0625f, OrbitData::Direction::Clockwise); })
        << true;
    QTest::newRow("orbit radius 0.125 apart")
        << Make([=] { return QSharedPointer<OrbitData>::create(c, 80.0f, OrbitData::Direction::Clockwise); })
        << Make([=] { return QSharedPointer<OrbitData>::create(c, 80.125f, OrbitData::Direction::Clockwise); })
        << false;
    QTest::newRow("orbit opposite directions")
        << Make([=] { return QSharedPointer<OrbitData>::create(c, 80.0f, OrbitData::Direction::Clockwise); })
        << Make([=] { return QSharedPointer<OrbitData>::create(c, 80.0f, OrbitData::Direction::CounterClockwise); })
        << false;
    // The kind of record counts as well: the same orbit values in another class are not equal.
    QTest::newRow("orbit and VTOL takeoff of the same orbit")
        << Make([=] { return QSharedPointer<OrbitData>::create(c, 80.0f, OrbitData::Direction::Clockwise); })
        << Make([=] {
               return QSharedPointer<VtolTakeoffData>::create(c, c, 80.0f, OrbitData::Direction::Clockwise);
           })
        << false;
    // The loiter orbit decides. The second takeoff starts 300 m further north and carries its own
    // altitude, and neither makes a difference.
    QTest::newRow("VTOL takeoffs from different places")
        << Make([=] {
               return QSharedPointer<VtolTakeoffData>::create(c, c, 80.0f, OrbitData::Direction::Clockwise);
           })
        << Make([=] {
               return QSharedPointer<VtolTakeoffData>::create(*Altitude::createRtv(30, 500.0f),
                                                              c.atDistanceAndAzimuth(300, 0), c, 80.0f,
                                                              OrbitData::Direction::Clockwise);
           })
        << true;
}

// Both orders are compared because the operator has to be symmetric, also between records of
// different classes.
void GeoActionsTest::recordEquality()
{
    using Make = MakeRecord;
    QFETCH(Make, a);
    QFETCH(Make, b);
    QFETCH(bool, equal);
    QCOMPARE(*a() == *b(), equal);
    QCOMPARE(*b() == *a(), equal);
}

// Range checks, signals and the adapter of an orbit that has no point yet.
void GeoActionsTest::orbitRadiusAndDirection()
{
    TestPorts p;
    // An orbit can be created without a slider, which GoTo refuses in
    // goToStartsFromReportedTarget.
    auto orbit = *Orbit::createShared(p.appSettings, p.vehicleData, QSharedPointer<AltitudeSlider>());
    QCOMPARE(orbit->radius(), 80.0f);
    QSignalSpy radii(orbit.data(), &Orbit::radiusChanged);
    QSignalSpy directions(orbit.data(), &Orbit::directionChanged);
    QVERIFY(orbit->setRadius(1000));
    QVERIFY(orbit->setRadius(1000));
    // The radius is announced on each accepted call, even for the same value; the direction
    // further down is announced on a change only.
    QCOMPARE(radii.count(), 2);
    QCOMPARE(errorOf(orbit->setRadius(1001)), errorText(Code::ValueOutOfRange));
    QCOMPARE(errorOf(orbit->setRadius(qQNaN())), errorText(Code::ValueIsNan));
    // Neither of the two refused values has replaced the last good one.
    QCOMPARE(orbit->radius(), 1000.0f);
    QCOMPARE(errorOf(orbit->setDirection(OrbitData::Direction::None)), errorText(Code::ValueOutOfRange));
    QVERIFY(orbit->setDirection(OrbitData::Direction::CounterClockwise));
    QVERIFY(orbit->setDirection(OrbitData::Direction::CounterClockwise));
    QCOMPARE(directions.count(), 1);

    // The adapter is a view of the action: radius and limit are read from it, and a change of
    // direction is written back to it.
    OrbitUiAdapter adapter(orbit, Milliseconds(0));
    QCOMPARE(adapter.radius()->real(), 1000.0);
    QCOMPARE(adapter.radius()->max(), 1000.0);
    QVERIFY(!adapter.clockwise());
    adapter.setClockwise(true);
    QCOMPARE(orbit->direction(), OrbitData::Direction::Clockwise);

    // The port's own error is not passed on; creation reports that the default radius is missing.
    p.vehicleData->loiterRadius = tl::make_unexpected(util::Error(Code::VehicleDataUnavailable));
    QCOMPARE(errorOf(Orbit::createShared(p.appSettings, p.vehicleData, p.slider)),
             errorText(Code::DefaultRadiusNotAvailable));
}

// setData is all or nothing for an orbit: kind of record, radius and direction all have to be
// acceptable before the first value is stored.
void GeoActionsTest::orbitRefusedRecordChangesNothing()
{
    TestPorts p;
    QVERIFY(p.telemetry->_setHomePosition(_home));
    QVERIFY(p.telemetry->_setPosition(_vehicle));
    auto orbit = *Orbit::createShared(p.appSettings, p.vehicleData, p.slider);
    QVERIFY(orbit->initialize());
    const QGeoCoordinate centre(47.40, 8.55);
    QVERIFY(orbit->setCoordinate(centre));

    const QGeoCoordinate elsewhere(47.41, 8.56, 600);
    // A record whose radius the vehicle cannot fly, and one without direction: the
    // orbit keeps its centre, radius and direction.
    QCOMPARE(errorOf(orbit->setData(QSharedPointer<OrbitData>::create(elsewhere, 5000.0f,
                                                                      OrbitData::Direction::Clockwise))),
             errorText(Code::ValueOutOfRange));
    // A radius of 100 would be accepted, so the missing direction alone refuses the whole record.
    QCOMPARE(errorOf(orbit->setData(QSharedPointer<OrbitData>::create(elsewhere, 100.0f,
                                                                      OrbitData::Direction::None))),
             errorText(Code::ActionDataIsInvalid));
    QCOMPARE(errorOf(orbit->setData(QSharedPointer<GoToData>::create(elsewhere))),
             errorText(Code::ActionDataIsInvalid));
    // distanceTo ignores altitude, so this compares the horizontal centre.
    QVERIFY(orbit->coordinate()->distanceTo(centre) < 0.01);
    QCOMPARE(orbit->radius(), 80.0f);

    QVERIFY(orbit->setData(QSharedPointer<OrbitData>::create(elsewhere, 150.0f,
                                                             OrbitData::Direction::CounterClockwise)));
    QVERIFY(orbit->coordinate()->distanceTo(elsewhere) < 0.01);
    QCOMPARE(orbit->radius(), 150.0f);
    QCOMPARE(orbit->direction(), OrbitData::Direction::CounterClockwise);
}

// Two sources can fill a new orbit. A report of the orbit being flown gives radius and direction
// but no centre; a flight task gives the centre as well.
void GeoActionsTest::orbitStartsFromFlightTaskOrReport()
{
    TestPorts p;
    QVERIFY(p.telemetry->_setHomePosition(_home));
    QVERIFY(p.telemetry->_setPosition(_vehicle));
    const QGeoCoordinate centre(47.40, 8.55, 480);
    p.telemetry->_setOrbitExecutionStatus(
        QSharedPointer<OrbitData>::create(centre, 200.0f, OrbitData::Direction::CounterClockwise));
    auto fromReport = *Orbit::createShared(p.appSettings, p.vehicleData, p.slider);
    QVERIFY(fromReport->initialize());
    QCOMPARE(fromReport->radius(), 200.0f);
    QCOMPARE(fromReport->direction(), OrbitData::Direction::CounterClockwise);
    QVERIFY(!fromReport->coordinate());

    // The report with 200 is still in place, so a radius of 300 shows that the task takes
    // precedence.
    p.telemetry->_setFlightTask(QSharedPointer<OrbitData>::create(centre, 300.0f, OrbitData::Direction::Clockwise));
    auto fromTask = *Orbit::createShared(p.appSettings, p.vehicleData, p.slider);
    QVERIFY(fromTask->initialize());
    QCOMPARE(fromTask->radius(), 300.0f);
    QVERIFY(fromTask->coordinate());
    QVERIFY(fromTask->coordinate()->distanceTo(centre) < 0.01);
}

// A go-to takes its starting point from the flight task only if that task is a go-to as well; an
// orbit's centre is not a place to fly to.
void GeoActionsTest::goToStartsFromReportedTarget()
{
    TestPorts p;
    QVERIFY(p.telemetry->_setHomePosition(_home));
    QVERIFY(p.telemetry->_setPosition(_vehicle));
    const QGeoCoordinate target(47.40, 8.55, 450);
    p.telemetry->_setFlightTask(QSharedPointer<OrbitData>::create(target, 80.0f, OrbitData::Direction::Clockwise));
    auto notFromOrbit = *GoTo::createShared(p.appSettings, p.vehicleData, p.slider);
    QVERIFY(notFromOrbit->initialize());
    QVERIFY(!notFromOrbit->coordinate());
    QCOMPARE(notFromOrbit->state(), State::None);

    p.telemetry->_setFlightTask(QSharedPointer<GoToData>::create(target));
    auto goTo = *GoTo::createShared(p.appSettings, p.vehicleData, p.slider);
    QVERIFY(goTo->initialize());
    QVERIFY(goTo->coordinate());
    QVERIFY(goTo->coordinate()->distanceTo(target) < 0.01);

    // A boat works with the horizontal point only.
    p.vehicleData->_setStaticVehicleType(VehicleData::StaticVehicleType::Boat);
    // The flight task is the same as before, so the difference to the previous action comes from
    // the vehicle type.
    auto boat = *GoTo::createShared(p.appSettings, p.vehicleData, p.slider);
    QVERIFY(boat->initialize());
    QVERIFY(boat->coordinate2dOnly());
    QCOMPARE(boat->state(), State::Complete);
    const auto data = boat->data().dynamicCast<GeoActionData>();
    // For an action without altitude a NaN is valid, unlike in the go-to record refused in
    // samePointAndClearing.
    QVERIFY(data->isValid());
    QVERIFY(std::isnan(data->coordinate().altitude()));

    // The slider is required even here, where the vehicle is still a boat and no altitude is used.
    QCOMPARE(errorOf(GoTo::createShared(p.appSettings, p.vehicleData, QSharedPointer<AltitudeSlider>())),
             errorText(Code::InvalidArgument));
}

// The target is the slider value added to the vehicle's altitude. It follows later position
// reports and, unlike a go-to above home, does not depend on where home is.
void GeoActionsTest::takeoffFollowsVehicleAltitude()
{
    TestPorts p;
    QVERIFY(p.telemetry->_setHomePosition(_home));
    QCOMPARE(errorOf(MultiRotorTakeoff::createShared(p.appSettings, p.vehicleData, p.slider).value()->initialize()),
             errorText(Code::VehiclePositionUnavailable));
    QVERIFY(p.telemetry->_setPosition(_vehicle));
    auto takeoff = *MultiRotorTakeoff::createShared(p.appSettings, p.vehicleData, p.slider);
    QVERIFY(takeoff->initialize());
    // The slider's frame reads as above home although the value is counted from the vehicle: 500 +
    // 10 = 510, not 410.
    QCOMPARE(p.slider->altitudeFrame(), Frame::Hgt);
    QVERIFY(p.slider->setValue(10));
    QCOMPARE(takeoff->coordinate()->altitude(), 510.0);
    QCOMPARE(takeoff->state(), State::Complete);

    // Reports a new altitude at the same place and returns the target that results. The calls
    // build on one another, so their order matters.
    auto altitudeAt = [&](double vehicleAltitude) {
        QGeoCoordinate moved = _vehicle;
        moved.setAltitude(vehicleAltitude);
        // QVERIFY returns without a value on failure, which a lambda returning a double does not
        // permit; the inner lambda returns void.
        [&] { QVERIFY(p.telemetry->_setPosition(moved)); }();
        return takeoff->coordinate()->altitude();
    };
    QVERIFY(std::abs(altitudeAt(500.5) - 510.5) < 0.01);
    // Below 0.1 m of change the target stays; from 0.1 m it follows.
    QVERIFY(std::abs(altitudeAt(500.55) - 510.5) < 0.01);
    // The change is measured from 500.5, the altitude last used, and not from the skipped 500.55.
    // It has reached 0.1 m, so the target becomes 510.6.
    QVERIFY(std::abs(altitudeAt(500.6) - 510.6) < 0.01);

    // Losing the position forgets the last altitude: the next report recomputes.
    QVERIFY(p.telemetry->_setPosition(std::nullopt));
    // 500.62 is just 0.02 m from the last altitude used and would have been skipped had the
    // position not been lost in between.
    QVERIFY(std::abs(altitudeAt(500.62) - 510.62) < 0.01);

    // A new home does not touch the takeoff.
    QVERIFY(p.telemetry->_setHomePosition(QGeoCoordinate(47.3, 8.5, 100)));
    QVERIFY(std::abs(takeoff->coordinate()->altitude() - 510.62) < 0.01);
}

// Takeoff limits relative to the vehicle replace those of the app settings: the slider runs from 1
// to 100 instead of 2 to 120.
void GeoActionsTest::takeoffLimitsRelativeToVehicle()
{
    TestPorts p;
    QVERIFY(p.telemetry->_setHomePosition(_home));
    QVERIFY(p.telemetry->_setPosition(_vehicle));
    p.vehicleData->minTakeoff = std::optional<Altitude>(*Altitude::createRtv(1, 500.0f));
    p.vehicleData->maxTakeoff = std::optional<Altitude>(*Altitude::createRtv(100, 500.0f));
    auto takeoff = *MultiRotorTakeoff::createShared(p.appSettings, p.vehicleData, p.slider);
    QVERIFY(takeoff->initialize());
    QCOMPARE(p.slider->minimum(), 1.0f);
    QCOMPARE(p.slider->maximum(), 100.0f);

    // 501 m above sea level is 1 m above the vehicle, the same height as before, yet the limit is
    // refused for its frame and not converted.
    p.vehicleData->minTakeoff = std::optional<Altitude>(*Altitude::createMsl(501));
    auto wrongFrame = *MultiRotorTakeoff::createShared(p.appSettings, p.vehicleData, p.slider);
    QVERIFY(!wrongFrame->initialize());
    QCOMPARE(wrongFrame->state(), State::Error);
}

// This action has no point to choose: it takes the one of the flight task, keeps following later
// tasks and lets the slider set the altitude.
void GeoActionsTest::changeAltitudeOverFlightTask()
{
    TestPorts p;
    QVERIFY(p.telemetry->_setHomePosition(_home));
    auto none = *ChangeAltitude::createShared(p.appSettings, p.vehicleData, p.slider);
    // This error is a plain text instead of a code, so the comparison depends on its exact
    // wording.
    QCOMPARE(errorOf(none->initialize()), QStringLiteral("No flightask or current position available"));
    QVERIFY(!none->coordinate());

    QVERIFY(p.telemetry->_setPosition(_vehicle));
    // 460 m is 60 above the home at 400. The point is about 2.7 km from the vehicle, past the
    // default limit of 1000 m.
    const QGeoCoordinate target(47.42, 8.56, 460);
    p.telemetry->_setFlightTask(QSharedPointer<GoToData>::create(target));
    auto change = *ChangeAltitude::createShared(p.appSettings, p.vehicleData, p.slider);
    QVERIFY(change->initialize());
    QVERIFY(change->coordinate()->distanceTo(target) < 0.01);
    // The slider starts at the task's altitude, above home.
    QCOMPARE(p.slider->value(), 60.0f);
    // Far from the vehicle, yet never too far.
    QCOMPARE(change->state(), State::Complete);

    // A later task moves point and slider together: 430 - 400 = 30.
    const QGeoCoordinate next(47.50, 8.60, 430);
    p.telemetry->_setFlightTask(QSharedPointer<GoToData>::create(next));
    QVERIFY(change->coordinate()->distanceTo(next) < 0.01);
    QCOMPARE(p.slider->value(), 30.0f);
    p.telemetry->_setFlightTask(QSharedPointer<ActionData>());
    // The end of the task does not clear the action: the last point stays.
    QVERIFY(change->coordinate()->distanceTo(next) < 0.01);

    const auto data = change->data().dynamicCast<ChangeAltitudeData>();
    QVERIFY(data);
    // The record keeps the slider's own terms, 30 above home, and not the 430 above sea level.
    QCOMPARE(data->altitude()->frame(), Frame::Hgt);
    QCOMPARE(data->altitude()->value(), 30.0f);
}

void GeoActionsTest::homeOnTerrain()
{
    TestPorts p;
    QVERIFY(p.telemetry->_setHomePosition(_home));
    QVERIFY(p.telemetry->_setPosition(_vehicle));
    auto home = *HomePosition::createShared(p.appSettings, p.vehicleData);
    QVERIFY(home->initialize());
    QVERIFY(waitForState(*home, State::Complete));
    QCOMPARE(home->coordinate()->altitude(), 432.5);
    QVERIFY(home->info().isEmpty());

    // Far away, still a place for home.
    QVERIFY(home->setCoordinate(_vehicle.atDistanceAndAzimuth(50000, 45)));
    QVERIFY(waitForState(*home, State::Complete));
    p.appSettings->mobileOperations = true;
    QCOMPARE(home->info(), QStringLiteral("Manually setting Home Position will disable Mobile Operations"));

    // Executing ends mobile operations before the command goes out, whatever becomes
    // of the command (this vehicle has no link to send it on).
    auto port = *Px4VehicleCommands::createShared(_bed.vehicle(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR));
    (void)home->execute(port);
    QVERIFY(!p.appSettings->mobileOperations);
    QVERIFY(home->info().isEmpty());
}

// Without terrain, the altitude can come from two other sources: the present home, if the point is
// at that place, or a value typed by the user.
void GeoActionsTest::homeWithoutTerrainNeedsTypedAltitude()
{
    _bed.failing = true;
    TestPorts p;
    QVERIFY(p.telemetry->_setHomePosition(_home));
    QVERIFY(p.telemetry->_setPosition(_vehicle));
    auto home = *HomePosition::createShared(p.appSettings, p.vehicleData);
    GeoActionUiAdapter adapter(home, std::chrono::milliseconds(0));

    // At the current home its altitude is known.
    QVERIFY(home->initialize());
    QVERIFY(waitForState(*home, State::CompleteWithTerrainError));
    QCOMPARE(home->coordinate()->altitude(), 400.0);

    // Elsewhere the ground is unknown: no home at sea level, the action waits for an
    // altitude.
    const QGeoCoordinate elsewhere = _home.atDistanceAndAzimuth(300, 90);
    // The present home's 400 m says nothing about the ground 300 m away, so it must not be reused
    // there.
    QCOMPARE(errorOf(home->setCoordinate(elsewhere)), errorText(Code::AltitudeUnavailable));
    QCOMPARE(home->state(), State::Error);
    QVERIFY(!home->executable());

    adapter.setPriorityAltitude(612.7f);
    // One metre beside the refused point, so this counts as a new point and is worked out with the
    // typed altitude.
    QVERIFY(home->setCoordinate(elsewhere.atDistanceAndAzimuth(1, 0)));
    QVERIFY(waitForState(*home, State::CompleteWithTerrainError));
    // The typed value passes through a float, which holds 612.7 with an error of about 0.00001,
    // hence the tolerance.
    QVERIFY(std::abs(home->coordinate()->altitude() - 612.7) < 0.001);
    // NaN takes the typed altitude back.
    adapter.setPriorityAltitude(qQNaN());
}

void GeoActionsTest::typedAltitudeOutlivesTheEntrysCall_data()
{
    // terrainFails chooses how the lookup ends; pointSetFirst visits the point once before the
    // altitude is typed for it.
    QTest::addColumn<bool>("terrainFails");
    QTest::addColumn<bool>("pointSetFirst");
    QTest::newRow("new point, the terrain service fails later") << true << false;
    QTest::newRow("new point, the terrain answers later") << false << false;
    QTest::newRow("point set first, altitude typed after") << true << true;
}

// The coordinate entry gives a typed altitude for the point it writes, then takes the
// priority back at once; the terrain answers only later. The typed altitude stays the
// home's, also when only the altitude was typed for a point already set.
void GeoActionsTest::typedAltitudeOutlivesTheEntrysCall()
{
    QFETCH(bool, terrainFails);
    QFETCH(bool, pointSetFirst);
    _bed.failing = terrainFails;
    TestPorts p;
    QVERIFY(p.telemetry->_setHomePosition(_home));
    QVERIFY(p.telemetry->_setPosition(_vehicle));
    auto home = *HomePosition::createShared(p.appSettings, p.vehicleData);
    GeoActionUiAdapter adapter(home, std::chrono::milliseconds(0));
    QVERIFY(home->initialize());
    QVERIFY(waitForState(*home, terrainFails ? State::CompleteWithTerrainError : State::Complete));
    // The state reached at the first point depends on the terrain, and the later points are
    // expected to end in the same one.
    const State settled = home->state();

    // Far enough for terrain of its own, which no earlier query brought.
    const QGeoCoordinate elsewhere = _home.atDistanceAndAzimuth(20000, 90);
    if (pointSetFirst) {
        (void)home->setCoordinate(elsewhere);
        // The point may be refused at this stage, as its ground is unknown. What matters is that
        // its lookup has ended before the altitude is typed.
        QTRY_VERIFY(home->state() != State::WaitingForTerrain && home->state() != State::InProgress);
    }
    // The three calls follow one another without returning to the event loop here, so the typed
    // altitude is withdrawn again before a late terrain answer is handled.
    adapter.setPriorityAltitude(612.7f);
    (void)home->setCoordinate(elsewhere);
    adapter.setPriorityAltitude(qQNaN());
    QVERIFY(waitForState(*home, settled));
    QVERIFY(home->coordinate());
    QVERIFY2(std::abs(home->coordinate()->altitude() - 612.7) < 0.001, qPrintable(QString::number(home->coordinate()->altitude())));
    QVERIFY(home->executable());

    // A point moved without an altitude takes the ground's again.
    (void)home->setCoordinate(_home);
    // Back at home the altitude is the known 400 or the terrain's 432.5, both far from 612.7.
    // Altitude and state are tested together because the state alone could match before the new
    // point has been worked out.
    QTRY_VERIFY(home->state() == settled && home->coordinate() && std::abs(home->coordinate()->altitude() - 612.7) > 1.0);
}

// Arming decides the kind of estimate. In the air the user has to give a horizontal point; on the
// ground the point is filled in at the vehicle's position and takes the terrain height.
void GeoActionsTest::vehiclePositionModes()
{
    TestPorts p;
    QVERIFY(p.telemetry->_setPosition(_vehicle));
    p.telemetry->_setArmed(true);
    auto inAir = *VehiclePosition::createShared(p.appSettings, p.vehicleData);
    QVERIFY(inAir->initialize());
    QVERIFY(inAir->coordinate2dOnly());
    QCOMPARE(inAir->state(), State::WaitingForUserCoordinate);
    // 5 km is past the default limit of 1000 m, which is not applied to this action.
    QVERIFY(inAir->setCoordinate(_vehicle.atDistanceAndAzimuth(5000, 0)));
    QCOMPARE(inAir->state(), State::Complete);

    // A second action is created after disarming, because the first one was set up for a vehicle
    // in the air.
    p.telemetry->_setArmed(false);
    auto onGround = *VehiclePosition::createShared(p.appSettings, p.vehicleData);
    QVERIFY(onGround->initialize());
    QVERIFY(!onGround->coordinate2dOnly());
    QVERIFY(waitForState(*onGround, State::Complete));
    // The terrain height is used and not the 500 m the vehicle reports.
    QCOMPARE(onGround->coordinate()->altitude(), 432.5);
}

// The counterpart of the home test, with the vehicle's own altitude as the value known at one
// place.
void GeoActionsTest::vehiclePositionWithoutTerrainNeedsTypedAltitude()
{
    _bed.failing = true;
    TestPorts p;
    QVERIFY(p.telemetry->_setPosition(_vehicle));
    auto position = *VehiclePosition::createShared(p.appSettings, p.vehicleData);
    QVERIFY(position->initialize());
    // Where the vehicle is its altitude is known.
    QVERIFY(waitForState(*position, State::CompleteWithTerrainError));
    QCOMPARE(position->coordinate()->altitude(), 500.0);
    // Elsewhere the estimate does not claim sea level: it waits for a typed altitude.
    QCOMPARE(errorOf(position->setCoordinate(_vehicle.atDistanceAndAzimuth(200, 0))),
             errorText(Code::AltitudeUnavailable));
    // The refused point leaves the action in Error; a later point whose altitude is known makes it
    // executable again.
    QCOMPARE(position->state(), State::Error);
    // Given to the action directly and not withdrawn, unlike the altitude typed through the
    // adapter in the home tests.
    position->setPriorityAltitude(*Altitude::createMsl(480));
    QVERIFY(position->setCoordinate(_vehicle.atDistanceAndAzimuth(201, 0)));
    QCOMPARE(position->coordinate()->altitude(), 480.0);
    QVERIFY(position->executable());
}

// The dial starts opposite to the reported direction, reduced to one turn. The speed is cut off at
// 0 below, and its maximum grows with strong wind.
void GeoActionsTest::windStart_data()
{
    QTest::addColumn<double>("reportedDirection");
    QTest::addColumn<double>("reportedSpeed");
    QTest::addColumn<float>("direction");
    QTest::addColumn<float>("speed");
    QTest::addColumn<float>("maximum");

    // 90 + 180 = 270. A speed of 57 raises the maximum from 60 to 62, while the 50 of the next row
    // leaves it at 60.
    QTest::newRow("east") << 90.0 << 57.0 << 270.0f << 57.0f << 62.0f;
    QTest::newRow("west") << 270.0 << 50.0 << 90.0f << 50.0f << 60.0f;
    // 180 + 180 = 360 is kept and not turned into 0.
    QTest::newRow("south stays on the dial's end") << 180.0 << 3.0 << 360.0f << 3.0f << 60.0f;
    QTest::newRow("minus 90") << -90.0 << 3.0 << 90.0f << 3.0f << 60.0f;
    // -270 + 180 = -90, which one full turn brings to 270.
    QTest::newRow("below minus 180") << -270.0 << 3.0 << 270.0f << 3.0f << 60.0f;
    // 450 + 180 = 630, and 630 - 360 = 270.
    QTest::newRow("beyond a full turn") << 450.0 << 3.0 << 270.0f << 3.0f << 60.0f;
    QTest::newRow("negative speed is calm") << 10.0 << -4.0 << 190.0f << 0.0f << 60.0f;
    // NaN in both values gives a start at 0, so no NaN reaches a slider.
    QTest::newRow("nothing reported") << qQNaN() << qQNaN() << 0.0f << 0.0f << 60.0f;
}

void GeoActionsTest::windStart()
{
    QFETCH(double, reportedDirection);
    QFETCH(double, reportedSpeed);
    QFETCH(float, direction);
    QFETCH(float, speed);
    QFETCH(float, maximum);
    // Qualified, because inside the class the plain name means this test function.
    const WindStart start = guided_actions::windStart(reportedDirection, reportedSpeed);
    QCOMPARE(start.direction, direction);
    QCOMPARE(start.speed, speed);
    QCOMPARE(start.maximum, maximum);
}

// Start values are taken while an action is created, so facts and port values are set before the
// createShared call that should see them.
void GeoActionsTest::speedAndWindSliders()
{
    Vehicle* vehicle = _bed.vehicle(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
    TestPorts p(vehicle);
    vehicle->windFactGroup()->getFact(QStringLiteral("direction"))->setRawValue(-270.0);
    vehicle->windFactGroup()->getFact(QStringLiteral("speed"))->setRawValue(-1.0);
    auto wind = ChangeWind::createShared(p.vehicleData);
    QVERIFY2(wind, qPrintable(errorOf(wind)));
    // The reported -270 and -1 become 270 and 0, in line with the rows of windStart.
    QCOMPARE((*wind)->windDirectionSlider()->value(), 270.0f);
    QCOMPARE((*wind)->windSpeedSlider()->value(), 0.0f);
    // The line break and the spaces belong to the label and are compared too.
    QCOMPARE((*wind)->windSpeedSlider()->label(), QStringLiteral("Wind\n Speed "));
    ChangeWindUiAdapter windAdapter(*wind, Milliseconds(0));
    QVERIFY(windAdapter.windSlider());
    QVERIFY(windAdapter.windDirectionSlider());

    // The type has to be set first, as it picks the wording of the label: a fixed wing changes its
    // airspeed.
    p.vehicleData->_setDynamicVehicleType(VehicleData::DynamicVehicleType::FixedWing);
    auto speed = *ChangeSpeed::createShared(p.vehicleData);
    QCOMPARE(speed->speedSlider()->label(), QStringLiteral("Change\nAirspeed"));
    QCOMPARE(speed->speedSlider()->value(), 5.0f);
    QCOMPARE(speed->speedSlider()->maximum(), 10.0f);
    // A failing speed port surfaces as invalid slider settings, not as the port's own code.
    p.vehicleData->speed = tl::make_unexpected(util::Error(Code::ValueIsNan));
    QCOMPARE(errorOf(ChangeSpeed::createShared(p.vehicleData)), errorText(Code::SliderInvalidSettings));

    // A heading fact at a full turn starts the dial at north.
    vehicle->heading()->setRawValue(360.0);
    auto heading = VehicleHeading::createShared(p.vehicleData);
    QVERIFY2(heading, qPrintable(errorOf(heading)));
    // Unlike the wind dial, which can start at 360, the heading dial starts at 0 for a full turn.
    QCOMPARE((*heading)->headingSlider()->value(), 0.0f);
    QCOMPARE(errorOf(VehicleHeading::createShared(QSharedPointer<VehicleData>())), errorText(Code::NullArgument));
}

// Compares the command actions with their catalogue entries, found by id. A new command action is
// covered here once it is added to the list.
void GeoActionsTest::commandActionCatalogue()
{
    TestPorts p;
    const QList<QSharedPointer<Action>> actions{
        *Rtl::createShared(nullptr),         *Land::createShared(nullptr),
        *LandAbort::createShared(nullptr),   *StartMission::createShared(nullptr),
        *ContinueMission::createShared(nullptr), *ResumeMission::createShared(nullptr),
        *ResumeMissionUpload::createShared(nullptr), *SetWaypoint::createShared(nullptr),
        *Arm::createShared(nullptr),         *Disarm::createShared(nullptr),
        *EmergencyStop::createShared(nullptr), *Pause::createShared(nullptr),
        *VtolTransitionToAero::createShared(nullptr), *VtolTransitionToHover::createShared(nullptr),
        *AltitudeFlightMode::createShared(nullptr), *Abort::createShared(p.appSettings),
    };
    for (const auto& action : actions) {
        const ActionCatalogueEntry* entry = actionCatalogueEntry(action->id());
        QVERIFY(entry);
        // The meta object gives the name with its namespace. A class without its own Q_OBJECT
        // would report the name of its base class and fail here.
        QCOMPARE(action->metaObject()->className(), QByteArray("guided_actions::") + entry->className);
        QCOMPARE(action->name(), QString::fromLatin1(entry->name));
        QCOMPARE(action->executionPolicy(), entry->policy);
        QCOMPARE(action->advancedModeOnly(), entry->advancedModeOnly);
        // These actions are ready from creation, before initialize is called, and initialize must
        // not take that away.
        QCOMPARE(action->state(), State::Complete);
        QVERIFY(action->initialize());
        QVERIFY(action->executable());
    }
    QCOMPARE(errorOf(Abort::createShared(QSharedPointer<AppSettingsData>())), errorText(Code::InvalidArgument));
}

void GeoActionsTest::takeoffBands_data()
{
    QTest::addColumn<bool>("fixedWing");
    QTest::addColumn<double>("heading");
    QTest::addColumn<double>("minHeading");
    QTest::addColumn<double>("maxHeading");
    // The band reaches 75 degrees to each side of the heading: 90 - 75 = 15 and 90 + 75 = 165.
    QTest::newRow("VTOL heading 90") << false << 90.0 << 15.0 << 165.0;
    // 10 - 75 = -65 stays negative: the band is not wrapped at north, which keeps the minimum
    // below the maximum.
    QTest::newRow("VTOL heading 10") << false << 10.0 << -65.0 << 85.0;
    // A fixed wing has 90 degrees to each side, so the same heading gives -80 to 100.
    QTest::newRow("fixed wing heading 10") << true << 10.0 << -80.0 << 100.0;
}

// Takes a takeoff from creation to its record. Creation needs the heading and initialize needs the
// position; after the failed attempt the same object can be initialized again once the position is
// there.
void GeoActionsTest::takeoffBands()
{
    QFETCH(bool, fixedWing);
    QFETCH(double, heading);
    QFETCH(double, minHeading);
    QFETCH(double, maxHeading);

    TestPorts p;
    p.vehicleData->loiterRadius = ConstrainedValue<float>{120.0f, 50.0f, 500.0f};
    QVERIFY(p.telemetry->_setHomePosition(_home));
    QCOMPARE(errorOf(VtolTakeoff::createShared(p.appSettings, p.vehicleData, p.slider)),
             errorText(Code::VehicleHeadingUnavailable));
    QVERIFY(p.telemetry->_setHeading(heading));
    // Holds either kind, so both go through the same checks; the id of the record tells them apart
    // at the end.
    QSharedPointer<VtolTakeoff> takeoff;
    if (fixedWing) {
        takeoff = *FixedWingTakeoff::createShared(p.appSettings, p.vehicleData, p.slider);
    } else {
        takeoff = *VtolTakeoff::createShared(p.appSettings, p.vehicleData, p.slider);
    }
    // The port's minimum of 50 is used and not its start value of 120, and 120 is refused although
    // the port's range reaches 500.
    QCOMPARE(takeoff->radius(), 50.0f);
    QCOMPARE(errorOf(takeoff->setRadius(120)), errorText(Code::ValueOutOfRange));
    // For the radius of 50 the limits of 75 and 200 are 1.5 and 4 times the radius, and the centre
    // placed by initialize below lies at twice the radius.
    QCOMPARE(takeoff->loiterDistance().minimum, 75.0);
    QCOMPARE(takeoff->loiterDistance().maximum, 200.0);
    QCOMPARE(takeoff->loiterHeading().minimum, minHeading);
    QCOMPARE(takeoff->loiterHeading().maximum, maxHeading);
    QVERIFY(!takeoff->mapClicksEnabled());

    QCOMPARE(errorOf(takeoff->initialize()), errorText(Code::VehiclePositionUnavailable));
    QVERIFY(p.telemetry->_setPosition(_vehicle));
    QVERIFY(takeoff->initialize());
    const auto centre = takeoff->coordinate();
    QVERIFY(centre);
    // initialize places the loiter centre itself, straight ahead of the vehicle along its heading.
    QVERIFY(std::abs(_vehicle.distanceTo(*centre) - 100.0) < 0.01);
    QVERIFY(std::abs(_vehicle.azimuthTo(*centre) - heading) < 0.01);
    QCOMPARE(takeoff->state(), State::Complete);

    // Beyond 75 degrees of the vehicle's heading no point is taken, whatever the band.
    QCOMPARE(errorOf(takeoff->setCoordinate(_vehicle.atDistanceAndAzimuth(150, heading + 80))),
             errorText(Code::ValueOutOfRange));
    // The refused point was 150 m away, inside the distance limits, so the 80 degrees were the
    // cause, also for the fixed wing whose band reaches 90. The old centre stays.
    QVERIFY(takeoff->coordinate()->distanceTo(*centre) < 0.01);

    const auto data = takeoff->data().dynamicCast<VtolTakeoffData>();
    QVERIFY(data);
    // Each takeoff's record carries its own identifier.
    QCOMPARE(data->id(), fixedWing ? Action::Id::FixedWingTakeoff : Action::Id::VtolTakeoff);
    QVERIFY(data->isValid());
    QCOMPARE(data->transitionAltitude()->frame(), Frame::Rtv);
}

// North must not split the band: headings are kept continuous around that of the vehicle and may
// pass 360.
void GeoActionsTest::takeoffPointAcrossNorth()
{
    TestPorts p;
    QVERIFY(p.telemetry->_setHomePosition(_home));
    QVERIFY(p.telemetry->_setPosition(_vehicle));
    QVERIFY(p.telemetry->_setHeading(350.0));
    auto takeoff = *VtolTakeoff::createShared(p.appSettings, p.vehicleData, p.slider);
    QVERIFY(takeoff->initialize());
    // A point at 10 degrees is 20 degrees right of a heading of 350.
    QVERIFY(takeoff->setCoordinate(_vehicle.atDistanceAndAzimuth(60, 10)));
    // 350 + 20 = 370, which fits between the limits 275 and 425; the same direction written as 10
    // would fall outside them.
    QVERIFY(std::abs(takeoff->loiterHeading().value - 370.0) < 0.01);
    QCOMPARE(takeoff->state(), State::Complete);
    VtolTakeoffUiAdapter adapter(takeoff, Milliseconds(0));
    QCOMPARE(adapter.minLoiterHeading(), 275.0);
    QCOMPARE(adapter.maxLoiterHeading(), 425.0);
    QCOMPARE(adapter.vehicleCoordinate(), _vehicle);
}

void GeoActionsTest::vtolTakeoffSliderLimitsSayWhy_data()
{
    QTest::addColumn<bool>("maximum");
    QTest::addColumn<int>("kind"); // 0: the port fails, 1: no limit, 2: a limit in the MSL frame
    QTest::addColumn<bool>("initializes");
    // Compared with a whole log line, function name and punctuation included, so a change of
    // wording in the action needs the same change here.
    QTest::addColumn<QString>("line");
    QTest::newRow("no minimum from the port") << false << 0 << false
                                             << "_getSliderMinValue takeoff min altitude not available";
    // An absent limit is not a failure: it is logged, and initialize goes on with the limit from
    // the app settings.
    QTest::newRow("no minimum given") << false << 1 << true
                                      << "_getSliderMinValue takeoff min altitude is not specified, using default guided mode min altitude";
    QTest::newRow("minimum above sea level") << false << 2 << false
                                             << "_getSliderMinValue min takeoff altitude frame is invalid: MSL";
    QTest::newRow("no maximum from the port") << true << 0 << false
                                             << "_getSliderMaxValue max takeoff altitude not available";
    QTest::newRow("no maximum given") << true << 1 << true
                                      << "_getSliderMaxValue max takeoff altitude is not specified, using default guided mode max altitude";
    QTest::newRow("maximum above sea level") << true << 2 << false
                                             << "_getSliderMaxValue max takeoff altitude frame is invalid MSL";
}

// The VTOL takeoff's slider limits come from the vehicle's takeoff altitudes; each one it
// cannot use is named in the log, and an unusable frame stops the action.
void GeoActionsTest::vtolTakeoffSliderLimitsSayWhy()
{
    QFETCH(bool, maximum);
    QFETCH(int, kind);
    QFETCH(bool, initializes);
    QFETCH(QString, line);

    TestPorts p;
    QVERIFY(p.telemetry->_setHomePosition(_home));
    QVERIFY(p.telemetry->_setHeading(90));
    QVERIFY(p.telemetry->_setPosition(_vehicle));
    // Both limits start out usable, so the one replaced below is the sole reason for the outcome
    // of a row.
    p.vehicleData->minTakeoff = std::optional<Altitude>(*Altitude::createRtv(5, 500.0f));
    p.vehicleData->maxTakeoff = std::optional<Altitude>(*Altitude::createRtv(90, 500.0f));
    // Kind 1 needs no branch below, as an empty optional already means that no limit is given.
    Result<std::optional<Altitude>> limit = std::optional<Altitude>();
    if (kind == 0) {
        limit = tl::make_unexpected(util::Error(Code::VehicleDataUnavailable));
    } else if (kind == 2) {
        limit = std::optional<Altitude>(*Altitude::createMsl(550));
    }
    (maximum ? p.vehicleData->maxTakeoff : p.vehicleData->minTakeoff) = limit;
    auto takeoff = *VtolTakeoff::createShared(p.appSettings, p.vehicleData, p.slider);

    // Static, because the message handler has to be a plain function pointer, so the lambda can
    // capture nothing. The list keeps its content between rows, hence the clear.
    static QStringList lines;
    lines.clear();
    QLoggingCategory::setFilterRules(QStringLiteral("GuidedActionsLog.debug=true"));
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { lines << text; });
    const auto result = takeoff->initialize();
    // Put back before the first check: a failing QCOMPARE leaves the function, and the handler
    // would stay installed for the tests that follow.
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    QCOMPARE(bool(result), initializes);
    QVERIFY2(lines.contains(line), qPrintable(lines.join(QLatin1Char('\n'))));
    // The rows that fail to initialize have no slider limit worth comparing.
    if (initializes) {
        // The guided-mode limit of the app settings stands in.
        QCOMPARE(maximum ? p.slider->maximum() : p.slider->minimum(),
                 maximum ? *p.appSettings->maxAltitudeValue() : *p.appSettings->minAltitudeValue());
    }
}

// The slider works around the ground under the point, from -10 to 10, and readiness is signalled
// when it changes and not on each move of the slider.
void GeoActionsTest::poiReadiness()
{
    TestPorts p;
    QVERIFY(p.telemetry->_setHomePosition(_home));
    QVERIFY(p.telemetry->_setPosition(_vehicle));
    auto poi = *Poi::createShared(p.appSettings, p.vehicleData, p.slider);
    QCOMPARE(poi->executionPolicy(), Action::ExecutionPolicy::Continuous);
    QVERIFY(poi->initialize());
    QSignalSpy ready(poi.data(), &Action::readyToExecuteChanged);
    // 5 km away, past the default limit of 1000 m, which is not applied to this action.
    QVERIFY(poi->setCoordinate(_vehicle.atDistanceAndAzimuth(5000, 0)));
    QVERIFY(waitForState(*poi, State::Complete));
    QCOMPARE(ready.count(), 1);
    QCOMPARE(ready.first().at(0).toBool(), true);
    QCOMPARE(p.slider->minimum(), -10.0f);
    QCOMPARE(p.slider->maximum(), 10.0f);
    // The slider starts on the ground under the point.
    QCOMPARE(poi->coordinate()->altitude(), 432.5);
    QVERIFY(p.slider->setValue(3));
    // 432.5 + 3 = 435.5. The action was ready before the move, so no further signal follows.
    QCOMPARE(poi->coordinate()->altitude(), 435.5);
    QCOMPARE(ready.count(), 1);
    poi->clearCoordinate();
    QCOMPARE(ready.count(), 2);
    QCOMPARE(ready.last().at(0).toBool(), false);
}

// Starts from the defaults, then covers the setters, the records and the adapter, each step
// building on the values the previous one left.
void GeoActionsTest::figureEightSetup()
{
    TestPorts p;
    QVERIFY(p.telemetry->_setHomePosition(_home));
    QVERIFY(p.telemetry->_setPosition(_vehicle));
    auto eight = *FigureEight::createShared(p.appSettings, p.vehicleData, p.slider);
    QCOMPARE(eight->azimuth(), 90.0f);
    QCOMPARE(eight->direction(), FigureEightData::Direction::MainArcClockwise);
    // The sizes are the port's loiter radius multiplied by this ratio: 80, 20 and 1000 become 200,
    // 50 and 2500.
    QCOMPARE(eight->majorOverMinorRatio(), 2.5f);
    QCOMPARE(eight->majorRadius(), 200.0f);
    QCOMPARE(eight->majorRadiusLimits().minimum, 50.0f);
    QCOMPARE(eight->majorRadiusLimits().maximum, 2500.0f);
    QVERIFY(eight->setMajorRadius(2500));
    QCOMPARE(errorOf(eight->setMajorRadius(2501)), errorText(Code::ValueOutOfRange));
    QCOMPARE(eight->majorRadius(), 2500.0f);
    QSignalSpy azimuths(eight.data(), &FigureEight::azimuthChanged);
    QVERIFY(eight->setAzimuth(370));
    QVERIFY(eight->setAzimuth(370));
    // An azimuth above 360 is stored as given, and repeating it sends no second signal.
    QCOMPARE(eight->azimuth(), 370.0f);
    QCOMPARE(azimuths.count(), 1);
    QCOMPARE(errorOf(eight->setDirection(FigureEightData::Direction::None)), errorText(Code::ValueOutOfRange));

    QVERIFY(eight->initialize());
    const QGeoCoordinate centre(47.40, 8.55, 470);
    // Another action's record moves the centre, then is refused.
    QCOMPARE(errorOf(eight->setData(QSharedPointer<OrbitData>::create(centre, 80.0f,
                                                                      OrbitData::Direction::Clockwise))),
             errorText(Code::InvalidArgument));
    QVERIFY(eight->coordinate()->distanceTo(centre) < 0.01);
    // A figure's own record is taken over but its ratio is not.
    QVERIFY(eight->setData(QSharedPointer<FigureEightData>::create(
        centre, 300.0f, 4.0f, 45.0f, FigureEightData::Direction::MainArcCounterClockwise)));
    QCOMPARE(eight->majorRadius(), 300.0f);
    QCOMPARE(eight->azimuth(), 45.0f);
    // The record asked for 4, but the action stays with its own 2.5.
    QCOMPARE(eight->majorOverMinorRatio(), 2.5f);

    FigureEightUiAdapter adapter(eight, Milliseconds(0));
    QCOMPARE(adapter.majorRadius()->real(), 300.0);
    QVERIFY(!adapter.clockwise());
    adapter.setClockwise(true);
    QCOMPARE(eight->direction(), FigureEightData::Direction::MainArcClockwise);
    QCOMPARE(adapter.samplePath(centre, 300, 2.5, 45).size(), 44);
    // The adapter turns a refused ratio into an empty path, where the function beneath it returns
    // an error.
    QVERIFY(adapter.samplePath(centre, 300, 1.5, 45).isEmpty());
}

void GeoActionsTest::figureEightPath_data()
{
    QTest::addColumn<float>("ratio");
    QTest::addColumn<bool>("valid");
    // A lobe's radius is the major radius divided by the ratio, and its centre lies at the major
    // radius less that. For 200 and 2.5 this is a lobe of 80 centred 120 m out, which leaves 40 m
    // to the middle of the figure.
    QTest::newRow("ratio 2.5") << 2.5f << true;
    // 200 / 2 = 100, centred 100 m out: the lobe just reaches the middle, which is still allowed.
    QTest::newRow("ratio 2: the lobes touch at the centre") << 2.0f << true;
    // 200 / 1.5 = 133.3, centred 66.7 m out, so the lobe would pass the middle and run into the
    // other one.
    QTest::newRow("ratio 1.5: the lobes overlap") << 1.5f << false;
    QTest::newRow("ratio NaN") << float(qQNaN()) << false;
}

// Samples a path with a major radius of 200 m and an azimuth of 30 degrees, then checks the points
// against the geometry of the lobes.
void GeoActionsTest::figureEightPath()
{
    QFETCH(float, ratio);
    QFETCH(bool, valid);
    const QGeoCoordinate centre(47.40, 8.55, 470);
    const auto path = FigureEight::samplePath(centre, 200, ratio, 30);
    QCOMPARE(bool(path), valid);
    if (!valid) {
        QCOMPARE(path.error().toString(), errorText(Code::InvalidArgument));
        // A refused path holds no points, so the checks below must not be reached.
        return;
    }
    // Two arcs of 21 points, and one more point after each arc at the indices 21 and 43.
    QCOMPARE(path->size(), 44);
    const float lobe = 200.0f / ratio;
    for (const QGeoCoordinate& point : *path) {
        QVERIFY(point.isValid());
        // The far end of a lobe is (200 - lobe) + lobe = 200 m from the middle, whatever the
        // ratio; half a metre is left for calculation error.
        QVERIFY(centre.distanceTo(point) <= 200.5);
    }
    // The arcs lie on the lobes: 21 points at the lobe radius around each lobe centre.
    const QGeoCoordinate lobeA = centre.atDistanceAndAzimuth(200 - lobe, 30);
    for (int i = 0; i < 21; ++i) {
        QVERIFY(std::abs(lobeA.distanceTo(path->at(i)) - lobe) < 0.5);
    }
    if (ratio == 2.0f) {
        // At ratio 2 the lobes touch, so the points that follow the arcs fall on the middle of the
        // figure.
        QVERIFY(path->at(21).distanceTo(centre) < 0.5);
        QVERIFY(path->at(43).distanceTo(centre) < 0.5);
    }
}

// This action works out a vehicle position from a point on the ground, so a failed terrain lookup
// ends in Error, where a go-to falls back to the vehicle's altitude.
void GeoActionsTest::cfovWithoutGroundHeightIsRefused()
{
    _bed.failing = true;
    TestPorts p;
    QVERIFY(p.telemetry->_setHomePosition(_home));
    QVERIFY(p.telemetry->_setPosition(_vehicle));
    QVERIFY(p.telemetry->_setHeading(0.0));
    auto cfov = *CfovPosition::createShared(p.appSettings, p.vehicleData);
    QVERIFY(cfov->initialize());
    QVERIFY(!cfov->coordinate());
    // Accepted at first, because the terrain answer is still pending; the refusal shows later in
    // the state and not in this result.
    QVERIFY(cfov->setCoordinate(_vehicle.atDistanceAndAzimuth(300, 0)));
    QCOMPARE(cfov->state(), State::WaitingForTerrain);
    // Without the ground height under the point no vehicle position can be worked out.
    QVERIFY(waitForState(*cfov, State::Error));
    QVERIFY(!cfov->executable());
}

void GeoActionsTest::approachSectors()
{
    // For a loiter radius of 1 the results are plain factors: with 80 they give 344.152 and
    // 237.955, the numbers in landApproachesAction.
    QCOMPARE(ApproachSector::sectorSideLength(1), 4.3019012575424425);
    QCOMPARE(ApproachSector::centerToLoiterDistance(1), 2.974438522728028);

    const auto ring = LandApproachesData::sampleSectors(_home, 0, 80, 530, 8);
    QVERIFY(ring);
    QCOMPARE(ring->size(), size_t(8));
    for (size_t i = 0; i < ring->size(); ++i) {
        const ApproachSector& sector = ring->at(i);
        // Eight sectors of 45 degrees, with the azimuth in the middle of the sector: 22.5, 67.5
        // and so on to 337.5.
        QCOMPARE(sector.azimuth(), 22.5 + 45.0 * i);
        QVERIFY(!sector.selected());
        QVERIFY(std::abs(_home.distanceTo(sector.loiterCoordinate()) - 80 * 2.974438522728028) < 0.01);
        QCOMPARE(sector.loiterCoordinate().altitude(), 530.0);
    }
    // 350 + 22.5 + 7 * 45 = 687.5: the azimuth is not reduced to one turn.
    QCOMPARE(LandApproachesData::sampleSectors(_home, 350, 80, 530, 8)->back().azimuth(), 687.5);
    QCOMPARE(errorOf(LandApproachesData::sampleSectors(_home, 0, 80, 530, 0)), errorText(Code::InvalidArgument));
    // Everything but the centre is as in the first call, and this centre has no altitude.
    QCOMPARE(errorOf(LandApproachesData::sampleSectors(QGeoCoordinate(47, 8), 0, 80, 530, 8)),
             errorText(Code::InvalidArgument));

    const ApproachSector flat(QGeoCoordinate(47, 8), 80, 22.5, 530, false);
    // The centre's altitude is NaN, so such a sector does not equal even itself.
    QVERIFY(flat != flat);
    ApproachSector a(_home, 80, 22.5, 530, false);
    const ApproachSector wider(_home, 80.5, 22.5, 530, false);
    QVERIFY(a != wider);
    QSignalSpy selected(&a, &ApproachSector::selectedChanged);
    a.setSelected(false);
    // Setting the value a sector already has sends no signal.
    QCOMPARE(selected.count(), 0);
    a.setSelected(true);
    QCOMPARE(selected.count(), 1);
}

// Builds the record from a stored safe area instead of from an action, and reads it back through
// its adapter.
void GeoActionsTest::landApproachesFromSafeArea()
{
    SafePointLandArea area;
    area.center = _home;
    area.descendHeightMsl = 430;
    area.firstSectorOffsetDegrees = 100;
    area.loiterRadius = 80;
    // The sector numbers serve directly as indices from 0 to 7: 1 and 3 are selected, while 8 lies
    // past the end and is dropped, which leaves two.
    for (uint32_t sector : {1u, 3u, 8u}) {
        LandApproach approach;
        approach.sector = sector;
        area.approaches.append(approach);
    }
    const auto data = QSharedPointer<LandApproachesData>::create(area);
    QVERIFY(data->isValid());
    QCOMPARE(data->numSelectedSectors(), 2);
    QVERIFY(data->sectors()[1].selected());
    QVERIFY(data->sectors()[3].selected());
    // The record's altitude is the descend height of 430, while the centre keeps its own 400.
    QCOMPARE(data->altitude()->value(), 430.0f);
    QCOMPARE(data->coordinate().altitude(), _home.altitude());
    QVERIFY(*data == LandApproachesData(area));

    LandApproachesDataUiAdapter adapter(data);
    QCOMPARE(adapter.numSectors(), 8u);
    QCOMPARE(adapter.selectedSectors(), (QVector<bool>{false, true, false, true, false, false, false, false}));
    const QGeoCoordinate button = adapter.editButtonCoordinate();
    // 10 degrees is a quarter turn before the first-sector offset of 100, and the button sits 5
    // percent outside the radius.
    QVERIFY(std::abs(_home.azimuthTo(button) - 10.0) < 0.01);
    QVERIFY(std::abs(_home.distanceTo(button) - 1.05 * data->radius()) < 0.01);

    // A record of another kind gives an adapter without data, not a wrong reading.
    LandApproachesDataUiAdapter wrong(QSharedPointer<GoToData>::create(_home));
    QCOMPARE(wrong.numSectors(), 0u);
    QVERIFY(std::isnan(wrong.radius()));
}

// Two things are needed before the action is executable: a back-transition altitude for
// initialize, and at least one selected sector.
void GeoActionsTest::landApproachesAction()
{
    TestPorts p;
    QVERIFY(p.telemetry->_setHomePosition(_home));
    QVERIFY(p.telemetry->_setPosition(_home));
    auto land = *LandApproaches::createShared(p.appSettings, p.vehicleData, p.slider);
    // A vehicle without back transition has no approaches to set.
    QCOMPARE(errorOf(land->initialize()), errorText(Code::AltitudeUnavailable));

    p.vehicleData->backTransition = std::optional<Altitude>(*Altitude::createAgl(30, 400.0f));
    QVERIFY(land->initialize());
    QCOMPARE(land->sectors().size(), size_t(8));
    // radius() is the side length of a sector, 80 * 4.3019 = 344.152, and not the loiter radius.
    // The loiter centres are 80 * 2.97444 = 237.955 m from home.
    QVERIFY(std::abs(land->radius() - 344.152) < 0.001);
    QVERIFY(std::abs(_home.distanceTo(land->sectors()[0].loiterCoordinate()) - 237.955) < 0.01);
    // The sectors exist, but none is selected, so there is no approach to use yet.
    QCOMPARE(land->state(), State::ErrorNoHomeLandApproachesSet);
    QVERIFY(!land->executable());

    QSignalSpy selection(land.data(), &LandApproaches::selectedSectorsChanged);
    QVERIFY(land->toggleSector(3));
    QCOMPARE(selection.count(), 1);
    QCOMPARE(land->state(), State::Complete);
    QVERIFY(land->executable());
    // Eight sectors have the indices 0 to 7, so 8 is the first one past the end.
    QCOMPARE(errorOf(land->toggleSector(8)), errorText(Code::InvalidArgument));

    QSignalSpy azimuths(land.data(), &LandApproaches::azimuthChanged);
    QVERIFY(land->setAzimuth(10));
    // 10 + 22.5 = 32.5 for the first sector, and 7 * 45 = 315 more for the last.
    QCOMPARE(land->sectors()[0].azimuth(), 32.5);
    QCOMPARE(land->sectors()[7].azimuth(), 347.5);
    QCOMPARE(azimuths.count(), 1);

    const auto data = land->data().dynamicCast<LandApproachesData>();
    QVERIFY(data);
    QVERIFY(data->isValid());
    // The selection made before the ring was turned is still there.
    QCOMPARE(data->numSelectedSectors(), 1);

    LandApproachesUiAdapter adapter(land, Milliseconds(0));
    QCOMPARE(adapter.selectedSectors().count(true), 1);
    adapter.toggleSector(3);
    // A toggle through the adapter reaches the action and undoes the selection made on it
    // directly.
    QCOMPARE(adapter.selectedSectors().count(true), 0);

    // Another action behind the adapter: the no-action values, no wrong reading.
    LandApproachesUiAdapter wrong(*GoTo::createShared(p.appSettings, p.vehicleData, p.slider), Milliseconds(0));
    QCOMPARE(wrong.selectedSectors(), QVector<bool>(8, false));
    QVERIFY(std::isnan(wrong.radius()));
    // There is no result to compare; the call has to return although the action behind the adapter
    // has no sectors.
    wrong.toggleSector(0);
}

// Supplies main() and the application object, whose event loop the terrain lookups and the waits
// depend on.
QTEST_MAIN(GeoActionsTest)
#include "GeoActionsTest.moc"
