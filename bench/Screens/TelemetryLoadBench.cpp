// The whole program's CPU while its vehicle sends mixed telemetry, with the fly view open,
// against a bare receiver on the MAVLink project's C library fed the same stream in the
// same run, and beside the PX4 kit's idle vehicle (parse and dispatch by id, the shown telemetry decoded), and against the same
// program while the vehicle only sends heartbeats.
//
// The telemetry: attitude, position (global and local), HUD, GPS, system and battery
// status, altitude and IMU of a vehicle flying a circle, at 50, 1000 and 10,000 messages
// a second (in bursts of ten from 1000 a second on), from a thread of its own. Each datagram goes to the program's link
// and to the peer's socket, from the fake vehicle's own socket: the program takes a
// vehicle's messages only from the vehicle's address, so the vehicle takes the stream and
// the fly view shows it as the operator sees it. The program's share is the process's CPU time less the sender's
// and the peer's threads; the figures: the program's and the peer's share of a core, their
// ratio, the GUI thread's and the UDP link thread's shares, the frames the window drew a
// second and the positions the vehicle took. Every message of the stream must reach the
// program's protocol (nothing is lost on the way), and the vehicle must take its positions.
//
// The window is drawn offscreen in software. The program refuses root: run it as the test
// user, scripts/as-test-user.sh build/bench/Screens/TelemetryLoadBench; each rate runs three
// times (medians and ranges), best interleaved: --benchmark_enable_random_interleaving=true

#include <QQuickItem>
#include <QtMath>

#include "GuiThreadBench.h"
#include "MAVLinkProtocol.h"
#include "Px4Kit.h"
#include "UDPLinkBuffers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#ifdef SKYLOOM_HAVE_MAVLINK_REFERENCE
#include "reference_receiver.h"
#endif

#include <cerrno>
#include <cmath>

#include <poll.h>

namespace {

constexpr int kVehicleId = 1;
// Messages of a burst: ten at telemetry rates (a burst every 10 ms at 1000 a second,
// every millisecond at 10,000), one at a time at low rates.
int perBurst(int perSecond)
{
    return perSecond >= 1000 ? 10 : 1;
}

using GuiThreadBench::Station;
Station* g_station = nullptr;

QByteArray datagramOf(mavlink_message_t& message, int sequence)
{
    FakeVehicle::finalize(message, kVehicleId, 1, static_cast<uint8_t>(sequence), false);
    uint8_t buffer[MAVLINK_MAX_PACKET_LEN];
    const uint16_t length = mavlink_msg_to_send_buffer(buffer, &message);
    return QByteArray(reinterpret_cast<const char*>(buffer), length);
}

// count messages of a vehicle flying a 200 m circle near Zurich, one every millisecond.
std::vector<QByteArray> telemetry(int count)
{
    std::vector<QByteArray> datagrams;
    datagrams.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; i++) {
        const uint32_t bootMs = static_cast<uint32_t>(i);
        const double t = i / 1000.0;
        const double angle = t * 0.1;
        const double lat = 47.3977 + 0.0018 * std::cos(angle);
        const double lon = 8.5456 + 0.0026 * std::sin(angle);
        const float roll = static_cast<float>(0.2 * std::sin(t * 3.0));
        mavlink_message_t m;
        switch (i % 10) {
        case 0:
        case 5:
            mavlink_msg_attitude_pack_chan(kVehicleId, 1, MAVLINK_COMM_0, &m, bootMs, roll, 0.05f, static_cast<float>(angle), 0, 0, 0.1f);
            break;
        case 1:
            mavlink_msg_global_position_int_pack_chan(kVehicleId, 1, MAVLINK_COMM_0, &m, bootMs, int32_t(lat * 1e7), int32_t(lon * 1e7),
                                                      500000, 30000, 500, 300, 0, uint16_t(int(angle * 5729.6) % 36000));
            break;
        case 2:
            mavlink_msg_local_position_ned_pack_chan(kVehicleId, 1, MAVLINK_COMM_0, &m, bootMs, float(200 * std::cos(angle)),
                                                     float(200 * std::sin(angle)), -30, 5, 3, 0);
            break;
        case 3:
            mavlink_msg_vfr_hud_pack_chan(kVehicleId, 1, MAVLINK_COMM_0, &m, 12, float(10 + std::sin(t)), int16_t(int(angle * 57.3) % 360), 50,
                                          30.0f + float(std::sin(t)), 0.1f);
            break;
        case 4:
            mavlink_msg_gps_raw_int_pack_chan(kVehicleId, 1, MAVLINK_COMM_0, &m, uint64_t(bootMs) * 1000, GPS_FIX_TYPE_3D_FIX,
                                              int32_t(lat * 1e7), int32_t(lon * 1e7), 500000, 80, 120, 1000, 9000,
                                              uint8_t(12 + (i / 1000) % 3), 0, 0, 0, 0, 0, 0);
            break;
        case 6: {
            mavlink_msg_sys_status_pack_chan(kVehicleId, 1, MAVLINK_COMM_0, &m, 0, 0, 0, 500, uint16_t(16000 - (i / 100) % 50), 1200, 80,
                                             0, 0, 0, 0, 0, 0, 0, 0, 0);
            break;
        }
        case 7: {
            uint16_t voltages[10] = { 4000, 4000, 4000, 4000, UINT16_MAX, UINT16_MAX, UINT16_MAX, UINT16_MAX, UINT16_MAX, UINT16_MAX };
            uint16_t extra[4] = {};
            mavlink_msg_battery_status_pack_chan(kVehicleId, 1, MAVLINK_COMM_0, &m, 0, MAV_BATTERY_FUNCTION_ALL, MAV_BATTERY_TYPE_LIPO, 2500,
                                                 voltages, 1200, -1, -1, int8_t(80 - (i / 10000)), 0, 0, extra, 0, 0);
            break;
        }
        case 8:
            mavlink_msg_altitude_pack_chan(kVehicleId, 1, MAVLINK_COMM_0, &m, uint64_t(bootMs) * 1000, 530, 530.0f + float(std::sin(t)), 30,
                                           30, 30, 60);
            break;
        default:
            mavlink_msg_highres_imu_pack_chan(kVehicleId, 1, MAVLINK_COMM_0, &m, uint64_t(bootMs) * 1000, 0.1f, 0.2f, -9.8f, 0, 0, 0, 0.2f,
                                              0.1f, 0.4f, 950, 0, 0, 25, 0x1ff, 0);
            break;
        }
        datagrams.push_back(datagramOf(m, i));
    }
    return datagrams;
}

