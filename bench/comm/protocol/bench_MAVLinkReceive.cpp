// Bytes into MAVLinkProtocol::receiveBytes up to messageReceived: parsing,
// duplicate test over ten components, dispatch, no receivers connected.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include "BenchSupport.h"
#include "FakeVehicle.h"
#include "LinkManager.h"
#include "MAVLinkProtocol.h"
#include "UDPLink.h"

#include <QEventLoop>
#include <QTimer>
#include <QUdpSocket>

#include <malloc.h>
#include <pthread.h>
#include <vector>
#include <array>
#include <time.h>

namespace {

QCoreApplication* app()
{
    return BenchSupport::application("bench_mavlink_receive", BenchSupport::ConfigHome::User);
}

struct Station {
    Station()
        : protocol(nullptr, nullptr)
        , linkManager(nullptr, nullptr)
    {
        protocol.setLinkManager(&linkManager);
        linkManager.setMavlinkProtocol(&protocol);
        link = BenchSupport::connectUdpLink(linkManager);
    }
    ~Station() { linkManager.disconnectAll(); }

    MAVLinkProtocol protocol;
    LinkManager     linkManager;
    LinkInterface*  link = nullptr;
};

// Ten components of one vehicle, 256 messages each, interleaved: a full cycle of
// sequence numbers. outOfOrder swaps neighbouring sequence numbers, so that no
// message follows its predecessor and every one takes the slow path of the
// duplicate test. `pass` goes into the payload: streams of different passes hold
// no identical frames, and feeding them in turn repeats no frame the duplicate
// test still remembers (it keeps three per sequence number).
QByteArray makeStream(int components, bool attitude, bool outOfOrder, int pass, int* messages)
{
    QList<QByteArray> frames;
    for (int seq = 0; seq < 256; seq++) {
        for (int comp = 1; comp <= components; comp++) {
            mavlink_message_t m;
            if (attitude) {
                mavlink_msg_attitude_pack_chan(1, static_cast<uint8_t>(comp), MAVLINK_COMM_0, &m, static_cast<uint32_t>(seq + 256 * pass),
                                               0.1f, 0.2f, 0.3f * seq, 0.01f, 0.02f, 0.03f);
            } else {
                mavlink_msg_heartbeat_pack_chan(1, static_cast<uint8_t>(comp), MAVLINK_COMM_0, &m, MAV_TYPE_QUADROTOR,
                                                MAV_AUTOPILOT_PX4, 0, static_cast<uint32_t>(pass), MAV_STATE_ACTIVE);
            }
            FakeVehicle::finalize(m, 1, static_cast<uint8_t>(comp), static_cast<uint8_t>(seq), false);
            frames.append(FakeVehicle::frame(m));
        }
    }
    if (outOfOrder) {
        for (int i = 0; i + components < frames.size(); i += 2 * components) {
            for (int c = 0; c < components; c++) {
                frames.swapItemsAt(i + c, i + components + c);
            }
        }
    }
    *messages = frames.size();
    QByteArray stream;
    for (const QByteArray& f : frames) {
        stream += f;
    }
    return stream;
}

void feed(benchmark::State& state, bool attitude, bool outOfOrder)
{
    app();
    Station station;
    if (!station.link) {
        state.SkipWithError("no link");
        return;
    }
    constexpr int kPasses = 4;
    int messages = 0;
    int streamBytes = 0;
    // Delivered in blocks as a link would deliver them.
    const int block = static_cast<int>(state.range(0));
    std::array<QList<QByteArray>, kPasses> blocks;
    for (int pass = 0; pass < kPasses; pass++) {
        const QByteArray stream = makeStream(10, attitude, outOfOrder, pass, &messages);
        streamBytes = stream.size();
        for (int pos = 0; pos < stream.size(); pos += block) {
            blocks[pass].append(stream.mid(pos, block));
        }
    }
    int pass = 0;
    for (auto _ : state) {
        for (const QByteArray& b : qAsConst(blocks[pass])) {
            station.protocol.receiveBytes(station.link, b);
        }
        pass = (pass + 1) % kPasses;
    }
    state.SetItemsProcessed(state.iterations() * messages);
    state.SetBytesProcessed(state.iterations() * streamBytes);
    state.counters["duplicates"] = static_cast<double>(station.protocol.duplicateMessageCount(station.link->mavlinkChannel()));
}

// Heartbeats open the telemetry log: these figures include writing every record.
void BM_ReceiveHeartbeats(benchmark::State& state) { feed(state, false, false); }
void BM_ReceiveAttitude(benchmark::State& state) { feed(state, true, false); }
void BM_ReceiveAttitudeOutOfOrder(benchmark::State& state) { feed(state, true, true); }

} // namespace

