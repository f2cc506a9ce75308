/*
 * Checks how the terrain collision models reach a verdict: a test hands a model points or action
 * data, the model asks the terrain service run by the test bed, and the answer arrives later
 * through the event loop, so the tests wait until the state leaves InProgress. Ground heights,
 * service failures and the request count are steered through the shared test bed, which is reset
 * before each test and each data row. Single models come first, then sampled lines, orbits and
 * approach sectors with their display adapters, and then the interface that merges four models
 * into one state. Several tests compare request counts before and after a change to prove that
 * held heights decided it.
 */
#include "ActionsTestSupport.h"
#include "GuidedActionsTestSupport.h"
#include "PlanItemTestSupport.h"

#include "GuidedActions/Actions/ActionRecords.h"
#include "GuidedActions/Actions/GoTo.h"
#include "GuidedActions/Actions/Orbit.h"
#include "GuidedActions/Actions/LandApproaches/ApproachSectors.h"
#include "GuidedActions/Terrain/LandApproachesCollisionModel.h"
#include "GuidedActions/Terrain/PathCollisionModel.h"
#include "GuidedActions/Terrain/PatternCollisionModel.h"
#include "GuidedActions/Terrain/TerrainCollisionInterface.h"
#include "GuidedActions/Terrain/TransitionCollisionModelUiAdapter.h"

#include <QSignalSpy>
#include <QtTest>

#include <functional>

using namespace guided_actions;
using namespace guided_actions_test;
using Code = Error::Code;
using State = TerrainCollisionModel::State;

namespace {

// An upper limit, not a delay: the QTRY macros return as soon as their condition holds, so a long
// limit costs time just when a test fails.
constexpr int kTerrainWaitMs = 10000;

// A path model whose stretches a test reads.
struct PathProbe : PathCollisionModel
{
    // The buffer stays a parameter so that the test can pass the same value to setAltitudeBuffer
    // later and check that nothing changes.
    explicit PathProbe(const QSharedPointer<AppSettingsData>& settings, double buffer)
        : PathCollisionModel(settings, QStringLiteral("Probe"), buffer)
    {
    }
};

// A line model whose sampler a test calls directly.
struct LineProbe : LineCollisionModel
{
    LineProbe(const QSharedPointer<AppSettingsData>& settings, const QSharedPointer<VehicleData>& vehicleData)
        : LineCollisionModel(settings, vehicleData, 10.0, QStringLiteral("Line"))
    {
    }
    using LineCollisionModel::_sampleLine;
};

// Settings whose terrain resolution a test can take away.
struct ResolutionSettings : TestAppSettings
{
    // Ignores the coordinate and hands back the stored result, so assigning an error to the field
    // makes the next sampling fail and assigning a number repairs it.
    Result<double> terrainResolution(const QGeoCoordinate&) const override { return resolution; }
    Result<double> resolution = 30.0;
};

} // namespace

// The terrain checks of guided actions against the loopback terrain service, with
// flat ground at 432.5 m or a ridge rising to 700 m.
class TerrainCollisionTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds these slots by name. A slot ending in _data runs before the slot it is named
    // after and supplies its rows, so the two names must be renamed together.
    void initTestCase();
    void cleanupTestCase();
    void init();

    void pointAgainstTerrain_data();
    void pointAgainstTerrain();
    void bufferChangeReusesTerrain();
    void emptyListSettlesAtOnce();
    void serviceFailureGivesTerrainError();
    void newCoordinatesOutrunOldAnswer();
    void collisionSegments_data();
    void collisionSegments();
    void lineSamples_data();
    void lineSamples();
    void fixedWingNeedsGroundSpeed();
    void orbitSampling_data();
    void orbitSampling();
    void orbitShortcutsAndRetry();
    void patternRefusals();
    void approachSectorSamples_data();
    void approachSectorSamples();
    void approachCollisionMarksItsSector();
    void transitionDisplayFollowsVehicle();
    void transitionDisplayIsTheLineDisplayFromTheVehicle_data();
    void transitionDisplayIsTheLineDisplayFromTheVehicle();
    void orbitAcrossRidgeThroughInterface();
    void supportedActions();
    void mergedState_data();
    void mergedState();
    void transitionFollowsVehicleAtMostTwicePerInterval();

private:
    // A ridge 80 m wide, running north-south through that longitude.
    void ridgeAt(double longitude, double halfWidthMetres = 40.0);
    // Negative distances go west of the origin. The altitude is absolute, in the same scale as the
    // ground heights, not a height above ground.
    QGeoCoordinate east(double metres, double altitude) const;

    // Shared by all the tests; terrainAt, failing and the request count live here, so they outlast
    // a single test unless reset.
    PlanItemTestBed _bed;
    // 50 m above the flat ground: 482.5 - 432.5. Distances and azimuths in the tests are taken
    // from here.
    const QGeoCoordinate _origin{47.40, 8.55, 482.5};
};

// Signal spies keep arguments as QVariant, so the types carried by the signals have to be
// registered before the first spy is made.
void TerrainCollisionTest::initTestCase()
{
    qRegisterMetaType<State>();
    qRegisterMetaType<std::optional<QGeoCoordinate>>();
    _bed.start();
}

void TerrainCollisionTest::cleanupTestCase()
{
    _bed.stop();
}

// Runs before each test function and again before each data row. Tests set terrainAt and failing
// without putting them back, so they depend on this reset for their flat, answering terrain.
void TerrainCollisionTest::init()
{
    _bed.reset();
}

// atDistanceAndAzimuth carries the origin's altitude along, hence the explicit setAltitude.
// Callers that need just a longitude or a ground distance pass 0, because
// QGeoCoordinate::distanceTo ignores altitude.
QGeoCoordinate TerrainCollisionTest::east(double metres, double altitude) const
{
    QGeoCoordinate point = _origin.atDistanceAndAzimuth(metres, 90.0);
    point.setAltitude(altitude);
    return point;
}

void TerrainCollisionTest::ridgeAt(double longitude, double halfWidthMetres)
{
    // Turns metres into degrees of longitude at the origin's latitude; there 40 m is roughly
    // 0.00053 degrees. The same number of degrees would be a different width at a latitude far
    // from here.
    const double halfWidth = _origin.atDistanceAndAzimuth(halfWidthMetres, 90.0).longitude() - _origin.longitude();
    // The lambda copies its two numbers, as it is called long after this function has returned.
    // Latitude is ignored, which is what makes the ridge run north-south without end, and the
    // strict comparison leaves the very edge at 432.5 m.
    _bed.terrainAt = [=](double, double lon) { return std::fabs(lon - longitude) < halfWidth ? 700.0 : 432.5; };
}

