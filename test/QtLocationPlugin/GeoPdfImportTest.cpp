#include "ImportGeoPDF.h"
#include "MapEnvironment.h"
#include "Utility/PeakResidentMemory.h"

#include <QtCore/QDirIterator>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtTest/QtTest>

#include <cpl_conv.h>

#include <atomic>
#include <mutex>

// The GeoPDF import against PDFs that GDAL itself writes from a picture whose north half
// is red and south half blue.
class GeoPdfImportTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pyramidInXyzRows();
    void secondSheetLeavesTheFirstInPlace();
    void oneImportAtATime();
    void missingFileFails();
    void pageLargerThanAnyImageIsRefused();
    void memoryIsReleasedAfterTheImport();
    void warpOnEveryCoreMakesTheSameTiles();
    void tileArithmetic();

private:
    QString _makePdf(const QString& name, double west, double north, double east, double south);
    static bool _run(const QString& program, const QStringList& args);
    static double _import(const QString& pdf, const QString& out, int minZoom, int maxZoom);
    static QStringList _tilesDifferingFrom(const QString& reference, const QString& tiles);
    struct Run
    {
        std::mutex mutex;
        QList<double> values;
        void add(double v)
        {
            std::lock_guard<std::mutex> lock(mutex);
            values << v;
        }
        double last()
        {
            std::lock_guard<std::mutex> lock(mutex);
            return values.isEmpty() ? 0 : values.last();
        }
    };

    QTemporaryDir _dir;
};

bool GeoPdfImportTest::_run(const QString& program, const QStringList& args)
{
    QProcess process;
    process.start(program, args);
    return process.waitForFinished(60000) && process.exitCode() == 0;
}

void GeoPdfImportTest::initTestCase()
{
    if (QStandardPaths::findExecutable("gdal_translate").isEmpty()) {
        QSKIP("gdal-bin is not installed");
    }
}

QString GeoPdfImportTest::_makePdf(const QString& name, double west, double north, double east, double south)
{
    QImage image(256, 256, QImage::Format_RGB32);
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            image.setPixel(x, y, y < 128 ? qRgb(220, 20, 20) : qRgb(20, 20, 220));
        }
    }
    const QString png = _dir.filePath(name + ".png");
    const QString tif = _dir.filePath(name + ".tif");
    const QString pdf = _dir.filePath(name + ".pdf");
    image.save(png);
    if (!_run("gdal_translate", { "-q", "-of", "GTiff", "-a_srs", "EPSG:4326", "-a_ullr", QString::number(west),
                                  QString::number(north), QString::number(east), QString::number(south), png, tif })
        || !_run("gdal_translate", { "-q", "-of", "PDF", tif, pdf })) {
        return QString();
    }
    return pdf;
}

void GeoPdfImportTest::pyramidInXyzRows()
{
    // Across the equator: at zoom 1 the raster covers rows 0 and 1 of one column,
    // which the renumbering swaps.
    const QString pdf = _makePdf("equator", 10, 20, 40, -20);
    QVERIFY(!pdf.isEmpty());
    const QString out = _dir.filePath("tiles");
    QDir().mkpath(out);
    Run run;
    auto* importer = new ImportGeoPDF(pdf, out, 1, 2, [&run](double v) { run.add(v); });
    QVERIFY(importer->start());
    QTRY_VERIFY_WITH_TIMEOUT(run.last() == 100.0 || run.last() == -1.0, 60000);
    QCOMPARE(run.last(), 100.0);
    QVERIFY(run.values.contains(10.1));
    importer->deleteLater();

    // XYZ row 0 is north (red), row 1 south (blue).
    const QImage north(out + "/1/1/0.png");
    const QImage south(out + "/1/1/1.png");
    QVERIFY(!north.isNull() && !south.isNull());
    const auto opaqueColour = [](const QImage& image, bool wantRed) {
        for (int y = 0; y < image.height(); y += 4) {
            for (int x = 0; x < image.width(); x += 4) {
                const QRgb p = image.pixel(x, y);
                if (qAlpha(p) > 200) {
                    return wantRed ? qRed(p) > qBlue(p) : qBlue(p) > qRed(p);
                }
            }
        }
        return false;
    };
    QVERIFY(opaqueColour(north, true));
    QVERIFY(opaqueColour(south, false));
    QVERIFY(QFile::exists(out + "/2"));
    // Nothing left behind under guessable names.
    QVERIFY(QDir(QDir::tempPath()).entryList({ "tempOrvGeoPDF_*" }).isEmpty());
}

