#pragma once

#include "TileSource.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QVector>
#include <QtPositioning/QGeoCoordinate>

#include <limits>

class OrvCachedTileSet;

constexpr quint64 kDefaultTileSet = std::numeric_limits<quint64>::max();

/// One stored tile on its way between the cache and its users.
class OrvCacheTile : public QObject
{
    Q_OBJECT
public:
    OrvCacheTile(const QString& hash, const QByteArray& img, const QString& format, const TileSource& type,
                 quint64 set = kDefaultTileSet)
        : set(set)
        , hash(hash)
        , img(img)
        , format(format)
        , type(type)
    {
    }

    quint64 set;
    QString hash;
    QByteArray img;
    QString format;
    TileSource type;
};

/// One tile of a tile-set download list.
struct OrvTile
{
    int x = 0;
    int y = 0;
    int z = 0;
    quint64 setID = kDefaultTileSet;
    QString hash;
    TileSource type;
};

/// The state of one tile of a tile set's download list.
enum TileDownloadState { Pending = 0, InProgress = 1, Failed = 2, Done = 3 };

/// Every operation on the tile cache is a task that the cache worker runs on its thread
/// and answers through the task's own signals.
class OrvMapTask : public QObject
{
    Q_OBJECT
public:
    enum class TaskType {
        Init = 0,
        TestInternet,
        CacheTile,
        FetchTile,
        FetchTileSets,
        CreateTileSet,
        GetTileDownloadList,
        UpdateTileDownloadState,
        DeleteTileSet,
        RenameTileSet,
        PruneCache,
        Reset,
        Export,
        Import,
    };
    Q_ENUM(TaskType)

    explicit OrvMapTask(TaskType type)
        : _type(type)
    {
    }

    TaskType type() const { return _type; }
    virtual int prioirity() const { return 1; }
    void setError(const QString& errorString) { emit error(_type, errorString); }

signals:
    void error(OrvMapTask::TaskType type, QString errorString);

private:
    const TaskType _type;
};

class OrvInitTask : public OrvMapTask
{
    Q_OBJECT
public:
    OrvInitTask() : OrvMapTask(TaskType::Init) {}
    int prioirity() const override { return 3; }
};

class OrvTestInternetTask : public OrvMapTask
{
    Q_OBJECT
public:
    OrvTestInternetTask() : OrvMapTask(TaskType::TestInternet) {}
};

class OrvSaveTileTask : public OrvMapTask
{
    Q_OBJECT
public:
    explicit OrvSaveTileTask(OrvCacheTile* tile) : OrvMapTask(TaskType::CacheTile), _tile(tile) {}
    ~OrvSaveTileTask() override { delete _tile; }
    OrvCacheTile* tile() const { return _tile; }

private:
    OrvCacheTile* _tile;
};

class OrvFetchTileTask : public OrvMapTask
{
    Q_OBJECT
public:
    explicit OrvFetchTileTask(const QString& hash) : OrvMapTask(TaskType::FetchTile), _hash(hash) {}
    QString hash() const { return _hash; }

signals:
    void tileFetched(OrvCacheTile* tile);

private:
    const QString _hash;
};

class OrvPruneCacheTask : public OrvMapTask
{
    Q_OBJECT
public:
    explicit OrvPruneCacheTask(quint64 amount) : OrvMapTask(TaskType::PruneCache), _amount(amount) {}
    quint64 amount() const { return _amount; }

signals:
    void pruned();

private:
    const quint64 _amount;
};

class OrvResetTask : public OrvMapTask
{
    Q_OBJECT
public:
    OrvResetTask() : OrvMapTask(TaskType::Reset) {}
    int prioirity() const override { return 3; }

signals:
    void resetCompleted();
};

/// The sets it hands out belong to the receivers of `tileSetsFetched`. Sets that no
/// receiver can take are freed: none when nobody is connected as they are handed out,
/// and those still alive when the task goes while no receiver is connected any more (the
/// receivers went away before the queued delivery reached them; the task goes after it).
class OrvFetchTileSetTask : public OrvMapTask
{
    Q_OBJECT
public:
    OrvFetchTileSetTask() : OrvMapTask(TaskType::FetchTileSets) {}
    ~OrvFetchTileSetTask() override;
    int prioirity() const override { return 2; }

    /// Worker thread: hands the sets out through `tileSetsFetched`.
    void setTileSetsFetched(const QList<OrvCachedTileSet*>& tileSets);

signals:
    void tileSetsFetched(QList<OrvCachedTileSet*> tileSets);

private:
    QList<QPointer<OrvCachedTileSet>> _handedOut;
};

/// Owns its set until the worker has stored it and handed it to the receivers of
/// `tileSetSaved`; a set that no receiver can take goes with the task, by the rule of
/// `OrvFetchTileSetTask`.
class OrvCreateTileSetTask : public OrvMapTask
{
    Q_OBJECT
public:
    explicit OrvCreateTileSetTask(OrvCachedTileSet* tileSet) : OrvMapTask(TaskType::CreateTileSet), _tileSet(tileSet) {}
    ~OrvCreateTileSetTask() override;

    OrvCachedTileSet* tileSet() const { return _tileSet; }
    bool saved() const { return _saved; }
    void setTileSetSaved();

signals:
    void tileSetSaved(OrvCachedTileSet* tileSet);

private:
    OrvCachedTileSet* _tileSet;
    QPointer<OrvCachedTileSet> _handedOut;
    bool _saved = false;
};

