#include "OrvTileCacheWorker.h"

#include "Utility/OrvImageBound.h"
#include "Utility/FileUtils.h"

#include <QCoreApplication>
#include <QMutex>
#include <QSet>

#include <mutex>

#include "MapServiceHosts.h"
#include "OrvMapEngine.h"

#include <QtCore/QDateTime>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QMetaEnum>
#include <QtCore/QVarLengthArray>
#include <QtNetwork/QNetworkProxy>
#include <QtNetwork/QTcpSocket>
#include <QtSql/QSqlDatabase>
#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>

ORV_LOGGING_CATEGORY(OrvTileCacheLog, "OrvTileCacheLog")

namespace {

// Finished tasks whose queued release has not come round yet.
QMutex& releasingTasksMutex()
{
    static QMutex mutex;
    return mutex;
}

QSet<OrvMapTask*>& releasingTasks()
{
    static QSet<OrvMapTask*> tasks;
    return tasks;
}

const QString kSession = QStringLiteral("QGeoTileWorkerSession");

bool higherPriority(const OrvMapTask* a, const OrvMapTask* b)
{
    return a->prioirity() > b->prioirity();
}

} // namespace

OrvCacheWorker::OrvCacheWorker() = default;

OrvCacheWorker::~OrvCacheWorker()
{
    _statements.clear();
    _db.reset();
}

// ---- queue: a binary max-heap by priority

void OrvCacheWorker::_pushTask(OrvMapTask* task)
{
    _taskQueue.append(task);
    int i = _taskQueue.size() - 1;
    while (i > 0) {
        const int parent = (i - 1) / 2;
        if (!higherPriority(_taskQueue[i], _taskQueue[parent])) {
            break;
        }
        std::swap(_taskQueue[i], _taskQueue[parent]);
        i = parent;
    }
}

OrvMapTask* OrvCacheWorker::_popTask()
{
    OrvMapTask* top = _taskQueue.first();
    OrvMapTask* last = _taskQueue.takeLast();
    if (_taskQueue.isEmpty()) {
        return top;
    }
    // The hole moves down to a leaf along the child of higher priority (the right one
    // when both are equal); the former last element then moves up from there.
    int hole = 0;
    const int size = _taskQueue.size();
    while (2 * hole + 1 < size) {
        const int left = 2 * hole + 1;
        const int right = left + 1;
        int child = left;
        if (right < size && !higherPriority(_taskQueue[left], _taskQueue[right])) {
            child = right;
        }
        _taskQueue[hole] = _taskQueue[child];
        hole = child;
    }
    _taskQueue[hole] = last;
    while (hole > 0) {
        const int parent = (hole - 1) / 2;
        if (!higherPriority(_taskQueue[hole], _taskQueue[parent])) {
            break;
        }
        std::swap(_taskQueue[hole], _taskQueue[parent]);
        hole = parent;
    }
    return top;
}

bool OrvCacheWorker::enqueueTask(OrvMapTask* task)
{
    if (!task) {
        return false;
    }
    // A task is the worker's once offered, refused or not. One that comes after the stop
    // (a tile set asking for its list while the program shuts down) never runs, and goes
    // as run ones go: also when no event loop turn is left to delete it.
    if (_stop) {
        _releaseTask(task);
        return false;
    }
    // Refused when no database will be there for the task: none set up yet, or the set-up
    // failed. A task that comes while the set-up still runs waits behind it in the queue.
    const bool init = task->type() == OrvMapTask::TaskType::Init;
    if (!_valid && !init && (!_initQueued || _failed)) {
        task->setError(QStringLiteral("Database Not Initialized"));
        _releaseTask(task);
        return false;
    }
    if (init) {
        _initQueued = true;
    }
    bool wake = false;
    {
        QMutexLocker lock(&_taskQueueMutex);
        _pushTask(task);
        // A worker that sleeps for want of work is woken; one that is busy finds the
        // task when it next looks, and costs no wake-up call.
        wake = _sleeping;
    }
    if (wake) {
        _waitc.wakeOne();
    } else if (!isRunning()) {
        start(QThread::HighPriority);
    }
    return true;
}