void TerrainCollisionTest::pointAgainstTerrain_data()
{
    QTest::addColumn<double>("altitude");
    QTest::addColumn<State>("verdict");
    // Buffer 10 m over ground at 432.5 m: exactly at the buffered height passes.
    QTest::newRow("at the buffered height") << 442.5 << State::CollisionFree;
    // The clearance here is 442.49 - 432.5 = 9.99 m, just short of the 10 m buffer, while the row
    // above has exactly 10 m. Together the rows pin the comparison to "less than the buffer
    // collides".
    QTest::newRow("a centimetre below") << 442.49 << State::Collision;
    QTest::newRow("well above") << 600.0 << State::CollisionFree;
    QTest::newRow("under ground") << 400.0 << State::Collision;
}

void TerrainCollisionTest::pointAgainstTerrain()
{
    QFETCH(double, altitude);
    QFETCH(State, verdict);
    TerrainCollisionModel model(QStringLiteral("Points"), 10.0);
    // The first point clears the ground by 167.5 m in each row, so the verdict hangs on the second
    // point alone and a collision must list one point, not two.
    const QList<QGeoCoordinate> points{east(0, 600.0), east(100, altitude)};
    QVERIFY(model.setCoordinates(points));
    QTRY_VERIFY_WITH_TIMEOUT(model.state() != State::InProgress, kTerrainWaitMs);
    QCOMPARE(model.state(), verdict);
    QCOMPARE(model.terrain().size(), 2);
    QCOMPARE(model.collisions().size(), verdict == State::Collision ? 1 : 0);

    // The model lives on the stack, so the shared pointer gets a deleter that does nothing; the
    // default one would delete a stack object. The adapter is made after the verdict and must
    // therefore read the present state, not wait for a signal.
    TerrainCollisionModelUiAdapter adapter(QSharedPointer<TerrainCollisionModel>(
        &model, [](TerrainCollisionModel*) {}));
    QCOMPARE(adapter.state(), verdict);
    QCOMPARE(adapter.collisions().size(), verdict == State::Collision ? 1 : 0);
    // Clearing the model has to reach the adapter at once, without the event loop running in
    // between.
    model.clear();
    QCOMPARE(adapter.state(), State::None);
    QVERIFY(adapter.collisions().isEmpty());
}

void TerrainCollisionTest::bufferChangeReusesTerrain()
{
    TerrainCollisionModel model(QStringLiteral("Points"), 10.0);
    // Both points have 440 - 432.5 = 7.5 m of clearance: too little for the 10 m buffer, enough
    // once the buffer is 0.
    QVERIFY(model.setCoordinates(QList<QGeoCoordinate>{east(0, 440.0), east(50, 440.0)}));
    QTRY_COMPARE_WITH_TIMEOUT(model.state(), State::Collision, kTerrainWaitMs);
    // Taken after the verdict, when the first query has been counted. The comparison at the end of
    // this block then shows that none of the changes in between asked the service again.
    const int requests = _bed.carpetRequests();

    // A negative or NaN buffer is refused and the old 10 m stays in force.
    QCOMPARE(errorOf(model.setAltitudeBuffer(-1.0)), errorText(Code::InvalidArgument));
    QCOMPARE(errorOf(model.setAltitudeBuffer(qQNaN())), errorText(Code::InvalidArgument));
    QCOMPARE(model.altitudeBuffer(), 10.0);
    QVERIFY(model.setAltitudeBuffer(0.0));
    QCOMPARE(model.state(), State::CollisionFree);
    // 420 m lies under the ground, so this collides even with a buffer of 0.
    QVERIFY(model.setCoordinatesAltitude(420.0));
    QCOMPARE(model.state(), State::Collision);
    // The list must hold one altitude per coordinate; one value for two points is refused.
    QCOMPARE(errorOf(model.setCoordinatesAltitudes(QList<double>{500.0})), errorText(Code::InvalidArgument));
    QVERIFY(model.setCoordinatesAltitudes(QList<double>{500.0, 500.0}));
    QCOMPARE(model.state(), State::CollisionFree);
    QCOMPARE(_bed.carpetRequests(), requests);

    TerrainCollisionModel empty(QStringLiteral("Empty"), 10.0);
    QCOMPARE(errorOf(empty.setCoordinatesAltitude(100.0)), errorText(Code::TerrainCollisionModelPathIsEmpty));
    QCOMPARE(empty.state(), State::None);
}

void TerrainCollisionTest::emptyListSettlesAtOnce()
{
    // Nothing to ask the terrain about must not leave the model waiting for ever, nor
    // let the answer for the list before it decide.
    TerrainCollisionModel model(QStringLiteral("Points"), 10.0);
    // These points are 32.5 m under ground. Should the late answer be applied after all, it would
    // show up as Collision.
    QVERIFY(model.setCoordinates(QList<QGeoCoordinate>{east(0, 400.0), east(50, 400.0)}));
    QVERIFY(model.setCoordinates(QList<QGeoCoordinate>()));
    QCOMPARE(model.state(), State::None);
    // Runs the event loop so that the answer to the abandoned query gets the chance to arrive.
    QTest::qWait(200);
    QCOMPARE(model.state(), State::None);
}

void TerrainCollisionTest::serviceFailureGivesTerrainError()
{
    _bed.failing = true;
    TerrainCollisionModel model(QStringLiteral("Points"), 10.0);
    QVERIFY(model.setCoordinates(QList<QGeoCoordinate>{east(0, 500.0), east(50, 500.0)}));
    QTRY_COMPARE_WITH_TIMEOUT(model.state(), State::TerrainError, kTerrainWaitMs);
    QVERIFY(model.terrain().isEmpty());
    // With no heights held there is nothing to judge a new buffer against, so the call reports
    // InvalidData and the error state stands.
    QCOMPARE(errorOf(model.setAltitudeBuffer(5.0)), errorText(Code::InvalidData));
    QCOMPARE(model.state(), State::TerrainError);
}

void TerrainCollisionTest::newCoordinatesOutrunOldAnswer()
{
    TerrainCollisionModel model(QStringLiteral("Points"), 10.0);
    QSignalSpy states(&model, &TerrainCollisionModel::stateChanged);
    // The two lists are told apart by their outcome and length: this one would collide and has two
    // points, the next one is clear and has three.
    QVERIFY(model.setCoordinates(QList<QGeoCoordinate>{east(0, 400.0), east(50, 400.0)}));
    QVERIFY(model.setCoordinates(QList<QGeoCoordinate>{east(0, 600.0), east(50, 600.0), east(80, 600.0)}));
    QTRY_VERIFY_WITH_TIMEOUT(model.state() != State::InProgress, kTerrainWaitMs);
    QCOMPARE(model.state(), State::CollisionFree);
    // The verdict may come before the older answer does, so wait a little longer and look again.
    QTest::qWait(200);
    QCOMPARE(model.state(), State::CollisionFree);
    QCOMPARE(model.terrain().size(), 3);
    // The final state alone would miss a wrong verdict that was soon replaced. The spy shows
    // whether Collision was announced at any moment.
    for (const auto& arguments : states) {
        QVERIFY(arguments.first().value<State>() != State::Collision);
    }
}

