/*
 * Answers one tile request, trying the tile cache first and then a local file or a download. The
 * constructor queues the cache lookup; a hit ends in cacheReply, and a miss arrives as an error in
 * cacheError, which picks the next source. Imagery from either source meets in _answerImage and
 * ends with setFinished, while terrain ends with the terrainDone signal and never sets the
 * finished state. The download pointer is the shared state: _clearDownload empties it once an
 * answer is given, and the slots test it before use.
 */
#include "QGeoTiledMapReplyOrv.h"

#include "ReplyErrorText.h"

#include "OrvMapEngine.h"
#include "Utility/FileUtils.h"
#include "Utility/OffThreadRead.h"
#include "Utility/OrvBoundedReply.h"
#include "Utility/OrvImageBound.h"

#include <QtCore/QFile>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkProxy>

ORV_LOGGING_CATEGORY(OrvTileMapReplyLog, "OrvTileMapReplyLog")

namespace {

// Errors of the way to the server, not of its answer.
bool isConnectionError(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
        return true;
    // Errors in the server's answer, such as ContentNotFoundError, land here, and so does
    // OperationCanceledError, which networkReplyError sorts out by its cause.
    default:
        return false;
    }
}

} // namespace

QGeoTiledMapReplyOrv::QGeoTiledMapReplyOrv(QNetworkAccessManager* networkManager, const QNetworkRequest& request,
                                           const QGeoTileSpec& spec, QObject* parent, const QString& hash)
    : QGeoTiledMapReply(spec, parent)
    , _request(request)
    , _networkManager(networkManager)
    , _hash(hash)
{
    // Lets Qt carry this error type by name through queued signal connections.
    qRegisterMetaType<QNetworkReply::NetworkError>("QNetworkReply::NetworkError");
    _timer.setSingleShot(true);
    _timer.setInterval(kDownloadTimeoutMsecs);
    connect(&_timer, &QTimer::timeout, this, &QGeoTiledMapReplyOrv::timeout);

    if (_request.url().isEmpty()) {
        if (_isTerrain()) {
            // No source to ask: the terrain side still gets its one answer.
            _emitTerrainDone(QByteArray(), QNetworkReply::ProtocolInvalidOperationError);
            return;
        }
        // Imagery without a URL is answered with a bundled picture, with no cache lookup. The
        // reply is already finished when the constructor returns, so its creator has to check
        // isFinished() as well as listen for the signal.
        QFile file(QStringLiteral(":/res/notile.png"));
        if (file.open(QFile::ReadOnly)) {
            _noTileImage = file.readAll();
        }
        setMapImageData(_noTileImage);
        setMapImageFormat(QStringLiteral("png"));
        setFinished(true);
        setCached(false);
        return;
    }
    // The hash is the tile's key in the cache; a caller that does not pass one gets it worked out
    // from the spec.
    if (_hash.isEmpty()) {
        _hash = OrvMapEngine::getTileHash(spec);
    }
    _isOffline = getOrvMapEngine()->urlFactory()->isOffline(spec.mapId());

    OrvFetchTileTask* task = getOrvMapEngine()->createFetchTileTask(_hash);
    // Both outcomes are connected before the task is queued, so that neither can arrive unheard.
    connect(task, &OrvFetchTileTask::tileFetched, this, &QGeoTiledMapReplyOrv::cacheReply);
    connect(task, &OrvMapTask::error, this, &QGeoTiledMapReplyOrv::cacheError);
    getOrvMapEngine()->addTask(task);
}

QGeoTiledMapReplyOrv::~QGeoTiledMapReplyOrv()
{
    // The download belongs to the network manager and would otherwise run on after this reply is
    // gone.
    _clearDownload();
}

bool QGeoTiledMapReplyOrv::_isTerrain() const
{
    return getOrvMapEngine()->urlFactory()->isElevation(tileSpec().mapId());
}

void QGeoTiledMapReplyOrv::_emitTerrainDone(const QByteArray& bytes, QNetworkReply::NetworkError error)
{
    // Queued, so that a receiver connected after construction still gets it and never
    // runs inside the code that created this reply.
    QMetaObject::invokeMethod(this, [this, bytes, error]() { emit terrainDone(bytes, error); }, Qt::QueuedConnection);
}

