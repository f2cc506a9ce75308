/*
 * Drives the offline map pages: it estimates how many tiles a map view needs, starts or queues
 * downloads, and keeps the list of tile sets in step with the map engine's database. Database work
 * is wrapped in a task handed to the engine with addTask, and results come back through signals to
 * slots such as _tileSetSaved, _tileSetsFetched and _tileSetDeleted, with failures going to
 * taskError. updateForCurrentView must run before startDownload, which builds its sets from the
 * corners, zooms and estimates stored there. A download that overlaps an unfinished set waits in
 * _downloadQueue until a completion or a deletion lets _startQueuedDownloads take it up.
 */
#include "OrvMapEngineManager.h"

#include "FactEnvironment.h"
#include "MultiVehicleManager.h"
#include "OfflineTileSet.h"
#include "OrvCachedTileSet.h"
#include "OrvMapEngine.h"
#include "QmlControls/QmlObjectListModel.h"
#include "SettingsManager.h"
#include "TerrainSettings.h"
#include "Utility/FileUtils.h"

#include <QtCore/QSettings>
#include <QtCore/QStorageInfo>
#include <QtQml/QQmlEngine>
#include <QtQml/QtQml>

#include <algorithm>
#include <limits>

ORV_LOGGING_CATEGORY(OrvMapEngineManagerLog, "OrvMapEngineManagerLog")

namespace {

// saveSetting and loadSetting share this group, so changing the text would leave values already
// saved out of reach.
const QString kSettingsGroup = QStringLiteral("OrvOfflineMap");

// A 64-bit estimate held in a 32-bit count stays at the largest count, not its low bits.
quint32 saturated(qint64 count)
{
    // A negative count becomes 0, and 5000000000 becomes 4294967295 where a plain cast would give
    // 705032704.
    return static_cast<quint32>(std::clamp<qint64>(count, 0, std::numeric_limits<quint32>::max()));
}

} // namespace

OrvMapEngineManager::OrvMapEngineManager(OrvApplication* app, OrvToolbox* toolbox)
    : OrvTool(app, toolbox)
    , _tileSets(new QmlObjectListModel(this))
{
    // The engine must already be reachable when this object is built, as the four provider tables
    // are filled here. viewTypes and onlineViewTypes later look providers up in them without
    // asking the engine again.
    OrvMapEngine* engine = getOrvMapEngine();
    _imagery = engine->getImageryProviderList(false);
    _onlineImagery = engine->getImageryProviderList(true);
    _elevation = engine->getElevationProviderList(false);
    _onlineElevation = engine->getElevationProviderList(true);
}

OrvMapEngineManager::~OrvMapEngineManager()
{
    // Queued sets have not been given to a task or to _tileSets, so the queue is their owner and
    // has to delete them. The second set of an entry is null when no elevation goes with the
    // imagery, which delete accepts.
    for (const QueueEntry& entry : qAsConst(_downloadQueue)) {
        delete entry.first;
        delete entry.second;
    }
    _downloadQueue.clear();
    _tileSets->clearAndDeleteContents();
}

void OrvMapEngineManager::setToolbox(OrvToolbox* toolbox)
{
    OrvTool::setToolbox(toolbox);
    // Without this the QML engine could take ownership of the parentless object when a script gets
    // hold of it, and garbage collect it while C++ still uses it.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    registerQmlType();
    // The unique connection keeps a repeated setToolbox call from having each totals update
    // handled twice.
    connect(getOrvMapEngine(), &OrvMapEngine::updateTotals, this, &OrvMapEngineManager::_updateTotals, Qt::UniqueConnection);
    if (toolbox && toolbox->multiVehicleManager()) {
        MultiVehicleManager* vehicles = toolbox->multiVehicleManager();
        connect(vehicles, &MultiVehicleManager::activeVehicleChanged, this, &OrvMapEngineManager::activeVehicleChanged,
                Qt::UniqueConnection);
        // The signal tells only of later changes, so the vehicle that is already active is passed
        // on by hand.
        activeVehicleChanged(vehicles->activeVehicle());
    } else {
        qCWarning(OrvMapEngineManagerLog) << "invalid toolbox or multivehiclemanager";
    }
    _updateDiskFreeSpace();
    // The toolbox is made before the program sets up the map engine's database: the list
    // is asked for once the event loop runs, when that set-up has been queued.
    QMetaObject::invokeMethod(this, &OrvMapEngineManager::loadTileSets, Qt::QueuedConnection);
}

void OrvMapEngineManager::registerQmlType()
{
    // The static local makes the registration happen once per process, however often this is
    // called.
    static const int registered = qmlRegisterUncreatableType<OrvMapEngineManager>(
        "Orvane.OrvMapEngineManager", 1, 0, "OrvMapEngineManager", QStringLiteral("Reference only"));
    Q_UNUSED(registered)
    // The settings pages name the local tile folders' formats through it.
    OfflineTileSet::registerQmlType();
}

