#pragma once

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QMutex>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QVector>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

#include <chrono>
#include <deque>

class OrvMapEngine;
class QNetworkAccessManager;

/// The network side of one tile set's download, on a thread of its own: it takes the
/// set's tiles with their requests already built, keeps a fixed number of requests in
/// flight, checks each answer, serialises elevation data and hands every tile straight
/// to the cache worker. The set's thread (the GUI thread) hears of the outcomes in
/// reports that gather whatever came back since it last looked, not once per tile.
class OrvTileSetDownloader : public QObject
{
    Q_OBJECT

public:
    /// One tile to fetch: its hash and the request for it (built on the set's thread,
    /// where the providers read their settings).
    struct Job
    {
        QString hash;
        QNetworkRequest request;
    };

    struct Failure
    {
        QString hash;
        QString reason;
    };

    /// What happened since the last report.
    struct Report
    {
        /// Tiles handed over that are finished with here, whatever their outcome
        /// (answered, failed, dropped by a halt).
        quint32 finished = 0;
        /// Tiles handed to the cache worker; they count as saved once it has stored them.
        qint32 queuedSaves = 0;
        /// Tiles that need no store (an offline source, persistence off): saved at once.
        quint32 savedAtOnce = 0;
        quint64 savedAtOnceBytes = 0;
        /// Failed tiles, in the order they failed.
        QList<Failure> failures;
        /// Requests in flight when the report was made.
        int inFlight = 0;
    };

    /// @p engine is used from the download thread only through its thread-safe task queue.
    OrvTileSetDownloader(OrvMapEngine* engine, quint64 setID, int maxRequests, qint64 maxTileBytes,
                         std::chrono::milliseconds tileDeadline);
    ~OrvTileSetDownloader() override;

    // Callable from any thread: each is carried out on the downloader's thread, in the
    // order of the calls.
    /// Adds tiles to fetch; @p persist false stores none of them (they count as saved).
    void download(const QVector<Job>& jobs, bool persist);
    /// Starts no further request and drops the tiles not requested yet (reported as
    /// finished); requests in flight still come back and are reported.
    void halt();
    /// Drops everything: requests in flight are released unreported, waiting tiles too.
    void forget();

    /// Takes what happened since the last call; `reportReady` comes again once more has.
    Report takeReport();

signals:
    /// There is a report to take.
    void reportReady();

private:
    void _download(const QVector<Job>& jobs, bool persist);
    void _halt();
    void _forget();
    void _issue();
    void _replyFinished(QNetworkReply* reply);
    void _saved(quint64 bytes);
    void _checkLocalTile(const QString& hash, const QString& path);
    void _failed(const QString& hash, const QString& reason);
    // Marks a report as waiting and has the set told, unless it was told already and has
    // not looked since. Called with the report's lock held.
    void _announce();
    bool _submit(class OrvMapTask* task);

    OrvMapEngine* _engine;
    const quint64 _setID;
    const int _maxRequests;
    const qint64 _maxTileBytes;
    const std::chrono::milliseconds _tileDeadline;
    QNetworkAccessManager* _network = nullptr;
    std::deque<Job> _waiting;
    QHash<QNetworkReply*, QString> _replies;
    bool _persist = true;
    bool _halted = false;

    QMutex _reportMutex;
    Report _report;
    bool _announced = false;
};

Q_DECLARE_METATYPE(QVector<OrvTileSetDownloader::Job>)