void QGeoTiledMapReplyOrv::_clearDownload()
{
    _timer.stop();
    if (_reply) {
        // Disconnecting first keeps late signals of the dropped download away from this object.
        // The deletion is deferred because this method also runs inside the download's own
        // signals, and the pointer is nulled by hand because it would clear itself only at the
        // actual deletion.
        _reply->disconnect(this);
        _reply->deleteLater();
        _reply = nullptr;
    }
}

void QGeoTiledMapReplyOrv::abort()
{
    _timer.stop();
    if (_reply) {
        // The download reports OperationCanceledError for this. With neither the size bound failed
        // nor _timedOut set, networkReplyError then finishes an imagery reply without an error.
        _reply->abort();
    }
    emit aborted();
}

void QGeoTiledMapReplyOrv::cacheReply(OrvCacheTile* tile)
{
    if (_isTerrain()) {
        _emitTerrainDone(tile->img, QNetworkReply::NoError);
    } else {
        // Data and format are set before setFinished, because the fetcher reads them as soon as
        // the reply reports its end.
        setMapImageData(tile->img);
        setMapImageFormat(tile->format);
        setCached(true);
        setFinished(true);
    }
    // This slot disposes of the tile. The queued terrain signal is not affected, since its lambda
    // holds its own copy of the byte array.
    tile->deleteLater();
}

void QGeoTiledMapReplyOrv::cacheError(OrvMapTask::TaskType type, QString errorString)
{
    Q_UNUSED(errorString)
    if (type != OrvMapTask::TaskType::FetchTile) {
        qCDebug(OrvTileMapReplyLog) << "Unexpected cache error" << type << errorString;
    }
    // Without internet an online source fails at once instead of running into the time-out.
    // Offline sources carry on, as they do not need the internet.
    if (!getOrvMapEngine()->isInternetActive() && !_isOffline) {
        if (_isTerrain()) {
            _emitTerrainDone(QByteArray(), QNetworkReply::NetworkSessionFailedError);
        } else {
            // Set before the error is reported, because the fetcher reads it through
            // failedForNetwork() while it handles this reply.
            _failedForNetwork = true;
            setError(QGeoTiledMapReply::CommunicationError, QStringLiteral("Network not available"));
            setFinished(true);
        }
        return;
    }
    if (_request.url().isLocalFile()) {
        _readLocalTile();
        return;
    }
    // The manager is shared by all tiles of its fetcher, so the proxy is swapped for this one
    // request and put back right after it.
    const QNetworkProxy savedProxy = _networkManager->proxy();
    _networkManager->setProxy(QNetworkProxy(QNetworkProxy::DefaultProxy));
    // The download stays a child of its manager: when the map goes, the manager takes
    // its downloads with it, and this reply's guarded pointer is cleared.
    QNetworkRequest request = _request;
    OrvBoundedReply::prepareRequest(request);
    _reply = _networkManager->get(request);
    _networkManager->setProxy(savedProxy);
    // The reply's own timer is the deadline; the bound holds the size.
    new OrvBoundedReply(_reply, kMaxTileBytes, std::chrono::milliseconds(kDownloadTimeoutMsecs * 2));
    connect(_reply, &QNetworkReply::finished, this, &QGeoTiledMapReplyOrv::networkReplyFinished);
    // A failed download sends errorOccurred and then finished. networkReplyError disconnects the
    // download, so networkReplyFinished does not answer the same tile again.
    connect(_reply, &QNetworkReply::errorOccurred, this, &QGeoTiledMapReplyOrv::networkReplyError);
    // Fires after 10000 ms, while the bound is given 20000 ms, so a stalled download is ended by
    // timeout() and reported as timed out.
    _timer.start();
}

namespace {

// A tile of a local folder as read (and, for terrain, converted) off the GUI thread.
struct LocalTile
{
    QByteArray bytes;
    QString format;
    // Filled only when the file could not be read; an empty terrain file or a failed conversion
    // shows in terrainError alone.
    QString error;
    QNetworkReply::NetworkError terrainError = QNetworkReply::NoError;
};

} // namespace

