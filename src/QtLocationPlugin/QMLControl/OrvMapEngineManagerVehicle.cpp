// The vehicle side of the offline-maps manager: the active vehicle's geo-data app, the
// tile sets stored on the vehicle (listed beside the local ones, deleted there) and the
// upload of local sets to the vehicle in MBTiles batches. Main thread.
#include "OrvMapEngineManager.h"

#include "AppSettings.h"
#include "FactEnvironment.h"
#include "GeoDataApp.h"
#include "OrvCachedTileSet.h"
#include "OrvMapEngine.h"
#include "QmlControls/QmlObjectListModel.h"
#include "Registry/Registry.h"
#include "SettingsManager.h"
#include "Vehicle.h"
#include "VehicleApps.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QTimer>
#include <QtNetwork/QHostAddress>

#include <cmath>

namespace {

const vehicle_apps::AppIdentity kGeoDataAppIdentity { QStringLiteral("duv.tarvexon"), QStringLiteral("geo-data-app") };

int batchCount(quint32 tiles)
{
    // Dividing as double keeps the fraction for the rounding up: 25000 tiles give 2.5 and so 3
    // batches, where integer division would give 2 and lose the last 5000 tiles. 10000 tiles give
    // 1 batch, and 0 tiles give none.
    return static_cast<int>(std::ceil(tiles / double(OrvMapEngineManager::kBatchTiles)));
}

} // namespace

// ---- the active vehicle and its app

void OrvMapEngineManager::activeVehicleChanged(Vehicle* vehicle)
{
    // Read before the member is overwritten, because the registry connection of the old vehicle
    // has to be cut below. It is null if that vehicle has already been destroyed, and its
    // connections ended with it.
    Vehicle* previous = _activeVehicle.data();
    _activeVehicle = vehicle;
    if (_vehicleApps) {
        // Cut before the pointer is released: others may share the object and keep it alive, and
        // its signals would then still reach this manager on behalf of the former vehicle.
        disconnect(_vehicleApps.get(), nullptr, this, nullptr);
        _vehicleApps.reset();
    }
    if (_geoDataApp) {
        disconnect(_geoDataApp.get(), nullptr, this, nullptr);
        _geoDataApp.reset();
    }
    if (previous) {
        disconnect(previous, &Vehicle::registryLoadedChanged, this, &OrvMapEngineManager::_updateRegistryInfo);
    }
    // The sets listed belong to the vehicle they came from: a delete must not send their
    // ids to another vehicle.
    _removeVehicleTileSets();
    _appStatus = vehicle_apps::VehicleApp::None;
    emit appStatusChanged();
    if (!vehicle) {
        return;
    }
    connect(vehicle, &Vehicle::registryLoadedChanged, this, &OrvMapEngineManager::_updateRegistryInfo,
            Qt::UniqueConnection);
    // Called directly as well as connected, since a registry that was loaded before this point
    // sends no further signal.
    _updateRegistryInfo();
    _vehicleApps = vehicle->vehicleApps();
    if (!_vehicleApps) {
        return;
    }
    connect(_vehicleApps.get(), &vehicle_apps::VehicleApps::newAppsAvailable, this,
            &OrvMapEngineManager::_newAppsAvailable, Qt::UniqueConnection);
    // The app may be known already, in which case waiting for newAppsAvailable alone could leave
    // it unused.
    _newAppsAvailable();
}

void OrvMapEngineManager::_removeVehicleTileSets()
{
    bool removed = false;
    // Runs from the end because removeAt shifts the entries behind the removed one. Removing index
    // 3 leaves 0 to 2 in place, so no entry is skipped.
    for (int i = _tileSets->count() - 1; i >= 0; --i) {
        OrvCachedTileSet* set = _setAt(i);
        if (set && !set->isLocal()) {
            _tileSets->removeAt(i);
            // Deferred to the event loop, so that a handler still running on this set does not
            // lose it under its feet.
            set->deleteLater();
            removed = true;
        }
    }
    if (removed) {
        emit tileSetsChanged();
    }
}

void OrvMapEngineManager::_newAppsAvailable()
{
    // Once bound, the app stays until the active vehicle changes. Later announcements of apps end
    // here, so neither the connections nor the list request are repeated.
    if (_geoDataApp || !_vehicleApps) {
        return;
    }
    std::shared_ptr<vehicle_apps::GeoDataApp> app = _vehicleApps->get<vehicle_apps::GeoDataApp>(kGeoDataAppIdentity);
    if (!app) {
        return;
    }
    qCInfo(OrvMapEngineManagerLog) << "connecting instance of geo-data-app";
    _geoDataApp = app;
    _appStatus = app->status();
    emit appStatusChanged();
    connect(app.get(), &vehicle_apps::GeoDataApp::getMbTilesComplete, this, &OrvMapEngineManager::_geoDataAppFetchHandler,
            Qt::UniqueConnection);
    connect(app.get(), &vehicle_apps::VehicleApp::statusChanged, this, &OrvMapEngineManager::_geoDataAppStatusChanged,
            Qt::UniqueConnection);
    // Also asks for the sets stored on this vehicle, which were not reachable before the app was
    // found.
    loadTileSets();
}

