// How fast the master reacts: a status request from a vehicle to its answer, and
// a reconfigure call to the first reconfigure datagram at the vehicle. Needs the
// fixed ports of the peer protocol, so run it in a namespace of its own:
//   unshare -n sh -c 'ip link set lo up; build/bench/vorlink/VorlinkReactionBench'
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "FakePeer.h"
#include "client_internal.h"
#include "connection_manager/client.h"
#include "connection_manager/logging.h"
#include "connection_manager_master.h"
#include "generic/ip_detection.h"

using namespace std::chrono_literals;

namespace {

// Brings one client and one fake vehicle to a connected state. The steps depend on each other:
// timings before init, link 1 up before the peer is created, the vehicle listed before it is
// paired. The waits give up silently, so `ok` is what tells whether the connection came about.
struct Setup {
    connection_manager::Client client;
    std::unique_ptr<vorlink_test::FakePeer> peer;
    bool ok = false;
    Setup() {
        utility::logging::register_logger([](const std::string&) {}, [] {});
        utility::logging::set_log_level("off");
        IpDetection::set_period(50ms);
        ConnectionManagerTimings t;
        t.status_period = 200ms;
        t.idle_sleep = 50ms;
        connection_manager::internal::master_of(client).set_timings(t);
        std::atomic<int> connected{0};
        client.register_connected_callback([&](const std::string&) { ++connected; });
        if (!client.init(R"({"machine_name":"GCS","configuration_file":"/tmp/vorlink-bench-pairing.json",
                             "loglevel":"off","drivers":[{"type":"Generic","name":"Generic","ip":"127.0.0.5"}]})"))
            return;
        // Polls for at most 100 x 20 ms, about 2 s. The two later waits allow about 4 s and 6 s.
        for (int i = 0; i < 100 && !client.data_links().is_connected(1); ++i)
            std::this_thread::sleep_for(20ms);
        vorlink_test::FakePeer::Options o;
        o.period = 1000ms;
        peer = std::make_unique<vorlink_test::FakePeer>(o);
        client.enter_pairing_mode();
        for (int i = 0; i < 200 && client.get_pairing_list().empty(); ++i)
            std::this_thread::sleep_for(20ms);
        client.pair_to("Vehicle1", false);
        for (int i = 0; i < 300 && connected == 0; ++i)
            std::this_thread::sleep_for(20ms);
        // The callback holds a reference to the local counter, so it is removed before the
        // constructor returns.
        client.register_connected_callback(nullptr);
        // From here the peer's own periodic sending is off, leaving the benchmarks to decide when
        // it speaks.
        peer->set_sending_status(false);
        peer->set_broadcasting(false);
        ok = connected > 0;
    }
};

// One connection serves both benchmarks: whichever runs first pays for the setup, outside its
// timed loop.
Setup& setup() {
    static Setup s;
    return s;
}

// Sorts the caller's samples in place and picks by index. With 200 samples the p50 is index 100
// and the p99 index 198; with 20 samples the p99 is index 19, the largest one.
void report_p99(benchmark::State& state, std::vector<double>& ms) {
    if (ms.empty())
        return;
    std::sort(ms.begin(), ms.end());
    state.counters["p50_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
}

void BM_StatusRequestToAnswer(benchmark::State& state) {
    auto& s = setup();
    if (!s.ok) {
        state.SkipWithError("no connected vehicle (run in its own network namespace)");
        return;
    }
    std::vector<double> ms;
    int seq = 1000;
    for (auto _ : state) {
        // Counted before the request goes out, so an answer that arrives at once still shows as
        // growth.
        const auto before = s.peer->received("status").size();
        Json::Value r;
        r["request"] = "status";
        r["machine_name"] = "Vehicle1";
        r["remote_id"] = 1;
        // Runs from 1001 to 1200 over the 200 iterations, so no two requests here share a number.
        r["seq"] = ++seq;
        r["timestamp"] = seq;
        const auto t0 = std::chrono::steady_clock::now();
        s.peer->send(r);
        while (s.peer->received("status").size() == before)
            std::this_thread::yield();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    report_p99(state, ms);
}
BENCHMARK(BM_StatusRequestToAnswer)->Iterations(200)->UseRealTime();

void BM_ReconfigureToFirstDatagram(benchmark::State& state) {
    auto& s = setup();
    if (!s.ok) {
        state.SkipWithError("no connected vehicle (run in its own network namespace)");
        return;
    }
    std::vector<double> ms;
    // Raised before each use: the first call asks for channel "2", the twentieth for "21", so each
    // call differs from the one before.
    int channel = 1;
    for (auto _ : state) {
        const auto before = s.peer->received("reconfigure").size();
        const auto t0 = std::chrono::steady_clock::now();
        s.client.reconfigure(R"({"drivers":[{"local_id":1,"channel":")" + std::to_string(++channel) + R"("}]})", false);
        // After 5 s the wait ends and the sample is still recorded, so a missing datagram shows up
        // as about 5000 ms in the percentiles.
        while (s.peer->received("reconfigure").size() == before &&
               std::chrono::steady_clock::now() - t0 < 5s)
            std::this_thread::yield();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        // These pauses stay out of both the benchmark's time and the samples. Reconfigure
        // datagrams that arrive during them fall into the next round's `before` count and are not
        // taken for its first.
        state.PauseTiming();
        // Let the reconfiguration finish (the vehicle answers with a status).
        Json::Value r;
        r["request"] = "status";
        r["machine_name"] = "Vehicle1";
        r["remote_id"] = 1;
        std::this_thread::sleep_for(350ms);
        s.peer->send(r);
        std::this_thread::sleep_for(500ms);
        state.ResumeTiming();
    }
    report_p99(state, ms);
}
BENCHMARK(BM_ReconfigureToFirstDatagram)->Iterations(20)->UseRealTime();

} // namespace
