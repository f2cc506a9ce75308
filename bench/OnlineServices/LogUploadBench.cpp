// Log files handed to the cloud log uploader and sent to a loopback sink standing in
// for the cloud (it reads each body on threads of its own, throws it away and answers
// 201 with an id), against curl posting the same three-part form with the same
// headers to the same sink, in the same run:
//  - BM_LogUpload/<MiB> and BM_CurlUpload/<MiB>: one file of 64 or 256 MiB;
//  - BM_FiveLogUploads and BM_FiveCurlUploads: five files of 64 MiB at once.
// Besides the time, each reports its peak memory growth during the upload in MiB: for
// the uploader the growth of this process's peak resident set (reset before each
// upload; the sink's own buffers, 256 KiB a connection, are in it), for curl its peak
// resident set less that of curl sending a one-byte file.
// Medians and ranges over repetitions, interleaved:
//   build/bench/OnlineServices/LogUploadBench --benchmark_repetitions=5 \
//       --benchmark_enable_random_interleaving=true

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QLoggingCategory>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <spawn.h>
#include <sys/wait.h>

#include "CloudSession.h"
#include "LogFileKelvraUpload.h"
#include "OrvLoggingCategory.h"
#include "PeakResidentMemory.h"
#include "StreamingHttpSink.h"
#include "VehicleInfoManager.h"

extern char** environ;

namespace {

constexpr qint64 kMiB = 1024 * 1024;
constexpr int kFiveFiles = 5;

// Starts the process's peak resident set over at its current size; the resident set
// at this point is returned.
qint64 resetPeakRssKb()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) {
        clear.write("5");
    }
    return processStatusKb("VmRSS:");
}

class BenchSession : public CloudSession
{
public:
    QString jwtToken() const override { return QStringLiteral("bench-token"); }
    VehicleInfo currentVehicle() const override { return VehicleInfo(); }
};

struct Fixture {
    Fixture()
    {
        QDir(dir.path()).mkpath(QStringLiteral("identity"));
        QDir(dir.path()).mkpath(QStringLiteral("Logs"));
        QFile identity(dir.filePath(QStringLiteral("identity/VehicleInfo.json")));
        identity.open(QIODevice::WriteOnly);
        identity.write(QJsonDocument(QJsonObject{ { "uuid", "bench-uuid" }, { "fcid", "bench-fc" } }).toJson());
    }

    // A log file of the size, made once; the n-th of its size.
    QString file(qint64 mib, int n = 0)
    {
        const QString path = dir.filePath(QStringLiteral("flight-%1MiB-%2.ulg").arg(mib).arg(n));
        if (!QFile::exists(path)) {
            QByteArray chunk(int(kMiB), '\0');
            for (int i = 0; i < chunk.size(); ++i) {
                chunk[i] = char(i * 31 + n);
            }
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            for (qint64 written = 0; written < mib * kMiB; written += chunk.size()) {
                file.write(chunk);
            }
        }
        return path;
    }

    // A new path for the file each time: a path confirmed once is not uploaded again in
    // the same run.
    QString newLink(const QString& target)
    {
        const QString link = dir.filePath(QStringLiteral("link-%1.ulg").arg(++links));
        QFile::link(target, link);
        return link;
    }

    QTemporaryDir dir;
    StreamingHttpSink sink;
    int links = 0;
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

struct Uploader {
    Uploader()
        : identity(nullptr, [folder = fixture().dir.filePath(QStringLiteral("identity"))]() { return folder; })
        , uploader(&session, &identity, fixture().dir.filePath(QStringLiteral("Logs")), nullptr)
    {
    }
    // Hands the files over and waits until the cloud confirmed them all.
    bool upload(const QStringList& paths)
    {
        int done = 0;
        QEventLoop loop;
        auto connection = QObject::connect(&uploader, &LogFileKelvraUpload::uploadSucceeded, &loop, [&]() {
            if (++done == paths.size()) {
                loop.quit();
            }
        });
        for (const QString& path : paths) {
            uploader.handleNewLogFile(path, LogFileKelvraUpload::Flights);
        }
        QTimer::singleShot(300000, &loop, &QEventLoop::quit);
        loop.exec();
        QObject::disconnect(connection);
        return done == paths.size();
    }
    BenchSession session;
    VehicleInfoManager identity;
    LogFileKelvraUpload uploader;
};

void runUploader(benchmark::State& state, qint64 mib, int files)
{
    Fixture& f = fixture();
    QStringList targets;
    for (int n = 0; n < files; ++n) {
        targets << f.file(mib, n);
    }
    Uploader up;
    qint64 growthKb = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QStringList paths;
        for (const QString& target : targets) {
            paths << f.newLink(target);
        }
        const qint64 before = resetPeakRssKb();
        state.ResumeTiming();
        if (!up.upload(paths)) {
            state.SkipWithError("uploads did not finish");
            return;
        }
        state.PauseTiming();
        growthKb = std::max(growthKb, processStatusKb("VmHWM:") - before);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * files * mib * kMiB);
    state.counters["peak_rss_growth_MiB"] = double(growthKb) / 1024.0;
}