OrvCachedTileSet* OrvMapEngineManager::_setAt(int index) const
{
    return _tileSets->value<OrvCachedTileSet*>(index);
}

// ---- totals and disk

void OrvMapEngineManager::_updateTotals(quint32 totaltiles, quint64 totalsize, quint32 defaulttiles, quint64 defaultsize)
{
    // The signal's figures belong to the default set alone, so the search ends at the first one.
    // Its saved figures take the first pair of arguments and its total figures the second.
    for (int i = 0; i < _tileSets->count(); ++i) {
        OrvCachedTileSet* set = _setAt(i);
        if (set && set->defaultSet()) {
            set->setSavedTileSize(totalsize);
            set->setSavedTileCount(totaltiles);
            set->setTotalTileCount(defaulttiles);
            set->setTotalTileSize(defaultsize);
            if (set->processing()) {
                set->setProcessing(false);
            }
            break;
        }
    }
    _updateDiskFreeSpace();
}

void OrvMapEngineManager::_updateDiskFreeSpace()
{
    const QString path = getOrvMapEngine()->cachePath();
    // With no cache path there is no volume to measure, and the last known figures stay as they
    // are.
    if (path.isEmpty()) {
        return;
    }
    const QStorageInfo info(path);
    // Both disk figures are held in KiB: 10 GiB free is stored as 10485760.
    const quint32 free = static_cast<quint32>(info.bytesAvailable() / 1024);
    // The free figure decides whether anything is announced, and the total is taken along with it
    // under the same signal.
    if (free != _freeDiskSpace) {
        _freeDiskSpace = free;
        _diskSpace = static_cast<quint32>(info.bytesTotal() / 1024);
        emit freeDiskSpaceChanged();
    }
}

// ---- estimate and download

TileSource OrvMapEngineManager::_elevationSource() const
{
    TerrainSettings* terrain = FactEnvironment::instance()->settingsManager()->terrainSettings();
    TileSource source(terrain->primaryProvider()->rawValueString());
    // The fallback steps in when the primary setting does not give a valid source, not when its
    // server fails to answer. The fallback can be invalid too, so callers test the result before
    // using it.
    if (!source.isValid()) {
        source = TileSource(terrain->fallbackProvider()->rawValueString());
    }
    return source;
}

// Tells the imagery estimate alone; the elevation tiles that startDownload may add are not part of
// this figure or of tileSizeStr.
QString OrvMapEngineManager::tileCountStr() const
{
    return OrvMapEngine::numberToString(static_cast<quint64>(_imageryEstimate.tileCount));
}

QString OrvMapEngineManager::tileSizeStr() const
{
    return OrvMapEngine::bigSizeToString(_imageryEstimate.tileSize);
}

// Stores the view as well as estimating it, because startDownload receives only names. Call it
// again whenever the view, the zooms or the source change, and pass startDownload the same
// provider and type, as it does not count anew.
void OrvMapEngineManager::updateForCurrentView(const QGeoCoordinate& topLeft, const QGeoCoordinate& topRight,
                                               const QGeoCoordinate& bottomLeft, const QGeoCoordinate& bottomRight,
                                               int minZoom, int maxZoom, const QString& mapProvider, const QString& mapType)
{
    _topLeft = topLeft;
    _topRight = topRight;
    _bottomLeft = bottomLeft;
    _bottomRight = bottomRight;
    _imageryMinZoom = minZoom;
    _imageryMaxZoom = maxZoom;

    OrvMapEngine* engine = getOrvMapEngine();
    UrlFactory* factory = engine->urlFactory();
    const TileSource elevation = _elevationSource();
    const bool hasElevation = elevation.isValid() && factory->isElevation(elevation);
    // Elevation ignores the zooms chosen for the imagery and runs from its provider's default zoom
    // to its maximum.
    _elevationMinZoom = hasElevation ? factory->getDefaultZoom(elevation) : 0;
    _elevationMaxZoom = hasElevation ? factory->getMaxZoom(elevation) : 0;

    // The loops below add to these, so they start from empty; otherwise each call would pile onto
    // the one before.
    _imageryEstimate = OrvTileSet();
    _elevationEstimate = OrvTileSet();
    const QGeoRectangle box = OrvCachedTileSet::getEquatorAlignedBoundingRegion(topLeft, topRight, bottomLeft, bottomRight);
    // Tiles can only be counted over a box given by two corners, so the ratio scales the box's
    // count to the view's share of it.
    const double ratio = OrvCachedTileSet::getOriginalToAlignedRatio(topLeft, topRight, bottomLeft, bottomRight);
    // Scaling rounds down at each zoom level: with a ratio of 0.5, three levels of 3 tiles add 1
    // each and give 3, not the 4 that rounding the sum would give. A lower zoom above the upper
    // one adds nothing.
    const auto add = [&](OrvTileSet& estimate, int from, int to, const TileSource& source) {
        for (int z = from; z <= to; ++z) {
            const OrvTileSet r = engine->getTileCount(z, box.topLeft().longitude(), box.topLeft().latitude(),
                                                      box.bottomRight().longitude(), box.bottomRight().latitude(), source);
            estimate.tileCount += static_cast<qint64>(static_cast<quint64>(double(r.tileCount) * ratio));
            estimate.tileSize += static_cast<quint64>(double(r.tileSize) * ratio);
        }
    };
    add(_imageryEstimate, minZoom, maxZoom, TileSource(mapProvider, mapType));
    // The check cannot be left to the zooms: from 0 to 0 the loop still runs once and would count
    // level 0 for an unusable source.
    if (hasElevation) {
        add(_elevationEstimate, _elevationMinZoom, _elevationMaxZoom, elevation);
    }
    emit tileCountChanged();
    emit tileSizeChanged();
}