void OrvCacheWorker::quit()
{
    _stop = true;
    const int lookup = _hostLookupID.exchange(0);
    if (lookup) {
        QHostInfo::abortHostLookup(lookup);
    }
    QList<OrvMapTask*> queued;
    {
        QMutexLocker lock(&_taskQueueMutex);
        queued = QList<OrvMapTask*>::fromVector(_taskQueue);
        _taskQueue.clear();
        _waitc.wakeAll();
    }
    qDeleteAll(queued);
}

void OrvCacheWorker::flush()
{
    // Set and woken under the lock: a worker about to sleep sees the request first.
    QMutexLocker lock(&_taskQueueMutex);
    _flushRequested = true;
    _waitc.wakeAll();
}

bool OrvCacheWorker::_workWaiting() const
{
    return _stop || !_taskQueue.isEmpty() || (_flushRequested && _batchesWaiting());
}

bool OrvCacheWorker::_sleepFor(unsigned long msecs)
{
    // Called with the queue lock held. The stop, a task or a flush that came before the
    // lock was taken is seen here; one that comes later wakes the condition.
    if (_workWaiting()) {
        return true;
    }
    _sleeping = true;
    _waitc.wait(&_taskQueueMutex, msecs);
    _sleeping = false;
    return _workWaiting();
}

bool OrvCacheWorker::_batchDue() const
{
    return _batchesWaiting() && (_flushRequested || _saveBatch.size() >= kBatchSize || _batchAge.elapsed() >= kFlushMsecs);
}

void OrvCacheWorker::_noteBatched()
{
    if (!_batchesWaiting()) {
        _batchAge.start();
    }
}

void OrvCacheWorker::run()
{
    if (!_valid && !_failed) {
        _init();
        if (_valid) {
            _connectDB();
            // No tile is being downloaded before the worker runs: tiles left handed out by
            // an earlier run go back to the pending ones.
            QSqlQuery(*_db).exec(QStringLiteral("UPDATE TilesDownload SET state = 0 WHERE state = 1"));
        }
    }
    // The batches are written without the queue lock: a commit waits for the disk, and
    // the main thread queues tasks meanwhile.
    while (true) {
        if (_stop) {
            // What waits in the batch is written before the thread ends.
            _saveTileBatch();
            _disconnectDB();
            return;
        }
        if (_batchDue()) {
            _saveTileBatch();
            continue;
        }
        _taskQueueMutex.lock();
        if (!_taskQueue.isEmpty()) {
            OrvMapTask* task = _popTask();
            _taskQueueMutex.unlock();
            _runTask(task);
            continue;
        }
        // Nothing to run: the worker sleeps until a task, a flush or the stop wakes it,
        // and uses no processor meanwhile.
        if (_batchesWaiting()) {
            // Waiting saves are written once the oldest is old enough, busy or not.
            const qint64 left = kFlushMsecs - _batchAge.elapsed();
            if (left > 0) {
                _sleepFor(static_cast<unsigned long>(left));
            }
            _taskQueueMutex.unlock();
            continue;
        }
        if (_sleepFor(kIdleWaitMsecs) || _batchesWaiting()) {
            _taskQueueMutex.unlock();
            continue;
        }
        if (_idleTotalsDone) {
            _taskQueueMutex.unlock();
            continue;
        }
        if (_sleepFor(kTotalsWaitMsecs)) {
            _taskQueueMutex.unlock();
            continue;
        }
        qCInfo(OrvTileCacheLog) << "Cache worker idle, updating totals and potentially pruning";
        _updateTotals();
        _idleTotalsDone = true;
        _taskQueueMutex.unlock();
    }
}