// Heap held by the duplicate test per (system, component) pair: one frame each from
// `range(0)` distinct pairs, heap in use before and after.
void BM_DuplicateTableMemoryPerPair(benchmark::State& state)
{
    app();
    const int pairs = static_cast<int>(state.range(0));
    std::vector<QByteArray> frames;
    for (int key = 0; key < pairs; key++) {
        mavlink_message_t m;
        mavlink_msg_sys_status_pack_chan(static_cast<uint8_t>(1 + key / 200), static_cast<uint8_t>(1 + key % 200), MAVLINK_COMM_0, &m,
                                         0, 0, 0, 500, 12000, -1, 80, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        FakeVehicle::finalize(m, m.sysid, m.compid, 0, false);
        frames.push_back(FakeVehicle::frame(m));
    }
    for (auto _ : state) {
        Station station;
        if (!station.link) {
            state.SkipWithError("no link");
            return;
        }
        const size_t before = mallinfo2().uordblks;
        for (const QByteArray& f : frames) {
            station.protocol.receiveBytes(station.link, f);
        }
        const size_t after = mallinfo2().uordblks;
        state.counters["pairs_kept"] = station.protocol.componentTableSize();
        state.counters["bytes_per_pair"] = static_cast<double>(after - before) / station.protocol.componentTableSize();
    }
}

BENCHMARK(BM_DuplicateTableMemoryPerPair)->Arg(1000)->Iterations(1);
BENCHMARK(BM_ReceiveHeartbeats)->Arg(1024)->Arg(10240);
BENCHMARK(BM_ReceiveAttitude)->Arg(1024)->Arg(10240);
BENCHMARK(BM_ReceiveAttitudeOutOfOrder)->Arg(10240);

// ---------------------------------------------------------------------------
// Cost of a UDP link carrying 5,000 messages per second from the fake vehicle:
// CPU time of the station's two threads (the link's own thread and the main
// thread with the protocol service) over wall time. The fake vehicle sends from
// a thread of its own, which is not counted.

namespace {

double threadCpuSeconds(clockid_t clock)
{
    timespec ts;
    clock_gettime(clock, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

class SenderThread : public QThread
{
public:
    SenderThread(quint16 stationPort, int ratePerSecond, int seconds)
        : _port(stationPort), _rate(ratePerSecond), _seconds(seconds) {}
    int sent = 0;

protected:
    void run() override
    {
        FakeVehicle vehicle(1, 1);
        const int t = vehicle.addUdpTransport(_port);
        if (t < 0) {
            return;
        }
        // Bursts of 50 every 10 ms: 5,000 per second.
        const int perBurst = _rate / 100;
        QTimer timer;
        QElapsedTimer clock;
        clock.start();
        QEventLoop loop;
        QObject::connect(&timer, &QTimer::timeout, [&]() {
            for (int i = 0; i < perBurst; i++) {
                mavlink_message_t m;
                mavlink_msg_attitude_pack_chan(1, 1, MAVLINK_COMM_0, &m, static_cast<uint32_t>(sent), 0.1f, 0.2f, 0.3f, 0, 0, 0);
                vehicle.finalize(m);
                vehicle.sendMessage(m);
                sent++;
            }
            if (clock.elapsed() >= _seconds * 1000) {
                loop.quit();
            }
        });
        timer.start(10);
        loop.exec();
    }

private:
    quint16 _port;
    int _rate;
    int _seconds;
};

void BM_UdpLinkAt5000MessagesPerSecond(benchmark::State& state)
{
    app();
    BenchSupport::UdpStationLink station;
    if (!station.open(QStringLiteral("load"), false)) {
        state.SkipWithError("no link");
        return;
    }
    const quint16 port = station.port;
    MAVLinkProtocol& protocol = station.protocol;
    LinkManager& linkManager = station.linkManager;
    const clockid_t linkClock = station.linkClock;
    const clockid_t mainClock = station.mainClock;

    const int seconds = static_cast<int>(state.range(0));
    for (auto _ : state) {
        quint64 received = 0;
        QObject::connect(&protocol, &MAVLinkProtocol::messageReceived, &protocol, [&received]() { received++; });
        SenderThread sender(port, 5000, seconds);
        const double main0 = threadCpuSeconds(mainClock);
        const double link0 = threadCpuSeconds(linkClock);
        QElapsedTimer wall;
        wall.start();
        // Block in the event loop as the program does: no polling.
        QEventLoop loop;
        QObject::connect(&sender, &QThread::finished, &loop, &QEventLoop::quit);
        sender.start();
        loop.exec();
        QTimer::singleShot(200, &loop, &QEventLoop::quit);     // the last datagrams
        loop.exec();
        const double elapsed = wall.elapsed() / 1000.0;
        const double mainCpu = threadCpuSeconds(mainClock) - main0;
        const double linkCpu = threadCpuSeconds(linkClock) - link0;
        state.counters["sent"] = sender.sent;
        state.counters["received"] = static_cast<double>(received);
        state.counters["main_cpu_pct"] = 100.0 * mainCpu / elapsed;
        state.counters["link_cpu_pct"] = 100.0 * linkCpu / elapsed;
        state.counters["station_cpu_pct"] = 100.0 * (mainCpu + linkCpu) / elapsed;
        QObject::disconnect(&protocol, &MAVLinkProtocol::messageReceived, &protocol, nullptr);
    }
    linkManager.disconnectAll();
}

} // namespace

BENCHMARK(BM_UdpLinkAt5000MessagesPerSecond)->Arg(5)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