// Makes an imagery set and, where an elevation source is usable, a second set paired with it. The
// two are then queued or started together.
void OrvMapEngineManager::startDownload(const QString& name, const QString& mapProvider, const QString& mapType)
{
    // This covers both a view without tiles and a call before updateForCurrentView. It ends with a
    // log entry only, and the import action and error message stay untouched.
    if (_imageryEstimate.tileCount == 0) {
        qCWarning(OrvMapEngineManagerLog) << "No Image Tiles to save";
        return;
    }
    const TileSource elevation = _elevationSource();
    // Copies the stored corners and zooms into the set, so a queued download keeps its own area
    // when a later updateForCurrentView overwrites the members.
    const auto makeSet = [this](const QString& setName, const TileSource& source, int minZoom, int maxZoom,
                                const OrvTileSet& estimate) {
        auto* set = new OrvCachedTileSet(setName);
        set->setMapTypeStr(source.toString());
        set->setTopLeft(_topLeft);
        set->setTopRight(_topRight);
        set->setBottomLeft(_bottomLeft);
        set->setBottomRight(_bottomRight);
        set->setMinZoom(minZoom);
        set->setMaxZoom(maxZoom);
        set->setTotalTileSize(estimate.tileSize);
        // The estimate is a 64-bit count but the set takes 32 bits, so a huge area is capped
        // rather than wrapped to a small number.
        set->setTotalTileCount(saturated(estimate.tileCount));
        set->setProvider(source.providerName);
        set->setViewType(source.viewType);
        // The uid is made here rather than awaited from the database, which lets the pair be
        // linked before either set is stored.
        set->setUid(OrvCachedTileSet::createTileSetUID());
        // A finished set no longer blocks others, so this is one of the moments when the queue is
        // worked through. Passing this as context ends the connection with the manager.
        connect(set, &OrvCachedTileSet::completeChanged, this, [this, set]() {
            if (set->complete()) {
                _startQueuedDownloads();
            }
        });
        return set;
    };
    QueueEntry entry;
    entry.first = makeSet(name, TileSource(mapProvider, mapType), _imageryMinZoom, _imageryMaxZoom, _imageryEstimate);
    if (elevation.isValid() && getOrvMapEngine()->urlFactory()->isElevation(elevation)) {
        entry.second = makeSet(name + QStringLiteral(" Elevation"), elevation, _elevationMinZoom, _elevationMaxZoom,
                               _elevationEstimate);
        // The link is made from imagery to elevation only. Deleting or exporting the imagery set
        // can therefore bring the elevation set along, while the elevation set picked alone does
        // not lead back here.
        entry.first->setPairedUid(entry.second->uid());
    } else {
        qCWarning(OrvMapEngineManagerLog) << "No Elevation Tiles to save";
    }
    // A set that is still being deleted counts as blocking here, so the new download waits in the
    // queue that _tileSetDeleted works through.
    if (_blocked(entry, false)) {
        qCDebug(OrvMapEngineManagerLog) << "adding tileset to queue" << name;
        _downloadQueue.append(entry);
        emit queuedDownloadsChanged();
        return;
    }
    _createTask(entry.first);
    if (entry.second) {
        _createTask(entry.second);
    }
}

bool OrvMapEngineManager::_blocked(const QueueEntry& entry, bool skipDeleting) const
{
    for (int i = 0; i < _tileSets->count(); ++i) {
        const OrvCachedTileSet* set = _setAt(i);
        // Finished sets never block. With skipDeleting, sets on their way out are passed over as
        // well.
        if (!set || set->complete() || (skipDeleting && set->deleting())) {
            continue;
        }
        // An entry is started or held as a whole: an overlap of either of its sets holds back
        // both.
        if (set->overlaps(entry.first) || (entry.second && set->overlaps(entry.second))) {
            return true;
        }
    }
    return false;
}

