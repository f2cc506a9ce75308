#pragma once

#include <chrono>

#include "OrvLoggingCategory.h"
#include "OrvMapEngineData.h"
#include "Utility/ImageryDatasetMetadata.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtNetwork/QNetworkReply>
#include <QtPositioning/QGeoCoordinate>
#include <QtPositioning/QGeoPolygon>
#include <QtPositioning/QGeoRectangle>

ORV_DECLARE_LOGGING_CATEGORY(OrvCachedTileSetLog)

class QNetworkAccessManager;
class QThread;
class OrvTileSetDownloader;

/// One offline tile set: a named quadrilateral, a zoom range and one tile source, kept
/// in the tile cache (a local set) or on the vehicle (a vehicle set, described by the
/// vehicle's geo-data app; its sizes are bytes stored there so far and in all). Downloads its missing tiles in lists of 64 from the cache worker,
/// at most six requests in flight, and records each tile's outcome. Main thread; the
/// requests themselves run on a download thread of the set's own (OrvTileSetDownloader),
/// which reports back in batches.
class OrvCachedTileSet : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name NOTIFY nameChanged)
    Q_PROPERTY(QString mapTypeStr READ mapTypeStr CONSTANT)
    Q_PROPERTY(QGeoCoordinate topLeft READ topLeft CONSTANT)
    Q_PROPERTY(QGeoCoordinate topRight READ topRight CONSTANT)
    Q_PROPERTY(QGeoCoordinate bottomLeft READ bottomLeft CONSTANT)
    Q_PROPERTY(QGeoCoordinate bottomRight READ bottomRight CONSTANT)
    Q_PROPERTY(quint64 distanceWidth READ distanceWidth CONSTANT)
    Q_PROPERTY(quint64 distanceHeight READ distanceHeight CONSTANT)
    Q_PROPERTY(quint64 area READ area CONSTANT)
    Q_PROPERTY(int minZoom READ minZoom CONSTANT)
    Q_PROPERTY(int maxZoom READ maxZoom CONSTANT)
    Q_PROPERTY(quint32 totalTileCount READ totalTileCount NOTIFY totalTileCountChanged)
    Q_PROPERTY(QString totalTileCountStr READ totalTileCountStr NOTIFY totalTileCountChanged)
    Q_PROPERTY(quint64 totalTilesSize READ totalTilesSize NOTIFY totalTilesSizeChanged)
    Q_PROPERTY(QString totalTilesSizeStr READ totalTilesSizeStr NOTIFY totalTilesSizeChanged)
    Q_PROPERTY(quint32 savedTileCount READ savedTileCount NOTIFY savedTileCountChanged)
    Q_PROPERTY(QString savedTileCountStr READ savedTileCountStr NOTIFY savedTileCountChanged)
    Q_PROPERTY(quint64 savedTileSize READ savedTileSize NOTIFY savedTileSizeChanged)
    Q_PROPERTY(QString savedTileSizeStr READ savedTileSizeStr NOTIFY savedTileSizeChanged)
    Q_PROPERTY(QString downloadStatus READ downloadStatus NOTIFY savedTileSizeChanged)
    Q_PROPERTY(QDateTime creationDate READ creationDate CONSTANT)
    Q_PROPERTY(bool complete READ complete NOTIFY completeChanged)
    Q_PROPERTY(bool defaultSet READ defaultSet CONSTANT)
    Q_PROPERTY(quint64 setID READ setID CONSTANT)
    Q_PROPERTY(bool deleting READ deleting NOTIFY deletingChanged)
    Q_PROPERTY(bool downloading READ downloading NOTIFY downloadingChanged)
    Q_PROPERTY(quint32 errorCount READ errorCount NOTIFY errorCountChanged)
    Q_PROPERTY(QString errorCountStr READ errorCountStr NOTIFY errorCountChanged)
    /// Why the last tile of this download failed; empty while none failed.
    Q_PROPERTY(QString lastError READ lastError NOTIFY errorCountChanged)
    Q_PROPERTY(bool selected READ selected WRITE setSelected NOTIFY selectedChanged)
    Q_PROPERTY(bool isLocal READ isLocal CONSTANT)
    Q_PROPERTY(bool processing READ processing NOTIFY processingChanged)
    Q_PROPERTY(QString provider READ provider CONSTANT)
    Q_PROPERTY(QString viewType READ viewType CONSTANT)

