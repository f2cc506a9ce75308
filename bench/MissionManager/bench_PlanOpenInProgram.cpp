// Opening large plan, GPX and marker files in the whole program, as the operator opens them: the
// program's window (drawn offscreen in software) on the plan view, the file handed to the
// plan view's own controller, by the plan view's Open (its file dialog's accept) and by
// the mission popup's load (the plan view's overlay asks the same controller, telling the
// outcome to the popup); and a marker file on the fly view, handed to the program's marker
// controller as the view's marker panel hands it over. The figures: the GUI thread's longest turn from the call until
// the file's plan (or markers) is on show and in the turns after it (what the new plan sets off on the
// map, the replaced one let go), timed by a 1 ms timer on the GUI thread; the time until
// the outcome; and the process's peak resident size (a case's own when run alone, with
// --benchmark_filter). PlanView/OpenWithoutMarkers is the plan view's Open beside it with
// the map drawing none of the items' markers and legs' arrows. The program refuses root: run it as the test user,
//   scripts/as-test-user.sh build/bench/MissionManager/bench_plan_open_in_program --benchmark_filter=Menu/65000
// (BENCH_LONG_TURNS=1 prints the long turns, to be read beside `perf record -k CLOCK_MONOTONIC`).

#include "GuiThreadBench.h"
#include "RouteFiles.h"
#include <benchmark/benchmark.h>

#include "AppMessages.h"
#include "ArMarkerModel.h"
#include "MissionController.h"
#include "PlanMasterController.h"
#include "QmlObjectListModel.h"
#include "OrvApplication.h"
#include "OrvMapEngine.h"
#include "QGeoServiceProviderPluginOrv.h"
#include "Support/InsideApplication.h"
#include "Support/QuickItems.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLoggingCategory>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <optional>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

namespace {

struct Program {
    QQuickWindow* window = nullptr;
    PlanMasterController* plan = nullptr;   // the plan view's controller
    QObject* overlay = nullptr;     // the plan view's overlay, which the mission popup asks
    QObject* markers = nullptr;     // the program's marker controller, which the fly view's marker panel asks
    QTemporaryDir files;
    QString error;
};
Program* g_program = nullptr;

void waitFor(const std::function<bool()>& condition, int msecs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < msecs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

double peakResidentMib()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// A plan file of n waypoints in rows of 100 for a PX4 quadrotor, in the form the
// program saves (written here, so that no plan of this process makes it).
QString planFile(int n)
{
    return writtenOnce(g_program->files.filePath(QStringLiteral("route%1.plan").arg(n)), [n](QTextStream& out) {
        out.setRealNumberNotation(QTextStream::FixedNotation);
        out.setRealNumberPrecision(7);
        out << "{\n\"fileType\": \"Plan\",\n\"geoFence\": {\"circles\": [], \"polygons\": [], \"version\": 2},\n"
               "\"groundStation\": \"Skyloom\",\n\"mission\": {\"cruiseSpeed\": 15, \"firmwareType\": 12, "
               "\"globalPlanAltitudeMode\": 1, \"hoverSpeed\": 5, \"items\": [\n";
        for (int i = 1; i <= n; ++i) {
            out << (i > 1 ? ",\n" : "") << "{\"AMSLAltAboveTerrain\": null, \"Altitude\": 30, \"AltitudeMode\": 1, "
                << "\"MISSION_ITEM_ID\": \"" << i << "\", \"autoContinue\": true, \"command\": 16, \"doJumpId\": " << i
                << ", \"frame\": 3, \"params\": [0, 0, 0, null, " << 47.3978 + (i % 100) * 0.0004 << ", "
                << 8.5456 + (i / 100) * 0.0004 << ", 30], \"type\": \"SimpleItem\"}";
        }
        out << "\n], \"plannedHomePosition\": [47.397742, 8.545594, 488], \"vehicleType\": 2, \"version\": 2},\n"
               "\"rallyPoints\": {\"points\": [], \"version\": 2},\n\"version\": 1\n}\n";
    });
}

QString gpxFile(int n)
{
    return gpxRouteFile(QDir(g_program->files.path()), n);
}

QString markerFile(int n)
{
    return markerRowsFile(QDir(g_program->files.path()), n);
}

struct Turns {
    double outcomeMs = 0;   // from the call until the outcome was told
    double duringMs = 0;    // the longest turn until then
    double afterMs = 0;     // the longest turn in the settle time after it
    bool success = false;
};

// Times the GUI thread's turns from start() until outcome() tells how it ended (nothing
// until then) and for afterMsecs after that.
Turns timeTurns(const std::function<void()>& start, const std::function<std::optional<bool>()>& outcome, int afterMsecs)
{
    Turns turns;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 doneAt = -1;
    QEventLoop loop;
    const auto lookForOutcome = [&]() {
        if (doneAt < 0) {
            if (const std::optional<bool> success = outcome()) {
                turns.success = *success;
                doneAt = clock.nsecsElapsed();
                turns.outcomeMs = doneAt / 1e6;
            }
        }
    };
    // BENCH_LONG_TURNS=1 prints each turn over 40 ms: its start and end, until or after the outcome.
    const bool printLongTurns = qEnvironmentVariableIsSet("BENCH_LONG_TURNS");
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&]() {
        lookForOutcome();
        const qint64 now = clock.nsecsElapsed();
        const double gapMs = (now - last) / 1e6;
        const qint64 gapStart = last;
        last = now;
        if (gapMs > 40 && printLongTurns) {
            // On the monotonic clock, to be lined up with a profiler's samples.
            timespec ts {};
            clock_gettime(CLOCK_MONOTONIC, &ts);
            const double end = ts.tv_sec + ts.tv_nsec / 1e9;
            fprintf(stderr, "LONG_TURN %.6f %.6f %s\n", end - gapMs / 1e3, end, doneAt < 0 ? "during" : "after");
        }
        // A turn that began before the outcome was told is the open's.
        if (doneAt < 0 || gapStart <= doneAt) {
            turns.duringMs = std::max(turns.duringMs, gapMs);
        } else {
            turns.afterMs = std::max(turns.afterMs, gapMs);
            if (now - doneAt >= qint64(afterMsecs) * 1000000) {
                loop.quit();
            }
        }
    });
    clock.start();
    ticker.start();
    QTimer::singleShot(0, &loop, [&]() {
        start();
        lookForOutcome();
    });
    loop.exec();
    ticker.stop();
    return turns;
}