void TerrainCollisionTest::collisionSegments_data()
{
    QTest::addColumn<QString>("pattern");      // per point: F free, C colliding
    QTest::addColumn<QList<QList<int>>>("segments");
    // A stretch runs from the free point before a group of colliding points to the free point
    // after it. Points 1 and 2 give 0 to 3, and point 5 gives 4 to 5, as the path has no point
    // after it.
    QTest::newRow("two stretches") << "FCCFFC" << QList<QList<int>>{{0, 1, 2, 3}, {4, 5}};
    QTest::newRow("first point only") << "CFFF" << QList<QList<int>>{{0, 1}};
    QTest::newRow("last point only") << "FFFC" << QList<QList<int>>{{2, 3}};
    QTest::newRow("all colliding") << "CCC" << QList<QList<int>>{{0, 1, 2}};
    QTest::newRow("none") << "FFFF" << QList<QList<int>>{};
}

void TerrainCollisionTest::collisionSegments()
{
    QFETCH(QString, pattern);
    QFETCH(QList<QList<int>>, segments);
    // Points 300 m apart going east; a colliding point sits on its own ridge.
    QList<QGeoCoordinate> points;
    // Ridges are kept as longitudes because the terrain function tells them apart by longitude
    // alone.
    QList<double> ridges;
    for (int i = 0; i < pattern.size(); ++i) {
        // 480 m is 47.5 m above flat ground and 220 m below a ridge top, so the pattern letter
        // alone decides whether a point collides with the 10 m buffer.
        points << east(300.0 * i, 480.0);
        if (pattern[i] == QLatin1Char('C')) {
            ridges << points.last().longitude();
        }
    }
    // 40 m to each side, well below the 300 m between points, so a ridge cannot touch a
    // neighbouring free point.
    const double halfWidth = east(40, 0).longitude() - _origin.longitude();
    _bed.terrainAt = [=](double, double lon) {
        for (double ridge : ridges) {
            if (std::fabs(lon - ridge) < halfWidth) {
                return 700.0;
            }
        }
        return 432.5;
    };

    auto settings = QSharedPointer<TestAppSettings>::create();
    PathProbe model(settings, 10.0);
    QSignalSpy changes(&model, &PathCollisionModel::collisionSegmentsChanged);
    QVERIFY(model.setCoordinates(points));
    QTRY_VERIFY_WITH_TIMEOUT(model.state() != State::InProgress, kTerrainWaitMs);
    QCOMPARE(model.state(), segments.isEmpty() ? State::CollisionFree : State::Collision);
    QCOMPARE(model.collisionSegments().size(), segments.size());
    for (int s = 0; s < segments.size(); ++s) {
        QCOMPARE(model.collisionSegments()[s].size(), segments[s].size());
        for (int k = 0; k < segments[s].size(); ++k) {
            // The stretches are made of the path's own points, so they can be compared by index
            // with the list that was set.
            QCOMPARE(model.collisionSegments()[s][k], points[segments[s][k]]);
        }
    }
    // The same verdict again announces nothing new.
    const int announced = changes.count();
    QVERIFY(model.setAltitudeBuffer(10.0));
    QCOMPARE(changes.count(), announced);

    // A single point is no path; the stretches go all the same.
    QCOMPARE(errorOf(model.setCoordinates(QList<QGeoCoordinate>{points.first()})), errorText(Code::InvalidArgument));
    // The refused call still drops the old stretches, so a display does not go on showing a
    // collision for a path that was replaced.
    QVERIFY(model.collisionSegments().isEmpty());
}

void TerrainCollisionTest::lineSamples_data()
{
    QTest::addColumn<double>("azimuth");
    QTest::addColumn<double>("length");
    QTest::addColumn<int>("type");     // VehicleData::DynamicVehicleType
    QTest::addColumn<QList<double>>("altitudes");
    using T = VehicleData::DynamicVehicleType;
    // 100 m north at 30 m: sampling distance 30 m, four steps of 25 m.
    QTest::newRow("north, multirotor climbs linearly")
        << 0.0 << 100.0 << int(T::MultiRotor) << QList<double>{100, 112.5, 125, 137.5, 150};
    // The diagonal widens the sampling distance to 42.43 m: three steps.
    QTest::newRow("north-east") << 45.0 << 100.0 << int(T::MultiRotor) << QList<double>{100, 50.0 / 3 + 100,
                                                                                          100.0 / 3 + 100, 150};
    // No distance to divide into steps, yet both ends are kept, so a purely vertical move is still
    // checked at 100 m and at 150 m.
    QTest::newRow("same place") << 0.0 << 0.0 << int(T::MultiRotor) << QList<double>{100, 150};
    // Climb rate 5 m/s at a ground speed of 20 m/s: 0.25 m per metre of track.
    QTest::newRow("fixed wing climbs at its rate")
        << 0.0 << 100.0 << int(T::FixedWing) << QList<double>{100, 106.25, 112.5, 118.75, 125};
    QTest::newRow("other vehicle interpolates") << 0.0 << 100.0 << int(T::Other)
                                                << QList<double>{100, 112.5, 125, 137.5, 150};
}

void TerrainCollisionTest::lineSamples()
{
    QFETCH(double, azimuth);
    QFETCH(double, length);
    QFETCH(int, type);
    QFETCH(QList<double>, altitudes);
    TestPorts p;
    p.vehicleData->_setDynamicVehicleType(static_cast<VehicleData::DynamicVehicleType>(type));
    p.vehicleData->climbRate = std::optional<double>(5.0);
    p.vehicleData->sinkRate = std::optional<double>(3.0);
    // Used by the fixed-wing row: 5 m/s over 20 m/s gives the slope of 0.25. The other rows get
    // the same values and must interpolate regardless.
    QVERIFY(p.telemetry->_setGroundSpeed(20.0));
    LineProbe line(p.appSettings, p.vehicleData);
    const QGeoCoordinate start(47.40, 8.55, 100.0);
    QGeoCoordinate end = start.atDistanceAndAzimuth(length, azimuth);
    end.setAltitude(150.0);
    // The factor is 1 + (sqrt(2) - 1) * |sin(2 * azimuth)|: 1 along north or east, and sqrt(2) on
    // a diagonal. At 45 degrees this gives 42.43 m, and 100 / 42.43 = 2.36 is rounded up to three
    // steps.
    const double sampling = 30.0 * (1.0 + 0.41421356237309515 * std::abs(std::sin(2.0 * azimuth * M_PI / 180.0)));
    const auto samples = line._sampleLine(start, end, sampling);
    QVERIFY(samples);
    QCOMPARE(samples->size(), altitudes.size());
    for (int i = 0; i < altitudes.size(); ++i) {
        QVERIFY2(std::abs(samples->at(i).altitude() - altitudes[i]) < 1e-6,
                 qPrintable(QStringLiteral("sample %1 at %2").arg(i).arg(samples->at(i).altitude())));
    }
    // A check of ground position alone, since distanceTo leaves altitude out. That is why it also
    // holds for the fixed-wing row, which ends 25 m below the target.
    QVERIFY(samples->last().distanceTo(end) < 0.01);
}