public:
    explicit OrvCachedTileSet(const QString& name);
    explicit OrvCachedTileSet(const utils::metadata::ImageryDatasetMetadata& dataset);
    ~OrvCachedTileSet() override;

    /// Tiles asked for at a time, and requests in flight at most.
    static constexpr int kListSize = 64;
    static constexpr int kMaxRequests = 6;
    /// The next list is asked for once fewer tiles than this wait.
    static constexpr int kRefillBelow = 30;
    /// How long one tile download may take in all, slow servers included.
    static constexpr std::chrono::seconds kTileDeadline{30};

    QString name() const { return _name; }
    QString mapTypeStr() const { return _mapTypeStr; }
    QGeoCoordinate topLeft() const { return _topLeft; }
    QGeoCoordinate topRight() const { return _topRight; }
    QGeoCoordinate bottomLeft() const { return _bottomLeft; }
    QGeoCoordinate bottomRight() const { return _bottomRight; }
    quint64 distanceWidth() const;
    quint64 distanceHeight() const;
    quint64 area() const { return distanceWidth() * distanceHeight(); }
    int minZoom() const { return _minZoom; }
    int maxZoom() const { return _maxZoom; }
    quint32 totalTileCount() const { return _totalTileCount; }
    QString totalTileCountStr() const;
    quint64 totalTilesSize() const { return _totalTileSize; }
    QString totalTilesSizeStr() const;
    quint32 savedTileCount() const { return _savedTileCount; }
    QString savedTileCountStr() const;
    quint64 savedTileSize() const { return _savedTileSize; }
    QString savedTileSizeStr() const;
    QString downloadStatus() const;
    QDateTime creationDate() const { return _creationDate; }
    bool complete() const;
    bool defaultSet() const { return _defaultSet; }
    quint64 setID() const { return _setID; }
    bool deleting() const { return _deleting; }
    bool downloading() const { return _downloading; }
    quint32 errorCount() const { return _errorCount; }
    QString errorCountStr() const;
    QString lastError() const { return _lastError; }
    bool selected() const { return _selected; }
    bool isLocal() const { return _isLocal; }
    bool processing() const { return _processing; }
    QString provider() const { return _provider; }
    QString viewType() const { return _viewType; }
    TileSource tileSource() const { return TileSource(_provider, _viewType); }
    QString uid() const { return _uid; }
    QString pairedUid() const { return _pairedUid; }
    bool cancelRequested() const { return _cancelPending; }
    int requestsInFlight() const { return _inFlight; }

    Q_INVOKABLE bool isSatellite() const;
    Q_INVOKABLE bool isElevation() const;
    Q_INVOKABLE void createGetTileDownloadListTask(bool resumeDownload = true);
    Q_INVOKABLE void resumeDownloadTask();
    Q_INVOKABLE void cancelDownloadTask();

    /// The offline-maps manager this set reports to (its selection count and task errors);
    /// not owned.
    void setManager(QObject* manager) { _manager = manager; }
    void setSelected(bool selected);
    void setDeleting(bool deleting);

    void setName(const QString& name) { _name = name; }
    void setMapTypeStr(const QString& text) { _mapTypeStr = text; }
    void setTopLeft(const QGeoCoordinate& c) { _topLeft = c; }
    void setTopRight(const QGeoCoordinate& c) { _topRight = c; }
    void setBottomLeft(const QGeoCoordinate& c) { _bottomLeft = c; }
    void setBottomRight(const QGeoCoordinate& c) { _bottomRight = c; }
    void setMinZoom(int zoom) { _minZoom = zoom; }
    void setMaxZoom(int zoom) { _maxZoom = zoom; }
    void setDefaultSet(bool value) { _defaultSet = value; }
    void setCreationDate(const QDateTime& date) { _creationDate = date; }
    void setId(quint64 id) { _setID = id; }
    void setProvider(const QString& provider) { _provider = provider; }
    void setViewType(const QString& viewType) { _viewType = viewType; }
    void setUid(const QString& uid) { _uid = uid; }
    void setPairedUid(const QString& uid) { _pairedUid = uid; }
    void setTotalTileCount(quint32 count);
    void setTotalTileSize(quint64 size);
    void setSavedTileCount(quint32 count);
    void setSavedTileSize(quint64 size);
    void setProcessing(bool processing);

    /// 16 random bytes in URL-safe Base64 without padding: 22 characters.
    static QString createTileSetUID();

    QGeoPolygon getOriginalPolygon() const;
    QGeoRectangle getEquatorAlignedBoundingRegion() const;
    bool overlaps(const OrvCachedTileSet* other) const;
    static QGeoRectangle getEquatorAlignedBoundingRegion(const QGeoCoordinate& topLeft, const QGeoCoordinate& topRight,
                                                         const QGeoCoordinate& bottomLeft, const QGeoCoordinate& bottomRight);
    /// The share of the aligned rectangle that the quadrilateral covers.
    static double getOriginalToAlignedRatio(const QGeoCoordinate& topLeft, const QGeoCoordinate& topRight,
                                            const QGeoCoordinate& bottomLeft, const QGeoCoordinate& bottomRight);