class OrvGetTileDownloadListTask : public OrvMapTask
{
    Q_OBJECT
public:
    /// `markInProgress` false only looks: the tiles stay pending in the database.
    /// `resetToPending` first puts every tile of the set back to pending (a resume).
    OrvGetTileDownloadListTask(quint64 setID, int count, bool markInProgress = true, bool resetToPending = false)
        : OrvMapTask(TaskType::GetTileDownloadList)
        , _setID(setID)
        , _count(count)
        , _markInProgress(markInProgress)
        , _resetToPending(resetToPending)
    {
    }
    int prioirity() const override { return 3; }
    quint64 setID() const { return _setID; }
    int count() const { return _count; }
    bool markInProgress() const { return _markInProgress; }
    bool resetToPending() const { return _resetToPending; }

signals:
    /// Emitted before tileListFetched: the set's tiles whose download failed.
    void failedTileCount(quint32 count);
    /// The tiles by value: nothing is lost when the set that asked has gone meanwhile.
    void tileListFetched(QList<OrvTile> tiles);

private:
    const quint64 _setID;
    const int _count;
    const bool _markInProgress;
    const bool _resetToPending;
};

class OrvUpdateTileDownloadStateTask : public OrvMapTask
{
    Q_OBJECT
public:
    OrvUpdateTileDownloadStateTask(quint64 setID, int state, const QString& hash)
        : OrvMapTask(TaskType::UpdateTileDownloadState), _setID(setID), _state(state), _hash(hash)
    {
    }
    quint64 setID() const { return _setID; }
    int state() const { return _state; }
    QString hash() const { return _hash; }

private:
    const quint64 _setID;
    const int _state;
    const QString _hash;
};

class OrvDeleteTileSetTask : public OrvMapTask
{
    Q_OBJECT
public:
    explicit OrvDeleteTileSetTask(const QSet<quint64>& setIDs) : OrvMapTask(TaskType::DeleteTileSet), _setIDs(setIDs) {}
    QSet<quint64> setIDs() const { return _setIDs; }

signals:
    void tileSetDeleted(QSet<quint64> setIDs);

private:
    const QSet<quint64> _setIDs;
};

class OrvRenameTileSetTask : public OrvMapTask
{
    Q_OBJECT
public:
    OrvRenameTileSetTask(quint64 setID, const QString& newName)
        : OrvMapTask(TaskType::RenameTileSet), _setID(setID), _newName(newName)
    {
    }
    quint64 setID() const { return _setID; }
    QString newName() const { return _newName; }

private:
    const quint64 _setID;
    const QString _newName;
};

/// What an export reads of one tile set, copied when the export is made.
struct OrvExportSet
{
    quint64 setID = 0;
    QString name;
    QString mapTypeStr;
    QGeoCoordinate topLeft;
    QGeoCoordinate topRight;
    QGeoCoordinate bottomLeft;
    QGeoCoordinate bottomRight;
    int minZoom = 0;
    int maxZoom = 0;
    int mapId = 0;
    quint32 totalTileCount = 0;
    bool defaultSet = false;
    QString uid;
    QString pairedUid;

    static OrvExportSet of(const OrvCachedTileSet& set);
};

/// The sets belong to the main thread, where they change and go while the worker
/// exports: the task keeps copies of what the export needs of them, taken on the
/// creating thread.
class OrvExportTileSetsTask : public OrvMapTask
{
    Q_OBJECT
public:
    OrvExportTileSetsTask(const QVector<OrvCachedTileSet*>& sets, const QString& path, int exportType);
    QVector<OrvExportSet> sets() const { return _sets; }
    QString path() const { return _path; }
    int exportType() const { return _exportType; }

signals:
    void actionProgress(int percentage);
    void actionCompleted();

private:
    QVector<OrvExportSet> _sets;
    const QString _path;
    const int _exportType;
};

/// One batch of at most 10000 tiles of one set, written as an MBTiles file for the
/// upload to the vehicle.
class OrvExportMbTileSetTaskBatched : public OrvMapTask
{
    Q_OBJECT
public:
    static constexpr quint32 kBatchSize = 10000;

    OrvExportMbTileSetTaskBatched(const OrvCachedTileSet* tileSet, const QString& path, int batchId);
    // The vehicle waits for each batch: it goes before the map's tile traffic.
    int prioirity() const override { return 3; }
    const OrvExportSet& tileSet() const { return _tileSet; }
    bool hasTileSet() const { return _valid; }
    QString path() const { return _path; }
    int batchId() const { return _batchId; }

signals:
    void actionProgress(int percentage);
    void batchCompleted();

private:
    const OrvExportSet _tileSet;
    const bool _valid;
    const QString _path;
    const int _batchId;
};

class OrvImportTileTask : public OrvMapTask
{
    Q_OBJECT
public:
    OrvImportTileTask(const QString& path, bool replace) : OrvMapTask(TaskType::Import), _path(path), _replace(replace) {}
    QString path() const { return _path; }
    bool replace() const { return _replace; }

signals:
    void actionProgress(int percentage);
    void actionCompleted();

private:
    const QString _path;
    const bool _replace;
};

Q_DECLARE_METATYPE(OrvTile)
Q_DECLARE_METATYPE(OrvMapTask::TaskType)
Q_DECLARE_METATYPE(QList<OrvTile>)
Q_DECLARE_METATYPE(QSet<quint64>)
