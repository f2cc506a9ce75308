/*
 * Times a list model, a palette and the log path with Google Benchmark, each case calling the
 * class directly without a window. The cases share no objects, but the palette theme is global, so
 * the case that switches it puts Dark back at its end. No event loop is run, so only work done
 * inside the calls themselves is measured.
 */
#include "AppMessages.h"
#include "OrvPalette.h"
#include "QmlObjectListModel.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// Neither signal is emitted here. Because Q_OBJECT stands in a .cpp file, the moc output has to be
// included at the end of this one.
class Member : public QObject
{
    Q_OBJECT
signals:
    void dirtyChanged(bool dirty);
    void anyFactChanged();
};

// Appending n linked members one by one, then clearing.
void BM_ListModelAppendClear(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    // Owned here and reused by every iteration, so creating the objects is not timed; they outlive
    // each iteration's model.
    std::vector<std::unique_ptr<Member>> members;
    for (int i = 0; i < n; ++i) {
        members.push_back(std::make_unique<Member>());
    }
    for (auto _ : state) {
        QmlObjectListModel model;
        for (auto& member : members) {
            model.append(member.get());
        }
        model.clear();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ListModelAppendClear)->Arg(1000)->Arg(10000);

// Removing every row from the front of a list of n.
void BM_ListModelRemoveAt(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::vector<std::unique_ptr<Member>> members;
    for (int i = 0; i < n; ++i) {
        members.push_back(std::make_unique<Member>());
    }
    for (auto _ : state) {
        state.PauseTiming();
        QmlObjectListModel model;
        for (auto& member : members) {
            model.append(member.get());
        }
        // Filling is left out of the figure. The model's destructor still runs on the clock, but
        // on an empty list.
        state.ResumeTiming();
        while (model.count() > 0) {
            model.removeAt(0);
        }
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ListModelRemoveAt)->Arg(1000)->Arg(10000);

void BM_PaletteColorRead(benchmark::State& state)
{
    OrvPalette palette;
    for (auto _ : state) {
        benchmark::DoNotOptimize(palette.window());
        benchmark::DoNotOptimize(palette.mapTerrainCollision());
    }
    // Two colours are read per iteration, so the rate is per read.
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_PaletteColorRead);

// A theme change notifies every live palette.
void BM_PaletteThemeFanOut(benchmark::State& state)
{
    std::vector<std::unique_ptr<OrvPalette>> palettes;
    for (int i = 0; i < state.range(0); ++i) {
        palettes.push_back(std::make_unique<OrvPalette>());
    }
    bool light = false;
    for (auto _ : state) {
        // Flipping first makes the opening call Light and each later call a change from the one
        // before.
        light = !light;
        OrvPalette::setGlobalTheme(light ? OrvPalette::Light : OrvPalette::Dark);
    }
    // An odd number of iterations ends on Light.
    OrvPalette::setGlobalTheme(OrvPalette::Dark);
}
BENCHMARK(BM_PaletteThemeFanOut)->Arg(1000);

// The part of the message handler that runs on the logging thread.
void BM_FormatLogMsg(benchmark::State& state)
{
    const QMessageLogContext context("../src/Vehicle/Vehicle.cc", 1234, "f()", "VehicleLog");
    const QString message = QStringLiteral("Heartbeat from vehicle 1 component 1");
    for (auto _ : state) {
        benchmark::DoNotOptimize(formatLogMsg(QtDebugMsg, context, message));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatLogMsg);

// Adding lines to the in-app model (no log files open), trimming included.
void BM_LogModelAddLine(benchmark::State& state)
{
    AppLogModel model;
    const QString line = QStringLiteral("[12:00:01.002] [D] [42] [                     Foo.cc:57] x");
    for (auto _ : state) {
        // A direct connection runs the slot before returning; a queued call would wait for an
        // event loop.
        QMetaObject::invokeMethod(&model, "threadsafeLog", Qt::DirectConnection, Q_ARG(QString, line));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogModelAddLine);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Takes its own flags out of argv.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}

#include "QmlControlsBench.moc"
