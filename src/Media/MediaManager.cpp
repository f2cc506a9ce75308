/*
 * Takes photos and video recordings and reports them through signals. A still requested by path
 * goes to the video manager, and takePhoto(item) may run inside that same call; its grab is then
 * saved to the announced path later, in _saveGrab. Both ways end in photoTaken, which raises the
 * photo count and plays the shutter sound through the connections made in setServices. Until
 * setServices has supplied a video manager and settings, photos and recordings are refused.
 * _announcedStill and _pendingGrabs are the state that ties the two ways of taking a photo
 * together.
 */
#include "MediaManager.h"

#include "AppSettings.h"
#include "SettingsManager.h"
#include "VideoManager.h"

#include <QAudioDeviceInfo>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QQmlEngine>
#include <QQuickItemGrabResult>

ORV_LOGGING_CATEGORY(MediaLog, "MediaLog")

// The capture sounds live in the library's resources.
static void initAudioResources()
{
    // Q_INIT_RESOURCE cannot be used inside a namespace, so this function stays outside the
    // anonymous one below. Without the call, the linker may drop the resources of a static library
    // and the qrc:/audio paths would not resolve.
    Q_INIT_RESOURCE(audio);
}

namespace {
bool hasAudioOutput()
{
    const bool present = !QAudioDeviceInfo::defaultOutputDevice().isNull();
    if (!present) {
        qCWarning(MediaLog) << "No audio output: the capture sounds are off until the next start";
    }
    return present;
}
}

// The audio device is checked once, during construction. A device plugged in later does not create
// the sounds.
MediaManager::MediaManager(OrvApplication* app, OrvToolbox* toolbox)
    : MediaManager(app, toolbox, hasAudioOutput())
{
}

MediaManager::MediaManager(OrvApplication* app, OrvToolbox* toolbox, bool withSounds)
    : OrvTool(app, toolbox)
{
    initAudioResources();
    if (withSounds) {
        shutterSound = new QSoundEffect(this);
        startRecordingSound = new QSoundEffect(this);
        stopRecordingSound = new QSoundEffect(this);
        failureSound = new QSoundEffect(this);
    }
}

void MediaManager::setToolbox(OrvToolbox* toolbox)
{
    OrvTool::setToolbox(toolbox);
    qmlRegisterUncreatableType<MediaManager>("Orvane", 1, 0, "MediaManager", QStringLiteral("Reference only"));
    VideoManager* videoManager = toolbox ? toolbox->videoManager() : nullptr;
    AppSettings* appSettings = toolbox && toolbox->settingsManager() ? toolbox->settingsManager()->appSettings() : nullptr;
    setServices(videoManager, appSettings);
}

void MediaManager::setServices(VideoManager* videoManager, AppSettings* appSettings)
{
    _videoManager = videoManager;
    _appSettings = appSettings;

    // An empty path is tested first because QDir would read it as the current directory and count
    // unrelated files. Otherwise every regular file in the folder counts, whatever its type.
    const QString folder = localPhotoSavePath();
    _photoCount = folder.isEmpty() ? 0 : QDir(folder).entryList(QDir::Files, QDir::NoSort).count();
    emit photoCountChanged();

    // setServices may run more than once, so earlier connections from photoTaken to this object go
    // first, including the lambda made below. Otherwise a second call would make one photo count
    // twice and ask for two shutter sounds. Connections to other receivers stay.
    disconnect(this, &MediaManager::photoTaken, this, nullptr);
    connect(this, &MediaManager::photoTaken, this, &MediaManager::onPhotoTaken);

    _setSoundEffect(shutterSound, QStringLiteral("qrc:/audio/camera.wav"), 1, 0.9);
    _setSoundEffect(startRecordingSound, QStringLiteral("qrc:/audio/start_video.wav"), 1, 0.9);
    _setSoundEffect(stopRecordingSound, QStringLiteral("qrc:/audio/stop_video.wav"), 1, 0.9);
    _setSoundEffect(failureSound, QStringLiteral("qrc:/audio/boop.wav"), 1, 0.9);

    connect(this, &MediaManager::photoTaken, this, [this]() { play(Sound::Shutter); });
}

void MediaManager::_setSoundEffect(QSoundEffect* effect, const QString& url, int loops, qreal volume)
{
    if (!effect) {
        return;
    }
    effect->setSource(QUrl::fromUserInput(url));
    effect->setLoopCount(loops);
    effect->setVolume(volume);
}

