// Five log files handed to the cloud log uploader at once, uploaded side by side to
// a loopback sink standing in for the cloud: throughput and the process's peak
// memory, which must stay flat (each file streams from disk). Anchor: five curl
// processes posting the same files as the same three-part form to the same sink, at
// the same time, in the same run.
//   build/bench/OnlineServices/LogUploadBench

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QProcess>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include "CloudSession.h"
#include "LogFileKelvraUpload.h"
#include "VehicleInfoManager.h"

namespace {

constexpr int kFiles = 5;
constexpr qint64 kFileBytes = 64ll * 1024 * 1024;

qint64 peakRssKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return -1;
}

// Reads each request, throws its body away as it comes and answers 201 with an id
// once it is all in.
class SinkServer : public QObject
{
public:
    SinkServer()
    {
        connect(&_server, &QTcpServer::newConnection, this, [this]() {
            while (QTcpSocket* socket = _server.nextPendingConnection()) {
                auto state = std::make_shared<State>();
                connect(socket, &QTcpSocket::readyRead, socket, [socket, state]() { read(socket, *state); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        _server.listen(QHostAddress::LocalHost, 0);
    }
    quint16 port() const { return _server.serverPort(); }

private:
    struct State {
        QByteArray header;
        qint64 left = -1;
    };

    static void read(QTcpSocket* socket, State& state)
    {
        while (socket->bytesAvailable() > 0) {
            if (state.left < 0) {
                state.header += socket->read(4096);
                const int end = state.header.indexOf("\r\n\r\n");
                if (end < 0) {
                    continue;
                }
                const int at = state.header.toLower().indexOf("content-length:");
                const int eol = state.header.indexOf("\r\n", at);
                state.left = state.header.mid(at + 15, eol - at - 15).trimmed().toLongLong();
                state.left -= state.header.size() - (end + 4);
                state.header.clear();
            } else {
                state.left -= socket->read(qMin<qint64>(state.left, 1 << 20)).size();
            }
            if (state.left == 0) {
                const QByteArray body = "{\"id\":\"log\"}";
                socket->write("HTTP/1.1 201 Created\r\nContent-Type: application/json\r\nContent-Length: "
                              + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                state.left = -1;
            }
        }
    }

    QTcpServer _server;
};

class BenchSession : public CloudSession
{
public:
    QString jwtToken() const override { return QStringLiteral("bench-token"); }
    VehicleInfo currentVehicle() const override { return VehicleInfo(); }
};

struct Fixture {
    Fixture()
    {
        QByteArray chunk(1 << 20, '\0');
        for (int i = 0; i < chunk.size(); ++i) {
            chunk[i] = char(i * 31);
        }
        for (int n = 0; n < kFiles; ++n) {
            QFile file(dir.filePath(QStringLiteral("flight-%1.ulg").arg(n)));
            file.open(QIODevice::WriteOnly);
            for (qint64 written = 0; written < kFileBytes; written += chunk.size()) {
                file.write(chunk);
            }
            paths << file.fileName();
        }
        QDir(dir.path()).mkpath(QStringLiteral("identity"));
        QDir(dir.path()).mkpath(QStringLiteral("Logs"));
        QFile identity(dir.filePath(QStringLiteral("identity/VehicleInfo.json")));
        identity.open(QIODevice::WriteOnly);
        identity.write(QJsonDocument(QJsonObject{ { "uuid", "bench-uuid" }, { "fcid", "bench-fc" } }).toJson());
    }
    QTemporaryDir dir;
    QStringList paths;
    SinkServer sink;
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_FiveLogUploads(benchmark::State& state)
{
    Fixture& f = fixture();
    BenchSession session;
    const QString identityFolder = f.dir.filePath(QStringLiteral("identity"));
    VehicleInfoManager identity(nullptr, [identityFolder]() { return identityFolder; });
    LogFileKelvraUpload uploader(&session, &identity, f.dir.filePath(QStringLiteral("Logs")), nullptr);
    const qint64 before = peakRssKb();
    int round = 0;
    for (auto _ : state) {
        // Each round hands over new paths (links to the same files): a path confirmed
        // once is not uploaded again in the same run.
        state.PauseTiming();
        QStringList links;
        for (int n = 0; n < kFiles; ++n) {
            const QString link = f.dir.filePath(QStringLiteral("round-%1-%2.ulg").arg(round).arg(n));
            QFile::link(f.paths.at(n), link);
            links << link;
        }
        ++round;
        state.ResumeTiming();
        int done = 0;
        QEventLoop loop;
        auto connection = QObject::connect(&uploader, &LogFileKelvraUpload::uploadSucceeded, &loop, [&]() {
            if (++done == kFiles) {
                loop.quit();
            }
        });
        for (const QString& link : links) {
            uploader.handleNewLogFile(link, LogFileKelvraUpload::Flights);
        }
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        loop.exec();
        QObject::disconnect(connection);
        if (done != kFiles) {
            state.SkipWithError("uploads did not finish");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * kFiles * kFileBytes);
    state.counters["files"] = kFiles;
    state.counters["file_MB"] = double(kFileBytes) / (1024 * 1024);
    state.counters["peak_rss_growth_MB"] = double(peakRssKb() - before) / 1024.0;
}
BENCHMARK(BM_FiveLogUploads)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The same three-part forms from five curl processes at once to the same sink, with the
// uploader's headers, each held to a successful answer as the uploader is.
void BM_FiveCurlUploadsAnchor(benchmark::State& state)
{
    Fixture& f = fixture();
    const QString url = QStringLiteral("http://127.0.0.1:%1/flights").arg(f.sink.port());
    for (auto _ : state) {
        std::vector<std::unique_ptr<QProcess>> curls;
        int finished = 0;
        QEventLoop loop;
        for (const QString& path : f.paths) {
            auto curl = std::make_unique<QProcess>();
            QObject::connect(curl.get(), qOverload<int, QProcess::ExitStatus>(&QProcess::finished), &loop, [&]() {
                if (++finished == kFiles) {
                    loop.quit();
                }
            });
            curl->start(QStringLiteral("curl"),
                        { QStringLiteral("-s"), QStringLiteral("--fail"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                          QStringLiteral("-H"), QStringLiteral("Expect:"), QStringLiteral("-H"), QStringLiteral("accept: application/json"),
                          QStringLiteral("-H"), QStringLiteral("Authorization: Bearer bench-token"),
                          QStringLiteral("-F"), QStringLiteral("uuid=bench-uuid"),
                          QStringLiteral("-F"), QStringLiteral("fcid=bench-fc"), QStringLiteral("-F"),
                          QStringLiteral("file=@%1").arg(path), url });
            curls.push_back(std::move(curl));
        }
        loop.exec();
        for (const auto& curl : curls) {
            if (curl->exitStatus() != QProcess::NormalExit || curl->exitCode() != 0) {
                state.SkipWithError("curl failed");
                return;
            }
        }
    }
    state.SetBytesProcessed(state.iterations() * kFiles * kFileBytes);
}
BENCHMARK(BM_FiveCurlUploadsAnchor)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The cloud is the loopback sink (the local environment), in settings of a
    // folder of the benchmark's own.
    QTemporaryDir settingsDir;
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("SkyloomBench"));
    QCoreApplication::setApplicationName(QStringLiteral("LogUploadBench"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    {
        QSettings settings;
        settings.setValue(QStringLiteral("Kelvra/KelvraEnviroment"), 2);
        settings.setValue(QStringLiteral("Kelvra/LocalApiBaseUrl"),
                          QStringLiteral("http://127.0.0.1:%1").arg(fixture().sink.port()));
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
