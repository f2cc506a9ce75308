/*
 * Turns a GeoPDF page into a pyramid of 256-pixel PNG tiles on a thread of its own. The PDF is
 * rendered to a GeoTIFF with an added opaque band, the TIFF is warped to EPSG:3857, the highest
 * zoom is cut from the warped raster, and each lower zoom is put together from the tiles one zoom
 * higher. Rows are counted from the south until _renameTiles flips them on the way from the
 * staging folder to the tile folder. The order is fixed, as each step reads what the one before it
 * left. Progress goes to the callback, ending with 100 or -1.
 */
#include "ImportGeoPDF.h"

#include "Utility/OrvImageBound.h"

#include <limits>

#include <cpl_conv.h>
#include <cpl_string.h>
#include <gdal.h>
#include <gdal_alg.h>
#include <gdalwarper.h>
#include <ogr_srs_api.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>

#include <atomic>
#include <cmath>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

ORV_LOGGING_CATEGORY(OrvGeoPdfImport, "OrvGeoPdfImport")

namespace {

// Metres per pixel at zoom 0: the 256 pixels of the single tile span 40075016.69 m, twice
// kOriginShift.
constexpr double kInitialResolution = 156543.03392804097;
// Distance in metres from the middle of the Web Mercator square to its edge. Adding it moves the
// origin to the south-west corner, so tile numbers start at 0 there.
constexpr double kOriginShift = 20037508.342789244;
constexpr int kTileSize = 256;
// Base tiles are first read at four times the tile size, then scaled down from 1024 to 256.
constexpr int kBaseQuerySize = 1024;
// Compared by address in _generateOverviewTiles, so that failure has to be set from this constant
// and not from a literal with the same text.
constexpr const char* kNoTargetBand = "dstBand was null!";

// One import at a time: a second one would write into the same tile folder.
std::atomic_bool s_importRunning { false };

// Metres per pixel, halved with each zoom: 156543.03 at 0, 78271.52 at 1, 39135.76 at 2.
double resolution(int zoom)
{
    return kInitialResolution / std::pow(2.0, zoom);
}

// Two windows that belong together: rx, ry, rxsize and rysize are pixels of the source raster; wx,
// wy, wxsize and wysize are the place in the query image that they fill.
struct Query
{
    int rx, ry, rxsize, rysize, wx, wy, wxsize, wysize;
};

// Works out which raster pixels cover the given bounds and where they go in a square of querySize
// pixels; a querySize of 0 takes the raster window's own size. Both windows are cut in the same
// proportion at the raster's edges, so the scale is kept. Bounds that miss the raster give sizes
// of zero or less, which the caller must check before reading.
Query geoQuery(const double* gt, int rasterWidth, int rasterHeight, double ulx, double uly, double lrx, double lry, int querySize)
{
    Query q {};
    // The cast cuts off the fraction, so the small addition keeps a quotient just below a whole
    // number from losing a pixel: 41.9999 becomes 42.0009 and gives 42, not 41.
    q.rx = static_cast<int>((ulx - gt[0]) / gt[1] + 0.001);
    q.ry = static_cast<int>((uly - gt[3]) / gt[5] + 0.001);
    // Sizes are rounded to the nearest pixel, so 199.6 gives 200.
    q.rxsize = static_cast<int>((lrx - ulx) / gt[1] + 0.5);
    q.rysize = static_cast<int>((lry - uly) / gt[5] + 0.5);
    q.wxsize = querySize ? querySize : q.rxsize;
    q.wysize = querySize ? querySize : q.rysize;
    q.wx = 0;
    // The tile reaches past the west edge. With rx = -50, rxsize = 200 and wxsize = 1024, f is
    // 0.25: wx becomes 256, wxsize 768, rxsize 150 and rx 0. f has to be worked out before rx and
    // rxsize change.
    if (q.rx < 0) {
        const double f = static_cast<double>(-q.rx) / q.rxsize;
        q.wx = static_cast<int>(q.wxsize * f);
        q.wxsize -= q.wx;
        q.rxsize -= static_cast<int>(q.rxsize * f);
        q.rx = 0;
    }
    // The tile reaches past the east edge. On a raster 1000 pixels wide, rx = 900 and rxsize = 200
    // leave 100 pixels, and wxsize drops from 1024 to 512. wxsize goes first because it needs the
    // uncut rxsize.
    if (q.rx + q.rxsize > rasterWidth) {
        q.wxsize = static_cast<int>(q.wxsize * (static_cast<double>(rasterWidth - q.rx) / q.rxsize));
        q.rxsize = rasterWidth - q.rx;
    }
    q.wy = 0;
    // gt[5] is negative in a north-up raster, so rows grow to the south and a negative ry means
    // that the tile reaches past the north edge.
    if (q.ry < 0) {
        const double f = static_cast<double>(-q.ry) / q.rysize;
        q.wy = static_cast<int>(q.wysize * f);
        q.wysize -= q.wy;
        q.rysize -= static_cast<int>(q.rysize * f);
        q.ry = 0;
    }
    if (q.ry + q.rysize > rasterHeight) {
        q.wysize = static_cast<int>(q.wysize * (static_cast<double>(rasterHeight - q.ry) / q.rysize));
        q.rysize = rasterHeight - q.ry;
    }
    return q;
}

// Makes a square in-memory image whose pixels start at zero, so parts that nothing is written to
// stay empty. Returns null on failure; otherwise the caller has to close it.
GDALDatasetH memDataset(int size, int bands)
{
    GDALDriverH mem = GDALGetDriverByName("MEM");
    if (!mem) {
        qCWarning(OrvGeoPdfImport) << "Error: Unable to get MEM driver from GDAL";
        return nullptr;
    }
    GDALDatasetH dataset = GDALCreate(mem, "", size, size, bands, GDT_Byte, nullptr);
    if (!dataset) {
        qCWarning(OrvGeoPdfImport) << "Error: Unable to create a new dataset with GDAL..." << CPLGetLastErrorMsg();
    }
    return dataset;
}

} // namespace