void OrvCacheWorker::_runTask(OrvMapTask* task)
{
    if (!task) {
        return;
    }
    switch (task->type()) {
    case OrvMapTask::TaskType::Init:
        break;
    case OrvMapTask::TaskType::TestInternet:
        _testInternet();
        break;
    case OrvMapTask::TaskType::CacheTile:
        _saveTile(task);
        return;
    case OrvMapTask::TaskType::FetchTile:
        _getTile(task);
        break;
    case OrvMapTask::TaskType::PruneCache:
        _pruneCache(task);
        break;
    case OrvMapTask::TaskType::FetchTileSets:
        _getTileSets(task);
        break;
    case OrvMapTask::TaskType::CreateTileSet:
        _createTileSet(task);
        break;
    case OrvMapTask::TaskType::GetTileDownloadList:
        _getTileDownloadList(task);
        break;
    case OrvMapTask::TaskType::UpdateTileDownloadState:
        _updateTileDownloadState(task);
        return;
    case OrvMapTask::TaskType::DeleteTileSet:
        _deleteTileSet(task);
        break;
    case OrvMapTask::TaskType::RenameTileSet:
        _renameTileSet(task);
        break;
    case OrvMapTask::TaskType::Reset:
        _resetCacheDatabase(task);
        break;
    case OrvMapTask::TaskType::Export:
        _exportSets(task);
        break;
    case OrvMapTask::TaskType::Import:
        _importSets(task);
        break;
    default:
        qCWarning(OrvTileCacheLog) << "_runTask given unhandled task type" << task->type();
        if (_testTask(task)) {
            task->setError(QStringLiteral("Task not supported"));
        }
        break;
    }
    _releaseTask(task);
}

void OrvCacheWorker::_releaseTask(OrvMapTask* task)
{
    // A task that handed something out frees what its receivers never got, which it can
    // only tell once its queued signals have been delivered or dropped. A deferred delete
    // does not keep that order (deferred deletes alone may be sent ahead of queued calls),
    // so the task goes by a queued call of its own thread, behind its signals.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || task->thread() != app->thread()) {
        task->deleteLater();
        return;
    }
    // Until that call comes round the task is listed, so that one still waiting when the
    // application ends (no event loop turn left to deliver the call) goes with it too.
    {
        QMutexLocker lock(&releasingTasksMutex());
        releasingTasks().insert(task);
    }
    static std::once_flag postRoutine;
    std::call_once(postRoutine, []() { qAddPostRoutine(&OrvCacheWorker::_freeReleasingTasks); });
    QMetaObject::invokeMethod(app, [task]() {
        {
            QMutexLocker lock(&releasingTasksMutex());
            if (!releasingTasks().remove(task)) {
                return;
            }
        }
        delete task;
    }, Qt::QueuedConnection);
}

void OrvCacheWorker::_freeReleasingTasks()
{
    QSet<OrvMapTask*> left;
    {
        QMutexLocker lock(&releasingTasksMutex());
        left.swap(releasingTasks());
    }
    qDeleteAll(left);
}

bool OrvCacheWorker::_testTask(OrvMapTask* task)
{
    if (!_valid) {
        task->setError(QStringLiteral("No Cache Database"));
        return false;
    }
    return true;
}

// ---- internet test

void OrvCacheWorker::_testInternet()
{
    if (_hostLookupID) {
        return;
    }
    // The lookup answers on the thread of this object (the main thread).
    QMetaObject::invokeMethod(this, [this]() {
        if (_stop || _hostLookupID) {
            return;
        }
        _hostLookupID = QHostInfo::lookupHost(MapServiceHosts::internetTestHost(), this, SLOT(_lookupReady(QHostInfo)));
    }, Qt::QueuedConnection);
}

void OrvCacheWorker::_lookupReady(const QHostInfo& info)
{
    _hostLookupID = 0;
    if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
        emit internetStatus(false);
        return;
    }
    // A child of the worker: a check still connecting when the worker goes is freed with it.
    auto* socket = new QTcpSocket(this);
    socket->setProxy(QNetworkProxy::applicationProxy());
    connect(socket, &QTcpSocket::connected, this, [this, socket]() {
        emit internetStatus(true);
        socket->deleteLater();
    });
    connect(socket, &QAbstractSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError error) {
        qCDebug(OrvTileCacheLog) << "No internet connection, reason:" << error;
        emit internetStatus(false);
        socket->deleteLater();
    });
    socket->connectToHost(info.addresses().first(), static_cast<quint16>(MapServiceHosts::internetTestPort()));
}

// ---- database

