// The vehicle operating-system update with a multi-gigabyte image (a sparse file of
// kImageBytes), each figure beside its peer in the same run:
// - the download of the image from a local nginx into the update folder: throughput
//   and peak resident memory, against curl fetching the same file from the same nginx;
// - the checksum of the image on a worker thread as the update does it, with the
//   longest the GUI thread waited meanwhile, against md5sum;
// - the multipart upload of the image to the vehicle computer's updater (a sink on
//   127.0.0.2:80 that reports success once the body is in), against curl -F to the
//   same sink. Port 80 needs root in a network namespace of its own:
//     scripts/own-netns.sh build/bench/OnlineServices/bench_software_update

#include <benchmark/benchmark.h>

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QFutureWatcher>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <atomic>
#include <thread>

#include "FileDownloaderManager.h"
#include "NginxFileServer.h"
#include "SoftwareUpdateEnvironment.h"
#include "SoftwareUpdaterFileManager.h"
#include "TarvexonOsUpdater.h"
#include "Utility/PeakResidentMemory.h"
#include "VehicleTestSupport.h"

namespace {

constexpr qint64 kImageBytes = 1536ll * 1024 * 1024;
const QString kVehicleAddress = QStringLiteral("127.0.0.2");

qint64 processKb(qint64 pid, const char* key)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key)) {
            return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return -1;
}

// Runs the tool to its end; peakKb gets the most it held resident, as its own
// high-water mark read while it runs (after its exec: the fork's copy of this process
// does not count).
bool runTool(const QString& program, const QStringList& arguments, QByteArray* output = nullptr,
             qint64* peakKb = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(10000)) {
        return false;
    }
    const qint64 pid = process.processId();
    qint64 peak = 0;
    while (!process.waitForFinished(10)) {
        if (process.state() == QProcess::NotRunning) {
            break;
        }
        const QFileInfo exe(QStringLiteral("/proc/%1/exe").arg(pid));
        if (exe.symLinkTarget().endsWith(QFileInfo(program).fileName())) {
            peak = qMax(peak, processKb(pid, "VmHWM:"));
        }
    }
    if (peakKb) {
        *peakKb = qMax(*peakKb, peak);
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        return false;
    }
    if (output) {
        *output = process.readAllStandardOutput();
    }
    return true;
}

// The vehicle computer's updater for the upload: takes a request, throws its body away
// as it comes, and reports "UPLOADING" until an upload has come in whole, then
// "SUCCEED". It runs on a thread of its own so that it takes nothing from the thread
// that uploads.
class UpdaterSink
{
public:
    UpdaterSink()
    {
        _thread.reset(QThread::create([this]() { run(); }));
        _thread->start();
        while (!_ready.load()) {
            std::this_thread::yield();
        }
    }
    ~UpdaterSink()
    {
        _stop.store(true);
        _thread->wait();
    }
    bool listening() const { return _listening.load(); }
    void reset() { _uploads.store(0); }
    int uploads() const { return _uploads.load(); }

private:
    struct State {
        QByteArray header;
        qint64 left = -1;
        bool upload = false;
    };

    void run()
    {
        QTcpServer server;
        _listening.store(server.listen(QHostAddress(kVehicleAddress), 80));
        QObject::connect(&server, &QTcpServer::newConnection, [&server, this]() {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                auto state = std::make_shared<State>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, state, this]() { read(socket, *state); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        _ready.store(true);
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&loop, this]() {
            if (_stop.load()) {
                loop.quit();
            }
        });
        poll.start(50);
        loop.exec();
    }

    void read(QTcpSocket* socket, State& state)
    {
        while (socket->bytesAvailable() > 0) {
            if (state.left < 0) {
                state.header += socket->read(4096);
                const int end = state.header.indexOf("\r\n\r\n");
                if (end < 0) {
                    continue;
                }
                const QByteArray lower = state.header.toLower();
                state.upload = lower.startsWith("post");
                const int at = lower.indexOf("content-length:");
                if (at >= 0) {
                    const int eol = state.header.indexOf("\r\n", at);
                    state.left = state.header.mid(at + 15, eol - at - 15).trimmed().toLongLong();
                } else {
                    state.left = 0;
                }
                state.left -= state.header.size() - (end + 4);
                state.header.clear();
            } else {
                state.left -= socket->read(qMin<qint64>(state.left, 1 << 20)).size();
            }
            if (state.left == 0) {
                QByteArray body = "{}";
                if (state.upload) {
                    _uploads.fetch_add(1);
                } else {
                    body = _uploads.load() > 0 ? "{\"status\":1,\"status_key\":\"SUCCEED\"}"
                                               : "{\"status\":0,\"status_key\":\"UPLOADING\"}";
                }
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                              + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                state.left = -1;
            }
        }
    }

    std::unique_ptr<QThread> _thread;
    std::atomic<bool> _ready{ false };
    std::atomic<bool> _stop{ false };
    std::atomic<bool> _listening{ false };
    std::atomic<int> _uploads{ 0 };
};

