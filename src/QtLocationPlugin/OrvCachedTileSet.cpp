#include "OrvCachedTileSet.h"

#include "QGeoTiledMapReplyOrv.h"
#include "OrvMapEngine.h"
#include "OrvTileSetDownloader.h"
#include "Utility/OrvNetworkAccess.h"

#include <QtCore/QMetaMethod>
#include <QtCore/QThread>
#include <QtCore/QUuid>
#include <QtCore/QtMath>
#include <QtNetwork/QNetworkAccessManager>

#include <algorithm>
#include <cmath>

ORV_LOGGING_CATEGORY(OrvCachedTileSetLog, "OrvCachedTileSetLog")

OrvCreateTileSetTask::~OrvCreateTileSetTask()
{
    if (!_saved) {
        delete _tileSet;
    } else if (_handedOut && !isSignalConnected(QMetaMethod::fromSignal(&OrvCreateTileSetTask::tileSetSaved))) {
        delete _handedOut.data();
    }
}

void OrvCreateTileSetTask::setTileSetSaved()
{
    // Nobody to take it: the set stays the task's and goes with it.
    if (!isSignalConnected(QMetaMethod::fromSignal(&OrvCreateTileSetTask::tileSetSaved))) {
        return;
    }
    _saved = true;
    _handedOut = _tileSet;
    emit tileSetSaved(_tileSet);
}

OrvFetchTileSetTask::~OrvFetchTileSetTask()
{
    if (isSignalConnected(QMetaMethod::fromSignal(&OrvFetchTileSetTask::tileSetsFetched))) {
        return;
    }
    for (const QPointer<OrvCachedTileSet>& set : qAsConst(_handedOut)) {
        delete set.data();
    }
}

void OrvFetchTileSetTask::setTileSetsFetched(const QList<OrvCachedTileSet*>& tileSets)
{
    if (!isSignalConnected(QMetaMethod::fromSignal(&OrvFetchTileSetTask::tileSetsFetched))) {
        for (OrvCachedTileSet* set : tileSets) {
            set->deleteLater();
        }
        return;
    }
    for (OrvCachedTileSet* set : tileSets) {
        _handedOut.append(set);
    }
    emit tileSetsFetched(tileSets);
}

OrvExportSet OrvExportSet::of(const OrvCachedTileSet& set)
{
    OrvExportSet copy;
    copy.setID = set.setID();
    copy.name = set.name();
    copy.mapTypeStr = set.mapTypeStr();
    copy.topLeft = set.topLeft();
    copy.topRight = set.topRight();
    copy.bottomLeft = set.bottomLeft();
    copy.bottomRight = set.bottomRight();
    copy.minZoom = set.minZoom();
    copy.maxZoom = set.maxZoom();
    copy.mapId = UrlFactory::getIdFromType(set.tileSource());
    copy.totalTileCount = set.totalTileCount();
    copy.defaultSet = set.defaultSet();
    copy.uid = set.uid();
    copy.pairedUid = set.pairedUid();
    return copy;
}

OrvExportTileSetsTask::OrvExportTileSetsTask(const QVector<OrvCachedTileSet*>& sets, const QString& path, int exportType)
    : OrvMapTask(TaskType::Export)
    , _path(path)
    , _exportType(exportType)
{
    for (const OrvCachedTileSet* set : sets) {
        if (!set) {
            qCWarning(OrvCachedTileSetLog) << "Invalid set in export task";
            continue;
        }
        _sets.append(OrvExportSet::of(*set));
    }
}

OrvExportMbTileSetTaskBatched::OrvExportMbTileSetTaskBatched(const OrvCachedTileSet* tileSet, const QString& path,
                                                             int batchId)
    : OrvMapTask(TaskType::Export)
    , _tileSet(tileSet ? OrvExportSet::of(*tileSet) : OrvExportSet())
    , _valid(tileSet != nullptr)
    , _path(path)
    , _batchId(batchId)
{
}

OrvCachedTileSet::OrvCachedTileSet(const QString& name)
    : _name(name)
{
}

