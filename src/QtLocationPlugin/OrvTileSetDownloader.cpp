#include "OrvTileSetDownloader.h"

#include "OrvCachedTileSet.h"
#include "OrvMapEngine.h"
#include "ReplyErrorText.h"
#include "Utility/FileUtils.h"
#include "Utility/OrvBoundedReply.h"
#include "Utility/OrvImageBound.h"
#include "Utility/OrvNetworkAccess.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkProxy>

OrvTileSetDownloader::OrvTileSetDownloader(OrvMapEngine* engine, quint64 setID, int maxRequests, qint64 maxTileBytes,
                                           std::chrono::milliseconds tileDeadline)
    : _engine(engine)
    , _setID(setID)
    , _maxRequests(maxRequests)
    , _maxTileBytes(maxTileBytes)
    , _tileDeadline(tileDeadline)
{
    qRegisterMetaType<QVector<OrvTileSetDownloader::Job>>();
}

OrvTileSetDownloader::~OrvTileSetDownloader()
{
    // The replies are children of the network manager and go with it, on this thread.
    for (auto it = _replies.constBegin(); it != _replies.constEnd(); ++it) {
        disconnect(it.key(), nullptr, this, nullptr);
    }
    _replies.clear();
    delete _network;
}

void OrvTileSetDownloader::download(const QVector<Job>& jobs, bool persist)
{
    QMetaObject::invokeMethod(this, [this, jobs, persist]() { _download(jobs, persist); }, Qt::QueuedConnection);
}

void OrvTileSetDownloader::halt()
{
    QMetaObject::invokeMethod(this, [this]() { _halt(); }, Qt::QueuedConnection);
}

void OrvTileSetDownloader::forget()
{
    QMetaObject::invokeMethod(this, [this]() { _forget(); }, Qt::QueuedConnection);
}

OrvTileSetDownloader::Report OrvTileSetDownloader::takeReport()
{
    QMutexLocker lock(&_reportMutex);
    Report report;
    std::swap(report, _report);
    _report.inFlight = report.inFlight;
    _announced = false;
    return report;
}

void OrvTileSetDownloader::_download(const QVector<Job>& jobs, bool persist)
{
    if (!_network) {
        // Made on this thread, so that its replies and their signals stay here. The
        // application-wide proxy setting applies to every tile request.
        _network = new OrvNetworkAccess();
        _network->setProxy(QNetworkProxy(QNetworkProxy::DefaultProxy));
    }
    _halted = false;
    _persist = persist;
    for (const Job& job : jobs) {
        _waiting.push_back(job);
    }
    _issue();
}

void OrvTileSetDownloader::_halt()
{
    _halted = true;
    const quint32 dropped = static_cast<quint32>(_waiting.size());
    _waiting.clear();
    if (dropped > 0) {
        QMutexLocker lock(&_reportMutex);
        _report.finished += dropped;
        _announce();
    }
}

void OrvTileSetDownloader::_forget()
{
    _halted = true;
    _waiting.clear();
    for (auto it = _replies.constBegin(); it != _replies.constEnd(); ++it) {
        disconnect(it.key(), nullptr, this, nullptr);
        it.key()->abort();
        it.key()->deleteLater();
    }
    _replies.clear();
    QMutexLocker lock(&_reportMutex);
    _report = Report();
    _announced = false;
}

void OrvTileSetDownloader::_issue()
{
    bool issued = false;
    while (!_halted && _replies.size() < _maxRequests && !_waiting.empty()) {
        Job job = std::move(_waiting.front());
        _waiting.pop_front();
        QNetworkRequest& request = job.request;
        if (request.url().isLocalFile()) {
            _checkLocalTile(job.hash, request.url().toLocalFile());
            continue;
        }
        request.setAttribute(QNetworkRequest::User, job.hash);
        OrvBoundedReply::prepareRequest(request);
        QNetworkReply* reply = _network->get(request);
        new OrvBoundedReply(reply, _maxTileBytes, _tileDeadline);
        connect(reply, &QNetworkReply::finished, this, [this, reply]() { _replyFinished(reply); });
        _replies.insert(reply, job.hash);
        issued = true;
    }
    if (issued) {
        QMutexLocker lock(&_reportMutex);
        _report.inFlight = _replies.size();
    }
}

