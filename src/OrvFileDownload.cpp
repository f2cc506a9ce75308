/*
 * Fetches one file over HTTP, HTTPS or from a local path, saves it in a folder of its own and
 * reports through downloadComplete. download() starts a request and returns; the finished and
 * error handlers then deliver the result. A redirect sends the finished handler back into
 * download(), which keeps the original address, the redirect count and the running clock. A fresh
 * call resets those three, so one object should handle one download at a time.
 */
#include "OrvFileDownload.h"

#include "OrvApplication.h"
#include "Utility/OrvBoundedReply.h"
#include "Utility/OrvNetworkAccess.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>

// The 30 seconds become the transfer timeout of each request; the time for the whole download is
// limited separately by _deadline.
OrvFileDownload::OrvFileDownload(QObject* parent)
    : OrvFileDownload(std::chrono::seconds(30), parent)
{
}

OrvFileDownload::OrvFileDownload(std::chrono::seconds timeout, QObject* parent)
    : QObject(parent)
    , _timeout(timeout)
{
}

OrvFileDownload::~OrvFileDownload()
{
    // The folder goes with the object once the caller has taken the file out of it (or
    // nothing was saved); a file still in it stays, and with it the folder.
    if (_downloadDir && _downloadDir->isValid()) {
        // rmdir() removes only an empty folder, which is what spares a saved file.
        QDir().rmdir(_downloadDir->path());
    }
}

namespace {
// Takes the text after the last slash, without a query: "/a/b.txt?x=1" gives "b.txt". A text
// ending in a slash gives an empty name, which callers must handle.
QString fileNamePart(const QString& text)
{
    QString name = text.mid(text.lastIndexOf(QLatin1Char('/')) + 1);
    const int query = name.indexOf(QLatin1Char('?'));
    if (query >= 0) {
        name.truncate(query);
    }
    return name;
}
} // namespace

// Turns a name from the network into a single plain file name by replacing each character outside
// the listed ASCII set with an underscore: "my file(1).txt" becomes "my_file_1_.txt".
QString OrvFileDownload::sanitizedFileName(const QString& name)
{
    QString safe;
    safe.reserve(name.size());
    for (const QChar c : name) {
        const bool allowed = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
                             || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') || c == QLatin1Char('-')
                             || c == QLatin1Char('_');
        safe.append(allowed ? c : QLatin1Char('_'));
    }
    // No hidden files and no "." or "..".
    while (safe.startsWith(QLatin1Char('.'))) {
        // Replacing the first dot ends the loop, so ".." becomes "_." and later dots stay.
        safe.replace(0, 1, QLatin1Char('_'));
    }
    if (safe.isEmpty()) {
        safe = QStringLiteral("DownloadedFile");
    }
    // The name is pure ASCII by now, so 200 characters are also 200 bytes in UTF-8. A longer name
    // loses its end, extension included.
    return safe.left(200);
}

// Judges one redirect step, where "from" is the address that just answered, not the original one.
// The reason is written only on refusal and may be null if the caller does not want it.
bool OrvFileDownload::redirectAllowed(const QUrl& from, const QUrl& to, int redirectsSoFar, QString* reason)
{
    const QString toScheme = to.scheme().toLower();
    if (toScheme != QLatin1String("http") && toScheme != QLatin1String("https")) {
        if (reason) {
            *reason = tr("Download refused: redirect to a non-HTTP address %1").arg(to.toDisplayString());
        }
        return false;
    }
    // Moving from HTTP to HTTPS is allowed, but not back, so a chain that has become secure stays
    // so.
    if (from.scheme().toLower() == QLatin1String("https") && toScheme == QLatin1String("http")) {
        if (reason) {
            *reason = tr("Download refused: redirect from a secure to an insecure address %1").arg(to.toDisplayString());
        }
        return false;
    }
    // The count holds the redirects already followed. With a limit of 5, counts 0 to 4 pass and
    // the sixth redirect, at count 5, is refused.
    if (redirectsSoFar >= kMaxRedirects) {
        if (reason) {
            *reason = tr("Download refused: more than %1 redirects").arg(kMaxRedirects);
        }
        return false;
    }
    return true;
}

// Only names a base folder, the temporary one if the system has it, and creates nothing.
// download() can thus test for a location early.
QString OrvFileDownload::_downloadBase()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    if (base.isEmpty()) {
        base = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    }
    return base;
}