bool OrvCacheWorker::_init()
{
    _failed = false;
    if (_databasePath.isEmpty()) {
        qCCritical(OrvTileCacheLog) << "Could not find suitable cache directory.";
        _failed = true;
    } else {
        qCDebug(OrvTileCacheLog) << "Mapping cache directory:" << _databasePath;
        if (!_connectDB()) {
            qCCritical(OrvTileCacheLog) << "Map Cache SQL error (init() open db):" << _db->lastError();
            _failed = true;
        } else {
            _valid = _createDB(*_db, true);
            if (!_valid) {
                _failed = true;
            }
        }
        _disconnectDB();
    }
    _testInternet();
    return !_failed;
}

bool OrvCacheWorker::_connectDB()
{
    // The cache shows where the operator works: the database (and the journal SQLite gives
    // the same rights) is readable by the user alone. An empty file is a new database.
    (void)FileUtils::makePrivate(_databasePath);
    _db = std::make_unique<QSqlDatabase>(QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kSession));
    _db->setDatabaseName(_databasePath);
    _db->setConnectOptions(QStringLiteral("QSQLITE_ENABLE_SHARED_CACHE"));
    if (!_db->open()) {
        return false;
    }
    // A commit appends to the write-ahead log and waits for no disk flush; the log is
    // flushed when it is folded back into the file. An outage can cost the last tiles
    // stored (they are downloaded again), never the file's consistency. Where the log
    // cannot be kept the file stays in its rollback-journal mode.
    QSqlQuery pragma(*_db);
    pragma.exec(QStringLiteral("PRAGMA journal_mode = WAL"));
    pragma.exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
    // Tiles are read straight from the mapped file, without a read call per page.
    pragma.exec(QStringLiteral("PRAGMA mmap_size = %1").arg(kMmapBytes));
    return true;
}

void OrvCacheWorker::_disconnectDB()
{
    // Prepared statements belong to the connection: they go before it closes.
    _statements.clear();
    if (_db) {
        _db->close();
        _db.reset();
        QSqlDatabase::removeDatabase(kSession);
    }
}

QSqlQuery& OrvCacheWorker::_statement(const QString& sql)
{
    std::shared_ptr<QSqlQuery>& query = _statements[sql];
    if (!query) {
        query = std::make_shared<QSqlQuery>(*_db);
        // Every statement kept here is read once, front to back: no row is kept for a
        // step back.
        query->setForwardOnly(true);
        if (!query->prepare(sql)) {
            qCWarning(OrvTileCacheLog) << "Map Cache SQL error (prepare):" << query->lastError().text();
        }
    }
    return *query;
}