// Tiles of local folders are read on a pool thread, and only when they are regular
// files: a named pipe or a device at a tile's path would block its reader for good.
void QGeoTiledMapReplyOrv::_readLocalTile()
{
    // The worker lambda gets copies of these values and does not capture this, so the pool thread
    // touches no member of the reply.
    const QString path = _request.url().toLocalFile();
    const QGeoTileSpec spec = tileSpec();
    const bool terrain = _isTerrain();
    readOffThread(
        this,
        [path, spec, terrain]() {
            LocalTile tile;
            // The limit depends on the kind of tile: 33554432 bytes for terrain, 2097152 for an
            // image.
            Result<QByteArray> read = FileUtils::readRegularFile(path, terrain ? kMaxLocalTerrainBytes : kMaxTileBytes);
            if (!read) {
                tile.error = read.error().toString();
                tile.terrainError = QNetworkReply::ContentNotFoundError;
                return tile;
            }
            UrlFactory* urlFactory = getOrvMapEngine()->urlFactory();
            if (terrain) {
                // Local terrain is never stored in the cache: the folder is its store.
                if (read->isEmpty()) {
                    // An empty file counts as no data at this place, whereas a file with content
                    // that cannot be converted is UnknownContentError.
                    tile.terrainError = QNetworkReply::ContentNotFoundError;
                } else if (!urlFactory->serialize(urlFactory->getTypeFromId(spec.mapId()), spec, *read, tile.bytes)) {
                    tile.terrainError = QNetworkReply::UnknownContentError;
                    // A failed conversion may have written part of its output, which must not
                    // reach the receiver.
                    tile.bytes.clear();
                }
                return tile;
            }
            tile.format = urlFactory->getImageFormat(spec.mapId(), *read);
            // Moved only after the format was determined, since the move takes the bytes out of
            // the result.
            tile.bytes = std::move(*read);
            return tile;
        },
        [this, terrain](const LocalTile& tile) {
            if (terrain) {
                if (!tile.error.isEmpty()) {
                    qCDebug(OrvTileMapReplyLog) << "Fetch terrain tile error:" << tile.error;
                }
                _emitTerrainDone(tile.bytes, tile.terrainError);
                return;
            }
            if (!tile.error.isEmpty()) {
                qCDebug(OrvTileMapReplyLog) << "Fetch tile error:" << tile.error;
                setError(QGeoTiledMapReply::CommunicationError, tile.error);
                setFinished(true);
                return;
            }
            _answerImage(tile.bytes, tile.format);
        });
}

// An imagery tile as it came, from a server or a local folder. Tiles of local sources
// are never stored.
void QGeoTiledMapReplyOrv::_answerImage(const QByteArray& bytes, const QString& format)
{
    UrlFactory* urlFactory = getOrvMapEngine()->urlFactory();
    if (tileSpec().zoom() >= 20) {
        const SharedMapProvider provider = urlFactory->getProvider(urlFactory->getTypeFromId(tileSpec().mapId()));
        if (provider && provider->limitZoom()) {
            setError(QGeoTiledMapReply::CommunicationError, QStringLiteral("Tile above zoom level"));
        }
        setFinished(true);
        return;
    }
    // Checked before anything decodes it; a refused tile is never stored.
    if (const Result<QSize> size = image_bound::checkHeader(bytes, image_bound::kTile); !size) {
        qCDebug(OrvTileMapReplyLog) << "Fetch tile error:" << size.error().toString();
        setError(QGeoTiledMapReply::CommunicationError, size.error().toString());
        setFinished(true);
        return;
    }
    setMapImageData(bytes);
    // An image whose format is not recognised is still answered, but without a format and without
    // being stored.
    if (!format.isEmpty()) {
        setMapImageFormat(format);
        const TileSource specType = urlFactory->getTypeFromId(tileSpec().mapId());
        if (!urlFactory->isOffline(specType)) {
            getOrvMapEngine()->cacheTile(specType, tileSpec().x(), tileSpec().y(), tileSpec().zoom(), bytes, format,
                                         kDefaultTileSet);
        }
    }
    setFinished(true);
}

