// The GeoPDF import of a page of 8000 x 8000 pixels (a flat-coloured 188 KB PDF that GDAL
// writes itself, 0.05° a side) into tiles of zoom 12 and 13: its time, how far the
// process's resident memory rose while it ran and how much of that it still holds once
// the import has ended. Peer in the same run, each repetition taking the two in turn
// first: GDAL's own tools doing the same job (gdal_translate rendering the page into a
// GeoTIFF, gdal2tiles.py cutting the same levels with Lanczos, with one worker process
// and with one per core), timed with the larger peak of the processes.
//   build/bench/Maps/GeoPdfImportBench

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QPointer>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtCore/QTimer>

#include "ImportGeoPDF.h"
#include "OrvLoggingCategory.h"
#include "Utility/PeakResidentMemory.h"

#include <atomic>
#include <memory>

namespace {

constexpr int kMinZoom = 12;
constexpr int kMaxZoom = 13;

bool run(const QString& program, const QStringList& args, qint64* peakKb = nullptr)
{
    QProcess process;
    if (peakKb) {
        // GNU time's maximum resident set of the process, in KB, as its last line.
        process.start(QStringLiteral("/usr/bin/time"), QStringList { QStringLiteral("-f"), QStringLiteral("%M"), program } + args);
    } else {
        process.start(program, args);
    }
    if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        return false;
    }
    if (peakKb) {
        const QList<QByteArray> lines = process.readAllStandardError().trimmed().split('\n');
        *peakKb = qMax(*peakKb, lines.isEmpty() ? 0 : lines.last().trimmed().toLongLong());
    }
    return true;
}

struct Fixture
{
    Fixture()
    {
        static int argc = 1;
        static char name[] = "GeoPdfImportBench";
        static char* argv[] = { name, nullptr };
        app = std::make_unique<QCoreApplication>(argc, argv);
        OrvLoggingCategoryRegister::instance()->setFilterRulesFromSettings(QString());
        const QString tif = dir.filePath(QStringLiteral("page.tif"));
        pdf = dir.filePath(QStringLiteral("page.pdf"));
        ready = run(QStringLiteral("gdal_create"), { "-of", "GTiff", "-ot", "Byte", "-outsize", "8000", "8000", "-bands", "3", "-burn", "200",
                                                    "-co", "COMPRESS=DEFLATE", "-a_srs", "EPSG:4326", "-a_ullr", "8", "47.05", "8.05", "47", tif })
                && run(QStringLiteral("gdal_translate"), { "-q", "-of", "PDF", "-co", "COMPRESS=DEFLATE", tif, pdf });
    }

    std::unique_ptr<QCoreApplication> app;
    QTemporaryDir dir;
    QString pdf;
    bool ready = false;
    int runs = 0;
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

// One import into a fresh folder; its last report, once the importer and its thread are gone.
double import(Fixture& f)
{
    const QString out = f.dir.filePath(QStringLiteral("tiles%1").arg(f.runs++));
    QDir().mkpath(out);
    auto last = std::make_shared<std::atomic<double>>(0.0);
    auto* importer = new ImportGeoPDF(f.pdf, out, kMinZoom, kMaxZoom, [last](double v) { *last = v; });
    if (!importer->start()) {
        delete importer;
        return -1.0;
    }
    // The event loop sleeps between looks, as the program's does: a busy wait here would
    // take a core from the import.
    const auto nap = []() {
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    };
    while (*last != 100.0 && *last != -1.0) {
        nap();
    }
    const QPointer<QThread> thread = importer->thread();
    importer->deleteLater();
    while (thread && !thread->isFinished()) {
        nap();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QDir(out).removeRecursively();
    return *last;
}

// GDAL's own tools on the same file: gdal_translate renders the page into a GeoTIFF and
// gdal2tiles.py cuts the same levels with Lanczos, with as many worker processes as
// given. Milliseconds, -1 on a failure; peakKb takes the larger peak of the processes.
double gdalTools(Fixture& f, int processes, qint64* peakKb)
{
    const QString gdal2tiles = QStandardPaths::findExecutable(QStringLiteral("gdal2tiles.py"));
    const QString tif = f.dir.filePath(QStringLiteral("peer.tif"));
    const QString out = f.dir.filePath(QStringLiteral("peer%1").arg(f.runs++));
    QElapsedTimer timer;
    timer.start();
    const bool ok = run(QStringLiteral("gdal_translate"), { "-q", "-of", "GTiff", f.pdf, tif }, peakKb)
                    && run(gdal2tiles, { "-q", "-z", QStringLiteral("%1-%2").arg(kMinZoom).arg(kMaxZoom), "-r", "lanczos", "-w", "none",
                                         "--xyz", QStringLiteral("--processes=%1").arg(processes), tif, out },
                           peakKb);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    QFile::remove(tif);
    QDir(out).removeRecursively();
    return ok ? ms : -1.0;
}

// Per repetition the program's import and the peer, in turn first: GDAL's tools with one
// worker process (as gdal2tiles runs by default) and with one per core (as the import's
// warp now runs). The time is the program's; the counters give the three side by side,
// and the memory figures.
void BM_GeoPdfImportVsGdalTools(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.ready) {
        state.SkipWithError("gdal_create or gdal_translate failed (gdal-bin installed?)");
        return;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("gdal2tiles.py")).isEmpty() || !QFile::exists(QStringLiteral("/usr/bin/time"))) {
        state.SkipWithError("gdal2tiles.py or GNU time missing");
        return;
    }
    if (f.runs == 0 && import(f) != 100.0) { // GDAL's drivers loaded before the figures
        state.SkipWithError("the import failed");
        return;
    }
    const int cores = QThread::idealThreadCount();
    static int round = 0;
    for (auto _ : state) {
        const bool importFirst = round++ % 2 == 0;
        qint64 peerPeakKb = 0;
        qint64 parallelPeakKb = 0;
        double peer = 0;
        double parallelPeer = 0;
        if (!importFirst) {
            peer = gdalTools(f, 1, &peerPeakKb);
            parallelPeer = gdalTools(f, cores, &parallelPeakKb);
        }
        restartPeakResident();
        const qint64 before = processStatusKb("VmRSS:");
        QElapsedTimer timer;
        timer.start();
        const double result = import(f);
        const double importMs = double(timer.nsecsElapsed()) / 1e6;
        const qint64 peakGrowthKb = processStatusKb("VmHWM:") - before;
        const qint64 keptKb = processStatusKb("VmRSS:") - before;
        if (importFirst) {
            peer = gdalTools(f, 1, &peerPeakKb);
            parallelPeer = gdalTools(f, cores, &parallelPeakKb);
        }
        if (result != 100.0) {
            state.SkipWithError("the import failed");
            return;
        }
        if (peer < 0 || parallelPeer < 0) {
            state.SkipWithError("gdal_translate or gdal2tiles.py failed");
            return;
        }
        state.SetIterationTime(importMs / 1000.0);
        state.counters["import_ms"] = importMs;
        state.counters["peer_ms"] = peer;
        state.counters["ratio"] = importMs / peer;
        state.counters["peer_all_cores_ms"] = parallelPeer;
        state.counters["ratio_all_cores"] = importMs / parallelPeer;
        state.counters["cores"] = cores;
        state.counters["peak_rss_growth_MB"] = double(peakGrowthKb) / 1024.0;
        state.counters["rss_kept_after_MB"] = double(keptKb) / 1024.0;
        state.counters["peer_peak_rss_MB"] = double(peerPeakKb) / 1024.0;
    }
}
BENCHMARK(BM_GeoPdfImportVsGdalTools)->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