void OrvMapEngineManager::_geoDataAppStatusChanged(vehicle_apps::VehicleApp::Status status)
{
    if (status == _appStatus) {
        return;
    }
    // A start of the app is the moment to refresh the list. Other changes of status leave the
    // listed sets as they are.
    if (status == vehicle_apps::VehicleApp::Running) {
        loadTileSets();
    }
    _appStatus = status;
    emit appStatusChanged();
}

OrvMapEngineManager::GeoDataAppStatus OrvMapEngineManager::appStatus() const
{
    return _appStatus == vehicle_apps::VehicleApp::Running ? AppActive : AppMissing;
}

void OrvMapEngineManager::_updateRegistryInfo()
{
    if (!_activeVehicle) {
        return;
    }
    // Reading the registry can throw, for instance while the value is absent. The exception ends
    // here and the address in use stays as it was.
    try {
        const Registry registry = _activeVehicle->registry();
        setGeoDataUploadIp(QString::fromStdString(registry.getValue<std::string>(Registry::Category::Vehicle, "GeoDataUploadIP")));
    } catch (const std::exception& error) {
        qCInfo(OrvMapEngineManagerLog) << error.what();
    }
}

void OrvMapEngineManager::setGeoDataUploadIp(const QString& newIp)
{
    // QHostAddress parses numeric addresses only and does no name lookup, so a host name has
    // neither protocol and is refused. A refused value leaves the current address untouched and
    // emits nothing.
    const QHostAddress address(newIp);
    const bool valid = !newIp.isEmpty() && (address.protocol() == QAbstractSocket::IPv4Protocol ||
                                            address.protocol() == QAbstractSocket::IPv6Protocol);
    if (!valid) {
        qCWarning(OrvMapEngineManagerLog) << "invalid ip address:" << newIp;
        return;
    }
    if (newIp != _geoDataUploadIp) {
        _geoDataUploadIp = newIp;
        emit geoDataUploadIPChanged();
    }
}

// ---- sets on the vehicle

void OrvMapEngineManager::_requestRemoteTileSets()
{
    if (!_geoDataApp) {
        qCWarning(OrvMapEngineManagerLog) << "geo-data-app nullptr";
        return;
    }
    Result<QSharedPointer<QNetworkReply>> reply = _geoDataApp->getMbtilesDatasets();
    if (!reply) {
        qCWarning(OrvMapEngineManagerLog) << "error requesting tilesets " << reply.error().toString();
        taskError(OrvMapTask::TaskType::FetchTileSets, QStringLiteral("network error requesting vehicle tiles"));
        return;
    }
    const QSharedPointer<QNetworkReply> request = *reply;
    // The handler is stored in the reply's own connection. A strong pointer captured there would
    // keep the reply alive through itself, so it holds a weak one and tests it when called.
    QWeakPointer<QNetworkReply> weak = request;
    // Only failure is handled here. A successful listing arrives through getMbTilesComplete and is
    // merged by _geoDataAppFetchHandler.
    connect(request.data(), &QNetworkReply::errorOccurred, this, [this, weak]() {
        const QSharedPointer<QNetworkReply> failed = weak.toStrongRef();
        qCWarning(OrvMapEngineManagerLog) << "error requesting tilesets " << (failed ? failed->errorString() : QString());
        taskError(OrvMapTask::TaskType::FetchTileSets, QStringLiteral("network error requesting vehicle tiles"));
        _abortVehicleRequest(failed);
    });
}

