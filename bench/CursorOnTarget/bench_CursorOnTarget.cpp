// The Cursor-on-Target paths that run for every event:
//   BM_EntityFromDatagram: a received event (a peer's, 400 bytes) read into an entity.
//   BM_PlainXmlWalk: the peer, a bare XML token walk over the same bytes.
//   BM_StationEvent: the station's own event written, as every send cycle does.
//   BM_Fragments100kB: a 100 kB event (a focus-point picture) cut into its 69 fragments.
//   BM_Copy100kB: the peer, one copy of the same 100 kB.
// Run: build/bench/CursorOnTarget/bench_cursor_on_target

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QXmlStreamReader>

#include <memory>

#include "CoTEntity.h"
#include "CoTMessageBuilder.h"
#include "CursorOnTarget.h"

namespace {

const QByteArray kEvent =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<event version=\"2.0\" uid=\"ANDROID-589520ccfcd20f01\" type=\"a-f-G-U-C\" how=\"h-e\" "
    "time=\"2026-05-01T10:00:00.000Z\" start=\"2026-05-01T10:00:00.000Z\" stale=\"2026-05-01T10:05:00.000Z\">\n"
    "    <point lat=\"52.123456\" lon=\"4.654321\" hae=\"12.5\" ce=\"9.9\" le=\"9999999\"/>\n"
    "    <detail><contact callsign=\"ALPHA-1\" endpoint=\"*:-1:stcp\"/><__group name=\"Cyan\" role=\"Team Member\"/>"
    "<status battery=\"88\"/><track course=\"182.3\" speed=\"1.2\"/></detail>\n"
    "</event>\n";

void BM_EntityFromDatagram(benchmark::State& state)
{
    for (auto _ : state) {
        std::unique_ptr<CoTEntity> entity(CoTEntity::fromDatagram(kEvent));
        benchmark::DoNotOptimize(entity.get());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EntityFromDatagram);

void BM_PlainXmlWalk(benchmark::State& state)
{
    for (auto _ : state) {
        QXmlStreamReader reader(kEvent);
        int tokens = 0;
        while (!reader.atEnd()) {
            reader.readNext();
            tokens++;
        }
        benchmark::DoNotOptimize(tokens);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainXmlWalk);

void BM_StationEvent(benchmark::State& state)
{
    const QGeoCoordinate station(52.1, 4.2, 3.5);
    for (auto _ : state) {
        std::unique_ptr<QByteArray> packet(CoTMessageBuilder::buildControllerPacket(QStringLiteral("Skyloom"), station));
        benchmark::DoNotOptimize(packet.get());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StationEvent);

void BM_Fragments100kB(benchmark::State& state)
{
    const QByteArray packet(100000, 'p');
    for (auto _ : state) {
        std::vector<QByteArray> parts = CursorOnTarget::fragments(packet, 0x0A0B0C0D);
        benchmark::DoNotOptimize(parts.data());
    }
    state.SetBytesProcessed(state.iterations() * packet.size());
}
BENCHMARK(BM_Fragments100kB);

void BM_Copy100kB(benchmark::State& state)
{
    const QByteArray packet(100000, 'p');
    for (auto _ : state) {
        QByteArray copy(packet.constData(), packet.size());
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(state.iterations() * packet.size());
}
BENCHMARK(BM_Copy100kB);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