void QGeoTiledMapReplyOrv::networkReplyFinished()
{
    _timer.stop();
    // Covers a download that is already gone or has failed; a failure gets its answer from
    // networkReplyError, so only aborted is sent here.
    if (!_reply || _reply->error() != QNetworkReply::NoError) {
        emit aborted();
        return;
    }
    OrvBoundedReply* bounded = OrvBoundedReply::of(_reply);
    if (bounded) {
        bounded->drain();
    }
    // Asked after drain(), so that a failure met while taking in the last bytes is seen too.
    if (bounded && bounded->failed()) {
        qCDebug(OrvTileMapReplyLog) << "Fetch tile error:" << bounded->errorString();
        if (_isTerrain()) {
            _emitTerrainDone(QByteArray(), QNetworkReply::UnknownContentError);
        } else {
            setError(QGeoTiledMapReply::CommunicationError, bounded->errorString());
            setFinished(true);
        }
        _clearDownload();
        return;
    }
    // A download without a bound attached is read directly.
    const QByteArray response = bounded ? bounded->takeBody() : _reply->readAll();
    UrlFactory* urlFactory = getOrvMapEngine()->urlFactory();
    const QString format = urlFactory->getImageFormat(tileSpec().mapId(), response);
    const TileSource type = urlFactory->getTypeFromHash(_hash);

    if (_isTerrain()) {
        // An empty body becomes ContentNotFoundError and one that cannot be converted
        // UnknownContentError, the same split as for local terrain files.
        QNetworkReply::NetworkError error = response.isEmpty() ? QNetworkReply::ContentNotFoundError : QNetworkReply::NoError;
        QByteArray converted;
        const bool serialized = !response.isEmpty() && urlFactory->serialize(type, tileSpec(), response, converted);
        if (!serialized && !response.isEmpty()) {
            qCDebug(OrvTileMapReplyLog) << "Failed to serialize terrain tile of" << type << _hash;
            error = QNetworkReply::UnknownContentError;
            converted.clear();
        }
        // The cache gets the converted bytes, not the server's, so a later hit in cacheReply needs
        // no conversion. A conversion that succeeds with no output is answered without an error
        // but not stored.
        if (serialized && !converted.isEmpty() && !urlFactory->isOffline(type)) {
            getOrvMapEngine()->cacheTile(type, _hash, converted, format, kDefaultTileSet);
        }
        _emitTerrainDone(converted, error);
    } else {
        _answerImage(response, format);
    }
    // This object still exists even if the fetcher handled the reply during setFinished, because
    // handleReply frees it with deleteLater.
    _clearDownload();
}

void QGeoTiledMapReplyOrv::networkReplyError(QNetworkReply::NetworkError error)
{
    _timer.stop();
    // No download means its outcome was already dealt with, so nothing more is reported.
    if (!_reply) {
        return;
    }
    if (_isTerrain()) {
        qCDebug(OrvTileMapReplyLog) << "Fetch terrain tile error:" << replyErrorText(_reply);
        _emitTerrainDone(QByteArray(), error);
    } else {
        if (error != QNetworkReply::OperationCanceledError) {
            qCDebug(OrvTileMapReplyLog) << "Fetch tile error:" << replyErrorText(_reply);
            // For an online source HostNotFoundError sets the flag and the fetcher holds the tile
            // back; ContentNotFoundError leaves it false and the tile fails at once.
            _failedForNetwork = !_isOffline && isConnectionError(error);
            setError(QGeoTiledMapReply::CommunicationError, replyErrorText(_reply));
        } else if (const OrvBoundedReply* bounded = OrvBoundedReply::of(_reply); bounded && bounded->failed()) {
            // Larger than any tile: a failure, not an empty tile.
            setError(QGeoTiledMapReply::CommunicationError, bounded->errorString());
        } else if (_timedOut) {
            // A stalled server is a failure, not an empty tile.
            _failedForNetwork = !_isOffline;
            setError(QGeoTiledMapReply::CommunicationError, QStringLiteral("Tile download timed out"));
        }
        // A cancel that matches none of the cases above comes from abort() and finishes with no
        // error and no image.
        setFinished(true);
    }
    _clearDownload();
}

void QGeoTiledMapReplyOrv::timeout()
{
    // Set before the abort, because networkReplyError sees only OperationCanceledError and needs
    // this flag to tell a time-out from a cancelled request.
    _timedOut = true;
    if (_reply) {
        _reply->abort();
    }
    emit aborted();
}
