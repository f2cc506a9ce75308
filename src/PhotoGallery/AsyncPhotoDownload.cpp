/*
 * Queued photos are fetched over HTTP one at a time and handed to the store. The worker thread
 * does no network work: it emits requestReady for the head of the queue and sleeps on _wake, while
 * sendRequest and the reply handlers run on this object's thread. A finished body is read on the
 * thread pool and comes back through dataReady to readData, which takes the entry out and wakes
 * the worker; failures go through handleDownloadError, which wakes it after a pause. Send-rate and
 * removal requests use the same single reply slot as photos. _mutex guards the queue and the flags
 * that the worker reads.
 */
#include "AsyncPhotoDownload.h"
#include "Utility/OrvBoundedReply.h"

#include "VehicleAddress.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThreadPool>
#include <QUrlQuery>
#include <QtConcurrent>

#include <cmath>

#include "PhotoFileStoreInterface.h"

namespace {
constexpr std::chrono::minutes kPhotoDeadline{10};
} // namespace

ORV_LOGGING_CATEGORY(PhotoGalleryLog, "PhotoGalleryLog")

namespace {
// The tolerance is relative to the smaller value, so 0 matches only 0: for 0 and 50 the test is
// 50e12 <= 0, which fails, while two zeros give 0 <= 0 and match.
bool fuzzyEqual(double a, double b)
{
    return std::abs(a - b) * 1e12 <= std::min(std::abs(a), std::abs(b));
}
}

// ---------------------------------------------------------------------------

QString AsyncDownloadPhotoEntry::getPath(const QString& text)
{
    // Whatever follows the name is cut off, so "filename=/a.jpg?width=2048" and "filename=/a.jpg"
    // both give "/a.jpg".
    QString path = text;
    path.remove(QStringLiteral("filename="));
    const int question = path.indexOf(QLatin1Char('?'));
    if (question >= 0) {
        path = path.left(question);
    }
    const int ampersand = path.indexOf(QLatin1Char('&'));
    if (ampersand >= 0) {
        path = path.left(ampersand);
    }
    return path;
}

static QString photoKey(const QUrl& url)
{
    // Works on the decoded query, so an encoded and a plain spelling of one file name lead to the
    // same key. Without a file name in the query, the URL's path is the key.
    const QString query = url.query(QUrl::FullyDecoded);
    return AsyncDownloadPhotoEntry::getPath(query.contains(QLatin1String("filename")) ? query
                                                                                       : url.path(QUrl::FullyDecoded));
}

bool AsyncDownloadPhotoEntry::operator==(const QUrl& url) const
{
    return photoKey(uri) == photoKey(url);
}

// ---------------------------------------------------------------------------

PhotoDownloadThread::PhotoDownloadThread(AsyncPhotoDownload* downloader) : QThread(downloader), _downloader(downloader)
{
}

void PhotoDownloadThread::run()
{
    _downloader->run();
}

// ---------------------------------------------------------------------------

AsyncPhotoDownload::AsyncPhotoDownload(PhotoFileStoreInterface* store, QObject* parent)
    : QObject(parent), _worker(this)
{
    _replyTimer.setSingleShot(true);
    connect(&_network, &QNetworkAccessManager::finished, this, &AsyncPhotoDownload::replyHandler);
    // An automatic connection: emitted by the worker, the request is queued to this object's
    // thread; emitted on this thread, sendRequest runs inside the emit.
    connect(this, &AsyncPhotoDownload::requestReady, this, &AsyncPhotoDownload::sendRequest);
    connect(this, &AsyncPhotoDownload::dataReady, this, &AsyncPhotoDownload::readData, Qt::QueuedConnection);
    connect(&_replyTimer, &QTimer::timeout, this, &AsyncPhotoDownload::replyTimeoutHandler);
    // An entry queued while the worker was on its way out is still fetched.
    connect(&_worker, &QThread::finished, this, &AsyncPhotoDownload::_workerFinished, Qt::QueuedConnection);
    if (store) {
        setStore(store);
    }
}

