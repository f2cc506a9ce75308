#include "FileDownloaderManager.h"

#include "DataTypes/TimeData.h"
#include "Utility/OrvNetworkAccess.h"

#include <QtCore/QMetaEnum>

ORV_LOGGING_CATEGORY(FileDownloaderManagerLog, "FileDownloaderManagerLog")

namespace {

void deleteReplyLater(QNetworkReply* reply)
{
    if (reply) {
        reply->deleteLater();
    }
}

const char* resultName(FileDownloaderManager::Result result)
{
    return QMetaEnum::fromType<FileDownloaderManager::Result>().valueToKey(int(result));
}

} // namespace

FileDownloaderManager::FileDownloaderManager(QObject* parent)
    : QObject(parent), _networkManager(new OrvNetworkAccess(this))
{
    qRegisterMetaType<FileDownloaderManager::Result>("FileDownloaderManager::Result");
    _deadline.setSingleShot(true);
    connect(&_deadline, &QTimer::timeout, this, [this]() {
        qCWarning(FileDownloaderManagerLog) << "Aborting - download did not finish within" << kDownloadDeadlineMs / 1000 << "seconds";
        abort(Result::NetworkError);
    });
}

FileDownloaderManager::~FileDownloaderManager()
{
    if (_reply) {
        _reply->disconnect(this);
        _reply->abort();
    }
    _destFile.close();
}

bool FileDownloaderManager::validateInput(const QUrl& url, const QString& destination) const
{
    bool valid = true;
    if (url.isEmpty()) {
        qCDebug(FileDownloaderManagerLog) << "validateInput" << "Url empty,returning";
        valid = false;
    }
    if (destination.isEmpty()) {
        qCDebug(FileDownloaderManagerLog) << "validateInput" << "Dest folder empty,returning";
        valid = false;
    }
    return valid;
}

bool FileDownloaderManager::setupDestFile(const QString& destination)
{
    qCDebug(FileDownloaderManagerLog) << "setupDestFile" << "Trying to open" << destination;
    _destFile.close();
    _destFile.setFileName(destination);
    if (!_destFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qCWarning(FileDownloaderManagerLog) << "setupDestFile" << "Error opening file" << destination << "Error"
                                            << _destFile.errorString();
        return false;
    }
    return true;
}

void FileDownloaderManager::download(const QUrl& url, const QString& destination)
{
    if (_running) {
        // One download at a time: the running one keeps its file and its reply.
        qCWarning(FileDownloaderManagerLog) << "download" << "A download is already running, ignored";
        return;
    }
    if (!validateInput(url, destination)) {
        qCWarning(FileDownloaderManagerLog) << "download" << "Input not valid, returning";
        emit downloadFinished(Result::NotValidInput);
        return;
    }
    if (!setupDestFile(destination)) {
        qCWarning(FileDownloaderManagerLog) << "download" << "Error setup destination file" << destination << "returning";
        emit downloadFinished(Result::InternalError);
        return;
    }

    QNetworkRequest request(url);
    request.setTransferTimeout(kTransferTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    _reply = std::shared_ptr<QNetworkReply>(_networkManager->get(request), deleteReplyLater);
    // The network thread fills the reply no further ahead of the file than this:
    // memory stays flat whatever the size of the image.
    _reply->setReadBufferSize(kReadBufferBytes);
    _running = true;
    _written = 0;
    _elapsed.start();
    _deadline.start(kDownloadDeadlineMs);

    QNetworkReply* reply = _reply.get();
    connect(reply, &QNetworkReply::readyRead, this, &FileDownloaderManager::handleDataChunk);
    connect(reply, &QNetworkReply::downloadProgress, this, &FileDownloaderManager::updateDownloadProgress);
    connect(reply, &QNetworkReply::finished, this, &FileDownloaderManager::finishedDownload);
    connect(reply, &QNetworkReply::errorOccurred, this, &FileDownloaderManager::onErrorOccured);
}

void FileDownloaderManager::handleDataChunk()
{
    if (!_reply) {
        qCWarning(FileDownloaderManagerLog) << "handleDataChunk" << "Error reading reply, nullptr";
        return;
    }
    if (!_running) {
        return;
    }
    const QByteArray data = _reply->readAll();
    if (data.isEmpty()) {
        return;
    }
    if (data.size() > _maxBytes - _written) {
        qCWarning(FileDownloaderManagerLog) << "handleDataChunk" << "Aborting - file larger than" << _maxBytes << "bytes";
        abort(Result::NetworkError);
        return;
    }
    _written += data.size();
    const qint64 written = _destFile.write(data);
    if (written != data.size()) {
        qCWarning(FileDownloaderManagerLog) << "handleDataChunk" << "Aborting - Error writing chunk of data on"
                                            << _destFile.fileName() << "Expected" << data.size() << "Written" << written;
        if (written == -1) {
            qCWarning(FileDownloaderManagerLog) << "handleDataChunk" << "Write error:" << _destFile.errorString();
        }
        abort(Result::InternalError);
    }
}

void FileDownloaderManager::setPercentageDownload(int percentage)
{
    if (_percentage != percentage) {
        _percentage = percentage;
        emit percentageDownloadChanged();
    }
}

void FileDownloaderManager::updateDownloadProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    if (!_running) {
        return;
    }
    if (bytesTotal > _maxBytes) {
        // Announced larger than any file this takes: refused before it fills the disk.
        qCWarning(FileDownloaderManagerLog) << "updateDownloadProgress" << "Aborting - file of" << bytesTotal
                                            << "bytes is larger than" << _maxBytes;
        abort(Result::NetworkError);
        return;
    }
    if (bytesTotal > 0) {
        setPercentageDownload(int(bytesReceived * 100 / bytesTotal));
    }
    const int total = bytesTotal > 0 ? int(bytesTotal / 1000000) : 0;
    if (total != _totalMBytes) {
        _totalMBytes = total;
        emit totalMBytesChanged();
    }
    const int downloaded = bytesReceived > 0 ? int(bytesReceived / 1000000) : 0;
    if (downloaded != _downloadedMBytes) {
        _downloadedMBytes = downloaded;
        emit downloadedMBytesChanged();
    }
    const qint64 elapsedSeconds = _elapsed.isValid() ? _elapsed.elapsed() / 1000 : 0;
    const QString timeLeft = TimeData::convertTimeLeft(elapsedSeconds, bytesReceived, bytesTotal).value_or(QString());
    if (timeLeft != _timeLeft) {
        _timeLeft = timeLeft;
        emit timeLeftChanged();
    }
}