void OrvTileSetDownloader::_replyFinished(QNetworkReply* reply)
{
    const QString hash = _replies.take(reply);
    disconnect(reply, nullptr, this, nullptr);
    reply->deleteLater();
    // The next request goes out before this answer is looked at: the connection does
    // not wait while the tile is checked and handed on.
    _issue();

    OrvBoundedReply* bounded = OrvBoundedReply::of(reply);
    if (reply->error() != QNetworkReply::NoError) {
        const QString reason = replyErrorText(reply);
        qCDebug(OrvCachedTileSetLog) << "Error fetching tile" << reason;
        if (reply->error() != QNetworkReply::OperationCanceledError) {
            qCWarning(OrvCachedTileSetLog) << "Error:" << reason;
        }
        _failed(hash, reason);
        return;
    }
    if (bounded) {
        bounded->drain();
        if (bounded->failed()) {
            qCWarning(OrvCachedTileSetLog) << "Error fetching tile" << bounded->errorString();
            _failed(hash, bounded->errorString());
            return;
        }
    }
    const QByteArray image = bounded ? bounded->takeBody() : reply->readAll();

    UrlFactory* factory = _engine->urlFactory();
    const TileSource type = factory->getTypeFromHash(hash);
    if (!type.isValid()) {
        qCWarning(OrvCachedTileSetLog) << "Invalid provider";
        _failed(hash, OrvCachedTileSet::tr("the tile's map provider is unknown"));
        return;
    }
    const QString format = factory->getImageFormat(type, image);
    if (format.isEmpty()) {
        qCWarning(OrvCachedTileSetLog) << "Failed to get image format";
        _failed(hash, OrvCachedTileSet::tr("the map service answered with no tile image"));
        return;
    }
    if (!factory->isElevation(type)) {
        // Checked before it is stored: the map would decode it.
        if (const Result<QSize> size = image_bound::checkHeader(image, image_bound::kTile); !size) {
            qCWarning(OrvCachedTileSetLog) << "Error fetching tile" << size.error().toString();
            _failed(hash, size.error().toString());
            return;
        }
    }
    if (factory->isOffline(type)) {
        // Tiles of an offline source are on the disk already: nothing to store.
        _submit(new OrvUpdateTileDownloadStateTask(_setID, TileDownloadState::Done, hash));
        _saved(0);
        return;
    }
    qCDebug(OrvCachedTileSetLog) << "Caching tile:" << hash;
    QByteArray stored = image;
    if (factory->isElevation(type)) {
        const QGeoTileSpec spec = factory->getTileSpecFromHash(hash);
        QByteArray terrain;
        if (!factory->serialize(type, spec, image, terrain)) {
            // Not stored, so not saved: the tile stays to be fetched again.
            qCWarning(OrvCachedTileSetLog) << "Data serialization failed";
            _failed(hash, OrvCachedTileSet::tr("the elevation data could not be read"));
            return;
        }
        qCDebug(OrvCachedTileSetLog) << "Caching elevation tile:" << "Provider(" << type.providerName << "-" << type.viewType
                                     << ")" << spec.zoom() << spec.x() << spec.y();
        stored = terrain;
    }
    const quint64 bytes = static_cast<quint64>(stored.size());
    if (!_persist) {
        _submit(new OrvUpdateTileDownloadStateTask(_setID, TileDownloadState::Done, hash));
        _saved(bytes);
        return;
    }
    // The set hears of the save before the worker can report it stored: the report is
    // announced (queued to the set's thread) before the task reaches the worker, whose
    // answer then queues behind it.
    {
        QMutexLocker lock(&_reportMutex);
        _report.queuedSaves++;
        _report.finished++;
        _report.inFlight = _replies.size();
        _announce();
    }
    if (!_submit(new OrvSaveTileTask(new OrvCacheTile(hash, stored, format, type, _setID)))) {
        // The cache took nothing: the tile counts as saved at once, as with persistence off.
        _submit(new OrvUpdateTileDownloadStateTask(_setID, TileDownloadState::Done, hash));
        QMutexLocker lock(&_reportMutex);
        _report.queuedSaves--;
        _report.savedAtOnce++;
        _report.savedAtOnceBytes += bytes;
        _announce();
    }
}

// A tile of a local source is on the disk already and is not stored: it only has to be
// there, as a regular file (read without blocking: a named pipe there must not hold
// this thread).
void OrvTileSetDownloader::_checkLocalTile(const QString& hash, const QString& path)
{
    const Result<QByteArray> read = FileUtils::readRegularFile(path, _maxTileBytes);
    if (!read) {
        qCWarning(OrvCachedTileSetLog) << "Error fetching tile" << read.error().toString();
        _failed(hash, read.error().toString());
        return;
    }
    _submit(new OrvUpdateTileDownloadStateTask(_setID, TileDownloadState::Done, hash));
    _saved(0);
}

void OrvTileSetDownloader::_saved(quint64 bytes)
{
    QMutexLocker lock(&_reportMutex);
    _report.savedAtOnce++;
    _report.savedAtOnceBytes += bytes;
    _report.finished++;
    _report.inFlight = _replies.size();
    _announce();
}

void OrvTileSetDownloader::_failed(const QString& hash, const QString& reason)
{
    QMutexLocker lock(&_reportMutex);
    _report.failures.append(Failure { hash, reason });
    _report.finished++;
    _report.inFlight = _replies.size();
    _announce();
}

void OrvTileSetDownloader::_announce()
{
    if (_announced) {
        return;
    }
    _announced = true;
    // Queued to the set's thread; posting under the lock keeps the order of the
    // announcement and the task handed to the worker after it.
    emit reportReady();
}

bool OrvTileSetDownloader::_submit(OrvMapTask* task)
{
    // Tasks belong to the main thread, as every task does: the worker releases them there.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        if (auto* save = qobject_cast<OrvSaveTileTask*>(task)) {
            save->tile()->moveToThread(app->thread());
        }
        task->moveToThread(app->thread());
    }
    return _engine->addTask(task);
}