// The import's last report (0 when it never ended, -1 when it could not start), once its
// importer and thread are gone.
double GeoPdfImportTest::_import(const QString& pdf, const QString& out, int minZoom, int maxZoom)
{
    auto run = std::make_shared<Run>();
    auto* importer = new ImportGeoPDF(pdf, out, minZoom, maxZoom, [run](double v) { run->add(v); });
    if (!importer->start()) {
        delete importer;
        return -1.0;
    }
    QTest::qWaitFor([run]() { return run->last() == 100.0 || run->last() == -1.0; }, 120000);
    const QPointer<QThread> thread = importer->thread();
    importer->deleteLater();
    QTest::qWaitFor([&thread]() { return !thread || thread->isFinished(); }, 10000);
    return run->last();
}

// The tiles (z/x/y.png) of the reference pyramid that the other folder lacks or shows
// otherwise: each sampled pixel is clear, red or blue; a tile may differ in a few pixels
// (the two resample differently), not in a tenth of them.
QStringList GeoPdfImportTest::_tilesDifferingFrom(const QString& reference, const QString& tiles)
{
    enum Kind { Clear, Red, Blue };
    const auto kind = [](QRgb p) { return qAlpha(p) < 128 ? Clear : (qRed(p) > qBlue(p) ? Red : Blue); };
    QStringList differing;
    QDirIterator it(reference, { QStringLiteral("*.png") }, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString name = QDir(reference).relativeFilePath(it.next());
        const QImage expected = QImage(it.filePath()).convertToFormat(QImage::Format_ARGB32);
        const QImage actual = QImage(QDir(tiles).filePath(name)).convertToFormat(QImage::Format_ARGB32);
        if (actual.size() != expected.size()) {
            differing << name + QStringLiteral(" (missing)");
            continue;
        }
        int samples = 0;
        int other = 0;
        for (int y = 0; y < expected.height(); y += 2) {
            for (int x = 0; x < expected.width(); x += 2) {
                ++samples;
                other += kind(expected.pixel(x, y)) != kind(actual.pixel(x, y)) ? 1 : 0;
            }
        }
        if (other * 10 > samples) {
            differing << QStringLiteral("%1 (%2 of %3 pixels)").arg(name).arg(other).arg(samples);
        }
    }
    return differing;
}

// Two sheets side by side, imported one after the other into the same tile folder: the
// second renumbers only its own rows, and the first sheet's tiles are still where GDAL's
// own tiler puts them.
void GeoPdfImportTest::secondSheetLeavesTheFirstInPlace()
{
    const QString gdal2tiles = QStandardPaths::findExecutable(QStringLiteral("gdal2tiles.py"));
    if (gdal2tiles.isEmpty()) {
        QSKIP("gdal2tiles.py (gdal-bin) is not installed");
    }
    const QString west = _makePdf("sheetWest", 10, 42, 11, 40);
    const QString east = _makePdf("sheetEast", 12, 42, 13, 40);
    QVERIFY(!west.isEmpty() && !east.isEmpty());
    const QString out = _dir.filePath("sheets");
    QDir().mkpath(out);
    QCOMPARE(_import(west, out, 8, 9), 100.0);
    QCOMPARE(_import(east, out, 8, 9), 100.0);

    for (const QString& pdf : { west, east }) {
        const QString reference = _dir.filePath(QFileInfo(pdf).baseName() + QStringLiteral("-gdal"));
        QVERIFY(_run(gdal2tiles, { "-q", "--xyz", "-z", "8-9", "-r", "near", "-w", "none", pdf, reference }));
        QVERIFY(!QDir(reference + "/9").entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
        const QStringList differing = _tilesDifferingFrom(reference, out);
        QVERIFY2(differing.isEmpty(), qPrintable(QFileInfo(pdf).baseName() + ": " + differing.join(QStringLiteral(", "))));
    }
    // Nothing of the imports' own work is left in the folder.
    QCOMPARE(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), (QStringList { "8", "9" }));
}