// Merges the vehicle's report into the list instead of rebuilding it. With A and B listed and B
// and C reported, A is removed, B keeps its object and gets new sizes, and C is appended. Pointers
// held by the interface and the state of B therefore survive a refresh, and local sets are not
// touched.
void OrvMapEngineManager::_geoDataAppFetchHandler()
{
    if (!_geoDataApp) {
        qCWarning(OrvMapEngineManagerLog) << "geo data app nullptr";
        return;
    }
    QHash<QString, OrvCachedTileSet*> reported;
    const vehicle_apps::GeoDataApp::DatasetMap& datasets = _geoDataApp->mbTilesDatasets();
    for (auto it = datasets.cbegin(); it != datasets.cend(); ++it) {
        auto* set = new OrvCachedTileSet(it.value());
        qCDebug(OrvMapEngineManagerLog) << "new tileset on vehicle " << set->name() << set->uid() << "saved/total:"
                                        << set->savedTileSize() << set->totalTilesSize();
        // If two datasets carry the same uid, the later one wins. The earlier object is freed
        // first because insert would merely overwrite its pointer; for a new uid value() gives
        // null, and deleting null does nothing.
        delete reported.value(set->uid());
        reported.insert(set->uid(), set);
    }
    for (int i = _tileSets->count() - 1; i >= 0; --i) {
        OrvCachedTileSet* set = _setAt(i);
        if (set && !set->isLocal() && !reported.contains(set->uid())) {
            _tileSets->removeAt(i);
            set->deleteLater();
        }
    }
    // Built after the removals, so it holds no set that is already waiting for deletion.
    QHash<QString, OrvCachedTileSet*> listed;
    for (int i = 0; i < _tileSets->count(); ++i) {
        OrvCachedTileSet* set = _setAt(i);
        if (set && !set->isLocal()) {
            listed.insert(set->uid(), set);
        }
    }
    for (auto it = datasets.cbegin(); it != datasets.cend(); ++it) {
        // take() moves ownership out of the table: from here the object is either deleted after
        // its sizes are copied or handed to the list.
        OrvCachedTileSet* fresh = reported.take(it.key());
        if (!fresh) {
            continue;
        }
        if (OrvCachedTileSet* existing = listed.value(fresh->uid())) {
            existing->setSavedTileSize(fresh->savedTileSize());
            existing->setTotalTileSize(fresh->totalTilesSize());
            // Sent after both sizes are in place, so a listener that compares them sees a pair
            // from the same report.
            emit existing->completeChanged();
            delete fresh;
            continue;
        }
        // Set before the append, so that the manager is known by the time the list shows the set.
        fresh->setManager(this);
        _tileSets->append(fresh);
    }
    emit tileSetsChanged();
}

// Shared by the deletion of chosen sets and of all sets. The action turns to ActionDeleting once a
// request exists, and then ends in ActionDone through _geoDataAppDeleteResponse or in the failure
// path below.
void OrvMapEngineManager::_connectDeleteReply(const QSharedPointer<QNetworkReply>& reply)
{
    setImportAction(ActionDeleting);
    QWeakPointer<QNetworkReply> weak = reply;
    connect(reply.data(), &QNetworkReply::finished, this, &OrvMapEngineManager::_geoDataAppDeleteResponse);
    // Serves both the network error and the time-out. Qt emits finished after an error too, so the
    // reply is disconnected here; otherwise _geoDataAppDeleteResponse would run next and report a
    // failed deletion as done.
    const auto fail = [this, weak](const QString& error) {
        qCWarning(OrvMapEngineManagerLog) << "error deleting tilesets " << error;
        taskError(OrvMapTask::TaskType::DeleteTileSet, QStringLiteral("network error deleting vehicle tiles"));
        _abortVehicleRequest(weak.toStrongRef());
    };
    connect(reply.data(), &QNetworkReply::errorOccurred, this, [weak, fail]() {
        const QSharedPointer<QNetworkReply> failed = weak.toStrongRef();
        fail(failed ? failed->errorString() : QString());
    });
    _watchVehicleRequest(reply, [fail]() { fail(QStringLiteral("the vehicle did not answer in time")); });
}

void OrvMapEngineManager::_deleteRemoteTileSets(const QStringList& uids)
{
    // With nothing to delete or no app, no request is sent and the action state does not change.
    if (uids.isEmpty() || !_geoDataApp) {
        return;
    }
    Result<QSharedPointer<QNetworkReply>> reply = _geoDataApp->deleteMbTilesDataset(uids);
    if (!reply) {
        qCWarning(OrvMapEngineManagerLog) << "error deleting tilesets " << reply.error().toString();
        taskError(OrvMapTask::TaskType::DeleteTileSet, QStringLiteral("network error deleting vehicle tiles"));
        return;
    }
    _connectDeleteReply(*reply);
}

void OrvMapEngineManager::deleteAllVehicleTileSets()
{
    if (!_geoDataApp) {
        taskError(OrvMapTask::TaskType::DeleteTileSet, QStringLiteral("geo-data-app not present on vehicle"));
        return;
    }
    qCDebug(OrvMapEngineManagerLog) << "Deleting all vehicle tile sets";
    Result<QSharedPointer<QNetworkReply>> reply = _geoDataApp->deleteAllMbTilesDatasets();
    if (!reply) {
        qCWarning(OrvMapEngineManagerLog) << "error deleting tilesets " << reply.error().toString();
        taskError(OrvMapTask::TaskType::DeleteTileSet, QStringLiteral("network error deleting vehicle tiles"));
        return;
    }
    _connectDeleteReply(*reply);
}

void OrvMapEngineManager::_geoDataAppDeleteResponse()
{
    qCInfo(OrvMapEngineManagerLog) << "tilesets deleted successfully";
    // The list is not edited here. It is requested again, and the sets now absent from the
    // vehicle's report drop out in the merge.
    loadTileSets();
    setImportAction(ActionDone);
}