bool OrvCacheWorker::_createDB(QSqlDatabase& db, bool createDefault)
{
    QSqlQuery query(db);
    const auto fail = [&db]() {
        const QString file = db.databaseName();
        db.close();
        QFile::remove(file);
        return false;
    };
    if (!query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS Tiles ("
                                   "tileID INTEGER PRIMARY KEY NOT NULL, "
                                   "hash TEXT NOT NULL UNIQUE, "
                                   "format TEXT NOT NULL, "
                                   "tile BLOB NULL, "
                                   "size INTEGER, "
                                   "type INTEGER, "
                                   "date INTEGER DEFAULT 0)"))) {
        qCWarning(OrvTileCacheLog) << "Map Cache SQL error (create Tiles db):" << query.lastError().text();
        return fail();
    }
    query.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS hash ON Tiles ( hash, size, type ) "));
    if (!query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS TileSets ("
                                   "setID INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "
                                   "name TEXT NOT NULL UNIQUE, "
                                   "typeStr TEXT, "
                                   "topleftLat REAL DEFAULT 0.0, "
                                   "topleftLon REAL DEFAULT 0.0, "
                                   "topRightLat REAL DEFAULT 0.0, "
                                   "topRightLon REAL DEFAULT 0.0, "
                                   "bottomLeftLat REAL DEFAULT 0.0, "
                                   "bottomLeftLon REAL DEFAULT 0.0, "
                                   "bottomRightLat REAL DEFAULT 0.0, "
                                   "bottomRightLon REAL DEFAULT 0.0, "
                                   "minZoom INTEGER DEFAULT 3, "
                                   "maxZoom INTEGER DEFAULT 3, "
                                   "type INTEGER DEFAULT -1, "
                                   "numTiles INTEGER DEFAULT 0, "
                                   "defaultSet INTEGER DEFAULT 0, "
                                   "date INTEGER DEFAULT 0, "
                                   "uid TEXT NOT NULL UNIQUE, "
                                   "pairedUid TEXT)"))) {
        qCWarning(OrvTileCacheLog) << "Map Cache SQL error (create TileSets db):" << query.lastError().text();
        return fail();
    }
    if (!query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS SetTiles (setID INTEGER, tileID INTEGER)"))) {
        qCWarning(OrvTileCacheLog) << "Map Cache SQL error (create SetTiles db):" << query.lastError().text();
        return fail();
    }
    // Links are looked up by tile (a link made once, tiles shared between sets, pruning);
    // the index changes no table, so files of earlier versions read as before.
    query.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS SetTilesTile ON SetTiles ( tileID )"));
    if (!query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS TilesDownload ("
                                   "setID INTEGER, hash TEXT NOT NULL UNIQUE, type INTEGER, "
                                   "x INTEGER, y INTEGER, z INTEGER, state INTEGER DEFAULT 0)"))) {
        qCWarning(OrvTileCacheLog) << "Map Cache SQL error (create TilesDownload db):" << query.lastError().text();
        return fail();
    }
    if (!createDefault) {
        return true;
    }
    if (!query.exec(QStringLiteral("SELECT name FROM TileSets WHERE name = \"Default Tile Set\""))) {
        qCWarning(OrvTileCacheLog) << "Map Cache SQL error (Looking for default tile set):" << db.lastError();
        return true;
    }
    if (query.next()) {
        return true;
    }
    query.prepare(QStringLiteral("INSERT INTO TileSets(name, defaultSet, date, uid) VALUES(?, ?, ?, ?)"));
    query.addBindValue(QStringLiteral("Default Tile Set"));
    query.addBindValue(1);
    query.addBindValue(QDateTime::currentDateTimeUtc().toSecsSinceEpoch());
    query.addBindValue(QStringLiteral("n/a"));
    if (!query.exec()) {
        qCWarning(OrvTileCacheLog) << "Map Cache SQL error (Creating default tile set):" << db.lastError();
        return fail();
    }
    return true;
}

void OrvCacheWorker::_saveTile(OrvMapTask* task)
{
    if (!_valid) {
        qCWarning(OrvTileCacheLog) << "_saveTile" << "Database not initialized";
        task->deleteLater();
        return;
    }
    auto* save = qobject_cast<OrvSaveTileTask*>(task);
    if (!save) {
        qCWarning(OrvTileCacheLog) << "_saveTile" << "Cast to OrvSaveTileTask failed";
        task->deleteLater();
        return;
    }
    _noteBatched();
    _saveBatch.append(save);
    if (_saveBatch.size() >= kBatchSize) {
        _saveTileBatch();
    }
}

void OrvCacheWorker::_drainQueuedWrites()
{
    QMutexLocker lock(&_taskQueueMutex);
    int kept = 0;
    for (int i = 0; i < _taskQueue.size(); ++i) {
        OrvMapTask* task = _taskQueue[i];
        if (task->type() == OrvMapTask::TaskType::CacheTile) {
            if (auto* save = qobject_cast<OrvSaveTileTask*>(task)) {
                _saveBatch.append(save);
                continue;
            }
        } else if (task->type() == OrvMapTask::TaskType::UpdateTileDownloadState) {
            if (auto* update = qobject_cast<OrvUpdateTileDownloadStateTask*>(task)) {
                _stateBatch.append(update);
                continue;
            }
        }
        _taskQueue[kept++] = task;
    }
    if (kept == _taskQueue.size()) {
        return;
    }
    QVector<OrvMapTask*> rest = _taskQueue.mid(0, kept);
    _taskQueue.clear();
    for (OrvMapTask* task : qAsConst(rest)) {
        _pushTask(task);
    }
}

namespace {

// What one batch did for one tile set; a batch mostly holds the tiles of one set.
struct SetOutcome
{
    quint64 setID = 0;
    quint32 saved = 0;
    quint64 bytes = 0;
    quint32 lost = 0;
};

SetOutcome& outcomeOf(QVarLengthArray<SetOutcome, 4>& outcomes, quint64 setID)
{
    for (SetOutcome& outcome : outcomes) {
        if (outcome.setID == setID) {
            return outcome;
        }
    }
    outcomes.append(SetOutcome { setID, 0, 0, 0 });
    return outcomes.last();
}

} // namespace

