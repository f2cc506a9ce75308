// Upload of one MBTiles batch file to the vehicle's geo-data app: throughput and the
// process's peak memory, which must not grow with the file (the body streams from
// disk). Anchor: curl posting the same file as the same two-part form to the same
// loopback sink, in the same run.
//   build/bench/VehicleApps/GeoDataUploadBench

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include "GeoDataApp.h"
#include "Utility/PeakResidentMemory.h"

namespace {

constexpr qint64 kFileBytes = 256ll * 1024 * 1024;

// Reads each request, throws its body away as it comes and answers once it is all in.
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
                const QByteArray body = "{\"missing_chunks\":[]}";
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                              QByteArray::number(body.size()) + "\r\n\r\n" + body);
                state.left = -1;
            }
        }
    }

    QTcpServer _server;
};

struct Fixture {
    Fixture()
    {
        QFile file(dir.filePath(QStringLiteral("set_0.mbtiles")));
        file.open(QIODevice::WriteOnly);
        QByteArray chunk(1 << 20, '\0');
        for (int i = 0; i < chunk.size(); ++i) {
            chunk[i] = char(i * 31);
        }
        for (qint64 written = 0; written < kFileBytes; written += chunk.size()) {
            file.write(chunk);
        }
        path = file.fileName();
    }
    QTemporaryDir dir;
    QString path;
    SinkServer sink;
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_GeoDataUpload(benchmark::State& state)
{
    Fixture& f = fixture();
    auto nam = QSharedPointer<QNetworkAccessManager>::create();
    vehicle_apps::VehicleApp::Manifest manifest;
    manifest.identity = { QStringLiteral("duv.tarvexon"), QStringLiteral("geo-data-app") };
    manifest.ipAddress = QStringLiteral("127.0.0.1:%1").arg(f.sink.port());
    manifest.apiVersion = QStringLiteral("v1.0");
    manifest.networkAccessManager = nam;
    vehicle_apps::GeoDataApp app(manifest, vehicle_apps::VehicleAppSettings());
    QEventLoop settle;
    QTimer::singleShot(200, &settle, &QEventLoop::quit);
    settle.exec();
    const qint64 before = processStatusKb("VmHWM:");
    for (auto _ : state) {
        auto reply = app.postMbTilesDataset(QStringLiteral("set/0"), QFileInfo(f.path), manifest.ipAddress);
        if (!reply) {
            state.SkipWithError("upload refused");
            return;
        }
        QEventLoop loop;
        QObject::connect(reply->data(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        if (!(*reply)->isFinished()) {
            loop.exec();
        }
        if ((*reply)->error() != QNetworkReply::NoError) {
            state.SkipWithError(qPrintable((*reply)->errorString()));
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);
    state.counters["file_MB"] = double(kFileBytes) / (1024 * 1024);
    state.counters["peak_rss_growth_MB"] = double(processStatusKb("VmHWM:") - before) / 1024.0;
}
BENCHMARK(BM_GeoDataUpload)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(4);

// The same two-part form from curl to the same sink. Without "Expect: 100-continue": curl
// asks for it before a large body and waits a second for an answer the sink (like the
// station's uploader) never deals in, which times a pause rather than the upload.
void BM_CurlUploadAnchor(benchmark::State& state)
{
    Fixture& f = fixture();
    const QString url = QStringLiteral("http://127.0.0.1:%1/apps/duv.tarvexon.geo-data-app/api/imagery/mbtiles/set/0")
                            .arg(f.sink.port());
    for (auto _ : state) {
        QProcess curl;
        QEventLoop loop;
        QObject::connect(&curl, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), &loop, &QEventLoop::quit);
        // Held to a successful answer, as the station's reply is.
        curl.start(QStringLiteral("curl"), { QStringLiteral("-s"), QStringLiteral("--fail"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                                             QStringLiteral("-H"), QStringLiteral("Expect:"),
                                             QStringLiteral("-F"), QStringLiteral("uid=set/0"), QStringLiteral("-F"),
                                             QStringLiteral("file=@%1;type=application/octet-stream").arg(f.path), url });
        loop.exec();
        if (curl.exitStatus() != QProcess::NormalExit || curl.exitCode() != 0) {
            state.SkipWithError("curl failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}
BENCHMARK(BM_CurlUploadAnchor)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(4);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
