#pragma once

#include "OrvLoggingCategory.h"
#include "OrvMapEngineData.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QRecursiveMutex>
#include <QtCore/QSet>
#include <QtCore/QMutex>
#include <QtCore/QThread>
#include <QtCore/QVector>
#include <QtCore/QWaitCondition>
#include <QtNetwork/QHostInfo>

#include <atomic>
#include <memory>

ORV_DECLARE_LOGGING_CATEGORY(OrvTileCacheLog)

class QGeoPolygon;
class QSqlDatabase;
class QSqlQuery;

/// The one thread that touches the tile database: runs cache tasks by priority, writes
/// stored tiles in batches, computes the cache totals once idle and tests whether the
/// internet is reachable.
class OrvCacheWorker : public QThread
{
    Q_OBJECT

public:
    OrvCacheWorker();
    ~OrvCacheWorker() override;

    void setDatabaseFile(const QString& path) { _databasePath = path; }
    /// Takes @p task over: it runs and goes, or, when refused (false), goes unrun.
    bool enqueueTask(OrvMapTask* task);
    void quit();
    /// Writes the waiting tiles and download states at once, without waiting for a full
    /// batch or the flush time (a download that has received its last tile asks for it).
    void flush();

    /// Tiles are written once this many saves wait, once the oldest waiting save or
    /// state is this old, or when the worker falls idle.
    static constexpr int kBatchSize = 64;
    static constexpr qint64 kFlushMsecs = 100;
    /// A commit that finds the file busy is tried again this many times, this far apart.
    static constexpr int kCommitAttempts = 50;
    static constexpr unsigned long kCommitRetryMsecs = 5;
    /// How long the worker waits for work before it writes its batches.
    static constexpr unsigned long kIdleWaitMsecs = 1000;
    /// The further quiet time after which the first cache totals are computed.
    static constexpr unsigned long kTotalsWaitMsecs = 30000;
    /// Bytes of the database file that reads take from memory rather than by system calls.
    static constexpr qint64 kMmapBytes = 256ll * 1024 * 1024;

signals:
    void updateTotals(quint32 totaltiles, quint64 totalsize, quint32 defaulttiles, quint64 defaultsize);
    void internetStatus(bool active);
    /// A batch of a tile set's saves was committed (`count` tiles of `bytes` in all, now
    /// readable from the database) or lost (`lost` tiles, not stored). Never emitted for
    /// the default set.
    void tilesSaved(quint64 setID, quint32 count, quint64 bytes, quint32 lost);

protected:
    void run() override;

private slots:
    void _lookupReady(const QHostInfo& info);

private:
    void _runTask(OrvMapTask* task);
    static void _releaseTask(OrvMapTask* task);
    // Frees the released tasks whose queued delete never came (the application ended).
    static void _freeReleasingTasks();
    bool _testTask(OrvMapTask* task);
    void _testInternet();

    bool _init();
    bool _connectDB();
    void _disconnectDB();
    bool _createDB(QSqlDatabase& db, bool createDefault);
    void _saveTile(OrvMapTask* task);
    // Writes the waiting saves and then the waiting download states in one transaction,
    // so that no tile is marked done before it is stored.
    void _saveTileBatch();
    bool _batchesWaiting() const { return !_saveBatch.isEmpty() || !_stateBatch.isEmpty(); }
    bool _batchDue() const;
    void _noteBatched();
    void _drainQueuedWrites();
    void _getTile(OrvMapTask* task);
    void _pruneCache(OrvMapTask* task);
    quint64 _findTile(const QString& hash);
    bool _keepStoredTile(const QString& hash, const TileSource& type, const QByteArray& bytes);
    void _linkTile(quint64 tileID, quint64 setID, bool fresh = false);
    // A set other than the default one, as the covering-set look-up of a save batch needs it.
    struct CoveringCandidate
    {
        quint64 setID = 0;
        int mapId = 0;
        int minZoom = 0;
        int maxZoom = 0;
        QList<QGeoCoordinate> path; // top left, top right, bottom right, bottom left, top left
        // The box around the corners: a tile clear of it cannot touch the set.
        double north = 0;
        double south = 0;
        double west = 0;
        double east = 0;
    };
    QList<CoveringCandidate> _coveringCandidates();
    void _linkToCoveringSets(quint64 tileID, const QString& hash, quint64 savingSet,
                             const QList<CoveringCandidate>& candidates);
    // The statement of this text prepared once on the open connection and kept until it
    // closes; the hot paths (tile saves and fetches, links, download states) run theirs
    // again and again. A select is finished by its caller once read.
    QSqlQuery& _statement(const QString& sql);

