// A stick moved on an SDL virtual pad until its MANUAL_CONTROL reaches a loopback
// receiver: through the station's joystick (polling thread, vehicle link) and, as the
// peer, through a minimal loop that updates SDL, packs and sends at the same rate.
// Also the CPU the polling costs per pad, idle and with the stick moving.
//
//   build/bench/Joystick/bench_joystick_manual_control

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include <SDL.h>

#include "FakeParameterServer.h"
#include "FakeVehicle.h"
#include "FirmwarePluginManager.h"
#include "Joystick/JoystickSDL.h"
#include "LinkManager.h"
#include "MAVLinkLib.h"
#include "MAVLinkProtocol.h"
#include "MultiVehicleManager.h"
#include "ParameterCache.h"
#include "ParameterManager.h"
#include "UDPLink.h"
#include "Vehicle.h"
#include "VehicleHost.h"
#include "comm/links/TestLinkHost.h"

namespace {

using Clock = std::chrono::steady_clock;

// PeerLoop sleeps by this, 1000 / 25 = 40 ms. The station's joystick keeps its own rate, so a
// change here moves the peer alone and the two stop being comparable.
constexpr int kPeriodMsecs = 40;        // 25 Hz, the joystick's default axis frequency

double cpuSeconds(clockid_t clock)
{
    timespec ts;
    clock_gettime(clock, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// Sums the CPU of all threads in the process, so over an interval it can exceed the wall time.
double processCpuSeconds() { return cpuSeconds(CLOCK_PROCESS_CPUTIME_ID); }

// A plain UDP socket on 127.0.0.1 that waits for MANUAL_CONTROL with a given x.
class Receiver
{
public:
    // Port 0 lets the kernel pick a free port, which port() then reports. Station passes a fixed
    // port instead, the one its link already sends to.
    explicit Receiver(quint16 port = 0)
    {
        _fd = socket(AF_INET, SOCK_DGRAM, 0);
        int one = 1;
        // Has to be set before bind() to have an effect on it.
        setsockopt(_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        _bound = bind(_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        socklen_t length = sizeof(address);
        // Reads the address back, because with port 0 the number is known once the socket is
        // bound.
        getsockname(_fd, reinterpret_cast<sockaddr*>(&address), &length);
        _port = ntohs(address.sin_port);
        // One second for each recv() call, so a datagram of any kind starts the second again. When
        // it runs out recv() returns -1 and waitForX gives up.
        timeval timeout { 1, 0 };
        setsockopt(_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    }
    ~Receiver() { ::close(_fd); }

    bool    bound() const { return _bound; }
    quint16 port() const  { return _port; }

    // Waits for a MANUAL_CONTROL whose x is x; false after a second without one.
    bool waitForX(int16_t x)
    {
        // Messages still queued from the previous stick position are read and dropped here. That
        // works because the callers alternate between x = 500 and x = -500, so an old message
        // cannot match the new value.
        uint8_t buffer[2048];
        for (;;) {
            const ssize_t got = recv(_fd, buffer, sizeof(buffer), 0);
            if (got <= 0) {
                return false;
            }
            mavlink_message_t message;
            mavlink_status_t status;
            for (ssize_t i = 0; i < got; ++i) {
                // MAVLink keeps the parser state per channel, outside this object. The highest
                // channel number is used, and the state carries over from one byte, datagram and
                // call to the next.
                if (mavlink_parse_char(MAVLINK_COMM_NUM_BUFFERS - 1, buffer[i], &message, &status)
                    && message.msgid == MAVLINK_MSG_ID_MANUAL_CONTROL
                    && mavlink_msg_manual_control_get_x(&message) == x) {
                    return true;
                }
            }
        }
    }

private:
    int                 _fd = -1;
    bool                _bound = false;
    quint16             _port = 0;
};

// A virtual game pad.
class Pad
{
public:
    explicit Pad(const char* name)
    {
        SDL_VirtualJoystickDesc desc;
        SDL_zero(desc);
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        // Axes follow SDL's game controller order, in which axis 3 is the right stick's vertical
        // one. The benchmarks move that axis and PeerLoop reads it as SDL_CONTROLLER_AXIS_RIGHTY.
        desc.naxes = 6;
        desc.nbuttons = 21;
        desc.nhats = 1;
        desc.vendor_id = 0x1209;
        desc.product_id = 0x4F54;
        desc.name = name;
        desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
        // One bit for each controller axis, counted from bit 0: with six axes (1 << 6) - 1 = 63,
        // bits 0 to 5. The button mask above is built the same way.
        desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
        _index = SDL_JoystickAttachVirtualEx(&desc);
        // A negative index means the attach failed. The handle then stays null, which is what ok()
        // tests.
        _handle = _index >= 0 ? SDL_JoystickOpen(_index) : nullptr;
    }
    ~Pad()
    {
        if (_handle) {
            SDL_JoystickClose(_handle);
            SDL_JoystickDetachVirtual(_index);
        }
    }
    bool ok() const { return _handle != nullptr; }
    // SDL applies the value at its next joystick update, so a reader sees it after its own next
    // poll. The value must fit 16 bits, -32768 to 32767, or the cast changes it.
    void setAxis(int axis, int value) { SDL_JoystickSetVirtualAxis(_handle, axis, static_cast<Sint16>(value)); }
    int  index() const { return _index; }

private:
    int             _index = -1;
    SDL_Joystick*   _handle = nullptr;
};

// The minimal loop: update SDL, read the pad, pack, send, sleep to the next tick.
class PeerLoop
{
public:
    // The controller is opened before the thread starts, since run() reads it from its first pass.
    // The pad behind padIndex has to stay attached as long as this object lives.
    PeerLoop(int padIndex, quint16 port) : _port(port)
    {
        _joystick = SDL_GameControllerOpen(padIndex);
        _thread = std::thread([this]() { run(); });
    }
    ~PeerLoop()
    {
        // run() looks at the flag once per tick, so the join can take about one period. The
        // controller is closed after the join because the thread reads it until then.
        _stop = true;
        _thread.join();
        SDL_GameControllerClose(_joystick);
    }
    double cpuSeconds() const { return _cpu.load(); }

private:
    void run()
    {
        const int fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in to {};
        to.sin_family = AF_INET;
        to.sin_port = htons(_port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Deadlines are absolute: each is the previous one plus 40 ms, not the current time plus
        // 40 ms. The time spent packing and sending therefore does not stretch the period, and
        // after a late tick the loop catches up.
        auto next = Clock::now();
        while (!_stop) {
            SDL_JoystickUpdate();
            // SDL counts the vertical axis positive downwards, so the sign is turned to make
            // forward pitch positive. As an int, the negation of -32768 still fits.
            const int pitch = -SDL_GameControllerGetAxis(_joystick, SDL_CONTROLLER_AXIS_RIGHTY);
            mavlink_message_t message;
            mavlink_msg_manual_control_pack(255, 190, &message, 1, static_cast<int16_t>(pitch * 1000 / 32767), 0, 500, 0,
                                            0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
            uint8_t buffer[MAVLINK_MAX_PACKET_LEN];
            const int length = mavlink_msg_to_send_buffer(buffer, &message);
            sendto(fd, buffer, length, 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
            // The leading colons pick the free function, which the member of the same name would
            // otherwise hide. The thread's clock can be read just from this thread, so the total
            // is published through an atomic.
            _cpu = ::cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
            next += std::chrono::milliseconds(kPeriodMsecs);
            std::this_thread::sleep_until(next);
        }
        ::close(fd);
    }

    quint16                 _port;
    SDL_GameController*     _joystick = nullptr;
    std::atomic<bool>       _stop { false };
    std::atomic<double>     _cpu { 0 };
    std::thread             _thread;
};

// The station side: a vehicle made valid by a fake vehicle's parameters, whose link
// then sends to a plain receiver on the fake's port.
class Station
{
public:
    Station()
        : protocol(nullptr, nullptr)
        , linkManager(nullptr, nullptr)
        , firmwarePluginManager(nullptr, nullptr)
        , manager(nullptr, nullptr)
    {
        // Leaves the link made in start() as the one in use, with no automatic UDP link beside it.
        linkHost.autoConnectUDPValue = false;
        // An hour in milliseconds. start() removes the fake vehicle, so heartbeats stop before the
        // measuring begins, and a short timeout would let the vehicle count as lost during it.
        linkHost.commLostTimeoutValue = 3600 * 1000;
        protocol.setLinkManager(&linkManager);
        linkManager.setMavlinkProtocol(&protocol);
        manager.setServices(&firmwarePluginManager, nullptr, &protocol, &linkManager);
    }
    // Runs before the members are destroyed, so the links go down while the protocol and the
    // manager still exist.
    ~Station() { linkManager.disconnectAll(); }

    // Call once, before using vehicle or receiver. The waits run the Qt event loop, which the link
    // and the fake vehicle need in order to exchange messages.
    bool start()
    {
        auto fake = std::make_unique<FakeVehicle>(1, 1);
        auto server = std::make_unique<FakeParameterServer>(fake.get());
        server->addGeneratedParameters(1, 20);
        const int transport = fake->addUdpTransport();
        // Kept beyond the fake's life: the link's target is fixed to this port below, so the
        // receiver has to take over the same number.
        const quint16 fakePort = fake->udpLocalPort(transport);
        auto* config = new UDPConfiguration(QStringLiteral("bench"));
        config->setLocalPort(0);
        config->setDynamic(true);
        config->addHost(QStringLiteral("127.0.0.1"), fakePort);
        QSharedPointer<LinkConfiguration> shared = linkManager.addConfiguration(config);
        LinkInterface* link = linkManager.createConnectedLink(shared);
        if (!link) {
            return false;
        }
        fake->startHeartbeats(100);
        QElapsedTimer timer;
        timer.start();
        while (!(vehicle = manager.getVehicleById(1)) && timer.elapsed() < 5000) {
            QTest::qWait(10);
        }
        if (!vehicle) {
            return false;
        }
        ParameterCache cache(QDir(cacheDir.path()), 10);
        vehicle->parameterManager()->setParameterCache(&cache);
        vehicle->parameterManager()->checkParamCache(0);
        // The timer is the one started before the wait for the vehicle, so the 20 s cover both
        // waits together.
        while (!vehicle->isValid() && timer.elapsed() < 20000) {
            QTest::qWait(10);
        }
        // The cache is a local of this function, so the parameter manager must let go of its
        // pointer before either return below.
        vehicle->parameterManager()->setParameterCache(nullptr);
        if (!vehicle->isValid()) {
            return false;
        }
        // The server holds a raw pointer to the fake, so it goes first. The fake must be gone
        // before the next step, because its socket occupies the port the receiver binds.
        server.reset();
        fake.reset();
        receiver = std::make_unique<Receiver>(fakePort);
        return receiver->bound();
    }

    TestLinkHost            linkHost;
    VehicleHost             host;
    MAVLinkProtocol         protocol;
    LinkManager             linkManager;
    FirmwarePluginManager   firmwarePluginManager;
    MultiVehicleManager     manager;
    QTemporaryDir           cacheDir;
    // Obtained from manager and not deleted here; null until start() has found the vehicle.
    Vehicle*                vehicle = nullptr;
    std::unique_ptr<Receiver> receiver;
};

QCoreApplication* application()
{
    // Created before TMPDIR is changed, so it lies in the usual temporary place, while later
    // temporary directories such as a Station's cacheDir land inside it.
    static QTemporaryDir dir;
    // QCoreApplication keeps references to argc and argv for its whole life, so they are static
    // and not locals.
    static int argc = 1;
    static char name[] = "bench_joystick_manual_control";
    static char* argv[] = { name, nullptr };
    static QCoreApplication* app = nullptr;
    if (!app) {
        qputenv("TMPDIR", QFile::encodeName(dir.path()));
        QStandardPaths::setTestModeEnabled(true);
        // The paths have to be set before the first QSettings object is made. They keep the
        // benchmark's joystick settings out of the user's own.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
        app = new QCoreApplication(argc, argv);
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
        JoystickSDL::init();
    }
    return app;
}

// Takes the vector by value because it sorts it. It is empty when the first iteration already
// failed, and the mean would then divide by zero.
void reportLatencies(benchmark::State& state, std::vector<double> latencies)
{
    if (latencies.empty()) {
        return;
    }
    std::sort(latencies.begin(), latencies.end());
    // Takes the sample at index q * n, held to the last one. With 200 samples p50 is index 100 and
    // p99 index 198 of the sorted list.
    auto at = [&](double q) { return latencies[std::min(latencies.size() - 1, size_t(q * latencies.size()))]; };
    double mean = 0;
    for (double l : latencies) {
        mean += l;
    }
    mean /= latencies.size();
    double variance = 0;
    for (double l : latencies) {
        variance += (l - mean) * (l - mean);
    }
    state.counters["p50_ms"] = at(0.50);
    state.counters["p99_ms"] = at(0.99);
    // The standard deviation over all samples, dividing by n.
    state.counters["jitter_ms"] = std::sqrt(variance / latencies.size());
}

// One stick change until its message: station's joystick.
void BM_StickToManualControl_Station(benchmark::State& state)
{
    application();
    Station station;
    if (!station.start()) {
        state.SkipWithError("the station's vehicle did not become valid");
        return;
    }
    // Written before discover() runs. The middle part of the key is the pad's name, so it has to
    // match the name given to Pad below.
    QSettings().setValue(QStringLiteral("Joysticks/Bench Pad/Enabled"), true);
    Pad pad("Bench Pad");
    if (!pad.ok()) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    QMap<QString, Joystick*> found = JoystickSDL::discover(&station.manager);
    Joystick* joystick = found.value(QStringLiteral("Bench Pad"));
    joystick->startPolling(station.vehicle);

    std::vector<double> latencies;
    int step = 0;
    for (auto _ : state) {
        // Pitch is the reversed right vertical axis; x is pitch × 1000.
        const int16_t x = (++step % 2) ? 500 : -500;
        // For x = 500: -500 * 32767 / 1000 = -16383, less 1 gives -16384. The extra unit away from
        // zero makes up for the truncation here and in the conversion back.
        pad.setAxis(3, -x * 32767 / 1000 - (x > 0 ? 1 : -1));
        const auto start = Clock::now();
        if (!station.receiver->waitForX(x)) {
            state.SkipWithError("no MANUAL_CONTROL with the new stick");
            break;
        }
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        latencies.push_back(ms);
        // Expects seconds. With manual time the pause that follows is left out of the result.
        state.SetIterationTime(ms / 1000);
        // The next change comes at a random point of the send period.
        std::this_thread::sleep_for(std::chrono::milliseconds(7 + (step * 13) % 40));
    }
    reportLatencies(state, latencies);
    // Also reached after a failed iteration. The polling thread must have ended before the
    // joystick is closed and deleted, and all of this comes before the pad and the station are
    // destroyed.
    joystick->stopPolling();
    joystick->wait();
    joystick->close();
    qDeleteAll(found);
}
BENCHMARK(BM_StickToManualControl_Station)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

// The same through the minimal loop.
void BM_StickToManualControl_MinimalLoop(benchmark::State& state)
{
    application();
    Receiver receiver;
    Pad pad("Bench Peer Pad");
    if (!pad.ok()) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    // Declared after the receiver and the pad, so it is destroyed first and its thread has stopped
    // before either of them goes.
    PeerLoop loop(pad.index(), receiver.port());
    std::vector<double> latencies;
    int step = 0;
    for (auto _ : state) {
        const int16_t x = (++step % 2) ? 500 : -500;
        // PeerLoop turns -16384 back into 16384 * 1000 / 32767 = 500. With -16383 it would get
        // 499, and waitForX, which compares exactly, would not match.
        pad.setAxis(3, -x * 32767 / 1000 - (x > 0 ? 1 : -1));
        const auto start = Clock::now();
        if (!receiver.waitForX(x)) {
            state.SkipWithError("no MANUAL_CONTROL with the new stick");
            break;
        }
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        latencies.push_back(ms);
        state.SetIterationTime(ms / 1000);
        // A fixed sequence of 7 to 46 ms: step 1 waits 20, step 2 waits 33, step 3 waits 46, step
        // 4 waits 19. As 13 and 40 share no factor, 40 steps go through each delay once.
        std::this_thread::sleep_for(std::chrono::milliseconds(7 + (step * 13) % 40));
    }
    reportLatencies(state, latencies);
}
BENCHMARK(BM_StickToManualControl_MinimalLoop)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

// CPU of a core while one pad polls and sends for two seconds; arg 1: the stick moves
// every 20 ms (the mover's own CPU is left out).
void BM_PollingCpu_Station(benchmark::State& state)
{
    application();
    Station station;
    if (!station.start()) {
        state.SkipWithError("the station's vehicle did not become valid");
        return;
    }
    QSettings().setValue(QStringLiteral("Joysticks/Cpu Pad/Enabled"), true);
    Pad pad("Cpu Pad");
    QMap<QString, Joystick*> found = JoystickSDL::discover(&station.manager);
    Joystick* joystick = found.value(QStringLiteral("Cpu Pad"));
    joystick->startPolling(station.vehicle);
    // Lets the start of the polling pass, so that its cost stays out of the figure.
    QTest::qWait(300);
    const bool moving = state.range(0) == 1;
    double percent = 0;
    for (auto _ : state) {
        std::atomic<bool> stop { false };
        double moverCpu = 0;
        const double before = processCpuSeconds();
        const auto start = Clock::now();
        // The thread runs in the idle case too, waking just as often, so the two cases differ in
        // the stick's movement alone.
        std::thread mover([&]() {
            int value = 0;
            while (!stop) {
                if (moving) {
                    // Climbs in steps of 997 and wraps below 30000, for example 29910 to 907, so
                    // it stays in the axis range and differs at each step.
                    value = (value + 997) % 30000;
                    pad.setAxis(3, value);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            // A new thread's clock starts at zero, so no earlier reading is subtracted. The plain
            // double is read after join(), which orders the two accesses.
            moverCpu = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        });
        // The station's event loop runs as it would.
        QTest::qWait(2000);
        stop = true;
        mover.join();
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        // Example: 0.06 s of process CPU with 0.01 s of it the mover's, over 2 s, gives 100 * 0.05
        // / 2 = 2.5 percent.
        percent = 100 * (processCpuSeconds() - before - moverCpu) / wall;
        state.SetIterationTime(wall);
    }
    state.counters["cpu_percent_of_core"] = percent;
    joystick->stopPolling();
    joystick->wait();
    joystick->close();
    qDeleteAll(found);
}
// Two runs, idle and moving, of one iteration each, since a single iteration already averages over
// two seconds.
BENCHMARK(BM_PollingCpu_Station)->Arg(0)->Arg(1)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PollingCpu_MinimalLoop(benchmark::State& state)
{
    application();
    Receiver receiver;
    Pad pad("Cpu Peer Pad");
    PeerLoop loop(pad.index(), receiver.port());
    const bool moving = state.range(0) == 1;
    double percent = 0;
    for (auto _ : state) {
        // Counted as the station is: the whole process less the mover (this thread), so
        // that any thread SDL runs for the pad counts on both sides.
        const double before = processCpuSeconds();
        // This thread has used CPU before the measurement, so unlike the station's fresh mover
        // thread it needs a starting value to subtract.
        const double moverBefore = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        const auto start = Clock::now();
        int value = 0;
        while (Clock::now() - start < std::chrono::seconds(2)) {
            if (moving) {
                value = (value + 997) % 30000;
                pad.setAxis(3, value);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // Measured and not taken as 2 s, because the last sleep can carry the loop past the limit.
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        const double moverCpu = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - moverBefore;
        percent = 100 * (processCpuSeconds() - before - moverCpu) / wall;
        state.SetIterationTime(wall);
    }
    state.counters["cpu_percent_of_core"] = percent;
}
BENCHMARK(BM_PollingCpu_MinimalLoop)->Arg(0)->Arg(1)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