// Both zooms are clamped to 0..31, the levels that _generateTilesFromTif works out ranges for, and
// swapped if they come in the wrong order: 18 and 12 become 12 and 18. _tileDir keeps the final
// folder, while _outputDir is later pointed at the staging folder.
ImportGeoPDF::ImportGeoPDF(const QString& pdfPath, const QString& outputDir, int minZoom, int maxZoom, Progress progress)
    : _pdfPath(pdfPath)
    , _outputDir(outputDir)
    , _tileDir(outputDir)
    , _lowestZoom(qBound(0, minZoom, 31))
    , _highestZoom(qBound(0, maxZoom, 31))
    , _thread(new QThread())
    , _progressCallback(std::move(progress))
{
    if (_lowestZoom > _highestZoom) {
        std::swap(_lowestZoom, _highestZoom);
    }
    CPLSetConfigOption("GDAL_DEBUG", "ON");
    // The drivers must be registered before GDALOpen and GDALGetDriverByName can find them.
    GDALAllRegister();
    // The object moves into its own thread, so the slot tied to the started signal runs there and
    // not in the thread that calls start().
    moveToThread(_thread);
    connect(_thread, &QThread::started, this, &ImportGeoPDF::_importGeoPdf);
}

ImportGeoPDF::~ImportGeoPDF()
{
    if (_thread->isRunning()) {
        _thread->quit();
    }
    // The thread object goes once its loop has ended.
    connect(_thread, &QThread::finished, _thread, &QObject::deleteLater);
    // A thread that is not running sends no finished signal to trigger its deletion, so it is
    // asked for here.
    if (!_thread->isRunning()) {
        _thread->deleteLater();
    }
    // Only the object that took the slot may free it; an import that was refused would otherwise
    // open the way while another one is still at work.
    if (_holdsImportSlot) {
        s_importRunning = false;
    }
}

// Claims the one import slot and starts the thread. True means started, not done: the outcome
// comes through the callback. If the slot is taken, the callback gets -1 in the caller's thread
// before this returns.
bool ImportGeoPDF::start()
{
    bool expected = false;
    // Tests and sets in one atomic step; with a separate check, two objects could both find the
    // slot free.
    if (!s_importRunning.compare_exchange_strong(expected, true)) {
        qCWarning(OrvGeoPdfImport) << "A GeoPDF import is already running";
        _report(-1.0);
        return false;
    }
    _holdsImportSlot = true;
    _thread->start(QThread::InheritPriority);
    return true;
}

// Calls the callback directly in the current thread, which is the import thread for everything but
// a refused start.
void ImportGeoPDF::_report(double value)
{
    if (_progressCallback) {
        _progressCallback(value);
    }
}

