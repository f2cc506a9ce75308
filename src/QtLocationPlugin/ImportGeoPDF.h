#pragma once

#include "OrvLoggingCategory.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QThread>

#include <functional>
#include <memory>

ORV_DECLARE_LOGGING_CATEGORY(OrvGeoPdfImport)

class QTemporaryDir;
typedef void* GDALDatasetH;
typedef void* GDALDriverH;

/// Turns a georeferenced PDF into a pyramid of 256-pixel PNG tiles (z/x/y.png, XYZ rows)
/// with GDAL, on a worker thread of its own. Progress goes to the callback (on that
/// thread): 10.1 once rendered, then the tiles, 100 at the end, -1 on failure.
class ImportGeoPDF : public QObject
{
    Q_OBJECT

public:
    using Progress = std::function<void(double)>;

    ImportGeoPDF(const QString& pdfPath, const QString& outputDir, int minZoom, int maxZoom, Progress progress);
    ~ImportGeoPDF() override;

    /// Starts the import; false (with -1 reported) when another import is running.
    bool start();

    /// Tile of a point in spherical-Mercator metres (rows counted from the south).
    static void metersToTile(double mx, double my, int zoom, int& tx, int& ty);
    static void tileBounds(int tx, int ty, int zoom, double& minx, double& miny, double& maxx, double& maxy);

private slots:
    void _importGeoPdf();

private:
    bool _convertGeoPdfToGeoTif();
    bool _generateTilesFromTif();
    bool _generateBaseTiles(const double* gt, GDALDatasetH dataset);
    bool _generateOverviewTiles();
    bool _scaleRaster(const QString& tileFile, GDALDatasetH query, GDALDatasetH tile);
    bool _makeStagingDir();
    void _renameTiles();
    void _releaseMemory();
    void _report(double value);

    QString _pdfPath;
    // Where this import cuts its tiles (TMS rows): a folder of its own inside the tile
    // folder, from which they move into the tile folder itself under their XYZ rows.
    QString _outputDir;
    QString _tileDir;
    QString _tempTifPath;
    QString _tempPdfPath;
    int _lowestZoom;
    int _highestZoom;
    int _bandCount = 0;
    double _baseProgressSpan = 85.3;
    double _progressOffset = 5.0;
    double _lastProgress = 0;
    double _tileRanges[32][4] = {};
    int _failedTiles = 0;
    GDALDriverH _pngDriver = nullptr;
    QThread* _thread;
    std::unique_ptr<QTemporaryDir> _tempDir;
    std::unique_ptr<QTemporaryDir> _stagingDir;
    Progress _progressCallback;
    bool _holdsImportSlot = false;
};
