/*
 * Declares one QML-facing object that holds the tile-set list, the area estimates and the state of
 * any import, export, upload or delete. Private slots take the answers of map tasks and of the
 * vehicle's app, store them in the members and emit the change signals behind the properties. An
 * upload runs as a chain of callbacks over shared members: a set is taken from the queue and
 * announced to the vehicle, then its missing batches are exported and posted one at a time. Since
 * control returns to the event loop between these steps, each step tests the cancel flag and the
 * pointers again before it goes on.
 */
#pragma once

#include "OrvLoggingCategory.h"
#include "OrvMapEngineData.h"
#include "OrvToolbox.h"
#include "Provider.h"
#include "TileSource.h"

#include "Vehicle.h"
#include "VehicleApp.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtPositioning/QGeoCoordinate>

ORV_DECLARE_LOGGING_CATEGORY(OrvMapEngineManagerLog)

class OrvCachedTileSet;
class QmlObjectListModel;
namespace vehicle_apps {
class GeoDataApp;
class VehicleApps;
}

/// The offline maps as the user interface sees them: the list of tile sets, area
/// estimates, downloads (queued while overlapping ones run), rename, delete, import and
/// export, provider lists and cache limits. Works through map tasks only. On the vehicle
/// side it follows the active vehicle's geo-data app: lists and deletes the tile sets
/// stored there and uploads local sets to it in MBTiles batches. Main thread.
class OrvMapEngineManager : public OrvTool
{
    Q_OBJECT
    Q_PROPERTY(quint64 tileCount READ tileCount NOTIFY tileCountChanged)
    Q_PROPERTY(QString tileCountStr READ tileCountStr NOTIFY tileCountChanged)
    Q_PROPERTY(quint64 tileSize READ tileSize NOTIFY tileSizeChanged)
    Q_PROPERTY(QString tileSizeStr READ tileSizeStr NOTIFY tileSizeChanged)
    Q_PROPERTY(QmlObjectListModel* tileSets READ tileSets NOTIFY tileSetsChanged)
    Q_PROPERTY(QStringList mapProviders READ mapProviders CONSTANT)
    Q_PROPERTY(QStringList onlineMapProviderList READ onlineMapProviderList CONSTANT)
    Q_PROPERTY(quint32 maxMemCache READ maxMemCache WRITE setMaxMemCache NOTIFY maxMemCacheChanged)
    Q_PROPERTY(quint32 maxDiskCache READ maxDiskCache WRITE setMaxDiskCache NOTIFY maxDiskCacheChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(QStringList elevationProviderList READ elevationProviderList CONSTANT)
    Q_PROPERTY(QStringList onlineElevationProviderList READ onlineElevationProviderList CONSTANT)
    Q_PROPERTY(quint32 freeDiskSpace READ freeDiskSpace NOTIFY freeDiskSpaceChanged)
    Q_PROPERTY(quint32 diskSpace READ diskSpace CONSTANT)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectedCountChanged)
    Q_PROPERTY(int actionProgress READ actionProgress NOTIFY actionProgressChanged)
    Q_PROPERTY(ImportAction importAction READ importAction WRITE setImportAction NOTIFY importActionChanged)
    Q_PROPERTY(bool importReplace READ importReplace WRITE setImportReplace NOTIFY importReplaceChanged)
    Q_PROPERTY(QStringList queuedDownloads READ queuedDownloads NOTIFY queuedDownloadsChanged)
    Q_PROPERTY(GeoDataAppStatus appStatus READ appStatus NOTIFY appStatusChanged)
    Q_PROPERTY(QString geoDataUploadIP READ geoDataUploadIP NOTIFY geoDataUploadIPChanged)
    Q_PROPERTY(qint64 estimatedRemainingTime READ estimatedRemainingTime NOTIFY estimatedRemainingTimeChanged)

public:
    // One state serves import, export, upload and delete, so a later action overwrites what an
    // earlier one left. An upload enters ActionUploading when the vehicle has answered the
    // announcement of a set, not when the upload is requested.
    enum ImportAction {
        ActionNone = 0,
        ActionImporting,
        ActionExporting,
        ActionUploading,
        ActionDeleting,
        ActionDone,
        ActionCancelled,
        ActionError,
    };
    Q_ENUM(ImportAction)

