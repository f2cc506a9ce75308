// MAVLink FTP against the PX4 autopilot kit: the vehicle's FTPManager fetching the ULog
// the autopilot wrote, against a minimal burst-read client of the project's own (the C++
// standard library, POSIX sockets and the generated MAVLink headers) on the same file in
// the same run. Runs in a network namespace of its own (the autopilot talks on UDP 14550):
//   unshare -n sh -c 'ip link set lo up; build/bench/Vehicle/bench_ftp_download'
// Without the kit or outside a namespace it skips.

#include "BenchSupport.h"
#include "KitStation.h"
#include "MinimalMavlinkClient.h"
#include "FTPManager.h"
#include "InitialConnectStateMachine.h"

#include <benchmark/benchmark.h>

#include <QDirIterator>
#include <QTemporaryDir>


#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using KitBench::waitFor;
using KitBench::waitMs;

// ---- the minimal client ----

// The FTP request as it travels in FILE_TRANSFER_PROTOCOL's payload.
struct __attribute__((packed)) FtpPayload {
    uint16_t seq;
    uint8_t  session;
    uint8_t  opcode;
    uint8_t  size;
    uint8_t  reqOpcode;
    uint8_t  burstComplete;
    uint8_t  padding;
    uint32_t offset;
    uint8_t  data[239];
};
static_assert(sizeof(FtpPayload) == 251, "FTP payload size");

enum : uint8_t {
    kOpTerminateSession = 1,
    kOpOpenFileRO = 4,
    kOpReadFile = 5,
    kOpBurstReadFile = 15,
    kOpAck = 128,
    kOpNak = 129,
};
constexpr uint8_t kErrEOF = 6;
using Clock = std::chrono::steady_clock;

class MinimalFtpClient : public MinimalMavlinkClient
{
public:
    using MinimalMavlinkClient::MinimalMavlinkClient;

    // The whole file at path into out; false with the reason in error.
    bool download(const std::string& path, std::vector<uint8_t>& out, std::string& error)
    {
        if (!ok()) {
            error = "UDP 14550 is taken";
            return false;
        }
        mavlink_message_t hello;
        mavlink_msg_heartbeat_pack_chan(255, MAV_COMP_ID_MISSIONPLANNER, _channel, &hello, MAV_TYPE_GCS, MAV_AUTOPILOT_INVALID, 0, 0,
                                        MAV_STATE_ACTIVE);
        send(hello);

        // Open: the answer carries the session and the file's size.
        FtpPayload open {};
        open.opcode = kOpOpenFileRO;
        open.size = static_cast<uint8_t>(std::min<size_t>(path.size(), sizeof(open.data)));
        std::memcpy(open.data, path.data(), open.size);
        FtpPayload reply {};
        if (!_transact(open, reply) || reply.opcode != kOpAck) {
            error = "open failed";
            return false;
        }
        const uint8_t session = reply.session;
        uint32_t fileSize = 0;
        std::memcpy(&fileSize, reply.data, sizeof(fileSize));
        out.assign(fileSize, 0);

        // Burst reads from the first byte not yet had; lost replies leave holes.
        std::vector<std::pair<uint32_t, uint32_t>> holes;   // offset, length
        uint32_t expected = 0;
        int stalls = 0;
        while (expected < fileSize) {
            FtpPayload burst {};
            burst.opcode = kOpBurstReadFile;
            burst.session = session;
            burst.offset = expected;
            burst.size = sizeof(burst.data);
            _request(burst);
            bool ended = false;
            auto last = Clock::now();
            while (!ended) {
                FtpPayload in {};
                if (!_receive(in, 20)) {
                    if (Clock::now() - last > std::chrono::milliseconds(500)) {
                        break;   // the burst stalled: ask again from where it stands
                    }
                    continue;
                }
                if (in.reqOpcode != kOpBurstReadFile) {
                    continue;
                }
                last = Clock::now();
                if (in.opcode == kOpNak) {
                    ended = true;
                    if (in.data[0] == kErrEOF) {
                        if (expected < fileSize) {
                            holes.push_back({ expected, fileSize - expected });
                        }
                        expected = fileSize;
                    }
                    break;
                }
                if (in.offset + in.size > fileSize) {
                    error = "block past the end of the file";
                    return false;
                }
                if (in.offset > expected) {
                    holes.push_back({ expected, in.offset - expected });
                }
                if (in.offset >= expected || _inHole(holes, in.offset, in.size)) {
                    std::memcpy(out.data() + in.offset, in.data, in.size);
                    expected = std::max(expected, in.offset + in.size);
                }
                ended = in.burstComplete != 0;
            }
            if (!ended && ++stalls > 20) {
                error = "the bursts stalled";
                return false;
            }
        }

        // The holes, with plain reads.
        for (const auto& hole : holes) {
            for (uint32_t at = hole.first; at < hole.first + hole.second;) {
                FtpPayload read {};
                read.opcode = kOpReadFile;
                read.session = session;
                read.offset = at;
                read.size = static_cast<uint8_t>(std::min<uint32_t>(sizeof(read.data), hole.first + hole.second - at));
                FtpPayload got {};
                if (!_transact(read, got) || got.opcode != kOpAck || got.size == 0) {
                    error = "read of a hole failed";
                    return false;
                }
                std::memcpy(out.data() + at, got.data, std::min<uint32_t>(got.size, hole.first + hole.second - at));
                at += got.size;
            }
        }

        FtpPayload terminate {};
        terminate.opcode = kOpTerminateSession;
        terminate.session = session;
        FtpPayload done {};
        _transact(terminate, done);
        return true;
    }

private:
    // Whether a late reply lands at the start of a hole; the hole shrinks by it.
    static bool _inHole(std::vector<std::pair<uint32_t, uint32_t>>& holes, uint32_t offset, uint32_t size)
    {
        for (auto it = holes.begin(); it != holes.end(); ++it) {
            if (offset == it->first && size <= it->second) {
                if (size == it->second) {
                    holes.erase(it);
                } else {
                    it->first += size;
                    it->second -= size;
                }
                return true;
            }
        }
        return false;
    }

