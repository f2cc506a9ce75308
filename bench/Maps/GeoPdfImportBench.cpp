// The GeoPDF import of a page of 8000 x 8000 pixels (a flat-coloured 188 KB PDF that GDAL
// writes itself, 0.05° a side) into tiles of zoom 12 and 13: its time, how far the
// process's resident memory rose while it ran and how much of that it still holds once
// the import has ended. Peer in the same run: GDAL's own tools doing the same job
// (gdal_translate rendering the page into a GeoTIFF, gdal2tiles.py cutting the same
// levels with Lanczos, one process), timed with the larger peak of the two processes.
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
    while (*last != 100.0 && *last != -1.0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    const QPointer<QThread> thread = importer->thread();
    importer->deleteLater();
    while (thread && !thread->isFinished()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QDir(out).removeRecursively();
    return *last;
}

void BM_GeoPdfImport(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.ready) {
        state.SkipWithError("gdal_create or gdal_translate failed (gdal-bin installed?)");
        return;
    }
    if (f.runs == 0 && import(f) != 100.0) { // GDAL's drivers loaded before the figures
        state.SkipWithError("the import failed");
        return;
    }
    qint64 peakGrowthKb = 0;
    qint64 keptKb = 0;
    for (auto _ : state) {
        restartPeakResident();
        const qint64 before = processStatusKb("VmRSS:");
        QElapsedTimer timer;
        timer.start();
        const double result = import(f);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (result != 100.0) {
            state.SkipWithError("the import failed");
            return;
        }
        peakGrowthKb = qMax(peakGrowthKb, processStatusKb("VmHWM:") - before);
        keptKb = qMax(keptKb, processStatusKb("VmRSS:") - before);
    }
    state.counters["peak_rss_growth_MB"] = double(peakGrowthKb) / 1024.0;
    state.counters["rss_kept_after_MB"] = double(keptKb) / 1024.0;
}
BENCHMARK(BM_GeoPdfImport)->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_GdalToolsPeer(benchmark::State& state)
{
    Fixture& f = fixture();
    const QString gdal2tiles = QStandardPaths::findExecutable(QStringLiteral("gdal2tiles.py"));
    if (!f.ready || gdal2tiles.isEmpty() || !QFile::exists(QStringLiteral("/usr/bin/time"))) {
        state.SkipWithError("gdal_translate, gdal2tiles.py or GNU time missing");
        return;
    }
    qint64 peakKb = 0;
    for (auto _ : state) {
        const QString tif = f.dir.filePath(QStringLiteral("peer.tif"));
        const QString out = f.dir.filePath(QStringLiteral("peer%1").arg(f.runs++));
        QElapsedTimer timer;
        timer.start();
        const bool ok = run(QStringLiteral("gdal_translate"), { "-q", "-of", "GTiff", f.pdf, tif }, &peakKb)
                        && run(gdal2tiles, { "-q", "-z", QStringLiteral("%1-%2").arg(kMinZoom).arg(kMaxZoom), "-r", "lanczos", "-w", "none",
                                             "--xyz", "--processes=1", tif, out },
                               &peakKb);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        QFile::remove(tif);
        QDir(out).removeRecursively();
        if (!ok) {
            state.SkipWithError("gdal_translate or gdal2tiles.py failed");
            return;
        }
    }
    state.counters["peak_rss_MB"] = double(peakKb) / 1024.0;
}
BENCHMARK(BM_GdalToolsPeer)->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