void OrvMapEngineManager::_createTask(OrvCachedTileSet* set)
{
    auto* task = new OrvCreateTileSetTask(set);
    // Signals are connected before the task is handed over, so a quick result cannot be missed.
    // The set joins _tileSets only when _tileSetSaved hears of it, not here.
    connect(task, &OrvCreateTileSetTask::tileSetSaved, this, &OrvMapEngineManager::_tileSetSaved);
    connect(task, &OrvMapTask::error, this, &OrvMapEngineManager::taskError);
    getOrvMapEngine()->addTask(task);
}

void OrvMapEngineManager::_tileSetSaved(OrvCachedTileSet* set)
{
    // A null set stands for a failed save and is reported like any other task error, which also
    // moves the import action to its error state.
    if (!set) {
        taskError(OrvMapTask::TaskType::CreateTileSet, QStringLiteral("Error saving tileset to disk"));
        return;
    }
    qCDebug(OrvMapEngineManagerLog) << "New tile set saved (" << set->name() << "). Starting download...";
    set->setManager(this);
    _tileSets->append(set);
    emit tileSetsChanged();
    // A set just created passes true, where _tileSetsFetched passes false for sets it lists for
    // the first time.
    set->createGetTileDownloadListTask(true);
}

void OrvMapEngineManager::_startQueuedDownloads()
{
    // The index moves on only past a blocked entry, because removal shifts the next one into its
    // place. With A blocked and B and C free, i stops at 1 while B and then C are taken from
    // there.
    for (int i = 0; i < _downloadQueue.count();) {
        const QueueEntry entry = _downloadQueue.at(i);
        // Sets being deleted are ignored here, unlike in startDownload, so an entry need not wait
        // for them any longer.
        if (_blocked(entry, true)) {
            ++i;
            continue;
        }
        qCInfo(OrvMapEngineManagerLog) << "starting queued download" << (entry.first ? entry.first->name() : QString());
        if (entry.first) {
            _createTask(entry.first);
        }
        if (entry.second) {
            _createTask(entry.second);
        }
        _downloadQueue.removeAt(i);
        emit queuedDownloadsChanged();
    }
}

// Gives the imagery set's name for each entry, the same name that removeFromDownloadQueue looks
// for. The elevation set has no line of its own.
QStringList OrvMapEngineManager::queuedDownloads() const
{
    QStringList names;
    for (const QueueEntry& entry : _downloadQueue) {
        if (entry.first) {
            names.append(entry.first->name());
        }
    }
    return names;
}

// Drops the first entry whose imagery set has this name, together with its elevation set. The
// signal goes out even when nothing matched.
void OrvMapEngineManager::removeFromDownloadQueue(const QString& queuedTileSetName)
{
    for (int i = 0; i < _downloadQueue.count(); ++i) {
        const QueueEntry entry = _downloadQueue.at(i);
        if (entry.first && entry.first->name() == queuedTileSetName) {
            // The queue owned both sets, so they must be disposed of here; deleteLater lets
            // handlers that are still running finish with them first.
            entry.first->deleteLater();
            if (entry.second) {
                entry.second->deleteLater();
            }
            _downloadQueue.removeAt(i);
            break;
        }
    }
    emit queuedDownloadsChanged();
}

// ---- the list

void OrvMapEngineManager::loadTileSets()
{
    // May be called at any time to refresh: _tileSetsFetched merges the answer into the list
    // instead of replacing it.
    auto* task = new OrvFetchTileSetTask();
    connect(task, &OrvFetchTileSetTask::tileSetsFetched, this, &OrvMapEngineManager::_tileSetsFetched);
    connect(task, &OrvMapTask::error, this, &OrvMapEngineManager::taskError);
    getOrvMapEngine()->addTask(task);
}

