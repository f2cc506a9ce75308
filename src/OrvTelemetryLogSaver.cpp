#include "OrvTelemetryLogSaver.h"

#include "AppSettings.h"
#include "Utility/FileUtils.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

OrvTelemetryLogSaver::OrvTelemetryLogSaver()
{
    _thread.setObjectName(QStringLiteral("TelemetryLogSaver"));
    moveToThread(&_thread);
    _thread.start(QThread::LowPriority);
}

OrvTelemetryLogSaver::~OrvTelemetryLogSaver()
{
    finish();
}

void OrvTelemetryLogSaver::save(const QString& tempLogfile, const QString& saveDirPath, bool rotate)
{
    QMetaObject::invokeMethod(this, "_save", Qt::QueuedConnection, Q_ARG(QString, tempLogfile), Q_ARG(QString, saveDirPath),
                              Q_ARG(bool, rotate));
}

void OrvTelemetryLogSaver::finish()
{
    if (!_thread.isRunning()) {
        return;
    }
    // Queued behind the saves asked for so far: they all run before the thread ends.
    QMetaObject::invokeMethod(this, [this] { _thread.quit(); }, Qt::QueuedConnection);
    _thread.wait();
}

void OrvTelemetryLogSaver::_save(const QString& tempLogfile, const QString& saveDirPath, bool rotate)
{
    const QString keptNotice = tr("The telemetry log is kept at '%1'.").arg(tempLogfile);
    const QDir saveDir(saveDirPath);
    const QString extension = QString::fromLatin1(AppSettings::telemetryFileExtension);

    if (rotate) {
        util::removeOldFiles(saveDir, extension, logsKept);
    }

    // Names have second resolution: logs saved within one second (such as several
    // lost logs recovered at start-up) get a numeric suffix instead of colliding.
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd_hh-mm-ss"));
    QString saveFilePath = saveDir.absoluteFilePath(stamp + QLatin1Char('.') + extension);
    for (int n = 1; QFileInfo::exists(saveFilePath) && n < 1000; ++n) {
        saveFilePath = saveDir.absoluteFilePath(QStringLiteral("%1_%2.%3").arg(stamp).arg(n).arg(extension));
    }

    // The copy takes the rights of the temporary log: readable by its owner only.
    QFile tempFile(tempLogfile);
    if (!tempFile.copy(saveFilePath)) {
        emit saveFailed(tr("Unable to save telemetry log. Error copying telemetry to '%1': '%2'.").arg(saveFilePath, tempFile.errorString())
                        + QLatin1Char(' ') + keptNotice);
        return;
    }
    (void)FileUtils::makePrivate(saveFilePath);
    QFile::remove(tempLogfile);
    emit saved(saveFilePath);
}
