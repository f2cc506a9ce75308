#pragma once

#include <QFuture>
#include <QHash>
#include <QList>
#include <QMutex>
#include "Utility/OrvNetworkAccess.h"
#include <QObject>
#include <QSet>
#include <QString>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWaitCondition>

#include <functional>

#include "OrvLoggingCategory.h"

ORV_DECLARE_LOGGING_CATEGORY(PhotoGalleryLog)

class QNetworkReply;
class PhotoFileStoreInterface;
class AsyncPhotoDownload;

/// One queued photo request.
struct AsyncDownloadPhotoEntry
{
    QUrl uri;
    QString vehicleName;
    quint32 tryCount = 0;

    bool operator==(const AsyncDownloadPhotoEntry& other) const
    {
        return uri == other.uri && vehicleName == other.vehicleName;
    }
    /// Same photo: a thumbnail and the full-size file of one picture share a key.
    bool operator==(const QUrl& url) const;

    /// The photo key of a URL text: the "filename" query value, or the path.
    static QString getPath(const QString& text);
};

/// The worker that walks the downloader's queue.
class PhotoDownloadThread : public QThread
{
    Q_OBJECT
public:
    explicit PhotoDownloadThread(AsyncPhotoDownload* downloader);

protected:
    void run() override;

private:
    AsyncPhotoDownload* _downloader;
};

/// Fetches the photos a vehicle's camera takes from the vehicle's photo HTTP
/// service into the photo store: one queue, one request in flight, retries,
/// a send-rate limit while the vehicle is armed, deletions on the vehicle.
class AsyncPhotoDownload : public QObject
{
    Q_OBJECT
    Q_PROPERTY(PhotoFileStoreInterface* store READ store WRITE setStore)
    Q_PROPERTY(bool downloadEnabled READ downloadEnabled WRITE setDownloadEnabled NOTIFY downloadEnabledChanged)
    Q_PROPERTY(bool downloadInProgress READ downloadInProgress NOTIFY downloadInProgressChanged)
    Q_PROPERTY(double downloadProgress READ downloadProgress NOTIFY downloadProgressChanged)

    friend class PhotoDownloadThread;

public:
    explicit AsyncPhotoDownload(PhotoFileStoreInterface* store = nullptr, QObject* parent = nullptr);
    ~AsyncPhotoDownload() override;

    static constexpr int thumbnailWidth = 2048;
    static constexpr int maxTries = 3;
    static constexpr int replyTimeoutMs = 30000;
    static constexpr int retryDelayMs = 1000;
    static constexpr int defaultArmedSendRate = 500000;
    static constexpr int unlimitedSendRate = 2147483647;
    /// A photo body larger than this is refused (a failed attempt).
    static constexpr qint64 maxPhotoBytes = 64 * 1024 * 1024;
    /// Photos waiting at most: the captures come from the vehicle.
    static constexpr int maxQueuedPhotos = 10000;

    PhotoFileStoreInterface* store() const { return _store; }
    void setStore(PhotoFileStoreInterface* store);
    bool downloadEnabled() const;
    void setDownloadEnabled(bool enabled);
    bool downloadInProgress() const { return _downloadInProgress; }
    double downloadProgress() const { return _downloadProgress; }

    /// The network hosts of a vehicle's photo service. Photo URLs that a camera
    /// of that vehicle reports are fetched only from one of them, over http(s);
    /// `hosts` is asked anew for every photo (and removal), on this object's thread.
    void setVehicleHosts(const QString& vehicleName, std::function<QStringList()> hosts);
    /// One fixed host.
    void setVehicleHost(const QString& vehicleName, const QString& host);

    int queueLength() const;
    bool replyActive() const { return _activeReply != nullptr; }

signals:
    void downloadInProgressChanged(bool inProgress);
    void requestReady(QUrl url);
    void dataReady(QUrl url, QByteArray data);
    void photoDownloadStatusSignal(qint64 downloadedImageCount, qint64 imagesToDownloadCount);
    void removed(QSet<QString> ids);
    void downloadEnabledChanged();
    void downloadProgressChanged();

public slots:
    void downloadThumbnail(QString uri, QString vehicleName);
    void downloadPhoto(QString uri, QString vehicleName);
    void cancelActiveDownload();
    void cancelAllDownloads();
    void vehicleArmedChanged(bool armed);
    void removePhotosWithURI(QList<QUrl> uris);

private slots:
    void cancelReply();
    void handleDownloadError(QUrl uri);
    void replyHandler(QNetworkReply* reply);
    void replyTimeoutHandler();
    void removedByStore(QSet<QString> ids);
    void readAllConcurrent(QNetworkReply* reply);
    void sendRequest(QUrl url);
    void readData(QUrl url, QByteArray data);
    void downloadProgressHandler(qint64 bytesReceived, qint64 bytesTotal);
    void publishProgress();
    void changeDownloadBandwidth();

private:
    void setDownloadInProgress(bool inProgress);
    void _postDownloadInProgress(bool inProgress);
    void run();
    void _startWorker();
    void _workerFinished();
    bool _allowed(const QUrl& url, const QString& vehicleName) const;
    void _finishReply();
    static bool _isRemoval(const QString& url);
    static bool _isSendRate(const QString& url);

    PhotoDownloadThread _worker;
    mutable QMutex _mutex;
    QWaitCondition _wake;
    PhotoFileStoreInterface* _store = nullptr;
    QNetworkReply* _activeReply = nullptr;
    QTimer _replyTimer;
    QList<AsyncDownloadPhotoEntry> _queue;
    OrvNetworkAccess _network;
    qint64 _downloadedCount = 0;
    bool _downloadInProgress = false;
    bool _armed = false;
    int _armedSendRate = defaultArmedSendRate;
    int _lastSendRate = 0;
    QString _baseUrl;
    QString _lastBaseUrl;
    bool _downloadEnabled = false;
    bool _stopping = false;
    double _downloadProgress = 0;
    QHash<QString, std::function<QStringList()>> _vehicleHosts;
    QFuture<void> _read;
};