// Messages the program's protocol has taken, on every channel.
quint64 receivedMessages()
{
    MAVLinkProtocol* protocol = orvApp()->toolbox()->mavlinkProtocol();
    quint64 total = 0;
    for (int channel = 0; channel < MAVLINK_COMM_NUM_BUFFERS; channel++) {
        total += protocol->receivedMessageCount(channel);
    }
    return total;
}

// CPU time of the program's UDP link threads (named after their class), from /proc in
// clock ticks: the link thread's share of the program's.
double linkThreadsCpuMsecs()
{
    double total = 0;
    const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != "UDPLink") {
            continue;
        }
        QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(task));
        if (!stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        // The fields after the command's closing parenthesis: state is the 3rd field, utime the 14th.
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 12) {
            total += (fields.at(11).toDouble() + fields.at(12).toDouble()) * 1000.0 / ticksPerSecond;
        }
    }
    return total;
}

int boundUdpSocket(quint16* port)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The receive buffer the program's UDP link asks for.
    const int big = UDPLinkBuffers::kReceiveBytes;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &big, sizeof(big));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    socklen_t length = sizeof(address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    *port = ntohs(address.sin_port);
    return fd;
}

// Sends each datagram from the socket fd to every port on 127.0.0.1, perSecond a second in
// bursts; its own CPU time goes to cpuMsecs. The socket is another's: it is not closed.
void sendToAll(int fd, const std::vector<QByteArray>& datagrams, const std::vector<quint16>& ports, int perSecond, const std::atomic<bool>& stop,
               double* cpuMsecs)
{
    std::vector<sockaddr_in> targets;
    for (quint16 port : ports) {
        sockaddr_in target {};
        target.sin_family = AF_INET;
        target.sin_port = htons(port);
        target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        targets.push_back(target);
    }
    timespec next {};
    clock_gettime(CLOCK_MONOTONIC, &next);
    const int burst = perBurst(perSecond);
    const long step = 1000000000L / perSecond * burst;
    for (size_t i = 0; i < datagrams.size() && !stop; i++) {
        for (const sockaddr_in& target : targets) {
            // The vehicle's socket does not wait: a full send buffer is waited for here.
            while (::sendto(fd, datagrams[i].constData(), static_cast<size_t>(datagrams[i].size()), 0,
                            reinterpret_cast<const sockaddr*>(&target), sizeof(target)) < 0
                   && (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS) && !stop) {
                pollfd writable { fd, POLLOUT, 0 };
                ::poll(&writable, 1, 1);
            }
        }
        if ((i + 1) % burst == 0) {
            next.tv_nsec += step;
            while (next.tv_nsec >= 1000000000L) {
                next.tv_nsec -= 1000000000L;
                next.tv_sec++;
            }
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
        }
    }
    *cpuMsecs = GuiThreadBench::threadCpuMsecs(CLOCK_THREAD_CPUTIME_ID);
}

