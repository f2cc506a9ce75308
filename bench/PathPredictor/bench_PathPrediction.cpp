// A 200-waypoint survey-like mission predicted (flight simulation and Dubins path) on
// the caller's thread, and through PathPredictionRunner on a worker while the caller's
// event loop runs a 1 ms timer: "caller_stall_ms" is the longest gap between its ticks,
// what a GUI thread would feel.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QTimer>

#include <cmath>

#include "CustomFirmwarePlugin.h"
#include "PathPredictionRunner.h"

namespace {

// Builds the application object on the first call and hands back the same one afterwards, so every
// benchmark here can call it first, whatever order or filter they run in. Event loops and timers
// need it to exist. Qt keeps references to argc and argv, so these are static rather than locals
// that would dangle after the return.
QCoreApplication* application()
{
    static int argc = 1;
    static char name[] = "bench_path_prediction";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    // the plugin's debug lines are off in the program too
    QLoggingCategory::setFilterRules(QStringLiteral("CustomFirmwarePluginLog.debug=false"));
    return app;
}

// Lanes 100 m apart, 2 km long, a waypoint every 200 m: 200 waypoints.
CustomFirmwarePlugin::MissionPrediction surveyMission()
{
    // Length of one degree of latitude on a sphere of radius 6371 km, about 111195 m.
    const double metresPerDegree = 6371000.0 * M_PI / 180.0;
    CustomFirmwarePlugin::MissionPrediction request;
    request.home = QGeoCoordinate(47.0, 8.0, 400);
    request.params = CustomFirmwarePlugin::predictorParameters(nullptr);
    request.state.lat = 47.0;
    request.state.lon = 8.0;
    request.state.alt = 400;
    request.state.rotary_wing = true;
    for (int i = 0; i < 200; i++) {
        // Ten waypoints to a lane, with odd lanes walked backwards so that the track snakes.
        // Waypoint 9 is lane 0, along 9, and waypoint 10 is lane 1, along 9, so the step between
        // lanes is a 100 m shift sideways and not a flight back to the start.
        const int lane = i / 10;
        const int along = lane % 2 == 0 ? i % 10 : 9 - i % 10;
        mission_item_s wp;
        wp.command = 16;
        wp.latitude = 47.0 + (along * 200.0) / metresPerDegree;
        // A degree of longitude shrinks with the cosine of the latitude, to about 75.8 km at 47
        // degrees. Without the cosine the lanes would lie only about 68 m apart.
        wp.longitude = 8.0 + (lane * 100.0) / (metresPerDegree * std::cos(47.0 * M_PI / 180.0));
        wp.altitude = 40;
        wp.relative_altitude = true;
        wp.group_tag = i;
        request.items.append(wp);
    }
    return request;
}

// Runs the caller's event loop with a 1 ms timer until done() holds; the longest gap
// between timer ticks, in ms.
template <typename Done>
double runLoopUntil(Done done)
{
    QElapsedTimer clock;
    clock.start();
    // Taken before the timer starts, so the wait for the first tick counts as a gap too.
    qint64 last = clock.nsecsElapsed();
    qint64 longest = 0;
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&]() {
        const qint64 now = clock.nsecsElapsed();
        // Ticks at 1, 2 and 9 ms give a longest gap of 7 ms. The gap is recorded before done() is
        // asked, so the one that ends the loop is included. An idle loop still reports about the
        // timer's own 1 ms.
        longest = std::max(longest, now - last);
        last = now;
        if (done()) {
            loop.quit();
        }
    });
    tick.start();
    loop.exec();
    return longest / 1e6;
}

void BM_MissionSimulation_CallerThread(benchmark::State& state)
{
    application();
    const CustomFirmwarePlugin::MissionPrediction request = surveyMission();
    double points = 0;
    for (auto _ : state) {
        const CustomFirmwarePlugin::MissionOutcome outcome = CustomFirmwarePlugin::runMissionPrediction(request);
        points = outcome.path.size();
        // Keeps the compiler from dropping a prediction whose result is otherwise hardly used.
        benchmark::DoNotOptimize(outcome);
    }
    state.counters["track_points"] = points;
}
BENCHMARK(BM_MissionSimulation_CallerThread)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MissionSimulation_Worker(benchmark::State& state)
{
    application();
    const CustomFirmwarePlugin::MissionPrediction request = surveyMission();
    PathPredictionRunner runner;
    int results = 0;
    QObject::connect(&runner, &PathPredictionRunner::missionPredicted, [&]() { results++; });
    double stall = 0;
    for (auto _ : state) {
        // Comparing with the count from before the request makes each iteration wait for a new
        // result. One that arrives before the loop starts is not lost: the first tick sees it and
        // quits.
        const int before = results;
        runner.predictMission(request);
        stall = std::max(stall, runLoopUntil([&]() { return results > before; }));
    }
    state.counters["caller_stall_ms"] = stall;
}
// The work runs off the calling thread, whose CPU time would miss it, so wall time is what counts.
// It includes the wait for the tick that notices the result.
BENCHMARK(BM_MissionSimulation_Worker)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DubinsPath_CallerThread(benchmark::State& state)
{
    application();
    const CustomFirmwarePlugin::MissionPrediction request = surveyMission();
    for (auto _ : state) {
        // Takes the waypoints alone; home, parameters and start state play no part in this call.
        const CustomFirmwarePlugin::DubinsOutcome outcome = CustomFirmwarePlugin::runDubinsPrediction(request.items);
        benchmark::DoNotOptimize(outcome);
    }
}
BENCHMARK(BM_DubinsPath_CallerThread)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DubinsPath_Worker(benchmark::State& state)
{
    application();
    const CustomFirmwarePlugin::MissionPrediction request = surveyMission();
    PathPredictionRunner runner;
    int results = 0;
    QObject::connect(&runner, &PathPredictionRunner::dubinsPathPredicted, [&]() { results++; });
    double stall = 0;
    for (auto _ : state) {
        const int before = results;
        runner.predictDubinsPath(request.items);
        // The maximum over the iterations, so a single late tick shows in the counter instead of
        // being averaged away.
        stall = std::max(stall, runLoopUntil([&]() { return results > before; }));
    }
    state.counters["caller_stall_ms"] = stall;
}
BENCHMARK(BM_DubinsPath_Worker)->Unit(benchmark::kMillisecond)->UseRealTime();

}