void OrvCacheWorker::_saveTileBatch()
{
    _flushRequested = false;
    if (!_batchesWaiting()) {
        return;
    }
    // A tile is queued before its download state, and tasks of one priority leave the
    // queue in no fixed order: the saves and states still queued join this write, so a
    // state never lands before its tile and a flush leaves nothing of them behind.
    _drainQueuedWrites();
    QVarLengthArray<SetOutcome, 4> outcomes;
    if (!_db || !_db->isOpen()) {
        for (OrvSaveTileTask* task : qAsConst(_saveBatch)) {
            if (task->tile()->set != kDefaultTileSet) {
                outcomeOf(outcomes, task->tile()->set).lost++;
            }
            task->deleteLater();
        }
        _saveBatch.clear();
        for (OrvUpdateTileDownloadStateTask* task : qAsConst(_stateBatch)) {
            task->deleteLater();
        }
        _stateBatch.clear();
        for (const SetOutcome& outcome : qAsConst(outcomes)) {
            emit tilesSaved(outcome.setID, 0, 0, outcome.lost);
        }
        return;
    }
    const bool inTransaction = _db->transaction();
    QSqlQuery& insert = _statement(QStringLiteral("INSERT INTO Tiles(hash, format, tile, size, type, date) VALUES(?, ?, ?, ?, ?, ?)"));
    // The sets that may cover a tile of this batch, read once for the whole batch.
    QList<CoveringCandidate> candidates;
    bool candidatesRead = false;
    const qint64 now = QDateTime::currentDateTimeUtc().toSecsSinceEpoch();
    for (OrvSaveTileTask* task : qAsConst(_saveBatch)) {
        const OrvCacheTile* tile = task->tile();
        insert.bindValue(0, tile->hash);
        insert.bindValue(1, tile->format);
        insert.bindValue(2, tile->img);
        insert.bindValue(3, tile->img.size());
        insert.bindValue(4, UrlFactory::getIdFromType(tile->type));
        insert.bindValue(5, now);
        const quint64 setID = tile->set == kDefaultTileSet ? _getDefaultTileSet() : tile->set;
        quint64 tileID = 0;
        bool fresh = false;
        if (insert.exec()) {
            tileID = insert.lastInsertId().toULongLong();
            fresh = true;
        } else if (tile->set != kDefaultTileSet) {
            // Stored already (by the map view or another set): the set still holds it.
            tileID = _findTile(tile->hash);
        }
        if (tileID) {
            _linkTile(tileID, setID, fresh);
            if (tile->set != kDefaultTileSet) {
                _setTotalsCache.remove(static_cast<qint64>(setID));
                if (!candidatesRead) {
                    candidates = _coveringCandidates();
                    candidatesRead = true;
                }
                _linkToCoveringSets(tileID, tile->hash, setID, candidates);
            }
        }
        if (tile->set != kDefaultTileSet) {
            SetOutcome& outcome = outcomeOf(outcomes, tile->set);
            if (tileID) {
                // Stored, so no longer to download: the set's row goes in the same
                // transaction, and the set sends no state of its own for it.
                QSqlQuery& done = _statement(QStringLiteral("DELETE FROM TilesDownload WHERE setID = ? AND hash = ?"));
                done.bindValue(0, tile->set);
                done.bindValue(1, tile->hash);
                if (!done.exec()) {
                    qCWarning(OrvTileCacheLog) << "Failed:" << done.lastError().text();
                }
                outcome.saved++;
                outcome.bytes += static_cast<quint64>(tile->img.size());
            } else {
                outcome.lost++;
            }
        }
        task->deleteLater();
    }
    _saveBatch.clear();
    _writeTileDownloadStates();
    // A reader of the file (an export, another program) can hold the commit off for a
    // moment: it is tried again for a while before the batch is given up.
    bool committed = !inTransaction || _db->commit();
    for (int attempt = 0; !committed && attempt < kCommitAttempts && !_stop; ++attempt) {
        QThread::msleep(kCommitRetryMsecs);
        committed = _db->commit();
    }
    if (!committed) {
        qCWarning(OrvTileCacheLog) << "Map Cache SQL error (commit tile batch):" << _db->lastError().text();
        _db->rollback();
        // Nothing of the batch is stored: its tiles are lost and stay to be downloaded.
        for (SetOutcome& outcome : outcomes) {
            outcome.lost += outcome.saved;
            outcome.saved = 0;
            outcome.bytes = 0;
        }
    }
    for (const SetOutcome& outcome : qAsConst(outcomes)) {
        emit tilesSaved(outcome.setID, outcome.saved, outcome.bytes, outcome.lost);
    }
}