void TerrainCollisionTest::fixedWingNeedsGroundSpeed()
{
    // Ground speed is left unset at first, so the first refusal is due to the missing speed and
    // not to the climb rate, which is given below.
    TestPorts p;
    p.vehicleData->_setDynamicVehicleType(VehicleData::DynamicVehicleType::FixedWing);
    p.vehicleData->climbRate = std::optional<double>(5.0);
    LineProbe line(p.appSettings, p.vehicleData);
    const QGeoCoordinate start(47.40, 8.55, 100.0);
    QGeoCoordinate end = start.atDistanceAndAzimuth(100.0, 0.0);
    end.setAltitude(150.0);
    QCOMPARE(errorOf(line._sampleLine(start, end, 30.0)), errorText(Code::VehicleDataUnavailable));
    // Standing still gives no track to climb along either.
    QVERIFY(p.telemetry->_setGroundSpeed(0.0));
    QCOMPARE(errorOf(line._sampleLine(start, end, 30.0)), errorText(Code::VehicleDataUnavailable));
    // A usable speed is set before the climb rate is taken away, so that the climb rate is the one
    // thing missing in the next check.
    QVERIFY(p.telemetry->_setGroundSpeed(15.0));
    p.vehicleData->climbRate = std::optional<double>();
    QCOMPARE(errorOf(line._sampleLine(start, end, 30.0)), errorText(Code::VehicleDataUnavailable));
    // The climb rate is still missing here, so InvalidArgument also shows that a sampling distance
    // of 0 is rejected ahead of the vehicle data.
    QCOMPARE(errorOf(line._sampleLine(start, end, 0.0)), errorText(Code::InvalidArgument));
    // A refused line leaves the model as it was.
    QCOMPARE(errorOf(line.setCoordinates(start, end)), errorText(Code::VehicleDataUnavailable));
    QCOMPARE(line.state(), State::None);
}

void TerrainCollisionTest::orbitSampling_data()
{
    QTest::addColumn<float>("radius");
    QTest::addColumn<bool>("withVehicle");
    QTest::addColumn<int>("points");
    // The last two points repeat the first two, so 37 points make 35 steps of about 10.29 degrees.
    // The 105 points of the larger orbit make 103 steps of about 3.5 degrees, or some 30.5 m of
    // arc.
    QTest::newRow("small orbit takes the minimum") << 100.0f << false << 37;
    QTest::newRow("500 m orbit") << 500.0f << true << 105;
}

void TerrainCollisionTest::orbitSampling()
{
    QFETCH(float, radius);
    QFETCH(bool, withVehicle);
    QFETCH(int, points);
    TestPorts p;
    const QGeoCoordinate centre(47.40, 8.55, 500.0);
    // South-east of the centre, so the start of the path at 135 degrees cannot be mistaken for the
    // default start in the north.
    QGeoCoordinate vehicle = centre.atDistanceAndAzimuth(2000.0, 135.0);
    vehicle.setAltitude(500.0);
    if (withVehicle) {
        QVERIFY(p.telemetry->_setPosition(vehicle));
    }
    auto model = *PatternCollisionModel::createShared(p.appSettings, p.vehicleData, 5.0, QStringLiteral("Pattern"));
    QVERIFY(model->setActionData(QSharedPointer<OrbitData>::create(centre, radius, OrbitData::Direction::Clockwise)));
    const auto& path = model->coordinates();
    QCOMPARE(path.size(), points);
    // Two points are overlap, so the circle is divided by the count less two.
    const double step = 360.0 / (points - 2);
    const double start = withVehicle ? 135.0 : 0.0;
    QVERIFY(std::abs(centre.azimuthTo(path.first()) - start) < 0.01);
    // std::remainder folds the difference into -180 to 180 degrees, so a result near 360 counts as
    // near 0. The sign also fixes the direction: azimuth grows from the first point to the second.
    QVERIFY(std::abs(std::remainder(centre.azimuthTo(path[1]) - start - step, 360.0)) < 0.01);
    // The path closes on its first point and then runs one step further, onto the second.
    QVERIFY(path[points - 2].distanceTo(path.first()) < 0.01);
    QVERIFY(path[points - 1].distanceTo(path[1]) < 0.01);
    for (const auto& point : path) {
        QVERIFY(std::abs(centre.distanceTo(point) - radius) < 0.01);
        QCOMPARE(point.altitude(), 500.0);
    }
    QTRY_COMPARE_WITH_TIMEOUT(model->state(), State::CollisionFree, kTerrainWaitMs);
}

void TerrainCollisionTest::orbitShortcutsAndRetry()
{
    TestPorts p;
    auto settings = QSharedPointer<ResolutionSettings>::create();
    auto model = *PatternCollisionModel::createShared(settings, p.vehicleData, 5.0, QStringLiteral("Pattern"));
    const QGeoCoordinate centre(47.40, 8.55, 500.0);
    const auto clockwise = QSharedPointer<OrbitData>::create(centre, 200.0f, OrbitData::Direction::Clockwise);
    QVERIFY(model->setActionData(clockwise));
    QTRY_COMPARE_WITH_TIMEOUT(model->state(), State::CollisionFree, kTerrainWaitMs);
    // A copy, not a reference, because the model's own list is changed by the calls that follow.
    const auto path = model->coordinates();
    const int requests = _bed.carpetRequests();
    QSignalSpy paths(model.data(), &TerrainCollisionModel::coordinatesChanged);

    // A new object with equal values, so the model has to compare contents and not pointers. The
    // call after it differs in direction alone, which changes neither the points on the circle nor
    // the ground under them.
    QVERIFY(model->setActionData(QSharedPointer<OrbitData>::create(centre, 200.0f, OrbitData::Direction::Clockwise)));
    QVERIFY(model->setActionData(
        QSharedPointer<OrbitData>::create(centre, 200.0f, OrbitData::Direction::CounterClockwise)));
    QCOMPARE(paths.count(), 0);
    QCOMPARE(model->coordinates(), path);

    // 70 m lower the orbit runs 2.5 m over the ground, inside the 5 m buffer: the
    // stored heights decide at once.
    QGeoCoordinate lower = centre;
    lower.setAltitude(435.0);
    QVERIFY(model->setActionData(
        QSharedPointer<OrbitData>::create(lower, 200.0f, OrbitData::Direction::CounterClockwise)));
    QCOMPARE(model->state(), State::Collision);
    QCOMPARE(model->coordinates().size(), path.size());
    // The circle is kept and the altitudes are rewritten, so the points shown match the height
    // that was judged.
    QCOMPARE(model->coordinates().first().altitude(), 435.0);
    QCOMPARE(_bed.carpetRequests(), requests);

    // A pattern that could not be sampled is tried again when it is set again.
    const QGeoCoordinate elsewhere(47.41, 8.56, 500.0);
    const auto moved = QSharedPointer<OrbitData>::create(elsewhere, 200.0f, OrbitData::Direction::Clockwise);
    // The failure has to strike a moved orbit: an unchanged centre and radius would be settled by
    // the shortcuts above without asking for a resolution.
    settings->resolution = tl::make_unexpected(util::Error(Code::AppSettingsIsNull));
    QCOMPARE(errorOf(model->setActionData(moved)), errorText(Code::AppSettingsIsNull));
    settings->resolution = 30.0;
    // Equal in content to the orbit that just failed. Had the failed one been remembered as
    // current, this call would be taken as no change and the old path would stay.
    QVERIFY(model->setActionData(QSharedPointer<OrbitData>::create(*moved)));
    QCOMPARE(model->state(), State::InProgress);
    // Measured from the new centre, this proves that the path itself moved, not just the state.
    QVERIFY(std::abs(elsewhere.distanceTo(model->coordinates().first()) - 200.0) < 0.01);
    QTRY_COMPARE_WITH_TIMEOUT(model->state(), State::CollisionFree, kTerrainWaitMs);
}