// Runs the import from start to end in the import thread. The result stays -1 unless each step
// succeeds and no tile has failed; a step that fails is logged, and all paths come out at the same
// cleanup below.
void ImportGeoPDF::_importGeoPdf()
{
    double result = -1.0;
    // Temporary files in a folder of this import's own, not at guessable names.
    _tempDir = std::make_unique<QTemporaryDir>();
    if (!_tempDir->isValid()) {
        qCWarning(OrvGeoPdfImport) << "Failed to create a temporary folder";
    } else if (!_makeStagingDir()) {
        qCWarning(OrvGeoPdfImport) << "Failed to create a folder for the new tiles in" << _tileDir;
    } else {
        _tempPdfPath = _tempDir->filePath(QStringLiteral("source.pdf"));
        _tempTifPath = _tempDir->filePath(QStringLiteral("source.tif"));
        if (!_convertGeoPdfToGeoTif()) {
            qCWarning(OrvGeoPdfImport) << "Failed to Create Geo TIFF file. Exiting...";
        } else {
            // The GeoTIFF holds all that is needed from here on, so the disk space of the PDF copy
            // is given back before the tiles are cut.
            QFile::remove(_tempPdfPath);
            if (!_generateTilesFromTif()) {
                qCWarning(OrvGeoPdfImport) << "Failed to Generate Tiles from Geo TIFF File. Exiting...";
            } else {
                qCDebug(OrvGeoPdfImport) << "Renaming tiles to XYZ format...";
                _renameTiles();
                // A pyramid with tiles missing is a failure, not a finished import.
                if (_failedTiles > 0) {
                    qCWarning(OrvGeoPdfImport) << _failedTiles << "tiles could not be made";
                } else {
                    result = 100.0;
                }
            }
        }
    }
    // Resetting the two folder objects deletes the folders with what is left in them. This has to
    // come after _renameTiles, which takes the tiles out of the staging folder.
    _tempDir.reset();
    _stagingDir.reset();
    _releaseMemory();
    // The next import may start as soon as this one has reported its end.
    s_importRunning = false;
    _holdsImportSlot = false;
    _report(result);
}

// The rendered page, its copy and GDAL's cached blocks of both are hundreds of megabytes
// for a large page; all are freed once the datasets are closed, but the allocator keeps
// what this thread freed for its next allocations: the import hands it back to the system.
void ImportGeoPDF::_releaseMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

// Renders the page into a GeoTIFF with the PDF's bands plus one more, and carries the georeference
// over. A PDF without a projection passes here and is turned down by _generateTilesFromTif for its
// missing CRS.
bool ImportGeoPDF::_convertGeoPdfToGeoTif()
{
    if (!QFile::copy(_pdfPath, _tempPdfPath)) {
        qCWarning(OrvGeoPdfImport) << "Error: copying PDF file to temporary location...";
        return false;
    }
    GDALDatasetH pdf = GDALOpen(_tempPdfPath.toLocal8Bit().constData(), GA_ReadOnly);
    if (!pdf) {
        qCWarning(OrvGeoPdfImport) << "Failed to open the PDF file:" << CPLGetLastErrorMsg();
        return false;
    }
    GDALDriverH gtiff = GDALGetDriverByName("GTiff");
    if (!gtiff) {
        qCWarning(OrvGeoPdfImport) << "GTiff driver not available:" << CPLGetLastErrorMsg();
        GDALClose(pdf);
        return false;
    }
    const int bands = GDALGetRasterCount(pdf);
    const int width = GDALGetRasterXSize(pdf);
    const int height = GDALGetRasterYSize(pdf);
    // The page is rendered whole and copied a band at a time: a page larger than any
    // image the program takes is refused before anything is rendered.
    if (const Result<void> fits = image_bound::checkSize(QSize(width, height), 4, image_bound::kImage); !fits) {
        qCWarning(OrvGeoPdfImport) << "Failed to open the PDF file:" << fits.error().toString();
        GDALClose(pdf);
        return false;
    }
    // Marks the extra band as alpha in the TIFF; with three colour bands it is band 4.
    char** options = CSLSetNameValue(nullptr, "ALPHA", "YES");
    GDALDatasetH tif = GDALCreate(gtiff, _tempTifPath.toLocal8Bit().constData(), width, height, bands + 1, GDT_Byte, options);
    CSLDestroy(options);
    if (!tif) {
        qCWarning(OrvGeoPdfImport) << "GDAL Create failed - " << CPLGetLastErrorMsg();
        GDALClose(pdf);
        return false;
    }
    // Holds one band and is used again for the next. The cast comes before the product, because
    // width * height could overflow an int.
    std::vector<GByte> buffer(static_cast<size_t>(width) * height);
    for (int band = 1; band <= bands; ++band) {
        // Cleared for each band, so that a failed read cannot leave the previous band's pixels to
        // be written.
        std::fill(buffer.begin(), buffer.end(), 0);
        if (GDALRasterIO(GDALGetRasterBand(pdf, band), GF_Read, 0, 0, width, height, buffer.data(), width, height, GDT_Byte, 0, 0)
            != CE_None) {
            qCWarning(OrvGeoPdfImport) << "RasterIO() Error Reading PDF dataset... :" << CPLGetLastErrorMsg();
        }
        if (GDALRasterIO(GDALGetRasterBand(tif, band), GF_Write, 0, 0, width, height, buffer.data(), width, height, GDT_Byte, 0, 0)
            != CE_None) {
            qCWarning(OrvGeoPdfImport) << "RasterIO() Error Creating TIFF dataset... :" << CPLGetLastErrorMsg();
        }
    }
    GDALRasterBandH alpha = GDALGetRasterBand(tif, bands + 1);
    if (!alpha) {
        qCWarning(OrvGeoPdfImport) << "Unable to get RasterBand for TIF file '" << _tempTifPath << ", Error:" << CPLGetLastErrorMsg();
        GDALClose(tif);
        GDALClose(pdf);
        return false;
    }
    // The whole page is made opaque, its blank parts included.
    std::fill(buffer.begin(), buffer.end(), 255);
    if (GDALRasterIO(alpha, GF_Write, 0, 0, width, height, buffer.data(), width, height, GDT_Byte, 0, 0) != CE_None) {
        qCWarning(OrvGeoPdfImport) << "Failed to create alpha band with error:" << CPLGetLastErrorNo();
    }
    double gt[6];
    if (GDALGetGeoTransform(pdf, gt) == CE_None) {
        GDALSetGeoTransform(tif, gt);
    }
    GDALSetProjection(tif, GDALGetProjectionRef(pdf));
    // Closing writes out what GDAL still holds in its cache; _generateTilesFromTif opens the same
    // file anew and needs it complete.
    GDALClose(tif);
    GDALClose(pdf);
    qCDebug(OrvGeoPdfImport) << "Successfully created tif file.";
    _report(10.1);
    return true;
}