OrvCachedTileSet::OrvCachedTileSet(const utils::metadata::ImageryDatasetMetadata& dataset)
    : _name(dataset.name)
    , _topLeft(dataset.topLeftLat, dataset.topLeftLon)
    , _topRight(dataset.topRightLat, dataset.topRightLon)
    , _bottomLeft(dataset.botLeftLat, dataset.botLeftLon)
    , _bottomRight(dataset.botRightLat, dataset.botRightLon)
    , _minZoom(dataset.minZoom)
    , _maxZoom(dataset.maxZoom)
    , _totalTileSize(dataset.totalSizeBytes)
    , _savedTileSize(dataset.currentSizeBytes)
    , _isLocal(false)
    , _processing(false)
    , _uid(dataset.uid)
{
}

OrvCachedTileSet::~OrvCachedTileSet()
{
    _stopDownloader();
    qDeleteAll(_tilesToDownload);
    delete _networkManager;
}

quint64 OrvCachedTileSet::distanceWidth() const
{
    return static_cast<quint64>(_bottomLeft.distanceTo(_bottomRight));
}

quint64 OrvCachedTileSet::distanceHeight() const
{
    return static_cast<quint64>(_bottomLeft.distanceTo(_topLeft));
}

QString OrvCachedTileSet::totalTileCountStr() const { return OrvMapEngine::numberToString(_totalTileCount); }
QString OrvCachedTileSet::totalTilesSizeStr() const { return OrvMapEngine::bigSizeToString(_totalTileSize); }
QString OrvCachedTileSet::savedTileCountStr() const { return OrvMapEngine::numberToString(_savedTileCount); }
QString OrvCachedTileSet::savedTileSizeStr() const { return OrvMapEngine::bigSizeToString(_savedTileSize); }
QString OrvCachedTileSet::errorCountStr() const { return OrvMapEngine::numberToString(_errorCount); }

QString OrvCachedTileSet::downloadStatus() const
{
    if (_defaultSet) {
        return totalTilesSizeStr();
    }
    if (complete()) {
        return savedTileSizeStr();
    }
    return savedTileSizeStr() + QStringLiteral(" / ") + totalTilesSizeStr();
}

bool OrvCachedTileSet::complete() const
{
    if (!_isLocal) {
        return _savedTileSize >= _totalTileSize;
    }
    return _defaultSet || _savedTileCount >= _totalTileCount;
}

bool OrvCachedTileSet::isSatellite() const
{
    return _viewType.contains(QLatin1String("satellite"), Qt::CaseInsensitive);
}

bool OrvCachedTileSet::isElevation() const
{
    return _viewType.contains(QLatin1String("elevation"), Qt::CaseInsensitive);
}

void OrvCachedTileSet::setSelected(bool selected)
{
    _selected = selected;
    emit selectedChanged();
    if (_manager) {
        QMetaObject::invokeMethod(_manager, "selectedCountChanged");
    }
}

void OrvCachedTileSet::setTotalTileCount(quint32 count)
{
    _totalTileCount = count;
    emit totalTileCountChanged();
}

void OrvCachedTileSet::setTotalTileSize(quint64 size)
{
    _totalTileSize = size;
    emit totalTilesSizeChanged();
}

void OrvCachedTileSet::setSavedTileCount(quint32 count)
{
    _savedTileCount = count;
    emit savedTileCountChanged();
}

void OrvCachedTileSet::setSavedTileSize(quint64 size)
{
    _savedTileSize = size;
    emit savedTileSizeChanged();
}

void OrvCachedTileSet::setProcessing(bool processing)
{
    _processing = processing;
    emit processingChanged();
    emit savedTileSizeChanged();
}

