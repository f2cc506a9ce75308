// The parameter page's work on the GUI thread: building the category tree when the
// page opens, one search per keystroke, and comparing a parameter file with the
// vehicle. The parameter manager is filled with PARAM_VALUE messages directly.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUrl>

#include <memory>

#include "BenchSupport.h"
#include "ParameterEditorController.h"
#include "ParameterTestSupport.h"

namespace {

// Settings of the run's own, and no debug line written per value booked: the figures
// are the page's work.
QCoreApplication* application()
{
    static QCoreApplication* app = nullptr;
    if (!app) {
        app = BenchSupport::application("ParameterEditorBench", BenchSupport::ConfigHome::Temporary);
        BenchSupport::quietProgramLogging();
    }
    return app;
}

// A vehicle of `count` parameters in 20 categories of 5 groups, loaded.
struct LoadedVehicle
{
    explicit LoadedVehicle(int count)
    {
        application();
        vehicle.firmware = MAV_AUTOPILOT_ARDUPILOTMEGA;
        for (int i = 0; i < count; i++) {
            const QString name = QStringLiteral("C%1_G%2_P%3").arg(i % 20, 2, 10, QLatin1Char('0')).arg(i % 5).arg(i, 4, 10, QLatin1Char('0'));
            auto meta = std::make_shared<FactMetaData>(FactMetaData::Float, name);
            meta->setCategory(QStringLiteral("Category %1").arg(i % 20));
            meta->setGroup(QStringLiteral("Group %1").arg(i % 5));
            meta->setShortDescription(QStringLiteral("Parameter number %1 of the set").arg(i));
            meta->setRawMin(0.0f);
            meta->setRawMax(10000.0f);
            vehicle.metaData[name] = meta;
            names << name;
        }
        manager = std::make_unique<ParameterManager>(&vehicle);
        for (int i = 0; i < count; i++) {
            mavlink_message_t msg;
            char id[17] = {};
            strncpy(id, names[i].toLatin1().constData(), 16);
            mavlink_msg_param_value_pack_chan(1, 1, MAVLINK_COMM_0, &msg, id, float(i), MAV_PARAM_TYPE_REAL32,
                                              static_cast<uint16_t>(count), static_cast<uint16_t>(i));
            manager->processParamValueMsg(&msg);
        }
    }

    TestVehicle                         vehicle;
    std::unique_ptr<ParameterManager>   manager;
    QStringList                         names;
};

void openPage(benchmark::State& state)
{
    LoadedVehicle loaded(int(state.range(0)));
    for (auto _ : state) {
        ParameterEditorController controller(&loaded.vehicle, loaded.manager.get());
        benchmark::DoNotOptimize(controller.categories()->count());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Typing alternates between a text that finds a tenth of the set and one that finds one parameter.
void searchKeystroke(benchmark::State& state)
{
    LoadedVehicle loaded(int(state.range(0)));
    ParameterEditorController controller(&loaded.vehicle, loaded.manager.get());
    const QString texts[] = { QStringLiteral("C07"), QStringLiteral("c07 P0007") };
    int n = 0;
    for (auto _ : state) {
        controller.setSearchText(texts[n++ % 2]);
        benchmark::DoNotOptimize(controller.parameters()->count());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// A saved file of the whole set with every tenth value changed and every hundredth out of range.
void compareFile(benchmark::State& state)
{
    LoadedVehicle loaded(int(state.range(0)));
    ParameterEditorController controller(&loaded.vehicle, loaded.manager.get());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("set.params"));
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Text);
        QTextStream stream(&file);
        for (int i = 0; i < loaded.names.count(); i++) {
            const float value = i % 100 == 0 ? 20000.0f : i % 10 == 0 ? float(i) + 0.5f : float(i);
            stream << "1\t1\t" << loaded.names[i] << '\t' << value << "\t9\n";
        }
    }
    for (auto _ : state) {
        controller.buildDiffFromFile(QUrl::fromLocalFile(path));
        benchmark::DoNotOptimize(controller.diffList()->count());
        // The entries of the previous comparison go as the event loop would delete them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(openPage)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);
BENCHMARK(searchKeystroke)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);
BENCHMARK(compareFile)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);