// ---- requests in flight

void OrvMapEngineManager::_abortVehicleRequest(const QSharedPointer<QNetworkReply>& reply)
{
    if (!reply) {
        return;
    }
    // Cuts the connections to this object only. Those from the reply to its watch timer remain, so
    // finished still stops the timer.
    disconnect(reply.data(), nullptr, this, nullptr);
    // A reply that failed already has ended its transfer.
    if (reply->isRunning() && reply->error() == QNetworkReply::NoError) {
        reply->abort();
    }
}

void OrvMapEngineManager::_watchVehicleRequest(const QSharedPointer<QNetworkReply>& reply,
                                               const std::function<void()>& onTimeout)
{
    // The timer is a child of the reply and goes away with it, so no time-out can fire for a reply
    // that no longer exists.
    auto* timer = new QTimer(reply.data());
    timer->setSingleShot(true);
    timer->setInterval(_vehicleRequestTimeoutMs);
    // start() on a running timer begins the interval anew, which makes this a limit on silence and
    // not on the whole transfer. With 30 s, progress after 20 s moves the deadline to 50 s. The
    // empty qOverload picks the start() without arguments, so the byte counts of the signal are
    // dropped rather than taken as an interval.
    connect(reply.data(), &QNetworkReply::uploadProgress, timer, qOverload<>(&QTimer::start));
    connect(reply.data(), &QNetworkReply::downloadProgress, timer, qOverload<>(&QTimer::start));
    connect(reply.data(), &QNetworkReply::finished, timer, &QTimer::stop);
    connect(timer, &QTimer::timeout, this, onTimeout);
    // Started at once and not at the first progress, so a vehicle that never answers is caught as
    // well.
    timer->start();
}

// ---- upload

void OrvMapEngineManager::uploadToVehicle()
{
    // Cleared first, because each later step of the upload returns at once while the flag from an
    // earlier cancel is set.
    _uploadCancelled = false;
    if (!_geoDataApp) {
        _errorMessage = QStringLiteral("Error: Vehicle GeoDataApp not running");
        emit errorMessageChanged();
        return;
    }
    // One upload at a time: a new one replaces a running one.
    _abortVehicleRequest(_initiationReply);
    _initiationReply.reset();
    _abortVehicleRequest(_currentBatchReply);
    _currentBatchReply.reset();
    if (!_uploadQueue.isEmpty()) {
        qCDebug(OrvMapEngineManagerLog) << "upload queue not empty, clearing";
        _uploadQueue.clear();
    }
    for (int i = 0; i < _tileSets->count(); ++i) {
        OrvCachedTileSet* set = _setAt(i);
        if (!set || !set->isLocal()) {
            continue;
        }
        // Applies to every local set, selected or not: downloads stop before any export begins.
        set->cancelDownloadTask();
        // Elevation sets are left out even when selected; only imagery goes to the vehicle.
        if (set->selected() && !set->isElevation()) {
            _uploadQueue.append(set);
        }
    }
    if (_uploadQueue.isEmpty()) {
        qCDebug(OrvMapEngineManagerLog) << "no selected tile sets";
        return;
    }
    _processUploadQueue();
}

void OrvMapEngineManager::cancelUpload()
{
    qCDebug(OrvMapEngineManagerLog) << "cancelUpload";
    // Set before the cleanup, so that an announcement or a batch export still under way finds it
    // when it reports back and goes no further.
    _uploadCancelled = true;
    _cleanUpResources();
    _uploadQueue.clear();
    setImportAction(ActionCancelled);
}

void OrvMapEngineManager::_uploadFailed(const QString& message)
{
    _errorMessage = message;
    emit errorMessageChanged();
    setImportAction(ActionError);
}

