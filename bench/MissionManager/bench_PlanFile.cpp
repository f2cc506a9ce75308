// Plan files of 1,000 and 5,000 waypoints: the plan master controller's save (the plan
// built into JSON, printed twice for the digest and the file, written through a save
// file) and load (checked, read into parts of their own and into the plan), each beside
// a plain QJsonDocument serialise and parse of the same file in the same run; and the
// open of plans of 1,000, 5,000, 20,000 and 65,000 waypoints with the file read and
// parsed on a worker and the items built a slice at a time (the plan view's Open and
// the mission popup's load both open a file so), the main thread's share of it and its
// longest turn counted apart, beside the load (whose one turn is all of it) and the parse
// of the same file. The same for a GPX file of 65,000 waypoints, and for a marker file of
// 9,000 rows imported into the augmented-reality markers with the video overlay on them
// (opened: read on a worker and put in a slice of rows at a time; beside the direct
// import). Each open's and load's longest turn is counted until its outcome, and apart
// for the turns after it (what the new plan sets off, the replaced one let go):
//   build/bench/MissionManager/bench_plan_file
// The plans are those of an offline PX4 quadrotor, as the plan view makes them.

#include "RouteFiles.h"
#include "PlanItemTestSupport.h"

#include "ArMarkerController.h"
#include "ArMarkerMapModel.h"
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
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>

#include <sys/resource.h>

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

// The main thread's longest turns while something runs on it: a 1 ms timer's ticks
// from start() until finished() holds, and in the turns after it for afterMsecs.
struct Turns {
    double callMs = 0;      // the time in start()
    double duringMs = 0;    // the longest turn until the outcome (a direct load's is its call)
    double afterMs = 0;     // the longest turn after it
};

Turns measureTurns(const std::function<void()>& start, const std::function<bool()>& finished, int afterMsecs)
{
    Turns turns;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 doneAt = -1;
    QEventLoop loop;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&]() {
        const qint64 now = clock.nsecsElapsed();
        const double gapMs = (now - last) / 1e6;
        last = now;
        if (doneAt < 0) {
            turns.duringMs = std::max(turns.duringMs, gapMs);
            if (finished()) {
                doneAt = now;
            }
        } else {
            turns.afterMs = std::max(turns.afterMs, gapMs);
            if (now - doneAt >= qint64(afterMsecs) * 1000000) {
                loop.quit();
            }
        }
    });
    clock.start();
    ticker.start();
    QElapsedTimer call;
    call.start();
    start();
    turns.callMs = call.nsecsElapsed() / 1e6;
    loop.exec();
    ticker.stop();
    // What is left queued (deferred deletes outside a running loop included).
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return turns;
}

// Long enough for a replaced plan of n items to be let go a batch a turn.
int afterMsecsFor(int n)
{
    return std::max(500, n / 20);
}

// The process's peak resident size so far, in MiB: a case's own when it runs alone
// (--benchmark_filter), as the figures of each path and size are taken.
double peakResidentMib()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

void reportTurns(benchmark::State& state, double callMs, double duringMs, double afterMs)
{
    state.counters["call_ms"] = benchmark::Counter(callMs, benchmark::Counter::kAvgIterations);
    state.counters["longest_turn_ms"] = duringMs;
    state.counters["longest_turn_after_ms"] = afterMs;
    state.counters["peak_rss_mib"] = peakResidentMib();
}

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

// The direct load of a file into a plan: read, parsed and built in one turn.
void loadCase(benchmark::State& state, const QString& path, int n)
{
    auto plan = newPlan();
    double callMs = 0;
    double duringMs = 0;
    double afterMs = 0;
    for (auto _ : state) {
        bool loaded = false;
        const Turns turns = measureTurns([&]() { loaded = plan->loadFromFile(path); }, []() { return true; }, afterMsecsFor(n));
        if (!loaded) {
            state.SkipWithError("load failed");
            return;
        }
        callMs += turns.callMs;
        duringMs = std::max(duringMs, turns.duringMs);
        afterMs = std::max(afterMs, turns.afterMs);
    }
    state.counters["items"] = n;
    state.counters["visual_items"] = plan->missionController()->visualItems()->count();
    reportTurns(state, callMs, duringMs, afterMs);
}

