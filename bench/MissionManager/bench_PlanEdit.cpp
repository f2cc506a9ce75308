// Edits of a large plan: 20,000 waypoints flown to and fro across a field of 2 km by 1 km,
// the plan saved to its own file before each edit (as the operator has it after a save).
//
// BM_AddWaypoint appends a waypoint as a click on the map does: the call's own time, and
// the longest turn of the main thread among the jobs it sets off until the plan is settled
// ("turn_ms"). BM_SaveToFile writes the plan to its file.
//   build/bench/MissionManager/bench_plan_edit

#include "PlanItemTestSupport.h"

#include "MissionCommandTree.h"
#include "MissionController.h"
#include "MissionItem.h"
#include "MissionSettingsItem.h"
#include "PlanMasterController.h"
#include "QmlObjectListModel.h"
#include "SimpleMissionItem.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr int kRows = 50;
constexpr int kColumns = 400;
constexpr double kSpacing = 5;        // along a row, m
constexpr double kRowSpacing = 20;    // between rows, m

const QGeoCoordinate kHome(47.3977, 8.5456, 488);

QGeoCoordinate at(double east, double north)
{
    const double distance = std::hypot(east, north);
    return distance > 0 ? kHome.atDistanceAndAzimuth(distance, qRadiansToDegrees(std::atan2(east, north))) : kHome;
}

struct Bench {
    PlanItemTestBed bed;
    std::unique_ptr<MissionCommandTree> tree;
    std::unique_ptr<PlanMasterController> plan;
    QTemporaryDir dir;
    QString path;
};
Bench* g_bench = nullptr;

// Runs the main thread's jobs until the plan's walks are done and a quiet spell has
// passed; returns the longest single turn, in ms.
double settle(MissionController* mission)
{
    double longest = 0;
    QElapsedTimer settling;
    settling.start();
    QElapsedTimer quiet;
    quiet.start();
    while (settling.elapsed() < 120000 && quiet.elapsed() < 500) {
        QElapsedTimer turn;
        turn.start();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        longest = std::max(longest, turn.nsecsElapsed() / 1e6);
        if (mission->segmentBuildRunning() || mission->flightStatusWalkRunning() || mission->boundingWalkRunning()) {
            quiet.restart();
        }
    }
    return longest;
}

void buildPlan(Bench& bench)
{
    bench.plan = std::make_unique<PlanMasterController>(bench.bed.vehicle(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR));
    MissionController* mission = bench.plan->missionController();
    mission->start(false);
    mission->settingsItem()->setCoordinate(kHome);
    QmlObjectListModel* list = mission->visualItems();
    int sequence = 1;
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            const QGeoCoordinate where = at(kSpacing * (row % 2 == 0 ? column : kColumns - 1 - column), kRowSpacing * row);
            MissionItem missionItem(sequence, MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, 0, 0, 0, qQNaN(),
                                    where.latitude(), where.longitude(), 50, true, false);
            list->append(new SimpleMissionItem(bench.plan.get(), false, missionItem, list));
            ++sequence;
        }
    }
    bench.path = bench.dir.filePath(QStringLiteral("field.plan"));
    bench.plan->saveToFile(bench.path);
    settle(mission);
}

void BM_AddWaypoint(benchmark::State& state)
{
    PlanMasterController* plan = g_bench->plan.get();
    MissionController* mission = plan->missionController();
    double longestTurn = 0;
    for (auto _ : state) {
        // As saved a moment before.
        plan->saveToFile(g_bench->path);
        settle(mission);
        QElapsedTimer call;
        call.start();
        mission->insertSimpleMissionItem(at(0, -30), -1);
        state.SetIterationTime(call.nsecsElapsed() / 1e9);
        longestTurn = std::max(longestTurn, settle(mission));
        mission->removeVisualItem(mission->visualItems()->count() - 1);
        settle(mission);
    }
    state.counters["items"] = mission->visualItems()->count() - 1;
    state.counters["turn_ms"] = longestTurn;
}

void BM_SaveToFile(benchmark::State& state)
{
    PlanMasterController* plan = g_bench->plan.get();
    for (auto _ : state) {
        benchmark::DoNotOptimize(plan->saveToFile(g_bench->path));
    }
    state.counters["items"] = plan->missionController()->visualItems()->count() - 1;
}

} // namespace

BENCHMARK(BM_AddWaypoint)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveToFile)->Iterations(5)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // As the program runs: no debug lines in the figures.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
    Bench bench;
    g_bench = &bench;
    bench.bed.start();
    bench.bed.resetForEditing();
    bench.tree = std::make_unique<MissionCommandTree>(bench.bed.plugins.get());
    buildPlan(bench);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench.plan.reset();
    bench.tree.reset();
    bench.bed.stop();
    g_bench = nullptr;
    return 0;
}