// Takes one set at a time and is called again by _scheduleBatch when that set has no batches left.
// A failure stops here without moving on to the next set.
void OrvMapEngineManager::_processUploadQueue()
{
    if (_uploadCancelled) {
        qCDebug(OrvMapEngineManagerLog) << "upload cancelled, returning";
        return;
    }
    if (!_geoDataApp) {
        qCWarning(OrvMapEngineManagerLog) << "geoDataApp invalid";
        _uploadFailed(QStringLiteral("Error: map upload server offline"));
        return;
    }
    // Reached after the last set. The vehicle's list is requested so that the uploaded sets show
    // up as stored there.
    if (_uploadQueue.isEmpty()) {
        qCDebug(OrvMapEngineManagerLog) << "no tilesets in queue, returning";
        _cleanUpResources();
        _actionCompleted();
        _requestRemoteTileSets();
        return;
    }
    _currentUploadSet = _uploadQueue.takeFirst();
    // Counts belong to a set. Batch 0 of the next set must not inherit the attempts of batch 0 of
    // this one.
    _batchAttempts.clear();
    // The set may have been deleted since it was queued, which leaves the weak pointer null.
    if (!_currentUploadSet) {
        qCWarning(OrvMapEngineManagerLog) << "tileset invalid";
        _uploadFailed(QStringLiteral("Error: Invalid tileset in queue"));
        return;
    }
    // The batch folder is named by the set's id, never by its name (typed by the
    // operator or taken from an imported file), and must lie inside the map-tiles
    // folder: it is removed with all its content.
    const QString uid = _currentUploadSet->uid();
    const QString root = FactEnvironment::instance()->settingsManager()->appSettings()->mapTilesSavePath();
    // The folder must exist before the next step, since canonicalPath() returns an empty string
    // for a path that does not.
    QDir().mkpath(root);
    const QString canonicalRoot = QDir(root).canonicalPath();
    // cleanPath resolves dots and turns separators into slashes, so the prefix test below compares
    // like with like. For a root of /data/tiles the id ab12 gives /data/tiles/ab12, while an id of
    // two dots gives /data, which the test refuses. The slash added there also keeps a neighbour
    // such as /data/tiles2 from matching.
    const QString folder = QDir::cleanPath(canonicalRoot + QDir::separator() + uid);
    if (!vehicle_apps::GeoDataApp::isValidDatasetId(uid, false) || canonicalRoot.isEmpty() ||
        !folder.startsWith(canonicalRoot + QLatin1Char('/'))) {
        qCWarning(OrvMapEngineManagerLog) << "tileset id not usable for an upload:" << uid;
        _uploadFailed(QStringLiteral("Error: Invalid tileset in queue"));
        return;
    }
    _batchDir = folder;
    QDir dir(_batchDir);
    // Files from an earlier upload of the same set are cleared, so that exports start in an empty
    // folder. It is created again only when the vehicle has accepted the set.
    if (dir.exists()) {
        qCDebug(OrvMapEngineManagerLog) << "directory already exists, removing";
        if (!dir.removeRecursively()) {
            qCWarning(OrvMapEngineManagerLog) << "failed to remove directory";
            _uploadFailed(QStringLiteral("Error: Failed to clear existing map export data, manually clear this data and try again"));
            return;
        }
    }
    // The batches the vehicle is told of are the ones its answers are checked against.
    _totalBatchCount = batchCount(_currentUploadSet->totalTileCount());
    Result<QSharedPointer<QNetworkReply>> reply = _geoDataApp->postInitiateTileSet(_generateMetaData(_currentUploadSet));
    if (!reply) {
        qCWarning(OrvMapEngineManagerLog) << "Dataset intialization post error:" << reply.error().toString();
        _uploadFailed(QStringLiteral("Error: Failed to initialize dataset on vehicle"));
        return;
    }
    _initiationReply = *reply;
    QWeakPointer<QNetworkReply> weak = _initiationReply;
    const auto failed = [this](const char* log, const QString& error) {
        qCWarning(OrvMapEngineManagerLog) << log << error;
        _uploadFailed(QStringLiteral("Error: Failed to initialize dataset on vehicle"));
    };
    connect(_initiationReply.data(), &QNetworkReply::errorOccurred, this, [this, weak, failed]() {
        if (_uploadCancelled) {
            return;
        }
        const QSharedPointer<QNetworkReply> r = weak.toStrongRef();
        failed("Dataset intialization network errorOccured:", r ? r->errorString() : QString());
        // Disconnects the reply, so the finished signal that follows an error does not report the
        // same failure twice.
        _abortVehicleRequest(r);
    });
    connect(_initiationReply.data(), &QNetworkReply::finished, this, [this, weak, failed]() {
        const QSharedPointer<QNetworkReply> r = weak.toStrongRef();
        if (_uploadCancelled || !r) {
            return;
        }
        // The local strong pointer keeps the reply alive to the end of this handler, where its
        // error and data are still read.
        _initiationReply.reset();
        if (r->error() != QNetworkReply::NoError) {
            failed("Dataset intialization network finished error:", r->errorString());
            return;
        }
        // An empty list is a valid answer: the vehicle already has all batches, and _scheduleBatch
        // goes straight on to the next set.
        const Result<void> parsed = _parseBatchQueue(r->readAll());
        if (!parsed || !_currentUploadSet) {
            failed("Failed to parse batch queue", parsed ? QStringLiteral("no tile set") : parsed.error().toString());
            return;
        }
        QDir().mkpath(_batchDir);
        setImportAction(ActionUploading);
        // Counts only what is still to be sent. With 2 of 3 batches missing from a set of 90 MB
        // the estimate is 60 MB. A set without tiles has no batches, and the test avoids dividing
        // by zero.
        _totalBytes = _totalBatchCount > 0 ? static_cast<qint64>(double(_batchQueue.size()) / double(_totalBatchCount) *
                                                                 double(_currentUploadSet->totalTilesSize()))
                                           : 0;
        qCDebug(OrvMapEngineManagerLog) << "total bytes to upload:" << _totalBytes << _currentUploadSet->totalTilesSize()
                                        << _batchQueue.size() << _totalBatchCount;
        _uploadedBytes = 0;
        _lastBytesSent = 0;
        _actionProgressHandler(0);
        _estimatedRemainingTime = -1;
        emit estimatedRemainingTimeChanged();
        // Restarted for each set together with the byte counts, since the rate is worked out from
        // both.
        _uploadTimer.start();
        _scheduleBatch();
    });
    _watchVehicleRequest(_initiationReply, [this, weak, failed]() {
        if (_uploadCancelled) {
            return;
        }
        // Aborted before the failure is reported, and with the handlers cut, so the abort raises
        // no second error.
        _abortVehicleRequest(weak.toStrongRef());
        _initiationReply.reset();
        failed("Dataset intialization timed out:", QStringLiteral("the vehicle did not answer in time"));
    });
}