void OrvCacheWorker::_getTile(OrvMapTask* task)
{
    if (!_testTask(task)) {
        return;
    }
    auto* fetch = qobject_cast<OrvFetchTileTask*>(task);
    if (!fetch) {
        qCWarning(OrvTileCacheLog) << "_getTile" << "Cast to OrvFetchTileTask failed";
        return;
    }
    QSqlQuery& query = _statement(QStringLiteral("SELECT tile, format, type FROM Tiles WHERE hash = ?"));
    query.bindValue(0, fetch->hash());
    if (query.exec() && query.next()) {
        const TileSource type = getOrvMapEngine()->urlFactory()->getTypeFromId(query.value(2).toInt());
        const QByteArray bytes = query.value(0).toByteArray();
        const QString format = query.value(1).toString();
        query.finish();
        if (type.isValid() && !_keepStoredTile(fetch->hash(), type, bytes)) {
            fetch->setError(QStringLiteral("Tile not in cache database"));
            return;
        }
        if (type.isValid()) {
            auto* tile = new OrvCacheTile(fetch->hash(), bytes, format, type);
            // The reply that takes it deletes it later on the main thread; made here, it
            // would wait for this thread's event loop, which never runs, and stay till exit.
            tile->moveToThread(QCoreApplication::instance()->thread());
            emit fetch->tileFetched(tile);
            return;
        }
    }
    query.finish();
    fetch->setError(QStringLiteral("Tile not in cache database"));
}

void OrvCacheWorker::_pruneCache(OrvMapTask* task)
{
    if (!_testTask(task) || _stop) {
        return;
    }
    auto* prune = qobject_cast<OrvPruneCacheTask*>(task);
    if (!prune) {
        return;
    }
    qint64 amount = static_cast<qint64>(prune->amount());
    QSqlQuery query(*_db);
    _db->transaction();
    query.prepare(QStringLiteral("SELECT tileID, size, hash FROM Tiles WHERE tileID IN "
                                 "(SELECT A.tileID FROM SetTiles A JOIN SetTiles B ON A.tileID = B.tileID "
                                 "WHERE B.setID = ? GROUP BY A.tileID HAVING COUNT(A.tileID) = 1) "
                                 "ORDER BY date ASC LIMIT 128"));
    query.addBindValue(_getDefaultTileSet());
    if (!query.exec()) {
        _db->commit();
        return;
    }
    QList<quint64> tiles;
    while (amount >= 0 && query.next()) {
        if (_stop) {
            _db->rollback();
            return;
        }
        tiles.append(query.value(0).toULongLong());
        amount -= query.value(1).toLongLong();
        qCDebug(OrvTileCacheLog) << "_pruneCache() HASH:" << query.value(2).toString();
    }
    for (const quint64 tileID : qAsConst(tiles)) {
        if (_stop) {
            _db->rollback();
            return;
        }
        QSqlQuery remove(*_db);
        remove.prepare(QStringLiteral("DELETE FROM Tiles WHERE tileID = ?"));
        remove.addBindValue(tileID);
        if (!remove.exec()) {
            break;
        }
        // The tile's links go with it: a later tile taking the same row id must not
        // inherit them.
        QSqlQuery unlink(*_db);
        unlink.prepare(QStringLiteral("DELETE FROM SetTiles WHERE tileID = ?"));
        unlink.addBindValue(tileID);
        unlink.exec();
    }
    emit prune->pruned();
    _db->commit();
}

