// Recording the live channels, screenshots and the video folder's size limit.

#include "VideoManager.h"

#include <QDir>
#include <QFile>
#include <QTime>

#include "AppSettings.h"
#include "Fact.h"
#include "OrvApplication.h"
#include "SettingsManager.h"
#include "VideoManagerLog.h"
#include "VideoSettings.h"

// Has to agree with the FILE_FORMAT_TS passed in startRecording(), and its extension must be in
// kFileExtension, or the storage limit would overlook new recordings.
const char* const VideoManager::kExt = ".ts";

namespace {
// The recordings this program writes, and the containers it used to write.
const char* const kFileExtension[] = {"ts", "mkv", "mov", "mp4"};
}

// Records each channel whose receiver has started. The base name "flight" gives "flight.ts" for
// the primary channel and "flight2.ts" for the thermal one, so the two never share a file.
void VideoManager::startRecording(const QString& directory, const QString& baseName)
{
    if (!_active()) {
        return;
    }
    if (_recording) {
        qCInfo(VideoManagerLog) << "Already recording video.";
        return;
    }
    // Room is made before the new files exist, so they cannot be among those deleted.
    _cleanupOldVideos();
    _recordingFiles.clear();
    if (_receivers[0] && _receivers[0]->_started) {
        const QString file = QDir(directory).filePath(baseName + QLatin1String(kExt));
        _recordingFiles << file;
        _receivers[0]->startRecording(file, VideoReceiver::FILE_FORMAT_TS);
    }
    if (_receivers[1] && _receivers[1]->_started) {
        const QString file = QDir(directory).filePath(baseName + QStringLiteral("2") + QLatin1String(kExt));
        _recordingFiles << file;
        _receivers[1]->startRecording(file, VideoReceiver::FILE_FORMAT_TS);
    }
}

void VideoManager::stopRecording()
{
    if (!_active()) {
        return;
    }
    if (!_recording) {
        qCInfo(VideoManagerLog) << "Already not recording video.";
        return;
    }
    // Both receivers are asked, whichever of them was started for this recording.
    for (VideoReceiver* receiver : _receivers) {
        if (receiver) {
            receiver->stopRecording();
        }
    }
}

void VideoManager::grabImage(const QString& imageFile)
{
    if (!_active() || !_receivers[0]) {
        return;
    }
    // The still is announced before the receiver is asked: the fly view answers the
    // announcement by grabbing the picture it shows into that file (the media manager
    // checks that the file gets written). The receiver itself writes none.
    _imageFile = imageFile;
    emit imageFileChanged();
    _receivers[0]->takeScreenshot(imageFile);
}

void VideoManager::_recTimerHandler()
{
    // An elapsed timer that was never started is invalid and has no meaningful reading, so the
    // time shown is 0.
    _recordTimeMs = _recordElapsed.isValid() ? int(_recordElapsed.elapsed()) : 0;
    emit recordTimeChanged();
}

QString VideoManager::recordTimeStr() const
{
    // 3725000 ms reads "01:02:05". QTime wraps at midnight, so after 24 hours the display begins
    // again at zero.
    return QTime(0, 0).addMSecs(_recordTimeMs).toString(QStringLiteral("hh:mm:ss"));
}

void VideoManager::_cleanupOldVideos()
{
    if (!_videoSettings || !_videoSettings->enableStorageLimit()->rawValue().toBool()) {
        return;
    }
    AppSettings* appSettings = toolbox() && toolbox()->settingsManager() ? toolbox()->settingsManager()->appSettings()
                                                                          : nullptr;
    if (!appSettings) {
        return;
    }
    QStringList filters;
    for (const char* extension : kFileExtension) {
        filters << QStringLiteral("*.") + QLatin1String(extension);
    }
    QDir folder(appSettings->videoSavePath());
    // QDir::Time sorts the newest first, which is why the loop below takes the oldest file from
    // the end.
    QFileInfoList files = folder.entryInfoList(filters, QDir::Files | QDir::NoSymLinks | QDir::Readable | QDir::Writable,
                                               QDir::Time);
    if (files.isEmpty()) {
        return;
    }
    // The setting counts units of 1048576 bytes. It is widened before the multiplication because
    // 4096 units already exceed 32 bits.
    const qint64 limit = qint64(_videoSettings->maxVideoSize()->rawValue().toUInt()) * 1048576;
    qint64 total = 0;
    for (const QFileInfo& file : qAsConst(files)) {
        total += file.size();
    }
    // Deletes the oldest files until the total is below the limit. With files of 50, 40 and 30
    // units and a limit of 100, the total of 120 drops to 90 after one deletion and the loop ends.
    while (total >= limit && !files.isEmpty()) {
        const QFileInfo oldest = files.takeLast();
        qCDebug(VideoManagerLog) << "Removing old video file:" << oldest.filePath();
        QFile::remove(oldest.filePath());
        total -= oldest.size();
    }
}