void OrvMapEngineManager::_tileSetsFetched(QList<OrvCachedTileSet*> tileSets)
{
    // Merges by uid in three passes: listed local sets that the database no longer has are
    // dropped, the remaining ones are indexed, and the fetched sets are then matched or appended.
    // Sets already listed keep their objects, so pages and running downloads that refer to them
    // are not cut off.
    QHash<QString, OrvCachedTileSet*> fetched;
    for (OrvCachedTileSet* set : qAsConst(tileSets)) {
        fetched.insert(set->uid(), set);
    }
    // Runs backwards so that a removal does not shift entries still to be visited.
    for (int i = _tileSets->count() - 1; i >= 0; --i) {
        OrvCachedTileSet* set = _setAt(i);
        // The fetch covers the local database, so a remote set's absence from it means nothing and
        // the set stays.
        if (set && set->isLocal() && !fetched.contains(set->uid())) {
            _tileSets->removeAt(i);
            set->deleteLater();
        }
    }
    // Built after the removals, so it cannot hand out a set that is about to be deleted.
    QHash<QString, OrvCachedTileSet*> listed;
    for (int i = 0; i < _tileSets->count(); ++i) {
        OrvCachedTileSet* set = _setAt(i);
        if (set && set->isLocal()) {
            listed.insert(set->uid(), set);
        }
    }
    for (OrvCachedTileSet* set : qAsConst(tileSets)) {
        if (OrvCachedTileSet* existing = listed.value(set->uid())) {
            // Refreshes the listed set, passing false if the user has asked to cancel it so that
            // the refresh does not override that wish.
            existing->createGetTileDownloadListTask(!existing->cancelRequested());
            // The list keeps its own object for this uid, which leaves the fetched twin without an
            // owner.
            set->deleteLater();
            continue;
        }
        // A set lacking either a provider or a view type cannot be named after one source, so it
        // shows this text instead.
        if (set->provider().isEmpty() || set->viewType().isEmpty()) {
            set->setMapTypeStr(QStringLiteral("Various"));
        }
        set->setManager(this);
        set->createGetTileDownloadListTask(false);
        _tileSets->append(set);
    }
    emit tileSetsChanged();
    if (_geoDataApp) {
        _requestRemoteTileSets();
    } else {
        qCWarning(OrvMapEngineManagerLog) << "geo data app pointer is null";
    }
}

void OrvMapEngineManager::_tileSetDeleted(QSet<quint64> setID)
{
    // The ids belong to the local database, so a remote set that happens to have the same number
    // is left alone. The break follows the removal because the indexes have shifted by then.
    for (const quint64 id : qAsConst(setID)) {
        for (int i = 0; i < _tileSets->count(); ++i) {
            OrvCachedTileSet* set = _setAt(i);
            if (set && set->isLocal() && set->setID() == id) {
                _tileSets->removeAt(i);
                set->deleteLater();
                break;
            }
        }
    }
    emit tileSetsChanged();
    // The sets that held up queued downloads may be gone now, so the queue is tried once they have
    // left the list.
    _startQueuedDownloads();
}

// A reset reports no ids, so the database is read again and _tileSetsFetched works out which
// listed sets have gone.
void OrvMapEngineManager::_resetCompleted()
{
    loadTileSets();
}

// Searches local and remote sets and gives null when none matches. Callers rule out an empty
// pairedUid first, since it would match a set whose own uid is empty.
OrvCachedTileSet* OrvMapEngineManager::_findByUid(const QString& uid) const
{
    for (int i = 0; i < _tileSets->count(); ++i) {
        OrvCachedTileSet* set = _setAt(i);
        if (set && set->uid() == uid) {
            return set;
        }
    }
    return nullptr;
}

// ---- names

bool OrvMapEngineManager::findName(const QString& name) const
{
    // Remote sets are left out, so a local set may share a name with one of them. Queued sets
    // count although they are not listed yet, elevation sets included.
    for (int i = 0; i < _tileSets->count(); ++i) {
        const OrvCachedTileSet* set = _setAt(i);
        if (set && set->isLocal() && set->name() == name) {
            return true;
        }
    }
    for (const QueueEntry& entry : _downloadQueue) {
        if ((entry.first && entry.first->name() == name) || (entry.second && entry.second->name() == name)) {
            return true;
        }
    }
    return false;
}

QString OrvMapEngineManager::getUniqueName() const
{
    // Counts from 1 on each call, so gaps are filled: with 001 and 003 taken, the answer is "Tile
    // Set 002". The number is padded to three digits but not cut, so 1000 follows 999.
    for (int n = 1;; ++n) {
        const QString name = QStringLiteral("Tile Set %1").arg(n, 3, 10, QLatin1Char('0'));
        if (!findName(name)) {
            return name;
        }
    }
}

void OrvMapEngineManager::renameTileSet(OrvCachedTileSet* tileSet, const QString& newName)
{
    if (!tileSet) {
        return;
    }
    if (!tileSet->isLocal()) {
        qCWarning(OrvMapEngineManagerLog) << "attempted to rename remote tileset";
        return;
    }
    QString candidate = newName;
    // Each try starts from newName, so suffixes do not stack: if "Field" and "Field (1)" are
    // taken, the result is "Field (2)".
    for (int n = 1; findName(candidate); ++n) {
        candidate = QStringLiteral("%1 (%2)").arg(newName).arg(n);
    }
    qCDebug(OrvMapEngineManagerLog) << "Renaming tile set " << tileSet->name() << "to" << candidate;
    // The list shows the new name at once, before the database task has run.
    tileSet->setName(candidate);
    auto* task = new OrvRenameTileSetTask(tileSet->setID(), candidate);
    connect(task, &OrvMapTask::error, this, &OrvMapEngineManager::taskError);
    getOrvMapEngine()->addTask(task);
    emit tileSet->nameChanged();
}

// ---- selection and deletion