    enum GeoDataAppStatus {
        // appStatus() gives AppActive for a running app alone. Any other state, an app that is
        // present but stopped included, is reported as AppMissing.
        AppActive = 0,
        AppMissing,
    };
    Q_ENUM(GeoDataAppStatus)

    /// Tiles in one upload batch; how often one batch is sent to the vehicle for one set
    /// before the upload gives up; how long a vehicle request may go without progress.
    static constexpr quint32 kBatchTiles = 10000;
    // The counter is raised before it is compared, so a batch goes out three times and the fourth
    // request for it ends the upload.
    static constexpr int kMaxBatchAttempts = 3;
    static constexpr int kVehicleRequestTimeoutMs = 30000;

    OrvMapEngineManager(OrvApplication* app, OrvToolbox* toolbox);
    ~OrvMapEngineManager() override;

    void setToolbox(OrvToolbox* toolbox) override;
    /// The type and its enumerations for QML ("Orvane.OrvMapEngineManager" 1.0).
    static void registerQmlType();

    Q_INVOKABLE void loadTileSets();
    Q_INVOKABLE void updateForCurrentView(const QGeoCoordinate& topLeft, const QGeoCoordinate& topRight,
                                          const QGeoCoordinate& bottomLeft, const QGeoCoordinate& bottomRight, int minZoom,
                                          int maxZoom, const QString& mapProvider, const QString& mapType);
    Q_INVOKABLE void startDownload(const QString& name, const QString& mapProvider, const QString& mapType);
    Q_INVOKABLE void saveSetting(const QString& key, const QString& value);
    Q_INVOKABLE QString loadSetting(const QString& key, const QString& defaultValue);
    Q_INVOKABLE void deleteAllLocalTileSets();
    Q_INVOKABLE void deleteSelected();
    Q_INVOKABLE void deleteTileSet(OrvCachedTileSet* tileSet);
    Q_INVOKABLE void renameTileSet(OrvCachedTileSet* tileSet, const QString& newName);
    Q_INVOKABLE QString getUniqueName() const;
    Q_INVOKABLE bool findName(const QString& name) const;
    Q_INVOKABLE void selectAll();
    Q_INVOKABLE void selectNone();
    Q_INVOKABLE bool exportSets(const QUrl& path, const QString& format);
    Q_INVOKABLE bool importSets(const QUrl& path);
    Q_INVOKABLE void resetAction();
    Q_INVOKABLE bool isOfflineSource(const QString& source) const;
    Q_INVOKABLE bool isElevationSource(const QString& source) const;
    Q_INVOKABLE bool hasFixedZoom(const QString& source) const;
    Q_INVOKABLE QString licenseString(const QString& source) const;
    Q_INVOKABLE QStringList viewTypes(const QString& provider) const;
    Q_INVOKABLE QStringList onlineViewTypes(const QString& provider) const;
    Q_INVOKABLE void removeFromDownloadQueue(const QString& queuedTileSetName);
    Q_INVOKABLE void uploadToVehicle();
    Q_INVOKABLE void cancelUpload();
    Q_INVOKABLE void setGeoDataUploadIp(const QString& newIp);
    Q_INVOKABLE void deleteAllVehicleTileSets();

    QStringList zoomLevelList(const QString& source) const;