// Converts EPSG:3857 metres to a tile column and row counted from the south-west corner. A point
// on a border goes to the lower tile: at zoom 1, mx = 0 gives px = 256, and ceil(1) - 1 is 0. The
// outermost west or south edge gives -1, so the caller has to clamp.
void ImportGeoPDF::metersToTile(double mx, double my, int zoom, int& tx, int& ty)
{
    const double px = (mx + kOriginShift) / resolution(zoom);
    const double py = (my + kOriginShift) / resolution(zoom);
    tx = static_cast<int>(std::ceil(px / kTileSize) - 1);
    ty = static_cast<int>(std::ceil(py / kTileSize) - 1);
}

// The reverse of metersToTile, giving a tile's edges in metres. Row numbers grow to the north: at
// zoom 1, tile 0, 0 runs from -20037508.34 to 0 on both axes and is the south-west quarter.
void ImportGeoPDF::tileBounds(int tx, int ty, int zoom, double& minx, double& miny, double& maxx, double& maxy)
{
    minx = kTileSize * tx * resolution(zoom) - kOriginShift;
    miny = kTileSize * ty * resolution(zoom) - kOriginShift;
    maxx = kTileSize * (tx + 1) * resolution(zoom) - kOriginShift;
    maxy = kTileSize * (ty + 1) * resolution(zoom) - kOriginShift;
}