void OrvMapEngineManager::selectAll()
{
    // Remote sets are selected too, so a following deleteSelected reaches them as well as the
    // local ones.
    for (int i = 0; i < _tileSets->count(); ++i) {
        _setAt(i)->setSelected(true);
    }
}

void OrvMapEngineManager::selectNone()
{
    for (int i = 0; i < _tileSets->count(); ++i) {
        _setAt(i)->setSelected(false);
    }
}

// Counts selected remote sets as well, so the figure can be higher than the number of sets
// exportSets writes.
int OrvMapEngineManager::selectedCount() const
{
    int count = 0;
    for (int i = 0; i < _tileSets->count(); ++i) {
        count += _setAt(i)->selected() ? 1 : 0;
    }
    return count;
}

// Takes one of three ways: the default set leads to a full reset, a remote set is deleted by uid,
// and a local set goes to a database task by id. The set stays in the list, marked as deleting,
// until the matching answer arrives.
void OrvMapEngineManager::deleteTileSet(OrvCachedTileSet* tileSet)
{
    if (!tileSet) {
        return;
    }
    qCDebug(OrvMapEngineManagerLog) << "Deleting tile set " << tileSet->name();
    // Deleting the default set means deleting every local set, not just this one.
    if (tileSet->defaultSet()) {
        deleteAllLocalTileSets();
        return;
    }
    if (!tileSet->isLocal()) {
        tileSet->setDeleting(true);
        _deleteRemoteTileSets({ tileSet->uid() });
        return;
    }
    tileSet->setDeleting(true);
    QSet<quint64> ids { tileSet->setID() };
    // The paired elevation set goes with its imagery, in the same task. A link to a set that is no
    // longer listed is ignored.
    if (OrvCachedTileSet* paired = tileSet->pairedUid().isEmpty() ? nullptr : _findByUid(tileSet->pairedUid())) {
        paired->setDeleting(true);
        ids.insert(paired->setID());
    }
    auto* task = new OrvDeleteTileSetTask(ids);
    connect(task, &OrvDeleteTileSetTask::tileSetDeleted, this, &OrvMapEngineManager::_tileSetDeleted);
    connect(task, &OrvMapTask::error, this, &OrvMapEngineManager::taskError);
    getOrvMapEngine()->addTask(task);
}

void OrvMapEngineManager::deleteSelected()
{
    // Local sets are gathered by id for one task, remote ones by uid for one request. Being a set,
    // ids holds a paired set once even when the user selected both halves.
    QSet<quint64> ids;
    QStringList uids;
    for (int i = 0; i < _tileSets->count(); ++i) {
        OrvCachedTileSet* set = _setAt(i);
        if (!set->selected()) {
            continue;
        }
        set->setDeleting(true);
        if (!set->isLocal()) {
            uids.append(set->uid());
            continue;
        }
        ids.insert(set->setID());
        if (OrvCachedTileSet* paired = set->pairedUid().isEmpty() ? nullptr : _findByUid(set->pairedUid())) {
            paired->setDeleting(true);
            ids.insert(paired->setID());
        }
    }
    if (!uids.isEmpty()) {
        _deleteRemoteTileSets(uids);
    }
    // With only remote sets selected, or none at all, there is nothing for the database to do.
    if (ids.isEmpty()) {
        return;
    }
    auto* task = new OrvDeleteTileSetTask(ids);
    connect(task, &OrvDeleteTileSetTask::tileSetDeleted, this, &OrvMapEngineManager::_tileSetDeleted);
    connect(task, &OrvMapTask::error, this, &OrvMapEngineManager::taskError);
    getOrvMapEngine()->addTask(task);
}

void OrvMapEngineManager::deleteAllLocalTileSets()
{
    qCDebug(OrvMapEngineManagerLog) << "Deleting all local tile sets";
    // Only local sets are marked, as the reset does not concern the remote ones.
    for (int i = 0; i < _tileSets->count(); ++i) {
        OrvCachedTileSet* set = _setAt(i);
        if (set->isLocal()) {
            set->setDeleting(true);
        }
    }
    auto* task = new OrvResetTask();
    connect(task, &OrvResetTask::resetCompleted, this, &OrvMapEngineManager::_resetCompleted);
    connect(task, &OrvMapTask::error, this, &OrvMapEngineManager::taskError);
    getOrvMapEngine()->addTask(task);
}

// ---- import and export

bool OrvMapEngineManager::importSets(const QUrl& path)
{
    // Clears the outcome of the previous action first, so an old error is gone even if this call
    // ends early.
    setImportAction(ActionNone);
    const QString local = FileUtils::toLocalFile(path);
    qCDebug(OrvMapEngineManagerLog) << "importSets" << "raw path:" << path << "localized path:" << local;
    if (path.isEmpty()) {
        return false;
    }
    setImportAction(ActionImporting);
    // The replace choice is handed over here, so setImportReplace has to be called before the
    // import starts.
    auto* task = new OrvImportTileTask(local, _importReplace);
    connect(task, &OrvImportTileTask::actionCompleted, this, &OrvMapEngineManager::_actionCompleted);
    connect(task, &OrvImportTileTask::actionProgress, this, &OrvMapEngineManager::_actionProgressHandler);
    connect(task, &OrvMapTask::error, this, &OrvMapEngineManager::taskError);
    getOrvMapEngine()->addTask(task);
    // True means that the task was queued. Whether the import worked shows later in the import
    // action.
    return true;
}

