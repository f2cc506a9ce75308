/*
 * Scans a folder of offline map tiles on a worker thread and publishes what it finds. update()
 * starts checkTilePath() on the thread pool; this tells the layout from the folder depth and
 * passes the path to the scanner for DTED or slippy-map folders. Both scanners skip and count bad
 * entries, and end in finish(), which builds the result. The result comes back through the watcher
 * to _checkTilePathFinished(), which stores it and emits the signals. The scan works on copies of
 * its arguments and touches no member, so a newer update() can abandon it at any time.
 */
#include "OfflineTileSet.h"

#include "OrvMapEngine.h"

#include <QtConcurrent/QtConcurrent>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtQml/QQmlEngine>

ORV_LOGGING_CATEGORY(OfflineTileSetLog, "OfflineTileSetLog")

namespace {

// Sorted by name: the first tile file sets the folder's format and the first subfolder its
// depth, so the file system's own order would make the same folder scan differently on
// another disk.
QStringList subDirs(const QString& path)
{
    return QDir(path).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

QStringList files(const QString& path)
{
    return QDir(path).entryList(QDir::Files, QDir::Name);
}

// cleanPath() also removes doubled separators, so a root with a trailing slash joins correctly.
QString joinPath(const QString& a, const QString& b)
{
    return QDir::cleanPath(a + QDir::separator() + b);
}

// Call this for accepted tiles only: it stretches the zoom, x and y ranges, and a rejected file
// must not widen them.
void updateTileSetInfo(const OfflineTileSet::TileInfo_t& tile, OfflineTileSet::TileSetInfo_t& info)
{
    info.numTiles++;
    info.maxZoom = qMax(info.maxZoom, tile.zoom);
    info.minZoom = qMin(info.minZoom, tile.zoom);
    info.maxX = qMax(info.maxX, tile.x);
    info.minX = qMin(info.minX, tile.x);
    info.maxY = qMax(info.maxY, tile.y);
    info.minY = qMin(info.minY, tile.y);
}

void updateDefaultZoom(OfflineTileSet::TileSetInfo_t& info, int requested)
{
    // Clamps the requested zoom to what the folder holds: with zooms 5 to 9, a request of 12 gives
    // 9 and one of 2 gives 5.
    info.defaultZoom = qMin(qMax(requested, info.minZoom), info.maxZoom);
    qCDebug(OfflineTileSetLog) << "_updateDefaultZoom: Default zoom:" << info.defaultZoom;
}

OfflineTileSet::TilePathResult finish(OfflineTileSet::TileSetInfo_t& info, QList<OfflineTileSet::TileInfo_t>& tiles,
                                      quint64 numErrors, int defaultZoom, const QString& path, const char* warning,
                                      const QString& emptyMessage)
{
    OfflineTileSet::TilePathResult result;
    result.numErrors = numErrors;
    // Without a tile the result keeps no tileSetInfo, which is how _checkTilePathFinished()
    // recognizes a failure. Returning here also keeps the clamp below from working on ranges that
    // no tile has set.
    if (info.numTiles == 0) {
        qCWarning(OfflineTileSetLog) << warning << path;
        result.errorMessage = emptyMessage;
        return result;
    }
    info.numErrors = static_cast<int>(numErrors);
    updateDefaultZoom(info, defaultZoom);
    result.tileSetInfo = info;
    result.tileInfoList = tiles;
    return result;
}

// Reads the layout zoom/x/y.extension. A name that is not a number is counted as an error and
// skipped with everything below it, so stray folders do not end the scan.
OfflineTileSet::TilePathResult processSlippyMap(const QString& path, int defaultZoom, bool collectTiles)
{
    const QString rootLabel = QDir::separator() + QFileInfo(path).fileName();
    OfflineTileSet::TileSetInfo_t info;
    info.format = OfflineTileSet::SlippyMap;
    info.path = path;
    QList<OfflineTileSet::TileInfo_t> tiles;
    quint64 numErrors = 0;
    const TileSource source(QStringLiteral("SlippyRGB"), QStringLiteral("Elevation"));
    const QChar sep = QDir::separator();

    for (const QString& z : subDirs(path)) {
        if (!OfflineTileSet::_containsOnlyDigits(z)) {
            qCWarning(OfflineTileSetLog) << "_processSlippyMapPath: Invalid zoom level: " << rootLabel + sep + z;
            numErrors++;
            continue;
        }
        const QString zPath = joinPath(path, z);
        for (const QString& x : subDirs(zPath)) {
            if (!OfflineTileSet::_containsOnlyDigits(x)) {
                qCWarning(OfflineTileSetLog) << "_processSlippyMapPath: Invalid tile x coordinate: " << rootLabel + sep + z + sep + x;
                numErrors++;
                continue;
            }
            const QString xPath = joinPath(zPath, x);
            for (const QString& f : files(xPath)) {
                const QString label = rootLabel + sep + z + sep + x + sep + f;
                // The base ends at the first dot and the suffix starts after the last: "7.hgt.png"
                // gives "7" and "png".
                const QString base = f.section(QLatin1Char('.'), 0, 0);
                const QString suffix = f.section(QLatin1Char('.'), -1);
                if (!OfflineTileSet::_containsOnlyDigits(base)) {
                    qCWarning(OfflineTileSetLog) << "_processSlippyMapPath: Invalid tile y coordinate: " << label;
                    numErrors++;
                    continue;
                }
                OfflineTileSet::TileInfo_t tile;
                tile.zoom = z.toInt();
                tile.x = x.toInt();
                tile.y = base.toInt();
                tile.hash = OrvMapEngine::getTileHash(source, tile.x, tile.y, tile.zoom);
                // The first file with a valid name fixes the extension for the whole set. If 1.jpg
                // comes first, a later 2.png is an error and is neither counted as a tile nor
                // listed.
                if (info.extension.isEmpty()) {
                    info.extension = suffix;
                } else if (suffix != info.extension) {
                    qCWarning(OfflineTileSetLog) << "_processSlippyMapPath: Inconsistent file format: " << label;
                    numErrors++;
                    continue;
                }
                updateTileSetInfo(tile, info);
                // Without collectTiles the ranges and counts are still complete; just the list
                // stays empty, which saves memory for large folders.
                if (collectTiles) {
                    tiles.append(tile);
                }
            }
        }
    }
    return finish(info, tiles, numErrors, defaultZoom, path, "_processSlippyMapPath: No valid tiles found in",
                  QStringLiteral("No valid tiles files found in specified directory"));
}

// Reads the layout longitude/latitude.dtN, such as e008/n47.dt2, one folder level less than a
// slippy map.
OfflineTileSet::TilePathResult processDted(const QString& path, int defaultZoom, bool collectTiles)
{
    // The patterns accept lower-case letters only, and they fix the number of digits that the
    // right() calls below rely on.
    static const QRegularExpression dirPattern(QStringLiteral("^(e|w)\\d{3}$"));
    static const QRegularExpression filePattern(QStringLiteral("^(n|s)\\d{2}.dt\\d$"));
    const QString rootLabel = QDir::separator() + QFileInfo(path).fileName();
    const QChar sep = QDir::separator();
    OfflineTileSet::TileSetInfo_t info;
    info.format = OfflineTileSet::DTED;
    info.path = path;
    QList<OfflineTileSet::TileInfo_t> tiles;
    quint64 numErrors = 0;
    const TileSource source(QStringLiteral("DTED"), QStringLiteral("Elevation"));

    for (const QString& d : subDirs(path)) {
        if (!dirPattern.match(d).hasMatch()) {
            qCWarning(OfflineTileSetLog) << "_processDTEDPath: Invalid directory: " << rootLabel + sep + d;
            numErrors++;
            continue;
        }
        for (const QString& f : files(joinPath(path, d))) {
            if (!filePattern.match(f).hasMatch()) {
                qCWarning(OfflineTileSetLog) << "_processDTEDPath: Invalid file: " << f;
                numErrors++;
                continue;
            }
            const QString base = f.section(QLatin1Char('.'), 0, 0);
            const QString suffix = f.section(QLatin1Char('.'), -1);
            OfflineTileSet::TileInfo_t tile;
            // West and south become negative: "w122" gives x -122 and "n47" gives y 47.
            tile.x = d.right(3).toInt() * (d.startsWith(QLatin1Char('e')) ? 1 : -1);
            tile.y = base.right(2).toInt() * (base.startsWith(QLatin1Char('n')) ? 1 : -1);
            // The level digit at the end of the extension takes the place of the zoom, so "dt2"
            // gives 2.
            tile.zoom = suffix.right(1).toInt();
            tile.hash = OrvMapEngine::getTileHash(source, tile.x, tile.y, tile.zoom);
            if (info.extension.isEmpty()) {
                info.extension = suffix;
            } else if (suffix != info.extension) {
                qCWarning(OfflineTileSetLog) << "_processDTEDPath: Inconsistent file format: " << rootLabel + sep + d + sep + f;
                numErrors++;
                break;
            }
            updateTileSetInfo(tile, info);
            if (collectTiles) {
                tiles.append(tile);
            }
        }
    }
    return finish(info, tiles, numErrors, defaultZoom, path, "_processDTEDPath: No valid tiles found in",
                  QStringLiteral("No valid tiles found in specified directory"));
}

} // namespace

OfflineTileSet::OfflineTileSet(DatasetType type, QObject* parent)
    : OfflineTileSetSeam(parent)
    , _type(type)
{
    // Registering the names lets queued signals and QVariant carry these types.
    qRegisterMetaType<TileInfo_t>("OfflineTileSet::TileInfo_t");
    qRegisterMetaType<TileSetInfo_t>("OfflineTileSet::TileSetInfo_t");
}

void OfflineTileSet::registerQmlType()
{
    static const int registered = qmlRegisterUncreatableType<OfflineTileSet>(
        "Orvane.OfflineTileSet", 1, 0, "OfflineTileSet", QStringLiteral("Reference only"));
    Q_UNUSED(registered)
}

OfflineTileSet::~OfflineTileSet()
{
    // A running scan reads nothing of this object (its arguments are copies); its
    // watcher goes with us and the result is dropped.
    if (_watcher) {
        _watcher->disconnect(this);
    }
}

// Returns at once; the outcome arrives later with tileSetChanged. A call during a running scan
// replaces it, and only the newest result is stored.
void OfflineTileSet::update(const QString& path, int defaultZoom, bool collectTiles)
{
    // Set before the old scan is dropped, so the object stays busy without a gap when one scan
    // replaces another.
    _setBusy(true);
    if (_watcher) {
        // A superseded scan runs to its end on the pool; its result is never used, and
        // the caller does not wait for it.
        qCDebug(OfflineTileSetLog) << "_update: cancelling exisiting job";
        // Must come before cancel(): once disconnected, the old watcher can no longer bring a
        // stale result to _checkTilePathFinished().
        _watcher->disconnect(this);
        _watcher->cancel();
        connect(_watcher, &QFutureWatcherBase::finished, _watcher, &QObject::deleteLater);
        // If the scan had already finished, its signal may have gone out before the connection
        // above was made, and the watcher would then stay until this object is destroyed. Calling
        // deleteLater() twice does no harm.
        if (_watcher->isFinished()) {
            _watcher->deleteLater();
        }
        _watcher = nullptr;
    }
    qCDebug(OfflineTileSetLog) << "_update: update tile set info for:" << path;
    _watcher = new QFutureWatcher<TilePathResult>(this);
    // Connected before setFuture(), so that even a scan that ends immediately is noticed.
    connect(_watcher, &QFutureWatcherBase::finished, this, &OfflineTileSet::_checkTilePathFinished);
    _watcher->setFuture(QtConcurrent::run(&OfflineTileSet::checkTilePath, static_cast<DatasetType>(_type), path, defaultZoom,
                                          collectTiles));
}

// Runs on a pool thread and must therefore stay free of members and signals; everything it learns
// goes into the returned result.
OfflineTileSet::TilePathResult OfflineTileSet::checkTilePath(DatasetType type, const QString& path, int defaultZoom,
                                                             bool collectTiles)
{
    TilePathResult result;
    // An empty path gives a result with neither tile set nor error message, while the other
    // failures carry a text.
    if (path.isEmpty()) {
        qCWarning(OfflineTileSetLog) << "_checkTilePath: empty path";
        return result;
    }
    if (!QFileInfo(path).isDir()) {
        qCWarning(OfflineTileSetLog) << "_checkTilePath: Directory does not exist:" << path;
        result.errorMessage = QStringLiteral("Directory does not exist");
        return result;
    }
    switch (_getDatasetFormat(path)) {
    case DTED:
        // DTED files hold heights and no pictures, so an imagery set refuses them. Slippy-map
        // folders are accepted for every type.
        if (type == Imagery) {
            qCWarning(OfflineTileSetLog) << "_checkTilePath: Imagery tile set cannot be DTED format:" << path;
            result.errorMessage = QStringLiteral("Imagery tile set cannot be DTED format");
            return result;
        }
        return processDted(path, defaultZoom, collectTiles);
    case SlippyMap:
        return processSlippyMap(path, defaultZoom, collectTiles);
    default:
        result.errorMessage = QStringLiteral("No valid tile set found in specified directory");
        return result;
    }
}

// Judges by folder depth alone: e008/n47.dt2 has one level and counts as DTED, 3/4/5.png has two
// and counts as a slippy map. A folder without subfolders is neither. File names are checked later
// by the scanners.
OfflineTileSet::DatasetFormat OfflineTileSet::_getDatasetFormat(const QString& path)
{
    const int depth = _dirDepth(path);
    qCDebug(OfflineTileSetLog) << "_getDatasetFormat: root dir depth:" << depth;
    if (depth == 1) {
        return DTED;
    }
    if (depth == 2) {
        return SlippyMap;
    }
    return None;
}

int OfflineTileSet::_dirDepth(const QString& path)
{
    int depth = 0;
    QString current = QFileInfo(path).absoluteFilePath();
    QStringList dirs = subDirs(current);
    // Follows the first subfolder by name at each level and ignores its siblings, so a stray
    // folder that sorts first can decide the format. Counting stops at 2, which keeps the walk
    // short; deeper trees also report 2.
    while (!dirs.isEmpty() && depth < 2) {
        depth++;
        current = joinPath(current, dirs.first());
        dirs = subDirs(current);
    }
    return depth;
}

// Tells whether a folder or file name can serve as a tile number. Signs, spaces and letters fail,
// so "-3" is refused.
bool OfflineTileSet::_containsOnlyDigits(const QString& text)
{
    static const QRegularExpression digits(QStringLiteral("^\\d*$"));
    return digits.match(text).hasMatch() && text.toInt() >= 0;
}

void OfflineTileSet::_checkTilePathFinished()
{
    // A cancelled future holds no result to read, so this test must come before result().
    if (!_watcher || _watcher->isCanceled()) {
        return;
    }
    const TilePathResult result = _watcher->result();
    // A failed scan replaces the earlier set too: both the info and the list come from the new
    // result, so old tiles do not remain beside a new error message.
    _tileSetInfo = result.tileSetInfo;
    _tileInfoList = result.tileInfoList;
    if (_tileSetInfo) {
        qCInfo(OfflineTileSetLog) << "_checkTilePathFinished: success, invalid tiles: " << result.numErrors << "/"
                                  << _tileSetInfo->numTiles;
    } else {
        qCInfo(OfflineTileSetLog) << "_checkTilePathFinished: no valid tiles found";
    }
    _errorMessage = result.errorMessage;
    // The new data and the error text are in place before the first signal, so a listener to
    // busyChanged or tileSetChanged reads the finished state and may call update() again.
    _setBusy(false);
    emit tileSetChanged();
}

void OfflineTileSet::_setBusy(const bool& busy)
{
    // Signals real changes only: an update() that replaces a running scan sends no second
    // busyChanged.
    if (busy != _busy) {
        _busy = busy;
        emit busyChanged();
    }
}