// Warps the GeoTIFF to EPSG:3857, works out which tiles it touches at each zoom, and runs the base
// and overview steps. Tiles that cannot be saved are counted in _failedTiles, which _importGeoPdf
// looks at, so a true result alone does not mean a full pyramid.
bool ImportGeoPDF::_generateTilesFromTif()
{
    qCDebug(OrvGeoPdfImport) << "Generating tiles from tiff";
    // With a staging folder in place this check passes; it catches the missing tile folder that
    // _makeStagingDir lets through.
    if (!QDir(_outputDir).exists()) {
        qCWarning(OrvGeoPdfImport) << "Invalid output directory for TIFF. (" << _outputDir << "). Creating directory";
        QDir().mkpath(_outputDir);
        return false;
    }
    GDALDatasetH tif = GDALOpen(_tempTifPath.toLocal8Bit().constData(), GA_ReadOnly);
    if (!tif) {
        qCWarning(OrvGeoPdfImport) << "Failed to open TIF input file: " << _tempTifPath;
        return false;
    }
    const char* sourceWkt = GDALGetProjectionRef(tif);
    if (!sourceWkt || !*sourceWkt) {
        qCWarning(OrvGeoPdfImport) << "Failed to get source CRS.";
        GDALClose(tif);
        return false;
    }
    OGRSpatialReferenceH target = OSRNewSpatialReference(nullptr);
    OSRImportFromEPSG(target, 3857);
    char* targetWkt = nullptr;
    OSRExportToWkt(target, &targetWkt);
    // GDAL's warp kernel works on every core: each block of the warped raster is split
    // by rows among the threads, and every output pixel is worked out as on one thread,
    // so the tiles are the same. GDAL's own GDAL_NUM_THREADS option, where the user sets
    // it, says how many threads instead. GDAL gives a thread no fewer than its chunk of
    // pixels (65536 by default), as many as a whole block of the warped raster (512 x
    // 128): with chunks of 8 rows of a block every thread gets a share. Set for this
    // thread alone, which is the one that reads the warped raster.
    CPLSetThreadLocalConfigOption("WARP_THREAD_CHUNK_SIZE", "4096");
    // Runs on every return below, so the setting does not outlast this function in the thread.
    const auto chunkReset = qScopeGuard([] { CPLSetThreadLocalConfigOption("WARP_THREAD_CHUNK_SIZE", nullptr); });
    GDALWarpOptions* warpOptions = GDALCreateWarpOptions();
    warpOptions->papszWarpOptions = CSLSetNameValue(warpOptions->papszWarpOptions, "NUM_THREADS",
                                                    CPLGetConfigOption("GDAL_NUM_THREADS", "ALL_CPUS"));
    // Nothing is warped yet: the virtual dataset computes its pixels when _generateBaseTiles reads
    // them, which is why the chunk setting must still hold then. The error threshold of 0.0 asks
    // for the exact transform instead of an approximation.
    GDALDatasetH warped = GDALAutoCreateWarpedVRT(tif, sourceWkt, targetWkt, GRA_Lanczos, 0.0, warpOptions);
    // The new dataset keeps its own copy of the options, so they can be freed at once, whether or
    // not it was made.
    GDALDestroyWarpOptions(warpOptions);
    CPLFree(targetWkt);
    OSRDestroySpatialReference(target);
    if (!warped) {
        qCWarning(OrvGeoPdfImport) << "Failed to reproject dataset.";
        GDALClose(tif);
        return false;
    }
    // Sizes the in-memory images of both tile steps, so it has to be set before they run.
    _bandCount = GDALGetRasterCount(warped);
    double gt[6];
    if (GDALGetGeoTransform(warped, gt) != CE_None) {
        qCWarning(OrvGeoPdfImport) << "Failed to get GeoTransform.";
        GDALClose(warped);
        GDALClose(tif);
        return false;
    }
    const int width = GDALGetRasterXSize(warped);
    const int height = GDALGetRasterYSize(warped);
    // A range is stored for each of the 32 levels as west, south, east and north tile number, both
    // ends included.
    for (int z = 0; z < 32; ++z) {
        const double ominx = gt[0];
        const double omaxx = gt[0] + width * gt[1];
        const double omaxy = gt[3];
        // Uses the pixel width for the height too, which holds because GDAL's suggested warp
        // output has square pixels.
        const double ominy = gt[3] - height * gt[1];
        int minx, miny, maxx, maxy;
        metersToTile(ominx, ominy, z, minx, miny);
        metersToTile(omaxx, omaxy, z, maxx, maxy);
        // 2^z - 1 in 64 bits: at zoom 31 the int form overflows.
        const int last = static_cast<int>(qMin<qint64>((qint64(1) << z) - 1, std::numeric_limits<int>::max()));
        // metersToTile gives -1 for a raster that starts at the edge of the grid, and numbers past
        // the grid for one that reaches over it; both are brought back to 0 and last. At zoom 3
        // last is 7.
        _tileRanges[z][0] = qMax(0, minx);
        _tileRanges[z][1] = qMax(0, miny);
        _tileRanges[z][2] = qMin(last, maxx);
        _tileRanges[z][3] = qMin(last, maxy);
    }
    // Base tiles take the progress from 5 to 90.3, and the overview step goes on from where they
    // ended.
    _baseProgressSpan = 85.3;
    _progressOffset = 5.0;
    if (!_generateBaseTiles(gt, warped)) {
        qCWarning(OrvGeoPdfImport) << "Failed to generate base tiles.";
    }
    qCDebug(OrvGeoPdfImport) << "Now generating overview tiles...";
    if (!_generateOverviewTiles()) {
        qCWarning(OrvGeoPdfImport) << "Failed to generate overview tiles.";
    }
    GDALClose(tif);
    GDALClose(warped);
    return true;
}