bool OrvMapEngineManager::exportSets(const QUrl& path, const QString& format)
{
    setImportAction(ActionNone);
    if (path.isEmpty()) {
        qCDebug(OrvMapEngineManagerLog) << "output path empty";
        return false;
    }
    // The position in this list is the export type given to the task, so MBTiles is 1 and the
    // order must not change. An unknown name gives -1 and is refused.
    static const QStringList formats { QStringLiteral("OrvDatabase"), QStringLiteral("MBTiles"), QStringLiteral("ZXYFiles") };
    const int exportType = formats.indexOf(format);
    if (exportType < 0) {
        qCWarning(OrvMapEngineManagerLog) << "Unknown format:" << format;
        return false;
    }
    QVector<OrvCachedTileSet*> sets;
    for (int i = 0; i < _tileSets->count(); ++i) {
        OrvCachedTileSet* set = _setAt(i);
        // The last test matters when both halves of a pair are selected: the elevation set may
        // have been added already with its imagery.
        if (!set->selected() || !set->isLocal() || sets.contains(set)) {
            continue;
        }
        sets.append(set);
        // Only the first format takes the paired elevation set along by itself; for the other two
        // it has to be selected.
        if (exportType == 0 && !set->pairedUid().isEmpty()) {
            OrvCachedTileSet* paired = _findByUid(set->pairedUid());
            if (paired && paired->isLocal() && !sets.contains(paired)) {
                sets.append(paired);
            }
        }
    }
    if (sets.isEmpty()) {
        qCDebug(OrvMapEngineManagerLog) << "no sets selected, early return";
        return false;
    }
    setImportAction(ActionExporting);
    qCInfo(OrvMapEngineManagerLog) << "Exporting to" << path << "format" << format;
    auto* task = new OrvExportTileSetsTask(sets, FileUtils::toLocalFile(path), exportType);
    connect(task, &OrvExportTileSetsTask::actionCompleted, this, &OrvMapEngineManager::_actionCompleted);
    connect(task, &OrvExportTileSetsTask::actionProgress, this, &OrvMapEngineManager::_actionProgressHandler);
    connect(task, &OrvMapTask::error, this, &OrvMapEngineManager::taskError);
    getOrvMapEngine()->addTask(task);
    return true;
}

void OrvMapEngineManager::_actionCompleted()
{
    // Read before setImportAction overwrites it, as the reload below depends on what was running.
    const ImportAction previous = _importAction;
    // A completion that follows an error keeps the error on show.
    if (previous != ActionError) {
        setImportAction(ActionDone);
    }
    // An export leaves the list as it was and needs no reload. After an error the state no longer
    // tells which action was running, so the list is loaded in case it was an import.
    if (previous == ActionImporting || previous == ActionUploading || previous == ActionError) {
        loadTileSets();
    }
}

void OrvMapEngineManager::_actionProgressHandler(int percentage)
{
    // Reported values outside the range are pulled to its ends, so 130 shows as 100.
    _actionProgress = std::clamp(percentage, 0, 100);
    emit actionProgressChanged();
}

void OrvMapEngineManager::resetAction()
{
    setImportAction(ActionNone);
}

void OrvMapEngineManager::setImportAction(ImportAction action)
{
    _importAction = action;
    emit importActionChanged();
}

void OrvMapEngineManager::setImportReplace(bool replace)
{
    _importReplace = replace;
    emit importReplaceChanged();
}

// Takes the errors of every task this class starts, not just imports and exports, so a failed
// rename also puts the import action into its error state.
void OrvMapEngineManager::taskError(OrvMapTask::TaskType type, QString error)
{
    QString task;
    switch (type) {
    case OrvMapTask::TaskType::FetchTileSets:
        task = QStringLiteral("Fetch Tile Set");
        break;
    case OrvMapTask::TaskType::CreateTileSet:
        task = QStringLiteral("Create Tile Set");
        break;
    case OrvMapTask::TaskType::GetTileDownloadList:
        task = QStringLiteral("Get Tile Download List");
        break;
    case OrvMapTask::TaskType::UpdateTileDownloadState:
        task = QStringLiteral("Update Tile Download Status");
        break;
    case OrvMapTask::TaskType::DeleteTileSet:
        task = QStringLiteral("Delete Tile Set");
        break;
    case OrvMapTask::TaskType::Reset:
        task = QStringLiteral("Reset Tile Sets");
        break;
    case OrvMapTask::TaskType::Export:
        task = QStringLiteral("Export Tile Sets");
        break;
    // Task types without a case of their own are shown under this general name.
    default:
        task = QStringLiteral("Database Error");
        break;
    }
    _errorMessage = QStringLiteral("Error in task: ") + task + QStringLiteral("\nError description:\n") + error;
    // The message is in place and announced before the state changes, so a page that reacts to
    // ActionError finds the new text.
    emit errorMessageChanged();
    setImportAction(ActionError);
    qCWarning(OrvMapEngineManagerLog) << "taskError" << _errorMessage;
}