QSoundEffect* MediaManager::effect(Sound sound) const
{
    switch (sound) {
    case Sound::Shutter:        return shutterSound;
    case Sound::StartRecording: return startRecordingSound;
    case Sound::StopRecording:  return stopRecordingSound;
    case Sound::Failure:        return failureSound;
    }
    return nullptr;
}

void MediaManager::play(Sound sound)
{
    // Counted before the effect is looked up, so a station without sounds still records the
    // request.
    _playRequests[sound]++;
    if (QSoundEffect* sounding = effect(sound)) {
        sounding->play();
    }
}

void MediaManager::play(QSoundEffect* effect)
{
    for (Sound sound : {Sound::Shutter, Sound::StartRecording, Sound::StopRecording, Sound::Failure}) {
        // The null test matters on a station without sounds: there effect(Sound::Shutter) is null
        // too, so a null argument would match it and be counted as a shutter request. A null or
        // foreign effect is neither played nor counted.
        if (effect && effect == this->effect(sound)) {
            play(sound);
            return;
        }
    }
}

int MediaManager::playRequests(const QSoundEffect* effect) const
{
    for (Sound sound : {Sound::Shutter, Sound::StartRecording, Sound::StopRecording, Sound::Failure}) {
        if (effect && effect == this->effect(sound)) {
            return playRequests(sound);
        }
    }
    return 0;
}

void MediaManager::onPhotoTaken(const QString& filename)
{
    Q_UNUSED(filename)
    _photoCount++;
    emit photoCountChanged();
}

QString MediaManager::localPhotoSavePath() const
{
    return _appSettings ? _appSettings->gcsPhotoSavePath() : QString();
}

QString MediaManager::localVideoSavePath() const
{
    return _appSettings ? _appSettings->videoSavePath() : QString();
}

QString MediaManager::photoBasename() const
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_hh-mm-ss-zzz"));
}

QString MediaManager::videoBasename() const
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_hh-mm-ss"));
}

QString MediaManager::_freePath(const QString& folder, const QString& base, const QString& extension) const
{
    const QDir dir(folder);
    QString path = dir.filePath(base + extension);
    // Disk and pending grabs are both checked because a grab has no file until it is saved. With
    // a.jpg on disk and a_1.jpg pending, the loop passes n = 1 and returns a_2.jpg.
    for (int n = 1; QFileInfo::exists(path) || _pendingGrabs.contains(path); n++) {
        path = dir.filePath(QStringLiteral("%1_%2%3").arg(base).arg(n).arg(extension));
    }
    return path;
}

std::optional<QString> MediaManager::takePhoto()
{
    const QString folder = localPhotoSavePath();
    if (folder.isEmpty()) {
        qCWarning(MediaLog) << "takePhoto" << "Path is empty: no photo folder";
        return std::nullopt;
    }
    // The time stamp names the photo; a second photo of the same millisecond gets its own name.
    const QString path = _freePath(folder, photoBasename(), defaultPhotoExtension());
    return takePhoto(folder, QFileInfo(path).fileName());
}

std::optional<QString> MediaManager::takePhoto(QString folder, QString fileName)
{
    if (!_videoManager) {
        qCWarning(MediaLog) << "takePhoto" << "VideoManager: nullptr";
        return std::nullopt;
    }
    // An empty folder would put the photo wherever the program happens to run.
    if (folder.isEmpty()) {
        qCWarning(MediaLog) << "takePhoto" << "Path is empty: no photo folder";
        return std::nullopt;
    }
    if (!QDir(folder).exists()) {
        qCWarning(MediaLog) << "takePhoto" << "Path does not exist:" << folder;
        return std::nullopt;
    }
    // "still" becomes "still.jpg", while "still.png" keeps its own suffix.
    if (QFileInfo(fileName).suffix().isEmpty()) {
        fileName += defaultPhotoExtension();
    }
    qCDebug(MediaLog) << "takePhoto" << "Saving to" << fileName;
    const QString path = QDir(folder).filePath(fileName);

    // The video manager announces the still; the fly view answers at once by grabbing the
    // picture it shows into this path (takePhoto(item)), which is saved a moment later.
    _announcedStill = path;
    _videoManager->grabImage(path);
    _announcedStill.clear();
    // The item grab has taken over this path but has not written it yet. _saveGrab emits
    // photoTaken later, so emitting here as well would count the photo twice.
    if (_pendingGrabs.contains(path)) {
        return path;
    }
    if (QFileInfo::exists(path)) {
        emit photoTaken(path);
        return path;
    }
    qCWarning(MediaLog) << "takePhoto" << "VideoManager failed to take photo.";
    qCWarning(MediaLog) << "takePhoto" << path << "not found!";
    return std::nullopt;
}