// Cuts the highest zoom out of the warped raster, row by row from the north. A tile that cannot be
// saved is logged and counted and the loop goes on, so the result is true either way.
bool ImportGeoPDF::_generateBaseTiles(const double* gt, GDALDatasetH dataset)
{
    const int z = _highestZoom;
    const int minx = static_cast<int>(_tileRanges[z][0]);
    const int miny = static_cast<int>(_tileRanges[z][1]);
    const int maxx = static_cast<int>(_tileRanges[z][2]);
    const int maxy = static_cast<int>(_tileRanges[z][3]);
    // Both range ends are included, hence the + 1: columns 4 to 6 and rows 2 to 3 make 3 * 2 = 6
    // tiles. The cast has the product worked out in double, not int.
    const double total = static_cast<double>(maxx - minx + 1) * (maxy - miny + 1);
    const int width = GDALGetRasterXSize(dataset);
    const int height = GDALGetRasterYSize(dataset);
    int done = 0;
    double last = 0;
    for (int ty = maxy; ty >= miny; --ty) {
        for (int tx = minx; tx <= maxx; ++tx) {
            const QString folder = QStringLiteral("%1/%2/%3").arg(_outputDir).arg(z).arg(tx);
            QDir().mkpath(folder);
            const QString tileFile = QStringLiteral("%1/%2.png").arg(folder).arg(ty);
            double bminx, bminy, bmaxx, bmaxy;
            tileBounds(tx, ty, z, bminx, bminy, bmaxx, bmaxy);
            // The tile's upper left corner is bminx, bmaxy and its lower right bmaxx, bminy, since
            // geoQuery counts raster rows from the north.
            const Query q = geoQuery(gt, width, height, bminx, bmaxy, bmaxx, bminy, kBaseQuerySize);
            GDALDatasetH tile = memDataset(kTileSize, _bandCount);
            GDALDatasetH query = memDataset(kBaseQuerySize, _bandCount);
            // If the tile has no raster pixels under it nothing is read, and it is saved with all
            // its bands at zero.
            if (tile && query && q.wxsize > 0 && q.wysize > 0 && q.rxsize > 0 && q.rysize > 0) {
                std::vector<GByte> buffer(static_cast<size_t>(q.wxsize) * q.wysize);
                for (int band = 1; band <= _bandCount; ++band) {
                    // The resampling from raster window to query window happens in this read; the
                    // write below copies pixel for pixel.
                    if (GDALRasterIO(GDALGetRasterBand(dataset, band), GF_Read, q.rx, q.ry, q.rxsize, q.rysize, buffer.data(),
                                     q.wxsize, q.wysize, GDT_Byte, 0, 0)
                        != CE_None) {
                        qCWarning(OrvGeoPdfImport) << "GDALRasterIO Read Error: " << CPLGetLastErrorMsg();
                    }
                    if (GDALRasterIO(GDALGetRasterBand(query, band), GF_Write, q.wx, q.wy, q.wxsize, q.wysize, buffer.data(),
                                     q.wxsize, q.wysize, GDT_Byte, 0, 0)
                        != CE_None) {
                        qCWarning(OrvGeoPdfImport) << "GDALRasterIO Write Error: " << CPLGetLastErrorMsg();
                    }
                }
            }
            // _scaleRaster takes the driver from this member and refuses to work while it is null.
            _pngDriver = GDALGetDriverByName("PNG");
            if (!tile || !query || !_scaleRaster(tileFile, query, tile)) {
                qCWarning(OrvGeoPdfImport) << "Failed to save scaled tile: " << tileFile;
                _failedTiles++;
            }
            if (tile) {
                GDALClose(tile);
            }
            if (query) {
                GDALClose(query);
            }
            ++done;
            last = _progressOffset + _baseProgressSpan * done / total;
            _report(last);
        }
    }
    _lastProgress = last;
    qCDebug(OrvGeoPdfImport) << "Finished generating base tiles...";
    return true;
}

