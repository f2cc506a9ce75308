/*
 * Holds the outcome of a tile folder scan and exposes it to QML as read-outs that fall back to
 * zero or None while there is no result. The scan is a static function that returns everything by
 * value, so it needs no access to the object's members from another thread. tileSetChanged, which
 * announces the counts and the error text, is inherited from the base class.
 */
#pragma once

#include "OfflineTileSetSeam.h"
#include "OrvLoggingCategory.h"

#include <QtCore/QFutureWatcher>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

ORV_DECLARE_LOGGING_CATEGORY(OfflineTileSetLog)

/// A folder of map or elevation tiles on the local disk: a slippy-map pyramid
/// (zoom/x/y.ext) or a DTED tree (e006/n45.dt2). update() scans it on a pool thread.
class OfflineTileSet : public OfflineTileSetSeam
{
    Q_OBJECT
    Q_PROPERTY(bool busy READ busy WRITE _setBusy NOTIFY busyChanged)
    Q_PROPERTY(int numTiles READ numTiles NOTIFY tileSetChanged)
    Q_PROPERTY(int numErrors READ numErrors NOTIFY tileSetChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY tileSetChanged)

public:
    struct TileInfo_t
    {
        QString hash;
        int zoom = 0;
        int x = 0;
        int y = 0;
    };

    struct TileSetInfo_t
    {
        DatasetFormat format = None;
        QString path;
        QString extension;
        int numTiles = 0;
        int numErrors = 0;
        int defaultZoom = 0;
        // The minima start at the largest int and the maxima at 0, so a running min/max takes over
        // the first value: zoom 5 gives 5 and 5. An untouched range has its minimum above its
        // maximum.
        int minZoom = 2147483647;
        int maxZoom = 0;
        int minX = 2147483647;
        int maxX = 0;
        int minY = 2147483647;
        int maxY = 0;
    };

    struct TilePathResult
    {
        std::optional<TileSetInfo_t> tileSetInfo;
        std::optional<QList<TileInfo_t>> tileInfoList;
        quint64 numErrors = 0;
        QString errorMessage;
    };

    OfflineTileSet(DatasetType type, QObject* parent = nullptr);

    /// Makes the type, with its enums, known to QML as "Orvane.OfflineTileSet".
    static void registerQmlType();
    ~OfflineTileSet() override;

    void update(const QString& path, int defaultZoom, bool collectTiles) override;
    // Depends only on a result being present: a set with numErrors above 0 is still valid.
    bool valid() const override { return _tileSetInfo.has_value(); }
    int datasetFormat() const override { return _tileSetInfo ? _tileSetInfo->format : None; }

    bool busy() const { return _busy; }
    int numTiles() const { return _tileSetInfo ? _tileSetInfo->numTiles : 0; }
    // Reads the count inside the set info, not TilePathResult::numErrors, so it is 0 without info
    // even if errorMessage() has text.
    int numErrors() const { return _tileSetInfo ? _tileSetInfo->numErrors : 0; }
    QString errorMessage() const { return _errorMessage; }

    const std::optional<TileSetInfo_t>& tileSetInfo() const { return _tileSetInfo; }
    const std::optional<QList<TileInfo_t>>& tileInfoList() const { return _tileInfoList; }

    /// Scans a folder; runs on any thread.
    static TilePathResult checkTilePath(DatasetType type, const QString& path, int defaultZoom, bool collectTiles);
    static DatasetFormat _getDatasetFormat(const QString& path);
    static int _dirDepth(const QString& path);
    static bool _containsOnlyDigits(const QString& text);

signals:
    void busyChanged();

private slots:
    void _checkTilePathFinished();

private:
    void _setBusy(const bool& busy);

    const DatasetType _type;
    // Carries the whole result, so info, tile list and error text arrive together.
    QFutureWatcher<TilePathResult>* _watcher = nullptr;
    std::optional<TileSetInfo_t> _tileSetInfo;
    std::optional<QList<TileInfo_t>> _tileInfoList;
    bool _busy = false;
    QString _errorMessage;
};

Q_DECLARE_METATYPE(OfflineTileSet::TileInfo_t)
Q_DECLARE_METATYPE(OfflineTileSet::TileSetInfo_t)