void MediaManager::takePhoto(QQuickItem* item)
{
    if (!item) {
        qCWarning(MediaLog) << "takePhoto" << "item nullptr";
        return;
    }
    // A grab that answers the video manager's announcement goes to the announced path;
    // any other is a photo of its own in the local photo folder.
    QString path;
    // Only the first grab during an announcement gets the announced path. Once that path is
    // pending, another item gets a free name of its own, so two grabs never share one file.
    if (!_announcedStill.isEmpty() && !_pendingGrabs.contains(_announcedStill)) {
        path = _announcedStill;
    } else {
        const QString folder = localPhotoSavePath();
        if (folder.isEmpty()) {
            qCWarning(MediaLog) << "takePhoto" << "Path is empty: no photo folder";
            return;
        }
        path = _freePath(folder, photoBasename(), defaultPhotoExtension());
    }
    qCDebug(MediaLog) << "takePhoto" << "Saving item" << item << "to" << QFileInfo(path).fileName();

    const QSharedPointer<QQuickItemGrabResult> grab = item->grabToImage();
    if (!grab) {
        qCWarning(MediaLog) << "takePhoto" << "QQuickItem failed to take photo.";
        return;
    }
    // Added only after the grab has started, since _saveGrab is what removes the path again. A
    // refused grab would otherwise keep the name reserved.
    _pendingGrabs.append(path);
    // The grab finishes asynchronously. The captured shared pointer keeps its result alive after
    // this function returns, and the context object drops the connection if the manager is
    // destroyed first.
    connect(grab.data(), &QQuickItemGrabResult::ready, this, [this, grab, path]() { _saveGrab(grab, path); });
}

void MediaManager::_saveGrab(QSharedPointer<QQuickItemGrabResult> grab, const QString& path)
{
    // Released before the save and the signal, so a failed save frees the name too and photoTaken
    // receivers see the path as no longer pending.
    _pendingGrabs.removeOne(path);
    if (grab->image().save(path)) {
        qCDebug(MediaLog) << "Image saved successfully:" << path;
        emit photoTaken(path);
    } else {
        qCWarning(MediaLog) << "operator()" << "Failed to save image:" << path;
    }
}

bool MediaManager::startRecordingVideo()
{
    if (!_videoManager) {
        qCWarning(MediaLog) << "startRecordingVideo" << "VideoManager: nullptr";
        return false;
    }
    _videoManager->startRecording(localVideoSavePath(), videoBasename());
    if (!_videoManager->recordingFiles().isEmpty()) {
        play(Sound::StartRecording);
        return true;
    }
    qCWarning(MediaLog) << "startRecordingVideo" << "VideoManager failed to start recording videos.";
    return false;
}

std::vector<QString> MediaManager::stopRecordingVideo()
{
    std::vector<QString> files;
    if (!_videoManager) {
        qCWarning(MediaLog) << "stopRecordingVideo" << "VideoManager: nullptr";
        return files;
    }
    // The video manager keeps the list of its last recording: only a recording that runs
    // now is reported, so no file is announced twice.
    const bool wasRecording = _videoManager->recording();
    _videoManager->stopRecording();
    if (wasRecording) {
        // Each file is announced from this local list and also collected for the caller, in the
        // same order.
        const QStringList recorded = _videoManager->recordingFiles();
        for (const QString& file : recorded) {
            emit videoTaken(file);
            files.push_back(file);
        }
    }
    play(Sound::StopRecording);
    return files;
}

void MediaManager::toggleRecordingVideo()
{
    // Without a video manager this takes the start branch, where startRecordingVideo logs the
    // problem and returns false.
    if (_videoManager && _videoManager->recording()) {
        stopRecordingVideo();
    } else {
        startRecordingVideo();
    }
}
