// The parameter page opening on the GUI thread for a vehicle of many parameters, as the
// setup view opens it: the page and its controller made from QML, laid out and drawn
// once in a window. The vehicle's parameters come from the fake vehicle over UDP
// loopback, loaded by the vehicle's own connect sequence.

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickWindow>

#include "BenchSupport.h"
#include "FakeParamVehicle.h"

namespace {

struct ParameterPage
{
    explicit ParameterPage(int count)
    {
        screen.openFixture();
        // The standard set and generated ones up to count.
        const QList<FakeParamVehicle::Param> params = FakeParamVehicle::standardSet();
        loaded = vehicle.start(screen, params, count - params.count()) && vehicle.waitForParameters(60000);
    }
    ~ParameterPage()
    {
        vehicle.stop();
        screen.close();
        vehicle.reset();
    }

    VehicleScreen       screen;
    FakeParamVehicle    vehicle;
    bool                loaded = false;
};

// Made and shown: the page is created, put in a window and the window's first frame drawn.
void openParameterPage(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    ParameterPage page(count);
    if (!page.loaded) {
        state.SkipWithError("the vehicle's parameters did not load");
        return;
    }
    QQuickWindow window;
    window.resize(1000, 700);
    window.show();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const QString error = page.screen.create(QUrl(QStringLiteral("qrc:/qml/Setup/ParameterEditor.qml")));
        if (!error.isEmpty()) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        auto* item = qobject_cast<QQuickItem*>(page.screen.item);
        item->setParentItem(window.contentItem());
        item->setSize(QSizeF(1000, 700));
        // Everything the first frame needs: deferred work, polish and the drawing.
        QCoreApplication::processEvents();
        window.grabWindow();
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        state.PauseTiming();
        delete page.screen.item;
        page.screen.item = nullptr;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["parameters"] = count;
    state.counters["qml_messages"] = page.screen.engine ? page.screen.engine->messages.count() : 0;
}

} // namespace

BENCHMARK(openParameterPage)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    // Settings of the run's own, with every debug category off.
    ScreensEnvironment environment(QStringLiteral("ParameterPageBench"));
    BenchSupport::quietProgramLogging();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