QString OrvCachedTileSet::createTileSetUID()
{
    const QByteArray bytes = QUuid::createUuid().toRfc4122();
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// ---- download

void OrvCachedTileSet::createGetTileDownloadListTask(bool resumeDownload)
{
    _requestList(resumeDownload, false);
}

void OrvCachedTileSet::_requestList(bool resumeDownload, bool resetToPending)
{
    _resumeDownload = resumeDownload;
    if (!_downloading && !_cancelPending) {
        _errorCount = 0;
        _lastError.clear();
        _downloading = true;
        _noMoreTiles = false;
        emit downloadingChanged();
        emit errorCountChanged();
    }
    _batchRequested = true;
    // A probe only looks whether tiles are pending: they stay pending in the database
    // rather than being marked as handed out and then never requested.
    auto* task = new OrvGetTileDownloadListTask(_setID, kListSize, resumeDownload, resetToPending);
    // The cache worker emits these from its own thread while this set may be going on
    // ours. Connected by name, not to a function: Qt 5 leaks the function's slot object
    // of a queued call whose receiver is destroyed while the call is being queued.
    connect(task, SIGNAL(failedTileCount(quint32)), this, SLOT(_failedTileCountFetched(quint32)));
    connect(task, SIGNAL(tileListFetched(QList<OrvTile>)), this, SLOT(_tileListFetched(QList<OrvTile>)));
    if (_manager) {
        connect(task, SIGNAL(error(OrvMapTask::TaskType, QString)), _manager, SLOT(taskError(OrvMapTask::TaskType, QString)));
    }
    getOrvMapEngine()->addTask(task);
    emit totalTileCountChanged();
    emit totalTilesSizeChanged();
}

void OrvCachedTileSet::_failedTileCountFetched(quint32 count)
{
    _failedInDatabase = count;
}

void OrvCachedTileSet::_tileListFetched(const QList<OrvTile>& tiles)
{
    _batchRequested = false;
    if (tiles.count() < kListSize) {
        _noMoreTiles = true;
    }
    if (tiles.isEmpty()) {
        // An empty list after a full one: the download still ends only once the
        // replies in flight are back and their tiles are stored.
        if (_resumeDownload && _networkManager) {
            _prepareDownload();
        } else {
            _doneWithDownload();
        }
        return;
    }
    if (!_resumeDownload) {
        _downloading = false;
        emit downloadingChanged();
        return;
    }
    if (!_networkManager) {
        _networkManager = new OrvNetworkAccess(this);
        connect(getOrvMapEngine(), &OrvMapEngine::tilesSaved, this, &OrvCachedTileSet::_tilesSaved, Qt::UniqueConnection);
    }
    for (const OrvTile& tile : tiles) {
        _tilesToDownload.append(new OrvTile(tile));
    }
    _prepareDownload();
}

void OrvCachedTileSet::_startDownloader()
{
    _downloadThread = new QThread();
    _downloadThread->setObjectName(QStringLiteral("Tile set download"));
    _downloader = new OrvTileSetDownloader(getOrvMapEngine(), _setID, kMaxRequests, QGeoTiledMapReplyOrv::kMaxTileBytes,
                                           kTileDeadline);
    _downloader->moveToThread(_downloadThread);
    // Deleted on its own thread as that thread ends.
    connect(_downloadThread, &QThread::finished, _downloader, &QObject::deleteLater);
    connect(_downloader, &OrvTileSetDownloader::reportReady, this, &OrvCachedTileSet::_downloadReport, Qt::QueuedConnection);
    _downloadThread->start();
}

void OrvCachedTileSet::_stopDownloader()
{
    if (!_downloadThread) {
        return;
    }
    disconnect(_downloader, nullptr, this, nullptr);
    // The thread's work is short steps of its event loop: it ends at the next one.
    _downloadThread->quit();
    _downloadThread->wait();
    delete _downloadThread;
    _downloadThread = nullptr;
    _downloader = nullptr;
}

void OrvCachedTileSet::_prepareDownload()
{
    if (_cancelPending) {
        return;
    }
    if (!_tilesToDownload.isEmpty()) {
        // The requests are built here, where the providers read their settings; the
        // downloader keeps kMaxRequests of them in flight.
        UrlFactory* factory = getOrvMapEngine()->urlFactory();
        QVector<OrvTileSetDownloader::Job> jobs;
        jobs.reserve(_tilesToDownload.count());
        for (OrvTile* tile : qAsConst(_tilesToDownload)) {
            jobs.append({ tile->hash, factory->getTileURL(tile->type, tile->x, tile->y, tile->z, _networkManager) });
            delete tile;
        }
        _tilesToDownload.clear();
        if (!_downloader) {
            _startDownloader();
        }
        _outstanding += static_cast<quint32>(jobs.count());
        _downloader->download(jobs, OrvMapEngine::persistenceEnabled());
    }
    if (!_noMoreTiles) {
        // The next list is asked for ahead, once fewer than kRefillBelow tiles wait
        // behind the requests in flight.
        if (!_batchRequested && _outstanding < static_cast<quint32>(kMaxRequests + kRefillBelow)) {
            createGetTileDownloadListTask(true);
        }
        return;
    }
    // The download ends once the last list came, every reply is back and every tile
    // received is stored.
    if (_outstanding == 0) {
        if (_savesPending == 0) {
            _doneWithDownload();
        } else {
            getOrvMapEngine()->flushTiles();
        }
    }
}

// A tile that was not stored is marked failed, counted, and asked for again on resume.
void OrvCachedTileSet::_recordFailure(const QString& hash, const QString& reason)
{
    _lastError = reason;
    _errorCount++;
    emit errorCountChanged();
    getOrvMapEngine()->addTask(new OrvUpdateTileDownloadStateTask(_setID, TileDownloadState::Failed, hash));
}

void OrvCachedTileSet::_downloadReport()
{
    if (!_downloader) {
        return;
    }
    const OrvTileSetDownloader::Report report = _downloader->takeReport();
    _outstanding -= std::min(_outstanding, report.finished);
    _inFlight = _outstanding == 0 ? 0 : report.inFlight;
    // Handed to the worker: counted as saved once it reports them stored.
    _savesPending = static_cast<quint32>(std::max<qint64>(0, qint64(_savesPending) + report.queuedSaves));
    for (const OrvTileSetDownloader::Failure& failure : report.failures) {
        _recordFailure(failure.hash, failure.reason);
    }
    _countSaved(report.savedAtOnce, report.savedAtOnceBytes);
    _prepareDownload();
}

void OrvCachedTileSet::_countSaved(quint32 count, quint64 bytes)
{
    if (count == 0) {
        return;
    }
    const quint32 before = _savedTileCount;
    _savedTileCount += count;
    _savedTileSize += bytes;
    emit savedTileSizeChanged();
    emit savedTileCountChanged();
    // The estimate of the whole set's size follows every tenth saved tile.
    if (_savedTileCount / 10 != before / 10) {
        _totalTileSize = (_savedTileSize / _savedTileCount) * _totalTileCount;
        emit totalTilesSizeChanged();
    }
}

void OrvCachedTileSet::_tilesSaved(quint64 setID, quint32 count, quint64 bytes, quint32 lost)
{
    if (setID != _setID || _savesPending == 0) {
        return;
    }
    const quint32 taken = std::min(_savesPending, count + lost);
    _savesPending -= taken;
    _countSaved(std::min(count, taken), bytes);
    if (lost > 0) {
        // Not stored: counted as failed. A commit that failed wrote none of the batch's
        // download states either, so a resume asks for those tiles again.
        _errorCount += std::min(lost, taken);
        _lastError = tr("tiles could not be stored in the tile cache");
        emit errorCountChanged();
    }
    if (_savesPending == 0 && !_cancelPending && _noMoreTiles && _tilesToDownload.isEmpty() && _outstanding == 0) {
        _doneWithDownload();
    }
}

void OrvCachedTileSet::_doneWithDownload()
{
    // Totals follow the saved values only when nothing failed, in this download or in
    // an earlier one whose failed tiles wait for a resume.
    if (_errorCount == 0 && _failedInDatabase == 0) {
        _totalTileCount = _savedTileCount;
        _totalTileSize = _savedTileSize;
    }
    emit totalTileCountChanged();
    emit totalTilesSizeChanged();
    emit savedTileSizeChanged();
    emit savedTileCountChanged();
    _downloading = false;
    emit downloadingChanged();
    emit completeChanged();
}

void OrvCachedTileSet::resumeDownloadTask()
{
    _cancelPending = false;
    getOrvMapEngine()->addTask(new OrvUpdateTileDownloadStateTask(_setID, TileDownloadState::Pending, QStringLiteral("*")));
    // The list comes first in the worker's queue: it resets the states itself, after the
    // outcomes still on their way, so that failed tiles are asked for again and done ones
    // are not. Tiles held back by the pause come again with it.
    qDeleteAll(_tilesToDownload);
    _tilesToDownload.clear();
    _requestList(true, true);
}

void OrvCachedTileSet::cancelDownloadTask()
{
    _cancelPending = true;
    if (_downloader) {
        // Requests in flight still come back and are recorded; no new one goes out.
        _downloader->halt();
    }
    if (_downloading) {
        _downloading = false;
        emit downloadingChanged();
    }
}

void OrvCachedTileSet::setDeleting(bool deleting)
{
    cancelDownloadTask();
    _deleting = deleting;
    if (_downloader) {
        _downloader->forget();
    }
    _outstanding = 0;
    _inFlight = 0;
    emit deletingChanged();
}

// ---- geometry

QGeoPolygon OrvCachedTileSet::getOriginalPolygon() const
{
    return QGeoPolygon({ _topLeft, _topRight, _bottomRight, _bottomLeft, _topLeft });
}

namespace {

QGeoRectangle alignedRegion(const QList<QGeoCoordinate>& points)
{
    if (points.count() <= 2) {
        return QGeoRectangle();
    }
    double north = -90, south = 90, west = 180, east = -180;
    for (const QGeoCoordinate& p : points) {
        north = std::max(north, p.latitude());
        south = std::min(south, p.latitude());
        west = std::min(west, p.longitude());
        east = std::max(east, p.longitude());
    }
    return QGeoRectangle(QGeoCoordinate(north, west), QGeoCoordinate(south, east));
}

} // namespace

QGeoRectangle OrvCachedTileSet::getEquatorAlignedBoundingRegion() const
{
    return alignedRegion(getOriginalPolygon().path());
}

QGeoRectangle OrvCachedTileSet::getEquatorAlignedBoundingRegion(const QGeoCoordinate& topLeft, const QGeoCoordinate& topRight,
                                                                const QGeoCoordinate& bottomLeft,
                                                                const QGeoCoordinate& bottomRight)
{
    return alignedRegion({ topLeft, topRight, bottomRight, bottomLeft, topLeft });
}

double OrvCachedTileSet::getOriginalToAlignedRatio(const QGeoCoordinate& topLeft, const QGeoCoordinate& topRight,
                                                   const QGeoCoordinate& bottomLeft, const QGeoCoordinate& bottomRight)
{
    const double m = 111320.0;
    const double meanLat = (topLeft.latitude() + topRight.latitude() + bottomLeft.latitude() + bottomRight.latitude()) / 4.0;
    const double k = 111320.0 * std::cos(meanLat * M_PI / 180.0);
    const auto local = [&](const QGeoCoordinate& c) {
        return QPointF(m * (c.latitude() - topLeft.latitude()), k * (c.longitude() - topLeft.longitude()));
    };
    const QPointF points[4] = { QPointF(0, 0), local(topRight), local(bottomRight), local(bottomLeft) };
    double sum = 0;
    for (int i = 0; i < 4; ++i) {
        const QPointF& a = points[i];
        const QPointF& b = points[(i + 1) % 4];
        sum += a.x() * b.y() - b.x() * a.y();
    }
    const double area = std::abs(sum) / 2.0;
    const QGeoRectangle box = getEquatorAlignedBoundingRegion(topLeft, topRight, bottomLeft, bottomRight);
    const double boxArea = (m * box.height()) * (k * box.width());
    return boxArea > 0 ? area / boxArea : 0.0;
}

bool OrvCachedTileSet::overlaps(const OrvCachedTileSet* other) const
{
    if (!other || other->_provider != _provider || other->_viewType != _viewType) {
        return false;
    }
    if (!(other->_maxZoom >= _minZoom && _maxZoom >= other->_minZoom)) {
        return false;
    }
    const QGeoPolygon mine = getOriginalPolygon();
    const QGeoPolygon theirs = other->getOriginalPolygon();
    for (const QGeoCoordinate& p : mine.path()) {
        if (theirs.contains(p)) {
            return true;
        }
    }
    for (const QGeoCoordinate& p : theirs.path()) {
        if (mine.contains(p)) {
            return true;
        }
    }
    return false;
}