void GeoPdfImportTest::oneImportAtATime()
{
    const QString pdf = _makePdf("second", 20, 40.5, 20.5, 40);
    QVERIFY(!pdf.isEmpty());
    const QString out = _dir.filePath("tiles2");
    QDir().mkpath(out);
    Run first;
    Run second;
    QObject* running = MapEnvironment::startGeoPdfImport(pdf, out, 8, 11, [&first](double v) { first.add(v); });
    QVERIFY(running);
    QObject* refused = MapEnvironment::startGeoPdfImport(pdf, out, 8, 11, [&second](double v) { second.add(v); });
    QVERIFY(!refused);
    QCOMPARE(second.last(), -1.0);
    QTRY_VERIFY_WITH_TIMEOUT(first.last() == 100.0, 60000);
    running->deleteLater();
    // Once it is done the next one may start.
    QTest::qWait(100);
    QObject* next = MapEnvironment::startGeoPdfImport(pdf, out, 8, 8, [&second](double v) { second.add(v); });
    QVERIFY(next);
    QTRY_VERIFY_WITH_TIMEOUT(second.last() == 100.0, 60000);
    next->deleteLater();
    QTest::qWait(100);
}

// A page of 9000 x 9000 pixels in a PDF of some 240 KB: it would be rendered whole
// (324 MB at 4 bytes a pixel) before a tile is cut. Refused before anything is rendered.
void GeoPdfImportTest::pageLargerThanAnyImageIsRefused()
{
    const QString tif = _dir.filePath("large.tif");
    const QString pdf = _dir.filePath("large.pdf");
    QVERIFY(_run("gdal_create", { "-of", "GTiff", "-ot", "Byte", "-outsize", "9000", "9000", "-bands", "3", "-burn", "200",
                                  "-co", "COMPRESS=DEFLATE", "-a_srs", "EPSG:4326", "-a_ullr", "8", "48", "9", "47", tif }));
    QVERIFY(_run("gdal_translate", { "-q", "-of", "PDF", "-co", "COMPRESS=DEFLATE", tif, pdf }));
    Run run;
    auto* importer = new ImportGeoPDF(pdf, _dir.filePath("tiles4"), 1, 2, [&run](double v) { run.add(v); });
    QVERIFY(importer->start());
    QTRY_VERIFY_WITH_TIMEOUT(run.last() == 100.0 || run.last() == -1.0, 120000);
    QCOMPARE(run.last(), -1.0);
    // Ended before the page became a GeoTIFF.
    QVERIFY(!run.values.contains(10.1));
    importer->deleteLater();
    QTest::qWait(100);
}

// A page of 4000 x 4000 pixels from a PDF of some 50 KB: rendered and copied it takes a
// few hundred megabytes while the import runs. Once the import has ended the process
// holds what it held before (the first import of the run has loaded GDAL's drivers).
void GeoPdfImportTest::memoryIsReleasedAfterTheImport()
{
    const QString first = _makePdf("warm", 20, 40.5, 20.5, 40);
    QVERIFY(!first.isEmpty());
    const QString tif = _dir.filePath("page.tif");
    const QString pdf = _dir.filePath("page.pdf");
    QVERIFY(_run("gdal_create", { "-of", "GTiff", "-ot", "Byte", "-outsize", "4000", "4000", "-bands", "3", "-burn", "200",
                                  "-co", "COMPRESS=DEFLATE", "-a_srs", "EPSG:4326", "-a_ullr", "8", "47.05", "8.05", "47", tif }));
    QVERIFY(_run("gdal_translate", { "-q", "-of", "PDF", "-co", "COMPRESS=DEFLATE", tif, pdf }));
    const auto import = [this](const QString& file, const QString& folder, int zoom) {
        const QString out = _dir.filePath(folder);
        QDir().mkpath(out);
        return _import(file, out, zoom, zoom);
    };
    QCOMPARE(import(first, "warm", 8), 100.0);

    restartPeakResident();
    const qint64 before = processStatusKb("VmRSS:") * 1024;
    QCOMPARE(import(pdf, "page", 12), 100.0);
    const qint64 peak = peakResidentBytes() - before;
    const qint64 kept = processStatusKb("VmRSS:") * 1024 - before;
    qInfo() << "while importing" << (peak >> 20) << "MB more, after it" << (kept >> 20) << "MB more";
    // It did take its memory: the page alone is 64 MB a band.
    QVERIFY(peak > qint64(100) << 20);
#if !defined(__SANITIZE_ADDRESS__)
    // (The address sanitizer keeps what is freed in its quarantine and returns none of it to
    // the system, so what the import leaves behind is the plain build's to check.)
    QVERIFY2(kept < qint64(32) << 20, qPrintable(QStringLiteral("%1 MB kept").arg(kept >> 20)));
#endif
    QVERIFY(QFile::exists(_dir.filePath("page/12")));
}

