// Text normalisation of speech output: one status text of about 50 characters
// through fixTextMessageForAudio, for a plain text and for texts that exercise the
// replacement table, the number rewrites and the durations.

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include "AudioOutput.h"

namespace {

const char* const kTexts[] = {
    "Preflight Fail: Battery voltage too low for flight",      // no rewrite
    "PREARM: ERR: Compass 1 inconsistent by 45.5 degrees",      // table and decimals
    "Altitude -10.5 m, climb rate -2.5 m/s, hold 61000ms",     // negatives, metres, duration
    "WP 3 reached, CMD accepted, EKF  id 7 params reloaded",    // table keys
};

void BM_FixTextMessageForAudio(benchmark::State& state)
{
    const QString text = QString::fromLatin1(kTexts[state.range(0)]);
    for (auto _ : state) {
        QString fixed = AudioOutput::fixTextMessageForAudio(text);
        benchmark::DoNotOptimize(fixed);
    }
    state.SetLabel(kTexts[state.range(0)]);
}
BENCHMARK(BM_FixTextMessageForAudio)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

void BM_SplitIntoClauses(benchmark::State& state)
{
    const QString text = QStringLiteral("System failure detected. Reboot the vehicle once confirmed safe: now");
    for (auto _ : state) {
        QStringList clauses = AudioOutput::splitIntoClauses(text);
        benchmark::DoNotOptimize(clauses);
    }
}
BENCHMARK(BM_SplitIntoClauses)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
