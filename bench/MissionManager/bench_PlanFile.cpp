// Plan files of 1,000 and 5,000 waypoints: the plan master controller's save (the plan
// built into JSON, printed twice for the digest and the file, written through a save
// file) and load (checked, read into parts of their own and into the plan), each beside
// a plain QJsonDocument serialise and parse of the same file in the same run; and the
// open of plans of 1,000, 5,000 and 20,000 waypoints with the file read and parsed on a
// worker and the items built a slice at a time, the main thread's share of it and its
// longest turn counted apart, beside the load (whose one turn is all of it) and the parse
// of the same file:
//   build/bench/MissionManager/bench_plan_file
// The plans are those of an offline PX4 quadrotor, as the plan view makes them.

#include "PlanItemTestSupport.h"

#include "MissionCommandTree.h"
#include "MissionController.h"
#include "PlanMasterController.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>

#include <map>
#include <memory>

namespace {

struct Bench {
    PlanItemTestBed bed;
    Vehicle* quad = nullptr;
    std::unique_ptr<MissionCommandTree> tree;
    QTemporaryDir dir;
    // The plan file of each size, and its plan.
    std::map<int, QString> files;
    std::map<int, std::unique_ptr<PlanMasterController>> plans;
};
Bench* g_bench = nullptr;

std::unique_ptr<PlanMasterController> newPlan()
{
    auto plan = std::make_unique<PlanMasterController>(g_bench->quad);
    plan->setFlyView(false);
    plan->start();
    return plan;
}

// The plan of n waypoints in a row, built from a waypoint list as a user would import
// it, and its plan file.
PlanMasterController* planOf(int n)
{
    auto found = g_bench->plans.find(n);
    if (found != g_bench->plans.end()) {
        return found->second.get();
    }
    const QString waypoints = g_bench->dir.filePath(QStringLiteral("route%1.waypoints").arg(n));
    {
        QFile file(waypoints);
        file.open(QIODevice::WriteOnly | QIODevice::Text);
        QTextStream out(&file);
        out << "ORV WPL 110\n";
        out << "0\t1\t0\t16\t0\t0\t0\t0\t47.397742\t8.545594\t488.0\t1\n";
        out.setRealNumberPrecision(10);
        for (int i = 1; i <= n; i++) {
            out << i << "\t0\t3\t16\t0\t0\t0\t0\t" << 47.3978 + (i % 100) * 0.0004 << '\t' << 8.5456 + (i / 100) * 0.0004
                << "\t30.0\t1\n";
        }
    }
    auto plan = newPlan();
    plan->loadFromFile(waypoints);
    QCoreApplication::processEvents();
    g_bench->files[n] = plan->saveToFile(g_bench->dir.filePath(QStringLiteral("plan%1.plan").arg(n)));
    PlanMasterController* result = plan.get();
    g_bench->plans[n] = std::move(plan);
    return result;
}

// The plan file of n waypoints, with no plan left open beside the one a benchmark runs
// (the plans kept for the save would otherwise answer the shared vehicle's changes, their
// recalculations counted in the other benchmark's figures).
QString planFile(int n)
{
    planOf(n);
    g_bench->plans.clear();
    return g_bench->files[n];
}

QByteArray fileBytes(int n)
{
    planOf(n);
    QFile file(g_bench->files[n]);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

void BM_PlanSave(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    PlanMasterController* plan = planOf(n);
    const QString path = g_bench->dir.filePath(QStringLiteral("save%1.plan").arg(n));
    for (auto _ : state) {
        if (plan->saveToFile(path).isEmpty()) {
            state.SkipWithError("save failed");
            return;
        }
    }
    state.counters["items"] = n;
    state.counters["bytes"] = static_cast<double>(QFileInfo(path).size());
}

// The peer: the same file's document printed in the same indented form and written the
// way the plan writes its file (a new file that replaces the old one once it is whole
// and synced), its write and commit checked.
void BM_JsonSerialise(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const QJsonDocument document = QJsonDocument::fromJson(fileBytes(n));
    const QString path = g_bench->dir.filePath(QStringLiteral("plain%1.plan").arg(n));
    for (auto _ : state) {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Unbuffered)) {
            state.SkipWithError("open failed");
            return;
        }
        const QByteArray bytes = document.toJson();
        if (file.write(bytes) != bytes.size() || !file.commit()) {
            state.SkipWithError("save failed");
            return;
        }
    }
    state.counters["items"] = n;
}