    // Imagery and elevation are estimated apart and added here, so tileCountChanged has to follow
    // a change in either of them.
    quint64 tileCount() const { return _imageryEstimate.tileCount + _elevationEstimate.tileCount; }
    QString tileCountStr() const;
    quint64 tileSize() const { return _imageryEstimate.tileSize + _elevationEstimate.tileSize; }
    QString tileSizeStr() const;
    QmlObjectListModel* tileSets() const { return _tileSets; }
    QStringList mapProviders() const { return _imagery.keys(); }
    QStringList onlineMapProviderList() const { return _onlineImagery.keys(); }
    QStringList elevationProviderList() const { return _sourceList(_elevation); }
    QStringList onlineElevationProviderList() const { return _sourceList(_onlineElevation); }
    quint32 maxMemCache() const;
    void setMaxMemCache(quint32 size);
    quint32 maxDiskCache() const;
    void setMaxDiskCache(quint32 size);
    QString errorMessage() const { return _errorMessage; }
    quint32 freeDiskSpace() const { return _freeDiskSpace; }
    quint32 diskSpace() const { return _diskSpace; }
    int selectedCount() const;
    int actionProgress() const { return _actionProgress; }
    ImportAction importAction() const { return _importAction; }
    void setImportAction(ImportAction action);
    bool importReplace() const { return _importReplace; }
    void setImportReplace(bool replace);
    QStringList queuedDownloads() const;
    GeoDataAppStatus appStatus() const;
    QString geoDataUploadIP() const { return _geoDataUploadIp; }
    // Whole seconds for the set now being uploaded, not for the sets still queued. The value is -1
    // while no rate is known.
    qint64 estimatedRemainingTime() const { return _estimatedRemainingTime; }
    /// The time a vehicle request may go without progress (tests shorten it).
    void setVehicleRequestTimeout(int milliseconds) { _vehicleRequestTimeoutMs = milliseconds; }

signals:
    void tileCountChanged();
    void tileSizeChanged();
    void tileSetsChanged();
    void maxMemCacheChanged();
    void maxDiskCacheChanged();
    void errorMessageChanged();
    void freeDiskSpaceChanged();
    void selectedCountChanged();
    void actionProgressChanged();
    void importActionChanged();
    void importReplaceChanged();
    void appStatusChanged();
    void estimatedRemainingTimeChanged();
    void queuedDownloadsChanged();
    void geoDataUploadIPChanged();

public slots:
    // The vehicle code also calls this directly for network failures, passing FetchTileSets or
    // DeleteTileSet as the type although no map task was involved.
    void taskError(OrvMapTask::TaskType type, QString error);
    // Null means that no vehicle is active: the sets of the former vehicle leave the list and its
    // app is released.
    void activeVehicleChanged(Vehicle* vehicle);

private slots:
    void _tileSetSaved(OrvCachedTileSet* set);
    void _tileSetsFetched(QList<OrvCachedTileSet*> tileSets);
    void _tileSetDeleted(QSet<quint64> setID);
    void _updateTotals(quint32 totaltiles, quint64 totalsize, quint32 defaulttiles, quint64 defaultsize);
    void _resetCompleted();
    void _actionCompleted();
    // Expects a whole percentage. The upload code cuts its value off at 100 before calling.
    void _actionProgressHandler(int percentage);
    void _geoDataAppFetchHandler();
    void _geoDataAppStatusChanged(vehicle_apps::VehicleApp::Status status);
    void _newAppsAvailable();
    void _geoDataAppDeleteResponse();
    void _startQueuedDownloads();
    void _updateRegistryInfo();

private:
    using QueueEntry = QPair<OrvCachedTileSet*, OrvCachedTileSet*>; // imagery, elevation or null

    OrvCachedTileSet* _findByUid(const QString& uid) const;
    void _updateDiskFreeSpace();
    TileSource _elevationSource() const;
    void _createTask(OrvCachedTileSet* set);
    bool _blocked(const QueueEntry& entry, bool skipDeleting) const;
    // The result can be null, and the loops over the list test it before use.
    OrvCachedTileSet* _setAt(int index) const;
    static QStringList _sourceList(const ProviderMap& table);
    static QStringList _viewTypes(const ProviderMap& table, const QString& provider);

    // Vehicle side (OrvMapEngineManagerVehicle.cpp)
    void _processUploadQueue();
    // Control comes back here after each accepted batch: export, post and answer follow, and the
    // answer decides which batches remain.
    void _scheduleBatch();
    void _uploadBatch(const QString& filePath, const QString& uid, int batch);
    // On success replaces _batchQueue with the batches named in the answer. It needs
    // _totalBatchCount to be set for the current set first, because the numbers are checked
    // against it.
    Result<void> _parseBatchQueue(const QByteArray& data);
    QJsonObject _generateMetaData(const OrvCachedTileSet* set) const;
    void _cleanUpResources();
    void _clearBatchDir();
    // Cuts this object's handlers off before aborting, so the abort does not come back as another
    // failure. A null reply is ignored.
    void _abortVehicleRequest(const QSharedPointer<QNetworkReply>& reply);
    void _requestRemoteTileSets();
    void _deleteRemoteTileSets(const QStringList& uids);
    void _connectDeleteReply(const QSharedPointer<QNetworkReply>& reply);
    void _uploadFailed(const QString& message);
    void _batchReplyFinished(int batch, const QString& filePath);
    void _batchReplyError();
    void _batchUploadProgress(qint64 bytesSent, qint64 bytesTotal);
    // Calls onTimeout when the reply goes the request time-out without progress.
    void _watchVehicleRequest(const QSharedPointer<QNetworkReply>& reply, const std::function<void()>& onTimeout);
    void _removeVehicleTileSets();