signals:
    void deletingChanged();
    void downloadingChanged();
    void totalTileCountChanged();
    void totalTilesSizeChanged();
    void savedTileCountChanged();
    void savedTileSizeChanged();
    void completeChanged();
    void errorCountChanged();
    void selectedChanged();
    void nameChanged();
    void processingChanged();

private slots:
    void _failedTileCountFetched(quint32 count);
    void _tileListFetched(const QList<OrvTile>& tiles);
    void _downloadReport();
    void _tilesSaved(quint64 setID, quint32 count, quint64 bytes, quint32 lost);

private:
    void _requestList(bool resumeDownload, bool resetToPending);
    void _prepareDownload();
    void _doneWithDownload();
    void _recordFailure(const QString& hash, const QString& reason);
    void _startDownloader();
    void _stopDownloader();
    void _countSaved(quint32 count, quint64 bytes);

    QString _name;
    QString _mapTypeStr;
    QGeoCoordinate _topLeft;
    QGeoCoordinate _topRight;
    QGeoCoordinate _bottomLeft;
    QGeoCoordinate _bottomRight;
    int _minZoom = 3;
    int _maxZoom = 3;
    quint32 _totalTileCount = 0;
    quint64 _totalTileSize = 0;
    quint32 _savedTileCount = 0;
    quint64 _savedTileSize = 0;
    QDateTime _creationDate;
    bool _defaultSet = false;
    quint64 _setID = 0;
    bool _deleting = false;
    bool _downloading = false;
    quint32 _errorCount = 0;
    QString _lastError;
    // Tiles whose download failed earlier, as the database knew at the last list.
    quint32 _failedInDatabase = 0;
    bool _selected = false;
    bool _isLocal = true;
    bool _processing = true;
    QString _provider;
    QString _viewType;
    QString _uid = QStringLiteral("N.A");
    QString _pairedUid;

    // Builds the tile requests (a provider may ask it for what its addresses need).
    QNetworkAccessManager* _networkManager = nullptr;
    QThread* _downloadThread = nullptr;
    OrvTileSetDownloader* _downloader = nullptr;
    // Tiles handed to the downloader that it has not finished with, and the requests it
    // had in flight at its last report.
    quint32 _outstanding = 0;
    int _inFlight = 0;
    QList<OrvTile*> _tilesToDownload;
    bool _noMoreTiles = false;
    // Tiles handed to the cache that its worker has not yet reported committed: they
    // count as saved only once they are.
    quint32 _savesPending = 0;
    bool _batchRequested = false;
    bool _cancelPending = false;
    bool _resumeDownload = true;
    QPointer<QObject> _manager;
};

Q_DECLARE_METATYPE(QList<OrvCachedTileSet*>)