// Builds the lower zooms one after the other, from the highest down, since each level reads the
// files that the round before it wrote. With a single zoom there is nothing to build.
bool ImportGeoPDF::_generateOverviewTiles()
{
    _progressOffset = _lastProgress;
    const int zTop = _highestZoom;
    const double total = (_tileRanges[zTop][2] - _tileRanges[zTop][0] + 1) * (_tileRanges[zTop][3] - _tileRanges[zTop][1] + 1);
    if (_highestZoom - 1 < _lowestZoom) {
        return true;
    }
    int done = 0;
    for (int z = _highestZoom - 1; z >= _lowestZoom; --z) {
        const int minx = static_cast<int>(_tileRanges[z][0]);
        const int miny = static_cast<int>(_tileRanges[z][1]);
        const int maxx = static_cast<int>(_tileRanges[z][2]);
        const int maxy = static_cast<int>(_tileRanges[z][3]);
        // Range of the next finer level, used to tell a child that was never cut from one that
        // should be there.
        const double* child = _tileRanges[z + 1];
        for (int ty = maxy; ty >= miny; --ty) {
            for (int tx = minx; tx <= maxx; ++tx) {
                const QString folder = QStringLiteral("%1/%2/%3").arg(_outputDir).arg(z).arg(tx);
                QDir().mkpath(folder);
                const QString tileFile = QStringLiteral("%1/%2.png").arg(folder).arg(ty);
                // Room for four children, two by two: 512 by 512 pixels.
                GDALDatasetH query = memDataset(2 * kTileSize, _bandCount);
                GDALDatasetH tile = memDataset(kTileSize, _bandCount);
                bool ok = query && tile;
                // A tile covers columns 2 * tx and 2 * tx + 1, and rows likewise: tile 5, 3 is
                // made of columns 10 and 11 and rows 6 and 7. If either image could not be made,
                // ok is false and both loops are skipped.
                for (int y = 2 * ty; ok && y <= 2 * ty + 1; ++y) {
                    for (int x = 2 * tx; ok && x <= 2 * tx + 1; ++x) {
                        // No file was cut outside the finer level's range; that quarter of the
                        // query image stays at zero.
                        if (x < child[0] || x > child[2] || y < child[1] || y > child[3]) {
                            continue;
                        }
                        const QString childPath = QStringLiteral("%1/%2/%3/%4.png").arg(_outputDir).arg(z + 1).arg(x).arg(y);
                        GDALDatasetH childSet = GDALOpen(childPath.toLocal8Bit().constData(), GA_ReadOnly);
                        if (!childSet) {
                            qCWarning(OrvGeoPdfImport) << "Failed to open tile: " << childPath;
                            if (query) GDALClose(query);
                            if (tile) GDALClose(tile);
                            return false;
                        }
                        // The northern child (higher TMS row) goes on top.
                        const int tileposx = (x - 2 * tx) * kTileSize;
                        // For ty = 3, row 7 gets offset 0 and row 6 gets 256.
                        const int tileposy = (y == 2 * ty + 1) ? 0 : kTileSize;
                        std::vector<GByte> buffer(static_cast<size_t>(kTileSize) * kTileSize);
                        const int childBands = GDALGetRasterCount(childSet);
                        const char* failure = nullptr;
                        for (int band = 1; band <= childBands && !failure; ++band) {
                            // Null if the child has more bands than the query image, which is
                            // checked below before the write.
                            GDALRasterBandH dstBand = GDALGetRasterBand(query, band);
                            if (GDALRasterIO(GDALGetRasterBand(childSet, band), GF_Read, 0, 0, kTileSize, kTileSize, buffer.data(),
                                             kTileSize, kTileSize, GDT_Byte, 0, 0)
                                != CE_None) {
                                failure = "Failed to read raster data from:";
                            } else if (!dstBand) {
                                failure = kNoTargetBand;
                            } else if (GDALRasterIO(dstBand, GF_Write, tileposx, tileposy, kTileSize, kTileSize, buffer.data(), kTileSize,
                                                    kTileSize, GDT_Byte, 0, 0)
                                       != CE_None) {
                                failure = "Failed to write raster data to query dataset for tile:";
                            }
                        }
                        GDALClose(childSet);
                        if (failure) {
                            // The levels below are built from this one: the step ends here.
                            if (failure == kNoTargetBand) {
                                qCWarning(OrvGeoPdfImport) << failure;
                            } else {
                                qCWarning(OrvGeoPdfImport) << failure << childPath;
                            }
                            _failedTiles++;
                            GDALClose(query);
                            GDALClose(tile);
                            return false;
                        }
                    }
                }
                _pngDriver = GDALGetDriverByName("PNG");
                if (!ok || !_scaleRaster(tileFile, query, tile)) {
                    qCWarning(OrvGeoPdfImport) << "Failed to save scaled tile: " << tileFile << ":" << CPLGetLastErrorMsg();
                    _failedTiles++;
                }
                if (query) GDALClose(query);
                if (tile) GDALClose(tile);
                ++done;
                // Divides by the number of base tiles: with 16 of them, the fourth overview tile
                // stands 13.7 * 4 / 16, about 3.4, above the base step's end.
                _lastProgress = _progressOffset + (99.0 - _baseProgressSpan) * done / total;
                _report(_lastProgress);
            }
        }
    }
    return true;
}