// Creates the folder on first use and returns the same one afterwards. An empty result means no
// base folder was found or the creation failed.
QString OrvFileDownload::_downloadFolder()
{
    if (_downloadDir && _downloadDir->isValid()) {
        return _downloadDir->path();
    }
    const QString base = _downloadBase();
    if (base.isEmpty()) {
        return QString();
    }
    // A folder of our own (owner-only, unique name): nobody else can plant or swap
    // files where the download lands. It outlives this object so callers can use the file.
    _downloadDir = std::make_unique<QTemporaryDir>(QDir(base).filePath(QStringLiteral("skyloom-download-XXXXXX")));
    // QTemporaryDir would otherwise delete the folder and the saved file when this object goes.
    _downloadDir->setAutoRemove(false);
    if (!_downloadDir->isValid()) {
        _downloadDir.reset();
        return QString();
    }
    return _downloadDir->path();
}

// False means nothing was started and no signal will follow, so the caller must handle the failure
// itself. True means the outcome arrives later through downloadComplete.
bool OrvFileDownload::download(const QString& remoteFile, bool redirect)
{
    if (!redirect) {
        _originalRemoteFile = remoteFile;
        _redirectCount = 0;
        _started.start();
    }

    if (remoteFile.isEmpty()) {
        qWarning() << "downloadFile empty";
        return false;
    }

    // A redirect target without a file name is still fetched; the file is then
    // saved under a generic name.
    if (!redirect && fileNamePart(remoteFile).isEmpty()) {
        qWarning() << "Unabled to parse filename from downloadFile" << remoteFile;
        return false;
    }

    // The folder itself is made only when there is a file to save in it: a transfer
    // that fails leaves nothing behind.
    if (_downloadBase().isEmpty()) {
        qDebug() << "Unabled to find writable download location. Tried downloads and temp directory.";
        return false;
    }

    QUrl remoteUrl;
    if (remoteFile.startsWith(QLatin1String("http:")) || remoteFile.startsWith(QLatin1String("https:"))) {
        remoteUrl.setUrl(remoteFile, QUrl::TolerantMode);
    } else {
        // Text without one of the two prefixes is taken as a local path. Redirects do not get
        // here, since redirectAllowed() has refused other schemes.
        remoteUrl = QUrl::fromLocalFile(remoteFile);
    }
    if (!remoteUrl.isValid()) {
        qWarning() << "Remote URL is invalid" << remoteFile;
        return false;
    }

    OrvApplication* app = orvApp();
    QSharedPointer<QNetworkAccessManager> networkManager = _networkManager;
    if (!networkManager && app) {
        networkManager = app->networkAccessManager();
    }
    // _networkManager comes first when set, then the application's manager. If an application
    // exists but has no manager, the download fails below instead of using a private one.
    if (!networkManager && !app) {
        // Outside the application (a library's own tests) the downloader has a manager of its own.
        if (!_ownNetworkManager) {
            _ownNetworkManager.reset(new OrvNetworkAccess);
        }
        networkManager = _ownNetworkManager;
    }
    if (!networkManager) {
        qCritical() << "OrvFileDownload: network access manager unavailable";
        return false;
    }

    // The deadline covers the whole download: a redirect gets what is left of it.
    const auto remaining = std::chrono::milliseconds(_deadline) - std::chrono::milliseconds(_started.elapsed());
    // If the limit were 60 seconds and a redirect came after 45, the next request would get 15.
    // With nothing left, it is not sent.
    if (remaining <= std::chrono::milliseconds::zero()) {
        qWarning() << "OrvFileDownload: deadline passed before" << remoteFile;
        return false;
    }

    QNetworkRequest networkRequest(remoteUrl);
    // Qt expects milliseconds here, so 30 seconds are passed as 30000.
    networkRequest.setTransferTimeout(static_cast<int>(_timeout.count() * 1000));
    // Redirects are followed here, one checked step at a time.
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    OrvBoundedReply::prepareRequest(networkRequest);

    QNetworkReply* networkReply = networkManager->get(networkRequest);
    if (!networkReply) {
        qWarning() << "QNetworkAccessManager::get failed";
        return false;
    }
    // The pointer is not kept; both handlers find this object again through OrvBoundedReply::of().
    // It gets the size limit and the remaining time.
    new OrvBoundedReply(networkReply, _maxBytes, remaining);

    connect(networkReply, &QNetworkReply::downloadProgress, this, &OrvFileDownload::downloadProgress);
    connect(networkReply, &QNetworkReply::finished, this, &OrvFileDownload::_downloadFinished);
    connect(networkReply, &QNetworkReply::errorOccurred, this, &OrvFileDownload::_downloadError);
    return true;
}

