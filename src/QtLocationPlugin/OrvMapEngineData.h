#pragma once

#include "TileSource.h"

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <limits>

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

Q_DECLARE_METATYPE(OrvTile)
Q_DECLARE_METATYPE(OrvMapTask::TaskType)