AsyncPhotoDownload::~AsyncPhotoDownload()
{
    // Comes first, so that the abort below can't lead into replyHandler and change the queue
    // during destruction.
    disconnect(&_network, nullptr, this, nullptr);
    // A body still being read on the thread pool reads the reply aborted here.
    _read.waitForFinished();
    if (_activeReply) {
        _activeReply->disconnect(this);
        _activeReply->abort();
    }
    {
        QMutexLocker locker(&_mutex);
        // Set under the mutex, which the worker holds from its checks until it sleeps: it either
        // sees the flags or is already waiting when wakeAll comes.
        _stopping = true;
        _downloadEnabled = false;
        _wake.wakeAll();
    }
    // The worker uses the mutex, the queue and the wait condition, so it must have ended before
    // these members are destroyed.
    _worker.wait();
    delete _activeReply;
}

void AsyncPhotoDownload::setStore(PhotoFileStoreInterface* store)
{
    // The request in flight ends as a failed attempt, so its photo may be asked for again and then
    // go to the new store.
    cancelReply();
    _store = store;
    if (_store) {
        connect(_store, &PhotoFileStoreInterface::fullSizePhotoNeeded, this, &AsyncPhotoDownload::downloadPhoto,
                Qt::QueuedConnection);
        connect(_store, &PhotoFileStoreInterface::removed, this, &AsyncPhotoDownload::removedByStore,
                Qt::QueuedConnection);
    }
}

bool AsyncPhotoDownload::downloadEnabled() const
{
    QMutexLocker locker(&_mutex);
    return _downloadEnabled;
}

// Switching off doesn't abort the request in flight; the worker sees the flag when it next wakes
// and leaves its loop. Switching on needs a start only if photos are already waiting.
void AsyncPhotoDownload::setDownloadEnabled(bool enabled)
{
    {
        QMutexLocker locker(&_mutex);
        if (enabled == _downloadEnabled) {
            return;
        }
        _downloadEnabled = enabled;
        if (enabled && !_queue.isEmpty()) {
            _startWorker();
        }
    }
    // Emitted with the mutex released, because a slot that reads downloadEnabled() locks it again
    // and it isn't recursive.
    emit downloadEnabledChanged();
}

void AsyncPhotoDownload::setVehicleHosts(const QString& vehicleName, std::function<QStringList()> hosts)
{
    // A second call for the same vehicle replaces its earlier host function.
    _vehicleHosts.insert(vehicleName, std::move(hosts));
}

void AsyncPhotoDownload::setVehicleHost(const QString& vehicleName, const QString& host)
{
    setVehicleHosts(vehicleName, [host]() { return QStringList(host); });
}