void OrvFileDownload::_downloadFinished()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply) {
        return;
    }
    // Scheduled before the early returns so that each path releases the reply. Deletion waits for
    // the event loop, so the reply stays usable below.
    reply->deleteLater();

    // After a network error Qt emits both errorOccurred and finished. _downloadError() has
    // reported it already, and going on would signal completion twice.
    if (reply->error() != QNetworkReply::NoError) {
        return;
    }
    OrvBoundedReply* bounded = OrvBoundedReply::of(reply);
    if (bounded) {
        bounded->drain();
        if (bounded->failed()) {
            qWarning() << "OrvFileDownload:" << bounded->errorString() << reply->url().toString();
            emit downloadComplete(_originalRemoteFile, QString(), bounded->errorString());
            return;
        }
    }

    const QVariant redirectionTarget = reply->attribute(QNetworkRequest::RedirectionTargetAttribute);
    if (!redirectionTarget.isNull()) {
        // The target may be relative: "y.bin" in a reply from "/a/x.bin" resolves to "/a/y.bin".
        const QUrl redirectUrl = reply->url().resolved(redirectionTarget.toUrl());
        QString reason;
        if (!redirectAllowed(reply->url(), redirectUrl, _redirectCount, &reason)) {
            qWarning() << reason;
            emit downloadComplete(_originalRemoteFile, QString(), reason);
            return;
        }
        _redirectCount++;
        // download() fails without a signal, so the failure is reported here; otherwise the caller
        // would wait for a result that never comes.
        if (!download(redirectUrl.toString(), true)) {
            emit downloadComplete(_originalRemoteFile, QString(), tr("Error during download. Error: %1").arg(tr("redirect could not be followed")));
        }
        return;
    }

    QString downloadFilename = fileNamePart(reply->url().toString());
    if (downloadFilename.isEmpty()) {
        qWarning() << "Unabled to parse filename from remote url" << reply->url().toString();
        downloadFilename = QStringLiteral("DownloadedFile");
    }
    // Decoding must come before sanitizing, so that an encoded slash is caught as well:
    // "a%2Fb.txt" becomes "a/b.txt" and then "a_b.txt".
    downloadFilename = sanitizedFileName(QUrl::fromPercentEncoding(downloadFilename.toUtf8()));

    const QString downloadFolder = _downloadFolder();
    if (downloadFolder.isEmpty()) {
        emit downloadComplete(_originalRemoteFile, QString(), tr("Unabled to find writable download location. Tried downloads and temp directory."));
        return;
    }

    const QString localFile = downloadFolder + QLatin1Char('/') + downloadFilename;
    // QSaveFile writes to a temporary file and gives it the final name only on commit(), so a
    // half-written download never appears under that name.
    QSaveFile file(localFile);
    if (!file.open(QIODevice::WriteOnly)) {
        // The path is passed along even though saving failed, so receivers must judge success by
        // the error text, not by the path.
        emit downloadComplete(_originalRemoteFile, localFile, tr("Could not save downloaded file to %1. Error: %2").arg(localFile, file.errorString()));
        return;
    }
    const QByteArray body = bounded ? bounded->takeBody() : reply->readAll();
    // A short write skips commit(), and QSaveFile then discards the data. commit() is checked too,
    // because a disk error may show up only there.
    if (file.write(body) != body.size() || !file.commit()) {
        emit downloadComplete(_originalRemoteFile, localFile, tr("Could not save downloaded file to %1. Error: %2").arg(localFile, file.errorString()));
        return;
    }
    emit downloadComplete(_originalRemoteFile, localFile, QString());
}

// Turns a network error into the text for downloadComplete. The reply is left for
// _downloadFinished() to release.
void OrvFileDownload::_downloadError(QNetworkReply::NetworkError code)
{
    QString errorMsg;
    const OrvBoundedReply* bounded = OrvBoundedReply::of(qobject_cast<QNetworkReply*>(sender()));
    // This test comes first because an aborted reply also carries OperationCanceledError and would
    // otherwise read as "Download cancelled".
    if (bounded && bounded->failed()) {
        // A size cap or the deadline stopped it: say which.
        errorMsg = bounded->errorString();
    } else if (code == QNetworkReply::OperationCanceledError) {
        errorMsg = tr("Download cancelled");
    } else if (code == QNetworkReply::ContentNotFoundError) {
        errorMsg = tr("Error: File Not Found");
    } else {
        errorMsg = tr("Error during download. Error: %1").arg(code);
    }
    emit downloadComplete(_originalRemoteFile, QString(), errorMsg);
}