void TerrainCollisionTest::patternRefusals()
{
    TestPorts p;
    auto model = *PatternCollisionModel::createShared(p.appSettings, p.vehicleData, 5.0, QStringLiteral("Pattern"));
    // Three refusals that must stay distinct: no action at all, an action that is no pattern, and
    // below them data whose id says Orbit but whose type is the plain base class, so the cast to
    // orbit data fails.
    QCOMPARE(errorOf(model->setActionData(QSharedPointer<GeoActionData>())), errorText(Code::ActionIsNull));
    QCOMPARE(errorOf(model->setActionData(QSharedPointer<GoToData>::create(_origin))),
             errorText(Code::ActionNotSupported));
    QCOMPARE(errorOf(model->setActionData(
                 QSharedPointer<GeoActionData>::create(_origin, Action::Id::Orbit))),
             errorText(Code::CastFailed));
    // Before the first accepted pattern there is no path, hence no closest point.
    QVERIFY(!model->closestCoordinate(_origin));
    QCOMPARE(errorOf(PatternCollisionModel::createShared(p.appSettings, p.vehicleData, qQNaN(), QString())),
             errorText(Code::InvalidArgument));

    QVERIFY(model->setActionData(QSharedPointer<OrbitData>::create(_origin, 100.0f, OrbitData::Direction::Clockwise)));
    // With no vehicle position the orbit starts due north of its centre, so a sample lies exactly
    // towards this point and the closest one must have azimuth 0.
    QGeoCoordinate north = _origin.atDistanceAndAzimuth(500.0, 0.0);
    const auto closest = model->closestCoordinate(north);
    QVERIFY(closest);
    QVERIFY(std::abs(_origin.azimuthTo(*closest)) < 0.01);
    QVERIFY(!model->closestCoordinate(QGeoCoordinate()));
    // No terrain query outlives the test.
    QTRY_VERIFY_WITH_TIMEOUT(model->state() != State::InProgress, kTerrainWaitMs);
}

namespace {

// Eight approach sectors around a land point, those in the mask selected.
QSharedPointer<LandApproachesData> approaches(const QGeoCoordinate& land, double loiterRadius, unsigned mask,
                                              double transitionMsl)
{
    // Sector k points towards 45 * k degrees and is selected by bit k of the mask. For example
    // 0x25 is binary 100101, which selects sectors 0, 2 and 5.
    std::vector<ApproachSector> sectors;
    for (unsigned k = 0; k < 8; ++k) {
        sectors.emplace_back(land, loiterRadius, 45.0 * k, transitionMsl, (mask >> k) & 1u);
    }
    // The altitude passes through float. The values used by the tests, such as 439.5, are exact in
    // float, which the check of an exactly equal clearance depends on.
    return QSharedPointer<LandApproachesData>::create(land, *Altitude::createMsl(float(transitionMsl)), sectors,
                                                      ApproachSector::sectorSideLength(loiterRadius), 0.0);
}

} // namespace

void TerrainCollisionTest::approachSectorSamples_data()
{
    QTest::addColumn<double>("loiterRadius");
    QTest::addColumn<unsigned>("mask");
    QTest::addColumn<QList<QList<int>>>("ranges"); // sector, first, last
    // A loiter radius of 10 m gives sectors 43 m deep (two steps of 30 m), 18 m gives 77 m (three).
    QTest::newRow("one sector of three steps") << 18.0 << 0x1u << QList<QList<int>>{{0, 0, 9}};
    // Both ends of a range are inclusive: two steps give 6 samples and three steps give 10. The
    // second sector starts at 6, right after the first, although sector numbers and positions in
    // the list differ.
    QTest::newRow("two sectors of two steps") << 10.0 << 0x6u << QList<QList<int>>{{1, 0, 5}, {2, 6, 11}};
}

void TerrainCollisionTest::approachSectorSamples()
{
    QFETCH(double, loiterRadius);
    QFETCH(unsigned, mask);
    QFETCH(QList<QList<int>>, ranges);
    auto model = *LandApproachesCollisionModel::createShared(QStringLiteral("LandApproaches"), 7.0);
    QVERIFY(model->setActionData(approaches(_origin, loiterRadius, mask, 500.0)));
    QCOMPARE(model->sectorRanges().size(), std::size_t(ranges.size()));
    for (int i = 0; i < ranges.size(); ++i) {
        QCOMPARE(int(model->sectorRanges()[i].sectorIndex), ranges[i][0]);
        QCOMPARE(int(model->sectorRanges()[i].first), ranges[i][1]);
        QCOMPARE(int(model->sectorRanges()[i].last), ranges[i][2]);
    }
    // The last index plus one equals the number of points, so no sample lies outside the ranges.
    QCOMPARE(model->coordinates().size(), ranges.last()[2] + 1);
    for (const auto& point : model->coordinates()) {
        QCOMPARE(point.altitude(), 500.0);
        // Three steps of 30 m are the deepest sector among the rows, so 90 m bounds each sample;
        // the extra centimetre absorbs rounding in the geodesic functions.
        QVERIFY(point.distanceTo(_origin) <= 3 * 30.0 + 0.01);
    }
    QTRY_COMPARE_WITH_TIMEOUT(model->state(), State::CollisionFree, kTerrainWaitMs);
}