// The open of a file: read and parsed on a worker, its items built on the main thread a
// slice at a time, the plan put in place at the end. call_ms: the main thread's time in
// the open call, which hands the file to the worker. longest_turn_ms: the longest stretch
// the main thread went without turning its event loop until the outcome, worst of the
// rounds; the last of the turns puts the new list in place.
void openCase(benchmark::State& state, const QString& path, int n)
{
    auto plan = newPlan();
    double callMs = 0;
    double duringMs = 0;
    double afterMs = 0;
    bool ok = true;
    for (auto _ : state) {
        bool arrived = false;
        const auto connection = QObject::connect(plan.get(), &PlanMasterController::fileOpened, [&](bool success) {
            ok = ok && success;
            arrived = true;
        });
        const Turns turns = measureTurns([&]() { plan->openFile(path); }, [&]() { return arrived; }, afterMsecsFor(n));
        QObject::disconnect(connection);
        callMs += turns.callMs;
        duringMs = std::max(duringMs, turns.duringMs);
        afterMs = std::max(afterMs, turns.afterMs);
    }
    if (!ok) {
        state.SkipWithError("open failed");
        return;
    }
    state.counters["items"] = n;
    state.counters["visual_items"] = plan->missionController()->visualItems()->count();
    reportTurns(state, callMs, duringMs, afterMs);
}

// A plan file, as the mission popup's load called it before (loadFromFile) and as it and
// the plan view's Open call it now (openFile).
void BM_PlanLoad(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    loadCase(state, planFile(n), n);
}

void BM_PlanOpenOnWorker(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    openCase(state, planFile(n), n);
}

QString gpxFile(int n)
{
    return gpxRouteFile(QDir(g_bench->dir.path()), n);
}

void BM_GpxLoad(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    g_bench->plans.clear();
    loadCase(state, gpxFile(n), n);
}

void BM_GpxOpenOnWorker(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    g_bench->plans.clear();
    openCase(state, gpxFile(n), n);
}

// A marker file of n rows.
QString markerFile(int n)
{
    return markerRowsFile(QDir(g_bench->dir.path()), n);
}

// The markers of a controller of their own, with the fly view's video overlay on them
// (an item for each marker), in an offscreen window.
struct MarkerStation {
    MarkerStation()
        : controller(ArMarkerController::Environment{})
    {
        ArMarkerMapModel::registerQmlType();
        engine.rootContext()->setContextProperty(QStringLiteral("arMarkerController"), &controller);
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qml/FlyView/ArMarkerVideoOverlay.qml")));
        overlay.reset(qobject_cast<QQuickItem*>(component.create()));
        window.resize(640, 480);
        if (overlay) {
            overlay->setParentItem(window.contentItem());
            overlay->setSize(QSizeF(640, 480));
        }
        window.show();
    }
    ArMarkerController controller;
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> overlay;
};

void markerCase(benchmark::State& state, bool opened)
{
    const int n = static_cast<int>(state.range(0));
    const QUrl url = QUrl::fromLocalFile(markerFile(n));
    double callMs = 0;
    double duringMs = 0;
    double afterMs = 0;
    int rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto station = std::make_unique<MarkerStation>();
        if (!station->overlay) {
            state.SkipWithError("no overlay");
            return;
        }
        state.ResumeTiming();
        ArMarkerController& controller = station->controller;
        const Turns turns = measureTurns([&]() { opened ? controller.openMarkerFile(url) : controller.importMarkers(url); },
                                         [&]() { return !controller.importing(); }, 500);
        rows = controller.getModel()->rowCount();
        if (rows != n || controller.showPopup()) {
            state.SkipWithError("import failed");
            return;
        }
        callMs += turns.callMs;
        duringMs = std::max(duringMs, turns.duringMs);
        afterMs = std::max(afterMs, turns.afterMs);
        state.PauseTiming();
        station.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
    reportTurns(state, callMs, duringMs, afterMs);
}

void BM_MarkerImport(benchmark::State& state)
{
    markerCase(state, false);
}

void BM_MarkerOpenOnWorker(benchmark::State& state)
{
    markerCase(state, true);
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
BENCHMARK(BM_PlanLoad)->Arg(1000)->Arg(5000)->Arg(20000)->Arg(65000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlanOpenOnWorker)->Arg(1000)->Arg(5000)->Arg(20000)->Arg(65000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GpxLoad)->Arg(65000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GpxOpenOnWorker)->Arg(65000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarkerImport)->Arg(9000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarkerOpenOnWorker)->Arg(9000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonParse)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The marker overlay's window drawn in software, as the program's benchmarks draw it
    // (a machine without OpenGL makes no window otherwise).
    qputenv("QT_QUICK_BACKEND", "software");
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
