// Loading the events metadata PX4 publishes (the autopilot kit's all_events.json, read
// at run time) into the events parser, against a bare nlohmann-json parse of the same
// text in the same run. Loading includes reading the file, the JSON parse and building
// the event, enum, mode-group and protocol tables; the bare parse reads the file the same
// way in every round, so the difference is the tables.

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

#include "EventsLibrary.h"

namespace {

const QString& metadataFile()
{
    static QString path;
    if (path.isEmpty()) {
        static QTemporaryDir dir;
        const QString kit = QStringLiteral("/work/shared/px4-sitl/etc/extras/all_events.json.xz");
        QProcess xz;
        xz.start(QStringLiteral("xz"), { QStringLiteral("-dc"), kit });
        xz.waitForFinished(10000);
        const QByteArray json = xz.readAllStandardOutput();
        if (!json.isEmpty()) {
            path = dir.filePath(QStringLiteral("all_events.json"));
            QFile out(path);
            out.open(QIODevice::WriteOnly);
            out.write(json);
        }
    }
    return path;
}

// As the parser reads its definitions file.
std::string readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream buffer;
    buffer << file.rdbuf();
    return buffer.str();
}

void BM_BareJsonParse(benchmark::State& state)
{
    if (metadataFile().isEmpty()) {
        state.SkipWithError("no PX4 kit (../shared/px4-sitl)");
        return;
    }
    const std::string path = metadataFile().toStdString();
    int64_t bytes = 0;
    for (auto _ : state) {
        const std::string text = readFile(path);
        nlohmann::json parsed = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(parsed);
        bytes += static_cast<int64_t>(text.size());
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_BareJsonParse)->Unit(benchmark::kMillisecond);

void BM_EventsMetadataLoad(benchmark::State& state)
{
    if (metadataFile().isEmpty()) {
        state.SkipWithError("no PX4 kit (../shared/px4-sitl)");
        return;
    }
    const std::string path = metadataFile().toStdString();
    for (auto _ : state) {
        events::parser::Parser parser;
        const bool loaded = parser.loadDefinitionsFile(path);
        benchmark::DoNotOptimize(loaded);
    }
}
BENCHMARK(BM_EventsMetadataLoad)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
