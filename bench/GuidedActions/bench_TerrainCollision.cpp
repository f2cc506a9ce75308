// The terrain-collision check of an orbit (r = 500 m) and of a 2 km go-to line, as
// the fly view runs it on the GUI thread when the operator moves the action (sample
// the path, look the heights up in the held terrain tiles, find the colliding
// stretches), beside a plain loop over the same samples: the same points computed,
// the same heights looked up, each compared once.
//   build/bench/GuidedActions/bench_terrain_collision

#include "ActionsTestSupport.h"
#include "PlanItemTestSupport.h"

#include "GuidedActions/Actions/ActionRecords.h"
#include "GuidedActions/Terrain/PathCollisionModel.h"
#include "GuidedActions/Terrain/PatternCollisionModel.h"
#include "TerrainQuery.h"

#include <QGuiApplication>
#include <QLoggingCategory>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

using namespace guided_actions;
using namespace guided_actions_test;

namespace {

constexpr double kBuffer = 5.0;
constexpr double kOrbitRadius = 500.0;
constexpr double kLineLength = 2000.0;
constexpr double kResolution = 30.0;

struct Bench
{
    PlanItemTestBed bed;
    std::unique_ptr<TestPorts> ports;
    QSharedPointer<PatternCollisionModel> pattern;
    QSharedPointer<LineCollisionModel> line;
    // Two places of each check, so that every update is a new one.
    QGeoCoordinate centres[2];
    QGeoCoordinate lineStart;
    QGeoCoordinate lineEnds[2];
};
Bench* g_bench = nullptr;

void settle(const TerrainCollisionModel& model)
{
    for (int i = 0; i < 20000 && model.state() == TerrainCollisionModel::InProgress; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

bool collides(double altitude, double terrain)
{
    return terrain > altitude - kBuffer;
}

QList<QGeoCoordinate> orbitSamples(const QGeoCoordinate& centre)
{
    const int n = std::max(static_cast<int>(std::ceil(2.0 * M_PI * kOrbitRadius / kResolution)), 37);
    const double step = 360.0 / (n - 2);
    QList<QGeoCoordinate> points;
    points.reserve(n);
    for (int k = 0; k < n; ++k) {
        QGeoCoordinate point = centre.atDistanceAndAzimuth(kOrbitRadius, k * step);
        point.setAltitude(centre.altitude());
        points.append(point);
    }
    return points;
}

QList<QGeoCoordinate> lineSamples(const QGeoCoordinate& start, const QGeoCoordinate& end)
{
    const double azimuth = start.azimuthTo(end);
    const double sampling = kResolution * (1.0 + 0.41421356237309515 * std::abs(std::sin(2.0 * azimuth * M_PI / 180)));
    const double distance = start.distanceTo(end);
    const int n = static_cast<int>(std::ceil(distance / sampling));
    const double step = distance / n;
    const double slope = (end.altitude() - start.altitude()) / distance;
    QList<QGeoCoordinate> points;
    points.reserve(n + 1);
    points.append(start);
    for (int k = 1; k <= n; ++k) {
        QGeoCoordinate point = start.atDistanceAndAzimuth(k * step, azimuth);
        point.setAltitude(std::min(end.altitude(), start.altitude() + slope * k * step));
        points.append(point);
    }
    return points;
}

// The plain peer: the same samples, their heights from the held tiles, one compare each.
int plainCheck(const QList<QGeoCoordinate>& points)
{
    QList<double> heights;
    bool error = false;
    // -1: not every height was there, which the check would not call collision-free.
    if (!TerrainAtCoordinateQuery::getAltitudesForCoordinates(points, heights, error) || error || heights.size() != points.size()) {
        return -1;
    }
    int colliding = 0;
    for (int i = 0; i < heights.size(); ++i) {
        colliding += collides(points[i].altitude(), heights[i]) ? 1 : 0;
    }
    return colliding;
}

void BM_OrbitCheck(benchmark::State& state)
{
    Bench& b = *g_bench;
    int i = 0;
    for (auto _ : state) {
        const auto data = QSharedPointer<OrbitData>::create(b.centres[i++ & 1], float(kOrbitRadius),
                                                            OrbitData::Direction::Clockwise);
        b.pattern->setActionData(data);
        settle(*b.pattern);
        benchmark::DoNotOptimize(b.pattern->state());
    }
    state.counters["samples"] = b.pattern->coordinates().size();
    if (b.pattern->state() != TerrainCollisionModel::CollisionFree) {
        state.SkipWithError("the orbit check did not finish");
    }
}

void BM_OrbitPlainLoop(benchmark::State& state)
{
    Bench& b = *g_bench;
    int i = 0;
    int samples = 0;
    int colliding = 0;
    for (auto _ : state) {
        const auto points = orbitSamples(b.centres[i++ & 1]);
        samples = points.size();
        colliding = plainCheck(points);
        benchmark::DoNotOptimize(colliding);
    }
    state.counters["samples"] = samples;
    // Held to the answer the check is held to: every sample clear of the terrain.
    if (colliding != 0) {
        state.SkipWithError("the plain loop did not find the path clear");
    }
}

void BM_LineCheck(benchmark::State& state)
{
    Bench& b = *g_bench;
    int i = 0;
    for (auto _ : state) {
        b.line->setCoordinates(b.lineStart, b.lineEnds[i++ & 1]);
        settle(*b.line);
        benchmark::DoNotOptimize(b.line->state());
    }
    state.counters["samples"] = b.line->coordinates().size();
    if (b.line->state() != TerrainCollisionModel::CollisionFree) {
        state.SkipWithError("the line check did not finish");
    }
}

void BM_LinePlainLoop(benchmark::State& state)
{
    Bench& b = *g_bench;
    int i = 0;
    int samples = 0;
    int colliding = 0;
    for (auto _ : state) {
        const auto points = lineSamples(b.lineStart, b.lineEnds[i++ & 1]);
        samples = points.size();
        colliding = plainCheck(points);
        benchmark::DoNotOptimize(colliding);
    }
    state.counters["samples"] = samples;
    // Held to the answer the check is held to: every sample clear of the terrain.
    if (colliding != 0) {
        state.SkipWithError("the plain loop did not find the path clear");
    }
}

BENCHMARK(BM_OrbitCheck)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OrbitPlainLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LineCheck)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LinePlainLoop)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // As the program runs: no debug lines in the figures.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
    Bench bench;
    g_bench = &bench;
    bench.bed.start();
    bench.bed.reset();
    bench.ports = std::make_unique<TestPorts>();
    bench.ports->vehicleData->_setDynamicVehicleType(VehicleData::DynamicVehicleType::MultiRotor);
    bench.pattern = *PatternCollisionModel::createShared(bench.ports->appSettings, bench.ports->vehicleData, kBuffer,
                                                         QStringLiteral("Pattern"));
    bench.line = *LineCollisionModel::createShared(bench.ports->appSettings, bench.ports->vehicleData, kBuffer,
                                                   QStringLiteral("Transition"));
    bench.centres[0] = QGeoCoordinate(47.40, 8.55, 500.0);
    bench.centres[1] = bench.centres[0].atDistanceAndAzimuth(5.0, 90.0);
    bench.centres[1].setAltitude(500.0);
    bench.lineStart = QGeoCoordinate(47.40, 8.55, 480.0);
    for (int k = 0; k < 2; ++k) {
        bench.lineEnds[k] = bench.lineStart.atDistanceAndAzimuth(kLineLength, 60.0 + k);
        bench.lineEnds[k].setAltitude(520.0);
    }
    // Fetch the tiles both places need before measuring.
    for (int k = 0; k < 2; ++k) {
        bench.pattern->setActionData(QSharedPointer<OrbitData>::create(bench.centres[k], float(kOrbitRadius),
                                                                       OrbitData::Direction::Clockwise));
        settle(*bench.pattern);
        bench.line->setCoordinates(bench.lineStart, bench.lineEnds[k]);
        settle(*bench.line);
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    bench.pattern.reset();
    bench.line.reset();
    bench.ports.reset();
    bench.bed.stop();
    g_bench = nullptr;
    return 0;
}
