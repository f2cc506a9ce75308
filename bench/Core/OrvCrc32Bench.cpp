// Throughput of the program's CRC-32 against zlib's (speed only: zlib inverts the
// value before and after, the program's does not).
#include "Orv.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

namespace {

std::vector<unsigned char> makeBuffer(std::size_t size)
{
    std::vector<unsigned char> buffer(size);
    uint32_t state = 0x12345678u;
    for (auto& b : buffer) {
        state = state * 1664525u + 1013904223u;
        b = static_cast<unsigned char>(state >> 24);
    }
    return buffer;
}

void BM_OrvCrc32(benchmark::State& state)
{
    const auto buffer = makeBuffer(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(Orv::crc32(buffer.data(), static_cast<unsigned>(buffer.size()), 0));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_ZlibCrc32(benchmark::State& state)
{
    const auto buffer = makeBuffer(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(::crc32(0L, buffer.data(), static_cast<uInt>(buffer.size())));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

} // namespace

// A parameter record, a firmware block and a whole firmware image.
BENCHMARK(BM_OrvCrc32)->Arg(64)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_ZlibCrc32)->Arg(64)->Arg(4096)->Arg(1 << 20);