void BM_PlanLoad(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const QString path = planFile(n);
    auto plan = newPlan();
    double longestTurnMs = 0;
    for (auto _ : state) {
        QElapsedTimer turn;
        turn.start();
        const bool loaded = plan->loadFromFile(path);
        longestTurnMs = std::max(longestTurnMs, turn.nsecsElapsed() / 1e6);
        if (!loaded) {
            state.SkipWithError("load failed");
            return;
        }
        // What the load left queued for the event loop is part of it, the replaced
        // plan's items deleted included: outside a running event loop processEvents
        // leaves deferred deletes alone, and the items of every earlier round would pile
        // up (with whatever they still wait for) as the program never lets them.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["items"] = n;
    state.counters["visual_items"] = plan->missionController()->visualItems()->count();
    // The load runs in one turn of the event loop.
    state.counters["longest_turn_ms"] = longestTurnMs;
}

// The plan view's open: read and parsed on a worker, its items built on the main thread a
// slice at a time, the plan put in place at the end. open_call_ms: the main thread's time
// in the open call, which hands the file to the worker. longest_turn_ms: the longest stretch
// the main thread went without turning its event loop (a 1 ms timer's ticks), worst of the
// rounds; the last of the turns puts the new list in place.
void BM_PlanOpenOnWorker(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const QString path = planFile(n);
    auto plan = newPlan();
    double openCallMs = 0;
    double longestTurnMs = 0;
    bool ok = true;
    for (auto _ : state) {
        QElapsedTimer clock;
        qint64 lastTick = 0;
        qint64 longestTick = 0;
        QTimer ticker;
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, [&]() {
            const qint64 now = clock.nsecsElapsed();
            longestTick = std::max(longestTick, now - lastTick);
            lastTick = now;
        });
        QEventLoop loop;
        const auto connection = QObject::connect(plan.get(), &PlanMasterController::fileOpened, &loop, [&](bool success) {
            ok = ok && success;
            loop.quit();
        });
        QElapsedTimer call;
        clock.start();
        ticker.start();
        call.start();
        plan->openFile(path);
        openCallMs += call.nsecsElapsed() / 1e6;
        loop.exec();
        longestTick = std::max(longestTick, clock.nsecsElapsed() - lastTick);
        ticker.stop();
        longestTurnMs = std::max(longestTurnMs, longestTick / 1e6);
        QObject::disconnect(connection);
        // As for the load: what the open left queued is part of it.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    if (!ok) {
        state.SkipWithError("open failed");
        return;
    }
    state.counters["items"] = n;
    state.counters["open_call_ms"] = benchmark::Counter(openCallMs, benchmark::Counter::kAvgIterations);
    state.counters["longest_turn_ms"] = longestTurnMs;
}

// The peer: the same file read and parsed.
void BM_JsonParse(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const QString path = planFile(n);
    for (auto _ : state) {
        QFile file(path);
        file.open(QIODevice::ReadOnly | QIODevice::Text);
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
        // Held to a whole document, as the load is held to its result.
        if (error.error != QJsonParseError::NoError || !document.isObject()) {
            state.SkipWithError("parse failed");
            return;
        }
        benchmark::DoNotOptimize(document.object().size());
    }
    state.counters["items"] = n;
}

} // namespace

BENCHMARK(BM_PlanSave)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonSerialise)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlanLoad)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlanOpenOnWorker)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonParse)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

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
    bench.tree = std::make_unique<MissionCommandTree>(bench.bed.plugins.get());
    bench.quad = bench.bed.vehicle(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    bench.plans.clear();
    bench.tree.reset();
    bench.bed.stop();
    g_bench = nullptr;
    return 0;
}