void TerrainCollisionTest::approachCollisionMarksItsSector()
{
    auto model = *LandApproachesCollisionModel::createShared(QStringLiteral("LandApproaches"), 7.0);
    LandApproachesCollisionModelUiAdapter adapter(model);
    QSignalSpy flags(&adapter, &LandApproachesCollisionModelUiAdapter::collisionSectorsChanged);
    // Sectors 0, 2 and 5 selected; the ground at 432.5 m is exactly 7 m under the
    // transition altitude, which counts as colliding for approaches.
    QVERIFY(model->setActionData(approaches(_origin, 18.0, 0x25u, 439.5)));
    QTRY_VERIFY_WITH_TIMEOUT(model->state() != State::InProgress, kTerrainWaitMs);
    QCOMPARE(model->state(), State::Collision);
    // Flags are indexed by sector number, with unselected sectors reported as false, so the vector
    // keeps eight entries whichever sectors were chosen.
    QCOMPARE(adapter.collisionSectors(), (QVector<bool>{true, false, true, false, false, true, false, false}));
    QVERIFY(flags.count() >= 1);

    // Only the altitude changes: the held heights decide at once, without a query.
    const int requests = _bed.carpetRequests();
    QVERIFY(model->setActionData(approaches(_origin, 18.0, 0x25u, 480.0)));
    QCOMPARE(model->state(), State::CollisionFree);
    QCOMPARE(adapter.collisionSectors(), QVector<bool>(8, false));
    QCOMPARE(_bed.carpetRequests(), requests);

    // High ground more than 45 m west of the land point lies under the south-west
    // sector (index 5) alone of the selected north-east, east and south-west ones.
    const double west = _origin.atDistanceAndAzimuth(45.0, 270.0).longitude();
    _bed.reset();
    _bed.terrainAt = [=](double, double lon) { return lon < west ? 700.0 : 432.5; };
    // The mask 0x26 selects sectors 1, 2 and 5. This verdict needs fresh heights: the flat ground
    // held from before would leave 47.5 m of clearance and pass.
    QVERIFY(model->setActionData(approaches(_origin.atDistanceAndAzimuth(0.2, 0.0), 18.0, 0x26u, 480.0)));
    QTRY_VERIFY_WITH_TIMEOUT(model->state() != State::InProgress, kTerrainWaitMs);
    QCOMPARE(model->state(), State::Collision);
    QCOMPARE(adapter.collisionSectors(), (QVector<bool>{false, false, false, false, false, true, false, false}));

    // No sector selected: nothing to check.
    QVERIFY(model->setActionData(approaches(_origin, 18.0, 0x0u, 480.0)));
    // The colliding sector from the step before must not linger, either in the state or in the
    // flags.
    QCOMPARE(model->state(), State::None);
    QCOMPARE(adapter.collisionSectors(), QVector<bool>(8, false));
    QCOMPARE(errorOf(model->setActionData(QSharedPointer<LandApproachesData>())), errorText(Code::InvalidData));
}

void TerrainCollisionTest::transitionDisplayFollowsVehicle()
{
    // A line due east across a ridge 250 m out; the display draws it from wherever
    // the vehicle is.
    ridgeAt(east(250, 0).longitude());
    TestPorts p;
    p.vehicleData->_setDynamicVehicleType(VehicleData::DynamicVehicleType::MultiRotor);
    auto line = *LineCollisionModel::createShared(p.appSettings, p.vehicleData, 5.0, QStringLiteral("Transition"));
    // The adapter gets the vehicle data besides the model, because the start of the drawn line
    // comes from the vehicle and the stretches come from the model.
    TransitionCollisionModelUiAdapter display(line, p.vehicleData);
    QVERIFY(line->setCoordinates(east(0, 480.0), east(600, 480.0)));
    QTRY_COMPARE_WITH_TIMEOUT(line->state(), State::Collision, kTerrainWaitMs);
    // No vehicle position yet: the line runs between the model's own ends.
    QCOMPARE(display.path().size(), 2);
    QVERIFY(display.path().first().distanceTo(east(0, 0)) < 0.01);
    QCOMPARE(display.collisionSegments().size(), line->collisionSegments().size());
    // Kept for comparison with the drawn stretch once the vehicle has moved.
    const auto modelSegment = line->collisionSegments().first();

    // The vehicle 10 m further along: every drawn point keeps its distance from the
    // start of the drawn line.
    QSignalSpy drawn(&display, &PathCollisionModelUiAdapter::coordinatesChanged);
    QVERIFY(p.telemetry->_setPosition(east(10, 480.0)));
    // The first position is drawn at once, without waiting for the refresh interval.
    QCOMPARE(drawn.count(), 1);
    QVERIFY(display.path().first().distanceTo(east(10, 0)) < 0.01);
    const auto shown = display.collisionSegments().first();
    QCOMPARE(shown.size(), modelSegment.size());
    for (int i = 0; i < shown.size(); ++i) {
        // Both distances are taken from the vehicle's new place, so a stretch dragged along with
        // the vehicle would fail: a model point 200 m from the origin is 190 m from here, not 200
        // m. The drawn collision stays over the ridge.
        QVERIFY(std::abs(shown[i].distanceTo(east(10, 0)) - modelSegment[i].distanceTo(east(10, 0))) < 0.01);
    }
    // Positions inside the refresh interval wait for the next tick.
    QVERIFY(p.telemetry->_setPosition(east(20, 480.0)));
    // Still one redraw right after the second position; the wait below gives the timer the chance
    // to draw it.
    QCOMPARE(drawn.count(), 1);
    QTRY_VERIFY(display.path().first().distanceTo(east(20, 0)) < 0.01);

    // Set up before the model is cleared, so that the announcement made by clear() is counted.
    QSignalSpy segments(&display, &PathCollisionModelUiAdapter::collisionSegmentsChanged);
    line->clear();
    QVERIFY(segments.count() >= 1);
    QVERIFY(display.collisionSegments().isEmpty());
    QVERIFY(display.path().isEmpty());
}

void TerrainCollisionTest::transitionDisplayIsTheLineDisplayFromTheVehicle_data()
{
    QTest::addColumn<bool>("lineModel");
    QTest::addColumn<bool>("positionKnown");
    QTest::newRow("line, no vehicle position") << true << false;
    QTest::newRow("line, vehicle position") << true << true;
    QTest::newRow("plain path") << false << false;
}

// The program's transition display, made as the terrain check's display makes it, is a
// line display: one straight line between the model's ends (its start at the vehicle
// when the vehicle's position is known), and a model that is no line is refused as a
// line display would refuse it, still drawn between its ends.
void TerrainCollisionTest::transitionDisplayIsTheLineDisplayFromTheVehicle()
{
    QFETCH(bool, lineModel);
    QFETCH(bool, positionKnown);
    TestPorts p;
    p.vehicleData->_setDynamicVehicleType(VehicleData::DynamicVehicleType::MultiRotor);
    // The position is known before the display exists, so the display must read it when drawing
    // and cannot count on a position signal to come.
    if (positionKnown) {
        QVERIFY(p.telemetry->_setPosition(east(10, 480.0)));
    }
    QSharedPointer<PathCollisionModel> model;
    if (lineModel) {
        model = *LineCollisionModel::createShared(p.appSettings, p.vehicleData, 5.0, QStringLiteral("Transition"));
    } else {
        model = *PathCollisionModel::createShared(p.appSettings, QStringLiteral("Transition"), 5.0);
        // Has to stand before the display is made, as the message is expected from then on. Qt
        // Test also fails the test when an ignored message does not appear, so this line checks
        // that the refusal is reported.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("LineCollisionModelUiAdapter.*invalid LineCollisionModel")));
    }
    TransitionCollisionModelUiAdapter display(model, p.vehicleData);
    QVERIFY(qobject_cast<LineCollisionModelUiAdapter*>(&display));
    QSignalSpy drawn(&display, &PathCollisionModelUiAdapter::coordinatesChanged);
    if (lineModel) {
        QVERIFY(qSharedPointerCast<LineCollisionModel>(model)->setCoordinates(east(0, 480.0), east(300, 480.0)));
        // The model holds intermediate samples for the terrain check, which makes the two-point
        // drawing below a real reduction.
        QVERIFY(model->coordinates().size() > 2);
    } else {
        // The middle point at 120 m must not appear in the drawing, which shows the two ends
        // alone.
        QVERIFY(model->setCoordinates(GeoPath { east(0, 480.0), east(120, 480.0), east(300, 480.0) }));
    }
    QVERIFY(drawn.count() >= 1);
    const GeoPath shown = display.path();
    QCOMPARE(shown.size(), 2);
    QVERIFY(shown.first().distanceTo(positionKnown ? east(10, 0) : east(0, 0)) < 0.01);
    QVERIFY(shown.last().distanceTo(east(300, 0)) < 0.01);

    // The model emptied: nothing drawn.
    model->clear();
    QVERIFY(display.path().isEmpty());
}

