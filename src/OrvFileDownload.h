#pragma once

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QElapsedTimer>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>

class QTemporaryDir;

/// Fetches one file by URL into a private folder of the user's temporary location
/// and reports the result with downloadComplete. The folder is made when the file is
/// saved and removed with this object once it is empty (the caller has moved or
/// deleted the file). Follows HTTP redirects itself
/// (at most kMaxRedirects, never from https to http, never to another scheme) and
/// bounds every transfer with a time-out without progress, an overall deadline
/// (redirects included) and a size cap on the body as inflated.
class OrvFileDownload : public QObject
{
    Q_OBJECT
public:
    explicit OrvFileDownload(QObject* parent = nullptr);
    OrvFileDownload(std::chrono::seconds timeout, QObject* parent = nullptr);
    ~OrvFileDownload() override;

    static constexpr int kMaxRedirects = 10;
    /// Unless set otherwise: the largest file is a firmware image (a few MB) or a
    /// firmware manifest, and a firmware download over a slow link may take minutes.
    static constexpr qint64 kDefaultMaxBytes = 32ll * 1024 * 1024;
    static constexpr std::chrono::seconds kDefaultDeadline{300};

    /// The largest body taken (counted after a compressed transfer is inflated) and
    /// the time the whole download, redirects included, may take. For the next download.
    void setLimits(qint64 maxBytes, std::chrono::seconds deadline)
    {
        _maxBytes = maxBytes;
        _deadline = deadline;
    }
    qint64 maxBytes() const { return _maxBytes; }
    std::chrono::seconds deadline() const { return _deadline; }

    /// Starts the transfer; callers pass false for @p redirect. False when nothing
    /// was started (the reason is logged and no signal follows).
    bool download(const QString& remoteFile, bool redirect = false);

    /// Whether a redirect from @p from to @p to may be followed after @p redirectsSoFar
    /// earlier ones. On refusal @p reason holds the text reported to the caller.
    static bool redirectAllowed(const QUrl& from, const QUrl& to, int redirectsSoFar, QString* reason);
    /// A file name safe to create in the download folder, made from a URL's last segment.
    static QString sanitizedFileName(const QString& name);

    /// Downloads through @p manager instead of the application's shared one.
    void setNetworkAccessManager(QSharedPointer<QNetworkAccessManager> manager) { _networkManager = std::move(manager); }

signals:
    void downloadProgress(qint64 curr, qint64 total);
    void downloadComplete(QString remoteFile, QString localFile, QString errorMsg);

private:
    void _downloadFinished();
    void _downloadError(QNetworkReply::NetworkError code);
    static QString _downloadBase();
    QString _downloadFolder();

    std::chrono::seconds _timeout;
    qint64 _maxBytes = kDefaultMaxBytes;
    std::chrono::seconds _deadline = kDefaultDeadline;
    QElapsedTimer _started;
    QString _originalRemoteFile;
    int _redirectCount = 0;
    std::unique_ptr<QTemporaryDir> _downloadDir;
    QSharedPointer<QNetworkAccessManager> _networkManager;
    QSharedPointer<QNetworkAccessManager> _ownNetworkManager;
};
