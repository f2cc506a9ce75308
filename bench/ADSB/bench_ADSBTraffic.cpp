// 1000 ADS-B aircraft reported once a second from an SBS-1 server on loopback.
//   BM_SbsReaderLines: the station's SBS-1 reader thread taking the feed line by line,
//     parsing each into a report and handing them over in batches (items/s = lines/s).
//   BM_PlainLineReader: the peer, a plain line reader on its own thread over the same
//     feed from the same server, that only splits the text into lines.
//   BM_CleanupTick: the main thread's one-second pass over 1000 aircraft (none silent
//     long enough to go), after the second's 1000 reports applied to the list.
//   BM_ApplySecondOfReports: those 1000 reports alone, as they reach the main thread.
// Run: build/bench/ADSB/bench_adsb_traffic

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QTcpSocket>
#include <QThread>

#include "ADSBTCPLink.h"
#include "ADSBVehicleManager.h"
#include "QmlObjectListModel.h"

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {
constexpr int kAircraft = 1000;
constexpr int kSeconds = 10;        // seconds of feed per run

QCoreApplication* app()
{
    static int argc = 1;
    static char name[] = "bench_adsb_traffic";
    static char* argv[] = { name, nullptr };
    static QCoreApplication* instance = [] {
        auto* a = new QCoreApplication(argc, argv);
        // As the program runs: the traffic's debug lines off.
        QLoggingCategory::setFilterRules(QStringLiteral("ADSBVehicleManagerLog.debug=false"));
        return a;
    }();
    return instance;
}

QByteArray positionLine(int aircraft, int second)
{
    const double lat = 50.0 + (aircraft % 100) * 0.01 + second * 0.0001;
    const double lon = 4.0 + (aircraft / 100) * 0.01;
    return QStringLiteral("MSG,3,1,1,%1,1,2026/12/28,10:00:%2.000,2026/12/28,10:00:%2.000,,%3,,,%4,%5,,,0,0,0,0\r\n")
        .arg(0x400000 + aircraft, 6, 16, QLatin1Char('0')).toUpper()
        .arg(second % 60, 2, 10, QLatin1Char('0'))
        .arg(10000 + aircraft * 10)
        .arg(lat, 0, 'f', 5)
        .arg(lon, 0, 'f', 5)
        .toLatin1();
}

// The feed: kSeconds seconds of reports of every aircraft.
const QByteArray& feed()
{
    static const QByteArray bytes = [] {
        QByteArray b;
        for (int s = 0; s < kSeconds; s++) {
            for (int a = 0; a < kAircraft; a++) {
                b += positionLine(a, s);
            }
        }
        return b;
    }();
    return bytes;
}

// A loopback SBS-1 server: accepts one client, writes the feed as fast as the client
// takes it, then closes.
class SbsServer
{
public:
    SbsServer()
    {
        _listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        ::bind(_listener, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
        socklen_t length = sizeof(addr);
        ::getsockname(_listener, reinterpret_cast<sockaddr*>(&addr), &length);
        _port = ntohs(addr.sin_port);
        ::listen(_listener, 1);
        _thread = std::thread([this] {
            const int client = ::accept(_listener, nullptr, nullptr);
            if (client < 0) {
                return;
            }
            const QByteArray& bytes = feed();
            qint64 sent = 0;
            while (sent < bytes.size()) {
                const ssize_t n = ::send(client, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
                if (n <= 0) {
                    break;
                }
                sent += n;
            }
            ::shutdown(client, SHUT_WR);
            char sink[256];
            while (::recv(client, sink, sizeof(sink), 0) > 0) {
            }
            ::close(client);
        });
    }
    ~SbsServer()
    {
        ::shutdown(_listener, SHUT_RDWR);
        ::close(_listener);
        _thread.join();
    }
    quint16 port() const { return _port; }

private:
    int         _listener = -1;
    quint16     _port = 0;
    std::thread _thread;
};

// Waits on the main thread until count reaches target (or 30 s pass).
void waitFor(const std::atomic<int>& count, int target)
{
    QElapsedTimer timer;
    timer.start();
    while (count.load() < target && timer.elapsed() < 30000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

void BM_SbsReaderLines(benchmark::State& state)
{
    app();
    const int lines = kAircraft * kSeconds;
    for (auto _ : state) {
        SbsServer server;
        std::atomic<int> finished{ 0 };
        ADSBTCPLink reader(QStringLiteral("127.0.0.1"), server.port(), nullptr);
        // Taken on the reader thread itself, batch by batch (a batch keeps each aircraft's
        // latest report): the run ends once every aircraft's report of the last second is in.
        QObject::connect(&reader, &ADSBTCPLink::adsbVehicleUpdates, &reader,
                         [&finished, &reader](const QVector<ADSBVehicle::VehicleInfo_t>& infos) {
                             for (const ADSBVehicle::VehicleInfo_t& info : infos) {
                                 const int aircraft = int(info.icaoAddress) - 0x400000;
                                 const double first = 50.0 + (aircraft % 100) * 0.01;
                                 if (qRound((info.coordinate.latitude() - first) / 0.0001) == kSeconds - 1) {
                                     finished.fetch_add(1);
                                 }
                             }
                             reader.batchTaken();
                         },
                         Qt::DirectConnection);
        waitFor(finished, kAircraft);
        if (finished.load() != kAircraft) {
            state.SkipWithError("not every line arrived");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * lines);
    state.SetBytesProcessed(state.iterations() * feed().size());
}
BENCHMARK(BM_SbsReaderLines)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The peer: a QTcpSocket on a thread of its own that takes the same feed line by line.
class PlainLineReader : public QThread
{
public:
    PlainLineReader(quint16 port, std::atomic<int>& lines) : _port(port), _lines(lines) { start(); }
    ~PlainLineReader() override { quit(); wait(); }

protected:
    void run() override
    {
        QTcpSocket socket;
        QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [this, &socket] {
            while (socket.canReadLine()) {
                const QByteArray line = socket.readLine();
                if (!line.isEmpty()) {
                    _lines.fetch_add(1);
                }
            }
        }, Qt::DirectConnection);
        socket.connectToHost(QStringLiteral("127.0.0.1"), _port);
        socket.waitForConnected(1000);
        exec();
    }

private:
    quint16           _port;
    std::atomic<int>& _lines;
};

void BM_PlainLineReader(benchmark::State& state)
{
    app();
    const int lines = kAircraft * kSeconds;
    for (auto _ : state) {
        SbsServer server;
        std::atomic<int> count{ 0 };
        PlainLineReader reader(server.port(), count);
        waitFor(count, lines);
        if (count.load() != lines) {
            state.SkipWithError("not every line arrived");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * lines);
    state.SetBytesProcessed(state.iterations() * feed().size());
}
BENCHMARK(BM_PlainLineReader)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

QVector<ADSBVehicle::VehicleInfo_t> secondOfReports(int second)
{
    QVector<ADSBVehicle::VehicleInfo_t> reports;
    reports.reserve(kAircraft);
    for (int a = 0; a < kAircraft; a++) {
        ADSBVehicle::VehicleInfo_t info;
        ADSBTCPLink::parseLine(QString::fromLatin1(positionLine(a, second)), info);
        reports.append(info);
    }
    return reports;
}

void BM_ApplySecondOfReports(benchmark::State& state)
{
    app();
    ADSBVehicleManager manager(nullptr, nullptr);
    const QVector<ADSBVehicle::VehicleInfo_t> odd = secondOfReports(1);
    const QVector<ADSBVehicle::VehicleInfo_t> even = secondOfReports(2);
    for (const auto& r : odd) {
        manager.adsbVehicleUpdate(r);
    }
    bool flip = false;
    for (auto _ : state) {
        for (const auto& r : flip ? odd : even) {
            manager.adsbVehicleUpdate(r);
        }
        flip = !flip;
    }
    state.SetItemsProcessed(state.iterations() * kAircraft);
    state.counters["aircraft"] = manager.adsbVehicles()->count();
}
BENCHMARK(BM_ApplySecondOfReports)->Unit(benchmark::kMillisecond);

void BM_CleanupTick(benchmark::State& state)
{
    app();
    ADSBVehicleManager manager(nullptr, nullptr);
    for (const auto& r : secondOfReports(1)) {
        manager.adsbVehicleUpdate(r);
    }
    for (auto _ : state) {
        QMetaObject::invokeMethod(&manager, "_cleanupStaleVehicles");
    }
    state.counters["aircraft"] = manager.adsbVehicles()->count();
}
BENCHMARK(BM_CleanupTick)->Unit(benchmark::kMillisecond);
} // namespace
