#pragma once

#include "OrvLoggingCategory.h"
#include "OrvMapEngineData.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtLocation/private/qgeotiledmapreply_p.h>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

ORV_DECLARE_LOGGING_CATEGORY(OrvTileMapReplyLog)

class QNetworkAccessManager;

/// The reply for one map or terrain tile: answered from the tile cache when it holds
/// the tile, else downloaded (with a time-out), answered and stored.
class QGeoTiledMapReplyOrv : public QGeoTiledMapReply
{
    Q_OBJECT

public:
    QGeoTiledMapReplyOrv(QNetworkAccessManager* networkManager, const QNetworkRequest& request, const QGeoTileSpec& spec,
                         QObject* parent = nullptr, const QString& hash = QString());
    ~QGeoTiledMapReplyOrv() override;

    void abort() override;
    QString hash() const { return _hash; }
    /// The imagery tile failed for want of a network rather than for what its server
    /// answered: the internet test said the network is gone, or the download of an
    /// online source could not reach its server (or timed out).
    bool failedForNetwork() const { return _failedForNetwork; }

    static constexpr int kDownloadTimeoutMsecs = 10000;
    /// The largest tile taken from a server, counted as inflated: map tiles are a
    /// few hundred KB at most and terrain tiles smaller, so a larger body is refused
    /// before it fills memory or the tile cache.
    static constexpr qint64 kMaxTileBytes = 2 * 1024 * 1024;
    /// The largest elevation file of a local folder: a DTED cell of the finest level
    /// is some 26 MB.
    static constexpr qint64 kMaxLocalTerrainBytes = 32 * 1024 * 1024;

signals:
    /// The result for a terrain tile, always delivered after the constructor returned.
    void terrainDone(QByteArray responseBytes, QNetworkReply::NetworkError error);

private slots:
    void networkReplyFinished();
    void networkReplyError(QNetworkReply::NetworkError error);
    void cacheReply(OrvCacheTile* tile);
    void cacheError(OrvMapTask::TaskType type, QString errorString);
    void timeout();

private:
    bool _isTerrain() const;
    void _emitTerrainDone(const QByteArray& bytes, QNetworkReply::NetworkError error);
    void _clearDownload();
    void _readLocalTile();
    void _answerImage(const QByteArray& bytes, const QString& format);

    QPointer<QNetworkReply> _reply;
    QNetworkRequest _request;
    QNetworkAccessManager* _networkManager;
    QByteArray _noTileImage;
    QTimer _timer;
    QString _hash;
    bool _isOffline = false;
    bool _timedOut = false;
    bool _failedForNetwork = false;
};
