/*
 * Holds one engine, built on first use, that turns map cache work into tasks for a cache worker
 * and passes the worker's signals on to the rest of the program. At start-up init() removes old
 * cache folders, settles where the database lives and only then queues the init task. After that
 * the worker's size reports drive pruning of the default tile set, while a timer and explicit
 * requests drive the internet test; a flag for each keeps track of work under way. The remaining
 * code builds tile keys, keeps the cache limits in QSettings and formats sizes for display.
 */
#include "OrvMapEngine.h"

#include "OrvCachedTileSet.h"

#include "AppSettings.h"
#include "FactEnvironment.h"
#include "SettingsManager.h"

#include <QtCore/QDir>
#include <QtCore/QLocale>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>

namespace {

OrvMapEngine* kMapEngine = nullptr;

const char* kMaxDiskCacheKey = "MaxDiskCache";
const char* kMaxMemCacheKey = "MaxMemoryCache";
// Applied both on reading and on writing, so a larger value already stored in the settings is cut
// down as well.
constexpr quint32 kMaxMemCacheLimit = 1024;

// Null while there is no settings manager. Callers then use their defaults: tiles are stored and
// the internet is really tested.
AppSettings* appSettings()
{
    SettingsManager* settings = FactEnvironment::instance()->settingsManager();
    return settings ? settings->appSettings() : nullptr;
}

} // namespace

// Stays outside the anonymous namespace because Q_INIT_RESOURCE does not work inside a namespace.
static void initMapResources()
{
    // The map library is static: its resources are registered by hand.
    Q_INIT_RESOURCE(maps_resources);
}

OrvMapEngine* getOrvMapEngine()
{
    if (!kMapEngine) {
        kMapEngine = new OrvMapEngine();
    }
    return kMapEngine;
}

void destroyMapEngine()
{
    delete kMapEngine;
    // Without the reset, the next getOrvMapEngine() would return the deleted engine instead of
    // building a new one.
    kMapEngine = nullptr;
}

OrvMapEngine::OrvMapEngine()
    : _cacheFile(QStringLiteral("orvMapCache.db"))
    , _urlFactory(new UrlFactory())
    , _userAgent(QStringLiteral("Mozilla/5.0 (X11; Linux i586; rv:31.0) Gecko/20100101 Firefox/31.0"))
{
    initMapResources();
    // Queued signals copy their arguments through the meta-type system, so these types must be
    // registered before any such signal is delivered.
    qRegisterMetaType<OrvMapTask::TaskType>("OrvMapTask::TaskType");
    qRegisterMetaType<OrvTile>("OrvTile");
    qRegisterMetaType<QList<OrvTile>>("QList<OrvTile>");
    qRegisterMetaType<QList<OrvCachedTileSet*>>("QList<OrvCachedTileSet*>");
    qRegisterMetaType<OrvCachedTileSet*>("OrvCachedTileSet*");
    qRegisterMetaType<QSet<quint64>>("QSet<quint64>");
    connect(&_worker, &OrvCacheWorker::updateTotals, this, &OrvMapEngine::_updateTotals);
    connect(&_worker, &OrvCacheWorker::internetStatus, this, &OrvMapEngine::_internetStatus);
    connect(&_worker, &OrvCacheWorker::tilesSaved, this, &OrvMapEngine::tilesSaved, Qt::QueuedConnection);
    connect(&_internetTimer, &QTimer::timeout, this, &OrvMapEngine::_testInternet);
    // The first timed test comes a minute after construction; until some test answers, the
    // internet counts as reachable.
    _internetTimer.start(60000);
}

OrvMapEngine::~OrvMapEngine()
{
    // The worker has to come to a stop before the factory and the engine's members are destroyed.
    _worker.quit();
    _worker.wait();
    delete _urlFactory;
}

