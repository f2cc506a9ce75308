/*
 * Checks what a media manager saves, reports, counts and asks to be played when photos and
 * recordings succeed or are refused. init() builds the parts from the folder up to the manager and
 * cleanup() takes them down in reverse; each test then connects the services through
 * setServices(), which also makes the first count of the photo folder. The path tests hand over a
 * folder and a file name and see the result when the call returns, while the item tests draw a
 * rectangle through _item() and wait on the event loop for photoTaken.
 */
#include <QtTest>

#include <QImageReader>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include "AppSettings.h"
#include "FactTestSupport.h"
#include "MediaManager.h"
#include "VideoManager.h"

// The media manager with real settings in a temporary save folder, a real video manager
// (which, without an application, neither decodes nor records) and a QML item on an
// offscreen window for the item grab. There is no audio device: the sounds are checked
// by the play requests they got.
class MediaManagerTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void soundsAreConfigured();
    void withoutSoundsPlayRequestsStillCount();
    void photoCountAtStart();
    void pathFormRefusals_data();
    void pathFormRefusals();
    void pathFormSuffix_data();
    void pathFormSuffix();
    void itemGrabSavesAPhoto();
    void sameMillisecondPhotosBothStay();
    void itemGrabWithoutPhotoFolder();
    void recordingWithoutVideo();
    void withoutVideoManager();

private:
    QQuickItem* _item(int width, int height, const QString& color);

    std::unique_ptr<QTemporaryDir>      _dir;
    std::unique_ptr<TestSettingsFile>   _file;
    std::unique_ptr<TestFactEnvironment> _environment;
    std::unique_ptr<AppSettings>        _settings;
    std::unique_ptr<VideoManager>       _video;
    std::unique_ptr<MediaManager>       _media;
    std::unique_ptr<QQmlEngine>         _engine;
    std::unique_ptr<QQuickWindow>       _window;
};

void MediaManagerTest::init()
{
    _dir = std::make_unique<QTemporaryDir>();
    _file = std::make_unique<TestSettingsFile>();
    _environment = std::make_unique<TestFactEnvironment>();
    // Installed before the settings object is built and taken out again only after it is gone, so
    // the settings exist only while an environment is in place.
    FactEnvironment::install(_environment.get());
    _settings = std::make_unique<AppSettings>();
    _settings->savePath()->setRawValue(_dir->filePath(QStringLiteral("save")));
    // photoCountAtStart() writes into this folder directly, and QFile does not create missing
    // folders when it opens a file for writing.
    QDir().mkpath(_settings->gcsPhotoSavePath());
    _video = std::make_unique<VideoManager>(nullptr, nullptr);
    // With its sounds, whether or not this machine has an audio output.
    _media = std::make_unique<MediaManager>(nullptr, nullptr, true);
}

void MediaManagerTest::cleanup()
{
    // The window goes first because it owns the item that the engine created; the item is thus
    // deleted while its engine still exists.
    _window.reset();
    _engine.reset();
    _media.reset();
    _video.reset();
    _settings.reset();
    FactEnvironment::install(nullptr);
    _environment.reset();
    _file.reset();
    _dir.reset();
}

// Compiles a one-rectangle QML document from memory, shows the item in a new window and returns
// it, or null if the text gave no item. For example _item(64, 48, "#ff0000") yields "Rectangle {
// width: 64; height: 48; color: "#ff0000" }". The pointer is borrowed: the window owns the item.
QQuickItem* MediaManagerTest::_item(int width, int height, const QString& color)
{
    _engine = std::make_unique<QQmlEngine>();
    QQmlComponent component(_engine.get());
    component.setData(QStringLiteral("import QtQuick 2.15\nRectangle { width: %1; height: %2; color: \"%3\" }")
                          .arg(width).arg(height).arg(color).toUtf8(), QUrl());
    auto* item = qobject_cast<QQuickItem*>(component.create());
    if (!item) {
        qWarning() << component.errors();
        return nullptr;
    }
    _window = std::make_unique<QQuickWindow>();
    _window->resize(width, height);
    // The visual parent makes the item part of the drawn scene but does not own it; ownership is
    // the QObject parent set next.
    item->setParentItem(_window->contentItem());
    // Deleted with the window, which the next call or the clean-up replaces.
    item->setParent(_window->contentItem());
    _window->show();
    QTest::qWaitForWindowExposed(_window.get());
    return item;
}