struct Fixture {
    Fixture()
    {
        if (!nginx.start()) {
            error = "nginx could not be started";
            return;
        }
        image = QDir(nginx.root()).filePath(QStringLiteral("os.img"));
        QFile file(image);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(kImageBytes)) {
            error = "the image could not be made";
            return;
        }
        file.close();
        QByteArray out;
        if (runTool(QStringLiteral("md5sum"), { image }, &out)) {
            md5 = QString::fromLatin1(out.left(32));
        }
    }

    NginxFileServer nginx;
    QTemporaryDir downloads;
    QString image;
    QString md5;
    const char* error = nullptr;
};

std::unique_ptr<Fixture> g_fixture;

Fixture& fixture()
{
    if (!g_fixture) {
        g_fixture = std::make_unique<Fixture>();
    }
    return *g_fixture;
}

void BM_Download_FileDownloaderManager(benchmark::State& state)
{
    Fixture& f = fixture();
    if (f.error) {
        state.SkipWithError(f.error);
        return;
    }
    const QString target = f.downloads.filePath(QStringLiteral("os.unconfirmed"));
    qint64 peakDeltaKb = 0;
    for (auto _ : state) {
        FileDownloaderManager downloader;
        QEventLoop loop;
        bool ok = false;
        QObject::connect(&downloader, &FileDownloaderManager::downloadFinished, &loop,
                         [&](FileDownloaderManager::Result result) {
                             ok = result == FileDownloaderManager::Result::Success;
                             loop.quit();
                         });
        const qint64 baseline = processStatusKb("VmRSS:");
        qint64 peak = baseline;
        QTimer sampler;
        QObject::connect(&sampler, &QTimer::timeout, [&]() { peak = qMax(peak, processStatusKb("VmRSS:")); });
        sampler.start(20);
        downloader.download(QUrl(f.nginx.url(QStringLiteral("os.img"))), target);
        loop.exec();
        sampler.stop();
        if (!ok || QFileInfo(target).size() != kImageBytes) {
            state.SkipWithError("download failed");
            return;
        }
        peakDeltaKb = qMax(peakDeltaKb, peak - baseline);
        QFile::remove(target);
    }
    state.SetBytesProcessed(state.iterations() * kImageBytes);
    state.counters["rss_growth_MB"] = double(peakDeltaKb) / 1024.0;
    state.counters["image_MB"] = double(kImageBytes) / 1e6;
}
BENCHMARK(BM_Download_FileDownloaderManager)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_Download_Curl(benchmark::State& state)
{
    Fixture& f = fixture();
    if (f.error) {
        state.SkipWithError(f.error);
        return;
    }
    const QString target = f.downloads.filePath(QStringLiteral("os.curl"));
    qint64 peakKb = 0;
    for (auto _ : state) {
        // Checked as the station's download is: a successful answer and the whole image.
        if (!runTool(QStringLiteral("curl"), { QStringLiteral("-s"), QStringLiteral("--fail"), QStringLiteral("-o"), target,
                                               f.nginx.url(QStringLiteral("os.img")) }, nullptr, &peakKb)
            || QFileInfo(target).size() != kImageBytes) {
            state.SkipWithError("curl failed");
            return;
        }
        QFile::remove(target);
    }
    state.SetBytesProcessed(state.iterations() * kImageBytes);
    state.counters["peak_rss_MB"] = double(peakKb) / 1024.0;
}
BENCHMARK(BM_Download_Curl)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);