void OrvMapEngine::init()
{
    const QString cacheRoot = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    // Only the versions listed here are looked for. kCacheVersion must never be among them, or the
    // live cache would be wiped at every start.
    for (const int version : { 55, 100, 300, 301, 302, 303, 304 }) {
        const QString oldCache = cacheRoot + QStringLiteral("/OrvMapCache%1").arg(version);
        if (QDir(oldCache).exists()) {
            _cacheWasReset = true;
            _wipeDirectory(oldCache);
        }
    }
    QString cacheDir = cacheRoot + QStringLiteral("/OrvMapCache%1").arg(kCacheVersion);
    // mkpath also succeeds when the folder already exists. If both this folder and the one under
    // the home directory fail, the path is left empty and the worker gets no database file.
    if (!QDir::root().mkpath(cacheDir)) {
        qWarning() << "Could not create mapping disk cache directory: " << cacheDir;
        cacheDir = QDir::homePath() + QStringLiteral("/.orvmapscache/");
        if (!QDir::root().mkpath(cacheDir)) {
            qWarning() << "Could not create mapping disk cache directory: " << cacheDir;
            cacheDir.clear();
        }
    }
    _cachePath = cacheDir;
    if (!_cachePath.isEmpty()) {
        _worker.setDatabaseFile(_cachePath + QStringLiteral("/") + _cacheFile);
        qDebug() << "Map Cache in:" << _cachePath << "/" << _cacheFile;
    } else {
        qCritical() << "Could not find suitable map cache directory.";
    }
    // Queued after setDatabaseFile() so that the path is in place when the task runs, and queued
    // even when no folder was found.
    _worker.enqueueTask(new OrvInitTask());
}

// Deletes depth first, since rmdir only removes an empty folder. A missing folder counts as
// success; the first entry that can't be removed ends the wipe and leaves the rest in place.
bool OrvMapEngine::_wipeDirectory(const QString& dirPath)
{
    QDir dir(dirPath);
    if (!dir.exists()) {
        return true;
    }
    const QFileInfoList entries = dir.entryInfoList(QDir::NoDotAndDotDot | QDir::System | QDir::Hidden | QDir::AllDirs
                                                        | QDir::Files,
                                                    QDir::DirsFirst);
    for (const QFileInfo& info : entries) {
        // A link to a folder is removed as a link. Following it would delete files outside the
        // cache.
        const bool removed = info.isDir() && !info.isSymLink() ? _wipeDirectory(info.absoluteFilePath())
                                                               : QFile::remove(info.absoluteFilePath());
        if (!removed) {
            return false;
        }
    }
    return dir.rmdir(dirPath);
}

bool OrvMapEngine::cacheTile(const TileSource& type, const QString& hash, const QByteArray& image, const QString& format,
                             quint64 set)
{
    if (!persistenceEnabled()) {
        return false;
    }
    // The task owns the tile and deletes it in its destructor.
    auto* tile = new OrvCacheTile(hash, image, format, type, set);
    return _worker.enqueueTask(new OrvSaveTileTask(tile));
}

bool OrvMapEngine::cacheTile(const TileSource& type, int x, int y, int z, const QByteArray& image, const QString& format,
                             quint64 set)
{
    return cacheTile(type, getTileHash(type, x, y, z), image, format, set);
}

bool OrvMapEngine::persistenceEnabled()
{
    AppSettings* settings = appSettings();
    return !(settings && settings->disableAllPersistence()->rawValue().toBool());
}

namespace {

// Writes value as width decimal digits, zero-padded, and moves out past them; false where
// printf's zero-padded form would differ (a negative value, or more digits than width).
bool putZeroPadded(QChar*& out, int value, int width)
{
    if (value < 0) {
        return false;
    }
    // Digits are filled from the right: 42 in width 3 gives "042". With 1234 in width 3, "234" is
    // written and 1 is left over, so the result is false and out has not moved.
    QChar* const end = out + width;
    for (QChar* digit = end; digit != out;) {
        *--digit = QChar(char16_t(u'0' + value % 10));
        value /= 10;
    }
    if (value != 0) {
        return false;
    }
    out = end;
    return true;
}

} // namespace