// A station without an audio output has no capture sounds (no sound system that keeps
// trying to reach a sound server): what is asked of them is still counted, nothing breaks.
void MediaManagerTest::withoutSoundsPlayRequestsStillCount()
{
    MediaManager media(nullptr, nullptr, false);
    media.setServices(_video.get(), _settings.get());
    QVERIFY(media.findChildren<QSoundEffect*>().isEmpty());
    // Both pointers are null here and cannot tell one sound from another, which is why the
    // requests below name their sound by the enum value.
    QVERIFY(!media.shutterSound && !media.failureSound);
    media.play(MediaManager::Sound::Failure);
    media.play(MediaManager::Sound::Failure);
    media.play(MediaManager::Sound::Shutter);
    QCOMPARE(media.playRequests(MediaManager::Sound::Failure), 2);
    QCOMPARE(media.playRequests(MediaManager::Sound::Shutter), 1);
    QCOMPARE(media.playRequests(MediaManager::Sound::StopRecording), 0);
}

void MediaManagerTest::soundsAreConfigured()
{
    _media->setServices(_video.get(), _settings.get());
    const struct {
        QSoundEffect* effect;
        const char* source;
    } sounds[] = {
        { _media->shutterSound, "qrc:/audio/camera.wav" },
        { _media->startRecordingSound, "qrc:/audio/start_video.wav" },
        { _media->stopRecordingSound, "qrc:/audio/stop_video.wav" },
        { _media->failureSound, "qrc:/audio/boop.wav" },
    };
    for (const auto& sound : sounds) {
        QCOMPARE(sound.effect->source(), QUrl(QString::fromLatin1(sound.source)));
        QCOMPARE(sound.effect->loopCount(), 1);
        QVERIFY(qFuzzyCompare(sound.effect->volume(), 0.9));
        QCOMPARE(sound.effect->parent(), _media.get());
        // The authored sound is there and is a WAV file.
        QFile file(QString::fromLatin1(sound.source).mid(3));
        // mid(3) has turned "qrc:/audio/camera.wav" into ":/audio/camera.wav", the form in which
        // QFile opens a resource.
        QVERIFY2(file.open(QIODevice::ReadOnly), sound.source);
        const QByteArray head = file.read(12);
        // A WAV file starts with "RIFF", four bytes of size and "WAVE", so twelve bytes are
        // enough; a shorter file fails the comparison.
        QVERIFY(head.startsWith("RIFF") && head.mid(8, 4) == "WAVE");
    }
}

// Three plain files count whatever their ending; the subfolder and the dot file do not, so the
// expected number is 3 and not 5.
void MediaManagerTest::photoCountAtStart()
{
    const QDir photos(_settings->gcsPhotoSavePath());
    for (const char* name : { "a.jpg", "b.png", "notes.txt" }) {
        QFile file(photos.filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QVERIFY(photos.mkpath(QStringLiteral("sub")));
    QFile hidden(photos.filePath(QStringLiteral(".hidden")));
    QVERIFY(hidden.open(QIODevice::WriteOnly));
    QSignalSpy count(_media.get(), &MediaManager::photoCountChanged);
    _media->setServices(_video.get(), _settings.get());
    QCOMPARE(_media->photoCount(), 3);
    QCOMPARE(_media->property("photoCount").toInt(), 3);
    QCOMPARE(count.count(), 1);
}

void MediaManagerTest::pathFormRefusals_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("warning");
    QTest::newRow("empty folder") << QString() << "Path is empty";
    QTest::newRow("missing folder") << "missing" << "Path does not exist:";
    // The video does not decode: nothing can write the still.
    QTest::newRow("no video") << "photos" << "VideoManager failed to take photo.";
}

void MediaManagerTest::pathFormRefusals()
{
    QFETCH(QString, folder);
    QFETCH(QString, warning);
    _media->setServices(_video.get(), _settings.get());
    if (!folder.isEmpty()) {
        // The data function runs before init() has built the settings, so a row holds a short name
        // that becomes a real path here: "missing" turns into a folder in the temporary directory
        // that nothing creates.
        folder = folder == QLatin1String("photos") ? _settings->gcsPhotoSavePath() : _dir->filePath(folder);
    }
    QSignalSpy taken(_media.get(), &MediaManager::photoTaken);
    // The expected warning is registered before the call, and the test fails if it does not come.
    // The text is escaped because its dots would otherwise match any character.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(warning)));
    if (warning.contains(QLatin1String("failed"))) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("not found!")));
    }
    QVERIFY(!_media->takePhoto(folder, QStringLiteral("still")).has_value());
    QCOMPARE(taken.count(), 0);
    QCOMPARE(_media->photoCount(), 0);
}