// ---- providers and settings

QStringList OrvMapEngineManager::_sourceList(const ProviderMap& table)
{
    // Gives one "provider view" string per pair: a provider with three view types yields three
    // entries, and one without view types yields none.
    QStringList list;
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        for (const QString& view : it.value()->viewTypes().keys()) {
            list.append(it.key() + QLatin1Char(' ') + view);
        }
    }
    return list;
}

QStringList OrvMapEngineManager::_viewTypes(const ProviderMap& table, const QString& provider)
{
    const auto it = table.constFind(provider);
    // An unknown provider gives the single entry "None" rather than an empty list, so callers
    // cannot use emptiness to detect it.
    if (it == table.cend()) {
        return { QStringLiteral("None") };
    }
    return it.value()->viewTypes().keys();
}

QStringList OrvMapEngineManager::viewTypes(const QString& provider) const { return _viewTypes(_imagery, provider); }
QStringList OrvMapEngineManager::onlineViewTypes(const QString& provider) const
{
    return _viewTypes(_onlineImagery, provider);
}

bool OrvMapEngineManager::isOfflineSource(const QString& source) const
{
    return getOrvMapEngine()->urlFactory()->isOffline(TileSource(source));
}

bool OrvMapEngineManager::isElevationSource(const QString& source) const
{
    return getOrvMapEngine()->urlFactory()->isElevation(TileSource(source));
}

bool OrvMapEngineManager::hasFixedZoom(const QString& source) const
{
    return getOrvMapEngine()->urlFactory()->hasFixedZoom(TileSource(source));
}

QString OrvMapEngineManager::licenseString(const QString& source) const
{
    const SharedMapProvider provider = getOrvMapEngine()->urlFactory()->getProvider(TileSource(source));
    // No provider and a provider without licence text both end in an empty string; only the log
    // tells them apart.
    if (!provider) {
        qCDebug(OrvMapEngineManagerLog) << "No license for" << source;
        return QString();
    }
    const QString text = provider->licenseString();
    qCDebug(OrvMapEngineManagerLog) << "license for" << source << ":" << text;
    return text;
}

QStringList OrvMapEngineManager::zoomLevelList(const QString& source) const
{
    // Zoom choices are offered for elevation sources only; others get the single entry "None",
    // which is not a number.
    if (!isElevationSource(source)) {
        qCWarning(OrvMapEngineManagerLog) << "[OrvMapEngineManager::zoomLevelList] Internal error:" << source
                                          << "not an elevation provider.";
        return { QStringLiteral("None") };
    }
    UrlFactory* factory = getOrvMapEngine()->urlFactory();
    const TileSource type(source);
    QStringList list;
    for (int z = factory->getMinZoom(type); z <= factory->getMaxZoom(type); ++z) {
        // With a range of 7 to 10 and a default of 9, the list reads "7", "8", "9 (Recommended)",
        // "10". An entry can thus carry more than digits, which matters to code that turns it back
        // into a number.
        list.append(z == factory->getDefaultZoom(type) ? QStringLiteral("%1 (Recommended)").arg(z) : QString::number(z));
    }
    return list;
}

// The cache limits live in the map engine; these four only pass them through, and no copy is kept
// here that could go stale.
quint32 OrvMapEngineManager::maxMemCache() const { return getOrvMapEngine()->getMaxMemCache(); }
void OrvMapEngineManager::setMaxMemCache(quint32 size) { getOrvMapEngine()->setMaxMemCache(size); }
quint32 OrvMapEngineManager::maxDiskCache() const { return getOrvMapEngine()->getMaxDiskCache(); }
void OrvMapEngineManager::setMaxDiskCache(quint32 size) { getOrvMapEngine()->setMaxDiskCache(size); }

void OrvMapEngineManager::saveSetting(const QString& key, const QString& value)
{
    QSettings settings;
    settings.beginGroup(kSettingsGroup);
    settings.setValue(key, value);
}

QString OrvMapEngineManager::loadSetting(const QString& key, const QString& defaultValue)
{
    QSettings settings;
    settings.beginGroup(kSettingsGroup);
    // A key that was never saved gives defaultValue, which is not written back. Values come back
    // as text, whatever they stand for.
    return settings.value(key, defaultValue).toString();
}