    OrvTileSet _imageryEstimate;
    OrvTileSet _elevationEstimate;
    QGeoCoordinate _topLeft;
    QGeoCoordinate _topRight;
    QGeoCoordinate _bottomLeft;
    QGeoCoordinate _bottomRight;
    int _imageryMinZoom = 0;
    int _imageryMaxZoom = 0;
    int _elevationMinZoom = 0;
    int _elevationMaxZoom = 0;
    quint32 _freeDiskSpace = 0;
    quint32 _diskSpace = 0;
    // Local sets and sets stored on the vehicle share this list. isLocal() tells them apart, and
    // code that removes or refreshes vehicle sets must test it.
    QmlObjectListModel* _tileSets = nullptr;
    QString _errorMessage;
    int _actionProgress = 0;
    ImportAction _importAction = ActionNone;
    bool _importReplace = false;
    ProviderMap _imagery;
    ProviderMap _onlineImagery;
    ProviderMap _elevation;
    ProviderMap _onlineElevation;
    QList<QueueEntry> _downloadQueue;

    // Becomes null by itself when the vehicle object is destroyed, so users test it rather than
    // assume it outlives the manager.
    QPointer<Vehicle> _activeVehicle;
    std::shared_ptr<vehicle_apps::VehicleApps> _vehicleApps;
    // Set once the app is found among the vehicle's apps and released when the active vehicle
    // changes. Upload, listing and deletion test it before they use it.
    std::shared_ptr<vehicle_apps::GeoDataApp> _geoDataApp;
    // The app's full status, kept so that a repeated report of the same value can be ignored. QML
    // sees the two-valued form from appStatus().
    vehicle_apps::VehicleApp::Status _appStatus = vehicle_apps::VehicleApp::None;
    // Host to which batches are posted. A value from the vehicle's registry or from QML replaces
    // it only if it parses as a numeric IPv4 or IPv6 address.
    QString _geoDataUploadIp = QStringLiteral("192.168.144.10");
    // Weak pointers, because a set may be deleted while it waits for its turn.
    QList<QPointer<OrvCachedTileSet>> _uploadQueue;
    QPointer<OrvCachedTileSet> _currentUploadSet;
    // Batch numbers, counted from 0, that the vehicle still lacks. Every accepted answer replaces
    // the whole list, so the vehicle's view decides what is sent next.
    QList<int> _batchQueue;
    QHash<int, int> _batchAttempts; // batch number: posts for the current set
    // Valid batch numbers run from 0 to one below this count.
    int _totalBatchCount = 0;
    // This folder is removed with all its content, so it is assigned only after the check in
    // _processUploadQueue that it lies inside the map-tiles folder.
    QString _batchDir;
    // Null when no post is in flight. The handlers take null to mean that the reply has already
    // been dealt with.
    QSharedPointer<QNetworkReply> _currentBatchReply;
    QSharedPointer<QNetworkReply> _initiationReply;
    // Set by cancelUpload and cleared by uploadToVehicle. Callbacks that arrive after a cancel
    // read it and return without touching the state or reporting an error.
    bool _uploadCancelled = false;
    // Sum over the posts for the current set, with batches sent again counted again.
    qint64 _uploadedBytes = 0;
    // Position within the current post. It turns the running total that Qt reports into a step
    // that can be added to _uploadedBytes.
    qint64 _lastBytesSent = 0;
    // An estimate from the share of batches missing at the start, not a measured file size.
    qint64 _totalBytes = 0;
    QElapsedTimer _uploadTimer;
    qint64 _estimatedRemainingTime = -1;
    // Copied into a timer when a request starts, so a change applies to later requests only.
    int _vehicleRequestTimeoutMs = kVehicleRequestTimeoutMs;
};