void MediaManagerTest::pathFormSuffix_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("saved");
    QTest::newRow("png kept") << "frame.png" << "frame.png";
    QTest::newRow("jpg added") << "frame" << "frame.jpg";
    // The dot in "v1.2" belongs to the folder part, so the name still counts as having no suffix.
    QTest::newRow("dotted folder-like name") << "v1.2/frame" << "v1.2/frame.jpg";
}

// A still already written at the path is reported at once.
void MediaManagerTest::pathFormSuffix()
{
    QFETCH(QString, fileName);
    QFETCH(QString, saved);
    _media->setServices(_video.get(), _settings.get());
    const QDir folder(_dir->path());
    QVERIFY(folder.mkpath(QFileInfo(folder.filePath(saved)).path()));
    // The video manager cannot write a still here, so an empty file is put under the expected name
    // beforehand; without it the call would end like the "no video" row above.
    QFile existing(folder.filePath(saved));
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.close();
    QSignalSpy taken(_media.get(), &MediaManager::photoTaken);
    const std::optional<QString> path = _media->takePhoto(_dir->path(), fileName);
    QVERIFY(path.has_value());
    QCOMPARE(*path, folder.filePath(saved));
    QCOMPARE(taken.count(), 1);
    // The file lies outside the photo folder, so the 1 comes from the reported photo and not from
    // counting files again.
    QCOMPARE(_media->photoCount(), 1);
    QCOMPARE(_media->playRequests(_media->shutterSound), 1);
}

void MediaManagerTest::itemGrabSavesAPhoto()
{
    _media->setServices(_video.get(), _settings.get());
    QQuickItem* item = _item(64, 48, QStringLiteral("#ff0000"));
    QVERIFY(item);
    QSignalSpy taken(_media.get(), &MediaManager::photoTaken);
    // When the count rises the shutter sound has not been asked for yet.
    QList<int> shutterAtCount;
    connect(_media.get(), &MediaManager::photoCountChanged, this,
            [&shutterAtCount, this]() { shutterAtCount << _media->playRequests(_media->shutterSound); });
    _media->takePhoto(item);
    // wait() looks for a signal that arrives after it starts, so the grab must end through the
    // event loop and not within takePhoto().
    QVERIFY(taken.wait(5000));
    const QString path = taken.first().first().toString();
    QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(_settings->gcsPhotoSavePath()).absoluteFilePath());
    // Date, time and milliseconds as in "2026-03-07_14-05-09-123.jpg", with nothing added for the
    // first photo in an empty folder.
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}_\\d{2}-\\d{2}-\\d{2}-\\d{3}\\.jpg$")).match(QFileInfo(path).fileName()).hasMatch());
    QImageReader reader(path);
    QCOMPARE(reader.format(), QByteArray("jpeg"));
    const QImage image = reader.read();
    QCOMPARE(image.size(), QSize(64, 48));
    const QColor centre = image.pixelColor(32, 24);
    // JPEG is lossy, so the middle pixel only has to be clearly red, not exactly #ff0000.
    QVERIFY2(centre.red() > 200 && centre.green() < 60 && centre.blue() < 60, qPrintable(centre.name()));
    QCOMPARE(_media->photoCount(), 1);
    // One entry with value 0: the count rose once, before the shutter sound was requested.
    QCOMPARE(shutterAtCount, QList<int>({ 0 }));
    QCOMPARE(_media->playRequests(_media->shutterSound), 1);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("item nullptr")));
    _media->takePhoto(static_cast<QQuickItem*>(nullptr));
    QCOMPARE(_media->photoCount(), 1);
}

