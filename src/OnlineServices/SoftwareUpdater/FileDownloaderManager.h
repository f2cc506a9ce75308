#pragma once

#include <memory>

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QObject>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>

#include "OrvLoggingCategory.h"

ORV_DECLARE_LOGGING_CATEGORY(FileDownloaderManagerLog)

// Downloads one file over HTTP(S) into a destination file, writing the data as it
// arrives, with progress, a time-left text and exactly one result per download.
// Every abort removes the partly written file.
class FileDownloaderManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int totalMBytes READ totalMBytes NOTIFY totalMBytesChanged)
    Q_PROPERTY(int downloadedMBytes READ downloadedMBytes NOTIFY downloadedMBytesChanged)

public:
    enum class Result {
        InternalError = 0,
        NotValidInput = 1,
        NetworkError = 2,
        GeneralError = 3,
        OperationCancelled = 4,
        Success = 5,
    };
    Q_ENUM(Result)

    static constexpr int kTransferTimeoutMs = 7500;
    static constexpr qint64 kReadBufferBytes = 4 * 1024 * 1024;
    // The largest file written: an operating-system image of a companion computer is a
    // few gigabytes. More ends the download as failed, and removes the file.
    static constexpr qint64 kMaxDownloadBytes = 16LL * 1024 * 1024 * 1024;
    // The transfer time-out ends silence; this ends a download that trickles.
    static constexpr int kDownloadDeadlineMs = 12 * 60 * 60 * 1000;

    explicit FileDownloaderManager(QObject* parent = nullptr);
    ~FileDownloaderManager() override;

    void download(const QUrl& url, const QString& destination);
    void abort(FileDownloaderManager::Result result);

    bool isRunning() const { return _running; }
    int percentageDownload() const { return _percentage; }
    int totalMBytes() const { return _totalMBytes; }
    int downloadedMBytes() const { return _downloadedMBytes; }
    QString timeLeft() const { return _timeLeft; }
    // For downloads started from now on.
    void setMaxDownloadBytes(qint64 maxBytes) { _maxBytes = maxBytes; }

signals:
    void percentageDownloadChanged();
    void downloadFinished(FileDownloaderManager::Result result);
    void downloadedMBytesChanged();
    void totalMBytesChanged();
    void timeLeftChanged();

private slots:
    void handleDataChunk();
    void updateDownloadProgress(qint64 bytesReceived, qint64 bytesTotal);
    void finishedDownload();
    void onErrorOccured(QNetworkReply::NetworkError error);

private:
    bool validateInput(const QUrl& url, const QString& destination) const;
    bool setupDestFile(const QString& destination);
    void setPercentageDownload(int percentage);
    void finish(Result result);

    std::shared_ptr<QNetworkReply> _reply;
    QNetworkAccessManager* _networkManager;
    QFile _destFile;
    int _percentage = 0;
    int _totalMBytes = 0;
    int _downloadedMBytes = 0;
    QString _timeLeft;
    QElapsedTimer _elapsed;
    QTimer _deadline;
    qint64 _maxBytes = kMaxDownloadBytes;
    qint64 _written = 0;
    // Set from the start of a download until its one result: the aborted reply's
    // own error and finished notifications, which arrive during an abort, find it
    // clear and do nothing.
    bool _running = false;
};