void programCpuCase(benchmark::State& state, bool withTelemetry);

// args: seconds, messages a second; withTelemetry false: heartbeats only.
void programCpu(benchmark::State& state, bool withTelemetry)
{
    programCpuCase(state, withTelemetry);
}

// The program beside the PX4 kit's vehicle, sitting on the ground and sending its own
// streams to the program's link (the kit's vehicle shown in the fly view): its idle
// share of a core. Without the kit the case is skipped.
void programCpuWithKit(benchmark::State& state)
{
    Station* opened = GuiThreadBench::openedStation(state, g_station);
    if (!opened) {
        return;
    }
    if (Px4Kit::location().isEmpty()) {
        state.SkipWithError("The PX4 autopilot kit (../shared/px4-sitl) is not here");
        return;
    }
    QTemporaryDir work;
    Px4Kit kit(work.path());
    QString error;
    if (!kit.start(&error, QStringLiteral("sihsim_quadx"), opened->linkPort)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    MultiVehicleManager* vehicles = orvApp()->toolbox()->multiVehicleManager();
    Vehicle* vehicle = nullptr;
    GuiThreadBench::waitFor([&]() { return (vehicle = vehicles->getVehicleById(kit.systemId())) != nullptr; }, 20000);
    if (!vehicle) {
        state.SkipWithError("the kit's vehicle did not come");
        return;
    }
    vehicles->setActiveVehicle(vehicle);
    GuiThreadBench::waitFor([vehicle]() { return !vehicle->initialConnectStateMachine()->active(); }, 120000);
    // Settled: the parameters and the plans are in.
    GuiThreadBench::waitFor([]() { return false; }, 3000);
    const int seconds = static_cast<int>(state.range(0));
    clockid_t mainClock;
    pthread_getcpuclockid(pthread_self(), &mainClock);
    long frames = 0;
    const QMetaObject::Connection counting = QObject::connect(opened->window, &QQuickWindow::frameSwapped, [&frames]() { frames++; });
    for (auto _ : state) {
        const double processBefore = GuiThreadBench::threadCpuMsecs(CLOCK_PROCESS_CPUTIME_ID);
        const double guiBefore = GuiThreadBench::threadCpuMsecs(mainClock);
        const double wallMs = GuiThreadBench::spinEventLoop(seconds * 1000);
        state.SetIterationTime(wallMs / 1e3);
        state.counters["program_cpu_pct"] = 100.0 * (GuiThreadBench::threadCpuMsecs(CLOCK_PROCESS_CPUTIME_ID) - processBefore) / wallMs;
        state.counters["gui_cpu_pct"] = 100.0 * (GuiThreadBench::threadCpuMsecs(mainClock) - guiBefore) / wallMs;
        state.counters["frames_per_s"] = frames * 1000.0 / wallMs;
    }
    QObject::disconnect(counting);
    vehicles->setActiveVehicle(opened->vehicle);
    kit.stop();
}

void programCpuCase(benchmark::State& state, bool withTelemetry)
{
    Station* opened = GuiThreadBench::openedStation(state, g_station);
    if (!opened) {
        return;
    }
    Station& station = *opened;
    const int seconds = static_cast<int>(state.range(0));
    const int perSecond = static_cast<int>(state.range(1));
    const std::vector<QByteArray> datagrams = withTelemetry ? telemetry(seconds * perSecond) : std::vector<QByteArray>();

    quint16 peerPort = 0;
    const int peerFd = boundUdpSocket(&peerPort);
    if (peerFd < 0) {
        state.SkipWithError("no socket for the peer");
        return;
    }
    clockid_t mainClock;
    pthread_getcpuclockid(pthread_self(), &mainClock);
    const int vehicleFd = station.fake->udpSocketDescriptor(station.transport);
    if (vehicleFd < 0) {
        ::close(peerFd);
        state.SkipWithError("the fake vehicle has no socket");
        return;
    }
    long frames = 0;
    long positions = 0;
    const QMetaObject::Connection counting = QObject::connect(station.window, &QQuickWindow::frameSwapped, [&frames]() { frames++; });
    const QMetaObject::Connection taking = QObject::connect(station.vehicle, &Vehicle::coordinateChanged, [&positions]() { positions++; });

    for (auto _ : state) {
        std::atomic<bool> stop { false };
        std::atomic<bool> sent { false };
        volatile int peerStop = 0;
        double senderCpu = 0;
        double peerCpu = 0;
        double peerMessages = 0;
        frames = 0;
        positions = 0;
        const quint64 receivedBefore = receivedMessages();
        const double processBefore = GuiThreadBench::threadCpuMsecs(CLOCK_PROCESS_CPUTIME_ID);
        const double guiBefore = GuiThreadBench::threadCpuMsecs(mainClock);
        const double linkBefore = linkThreadsCpuMsecs();
        QElapsedTimer wall;
        wall.start();
        std::thread peer([&]() {
#ifdef SKYLOOM_HAVE_MAVLINK_REFERENCE
            reference_receive_tally tally {};
            reference_receive_until(peerFd, &peerStop, &tally);
            peerMessages = double(tally.messages);
#endif
            peerCpu = GuiThreadBench::threadCpuMsecs(CLOCK_THREAD_CPUTIME_ID);
        });
        std::thread sender;
        if (!datagrams.empty()) {
            sender = std::thread([&]() {
                sendToAll(vehicleFd, datagrams, { station.linkPort, peerPort }, perSecond, stop, &senderCpu);
                sent = true;
            });
        } else {
            QTimer::singleShot(seconds * 1000, [&sent]() { sent = true; });
        }
        // The whole stream is sent (its time is the case's), and what is still on its way
        // is taken before the clocks stop.
        {
            QEventLoop loop;
            QTimer check;
            QObject::connect(&check, &QTimer::timeout, [&]() {
                if (sent) {
                    loop.quit();
                }
            });
            check.start(20);
            loop.exec();
        }
        stop = true;
        if (sender.joinable()) {
            sender.join();
        }
        {
            QEventLoop loop;
            QTimer::singleShot(500, &loop, &QEventLoop::quit);
            loop.exec();
        }
        peerStop = 1;
        peer.join();
        const double wallMs = wall.nsecsElapsed() / 1e6;
        const double programMs = GuiThreadBench::threadCpuMsecs(CLOCK_PROCESS_CPUTIME_ID) - processBefore - senderCpu - peerCpu;
        const double guiMs = GuiThreadBench::threadCpuMsecs(mainClock) - guiBefore;
        state.SetIterationTime(wallMs / 1e3);
        state.counters["program_cpu_pct"] = 100.0 * programMs / wallMs;
        state.counters["gui_cpu_pct"] = 100.0 * guiMs / wallMs;
        state.counters["link_cpu_pct"] = 100.0 * (linkThreadsCpuMsecs() - linkBefore) / wallMs;
        state.counters["frames_per_s"] = frames * 1000.0 / wallMs;
        state.counters["vehicle_positions"] = double(positions);
        const quint64 received = receivedMessages() - receivedBefore;
        state.counters["program_messages"] = double(received);
        if (received < datagrams.size()) {
            state.SkipWithError(qPrintable(QStringLiteral("the program received %1 of the %2 messages").arg(received).arg(datagrams.size())));
        }
        // Taken by the protocol and dropped before the vehicle, the stream would cost
        // nothing to show.
        if (withTelemetry && positions == 0) {
            state.SkipWithError("the vehicle took none of the stream's positions");
        }
#ifdef SKYLOOM_HAVE_MAVLINK_REFERENCE
        state.counters["peer_cpu_pct"] = 100.0 * peerCpu / wallMs;
        state.counters["peer_messages"] = peerMessages;
        // The peer is held to what the program is held to: the whole stream taken.
        if (peerMessages < double(datagrams.size())) {
            state.SkipWithError(qPrintable(QStringLiteral("the peer received %1 of the %2 messages").arg(peerMessages).arg(datagrams.size())));
        }
        if (withTelemetry && peerCpu > 0) {
            state.counters["program_over_peer"] = programMs / peerCpu;
        }
#endif
    }
    QObject::disconnect(counting);
    QObject::disconnect(taking);
    ::close(peerFd);
}

} // namespace

int main(int argc, char** argv)
{
    return GuiThreadBench::runInsideProgram<Station>(argc, argv, g_station, [](Station& station) {
        GuiThreadBench::openStation(station, QStringLiteral("Telemetry vehicle"), kVehicleId);
        const int seconds = 10;
        benchmark::RegisterBenchmark("ProgramCpu/heartbeats_only", programCpu, false)
            ->Args({ seconds, 0 })->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
        // Each rate several times, alternating with the others: the machine may be shared,
        // and the program and its peer of one run see the same load.
        for (const int perSecond : { 50, 1000, 10000 }) {
            benchmark::RegisterBenchmark(qPrintable(QStringLiteral("ProgramCpu/telemetry_%1_per_s").arg(perSecond)), programCpu, true)
                ->Args({ seconds, perSecond })->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kMillisecond);
        }
        benchmark::RegisterBenchmark("ProgramCpu/px4_kit_idle", programCpuWithKit)
            ->Arg(seconds)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
    });
}
