// CPU cost of MAVLink received over UDP, the station against a bare receiver.
//
// One sender thread sends the same stream of ATTITUDE frames, one frame per
// datagram and evenly paced, to two sockets on 127.0.0.1: the station's UDP link
// (its own thread, then the protocol service on the main thread, wired to the link
// manager as the program wires them) and a bare C receiver (a blocking read per
// datagram and the MAVLink library's parser, bare_receiver.c). Both run in the same
// process at the same time, so they see the same machine. Counters: CPU of each
// over the wall time of the stream (percent of one core), their ratio, and what
// each received of what was sent.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QUdpSocket>

#include "BenchSupport.h"
#include "LinkManager.h"
#include "MAVLinkProtocol.h"
#include "UDPLink.h"
#include "UDPLinkBuffers.h"
#include "bare_receiver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

QCoreApplication* app()
{
    return BenchSupport::application("bench_udp_receive_cost", BenchSupport::ConfigHome::User);
}

double cpuSeconds(clockid_t clock)
{
    timespec ts;
    clock_gettime(clock, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

std::vector<QByteArray> makeFrames(int count)
{
    std::vector<QByteArray> frames;
    frames.reserve(static_cast<size_t>(count));
    mavlink_status_t* status = mavlink_get_channel_status(MAVLINK_COMM_0);
    for (int i = 0; i < count; i++) {
        mavlink_message_t m;
        status->current_tx_seq = static_cast<uint8_t>(i);
        mavlink_msg_attitude_pack_chan(1, 1, MAVLINK_COMM_0, &m, static_cast<uint32_t>(i), 0.1f, 0.2f, 0.3f, 0.01f, 0.02f, 0.03f);
        uint8_t buffer[MAVLINK_MAX_PACKET_LEN];
        const int length = mavlink_msg_to_send_buffer(buffer, &m);
        frames.emplace_back(reinterpret_cast<const char*>(buffer), length);
    }
    return frames;
}

sockaddr_in loopback(quint16 port)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

void BM_UdpReceiveCost(benchmark::State& state)
{
    app();
    const int rate = static_cast<int>(state.range(0));
    const int seconds = static_cast<int>(state.range(1));

    BenchSupport::UdpStationLink station;
    if (!station.open(QStringLiteral("cost"), true)) {
        state.SkipWithError("no station link");
        return;
    }
    const quint16 stationPort = station.port;
    MAVLinkProtocol& protocol = station.protocol;
    LinkManager& linkManager = station.linkManager;
    const clockid_t linkClock = station.linkClock;
    const clockid_t mainClock = station.mainClock;

    // The bare receiver, with a receive buffer as large as the station's.
    const int bareFd = ::socket(AF_INET, SOCK_DGRAM, 0);
    const int bufferSize = UDPLinkBuffers::kReceiveBytes;
    ::setsockopt(bareFd, SOL_SOCKET, SO_RCVBUF, &bufferSize, sizeof(bufferSize));
    sockaddr_in bareAddress = loopback(0);
    ::bind(bareFd, reinterpret_cast<sockaddr*>(&bareAddress), sizeof(bareAddress));
    socklen_t length = sizeof(bareAddress);
    ::getsockname(bareFd, reinterpret_cast<sockaddr*>(&bareAddress), &length);
    const quint16 barePort = ntohs(bareAddress.sin_port);
    volatile int bareStop = 0;
    volatile uint64_t bareMessages = 0;
    std::atomic<bool> bareClockReady{false};
    clockid_t bareClock;
    std::thread bare([&]() {
        pthread_getcpuclockid(pthread_self(), &bareClock);
        bareClockReady = true;
        bare_receiver_run(bareFd, &bareStop, &bareMessages);
    });
    while (!bareClockReady) {
        std::this_thread::yield();
    }

    const std::vector<QByteArray> frames = makeFrames(rate * seconds);
    quint64 stationMessages = 0;
    QObject::connect(&protocol, &MAVLinkProtocol::messageReceived, &protocol, [&stationMessages]() { stationMessages++; });

    for (auto _ : state) {
        stationMessages = 0;
        bareMessages = 0;
        QEventLoop loop;
        const double main0 = cpuSeconds(mainClock);
        const double link0 = cpuSeconds(linkClock);
        const double bare0 = cpuSeconds(bareClock);
        QElapsedTimer wall;
        wall.start();
        std::thread sender([&]() {
            const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
            const sockaddr_in toStation = loopback(stationPort);
            const sockaddr_in toBare = loopback(barePort);
            // One tick per 100 us, rate / 10000 frames per tick.
            const int perTick = qMax(1, rate / 10000);
            timespec next;
            clock_gettime(CLOCK_MONOTONIC, &next);
            size_t i = 0;
            while (i < frames.size()) {
                for (int k = 0; k < perTick && i < frames.size(); k++, i++) {
                    const QByteArray& f = frames[i];
                    ::sendto(fd, f.constData(), static_cast<size_t>(f.size()), 0, reinterpret_cast<const sockaddr*>(&toStation), sizeof(toStation));
                    ::sendto(fd, f.constData(), static_cast<size_t>(f.size()), 0, reinterpret_cast<const sockaddr*>(&toBare), sizeof(toBare));
                }
                next.tv_nsec += 100 * 1000;
                if (next.tv_nsec >= 1000000000L) {
                    next.tv_sec++;
                    next.tv_nsec -= 1000000000L;
                }
                clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
            }
            ::close(fd);
            QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
        });
        loop.exec();
        sender.join();
        QTimer::singleShot(300, &loop, &QEventLoop::quit);     // the last datagrams
        loop.exec();
        const double elapsed = wall.elapsed() / 1000.0;
        const double stationCpu = (cpuSeconds(mainClock) - main0) + (cpuSeconds(linkClock) - link0);
        const double bareCpu = cpuSeconds(bareClock) - bare0;
        state.counters["sent"] = static_cast<double>(frames.size());
        state.counters["station_received"] = static_cast<double>(stationMessages);
        state.counters["bare_received"] = static_cast<double>(bareMessages);
        state.counters["station_cpu_pct"] = 100.0 * stationCpu / elapsed;
        state.counters["bare_cpu_pct"] = 100.0 * bareCpu / elapsed;
        state.counters["station_to_bare"] = bareCpu > 0 ? stationCpu / bareCpu : 0;
    }

    bareStop = 1;
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    const sockaddr_in toBare = loopback(barePort);
    ::sendto(fd, "", 0, 0, reinterpret_cast<const sockaddr*>(&toBare), sizeof(toBare));
    ::close(fd);
    bare.join();
    ::close(bareFd);
    linkManager.disconnectAll();
}

} // namespace

BENCHMARK(BM_UdpReceiveCost)->Args({10000, 3})->Args({50000, 3})->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