// Opens path as the plan view's Open does, or as the mission popup's load does (menu), and
// times the GUI thread's turns until the outcome and for afterMsecs after it.
Turns open(const QString& path, bool menu, int afterMsecs)
{
    PlanMasterController* plan = g_program->plan;
    std::optional<bool> opened;
    const auto told = QObject::connect(plan, &PlanMasterController::fileOpened, plan, [&](bool success) {
        if (!opened) {
            opened = success;
        }
    });
    const Turns turns = timeTurns(
        [&]() {
            if (menu) {
                // The popup's "load mission file", as its confirmation hands it over.
                QMetaObject::invokeMethod(g_program->overlay, "_open", Q_ARG(QVariant, path), Q_ARG(QVariant, false));
            } else {
                // The Open dialog's accept.
                plan->openFile(path);
            }
        },
        [&]() { return opened; }, afterMsecs);
    QObject::disconnect(told);
    return turns;
}

// An iteration's turns taken into the case's worst; false, the case skipped, when it failed.
bool takeTurns(benchmark::State& state, const Turns& turns, Turns& worst, const char* failure)
{
    if (!turns.success) {
        state.SkipWithError(failure);
        return false;
    }
    state.SetIterationTime(turns.outcomeMs / 1e3);
    worst.duringMs = std::max(worst.duringMs, turns.duringMs);
    worst.afterMs = std::max(worst.afterMs, turns.afterMs);
    return true;
}

void reportTurns(benchmark::State& state, const Turns& worst)
{
    state.counters["longest_turn_ms"] = worst.duringMs;
    state.counters["longest_turn_after_ms"] = worst.afterMs;
    state.counters["peak_rss_mib"] = peakResidentMib();
}

void openCase(benchmark::State& state, const std::function<QString(int)>& file, bool menu)
{
    if (!g_program || !g_program->error.isEmpty()) {
        state.SkipWithError(g_program ? qPrintable(g_program->error) : "no program");
        return;
    }
    const int n = static_cast<int>(state.range(0));
    const QString path = file(n);
    Turns worst;
    for (auto _ : state) {
        if (!takeTurns(state, open(path, menu, std::max(1000, n / 10)), worst, "the open failed")) {
            return;
        }
    }
    QmlObjectListModel* items = g_program->plan->missionController()->visualItems();
    state.counters["visual_items"] = items ? items->count() : 0;
    reportTurns(state, worst);
}

void BM_PlanViewOpen(benchmark::State& state)
{
    openCase(state, planFile, false);
}

void BM_MissionMenuLoad(benchmark::State& state)
{
    openCase(state, planFile, true);
}

void BM_GpxViewOpen(benchmark::State& state)
{
    openCase(state, gpxFile, false);
}