    // Tile sets (OrvTileCacheWorkerSets.cpp)
    void _getTileSets(OrvMapTask* task);
    void _createTileSet(OrvMapTask* task);
    void _getTileDownloadList(OrvMapTask* task);
    void _updateTileDownloadState(OrvMapTask* task);
    // The states are written with the tiles (_saveTileBatch).
    void _updateTileDownloadStateBatch() { _saveTileBatch(); }
    void _writeTileDownloadStates();
    void _drainTileDownloadStates();
    void _deleteTileSet(OrvMapTask* task);
    void _deleteTileSet(const QSet<quint64>& setIDs);
    void _renameTileSet(OrvMapTask* task);
    void _resetCacheDatabase(OrvMapTask* task);
    void _updateSetTotals(OrvCachedTileSet* set);
    bool _findTileSetID(const QString& name, quint64& setID);
    bool _uidExists(const QString& uid);
    bool _doesTileIntersectRegion(const QGeoPolygon& polygon, int x, int y, int z, const TileSource& source) const;

    // Export and import (OrvTileCacheWorkerExport.cpp)
    void _exportSets(OrvMapTask* task);
    void _exportSetsToOrvDatabase(OrvExportTileSetsTask* task);
    void _exportSetsToMBTiles(OrvExportTileSetsTask* task);
    void _exportSetsToMBTilesBatched(OrvExportMbTileSetTaskBatched* task);
    void _exportSetsToZXYFiles(OrvExportTileSetsTask* task);
    void _importSets(OrvMapTask* task);
    void _importAppend(OrvImportTileTask* task);
    void _importReplace(OrvImportTileTask* task);
    quint64 _getDefaultTileSet();
    void _updateTotals();

    void _pushTask(OrvMapTask* task);
    OrvMapTask* _popTask();
    // The stop, a task, or a flush of waiting batches (queue lock held).
    bool _workWaiting() const;
    // Called with the queue lock held: sleeps on the condition for at most msecs unless
    // there is work already. True when there is work on return, false when the time ran
    // out with nothing to do.
    bool _sleepFor(unsigned long msecs);

    QVector<OrvMapTask*> _taskQueue;
    QMutex _taskQueueMutex;
    QWaitCondition _waitc;
    QString _databasePath;
    std::unique_ptr<QSqlDatabase> _db;
    QHash<QString, std::shared_ptr<QSqlQuery>> _statements;
    std::atomic_bool _valid { false };
    std::atomic_bool _stop { false };
    // Written by the worker thread, read by enqueueTask on any thread.
    std::atomic_bool _failed { false };
    // An Init task has been taken: tasks queued behind it run once it has opened the
    // database, rather than being refused while the thread is still starting.
    std::atomic_bool _initQueued { false };
    quint64 _defaultSet = kDefaultTileSet;
    quint32 _totalCount = 0;
    quint64 _totalSize = 0;
    quint32 _defaultCount = 0;
    quint64 _defaultSize = 0;
    bool _idleTotalsDone = false;
    std::atomic_int _hostLookupID { 0 };
    QList<OrvSaveTileTask*> _saveBatch;
    QList<OrvUpdateTileDownloadStateTask*> _stateBatch;
    // Runs from the first save or state added to empty batches.
    QElapsedTimer _batchAge;
    std::atomic_bool _flushRequested { false };
    // The worker waits on the condition (guarded by the queue lock): only then does a
    // new task need a wake-up call.
    bool _sleeping = false;

    struct SetTotalsCacheEntry
    {
        quint32 savedCount = 0;
        quint64 savedSize = 0;
        quint32 totalCount = 0;
        quint64 totalSize = 0;
    };
    QHash<qint64, SetTotalsCacheEntry> _setTotalsCache;
    QRecursiveMutex _setMutex;
};