// The checksum on a worker thread, as the update component runs it, while a 1 ms timer
// on this (the GUI) thread measures how late it comes.
void BM_Md5_WorkerThread(benchmark::State& state)
{
    Fixture& f = fixture();
    if (f.error || f.md5.isEmpty()) {
        state.SkipWithError(f.error ? f.error : "md5sum failed");
        return;
    }
    const SoftwareUpdaterFileManager files(SoftwareType::Type::TarvexonOs, f.downloads.path());
    qint64 longestStallMs = 0;
    for (auto _ : state) {
        QEventLoop loop;
        QFutureWatcher<std::optional<QString>> watcher;
        QObject::connect(&watcher, &QFutureWatcher<std::optional<QString>>::finished, &loop, &QEventLoop::quit);
        QElapsedTimer since;
        since.start();
        QTimer probe;
        QObject::connect(&probe, &QTimer::timeout, [&]() {
            longestStallMs = qMax(longestStallMs, since.restart());
        });
        probe.start(1);
        const QString path = f.image;
        watcher.setFuture(QtConcurrent::run([files, path]() { return files.calculateMd5(path); }));
        loop.exec();
        probe.stop();
        if (watcher.result().value_or(QString()) != f.md5) {
            state.SkipWithError("checksum differs from md5sum's");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * kImageBytes);
    state.counters["gui_longest_stall_ms"] = double(longestStallMs);
}
BENCHMARK(BM_Md5_WorkerThread)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_Md5_md5sum(benchmark::State& state)
{
    Fixture& f = fixture();
    if (f.error || f.md5.isEmpty()) {
        state.SkipWithError(f.error ? f.error : "md5sum failed");
        return;
    }
    for (auto _ : state) {
        // Its answer is read and compared, as the worker's is.
        QByteArray out;
        if (!runTool(QStringLiteral("md5sum"), { f.image }, &out) || QString::fromLatin1(out.left(32)) != f.md5) {
            state.SkipWithError("md5sum failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * kImageBytes);
}
BENCHMARK(BM_Md5_md5sum)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);

// The vehicle, its computer's updater and the upload's image, made once.
struct UploadFixture {
    UploadFixture()
    {
        if (!sink.listening()) {
            error = "port 80 on 127.0.0.2 is not available (run in a network namespace of its own as root)";
            return;
        }
        SoftwareUpdateEnvironment::instance()->setMultiVehicleManager(&vehicles.manager);
        vehicle.setVehicleType(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4);
        if (!vehicles.connectVehicle(vehicle, QStringLiteral("vehicle"), false, kVehicleAddress)) {
            error = "no vehicle link";
            return;
        }
        vehicle.startHeartbeats(200);
        if (!vehicles.waitForVehicle(61, 15000)) {
            error = "the vehicle did not appear";
            return;
        }
        QElapsedTimer waited;
        waited.start();
        while (SoftwareUpdateEnvironment::vehicleAddress(vehicles.manager.activeVehicle()).isEmpty() && waited.elapsed() < 15000) {
            QTest::qWait(20);
        }
    }

    UpdaterSink sink;
    VehicleFixture vehicles;
    FakeVehicle vehicle{ 61, 1 };
    const char* error = nullptr;
};

std::unique_ptr<UploadFixture> g_uploadFixture;

UploadFixture& uploadFixture()
{
    if (!g_uploadFixture) {
        g_uploadFixture = std::make_unique<UploadFixture>();
    }
    return *g_uploadFixture;
}

void BM_Upload_TarvexonOsUpdater(benchmark::State& state)
{
    Fixture& f = fixture();
    UploadFixture& u = uploadFixture();
    if (f.error || u.error) {
        state.SkipWithError(f.error ? f.error : u.error);
        return;
    }
    qint64 peakDeltaKb = 0;
    for (auto _ : state) {
        u.sink.reset();
        TarvexonOsUpdater updater(nullptr);
        updater.setStatusInterval(100);
        QEventLoop loop;
        bool ok = false;
        QObject::connect(&updater, &SoftwareUpdater::updateFinished, &loop, [&](SoftwareUpdater::Result result) {
            ok = result == SoftwareUpdater::Result::Success;
            loop.quit();
        });
        const qint64 baseline = processStatusKb("VmRSS:");
        qint64 peak = baseline;
        QTimer sampler;
        QObject::connect(&sampler, &QTimer::timeout, [&]() { peak = qMax(peak, processStatusKb("VmRSS:")); });
        sampler.start(20);
        updater.update(f.image);
        loop.exec();
        sampler.stop();
        if (!ok || u.sink.uploads() != 1) {
            state.SkipWithError("upload failed");
            return;
        }
        peakDeltaKb = qMax(peakDeltaKb, peak - baseline);
    }
    state.SetBytesProcessed(state.iterations() * kImageBytes);
    state.counters["rss_growth_MB"] = double(peakDeltaKb) / 1024.0;
}
BENCHMARK(BM_Upload_TarvexonOsUpdater)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);

// The same one-part form from curl to the same sink, without "Expect: 100-continue"
// (curl would wait a second for an answer the sink does not give).
void BM_Upload_CurlForm(benchmark::State& state)
{
    Fixture& f = fixture();
    UploadFixture& u = uploadFixture();
    if (f.error || u.error) {
        state.SkipWithError(f.error ? f.error : u.error);
        return;
    }
    qint64 peakKb = 0;
    for (auto _ : state) {
        u.sink.reset();
        if (!runTool(QStringLiteral("curl"),
                     { QStringLiteral("-s"), QStringLiteral("--fail"), QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-H"),
                       QStringLiteral("Expect:"), QStringLiteral("-F"), QStringLiteral("tarvexonos=@%1").arg(f.image),
                       QStringLiteral("http://%1/api/local-updater/v1.2/update").arg(kVehicleAddress) },
                     nullptr, &peakKb)
            || u.sink.uploads() != 1) {
            state.SkipWithError("curl failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * kImageBytes);
    state.counters["peak_rss_MB"] = double(peakKb) / 1024.0;
}
BENCHMARK(BM_Upload_CurlForm)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The program's logging rules: no debug lines in the figures.
    OrvLoggingCategoryRegister::instance()->setFilterRulesFromSettings(QString());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // With the application still there: the vehicle's links, the sink's thread, nginx.
    g_uploadFixture.reset();
    SoftwareUpdateEnvironment::instance()->setMultiVehicleManager(nullptr);
    g_fixture.reset();
    return 0;
}
