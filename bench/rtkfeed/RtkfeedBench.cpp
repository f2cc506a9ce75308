// Rtkfeed's receive path: the RTCM 3 framer on its own, and a whole stream from
// a loopback caster to the RTCM callback.

#include <benchmark/benchmark.h>

#include "CasterFixtures.h"
#include "rtkfeed_impl.h"

namespace {

std::vector<uint8_t> frameStream(std::size_t bytes)
{
    std::vector<uint8_t> stream;
    for (int i = 0; stream.size() < bytes; i++) {
        const auto frame = rtkfeed_test::makeFrame(uint16_t(1074 + i % 4), std::size_t(20 + (i * 37) % 900), uint8_t(i));
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    return stream;
}

// Bytes framed per second, fed in reads of 1024 bytes as the session does.
void BM_Framer(benchmark::State& state)
{
    const std::vector<uint8_t> stream = frameStream(1 << 20);
    boost::asio::io_context ioc;
    ntrip::RtkfeedSession session(ioc);
    std::size_t frames = 0;
    session.registerRTCMMessageCallback([&](ntrip::RTCMMessagePtr) { frames++; });
    for (auto _ : state) {
        for (std::size_t i = 0; i < stream.size(); i += 1024) {
            const std::size_t end = std::min(stream.size(), i + 1024);
            session.appendRTCMData(stream.begin() + long(i), stream.begin() + long(end));
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
    state.counters["frames"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Framer)->Unit(benchmark::kMillisecond);

// One megabyte of frames from a caster on 127.0.0.1 to the callback: request,
// answer and framing, until the last frame arrived.
void BM_LoopbackStream(benchmark::State& state)
{
    const std::vector<uint8_t> stream = frameStream(1 << 20);
    std::size_t expected = 0;
    {
        boost::asio::io_context ioc;
        ntrip::RtkfeedSession counter(ioc);
        counter.registerRTCMMessageCallback([&](ntrip::RTCMMessagePtr) { expected++; });
        counter.appendRTCMData(stream.begin(), stream.end());
    }
    const std::string body(stream.begin(), stream.end());
    for (auto _ : state) {
        rtkfeed_test::ScriptedCaster caster({ { "ICY 200 OK\r\n" + body } }, false);
        ntrip::Rtkfeed feed;
        std::atomic<std::size_t> frames{ 0 };
        std::chrono::steady_clock::time_point last;
        feed.registerRTCMMessageCallback([&](ntrip::RTCMMessagePtr) {
            if (++frames == expected) {
                last = std::chrono::steady_clock::now();
                feed.stop();
            }
        });
        // Timed from the call to the last frame (the call itself returns at
        // its next one-second turn after the stop).
        const auto start = std::chrono::steady_clock::now();
        feed.startRTCMDataStream("127.0.0.1", caster.port(), false, "MP");
        if (frames != expected) {
            state.SkipWithError("not every frame arrived");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(last - start).count());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
}
BENCHMARK(BM_LoopbackStream)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

} // namespace