// Reads the answer to the announcement of a set and the answer to each batch, which share one
// format. The queue is assigned only at the end, so a refused answer leaves the former one
// unchanged.
Result<void> OrvMapEngineManager::_parseBatchQueue(const QByteArray& data)
{
    const QJsonDocument document = QJsonDocument::fromJson(data);
    if (document.isNull()) {
        qCWarning(OrvMapEngineManagerLog) << "Dataset network reply error, invalid json document";
        return tl::make_unexpected(util::Error("Error: invalid json document"));
    }
    // A document whose top level is an array yields an empty object, so it too fails the array
    // test below.
    const QJsonValue missing = document.object().value(QStringLiteral("missing_chunks"));
    if (!missing.isArray()) {
        qCWarning(OrvMapEngineManagerLog) << "Dataset network reply error, invalid json document";
        return tl::make_unexpected(util::Error("Error: missing_chunks key not in data"));
    }
    // The vehicle names batches of the current set only: a number outside the set's
    // batches would export an empty or unrelated file.
    const int total = _totalBatchCount;
    QList<int> queue;
    for (const QJsonValue& value : missing.toArray()) {
        if (!value.isDouble()) {
            qCDebug(OrvMapEngineManagerLog) << "Batch number in list is not an integer:" << value;
            continue;
        }
        const int batch = value.toInt(0);
        // One bad number refuses the whole answer. With 3 batches, 0 and 2 are accepted, but 0 and
        // 3 together give an error and 0 is not queued either. An entry that is not a number is
        // merely skipped.
        if (batch < 0 || batch >= total) {
            qCWarning(OrvMapEngineManagerLog) << "Batch number out of range:" << value << "of" << total;
            return tl::make_unexpected(util::Error("Error: batch number out of range"));
        }
        queue.append(batch);
    }
    _batchQueue = queue;
    qCDebug(OrvMapEngineManagerLog) << "missing chunks:" << _batchQueue;
    return {};
}

QJsonObject OrvMapEngineManager::_generateMetaData(const OrvCachedTileSet* set) const
{
    if (!set) {
        return QJsonObject();
    }
    // Mean of the four corners: latitudes of 48, 48, 46 and 46 give 47.
    const double centerLat = (set->topLeft().latitude() + set->topRight().latitude() + set->bottomLeft().latitude() +
                              set->bottomRight().latitude()) / 4.0;
    const double centerLon = (set->topLeft().longitude() + set->topRight().longitude() + set->bottomLeft().longitude() +
                              set->bottomRight().longitude()) / 4.0;
    // The chunk count comes from the same function as _totalBatchCount, so the vehicle and the
    // range check in _parseBatchQueue agree on the valid numbers. The total size travels as text,
    // unlike the other numbers, because a JSON number in Qt may be held as a double, which is
    // exact only up to 2^53.
    return QJsonObject {
        { QStringLiteral("uid"), set->uid() },
        { QStringLiteral("name"), set->name() },
        { QStringLiteral("format"), QStringLiteral("jpg") },
        { QStringLiteral("num_total_chunks"), batchCount(set->totalTileCount()) },
        { QStringLiteral("center_lat"), centerLat },
        { QStringLiteral("center_lon"), centerLon },
        { QStringLiteral("top_left_lat"), set->topLeft().latitude() },
        { QStringLiteral("top_left_lon"), set->topLeft().longitude() },
        { QStringLiteral("top_right_lat"), set->topRight().latitude() },
        { QStringLiteral("top_right_lon"), set->topRight().longitude() },
        { QStringLiteral("bot_left_lat"), set->bottomLeft().latitude() },
        { QStringLiteral("bot_left_lon"), set->bottomLeft().longitude() },
        { QStringLiteral("bot_right_lat"), set->bottomRight().latitude() },
        { QStringLiteral("bot_right_lon"), set->bottomRight().longitude() },
        { QStringLiteral("min_zoom"), set->minZoom() },
        { QStringLiteral("max_zoom"), set->maxZoom() },
        { QStringLiteral("total_size_bytes"), QString::number(set->totalTilesSize()) },
    };
}