// curl posting the file as the uploader does, to the same sink. Its peak resident set
// is read from its /proc status while it runs (what wait4 reports would include the
// resident set of this process, which curl was spawned from).
struct Curl {
    pid_t pid = -1;
    std::atomic<bool> running{ false };
    std::atomic<qint64> peakKb{ 0 };
    std::thread sampler;

    bool start(const QString& path)
    {
        const QByteArray url = fixture().sink.url("/flights");
        const QByteArray file = "file=@" + QFile::encodeName(path);
        std::vector<QByteArray> args{ "curl", "-s", "--fail", "-o", "/dev/null",
                                      "-H", "accept: application/json", "-H", "Authorization: Bearer bench-token",
                                      "-F", "uuid=bench-uuid", "-F", "fcid=bench-fc", "-F", file, url };
        std::vector<char*> argv;
        for (QByteArray& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0) {
            return false;
        }
        running = true;
        sampler = std::thread([this]() {
            const std::string status = "/proc/" + std::to_string(pid) + "/status";
            while (running) {
                if (FILE* f = std::fopen(status.c_str(), "r")) {
                    char line[256];
                    while (std::fgets(line, sizeof(line), f)) {
                        if (std::strncmp(line, "VmHWM:", 6) == 0) {
                            peakKb = std::max<qint64>(peakKb, std::atoll(line + 6));
                        }
                    }
                    std::fclose(f);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        return true;
    }
    // The peak resident set in kB, or -1 when curl failed.
    qint64 wait()
    {
        int status = 0;
        const bool ok = waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        running = false;
        sampler.join();
        return ok ? qint64(peakKb) : -1;
    }
};

qint64 curlBaselineKb()
{
    static qint64 baseline = [] {
        QFile tiny(fixture().dir.filePath(QStringLiteral("tiny.ulg")));
        tiny.open(QIODevice::WriteOnly);
        tiny.write("u");
        tiny.close();
        Curl curl;
        return curl.start(tiny.fileName()) ? curl.wait() : -1;
    }();
    return baseline;
}

void runCurl(benchmark::State& state, qint64 mib, int files)
{
    Fixture& f = fixture();
    QStringList paths;
    for (int n = 0; n < files; ++n) {
        paths << f.file(mib, n);
    }
    const qint64 baseline = curlBaselineKb();
    qint64 growthKb = 0;
    for (auto _ : state) {
        std::vector<std::unique_ptr<Curl>> curls;
        for (int n = 0; n < paths.size(); ++n) {
            curls.push_back(std::make_unique<Curl>());
            if (!curls.back()->start(paths.at(n))) {
                curls.pop_back();
                for (auto& started : curls) {
                    started->wait();
                }
                state.SkipWithError("curl did not start");
                return;
            }
        }
        bool failed = false;
        for (auto& curl : curls) {
            const qint64 peak = curl->wait();
            if (peak < 0) {
                failed = true;
            }
            growthKb = std::max(growthKb, peak - baseline);
        }
        if (failed) {
            state.SkipWithError("curl failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * files * mib * kMiB);
    state.counters["peak_rss_growth_MiB"] = double(growthKb) / 1024.0;
}

void BM_LogUpload(benchmark::State& state) { runUploader(state, state.range(0), 1); }
void BM_CurlUpload(benchmark::State& state) { runCurl(state, state.range(0), 1); }
void BM_FiveLogUploads(benchmark::State& state) { runUploader(state, 64, kFiveFiles); }
void BM_FiveCurlUploads(benchmark::State& state) { runCurl(state, 64, kFiveFiles); }

BENCHMARK(BM_LogUpload)->Arg(64)->Arg(256)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurlUpload)->Arg(64)->Arg(256)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FiveLogUploads)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FiveCurlUploads)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The cloud is the loopback sink (the local environment), in settings of a
    // folder of the benchmark's own; the program's logging rules (no debug lines).
    QTemporaryDir settingsDir;
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("SkyloomBench"));
    QCoreApplication::setApplicationName(QStringLiteral("LogUploadBench"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    {
        QSettings settings;
        settings.setValue(QStringLiteral("Kelvra/KelvraEnviroment"), 2);
        settings.setValue(QStringLiteral("Kelvra/LocalApiBaseUrl"), QString::fromLatin1(fixture().sink.url()));
    }
    OrvLoggingCategoryRegister::instance()->setFilterRulesFromSettings(QString());
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