// A stored image tile larger than any tile can be (written by an older version, or
// brought in with an imported set) is deleted rather than handed to the map, which
// would decode it. Terrain tiles are stored in the program's own format.
bool OrvCacheWorker::_keepStoredTile(const QString& hash, const TileSource& type, const QByteArray& bytes)
{
    if (getOrvMapEngine()->urlFactory()->isElevation(type)) {
        return true;
    }
    const Result<QSize> size = image_bound::checkHeader(bytes, image_bound::kTile);
    if (size) {
        return true;
    }
    qCWarning(OrvTileCacheLog) << "Deleting a stored tile:" << hash << size.error().toString();
    const quint64 tileID = _findTile(hash);
    QSqlQuery& unlink = _statement(QStringLiteral("DELETE FROM SetTiles WHERE tileID = ?"));
    unlink.bindValue(0, tileID);
    QSqlQuery& remove = _statement(QStringLiteral("DELETE FROM Tiles WHERE tileID = ?"));
    remove.bindValue(0, tileID);
    if (!unlink.exec() || !remove.exec()) {
        qCWarning(OrvTileCacheLog) << "Map Cache SQL error (delete tile):" << remove.lastError().text();
    }
    _setTotalsCache.clear();
    return false;
}

quint64 OrvCacheWorker::_findTile(const QString& hash)
{
    QSqlQuery& query = _statement(QStringLiteral("SELECT tileID FROM Tiles WHERE hash = ?"));
    query.bindValue(0, hash);
    const quint64 tileID = (query.exec() && query.next()) ? query.value(0).toULongLong() : 0;
    query.finish();
    return tileID;
}

// Links a stored tile to a set once; SetTiles has no unique key of its own. A tile just
// inserted (`fresh`) has no link yet.
void OrvCacheWorker::_linkTile(quint64 tileID, quint64 setID, bool fresh)
{
    QSqlQuery& link = fresh ? _statement(QStringLiteral("INSERT INTO SetTiles(tileID, setID) VALUES(?, ?)"))
                            : _statement(QStringLiteral("INSERT INTO SetTiles(tileID, setID) SELECT ?, ? WHERE NOT EXISTS "
                                                        "(SELECT 1 FROM SetTiles WHERE tileID = ? AND setID = ?)"));
    link.bindValue(0, tileID);
    link.bindValue(1, setID);
    if (!fresh) {
        link.bindValue(2, tileID);
        link.bindValue(3, setID);
    }
    if (!link.exec()) {
        qCWarning(OrvTileCacheLog) << "Map Cache SQL error (add tile into SetTiles):" << link.lastError().text();
    }
}

quint64 OrvCacheWorker::_getDefaultTileSet()
{
    if (_defaultSet != kDefaultTileSet) {
        return _defaultSet;
    }
    QSqlQuery query(*_db);
    if (query.exec(QStringLiteral("SELECT setID FROM TileSets WHERE defaultSet = 1")) && query.next()) {
        _defaultSet = query.value(0).toULongLong();
        return _defaultSet;
    }
    return 1;
}

void OrvCacheWorker::_updateTotals()
{
    if (_stop || !_db) {
        return;
    }
    QElapsedTimer timer;
    timer.start();
    QSqlQuery query(*_db);
    if (query.exec(QStringLiteral("SELECT COUNT(size), SUM(size) FROM Tiles")) && query.next()) {
        _totalCount = query.value(0).toUInt();
        _totalSize = query.value(1).toULongLong();
    }
    query.prepare(QStringLiteral("SELECT COUNT(size), SUM(size) FROM Tiles WHERE tileID IN "
                                 "(SELECT A.tileID FROM SetTiles A JOIN SetTiles B ON A.tileID = B.tileID "
                                 "WHERE B.setID = ? GROUP BY A.tileID HAVING COUNT(A.tileID) = 1)"));
    query.addBindValue(_getDefaultTileSet());
    if (query.exec() && query.next()) {
        _defaultCount = query.value(0).toUInt();
        _defaultSize = query.value(1).toULongLong();
    }
    emit updateTotals(_totalCount, _totalSize, _defaultCount, _defaultSize);
    qCDebug(OrvTileCacheLog) << "_updateTotals() in" << timer.elapsed() << "ms";
}
