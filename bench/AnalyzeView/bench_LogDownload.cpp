// Log download against the PX4 autopilot kit: the station's log download controller
// fetching the ULog the autopilot wrote, against a minimal LOG_REQUEST_DATA client of
// the project's own (POSIX sockets and the generated MAVLink headers) on the same file
// in the same run. Runs in a network namespace of its own (the autopilot talks on UDP
// 14550):
//   unshare -n sh -c 'ip link set lo up; build/bench/bench_log_download'
// Without the kit or outside a namespace it skips.

#include "BenchSupport.h"
#include "KitStation.h"
#include "CustomFirmwarePlugin.h"
#include "FirmwarePluginManager.h"
#include "LinkManager.h"
#include "LogDownloadController.h"
#include "MAVLinkProtocol.h"
#include "MinimalMavlinkClient.h"
#include "MultiVehicleManager.h"
#include "Px4Kit.h"
#include "UDPLink.h"
#include "Vehicle.h"

#include <benchmark/benchmark.h>

#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {


using KitBench::waitFor;
using KitBench::waitMs;

// The minimal client's socket on 127.0.0.1:14550, with px4 set to the autopilot's port;
// -1 when the port cannot be had.
int minimalSocket(int instance, sockaddr_in& px4)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local {};
    local.sin_family = AF_INET;
    local.sin_port = htons(14550);
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int reuse = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse));
    // The station's link buffers: with the kernel's default 208 KiB a burst that the
    // station's 2 MiB holds loses datagrams here, and each loss waits 100 ms to be asked again.
    matchStationBuffers(fd);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0) {
        ::close(fd);
        return -1;
    }
    px4 = {};
    px4.sin_family = AF_INET;
    px4.sin_port = htons(static_cast<uint16_t>(18570 + instance));
    px4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return fd;
}

// As a ground station starts: a heartbeat, then the log list, answered before any data.
// Once before the timed downloads, as the station lists before its downloads are timed.
bool minimalList(int instance)
{
    sockaddr_in px4 {};
    const int fd = minimalSocket(instance, px4);
    if (fd < 0) {
        return false;
    }
    const uint8_t target = static_cast<uint8_t>(instance + 1);
    mavlink_status_t status {};
    mavlink_message_t msg;
    const uint8_t channel = MAVLINK_COMM_NUM_BUFFERS - 1;
    mavlink_reset_channel_status(channel);
    auto sendMessage = [&](mavlink_message_t& m) {
        uint8_t buf[MAVLINK_MAX_PACKET_LEN];
        const uint16_t len = mavlink_msg_to_send_buffer(buf, &m);
        ::sendto(fd, buf, len, 0, reinterpret_cast<sockaddr*>(&px4), sizeof(px4));
    };
    mavlink_message_t hello;
    mavlink_msg_heartbeat_pack_chan(255, MAV_COMP_ID_MISSIONPLANNER, channel, &hello, MAV_TYPE_GCS, MAV_AUTOPILOT_INVALID, 0, 0, MAV_STATE_ACTIVE);
    sendMessage(hello);
    mavlink_message_t list;
    mavlink_msg_log_request_list_pack_chan(255, MAV_COMP_ID_MISSIONPLANNER, channel, &list, target, 1, 0, 0xffff);
    sendMessage(list);
    for (int waited = 0; waited < 50; waited++) {
        pollfd p { fd, POLLIN, 0 };
        if (::poll(&p, 1, 100) > 0) {
            uint8_t buf[2048];
            const ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
            bool listed = false;
            for (ssize_t i = 0; i < n; i++) {
                if (mavlink_parse_char(channel, buf[i], &msg, &status) == MAVLINK_FRAMING_OK && msg.msgid == MAVLINK_MSG_ID_LOG_ENTRY) {
                    listed = true;
                }
            }
            if (listed) {
                ::close(fd);
                return true;
            }
        }
    }
    ::close(fd);
    return false;
}

