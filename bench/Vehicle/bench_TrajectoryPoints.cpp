// The flight trail of a vehicle recording 20,000 positions that each turn, so that each
// is a point of its own: the trail passes 10,000 points and is thinned on the way. The
// trail's clock is moved by the benchmark, so the 100 ms spacing of the steps costs no
// real time.

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "TrajectoryPoints.h"
#include "Vehicle.h"
#include "VehicleBenchStation.h"

namespace {

void BM_TrailOf20000Points(benchmark::State& state)
{
    BenchSupport::application("bench_trajectory_points", BenchSupport::ConfigHome::Temporary);
    VehicleBenchStation station;
    Vehicle* vehicle = station.heardVehicle(1);
    if (!vehicle) {
        state.SkipWithError("no vehicle");
        return;
    }

    // The positions, made once: a zigzag of 3 m steps.
    QList<QGeoCoordinate> positions;
    QGeoCoordinate position(47.3977, 8.5456, 500);
    for (int i = 0; i < 20000; ++i) {
        position = position.atDistanceAndAzimuth(3, (i % 2) ? 10 : 80);
        positions << position;
    }

    qint64 now = 0;
    int points = 0;
    for (auto _ : state) {
        TrajectoryPoints trail(vehicle, nullptr, [&now]() { return now; });
        trail.start();
        for (const QGeoCoordinate& coordinate : qAsConst(positions)) {
            now += 200;
            emit vehicle->coordinateChanged(coordinate);
        }
        points = trail.list().count();
        trail.stop();
    }
    state.counters["points"] = points;
}
BENCHMARK(BM_TrailOf20000Points)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
