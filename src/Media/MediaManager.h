#pragma once

#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QSoundEffect>
#include <QStringList>

#include <optional>
#include <vector>

#include "OrvLoggingCategory.h"
#include "OrvToolbox.h"

ORV_DECLARE_LOGGING_CATEGORY(MediaLog)

class AppSettings;
class VideoManager;

// Photos and recordings the ground station makes itself: stills of the video (from the
// video manager or a grab of the fly view's video item), local recordings through the
// video manager, the running count of photos in the local photo folder, and the
// station's four capture sounds (played here for its own photos and recordings, and by
// the camera controls for camera commands). Main thread only.
class MediaManager : public OrvTool
{
    Q_OBJECT

    Q_PROPERTY(int photoCount READ photoCount NOTIFY photoCountChanged)

public:
    // The capture sounds, by what they tell.
    enum class Sound { Shutter, StartRecording, StopRecording, Failure };

    // withSounds: whether the capture sounds exist at all; by default only with an audio
    // output (without one the sound system would try to reach a sound server every
    // half minute for the rest of the run).
    MediaManager(OrvApplication* app, OrvToolbox* toolbox);
    MediaManager(OrvApplication* app, OrvToolbox* toolbox, bool withSounds);

    void setToolbox(OrvToolbox* toolbox) override;
    // The services setToolbox takes from the toolbox; a test without a toolbox hands them over.
    void setServices(VideoManager* videoManager, AppSettings* appSettings);

    virtual int photoCount() const { return _photoCount; }

    // A still of the video saved as localPhotoSavePath()/photoBasename().jpg.
    std::optional<QString> takePhoto();
    // A still of the video saved as folder/fileName (".jpg" added to a name without a
    // suffix): the path the still goes to, or nothing when no still can be made there.
    // photoTaken follows once the file is written.
    std::optional<QString> takePhoto(QString folder, QString fileName);
    // The fly view's video item grabbed into a photo; the save completes later.
    Q_INVOKABLE void takePhoto(QQuickItem* item);
    Q_INVOKABLE bool startRecordingVideo();
    std::vector<QString> stopRecordingVideo();
    // The fly view's record control: stops the recording that runs, or starts one.
    Q_INVOKABLE void toggleRecordingVideo();

    QString localPhotoSavePath() const;
    QString localVideoSavePath() const;
    QString photoBasename() const;
    QString videoBasename() const;
    QString defaultPhotoExtension() const { return QStringLiteral(".jpg"); }

    void onPhotoTaken(const QString& filename);

    // How often each sound was asked to play (there is no audio device to listen to),
    // whether or not the station has the sound.
    int playRequests(Sound sound) const { return _playRequests.value(sound); }
    int playRequests(const QSoundEffect* effect) const;

    QSoundEffect* shutterSound = nullptr;
    QSoundEffect* startRecordingSound = nullptr;
    QSoundEffect* stopRecordingSound = nullptr;
    QSoundEffect* failureSound = nullptr;

    // Plays a capture sound (the camera controls use it for theirs too); nothing to hear
    // on a station without an audio output.
    void play(Sound sound);
    void play(QSoundEffect* effect);
    QSoundEffect* effect(Sound sound) const;

signals:
    void photoTaken(QString filename);
    void videoTaken(QString filename);
    void photoCountChanged();

private:
    void _setSoundEffect(QSoundEffect* effect, const QString& url, int loops, qreal volume);
    // folder/base + extension, or with "_1", "_2" ... before the extension when that file
    // exists or is already on its way: two photos of one millisecond both stay.
    QString _freePath(const QString& folder, const QString& base, const QString& extension) const;
    void _saveGrab(QSharedPointer<QQuickItemGrabResult> grab, const QString& path);

    QPointer<VideoManager>          _videoManager;
    QPointer<AppSettings>           _appSettings;
    int                             _photoCount = 0;
    QString                         _announcedStill;    // the still the video manager is announcing now
    QStringList                     _pendingGrabs;      // item grabs being saved
    QMap<Sound, int>                _playRequests;
};