// A minimal client: asks for the whole log in 46080-byte chunks and asks again for
// the bins a chunk is missing after 100 ms of silence.
bool minimalDownload(int instance, uint16_t logId, uint32_t size, std::vector<uint8_t>& out)
{
    sockaddr_in px4 {};
    const int fd = minimalSocket(instance, px4);
    if (fd < 0) {
        return false;
    }
    const uint8_t target = static_cast<uint8_t>(instance + 1);

    out.assign(size, 0);
    const uint32_t chunk = 512 * 90;
    std::vector<bool> have((size + 89) / 90, false);
    size_t missing = have.size();
    mavlink_status_t status {};
    mavlink_message_t msg;
    uint8_t channel = MAVLINK_COMM_NUM_BUFFERS - 1;
    mavlink_reset_channel_status(channel);

    auto request = [&](uint32_t ofs, uint32_t count) {
        mavlink_message_t m;
        mavlink_msg_log_request_data_pack_chan(255, MAV_COMP_ID_MISSIONPLANNER, channel, &m, target, 1, logId, ofs, count);
        uint8_t buf[MAVLINK_MAX_PACKET_LEN];
        const uint16_t len = mavlink_msg_to_send_buffer(buf, &m);
        ::sendto(fd, buf, len, 0, reinterpret_cast<sockaddr*>(&px4), sizeof(px4));
    };

    for (uint32_t base = 0; base < size; base += chunk) {
        const uint32_t end = std::min(size, base + chunk);
        request(base, end - base);
        auto chunkMissing = [&]() {
            for (uint32_t b = base / 90; b < (end + 89) / 90; b++) {
                if (!have[b]) return true;
            }
            return false;
        };
        // Telemetry keeps arriving, so a gap is time without LOG_DATA, not silence.
        int gaps = 0;
        auto lastData = std::chrono::steady_clock::now();
        while (chunkMissing()) {
            pollfd p { fd, POLLIN, 0 };
            if (::poll(&p, 1, 20) > 0) {
                uint8_t buf[2048];
                const ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
                for (ssize_t i = 0; i < n; i++) {
                    if (mavlink_parse_char(channel, buf[i], &msg, &status) == MAVLINK_FRAMING_OK && msg.msgid == MAVLINK_MSG_ID_LOG_DATA) {
                        mavlink_log_data_t data;
                        mavlink_msg_log_data_decode(&msg, &data);
                        if (data.id != logId || data.ofs % 90 || data.ofs >= size) continue;
                        lastData = std::chrono::steady_clock::now();
                        const uint32_t bin = data.ofs / 90;
                        if (!have[bin]) {
                            std::memcpy(out.data() + data.ofs, data.data, std::min<uint32_t>(data.count, size - data.ofs));
                            have[bin] = true;
                            missing--;
                        }
                    }
                }
            }
            if (std::chrono::steady_clock::now() - lastData > std::chrono::milliseconds(100)) {
                if (++gaps > 50) {
                    std::fprintf(stderr, "minimal client: no data for 5 s, %zu of %zu bins missing\n", missing, have.size());
                    ::close(fd);
                    return false;
                }
                // Ask again for the first run of missing bins.
                uint32_t first = base / 90;
                while (have[first]) first++;
                uint32_t last = first;
                while (last < (end + 89) / 90 && !have[last]) last++;
                request(first * 90, (last - first) * 90);
                lastData = std::chrono::steady_clock::now();
            }
        }
    }
    ::close(fd);
    return missing == 0;
}


// The autopilot, a station on UDP 14550 with its vehicle, and the log the autopilot wrote
// and closed (armed and disarmed by its own commander), made once for the whole run.
struct KitRun : KitBench::KitStation {
    KitRun()
    {
        if (!start()) {
            return;
        }
        QString path;
        if (!writeClosedLog(8000, &path, &logBytes)) {
            return;
        }

        controller = std::make_unique<LogDownloadController>(&manager, &protocol);
        controller->refresh();
        waitFor([this] { return !controller->requestingList() && controller->model()->count() > 0; }, 20000);
        for (int i = 0; i < controller->model()->count(); i++) {
            if (controller->model()->get(i)->size() == uint(logBytes.size())) {
                logIndex = i;
                logId = static_cast<uint16_t>(controller->model()->get(i)->id());
            }
        }
        if (logIndex < 0) {
            error = "the autopilot's list has no log of the written one's size";
            return;
        }
        ok = true;
    }

    ~KitRun()
    {
        controller.reset();
    }

    std::unique_ptr<LogDownloadController> controller;
    QByteArray logBytes;
    int logIndex = -1;
    uint16_t logId = 0;
    bool ok = false;
};

KitRun& kitRun()
{
    return KitBench::sharedRun<KitRun>("bench_log_download");
}

} // namespace

// The station's log download controller fetching the autopilot's log into a file.
static void BM_StationLogDownload(benchmark::State& state)
{
    KitRun& run = kitRun();
    if (!run.ok) {
        state.SkipWithError(run.error.c_str());
        return;
    }
    for (auto _ : state) {
        QTemporaryDir dir;
        run.controller->model()->get(run.logIndex)->setSelected(true);
        run.controller->download(dir.path());
        waitFor([&run] { return !run.controller->downloadingLogs(); }, 300000);
        QDirIterator it(dir.path(), { QStringLiteral("*.ulg") }, QDir::Files);
        QFile file(it.hasNext() ? it.next() : QString());
        if (!file.open(QIODevice::ReadOnly) || file.readAll() != run.logBytes) {
            state.SkipWithError("the downloaded log differs from the autopilot's file");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * run.logBytes.size());
    state.counters["log_bytes"] = run.logBytes.size();
}
BENCHMARK(BM_StationLogDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The minimal client on the same file in the same run (the autopilot answers the
// sender it heard last, so it runs after the station).
static void BM_MinimalLogClient(benchmark::State& state)
{
    KitRun& run = kitRun();
    if (!run.ok) {
        state.SkipWithError(run.error.c_str());
        return;
    }
    // The station lets go of the autopilot (and its list) first.
    run.linkManager.disconnectAll();
    waitMs(500);
    const uint16_t logId = run.logId;
    if (!minimalList(run.kit->instance())) {
        state.SkipWithError("the minimal client got no log list");
        return;
    }
    std::vector<uint8_t> bytes;
    for (auto _ : state) {
        // As the station's side: the copy goes into a file of a fresh folder, and the
        // file as read back is what is compared.
        QTemporaryDir dir;
        const bool downloaded = minimalDownload(run.kit->instance(), logId, static_cast<uint32_t>(run.logBytes.size()), bytes);
        QFile file(dir.filePath(QStringLiteral("copy.ulg")));
        const bool written = downloaded && file.open(QIODevice::WriteOnly)
                             && file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()))
                                    == static_cast<qint64>(bytes.size());
        file.close();
        if (!written || !file.open(QIODevice::ReadOnly) || file.readAll() != run.logBytes) {
            state.SkipWithError("the minimal client's copy differs from the autopilot's file");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * run.logBytes.size());
}
BENCHMARK(BM_MinimalLogClient)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