void FileDownloaderManager::finishedDownload()
{
    if (!_running || !_reply) {
        qCDebug(FileDownloaderManagerLog) << "finishedDownload" << "Operation cancelled, returning";
        return;
    }
    if (_reply->error() != QNetworkReply::NoError) {
        qCWarning(FileDownloaderManagerLog) << "finishedDownload" << "Aborting - Error downloading file"
                                            << _reply->errorString();
        abort(Result::NetworkError);
        return;
    }
    const int status = _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 0 && (status < 200 || status >= 300)) {
        // A redirect (not followed) or another non-success answer: its body is not the file.
        qCWarning(FileDownloaderManagerLog) << "finishedDownload" << "Aborting - Error downloading file, HTTP status"
                                            << status;
        abort(Result::NetworkError);
        return;
    }
    handleDataChunk();
    if (!_running) {
        return; // the last chunk could not be written
    }
    const bool flushed = _destFile.flush();
    _destFile.close();
    finish(flushed ? Result::Success : Result::InternalError);
}

void FileDownloaderManager::onErrorOccured(QNetworkReply::NetworkError error)
{
    if (!_running) {
        qCDebug(FileDownloaderManagerLog) << "onErrorOccured" << "Operation cancelled, returning";
        return;
    }
    if (error != QNetworkReply::NoError) {
        qCWarning(FileDownloaderManagerLog) << "onErrorOccured" << "Aborting - Error downloading file"
                                            << (_reply ? _reply->errorString() : QString());
        abort(Result::NetworkError);
    }
}

void FileDownloaderManager::abort(FileDownloaderManager::Result result)
{
    qCDebug(FileDownloaderManagerLog) << "abort" << "Aborting download with result" << resultName(result);
    if (!_running) {
        return; // nothing runs: no second result for a download that has ended
    }
    _running = false;
    _elapsed.invalidate();
    _deadline.stop();
    if (_reply) {
        _reply->abort();
    }
    _destFile.close();
    if (_destFile.exists() && !_destFile.remove()) {
        qCWarning(FileDownloaderManagerLog) << "abort" << "Error removing file during abort";
    }
    emit downloadFinished(result);
}

void FileDownloaderManager::finish(Result result)
{
    _running = false;
    _deadline.stop();
    emit downloadFinished(result);
}