void TerrainCollisionTest::orbitAcrossRidgeThroughInterface()
{
    // An orbit of 300 m around the origin crosses a ridge 300 m east of it; the
    // vehicle hovers 350 m west of the origin, 50 m above the ground.
    ridgeAt(east(300, 0).longitude());
    Vehicle* vehicle = _bed.vehicle(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
    // The ports get a real vehicle because the interface refuses to be created without one.
    TestPorts p(vehicle);
    p.vehicleData->_setStaticVehicleType(VehicleData::StaticVehicleType::MultiRotor);
    p.vehicleData->_setDynamicVehicleType(VehicleData::DynamicVehicleType::MultiRotor);
    QVERIFY(p.telemetry->_setHomePosition(east(-350, 432.5)));
    QVERIFY(p.telemetry->_setPosition(east(-350, 482.5)));
    auto tci = *TerrainCollisionInterface::createShared(p.appSettings, p.vehicleData, Milliseconds(50));
    TerrainCollisionInterfaceUiAdapter display(tci);
    QVERIFY(display.patternTcm());
    QVERIFY(display.transitionTcm());

    auto orbit = *Orbit::createShared(p.appSettings, p.vehicleData, p.slider);
    QVERIFY(orbit->initialize());
    QVERIFY(orbit->setRadius(300.0f));
    // Given without an altitude; the orbit fills one in, which the check on 470 m confirms. Left
    // at ground level, the orbit would collide for the wrong reason.
    QVERIFY(orbit->setCoordinate(QGeoCoordinate(_origin.latitude(), _origin.longitude())));
    QVERIFY(orbit->coordinate());
    QVERIFY(orbit->coordinate()->altitude() > 470.0);
    QVERIFY(tci->setAction(orbit));
    QTRY_COMPARE_WITH_TIMEOUT(tci->state(), State::Collision, kTerrainWaitMs);
    QCOMPARE(tci->patternTcm()->state(), State::Collision);
    QCOMPARE(tci->transitionTcm()->state(), State::CollisionFree);
    // The merged collision comes from the pattern, so it must not be reported as one of the return
    // path alone.
    QVERIFY(!tci->onlyRtlCollision());
    QCOMPARE(display.pathColor(), QColor("#F6921E"));
    QVERIFY(!display.patternTcm()->collisionSegments().isEmpty());
    // On the ground the return path is not checked, and the display says so.
    QCOMPARE(tci->rtlTcm()->state(), State::None);
    QVERIFY(!display.rtlChecked());

    // Moved 700 m west the circle stays clear of the ridge.
    QVERIFY(orbit->setCoordinate(east(-700, 0)));
    QTRY_COMPARE_WITH_TIMEOUT(tci->state(), State::CollisionFree, kTerrainWaitMs);
    QCOMPARE(display.pathColor(), QColor("#0be35e"));
    QVERIFY(display.patternTcm()->collisionSegments().isEmpty());

    // Without terrain data nothing can be said.
    _bed.reset();
    _bed.failing = true;
    // Moving by 10 m forces a new query; for an unmoved orbit the held heights would still decide
    // and the failing service would go unnoticed.
    QVERIFY(orbit->setCoordinate(east(-690, 0)));
    QTRY_COMPARE_WITH_TIMEOUT(tci->state(), State::TerrainError, kTerrainWaitMs);
    QCOMPARE(display.pathColor(), QColor("#D9D9D9"));
    // One failed model is enough to make the merged state an error while the transition's query
    // may still be running, so let that one finish before clearing.
    QTRY_VERIFY_WITH_TIMEOUT(tci->transitionTcm()->state() != State::InProgress, kTerrainWaitMs);

    tci->clear();
    QCOMPARE(tci->state(), State::None);
    QCOMPARE(tci->patternTcm()->state(), State::None);
}

void TerrainCollisionTest::supportedActions()
{
    Vehicle* vehicle = _bed.vehicle(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
    TestPorts p(vehicle);
    auto tci = *TerrainCollisionInterface::createShared(p.appSettings, p.vehicleData, Milliseconds(50));
    using Id = Action::Id;
    for (Id id : {Id::GoTo, Id::Orbit, Id::VtolTakeoff, Id::LandApproaches, Id::FigureEight, Id::FixedWingTakeoff}) {
        QVERIFY2(tci->actionSupported(id), qPrintable(QString::number(int(id))));
    }
    for (Id id : {Id::None, Id::Rtl, Id::Land, Id::MultiRotorTakeoff, static_cast<Id>(32)}) {
        QVERIFY2(!tci->actionSupported(id), qPrintable(QString::number(int(id))));
    }
    QCOMPARE(errorOf(tci->setAction(QSharedPointer<GeoAction>())), errorText(Code::ActionIsNull));
    // Missing vehicle data is an invalid argument, whereas vehicle data with no vehicle behind it,
    // as in the offline ports below, gives VehicleIsNull.
    QCOMPARE(errorOf(TerrainCollisionInterface::createShared(p.appSettings, QSharedPointer<VehicleData>(),
                                                             Milliseconds(50))),
             errorText(Code::InvalidArgument));
    TestPorts offline;
    QCOMPARE(errorOf(TerrainCollisionInterface::createShared(offline.appSettings, offline.vehicleData,
                                                             Milliseconds(50))),
             errorText(Code::VehicleIsNull));
    // The braces matter: with parentheses this would declare a function instead of an object. An
    // adapter without an interface hands out null models and must not crash.
    TerrainCollisionInterfaceUiAdapter empty{QSharedPointer<TerrainCollisionInterface>()};
    QVERIFY(!empty.patternTcm());
    QVERIFY(!empty.transitionTcm());
    QVERIFY(!empty.landApproachesTcm());
}

namespace {

// Models whose state a test sets directly.
struct StatePattern : PatternCollisionModel
{
    using PatternCollisionModel::PatternCollisionModel;
    using TerrainCollisionModel::_setState;
};
// Using-declarations in a struct are public, so the test can call the base's _setState, and the
// inherited constructors let QSharedPointer::create take the usual arguments.
struct StateLine : LineCollisionModel
{
    using LineCollisionModel::LineCollisionModel;
    using TerrainCollisionModel::_setState;
};
struct StateApproaches : LandApproachesCollisionModel
{
    using LandApproachesCollisionModel::LandApproachesCollisionModel;
    using TerrainCollisionModel::_setState;
};

} // namespace

void TerrainCollisionTest::mergedState_data()
{
    QTest::addColumn<QList<State>>("states"); // transition, pattern, RTL, approaches
    QTest::addColumn<State>("merged");
    QTest::addColumn<bool>("onlyRtl");
    using S = State;
    QTest::newRow("nothing") << QList<S>{S::None, S::None, S::None, S::None} << S::None << false;
    // Taken together the rows give the ranking TerrainError, Collision, InProgress, CollisionFree,
    // None, with the highest one present winning. A missing piece of terrain thus outweighs a
    // known collision.
    QTest::newRow("error beats collision") << QList<S>{S::Collision, S::TerrainError, S::None, S::None}
                                           << S::TerrainError << false;
    QTest::newRow("collision beats a running check") << QList<S>{S::InProgress, S::Collision, S::None, S::None}
                                                     << S::Collision << false;
    QTest::newRow("a running check holds a free verdict")
        << QList<S>{S::CollisionFree, S::InProgress, S::None, S::None} << S::InProgress << false;
    QTest::newRow("free with nothing else") << QList<S>{S::CollisionFree, S::None, S::None, S::None}
                                            << S::CollisionFree << false;
    // The flag is true when the merged state is Collision and the return is the one model
    // colliding. The two rows below switch it off, first through a second collision and then
    // through an error that outranks the collision.
    QTest::newRow("only the return collides") << QList<S>{S::CollisionFree, S::CollisionFree, S::Collision, S::None}
                                              << S::Collision << true;
    QTest::newRow("return and pattern collide") << QList<S>{S::CollisionFree, S::Collision, S::Collision, S::None}
                                                << S::Collision << false;
    QTest::newRow("return collides, terrain missing")
        << QList<S>{S::TerrainError, S::CollisionFree, S::Collision, S::None} << S::TerrainError << false;
}

void TerrainCollisionTest::mergedState()
{
    QFETCH(QList<State>, states);
    QFETCH(State, merged);
    QFETCH(bool, onlyRtl);
    TestPorts p;
    auto pattern = QSharedPointer<StatePattern>::create(p.appSettings, p.vehicleData, 5.0, QStringLiteral("Pattern"));
    auto transition =
        QSharedPointer<StateLine>::create(p.appSettings, p.vehicleData, 5.0, QStringLiteral("Transition"));
    auto rtl = QSharedPointer<StateLine>::create(p.appSettings, p.vehicleData, 5.0, QStringLiteral("RTL"));
    auto approaches = QSharedPointer<StateApproaches>::create(QStringLiteral("LandApproaches"), 7.0);
    // Built directly, since these ports have no vehicle and createShared would refuse them. The
    // order here is pattern, transition, return, approaches, while the rows list the transition
    // first. Transition and return share a type, so swapping them would still compile.
    TerrainCollisionInterface tci(p.appSettings, p.vehicleData, QSharedPointer<PatternCollisionModel>(pattern),
                                  QSharedPointer<LineCollisionModel>(transition), QSharedPointer<LineCollisionModel>(rtl),
                                  QSharedPointer<LandApproachesCollisionModel>(approaches), Milliseconds(50));
    // Clearing also resets the models, so it has to come before their states are set.
    tci.clear();
    transition->_setState(states[0]);
    pattern->_setState(states[1]);
    rtl->_setState(states[2]);
    approaches->_setState(states[3]);
    QCOMPARE(tci.state(), merged);
    QCOMPARE(tci.onlyRtlCollision(), onlyRtl);
}

void TerrainCollisionTest::transitionFollowsVehicleAtMostTwicePerInterval()
{
    Vehicle* vehicle = _bed.vehicle(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
    TestPorts p(vehicle);
    p.vehicleData->_setStaticVehicleType(VehicleData::StaticVehicleType::MultiRotor);
    p.vehicleData->_setDynamicVehicleType(VehicleData::DynamicVehicleType::MultiRotor);
    QVERIFY(p.telemetry->_setHomePosition(east(0, 432.5)));
    QVERIFY(p.telemetry->_setPosition(east(0, 482.5)));
    // The interval is long against the 100 ms that the five positions take, so all of them fall
    // inside a single interval.
    auto tci = *TerrainCollisionInterface::createShared(p.appSettings, p.vehicleData, Milliseconds(300));
    auto goTo = *GoTo::createShared(p.appSettings, p.vehicleData, p.slider);
    QVERIFY(goTo->initialize());
    QVERIFY(goTo->setCoordinate(east(400, 0)));
    QVERIFY(tci->setAction(goTo));
    QTRY_VERIFY_WITH_TIMEOUT(tci->state() != State::InProgress, kTerrainWaitMs);
    QCOMPARE(tci->state(), State::CollisionFree);

    // Positions 5 m apart, one every 20 ms: the first moves the line at once, the
    // rest wait for the end of the interval, which takes the latest.
    QSignalSpy lines(tci->transitionTcm().data(), &TerrainCollisionModel::coordinatesChanged);
    for (int i = 1; i <= 5; ++i) {
        QVERIFY(p.telemetry->_setPosition(east(5.0 * i, 482.5)));
        if (i == 1) {
            QCOMPARE(lines.count(), 1);
        }
        QTest::qWait(20);
    }
    QCOMPARE(lines.count(), 1);
    QTRY_COMPARE(lines.count(), 2);
    // 25 m is the fifth position, 5 * 5 m: the ones between were skipped and not queued.
    QVERIFY(tci->transitionTcm()->coordinates().first().distanceTo(east(25, 0)) < 0.01);
    // Longer than one interval. With no new position the timer must not produce a third line.
    QTest::qWait(400);
    QCOMPARE(lines.count(), 2);

    // A point beyond the distance limit takes the transition and return off the map;
    // a null action leaves the binding as it is.
    QCOMPARE(errorOf(tci->setAction(QSharedPointer<GeoAction>())), errorText(Code::ActionIsNull));
    // The target is 400 m away, so a limit of 100 m puts it out of range. Either the error or the
    // warning state is accepted here.
    p.appSettings->setMaxDistance(100.0);
    QVERIFY(goTo->state() == Action::State::ErrorLocationTooFar || goTo->state() == Action::State::WarningLocationTooFar);
    // The same action set again must be evaluated afresh, with its new state, and clear the models
    // that held a line.
    QVERIFY(tci->setAction(goTo));
    QCOMPARE(tci->transitionTcm()->state(), State::None);
    QCOMPARE(tci->rtlTcm()->state(), State::None);
}

// The class with Q_OBJECT is defined in this source file and not in a header, so the moc output
// has to be included here, after the class.
QTEST_MAIN(TerrainCollisionTest)
#include "TerrainCollisionTest.moc"