namespace {

bool hostIn(const QUrl& url, const QStringList& hosts)
{
    for (const QString& host : hosts) {
        if (!host.isEmpty() && url.host().compare(host, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

} // namespace

int AsyncPhotoDownload::queueLength() const
{
    QMutexLocker locker(&_mutex);
    return _queue.size();
}

void AsyncPhotoDownload::_postDownloadInProgress(bool inProgress)
{
    // From the download thread: QML binds to the property, so it changes on this
    // object's own thread.
    QMetaObject::invokeMethod(this, [this, inProgress]() { setDownloadInProgress(inProgress); }, Qt::QueuedConnection);
}

void AsyncPhotoDownload::setDownloadInProgress(bool inProgress)
{
    // The worker posts true on every pass of its loop; this keeps it to one signal per change.
    if (inProgress == _downloadInProgress) {
        return;
    }
    _downloadInProgress = inProgress;
    emit downloadInProgressChanged(inProgress);
}

// Caller holds the mutex.
void AsyncPhotoDownload::_startWorker()
{
    if (!_worker.isRunning() && !_stopping) {
        _worker.start();
    }
}

// While run() is returning, the thread still counts as running, so _startWorker does nothing for a
// photo added in that moment. This second look at the queue, once the thread has finished, picks
// it up.
void AsyncPhotoDownload::_workerFinished()
{
    QMutexLocker locker(&_mutex);
    if (_downloadEnabled && !_queue.isEmpty()) {
        _startWorker();
    }
}

bool AsyncPhotoDownload::_allowed(const QUrl& url, const QString& vehicleName) const
{
    // The URL comes from the vehicle: only its own photo service is asked.
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty()) {
        return false;
    }
    // A vehicle with no registered hosts gets nothing fetched.
    const auto hosts = _vehicleHosts.constFind(vehicleName);
    return hosts != _vehicleHosts.constEnd() && *hosts && hostIn(url, (*hosts)());
}

void AsyncPhotoDownload::downloadThumbnail(QString uri, QString vehicleName)
{
    // Added as plain text even if the URL already has a query: "/get?filename=/a.jpg" becomes
    // "/get?filename=/a.jpg?width=2048". getPath cuts at that second question mark, so the photo
    // key stays "/a.jpg".
    const QString thumbnail = uri + QStringLiteral("?width=") + QString::number(thumbnailWidth);
    if (_store && _store->exists(QUrl(thumbnail), vehicleName)) {
        return;
    }
    downloadPhoto(thumbnail, vehicleName);
}

void AsyncPhotoDownload::downloadPhoto(QString uri, QString vehicleName)
{
    QUrl url(uri);
    // Checks the address as the camera reported it, so it has to come before the rewriting below,
    // which may put another host in its place.
    if (!_allowed(url, vehicleName)) {
        qCWarning(PhotoGalleryLog) << "Refused photo URL of" << vehicleName << url.toDisplayString(QUrl::RemoveUserInfo);
        return;
    }
    // Behind a managed radio link the photo comes from the address the radios find best
    // for downloads; otherwise the vehicle's address stays as the camera reported it.
    // A download bandwidth the radios report is what an armed vehicle is asked to keep to.
    const QString reported = url.toString(QUrl::FullyEncoded);
    QString rewritten = reported;
    // Changes the text in place. A result of 0 or less leaves the armed rate as it was.
    const int bandwidth = rewriteVehicleUri(vehicleName, rewritten, VehicleUriKind::Download);
    if (bandwidth > 0) {
        _armedSendRate = bandwidth;
    }
    if (rewritten != reported) {
        url = QUrl(rewritten, QUrl::StrictMode);
    }
    // Keeps just scheme, host and port, the base to which changeDownloadBandwidth adds its own
    // path.
    _baseUrl = url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
                   .toString();
    // Called before the photo is queued, so a new rate is requested ahead of it. It must also stay
    // ahead of the lock: the emit inside runs sendRequest at once, and that can abort or call back
    // into code that takes the mutex.
    changeDownloadBandwidth();
    qCDebug(PhotoGalleryLog) << "downloadPhoto " << url;

    QMutexLocker locker(&_mutex);
    AsyncDownloadPhotoEntry entry;
    entry.uri = url;
    entry.vehicleName = vehicleName;
    // Equality here is the exact URL plus the vehicle; the try count plays no part. A thumbnail
    // and the full-size file of one picture therefore both get a place.
    if (_queue.contains(entry)) {
        return;
    }
    if (_queue.size() >= maxQueuedPhotos) {
        qCWarning(PhotoGalleryLog) << "Photo queue full," << maxQueuedPhotos << "photos waiting: not queued" << url;
        return;
    }
    // An empty queue means the last batch is over, so progress starts again from 0 instead of
    // counting its photos.
    if (_queue.isEmpty()) {
        _downloadedCount = 0;
    }
    _queue.append(entry);
    publishProgress();
    if (_downloadEnabled) {
        _startWorker();
    }
}

void AsyncPhotoDownload::changeDownloadBandwidth()
{
    // Until the first photo has been accepted there is no address to send a rate to.
    if (_baseUrl.isEmpty()) {
        return;
    }
    const int rate = _armed ? _armedSendRate : unlimitedSendRate;
    // Rate and address are compared as a pair: the same rate is sent again when the photos start
    // to come from another address.
    if (rate == _lastSendRate && _baseUrl == _lastBaseUrl) {
        return;
    }
    // Noted before the emit, because sendRequest may run inside it and clear both values when the
    // slot is taken. Noted afterwards, they would hide that the rate was never sent.
    _lastSendRate = rate;
    _lastBaseUrl = _baseUrl;
    const QUrl url(_baseUrl + QStringLiteral("/set?send-rate=") + QString::number(rate));
    emit requestReady(url);
    qCDebug(PhotoGalleryLog) << "Change download bandwidth to" << rate << "request:" << url;
}

void AsyncPhotoDownload::vehicleArmedChanged(bool armed)
{
    if (armed == _armed) {
        return;
    }
    // Kept even while no address is known; the first accepted photo then sends the matching rate.
    _armed = armed;
    changeDownloadBandwidth();
}

// Runs on the worker thread and holds the mutex except while it sleeps. It never takes entries
// out: readData and handleDownloadError do that, so a photo stays queued until its outcome is
// known.
void AsyncPhotoDownload::run()
{
    QMutexLocker locker(&_mutex);
    qCDebug(PhotoGalleryLog) << "Run: Starting async photo download, number of pictures to download: "
                             << _queue.size();
    while (true) {
        if (!_downloadEnabled) {
            qCDebug(PhotoGalleryLog) << "Run: Not in download state, don't proceed with picture downloads";
            break;
        }
        if (_queue.isEmpty()) {
            qCDebug(PhotoGalleryLog) << "Run: No more images to download, stop";
            break;
        }
        _postDownloadInProgress(true);
        // May be emitted under the mutex because the slot is queued to the other thread. After any
        // wake-up the current head is asked for again; if a reply is still active, sendRequest
        // ignores the repeat.
        emit requestReady(_queue.first().uri);
        // Gives up the mutex and sleeps in one step, so a change made under the mutex can't slip
        // in between the checks above and the wait.
        _wake.wait(&_mutex);
    }
    const int remaining = _queue.size();
    locker.unlock();
    _postDownloadInProgress(false);
    qCDebug(PhotoGalleryLog) << "Run: Stopping async download thread, with pictures remaining: " << remaining;
}

bool AsyncPhotoDownload::_isRemoval(const QString& url)
{
    return url.contains(QLatin1String("/remove?"));
}

bool AsyncPhotoDownload::_isSendRate(const QString& url)
{
    // Removal is ruled out first, since a removal carries a file name that may itself contain
    // "send-rate".
    return !_isRemoval(url) && url.contains(QLatin1String("send-rate"));
}

void AsyncPhotoDownload::sendRequest(QUrl url)
{
    qCDebug(PhotoGalleryLog) << "Send request: " << url;
    // One request at a time. A photo turned away here isn't lost: it is still in the queue, and
    // the worker asks again when the current request ends and wakes it.
    if (_activeReply) {
        qCDebug(PhotoGalleryLog) << "Active reply in progress, don't send again...";
        if (_isSendRate(url.toString())) {
            // Not sent: asked again once the request in flight is done, so an
            // armed limit is lifted (or set) after all.
            _lastSendRate = 0;
            // Rate 0 and an empty address match no real pair, so the next changeDownloadBandwidth
            // gets past its comparison.
            _lastBaseUrl.clear();
        }
        return;
    }
    _activeReply = _network.get(QNetworkRequest(url));
    // The reply timer ends silence; this ends a photo that trickles, and holds the
    // reply to the largest photo as it arrives.
    OrvBoundedReply::limit(_activeReply, maxPhotoBytes, kPhotoDeadline);
    _replyTimer.start(replyTimeoutMs);
    connect(_activeReply, &QNetworkReply::downloadProgress, this, &AsyncPhotoDownload::downloadProgressHandler);
    // A photo announced larger than any photo is refused as soon as its
    // headers are in.
    QNetworkReply* reply = _activeReply;
    // The captured pointer is compared with the active reply, so late headers of an earlier reply
    // can't cancel the current one. The limit is 67108864 bytes: an announced 70000000 is refused
    // here, while a reply without a length is caught by its received bytes.
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply]() {
        bool known = false;
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && length > maxPhotoBytes && reply == _activeReply) {
            downloadProgressHandler(0, length);
        }
    });
}