// The warp runs on every core; the tiles must be those of a warp on one thread, pixel for
// pixel. The page is a detailed picture (stripes, a gradient, noise) reprojected from
// geographic coordinates, so that the Lanczos kernel sees edges everywhere, and tiles of
// two zoom levels are made (the base level and one overview level).
void GeoPdfImportTest::warpOnEveryCoreMakesTheSameTiles()
{
    QImage image(1500, 1200, QImage::Format_RGB32);
    quint32 noise = 12345;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            noise = noise * 1103515245u + 12345u;
            const int stripe = ((x + 2 * y) / 7) % 2 ? 230 : 30;
            image.setPixel(x, y, qRgb(stripe, (x * 255) / image.width(), int(noise >> 24)));
        }
    }
    const QString png = _dir.filePath("detail.png");
    const QString tif = _dir.filePath("detail.tif");
    const QString pdf = _dir.filePath("detail.pdf");
    QVERIFY(image.save(png));
    QVERIFY(_run("gdal_translate", { "-q", "-of", "GTiff", "-a_srs", "EPSG:4326", "-a_ullr", "8.0", "47.06", "8.075", "47.0", png, tif }));
    QVERIFY(_run("gdal_translate", { "-q", "-of", "PDF", tif, pdf }));

    // GDAL's own option holds the warp to one thread for the reference tiles.
    const QString oneThread = _dir.filePath("oneThread");
    const QString everyCore = _dir.filePath("everyCore");
    QDir().mkpath(oneThread);
    QDir().mkpath(everyCore);
    CPLSetConfigOption("GDAL_NUM_THREADS", "1");
    const double single = _import(pdf, oneThread, 14, 15);
    CPLSetConfigOption("GDAL_NUM_THREADS", nullptr);
    QCOMPARE(single, 100.0);
    QCOMPARE(_import(pdf, everyCore, 14, 15), 100.0);

    const auto tiles = [this](const QString& folder) {
        QStringList found;
        QDirIterator it(_dir.filePath(folder), { "*.png" }, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            found << it.next().mid(_dir.filePath(folder).size());
        }
        found.sort();
        return found;
    };
    const QStringList reference = tiles("oneThread");
    QVERIFY(reference.size() > 20);
    QVERIFY(!reference.filter("/14/").isEmpty());
    QCOMPARE(tiles("everyCore"), reference);
    int withContent = 0;
    for (const QString& tile : reference) {
        const QImage one(_dir.filePath("oneThread") + tile);
        const QImage every(_dir.filePath("everyCore") + tile);
        QVERIFY2(!one.isNull() && !every.isNull(), qPrintable(tile));
        QVERIFY2(one.convertToFormat(QImage::Format_ARGB32) == every.convertToFormat(QImage::Format_ARGB32), qPrintable(tile));
        withContent += qAlpha(one.pixel(128, 128)) > 0 ? 1 : 0;
    }
    // Not a comparison of empty tiles.
    QVERIFY(withContent > 10);
}

void GeoPdfImportTest::missingFileFails()
{
    Run run;
    auto* importer = new ImportGeoPDF(_dir.filePath("none.pdf"), _dir.filePath("tiles3"), 3, 4, [&run](double v) { run.add(v); });
    QVERIFY(importer->start());
    QTRY_COMPARE_WITH_TIMEOUT(run.last(), -1.0, 20000);
    importer->deleteLater();
    QTest::qWait(100);
}

void GeoPdfImportTest::tileArithmetic()
{
    int tx = 0;
    int ty = 0;
    ImportGeoPDF::metersToTile(1.0, 1.0, 1, tx, ty);
    QCOMPARE(tx, 1);
    QCOMPARE(ty, 1);
    ImportGeoPDF::metersToTile(-1.0, -1.0, 1, tx, ty);
    QCOMPARE(tx, 0);
    QCOMPARE(ty, 0);
    double minx, miny, maxx, maxy;
    ImportGeoPDF::tileBounds(0, 0, 0, minx, miny, maxx, maxy);
    QVERIFY(qAbs(minx + 20037508.342789244) < 1e-6);
    QVERIFY(qAbs(maxy - 20037508.342789244) < 1e-6);
}

QTEST_MAIN(GeoPdfImportTest)
#include "GeoPdfImportTest.moc"