// Shrinks query band by band into tile with a Lanczos filter and saves the result as a PNG. The
// sizes come from the datasets: 1024 to 256 for base tiles, 512 to 256 for overviews. The tile's
// folder must exist already.
bool ImportGeoPDF::_scaleRaster(const QString& tileFile, GDALDatasetH query, GDALDatasetH tile)
{
    if (!query) {
        qCWarning(OrvGeoPdfImport) << "Failed to scale raster: dsquery was null.";
        return false;
    }
    if (!tile) {
        qCWarning(OrvGeoPdfImport) << "Failed to scale raster: dstile was null.";
        return false;
    }
    if (!_pngDriver) {
        qCWarning(OrvGeoPdfImport) << "Failed to scale raster: pngDriver was null.";
        return false;
    }
    const QFileInfo info(tileFile);
    if (!info.absoluteDir().exists()) {
        qCWarning(OrvGeoPdfImport) << "Failed to scale raster: input directory does not exist: " << info.absolutePath();
        return false;
    }
    for (int band = 1; band <= GDALGetRasterCount(tile); ++band) {
        GDALRasterBandH target = GDALGetRasterBand(tile, band);
        // Treats the tile's band as an overview of the query's band, which makes GDAL fill it with
        // the reduced image.
        if (GDALRegenerateOverviews(GDALGetRasterBand(query, band), 1, &target, "LANCZOS", nullptr, nullptr) != CE_None) {
            qCWarning(OrvGeoPdfImport) << "GDALRegenerateOverviews error on band " << band << ": " << CPLGetLastErrorMsg();
            return false;
        }
    }
    // GDAL's PNG driver writes a file by copying a finished dataset and cannot create an empty one
    // to fill, so the tile has to be complete in memory first.
    GDALDatasetH png = GDALCreateCopy(_pngDriver, tileFile.toLocal8Bit().constData(), tile, FALSE, nullptr, nullptr, nullptr);
    if (!png) {
        qCWarning(OrvGeoPdfImport) << "Failed to create PNG file: " << CPLGetLastErrorMsg();
        return false;
    }
    // Closing finishes the file, which the next lower zoom opens by name.
    GDALClose(png);
    return true;
}

// The tile folder holds the pyramids of earlier imports, in XYZ rows: this import's own
// tiles, still in TMS rows, must neither be renumbered with them nor replace one of them
// under a name that is not yet theirs. They are cut in a hidden folder of their own in the
// tile folder (the same file system, and not taken for tiles by a scan of it).
bool ImportGeoPDF::_makeStagingDir()
{
    if (!QFileInfo(_tileDir).isDir()) {
        // The tile generation reports the missing folder.
        return true;
    }
    // QTemporaryDir replaces the XXXXXX with letters that make the name unique, and deletes the
    // folder along with the object.
    _stagingDir = std::make_unique<QTemporaryDir>(QDir(_tileDir).filePath(QStringLiteral(".import-XXXXXX")));
    if (!_stagingDir->isValid()) {
        return false;
    }
    // From here on the tile steps write to the staging folder; _tileDir alone still names the real
    // one.
    _outputDir = _stagingDir->path();
    return true;
}

// Moves the tiles to the tile folder and turns the row numbers round, since they are cut with row
// 0 in the south and XYZ has it in the north: at zoom 3 row 2 becomes 7 - 2 = 5, at zoom 0 row 0
// stays 0. Columns keep their numbers.
void ImportGeoPDF::_renameTiles()
{
    for (int z = _lowestZoom; z <= _highestZoom; ++z) {
        const QDir zoomDir(QStringLiteral("%1/%2").arg(_outputDir).arg(z));
        if (!zoomDir.exists()) {
            qCWarning(OrvGeoPdfImport) << "Can't convert the tiles to XYZ format: Zoom level directory does not exist:"
                                       << zoomDir.absolutePath();
            continue;
        }
        const int maxY = static_cast<int>(std::pow(2.0, z)) - 1;
        for (const QString& column : zoomDir.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QDir columnDir(zoomDir.filePath(column));
            const QString target = QStringLiteral("%1/%2/%3").arg(_tileDir).arg(z).arg(column);
            // The column may be new to the tile folder, and a rename does not create folders.
            QDir().mkpath(target);
            for (const QString& file : columnDir.entryList({ QStringLiteral("*.png") }, QDir::Files)) {
                bool ok = false;
                // The name before the last dot is the row, so 12.png gives 12. A name that is no
                // number stays in the staging folder and goes with it.
                const int y = file.left(file.lastIndexOf(QLatin1Char('.'))).toInt(&ok);
                if (!ok) {
                    qCWarning(OrvGeoPdfImport) << "Failed to parse Y coordinate from file name:" << file;
                    continue;
                }
                // An earlier import's tile of the same place gives way to this one's.
                const QString flipped = QStringLiteral("%1/%2.png").arg(target).arg(maxY - y);
                // QFile::rename does not overwrite an existing file, so the old tile has to be
                // removed first.
                QFile::remove(flipped);
                QFile::rename(columnDir.filePath(file), flipped);
            }
        }
    }
}
