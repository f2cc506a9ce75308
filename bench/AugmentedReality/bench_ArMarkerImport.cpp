// A marker file of 1,000 to 100,000 rows read into the marker model, once into an empty
// model and once again with every row replacing the marker of its uid, beside a peer that
// only splits the same text into lines and fields and keeps each row's uid in a hash.

#include "ArMarkerModel.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QHash>
#include <QStringList>

namespace {

QString markerFile(int rows)
{
    QStringList lines{QStringLiteral("Name,Uid,Description,Class,Lat,Lon,Alt,Category,Selectable,HighAccuracy")};
    lines.reserve(rows + 1);
    for (int i = 0; i < rows; ++i) {
        lines << QStringLiteral("Marker %1,uid-%1,Internal marker,Friendly,%2,8.50000000,420.00000000,0,1,0")
                     .arg(i)
                     .arg(47.0 + i * 1e-5, 0, 'f', 8);
    }
    return lines.join(QLatin1Char('\n'));
}

void BM_MarkerImport(benchmark::State& state)
{
    const QString content = markerFile(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        ArMarkerModel model(nullptr, nullptr);
        benchmark::DoNotOptimize(model.parseCsvContent(content, 0, OrvaneQmlGlobal::IO_ACTION_NONE, false).status);
        benchmark::DoNotOptimize(model.rowCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MarkerImport)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_MarkerImportReplacingAll(benchmark::State& state)
{
    const QString content = markerFile(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        ArMarkerModel model(nullptr, nullptr);
        model.parseCsvContent(content, 0, OrvaneQmlGlobal::IO_ACTION_NONE, false);
        state.ResumeTiming();
        benchmark::DoNotOptimize(model.parseCsvContent(content, 0, OrvaneQmlGlobal::IO_ACTION_REPLACE, true).status);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MarkerImportReplacingAll)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The peer: lines, fields and a hash of uids, no markers made.
void BM_CsvSplitPeer(benchmark::State& state)
{
    const QString content = markerFile(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        QHash<QString, int> uids;
        const QStringList lines = content.split(QLatin1Char('\n'));
        for (int i = 1; i < lines.count(); ++i) {
            const QStringList fields = lines.at(i).split(QLatin1Char(','));
            uids.insert(fields.at(1), i);
        }
        benchmark::DoNotOptimize(uids.count());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CsvSplitPeer)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
