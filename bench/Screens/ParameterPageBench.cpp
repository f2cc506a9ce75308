// The parameter page opening on the GUI thread for a vehicle of many parameters, as the
// setup view opens it: the page and its controller made from QML, laid out and drawn
// once in a window. The vehicle's parameters come from the fake vehicle over UDP
// loopback, loaded by the vehicle's own connect sequence.
//
// And a parameter file of 100,000 lines loaded on that page and its values sent: the
// longest the GUI thread is held (a 5 ms timer and how late it comes) from the load until
// the page shows the differences, and from the send for a second after.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include "BenchSupport.h"
#include "FakeParamVehicle.h"
#include "Support/QuickItems.h"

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

    // The page made and put in the window at its size; null (the case skipped) when the
    // page could not be made.
    QQuickItem* show(QQuickWindow& window, benchmark::State& state)
    {
        const QString error = screen.create(QUrl(QStringLiteral("qrc:/qml/Setup/ParameterEditor.qml")));
        if (!error.isEmpty()) {
            state.SkipWithError(qPrintable(error));
            return nullptr;
        }
        auto* item = qobject_cast<QQuickItem*>(screen.item);
        item->setParentItem(window.contentItem());
        item->setSize(QSizeF(1000, 700));
        return item;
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
        if (!page.show(window, state)) {
            return;
        }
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

// The longest gap between the ticks of a 5 ms timer while the event loop runs until done
// says so or the time is up.
double longestHoldMs(const std::function<bool()>& done, int msecs)
{
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(5);
    QElapsedTimer sinceTick;
    double longest = 0;
    QObject::connect(&probe, &QTimer::timeout, [&]() {
        longest = std::max(longest, sinceTick.nsecsElapsed() / 1e6);
        sinceTick.start();
    });
    QElapsedTimer clock;
    clock.start();
    sinceTick.start();
    probe.start();
    while (!done() && clock.elapsed() < msecs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    longest = std::max(longest, sinceTick.nsecsElapsed() / 1e6);
    return longest;
}

// args: lines of the file. Every tenth line names one of the vehicle's parameters with a
// new value, the others parameters it does not have.
void loadLargeParameterFile(benchmark::State& state)
{
    const int lines = static_cast<int>(state.range(0));
    ParameterPage page(1000);
    if (!page.loaded) {
        state.SkipWithError("the vehicle's parameters did not load");
        return;
    }
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("large.params"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            state.SkipWithError("no file");
            return;
        }
        for (int i = 0; i < lines; i++) {
            file.write(i % 10 == 0 ? QStringLiteral("1\t1\tPARAM_%1\t101\t6\n").arg((i / 10) % 900, 4, 10, QLatin1Char('0')).toUtf8()
                                   : QStringLiteral("1\t1\tNOT_ON_VEHICLE_%1\t3\t6\n").arg(i).toUtf8());
        }
    }
    QQuickWindow window;
    window.resize(1000, 700);
    window.show();
    QQuickItem* item = page.show(window, state);
    if (!item) {
        return;
    }
    QCoreApplication::processEvents();
    QObject* dialog = findNamed(item, QStringLiteral("parameterLoadDialog"));
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        QVariant started;
        QMetaObject::invokeMethod(item, "loadFromFile", Q_RETURN_ARG(QVariant, started), Q_ARG(QVariant, QUrl::fromLocalFile(path)));
        const double loadHold = longestHoldMs([dialog]() { return dialog && dialog->property("opened").toBool(); }, 30000);
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        if (!dialog || !dialog->property("opened").toBool()) {
            state.SkipWithError("the differences were not shown");
            return;
        }
        state.counters["rows"] = dialog->property("entryCount").toDouble();
        state.counters["load_longest_hold_ms"] = loadHold;
        QMetaObject::invokeMethod(item, "sendLoadedParameters");
        state.counters["send_longest_hold_ms"] = longestHoldMs([]() { return false; }, 1000);
    }
}

} // namespace

BENCHMARK(openParameterPage)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(loadLargeParameterFile)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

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
