#pragma once

#include <QObject>
#include <QString>
#include <QThread>

// Copies finished telemetry logs into the telemetry folder on a thread of its
// own: a log can be hundreds of megabytes, and the GUI thread must not wait for
// the disk. Saves run one after another in the order they were asked for, so
// names chosen for logs saved within one second never collide.
class OrvTelemetryLogSaver : public QObject
{
    Q_OBJECT

public:
    OrvTelemetryLogSaver();
    ~OrvTelemetryLogSaver() override;

    // Queues one save. With `rotate` the folder is first cut down to the newest
    // `logsKept` logs; logs recovered from an earlier run save without it, so
    // that they never push the user's saved flights out.
    void save(const QString& tempLogfile, const QString& saveDirPath, bool rotate);

    // Waits until every queued save is done; the saver takes no more after it.
    void finish();

    static constexpr int logsKept = 9;

signals:
    // A save that failed; the text names the place the recording was kept.
    void saveFailed(QString message);
    // A save that succeeded: the new telemetry log.
    void saved(QString savedLogfile);

private:
    Q_INVOKABLE void _save(const QString& tempLogfile, const QString& saveDirPath, bool rotate);

    QThread _thread;
};