void MediaManagerTest::sameMillisecondPhotosBothStay()
{
    _media->setServices(_video.get(), _settings.get());
    QQuickItem* item = _item(32, 32, QStringLiteral("#00ff00"));
    QVERIFY(item);
    QSignalSpy taken(_media.get(), &MediaManager::photoTaken);
    // Five grabs in a row: several share a millisecond, none overwrites another.
    for (int i = 0; i < 5; i++) {
        _media->takePhoto(item);
    }
    // All five grabs were asked for before the event loop ran; this keeps it running until the
    // last one has reported.
    QTRY_COMPARE_WITH_TIMEOUT(taken.count(), 5, 5000);
    QSet<QString> paths;
    for (const QList<QVariant>& signal : taken) {
        paths.insert(signal.first().toString());
    }
    QCOMPARE(paths.size(), 5);
    QCOMPARE(QDir(_settings->gcsPhotoSavePath()).entryList(QDir::Files).size(), 5);
    QCOMPARE(_media->photoCount(), 5);
}

void MediaManagerTest::itemGrabWithoutPhotoFolder()
{
    _media->setServices(_video.get(), nullptr);
    QQuickItem* item = _item(16, 16, QStringLiteral("#0000ff"));
    QVERIFY(item);
    QSignalSpy taken(_media.get(), &MediaManager::photoTaken);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Path is empty")));
    _media->takePhoto(item);
    QTest::qWait(300);
    QCOMPARE(taken.count(), 0);
    // An empty folder joined with a file name would give a relative path, so a stray photo would
    // land in the working directory.
    QVERIFY(QDir::current().entryList({ QStringLiteral("*.jpg") }, QDir::Files).isEmpty());
}

void MediaManagerTest::recordingWithoutVideo()
{
    _media->setServices(_video.get(), _settings.get());
    QSignalSpy videos(_media.get(), &MediaManager::videoTaken);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("VideoManager failed to start recording videos.")));
    QVERIFY(!_media->startRecordingVideo());
    QCOMPARE(_media->playRequests(_media->startRecordingSound), 0);
    // Nothing records: no file is reported, the end sound is still asked for.
    QVERIFY(_media->stopRecordingVideo().empty());
    QVERIFY(_media->stopRecordingVideo().empty());
    QCOMPARE(videos.count(), 0);
    // Both stop calls ask for the end sound, although neither had a recording to end.
    QCOMPARE(_media->playRequests(_media->stopRecordingSound), 2);
    QCOMPARE(_media->playRequests(_media->failureSound), 0);
}

void MediaManagerTest::withoutVideoManager()
{
    _media->setServices(nullptr, _settings.get());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("takePhoto.*VideoManager: nullptr")));
    QVERIFY(!_media->takePhoto().has_value());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("startRecordingVideo.*VideoManager: nullptr")));
    QVERIFY(!_media->startRecordingVideo());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("stopRecordingVideo.*VideoManager: nullptr")));
    QVERIFY(_media->stopRecordingVideo().empty());
    // Unlike the idle video manager above, a missing one ends the call before the sound is
    // requested.
    QCOMPARE(_media->playRequests(_media->stopRecordingSound), 0);
    QCOMPARE(_media->photoCount(), 0);
}

QTEST_MAIN(MediaManagerTest)
#include "tst_MediaManager.moc"