void AsyncPhotoDownload::replyHandler(QNetworkReply* reply)
{
    _replyTimer.stop();
    if (!reply) {
        qCDebug(PhotoGalleryLog) << "Invalid reply, do nothing";
        return;
    }
    // A reply that no longer holds the slot is only disposed of; the queue isn't touched.
    if (reply != _activeReply) {
        reply->deleteLater();
        return;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Status 0 means that no HTTP status was delivered, and then the network error alone decides.
    // Otherwise 204 passes, while 302 and 404 count as failures.
    if (reply->error() != QNetworkReply::NoError || (status != 0 && (status < 200 || status > 299))) {
        handleDownloadError(reply->url());
        publishProgress();
        return;
    }
    // _activeReply stays set until readData has run, so no new request starts during the read. The
    // future is kept so that cancelReply and the destructor can wait before they abort the reply.
    _read = QtConcurrent::run(QThreadPool::globalInstance(), [this, reply]() { readAllConcurrent(reply); });
}

// Runs on a pool thread, so it touches no queue or slot and passes the body on by signal.
void AsyncPhotoDownload::readAllConcurrent(QNetworkReply* reply)
{
    const QUrl url = reply->url();
    const QByteArray body = reply->readAll();
    emit dataReady(url, body);
}

void AsyncPhotoDownload::_finishReply()
{
    if (_activeReply) {
        _activeReply->deleteLater();
        _activeReply = nullptr;
    }
}

void AsyncPhotoDownload::readData(QUrl url, QByteArray data)
{
    qCDebug(PhotoGalleryLog) << "Read reply: " << url;
    {
        QMutexLocker locker(&_mutex);
        const QString text = url.toString();
        if (_isRemoval(text)) {
            qCDebug(PhotoGalleryLog) << "Removal of image confirmed";
        } else if (_isSendRate(text)) {
            qCDebug(PhotoGalleryLog) << "Send-rate confirmed";
        } else {
            // The body goes with the entry it was asked for, not with whatever
            // stands first now (the queue may have been cleared and refilled).
            int index = -1;
            for (int i = 0; i < _queue.size(); ++i) {
                if (_queue[i].uri == url) {
                    index = i;
                    break;
                }
            }
            if (index >= 0) {
                // Taken out before the mutex is released, so the index can't go stale and the
                // worker won't see this photo as still waiting. If the queue was cleared
                // meanwhile, no entry matches and the body is dropped.
                const AsyncDownloadPhotoEntry entry = _queue.takeAt(index);
                ++_downloadedCount;
                // The store is called without the mutex, so a long write doesn't block the worker
                // and code reached from there may lock it.
                locker.unlock();
                if (_store) {
                    _store->add(url, entry.vehicleName, data);
                }
                locker.relock();
            }
        }
        publishProgress();
        _finishReply();
        _wake.wakeAll();
    }
    // Needs the slot freed above, as sendRequest runs inside this call. A rate that was turned
    // away earlier goes out now, ahead of the next photo, whose request from the worker still has
    // to pass through the event queue.
    changeDownloadBandwidth();
}

void AsyncPhotoDownload::handleDownloadError(QUrl uri)
{
    {
        QMutexLocker locker(&_mutex);
        for (int i = 0; i < _queue.size(); ++i) {
            if (_queue[i] == uri) {
                AsyncDownloadPhotoEntry entry = _queue.takeAt(i);
                ++entry.tryCount;
                qCDebug(PhotoGalleryLog) << "Failed to download item. Try count: " << entry.tryCount << "/" << maxTries;
                // With maxTries at 3, the first and second failures put the photo at the end of
                // the queue and the third drops it. A dropped photo isn't counted as downloaded,
                // so the total shrinks: with 4 done and 2 waiting, progress goes from 66.7 to 80
                // percent.
                if (entry.tryCount >= quint32(maxTries)) {
                    qCDebug(PhotoGalleryLog) << "Maximum retries reached, drop image" << entry.uri;
                } else {
                    qCDebug(PhotoGalleryLog) << "Move to the end of the list and try again" << entry.uri;
                    _queue.append(entry);
                }
                break;
            }
        }
        _finishReply();
    }
    // The worker sleeps on until this fires, which spaces out attempts at a service that fails at
    // once.
    QTimer::singleShot(retryDelayMs, Qt::PreciseTimer, this, [this]() { _wake.wakeAll(); });
    changeDownloadBandwidth();
}

// The aborted reply reports finished with an error, so a timeout costs the photo one of its tries.
void AsyncPhotoDownload::replyTimeoutHandler()
{
    qCDebug(PhotoGalleryLog) << "Reply timed out";
    cancelReply();
}

void AsyncPhotoDownload::downloadProgressHandler(qint64 bytesReceived, qint64 bytesTotal)
{
    if (bytesReceived > maxPhotoBytes || bytesTotal > maxPhotoBytes) {
        qCWarning(PhotoGalleryLog) << "Photo larger than" << maxPhotoBytes << "bytes, refused";
        // Not from inside the reply's own signal.
        QMetaObject::invokeMethod(this, &AsyncPhotoDownload::cancelReply, Qt::QueuedConnection);
        return;
    }
    QMutexLocker locker(&_mutex);
    // An inactive timer isn't started again: it has fired or replyHandler has stopped it, and a
    // late progress signal must not bring it back.
    if (bytesReceived > 0 && _replyTimer.isActive()) {
        // The limit is on silence: a transfer that stalls after its first
        // bytes ends as well.
        _replyTimer.start(replyTimeoutMs);
    }
    publishProgress();
}

// Progress counts whole photos, not bytes: 3 done and 1 waiting give 75 percent. Some callers hold
// the mutex, so it must not be locked here, and a directly connected slot must not call
// queueLength() or downloadEnabled().
void AsyncPhotoDownload::publishProgress()
{
    const qint64 total = _downloadedCount + _queue.size();
    double progress = 0;
    if (total == 0) {
        qCDebug(PhotoGalleryLog) << "Photo download progress: Queue is empty";
    } else {
        progress = double(_downloadedCount) / double(total) * 100.0;
    }
    if (fuzzyEqual(progress, _downloadProgress)) {
        return;
    }
    // Stored before the signals, so that slots reading the property get the new value.
    _downloadProgress = progress;
    emit downloadProgressChanged();
    emit photoDownloadStatusSignal(_downloadedCount, _queue.size());
}

// Must be called without the mutex: abort() makes the reply finish within the call, and
// replyHandler then goes on to handleDownloadError, which locks it and clears _activeReply.
void AsyncPhotoDownload::cancelReply()
{
    if (_activeReply) {
        // Not while the thread pool still reads its body.
        _read.waitForFinished();
        _activeReply->abort();
    }
}

void AsyncPhotoDownload::cancelActiveDownload()
{
    cancelReply();
}

void AsyncPhotoDownload::cancelAllDownloads()
{
    {
        QMutexLocker locker(&_mutex);
        // Emptied before the abort, so the failing reply finds no entry to put back. The block
        // ends before cancelReply because the error path locks the same mutex.
        _queue.clear();
        _downloadedCount = 0;
    }
    cancelReply();
    publishProgress();
    qCDebug(PhotoGalleryLog) << "Cancelled all downloads and cleared the queue";
}

void AsyncPhotoDownload::removedByStore(QSet<QString> ids)
{
    emit removed(ids);
}

void AsyncPhotoDownload::removePhotosWithURI(QList<QUrl> uris)
{
    for (const QUrl& uri : uris) {
        const QString scheme = uri.scheme().toLower();
        bool known = false;
        // The URIs come without a vehicle name, so a host of any registered vehicle will do.
        for (const std::function<QStringList()>& hosts : qAsConst(_vehicleHosts)) {
            known = known || (hosts && hostIn(uri, hosts()));
        }
        if (!known || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
            qCWarning(PhotoGalleryLog) << "Refused removal at" << uri.toDisplayString(QUrl::RemoveUserInfo);
            continue;
        }
        // The file name travels as one query value, encoded: no character of
        // it can change the request.
        QUrl request = uri.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment |
                                    QUrl::RemoveUserInfo);
        // Together with the query this forms the "/remove?" by which _isRemoval later recognises
        // the reply.
        request.setPath(QStringLiteral("/remove"));
        QUrlQuery query;
        QString path = uri.path(QUrl::FullyDecoded);
        // The percent sign must be replaced first, or the escapes added after it would be escaped
        // again: "a&b" has to become "a%26b", not "a%2526b".
        path.replace(QLatin1Char('%'), QStringLiteral("%25"))
            .replace(QLatin1Char('&'), QStringLiteral("%26"))
            .replace(QLatin1Char('+'), QStringLiteral("%2B"))
            .replace(QLatin1Char('#'), QStringLiteral("%23"))
            .replace(QLatin1Char('='), QStringLiteral("%3D"));
        query.addQueryItem(QStringLiteral("filename"), path);
        request.setQuery(query);
        qCDebug(PhotoGalleryLog) << "Removing photo " << request;
        emit requestReady(request);
    }
}