QString OrvMapEngine::getTileHash(int mapId, int x, int y, int z)
{
    // Asked for every terrain sample of every leg: the common case is written digit by
    // digit, the rest as printf writes "%010d%08d%08d%03d".
    QString hash(29, Qt::Uninitialized);
    QChar* out = hash.data();
    if (putZeroPadded(out, mapId, 10) && putZeroPadded(out, x, 8) && putZeroPadded(out, y, 8) && putZeroPadded(out, z, 3)) {
        return hash;
    }
    // Replaces whatever was partly written above. An x of -1 becomes "-0000001", and a number
    // wider than its field makes the key longer than 29 characters.
    return QString::asprintf("%010d%08d%08d%03d", mapId, x, y, z);
}

namespace {

// Zoom 0 becomes 1 and zoom 30 becomes 23. getTileHash() does not clamp, so its keys carry the
// zoom exactly as given.
int clampZoom(int zoom)
{
    return qBound(1, zoom, 23);
}

} // namespace

OrvTileSet OrvMapEngine::getTileCount(int zoom, double topleftLon, double topleftLat, double bottomRightLon,
                                      double bottomRightLat, const TileSource& type) const
{
    return _urlFactory->getTileCount(clampZoom(zoom), topleftLon, topleftLat, bottomRightLon, bottomRightLat, type);
}

double OrvMapEngine::tileX2long(int x, int zoom, const TileSource& type) const
{
    return _urlFactory->tileX2long(type, x, clampZoom(zoom));
}

double OrvMapEngine::tileY2lat(int y, int zoom, const TileSource& type) const
{
    return _urlFactory->tileY2lat(type, y, clampZoom(zoom));
}

ProviderMap OrvMapEngine::getImageryProviderList(bool online) const
{
    return online ? _urlFactory->getOnlineImageryProviderTable() : _urlFactory->getImageryProviderTable();
}

ProviderMap OrvMapEngine::getElevationProviderList(bool online) const
{
    return online ? _urlFactory->getOnlineElevationProviderTable() : _urlFactory->getElevationProviderTable();
}

// In megabytes, as _updateTotals() uses it. Zero in the member means not read yet, so a stored
// zero is read again on each call.
quint32 OrvMapEngine::getMaxDiskCache()
{
    if (!_maxDiskCache) {
        _maxDiskCache = QSettings().value(kMaxDiskCacheKey, 1024).toUInt();
    }
    return _maxDiskCache;
}

// Starts no prune itself: a lower limit takes effect with the next totals from the worker.
void OrvMapEngine::setMaxDiskCache(quint32 size)
{
    QSettings().setValue(kMaxDiskCacheKey, size);
    _maxDiskCache = size;
}

quint32 OrvMapEngine::getMaxMemCache()
{
    if (!_maxMemCache) {
        _maxMemCache = QSettings().value(kMaxMemCacheKey, 128).toUInt();
    }
    if (_maxMemCache > kMaxMemCacheLimit) {
        _maxMemCache = kMaxMemCacheLimit;
    }
    return _maxMemCache;
}

void OrvMapEngine::setMaxMemCache(quint32 size)
{
    size = qMin(size, kMaxMemCacheLimit);
    QSettings().setValue(kMaxMemCacheKey, size);
    _maxMemCache = size;
}

// Units step by 1024: 1000 gives "1000" without a unit and 1536 gives "1.5kB", with the locale's
// decimal sign. Rounding comes after the unit is chosen, so 1048575 shows as 1024.0kB, not 1.0MB.
QString OrvMapEngine::bigSizeToString(quint64 size)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    if (size < 1024) {
        return locale.toString(size);
    }
    if (size < 1024ULL * 1024) {
        return locale.toString(static_cast<double>(size) / 1024.0, 'f', 1) + QStringLiteral("kB");
    }
    if (size < 1024ULL * 1024 * 1024) {
        return locale.toString(static_cast<double>(size) / (1024.0 * 1024), 'f', 1) + QStringLiteral("MB");
    }
    if (size < 1024ULL * 1024 * 1024 * 1024) {
        return locale.toString(static_cast<double>(size) / (1024.0 * 1024 * 1024), 'f', 1) + QStringLiteral("GB");
    }
    return locale.toString(static_cast<double>(size) / (1024.0 * 1024 * 1024 * 1024), 'f', 1) + QStringLiteral("TB");
}

