#pragma once

#include "OfflineTileSet.h"
#include "OrvLoggingCategory.h"
#include "TerrainQuery.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QMutex>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include "Utility/OrvNetworkAccess.h"
#include <QtNetwork/QNetworkReply>

#include <optional>

ORV_DECLARE_LOGGING_CATEGORY(TerrainTileManagerLog)

class TerrainTile;
class TileSource;

/// Keeps elevation tiles in memory and turns coordinates into terrain heights, fetching
/// one missing tile at a time through the tile cache.
class TerrainTileManager : public QObject
{
    Q_OBJECT

public:
    TerrainTileManager();
    ~TerrainTileManager() override;

    /// The process-wide manager, created on first use (main thread).
    static TerrainTileManager* instance();
    /// Deletes the process-wide manager (at shut-down and between tests).
    static void destroyInstance();

    bool getAltitudeForCoordinate(const QGeoCoordinate& coordinate, double& altitude, bool& error,
                                  Terrain::Resolution resolution);
    bool getAltitudesForCoordinates(const QList<QGeoCoordinate>& coordinates, QList<double>& altitudes, bool& error,
                                    Terrain::Resolution resolution);
    bool getAltitudesForPath(const QGeoCoordinate& fromCoord, const QGeoCoordinate& toCoord, QList<double>& altitudes,
                             double& distanceBetween, bool& error, Terrain::Resolution resolution);
    void addCoordinateQuery(TerrainQueryInterface* terrainQueryInterface, const QList<QGeoCoordinate>& coordinates,
                            Terrain::Resolution resolution);
    void addPathQuery(TerrainQueryInterface* terrainQueryInterface, const QGeoCoordinate& startPoint,
                      const QGeoCoordinate& endPoint, Terrain::Resolution resolution);

    int loadedTileCount();
    int pendingRequestCount();

    /// Lookups or samples per request.
    static constexpr int kMaxCoordinates = 4999;
    /// From this many loaded tiles on, an idle table is emptied after kClearDelayMsecs.
    static constexpr int kTileCountBeforeClear = 100;
    static constexpr int kClearDelayMsecs = 5000;
    /// The share of a turn the answers to failed requests take (at least one a turn).
    static constexpr int kFailureShareMsecs = 5;
    /// Offline heights outside this range mark the dataset as unusable.
    static constexpr float kLowestPlausibleHeight = -500.0f;
    static constexpr float kHighestPlausibleHeight = 8850.0f;

private slots:
    void _terrainDone(QByteArray responseBytes, QNetworkReply::NetworkError error);
    void _tileSetChangedSlot();
    void _providerChanged();

private:
    enum RequestKind { Coordinates = 0, Path = 1 };

    struct QueuedRequestInfo_t
    {
        QPointer<TerrainQueryInterface> queryInterface;
        RequestKind kind = Coordinates;
        Terrain::Resolution resolution = Terrain::DefaultZoom;
        double distanceBetween = 0;
        QList<QGeoCoordinate> coordinates;
    };

    struct TileMeta_t
    {
        QString hash;
        int zoom = 0;
        int x = -1;
        int y = -1;
    };

    QString _elevationProvider() const;
    QString _fallbackProvider() const;
    bool _isOfflineProvider(const QString& provider) const;
    TileMeta_t _getTileMeta(const QString& provider, int zoom, const QGeoCoordinate& coordinate) const;
    TileMeta_t _getTileMeta(const QString& provider, Terrain::Resolution resolution, const QGeoCoordinate& coordinate) const;
    int _zoomFor(const QString& provider, Terrain::Resolution resolution) const;
    void _queueTileDownload(const QString& provider, const TileMeta_t& meta);
    double _queryTile(const QString& hash, const QGeoCoordinate& coordinate);
    bool _findOfflineZoom(const QString& provider, int fromZoom, const QGeoCoordinate& coordinate, TileMeta_t& meta) const;
    // Fails every waiting request: the tile they waited on did not come.
    void _clearRequestQueue();
    // Tells the failed requests, a share of a turn at a time (each answer sets off work in
    // what asked: a plan's waypoints redo their heights and legs).
    void _answerFailures();
    void _clearAllTiles();
    void _clearOfflineTiles();
    void _readOfflineTileSet();
    OfflineTileSet* _offlineTileSet() const;

    int _downloadState = 0;
    QList<QueuedRequestInfo_t> _pendingRequests;
    QList<QueuedRequestInfo_t> _failedRequests;  // failed, not yet told (in order)
    QTimer _failureTimer;
    OrvNetworkAccess _tileNetworkManager;
    std::optional<OfflineTileSet::TileSetInfo_t> _offlineTileSetInfo;
    QHash<QString, TerrainTile*> _loadedTiles;
    QSet<QString> _offlineTileHashes;
    QTimer _clearTimer;
    QMutex _loadedTilesLock;
    QMutex _pendingRequestsLock;
};