void OrvMapEngineManager::_scheduleBatch()
{
    if (_uploadCancelled) {
        qCDebug(OrvMapEngineManagerLog) << "upload cancelled, returning";
        return;
    }
    if (!_currentUploadSet) {
        qCWarning(OrvMapEngineManagerLog) << "tileset invalid";
        _uploadFailed(QStringLiteral("Error: Invalid tileset in queue"));
        return;
    }
    // Nothing is missing any more, so the set is complete and the next one is taken from the
    // upload queue.
    if (_batchQueue.isEmpty()) {
        qCInfo(OrvMapEngineManagerLog) << "Finished batches";
        _processUploadQueue();
        return;
    }
    // Only one batch is taken out. The vehicle's answer to it replaces the rest of the queue: from
    // 0, 1 and 2, sending 0 should bring back 1 and 2, and if 0 is named again it is sent again.
    const int batch = _batchQueue.takeFirst();
    // A vehicle that keeps reporting a batch missing would have it sent for ever.
    if (++_batchAttempts[batch] > kMaxBatchAttempts) {
        qCWarning(OrvMapEngineManagerLog) << "batch" << batch << "still missing after" << kMaxBatchAttempts << "uploads";
        _cleanUpResources();
        _uploadFailed(QStringLiteral("Error: the vehicle did not take batch %1 after %2 uploads").arg(batch).arg(kMaxBatchAttempts));
        return;
    }
    // Batch 2 of set ab12 becomes ab12_2.mbtiles inside the batch folder, so each batch has a file
    // name of its own.
    const QString filePath = QStringLiteral("%1/%2_%3.mbtiles").arg(_batchDir, _currentUploadSet->uid()).arg(batch);
    auto* task = new OrvExportMbTileSetTaskBatched(_currentUploadSet, filePath, batch);
    connect(task, &OrvMapTask::error, this, [this](OrvMapTask::TaskType type, const QString& text) {
        qCWarning(OrvMapEngineManagerLog) << "Task error during batch export:" << text;
        taskError(type, text);
    });
    // The path and number are captured by value because this runs later, when the locals are gone.
    // The set is tested again since it may have been deleted during the export.
    connect(task, &OrvExportMbTileSetTaskBatched::batchCompleted, this, [this, filePath, batch]() {
        if (!_currentUploadSet) {
            qCWarning(OrvMapEngineManagerLog) << "Task error during batch export, upload set null after batch export";
            _uploadFailed(QStringLiteral("Error: failed to convert tileset to uploadable form"));
            return;
        }
        _uploadBatch(filePath, _currentUploadSet->uid(), batch);
    });
    // Handed over only after both connections exist, so that no result can be missed.
    getOrvMapEngine()->addTask(task);
}

void OrvMapEngineManager::_uploadBatch(const QString& filePath, const QString& uid, int batch)
{
    // An export that was under way at the moment of a cancel ends here, and its file is not sent.
    if (_uploadCancelled) {
        return;
    }
    if (!_geoDataApp) {
        qCWarning(OrvMapEngineManagerLog) << "Upload error, geo data app null, aborting upload";
        _uploadFailed(QStringLiteral("Error: map upload server offline"));
        return;
    }
    // An IPv6 address stands in brackets as a URL's host.
    const bool ipv6 = QHostAddress(_geoDataUploadIp).protocol() == QAbstractSocket::IPv6Protocol;
    // Without the brackets the colons of the address could not be told from the one before a port.
    const QString host = ipv6 ? QStringLiteral("[%1]").arg(_geoDataUploadIp) : _geoDataUploadIp;
    Result<QSharedPointer<QNetworkReply>> reply =
        _geoDataApp->postMbTilesDataset(QStringLiteral("%1/%2").arg(uid).arg(batch), QFileInfo(filePath), host);
    if (!reply) {
        qCWarning(OrvMapEngineManagerLog) << "error posting tiles, reply pointer invalid:" << reply.error().toString();
        // The exported file has no further use when the post could not even be started.
        if (QFile::exists(filePath)) {
            QFile::remove(filePath);
        }
        _uploadFailed(QStringLiteral("Network error uploading tiles"));
        return;
    }
    _currentBatchReply = *reply;
    // Qt counts each request from 0. Keeping the position of the former batch would hide the first
    // bytes of this one from the total.
    _lastBytesSent = 0;
    QNetworkReply* raw = _currentBatchReply.data();
    // The batch number and file path travel with the handler, since no member holds them for the
    // post in flight.
    connect(raw, &QNetworkReply::finished, this, [this, batch, filePath]() { _batchReplyFinished(batch, filePath); });
    connect(raw, &QNetworkReply::uploadProgress, this, &OrvMapEngineManager::_batchUploadProgress);
    connect(raw, &QNetworkReply::errorOccurred, this, &OrvMapEngineManager::_batchReplyError);
    _watchVehicleRequest(_currentBatchReply, [this]() {
        if (_uploadCancelled) {
            return;
        }
        qCWarning(OrvMapEngineManagerLog) << "error posting tiles" << "the vehicle did not answer in time";
        // Drops the reply first, so its abort reaches no handler and the time-out message stays
        // the one shown.
        _cleanUpResources();
        _uploadFailed(QStringLiteral("Uploading error: the vehicle did not answer in time"));
    });
}