// The peer of PlanView/Open: the same open, into an empty plan as that case's first, with
// the plan map's pictures of the items' markers and of the legs' arrows given nothing to
// draw: what drawing every marker and arrow adds to the turns stands out against it (its
// peak resident size is its own only when run alone). The pictures stay without their
// lists after it: it runs after the plan cases.
void BM_PlanViewOpenWithoutMarkers(benchmark::State& state)
{
    if (g_program && g_program->plan) {
        // The plan before let go, and its items with it.
        g_program->plan->removeAll();
        waitFor([]() { return false; }, 5000);
    }
    for (const char* name : { "planMarkerLayer", "planArrowLayer" }) {
        QObject* layer = findInWindow(g_program ? g_program->window : nullptr, QString::fromLatin1(name));
        if (!layer) {
            state.SkipWithError("the plan map's marker pictures are not there");
            return;
        }
        layer->setProperty("items", QVariant::fromValue<QObject*>(nullptr));
        layer->setProperty("arrows", QVariant::fromValue<QObject*>(nullptr));
    }
    openCase(state, planFile, false);
}

// A marker file opened on the fly view, as its marker panel's file dialog hands it over to
// the program's marker controller; the markers go on the view's map.
void BM_FlyViewOpenMarkers(benchmark::State& state)
{
    if (!g_program || !g_program->error.isEmpty() || !g_program->markers) {
        state.SkipWithError(g_program && !g_program->error.isEmpty() ? qPrintable(g_program->error) : "no marker controller");
        return;
    }
    const int n = static_cast<int>(state.range(0));
    const QUrl url = QUrl::fromLocalFile(markerFile(n));
    QObject* markers = g_program->markers;
    // The tool bar's Fly button, the view settled before the file is opened.
    g_program->window->setProperty("currentViewIndex", 0);
    waitFor([]() { return false; }, 2000);
    Turns worst;
    for (auto _ : state) {
        bool asked = false;
        const Turns turns = timeTurns(
            [&]() {
                QMetaObject::invokeMethod(markers, "openMarkerFile", Q_ARG(QUrl, url));
                asked = true;
            },
            [&]() -> std::optional<bool> {
                if (!asked || markers->property("importing").toBool()) {
                    return std::nullopt;
                }
                return !markers->property("showPopup").toBool();
            },
            1000);
        if (!takeTurns(state, turns, worst, "the import failed")) {
            return;
        }
    }
    const auto* model = qobject_cast<QAbstractItemModel*>(markers->property("model").value<QObject*>());
    const int rows = model ? model->rowCount() : 0;
    if (rows != n) {
        state.SkipWithError("not every marker was imported");
        return;
    }
    state.counters["rows"] = rows;
    reportTurns(state, worst);
}

bool openProgram(Program& program)
{
    if (!orvApp()->initForNormalAppBoot()) {
        program.error = QStringLiteral("the program's window did not start");
        return false;
    }
    program.window = orvApp()->mainRootWindow();
    program.window->resize(1280, 800);
    waitFor([&program]() { return program.window->isExposed(); }, 5000);
    // The tool bar's Plan button.
    program.window->setProperty("currentViewIndex", 1);
    waitFor([&program]() { return findInWindow(program.window, QStringLiteral("planMasterController")) != nullptr; }, 20000);
    program.plan = qobject_cast<PlanMasterController*>(findInWindow(program.window, QStringLiteral("planMasterController")));
    program.overlay = findInWindow(program.window, QStringLiteral("customPlanView"));
    if (!program.plan || !program.overlay) {
        program.error = QStringLiteral("the plan view did not show");
        return false;
    }
    if (QQmlApplicationEngine* engine = orvApp()->qmlEngine()) {
        program.markers = engine->rootContext()->contextProperty(QStringLiteral("arMarkerController")).value<QObject*>();
    }
    // Settled: the view's first frames drawn.
    waitFor([]() { return false; }, 2000);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    return GuiThreadBench::runAsProgram(argc, argv, [&]() {
        Program program;
        g_program = &program;
        if (openProgram(program)) {
            // The files, made before the cases.
            for (int n : { 5000, 20000, 65000 }) {
                planFile(n);
            }
            gpxFile(65000);
            markerFile(ArMarkerModel::maxImportMarkers);
        }
        // No debug lines in the figures, as the program runs.
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
        for (int n : { 5000, 20000, 65000 }) {
            benchmark::RegisterBenchmark("PlanView/Open", BM_PlanViewOpen)->Arg(n)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark("MissionMenu/Load", BM_MissionMenuLoad)->Arg(n)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
        }
        benchmark::RegisterBenchmark("PlanView/OpenGpx", BM_GpxViewOpen)->Arg(65000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("PlanView/OpenWithoutMarkers", BM_PlanViewOpenWithoutMarkers)
            ->Arg(65000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
        // As many markers as a file may hold, into the program's empty list (a second import
        // of the same file would ask about every marker already there).
        benchmark::RegisterBenchmark("FlyView/OpenMarkers", BM_FlyViewOpenMarkers)
            ->Arg(ArMarkerModel::maxImportMarkers)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        g_program = nullptr;
        return 0;
    });
}