// Takes megabytes, not bytes: 1536 gives "1.50 GB".
QString OrvMapEngine::storageFreeSizeToString(quint64 size_MB)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    if (size_MB < 1024) {
        return locale.toString(static_cast<double>(size_MB), 'f', 0) + QStringLiteral(" MB");
    }
    if (size_MB < 1024 * 1024) {
        return locale.toString(static_cast<double>(size_MB) / 1024.0, 'f', 2) + QStringLiteral(" GB");
    }
    return locale.toString(static_cast<double>(size_MB) / (1024.0 * 1024), 'f', 2) + QStringLiteral(" TB");
}

QString OrvMapEngine::numberToString(quint64 number)
{
    return QLocale().toString(number);
}

void OrvMapEngine::_updateTotals(quint32 totaltiles, quint64 totalsize, quint32 defaulttiles, quint64 defaultsize)
{
    emit updateTotals(totaltiles, totalsize, defaulttiles, defaultsize);
    // The cast comes first because a 32-bit product would wrap to 0 at a limit of 4096 MB.
    const quint64 maxSize = static_cast<quint64>(getMaxDiskCache()) * 1024 * 1024;
    // Only the default set is measured against the limit, not the total. With a limit of 1024 MB
    // (1073741824 bytes) and 1100000000 bytes held, the prune is asked for 26258176 bytes.
    if (!_pruneInProgress && defaultsize > maxSize) {
        _pruneInProgress = true;
        auto* task = new OrvPruneCacheTask(defaultsize - maxSize);
        connect(task, &OrvPruneCacheTask::pruned, this, &OrvMapEngine::_pruned);
        // A prune that fails must not block every later one.
        connect(task, &OrvMapTask::error, this, &OrvMapEngine::_pruned);
        // Covers a task that is deleted without having emitted either signal; otherwise the flag
        // would stay set.
        connect(task, &QObject::destroyed, this, &OrvMapEngine::_pruned, Qt::QueuedConnection);
        // Queued last, since the worker may answer before this function returns.
        addTask(task);
    }
}

void OrvMapEngine::_pruned()
{
    _pruneInProgress = false;
}

void OrvMapEngine::requestInternetTest()
{
    if (_internetTestPending) {
        return;
    }
    // Set only for requested tests. A timed test leaves it alone, so a request made during one
    // still queues its own.
    _internetTestPending = true;
    _testInternet();
}

void OrvMapEngine::_testInternet()
{
    AppSettings* settings = appSettings();
    // With checking turned off in the settings, the internet is reported as reachable without a
    // test.
    if (settings && !settings->checkInternet()->rawValue().toBool()) {
        _internetStatus(true);
        return;
    }
    if (!addTask(new OrvTestInternetTask())) {
        // No worker to test with: the last result stands.
        _internetStatus(_internetActive);
    }
}

void OrvMapEngine::_internetStatus(bool active)
{
    // Cleared before the signals go out, so a slot that asks for another test from within them is
    // not turned away.
    _internetTestPending = false;
    if (active != _internetActive) {
        qDebug() << "_internetStatus" << "Internet available:" << active;
        _internetActive = active;
        // Said once for the whole outage, not by every tile the maps cannot fetch.
        if (active) {
            qInfo() << "The network is back: map tiles are downloaded again.";
        } else {
            qWarning() << "No network: the maps show tiles from the tile cache and the offline tile sets only.";
        }
        emit internetUpdated();
    }
    emit internetTested(active);
}