void OrvMapEngineManager::_batchReplyFinished(int batch, const QString& filePath)
{
    // A null pointer means that an error or a time-out has already ended this post.
    if (_uploadCancelled || !_currentBatchReply) {
        return;
    }
    qCDebug(OrvMapEngineManagerLog) << "batch" << batch << "upload complete, proceeding to next batch";
    // Read while the reply is still held. The answer lists what the vehicle lacks now, so it
    // confirms this batch by leaving it out.
    const Result<void> parsed = _parseBatchQueue(_currentBatchReply->readAll());
    _currentBatchReply.reset();
    if (!parsed) {
        qCWarning(OrvMapEngineManagerLog) << "Failed to parse batch queue" << parsed.error().toString();
        _cleanUpResources();
        _uploadFailed(QStringLiteral("Error: invalid upload response from vehicle"));
        return;
    }
    // Removed before the next export, so the batch files of a large set do not pile up on the
    // disk.
    if (QFile::exists(filePath)) {
        QFile::remove(filePath);
    }
    _scheduleBatch();
}

void OrvMapEngineManager::_batchReplyError()
{
    if (_uploadCancelled || !_currentBatchReply) {
        return;
    }
    // Copied before the cleanup, which releases the reply the text comes from.
    const QString error = _currentBatchReply->errorString();
    qCWarning(OrvMapEngineManagerLog) << "error posting tiles" << error;
    _cleanUpResources();
    _uploadFailed(QStringLiteral("Uploading error: ") + error);
}

// Turns the per-request counts of Qt into progress and remaining time for the whole set. Reports
// with no bytes or an unknown total are ignored; they would add nothing and could disturb the
// estimate.
void OrvMapEngineManager::_batchUploadProgress(qint64 bytesSent, qint64 bytesTotal)
{
    if (_uploadCancelled || bytesTotal <= 0 || bytesSent <= 0) {
        return;
    }
    // Reports of 1000 and then 2500 bytes add 1000 and 1500. A count that goes back adds 0 and
    // does not lower the total.
    const qint64 step = std::max<qint64>(0, bytesSent - _lastBytesSent);
    _lastBytesSent = bytesSent;
    _uploadedBytes += step;
    const qint64 elapsed = _uploadTimer.isValid() ? _uploadTimer.elapsed() : 0;
    // During the first second the bytes sent so far stand in for the rate, because elapsed / 1000
    // would be 0 and could not divide. After that whole seconds count: 2900 ms is taken as 2.
    const qint64 rate = elapsed < 1000 ? _uploadedBytes : _uploadedBytes / (elapsed / 1000);
    // With 6 MB of 10 MB sent in 3 s the rate is 2 MB/s, and the remaining 4 MB take 2 s. The
    // lower bound of 0 matters when more was sent than estimated.
    _estimatedRemainingTime = rate > 0 ? std::max<qint64>(0, _totalBytes - _uploadedBytes) / rate : -1;
    emit estimatedRemainingTimeChanged();
    if (_totalBytes > 0) {
        const double progress = double(_uploadedBytes) * 100.0 / double(_totalBytes);
        // Batches sent again and the difference between file size and tile size can push the sum
        // past the estimate, so the value is capped at 100.
        _actionProgressHandler(progress > 100.0 ? 100 : static_cast<int>(progress));
    }
}

void OrvMapEngineManager::_cleanUpResources()
{
    if (_currentBatchReply) {
        // Also disconnects the reply. Its finished signal therefore cannot start another batch
        // after a failure or a cancel.
        _abortVehicleRequest(_currentBatchReply);
        _currentBatchReply.reset();
    }
    // Runs from the event loop and not inside the reply handler that asked for the cleanup. With
    // this object as context, the call is dropped if the manager is destroyed first.
    QTimer::singleShot(1000, this, &OrvMapEngineManager::_clearBatchDir);
}

void OrvMapEngineManager::_clearBatchDir()
{
    QDir dir(_batchDir);
    // The test for an empty path matters: QDir takes an empty path as the current working
    // directory, and the recursive removal would then delete that.
    if (!_batchDir.isEmpty() && dir.exists() && !dir.removeRecursively()) {
        qCWarning(OrvMapEngineManagerLog) << "failed to remove directory";
    }
}
