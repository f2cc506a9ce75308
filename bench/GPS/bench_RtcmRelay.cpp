// RTK corrections on their way to the vehicles: RTCM 3 frames written into
// str2str's input, served by its NTRIP caster, read by the station's Rtkfeed
// client on a thread of its own and handed to the RTCM forwarder, which sends
// GPS_RTCM_DATA on the links of four fake vehicles on UDP loopback (the chain the
// NTRIP manager drives). The anchor is a second str2str reading the same mount
// point and relaying it to a TCP server, measured in the same run, frame by
// frame.
//
//   build/bench/GPS/bench_rtcm_relay

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "BenchSupport.h"
#include "CasterFixtures.h"
#include "RTCMMavlink.h"
#include "VehicleTestSupport.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kVehicles = 4;
const char* kUser = "base";
const char* kPassword = "pa55";
const char* kMount = "BENCH";

double percentile(std::vector<double> values, double p)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t index = std::min(values.size() - 1, std::size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

// str2str reading the caster's mount point and serving it on a TCP port, with
// a reader that notes when each byte count arrived.
class AnchorRelay
{
public:
    explicit AnchorRelay(unsigned short casterPort)
    {
        _port = rtkfeed_test::freePort();
        const std::string in = std::string("ntrip://") + kUser + ":" + kPassword + "@127.0.0.1:"
                               + std::to_string(casterPort) + "/" + kMount;
        const std::string out = "tcpsvr://:" + std::to_string(_port);
        std::vector<std::string> args = { "/usr/bin/str2str", "-in", in, "-out", out };
        std::vector<char*> argv;
        for (auto& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        posix_spawn_file_actions_addchdir_np(&actions, "/tmp");
        pid_t pid = -1;
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
            _pid = pid;
        }
        posix_spawn_file_actions_destroy(&actions);
        if (_pid <= 0 || !rtkfeed_test::waitForListen(_port, 5000)) {
            return;
        }
        _fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(_port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(_fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
            return;
        }
        _ok = true;
        _reader = std::thread([this] {
            char buffer[8192];
            while (true) {
                const ssize_t n = ::recv(_fd, buffer, sizeof(buffer), 0);
                if (n <= 0) {
                    return;
                }
                std::lock_guard<std::mutex> lock(_mutex);
                _bytes += std::size_t(n);
                _arrivals.emplace_back(_bytes, Clock::now());
            }
        });
    }
    ~AnchorRelay()
    {
        if (_pid > 0) {
            ::kill(_pid, SIGKILL);
            ::waitpid(_pid, nullptr, 0);
        }
        if (_fd >= 0) {
            ::shutdown(_fd, SHUT_RDWR);
        }
        if (_reader.joinable()) {
            _reader.join();
        }
        if (_fd >= 0) {
            ::close(_fd);
        }
    }
    bool ok() const { return _ok; }
    std::size_t bytes()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _bytes;
    }
    // When the byte count first reached total (or the latest time point).
    Clock::time_point reached(std::size_t total)
    {
        std::lock_guard<std::mutex> lock(_mutex);
        for (const auto& arrival : _arrivals) {
            if (arrival.first >= total) {
                return arrival.second;
            }
        }
        return Clock::time_point::max();
    }

private:
    int _pid = -1;
    int _fd = -1;
    bool _ok = false;
    unsigned short _port = 0;
    std::thread _reader;
    std::mutex _mutex;
    std::size_t _bytes = 0;
    std::vector<std::pair<std::size_t, Clock::time_point>> _arrivals;
};

// The station side: four fake vehicles on their own UDP links, the RTCM
// forwarder, and the Rtkfeed client streaming from the caster on its thread.
class RelayRig
{
public:
    RelayRig()
        : _caster(kUser, kPassword, kMount)
    {
        BenchSupport::application("bench_rtcm_relay", BenchSupport::ConfigHome::Temporary);
        BenchSupport::quietProgramLogging();
        if (!_caster.ok() || !_caster.connectInput()) {
            _error = "str2str (Debian package rtklib) is not installed or did not start";
            return;
        }
        _fixture = std::make_unique<VehicleFixture>();
        for (int i = 0; i < kVehicles; i++) {
            _fakes.push_back(std::make_unique<FakeVehicle>(i + 1, 1));
            FakeVehicle* fake = _fakes.back().get();
            if (!_fixture->connectVehicle(*fake, QStringLiteral("vehicle %1").arg(i + 1))) {
                _error = "a vehicle link did not connect";
                return;
            }
            fake->startHeartbeats(1000);
            _received.push_back(0);
            _lastArrival.push_back(Clock::time_point());
            QObject::connect(fake, &FakeVehicle::messageReceived, fake, [this, i](int, mavlink_message_t message) {
                if (message.msgid == MAVLINK_MSG_ID_GPS_RTCM_DATA) {
                    _received[std::size_t(i)] += mavlink_msg_gps_rtcm_data_get_len(&message);
                    _lastArrival[std::size_t(i)] = Clock::now();
                }
            });
            if (!_fixture->waitForVehicle(i + 1)) {
                _error = "a fake vehicle was not heard";
                return;
            }
        }
        _forwarder = std::make_unique<RTCMMavlink>();
        _feed.registerRTCMMessageCallback([this](ntrip::RTCMMessagePtr message) {
            _framed = Clock::now().time_since_epoch().count();
            _forwarder->RTCMDataUpdate(QByteArray(reinterpret_cast<const char*>(message->data()), int(message->size())));
        });
        _feed.registerStatusChangeCallback([this](ntrip::rtkfeed_state_t state, std::string_view) {
            if (state == ntrip::rtkfeed_state_t::RECEIVE_RTCM_STREAM) {
                _streaming = true;
            }
        });
        const unsigned short port = _caster.casterPort();
        _thread = std::thread([this, port] {
            _feed.startRTCMDataStream("127.0.0.1", port, false, false, kMount, kUser, kPassword, "");
        });
        pthread_getcpuclockid(_thread.native_handle(), &_feedClock);
        _anchor = std::make_unique<AnchorRelay>(port);
        if (!_anchor->ok()) {
            _error = "the anchor str2str did not start";
            return;
        }
        if (!waitUntil([this] { return _streaming.load(); }, 5000)) {
            _error = "the stream did not start";
            return;
        }
        QTest::qWait(1500);   // the anchor's connection to the caster
    }

    ~RelayRig()
    {
        _feed.stop();
        if (_thread.joinable()) {
            _thread.join();
        }
        _anchor.reset();
        _forwarder.reset();
        _fakes.clear();
        _fixture.reset();
    }

    const char* error() const { return _error; }

    template <typename Predicate>
    static bool waitUntil(Predicate done, int timeoutMs)
    {
        const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!done()) {
            if (Clock::now() > end) {
                return false;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        return true;
    }

    bool send(const std::vector<uint8_t>& frame)
    {
        _sent += frame.size();
        return _caster.send(frame);
    }

    bool allVehiclesHave(std::size_t bytes) const
    {
        return std::all_of(_received.begin(), _received.end(), [bytes](std::size_t r) { return r >= bytes; });
    }
    Clock::time_point lastVehicleArrival() const
    {
        return *std::max_element(_lastArrival.begin(), _lastArrival.end());
    }
    std::size_t vehicleBytes(int i) const { return _received[std::size_t(i)]; }

    std::size_t sent() const { return _sent; }
    // When the client last handed a frame to the forwarder.
    Clock::time_point lastFramed() const { return Clock::time_point(Clock::duration(_framed.load())); }
    AnchorRelay& anchor() { return *_anchor; }
    clockid_t feedClock() const { return _feedClock; }

private:
    rtkfeed_test::Str2Str _caster;
    std::unique_ptr<VehicleFixture> _fixture;
    std::vector<std::unique_ptr<FakeVehicle>> _fakes;
    std::vector<std::size_t> _received;
    std::vector<Clock::time_point> _lastArrival;
    std::unique_ptr<RTCMMavlink> _forwarder;
    ntrip::Rtkfeed _feed;
    std::thread _thread;
    clockid_t _feedClock{};
    std::atomic<bool> _streaming{ false };
    std::atomic<Clock::rep> _framed{ 0 };
    std::unique_ptr<AnchorRelay> _anchor;
    std::size_t _sent = 0;
    const char* _error = nullptr;
};

double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// One frame at a time: from the write into str2str's input until every vehicle
// has it as GPS_RTCM_DATA, and until the anchor's TCP reader has it.
void BM_RelayLatency(benchmark::State& state)
{
    const std::size_t payload = std::size_t(state.range(0));
    RelayRig rig;
    if (rig.error()) {
        state.SkipWithError(rig.error());
        return;
    }
    std::vector<double> station, anchor, stationPath;
    uint8_t fill = 0;
    for (auto _ : state) {
        const auto frame = rtkfeed_test::makeFrame(1077, payload, fill++);
        const std::size_t target = rig.sent() + frame.size();
        const auto start = Clock::now();
        if (!rig.send(frame)) {
            state.SkipWithError("str2str's input closed");
            return;
        }
        if (!RelayRig::waitUntil([&] { return rig.allVehiclesHave(target) && rig.anchor().bytes() >= target; }, 5000)) {
            state.SkipWithError("a frame was lost");
            return;
        }
        station.push_back(ms(rig.lastVehicleArrival() - start));
        stationPath.push_back(ms(rig.lastVehicleArrival() - rig.lastFramed()));
        anchor.push_back(ms(rig.anchor().reached(target) - start));
        // Frames of a real base come apart in time; let str2str's cycle settle.
        state.PauseTiming();
        QTest::qWait(20);
        state.ResumeTiming();
    }
    state.counters["station_p50_ms"] = percentile(station, 0.5);
    state.counters["station_p99_ms"] = percentile(station, 0.99);
    state.counters["anchor_p50_ms"] = percentile(anchor, 0.5);
    state.counters["anchor_p99_ms"] = percentile(anchor, 0.99);
    // The station's own part: from the client's frame to the last vehicle.
    state.counters["framed_to_vehicles_p50_ms"] = percentile(stationPath, 0.5);
    state.counters["framed_to_vehicles_p99_ms"] = percentile(stationPath, 0.99);
    state.counters["p99_ratio"] = percentile(anchor, 0.99) > 0 ? percentile(station, 0.99) / percentile(anchor, 0.99) : 0;
}
BENCHMARK(BM_RelayLatency)->Arg(19)->Arg(300)->Arg(1000)->Iterations(300)->Unit(benchmark::kMillisecond);

// A paced stream for a few seconds: a real base's rate (a 1077/1087/1097 set of
// about 1.2 kB once a second, sent as 10 frames per second here) and 1 MB/s.
// Delivered bytes per second at the vehicles and at the anchor.
void BM_RelayThroughput(benchmark::State& state)
{
    const double bytesPerSecond = double(state.range(0));
    const int seconds = int(state.range(1));
    RelayRig rig;
    if (rig.error()) {
        state.SkipWithError(rig.error());
        return;
    }
    const std::size_t payload = bytesPerSecond >= 100000 ? 1000 : 120;
    const double frameBytes = double(payload + 6);
    const auto interval = std::chrono::duration<double>(frameBytes / bytesPerSecond);
    for (auto _ : state) {
        const std::size_t base = rig.sent();
        const std::size_t vehicleBase = rig.vehicleBytes(0);
        const std::size_t anchorBase = rig.anchor().bytes();
        const auto start = Clock::now();
        auto next = start;
        uint8_t fill = 0;
        while (Clock::now() - start < std::chrono::seconds(seconds)) {
            if (Clock::now() >= next) {
                rig.send(rtkfeed_test::makeFrame(1087, payload, fill++));
                next += std::chrono::duration_cast<Clock::duration>(interval);
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        const std::size_t sent = rig.sent() - base;
        RelayRig::waitUntil([&] { return rig.allVehiclesHave(vehicleBase + sent) && rig.anchor().bytes() >= anchorBase + sent; },
                            5000);
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        state.counters["sent_Bps"] = double(sent) / double(seconds);
        state.counters["vehicle_Bps"] = double(rig.vehicleBytes(0) - vehicleBase) / elapsed;
        state.counters["anchor_Bps"] = double(rig.anchor().bytes() - anchorBase) / elapsed;
        state.counters["vehicle_delivered"] = double(rig.vehicleBytes(0) - vehicleBase) / double(sent);
        state.counters["anchor_delivered"] = double(rig.anchor().bytes() - anchorBase) / double(sent);
    }
}
BENCHMARK(BM_RelayThroughput)->Args({ 1200, 5 })->Args({ 1000000, 3 })->Iterations(1)->Unit(benchmark::kSecond);

// A stream that receives nothing: CPU time of the client's thread, and of the
// whole station process, over wall time.
void BM_IdleStream(benchmark::State& state)
{
    RelayRig rig;
    if (rig.error()) {
        state.SkipWithError(rig.error());
        return;
    }
    for (auto _ : state) {
        timespec feed0{}, process0{}, feed1{}, process1{};
        clock_gettime(rig.feedClock(), &feed0);
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &process0);
        const auto start = Clock::now();
        // The program's event loop, blocked until something happens.
        QEventLoop loop;
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
        clock_gettime(rig.feedClock(), &feed1);
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &process1);
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        auto seconds = [](const timespec& a, const timespec& b) {
            return double(b.tv_sec - a.tv_sec) + double(b.tv_nsec - a.tv_nsec) * 1e-9;
        };
        state.counters["stream_thread_cpu_pct"] = 100.0 * seconds(feed0, feed1) / wall;
        state.counters["process_cpu_pct"] = 100.0 * seconds(process0, process1) / wall;
    }
}
BENCHMARK(BM_IdleStream)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
