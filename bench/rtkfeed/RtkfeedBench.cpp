// Rtkfeed's receive path: the RTCM 3 framer on its own, and a whole stream from
// a loopback caster to the RTCM callback.

#include <benchmark/benchmark.h>

#include <ctime>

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

// A caster that floods: 16 MiB of the smallest valid frames (6 bytes each) sent at
// once from 127.0.0.1, read to the caster's close. Argument: the client's RTCM bound in
// bytes a second (0: none). "cpu_ms_per_MiB" is the client thread's processor time per
// MiB the caster sent; "passed_KiB" what reached the RTCM callback.
void BM_LoopbackFlood(benchmark::State& state)
{
    const auto frame = rtkfeed_test::makeFrame(1005, 0);
    std::string body;
    body.reserve(16 << 20);
    while (body.size() < (16u << 20))
        body += rtkfeed_test::asText(frame);
    double cpuMs = 0;
    std::size_t passed = 0;
    for (auto _ : state) {
        rtkfeed_test::ScriptedCaster caster({ { "ICY 200 OK\r\n" + body } }, true);
        ntrip::Rtkfeed feed;
        feed.setRtcmByteRateLimit(std::size_t(state.range(0)));
        feed.registerRTCMMessageCallback([&](ntrip::RTCMMessagePtr message) { passed += message->size(); });
        feed.registerStatusChangeCallback([&](ntrip::rtkfeed_state_t, std::string_view text) {
            if (text == "RTCM Stream stopped")
                feed.stop();
        });
        timespec start{}, end{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
        feed.startRTCMDataStream("127.0.0.1", caster.port(), false, "MP");
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
        cpuMs += double(end.tv_sec - start.tv_sec) * 1e3 + double(end.tv_nsec - start.tv_nsec) / 1e6;
    }
    const double mib = double(state.iterations()) * double(body.size()) / double(1 << 20);
    state.counters["cpu_ms_per_MiB"] = cpuMs / mib;
    state.counters["passed_KiB"] = double(passed) / 1024.0 / double(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(body.size()));
}
BENCHMARK(BM_LoopbackFlood)->Arg(0)->Arg(16 * 1024)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