    void _request(FtpPayload& p)
    {
        p.seq = _seq++;
        mavlink_message_t m;
        mavlink_msg_file_transfer_protocol_pack_chan(255, MAV_COMP_ID_MISSIONPLANNER, _channel, &m, 0, _target, MAV_COMP_ID_AUTOPILOT1,
                                                     reinterpret_cast<const uint8_t*>(&p));
        send(m);
    }

    // The next FTP reply addressed to us, within timeoutMs.
    bool _receive(FtpPayload& out, int timeoutMs)
    {
        const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
        mavlink_message_t message;
        while (true) {
            const int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count());
            if (left <= 0 || !receive({ MAVLINK_MSG_ID_FILE_TRANSFER_PROTOCOL }, message, left)) {
                return false;
            }
            mavlink_file_transfer_protocol_t ftp;
            mavlink_msg_file_transfer_protocol_decode(&message, &ftp);
            if (ftp.target_system == 255) {
                std::memcpy(&out, ftp.payload, sizeof(out));
                return true;
            }
        }
    }

    // A request and its Ack or Nak, sent again after 500 ms of silence, five times at most.
    bool _transact(FtpPayload& request, FtpPayload& reply)
    {
        for (int attempt = 0; attempt < 5; attempt++) {
            _request(request);
            const auto until = Clock::now() + std::chrono::milliseconds(500);
            while (Clock::now() < until) {
                if (_receive(reply, 50) && reply.reqOpcode == request.opcode) {
                    return true;
                }
            }
        }
        return false;
    }

    uint16_t _seq = 0;
};

// ---- the kit ----

// The autopilot, a station on UDP 14550 with its vehicle (its connect sequence done), and
// the log the autopilot wrote and closed (armed and disarmed by its own commander), made
// once for the whole run.
struct KitRun : KitBench::KitStation {
    KitRun()
    {
        if (!start()) {
            return;
        }
        // The connect sequence fetches the component metadata over FTP itself first.
        waitFor([this] { return !vehicle->initialConnectStateMachine()->active(); }, 180000);
        QString path;
        if (!writeClosedLog(8000, &path, &logBytes)) {
            return;
        }
        // The path as the autopilot's FTP server names it: from its root folder.
        vehiclePath = QDir(kit->rootfs()).relativeFilePath(path).prepend(QLatin1Char('/'));
        ok = true;
    }

    QByteArray logBytes;
    QString vehiclePath;
    bool ok = false;
};

KitRun& kitRun()
{
    return KitBench::sharedRun<KitRun>("bench_ftp_download");
}

} // namespace

// The vehicle's FTPManager fetching the autopilot's log into a file.
static void BM_FTPManagerDownload(benchmark::State& state)
{
    KitRun& run = kitRun();
    if (!run.ok) {
        state.SkipWithError(run.error.c_str());
        return;
    }
    FTPManager* ftp = run.vehicle->ftpManager();
    for (auto _ : state) {
        QTemporaryDir dir;
        QString result;
        QString failure;
        bool done = false;
        QMetaObject::Connection c = QObject::connect(ftp, &FTPManager::downloadComplete, [&](const QString& file, const QString& error) {
            result = file;
            failure = error;
            done = true;
        });
        if (!ftp->download(QStringLiteral("mftp://") + run.vehiclePath.mid(1), dir.path())) {
            QObject::disconnect(c);
            state.SkipWithError("the download did not start");
            return;
        }
        waitFor([&done] { return done; }, 300000);
        QObject::disconnect(c);
        QFile file(result);
        if (!done || !failure.isEmpty() || !file.open(QIODevice::ReadOnly) || file.readAll() != run.logBytes) {
            state.SkipWithError(("the downloaded log differs from the autopilot's file: " + failure.toStdString()).c_str());
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * run.logBytes.size());
    state.counters["log_bytes"] = run.logBytes.size();
}
BENCHMARK(BM_FTPManagerDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The minimal client on the same file in the same run (the autopilot answers the sender
// it heard last, so it runs after the station has let go of UDP 14550).
static void BM_MinimalFtpClient(benchmark::State& state)
{
    KitRun& run = kitRun();
    if (!run.ok) {
        state.SkipWithError(run.error.c_str());
        return;
    }
    run.linkManager.disconnectAll();
    waitMs(500);
    const std::string path = run.vehiclePath.toStdString();
    std::vector<uint8_t> bytes;
    for (auto _ : state) {
        // As the station's side: the copy goes into a file of a fresh folder, and the
        // file as read back is what is compared.
        QTemporaryDir dir;
        MinimalFtpClient client(run.kit->instance());
        std::string error;
        const bool downloaded = client.download(path, bytes, error);
        QFile file(dir.filePath(QStringLiteral("copy.ulg")));
        const bool written = downloaded && file.open(QIODevice::WriteOnly)
                             && file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()))
                                    == static_cast<qint64>(bytes.size());
        file.close();
        if (!written || !file.open(QIODevice::ReadOnly) || file.readAll() != run.logBytes) {
            state.SkipWithError(("the minimal client's copy differs from the autopilot's file: " + error).c_str());
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * run.logBytes.size());
}
BENCHMARK(BM_MinimalFtpClient)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
