// xz and gzip inflate of a 50 MB file, against the xz -d and gzip -d tools,
// with the peak memory of each.
#include <cstdlib>
#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <QtCore/QFile>
#include <QtCore/QRandomGenerator>
#include <QtCore/QTemporaryDir>

#include "Utility/Compression/OrvLZMA.h"
#include "Utility/Compression/OrvZlib.h"

namespace {

// Times four ways of inflating the same generated data: two in-process library calls and two
// command-line tools started through the shell. The first benchmark to run builds the shared
// inputs through files(), and each one then writes its result to the same output path. Memory
// comes from two sources: the process's own resource usage for the library calls, and a file left
// by the time command for the tools.
constexpr int kSize = 50 * 1024 * 1024;

struct Files {
    QTemporaryDir dir;
    QString plain;
    QString xz;
    QString gz;
    QString out;

    Files()
    {
        plain = dir.filePath(QStringLiteral("data.json"));
        QFile file(plain);
        file.open(QIODevice::WriteOnly);
        // The fixed seed gives the same data on every run, so results can be compared.
        QRandomGenerator generator(11);
        static const char* words[] = {"\"param\": ", "\"component\": ", "1234, ", "true, ", "{\n", "}\n",
                                      "\"vehicle\" ", "[0.5, 0.25] "};
        QByteArray chunk;
        qint64 written = 0;
        // A chunk is at most 4096 * (13 + 1) = 57,344 bytes, so the file ends less than that
        // beyond kSize.
        while (written < kSize) {
            chunk.clear();
            for (int i = 0; i < 4096; ++i) {
                // bounded(8) gives 0 to 7, so the bound must match the number of entries in words.
                chunk += words[generator.bounded(8)];
                chunk += char('a' + generator.bounded(26));
            }
            written += file.write(chunk);
        }
        // Closing flushes buffered data, so the tools below read the whole file.
        file.close();
        xz = plain + QStringLiteral(".xz");
        gz = plain + QStringLiteral(".gz");
        out = dir.filePath(QStringLiteral("out"));
        const QByteArray p = plain.toUtf8();
        std::system(("xz -T1 -6 -k -c '" + p + "' > '" + xz.toUtf8() + "'").constData());
        std::system(("gzip -6 -c '" + p + "' > '" + gz.toUtf8() + "'").constData());
    }
};

// Built on the first call and kept until exit, when the temporary directory is removed.
Files& files()
{
    static Files f;
    return f;
}

long maxRssKb(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_maxrss;
}

// Runs the shell command under /usr/bin/time, which records the tool's own
// peak resident size.
QByteArray timed(const QByteArray& command)
{
    // The command sits inside double quotes, so it may only use single quotes itself.
    return "/usr/bin/time -f %M -o '" + files().dir.filePath(QStringLiteral("rss")).toUtf8() + "' sh -c \"" +
           command + "\"";
}

// Holds the last iteration's figure, since each run rewrites the file; -1 if it can't be opened.
double toolPeakRssKb()
{
    QFile file(files().dir.filePath(QStringLiteral("rss")));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toDouble() : -1.0;
}

void reportSelfRss(benchmark::State& state, long before)
{
    // The process's peak never falls, so growth is 0 when a run stays below an earlier peak.
    state.counters["peak_rss_growth_KiB"] = double(maxRssKb(RUSAGE_SELF) - before);
    state.counters["self_peak_rss_KiB"] = double(maxRssKb(RUSAGE_SELF));
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize);
}

void BM_OrvLZMAInflate(benchmark::State& state)
{
    // Makes the inputs before the baseline is read, keeping their cost out of both the timing and
    // the growth.
    files();
    const long before = maxRssKb(RUSAGE_SELF);
    for (auto _ : state) {
        if (!OrvLZMA::inflateLZMAFile(files().xz, files().out)) {
            state.SkipWithError("inflate failed");
        }
    }
    reportSelfRss(state, before);
}

void BM_XzToolDecompress(benchmark::State& state)
{
    files();
    const QByteArray command = timed("xz -T1 -d -c '" + files().xz.toUtf8() + "' > '" + files().out.toUtf8() + "'");
    for (auto _ : state) {
        if (std::system(command.constData()) != 0) {
            state.SkipWithError("xz failed");
        }
    }
    state.counters["tool_peak_rss_KiB"] = toolPeakRssKb();
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize);
}

void BM_OrvZlibInflate(benchmark::State& state)
{
    files();
    const long before = maxRssKb(RUSAGE_SELF);
    for (auto _ : state) {
        if (!OrvZlib::inflateGzipFile(files().gz, files().out)) {
            state.SkipWithError("inflate failed");
        }
    }
    reportSelfRss(state, before);
}

void BM_GzipToolDecompress(benchmark::State& state)
{
    files();
    const QByteArray command = timed("gzip -d -c '" + files().gz.toUtf8() + "' > '" + files().out.toUtf8() + "'");
    for (auto _ : state) {
        if (std::system(command.constData()) != 0) {
            state.SkipWithError("gzip failed");
        }
    }
    state.counters["tool_peak_rss_KiB"] = toolPeakRssKb();
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize);
}

} // namespace

// Wall time is used because the tools work in child processes, whose CPU time isn't counted as
// this process's.
BENCHMARK(BM_OrvLZMAInflate)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_XzToolDecompress)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OrvZlibInflate)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GzipToolDecompress)->Unit(benchmark::kMillisecond)->UseRealTime();
